#include "platform/filejournal.h"

#include "platform/error.h"
#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QByteArray kStaging = "staging";
const QByteArray kSwitch = "switch";
// A line for a file the change removes; the others name files it writes.
const QByteArray kRemoved = "-\t";

struct Entry
{
    QString name;   // as the journal keeps it
    QString target;
    bool removed = false;
};

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

QString folderOf(const QString &journal) { return QFileInfo(journal).absolutePath() + QLatin1Char('/'); }

// A link is followed: the file it names is replaced, the link stays, and the
// new file is staged beside the file it replaces.
QString placed(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

bool soundName(const QString &name, JournalNames names)
{
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20) return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (names == JournalNames::Bare && parts.size() != 1) return false;
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
    return true;
}

// The name a journal keeps for a file beneath its folder.
QString journalName(const QString &folder, const QString &path)
{
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!abs.startsWith(folder) || !soundName(abs.mid(folder.size()), JournalNames::Beneath))
        throw Error(QStringLiteral("Не удаётся записать файл \"%1\".").arg(native(path)));
    return abs.mid(folder.size());
}

QByteArray journalBytes(bool switching, const QList<Entry> &entries)
{
    QByteArray out = (switching ? kSwitch : kStaging) + '\n';
    for (const Entry &e : entries) out += (e.removed ? kRemoved : QByteArray()) + e.name.toUtf8() + '\n';
    return out;
}

// Only a regular file (or none) is ever replaced: a link to a device, a
// pipe or a folder is the user's to mend, and is never renamed over.
bool replaceable(const QString &path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool exists(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeFile(const QString &path)
{
    // A folder or a device in the name's place is not the program's to remove.
    if (!replaceable(path)) throw Error(QStringLiteral("Не удаётся удалить файл \"%1\".").arg(native(path)));
    SaveStep("remove", path);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        const QString reason = FileErrorReason(errno);
        throw Error(QStringLiteral("Не удаётся удалить файл \"%1\".\r%2").arg(native(path), reason), reason);
    }
}

void placeFile(const QString &staged, const QString &target)
{
    if (!replaceable(target)) throw Error(QStringLiteral("Не удаётся заменить файл \"%1\".").arg(native(target)));
    SaveStep("rename", target);
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(placed(target)).constData()) != 0) {
        const QString reason = FileErrorReason(errno);
        throw Error(QStringLiteral("Не удаётся заменить файл \"%1\".\r%2").arg(native(target), reason), reason);
    }
}

// Every step can be taken again after a kill: a staged file still there has
// not taken its name yet.
void finishSwitch(const QString &journal, const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (e.removed) {
            removeFile(e.target);
            continue;
        }
        const QString staged = JournalStagedName(e.target);
        if (exists(staged)) placeFile(staged, e.target);
        // What a save of an earlier version had set aside.
        const QString kept = e.target + QStringLiteral(".old~");
        if (exists(kept)) removeFile(kept);
    }
    removeFile(journal);
}

void dropStaged(const QString &journal, const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (e.removed) continue;
        const QString staged = JournalStagedName(e.target);
        removeFile(staged);
        RemoveSaveLeftovers(staged);
    }
    removeFile(journal);
}

void writeJournal(const QString &journal, bool switching, const QList<Entry> &entries)
{
    QString reason;
    if (!SaveFileAtomically(journal, journalBytes(switching, entries), &reason))
        throw Error(WriteErrorText(entries.isEmpty() ? journal : entries.first().target, reason), reason);
}

// The mode of the file a staged one replaces, so that the switch keeps it.
void keepMode(const QString &staged, const QString &target)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        ::chmod(QFile::encodeName(staged).constData(), st.st_mode & 07777);
}

}   // namespace

bool IsJournalName(const QString &fileName) { return fileName.endsWith(QLatin1String(".sav~")) && fileName.size() > 5; }

QString JournalStagedName(const QString &path) { return placed(path) + QStringLiteral(".new~"); }

void SaveFilesTogether(const QString &journal, const QList<JournalFile> &files, JournalNames names)
{
    RecoverJournal(journal, names);
    const QString folder = folderOf(journal);
    QList<Entry> entries;
    for (const JournalFile &f : files) {
        const QString name = journalName(folder, f.path);
        entries << Entry{name, folder + name, !f.bytes.has_value()};
        if (!replaceable(f.path)) {
            const QString reason = QFileInfo(f.path).isDir() ? FileErrorReason(EISDIR)
                                                             : QStringLiteral("Под этим именем находится не файл.");
            throw Error(WriteErrorText(f.path, reason), reason);
        }
    }
    writeJournal(journal, false, entries);
    try {
        for (int i = 0; i < files.size(); ++i) {
            if (!files[i].bytes) continue;
            const QString staged = JournalStagedName(entries[i].target);
            QString reason;
            // The user knows the file, not the name it is staged under.
            if (!SaveFileAtomically(staged, *files[i].bytes, &reason))
                throw Error(WriteErrorText(entries[i].target, reason), reason);
            keepMode(staged, placed(entries[i].target));
        }
        writeJournal(journal, true, entries);
    } catch (const Error &) {
        try {
            dropStaged(journal, entries);
        } catch (const Error &) {}
        throw;
    }
    finishSwitch(journal, entries);
}

bool RecoverJournal(const QString &journal, JournalNames names)
{
    // A journal killed while it was being written left only its temporary file.
    RemoveSaveLeftovers(journal);
    if (!exists(journal)) return true;
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    const QByteArray state = lines.value(0);
    if (state != kSwitch && state != kStaging) return false;
    const QString folder = folderOf(journal);
    QList<Entry> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.isEmpty()) continue;
        const bool removed = line.startsWith(kRemoved);
        if (removed) line = line.mid(kRemoved.size());
        const QString name = QString::fromUtf8(line);
        // Only the program's own journal is acted on: it names files of its
        // folder. Any other is left as it is.
        if (!soundName(name, names)) return false;
        entries << Entry{name, folder + name, removed};
    }
    if (state == kSwitch) finishSwitch(journal, entries);
    else dropStaged(journal, entries);
    return true;
}

QStringList RecoverJournalsIn(const QString &folder, JournalNames names)
{
    QStringList foreign;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!IsJournalName(name)) continue;
        const QString journal = dir.filePath(name);
        if (!RecoverJournal(journal, names)) foreign << journal;
    }
    return foreign;
}

}   // namespace kv
