/*
 * Draws one tab of a cutting map as a sheet widget with a child widget for each part, off-cut and
 * mill line, each placed by converting its millimetre rectangle to pixels with the sheet's ratio.
 * The children read their data through the sheet's tab by index on every paint. The sheet makes
 * them lazily, on first show or on a ratio change once made, and marks them stale so they are
 * re-placed before use. Hit tests, hints and context menus all go through the sheet, whose
 * OnItemMenu callback gets the item's kind and index.
 */
#include "app/results/mapctrls.h"

#include "app/results/maptext.h"
#include "platform/ui.h"
#include "widgets/gwcolors.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

using namespace kv;

namespace {

QColor Qc(MapColor c) { return gw::toQColor(gw::Color(c)); }

// Each op is drawn between save and restore so its clip and rotation do not leak into the next
// one; op.y is the top of the text, so the ascent is added to reach the baseline.
void DrawTexts(QPainter &p, const std::vector<TextOp> &ops)
{
    const QFontMetrics fm(p.font());
    for (const TextOp &op : ops) {
        p.save();
        if (!op.clip.isNull())
            p.setClipRect(op.clip);
        // Turned text reads upward from (x, y), with its line height lying to the right of x.
        if (op.turned) {
            p.translate(op.x, op.y);
            p.rotate(-90);
            p.drawText(0, fm.ascent(), op.text);
        } else {
            p.drawText(op.x, op.y + fm.ascent(), op.text);
        }
        p.restore();
    }
}

} // namespace

// Rounds to the nearest pixel, turns NaN or infinity into 0 and clamps to plus or minus a million
// so the int conversion cannot overflow; e.g. 2800 mm at ratio 0.25 gives 700, and 1e9 mm at ratio
// 1 gives 1000000.
int ToPixels(int32_t mm, double ratio)
{
    const double v = std::nearbyint(double(mm) * ratio);
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -1e6, 1e6));
}

// --- items -------------------------------------------------------------------

TMapItemCtrl::TMapItemCtrl(TSheetCtrl *sheet, MapItemKind kind, int index)
    : QWidget(sheet), m_sheet(sheet), m_kind(kind), m_index(index)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Positions may be negative, but sizes are clamped to zero.
void TMapItemCtrl::place(int32_t left, int32_t top, int32_t w, int32_t h, double ratio)
{
    setGeometry(ToPixels(left, ratio), ToPixels(top, ratio), std::max(0, ToPixels(w, ratio)),
                std::max(0, ToPixels(h, ratio)));
}

bool TMapItemCtrl::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        // Hints are made when asked, so loaded maps have them as fresh ones do.
        auto *he = static_cast<QHelpEvent *>(e);
        if (m_sheet->Document().Display.ShowHints)
            QToolTip::showText(he->globalPos(), MessageDisplayText(m_sheet->HintOf({m_kind, m_index})), this);
        else
            QToolTip::hideText();
        // Consumed in both branches, so QWidget never shows a tooltip of its own for the item.
        return true;
    }
    return QWidget::event(e);
}

void TMapItemCtrl::contextMenuEvent(QContextMenuEvent *e)
{
    // Items and the sheet share one callback, so a single handler serves every kind of item.
    if (m_sheet->OnItemMenu)
        m_sheet->OnItemMenu(m_sheet, {m_kind, m_index}, e->globalPos());
}

TDetalCtrl::TDetalCtrl(TSheetCtrl *sheet, int index) : TMapItemCtrl(sheet, MapItemKind::Detal, index)
{
    setObjectName(QStringLiteral("TDetalCtrl%1").arg(index));
}

// Looks the part up by index each time rather than keeping a copy, so m_index must stay within the
// tab's Parts.
const MapPart &TDetalCtrl::Part() const { return m_sheet->Tab().Parts[size_t(m_index)]; }

void TDetalCtrl::ApplyRatio(double ratio)
{
    const MapPart &p = Part();
    place(p.RealLeft, p.RealTop, p.RealWidth, p.RealHeight, ratio);
}

void TDetalCtrl::paintEvent(QPaintEvent *)
{
    const MapPart &part = Part();
    const int w = width(), h = height();
    QPainter p(this);
    // The last column and row stay the sheet's: a line between neighbours.
    p.fillRect(QRect(0, 0, w - 1, h - 1), Qc(part.BrushColor));
    for (const BorderMark &m : LayoutBorderMarks(part, w, h)) {
        QPen pen(Qc(m.color));
        // Border marks are drawn as 3-pixel lines in the colour each mark carries.
        pen.setWidth(3);
        p.setPen(pen);
        p.drawLine(m.x1, m.y1, m.x2, m.y2);
    }
    p.setFont(m_sheet->MapFont());
    p.setPen(Qc(MapColor(m_sheet->Document().Display.Font.color)));
    DrawTexts(p, LayoutDetalText(part, w, h, FontMeasure(p.font())));
}

TScrapCtrl::TScrapCtrl(TSheetCtrl *sheet, int index) : TMapItemCtrl(sheet, MapItemKind::Scrap, index)
{
    setObjectName(QStringLiteral("TScrapCtrl%1").arg(index));
}

const MapScrap &TScrapCtrl::Scrap() const { return m_sheet->Tab().Scraps[size_t(m_index)]; }

void TScrapCtrl::ApplyRatio(double ratio)
{
    const MapScrap &s = Scrap();
    place(s.RealLeft, s.RealTop, s.RealWidth, s.RealHeight, ratio);
}

void TScrapCtrl::paintEvent(QPaintEvent *)
{
    const MapScrap &s = Scrap();
    QPainter p(this);
    // Unlike a part, an off-cut fills its whole rectangle, without the dividing line.
    p.fillRect(rect(), Qc(s.Color));
    p.setFont(m_sheet->MapFont());
    p.setPen(Qc(MapColor(m_sheet->Document().Display.Font.color)));
    DrawTexts(p, LayoutScrapText(s, width(), height(), FontMeasure(p.font())));
}

TMillLineCtrl::TMillLineCtrl(TSheetCtrl *sheet, int index) : TMapItemCtrl(sheet, MapItemKind::MillLine, index)
{
    setObjectName(QStringLiteral("TMillLineCtrl%1").arg(index));
}

const MapCut &TMillLineCtrl::Cut() const { return m_sheet->Tab().Cuts[size_t(m_index)]; }

void TMillLineCtrl::ApplyRatio(double ratio)
{
    const MapCut &c = Cut();
    place(c.RealLeft, c.RealTop, c.RealWidth, c.RealHeight, ratio);
    // A kerf thinner than a pixel still shows as a line.
    if (c.MillOrient && height() == 0 && c.RealHeight > 0)
        resize(width(), 1);
    if (!c.MillOrient && width() == 0 && c.RealWidth > 0)
        resize(1, height());
    // Cuts not marked Visible stay hidden, which also keeps them out of HitTest.
    setVisible(c.Visible);
}

void TMillLineCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qc(Cut().Color));
}

// --- sheet -------------------------------------------------------------------

TSheetCtrl::TSheetCtrl(MapDocument &doc, int tab, QWidget *parent) : QWidget(parent), m_doc(doc), m_tab(tab)
{
    setObjectName(QStringLiteral("TSheetCtrl"));
    // A 4-pixel margin inside the parent; the size set here is replaced at once by SetRatio.
    move(4, 4);
    resize(20, 20);
    SetRatio(1.0);
}

void TSheetCtrl::ensureItems() const
{
    // Const so that Items and HitTest can build the children on demand.
    auto *self = const_cast<TSheetCtrl *>(this);
    if (!m_made) {
        m_made = true;
        const MapTab &t = Tab();
        m_items.reserve(qsizetype(t.Parts.size() + t.Scraps.size() + t.Cuts.size()));
        // Children are made in the order parts, off-cuts, cuts, so cuts paint on top and HitTest
        // finds them first.
        for (int i = 0; i < int(t.Parts.size()); ++i)
            m_items << new TDetalCtrl(self, i);
        for (int i = 0; i < int(t.Scraps.size()); ++i)
            m_items << new TScrapCtrl(self, i);
        for (int i = 0; i < int(t.Cuts.size()); ++i)
            m_items << new TMillLineCtrl(self, i);
        // Forces the block below, so new children are placed at the current ratio right away.
        m_stale = true;
        // Children made for a sheet already on screen are shown by hand.
        if (isVisible())
            for (TMapItemCtrl *c : m_items)
                if (c->Kind() != MapItemKind::MillLine)
                    c->show();
    }
    if (m_stale) {
        m_stale = false;
        for (TMapItemCtrl *c : m_items)
            c->ApplyRatio(m_ratio);
    }
}

QList<TMapItemCtrl *> TSheetCtrl::Items() const
{
    ensureItems();
    return m_items;
}

void TSheetCtrl::setSheetSize()
{
    const MapTab &t = Tab();
    resize(std::max(0, ToPixels(t.RealWidth, m_ratio)), std::max(0, ToPixels(t.RealHeight, m_ratio)));
}

void TSheetCtrl::SetRatio(double ratio)
{
    // A zero, negative or non-finite ratio falls back to 1.0.
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1.0;
    m_ratio = ratio;
    setSheetSize();
    m_stale = true;
    // A sheet never shown makes its children when it is.
    if (m_made || isVisible())
        ensureItems();
}

void TSheetCtrl::ScaleTo(double ratio)
{
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1.0;
    // Returns early when nothing changed; while the sheet is hidden, m_stale stays set until Show,
    // Items or HitTest lays the children out.
    if (ratio == m_ratio && !m_stale)
        return;
    m_ratio = ratio;
    setSheetSize();
    m_stale = true;
    if (isVisible())
        ensureItems();
}

void TSheetCtrl::SyncFromDocument()
{
    // Only children already made are touched; unmade ones read the document when they are created.
    for (TMapItemCtrl *c : m_items) {
        if (c->Kind() == MapItemKind::MillLine)
            c->setVisible(Tab().Cuts[size_t(c->Index())].Visible);
        c->update();
    }
    update();
}

QFont TSheetCtrl::MapFont() const
{
    QFont f = m_doc.Display.Font.toQFont();
    return f;
}

void TSheetCtrl::SetMapFont(const QFont &f)
{
    // The font is stored in the shared document, so every sheet of it paints with it; it goes
    // through HeldFont before the repaint.
    m_doc.Display.Font.setFromQFont(f);
    m_doc.Display.Font = MapDisplay::HeldFont(m_doc.Display.Font);
    SyncFromDocument();
}

MapHit TSheetCtrl::HitTest(const QPoint &pos) const
{
    // A point outside gives the default MapHit; a point inside but over no visible child gives the
    // sheet itself with its tab index.
    if (!rect().contains(pos))
        return {};
    ensureItems();
    // Later children lie on top.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        const TMapItemCtrl *c = m_items[i];
        // isVisibleTo skips hidden mill lines, so a hidden cut never takes a click from the part
        // under it.
        if (c->isVisibleTo(this) && c->geometry().contains(pos))
            return {c->Kind(), c->Index()};
    }
    return {MapItemKind::Sheet, m_tab};
}

QString TSheetCtrl::HintOf(const MapHit &hit) const
{
    const MapTab &t = Tab();
    switch (hit.kind) {
    case MapItemKind::Detal:
        return DetalHint(t.Parts[size_t(hit.index)]);
    case MapItemKind::Scrap:
        return ScrapHint(t.Scraps[size_t(hit.index)]);
    case MapItemKind::MillLine:
        return MillHint(t.Cuts[size_t(hit.index)]);
    default:
        return QString();
    }
}

QString TSheetCtrl::HintAt(const QPoint &pos) const { return HintOf(HitTest(pos)); }

void TSheetCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qc(Tab().Color));
}

bool TSheetCtrl::event(QEvent *e)
{
    // Shown (its tab chosen, the window opened): children made and laid out.
    if (e->type() == QEvent::Show)
        ensureItems();
    if (e->type() == QEvent::ToolTip) {
        // The sheet's background has no hint: any open tooltip is hidden and the event is
        // consumed.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void TSheetCtrl::contextMenuEvent(QContextMenuEvent *e)
{
    if (OnItemMenu)
        OnItemMenu(this, {MapItemKind::Sheet, m_tab}, e->globalPos());
}
