#pragma once
// Small files read whole (the settings file, its backup, an INI file) through
// one road that says why a file cannot be read, and that tests can make fail
// as a file the user may not read fails (also where the tests run as root,
// who reads every file).
#include <QByteArray>
#include <QString>

#include <functional>

namespace kv {

// The file's bytes. False when it cannot be read (no permission, a folder,
// a pipe or a device in its place, an error of the disk): `bytes` is then
// empty and `reason` says why in the program's words. A pipe is never
// waited on.
bool ReadWholeFile(const QString &path, QByteArray &bytes, QString *reason = nullptr);

// Tests make reads fail as the system would: the hook gives the error number
// for a path (0: the read goes on).
using ReadErrorHook = std::function<int(const QString &path)>;
ReadErrorHook SetReadErrorHook(ReadErrorHook hook);

}   // namespace kv
