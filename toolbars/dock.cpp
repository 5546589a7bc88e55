/*
 * Implements TDock, a strip along one side of a form, together with the pure row-arrangement
 * routines it runs. ArrangeBars copies each bar's row, position, length and thickness into
 * DockArrangeItems. ArrangeDockItems then compacts the rows, isolates full-size bars, sizes the
 * rows and places the bars, and the results are written back to the bars and turned into child
 * geometry and the dock's fixed thickness. m_bars holds every attached bar and m_shown the visible
 * bars parented to the dock, and both are reordered by row then position on each arrangement.
 * BeginArrangeUpdate/EndArrangeUpdate suspend arrangement, and a request made meanwhile runs once
 * at the outermost end.
 */
#include "toolbars/dock.h"

#include "platform/error.h"
#include "toolbars/toolwindow.h"

#include <QLayout>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <climits>

namespace kv::tb {

void CompactDockRows(const std::vector<int *> &rows)
{
    // Each row becomes its rank among the rows in use: one pass over the
    // bars, whatever numbers they came with.
    std::vector<int> used;
    for (const int *r : rows)
        used.push_back(*r);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    // For example, rows 3, 7, 3, 12 give the used list 3, 7, 12 and become 0, 1, 0, 2; negative
    // rows are ranked the same way.
    for (int *r : rows)
        *r = int(std::lower_bound(used.begin(), used.end(), *r) - used.begin());
}

DockArrangeResult ArrangeDockItems(std::vector<DockArrangeItem> &items, bool horizontal,
                                   int clientLength, bool limitToOneRow, bool clipPositions)
{
    DockArrangeResult res;
    // With no shown bar nothing is touched, not even the rows, and the result stays empty.
    bool anyShown = std::any_of(items.begin(), items.end(), [](const DockArrangeItem &i) { return i.shown; });
    if (!anyShown)
        return res;
    res.empty = false;

    if (limitToOneRow)
        for (auto &i : items)
            i.row = 0;

    auto highestRow = [&]() {
        int h = -1;
        for (auto &i : items)
            h = std::max(h, i.row);
        return h;
    };

    // Empty rows go, all of them: a row left empty here would be saved and
    // come back as a gap on the next start.
    {
        std::vector<int *> rows;
        // Hidden bars take part in the compaction too, so their rows keep their order relative to
        // the shown ones.
        for (auto &i : items)
            rows.push_back(&i.row);
        CompactDockRows(rows);
    }
    int highest = highestRow();

    // Equal row and position keep the order they had.
    std::stable_sort(items.begin(), items.end(), [](const DockArrangeItem &a, const DockArrangeItem &b) {
        if (a.row != b.row)
            return a.row < b.row;
        return a.pos < b.pos;
    });

    // Full-size bars get a row of their own.
    for (int i = 0; i <= highest; ++i) {
        // A full-size bar that shares its row pushes every other bar in that row and in all later
        // rows down by one, leaving it alone in row i. highest is recomputed, so the loop also
        // reaches the new rows, where a second full-size bar that was moved down is handled in
        // turn.
        for (size_t k = 0; k < items.size(); ++k) {
            DockArrangeItem &fs = items[k];
            if (fs.row != i || !fs.fullSize)
                continue;
            bool others = false;
            for (size_t m = 0; m < items.size(); ++m)
                if (m != k && items[m].row == i)
                    others = true;
            if (others) {
                for (size_t m = 0; m < items.size(); ++m)
                    if (m != k && items[m].row >= i)
                        ++items[m].row;
                highest = highestRow();
            }
        }
    }

    // Row sizes.
    res.rowSizes.assign(size_t(std::max(highest + 1, 0)), 0);
    // A row is as thick as its thickest shown bar, and at least 8; a row holding only hidden bars
    // stays 0.
    for (auto &i : items)
        if (i.shown && i.row >= 0) {
            int &rs = res.rowSizes[size_t(i.row)];
            rs = std::max({rs, i.thickness, 8});
        }

    auto rowMembers = [&](int row, bool nonFullOnly) {
        std::vector<DockArrangeItem *> v;
        for (auto &i : items)
            if (i.row == row && i.shown && !(nonFullOnly && i.fullSize))
                v.push_back(&i);
        return v;
    };

    // Positions along: no bar starts before the end of the one before it.
    for (int r = 0; r <= highest; ++r) {
        bool havePrev = false;
        int end = 0;
        // Members come in sorted order, so a bar is only ever pushed forward: A at 0 with length
        // 50 and B at 30 move B to 50. Full-size bars always start at 0.
        for (DockArrangeItem *i : rowMembers(r, false)) {
            if (i->fullSize) {
                i->pos = 0;
                continue;
            }
            if (havePrev)
                i->pos = std::max(i->pos, end);
            end = i->pos + i->length;
            havePrev = true;
        }
    }

    // Working positions: pulled back to fit the length, then pushed forward
    // so that bars which do not fit run past the end instead of overlapping.
    std::vector<int> work(items.size());
    for (size_t k = 0; k < items.size(); ++k)
        work[k] = items[k].pos;
    int avail = std::max(clientLength, 0);
    auto indexOf = [&](DockArrangeItem *p) { return size_t(p - items.data()); };
    // Full-size bars are left out of this pass, so their working position stays at the 0 given
    // above.
    for (int r = 0; r <= highest; ++r) {
        auto members = rowMembers(r, true);
        int next = avail;
        // The backward pass makes each bar end where the next one begins, and the last one at
        // avail; the forward pass then keeps starts at 0 or more and stops overlaps. For example,
        // avail 60, A at 0 with length 50 and B at 50 with length 40: backward gives B 20 and A
        // -30, forward gives A 0 and B 50, so B runs past the end instead of covering A.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            int &w = work[indexOf(*it)];
            w = std::min(w, next - (*it)->length);
            next = w;
        }
        int prevEnd = 0;
        for (DockArrangeItem *m : members) {
            int &w = work[indexOf(m)];
            w = std::max(w, prevEnd);
            prevEnd = w + m->length;
        }
    }
    // Only with clipPositions are the squeezed positions stored back; otherwise pos keeps the
    // requested value and only the bounds use the squeezed one.
    if (clipPositions)
        for (size_t k = 0; k < items.size(); ++k)
            items[k].pos = work[k];

    // Bounds.
    int offset = 0;
    for (int r = 0; r <= highest; ++r) {
        int rs = res.rowSizes[size_t(r)];
        // Each row with shown bars takes its size plus 4 and an empty row takes nothing, stacked
        // from offset 0; sizes 22 and 0 give a thickness of 26.
        int extent = rs ? rs + 4 : 0;
        for (DockArrangeItem *m : rowMembers(r, false)) {
            int wp = work[indexOf(m)];
            // Full-size bars span the whole available length, whatever their own length.
            int len = m->fullSize ? avail : m->length;
            m->bounds = horizontal ? QRect(wp, offset, len, extent) : QRect(offset, wp, extent, len);
        }
        offset += extent;
    }
    res.thickness = offset;
    return res;
}

int GetRowAtSizes(const std::vector<int> &rowSizes, int p, bool &insertBefore)
{
    int y = 0;
    const int highest = int(rowSizes.size()) - 1;
    // Each row with a size covers [y, y+t+4); zero-sized rows are skipped and take no space. Past
    // the last row, a virtual row reaches to LLONG_MAX, so the loop always returns from inside.
    for (int r = 0; r <= highest + 1; ++r) {
        int t = r <= highest ? rowSizes[size_t(r)] : 0;
        if (r <= highest && t == 0)
            continue;
        long long end = r > highest ? LLONG_MAX : (long long)y + t + 4;
        // The first 5 pixels of a row, together with the last 5 of the row before it, form the
        // band that asks for a new row. For example, with sizes 22 and 22: p=10 joins row 0, p=23
        // gives row 1 with insertBefore, p=40 joins row 1, p=50 gives row 2 with insertBefore, and
        // p=60 gives row 2 without it.
        if (p < y + 5) {
            insertBefore = true;
            return r;
        }
        if (p < end - 5) {
            insertBefore = false;
            return r;
        }
        y = int(end);
    }
    insertBefore = true;
    return highest + 1;
}

} // namespace kv::tb

using namespace kv::tb;

namespace {

// Refused before the dock joins the parent, so nothing is left half made.
QWidget *DockParent(QWidget *parent)
{
    for (QWidget *w = parent; w; w = w->parentWidget())
        if (qobject_cast<TCustomToolWindow *>(w) || qobject_cast<TDock *>(w))
            throw kv::Error(QStringLiteral("A TDock control cannot be placed inside a tool window or another TDock"));
    return parent;
}

} // namespace

TDock::TDock(QWidget *parent, TDockPosition position)
    : QWidget(DockParent(parent))
{
    // The counter is shared by all docks, so each new dock gets the next number, starting at 1.
    static quint64 counter = 0;
    m_creationOrder = ++counter;
    // paintEvent fills the whole rectangle itself, so the widget is not erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_position = position;
    // The thickness stays at zero until the first arrangement sets it.
    if (OrientationOf(m_position) == doHorizontal)
        setFixedHeight(0);
    else
        setFixedWidth(0);
}

TDock::~TDock()
{
    // The bars inside are deleted after this body runs: let them forget us.
    ++m_arrangeNest;
    // The nest level was raised above, so any ArrangeBars called while the bars tear down only
    // records the request and returns.
    for (TCustomToolWindow *b : m_bars) {
        // Disconnected so that barDestroyed never runs on this dock once it is gone; the bars'
        // dock pointers are cleared so they stop pointing at it.
        disconnect(b, nullptr, this, nullptr);
        if (b->m_lastDock == this)
            b->m_lastDock = nullptr;
        if (b->m_dock == this)
            b->m_dock = nullptr;
    }
    m_bars.clear();
    m_shown.clear();
}

QString TDock::Version() const
{
    return QStringLiteral("Korvalt docking toolbars 1.0");
}

void TDock::SetPosition(TDockPosition p)
{
    if (p == m_position)
        return;
    // Any child widget blocks the change, not only tool windows.
    for (QObject *o : children())
        if (o->isWidgetType())
            throw kv::Error(QStringLiteral("Cannot change Position of a TDock if it already contains controls"));
    m_position = p;
    // The fixed size on the old axis is lifted before ArrangeBars fixes the thickness on the new
    // one.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ArrangeBars(false);
}

void TDock::SetAllowDrag(bool v)
{
    if (v == m_allowDrag)
        return;
    m_allowDrag = v;
    for (QObject *o : children())
        if (auto *tw = qobject_cast<TCustomToolWindow *>(o))
            tw->RecalcFrame();
}

void TDock::SetBoundLines(TDockBoundLines v)
{
    if (v == m_boundLines)
        return;
    m_boundLines = v;
    // Each bound line takes a pixel from the client area and adds one to the thickness, so the
    // bars are placed again, not just redrawn.
    ArrangeBars(false);
    update();
}

void TDock::SetBackground(const QPixmap &pm)
{
    m_background = pm;
    // The colour-keyed copy is derived from the background, so it must be rebuilt.
    m_transparentCache = QPixmap();
    repaintWithBars();
}

void TDock::SetBackgroundOnToolbars(bool v)
{
    if (v == m_backgroundOnToolbars)
        return;
    m_backgroundOnToolbars = v;
    repaintWithBars();
}

void TDock::SetBackgroundTransparent(bool v)
{
    if (v == m_backgroundTransparent)
        return;
    m_backgroundTransparent = v;
    m_transparentCache = QPixmap();
    // Without a background the flag changes nothing on screen.
    if (HasBackground())
        repaintWithBars();
}

void TDock::SetFixAlign(bool v)
{
    if (v == m_fixAlign)
        return;
    m_fixAlign = v;
    ArrangeBars(false);
}

void TDock::SetColor(kv::gw::Color c)
{
    if (c == m_color)
        return;
    m_color = c;
    // The colour-keyed copy is filled with this colour, so it is rebuilt.
    m_transparentCache = QPixmap();
    repaintWithBars();
}

void TDock::repaintWithBars()
{
    update();
    // Shown bars repaint along with the dock, so anything they draw from its background and colour
    // stays in step.
    for (TCustomToolWindow *b : m_shown)
        b->update();
}

void TDock::BeginArrangeUpdate()
{
    ++m_arrangeNest;
}

void TDock::EndArrangeUpdate(bool clipPositions)
{
    // Clamped at zero so that an unmatched End cannot leave the count negative; the arrangement
    // runs only if one was requested while suspended.
    if (--m_arrangeNest <= 0) {
        m_arrangeNest = 0;
        if (m_arrangeWanted)
            ArrangeBars(clipPositions);
    }
}

void TDock::CompactRows()
{
    std::vector<int *> rows;
    for (TCustomToolWindow *b : m_bars)
        rows.push_back(&b->m_dockRow);
    CompactDockRows(rows);
}

int TDock::NonClientWidth() const
{
    // One pixel for each bound line on that axis.
    return ((m_boundLines & blLeft) ? 1 : 0) + ((m_boundLines & blRight) ? 1 : 0);
}

int TDock::NonClientHeight() const
{
    return ((m_boundLines & blTop) ? 1 : 0) + ((m_boundLines & blBottom) ? 1 : 0);
}

QRect TDock::ClientRect() const
{
    int l = (m_boundLines & blLeft) ? 1 : 0;
    int t = (m_boundLines & blTop) ? 1 : 0;
    return QRect(l, t, std::max(0, width() - NonClientWidth()), std::max(0, height() - NonClientHeight()));
}

int TDock::ClientLength() const
{
    // The length along the dock: the width for top and bottom docks, the height otherwise, minus
    // the bound lines and never negative.
    return OrientationOf(m_position) == doHorizontal ? std::max(0, width() - NonClientWidth())
                                                     : std::max(0, height() - NonClientHeight());
}

void TDock::ArrangeBars(bool clipPositions)
{
    // The clip request is kept even when arrangement is deferred, so the next arrangement that
    // actually runs still stores clipped positions.
    if (clipPositions)
        m_clipWanted = true;
    if (m_arrangeNest > 0) {
        m_arrangeWanted = true;
        return;
    }
    ++m_arrangeNest;
    // The guard lowers the nest level and clears both requests on every exit, including the early
    // return for an empty dock and any exception.
    struct Guard {
        TDock *d;
        ~Guard()
        {
            --d->m_arrangeNest;
            d->m_arrangeWanted = false;
            d->m_clipWanted = false;
        }
    } guard{this};

    // Brings the dock to the top of its siblings' stacking order.
    raise();
    const bool horizontal = OrientationOf(m_position) == doHorizontal;
    const TDockOrientation orient = horizontal ? doHorizontal : doVertical;

    std::vector<DockArrangeItem> items;
    items.reserve(m_bars.size());
    for (size_t k = 0; k < m_bars.size(); ++k) {
        TCustomToolWindow *b = m_bars[k];
        DockArrangeItem it;
        it.row = b->m_dockRow;
        it.pos = b->m_dockPos;
        it.length = horizontal ? b->width() : b->height();
        it.thickness = b->GetBarThickness(orient);
        it.fullSize = b->m_fullSize;
        // A bar counts as shown when it is in m_shown; id keeps its index into m_bars so the
        // results can be mapped back after the sort.
        it.shown = std::find(m_shown.begin(), m_shown.end(), b) != m_shown.end();
        it.id = int(k);
        items.push_back(it);
    }
    DockArrangeResult res = ArrangeDockItems(items, horizontal, ClientLength(), m_limitToOneRow, m_clipWanted);
    if (res.empty) {
        m_rowSizes.clear();
        // With no shown bar the dock shrinks to 0, or to 1 with FixAlign.
        applyThickness(m_fixAlign ? 1 : 0);
        return;
    }
    std::vector<TCustomToolWindow *> sorted;
    for (const DockArrangeItem &it : items) {
        TCustomToolWindow *b = m_bars[size_t(it.id)];
        b->m_dockRow = it.row;
        b->m_dockPos = it.pos;
        sorted.push_back(b);
    }
    // m_bars takes the arranged order, so sorted[k] below is the bar of items[k].
    m_bars = sorted;
    std::stable_sort(m_shown.begin(), m_shown.end(), [](TCustomToolWindow *a, TCustomToolWindow *b) {
        if (a->m_dockRow != b->m_dockRow)
            return a->m_dockRow < b->m_dockRow;
        return a->m_dockPos < b->m_dockPos;
    });
    m_rowSizes = res.rowSizes;
    const QPoint origin = ClientRect().topLeft();
    for (size_t k = 0; k < items.size(); ++k) {
        if (!items[k].shown)
            continue;
        TCustomToolWindow *b = sorted[k];
        // The bar's m_updatingBounds counter is raised around each geometry change the dock makes.
        ++b->m_updatingBounds;
        b->setGeometry(items[k].bounds.translated(origin));
        --b->m_updatingBounds;
    }
    // The thickness across the dock also includes the bound lines on that axis.
    applyThickness(res.thickness + (horizontal ? NonClientHeight() : NonClientWidth()));
}

void TDock::applyThickness(int thickness)
{
    const bool horizontal = OrientationOf(m_position) == doHorizontal;
    const QRect old = geometry();
    QLayout *lay = parentWidget() ? parentWidget()->layout() : nullptr;
    // Only a dock that is not in its parent's layout moves itself below.
    const bool managed = lay && lay->indexOf(this) >= 0;
    if (horizontal) {
        // Sizes are set only when they differ from the current limits.
        if (minimumHeight() != thickness || maximumHeight() != thickness)
            setFixedHeight(thickness);
        // A bottom dock keeps its bottom edge: at top 400 with height 26, growing to 52 moves it
        // to top 374. A right dock keeps its right edge in the same way.
        if (!managed && m_position == dpBottom && old.height() != thickness)
            move(old.left(), old.top() + old.height() - thickness);
    } else {
        if (minimumWidth() != thickness || maximumWidth() != thickness)
            setFixedWidth(thickness);
        if (!managed && m_position == dpRight && old.width() != thickness)
            move(old.left() + old.width() - thickness, old.top());
    }
}

void TDock::ChangeBarList(bool insert, TCustomToolWindow *bar)
{
    auto it = std::find(m_bars.begin(), m_bars.end(), bar);
    if (insert) {
        if (it == m_bars.end()) {
            m_bars.push_back(bar);
            // UniqueConnection stops a bar from being connected twice; the signal lets the dock
            // drop a bar that is destroyed without first being removed.
            connect(bar, &QObject::destroyed, this, &TDock::barDestroyed, Qt::UniqueConnection);
        }
    } else if (it != m_bars.end()) {
        m_bars.erase(it);
        disconnect(bar, &QObject::destroyed, this, &TDock::barDestroyed);
    }
    // Called for both insert and removal, so the shown list follows the bar list.
    UpdateShownBars(bar, false);
}

void TDock::barDestroyed(QObject *o)
{
    // Only the QObject part of the bar is left: found by its address, not cast.
    const auto gone = [o](const TCustomToolWindow *b) { return static_cast<const QObject *>(b) == o; };
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), gone), m_bars.end());
    m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(), gone), m_shown.end());
}

void TDock::UpdateShownBars(TCustomToolWindow *bar, bool removing)
{
    // A bar counts as shown here only while it is parented to this dock, visible and not being
    // destroyed; removing forces it out.
    bool belongs = !removing && !bar->m_destroying && bar->parentWidget() == this && bar->Visible();
    auto it = std::find(m_shown.begin(), m_shown.end(), bar);
    bool is = it != m_shown.end();
    // Nothing happens unless membership changes; when it does, the dock re-arranges and then emits
    // InsertRemoveBar.
    if (belongs == is)
        return;
    if (belongs)
        m_shown.push_back(bar);
    else
        m_shown.erase(it);
    ArrangeBars(false);
    emit InsertRemoveBar(belongs, bar);
}

int TDock::RowThickness(int row, TCustomToolWindow *bar) const
{
    // A row out of range or without size falls back to the bar's own thickness in this dock's
    // orientation, or to 0 when no bar is given.
    int t = (row >= 0 && row < int(m_rowSizes.size())) ? m_rowSizes[size_t(row)] : 0;
    if (t == 0 && bar)
        t = bar->GetBarThickness(GetDockOrientation(this));
    return t;
}

int TDock::GetRowAt(int acrossPos, bool &insertBefore) const
{
    return GetRowAtSizes(m_rowSizes, acrossPos, insertBefore);
}

void TDock::OpenRowAt(int row)
{
    // Every bar at or after row moves down one, freeing that row number; if the row stays unused,
    // the next arrangement compacts it away.
    for (TCustomToolWindow *b : m_bars)
        if (b->m_dockRow >= row)
            ++b->m_dockRow;
}

int TDock::CountOtherBarsInRow(int row, const TCustomToolWindow *bar) const
{
    int n = 0;
    for (TCustomToolWindow *b : m_bars)
        if (b != bar && b->m_dockRow == row)
            ++n;
    return n;
}

QPixmap TDock::backgroundToDraw()
{
    // Without the transparent flag, the background pixmap is drawn as it is.
    if (!m_backgroundTransparent)
        return m_background;
    if (m_transparentCache.isNull()) {
        QImage src = m_background.toImage().convertToFormat(QImage::Format_ARGB32);
        // The bottom-left pixel is the key colour; every pixel equal to it shows the dock colour
        // in the cached copy.
        QRgb key = src.pixel(0, src.height() - 1);
        QImage out(src.size(), QImage::Format_RGB32);
        out.fill(kv::gw::toQColor(m_color));
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                if (src.pixel(x, y) != key)
                    out.setPixel(x, y, src.pixel(x, y));
        m_transparentCache = QPixmap::fromImage(out);
    }
    return m_transparentCache;
}

void TDock::TileBackground(QPainter &p, const QRect &clip, const QPoint &origin, const QRect &exclude)
{
    if (!HasBackground())
        return;
    QPixmap pm = backgroundToDraw();
    p.save();
    QRegion region(clip);
    // The excluded rectangle is cut out of the clip, so those pixels are left untouched.
    if (!exclude.isNull())
        region -= QRegion(exclude);
    p.setClipRegion(region);
    const int bw = pm.width(), bh = pm.height();
    // First tile at or before the clip's top-left, lined up on origin.
    int x0 = origin.x() + ((clip.left() - origin.x()) / bw) * bw;
    // Integer division truncates toward zero, so when the clip starts before origin the first step
    // lands past clip.left() and one tile is taken back: origin.x 10, clip.left 0 and width 16
    // give 10, then -6.
    if (x0 > clip.left())
        x0 -= bw;
    int y0 = origin.y() + ((clip.top() - origin.y()) / bh) * bh;
    if (y0 > clip.top())
        y0 -= bh;
    for (int y = y0; y <= clip.bottom(); y += bh)
        for (int x = x0; x <= clip.right(); x += bw)
            p.drawPixmap(x, y, pm);
    p.restore();
}

void TDock::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(rect(), kv::gw::toQColor(m_color));
    QRect client = ClientRect();
    // The origin -pos() lines the tiles up on the parent's coordinates, so docks that share a
    // parent and a background line up, and the pattern shifts when the dock moves.
    if (HasBackground())
        TileBackground(p, client.intersected(e->rect()), -pos());
    // Bound lines are drawn only while some bar is shown: shadow on top and left, highlight on
    // bottom and right.
    if (!m_shown.empty()) {
        const QColor shadow = kv::gw::toQColor(kv::gw::clBtnShadow);
        const QColor light = kv::gw::toQColor(kv::gw::clBtnHighlight);
        if (m_boundLines & blTop) {
            p.setPen(shadow);
            p.drawLine(0, 0, width() - 1, 0);
        }
        if (m_boundLines & blLeft) {
            p.setPen(shadow);
            p.drawLine(0, 0, 0, height() - 1);
        }
        if (m_boundLines & blBottom) {
            p.setPen(light);
            p.drawLine(0, height() - 1, width() - 1, height() - 1);
        }
        if (m_boundLines & blRight) {
            p.setPen(light);
            p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        }
    }
}

void TDock::resizeEvent(QResizeEvent *)
{
    // A new size changes the client length, so the bars are placed again before Resized is
    // emitted.
    ArrangeBars(false);
    emit Resized();
}

void TDock::moveEvent(QMoveEvent *)
{
    // Tiles are anchored to the parent, so a move shifts the pattern under the dock and its bars.
    if (HasBackground())
        repaintWithBars();
}

void TDock::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange && HasBackground()) {
        // The cached colour-keyed copy is dropped and rebuilt on the next paint.
        m_transparentCache = QPixmap();
        repaintWithBars();
    }
    QWidget::changeEvent(e);
}
