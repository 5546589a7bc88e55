#pragma once
// How far a number read from a settings file may go, by what it places,
// sizes or counts: one rule for each kind of value, applied where the value
// is read. A damaged or hand-edited file then never hides a column, a panel
// or a toolbar for good, never puts one out of every screen's reach, and
// never makes a loop or an allocation run without end. What the program
// writes back is the bounded value, so the file mends itself at the next
// close.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace kv::bounds {

// The rule shared by every kind: a value below `least` cannot have been
// written by the program (a negative width, a zero count of columns) and the
// default stands; one above `most` is held at `most`.
constexpr int Stored(int value, int least, int most, int def)
{
    return value < least ? def : std::min(value, most);
}

// A point or an offset on the desktop, pixels: beyond every screen, yet a
// position plus any size the layouts use stays inside an int, and inside
// the 16-bit coordinates of the X protocol.
inline constexpr int kMostScreenCoord = 30000;
constexpr int ScreenCoord(int value)
{
    return std::clamp(value, -kMostScreenCoord, kMostScreenCoord);
}

// A kind of size with its range, applied by the rule above.
struct Range
{
    int least, most;
    constexpr int operator()(int value, int def) const { return Stored(value, least, most, def); }
};

// A column of a grid or a list view, pixels. A narrower one shows nothing
// and cannot be grasped to widen it again; a wider one pushes the columns
// after it a screen away.
inline constexpr Range ColumnWidth{8, 2000};
// The same column as a field's display width, in characters.
inline constexpr Range ColumnChars{1, 500};
// A side panel beside a window's grid or pages (the navigators), pixels.
inline constexpr Range PanelWidth{40, 1000};
// Windows of one frame stored to open again at the next start: more than
// any screen holds, few enough that opening them all ends.
inline constexpr Range WindowCount{0, 256};
// A font size, points: as large as a map file keeps it (one byte), and a
// line of it still fits on a small page of a report.
inline constexpr Range FontSize{1, 255};

// A window's size, pixels: each side at least 1 (else the default's side)
// and at most what the largest screen's work area holds.
QSize WindowSize(const QSize &stored, const QSize &def);
// A window's place: the stored rectangle's top-left when the window shows on
// some screen's work area there, else the default.
QPoint WindowPos(const QRect &stored, const QPoint &def);
// The largest work area of the screens (a large fixed size without a screen).
QSize LargestWorkArea();

} // namespace kv::bounds
