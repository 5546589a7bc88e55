/*
 * Serves the docking toolbars with a reference-counted registry of hook procedures, served by one
 * event filter on the application, and with helpers for screen work areas, owning forms, dock
 * orientation and integer rounding. RegisterHookProc and UnregisterHookProc keep a use count per
 * event kind. The filter is installed on qApp when the first count becomes positive and removed
 * when every count falls to zero, and the registry is deleted once no record is left. While an
 * application-state change is being dispatched, g_noticeState holds the new state, so
 * ApplicationIsActive answers from it rather than from Qt's current state.
 */
#include "toolbars/common.h"

#include "platform/error.h"
#include "toolbars/dock.h"
#include "toolbars/toolwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

namespace kv::tb {

namespace {

// The state an application-state notice being handed round tells of; -1
// outside such a notice.
int g_noticeState = -1;

// One registered procedure. Registering the same procedure again raises refCount and reuses the
// kinds stored here, not the ones passed the second time.
struct HookRecord {
    THookProc proc;
    int refCount;
    THookEventKinds kinds;
    bool counted;   // registered without listening
};

// One filter on the application stands in for the per-thread system hooks.
class HookFilter : public QObject {
public:
    std::vector<HookRecord> records;
    // Listeners per event kind, indexed by THookEventKind; changeUse maps bit k of a kinds mask to
    // slot k.
    int useCount[4] = {0, 0, 0, 0};

    bool listening() const
    {
        return useCount[0] + useCount[1] + useCount[2] + useCount[3] > 0;
    }

    void dispatch(THookEventKind kind, QWidget *window, QEvent *event)
    {
        // Copy: a procedure may register or unregister while we walk.
        const std::vector<HookRecord> snapshot = records;
        for (const HookRecord &r : snapshot) {
            // Count-only records are never called, and the others only for kinds in their mask.
            if (r.counted || !(r.kinds & hookKind(kind)))
                continue;
            try {
                r.proc(kind, window, event);
            } catch (...) {
                // A failing listener must not stop the others or the event.
            }
        }
    }

    // Always returns false, so every event still reaches its target after the procedures have seen
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ApplicationStateChange:
            if (watched == qApp && useCount[hkActivateApp] > 0) {
                // Saved and restored around the dispatch so that a nested notice leaves the outer
                // notice's state in place when it returns.
                const int before = g_noticeState;
                g_noticeState = static_cast<QApplicationStateChangeEvent *>(event)->applicationState();
                dispatch(hkActivateApp, nullptr, event);
                g_noticeState = before;
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Only top-level widgets are reported; child widgets moving inside a form are ignored.
            if (useCount[hkWindowPosChanged] > 0 && watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                if (w->isWindow())
                    dispatch(hkWindowPosChanged, w, event);
            }
            break;
        case QEvent::PlatformSurface:
            if (useCount[hkBeforeDestroy] > 0) {
                auto *pe = static_cast<QPlatformSurfaceEvent *>(event);
                auto *win = qobject_cast<QWindow *>(watched);
                if (win && pe->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
                    // The surface event arrives on a QWindow, so the matching top-level widget is
                    // found through its windowHandle; a surface with no such widget is not
                    // reported.
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (w->windowHandle() == win) {
                            dispatch(hkBeforeDestroy, w, event);
                            break;
                        }
                }
            }
            break;
        case QEvent::MouseMove:
            if (useCount[hkMouseMoveFetched] > 0 && watched->isWidgetType())
                dispatch(hkMouseMoveFetched, static_cast<QWidget *>(watched), event);
            break;
        default:
            break;
        }
        return false;
    }
};

HookFilter *g_hooks = nullptr;

void changeUse(THookEventKinds kinds, int delta)
{
    // Compared before and after, so the filter is installed or removed only on the change between
    // no listener and some listener; counts are clamped at zero, so extra decrements cannot make
    // them negative.
    bool before = g_hooks->listening();
    for (int k = 0; k < 4; ++k)
        if (kinds & (1u << k))
            g_hooks->useCount[k] = std::max(0, g_hooks->useCount[k] + delta);
    bool after = g_hooks->listening();
    // Without an application object the counts still change, but no filter is installed or
    // removed.
    if (!qApp)
        return;
    if (!before && after)
        qApp->installEventFilter(g_hooks);
    else if (before && !after)
        qApp->removeEventFilter(g_hooks);
}

} // namespace

void RegisterHookProc(THookProc proc, THookEventKinds kinds, bool countOnly)
{
    if (!g_hooks)
        g_hooks = new HookFilter;
    for (HookRecord &r : g_hooks->records)
        if (r.proc == proc) {
            ++r.refCount;
            if (!r.counted)
                changeUse(r.kinds, +1);
            return;
        }
    // A count-only record is kept for HookProcCount but adds nothing to the use counts.
    g_hooks->records.push_back({proc, 1, kinds, countOnly});
    if (!countOnly)
        changeUse(kinds, +1);
}

void UnregisterHookProc(THookProc proc)
{
    if (!g_hooks)
        return;
    auto &recs = g_hooks->records;
    for (auto it = recs.begin(); it != recs.end(); ++it) {
        if (it->proc != proc)
            continue;
        if (!it->counted)
            changeUse(it->kinds, -1);
        // The use counts drop on every call, but the record is erased only when its last reference
        // goes.
        if (--it->refCount <= 0)
            recs.erase(it);
        break;
    }
    // The registry is freed only when it has no records and no listeners; by then changeUse has
    // already taken the filter off qApp.
    if (recs.empty() && !g_hooks->listening()) {
        delete g_hooks;
        g_hooks = nullptr;
    }
}

bool HookInstalled(THookEventKind kind)
{
    return g_hooks && g_hooks->useCount[kind] > 0;
}

int HookProcCount(THookProc proc)
{
    if (!g_hooks)
        return 0;
    for (const HookRecord &r : g_hooks->records)
        if (r.proc == proc)
            return r.refCount;
    return 0;
}

bool ApplicationIsActive()
{
    // While the notice of another application's activation is handed round,
    // the active window is still the one that lost the focus.
    if (g_noticeState >= 0)
        return g_noticeState == Qt::ApplicationActive;
    // Outside a notice, either Qt's application state or the presence of an active window counts
    // as active.
    return QGuiApplication::applicationState() == Qt::ApplicationActive
        || QApplication::activeWindow() != nullptr;
}

int FloatingCaptionHeight()
{
    return 15;   // small caption of the classic scheme
}

int FloatingFrameSize(bool sizable)
{
    return sizable ? 4 : 3;
}

QRect GetWorkArea()
{
    // Falls back to the full screen geometry when the available area is invalid, and to 640x480 at
    // the origin when there is no primary screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry().isValid() ? s->availableGeometry() : s->geometry();
    return QRect(0, 0, 640, 480);
}

namespace {
QRect areaOf(QScreen *s)
{
    QRect a = s->availableGeometry();
    return a.isValid() ? a : s->geometry();
}

qint64 distanceSq(const QRect &a, const QRect &b)
{
    qint64 dx = 0, dy = 0;
    // The gap along each axis, zero where the rectangles overlap on that axis; for example,
    // a.right()=99 and b.left()=110 give dx=11.
    if (a.right() < b.left()) dx = b.left() - a.right();
    else if (b.right() < a.left()) dx = a.left() - b.right();
    if (a.bottom() < b.top()) dy = b.top() - a.bottom();
    else if (b.bottom() < a.top()) dy = a.top() - b.bottom();
    return dx * dx + dy * dy;
}
} // namespace

QRect GetWorkAreaOfRect(const QRect &r)
{
    const auto screens = QGuiApplication::screens();
    // With one screen or none, this reduces to the primary screen's work area.
    if (screens.size() <= 1)
        return GetWorkArea();
    QScreen *best = nullptr;
    qint64 bestArea = -1, bestDist = 0;
    for (QScreen *s : screens) {
        QRect i = s->geometry().intersected(r.normalized());
        qint64 area = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
        qint64 dist = distanceSq(s->geometry(), r.normalized());
        // The screen with the largest overlap wins, the earlier one on a tie; if no screen
        // overlaps, the smallest squared gap wins. For example, a 100x50 rectangle overlapping
        // screen A by 30x50=1500 and B by 70x50=3500 takes B's work area.
        if (!best || area > bestArea || (area == 0 && bestArea == 0 && dist < bestDist)) {
            best = s;
            bestArea = area;
            bestDist = dist;
        }
    }
    return areaOf(best);
}

QRect GetWorkAreaOfPoint(const QPoint &p)
{
    // A point is treated as a 1x1 rectangle, so it follows the same overlap and distance rule.
    return GetWorkAreaOfRect(QRect(p, QSize(1, 1)));
}

QWidget *FormAboveControl(QWidget *control)
{
    if (!control)
        return nullptr;
    // Starts at the parent, so a control that is itself a window is never returned; a floating
    // host stands for the form it reports through ParentForm.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<TFloatingWindowParent *>(w))
            return host->ParentForm();
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

QWidget *RequireFormAboveControl(QWidget *control)
{
    QWidget *f = FormAboveControl(control);
    if (!f)
        throw kv::Error(QStringLiteral("Элемент управления '%1' не имеет родительского окна")
                            .arg(control ? control->objectName() : QString()));
    return f;
}

TDockOrientation OrientationOf(TDockPosition p)
{
    return (p == dpTop || p == dpBottom) ? doHorizontal : doVertical;
}

TDockOrientation GetDockOrientation(const TDock *dock)
{
    return dock ? OrientationOf(dock->Position()) : doNone;
}

void FlushPaintMessages()
{
    // Layout requests are delivered first, so the update requests that follow paint the settled
    // geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

QWidget *FindWindowToActivate(QWidget *excluded)
{
    QWidget *topmost = nullptr;
    // Returns the first visible, enabled window other than excluded that is not stay-on-top, in
    // topLevelWidgets order; the first stay-on-top candidate is only the fallback.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == excluded || !w->isVisible() || !w->isEnabled())
            continue;
        if (qobject_cast<TFloatingWindowParent *>(w) && w == excluded)
            continue;
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) {
            if (!topmost)
                topmost = w;
            continue;
        }
        return w;
    }
    return topmost;
}

void RefreshFrame(QWidget *control)
{
    // Does nothing for a control that is not a tool window.
    if (auto *tw = qobject_cast<TCustomToolWindow *>(control))
        tw->RecalcFrame();
}

int DockPositionOfControl(const QWidget *control)
{
    // Walks up from the control itself to the nearest tool window and returns its dock's Position
    // as an int, or 4 when that tool window is undocked or no tool window is found.
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (auto *tw = qobject_cast<const TCustomToolWindow *>(w)) {
            if (TDock *d = tw->DockedTo())
                return int(d->Position());
            return 4;
        }
    }
    return 4;
}

int MulDivRound(int a, int b, int c)
{
    // A zero divisor gives 0 instead of dividing.
    if (c == 0)
        return 0;
    long long p = (long long)a * b;
    long long q = c;
    // The divisor is made positive, so only the sign of the product chooses the branch below.
    if (q < 0) {
        p = -p;
        q = -q;
    }
    // Rounds half away from zero in 64-bit arithmetic: 5*1/2 gives (10+2)/4=3, and -5*1/2 gives
    // -3.
    long long r = p >= 0 ? (p * 2 + q) / (q * 2) : -((-p * 2 + q) / (q * 2));
    return int(r);
}

} // namespace kv::tb
