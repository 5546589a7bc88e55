/*
 * Reads a regular file whole with stat, open and a read loop, and turns each failure into an errno
 * that FileErrorReason from the save road words. A hook set by SetReadErrorHook can fail a path
 * before the disk is touched.
 */
#include "platform/readfile.h"

#include "platform/savefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

ReadErrorHook &readErrorHook()
{
    // Empty by default, which means no error is injected.
    static ReadErrorHook hook;
    return hook;
}

}   // namespace

ReadErrorHook SetReadErrorHook(ReadErrorHook hook)
{
    // The previous hook is returned so that a test can put it back.
    ReadErrorHook previous = std::move(readErrorHook());
    readErrorHook() = std::move(hook);
    return previous;
}

bool ReadWholeFile(const QString &path, QByteArray &bytes, QString *reason)
{
    bytes.clear();
    // Clears the partial bytes and prefers the given text over the errno's wording.
    const auto fail = [&](int err, const QString &why = QString()) {
        bytes.clear();
        if (reason) *reason = why.isEmpty() ? FileErrorReason(err) : why;
        return false;
    };
    if (const int err = readErrorHook() ? readErrorHook()(path) : 0) return fail(err);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A pipe would wait for a writer, a device never end.
    if (!S_ISREG(st.st_mode)) return fail(0, QStringLiteral("Под этим именем находится не файл."));
    // O_NONBLOCK keeps the open itself from waiting.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(errno);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried.
            if (errno == EINTR) continue;
            // errno is saved first, because close() may overwrite it.
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        // A read of 0 bytes means end of file.
        if (n == 0) break;
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    // Cleared on success, so a stale reason never survives.
    if (reason) reason->clear();
    return true;
}

}   // namespace kv
