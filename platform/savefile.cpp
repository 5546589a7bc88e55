#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kv {

namespace {

WriteErrorHook &writeErrorHook()
{
    static WriteErrorHook hook;
    return hook;
}

SaveStepHook &saveStepHook()
{
    static SaveStepHook hook;
    return hook;
}

} // namespace

QString FileErrorReason(int err)
{
    switch (err) {
    case 0: return QString();
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Недостаточно места на диске.");
    case EROFS: return QStringLiteral("Диск доступен только для чтения.");
    case EACCES:
    case EPERM: return QStringLiteral("Нет прав доступа к папке или файлу.");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("Папка или файл не найдены.");
    case EISDIR: return QStringLiteral("Под этим именем находится папка.");
    case ENODEV: return QStringLiteral("Под этим именем находится не файл.");
    case ENAMETOOLONG: return QStringLiteral("Слишком длинное имя файла.");
    case EFBIG: return QStringLiteral("Файл слишком велик.");
    case EMFILE:
    case ENFILE: return QStringLiteral("Открыто слишком много файлов.");
    case EIO: return QStringLiteral("Ошибка ввода-вывода: диск неисправен или отключён.");
    default: return QStringLiteral("Системная ошибка %1.").arg(err);
    }
}

QString WriteErrorText(const QString &path, const QString &reason)
{
    QString text = QStringLiteral("Ошибка записи файла \"%1\".").arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty()) text += QLatin1Char('\r') + reason;
    return text;
}

namespace {

// What marks a temporary file or folder as the save road's own: an extended
// attribute holding the name it was made under. A name alone never does,
// since a user may choose any name ("список.txt~backup"); a file renamed
// since (the finished file, should a kill keep its mark) no longer bears the
// name its mark holds. Where the file system keeps no such attributes,
// nothing is marked and nothing of a killed write is ever removed: a leftover
// stays rather than a user's file go.
constexpr char kSaveMark[] = "user.korvalt.save";

void markAsOurs(int fd, const QByteArray &madeAs)
{
    const QByteArray name = QFile::encodeName(QFileInfo(QFile::decodeName(madeAs)).fileName());
    ::fsetxattr(fd, kSaveMark, name.constData(), size_t(name.size()), 0);
}

// The target name a file or folder was marked with; empty when unmarked.
QByteArray markOf(const QByteArray &path)
{
    char value[1024];
    const ssize_t n = ::lgetxattr(path.constData(), kSaveMark, value, sizeof value);
    return n > 0 ? QByteArray(value, n) : QByteArray();
}

} // namespace

bool IsSaveLeftover(const QString &path, const QString &targetName)
{
    const QFileInfo info(path);
    if (info.isSymLink()) return false;
    const QByteArray mark = markOf(QFile::encodeName(info.absoluteFilePath()));
    const QString name = info.fileName();
    if (mark.isEmpty() || QFile::decodeName(mark) != name) return false;
    // Made as "<target>~" and six letters or digits.
    if (name.size() < 8 || name.at(name.size() - 7) != QLatin1Char('~')) return false;
    return targetName.isEmpty() || (name.size() == targetName.size() + 7 && name.startsWith(targetName));
}

namespace {

int removeLeftovers(const QString &folder, const QString &targetName)
{
    int removed = 0;
    const QDir dir(folder);
    const auto filter = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks;
    for (const QString &name : dir.entryList(filter)) {
        const QString path = dir.filePath(name);
        if (!IsSaveLeftover(path, targetName)) continue;
        if (QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path)) ++removed;
    }
    return removed;
}

} // namespace

int RemoveSaveLeftovers(const QString &path)
{
    const QFileInfo info(path);
    return removeLeftovers(info.absolutePath(), info.fileName());
}

int RemoveSaveLeftoversIn(const QString &folder)
{
    return removeLeftovers(folder, QString());
}

WriteErrorHook SetWriteErrorHook(WriteErrorHook hook)
{
    WriteErrorHook previous = std::move(writeErrorHook());
    writeErrorHook() = std::move(hook);
    return previous;
}

int InjectedWriteError(const QString &path)
{
    return writeErrorHook() ? writeErrorHook()(path) : 0;
}

SaveStepHook SetSaveStepHook(SaveStepHook hook)
{
    SaveStepHook previous = std::move(saveStepHook());
    saveStepHook() = std::move(hook);
    return previous;
}

void SaveStep(const char *step, const QString &path)
{
    if (saveStepHook()) saveStepHook()(step, path);
}

namespace {

// A link is followed: the file it names is replaced, the link stays.
QString followedTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// A new temporary file beside `target`, with the permissions of an existing
// target (or those of a new file); -1 and `err` set when it cannot be made.
int createTempBeside(const QString &target, QByteArray &temp, int &err)
{
    const QByteArray finalName = QFile::encodeName(target);
    // Told before anything is written, not at the rename.
    const QFileInfo info(target);
    if (info.isDir()) {
        err = EISDIR;
        return -1;
    }
    // A device or a pipe is never replaced by a file (as root, a link to
    // /dev/zero would be).
    if (info.exists() && !info.isFile()) {
        err = ENODEV;
        return -1;
    }
    // What an earlier write of this file left when it was killed goes now.
    RemoveSaveLeftovers(target);
    temp = finalName + "~XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    mode_t mode = 0;
    if (::stat(finalName.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    markAsOurs(fd, temp);
    return fd;
}

// Puts the finished temporary file in place of `target`; the temporary file
// is gone either way.
int commitTemp(int fd, const QByteArray &temp, const QString &target, const QString &path, int err)
{
    if (!err) err = InjectedWriteError(path);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err) SaveStep("rename", target);
    // Marked until it has its name, so a kill before never leaves an unknown
    // file; the finished file is the user's and loses the mark.
    const QByteArray finalName = QFile::encodeName(target);
    if (!err && std::rename(temp.constData(), finalName.constData()) != 0) err = errno;
    if (!err) ::removexattr(finalName.constData(), kSaveMark);
    if (err) ::unlink(temp.constData());
    return err;
}

} // namespace

bool SaveFileAtomically(const QString &path, const QByteArray &data, QString *reason)
{
    SaveFileBeside file(path);
    file.Write(data.constData(), data.size());
    const bool ok = file.Commit();
    if (!ok && reason) *reason = file.Reason();
    return ok;
}

bool CopyFileWhole(const QString &from, const QString &to, QString *reason)
{
    QFile in(from);
    // A pipe or a device would never end the read.
    if (!QFileInfo(from).isFile()) {
        if (reason) *reason = FileErrorReason(QFileInfo::exists(from) ? ENODEV : ENOENT);
        return false;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        if (reason) *reason = FileErrorReason(errno ? errno : ENOENT);
        return false;
    }
    errno = 0;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (reason) *reason = FileErrorReason(errno ? errno : EIO);
        return false;
    }
    return SaveFileAtomically(to, bytes, reason);
}

SaveFileBeside::SaveFileBeside(const QString &path) : m_path(path), m_target(followedTarget(path))
{
    m_fd = createTempBeside(m_target, m_temp, m_error);
}

SaveFileBeside::~SaveFileBeside()
{
    dropStaging();
    if (m_fd < 0) return;
    ::close(m_fd);
    ::unlink(m_temp.constData());
}

void SaveFileBeside::dropStaging()
{
    if (m_staging.isEmpty()) return;
    QDir(QFile::decodeName(m_staging)).removeRecursively();
    m_staging.clear();
}

QString SaveFileBeside::StagingFolder()
{
    if (m_fd < 0 || m_error) return QString();
    if (m_staging.isEmpty()) {
        QByteArray folder = QFile::encodeName(m_target) + "~XXXXXX";
        if (!::mkdtemp(folder.data())) {
            m_error = errno;
            return QString();
        }
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            markAsOurs(fd, folder);
            ::close(fd);
        }
        m_staging = folder;
    }
    return QFile::decodeName(m_staging);
}

void SaveFileBeside::Fail(int err)
{
    if (!m_error) m_error = err ? err : kUnfinished;
}

int SaveFileBeside::ProbeRoom()
{
    if (m_fd < 0) return EBADF;
    if (::lseek(m_fd, 0, SEEK_END) < 0) return errno;
    // Writes up to 4 MiB of zeros: a full disk or a size limit answers.
    const QByteArray block(64 * 1024, '\0');
    for (qint64 left = 64 * block.size(); left > 0;) {
        const ssize_t n = ::write(m_fd, block.constData(), size_t(std::min<qint64>(left, block.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        left -= n;
    }
    return 0;
}

QString SaveFileBeside::TempPath() const { return m_fd >= 0 ? QFile::decodeName(m_temp) : QString(); }

QString SaveFileBeside::Reason() const
{
    return m_error == kUnfinished ? QStringLiteral("Файл записан не полностью.") : FileErrorReason(m_error);
}

bool SaveFileBeside::Write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_error) return false;
    if (!m_begun) {
        // The first half reaches the disk before a test's kill may come.
        m_begun = true;
        const qint64 half = size / 2;
        if (!Write(data, half)) return false;
        SaveStep("write", m_target);
        data += half;
        size -= half;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SaveFileBeside::Commit()
{
    dropStaging();
    if (m_fd < 0) return false;
    // A file another writer made through TempPath() is written whole now.
    if (!m_begun) {
        m_begun = true;
        SaveStep("write", m_target);
    }
    // commitTemp closes the descriptor whatever happens after.
    const int fd = m_fd;
    m_fd = -1;
    m_error = commitTemp(fd, m_temp, m_target, m_path, m_error);
    return m_error == 0;
}

SaveFileStream::SaveFileStream(const QString &path) : m_file(path)
{
    if (!m_file.Failed()) open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 SaveFileStream::writeData(const char *data, qint64 size)
{
    return m_file.Write(data, size) ? size : -1;
}

bool SaveFileStream::Commit()
{
    if (!isOpen()) return false;
    close();
    return m_file.Commit();
}

} // namespace kv
