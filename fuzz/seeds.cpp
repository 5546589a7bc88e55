// Writes the seed files of the data-layer harnesses that are binary (dBASE
// tables, stored streams, map files, compound files) with our own writers:
//   kv_fuzz_seeds <fuzz/corpus>
#include "data/maps/mapfiles.h"
#include "data/testsupport/rawmodels.h"
#include "fuzz/memstream_fields.h"
#include "memdata/memdata.h"
#include "platform/db/dbffile.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace kv;

namespace {

// Creates the folder path first. A file that cannot be opened is skipped without a message, and
// the other seeds are still written.
void put(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

} // namespace

// Writes every seed under the given folder in the subfolders dbf, imports, memstream, maps and
// storage, and returns 2 with a usage line when no folder is given.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // One fixed date is passed to every serialize call, so repeated runs write the same bytes.
    const QDate day(2024, 3, 5);

    DbfFile t;
    // Fields of the five dBASE type letters C, N, F, D and L: text, two kinds of number, a date
    // and a logical value.
    t.fields = {{"NAME", 'C', 12, 0}, {"LENGTH", 'N', 10, 0}, {"SQUARE", 'F', 20, 4},
                {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    // A live record with every value set, a deleted record with an empty date, and a live record
    // of empty values only.
    t.rows << DbfRow{false, {QStringLiteral("Бок"), 700, 0.35, QDate(2024, 1, 2), true}}
           << DbfRow{true, {QStringLiteral("Полка"), 600, 0.18, QVariant(), false}}
           << DbfRow{false, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
    put(root + "/dbf", "parts.dbf", t.serialize(day));
    DbfFile e;
    e.fields = {{"CODE", 'N', 6, 0}};
    // One field and no rows: a table with only a header.
    put(root + "/dbf", "empty.dbf", e.serialize(day));
    // An off-cut table of the stock, and the same with its header counting
    // one record fewer than it holds (records past the count).
    DbfFile sc;
    sc.fields = {{"NAME", 'C', 20, 0}, {"LENGTH", 'F', 20, 4}, {"WIDTH", 'F', 20, 4},
                 {"MANY", 'F', 20, 4}, {"CODE", 'F', 20, 4},   {"DATE", 'D', 8, 0}};
    sc.rows << DbfRow{false, {QStringLiteral("О-1"), 600, 400, 2, 1, QDate(2024, 3, 5)}}
            << DbfRow{false, {QStringLiteral("О-2"), 700, 300, 1, 1, QDate(2024, 3, 6)}};
    QByteArray scrapsTable = sc.serialize(day);
    put(root + "/dbf", "scraps.dbf", scrapsTable);
    // In the dBASE header, byte 4 is the low byte of the 32-bit record count, which is 2 here.
    // Writing 1 leaves the second record past the count.
    scrapsTable[4] = char(1);
    put(root + "/dbf", "scraps-short-count.dbf", scrapsTable);
    // A parts table as the ".det" lists name it, after the header and a NUL.
    DbfFile p;
    p.fields = {{"NAME", 'C', 40, 0}, {"LENGTH", 'N', 10, 0}, {"WIDTH", 'N', 10, 0}, {"MANY", 'N', 10, 0},
                {"ROTATE", 'N', 6, 0}, {"LBORDER", 'L', 1, 0}, {"RBORDER", 'L', 1, 0},
                {"TBORDER", 'L', 1, 0}, {"BBORDER", 'L', 1, 0}};
    p.rows << DbfRow{false, {QStringLiteral("Бок"), 700, 500, 2, 0, true, false, true, false}};
    // 41 is the length of the text literal, so exactly those bytes go in. The NUL byte is appended
    // separately before the table image.
    put(root + "/imports", "det", QByteArray("\x01[Header]\r\nFName=parts.dbf\r\nVersionHi=2\r\n", 41)
                                      + QByteArray(1, '\0') + p.serialize(day));

    TMemData md;
    kvfuzz::addMemStreamFields(md);
    md.Open();
    // The first value is left empty, the texts are not ASCII, and the last value is 2 to the power
    // 40, beyond the 32-bit range.
    md.AppendRecord({QVariant(), 5, QStringLiteral("Лист"), QStringLiteral("Ωmega"), 12.5, 2.25,
                     QDate(2024, 3, 1), true, QStringLiteral("заметка"), -7, qint64(1) << 40});
    // Only two values are given, and the remaining fields stay empty.
    md.AppendRecord({QVariant(), 6});
    put(root + "/memstream", "two.bin", md.SaveToStream());

    MapDocument doc;
    MapTab tab;
    tab.MaterialCode = 3;
    tab.Caption = QStringLiteral("Лист 1");
    tab.RealWidth = 2750;
    tab.RealHeight = 2070;
    tab.SheetName = QStringLiteral("ДСП");
    tab.MillSize = 4;
    tab.Parts.push_back(MapPart{10, 10, 700, 500, QStringLiteral("Бок")});
    tab.Scraps.push_back(MapScrap{714, 10, 300, 500, QStringLiteral("Остаток"), QStringLiteral("R1")});
    // The numbers line up: the part spans 10 to 710 across, the 4-wide cut spans 710 to 714,
    // matching MillSize, and the scrap starts at 714.
    tab.Cuts.push_back(MapCut{710, 10, 4, 500, false});
    doc.Tabs.push_back(tab);
    doc.MaterialCodes = {3};
    doc.UsingSheets.Add(3, 2750, 2070, 4, 5);
    put(root + "/maps", "one.map", EncodeMapFile(doc));

    // A seed per record kind, each with what its fields may say, so the
    // fuzzer starts from every branch of the reader.
    auto sheet = [](int code, const QString &caption) {
        // Every scalar of the tab is set away from its default value. The squares 1.25, 0.5 and
        // 0.125 are exactly representable in binary floating point.
        MapTab t;
        t.MaterialCode = code;
        t.Caption = caption;
        t.SheetName = QStringLiteral("МДФ 16");
        t.RealWidth = 2800;
        t.RealHeight = 2070;
        t.MillSize = 4;
        t.Quantity = 3;
        t.MillLinesCount = 2;
        t.MillLinesLength = 4870.5;
        t.DetalsSquare = 1.25;
        t.ScrapSquare = 0.5;
        t.LostSquare = 0.125;
        return t;
    };
    // Wraps one tab in a document with a caption and display flags set, and lists the tab's
    // material code as the document's only one.
    auto single = [&](const MapTab &t) {
        MapDocument d;
        d.Caption = QStringLiteral("Вариант раскроя");
        d.Display.MillLinesMode = 2;
        d.Display.ShowBorders = d.Display.ShowScrapsText = d.Display.ShowHints = true;
        d.Tabs.push_back(t);
        d.MaterialCodes = {t.MaterialCode};
        return EncodeMapFile(d);
    };
    // A scrap tab that is hidden and has a remark but holds no parts.
    MapTab bare = sheet(7, QStringLiteral("Остаток 1"));
    bare.IsScraps = true;
    bare.Visible = false;
    bare.Remark = QStringLiteral("с края скол");
    put(root + "/maps", "sheet.map", single(bare));
    MapTab parts = sheet(7, QStringLiteral("Лист 1"));
    // A part with the optional values after its name filled in and its title hidden, next to a
    // plain part with border and dimensions hidden.
    MapPart banded{0, 0, 716, 396, QStringLiteral("Дверь"), 3, 3, 4, 0, 0x123456, 0xEEEEEE, 0xFF, 0xFF00, 0xFF0000, 0};
    banded.ShowTitle = false;
    parts.Parts.push_back(banded);
    MapPart plain{720, 0, 560, 720, QStringLiteral("Бок")};
    plain.ShowBorder = plain.ShowDim = false;
    parts.Parts.push_back(plain);
    put(root + "/maps", "parts.map", single(parts));
    MapTab scraps = sheet(7, QStringLiteral("Лист 2"));
    // One scrap of each kind, stNormalScrap and stLostScrap, with their flags set opposite ways.
    MapScrap kept{0, 400, 1200, 300, QStringLiteral("Остаток"), QStringLiteral("R-12"), true, true, stNormalScrap, 255};
    MapScrap waste{1204, 400, 80, 300, QStringLiteral("Отход"), QString(), false, false, stLostScrap, 0};
    scraps.Scraps = {kept, waste};
    put(root + "/maps", "scraps.map", single(scraps));
    MapTab cuts = sheet(7, QStringLiteral("Лист 3"));
    cuts.Cuts.push_back(MapCut{0, 396, 2800, 4, true, 0xFF0000, true});
    cuts.Cuts.push_back(MapCut{716, 0, 4, 396, false, 0xFF, false});
    put(root + "/maps", "cuts.map", single(cuts));
    MapDocument stock;
    // A document holding only stock entries and no tab. The second entry carries a negative value
    // and 65535, the largest 16-bit value.
    stock.UsingSheets.Add(7, 2800, 2070, 0, 3);
    stock.UsingSheets.Add(9, -1, 1830, 65535, 1);
    put(root + "/maps", "stock.map", EncodeMapFile(stock));

    // Models bases: sound ones in both sector sizes, one with a big stream,
    // and one whose sections run in a circle.
    put(root + "/storage", "models512.dat", rawmodels::make(2, 3, cfbtest::Siblings::Balanced).bytes(9));
    put(root + "/storage", "models4096.dat", rawmodels::make(1, 4, cfbtest::Siblings::LeftChain).bytes(12));
    rawmodels::Base big = rawmodels::make(1, 1, cfbtest::Siblings::RightChain);
    // 5000 bytes is past the 4096-byte cutoff below which a compound file keeps a stream in its
    // mini stream. The entry is then hung as the right sibling of the first stream.
    big.d.push_back({QStringLiteral("Big"), 2, cfbtest::kNone, cfbtest::kNone, cfbtest::kNone, QByteArray(5000, 'b')});
    big.d[big.streams[0][0]].right = quint32(big.d.size() - 1);
    put(root + "/storage", "bigstream.dat", big.bytes(9));
    rawmodels::Base circle = rawmodels::make(3, 1, cfbtest::Siblings::RightChain);
    // The third section's right link points back at the first section, closing the sibling links
    // into a loop.
    circle.d[circle.sections[2]].right = circle.sections[0];
    put(root + "/storage", "circle.dat", circle.bytes(9));
    return 0;
}
