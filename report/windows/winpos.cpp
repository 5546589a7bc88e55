/*
 * Keeps the bounds of each window class in a settings store and puts them back. The store is the
 * INI file set by rpSetWindowPositionStore, or the user-scope settings when none is set. Each
 * window class has its own group, "Form/" plus its class name. SaveFormPosition writes the normal
 * rectangle and the maximized flag; RestoreFormPosition reads them, bounds them to the screen,
 * sets the geometry and then maximizes again.
 */
#include "report/windows/winpos.h"

#include "platform/bounds.h"

#include <QSettings>
#include <QWidget>

namespace {

QString &storeFile()
{
    // An empty name means the user-scope store.
    static QString name;
    return name;
}

} // namespace

void rpSetWindowPositionStore(const QString &iniFileName) { storeFile() = iniFileName; }

std::unique_ptr<QSettings> rpWindowPositionStore()
{
    if (!storeFile().isEmpty()) return std::make_unique<QSettings>(storeFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("ReportEngine"));
}

QString rpWindowPositionSection(const QWidget *window)
{
    // All windows of one class share one saved entry.
    return QStringLiteral("Form/") + QString::fromLatin1(window->metaObject()->className());
}

void SaveFormPosition(QWidget *window)
{
    if (!window) return;
    auto s = rpWindowPositionStore();
    s->beginGroup(rpWindowPositionSection(window));
    // The normal bounds, so a maximized window comes back to them when restored.
    const QRect r = window->isMaximized() ? window->normalGeometry() : window->geometry();
    s->setValue(QStringLiteral("XPosition"), r.left());
    s->setValue(QStringLiteral("YPosition"), r.top());
    s->setValue(QStringLiteral("Width"), r.width());
    s->setValue(QStringLiteral("Height"), r.height());
    s->setValue(QStringLiteral("Maximized"), window->isMaximized());
    s->endGroup();
    s->sync();
}

void RestoreFormPosition(QWidget *window)
{
    if (!window) return;
    auto s = rpWindowPositionStore();
    s->beginGroup(rpWindowPositionSection(window));
    const QRect cur = window->geometry();
    auto readInt = [&](const char *key, int def) {
        bool ok = false;
        // A stored value that is not a number falls back to the window's current value.
        const int v = s->value(QLatin1String(key), def).toInt(&ok);
        return ok ? v : def;
    };
    // A window with no saved entry opens maximized, since the default here is true.
    const bool maximized = s->value(QStringLiteral("Maximized"), true).toBool();
    // A damaged store neither makes the window larger than the screen nor
    // puts it where no screen shows it.
    const QSize size = kv::bounds::WindowSize(QSize(readInt("Width", cur.width()), readInt("Height", cur.height())),
                                              cur.size());
    const QPoint at(kv::bounds::ScreenCoord(readInt("XPosition", cur.left())),
                    kv::bounds::ScreenCoord(readInt("YPosition", cur.top())));
    const QRect r(kv::bounds::WindowPos(QRect(at, size), cur.topLeft()), size);
    s->endGroup();
    // Maximized is cleared first so setGeometry sets the normal bounds, and maximizing afterwards
    // keeps them for restore.
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    // A zero or negative width or height leaves the current geometry unchanged.
    if (r.width() > 0 && r.height() > 0) window->setGeometry(r);
    if (maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
