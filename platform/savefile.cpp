#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

bool IsSaveLeftover(const QString &fileName, const QString &targetName)
{
    const qsizetype tilde = fileName.size() - 7;
    if (tilde < 1 || fileName.at(tilde) != QLatin1Char('~')) return false;
    if (!targetName.isEmpty() && fileName.left(tilde) != targetName) return false;
    for (qsizetype i = tilde + 1; i < fileName.size(); ++i) {
        const char16_t c = fileName.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

namespace {

int removeLeftovers(const QString &folder, const QString &targetName)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        if (IsSaveLeftover(name, targetName) && QFile::remove(dir.filePath(name))) ++removed;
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
    if (QFileInfo(target).isDir()) {
        err = EISDIR;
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
    if (!err && std::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) err = errno;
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

SaveFileBeside::SaveFileBeside(const QString &path) : m_path(path), m_target(followedTarget(path))
{
    m_fd = createTempBeside(m_target, m_temp, m_error);
}

SaveFileBeside::~SaveFileBeside()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    ::unlink(m_temp.constData());
}

QString SaveFileBeside::TempPath() const { return m_fd >= 0 ? QFile::decodeName(m_temp) : QString(); }

QString SaveFileBeside::Reason() const { return FileErrorReason(m_error); }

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
