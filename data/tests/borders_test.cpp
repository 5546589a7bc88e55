// The edge-banding base: lists, code rules, and banding length of a part
// base and of maps.
#include "data/datamodule.h"
#include "data/maps/mapdoc.h"
#include "data/materials/borders.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/copytable.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

namespace {

class Borders : public ::testing::Test
{
protected:
    // Declared first, so it is destroyed last: the temporary folder outlives every object below,
    // all of which are built on its path.
    QTemporaryDir dir;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<BordersService> borders;

    // Runs before each test, so every test starts from an empty program folder with freshly
    // created tables and its own service.
    void SetUp() override
    {
        SetNumberDigits(2, 3);
        paths = std::make_unique<Paths>(dir.path());
        // The folders must exist before the settings, the module's tables and the service are
        // built on these paths.
        paths->CreateFolders();
        settings = std::make_unique<Settings>(paths->SettingsFile());
        module = std::make_unique<TModule>(paths.get(), settings.get());
        // Creates the borders table, which addBorder writes into and LoadBorders reads.
        module->EnsureTables();
        borders = std::make_unique<BordersService>(*paths, *settings);
    }
    // Inserts one row by position (code, name, colour, allowance). The service sees it only after
    // LoadBorders, which is why each test adds its rows first and loads after.
    void addBorder(int code, const QString &name, double color, double pripusk)
    {
        Query::Exec("Insert into " + Query::QuotePath(paths->BordersTable()) + " Values(?, ?, ?, ?)",
                    {code, name, color, pripusk});
    }
    // A parts table of a part base with the given rows
    // (length, width, many, T, B, L, R).
    std::unique_ptr<Table> parts(const QList<QList<int>> &rows)
    {
        // Each call starts from a copy of the group template, so the parts table has a part base's
        // columns.
        const QString file = paths->TempFolder() + "parts.dbf";
        CopyTableFile(paths->GroupTemplateFile(), file);
        // Every row gets the name 'd', ROTATE 0 and MATERIAL 1. The seven values go to LENGTH,
        // WIDTH, MANY, TBORDER, BBORDER, LBORDER, RBORDER in that order.
        for (const QList<int> &r : rows)
            Query::Exec("Insert into " + Query::QuotePath(file) +
                            " (NAME, LENGTH, WIDTH, MANY, ROTATE, TBORDER, BBORDER, LBORDER, RBORDER, MATERIAL)"
                            " Values('d', ?, ?, ?, 0, ?, ?, ?, ?, 1)",
                        {r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
        // The table is opened by its folder plus its file name, not by a full path.
        auto t = std::make_unique<Table>();
        t->SetDatabaseName(paths->TempFolder());
        t->SetTableName("parts.dbf");
        t->Open();
        return t;
    }
};

} // namespace

// Rows are listed by name after the leading "no banding" entry with code 0, not by code. The
// allowance 10.6 is listed as "11", and GetBordersList leaves code 0 out.
TEST_F(Borders, ListsStartWithNoneAndFollowByName)
{
    addBorder(4, "ПВХ 2мм", 255, 20);
    addBorder(1, "Меламин", double(0x8000000Cu), 10.6);
    borders->LoadBorders();
    EXPECT_EQ(borders->Codes(), QStringList({"0", "1", "4"}));
    EXPECT_EQ(borders->Names(), QStringList({"<нет>", "Меламин", "ПВХ 2мм"}));
    EXPECT_EQ(borders->Colors(), QStringList({QString::number(0x8000000Fu), QString::number(0x8000000Cu), "255"}));
    EXPECT_EQ(borders->Pripusks(), QStringList({"0", "11", "20"}));
    EXPECT_EQ(borders->GetBordersList(), QStringList({"1=Меламин", "4=ПВХ 2мм"}));

    // An unknown code: the caller's colour, no name, no allowance.
    EXPECT_EQ(borders->GetBorderColor(9, 0x123456), 0x123456u);
    EXPECT_EQ(borders->GetBorderName(9), "");
    EXPECT_EQ(borders->GetBorderPripusk(9), 0);
    // 600 plus code 4's allowance of 20 gives 620.
    EXPECT_EQ(borders->AddBorderPripusk(600, 4), 620);
    // For a known code the caller's colour is ignored.
    EXPECT_EQ(borders->GetBorderColor(1, 0), 0x8000000Cu);
}

TEST_F(Borders, CodeRules)
{
    struct Next { QList<int> used; int expected; };
    // The smallest positive code not in use: none gives 1, {1,2,4} gives 3, {2,3} gives 1, {1,2,3}
    // gives 4.
    for (const Next &c : {Next{{}, 1}, Next{{1, 2, 4}, 3}, Next{{2, 3}, 1}, Next{{1, 2, 3}, 4}})
        EXPECT_EQ(BordersService::NextBorderCode(c.used), c.expected);

    const char *inUse = "Ошибка ввода кода кромки.\rВведеный код уже используется.";
    const char *notInteger = "Ошибка ввода кода кромки.\rКод кромки должен быть целым числом.";
    struct Typed { const char *text; int current; const char *message; };
    // Together these cases bound a valid code to 1..32767 and forbid a code already used by
    // another row.
    const Typed cases[] = {
        {"7", 0, ""},
        {"2", 2, ""},   // the row's own code
        {"2", 5, inUse},
        {"abc", 0, notInteger},
        {"1.5", 0, notInteger},
        {"", 0, notInteger},
        {"0", 0, bordertext::OutOfRange},   // 0 is "no banding"
        {"-3", 0, bordertext::OutOfRange},
        {"32768", 0, bordertext::OutOfRange},
        {"99999999999999", 0, bordertext::OutOfRange},
    };
    for (const Typed &c : cases) {
        int code = -1;
        // The used codes are {1, 2, 4}. The code is written out only when the message is empty,
        // and then it must equal the typed number.
        const QString msg = BordersService::CheckBorderCode(c.text, c.current, {1, 2, 4}, &code);
        EXPECT_EQ(msg, QString::fromUtf8(c.message)) << c.text;
        if (msg.isEmpty()) {
            EXPECT_EQ(code, QString(c.text).toInt());
        }
    }
}

TEST_F(Borders, RandomCodeIsFreeAndBelowTheLimit)
{
    // Codes 1..998 except 500, that is 997 rows, leave 500 as the only free code below the limit
    // 999.
    QStringList rows;   // one statement: a row at a time rewrites the file 998 times
    for (int c = 1; c < 999; ++c)
        if (c != 500) rows << QString("(%1, 'к%1', 0, 0)").arg(c);
    Query::Exec("Insert into " + Query::QuotePath(paths->BordersTable()) + " Values" + rows.join(", "));
    EXPECT_EQ(BordersService::RandomUnusedCode(paths->BordersTable(), "Code", 999), 500);
    addBorder(500, "last", 0, 0);
    // With every code below the limit taken, the search throws instead of returning a used code.
    EXPECT_THROW(BordersService::RandomUnusedCode(paths->BordersTable(), "Code", 999), Error);
}

TEST_F(Borders, PartBaseTotals)
{
    addBorder(3, "ПВХ", 0, 20);
    borders->LoadBorders();
    // 600 x 400, two of them, code 3 on every edge: 2x620 twice, 2x420 twice.
    auto t = parts({{600, 400, 2, 3, 3, 3, 3}, {100, 50, 5, 0, 0, 0, 0}});
    t->Last();
    // The scan must leave the cursor where it found it, so the last record is bookmarked before
    // the scan and compared after it.
    const Bookmark here = t->GetBookmark();
    const BorderTotals totals = borders->GetGroupBordersLength(*t);
    EXPECT_EQ(totals.total(3), 4160);
    EXPECT_EQ(totals.total(0), 2 * 5 * 100 + 2 * 5 * 50);   // code 0 adds like any other
    EXPECT_EQ(totals.toStrings(), QStringList({"3=4160", "0=1500"}));
    // Code 0 is left out, and 4160 mm is shown as 4.16 m with the base's name.
    EXPECT_EQ(borders->FormatBordersLength(totals), QStringList({"ПВХ: 4.16 м"}));
    EXPECT_EQ(t->GetBookmark(), here);

    t->Close();
    // A closed table yields empty totals rather than an error.
    EXPECT_TRUE(borders->GetGroupBordersLength(*t).isEmpty());
}

// The top edge runs along RealWidth and the left along RealHeight. Each visible tab counts
// Quantity times.
TEST_F(Borders, MapTotalsCountEverySheetCut)
{
    addBorder(2, "Кромка", 0, 5);
    borders->LoadBorders();
    MapDocument doc;
    MapTab tab;
    tab.Quantity = 3;
    MapPart part;
    part.RealWidth = 300;
    part.RealHeight = 200;
    part.TopBorder = 2;   // top and left banded
    part.LeftBorder = 2;
    tab.Parts.push_back(part);
    // Part two is 100×200 with code 7 on top and every other edge 0.
    part.TopBorder = 7;   // a code the base lacks: counted, without allowance
    part.LeftBorder = 0;
    part.RealWidth = 100;
    tab.Parts.push_back(part);
    doc.Tabs.push_back(tab);
    tab.Visible = false;   // hidden tabs do not count
    doc.Tabs.push_back(tab);
    tab.Visible = true;
    // A negative count adds nothing, just as a hidden tab adds nothing.
    tab.Quantity = -2;   // a damaged count cuts no sheet
    doc.Tabs.push_back(tab);
    const BorderTotals totals = borders->GetMapsBordersLength(doc);
    EXPECT_EQ(totals.toStrings(), QStringList({"2=1530", "0=3000", "7=300"}));
    EXPECT_EQ(totals.total(2), 3 * (305 + 205));
    // Part one's unbanded bottom and right give 300+200; part two's left, bottom and right give
    // 200+100+200; each is taken three times.
    EXPECT_EQ(totals.total(0), 3 * (300 + 200) + 3 * (200 + 200 + 100));
    EXPECT_EQ(totals.total(7), 3 * 100);
    // What a user is shown: the names the base knows, code 0 left out.
    EXPECT_EQ(borders->FormatBordersLength(totals), QStringList({"Кромка: 1.53 м", ": 0.30 м"}));
}

// The allowance is the largest int, so (length + allowance) × count already needs 64 bits.
TEST_F(Borders, AccountingSaturatesInsteadOfWrapping)
{
    addBorder(1, "x", 0, 2147483647.0);
    borders->LoadBorders();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    BorderTotals totals;
    // (2147483647 + 2147483647) × 2147483647 fits in qint64, so it is kept exactly, with no
    // clamping.
    borders->AddBorderLength(totals, 2147483647, 1, 2147483647);
    EXPECT_EQ(totals.total(1), qint64(4294967294) * 2147483647);
    // Every further addition of max-sized lengths saturates at the qint64 maximum instead of
    // wrapping negative.
    for (int i = 0; i < 4; ++i) borders->AddBorderLength(totals, max, 1, max);
    EXPECT_EQ(totals.total(1), max);
    EXPECT_EQ(SatAdd(max, 1), max);
    // -max × 2 is below the qint64 minimum, so the result clamps to the minimum.
    EXPECT_EQ(SatMul(-max, 2), std::numeric_limits<qint64>::min());
}
