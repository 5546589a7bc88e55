#pragma once
// A window's first-show work (reading its settings, filling its lists,
// placing its columns and the focus) runs once per opening. Qt sends a window
// a show event on every restore from minimised too, and a hide event on
// every minimise: those neither open nor close it, so what the user typed
// meanwhile stays. An opening ends when the window is hidden or closed; shown
// again, it opens again.
class QShowEvent;
class QWidget;

namespace kv {

// For a show event of `window` (from its showEvent): true when the event
// opens it, false for every other show of the same opening.
bool OpensWindow(QWidget &window, const QShowEvent *e);

// Whether `window` is open: opened by a show event and not hidden or closed since.
bool IsOpen(const QWidget &window);

}   // namespace kv
