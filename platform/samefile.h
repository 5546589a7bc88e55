#pragma once
// One file is one file by whatever path: every decision whether two paths
// name the same file or folder (a part base already open, a table or a
// settings file already held, the folder of a running copy) compares what
// these give, never the paths as spelled. Links, "." and "..", doubled and
// trailing slashes all come to the same; a path that does not exist (yet,
// or any more) is resolved through the nearest folder of it that does.
#include <QString>

namespace kv {

// The absolute path with every link, "." and ".." resolved; empty for an
// empty path.
QString CanonicalPath(const QString &path);

// Whether `a` and `b` name one file or folder: the same canonical path or,
// both existing, the same file of the same device (a hard link, or a name
// that a file system takes without regard to case). False when either is
// empty.
bool SameFile(const QString &a, const QString &b);

} // namespace kv
