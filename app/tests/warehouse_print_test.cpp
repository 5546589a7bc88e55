// The warehouse's printed lists and statistics over our own templates.
#include "app/stock/stockprint.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/scopedprinter.h"
#include "data/materials/materials.h"
#include "platform/clock.h"
#include "platform/db/query.h"
#include "platform/testsupport/fakeui.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"
#include "resources/reports.h"

#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace kv;

namespace {

// Exports an already prepared report through the text export into a temporary folder and reads the
// file back as CP1251 text. A failed export gives an empty string, so the callers' contains checks
// fail instead of reading stale output.
QString textOf(TrpReport &report)
{
    QTemporaryDir out;
    TrpTextExport text;
    // Without this the export would ask for its options before writing.
    text.ShowDialog = false;
    const QString file = out.filePath("out.txt");
    if (!report.ExportPrepared(text, file)) return {};
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // The file is read while `out` is still in scope. The temporary folder and its file are
    // removed when the function returns.
    return fromCp1251(f.readAll());
}

// Each report the fake UI is asked to show through onReports is prepared and its text appended to
// printed, so a test counts the reports a command produced by printed.size().
class WarehousePrint : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before, and destroyed after, the module, the materials
    // and the window that print through the engine printer.
    const kv::test::ScopedEnginePrinter keepPrinter;
    AppFixture app;
    std::unique_ptr<MaterialsService> materials;
    std::unique_ptr<TfrmWareHouse> w;
    QStringList printed;

    void SetUp() override
    {
        // Code 1 goes into the own materials table before MaterialsService is built, so the lists
        // can name it. Code 42 gets no entry.
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)",
                    {QString("ДСП 16 мм"), 1});
        // The context is handed a raw pointer; the unique_ptr keeps the service alive until the
        // fixture ends.
        materials = std::make_unique<MaterialsService>(app.paths, *app.settings, app.ui, app.module.get());
        app.ctx.setMaterials(materials.get());
        // The templates must be in the reports folder before any print command loads one.
        WriteMissingReports(app.paths.ReportsFolder());
        w = std::make_unique<TfrmWareHouse>(app.ctx);
        w->show();
        TModule &m = *app.module;
        // A sheet row is length, width, quantity and material code, one row for each of the two
        // codes.
        m.tblSheets->AppendRecord({2750.0, 1830.0, 4.0, 1.0});
        m.tblSheets->AppendRecord({2440.0, 1220.0, 2.0, 42.0});   // not in the materials base
        // An off-cut row adds a name before the sizes and a date after the code, again split
        // between codes 1 and 42.
        m.tblScraps->AppendRecord({QString("Д-1"), 600.0, 400.0, 1.0, 1.0, QDate(2024, 3, 5)});
        m.tblScraps->AppendRecord({QString("Х-7"), 500.0, 500.0, 2.0, 42.0, QDate(2024, 3, 6)});
        app.ui.onReports<TrpReport>([this](TrpReport &r) {
            // A failing ASSERT only leaves the lambda, but the failure and the engine's last build
            // error still fail the test.
            ASSERT_TRUE(r.Prepare()) << r.LastBuildError.toStdString();
            printed << textOf(r);
            if (qEnvironmentVariableIsSet("KV_STOCK_PDF")) {
                QPrinter pdf(QPrinter::HighResolution);
                pdf.setOutputFormat(QPrinter::PdfFormat);
                // The number is read after the append, so with KV_STOCK_PDF set to a prefix P the
                // first report goes to P1.pdf and the second to P2.pdf.
                pdf.setOutputFileName(qEnvironmentVariable("KV_STOCK_PDF") + QString::number(printed.size()) + ".pdf");
                r.PrintPrepared(pdf, QString(), 1, true);
            }
        });
    }
    // Destroys the window while the materials service and the app it was built from still exist.
    void TearDown() override { w.reset(); }
};

} // namespace

TEST_F(WarehousePrint, ListsAndStatisticsKeepUnknownMaterials)
{
    // Printed at the last second of a day: the lists carry that day.
    const kv::FixedClock lastSecond(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    struct Case { std::function<void()> print; QStringList present; };
    const Case cases[] = {
        {[&] { w->PrintSheetsActionExecute(); },
         {"База стандартных листов", "Материал: ДСП 16 мм", "2750", "<неизвестный материал, код 42>", "2440"}},
        {[&] { w->PrintScrapsActionExecute(); }, {"База остатков", "Д-1", "Х-7", "05.03.2024"}},
        {[&] { w->ShowWareHouseInfo(); },
         {"Статистика по складу", "ДСП 16 мм", "20.13", "<неизвестный материал, код 42>", "5.954", "0.5"}},
    };
    for (const Case &c : cases) {
        printed.clear();
        // A fresh ScopedAnswers for each command, so messages are checked command by command.
        kv::test::ScopedAnswers answers(app.ui);
        c.print();
        // Any message shown while printing fails the case.
        for (const ShownMessage &m : answers.shown()) ADD_FAILURE() << m.text.toStdString();
        ASSERT_EQ(printed.size(), 1);
        // With KV_STOCK_PDF set, the text also goes to the console so it can be checked by eye.
        if (qEnvironmentVariableIsSet("KV_STOCK_PDF")) std::cout << printed[0].toStdString();
        for (const QString &s : c.present) EXPECT_TRUE(printed[0].contains(s)) << s.toStdString() << "\n" << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(QStringLiteral("31.12.2025"))) << printed[0].toStdString();
    }
    EXPECT_FALSE(app.module->qryPrint->Active());   // the print query is closed afterwards
}

TEST_F(WarehousePrint, OneMaterialPrintsOnlyItsRows)
{
    // With only code 1 chosen, the 2440 row of code 42 is left out and the 2750 row stays.
    w->SetCurrentMaterial(1);
    w->PrintSheetsActionExecute();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("2750"));
    EXPECT_FALSE(printed[0].contains("2440"));
}

// The lists follow a printer the user left in landscape, though loading the
// template sets the engine printer to the template's paper.
TEST_F(WarehousePrint, ListsFollowALandscapePrinter)
{
    std::vector<int> orientations;
    // Records the orientation of the first page of each report shown, in the order the reports are
    // shown.
    const auto pages = kv::test::ScopedSet(app.ui.onReport, [&](QObject &r) {
        orientations.push_back(dynamic_cast<TrpReport &>(r).Pages().GetPage(0)->Orientation);
        return true;
    });
    // The user's printer: A4 in each orientation; the engine printer as it
    // was afterwards.
    const kv::test::ScopedEnginePrinter keepPrinter;
    TrpPrinter &pr = rpPrinter();
    for (int orientation : {0, 1}) {
        // The two sizes swap for orientation 1, so each pass of the loop sets portrait, then
        // landscape, before its two prints.
        pr.SetPrinterInfo(9, orientation ? 2970 : 2100, orientation ? 2100 : 2970, orientation, rpDefaultBin, true);
        w->PrintSheetsActionExecute();
        w->PrintScrapsActionExecute();
    }
    // One entry per print: sheets and off-cuts in portrait, then both in landscape.
    EXPECT_EQ(orientations, (std::vector<int>{0, 0, 1, 1}));
}

// A script nested too deep on one memo of the sheets list: "Печать" shows the
// compile error in a box and prints nothing; the warehouse goes on working and
// prints the list again once the template is whole.
TEST_F(WarehousePrint, ADeepScriptInTheListIsToldAndTheProgramGoesOn)
{
    // The whole template is kept in memory so it can be written back byte for byte after the
    // broken copy is tried.
    const QString file = Paths::FileIn(app.paths.ReportsFolder(), QStringLiteral("StdSheets.rpf"));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    original.close();
    {
        // The report loaded here is destroyed at the block's end, before the window loads the
        // saved copy.
        TrpReport r;
        ASSERT_TRUE(r.LoadFromFile(file));
        TrpMemoView *memo = nullptr;
        // The outer loop stops once a memo is found; the break only leaves the inner loop over the
        // views.
        for (int p = 0; p < r.Pages().Count() && !memo; ++p)
            for (const auto &v : r.Pages().GetPage(p)->Views())
                if ((memo = dynamic_cast<TrpMemoView *>(v.get()))) break;
        ASSERT_TRUE(memo);
        // 15000 opening brackets, 1, then 15000 closing brackets: nested far too deep for the
        // script to compile.
        memo->PrintScript = QStringList{"x := " + QString(15000, '(') + "1" + QString(15000, ')')};
        r.SaveToFile(file);
    }
    int built = 0;
    // Unlike the fixture's handler, a failed Prepare returns false instead of failing the test,
    // and built counts only the reports that were built.
    app.ui.onReports<TrpReport>([&](TrpReport &r) {
        if (!r.Prepare()) return false;
        ++built;
        printed << textOf(r);
        return true;
    });
    // The button is clicked with the mouse, so the print runs from a real click.
    auto *print = w->findChild<QAbstractButton *>(QStringLiteral("tbPrintSheets"));
    ASSERT_TRUE(print);
    {
        kv::test::ScopedAnswers boxes(app.ui);
        QTest::mouseClick(print, Qt::LeftButton);
        EXPECT_EQ(built, 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        const ShownMessage &m = boxes.shown()[0];
        EXPECT_EQ(m.kind, MsgKind::Error);
        EXPECT_TRUE(m.text.contains(QStringLiteral("Строка 1/262: Здесь нужно \")\""))) << m.text.toStdString();
    }
    QFile back(file);
    // Truncate leaves exactly the saved bytes, even if the broken copy was longer.
    ASSERT_TRUE(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
    back.write(whole);
    back.close();
    kv::test::ScopedAnswers none(app.ui);
    QTest::mouseClick(print, Qt::LeftButton);
    for (const ShownMessage &m : none.shown()) ADD_FAILURE() << m.text.toStdString();
    // The count goes from 0 to 1 only on the second click, so the first click built nothing.
    EXPECT_EQ(built, 1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("2750"))) << printed[0].toStdString();
    EXPECT_TRUE(w->isVisible());
}
