/*
 * Reads, writes and draws a cutting-map report view: three fonts, three brushes, four pens, a map
 * scale and a list of owned items, each saved behind a kind byte. The items keep no styles of
 * their own; through Owner they take the view's font, brush and pen for their kind, and a scrap's
 * IsLost flag picks the second set. Draw prepares the view, and DrawMap frames the map and has
 * each item draw itself at the view's top-left. A part or scrap is drawn as a white-filled,
 * styled, hatched rectangle with its texts placed by kv::LayoutMapText; a mill line is drawn as a
 * single segment.
 */
#include "print/objects/rskmapview.h"

#include "platform/error.h"
#include "print/objects/maplayout.h"
#include "report/core/stream.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Smallest item record: kind, empty string (length, zero), four integers, three flags.
constexpr qint64 kMinItemBytes = 1 + 3 + 16 + 3;

void readBrush(QIODevice &s, TkvrpBrush &b)
{
    // Field order must match writeBrush exactly: colour, then style.
    b.Color = ReadStreamInteger(s);
    b.Style = ReadStreamByte(s);
}

void writeBrush(QIODevice &s, const TkvrpBrush &b)
{
    WriteStreamInteger(s, b.Color);
    WriteStreamByte(s, b.Style);
}

void readPen(QIODevice &s, TkvrpPen &p)
{
    // Field order must match writePen exactly: colour, style, width.
    p.Color = ReadStreamInteger(s);
    p.Style = ReadStreamByte(s);
    p.Width = ReadStreamByte(s);
}

void writePen(QIODevice &s, const TkvrpPen &p)
{
    WriteStreamInteger(s, p.Color);
    WriteStreamByte(s, p.Style);
    WriteStreamByte(s, p.Width);
}

int scaled(double v) { return rpRound(v); }

// The canvas font of an item: on screen its pixel height follows the zoom,
// never below one pixel (a zero height would mean "by point size").
void applyFont(TrpCanvas &c, const TrpFont &font, bool printing, double scaleY)
{
    c.SetFont(font, printing ? 1.0 : scaleY);
    if (!c.IsPrinter() && c.Font.Height == 0) c.Font.Height = -1;
    if (c.Font.Color == clNone) c.Font.Color = clBlack;
}

Qt::BrushStyle qtHatch(quint8 style)
{
    switch (style) {
    case kvbsBDiagonal: return Qt::BDiagPattern;
    case kvbsFDiagonal: return Qt::FDiagPattern;
    case kvbsCross: return Qt::CrossPattern;
    case kvbsDiagCross: return Qt::DiagCrossPattern;
    case kvbsHorizontal: return Qt::HorPattern;
    case kvbsVertical: return Qt::VerPattern;
    default: return Qt::NoBrush;
    }
}

} // namespace

// ---------------------------------------------------------------- tools

void ApplyMapPen(TrpCanvas &c, const TkvrpPen &pen)
{
    c.Pen.Color = pen.Color;
    // A zero pen width is raised to 1, and a style index outside the known range falls back to
    // solid.
    c.Pen.Width = std::max<int>(1, pen.Width);
    c.Pen.Style = pen.Style < kvPenStyleCount ? TrpPenStyle(pen.Style) : psSolid;
    // A pen with no colour draws nothing, whatever its stored style.
    if (pen.Color == clNone) c.Pen.Style = psClear;
}

void ApplyMapBrush(TrpCanvas &c, const TkvrpBrush &brush)
{
    c.Brush.Color = brush.Color;
    // Only a solid style with a real colour fills. Hatch styles are left clear here and painted
    // separately by FillHatch.
    c.Brush.Style = brush.Style == kvbsSolid && brush.Color != clNone ? bsSolid : bsClear;
}

void FillHatch(TrpCanvas &c, const TrpRect &r, const TkvrpBrush &brush)
{
    const Qt::BrushStyle hatch = qtHatch(brush.Style);
    // Hatching goes straight through the QPainter. It is skipped for non-hatch styles, a missing
    // colour, an empty rectangle or a canvas without a painter.
    if (hatch == Qt::NoBrush || brush.Color == clNone || r.isEmpty() || !c.Painter()) return;
    const QColor color = rpToQColor(brush.Color);
    if (!color.isValid()) return;
    c.Painter()->fillRect(r.toQRect(), QBrush(color, hatch));
}

// ---------------------------------------------------------------- items

void TkvrpCommonData::LoadFromStream(QIODevice &s)
{
    // Field order is the stream format shared with SaveToStream: text, X, Y, Width, Height, then
    // the three flags.
    Text = ReadStreamString(s);
    X = ReadStreamInteger(s);
    Y = ReadStreamInteger(s);
    Width = ReadStreamInteger(s);
    Height = ReadStreamInteger(s);
    ShowTitle = ReadStreamBoolean(s);
    ShowDim = ReadStreamBoolean(s);
    TruncText = ReadStreamBoolean(s);
}

void TkvrpCommonData::SaveToStream(QIODevice &s) const
{
    WriteStreamString(s, Text);
    WriteStreamInteger(s, X);
    WriteStreamInteger(s, Y);
    WriteStreamInteger(s, Width);
    WriteStreamInteger(s, Height);
    WriteStreamBoolean(s, ShowTitle);
    WriteStreamBoolean(s, ShowDim);
    WriteStreamBoolean(s, TruncText);
}

void TkvrpScrapData::LoadFromStream(QIODevice &s)
{
    TkvrpCommonData::LoadFromStream(s);
    // IsLost follows the common fields, so a scrap record is one flag longer than a part record.
    IsLost = ReadStreamBoolean(s);
}

void TkvrpScrapData::SaveToStream(QIODevice &s) const
{
    TkvrpCommonData::SaveToStream(s);
    WriteStreamBoolean(s, IsLost);
}

const TkvrpBrush *TkvrpDetalData::GetBrush() const { return &Owner->DetalBrush; }
const TkvrpPen *TkvrpDetalData::GetPen() const { return &Owner->DetalPen; }
const TrpFont *TkvrpDetalData::GetFont() const { return &Owner->DetalFont; }
// A lost scrap uses its own brush, pen and font, so it looks different from an ordinary scrap on
// the map.
const TkvrpBrush *TkvrpScrapData::GetBrush() const { return IsLost ? &Owner->LostScrapBrush : &Owner->ScrapBrush; }
const TkvrpPen *TkvrpScrapData::GetPen() const { return IsLost ? &Owner->LostScrapPen : &Owner->ScrapPen; }
const TrpFont *TkvrpScrapData::GetFont() const { return IsLost ? &Owner->LostScrapFont : &Owner->ScrapFont; }
const TkvrpPen *TkvrpMillLineData::GetPen() const { return &Owner->MillPen; }

void TkvrpCommonData::DrawHorzText(TrpCanvas &c, int x, int y, int boxW, int boxH, const QString &s, int align)
{
    const TrpRect clip{x, y, x + boxW, y + boxH};
    const int tw = c.TextWidth(s);
    // Left alignment starts 1 unit in, right alignment ends 2 units from the edge, and centre
    // splits the rest. Example: boxW 100, text 40, centre: sx = x + (100 - 40 - 2) / 2 + 1 = x +
    // 30.
    int sx = x + 1;
    if (align == 1) sx = x + boxW - tw - 2;
    else if (align == 2) sx = x + (boxW - tw - 2) / 2 + 1;
    c.TextRect(clip, sx, y, s);
}

void TkvrpCommonData::DrawVertText(TrpCanvas &c, int x, int y, int boxW, int boxH, const QString &s, int align)
{
    const int keep = c.Font.Orientation;
    // Writes upwards, with the baseline at x. The font's previous orientation is restored at the
    // end so later horizontal text is unaffected.
    c.Font.Orientation = 900;
    const TrpRect clip{x, y, x + boxW, y + boxH};
    const int tw = c.TextWidth(s);
    // Upright text starts at the bottom for align 0; for align 1 it starts tw + 1 up, so it ends
    // near the top.
    int sy = y + boxH - 1;
    if (align == 1) sy = y + tw + 1;
    else if (align == 2) sy = y + boxH - 2 - (boxH - 2 - tw) / 2;
    c.TextRect(clip, x, sy, s);
    c.Font.Orientation = keep;
}

void TkvrpCommonData::Draw(TrpCanvas &c, int x0, int y0) const
{
    const TrpRskMapView &v = *Owner;
    const double s = v.MapScale, sx = v.DrawScaleX, sy = v.DrawScaleY;
    // Item coordinates are in the map's units and are scaled by MapScale and the zoom, then offset
    // by the view's device origin.
    const int L = scaled(X * sx * s) + x0;
    const int T = scaled(Y * sy * s) + y0;
    // At a tiny zoom an item still covers one device unit.
    const int W = std::max(1, scaled(Width * sx * s) - 1);
    const int H = std::max(1, scaled(Height * sy * s) - 1);
    const TrpRect r{L, T, L + W, T + H};

    // The item is first filled white, so the hatching and a clear brush show white and not the
    // map's fill.
    c.Brush.Style = bsSolid;
    c.Brush.Color = clWhite;
    c.FillRect(r);
    const TkvrpBrush &brush = *GetBrush();
    ApplyMapBrush(c, brush);
    ApplyMapPen(c, *GetPen());
    applyFont(c, *GetFont(), v.IsPrinting(), sy);
    FillHatch(c, r, brush);
    c.Rectangle(r);
    // Without texts, the layout measurements and the clip handling are skipped.
    if (!ShowTitle && !ShowDim) return;

    kv::MapTextMetrics m;
    m.textHeight = c.TextHeight(QStringLiteral("A"));
    m.nameWidth = ShowTitle ? c.TextWidth(Text) : 0;
    if (ShowDim) {
        m.widthWidth = c.TextWidth(QString::number(Width));
        m.heightWidth = c.TextWidth(QString::number(Height));
    }
    m.xWidth = c.TextWidth(QStringLiteral("x"));
    kv::MapTextInput in;
    in.left = L;
    in.top = T;
    in.w = W;
    in.h = H;
    in.name = Text;
    in.width = Width;
    in.height = Height;
    in.showTitle = ShowTitle;
    in.showDim = ShowDim;
    in.truncText = TruncText;
    const auto items = kv::LayoutMapText(in, m, [&c](const QString &t) { return c.TextWidth(t); });
    c.Brush.Style = bsClear;
    c.BkMode = bkTransparent;
    // Cut texts stay inside their item on every side: a strip lower than a
    // line would otherwise write over its neighbours.
    const bool hadClip = c.HasClip();
    const TrpRect oldClip = c.ClipRect();
    if (TruncText) {
        // The clip reaches one unit past r on the right and bottom, and is intersected with any
        // clip already set so it never widens it.
        TrpRect inside{L, T, L + W + 1, T + H + 1};
        if (hadClip)
            inside = {std::max(inside.Left, oldClip.Left), std::max(inside.Top, oldClip.Top),
                      std::min(inside.Right, oldClip.Right), std::min(inside.Bottom, oldClip.Bottom)};
        // An item wholly outside the existing clip gets no texts. Returning here, before the clip
        // is changed, leaves nothing to restore.
        if (inside.isEmpty()) return;
        c.SetClipRect(inside);
    }
    for (const kv::MapTextItem &t : items) {
        if (t.vertical) DrawVertText(c, t.x, t.y, t.boxW, t.boxH, t.text, t.align);
        else DrawHorzText(c, t.x, t.y, t.boxW, t.boxH, t.text, t.align);
    }
    if (!TruncText) return;
    // Puts back the clip found on entry, or none if there was none.
    if (hadClip) c.SetClipRect(oldClip);
    else c.ResetClip();
}

void TkvrpMillLineData::Draw(TrpCanvas &c, int x0, int y0) const
{
    const TrpRskMapView &v = *Owner;
    const double s = v.MapScale, sx = v.DrawScaleX, sy = v.DrawScaleY;
    ApplyMapPen(c, *GetPen());
    const int x1 = x0 + scaled(X * sx * s), y1 = y0 + scaled(Y * sy * s);
    // Width and Height give the end point relative to (X, Y), so a mill line can run in any
    // direction, including backwards.
    c.Line(x1, y1, x1 + scaled(sx * Width * s), y1 + scaled(sy * Height * s));
}

// ---------------------------------------------------------------- view

TrpRskMapView::TrpRskMapView()
{
    BaseName = QStringLiteral("RskMap");
    // The three item fonts get the same face and charset; a stream load replaces them.
    for (TrpFont *f : {&DetalFont, &ScrapFont, &LostScrapFont}) {
        f->name = QStringLiteral("Arial");
        f->charset = 204;
    }
}

TrpRskMapView::~TrpRskMapView() = default;

TkvrpCommonData &TrpRskMapView::AddItem(quint8 kind)
{
    std::unique_ptr<TkvrpCommonData> item;
    switch (kind) {
    case 1: item = std::make_unique<TkvrpDetalData>(this); break;
    case 2: item = std::make_unique<TkvrpScrapData>(this); break;
    case 3: item = std::make_unique<TkvrpMillLineData>(this); break;
    default: throw kv::Error(QStringLiteral("Неизвестный элемент карты раскроя (%1).").arg(kind));
    }
    Items.push_back(std::move(item));
    return *Items.back();
}

void TrpRskMapView::LoadFromStream(QIODevice &s)
{
    // Styles and scale are read into locals and assigned only after every item has loaded, so a
    // failed read leaves them as they were.
    readViewRecord(s);
    TrpFont fonts[3];
    for (TrpFont &f : fonts) ReadStreamFont(s, f);
    TkvrpBrush brushes[3];
    for (TkvrpBrush &b : brushes) readBrush(s, b);
    TkvrpPen pens[4];
    for (TkvrpPen &p : pens) readPen(s, p);
    const double scale = ReadStreamExtended(s);
    const qint32 count = ReadStreamInteger(s);
    // Item count check: on a device with a known size, each item needs at least kMinItemBytes.
    // Example: 230 bytes left allows at most 10 items.
    if (count < 0 || (!s.isSequential() && count > (s.size() - s.pos()) / kMinItemBytes))
        rpStreamReadError();
    if (!std::isfinite(scale)) rpStreamReadError();
    std::vector<std::unique_ptr<TkvrpCommonData>> keep;
    // The old items are set aside. Any throw while reading the new ones puts them back and
    // rethrows, so a failed load leaves the previous items unchanged.
    keep.swap(Items);
    try {
        for (qint32 i = 0; i < count; ++i) AddItem(ReadStreamByte(s)).LoadFromStream(s);
    } catch (...) {
        Items.swap(keep);
        throw;
    }
    DetalFont = fonts[0];
    ScrapFont = fonts[1];
    LostScrapFont = fonts[2];
    DetalBrush = brushes[0];
    ScrapBrush = brushes[1];
    LostScrapBrush = brushes[2];
    DetalPen = pens[0];
    ScrapPen = pens[1];
    LostScrapPen = pens[2];
    MillPen = pens[3];
    MapScale = scale;
}

void TrpRskMapView::SaveToStream(QIODevice &s)
{
    writeViewRecord(s);
    // Writes in the same order LoadFromStream reads: fonts, brushes, the four pens, scale, count,
    // then each item's kind byte and record.
    for (const TrpFont *f : {&DetalFont, &ScrapFont, &LostScrapFont}) WriteStreamFont(s, *f);
    for (const TkvrpBrush *b : {&DetalBrush, &ScrapBrush, &LostScrapBrush}) writeBrush(s, *b);
    for (const TkvrpPen *p : {&DetalPen, &ScrapPen, &LostScrapPen, &MillPen}) writePen(s, *p);
    WriteStreamExtended(s, MapScale);
    WriteStreamInteger(s, qint32(Items.size()));
    for (const auto &item : Items) {
        WriteStreamByte(s, item->ItemKind());
        item->SaveToStream(s);
    }
    while (!Items.empty()) Items.pop_back();   // last to first
}

void TrpRskMapView::Draw(TrpCanvas *canvas)
{
    if (!canvas) return;
    SetupDraw(canvas);
    ExpandedMemo = Memo;
    ApplyScale();
    // The background is drawn unfilled; FillColor is put back before DrawMap, which fills the map
    // rectangle with it.
    const qint32 fill = FillColor;
    FillColor = rpClNone;
    DrawBackground();
    DrawFrame();
    FillColor = fill;
    DrawMap();
    RestoreScale();
}

void TrpRskMapView::DrawMap()
{
    TrpCanvas *c = CurCanvas;
    // Nothing is drawn on the report's first pass or without a canvas.
    if (!c || rpReport().IsFirstPass()) return;
    // The items change the canvas's pen, brush, font and background mode, so all four are saved
    // here and restored at the end.
    const TrpPen pen = c->Pen;
    const TrpBrush brush = c->Brush;
    const TrpCanvasFont font = c->Font;
    const TrpBkMode mode = c->BkMode;

    c->Pen.Width = std::max(1, rpRound(FrameWidth));
    c->Pen.Color = FrameColor;
    c->Pen.Style = FrameColor == rpClNone ? psClear : psSolid;
    c->Brush.Style = FillColor == rpClNone ? bsClear : bsSolid;
    c->Brush.Color = FillColor;
    // The frame's right and bottom come from the saved bounds through the current zoom and offset,
    // plus one so the edge line is included.
    const int right = rpRound((SavedBounds.Left + SavedBounds.Width) * DrawScaleX + DrawOffsetX) + 1;
    const int bottom = rpRound((SavedBounds.Top + SavedBounds.Height) * DrawScaleY + DrawOffsetY) + 1;
    c->Rectangle(TrpRect{Left, Top, right, bottom});
    // Every item is placed relative to the view's top-left device point.
    for (const auto &item : Items) item->Draw(*c, Left, Top);

    c->Pen = pen;
    c->Brush = brush;
    c->Font = font;
    c->BkMode = mode;
}
