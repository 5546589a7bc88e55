/*
 * Checks how TMemData keeps its rows: saving to and loading from a tab-separated text file, its
 * binary stream form, Persistent data read when the table opens, and blob streams over a field of
 * the current record. Most tables are built with makeCodeName and addRow from memtest.h and
 * checked through column, whose lists show a missing value as "<null>". Text files are compared as
 * cp1251 bytes with CRLF line ends. Several streams are assembled by hand to pin down how the
 * loader reads layouts that differ from the table's own.
 */
#include "memdata/tests/memtest.h"

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace kv;

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares as empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns only from this helper, so a failed open is reported while the calling
    // test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts in changed each DataSetChanged notification it receives.
class DisabledCounter : public DataLink
{
public:
    int changed = 0;
    void DataSetChanged() override { ++changed; }
};

} // namespace

// The header names the fields, tab-separated, and each record follows on its own CRLF line. A
// missing value is an empty cell, and RecId is not among the written columns.
TEST(MemDataText, SaveWritesHeaderAndOneLinePerVisibleRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.txt"));
    TMemData md;
    makeCodeName(md);
    addRow(md, 7, QStringLiteral("Шкаф"));
    addRow(md, 12, QVariant());
    md.SetRecNo(2);
    md.SaveToTextFile(path);
    EXPECT_EQ(readFile(path), toCp1251(QStringLiteral("Code\tName\r\n7\tШкаф\r\n12\t\r\n")));
    // Saving walks the records but leaves the cursor on the record it started from.
    EXPECT_EQ(md.RecNo(), 2);    // back where it was

    // Through the filter and in sorted order.
    md.SetSortedField(QStringLiteral("Code"));
    md.SetSortOptions(soDesc);
    // The filter passes Code > 5, so the row with Code 3 added afterwards is not written, and
    // descending order puts 12 before 7.
    md.OnFilterRecord = [](DataSet &ds, bool &accept) { accept = ds.FieldByName(QStringLiteral("Code"))->AsInteger() > 5; };
    md.SetFiltered(true);
    addRow(md, 3, QStringLiteral("hidden"));
    md.SaveToTextFile(path);
    EXPECT_EQ(readFile(path), toCp1251(QStringLiteral("Code\tName\r\n12\t\r\n7\tШкаф\r\n")));
}

// Columns are matched by header name: Colour is skipped, the short row "7\t" leaves Name empty,
// and the third row's extra cells are ignored. The row already in the table is replaced, RecId
// restarts at 1, and the cursor ends on the first record.
TEST(MemDataText, LoadSkipsUnknownColumnsAndNumbersTheRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    writeFile(path, toCp1251(QStringLiteral("Code\tColour\tName\r\n1\tred\tФасад\r\n7\t\r\n\t\tКромка\t\textra\r\n")));
    TMemData md;
    makeCodeName(md);
    addRow(md, 100, QStringLiteral("old"));
    md.LoadFromTextFile(path);
    EXPECT_EQ(md.State(), DataSetState::Browse);
    EXPECT_EQ(column(md, QStringLiteral("RecId")), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"1", "7", "<null>"}));
    EXPECT_EQ(column(md, QStringLiteral("Name")), (QStringList{"Фасад", "<null>", "Кромка"}));
    EXPECT_EQ(md.RecNo(), 1);
}

// Each field kind goes to text and back with its column text unchanged, including 0.1, a leap day,
// 23:59:58 and an integer above the 32-bit range. The Memo field is not written, so both rows read
// back with no value there.
TEST(MemDataText, SaveAndLoadRoundTripOfEveryKindOfValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.txt"));
    auto make = [](TMemData &md) {
        md.AddField(QStringLiteral("I"), FieldType::Integer);
        md.AddField(QStringLiteral("S"), FieldType::String, 30);
        md.AddField(QStringLiteral("F"), FieldType::Float);
        md.AddField(QStringLiteral("B"), FieldType::Boolean);
        md.AddField(QStringLiteral("D"), FieldType::Date);
        md.AddField(QStringLiteral("T"), FieldType::Time);
        md.AddField(QStringLiteral("DT"), FieldType::DateTime);
        md.AddField(QStringLiteral("L"), FieldType::LargeInt);
        md.AddField(QStringLiteral("M"), FieldType::Memo);      // blobs are not written
        md.Open();
    };
    TMemData a;
    make(a);
    a.AppendRecord({QVariant(), -5, QStringLiteral("ДСП 16 мм"), 0.1, true, QDate(2024, 2, 29),
                    QTime(23, 59, 58), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)),
                    qint64(9000000000LL), QStringLiteral("memo")});
    // The second row has no integer, string or float and a false boolean, so empty cells must load
    // as no value while false survives.
    a.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), false});
    a.SaveToTextFile(path);
    TMemData b;
    make(b);
    b.LoadFromTextFile(path);
    ASSERT_EQ(b.RecordCount(), 2);
    for (const char *f : {"I", "S", "F", "B", "D", "T", "DT", "L"})
        EXPECT_EQ(column(b, QString::fromLatin1(f)), column(a, QString::fromLatin1(f))) << f;
    EXPECT_EQ(column(b, QStringLiteral("M")), (QStringList{"<null>", "<null>"}));
}

// An empty file leaves the one existing record in place; a missing file throws Error and also
// leaves it.
TEST(MemDataText, EmptyFileChangesNothingAndAMissingFileIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.txt"));
    writeFile(path, QByteArray());
    TMemData md;
    makeCodeName(md);
    addRow(md, 1, QStringLiteral("a"));
    md.LoadFromTextFile(path);
    EXPECT_EQ(md.RecordCount(), 1);
    EXPECT_THROW(md.LoadFromTextFile(dir.filePath(QStringLiteral("none.txt"))), Error);
    EXPECT_EQ(md.RecordCount(), 1);
}

// The fourth line's Code "x1" is not an integer, so loading stops there: rows 3 and 1 stay, and
// the row after it is never read.
TEST(MemDataText, ConversionFailureLeavesBrowseStateAndEnabledControls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    writeFile(path, QByteArray("Code\tName\r\n3\tc\r\n1\ta\r\nx1\tbad\r\n2\tb\r\n"));
    TMemData md;
    makeCodeName(md);
    md.SetSortedField(QStringLiteral("Code"));
    int posts = 0;
    md.AfterPost = [&](DataSet &) { ++posts; };
    EXPECT_THROW(md.LoadFromTextFile(path), Error);
    EXPECT_EQ(md.State(), DataSetState::Browse);
    EXPECT_FALSE(md.ControlsDisabled());
    EXPECT_FALSE(md.Loading());
    // AfterPost does not fire for rows read from the file, and the row added later fires it once.
    EXPECT_EQ(posts, 0);                 // events held back while loading
    // What was read stays, in sorted order, and the table works on.
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"1", "3"}));
    addRow(md, 2, QStringLiteral("b"));
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(md.Locate(QStringLiteral("Code"), 3));
}

// Tab, CRLF and a lone LF would break the file's cells and rows, so a value holding any of them is
// refused.
TEST(MemDataText, ValueWithTabOrLineBreakIsRefusedAndNoFileIsWritten)
{
    QTemporaryDir dir;
    for (const QString &bad : {QStringLiteral("a\tb"), QStringLiteral("a\r\nb"), QStringLiteral("line\n")}) {
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        // The file is removed first so the exists check below reflects this round's save only.
        QFile::remove(path);
        TMemData md;
        makeCodeName(md);
        addRow(md, 1, QStringLiteral("fine"));
        addRow(md, 2, bad);
        md.First();
        try {
            md.SaveToTextFile(path);
            ADD_FAILURE() << "saved";
        } catch (const Error &e) {
            // The message names the offending field in quotes.
            EXPECT_TRUE(e.message().contains(QStringLiteral("'Name'"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
        // After the refused save the cursor is back on record 1 and controls are enabled again.
        EXPECT_EQ(md.RecNo(), 1);
        EXPECT_FALSE(md.ControlsDisabled());
    }
}

// A full disk: the old file stays whole and the message says why.
TEST(MemDataText, AFullDiskIsToldWithWhyAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    writeFile(path, QByteArray("old file"));
    TMemData md;
    makeCodeName(md);
    for (int i = 1; i <= 200; ++i) addRow(md, i, QStringLiteral("строка остатков %1").arg(i));
    md.First();
    std::optional<QString> told;
    {
        // The 256-byte FileSizeLimit lasts until the end of this block, so the 200 rows cannot be
        // written, and the checks afterwards run without the limit.
        const kv::test::FileSizeLimit full(256);
        try {
            md.SaveToTextFile(path);
        } catch (const Error &e) {
            told = e.message();
        }
    }
    ASSERT_TRUE(told.has_value());
    // The message is the quoted path and a carriage return followed by the reason text for EFBIG.
    EXPECT_EQ(*told, QStringLiteral("Не удалось записать файл \"%1\"\r").arg(path) + kv::FileErrorReason(EFBIG));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old file"));
    // Only out.txt is in the folder, so no partial file is left beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
}

// A read-only table still takes rows from a file and is still read-only afterwards.
TEST(MemDataText, ReadOnlyTableStillLoads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.txt"));
    writeFile(path, QByteArray("Code\r\n4\r\n"));
    TMemData md;
    makeCodeName(md);
    md.SetReadOnly(true);
    md.LoadFromTextFile(path);
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"4"}));
    EXPECT_TRUE(md.ReadOnly());
}

// ---------------------------------------------------------------- stored data

TEST(MemDataStream, RoundTripThroughTheTable)
{
    // The stream carries WideString, BCD, Memo and Blob values plus a second row with only Code;
    // the blob is checked on its own through Value().
    TMemData a;
    a.AddField(QStringLiteral("Code"), FieldType::Integer);
    a.AddMemField(QStringLiteral("Name"), MemFieldType::WideString, 10);
    a.AddMemField(QStringLiteral("Price"), MemFieldType::BCD);
    a.AddField(QStringLiteral("Note"), FieldType::Memo);
    a.AddField(QStringLiteral("Pic"), FieldType::Blob);
    a.Open();
    a.AppendRecord({QVariant(), 5, QStringLiteral("Ωmega"), 1.25, QStringLiteral("заметка"), QByteArray("\x01\x02", 2)});
    a.AppendRecord({QVariant(), 6});
    const QByteArray bytes = a.SaveToStream();

    TMemData b;
    b.AddField(QStringLiteral("Code"), FieldType::Integer);
    b.AddMemField(QStringLiteral("Name"), MemFieldType::WideString, 10);
    b.AddMemField(QStringLiteral("Price"), MemFieldType::BCD);
    b.AddField(QStringLiteral("Note"), FieldType::Memo);
    b.AddField(QStringLiteral("Pic"), FieldType::Blob);
    b.Open();
    b.LoadFromStream(bytes);
    for (const char *f : {"RecId", "Code", "Name", "Price", "Note"})
        EXPECT_EQ(column(b, QString::fromLatin1(f)), column(a, QString::fromLatin1(f))) << f;
    b.First();
    EXPECT_EQ(b.FieldByName(QStringLiteral("Pic"))->Value().toByteArray(), QByteArray("\x01\x02", 2));
    // Saving the loaded table again gives exactly the same bytes.
    EXPECT_EQ(b.SaveToStream(), bytes);
}

TEST(MemDataStream, BrokenStreamKeepsTheRecords)
{
    TMemData md;
    makeCodeName(md);
    addRow(md, 1, QStringLiteral("keep"));
    const QByteArray good = md.SaveToStream();
    try {
        // Dropping the last two bytes leaves the stream incomplete; the load throws, and the table
        // stays open with its old row.
        md.LoadFromStream(good.left(good.size() - 2));
        ADD_FAILURE() << "accepted";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The data is incorrect"));
    }
    EXPECT_TRUE(md.Active());
    EXPECT_EQ(column(md, QStringLiteral("Name")), (QStringList{"keep"}));
    EXPECT_FALSE(md.Loading());
}

// Little-endian numbers of a stream written by hand.
static void put32(QByteArray &b, qint32 v) { b.append(reinterpret_cast<const char *>(&v), 4); }
// Both helpers append the value's bytes in host order, which the streams here take as
// little-endian.
static void put16(QByteArray &b, quint16 v) { b.append(reinterpret_cast<const char *>(&v), 2); }

// A descriptor of width 0 without a presence byte (no "Ver") takes no bytes
// of a record: a stream of only such descriptors and data after them is
// refused instead of reading empty records for ever; the table keeps its
// rows. Beside a field that takes bytes, or with presence bytes, it reads.
TEST(MemDataStream, DescriptorsOfWidthZeroDoNotHangTheLoad)
{
    // The stream is an optional "Ver" followed by the double 1.0, then the descriptor count, then
    // each descriptor's width (4 for type code 3, else 0), type code, name length and name, then
    // the record data.
    auto stream = [](bool version, const QList<std::pair<quint16, QByteArray>> &descs, const QByteArray &data) {
        QByteArray b;
        if (version) {
            const double one = 1.0;
            b.append("Ver");
            b.append(reinterpret_cast<const char *>(&one), 8);
        }
        put32(b, qint32(descs.size()));
        for (const auto &[code, name] : descs) {
            put32(b, code == 3 ? 4 : 0);
            put16(b, code);
            put16(b, quint16(name.size()));
            b.append(name);
        }
        return b + data;
    };
    // Each stream has only descriptors of width 0 with data after them, so no record could consume
    // a byte, and both must be refused.
    const QByteArray refused[] = {
        stream(false, {{99, "Code"}}, QByteArray("\x01", 1)),
        stream(false, {{0, "Old"}, {77, "Name"}}, QByteArray(64, 'x')),
    };
    TMemData md;
    makeCodeName(md);
    addRow(md, 1, QStringLiteral("keep"));
    for (const QByteArray &b : refused) {
        try {
            md.LoadFromStream(b);
            ADD_FAILURE() << "accepted " << b.toHex().toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("The data is incorrect"));
        }
        EXPECT_EQ(column(md, QStringLiteral("Name")), (QStringList{"keep"}));
        EXPECT_FALSE(md.Loading());
    }
    // Header only: no records to read.
    md.LoadFromStream(stream(false, {{99, "Old"}}, {}));
    EXPECT_EQ(md.RecordCount(), 0);
    // Beside an integer field: four bytes a record.
    md.LoadFromStream(stream(false, {{99, "Old"}, {3, "Code"}}, QByteArray("\x05\0\0\0\x06\0\0\0", 8)));
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"5", "6"}));
    // With "Ver" each value has its presence byte.
    md.LoadFromStream(stream(true, {{99, "Old"}}, QByteArray("\0\0\0", 3)));
    EXPECT_EQ(md.RecordCount(), 3);
}

// Persistent data is loaded during Open, before AfterOpen, and put in Code order while each row
// keeps the RecId it had in the stream.
TEST(MemDataStream, PersistentDataIsReadEachTimeTheTableOpens)
{
    TMemData source;
    makeCodeName(source);
    addRow(source, 2, QStringLiteral("b"));
    addRow(source, 1, QStringLiteral("a"));

    TMemData md;
    makeCodeName(md, false);
    md.SetSortedField(QStringLiteral("Code"));
    md.Persistent().SetData(source.SaveToStream());
    int opens = 0;
    md.AfterOpen = [&](DataSet &ds) { opens += ds.RecordCount(); };
    md.Open();
    EXPECT_EQ(opens, 2);                         // loaded before AfterOpen
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"1", "2"}));
    EXPECT_EQ(column(md, QStringLiteral("RecId")), (QStringList{"2", "1"}));
    addRow(md, 3, QStringLiteral("c"));
    // A new row takes the next RecId, 3, after the loaded ones.
    EXPECT_EQ(column(md, QStringLiteral("RecId")), (QStringList{"2", "1", "3"}));
    // Closing and reopening reloads from Persistent data, so the row added since then is gone.
    md.Close();
    md.Open();
    EXPECT_EQ(md.RecordCount(), 2);

    // poLoad: once, when the owner says it is set up; poNone: never.
    TMemData later;
    makeCodeName(later, false);
    later.Persistent().Assign(md.Persistent());
    // With poLoad, Open does not load and Loaded() does; after switching to poNone, reopening
    // leaves the table empty.
    later.Persistent().SetOption(poLoad);
    later.Open();
    EXPECT_EQ(later.RecordCount(), 0);
    later.Loaded();
    EXPECT_EQ(later.RecordCount(), 2);
    later.Persistent().SetOption(poNone);
    later.Close();
    later.Open();
    EXPECT_EQ(later.RecordCount(), 0);
}

TEST(MemDataStream, ForeignStreamWithoutVersionAndWithOtherFields)
{
    // Written by hand: no "Ver", fields Name (string of 10) and Old (integer).
    QByteArray b;
    put32(b, 2);
    // Name is type code 1 with width 11 for its ten characters; Old is type code 3 with width 4.
    put32(b, 11); put16(b, 1); put16(b, 4); b.append("Name");
    put32(b, 4); put16(b, 3); put16(b, 3); b.append("Old");
    // First record: a length-prefixed string whose five bytes include the NUL, then Old 1.
    put32(b, 5); b.append("Plit", 5); put32(b, 1);
    // Second record: an empty string, then Old 2.
    put32(b, 0); put32(b, 2);
    TMemData md;
    makeCodeName(md);
    md.LoadFromStream(b);
    // The empty string reads as no value. Code is absent from the stream and stays empty, and
    // RecId numbers the rows 1 and 2.
    EXPECT_EQ(column(md, QStringLiteral("Name")), (QStringList{"Plit", "<null>"}));
    EXPECT_EQ(column(md, QStringLiteral("Code")), (QStringList{"<null>", "<null>"}));
    EXPECT_EQ(column(md, QStringLiteral("RecId")), (QStringList{"1", "2"}));
}

// A memo stored where the table has a string field: the text ends at its
// first NUL and an empty one is no value, as a string of the stream reads,
// so the table written and read back holds the same rows.
TEST(MemDataStream, TextOfAnotherTypeReadsAsTheStringFieldWritesIt)
{
    QByteArray b;
    put32(b, 1);
    // One Memo descriptor (type code 14, width 0) named like the table's string field, followed by
    // three length-prefixed memo values.
    put32(b, 0); put16(b, 14); put16(b, 4); b.append("Name");
    for (const QByteArray &memo : {QByteArray("\0", 1), QByteArray("ab\0cd", 5), QByteArray("xy")}) {
        put32(b, qint32(memo.size()));
        b.append(memo);
    }
    TMemData md;
    makeCodeName(md);
    md.LoadFromStream(b);
    // The memo "\0" reads as no value and "ab\0cd" as "ab"; writing the table and reading it back
    // gives the same list.
    const QStringList expected{"<null>", "ab", "xy"};
    EXPECT_EQ(column(md, QStringLiteral("Name")), expected);
    TMemData back;
    makeCodeName(back);
    back.LoadFromStream(md.SaveToStream());
    EXPECT_EQ(column(back, QStringLiteral("Name")), expected);
}

// ---------------------------------------------------------------- blob streams

TEST(MemBlobStream, ReadsFromThePositionInBrowseState)
{
    TMemData md;
    md.AddField(QStringLiteral("Note"), FieldType::Memo);
    md.Open();
    md.AppendRecord({QVariant(), QStringLiteral("Кромка ПВХ")});
    // Seek takes an origin: 0 counts from the start, 1 from the current position and 2 from the
    // end. The memo's 10 characters take 10 bytes in cp1251.
    auto s = md.CreateBlobStream(md.FieldByName(QStringLiteral("Note")), QIODevice::ReadOnly);
    ASSERT_TRUE(s->isOpen());
    EXPECT_EQ(s->size(), 10);
    EXPECT_EQ(s->Seek(7, 0), 7);
    EXPECT_EQ(fromCp1251(s->readAll()), QStringLiteral("ПВХ"));
    // From the end 10 - 3 = 7, then 7 - 1 = 6, leaving 4 bytes to read and none after.
    EXPECT_EQ(s->Seek(-3, 2), 7);
    EXPECT_EQ(s->Seek(-1, 1), 6);
    EXPECT_EQ(s->read(100).size(), 4);
    EXPECT_EQ(s->read(5).size(), 0);
}

TEST(MemBlobStream, WritesInEditStateAndPosts)
{
    TMemData md;
    md.AddField(QStringLiteral("Pic"), FieldType::Blob);
    md.Open();
    md.AppendRecord({QVariant(), QByteArray("abcdef")});
    md.Edit();
    {
        // Writing "XYZ" at position 4 of "abcdef" overwrites "ef" and grows the value to 7 bytes.
        // The stream ends with its block, before Post.
        auto s = md.CreateBlobStream(md.FieldByName(QStringLiteral("Pic")), QIODevice::ReadWrite);
        s->Seek(4, 0);
        EXPECT_EQ(s->write("XYZ"), 3);
        EXPECT_TRUE(s->Modified());
        EXPECT_EQ(s->size(), 7);
    }
    md.Post();
    EXPECT_EQ(md.FieldByName(QStringLiteral("Pic"))->Value().toByteArray(), QByteArray("abcdXYZ"));
    md.Edit();
    {
        // Write mode empties the value at once.
        auto s = md.CreateBlobStream(md.FieldByName(QStringLiteral("Pic")), QIODevice::WriteOnly);
        EXPECT_EQ(s->size(), 0);
        s->write("1");
    }
    // Cancel drops the emptied value, and the posted "abcdXYZ" remains.
    md.Cancel();
    EXPECT_EQ(md.FieldByName(QStringLiteral("Pic"))->Value().toByteArray(), QByteArray("abcdXYZ"));
}

// A stream stays closed on an empty table. Writing is refused in browse state, and writing a
// read-only field is refused even in edit state, yet that field can still be read.
TEST(MemBlobStream, StateErrors)
{
    TMemData md;
    md.AddField(QStringLiteral("Pic"), FieldType::Blob);
    Field *pic = md.FieldByName(QStringLiteral("Pic"));
    md.Open();
    {
        // Empty table in browse state: no record, the stream stays closed.
        auto s = md.CreateBlobStream(pic, QIODevice::ReadOnly);
        EXPECT_FALSE(s->isOpen());
        EXPECT_EQ(s->size(), 0);
    }
    md.AppendRecord({QVariant(), QByteArray("x")});
    try {
        md.CreateBlobStream(pic, QIODevice::WriteOnly);
        ADD_FAILURE() << "wrote in browse state";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Набор данных (Dataset) не в режиме редактирования или вставки"));
    }
    pic->SetReadOnly(true);
    md.Edit();
    try {
        md.CreateBlobStream(pic, QIODevice::ReadWrite);
        ADD_FAILURE() << "wrote a read-only field";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле 'Pic' не может быть изменено"));
    }
    auto r = md.CreateBlobStream(pic, QIODevice::ReadOnly);
    EXPECT_EQ(r->readAll(), QByteArray("x"));
}
