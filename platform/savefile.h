#pragma once
// Whole files written so that a failure or a crash never leaves a short one:
// the bytes go to a temporary file beside the target, reach the disk, and a
// rename puts them in place. A failure says why in the program's words (a
// full disk, a read-only folder...), where Qt would say "Unknown error".
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace kv {

// The reason of a failed file operation for a user, from the system's error
// number ("Недостаточно места на диске." for ENOSPC).
QString FileErrorReason(int err);

// Writes `data` over `path` (created when missing, permissions of an existing
// file kept). False, the old file untouched and `reason` set on failure.
bool SaveFileAtomically(const QString &path, const QByteArray &data, QString *reason = nullptr);

// A copy of the file `from` written over `to` as SaveFileAtomically writes:
// whole or not at all. False and `reason` set when either side fails.
bool CopyFileWhole(const QString &from, const QString &to, QString *reason = nullptr);

// A whole file that another writer makes through a file name (a PDF writer):
// it writes TempPath(), a new file beside the target; Commit() puts it in
// place of the target. Dropped without Commit(), the temporary file goes and
// the target stays as it was.
class SaveFileBeside
{
public:
    explicit SaveFileBeside(const QString &path);
    ~SaveFileBeside();
    SaveFileBeside(const SaveFileBeside &) = delete;
    SaveFileBeside &operator=(const SaveFileBeside &) = delete;

    // Empty when no temporary file could be made (Reason() says why).
    QString TempPath() const;
    // Appends to the temporary file; false (and Reason() set) once a write
    // has failed.
    bool Write(const char *data, qint64 size);
    bool Failed() const { return m_fd < 0 || m_error != 0; }
    // False, the target untouched and Reason() set on failure.
    bool Commit();
    QString Reason() const;

    // A folder beside the target for the other writer's own scratch files
    // (a spreadsheet library's parts), made at the first call and gone with
    // all in it when this object goes; empty when it cannot be made.
    QString StagingFolder();
    // The other writer found its output broken: Commit() fails with `err`
    // as the reason (kUnfinished when no reason is known).
    void Fail(int err);
    static constexpr int kUnfinished = -1;
    // Why more could not be written here: the system's error number for a
    // full disk or a size limit, 0 when a few megabytes more go in. For a
    // writer that saw its output cut short without being told why; the
    // temporary file is spoilt by it and must not be committed.
    int ProbeRoom();

private:
    void dropStaging();

    QString m_path, m_target;
    QByteArray m_temp, m_staging;
    int m_fd = -1;
    int m_error = 0;
    bool m_begun = false;
};

// A whole file written piece by piece (an export): the device writes a
// SaveFileBeside, and a failed write keeps the system's reason for the
// message, where a QSaveFile loses it. Open when the temporary file is made.
class SaveFileStream : public QIODevice
{
public:
    explicit SaveFileStream(const QString &path);
    bool Commit();
    bool Failed() const { return m_file.Failed(); }
    QString Reason() const { return m_file.Reason(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    SaveFileBeside m_file;
};

// The temporary files (and staging folders) a write killed half-way leaves
// beside its target: named as the target, "~" and six letters or digits, and
// marked by the save road when it made them (a name alone is never taken for
// a leftover: a user's "список.txt~backup" stays). They are removed at the
// next write of that target, and at start-up in the program's folders.
// `path`: the file or folder; `targetName`: only leftovers of that file.
bool IsSaveLeftover(const QString &path, const QString &targetName = QString());
// Removes the leftovers of writes of `path`; the number removed.
int RemoveSaveLeftovers(const QString &path);
// Removes every leftover in a folder (not beneath it); the number removed.
int RemoveSaveLeftoversIn(const QString &folder);

// The usual message of a failed write: "Ошибка записи файла "<path>"." and
// the reason on the next line.
QString WriteErrorText(const QString &path, const QString &reason);

// Tests make writes fail as the system would: the hook gives the error
// number for a path (0: the write goes on). It is asked after the data went
// to the temporary file, so the failure leaves what a real one leaves.
using WriteErrorHook = std::function<int(const QString &path)>;
WriteErrorHook SetWriteErrorHook(WriteErrorHook hook);
// The error number the hook gives for a path (0 without a hook).
int InjectedWriteError(const QString &path);

// Tests stop a save where a kill would: the hook hears each step of a save
// that changes the disk, before it is taken, with the file it changes:
// "write" (half of a new file's bytes are on the disk), "rename" (a whole
// file is about to take its name), "remove" (a file is about to go).
using SaveStepHook = std::function<void(const char *step, const QString &path)>;
SaveStepHook SetSaveStepHook(SaveStepHook hook);
void SaveStep(const char *step, const QString &path);

} // namespace kv
