#pragma once
// The stock quantity of a standard-sheet size, one rule for every road that
// counts sheets (the options' check, the chooser, the run's counting, the
// acceptance of a variant, saved or not): all rows of that material, length
// and width together, a row below 0 counting none. Sheets, and off-cuts as
// well, are taken out of those rows in table order, so that the stock after
// an acceptance is the stock before less what the maps used, however the
// rows are split.
#include "data/maps/mapdoc.h"
#include "data/stock/minsheets.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

class DataSet;
class Field;

// A number of a stock table as a whole number; 0 for an empty or broken one,
// a value out of all reason held to +-9e15 (no overflow on the way).
qint64 StockWholeOf(const Field *f);
// `total` and the pieces of one more row (none when below 0), held to 9e15
// as StockWholeOf holds a row, so that any number of rows adds up without
// overflow.
qint64 StockPiecesAdded(qint64 total, qint64 row);

// The sheets of that size in the rows of one material.
qint64 SheetSizeStock(const QList<StdSheetRow> &rows, qint64 length, qint64 width);
// The rows of a standard-sheet data set (LENGTH, WIDTH, MANY, CODE) of that
// material and size, from its first row; the position is kept.
qint64 SheetSizeStock(DataSet &sheets, int code, qint64 length, qint64 width);
// What a run counts of that stock: at most kMaxRowCount sheets of one size.
int SheetSizeCount(qint64 stock);

// The one rule of taking stock out, for sheets and off-cuts alike: `count`
// pieces come out of the rows `match` accepts together, in table order, a
// row below 1 giving none. A row used up stays with 0 or is deleted. Returns
// the pieces taken (fewer than `count` when the rows hold fewer); `rows`, when
// given, is raised by the rows changed.
enum class UsedUpRow { Keep, Delete };
qint64 TakeFromRows(DataSet &t, const std::function<bool(DataSet &)> &match, qint64 count, UsedUpRow usedUp,
                    int *rows = nullptr);

// Lowers the rows of that material and size by `count` sheets together, in
// table order; a row used up stays with 0. Returns the sheets taken: fewer
// than `count` when the rows hold fewer.
qint64 TakeSheets(DataSet &sheets, int code, qint64 length, qint64 width, qint64 count);

// Takes `count` off-cuts of that material and size out of an off-cut table
// (NAME, LENGTH, WIDTH, MANY, CODE), a row used up deleted. With a name only
// the rows of that name; without one the rows without a name first, then
// the others of that size. Returns the off-cuts taken.
qint64 TakeScraps(DataSet &scraps, int code, qint64 length, qint64 width, const QString &name, qint64 count,
                  int *rows = nullptr);

// The standard sheets the maps used, per material and size: the count the
// job started with less the count left (an entry added again for a size
// keeps the first start).
struct UsedSheetSize
{
    int code = 0;
    qint64 length = 0, width = 0, used = 0;
    bool operator==(const UsedSheetSize &) const = default;
};
QList<UsedSheetSize> SheetsUsed(const TUsingSheets &sheets);

} // namespace kv
