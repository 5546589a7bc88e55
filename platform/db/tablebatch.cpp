/*
 * Runs a caller's change with every named table store in batch mode, then commits each store once,
 * or rolls them all back when the change throws.
 */
#include "platform/db/tablebatch.h"

#include "platform/db/tablestore.h"

#include <memory>
#include <vector>

namespace kv {

void UpdateTables(const QStringList &files, const std::function<void()> &change)
{
    std::vector<std::shared_ptr<TableStore>> stores;
    for (const QString &f : files) {
        std::shared_ptr<TableStore> s = TableStore::get(f);
        bool seen = false;
        // Two paths to one file give the same store, so each store enters the batch only once.
        for (const auto &o : stores) seen = seen || o == s;
        if (!seen) stores.push_back(std::move(s));
    }
    for (const auto &s : stores) s->beginBatch();
    try {
        change();
    } catch (...) {
        for (const auto &s : stores) s->rollbackBatch();
        throw;
    }
    size_t done = 0;
    try {
        for (; done < stores.size(); ++done) stores[done]->commitBatch();
    } catch (...) {
        // The failed one restored itself; the ones not reached go back too.
        for (size_t i = done + 1; i < stores.size(); ++i) stores[i]->rollbackBatch();
        throw;
    }
}

} // namespace kv
