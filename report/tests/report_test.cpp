/*
 * Tests of the report engine, run end to end. Each test builds a Fixture: fixed-pitch text
 * measuring, a three-row in-memory sheets table behind a data source named rpdbSheets, and a
 * report with a single page. It then adds band and memo views, calls Prepare, and compares the
 * built pages after flattening them to text. Other tests cover template and prepared-file round
 * trips, PDF printing, a text export checked against a golden file, and the error, progress and
 * script hooks. The measuring canvas, the engine variables and the printer are global, so the
 * tests that set engine variables delete them again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPrinter>
#include <QTemporaryDir>

#include "report/building/band.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"

#include "platform/testsupport/golden.h"
#include "platform/testsupport/memdataset.h"

namespace {

// In-memory data set with a fixed Code/Name/Qty schema; each test supplies its own rows.
class SheetsTable : public kv::test::MemDataSet
{
public:
    explicit SheetsTable(const QList<QVariantList> &rows, QObject *parent = nullptr)
        : MemDataSet({kv::FieldDef{QStringLiteral("Code"), kv::FieldType::Integer},
                      kv::FieldDef{QStringLiteral("Name"), kv::FieldType::String, 30},
                      kv::FieldDef{QStringLiteral("Qty"), kv::FieldType::Integer}},
                     rows, parent)
    {
    }
};

// Shared setup. The QObject window owns the table, the data source and the report, so all three go
// away with the Fixture.
struct Fixture
{
    Fixture()
    {
        // The global measuring canvas gets a fixed-pitch measurer, so text widths do not depend on
        // the fonts of the machine running the tests.
        rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
        window.setObjectName("FormSheets");
        // The quantities are 3, 0 and 5. The master-detail test relies on the middle row having
        // none.
        table = new SheetsTable({{1, "ЛДСП 16 белый", 3}, {2, "МДФ 19", 0}, {3, "ДВП 3,2", 5}}, &window);
        table->setObjectName("Query");
        dbSource = new TrpDBDataSet(&window);
        // Bands and expressions refer to the data through this name, as in "[rpdbSheets.Name]".
        dbSource->SetName("rpdbSheets");
        dbSource->SetDataSet(table);
        report = new TrpReport(&window);
        // The default pages are cleared first, so the page added next is the report's only page.
        report->Pages().Clear();
        page = report->Pages().Add();
        page->Name = "Page1";
        page->SetPaper(256, 1000, 1000, -1, 0);
        // With a top margin of 20, a band placed at top 0 prints at 20. Each following 20-high
        // band lands 20 lower: 20, 40, 60 in the expected texts.
        page->MarginLeft = page->MarginTop = page->MarginRight = page->MarginBottom = 20;
    }
    // Adds a 300-wide band view of the given kind. The tests use DisplayFormatText for a data
    // source name, a record count such as "4", or a group condition such as "[GRP]". The page
    // takes ownership, and the returned pointer is the page's own.
    TrpBandView *band(int kind, int top, int height, const QString &name, const QString &source = QString())
    {
        auto v = std::make_unique<TrpBandView>();
        v->SetBandType(kind);
        v->Name = name;
        v->SetBounds(0, top, 300, height);
        v->DisplayFormatText = source;
        return static_cast<TrpBandView *>(page->AddView(std::move(v)));
    }
    TrpMemoView *memo(int left, int top, int width, const QString &text)
    {
        auto v = std::make_unique<TrpMemoView>();
        // Memos are named Memo1, Memo2, … in order of creation. The too-long-text test looks for
        // "Memo1" in its error message.
        v->Name = QStringLiteral("Memo%1").arg(++memos);
        v->SetBounds(left, top, width, 20);
        v->Memo = QStringList{text};
        return static_cast<TrpMemoView *>(page->AddView(std::move(v)));
    }
    // Flattens the built pages. Each page gives a line "== n", and each view on it gives a line
    // with its Top and its memo lines joined by '|', after removing every character with code 1.
    QString texts(TrpReport &r)
    {
        QStringList out;
        for (int i = 0; i < r.EMFPages().Count(); ++i) {
            TrpPage *p = r.EMFPages().UnpackPage(i);
            out << QStringLiteral("== %1").arg(i + 1);
            for (const auto &v : p->Views()) out << QString::number(v->Top) + " " + v->Memo.join('|').remove(QChar(1));
        }
        return out.join('\n');
    }

    QObject window;
    SheetsTable *table;
    TrpDBDataSet *dbSource;
    TrpReport *report;
    TrpPage *page;
    int memos = 0;
};

} // namespace

// Cuts counts up to the current sheet's Qty. Sheet 1 (Qty 3) prints cuts 1–3 and a footer of 3.
// Sheet 2 (Qty 0) reaches EOF at once, so it prints nothing. Sheet 3 prints cuts 1–5. The summary
// counts 2 master rows, at top 260.
TEST(ReportComponent, MasterDetailOverADataSet)
{
    Fixture f;
    auto *cuts = new TrpUserDataset(&f.window);
    cuts->SetName("rpsrcCuts");
    int cut = 0;
    cuts->OnFirst = [&](TrpDataset &) { cut = 0; };
    cuts->OnNext = [&](TrpDataset &) { ++cut; };
    // as many cuts as the sheet's quantity
    cuts->OnCheckEOF = [&](TrpDataset &, bool &eof) { eof = cut >= f.table->FieldByName("Qty")->AsInteger(); };
    f.band(btMasterData, 0, 20, "MasterData1", "rpdbSheets");
    f.memo(0, 0, 200, "[rpdbSheets.Name]: [Qty] шт.");
    f.band(btDetailData, 30, 20, "DetailData1", "rpsrcCuts");
    f.memo(20, 30, 200, "рез [LINE#]");
    f.band(btDetailFooter, 60, 20, "DetailFooter1");
    f.memo(20, 60, 200, "резов: [COUNT()]");
    f.band(btReportSummary, 90, 20, "Summary");
    f.memo(0, 90, 200, "листов: [COUNT(MasterData1)]");
    // Prepare returns false on failure, and LastBuildError carries the reason shown in the
    // assertion.
    ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
    const QString t = f.texts(*f.report);
    // the sheet without cuts is left out (its detail printed nothing)
    EXPECT_EQ(t.toStdString(),
              "== 1\n20 ЛДСП 16 белый: 3 шт.\n40 рез 1\n60 рез 2\n80 рез 3\n100 резов: 3\n"
              "120 ДВП 3,2: 5 шт.\n140 рез 1\n160 рез 2\n180 рез 3\n200 рез 4\n220 рез 5\n240 резов: 5\n"
              "260 листов: 2");
    // the data set is back where it stood and still open
    EXPECT_TRUE(f.table->Active());
}

TEST(ReportComponent, TemplateFileAndPreparedFileRoundTrip)
{
    QTemporaryDir dir;
    Fixture f;
    // With a double pass, TOTALPAGES is known when the lines print, so each line ends with "из 1".
    f.report->DoublePassReport = true;
    f.band(btMasterData, 0, 20, "MasterData1", "rpdbSheets");
    f.memo(0, 0, 250, "[LINE#]. [rpdbSheets.Name] из [TOTALPAGES]");
    const QString rpf = dir.filePath("Sheets.rpf");
    f.report->SaveToFile(rpf);

    TrpReport loaded(&f.window);
    ASSERT_TRUE(loaded.LoadTemplate(rpf));
    ASSERT_TRUE(loaded.Prepare()) << loaded.LastBuildError.toStdString();
    const QString built = f.texts(loaded);
    EXPECT_TRUE(built.contains("3. ДВП 3,2 из 1")) << built.toStdString();

    const QString rpp = dir.filePath("Sheets.rpp");
    // The prepared file stores the built pages. LoadPrepared gives the same text without building
    // again.
    loaded.SavePrepared(rpp);
    TrpReport again(&f.window);
    again.LoadPrepared(rpp);
    EXPECT_EQ(f.texts(again).toStdString(), built.toStdString());
}

TEST(ReportComponent, MissingDataSetStopsTheBuildWithItsMessage)
{
    Fixture f;
    // With no data set behind rpdbSheets, Prepare fails, ErrorHook receives the message and no
    // built pages remain.
    f.dbSource->SetDataSet(nullptr);
    f.band(btMasterData, 0, 20, "MasterData1", "rpdbSheets");
    QString shown;
    f.report->ErrorHook = [&](const QString &text) { shown = text; };
    EXPECT_FALSE(f.report->Prepare());
    EXPECT_TRUE(shown.contains("Unable to open dataset rpdbSheets")) << shown.toStdString();
    EXPECT_EQ(f.report->EMFPages().Count(), 0);
}

TEST(ReportComponent, MultipleReportBuildsThePagesOncePerRecord)
{
    Fixture f;
    // A multiple report with a data set builds the whole page once per record. Three records give
    // three pages, each with its own title.
    f.report->ReportType = rtMultiple;
    f.report->SetDataset(f.dbSource);
    f.band(btReportTitle, 0, 20, "Title");
    f.memo(0, 0, 200, "Карта [rpdbSheets.Code]");
    ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
    EXPECT_EQ(f.texts(*f.report).toStdString(), "== 1\n20 Карта 1\n== 2\n20 Карта 2\n== 3\n20 Карта 3");
}

TEST(ReportComponent, ScriptsReachBandsObjectsAndVariables)
{
    Fixture f;
    TrpBandView *data = f.band(btMasterData, 0, 20, "MasterData1", "4");
    // every second record is hidden by the band's own script
    data->PrintScript = QStringList{"MasterData1.Visible := [LINE#] mod 2 = 1"};
    f.memo(0, 0, 200, "[LINE#] [CallsDone]");
    f.band(btReportSummary, 30, 20, "Summary");
    // Going by the expected "4/2", COUNT with the extra argument 1 counts all four passes, while
    // plain COUNT counts only the two printed ones. CallsDone still reads 0 in the data lines
    // because the summary's script runs after them.
    f.memo(0, 30, 200, "[COUNT(MasterData1, 1)]/[COUNT(MasterData1)]")->PrintScript = QStringList{"CallsDone := 7"};
    // The variable lives in the global engine, so it is deleted at the end of the test.
    rpEngine().Variables().SetValue("CallsDone", TrpValue(0));
    ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
    EXPECT_EQ(f.texts(*f.report).toStdString(), "== 1\n20 1 0\n40 3 0\n60 4/2");
    rpEngine().Variables().Delete(rpEngine().Variables().IndexOf("CallsDone"));
}

// A stored template whose scripts were closed with "end." or carry text after
// their statement prints, whichever object holds the script.
TEST(ReportComponent, ScriptsClosedWithAPointPrintTheirTemplate)
{
    // Four script shapes: begin/end closed with a point on one line and over three lines, a
    // statement followed by further text, and a nested begin/end whose sum 3 + 4 gives 7.
    const QList<QStringList> scripts = {
        {"begin Shown := 7 end."},
        {"begin", "  Shown := 7", "end."},
        {"Shown := 7 Other := 8"},
        {"begin Shown := 3 end; Shown := Shown + 4 end."},
    };
    const char *holders[] = {"page", "band", "memo"};
    QTemporaryDir dir;
    // Each shape is tried on each holder, always going through a saved and reloaded template.
    for (const char *holder : holders) {
        for (const QStringList &script : scripts) {
            SCOPED_TRACE(std::string(holder) + ": " + script.join(" | ").toStdString());
            Fixture f;
            TrpBandView *title = f.band(btReportTitle, 0, 20, "Title");
            TrpMemoView *memo = f.memo(0, 0, 200, "[Shown]");
            if (holder == std::string("page")) f.page->PrintScript = script;
            else if (holder == std::string("band")) title->PrintScript = script;
            else memo->PrintScript = script;
            const QString rpf = dir.filePath("Scripts.rpf");
            f.report->SaveToFile(rpf);
            // Shown is reset to 0 before loading, so the 7 can only come from the loaded script.
            rpEngine().Variables().SetValue("Shown", TrpValue(0));
            TrpReport loaded(&f.window);
            ASSERT_TRUE(loaded.LoadTemplate(rpf));
            EXPECT_TRUE(loaded.Prepare()) << loaded.LastBuildError.toStdString();
            EXPECT_EQ(f.texts(loaded).toStdString(), "== 1\n20 7");
            rpEngine().Variables().Delete(rpEngine().Variables().IndexOf("Shown"));
        }
    }
}

TEST(ReportComponent, FunctionNoOneKnowsGivesZeroText)
{
    Fixture f;
    f.band(btReportTitle, 0, 20, "Title");
    // An unknown function does not stop the build; its result prints as 0.
    f.memo(0, 0, 200, "[NOSUCHFUNC(1)]");
    ASSERT_TRUE(f.report->Prepare());
    EXPECT_TRUE(f.texts(*f.report).contains("20 0"));
}

TEST(ReportComponent, DictionaryVariablesAndFieldAliases)
{
    Fixture f;
    TrpDataDictionary &d = f.report->Dictionary();
    // A name starting with a space and holding no value is a heading, not a variable. The next two
    // alias a field and an expression: Qty 3, 0, 5 give 6, 0, 10.
    d.VariableList.SetValue(" Склад", TrpValue());            // a category heading
    d.VariableList.SetValue("Материал", TrpValue("rpdbSheets.Name"));
    d.VariableList.SetValue("Вдвое", TrpValue("[rpdbSheets.Qty] * 2"));
    f.band(btMasterData, 0, 20, "MasterData1", "rpdbSheets");
    f.memo(0, 0, 250, "[Материал] [Вдвое]");
    ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
    EXPECT_EQ(f.texts(*f.report).toStdString(), "== 1\n20 ЛДСП 16 белый 6\n40 МДФ 19 0\n60 ДВП 3,2 10");
}

TEST(ReportComponent, PrintsToPdfThroughThePlatformPrinter)
{
    QTemporaryDir dir;
    Fixture f;
    // 45 records fill three pages. The cases map pages and copies to sheets: all pages once gives
    // 3; "1,3" twice gives 4; "2-" with 0 copies gives 2, pages 2 and 3 once each.
    f.band(btMasterData, 0, 20, "MasterData1", "45");
    f.memo(0, 0, 200, "Строка [LINE#]");
    ASSERT_TRUE(f.report->Prepare());
    ASSERT_EQ(f.report->EMFPages().Count(), 3);
    struct Case { const char *pages; int copies; bool collate; int sheets; };
    int fired = 0;
    f.report->OnPrintReport = [&] { ++fired; };
    for (const Case c : {Case{"", 1, true, 3}, Case{"1,3", 2, true, 4}, Case{"2-", 0, false, 2}}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(QStringLiteral("out%1.pdf").arg(c.sheets));
        printer.setOutputFileName(file);
        fired = 0;
        // PrintPrepared returns the number of sheets sent. OnPrintReport fires once per call
        // whatever the copies.
        EXPECT_EQ(f.report->PrintPrepared(printer, QString::fromLatin1(c.pages), c.copies, c.collate), c.sheets) << c.pages;
        EXPECT_EQ(fired, 1);
        EXPECT_GT(QFile(file).size(), 0);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("bad.pdf"));
    // A page list with an empty item is rejected with kv::Error.
    EXPECT_THROW(f.report->PrintPrepared(printer, "1,,3", 1, true), kv::Error);
}

TEST(ReportComponent, PrinterSelection)
{
    Fixture f;
    TrpPrinter &printer = rpPrinter();
    const int current = printer.PrinterIndex();
    QString shown;
    f.report->ErrorHook = [&](const QString &text) { shown = text; };
    // Index 99 is refused with a message. The current printer stays selected, and the report's
    // PrinterName keeps matching it.
    EXPECT_FALSE(f.report->SetPrinterIndex(current, 99));
    EXPECT_EQ(shown, "Printer selected is not valid");
    EXPECT_EQ(printer.PrinterIndex(), current);
    EXPECT_EQ(f.report->PrinterName, printer.PrinterName());
    // The virtual printer is accepted. The global printer is left on it for the checks below.
    EXPECT_TRUE(f.report->SetPrinterIndex(current, printer.VirtualPrinterIndex()));
    EXPECT_TRUE(printer.IsVirtual());
    // a stored printer that is not installed leaves the current one
    f.report->PrintToDefault = false;
    f.report->ChangePrinter("No such printer");
    EXPECT_EQ(f.report->PrinterName, "No such printer");
    EXPECT_TRUE(printer.IsVirtual());
}

TEST(ReportComponent, ProgressHookStopsAndManualBuild)
{
    {
        Fixture f;
        // 200 records give enough progress calls. Stopping at 3 makes Prepare return false and
        // keep no pages; the last value seen stays below 6, so the stop takes effect within a few
        // steps.
        f.band(btMasterData, 0, 20, "MasterData1", "200");
        f.memo(0, 0, 200, "[LINE#]");
        QList<int> seen;
        f.report->OnProgress = [&](int n) {
            seen << n;
            if (n >= 3) f.report->Stop();
        };
        EXPECT_FALSE(f.report->Prepare());
        EXPECT_EQ(f.report->EMFPages().Count(), 0);
        EXPECT_TRUE(seen.contains(3));
        EXPECT_LT(seen.last(), 6);
    }
    {
        Fixture f;
        f.band(btMasterData, 0, 20, "MasterData1", "5");
        f.memo(0, 0, 200, "[LINE#]");
        int manual = 0, begun = 0, ended = 0;
        // With OnManualBuild set, the application fills the page itself. It is called once, one
        // page begins, and no band prints.
        f.report->OnManualBuild = [&](TrpPage *) { ++manual; };
        f.report->OnBeginPage = [&](int) { ++begun; };
        f.report->OnEndPage = [&](int) { ++ended; };
        ASSERT_TRUE(f.report->Prepare());
        EXPECT_EQ(manual, 1);
        EXPECT_EQ(begun, 1);
        EXPECT_GE(ended, 1);
        // the application builds the page: no band printed
        EXPECT_EQ(f.texts(*f.report).toStdString(), "== 1");
    }
}

TEST(ReportComponent, GroupedReportAsTextExport)
{
    QTemporaryDir dir;
    Fixture f;
    // User data set over a fixed list. OnGetValue serves GRP and PRICE for the current position.
    auto *rows = new TrpUserDataset(&f.window);
    rows->SetName("rpsrcRows");
    int pos = 0;
    const QList<std::pair<QString, int>> data{{"ЛДСП", 10}, {"ЛДСП", 20}, {"МДФ", 5}};
    rows->OnFirst = [&](TrpDataset &) { pos = 0; };
    rows->OnNext = [&](TrpDataset &) { ++pos; };
    rows->OnPrior = [&](TrpDataset &) { --pos; };
    rows->OnCheckEOF = [&](TrpDataset &, bool &eof) { eof = pos >= data.size(); };
    f.report->OnGetValue = [&](const QString &name, TrpValue &v) {
        // Past the last row no value is supplied, and the name falls through to the engine's own
        // lookup.
        if (pos >= data.size()) return false;
        if (name == "GRP") v = TrpValue(data[pos].first);
        else if (name == "PRICE") v = TrpValue(data[pos].second);
        else return false;
        return true;
    };
    // The header's condition [GRP] starts a new group when the material changes. ЛДСП totals 10 +
    // 20 = 30 and МДФ totals 5.
    f.band(btGroupHeader, 0, 20, "GroupHeader1", "[GRP]");
    f.memo(20, 0, 200, "Материал: [GRP]");
    f.band(btMasterData, 30, 20, "MasterData1", "rpsrcRows");
    f.memo(80, 30, 100, "[PRICE]");
    f.band(btGroupFooter, 60, 20, "GroupFooter1");
    f.memo(20, 60, 200, "Итого: [SUM([PRICE])]");
    f.band(btReportSummary, 90, 20, "Summary");
    f.memo(20, 90, 200, "Позиций: [COUNT()]");
    ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
    TrpTextExport text;
    text.ShowDialog = false;
    const QString file = dir.filePath("grouped.txt");
    ASSERT_TRUE(f.report->ExportPrepared(text, file));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // The exported bytes must match the stored golden file exactly.
    EXPECT_TRUE(kv::test::MatchesGolden(bytes, QStringLiteral("grouped_export.txt")));
}

// What the scripts and expressions of a report read and set while it builds.
TEST(ReportComponent, ScriptValuesDuringTheBuild)
{
    // Each case adds views to a fresh Fixture, which is then built. Its check gets the flattened
    // text and may change the fixture and build again.
    struct Case
    {
        const char *what;
        std::function<void(Fixture &)> arrange;
        std::function<void(Fixture &, const QString &texts)> check;
    };
    // Declared outside the cases so the arrange and check lambdas share it by reference.
    QStringList progressTexts;
    const Case cases[] = {
        {"PROGRESS shows its text in the progress window's second line",
         [&](Fixture &f) {
             f.band(btReportTitle, 0, 20, "Title");
             f.memo(0, 0, 200, "Готово")->PrintScript = QStringList{"PROGRESS := 'working'"};
             f.report->OnProgressText = [&](const QString &t) { progressTexts << t; };
         },
         [&](Fixture &, const QString &texts) {
             EXPECT_EQ(progressTexts, QStringList{"working"});
             EXPECT_TRUE(texts.contains("Готово"));
         }},
        {"an assignment sets the report's own dictionary variable, not an application one",
         [](Fixture &f) {
             // The report's dictionary holds Total, so the script's assignment goes there and no
             // engine variable is created.
             f.report->Dictionary().VariableList.SetValue("Total", TrpValue(1));
             f.band(btReportTitle, 0, 20, "Title");
             f.memo(0, 0, 200, "[Total]")->PrintScript = QStringList{"Total := 5"};
         },
         [](Fixture &, const QString &texts) {
             EXPECT_TRUE(texts.contains("20 5")) << texts.toStdString();
             EXPECT_FALSE(rpEngine().Variables().Contains("Total"));
         }},
        {"CURY set with a new page keeps the position on the new page",
         [](Fixture &f) {
             TrpBandView *data = f.band(btMasterData, 0, 20, "MasterData1", "3");
             // Record 2 forces a new page and moves to 300. Record 3 follows 20 lower, at 320.
             data->PrintScript = QStringList{"if [LINE#] = 2 then begin NEWPAGE; CURY := 300 end"};
             f.memo(0, 0, 200, "Строка [LINE#]");
         },
         [](Fixture &, const QString &texts) {
             EXPECT_EQ(texts.toStdString(), "== 1\n20 Строка 1\n== 2\n300 Строка 2\n320 Строка 3");
         }},
        {"a Null field reads as an empty text, 0 or an empty date; a closed data set is opened",
         [](Fixture &f) {
             // One row with every field null. Closing the sheets table below shows that a closed
             // source is reopened when an expression reads it.
             auto *nulls = new kv::test::MemDataSet({kv::FieldDef{QStringLiteral("Name"), kv::FieldType::String, 20},
                                                     kv::FieldDef{QStringLiteral("Qty"), kv::FieldType::Integer},
                                                     kv::FieldDef{QStringLiteral("Made"), kv::FieldType::Date}},
                                                    {{QVariant(), QVariant(), QVariant()}}, &f.window);
             auto *source = new TrpDBDataSet(&f.window);
             source->SetName("rpdbNulls");
             source->SetDataSet(nulls);
             f.table->Close();
             f.band(btReportTitle, 0, 20, "Title");
             f.memo(0, 0, 300, "<[rpdbNulls.Name]> <[rpdbNulls.Qty]> <[rpdbNulls.Made]> [rpdbSheets.Name]");
         },
         [](Fixture &, const QString &texts) {
             EXPECT_TRUE(texts.contains("20 <> <0> <> ЛДСП 16 белый")) << texts.toStdString();
         }},
        {"FIELDISNULL starts from the band's data only with UseDefaultDataSetName",
         [](Fixture &f) {
             f.band(btMasterData, 0, 20, "MasterData1", "rpdbSheets");
             // A field name without a data set finds a field only when the band's data is used as
             // the default. Without it, all three rows give True.
             f.memo(0, 0, 200, "[FIELDISNULL('Name')]");
         },
         [](Fixture &f, const QString &texts) {
             // no data source to start from: no field
             EXPECT_EQ(texts.toStdString(), "== 1\n20 True\n40 True\n60 True");
             // The same fixture is built a second time with the flag set; the names are not null,
             // so all three rows give False.
             f.report->UseDefaultDataSetName = true;
             ASSERT_TRUE(f.report->Prepare());
             EXPECT_EQ(f.texts(*f.report).toStdString(), "== 1\n20 False\n40 False\n60 False");
         }},
        {"an aggregate outside its band's passes gives an empty result",
         [](Fixture &f) {
             f.band(btReportTitle, 0, 20, "Title");
             // NoSuchBand never runs, so the aggregate has no passes and prints empty between the
             // brackets.
             f.memo(0, 0, 200, "<[SUM([rpdbSheets.Qty], NoSuchBand)]>");
             f.band(btMasterData, 30, 20, "MasterData1", "rpdbSheets");
         },
         [](Fixture &, const QString &texts) { EXPECT_TRUE(texts.contains("20 <>")) << texts.toStdString(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.arrange(f);
        ASSERT_TRUE(f.report->Prepare()) << f.report->LastBuildError.toStdString();
        c.check(f, f.texts(*f.report));
    }
}

// A text longer than its record can hold is refused, and the refusal names
// the object that holds it.
TEST(ReportComponent, ATextTooLongForItsRecordNamesItsObject)
{
    Fixture f;
    f.band(btReportTitle, 0, 20, "Title");
    // 70000 characters is more than the 65535 one record can hold. The error names Memo1 and the
    // limit, and no pages are kept.
    f.memo(0, 0, 200, QString(70000, QChar('x')));
    QString shown;
    f.report->ErrorHook = [&](const QString &text) { shown = text; };
    EXPECT_FALSE(f.report->Prepare());
    EXPECT_TRUE(shown.contains("\"Memo1\"")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("65535")) << shown.toStdString();
    EXPECT_EQ(f.report->EMFPages().Count(), 0);
}
