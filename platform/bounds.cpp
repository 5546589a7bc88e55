/*
 * Computes the screen-dependent bounds declared in the header: the largest work area over all
 * screens, a stored window position kept only when it meets some screen, and a stored size held
 * within that largest area.
 */
#include "platform/bounds.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv::bounds {

QSize LargestWorkArea()
{
    QSize most;
    // Screens are queried only when the application object is a QGuiApplication; otherwise most
    // stays empty and the fixed bound is used.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        for (const QScreen *s : QGuiApplication::screens())
            most = most.expandedTo(s->availableGeometry().size());
    // Without a screen nothing is shown: only the int arithmetic needs a bound.
    return most.isEmpty() ? QSize(kMostScreenCoord, kMostScreenCoord) : most;
}

QPoint WindowPos(const QRect &stored, const QPoint &def)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return def;
    for (const QScreen *s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(stored)) return stored.topLeft();
    return def;
}

QSize WindowSize(const QSize &stored, const QSize &def)
{
    const QSize most = LargestWorkArea();
    // Each side is bounded separately: with a 1920x1040 work area and an 800x600 default, a stored
    // 0x5000 gives 800x1040.
    return QSize(Stored(stored.width(), 1, most.width(), def.width()),
                 Stored(stored.height(), 1, most.height(), def.height()));
}

} // namespace kv::bounds
