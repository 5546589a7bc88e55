#pragma once
// Bounds of the counts that the program takes piece by piece: every one is
// checked where it comes in (a grid row, a dialog, a file) and again where
// it is expanded, so that no stored or typed number can exhaust memory.
#include <cstdint>

namespace kv::engine {

// The largest count of one row: copies of a part, off-cuts of one row, the
// standard sheets of one size a run counts. The map files keep a map's
// repeat count and the used standard sheets in 16 bits; each repeat of a map
// takes a copy of every part on it, so parts within this bound keep maps
// within it.
inline constexpr int32_t kMaxRowCount = 65535;
// The largest length or width of a sheet, an off-cut or a part, mm. The map
// files keep the places and sizes of the pieces of a map in signed 16 bits;
// on a sheet no longer than this every piece cut from it stays within them,
// so a map can always be saved.
inline constexpr int32_t kMaxSheetSize = 32767;
// The largest number of off-cuts of one material a run takes from the
// warehouse: each becomes a sheet of the stock list, one by one.
inline constexpr int32_t kMaxStockScraps = 100000;

} // namespace kv::engine
