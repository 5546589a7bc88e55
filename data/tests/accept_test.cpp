// Accepting a variant into the warehouse's working copies.
#include "data/datamodule.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/maps/mapfiles.h"
#include "data/stock/accept.h"
#include "data/stock/acceptedmaps.h"
#include "data/stock/stock.h"
#include "platform/db/query.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "platform/testsupport/golden.h"
#include "platform/testsupport/scoped.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

using namespace kv;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Row
{
    QString name;
    int length, width, many, code;
};

const QDate kToday(2024, 3, 5);
const QDate kOld(2023, 1, 2);

class Accept : public ::testing::Test
{
protected:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<StockService> stock;

    void SetUp() override { fresh(); }
    // A new program folder with empty stock tables.
    void fresh()
    {
        stock.reset();
        module.reset();
        settings.reset();
        paths.reset();
        dir = std::make_unique<QTemporaryDir>();
        paths = std::make_unique<Paths>(dir->path());
        paths->CreateFolders();
        settings = std::make_unique<Settings>(paths->SettingsFile());
        module = std::make_unique<TModule>(paths.get(), settings.get());
        module->EnsureTables();
        stock = std::make_unique<StockService>(*module, *settings);
        ASSERT_TRUE(stock->OpenCopies().isEmpty());
    }

    void scraps(const std::vector<Row> &rows, const QDate &date = kOld)
    {
        for (const Row &r : rows)
            module->tblScraps->AppendRecord({r.name, double(r.length), double(r.width), double(r.many), double(r.code), date});
        stock->PostScraps();
    }
    void sheets(const std::vector<Row> &rows)
    {
        for (const Row &r : rows)
            module->tblSheets->AppendRecord({double(r.length), double(r.width), double(r.many), double(r.code)});
        stock->PostSheets();
    }
    static QStringList rows(const QString &file, bool withName)
    {
        QStringList out;
        Query q;
        q.SetSQL("Select * from " + Query::QuotePath(file) + " a");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << QString("%1%2x%3 %4 %5")
                       .arg(withName ? q.FieldByName("Name")->AsString() + " " : QString())
                       .arg(q.FieldByName("Length")->AsInteger())
                       .arg(q.FieldByName("Width")->AsInteger())
                       .arg(q.FieldByName("Many")->AsInteger())
                       .arg(q.FieldByName("Code")->AsInteger());
        out.sort();
        return out;
    }
    QStringList scrapRows() { return rows(paths->TempScrapsTable(), true); }
    QStringList sheetRows() { return rows(paths->TempSheetsTable(), false); }
};

QStringList sorted(QStringList rows)
{
    rows.sort();
    return rows;
}

MapScrap usable(int w, int h, const QString &name = {})
{
    MapScrap s;
    s.RealWidth = w, s.RealHeight = h;
    s.ScrapType = stNormalScrap;
    s.ScrapName = name;
    s.Text = name.isEmpty() ? QStringLiteral("Остаток") : name;
    return s;
}

MapScrap waste(int w, int h)
{
    MapScrap s;
    s.RealWidth = w, s.RealHeight = h;
    s.ScrapType = stLostScrap;
    return s;
}

MapTab tab(int code, int w, int h, int quantity, bool fromStock, const QString &name, std::vector<MapScrap> left = {})
{
    MapTab t;
    t.MaterialCode = code;
    t.RealWidth = w, t.RealHeight = h;
    t.Quantity = quantity;
    t.IsScraps = fromStock;
    t.SheetName = name;
    t.Scraps = std::move(left);
    return t;
}

// The maps of a binary map file, as opening it gives them.
MapDocument reopened(const QString &file)
{
    MapDocument d;
    EXPECT_EQ(LoadMapsFromFile(file, d), mlrLoaded);
    return d;
}

} // namespace

TEST_F(Accept, EdgeCases)
{
    struct Case
    {
        const char *name;
        std::vector<Row> stockScraps;
        std::vector<MapTab> tabs;
        bool autoMark;
        QStringList expected; // off-cut rows afterwards, sorted
    };
    const Case cases[] = {
        {"used up", {{"A", 800, 600, 2, 7}}, {tab(7, 800, 600, 2, true, "A")}, false, {}},
        {"partly used", {{"A", 800, 600, 5, 7}}, {tab(7, 800, 600, 2, true, "A")}, false, {"A 800x600 3 7"}},
        {"empty code found by size; first row decides",
         {{"", 800, 600, 1, 7}, {"B", 800, 600, 4, 7}, {"", 800, 600, 9, 8}},
         {tab(7, 800, 600, 1, true, "")},
         false,
         {" 800x600 9 8", "B 800x600 4 7"}},
        {"name decides between equal sizes",
         {{"A", 800, 600, 1, 7}, {"B", 800, 600, 4, 7}},
         {tab(7, 800, 600, 1, true, "B")},
         false,
         {"A 800x600 1 7", "B 800x600 3 7"}},
        {"name with a quote",
         {{"O'K", 800, 600, 3, 7}},
         {tab(7, 800, 600, 1, true, "O'K")},
         false,
         {"O'K 800x600 2 7"}},
        {"missing row changes nothing",
         {{"A", 800, 600, 3, 7}},
         {tab(7, 500, 600, 1, true, "A")},
         false,
         {"A 800x600 3 7"}},
        {"usable off-cuts in, waste not",
         {},
         {tab(7, 2800, 2070, 3, false, "", {usable(500, 400), waste(30, 20), usable(600, 300, "K-1")})},
         false,
         {" 500x400 3 7", "K-1 600x300 3 7"}},
        {"coded off-cut keeps its code; automatic codes skip those in use",
         {{"R1", 100, 100, 1, 7}},
         {tab(7, 2800, 2070, 1, false, "", {usable(500, 400), usable(600, 300, "K-1"), usable(700, 300)})},
         true,
         {"K-1 600x300 1 7", "R1 100x100 1 7", "R2 500x400 1 7", "R3 700x300 1 7"}},
        {"equal off-cuts merged",
         {},
         {tab(7, 2800, 2070, 1, false, "", {usable(500, 400)}), tab(7, 2800, 2070, 2, false, "", {usable(500, 400)})},
         false,
         {" 500x400 3 7"}},
        {"a map cut 0 times leaves no off-cut, coded or not",
         {{"R1", 100, 100, 1, 7}},
         {tab(7, 2800, 2070, 0, false, "", {usable(500, 400), usable(600, 300, "K-1")}),
          tab(7, 2800, 2070, 1, false, "", {usable(700, 300)})},
         true,
         {"R1 100x100 1 7", "R2 700x300 1 7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        settings->Ini().WriteBool("Default", "AutoScrapsMark", c.autoMark);
        TMarkSettings mark;
        mark.MarkPrefix = "R";
        PackMarkSettings(settings->Ini(), MaterialSection(7), mark);
        scraps(c.stockScraps);
        stock->SaveScraps();
        MapDocument doc;
        doc.Tabs = c.tabs;
        AcceptVariant(*stock, *settings, doc, kToday);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(scrapRows(), expected);
    }
}

// The off-cuts a map was cut from come out of every row they stand in: two
// acceptances leave rows of one size on different dates, and the stock after
// is the stock before less what the maps used, in the working copy and, once
// saved, in the stock table. Rows of another size, material or code stay.
TEST_F(Accept, UsedOffCutsAreTakenFromEveryRowOfTheirSize)
{
    struct Case
    {
        const char *name;
        std::vector<Row> rows;   // one intake date each, so equal rows are not merged
        std::vector<MapTab> tabs;
        QStringList after;
        int warnings;
    };
    const Case cases[] = {
        {"one row 5, x2", {{"", 800, 600, 5, 7}}, {tab(7, 800, 600, 2, true, "")}, {" 800x600 3 7"}, 0},
        {"rows 1 + 1, x2", {{"", 800, 600, 1, 7}, {"", 800, 600, 1, 7}}, {tab(7, 800, 600, 2, true, "")}, {}, 0},
        {"rows 1 + 2, x3", {{"", 800, 600, 1, 7}, {"", 800, 600, 2, 7}}, {tab(7, 800, 600, 3, true, "")}, {}, 0},
        {"rows 1 + 4, x2", {{"", 800, 600, 1, 7}, {"", 800, 600, 4, 7}}, {tab(7, 800, 600, 2, true, "")},
         {" 800x600 3 7"}, 0},
        {"two maps from the rows of one size",
         {{"", 800, 600, 1, 7}, {"", 800, 600, 2, 7}, {"", 800, 600, 4, 7}},
         {tab(7, 800, 600, 1, true, ""), tab(7, 800, 600, 2, true, "")}, {" 800x600 4 7"}, 0},
        {"other materials and sizes untouched",
         {{"", 800, 600, 1, 7}, {"", 800, 600, 3, 8}, {"", 600, 800, 2, 7}, {"", 800, 601, 2, 7}, {"", 800, 600, 2, 7}},
         {tab(7, 800, 600, 2, true, "")}, {" 600x800 2 7", " 800x600 1 7", " 800x600 3 8", " 800x601 2 7"}, 0},
        {"a coded off-cut from the rows of its code only",
         {{"A", 800, 600, 1, 7}, {"B", 800, 600, 5, 7}, {"", 800, 600, 5, 7}, {"A", 800, 600, 2, 7}},
         {tab(7, 800, 600, 2, true, "A")}, {" 800x600 5 7", "A 800x600 1 7", "B 800x600 5 7"}, 0},
        {"an off-cut without a code from the rows without one first",
         {{"K", 800, 600, 3, 7}, {"", 800, 600, 1, 7}, {"", 800, 600, 1, 7}},
         {tab(7, 800, 600, 3, true, "")}, {"K 800x600 2 7"}, 0},
        {"fewer in stock than used: all taken, the user told",
         {{"", 800, 600, 1, 7}, {"", 800, 600, 1, 7}}, {tab(7, 800, 600, 3, true, "")}, {}, 1},
        {"an off-cut a map leaves is never taken for a stock one",
         {{"", 800, 600, 1, 7}},
         {tab(7, 2800, 2070, 1, false, "", {usable(800, 600)}), tab(7, 800, 600, 2, true, "")},
         {" 800x600 1 7"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        QDate date = kOld;
        for (const Row &r : c.rows) {
            module->tblScraps->AppendRecord(
                {r.name, double(r.length), double(r.width), double(r.many), double(r.code), date});
            date = date.addDays(1);
        }
        stock->PostScraps();
        stock->SaveScraps();
        MapDocument doc;
        doc.Tabs = c.tabs;
        const AcceptOutcome out = AcceptVariant(*stock, *settings, doc, kToday);
        EXPECT_EQ(scrapRows(), c.after);
        EXPECT_EQ(out.notices.size(), c.warnings) << out.notices.join('|').toStdString();
        EXPECT_TRUE(module->ScrapsModified);
        // Saving the warehouse writes no off-cut that was cut up.
        stock->SaveScraps();
        EXPECT_EQ(rows(paths->ScrapsTable(), true), c.after);
    }
}

TEST_F(Accept, AutomaticCodesGoIntoTheMapAndTheThroughCounter)
{
    settings->Ini().WriteBool("Default", "AutoScrapsMark", true);
    TMarkSettings mark;
    mark.MarkNumbering = true;
    mark.MarkPrefix = "S";
    mark.MarkSuffix = "/7";
    mark.MarkMaxNumber = 10;
    PackMarkSettings(settings->Ini(), MaterialSection(7), mark);
    MapDocument doc;
    doc.Modified = false;
    doc.Tabs = {tab(7, 2800, 2070, 1, false, "", {usable(500, 400), waste(10, 10), usable(300, 300, "X")})};
    const AcceptOutcome out = AcceptVariant(*stock, *settings, doc, kToday);
    EXPECT_EQ(out.scrapsAdded, 2);
    EXPECT_EQ(doc.Tabs[0].Scraps[0].ScrapName, "S11/7");
    EXPECT_EQ(doc.Tabs[0].Scraps[0].Text, "S11/7");
    EXPECT_EQ(doc.Tabs[0].Scraps[1].ScrapName, "");
    EXPECT_EQ(doc.Tabs[0].Scraps[2].ScrapName, "X");
    EXPECT_TRUE(doc.Modified);
    EXPECT_EQ(UnpackMarkSettings(settings->Ini(), MaterialSection(7)).MarkMaxNumber, 11);
    Query q;
    q.SetSQL("Select * from " + Query::QuotePath(paths->TempScrapsTable()) + " a where a.\"Name\"='S11/7'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("Date")->AsDate(), kToday);
}

// A marking whose prefix and suffix leave no room for the number in the
// 20-character name field never stops acceptance: the codes are made to fit
// (the number kept whole, so they stay different and skip codes in stock),
// the user is told once, and the variant is accepted.
TEST_F(Accept, ALongMarkingIsCutToTheNameFieldAndAcceptanceGoesOn)
{
    struct Case
    {
        const char *name;
        TMarkSettings mark;
        std::vector<Row> stock;
        QStringList codes;   // of the three usable off-cuts, in map order
        int warnings;
    };
    const Case cases[] = {
        {"a prefix of 20 characters",
         {true, "ОСТАТОК-ДСП-СКЛАД-А-", "", 8},
         {{"ОСТАТОК-ДСП-СКЛАД-10", 100, 100, 1, 7}},
         {"ОСТАТОК-ДСП-СКЛАД-А9", "ОСТАТОК-ДСП-СКЛАД-11", "ОСТАТОК-ДСП-СКЛАД-12"}, 1},
        {"a long suffix gives way first",
         {false, "ОСТ-", "-СКЛАД-ЦЕХ-НОМЕР-2", 0},
         {},
         {"ОСТ-1-СКЛАД-ЦЕХ-НОМЕ", "ОСТ-2-СКЛАД-ЦЕХ-НОМЕ", "ОСТ-3-СКЛАД-ЦЕХ-НОМЕ"}, 1},
        {"a prefix longer than the field",
         {false, QString(30, QChar(u'Ж')), "", 0},
         {},
         {QString(19, QChar(u'Ж')) + "1", QString(19, QChar(u'Ж')) + "2", QString(19, QChar(u'Ж')) + "3"}, 1},
        {"a marking that fits: nothing said",
         {false, "ОСТ-", "/7", 0}, {}, {"ОСТ-1/7", "ОСТ-2/7", "ОСТ-3/7"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        settings->Ini().WriteBool("Default", "AutoScrapsMark", true);
        PackMarkSettings(settings->Ini(), MaterialSection(7), c.mark);
        scraps(c.stock);
        stock->SaveScraps();
        MapDocument doc;
        doc.Tabs = {tab(7, 2800, 2070, 1, false, "", {usable(500, 400), usable(600, 300)}),
                    tab(7, 2800, 2070, 2, false, "", {usable(700, 300)})};
        AcceptOutcome out;
        ASSERT_NO_THROW(out = AcceptVariant(*stock, *settings, doc, kToday));
        const QStringList given{doc.Tabs[0].Scraps[0].ScrapName, doc.Tabs[0].Scraps[1].ScrapName,
                                doc.Tabs[1].Scraps[0].ScrapName};
        EXPECT_EQ(given, c.codes);
        EXPECT_EQ(out.notices.size(), c.warnings) << out.notices.join('|').toStdString();
        if (c.warnings) {
            EXPECT_TRUE(out.notices[0].contains(c.codes[0])) << out.notices[0].toStdString();
        }
        // The working copy holds the codes as given, whole.
        QStringList expected{c.codes[0] + " 500x400 1 7", c.codes[1] + " 600x300 1 7", c.codes[2] + " 700x300 2 7"};
        for (const Row &r : c.stock) expected << QString("%1 %2x%3 %4 %5").arg(r.name).arg(r.length).arg(r.width).arg(r.many).arg(r.code);
        expected.sort();
        EXPECT_EQ(scrapRows(), expected);
        if (c.mark.MarkNumbering) {
            EXPECT_EQ(UnpackMarkSettings(settings->Ini(), MaterialSection(7)).MarkMaxNumber, 12);
        }
    }
}

// Off-cut codes of 19, 20, 21 and 50 characters (and 60 where the older
// text layout brings them), from the window, a binary map file (which keeps
// 50) and the older text layout (which keeps any length): codes that fit go
// in as they are; longer ones are cut to the stock's name field with a number
// that ends them kept whole, the same code cut the same way, different codes
// staying different (from each other and from the codes the map brings
// whole); the user is told once, the map shows the codes the stock has, and
// the variant is accepted.
TEST_F(Accept, OffCutCodesLongerThanTheNameFieldAreCutAndTheVariantIsAccepted)
{
    const QString base = QStringLiteral("ОСТАТОК-ШКАФ-КУХНЯ-");
    const QString c19 = base.left(18) + "1", c20 = base + "1", c21 = base + "12";
    const QString c50 = base + QStringLiteral("ВЕРХНИЙ-ЯРУС-ЛЕВАЯ-СТОРОНАЦЕХ") + "12";
    const QString c60 = QString(60, QChar(u'Ж'));
    ASSERT_EQ((QList<qsizetype>{c19.size(), c20.size(), c21.size(), c50.size()}), (QList<qsizetype>{19, 20, 21, 50}));
    const QString cut21 = base.left(18) + "12", cut50 = base.left(16) + "12~2", cut60 = QString(20, QChar(u'Ж'));

    // Two maps: the codes in map order, one of them twice.
    MapDocument made;
    made.Caption = QStringLiteral("Вариант");
    made.Tabs = {tab(7, 2800, 2070, 1, false, "",
                     {usable(900, 400, c19), usable(800, 400, c20), usable(700, 400, c21), usable(600, 400, c50)}),
                 tab(7, 2800, 2070, 2, false, "", {usable(500, 400, c50), usable(400, 400, c60)})};
    const QTemporaryDir dir;
    const QString binary = dir.filePath("Вариант.map");
    SaveMapsToFile(made, binary);
    // The older layout as another program wrote it.
    QString ini = "[Global]\r\nCaption=Вариант\r\nSheetsCount=2\r\n";
    for (size_t t = 0; t < made.Tabs.size(); ++t) {
        const MapTab &m = made.Tabs[t];
        ini += QString("[Sheet%1]\r\nMatCode=7\r\nWidth=2800\r\nHeigth=2070\r\nQuantity=%2\r\nScrapsCount=%3\r\n")
                   .arg(t + 1)
                   .arg(m.Quantity)
                   .arg(m.Scraps.size());
        for (size_t i = 0; i < m.Scraps.size(); ++i)
            ini += QString("ScrLeft%1=0\r\nScrTop%1=%2\r\nScrWidth%1=%3\r\nScrHeigth%1=%4\r\nScrName%1=%5\r\n")
                       .arg(i + 1)
                       .arg(i * 500)
                       .arg(m.Scraps[i].RealWidth)
                       .arg(m.Scraps[i].RealHeight)
                       .arg(m.Scraps[i].ScrapName);
    }
    const QString older = dir.filePath("Старый.map");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toCp1251(ini));
    }

    const struct
    {
        const char *from;
        std::function<MapDocument()> load;
    } sources[] = {
        {"the window", [&] { return made; }},
        {"a binary map file", [&] { return reopened(binary); }},
        {"the older text layout",
         [&] {
             MapDocument d;
             LoadIniMaps(older, d);
             ColorizeMaps(d, {});
             return d;
         }},
    };
    for (const auto &src : sources) {
        SCOPED_TRACE(src.from);
        fresh();
        MapDocument doc = src.load();
        doc.Modified = false;
        AcceptOutcome out;
        ASSERT_NO_THROW(out = AcceptVariant(*stock, *settings, doc, kToday));
        EXPECT_EQ(out.scrapsAdded, 6);
        EXPECT_EQ(scrapRows(), sorted({c19 + " 900x400 1 7", c20 + " 800x400 1 7", cut21 + " 700x400 1 7",
                                       cut50 + " 500x400 2 7", cut50 + " 600x400 1 7", cut60 + " 400x400 2 7"}));
        EXPECT_EQ(out.notices, QStringList{"Шифр остатка \"" + c21 + "\" длиннее 20 знаков: на склад он принят как \""
                                           + cut21 + "\".\rВсего укорочено шифров остатков: 3."});
        QStringList shown;
        for (const MapTab &t : doc.Tabs)
            for (const MapScrap &sc : t.Scraps) shown << sc.ScrapName + "|" + sc.Text;
        EXPECT_EQ(shown, (QStringList{c19 + "|" + c19, c20 + "|" + c20, cut21 + "|" + cut21, cut50 + "|" + cut50,
                                      cut50 + "|" + cut50, cut60 + "|" + cut60}));
        EXPECT_TRUE(doc.Modified);
        EXPECT_TRUE(module->ScrapsModified);
    }

    // Codes that fit, or blanks past the field, are nothing to tell.
    fresh();
    MapDocument fits;
    fits.Tabs = {tab(7, 2800, 2070, 1, false, "", {usable(900, 400, c20 + "   "), usable(800, 400, c19)})};
    const AcceptOutcome out = AcceptVariant(*stock, *settings, fits, kToday);
    EXPECT_TRUE(out.notices.isEmpty()) << out.notices.join('|').toStdString();
    EXPECT_EQ(scrapRows(), sorted({c19 + " 800x400 1 7", c20 + " 900x400 1 7"}));
}

// The stock after acceptance is the stock before less the sheets the maps
// used (the count the job started with less the count left), whatever the
// rows of that size and whatever the stock did since the run.
TEST_F(Accept, StandardSheetsUsedAreTakenFromTheRowsOfTheirSize)
{
    struct Entry
    {
        int code, length, width, remaining, initial;
    };
    struct Case
    {
        const char *name;
        std::vector<Row> rows;
        std::vector<Entry> using_;
        QStringList after;
        int updated;
        int warnings;
    };
    const Case cases[] = {
        {"two rows of one size, one sheet used",
         {{"", 2800, 2070, 3, 7}, {"", 2800, 2070, 2, 7}, {"", 2800, 2070, 5, 8}},
         {{7, 2800, 2070, 4, 5}},
         {"2800x2070 2 7", "2800x2070 2 7", "2800x2070 5 8"}, 1, 0},
        {"more used than the first row holds",
         {{"", 2800, 2070, 3, 7}, {"", 2800, 2070, 2, 7}},
         {{7, 2800, 2070, 1, 5}},
         {"2800x2070 0 7", "2800x2070 1 7"}, 1, 0},
        {"every sheet used up",
         {{"", 2800, 2070, 3, 7}, {"", 2800, 2070, 2, 7}, {"", 2750, 1830, 4, 7}},
         {{7, 2800, 2070, 0, 5}},
         {"2750x1830 4 7", "2800x2070 0 7", "2800x2070 0 7"}, 1, 0},
        {"sheets added since the run stay",
         {{"", 2800, 2070, 9, 7}, {"", 2800, 2070, 2, 7}},
         {{7, 2800, 2070, 6, 8}},
         {"2800x2070 2 7", "2800x2070 7 7"}, 1, 0},
        {"one size listed twice counts once",
         {{"", 2800, 2070, 9, 7}, {"", 2800, 2070, 2, 7}},
         {{7, 2800, 2070, 6, 11}, {7, 2800, 2070, 6, 11}},
         {"2800x2070 2 7", "2800x2070 4 7"}, 1, 0},
        {"a size chosen again during the run keeps the first start",
         {{"", 2800, 2070, 10, 7}},
         {{7, 2800, 2070, 3, 10}, {7, 2800, 2070, 3, 6}},
         {"2800x2070 3 7"}, 1, 0},
        {"nothing used",
         {{"", 2800, 2070, 3, 7}},
         {{7, 2800, 2070, 3, 3}},
         {"2800x2070 3 7"}, 0, 0},
        {"fewer in stock than used: all taken, the user told",
         {{"", 2800, 2070, 1, 7}},
         {{7, 2800, 2070, 2, 5}, {9, 1000, 1000, 1, 2}},
         {"2800x2070 0 7"}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        sheets(c.rows);
        stock->SaveSheets();
        MapDocument doc;
        for (const Entry &e : c.using_) doc.UsingSheets.Add(e.code, e.length, e.width, e.remaining, e.initial);
        const AcceptOutcome out = AcceptVariant(*stock, *settings, doc, kToday);
        EXPECT_EQ(out.sheetsUpdated, c.updated);
        EXPECT_EQ(sheetRows(), c.after);
        EXPECT_EQ(out.notices.size(), c.warnings) << out.notices.join('|').toStdString();
    }
}

// A stock short of off-cuts and of sheets is told in the same words but for
// what was short, the material named as the materials base names it (its
// code when the base has no name for it).
TEST_F(Accept, AShortStockOfOffCutsAndOfSheetsIsToldAlike)
{
    const struct
    {
        const char *what;
        std::function<QString(int)> names;
        QString material;
    } cases[] = {
        {"named", [](int c) { return c == 7 ? QStringLiteral("ДСП 16 мм %1") : QString(); }, "\"ДСП 16 мм %1\""},
        {"not in the base", [](int) { return QString(); }, "с кодом 7"},
        {"no names at hand", {}, "с кодом 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        scraps({{"", 800, 600, 1, 7}});
        sheets({{"", 2800, 2070, 1, 7}});
        stock->SaveScraps();
        stock->SaveSheets();
        MapDocument doc;
        doc.Tabs = {tab(7, 800, 600, 3, true, "")};
        doc.UsingSheets.Add(7, 2800, 2070, 3, 5);
        const AcceptOutcome out = AcceptVariant(*stock, *settings, doc, kToday, c.names);
        EXPECT_EQ(out.notices, (QStringList{"На складе было меньше остатков 800x600 (материал " + c.material
                                                + "), чем использовано в картах раскроя: списано 1 из 3.",
                                            "На складе было меньше стандартных листов 2800x2070 (материал " + c.material
                                                + "), чем использовано в картах раскроя: списано 1 из 2."}));
        EXPECT_TRUE(out.failures.isEmpty());
    }
}

TEST_F(Accept, AFailureMidwayLeavesBothWorkingCopiesByteIdentical)
{
    scraps({{"A", 800, 600, 5, 7}, {"", 400, 400, 1, 7}});
    sheets({{"", 2800, 2070, 9, 7}});
    stock->SaveScraps();
    stock->SaveSheets();
    module->ScrapsModified = module->SheetsModified = false;
    const QByteArray sc = bytesOf(paths->TempScrapsTable());
    const QByteArray sh = bytesOf(paths->TempSheetsTable());

    MapDocument doc;
    // The first map lowers a stock off-cut and adds one, the second adds one
    // whose code is cut to the table's field; then the standard sheets cannot
    // be written: refused half way.
    doc.Tabs = {tab(7, 800, 600, 2, true, "A", {usable(300, 200)}),
                tab(7, 2800, 2070, 1, false, "", {usable(500, 400, QString(21, QLatin1Char('Z')))})};
    doc.UsingSheets.Add(7, 2800, 2070, 8, 9);
    const MapDocument before = doc;
    {
        const auto full = test::ScopedHook(&SetWriteErrorHook, [](const QString &path) {
            return QFileInfo(path).fileName() == QLatin1String("TempSh~.dbf") ? ENOSPC : 0;
        });
        EXPECT_THROW(AcceptVariant(*stock, *settings, doc, kToday), Error);
    }
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), sc);
    EXPECT_EQ(bytesOf(paths->TempSheetsTable()), sh);
    EXPECT_FALSE(module->ScrapsModified);
    EXPECT_FALSE(module->SheetsModified);
    EXPECT_EQ(doc.Tabs, before.Tabs);

    // With room again, the same variant is accepted once.
    AcceptVariant(*stock, *settings, doc, kToday);
    EXPECT_EQ(scrapRows(), (QStringList{" 300x200 2 7", " 400x400 1 7", "A 800x600 3 7",
                                        QString(20, QLatin1Char('Z')) + " 500x400 1 7"}));
    EXPECT_EQ(sheetRows(), (QStringList{"2800x2070 8 7"}));
    EXPECT_TRUE(module->ScrapsModified);
    EXPECT_TRUE(module->SheetsModified);
}

TEST_F(Accept, TheWarehouseOpenedAfterwardsShowsTheAcceptedStockAndSavesIt)
{
    // No warehouse window in between: the copies as the start left them
    // (tables open), or with the tables closed.
    for (const bool tablesClosed : {false, true}) {
        SCOPED_TRACE(tablesClosed ? "tables closed" : "tables open");
        fresh();
        sheets({{"", 2800, 2070, 9, 7}});
        scraps({{"A", 800, 600, 5, 7}});
        stock->SaveSheets();
        stock->SaveScraps();
        if (tablesClosed) {
            module->tblSheets->Close();
            module->tblScraps->Close();
        }
        int changes = 0;
        QObject::connect(stock.get(), &StockService::Changed, [&changes] { ++changes; });

        MapDocument doc;
        doc.Tabs = {tab(7, 800, 600, 2, true, "A", {usable(300, 200)})};
        doc.UsingSheets.Add(7, 2800, 2070, 6, 9);
        AcceptVariant(*stock, *settings, doc, kToday);
        EXPECT_EQ(changes, 1);
        const QStringList sheetsAfter{"2800x2070 6 7"};
        const QStringList scrapsAfter{" 300x200 2 7", "A 800x600 3 7"};

        // The first show of the warehouse opens the copies: the change stays,
        // and so does the question of saving it.
        ASSERT_TRUE(stock->OpenCopies().isEmpty());
        EXPECT_EQ(sheetRows(), sheetsAfter);
        EXPECT_EQ(scrapRows(), scrapsAfter);
        EXPECT_TRUE(module->SheetsModified && module->ScrapsModified);
        ASSERT_TRUE(module->tblSheets->Active() && module->tblScraps->Active());
        EXPECT_EQ(module->tblSheets->RecordCount(), 1);
        EXPECT_EQ(module->tblScraps->RecordCount(), 2);

        // "Сохранить" of both lists puts it into the stock tables.
        stock->SaveSheets();
        stock->SaveScraps();
        EXPECT_FALSE(module->SheetsModified || module->ScrapsModified);
        EXPECT_EQ(rows(paths->SheetsTable(), false), sheetsAfter);
        EXPECT_EQ(rows(paths->ScrapsTable(), true), scrapsAfter);
        ASSERT_TRUE(stock->OpenCopies().isEmpty());
        EXPECT_EQ(scrapRows(), scrapsAfter);
    }
}

// The checksum that recognises an accepted variant: the same after a save
// and an open of its map file, after acceptance gave its off-cuts codes, and
// after the display changed; different as soon as what acceptance reads does.
TEST(AcceptedVariants, ChecksumFollowsWhatAcceptanceReads)
{
    MapDocument doc;
    doc.Caption = QStringLiteral("Вариант раскроя");
    doc.Tabs = {tab(7, 2800, 2070, 2, false, {}, {usable(800, 600), waste(100, 50)}),
                tab(7, 900, 700, 1, true, QStringLiteral("ОСТ-1"), {usable(300, 300, QStringLiteral("А"))})};
    MapPart part;
    part.Title = QStringLiteral("Бок");
    part.RealWidth = 720, part.RealHeight = 560;
    doc.Tabs[0].Parts = {part};
    doc.UsingSheets.Add(7, 2800, 2070, 3, 5);
    const QString sum = AcceptedVariants::Checksum(doc);

    QTemporaryDir dir;
    const QString file = dir.filePath("Вариант.map");
    SaveMapsToFile(doc, file);
    MapDocument reopened;
    ASSERT_EQ(LoadMapsFromFile(file, reopened), mlrLoaded);
    EXPECT_EQ(AcceptedVariants::Checksum(reopened), sum);

    const struct { const char *what; std::function<void(MapDocument &)> change; bool same; } cases[] = {
        {"codes given at acceptance", [](MapDocument &d) { d.Tabs[0].Scraps[0].ScrapName = "Б-7"; }, true},
        {"display", [](MapDocument &d) { d.SetShowBorders(true); d.Display.Colors.Detal = 0x123456; d.Caption = "x"; }, true},
        {"a part moved", [](MapDocument &d) { d.Tabs[0].Parts[0].RealTop += 1; }, false},
        {"another repeat count", [](MapDocument &d) { d.Tabs[0].Quantity = 3; }, false},
        {"another stock off-cut", [](MapDocument &d) { d.Tabs[1].SheetName = "ОСТ-2"; }, false},
        {"another remaining sheet count", [](MapDocument &d) { d.UsingSheets.SetQuantity(7, 2800, 2070, 2); }, false},
    };
    for (const auto &c : cases) {
        MapDocument d = doc;
        c.change(d);
        EXPECT_EQ(AcceptedVariants::Checksum(d) == sum, c.same) << c.what;
    }

    // Noted with when and from where; another variant is not found.
    AcceptedVariants list(dir.filePath("Accepted.ini"));
    EXPECT_FALSE(list.Find(doc));
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 15));
    list.Add(doc, file, when);
    const auto found = AcceptedVariants(dir.filePath("Accepted.ini")).Find(reopened);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->when, when);
    EXPECT_EQ(found->fileName, file);
    EXPECT_TRUE(AcceptedVariants::AgainQuestion(*found).contains("05.03.2024 10:15"));
    MapDocument other = doc;
    other.Tabs.pop_back();
    EXPECT_FALSE(list.Find(other));
}

// Part codes of 20, 50 and 60 characters: the variant saved and opened again
// is the variant accepted, whatever of the code the map file keeps; a code
// that differs where the file keeps it is another variant.
TEST(AcceptedVariants, APartCodeCountsAsTheMapFileKeepsIt)
{
    QTemporaryDir dir;
    for (int length : {20, 50, 60}) {
        SCOPED_TRACE(length);
        MapDocument doc;
        doc.Tabs = {tab(7, 2800, 2070, 1, false, {}, {usable(800, 600)})};
        MapPart part;
        part.Title = QString(length - 1, QChar(u'Б')) + QStringLiteral("1");
        part.RealWidth = 720, part.RealHeight = 560;
        doc.Tabs[0].Parts = {part};
        const QString file = dir.filePath(QStringLiteral("%1.map").arg(length));
        SaveMapsToFile(doc, file);
        MapDocument reopened;
        ASSERT_EQ(LoadMapsFromFile(file, reopened), mlrLoaded);
        ASSERT_EQ(reopened.Tabs[0].Parts[0].Title.size(), std::min(length, 50));

        AcceptedVariants list(dir.filePath(QStringLiteral("Accepted%1.ini").arg(length)));
        list.Add(doc, {}, QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        EXPECT_TRUE(list.Find(reopened));
        list.Add(reopened, file, QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
        ASSERT_TRUE(list.Find(doc));
        EXPECT_EQ(list.Find(doc)->fileName, file);   // one variant, noted once

        MapDocument other = doc;
        other.Tabs[0].Parts[0].Title[10] = QChar(u'В');
        EXPECT_FALSE(list.Find(other));
    }
}

// A list noted before codes counted as the map file keeps them (a variant
// whose part code is 60 characters long, from the older text layout) still
// knows that variant.
TEST(AcceptedVariants, AListNotedWithWholeCodesStillKnowsItsVariants)
{
    QTemporaryDir dir;
    MapDocument doc;
    doc.Tabs = {tab(7, 2800, 2070, 1, false, {}, {usable(800, 600)})};
    MapPart part;
    part.Title = QString(59, QChar(u'Б')) + QStringLiteral("1");
    part.RealWidth = 720, part.RealHeight = 560;
    doc.Tabs[0].Parts = {part};
    const QString file = dir.filePath("Accepted.ini");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile golden(test::GoldenPath("accepted_whole_codes.ini"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        f.write(golden.readAll());
    }
    const auto found = AcceptedVariants(file).Find(doc);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->when, QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    EXPECT_EQ(found->fileName, QStringLiteral("Старый.map"));
}

// An off-cut code holding a control character (a byte of a map file, a tab
// of a map made elsewhere) is accepted with a blank in its place: the stock
// stays a table its own checks read as whole, so the save, a restore and the
// next start take it.
TEST_F(Accept, AControlCharacterInAnOffCutCodeLeavesTheStockWhole)
{
    MapDocument made;
    made.Tabs = {tab(7, 2800, 2070, 2, false, "",
                     {usable(900, 400, QStringLiteral("А\tБ")), usable(800, 400, QStringLiteral("Ж") + QChar(1)),
                      usable(700, 400, QStringLiteral("К") + QChar(0) + QStringLiteral("Л"))})};
    const QTemporaryDir files;
    const QString binary = files.filePath("Коды.map");
    SaveMapsToFile(made, binary);
    const struct
    {
        const char *from;
        std::function<MapDocument()> load;
    } sources[] = {
        {"the window", [&] { return made; }},
        {"a binary map file", [&] { return reopened(binary); }},
    };
    for (const auto &src : sources) {
        SCOPED_TRACE(src.from);
        fresh();
        MapDocument doc = src.load();
        ASSERT_NO_THROW(AcceptVariant(*stock, *settings, doc, kToday));
        EXPECT_EQ(scrapRows(), sorted({"А Б 900x400 2 7", "Ж 800x400 2 7", "К Л 700x400 2 7"}));
        EXPECT_EQ(TModule::StockDamage(paths->TempScrapsTable(), true), QString());
        stock->SaveScraps();
        EXPECT_EQ(TModule::StockDamage(paths->ScrapsTable(), true), QString());
    }
}
