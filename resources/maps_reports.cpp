#include "resources/maps_reports.h"

#include "print/objects/detalslistview.h"
#include "print/objects/rskmapview.h"
#include "report/building/band.h"
#include "resources/reportkit.h"

#include <QString>

namespace kv {

namespace {

// Widths at the sketch's margins on A4 landscape, page units: where the
// objects stand in a designer. While the report is built they are laid out
// again in the width the page's margins leave.
constexpr int kPageW = 999;
constexpr int kColumnW = 287;   // the right column at a 10-pt font
constexpr int kGap = 12;
constexpr int kMapW = kPageW - kColumnW - kGap;
constexpr int kLine = 16;   // one line of the map's figures

} // namespace

QString MapsSourceName() { return QStringLiteral("rpsrcMaps"); }

void DescribeMapsReport(TrpReportBase &report)
{
    ReportSketch s(report);
    TrpPage &page = s.Page();
    page.SetPaper(9, 2100, 2970, page.PaperBin, 1);
    // The room of one map: the printable width less the right column, which
    // grows with the font of the figures (at most two fifths of the width);
    // the height a share of the printable height.
    TrpVariables &vars = report.Dictionary().VariableList;
    vars.SetValue(QStringLiteral(" Карты"), TrpValue());
    vars.SetValue(QStringLiteral("COL_W"),
                  TrpValue(QStringLiteral("MinNum(Round(mmMapParams.Font.Size * %1 / 10), "
                                          "Round((Page1.RightMargin - Page1.LeftMargin) * 2 / 5))")
                               .arg(kColumnW)));
    vars.SetValue(QStringLiteral("MAP_W"),
                  TrpValue(QStringLiteral("Page1.RightMargin - Page1.LeftMargin - COL_W - %1").arg(kGap)));
    vars.SetValue(QStringLiteral("MAP_H"),
                  TrpValue(QStringLiteral("(Page1.BottomMargin - Page1.TopMargin - 14) / MAPSPERPAGE - 8")));

    TrpBandView &band = s.Band(btMasterData, QStringLiteral("MasterData1"), 666, MapsSourceName());
    // The band grows with the parts list; one longer than the page goes on
    // at the top of the next, so every part and every total reaches paper.
    band.Flags |= rpbfStretched;
    // The right column stands at the right margin; the figures take the
    // lines they wrap into (a long material name takes two), the parts list
    // starts under them and grows from there.
    band.PrintScript = {QStringLiteral("begin"),
                        QStringLiteral("MasterData1.Height := MAP_H + 4;"),
                        QStringLiteral("mmMapParams.Left := Page1.RightMargin - COL_W;"),
                        QStringLiteral("mmMapParams.Width := COL_W;"),
                        QStringLiteral("mmDetalsList.Left := Page1.RightMargin - COL_W;"),
                        QStringLiteral("mmDetalsList.Width := COL_W;"),
                        QStringLiteral("mmMapParams.Height := mmMapParams.CalcHeight() + 4;"),
                        QStringLiteral("mmDetalsList.Top := mmMapParams.Height + 6;"),
                        QStringLiteral("mmDetalsList.Height := 1"),
                        QStringLiteral("end")};
    const int left = page.MarginLeft, top = band.Top;
    const int right = left + kMapW + kGap;

    auto map = std::make_unique<TrpRskMapView>();
    map->Name = QStringLiteral("Map");
    map->SetBounds(left, top, kMapW, 662);
    page.AddView(std::move(map));

    TrpMemoView &params =
        s.Text({kMapW + kGap, kColumnW}, QStringLiteral("[MAPPARAMS]"), {10, false, rptaLeft}, 0, 7 * kLine + 4);
    params.Name = QStringLiteral("mmMapParams");
    params.Flags = quint16(rpmfWordWrap);

    auto list = std::make_unique<TrpDetalsListView>();
    list->Name = QStringLiteral("mmDetalsList");
    list->SetBounds(right, top + 7 * kLine + 10, kColumnW, 662 - 7 * kLine - 10);
    page.AddView(std::move(list));
}

} // namespace kv
