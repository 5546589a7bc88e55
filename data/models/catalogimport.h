#pragma once
// The older models catalog "Catalog.ini" turned into the models base.
#include <QString>

namespace kv {

class Paths;

// Fills the open, freshly emptied models base from "Catalog.ini": catalog
// section i becomes "imModelSection<i>", its model j "imModel<j>" with the
// name from [<key>] and the parts-table stem from [<key>_]. The base is
// written once, when everything is in. Raises kv::Error.
void ImportModelsCatalog(const Paths &paths);

// The whole import: the open base is released, and the empty template with
// the catalog imported into it replaces "Models.dat" in one write, whatever
// it held (a damaged base too). A failure or a kill before that write leaves
// the base as it was; a failure raises "Ошибка импорта базы моделей." and
// opens the previous base again. No copy of the base is made on the way.
void ReplaceModelsBaseFromCatalog(const Paths &paths);

} // namespace kv
