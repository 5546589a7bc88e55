#pragma once
// Shapes anyone can give a stock table's file (a saved state, or the table
// itself before a start): emptied or cut short, no dBASE table, records
// zeroed as a file system leaves them after a crash or garbled, a header
// counting fewer or more records than the file holds, the other stock
// table's file, a folder in its place. Each is made from the file's good
// bytes, which hold a record or more.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <stdexcept>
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
    bool folder = false;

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
        {"the other table's file", [](const QByteArray &, const QByteArray &other) { return other; },
         "не является таблицей стандартных листов: лишнее поле \"NAME\"",
         "не является таблицей остатков: нет поля \"NAME\""},
        {"a folder in its place", {}, "Не удаётся открыть файл", "Не удаётся открыть файл", -1, true},
    };
    return shapes;
}

inline const StockFileShape &StockFileShapeNamed(const char *what)
{
    for (const StockFileShape &s : StockFileShapes())
        if (qstrcmp(s.what, what) == 0) return s;
    throw std::invalid_argument(what);
}

// Gives `file` the shape (a file, or a folder in its place). False when the
// file system refused.
inline bool PutShape(const StockFileShape &s, const QString &file, const QByteArray &good, const QByteArray &other)
{
    QFile::remove(file);
    QDir().rmdir(file);
    if (s.folder) return QDir().mkdir(file);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(s.make(good, other)) >= 0;
}

// Puts the file back as it was.
inline bool PutBack(const QString &file, const QByteArray &good)
{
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
