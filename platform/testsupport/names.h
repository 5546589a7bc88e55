#pragma once
// Names as anyone can type or paste them, fed to every writer of a text
// format: line breaks (which would end a line and forge a key or a
// section), quotes, "%1" (which a second formatting pass would fill),
// brackets and "=". A writer keeps each as it stands or as its format keeps
// text (line breaks as blanks in an INI file), and a reader gives it back.
#include <QString>
#include <QStringList>

namespace kv::test {

inline QStringList AwkwardNames()
{
    return {
        QStringLiteral("Фасад %1"),
        QStringLiteral("Бок %2 и %1 %3"),
        QStringLiteral("Бок\r\n[SHEET7]\r\nDCOUNT=0 край"),
        QStringLiteral("Полка\nDCOUNT=99\rконец"),
        QStringLiteral("Полка \"Люкс\", левая"),
        QStringLiteral("\"в кавычках\""),
        QStringLiteral("[Раздел]"),
        QStringLiteral("ключ=значение"),
        QStringLiteral("100%"),
    };
}

// What an INI file keeps of a name: each line break a blank.
inline QString AsIniKeepsIt(QString name)
{
    return name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace kv::test
