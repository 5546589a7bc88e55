// The part-base document: header and table, new / open / save / merge, the
// faults it mends, totals.
#include "data/imports/partlists.h"
#include "data/partbase/pairsave.h"
#include "data/partbase/partbasedoc.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/samefile.h"
#include "platform/db/query.h"
#include "platform/db/schema.h"
#include "platform/db/tablestore.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "platform/testsupport/names.h"
#include "platform/testsupport/errors.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/spellings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <limits>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// One row of a part-base table as these tests compare it: name, length, width, the MANY count and
// the material code. The defaulted == lets whole lists of rows be compared in file order with one
// EXPECT_EQ.
struct Part
{
    QString name;
    // many is the count that merges sum and that the 65535 limit applies to; material is the code
    // that SetMaterialFilter selects on.
    int length, width, many, material;
    bool operator==(const Part &) const = default;
};

// Each test gets its own temporary program folder. It holds the created folders, the templates
// written there and a settings file. Every document made by doc() shares these paths and settings,
// so documents within one test can see each other as open windows.
class PartBase : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;

    // The order matters: folders must exist before templates are written into the pattern folder,
    // and the group template must be there before any NewGroup or GroupTemplateFile copy.
    void SetUp() override
    {
        paths = std::make_unique<Paths>(dir.path());
        paths->CreateFolders();
        writeMissingTemplates(paths->PatternFolder());
        settings = std::make_unique<Settings>(paths->SettingsFile());
    }
    // A fresh document that has nothing opened yet; the caller must still call NewGroup,
    // LoadFromFile or OpenModel before it has a table.
    std::unique_ptr<PartBaseDocument> doc() { return std::make_unique<PartBaseDocument>(*paths, settings.get()); }
    // Appends and posts one row through the document's live table and sets only the five compared
    // fields. Every other field keeps whatever a new record gets, such as the border and rotate
    // defaults from settings and the material from the filter.
    static void add(PartBaseDocument &d, const Part &p)
    {
        Table &t = d.table();
        t.Append();
        t.FieldByName("NAME")->SetAsString(p.name);
        t.FieldByName("LENGTH")->SetAsInteger(p.length);
        t.FieldByName("WIDTH")->SetAsInteger(p.width);
        t.FieldByName("MANY")->SetAsInteger(p.many);
        t.FieldByName("MATERIAL")->SetAsInteger(p.material);
        t.Post();
    }
    // Rows of a table file in file order.
    static QList<Part> rowsOf(const QString &path)
    {
        // Opens a Table of its own on the file's folder and name, so the rows come from the file,
        // not from a document's cursor or filter.
        Table t;
        t.SetDatabaseName(QFileInfo(path).absolutePath());
        t.SetTableName(QFileInfo(path).fileName());
        t.Open();
        QList<Part> out;
        for (t.First(); !t.Eof(); t.Next())
            out.append({t.FieldByName("NAME")->AsString(), t.FieldByName("LENGTH")->AsInteger(),
                        t.FieldByName("WIDTH")->AsInteger(), t.FieldByName("MANY")->AsInteger(),
                        t.FieldByName("MATERIAL")->AsInteger()});
        return out;
    }
    // The groups folder path is joined by plain concatenation, so it must already end in a
    // separator.
    QString groups(const QString &name) const { return paths->GroupsFolder() + name; }
    // A titled part base with the given parts, saved under `name`.
    std::unique_ptr<PartBaseDocument> saved(const QString &name, const QList<Part> &parts)
    {
        // The returned document stays open on the saved pair. Tests edit and save it again, and
        // while it lives its files count as open in another window.
        auto d = doc();
        d->NewGroup();
        for (const Part &p : parts) add(*d, p);
        d->SaveToFile(groups(name));
        return d;
    }
    // A file that cannot be opened reads as an empty string, so a missing file compares equal to
    // an empty one; the bytes are decoded as cp1251.
    static QString readText(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return fromCp1251(f.readAll());
    }
};

// The shelf and the side share material 1 and the door has material 2. The filter, copy and
// replace tests rely on this split: filter 1 shows the shelf and the side, filter 2 only the door.
const Part kShelf{"Полка", 600, 300, 2, 1};
const Part kSide{"Бок", 720, 560, 2, 1};
const Part kDoor{"Дверь", 716, 396, 1, 2};

} // namespace

TEST_F(PartBase, NewPartBasesCountUpAndLoseTheirTableWhenClosed)
{
    // The counter is read before both NewGroup calls, so the expected name does not depend on
    // earlier tests: if it reads 5, the second table must be "7$Gr.dbf".
    const int before = PartBaseDocument::UntitledCounter();
    QString first;
    {
        auto a = doc();
        a->NewGroup();
        auto b = doc();
        b->NewGroup();
        EXPECT_EQ(QFileInfo(b->TablePath).fileName(), QStringLiteral("%1$Gr.dbf").arg(before + 2));
        EXPECT_EQ(b->DocumentName, b->TablePath);
        EXPECT_TRUE(b->Untitled);
        EXPECT_TRUE(b->Modified);
        EXPECT_EQ(b->Caption(), "База деталей: <без названия>");
        // The first document's path is kept so the check below runs after both documents are
        // destroyed at the closing brace, when an untitled temporary table must be deleted.
        first = a->TablePath;
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST_F(PartBase, OpenFailuresLeaveNothingOpen)
{
    struct Case { const char *what; QString header; QString text; std::string message; };
    const std::string missing = "Ошибка чтения группы деталей!\rНе найден файл данных.";
    // A zero-byte file stands where a table should be; the table reader reports it as truncated,
    // with "0 bytes" in the message.
    QFile(paths->GroupsFolder() + "bad.dbf").open(QIODevice::WriteOnly);   // an empty file, not a table
    const QList<Case> cases = {
        {"no header", groups("none.kdx"), QString(), missing},
        {"table missing", groups("a.kdx"), "[Header]\r\nFName=gone.dbf\r\n", missing},
        {"no FName", groups("b.kdx"), "[Header]\r\n", missing},
        {"broken table", groups("c.kdx"), "[Header]\r\nFName=bad.dbf\r\n",
         "Ошибка чтения группы деталей!\rФайл \"" + QDir::toNativeSeparators(groups("bad.dbf")).toStdString()
             + "\" обрезан: заголовок таблицы неполон (в файле 0 байт)."},
    };
    for (const Case &c : cases) {
        // The "no header" case has empty text, so no file is written and the load meets a missing
        // header.
        if (!c.text.isEmpty()) {
            QFile f(c.header);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(toCp1251(c.text));
        }
        auto d = doc();
        // After each refused load the document must hold no table and no path, so nothing is left
        // open.
        EXPECT_EQ(test::ErrorOf([&] { d->LoadFromFile(c.header); }), c.message) << c.what;
        EXPECT_FALSE(d->HasTable()) << c.what;
        EXPECT_TRUE(d->TablePath.isEmpty()) << c.what;
    }
}

TEST_F(PartBase, UntitledSaveMovesTheTableBesideTheHeader)
{
    auto d = doc();
    d->NewGroup();
    // The temporary table path is kept to check that the save moves it away rather than copying
    // it.
    const QString temp = d->TablePath;
    add(*d, kShelf);
    d->SaveToFile(groups("Кухня.kdx"));
    EXPECT_TRUE(QFileInfo::exists(groups("Кухня.dbf")));
    EXPECT_FALSE(QFileInfo::exists(temp));
    // FName holds the bare table name, which is the header stem with .dbf: "Кухня.kdx" gives
    // "Кухня.dbf".
    EXPECT_EQ(TIniFile(groups("Кухня.kdx")).ReadString("Header", "FName", ""), "Кухня.dbf");
    EXPECT_FALSE(d->Untitled);
    EXPECT_FALSE(d->Modified);
    EXPECT_EQ(d->Caption(), "База деталей: Кухня.kdx");
    EXPECT_EQ(rowsOf(groups("Кухня.dbf")), QList<Part>{kShelf});

    // A second document reads the pair back from disk, showing that header and table agree after
    // the move.
    auto again = doc();
    again->LoadFromFile(groups("Кухня.kdx"));
    EXPECT_EQ(again->table().RecordCount(), 1);
}

TEST_F(PartBase, SaveAsKeepsTheOldFilesWithTheirLastSavedContents)
{
    auto d = saved("old.kdx", {kShelf});
    add(*d, kSide);
    // Filter 2 would show neither the shelf nor the side, yet the new table holds both, so save-as
    // copies the whole table rather than the filtered view.
    d->SetMaterialFilter(2);   // the copy still takes every part
    d->SaveToFile(groups("new.kdx"));
    // The old pair keeps what it held at its last save, while the document has moved over to the
    // new pair and is no longer modified.
    EXPECT_EQ(rowsOf(groups("old.dbf")), QList<Part>{kShelf});
    EXPECT_EQ(rowsOf(groups("new.dbf")), (QList<Part>{kShelf, kSide}));
    EXPECT_TRUE(SameFile(d->DocumentName, groups("new.kdx")));
    EXPECT_TRUE(SameFile(d->table().FullPath(), groups("new.dbf")));
    EXPECT_FALSE(d->Modified);
}

TEST_F(PartBase, SaveAsOwnNameIsAPlainSave)
{
    auto d = saved("own.kdx", {kShelf});
    add(*d, kSide);
    // Saving under the name the document already has behaves as a plain save: the same table is
    // rewritten and stays active.
    d->SaveToFile(groups("own.kdx"));
    EXPECT_EQ(rowsOf(groups("own.dbf")), (QList<Part>{kShelf, kSide}));
    EXPECT_TRUE(d->table().Active());
    EXPECT_FALSE(d->Modified);
}

TEST_F(PartBase, SaveNeverTouchesAnotherWindowsFiles)
{
    auto other = saved("busy.kdx", {kShelf});
    // Its files by every spelling: through a link to the folder, "..", a
    // link to the header itself (a trailing slash names no header to save).
    QStringList targets = test::SpellingsOf(dir.path(), groups("busy.kdx"));
    // Spellings ending in a slash name a folder, not a header, so they are dropped.
    targets.removeIf([](const QString &t) { return t.endsWith(QLatin1Char('/')); });
    // Names without the .kdx ending are tried too, so the ending that the save adds must lead them
    // to the same busy header, directly or through the "via~" link.
    targets << groups("busy") << dir.path() + "/via~/Groups/busy";
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        auto d = doc();
        d->NewGroup();
        add(*d, kDoor);
        const QString temp = d->TablePath;
        // Every refusal must leave the new document untitled, on its own temporary table, with its
        // one row.
        EXPECT_NE(test::ErrorOf([&] { d->SaveToFile(target); }).find("открыта в другом окне"), std::string::npos);
        EXPECT_TRUE(d->Untitled);
        EXPECT_EQ(d->TablePath, temp);
        EXPECT_EQ(d->table().RecordCount(), 1);
    }
    // After all the refused targets, the other window's table still has exactly the row it was
    // saved with.
    EXPECT_EQ(rowsOf(groups("busy.dbf")), QList<Part>{kShelf});
}

TEST_F(PartBase, HeaderAlwaysEndsInKdxSoItIsNeverItsOwnTable)
{
    auto d = doc();
    d->NewGroup();
    add(*d, kShelf);
    // A name ending in .dbf still gets .kdx appended: "list.dbf" gives the header "list.dbf.kdx"
    // and the table "list.dbf.dbf". The header therefore never has the table's name.
    d->SaveToFile(groups("list.dbf"));
    EXPECT_TRUE(SameFile(d->DocumentName, groups("list.dbf.kdx")));
    EXPECT_EQ(rowsOf(groups("list.dbf.dbf")), QList<Part>{kShelf});
    auto again = doc();
    again->LoadFromFile(groups("list.dbf.kdx"));
    EXPECT_EQ(again->table().RecordCount(), 1);
}

TEST_F(PartBase, FailedSaveKeepsThePreviousTable)
{
    auto d = doc();
    d->NewGroup();
    add(*d, kShelf);
    add(*d, kSide);
    const QString temp = d->TablePath;
    // The program's message, and why.
    EXPECT_EQ(test::ErrorOf([&] { d->SaveToFile(dir.path() + "/no/such/folder/x.kdx"); }),
              "Ошибка сохранения группы деталей!\r\rПопробуйте изменить название файла\rи сохранить ещё раз."
              "\rПапка или файл не найдены.");
    // The failed save leaves the document as before: untitled, on the same temporary table,
    // active, with both rows.
    EXPECT_TRUE(d->Untitled);
    EXPECT_EQ(d->TablePath, temp);
    EXPECT_TRUE(d->table().Active());
    EXPECT_TRUE(SameFile(d->table().FullPath(), temp));
    EXPECT_EQ(d->table().RecordCount(), 2);
    // And it can still be saved afterwards.
    d->SaveToFile(groups("x.kdx"));
    EXPECT_EQ(rowsOf(groups("x.dbf")).size(), 2);
}

TEST_F(PartBase, FNameIsReducedToABareFileName)
{
    // A real table is placed outside the groups folder, so a path that escaped the folder would
    // find something; the expectations show that this file is never chosen.
    const QString outside = dir.path() + "/secret.dbf";
    QFile::copy(paths->GroupTemplateFile(), outside);
    QFile::copy(paths->GroupTemplateFile(), groups("inside.dbf"));
    struct Case { QString fname; QString expected; };
    // HeaderTable keeps only the last name of FName and joins it to the header's folder.
    // "..\\secret.dbf", "../secret.dbf" and an absolute outside path all become Groups/secret.dbf,
    // and a drive path with backslashes becomes Groups/inside.dbf. ".." leaves no name and gives
    // an empty string.
    const QList<Case> cases = {
        {"inside.dbf", groups("inside.dbf")},
        {"..\\secret.dbf", groups("secret.dbf")},
        {"../secret.dbf", groups("secret.dbf")},
        {outside, groups("secret.dbf")},
        {"C:\\Groups\\inside.dbf", groups("inside.dbf")},
        {"..", QString()},
    };
    for (const Case &c : cases) {
        TIniFile(groups("h.kdx")).WriteString("Header", "FName", c.fname);
        EXPECT_EQ(PartBaseDocument::HeaderTable(groups("h.kdx")), c.expected) << c.fname.toStdString();
    }
    // The loop leaves ".." in FName, so the open must fail; ErrorOf returns "(no error)" when
    // nothing is thrown.
    auto d = doc();
    EXPECT_NE(test::ErrorOf([&] { d->LoadFromFile(groups("h.kdx")); }), "(no error)");
}

TEST_F(PartBase, ModelsListRoundTripsAwkwardNamesAndReadsOldHeaders)
{
    // The entries cover a comma, embedded quotes and an empty name. Each must come back unchanged,
    // and each is written as a quoted name followed by a count.
    const QList<ModelEntry> models = {{"Шкаф", "2"}, {"Стол, обеденный", "1"}, {"Комод \"Люкс\"", "3"}, {"", "0"}};
    PartBaseDocument::WriteHeader(groups("m.kdx"), "m.dbf", models);
    EXPECT_EQ(PartBaseDocument::ReadModels(groups("m.kdx")), models);
    EXPECT_TRUE(readText(groups("m.kdx")).contains("0=\"Шкаф\",2\r\n"));

    // Empty list: an empty section.
    PartBaseDocument::WriteHeader(groups("e.kdx"), "e.dbf", {});
    EXPECT_TRUE(readText(groups("e.kdx")).contains("[ModelsList]\r\n"));
    EXPECT_TRUE(PartBaseDocument::ReadModels(groups("e.kdx")).isEmpty());

    // Headers written before: the name quoted as it stood.
    QFile f(groups("old.kdx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header written by hand in the older form, with quoted names and counts, reads into entries
    // in key order.
    f.write(toCp1251("[Header]\r\nFName=old.dbf\r\n[ModelsList]\r\n0=\"Шкаф\",2\r\n1=\"Тумба прикроватная\",1\r\n"));
    f.close();
    EXPECT_EQ(PartBaseDocument::ReadModels(groups("old.kdx")),
              (QList<ModelEntry>{{"Шкаф", "2"}, {"Тумба прикроватная", "1"}}));

    // Every name as it stands: a line break forges no key and no section,
    // each name keeps its place and the header its table.
    QList<ModelEntry> awkward, kept;
    for (const QString &name : test::AwkwardNames()) {
        // The expected list holds each name as an ini file keeps it (per AsIniKeepsIt), with
        // counts taken from the position so any shift in order shows.
        awkward.append({name, QString::number(awkward.size() + 1)});
        kept.append({test::AsIniKeepsIt(name), QString::number(kept.size() + 1)});
    }
    PartBaseDocument::WriteHeader(groups("a.kdx"), "a.dbf", awkward);
    // Clearing the ini cache makes the reads below go by the file as written.
    TIniFile::ClearCache();
    EXPECT_EQ(PartBaseDocument::ReadModels(groups("a.kdx")), kept);
    // Only the two sections exist, so no name with a line break or bracket created a section, and
    // the header still points at its own table.
    EXPECT_EQ(TIniFile(groups("a.kdx")).ReadSections(), (QStringList{"Header", "ModelsList"}));
    EXPECT_EQ(PartBaseDocument::HeaderTable(groups("a.kdx")), groups("a.dbf"));
}

TEST_F(PartBase, EqualModelNamesJoinWithoutRegardToCase)
{
    struct Case { QList<ModelEntry> in, out; };
    // Names join when they are equal ignoring case. The first spelling and first position are kept
    // and counts are summed: Шкаф 1 + шкаф 2 gives Шкаф 3, A 2 + a 5 gives A 7. A non-numeric
    // count adds nothing: Стол 1 + СТОЛ x gives Стол 1.
    const QList<Case> cases = {
        {{{"Шкаф", "1"}, {"шкаф", "2"}}, {{"Шкаф", "3"}}},
        {{{"Стол", "1"}, {"Шкаф", "2"}, {"СТОЛ", "x"}}, {{"Стол", "1"}, {"Шкаф", "2"}}},
        {{{"A", "2"}, {"b", "1"}, {"a", "5"}, {"B", "1"}}, {{"A", "7"}, {"b", "2"}}},
        {{}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(PartBaseDocument::MergeModelLists(c.in), c.out);
}

TEST_F(PartBase, MergeIntoItselfTwiceTriplesEqualParts)
{
    auto d = saved("self.kdx", {kShelf, kDoor});
    d->Models = {{"Шкаф", "1"}};
    d->SaveToFile();
    // The count 2 adds the source's parts twice. The shelf goes 2 + 2×2 = 6, the door 1 + 2×1 = 3
    // and Шкаф 1 + 2×1 = 3. Equal parts are joined into the existing rows, so there are still two
    // records.
    d->Merge(groups("self.kdx"), 2);
    QList<Part> rows = rowsOf(d->TablePath);
    std::sort(rows.begin(), rows.end(), [](const Part &a, const Part &b) { return a.name < b.name; });
    EXPECT_EQ(rows, (QList<Part>{{"Дверь", 716, 396, 3, 2}, {"Полка", 600, 300, 6, 1}}));
    EXPECT_EQ(d->Models, (QList<ModelEntry>{{"Шкаф", "3"}}));
    EXPECT_TRUE(d->table().Active());
    EXPECT_EQ(d->table().RecordCount(), 2);
    // The merge's temporary table is gone once it finishes.
    EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "$Merge$.dbf"));
}

// Model counts of a header as any file could carry them, past what a number
// holds either way, merged several times and summed: the merge goes through
// with the counts bounded instead of wrapping round.
TEST_F(PartBase, ModelCountsOfAnyHeaderMergeWithoutWrappingRound)
{
    // These are the extreme values of a signed 64-bit count, and bound is the value the merged
    // counts are held to.
    const QString huge = "9223372036854775807", least = "-9223372036854775808";
    const QString bound = "9000000000000000";
    auto other = saved("models.kdx", {kShelf});
    other->Models = {{"Шкаф", huge}, {"Стол", least}, {"Тумба", "4611686018427387904"}};
    other->SaveToFile();
    auto d = saved("own.kdx", {kDoor});
    d->Models = {{"Шкаф", huge}, {"Тумба", "3"}};
    d->SaveToFile();
    ASSERT_EQ(test::ErrorOf([&] { d->Merge(groups("models.kdx"), 3); }), "(no error)");
    // Worked through: Шкаф is huge + 3×huge and stops at bound, Тумба is 3 + 3×4611686018427387904
    // and stops at bound, and Стол is 3×least and stops at -bound. The own entries come first,
    // then those new from the other header.
    EXPECT_EQ(d->Models, (QList<ModelEntry>{{"Шкаф", bound}, {"Тумба", bound}, {"Стол", "-" + bound}}));
    EXPECT_EQ(PartBaseDocument::MergeModelLists({{"A", huge}, {"a", huge}, {"A", "1"}}),
              (QList<ModelEntry>{{"A", bound}}));
}

TEST_F(PartBase, FailedMergeLosesNoParts)
{
    auto d = saved("keep.kdx", {kShelf, kSide});
    // The other document names a file that is not a table.
    QFile bad(groups("bad.dbf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table");
    bad.close();
    // The other header points at a file that exists but holds text, not a table.
    TIniFile(groups("bad.kdx")).WriteString("Header", "FName", "bad.dbf");
    // Refused before anything is gathered, with the file and why.
    const QString told = QString::fromStdString(test::ErrorOf([&] { d->Merge(groups("bad.kdx"), 1); }));
    // The refusal names the bad table by its native path. Both the file on disk and the open table
    // keep their two rows.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Ошибка слияния баз!\r"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(groups("bad.dbf")))) << told.toStdString();
    EXPECT_EQ(rowsOf(groups("keep.dbf")), (QList<Part>{kShelf, kSide}));
    EXPECT_EQ(d->table().RecordCount(), 2);

    TIniFile(groups("gone.kdx")).WriteString("Header", "FName", "gone.dbf");
    // A header whose table does not exist gives a shorter message and likewise leaves the rows
    // alone.
    EXPECT_EQ(test::ErrorOf([&] { d->Merge(groups("gone.kdx"), 1); }), "Файл данных отсутствует!");
    EXPECT_EQ(d->table().RecordCount(), 2);
}

// A merge takes no more copies of one part than a run takes, as every other
// road to a part's quantity: sums past 65535 (two bases, or one base merged
// several times) refuse the merge with the part named before anything is
// kept, in the window's table, its header or its models list; 65535 goes in.
TEST_F(PartBase, AMergeThatSumsPastWhatARunTakesIsRefusedWithThePartNamed)
{
    // The message names the part and the field limit.
    const QString refused =
        "Ошибка слияния баз!\rДеталь \"Бок\": Значение поля \"Количество\" не может быть больше 65535.";
    const struct
    {
        const char *what;
        int own, other, count;
        bool titled;
        QString message;
    } cases[] = {
        {"40000 and 40000", 40000, 40000, 1, true, refused},
        {"untitled, 40000 and 40000", 40000, 40000, 1, false, refused},
        {"10000 and 3 x 20000", 10000, 20000, 3, true, refused},
        {"30000 and 35535", 30000, 35535, 1, true, {}},
        {"5535 and 3 x 20000", 5535, 20000, 3, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto other = saved("other.kdx", {kShelf, {"Бок", 720, 560, c.other, 1}});
        other->Models = {{"Шкаф", "1"}};
        other->SaveToFile();
        std::unique_ptr<PartBaseDocument> d;
        if (c.titled) {
            d = saved("own.kdx", {{"Бок", 720, 560, c.own, 1}, kDoor});
        } else {
            d = doc();
            d->NewGroup();
            add(*d, {"Бок", 720, 560, c.own, 1});
            add(*d, kDoor);
            // The untitled document's rows are applied to its temporary table, so the bytes read
            // below are a real before-state for the refused merge.
            d->ApplyUpdates();
        }
        // The table and header bytes are snapshotted, so a refused merge can be shown to write
        // nothing. In the untitled case own.kdx is not this document's header, and the check only
        // shows it is untouched.
        const QByteArray table = readText(d->TablePath).toUtf8(), header = readText(groups("own.kdx")).toUtf8();
        EXPECT_EQ(test::ErrorOf([&] { d->Merge(groups("other.kdx"), c.count); }),
                  c.message.isEmpty() ? std::string("(no error)") : c.message.toStdString());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(readText(d->TablePath).toUtf8(), table);
            EXPECT_EQ(readText(groups("own.kdx")).toUtf8(), header);
            // The document's models start empty, and a refused merge must not have taken the
            // other's Шкаф entry.
            EXPECT_TRUE(d->Models.isEmpty());
            EXPECT_EQ(d->table().RecordCount(), 2);
        } else {
            int side = 0;
            for (const Part &p : rowsOf(d->TablePath))
                if (p.name == "Бок") side = p.many;
            EXPECT_EQ(side, 65535);
        }
        // Both temporary merge tables must be gone whether the merge was refused or went through.
        EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "$Merge$.dbf"));
        EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "$Merge2$.dbf"));
    }
}

TEST_F(PartBase, ModelOpensWithoutATransientHeaderAndSavesInPlace)
{
    const QString table = paths->CatalogFolder() + "mdl0.dbf";
    QFile::copy(paths->GroupTemplateFile(), table);
    auto d = doc();
    // A model opens its catalog table directly by stem, with the model name as caption and no
    // header file beside it.
    d->OpenModel("Шкаф-купе", "mdl0");
    EXPECT_EQ(d->Caption(), "Шкаф-купе");
    EXPECT_FALSE(QFileInfo::exists(paths->CatalogFolder() + "tmp.ini"));
    add(*d, kShelf);
    d->SaveToFile();
    EXPECT_EQ(rowsOf(table), QList<Part>{kShelf});
    // The save writes the catalog table in place and leaves no other file in the catalog folder.
    EXPECT_EQ(QDir(paths->CatalogFolder()).entryList(QDir::Files), QStringList{"mdl0.dbf"});

    auto twice = doc();
    // A second document cannot open the same model while the first holds it.
    EXPECT_EQ(test::ErrorOf([&] { twice->OpenModel("Шкаф-купе", "mdl0"); }), "Модель \"Шкаф-купе\" уже открыта.");
    // A stem that is not a bare name opens nothing outside the catalog.
    QFile::copy(paths->GroupTemplateFile(), dir.path() + "/outside.dbf");
    // A relative stem with ".." and an absolute stem both fail as a missing data file, although a
    // table does exist at that outside path.
    for (const QString &stem : {QString("../outside"), dir.path() + "/outside"})
        EXPECT_EQ(test::ErrorOf([&] { twice->OpenModel("Чужая", stem); }),
                  "Ошибка чтения группы деталей!\rНе найден файл данных.");
    d.reset();
    // The model's table survives its document being destroyed, unlike an untitled group's
    // temporary table.
    EXPECT_TRUE(QFileInfo::exists(table));   // a model's table is never a temporary one
}

TEST_F(PartBase, FindOpenGroupAndTable)
{
    auto d = saved("find.kdx", {kShelf});
    EXPECT_EQ(PartBaseDocument::FindOpenGroup(groups("find.kdx")), d.get());
    // The lookup ignores letter case in both the folder and the file name: "/groups/FIND.dbf"
    // finds the table saved as "/Groups/find.dbf".
    EXPECT_EQ(PartBaseDocument::FindGroupByTable(groups("FIND.dbf").replace("/Groups/", "/groups/")), d.get());
    EXPECT_EQ(PartBaseDocument::FindGroupByTable(groups("find.DBF")), d.get());
    EXPECT_EQ(PartBaseDocument::FindOpenGroup(groups("other.kdx")), nullptr);
    // One part base by every path to it.
    for (const QString &header : test::SpellingsOf(dir.path(), groups("find.kdx")))
        EXPECT_EQ(PartBaseDocument::FindOpenGroup(header), d.get()) << header.toStdString();
    for (const QString &table : test::SpellingsOf(dir.path(), groups("find.dbf")))
        EXPECT_EQ(PartBaseDocument::FindGroupByTable(table), d.get()) << table.toStdString();
}

// The files of a pair are saved beside their header by whatever path to
// that folder they are named; a file of another folder is refused.
TEST_F(PartBase, APairIsSavedBesideItsHeaderByEveryPathToTheFolder)
{
    const QString header = groups("pair.kdx");
    int round = 0;
    // Each round names the table through another spelling of the groups folder, while the header
    // keeps its plain path.
    for (const QString &folder : test::SpellingsOf(dir.path(), QDir::cleanPath(paths->GroupsFolder()))) {
        SCOPED_TRACE(folder.toStdString());
        // The bytes differ each round, so a write that went elsewhere would leave the previous
        // round's text and fail the check.
        const QByteArray bytes = "round " + QByteArray::number(++round);
        SavePair(header, {{QDir(folder).filePath("pair.dbf"), bytes}, {header, bytes}});
        EXPECT_EQ(readText(groups("pair.dbf")), QString::fromLatin1(bytes));
        EXPECT_EQ(readText(header), QString::fromLatin1(bytes));
    }
    // A table in the parent folder is not beside the header, so SavePair refuses it and creates no
    // file there.
    EXPECT_NE(test::ErrorOf([&] { SavePair(header, {{dir.path() + "/pair.dbf", "x"}}); }), "(no error)");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pair.dbf"));
}

TEST_F(PartBase, NewRecordsTakeTheDefaultsAndTheFilter)
{
    // These settings become the defaults that Append gives each new record.
    settings->Set(key::LBorder, 3);
    settings->Set(key::BBorder, 4);
    settings->Set(key::RotateDefault, 2);
    settings->Set(key::DefMaterial, 7);
    auto d = doc();
    d->NewGroup();
    d->Modified = false;
    // Filter 999 shows every material, so a new record takes the default material 7. Any other
    // filter puts its own code into the new record: 5 here.
    for (int filter : {999, 5}) {
        d->SetMaterialFilter(filter);
        Table &t = d->table();
        t.Append();
        EXPECT_EQ(t.FieldByName("LBORDER")->AsInteger(), 3);
        EXPECT_EQ(t.FieldByName("RBORDER")->AsInteger(), 0);
        EXPECT_EQ(t.FieldByName("BBORDER")->AsInteger(), 4);
        EXPECT_EQ(t.FieldByName("ROTATE")->AsInteger(), 2);
        EXPECT_EQ(t.FieldByName("RotateName")->AsString(), "один для всех");
        EXPECT_EQ(t.FieldByName("MATERIAL")->AsInteger(), filter == 999 ? 7 : 5);
        t.Cancel();
    }
    // Modified ends true even though each append is cancelled.
    EXPECT_TRUE(d->Modified);
}

TEST_F(PartBase, TotalsAre64BitAndFollowTheFilter)
{
    auto d = doc();
    d->NewGroup();
    Table &t = d->table();
    // 400 sheets of 2800×2070 give 400×5796000 = 2318400000 mm², which is past a signed 32-bit
    // int. The perimeter is 400×2×4870 = 3896000.
    for (int i = 0; i < 400; ++i) add(*d, {QString::number(i), 2800, 2070, 1, 1});
    const PartBaseTotals big = d->Totals({});
    EXPECT_EQ(big.quantity, 400);
    EXPECT_EQ(big.areaMm2, 2318400000LL);   // 2318.4 square metres, past 32 bits
    EXPECT_EQ(big.perimeterMm, 400LL * 2 * (2800 + 2070));

    auto small = doc();
    small->NewGroup();
    add(*small, {"A", 600, 400, 2, 1});
    add(*small, {"B", 1000, 500, 1, 2});
    Table &s = small->table();
    s.First();
    s.Edit();
    // Part A gets edge code 3 on all four sides; part B, the last row, gets code 9 on its top edge
    // only.
    for (const char *f : {"LBORDER", "RBORDER", "TBORDER", "BBORDER"}) s.FieldByName(f)->SetAsInteger(3);
    s.Post();
    s.Last();
    s.Edit();
    s.FieldByName("TBORDER")->SetAsInteger(9);   // no longer in the edge-banding base
    s.Post();
    // Code 0 adds nothing and code 3 adds 20 mm per edge. Any other code, 9 here, has no allowance
    // and so is left out of edgeMm.
    const BorderAllowance allowance = [](int code) -> std::optional<int> {
        if (code == 0) return 0;
        if (code == 3) return 20;
        return std::nullopt;
    };
    struct Case { int filter; qint64 quantity, area, edge; };
    // Edge for filter 1 and 999: part A has (600+20)×2 + (400+20)×2 = 2080 per part, times 2 parts
    // = 4160. Part B's top edge has code 9, which is not in edgeMm, and its other edges have code
    // 0. Filter 5 matches no row.
    const QList<Case> cases = {
        {999, 3, 600 * 400 * 2 + 1000 * 500, 4160},
        {1, 2, 600 * 400 * 2, 4160},
        {2, 1, 1000 * 500, 0},
        {5, 0, 0, 0},
    };
    for (const Case &c : cases) {
        small->SetMaterialFilter(c.filter);
        const PartBaseTotals tot = small->Totals(allowance);
        EXPECT_EQ(tot.quantity, c.quantity) << c.filter;
        EXPECT_EQ(tot.areaMm2, c.area) << c.filter;
        EXPECT_EQ(tot.edgeMm, c.edge) << c.filter;
    }
    small->SetMaterialFilter(999);
    const PartBaseTotals all = small->Totals(allowance);
    // Code 9 is still counted by code at the bare length of B's top edge, 1000, without an
    // allowance.
    EXPECT_EQ(all.edgeByCode.value(9), 1000);
    // Every code once, in the order of the rows, top and bottom edges first:
    // the second part's top 9 comes before its bottom 0.
    EXPECT_EQ(all.edgeCodes, (QList<int>{3, 9, 0}));
    (void)t;
}

// A part base another program wrote with numbers as wide as the table's
// fields: the window's totals stop at the largest they can hold, never
// wrapping round to a small or negative sum.
TEST_F(PartBase, TotalsOfATableWithTheWidestNumbersStopAtTheirLargest)
{
    // The document is closed before its file is changed behind it by SQL, then reopened.
    auto d = saved("wide.kdx", {{"A", 600, 400, 2, 1}, {"B", 1000, 500, 1, 1}});
    const QString table = d->TablePath;
    d.reset();
    // Values this wide would overflow qint64 in the products: 9999999999³ for area times count.
    Query::Exec("Update " + Query::QuotePath(table)
                + " a Set a.\"Length\"=9999999999, a.\"Width\"=9999999999, a.\"Many\"=9999999999, "
                  "a.\"LBorder\"=999999, a.\"TBorder\"=999999");
    auto w = doc();
    w->LoadFromFile(groups("wide.kdx"));
    ASSERT_EQ(w->table().RecordCount(), 2);
    const BorderAllowance allowance = [](int) -> std::optional<int> { return 2000000000; };
    const PartBaseTotals t = w->Totals(allowance);
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // The quantity alone is 19999999998, which fits, so it is exact while the other sums stop at
    // the qint64 maximum.
    EXPECT_EQ(t.quantity, 2 * 9999999999LL);
    EXPECT_EQ(t.areaMm2, most);
    EXPECT_EQ(t.perimeterMm, most);
    EXPECT_EQ(t.edgeMm, most);
    EXPECT_EQ(t.edgeByCode.value(999999), most);
    // Only the left and top edges carry 999999, so the edge codes seen are that code and 0.
    EXPECT_EQ(t.edgeCodes, (QList<int>{999999, 0}));
}

TEST_F(PartBase, CopyPartsTableWritesTheShownRowsAndKeepsThePosition)
{
    auto d = doc();
    d->NewGroup();
    for (const Part &p : {kShelf, kSide, kDoor}) add(*d, p);
    // Filter 1 hides the door, and the cursor is put on the second shown row, the side.
    d->SetMaterialFilter(1);
    d->table().First();
    d->table().Next();
    // The copy holds only the shown rows in order, and the cursor is still on the side afterwards.
    PartBaseDocument::CopyPartsTable(d->table(), paths->TempFolder() + "prn0.dbf", *paths);
    EXPECT_EQ(rowsOf(paths->TempFolder() + "prn0.dbf"), (QList<Part>{kShelf, kSide}));
    EXPECT_EQ(d->table().FieldByName("NAME")->AsString(), kSide.name);
}

TEST_F(PartBase, ReplaceMaterialAndCopyRecord)
{
    struct Case { int from, to; QList<int> materials; };
    // Replacing 1 with 3 changes the shelf and the side and leaves the door at 2. Replacing 999
    // changes every row to 4. A code that no row has, 7, changes nothing.
    const QList<Case> cases = {
        {1, 3, {3, 3, 2}},
        {999, 4, {4, 4, 4}},
        {7, 3, {1, 1, 2}},
    };
    for (const Case &c : cases) {
        auto d = doc();
        d->NewGroup();
        for (const Part &p : {kShelf, kSide, kDoor}) add(*d, p);
        // Filter 2 shows only the door, yet the replacement still reaches the shelf and the side,
        // and the filter code is unchanged.
        d->SetMaterialFilter(2);   // the filter does not narrow the change
        d->ReplaceMaterial(c.from, c.to);
        EXPECT_EQ(d->FilterCode(), 2);
        d->SetMaterialFilter(999);
        QList<int> got;
        Table &t = d->table();
        for (t.First(); !t.Eof(); t.Next()) got << t.FieldByName("MATERIAL")->AsInteger();
        EXPECT_EQ(got, c.materials) << c.from << "->" << c.to;
    }
    auto d = doc();
    d->NewGroup();
    add(*d, kDoor);
    d->Modified = false;
    // The copy adds a second record and leaves the cursor on a row named like the copied one; the
    // document becomes modified though the flag was cleared first.
    d->CopyCurrentRecord();
    EXPECT_EQ(d->table().RecordCount(), 2);
    EXPECT_EQ(d->table().FieldByName("NAME")->AsString(), kDoor.name);
    EXPECT_TRUE(d->Modified);
}

namespace {

// A pair as a reader finds it after a fresh start.
struct Pair
{
    QList<Part> rows;
    QList<ModelEntry> models;
    bool operator==(const Pair &) const = default;
};

// Thrown from the step hook and caught only by the test, it ends the save at that step with no
// clean-up of the save running.
struct Killed
{
};

} // namespace

// A save killed at each step of its switch, in turn (the hook ends it there as
// a kill would: no clean-up of the save runs): the next open finds the old
// pair or the new one, never the table of one with the header of the other,
// and nothing of the save is left beside them.
TEST_F(PartBase, SaveKilledAtAnyStepReopensAsTheOldOrTheNewPair)
{
    // Three kinds of save are tested: the pair saved onto itself, a loaded pair saved onto another
    // titled pair, and an untitled document saved onto another pair.
    enum class Road { Plain, SaveAsOverAnother, UntitledOverAnother };
    const Pair before{{kShelf}, {{"Шкаф", "1"}}};
    const Pair other{{kDoor}, {{"Тумба", "3"}}};
    for (Road road : {Road::Plain, Road::SaveAsOverAnother, Road::UntitledOverAnother}) {
        bool sawOld = false, sawNew = false;
        // Step numbers are tried from 0 upward until a save runs with no kill, which ends the loop
        // for that road.
        for (int killAt = 0; killAt < 50; ++killAt) {
            SCOPED_TRACE(testing::Message() << "road " << int(road) << ", killed at step " << killAt);
            // New file names for each step, so leftovers of one killed save cannot meet the next.
            const QString a = groups(QStringLiteral("a%1.kdx").arg(killAt)), b = groups(QStringLiteral("b%1.kdx").arg(killAt));
            {
                auto d = saved(QFileInfo(a).fileName(), before.rows);
                d->Models = before.models;
                d->SaveToFile();
                auto o = saved(QFileInfo(b).fileName(), other.rows);
                o->Models = other.models;
                o->SaveToFile();
            }
            auto d = doc();
            if (road == Road::UntitledOverAnother) d->NewGroup();
            else d->LoadFromFile(a);
            add(*d, kSide);
            d->Models = {{"Стол", "2"}};
            // The expected new pair: the untitled road has only the added side, and the others
            // have the shelf plus the side.
            const Pair after{road == Road::UntitledOverAnother ? QList<Part>{kSide} : QList<Part>{kShelf, kSide},
                             d->Models};
            const QString target = road == Road::Plain ? a : b;
            const Pair old = road == Road::Plain ? before : other;

            int steps = 0;
            bool killed = false;
            {
                // The hook is called at each save step; the counter kills the save exactly at step
                // killAt and lets the other steps pass.
                const auto kill = test::ScopedHook(&SetSaveStepHook, [&](const char *, const QString &) {
                    if (steps++ == killAt) throw Killed{};
                });
                try {
                    // An empty name saves the document under its own name; the other roads save
                    // onto b.
                    d->SaveToFile(road == Road::Plain ? QString() : target);
                } catch (const Killed &) {
                    killed = true;
                }
            }
            // Dropping the document and clearing the table registry and ini cache stand for a new
            // run of the program.
            d.reset();
            // What a new run finds.
            TableStore::clearRegistry();
            TIniFile::ClearCache();
            auto again = doc();
            again->LoadFromFile(target);
            const Pair found{rowsOf(again->TablePath), again->Models};
            if (found == old) sawOld = true;
            else if (found == after) sawNew = true;
            else ADD_FAILURE() << "a mixed pair";
            // A save that was not killed must have left the new pair.
            EXPECT_TRUE(killed || found == after);
            const QStringList left =
                QDir(paths->GroupsFolder()).entryList({"*.new~", "*.old~", "*.sav~", "*~??????"}, QDir::Files);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            if (!killed) break;
        }
        // Over all the steps each road must show both outcomes, so the kill points fall on both
        // sides of the switch.
        EXPECT_TRUE(sawOld && sawNew) << "road " << int(road);
    }
}

// A full disk while either file of the pair is written: the program's message
// with the reason, the old pair as it was, the edits still in the window, and
// the next save (with room again) writes them.
TEST_F(PartBase, FullDiskKeepsTheOldPairAndSaysWhy)
{
    // The first pass fails the staged table file, the second the staged header file.
    for (const char *failing : {".dbf.new~", ".kdx.new~"}) {
        SCOPED_TRACE(failing);
        // Each pass uses its own pair, full1 for the table pass and full2 for the header pass.
        const QString name = QStringLiteral("full%1.kdx").arg(failing[1] == 'd' ? 1 : 2);
        auto d = saved(name, {kShelf});
        d->Models = {{"Шкаф", "1"}};
        d->SaveToFile();
        add(*d, kSide);
        d->Models = {{"Стол", "2"}};
        {
            // Every write to a path ending in the failing suffix reports a full disk; other writes
            // go through.
            const auto full = test::ScopedHook(&SetWriteErrorHook, [&](const QString &path) {
                return path.endsWith(QString::fromLatin1(failing)) ? ENOSPC : 0;
            });
            EXPECT_EQ(test::ErrorOf([&] { d->SaveToFile(); }),
                      "Ошибка сохранения группы деталей!\r\rПопробуйте изменить название файла\rи сохранить ещё раз."
                      "\rНедостаточно места на диске.");
        }
        // The edits are still in the window, while both files on disk hold the previous save.
        EXPECT_TRUE(d->Modified);
        EXPECT_EQ(d->table().RecordCount(), 2);
        EXPECT_EQ(rowsOf(groups(QFileInfo(name).completeBaseName() + ".dbf")), QList<Part>{kShelf});
        EXPECT_EQ(PartBaseDocument::ReadModels(groups(name)), (QList<ModelEntry>{{"Шкаф", "1"}}));
        // No file with a tilde in its name is left behind after the failure.
        EXPECT_TRUE(QDir(paths->GroupsFolder()).entryList({"*~*"}, QDir::Files).isEmpty());

        // The hook has gone out of scope, so this save has room and writes the edits kept in the
        // window.
        d->SaveToFile();
        EXPECT_EQ(rowsOf(groups(QFileInfo(name).completeBaseName() + ".dbf")), (QList<Part>{kShelf, kSide}));
        EXPECT_EQ(PartBaseDocument::ReadModels(groups(name)), (QList<ModelEntry>{{"Стол", "2"}}));
    }
}

// A plain save keeps the table's own layout and the row the cursor was on.
TEST_F(PartBase, PlainSaveKeepsTheTablesLayoutAndTheCurrentRow)
{
    auto d = saved("wide.kdx", {});
    d.reset();
    // A table of another layout: the name column wider than the template's.
    QList<DbfField> fields = DbfFile::read(paths->GroupTemplateFile(), nullptr, false).fields;
    // The first field of the template, the name column, is widened to 200.
    fields[0].length = 200;
    DbfFile::create(groups("wide.dbf"), fields);
    // The table file was replaced behind the saved pair, so the registry is cleared before
    // loading.
    TableStore::clearRegistry();
    d = doc();
    d->LoadFromFile(groups("wide.kdx"));
    // A name of 150 characters fits the 200-wide column and must come back whole after the save.
    const QString longName = QString(150, QChar(u'Ж'));
    add(*d, {longName, 100, 50, 1, 1});
    add(*d, kShelf);
    add(*d, kSide);
    // The cursor is on the second row before the save, and must be there afterwards.
    d->table().SetRecNo(2);
    d->SaveToFile();
    EXPECT_EQ(d->table().RecNo(), 2);
    EXPECT_EQ(DbfFile::read(groups("wide.dbf"), nullptr, false).fields[0].length, 200);
    EXPECT_EQ(rowsOf(groups("wide.dbf")).value(0).name, longName);
}

// A journal beside a header that names files outside its folder (relative
// with "..", absolute, with backslashes, or only one such name among good
// ones) is not acted on: the user's files elsewhere keep their bytes, the
// journal and the staged files beside the header stay as they are, the user
// is told, and the part base opens (or merges) as it stands.
TEST_F(PartBase, ForeignJournalTouchesNothingAndIsReported)
{
    const QString victims = dir.path() + "/victimdir/";
    QDir().mkpath(victims);
    // Besides the user's files, this list includes names with the save's own staging suffixes, so
    // a journal acted on would find files to move.
    const QStringList victimFiles = {"doc.txt", "doc.txt.new~", "doc.txt.old~", "other.txt", "other.txt.new~",
                                     "other.txt.old~", "j2.dbf", "j2.dbf.new~", "j2.dbf.old~"};
    struct Case { const char *what; QString journal; };
    const QList<Case> cases = {
        {"relative switch", "switch\n../victimdir/other.txt\n../victimdir/doc.txt\n"},
        {"relative staging", "staging\n../victimdir/doc.txt\n"},
        {"absolute switch", "switch\n" + victims + "doc.txt\n" + victims + "other.txt\n"},
        {"absolute staging", "staging\n" + victims + "other.txt\n"},
        {"backslashes", "switch\n..\\victimdir\\doc.txt\n"},
        {"dot-dot alone", "switch\n..\n"},
        {"one foreign among good names", "switch\nj2.dbf\n../victimdir/j2.dbf\nj2.kdx\n"},
    };
    enum class Road { Open, Merge };
    for (Road road : {Road::Open, Road::Merge}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (road == Road::Open ? ", open" : ", merge"));
            // The returned document is dropped at once, so the pair is saved and no window holds
            // it.
            saved("j2.kdx", {kShelf});
            QMap<QString, QByteArray> before;
            for (const QString &v : victimFiles) {
                const QByteArray bytes = "user's own " + v.toUtf8();
                ASSERT_TRUE(SaveFileAtomically(victims + v, bytes));
                before[v] = bytes;
            }
            // A staged table beside the header that a followed journal would place.
            ASSERT_TRUE(SaveFileAtomically(groups("j2.dbf.new~"), "staged"));
            ASSERT_TRUE(SaveFileAtomically(PairJournal(groups("j2.kdx")), c.journal.toUtf8()));
            TableStore::clearRegistry();
            TIniFile::ClearCache();

            QStringList told;
            // Opening loads the pair itself; merging brings it into another saved document.
            auto d = road == Road::Open ? doc() : saved("into.kdx", {kDoor});
            d->OnWarning = [&](const QString &text) { told << text; };
            if (road == Road::Open) {
                d->LoadFromFile(groups("j2.kdx"));
                EXPECT_EQ(rowsOf(d->TablePath), QList<Part>{kShelf});
            } else {
                d->Merge(groups("j2.kdx"), 1);
                EXPECT_EQ(d->table().RecordCount(), 2);
            }
            // Exactly one warning is given, naming the journal file by its native path.
            EXPECT_EQ(told, QStringList{"Журнал сохранения \"" + QDir::toNativeSeparators(groups("j2.kdx.sav~")) +
                                        "\" ссылается на файлы вне папки базы деталей и не выполнен.\r"
                                        "Файл журнала оставлен без изменений."});
            for (const QString &v : victimFiles) {
                QFile f(victims + v);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << v.toStdString();
                EXPECT_EQ(f.readAll(), before[v]) << v.toStdString();
            }
            // No file was added to or removed from the victims' folder.
            EXPECT_EQ(QDir(victims).entryList(QDir::Files).size(), victimFiles.size());
            QFile journal(PairJournal(groups("j2.kdx")));
            ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
            // The journal and the staged table stay byte for byte as they were.
            EXPECT_EQ(journal.readAll(), c.journal.toUtf8());
            EXPECT_TRUE(QFileInfo::exists(groups("j2.dbf.new~")));
            d.reset();
            // Both are removed by hand, so the next case starts with only its own journal.
            QFile::remove(PairJournal(groups("j2.kdx")));
            QFile::remove(groups("j2.dbf.new~"));
        }
    }
}

// The program's own journal still finishes its switch on the next open.
TEST_F(PartBase, OwnJournalOfBareNamesIsFinishedSilently)
{
    saved("own.kdx", {kShelf});
    {
        // The inner scope closes the second document, so its table can be renamed below.
        auto d = saved("next.kdx", {kShelf, kSide});
    }
    // The new table is put where a save would have staged it, and a journal of bare names asks for
    // the switch.
    QFile::rename(groups("next.dbf"), groups("own.dbf.new~"));
    ASSERT_TRUE(SaveFileAtomically(PairJournal(groups("own.kdx")), "switch\nown.dbf\n"));
    TableStore::clearRegistry();
    QStringList told;
    auto d = doc();
    d->OnWarning = [&](const QString &text) { told << text; };
    d->LoadFromFile(groups("own.kdx"));
    // A journal of bare names inside the folder is acted on without a warning: the staged rows
    // become the table and the journal is removed.
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(rowsOf(d->TablePath), (QList<Part>{kShelf, kSide}));
    EXPECT_FALSE(QFileInfo::exists(PairJournal(groups("own.kdx"))));
}

// A long append tells how far it has come: every thousand parts and the end.
TEST_F(PartBase, AppendPartsReportsItsProgress)
{
    auto d = doc();
    d->NewGroup();
    QList<ImportedPart> parts;
    for (int i = 0; i < 2500; ++i) parts << ImportedPart{QStringLiteral("Деталь %1").arg(i), 100 + i, 50, 1, 0, 0, 0, 0, 0, 1};
    QList<QPair<int, int>> heard;
    // Progress is reported at the start, after each thousand parts and at the end: 0, 1000, 2000
    // and 2500 out of 2500. The return value 0 is expected.
    EXPECT_EQ(AppendParts(d->table(), parts, [&](int done, int total) { heard << qMakePair(done, total); }), 0);
    EXPECT_EQ(heard, (QList<QPair<int, int>>{{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));
    EXPECT_EQ(d->table().RecordCount(), 2500);
    d->table().Last();
    EXPECT_EQ(d->table().FieldByName("NAME")->AsString(), "Деталь 2499");
}
