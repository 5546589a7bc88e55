#include "data/stock/stocksource.h"

#include "data/datamodule.h"
#include "data/paths.h"
#include "data/stock/sheetcount.h"
#include "data/stock/stock.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace kv {

bool StockRunSource::openStdSheets(int32_t code)
{
    Table *t = m_stock.Module().tblSheets2;
    try {
        t->Close();
        t->SetFile(m_stock.GetPaths().TempSheetsTable());
        t->SetFilter(QStringLiteral("Code=%1 and Many>0").arg(code));
        t->SetFiltered(true);
        t->Open();
        m_code = code;
        return true;
    } catch (...) {
        try {
            t->Close();
        } catch (...) {
            // The open failed already; false says so.
        }
        return false;
    }
}

bool StockRunSource::takeStdSheets(int32_t length, int32_t width, int32_t count)
{
    Table *t = m_stock.Module().tblSheets2;
    try {
        if (!t->Active()) return false;
        // The table shows one material: its code is the filter's.
        const int code = m_code;
        return TakeSheets(*t, code, length, width, count) == count;
    } catch (...) {
        try {
            t->Cancel();
        } catch (...) {
            // The edit failed already; false says so.
        }
        return false;
    }
}

bool StockRunSource::readScraps(int32_t code, std::vector<engine::TScrapRow> &rows)
{
    try {
        std::unique_ptr<Query> q(OpenQuery(QStringLiteral("Select * from %1\nWhere Code=?")
                                               .arg(Query::QuotePath(m_stock.GetPaths().TempScrapsTable())),
                                           {code}));
        // OpenQuery answers a failed open with null, not with an exception.
        if (!q) return false;
        for (q->First(); !q->Eof(); q->Next()) {
            engine::TScrapRow r;
            r.Name = q->FieldByName(QStringLiteral("Name"))->AsString().toStdString();
            r.Length = q->FieldByName(QStringLiteral("Length"))->AsInteger();
            r.Width = q->FieldByName(QStringLiteral("Width"))->AsInteger();
            // A damaged count is held to 32 bits for the driver to refuse.
            r.Many = int32_t(std::clamp<qint64>(StockWholeOf(q->FieldByName(QStringLiteral("Many"))), -1, INT32_MAX));
            rows.push_back(std::move(r));
        }
        return true;
    } catch (...) {
        return false;
    }
}

}   // namespace kv
