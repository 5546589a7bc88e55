#pragma once
// Presses, moves, releases and keys as a user makes them: through the window
// system, so that an open pop-up, a mouse grab or a modal window takes them
// as it would on a screen (QTest's widget overloads hand events to the
// widget directly and step around all of that).
#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kv::test {

enum class MouseAct { Press, Release, Click, Move };

// `pos` in `w`'s coordinates; `w` must lie in a shown window.
inline void UserMouse(MouseAct act, QWidget *w, QPoint pos)
{
    QWindow *win = w->window()->windowHandle();
    if (!win) return;
    const QPoint at = w->mapTo(w->window(), pos);
    switch (act) {
    case MouseAct::Press: QTest::mousePress(win, Qt::LeftButton, {}, at); break;
    case MouseAct::Release: QTest::mouseRelease(win, Qt::LeftButton, {}, at); break;
    case MouseAct::Click: QTest::mouseClick(win, Qt::LeftButton, {}, at); break;
    case MouseAct::Move: QTest::mouseMove(win, at); break;
    }
    QApplication::processEvents();
}

inline void UserClick(QWidget *w) { UserMouse(MouseAct::Click, w, w->rect().center()); }

// To the window of `w`, which hands it to its focus widget (or the pop-up).
inline void UserKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    if (QWindow *win = w->window()->windowHandle()) QTest::keyClick(win, key, modifiers);
    QApplication::processEvents();
}

// Minimised and restored, twice, as a user does from the frame and the
// window list (offscreen too: Qt sends the window a hide event and a show
// event each time, as under a window manager).
inline void MinimiseAndRestore(QWidget &w)
{
    for (int i = 0; i < 2; ++i) {
        w.showMinimized();
        QTest::qWait(20);
        w.showNormal();
        QTest::qWait(20);
    }
}

// The widget with the keys once the window system has handed them over: the
// focus widget of the active window, or that window when nothing in it has
// the focus; the active window being `window`'s when one is given. Waited
// for, never assumed (a busy machine activates late); null when the keys
// never came within `ms`, for the caller to fail with its message.
inline QWidget *WaitForKeys(QWidget *window = nullptr, int ms = 10000)
{
    const auto holder = [window]() -> QWidget * {
        QWidget *active = QApplication::activeWindow();
        if (!active || (window && active != window->window())) return nullptr;
        QWidget *f = QApplication::focusWidget();
        return f && f->window() == active ? f : active;
    };
    return QTest::qWaitFor([&] { return holder() != nullptr; }, ms) ? holder() : nullptr;
}

// A key to the widget that has the keys, once it has them (see WaitForKeys);
// false, with nothing sent, when no widget took them.
inline bool KeyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, QWidget *window = nullptr)
{
    QWidget *to = WaitForKeys(window);
    if (!to) return false;
    QTest::keyClick(to, key, modifiers);
    QApplication::processEvents();
    return true;
}

} // namespace kv::test
