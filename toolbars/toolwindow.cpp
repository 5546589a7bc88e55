/*
 * Base for tool windows that sit in a dock or float in a frameless host window over their form.
 * ChangeParent is the single path between docked, floating and parentless states. It raises the
 * guards m_hidden, m_moveSuppress, m_updatingBounds, m_layoutSuspend and m_internal before
 * reparenting and lowers them afterwards, so the visibility, move and resize handlers that
 * setParent triggers treat the change as internal. ComputeShouldShow combines the user's flag with
 * form state, app activation and these guards, and ApplyVisibility pushes the result to the widget
 * or its host. A shared hook refreshes floating windows, which are tracked in file-level lists.
 */
#include "toolbars/toolwindow.h"

#include "platform/bounds.h"
#include "platform/error.h"
#include "toolbars/dock.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

using namespace kv::tb;

namespace {
// Only the hook procedure walks this list. UpdateFloatingList and the destructor keep it current.
std::vector<TCustomToolWindow *> g_floating;   // tool windows inside a floating host
std::vector<TCustomToolWindow *> g_all;        // every tool window, in creation order
// Gives each window an increasing m_creationOrder.
quint64 g_creationCounter = 0;
// Mixed into each host's object name so that names differ between hosts.
int g_hostCounter = 0;
} // namespace

void ToolWindowHookProc(THookEventKind kind, QWidget *window, QEvent *)
{
    // The loop walks a copy and skips any window no longer listed, since refreshing one window may
    // add or remove others.
    const std::vector<TCustomToolWindow *> list = g_floating;
    for (TCustomToolWindow *tw : list) {
        if (std::find(g_floating.begin(), g_floating.end(), tw) == g_floating.end())
            continue;
        // When the app's activation changes, every floating window is refreshed, which covers
        // hide-when-inactive and the inactive caption.
        if (kind == hkActivateApp) {
            tw->RefreshVisibility();
        } else if (kind == hkWindowPosChanged) {
            // Moves of floating hosts themselves are ignored.
            if (qobject_cast<TFloatingWindowParent *>(window))
                continue;
            // A modal window restored with its program comes back above the bar.
            if (window && window == QApplication::activeModalWidget() && tw->Host() && tw->Host()->isVisible())
                tw->Host()->KeepModalWindowAbove();
            // Only windows in on-top-of-parent-form mode depend on their form. They are refreshed
            // when the form, or a window containing it, changes position or state, so minimising
            // the form hides the bar.
            if (tw->FloatingMode() != fmOnTopOfParentForm || !tw->Host())
                continue;
            QWidget *form = tw->Host()->ParentForm();
            if (form && window && (form == window || window->isAncestorOf(form)))
                tw->RefreshVisibility();
        }
    }
}

// ---------------------------------------------------------------- host

TFloatingWindowParent::TFloatingWindowParent(QWidget *form, bool onTopOfAllForms)
    : QWidget(onTopOfAllForms ? nullptr : form,
              Qt::Tool | Qt::FramelessWindowHint | (onTopOfAllForms ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()))
    , m_form(form)
{
    // An on-top-of-all-forms host has no parent and stays on top of other windows. Any other host
    // is a Tool child of its form.
    ++g_hostCounter;
    setObjectName(QString::asprintf("TBarFloatingWindowParent_%.8X",
                                    unsigned(quintptr(this)) ^ unsigned(g_hostCounter)));
    // Showing the host does not take activation from the form.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_WindowPropagation);   // the form's font and colours
    // The size stays zero until UpdateFloatingList gives the host its place from m_floatPos.
    setGeometry(0, 0, 0, 0);
    // Owned by no form when on top of all forms: it still goes with its form.
    if (onTopOfAllForms && form)
        connect(form, &QObject::destroyed, this, &QObject::deleteLater);
}

TFloatingWindowParent::~TFloatingWindowParent()
{
    // The tool window it holds goes first, while this is still its host and
    // not only the widget part of one.
    qDeleteAll(findChildren<TCustomToolWindow *>(Qt::FindDirectChildrenOnly));
}

void TFloatingWindowParent::UpdateShowing()
{
    // ShouldShow is set by ApplyVisibility just before this call.
    const bool show = ShouldShow;
    // Hidden while its form was minimised, the host keeps the minimised state
    // the window manager gave it with the form; shown so, it would be mapped
    // minimised and the window manager would minimise the form with it again.
    if (show && !isVisible() && (windowState() & Qt::WindowMinimized))
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (show != isVisible())
        QWidget::setVisible(show);
    if (show) KeepModalWindowAbove();
}

void TFloatingWindowParent::KeepModalWindowAbove()
{
    // The window manager stacks a host shown again, or its form brought back
    // or activated, above the form's other windows: a modal window open over
    // the program goes back above the bar. Only while the program is the
    // one in front, so that it never comes over another program.
    QWidget *modal = QApplication::activeModalWidget();
    // Nothing is raised when there is no modal window, when the modal window is this host, or when
    // it is hidden or minimised.
    if (!modal || modal == this || !modal->isVisible() || modal->isMinimized()) return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    modal->raise();
}

void TFloatingWindowParent::keyPressEvent(QKeyEvent *e)
{
    // An unmodified Escape hands activation and focus back to the form; every other key is handled
    // normally.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_form) {
        m_form->activateWindow();
        m_form->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFloatingWindowParent::changeEvent(QEvent *e)
{
    // A floating toolbar never keeps the activation: it goes back to the form.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_form && m_form->isVisible())
        m_form->activateWindow();
    QWidget::changeEvent(e);
}

void TFloatingWindowParent::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    // The host's new position becomes the float position of each tool window inside it. This is
    // skipped while that window moves the host itself or has layout suspended, so internal
    // placement never overwrites the stored position.
    for (QObject *o : children())
        if (auto *tw = qobject_cast<TCustomToolWindow *>(o))
            if (tw->m_internal == 0 && tw->m_layoutSuspend == 0)
                tw->m_floatPos = pos();
}

void TFloatingWindowParent::closeEvent(QCloseEvent *e)
{
    // Closing a floating toolbar's window closes the form, as the system did.
    e->ignore();
    if (m_form)
        m_form->close();
}

// ---------------------------------------------------------------- tool window

TCustomToolWindow::TCustomToolWindow(QWidget *parent)
    : QWidget(nullptr)
{
    // The widget starts with no parent. ChangeParent or the subclass constructor places it later.
    m_creationOrder = ++g_creationCounter;
    g_all.push_back(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Remembers the form for OwnerForm: the parent itself if it is top-level, otherwise the form
    // above it.
    m_lastForm = parent ? (parent->isWindow() ? parent : FormAboveControl(parent)) : nullptr;
    // Each window registers the shared hook here and unregisters it in its destructor.
    RegisterHookProc(&ToolWindowHookProc, hookKind(hkActivateApp) | hookKind(hkWindowPosChanged));
    setFocusPolicy(Qt::NoFocus);
}

TCustomToolWindow::~TCustomToolWindow()
{
    // m_destroying stops the dock-change signals, DockChangingHidden and further layout while the
    // window is torn down.
    m_destroying = true;
    if (m_mode != Mode::None)
        EndLoop();
    g_floating.erase(std::remove(g_floating.begin(), g_floating.end(), this), g_floating.end());
    g_all.erase(std::remove(g_all.begin(), g_all.end(), this), g_all.end());
    // A last dock that is not the current dock gives up its entry here; the current dock is
    // handled below.
    if (m_lastDock && m_lastDock != m_dock)
        m_lastDock->ChangeBarList(false, this);
    if (m_dock) {
        TDock *d = m_dock;
        d->ChangeBarList(false, this);
        // The m_internal guard makes any setVisible call that reparenting triggers go straight to
        // QWidget.
        ++m_internal;
        setParent(nullptr);
        --m_internal;
        d->UpdateShownBars(this, true);
    }
    if (m_host) {
        TFloatingWindowParent *h = m_host;
        ++m_internal;
        // The window leaves its host before the deferred delete, because the host's destructor
        // deletes its direct tool-window children.
        setParent(nullptr);
        --m_internal;
        h->deleteLater();
    }
    UnregisterHookProc(&ToolWindowHookProc);
}

std::vector<TCustomToolWindow *> TCustomToolWindow::AllToolWindows()
{
    return g_all;
}

QString TCustomToolWindow::Version() const
{
    return QStringLiteral("Korvalt docking toolbars 1.0");
}

QWidget *TCustomToolWindow::OwnerForm() const
{
    // The owning form is the dock's window when docked and the host's form when floating;
    // otherwise it falls back to the last remembered form.
    if (m_docked && m_dock)
        return m_dock->window();
    if (m_host && m_host->ParentForm())
        return m_host->ParentForm();
    return m_lastForm;
}

void TCustomToolWindow::SetParentControl(QWidget *p)
{
    // A null parent is allowed and leaves the window without a parent.
    const bool fits = !p || qobject_cast<TDock *>(p) || p->isWindow();
    if (!fits)
        throw kv::Error(QStringLiteral("A tool window can only be placed on a TDock or directly on the form"));
    ChangeParent(p);
}

void TCustomToolWindow::SetDockedTo(TDock *dock)
{
    if (dock) {
        ChangeParent(dock);
        return;
    }
    // A null dock means floating over the form above this window. If no such form is returned,
    // nothing changes.
    QWidget *form = RequireFormAboveControl(this);
    if (!form)
        return;
    ChangeParent(form);
}

void TCustomToolWindow::ChangeParent(QWidget *newParent)
{
    TDock *newDock = qobject_cast<TDock *>(newParent);
    // The current attachment is the dock when docked, or the host's form when floating.
    QWidget *current = m_docked ? static_cast<QWidget *>(m_dock.data())
                                : (m_host ? m_host->ParentForm() : nullptr);
    // When the target equals the current attachment, only the floating list is refreshed. With
    // both null, a window that still has some other parent is detached.
    if (newParent == current && (newParent || !parentWidget())) {
        UpdateFloatingList();
        return;
    }
    if (!m_destroying && newParent) {
        emit DockChanging();
        emit DockChangingEx(newDock);
        emit Recreating();
    }
    // m_hidden forces ComputeShouldShow to false during the move, and m_moveSuppress holds back
    // Moved until the move is finished.
    ++m_hidden;
    ++m_moveSuppress;
    RefreshVisibility();
    TDock *oldDock = m_docked ? m_dock.data() : nullptr;
    // Both docks are held in an arrange update, so each rearranges only once, at the end.
    if (oldDock)
        oldDock->BeginArrangeUpdate();
    if (newDock && newDock != oldDock)
        newDock->BeginArrangeUpdate();
    ++m_updatingBounds;
    if (newParent) {
        // Handlers see the target while the window is still hidden. If an earlier orientation is
        // known, the contents are laid out for the target without resizing.
        DockChangingHidden(newDock);
        if (m_lastOrientationSet)
            LayoutAndResize(m_lastOrientation, newDock, false);
    }
    ++m_layoutSuspend;
    if (oldDock) {
        // With m_useLastDock set, the window keeps its entry in the old dock's bar list, which now
        // serves as its last dock.
        if (!m_useLastDock)
            oldDock->ChangeBarList(false, this);
    }
    TFloatingWindowParent *oldHost = m_host;
    ++m_internal;
    try {
        if (newDock) {
            m_dock = newDock;
            m_docked = true;
            setParent(newDock);
        } else if (newParent) {
            m_docked = false;
            m_dock = nullptr;
            m_lastForm = newParent;
            // A new host is made for each float over the given form; the floating mode decides
            // whether it stays on top of all forms.
            TFloatingWindowParent *host = new TFloatingWindowParent(newParent, m_floatingMode == fmOnTopOfAllForms);
            setParent(host);
            // The window sits at the host's origin, and UpdateFloatingList places the host itself.
            move(0, 0);
            m_host = host;
        } else {
            m_docked = false;
            m_dock = nullptr;
            setParent(nullptr);
        }
    } catch (...) {
        --m_internal;
        m_dock = qobject_cast<TDock *>(parentWidget());
        m_docked = m_dock != nullptr;
        --m_layoutSuspend;
        --m_updatingBounds;
        --m_moveSuppress;
        --m_hidden;
        if (newDock && newDock != oldDock)
            newDock->EndArrangeUpdate();
        if (oldDock)
            oldDock->EndArrangeUpdate();
        throw;
    }
    --m_internal;
    if (oldDock)
        oldDock->UpdateShownBars(this, true);
    // The old host is hidden and deleted later, once this window has left it.
    if (oldHost && oldHost != m_host.data()) {
        oldHost->hide();
        oldHost->deleteLater();
    }
    // m_host is cleared unless the window still sits in a host.
    if (!qobject_cast<TFloatingWindowParent *>(parentWidget()))
        m_host = nullptr;
    if (newDock) {
        // With last-dock on, the new dock becomes the last dock, and SetLastDock adds the window
        // to its list; without it, the window joins the new dock's list directly.
        if (m_useLastDock) {
            SetLastDock(newDock);
            newDock->UpdateShownBars(this, false);
        } else {
            newDock->ChangeBarList(true, this);
        }
    }
    UpdateFloatingList();
    --m_layoutSuspend;
    if (newParent) {
        m_lastOrientation = GetDockOrientation(newDock);
        m_lastOrientationSet = true;
    }
    --m_updatingBounds;
    // This Relayout runs after the bounds guard has been lowered. It is still deferred if a caller
    // holds a BeginLayoutUpdate.
    if (newParent)
        Relayout();
    if (newDock && newDock != oldDock)
        newDock->EndArrangeUpdate();
    if (oldDock)
        oldDock->EndArrangeUpdate();
    --m_moveSuppress;
    --m_hidden;
    RefreshVisibility();
    // Moved is sent only if no outer move suppression remains.
    if (newParent && m_moveSuppress == 0)
        NotifyMoved();
    if (!m_destroying && newParent) {
        emit Recreated();
        emit DockChanged();
    }
}

void TCustomToolWindow::UpdateFloatingList()
{
    auto it = std::find(g_floating.begin(), g_floating.end(), this);
    // A window inside its host is listed, and the host takes the window's size at m_floatPos. A
    // window outside its host is unlisted.
    if (m_host && parentWidget() == m_host) {
        if (it == g_floating.end())
            g_floating.push_back(this);
        // m_internal stops the host's moveEvent from writing this position back.
        ++m_internal;
        m_host->setGeometry(QRect(m_floatPos, size()));
        --m_internal;
    } else if (it != g_floating.end()) {
        g_floating.erase(it);
    }
}

void TCustomToolWindow::SetDockRow(int row)
{
    // A row before the first is none the dock lays out.
    row = std::clamp(row, 0, kMostDockRow);
    if (row == m_dockRow)
        return;
    m_dockRow = row;
    if (m_docked && m_dock)
        m_dock->ArrangeBars(false);
}

void TCustomToolWindow::SetDockPos(int pos)
{
    // The position is bounded to the screen-coordinate range before it is compared.
    pos = kv::bounds::ScreenCoord(pos);
    if (pos == m_dockPos)
        return;
    m_dockPos = pos;
    if (m_docked && m_dock)
        m_dock->ArrangeBars(false);
}

void TCustomToolWindow::SetLastDock(TDock *d)
{
    // While docked with last-dock on, the last dock is forced to be the current dock.
    if (m_docked && m_useLastDock)
        d = m_dock;
    if (d == m_lastDock)
        return;
    TDock *old = m_lastDock;
    // The old last dock drops the window, unless it is the current dock, whose list keeps its
    // entry.
    if (old && !(m_docked && old == m_dock.data()))
        old->ChangeBarList(false, this);
    m_lastDock = d;
    if (d) {
        // Setting any dock switches last-dock on. A null dock leaves the flag as it is.
        m_useLastDock = true;
        d->ChangeBarList(true, this);
    }
}

void TCustomToolWindow::SetUseLastDock(bool v)
{
    if (v) {
        m_useLastDock = true;
        // Switching on makes the current dock, or null when not docked, the last dock.
        SetLastDock(DockedTo());
    } else {
        m_useLastDock = false;
        SetLastDock(nullptr);
    }
}

void TCustomToolWindow::SetFloatingMode(TToolWindowFloatingMode m)
{
    if (m == m_floatingMode)
        return;
    m_floatingMode = m;
    // A host is built for a single floating mode when it is created. A floating window is
    // therefore detached and floated again over the same form to get a matching host.
    if (Floating()) {
        QWidget *form = m_host->ParentForm();
        ChangeParent(nullptr);
        if (form)
            ChangeParent(form);
    }
}

void TCustomToolWindow::SetDragHandleStyle(TDragHandleStyle s)
{
    if (s == m_dragHandleStyle)
        return;
    m_dragHandleStyle = s;
    // Frame changes alter the margins, so RecalcFrame relays out, rearranges the dock and
    // repaints.
    RecalcFrame();
}

void TCustomToolWindow::SetBorderStyle(TToolWindowBorderStyle s)
{
    m_borderStyle = s;
    update();
}

void TCustomToolWindow::SetCloseButton(bool v)
{
    m_closeButton = v;
    update();
}

void TCustomToolWindow::SetCloseButtonWhenDocked(bool v)
{
    if (v == m_closeButtonWhenDocked)
        return;
    m_closeButtonWhenDocked = v;
    RecalcFrame();
}

void TCustomToolWindow::SetShowCaption(bool v)
{
    if (v == m_showCaption)
        return;
    m_showCaption = v;
    RecalcFrame();
}

void TCustomToolWindow::SetFullSize(bool v)
{
    if (v == m_fullSize)
        return;
    m_fullSize = v;
    Relayout();
    if (m_docked && m_dock)
        m_dock->ArrangeBars(false);
}

void TCustomToolWindow::SetHideWhenInactive(bool v)
{
    m_hideWhenInactive = v;
    RefreshVisibility();
}

void TCustomToolWindow::SetSizable(bool v)
{
    if (v == m_sizable)
        return;
    m_sizable = v;
    RecalcFrame();
}

void TCustomToolWindow::SetCaption(const QString &c)
{
    setWindowTitle(c);
    update();
}

void TCustomToolWindow::SetColor(kv::gw::Color c)
{
    m_color = c;
    update();
}

void TCustomToolWindow::RecalcFrame()
{
    // The layout runs first, so the dock arranges the new size.
    Relayout();
    if (m_docked && m_dock)
        m_dock->ArrangeBars(false);
    update();
}

void TCustomToolWindow::SetFloatingPosition(const QPoint &at)
{
    // Both coordinates are bounded. The host moves only while the window is floating; otherwise
    // the point is stored for the next float.
    const QPoint p(kv::bounds::ScreenCoord(at.x()), kv::bounds::ScreenCoord(at.y()));
    m_floatPos = p;
    if (m_host && parentWidget() == m_host) {
        ++m_internal;
        m_host->move(p);
        --m_internal;
    }
}

QRect TCustomToolWindow::ScreenRect() const
{
    // A floating window reports its host's position, a parented window its mapped origin, and an
    // unparented one the stored float position.
    if (m_host && parentWidget() == m_host)
        return QRect(m_host->pos(), size());
    if (parentWidget())
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    return QRect(m_floatPos, size());
}

// ---------------------------------------------------------------- visibility

void TCustomToolWindow::setVisible(bool visible)
{
    // Internal calls bypass the user's flag and set the widget directly.
    if (m_internal > 0) {
        QWidget::setVisible(visible);
        return;
    }
    // An unchanged flag still reapplies, since form or activation state may have changed since the
    // last call.
    if (visible == m_visible) {
        ApplyVisibility();
        return;
    }
    m_visible = visible;
    ApplyVisibility();
    // The dock is told so it can rearrange the bars it shows.
    if (m_docked && m_dock)
        m_dock->UpdateShownBars(this, false);
    emit VisibleChanged();
}

bool TCustomToolWindow::ComputeShouldShow() const
{
    if (!m_visible || m_hidden > 0)
        return false;
    // A docked window, or one with no host, depends only on the flag and the guards.
    if (m_docked || !m_host)
        return true;
    if (m_floatingMode == fmOnTopOfParentForm) {
        QWidget *form = m_host->ParentForm();
        if (!form || !form->isVisible() || form->isMinimized())
            return false;
        // When the form is embedded in another window, that top-level window must also be visible
        // and not minimised.
        if (QWidget *top = form->window(); top != form && (!top->isVisible() || top->isMinimized()))
            return false;
    }
    if (m_hideWhenInactive && !ApplicationIsActive())
        return false;
    return true;
}

void TCustomToolWindow::ApplyVisibility()
{
    const bool show = ComputeShouldShow();
    ++m_internal;
    if (m_host && parentWidget() == m_host) {
        // While floating, the widget itself stays visible inside its host; the host's visibility
        // carries the result.
        QWidget::setVisible(true);
        bool wasActive = m_host->isActiveWindow();
        m_host->ShouldShow = show;
        m_host->UpdateShowing();
        // Hiding an active host passes activation to another window.
        if (!show && wasActive)
            if (QWidget *w = FindWindowToActivate(m_host))
                w->activateWindow();
    } else if (parentWidget()) {
        QWidget::setVisible(show);
    } else {
        QWidget::setVisible(false);
    }
    --m_internal;
}

void TCustomToolWindow::RefreshVisibility()
{
    // The inactive-caption flag is set only for a floating window that stays shown while the app
    // is inactive.
    m_inactiveCaption = Floating() && !m_hideWhenInactive && !ApplicationIsActive();
    ApplyVisibility();
}

// ---------------------------------------------------------------- layout

int TCustomToolWindow::GetBarThickness(TDockOrientation)
{
    // Base default; the base contents are measured as empty.
    return 8;
}

QSize TCustomToolWindow::LayoutContents(bool, TDockOrientation, TDock *)
{
    return QSize(0, 0);
}

void TCustomToolWindow::DockChangingHidden(TDock *target)
{
    if (!m_destroying)
        emit DockChangingHiddenSignal(target);
}

void TCustomToolWindow::NotifyMoved()
{
    emit Moved();
}

void TCustomToolWindow::GetCapabilities(bool &useStandardAlign, bool &cornerSizing, bool &clipCursor)
{
    useStandardAlign = cornerSizing = clipCursor = true;
}

QSize TCustomToolWindow::MeasureFor(TDock *target)
{
    // Measures only: children are not moved and the window is not resized.
    return LayoutContents(false, m_lastOrientation, target);
}

void TCustomToolWindow::Loaded()
{
    // Sorting first makes the layout follow the saved positions of the items.
    SortItemsByPosition();
    Relayout();
}

void TCustomToolWindow::Relayout()
{
    // The guard stops re-entry, since the resize done here raises a resizeEvent that would
    // otherwise call Relayout again.
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    LayoutAndResize(m_lastOrientation, DockedTo(), true);
    m_inRelayout = false;
}

void TCustomToolWindow::BeginLayoutUpdate()
{
    ++m_layoutSuspend;
}

void TCustomToolWindow::EndLayoutUpdate()
{
    // Extra End calls are clamped at 0. A relayout requested during the suspension runs once, at
    // the end.
    if (--m_layoutSuspend <= 0) {
        m_layoutSuspend = 0;
        if (m_layoutWanted)
            Relayout();
    }
}

void TCustomToolWindow::LayoutAndResize(TDockOrientation previous, TDock *target, bool resize)
{
    // While layout is suspended or the window is being destroyed, the request is only recorded.
    if (m_layoutSuspend > 0 || m_destroying) {
        m_layoutWanted = true;
        return;
    }
    m_layoutWanted = false;
    QSize client = LayoutContents(true, previous, target);
    if (!resize)
        return;
    QMargins fm = target ? DockedFrameMargins(target) : FloatingFrameMargins();
    // On the current dock, the across size is raised to the row's thickness. Full size stretches
    // the along size to the dock's client length less the frame margins.
    if (target && target == DockedTo()) {
        const bool horiz = GetDockOrientation(target) == doHorizontal;
        int rt = target->RowThickness(m_dockRow, this);
        if (horiz)
            client.setHeight(std::max(client.height(), rt));
        else
            client.setWidth(std::max(client.width(), rt));
        if (m_fullSize) {
            if (horiz)
                client.setWidth(target->ClientLength() - fm.left() - fm.right());
            else
                client.setHeight(target->ClientLength() - fm.top() - fm.bottom());
        }
    }
    QSize s(std::max(0, client.width() + fm.left() + fm.right()), std::max(0, client.height() + fm.top() + fm.bottom()));
    if (s != size())
        ResizeInternal(s);
}

void TCustomToolWindow::ResizeInternal(const QSize &s)
{
    // With both guards raised, resizeEvent only re-places the children and does not treat the
    // resize as a user resize.
    ++m_internal;
    ++m_updatingBounds;
    resize(s);
    if (m_host && parentWidget() == m_host)
        m_host->resize(s);
    --m_updatingBounds;
    --m_internal;
    // The dock is rearranged unless it is already inside an arrange update.
    if (m_docked && m_dock && m_dock->m_arrangeNest == 0)
        m_dock->ArrangeBars(false);
}

void TCustomToolWindow::PlaceChild(QWidget *child, const QRect &clientRect)
{
    // Layout rectangles are relative to the client area, so they are offset by the frame.
    const QPoint o = ClientRect().topLeft();
    child->setGeometry(clientRect.translated(o));
}

bool TCustomToolWindow::DockedToDockWithAllowDrag() const
{
    return m_docked && m_dock && m_dock->AllowDrag();
}

void TCustomToolWindow::KeepOnScreen(bool onlyWhenFullyOutside)
{
    // Docked windows are never moved.
    if (m_docked)
        return;
    QRect r = ScreenRect();
    QRect n = KeepOnScreenRect(r, GetWorkAreaOfRect(r), onlyWhenFullyOutside);
    if (n.topLeft() != r.topLeft())
        SetFloatingPosition(n.topLeft());
}

// ---------------------------------------------------------------- frame

int TCustomToolWindow::DragHandleSize() const
{
    // A close button on the docked bar forces a handle of 14, whatever the style. For example,
    // dhDouble alone gives 9.
    if (m_closeButtonWhenDocked)
        return 14;
    switch (m_dragHandleStyle) {
    case dhDouble: return 9;
    case dhSingle: return 6;
    case dhNone: return 0;
    }
    return 9;
}

QMargins TCustomToolWindow::DockedFrameMargins(const TDock *dock) const
{
    // A 2-pixel frame on every side. When the dock allows dragging, the handle adds to the top
    // edge of a vertical bar or the left edge of a horizontal one; dhDouble on a horizontal bar
    // gives a left margin of 11.
    QMargins m(2, 2, 2, 2);
    if (dock && dock->AllowDrag()) {
        if (GetDockOrientation(dock) == doVertical)
            m.setTop(m.top() + DragHandleSize());
        else
            m.setLeft(m.left() + DragHandleSize());
    }
    return m;
}

QMargins TCustomToolWindow::FloatingFrameMargins() const
{
    const int f = FloatingFrameSize(m_sizable);
    // The caption height is added only to the top margin.
    return QMargins(f, f + (m_showCaption ? FloatingCaptionHeight() : 0), f, f);
}

QMargins TCustomToolWindow::FrameMargins() const
{
    if (m_docked && m_dock)
        return DockedFrameMargins(m_dock);
    return FloatingFrameMargins();
}

QRect TCustomToolWindow::ClientRect() const
{
    return rect().marginsRemoved(FrameMargins());
}

QRect TCustomToolWindow::DockedCloseButtonRect() const
{
    if (!m_closeButtonWhenDocked || !DockedToDockWithAllowDrag())
        return QRect();
    // An 11-pixel square: top right on a vertical bar, top left inside the handle on a horizontal
    // one.
    if (GetDockOrientation(m_dock) == doVertical)
        return QRect(ClientRect().width() - 11 + 2, 3, 11, 11);
    return QRect(3, 2, 11, 11);
}

QRect TCustomToolWindow::FloatingCloseButtonRect() const
{
    if (!m_closeButton || !m_showCaption)
        return QRect();
    const int f = FloatingFrameSize(m_sizable);
    const int ch = FloatingCaptionHeight();
    const int right = width() - f;
    // A square whose side is the caption height less one, at the right end of the caption.
    // FrameHitTest uses the same square.
    return QRect(right - (ch - 1), f, ch - 1, ch - 1);
}

TToolWindowHit TCustomToolWindow::HitTest(const QPoint &p) const
{
    FrameHitParams prm;
    prm.docked = m_docked;
    prm.closeButton = DockedCloseButtonRect();
    prm.frameW = prm.frameH = FloatingFrameSize(m_sizable);
    prm.captionH = m_showCaption ? FloatingCaptionHeight() : 0;
    prm.closeButtonShown = m_closeButton;
    prm.sizable = m_sizable;
    bool a, c, d;
    // The const_cast is needed because GetCapabilities is a non-const virtual; only the
    // corner-sizing value is used.
    const_cast<TCustomToolWindow *>(this)->GetCapabilities(a, c, d);
    prm.cornerSizing = c;
    return FrameHitTest(prm, width(), height(), p);
}

namespace kv::tb {

TToolWindowHit FrameHitTest(const FrameHitParams &prm, int w, int h, const QPoint &p)
{
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return htNowhere;
    // A docked window has no sizing frame; it reports only the close button or client.
    if (prm.docked)
        return prm.closeButton.contains(p) ? htClose : htClient;
    const int fw = prm.frameW, fh = prm.frameH;
    QRect client(fw, fh + prm.captionH, w - 2 * fw, h - 2 * fh - prm.captionH);
    if (client.contains(p))
        return htClient;
    // The caption counts as client, so it can be dragged, except for the close square.
    if (prm.captionH > 0) {
        QRect caption(fw, fh, w - 2 * fw, prm.captionH);
        if (caption.contains(p)) {
            if (prm.closeButtonShown) {
                const int right = w - fw;
                QRect square(right - (prm.captionH - 1), fh, prm.captionH - 1, prm.captionH - 1);
                if (square.contains(p))
                    return htClose;
            }
            return htClient;
        }
    }
    // A frame that is not sizable never reports an edge.
    if (!prm.sizable)
        return htNowhere;
    const bool top = p.y() < fh;
    // The bottom and right bands are one pixel wider than the top and left bands.
    const bool bottom = p.y() >= h - fh - 1;
    const bool left = p.x() < fw;
    const bool right = p.x() >= w - fw - 1;
    // Without corner sizing, edges are checked in the order top, bottom, left, right.
    if (!prm.cornerSizing) {
        if (top) return htTop;
        if (bottom) return htBottom;
        if (left) return htLeft;
        if (right) return htRight;
        return htNowhere;
    }
    // Corner zones reach captionH + fw - 1 pixels from each end of an edge. For example, a frame
    // of 4 with a caption of 15 gives 18.
    const int corner = prm.captionH + fw - 1;
    if (left) {
        if (p.y() < corner) return htTopLeft;
        if (p.y() >= h - corner) return htBottomLeft;
        return htLeft;
    }
    if (right) {
        if (p.y() < corner) return htTopRight;
        if (p.y() >= h - corner) return htBottomRight;
        return htRight;
    }
    if (top) {
        if (p.x() < corner) return htTopLeft;
        if (p.x() >= w - corner) return htTopRight;
        return htTop;
    }
    if (bottom) {
        if (p.x() < corner) return htBottomLeft;
        if (p.x() >= w - corner) return htBottomRight;
        return htBottom;
    }
    return htNowhere;
}

QRect KeepOnScreenRect(const QRect &window, const QRect &wa, bool onlyWhenFullyOutside)
{
    // With onlyWhenFullyOutside, any overlap with the work area leaves the window where it is.
    if (onlyWhenFullyOutside && window.intersects(wa))
        return window;
    QRect r = window;
    // The right and bottom edges are pulled in first and the left and top edges afterwards. A
    // window larger than the work area therefore ends aligned to its left and top.
    if (r.left() + r.width() > wa.left() + wa.width())
        r.moveLeft(wa.left() + wa.width() - r.width());
    if (r.top() + r.height() > wa.top() + wa.height())
        r.moveTop(wa.top() + wa.height() - r.height());
    if (r.left() < wa.left())
        r.moveLeft(wa.left());
    if (r.top() < wa.top())
        r.moveTop(wa.top());
    return r;
}

} // namespace kv::tb

// ---------------------------------------------------------------- events

void TCustomToolWindow::resizeEvent(QResizeEvent *)
{
    // The host always follows the window's size.
    if (m_host && parentWidget() == m_host && m_host->size() != size()) {
        ++m_internal;
        m_host->resize(size());
        --m_internal;
    }
    // An internal resize only re-places the children at the new size. A user resize goes through
    // SizeChanging and Relayout, which may set the size back to what the layout needs.
    if (m_updatingBounds > 0 || m_inRelayout || m_internal > 0) {
        if (m_layoutSuspend == 0 && !m_destroying && !m_inRelayout) {
            m_inRelayout = true;
            LayoutContents(true, m_lastOrientation, DockedTo());
            m_inRelayout = false;
        }
    } else {
        SizeChanging(width(), height());
        Relayout();
    }
    update();
    emit Resized();
}

void TCustomToolWindow::moveEvent(QMoveEvent *)
{
    // A dock with a background needs the bar repainted when it moves.
    if (m_docked && m_dock && m_dock->HasBackground())
        update();
    if (m_moveSuppress == 0)
        NotifyMoved();
}

void TCustomToolWindow::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::WindowTitleChange)
        update();
    QWidget::changeEvent(e);
}

void TCustomToolWindow::childEvent(QChildEvent *e)
{
    QWidget::childEvent(e);
    // Posting the request runs the relayout later, once the current child change has completed.
    if ((e->added() || e->removed()) && e->child()->isWidgetType())
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool TCustomToolWindow::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        // Layout requests are handled only by Relayout and are not passed on to QWidget.
        Relayout();
        return true;
    }
    return QWidget::event(e);
}
