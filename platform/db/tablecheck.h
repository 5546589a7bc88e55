#pragma once
// The one check a table passes whole before anything takes its rows: every
// road that opens a dBASE file (a cursor, a statement, a working copy, a file
// that replaces a table) goes through it, so a table damaged on disk is told
// in the same words everywhere and never opened short without a word.
#include "platform/db/dbffile.h"

#include <QByteArray>
#include <QString>

namespace kv {

// A dBASE file read whole, once: its bytes, its header and fields, and how
// its records stand against the header.
struct TableShape
{
    QString native;   // the file's name for the user
    QByteArray bytes;
    DbfFile table;
    DbfRecords records;
};

// Reads and inspects a file; raises why when it cannot be read as a table
// at all (missing, a folder or a device in its place, a header cut short,
// no dBASE table).
TableShape InspectTable(const QString &file);
// The same of an image already read (`path` names it to the user).
TableShape InspectTableImage(const QByteArray &bytes, const QString &path);

// A record that holds no values of the table; empty when none.
QString RecordDamage(const TableShape &s);
// Why the records are not those the header counts (cut inside a record,
// more or fewer of them), in the words of every message about it; empty
// when they are.
QString CountReason(const DbfRecords &r);
// A file whose records are not those its header counts; empty when they are.
QString CountDamage(const TableShape &s);
// RecordDamage, else CountDamage: what the user is told of a table that
// cannot be opened whole; empty when it can. Every door of every table asks
// it (the table store before it takes a file, each kind's check below), so a
// table is held to the same values wherever it is opened.
QString ShapeDamage(const TableShape &s);
// A live record whose field `field` is blank; empty when every live record
// fills it (or the table has no such field). A table whose records other
// tables name by a code (materials, edge banding) holds no record without one.
QString BlankCodeDamage(const TableShape &s, const QString &field);

// What a field keeps, as said after "хранит": текст, число, дату...
QString FieldKindWords(char type);
// Why the table is not one of the kind whose fields are `want` (each there
// by name and keeping what it should; others may follow), told as "is no
// table of" + `kind`; empty when it is.
QString KindDamage(const TableShape &s, const QList<DbfField> &want, const QString &kind);
// A file opened as a table of a kind (the fields of a template): why it
// cannot be (ShapeDamage, then KindDamage, then BlankCodeDamage of `code`
// when one is given); empty when it can.
QString OpenKindDamage(const QString &file, const QList<DbfField> &want, const QString &kind,
                       const QString &code = QString());

// Why a file cannot be opened or replace a table whole; empty when it can.
// bytes gets the file as read.
QString TableDamage(const QString &file, QByteArray *bytes = nullptr);

// The image with only its whole counted records (the header's count set to
// them, the end mark after them): what a table opened short holds. The
// image itself when its records are those counted.
QByteArray WholeRecordsImage(const TableShape &s);

} // namespace kv
