// Drawing of the views on a canvas: fill, frame, text, pictures and lines,
// and the drawing of prepared pages.
#include <QPainter>

#include "platform/error.h"
#include "platform/text.h"
#include "report/core/metafile.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/model/views.h"

namespace {

// Scaled right and bottom of the saved geometry.
int scaledRight(const TrpView &v)
{
    // Maps the right edge of the geometry BeginDraw saved through the drawing scale and offset,
    // then rounds it. For example, scale 2, saved left 10, width 30 and offset 5 give 2 × 40 + 5 =
    // 85.
    return rpRound(v.DrawScaleX * (v.SavedBounds.Left + v.SavedBounds.Width) + v.DrawOffsetX);
}

int scaledBottom(const TrpView &v)
{
    return rpRound(v.DrawScaleY * (v.SavedBounds.Top + v.SavedBounds.Height) + v.DrawOffsetY);
}

// Justification spreads over both kinds of blank, so either makes a line justifiable.
bool hasBlank(const QString &text)
{
    // U+00A0 is the no-break space. A line holding only such blanks still gets spread by
    // TextOutJustified.
    return text.contains(QLatin1Char(' ')) || text.contains(QChar(0xA0));
}

} // namespace

// ---------------------------------------------------------------- fill and frame

void TrpView::FillBackground()
{
    // Outside the designer, the filled rectangle runs from the current Left and Top to edges
    // computed from SavedBounds. It therefore expects BeginDraw to have run first, as every Draw
    // here arranges.
    TrpCanvas *c = CurCanvas;
    if (!c || rpReport().IsFirstPass()) return;
    // With no fill colour, nothing is painted on prepared pages or at run time. Only the designer
    // paints such a view, and it uses white.
    if (FillColor == rpClNone && (rpObjects().DrawingPrepared || !rpObjects().Designing)) return;
    c->BkMode = bkOpaque;
    c->Brush.Style = bsSolid;
    c->Brush.Color = FillColor == rpClNone ? rpClWhite : FillColor;
    // In the designer, DrawRect is filled as it stands.
    if (rpObjects().Designing) c->FillRect(DrawRect);
    else c->FillRect(TrpRect{Left, Top, scaledRight(*this), scaledBottom(*this)});
}

void TrpView::DrawFrame()
{
    TrpCanvas *c = CurCanvas;
    if (!c || rpReport().IsFirstPass()) return;
    if (FrameTyp == rpftNone) return;
    // A frame is at least one unit wide: FrameWidth 0.4 rounds to 0 and is raised to 1.
    const int w = std::max(1, rpRound(FrameWidth));
    const int l = Left, t = Top, r = Left + Width, b = Top + Height;
    struct Seg { int bit; int x1, y1, x2, y2; bool vertical; };
    // Each segment runs one unit past the far edge (b + 1, r + 1), so lines meeting at a corner
    // overlap there and leave no gap.
    const Seg segs[] = {{rpftRight, r, t, r, b + 1, true}, {rpftLeft, l, t, l, b + 1, true},
                        {rpftBottom, l, b, r + 1, b, false}, {rpftTop, l, t, r + 1, t, false}};
    // The offset moves a line across its own direction: along x for vertical segments and along y
    // for horizontal ones.
    auto line = [c](const Seg &s, int off) {
        if (s.vertical) c->Line(s.x1 + off, s.y1, s.x2 + off, s.y2);
        else c->Line(s.x1, s.y1 + off, s.x2, s.y2 + off);
    };
    // The dashed branch changes the background mode, so the caller's mode is saved here and
    // restored once all sides are drawn.
    const TrpBkMode savedMode = c->BkMode;
    for (const Seg &s : segs) {
        if (!(FrameTyp & s.bit)) continue;
        // The colour is set again for each side because the double style leaves the pen in the
        // fill colour.
        c->Pen.Color = FrameColor;
        if (FrameStyle == rppsSolid) {
            c->Pen.Style = psSolid;
            c->Pen.Width = w;
            line(s, 0);
        } else if (FrameStyle == rppsDouble) {
            c->Pen.Style = psSolid;
            c->Pen.Width = w;
            line(s, -w);
            line(s, w);
            if (FillColor != rpClNone) {
                c->Pen.Color = FillColor;
                line(s, 0);
            }
        } else {
            // Dashed styles: one-pixel lines side by side; the gaps take the fill colour.
            c->Pen.Style = TrpPenStyle(FrameStyle);
            c->Pen.Width = 1;
            c->BkMode = FillColor == rpClNone ? bkTransparent : bkOpaque;
            c->Brush.Color = FillColor;
            // The one-unit lines are centred on the edge. For w = 3 the offsets are −1, 0 and 1;
            // for w = 4 they are −2 to 1.
            for (int k = 0; k < w; ++k) line(s, k - w / 2);
        }
    }
    c->BkMode = savedMode;
    // The pen is left solid and one unit wide for whatever draws next; its colour is not restored.
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
}

void TrpView::Draw(TrpCanvas *canvas)
{
    // Band alignment runs before BeginDraw, so the moved position is the one that gets saved and
    // scaled. The frame is drawn after the fill so the fill cannot cover it.
    ApplyBandAlign(canvas);
    BeginDraw();
    FillBackground();
    DrawFrame();
    EndDraw();
}

// ---------------------------------------------------------------- memo

void TrpMemoView::Draw(TrpCanvas *canvas)
{
    TrpObjectState &st = rpObjects();
    // Auto width applies only while prepared pages are drawn and the memo has text.
    const bool autoWidth = (Flags & rpmfAutoWidth) && st.DrawingPrepared && !Memo.isEmpty();
    if (autoWidth) {
        const int w = CalcAutoWidth(Memo, canvas);
        // The design edges are captured once, on the first draw. Later draws size from them, so
        // repeated redraws do not drift.
        if (!AutoAnchored) {
            AutoAnchored = true;
            AutoLeft = Left;
            AutoRight = Left + Width;
        }
        // For vertical text, the measured width becomes the height.
        if (Alignment & rptaVertical) Height = w;
        else {
            // right or justified: the right edge stays where it was
            Left = (Alignment & 1) ? AutoRight - w : AutoLeft;
            Width = w;
        }
    }
    ApplyBandAlign(canvas);
    // StopAtBottom is reset to false before each draw.
    StopAtBottom = false;
    ExpandedMemo = Memo;
    if (!ExpandedMemo.isEmpty()) {
        // QChar(1) marks the end of a paragraph; drawText treats such a line as last and never
        // justifies it. A lone marker as the final line is dropped.
        PreWrapped = ExpandedMemo.join(QString()).contains(QChar(1));
        if (ExpandedMemo.last() == QString(QChar(1))) ExpandedMemo.removeLast();
        const double sx = DrawScaleX, sy = DrawScaleY;
        const int ox = DrawOffsetX, oy = DrawOffsetY;
        // Lines are laid out at unit scale and zero offset, so wrapping is computed in page units
        // whatever the zoom. The drawing scale and offset are put back afterwards.
        DrawScaleX = DrawScaleY = 1;
        DrawOffsetX = DrawOffsetY = 0;
        BeginDraw();
        // The extra 100 units keep lines that were measured to fit the auto width from being
        // wrapped again.
        if (autoWidth) Width += 100;
        const QStringList lines = LayoutText();
        EndDraw();
        DrawScaleX = sx;
        DrawScaleY = sy;
        DrawOffsetX = ox;
        DrawOffsetY = oy;
        ExpandedMemo = lines;
    }
    BeginDraw();
    // In export mode, fill, frame and underlines are skipped; drawText passes each line to the
    // report's ExportText instead.
    if (!ExportMode) {
        FillBackground();
        DrawFrame();
        drawUnderlines();
    }
    if (!ExpandedMemo.isEmpty()) drawText();
    // CharExtra is reset because drawText sets it.
    if (CurCanvas) CurCanvas->CharExtra = 0;
    EndDraw();
}

void TrpMemoView::drawUnderlines()
{
    TrpCanvas *c = CurCanvas;
    if (!c || !(Flags & rpmfUnderlines)) return;
    c->Pen.Color = FrameColor;
    c->Pen.Width = std::max(1, rpRound(FrameWidth));
    c->Pen.Style = psSolid;
    // On the printer the canvas's own font height is used; on screen the height comes from the
    // font size at the vertical scale.
    const int fontPx = ToPrinter ? c->FontPixelHeight() : rpFontPixelHeight(Font.size, DrawScaleY);
    const int step = rpRound(LineSpacing * DrawScaleY) + fontPx;
    // A zero or negative step would make the loop's division meaningless, so nothing is drawn.
    if (step <= 0) return;
    // One rule is drawn per whole line step that fits. Example: step 15 and Height 60 give 4
    // rules, at Top + GapY + 15, 30, 45 and 60 (with font 13 and a 2-unit drop at scale 1).
    for (int i = 0; i < Height / step; ++i) {
        const int y = Top + GapY + i * step + fontPx + rpRound(2 * DrawScaleY);
        c->Line(Left, y, Left + Width - 1, y);
    }
}

void TrpMemoView::drawText()
{
    TrpCanvas *c = CurCanvas;
    if (!c) return;
    c->BkMode = bkTransparent;
    // A printer canvas gets the font at scale 1.0; a screen canvas gets it at the vertical drawing
    // scale.
    c->SetFont(Font, ToPrinter ? 1.0 : DrawScaleY);
    const bool vertical = Alignment & rptaVertical;
    if (vertical) c->Font.Orientation = 900;
    c->CharExtra = rpRound(CharSpacing * DrawScaleX);
    // The clip is inset 1 unit on the left, 2 on the right and 1 at the bottom.
    const TrpRect clip{DrawRect.Left + 1, DrawRect.Top, DrawRect.Right - 2, DrawRect.Bottom - 1};
    // TextHeight was measured by the unit-scale layout, so it is scaled here to drawing units.
    TextHeight = rpRound(TextHeight * DrawScaleY);
    const int savedLeft = Left, savedTop = Top;
    const int block = Alignment & (rptaMiddle | rptaDown);
    const int align = Alignment & 7;
    if (block) {
        if (!vertical && !StopAtBottom) {
            // Middle alignment centres the text block. Example: DrawRect height 100 and TextHeight
            // 40 move Top down by 30.
            if (block == rptaMiddle) Top = Top + (DrawRect.height() - TextHeight) / 2;
            else Top = DrawRect.Bottom - TextHeight - 1;
        } else if (vertical) {
            if (block == rptaMiddle) Left = Left + (DrawRect.width() - TextHeight) / 2;
            else Left = DrawRect.Right - TextHeight;
        }
    }
    const int fontPx = c->FontPixelHeight();
    const qsizetype n = ExpandedMemo.size();
    LinesDrawn = 0;
    TrpReportLink &report = rpReport();
    // For several lines, the first loses its bottom frame, the last its top and the middle ones
    // both, so the exporter sees one frame around the whole block. Vertical text exports with no
    // frame.
    auto frameFor = [&](qsizetype i) {
        if (vertical) return 0;
        int f = FrameTyp;
        if (n > 1) {
            if (i == 0) f &= ~rpftBottom;
            else if (i == n - 1) f &= ~rpftTop;
            else f &= ~(rpftTop | rpftBottom);
        }
        return f;
    };
    if (!vertical) {
        // the lines keep their place; only their reading order turns
        const bool savedRtl = c->RightToLeft;
        // Only the reading order follows the flag; x positions are computed as for left-to-right
        // text.
        c->RightToLeft = (Flags & rpmfRTLReading) != 0;
        int y = Top + GapY;
        const int step = rpRound(LineSpacing * DrawScaleY) + fontPx;
        for (qsizetype i = 0; i < n; ++i) {
            // When StopAtBottom is set, a line whose step would pass the clip bottom ends the
            // drawing.
            if (StopAtBottom && y + step > clip.Bottom) break;
            QString text = ExpandedMemo[i];
            const bool last = text.endsWith(QChar(1));
            text.remove(QChar(1));
            // Only the alignments that place the text by its width measure it.
            const bool byWidth = align == rptaRight || align == rptaCenter || (align == rptaJustify && !ExportMode);
            const int tw = byWidth ? c->TextWidth(text) : 0;
            int x = Left + GapX;
            // Centre example: width 100, GapX 2 and text width 40 give x = Left + 2 + 28 = Left +
            // 30.
            if (align == rptaRight) x = Left + DrawRect.width() - GapX - tw - 1;
            else if (align == rptaCenter) x = Left + GapX + (DrawRect.width() - 2 * GapX - tw) / 2;
            if (ExportMode) {
                report.ExportText(DrawRect, x, y, this, frameFor(i), text);
            } else if (align == rptaJustify && !last && hasBlank(text)) {
                // The free width left after the text is spread over the blanks.
                c->TextOutJustified(clip, x, y, text, DrawRect.width() - 2 * GapX - tw);
            } else {
                c->TextRect(clip, x, y, text);
            }
            ++LinesDrawn;
            y += step;
        }
        c->RightToLeft = savedRtl;
    } else {
        int x = Left + GapX;
        const int step = rpRound(LineSpacing * DrawScaleX) + fontPx;
        for (qsizetype i = 0; i < n; ++i) {
            QString text = ExpandedMemo[i];
            const bool last = text.endsWith(QChar(1));
            text.remove(QChar(1));
            // Vertical lines use alignment codes 5, 6 and 7 to place the text along the view's
            // height. Without one, a line starts GapY above the bottom. Code 5 starts the text
            // width below the top gap, code 6 centres it, and code 7 starts at Top plus height
            // minus GapY.
            const bool byWidth = align == 5 || align == 6 || (align == 7 && !ExportMode);
            const int tw = byWidth ? c->TextWidth(text) : 0;
            int y = DrawRect.Bottom - GapY;
            if (align == 5) y = Top + GapY + tw;
            else if (align == 6) y = DrawRect.Bottom - GapY - (DrawRect.height() - 2 * GapY - tw) / 2 - 1;
            else if (align == 7) y = Top + DrawRect.height() - GapY;
            if (ExportMode) report.ExportText(DrawRect, x, y, this, 0, text);
            else if (align == 7 && !last && hasBlank(text))
                c->TextOutJustified(clip, x, y, text, DrawRect.height() - 2 * GapY - tw);
            else c->TextRect(clip, x, y, text);
            ++LinesDrawn;
            x += step;
        }
    }
    // Left and Top were moved by block alignment and are restored here.
    Left = savedLeft;
    Top = savedTop;
    // The orientation is reset so later text on the shared canvas is horizontal.
    c->Font.Orientation = 0;
}

void TrpMemoView::ExportData()
{
    TrpView::ExportData();
    // The base export runs first. The memo is then drawn on the measuring canvas in export mode,
    // so each line reaches ExportText. The flag is cleared on both normal and exceptional exit.
    ExportMode = true;
    try {
        Draw(&rpMeasuringCanvas());
    } catch (...) {
        ExportMode = false;
        throw;
    }
    ExportMode = false;
}

// ---------------------------------------------------------------- other views

void TrpPictureView::Draw(TrpCanvas *canvas)
{
    // Fill is drawn before the picture and the frame after it, so the frame stays visible over the
    // image.
    ApplyBandAlign(canvas);
    BeginDraw();
    FillBackground();
    // A metafile is always stretched into its target, and played there at the
    // device's resolution; an icon is not printed.
    if (CurCanvas && Picture.Metafile) CurCanvas->StretchDraw(PictureTarget(), *Picture.Metafile);
    else if (CurCanvas && !Picture.Image.isNull() && !(ToPrinter && Picture.Kind == rppkIcon))
        CurCanvas->StretchDraw(PictureTarget(), Picture.Image);
    DrawFrame();
    EndDraw();
}

void TrpLineView::Draw(TrpCanvas *canvas)
{
    ApplyBandAlign(canvas);
    // Orient runs after alignment and before BeginDraw saves the geometry.
    Orient();
    BeginDraw();
    DrawFrame();
    EndDraw();
}

// ---------------------------------------------------------------- dialog controls

// TrpControl::Draw paints a widget: it lives with the windows.

void TrpNonVisualControl::Draw(TrpCanvas *canvas)
{
    // The size is fixed at 28: the 24-unit icon plus a 2-unit raised edge on each side, inside
    // DrawRect.
    Width = Height = 28;
    ApplyBandAlign(canvas);
    BeginDraw();
    if (TrpCanvas *c = CurCanvas) {
        c->BkMode = bkOpaque;
        c->Brush.Style = bsSolid;
        c->Brush.Color = rpClBtnFace;
        c->FillRect(DrawRect);
        // a raised edge: light outer and inner lines at the top left, dark ones at the bottom right
        const TrpRect r = DrawRect;
        auto edge = [c](const TrpRect &e, TrpColor light, TrpColor dark) {
            c->Pen.Style = psSolid;
            c->Pen.Width = 1;
            c->Pen.Color = light;
            c->Line(e.Left, e.Bottom - 1, e.Left, e.Top);
            c->Line(e.Left, e.Top, e.Right - 1, e.Top);
            c->Pen.Color = dark;
            c->Line(e.Right - 1, e.Top, e.Right - 1, e.Bottom - 1);
            // The dark bottom line ends at e.Left − 1, so it also covers the corner pixel at the
            // bottom left.
            c->Line(e.Right - 1, e.Bottom - 1, e.Left - 1, e.Bottom - 1);
        };
        edge(r, rpClWhite, rpClBlack);
        // The inner edge is inset by one unit, with softer light and dark tones.
        edge(TrpRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, 0xE3E3E3, 0x808080);
        if (!IconBitmap.isNull())
            c->StretchDraw(TrpRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}, IconBitmap);
    }
    EndDraw();
}

const QImage &rpNonVisualIcon()
{
    // The icon is built once, on first use, and shared by every caller.
    static const QImage icon = [] {
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setPen(QColor(64, 64, 64));
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(3, 5, 17, 14);
        p.setBrush(QColor(0, 90, 170));
        p.drawRect(6, 8, 5, 5);
        p.drawLine(13, 9, 17, 9);
        p.drawLine(13, 12, 17, 12);
        p.drawLine(6, 15, 17, 15);
        return img;
    }();
    return icon;
}

// Band and subreport views show themselves only in a designer.
void TrpBandView::Draw(TrpCanvas *canvas) { CurCanvas = canvas; }
void TrpSubReportView::Draw(TrpCanvas *canvas) { CurCanvas = canvas; }

// ---------------------------------------------------------------- prepared pages

void TrpEMFPages::DrawPage(int index, TrpCanvas *canvas, const QRect &rect)
{
    TrpPreparedPage *e = GetPage(index);
    // The message counts pages from 1.
    if (!e) throw kv::Error(kv::uiText("There is no prepared page %1").arg(index + 1));
    if (!canvas) return;
    const bool screen = canvas->Kind() == TrpCanvasKind::Screen;
    // The preview keeps objects only of the pages it shows; printing and
    // exporting draw any page.
    if (!e->Visible && screen) {
        // A preview page that is not visible releases its unpacked objects and draws nothing.
        e->UnpackedPage.reset();
        return;
    }
    // A page is kept unpacked afterwards only if it already was or it is visible. Pages that
    // printing or exporting unpacked are released after drawing.
    const bool keep = e->UnpackedPage != nullptr || e->Visible;
    TrpObjectState &st = rpObjects();
    // The module state is switched to prepared drawing and restored on every exit, including
    // exceptions.
    const bool savedPrepared = st.DrawingPrepared;
    TrpPage *savedPage = st.CurPage;
    st.DrawingPrepared = true;
    try {
        TrpPage *page = UnpackPage(index);
        st.CurPage = page;
        // The scale is the target rectangle over the page size. A 2100-unit page drawn into 1050
        // pixels gives 0.5; a zero page size gives 1.
        const double kx = e->PageMetrics.Width > 0 ? double(rect.width()) / e->PageMetrics.Width : 1;
        const double ky = e->PageMetrics.Height > 0 ? double(rect.height()) / e->PageMetrics.Height : 1;
        for (const auto &v : page->Views()) {
            if (screen) {
                // Bounds are tested with a 10-unit margin, so a view whose drawing reaches a
                // little past its bounds is not skipped. Only screen canvases are tested.
                const TrpRect r{rpRound(v->Left * kx) + rect.left() - 10, rpRound(v->Top * ky) + rect.top() - 10,
                                rpRound((v->Left + v->Width) * kx) + rect.left() + 10,
                                rpRound((v->Top + v->Height) * ky) + rect.top() + 10};
                if (!canvas->RectVisible(r)) continue;
            }
            // Each view receives this page's scale, offset and printer flag before it draws.
            v->DrawScaleX = kx;
            v->DrawScaleY = ky;
            v->DrawOffsetX = rect.left();
            v->DrawOffsetY = rect.top();
            v->ToPrinter = canvas->IsPrinter();
            v->Draw(canvas);
        }
    } catch (...) {
        st.DrawingPrepared = savedPrepared;
        st.CurPage = savedPage;
        throw;
    }
    st.DrawingPrepared = savedPrepared;
    st.CurPage = savedPage;
    if (!keep) e->UnpackedPage.reset();
}
