#pragma once
// Exports read back as a user reads them: the non-empty lines of a text,
// CSV, HTML or RTF file, each with its runs of blanks made one.
#include "platform/text.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kvtest {

inline QString collapsed(QString s)
{
    s.replace(QChar(12), QLatin1Char(' '));
    return s.simplified();
}

inline QStringList nonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (const QString c = collapsed(l); !c.isEmpty()) out << c;
    return out;
}

// Code page 866 as "Convert to DOS" writes it; the box characters of its
// frames read as blanks.
inline QString fromCp866(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const uchar u = uchar(b);
        if (u < 0x80) out += QChar(u);
        else if (u < 0xB0) out += QChar(0x410 + (u - 0x80));
        else if (u >= 0xE0 && u < 0xF0) out += QChar(0x440 + (u - 0xE0));
        else if (u == 0xF0) out += QChar(0x401);
        else if (u == 0xF1) out += QChar(0x451);
        else if (u == 0xF9) out += QChar(0x2219);
        else if (u == 0xFC) out += QChar(0x2116);
        else if (u == 0xFF) out += QChar(0xA0);
        else if (u >= 0xB0 && u < 0xE0) out += QLatin1Char(' ');
        else out += QChar(0xFFFD);
    }
    return out;
}

struct TextRead
{
    bool dos = false;      // written in code page 866
    bool frames = false;   // "|" and runs of "+" and "-" are frame lines
};

inline QStringList textLines(const QByteArray &bytes, TextRead how = {})
{
    const QString text = how.dos ? fromCp866(bytes) : kv::fromCp1251(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (how.frames) {
        static const QRegularExpression border(QStringLiteral("(^|\\s)[-+]+(?=\\s|$)"));
        for (QString &l : lines) {
            l.replace(QLatin1Char('|'), QLatin1Char(' '));
            l.replace(border, QStringLiteral(" "));
        }
    }
    return nonEmpty(lines);
}

// A line's cells, read as a spreadsheet reads them: a cell between double
// quotes holds the delimiter, two quotes stand for one.
inline QStringList csvCells(const QString &line, QChar delimiter)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
        } else if (c == delimiter) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell;
    return cells;
}

inline QStringList csvLines(const QByteArray &bytes, QChar delimiter = QLatin1Char(';'), bool dos = false)
{
    QStringList out;
    for (const QString &line : (dos ? fromCp866(bytes) : kv::fromCp1251(bytes)).split(QStringLiteral("\r\n")))
        out << csvCells(line, delimiter).join(QLatin1Char(' '));
    return nonEmpty(out);
}

inline QStringList htmlLines(const QByteArray &bytes)
{
    QStringList out;
    const QString html = kv::fromCp1251(bytes);
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto it = row.globalMatch(html); it.hasNext();) {
        QString cells = it.next().captured(1);
        cells.replace(QStringLiteral("</td>"), QStringLiteral(" ")).remove(tag);
        cells.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        cells.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out << cells;
    }
    return nonEmpty(out);
}

inline QStringList rtfLines(const QByteArray &bytes)
{
    QStringList out;
    static const QRegularExpression control(QStringLiteral("\\\\[a-z]+-?[0-9]* ?"));
    for (const QByteArray &raw : bytes.split('\n')) {
        QByteArray line = raw.trimmed();
        if (!line.startsWith("\\pard") && !line.startsWith("\\trowd") && !line.startsWith("{\\pard")) continue;
        // Escaped letters back to their code page bytes, then the words of
        // the format out.
        QByteArray plain;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == '\'') {
                plain += char(line.mid(i + 2, 2).toInt(nullptr, 16));
                i += 3;
            } else {
                plain += line[i];
            }
        }
        QString text = kv::fromCp1251(plain);
        text.replace(control, QStringLiteral(" ")).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        out << text;
    }
    return nonEmpty(out);
}

}   // namespace kvtest
