/*
 * Keeps each material's minimum stock of standard sheets in its settings section and lists the
 * sheet sizes that fall below it. It also builds the Quantity.dbf table the minimum dialog edits
 * and reads that table back. The all-materials code is kept out everywhere through
 * HasMaterialOptions. MakeMinSheetsTable reads the materials ordered by name, collects their
 * minimums inside one settings Read, and writes the table from its template. StoreMinSheetsTable
 * reads the file's rows and stores every minimum inside one settings Update. Both wrap any
 * exception as kv::Error: their own text first, then the cause after a carriage return.
 */
#include "data/stock/minsheets.h"

#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/sheetcount.h"
#include "platform/db/copytable.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

namespace kv {

bool HasMaterialOptions(int code)
{
    // Only the all-materials code is refused; any other code, negative ones included, has options.
    return code != kAllMaterialsCode;
}

int GetMinSheets(const Settings &settings, int code)
{
    if (!HasMaterialOptions(code)) return 0;
    // Returns 0 for the all-materials code without touching the settings.
    return UnpackWHSettings(settings.Ini(), MaterialSection(code));
}

void SetMinSheets(Settings &settings, int code, int minimum)
{
    if (!HasMaterialOptions(code)) return;
    PackWHSettings(settings.Ini(), MaterialSection(code), minimum);
}

QList<StdSheetRow> StdSheetsOfMaterial(const QString &sheetsTable, int code)
{
    QList<StdSheetRow> rows;
    Query q;
    // Returns every row of the code, several rows of one size included; callers sum them per size.
    q.SetSQL(QStringLiteral("select * from %1 a where a.\"Code\"=:Code").arg(Query::QuotePath(sheetsTable)));
    q.SetParam(QStringLiteral("Code"), code);
    q.Open();
    Field *l = q.FieldByName(QStringLiteral("Length"));
    Field *w = q.FieldByName(QStringLiteral("Width"));
    Field *m = q.FieldByName(QStringLiteral("Many"));
    // Null or non-finite numbers read as 0 through StockWholeOf.
    for (q.First(); !q.Eof(); q.Next()) rows.append({StockWholeOf(l), StockWholeOf(w), StockWholeOf(m)});
    return rows;
}

QStringList CheckStdSheetsLines(const MaterialsService &materials, const Settings &settings,
                                const QString &sheetsTable)
{
    QStringList lines;
    for (const MaterialItem &mat : materials.MaterialItems(false)) {
        const int minimum = GetMinSheets(settings, mat.code);
        // A minimum of 0 or less means the material is not checked, so its rows are never read.
        if (minimum <= 0) continue;
        // One line per size: the stock of a size is every row of it together.
        std::vector<std::pair<std::pair<qint64, qint64>, qint64>> sizes;
        for (const StdSheetRow &r : StdSheetsOfMaterial(sheetsTable, mat.code)) {
            auto it = std::find_if(sizes.begin(), sizes.end(),
                                   [&](const auto &s) { return s.first == std::make_pair(r.length, r.width); });
            // The first row of a size starts its total; later rows of the same length and width
            // add to it.
            if (it == sizes.end()) sizes.push_back({{r.length, r.width}, r.quantity});
            // Rows are held to +-9e15 each: their sum is held alike.
            else it->second = std::clamp<qint64>(it->second + r.quantity, -9'000'000'000'000'000, 9'000'000'000'000'000);
        }
        bool any = false;
        for (const auto &s : sizes) {
            // A size holding at least the minimum is enough. Rows of 3 and 2 sheets of 2000 x 1000
            // sum to 5; against a minimum of 6 this gives one line ending "5 шт. (из 6)".
            if (s.second >= minimum) continue;
            // The material's name heads its lines only once, before its first short size. The
            // blank line after them appears only when something was listed.
            if (!any) lines << mat.name;
            any = true;
            lines << QStringLiteral("Лист %1 x %2, %3 шт. (из %4)")
                         .arg(QString::number(s.first.first), QString::number(s.first.second),
                              QString::number(s.second), QString::number(minimum));
        }
        if (any) lines << QString();
    }
    return lines;
}

QString MakeMinSheetsTable(const Paths &paths, const MaterialsService &materials, const Settings &settings)
{
    const QString table = Paths::FileIn(paths.SheetsFolder(), QStringLiteral("Quantity.dbf"));
    try {
        Query q;
        q.AddSQL(QStringLiteral("Select b.\"Code\", b.\"Material\" from %1 b")
                     .arg(Query::QuotePath(materials.CheckedMaterialsTable())));
        q.AddSQL(QStringLiteral("Order By b.\"Material\""));
        q.Open();
        Field *code = q.FieldByName(QStringLiteral("Code"));
        Field *name = q.FieldByName(QStringLiteral("Material"));
        // The table is made in one write, the settings file looked at once.
        QList<QVariantList> rows;
        settings.Ini().Read([&] {
            for (q.First(); !q.Eof(); q.Next()) {
                // A code wider than an int is held to the int range before the all-materials
                // check.
                const int c = int(std::clamp<qint64>(StockWholeOf(code), INT_MIN, INT_MAX));
                if (!HasMaterialOptions(c)) continue;
                // GetMinSheets reads inside the same Read, so each material costs no separate look
                // at the file.
                rows.append(QVariantList{c, name->AsString(), GetMinSheets(settings, c)});
            }
        });
        // The collected (code, name, minimum) rows are written into a table created from the
        // Quantity.dbf template.
        CreateTableFromTemplate(Paths::FileIn(paths.PatternFolder(), QStringLiteral("Quantity.dbf")), table, rows);
    } catch (const std::exception &e) {
        // A kv::Error keeps its own message; any other std::exception contributes its what() text.
        const QString why = dynamic_cast<const Error *>(&e) ? static_cast<const Error &>(e).message()
                                                           : QString::fromUtf8(e.what());
        throw Error(QString::fromUtf8(minsheetstext::ReadFailed) + QLatin1Char('\r') + why);
    }
    return table;
}

void StoreMinSheetsTable(const QString &table, Settings &settings)
{
    try {
        // The rows as they stand in the file, read straight from it.
        Table q;
        q.SetFile(table);
        q.Open();
        // The table's Material column holds the material code, which becomes the settings section.
        Field *code = q.FieldByName(QStringLiteral("Material"));
        Field *quantity = q.FieldByName(QStringLiteral("Quantity"));
        // Every material's minimum reaches the file in one write.
        settings.Ini().Update([&] {
            for (q.First(); !q.Eof(); q.Next()) {
                const qint64 v = StockWholeOf(quantity);
                // Quantities are held to 0..2147483647 before storing, so a negative entry stores
                // 0. Codes are held to the int range as on reading.
                SetMinSheets(settings, int(std::clamp<qint64>(StockWholeOf(code), INT_MIN, INT_MAX)), int(std::clamp<qint64>(v, 0, 2147483647)));
            }
        });
    } catch (const std::exception &e) {
        const QString why = dynamic_cast<const Error *>(&e) ? static_cast<const Error &>(e).message()
                                                           : QString::fromUtf8(e.what());
        throw Error(QString::fromUtf8(minsheetstext::WriteFailed) + QLatin1Char('\r') + why);
    }
}

} // namespace kv
