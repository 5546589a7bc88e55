/*
 * Reads a top-level window's frame and screen place, and asks the window manager to move the
 * window, by talking to the X server through libxcb calls looked up at run time in the copy Qt has
 * already loaded. Every X path goes through xConnection, which gives a connection and the call
 * table only on Qt's xcb platform with all calls found. Without it, FramedWindowPlace uses Qt's
 * own geometry, FramedAroundItsPlace answers false and PlaceFramedWindow moves the window through
 * Qt. X values are in device pixels: they are divided by the widget's device pixel ratio into Qt's
 * logical pixels, and multiplied back when a place is sent. Each X reply is held in a Reply, so it
 * is freed on every return.
 */
#include "platform/windowframe.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace kv {

// The limits PlausibleFrame applies; the title side may be twice as tall as any other side is
// wide.
constexpr int kMaxFrameSide = 64, kMaxFrameTop = 128;

bool PlausibleFrame(const QMargins &m)
{
    // isNull turns down all-zero margins, as a window not yet framed reports them; (4, 30, 4, 4)
    // passes, while (4, 200, 4, 4) fails on the top.
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0
           && m.left() <= kMaxFrameSide && m.right() <= kMaxFrameSide && m.bottom() <= kMaxFrameSide
           && m.top() <= kMaxFrameTop;
}

namespace {

// libxcb's calls, looked up at run time in the library Qt's xcb platform has
// loaded; on any other platform nothing is looked for.
struct Xcb
{
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyLength = nullptr;
    decltype(&xcb_get_geometry) getGeometry = nullptr;
    decltype(&xcb_get_geometry_reply) getGeometryReply = nullptr;
    decltype(&xcb_translate_coordinates) translate = nullptr;
    decltype(&xcb_translate_coordinates_reply) translateReply = nullptr;
    decltype(&xcb_send_event) sendEvent = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    bool ready = false;

    Xcb()
    {
        // RTLD_NOLOAD only finds a libxcb already in the process and never loads one; without it
        // dlopen gives null and every pointer stays null.
        void *lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!lib) return;
        // Casts each dlsym result to the exact type of the matching libxcb declaration; a symbol
        // not found leaves that member null.
        const auto get = [lib](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
        get(internAtom, "xcb_intern_atom");
        get(internAtomReply, "xcb_intern_atom_reply");
        get(getProperty, "xcb_get_property");
        get(getPropertyReply, "xcb_get_property_reply");
        get(propertyValue, "xcb_get_property_value");
        get(propertyLength, "xcb_get_property_value_length");
        get(getGeometry, "xcb_get_geometry");
        get(getGeometryReply, "xcb_get_geometry_reply");
        get(translate, "xcb_translate_coordinates");
        get(translateReply, "xcb_translate_coordinates_reply");
        get(sendEvent, "xcb_send_event");
        get(flush, "xcb_flush");
        // ready is set only when all twelve calls were found, so xConnection never hands out a
        // partial table.
        ready = internAtom && internAtomReply && getProperty && getPropertyReply && propertyValue && propertyLength
                && getGeometry && getGeometryReply && translate && translateReply && sendEvent && flush;
    }
};

// libxcb allocates its replies with malloc, so they are released with free when a Reply goes out
// of scope.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The X connection and the calls, on Qt's xcb platform only.
struct XConnection
{
    xcb_connection_t *c = nullptr;
    const Xcb *x = nullptr;
};

std::optional<XConnection> xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    // qGuiApp is null before the application exists, and then no native interface is asked for.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;
    // Built once, on the first call that gets this far on the xcb platform; every later call
    // shares the same table.
    static const Xcb xcb;
    if (!xcb.ready) return std::nullopt;
    return XConnection{x11->connection(), &xcb};
}

xcb_atom_t atom(const XConnection &x, const char *name)
{
    Reply<xcb_intern_atom_reply_t> r(
        x.x->internAtomReply(x.c, x.x->internAtom(x.c, 0, uint16_t(std::strlen(name)), name), nullptr));
    // XCB_ATOM_NONE when the server sent no reply.
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager takes _NET_MOVERESIZE_WINDOW.
bool movesOnRequest(const XConnection &x, xcb_window_t root)
{
    const xcb_atom_t supported = atom(x, "_NET_SUPPORTED"), wanted = atom(x, "_NET_MOVERESIZE_WINDOW");
    // Reads up to 4096 32-bit items of the root window's _NET_SUPPORTED list; propertyLength
    // counts bytes, hence the division by four.
    Reply<xcb_get_property_reply_t> r(
        x.x->getPropertyReply(x.c, x.x->getProperty(x.c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r || r->format != 32) return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(x.x->propertyValue(r.get()));
    const int n = x.x->propertyLength(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted) return true;
    return false;
}

double ratioOf(const QWidget *w)
{
    const double r = w->devicePixelRatioF();
    // A ratio of zero or less counts as 1, so logical never divides by zero.
    return r > 0 ? r : 1.0;
}

int logical(int v, double ratio)
{
    // Device pixels to logical ones: 45 at a ratio of 1.5 gives 30.
    return qRound(v / ratio);
}

// Qt's own idea of the frame, where there is no X server to ask.
std::optional<FramedPlace> qtPlace(QWidget *w)
{
    const QRect g = w->geometry(), fg = w->frameGeometry();
    // The margins are the distances between the window's rectangle and Qt's frame rectangle; a
    // window at (104, 130) inside a frame at (100, 100) gives left 4 and top 30.
    const QMargins m(g.left() - fg.left(), g.top() - fg.top(), fg.right() - g.right(), fg.bottom() - g.bottom());
    if (!PlausibleFrame(m)) return std::nullopt;
    return FramedPlace{g, m};
}

} // namespace

std::optional<FramedPlace> FramedWindowPlace(QWidget *w)
{
    // A hidden window keeps the frame it had (a window closed and stored).
    if (!w || !w->isWindow() || !w->internalWinId()) return std::nullopt;
    // Off X11, Qt's own frame, checked only by PlausibleFrame, is the only source.
    const auto x = xConnection();
    if (!x) return qtPlace(w);
    const auto id = xcb_window_t(w->internalWinId());
    // The frame as the window manager tells it on the window.
    Reply<xcb_get_property_reply_t> extents(x->x->getPropertyReply(
        x->c, x->x->getProperty(x->c, 0, id, atom(*x, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // _NET_FRAME_EXTENTS must hold exactly four 32-bit values; a window manager that has not set
    // it yet gives no place.
    if (!extents || extents->format != 32 || x->x->propertyLength(extents.get()) != 16) return std::nullopt;
    const auto *e = static_cast<const uint32_t *>(x->x->propertyValue(extents.get()));
    const double ratio = ratioOf(w);
    // Left, right, top, bottom; a frame of thousands of pixels is read as such.
    const auto side = [ratio](uint32_t v) { return v > 0x7fffffffu ? -1 : logical(int(v), ratio); };
    // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom, hence the indices 0, 2, 1, 3. Values above the int range become -1, which
    // PlausibleFrame turns down.
    const QMargins m(side(e[0]), side(e[2]), side(e[1]), side(e[3]));
    if (!PlausibleFrame(m)) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geo(x->x->getGeometryReply(x->c, x->x->getGeometry(x->c, id), nullptr));
    if (!geo) return std::nullopt;
    // The window's origin, translated to the root window, gives its screen position; the size
    // comes from the geometry reply, and both are then made logical.
    Reply<xcb_translate_coordinates_reply_t> at(
        x->x->translateReply(x->c, x->x->translate(x->c, id, geo->root, 0, 0), nullptr));
    if (!at) return std::nullopt;
    const QRect window(logical(at->dst_x, ratio), logical(at->dst_y, ratio), logical(geo->width, ratio),
                       logical(geo->height, ratio));
    return FramedPlace{window, m};
}

bool FramedAroundItsPlace(QWidget *w)
{
    const auto x = w ? xConnection() : std::nullopt;
    if (!x || !w->internalWinId()) return false;
    // WM_NORMAL_HINTS: flags first, the window gravity the 18th value.
    constexpr uint32_t kWinGravity = 1u << 9;
    Reply<xcb_get_property_reply_t> r(x->x->getPropertyReply(
        x->c, x->x->getProperty(x->c, 0, xcb_window_t(w->internalWinId()), XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr));
    // All 18 values (72 bytes) must be there; a shorter WM_NORMAL_HINTS leaves no gravity to read.
    if (!r || r->format != 32 || x->x->propertyLength(r.get()) < 18 * 4) return false;
    const auto *v = static_cast<const uint32_t *>(x->x->propertyValue(r.get()));
    // Static gravity counts only when the flag says the gravity field is set.
    return (v[0] & kWinGravity) && v[17] == XCB_GRAVITY_STATIC;
}

void PlaceFramedWindow(QWidget *w, const QRect &place, const QMargins &margins)
{
    if (!w) return;
    const auto x = xConnection();
    // 0 when there is no X connection or the window is hidden; geo then stays null, so *x below is
    // only dereferenced when a connection exists.
    const xcb_window_t id = x && w->isVisible() ? xcb_window_t(w->internalWinId()) : 0;
    Reply<xcb_get_geometry_reply_t> geo(id ? x->x->getGeometryReply(x->c, x->x->getGeometry(x->c, id), nullptr)
                                           : nullptr);
    if (!geo || !movesOnRequest(*x, geo->root)) {
        // Through Qt, move places the frame's corner, so the target is the place widened by the
        // margins: a place at (100, 80) with left 4 and top 24 puts the frame at (96, 56).
        w->move(place.marginsAdded(margins).topLeft());
        w->resize(place.size());
        return;
    }
    // The window itself goes where it is asked (static gravity), the window
    // manager's frame around it: no frame Qt keeps takes part.
    const double ratio = ratioOf(w);
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = atom(*x, "_NET_MOVERESIZE_WINDOW");
    ev.data.data32[0] = XCB_GRAVITY_STATIC | (0xfu << 8) | (1u << 12);   // x, y, width, height; an application
    // Logical to device pixels: a width of 400 at a ratio of 1.25 is sent as 500, and the width
    // and height are kept at least 1.
    ev.data.data32[1] = uint32_t(qRound(place.x() * ratio));
    ev.data.data32[2] = uint32_t(qRound(place.y() * ratio));
    ev.data.data32[3] = uint32_t(qMax(1, qRound(place.width() * ratio)));
    ev.data.data32[4] = uint32_t(qMax(1, qRound(place.height() * ratio)));
    // The event goes to the root window with the substructure masks, so it reaches the window
    // manager that redirects requests there.
    x->x->sendEvent(x->c, 0, geo->root,
                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char *>(&ev));
    // Flushed at once; otherwise the request would wait in libxcb's buffer.
    x->x->flush(x->c);
}

} // namespace kv
