#pragma once
// Copies of tables. CopyTable is the one table copy of the database engine;
// the file routines below are what the program uses to copy templates over
// working copies, save working copies over live tables, rename and delete
// tables. Every copy goes through a temporary file and a rename, and the
// shared store of the destination is told, so open cursors and statements
// see the new contents.
#include <QList>
#include <QString>
#include <QVariantList>

namespace kv {

class Table;

// Copies the table's file under destName (a bare name lands in the table's
// folder); an existing destination is replaced only with overwrite. Opens a
// closed table for the copy and leaves it as it was. Raises on failure.
void CopyTable(Table &table, const QString &destName, bool overwrite);

// File-level operations on dBASE tables (overwriting the destination).
void CopyTableFile(const QString &from, const QString &to);
void RenameTableFile(const QString &from, const QString &to);
void DeleteTableFile(const QString &path);   // no error when it is missing
// The table `to` made to hold `bytes` (a table image read and checked
// already), so the source is not read again.
void WriteTableFile(const QString &to, const QByteArray &bytes);
// The table `to` made anew as the template `from` (its fields and header)
// holding `rows`, in one write: a kill leaves the old file or the new one,
// never an empty or half-filled table. Raises when a value does not fit its
// field (the old file then stays). Templates with memo fields are not for it.
void CreateTableFromTemplate(const QString &from, const QString &to, const QList<QVariantList> &rows);

} // namespace kv
