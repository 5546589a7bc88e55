#pragma once
// Replacing several of the program's files as one step, through the journal
// of several files saved as one (platform/filejournal.h): every new content
// is written beside its target, then the targets take them by renames. A
// failure before the switch leaves every target as it was; a kill at any
// moment leaves them all as they were, or all new once the next start (or
// the next change through the same journal) has finished the switch.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kv {

// (bytes, target) pairs: each target gets its bytes, and the files of
// `removed` go, in one step recorded in `journal`. Raises kv::Error naming
// the file that failed. Returns, per target, whether it held other bytes
// before.
QList<bool> WriteFilesTogether(const QString &journal, const QList<QPair<QByteArray, QString>> &contents,
                               const QStringList &removed = {});

} // namespace kv
