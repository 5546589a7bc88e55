#pragma once
// A modal window goes with its program. One without a parent of its own is
// made transient for the program's window in front, so that the window
// manager keeps it over that window and minimises and restores it with the
// program (not with a hidden leader of the program's windows). Lying
// minimised when the program comes to the front (one of its other windows
// takes the keys), it comes back above it; a minimise of the program the
// user asked for leaves it minimised until the user brings the program back.
// Opened while the program lies minimised, it opens minimised with it; brought
// back by itself (from the window list, by Alt+Tab), it brings the program.
class QWidget;

namespace kv {

void KeepWithProgram(QWidget &modal);

}   // namespace kv
