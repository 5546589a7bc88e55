#pragma once
// Accepting the variant of a results window into the warehouse: the stock
// off-cuts the maps used are taken out of the rows of their size (lowered or
// removed), before the usable off-cuts they leave come in (with automatic
// codes when the settings ask for them, codes longer than the stock's name
// field cut to it, none from a map cut 0 times), equal off-cut rows are
// merged and the standard sheets the maps used are taken out of the rows of
// their size. Everything runs on staged copies of the two working copies,
// which replace them only when every step has succeeded.
#include "data/maps/mapdoc.h"

#include <QDate>
#include <QStringList>

#include <functional>

namespace kv {

class Settings;
class StockService;

inline constexpr auto kAcceptQuestion = u"Принять данный вариант разложения?\r\rПодтверждение приведёт к изменению\r"
                                        u"склада листов и базы отходов!";

struct AcceptOutcome
{
    int scrapsTaken = 0;    // stock off-cut rows lowered or removed (a row each time it is)
    int scrapsAdded = 0;    // usable off-cut rows inserted
    int sheetsUpdated = 0;  // standard-sheet sizes the used sheets were taken from
    // What the user is told after the warehouse has changed: notices of an
    // acceptance that went through (a stock short of what the maps used,
    // codes cut to the name field), and failures of what came after it.
    QStringList notices;
    QStringList failures;
};

// Accepts the variant. On success the working copies hold the result, their
// dirty flags are set, and off-cuts that got an automatic code, or a code cut
// to the name field, carry it in `doc` (which is then modified). On failure
// kv::Error is raised and the working copies, the settings and `doc` are as
// they were, so the variant can be accepted again. `materialName` names the
// materials in the notices (their codes without it).
AcceptOutcome AcceptVariant(StockService &stock, Settings &settings, MapDocument &doc, const QDate &today,
                            const std::function<QString(int)> &materialName = {});

} // namespace kv
