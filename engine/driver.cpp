/*
 * Runs the cutting of one material from start to finish. RunRaskroy loads the settings into the
 * engine's parameters and checks them. It then loads the warehouse off-cuts and the material's
 * parts, and refuses bad input with an error dialog that shows the first offending grid row. After
 * that it runs the engine's first pass from stock and then one pass per sheet, adding a results
 * tab for each map. Shared state ties the calls together: m_partRows maps each engine part to its
 * grid row, and m_sheetsCounted holds the standard sheets already taken from the warehouse.
 * BeginJob must come before the first run of a job, because StopRaskroy makes every later run
 * return at once.
 */
#include "engine/driver.h"

#include <climits>

namespace kv::engine {

namespace {
// Only the first "%s" is replaced, and a pattern without one comes back unchanged: "Материал %s"
// with "А" gives "Материал А".
std::string WithName(const char *pattern, const std::string &name)
{
    std::string s = pattern;
    const auto at = s.find("%s");
    if (at != std::string::npos)
        s.replace(at, 2, name);
    return s;
}
} // namespace

// When a check is off, its minimum becomes 0 and its square side becomes INT32_MAX, so a stored
// value behind a switched-off check never reaches the engine.
void ApplyScrapLimits(TRaskroyParams &p, const TScrapOptions &o)
{
    p.ScrapLogicSumma = o.CheckLogicSumma;
    p.ScrapCheckLength = o.CheckLength;
    p.ScrapMinLength = o.CheckLength ? o.Length : 0;
    p.ScrapCheckWidth = o.CheckHeight;
    p.ScrapMinWidth = o.CheckHeight ? o.Height : 0;
    p.ScrapCheckSquare = o.CheckSquare;
    p.ScrapMinSquare = o.CheckSquare ? o.Square : 0;
    p.ScrapCheckSquareWidth = o.CheckSquareWidth;
    p.ScrapSquareWidth = o.CheckSquareWidth ? o.SquareWidth : INT32_MAX;
    p.ScrapCheckSquareHeight = o.CheckSquareHeight;
    p.ScrapSquareHeight = o.CheckSquareHeight ? o.SquareHeight : INT32_MAX;
}

TRaskroyDriver::TRaskroyDriver(TRaskroy &engine, IRaskroySettings &settings, IStockSource &stock,
                               IRaskroyDialogs &dialogs)
    : m_engine(engine), m_settings(settings), m_stock(stock), m_dialogs(dialogs)
{
}

// Clearing LeftoverGroup makes the first offer of the new job open a fresh window instead of
// adding to the previous job's one.
void TRaskroyDriver::BeginJob()
{
    LeftoverGroup = nullptr;
    m_engine.StopRaskroy = false;
}

void TRaskroyDriver::LoadRaskroyDefaults()
{
    m_settings.flush();
    Switches.ShowName = m_settings.readBool("ShowName", true);
    Switches.ShowDim = m_settings.readBool("ShowDim", true);
    Switches.ShowBorder = m_settings.readBool("ShowBorder", true);
    Switches.ShowScrapsText = m_settings.readBool("ShowScrapsText", true);
    Switches.ShowHints = m_settings.readBool("ShowHints", true);
    TRaskroyParams &p = m_engine.P;
    p.MillWidth = m_settings.readInteger("Mill", 4);
    p.LIndent = m_settings.readInteger("LIndent", 10);
    p.RIndent = m_settings.readInteger("RIndent", 10);
    p.TIndent = m_settings.readInteger("TIndent", 10);
    p.BIndent = m_settings.readInteger("BIndent", 10);
    // 0 is a plain saw, 1 a saw with a cut length read from PropilLen, and 2 a multi-saw; any
    // other stored value leaves the current technique as it was.
    switch (m_settings.readInteger("Technics", 0)) {
    case 0:
        p.MultiSaw = false;
        p.PropilLen = 0;
        break;
    case 1:
        p.MultiSaw = false;
        p.PropilLen = m_settings.readInteger("PropilLen", 0);
        break;
    case 2:
        p.MultiSaw = true;
        p.PropilLen = 0;
        break;
    default:
        break;
    }
    // Settings 0, 1 and 2 map to criteria 2, 3 and 4; an unknown value keeps the previous
    // criterion.
    switch (m_settings.readInteger("Optimization", 0)) {
    case 0:
        p.OptimCriterion = 2;
        break;
    case 1:
        p.OptimCriterion = 3;
        break;
    case 2:
        p.OptimCriterion = 4;
        break;
    default:
        break;
    }
}

bool TRaskroyDriver::OpenStdSheets(int32_t code)
{
    return m_stock.openStdSheets(code);
}

// A row without a size, or larger than any sheet a map can keep (a damaged
// table: the grid takes no such size), cannot be cut from; it is left in the
// warehouse.
static bool cutFrom(const TScrapRow &r)
{
    return r.Length > 0 && r.Width > 0 && r.Many > 0 && r.Length <= kMaxSheetSize && r.Width <= kMaxSheetSize;
}

bool TRaskroyDriver::LoadStockScraps(int32_t code, const std::string &name)
{
    std::vector<TScrapRow> rows;
    // The read status is looked at only at the end: rows read before a failure are still loaded,
    // and the run goes on after the error is shown.
    const bool ok = m_stock.readScraps(code, rows);
    // Each off-cut becomes a sheet of the stock list: they are counted first.
    int64_t pieces = 0;
    for (const TScrapRow &r : rows)
        if (cutFrom(r))
            pieces += r.Many;
    // The check comes before any Append, so a refused run adds no off-cut to the stock list.
    if (pieces > kMaxStockScraps) {
        m_dialogs.error(WithName(texts::BadParams, name) + texts::TooManyScraps);
        return false;
    }
    for (const TScrapRow &r : rows) {
        if (!cutFrom(r))
            continue;
        for (int32_t i = 0; i < r.Many; ++i)
            m_engine.Stock.Sheets.Append(TSheet(r.Name, 0, 0, r.Length, r.Width, 0, true));
    }
    if (!ok)
        m_dialogs.error(texts::ReadError);
    return true;
}

// Rows with a quantity of zero or less are skipped, and the first such row is remembered for the
// empty-material message. Rows with too many copies or bad sizes are still added, only flagged;
// RunRaskroy decides what to refuse. m_partRows is filled in the same order as Detals.Add, so part
// i comes from grid row m_partRows[i].
void TRaskroyDriver::LoadRaskroyDetals(IPartSource &group, int32_t code)
{
    RaskroyFits = true;
    m_badParts = false;
    m_tooManyParts = false;
    m_partRows.clear();
    m_skippedRow = -1;
    for (const TPartRow &r : group.partsOfMaterial(code)) {
        if (r.Many <= 0) {
            if (m_skippedRow < 0)
                m_skippedRow = r.Row;
            continue;
        }
        m_partRows.push_back(r.Row);
        if (r.Many > kMaxRowCount)
            m_tooManyParts = true;
        TDetal &d = m_engine.Detals.Add(r.Name, r.Length, r.Width, r.Many, uint8_t(r.Rotate));
        d.LBorder = r.LBorder;
        d.RBorder = r.RBorder;
        d.TBorder = r.TBorder;
        d.BBorder = r.BBorder;
        if (r.Length <= 0 || r.Width <= 0 || r.Rotate < 0 || r.Rotate > 2)
            m_badParts = true;
    }
    // The fit is judged against the standard sheet size currently in the parameters.
    if (!PartsFitSheet())
        RaskroyFits = false;
}

template <class Pred>
void TRaskroyDriver::ShowFirstPart(Pred bad)
{
    // Walks the parts alongside m_partRows and shows only the first one that matches; a part
    // without a recorded row, or with a negative one, is not shown.
    size_t i = 0;
    for (const TDetal &d : m_engine.Detals) {
        if (i < m_partRows.size() && bad(d)) {
            if (RaskroyGroup && m_partRows[i] >= 0)
                RaskroyGroup->showPart(m_partRows[i]);
            return;
        }
        ++i;
    }
}

void TRaskroyDriver::ShowTooBigPart()
{
    const TRaskroyParams &p = m_engine.P;
    // The usable field is the sheet minus its four indents: 2800×2070 with 10 mm indents gives
    // 2780×2050.
    const int32_t u = p.StdSheetLength - p.LIndent - p.RIndent;
    const int32_t v = p.StdSheetWidth - p.TIndent - p.BIndent;
    ShowFirstPart([&](const TDetal &d) { return d.Remaining > 0 && !m_engine.DetalFitsSheet(d, u, v); });
}

bool TRaskroyDriver::PartsFitSheet()
{
    const TRaskroyParams &p = m_engine.P;
    const int32_t u = p.StdSheetLength - p.LIndent - p.RIndent;
    const int32_t v = p.StdSheetWidth - p.TIndent - p.BIndent;
    return m_engine.AllRemainingFit(u, v);
}

// n counts the sheets already shown, so numbering continues across tabs: tabs 2, n 4 and quantity
// 3 give "3: Листы 5 - 7". The sums are taken in 64 bits.
std::string TRaskroyDriver::MapCaption(int tabs, int32_t n, int32_t quantity, const std::string &name)
{
    std::string caption;
    if (quantity == 1)
        caption = "Лист " + std::to_string(int64_t(n) + 1);
    else
        caption = "Листы " + std::to_string(int64_t(n) + 1) + " - " + std::to_string(int64_t(n) + quantity);
    if (!name.empty())
        caption += " (" + name + ")";
    return std::to_string(tabs + 1) + ": " + caption;
}

void TRaskroyDriver::AddMapPage(IResultsView &results, const TSheetsList &map, int32_t &n)
{
    const std::string caption = MapCaption(results.tabCount(), n, map.Quantity, map.Name);
    // n advances by the map's repeat count, so the next caption starts after the last sheet of
    // this one.
    n += map.Quantity;
    results.addMapTab(caption, RaskroyMaterial, map, m_engine.Detals);
}

void TRaskroyDriver::UpdateStdSheetsCount(IResultsView &results, int32_t length, int32_t width, int32_t /*count*/,
                                          int32_t code, int32_t remaining)
{
    // The list of sheets used is what acceptance takes out of the warehouse:
    // it follows the count whether or not the shown stock could.
    results.usingSheetsSetQuantity(code, length, width, remaining);
    // m_sheetsCounted is the remaining count at the last update, so the difference is what the
    // latest maps used: 25 counted and 22 left takes 3 from the warehouse and leaves 22 as the new
    // baseline.
    const int32_t used = m_sheetsCounted - remaining;
    m_sheetsCounted = remaining;
    if (used > 0)
        m_stock.takeStdSheets(length, width, used);
}

// Reuses the given window or asks for a new one named after the group's document. Each part goes
// in with its remaining count as its quantity, and returns null if no window could be made.
ILeftoverBase *TRaskroyDriver::CreateLeftoverGroup(ILeftoverBase *window)
{
    if (!window)
        window = m_dialogs.createLeftoverBase(EngineMsg<65122>()
                                              + (RaskroyGroup ? RaskroyGroup->documentFileName() : std::string()));
    if (!window)
        return nullptr;
    for (const TDetal &d : m_engine.Detals) {
        TPartRow row;
        row.Name = d.Name;
        row.Length = d.Length;
        row.Width = d.Width;
        row.Many = d.Remaining;
        row.Rotate = d.RotateMode;
        row.LBorder = d.LBorder;
        row.RBorder = d.RBorder;
        row.TBorder = d.TBorder;
        row.BBorder = d.BBorder;
        row.Material = RaskroyMaterial;
        window->appendPart(row);
        window->refreshTotals();
    }
    return window;
}

void TRaskroyDriver::AbortRaskroyActionExecute()
{
    // StopRaskroy is checked between sheets in RunRaskroy's loop and on entry to each later run.
    if (m_dialogs.confirmYesNo(EngineMsg<65062>())) m_engine.StopRaskroy = true;
}

void TRaskroyDriver::OfferLeftover()
{
    // The returned window is kept, so later offers in the same job add to it.
    if (m_dialogs.warningYesNo(EngineMsg<65152>())) LeftoverGroup = CreateLeftoverGroup(LeftoverGroup);
}

void TRaskroyDriver::RunRaskroy(IPartSource &group, IResultsView &results, const std::string &name, int32_t code)
{
    TRaskroy &e = m_engine;
    if (e.StopRaskroy)
        return;
    RaskroyMaterial = code;
    RaskroyGroup = &group;
    RaskroyCancel = false;

    LoadRaskroyDefaults();
    OpenStdSheets(code);
    e.ResetRaskroy();
    // This is the baseline from which UpdateStdSheetsCount works out how many sheets each map
    // used.
    m_sheetsCounted = e.P.StdSheetsLeft;
    // Sizes that do not fit their 16-bit fields are refused, not wrapped.
    const std::string bad = CheckParams(e.P);
    if (!bad.empty()) {
        m_dialogs.error(WithName(texts::BadParams, name) + bad);
        return;
    }
    // Off-cuts are loaded only when the material's options use them; a refused load resets the
    // engine before returning.
    if (e.P.UseScraps && !LoadStockScraps(code, name)) {
        e.ResetRaskroy();
        return;
    }
    LoadRaskroyDetals(group, code);
    // With no part to cut, the first row skipped for its quantity is shown, so the user sees why.
    if (e.Detals.Count() == 0) {
        if (m_skippedRow >= 0)
            group.showPart(m_skippedRow);
        m_dialogs.error(WithName(EngineMsg<65182>(), name));
        return;
    }
    // The checks run in a fixed order: copy counts, then bad sizes or turn modes, then whether
    // every part fits the sheet; only the first failing one is reported.
    if (m_tooManyParts) {
        ShowFirstPart([](const TDetal &d) { return d.Count > kMaxRowCount; });
        m_dialogs.error(WithName(texts::BadParams, name) + texts::TooManyParts);
        e.ResetRaskroy();
        return;
    }
    if (m_badParts) {
        ShowFirstPart([](const TDetal &d) { return d.Length <= 0 || d.Width <= 0 || d.RotateMode > 2; });
        m_dialogs.error(WithName(texts::BadParts, name));
        e.ResetRaskroy();
        return;
    }
    if (!RaskroyFits) {
        ShowTooBigPart();
        m_dialogs.error(WithName(EngineMsg<65183>(), name));
        e.ResetRaskroy();
        return;
    }

    results.beginRun(code, Switches);
    e.SetObserver(&results);
    results.setWaitCursor(true);
    results.setStatusText(EngineMsg<65121>() + std::to_string(e.Detals.RemainingCount()));
    RaskroyBusy = true;

    // Undoes what the run set up on the results view and the engine once the user cancels.
    auto cancelled = [&] {
        RaskroyBusy = false;
        e.SetObserver(nullptr);
        results.closeWindow();
        results.setStatusText("");
    };

    // The first pass cuts from stock; its maps are then added as tabs and the used standard sheets
    // are counted.
    e.RaskroyFromStock();
    results.setWaitCursor(false);
    if (RaskroyCancel) {
        cancelled();
        return;
    }
    int32_t n = 0;
    for (int i = 0; i < e.ResultMaps.Count(); ++i)
        AddMapPage(results, *e.ResultMaps.Items(i), n);
    if (e.P.Standart)
        UpdateStdSheetsCount(results, e.P.StdSheetLength, e.P.StdSheetWidth, e.P.StdSheetsCount, code,
                             e.P.StdSheetsLeft);

    bool go = true;
    if (e.RaskroyState == rsNothingFits) {
        ShowTooBigPart();
        m_dialogs.error(WithName(EngineMsg<65183>(), name));
        OfferLeftover();
        go = false;
    }
    // Each turn lays out one more sheet until no parts remain, the user stops, or a state below
    // ends the run.
    while (go && !e.Detals.NothingLeft() && !e.StopRaskroy) {
        results.showProgress();
        results.setWaitCursor(true);
        results.setStatusText(EngineMsg<65121>() + std::to_string(e.Detals.RemainingCount()));
        e.RaskroyNextSheet();
        results.setWaitCursor(false);
        if (RaskroyCancel) {
            cancelled();
            return;
        }
        switch (e.RaskroyState) {
        case rsDone:
        case rsDoneUsedUp:
            AddMapPage(results, *e.WorkMap(), n);
            if (e.P.Standart)
                UpdateStdSheetsCount(results, e.P.StdSheetLength, e.P.StdSheetWidth, e.P.StdSheetsCount, code,
                                     e.P.StdSheetsLeft);
            break;
        case rsSheetsUsedUp:
            switch (m_dialogs.usedUpChoice()) {
            case TUsedUpChoice::End:
                OfferLeftover();
                go = false;
                break;
            // Turning counting off means later sheets are cut without being taken from the
            // warehouse.
            case TUsedUpChoice::GoOnUncounted:
                e.P.Standart = false;
                break;
            case TUsedUpChoice::AnotherSheet: {
                TChosenSheet c;
                if (!m_dialogs.chooseStdSheet(code, c)) {
                    go = false;
                    break;
                }
                e.P.StdSheetLength = c.Length;
                e.P.StdSheetWidth = c.Width;
                e.P.StdSheetsLeft = c.Quantity;
                e.P.StdSheetsCount = c.Quantity;
                // The chosen quantity becomes the new baseline, so the sheets of the old size are
                // not subtracted again.
                m_sheetsCounted = c.Quantity;
                results.usingSheetsAdd(code, c.Length, c.Width, c.Quantity, c.Quantity);
                // The parts left must fit the new size, or the passes would lay out nothing.
                const std::string why = CheckParams(e.P);
                if (!why.empty()) {
                    m_dialogs.error(WithName(texts::BadParams, name) + why);
                    OfferLeftover();
                    go = false;
                } else if (!PartsFitSheet()) {
                    ShowTooBigPart();
                    m_dialogs.error(WithName(EngineMsg<65183>(), name));
                    OfferLeftover();
                    go = false;
                }
                break;
            }
            // Any other answer ends the loop without offering a leftover group.
            default:
                go = false;
                break;
            }
            break;
        case rsNothingFits:
            ShowTooBigPart();
            m_dialogs.error(WithName(EngineMsg<65183>(), name));
            OfferLeftover();
            go = false;
            break;
        // Any state not handled above ends the loop.
        default:
            go = false;
            break;
        }
    }

    // The normal end clears the status, closes the run on the results view and resets the engine
    // for the next material.
    results.setStatusText("");
    results.endRun();
    e.SetObserver(nullptr);
    RaskroyBusy = false;
    e.ResetRaskroy();
}

} // namespace kv::engine
