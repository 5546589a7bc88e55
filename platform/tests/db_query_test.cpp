// Tables and statements over dBASE files: the shared store, cached updates,
// filters and the SQL texts of the program.
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/sqlrewrite.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/testsupport/samestamp.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// Sheet stock: four 'F' (float) columns of dBASE type letters, with CODE holding the material code
// that the statistics test joins to the types table.
const QList<DbfField> kSheets = {{"LENGTH", 'F', 20, 4}, {"WIDTH", 'F', 20, 4}, {"MANY", 'F', 20, 4}, {"CODE", 'F', 20, 4}};
// Off-cut stock: the sheet columns plus a 'C' text name and a 'D' date. The filter, merge and
// template tests depend on NAME being nullable and on DATE.
const QList<DbfField> kScraps = {{"NAME", 'C', 20, 0}, {"LENGTH", 'F', 20, 4}, {"WIDTH", 'F', 20, 4},
                                 {"MANY", 'F', 20, 4}, {"CODE", 'F', 20, 4}, {"DATE", 'D', 8, 0}};
// Material list: a text name and a whole-number 'N' code. Sheets, off-cuts and parts refer to a
// material by this code.
const QList<DbfField> kTypes = {{"MATERIAL", 'C', 35, 0}, {"CODE", 'N', 10, 0}};
// Part layout with only whole-number 'N' columns besides NAME. MATERIAL holds a code matching CODE
// in the types table, which the print join relies on.
const QList<DbfField> kGroup = {{"NAME", 'C', 100, 0}, {"LENGTH", 'N', 10, 0}, {"WIDTH", 'N', 10, 0},
                                {"MANY", 'N', 10, 0}, {"ROTATE", 'N', 6, 0}, {"LBORDER", 'N', 6, 0},
                                {"RBORDER", 'N', 6, 0}, {"TBORDER", 'N', 6, 0}, {"BBORDER", 'N', 6, 0},
                                {"MATERIAL", 'N', 10, 0}};

// Each test gets its own temporary directory, so files written by one test never meet those of
// another.
class DbFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Gives the path as Query::QuotePath quotes it. Every statement here names its table this way
    // rather than by a bare name.
    QString q(const QString &name) const { return Query::QuotePath(path(name)); }
    // Writes the file from scratch with every row live (deleted flag false). With no rows it
    // writes a table that has only its header, which the template and empty-base tests rely on.
    void make(const QString &name, const QList<DbfField> &fields, const QList<QVariantList> &rows = {})
    {
        DbfFile t;
        t.fields = fields;
        for (const QVariantList &r : rows) t.rows << DbfRow{false, r};
        t.write(path(name));
    }
    // Parameters are bound before Open. Any Error from Open reaches the caller, which is what the
    // EXPECT_THROW checks on missing parameters use.
    std::unique_ptr<Query> open(const QString &sql, const QVariantList &params = {})
    {
        auto qry = std::make_unique<Query>();
        qry->SetSQL(sql);
        qry->SetParams(params);
        qry->Open();
        return qry;
    }
    // The cursor is returned unopened, so a test can set cached updates or a filter first. The
    // database name ends with a slash and is joined with the table name.
    std::unique_ptr<Table> table(const QString &name)
    {
        auto t = std::make_unique<Table>();
        t->SetDatabaseName(dir.path() + "/");
        t->SetTableName(name);
        return t;
    }
};

} // namespace

// The name callback maps each quoted path in a statement to an engine table name. The cases show
// the rewrites: an alias after Update or Delete gains AS, the left side of Set loses its alias,
// division gains *1.0, a dd.mm.yyyy text literal becomes yyyy-mm-dd, and doubled apostrophes stay
// as they are.
TEST(DbRewrite, DialectDifferences)
{
    // The callback gets the path as written, so a backslash path and a slash path both map by
    // their ending.
    auto name = [](const QString &p) { return p.endsWith("Sc.dbf") ? QString("t1") : QString("t2"); };
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"Update \"C:\\W\\TempSc.dbf\" a Set a.\"Many\"=a.\"Many\"-1 Where a.\"Code\"=3",
         "Update \"t1\" AS a Set \"Many\"=a.\"Many\"-1 Where a.\"Code\"=3"},
        {"Delete from \"/w/TempSc.dbf\" a\rWhere a.\"Code\"=3", "Delete from \"t1\" AS a\rWhere a.\"Code\"=3"},
        {"Delete from \"/w/TempSc.dbf\" Where \"Code\"=3", "Delete from \"t1\" Where \"Code\"=3"},
        {"select sum(a.\"Length\"*a.\"Width\"/1000000) from \"/w/x.dbf\" a",
         "select sum(a.\"Length\"*a.\"Width\"*1.0/1000000) from \"t2\" a"},
        {"select * from \"/w/x.dbf\" a where a.\"Date\">='05.03.2024'",
         "select * from \"t2\" a where a.\"Date\">='2024-03-05'"},
        {"Update \"/w/TempSc.dbf\" b Set b.\"Name\"='x', b.\"Many\"=(b.\"Many\"+1) Where b.\"Name\"='it''s'",
         "Update \"t1\" AS b Set \"Name\"='x', \"Many\"=(b.\"Many\"+1) Where b.\"Name\"='it''s'"},
    };
    for (const Case &c : cases) EXPECT_EQ(rewriteSql(QString::fromUtf8(c.in), name), QString::fromUtf8(c.out)) << c.in;
    // An embedded double quote is doubled, following the SQL rule for quoted identifiers.
    EXPECT_EQ(quoteTablePath("/a/b\"c.dbf"), QString("\"/a/b\"\"c.dbf\""));
}

TEST_F(DbFiles, PostedRowIsSeenByAQueryAtOnce)
{
    make("Sheets.dbf", kSheets);
    auto t = table("Sheets.dbf");
    t->Open();
    t->Append();
    t->FieldByName("Length")->SetAsFloat(2750);
    t->FieldByName("Width")->SetAsFloat(2070);
    t->FieldByName("Many")->SetAsFloat(2);
    t->FieldByName("Code")->SetAsFloat(5);
    t->Post();
    // The query names columns in mixed case ("Code") while the file's fields are upper case. The
    // lookups succeed regardless of case.
    auto qry = open("Select * from " + q("Sheets.dbf") + " a Where a.\"Code\"=5");
    EXPECT_EQ(qry->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(qry->FieldByName("Length")->AsFloat(), 2750);
    // A query shows what was there when it ran, until it is refreshed.
    t->Append();
    t->FieldByName("Code")->SetAsFloat(5);
    t->Post();
    // Still one row: an open query keeps the result it built until Refresh runs it again.
    EXPECT_EQ(qry->RecordCount(), 1);
    qry->Refresh();
    EXPECT_EQ(qry->RecordCount(), 2);
    // Deletes the cursor's current row, leaving one live row of the two with Code 5.
    t->Delete();
    // ... and on disk, for the next run of the program.
    EXPECT_EQ(DbfFile::read(path("Sheets.dbf")).liveCount(), 1);
    // A statement's change reaches the open cursor.
    Query::Exec("Update " + q("Sheets.dbf") + " a Set a.\"Many\"=a.\"Many\"+1");
    // The current row after the delete has Many 2. The Update outside the cursor adds 1, and the
    // cursor reads 3 without reopening.
    EXPECT_DOUBLE_EQ(t->FieldByName("Many")->AsFloat(), 3);
}

TEST_F(DbFiles, CachedEditsStayInvisibleUntilAppliedAndVanishOnClose)
{
    make("Borders.dbf", {{"CODE", 'N', 6, 0}, {"NAME", 'C', 20, 0}}, {{1, "Кромка"}});
    auto t = table("Borders.dbf");
    // Set before Open, so the appends and edits below stay in the cursor and are not written.
    t->SetCachedUpdates(true);
    t->Open();
    t->Append();
    t->FieldByName("CODE")->SetAsInteger(2);
    t->FieldByName("NAME")->SetAsString("ПВХ");
    t->Post();
    t->First();
    t->Edit();
    t->FieldByName("NAME")->SetAsString("Меламин");
    t->Post();
    EXPECT_TRUE(t->UpdatesPending());
    // Both a fresh query and the raw file still show only the single original row.
    EXPECT_EQ(open("select * from " + q("Borders.dbf"))->RecordCount(), 1);
    EXPECT_EQ(DbfFile::read(path("Borders.dbf")).rows.size(), 1);
    // Closing without ApplyUpdates drops the appended row and the edit. Reopening shows the
    // original row with its old name.
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), QString("Кромка"));
    t->Edit();
    t->FieldByName("NAME")->SetAsString("Меламин");
    t->Post();
    t->Append();
    t->FieldByName("CODE")->SetAsInteger(7);
    t->Post();
    // Bookmark of the appended row, taken before applying. It stays valid after apply and commit,
    // so writing the cache does not invalidate cursor positions.
    const Bookmark b = t->GetBookmark();
    // ApplyUpdates writes the cached rows to the file. CommitUpdates then clears the pending list,
    // so UpdatesPending reads false.
    t->ApplyUpdates();
    t->CommitUpdates();
    EXPECT_FALSE(t->UpdatesPending());
    EXPECT_TRUE(t->BookmarkValid(b));
    // Ordering by Code puts code 1 first, so the row read is the edited one.
    auto qry = open("select * from " + q("Borders.dbf") + " b order by b.\"Code\"");
    ASSERT_EQ(qry->RecordCount(), 2);
    EXPECT_EQ(qry->FieldByName("NAME")->AsString(), QString("Меламин"));
}

TEST_F(DbFiles, CancelUpdatesRestoresTheFileRows)
{
    make("Sheets.dbf", kSheets, {{1000, 500, 3, 1}});
    auto t = table("Sheets.dbf");
    t->SetCachedUpdates(true);
    // Rows with Many of zero or less are hidden. The cached edit below moves the only row out of
    // view.
    t->SetFilter("Many>0");
    t->SetFiltered(true);
    t->Open();
    t->Edit();
    t->FieldByName("Many")->SetAsFloat(0);
    t->Post();
    EXPECT_EQ(t->RecordCount(), 0);   // used up: the filter hides it
    // Dropping the cache brings back the file's value 3, which passes the filter again.
    t->CancelUpdates();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(t->FieldByName("Many")->AsFloat(), 3);
}

TEST_F(DbFiles, BookmarkAfterItsRowIsDeleted)
{
    make("Types.dbf", kTypes, {{"ДСП", 1}, {"МДФ", 2}, {"ХДФ", 3}});
    auto t = table("Types.dbf");
    t->Open();
    // From the first row, Next moves to code 2 and Last moves to code 3.
    t->Next();
    const Bookmark mdf = t->GetBookmark();
    t->Last();
    const Bookmark hdf = t->GetBookmark();
    // The delete runs as a statement, outside the cursor. The cursor still notices it: the
    // bookmark of the deleted row turns invalid and GotoBookmark throws instead of landing on
    // another row.
    Query::Exec("Delete from " + q("Types.dbf") + " a Where a.\"Code\"=2");
    EXPECT_FALSE(t->BookmarkValid(mdf));
    EXPECT_THROW(t->GotoBookmark(mdf), Error);
    t->GotoBookmark(hdf);
    EXPECT_EQ(t->FieldByName("Material")->AsString(), QString("ХДФ"));
    // Only the one deleted row is gone from the count.
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(DbFiles, FilterForms)
{
    // The last row has a null NAME and a null CODE. No comparison below but "Code = null" counts
    // it.
    make("Scraps.dbf", kScraps,
         {{"A1", 500, 300, 1, 5, QDate(2024, 3, 1)},
          {"A2", 600, 300, 0, 5, QDate(2024, 3, 15)},
          {"B1", 500, 300, 2, 7, QDate(2024, 4, 2)},
          {QVariant(), 800, 400, 1, QVariant(), QDate(2024, 3, 20)}});
    auto t = table("Scraps.dbf");
    t->Open();
    struct Case { QString filter; int count; };
    // Worked counts: "Many>0" gives 3 because A2 has Many 0. "Code=5 and Many>0" keeps only A1. A
    // date range counts both of its ends, so a range from the first to the fifteenth keeps A1 and
    // A2. Two-digit years and one-digit months mean the same days. "Name='A*'" matches by prefix
    // (A1, A2) and skips the null name. The "or" case gives A1, A2 and B1.
    const Case cases[] = {
        {"Many>0", 3},
        {"Code=5 and Many>0", 1},
        {"Code=7", 1},
        {QString::asprintf("[Length]=%d and [Width]=%d and [Code]=%d", 500, 300, 5), 1},
        {"Code=5 and (Date>=01.03.2024 and Date<=15.03.2024)", 2},
        {"(Date>=16.03.2024 and Date<=31.03.2024)", 1},
        // A date of a filter is read as every typed date: the same days.
        {"Code=5 and (Date>=01.03.24 and Date<=15.03.24)", 2},
        {"(Date>=16.3.24 and Date<=31.3.2024)", 1},
        {"Code = null", 1},
        {"Name='A*'", 2},
        {"Code=5 or Code=7", 3},
    };
    // Each new filter is set while filtering is already on. RecordCount follows the latest text
    // each time.
    for (const Case &c : cases) {
        t->SetFilter(c.filter);
        t->SetFiltered(true);
        EXPECT_EQ(t->RecordCount(), c.count) << c.filter.toStdString();
    }
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 4);
    // SetFilter itself throws on an unbalanced bracket or a day that does not exist. The 31st of
    // February is rejected, not rolled into March.
    EXPECT_THROW(t->SetFilter("Code=(5"), Error);
    EXPECT_THROW(t->SetFilter("Date>=31.02.2024"), Error);   // no such day: never another
    EXPECT_THROW(t->SetFilter("Date>=31.02.24"), Error);
    // Find-first/next visit the matching rows with filtering off.
    t->SetFilter("Code = null");
    ASSERT_TRUE(t->FindFirst());
    EXPECT_DOUBLE_EQ(t->FieldByName("Length")->AsFloat(), 800);
    EXPECT_FALSE(t->FindNext());
}

TEST_F(DbFiles, StatementCases)
{
    make("Group.dbf", kGroup);
    make("Merge.dbf", kGroup,
         {{"Полка", 600, 300, 2, 0, 1, 0, 0, 0, 5},
          {"Полка", 600, 300, 3, 0, 1, 0, 0, 0, 5},
          {"Полка", 600, 300, 1, 1, 1, 0, 0, 0, 5},
          {"Дно", 800, 400, 1, 0, 0, 0, 0, 0, 5}});
    make("Types.dbf", kTypes, {{"ЛДСП белая", 1}, {"ДВП", 2}, {"Акрил", 3}});
    make("TempTp.dbf", kTypes);
    make("TempSh.dbf", kSheets, {{2750, 2070, 2, 1}, {2800, 2070, 1, 1}, {2440, 1830, 3, 2}});
    make("TempSc.dbf", kScraps,
         {{"X1", 300, 200, 1, 1, QDate(2024, 3, 1)}, {"X2", 900, 500, 1, 1, QDate(2024, 3, 1)},
          {"X3", 300, 200, 1, 2, QDate(2024, 3, 1)}});

    // The part merge: equal parts become one with the summed quantity.
    Query::Exec("Insert into " + q("Group.dbf") + "\r\nSelect a.\"Name\", a.\"Length\", a.\"Width\", Sum(a.\"Many\") as NewMany, "
                "a.\"Rotate\", a.\"LBorder\", a.\"RBorder\", a.\"TBorder\", a.\"BBorder\", a.\"Material\" from " + q("Merge.dbf") +
                " a\rGroup by a.\"Name\", a.\"Length\", a.\"Width\", a.\"Rotate\", a.\"LBorder\", a.\"RBorder\", a.\"TBorder\", "
                "a.\"BBorder\", a.\"Material\"");
    // The two "Полка" rows with Rotate 0 merge, 2+3 giving 5. The one with Rotate 1 and the "Дно"
    // row stay separate, for 3 rows in all.
    auto merged = open("select * from " + q("Group.dbf") + " g where g.\"Name\"='Полка' and g.\"Rotate\"=0");
    ASSERT_EQ(merged->RecordCount(), 1);
    EXPECT_EQ(merged->FieldByName("Many")->AsInteger(), 5);
    EXPECT_EQ(open("select * from " + q("Group.dbf"))->RecordCount(), 3);

    // Whole-number columns divide as decimals too.
    auto area = open("select sum(g.\"Length\"*g.\"Width\"*g.\"Many\"/1000000) as Sq from " + q("Merge.dbf") + " g");
    // All columns are whole-number fields, yet the division keeps its fraction: six shelves of
    // 0.18 plus one bottom of 0.32 give 1.4.
    EXPECT_NEAR(area->FieldByName("Sq")->AsFloat(), 0.6 * 0.3 * 6 + 0.8 * 0.4, 1e-9);

    // The next material code of an empty base.
    auto mx = open("Select max(Code) as fldmax from " + q("TempTp.dbf") + " a");
    // max over an empty table is null, not zero, so a caller building the next code has to treat
    // null as "no codes yet".
    EXPECT_TRUE(mx->FieldByName("fldmax")->IsNull());

    // Warehouse statistics: a left join with REAL sums.
    auto st = open(QString("select m.\"Code\", m.\"Material\", sum(s.\"Width\"*s.\"Length\"*s.\"Many\"/1000000) as ShSquare "
                           "from %1 m left join %2 s on m.\"Code\"=s.\"Code\" group by m.\"Code\", m.\"Material\" "
                           "order by m.\"Material\"").arg(q("Types.dbf"), q("TempSh.dbf")));
    // The left join keeps every material. "Акрил" sorts first and has no sheets, so its sum is
    // null.
    ASSERT_EQ(st->RecordCount(), 3);
    EXPECT_EQ(st->FieldByName("Material")->AsString(), QString("Акрил"));
    EXPECT_TRUE(st->FieldByName("ShSquare")->IsNull());
    st->Next();
    EXPECT_EQ(st->FieldByName("Material")->AsString(), QString("ДВП"));
    // "ДВП" is code 2: one sheet kind, 2.44*1.83*3.
    EXPECT_NEAR(st->FieldByName("ShSquare")->AsFloat(), 2.44 * 1.83 * 3, 1e-9);
    st->Next();
    // Code 1 has two sheet kinds, 2.75*2.07*2 = 11.385 and 2.8*2.07*1 = 5.796.
    EXPECT_NEAR(st->FieldByName("ShSquare")->AsFloat(), 11.385 + 5.796, 1e-9);

    // Off-cut update and delete with an alias.
    Query::Exec("Update " + q("TempSc.dbf") + " a Set a.\"Many\"=a.\"Many\"+2 Where a.\"Name\"='X1'");
    // Only X3 fits: its area is 60000, both sides are under 400 and its code is 2. X1 has the same
    // size but code 1, so it stays.
    Query::Exec("Delete from " + q("TempSc.dbf") + " a\rWhere (a.\"Length\"*a.\"Width\")<100000 and (a.\"Length\"<400 and "
                "a.\"Width\"<400) and a.\"Code\"=2");
    auto sc = open("select * from " + q("TempSc.dbf") + " a order by a.\"Name\"");
    ASSERT_EQ(sc->RecordCount(), 2);
    // X1 comes first by name, its Many raised from 1 to 3 by the Update, and its date untouched.
    EXPECT_DOUBLE_EQ(sc->FieldByName("Many")->AsFloat(), 3);
    EXPECT_EQ(sc->FieldByName("Date")->AsDate(), QDate(2024, 3, 1));

    // A name with an apostrophe, bound as a parameter, stays text.
    Query::Exec("Insert into " + q("TempTp.dbf") + " Values(?, ?)", {"Дуб 'Сонома'", 4});
    // The apostrophes travel inside the bound value, so neither statement needs quote doubling.
    auto nm = open("select * from " + q("TempTp.dbf") + " t where t.\"Material\"=?", {"Дуб 'Сонома'"});
    ASSERT_EQ(nm->RecordCount(), 1);
    EXPECT_EQ(nm->FieldByName("Material")->AsString(), QString("Дуб 'Сонома'"));
    EXPECT_EQ(nm->FieldByName("Code")->AsInteger(), 4);
}

TEST_F(DbFiles, TextOrdersByCodePage1251WithoutCaseAndComparesWithoutTrailingBlanks)
{
    make("Types.dbf", kTypes, {{"яблоко", 1}, {"Ёлка", 2}, {"ель", 3}, {"Ель", 4}, {"Apple", 5}, {"банан", 6}});
    auto qry = open("Select * from " + q("Types.dbf") + " tp\rOrder by tp.\"Material\"");
    QStringList order;
    for (qry->First(); !qry->Eof(); qry->Next()) order << qry->FieldByName("Material")->AsString();
    // The expected order puts Latin before Cyrillic and ignores case. "Ель" comes before "ель",
    // and "Ёлка" comes after both.
    EXPECT_EQ(order, QStringList({"Apple", "банан", "Ель", "ель", "Ёлка", "яблоко"}));
    // The literal's trailing blanks are ignored in the comparison, so it matches the stored
    // "банан".
    EXPECT_EQ(open("select * from " + q("Types.dbf") + " t where t.\"Material\"='банан  '")->RecordCount(), 1);
}

TEST_F(DbFiles, PrintQueryJoinsPartsWithMaterialNames)
{
    make("Part.dbf", kGroup, {{"Бок", 720, 560, 2, 0, 1, 1, 0, 0, 2}, {"Дно", 800, 560, 1, 0, 0, 0, 0, 0, 1},
                              {"Полка", 700, 500, 3, 1, 0, 0, 0, 0, 9}});
    make("Types.dbf", kTypes, {{"ЛДСП белая", 1}, {"ДВП", 2}});
    auto all = open(QString("select a.*, m.\"Material\" as MatName from %1 a, %2 m\rwhere a.\"Material\"=m.\"Code\" "
                            "order by m.\"Material\", a.\"Name\"").arg(q("Part.dbf"), q("Types.dbf")));
    // Part "Полка" has material 9, which has no row in the types table, so the inner join drops
    // it.
    ASSERT_EQ(all->RecordCount(), 2);   // material 9 is not in the base
    // Ten part columns from a.* plus the MatName alias.
    EXPECT_EQ(all->FieldCount(), 11);
    // Ordered by material name, "ДВП" (code 2) comes first, and its only part is "Бок".
    EXPECT_EQ(all->FieldByName("MatName")->AsString(), QString("ДВП"));
    EXPECT_EQ(all->FieldByName("Name")->AsString(), QString("Бок"));
    EXPECT_EQ(all->FieldByName("LBorder")->AsInteger(), 1);
    auto one = open(QString("select a.*, m.\"Material\" as MatName from %1 a, %2 m where a.\"Material\"=m.\"Code\" "
                            " and a.\"Material\"=%3 order by m.\"Material\", a.\"Name\"").arg(q("Part.dbf"), q("Types.dbf")).arg(1));
    ASSERT_EQ(one->RecordCount(), 1);
    EXPECT_EQ(one->FieldByName("Name")->AsString(), QString("Дно"));
}

// A look-up by value ("Where Code=") is answered from an index kept with the
// table between statements. Whatever way the table changes, the next look-up
// finds the rows as they are: every statement, a cursor's post, a statement
// that fails and takes its changes back, another file put in its place, the
// file written over in place with its size and time kept, and two tables
// looked up in one statement. A stale index here is stock lost.
TEST_F(DbFiles, LookUpsByValueFollowEveryChangeOfTheTable)
{
    // Start: code 1 has the 2800 and 2750 sheets, and code 2 has the 3050 sheet.
    make("Sheets.dbf", kSheets, {{2800, 2070, 5, 1}, {2750, 1830, 2, 1}, {3050, 1830, 4, 2}});
    make("Types.dbf", kTypes, {{"ЛДСП", 1}, {"ДВП", 2}});
    // The sheets of a code as "length x width: count", in table order.
    auto sheetsOf = [&](int code) {
        QStringList out;
        // The code is bound as "?", so each call is a look-up by value on Code.
        auto qry = open("Select * from " + q("Sheets.dbf") + " a Where a.\"Code\"=?", {code});
        for (qry->First(); !qry->Eof(); qry->Next())
            out << QString("%1x%2:%3").arg(qry->FieldByName("Length")->AsInteger()).arg(qry->FieldByName("Width")->AsInteger())
                       .arg(qry->FieldByName("Many")->AsInteger());
        return out.join(' ');
    };
    // Two tables in one statement, each looked up by its own value.
    auto joined = [&](int code) {
        QStringList out;
        // Both placeholders get the same code, so each table is looked up by that value. Code 2
        // names "ДВП" until the last step.
        auto qry = open(QString("Select a.\"Length\", m.\"Material\" from %1 a, %2 m Where a.\"Code\"=? and m.\"Code\"=?")
                            .arg(q("Sheets.dbf"), q("Types.dbf")),
                        {code, code});
        for (qry->First(); !qry->Eof(); qry->Next())
            out << QString("%1 %2").arg(qry->FieldByName("Material")->AsString()).arg(qry->FieldByName("Length")->AsInteger());
        return out.join(", ");
    };
    // %1 is filled with the quoted sheets path.
    auto exec = [&](const QString &sql) { Query::Exec(sql.arg(q("Sheets.dbf"))); };
    // Bytes of a table of the same fields and as many rows: the same size.
    auto imageOf = [&](const QList<DbfField> &fields, const QList<QVariantList> &rows) {
        DbfFile t;
        t.fields = fields;
        for (const QVariantList &r : rows) t.rows << DbfRow{false, r};
        // serialize returns the bytes without writing. The steps that use it pair it with
        // three-row sheet files and two-row type files, the same counts make wrote.
        return t.serialize();
    };
    // what labels a failure. change runs before the checks. one, two and joinedTwo are the
    // expected answers of sheetsOf(1), sheetsOf(2) and joined(2).
    struct Step
    {
        const char *what;
        std::function<void()> change;
        QString one, two, joinedTwo;
    };
    // Each step's answers build on every earlier step, so the order matters. For example, "code
    // changed" moves the 2750 sheet to code 2, where it shows before 3050 in table order. "rows
    // deleted" then removes 2750 (Many 2) and 3050 (Many 4) and keeps 2440 (Many 7).
    const std::vector<Step> steps = {
        {"read", [] {}, "2800x2070:5 2750x1830:2", "3050x1830:4", "ДВП 3050"},
        {"row inserted", [&] { exec("Insert into %1 Values(2440, 1220, 7, 2)"); }, "2800x2070:5 2750x1830:2",
         "3050x1830:4 2440x1220:7", "ДВП 3050, ДВП 2440"},
        {"code changed", [&] { exec("Update %1 Set \"Code\"=2 Where \"Length\"=2750"); }, "2800x2070:5",
         "2750x1830:2 3050x1830:4 2440x1220:7", "ДВП 2750, ДВП 3050, ДВП 2440"},
        {"count changed", [&] { exec("Update %1 Set \"Many\"=\"Many\"-1 Where \"Code\"=1"); }, "2800x2070:4",
         "2750x1830:2 3050x1830:4 2440x1220:7", "ДВП 2750, ДВП 3050, ДВП 2440"},
        {"rows deleted", [&] { exec("Delete from %1 Where \"Code\"=2 and \"Many\"<5"); }, "2800x2070:4", "2440x1220:7",
         "ДВП 2440"},
        {"posted through a cursor",
         [&] {
             // A new cursor appends a code-1 sheet, then First returns to the 2800 row and moves
             // it to code 2. Code 1 is left with only the new 1830 sheet.
             auto t = table("Sheets.dbf");
             t->Open();
             t->Append();
             t->FieldByName("Length")->SetAsFloat(1830);
             t->FieldByName("Width")->SetAsFloat(1220);
             t->FieldByName("Many")->SetAsFloat(3);
             t->FieldByName("Code")->SetAsFloat(1);
             t->Post();
             t->First();
             t->Edit();
             t->FieldByName("Code")->SetAsFloat(2);
             t->Post();
         },
         "1830x1220:3", "2800x2070:4 2440x1220:7", "ДВП 2800, ДВП 2440"},
        {"a statement that failed",
         [&] {
             // 1e30 cannot be written in the 20-wide Length field. The whole Update fails,
             // including its Code=1 part, so the answers stay those of the step before.
             EXPECT_THROW(exec("Update %1 Set \"Code\"=1, \"Length\"=1e30 Where \"Code\"=2"), Error);
         },
         "1830x1220:3", "2800x2070:4 2440x1220:7", "ДВП 2800, ДВП 2440"},
        {"another file put in its place",
         [&] {
             QFile::remove(path("Sheets.dbf"));
             // The file is removed and written anew, with different rows under the same path.
             make("Sheets.dbf", kSheets, {{1000, 500, 1, 2}, {2000, 600, 2, 1}, {3000, 700, 3, 2}});
         },
         "2000x600:2", "1000x500:1 3000x700:3", "ДВП 1000, ДВП 3000"},
        {"written over in place, its size and time kept",
         [&] {
             // Size and modification time stay as they were, so a check of those two alone would
             // not see the new rows. The expected answers require the new ones.
             test::OverwriteKeepingSizeAndTime(path("Sheets.dbf"),
                                               imageOf(kSheets, {{1100, 500, 1, 1}, {2100, 600, 2, 2}, {3100, 700, 3, 1}}));
         },
         "1100x500:1 3100x700:3", "2100x600:2", "ДВП 2100"},
        {"both tables changed",
         [&] {
             // Every sheet becomes code 2 and the types swap codes, so code 1 has no sheets and
             // code 2 now names "ЛДСП".
             exec("Update %1 Set \"Code\"=2");
             test::OverwriteKeepingSizeAndTime(path("Types.dbf"), imageOf(kTypes, {{"ЛДСП", 2}, {"ДВП", 1}}));
         },
         "", "1100x500:1 2100x600:2 3100x700:3", "ЛДСП 1100, ЛДСП 2100, ЛДСП 3100"},
    };
    for (const Step &st : steps) {
        // Each change runs once, before both rounds of checks.
        st.change();
        // Asked twice: the second answer comes from the index the first made.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(sheetsOf(1), st.one) << st.what;
            EXPECT_EQ(sheetsOf(2), st.two) << st.what;
            EXPECT_EQ(joined(2), st.joinedTwo) << st.what;
        }
    }
}

TEST_F(DbFiles, DeletedRecordsStayUntilPacked)
{
    make("Types.dbf", kTypes, {{"a", 1}, {"b", 2}});
    auto t = table("Types.dbf");
    t->Open();
    // Deletes the first row by marking it. The file still holds both records, one of them flagged.
    t->Delete();
    DbfFile f = DbfFile::read(path("Types.dbf"));
    ASSERT_EQ(f.rows.size(), 2);
    EXPECT_EQ(f.liveCount(), 1);
    // Packing removes the flagged record from the file, and the cursor is left on the remaining
    // row, code 2.
    t->PackTable();
    EXPECT_EQ(DbfFile::read(path("Types.dbf")).rows.size(), 1);
    EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 2);
}

TEST_F(DbFiles, EqualOffcutsMergeIncludingUnnamedOnes)
{
    make("Pattern.dbf", kScraps);
    // Expected groups: the two unnamed rows (1+2 = 3), the three "О-1" rows of the earlier date
    // (1+4 = 5), and the "О-1" row of the later date on its own (1).
    make("TempSc.dbf", kScraps,
         {{QVariant(), 500, 300, 1, 5, QDate(2024, 3, 5)},
          {QVariant(), 500, 300, 2, 5, QDate(2024, 3, 5)},
          {"О-1", 500, 300, 1, 5, QDate(2024, 3, 5)},
          {"О-1", 500, 300, 4, 5, QDate(2024, 3, 5)},
          {"О-1", 500, 300, 1, 5, QDate(2024, 3, 6)}});
    // The empty template is copied to a working file that receives the grouped rows.
    copyFileAtomically(path("Pattern.dbf"), path("$$$.dbf"));
    Query::Exec("Insert into " + q("$$$.dbf") + "\r\nSelect a.\"Name\", a.\"Length\", a.\"Width\", Sum(a.\"Many\") as NewMany, "
                "a.\"Code\", a.\"Date\" from " + q("TempSc.dbf") + " a\r\nGroup by a.\"Name\", a.\"Length\", a.\"Width\", "
                "a.\"Code\", a.\"Date\"");
    auto r = open("select * from " + q("$$$.dbf") + " a order by a.\"Name\", a.\"Date\"");
    ASSERT_EQ(r->RecordCount(), 3);
    // Unnamed rows group together as one, and the null name sorts first.
    EXPECT_TRUE(r->FieldByName("Name")->IsNull());
    EXPECT_DOUBLE_EQ(r->FieldByName("Many")->AsFloat(), 3);
    r->Next();
    EXPECT_DOUBLE_EQ(r->FieldByName("Many")->AsFloat(), 5);
    EXPECT_EQ(r->FieldByName("Date")->AsDate(), QDate(2024, 3, 5));
    // The stock off-cut of a map: found by size, material and name, lowered.
    const QString where = "Where sc.\"Length\"=500 and \rsc.\"Width\"=300 and \rsc.\"Code\"=5 and sc.\"Name\"=?";
    // Both "О-1" rows match size, code and name, whatever their date, so both get Many 2. Carriage
    // returns serve as separators.
    Query::Exec("Update " + q("$$$.dbf") + " sc\rSet sc.\"Many\"=2\r" + where, {"О-1"});
    auto after = open("select * from " + q("$$$.dbf") + " sc " + where, {"О-1"});
    ASSERT_EQ(after->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(after->FieldByName("Many")->AsFloat(), 2);
}

TEST_F(DbFiles, NamedParametersAndErrors)
{
    make("TempTp.dbf", kTypes);
    Query ins;
    ins.SetSQL("Insert into " + q("TempTp.dbf") + " Values(:name, :code)");
    // The value carries both an apostrophe and double quotes. Bound by name, it is stored as
    // given.
    ins.SetParam("name", "O'Brien \"x\"");
    ins.SetParam("code", 12);
    ins.ExecSQL();
    EXPECT_EQ(ins.RowsAffected(), 1);
    Query sel;
    sel.SetSQL("select * from " + q("TempTp.dbf") + " t where t.\"Material\"=:name");
    sel.SetParam("name", "O'Brien \"x\"");
    sel.Open();
    ASSERT_EQ(sel.RecordCount(), 1);
    EXPECT_EQ(sel.FieldByName("Code")->AsInteger(), 12);
    // A select result cannot be modified, so Edit throws rather than changing the file.
    EXPECT_FALSE(sel.CanModify());
    EXPECT_THROW(sel.Edit(), Error);
    // A number too long for its field fails the whole statement; nothing is written.
    EXPECT_THROW(Query::Exec("Insert into " + q("TempTp.dbf") + " Values('a', 1), ('b', 12345678901)"), Error);
    // The first row of the failed insert is not written either. Only the earlier insert's row is
    // in the file.
    EXPECT_EQ(DbfFile::read(path("TempTp.dbf")).rows.size(), 1);
    // A statement on a file that does not exist throws.
    EXPECT_THROW(Query::Exec("select * from " + q("Missing.dbf")), Error);
    // A misspelt statement makes OpenQuery return nullptr rather than throw.
    EXPECT_EQ(OpenQuery("selec * from " + q("TempTp.dbf")), nullptr);
}

TEST_F(DbFiles, WorkingCopyFromTemplateAndInsertSelect)
{
    make("Pattern.dbf", kScraps);
    make("Scraps.dbf", kScraps, {{"Н1", 300, 200, 1, 1, QDate(2024, 3, 5)}});
    // The template is copied over the working file, and the store is told the path's content was
    // replaced.
    copyFileAtomically(path("Pattern.dbf"), path("TempSc.dbf"));
    TableStore::invalidate(path("TempSc.dbf"));
    // select * fills the columns by position, since both files share one layout.
    Query::Exec("Insert into " + q("TempSc.dbf") + "\r\nSelect * from " + q("Scraps.dbf"));
    auto t = table("TempSc.dbf");
    t->Open();
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), QString("Н1"));
    EXPECT_EQ(t->FieldByName("Date")->AsDate(), QDate(2024, 3, 5));
    // A date typed as text goes into a D field.
    Query::Exec("Insert into " + q("TempSc.dbf") + " Values('Н2', 1, 1, 1, 1, '06.03.2024')");
    // After Refresh, Last reaches the inserted row. The text date in it was stored as a D value.
    t->Refresh();
    t->Last();
    EXPECT_EQ(t->FieldByName("Date")->AsDate(), QDate(2024, 3, 6));
    // Copying the template over the open table empties it for the cursor too.
    copyFileAtomically(path("Pattern.dbf"), path("TempSc.dbf"));
    // The cursor stays open across the copy. After invalidate, the emptied file shows through it
    // with no reopen.
    TableStore::invalidate(path("TempSc.dbf"));
    EXPECT_EQ(t->RecordCount(), 0);
}

TEST_F(DbFiles, MissingParametersRaise)
{
    // One row with code 1. Each case below differs only in how the parameters are supplied.
    make("Types.dbf", kTypes, {{"ДСП", 1}});
    // Positional: one value for two "?".
    EXPECT_THROW(open("select * from " + q("Types.dbf") + " where CODE = ? or CODE = ?", {1}), Error);
    // With both values bound, code 1 matches and code 2 has no row, giving 1.
    EXPECT_EQ(open("select * from " + q("Types.dbf") + " where CODE = ? or CODE = ?", {1, 2})->RecordCount(), 1);
    // Named.
    EXPECT_THROW(open("select * from " + q("Types.dbf") + " where CODE = :Code"), Error);
}
