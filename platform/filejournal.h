#pragma once
// Several files changed as one step, whatever the moment of a kill. The new
// files are first written whole beside their targets ("<name>.new~") while a
// journal ("<...>.sav~") says the change is being staged; then the journal
// says the switch has begun, and each new file takes its target's name by one
// rename, which replaces the old file in the same instant (a file the change
// drops is removed); last the journal goes. A kill before the switch leaves
// every target as it was, and the next recovery drops what was staged; a kill
// after it leaves a switch that the next recovery finishes. No target is ever
// missing on the way.
//
// A journal names its files relative to its own folder; a name that could
// lead out of that folder is never acted on. The program recovers the
// journals of its own folders at the start, and a journal beside a document
// before the document is looked at.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

struct JournalFile
{
    QString path;                      // beneath the journal's folder
    std::optional<QByteArray> bytes;   // none: the file is removed
};

// Which names a journal may hold.
enum class JournalNames {
    Bare,      // files of the journal's folder only
    Beneath,   // files of the folder and of the folders beneath it
};

// Changes the files as one step; the files are switched in the order given.
// On an error (kv::Error naming the file, the system's reason as its cause)
// before the switch nothing has changed and nothing staged is left; an error
// during the switch leaves the journal for the next recovery to finish.
// A journal left by an earlier change is recovered first; `names` says
// which names it may hold.
void SaveFilesTogether(const QString &journal, const QList<JournalFile> &files,
                       JournalNames names = JournalNames::Beneath);

// Finishes a switch that had begun, or drops what a change had staged before
// it; true also when there is no journal. False when the journal is not the
// program's own (a name that leads elsewhere, an unknown first line): it is
// left as it is and nothing is renamed or removed. Raises kv::Error when a
// file cannot be renamed or removed.
bool RecoverJournal(const QString &journal, JournalNames names = JournalNames::Beneath);
// Every journal in a folder (not beneath it), each recovered as above; the
// journals left alone as not the program's own.
QStringList RecoverJournalsIn(const QString &folder, JournalNames names = JournalNames::Beneath);

bool IsJournalName(const QString &fileName);      // "*.sav~"
QString JournalStagedName(const QString &path);   // "<path>.new~"

}   // namespace kv
