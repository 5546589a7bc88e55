/*
 * Tests the settings layer against a real INI file in a temporary folder. They cover the Settings
 * accessors and their defaults, the locale-free number formatters, the font, pen, brush and
 * list-view helpers, the section copy and numbered-value helpers, and what a failed save leaves on
 * disk. Each test builds its file through writeRaw or TIniFile, then reads it back through
 * Settings, TIniFile or the raw-bytes reader sectionOnDisk, so both the API's view and the stored
 * bytes are checked. SetNumberDigits changes state the formatters share, so TearDown puts it back
 * after every test.
 */
#include "data/settings.h"

#include "data/matoptions.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/testsupport/locale.h"
#include "platform/testsupport/scoped.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

using namespace kv;

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    // Made fresh for each test and removed with the fixture, so no file carries over from one test
    // to the next.
    QTemporaryDir dir;
    // Every Settings here is built on the default name, so writeRaw("Korvalt.ini", ...) and file()
    // name the same file.
    QString file(const QString &name = "Korvalt.ini") const { return dir.filePath(name); }
    // The text is stored through toCp1251 with exactly the line breaks given, so a test decides
    // every byte the reader sees; the ASSERT only leaves this helper, not the test.
    void writeRaw(const QString &name, const QString &text) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toCp1251(text));
    }
    // 2 and 3 are the LenDigits and SqrDigits a fresh installation reads, so the next test's
    // formatters start from them whatever this test set.
    void TearDown() override { SetNumberDigits(2, 3); }
};

TEST_F(SettingsTest, FreshInstallationReadsDefaults)
{
    // No file exists yet: every value below is a default, and reading them must not create the
    // file, as the last check shows.
    Settings st(file());
    EXPECT_EQ(st.Get(key::Mill), 4);
    for (const IntKey &k : {key::LIndent, key::RIndent, key::TIndent, key::BIndent}) EXPECT_EQ(st.Get(k), 10);
    EXPECT_EQ(st.Get(key::LenDigits), 2);
    EXPECT_EQ(st.Get(key::SqrDigits), 3);
    EXPECT_EQ(st.Get(key::FontName), "MS Sans Serif");
    EXPECT_EQ(st.Get(key::FontSize), 8);
    EXPECT_EQ(st.Get(key::FontCharSet), 204);
    EXPECT_EQ(st.Get(key::Technics), 0);
    EXPECT_EQ(quint32(st.Get(key::SheetColor)), 0x8000000Cu);
    EXPECT_TRUE(st.Get(key::ShowName));
    EXPECT_FALSE(st.Get(key::CheckStdSheetsQuantity));
    EXPECT_TRUE(st.IsLocalMaterialsBase());
    EXPECT_EQ(st.GetBasePath(), "");
    EXPECT_EQ(st.GetPageLeft(), 0);
    // LoadProcessValues hands LenDigits 2 and SqrDigits 3 to the formatters, so 1.5 comes out as
    // "1.50" and "1.500".
    st.LoadProcessValues();
    EXPECT_EQ(FormatLength(1.5), "1.50");
    EXPECT_EQ(FormatSquare(1.5), "1.500");
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(SettingsTest, ValuesFromAnOldFile)
{
    // PropilLen holds a number with a unit after it and reads as 0. SheetColor is stored signed:
    // -2147483636 plus 2^32 is 2147483660, the 0x8000000C the cast checks. FontCharset is spelt in
    // another case than the key yet is still read as 0.
    writeRaw("Korvalt.ini",
             "[Default]\r\nPropilLen=12 мм\r\nSheetColor=-2147483636\r\nLenDigits=1\r\nSqrDigits=4\r\n"
             "[SheetParams]\r\nFontCharset=0\r\n[Border]\r\nDefBorder=7\r\n[PageParams]\r\nTop=15\r\n"
             "[MatBaseChange]\r\nBaseType=1\r\nBasePath=D:\\Base\r\n");
    Settings st(file());
    EXPECT_EQ(st.Get(key::PropilLen), 0);
    EXPECT_EQ(quint32(st.Get(key::SheetColor)), 0x8000000Cu);
    EXPECT_EQ(st.Get(key::FontCharSet), 0);
    EXPECT_FALSE(st.IsLocalMaterialsBase());
    EXPECT_EQ(st.GetBasePath(), "D:\\Base");
    // With LenDigits 1 and SqrDigits 4 taken from the file, 2.25 prints as "2.3" and "2.2500".
    st.LoadProcessValues();
    EXPECT_EQ(st.DefBorder(), 7);
    EXPECT_EQ(st.PageTop(), 15);
    EXPECT_EQ(FormatLength(2.25), "2.3");
    EXPECT_EQ(FormatSquare(2.25), "2.2500");
}

TEST_F(SettingsTest, AccessorsReadTheFileOnEveryCall)
{
    // st and other work on one file, and each getter below sees what other has just written, with
    // no reload in between.
    Settings st(file());
    TIniFile other(file());
    other.WriteInteger("Rotate", "Default", 2);
    other.WriteInteger("Border", "TBorder", 3);
    EXPECT_EQ(st.GetDefaultRotate(), 2);
    EXPECT_EQ(st.GetDefaultTBorder(), 3);
    // 2 is kept, while -1 and 3 both fall back to 0.
    for (int bad : {-1, 3}) {
        other.WriteInteger("Rotate", "Default", bad);
        EXPECT_EQ(st.GetDefaultRotate(), 0) << bad;
    }
    // The setter writes through to the file, as other reads it back at once.
    st.SetPageLeft(12);
    EXPECT_EQ(st.PageLeft(), 12);
    EXPECT_EQ(other.ReadInteger("PageParams", "Left", 0), 12);
    // The four margins go into PageParams in the order Left, Right, Top, Bottom.
    st.SetPageMargins(1, 2, 3, 4);
    EXPECT_EQ(other.ReadSectionValues("PageParams"), QStringList({"Left=1", "Right=2", "Top=3", "Bottom=4"}));
    EXPECT_EQ(QList<int>({st.PageLeft(), st.PageRight(), st.PageTop(), st.PageBottom()}), QList<int>({1, 2, 3, 4}));
    {
        // A write that fails keeps the file and the margins the program prints with.
        const auto full = test::ScopedHook(&SetWriteErrorHook, [](const QString &) { return ENOSPC; });
        // The hook fails every write with ENOSPC until the block ends, then puts the previous hook
        // back, so the reads after the block run without it.
        EXPECT_THROW(st.SetPageMargins(9, 9, 9, 9), Error);
    }
    EXPECT_EQ(other.ReadInteger("PageParams", "Top", 0), 3);
    EXPECT_EQ(st.PageTop(), 3);
}

TEST_F(SettingsTest, NumberFormatsIgnoreTheLocale)
{
    // A locale with a comma as decimal point is set for the test's duration; the formatters must
    // still write a point.
    test::ScopedLocale russian("ru_RU.UTF-8");
    if (!russian.ok()) GTEST_SKIP() << "locale ru_RU.UTF-8 not installed (scripts/setup.sh generates it)";
    ASSERT_EQ(test::ScopedLocale::decimalPoint(), ',');   // the switch is real
    // Length digits, square digits and the three texts expected. 1.005 is held in binary a little
    // below 1.005, yet the length is expected as "1.01". 0.125 rounds up to "0.13". -0.004 at two
    // digits shows no minus sign. A length count of 25 gives fewer decimals than asked, and -3
    // square digits give none, so 12.5 becomes "13". Percent keeps two decimals in every case.
    struct Case { double v; int len, sqr; const char *length, *square, *percent; } cases[] = {
        {1.005, 2, 3, "1.01", "1.005", "1.01"},
        {0.125, 2, 2, "0.13", "0.13", "0.13"},
        {1234.5, 0, 1, "1235", "1234.5", "1234.50"},
        {-0.004, 2, 3, "0.00", "-0.004", "0.00"},
        {12.5, 25, -3, "12.500000000000000000", "13", "12.50"},
    };
    for (const Case &c : cases) {
        SetNumberDigits(c.len, c.sqr);
        EXPECT_EQ(FormatLength(c.v), c.length) << c.v;
        EXPECT_EQ(FormatSquare(c.v), c.square) << c.v;
        EXPECT_EQ(FormatPercent(c.v), c.percent) << c.v;
    }
    // Only a point separates decimals; spaces around the number and an exponent are allowed ("
    // -1.25e1 " is -12.5). A comma, a thousands separator, letters or an empty string give 0.
    EXPECT_DOUBLE_EQ(StrToFloatOrZero("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(StrToFloatOrZero("2,5"), 0);   // only "." separates decimals
    EXPECT_DOUBLE_EQ(StrToFloatOrZero(" -1.25e1 "), -12.5);
    EXPECT_DOUBLE_EQ(StrToFloatOrZero("1,000.5"), 0);
    EXPECT_DOUBLE_EQ(StrToFloatOrZero("abc"), 0);
    EXPECT_DOUBLE_EQ(StrToFloatOrZero(""), 0);
}

TEST_F(SettingsTest, FontPenBrushFamilies)
{
    TIniFile ini(file());
    IniFont f;
    f.bold = true;   // cleared by a read of a section without style keys
    // The file has no such section, so every member is reset to the IniFont default, including the
    // name, size and charset checked below.
    ReadFontFromIni(ini, "PrnSetupAdv", "Detal", f);
    EXPECT_EQ(f, IniFont());
    EXPECT_EQ(f.name, "Arial");
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.charset, 204);

    IniFont g;
    g.name = "Times New Roman";
    g.color = 255;
    g.size = 12;
    g.italic = g.strikeOut = true;
    // The font goes out as eight keys named with the prefix and an underscore, with the styles as
    // separate B, I, U and S flags; a set flag is written as "1".
    WriteFontToIni(ini, "PrnSetupAdv", "Detal", g);
    EXPECT_EQ(ini.ReadSection("PrnSetupAdv"),
              (QStringList{"Detal_Name", "Detal_Color", "Detal_Size", "Detal_Charset",
                           "Detal_Style_B", "Detal_Style_I", "Detal_Style_U", "Detal_Style_S"}));
    EXPECT_EQ(ini.ReadString("PrnSetupAdv", "Detal_Style_I", ""), "1");
    IniFont back;
    // Section and prefix are given in other cases and are still found, and the font read back
    // equals the one written.
    ReadFontFromIni(ini, "prnsetupadv", "DETAL", back);
    EXPECT_EQ(back, g);
    // toQFont carries the size and the style flags over.
    const QFont qf = back.toQFont();
    EXPECT_EQ(qf.pointSize(), 12);
    EXPECT_TRUE(qf.italic());
    EXPECT_TRUE(qf.strikeOut());
    EXPECT_FALSE(qf.bold());

    IniPen pen;
    // Missing keys give the IniPen default, width 1; the three values written are read back
    // unchanged.
    ReadPenFromIni(ini, "S", "Mill", pen);
    EXPECT_EQ(pen, IniPen());
    EXPECT_EQ(pen.width, 1);
    WritePenToIni(ini, "S", "Mill", IniPen{0xFF0000, 2, 3});
    ReadPenFromIni(ini, "S", "Mill", pen);
    EXPECT_EQ(pen, (IniPen{0xFF0000, 2, 3}));

    IniBrush brush;
    // Missing keys give colour 16777215 and style 0. A colour with the high bit set, kept as a
    // negative int, survives the round trip.
    ReadBrushFromIni(ini, "S", "Sheet", brush);
    EXPECT_EQ(brush.color, 16777215);
    EXPECT_EQ(brush.style, 0);
    WriteBrushToIni(ini, "S", "Sheet", IniBrush{int(0x8000000Cu), 6});
    ReadBrushFromIni(ini, "S", "Sheet", brush);
    EXPECT_EQ(brush, (IniBrush{int(0x8000000Cu), 6}));
}

TEST_F(SettingsTest, MapFontReadAndWrittenAsOnePair)
{
    // What [SheetParams] holds, and the font the map texts get from it.
    struct Case
    {
        const char *name;
        const char *text;
        int size;
    };
    // Size 0, a negative size and text that is no number all read as the default 8. Name, charset
    // and styles stay at their defaults in every case.
    const Case cases[] = {
        {"fresh installation", "", 8},
        {"size kept", "[SheetParams]\r\nFontSize=11\r\n", 11},
        {"size zero: the default", "[SheetParams]\r\nFontSize=0\r\n", 8},
        {"negative size: the default", "[SheetParams]\r\nFontSize=-12\r\n", 8},
        {"size not a number: the default", "[SheetParams]\r\nFontSize=big\r\n", 8},
    };
    for (const Case &c : cases) {
        // Each case rewrites the whole file; the first case's empty text leaves it empty.
        writeRaw("Korvalt.ini", QString::fromUtf8(c.text));
        // A new Settings is built for each case and read once.
        const IniFont f = Settings(file()).MapFont();
        EXPECT_EQ(f.size, c.size) << c.name;
        EXPECT_EQ(f.name, "MS Sans Serif") << c.name;
        EXPECT_EQ(f.charset, 204) << c.name;
        EXPECT_FALSE(f.bold || f.italic || f.underline || f.strikeOut) << c.name;
    }

    // The file is removed so the section holds only what SetMapFont writes, and the key order can
    // be checked.
    QFile::remove(file());
    Settings st(file());
    IniFont g;
    g.name = "Liberation Serif";
    g.bold = g.underline = true;
    g.size = 14;
    g.color = 0x0000FF;
    g.charset = 0;
    st.SetMapFont(g);
    // A second Settings on the same file reads back every field written.
    EXPECT_EQ(Settings(file()).MapFont(), g);
    // The keys in the order the options dialog has always written them.
    EXPECT_EQ(TIniFile(file()).ReadSection("SheetParams"),
              (QStringList{"FontName", "FontBold", "FontItalic", "FontUnderline", "FontStrikeOut", "FontColor",
                           "FontSize", "FontCharSet"}));
    EXPECT_EQ(TIniFile(file()).ReadString("SheetParams", "FontBold", ""), "1");
}

TEST_F(SettingsTest, ListViewColumns)
{
    TIniFile ini(file());
    QList<int> widths{50, 60, 70};
    ini.WriteInteger("WHSave", "lvwWHs_Width1", 99);
    // Keys are the prefix, "_Width" and the column index. Only index 1 is present, so the widths
    // at 0 and 2 keep 50 and 70.
    ReadListViewColumns(ini, "WHSave", "lvwWHs", widths);
    EXPECT_EQ(widths, (QList<int>{50, 99, 70}));   // current width when missing
    widths[2] = 133;
    // Writing updates lvwWHs_Width1 where it stands and adds the missing keys after it, in index
    // order.
    WriteListViewColumns(ini, "WHSave", "lvwWHs", widths);
    EXPECT_EQ(ini.ReadSectionValues("WHSave"),
              (QStringList{"lvwWHs_Width1=99", "lvwWHs_Width0=50", "lvwWHs_Width2=133"}));
}

// Sizes in a damaged file: below what the program can write the default is
// read, beyond what its dialogs take the largest.
TEST_F(SettingsTest, DamagedSizesReadWithinWhatTheirUseHolds)
{
    struct Case { const char *stored; int font, fontFamily, margin, pen, column, panel; };
    // Negative and zero read as the defaults. 5 is kept for font, margin and pen, but it is below
    // what a column or the panel takes, so those get 50 and 105. The largest int reads as each
    // bound's most.
    const Case cases[] = {
        {"-3", 8, 10, 0, 1, 50, 105},
        {"0", 8, 10, 0, 1, 50, 105},
        {"5", 5, 5, 5, 5, 50, 105},
        {"2147483647", bounds::FontSize.most, bounds::FontSize.most, key::PageMargin.most, IniPen::Width.most,
         bounds::ColumnWidth.most, bounds::PanelWidth.most},
    };
    for (const Case &c : cases) {
        TIniFile ini(file());
        ini.Update([&] {
            for (const char *k : {"FontSize", "OutLook_Width"}) ini.WriteString("SheetParams", k, c.stored);
            ini.WriteString("PageParams", "Left", c.stored);
            for (const char *k : {"MapFont_Size", "MillPen_Width"}) ini.WriteString("Styles", k, c.stored);
            ini.WriteString("WHSave", "lvwWHs_Width0", c.stored);
        });
        // Built after the writes, so the Settings reads the damaged values from the file.
        Settings st(file());
        EXPECT_EQ(st.MapFont().size, c.font) << c.stored;
        EXPECT_EQ(st.Get(key::SheetOutLookWidth), c.panel) << c.stored;
        EXPECT_EQ(st.GetPageLeft(), c.margin) << c.stored;
        IniFont font;
        // The same stored text also goes through the generic font, pen and list-view readers,
        // which give their own defaults: 10, 1 and the current width 50.
        ReadFontFromIni(ini, "Styles", "MapFont", font);
        EXPECT_EQ(font.size, c.fontFamily) << c.stored;
        IniPen pen;
        ReadPenFromIni(ini, "Styles", "MillPen", pen);
        EXPECT_EQ(pen.width, c.pen) << c.stored;
        QList<int> widths{50};
        ReadListViewColumns(ini, "WHSave", "lvwWHs", widths);
        EXPECT_EQ(widths.value(0), c.column) << c.stored;
    }
}

TEST_F(SettingsTest, BothCopyIniSections)
{
    // The source has Mark and Scrap. The destination has OnlyHere, a Mark to be overwritten and a
    // second section.
    writeRaw("src.ini", "[Material5]\r\nMark=1\r\nScrap=2\r\n");
    writeRaw("dst.ini", "[Material5]\r\nOnlyHere=x\r\nMark=0\r\n[Other]\r\nk=v\r\n");
    // The destination section is named in capitals and still matched: Mark takes the source value
    // in its place, Scrap is added after it, and OnlyHere stays.
    CopyIniSectionKeys(file("src.ini"), "Material5", "MATERIAL5", file("dst.ini"));
    TIniFile dst(file("dst.ini"));
    EXPECT_EQ(dst.ReadSectionValues("Material5"), (QStringList{"OnlyHere=x", "Mark=1", "Scrap=2"}));
    // CopyIniSection replaces the whole section, so OnlyHere is gone, while [Other] stays as it
    // was.
    CopyIniSection(file("src.ini"), "Material5", file("dst.ini"), "Material5");
    EXPECT_EQ(dst.ReadSectionValues("Material5"), (QStringList{"Mark=1", "Scrap=2"}));
    EXPECT_EQ(dst.ReadString("Other", "k", ""), "v");
    // Copying a missing section leaves the destination empty.
    CopyIniSection(file("src.ini"), "Missing", file("dst.ini"), "Material5");
    EXPECT_FALSE(dst.SectionExists("Material5"));
}

TEST_F(SettingsTest, NumberedValuesAndSectionValues)
{
    writeRaw("Korvalt.ini", "[Files]\r\n1=a.kdx\r\n2=b.kdx\r\n4=d.kdx\r\n");
    // The value takes the smallest positive number not yet used. With 1, 2 and 4 taken, c.kdx gets
    // 3 and then e.kdx gets 5; a section that does not exist yet starts at 1.
    EXPECT_EQ(AddNumberedIniValue(file(), "Files", "c.kdx"), 3);
    EXPECT_EQ(AddNumberedIniValue(file(), "Files", "e.kdx"), 5);
    EXPECT_EQ(AddNumberedIniValue(file(), "Remarks", "первое"), 1);
    TIniFile ini(file());
    EXPECT_EQ(ini.ReadString("Files", "3", ""), "c.kdx");
    EXPECT_EQ(ini.ReadString("Remarks", "1", ""), "первое");

    // The lines replace the section in the order given; a line without '=' becomes a key with an
    // empty value.
    WriteIniSectionValues(file(), "Files", {"2=x", "1=y", "noequals"});
    EXPECT_EQ(ini.ReadSectionValues("Files"), (QStringList{"2=x", "1=y", "noequals="}));
}

TEST_F(SettingsTest, NormalizeFolderPathTable)
{
    // Spaces, tabs and line breaks around the path are trimmed and an empty path stays empty. A
    // trailing separator is added of the kind the path already uses.
    struct Case { const char *in, *out; } cases[] = {
        {"", ""}, {"   ", ""}, {" /mnt/base ", "/mnt/base/"}, {"/mnt/base/", "/mnt/base/"},
        {"\tD:\\Base\r\n", "D:\\Base\\"}, {"D:\\Base\\", "D:\\Base\\"},
    };
    for (const Case &c : cases) EXPECT_EQ(NormalizeFolderPath(c.in), c.out) << c.in;
}

TEST_F(SettingsTest, MaterialSectionName)
{
    EXPECT_EQ(MaterialSection(12), "Material12");
}

// The lines of a section as the file on disk holds them now, blank lines left out.
QStringList sectionOnDisk(const QString &path, const QString &section)
{
    // The raw bytes are read instead of going through TIniFile, so no cached copy can stand in for
    // what is on disk.
    QFile f(path);
    // A marker that cannot equal the lines of a real section, so a missing file fails both the old
    // and the new comparison.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(no file)")};
    QStringList out;
    bool in = false;
    for (const QString &line : fromCp1251(f.readAll()).split(QStringLiteral("\r\n"))) {
        // Each header line switches the collection on or off; the section name is compared without
        // case.
        if (line.startsWith(QLatin1Char('['))) in = line.compare("[" + section + "]", Qt::CaseInsensitive) == 0;
        else if (in && !line.trimmed().isEmpty()) out << line;
    }
    return out;
}

// A save of a section is run again and again with its n-th write of the file
// failing as a kill at that step would leave it (the new text in a temporary
// file, not in place), n = 1, 2, ... until a run goes through. Before every
// write and after every run the section on disk is the old one or the new
// one, whole.
TEST_F(SettingsTest, AKillAtEveryStepOfASectionSaveLeavesTheOldOrTheNewSection)
{
    // Six sections. Each case below changes one of them, and the rest must survive every failure.
    const QString before = QStringLiteral(
        "[Default]\r\nVersion=1\r\nMill=4\r\n"
        "[Files]\r\n1=/old/a.kdx\r\n2=/old/b.kdx\r\n3=/old/c.kdx\r\n"
        "[Fonts]\r\nMap_Name=Arial\r\nMap_Size=10\r\nMap_Style_B=0\r\n"
        "[SheetParams]\r\nFontName=Arial\r\nFontSize=9\r\n"
        "[Lists]\r\nlvw_Width0=10\r\nlvw_Width1=20\r\nlvw_Width2=30\r\n"
        "[Material12]\r\nMarkNumbering=1\r\nMarkPrefix=О-\r\nLength=300\r\nSheetWidth=2750\r\n");
    IniFont font;
    font.name = QStringLiteral("Times New Roman");
    font.size = 12;
    font.bold = true;
    // Each case names the section it changes and the save that changes it. The migration starts
    // from Version=1 and writes its backup to Korvalt.~ini.
    const struct { const char *what; const char *section; std::function<void()> save; } cases[] = {
        {"section values", "Files",
         [&] { WriteIniSectionValues(file(), "Files", {"1=/new/d.kdx", "2=/new/e.kdx"}); }},
        {"section copied whole", "Files",
         [&] {
             writeRaw("Other.ini", "[Src]\r\n1=/new/x.kdx\r\n");
             CopyIniSection(file("Other.ini"), "Src", file(), "Files");
         }},
        {"section copied key by key", "Files",
         [&] {
             writeRaw("Other.ini", "[Src]\r\n1=/new/x.kdx\r\n2=/new/y.kdx\r\n9=/new/z.kdx\r\n");
             CopyIniSectionKeys(file("Other.ini"), "Src", "Files", file());
         }},
        {"font keys", "Fonts", [&] { TIniFile ini(file()); WriteFontToIni(ini, "Fonts", "Map", font); }},
        {"map font", "SheetParams", [&] { Settings(file()).SetMapFont(font); }},
        {"list-view columns", "Lists",
         [&] { TIniFile ini(file()); WriteListViewColumns(ini, "Lists", "lvw", {11, 21, 31}); }},
        {"migration of version 1", "Material12",
         [&] { TIniFile ini(file()); UpgradeSettingsFile(ini, file("Korvalt.~ini")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString section = QString::fromLatin1(c.section);
        // Puts the same file back before each run, removes the backup a migration leaves, and
        // drops TIniFile's cached contents so the run starts from disk.
        auto start = [&] {
            writeRaw("Korvalt.ini", before);
            QFile::remove(file("Korvalt.~ini"));
            TIniFile::ClearCache();
        };
        start();
        // The save first runs without failures. If it left the section as it was, no run below
        // could tell old from new.
        const QStringList old = sectionOnDisk(file(), section);
        c.save();
        const QStringList now = sectionOnDisk(file(), section);
        ASSERT_NE(old, now);
        // failAt counts the writes to the settings file. The hook fails the failAt-th write, and
        // the loop ends with the first run that no failure reaches.
        for (int failAt = 1;; ++failAt) {
            start();
            int writes = 0;
            bool failed = false;
            {
                const auto hook = test::ScopedHook(&SetWriteErrorHook, [&](const QString &path) {
                    // Writes to other files, such as Other.ini or the backup, are let through.
                    // Paths are compared in canonical form, so two spellings of the same file
                    // match.
                    if (QFileInfo(path).canonicalFilePath() != QFileInfo(file()).canonicalFilePath()) return 0;
                    // Checked before each write is allowed: the section on disk must be whole,
                    // either the old one or the new one.
                    const QStringList disk = sectionOnDisk(file(), section);
                    EXPECT_TRUE(disk == old || disk == now) << "before write " << writes + 1 << ": "
                                                            << disk.join('|').toStdString();
                    if (++writes != failAt) return 0;
                    failed = true;
                    return EIO;
                });
                // The Error from the failed write is expected and swallowed; the checks after the
                // block decide.
                try {
                    c.save();
                } catch (const Error &) {
                }
            }
            // The cache is dropped so both checks read what the file holds.
            TIniFile::ClearCache();
            // A failed run must leave the old section and a full run the new one, both in the
            // lines on disk and in the count TIniFile reads.
            EXPECT_EQ(sectionOnDisk(file(), section), failed ? old : now) << "write " << failAt << " failed";
            EXPECT_EQ(TIniFile(file()).ReadSectionValues(section).size(), (failed ? old : now).size());
            if (!failed) break;
            // A bound on the runs, so a save that keeps failing cannot loop without end.
            ASSERT_LT(failAt, 100);
        }
    }
}

} // namespace
