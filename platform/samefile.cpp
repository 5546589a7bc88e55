#include "platform/samefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace kv {

QString CanonicalPath(const QString &path)
{
    if (path.isEmpty()) return QString();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The longest beginning of the path that exists is resolved by the file
    // system ("link/.." is the folder above the link's target, not the
    // link's own folder); the rest, which names nothing yet, is cleaned as
    // text.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype kept = parts.size(); kept >= 0; --kept) {
        const QString head = QLatin1Char('/') + parts.mid(0, kept).join(QLatin1Char('/'));
        const QString resolved = QFileInfo(head).canonicalFilePath();
        if (resolved.isEmpty()) continue;
        if (kept == parts.size()) return resolved;
        return QDir::cleanPath(resolved + QLatin1Char('/') + parts.mid(kept).join(QLatin1Char('/')));
    }
    return QDir::cleanPath(absolute);
}

bool SameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString ca = CanonicalPath(a), cb = CanonicalPath(b);
    if (ca == cb) return true;
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(ca).constData(), &sa) == 0 && ::stat(QFile::encodeName(cb).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace kv
