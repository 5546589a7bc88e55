#include "data/partbase/pairsave.h"

#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/filejournal.h"
#include "platform/samefile.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

}   // namespace

QString PairJournal(const QString &header) { return header + QStringLiteral(".sav~"); }
QString StagedName(const QString &path) { return JournalStagedName(path); }

bool RecoverPair(const QString &header) { return RecoverJournal(PairJournal(header), JournalNames::Bare); }

QString ForeignJournalText(const QString &header)
{
    return QStringLiteral("Журнал сохранения \"%1\" ссылается на файлы вне папки базы деталей и не выполнен.\r"
                          "Файл журнала оставлен без изменений.")
        .arg(QDir::toNativeSeparators(PairJournal(header)));
}

bool PartBaseExists(const QString &header, QString *foreign)
{
    try {
        if (!RecoverPair(header) && foreign) *foreign = ForeignJournalText(header);
    } catch (const Error &) {
        // A switch that cannot be finished now is finished by the open, which says why.
    }
    return QFileInfo(header).isFile();
}

void RecoverPartBasesIn(const QString &folder)
{
    try {
        RecoverJournalsIn(folder, JournalNames::Bare);
    } catch (const Error &) {
        // Told when that part base is opened.
    }
}

bool IsCommandLineGroupFile(const QString &parameter)
{
    return parameter.endsWith(QLatin1String(".kdx"), Qt::CaseSensitive) && PartBaseExists(parameter);
}

void SavePair(const QString &header, const QList<PairFile> &files)
{
    const QString folder = folderOf(header);
    QList<JournalFile> changes;
    for (const PairFile &f : files) {
        // Bare names for the files beside the header: the pair stays whole
        // when its folder is moved or renamed between a kill and the next
        // look, and a journal can never lead out of its folder.
        // The same folder by whatever path: the file is named from the header's.
        if (!SameFile(folderOf(f.path), folder))
            throw Error(QStringLiteral("Не удаётся записать файл \"%1\".").arg(QDir::toNativeSeparators(f.path)));
        changes << JournalFile{folder + QFileInfo(f.path).fileName(), f.bytes};
    }
    SaveFilesTogether(PairJournal(header), changes, JournalNames::Bare);
    for (const PairFile &f : files) TableStore::invalidate(f.path);
}

} // namespace kv
