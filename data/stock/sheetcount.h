#pragma once
// The stock quantity of a standard-sheet size, one rule for every road that
// counts sheets (the options' check, the chooser, the run's counting, the
// acceptance of a variant, saved or not): all rows of that material, length
// and width together, a row below 0 counting none. Sheets are taken out of
// those rows in table order, so that the stock after an acceptance is the
// stock before less the sheets the maps used, however the rows are split.
#include "data/maps/mapdoc.h"
#include "data/stock/minsheets.h"

#include <QList>

namespace kv {

class DataSet;
class Field;

// A number of a stock table as a whole number; 0 for an empty or broken one,
// a value out of all reason held to +-9e15 (no overflow on the way).
qint64 StockWholeOf(const Field *f);

// The sheets of that size in the rows of one material.
qint64 SheetSizeStock(const QList<StdSheetRow> &rows, qint64 length, qint64 width);
// The rows of a standard-sheet data set (LENGTH, WIDTH, MANY, CODE) of that
// material and size, from its first row; the position is kept.
qint64 SheetSizeStock(DataSet &sheets, int code, qint64 length, qint64 width);
// What a run counts of that stock: at most kMaxRowCount sheets of one size.
int SheetSizeCount(qint64 stock);

// Lowers the rows of that material and size by `count` sheets together, in
// table order; a row used up stays with 0. Returns the sheets taken: fewer
// than `count` when the rows hold fewer.
qint64 TakeSheets(DataSet &sheets, int code, qint64 length, qint64 width, qint64 count);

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
