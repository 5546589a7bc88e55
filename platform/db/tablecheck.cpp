/*
 * Reads a dBASE file whole and turns what is wrong with it into a message for the user.
 * InspectTable resolves and reads the file, and InspectTableImage checks that the header is
 * complete before handing the bytes to inspectImage, which fills the fields and the record report
 * kept in TableShape. The Damage functions read that shape and return an empty string when nothing
 * is wrong, otherwise one sentence naming the table. The two that open a file catch Error and
 * return its message instead of raising it. WholeRecordsImage builds the shortened image that a
 * table opened short would hold.
 */
#include "platform/db/tablecheck.h"

#include "platform/error.h"
#include "platform/readfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kv {

TableShape InspectTableImage(const QByteArray &bytes, const QString &path)
{
    TableShape s;
    s.native = QDir::toNativeSeparators(path);
    s.bytes = bytes;
    const qsizetype size = s.bytes.size();
    const auto *p = reinterpret_cast<const uchar *>(s.bytes.constData());
    // A header cut short says so, rather than that the file is no table; a
    // header length too small for a table is told as no table.
    const qint64 headerLen = size >= 10 ? qint64(p[8] | (p[9] << 8)) : 0;
    // A 20-byte file, or one whose header claims 400 bytes in a 300-byte file, is reported as cut
    // short with its size in the message; a header length that fits is left for inspectImage to
    // judge.
    if (size < 33 || headerLen > size)
        throw Error(QStringLiteral("Файл \"%1\" обрезан: заголовок таблицы неполон (в файле %2 байт).")
                        .arg(s.native, QString::number(size)));
    s.table = inspectImage(s.bytes, path, s.records);
    return s;
}

TableShape InspectTable(const QString &file)
{
    const QString path = resolvePath(file);
    const QString native = QDir::toNativeSeparators(path);
    // A missing file, something that is not a regular file, and an unreadable file are told apart
    // in this order; the reason from ReadWholeFile follows after a line break.
    if (!QFile::exists(path)) throw Error(QStringLiteral("Файл \"%1\" не найден.").arg(native));
    // A folder, a pipe or a device in the table's place is no file to read:
    // a pipe would wait for a writer, a device never end.
    if (!QFileInfo(path).isFile()) throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(native));
    QByteArray bytes;
    QString why;
    if (!ReadWholeFile(path, bytes, &why))
        throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".\r%2").arg(native, why));
    return InspectTableImage(bytes, path);
}

QString RecordDamage(const TableShape &s)
{
    const DbfRecords &r = s.records;
    // bad holds the zero-based index of the first unreadable record, or a negative value when
    // there is none; messages count from 1.
    if (r.bad < 0) return {};
    QString what;
    // An all-zero record is told first. A badField below 0 means the deletion mark itself is
    // wrong; otherwise it indexes the field that failed.
    if (r.zeroed) what = QStringLiteral("запись %1 состоит из одних нулевых байтов").arg(r.bad + 1);
    else if (r.badField < 0) what = QStringLiteral("запись %1 не читается (неверный признак удаления)").arg(r.bad + 1);
    else
        what = QStringLiteral("запись %1 не читается (поле \"%2\")")
                   .arg(QString::number(r.bad + 1), s.table.fields[r.badField].name);
    return QStringLiteral("Таблица \"%1\" повреждена: %2.").arg(s.native, what);
}

QString CountReason(const DbfRecords &r)
{
    // Only one reason is given: a cut inside a record wins over a header counting too many, which
    // wins over records beyond the count.
    if (r.cutInside) return QStringLiteral("файл обрезан внутри записи");
    if (r.whole < r.counted) return QStringLiteral("в заголовке записей больше, чем в файле");
    if (r.beyond > 0) return QStringLiteral("в заголовке записей меньше, чем в файле");
    return {};
}

QString CountDamage(const TableShape &s)
{
    const DbfRecords &r = s.records;
    const QString why = CountReason(r);
    if (why.isEmpty()) return {};
    const QString head = QStringLiteral("Таблица \"%1\" повреждена: %2.\r").arg(s.native, why);
    // With counted 10 and beyond 2, the message gives 10 in the header and 12 in the file;
    // otherwise whole 7 of counted 10 reads as 7 whole records of 10.
    if (r.beyond > 0)
        return head
               + QStringLiteral("Записей в заголовке: %1, в файле: %2.")
                     .arg(QString::number(r.counted), QString::number(r.counted + r.beyond));
    return head
           + QStringLiteral("Целых записей в файле: %1 из %2.")
                 .arg(QString::number(r.whole), QString::number(r.counted));
}

QString ShapeDamage(const TableShape &s)
{
    // Record damage is told first, and count damage only when every record reads.
    if (const QString why = RecordDamage(s); !why.isEmpty()) return why;
    return CountDamage(s);
}

QString BlankCodeDamage(const TableShape &s, const QString &field)
{
    const QList<DbfField> &fields = s.table.fields;
    // off starts at 1 to skip the deletion-mark byte; with field A of length 5 and field B of
    // length 3, asking for B gives off 6. Names compare case-insensitively.
    qsizetype off = 1;
    int at = -1;
    for (int i = 0; i < fields.size() && at < 0; ++i) {
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0) at = i;
        else off += fields[i].length;
    }
    if (at < 0) return {};
    const qint64 headerLen = DbfFile::headerLengthOf(s.bytes), recordLen = s.table.recordLength();
    // Only records that are both whole and counted are scanned, so a short file is never read past
    // its end.
    const qint64 n = std::min(s.records.whole, s.records.counted);
    for (qint64 r = 0; r < n; ++r) {
        const char *rec = s.bytes.constData() + headerLen + r * recordLen;
        // Records marked '*' are skipped. A value of only spaces and NUL bytes counts as blank,
        // and the first blank live record is the one reported.
        if (rec[0] == '*') continue;
        const QByteArrayView value(rec + off, fields[at].length);
        if (std::any_of(value.begin(), value.end(), [](char c) { return c != ' ' && c != '\0'; })) continue;
        return QStringLiteral("Таблица \"%1\" повреждена: запись %2 без кода (поле \"%3\" пусто).")
            .arg(s.native, QString::number(r + 1), fields[at].name);
    }
    return {};
}

QString FieldKindWords(char type)
{
    switch (type) {
    case 'C': return QStringLiteral("текст");
    case 'N':
    // N and F share words, so KindDamage treats them as one kind; all unlisted types also share
    // the same words.
    case 'F': return QStringLiteral("число");
    case 'D': return QStringLiteral("дату");
    case 'L': return QStringLiteral("логическое значение");
    case 'M': return QStringLiteral("примечание");
    default: return QStringLiteral("неизвестный тип");
    }
}

QString KindDamage(const TableShape &s, const QList<DbfField> &want, const QString &kind)
{
    for (const DbfField &w : want) {
        // Fields match by name regardless of case and need not be in template order, and extra
        // table fields are allowed; only the first missing or mismatched field is reported.
        const auto f = std::find_if(s.table.fields.cbegin(), s.table.fields.cend(), [&](const DbfField &f) {
            return f.name.compare(w.name, Qt::CaseInsensitive) == 0;
        });
        QString why;
        if (f == s.table.fields.cend()) why = QStringLiteral("нет поля \"%1\"").arg(w.name);
        else if (FieldKindWords(f->type) != FieldKindWords(w.type))
            why = QStringLiteral("поле \"%1\" хранит %2, а должно хранить %3")
                      .arg(w.name, FieldKindWords(f->type), FieldKindWords(w.type));
        if (!why.isEmpty()) return QStringLiteral("Таблица \"%1\" не является таблицей %2: %3.").arg(s.native, kind, why);
    }
    return {};
}

QString OpenKindDamage(const QString &file, const QList<DbfField> &want, const QString &kind, const QString &code)
{
    try {
        const TableShape s = InspectTable(file);
        if (const QString why = ShapeDamage(s); !why.isEmpty()) return why;
        if (const QString why = KindDamage(s, want, kind); !why.isEmpty()) return why;
        // The blank-code scan runs only when a code field is named and both earlier checks passed.
        return code.isEmpty() ? QString() : BlankCodeDamage(s, code);
    } catch (const Error &e) {
        return e.message();
    }
}

QString TableDamage(const QString &file, QByteArray *bytes)
{
    try {
        TableShape s = InspectTable(file);
        // bytes is filled before the shape check, so the caller gets the file even when a message
        // comes back; when InspectTable raises, bytes is left untouched.
        if (bytes) *bytes = s.bytes;
        return ShapeDamage(s);
    } catch (const Error &e) {
        return e.message();
    }
}

QByteArray WholeRecordsImage(const TableShape &s)
{
    const DbfRecords &r = s.records;
    // When the records match the count, the image is returned unchanged, end mark and all.
    if (CountReason(r).isEmpty()) return s.bytes;
    // A header counting 9 with only 7 whole records gives n 7; a header counting 10 with 2 records
    // beyond gives n 10, and the extra two are dropped.
    const qint64 n = std::min(r.whole, r.counted);
    const qint64 headerLen = DbfFile::headerLengthOf(s.bytes), recordLen = s.table.recordLength();
    QByteArray out = s.bytes.left(headerLen + n * recordLen);
    // The record count goes little-endian into header bytes 4 to 7, then the 0x1A end mark follows
    // the last kept record.
    for (int i = 0; i < 4; ++i) out[4 + i] = char((quint64(n) >> (8 * i)) & 0xFF);
    out.append(char(0x1A));
    return out;
}

} // namespace kv
