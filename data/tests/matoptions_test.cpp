/*
 * Tests for the per-material options kept in the settings INI file. Each MaterialN section packs
 * them into four comma-separated keys: Mark, Scrap, Optim and WH. The tests cover packing and
 * unpacking, defaults for missing or bad items, and setters that rewrite one Optim item while
 * keeping the others. They also cover the scrap limits handed to the cutting engine, and the
 * migration of a version-1 file with one key per option into version 2 after a backup. Scrap code
 * generation and its 20-character limit are tested, as is the repair of a damaged settings file
 * and its backup. The fixture clears the TIniFile cache before each test, and tests clear it again
 * before reopening a file they just wrote.
 */
#include "data/matoptions.h"

#include "data/settings.h"
#include "engine/raskroy.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/readfile.h"
#include "platform/text.h"
#include "platform/testsupport/scoped.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <optional>

using namespace kv;

namespace {

// Gives each test an empty temporary folder and raw cp1251 read and write helpers, so tests can
// check the exact bytes on disk.
class MatOptionsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The default name is the main settings file, so most calls use file().
    QString file(const QString &name = "Korvalt.ini") const { return dir.filePath(name); }
    void writeRaw(const QString &name, const QString &text) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // ASSERT_TRUE in this void helper only ends the helper, not the test.
        f.write(toCp1251(text));
    }
    QString readRaw(const QString &name) const
    {
        QFile f(file(name));
        // A missing file reads as an empty string, which the golden comparisons then reject.
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return fromCp1251(f.readAll());
    }
    // Drops any cached file contents, so a previous test's file with the same name is not reused.
    void SetUp() override { TIniFile::ClearCache(); }
};

// The section name a material gets, as MaterialSection(7) would also give.
const QString kSec = QStringLiteral("Material7");

TEST_F(MatOptionsTest, RoundTripThroughEitherFile)
{
    // The fields are numbering on, prefix, suffix and highest number used. The quote and "№" in
    // the prefix and the comma in the suffix test that packing escapes them.
    TMarkSettings m{true, QStringLiteral("Ост \"№\""), QStringLiteral(",б"), 41};
    // The twelve scrap items, in the order they are packed.
    TScrapSettings s{true, true, 300, false, 150, true, 90000, true, 200, false, 100, 1};
    TOptimSettings o;
    o.Enabled = false;
    o.SheetWidth = 2800;
    o.SheetHeight = 2070;
    o.UseScraps = true;
    o.Standart = true;
    o.ExSearch = 500;
    o.AlgorithmNumber = 1;
    o.DefQuantity = 12;
    o.Algorithm = true;
    o.Remark = QStringLiteral("ДСП 16, \"белый\" мат");
    o.OneDimOpt = true;

    // Both the main file and the ".tmp" copy must survive the same round trip.
    for (const char *name : {"Korvalt.ini", "Korvalt.tmp"}) {
        {
            TIniFile ini(file(name));
            PackMarkSettings(ini, kSec, m);
            PackScrapSettings(ini, kSec, s);
            PackOptimSettings(ini, kSec, o);
            PackWHSettings(ini, kSec, 5);
        }
        TIniFile::ClearCache();
        TIniFile ini(file(name));
        EXPECT_EQ(UnpackMarkSettings(ini, kSec), m) << name;
        EXPECT_EQ(UnpackScrapSettings(ini, kSec), s);
        EXPECT_EQ(UnpackOptimSettings(ini, kSec), o);
        EXPECT_EQ(UnpackWHSettings(ini, kSec), 5);
    }
}

TEST_F(MatOptionsTest, GoldenTextOfOneMaterial)
{
    {
        TIniFile ini(file());
        PackMarkSettings(ini, kSec, {true, QStringLiteral("Ост"), QString(), 17});
        TScrapSettings s;
        s.CheckLength = true;
        s.Length = 250;
        s.DeleteWaste = 1;
        PackScrapSettings(ini, kSec, s);
        TOptimSettings o;
        o.SheetWidth = 2750;
        o.SheetHeight = 1830;
        o.ExSearch = 500;
        o.Remark = QStringLiteral("кромка 2, \"ПВХ\"");
        PackOptimSettings(ini, kSec, o);
        PackWHSettings(ini, kSec, 3);
    }
    // A worked layout of one material. Mark "1,Ост,,17" has an empty suffix. Scrap holds 12 items,
    // with CheckLength second, Length third and DeleteWaste last. Optim holds 11 items: Enabled
    // (default 1), width, height, UseScraps, Standart, ExSearch, AlgorithmNumber, DefQuantity,
    // Algorithm, Remark and OneDimOpt. The Remark is quoted because it holds a comma, and its
    // inner quotes are doubled. Lines end with CRLF.
    EXPECT_EQ(readRaw("Korvalt.ini"),
              QStringLiteral("[Material7]\r\n"
                             "Mark=1,Ост,,17\r\n"
                             "Scrap=0,1,250,0,0,0,0,0,0,0,0,1\r\n"
                             "Optim=1,2750,1830,0,0,500,0,0,0,\"кромка 2, \"\"ПВХ\"\"\",0\r\n"
                             "WH=3\r\n"));
}

TEST_F(MatOptionsTest, MissingShortAndGarbledItemsGiveDefaults)
{
    struct Case { const char *optim; TOptimSettings expected; };
    // A value with only three items sets Enabled, width and height; every later item stays at its
    // default.
    TOptimSettings three;
    three.Enabled = false;
    three.SheetWidth = 2500;
    three.SheetHeight = 1250;
    // In "abc,2750x,1830,,?,9999999999999,,,,x", only 1830 parses as the height and "x" as the
    // Remark. "abc" leaves Enabled at its default, "2750x" gives width 0, and 9999999999999 is too
    // large for an int, so ExSearch becomes 0.
    TOptimSettings garbled;
    garbled.SheetHeight = 1830;
    garbled.ExSearch = 0;
    garbled.Remark = QStringLiteral("x");
    const Case cases[] = {
        {"", TOptimSettings{}},                 // empty: Enabled 1, the rest 0
        {"0,2500,1250", three},                // short
        {"abc,2750x,1830,,?,9999999999999,,,,x", garbled},  // garbled numbers: defaults
        {",,,,,,,,,,,,,,,,", TOptimSettings{}},
        {"\"", TOptimSettings{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnpackOptim(QString::fromUtf8(c.optim)), c.expected) << c.optim;

    // Items past the end of a short value take the struct's defaults.
    EXPECT_EQ(UnpackScrap(QStringLiteral("1,1")), (TScrapSettings{true, true}));
    EXPECT_EQ(UnpackScrap(QStringLiteral("мусор")), TScrapSettings{});
    EXPECT_EQ(UnpackMark(QStringLiteral("1,A")), (TMarkSettings{true, QStringLiteral("A"), QString(), 0}));
    // A non-numeric highest number ("много") becomes 0, while the prefix and suffix are still
    // taken.
    EXPECT_EQ(UnpackMark(QStringLiteral("1,A,B,много")), (TMarkSettings{true, QStringLiteral("A"), QStringLiteral("B"), 0}));
    EXPECT_EQ(UnpackWH(QString()), 0);
    EXPECT_EQ(UnpackWH(QStringLiteral("пять")), 0);
    // WH uses only the first item.
    EXPECT_EQ(UnpackWH(QStringLiteral("7,8")), 7);

    TIniFile ini(file());
    // With no Optim key at all, Enabled reads as true and every other item reads as 0 or false.
    EXPECT_TRUE(GetOptimEnabled(ini, kSec));   // no key at all
    EXPECT_FALSE(GetOptimStandart(ini, kSec));
    int w = -1, h = -1;
    GetOptimSheetSize(ini, kSec, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(UnpackMarkSettings(ini, kSec), TMarkSettings{});
}

TEST_F(MatOptionsTest, SetterOnShortValueWritesAllItems)
{
    TIniFile ini(file());
    ini.WriteString(kSec, "Optim", "0,2500,1250");
    // On a short value, a single setter writes out all 11 items, with defaults for the missing
    // ones. The Enabled value 0 that was already there is kept.
    SetOptimDefQuantity(ini, kSec, 9);
    EXPECT_EQ(ini.ReadString(kSec, "Optim", ""), "0,2500,1250,0,0,0,0,9,0,,0");

    // On a full value the other items stay exactly as they stand.
    ini.WriteString(kSec, "Optim", "1,2750,1830,1,0,500,1,4,1,\"a, b\",1,extra");
    // Each setter changes only its own item. The Remark is quoted again with its inner quotes
    // doubled, and the trailing "extra" item beyond the 11 is kept.
    SetOptimSheetSize(ini, kSec, 3050, 1220);
    SetOptimStandart(ini, kSec, true);
    SetOptimRemark(ini, kSec, QStringLiteral("Пласт \"Эггер\", 8 мм"));
    EXPECT_EQ(ini.ReadString(kSec, "Optim", ""),
              QStringLiteral("1,3050,1220,1,1,500,1,4,1,\"Пласт \"\"Эггер\"\", 8 мм\",1,extra"));
    EXPECT_EQ(UnpackOptimSettings(ini, kSec).Remark, QStringLiteral("Пласт \"Эггер\", 8 мм"));

    // An empty key becomes the defaults with Enabled set.
    const QString other = MaterialSection(8);
    // The first setter on a missing key starts from the defaults with Enabled set. The result
    // "1,0,0,0,0,250,1,0,1,,1" shows ExSearch 250, AlgorithmNumber 1, Algorithm 1 and OneDimOpt 1.
    SetOptimOneDimOpt(ini, other, true);
    SetOptimAlgorithm(ini, other, true);
    SetOptimAlgorithmNumber(ini, other, 1);
    SetOptimExSearch(ini, other, 250);
    EXPECT_EQ(ini.ReadString(other, "Optim", ""), "1,0,0,0,0,250,1,0,1,,1");

    ini.WriteString(kSec, "Optim", "1,x,2");
    // Normalizing rewrites "1,x,2" as a full 11-item value, with the bad width becoming 0.
    NormalizeOptimSettings(ini, kSec);
    EXPECT_EQ(ini.ReadString(kSec, "Optim", ""), "1,0,2,0,0,0,0,0,0,,0");
}

TEST_F(MatOptionsTest, ScrapLimitsReachTheEngine)
{
    TIniFile ini(file());
    // The engine gets no section name, only the material number 3, which LoadScrapLimits turns
    // into the section itself.
    ini.WriteString(MaterialSection(3), "Scrap", "1,1,300,0,150,1,90000,0,200,1,100,1");
    engine::TRaskroyParams p;
    // A limit whose check is off is not passed through as stored. The 150 under an unset width
    // check arrives as 0, and the area sides arrive as INT32_MAX.
    LoadScrapLimits(ini, 3, p);
    EXPECT_TRUE(p.ScrapLogicSumma);
    EXPECT_TRUE(p.ScrapCheckLength);
    EXPECT_EQ(p.ScrapMinLength, 300);
    EXPECT_FALSE(p.ScrapCheckWidth);
    EXPECT_EQ(p.ScrapMinWidth, 0);          // test off: threshold 0
    EXPECT_TRUE(p.ScrapCheckSquare);
    EXPECT_EQ(p.ScrapMinSquare, 90000);
    EXPECT_FALSE(p.ScrapCheckSquareWidth);
    EXPECT_EQ(p.ScrapSquareWidth, INT32_MAX);  // area side off: largest integer
    EXPECT_TRUE(p.ScrapCheckSquareHeight);
    EXPECT_EQ(p.ScrapSquareHeight, 100);

    engine::TRaskroyParams q;
    LoadScrapLimits(ini, 4, q);   // no section: every test off
    EXPECT_FALSE(q.ScrapCheckLength);
    EXPECT_EQ(q.ScrapMinLength, 0);
    EXPECT_EQ(q.ScrapSquareHeight, INT32_MAX);
}

// A version-1 file. It has one key per option, a Default section with no Version key, a material
// section written in capitals, and a window section whose name starts with "Material" but is not a
// material.
const char *const kVersion1 =
    "[Default]\r\nMill=4\r\n"
    "[Material12]\r\n"
    "MarkNumbering=1\r\nMarkPrefix=О-\r\nMarkSuffix=/б\r\nMarkMaxNumber=40\r\n"
    "CheckLogicSumma=1\r\nCheckLength=1\r\nLength=300\r\nCheckHeight=1\r\nHeight=100\r\n"
    "CheckSquare=0\r\nSquare=50000\r\nCheckSquareWidth=1\r\nSquareWidth=200\r\n"
    "CheckSquareHeight=0\r\nSquareHeight=80\r\n"
    "SheetWidth=2750\r\nSheetHeight=1830\r\nUseScraps=1\r\nStandart=1\r\nExSearch=500\r\n"
    "AlgorithmNumber=1\r\nDefQuantity=6\r\nAlgorithm=1\r\nRemark=белый, глянец\r\nOneDimOpt=1\r\n"
    "MinSheetsQuantity=4\r\n"
    "[MATERIAL13]\r\nRemark=x\r\n"
    "[Materials_Window]\r\nColWidth=150\r\n";

TEST_F(MatOptionsTest, MigrationOfVersion1)
{
    writeRaw("Korvalt.ini", QString::fromUtf8(kVersion1));
    TIniFile ini(file());
    // The return value true means a migration ran. The backup path is given by the caller.
    EXPECT_TRUE(UpgradeSettingsFile(ini, file("Korvalt.~ini")));

    // The backup holds the file exactly as it was before the migration.
    EXPECT_EQ(readRaw("Korvalt.~ini"), QString::fromUtf8(kVersion1));
    EXPECT_EQ(ini.ReadInteger("Default", "Version", 0), 2);
    // Only the four packed keys remain; every version-1 key is removed from the section.
    EXPECT_EQ(ini.ReadSection("Material12"), (QStringList{"Mark", "Scrap", "Optim", "WH"}));
    EXPECT_EQ(ini.ReadString("Material12", "Mark", ""), QStringLiteral("1,О-,/б,40"));
    EXPECT_EQ(ini.ReadString("Material12", "Scrap", ""), "1,1,300,1,100,0,50000,1,200,0,80,1");
    EXPECT_EQ(ini.ReadString("Material12", "Optim", ""),
              QStringLiteral("1,2750,1830,1,1,500,1,6,1,\"белый, глянец\",1"));
    // WH comes out as 4.
    EXPECT_EQ(ini.ReadString("Material12", "WH", ""), "4");
    // Enabled missing in version 1 means switched on; the rest 0.
    EXPECT_EQ(ini.ReadString("MATERIAL13", "Optim", ""), "1,0,0,0,0,0,0,0,0,x,0");
    // A window section sharing the prefix keeps its keys.
    EXPECT_EQ(ini.ReadSection("Materials_Window"), QStringList{"ColWidth"});
    EXPECT_EQ(ini.ReadInteger("Materials_Window", "ColWidth", 0), 150);

    // Version 2 is not migrated again.
    ini.WriteString("Material12", "Optim", "0");
    // With Version already at 2, the function returns false and leaves the packed value untouched.
    EXPECT_FALSE(UpgradeSettingsFile(ini, file("Korvalt.~ini")));
    EXPECT_EQ(ini.ReadString("Material12", "Optim", ""), "0");
}

TEST_F(MatOptionsTest, MigrationKeepsPackedSectionsAndFreshFiles)
{
    // A packed file that lost its Version key: the packed values stay.
    writeRaw("Korvalt.ini", QStringLiteral("[Material5]\r\nOptim=0,3000,1500\r\nWH=2\r\n"));
    TIniFile ini(file());
    // A section that is already packed is recognized even without a Version key, and its short
    // values are kept as they stand, not padded.
    EXPECT_TRUE(UpgradeSettingsFile(ini, file("Korvalt.~ini")));
    EXPECT_EQ(ini.ReadString("Material5", "Optim", ""), "0,3000,1500");
    EXPECT_EQ(ini.ReadString("Material5", "WH", ""), "2");

    // No file at all: nothing to back up, only the version is written.
    TIniFile fresh(file("Fresh.ini"));
    // With no file, there is nothing to back up, so no backup is created, yet the call still
    // counts as an upgrade.
    EXPECT_TRUE(UpgradeSettingsFile(fresh, file("Fresh.~ini")));
    EXPECT_FALSE(QFile::exists(file("Fresh.~ini")));
    EXPECT_EQ(fresh.ReadInteger("Default", "Version", 0), 2);
}

TEST_F(MatOptionsTest, MigrationStopsWhenTheBackupFails)
{
    writeRaw("Korvalt.ini", QString::fromUtf8(kVersion1));
    TIniFile ini(file());
    // The backup cannot be written into a folder that does not exist, so the call throws Error.
    EXPECT_THROW(UpgradeSettingsFile(ini, dir.filePath("no/such/folder/Korvalt.~ini")), Error);
    // The settings file is unchanged and no Version key is written, so nothing is migrated once
    // the backup has failed.
    EXPECT_EQ(readRaw("Korvalt.ini"), QString::fromUtf8(kVersion1));
    EXPECT_FALSE(ini.ValueExists("Default", "Version"));
}

TEST_F(MatOptionsTest, NewScrapMark)
{
    TIniFile ini(file());
    const QSet<QString> stock{"1", "2", "4", "О-41/б", "О-42/б"};
    // Reports whether a code is already in use in stock; NewScrapMark skips any code for which it
    // returns true.
    auto inStock = [&](const QString &n) { return stock.contains(n); };

    // Numbering off: starts at 1 every time, skips codes in stock, writes nothing.
    EXPECT_EQ(NewScrapMark(ini, 12, inStock), "3");
    EXPECT_EQ(NewScrapMark(ini, 12, inStock), "3");
    EXPECT_FALSE(ini.ValueExists("Material12", "Mark"));

    PackMarkSettings(ini, "Material12", {true, QStringLiteral("О-"), QStringLiteral("/б"), 40});
    // Counting goes on from 40. "О-41/б" and "О-42/б" are taken, so 43 is given and kept as the
    // new highest number.
    EXPECT_EQ(NewScrapMark(ini, 12, inStock), QStringLiteral("О-43/б"));
    EXPECT_EQ(UnpackMarkSettings(ini, "Material12").MarkMaxNumber, 43);
    EXPECT_EQ(NewScrapMark(ini, 12, inStock), QStringLiteral("О-44/б"));
}

// A code the off-cut table would cut to 20 characters could never be found
// again, and the largest number has no next one: both refused, the kept
// number left as it was.
TEST_F(MatOptionsTest, NewScrapMarkRefusesCodesItCannotGive)
{
    // Lengths: "ОСТАТОК-ДСП-" is 12 characters. With "-СКЛ" (4 characters), 9 and 99 give 17 and
    // 18. With "-СКЛАД" (6 characters), the next number 100 gives 21. At 2147483647 there is no
    // next int.
    TIniFile ini(file());
    struct Case { TMarkSettings mark; QString fits; };
    const Case cases[] = {
        {{true, QStringLiteral("ОСТАТОК-ДСП-"), QStringLiteral("-СКЛ"), 8}, QStringLiteral("ОСТАТОК-ДСП-9-СКЛ")},
        {{true, QStringLiteral("ОСТАТОК-ДСП-"), QStringLiteral("-СКЛ"), 98}, QStringLiteral("ОСТАТОК-ДСП-99-СКЛ")},
        {{true, QStringLiteral("ОСТАТОК-ДСП-"), QStringLiteral("-СКЛАД"), 99}, QString()},   // 21 characters
        {{true, QString(), QString(), 2147483647}, QString()},
    };
    for (const Case &c : cases) {
        PackMarkSettings(ini, "Material12", c.mark);
        if (!c.fits.isEmpty()) {
            EXPECT_EQ(NewScrapMark(ini, 12, {}), c.fits);
            continue;
        }
        EXPECT_THROW(NewScrapMark(ini, 12, {}), Error) << c.mark.MarkMaxNumber;
        // After a refusal, the stored highest number is left as it was.
        EXPECT_EQ(UnpackMarkSettings(ini, "Material12").MarkMaxNumber, c.mark.MarkMaxNumber);
    }
}

// The marking dialog takes a prefix and suffix only when the first number it
// gives fits with them in the name field; a code made at acceptance from a
// stored option that does not fit keeps its number whole.
TEST(MarkFits, StartNumberDecidesAndCodesKeepTheirNumber)
{
    struct Case { TMarkSettings mark; bool fits; };
    // This prefix is 18 characters long, so only a one- or two-digit number fits without a suffix.
    const QString p18 = QStringLiteral("ОСТАТОК-ДСП-СКЛАД-");
    const Case cases[] = {
        {{true, p18, "", 8}, true},        // 9: 19 characters
        {{true, p18, "", 9}, true},        // 10: 20
        {{true, p18, "", 99}, false},      // 100: 21
        {{false, p18, "", 99}, true},      // without through numbering it starts at 1
        {{false, p18, "/7", 0}, false},    // 1 and the suffix: 21
        {{false, QString(21, QChar(u'Ж')), "", 0}, false},
    };
    for (const Case &c : cases) {
        // An empty string means the marking fits; otherwise the string is the message to show.
        const QString why = CheckMarkFits(c.mark);
        EXPECT_EQ(why.isEmpty(), c.fits) << c.mark.MarkMaxNumber << " " << c.mark.MarkSuffix.toStdString();
        if (!c.fits) {
            EXPECT_TRUE(why.contains("длиннее 20 знаков")) << why.toStdString();
        }
    }
    // MarkCode builds the code for a given number and reports through its pointer whether anything
    // was cut to reach 20 characters.
    struct Code { TMarkSettings mark; int number; QString code; bool cut; };
    // Worked cuts. In the first row, 18 + 1 + 2 = 21, so the suffix "/7" loses its last character.
    // In the second, 2 + 3 + 18 = 23, so the suffix is cut to 15. In the third, the suffix is
    // dropped and the 25-character prefix shrinks to 16, keeping "4567" whole.
    const Code codes[] = {
        {{false, p18, "/7", 0}, 1, p18 + "1/", true},   // the suffix gives way first
        {{false, "О-", "-СКЛАД-ЦЕХ-НОМЕР-2", 0}, 123, "О-123-СКЛАД-ЦЕХ-НОМЕ", true},
        {{false, QString(25, QChar(u'Ж')), "/7", 0}, 4567, QString(16, QChar(u'Ж')) + "4567", true},
        {{false, "О-", "/7", 0}, 12, "О-12/7", false},
    };
    for (const Code &c : codes) {
        // Starts from the opposite value, so the check shows MarkCode really wrote the flag.
        bool cut = !c.cut;
        EXPECT_EQ(MarkCode(c.mark, c.number, &cut), c.code);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST_F(MatOptionsTest, FailedBackupLeavesTheOldBackupAndTheSettings)
{
    const QByteArray oldBackup("[Default]\r\nVersion=1\r\nOlder=kept\r\n");
    {
        QFile f(file("Korvalt.~ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldBackup);
    }
    writeRaw("Korvalt.ini", QString::fromUtf8(kVersion1));
    TIniFile ini(file());
    const QString backup = file("Korvalt.~ini");
    // The hook makes every write to the backup path fail while it is in scope.
    const auto failing = kv::test::ScopedHook(&SetWriteFailHook, [&](const QString &path) { return path == backup; });
    EXPECT_THROW(UpgradeSettingsFile(ini, backup), Error);
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier backup survives byte for byte even though its replacement failed.
    EXPECT_EQ(f.readAll(), oldBackup);
    EXPECT_EQ(readRaw("Korvalt.ini"), QString::fromUtf8(kVersion1));
}

TEST(SettingsText, ReadsCleanlyOnlyAsLinesOfAnIniFile)
{
    // A clean text has only a bracketed section header, a key with a name, a ";" comment, or a
    // blank line on each line. LF endings and tabs are allowed. NULs, a lone CR, or the one byte
    // that cp1251 leaves undefined make the text unclean.
    const struct { const char *what; QByteArray bytes; bool clean; } cases[] = {
        {"sections, keys, comments, blank lines", "; c\r\n[Default]\r\nMill=4\r\n\r\n[Пусто]\r\n", true},
        {"LF line ends and a tab", "[A]\nKey\t= v\n", true},
        {"empty", "", true},
        {"NUL bytes", QByteArray("[A]\r\nK=\0\0\0", 10), false},
        {"a section without its bracket", "[Default\r\nMill=4\r\n", false},
        {"a line that is no key", "[A]\r\nпросто текст\r\n", false},
        {"a key without a name", "[A]\r\n=4\r\n", false},
        {"the byte code page 1251 leaves unused", "[A]\r\nK=\x98\r\n", false},
        {"a lone carriage return", "[A]\rK=1\r\n", false},
    };
    for (const auto &c : cases) EXPECT_EQ(SettingsTextIsClean(c.bytes), c.clean) << c.what;
}

// A damaged "Korvalt.ini" is kept aside; a good backup takes its place, else
// what still reads of it. The backup itself is never touched, and the upgrade
// that follows never makes a damaged file the backup.
TEST_F(MatOptionsTest, DamagedSettingsFileKeepsTheGoodBackup)
{
    // A readable start, then a line of control bytes and NULs, then a readable key. sizeof raw - 1
    // keeps the embedded NULs and drops only the terminating one.
    static const char raw[] = "[Default]\r\nMill=3\r\n\x01\x02\xff\x98\0\0garbage\r\nLIndent=7\r\n";
    const QByteArray garbage(raw, sizeof raw - 1);
    const QByteArray good("[Default]\r\nVersion=1\r\nMill=5\r\n");
    // Four NUL bytes, built with an explicit length so that QByteArray keeps them.
    const QByteArray damagedBackup("\0\0\0\0", 4);
    const struct { const char *what; std::optional<QByteArray> backup; bool restored; const char *says; } cases[] = {
        {"good backup", good, true, "Используется резервная копия"},
        {"damaged backup", damagedBackup, false, "тоже повреждена: используются настройки, которые удалось прочитать"},
        {"no backup", std::nullopt, false, "нет: используются настройки, которые удалось прочитать"},
        // A new installation's empty backup holds no settings: taking it
        // would replace every setting by nothing.
        {"empty backup", QByteArray(), false, "пуста: используются настройки, которые удалось прочитать"},
        {"backup of sections only", QByteArray("[Default]\r\n\r\n; c\r\n"), false, "пуста: используются"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a backup and without a ".bad" file left by the previous case.
        QFile::remove(file("Korvalt.~ini"));
        QFile::remove(file("Korvalt.ini.bad"));
        auto put = [&](const QString &name, const QByteArray &bytes) {
            QFile f(file(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        auto bytesOf = [&](const QString &name) {
            QFile f(file(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
        };
        put("Korvalt.ini", garbage);
        if (c.backup) put("Korvalt.~ini", *c.backup);

        // Returns the message to show; an empty string means the file was left alone.
        const QString said = RepairSettingsFile(file(), file("Korvalt.~ini"), file("Korvalt.ini.bad"));
        EXPECT_TRUE(said.startsWith("Файл настроек \"" + QDir::toNativeSeparators(file()) + "\" повреждён."));
        EXPECT_TRUE(said.contains("Korvalt.ini.bad"));
        EXPECT_EQ(said.contains("Используется резервная копия"), c.restored);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        // The damaged bytes are moved aside exactly as they were.
        EXPECT_EQ(bytesOf("Korvalt.ini.bad"), garbage);
        EXPECT_EQ(bytesOf("Korvalt.~ini"), c.backup.value_or("(missing)"));
        EXPECT_TRUE(SettingsTextIsClean(bytesOf("Korvalt.ini")));
        TIniFile ini(file());
        // Mill is 5 when the backup was taken. Otherwise it is 3, salvaged from the line before
        // the garbage.
        EXPECT_EQ(ini.ReadInteger("Default", "Mill", 0), c.restored ? 5 : 3);
        if (!c.restored) {
            // A key after the garbage line is salvaged too, so reading goes on past the damage.
            EXPECT_EQ(ini.ReadInteger("Default", "LIndent", 0), 7);
        }

        // The upgrade's backup is the good copy, or the repaired file.
        UpgradeSettingsFile(ini, file("Korvalt.~ini"));
        // After the upgrade, the backup is always clean text; when the good backup was restored,
        // it is that same copy.
        EXPECT_TRUE(SettingsTextIsClean(bytesOf("Korvalt.~ini")));
        if (c.restored) {
            EXPECT_EQ(bytesOf("Korvalt.~ini"), good);
        }
    }

    // A sound file, or none, is left alone.
    QFile::remove(file("Korvalt.ini.bad"));
    // A clean file gives no message and creates no ".bad" file; neither does a missing one.
    writeRaw("Korvalt.ini", "[Default]\r\nMill=4\r\n");
    EXPECT_EQ(RepairSettingsFile(file(), file("Korvalt.~ini"), file("Korvalt.ini.bad")), QString());
    EXPECT_EQ(RepairSettingsFile(file("none.ini"), file("Korvalt.~ini"), file("Korvalt.ini.bad")), QString());
    EXPECT_FALSE(QFile::exists(file("Korvalt.ini.bad")));
}

// The backup follows the settings file while it reads cleanly and holds
// settings; a damaged or empty file leaves the last good backup.
TEST_F(MatOptionsTest, BackupTakesOnlyACleanFileWithSettings)
{
    // The backup present before each case; when no copy is taken, it must stay byte for byte.
    const QByteArray older("[Default]\r\nMill=5\r\n");
    const struct { const char *what; std::optional<QByteArray> file; bool taken; } cases[] = {
        {"clean file", QByteArray("[Default]\r\nMill=3\r\n[Files]\r\n1=/a.kdx\r\n"), true},
        {"empty file", QByteArray(), false},
        {"sections without keys", QByteArray("[Default]\r\n"), false},
        {"damaged file", QByteArray("[Default]\r\nMill=3\r\n\0\0", 21), false},
        {"no file", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        writeRaw("Korvalt.~ini", QString::fromLatin1(older));
        if (c.file) {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        // Returns true only when the settings file replaced the backup.
        EXPECT_EQ(RefreshSettingsBackup(file(), file("Korvalt.~ini")), c.taken);
        QFile b(file("Korvalt.~ini"));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), c.taken ? *c.file : older);
    }
    // The upgrade of a new installation's empty file writes no backup.
    QFile::remove(file("Korvalt.~ini"));
    // The empty file of a new installation.
    writeRaw("Korvalt.ini", QString());
    TIniFile ini(file());
    // The upgrade still succeeds but writes no backup, because the file holds no settings.
    EXPECT_TRUE(UpgradeSettingsFile(ini, file("Korvalt.~ini")));
    EXPECT_FALSE(QFile::exists(file("Korvalt.~ini")));
}

// A settings file or backup the program may not read (made so through the
// read seam, which holds where the tests run as root): the start is told
// why before anything reads or writes them, no refresh or upgrade replaces
// the backup unseen, and both stay byte for byte.
TEST_F(MatOptionsTest, AnUnreadableSettingsFileOrBackupIsNeverReplaced)
{
    // Version 1, so the upgrade below would first have to back the file up.
    const QByteArray settingsText("[Default]\r\nVersion=1\r\nMill=5\r\n[Files]\r\n1=/a.kdx\r\n");
    const QByteArray backupText("[Default]\r\nVersion=1\r\nMill=3\r\n");
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto bytesOf = [&](const QString &name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // Each pass refuses reading of one of the two files in turn, with both files rewritten before
    // it.
    for (const char *refused : {"Korvalt.ini", "Korvalt.~ini"}) {
        SCOPED_TRACE(refused);
        put("Korvalt.ini", settingsText);
        put("Korvalt.~ini", backupText);
        TIniFile::ClearCache();
        const QString path = file(refused);
        const auto hook =
            kv::test::ScopedHook(&SetReadErrorHook, [path](const QString &p) { return p == path ? EACCES : 0; });
        const bool settingsRefused = QString::fromLatin1(refused) == "Korvalt.ini";
        // Only an unreadable settings file gives a start-up message; an unreadable backup gives
        // none here.
        const QString problem = Settings::FileProblem(file());
        EXPECT_EQ(problem.isEmpty(), !settingsRefused);
        if (settingsRefused) {
            EXPECT_TRUE(
                problem.contains("Файл настроек \"" + QDir::toNativeSeparators(file()) + "\" не удаётся прочитать."))
                << problem.toStdString();
            EXPECT_TRUE(problem.contains("Нет прав доступа")) << problem.toStdString();
            EXPECT_TRUE(problem.contains("будет закрыта")) << problem.toStdString();
        }
        try {
            // When the settings file is refused, the refresh returns false without throwing. When
            // the backup is refused, the refresh throws, and that is caught below.
            EXPECT_FALSE(RefreshSettingsBackup(file(), file("Korvalt.~ini")) && settingsRefused);
            EXPECT_TRUE(settingsRefused) << "a backup it cannot read was refreshed";
        } catch (const Error &e) {
            EXPECT_FALSE(settingsRefused);
            EXPECT_TRUE(e.message().contains("Резервную копию настроек")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("не удаётся прочитать")) << e.message().toStdString();
        }
        {
            TIniFile ini(file());
            // Version 1: the upgrade would take a backup first.
            EXPECT_THROW(UpgradeSettingsFile(ini, file("Korvalt.~ini")), Error);
        }
        // Neither file has changed after the refresh and upgrade attempts.
        EXPECT_EQ(bytesOf("Korvalt.ini"), settingsText);
        EXPECT_EQ(bytesOf("Korvalt.~ini"), backupText);
    }
}

TEST_F(MatOptionsTest, UpgradeNeverMakesADamagedFileTheBackup)
{
    // A good backup that the upgrade must keep.
    writeRaw("Korvalt.~ini", "[Default]\r\nVersion=1\r\nMill=5\r\n");
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with NUL bytes, so it is not clean text even though a material section
    // follows.
    static const char raw[] = "\0\0[Material1]\r\nLength=300\r\n";
    f.write(QByteArray(raw, sizeof raw - 1));
    f.close();
    TIniFile ini(file());
    // The return value is not checked; only the backup's content matters here.
    UpgradeSettingsFile(ini, file("Korvalt.~ini"));
    // The backup is still the earlier good copy.
    EXPECT_EQ(readRaw("Korvalt.~ini"), "[Default]\r\nVersion=1\r\nMill=5\r\n");
}

} // namespace
