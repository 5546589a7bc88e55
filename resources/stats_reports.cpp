/*
 * Builds the statistic, scrap-label and scraps-info templates on a ReportSketch. The statistic
 * report has one stretched data band per record, with its number, sheet and a block of figures,
 * and then a summary band of totals. The label report is a single four-column data band holding
 * one framed text. Scraps-info is a titled table and the only one of the three that calls
 * FitToMargins.
 */
#include "resources/stats_reports.h"

#include "data/messages.h"
#include "report/building/band.h"
#include "resources/reportkit.h"

namespace kv {

namespace {

// Unlike the part-base title, this band has no name line, so 48 units hold the caption (0 to 26)
// and the date (30 to 46).
void title(ReportSketch &s, const QString &caption)
{
    s.Band(btReportTitle, QStringLiteral("ReportTitle1"), 48);
    s.Text({0, ReportSketch::kWidth}, caption, {14, true, rptaCenter}, 0, 26);
    s.Text({ReportSketch::kWidth - 160, 160}, QStringLiteral("[DATE]"), {8, false, rptaRight}, 30, 16);
}

void pageFooter(ReportSketch &s)
{
    s.Band(btPageFooter, QStringLiteral("PageFooter1"), 20);
    s.Text({ReportSketch::kWidth - 160, 160}, QStringLiteral("Стр. [PAGE#]"), {8, false, rptaRight});
}

} // namespace

void DescribeStatisticReport(TrpReportBase &report)
{
    ReportSketch s(report);
    title(s, Msg<65094>());
    // One section per map: its number and sheet, then its figures and banding.
    TrpBandView &data = s.Band(btMasterData, QStringLiteral("MasterData1"), 150, QStringLiteral("rpsrcStatistic"));
    data.Flags |= rpbfStretched;
    // The number takes the first 40 units and the sheet text the rest, wrapping within 36 units.
    s.Text({0, 40}, QStringLiteral("[NUMBER]."), {10, true, rptaLeft}, 4, 20);
    s.Text({40, ReportSketch::kWidth - 40}, QStringLiteral("[SHEETINFO]"), {10, true, rptaLeft, 0, rpClNone, true}, 4, 36);
    // Text splits on '\n', so each of the six fields is its own memo line. The block spans 44 to
    // 144 of the 150-high band, and its bottom frame closes each section.
    TrpMemoView &figures = s.Text({40, ReportSketch::kWidth - 40},
                                  QStringLiteral("[LOSTSCRAP]\n[SCRAP]\n[TOTALSCRAP]\n[MILLLINESCOUNT]\n[MILLLINESLENGTH]\n[BORDERSLIST]"),
                                  {9, false, rptaLeft, 0, rpClNone, true}, 44, 100);
    figures.FrameTyp = rpftBottom;
    // The totals of the variant.
    TrpBandView &sum = s.Band(btReportSummary, QStringLiteral("ReportSummary1"), 150);
    sum.Flags |= rpbfStretched;
    s.Text({0, ReportSketch::kWidth}, QStringLiteral("Итого:"), {10, true, rptaLeft}, 8, 20);
    s.Text({40, ReportSketch::kWidth - 40}, QStringLiteral("[TOTALDATA]"), {9, false, rptaLeft, 0, rpClNone, true}, 30, 110);
    pageFooter(s);
}

void DescribeScrapsLabelReport(TrpReportBase &report)
{
    ReportSketch s(report);
    // 45 x 15 mm stickers, four across; the dialog sets size and columns.
    TrpBandView &data = s.Band(btMasterData, QStringLiteral("MasterData1"), 54, QStringLiteral("rpsrcLabels"));
    // Four columns of 162 take 648 of the 684 units; the text is 162 wide and as high as the band
    // (54).
    data.Columns = 4;
    data.ColumnWidth = 162;
    data.ColumnGap = 0;
    s.Text({0, 162}, QStringLiteral("[DATA]"), {10, false, rptaLeft, kAllFrames});
}

void DescribeScrapsInfoReport(TrpReportBase &report)
{
    ReportSketch s(report);
    title(s, QStringLiteral("Остатки и отходы по материалам"));
    const QStringList heads = {QStringLiteral("Код"), QStringLiteral("Материал"), QStringLiteral("Полезный отход, кв м"),
                               QStringLiteral("Отход, кв м")};
    // 60 + 324 + 150 + 150 = 684, the whole printable width.
    const QList<Column> cols = titledColumns({60, 324, 150, 150}, heads);
    TrpBandView &head = s.Band(btMasterHeader, QStringLiteral("MasterHeader1"), 34);
    head.Flags |= rpbfRepeatHeader;
    // Titles wrap, so the longer area titles can take two lines within the 34-high band.
    s.Row(cols, heads, {9, true, rptaCenter | rptaMiddle, kAllFrames, kHeaderFill, true});
    // A long material name takes the lines it needs in a narrow column.
    s.Band(btMasterData, QStringLiteral("MasterData1"), 20, QStringLiteral("rpdsScrapsInfo")).Flags |= rpbfStretched;
    const QStringList cells = {QStringLiteral("[CODE]"), QStringLiteral("[NAME]"), QStringLiteral("[SCRAPS]"),
                               QStringLiteral("[LOSTSCRAPS]")};
    // The code is centred, the name left-aligned and the only wrapping cell, and both areas
    // right-aligned; all are centred vertically.
    for (int i = 0; i < cols.size(); ++i)
        s.Text(cols[i], cells[i],
               {9, false, (i == 0 ? rptaCenter : i == 1 ? rptaLeft : rptaRight) | rptaMiddle, kAllFrames, rpClNone, i == 1});
    pageFooter(s);
    // Only the table cells and the right-aligned date and page number are rescripted; the caption
    // spans the margins' width.
    s.FitToMargins(cols);
}

} // namespace kv
