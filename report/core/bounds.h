#pragma once
// Bounds on the numbers a template, a prepared report or a script hands the
// engine, in one place: the reader of every record and the setters the
// scripts reach take their values through these. Each follows the rule of
// the settings file's integers: a value below what a template can hold is
// damage and the default stands; one above what a page can lay out is held
// at the most. The limits lie far beyond any real template, so correct files
// are never touched, yet a line, a frame or a gap always fits on a page, and
// positions stay within 32-bit arithmetic.
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/bounds.h"

// Page units are 18/5 to the millimetre.
constexpr qint32 rpUnitsPerCm = 36;
constexpr qint32 rpMaxPaper = 100000;      // tenths of a millimetre, 10 metres
constexpr qint32 rpMaxCoord = 36000;       // page units: the 10 metres of the largest paper
constexpr qint32 rpMaxFontSize = kv::bounds::FontSize.most;   // points, as the whole program holds fonts
constexpr qint32 rpMaxLineSpacing = 5 * rpUnitsPerCm;         // pixels between lines: 5 cm
constexpr qint32 rpMaxCharSpacing = 2 * rpUnitsPerCm;         // pixels between characters: 2 cm
constexpr qint32 rpMaxGap = rpUnitsPerCm;                     // text inside its frame: 1 cm
constexpr double rpMaxFrameWidth = rpUnitsPerCm / 2.0;        // frame lines: 5 mm
constexpr qint32 rpMaxMargin = 10 * rpUnitsPerCm;   // 100 mm, as the page margins dialog takes them
constexpr qint32 rpMaxColumns = 100;
// A computed height (a long text stretched over many pages) stays below this.
constexpr qint32 rpMaxExtent = 1 << 28;

inline qint32 rpBounded(qint64 v, qint64 lo, qint64 hi) { return qint32(std::clamp(v, lo, hi)); }

// The settings' rule on a wider integer: below `least` the default, above
// `most` the most.
struct TrpRange
{
    qint64 least, most;
    constexpr qint32 operator()(qint64 value, qint32 def) const
    {
        return value < least ? def : qint32(std::min(value, most));
    }
};

// A position in page units (a view may stand left of or above the page).
inline qint32 rpCoord(qint64 v) { return rpBounded(v, -rpMaxCoord, rpMaxCoord); }
// A width or height of a view or band, page units.
inline qint32 rpExtent(qint64 v) { return TrpRange{0, rpMaxCoord}(v, 0); }
inline qint32 rpFontSize(qint64 v) { return TrpRange{1, rpMaxFontSize}(v, 10); }
// Lines may be drawn closer than the font, by less than a centimetre.
inline qint32 rpLineSpacing(qint64 v) { return TrpRange{-rpUnitsPerCm, rpMaxLineSpacing}(v, 2); }
inline qint32 rpCharSpacing(qint64 v) { return TrpRange{-rpUnitsPerCm / 2, rpMaxCharSpacing}(v, 0); }
inline qint32 rpGap(qint64 v, qint32 def) { return TrpRange{0, rpMaxGap}(v, def); }
// 0 stands for the printer's printable edge.
inline qint32 rpMargin(qint64 v) { return TrpRange{0, rpMaxMargin}(v, 0); }
// Columns of a page or a band (0 builds as one).
inline qint32 rpColumns(qint64 v) { return TrpRange{0, rpMaxColumns}(v, 1); }
inline qint32 rpColumnSize(qint64 v, qint32 def) { return TrpRange{0, rpMaxCoord}(v, def); }
// A frame's width: fractions allowed; NaN and negatives are damage.
inline double rpFrameWidth(double v)
{
    if (std::isnan(v) || v < 0) return 1;
    return std::min(v, rpMaxFrameWidth);
}

// A double as a 32-bit integer, saturated; NaN gives 0.
inline int rpSaturate(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}
