#pragma once
// Fonts named as the program's files and layouts name them: the Windows
// families stand for the installed family of the same metrics, so that text
// takes the room it was laid out for.
#include <QFont>
#include <QString>

namespace kv {

// The installed family that draws `name`: "Arial", "MS Sans Serif" and the
// other sans families of Windows give "Liberation Sans", "Times New Roman"
// "Liberation Serif", "Courier New" "Liberation Mono" (each with or without
// its " Cyr" suffix, in any letter case), when that family is installed;
// any other name comes back as it is.
QString MetricFamily(const QString &name);

// A font of the family `name` draws with (as above), `pixelHeight` pixels
// high: the height the window descriptions give as a negative font height.
QFont PixelFont(const QString &name, int pixelHeight, bool bold = false);

} // namespace kv
