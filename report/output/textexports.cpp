/*
 * Writes a report's pages out as plain text, HTML, CSV or RTF. TrpTextExport sorts each page's
 * texts into line slots by vertical position, and each format's EndPage turns the slots into bytes
 * and hands them to Write. The HTML, CSV and RTF writers derive from TrpTextExport and reuse
 * SlotOf, Encode and the scales. The plain-text page is laid out on a character grid. Frame pieces
 * are held there as private-use codes until a last pass turns them into bytes. HTML and CSV write
 * each slot as a table row or a delimited line, while RTF collects its body across pages and
 * writes it after its font and colour tables in EndDocument, so BeginDocument must come before the
 * pages and EndDocument after them.
 */
#include "report/output/textexports.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/core/bounds.h"
#include "report/core/utils.h"

namespace {

// Rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; the column, slot and twip
// values below go through it.
int rnd(double v) { return int(kv::roundHalfEven(v)); }

// Typographic quotes and dashes of Windows texts, which code page 866 lacks,
// as a DOS text writes them; other characters stay.
QChar dosStandIn(QChar c)
{
    switch (c.unicode()) {
    case 0xAB:
    case 0xBB:
    case 0x201C:
    case 0x201D:
    case 0x201E: return QLatin1Char('"');
    case 0x2039:
    case 0x203A:
    case 0x2018:
    case 0x2019:
    case 0x201A: return QLatin1Char('\'');
    case 0x2013:
    case 0x2014: return QLatin1Char('-');
    default: return c;
    }
}

// Applies dosStandIn to every character of a copy; CSV uses it before quoting, so a guillemet that
// will become a double quote is quoted as one.
QString dosStandIns(QString text)
{
    for (QChar &c : text) c = dosStandIn(c);
    return text;
}

// Code page 866 for "Convert to DOS".
char toCp866(QChar c)
{
    c = dosStandIn(c);
    const ushort u = c.unicode();
    // ASCII, control characters included, passes through unchanged.
    if (u < 0x80) return char(u);
    // The Cyrillic capitals map in one run and the small letters in two, e.g. U+0412 gives 0x80 +
    // 2 = 0x82 and U+0441 gives 0xE0 + 1 = 0xE1.
    if (u >= 0x410 && u <= 0x42F) return char(0x80 + (u - 0x410));
    if (u >= 0x430 && u <= 0x43F) return char(0xA0 + (u - 0x430));
    if (u >= 0x440 && u <= 0x44F) return char(0xE0 + (u - 0x440));
    switch (u) {
    case 0x401: return char(0xF0);
    case 0x451: return char(0xF1);
    case 0x404: return char(0xF2);
    case 0x454: return char(0xF3);
    case 0x407: return char(0xF4);
    case 0x457: return char(0xF5);
    case 0x40E: return char(0xF6);
    case 0x45E: return char(0xF7);
    case 0xB0: return char(0xF8);
    case 0x2219: return char(0xF9);
    case 0xB7: return char(0xFA);
    case 0x221A: return char(0xFB);
    case 0x2116: return char(0xFC);
    case 0xA4: return char(0xFD);
    case 0xA0: return char(0xFF);
    case 0x2022: return char(0xF9);   // the bullet as DOS's small one
    // Anything else has no byte here and becomes '?'.
    default: return '?';
    }
}

// Frame codes live outside the characters of any text (private use area)
// while a page is laid out, so a text never merges with a frame.
constexpr ushort kFrameBase = 0xE000;
// Sixteen codes, one per combination of four bits; put ORs them so pieces meeting in a cell
// combine, e.g. 5 and 10 give 15.
bool isFrame(QChar c) { return c.unicode() >= kFrameBase && c.unicode() <= kFrameBase + 15; }
int frameCode(QChar c) { return c.unicode() - kFrameBase; }
QChar frameChar(int code) { return QChar(ushort(kFrameBase + code)); }

// A control character of a text with the code of a frame piece (a TAB is a
// bottom-right corner, a form feed a top-right one) is written as that piece.
bool isFrameControl(QChar c)
{
    const ushort u = c.unicode();
    // Passes 3, 5, 6, 7 and 9 to 15; 0 to 2, 4, 8 and everything from 16 up stay text.
    return u >= 3 && u <= 15 && u != 4 && u != 8;
}

// Any private-use frame code already in a text becomes '?', so the byte pass cannot take a text
// character for a frame piece.
QString cleanText(const QString &text)
{
    QString t = text;
    for (QChar &c : t)
        if (isFrame(c)) c = QLatin1Char('?');
    return t;
}

const QByteArray kCrLf("\r\n");

} // namespace

// ================================================================ plain text
TrpTextExport::TrpTextExport(QObject *parent) : TrpTextExport(parent, true) {}

// Derived formats pass false for registerSelf and register their own name and mask instead.
TrpTextExport::TrpTextExport(QObject *parent, bool registerSelf) : TrpExportFilter(parent)
{
    if (registerSelf) Register(LoadEngineString(55212) + QStringLiteral(" (*.txt)"), QStringLiteral("*.txt"));
}

bool TrpTextExport::SetScaleX(double v)
{
    // NaN, infinities and values outside MinScale..MaxScale are refused with false, and the old
    // scale stays.
    if (!std::isfinite(v) || v < MinScale || v > MaxScale) return false;
    m_scaleX = v;
    return true;
}

bool TrpTextExport::SetScaleY(double v)
{
    if (!std::isfinite(v) || v < MinScale || v > MaxScale) return false;
    m_scaleY = v;
    return true;
}

void TrpTextExport::BeginDocument() {}

// ResetLines runs at the start of every page; each format's EndPage reads the m_lines it prepares.
void TrpTextExport::BeginPage() { ResetLines(201); }

int TrpTextExport::SlotOf(int y) const
{
    // Positions as a page holds them; a text above the page's top edge (a
    // view moved there by a build or a file) is on the first line.
    return std::max(0, rnd(rpCoord(y) / (14 / m_scaleY)));
}

void TrpTextExport::ExportText(const TrpRect &rect, int x, int y, const TrpExportObject &object, int frameTyp,
                               const QString &text)
{
    // Positions as a page holds them, so columns and twips stay in range
    // whatever drives the filter.
    TrpExportTextItem item;
    item.X = rpCoord(x);
    item.Text = text;
    item.FillColor = object.FillColor;
    item.Rect = {rpCoord(rect.Left), rpCoord(rect.Top), rpCoord(rect.Right), rpCoord(rect.Bottom)};
    item.FrameTyp = frameTyp;
    // Only memo objects carry font and alignment; other items keep whatever those fields default
    // to.
    if (object.IsMemo) {
        // Names longer than 31 characters are cut to their first 31.
        item.FontName = object.Font.name.left(31);
        item.FontSize = object.Font.size;
        item.FontStyle = FontStyleToStream(object.Font.style);
        item.FontColor = object.Font.color;
        item.FontCharset = object.Font.charset;
        // Only the value 1 in the low two bits counts as right alignment; every other value is
        // left.
        item.Alignment = (object.Alignment & 3) == 1 ? 1 : 0;
        // A right-aligned text is anchored at its box's right edge, so its want column is the
        // column after its last character.
        if (item.Alignment == 1) item.X = item.Rect.Right;
    }
    InsertItem(SlotOf(y), std::move(item));
}

QByteArray TrpTextExport::Encode(const QString &text) const
{
    // Without ConvertToOEM every text is written as code page 1251.
    if (!ConvertToOEM) return kv::toCp1251(text);
    QByteArray out;
    out.reserve(text.size());
    // One byte per character, so unmapped characters become '?' and the byte count equals the
    // character count.
    for (QChar c : text) out.append(toCp866(c));
    return out;
}

namespace {

// The plain-text page is laid out in two passes. The first finds, line by
// line, the vertical frame lines and the room between them that each text
// falls in; a room narrower than its texts widens the page there: columns
// are inserted before the frame line that closes it, on every line, so the
// boxes stay whole. The second draws frames and texts in the widened
// columns. A text never stands on a frame line, whichever edge (its own or
// a neighbour's, left or right) the line comes from.
struct PlainText
{
    QString text;
    int want;   // left-aligned: first column; right-aligned: column after the last
    bool right;
    int room;   // index into the line's rooms
};

struct PlainLine
{
    std::vector<int> frames;   // columns of vertical frame lines, sorted, unique
    std::vector<PlainText> texts;
};

// Marks a room with no closing frame; Widening::at passes it through unchanged.
constexpr int kOpen = std::numeric_limits<int>::max();

// Columns inserted before some frame lines; `at` maps a column of the plan to
// the widened page.
class Widening
{
public:
    // Counts at one column add up, so two needs closed by the same frame both widen it.
    void insert(int column, int count) { m_extra[column] += count; }
    int within(int from, int to) const   // inserted at columns from+1 .. to
    {
        int n = 0;
        // upper_bound skips the left frame itself, so only insertions inside the room and at its
        // closing frame count; after insert(10, 3), within(4, 10) is 3 and within(10, 20) is 0.
        for (auto it = m_extra.upper_bound(from); it != m_extra.end() && it->first <= to; ++it) n += it->second;
        return n;
    }
    int at(int column) const
    {
        // Negative columns and kOpen are markers, not positions, and are not shifted.
        if (column < 0 || column == kOpen) return column;
        int n = 0;
        // An insertion at the column itself counts, so the frame that asked for room moves right:
        // after insert(10, 3), at(9) is 9 and at(10) is 13.
        for (auto it = m_extra.begin(); it != m_extra.end() && it->first <= column; ++it) n += it->second;
        return column + n;
    }

private:
    std::map<int, int> m_extra;
};

}   // namespace

// Runs the two passes over every slot up to LastUsedSlot and writes the page as one block of
// bytes.
void TrpTextExport::EndPage()
{
    // One character column is 6.5 units divided by m_scaleX; with scale 1, x = 65 gives column 10.
    const double cw = 6.5 / m_scaleX;
    const int last = LastUsedSlot();
    auto column = [cw](double x) { return rnd(x / cw); };

    // --- plan
    std::vector<PlainLine> plan(size_t(last + 1));
    // A room between two frame columns and what it must hold.
    struct Need
    {
        int left, right, chars;
    };
    // Needs are gathered over the whole page, not per line, so one widening at a frame column
    // serves every line whose room closes there.
    std::vector<Need> needs;
    for (int slot = 0; slot <= last; ++slot) {
        PlainLine &line = plan[size_t(slot)];
        const std::vector<TrpExportTextItem> &items = m_lines[size_t(slot)];
        if (ExportFrames) {
            for (const TrpExportTextItem &it : items) {
                if (it.FrameTyp <= 0) continue;
                // Bit 4 is the box's left edge and bit 1 its right; only these vertical edges
                // split a line into rooms.
                if (it.FrameTyp & 4) line.frames.push_back(column(it.Rect.Left));
                if (it.FrameTyp & 1) line.frames.push_back(column(it.Rect.Right));
            }
            std::sort(line.frames.begin(), line.frames.end());
            // Duplicates go, so two boxes sharing an edge give one frame column.
            line.frames.erase(std::unique(line.frames.begin(), line.frames.end()), line.frames.end());
        }
        // One counter per room: room r lies between frames[r-1] and frames[r], and the last room,
        // after every frame, is open to the right.
        std::vector<int> chars(line.frames.size() + 1, 0), texts(line.frames.size() + 1, 0);
        for (const TrpExportTextItem &it : items) {
            PlainText t;
            t.text = cleanText(it.Text);
            t.right = it.Alignment == 1;
            t.want = column(it.X);
            const int len = int(t.text.size());
            // The text belongs to the room its object's middle is in.
            const double anchor = it.Rect.Right > it.Rect.Left ? (it.Rect.Left + it.Rect.Right) / 2.0 / cw
                                                               : (t.right ? t.want - len / 2.0 : t.want + len / 2.0);
            // lower_bound counts the frames strictly left of the anchor; with frames {4, 20}, an
            // anchor of 12 is room 1, and an anchor exactly on 20 is still room 1, the room that
            // frame closes.
            t.room = int(
                std::lower_bound(line.frames.begin(), line.frames.end(), anchor, [](int f, double a) { return f < a; })
                - line.frames.begin());
            chars[size_t(t.room)] += len;
            // Empty texts take no separating space.
            if (len > 0) ++texts[size_t(t.room)];
            line.texts.push_back(std::move(t));
        }
        // Rooms in page order, texts in x order within them.
        std::stable_sort(line.texts.begin(), line.texts.end(),
                         [](const PlainText &a, const PlainText &b) { return a.room < b.room; });
        // The open last room is skipped: nothing closes it, so it never needs widening.
        for (size_t r = 0; r < line.frames.size(); ++r) {
            // E.g. texts of 5 and 3 characters need 5 + 3 + 1 = 9 columns.
            const int need = chars[r] + std::max(texts[r] - 1, 0);   // a space between texts of one room
            // The first room's left bound is -1, so its space counts from column 0.
            if (need > 0) needs.push_back({r > 0 ? line.frames[r - 1] : -1, line.frames[r], need});
        }
    }
    // Narrow rooms first, so a wide room counts what its inner ones gained.
    std::sort(needs.begin(), needs.end(),
              [](const Need &a, const Need &b) { return a.right != b.right ? a.right < b.right : a.left > b.left; });
    Widening widen;
    for (const Need &n : needs) {
        // A room from frame 4 to frame 10 has 5 free columns plus whatever was inserted inside it
        // or at 10; needing 8 inserts 3 at column 10.
        const int has = n.right - n.left - 1 + widen.within(n.left, n.right);
        if (has < n.chars) widen.insert(n.right, n.chars - has);
    }

    // --- draw
    QList<QString> out;
    // A line holding only spaces and frame codes can take a top edge; one with text cannot.
    auto lineHasText = [](const QString &line) {
        for (QChar c : line)
            if (c != QLatin1Char(' ') && !isFrame(c)) return true;
        return false;
    };
    // Pads the line with spaces up to the column and ORs the new piece into any piece already
    // there; negative columns are dropped.
    auto put = [&out](int line, int col, int code) {
        if (col < 0) return;
        QString &s = out[line];
        if (s.size() <= col) s.append(QString(col + 1 - s.size(), QLatin1Char(' ')));
        const QChar old = s.at(col);
        s[col] = frameChar(isFrame(old) ? (frameCode(old) | code) : code);
    };
    auto ensure = [&out](int line) {
        while (out.size() <= line) out.append(QString());
    };

    for (int slot = 0; slot <= last; ++slot) {
        const std::vector<TrpExportTextItem> &items = m_lines[size_t(slot)];
        const PlainLine &plain = plan[size_t(slot)];
        // Rooms are measured in widened columns: one column right of the opening frame, or 0 for
        // the first room.
        auto roomLeft = [&](int room) { return room > 0 ? widen.at(plain.frames[size_t(room - 1)]) + 1 : 0; };
        auto roomRight = [&](int room) {   // the column after the room
            return size_t(room) < plain.frames.size() ? widen.at(plain.frames[size_t(room)]) : kOpen;
        };

        // Left to right: where each text wants to be, inside its room, a
        // space after the text before it.
        std::vector<int> cols(plain.texts.size());
        int end = 0;
        for (size_t i = 0; i < plain.texts.size(); ++i) {
            const PlainText &t = plain.texts[i];
            const int len = int(t.text.size());
            // A right-aligned text ends just before its widened want column.
            int col = t.right ? widen.at(t.want) - len : widen.at(t.want);
            col = std::max({col, roomLeft(t.room), 0});
            // A later text that would touch or overlap the one before is pushed one space past it;
            // empty texts are not pushed.
            if (end > 0 && len > 0 && col <= end) col = end + 1;
            cols[i] = col;
            end = std::max(end, col + len);
        }
        // Right to left: no text past the frame that closes its room; the
        // texts before it in the room move left with it.
        for (size_t i = plain.texts.size(); i-- > 0;) {
            const PlainText &t = plain.texts[i];
            const int len = int(t.text.size());
            const int right = roomRight(t.room);
            // E.g. a 6-character text whose room closes at widened column 30 starts no later than
            // 24.
            if (right != kOpen) cols[i] = std::min(cols[i], right - len);
            // Within one room each text also ends at least one column before the next one starts,
            // so a clamp on the last text pulls the others left in turn.
            if (i + 1 < plain.texts.size() && plain.texts[i + 1].room == t.room && len > 0
                && !plain.texts[i + 1].text.isEmpty())
                cols[i] = std::min(cols[i], cols[i + 1] - len - 1);
        }
        QString text;
        for (size_t i = 0; i < plain.texts.size(); ++i) {
            const QString &t = plain.texts[i].text;
            if (cols[i] > text.size()) text.append(QString(cols[i] - text.size(), QLatin1Char(' ')));
            // Where texts still overlap, later ones are written over earlier ones.
            text.replace(cols[i], t.size(), t);
        }

        // The index the slot's text line will take; top edges and inserted blank lines move it
        // down.
        int cur = int(out.size());
        if (ExportFrames) {
            for (const TrpExportTextItem &it : items) {
                if (it.FrameTyp <= 0) continue;
                const int from = widen.at(column(it.Rect.Left));
                const int to = widen.at(column(it.Rect.Right));
                // FrameTyp bits: 8 top, 2 bottom, 4 left, 1 right.
                const bool left = it.FrameTyp & 4, right = it.FrameTyp & 1;
                auto edge = [&](int line, int leftCorner, int rightCorner) {
                    for (int c = from; c <= to; ++c) {
                        // Code 10 is the plain horizontal piece; the end columns get corner codes
                        // only when that side has a vertical edge.
                        int code = 10;
                        if (c == from && left) code = leftCorner;
                        else if (c == to && right) code = rightCorner;
                        put(line, c, code);
                    }
                };
                // A top edge goes on the line above the text; a frame-only line there is shared,
                // so a box's bottom edge and the top edge of the box below meet on one line.
                if (it.FrameTyp & 8) {
                    int above = cur - 1;
                    // At the very top a blank line is inserted at 0 to hold the edge.
                    if (above < 0) {
                        out.insert(0, QString());
                        ++cur;
                        above = 0;
                    } else if (lineHasText(out[above])) {
                        out.insert(cur, QString());
                        above = cur;
                        ++cur;
                    }
                    edge(above, 6, 12);
                }
                if (it.FrameTyp & 2) {
                    // The bottom edge goes one line below the text line, and ensure creates both
                    // lines if needed.
                    ensure(cur + 1);
                    edge(cur + 1, 3, 9);
                }
                if (left || right) {
                    ensure(cur);
                    // Code 5 is the vertical piece, set for each side the box has.
                    if (left) put(cur, from, 5);
                    if (right) put(cur, to, 5);
                }
            }
        }

        // An empty slot draws no frames, so skipping it here loses nothing.
        if (KillEmptyLines && items.empty()) continue;
        if (cur >= out.size()) {
            ensure(cur - 1);
            // No frame reached this line, so the text is appended; ensure only fills any gap
            // before it.
            out.append(text);
        } else {
            // The text takes the spaces of the line; frame lines stand
            // between texts only, and a text would win over one.
            QString &line = out[cur];
            if (line.size() < text.size()) line.append(QString(text.size() - line.size(), QLatin1Char(' ')));
            // A space never erases a frame piece; a text character replaces whatever is there.
            for (int i = 0; i < text.size(); ++i)
                if (line.at(i) == QLatin1Char(' ') || text.at(i) != QLatin1Char(' ')) line[i] = text.at(i);
        }
    }
    // Remembers which line holds the form feed, so its character 12 is written as is and not as a
    // frame piece.
    const qsizetype pageBreak = PageBreaks ? out.size() : -1;
    if (PageBreaks) out.append(QString(QChar(12)));

    // One output byte per frame code 0 to 15 for UsePseudographic; these bytes are written raw,
    // not through Encode.
    static const char pseudo[16] = {'+', '+', '+', char(0xC0), '+', char(0xB3), char(0xDA), char(0xC3),
                                    '+', char(0xD9), char(0xC4), char(0xC1), char(0xBF), char(0xB4), char(0xC2),
                                    char(0xC5)};
    QByteArray bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QString &line = out[i];
        QString textPart;
        for (QChar c : line) {
            // Control characters with frame codes count as pieces on every line but the page
            // break.
            const bool control = i != pageBreak && isFrameControl(c);
            if (!isFrame(c) && !control) {
                textPart.append(c);
                continue;
            }
            // Text runs between pieces go through Encode, so the code-page choice applies to text
            // only.
            bytes.append(Encode(textPart));
            textPart.clear();
            // A control character is its own frame code, e.g. TAB gives 9.
            const int code = control ? c.unicode() : frameCode(c);
            // Without pseudographics, code 5 becomes '|', code 10 '-' and every other code '+'.
            if (UsePseudographic)
                bytes.append(pseudo[code]);
            else
                bytes.append(code == 5 ? '|' : code == 10 ? '-' : '+');
        }
        bytes.append(Encode(textPart));
        // Each line ends with CR LF whatever the encoding.
        bytes.append(kCrLf);
    }
    Write(bytes);
}

// ================================================================ HTML
TrpHTMExport::TrpHTMExport(QObject *parent) : TrpTextExport(parent, false)
{
    // The base constructor was told not to register, so this object adds only the HTML entry.
    Register(LoadEngineString(55220) + QStringLiteral(" (*.htm)"), QStringLiteral("*.htm"));
}

void TrpHTMExport::BeginDocument()
{
    // The declared charset matches Escape, which writes code page 1251 bytes; the table stays open
    // until EndDocument.
    Write("<HTML>\r\n<Head>\r\n<Meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
          "</Head>\r\n<Body bgColor=\"#FFFFFF\">\r\n<Table>\r\n");
    // Picture names restart at htm0 for each document.
    m_counter = 0;
}

void TrpHTMExport::EndDocument() { Write("</Table>\r\n</Body>\r\n</HTML>\r\n"); }

void TrpHTMExport::ExportObject(int x, int y, const TrpExportObject &object)
{
    // Pictures are kept only when ExportPictures is on and the image is not null; the image and
    // any JPEG bytes wait until EndPage.
    if (!ExportPictures || !object.IsPicture || object.Picture.isNull()) return;
    m_pictures.append({x, y, object.Width, object.Height, object.PictureIsJpeg, object.Picture, object.JpegData});
}

QByteArray TrpHTMExport::Escape(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: {
            const char b = kv::toCp1251Char(c);
            // A '?' from the 1251 conversion that was not a '?' marks a character with no byte; it
            // becomes a numeric reference, e.g. U+2603 gives &#9731;.
            if (b == '?' && c != QLatin1Char('?'))
                out += "&#" + QByteArray::number(c.unicode()) + ';';
            else
                out += b;
        }
        }
    }
    return out;
}

QByteArray TrpHTMExport::TextCell(const TrpExportTextItem &item)
{
    QByteArray font;
    const TrpColor rgb = rpColorToRGB(item.FontColor);
    // Black, white and no colour get no Color attribute; others are written as upper-case hex,
    // e.g. red 255, green 128, blue 0 gives #FF8000.
    if (rgb != clNone && rgb != clBlack && rgb != clWhite)
        font += "Color=\"#"
                + QStringLiteral("%1%2%3")
                      .arg(QString::number(rpRed(rgb), 16).rightJustified(2, u'0'),
                           QString::number(rpGreen(rgb), 16).rightJustified(2, u'0'),
                           QString::number(rpBlue(rgb), 16).rightJustified(2, u'0'))
                      .toUpper()
                      .toLatin1()
                + '"';
    const int s = item.FontSize;
    // Sizes 10 to 13 get no Size attribute; 6-7 give 1, 8-9 give 2, 14-17 give 4, 18-23 give 5,
    // 24-35 give 6, and every other size 7.
    if (s < 10 || s > 13) {
        const char *size = (s == 6 || s == 7) ? "1" : (s == 8 || s == 9) ? "2" : (s >= 14 && s <= 17) ? "4"
                           : (s >= 18 && s <= 23) ? "5" : (s >= 24 && s <= 35) ? "6" : "7";
        if (!font.isEmpty()) font += ' ';
        font += QByteArray("Size=") + size;
    }
    QByteArray cell = "<td>";
    if (!font.isEmpty()) cell += "<Font " + font + '>';
    // Style bits: 1 italic, 2 bold, 4 underline.
    if (item.FontStyle & 1) cell += "<i>";
    if (item.FontStyle & 2) cell += "<b>";
    if (item.FontStyle & 4) cell += "<u>";
    cell += Escape(item.Text);
    cell += "</td>";
    return cell;
}

void TrpHTMExport::EndPage()
{
    if (ExportPictures && !m_pictures.isEmpty()) {
        // Pictures go beside the output file, in the directory of FileName.
        const QDir dir = QFileInfo(FileName).absoluteDir();
        for (const Kept &p : m_pictures) {
            const char *ext = p.jpeg ? ".jpg" : ".bmp";
            // Never over an existing file: the counter moves on to a free name.
            // The picture goes to the disk with the page's file, at the end.
            QString name;
            do {
                // The counter is a member, so names keep rising across pages and do not repeat
                // within a document, even before any picture file exists on disk.
                name = QStringLiteral("htm%1%2").arg(QString::number(m_counter++), QLatin1String(ext));
            } while (QFileInfo::exists(dir.filePath(name)));
            const QString path = dir.filePath(name);
            // Written as every file is: whole or not at all, a failure told with why.
            QByteArray bytes = p.jpegData;
            // Stored JPEG bytes are used as they are; a BMP, or a JPEG without stored bytes, is
            // encoded from the image.
            if (!p.jpeg || bytes.isEmpty()) {
                bytes.clear();
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                // An encoding failure aborts the page with kv::Error naming the path.
                if (!p.image.save(&buffer, p.jpeg ? "JPG" : "BMP")) throw kv::Error(rpWriteFailureText(path));
            }
            SideFiles.append({path, bytes});
            TrpExportTextItem cell;
            cell.X = p.x;
            // FrameTyp -1 marks a picture cell for the row writer below.
            cell.FrameTyp = -1;
            cell.PictureFile = name;
            cell.PictureWidth = p.w;
            cell.PictureHeight = p.h;
            // Placed in the slot of its y among the page's texts, so it shares their row.
            InsertItem(SlotOf(p.y), std::move(cell));
        }
        // Cleared so the next page starts with no pictures.
        m_pictures.clear();
    }
    const int last = LastUsedSlot();
    QByteArray bytes;
    for (int slot = 0; slot <= last; ++slot) {
        const std::vector<TrpExportTextItem> &items = m_lines[size_t(slot)];
        // Without KillEmptyLines an empty slot still writes an empty row.
        if (KillEmptyLines && items.empty()) continue;
        bytes += "<tr>";
        for (const TrpExportTextItem &it : items) {
            // The cell points to the bare file name, which lies in the same directory as the HTML
            // file.
            if (it.FrameTyp == -1)
                bytes += "<td><img src=\"" + Escape(it.PictureFile) + "\" width=\"" +
                         QByteArray::number(it.PictureWidth) + "\" height=\"" + QByteArray::number(it.PictureHeight) +
                         "\"></td>";
            else
                bytes += TextCell(it);
        }
        bytes += "</tr>\r\n";
    }
    Write(bytes);
}

// ================================================================ CSV
TrpCSVExport::TrpCSVExport(QObject *parent) : TrpTextExport(parent, false)
{
    Register(LoadEngineString(55219) + QStringLiteral(" (*.csv)"), QStringLiteral("*.csv"));
}

void TrpCSVExport::EndPage()
{
    // A CSV column is 64 units divided by m_scaleX; with scale 1, X = 130 is column 2, written
    // after two delimiters.
    const double cw = 64 / m_scaleX;
    const int last = LastUsedSlot();
    QByteArray bytes;
    for (int slot = 0; slot <= last; ++slot) {
        QString line;
        int prev = 0;
        for (const TrpExportTextItem &it : m_lines[size_t(slot)]) {
            // A cell of its own even when it starts in the column of the one before.
            const int col = line.isEmpty() ? rnd(it.X / cw) : std::max(rnd(it.X / cw), prev + 1);
            // prev holds the last column used, so the gap col - prev is the number of delimiters
            // before this cell.
            if (col > prev) line.append(QString(col - prev, Delimiter));
            // Quoted as the file will hold it: "Convert to DOS" writes
            // guillemets as double quotes.
            QString t = ConvertToOEM ? dosStandIns(it.Text) : it.Text;
            // Fields holding the delimiter, a quote or a line break are quoted with inner quotes
            // doubled, e.g. a"b becomes "a""b".
            if (t.contains(Delimiter) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
                t.contains(QLatin1Char('\n'))) {
                t.replace(QLatin1String("\""), QLatin1String("\"\""));
                t = QLatin1Char('"') + t + QLatin1Char('"');
            }
            line.append(t);
            prev = col;
        }
        // Dropped only when nothing, not even a delimiter, was written for the slot.
        if (KillEmptyLines && line.isEmpty()) continue;
        // Each line is encoded on its own and ends with CR LF.
        bytes += Encode(line) + kCrLf;
    }
    Write(bytes);
}

// ================================================================ RTF
TrpRTFExport::TrpRTFExport(QObject *parent) : TrpTextExport(parent, false)
{
    // With m_scaleX at 1.3, twips is 20 per unit; another scale stretches positions by m_scaleX /
    // 1.3.
    m_scaleX = 1.3;
    Register(LoadEngineString(55218) + QStringLiteral(" (*.rtf)"), QStringLiteral("*.rtf"));
}

// E.g. at scale 1.3, x = 36 gives 720 twips; at 2.6 it gives 1440.
int TrpRTFExport::twips(int x) const { return rnd(x / (1.3 / m_scaleX) * 20); }

// Returns the first index of the name, appending unknown names; EndDocument writes the \f entries
// in this order, so the indexes match.
int TrpRTFExport::fontIndex(const QString &name)
{
    int i = int(m_fonts.indexOf(name));
    if (i < 0) {
        m_fonts.append(name);
        i = int(m_fonts.size()) - 1;
    }
    return i;
}

int TrpRTFExport::colorIndex(TrpColor color)
{
    const TrpColor rgb = rpColorToRGB(color);
    // White and no colour map to entry 0, the empty first entry of the colour table.
    if (rgb == clWhite || rgb == clNone) return 0;
    int i = int(m_colors.indexOf(rgb));
    if (i < 0) {
        m_colors.append(rgb);
        i = int(m_colors.size()) - 1;
    }
    // Shifted by one past that empty entry.
    return i + 1;
}

QByteArray TrpRTFExport::Escape(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF syntax and are escaped.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            const char b = kv::toCp1251Char(c);
            if (b == '?')
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            else
                out += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
        }
    }
    return out;
}

void TrpRTFExport::BeginDocument()
{
    // Only the header is written now; fonts and colours are known only after all pages, so the
    // body waits in m_body.
    Write("{\\rtf1\\ansi\\ansicpg1251\r\n\\margl600\\margr600\\margt600\\margb600\r\n");
    m_body.clear();
    m_fonts.clear();
    m_colors.clear();
    // No page yet, so the first page gets no break before it.
    m_pageWritten = false;
}

void TrpRTFExport::EndDocument()
{
    // Closes the document group opened by the header.
    m_body += "\\par}";
    auto writeTable = [this](const QByteArray &table) {
        QByteArray out;
        // Tables are cut into lines of at most 254 bytes, each ended by CR LF, which RTF does not
        // take as text.
        for (qsizetype i = 0; i < table.size(); i += 254) out += table.mid(i, 254) + kCrLf;
        Write(out);
    };
    QByteArray fonts = "{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i)
        fonts += "{\\f" + QByteArray::number(i) + "\\fcharset204 " + Escape(m_fonts[i]) + ";}";
    fonts += '}';
    writeTable(fonts);
    // The leading ';' is the empty entry 0 that colorIndex returns for white and no colour.
    QByteArray colors = "{\\colortbl;";
    for (TrpColor c : m_colors)
        colors += "\\red" + QByteArray::number(rpRed(c)) + "\\green" + QByteArray::number(rpGreen(c)) + "\\blue" +
                  QByteArray::number(rpBlue(c)) + ';';
    colors += '}';
    writeTable(colors);
    // The body follows the tables, in the order the pages were collected.
    Write(m_body);
}

void TrpRTFExport::ExportObject(int x, int y, const TrpExportObject &object)
{
    // Pictures are kept whatever ExportBitmaps says; EndPage decides whether they are written.
    if (!object.IsPicture || object.Picture.isNull()) return;
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    // Converted to 24-bit RGB before saving, so every picture reaches the body as the same kind of
    // BMP.
    object.Picture.convertToFormat(QImage::Format_RGB888).save(&buf, "BMP");
    m_pictures.append({x, y, object.Width, object.Height, object.Picture.width(), object.Picture.height(), bmp});
}

namespace {

QByteArray hex32(quint32 v)
{
    QByteArray out;
    // Bytes come low first, e.g. 0x00000140 gives 40010000.
    for (int i = 0; i < 4; ++i) out += QByteArray::number((v >> (8 * i)) & 0xFF, 16).rightJustified(2, '0');
    return out;
}

// The first four hex digits are the low two bytes, e.g. 0x140 gives 4001.
QByteArray hex16(quint32 v) { return hex32(v).left(4); }

} // namespace

void TrpRTFExport::EndPage()
{
    // A page break separates pages; none goes before the first.
    if (m_pageWritten && PageBreaks) m_body += "\\page\r\n";
    if (ExportBitmaps) {
        for (const Kept &p : m_pictures) {
            // posx scales with m_scaleX through twips; posy, height and width are the raw values
            // times 20, posy also divided by 1.3.
            m_body += "\\pard\\phmrg\\posx" + QByteArray::number(twips(p.x)) + "\\posy" +
                      QByteArray::number(rnd(p.y * 20 / 1.3)) + "\\absh" + QByteArray::number(p.h * 20) + "\\absw" +
                      QByteArray::number(p.w * 20) + "{\\pict\\wmetafile8\\picw" +
                      QByteArray::number(rnd(p.w * 26.46875)) + "\\pich" + QByteArray::number(rnd(p.h * 26.46875)) +
                      " \\picbmp\\picbpp4\r\n";
            const quint32 s = quint32(p.bmp.size()) / 2 + 7;
            m_body += "010009000003" + hex32(s + 36) + "0000" + hex32(s) + "0000" + "050000000b0200000000" +
                      "050000000c02" + hex16(quint32(p.ph)) + hex16(quint32(p.pw)) + "05000000090200000000" +
                      "050000000102ffffff00" + "0400000007010300" + hex32(s) + "430f2000cc000000" +
                      hex16(quint32(p.ph)) + hex16(quint32(p.pw)) + "00000000" + hex16(quint32(p.ph)) +
                      hex16(quint32(p.pw)) + "00000000" + "\r\n";
            // Everything after the first 14 bytes of the BMP goes in as hex, 128 digits per line.
            const QByteArray data = p.bmp.mid(14).toHex();
            for (qsizetype i = 0; i < data.size(); i += 128) {
                const QByteArray chunk = data.mid(i, 128);
                m_body += chunk;
                // A short last chunk gets no line break; the closing record follows on the same
                // line.
                if (chunk.size() == 128) m_body += kCrLf;
            }
            m_body += "030000000000}\\par\r\n";
        }
    }
    // Cleared even when ExportBitmaps is off, so pictures never carry over to the next page.
    m_pictures.clear();

    const int last = LastUsedSlot();
    for (int slot = 0; slot <= last; ++slot) {
        const std::vector<TrpExportTextItem> &items = m_lines[size_t(slot)];
        if (items.empty()) {
            // An empty slot keeps its height as an empty paragraph unless KillEmptyLines is set.
            if (!KillEmptyLines) m_body += "{\\pard \\par}\r\n";
            continue;
        }
        // Table rows and tab paragraphs share the loop: prefix gathers cell bounds or tab stops,
        // body gathers the texts.
        QByteArray prefix = ConvertToTable ? "\\trowd \\trgaph108" : "\\pard";
        QByteArray body;
        QString prevFont;
        int prevSize = -1, prevStyle = 0, prevColor = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            const TrpExportTextItem &it = items[i];
            if (ConvertToTable) {
                // Each later item's X closes the cell before it; after the loop, the last cell is
                // closed at the last item's right edge.
                if (i > 0) prefix += "\\cellx" + QByteArray::number(twips(it.X));
            } else {
                // A right-aligned item gets a right tab, so its text ends at its X.
                if (it.Alignment == 1) prefix += "\\tqr";
                prefix += "\\tx" + QByteArray::number(twips(it.X));
            }
            // In tables every cell is its own group and takes the full format; in a paragraph,
            // after the first item only changed attributes are written.
            const bool all = ConvertToTable || i == 0;
            QByteArray fmt;
            if (all || it.FontName != prevFont) fmt += "\\f" + QByteArray::number(fontIndex(it.FontName));
            // RTF sizes are half-points: size 10 gives \fs20.
            if (all || it.FontSize != prevSize) fmt += "\\fs" + QByteArray::number(it.FontSize * 2);
            // Style bits that go off are switched off, so a bold item does not
            // make the next one bold.
            const int before = (ConvertToTable || i == 0) ? 0 : prevStyle;
            if (all || it.FontStyle != prevStyle) {
                if (it.FontStyle & 1) fmt += "\\i"; else if (before & 1) fmt += "\\i0";
                if (it.FontStyle & 2) fmt += "\\b"; else if (before & 2) fmt += "\\b0";
                if (it.FontStyle & 4) fmt += "\\ul"; else if (before & 4) fmt += "\\ul0";
            }
            const int color = colorIndex(it.FontColor);
            if (all || color != prevColor) fmt += "\\cf" + QByteArray::number(color);
            prevFont = it.FontName;
            prevSize = it.FontSize;
            prevStyle = it.FontStyle;
            prevColor = color;
            // In a paragraph each text starts with \tab, which takes it to the next stop in
            // prefix.
            if (ConvertToTable)
                body += "{" + fmt + " " + Escape(it.Text) + "}\\cell ";
            else
                body += "\\tab" + fmt + " " + Escape(it.Text);
        }
        // trleft puts the row's left edge at the first item's X.
        if (ConvertToTable)
            m_body += prefix + "\\cellx" + QByteArray::number(twips(items.back().Rect.Right)) + " \\trleft" +
                      QByteArray::number(twips(items.front().X)) + " \\pard \\intbl " + body + "\\pard \\intbl \\row" +
                      kCrLf;
        else
            m_body += prefix + "{" + body + "\\par}" + kCrLf;
    }
    // Ends table mode so that the text after the last row is not taken into the table.
    if (ConvertToTable) m_body += "\\pard\r\n";
    m_pageWritten = true;
}
