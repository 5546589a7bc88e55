#pragma once
// Requests to the window manager as a task bar or a pager sends them
// (ICCCM's WM_CHANGE_STATE to minimise, EWMH's _NET_ACTIVE_WINDOW to bring
// a window back from the window list), and the state the window manager
// wrote on a window (WM_STATE), as the X utilities tell it. libxcb is the
// one Qt's xcb platform has loaded; `ready()` is false on any other platform.
#include "app/tests/xframe.h"

#include <QGuiApplication>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace kv::test {

class XWindowManager
{
public:
    XWindowManager()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_conn = x11 ? x11->connection() : nullptr;
        void *lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!m_conn || !lib) return;
        m_internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(lib, "xcb_intern_atom"));
        m_internAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(lib, "xcb_intern_atom_reply"));
        m_sendEvent = reinterpret_cast<decltype(&xcb_send_event)>(dlsym(lib, "xcb_send_event"));
        m_flush = reinterpret_cast<decltype(&xcb_flush)>(dlsym(lib, "xcb_flush"));
        m_setup = reinterpret_cast<decltype(&xcb_get_setup)>(dlsym(lib, "xcb_get_setup"));
        m_roots = reinterpret_cast<decltype(&xcb_setup_roots_iterator)>(dlsym(lib, "xcb_setup_roots_iterator"));
    }
    bool ready() const { return m_conn && m_internAtom && m_internAtomReply && m_sendEvent && m_flush && m_setup && m_roots; }

    // Minimise, as the frame's button or a task bar asks (IconicState).
    void iconify(WId window) { send(window, "WM_CHANGE_STATE", 3, 0); }
    // Bring back as the window list does (source: a pager, no time stamp).
    void activate(WId window) { send(window, "_NET_ACTIVE_WINDOW", 2, 0); }
    // Close as the frame's close button does (source: a pager, no time stamp).
    void close(WId window) { send(window, "_NET_CLOSE_WINDOW", 0, 2); }
    // Maximise or restore as the frame's maximise button does, both ways at once.
    void maximise(WId window, bool on)
    {
        send(window, "_NET_WM_STATE", on ? 1 : 0, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
             atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2);
    }

private:
    quint32 atom(const char *name)
    {
        const auto cookie = m_internAtom(m_conn, 0, quint16(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = m_internAtomReply(m_conn, cookie, nullptr);
        if (!reply) return 0;
        const quint32 a = reply->atom;
        std::free(reply);
        return a;
    }

    void send(WId window, const char *message, quint32 first, quint32 second, quint32 third = 0, quint32 fourth = 0)
    {
        const quint32 type = atom(message);
        if (!type) return;
        xcb_client_message_event_t e;
        std::memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = xcb_window_t(window);
        e.type = type;
        e.data.data32[0] = first;
        e.data.data32[1] = second;
        e.data.data32[2] = third;
        e.data.data32[3] = fourth;
        const xcb_window_t root = m_roots(m_setup(m_conn)).data->root;
        m_sendEvent(m_conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char *>(&e));
        m_flush(m_conn);
    }

    xcb_connection_t *m_conn = nullptr;
    decltype(&xcb_intern_atom) m_internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) m_internAtomReply = nullptr;
    decltype(&xcb_send_event) m_sendEvent = nullptr;
    decltype(&xcb_flush) m_flush = nullptr;
    decltype(&xcb_get_setup) m_setup = nullptr;
    decltype(&xcb_setup_roots_iterator) m_roots = nullptr;
};

// "Normal", "Iconic" or "Withdrawn" as the window manager wrote WM_STATE;
// empty while there is none (never mapped, or withdrawn by the window manager).
inline QString wmState(WId window)
{
    const QString out = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                          QStringLiteral("WM_STATE")});
    const QRegularExpression re(QStringLiteral("window state:\\s*(\\w+)"));
    const auto m = re.match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace kv::test
