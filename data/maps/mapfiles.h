#pragma once
// Cutting-map files: the binary ".map" layout (magic "KV_MAP", a fixed header
// and tagged fixed-size records), the older INI layout that is still read,
// and the INI export for other programs. All of them read or write a
// MapDocument, never the map controls.
#include "data/maps/mapdoc.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace kv {

// Results of reading a binary map file.
enum MapLoadResult : int { mlrLoaded = 0, mlrNotMapFile = 1, mlrReadError = 2 };

// Sizes of the binary layout.
inline constexpr int kMapHeaderSize = 318;
inline constexpr int kMapSheetRecordSize = 310;
inline constexpr int kMapPartRecordSize = 149;
inline constexpr int kMapScrapRecordSize = 117;
inline constexpr int kMapCutRecordSize = 18;
inline constexpr int kMapUsingSheetRecordSize = 63;
// Bytes of the sheet record's comment: what the options' "Комментарий" takes.
inline constexpr int kMapRemarkSize = 100;
// The most maps a results window opens from a file: the binary layout
// numbers each map in a 16-bit word, so it is the most the program writes,
// and every variant it opens can be saved again. A file of more is told as
// such at its first map past the bound, not built tab by tab.
inline constexpr int kMaxMapTabs = 65536;
// What the open command says of such a file.
QString TooManyMapsText();
// The most parts, off-cuts or cuts (each kind counted apart) of one map: far
// beyond what a run lays out on a sheet, yet a map of them still opens.
// Both readers refuse a file with a map of more at its first item past the
// bound, and a save refuses to write one.
inline constexpr int kMaxMapItems = 100000;
// What is said of such a map: `items` names the kind ("деталей"), `map`
// counts from 1.
QString TooManyMapItemsText(const QString &items, int map);

// A text cut to its short string on saving: which field, the whole text and
// the bytes the field holds.
struct MapTextCut
{
    QString what;
    QString text;
    int capacity = 0;
    bool operator==(const MapTextCut &) const = default;
};

// The bytes of the binary layout. A text longer than its short string is cut
// to it, as the file holds no more (each field and text once into `cuts`); a
// number beyond its integer width raises kv::Error naming it, never wrapped.
QByteArray EncodeMapFile(const MapDocument &doc, QList<MapTextCut> *cuts = nullptr);
// Writes the binary layout through a temporary file and a rename, so a
// failure leaves an existing file as it was. Raises kv::Error.
void SaveMapsToFile(const MapDocument &doc, const QString &path, QList<MapTextCut> *cuts = nullptr);
// The one notice of a save that cut texts; empty when none was cut.
QString MapTextCutsMessage(const QList<MapTextCut> &cuts);
// Bytes of a code or caption in the sheet, part, off-cut and used-sheet
// records: a part's code and a stock off-cut's are kept no longer.
inline constexpr int kMapNameSize = 50;
// A text as the binary layout gives it back: code page 1251, cut to
// `capacity` bytes.
QString MapKeptText(const QString &text, int capacity);

// Whether bytes from the start of a file begin as the binary layout (its
// magic, or a file cut inside the magic). Such a file is never read as the
// older INI layout: a header cut short is a read error.
bool StartsAsMapFile(const QByteArray &head);

// Why the sizes and counts of the maps are none a run could give (a sheet,
// part or usable off-cut of no size or a negative one, a usable off-cut
// larger than its sheet, a negative repeat count); empty when every value is
// one. Both readers refuse such a file. `forStock` (acceptance) adds what
// goes into the stock: the material codes of the maps and the used standard
// sheets (a size, a code, a quantity).
QString MapValuesDamage(const MapDocument &doc, bool forStock = false);

// Reads the binary layout. On mlrLoaded `doc` takes the maps, the display
// settings, the used standard sheets and the run's material codes (its file
// name and modified flag are the caller's). On any other result `doc` is left
// as it was; `why` gets the reason of a read error.
MapLoadResult DecodeMapFile(const QByteArray &bytes, MapDocument &doc, QString *why = nullptr);
MapLoadResult LoadMapsFromFile(const QString &path, MapDocument &doc, QString *why = nullptr);

// The older INI layout, read without writing into the file. Raises kv::Error;
// `doc` is then unchanged. The caller recolours and reclassifies.
void LoadIniMaps(const QString &path, MapDocument &doc);
// Material codes of the older layout's sheets, each once, in file order.
std::vector<int32_t> ReadMapsMaterials(const QString &path);

// The INI export: one section per tab. Written through a temporary file and
// a rename. Raises kv::Error.
QByteArray ExportMapsToIniBytes(const MapDocument &doc, const std::function<QString(int32_t)> &materialName);
void ExportMapsToIni(const MapDocument &doc, const QString &path, const std::function<QString(int32_t)> &materialName);

// The open command's message for a file that could not be read.
QString MapOpenErrorMessage(const QString &path);

} // namespace kv
