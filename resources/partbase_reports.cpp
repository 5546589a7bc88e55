/*
 * Builds the part-base report templates and the models list by stacking bands on a ReportSketch: a
 * title, a row of column titles, a data band of bracketed fields, an optional group footer, a
 * summary and a page footer. DescribePartBaseReport picks its columns from two flags: `grouped`
 * drops the material column and opens each material group with its name and the titles, while
 * `borders` adds two edge-banding columns. Each texted band is opened before its texts, because
 * Text places them on the last band. Both descriptions end with FitToMargins, which scripts only
 * the texts placed before it is called.
 */
#include "resources/partbase_reports.h"

#include "data/messages.h"
#include "report/building/band.h"
#include "resources/reportkit.h"

namespace kv {

namespace {

// The caption, date and name are placed relative to the band opened here, so the band must come
// first. The date's 160-wide cell ends at kWidth, so FitToMargins keeps it against the right
// margin.
void title(ReportSketch &s, const QString &caption)
{
    // The name line (a part base's file name can be long) wraps and the band
    // grows with it: it is the band's last line, so nothing stands below it.
    TrpBandView &band = s.Band(btReportTitle, QStringLiteral("ReportTitle1"), 64);
    band.Flags |= rpbfStretched;
    s.Text({0, ReportSketch::kWidth}, caption, {14, true, rptaCenter}, 0, 26);
    s.Text({ReportSketch::kWidth - 160, 160}, QStringLiteral("[DATE]"), {8, false, rptaRight}, 28, 16);
    s.Text({0, ReportSketch::kWidth}, QStringLiteral("[BASENAME]"), {10, false, rptaCenter, 0, rpClNone, true}, 44, 20);
}

// The page number's cell ends at kWidth like the date's, so it follows the right margin.
void pageFooter(ReportSketch &s)
{
    s.Band(btPageFooter, QStringLiteral("PageFooter1"), 20);
    s.Text({ReportSketch::kWidth - 160, 160}, QStringLiteral("Стр. [PAGE#]"), {8, false, rptaRight});
}

} // namespace

void DescribePartBaseReport(TrpReportBase &report, bool grouped, bool borders)
{
    ReportSketch s(report);
    QStringList heads = {QStringLiteral("Шифр"), QStringLiteral("Длина"), QStringLiteral("Ширина"),
                         QStringLiteral("Кол-во"), QStringLiteral("Поворот")};
    QStringList cells = {QStringLiteral("[Name]"), QStringLiteral("[Length]"), QStringLiteral("[Width]"),
                         QStringLiteral("[Many]"), QStringLiteral("[GETARRAY(RotateArray, [Rotate])]")};
    QList<int> widths;
    if (!grouped) {
        heads << QStringLiteral("Материал");
        cells << QStringLiteral("[MatName]");
    }
    if (borders) {
        heads << QStringLiteral("Кромки по\nдлине") << QStringLiteral("Кромки по\nширине");
        cells << QStringLiteral("[DETAL_BORDERS1]") << QStringLiteral("[DETAL_BORDERS2]");
    }
    // Each set has one width per title chosen above and adds up to kWidth (684); for example,
    // grouped without borders gives 264+80+80+80+180. titledColumns pairs widths and titles by
    // index, so a new column needs a width in every branch that shows it.
    if (grouped && !borders) widths = {264, 80, 80, 80, 180};
    else if (grouped) widths = {184, 64, 64, 56, 112, 102, 102};
    else if (!borders) widths = {194, 70, 70, 60, 120, 170};
    else widths = {134, 56, 56, 48, 100, 110, 90, 90};
    // Each column's least width is its widest title line plus 8; for example, "Кромки по\nдлине"
    // gives max(60, 37) + 8 = 68.
    const QList<Column> cols = titledColumns(widths, heads);

    title(s, Msg<65093>());

    // The titles of the edge-banding columns are longer than their columns:
    // they take two lines, and so does the row of titles.
    const int headH = borders ? 34 : 22;
    // Titles of two lines and of one start on the same line (top), so the
    // exports keep the row of titles and the second lines apart.
    const TextStyle headStyle{9, true, borders ? rptaCenter : rptaCenter | rptaMiddle, kAllFrames, kHeaderFill, borders};
    // The group header's source "[MatName]" is its condition. Its height holds the material line
    // (2 to 24) and, below it, the titles starting at 24.
    if (grouped) {
        // Each material opens with its name and the column titles.
        s.Band(btGroupHeader, QStringLiteral("GroupHeader1"), 24 + headH, QStringLiteral("[MatName]"));
        s.Text({0, ReportSketch::kWidth}, QStringLiteral("Материал: [MatName]"), {10, true, rptaLeft | rptaMiddle}, 2,
               22);
        for (int i = 0; i < cols.size(); ++i) s.Text(cols[i], heads[i], headStyle, 24, headH);
    } else {
        // Without groups, a single master header carries the titles, placed by Row at the band's
        // top and as high as the band (headH).
        TrpBandView &head = s.Band(btMasterHeader, QStringLiteral("MasterHeader1"), headH);
        head.Flags |= rpbfRepeatHeader;
        s.Row(cols, heads, headStyle);
    }

    TrpBandView &data = s.Band(btMasterData, QStringLiteral("MasterData1"), 20, kPartBaseSource);
    data.Flags |= rpbfStretched;
    for (int i = 0; i < cols.size(); ++i) {
        // The name column and every column from index 4 on hold text (rotation, material, banding)
        // and are left-aligned; length, width and count are right-aligned. Every cell wraps, and
        // the band stretches so a long value grows the whole row.
        const bool text = i == 0 || i >= 4;
        TextStyle st{9, false, text ? rptaLeft : rptaRight, kAllFrames, rpClNone, true};
        s.Text(cols[i], cells[i], st);
    }

    if (grouped) {
        s.Band(btGroupFooter, QStringLiteral("GroupFooter1"), 20);
        s.Text({0, ReportSketch::kWidth}, QStringLiteral("Итого по материалу: [SUM([Many])] шт"),
               {9, true, rptaRight | rptaMiddle});
    }

    // The heading takes 8 to 26 and the four figure lines take 28 to 92 of the 96-high band.
    TrpBandView &sum = s.Band(btReportSummary, QStringLiteral("ReportSummary1"), 96);
    sum.Flags |= rpbfStretched;
    s.Text({0, ReportSketch::kWidth}, Msg<65094>(), {10, true}, 8, 18);
    s.Text({0, ReportSketch::kWidth},
           Msg<65111>() + QStringLiteral("[QUANTITY]\n") + Msg<65113>() + QStringLiteral("[SQUARE]\n") + Msg<65125>()
               + QStringLiteral("[PERIMETR]\n") + Msg<65126>() + QStringLiteral("[BORDERLEN][BORDERS]"),
           {9, false, rptaLeft, 0, rpClNone, true}, 28, 64);

    pageFooter(s);
    // Only texts placed in one of `cols` get column formulas; the full-width texts (caption, name,
    // material and total lines) span the margins' width, and the date and page number keep to the
    // right margin.
    s.FitToMargins(cols);
}

void DescribeModelsListReport(TrpReportBase &report)
{
    ReportSketch s(report);
    const QStringList heads = {QStringLiteral("№"), QStringLiteral("Модель"), QStringLiteral("Количество")};
    // 60 + 464 + 160 = 684, the whole printable width.
    const QList<Column> cols = titledColumns({60, 464, 160}, heads);
    title(s, QStringLiteral("Список моделей"));
    TrpBandView &head = s.Band(btMasterHeader, QStringLiteral("MasterHeader1"), 22);
    head.Flags |= rpbfRepeatHeader;
    s.Row(cols, heads, {9, true, rptaCenter | rptaMiddle, kAllFrames, kHeaderFill});
    TrpBandView &data = s.Band(btMasterData, QStringLiteral("MasterData1"), 20, kModelsSource);
    data.Flags |= rpbfStretched;
    s.Text(cols[0], QStringLiteral("[LINE#]"), {9, false, rptaRight, kAllFrames});
    s.Text(cols[1], QStringLiteral("[MODELNAME]"), {9, false, rptaLeft, kAllFrames, rpClNone, true});
    s.Text(cols[2], QStringLiteral("[MODELCOUNT]"), {9, false, rptaRight, kAllFrames});
    pageFooter(s);
    s.FitToMargins(cols);
}

} // namespace kv
