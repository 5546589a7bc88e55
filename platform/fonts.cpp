/*
 * Maps Windows family names to an installed family of the same metrics and builds pixel-sized
 * fonts from the result.
 */
#include "platform/fonts.h"

#include <QFontDatabase>

#include <algorithm>

namespace kv {

QString MetricFamily(const QString &name)
{
    static const struct { const char *windows, *installed; } map[] = {
        {"Arial", "Liberation Sans"},          {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},      {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},         {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    QString base = name.trimmed();
    // A " Cyr" suffix is dropped before matching, so "Arial Cyr" compares as "Arial".
    if (base.endsWith(QLatin1String(" Cyr"), Qt::CaseInsensitive))
        base.chop(4);
    for (const auto &m : map) {
        if (base.compare(QLatin1String(m.windows), Qt::CaseInsensitive) != 0)
            continue;
        const QString family = QString::fromLatin1(m.installed);
        // When the mapped family is not installed, the caller's name comes back untouched, suffix
        // and blanks included, not the trimmed base.
        return QFontDatabase::hasFamily(family) ? family : name;
    }
    return name;
}

QFont PixelFont(const QString &name, int pixelHeight, bool bold)
{
    QFont f(MetricFamily(name));
    // A zero or negative height becomes 1 pixel.
    f.setPixelSize(std::max(1, pixelHeight));
    f.setBold(bold);
    return f;
}

} // namespace kv
