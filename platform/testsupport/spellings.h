#pragma once
// One file or folder by every path a user, a link or a stranger's file may
// give it: as it is, through a link to a folder above it, through a link
// to itself, with "." and "..", with doubled and trailing slashes. Every
// decision whether two paths are the same file is fed all of them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace kv::test {

// `path` lies under `root`; the links are made beside it and under `root`
// (the folder link "<root>/via~", the file link "<name>~link<suffix>").
// The first spelling is `path` itself.
inline QStringList SpellingsOf(const QString &root, const QString &path)
{
    const QString r = QDir(root).absolutePath(), p = QFileInfo(path).absoluteFilePath();
    const QString rel = QDir(r).relativeFilePath(p);
    const QFileInfo fi(p);
    QStringList out{p};
    const QString via = r + QStringLiteral("/via~");
    if (!QFileInfo(via).isSymLink()) QFile::link(r, via);
    out << via + QLatin1Char('/') + rel;                                        // a link to a folder above
    const QString dir = fi.absolutePath(), name = fi.fileName();
    out << dir + QStringLiteral("/../") + QFileInfo(dir).fileName() + QLatin1Char('/') + name;   // ".."
    out << dir + QStringLiteral("//./") + name;                                 // "." and a doubled slash
    out << p + QLatin1Char('/');                                                // a trailing slash
    out << via + QStringLiteral("/./") + rel + QStringLiteral("/");             // all of them at once
    if (fi.exists()) {
        const QString link = dir + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("~link")
                             + (fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
        if (!QFileInfo(link).isSymLink()) QFile::link(p, link);
        out << link;                                                            // a link to itself
    }
    return out;
}

} // namespace kv::test
