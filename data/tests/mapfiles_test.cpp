/*
 * Tests the map-file code in both its layouts: the binary records written by EncodeMapFile and
 * read by DecodeMapFile, and the older INI text read by LoadIniMaps and ReadMapsMaterials. The
 * tests also cover the INI export. Fixture() builds a binary file byte by byte with Bytes, and
 * ExpectedFixtureDocument() states what reading it must give. MixedJob() supplies a richer
 * document for save, load and save round trips, for spoiling single values and for text-cut
 * checks. Most tests write through QTemporaryDir files. They check that a refused read leaves the
 * target document as it was, and that a refused save leaves the earlier file's bytes in place.
 */
#include "data/maps/mapfiles.h"

#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "platform/testsupport/errors.h"
#include "platform/testsupport/golden.h"
#include "platform/testsupport/names.h"
#include "platform/testsupport/scoped.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

using namespace kv;

namespace {

// Bytes put together by hand from the layout, field by field: nothing of the
// code under test is used to make them.
struct Bytes
{
    // Every helper only appends to this buffer and returns *this, so a record is written as one
    // chain of calls in file order.
    QByteArray b;
    Bytes &u8(int v) { b.append(char(v & 0xFF)); return *this; }
    // Little-endian: the low byte goes first. Bits above 16 are lost through u8's mask, so
    // u16(0xFFFB) yields the two bytes FB FF.
    Bytes &u16(int v) { return u8(v).u8(v >> 8); }
    // Two words with the low word first, so the whole value is little-endian, four bytes in all.
    Bytes &u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Bytes &hex(const char *h) { b.append(QByteArray::fromHex(h)); return *this; }
    // A short string: length byte, text, then filler (readers ignore it).
    Bytes &sstr(const QByteArray &text, int capacity, int length = -1)
    {
        // The length byte defaults to the text's size. Passing `length` lets the byte disagree
        // with the text, as the "K7" off-cut does. The field always takes 1 + capacity bytes when
        // the text fits, so sstr("Job", 100) is 101 bytes.
        u8(length < 0 ? int(text.size()) : length);
        b.append(text);
        b.append(QByteArray(capacity - text.size(), 'z'));
        return *this;
    }
    // A pen is 6 bytes (colour plus two bytes) and a brush is 5 bytes.
    Bytes &pen(uint32_t c) { return u32(c).u8(0).u8(1); }
    Bytes &brush(uint32_t c) { return u32(c).u8(0); }
    // A font is 38 bytes: 31 for the name field, then size, a 4-byte colour, a style byte and a
    // charset byte. The expected document reads style 1|4 as bold plus underline, and the charset
    // as 204.
    Bytes &font() { return sstr("Tahoma", 30).u8(9).u32(0x0000FF).u8(1 | 4).u8(204); }
};

// x87 extended values, little-endian: mantissa with its integer bit, then
// the biased exponent.
const char *const kExt0 = "00000000000000000000";
const char *const kExt1_5 = "00000000000000c0ff3f";
const char *const kExt100 = "00000000000000c80540";
const char *const kExtNaN = "00000000000000c0ff7f";

// A small map file: one sheet with a part, a coded usable off-cut, a waste,
// a cut, an unknown tag byte and a used standard sheet. `ends` gets the
// offset after the header and after every record.
QByteArray Fixture(std::vector<int> *ends = nullptr, const char *lostSquare = kExt0)
{
    // The header built here comes to 318 bytes: 7 of magic, 4 of words, 101 of caption, 1 mode
    // byte, 3 flag bytes, 30 of pens, 20 of brushes and 152 of fonts.
    Bytes f;
    // Records the buffer size at the moment of the call, so each entry is where the next tag
    // starts, or the file's end.
    auto end = [&] { if (ends) ends->push_back(int(f.b.size())); };
    f.u8(6).hex("4b565f4d4150"); // "KV_MAP"
    // The writer test checks these four bytes right after the magic.
    f.u16(1).u16(0);
    f.sstr("Job", 100);
    f.u8(7);             // cut-line mode above 2: read as 1
    f.u8(1).u8(0).u8(1); // edge marks, labels, hints
    // The fourth pen is the one the expected document reads as Colors.Mill. The other pens are
    // zero.
    f.pen(0).pen(0).pen(0).pen(0x00FF00).pen(0);
    // In order, these become Colors.Detal, Scrap, Lost and Sheet in the expected document.
    f.brush(0xAAAAAA).brush(0x0000FF).brush(0x123456).brush(0x8000000C);
    f.font().font().font().font();
    end();
    // sheet: name "Лист" in cp1251; a length above 32767 (unsigned word)
    f.u8(1).u16(0).sstr(QByteArray::fromHex("cbe8f1f2"), 50).sstr("1: A", 50).sstr("rem", 100).u32(5);
    // A length of 40000 only comes back as 40000 if the word is read unsigned; read signed it
    // would be negative. 1200 is the width.
    f.u16(40000).u16(1200);
    f.pen(0).brush(0x00C0C0).font();
    // Mill size 4, quantity 3, the IsScraps byte 1, then a zero byte.
    f.u16(4).u16(3).u8(1).u8(0);
    // Three 10-byte areas in a row: scrap, lost and details, at offsets 268, 278 and 288 after the
    // tag. The lost area is the parameter, so the damaged-area cases can swap it.
    f.hex(kExt1_5).hex(lostSquare).hex(kExt100);
    // The mill lines count, then its length at offset 300, which makes this sheet record 310 bytes
    // after its tag.
    f.u16(2).hex(kExt100);
    end();
    // part at a negative left (signed word), garbage in the unused bytes
    f.u8(2).u16(0).sstr("P1", 50).u16(0xFFFB).u16(10).u16(300).u16(200).u32(0xDEADBEEF);
    f.pen(0).brush(0xFFFFFF).font();
    // Three show flags, four border widths and four border colours, ending the part record at 149
    // bytes after its tag.
    f.u8(1).u8(0).u8(1).u32(1).u32(2).u32(3).u32(4).u32(0x11).u32(0x22).u32(0x33).u32(0x44);
    end();
    f.u8(0xEE); // unknown tag: skipped
    // The one-byte skipped tag gets its own end, so a prefix that stops right after it must still
    // load.
    end();
    // usable off-cut whose length byte claims more than the record holds
    f.u8(3).u16(0).sstr("K7", 50, 200).u16(0).u16(210).u16(500).u16(300).u32(0);
    // The trailing bytes 0, 1, 1 come back as a usable off-cut with text and dimensions shown. The
    // waste below uses 1, 0, 0. An off-cut record is 117 bytes after its tag.
    f.pen(0).brush(0x0000FF).font().u8(0).u8(1).u8(1);
    end();
    // waste with no code
    f.u8(3).u16(0).sstr("", 50).u16(300).u16(0).u16(60).u16(5).u32(0);
    f.pen(0).brush(0x123456).font().u8(1).u8(0).u8(0);
    end();
    // hidden horizontal cut
    f.u8(4).u16(0).u16(0).u16(208).u16(500).u16(4).pen(0x00FF00).u8(1).u8(0);
    end();
    // used standard sheet: remaining 40000 (unsigned)
    f.u8(5).sstr("", 50).u32(5).u16(2800).u16(2070).u16(40000).u16(45000);
    end();
    return f.b;
}

// What DecodeMapFile must give for Fixture() with its default lost area. Anything not set here
// keeps MapDocument's defaults, which the comparison also checks.
MapDocument ExpectedFixtureDocument()
{
    MapDocument d;
    d.Caption = QStringLiteral("Job");
    // The mode byte in the file is 7.
    d.Display.MillLinesMode = 1;
    d.Display.ShowBorders = true;
    d.Display.ShowScrapsText = false;
    d.Display.ShowHints = true;
    d.Display.Colors.Mill = 0x00FF00;
    d.Display.Colors.Detal = 0xAAAAAA;
    d.Display.Colors.Scrap = 0x0000FF;
    d.Display.Colors.Lost = 0x123456;
    d.Display.Colors.Sheet = 0x8000000C;
    d.Display.Font.name = QStringLiteral("Tahoma");
    d.Display.Font.size = 9;
    d.Display.Font.color = 0xFF;
    d.Display.Font.bold = true;
    d.Display.Font.underline = true;
    d.Display.Font.charset = 204;
    MapTab t;
    t.MaterialCode = 5;
    // The file holds these four letters as cp1251 bytes, so the reader must decode that code page.
    t.SheetName = QStringLiteral("Лист");
    t.Caption = QStringLiteral("1: A");
    t.Remark = QStringLiteral("rem");
    t.RealWidth = 40000;
    t.RealHeight = 1200;
    t.Color = 0x00C0C0;
    t.MillSize = 4;
    t.Quantity = 3;
    t.IsScraps = true;
    t.ScrapSquare = 1.5;
    t.LostSquare = 0;
    t.DetalsSquare = 100;
    // No total is stored in the record. The expected 1.5 is ScrapSquare 1.5 plus LostSquare 0.
    t.TotalSquare = 1.5;
    t.MillLinesCount = 2;
    t.MillLinesLength = 100;
    MapPart p;
    p.Title = QStringLiteral("P1");
    p.RealLeft = -5, p.RealTop = 10, p.RealWidth = 300, p.RealHeight = 200;
    p.BrushColor = 0xFFFFFF;
    p.ShowTitle = true, p.ShowDim = false, p.ShowBorder = true;
    p.LeftBorder = 1, p.RightBorder = 2, p.TopBorder = 3, p.BottomBorder = 4;
    p.LeftBorderColor = 0x11, p.RightBorderColor = 0x22, p.TopBorderColor = 0x33, p.BottomBorderColor = 0x44;
    t.Parts.push_back(p);
    MapScrap usable;
    // The full 50-byte field, filler included, because the length byte was larger than the field.
    usable.ScrapName = QStringLiteral("K7") + QString(48, QLatin1Char('z'));
    usable.Text = usable.ScrapName;
    usable.RealLeft = 0, usable.RealTop = 210, usable.RealWidth = 500, usable.RealHeight = 300;
    usable.Color = 0x0000FF;
    usable.ScrapType = stNormalScrap;
    usable.ShowText = usable.ShowDim = true;
    t.Scraps.push_back(usable);
    MapScrap waste;
    // The waste has no code, so only its Text is set.
    waste.Text = QStringLiteral("Отход");
    waste.RealLeft = 300, waste.RealTop = 0, waste.RealWidth = 60, waste.RealHeight = 5;
    waste.Color = 0x123456;
    waste.ScrapType = stLostScrap;
    t.Scraps.push_back(waste);
    MapCut c;
    c.RealLeft = 0, c.RealTop = 208, c.RealWidth = 500, c.RealHeight = 4;
    c.Color = 0x00FF00;
    c.MillOrient = true;
    c.Visible = false;
    t.Cuts.push_back(c);
    d.Tabs.push_back(t);
    // The used-sheet record, argument for argument as written after tag 5.
    d.UsingSheets.Add(5, 2800, 2070, 40000, 45000);
    // Code 5 appears on the sheet and on the used sheet, yet is listed once.
    d.MaterialCodes = {5};
    // Both values come from the last sheet record read, which here is the only one.
    d.LastSheetWidth = 40000;
    d.LastSheetHeight = 1200;
    return d;
}

// The Parts, Scraps and Cuts lists are compared on their own first, so a failure shows which list
// differs before the whole-tab comparison repeats it. ASSERT on the tab count keeps the loop's
// indices valid.
void ExpectSameDocument(const MapDocument &a, const MapDocument &b)
{
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.Display, b.Display);
    ASSERT_EQ(a.Tabs.size(), b.Tabs.size());
    for (size_t i = 0; i < a.Tabs.size(); ++i) {
        EXPECT_EQ(a.Tabs[i].Parts, b.Tabs[i].Parts) << i;
        EXPECT_EQ(a.Tabs[i].Scraps, b.Tabs[i].Scraps) << i;
        EXPECT_EQ(a.Tabs[i].Cuts, b.Tabs[i].Cuts) << i;
        EXPECT_EQ(a.Tabs[i], b.Tabs[i]) << i;
    }
    EXPECT_EQ(a.UsingSheets, b.UsingSheets);
    EXPECT_EQ(a.MaterialCodes, b.MaterialCodes);
    EXPECT_EQ(a.LastSheetWidth, b.LastSheetWidth);
    EXPECT_EQ(a.LastSheetHeight, b.LastSheetHeight);
}

// Two materials, both kinds of off-cut, Cyrillic texts, a hidden cut and a
// hidden tab's neighbours, fractional areas, used standard sheets.
MapDocument MixedJob()
{
    // A document with no fixed bytes behind it, used where the test only needs valid content.
    MapDocument d;
    d.Caption = QStringLiteral("Вариант раскроя 2");
    d.Display.MillLinesMode = 2;
    d.Display.ShowScrapsText = true;
    d.Display.Font.name = QStringLiteral("Arial Cyr");
    d.Display.Font.italic = true;
    d.Display.Font.strikeOut = true;
    for (int n = 0; n < 3; ++n) {
        MapTab t;
        // The material codes are 7, 7 and 12, so a load derives MaterialCodes {7, 12} in
        // first-seen order.
        t.MaterialCode = n == 2 ? 12 : 7;
        t.Caption = QStringLiteral("%1: Лист %1").arg(n + 1);
        // Only the first tab has a sheet name, and that name holds a double quote.
        t.SheetName = n == 0 ? QStringLiteral("ОСТ-\"1\"") : QString();
        t.IsScraps = n == 0;
        t.Remark = QStringLiteral("ДСП 16 мм");
        // The lengths are 2800, 2799 and 2798, so each tab differs.
        t.RealWidth = 2800 - n, t.RealHeight = 2070;
        t.MillSize = 4;
        t.Quantity = n + 1;
        t.Color = 0x8000000C;
        // The scrap areas are 12345.25, 24690.5 and 37035.75. The lost area 1/3 has no exact
        // binary form, which tests that the area fields keep a double through a round trip.
        t.ScrapSquare = 12345.25 * (n + 1);
        t.LostSquare = 1.0 / 3.0;
        t.DetalsSquare = 5796000.0 - n;
        t.TotalSquare = t.ScrapSquare + t.LostSquare;
        t.MillLinesCount = 7;
        t.MillLinesLength = 10456.5;
        for (int i = 0; i < 3; ++i) {
            MapPart p;
            p.Title = QStringLiteral("Бок %1").arg(i);
            // The parts sit at lefts −2, 598 and 1198, with a top of −2, so negative signed words
            // are written and read.
            p.RealLeft = -2 + 600 * i, p.RealTop = -2, p.RealWidth = 560, p.RealHeight = 720;
            p.LeftBorder = i, p.BottomBorder = 3;
            p.BrushColor = 0xFFFFFF - i;
            p.ShowBorder = i != 1;
            t.Parts.push_back(p);
            MapScrap s;
            s.RealLeft = 600 * i, s.RealTop = 722, s.RealWidth = 500, s.RealHeight = 300 + i;
            // Off-cut 0 is usable and unnamed (text "Остаток"). Off-cut 1 is waste (text "Отход",
            // colour 0, nothing shown). Off-cut 2 is usable with code "К-n".
            s.ScrapType = i == 1 ? stLostScrap : stNormalScrap;
            s.ScrapName = i == 2 ? QStringLiteral("К-%1").arg(n) : QString();
            s.Text = s.ScrapType == stLostScrap ? QStringLiteral("Отход")
                                                : (s.ScrapName.isEmpty() ? QStringLiteral("Остаток") : s.ScrapName);
            s.Color = s.ScrapType == stLostScrap ? 0 : 255;
            s.ShowText = s.ShowDim = s.ScrapType == stNormalScrap;
            t.Scraps.push_back(s);
            MapCut c;
            c.RealLeft = 558 + 600 * i, c.RealTop = -2, c.RealWidth = 4, c.RealHeight = 724;
            c.Color = 0xFF0000;
            // The first cut of each tab is hidden.
            c.Visible = i != 0;
            t.Cuts.push_back(c);
        }
        d.Tabs.push_back(t);
    }
    // One used-sheet entry per material code of the tabs.
    d.UsingSheets.Add(7, 2800, 2070, 4, 9);
    d.UsingSheets.Add(12, 2750, 1830, 0, 2);
    return d;
}

} // namespace

TEST(MapFiles, HandMadeFixtureReadsIntoTheExpectedDocument)
{
    // The decoder's reason is printed if the load fails.
    MapDocument doc;
    QString why;
    // A failed load stops the test before a half-read document is compared.
    ASSERT_EQ(DecodeMapFile(Fixture(), doc, &why), mlrLoaded) << why.toStdString();
    ExpectSameDocument(doc, ExpectedFixtureDocument());
}

TEST(MapFiles, WriterMatchesTheLayoutSizes)
{
    // Saving what the fixture holds gives records at the layout's offsets:
    // the header, then tag and record each, and the tab index in each record.
    const QByteArray b = EncodeMapFile(ExpectedFixtureDocument());
    // Each record is one tag byte plus its record size. Ending exactly at the file's size shows
    // the writer puts nothing between records, or after them when no RunId is set.
    int at = kMapHeaderSize;
    for (int size : {kMapSheetRecordSize, kMapPartRecordSize, kMapScrapRecordSize, kMapScrapRecordSize,
                     kMapCutRecordSize, kMapUsingSheetRecordSize}) {
        ASSERT_LT(at, b.size());
        at += 1 + size;
    }
    EXPECT_EQ(at, b.size());
    // The length byte 6, then the six magic letters.
    EXPECT_EQ(b.left(7), QByteArray("\x06KV_MAP"));
    EXPECT_EQ(b.mid(7, 4), QByteArray::fromHex("01000000"));
    // Sheet record: length 40000 as an unsigned word at 209, areas at 268.
    const int sheet = kMapHeaderSize + 1;
    // 209 = 2 + 51 + 51 + 101 + 4, the same sum as in the fixture's sheet record.
    EXPECT_EQ(b.mid(sheet + 209, 4), QByteArray::fromHex("409cb004"));
    // 268 = 209 + 4 (two words) + 6 (pen) + 5 (brush) + 38 (font) + 6 (words and bytes).
    EXPECT_EQ(b.mid(sheet + 268, 10), QByteArray::fromHex(kExt1_5));
    // 300 = 268 + 3 × 10 of areas + 2 for the mill lines count.
    EXPECT_EQ(b.mid(sheet + 300, 10), QByteArray::fromHex(kExt100));
}

TEST(MapFiles, SaveOpenSaveGivesIdenticalBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.map"));
    const MapDocument job = MixedJob();
    SaveMapsToFile(job, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();

    MapDocument opened;
    // The saved job has no MaterialCodes set, so the loaded list is compared with a literal, which
    // shows the reader derives it from the tabs.
    ASSERT_EQ(LoadMapsFromFile(path, opened), mlrLoaded);
    EXPECT_EQ(opened.Tabs, job.Tabs);
    EXPECT_EQ(opened.UsingSheets, job.UsingSheets);
    EXPECT_EQ(opened.Display, job.Display);
    EXPECT_EQ(opened.MaterialCodes, (std::vector<int32_t>{7, 12}));
    // A second save of what was read must match the first byte for byte, so nothing the writer
    // stores, the 1/3 area included, changes on the way through the reader.
    SaveMapsToFile(opened, path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);
}

TEST(MapFiles, AFullDiskIsNamedAndTheOldFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.map"));
    SaveMapsToFile(MixedJob(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    MapDocument other = MixedJob();
    other.Caption = QStringLiteral("другой");
    // While `full` is held, the write hook reports ENOSPC, so the save fails as on a full disk.
    const auto full = test::ScopedHook(&SetWriteErrorHook, [](const QString &) { return ENOSPC; });
    try {
        SaveMapsToFile(other, path);
        ADD_FAILURE() << "saved on a full disk";
    } catch (const Error &e) {
        // The message names the path with native separators and joins its two sentences with "\r".
        EXPECT_EQ(e.message(), "Ошибка записи в файл \"" + QDir::toNativeSeparators(path) +
                                   "\".\rНедостаточно места на диске.");
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed save must leave the earlier file byte for byte.
    EXPECT_EQ(f.readAll(), before);
}

TEST(MapFiles, EveryPrefixOfTheFixtureIsRefusedOrReadWhole)
{
    std::vector<int> ends;
    const QByteArray full = Fixture(&ends);
    const std::set<int> whole(ends.begin(), ends.end());
    // Every length from 0 to one short of the whole file. The whole file is covered by the first
    // test.
    for (int n = 0; n < full.size(); ++n) {
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        QString why;
        const MapLoadResult r = DecodeMapFile(full.left(n), doc, &why);
        // Zero bytes mean no map file at all. A partial header is a read error that gives the byte
        // count. A cut at a record end loads, and a cut inside a record is refused with a reason.
        if (n == 0) {
            EXPECT_EQ(r, mlrNotMapFile) << n;
        } else if (n < kMapHeaderSize) {
            // Begun as the binary layout: never the older one, always a reason.
            EXPECT_EQ(r, mlrReadError) << n;
            EXPECT_EQ(why, QStringLiteral("Файл карт раскроя обрезан: заголовок неполон (%1 из 318 байт).").arg(n)) << n;
        } else if (whole.count(n)) {
            EXPECT_EQ(r, mlrLoaded) << n;
        } else {
            EXPECT_EQ(r, mlrReadError) << n;
            EXPECT_FALSE(why.isEmpty()) << n;
        }
        // A refused read must not have written anything into the caller's document.
        if (r != mlrLoaded) {
            EXPECT_EQ(doc.Caption, QStringLiteral("untouched")) << n;
        }
    }
}

TEST(MapFiles, DamagedFilesAreRefused)
{
    const int afterHeader = kMapHeaderSize;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        MapLoadResult result;
    };
    QByteArray otherMagic = Fixture();
    // Changes one magic letter; the length byte at index 0 stays.
    otherMagic[3] = 'X';
    QByteArray partFirst = Fixture().left(afterHeader);
    {
        const QByteArray f = Fixture();
        // The part record starts after the header, the sheet's tag and the sheet record.
        const int part = afterHeader + 1 + kMapSheetRecordSize;
        partFirst += f.mid(part, 1 + kMapPartRecordSize); // a part before any sheet
    }
    // The fixture ends with a cut record and then a used-sheet record. Taking that tail and then
    // its left part leaves just the cut record with its tag.
    QByteArray cutFirst = Fixture().left(afterHeader) + Fixture().right(1 + kMapUsingSheetRecordSize + 1 + kMapCutRecordSize).left(1 + kMapCutRecordSize);
    const Case cases[] = {
        {"empty", QByteArray(), mlrNotMapFile},
        {"other magic", otherMagic, mlrNotMapFile},
        {"ini text", QByteArray("[Global]\r\nSheetsCount=0\r\n"), mlrNotMapFile},
        {"part before sheet", partFirst, mlrReadError},
        {"cut before sheet", cutFirst, mlrReadError},
        {"NaN area", Fixture(nullptr, kExtNaN), mlrReadError},
        {"infinite area", Fixture(nullptr, "0000000000000080ff7f"), mlrReadError},
        {"huge area", Fixture(nullptr, "00000000000000804140"), mlrReadError},
    };
    for (const Case &c : cases) {
        MapDocument doc;
        QString why;
        EXPECT_EQ(DecodeMapFile(c.bytes, doc, &why), c.result) << c.name;
        // No refused input may add tabs, including INI text, which the binary decoder takes for no
        // map file.
        EXPECT_TRUE(doc.Tabs.empty()) << c.name;
        if (c.result == mlrReadError) {
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
    }
}

TEST(MapFiles, ValuesThatDoNotFitAreRefusedAtSave)
{
    struct Case
    {
        const char *name;
        std::function<void(MapDocument &)> spoil;
    };
    // Each case puts one value outside its field. 65536 is one past an unsigned word, 32768 and
    // −32769 are just outside a signed word, the cut height 40000 is outside it, and 70000 is in a
    // used-sheet field.
    const Case cases[] = {
        {"sheet length", [](MapDocument &d) { d.Tabs[0].RealWidth = 65536; }},
        {"negative quantity", [](MapDocument &d) { d.Tabs[0].Quantity = -1; }},
        {"part position", [](MapDocument &d) { d.Tabs[0].Parts[0].RealLeft = 32768; }},
        {"off-cut size", [](MapDocument &d) { d.Tabs[1].Scraps[0].RealHeight = -32769; }},
        {"cut length", [](MapDocument &d) { d.Tabs[2].Cuts[1].RealHeight = 40000; }},
        {"used sheet quantity", [](MapDocument &d) { d.UsingSheets.Add(7, 100, 100, 70000, 1); }},
        {"NaN area", [](MapDocument &d) { d.Tabs[0].LostSquare = std::numeric_limits<double>::quiet_NaN(); }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.map"));
    // The earlier file that every refused save must leave as it was.
    SaveMapsToFile(MixedJob(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    for (const Case &c : cases) {
        MapDocument d = MixedJob();
        c.spoil(d);
        try {
            SaveMapsToFile(d, path);
            ADD_FAILURE() << c.name << ": saved";
        } catch (const Error &e) {
            // Each refusal is thrown as an Error whose message starts with the same sentence.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Карты раскроя нельзя сохранить"))) << c.name;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old) << c.name << ": the old file must stay";
        f.close();
    }
    // A font the file cannot keep (a size or character set beyond a byte,
    // from the settings or the font dialog) is held to what it keeps.
    MapDocument font = MixedJob();
    // Unlike the cases above, a too-large font size or charset is held to 255 instead of refusing
    // the save.
    font.Display.Font.size = 300;
    font.Display.Font.charset = 1000;
    MapDocument held;
    ASSERT_EQ(DecodeMapFile(EncodeMapFile(font), held), mlrLoaded);
    EXPECT_EQ(held.Display.Font.size, 255);
    EXPECT_EQ(held.Display.Font.charset, 255);
    // The limits themselves still fit.
    MapDocument edge = MixedJob();
    // The exact limits: 65535 unsigned, −32768 signed, and 50 cp1251 letters that fill a 50-byte
    // field.
    edge.Tabs[0].RealWidth = 65535;
    edge.Tabs[0].Parts[0].RealLeft = -32768;
    edge.Tabs[0].Scraps[2].ScrapName = QString(50, QChar(0x0416));
    MapDocument back;
    ASSERT_EQ(DecodeMapFile(EncodeMapFile(edge), back), mlrLoaded);
    EXPECT_EQ(back.Tabs[0].RealWidth, 65535);
    EXPECT_EQ(back.Tabs[0].Parts[0].RealLeft, -32768);
    EXPECT_EQ(back.Tabs[0].Scraps[2].ScrapName, QString(50, QChar(0x0416)));
}

// The file holds what its short strings hold: a longer text is cut to its
// field (counted in bytes of code page 1251, one a character, a character
// outside it one '?'), the maps are saved, and each cut text is named once.
TEST(MapFiles, LongTextsAreCutToTheirFieldsAndNamedOnce)
{
    // 99 + 1 = 100 characters, twice the 50-byte part code field, with the ASCII 'Z' lying past
    // the cut.
    const QString code = QString(99, QChar(0x0416)) + QLatin1Char('Z');   // 100, as the part base takes
    const QString remark = QString(300, QChar(0x0440));
    const QString caption = QStringLiteral("Вариант раскроя 1: \"") + QString(120, QLatin1Char('k')) + QStringLiteral(".kdx\"");
    // A character outside the code page before the boundary takes one byte, not two.
    const QString scrap = QString(48, QLatin1Char('s')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("ab");
    MapDocument d = MixedJob();
    d.Caption = caption;
    for (MapTab &t : d.Tabs) {
        t.Remark = remark;
        if (!t.Parts.empty()) t.Parts[0].Title = code;
    }
    d.Tabs[0].Scraps[2].ScrapName = scrap;
    d.Display.Font.name = QString(40, QLatin1Char('f'));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.map"));
    QList<MapTextCut> cuts;
    // SaveMapsToFile fills `cuts` with each text it had to shorten.
    SaveMapsToFile(d, path, &cuts);
    MapDocument back;
    ASSERT_EQ(LoadMapsFromFile(path, back), mlrLoaded);
    // Caption and remarks are kept to 100 characters, part codes to 50.
    EXPECT_EQ(back.Caption, caption.left(100));
    ASSERT_EQ(back.Tabs.size(), d.Tabs.size());
    for (size_t i = 0; i < d.Tabs.size(); ++i) {
        EXPECT_EQ(back.Tabs[i].Remark, remark.left(100)) << i;
        if (!d.Tabs[i].Parts.empty()) {
            EXPECT_EQ(back.Tabs[i].Parts[0].Title, code.left(50)) << i;
        }
        // Everything else comes back whole.
        EXPECT_EQ(back.Tabs[i].Cuts, d.Tabs[i].Cuts) << i;
        EXPECT_EQ(back.Tabs[i].Parts.size(), d.Tabs[i].Parts.size()) << i;
    }
    EXPECT_EQ(back.Tabs[0].Scraps[2].ScrapName, QString(48, QLatin1Char('s')) + QStringLiteral("?a"));
    // The font name field keeps 30 of the 40 characters.
    EXPECT_EQ(back.Display.Font.name, QString(30, QLatin1Char('f')));
    EXPECT_EQ(back.UsingSheets, d.UsingSheets);

    // One entry per field and text, however many maps repeat it.
    const QList<MapTextCut> expected{{QStringLiteral("заголовок окна"), caption, 100},
                                     {QStringLiteral("имя шрифта"), d.Display.Font.name, 30},
                                     {QStringLiteral("комментарий"), remark, 100},
                                     {QStringLiteral("код детали"), code, 50},
                                     {QStringLiteral("шифр остатка"), scrap, 50}};
    EXPECT_EQ(cuts, expected);
    const QString message = MapTextCutsMessage(cuts);
    // The message names a field once and quotes the text that was kept.
    EXPECT_EQ(message.count(QStringLiteral("код детали")), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("код детали (до 50 знаков): \"") + code.left(50) + QLatin1Char('"')));
    EXPECT_TRUE(MapTextCutsMessage({}).isEmpty());

    // What was read back fits: saved again, nothing more is cut and the bytes stay.
    auto bytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QList<MapTextCut> again;
    const QByteArray first = bytes();
    // What came back already fits, so this save must report no cuts and write the same bytes.
    SaveMapsToFile(back, path, &again);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(bytes(), first);

    // Texts that fit exactly are not named.
    MapDocument edge = MixedJob();
    // 100 ASCII characters and 100 cp1251 Cyrillic letters are each exactly 100 bytes, so neither
    // is reported.
    edge.Caption = QString(100, QLatin1Char('c'));
    edge.Tabs[0].Remark = QString(100, QChar(0x0440));
    cuts.clear();
    EncodeMapFile(edge, &cuts);
    EXPECT_TRUE(cuts.isEmpty());
}

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT here returns from this helper only, not from the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An older-layout file as the old program wrote it (cp1251, CRLF); the
// second sheet leaves most keys to their defaults.
const char *const kOldLayout =
    "[Global]\r\nCaption=Старый вариант\r\nSheetsCount=2\r\nMatCode=7\r\nMillState=2\r\n"
    "ShowHints=0\r\nShowBorder=0\r\nShowScrapsText=1\r\n"
    "[Font]\r\nName=Times\r\nBold=1\r\nSize=11\r\nColor=255\r\n"
    "[Sheet1]\r\nMatCode=7\r\nDetalsCount=2\r\nScrapsCount=1\r\nMillsCount=2\r\nRemark=ДСП\r\n"
    "Width=2800\r\nHeigth=2070\r\nColor=12632256\r\nMillSize=5\r\nQuantity=2\r\nIsScraps=1\r\n"
    "MillLinesCount=2\r\nMillLinesLength=4870.5\r\nTitle=ОСТ-1\r\nPageTitle=1: Лист 1\r\n"
    "DetLeft1=-2\r\nDetTop1=-2\r\nDetWidth1=720\r\nDetHeigth1=560\r\nDetColor1=65535\r\nDetTitle1=Бок\r\n"
    "ShowTitle1=0\r\nLBorder1=3\r\nBBorder1=4\r\n"
    "DetLeft2=722\r\nDetWidth2=100\r\nDetHeigth2=100\r\nShowBorder2=1\r\n"
    "ScrLeft1=0\r\nScrTop1=562\r\nScrWidth1=2800\r\nScrHeigth1=1500\r\nScrColor1=255\r\nScrName1=К-1\r\n"
    "MillLeft1=0\r\nMillTop1=558\r\nMillWidth1=2800\r\nMillHeigth1=4\r\nMillColor1=16711680\r\n"
    "MillLeft2=718\r\nMillWidth2=4\r\nMillHeigth2=560\r\n"
    "[Sheet2]\r\nMatCode=-1\r\nWidth=1000\r\nHeigth=500\r\nDetalsCount=1\r\nDetWidth1=10\r\nDetHeigth1=10\r\n"
    "ShowBorder1=0\r\n";

} // namespace

TEST(MapFiles, OlderIniLayoutIsReadWithoutWritingIntoIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.map"));
    // The file is stored in cp1251, as the old program wrote it.
    const QByteArray bytes = toCp1251(QString::fromUtf8(kOldLayout));
    WriteAll(path, bytes);

    MapDocument probe;
    // The binary loader calls INI text "not a map file" instead of an error, which leaves the
    // caller free to try LoadIniMaps.
    EXPECT_EQ(LoadMapsFromFile(path, probe), mlrNotMapFile);
    // Sheet 2's code −1 is not in the list; only 7 is.
    EXPECT_EQ(ReadMapsMaterials(path), (std::vector<int32_t>{7}));

    MapDocument doc;
    // The old layout holds no colours, so a colour set before the load must stay.
    doc.Display.Colors.Scrap = 0x00ABCD; // the window's colours stay
    LoadIniMaps(path, doc);
    // Reading must not write: the file's bytes are unchanged.
    EXPECT_EQ(ReadAll(path), bytes);

    EXPECT_EQ(doc.Caption, QStringLiteral("Старый вариант"));
    EXPECT_EQ(doc.Display.MillLinesMode, 2);
    EXPECT_FALSE(doc.Display.ShowHints);
    EXPECT_TRUE(doc.Display.ShowScrapsText);
    // Sheet 2's only part has ShowBorder1=0 and is read last, so every part is turned off,
    // including Sheet 1's part 2 with ShowBorder2=1.
    EXPECT_FALSE(doc.Display.ShowBorders); // from the last part read
    for (const MapTab &tab : doc.Tabs)
        for (const MapPart &p : tab.Parts) EXPECT_FALSE(p.ShowBorder) << p.Title.toStdString();
    EXPECT_EQ(doc.Display.Colors.Scrap, 0x00ABCDu);
    EXPECT_EQ(doc.Display.Font.name, QStringLiteral("Times"));
    EXPECT_TRUE(doc.Display.Font.bold);
    EXPECT_EQ(doc.Display.Font.size, 11);
    EXPECT_EQ(doc.Display.Font.color, 255);
    // The file gives no charset; 204 is what the reader fills in.
    EXPECT_EQ(doc.Display.Font.charset, 204);
    ASSERT_EQ(doc.Tabs.size(), 2u);
    const MapTab &t = doc.Tabs[0];
    EXPECT_EQ(t.MaterialCode, 7);
    EXPECT_EQ(t.Caption, QStringLiteral("1: Лист 1"));
    EXPECT_EQ(t.SheetName, QStringLiteral("ОСТ-1"));
    EXPECT_EQ(t.Remark, QStringLiteral("ДСП"));
    EXPECT_EQ(t.RealWidth, 2800);
    EXPECT_EQ(t.RealHeight, 2070);
    EXPECT_EQ(t.Color, 12632256u);
    EXPECT_EQ(t.MillSize, 5);
    EXPECT_EQ(t.Quantity, 2);
    EXPECT_TRUE(t.IsScraps);
    EXPECT_EQ(t.MillLinesCount, 2);
    EXPECT_DOUBLE_EQ(t.MillLinesLength, 4870.5);
    ASSERT_EQ(t.Parts.size(), 2u);
    EXPECT_EQ(t.Parts[0].Title, QStringLiteral("Бок"));
    EXPECT_EQ(t.Parts[0].RealLeft, -2);
    // The key is spelled DetHeigth, and its value goes to RealHeight.
    EXPECT_EQ(t.Parts[0].RealHeight, 560);
    EXPECT_EQ(t.Parts[0].BrushColor, 65535u);
    EXPECT_FALSE(t.Parts[0].ShowTitle);
    // ShowDim is not in the file, so it takes its default of true.
    EXPECT_TRUE(t.Parts[0].ShowDim);
    EXPECT_EQ(t.Parts[0].LeftBorder, 3);
    EXPECT_EQ(t.Parts[0].BottomBorder, 4);
    // Part 2 has no DetColor, so it gets white.
    EXPECT_EQ(t.Parts[1].BrushColor, 0xFFFFFFu);
    ASSERT_EQ(t.Scraps.size(), 1u);
    EXPECT_EQ(t.Scraps[0].ScrapName, QStringLiteral("К-1"));
    EXPECT_EQ(t.Scraps[0].RealHeight, 1500);
    ASSERT_EQ(t.Cuts.size(), 2u);
    EXPECT_TRUE(t.Cuts[0].MillOrient);  // default: height below width
    EXPECT_FALSE(t.Cuts[1].MillOrient);
    EXPECT_EQ(t.Cuts[0].Color, 0xFF0000u);
    const MapTab &d = doc.Tabs[1];
    // Sheet 2 gives only sizes and one part: colour, mill size and quantity all take their
    // defaults.
    EXPECT_EQ(d.MaterialCode, -1);
    EXPECT_EQ(d.Color, kAppWorkspaceColor);
    EXPECT_EQ(d.MillSize, 4);
    EXPECT_EQ(d.Quantity, 1);
    // The last sizes come from the last section read, [Sheet2].
    EXPECT_EQ(doc.LastSheetWidth, 1000);
    EXPECT_EQ(doc.LastSheetHeight, 500);
}

TEST(MapFiles, OlderLayoutEdgeSwitchOfTheLastPartGoesForEveryPart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("on.map"));
    QString text = QString::fromUtf8(kOldLayout);
    // The switch is swapped so that the last part read now shows its border, and that value must
    // reach every part.
    text.replace(QStringLiteral("ShowBorder1=0\r\n"), QStringLiteral("ShowBorder1=1\r\n"));
    text.replace(QStringLiteral("ShowBorder2=1\r\n"), QStringLiteral("ShowBorder2=0\r\n"));
    WriteAll(path, toCp1251(text));
    MapDocument doc;
    LoadIniMaps(path, doc);
    EXPECT_TRUE(doc.Display.ShowBorders);
    for (const MapTab &tab : doc.Tabs)
        for (const MapPart &p : tab.Parts) EXPECT_TRUE(p.ShowBorder);
}

TEST(MapFiles, DamagedOlderLayoutIsRefusedAndLeavesTheDocument)
{
    QTemporaryDir dir;
    for (const char *text : {"[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nDetalsCount=-3\r\n",
                             "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nMillLinesLength=1e300\r\n",
                             // a repeat count every sticker and off-cut of the map would be taken by
                             "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nQuantity=2000000000\r\n",
                             "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nQuantity=-1\r\n",
                             "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nWidth=70000\r\n",
                             "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nDetalsCount=1\r\nDetLeft1=40000\r\n"}) {
        // Each text gets its own file name, taken from its hash.
        const QString path = dir.filePath(QString::number(qHash(QByteArray(text))) + ".map");
        WriteAll(path, text);
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        try {
            LoadIniMaps(path, doc);
            ADD_FAILURE() << text;
        } catch (const Error &e) {
            // All six values are refused with a message that starts "Недопустим".
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Недопустим"))) << text;
        }
        EXPECT_EQ(doc.Caption, QStringLiteral("untouched")) << text;
    }
    MapDocument doc;
    // A missing file is an Error, not an empty document.
    EXPECT_THROW(LoadIniMaps(dir.filePath(QStringLiteral("missing.map")), doc), Error);
}

TEST(MapFiles, IniExportMatchesTheGoldenFile)
{
    MapDocument job = MixedJob();
    // The export gets material names only through this callback, keyed by code.
    const QByteArray bytes = ExportMapsToIniBytes(job, [](int32_t code) {
        return code == 7 ? QStringLiteral("ДСП Бук 16") : QStringLiteral("МДФ %1").arg(code);
    });
    EXPECT_TRUE(kv::test::MatchesGolden(bytes, QStringLiteral("maps_export.ini")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.ini"));
    // An earlier file must be replaced, not appended to. The empty callback still exports.
    WriteAll(path, "old");
    ExportMapsToIni(job, path, {});
    EXPECT_TRUE(ReadAll(path).startsWith("[SHEET1]\r\nSNAME=1: "));
}

// The fuzzer's map seeds are files the readers take whole, each with the
// records it is there for: a seed that no longer loads starts the fuzzer
// nowhere.
TEST(MapFiles, FuzzSeedsLoadWithTheirRecords)
{
    const QString dir = QStringLiteral(KV_SOURCE_DIR "/fuzz/corpus/maps/");
    // The expected counts are totals over all tabs; `stock` is the number of used-sheet entries.
    const struct { const char *file; bool ini; size_t tabs, parts, scraps, cuts; int stock; } cases[] = {
        {"one.map", false, 1, 1, 1, 1, 1},
        {"sheet.map", false, 1, 0, 0, 0, 0},
        {"parts.map", false, 1, 2, 0, 0, 0},
        {"scraps.map", false, 1, 0, 2, 0, 0},
        {"cuts.map", false, 1, 0, 0, 2, 0},
        {"stock.map", false, 0, 0, 0, 0, 2},
        {"old_layout.map", true, 2, 2, 1, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir + QString::fromLatin1(c.file);
        MapDocument doc;
        if (c.ini) {
            ASSERT_NO_THROW(LoadIniMaps(path, doc));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QString why;
            ASSERT_EQ(DecodeMapFile(f.readAll(), doc, &why), mlrLoaded) << why.toStdString();
        }
        ASSERT_EQ(doc.Tabs.size(), c.tabs);
        size_t parts = 0, scraps = 0, cuts = 0;
        for (const MapTab &t : doc.Tabs) {
            parts += t.Parts.size();
            scraps += t.Scraps.size();
            cuts += t.Cuts.size();
        }
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(scraps, c.scraps);
        EXPECT_EQ(cuts, c.cuts);
        EXPECT_EQ(int(doc.UsingSheets.Entries().size()), c.stock);
    }
}

// A file of more maps than a results window opens (what the layout numbers)
// is told at the first map past the bound, in either layout; a file of
// exactly that many opens whole.
TEST(MapFiles, MoreMapsThanAWindowOpensAreToldAtTheBound)
{
    const QString told = QStringLiteral("В файле больше 65536 карт раскроя: программа показывает и сохраняет не "
                                        "более 65536 карт.");
    // The same text serves both layouts and both bounds below.
    ASSERT_EQ(TooManyMapsText(), told);

    // The binary layout: one small sheet record repeated.
    MapDocument one;
    MapTab t;
    t.RealWidth = 2800, t.RealHeight = 2070, t.Caption = QStringLiteral("1: Лист 1");
    one.Tabs.push_back(t);
    // A tab with no items, so the file is exactly the header plus one sheet record, which the
    // ASSERT checks.
    const QByteArray single = EncodeMapFile(one);
    const QByteArray header = single.left(kMapHeaderSize);
    const QByteArray sheet = single.mid(kMapHeaderSize, 1 + kMapSheetRecordSize);
    ASSERT_EQ(single.size(), header.size() + sheet.size());
    struct Case { int maps; MapLoadResult result; };
    // kMaxMapTabs copies load; one more is refused with the bound's text and the document left as
    // it was.
    for (const Case &c : {Case{kMaxMapTabs, mlrLoaded}, Case{kMaxMapTabs + 1, mlrReadError}}) {
        QByteArray bytes = header;
        bytes.reserve(header.size() + qsizetype(c.maps) * sheet.size());
        for (int i = 0; i < c.maps; ++i) bytes += sheet;
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        QString why;
        EXPECT_EQ(DecodeMapFile(bytes, doc, &why), c.result) << c.maps;
        if (c.result == mlrLoaded) {
            EXPECT_EQ(int(doc.Tabs.size()), c.maps);
            // Every map it opens saves again.
            EXPECT_EQ(EncodeMapFile(doc).size(), bytes.size());
        } else {
            EXPECT_EQ(why, told);
            EXPECT_EQ(doc.Caption, QStringLiteral("untouched"));
        }
    }

    // The older layout counts its sheets in [Global]: a count past the bound
    // is told before a section is looked at.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.map"));
    // 65537 is just past the bound; 2000000000 is far past it. Both are refused from [Global]
    // alone.
    for (const char *count : {"65537", "2000000000"}) {
        // The same path is rewritten in each pass, so the INI cache is cleared before each write.
        TIniFile::ClearCache();
        WriteAll(path, QByteArray("[Global]\r\nSheetsCount=") + count + "\r\n");
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        EXPECT_EQ(test::ErrorOf([&] { LoadIniMaps(path, doc); }), told.toStdString()) << count;
        EXPECT_EQ(test::ErrorOf([&] { ReadMapsMaterials(path); }), told.toStdString()) << count;
        EXPECT_EQ(doc.Caption, QStringLiteral("untouched"));
    }
    // Exactly that many maps, each a section of its own, open whole.
    QByteArray text = "[Global]\r\nSheetsCount=65536\r\n";
    // 65536 sections with codes n % 3, whose first appearances are 1, 2, 0 for n = 1, 2, 3.
    for (int n = 1; n <= kMaxMapTabs; ++n)
        text += "[Sheet" + QByteArray::number(n) + "]\r\nMatCode=" + QByteArray::number(n % 3) +
                "\r\nWidth=2800\r\nHeigth=2070\r\n";
    TIniFile::ClearCache();
    WriteAll(path, text);
    // The materials list keeps first-seen order and drops repeats.
    EXPECT_EQ(ReadMapsMaterials(path), (std::vector<int32_t>{1, 2, 0}));
    MapDocument doc;
    LoadIniMaps(path, doc);
    EXPECT_EQ(int(doc.Tabs.size()), kMaxMapTabs);
}

namespace {

// Returns the first usable off-cut across all tabs, by reference, so a spoil lambda changes the
// document. Throws if there is none.
MapScrap &firstUsable(MapDocument &d)
{
    for (MapTab &t : d.Tabs)
        for (MapScrap &s : t.Scraps)
            if (s.ScrapType == stNormalScrap) return s;
    throw std::logic_error("no usable off-cut");
}

} // namespace

// Sizes and counts no run gives, as anyone can write them into a file:
// both layouts refuse the file with the value and the map, and acceptance
// refuses such maps however they came.
TEST(MapFiles, SizesNoRunGivesAreRefusedWhereTheyEnter)
{
    // Each case spoils one size and gives a piece of the expected reason. Maps are counted from 1,
    // so Tabs[1] is "карта 2".
    const struct { const char *what; std::function<void(MapDocument &)> spoil; const char *told; } cases[] = {
        {"usable off-cut -500 x 800", [](MapDocument &d) { firstUsable(d).RealWidth = -500, firstUsable(d).RealHeight = 800; },
         "размер остатка -500 x 800 (карта 1)"},
        {"usable off-cut 0 x 0", [](MapDocument &d) { firstUsable(d).RealWidth = 0, firstUsable(d).RealHeight = 0; },
         "размер остатка 0 x 0 (карта 1)"},
        {"usable off-cut 600 x -1", [](MapDocument &d) { firstUsable(d).RealWidth = 600, firstUsable(d).RealHeight = -1; },
         "размер остатка 600 x -1 (карта 1)"},
        {"usable off-cut larger than its sheet",
         [](MapDocument &d) { firstUsable(d).RealWidth = 32767, firstUsable(d).RealHeight = 32767; },
         "размер остатка 32767 x 32767 (карта 1)"},
        {"a part of no width", [](MapDocument &d) { d.Tabs[1].Parts[0].RealWidth = 0; }, "(карта 2)"},
        {"a sheet of no length", [](MapDocument &d) { d.Tabs[2].RealWidth = 0; }, "размер листа 0 x 2070 (карта 3)"},
        {"a cut of negative height", [](MapDocument &d) { d.Tabs[0].Cuts[0].RealHeight = -4; }, "размер реза"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MapDocument spoiled = MixedJob();
        c.spoil(spoiled);
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        QString why;
        // The encoder writes these sizes, but the decoder refuses them with a fixed prefix, leaves
        // the document alone, and gives a reason identical to MapValuesDamage(..., true).
        EXPECT_EQ(DecodeMapFile(EncodeMapFile(spoiled), doc, &why), mlrReadError);
        EXPECT_TRUE(why.startsWith(QStringLiteral("Недопустимые данные в файле карт раскроя: "))) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.told))) << why.toStdString();
        EXPECT_EQ(doc.Caption, QStringLiteral("untouched"));
        EXPECT_EQ(MapValuesDamage(spoiled, true), why);
    }
    // The older layout: an off-cut of a negative size.
    const QString path = dir.filePath(QStringLiteral("old.map"));
    // The same negative off-cut written in the older layout must be refused by LoadIniMaps with
    // the same wording.
    WriteAll(path, "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nMatCode=7\r\nWidth=2800\r\nHeigth=2070\r\nScrapsCount=1\r\n"
                   "ScrWidth1=-500\r\nScrHeigth1=800\r\n");
    MapDocument doc;
    try {
        LoadIniMaps(path, doc);
        ADD_FAILURE() << "read";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("размер остатка -500 x 800 (карта 1)"))) << e.message().toStdString();
    }
    EXPECT_TRUE(doc.Tabs.empty());
    // Acceptance adds what goes into the stock: codes and used sheets.
    MapDocument job = MixedJob();
    // An unspoiled job passes the full check.
    EXPECT_TRUE(MapValuesDamage(job, true).isEmpty());
    job.Tabs[0].MaterialCode = -1;
    // A code of −1 passes the plain check and fails only the stricter check asked for with true.
    EXPECT_TRUE(MapValuesDamage(job).isEmpty());
    EXPECT_TRUE(MapValuesDamage(job, true).contains(QStringLiteral("код материала -1 (карта 1)")));
}

// The run the maps came from goes into the file after the records, as text a
// reader that skips unknown bytes skips: saved and opened again it is the
// same run; a file without it (written before) reads as it always did; a
// file cut inside it is cut.
TEST(MapFiles, TheRunOfTheMapsIsKeptAfterTheRecords)
{
    MapDocument job = MixedJob();
    const QByteArray before = EncodeMapFile(job);
    job.RunId = QStringLiteral("0123456789abcdef0123456789ABCDEF");
    const QByteArray with = EncodeMapFile(job);
    // Setting RunId only appends; the records before it are the same bytes.
    ASSERT_EQ(with.left(before.size()), before);
    EXPECT_EQ(with.mid(before.size()), QByteArray("RUN:0123456789abcdef0123456789ABCDEF"));
    // Tags in these files are 1 to 5, so no byte of the appended text can be taken as a record
    // start.
    for (const char c : with.mid(before.size())) EXPECT_GT(quint8(c), 5);   // no tag byte
    MapDocument doc;
    ASSERT_EQ(DecodeMapFile(with, doc), mlrLoaded);
    EXPECT_EQ(doc.RunId, job.RunId);
    EXPECT_EQ(doc.Tabs, job.Tabs);
    MapDocument old;
    ASSERT_EQ(DecodeMapFile(before, old), mlrLoaded);
    // A file with no run text reads with RunId empty.
    EXPECT_TRUE(old.RunId.isEmpty());
    QString why;
    // Dropping the last 5 bytes stops inside the run text, which is refused as cut short.
    EXPECT_EQ(DecodeMapFile(with.left(with.size() - 5), doc, &why), mlrReadError);
    EXPECT_TRUE(why.contains(QStringLiteral("обрезан"))) << why.toStdString();
}

// Counts the older layout declares, past what the file holds or what a
// map shows: the file is refused at the first count past its bound, named
// with its section, before anything of it is walked. The damaged file of the
// field report is the first case: 65,536 maps of 100,000 parts each in two
// megabytes that hold no part.
TEST(MapFiles, DeclaredCountsPastTheirBoundsAreRefusedAtOnce)
{
    // The header declares 65536 maps, and each section claims 100000 parts with no part lines. The
    // refusal comes at [Sheet1], as the expected message states.
    QByteArray hollow = "[Global]\r\nSheetsCount=65536\r\n";
    for (int n = 1; n <= kMaxMapTabs; ++n) hollow += "[Sheet" + QByteArray::number(n) + "]\r\nDetalsCount=100000\r\n";
    // A minimal valid sheet that the cases below extend.
    const QByteArray sheet = "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nWidth=2800\r\nHeigth=2070\r\n";
    const struct
    {
        const char *what;
        QByteArray text;
        std::string told;
        bool materialsToo;   // ReadMapsMaterials refuses it as well
    } cases[] = {
        {"maps of parts the file does not hold", hollow,
         "Недопустимое значение DetalsCount=100000 в разделе [Sheet1] файла карт раскроя: в разделе нет строк для "
         "стольких элементов (строк в разделе: 1).",
         false},
        {"waste the file does not hold", sheet + "ScrapsCount=100000\r\n",
         "Недопустимое значение ScrapsCount=100000 в разделе [Sheet1] файла карт раскроя: в разделе нет строк для "
         "стольких элементов (строк в разделе: 3).",
         false},
        {"cuts counted with the parts before them",
         sheet + "DetalsCount=1\r\nDetWidth1=10\r\nDetHeigth1=10\r\nMillsCount=6\r\n",
         "Недопустимое значение MillsCount=6 в разделе [Sheet1] файла карт раскроя: в разделе нет строк для "
         "стольких элементов (строк в разделе: 6).",
         false},
        {"more parts than a map shows", sheet + "DetalsCount=100001\r\n",
         "На карте 1 больше 100000 деталей: программа показывает и сохраняет на одной карте не более 100000 деталей.",
         false},
        {"more cuts than a map shows", sheet + "MillsCount=2147483647\r\n",
         "На карте 1 больше 100000 резов: программа показывает и сохраняет на одной карте не более 100000 резов.", false},
        {"a negative count", sheet + "ScrapsCount=-1\r\n",
         "Недопустимое значение ScrapsCount=-1 в разделе [Sheet1] файла карт раскроя.", false},
        {"more maps than the file has sections", "[Global]\r\nSheetsCount=3\r\n[Sheet1]\r\nWidth=1\r\n",
         "Недопустимое значение SheetsCount=3 в разделе [Global] файла карт раскроя: в файле нет разделов для "
         "стольких карт (разделов в файле: 2).",
         true},
        {"a map without its section", "[Global]\r\nSheetsCount=2\r\n[Sheet1]\r\nWidth=9\r\n[Sheet3]\r\nWidth=1\r\n",
         "В файле карт раскроя нет раздела [Sheet2].", true},
    };
    QTemporaryDir dir;
    int file = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("%1.map").arg(++file));
        WriteAll(path, c.text);
        MapDocument doc;
        doc.Caption = QStringLiteral("untouched");
        // ErrorOf gives the thrown message as a std::string, so the whole text is compared.
        EXPECT_EQ(test::ErrorOf([&] { LoadIniMaps(path, doc); }), c.told);
        EXPECT_EQ(doc.Caption, QStringLiteral("untouched"));
        // Only faults in the section count or sections reach ReadMapsMaterials. Item counts inside
        // a section do not.
        if (c.materialsToo) EXPECT_EQ(test::ErrorOf([&] { ReadMapsMaterials(path); }), c.told);
        else EXPECT_NO_THROW(ReadMapsMaterials(path));
    }
}

// The binary layout declares no count, but a map of it holds no more items
// than the older one: the file is refused at the first item past the bound,
// and a save never writes what a reader refuses.
TEST(MapFiles, AMapOfMoreItemsThanItShowsIsToldInTheBinaryLayout)
{
    MapDocument one;
    MapTab t;
    t.RealWidth = 2800, t.RealHeight = 2070;
    // Two default cuts, so the file ends in two equal cut records, one of which can be cut off and
    // repeated.
    t.Cuts.resize(2);
    one.Tabs.push_back(t);
    const QByteArray two = EncodeMapFile(one);
    const qsizetype cut = 1 + kMapCutRecordSize;
    // `head` is the file without its two cut records, and `record` is one cut record with its tag.
    const QByteArray head = two.left(two.size() - 2 * cut), record = two.right(cut);
    // kMaxMapItems cuts are at the bound; one more is past it.
    for (int n : {kMaxMapItems, kMaxMapItems + 1}) {
        SCOPED_TRACE(n);
        QByteArray bytes = head;
        for (int i = 0; i < n; ++i) bytes += record;
        MapDocument doc;
        QString why;
        if (n == kMaxMapItems) {
            ASSERT_EQ(DecodeMapFile(bytes, doc, &why), mlrLoaded) << why.toStdString();
            EXPECT_EQ(int(doc.Tabs[0].Cuts.size()), n);
            // At the bound the decode, encode round trip gives the same bytes.
            EXPECT_EQ(EncodeMapFile(doc), bytes);
            // One cut past the bound makes the encoder refuse with the same count text the decoder
            // uses.
            doc.Tabs[0].Cuts.emplace_back();
            EXPECT_EQ(test::ErrorOf([&] { EncodeMapFile(doc); }),
                      "Карты раскроя нельзя сохранить. На карте 1 больше 100000 резов: программа показывает и "
                      "сохраняет на одной карте не более 100000 резов.");
        } else {
            EXPECT_EQ(DecodeMapFile(bytes, doc, &why), mlrReadError);
            EXPECT_EQ(why, TooManyMapItemsText(QStringLiteral("резов"), 1));
        }
    }
}

// The export writes every text as it stands: a caption, a material or a
// code with a line break forges no section and loses no key, a "%1" in a
// code is no place for a size, quotes and brackets read back as written.
TEST(MapFiles, TheExportWritesEveryNameAsItStands)
{
    // Names that test::AwkwardNames supplies are used unchanged as captions, codes and materials.
    const QStringList names = test::AwkwardNames();
    MapDocument job;
    for (int n = 0; n < names.size(); ++n) {
        MapTab t;
        t.Caption = names[n];
        t.MaterialCode = n;
        t.RealWidth = 2800, t.RealHeight = 2070, t.Quantity = 1;
        for (int i = 0; i < names.size(); ++i) {
            MapPart p;
            p.Title = names[i];
            p.RealWidth = 700 + i, p.RealHeight = 300 + n;
            t.Parts.push_back(p);
            MapScrap s;
            // Off-cut names are rotated by the tab index, so each section pairs the names
            // differently.
            s.ScrapName = names[(i + n) % names.size()];
            // Even i is usable and odd i is waste, so they get separate key series.
            s.ScrapType = i % 2 ? stLostScrap : stNormalScrap;
            s.RealWidth = 100 + i, s.RealHeight = 50;
            t.Scraps.push_back(s);
        }
        job.Tabs.push_back(t);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.ini"));
    // The material for code n is names[(n + 1) % size], which line-break names exercise in
    // SMATERIAL.
    ExportMapsToIni(job, path, [&](int32_t code) { return names[(code + 1) % names.size()]; });
    TIniFile::ClearCache();
    const TIniFile ini(path);
    QStringList sections;
    for (int n = 1; n <= names.size(); ++n) sections << QStringLiteral("SHEET%1").arg(n);
    // Only the SHEET sections may exist; no name may have forged another.
    EXPECT_EQ(ini.ReadSections(), sections);
    for (int n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n].toStdString());
        const QString sec = sections[n];
        EXPECT_EQ(ini.ReadString(sec, QStringLiteral("SNAME"), QString()), test::AsIniKeepsIt(names[n]));
        EXPECT_EQ(ini.ReadString(sec, QStringLiteral("SMATERIAL"), QString()),
                  test::AsIniKeepsIt(names[(n + 1) % names.size()]));
        EXPECT_EQ(ini.ReadInteger(sec, QStringLiteral("DCOUNT"), -1), names.size());
        // Usable off-cuts are at even i: with 5 names, i = 0, 2, 4 gives 3, and waste is 5 − 3 =
        // 2.
        const int usable = int((names.size() + 1) / 2);
        EXPECT_EQ(ini.ReadInteger(sec, QStringLiteral("SCOUNT"), -1), usable);
        EXPECT_EQ(ini.ReadInteger(sec, QStringLiteral("LSCOUNT"), -1), names.size() - usable);
        for (int i = 0; i < names.size(); ++i) {
            const QStringList d = fromCommaText(ini.ReadString(sec, QStringLiteral("D%1").arg(i + 1), QString()));
            EXPECT_EQ(d, (QStringList{test::AsIniKeepsIt(names[i]), QString::number(700 + i), QString::number(300 + n)}));
            const bool waste = i % 2;
            // Each kind is numbered on its own from 1: usable i = 0, 2, 4 are S1 to S3, and waste
            // i = 1, 3 are LS1 and LS2.
            const int k = i / 2 + 1;
            const QStringList s = fromCommaText(
                ini.ReadString(sec, (waste ? QStringLiteral("LS%1") : QStringLiteral("S%1")).arg(k), QString()));
            EXPECT_EQ(s, (QStringList{test::AsIniKeepsIt(names[(i + n) % names.size()]), QString::number(100 + i),
                                      QStringLiteral("50")}));
        }
    }
}

// A message that names a part names it as it stands: a "%1" in its code is
// no place for the value told after it.
TEST(MapFiles, AValueThatDoesNotFitIsToldWithThePartAsNamed)
{
    for (const QString &name : test::AwkwardNames()) {
        SCOPED_TRACE(name.toStdString());
        MapDocument d = MixedJob();
        d.Tabs[0].Parts[0].Title = name;
        // 40000 is past the signed word of a part length. The message must quote the title
        // verbatim, even when it holds "%1", and then give the value and range.
        d.Tabs[0].Parts[0].RealWidth = 40000;
        EXPECT_EQ(test::ErrorOf([&] { EncodeMapFile(d); }),
                  (QStringLiteral("Карты раскроя нельзя сохранить: длина детали \"") + name
                   + QStringLiteral("\" (карта 1) (40000) вне пределов формата файла (от -32768 до 32767)."))
                      .toStdString());
    }
}
