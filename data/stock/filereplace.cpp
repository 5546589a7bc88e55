#include "data/stock/filereplace.h"

#include "platform/db/dbffile.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/filejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

// What a target holds now; none when it is not there.
bool sameBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    return f.size() == data.size() && f.readAll() == data;
}

} // namespace

QList<bool> WriteFilesTogether(const QString &journal, const QList<QPair<QByteArray, QString>> &contents,
                               const QStringList &removed)
{
    QList<JournalFile> files;
    QList<bool> changed;
    for (const auto &c : contents) {
        const QString target = resolvePath(c.second);
        // A pipe, a device or a folder in a file's place is the user's to
        // mend: nothing is put where it cannot be kept.
        if (QFileInfo::exists(target) && !QFileInfo(target).isFile())
            throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(QDir::toNativeSeparators(target)));
        changed << !sameBytes(target, c.first);
        files << JournalFile{target, c.first};
    }
    for (const QString &r : removed) files << JournalFile{resolvePath(r), std::nullopt};
    SaveFilesTogether(journal, files);
    for (int i = 0; i < contents.size(); ++i) {
        // The rows are in hand: a store of the table need not read them back.
        TableStore::replaced(files[i].path, contents[i].first);
    }
    for (int i = int(contents.size()); i < files.size(); ++i) TableStore::invalidate(files[i].path);
    return changed;
}

} // namespace kv
