/*
 * Builds what printing a part base needs around the report. The query reads the temporary parts
 * copy named by FreePrintCopy, joined to the materials table. FormatTotals turns the millimetre
 * totals into texts that serve the status bar and PartBaseReportVariables, which adds a unit
 * message to each value. The edge texts name the codes through a caller-given function.
 */
#include "data/partbase/partbaseprint.h"

#include "data/materials/borders.h"
#include "data/messages.h"
#include "data/settings.h"
#include "platform/db/query.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace kv {

QString PartBasePrintSql(const QString &partsCopy, const QString &materialsTable, int filter)
{
    // A left join: a part whose material left the materials base still
    // prints, so the printed totals equal the printed rows.
    QString sql = QStringLiteral("select a.*, coalesce(m.\"Material\", '%1') as MatName from %2 a left join %3 m ")
                      .arg(Msg<65074>(), Query::QuotePath(partsCopy), Query::QuotePath(materialsTable));
    sql += QStringLiteral("on a.\"Material\"=m.\"Code\" ");
    // Filter 999 adds no condition; any other code is inserted as a number and limits the rows to
    // that material.
    if (filter != PartBaseDocument::kAllMaterials) sql += QStringLiteral("where a.\"Material\"=%1 ").arg(filter);
    // Sorting by the alias puts parts of a missing material among the others under the placeholder
    // name.
    sql += QStringLiteral("order by MatName, a.\"Name\"");
    return sql;
}

QString FreePrintCopy(const QString &tempFolder)
{
    const QDir dir(tempFolder);
    // The search has no upper bound; it returns prn0.dbf, prn1.dbf and so on, whichever is first
    // absent.
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("prn%1.dbf").arg(n);
        if (!QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    }
}

int ReportMargin(int mm)
{
    // Example: 10 mm gives 10 / 5 x 18 = 36; 7 mm gives 25.2, rounded to 25.
    return int(std::lround(mm / 5.0 * 18.0));
}

QString DetalBordersText(int firstCode, int secondCode, const std::function<QString(int code)> &nameOf)
{
    QStringList names;
    for (int code : {firstCode, secondCode}) {
        // Without a name function every code counts as unnamed, and the result is empty.
        const QString n = nameOf ? nameOf(code) : QString();
        if (!n.isEmpty()) names << n;
    }
    // A single named edge gives its name alone, with no separator.
    return names.join(QLatin1Char('\r'));
}

QString BordersVariable(const QMap<int, qint64> &edgeByCode, const std::function<QString(int code)> &nameOf,
                        const QList<int> &order)
{
    // Codes in `order` come first; codes only in the map follow in ascending order, because QMap
    // iterates sorted by key.
    QList<int> codes = order;
    for (auto it = edgeByCode.constBegin(); it != edgeByCode.constEnd(); ++it)
        if (!codes.contains(it.key())) codes << it.key();
    QList<QPair<int, qint64>> totals;
    for (int code : codes)
        if (edgeByCode.contains(code)) totals << qMakePair(code, edgeByCode.value(code));
    QStringList lines = BorderLengthLines(totals, nameOf);
    if (lines.isEmpty()) return QString();
    // The leading "\r" puts an empty line before the heading.
    lines.prepend(QLatin1Char('\r') + Msg<65104>());
    return lines.join(QStringLiteral("\r"));
}

PartBaseTotalsText FormatTotals(const PartBaseTotals &t)
{
    // Area goes from mm² to m² and lengths from mm to m: 2800 x 2070 = 5 796 000 mm² gives 5.796.
    return {QString::number(t.quantity), FormatSquare(double(t.areaMm2) / 1e6),
            FormatLength(double(t.perimeterMm) / 1000.0), FormatLength(double(t.edgeMm) / 1000.0)};
}

QList<QPair<QString, QString>> PartBaseReportVariables(const QString &caption, const PartBaseTotals &totals,
                                                       const QString &bordersText)
{
    const PartBaseTotalsText t = FormatTotals(totals);
    return {
        {QStringLiteral("BASENAME"), caption},
        {QStringLiteral("QUANTITY"), t.quantity + Msg<65128>()},
        {QStringLiteral("SQUARE"), t.square + Msg<65132>()},
        {QStringLiteral("PERIMETR"), t.perimeter + Msg<65130>()},
        {QStringLiteral("BORDERLEN"), t.edge + Msg<65130>()},
        {QStringLiteral("BORDERS"), bordersText},
        {QStringLiteral("Arr_RotateArray_0"), PartBaseDocument::GetRotateName(0)},
        {QStringLiteral("Arr_RotateArray_1"), PartBaseDocument::GetRotateName(1)},
        {QStringLiteral("Arr_RotateArray_2"), PartBaseDocument::GetRotateName(2)},
    };
}

} // namespace kv
