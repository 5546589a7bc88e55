// Part lists from outside and the catalog import.
#include "data/datamodule.h"
#include "data/imports/partlists.h"
#include "data/partbase/pairsave.h"
#include "data/models/catalogimport.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/testsupport/errors.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kv;

namespace {

// An ASSERT inside a void helper returns only from the helper. The test is marked failed but the
// caller goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct OldPart { std::string name; int length, width, count, rotate; };

// Runs ParseOldDetals on a fresh list and copies out the fields compared. Any Error thrown reaches
// the caller.
std::vector<OldPart> parsed(const QString &line)
{
    kv::engine::TDetalsList list;
    ParseOldDetals(list, line);
    std::vector<OldPart> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back({list[i].Name, list[i].Length, list[i].Width, list[i].Count, list[i].RotateMode});
    return out;
}

TEST(OldPartList, ItemsAndRotationMapping)
{
    // Items read as (name length width rotation count). The rotation flag maps 1 to 0, 0 to 1 and
    // 2 to 2, and the last number is the count (4 for Полка).
    const auto p = parsed("((\"Бок\" 700 500 1 2) (\"Полка\" 600 300 0 4) (\"Дно\" 800 400 2 1))");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].name, "Бок");
    EXPECT_EQ(p[0].rotate, 0);   // 1 -> may turn
    EXPECT_EQ(p[1].rotate, 1);   // 0 -> never turned
    EXPECT_EQ(p[1].count, 4);
    EXPECT_EQ(p[2].rotate, 2);
    EXPECT_EQ(p[2].length, 800);
    EXPECT_EQ(p[2].width, 400);
    // An empty list gives no parts, and one bare item without outer brackets still gives one part,
    // with a quoted name that may hold a blank.
    EXPECT_TRUE(parsed("()").empty());
    EXPECT_EQ(parsed("(\"a b\" 1 2 1 3)").size(), 1u);
}

TEST(OldPartList, MalformedLinesFailWithTheImportMessage)
{
    // In turn: a non-number field, a missing field, an unclosed quote, an unquoted name and an
    // unclosed list.
    const char *bad[] = {
        "((\"a\" 1 2 x 3))", "((\"a\" 1 2 0))", "((\"a 1 2 0 3))", "((a 1 2 0 3))", "((\"a\" 1 2 0 3",
    };
    for (const char *line : bad) {
        try {
            parsed(line);
            ADD_FAILURE() << line;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Ошибка импорта базы деталей.") << line;
        }
    }
    // Deep nesting costs no stack.
    EXPECT_TRUE(parsed(QString(200000, '(') + QString(200000, ')')).empty());
}

// Only Error is caught, so a prefix that crashes or throws anything else fails the test.
TEST(OldPartList, EveryPrefixIsReadOrRefused)
{
    const QString line = "((\"Бок\" 700 500 1 2) (\"Полка\" 600 300 0 4))";
    for (int n = 0; n <= line.size(); ++n) {
        try {
            parsed(line.left(n));
        } catch (const Error &) {
        }
    }
}

TEST(DetHeader, VersionsComparedAsPairs)
{
    QTemporaryDir dir;
    // Versions compare as (hi, lo) pairs, so 2.10 is above 2.1 and 1.99 is below 2.1. Missing keys
    // read as 2.0, and a missing VersionLo as 0.
    struct Case { const char *text; bool codes; int hi, lo; } cases[] = {
        {"[Header]\r\nFName=parts.dbf\r\n", false, 2, 0},
        {"[Header]\r\nVersionHi=2\r\nVersionLo=1\r\n", true, 2, 1},
        {"[Header]\r\nVersionHi=2\r\nVersionLo=10\r\n", true, 2, 10},
        {"[Header]\r\nVersionHi=1\r\nVersionLo=99\r\n", false, 1, 99},
        {"[Header]\r\nVersionHi=3\r\n", true, 3, 0},
    };
    for (const Case &c : cases) {
        const QString p = dir.filePath("a.det");
        writeBytes(p, c.text);
        // The same path is rewritten on each pass; without clearing the cache, the old contents
        // would be read.
        TIniFile::ClearCache();
        const DetHeader h = ReadDetHeader(p);
        EXPECT_EQ(h.CodeEdges(), c.codes) << c.text;
        EXPECT_EQ(h.VersionHi, c.hi);
        EXPECT_EQ(h.VersionLo, c.lo);
    }
    DetHeader a, b;
    a.VersionLo = 10;
    b.VersionLo = 9;
    // Both headers keep the same VersionHi, so 10 against 9 decides, compared as integers.
    EXPECT_TRUE(a.VersionAbove(b.VersionHi, b.VersionLo));
    EXPECT_FALSE(b.VersionAbove(a.VersionHi, a.VersionLo));
}

TEST(DetHeader, TableNameStaysInTheHeadersFolder)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("a.det");
    writeBytes(p, "[Header]\r\nFName=..\\..\\etc\\parts.dbf\r\nCode=7\r\n");
    const DetHeader h = ReadDetHeader(p);
    EXPECT_EQ(h.Table, dir.filePath("parts.dbf"));
    EXPECT_EQ(h.Code, 7);
}

TEST(DetTable, LogicalEdgesBecomeTheDefaultCodeAndCodesAreCopied)
{
    QTemporaryDir dir;
    const QString table = dir.filePath("parts.dbf");
    DbfFile::create(table, {{"NAME", 'C', 40, 0}, {"LENGTH", 'N', 10, 0}, {"WIDTH", 'N', 10, 0},
                            {"MANY", 'N', 10, 0}, {"ROTATE", 'N', 6, 0}, {"LBORDER", 'L', 1, 0},
                            {"RBORDER", 'L', 1, 0}, {"TBORDER", 'L', 1, 0}, {"BBORDER", 'L', 1, 0}});
    Query::Exec("Insert into " + Query::QuotePath(table) + " Values (?, 600, 300, 2, 1, ?, ?, ?, ?)",
                {"Дверь 'левая'", true, false, true, false});
    DetHeader h;
    h.Table = table;
    // The second argument is the material and the third the default edge code. ImportedPart's
    // edges follow L, R, T, B, so the true L and T become 5 and the false R and B become 0.
    const QList<ImportedPart> parts = ReadDetTable(h, 12, 5);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0], (ImportedPart{"Дверь 'левая'", 600, 300, 2, 1, 5, 0, 5, 0, 12}));

    const QString codes = dir.filePath("codes.dbf");
    DbfFile::create(codes, {{"NAME", 'C', 40, 0}, {"LENGTH", 'N', 10, 0}, {"WIDTH", 'N', 10, 0},
                            {"MANY", 'N', 10, 0}, {"ROTATE", 'N', 6, 0}, {"LBORDER", 'N', 6, 0},
                            {"RBORDER", 'N', 6, 0}, {"TBORDER", 'N', 6, 0}, {"BBORDER", 'N', 6, 0}});
    Query::Exec("Insert into " + Query::QuotePath(codes) + " Values ('Дно', 800, 400, 1, 0, 3, 0, 4, 9)");
    h.Table = codes;
    // This version makes the edge fields codes: 3, 0, 4, 9 are copied as they are, and the default
    // 5 is not used.
    h.VersionLo = 1;
    EXPECT_EQ(ReadDetTable(h, 1, 5).value(0), (ImportedPart{"Дно", 800, 400, 1, 0, 3, 0, 4, 9, 1}));

    h.Table = dir.filePath("missing.dbf");
    EXPECT_THROW(ReadDetTable(h, 1, 5), Error);
}

TEST(TextRows, FieldsAsTheFormatReadsThem)
{
    // The defaults are the rotation (2) and the edge code (7). The third argument, 3, is every
    // row's material.
    const TextRowDefaults d{2, 7};
    // Counts round half to even (2.5 gives 2, 3.5 gives 4). A rotation of 9 becomes 0, but a
    // non-number keeps the default 2. Any nonzero edge becomes 7. "1,5" and other text read as 0.
    // Numbers too large for int clamp to 2147483647, while -3 passes.
    struct Case { QString line; ImportedPart want; } cases[] = {
        {"Бок\t700\t500", {"Бок", 700, 500, 0, 2, 0, 0, 0, 0, 3}},
        {"Бок\t700\t500\t2.5\t1\t1\t0\t5\t0", {"Бок", 700, 500, 2, 1, 7, 0, 7, 0, 3}},
        {"Бок\t700\t500\t3.5\t9", {"Бок", 700, 500, 4, 0, 0, 0, 0, 0, 3}},
        {"Бок\tx\t\t1,5\tz", {"Бок", 0, 0, 0, 2, 0, 0, 0, 0, 3}},
        {"", {"", 0, 0, 0, 2, 0, 0, 0, 0, 3}},
        {"a\t99999999999\t-3\t1e300", {"a", 2147483647, -3, 2147483647, 2, 0, 0, 0, 0, 3}},
    };
    for (const Case &c : cases) EXPECT_EQ(ParseTextRow(c.line, QChar(9), 3, d), c.want) << c.line.toStdString();
}

TEST(TextRows, ExportImportRoundTripAndRefusedRows)
{
    QTemporaryDir dir;
    const QList<ImportedPart> parts = {
        {"Бок", 700, 500, 2, 1, 3, 0, 0, 4, 9},
        {"Плохой\tкод", 1, 1, 1, 0, 0, 0, 0, 0, 9},
        {"Полка", 600, 300, 5, 2, 0, 0, 0, 0, 9},
        {"Две\r\nстроки", 1, 1, 1, 0, 0, 0, 0, 0, 9},
    };
    const QString p = dir.filePath("parts.txt");
    // Rows 2 and 4 are refused by their 1-based numbers, since a tab or a line break in a name
    // could not be read back. The other rows are still written.
    EXPECT_EQ(WriteTextFile(p, parts), (QList<int>{2, 4}));
    QList<ImportedPart> back;
    ReadTextFile(p, 4, {0, 6}, back);
    ASSERT_EQ(back.size(), 2);
    // On reading, the material becomes 4 and the nonzero edges 3 and 4 become the default code 6.
    EXPECT_EQ(back[0], (ImportedPart{"Бок", 700, 500, 2, 1, 6, 0, 0, 6, 4}));
    EXPECT_EQ(back[1], (ImportedPart{"Полка", 600, 300, 5, 2, 0, 0, 0, 0, 4}));
    EXPECT_TRUE(readBytes(p).endsWith("\r\n"));
}

TEST(TextRows, EveryPrefixAndOverlongLinesAreHandled)
{
    QTemporaryDir dir;
    const QByteArray good = toCp1251("Бок\t700\t500\t2\t1\t1\t0\t0\t1\r\nПолка\t600\t300\r\n");
    const QString p = dir.filePath("t.txt");
    // Every cut of the file must read without throwing and give at most the two rows it holds.
    for (int n = 0; n <= good.size(); ++n) {
        writeBytes(p, good.left(n));
        QList<ImportedPart> parts;
        ReadTextFile(p, 0, {}, parts);
        EXPECT_LE(parts.size(), 2);
    }
    // A first line of 200000 characters gives no part, and the line after it is still read.
    writeBytes(p, QByteArray(200000, 'x') + toCp1251("\r\nКод\t1\t2\r\n"));
    QList<ImportedPart> parts;
    ReadTextFile(p, 0, {}, parts);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].Name, "Код");
}

TEST(TextRows, Utf8AndCp1251ListsWithTheSameRowsImportAlike)
{
    QTemporaryDir dir;
    const QString rows = QStringLiteral("Бок левый\t700\t500\t2\t1\t1\t0\t0\t1\r\nПолка «ёЁ»\t600\t300\r\n");
    const QList<ImportedPart> expected = {{"Бок левый", 700, 500, 2, 1, 6, 0, 0, 6, 4},
                                          {"Полка «ёЁ»", 600, 300, 0, 0, 0, 0, 0, 0, 4}};
    struct Case { const char *what; QByteArray bytes; };
    // The encoding is worked out from the bytes, so the same rows in each form give equal parts.
    const Case cases[] = {
        {"cp1251", toCp1251(rows)},
        {"UTF-8", rows.toUtf8()},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + rows.toUtf8()},
        {"UTF-8 with LF only", QString(rows).remove(QLatin1Char('\r')).toUtf8()},
    };
    for (const Case &c : cases) {
        const QString p = dir.filePath("list.txt");
        writeBytes(p, c.bytes);
        QList<ImportedPart> parts;
        ReadTextFile(p, 4, {0, 6}, parts);
        EXPECT_EQ(parts, expected) << c.what;
    }
    // A mark before plain ASCII is no part of the first code.
    const QString p = dir.filePath("ascii.txt");
    // The byte-order mark is removed before ASCII text as well, not only before Cyrillic.
    writeBytes(p, QByteArray("\xEF\xBB\xBF") + "A-1\t10\t20\t1\r\n");
    QList<ImportedPart> parts;
    ReadTextFile(p, 0, {}, parts);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].Name, "A-1");
}

// A list the program exported reads back unchanged, one name at a time and
// all together: the names of the fuzz corpus, and cp1251 names whose bytes
// are valid UTF-8 (or begin as its byte-order mark).
TEST(TextRows, ExportedListsReadBackUnchanged)
{
    QTemporaryDir dir;
    const QStringList names = {"Бок", "Полка", "Деталь1", "Кухня", "Шкаф, \"малый\"", "Polka Р–1", "Р–1",
                               "Рў", "С‘", "п»їБок", "п»ї", "Полка «ёЁ»", "ДСП 16 мм", "A-1", "", " пробел "};
    QList<ImportedPart> all;
    int n = 0;
    for (const QString &name : names) {
        // The edges are only 0 or 6, the default read back, so a part survives the trip only if
        // its name does.
        const ImportedPart part{name, 700 + n, 300 - n, n, n % 3, 6 * (n % 2), 0, 6, 0, 4};
        all << part;
        const QString p = dir.filePath(QStringLiteral("one%1.txt").arg(n++));
        ASSERT_TRUE(WriteTextFile(p, {part}).isEmpty());
        QList<ImportedPart> back;
        ReadTextFile(p, 4, {0, 6}, back);
        EXPECT_EQ(back, QList<ImportedPart>{part}) << name.toStdString();
    }
    const QString p = dir.filePath("all.txt");
    ASSERT_TRUE(WriteTextFile(p, all).isEmpty());
    QList<ImportedPart> back;
    ReadTextFile(p, 4, {0, 6}, back);
    EXPECT_EQ(back, all);
}

// A file that is not text is no part list: "Ошибка импорта данных!" and
// nothing read; TAB, CR and LF are the only control characters a list holds.
TEST(TextRows, FilesThatAreNotTextAreRefused)
{
    QTemporaryDir dir;
    struct Case { const char *what; QByteArray bytes; bool text; };
    // The last case holds only TAB, CR and LF, including a lone CR and a lone LF as line ends, so
    // it must still give parts.
    const Case cases[] = {
        {"NUL bytes", QByteArray("Бок\t700\t500\r\n") + QByteArray(3, '\0') + "\x01", false},
        {"a NUL inside a code", QByteArray("Б") + QByteArray(1, '\0') + "к\t700\t500\r\n", false},
        {"binary header", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"escape", QByteArray("Code\x1b[1m\t1\t2\r\n"), false},
        {"form feed", QByteArray("A\t1\t2\r\n\x0c"), false},
        {"DEL", QByteArray("A\x7f\t1\t2\r\n"), false},
        {"UTF-8 C1 control", QByteArray("Бок\xc2\x85\t1\t2\r\n"), false},
        {"tabs, CR and LF", toCp1251("Бок\t700\t500\r\n\tx\r\rПолка\t1\n"), true},
    };
    for (const Case &c : cases) {
        const QString p = dir.filePath("list.txt");
        writeBytes(p, c.bytes);
        QList<ImportedPart> parts;
        if (c.text) {
            ReadTextFile(p, 0, {}, parts);
            EXPECT_FALSE(parts.isEmpty()) << c.what;
        } else {
            // The whole file is refused before any row is kept.
            EXPECT_EQ(test::ErrorOf([&] { ReadTextFile(p, 0, {}, parts); }), "Ошибка импорта данных!") << c.what;
            EXPECT_TRUE(parts.isEmpty()) << c.what;
        }
    }
    // The export refuses a name it could not read back.
    EXPECT_EQ(WriteTextFile(dir.filePath("out.txt"), {{QString("A\x01"), 1, 1, 1, 0, 0, 0, 0, 0, 0},
                                                      {"Б", 1, 1, 1, 0, 0, 0, 0, 0, 0}}),
              QList<int>{1});
}

TEST(DesignerFile, SectionsBecomePartsWithDefaults)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("a.dkm");
    // One section per part. W, H, Quantity, Material and Rotate are read by key, and the section
    // name itself is not used.
    writeBytes(p, toCp1251("[Деталь1]\r\nShifr=Бок\r\nW=700\r\nH=500\r\nQuantity=2\r\nMaterial=4\r\n"
                           "[2]\r\nShifr=Полка\r\nRotate=1\r\nW=abc\r\n"));
    const QList<ImportedPart> parts = ReadDesignerFile(p, 2);
    ASSERT_EQ(parts.size(), 2);
    // Rotation comes from the second argument when the key is missing. A missing or non-number
    // value reads as 0.
    EXPECT_EQ(parts[0], (ImportedPart{"Бок", 700, 500, 2, 2, 0, 0, 0, 0, 4}));
    EXPECT_EQ(parts[1], (ImportedPart{"Полка", 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    // Every prefix of the file reads without a crash.
    const QByteArray whole = readBytes(p);
    // Every third cut is tried, each after clearing the INI cache, so each cut is read fresh.
    for (int n = 0; n <= whole.size(); n += 3) {
        writeBytes(p, whole.left(n));
        TIniFile::ClearCache();
        EXPECT_LE(ReadDesignerFile(p, 0).size(), 2);
    }
}

// A part's values are what the settings reader gives for its section: names
// in any case and with blanks, quotes, the first of repeated keys, a section
// given twice, hexadecimal and broken numbers, comments.
TEST(DesignerFile, ValuesReadAsTheIniReaderReadsThem)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("b.dkm");
    writeBytes(p, toCp1251("; список\r\n[a]\r\n shifr = \"Бок левый\" \r\nw=700\r\nW=800\r\nh=$1F4\r\n"
                           "QUANTITY=+3\r\n;Material=9\r\nrotate=x\r\n"
                           "[Б]\r\nШифр=нет\r\nShifr='Дно'\r\nMaterial=-2\r\nH=99999999999\r\n"
                           "[A]\r\nMaterial=5\r\nShifr=второй\r\n"));
    // The expected values are taken from TIniFile itself for each section, so any change in how
    // the reader reads sections must show here too.
    const QList<ImportedPart> parts = ReadDesignerFile(p, 2);
    TIniFile ini(p);
    const QStringList sections = ini.ReadSections();
    ASSERT_EQ(parts.size(), sections.size());
    for (int i = 0; i < parts.size(); ++i) {
        const QString &s = sections[i];
        SCOPED_TRACE(s.toStdString());
        const ImportedPart expected{ini.ReadString(s, "Shifr", ""), ini.ReadInteger(s, "W", 0), ini.ReadInteger(s, "H", 0),
                                    ini.ReadInteger(s, "Quantity", 0), ini.ReadInteger(s, "Rotate", 2),
                                    0, 0, 0, 0, ini.ReadInteger(s, "Material", 0)};
        EXPECT_EQ(parts[i], expected);
    }
    // [a] and [A] are one section. The first w=700 wins, the quotes go, $1F4 reads 500, +3 reads
    // 3, the commented Material is skipped and Material=5 comes from the later [A]. rotate=x keeps
    // the default 2.
    EXPECT_EQ(parts[0], (ImportedPart{"Бок левый", 700, 500, 3, 2, 0, 0, 0, 0, 5}));
    // Шифр is not Shifr, so the quoted 'Дно' is the name. The 11-digit H reads 0, and the material
    // keeps -2.
    EXPECT_EQ(parts[1], (ImportedPart{"Дно", 0, 0, 0, 2, 0, 0, 0, 0, -2}));
}

TEST(PartLists, TooLargeFilesAreRefused)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("big.txt");
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is only grown to one byte over the limit, with no content written; the size alone
    // must make both readers refuse it.
    ASSERT_TRUE(f.resize(kMaxImportFileSize + 1));
    f.close();
    QList<ImportedPart> parts;
    EXPECT_THROW(ReadTextFile(p, 0, {}, parts), Error);
    EXPECT_THROW(ReadFirstLine(p), Error);
}

// A part list asking for more copies of one part than a run and the
// stickers take is refused with the part named, as the grid refuses the row;
// the text list keeps the lines read before it. 65535 copies still come in.
TEST(PartLists, CountsBeyondWhatARunTakesAreRefusedWithThePart)
{
    QTemporaryDir dir;
    const QString tooMany = QStringLiteral("Деталь \"Щит\": Значение поля \"Количество\" не может быть больше 65535.");
    // The expected message is the reader's own first line, then CR, then the part's line.
    auto refused = [&](const std::function<void()> &read, const QString &first) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), first + QLatin1Char('\r') + tooMany);
        }
    };
    const QString import = QStringLiteral("Ошибка импорта базы деталей.");
    for (const char *count : {"2000000000", "65536", "99999999999"}) {
        SCOPED_TRACE(count);
        const QByteArray n(count);
        refused([&] { parsed(QStringLiteral("((\"Бок\" 700 500 1 2) (\"Щит\" 700 500 1 %1))").arg(count)); }, import);

        const QString txt = dir.filePath(QStringLiteral("%1.txt").arg(count));
        // The text reader keeps Бок read before Щит and never reaches Дно.
        writeBytes(txt, toCp1251("Бок\t700\t500\t2\r\nЩит\t700\t500\t") + n + "\r\nДно\t800\t400\t1\r\n");
        QList<ImportedPart> parts;
        refused([&] { ReadTextFile(txt, 1, {}, parts); }, QStringLiteral("Ошибка импорта данных!"));
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].Name, QStringLiteral("Бок"));

        const QString dkm = dir.filePath(QStringLiteral("%1.dkm").arg(count));
        writeBytes(dkm, toCp1251("[1]\r\nShifr=Щит\r\nW=700\r\nH=500\r\nQuantity=") + n + "\r\n");
        TIniFile::ClearCache();
        // A number beyond 32 bits is no number to the settings reader: 0 copies.
        if (n.size() < 11) refused([&] { ReadDesignerFile(dkm, 0); }, import);
        else EXPECT_EQ(ReadDesignerFile(dkm, 0).value(0).Many, 0);

        const QString table = dir.filePath(QStringLiteral("t%1.dbf").arg(count));
        // MANY is 12 wide so that the 11-digit count fits in the table.
        DbfFile::create(table, {{"NAME", 'C', 40, 0}, {"LENGTH", 'N', 10, 0}, {"WIDTH", 'N', 10, 0},
                                {"MANY", 'N', 12, 0}, {"ROTATE", 'N', 6, 0}, {"LBORDER", 'L', 1, 0},
                                {"RBORDER", 'L', 1, 0}, {"TBORDER", 'L', 1, 0}, {"BBORDER", 'L', 1, 0}});
        Query::Exec("Insert into " + Query::QuotePath(table) + " Values ('Щит', 700, 500, " + QString::fromLatin1(n) +
                    ", 1, ?, ?, ?, ?)", {false, false, false, false});
        DetHeader h;
        h.Table = table;
        refused([&] { ReadDetTable(h, 1, 0); }, import);
    }
    // 65535 is the largest count let through.
    EXPECT_EQ(parsed("((\"Щит\" 700 500 1 65535))").at(0).count, 65535);
}

class CatalogImport : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Paths> paths;
    // Every test gets its own folder with a copy of the models base, opened for the test and
    // closed in TearDown.
    void SetUp() override
    {
        paths = std::make_unique<Paths>(dir.path());
        paths->CreateFolders();
        CopyModelsBaseIfMissing(*paths);
        OpenModelsBase(paths->ModelsBaseFile());
    }
    void TearDown() override { CloseModelsBase(); }
};

TEST_F(CatalogImport, SectionsAndModelsInCatalogOrder)
{
    writeBytes(paths->CatalogIniFile(),
               toCp1251("[Sections]\r\n7=Кухни\r\n3=Спальни\r\n[7]\r\n1=Стол\r\n5=Стул\r\n[7_]\r\n1=mdl0\r\n"
                        "[3]\r\n2=Кровать\r\n[3_]\r\n2=mdl4\r\n"));
    // [Sections] gives each section's name by key. [key] gives its models' names, and [key_] gives
    // each model's parts-table stem by the same key.
    ReplaceModelsBaseFromCatalog(*paths);
    TmdlModelSectionList list;
    LoadSections(list, ModelsRootStorage(), true);
    ASSERT_EQ(list.Count(), 2);
    const int k = FindSectionByName(list, "Кухни"), s = FindSectionByName(list, "Спальни");
    ASSERT_GE(k, 0);
    ASSERT_GE(s, 0);
    // Storage and stream names are numbered from 1 in catalog order: section 7 comes first, so
    // Кухни gets 1 although its key is larger.
    EXPECT_EQ(list[k].StorageName, "imModelSection1");
    EXPECT_EQ(list[s].StorageName, "imModelSection2");
    ASSERT_EQ(list[k].Models.Count(), 2);
    const TmdlModelInfo *stol = FindModelByName(list, "Стол");
    const TmdlModelInfo *stul = FindModelByName(list, "Стул");
    ASSERT_TRUE(stol && stul);
    EXPECT_EQ(stol->StreamName, "imModel1");
    EXPECT_EQ(stol->PartsTable, "mdl0");
    EXPECT_EQ(stul->StreamName, "imModel2");
    EXPECT_EQ(stul->PartsTable, "");   // missing key, empty stem
    EXPECT_EQ(FindModelByName(list, "Кровать")->PartsTable, "mdl4");
    // After a successful import, no backup of the previous base is left behind.
    EXPECT_FALSE(QFileInfo::exists(paths->ModelsBackupFile()));
}

TEST_F(CatalogImport, FailureLeavesThePreviousBaseIntact)
{
    TmdlModelSectionList list;
    // The old base holds one section, and its bytes are saved to compare after the failed import.
    TmdlModelSection &s = list.Add();
    s.Name = "Старый";
    s.StorageName = "ModelSection1";
    s.CreateStorage();
    const QByteArray before = readBytes(paths->ModelsBaseFile());
    // A section name no storage can carry makes the import fail half-way.
    writeBytes(paths->CatalogIniFile(), toCp1251("[Sections]\r\n1=Хорошая\r\n2=Плохая\r\n[2]\r\n1=М\r\n"));
    QFile::remove(paths->ModelsTemplateFile());
    // The template is replaced by a file that is not a compound file, so building the new base
    // fails.
    writeBytes(paths->ModelsTemplateFile(), "not a compound file");
    try {
        ReplaceModelsBaseFromCatalog(*paths);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Ошибка импорта базы моделей.");
    }
    // After the failure the previous base is open again and its file is byte for byte as before,
    // with no backup left.
    EXPECT_TRUE(IsModelsBaseOpen());
    CloseModelsBase();
    EXPECT_EQ(readBytes(paths->ModelsBaseFile()), before);
    EXPECT_FALSE(QFileInfo::exists(paths->ModelsBackupFile()));
}

} // namespace

namespace {

TEST(CommandLine, OnlyExistingFilesWithTheExactExtension)
{
    QTemporaryDir dir;
    // All four files exist, so only the extension and the file's existence decide each case.
    for (const char *name : {"a.kdx", "b.KDX", "c.Kdx", "d.dbf"}) writeBytes(dir.filePath(name), "[Header]\r\n");
    // Only an existing file with the lowercase .kdx extension is accepted. A bare ".kdx", a
    // missing file and an empty parameter are refused.
    struct Case { QString param; bool open; } cases[] = {
        {dir.filePath("a.kdx"), true},  {dir.filePath("b.KDX"), false}, {dir.filePath("c.Kdx"), false},
        {dir.filePath("d.dbf"), false}, {dir.filePath("none.kdx"), false}, {dir.path() + "/.kdx", false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(IsCommandLineGroupFile(c.param), c.open) << c.param.toStdString();
}

} // namespace
