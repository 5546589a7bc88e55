#pragma once
// Shapes anyone can give a stock table's file (a saved state, or the table
// itself before a start): emptied or cut short, no dBASE table or one of a
// later dBASE version, records zeroed as a file system leaves them after a
// crash or garbled, a header counting fewer or more records than the file
// holds, the other stock table's file, a table of a third kind (the
// materials), one with a memo field, a field of another type, the fields in
// another order, a folder in its place or a link to one. Each is made from
// the file's good bytes, which hold a record or more.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kv::test {

inline int DbfHeaderLength(const QByteArray &b) { return quint8(b[8]) | (quint8(b[9]) << 8); }
inline int DbfRecordLength(const QByteArray &b) { return quint8(b[10]) | (quint8(b[11]) << 8); }
inline quint32 DbfCount(const QByteArray &b)
{
    return quint32(quint8(b[4])) | (quint32(quint8(b[5])) << 8) | (quint32(quint8(b[6])) << 16)
           | (quint32(quint8(b[7])) << 24);
}
inline QByteArray WithDbfCount(QByteArray b, quint32 n)
{
    for (int i = 0; i < 4; ++i) b[4 + i] = char((n >> (8 * i)) & 0xFF);
    return b;
}

// A dBASE file as another writer leaves it, byte by byte: the version byte,
// the fields (name, type, length) and the records' field texts, each padded
// to its field.
struct RawDbfField
{
    const char *name;
    char type;
    int length;
    int decimals = 0;
};
inline QByteArray RawDbf(quint8 version, const std::vector<RawDbfField> &fields,
                         const std::vector<std::vector<QByteArray>> &records)
{
    int recordLen = 1;
    for (const RawDbfField &f : fields) recordLen += f.length;
    const int headerLen = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(headerLen, '\0');
    out[0] = char(version);
    out[1] = char(124);
    out[2] = char(3);
    out[3] = char(5);
    out = WithDbfCount(out, quint32(records.size()));
    out[8] = char(headerLen & 0xFF);
    out[9] = char(headerLen >> 8);
    out[10] = char(recordLen & 0xFF);
    out[11] = char(recordLen >> 8);
    int at = 32;
    for (const RawDbfField &f : fields) {
        for (int i = 0; f.name[i] && i < 10; ++i) out[at + i] = f.name[i];
        out[at + 11] = f.type;
        out[at + 16] = char(f.length);
        out[at + 17] = char(f.decimals);
        at += 32;
    }
    out[headerLen - 1] = char(0x0D);
    for (const std::vector<QByteArray> &r : records) {
        out += ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            QByteArray v = i < r.size() ? r[i] : QByteArray();
            v = v.left(fields[i].length);
            const QByteArray pad(fields[i].length - v.size(), ' ');
            out += fields[i].type == 'C' ? v + pad : pad + v;
        }
    }
    out += char(0x1A);
    return out;
}

// The good bytes with the descriptors of fields `a` and `b` and their bytes
// in every record changed over (fields of one length).
inline QByteArray WithFieldsSwapped(const QByteArray &b, int a, int c)
{
    QByteArray x = b;
    const int h = DbfHeaderLength(b), len = DbfRecordLength(b);
    for (int i = 0; i < 32; ++i) std::swap(x[32 + 32 * a + i], x[32 + 32 * c + i]);
    const auto offset = [&](int field) {
        int off = 1;
        for (int i = 0; i < field; ++i) off += quint8(b[32 + 32 * i + 16]);
        return off;
    };
    const int fa = offset(a), fc = offset(c), n = quint8(b[32 + 32 * a + 16]);
    for (qsizetype r = 0; r < qsizetype(DbfCount(b)); ++r)
        for (int i = 0; i < n; ++i) std::swap(x[h + r * len + fa + i], x[h + r * len + fc + i]);
    return x;
}

// The good bytes with a memo field added after the last one (blank in every
// record) and the memo flag set in the version byte.
inline QByteArray WithMemoField(const QByteArray &b)
{
    const int h = DbfHeaderLength(b), len = DbfRecordLength(b), n = (h - 33) / 32;
    QByteArray x = b.left(32);
    x[0] = char(0x83);
    QByteArray memo(32, '\0');
    memo.replace(0, 4, "NOTE");
    memo[11] = 'M';
    memo[16] = char(10);
    x += b.mid(32, 32 * n) + memo + char(0x0D);
    const int nh = h + 32, nlen = len + 10;
    x[8] = char(nh & 0xFF);
    x[9] = char(nh >> 8);
    x[10] = char(nlen & 0xFF);
    x[11] = char(nlen >> 8);
    for (qsizetype r = 0; r < qsizetype(DbfCount(b)); ++r) x += b.mid(h + r * len, len) + QByteArray(10, ' ');
    return x + char(0x1A);
}

// The good bytes with field `field` (a number) declared as text.
inline QByteArray WithFieldAsText(const QByteArray &b, int field)
{
    QByteArray x = b;
    x[32 + 32 * field + 11] = 'C';
    x[32 + 32 * field + 17] = '\0';
    return x;
}

struct StockFileShape
{
    const char *what;
    // The damaged bytes from the file's good bytes and the other stock
    // table's; not used for a folder.
    std::function<QByteArray(const QByteArray &good, const QByteArray &other)> make;
    // What the user is told of it, for a table of standard sheets and of off-cuts.
    const char *reasonSheets;
    const char *reasonScraps;
    // A start opens the table with this many records fewer than the good
    // file holds, and keeps the file beside itself when a save replaces it;
    // -1: the start refuses the table.
    int startLoses = -1;
    bool folder = false;   // a folder stands in its place
    bool link = false;     // reached through a link (to the folder)

    const char *Reason(bool scraps) const { return scraps ? reasonScraps : reasonSheets; }
};

inline const std::vector<StockFileShape> &StockFileShapes()
{
    static const std::vector<StockFileShape> shapes = {
        {"empty", [](const QByteArray &, const QByteArray &) { return QByteArray(); }, "заголовок таблицы неполон",
         "заголовок таблицы неполон"},
        {"cut inside the header", [](const QByteArray &b, const QByteArray &) { return b.left(20); },
         "заголовок таблицы неполон", "заголовок таблицы неполон"},
        {"no dBASE table",
         [](const QByteArray &b, const QByteArray &) {
             QByteArray x = b;
             x[0] = char(0x42);
             return x;
         },
         "не является таблицей dBASE", "не является таблицей dBASE"},
        {"cut inside the last record",
         [](const QByteArray &b, const QByteArray &) { return b.left(b.size() - 1 - DbfRecordLength(b) / 2); },
         "обрезан внутри записи", "обрезан внутри записи", 1},
        {"records zeroed",
         [](const QByteArray &b, const QByteArray &) {
             QByteArray x = b;
             const qsizetype end = DbfHeaderLength(b) + qsizetype(DbfCount(b)) * DbfRecordLength(b);
             for (qsizetype i = DbfHeaderLength(b); i < end; ++i) x[i] = '\0';
             return x;
         },
         "запись 1 состоит из одних нулевых байтов", "запись 1 состоит из одних нулевых байтов"},
        {"records garbled",
         [](const QByteArray &b, const QByteArray &) {
             // Each record keeps its flag; its fields get bytes of no value.
             QByteArray x = b;
             const int h = DbfHeaderLength(b), len = DbfRecordLength(b);
             for (qsizetype r = 0; r < qsizetype(DbfCount(b)); ++r)
                 for (int i = 1; i < len; ++i) x[h + r * len + i] = char((r * 131 + i * 71 + 7) % 251);
             return x;
         },
         "запись 1 не читается", "запись 1 не читается"},
        {"a count short of the records",
         [](const QByteArray &b, const QByteArray &) { return WithDbfCount(b, DbfCount(b) - 1); },
         "в заголовке записей меньше, чем в файле", "в заголовке записей меньше, чем в файле", 1},
        {"a count beyond the records",
         [](const QByteArray &b, const QByteArray &) { return WithDbfCount(b, DbfCount(b) + 3); },
         "в заголовке записей больше, чем в файле", "в заголовке записей больше, чем в файле", 0},
        {"an end mark inside the records",
         [](const QByteArray &b, const QByteArray &) {
             // Where the last record begins: it is past the end.
             QByteArray x = b;
             x[DbfHeaderLength(b) + qsizetype(DbfCount(b) - 1) * DbfRecordLength(b)] = char(0x1A);
             return x;
         },
         "в заголовке записей больше, чем в файле", "в заголовке записей больше, чем в файле", 1},
        {"the other table's file", [](const QByteArray &, const QByteArray &other) { return other; },
         "не является таблицей стандартных листов: лишнее поле \"NAME\"",
         "не является таблицей остатков: нет поля \"NAME\""},
        {"a folder in its place", {}, "Не удаётся открыть файл", "Не удаётся открыть файл", -1, true},
        {"a link to a folder", {}, "Не удаётся открыть файл", "Не удаётся открыть файл", -1, true, true},
        {"a later dBASE version",
         [](const QByteArray &b, const QByteArray &) {
             QByteArray x = b;
             x[0] = char(0x04);
             return x;
         },
         "не является таблицей dBASE", "не является таблицей dBASE"},
        {"the materials table",
         [](const QByteArray &, const QByteArray &) {
             return RawDbf(0x03, {{"MATERIAL", 'C', 35}, {"CODE", 'N', 10}},
                           {{"\xCB\xC4\xD1\xCF \xC1\xF3\xEA", "1"}, {"\xCC\xC4\xD4", "2"}});
         },
         "не является таблицей стандартных листов: нет поля \"LENGTH\"",
         "не является таблицей остатков: нет поля \"NAME\""},
        {"a memo field beside the stock fields",
         [](const QByteArray &b, const QByteArray &) { return WithMemoField(b); },
         "не является таблицей стандартных листов: лишнее поле \"NOTE\"",
         "не является таблицей остатков: лишнее поле \"NOTE\""},
        {"a number field of another type",
         [](const QByteArray &b, const QByteArray &) { return WithFieldAsText(b, DbfHeaderLength(b) > 33 + 32 * 4 ? 3 : 2); },
         "поле \"MANY\" хранит текст, а должно хранить число", "поле \"MANY\" хранит текст, а должно хранить число"},
        {"the last field of another type",
         [](const QByteArray &b, const QByteArray &) {
             // The off-cuts' date, the sheets' code.
             return WithFieldAsText(b, DbfHeaderLength(b) > 33 + 32 * 4 ? 5 : 3);
         },
         "поле \"CODE\" хранит текст, а должно хранить число", "поле \"DATE\" хранит текст, а должно хранить дату"},
        {"the fields in another order",
         [](const QByteArray &b, const QByteArray &) {
             const bool scraps = DbfHeaderLength(b) > 33 + 32 * 4;
             return WithFieldsSwapped(b, scraps ? 1 : 0, scraps ? 2 : 1);
         },
         "на месте поля \"LENGTH\" стоит поле \"WIDTH\"", "на месте поля \"LENGTH\" стоит поле \"WIDTH\""},
    };
    return shapes;
}

// The shapes that damage any table, whatever its kind: their reasons are
// the same for every table.
inline std::vector<StockFileShape> AnyTableShapes()
{
    std::vector<StockFileShape> out;
    for (const StockFileShape &s : StockFileShapes())
        if (qstrcmp(s.reasonSheets, s.reasonScraps) == 0 && !QByteArray(s.reasonSheets).contains("поле"))
            out.push_back(s);
    return out;
}

inline const StockFileShape &StockFileShapeNamed(const char *what)
{
    for (const StockFileShape &s : StockFileShapes())
        if (qstrcmp(s.what, what) == 0) return s;
    throw std::invalid_argument(what);
}

// Values anyone can leave in one field of a record (another program, a
// hand edit): a field that holds no value, a number with letters or with a
// comma, a code with a letter in it, a code left blank.
struct ValueShape
{
    const char *what;
    QByteArray text;   // the field's bytes, right-aligned as a number's
    bool inCode;       // in the field that holds the record's code, else in a number field
};

inline const std::vector<ValueShape> &ValueShapes()
{
    static const std::vector<ValueShape> shapes = {
        {"a number field that holds no value", "xx", false},
        {"a number with a letter O for a zero", "5O1", false},
        {"a number with a decimal comma", "3,2", false},
        {"a code with a letter in it", "2x9", true},
        {"an empty code", "", true},
    };
    return shapes;
}

// The good bytes with field `field` (by name) of record `record` (from 0)
// holding `text`, right-aligned and padded with blanks.
inline QByteArray WithFieldText(const QByteArray &good, const QString &field, int record, const QByteArray &text)
{
    QByteArray x = good;
    const int h = DbfHeaderLength(good), len = DbfRecordLength(good);
    int off = 1;
    for (int at = 32; at + 32 <= h; at += 32) {
        const QByteArray name = good.mid(at, 11).split('\0').first();
        const int width = quint8(good[at + 16]);
        if (QString::fromLatin1(name).compare(field, Qt::CaseInsensitive) == 0) {
            const QByteArray v = text.rightJustified(width, ' ', true);
            x.replace(h + record * len + off, width, v);
            return x;
        }
        off += width;
    }
    throw std::invalid_argument(field.toStdString());
}

// What the user is told of the shape put in field `field` of record 2: the
// record that cannot be read, or, when the field is left blank, the record
// without a code.
inline QString ValueReason(const ValueShape &s, const QString &field)
{
    if (s.text.isEmpty()) return QStringLiteral("запись 2 без кода (поле \"%1\" пусто)").arg(field);
    return QStringLiteral("запись 2 не читается (поле \"%1\")").arg(field);
}

// Gives `file` the shape (a file, or a folder in its place). False when the
// file system refused.
inline bool PutShape(const StockFileShape &s, const QString &file, const QByteArray &good, const QByteArray &other)
{
    QFile::remove(file);
    QDir().rmdir(file);
    if (s.link) {
        const QString target = file + QStringLiteral(".folder");
        return (QFileInfo(target).isDir() || QDir().mkdir(target)) && QFile::link(target, file);
    }
    if (s.folder) return QDir().mkdir(file);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(s.make(good, other)) >= 0;
}

// Puts the file back as it was.
inline bool PutBack(const QString &file, const QByteArray &good)
{
    QFile::remove(file);   // a link, or a file
    QDir().rmdir(file);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(good) == good.size();
}

// A message in the program's own words: no Latin word outside the quoted
// names (files, fields) but the name of the table format.
inline bool InOwnWords(const QString &text)
{
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|'[^']*'")));
    bare.remove(QStringLiteral("dBASE"));
    return !bare.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

}   // namespace kv::test
