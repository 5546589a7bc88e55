#pragma once
// The frame a window manager puts around a top-level window, and asking it
// to place one. On X11 both go to the X server and the window manager
// directly: Qt learns a frame only from events that come late on a busy
// machine, and then keeps margins read before the window manager had done
// (none, negative, or a window's size), which no placement may rest on.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace kv {

// Margins a window manager's frame can have: none negative, none wider than
// a frame is (64 pixels at a side or the bottom, 128 for the title).
bool PlausibleFrame(const QMargins &m);

struct FramedPlace
{
    QRect window;       // the window itself on the screen
    QMargins margins;   // the frame around it
    QRect frame() const { return window.marginsAdded(margins); }
};

// Where a shown top-level window stands and the frame around it, as the
// window system has them now; none until the window manager has framed it
// with a plausible frame.
std::optional<FramedPlace> FramedWindowPlace(QWidget *window);

// Whether the window manager frames a window around the place the window
// itself was given (X11's static gravity), rather than putting the frame's
// corner there. Known once the window exists.
bool FramedAroundItsPlace(QWidget *window);

// Asks the window manager to put the window itself at `place` within a frame
// of `margins`.
void PlaceFramedWindow(QWidget *window, const QRect &place, const QMargins &margins);

} // namespace kv
