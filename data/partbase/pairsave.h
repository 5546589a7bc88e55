#pragma once
// A part base's header and table replaced as one unit, through the journal
// of several files saved as one (platform/filejournal.h): the journal beside
// the header ("<header>.sav~") names the files by their bare names, and the
// header is never missing on the way. A kill at any step leaves the old pair,
// or a switch that the next look at the header finishes: a reader that
// recovers first never sees the table of one save with the header of another.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kv {

struct PairFile
{
    QString path;      // in the header's folder
    QByteArray bytes;
};

// Replaces the files (the header last among them) as one unit. On an error
// (kv::Error, with the system's reason as its cause) nothing has changed, or
// the journal is left for the next look at the header to finish the switch.
void SavePair(const QString &header, const QList<PairFile> &files);

// Finishes a switch that had begun, or drops what a save had staged before
// it; nothing when no save was interrupted. Raises only when a file cannot
// be renamed or removed. False when the journal names a file that is not a
// bare name of the header's folder: it is not acted on and stays as it is.
// Every road to a part base runs it before it looks whether the header is
// there (PartBaseExists).
bool RecoverPair(const QString &header);
// What the user is told about such a journal.
QString ForeignJournalText(const QString &header);
// Whether a part base's header is there once a save a kill interrupted has
// been finished or dropped: every road to a part base asks this, never the
// file system alone. A journal that is not the program's own is left alone
// and its text goes to `foreign`.
bool PartBaseExists(const QString &header, QString *foreign = nullptr);
// The interrupted saves of the part bases in a folder finished or dropped,
// before the folder is shown for choosing one.
void RecoverPartBasesIn(const QString &folder);
// A command-line parameter that names a part base: the extension ".kdx"
// exactly as written, and a header that is there.
bool IsCommandLineGroupFile(const QString &parameter);

// The journal of a header, and the staged name of a file.
QString PairJournal(const QString &header);
QString StagedName(const QString &path);

} // namespace kv
