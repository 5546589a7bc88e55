/*
 * Turns a MapDocument into the binary map file and back, reads maps from the older INI layout, and
 * writes a short INI export of parts and off-cuts. The binary file is an 11-byte start (magic and
 * two words), the window's caption, switches, pens, brushes and fonts, then tagged records. A
 * sheet record opens a tab, and the part, off-cut and cut records after it go onto that tab.
 * Standard-sheet records and an optional run mark follow. Writers check every value against its
 * field and throw Error rather than write a value that does not fit; texts that are too long are
 * shortened and listed in MapTextCut entries. Both readers build a separate document, check it
 * with MapValuesDamage, and only then move it into the caller's document.
 */
#include "data/maps/mapfiles.h"

#include "data/messages.h"
#include "engine/counts.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/core/stream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <cerrno>
#include <cmath>

namespace kv {

namespace {

// The seven bytes every binary map file starts with; StartsAsMapFile treats the first byte as the
// magic's length byte.
const QByteArray kMagic("\x06KV_MAP", 7);
// The same bound is used when writing and when reading, so any float that was saved can be loaded
// again.
constexpr double kMaxStoredFloat = 1e15; // far beyond any sheet area or cut length

enum Tag : quint8 { tagSheet = 1, tagPart = 2, tagScrap = 3, tagCut = 4, tagUsingSheet = 5 };

// The run the maps came from, after the records: the mark and 32 hex digits.
const QByteArray kRunMark("RUN:");
// A run id is exactly this many hex digits after the four-byte mark.
constexpr int kRunIdSize = 32;

// Accepts exactly 32 characters of 0-9, a-f or A-F. The encoder writes no run mark for an id that
// fails this test (an empty one included), and the decoder keeps no id that fails it.
bool isRunId(const QString &id)
{
    if (id.size() != kRunIdSize) return false;
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// ---- writing

[[noreturn]] void tooLarge(const QString &what, qint64 value, qint64 lo, qint64 hi)
{
    // Stops the encoding with an Error that names the field, its value and the allowed range.
    // SaveMapsToFile encodes the whole document before it writes anything, so a throw here leaves
    // no file behind.
    throw Error(QStringLiteral("Карты раскроя нельзя сохранить: %1 (%2) вне пределов формата файла (от %3 до %4).")
                    .arg(what, QString::number(value), QString::number(lo), QString::number(hi)));
}

// The check covers the full unsigned range, and the cast through quint16 keeps the bit pattern.
// For example, 40000 is stored as the word -25536, and getUWord reads it back as 40000.
void putUWord(QIODevice &s, qint64 v, const QString &what)
{
    if (v < 0 || v > 65535) tooLarge(what, v, 0, 65535);
    WriteStreamWord(s, qint16(quint16(v)));
}

// A signed word for positions and sizes that may be negative: -32768 to 32767.
void putSWord(QIODevice &s, qint64 v, const QString &what)
{
    if (v < -32768 || v > 32767) tooLarge(what, v, -32768, 32767);
    WriteStreamWord(s, qint16(v));
}

void putByte(QIODevice &s, qint64 v, const QString &what)
{
    // Used for the cut-line mode, the font size and the charset. A value outside 0..255 throws
    // instead of wrapping.
    if (v < 0 || v > 255) tooLarge(what, v, 0, 255);
    WriteStreamByte(s, quint8(v));
}

// Written as one byte, 1 or 0; getBool treats any non-zero byte as true.
void putBool(QIODevice &s, bool v) { WriteStreamByte(s, v ? 1 : 0); }
// The 32-bit colour goes out as a signed integer with the same bits, so a system colour such as
// 0x8000000C becomes negative in the file and getColor restores it.
void putColor(QIODevice &s, MapColor c) { WriteStreamInteger(s, qint32(c)); }

using Cuts = QList<MapTextCut>;

// A text takes at most `capacity` bytes of code page 1251 (one a character);
// a longer one is cut there and noted once.
void putShortString(QIODevice &s, const QString &text, int capacity, const QString &what, Cuts *cuts)
{
    // The field is always one length byte followed by exactly `capacity` bytes padded with zeros,
    // so readers can skip it at a fixed size. In code page 1251 a character is one byte, so a
    // 40-character name in a 30-byte field keeps its first 30 characters and has length byte 30. A
    // cut equal to one already listed is not listed again.
    QByteArray b = toCp1251(text);
    if (b.size() > capacity) {
        b.truncate(capacity);
        const MapTextCut cut{what, text, capacity};
        if (cuts && !cuts->contains(cut)) cuts->append(cut);
    }
    WriteStreamByte(s, quint8(b.size()));
    WriteStreamBytes(s, b + QByteArray(capacity - b.size(), '\0'));
}

// NaN, infinity or a magnitude above kMaxStoredFloat throws. getFloat would refuse the same value,
// so the file would not load again.
void putFloat(QIODevice &s, double v, const QString &what)
{
    if (!std::isfinite(v) || std::fabs(v) > kMaxStoredFloat)
        throw Error(QStringLiteral("Карты раскроя нельзя сохранить: %1 (%2) не является допустимым числом.")
                        .arg(what, formatShortest(v)));
    WriteStreamExtended(s, v);
}

// A pen is the colour, a style byte and a width byte; getPenColor keeps the colour and skips the
// two bytes.
void putPen(QIODevice &s, MapColor color)
{
    putColor(s, color);
    WriteStreamByte(s, 0); // solid
    WriteStreamByte(s, 1); // width
}

// A brush is the colour and a style byte; getBrushColor skips that one byte.
void putBrush(QIODevice &s, MapColor color)
{
    putColor(s, color);
    WriteStreamByte(s, 0); // solid
}

// The font passes through HeldFont first so its size and charset fit the byte fields and putByte
// does not throw for them. The style byte is a bit set: bold 1, italic 2, underline 4, strike-out
// 8, so bold with underline is 5.
void putFont(QIODevice &s, const IniFont &font, Cuts *cuts)
{
    const IniFont f = MapDisplay::HeldFont(font);
    putShortString(s, f.name, 30, QStringLiteral("имя шрифта"), cuts);
    putByte(s, f.size, QStringLiteral("размер шрифта"));
    putColor(s, MapColor(f.color));
    WriteStreamByte(s, quint8((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeOut ? 8 : 0)));
    putByte(s, f.charset, QStringLiteral("набор символов шрифта"));
}

// The rectangle is four signed words in this order: left, top, length, width. `what` is added to
// each field's name so an error says which item failed.
void putRect(QIODevice &s, int32_t l, int32_t t, int32_t w, int32_t h, const QString &what)
{
    putSWord(s, l, QStringLiteral("левый край ") + what);
    putSWord(s, t, QStringLiteral("верхний край ") + what);
    putSWord(s, w, QStringLiteral("длина ") + what);
    putSWord(s, h, QStringLiteral("ширина ") + what);
}

// The head that part and off-cut records share: tab index, code, rectangle,
// four bytes nobody reads, pen, brush and font.
struct ControlHead
{
    // The name field holds a part's code or an off-cut's user code, never the off-cut's drawn
    // label.
    QString name;
    int32_t left = 0, top = 0, width = 0, height = 0;
    MapColor brush = 0;
};

// Field order: tab index, name, rectangle, four zero bytes, pen, brush and font. getControlHead
// reads them back in the same order and keeps only the name, rectangle and brush.
void putControlHead(QIODevice &s, size_t tab, const ControlHead &h, const IniFont &font, const QString &nameWhat,
                    const QString &rectWhat, Cuts *cuts)
{
    putUWord(s, qint64(tab), QStringLiteral("номер карты"));
    putShortString(s, h.name, kMapNameSize, nameWhat, cuts);
    putRect(s, h.left, h.top, h.width, h.height, rectWhat);
    WriteStreamInteger(s, 0);
    putPen(s, 0);
    putBrush(s, h.brush);
    putFont(s, font, cuts);
}

// ---- reading

[[noreturn]] void damaged(const QString &why) { throw Error(why); }

// The length byte is clamped to the capacity. All `capacity` bytes are read every time, so the
// next field starts in the right place even when the length byte is damaged (a length of 200 in a
// 30-byte field gives 30 characters).
QString getShortString(QIODevice &s, int capacity)
{
    const int len = std::min<int>(ReadStreamByte(s), capacity);
    const QByteArray b = ReadStreamBytes(s, capacity);
    return fromCp1251(b.left(len));
}

// The word is read signed and cast back, so the result is always 0..65535.
quint16 getUWord(QIODevice &s) { return quint16(ReadStreamWord(s)); }
bool getBool(QIODevice &s) { return ReadStreamByte(s) != 0; }
MapColor getColor(QIODevice &s) { return MapColor(quint32(ReadStreamInteger(s))); }

// The same finite-and-bounded test as putFloat. A failure names the field by its ASCII name and
// makes the whole decode return a read error.
double getFloat(QIODevice &s, const char *what)
{
    const double v = ReadStreamExtended(s);
    if (!std::isfinite(v) || std::fabs(v) > kMaxStoredFloat)
        damaged(QStringLiteral("Недопустимое значение поля %1 в файле карт раскроя.").arg(QLatin1String(what)));
    return v;
}

// The pen's style and width bytes are skipped.
MapColor getPenColor(QIODevice &s)
{
    const MapColor c = getColor(s);
    ReadStreamBytes(s, 2);
    return c;
}

MapColor getBrushColor(QIODevice &s)
{
    const MapColor c = getColor(s);
    ReadStreamByte(s);
    return c;
}

// The fields and bit values mirror putFont. The result is not passed through HeldFont, since byte
// fields cannot exceed its limits anyway.
IniFont getFont(QIODevice &s)
{
    IniFont f;
    f.name = getShortString(s, 30);
    f.size = ReadStreamByte(s);
    f.color = int(getColor(s));
    const quint8 style = ReadStreamByte(s);
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strikeOut = style & 8;
    f.charset = ReadStreamByte(s);
    return f;
}

// Signed words, so each value lies in -32768..32767.
void getRect(QIODevice &s, int32_t &l, int32_t &t, int32_t &w, int32_t &h)
{
    l = ReadStreamWord(s);
    t = ReadStreamWord(s);
    w = ReadStreamWord(s);
    h = ReadStreamWord(s);
}

// The tab index is read and dropped. An item goes onto the tab of the latest sheet record,
// whatever index it carries.
ControlHead getControlHead(QIODevice &s)
{
    ControlHead h;
    ReadStreamWord(s);
    h.name = getShortString(s, kMapNameSize);
    getRect(s, h.left, h.top, h.width, h.height);
    ReadStreamBytes(s, 4);
    getPenColor(s);
    h.brush = getBrushColor(s);
    getFont(s);
    return h;
}

// The three kinds of a map's items (parts, off-cuts and cuts: 0, 1, 2),
// counted apart against their bound and named as it tells them.
size_t mapItemCount(const MapTab &t, int kind)
{
    // Any kind other than 0 or 1 counts as cuts.
    return kind == 0 ? t.Parts.size() : kind == 1 ? t.Scraps.size() : t.Cuts.size();
}

QString mapItemsName(int kind)
{
    return kind == 0 ? QStringLiteral("деталей") : kind == 1 ? QStringLiteral("остатков и отходов")
                                                             : QStringLiteral("резов");
}

// Skips negative codes (such as the INI reader's -1 for a missing MatCode) and codes already
// listed, so the list keeps the order in which codes first appear.
void addMaterialCode(std::vector<int32_t> &codes, int32_t code)
{
    if (code >= 0 && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
}

// The failure's reason goes both into the message shown and as the Error's second argument.
void saveBytes(const QString &path, const QByteArray &bytes)
{
    QString reason;
    if (!SaveFileAtomically(path, bytes, &reason))
        throw Error(QStringLiteral("Ошибка записи в файл \"%1\".\r%2").arg(QDir::toNativeSeparators(path), reason), reason);
}

} // namespace

// ---------------------------------------------------------------- binary

QString MapKeptText(const QString &text, int capacity) { return fromCp1251(toCp1251(text).left(capacity)); }

// The file is built in memory. If any value does not fit, an Error escapes and no bytes are
// returned. `cuts` may be null; every text shortened on the way is added to it.
QByteArray EncodeMapFile(const MapDocument &doc, QList<MapTextCut> *cuts)
{
    QByteArray out;
    QBuffer s(&out);
    s.open(QIODevice::WriteOnly);
    const MapDisplay &d = doc.Display;
    const MapColors &c = d.Colors;

    // The magic and two words make up the 11 bytes that the decoder skips by seeking to offset 11.
    WriteStreamBytes(s, kMagic);
    WriteStreamWord(s, 1);
    WriteStreamWord(s, 0);
    putShortString(s, doc.Caption, 100, QStringLiteral("заголовок окна"), cuts);
    // Normalised first so the byte holds only 0..2.
    putByte(s, NormalizeMillLinesMode(d.MillLinesMode), QStringLiteral("режим линий реза"));
    putBool(s, d.ShowBorders);
    putBool(s, d.ShowScrapsText);
    putBool(s, d.ShowHints);
    // There are five pens, and only the cut pen carries a colour. The decoder keeps only the
    // fourth pen's colour.
    putPen(s, 0);       // parts
    putPen(s, 0);       // usable off-cuts
    putPen(s, 0);       // waste
    putPen(s, c.Mill);  // cuts
    putPen(s, 0);       // sheets
    // The brushes in order: part, usable off-cut, waste, sheet. The decoder reads them back in
    // this order.
    putBrush(s, c.Detal);
    putBrush(s, c.Scrap);
    putBrush(s, c.Lost);
    putBrush(s, c.Sheet);
    // The display font is written four times; the decoder keeps only the fourth.
    for (int i = 0; i < 4; ++i) putFont(s, d.Font, cuts);

    for (size_t ti = 0; ti < doc.Tabs.size(); ++ti) {
        const MapTab &t = doc.Tabs[ti];
        // Maps are numbered from 1 in messages.
        const QString where = QStringLiteral(" (карта %1)").arg(ti + 1);
        // What a reader would refuse is never written.
        for (int kind = 0; kind < 3; ++kind)
            if (mapItemCount(t, kind) > size_t(kMaxMapItems))
                throw Error(QStringLiteral("Карты раскроя нельзя сохранить. ")
                            + TooManyMapItemsText(mapItemsName(kind), int(ti) + 1));
        // The decoder accepts at most kMaxMapItems items of each kind per tab (its count check
        // comes before adding), and the check above allows exactly that many.
        WriteStreamByte(s, tagSheet);
        // The tab index is written but never used when reading.
        putUWord(s, qint64(ti), QStringLiteral("номер карты"));
        putShortString(s, t.SheetName, kMapNameSize, QStringLiteral("имя листа"), cuts);
        putShortString(s, t.Caption, kMapNameSize, QStringLiteral("заголовок карты"), cuts);
        putShortString(s, t.Remark, kMapRemarkSize, QStringLiteral("комментарий"), cuts);
        // The material code is a full 32-bit integer and is not range-checked.
        WriteStreamInteger(s, t.MaterialCode);
        putUWord(s, t.RealWidth, QStringLiteral("длина листа") + where);
        putUWord(s, t.RealHeight, QStringLiteral("ширина листа") + where);
        putPen(s, 0);
        putBrush(s, t.Color);
        putFont(s, d.Font, cuts);
        putUWord(s, t.MillSize, QStringLiteral("толщина пропила") + where);
        putUWord(s, t.Quantity, QStringLiteral("количество листов") + where);
        // The visibility byte is written, but the decoder ignores it and leaves the navigator to
        // decide.
        putBool(s, t.IsScraps);
        putBool(s, t.Visible);
        // TotalSquare is not stored; the decoder rebuilds it as ScrapSquare + LostSquare.
        putFloat(s, t.ScrapSquare, QStringLiteral("площадь остатков") + where);
        putFloat(s, t.LostSquare, QStringLiteral("площадь отходов") + where);
        putFloat(s, t.DetalsSquare, QStringLiteral("площадь деталей") + where);
        putUWord(s, t.MillLinesCount, QStringLiteral("число резов") + where);
        putFloat(s, t.MillLinesLength, QStringLiteral("длина резов") + where);

        for (const MapPart &p : t.Parts) {
            const QString what = QStringLiteral("детали \"%1\"").arg(p.Title) + where;
            WriteStreamByte(s, tagPart);
            // A part's code is both its name field and part of the error label for its rectangle.
            putControlHead(s, ti, {p.Title, p.RealLeft, p.RealTop, p.RealWidth, p.RealHeight, p.BrushColor}, d.Font,
                           QStringLiteral("код детали"), what, cuts);
            putBool(s, p.ShowTitle);
            putBool(s, p.ShowDim);
            putBool(s, p.ShowBorder);
            // Each edge-banding code is stored as a 32-bit integer, and its colour follows as a
            // separate field.
            WriteStreamInteger(s, p.LeftBorder);
            WriteStreamInteger(s, p.RightBorder);
            WriteStreamInteger(s, p.TopBorder);
            WriteStreamInteger(s, p.BottomBorder);
            putColor(s, p.LeftBorderColor);
            putColor(s, p.RightBorderColor);
            putColor(s, p.TopBorderColor);
            putColor(s, p.BottomBorderColor);
        }
        for (const MapScrap &sc : t.Scraps) {
            WriteStreamByte(s, tagScrap);
            putControlHead(s, ti, {sc.ScrapName, sc.RealLeft, sc.RealTop, sc.RealWidth, sc.RealHeight, sc.Color}, d.Font,
                           QStringLiteral("шифр остатка"), QStringLiteral("остатка") + where, cuts);
            // The kind is stored as an "is waste" flag, true for stLostScrap. The decoder maps
            // true back to stLostScrap and false to stNormalScrap.
            putBool(s, sc.ScrapType == stLostScrap);
            putBool(s, sc.ShowText);
            putBool(s, sc.ShowDim);
        }
        for (const MapCut &m : t.Cuts) {
            WriteStreamByte(s, tagCut);
            // A cut record has no control head: tab index, rectangle, pen, orientation and
            // visibility only.
            putUWord(s, qint64(ti), QStringLiteral("номер карты"));
            putRect(s, m.RealLeft, m.RealTop, m.RealWidth, m.RealHeight, QStringLiteral("реза") + where);
            putPen(s, m.Color);
            putBool(s, m.MillOrient);
            putBool(s, m.Visible);
        }
    }
    for (const TUsingSheets::Entry &e : doc.UsingSheets.Entries()) {
        const QString where = QStringLiteral(" стандартного листа материала %1").arg(e.Code);
        WriteStreamByte(s, tagUsingSheet);
        // The name field is written empty. With no cut list it can never add a shortened-text
        // entry.
        putShortString(s, QString(), kMapNameSize, QString(), nullptr);
        WriteStreamInteger(s, e.Code);
        // Sheet length and width are signed words; the remaining and initial quantities are
        // unsigned words.
        putSWord(s, e.Length, QStringLiteral("длина") + where);
        putSWord(s, e.Width, QStringLiteral("ширина") + where);
        putUWord(s, e.Remaining, QStringLiteral("остаток") + where);
        putUWord(s, e.Initial, QStringLiteral("начальное количество") + where);
    }
    // The run, as text after the records: no byte of it is a tag, so a
    // reader that skips unknown bytes reads the file as it always did.
    if (isRunId(doc.RunId)) WriteStreamBytes(s, kRunMark + doc.RunId.toLatin1());
    return out;
}

// The shortened texts are collected locally and handed out only after the file is written. If
// encoding or saving throws, `*cuts` keeps what it held before.
void SaveMapsToFile(const MapDocument &doc, const QString &path, QList<MapTextCut> *cuts)
{
    QList<MapTextCut> found;
    saveBytes(path, EncodeMapFile(doc, &found));
    if (cuts) *cuts = found;
}

QString MapTextCutsMessage(const QList<MapTextCut> &cuts)
{
    // No cuts gives an empty string, so the caller shows no message.
    if (cuts.isEmpty()) return QString();
    // Enough lines to see what was cut; a long list is not a box of its own.
    constexpr int kShown = 8;
    QString text = QStringLiteral("Карты раскроя сохранены. Тексты длиннее полей файла сохранены сокращёнными:");
    for (int i = 0; i < cuts.size() && i < kShown; ++i) {
        const MapTextCut &c = cuts[i];
        // Rebuilds the kept text the same way putShortString truncated it.
        const QString kept = fromCp1251(toCp1251(c.text).left(c.capacity));
        text += QStringLiteral("\r%1 (до %2 знаков): \"%3\"").arg(c.what, QString::number(c.capacity), kept);
    }
    // For example, 11 cuts give 8 lines and then "и ещё 3."
    if (cuts.size() > kShown) text += QStringLiteral("\rи ещё %1.").arg(cuts.size() - kShown);
    return text;
}

QString TooManyMapsText()
{
    return QStringLiteral("В файле больше %1 карт раскроя: программа показывает и сохраняет не более %1 карт.")
        .arg(kMaxMapTabs);
}

QString TooManyMapItemsText(const QString &items, int map)
{
    return QStringLiteral("На карте %1 больше %2 %3: программа показывает и сохраняет на одной карте не более %2 %3.")
        .arg(QString::number(map), QString::number(kMaxMapItems), items);
}

// True for a head that starts with the whole magic, or for a non-empty head that is only a prefix
// of it (a file of just three of its bytes). False for an empty head. A truncated map file is
// therefore reported as damaged rather than read as INI.
bool StartsAsMapFile(const QByteArray &head)
{
    // A file cut inside the magic itself is still no INI text: its first byte
    // is the magic's length byte.
    return head.startsWith(kMagic) || (!head.isEmpty() && kMagic.startsWith(head));
}

namespace {

QString cutHeaderReason(qsizetype size)
{
    return QStringLiteral("Файл карт раскроя обрезан: заголовок неполон (%1 из %2 байт).")
        .arg(QString::number(size), QString::number(kMapHeaderSize));
}

} // namespace

// Returns only the first problem found, or an empty string. Once `what` is set, the remaining
// loops skip or break. Material codes and standard sheets are checked only when `forStock` is set,
// since only the stock needs them.
QString MapValuesDamage(const MapDocument &doc, bool forStock)
{
    const auto size = [](int32_t w, int32_t h) {
        return QStringLiteral("%1 x %2").arg(QString::number(w), QString::number(h));
    };
    QString what;
    for (size_t ti = 0; ti < doc.Tabs.size() && what.isEmpty(); ++ti) {
        const MapTab &t = doc.Tabs[ti];
        const QString where = QStringLiteral(" (карта %1)").arg(ti + 1);
        // A tab is checked in this order: sheet size of at least 1 x 1, quantity between 0 and the
        // engine's row limit, and (for the stock) a non-negative material code. Only the first
        // failure is reported.
        if (t.RealWidth < 1 || t.RealHeight < 1)
            what = QStringLiteral("размер листа ") + size(t.RealWidth, t.RealHeight) + where;
        else if (t.Quantity < 0 || t.Quantity > engine::kMaxRowCount)
            what = QStringLiteral("количество листов %1").arg(t.Quantity) + where;
        else if (forStock && t.MaterialCode < 0)
            what = QStringLiteral("код материала %1").arg(t.MaterialCode) + where;
        for (const MapPart &p : t.Parts)
            if (what.isEmpty() && (p.RealWidth < 1 || p.RealHeight < 1))
                what = QStringLiteral("размер детали \"%1\" ").arg(p.Title) + size(p.RealWidth, p.RealHeight) + where;
        // Waste may have a zero side. A usable off-cut needs both sides at least 1 and no larger
        // than its sheet. For example, a usable 0 x 500 is refused, a waste 0 x 500 passes, and a
        // usable off-cut 3000 long on a 2800 sheet is refused.
        for (const MapScrap &sc : t.Scraps) {
            if (!what.isEmpty()) break;
            // What becomes a row of the stock is an off-cut the sheet holds.
            const bool usable = sc.ScrapType == stNormalScrap;
            if (sc.RealWidth < (usable ? 1 : 0) || sc.RealHeight < (usable ? 1 : 0)
                || (usable && (sc.RealWidth > t.RealWidth || sc.RealHeight > t.RealHeight)))
                what = QStringLiteral("размер остатка ") + size(sc.RealWidth, sc.RealHeight) + where;
        }
        // Cuts only need non-negative sizes.
        for (const MapCut &c : t.Cuts)
            if (what.isEmpty() && (c.RealWidth < 0 || c.RealHeight < 0))
                what = QStringLiteral("размер реза ") + size(c.RealWidth, c.RealHeight) + where;
    }
    for (const TUsingSheets::Entry &e : doc.UsingSheets.Entries()) {
        if (!what.isEmpty() || !forStock) break;
        // The initial quantity is only shown in the message, never checked.
        if (e.Code < 0 || e.Length < 1 || e.Width < 1 || e.Remaining < 0 || e.Remaining > engine::kMaxRowCount)
            what = QStringLiteral("стандартный лист ") + size(e.Length, e.Width)
                   + QStringLiteral(" материала %1 (остаток %2 из %3)")
                         .arg(QString::number(e.Code), QString::number(e.Remaining), QString::number(e.Initial));
    }
    if (what.isEmpty()) return {};
    return QStringLiteral("Недопустимые данные в файле карт раскроя: %1.").arg(what);
}

// A byte array that is not a map file returns mlrNotMapFile and leaves `why` alone. Anything
// shorter than the header is a read error. Everything is read into a separate document that keeps
// the caller's FileName and Modified, and `doc` is replaced only after all checks pass.
MapLoadResult DecodeMapFile(const QByteArray &bytes, MapDocument &doc, QString *why)
{
    if (!StartsAsMapFile(bytes)) return mlrNotMapFile;
    if (bytes.size() < kMapHeaderSize) {
        if (why) *why = cutHeaderReason(bytes.size());
        return mlrReadError;
    }

    MapDocument out;
    out.FileName = doc.FileName;
    out.Modified = doc.Modified;
    // Copied because QBuffer needs a non-const array.
    QByteArray data = bytes;
    QBuffer s(&data);
    s.open(QIODevice::ReadOnly);
    try {
        // Skips the magic and the two header words; their values are not checked.
        s.seek(11);
        out.Caption = getShortString(s, 100);
        MapDisplay &d = out.Display;
        const int mode = ReadStreamByte(s);
        // A mode byte above 2 becomes 1 (all cuts).
        d.MillLinesMode = mode > 2 ? 1 : mode;
        d.ShowBorders = getBool(s);
        d.ShowScrapsText = getBool(s);
        d.ShowHints = getBool(s);
        // Five pens: only the fourth, the cut colour, is kept.
        getPenColor(s);
        getPenColor(s);
        getPenColor(s);
        d.Colors.Mill = getPenColor(s);
        getPenColor(s);
        d.Colors.Detal = getBrushColor(s);
        d.Colors.Scrap = getBrushColor(s);
        d.Colors.Lost = getBrushColor(s);
        d.Colors.Sheet = getBrushColor(s);
        // Three fonts are skipped; the fourth becomes the display font.
        for (int i = 0; i < 3; ++i) getFont(s);
        d.Font = getFont(s);

        // Points into out.Tabs. It is reset right after each push_back, which is the only change
        // to that vector, so it never dangles.
        MapTab *tab = nullptr;
        // The map the next item goes on, which must have room for one more of its kind.
        auto current = [&](int kind) -> MapTab & {
            if (!tab) damaged(QStringLiteral("В файле карт раскроя элементы карты идут раньше листа."));
            if (mapItemCount(*tab, kind) >= size_t(kMaxMapItems))
                damaged(TooManyMapItemsText(mapItemsName(kind), int(out.Tabs.size())));
            return *tab;
        };
        // Each record starts with a tag byte and runs until the data ends. A read past the end
        // throws, and the catch below reports it.
        while (!s.atEnd()) {
            const int tag = ReadStreamByte(s);
            switch (tag) {
            case tagSheet: {
                // The tab limit is checked before the record is read, so a file with too many
                // sheets fails at the first sheet beyond the limit.
                if (out.Tabs.size() >= size_t(kMaxMapTabs)) damaged(TooManyMapsText());
                MapTab t;
                // The tab index is ignored; the new tab is simply appended.
                ReadStreamWord(s);
                t.SheetName = getShortString(s, kMapNameSize);
                t.Caption = getShortString(s, kMapNameSize);
                t.Remark = getShortString(s, 100);
                t.MaterialCode = ReadStreamInteger(s);
                t.RealWidth = getUWord(s);
                t.RealHeight = getUWord(s);
                getPenColor(s);
                t.Color = getBrushColor(s);
                getFont(s);
                t.MillSize = getUWord(s);
                t.Quantity = getUWord(s);
                t.IsScraps = getBool(s);
                ReadStreamByte(s); // tab visibility: the navigator decides
                t.ScrapSquare = getFloat(s, "ScrapSquare");
                t.LostSquare = getFloat(s, "LostSquare");
                t.DetalsSquare = getFloat(s, "DetalsSquare");
                // For example, 1.2e6 of off-cuts and 0.3e6 of waste give a TotalSquare of 1.5e6.
                t.TotalSquare = t.ScrapSquare + t.LostSquare;
                t.MillLinesCount = getUWord(s);
                t.MillLinesLength = getFloat(s, "MillLinesLength");
                addMaterialCode(out.MaterialCodes, t.MaterialCode);
                out.Tabs.push_back(std::move(t));
                tab = &out.Tabs.back();
                break;
            }
            case tagPart: {
                MapPart p;
                const ControlHead h = getControlHead(s);
                p.Title = h.name;
                p.RealLeft = h.left, p.RealTop = h.top, p.RealWidth = h.width, p.RealHeight = h.height;
                p.BrushColor = h.brush;
                p.ShowTitle = getBool(s);
                p.ShowDim = getBool(s);
                p.ShowBorder = getBool(s);
                p.LeftBorder = ReadStreamInteger(s);
                p.RightBorder = ReadStreamInteger(s);
                p.TopBorder = ReadStreamInteger(s);
                p.BottomBorder = ReadStreamInteger(s);
                p.LeftBorderColor = getColor(s);
                p.RightBorderColor = getColor(s);
                p.TopBorderColor = getColor(s);
                p.BottomBorderColor = getColor(s);
                current(0).Parts.push_back(std::move(p));
                break;
            }
            case tagScrap: {
                MapScrap sc;
                const ControlHead h = getControlHead(s);
                sc.ScrapName = h.name;
                sc.RealLeft = h.left, sc.RealTop = h.top, sc.RealWidth = h.width, sc.RealHeight = h.height;
                sc.Color = h.brush;
                // The stored flag means "is waste", as putBool wrote it.
                sc.ScrapType = getBool(s) ? stLostScrap : stNormalScrap;
                sc.ShowText = getBool(s);
                sc.ShowDim = getBool(s);
                // Waste is labelled as waste, whatever name it carries.
                if (sc.ScrapType == stLostScrap) sc.Text = Msg<65106>();
                else sc.Text = sc.ScrapName.isEmpty() ? Msg<65108>() : sc.ScrapName;
                current(1).Scraps.push_back(std::move(sc));
                break;
            }
            case tagCut: {
                MapCut m;
                ReadStreamWord(s);
                getRect(s, m.RealLeft, m.RealTop, m.RealWidth, m.RealHeight);
                m.Color = getPenColor(s);
                m.MillOrient = getBool(s);
                m.Visible = getBool(s);
                current(2).Cuts.push_back(m);
                break;
            }
            case tagUsingSheet: {
                // The empty name field is read and dropped.
                getShortString(s, kMapNameSize);
                const int32_t code = ReadStreamInteger(s);
                // Length and width come from signed words; the two quantities come from unsigned
                // words.
                const int32_t length = ReadStreamWord(s);
                const int32_t width = ReadStreamWord(s);
                const int32_t remaining = getUWord(s);
                const int32_t initial = getUWord(s);
                out.UsingSheets.Add(code, length, width, remaining, initial);
                break;
            }
            default: {
                // The run the maps came from; any other byte is unknown and
                // the next one is read as a tag.
                if (tag != kRunMark[0]) break;
                // Peeks at the rest of the mark plus the 32 digits (35 bytes) without moving. A
                // match is taken and skipped, and reading then goes on with the next tag.
                const QByteArray rest = s.peek(kRunMark.size() - 1 + kRunIdSize);
                const QByteArray mark = kRunMark.mid(1);
                const QString id = QString::fromLatin1(rest.mid(mark.size()));
                if (rest.startsWith(mark) && isRunId(id)) {
                    out.RunId = id;
                    s.seek(s.pos() + rest.size());
                } else if (rest.size() == s.bytesAvailable() && rest.size() < mark.size() + kRunIdSize
                           && (mark.startsWith(rest) || rest.startsWith(mark))) {
                    // The file ends inside the run's record: cut short.
                    s.seek(s.size());
                    throw EStreamReadError(QStringLiteral("Файл карт раскроя обрезан."));
                }
                break;
            }
            }
        }
    } catch (const Error &e) {
        // A stream read error at the end of the data gets the "last record incomplete" text; every
        // other Error keeps its own message. In both cases `doc` is untouched.
        if (why) {
            *why = s.atEnd() && dynamic_cast<const EStreamReadError *>(&e)
                       ? QStringLiteral("Файл карт раскроя обрезан: последняя запись неполна.")
                       : e.message();
        }
        return mlrReadError;
    }
    // Sizes and counts no run gives never reach a window, nor the stock.
    if (const QString bad = MapValuesDamage(out); !bad.isEmpty()) {
        if (why) *why = bad;
        return mlrReadError;
    }
    // Older files fall back to the last sheet's size for scaling; a file with no tabs leaves it at
    // 0.
    if (!out.Tabs.empty()) {
        out.LastSheetWidth = out.Tabs.back().RealWidth;
        out.LastSheetHeight = out.Tabs.back().RealHeight;
    }
    // A loaded document always starts with all materials shown.
    out.CurrentMaterial = kMapAllMaterials;
    doc = std::move(out);
    return mlrLoaded;
}

// The open error uses errno, or EIO when errno is 0. A file without the magic returns
// mlrNotMapFile after reading only the header.
MapLoadResult LoadMapsFromFile(const QString &path, MapDocument &doc, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why) *why = FileErrorReason(errno ? errno : EIO);
        return mlrReadError;
    }
    // The header decides the layout before the whole file is taken in.
    const QByteArray head = f.read(kMapHeaderSize);
    // The header check is repeated in DecodeMapFile, which works on bytes from any source.
    if (!StartsAsMapFile(head)) return mlrNotMapFile;
    if (head.size() < kMapHeaderSize) {
        if (why) *why = cutHeaderReason(head.size());
        return mlrReadError;
    }
    // A failure while reading the rest is reported like an open failure, not decoded.
    const QByteArray rest = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (why) *why = FileErrorReason(errno ? errno : EIO);
        return mlrReadError;
    }
    return DecodeMapFile(head + rest, doc, why);
}

QString MapOpenErrorMessage(const QString &path) { return FormatMsg<65101>({QDir::toNativeSeparators(path)}); }

// ---------------------------------------------------------------- older INI layout

namespace {

// The older layout's section holding the caption, switches and map count.
const QString kGlobal = QStringLiteral("Global");

// The numbered keys of a map's items ("DetLeft" + i), by kind.
enum ItemKey : int {
    DetLeft, DetTop, DetWidth, DetHeigth, DetColor, DetTitle, ShowTitle, ShowDim, ShowBorder,
    LBorder, RBorder, TBorder, BBorder,
    ScrLeft, ScrTop, ScrWidth, ScrHeigth, ScrColor, ScrName,
    MillLeft, MillTop, MillWidth, MillHeigth, MillColor, MillOrient,
    ItemKeyCount
};
constexpr const char *kItemKeys[ItemKeyCount] = {
    "DetLeft", "DetTop", "DetWidth", "DetHeigth", "DetColor", "DetTitle", "ShowTitle", "ShowDim", "ShowBorder",
    "LBorder", "RBorder", "TBorder", "BBorder",
    "ScrLeft", "ScrTop", "ScrWidth", "ScrHeigth", "ScrColor", "ScrName",
    "MillLeft", "MillTop", "MillWidth", "MillHeigth", "MillColor", "MillOrient"};
// The kind (0 parts, 1 off-cuts, 2 cuts) of each numbered key.
constexpr int itemKind(int key) { return key < ScrLeft ? 0 : key < MillLeft ? 1 : 2; }

// The values of one section of the older layout, as the settings file reads
// them (names without regard to case, the first of two equal keys, one pair
// of quotes taken off), its lines looked at once: a plain key is found in a
// hash, a numbered one in the slot of its item. A sheet of many parts so
// costs one look at each of its lines, never a look-up per value.
class IniSectionValues
{
public:
    // Each line is split at its first '='. A key ending in an ASCII number whose base is an item
    // key, such as "DetLeft12" (item DetLeft, number 12), goes to the numbered list. Any other
    // key, such as "DetLeft012" with its leading zero, goes to the plain hash in upper case. The
    // views point into m_lines.
    IniSectionValues(const TIniFile &ini, const QString &section)
        : m_name(section), m_lines(ini.ReadSectionValues(section))
    {
        // Built once: the upper-cased item key names mapped to their ItemKey.
        static const QHash<QString, int> itemKeys = [] {
            QHash<QString, int> h;
            for (int k = 0; k < ItemKeyCount; ++k) h.insert(upperCase(QString::fromLatin1(kItemKeys[k])), k);
            return h;
        }();
        for (const QString &line : std::as_const(m_lines)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QStringView key = QStringView(line).left(eq), value = QStringView(line).mid(eq + 1);
            // A number at the end, as the program wrote it: no sign, no leading zero.
            qsizetype digits = key.size();
            while (digits > 0 && key.at(digits - 1).isDigit() && key.at(digits - 1).unicode() < 128) --digits;
            const QStringView number = key.mid(digits);
            // More than nine digits is refused so toInt cannot overflow. A leading zero also
            // excludes 0 itself, so slot 0 stays empty.
            const auto item = number.isEmpty() || number.startsWith(u'0') || number.size() > 9
                                  ? itemKeys.cend()
                                  : itemKeys.constFind(upperCase(key.left(digits).toString()));
            if (item != itemKeys.cend()) m_numbered.push_back({*item, number.toInt(), value});
            else m_plain.insert(upperCase(key.toString()), value);
        }
    }

    const QString &name() const { return m_name; }
    // The keys the section holds: no more values can be read from it.
    qsizetype keyCount() const { return m_lines.size(); }

    // A plain key, in upper case.
    const QStringView *find(const QString &key) const
    {
        const auto it = m_plain.constFind(key);
        return it == m_plain.cend() ? nullptr : &*it;
    }
    // A numbered key of item `i`, once the items are counted (sizeItems).
    const QStringView *find(ItemKey key, int i) const
    {
        // Valid only after sizeItems, and for an item number from 0 to its kind's count. An empty
        // slot means the key is missing.
        const QStringView &v = m_items[key][size_t(i)];
        return v.isNull() ? nullptr : &v;
    }

    // The numbered values go to their items; a number past its kind's count
    // is never read, as the reader never asked for it.
    void sizeItems(const std::array<int, 3> &counts)
    {
        // Each key gets count + 1 slots, so the item number is the index. For counts {3, 0, 2},
        // every part key has 4 slots, every off-cut key has 1 (so "ScrLeft1" is dropped), and
        // every cut key has 3. The numbered list is then freed.
        for (int k = 0; k < ItemKeyCount; ++k) m_items[k].assign(size_t(counts[size_t(itemKind(k))]) + 1, QStringView());
        for (const Numbered &n : m_numbered)
            if (n.number <= counts[size_t(itemKind(n.key))]) m_items[n.key][size_t(n.number)] = n.value;
        m_numbered.clear();
        m_numbered.shrink_to_fit();
    }

    template <class Key>
    QString text(Key key, const QString &def) const { return find(key) ? find(key)->toString() : def; }
    // A value that does not parse as an integer falls back to the default, just like a missing
    // one.
    template <class Key, class... I>
    int integer(Key key, int def, I... i) const
    {
        const QStringView *v = find(key, i...);
        return v ? TIniFile::parseInteger(v->toString()).value_or(def) : def;
    }
    // Any non-zero integer is true; the default goes in as 1 or 0.
    template <class Key, class... I>
    bool flag(Key key, bool def, I... i) const { return integer(key, def ? 1 : 0, i...) != 0; }
    // An empty value, one that does not parse, or a non-finite one gives the default.
    double real(const QString &key, double def) const
    {
        const QStringView *v = find(key);
        if (!v || v->isEmpty()) return def;
        bool ok = false;
        const double d = parseFloat(v->toString(), &ok);
        return ok && std::isfinite(d) ? d : def;
    }

    // A value beyond what the binary layout holds (a repeat count, a size)
    // is a damaged file: it would be taken piece by piece or refused at the
    // next save. The key is told as the file writes it.
    int bounded(const QString &key, int def, int lo, int hi) const
    {
        return checked(key, integer(upperCase(key), def), lo, hi);
    }
    // A missing value counts as 0. The message rebuilds the key as the file writes it, for example
    // "DetLeft5".
    int bounded(ItemKey key, int i, int lo, int hi) const
    {
        const int n = integer(key, 0, i);
        return n < lo || n > hi ? checked(QLatin1String(kItemKeys[key]) + QString::number(i), n, lo, hi) : n;
    }

private:
    // Names the section so the user can find the bad line.
    int checked(const QString &key, int n, int lo, int hi) const
    {
        if (n < lo || n > hi)
            throw Error(QStringLiteral("Недопустимое значение %1=%2 в разделе [%3] файла карт раскроя.")
                            .arg(key, QString::number(n), m_name));
        return n;
    }

    struct Numbered
    {
        int key, number;
        QStringView value;
    };
    QString m_name;
    QStringList m_lines;   // the views below look into these
    QHash<QString, QStringView> m_plain;
    std::vector<Numbered> m_numbered;
    std::vector<QStringView> m_items[ItemKeyCount];
};

// A count out of all reason is a damaged file, not a reason to loop for
// ages: no more items than a map holds, and no more than the section has
// lines for, since every item the program wrote is a line of its own at
// least. Counted together with the items before it (`before`), as they
// share the section's lines.
int readItemCount(const IniSectionValues &sec, int map, const QString &key, int kind, qsizetype before)
{
    const int n = sec.bounded(key, 0, 0, std::numeric_limits<int>::max());
    if (n > kMaxMapItems) throw Error(TooManyMapItemsText(mapItemsName(kind), map));
    if (before + n > sec.keyCount())
        throw Error(QStringLiteral("Недопустимое значение %1=%2 в разделе [%3] файла карт раскроя: в разделе "
                                   "нет строк для стольких элементов (строк в разделе: %4).")
                        .arg(key, QString::number(n), sec.name(), QString::number(sec.keyCount())));
    return n;
}

// The maps of the file: no more than a results window opens, and no more
// than the file has sections for ("Global" and one per map).
int readSheetsCount(const TIniFile &ini)
{
    const IniSectionValues global(ini, kGlobal);
    const int n = global.bounded(QStringLiteral("SheetsCount"), 0, 0, std::numeric_limits<int>::max());
    if (n > kMaxMapTabs) throw Error(TooManyMapsText());
    const qsizetype sections = ini.ReadSections().size();
    if (n > sections)
        throw Error(QStringLiteral("Недопустимое значение SheetsCount=%1 в разделе [Global] файла карт раскроя: в "
                                   "файле нет разделов для стольких карт (разделов в файле: %2).")
                        .arg(QString::number(n), QString::number(sections)));
    return n;
}

// Map sections are numbered from 1.
QString sheetSection(int n) { return QStringLiteral("Sheet") + QString::number(n); }

// Every map's section is there: without it the map would be a sheet of no
// size, refused only once every map before it was read.
void checkSheetSection(const TIniFile &ini, const QString &section)
{
    if (!ini.SectionExists(section)) throw Error(QStringLiteral("В файле карт раскроя нет раздела [%1].").arg(section));
}

// A missing file is reported by its own name before the INI reader opens it.
void checkExists(const QString &path)
{
    if (!QFileInfo::exists(path)) throw Error(QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

// Returns each non-negative material code once, in the order maps list them. A map without MatCode
// gives -1 and is skipped. A missing file or a bad map count throws.
std::vector<int32_t> ReadMapsMaterials(const QString &path)
{
    checkExists(path);
    TIniFile ini(path);
    std::vector<int32_t> codes;
    // The file is looked at on disk once, not at each of its maps.
    ini.Read([&] {
        const int sheets = readSheetsCount(ini);
        for (int n = 1; n <= sheets; ++n) {
            const QString sec = sheetSection(n);
            checkSheetSection(ini, sec);
            addMaterialCode(codes, ini.ReadInteger(sec, QStringLiteral("MatCode"), -1));
        }
    });
    return codes;
}

// Throws Error on any damage and leaves `doc` untouched. The old layout keeps no map colours, so
// the current document's colours are carried over. A missing caption, switch or font value gets
// the default shown.
void LoadIniMaps(const QString &path, MapDocument &doc)
{
    checkExists(path);
    TIniFile ini(path);
    MapDocument out;
    out.FileName = doc.FileName;
    out.Modified = doc.Modified;
    bool lastShowBorder = false;
    // The file is looked at on disk once, not at each of its values.
    ini.Read([&] {
        const IniSectionValues g(ini, kGlobal);
        out.Caption = g.text(QStringLiteral("CAPTION"), QStringLiteral("Вариант раскроя"));
        MapDisplay &d = out.Display;
        d.Colors = doc.Display.Colors;
        // A mode outside 0..2 becomes 0.
        d.MillLinesMode = NormalizeMillLinesMode(g.integer(QStringLiteral("MILLSTATE"), 0));
        d.ShowHints = g.flag(QStringLiteral("SHOWHINTS"), true);
        d.ShowBorders = g.flag(QStringLiteral("SHOWBORDER"), true);
        d.ShowScrapsText = g.flag(QStringLiteral("SHOWSCRAPSTEXT"), true);
        const IniSectionValues f(ini, QStringLiteral("Font"));
        d.Font.name = f.text(QStringLiteral("NAME"), QStringLiteral("Arial Cyr"));
        d.Font.bold = f.flag(QStringLiteral("BOLD"), false);
        d.Font.italic = f.flag(QStringLiteral("ITALIC"), false);
        d.Font.underline = f.flag(QStringLiteral("UNDERLINE"), false);
        d.Font.strikeOut = f.flag(QStringLiteral("STRIKEOUT"), false);
        d.Font.size = f.integer(QStringLiteral("SIZE"), 8);
        d.Font.color = f.integer(QStringLiteral("COLOR"), 0);
        d.Font.charset = f.integer(QStringLiteral("CHARSET"), 204);
        // Held to the byte limits so the document can later be saved in the binary layout.
        d.Font = MapDisplay::HeldFont(d.Font);

        const int sheets = readSheetsCount(ini);
        for (int n = 1; n <= sheets; ++n) {
            // Checked before the section is read, so a missing map fails at once instead of
            // becoming a sheet of size zero.
            checkSheetSection(ini, sheetSection(n));
            IniSectionValues sec(ini, sheetSection(n));
            // Unsigned quantities are bounded by the binary file's unsigned words, and item
            // positions and sizes by its signed words. A value that would not save is refused on
            // reading.
            auto word = [&](const QString &key, int def) { return sec.bounded(key, def, 0, 65535); };
            auto pos = [&](ItemKey key, int i) { return sec.bounded(key, i, -32768, 32767); };
            MapTab t;
            // A missing MATCODE gives -1, which stays on the tab but is left out of MaterialCodes.
            t.MaterialCode = sec.integer(QStringLiteral("MATCODE"), -1);
            t.Remark = sec.text(QStringLiteral("REMARK"), QString());
            t.RealWidth = word(QStringLiteral("Width"), 0);
            t.RealHeight = word(QStringLiteral("Heigth"), 0);
            t.Color = MapColor(sec.integer(QStringLiteral("COLOR"), int(kAppWorkspaceColor)));
            t.MillSize = word(QStringLiteral("MillSize"), 4);
            t.Quantity = word(QStringLiteral("Quantity"), 1);
            t.IsScraps = sec.flag(QStringLiteral("ISSCRAPS"), false);
            t.MillLinesCount = word(QStringLiteral("MillLinesCount"), 0);
            // Held to the same bound as the binary file's floats.
            t.MillLinesLength = sec.real(QStringLiteral("MILLLINESLENGTH"), 0);
            if (!std::isfinite(t.MillLinesLength) || std::fabs(t.MillLinesLength) > kMaxStoredFloat)
                throw Error(QStringLiteral("Недопустимая длина резов в разделе [%1].").arg(sec.name()));
            t.SheetName = sec.text(QStringLiteral("TITLE"), QString());
            t.Caption = sec.text(QStringLiteral("PAGETITLE"), QString());

            // Every count is bounded by the section before anything is made of it.
            const int parts = readItemCount(sec, n, QStringLiteral("DetalsCount"), 0, 0);
            const int scraps = readItemCount(sec, n, QStringLiteral("ScrapsCount"), 1, parts);
            const int cuts = readItemCount(sec, n, QStringLiteral("MillsCount"), 2, qsizetype(parts) + scraps);
            // Must come after all three counts and before any numbered lookup.
            sec.sizeItems({parts, scraps, cuts});
            t.Parts.reserve(size_t(parts));
            for (int i = 1; i <= parts; ++i) {
                MapPart p;
                // A missing position or size reads as 0, and MapValuesDamage then refuses a part
                // of zero size.
                p.RealLeft = pos(DetLeft, i);
                p.RealTop = pos(DetTop, i);
                p.RealWidth = pos(DetWidth, i);
                p.RealHeight = pos(DetHeigth, i);
                p.BrushColor = MapColor(sec.integer(DetColor, 0xFFFFFF, i));
                if (const QStringView *title = sec.find(DetTitle, i)) p.Title = title->toString();
                p.ShowTitle = sec.flag(ShowTitle, true, i);
                p.ShowDim = sec.flag(ShowDim, true, i);
                p.ShowBorder = sec.flag(ShowBorder, true, i);
                p.LeftBorder = sec.integer(LBorder, 0, i);
                p.RightBorder = sec.integer(RBorder, 0, i);
                p.TopBorder = sec.integer(TBorder, 0, i);
                p.BottomBorder = sec.integer(BBorder, 0, i);
                // Only the last part's value survives the loop.
                lastShowBorder = p.ShowBorder;
                t.Parts.push_back(std::move(p));
            }
            t.Scraps.reserve(size_t(scraps));
            for (int i = 1; i <= scraps; ++i) {
                MapScrap sc;
                sc.RealLeft = pos(ScrLeft, i);
                sc.RealTop = pos(ScrTop, i);
                sc.RealWidth = pos(ScrWidth, i);
                sc.RealHeight = pos(ScrHeigth, i);
                // The old layout keeps no kind, so each off-cut stays at the struct's default
                // (waste) until recolouring classifies it.
                sc.Color = MapColor(sec.integer(ScrColor, 0, i));
                if (const QStringView *name = sec.find(ScrName, i)) sc.ScrapName = name->toString();
                t.Scraps.push_back(std::move(sc));
            }
            t.Cuts.reserve(size_t(cuts));
            for (int i = 1; i <= cuts; ++i) {
                MapCut m;
                m.RealLeft = pos(MillLeft, i);
                m.RealTop = pos(MillTop, i);
                m.RealWidth = pos(MillWidth, i);
                m.RealHeight = pos(MillHeigth, i);
                m.Color = MapColor(sec.integer(MillColor, 0, i));
                // Without a stored orientation, a cut is horizontal when its height is below its
                // width: 2000 x 4 is horizontal and 4 x 2000 is not.
                m.MillOrient = sec.flag(MillOrient, m.RealHeight < m.RealWidth, i);
                t.Cuts.push_back(m);
            }
            // Overwritten by every map, so the last map read decides the fallback size.
            out.LastSheetWidth = t.RealWidth;
            out.LastSheetHeight = t.RealHeight;
            addMaterialCode(out.MaterialCodes, t.MaterialCode);
            out.Tabs.push_back(std::move(t));
        }
    });
    // Checked without the stock's rules, as for binary files.
    if (const QString bad = MapValuesDamage(out); !bad.isEmpty()) throw Error(bad);
    // The switch of the last part read goes for every part, as the switch does.
    out.SetShowBorders(lastShowBorder);
    out.CurrentMaterial = kMapAllMaterials;
    doc = std::move(out);
}

// ---------------------------------------------------------------- INI export

QByteArray ExportMapsToIniBytes(const MapDocument &doc, const std::function<QString(int32_t)> &materialName)
{
    QString text;
    // Every text as the settings file keeps it, on one line: a line break in
    // a caption can neither end a key nor begin a section.
    auto line = [&](const QString &key, const QString &value) {
        // IniValueText keeps the value on one line, so an embedded line break cannot start a new
        // key or section.
        text += key + QLatin1Char('=') + IniValueText(value) + QStringLiteral("\r\n");
    };
    // A code as it stands, quoted with its quotes doubled, in one pass: a
    // "%1" in it is text, never a place for the sizes.
    auto item = [](const QString &code, int32_t w, int32_t h) {
        // One multi-argument arg() call, so a "%1" inside the code stays text and is never
        // replaced by a size.
        return QStringLiteral("%1,%2,%3").arg(IniQuotedText(code), QString::number(w), QString::number(h));
    };
    for (size_t n = 0; n < doc.Tabs.size(); ++n) {
        const MapTab &t = doc.Tabs[n];
        // A blank line separates sections, starting with "[SHEET1]".
        if (n > 0) text += QStringLiteral("\r\n");
        text += QStringLiteral("[SHEET") + QString::number(n + 1) + QStringLiteral("]\r\n");
        line(QStringLiteral("SNAME"), t.Caption);
        // With no lookup function the material is written empty.
        line(QStringLiteral("SMATERIAL"), materialName ? materialName(t.MaterialCode) : QString());
        line(QStringLiteral("SWIDTH"), QString::number(t.RealWidth));
        line(QStringLiteral("SHEIGHT"), QString::number(t.RealHeight));
        line(QStringLiteral("SQUANTITY"), QString::number(t.Quantity));
        // Each kind has its own counter. A tab with 3 parts, 2 usable off-cuts and 1 waste gives
        // D1..D3, S1, S2 and LS1, then DCOUNT=3, SCOUNT=2 and LSCOUNT=1 after the items.
        int d = 0, s = 0, ls = 0;
        for (const MapPart &p : t.Parts)
            line(QStringLiteral("D%1").arg(++d), item(p.Title, p.RealWidth, p.RealHeight));
        for (const MapScrap &sc : t.Scraps) {
            if (sc.ScrapType == stNormalScrap)
                line(QStringLiteral("S%1").arg(++s), item(sc.ScrapName, sc.RealWidth, sc.RealHeight));
            else
                line(QStringLiteral("LS%1").arg(++ls), item(sc.ScrapName, sc.RealWidth, sc.RealHeight));
        }
        line(QStringLiteral("DCOUNT"), QString::number(d));
        line(QStringLiteral("SCOUNT"), QString::number(s));
        line(QStringLiteral("LSCOUNT"), QString::number(ls));
    }
    // The whole text is converted to code page 1251 in one step.
    return toCp1251(text);
}

void ExportMapsToIni(const MapDocument &doc, const QString &path, const std::function<QString(int32_t)> &materialName)
{
    // Builds the text in memory and writes it through the same save path, and the same errors, as
    // the binary file.
    saveBytes(path, ExportMapsToIniBytes(doc, materialName));
}

} // namespace kv
