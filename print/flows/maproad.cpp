/*
 * Prints the cutting maps of a document. PrintCuttingMaps asks the user which maps and options to
 * print through the print setup dialog. It then hands the same TMapsPrinter, now carrying the
 * chosen tab range and options, to PrintMapsReport. PrintMapsReport loads the maps template, fits
 * its first page to the printer and the stored margins, attaches the printer to the report and its
 * user dataset, and shows the preview. Any std::exception thrown on the way is shown through the
 * request's Ui and turns into false.
 */
#include "print/flows/maproad.h"

#include "data/messages.h"
#include "print/flows/printflow.h"
#include "data/partbase/partbaseprint.h"
#include "data/paths.h"
#include "platform/error.h"
#include "platform/ui.h"
#include "print/flows/printsetup.h"
#include "print/objects/registration.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/output/printer.h"
#include "report/windows/preview.h"
#include "report/windows/reportui.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace kv {

// Throws Error when the range has no visible tab, the template file is missing, or the template
// lacks the "Map" view. Returns false when the template fails to load in another way; otherwise it
// returns what the Ui returns from showing the report.
bool PrintMapsReport(TMapsPrinter &printer, const MapPrintRequest &rq)
{
    // Nothing is built for an empty range; the message reaches the user through the caller's
    // catch.
    if (!printer.RangeHasVisibleTab())
        throw Error(QStringLiteral("Нет карт раскроя для печати."));
    RegisterPrintObjects();
    // The holder lives on this frame and parents the report and the dataset, so both go away when
    // this function returns.
    QObject holder;
    holder.setObjectName(QStringLiteral("FormSheets"));
    TrpReport repMaps(&holder);
    repMaps.setObjectName(QStringLiteral("repMaps"));
    repMaps.Host().Owner = &holder;
    auto *rpsrcMaps = new TrpUserDataset(&holder);
    rpsrcMaps->SetName(QStringLiteral("rpsrcMaps"));
    repMaps.Title = Msg<65061>();

    const QString file = Paths::FileIn(rq.reportsFolder, QStringLiteral("RskMaps.rpf"));
    Ui &ui = *rq.ui;
    QWidget *parent = rq.parent;
    rpConnectUi(repMaps, ui, parent);
    // Failed returns false with no message of its own, while Missing throws with the path in
    // native separators.
    switch (rpLoadTemplate(repMaps, file)) {
    case TrpLoadResult::Missing:
        throw Error(QStringLiteral("Ошибка загрузки шаблона отчета \"%1\".").arg(QDir::toNativeSeparators(file)));
    case TrpLoadResult::Failed: return false;
    case TrpLoadResult::Loaded: break;
    }
    // The template's "Map" view must exist before the printer's variables are set.
    if (!repMaps.FindView(QStringLiteral("Map")))
        throw Error(QStringLiteral("В шаблоне отчета \"%1\" нет карты раскроя \"Map\".").arg(QDir::toNativeSeparators(file)));
    printer.SetVariables();
    if (TrpPage *page = repMaps.Pages().GetPage(0)) {
        // A landscape printer turns the page; a portrait one leaves the template as it is.
        if (rpPrinter().Orientation == 1)
            page->SetPaper(page->PaperSize, page->PaperWidth, page->PaperHeight, page->PaperBin, 1);
        SetPageMargins(*page, *rq.settings);
    }
    printer.Styles = ReadPrintStyles(rq.settings->Ini());
    // The parameters memo is optional: a template without it, or with a view of another type under
    // that name, keeps its own font.
    if (auto *params = dynamic_cast<TrpMemoView *>(repMaps.FindView(QStringLiteral("mmMapParams"))))
        params->SetFont(ToReportFont(printer.Options.MapFont));
    // Attach comes last, after the page, styles and map font are in place.
    printer.Attach(repMaps, *rpsrcMaps);

    TrpPreviewSettings preview;
    preview.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit;
    preview.InitialZoom = pzDefault;
    preview.RebuildPrinter = false;
    // The lambda captures repMaps and preview by reference, and they live only until this function
    // returns.
    return ui.showReport(repMaps, [&] { return rpShowReport(repMaps, preview); });
}

// Returns false with no message when the request lacks a document, settings or Ui, or when the
// dialog is not confirmed.
bool PrintCuttingMaps(const MapPrintRequest &rq)
{
    if (!rq.doc || !rq.settings || !rq.ui) return false;
    try {
        TMapsPrinter printer(*rq.doc, rq.lookups);
        Owned<TfrmPrintSetup> dlg(new TfrmPrintSetup(*rq.ui, rq.settings->Ini(), rq.parent));
        dlg->setWindowTitle(QStringLiteral("Параметры печати раскроя"));
        // The dialog counts maps from 1 and the printer counts tabs from 0, so tab 0 shows as map
        // 1; the -1 below converts back.
        dlg->CurrentMap = rq.activeTab + 1;
        dlg->FirstMap = printer.PrintFirstTab + 1;
        dlg->LastMap = printer.PrintLastTab + 1;
        // The window that asked may be gone once the dialog is answered.
        if (!dlg->Execute() || !dlg) return false;
        printer.Options = dlg->Options();
        printer.PrintFirstTab = dlg->GetBeginPage() - 1;
        printer.PrintLastTab = dlg->GetEndPage() - 1;
        return PrintMapsReport(printer, rq);
    } catch (const std::exception &e) {
        rq.ui->exception(e, rq.parent);
        return false;
    }
}

} // namespace kv
