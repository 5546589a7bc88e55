// Statistics, edge-banding consumption, stickers and off-cut totals of a
// variant: the windows, their settings, the printed reports over our own
// templates, and the main window's commands from a results, part-base and
// warehouse window.
#include "app/common/printcontext.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/scopedprinter.h"
#include "controls/spinedit.h"
#include "controls/stringgrid.h"
#include "data/datamodule.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "print/flows/bordersinfo.h"
#include "print/flows/fullstat.h"
#include "print/flows/labeldialogs.h"
#include "print/flows/maproad.h"
#include "print/flows/scrapsinfo.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/output/textexports.h"
#include "report/windows/enginectl.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "resources/reports.h"
#include "platform/testsupport/edgeprinters.h"
#include "platform/testsupport/pdf.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/userinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

const QChar CR(13);

// Looks up a child widget of type T by object name. When none is found it records a non-fatal
// failure that carries the name, and it returns nullptr, so callers must check the result before
// using it.
template <class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Exports the already prepared report through the text exporter into a file in a temporary folder
// and returns that file's bytes. It returns an empty array when the export fails. The folder and
// its file go away when `out` leaves scope, which happens after readAll. Callers decode the bytes
// with fromCp1251.
QByteArray textOf(TrpReport &report)
{
    QTemporaryDir out;
    TrpTextExport text;
    text.ShowDialog = false;
    const QString file = out.filePath("out.txt");
    if (!report.ExportPrepared(text, file)) return {};
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Compares report text with a golden file in KV_TEST_DATA_DIR. When KV_UPDATE_GOLDEN is set, it
// writes the bytes as the new golden file and returns without comparing. Both sides are decoded
// from code page 1251 before the comparison, so a mismatch prints readable text instead of raw
// bytes.
void expectGolden(const QByteArray &bytes, const QString &name)
{
    const QString path = QStringLiteral(KV_TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIsSet("KV_UPDATE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(KV_TEST_DATA_DIR));
        QFile g(path);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(bytes);
        return;
    }
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(fromCp1251(bytes).toStdString(), fromCp1251(g.readAll()).toStdString()) << name.toStdString();
}

// Builds one part of a map. l, t, r and b are edge-banding codes per edge: 1 and 2 are the rows
// inserted in SetUp, and 0 is no banding, which the statistics drop.
MapPart part(const QString &name, int w, int h, int l = 0, int t = 0, int r = 0, int b = 0)
{
    MapPart p;
    p.Title = name;
    p.RealWidth = w, p.RealHeight = h;
    p.LeftBorder = l, p.TopBorder = t, p.RightBorder = r, p.BottomBorder = b;
    return p;
}

// A usable off-cut becomes stNormalScrap and is added to ScrapSquare by tab(). Any other off-cut
// becomes stLostScrap and ends up only in the waste through LostSquare.
MapScrap scrap(int w, int h, bool usable, const QString &name = QString())
{
    MapScrap s;
    s.RealWidth = w, s.RealHeight = h;
    s.ScrapType = usable ? stNormalScrap : stLostScrap;
    s.ScrapName = name;
    return s;
}

// Builds a cutting map and derives its totals. Part areas are summed into DetalsSquare and usable
// off-cuts into ScrapSquare. Whatever of the sheet is left becomes LostSquare, and TotalSquare is
// off-cuts plus waste. All of these are per sheet, because Quantity is not applied here.
MapTab tab(int code, int w, int h, int quantity, std::vector<MapPart> parts, std::vector<MapScrap> scraps, int cuts,
           double cutLength)
{
    MapTab t;
    t.MaterialCode = code;
    t.RealWidth = w, t.RealHeight = h, t.Quantity = quantity;
    t.Parts = std::move(parts);
    t.Scraps = std::move(scraps);
    t.MillLinesCount = cuts;
    t.MillLinesLength = cutLength;
    t.Remark = QStringLiteral("заказ 12");
    // For the first map in fillVariant this sums 720·560 twice plus 560·280, which gives 963200.
    for (const MapPart &p : t.Parts) t.DetalsSquare += double(p.Area());
    for (const MapScrap &s : t.Scraps)
        if (s.ScrapType == stNormalScrap) t.ScrapSquare += double(s.Area());
    t.LostSquare = double(t.SheetArea()) - t.ScrapSquare - t.DetalsSquare;
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
    return t;
}

// Two materials, a map cut from two sheets, an off-cut map, a hidden map.
void fillVariant(MapDocument &doc)
{
    // Two sheets of material 1. Each "Бок" is banded with code 1 on its left edge, and "Полка"
    // with code 2 at top and bottom.
    doc.Tabs.push_back(tab(1, 2800, 2070, 2, {part("Бок", 720, 560, 1), part("Бок", 720, 560, 1), part("Полка", 560, 280, 0, 2, 0, 2)},
                           {scrap(1000, 600, true, "Ост-1"), scrap(100, 50, false)}, 5, 9000));
    // An off-cut map of material 2. Its SheetName is what the statistics print in "Лист (OST-7)".
    MapTab off = tab(2, 1200, 600, 1, {part("Дверь", 716, 396)}, {scrap(400, 600, true)}, 2, 1800);
    off.SheetName = QStringLiteral("OST-7");
    doc.Tabs.push_back(off);
    // Material 1 again but hidden. The statistics and the banding totals leave it out, while the
    // off-cut totals and stickers tests show which reports still count it.
    MapTab hidden = tab(1, 2800, 2070, 1, {part("Цоколь", 800, 100, 2, 2, 2, 2)}, {scrap(2000, 2000, true, "Ост-9")}, 1, 2800);
    hidden.Visible = false;
    doc.Tabs.push_back(hidden);
}

// Every test gets a fresh AppFixture. keepPrinter is declared first, so it is built before the
// fixture and destroyed after it.
class StatsPrint : public ::testing::Test
{
protected:
    const kv::test::ScopedEnginePrinter keepPrinter;
    AppFixture app;
    // Filled by the report hook in SetUp: the text export and the page count of each report, in
    // the order the reports were shown.
    QList<QByteArray> printed;
    QList<int> pages;
    // An optional per-test hook, run after the common handling of each report.
    std::function<void(TrpReport &)> onReport;

    void SetUp() override
    {
        // Material names with their codes 1 and 2. The maps above refer to them through
        // MaterialCode.
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)", {"ДСП 16 мм", 1});
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)", {"МДФ белый", 2});
        const QString b = Query::QuotePath(app.paths.BordersTable());
        // Banding code, name, a colour value, and an allowance added to each banded edge. The
        // banding test's "560 + 2" and "560 + 20" come from the last column.
        Query::Exec("Insert into " + b + " Values(?, ?, ?, ?)", {1, "ПВХ 0.4 мм", 255, 2});
        Query::Exec("Insert into " + b + " Values(?, ?, ?, ?)", {2, "ПВХ 2 мм", 65280, 20});
        app.borders->LoadBorders();
        // Puts the report templates into the reports folder, where the print flows load them.
        WriteMissingReports(app.paths.ReportsFolder());
        // Text is measured at a fixed pitch, so the golden texts and layouts tested here follow
        // from these widths alone. TearDown clears it again, because the measuring canvas is
        // process-wide.
        rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
        // From here on, every report the code under test would show is handed to this lambda
        // instead.
        app.ui.onReports<TrpReport>([this](TrpReport &r) {
            // The report clock is pinned to one value, so dates in the output match the golden
            // files.
            r.Now = [] { return 46000.0; };
            ASSERT_TRUE(r.Prepare()) << r.LastBuildError.toStdString();
            printed << textOf(r);
            pages << r.EMFPages().Count();
            if (qEnvironmentVariableIsSet("KV_STATS_PDF")) {   // to look at the pages
                // Counts across the whole run, so each PDF gets a new file name.
                static int n = 0;
                QPrinter pdf(QPrinter::HighResolution);
                pdf.setOutputFormat(QPrinter::PdfFormat);
                pdf.setOutputFileName(qEnvironmentVariable("KV_STATS_PDF") + QString::number(++n) + ".pdf");
                r.PrintPrepared(pdf, QString(), 1, true);
            }
            // Runs after the text and page count are stored, so a test hook sees `printed` and
            // `pages` already updated.
            if (onReport) onReport(r);
        });
    }
    void TearDown() override
    {
        rpMeasuringCanvas().SetMeasurer(nullptr);
    }
    PrintContext ctx() { return PrintContextOf(app.ctx); }
    // The statistics window's print button, as the user presses it.
    void printStatistics(const MapDocument &doc)
    {
        // For the duration of this call, dialogs are answered by pressing Print in the statistics
        // window. Any other dialog is simply accepted.
        const auto answer = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
            if (auto *w = qobject_cast<TfrmFullStat *>(&d)) {
                d.show();
                w->bbPrint->click();
            }
            return int(QDialog::Accepted);
        });
        ShowFullStatistics(ctx(), doc, app.borders->GetMapsBordersLength(doc), "<все материалы>", nullptr);
    }
    // Labels of the parts of `doc`, 70 x 30 mm.
    void printPartLabels(const MapDocument &doc)
    {
        // The lists are filled before show(), and the size is typed after it, the way a user
        // would.
        TfrmPrintDetalsLabel d(ctx());
        d.Lists() = GetDetalsLabels(doc, ctx().lookups);
        d.show();
        d.seWidth->setValue(70);
        d.seHeight->setValue(30);
        d.bbPrint->click();
    }
};

} // namespace

TEST_F(StatsPrint, StatisticsWindowShowsTheVariantAndPrintsOneSectionPerMap)
{
    MapDocument doc;
    fillVariant(doc);
    int shown = 0;
    // Answers both dialogs of this flow. The banding window is opened by bbBorders from inside the
    // statistics window, so it is nested in the same handler.
    const auto answer = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        if (auto *b = qobject_cast<TfrmBordersInfo *>(&d)) {
            d.show();
            // Columns come first in GetCellText. Column 0 holds names and column 1 lengths. The
            // three rows are the header plus the two banding codes.
            EXPECT_EQ(b->Grid->RowCount(), 3);
            EXPECT_EQ(b->Grid->GetCellText(0, 1), "ПВХ 0.4 мм");
            EXPECT_EQ(b->Grid->GetCellText(1, 1), "2.25");   // 2 sheets x 2 x (560 + 2)
            EXPECT_EQ(b->Grid->GetCellText(0, 2), "ПВХ 2 мм");
            // The hidden map's "Цоколь", banded with code 2 on all four sides, adds nothing here.
            EXPECT_EQ(b->Grid->GetCellText(1, 2), "2.32");   // 2 sheets x 2 x (560 + 20)
            b->grab().save("/tmp/h23-bordersinfo.png");
            b->bbOk->click();
            return int(d.result());
        }
        auto *w = qobject_cast<TfrmFullStat *>(&d);
        EXPECT_TRUE(w);
        if (!w) return int(QDialog::Rejected);
        ++shown;
        d.show();
        EXPECT_EQ(w->lbMatName->text(), "<все материалы>");
        // Visible maps only, multiplied by their quantity: 0.9632 m² × 2 sheets plus 716 x 396
        // (0.2835 m²) gives 2.2099, shown as 2.210.
        EXPECT_EQ(w->lbDetalsSquare->text(), "2.210 кв м");
        // Usable off-cuts: 0.6 m² × 2 sheets plus 400 x 600 (0.24 m²) gives 1.440. The hidden
        // map's 4.0 m² is excluded.
        EXPECT_EQ(w->lbScraps->text(), "1.440 кв м");
        // 5 cuts × 2 sheets plus 2 gives 12. The hidden map's single cut is not counted.
        EXPECT_EQ(w->lbMillCount->text(), "12");
        // 9000 mm × 2 plus 1800 mm gives 19800 mm, shown in metres.
        EXPECT_EQ(w->lbMillLength->text(), "19.80 м");
        EXPECT_TRUE(w->bbBorders->isEnabled());
        w->grab().save("/tmp/h23-fullstat.png");
        w->bbBorders->click();
        // The banding window is closed before Print. After this click, exactly one report must
        // come out.
        w->bbPrint->click();
        w->bbOk->click();
        return int(QDialog::Accepted);
    });
    ShowFullStatistics(ctx(), doc, app.borders->GetMapsBordersLength(doc), "<все материалы>", nullptr);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(printed.size(), 1);
    const QString text = fromCp1251(printed[0]);
    EXPECT_TRUE(text.contains("Лист (OST-7): 1200 x 600")) << text.toStdString();
    EXPECT_TRUE(text.contains("Кол-во: 2"));
    EXPECT_FALSE(text.contains("Цоколь"));
    // One "Лист" per visible map, which makes two sections.
    EXPECT_EQ(text.count("Лист"), 2) << "the hidden map makes no section";
    expectGolden(printed[0], "Statistic.txt");
}

// The page margins move the whole print on the built page: the objects by
// the left margin as the bands by the top one (0 is the printer's own edge).
TEST_F(StatsPrint, PageMarginsMoveThePrintedPage)
{
    MapDocument doc;
    fillVariant(doc);
    struct Place { QRect r; bool right; };
    // Only memos with text are recorded. A later memo whose first line repeats an earlier one
    // replaces it in the map.
    QMap<QString, Place> at;   // first line of each memo -> its place on the built page
    int rightEdge = 0, leftEdge = 0;
    // Keeps the first built page only, and clears `at` first so each print leaves just its own
    // positions.
    onReport = [&](TrpReport &r) {
        at.clear();
        if (TrpPage *pg = r.EMFPages().UnpackPage(0)) {
            rightEdge = pg->RightEdge();
            leftEdge = pg->LeftMarginUsed();
            for (const auto &v : pg->Views())
                if (auto *m = dynamic_cast<TrpMemoView *>(v.get()); m && !m->Memo.isEmpty())
                    at.insert(m->Memo.first(), {QRect(m->Left, m->Top, m->Width, m->Height), (m->Alignment & 7) == rptaRight});
        }
    };
    const auto answer = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
        if (auto *w = qobject_cast<TfrmFullStat *>(&d)) w->bbPrint->click();
        return int(QDialog::Accepted);
    });
    struct Case { const char *print; std::function<void()> run; };
    const Case cases[] = {
        {"statistics",
         [&] { ShowFullStatistics(ctx(), doc, app.borders->GetMapsBordersLength(doc), "<все материалы>", nullptr); }},
        {"off-cut totals", [&] { PrintScrapsInfo(ctx(), doc, nullptr); }},
    };
    for (const Case &c : cases) {
        QList<QMap<QString, Place>> pages;
        // Each print is done at margins of 0, 10 and 100 mm on the left and 0, 10 and 50 mm on the
        // top. The settings stay at the last pair until the next case resets them.
        for (QPoint mm : {QPoint(0, 0), QPoint(10, 10), QPoint(100, 50)}) {
            app.settings->SetPageLeft(mm.x());
            app.settings->SetPageTop(mm.y());
            c.run();
            // `at` now holds the first page of the print just made, because the hook rewrote it.
            pages << at;
        }
        ASSERT_EQ(pages.size(), 3);
        ASSERT_FALSE(pages[0].isEmpty()) << c.print;
        // 0 is the printer's edge of 5 mm; 10 mm are 36 units, 100 mm 360, 50 mm
        // 180. The page footer keeps to the bottom margin, which stays. A text
        // reaching past the right edge ends at it; a right-aligned one starting
        // beyond it (date, page number) moves back to it. The off-cut totals
        // lay their table out anew in the width the margins leave.
        const bool table = QByteArray(c.print) == "off-cut totals";
        for (auto it = pages[0].constBegin(); it != pages[0].constEnd(); ++it) {
            const std::string what = std::string(c.print) + ": " + it.key().toStdString();
            ASSERT_TRUE(pages[1].contains(it.key()) && pages[2].contains(it.key())) << what;
            const bool footer = it.key().startsWith("Стр.");
            const QRect was = it.value().r, ten = pages[1][it.key()].r, hundred = pages[2][it.key()].r;
            // A shift is (margin − 5 mm) × 3.6 units. A 10 mm margin therefore moves things by 5
            // mm, which is 18 units, and a top margin of 50 mm moves them by 45 mm, which is 162.
            EXPECT_EQ(ten.top() - was.top(), footer ? 0 : 18) << what;
            EXPECT_EQ(hundred.top() - was.top(), footer ? 0 : 162) << what;
            if (table) {
                // The table is laid out again, so only its staying between the margins is checked,
                // not a fixed shift.
                EXPECT_GE(hundred.left(), leftEdge) << what;
                EXPECT_LE(hundred.left() + hundred.width(), rightEdge) << what;
                continue;
            }
            // The left margin of 100 mm gives (100 − 5) × 3.6 = 342 units. This is the shift the
            // branches below expect when there is room for it.
            EXPECT_EQ(ten.left() - was.left(), 18) << what;
            // When the fully shifted memo would still start before the right edge, it must keep
            // the full shift and end at or before the edge.
            if (was.left() + 342 < rightEdge) {
                EXPECT_EQ(hundred.left() - was.left(), 342) << what;
                EXPECT_LE(hundred.left() + hundred.width(), rightEdge) << what;
            } else if (it.value().right) {
                EXPECT_EQ(hundred.left() + hundred.width(), rightEdge) << what;
            } else {
                // Any other memo keeps the full shift; only its left edge is checked.
                EXPECT_EQ(hundred.left() - was.left(), 342) << what;
            }
        }
    }
}

TEST_F(StatsPrint, VariantWithoutBandingHasNoBordersButton)
{
    MapDocument doc;
    doc.Tabs.push_back(tab(1, 2800, 2070, 1, {part("A", 100, 100)}, {}, 0, 0));
    const auto answer = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
        d.show();
        // Only the statistics window appears in this flow, because the banding button cannot be
        // pressed.
        auto &w = static_cast<TfrmFullStat &>(d);
        EXPECT_FALSE(w.bbBorders->isEnabled());
        EXPECT_TRUE(w.Borders().isEmpty());   // code 0 dropped
        return int(QDialog::Accepted);
    });
    ShowFullStatistics(ctx(), doc, app.borders->GetMapsBordersLength(doc), "ДСП 16 мм", nullptr);
}

TEST_F(StatsPrint, BordersWindowShowsEmptyListAndKeepsItsColumnWidths)
{
    {
        // Scoped so the window is destroyed after OK, before the settings file is read below.
        TfrmBordersInfo w(ctx());
        w.show();
        ASSERT_EQ(w.Grid->RowCount(), 2);
        // With no banding, there is one data row with an empty name and a length of 0.
        EXPECT_EQ(w.Grid->GetCellText(0, 1), "");
        EXPECT_EQ(w.Grid->GetCellText(1, 1), "0");
        EXPECT_EQ(w.Grid->GetColumnWidth(0), 60);
        w.Grid->SetColumnWidth(0, 140);
        w.Grid->SetColumnWidth(1, 77);
        w.bbOk->click();
    }
    // The widths are saved in section "BorderInfo_Window", one key per column.
    EXPECT_EQ(TIniFile(app.paths.SettingsFile()).ReadInteger("BorderInfo_Window", "ColWidth0", 0), 140);
    TfrmBordersInfo again(ctx());
    BorderTotals t;
    // 4160 mm of code 2, which appears as 4.16 m.
    t.add(2, 4160);
    again.SetList(t);
    again.show();
    EXPECT_EQ(again.Grid->GetColumnWidth(0), 140);
    EXPECT_EQ(again.Grid->GetColumnWidth(1), 77);
    EXPECT_EQ(again.Grid->GetCellText(0, 1), "ПВХ 2 мм");
    EXPECT_EQ(again.Grid->GetCellText(1, 1), "4.16");
}

TEST_F(StatsPrint, LabelsOfTwoSizesTileThePageAndKeepTheirSettings)
{
    MapDocument doc;
    fillVariant(doc);
    struct Case { int w, h; const char *golden; };
    const Case cases[] = {{45, 25, "LabelsParts45x25.txt"}, {70, 30, "LabelsParts70x30.txt"}};
    for (const Case &c : cases) {
        // Each size starts with an empty `printed`, so index 0 is this size's report.
        printed.clear();
        TfrmPrintDetalsLabel d(ctx());
        d.Lists() = GetDetalsLabels(doc, ctx().lookups);
        EXPECT_EQ(d.StickerCount(), 7);   // 3 parts x 2 sheets + 1 off-cut map part
        d.show();
        d.seWidth->setValue(c.w);
        d.seHeight->setValue(c.h);
        // The third alignment choice. The dialog built after the loop must show it checked again.
        d.rbAlignment[2]->setChecked(true);
        if (c.w == 70 && qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
            d.grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") + QStringLiteral("detalslabel.png"));
        // Records any message shown while printing. Good sizes must show none.
        kv::test::ScopedAnswers answers(app.ui);
        d.bbPrint->click();
        EXPECT_TRUE(answers.shown().empty());
        ASSERT_EQ(printed.size(), 1);
        // Both sizes fit the 7 stickers onto one page.
        EXPECT_EQ(pages.back(), 1);
        const QString text = fromCp1251(printed[0]);
        EXPECT_TRUE(text.contains("Бок")) << text.toStdString();
        // The banding lines are marked by edge with "л", "в" and "н", each followed by the banding
        // name looked up from its code.
        EXPECT_TRUE(text.contains("л: ПВХ 0.4 мм"));
        EXPECT_TRUE(text.contains("в: ПВХ 2 мм") && text.contains("н: ПВХ 2 мм")) << text.toStdString();
        expectGolden(printed[0], c.golden);
        d.bbCancel->click();
        EXPECT_EQ(d.StickerCount(), 0);   // emptied at the close
    }
    // The last choice is kept and shown again.
    TfrmPrintDetalsLabel again(ctx());
    again.show();
    // Comes from the last case, 70 x 30, which the dialog stored when it closed.
    EXPECT_EQ(again.seWidth->Value(), 70);
    EXPECT_EQ(again.seHeight->Value(), 30);
    EXPECT_TRUE(again.rbAlignment[2]->isChecked());
    EXPECT_EQ(TIniFile(app.paths.SettingsFile()).ReadInteger("Print_Detals_Label", "Height", 0), 30);
}

// Qt shows a window again on every restore from minimised: the label
// dialogs and the banding window keep what the user changed before the
// minimise, and the print and the close after it use it.
TEST_F(StatsPrint, AChangeOutlastsAMinimiseAndRestoreInEveryPrintWindow)
{
    MapDocument doc;
    fillVariant(doc);
    double cellWidth = 0;
    int frame = -1;
    onReport = [&](TrpReport &) {
        // Read inside the hook while the engine still holds this print's variables.
        cellWidth = rpEngine().Variables().GetValue(QStringLiteral("CELLWIDTH")).toFloat();
        frame = rpEngine().Variables().GetValue(QStringLiteral("FRAMETYPE")).toInt32();
    };
    for (const bool parts : {true, false}) {
        const char *name = parts ? "part labels" : "off-cut labels";
        printed.clear();
        cellWidth = 0, frame = -1;
        std::unique_ptr<TfrmPrintLabel> d;
        // The same steps run against both sticker dialogs through their common base type.
        if (parts) d = std::make_unique<TfrmPrintDetalsLabel>(ctx());
        else d = std::make_unique<TfrmPrintScrapsLabel>(ctx());
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get())) << name;
        // This fixture stores 45, so 70 is a visible change.
        ASSERT_EQ(d->seWidth->Value(), 45) << name;   // the stored size
        d->seWidth->setValue(70);
        d->cbDrawBorder->setChecked(false);
        d->rbAlignment[2]->setChecked(true);
        // Qt shows the window again on restore. The values must not be reloaded from the stored
        // settings at that point.
        kv::test::MinimiseAndRestore(*d);
        EXPECT_EQ(d->seWidth->Value(), 70) << name << ": the restore read the stored size again";
        EXPECT_FALSE(d->cbDrawBorder->isChecked()) << name;
        EXPECT_TRUE(d->rbAlignment[2]->isChecked()) << name;
        kv::test::ScopedAnswers answers(app.ui);
        d->bbPrint->click();
        ASSERT_EQ(printed.size(), 1) << name;
        // 18 units per 5 mm: 70 mm gives 252.
        EXPECT_DOUBLE_EQ(cellWidth, 70.0 / 5 * 18) << name << ": not printed at the size typed";
        // The frame box was unticked before the minimise.
        EXPECT_EQ(frame, 0) << name << ": printed framed";
        d->bbCancel->click();
        // Each dialog stores its own section: "Print_Detals_Label" or "Print_Scraps_Label".
        EXPECT_EQ(TIniFile(app.paths.SettingsFile()).ReadInteger(parts ? "Print_Detals_Label" : "Print_Scraps_Label",
                                                                 "Width", 0),
                  70)
            << name;
    }
    {
        TfrmBordersInfo w(ctx());
        BorderTotals t;
        t.add(2, 4160);
        w.SetList(t);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Grid->SetColumnWidth(0, 140);
        kv::test::MinimiseAndRestore(w);
        EXPECT_EQ(w.Grid->GetColumnWidth(0), 140) << "banding: the restore read the stored widths again";
        w.bbOk->click();
    }
    EXPECT_EQ(TIniFile(app.paths.SettingsFile()).ReadInteger("BorderInfo_Window", "ColWidth0", 0), 140);
}

TEST_F(StatsPrint, StickersHoldTheirLinesInASmallerTextOrShowWhereTheyAreCut)
{
    MapDocument doc;
    fillVariant(doc);   // "Полка" banded at top and bottom: six lines with everything ticked
    int size = 0;
    // Keeps the font size of the last memo view on the first page. The cases rely on all sticker
    // lines sharing one size.
    onReport = [&size](TrpReport &r) {
        if (TrpPage *pg = r.EMFPages().UnpackPage(0))
            for (const auto &v : pg->Views())
                if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) size = m->Font.size;
    };
    // chosen is the font size stored before the dialog opens, and size is the one expected on the
    // page. When cut is set, the bottom banding line is dropped and an ellipsis shows.
    struct Case { int w, h; bool comment; int size; bool cut; int chosen = 10; };
    const Case cases[] = {
        {70, 30, true, 10, false},   // room enough at the chosen size
        {45, 25, true, 9, false},    // a point smaller
        {45, 15, false, 6, false},   // five lines at the least size
        {45, 15, true, 6, true},     // the defaults: six lines, the last cut where it shows
        {45, 15, true, 4, false, 4}, // a size below the least, chosen: as it is, every line
        {70, 30, true, 8, false, 8}, // a size chosen smaller than the room takes stays
    };
    for (const Case &c : cases) {
        printed.clear();
        size = 0;
        // Written before the dialog is built, so the dialog starts from this size.
        app.ini().WriteInteger("Print_Detals_Label", "Font_Size", c.chosen);
        TfrmPrintDetalsLabel d(ctx());
        d.Lists() = GetDetalsLabels(doc, ctx().lookups);
        d.show();
        d.seWidth->setValue(c.w);
        d.seHeight->setValue(c.h);
        d.cbxComment->setChecked(c.comment);
        kv::test::ScopedAnswers answers(app.ui);
        d.bbPrint->click();
        EXPECT_TRUE(answers.shown().empty()) << c.w << "x" << c.h;
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(size, c.size) << c.w << "x" << c.h;
        const QString text = fromCp1251(printed[0]);
        // Every line must be printed, except "н: ПВХ 2 мм" in the cut case.
        for (const char *line : {"Полка", "560 x 280", "ДСП 16 мм", "в: ПВХ 2 мм", "н: ПВХ 2 мм", "л: ПВХ 0.4 мм"})
            EXPECT_EQ(text.contains(QString::fromUtf8(line)), !c.cut || QByteArray(line) != "н: ПВХ 2 мм")
                << c.w << "x" << c.h << ": " << line << "\n" << text.toStdString();
        // U+2026 is the ellipsis that marks where a sticker was cut.
        EXPECT_EQ(text.contains(QChar(0x2026)), c.cut) << text.toStdString();
    }
}

// A 4-pt font on 45 x 15 mm stickers, printed from the preview into the
// virtual printer's PDF: the text is 4 pt on the paper and every sticker
// keeps its edge-banding lines.
TEST_F(StatsPrint, ALabelFontBelowSixPointsIsPrintedAtItsSize)
{
    ASSERT_TRUE(rpPrinter().IsVirtual());
    // Real font metrics are used here, because the PDF shows the true text height.
    rpMeasuringCanvas().SetMeasurer(nullptr);
    if (!kv::test::HavePdfTools()) GTEST_SKIP() << "pdftotext is missing: the printed text is not read";
    MapDocument doc;
    fillVariant(doc);
    app.ini().WriteInteger("Print_Detals_Label", "Font_Size", 4);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("ярлычки.pdf"));
    // The preview's own user: it accepts the print form, rejects any other dialog, and names the
    // PDF file.
    onReport = [&](TrpReport &r) {
        kv::test::FakeUi user;
        user.onModal = [](QDialog &d) { return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected); };
        user.onFile = [&](kv::FileChoice &) { return pdf; };
        TrpPreviewForm preview;
        kv::AttachUi(&preview, &user);
        preview.Connect(r);
        preview.PrintBtnClick();
    };
    TfrmPrintDetalsLabel d(ctx());
    d.Lists() = GetDetalsLabels(doc, ctx().lookups);
    d.show();
    // The default size of this fixture's settings is 45 x 15 mm.
    ASSERT_EQ(d.seWidth->Value(), 45);
    ASSERT_EQ(d.seHeight->Value(), 15);
    d.bbPrint->click();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = kv::test::RunPdfTool("pdftotext", {"-raw", "-enc", "UTF-8", pdf, "-"});
    // Two "Бок" per sheet on two sheets make four. A cut sticker would lose its lines and show
    // U+2026.
    EXPECT_EQ(text.count("л: ПВХ 0.4 мм"), 4) << text.toStdString();   // "Бок", twice on two sheets
    EXPECT_EQ(text.count("в: ПВХ 2 мм"), 2);                            // "Полка" on two sheets
    EXPECT_EQ(text.count("н: ПВХ 2 мм"), 2);
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "a sticker was cut";
    // The height of the words on the paper: a cell of about 1.15 of the size.
    const QString boxes = kv::test::RunPdfTool("pdftotext", {"-bbox", pdf, "-"});
    const QRegularExpression word("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">");
    int words = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
        const QRegularExpressionMatch m = it.next();
        // The height of the word box in points. At 4 pt, a cell of about 1.15 times the size is
        // about 4.6, inside the bounds of 4.0 and 5.2.
        const double h = m.captured(2).toDouble() - m.captured(1).toDouble();
        EXPECT_GT(h, 4 * 1.0);
        EXPECT_LT(h, 4 * 1.3);
    }
    // Makes sure the loop saw words at all, so an empty PDF cannot pass.
    EXPECT_GT(words, 20);
    d.bbCancel->click();
}

TEST_F(StatsPrint, OffCutLabelsFillPagesAndRefuseImpossibleSizes)
{
    // 5 lies outside the radio buttons. The dialog falls back to the first one.
    app.ini().WriteInteger("Print_Scraps_Label", "rgrAlignment", 5);
    TfrmPrintScrapsLabel d(ctx());
    // 150 stickers, more than one A4 page holds at 45 x 15 mm.
    for (int i = 0; i < 150; ++i) {
        d.Lists().names << QStringLiteral("О-%1").arg(i + 1);
        d.Lists().sizes << "600 x 400";
        d.Lists().materials << "ДСП 16 мм";
        d.Lists().comments << QString();
    }
    d.show();
    EXPECT_TRUE(d.rbAlignment[0]->isChecked());   // a stored 5 shows the first item
    QString pdf;
    QTemporaryDir out;
    int expected = 0;
    onReport = [&](TrpReport &r) {
        const TrpPage &p = *r.Pages().GetPage(0);
        // The page count the layout gives for the printable width and height of page 0. The report
        // must have built exactly that many pages.
        expected = LabelLayout(45, 15, p.RightEdge() - p.LeftMarginUsed(), p.BottomEdgeOfPaper() - p.TopMarginUsed()).pages(150);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        pdf = out.filePath("labels.pdf");
        printer.setOutputFileName(pdf);
        // PrintPrepared returns the number of pages it printed, which must be all of them.
        EXPECT_EQ(r.PrintPrepared(printer, QString(), 1, true), r.EMFPages().Count());
        if (qEnvironmentVariableIsSet("KV_LABELS_PDF")) QFile::copy(pdf, qEnvironmentVariable("KV_LABELS_PDF"));
    };
    d.bbPrint->click();
    ASSERT_EQ(pages.size(), 1);
    // A4 holds 4 x 18 or 19 stickers of 45 x 15 mm: 150 need two or three pages.
    EXPECT_GE(pages[0], 2);
    EXPECT_EQ(pages[0], expected);
    EXPECT_TRUE(QFile::exists(pdf));
    // The last sticker's name proves none were dropped.
    EXPECT_TRUE(fromCp1251(printed[0]).contains("О-150"));

    struct Bad { int w, h; const char *message; };
    // A zero width or height, or one wider than the page, is refused with a message, and no report
    // is built.
    const Bad bad[] = {{0, 15, "Размер ярлычка должен быть больше нуля."},
                       {45, 0, "Размер ярлычка должен быть больше нуля."},
                       {300, 15, "Ярлычок такого размера не помещается на странице."}};
    for (const Bad &b : bad) {
        printed.clear();
        d.seWidth->setValue(b.w);
        d.seHeight->setValue(b.h);
        kv::test::ScopedAnswers answers(app.ui);
        d.bbPrint->click();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, QString::fromUtf8(b.message));
        EXPECT_TRUE(printed.isEmpty());
    }
}

TEST_F(StatsPrint, OffCutTotalsOneLinePerMaterial)
{
    MapDocument doc;
    fillVariant(doc);
    PrintScrapsInfo(ctx(), doc, nullptr);
    ASSERT_EQ(printed.size(), 1);
    const QString text = fromCp1251(printed[0]);
    EXPECT_EQ(text.count("ДСП 16 мм"), 1) << text.toStdString();
    // Unlike the statistics, this total includes the hidden map.
    EXPECT_TRUE(text.contains("5.200"));   // 2 x 0.6 + 4.0 of the hidden map
    expectGolden(printed[0], "ScrapsInfo.txt");
    printed.clear();
    // An empty variant still gives a report, just with no material line.
    PrintScrapsInfo(ctx(), MapDocument(), nullptr);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_FALSE(fromCp1251(printed[0]).contains("ДСП"));
}

TEST_F(StatsPrint, EveryPreviewPrintsAPdfWithoutAPrinter)
{
    // A PC without printers: the preview of each of these reports still
    // prints, on the virtual printer, into a PDF file the user names.
    ASSERT_TRUE(rpPrinter().IsVirtual());
    ASSERT_EQ(rpPrinter().Printers().size(), 1);
    MapDocument doc;
    fillVariant(doc);
    QTemporaryDir out;
    struct Printed { QString title, pdf; int pages = 0; bool enabled = false; };
    QList<Printed> got;
    // Shadows the fixture's `printed` list. This is the running number that gives each PDF its own
    // name.
    int printed = 0;   // a new file for each print
    onReport = [&](TrpReport &r) {
        Printed p;
        p.title = r.Title;
        p.pages = r.EMFPages().Count();
        p.pdf = out.filePath(QStringLiteral("отчёт%1.pdf").arg(++printed));
        // The user of the preview: OK in its print dialog, then the file.
        kv::test::FakeUi user;
        user.onModal = [](QDialog &d) { return int(qobject_cast<TrpPrintForm *>(&d) ? QDialog::Accepted : QDialog::Rejected); };
        user.onFile = [&](kv::FileChoice &) { return p.pdf; };
        TrpPreviewForm preview;
        kv::AttachUi(&preview, &user);
        preview.Connect(r);
        // Read before printing: the print button must be available even without a real printer.
        p.enabled = preview.PrintBtn->isEnabled();
        preview.PrintBtnClick();
        // Any dialog the fake user had no answer for is listed here.
        EXPECT_TRUE(user.unanswered.isEmpty()) << user.unanswered.join(", ").toStdString();
        got << p;
    };
    struct Case { const char *name; std::function<void()> run; const char *text; };
    const Case cases[] = {
        {"statistics", [&] { printStatistics(doc); }, "Лист (OST-7): 1200 x 600"},
        {"part labels", [&] { printPartLabels(doc); }, "Полка"},
        {"off-cut labels", [&] {
             TfrmPrintScrapsLabel d(ctx());
             d.Lists().names << "О-1";
             d.Lists().sizes << "600 x 400";
             d.Lists().materials << "ДСП 16 мм";
             d.Lists().comments << QString();
             d.show();
             d.seWidth->setValue(70);
             d.seHeight->setValue(30);
             d.bbPrint->click();
         }, "О-1"},
        {"off-cut totals", [&] { PrintScrapsInfo(ctx(), doc, nullptr); }, "ДСП 16 мм"},
    };
    for (const Case &c : cases) {
        got.clear();
        kv::test::ScopedAnswers answers(app.ui);
        c.run();
        // The message after << is only evaluated when the check fails, and then shown()[0] exists.
        EXPECT_TRUE(answers.shown().empty()) << c.name << ": " << answers.shown()[0].text.toStdString();
        ASSERT_EQ(got.size(), 1) << c.name;
        const Printed &p = got[0];
        EXPECT_TRUE(p.enabled) << c.name;
        ASSERT_TRUE(QFile::exists(p.pdf)) << c.name;
        EXPECT_GT(p.pages, 0) << c.name;
        // The PDF must hold every page the report built.
        EXPECT_EQ(kv::test::PdfPageCount(p.pdf), p.pages) << c.name;
        if (!kv::test::HavePdfTools()) continue;
        // An unnamed report is the engine's "Untitled" in the program's language.
        EXPECT_EQ(kv::test::PdfInfo(p.pdf, QStringLiteral("Title")), p.title.isEmpty() ? "Без имени" : p.title) << c.name;
        EXPECT_TRUE(kv::test::PdfText(p.pdf).contains(QString::fromUtf8(c.text))) << c.name;
    }
}

TEST(StatsCommands, MainWindowLabelsAndStatisticsFromEachKindOfWindow)
{
    QTemporaryDir tmp;
    // Runs without the fixture: a fresh program folder and a main window wired like the real
    // shell.
    PrepareProgramFolder(tmp.path());
    kv::test::FakeUi ui;
    TMainForm form{Paths(tmp.path()), ui};
    WireShell(form);
    // The data module must exist before the insert below can reach the materials table.
    form.CreateDataModule();
    Query::Exec("Insert into " + Query::QuotePath(form.Paths().OwnMaterialsTable()) + " Values(?, ?)", {"ДСП 16 мм", 1});
    int detals = -1, scraps = -1;
    const auto answer = kv::test::ScopedSet(ui.onModal, [&](QDialog &d) {
        if (auto *p = qobject_cast<TfrmPrintDetalsLabel *>(&d)) detals = p->StickerCount();
        if (auto *s = qobject_cast<TfrmPrintScrapsLabel *>(&d)) scraps = s->StickerCount();
        return int(QDialog::Rejected);
    });
    // Makes `c` the active subwindow and refreshes the actions, so their enabled state follows
    // that window.
    auto activate = [&](TMdiChild *c) {
        for (QMdiSubWindow *s : form.MdiArea()->subWindowList())
            if (s->widget() == c) form.MdiArea()->setActiveSubWindow(s);
        form.updateActions();
    };

    // A results window: both kinds of stickers.
    auto *r = qobject_cast<TFormSheets *>(form.CreateResultsWindow(false));
    ASSERT_TRUE(r);
    fillVariant(r->Document());
    activate(r);
    ASSERT_TRUE(form.Action("PrintDetalsLabelsAction")->isEnabled());
    ASSERT_TRUE(form.Action("PrintScrapsLabelsAction")->isEnabled());
    form.Action("PrintDetalsLabelsAction")->trigger();
    form.Action("PrintScrapsLabelsAction")->trigger();
    EXPECT_EQ(detals, 7);
    EXPECT_EQ(scraps, 3);   // "Ост-1" twice, the off-cut of OST-7; waste and hidden maps none

    // A part-base window: one sticker per copy; no off-cut stickers.
    auto *g = qobject_cast<TfrmRaskroyGroup *>(form.NewGroupWindow());
    ASSERT_TRUE(g);
    Table &t = g->Document().table();
    for (int i = 0; i < 2; ++i) {
        t.Append();
        t.FieldByName("NAME")->SetAsString(i ? "Полка" : "Бок");
        t.FieldByName("LENGTH")->SetAsInteger(600);
        t.FieldByName("WIDTH")->SetAsInteger(300);
        // 2 + 3 copies give the 5 stickers expected below.
        t.FieldByName("MANY")->SetAsInteger(i ? 3 : 2);
        t.FieldByName("MATERIAL")->SetAsInteger(1);
        t.Post();
    }
    activate(g);
    EXPECT_TRUE(form.Action("PrintDetalsLabelsAction")->isEnabled());
    EXPECT_FALSE(form.Action("PrintScrapsLabelsAction")->isEnabled());
    detals = -1;
    form.Action("PrintDetalsLabelsAction")->trigger();
    EXPECT_EQ(detals, 5);
    DetalLabelLists lists;
    ASSERT_TRUE(g->GetDetalsLabels(lists));
    EXPECT_EQ(lists.sizes.value(0), "600 x 300");
    EXPECT_EQ(lists.materials.value(0), "ДСП 16 мм");

    // The warehouse window: its off-cuts, one sticker per piece.
    auto *w = qobject_cast<TfrmWareHouse *>(form.ShowWarehouseWindow());
    ASSERT_TRUE(w);
    // This record gives two stickers when printed.
    form.Module()->tblScraps->AppendRecord({QString("Д-1"), 600.0, 400.0, 2.0, 1.0, QDate(2024, 3, 5)});
    activate(w);
    EXPECT_TRUE(form.Action("PrintScrapsLabelsAction")->isEnabled());
    EXPECT_FALSE(form.Action("PrintDetalsLabelsAction")->isEnabled());
    scraps = -1;
    form.Action("PrintScrapsLabelsAction")->trigger();
    EXPECT_EQ(scraps, 2);

    // Off-cut totals of the active results window.
    QStringList totals;
    {
        // Report handler for this block only. It prepares each report and keeps its text.
        const auto report = kv::test::ScopedSet(ui.onReport, [&](QObject &o) {
            auto &rep = dynamic_cast<TrpReport &>(o);
            EXPECT_TRUE(rep.Prepare());
            totals << fromCp1251(textOf(rep));
            return true;
        });
        activate(r);
        ASSERT_TRUE(form.Action("PrintStatisticsAction")->isEnabled());
        // From a results window, this command produces the off-cut totals report.
        form.Action("PrintStatisticsAction")->trigger();
    }
    ASSERT_EQ(totals.size(), 1);
    EXPECT_TRUE(totals[0].contains("ДСП 16 мм"));
    // Every child is marked before the form is destroyed at the end of the test.
    for (TMdiChild *c : form.Children()) c->SetShuttingDown();
}

namespace {

// The darkest pixel's distance from the sheet's edge, in pixels of `image`
// (its size when the page is blank).
int nearestInkToTheEdge(const QImage &image)
{
    // A blank page returns the larger dimension, which passes any minimum distance.
    int nearest = std::max(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                nearest = std::min({nearest, x, y, image.width() - 1 - x, image.height() - 1 - y});
    return nearest;
}

} // namespace

// Maps, labels and reports built for a printer that prints the whole sheet
// and then printed from the preview to one with a wide unprintable edge, on
// every road: the printer picked in the dialog, standing in it (chosen in the
// main window since), no dialog, "Текущая" on the second page; the pages the
// report built and the same pages read from a file. Built pages are laid out
// for the printer and nothing lands in its edge; "Текущая" prints the page
// seen or tells that the pages were laid out anew; pages from a file print
// only after the user is told and says "Да".
TEST_F(StatsPrint, PagesPrintedOnAPrinterWithAWiderEdgeKeepOutOfIt)
{
    if (!kv::test::HavePdfTools()) GTEST_SKIP() << "pdftoppm is missing (poppler-utils)";
    QTemporaryDir out;
    // A print system of test printers that write PDFs into `out`. The raw pointer is kept because
    // ownership moves on the next line.
    auto system = std::make_unique<kv::test::EdgePrinters>(out.path());
    const kv::test::EdgePrinters *printers = system.get();
    rpAssignPrintSystem(std::move(system));
    struct Restore
    {
        // Puts the print system back when the test ends, even after a failed ASSERT returns early.
        ~Restore() { rpAssignPrintSystem(nullptr); }
    } restore;
    MapDocument doc;
    fillVariant(doc);
    enum Road { Picked, Standing, NoDialog, Current };
    Road road = Picked;
    bool fromFile = false;
    // printed counts the prints of one run; seenPages is the preview's page count.
    int printed = 0, seenPages = 0;
    std::vector<kv::ShownMessage> told;
    onReport = [&](TrpReport &r) {
        if (fromFile) {
            // Saves the prepared pages and reads them back, so the preview prints pages from a
            // file.
            const QString saved = out.filePath(QStringLiteral("pages.rpp"));
            r.SavePrepared(saved);
            r.LoadPrepared(saved);
        }
        // The second printer, chosen before the preview opens.
        if (road == Standing || road == NoDialog) rpPrinter().SetPrinterIndex(1);
        kv::test::FakeUi user;
        user.onModal = [&](QDialog &d) {
            auto *f = qobject_cast<TrpPrintForm *>(&d);
            if (!f) return int(QDialog::Rejected);
            if (road != Standing) {
                // Picks the second printer in the dialog, unless the road is to leave standing the
                // one already selected.
                f->CB1->setCurrentIndex(1);
                f->CB1Click();
            }
            // RB2 is the current-page choice in the print form.
            if (road == Current) f->RB2->setChecked(true);
            return int(QDialog::Accepted);
        };
        TrpPreviewForm preview;
        kv::AttachUi(&preview, &user);
        TrpPreviewSettings s;
        s.ShowPrintDialog = road != NoDialog;
        preview.Connect(r, s);
        seenPages = preview.PageCount();
        // The second page, so the current-page print has a page other than the first to choose.
        if (road == Current && seenPages > 1) preview.GoToPage(2);
        // Any message shown while printing is answered Yes.
        kv::test::ScopedAnswers answers(user, {kv::ModalResult::Yes});
        preview.PrintBtnClick();
        told = answers.shown();
        ++printed;
    };
    struct Case { const char *name; std::function<void()> run; };
    const Case cases[] = {
        {"cutting maps", [&] {
             TMapsPrinter mapsPrinter(doc, {});
             MapPrintRequest rq;
             rq.doc = &doc;
             rq.settings = app.settings.get();
             rq.reportsFolder = app.paths.ReportsFolder();
             rq.ui = &app.ui;
             PrintMapsReport(mapsPrinter, rq);
         }},
        {"part labels", [&] { printPartLabels(doc); }},
        {"off-cut totals", [&] { PrintScrapsInfo(ctx(), doc, nullptr); }},
        {"statistics", [&] { printStatistics(doc); }},
    };
    const QString pdf = printers->File(QStringLiteral("Цех"));
    for (const Case &c : cases)
        for (Road r : {Picked, Standing, NoDialog, Current})
            for (bool file : {false, true}) {
                road = r;
                fromFile = file;
                SCOPED_TRACE(std::string(c.name) + ", "
                             + (r == Picked ? "picked" : r == Standing ? "standing" : r == NoDialog ? "no dialog" : "current page")
                             + (file ? ", from a file" : ", built"));
                // Every combination starts on the first printer with no output file from the
                // previous run.
                rpPrinter().SetPrinterIndex(0);
                QFile::remove(pdf);
                printed = 0;
                told.clear();
                c.run();
                ASSERT_EQ(printed, 1);
                // The message telling that the pages were laid out anew.
                const bool anew = !told.empty() && told.back().text.contains(QStringLiteral("разложены заново"));
                if (file) {
                    // Asked about the edge, the pages printed as they are, the one chosen.
                    ASSERT_FALSE(told.empty());
                    // The first message names the target printer in quotes.
                    EXPECT_TRUE(told[0].text.contains(QStringLiteral("\"Цех\""))) << told[0].text.toStdString();
                    ASSERT_TRUE(QFile::exists(pdf));
                    // A current-page print gives one page; otherwise all the pages seen in the
                    // preview.
                    EXPECT_EQ(kv::test::PdfPageCount(pdf), r == Current ? 1 : seenPages);
                    continue;
                }
                if (anew) {
                    EXPECT_EQ(r, Current);
                    // Told the pages were laid out anew, the user gets no file.
                    EXPECT_FALSE(QFile::exists(pdf));
                    continue;
                }
                // On this branch told is empty, so told[0] in the message is only evaluated when
                // the check fails and an element exists.
                EXPECT_TRUE(told.empty()) << told[0].text.toStdString();
                ASSERT_TRUE(QFile::exists(pdf));
                const int pages = kv::test::PdfPageCount(pdf);
                ASSERT_GT(pages, 0);
                if (r == Current) {
                    EXPECT_EQ(pages, 1);
                }
                for (int p = 1; p <= pages; ++p) {
                    // Page p rendered at 100 dpi.
                    const QImage image = kv::test::PdfPageImage(pdf, p, 100);
                    ASSERT_FALSE(image.isNull());
                    // 9.9 mm at 100 dpi is 39 pixels; one for anti-aliasing.
                    EXPECT_GE(nearestInkToTheEdge(image), 38) << "page " << p;
                }
            }
}
