// The warehouse services: working copies, filters, sheets, off-cuts, marking,
// statistics, changes on copies and saved states.
#include "data/datamodule.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/rowchecks.h"
#include "data/stock/filereplace.h"
#include "data/stock/stock.h"
#include "data/stock/whstates.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/testsupport/scoped.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/testsupport/stockfiles.h"
#include "data/tests/programfolder.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace kv;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// content.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One off-cut row. The fields are in the order addScrap passes them to the table: name, length,
// width, count, material code, date.
struct Scrap
{
    QString name;
    int length, width, many, code;
    QDate date;
};

class Stock : public ProgramFolderTest
{
protected:
    // Made anew in each SetUp over the module and settings the base fixture provides.
    std::unique_ptr<StockService> stock;

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        stock = std::make_unique<StockService>(*module, *settings);
        // OpenCopies returns what is to be said about opening the working copies; an empty list
        // means there was nothing to say.
        EXPECT_TRUE(stock->OpenCopies().isEmpty());
    }

    void addSheet(int l, int w, int many, int code)
    {
        // Values go in the sheets table's order: length, width, count, material code.
        module->tblSheets->AppendRecord({double(l), double(w), double(many), double(code)});
    }
    void addScrap(const Scrap &s)
    {
        module->tblScraps->AppendRecord({s.name, double(s.length), double(s.width), double(s.many), double(s.code), s.date});
    }
    // Rows of a table file as "name length x width many code" lines.
    static QStringList scrapRows(const QString &file)
    {
        QStringList out;
        Query q;
        // Read with SQL from the file itself rather than through the open data set, so the rows
        // are what is on disk, with no material or date filter applied.
        q.SetSQL("Select * from " + Query::QuotePath(file) + " a");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << QString("%1 %2x%3 %4 %5")
                       .arg(q.FieldByName("Name")->AsString())
                       .arg(q.FieldByName("Length")->AsInteger())
                       .arg(q.FieldByName("Width")->AsInteger())
                       .arg(q.FieldByName("Many")->AsInteger())
                       .arg(q.FieldByName("Code")->AsInteger());
        return out;
    }
    QStringList shownScraps()
    {
        QStringList out;
        DataSet &t = *module->tblScraps;
        // Walks tblScraps as it is filtered now and leaves its cursor at the end.
        for (t.First(); !t.Eof(); t.Next())
            out << QString("%1 %2x%3").arg(t.FieldByName("NAME")->AsString()).arg(t.FieldByName("LENGTH")->AsInteger())
                       .arg(t.FieldByName("WIDTH")->AsInteger());
        return out;
    }
};

} // namespace

TEST_F(Stock, AddingSheetsRaisesAnEqualRowOrAppends)
{
    // One saved row holding 3 sheets of material 5.
    addSheet(2750, 1830, 3, 5);
    stock->SaveSheets();
    struct Case { int l, w, q, code; bool appended; int rows; int manyOfFirst; };
    // Each case gives the length, width, count and code added, whether a row is appended, the row
    // count, and the count in the first row. Trace: 3 + 2 = 5 on the first row; a new code or the
    // sizes swapped append a row; then 5 + 4 = 9.
    const Case cases[] = {
        {2750, 1830, 2, 5, false, 1, 5},   // same size and material: quantity raised
        {2750, 1830, 1, 6, true, 2, 5},    // another material: new row
        {1830, 2750, 1, 5, true, 3, 5},    // turned sheet is another size
        {2750, 1830, 4, 5, false, 3, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stock->AddSheets(c.l, c.w, c.q, c.code), c.appended);
        module->tblSheets->First();
        EXPECT_EQ(module->tblSheets->RecordCount(), c.rows);
        EXPECT_EQ(module->tblSheets->FieldByName("MANY")->AsInteger(), c.manyOfFirst);
    }
    // The rows have changed in the working copy only and are not yet saved.
    EXPECT_TRUE(stock->SheetsDirty());
    // A raise past what a run counts of one size is refused; the row stays.
    try {
        // The 9 already in the row plus 65527 is 65536, one past the limit. An Error with the
        // message is thrown, and the count stays 9, as the next check shows.
        stock->AddSheets(2750, 1830, 65535 - 8, 5);
        ADD_FAILURE() << "raised";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Листов одного размера на складе не может быть больше 65535.");
    }
    module->tblSheets->First();
    EXPECT_EQ(module->tblSheets->FieldByName("MANY")->AsInteger(), 9);
    // 9 plus 65526 reaches 65535 exactly, and it is accepted as a raise of the row, not as a new
    // row.
    EXPECT_FALSE(stock->AddSheets(2750, 1830, 65535 - 9, 5));
    module->tblSheets->First();
    EXPECT_EQ(module->tblSheets->FieldByName("MANY")->AsInteger(), 65535);
}

TEST_F(Stock, NewSheetsAreCheckedInTheDialogsOrder)
{
    struct Case { int l, w, q; bool mat; int field; const char *text; };
    // Each case names the first field that fails (0 length, 1 width, 2 count, 3 material, -1 none)
    // and its message. 65536 sheets fails on the count even with a material chosen.
    const Case cases[] = {
        {0, 0, 0, false, 0, "Длина листа должна быть больше 0."},
        {10, 0, 0, false, 1, "Ширина листа должна быть больше 0."},
        {10, 10, 0, false, 2, "Количество листов должно быть больше 0."},
        {10, 10, 1, false, 3, "Необходимо указать название материала листа."},
        {10, 10, 65536, true, 2, "Листов одного размера на складе не может быть больше 65535."},
        {10, 10, 65535, true, -1, ""},
        {10, 10, 1, true, -1, ""},
    };
    for (const Case &c : cases) {
        // Set to 99 first so the test also sees the field written when the check passes.
        int field = 99;
        EXPECT_EQ(CheckNewSheets(c.l, c.w, c.q, c.mat, &field), QString::fromUtf8(c.text));
        EXPECT_EQ(field, c.field);
    }
    // kAllMaterials is no material for a row and is refused.
    EXPECT_THROW(stock->AddSheets(10, 10, 1, kAllMaterials), Error);
}

TEST_F(Stock, NewRowsTakeTheShownMaterialOrTheDefaultOne)
{
    // The default material is 7. While every material is shown a new row takes 7, and while
    // material 3 is shown it takes 3.
    settings->Set(key::DefMaterial, 7);
    struct Case { int shown; int expected; };
    for (const Case &c : {Case{kAllMaterials, 7}, Case{3, 3}}) {
        stock->SetCurrentMaterial(c.shown);
        for (DataSet *t : {static_cast<DataSet *>(module->tblSheets), static_cast<DataSet *>(module->tblScraps)}) {
            // Append fills CODE at once; Cancel drops the row, so neither table changes.
            t->Append();
            EXPECT_EQ(t->FieldByName("CODE")->AsInteger(), c.expected);
            t->Cancel();
        }
    }
}

TEST_F(Stock, MaterialAndDateFiltersCombine)
{
    // Four off-cuts over three dates, two of material 1 and two of material 2.
    const QDate d1(2024, 3, 1), d2(2024, 3, 10), d3(2024, 4, 1);
    addScrap({"a", 100, 100, 1, 1, d1});
    addScrap({"b", 200, 100, 1, 1, d2});
    addScrap({"c", 300, 100, 1, 2, d2});
    addScrap({"d", 400, 100, 1, 2, d3});
    struct Case { int material; std::optional<DateRange> range; QStringList names; };
    // With no range only the material filters. d2 to d3 keeps b, c and d of every material. A
    // single day given as both ends keeps that day.
    const Case cases[] = {
        {kAllMaterials, std::nullopt, {"a", "b", "c", "d"}},
        {1, std::nullopt, {"a", "b"}},
        {kAllMaterials, DateRange{d2, d3}, {"b", "c", "d"}},   // date condition alone
        {2, DateRange{d1, d2}, {"c"}},
        {1, DateRange{d2, d2}, {"b"}},                          // one day, both ends included
    };
    for (const Case &c : cases) {
        stock->SetCurrentMaterial(c.material);
        stock->SetDateFilter(c.range);
        QStringList names;
        for (const QString &r : shownScraps()) names << r.section(' ', 0, 0);
        EXPECT_EQ(names, c.names) << c.material;
        // StatusText is empty exactly when no date range is set, whatever the material.
        EXPECT_EQ(stock->Filter().StatusText().isEmpty(), !c.range);
    }
    stock->SetDateFilter(DateRange{d1, d3});
    // The status text shows the dates as day.month.year.
    EXPECT_EQ(stock->Filter().StatusText(), "Установлен фильтр (с 01.03.2024 по 01.04.2024 )");
}

TEST_F(Stock, DateRangesThatCannotFilterAreRefused)
{
    struct Case { const char *from, *to; bool ok; };
    // Each case gives from, to, and whether they parse. A failure comes with a message, and a
    // valid range comes with none.
    const Case cases[] = {
        {"01.03.2024", "31.03.2024", true},
        {"31.02.2024", "31.03.2024", false},   // no such day
        {"01.03.2024", "", false},
        {"05.03.2024", "04.03.2024", false},   // from after to
        {"04.03.2024", "04.03.2024", true},
        {"01.01.26  ", "01.01.2026", true},   // a two-digit year, as the date edits read it
        {"01.01.27", "01.01.2026", false},    // 2027, after the end
    };
    for (const Case &c : cases) {
        QString msg;
        EXPECT_EQ(ParseDateRange(c.from, c.to, &msg).has_value(), c.ok) << c.from << " " << c.to;
        EXPECT_EQ(msg.isEmpty(), c.ok);
    }
    // The message pointer may be null, and a one-digit day and month parse: "01.01.26" is 1
    // January 2026.
    EXPECT_EQ(ParseDateRange("01.01.26", "5.3.26", nullptr)->from, QDate(2026, 1, 1));
    const std::optional<DateRange> kept = DateRange{QDate(2024, 1, 1), QDate(2024, 2, 1)};
    stock->SetDateFilter(kept);
    // A range that runs backwards also throws when it is set directly.
    EXPECT_THROW(stock->SetDateFilter(DateRange{QDate(2024, 5, 2), QDate(2024, 5, 1)}), Error);
    EXPECT_EQ(stock->Filter().dates->from, kept->from);   // the previous filter stays
}

TEST_F(Stock, MarkingRestartsOrContinuesAndSkipsCodesInUse)
{
    const QDate d(2024, 3, 5);
    addScrap({"П2", 1, 1, 1, 4, d});     // taken for material 4
    addScrap({"П1", 2, 1, 1, 5, d});     // another material: not in the way
    addScrap({"", 3, 1, 1, 4, d});
    addScrap({"", 4, 1, 1, 4, d});
    stock->SetCurrentMaterial(4);
    // With numbering false the codes restart at 1; with true they continue from maxNumber + 1. In
    // the first case 1 is free in material 4, because П1 belongs to material 5, and 2 is taken, so
    // the two blank rows get П1 and П3 and 0 is kept. In the second case they get П7 and П8, and 6
    // is kept.
    struct Case { bool numbering; int maxNumber; QStringList names; int written; };
    const Case cases[] = {
        {false, 0, {"П2", "П1", "П3"}, 0},   // restarts at 1, skips П2
        {true, 6, {"П2", "П7", "П8"}, 6},    // continues after the last number, kept as start - 1
    };
    for (const Case &c : cases) {
        // Before each case the two rows longer than 2 get empty names again, written straight into
        // the working copy file, and the table is refreshed to show it.
        Query::Exec("Update " + Query::QuotePath(paths->TempScrapsTable()) + " a Set a.\"Name\"='' Where a.\"Length\">2");
        module->tblScraps->Refresh();
        // The material's kept marking is cleared so each case reads only its own.
        settings->Ini().WriteString("Material4", "Mark", "");
        const TMarkSettings m{c.numbering, "П", "", c.maxNumber};
        // Two rows are named each time: the two that had no name.
        EXPECT_EQ(stock->MarkScraps(m, 4), 2);
        QStringList names;
        for (const QString &r : shownScraps()) names << r.section(' ', 0, 0);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(UnpackMarkSettings(settings->Ini(), "Material4").MarkMaxNumber, c.written);
        EXPECT_TRUE(stock->ScrapsDirty());
    }
}

// The number kept is the start less one, so the dialog offers the same start
// next time: the codes in stock are skipped and none is given twice, for the
// material marked and beside another material's codes.
TEST_F(Stock, MarkingAgainFromTheKeptStartGivesNoCodeTwice)
{
    const QDate d(2024, 3, 5);
    addScrap({"", 1, 1, 1, 4, d});
    addScrap({"", 2, 1, 1, 4, d});
    addScrap({"П10", 3, 1, 1, 5, d});
    stock->SetCurrentMaterial(4);
    const TMarkSettings first{true, "П", "", 9};   // "начать с" 10
    // Numbering continues after 9, so the two blank rows get П10 and П11. Material 5's П10 is not
    // in the way.
    EXPECT_EQ(stock->MarkScraps(first, 4), 2);
    // The settings are kept exactly as given, 9 included.
    const TMarkSettings kept = UnpackMarkSettings(settings->Ini(), MaterialSection(4));
    EXPECT_EQ(kept, first);
    addScrap({"", 4, 1, 1, 4, d});
    addScrap({"", 5, 1, 1, 4, d});
    // The new rows are posted before they are marked.
    stock->PostScraps();
    // Starting after 9 again: П10 and П11 are now taken in material 4, so the new rows get П12 and
    // П13, and 9 stays kept.
    EXPECT_EQ(stock->MarkScraps(kept, 4), 2);
    EXPECT_EQ(UnpackMarkSettings(settings->Ini(), MaterialSection(4)).MarkMaxNumber, 9);
    QStringList names;
    for (const QString &r : shownScraps()) names << r.section(' ', 0, 0);
    EXPECT_EQ(names, (QStringList{"П10", "П11", "П12", "П13"}));
    stock->SetCurrentMaterial(kAllMaterials);
    QStringList all;
    for (const QString &r : shownScraps()) all << r.section(' ', 0, 0);
    all.sort();
    EXPECT_EQ(all, (QStringList{"П10", "П10", "П11", "П12", "П13"}));   // one of them material 5's own
}

TEST_F(Stock, MarkingRefusesCodesItCannotGiveAndChangesNothing)
{
    // Two blank rows of material 4, saved before the working copy's bytes are taken.
    addScrap({"", 3, 1, 1, 4, QDate(2024, 3, 5)});
    addScrap({"", 4, 1, 1, 4, QDate(2024, 3, 5)});
    stock->SaveScraps();
    settings->Ini().WriteString("Material4", "Mark", "");
    const QByteArray before = bytesOf(paths->TempScrapsTable());
    const TMarkSettings optionsBefore = UnpackMarkSettings(settings->Ini(), "Material4");
    // The second code would pass the largest number.
    try {
        // Numbering after 2147483646 starts at 2147483647, the largest int; the second row would
        // need one more.
        stock->MarkScraps({true, "", "", 2147483646}, 4);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Neither the working copy nor the kept marking changed, so the first row was not named
    // either.
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), before);
    EXPECT_EQ(UnpackMarkSettings(settings->Ini(), "Material4"), optionsBefore);
}

// Marking makes codes as acceptance does: a prefix and suffix too long for
// the name field with the number give way, the number stays whole, and the
// user is told once; every off-cut gets a code of its own.
TEST_F(Stock, MarkingCutsLongCodesAsAcceptanceDoesAndTellsOnce)
{
    struct Case { TMarkSettings mark; int rows; };
    const Case cases[] = {
        {{true, "ОСТАТОК-ДСП-СКЛАД-", "", 94}, 10},   // 18 characters, from 95: 100 takes 21
        {{false, "ОСТАТОК-ДСП-", "-СКЛАД-А", 0}, 3},  // 20 characters without the number
    };
    for (const Case &c : cases) {
        // Each case starts from an empty off-cuts table of all materials.
        stock->ClearScraps(kAllMaterials);
        // Rows of distinct lengths, all of material 4 and unnamed.
        for (int i = 0; i < c.rows; ++i) addScrap({"", 100 + i, 1, 1, 4, QDate(2024, 3, 5)});
        stock->SetCurrentMaterial(4);
        // Set to "stale" so the check sees that it is overwritten.
        QString told = "stale";
        EXPECT_EQ(stock->MarkScraps(c.mark, 4, &told), c.rows);
        EXPECT_TRUE(told.contains("укорочены")) << told.toStdString();
        QStringList names;
        for (const QString &r : shownScraps()) names << r.section(' ', 0, 0);
        ASSERT_EQ(names.size(), c.rows);
        // There are as many distinct names as rows, so no code is given twice.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), c.rows) << names.join(' ').toStdString();
        for (const QString &n : names) {
            EXPECT_FALSE(n.isEmpty());
            // Measured in the cp1251 bytes the file stores, against the name field's size.
            EXPECT_LE(toCp1251(n).size(), kScrapNameSize) << n.toStdString();
        }
        // The settings kept are those given, not the shortened ones.
        EXPECT_EQ(UnpackMarkSettings(settings->Ini(), MaterialSection(4)), c.mark);
    }
    // Codes that fit tell nothing.
    stock->ClearScraps(kAllMaterials);
    addScrap({"", 1, 1, 1, 4, QDate(2024, 3, 5)});
    QString told = "stale";
    // A code that fits leaves told empty.
    EXPECT_EQ(stock->MarkScraps({false, "П", "", 0}, 4, &told), 1);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(Stock, WasteDeletionCombinedOrSeparate)
{
    const QDate d(2024, 3, 5);
    // Five off-cuts of material 1 in differing shapes, and one of material 2, which is kept in
    // every case by DeleteWaste(1, ...).
    auto fill = [&] {
        stock->ClearScraps(kAllMaterials);
        addScrap({"short", 100, 900, 1, 1, d});
        addScrap({"narrow", 900, 100, 1, 1, d});
        addScrap({"small", 200, 200, 1, 1, d});
        addScrap({"both", 100, 100, 1, 1, d});
        addScrap({"big", 900, 900, 1, 1, d});
        addScrap({"other", 100, 100, 1, 2, d});
    };
    struct Case { TScrapSettings limits; QStringList left; };
    TScrapSettings sep;
    // A limit of 150 on length and one on width, each tested on its own.
    sep.CheckLength = true, sep.Length = 150, sep.CheckHeight = true, sep.Height = 150;
    TScrapSettings comb = sep;
    comb.CheckLogicSumma = true;
    TScrapSettings area;
    // Deletes by area below 50000 together with length below 150.
    area.CheckSquare = true, area.Square = 50000, area.CheckSquareWidth = true, area.SquareWidth = 150;
    TScrapSettings none;
    // Trace: sep deletes short (length 100), narrow (width 100) and both. comb needs both sides
    // below 150, so it deletes only both. area deletes both (area 10000, length 100) but not small
    // (40000, yet 200 long) or short (90000). none deletes nothing.
    const Case cases[] = {
        {sep, {"small", "big", "other"}},                       // either test deletes
        {comb, {"short", "narrow", "small", "big", "other"}},   // both tests must hold
        {area, {"short", "narrow", "small", "big", "other"}},   // area below and length below 150
        {none, {"short", "narrow", "small", "both", "big", "other"}},
    };
    for (const Case &c : cases) {
        fill();
        stock->DeleteWaste(1, c.limits);
        QStringList names;
        // Read from the file, so the check sees what DeleteWaste wrote there.
        for (const QString &r : scrapRows(paths->TempScrapsTable())) names << r.section(' ', 0, 0);
        EXPECT_EQ(names, c.left);
    }
}

TEST_F(Stock, WasteDeletionAndClearingReportAFailedStatement)
{
    TScrapSettings s;
    s.CheckLength = true, s.Length = 10;
    // With the table closed and its working copy gone, the statements find no file and each call
    // throws.
    module->tblScraps->Close();
    QFile::remove(paths->TempScrapsTable());
    EXPECT_THROW(stock->DeleteWaste(1, s), Error);
    EXPECT_THROW(stock->ClearScraps(1), Error);
}

TEST_F(Stock, ClearingOneMaterialOrAll)
{
    const QDate d(2024, 3, 5);
    addScrap({"a", 1, 1, 1, 1, d});
    addScrap({"b", 1, 1, 1, 2, d});
    stock->SaveScraps();
    // Only material 1's row goes, and the table counts as changed.
    stock->ClearScraps(1);
    EXPECT_EQ(scrapRows(paths->TempScrapsTable()), QStringList{"b 1x1 1 2"});
    EXPECT_TRUE(stock->ScrapsDirty());
    stock->ClearScraps(-1);   // no material: nothing
    EXPECT_EQ(scrapRows(paths->TempScrapsTable()).size(), 1);
    stock->ClearScraps(kAllMaterials);
    EXPECT_TRUE(scrapRows(paths->TempScrapsTable()).isEmpty());
}

TEST_F(Stock, EqualOffCutsMergeIntoOneRow)
{
    const QDate d(2024, 3, 5);
    // Two rows that are alike in all but count are merged. A different material or date keeps a
    // row apart.
    addScrap({"x", 500, 400, 1, 1, d});
    addScrap({"x", 500, 400, 2, 1, d});
    addScrap({"x", 500, 400, 1, 2, d});            // other material
    addScrap({"x", 500, 400, 1, 1, d.addDays(1)}); // other date
    stock->SaveScraps();
    stock->MergeEqualScraps();
    QStringList rows = scrapRows(paths->TempScrapsTable());
    rows.sort();
    // 1 + 2 = 3 on the merged row.
    EXPECT_EQ(rows, (QStringList{"x 500x400 1 1", "x 500x400 1 2", "x 500x400 3 1"}));
    EXPECT_TRUE(stock->ScrapsDirty());
    // The table is open again after the merge, and the temporary $$$.dbf is gone.
    EXPECT_TRUE(module->tblScraps->Active());
    EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "$$$.dbf"));
}

TEST_F(Stock, LabelListsHaveOneEntryPerPiece)
{
    addScrap({"A1", 500, 400, 2, 1, QDate(2024, 3, 5)});
    addScrap({"B1", 300, 200, 1, 9, QDate(2024, 3, 5)});
    // The callback names material 1; for 9 it returns the name used for unknown codes.
    const ScrapLabelLists l = stock->FillScrapsLabelLists([](int c) { return c == 1 ? QString("ДСП") : UnknownMaterialName(c); });
    // A1 has count 2 and so appears twice; B1 appears once.
    EXPECT_EQ(l.names, (QStringList{"A1", "A1", "B1"}));
    EXPECT_EQ(l.sizes, (QStringList{"500 x 400", "500 x 400", "300 x 200"}));
    EXPECT_EQ(l.materials[2], UnknownMaterialName(9));
    EXPECT_EQ(l.remarks, (QStringList{"", "", ""}));
}

// One entry per piece is made only for what a print can take: a damaged
// table holding 2,000,000,000 of an off-cut is refused before any list is
// made, the table and its position as they were.
TEST_F(Stock, LabelListsBeyondWhatAPrintTakesAreRefused)
{
    addScrap({"A1", 500, 400, 2, 1, QDate(2024, 3, 5)});
    // A1 is posted and the table closed, so B1 can be inserted straight into the file.
    stock->PostScraps();
    module->tblScraps->Close();
    const QString insert = "Insert into " + Query::QuotePath(paths->TempScrapsTable()) + " Values(?, 300, 200, ?, 1, ?)";
    // A count of 2000000000, put in by SQL past anything the grid would take.
    Query::Exec(insert, {"B1", 2000000000.0, QDate(2024, 3, 5)});
    module->tblScraps->Open();
    const QByteArray before = bytesOf(paths->TempScrapsTable());
    // The cursor is put on B1 to show that the refusal does not move it.
    module->tblScraps->Last();
    try {
        stock->FillScrapsLabelLists({});
        ADD_FAILURE() << "made";
    } catch (const TooManyStickers &e) {
        // 2 + 2000000000 = 2000000002 entries are asked for, against a limit of 100000.
        EXPECT_EQ(e.message(), "Ярлычков слишком много (2000000002): за один раз можно напечатать не более 100000.");
    }
    EXPECT_EQ(module->tblScraps->FieldByName("NAME")->AsString(), "B1");
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), before);

    // The bound itself is printed (a count the grid would refuse, kept by a merge).
    module->tblScraps->Close();
    // 99998 plus A1's 2 makes 100000, exactly the limit, so the list is made.
    Query::Exec("Update " + Query::QuotePath(paths->TempScrapsTable()) + " Set \"Many\"=99998 Where \"Name\"='B1'");
    module->tblScraps->Open();
    EXPECT_EQ(stock->FillScrapsLabelLists({}).names.size(), 100000);
}

TEST_F(Stock, StatisticsKeepUnknownMaterialsAndPendingEdits)
{
    addSheet(1000, 1000, 2, 1);      // 2 m²
    addSheet(2000, 1000, 1, 42);     // material 42 is not in the base
    addScrap({"a", 500, 500, 4, 1, QDate(2024, 3, 5)});   // 1 m²
    // A row that is being appended and not yet posted, 1000 x 500 x 2 = 1 m² of material 2, still
    // counts.
    module->tblSheets->Append();
    module->tblSheets->FieldByName("LENGTH")->SetAsFloat(1000);
    module->tblSheets->FieldByName("WIDTH")->SetAsFloat(500);
    module->tblSheets->FieldByName("MANY")->SetAsFloat(2);
    module->tblSheets->FieldByName("CODE")->SetAsFloat(2);   // not posted yet
    // Names are given for codes 2 and 1 only. 42 comes out as a row of its own marked unknown,
    // with 2000 x 1000 = 2 m².
    const QList<StockStatRow> rows = stock->Statistics({{2, "Фанера"}, {1, "ДСП"}});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].material, "ДСП");
    EXPECT_DOUBLE_EQ(rows[0].shSquare, 2);
    EXPECT_DOUBLE_EQ(rows[0].scSquare, 1);
    EXPECT_EQ(rows[1].material, "Фанера");
    EXPECT_DOUBLE_EQ(rows[1].shSquare, 1);
    EXPECT_EQ(rows[2].code, 42);
    EXPECT_FALSE(rows[2].known);
    EXPECT_DOUBLE_EQ(rows[2].shSquare, 2);
}

TEST_F(Stock, PrintListKeepsRowsOfUnknownMaterials)
{
    // Only material 1 is named in the materials table.
    Query::Exec("Insert into " + Query::QuotePath(paths->OwnMaterialsTable()) + " Values(?, ?)", {"ДСП", 1});
    addSheet(1000, 1000, 2, 1);
    addSheet(2000, 1000, 1, 42);
    Query q;
    // Code 42 has no name in the materials table, yet it keeps its row under a placeholder name
    // and is listed first here.
    q.SetSQL(stock->PrintListSQL(false, paths->OwnMaterialsTable()));
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q.FieldByName("MatName")->AsString();
    EXPECT_EQ(names, (QStringList{"<неизвестный материал, код 42>", "ДСП"}));
    // With material 1 shown, only its row is listed.
    stock->SetCurrentMaterial(1);
    q.SetSQL(stock->PrintListSQL(false, paths->OwnMaterialsTable()));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(Stock, ASaveThatFailsMidwayLeavesTheStockTableWhole)
{
    // One saved row gives the stock table's starting bytes.
    addSheet(1, 1, 1, 1);
    stock->SaveSheets();
    const QByteArray before = bytesOf(paths->SheetsTable());
    for (int i = 0; i < 40; ++i) addSheet(1000 + i, 1000, 1, 1);
    {
        // Files may grow to only 100 bytes over the old size. Forty more records need more than
        // that, so the save fails midway.
        const kv::test::FileSizeLimit limit(before.size() + 100);
        EXPECT_THROW(stock->SaveSheets(), Error);
    }
    // The stock table is byte for byte as before and the edits still count as unsaved; a later
    // save without the limit copies the working copy exactly.
    EXPECT_EQ(bytesOf(paths->SheetsTable()), before);
    EXPECT_TRUE(stock->SheetsDirty());
    stock->SaveSheets();
    EXPECT_EQ(bytesOf(paths->SheetsTable()), bytesOf(paths->TempSheetsTable()));
    EXPECT_FALSE(stock->SheetsDirty());
}

TEST_F(Stock, AFullDiskIsNamedAndTheStockTableKept)
{
    addSheet(1, 1, 1, 1);
    stock->SaveSheets();
    const QByteArray before = bytesOf(paths->SheetsTable());
    addSheet(2800, 2070, 5, 1);
    {
        // Every write fails with no space left on the disk.
        const auto full = test::ScopedHook(&SetWriteErrorHook, [](const QString &) { return ENOSPC; });
        try {
            stock->SaveSheets();
            ADD_FAILURE() << "saved on a full disk";
        } catch (const Error &e) {
            // The message has three parts joined by \r: what failed, the file with native
            // separators, and the reason.
            EXPECT_EQ(e.message(), "Ошибка сохранения базы стандартных листов.\rОшибка записи файла \"" +
                                       QDir::toNativeSeparators(paths->SheetsTable()) +
                                       "\".\rНедостаточно места на диске.");
        }
    }
    EXPECT_EQ(bytesOf(paths->SheetsTable()), before);
    EXPECT_TRUE(stock->SheetsDirty());
}

TEST_F(Stock, CloseQuestionPerTable)
{
    // Each case gives the answers to the sheets and off-cuts questions, whether closing is
    // allowed, and the row counts after.
    struct Case { StockAnswer sheets, scraps; bool allowed; int sheetRows, scrapRows; };
    const Case cases[] = {
        {StockAnswer::No, StockAnswer::No, true, 1, 0},          // No discards the edits
        {StockAnswer::Yes, StockAnswer::Yes, true, 2, 1},
        {StockAnswer::Cancel, StockAnswer::Yes, false, 3, 2},    // a later Yes does not lift the Cancel
    };
    // One sheet is saved first; each case adds a sheet and an off-cut before asking. Trace: No
    // drops both edits (1 sheet, 0 off-cuts); Yes saves both (2 and 1); Cancel keeps the unsaved
    // sheet (3), while the off-cuts' Yes still saves (2).
    addSheet(1, 1, 1, 1);
    stock->SaveSheets();
    for (const Case &c : cases) {
        addSheet(2, 2, 1, 1);
        addScrap({"s", 2, 2, 1, 1, QDate(2024, 3, 5)});
        QStringList asked;
        const bool allowed = stock->CloseQuery(
            [&](const QString &q) {
                asked << q;
                return asked.size() == 1 ? c.sheets : c.scraps;
            },
            nullptr);
        EXPECT_EQ(allowed, c.allowed);
        // Both questions are asked, even after a Cancel.
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(module->tblSheets->RecordCount(), c.sheetRows);
        EXPECT_EQ(module->tblScraps->RecordCount(), c.scrapRows);
        // The sheets stay unsaved only when closing was refused.
        EXPECT_EQ(stock->SheetsDirty(), !c.allowed);
    }
}

TEST_F(Stock, AChangeOnCopiesReachesTheWorkingCopiesOnlyWhenCommitted)
{
    addScrap({"a", 1, 1, 1, 1, QDate(2024, 3, 5)});
    stock->SaveScraps();
    const QByteArray before = bytesOf(paths->TempScrapsTable());
    {
        // BeginChange hands out copies of the working tables; this one is dropped without Commit.
        auto change = stock->BeginChange();
        Query::Exec("Delete from " + Query::QuotePath(change->ScrapsFile()) + " a");
    }   // dropped
    // Neither the working copy nor the dirty flag shows the delete.
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), before);
    EXPECT_FALSE(stock->ScrapsDirty());

    auto change = stock->BeginChange();
    Query::Exec("Delete from " + Query::QuotePath(change->ScrapsFile()) + " a");
    // Commit puts the changed copy into the working table and reopens it, with no rows left.
    change->Commit();
    EXPECT_EQ(module->tblScraps->RecordCount(), 0);
    EXPECT_TRUE(stock->ScrapsDirty());
    EXPECT_FALSE(stock->SheetsDirty());   // unchanged table, flag untouched
    // Releasing the change removes its copy file.
    change.reset();
    EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "TempSc~.dbf"));
}

TEST_F(Stock, FilesReplacedTogetherOrNotAtAll)
{
    const QString a = paths->TempFolder() + "a.bin", b = paths->TempFolder() + "b.bin";
    auto write = [](const QString &p, const QByteArray &d) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d);
    };
    write(a, "old a");
    write(b, "old b");
    {
        const kv::test::FileSizeLimit limit(1000);   // the second new content cannot be written
        // The first file of 50 bytes fits under the limit; the second, of 5000, does not.
        EXPECT_THROW(WriteFilesTogether(paths->SaveJournal(), {{QByteArray(50, 'a'), a}, {QByteArray(5000, 'b'), b}}),
                     Error);
    }
    // Both files keep their old contents, no temporary file marked with ~ stays behind, and the
    // journal is gone.
    EXPECT_EQ(bytesOf(a), "old a");
    EXPECT_EQ(bytesOf(b), "old b");
    EXPECT_EQ(QDir(paths->TempFolder()).entryList({"*~*"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(paths->SaveJournal()));
    // Each flag says whether a file was written. "old a" is already there, so only b is written.
    EXPECT_EQ(WriteFilesTogether(paths->SaveJournal(), {{"old a", a}, {QByteArray(5000, 'b'), b}}),
              (QList<bool>{false, true}));
    EXPECT_EQ(bytesOf(b).size(), 5000);
    EXPECT_FALSE(QFileInfo::exists(paths->SaveJournal()));
}

// ---- saved states

TEST_F(Stock, StateNumbersReuseTheSmallestFree)
{
    // The three saves get 1, 2 and 3.
    WareHouseStates states(*paths);
    for (const char *r : {"один", "два", "три"}) states.Save(r);
    EXPECT_EQ(states.Sections(), (QList<int>{1, 2, 3}));
    // Deleting a state removes both of its files.
    states.Delete(2);
    EXPECT_FALSE(QFileInfo::exists(states.SheetsFile(2)));
    EXPECT_FALSE(QFileInfo::exists(states.ScrapsFile(2)));
    // 2 is the smallest free number. It is listed after 3, in the order the numbers were added.
    EXPECT_EQ(states.Save("новое"), 2);
    const QList<WareHouseState> list = states.List();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[2].number, 2);   // listed after 3
    EXPECT_EQ(list[2].remark, "новое");
    // A remark with a comma and quotes reads back as written.
    states.SetRemark(2, "Склад, \"итог\"");
    EXPECT_EQ(states.List()[2].remark, "Склад, \"итог\"");
    for (int n : {1, 3, 2}) states.Delete(n);
    EXPECT_TRUE(states.Sections().isEmpty());
    // With every state deleted the list key is still there but empty, so the "x" default is not
    // returned.
    TIniFile ini(paths->WHSaveIniFile());
    EXPECT_EQ(ini.ReadString("Root", "Sections", "x"), "");
}

// The list of states is the file's own: a list of many thousand numbers,
// repeats and words among them, reads in one pass, each number once in the
// order written; the next state takes the smallest number not listed.
TEST_F(Stock, AListOfStatesOfAnyLengthReadsOnceEachInItsOrder)
{
    QStringList items;
    QList<int> expected;
    // 200000 down to 2, each written twice with a word after it; expected holds each number once.
    for (int n = 200000; n >= 2; --n) {
        items << QString::number(n) << QString::number(n) << QStringLiteral("x");
        expected << n;
    }
    // None of -4, 0 and " 7 " adds an entry to what is read.
    items << QStringLiteral("-4") << QStringLiteral("0") << QStringLiteral(" 7 ");
    {
        TIniFile ini(paths->WHSaveIniFile());
        ini.Update([&] {
            ini.WriteString("Root", "Sections", items.join(QLatin1Char(',')));
            ini.WriteString("7", "Remark", "седьмое");
        });
    }
    WareHouseStates states(*paths);
    EXPECT_EQ(states.Sections(), expected);
    const QList<WareHouseState> list = states.List();
    ASSERT_EQ(list.size(), expected.size());
    // The list follows Sections: index i holds 200000 - i, so number 7 is at 199993 and carries
    // the remark written for section 7.
    EXPECT_EQ(list[200000 - 7].remark, "седьмое");
    // 1 is the smallest number not listed.
    EXPECT_EQ(states.NextNumber(), 1);
}

TEST_F(Stock, AStateThatCannotBeCopiedLeavesTheIndexAlone)
{
    WareHouseStates states(*paths);
    states.Save("первое");
    // Forty off-cuts make the off-cuts file large.
    for (int i = 0; i < 40; ++i) addScrap({"s", 100 + i, 100, 1, 1, QDate(2024, 3, 5)});
    stock->SaveScraps();
    {
        // The sheets file fits under this limit, but the off-cuts file with its forty rows does
        // not, so the copy for state 2 fails.
        const kv::test::FileSizeLimit limit(bytesOf(paths->SheetsTable()).size() + 100);
        try {
            states.Save("второе");
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Ошибка сохранения состояния склада.");
        }
    }
    // The failed save is not listed and leaves no file numbered 2.
    EXPECT_EQ(states.Sections(), QList<int>{1});
    EXPECT_FALSE(QFileInfo::exists(states.SheetsFile(2)));
    EXPECT_FALSE(QFileInfo::exists(states.ScrapsFile(2)));
}

TEST_F(Stock, SavingAStateOffersUnsavedEditsFirst)
{
    WareHouseStates states(*paths);
    struct Case { StockAnswer answer; std::optional<QString> remark; int number; int sheetsInState; };
    // The question about unsaved edits comes first, then the remark. Cancel stops at once. No with
    // no remark also stops. No saves the stock as stored, without the unsaved sheet. Yes saves the
    // edit first, so state 2 holds it.
    const Case cases[] = {
        {StockAnswer::Cancel, QString("x"), 0, -1},
        {StockAnswer::No, std::nullopt, 0, -1},          // remark dialog cancelled
        {StockAnswer::No, QString("без правки"), 1, 0},   // state from the stock tables
        {StockAnswer::Yes, QString("с правкой"), 2, 1},
    };
    // One sheet is added and never saved before the cases run.
    addSheet(1, 1, 1, 1);
    for (const Case &c : cases) {
        const int n = SaveWareHouseState(*stock, states, [&](const QString &) { return c.answer; },
                                         [&] { return c.remark; });
        EXPECT_EQ(n, c.number);
        if (n) {
            Query q;
            q.SetSQL("Select * from " + Query::QuotePath(states.SheetsFile(n)) + " a");
            q.Open();
            EXPECT_EQ(q.RecordCount(), c.sheetsInState);
        }
    }
}

TEST_F(Stock, RestoreOverwritesStockAndWorkingCopies)
{
    WareHouseStates states(*paths);
    addSheet(2750, 1830, 5, 1);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    states.Save("утро");
    // Not saved into the stock table; the restore drops it.
    addSheet(100, 100, 1, 1);             // unsaved edit, gone after the restore
    addScrap({"B", 1, 1, 1, 1, QDate(2024, 3, 6)});
    // B reaches the stock table, so the restore must also overwrite a saved change.
    stock->SaveScraps();
    // No to the backup question, so the restore goes ahead without a backup.
    ASSERT_TRUE(RestoreWareHouseState(*stock, states, 1, [](const QString &) { return StockAnswer::No; },
                                      [] { return std::optional<QString>(); }));
    // The stock table and the working copy both equal the state's files byte for byte, and the
    // rows and dirty flags follow them.
    for (const QString &f : {paths->SheetsTable(), paths->TempSheetsTable()}) EXPECT_EQ(bytesOf(f), bytesOf(states.SheetsFile(1)));
    for (const QString &f : {paths->ScrapsTable(), paths->TempScrapsTable()}) EXPECT_EQ(bytesOf(f), bytesOf(states.ScrapsFile(1)));
    EXPECT_EQ(module->tblSheets->RecordCount(), 1);
    EXPECT_EQ(module->tblScraps->RecordCount(), 1);
    EXPECT_FALSE(stock->SheetsDirty());
    EXPECT_FALSE(stock->ScrapsDirty());
}

TEST_F(Stock, RestoreIsNotCarriedOutWithoutTheBackupAskedFor)
{
    WareHouseStates states(*paths);
    states.Save("пусто");
    addSheet(2750, 1830, 5, 1);
    stock->SaveSheets();
    const QByteArray stockBefore = bytesOf(paths->SheetsTable());
    // Yes to the backup, then the remark dialog is cancelled: no backup, no restore.
    EXPECT_FALSE(RestoreWareHouseState(*stock, states, 1, [](const QString &) { return StockAnswer::Yes; },
                                       [] { return std::optional<QString>(); }));
    // The stock table is untouched.
    EXPECT_EQ(bytesOf(paths->SheetsTable()), stockBefore);
    // Yes, and the backup copy fails.
    for (int i = 0; i < 40; ++i) addSheet(1000 + i, 1000, 1, 1);
    stock->SaveSheets();
    const QByteArray bigStock = bytesOf(paths->SheetsTable());
    {
        // Half the grown stock's size, so the backup copy of it cannot be written.
        const kv::test::FileSizeLimit limit(bigStock.size() / 2);
        EXPECT_THROW(RestoreWareHouseState(*stock, states, 1, [](const QString &) { return StockAnswer::Yes; },
                                           [] { return std::optional<QString>("копия"); }),
                     Error);
    }
    // There is no restore, and no backup state is added.
    EXPECT_EQ(bytesOf(paths->SheetsTable()), bigStock);
    EXPECT_EQ(states.Sections(), QList<int>{1});
}

TEST_F(Stock, ARestoreThatFailsMidwayKeepsStockAndWorkingCopiesAsTheyWere)
{
    WareHouseStates states(*paths);
    // Sixty off-cuts go into the state, so its off-cuts file is much larger than its sheets file.
    for (int i = 0; i < 60; ++i) addScrap({"s", 100 + i, 100, 1, 1, QDate(2024, 3, 5)});
    stock->SaveScraps();
    states.Save("много остатков");    // small sheets file, large off-cuts file
    // The stock then changes to no off-cuts and one 7 x 7 sheet.
    stock->ClearScraps(kAllMaterials);
    addSheet(7, 7, 7, 1);
    stock->SaveScraps();
    stock->SaveSheets();
    const QString files[] = {paths->SheetsTable(), paths->TempSheetsTable(), paths->ScrapsTable(), paths->TempScrapsTable()};
    QByteArray before[4];
    for (int i = 0; i < 4; ++i) before[i] = bytesOf(files[i]);
    {
        // The limit lets the state's sheets file be written but not its off-cuts file.
        const kv::test::FileSizeLimit limit(bytesOf(states.SheetsFile(1)).size() + 100);
        EXPECT_THROW(stock->RestoreFrom(states.SheetsFile(1), states.ScrapsFile(1)), Error);
    }
    // All four files are as before, and the sheets table is still open with its one row.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesOf(files[i]), before[i]) << files[i].toStdString();
    EXPECT_TRUE(module->tblSheets->Active());
    EXPECT_EQ(module->tblSheets->RecordCount(), 1);
}

// Shapes anyone can give a table file: a broken copy, a full disk, a crash,
// a hand edit, the other table's file, a file that went missing or a folder
// of that name.
struct Damage
{
    std::string what;
    // Puts a damaged form into file, given the good bytes of that table and of the other table.
    std::function<void(const QString &file, const QByteArray &good, const QByteArray &other)> make;
    // Text the error message must contain.
    QString reason;
};

void writeBytes(const QString &file, const QByteArray &b)
{
    // A file, or an empty folder, of that name is removed first so the write lands on a plain
    // file.
    QFile::remove(file);
    QDir().rmdir(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

std::vector<Damage> damagesOf(bool scraps)
{
    std::vector<Damage> out;
    // One entry per shape from the test support, with the reason worded for sheets or for
    // off-cuts.
    for (const kv::test::StockFileShape &shape : kv::test::StockFileShapes())
        out.push_back({shape.what,
                       [&shape](const QString &f, const QByteArray &good, const QByteArray &other) {
                           ASSERT_TRUE(kv::test::PutShape(shape, f, good, other));
                       },
                       QString::fromUtf8(shape.Reason(scraps))});
    // A file that is gone counts as one more shape.
    out.push_back(
        {"missing", [](const QString &f, const QByteArray &, const QByteArray &) { QFile::remove(f); }, "не найден"});
    return out;
}

// A saved state is read as two stock tables before anything is replaced: a
// damaged one is refused with the reason before any question, and the stock
// tables and the working copies stay byte for byte, with the window's rows.
TEST_F(Stock, ADamagedStateIsNeverRestoredOverTheStock)
{
    WareHouseStates states(*paths);
    addSheet(2750, 1830, 5, 1);
    addSheet(2800, 2070, 2, 1);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    addScrap({"B", 600, 400, 2, 1, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    states.Save("утро");
    addSheet(100, 100, 1, 1);   // the stock now differs from the state
    addScrap({"C", 1, 1, 1, 1, QDate(2024, 3, 6)});
    stock->SaveSheets();
    stock->SaveScraps();
    addSheet(200, 200, 1, 1);   // and an unsaved edit in the working copy
    // Posted, so the working copy differs from the stock table.
    stock->PostSheets();
    const QString live[] = {paths->SheetsTable(), paths->TempSheetsTable(), paths->ScrapsTable(),
                            paths->TempScrapsTable()};
    QByteArray before[4];
    // Bytes of the four live files, compared after each refusal.
    for (int i = 0; i < 4; ++i) before[i] = bytesOf(live[i]);
    // State 1's good files, put back after each damage.
    const QByteArray good[2] = {bytesOf(states.SheetsFile(1)), bytesOf(states.ScrapsFile(1))};

    for (const bool scrapsSide : {false, true}) {
        const QString file = scrapsSide ? states.ScrapsFile(1) : states.SheetsFile(1);
        std::vector<Damage> damages = damagesOf(scrapsSide);
        // A stock table of the right kind whose fields are not as the stock
        // table has them.
        damages.push_back({"a field of another length",
                           [&](const QString &f, const QByteArray &, const QByteArray &) {
                               // LENGTH is field 1 for off-cuts and field 0 for sheets. It is
                               // written 15 long where the stock has 20.
                               DbfFile t = DbfFile::parse(good[scrapsSide], f);
                               t.fields[scrapsSide ? 1 : 0].length = 15;
                               writeBytes(f, t.serialize());
                           },
                           "длина поля \"LENGTH\" 15 вместо 20"});
        for (const Damage &d : damages) {
            SCOPED_TRACE(std::string(scrapsSide ? "N_.wh " : "N.wh ") + d.what);
            // The damaged form replaces one state file; the other stays good.
            d.make(file, good[scrapsSide], good[!scrapsSide]);
            int asked = 0;
            QString said;
            try {
                RestoreWareHouseState(*stock, states, 1, [&](const QString &) { ++asked; return StockAnswer::No; },
                                      [] { return std::optional<QString>(); });
            } catch (const Error &e) {
                said = e.message();
            }
            // The state is refused before the backup question is asked.
            EXPECT_EQ(asked, 0);
            EXPECT_TRUE(said.startsWith("Ошибка восстановления состояния склада.\r")) << said.toStdString();
            EXPECT_TRUE(said.contains(d.reason)) << said.toStdString();
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(file))) << said.toStdString();
            EXPECT_TRUE(said.endsWith("Склад оставлен без изменений.")) << said.toStdString();
            EXPECT_TRUE(kv::test::InOwnWords(said)) << said.toStdString();
            // The service itself refuses it too, whoever calls it.
            EXPECT_THROW(stock->RestoreFrom(states.SheetsFile(1), states.ScrapsFile(1)), Error);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesOf(live[i]), before[i]) << live[i].toStdString();
            ASSERT_TRUE(module->tblSheets->Active() && module->tblScraps->Active());
            // The window keeps its rows: 4 sheets including the posted one, and 3 off-cuts.
            EXPECT_EQ(module->tblSheets->RecordCount(), 4);
            EXPECT_EQ(module->tblScraps->RecordCount(), 3);
            EXPECT_TRUE(stock->SheetsDirty());
            // The good state file goes back before the next damage.
            writeBytes(file, good[scrapsSide]);
        }
    }
    // Whole again, it restores.
    ASSERT_TRUE(RestoreWareHouseState(*stock, states, 1, [](const QString &) { return StockAnswer::No; },
                                      [] { return std::optional<QString>(); }));
    // Restored: the stock sheets and the working off-cuts equal the state's files, and 2 sheets
    // are shown.
    EXPECT_EQ(bytesOf(paths->SheetsTable()), good[0]);
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), good[1]);
    EXPECT_EQ(module->tblSheets->RecordCount(), 2);
}

// A state's tables are taken in the layouts the stock is kept in here: the
// stock table's own (a table of another writer, kept as it was) and the
// template's that a save writes; a table of the right fields in another
// layout is refused, named beside the stock table.
TEST_F(Stock, AStateIsTakenInTheLayoutsTheStockIsKeptIn)
{
    auto table = [](const QList<DbfField> &fields) {
        DbfFile t;
        t.fields = fields;
        // Two sheet rows in the four number fields.
        t.rows << DbfRow{false, {2750, 1830, 5, 1}} << DbfRow{false, {2800, 2070, 2, 1}};
        return t.serialize(QDate(2024, 3, 5));
    };
    auto numbers = [](char type, int length, int decimals) {
        QList<DbfField> f;
        for (const char *name : {"LENGTH", "WIDTH", "MANY", "CODE"}) f << DbfField{name, type, length, decimals};
        return f;
    };
    const QByteArray older = table(numbers('N', 10, 0));   // as another writer kept the stock
    const QByteArray ours = table(numbers('F', 20, 4));    // as the template has it
    const QByteArray wider = table(numbers('N', 12, 0));
    // The state's off-cuts file is the current stock off-cuts table, so only the sheets side
    // varies.
    const QByteArray scraps = bytesOf(paths->ScrapsTable());
    const QString stateSheets = paths->WarehouseFolder() + "1.wh", stateScraps = paths->WarehouseFolder() + "1_.wh";
    writeBytes(stateScraps, scraps);
    struct Case
    {
        const char *what;
        QByteArray state;
        QString refused;   // empty: restored
    };
    const Case cases[] = {
        {"the stock table's layout", older, {}},
        {"the template's layout", ours, {}},
        {"another layout", wider,
         QString("Поля таблицы \"%1\" не совпадают с полями таблицы \"%2\": длина поля \"LENGTH\" 12 вместо 10.")
             .arg(QDir::toNativeSeparators(stateSheets), QDir::toNativeSeparators(paths->SheetsTable()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the stock table in the older layout, opened anew.
        writeBytes(paths->SheetsTable(), older);
        module->OpenSheetsCopy();
        ASSERT_EQ(module->tblSheets->RecordCount(), 2);
        writeBytes(stateSheets, c.state);
        // The working copy's bytes, to check that a refusal leaves them alone.
        const QByteArray work = bytesOf(paths->TempSheetsTable());
        QString said;
        try {
            stock->RestoreFrom(stateSheets, stateScraps);
        } catch (const Error &e) {
            said = e.message();
        }
        // Taken: the stock table and the working copy both hold the state's bytes.
        if (c.refused.isEmpty()) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(bytesOf(paths->SheetsTable()), c.state);
            EXPECT_EQ(bytesOf(paths->TempSheetsTable()), c.state);
        } else {
            EXPECT_EQ(said,
                      "Ошибка восстановления состояния склада.\r" + c.refused + "\rСклад оставлен без изменений.");
            EXPECT_EQ(bytesOf(paths->SheetsTable()), older);
            EXPECT_EQ(bytesOf(paths->TempSheetsTable()), work);
        }
        // Two rows in every case, whether the state was restored or not.
        EXPECT_EQ(module->tblSheets->RecordCount(), 2);
    }
}

// A stock table that could not be opened, or that opened short, is mended by
// a restore: it opens on the state's files, takes edits and saves, and what
// was said of the old file (its copy kept beside it at a save) no longer holds.
TEST_F(Stock, ARestoreMendsAStockTableThatDidNotOpenWhole)
{
    WareHouseStates states(*paths);
    addSheet(2750, 1830, 5, 1);
    addSheet(2800, 2070, 2, 1);
    stock->SaveSheets();
    states.Save("утро");
    const QByteArray good = bytesOf(paths->SheetsTable());
    const QByteArray scrapsBefore = bytesOf(paths->ScrapsTable());
    // Two shapes: one the start cannot open at all, and one it opens short.
    const kv::test::StockFileShape *shapes[] = {&kv::test::StockFileShapeNamed("records garbled"),
                                                &kv::test::StockFileShapeNamed("a count beyond the records")};
    for (const kv::test::StockFileShape *shape : shapes) {
        SCOPED_TRACE(shape->what);
        ASSERT_TRUE(kv::test::PutShape(*shape, paths->SheetsTable(), good, scrapsBefore));
        try {
            // An open that cannot read the file may throw; what was said is checked below instead.
            module->OpenSheetsCopy();
        } catch (const Error &) {}
        // Either a notice taken from the module or a sheets problem must have been set by the
        // failed or short open.
        const bool said = !module->TakeNotice(false).isEmpty() || !module->SheetsProblem().isEmpty();
        ASSERT_TRUE(said);
        // SheetsProblem is set exactly for the shape that cannot open, the one whose startLoses is
        // below 0.
        ASSERT_EQ(shape->startLoses < 0, !module->SheetsProblem().isEmpty());
        // The restore replaces the damaged stock table with the state's.
        stock->RestoreFrom(states.SheetsFile(1), states.ScrapsFile(1));
        EXPECT_TRUE(module->SheetsProblem().isEmpty());
        ASSERT_TRUE(module->tblSheets->Active());
        EXPECT_EQ(module->tblSheets->RecordCount(), 2);
        EXPECT_EQ(bytesOf(paths->SheetsTable()), good);
        stock->AddSheets(1000, 1000, 1, 1);
        stock->SaveSheets();
        EXPECT_EQ(DbfFile::read(paths->SheetsTable()).rows.size(), 3);
        // No shortened copy is kept beside the table after the save.
        EXPECT_FALSE(QFileInfo::exists(TModule::ShortenedCopyOf(paths->SheetsTable())));
        // The next start finds nothing to say.
        module->OpenSheetsCopy();
        EXPECT_EQ(module->TakeNotice(false), "");
        // The good file goes back for the next shape.
        ASSERT_TRUE(kv::test::PutBack(paths->SheetsTable(), good));
    }
}

// A table that does not open again on the restored files is said, not
// passed over in silence; the restore itself has been carried out.
TEST_F(Stock, ATableThatDoesNotOpenAfterARestoreIsSaid)
{
    WareHouseStates states(*paths);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    stock->SaveScraps();
    states.Save("утро");
    addScrap({"B", 600, 400, 1, 1, QDate(2024, 3, 6)});
    stock->SaveScraps();
    bool armed = true;
    // Throws only on the first open, the one the restore makes after putting the files in place.
    module->tblScraps->BeforeOpen = [&armed](DataSet &) {
        if (!armed) return;
        armed = false;
        throw Error("Нет доступа к диску.");
    };
    QString said;
    try {
        stock->RestoreFrom(states.SheetsFile(1), states.ScrapsFile(1));
    } catch (const Error &e) {
        said = e.message();
    }
    // The hook is removed before the checks so later opens go through.
    module->tblScraps->BeforeOpen = nullptr;
    // The message is the open failure text, \r, then the hook's reason.
    EXPECT_EQ(said, "Ошибка открытия базы отходов\rНет доступа к диску.");
    // Both files already hold the state, so the failure came after the replace.
    EXPECT_EQ(bytesOf(paths->ScrapsTable()), bytesOf(states.ScrapsFile(1)));
    EXPECT_EQ(bytesOf(paths->TempScrapsTable()), bytesOf(states.ScrapsFile(1)));
}

// The other roads that put a file over a live table ask the same first: the
// working copy made again from a stock table damaged since it was opened
// ("Нет" to the close question), and a working copy damaged since it was made
// saved over the stock table. Both tables, every shape.
TEST_F(Stock, NoDamagedFileIsCopiedOverALiveTable)
{
    addSheet(2750, 1830, 5, 1);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    // Runs over both tables, every damage shape, and two roads: reload makes the working copy
    // again from the stock table, and save writes the working copy over it.
    for (const bool scraps : {false, true}) {
        const QString liveFile = scraps ? paths->ScrapsTable() : paths->SheetsTable();
        const QString workFile = scraps ? paths->TempScrapsTable() : paths->TempSheetsTable();
        for (const Damage &d : damagesOf(scraps)) {
            for (const bool reload : {true, false}) {
                SCOPED_TRACE(std::string(scraps ? "off-cuts, " : "sheets, ") + (reload ? "reload, " : "save, ") + d.what);
                // Each round starts with both copies opening without a message.
                ASSERT_TRUE(stock->OpenCopies().isEmpty());
                // An edit is posted so the table is dirty.
                scraps ? addScrap({"B", 600, 400, 2, 1, QDate(2024, 3, 6)}) : addSheet(100, 100, 1, 1);
                scraps ? stock->PostScraps() : stock->PostSheets();
                const QString from = reload ? liveFile : workFile, to = reload ? workFile : liveFile;
                const QByteArray good = bytesOf(from);
                // For a save, the table is closed before its working copy file is damaged.
                if (!reload) (scraps ? module->tblScraps : module->tblSheets)->Close();
                d.make(from, good, bytesOf(scraps ? paths->SheetsTable() : paths->ScrapsTable()));
                // Bytes of the damaged source and of the target, to check that nothing was copied.
                const QByteArray damaged = bytesOf(from), target = bytesOf(to);
                QStringList said;
                if (reload) {
                    // No would discard the edit and make the working copy again from the damaged
                    // stock table. That is refused, closing is not allowed, and the reason goes
                    // through the message callback.
                    EXPECT_FALSE(stock->CloseQuery([](const QString &) { return StockAnswer::No; },
                                                   [&](const QString &m) { said << m; }));
                } else {
                    try {
                        scraps ? stock->SaveScraps() : stock->SaveSheets();
                    } catch (const Error &e) {
                        said << e.message();
                    }
                }
                // Exactly one message, whichever road was taken.
                ASSERT_EQ(said.size(), 1);
                EXPECT_TRUE(said[0].contains(d.reason)) << said[0].toStdString();
                EXPECT_TRUE(said[0].contains("оставлен без изменений")) << said[0].toStdString();
                EXPECT_TRUE(kv::test::InOwnWords(said[0])) << said[0].toStdString();
                EXPECT_EQ(bytesOf(to), target);
                EXPECT_EQ(bytesOf(from), damaged);
                // The edit still counts as unsaved.
                EXPECT_TRUE(scraps ? stock->ScrapsDirty() : stock->SheetsDirty());
                // Put back as it was for the next shape.
                writeBytes(from, good);
                // The good source goes back and is saved so the stock and the working copy agree;
                // after a save round the modified flags are also cleared by hand for the next
                // round.
                if (reload) {
                    scraps ? stock->SaveScraps() : stock->SaveSheets();
                } else {
                    scraps ? stock->SaveScraps() : stock->SaveSheets();
                    module->SheetsModified = module->ScrapsModified = false;
                }
            }
        }
    }
}

// A state kept by another dBASE writer (dBASE III or IV with the memo flag,
// FoxPro, Visual FoxPro with its longer header) holds the stock's fields and
// records as ours do: it restores byte for byte, opens at the next start
// with every row, and takes edits and a save.
TEST_F(Stock, StatesOfOtherDbaseWritersRestore)
{
    WareHouseStates states(*paths);
    addSheet(2750, 1830, 5, 1);
    addSheet(2800, 2070, 2, 1);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    ASSERT_EQ(states.Save("утро"), 1);
    const QByteArray good[2] = {bytesOf(states.SheetsFile(1)), bytesOf(states.ScrapsFile(1))};
    // For three of the writers only the version byte at offset 0 changes.
    const auto withVersion = [](QByteArray b, quint8 version) {
        b[0] = char(version);
        if (version == 0x30) {
            // Visual FoxPro keeps 263 bytes after the field list.
            const int h = kv::test::DbfHeaderLength(b) + 263;
            // The zeros go in at the old header length, where the records began, and bytes 8 and 9
            // take the new length, low byte first.
            b.insert(kv::test::DbfHeaderLength(b), QByteArray(263, '\0'));
            b[8] = char(h & 0xFF);
            b[9] = char(h >> 8);
        }
        return b;
    };
    // Four version bytes; for each, both state files are rewritten and restored.
    for (const quint8 version : {quint8(0x83), quint8(0x8B), quint8(0xF5), quint8(0x30)}) {
        SCOPED_TRACE(version);
        const QByteArray state[2] = {withVersion(good[0], version), withVersion(good[1], version)};
        writeBytes(states.SheetsFile(1), state[0]);
        writeBytes(states.ScrapsFile(1), state[1]);
        ASSERT_TRUE(RestoreWareHouseState(*stock, states, 1, [](const QString &) { return StockAnswer::No; },
                                          [] { return std::optional<QString>(); }));
        for (const bool scraps : {false, true}) {
            // Restored byte for byte, with the version byte and any padding kept.
            EXPECT_EQ(bytesOf(scraps ? paths->ScrapsTable() : paths->SheetsTable()), state[scraps]);
            EXPECT_EQ(bytesOf(scraps ? paths->TempScrapsTable() : paths->TempSheetsTable()), state[scraps]);
        }
        EXPECT_EQ(module->tblSheets->RecordCount(), 2);
        EXPECT_EQ(module->tblScraps->RecordCount(), 1);
        // The next start reads it whole, and a save writes the stock anew.
        EXPECT_TRUE(stock->OpenCopies().isEmpty());
        module->OpenSheetsCopy();
        module->OpenScrapsCopy();
        EXPECT_EQ(module->TakeNotice(false) + module->TakeNotice(true), "");
        EXPECT_EQ(module->tblSheets->RecordCount(), 2);
        EXPECT_EQ(scrapRows(paths->TempScrapsTable()), QStringList{"A 500x400 1 1"});
        stock->AddSheets(1000, 1000, 1, 1);
        stock->SaveSheets();
        // A save writes the stock anew with the added row, and no shortened copy is left.
        EXPECT_EQ(DbfFile::read(paths->SheetsTable()).rows.size(), 3);
        EXPECT_FALSE(QFileInfo::exists(TModule::ShortenedCopyOf(paths->SheetsTable())));
    }
}

// A pipe or a device in the place of a stock table or of a saved state is
// no table: it is refused at once in the words of a folder there, never
// read (a pipe waits for a writer for ever, a device never ends), and
// nothing is replaced. Saving a state from such a stock table fails as any
// copy that cannot be made.
TEST_F(Stock, NoPipeOrDeviceIsReadAsAStockTable)
{
    WareHouseStates states(*paths);
    addSheet(2750, 1830, 5, 1);
    addScrap({"A", 500, 400, 1, 1, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    ASSERT_EQ(states.Save("утро"), 1);
    const QByteArray good[2] = {bytesOf(paths->SheetsTable()), bytesOf(paths->ScrapsTable())};
    // Two things that are not plain files: a pipe made with mkfifo, and a symbolic link to
    // /dev/zero.
    const struct
    {
        const char *what;
        std::function<bool(const QString &)> put;
    } kinds[] = {
        {"a named pipe", [](const QString &f) { return ::mkfifo(QFile::encodeName(f).constData(), 0600) == 0; }},
        {"a link to an endless device", [](const QString &f) { return QFile::link("/dev/zero", f); }},
    };
    // What a restore of state 1 says ("" when it went through).
    const auto restoreSays = [&] {
        try {
            stock->RestoreFrom(states.SheetsFile(1), states.ScrapsFile(1));
        } catch (const Error &e) {
            return e.message();
        }
        return QString();
    };
    // The message expected when a file cannot be opened as a table, ending with the stock left
    // unchanged.
    const auto refusedFor = [](const QString &file) {
        return QString("Ошибка восстановления состояния склада.\rНе удаётся открыть файл \"%1\".\r"
                       "Склад оставлен без изменений.")
            .arg(QDir::toNativeSeparators(file));
    };
    for (const auto &k : kinds) {
        for (const bool scraps : {false, true}) {
            const QString live = scraps ? paths->ScrapsTable() : paths->SheetsTable();
            const QString state = scraps ? states.ScrapsFile(1) : states.SheetsFile(1);
            SCOPED_TRACE(std::string(k.what) + (scraps ? ", off-cuts" : ", sheets"));
            // In the place of a saved state's file: the restore is refused.
            const QByteArray keptState = bytesOf(state);
            // The state file is replaced by the pipe or link. The restore refuses it, and both
            // stock tables keep their bytes.
            ASSERT_TRUE(QFile::remove(state));
            ASSERT_TRUE(k.put(state));
            EXPECT_EQ(restoreSays(), refusedFor(state));
            for (const bool s : {false, true})
                EXPECT_EQ(bytesOf(s ? paths->ScrapsTable() : paths->SheetsTable()), good[s]);
            // The state file is put back as it was.
            ASSERT_TRUE(QFile::remove(state));
            writeBytes(state, keptState);

            // In the place of the stock table at a start: the table stays
            // closed, the thing in its place as it was; no state is saved
            // from it, and no restore puts a state where it cannot keep
            // what stood there.
            ASSERT_TRUE(QFile::remove(live));
            // Now the stock table itself is the pipe or link.
            ASSERT_TRUE(k.put(live));
            QString said;
            try {
                scraps ? module->OpenScrapsCopy() : module->OpenSheetsCopy();
            } catch (const Error &e) {
                said = e.message();
            }
            EXPECT_EQ(said, QString("%1\rНе удаётся открыть файл \"%2\".\rФайл оставлен без изменений.")
                                .arg(TModule::OpenFailureText(scraps), QDir::toNativeSeparators(live)));
            // The table stays closed, and the thing in its place is still there.
            EXPECT_FALSE((scraps ? module->tblScraps : module->tblSheets)->Active());
            EXPECT_TRUE(QFileInfo(live).isSymLink() || !QFileInfo(live).isFile());
            // No state can be saved from it, and the list keeps only state 1.
            try {
                states.Save("вечер");
                ADD_FAILURE() << "a state saved";
            } catch (const Error &e) {
                EXPECT_EQ(e.message(), "Ошибка сохранения состояния склада.");
            }
            EXPECT_EQ(states.Sections(), QList<int>{1});
            // A restore is refused too, naming the live file, and the other table's bytes stay.
            EXPECT_EQ(restoreSays(), refusedFor(live));
            EXPECT_TRUE(QFileInfo(live).isSymLink() || !QFileInfo(live).isFile());
            EXPECT_EQ(bytesOf(scraps ? paths->SheetsTable() : paths->ScrapsTable()), good[!scraps]);
            // Once the user has taken it away, the state restores.
            ASSERT_TRUE(QFile::remove(live));
            EXPECT_EQ(restoreSays(), "");
            EXPECT_EQ(bytesOf(live), good[scraps]);
            ASSERT_TRUE((scraps ? module->tblScraps : module->tblSheets)->Active());
            EXPECT_EQ((scraps ? module->tblScraps : module->tblSheets)->RecordCount(), 1);
        }
    }
}

// A damaged stock table, found at start (the module opens it) or when the
// warehouse opens it later: one message naming the file and the reason, the
// file kept byte for byte, the other table usable. A table cut short opens
// with its whole records, and its save keeps the longer file beside it.
TEST_F(Stock, DamagedStockTablesAreReportedAndKept)
{
    // Three sheet rows and three off-cuts, saved; good holds the stock bytes of each table.
    for (int i = 0; i < 3; ++i) addSheet(2750, 1830 - i, i + 1, 5);
    addScrap({"A1", 600, 300, 1, 5, QDate(2024, 3, 5)});
    addScrap({"A2", 700, 300, 2, 5, QDate(2024, 3, 5)});
    addScrap({"A3", 800, 300, 3, 5, QDate(2024, 3, 5)});
    stock->SaveSheets();
    stock->SaveScraps();
    const QByteArray good[2] = {bytesOf(paths->SheetsTable()), bytesOf(paths->ScrapsTable())};
    const int rows = 3;

    // Writes n into bytes 4 to 7 of the header, low byte first.
    auto withCount = [](QByteArray b, quint32 n) {
        for (int i = 0; i < 4; ++i) b[4 + i] = char((n >> (8 * i)) & 0xFF);
        return b;
    };
    struct Case
    {
        std::string what;
        std::function<QByteArray(const QByteArray &, int recordLen)> damage;
        QString reason;
        int whole;   // -1: the table cannot be opened
        const kv::test::StockFileShape *shape = nullptr;
    };
    // whole is the number of rows the table opens with, or -1. Cutting inside a record takes one
    // byte and one and a half records off a file of 3 records, leaving 1 whole record. A count of
    // 10 over 3 records opens with the 3.
    const Case own[] = {
        {"cut at 10 bytes", [](const QByteArray &b, int) { return b.left(10); }, "заголовок таблицы неполон", -1},
        {"cut inside the field list", [](const QByteArray &b, int) { return b.left(40); }, "заголовок таблицы неполон",
         -1},
        {"not a table",
         [](const QByteArray &b, int) {
             QByteArray x = b;
             x[0] = '\0';
             return x;
         },
         "не является таблицей dBASE", -1},
        {"cut inside a record", [](const QByteArray &b, int len) { return b.left(b.size() - 1 - len - len / 2); },
         "обрезан внутри записи", 1},
        {"record count beyond the file", [&](const QByteArray &b, int) { return withCount(b, 10); },
         "в заголовке записей больше, чем в файле", rows},
        // A table of another writer whose number the stock's own field cannot hold.
        {"a number wider than the stock's field",
         [](const QByteArray &b, int) {
             DbfFile t = DbfFile::parse(b, "x.dbf");
             // Off-cut tables have six fields with LENGTH at index 1; sheet tables have it at
             // index 0.
             const int length = t.fields.size() == 6 ? 1 : 0;
             t.fields[length] = {"LENGTH", 'N', 20, 0};
             // 1e18 in the second row cannot fit the stock's own LENGTH field.
             t.rows[1].values[length] = 1e18;
             return t.serialize();
         },
         "не помещается в поле", -1},
    };
    for (const bool scraps : {false, true}) {
        const QString live = scraps ? paths->ScrapsTable() : paths->SheetsTable();
        Table &mine = scraps ? *module->tblScraps : *module->tblSheets;
        Table &other = scraps ? *module->tblSheets : *module->tblScraps;
        // The record length of the good file, which the cut inside a record uses.
        const int recordLen = int(DbfFile::parse(good[scraps], live, false).recordLength());
        std::vector<Case> cases(std::begin(own), std::end(own));
        // Every shape anyone gives a stock table's file, the other table's
        // file among them.
        for (const kv::test::StockFileShape &shape : kv::test::StockFileShapes())
            cases.push_back({shape.what,
                             {},
                             QString::fromUtf8(shape.Reason(scraps)),
                             shape.startLoses < 0 ? -1 : rows - shape.startLoses,
                             &shape});
        // Each case runs both at start and at the warehouse's later open.
        for (const Case &c : cases) {
            for (const bool atStart : {true, false}) {
                SCOPED_TRACE(std::string(scraps ? "off-cuts, " : "sheets, ") + c.what + (atStart ? ", at start" : ", at open"));
                // Both tables are put back good before each round.
                for (const bool s : {false, true})
                    ASSERT_TRUE(kv::test::PutBack(s ? paths->ScrapsTable() : paths->SheetsTable(), good[s]));
                ASSERT_TRUE(stock->OpenCopies().isEmpty());
                QByteArray damaged;
                if (c.shape) {
                    ASSERT_TRUE(kv::test::PutShape(*c.shape, live, good[scraps], good[!scraps]));
                    damaged = bytesOf(live);
                } else {
                    damaged = c.damage(good[scraps], recordLen);
                    QFile f(live);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(damaged);
                }
                QStringList said;
                if (atStart) {
                    try {
                        scraps ? module->OpenScrapsCopy() : module->OpenSheetsCopy();
                    } catch (const Error &e) {
                        said << e.message();
                    }
                    // A notice left by the open also counts as said.
                    if (const QString n = module->TakeNotice(scraps); !n.isEmpty()) said << n;
                } else {
                    said = stock->OpenCopies();
                }
                ASSERT_EQ(said.size(), 1);
                EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(live))) << said[0].toStdString();
                EXPECT_TRUE(said[0].contains(c.reason)) << said[0].toStdString();
                EXPECT_TRUE(kv::test::InOwnWords(said[0])) << said[0].toStdString();
                // Said once: the warehouse opening after the start adds nothing.
                EXPECT_TRUE(stock->OpenCopies().isEmpty());
                // The damaged file is left as it was, and the other table stays open with all 3
                // rows.
                EXPECT_EQ(bytesOf(live), damaged);
                ASSERT_TRUE(other.Active());
                EXPECT_EQ(other.RecordCount(), rows);
                if (c.whole < 0) {
                    EXPECT_FALSE(mine.Active());
                    EXPECT_TRUE(said[0].startsWith(scraps ? "Ошибка открытия базы отходов\r"
                                                          : "Ошибка открытия базы листов\r"));
                    // With the table closed, every change to it is refused, the file stays
                    // untouched, and no table is dirty.
                    EXPECT_THROW(scraps ? stock->SaveScraps() : stock->SaveSheets(), Error);
                    EXPECT_THROW(stock->BeginChange(), Error);
                    if (scraps) EXPECT_THROW(stock->ClearScraps(kAllMaterials), Error);
                    else EXPECT_THROW(stock->AddSheets(100, 100, 1, 5), Error);
                    EXPECT_EQ(bytesOf(live), damaged);
                    EXPECT_FALSE(stock->SheetsDirty() || stock->ScrapsDirty());
                    // The other table saves as usual.
                    scraps ? stock->SaveSheets() : stock->SaveScraps();
                    EXPECT_EQ(bytesOf(scraps ? paths->SheetsTable() : paths->ScrapsTable()), good[!scraps]);
                    // No further checks apply to a table that did not open.
                    continue;
                }
                ASSERT_TRUE(mine.Active());
                EXPECT_EQ(mine.RecordCount(), c.whole);
                // A table that opened short names the path where its damaged file is kept.
                const QString kept = TModule::ShortenedCopyOf(live);
                EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(kept))) << said[0].toStdString();
                scraps ? stock->SaveScraps() : stock->SaveSheets();
                // The save keeps the damaged bytes beside the table and writes only the whole
                // records.
                EXPECT_EQ(bytesOf(kept), damaged);
                EXPECT_EQ(DbfFile::read(live).rows.size(), c.whole);
                QFile::remove(kept);
            }
        }
        // The good file goes back before the other table's turn.
        ASSERT_TRUE(kv::test::PutBack(live, good[scraps]));
    }
}
