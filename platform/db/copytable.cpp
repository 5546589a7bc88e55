/*
 * Copies, writes, creates, renames and deletes table files on disk. Each operation resolves its
 * paths with resolvePath, then tells TableStore about the file it changed: invalidate after a
 * copy, create, rename or delete, and replaced with the new bytes after a write. Copying or
 * renaming a file onto itself, judged by canonical path, does nothing. Failures are raised as
 * kv::Error naming the native path.
 */
#include "platform/db/copytable.h"

#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"

#include <QDir>
#include <cstdio>
#include <QFile>
#include <QFileInfo>

namespace kv {

void CopyTable(Table &table, const QString &destName, bool overwrite)
{
    const bool wasActive = table.Active();
    // A closed table is opened for the copy and closed again on every exit, the rethrow path
    // included, so the caller finds it as it was.
    if (!wasActive) table.Open();
    try {
        QString dest = destName;
        dest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A relative name is placed beside the source table, after backslashes become slashes, and
        // a name with no suffix gets .dbf: "copy" becomes copy.dbf next to the table.
        if (!QDir::isAbsolutePath(dest)) dest = QFileInfo(table.FullPath()).absolutePath() + QLatin1Char('/') + dest;
        if (QFileInfo(dest).suffix().isEmpty()) dest += QStringLiteral(".dbf");
        dest = resolvePath(dest);
        if (QFileInfo::exists(dest) && !overwrite)
            throw Error(QStringLiteral("Таблица \"%1\" уже существует.").arg(QDir::toNativeSeparators(dest)));
        CopyTableFile(resolvePath(table.FullPath()), dest);
    } catch (...) {
        if (!wasActive) table.Close();
        throw;
    }
    if (!wasActive) table.Close();
}

void CopyTableFile(const QString &from, const QString &to)
{
    const QString src = resolvePath(from);
    const QString dst = resolvePath(to);
    if (TableStore::canonicalPath(src) == TableStore::canonicalPath(dst)) return;
    copyFileAtomically(src, dst);
    TableStore::invalidate(dst);
}

void WriteTableFile(const QString &to, const QByteArray &bytes)
{
    const QString dst = resolvePath(to);
    writeFileAtomically(dst, bytes);
    TableStore::replaced(dst, bytes);
}

void CreateTableFromTemplate(const QString &from, const QString &to, const QList<QVariantList> &rows)
{
    DbfFile t = DbfFile::read(resolvePath(from), nullptr, false);
    // Any memo field in the template rejects the whole creation before anything is written.
    for (const DbfField &f : t.fields)
        if (f.type == 'M') throw Error(QStringLiteral("Шаблон \"%1\" содержит поля примечаний.").arg(QDir::toNativeSeparators(from)));
    t.rows.clear();
    t.rows.reserve(rows.size());
    for (const QVariantList &r : rows) t.rows << DbfRow{false, r};
    const QString dst = resolvePath(to);
    t.languageDriver = 0xC9;   // what we write is code page 1251
    t.write(dst);
    TableStore::invalidate(dst);
}

void RenameTableFile(const QString &from, const QString &to)
{
    const QString src = resolvePath(from);
    const QString dst = resolvePath(to);
    if (TableStore::canonicalPath(src) == TableStore::canonicalPath(dst)) return;
    // rename(2) replaces the target in one step: the old table stays until the new one is in place.
    if (!QFileInfo::exists(src) || std::rename(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) != 0)
        throw Error(QStringLiteral("Не удаётся переименовать файл \"%1\".").arg(QDir::toNativeSeparators(src)));
    // Both names are invalidated: the old one no longer exists and the new one now holds other
    // contents.
    TableStore::invalidate(src);
    TableStore::invalidate(dst);
}

void DeleteTableFile(const QString &path)
{
    const QString p = resolvePath(path);
    // A missing file counts as already deleted and raises nothing.
    if (!QFileInfo::exists(p)) return;
    if (!QFile::remove(p))
        throw Error(QStringLiteral("Не удаётся удалить файл \"%1\".").arg(QDir::toNativeSeparators(p)));
    TableStore::invalidate(p);
}

} // namespace kv
