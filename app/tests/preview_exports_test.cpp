// Every report the program previews, opened as a user opens it: the real
// preview window, its buttons and the list of its save dialog, with the
// settings of each export that list offers.
#include "app/common/printcontext.h"
#include "app/models/modelsprint.h"
#include "app/partbase/raskroygroup.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "app/tests/scopedprinter.h"
#include "app/tests/shelfpartbase.h"
#include "data/maps/mapdoc.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "platform/ui.h"
#include "print/flows/fullstat.h"
#include "print/flows/labeldialogs.h"
#include "print/flows/maproad.h"
#include "print/flows/scrapsinfo.h"
#include "print/objects/registration.h"
#include "print/stats/labels.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"
#include "report/windows/preview.h"
#include "resources/reports.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// What the open preview offers: its visible toolbar buttons, its save list
// ("description|mask" pairs) and each export's options.
struct Offered
{
    // Names of the toolbar buttons that were visible, in the fixed order the look below checks
    // them, so comparisons depend on that order.
    QStringList buttons;
    // The filter string the save dialog received; it stays empty if the preview never opened a
    // save dialog.
    QString saveList;
    // One line per export filter registered while the preview was open, built by exportLine.
    QStringList exports;   // "rtf 1.3 1 no dialog", "csv ; no dialog", ...
    // How many distinct previews were looked at; the test requires exactly one per road.
    int previews = 0;
};

// Builds a line from the mask without its first two characters, the text scales, any CSV delimiter
// and the dialog flag. For example, mask "*.rtf" with scales 1.3 and 1 and no dialog gives "rtf
// 1.3 1 no dialog". The expected "csv 1 1 ; ..." lines show a CSV filter gets both the scales and
// its delimiter.
QString exportLine(const TrpExportFilterInfo &info)
{
    auto *t = dynamic_cast<TrpTextExport *>(info.Filter);
    QString line = info.Mask.mid(2);
    if (t) line += QStringLiteral(" %1 %2").arg(t->ScaleX()).arg(t->ScaleY());
    if (auto *csv = dynamic_cast<TrpCSVExport *>(info.Filter)) line += QLatin1Char(' ') + csv->Delimiter;
    line += info.Filter->ShowDialog ? QStringLiteral(" dialog") : QStringLiteral(" no dialog");
    return line;
}

// Takes what the preview the road opens offers through its own save button
// (the file dialog answered with Cancel), and closes it. A modal preview is
// run by the user interface; a modeless one is waited for.
Offered whatThePreviewOffers(kv::test::FakeUi &ui, const std::function<void()> &road)
{
    // The file dialog hook records only save dialogs, and its empty answer acts as Cancel, so
    // nothing is written.
    Offered seen;
    const auto answer = kv::test::ScopedSet(ui.onFile, [&seen](FileChoice &c) {
        if (c.save) seen.saveList = c.filter;
        return QString();
    });
    // Marks the preview so the poll does not look at it twice. It reads the exports while the
    // window is still open, then presses Save and Exit like a user would.
    auto look = [&seen](TrpPreviewForm *preview) {
        preview->setProperty("seen", true);
        ++seen.previews;
        for (const char *name : {"ZoomBtn", "LoadBtn", "SaveBtn", "PrintBtn", "PageSetupBtn", "FindBtn", "HelpBtn",
                                 "ExitBtn"})
            if (QWidget *b = preview->findChild<QWidget *>(QLatin1String(name)); b && !b->isHidden())
                seen.buttons << QString::fromLatin1(name);
        // Read before ExitBtnClick, because the test checks that the list is empty again once the
        // window is gone.
        for (const TrpExportFilterInfo &info : rpExportFilters()) seen.exports << exportLine(info);
        preview->SaveBtnClick();
        preview->ExitBtnClick();
    };
    // Keeps the previous modal handler so dialogs that are not previews still get their earlier
    // answer, or Rejected if there was none.
    auto other = ui.onModal;
    const auto modal = kv::test::ScopedSet(ui.onModal, [&look, other](QDialog &d) {
        auto *preview = qobject_cast<TrpPreviewForm *>(&d);
        if (!preview) return other ? other(d) : int(QDialog::Rejected);
        // Shows the dialog first, because isHidden on the buttons only reflects their real state
        // once the window is shown.
        d.show();
        look(preview);
        return d.result();
    });
    // A modeless preview never reaches onModal, so the top-level widgets are scanned every 5 ms
    // while the road runs and afterwards.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *preview = qobject_cast<TrpPreviewForm *>(w);
            if (preview && preview->isVisible() && !preview->property("seen").toBool()) look(preview);
        }
    });
    poll.start(5);
    road();
    // If the road returns before any preview appears, this waits at most 200 × 5 ms, about one
    // second, for a modeless one.
    for (int i = 0; i < 200 && seen.previews == 0; ++i) QTest::qWait(5);   // a modeless preview
    poll.stop();
    return seen;
}

// One sheet of 2800 × 2070 with one part of 720 × 560 and one scrap of 2076 × 2070. Details take
// 403200 and the scrap 4297320, which leaves 5796000 − 403200 − 4297320 = 1095480 lost. Total is
// scrap plus lost, 5392800, which is the sheet minus its part.
MapDocument oneMap()
{
    MapDocument doc;
    MapTab t;
    t.Caption = QStringLiteral("1: Лист 1");
    // Material code 1 matches the material row that SetUp inserts.
    t.MaterialCode = 1;
    t.RealWidth = 2800, t.RealHeight = 2070;
    MapPart p;
    p.Title = QStringLiteral("Бок");
    p.RealWidth = 720, p.RealHeight = 560;
    // Border code 3 matches the border row that SetUp inserts, so border lengths can be resolved.
    p.LeftBorder = 3;
    t.Parts = {p};
    MapScrap s;
    s.ScrapType = stNormalScrap;
    s.RealLeft = 724, s.RealWidth = 2076, s.RealHeight = 2070;
    t.Scraps = {s};
    t.DetalsSquare = 720.0 * 560;
    t.ScrapSquare = 2076.0 * 2070;
    t.LostSquare = 2800.0 * 2070 - t.DetalsSquare - t.ScrapSquare;
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
    doc.Tabs = {t};
    return doc;
}

class PreviewExports : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before the fixture and destroyed after it.
    const kv::test::ScopedEnginePrinter keepPrinter;
    AppFixture app{true};   // with the warehouse's working copies
    std::unique_ptr<FakeMainWindow> frame;
    MapDocument doc = oneMap();

    void SetUp() override
    {
        // Selects the engine's virtual printer before any report is built.
        rpPrinter().SetPrinterIndex(rpPrinter().VirtualPrinterIndex());
        RegisterPrintObjects();
        const QString types = Query::QuotePath(app.paths.OwnMaterialsTable());
        Query::Exec("Insert into " + types + " Values(?, ?)", {QStringLiteral("ЛДСП Бук"), 1});
        Query::Exec("Insert into " + Query::QuotePath(app.paths.BordersTable()) + " Values(?, ?, ?, ?)",
                    {3, QStringLiteral("ПВХ 2 мм"), 255, 20});
        // Reloaded after the insert so the border cache sees border 3.
        app.borders->LoadBorders();
        // Writes the report templates into the fixture's folder so each road finds its template.
        WriteMissingReports(app.paths.ReportsFolder());
        frame = std::make_unique<FakeMainWindow>(app.ctx);
        frame->area.show();
        // Set last, after the templates and window exist.
        app.ui.realReports = true;
    }
    void TearDown() override
    {
        // Each child is marked as shutting down before the subwindows are closed.
        for (TMdiChild *c : frame->Children()) c->SetShuttingDown();
        frame->area.closeAllSubWindows();
    }
    PrintContext ctx() { return PrintContextOf(app.ctx); }

    TfrmRaskroyGroup *partBaseWindow() { return OpenShelfPartBase(app.ctx); }
};

} // namespace

TEST_F(PreviewExports, EveryPreviewOffersTheExportsOfItsWindow)
{
    // In the program's language, as the user reads them.
    const QString rpp = QStringLiteral("Файл отчёта (*.rpp)|*.rpp");
    // The statistics window's four, none asking for options.
    const QString statisticsList = rpp + QStringLiteral("|Файл RTF (*.rtf)|*.rtf|Файл CSV (*.csv)|*.csv"
                                                        "|Файл HTML (*.htm)|*.htm|Текстовый файл (*.txt)|*.txt");
    // The statistics window registers four exports, none of which asks for options; RTF is scaled
    // 1.3 horizontally.
    const QStringList statistics = {"rtf 1.3 1 no dialog", "csv 1 1 ; no dialog", "htm 1 1 no dialog",
                                    "txt 1 1 no dialog"};
    // The part-base window's: RTF without options, the others with theirs.
    const QString partBaseList = rpp + QStringLiteral("|Файл RTF (*.rtf)|*.rtf|Файл CSV (*.csv)|*.csv"
                                                      "|Текстовый файл (*.txt)|*.txt|Файл HTML (*.htm)|*.htm");
    // Same formats as the statistics window, but in a different save order, and CSV, TXT and HTML
    // open their option dialogs.
    const QStringList partBase = {"rtf 1.3 1 no dialog", "csv 1 1 ; dialog", "txt 1 1 dialog", "htm 1 1 dialog"};
    const QStringList mapButtons = {"ZoomBtn", "LoadBtn", "SaveBtn", "PrintBtn", "FindBtn", "ExitBtn"};
    const QStringList allButtons = {"ZoomBtn", "LoadBtn", "SaveBtn", "PrintBtn", "FindBtn", "HelpBtn", "ExitBtn"};

    // Kept outside the cases because "warehouse statistics" uses the window that "standard sheets"
    // opens, so those two cases must stay in this order.
    std::unique_ptr<TfrmWareHouse> warehouse;
    struct Case
    {
        const char *what;
        std::function<void()> road;
        QString saveList;
        QStringList exports;
        QStringList buttons;
    };
    // Cases expecting rpp and an empty export list offer only saving the report file itself.
    const Case cases[] = {
        {"cutting maps",
         [&] {
             TMapsPrinter printer(doc, {});
             MapPrintRequest rq;
             rq.doc = &doc;
             rq.settings = app.settings.get();
             rq.reportsFolder = app.paths.ReportsFolder();
             rq.ui = &app.ui;
             PrintMapsReport(printer, rq);
         },
         rpp, {}, mapButtons},
        {"statistics of a variant",
         [&] {
             TfrmFullStat w(ctx());
             w.SetVariant(&doc, QStringLiteral("ЛДСП Бук"), app.borders->GetMapsBordersLength(doc));
             w.bbPrintClick();
         },
         statisticsList, statistics, allButtons},
        {"off-cut totals", [&] { PrintScrapsInfo(ctx(), doc, nullptr); }, rpp, {}, allButtons},
        {"part labels",
         [&] {
             TfrmPrintDetalsLabel d(ctx());
             d.Lists() = GetDetalsLabels(doc, ctx().lookups);
             d.bbPrintClick();
         },
         rpp, {}, allButtons},
        {"part base as a list", [&] { partBaseWindow()->ExecuteCommand(MainCommand::PrintList); }, partBaseList, partBase,
         mapButtons},
        {"part base grouped by materials", [&] { partBaseWindow()->ExecuteCommand(MainCommand::PrintGrouped); },
         partBaseList, partBase, mapButtons},
        {"models of a part base", [&] { partBaseWindow()->PrintModelsListExecute(); }, partBaseList, partBase, allButtons},
        {"models base list", [&] { PrintModelsList(app.ctx, {{QStringLiteral("Стол"), 2}}); }, rpp, {}, allButtons},
        {"standard sheets",
         [&] {
             warehouse = std::make_unique<TfrmWareHouse>(app.ctx);
             warehouse->PrintSheetsActionExecute();
         },
         rpp, {}, allButtons},
        {"warehouse statistics", [&] { warehouse->ShowWareHouseInfo(); }, rpp, {}, allButtons},
    };
    // Each case gets fresh message answers; any message shown while its road runs counts as a
    // failure.
    for (const Case &c : cases) {
        kv::test::ScopedAnswers answers(app.ui);
        const Offered seen = whatThePreviewOffers(app.ui, c.road);
        for (const ShownMessage &m : answers.shown()) ADD_FAILURE() << c.what << ": " << m.text.toStdString();
        // Stops this case if no preview, or more than one, was seen, because the comparisons below
        // would be meaningless.
        ASSERT_EQ(seen.previews, 1) << c.what;
        EXPECT_EQ(seen.saveList, c.saveList) << c.what;
        EXPECT_EQ(seen.exports, c.exports) << c.what;
        EXPECT_EQ(seen.buttons, c.buttons) << c.what;
        // The export filters belong to the window that registered them and must be gone once its
        // preview is closed.
        EXPECT_TRUE(rpExportFilters().isEmpty()) << c.what << ": the exports go with their window";
    }
}
