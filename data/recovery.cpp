#include "data/recovery.h"

#include "data/paths.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/filejournal.h"
#include "platform/savefile.h"
#include "platform/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

// A models base that opens whole; `sections` gets how many sections it holds.
bool wholeBase(const QString &path, int *sections)
{
    try {
        auto file = CompoundFile::Open(path);
        const StorageRef root = file->Root();
        if (!root.Exists(QStringLiteral("MODELS"))) return false;
        int n = 0;
        for (const StorageElement &e : root.OpenStorage(QStringLiteral("MODELS")).Elements())
            if (e.isStorage) ++n;
        *sections = n;
        return true;
    } catch (const Error &) {
        return false;
    }
}

}   // namespace

void RecoverModelsImport(const Paths &paths)
{
    const QString kept = paths.ModelsBackupFile();
    if (!QFileInfo::exists(kept)) return;
    int inBase = 0, inKept = 0;
    if (!wholeBase(paths.ModelsBaseFile(), &inBase)) inBase = 0;
    if (inBase == 0 && wholeBase(kept, &inKept)) {
        try {
            copyFileAtomically(kept, paths.ModelsBaseFile());
        } catch (const Error &) {
            return;   // kept where it is for the next start
        }
    }
    QFile::remove(kept);
}

QStringList RecoverProgramFolder(const Paths &paths)
{
    QStringList told;
    QStringList folders = paths.AllFolders();
    folders.prepend(paths.ProgramFolder());
    for (const QString &folder : folders) {
        try {
            for (const QString &journal : RecoverJournalsIn(folder))
                told << QStringLiteral("Журнал сохранения \"%1\" ссылается на файлы вне своей папки и не выполнен.\r"
                                       "Файл журнала оставлен без изменений.")
                            .arg(QDir::toNativeSeparators(journal));
        } catch (const Error &e) {
            told << QStringLiteral("Прерванное сохранение не удалось завершить.\r%1").arg(e.message());
        }
    }
    RecoverModelsImport(paths);
    for (const QString &folder : folders) RemoveSaveLeftoversIn(folder);
    // What a session keeps in "Temp\" while it runs (the working copies,
    // untitled part bases, scratch tables) is deleted when it ends; a
    // session that was killed left it, and it is no one's now.
    const QDir temp(paths.TempFolder());
    for (const QString &name : temp.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        QFile::remove(temp.filePath(name));
    return told;
}

}   // namespace kv
