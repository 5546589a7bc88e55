/*
 * Lays out a toolbar's child widgets in a row or column, wraps them onto several lines when
 * floating, offers snapped frame sizes while a floating bar is resized, and provides the separator
 * widget that splits items into groups. m_items keeps the children in order: childEvent keeps it
 * in step, and purgeItems or Items filter out entries that are gone. LayoutContents reads those
 * items, places them through PlaceChild, and records the wrap lines that PaintFloatingExtras
 * draws. A resize drag runs SizingStarted, then AdjustSizingRect on each move, then SizingEnded,
 * all sharing m_sizing. The wrap width m_floatingRightX is saved and restored through
 * Write/ReadExtraPositions.
 */
#include "toolbars/toolbar.h"

#include "platform/bounds.h"
#include "platform/error.h"
#include "toolbars/dock.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace kv::tb;
using kv::gw::toQColor;

TCustomToolbar::TCustomToolbar(QWidget *parent)
    : TCustomToolWindow(parent)
{
    // The base constructor leaves the widget without a parent. The parent is applied here through
    // SetParentControl, which accepts only a dock or a top-level window and throws for anything
    // else.
    if (parent)
        SetParentControl(parent);
}

TCustomToolbar::~TCustomToolbar() = default;

void TCustomToolbar::SetFloatingRightX(int v)
{
    // 0 wraps nowhere; a width past the screen is as good as none.
    v = std::clamp(v, 0, kv::bounds::kMostScreenCoord);
    // An unchanged value is ignored. Only a floating layout reads the wrap width, so a docked bar
    // just stores the new value without a relayout.
    if (v == m_floatingRightX)
        return;
    m_floatingRightX = v;
    if (!Docked())
        Relayout();
}

// Drops entries whose guard is empty (the widget was destroyed) or whose widget now has another
// parent, so later loops can dereference every remaining entry.
void TCustomToolbar::purgeItems()
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [this](const QPointer<QWidget> &w) { return !w || w->parentWidget() != this; }),
                  m_items.end());
}

// Applies the same filter as purgeItems without touching m_items, giving a read-only list of live
// children in item order.
std::vector<QWidget *> TCustomToolbar::Items() const
{
    std::vector<QWidget *> v;
    for (const auto &w : m_items)
        if (w && w->parentWidget() == this)
            v.push_back(w);
    return v;
}

void TCustomToolbar::childEvent(QChildEvent *e)
{
    if (e->added() && e->child()->isWidgetType()) {
        auto *w = static_cast<QWidget *>(e->child());
        // An earlier entry for the same widget is removed first, so a widget added again appears
        // once, at the end of the order.
        m_items.erase(std::remove(m_items.begin(), m_items.end(), w), m_items.end());
        m_items.emplace_back(w);
    } else if (e->removed()) {
        // A child being destroyed is no widget any more: found by its address,
        // never cast (its guard is already empty then).
        const QObject *gone = e->child();
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                     [gone](const QPointer<QWidget> &p) {
                                         return !p || static_cast<const QObject *>(p.data()) == gone;
                                     }),
                      m_items.end());
    }
    // The base handler posts a LayoutRequest for widget children, so adding or removing an item
    // leads to a later relayout.
    TCustomToolWindow::childEvent(e);
}

void TCustomToolbar::SortItemsByPosition()
{
    purgeItems();
    const bool vertical = GetDockOrientation(DockedTo()) == doVertical;
    // The stable sort keeps the earlier relative order of items that share a coordinate.
    std::stable_sort(m_items.begin(), m_items.end(), [vertical](const QPointer<QWidget> &a, const QPointer<QWidget> &b) {
        return vertical ? a->y() < b->y() : a->x() < b->x();
    });
}

bool TCustomToolbar::PassesMouseToDrag(QWidget *child)
{
    // Separators are the only children reported here; every other child is reported false.
    return qobject_cast<TToolbarSep *>(child) != nullptr;
}

void TCustomToolbar::GetCapabilities(bool &useStandardAlign, bool &cornerSizing, bool &clipCursor)
{
    // A toolbar switches off all three capabilities that the base tool window switches on. With
    // cornerSizing off, FrameHitTest reports only plain edges and never corners.
    useStandardAlign = cornerSizing = clipCursor = false;
}

// The thickness is the largest cross-axis size among visible, non-separator items, with a floor of
// 8. For example, horizontal items 22 and 16 tall give 22, and a bar with no such items gives 8.
int TCustomToolbar::GetBarThickness(TDockOrientation orientation)
{
    int t = 8;
    for (QWidget *w : Items()) {
        if (w->isHidden() || qobject_cast<TToolbarSep *>(w))
            continue;
        t = std::max(t, orientation == doVertical ? w->width() : w->height());
    }
    return t;
}

// Places the visible items in order along the bar and returns the client size they need. With
// moveControls false it only measures. The second parameter is ignored: the orientation comes from
// target, and a null target means floating.
QSize TCustomToolbar::LayoutContents(bool moveControls, TDockOrientation, TDock *target)
{
    const TDockOrientation o = GetDockOrientation(target);
    const bool floating = target == nullptr;
    const bool vertical = o == doVertical;
    purgeItems();
    const std::vector<QWidget *> all = Items();

    int limit = INT_MAX;
    if (floating && m_floatingRightX != 0) {
        int widest = 0;
        for (QWidget *w : all)
            if (!qobject_cast<TToolbarSep *>(w))
                widest = std::max(widest, w->width());
        // The limit never drops below the widest item plus 8, so any single item fits on a line.
        // For example, a wrap width of 30 with a 40-wide button gives a limit of 48.
        limit = std::max(m_floatingRightX, widest + 8);
    }
    // t is the step from one wrapped line to the next. u, the cross size each item is centred in,
    // grows to the row's thickness when the bar is laid out on its current dock.
    const int t = GetBarThickness(o);
    int u = t;
    if (target && target == DockedTo())
        u = std::max(t, target->RowThickness(DockRow(), this));

    std::vector<QWidget *> items;
    for (QWidget *w : all)
        if (!w->isHidden())
            items.push_back(w);

    // Groups end after each separator.
    std::vector<std::vector<QWidget *>> groups;
    for (QWidget *w : items) {
        // A new group starts whenever the previous group ended with a separator, so each separator
        // closes its group.
        if (groups.empty() || qobject_cast<TToolbarSep *>(groups.back().back()))
            groups.emplace_back();
        groups.back().push_back(w);
    }

    // A floating layout adds margins of 2 and 1 across and 4 and 4 along. A docked layout adds
    // none.
    const int startAcross = floating ? 2 : 0, endAcross = floating ? 1 : 0;
    const int startAlong = floating ? 4 : 0, endAlong = floating ? 4 : 0;
    int across = startAcross, along = startAlong, longest = startAlong;
    if (items.empty())
        longest = startAlong + 8;
    // m_wrapLines is rebuilt only on a placing pass, so measuring passes from computeCandidates
    // leave the painted lines unchanged.
    if (moveControls)
        m_wrapLines.clear();

    auto lengthOf = [vertical](QWidget *w) {
        if (auto *s = qobject_cast<TToolbarSep *>(w))
            return vertical ? s->SizeVert() : s->SizeHorz();
        return vertical ? w->height() : w->width();
    };

    bool wrapPending = false;
    TToolbarSep *prevSep = nullptr;   // separator that ended the previous group
    int longestBeforePrevSep = 0;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const auto &g = groups[gi];
        // The group length leaves out its separator, so whether a group fits depends only on its
        // controls.
        int groupLen = 0;
        for (QWidget *w : g)
            if (!qobject_cast<TToolbarSep *>(w))
                groupLen += lengthOf(w);
        // A whole group moves to a new line when it would cross the limit, or when the previous
        // group had to break inside itself. The long long sum avoids overflow against an INT_MAX
        // limit. For example, along 100, group 60 and endAlong 4 give 164, which is more than a
        // limit of 150, so the group wraps.
        if (floating && (wrapPending || (long long)along + groupLen + endAlong > limit)) {
            along = startAlong;
            if (gi != 0) {
                // Between groups the step is t + 6, which leaves room for the wrap line that
                // PaintFloatingExtras draws 3 to 4 pixels above the new line.
                across += t + 6;
                if (prevSep) {
                    // The separator that ended the previous group now sits at a line end. The
                    // longest extent is rolled back to the value before it, the separator is given
                    // zero width so its paintEvent draws nothing, and a wrap line is recorded at
                    // the new line together with the separator's blank flag.
                    longest = longestBeforePrevSep;
                    if (moveControls) {
                        QRect r = prevSep->geometry();
                        prevSep->resize(0, r.height());
                        m_wrapLines.push_back({across, prevSep->Blank()});
                    }
                }
            }
            wrapPending = false;
        }
        longest = std::max(longest, along);
        int x = along;
        prevSep = nullptr;
        for (QWidget *w : g) {
            auto *sep = qobject_cast<TToolbarSep *>(w);
            const int len = lengthOf(w);
            // A group longer than a whole line breaks inside itself. That break steps across by
            // only t and records no wrap line, and it forces the next group onto a fresh line.
            if (!sep && floating && (long long)x + len + endAlong > limit) {
                x = startAlong;
                across += t;
                wrapPending = true;
            }
            // Records the extent before the separator is added, for the rollback done when the
            // following group wraps.
            if (sep)
                longestBeforePrevSep = longest;
            QRect r;
            if (!vertical) {
                // A separator spans the full cross size u, while every other item is centred in
                // it. For example, with u 24 a button 16 high is offset by 4.
                r = sep ? QRect(x, across, sep->SizeHorz(), u)
                        : QRect(x, across + (u - w->height()) / 2, w->width(), w->height());
            } else {
                r = sep ? QRect(across, x, u, sep->SizeVert())
                        : QRect(across + (u - w->width()) / 2, x, w->width(), w->height());
            }
            if (moveControls)
                PlaceChild(w, r);
            x += len;
            longest = std::max(longest, x);
            if (sep)
                prevSep = sep;
        }
        along = x;
    }
    const int alongSize = longest + endAlong;
    // across is the start of the last line, so one line thickness t and the end margin are added
    // to reach the full size.
    const int acrossSize = across + t + endAcross;
    // A placed floating layout repaints so that the new wrap lines show.
    if (moveControls && floating)
        update();
    // The along and across sizes are swapped for a vertical bar.
    return vertical ? QSize(acrossSize, alongSize) : QSize(alongSize, acrossSize);
}

void TCustomToolbar::PaintFloatingExtras(QPainter &p)
{
    const QRect client = ClientRect();
    for (const WrapLine &l : m_wrapLines) {
        if (l.blank)
            continue;
        p.setPen(toQColor(kv::gw::clBtnShadow));
        p.drawLine(client.left() + 1, client.top() + l.across - 4, client.left() + client.width() - 2, client.top() + l.across - 4);
        p.setPen(toQColor(kv::gw::clBtnHighlight));
        p.drawLine(client.left() + 1, client.top() + l.across - 3, client.left() + client.width() - 2, client.top() + l.across - 3);
    }
}

void TCustomToolbar::ReadExtraPositions(const TPositionReadIntProc &readInt, const TPositionReadStringProc &)
{
    // A missing entry reads as 0, which means no wrapping. SetFloatingRightX clamps the value and
    // relays out a floating bar.
    SetFloatingRightX(readInt(objectName(), QStringLiteral("FloatRightX"), 0));
}

void TCustomToolbar::WriteExtraPositions(const TPositionWriteIntProc &writeInt, const TPositionWriteStringProc &)
{
    writeInt(objectName(), QStringLiteral("FloatRightX"), m_floatingRightX);
}

// ---------------------------------------------------------------- sizing

std::vector<TCustomToolbar::Candidate> TCustomToolbar::computeCandidates(TToolWindowHit edge)
{
    // Builds every distinct floating size that wrapping can give. The first is the unwrapped
    // layout, recorded with wrap 0; after that, trial limits step down from one below that width
    // while the limit is above 7.
    std::vector<Candidate> c;
    const int saved = m_floatingRightX;
    m_floatingRightX = 0;
    QSize s = LayoutContents(false, doNone, nullptr);
    c.push_back({s, 0});
    for (int i = s.width() - 1; i > 7;) {
        m_floatingRightX = i;
        QSize r = LayoutContents(false, doNone, nullptr);
        // A layout wider than its limit means the widest item sets a floor, so no narrower wrap
        // exists and the search stops.
        if (r.width() > i)
            break;
        // An exact fit becomes a candidate. If the previous wrapped candidate has the same height,
        // that wider entry is replaced, so each height keeps its narrowest width. The first,
        // unwrapped entry is never removed.
        if (r.width() == i) {
            if (c.size() > 1 && c.back().size.height() == r.height())
                c.pop_back();
            bool present = std::any_of(c.begin(), c.end(), [&](const Candidate &k) { return k.size == r; });
            if (!present)
                c.push_back({r, r.width()});
            --i;
        } else {
            // A layout narrower than the limit jumps i down to that width, because every limit in
            // between gives the same layout.
            i = r.width();
        }
    }
    m_floatingRightX = saved;
    const QMargins fm = FloatingFrameMargins();
    // After m_floatingRightX is restored, the candidates become outer sizes by adding the floating
    // frame margins.
    for (Candidate &k : c)
        k.size += QSize(fm.left() + fm.right(), fm.top() + fm.bottom());
    const bool byHeight = edge == htTop || edge == htBottom;
    // The candidates are sorted largest first along the dragged axis; the stable sort keeps
    // discovery order for ties.
    std::stable_sort(c.begin(), c.end(), [byHeight](const Candidate &a, const Candidate &b) {
        return byHeight ? a.size.height() > b.size.height() : a.size.width() > b.size.width();
    });
    return c;
}

std::vector<QSize> TCustomToolbar::SizingCandidates() const
{
    // The const_cast is needed because computeCandidates sets m_floatingRightX for its trial
    // layouts and restores it before returning. htRight makes the list sorted by width.
    auto *self = const_cast<TCustomToolbar *>(this);
    std::vector<QSize> v;
    for (const Candidate &c : self->computeCandidates(htRight))
        v.push_back(c.size);
    return v;
}

void TCustomToolbar::SizingStarted(TToolWindowHit edge)
{
    m_sizing = std::make_unique<SizingData>();
    m_sizing->edge = edge;
    m_sizing->candidates = computeCandidates(edge);
    m_sizing->chosenWrap = m_floatingRightX;
    const bool byHeight = edge == htTop || edge == htBottom;
    auto extent = [byHeight](const QSize &s) { return byHeight ? s.height() : s.width(); };
    const int cur = extent(size());
    // The threshold is a dead zone around the current size. It starts at 12 and, when the current
    // size is a candidate, is cut to one less than the gap to each neighbouring candidate. For
    // example, with current 100 and neighbours 120 and 80 it stays 12, but with a neighbour at 105
    // it becomes 4. The result is never below 0.
    int th = 12;
    const auto &cs = m_sizing->candidates;
    for (size_t i = 0; i < cs.size(); ++i) {
        if (cs[i].size != size())
            continue;
        if (i > 0)
            th = std::min(th, extent(cs[i - 1].size) - cur - 1);
        if (i + 1 < cs.size())
            th = std::min(th, cur - extent(cs[i + 1].size) - 1);
    }
    m_sizing->threshold = std::max(th, 0);
}

void TCustomToolbar::AdjustSizingRect(QRect &newRect, const QRect &startRect)
{
    if (!m_sizing || m_sizing->candidates.empty())
        return;
    SizingData &sd = *m_sizing;
    const bool byHeight = sd.edge == htTop || sd.edge == htBottom;
    auto extent = [byHeight](const QSize &s) { return byHeight ? s.height() : s.width(); };
    int wanted = byHeight ? newRect.height() : newRect.width();
    const int current = extent(startRect.size());
    const int dir = wanted > current ? 1 : (wanted < current ? -1 : 0);
    // Until a move has first got past the dead zone, or whenever the drag reverses, a move within
    // the threshold snaps back to the current size, so small jitter does not switch layouts.
    if ((!sd.changed || (dir != 0 && dir != sd.lastDirection)) && std::abs(wanted - current) <= sd.threshold)
        wanted = current;
    const auto &cs = sd.candidates;   // largest first
    const Candidate *pick = nullptr;
    // With no change, the starting size is kept if it is a candidate. Otherwise the last candidate
    // with the same extent is used.
    if (wanted == current) {
        for (const Candidate &c : cs)
            if (c.size == startRect.size())
                pick = &c;
        if (!pick)
            for (const Candidate &c : cs)
                if (extent(c.size) == current)
                    pick = &c;
    }
    if (!pick && wanted > current) {
        // When growing, the scan runs from the smallest candidate and takes the first one larger
        // than wanted, or else the largest. For example, with widths 200, 150 and 100, a current
        // width of 100 and a wanted width of 120, this picks 150.
        for (auto it = cs.rbegin(); it != cs.rend(); ++it)
            if (extent(it->size) > wanted) {
                pick = &*it;
                break;
            }
        if (!pick)
            pick = &cs.front();
    }
    if (!pick) {
        // When shrinking, the largest candidate that fits within wanted is taken, or else the
        // smallest. With the widths above, a wanted width of 130 picks 100.
        for (const Candidate &c : cs)
            if (extent(c.size) <= wanted) {
                pick = &c;
                break;
            }
        if (!pick)
            pick = &cs.back();
    }
    // lastDirection follows every move, while changed is set once a move has actually left the
    // current size.
    if (dir != 0) {
        sd.lastDirection = dir;
        if (wanted != current)
            sd.changed = true;
    }
    sd.chosenWrap = pick->wrap;
    const QSize s = pick->size;
    QRect r(startRect.topLeft(), s);
    // Dragging the left or top edge keeps the opposite edge fixed.
    if (sd.edge == htLeft)
        r.moveLeft(startRect.left() + startRect.width() - s.width());
    if (sd.edge == htTop)
        r.moveTop(startRect.top() + startRect.height() - s.height());
    newRect = r;
}

void TCustomToolbar::SizingEnded(bool accepted)
{
    // The chosen wrap is kept only when the resize is accepted. m_sizing is released in every
    // case, so any later AdjustSizingRect returns at once.
    if (accepted && m_sizing)
        m_floatingRightX = m_sizing->chosenWrap;
    m_sizing.reset();
}

// ---------------------------------------------------------------- separator

namespace {

QWidget *SeparatorParent(QWidget *toolbar)
{
    // The check runs before the QWidget base is built, so a separator is never created on a parent
    // that is not a toolbar.
    if (!qobject_cast<TCustomToolbar *>(toolbar))
        throw kv::Error(QStringLiteral("A TToolbarSep can only be placed on a toolbar"));
    return toolbar;
}

} // namespace

TToolbarSep::TToolbarSep(QWidget *toolbar)
    : QWidget(SeparatorParent(toolbar))
{
    // The initial height of 8 is provisional; layout sets the separator's cross size to u.
    resize(m_sizeHorz, 8);
    // A child added to a parent that is already visible stays hidden in Qt until shown explicitly.
    if (toolbar->isVisible())
        show();
}

void TToolbarSep::SetSizeHorz(int v)
{
    // Sizes are clamped to at least 1. A change relays out the parent toolbar. The zero width set
    // during layout uses resize, so the stored size survives a wrap.
    v = std::max(1, v);
    if (v == m_sizeHorz)
        return;
    m_sizeHorz = v;
    if (auto *tb = qobject_cast<TCustomToolbar *>(parentWidget()))
        tb->Relayout();
}

void TToolbarSep::SetSizeVert(int v)
{
    v = std::max(1, v);
    if (v == m_sizeVert)
        return;
    m_sizeVert = v;
    if (auto *tb = qobject_cast<TCustomToolbar *>(parentWidget()))
        tb->Relayout();
}

void TToolbarSep::SetBlank(bool v)
{
    // paintEvent reads the flag directly. A recorded wrap line keeps the copy taken at its last
    // layout.
    m_blank = v;
    update();
    if (parentWidget())
        parentWidget()->update();
}

void TToolbarSep::paintEvent(QPaintEvent *)
{
    // Zero width marks a separator turned into a line end by wrapping.
    if (m_blank || width() == 0)
        return;
    QPainter p(this);
    // A bar docked left or right gets a horizontal etched line across its middle; any other
    // position gets a vertical one.
    const bool vertical = DockPositionOfControl(this) == dpLeft || DockPositionOfControl(this) == dpRight;
    if (vertical) {
        p.setPen(toQColor(kv::gw::clBtnShadow));
        p.drawLine(0, height() / 2 - 1, width() - 1, height() / 2 - 1);
        p.setPen(toQColor(kv::gw::clBtnHighlight));
        p.drawLine(0, height() / 2, width() - 1, height() / 2);
    } else {
        p.setPen(toQColor(kv::gw::clBtnShadow));
        p.drawLine(width() / 2 - 1, 0, width() / 2 - 1, height() - 1);
        p.setPen(toQColor(kv::gw::clBtnHighlight));
        p.drawLine(width() / 2, 0, width() / 2, height() - 1);
    }
}

void TToolbarSep::mousePressEvent(QMouseEvent *e)
{
    // Presses go to the owning tool window's ChildMousePress instead of being handled by the
    // separator.
    if (auto *tb = qobject_cast<TCustomToolWindow *>(parentWidget()))
        tb->ChildMousePress(this, e);
}
