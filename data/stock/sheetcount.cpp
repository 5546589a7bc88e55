/*
 * Counts standard sheets and off-cuts in stock tables by one rule, and takes them out by the same
 * rule. Rows of one material, length and width are summed as whole numbers held to ±9e15, a row
 * below 0 counting none. Pieces come out of the matching rows in table order. TakeFromRows does
 * the taking for TakeSheets, which keeps used-up rows at 0, and for TakeScraps, which deletes them
 * and matches the name first. SheetsUsed reduces the maps' used-sheet entries to one count per
 * material and size. Of the functions that walk a data set, only SheetSizeStock puts the cursor
 * back.
 */
#include "data/stock/sheetcount.h"

#include "engine/counts.h"
#include "platform/db/dataset.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

const QString kName = QStringLiteral("NAME"), kLength = QStringLiteral("LENGTH"), kWidth = QStringLiteral("WIDTH"),
              kMany = QStringLiteral("MANY"), kCode = QStringLiteral("CODE");

bool isSize(DataSet &t, int code, qint64 length, qint64 width)
{
    // Length, width and code are all compared as rounded whole numbers, so 1000.4 in the table
    // matches 1000.
    return StockWholeOf(t.FieldByName(kLength)) == length && StockWholeOf(t.FieldByName(kWidth)) == width &&
           StockWholeOf(t.FieldByName(kCode)) == code;
}

} // namespace

qint64 StockWholeOf(const Field *f)
{
    // A missing field and a null value both count 0.
    if (!f || f->IsNull()) return 0;
    const double v = f->AsFloat();
    if (!std::isfinite(v)) return 0;
    // The clamp before the cast keeps the conversion in range. nearbyint rounds by the current
    // mode, ties to even by default, so 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(std::clamp(v, -9.0e15, 9.0e15)));
}

qint64 StockPiecesAdded(qint64 total, qint64 row)
{
    constexpr qint64 most = 9'000'000'000'000'000;
    // Each side is held to 0..9e15 before adding, so the sum stays far inside qint64 and is then
    // held to 9e15 again. For example, a total of 5 and a row of -3 give 5.
    return std::min(std::clamp<qint64>(total, 0, most) + std::clamp<qint64>(row, 0, most), most);
}

qint64 SheetSizeStock(const QList<StdSheetRow> &rows, qint64 length, qint64 width)
{
    qint64 n = 0;
    for (const StdSheetRow &r : rows)
        if (r.length == length && r.width == width) n = StockPiecesAdded(n, r.quantity);
    return n;
}

qint64 SheetSizeStock(DataSet &t, int code, qint64 length, qint64 width)
{
    qint64 n = 0;
    // The bookmark is restored only while still valid. With no current row the cursor is left at
    // the end.
    const Bookmark here = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next())
        if (isSize(t, code, length, width)) n = StockPiecesAdded(n, StockWholeOf(t.FieldByName(kMany)));
    if (here && t.BookmarkValid(here)) t.GotoBookmark(here);
    return n;
}

int SheetSizeCount(qint64 stock)
{
    // Negative stock counts 0, and stock above kMaxRowCount counts kMaxRowCount.
    return int(std::clamp<qint64>(stock, 0, engine::kMaxRowCount));
}

qint64 TakeFromRows(DataSet &t, const std::function<bool(DataSet &)> &match, qint64 count, UsedUpRow usedUp,
                    int *changed)
{
    if (count <= 0) return 0;
    // The rows first: a row used up may leave a filtered view as it is posted.
    std::vector<Bookmark> rows;
    for (t.First(); !t.Eof(); t.Next())
        if (match(t)) rows.push_back(t.GetBookmark());
    qint64 taken = 0;
    for (const Bookmark &b : rows) {
        if (taken == count) break;
        // A row deleted or no longer reachable since it was listed is skipped.
        if (!t.BookmarkValid(b)) continue;
        t.GotoBookmark(b);
        const qint64 many = StockWholeOf(t.FieldByName(kMany));
        // A row at 0 or below is left alone and counts neither as taken nor as changed.
        if (many <= 0) continue;
        // Rows of 3 and 4 with a count of 5: the first gives 3 and reaches 0, then is deleted or
        // kept at 0. The second gives 2 and keeps 2. Taken is 5, and two rows changed.
        const qint64 take = std::min(many, count - taken);
        if (many - take == 0 && usedUp == UsedUpRow::Delete) {
            t.Delete();
        } else {
            t.Edit();
            t.FieldByName(kMany)->SetAsFloat(double(many - take));
            t.Post();
        }
        taken += take;
        if (changed) ++*changed;
    }
    return taken;
}

qint64 TakeSheets(DataSet &t, int code, qint64 length, qint64 width, qint64 count)
{
    return TakeFromRows(t, [&](DataSet &r) { return isSize(r, code, length, width); }, count, UsedUpRow::Keep);
}

qint64 TakeScraps(DataSet &t, int code, qint64 length, qint64 width, const QString &name, qint64 count, int *rows)
{
    // Names compare trimmed, so " A1 " matches "A1"; an all-blank name counts as no name.
    const QString wanted = name.trimmed();
    auto named = [&](DataSet &r) {
        return isSize(r, code, length, width) && r.FieldByName(kName)->AsString().trimmed() == wanted;
    };
    qint64 taken = TakeFromRows(t, named, count, UsedUpRow::Delete, rows);
    // An off-cut without a code may stand in a row that has one.
    if (wanted.isEmpty() && taken < count)
        taken += TakeFromRows(t, [&](DataSet &r) { return isSize(r, code, length, width); }, count - taken,
                              UsedUpRow::Delete, rows);
    return taken;
}

QList<UsedSheetSize> SheetsUsed(const TUsingSheets &sheets)
{
    struct Size
    {
        UsedSheetSize key;
        qint64 initial = 0, remaining = 0;
    };
    std::vector<Size> sizes;
    for (const TUsingSheets::Entry &e : sheets.Entries()) {
        auto it = std::find_if(sizes.begin(), sizes.end(), [&](const Size &s) {
            return s.key.code == e.Code && s.key.length == e.Length && s.key.width == e.Width;
        });
        if (it == sizes.end()) {
            // The first entry of a size sets its start and its remaining count.
            sizes.push_back({{e.Code, e.Length, e.Width, 0}, e.Initial, e.Remaining});
        } else {
            // Counted on from where the first entry stood: its start counts.
            it->initial = std::max<qint64>(it->initial, e.Initial);
            it->remaining = std::min<qint64>(it->remaining, e.Remaining);
        }
    }
    QList<UsedSheetSize> out;
    for (Size &s : sizes) {
        // A negative remaining counts 0, and `used` is never below 0. Entries 10→7 and 7→4 of one
        // size give start 10, remaining 4, used 6.
        s.key.used = std::max<qint64>(0, s.initial - std::max<qint64>(0, s.remaining));
        out << s.key;
    }
    return out;
}

} // namespace kv
