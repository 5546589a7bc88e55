#pragma once
// Mouse and keys as the X server sends them: the XTest extension, loaded at
// run time from libXtst (the X utilities the desktop test needs bring it),
// moves the pointer and presses buttons and keys, so that the window manager,
// pointer grabs and pop-ups take part as they do for a user's hand. Only on
// Qt's xcb platform; `ready()` is false elsewhere or without the library.
#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

namespace kv::test {

class XInput
{
public:
    XInput()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_display = x11 ? x11->display() : nullptr;
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_display || !xtst || !xlib) return;
        m_motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
        m_key = reinterpret_cast<Key>(dlsym(xtst, "XTestFakeKeyEvent"));
        m_keycode = reinterpret_cast<Keycode>(dlsym(xlib, "XKeysymToKeycode"));
        m_flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
    }
    bool ready() const { return m_display && m_motion && m_button && m_key && m_keycode && m_flush; }

    void moveTo(QPoint global)
    {
        m_motion(m_display, -1, global.x(), global.y(), 0);
        m_flush(m_display);
        QTest::qWait(30);
    }
    void press() { button(true); }
    void release() { button(false); }
    void click(QPoint global)
    {
        moveTo(global);
        press();
        release();
    }
    // Two clicks well within the double-click time.
    void doubleClick(QPoint global)
    {
        moveTo(global);
        m_button(m_display, 1, 1, 0);
        m_button(m_display, 1, 0, 0);
        m_button(m_display, 1, 1, 0);
        m_button(m_display, 1, 0, 0);
        m_flush(m_display);
        QTest::qWait(30);
    }
    // A key by its X key symbol (0xff54 Down, 0xff1b Escape, 0xff0d Return).
    void key(unsigned long keysym)
    {
        const unsigned code = m_keycode(m_display, keysym);
        m_key(m_display, code, 1, 0);
        m_key(m_display, code, 0, 0);
        m_flush(m_display);
        QTest::qWait(30);
    }

    // A key with a modifier held (0xffe9 Alt_L with 0xffc1 F4: Alt+F4): both
    // pressed, then let go in turn.
    void chord(unsigned long modifier, unsigned long keysym)
    {
        const unsigned mod = m_keycode(m_display, modifier), code = m_keycode(m_display, keysym);
        m_key(m_display, mod, 1, 0);
        m_key(m_display, code, 1, 0);
        m_key(m_display, code, 0, 0);
        m_flush(m_display);
        QTest::qWait(100);
        m_key(m_display, mod, 0, 0);
        m_flush(m_display);
        QTest::qWait(30);
    }

private:
    using Display = struct _XDisplay;
    using Motion = int (*)(Display *, int, int, int, unsigned long);
    using Button = int (*)(Display *, unsigned, int, unsigned long);
    using Key = int (*)(Display *, unsigned, int, unsigned long);
    using Keycode = unsigned char (*)(Display *, unsigned long);
    using Flush = int (*)(Display *);

    void button(bool down)
    {
        m_button(m_display, 1, down ? 1 : 0, 0);
        m_flush(m_display);
        QTest::qWait(30);
    }

    Display *m_display = nullptr;
    Motion m_motion = nullptr;
    Button m_button = nullptr;
    Key m_key = nullptr;
    Keycode m_keycode = nullptr;
    Flush m_flush = nullptr;
};

} // namespace kv::test
