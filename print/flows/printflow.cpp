/*
 * Helpers shared by the report flows: loading a template from the reports folder, setting the
 * first page's orientation and margins, creating export filters for an owner, and showing a
 * preview through the Ui. Margins travel as int[4] in left, right, top, bottom order. PageMargins
 * fills the array in that order and SetPageMargins reads it, so the two must change together.
 */
#include "print/flows/printflow.h"

#include "data/partbase/partbaseprint.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/error.h"
#include "platform/ui.h"
#include "report/building/report.h"
#include "report/model/page.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"
#include "report/windows/preview.h"
#include "report/windows/reportui.h"

#include <algorithm>

namespace kv {

// Throws Error when the template is missing. Returns false when loading fails in another way, and
// true when the template loaded.
bool LoadReportTemplate(Ui &ui, TrpReport &report, const Paths &paths, const QString &name, QWidget *parent)
{
    const QString file = Paths::FileIn(paths.ReportsFolder(), name);
    rpConnectUi(report, ui, parent);
    const TrpLoadResult r = rpLoadTemplate(report, file);
    if (r == TrpLoadResult::Missing)
        throw Error(QStringLiteral("Ошибка загрузки шаблона отчета \"%1\".").arg(file));
    return r == TrpLoadResult::Loaded;
}

// Does nothing when the report has no pages. With followPrinter and a printer whose orientation is
// 1, the page is turned; otherwise the paper is set again with the page's own orientation.
void SetReportPage(TrpReport &report, const int m[4], bool followPrinter)
{
    TrpPage *page = report.Pages().GetPage(0);
    if (!page) return;
    const int orientation = followPrinter && rpPrinter().Orientation == 1 ? 1 : page->Orientation;
    page->SetPaper(page->PaperSize, page->PaperWidth, page->PaperHeight, page->PaperBin, orientation);
    SetPageMargins(*page, m);
}

// The page takes left, top, right, bottom, so the array is read as m[0], m[2], m[1], m[3].
void SetPageMargins(TrpPage &page, const int m[4])
{
    // A margin narrower than the printer's unprintable edge would lay the
    // page out where the printer cannot print: the printable area is taken
    // there, also on a printer chosen later. The build moves the views by
    // the change of the used margins.
    page.SetMarginsAtLeast({ReportMargin(m[0]), ReportMargin(m[2]), ReportMargin(m[1]), ReportMargin(m[3])});
}

// Reads the stored margins and delegates to the array form.
void SetPageMargins(TrpPage &page, const Settings &settings)
{
    int m[4];
    PageMargins(settings, m);
    SetPageMargins(page, m);
}

// The order is left, right, top, bottom, the order SetPageMargins and TPageForm::Edit expect.
void PageMargins(const Settings &s, int m[4])
{
    m[0] = s.GetPageLeft();
    m[1] = s.GetPageRight();
    m[2] = s.GetPageTop();
    m[3] = s.GetPageBottom();
}

// The RTF export has its own dialog off and is scaled 1.3 horizontally. The CSV, text and HTML
// exports show their dialogs only for PartBase. Statistics creates the HTML export before the text
// one; the other kinds create them the other way round.
void CreateExportFilters(QObject *owner, ReportExports which)
{
    const bool dialogs = which == ReportExports::PartBase;
    auto *rtf = new TrpRTFExport(owner);
    rtf->SetScaleX(1.3);
    rtf->SetScaleY(1.0);
    rtf->ShowDialog = false;
    auto *csv = new TrpCSVExport(owner);
    csv->Delimiter = QLatin1Char(';');
    csv->ShowDialog = dialogs;
    if (which == ReportExports::Statistics) {
        (new TrpHTMExport(owner))->ShowDialog = dialogs;
        (new TrpTextExport(owner))->ShowDialog = dialogs;
    } else {
        (new TrpTextExport(owner))->ShowDialog = dialogs;
        (new TrpHTMExport(owner))->ShowDialog = dialogs;
    }
}

// The Ui decides how the preview call is run and passes back its result.
bool PreviewReport(Ui &ui, TrpReport &report)
{
    return ui.showReport(report, [&report] { return rpShowReport(report); });
}

} // namespace kv
