#include "platform/modalwindow.h"

#include <QApplication>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kv {

namespace {

// A window a modal window may stand over: a shown window or dialog of the
// program, not a tool window (a floating toolbar) or a pop-up.
bool canOwn(const QWidget *w, const QWidget *modal)
{
    if (!w || w == modal || !w->isWindow() || !w->isVisible() || !w->windowHandle()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

QWidget *programWindowInFront(const QWidget *modal)
{
    if (QWidget *m = QApplication::activeModalWidget(); canOwn(m, modal)) return m;
    if (QWidget *a = QApplication::activeWindow(); a && canOwn(a->window(), modal)) return a->window();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && canOwn(w, modal)) return w;
    return nullptr;
}

// The program is in front: one of its windows, other than `modal` and not
// minimised, has the keys. A minimise the user asked for takes every window
// of the program away and leaves none with the keys, so it is never taken
// for a coming back.
bool programInFront(const QWidget *modal)
{
    QWindow *f = QGuiApplication::focusWindow();
    if (!f || f == modal->windowHandle() || (f->windowStates() & Qt::WindowMinimized) || !f->isVisible()) return false;
    const Qt::WindowType type = f->type();
    return type == Qt::Window || type == Qt::Dialog;
}

// The window of the program a modal window stands over: its parent's window,
// the window it is transient for, else the program's main window.
QWidget *ownerOf(const QWidget *modal)
{
    if (QWidget *p = modal->parentWidget()) return p->window();
    if (QWindow *w = modal->windowHandle(); w && w->transientParent())
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->windowHandle() == w->transientParent()) return t;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(t) && t->isVisible()) return t;
    return nullptr;
}

class Keeper : public QObject
{
public:
    explicit Keeper(QWidget *modal) : QObject(modal), m_modal(modal)
    {
        setObjectName(QStringLiteral("kvKeptWithProgram"));
        modal->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) bringBack();
        });
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
            if (w) bringBack();
            if (w && m_modal && w == m_modal->windowHandle()) bringOwnerBack();
        });
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_modal) return false;
        // Opened (not shown again on a restore from minimised).
        if (e->type() == QEvent::Hide && !e->spontaneous()) m_opened = false;
        if (e->type() == QEvent::Show && !m_opened && m_modal->isModal() && !m_modal->isMinimized()) {
            m_opened = true;
            // Opened while the program is minimised (a run or a build ended
            // meanwhile): it goes away with the program, not alone onto the
            // desktop with the program locked out behind it, and comes back
            // with it.
            QWidget *owner = ownerOf(m_modal);
            if (owner && owner->isMinimized()) {
                m_modal->setWindowState(m_modal->windowState() | Qt::WindowMinimized);
                // A window manager may map it shown all the same (or a
                // window's own opening show it): then the program comes
                // back with it, never left locked out behind it.
                m_watchOpening = 30;
                if (!m_opening.isActive()) m_opening.start(100, this);
            }
        } else if (e->type() == QEvent::WindowStateChange && !m_modal->isMinimized() && !m_nudging) {
            bringOwnerBack();
        }
        return false;
    }

protected:
    void timerEvent(QTimerEvent *e) override
    {
        if (e->timerId() == m_ownerWatch.timerId()) {
            watchOwner();
            return;
        }
        if (e->timerId() != m_opening.timerId()) return;
        if (--m_watchOpening <= 0 || !m_modal || !m_modal->isVisible()) {
            m_opening.stop();
            return;
        }
        QWidget *owner = ownerOf(m_modal);
        if (!m_modal->isMinimized() && owner && owner->isMinimized()) bringOwnerBack();
    }

private:
    // The program asked back is shown by the window manager some time
    // later. A window manager that hands a request for a window with a modal
    // window over it on to the modal window (openbox) drops it once the
    // modal window stands shown: the program stays away, and neither the
    // window list nor a second request brings it. Sent away and back with
    // the modal window, the program comes back with it, as after a minimise.
    void watchOwner()
    {
        QWidget *owner = m_modal ? ownerOf(m_modal) : nullptr;
        QWindow *h = owner ? owner->windowHandle() : nullptr;
        if (!h || !m_modal->isVisible() || !m_modal->isModal() || h->isExposed() || ++m_ownerTries > 60) {
            m_ownerWatch.stop();
            return;
        }
        if (m_modal->isMinimized() || m_ownerTries % 3 != 1) return;
        m_nudging = true;
        m_modal->setWindowState(m_modal->windowState() | Qt::WindowMinimized);
        m_modal->setWindowState(m_modal->windowState() & ~Qt::WindowMinimized);
        m_modal->show();
        m_modal->raise();
        m_modal->activateWindow();
        m_nudging = false;
    }

    QBasicTimer m_ownerWatch;
    int m_ownerTries = 0;
    bool m_nudging = false;
    QBasicTimer m_opening;
    int m_watchOpening = 0;
    bool m_opened = false;

    // The modal window is brought back by itself (from the window list, by
    // Alt+Tab) while the program lies minimised: the program comes back
    // with it, under it.
    void bringOwnerBack()
    {
        if (!m_modal || !m_modal->isVisible() || !m_modal->isModal() || m_modal->isMinimized()) return;
        QTimer::singleShot(0, this, [this] {
            if (!m_modal || !m_modal->isVisible() || m_modal->isMinimized()) return;
            QWidget *owner = ownerOf(m_modal);
            if (!owner || !owner->isMinimized()) return;
            // Each window over the program that lies minimised, the program first.
            QList<QWidget *> chain;
            for (QWidget *w = owner; w && w != m_modal; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
                chain.prepend(w);
            for (QWidget *w : chain) {
                if (!w->isMinimized()) continue;
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->show();
            }
            m_modal->raise();
            m_modal->activateWindow();
            if (!m_ownerWatch.isActive()) {
                m_ownerTries = 0;
                m_ownerWatch.start(150, this);
            }
        });
    }

    bool lyingAway() const
    {
        return m_modal && m_modal->isVisible() && m_modal->isModal() && m_modal->isMinimized()
            && QApplication::activeModalWidget() == m_modal   // the one in front of the others
            && programInFront(m_modal);
    }

    void bringBack()
    {
        if (!lyingAway()) return;
        // Not inside the window system's event: the state it brings is settled first.
        QTimer::singleShot(0, this, [this] {
            if (!lyingAway()) return;
            QWidget *w = m_modal;
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            w->raise();
            w->activateWindow();
        });
    }

    QPointer<QWidget> m_modal;
};

}   // namespace

void KeepWithProgram(QWidget &modal)
{
    if (!modal.isWindow() || modal.findChild<Keeper *>(QStringLiteral("kvKeptWithProgram"), Qt::FindDirectChildrenOnly))
        return;
    if (!modal.parentWidget() && !modal.isVisible()) {
        if (QWidget *owner = programWindowInFront(&modal)) {
            modal.winId();
            if (QWindow *w = modal.windowHandle(); w && !w->transientParent())
                w->setTransientParent(owner->windowHandle());
        }
    }
    new Keeper(&modal);
}

}   // namespace kv
