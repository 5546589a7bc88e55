/*
 * Draws a report's lines, rectangles, text and pictures onto a Qt paint device, or only records
 * them, through one canvas whose Pen, Brush, Font, BkMode and CharExtra are set before each call.
 * Each drawing call first hands a record to record(), which keeps it only on a recording canvas,
 * and then paints only when a painter exists, so a canvas built without a device keeps records
 * alone. Text sizes come from a replaceable measurer: cached Qt font metrics by default, or a
 * fixed-pitch one. Justified text spreads extra pixels over its blanks, and right-to-left lines
 * reorder whole words first. A shared 96 dpi measuring canvas and a link check complete it.
 */
#include "report/core/canvas.h"
#include "report/core/bounds.h"
#include "report/core/metafile.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/colors.h"
#include "platform/text.h"
#include "platform/ui.h"

// ---------------------------------------------------------------- colours

TrpColor rpColorToRGB(TrpColor c)
{
    // A colour the platform cannot resolve becomes clNone, which rpToQColor turns into an invalid
    // QColor that the drawing code reads as nothing to paint.
    return TrpColor(kv::ResolveColorBGR(quint32(c)).value_or(quint32(clNone)));
}

QColor rpToQColor(TrpColor c)
{
    const TrpColor rgb = rpColorToRGB(c);
    if (rgb == clNone) return QColor();
    return QColor(rpRed(rgb), rpGreen(rgb), rpBlue(rgb));
}

TrpColor rpFromQColor(const QColor &c)
{
    // An invalid QColor maps back to clNone, so "no colour" survives a round trip through
    // rpToQColor.
    if (!c.isValid()) return clNone;
    return rpRGB(c.red(), c.green(), c.blue());
}

int rpFontPixelHeight(int pointSize, double scaleY)
{
    // Points become pixels at 96 dpi. At scale 1 the value is rounded half to even (10 pt gives
    // 13.33, so 13). At other scales it is truncated (10 pt at 1.25 gives 16.67, so 16).
    const double h = pointSize * 96.0 / 72.0 * scaleY;
    if (scaleY == 1.0) return rpSaturate(kv::roundHalfEven(h));
    return rpSaturate(std::trunc(h));
}

// ---------------------------------------------------------------- measurers
namespace {

int pixelSizeOf(const QFont &font)
{
    // An explicit pixel size wins; otherwise the point size is converted at 96 dpi, so 9 pt gives
    // 12 pixels.
    if (font.pixelSize() > 0) return font.pixelSize();
    return rpSaturate(kv::roundHalfEven(font.pointSizeF() * 96.0 / 72.0));
}

} // namespace

int TrpFixedPitchMeasurer::TextWidth(const QFont &font, const QString &text)
{
    (void)font;
    // The font is ignored and each character counts m_w, so with m_w = 7 the text "Mo" measures
    // 14.
    return m_w * int(text.size());
}

// An m_h of 0 or less falls back to the font's own pixel size.
int TrpFixedPitchMeasurer::CellHeight(const QFont &font) { return m_h > 0 ? m_h : pixelSizeOf(font); }

// Integer division, so a cell of 12 gives an ascent of 9.
int TrpFixedPitchMeasurer::Ascent(const QFont &font) { return CellHeight(font) * 4 / 5; }

TrpQtMeasurer::Entry &TrpQtMeasurer::entry(const QFont &font)
{
    // Entries are found by comparing whole fonts. Metrics are taken on m_device when one is set,
    // so widths follow that device's resolution.
    for (const auto &e : m_entries)
        if (e->font == font) return *e;
    // A handful of fonts serve a report; past that the list starts again.
    if (m_entries.size() >= 16) m_entries.clear();
    // After a clear, every font gets fresh metrics and an empty width cache.
    m_entries.push_back(std::unique_ptr<Entry>(
        new Entry{font, m_device ? QFontMetrics(font, m_device) : QFontMetrics(font), {}, {}}));
    return *m_entries.back();
}

int TrpQtMeasurer::TextWidth(const QFont &font, const QString &text)
{
    Entry &e = entry(font);
    const auto it = e.widths.constFind(text);
    if (it != e.widths.constEnd()) return *it;
    // Two generations: a full one becomes the older and a text met again in
    // it comes back, so values that recur through a long report stay while
    // texts seen once fall out.
    const auto old = e.older.constFind(text);
    const int w = old != e.older.constEnd() ? *old : e.metrics.horizontalAdvance(text);
    // A full current generation replaces the older one wholesale, so a lookup searches at most two
    // hashes and the previous older contents are dropped.
    if (e.widths.size() >= kGeneration) {
        e.older = std::move(e.widths);
        e.widths = QHash<QString, int>();
    }
    e.widths.insert(text, w);
    return w;
}

int TrpQtMeasurer::CellHeight(const QFont &font)
{
    const QFontMetrics &fm = entry(font).metrics;
    // One line's cell: ascent plus descent, without the font's leading.
    return fm.ascent() + fm.descent();
}

int TrpQtMeasurer::Ascent(const QFont &font) { return entry(font).metrics.ascent(); }

// ---------------------------------------------------------------- canvas
TrpCanvas::TrpCanvas(QPaintDevice *device, TrpCanvasKind kind)
    : m_kind(kind), m_device(device)
{
    // This painter is owned by the canvas; the destructor ends and deletes it.
    m_painter = new QPainter(device);
    m_ownsPainter = true;
    m_measurer = std::make_shared<TrpQtMeasurer>(device);
}

TrpCanvas::TrpCanvas(QPainter *painter, TrpCanvasKind kind)
    : m_kind(kind), m_device(painter->device()), m_painter(painter)
{
    // A borrowed painter's state is saved here and restored in the destructor, so pens and clips
    // set through the canvas do not reach the caller.
    m_painter->save();
    m_measurer = std::make_shared<TrpQtMeasurer>(m_device);
}

// A recording canvas has no device and no painter; a null measurer is replaced by a Qt measurer
// with no device.
TrpCanvas::TrpCanvas(std::shared_ptr<TrpTextMeasurer> measurer)
    : m_kind(TrpCanvasKind::Recording), m_measurer(measurer ? std::move(measurer) : std::make_shared<TrpQtMeasurer>())
{
}

TrpCanvas::~TrpCanvas()
{
    if (!m_painter) return;
    if (m_ownsPainter) {
        m_painter->end();
        delete m_painter;
    } else {
        m_painter->restore();
    }
}

// Only printer canvases report the device's resolution. Screen, measuring and recording canvases
// stay at 96, which matches the 96 used in rpFontPixelHeight.
int TrpCanvas::DpiX() const { return m_device && m_kind == TrpCanvasKind::Printer ? m_device->logicalDpiX() : 96; }
int TrpCanvas::DpiY() const { return m_device && m_kind == TrpCanvasKind::Printer ? m_device->logicalDpiY() : 96; }

void TrpCanvas::SetMeasurer(std::shared_ptr<TrpTextMeasurer> measurer)
{
    // A null measurer falls back to a Qt measurer on this canvas's device.
    m_measurer = measurer ? std::move(measurer) : std::make_shared<TrpQtMeasurer>(m_device);
}

void TrpCanvas::SetFont(const TrpFont &font, double scaleY)
{
    Font.Name = font.name;
    Font.Size = font.size;
    Font.Style = font.style;
    Font.Color = font.color;
    Font.Charset = font.charset;
    // On a printer a Height of 0 means the point size decides. Elsewhere the height is a negative
    // pixel count, for example -13 for 10 pt at scale 1.
    Font.Height = IsPrinter() ? 0 : -rpFontPixelHeight(font.size, scaleY);
}

QFont TrpCanvas::QtFont() const
{
    // The cached QFont is reused when Height, Style and Name match. Size is compared only when
    // Height is 0, because only then does it reach the QFont; colour and charset never do.
    if (m_qtFontValid && m_qtFontOf.Height == Font.Height && m_qtFontOf.Style == Font.Style &&
        (Font.Height != 0 || m_qtFontOf.Size == Font.Size) && m_qtFontOf.Name == Font.Name)
        return m_qtFont;
    QFont f(Font.Name);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    // The minimum of 1 keeps a zero or damaged size from reaching Qt.
    if (Font.Height != 0)
        f.setPixelSize(std::max(1, std::abs(Font.Height)));
    else
        f.setPointSize(std::max(1, Font.Size));
    f.setBold(Font.Style & TrpFont::Bold);
    f.setItalic(Font.Style & TrpFont::Italic);
    f.setUnderline(Font.Style & TrpFont::Underline);
    f.setStrikeOut(Font.Style & TrpFont::StrikeOut);
    f.setKerning(false);
    m_qtFont = f;
    m_qtFontOf = Font;
    m_qtFontValid = true;
    return f;
}

int TrpCanvas::FontPixelHeight() const
{
    if (Font.Height != 0) return std::abs(Font.Height);
    return int(kv::roundHalfEven(Font.Size * double(DpiY()) / 72.0));
}

int TrpCanvas::TextWidth(const QString &text) const
{
    // CharExtra is added once per character, so five characters with CharExtra 2 measure 10 pixels
    // wider.
    return m_measurer->TextWidth(QtFont(), text) + CharExtra * int(text.size());
}

int TrpCanvas::TextHeight(const QString &text) const
{
    (void)text;
    // The text is ignored; every text is one line cell high.
    return m_measurer->CellHeight(QtFont());
}

void TrpCanvas::record(TrpCanvasRecord rec)
{
    if (m_kind == TrpCanvasKind::Recording) m_records.append(std::move(rec));
}

QStringList TrpCanvas::RecordedTexts() const
{
    QStringList out;
    for (const TrpCanvasRecord &r : m_records)
        if (r.Kind == TrpCanvasRecord::Text) out << r.Str;
    return out;
}

namespace {

Qt::PenStyle qtPenStyle(TrpPenStyle s)
{
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    case psSolid: break;
    }
    return Qt::SolidLine;
}

} // namespace

void TrpCanvas::applyPen()
{
    if (!m_painter) return;
    const QColor color = rpToQColor(Pen.Color);
    // A clear style or an unresolvable colour leaves no pen, so nothing is stroked.
    if (Pen.Style == psClear || !color.isValid()) {
        m_painter->setPen(Qt::NoPen);
        return;
    }
    QPen pen(color);
    pen.setWidth(std::max(1, Pen.Width));
    pen.setStyle(qtPenStyle(Pen.Style));
    // Wide pens end round, like the platform's geometric pens.
    // (one-pixel lines are shortened by hand, so both of their ends are drawn here)
    pen.setCapStyle(Pen.Width > 1 ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(Pen.Width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
    m_painter->setPen(pen);
    // Set after the pen so that an opaque background fills the gaps of dashed and dotted lines
    // with the brush colour.
    applyBrushBackground();
}

// The gaps of styled pens and the cells of opaque text take the brush colour.
void TrpCanvas::applyBrushBackground()
{
    if (!m_painter) return;
    const QColor bk = rpToQColor(Brush.Color);
    if (BkMode == bkOpaque && Brush.Style == bsSolid && bk.isValid()) {
        m_painter->setBackgroundMode(Qt::OpaqueMode);
        m_painter->setBackground(QBrush(bk));
    } else {
        m_painter->setBackgroundMode(Qt::TransparentMode);
    }
}

void TrpCanvas::FillRect(const TrpRect &r)
{
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Fill;
    rec.Rect = r;
    // A clear brush is recorded as clNone so that readers of the records see no fill.
    rec.Color = Brush.Style == bsClear ? clNone : Brush.Color;
    record(rec);
    if (!m_painter || r.isEmpty() || Brush.Style == bsClear) return;
    const QColor c = rpToQColor(Brush.Color);
    if (!c.isValid()) return;
    m_painter->fillRect(r.toQRect(), c);
}

void TrpCanvas::Rectangle(const TrpRect &r)
{
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Rectangle;
    rec.Rect = r;
    rec.Color = Pen.Color;
    rec.FillColor = Brush.Style == bsClear ? clNone : Brush.Color;
    rec.PenWidth = Pen.Width;
    rec.PenStyle = Pen.Style;
    record(rec);
    if (!m_painter || r.isEmpty()) return;
    // Inside first, then the outline over the outermost pixels.
    const QColor fill = rpToQColor(Brush.Color);
    if (Brush.Style == bsSolid && fill.isValid()) m_painter->fillRect(r.toQRect(), fill);
    if (Pen.Style == psClear) return;
    applyPen();
    m_painter->setBrush(Qt::NoBrush);
    const int w = std::max(1, Pen.Width);
    if (w == 1) {
        // A one-pixel Qt outline covers one pixel past width and height, so the rectangle is
        // shrunk by one. A rectangle 10 wide at Left 0 is outlined on pixels 0 to 9.
        m_painter->drawRect(QRect(r.Left, r.Top, r.width() - 1, r.height() - 1));
    } else {
        // A wide outline is centred on the rectangle's edge.
        const double h = w / 2.0;
        // The path is inset by half the pen width, less half a pixel, so the stroke, which
        // straddles the path, stays inside r. For w = 4 and Left = 10 the path runs at x = 11.5.
        m_painter->drawRect(QRectF(r.Left + h - 0.5, r.Top + h - 0.5, r.width() - w, r.height() - w));
    }
}

void TrpCanvas::MoveTo(int x, int y) { m_pos = QPoint(x, y); }

void TrpCanvas::LineTo(int x, int y)
{
    const QPoint from = m_pos;
    const QPoint to(x, y);
    // The current position moves even when nothing is drawn.
    m_pos = to;
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Line;
    rec.P1 = from;
    rec.P2 = to;
    rec.Color = Pen.Color;
    rec.PenWidth = Pen.Width;
    rec.PenStyle = Pen.Style;
    rec.Opaque = BkMode == bkOpaque;
    record(rec);
    if (!m_painter || from == to || Pen.Style == psClear) return;
    applyPen();
    // From (0,0) to (10,3): dx 10 is at least dy 3, so x becomes 9 and y becomes lround(3 * 9 /
    // 10) = 3. The square cap then paints both ends of the line from (0,0) to (9,3).
    if (Pen.Width <= 1) {
        // The last pixel is left out: step back one pixel along the longer axis.
        const int dx = to.x() - from.x(), dy = to.y() - from.y();
        QPoint end = to;
        if (std::abs(dx) >= std::abs(dy)) {
            end.rx() -= dx > 0 ? 1 : -1;
            end.ry() = from.y() + int(std::lround(double(dy) * (std::abs(dx) - 1) / std::abs(dx)));
        } else {
            end.ry() -= dy > 0 ? 1 : -1;
            end.rx() = from.x() + int(std::lround(double(dx) * (std::abs(dy) - 1) / std::abs(dy)));
        }
        m_painter->drawLine(from, end);
    } else {
        // Wide lines are moved half a pixel so that they run through pixel centres.
        m_painter->drawLine(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
    }
}

void TrpCanvas::drawTextAt(int x, int y, const QString &text, const TrpRect *clip)
{
    const QFont font = QtFont();
    const int w = TextWidth(text);
    const int h = m_measurer->CellHeight(font);
    // With Orientation 900 the text is rotated by -90 degrees and runs upward from (x, y); the
    // recorded rectangle lies above y, with the cell height as its width.
    const bool turned = Font.Orientation == 900;
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Text;
    rec.Str = text;
    rec.Font = Font;
    rec.Color = Font.Color;
    rec.CharExtra = CharExtra;
    rec.Opaque = BkMode == bkOpaque;
    rec.RightToLeft = RightToLeft;
    rec.Rect = turned ? TrpRect{x, y - w, x + h, y} : TrpRect{x, y, x + w, y + h};
    if (clip) rec.Clip = *clip;
    record(rec);
    if (!m_painter) return;

    m_painter->save();
    // A given clip is intersected with the canvas clip when one is set; otherwise it replaces
    // whatever clip the painter had.
    if (clip) m_painter->setClipRect(clip->toQRect(), m_hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
    QFont f = font;
    // Letter spacing makes the painted text as wide as TextWidth says it is.
    if (CharExtra != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, CharExtra);
    m_painter->setFont(f);
    const QColor fc = rpToQColor(Font.Color);
    m_painter->setPen(fc.isValid() ? fc : QColor(Qt::black));
    m_painter->translate(x, y);
    if (turned) m_painter->rotate(-90);
    const QColor bk = rpToQColor(Brush.Color);
    // The opaque cell is filled by hand over exactly the measured w by h, and the painter then
    // paints no background of its own.
    if (BkMode == bkOpaque && Brush.Style == bsSolid && bk.isValid())
        m_painter->fillRect(QRect(0, 0, w, h), bk);
    m_painter->setBackgroundMode(Qt::TransparentMode);
    // Right-to-left text is aligned right in its measured cell; other text is drawn on a baseline
    // at the measurer's ascent.
    if (RightToLeft) {
        m_painter->setLayoutDirection(Qt::RightToLeft);
        m_painter->drawText(QRect(0, 0, w, h), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, text);
    } else {
        m_painter->drawText(QPoint(0, m_measurer->Ascent(font)), text);
    }
    m_painter->restore();
}

void TrpCanvas::TextOut(int x, int y, const QString &text) { drawTextAt(x, y, text, nullptr); }

void TrpCanvas::TextRect(const TrpRect &clip, int x, int y, const QString &text)
{
    // The whole clip rectangle is filled first. The text is then drawn transparent so its own cell
    // is not painted twice.
    if (m_painter && BkMode == bkOpaque && Brush.Style == bsSolid) {
        const QColor bk = rpToQColor(Brush.Color);
        if (bk.isValid()) m_painter->fillRect(clip.toQRect(), bk);
    }
    const TrpBkMode keep = BkMode;
    BkMode = bkTransparent;        // the rectangle is already painted
    drawTextAt(x, y, text, &clip);
    BkMode = keep;
}

void TrpCanvas::TextOutJustified(const TrpRect &clip, int x, int y, const QString &text, int extra)
{
    // An all-zero rectangle means no clipping.
    const bool clipped = !(clip == TrpRect{});
    int blanks = 0;
    for (QChar c : text)
        if (c.unicode() == 32 || c.unicode() == 160) ++blanks;
    // Without blanks or without extra pixels, the text is drawn in one piece.
    if (blanks == 0 || extra <= 0) {
        if (clipped)
            TextRect(clip, x, y, text);
        else
            TextOut(x, y, text);
        return;
    }
    if (RightToLeft) {
        justifyRightToLeft(clipped ? &clip : nullptr, x, y, text, extra, blanks);
        return;
    }
    // Word by word, each blank widened by its share.
    const int share = extra / blanks, rest = extra % blanks;
    int pos = x, seen = 0, start = 0;
    const bool turned = Font.Orientation == 900;
    auto put = [&](const QString &piece) {
        if (piece.isEmpty()) return;
        // Turned text advances upward, so the position along the line is taken off y.
        const int px = turned ? x : pos, py = turned ? y - (pos - x) : y;
        if (clipped)
            drawTextAt(px, py, piece, &clip);
        else
            drawTextAt(px, py, piece, nullptr);
        pos += TextWidth(piece);
    };
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u != 32 && u != 160) continue;
        // Each piece ends with its blank, so the blank's own width is counted by put before its
        // share is added.
        put(text.mid(start, i - start + 1));
        pos += share + (seen < rest ? 1 : 0);
        ++seen;
        start = i + 1;
    }
    put(text.mid(start));
}

namespace {

bool isBlank(QChar c) { return c.unicode() == 32 || c.unicode() == 160; }

// Direction of a word by its first strong character: 'L', 'R', a number 'N'
// or neutral 'O'.
char wordDirection(const QString &word)
{
    // The first strong character decides. Digits count only when the word has no strong character
    // at all.
    bool digits = false;
    for (QChar c : word) {
        switch (c.direction()) {
        case QChar::DirL: return 'L';
        case QChar::DirR: case QChar::DirAL: return 'R';
        case QChar::DirEN: case QChar::DirAN: digits = true; break;
        default: break;
        }
    }
    return digits ? 'N' : 'O';
}

} // namespace

// The bidirectional rules applied to whole words and blanks of a line read
// right to left: left-to-right words and numbers go one level up, blanks and
// neutral words between two of the same kind join them, every other blank
// stays with the line; then the runs are turned as the levels say.
void TrpCanvas::justifyRightToLeft(const TrpRect *clip, int x, int y, const QString &text, int extra, int blanks)
{
    struct Token { QString text; bool blank; int blankNo; char dir; int level; };
    std::vector<Token> tokens;
    int blankNo = 0;
    for (int i = 0; i < text.size();) {
        if (isBlank(text.at(i))) {
            tokens.push_back({text.mid(i, 1), true, blankNo++, 'O', 1});
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && !isBlank(text.at(j))) ++j;
        const QString word = text.mid(i, j - i);
        tokens.push_back({word, false, -1, wordDirection(word), 1});
        i = j;
    }
    // numbers after a left-to-right word count as left to right
    char lastStrong = 'R';
    // lastStrong starts as 'R', the line's own direction, so numbers before any left-to-right word
    // stay numbers.
    for (Token &t : tokens) {
        if (t.dir == 'L' || t.dir == 'R') lastStrong = t.dir;
        else if (t.dir == 'N' && lastStrong == 'L') t.dir = 'L';
    }
    // the side a neutral takes: numbers stand with right-to-left text
    auto side = [](char d) { return d == 'L' ? 'L' : 'R'; };
    const int n = int(tokens.size());
    for (int i = 0; i < n; ++i) {
        Token &t = tokens[size_t(i)];
        // Left-to-right words and every number go up to level 2; right-to-left words keep level 1.
        if (t.dir == 'L' || t.dir == 'N') {
            t.level = 2;
            continue;
        }
        if (t.dir == 'R') continue;
        // A neutral looks past other neutrals to the nearest strong or number token on each side;
        // a line edge counts as right to left.
        int before = i - 1, after = i + 1;
        while (before >= 0 && tokens[size_t(before)].dir == 'O') --before;
        while (after < n && tokens[size_t(after)].dir == 'O') ++after;
        const char b = before >= 0 ? side(tokens[size_t(before)].dir) : 'R';
        const char a = after < n ? side(tokens[size_t(after)].dir) : 'R';
        // A neutral goes up only between two left-to-right sides; numbers count as right to left
        // here.
        if (a == 'L' && b == 'L') t.level = 2;
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    // The highest level goes first: each maximal run at or above the level is reversed. Levels R1,
    // blank, L1, blank, L2 of 1, 1, 2, 2, 2 give order 0,1,4,3,2 and then 2,3,4,1,0. L1 and L2
    // keep their order, and R1 ends on the right.
    for (int level = 2; level >= 1; --level)
        for (int i = 0; i < n;) {
            if (tokens[size_t(order[size_t(i)])].level < level) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && tokens[size_t(order[size_t(j)])].level >= level) ++j;
            std::reverse(order.begin() + i, order.begin() + j);
            i = j;
        }

    // Shares follow the original blank numbers, so each blank gets the same extra pixels as in
    // left-to-right justification.
    const int share = extra / blanks, rest = extra % blanks;
    const bool turned = Font.Orientation == 900;
    int pos = x;
    for (int k : order) {
        const Token &t = tokens[size_t(k)];
        if (!t.blank) {
            if (turned) drawTextAt(x, y - (pos - x), t.text, clip);
            else drawTextAt(pos, y, t.text, clip);
        }
        // Blanks are not drawn, but their width still moves the position.
        pos += TextWidth(t.text);
        if (t.blank) pos += share + (t.blankNo < rest ? 1 : 0);
    }
}

void TrpCanvas::StretchDraw(const TrpRect &target, const QImage &image)
{
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Picture;
    rec.Rect = target;
    record(rec);
    // A null image or an empty target is still recorded but paints nothing.
    if (!m_painter || image.isNull() || target.isEmpty()) return;
    m_painter->drawImage(target.toQRect(), image);
}

void TrpCanvas::StretchDraw(const TrpRect &target, const TrpMetafile &metafile)
{
    TrpCanvasRecord rec;
    rec.Kind = TrpCanvasRecord::Picture;
    rec.Rect = target;
    record(rec);
    if (!m_painter || target.isEmpty()) return;
    metafile.Draw(*m_painter, QRectF(target.toQRect()));
}

void TrpCanvas::SetClipRect(const TrpRect &r)
{
    // An all-zero rectangle clears the clip.
    if (r == TrpRect{}) {
        ResetClip();
        return;
    }
    m_hasClip = true;
    m_clip = r;
    // The painter's clip is replaced, not intersected.
    if (m_painter) m_painter->setClipRect(r.toQRect());
}

void TrpCanvas::ResetClip()
{
    m_hasClip = false;
    m_clip = {};
    if (m_painter) m_painter->setClipping(false);
}

bool TrpCanvas::RectVisible(const TrpRect &r) const
{
    // The canvas clip is checked first, then the painter's clip bounds, then the device area. A
    // canvas with none of them, such as a recording one, treats every rectangle as visible.
    QRect area;
    if (m_hasClip)
        area = m_clip.toQRect();
    else if (m_painter && m_painter->hasClipping())
        area = m_painter->clipBoundingRect().toAlignedRect();
    else if (m_device)
        area = QRect(0, 0, m_device->width(), m_device->height());
    else
        return true;
    return area.intersects(r.toQRect());
}

// ---------------------------------------------------------------- measuring canvas
namespace {

struct MeasuringCanvas
{
    QImage image;
    std::unique_ptr<TrpCanvas> canvas;
    MeasuringCanvas() : image(8, 8, QImage::Format_RGB32)
    {
        // 3780 dots per metre is 96 dpi; the small image only serves as the device that the font
        // metrics are taken on.
        image.setDotsPerMeterX(3780);   // 96 dpi
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        canvas = std::make_unique<TrpCanvas>(&image, TrpCanvasKind::Measuring);
    }
};

MeasuringCanvas &measuring()
{
    // One canvas is built on first use and shared by every caller, so rpSetMeasuringMeasurer
    // changes all later measurements.
    static MeasuringCanvas m;
    return m;
}

} // namespace

TrpCanvas &rpMeasuringCanvas() { return *measuring().canvas; }

void rpSetMeasuringMeasurer(std::shared_ptr<TrpTextMeasurer> measurer)
{
    measuring().canvas->SetMeasurer(std::move(measurer));
}

// ---------------------------------------------------------------- links
bool rpIsOpenableLink(const QString &link)
{
    // The trimmed link must parse strictly.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // Only mailto links with a path and http or https links with a host count as openable; every
    // other scheme is refused.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    return false;
}

bool rpOpenLink(kv::Ui &ui, const QString &link)
{
    // The link reaches the user interface only after it passes the check.
    return rpIsOpenableLink(link) && ui.openLink(link.trimmed());
}
