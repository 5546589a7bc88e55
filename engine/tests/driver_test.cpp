/*
 * Runs the layout driver one material at a time against in-memory fakes of its settings, stock,
 * part list, results view and dialogs, and checks the messages, tabs, stock counts and leftover
 * bases it produces. Job ties one engine and the fakes to a driver, sets a 1000 by 500 standard
 * sheet and begins a job; run then lays out one material code. The fakes record their calls as
 * text or counters so tests can compare them, and they answer dialogs from queues that a test
 * fills before the run. The results fake checks each map it receives against the engine, and its
 * variant hook lets a test abort or cancel mid-run.
 */
#include "engine/driver.h"
#include "engine/tests/engine_test_util.h"

#include <deque>
#include <functional>
#include <map>

using namespace kv::engine;

namespace {

// Keys missing from the map return the caller's default. The five listed keys start at zero, so
// the mill and indent values are off unless a test sets them.
struct FakeSettings : IRaskroySettings
{
    std::map<std::string, int32_t> values{{"Mill", 0}, {"LIndent", 0}, {"RIndent", 0}, {"TIndent", 0}, {"BIndent", 0}};
    // Counts flush calls; the defaults test expects exactly one per load.
    int flushes = 0;
    void flush() override { ++flushes; }
    int32_t readInteger(const std::string &key, int32_t def) override
    {
        auto it = values.find(key);
        return it == values.end() ? def : it->second;
    }
    // Booleans go through the integer map, so any nonzero stored value reads as true and the
    // default passes through as 0 or 1.
    bool readBool(const std::string &key, bool def) override { return readInteger(key, def) != 0; }
};

struct FakeStock : IStockSource
{
    struct Row
    {
        int32_t code, length, width, many;
    };
    std::vector<Row> sheets;
    std::vector<TScrapRow> scraps;
    bool scrapsFail = false;
    // Material code given to the last openStdSheets; takeStdSheets only draws from rows with this
    // code. It is -1 until a material is opened.
    int32_t openCode = -1;
    bool openStdSheets(int32_t code) override
    {
        openCode = code;
        return true;
    }
    // Takes from each matching row in turn and returns true only when the whole count was there.
    // For example, rows {7,1000,500,1} asked for 3 gives up 1, leaves count at 2 and returns
    // false.
    bool takeStdSheets(int32_t length, int32_t width, int32_t count) override
    {
        for (Row &r : sheets)
            if (r.code == openCode && r.length == length && r.width == width) {
                const int32_t take = std::min(r.many, count);
                r.many -= take;
                count -= take;
            }
        return count == 0;
    }
    // Hands back the rows even when it reports failure, so a test can see what the driver does
    // with rows read before an error.
    bool readScraps(int32_t, std::vector<TScrapRow> &rows) override
    {
        rows = scraps;
        return !scrapsFail;
    }
};

struct FakeParts : IPartSource
{
    std::map<int32_t, std::vector<TPartRow>> rows;
    std::vector<int32_t> shown;
    // operator[] inserts an empty list for an unknown code, so a material with no parts yields an
    // empty vector.
    std::vector<TPartRow> partsOfMaterial(int32_t code) override { return rows[code]; }
    std::string documentFileName() override { return "Кухня.kdx"; }
    void showPart(int32_t row) override { shown.push_back(row); }
    // Borders are fixed at 1 and 4 so the leftover-base test can check that they are carried over.
    void add(int32_t code, const std::string &name, int l, int w, int many, int rotate = 0)
    {
        TPartRow r;
        // The first part of a code gets row 0, the second 10, the third 20; the refused-row cases
        // expect these numbers.
        r.Row = int32_t(rows[code].size()) * 10;   // rows of other materials between them
        r.Name = name;
        r.Length = l;
        r.Width = w;
        r.Many = many;
        r.Rotate = rotate;
        r.LBorder = 1;
        r.BBorder = 4;
        r.Material = code;
        rows[code].push_back(r);
    }
};

struct FakeLeftover : ILeftoverBase
{
    std::vector<TPartRow> rows;
    int refreshes = 0;
    void appendPart(const TPartRow &row) override { rows.push_back(row); }
    void refreshTotals() override { ++refreshes; }
};

struct FakeResults : IResultsView
{
    // One entry per map tab: caption, material code, the map's sheet quantity and the number of
    // parts on it.
    struct Tab
    {
        std::string caption;
        int32_t code;
        int32_t quantity;
        int parts;
    };
    std::vector<Tab> tabs;
    std::vector<std::string> status;
    // Lines of the using-sheets panel in the form "add code LxW rem/init" or "set code LxW rem",
    // e.g. "set 7 1000x500 0".
    std::vector<std::string> using_;
    int begins = 0, ends = 0, variants = 0;
    bool closed = false, busyCursor = false;
    std::function<void()> onVariant;
    const TRaskroy *engine = nullptr; // every map handed over is checked
    void beginRun(int32_t, const TDisplaySwitches &) override { ++begins; }
    void endRun() override { ++ends; }
    void showProgress() override {}
    void setWaitCursor(bool on) override { busyCursor = on; }
    void setStatusText(const std::string &text) override { status.push_back(text); }
    int tabCount() override { return int(tabs.size()); }
    // Records the tab first. When an engine is attached, it then asserts that the map is sound and
    // streams the caption into any failure so the failing tab can be named.
    void addMapTab(const std::string &caption, int32_t code, const TSheetsList &map, const TDetalsList &) override
    {
        tabs.push_back({caption, code, map.Quantity, map.Detals.Count()});
        if (engine) {
            EXPECT_TRUE(kvtest::MapIsSound(*engine, map)) << caption;
        }
    }
    void closeWindow() override { closed = true; }
    void usingSheetsAdd(int32_t code, int32_t l, int32_t w, int32_t rem, int32_t init) override
    {
        using_.push_back("add " + std::to_string(code) + " " + std::to_string(l) + "x" + std::to_string(w) + " " +
                         std::to_string(rem) + "/" + std::to_string(init));
    }
    void usingSheetsSetQuantity(int32_t code, int32_t l, int32_t w, int32_t rem) override
    {
        using_.push_back("set " + std::to_string(code) + " " + std::to_string(l) + "x" + std::to_string(w) + " " +
                         std::to_string(rem));
    }
    // Only calls with i above zero count. The hook runs after the count rises, so a hook that
    // tests variants == 2 fires on the second counted variant.
    void variantDone(int64_t i, int64_t) override
    {
        if (i > 0) {
            ++variants;
            if (onVariant)
                onVariant();
        }
    }
    // Always false; tests stop a run through the abort action or the cancel flag.
    bool stopRequested() override { return false; }
};

struct FakeDialogs : IRaskroyDialogs
{
    std::vector<std::string> errors, questions;
    // Yes/no answers are used in order, and once the queue is empty every question gets false.
    // Choices work the same way for the used-up dialog, and an empty queue gives End.
    std::deque<bool> answers;
    std::deque<int> choices;
    bool chooserOk = false;
    TChosenSheet chosen;
    std::vector<std::unique_ptr<FakeLeftover>> bases;
    std::vector<std::string> baseCaptions;
    void error(const std::string &text) override { errors.push_back(text); }
    bool warningYesNo(const std::string &text) override { return answer(text); }
    bool confirmYesNo(const std::string &text) override { return answer(text); }
    // Warnings and confirmations both log their text in questions before popping an answer, so a
    // test can check the wording and the order of the questions asked.
    bool answer(const std::string &text)
    {
        questions.push_back(text);
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    TUsedUpChoice usedUpChoice() override
    {
        // Logged as a marker so tests can see where this dialog fell among the yes/no questions.
        questions.push_back("used up");
        if (choices.empty())
            return TUsedUpChoice::End;
        const int c = choices.front();
        choices.pop_front();
        return TUsedUpChoice(c);
    }
    // Copies the preset sheet whether or not the chooser reports success.
    bool chooseStdSheet(int32_t, TChosenSheet &c) override
    {
        c = chosen;
        return chooserOk;
    }
    // Each call makes a new base owned by the fake. The returned pointer stays valid while the Job
    // lives, because unique_ptr keeps the object in place when the vector grows.
    ILeftoverBase *createLeftoverBase(const std::string &caption) override
    {
        baseCaptions.push_back(caption);
        bases.push_back(std::make_unique<FakeLeftover>());
        return bases.back().get();
    }
};

// The driver is declared after the engine, settings, stock and dialogs and binds to them in its
// initializer, so they must be built first. Parts and results are passed on each run.
struct Job
{
    TRaskroy engine;
    FakeSettings settings;
    FakeStock stock;
    FakeParts parts;
    FakeDialogs dialogs;
    FakeResults results;
    TRaskroyDriver driver{engine, settings, stock, dialogs};
    // The sheet size and search setting are set before BeginJob; tests change P further before
    // calling run.
    Job()
    {
        engine.P.StdSheetLength = 1000;
        engine.P.StdSheetWidth = 500;
        engine.P.ExSearch = 3;
        results.engine = &engine;
        driver.BeginJob();
    }
    void run(int32_t code = 7, const std::string &name = "ДСП") { driver.RunRaskroy(parts, results, name, code); }
};

} // namespace

// A count of 0 leaves the material with no parts, so the driver reports this and never begins a
// run.
TEST(Driver, MaterialWithoutPartsIsReported)
{
    Job j;
    j.parts.add(7, "A", 100, 100, 0);
    j.run();
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_EQ(j.dialogs.errors[0], "Разложение невозможно!\r\rТекущая база не содержит деталей из материала <ДСП>.");
    EXPECT_EQ(j.results.begins, 0);
    EXPECT_FALSE(j.driver.RaskroyBusy);
}

TEST(Driver, PartLargerThanTheTrimmedSheetStopsItsMaterialOnly)
{
    Job j;
    j.settings.values["LIndent"] = 10;
    j.settings.values["RIndent"] = 10;
    j.parts.add(7, "A", 990, 100, 1, 1); // 990 > 1000 - 20, and it may not turn
    j.parts.add(8, "B", 990, 100, 1, 1);
    // The indents in force at run time are 5 and 6, leaving 989 mm, still under 990. Later RIndent
    // becomes 5, leaving exactly 990 for material 8, and that run makes one tab.
    j.settings.values["LIndent"] = 5;
    j.settings.values["RIndent"] = 6;
    j.run();
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_EQ(j.dialogs.errors[0], "Разложение деталей материала <ДСП> невозможно!\r\r"
                                   "Размер одной или более деталей больше размера листа.");
    EXPECT_TRUE(j.results.tabs.empty());
    j.settings.values["RIndent"] = 5;
    j.run(8, "МДФ"); // the next material still runs
    EXPECT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_EQ(j.results.tabs.size(), 1u);
}

TEST(Driver, TheRowAMaterialIsRefusedForIsShown)
{
    struct Part
    {
        int l, w, many, rotate;
    };
    struct Case
    {
        std::vector<Part> parts;
        const char *message;
        int32_t row;
    };
    // Each case lists parts in add order, a fragment of the expected message and the one row
    // expected to be shown. Usable length is 980, so in the first case row 10 (990) is shown and
    // row 20 is not. Zero and negative counts both count as no parts. 65536 is one above the limit
    // in the message.
    const Case cases[] = {
        {{{100, 100, 1, 0}, {990, 100, 1, 1}, {995, 100, 1, 1}}, "Размер одной или более деталей больше размера листа.", 10},
        {{{100, 100, 1, 0}, {100, 100, 2, 0}, {-100, 100, 1, 0}}, "Размеры одной или более деталей заданы неверно.", 20},
        {{{100, 100, 0, 0}, {100, 100, -1, 0}}, "Текущая база не содержит деталей из материала <ДСП>.", 0},
        // A count the maps could not hold, from a damaged table or a list kept as it came.
        {{{100, 100, 1, 0}, {100, 100, 2000000000, 0}}, "Количество одной или более деталей больше 65535.", 10},
        {{{100, 100, 65536, 0}}, "Количество одной или более деталей больше 65535.", 0},
    };
    for (const Case &c : cases) {
        // A fresh Job per case keeps errors and shown rows from carrying over.
        Job j;
        j.settings.values["LIndent"] = 10;
        j.settings.values["RIndent"] = 10;   // 980 mm of the sheet's 1000 usable
        for (const Part &p : c.parts)
            j.parts.add(7, "P", p.l, p.w, p.many, p.rotate);
        j.run();
        ASSERT_EQ(j.dialogs.errors.size(), 1u);
        EXPECT_NE(j.dialogs.errors[0].find(c.message), std::string::npos) << j.dialogs.errors[0];
        EXPECT_EQ(j.parts.shown, std::vector<int32_t>{c.row}) << c.message;
        EXPECT_TRUE(j.results.tabs.empty());
    }
    // A material that runs shows no row.
    Job j;
    j.parts.add(7, "P", 100, 100, 1);
    j.run();
    EXPECT_TRUE(j.parts.shown.empty());
}

// Off-cuts become stock sheets one by one: a damaged table holding more of a
// material than a run takes ends that material with a message, before any
// is taken; without the off-cut stock the same material runs.
TEST(Driver, TooManyOffCutsInStockEndTheMaterialWithTheirMessage)
{
    // The second table holds 60000 + 40001 = 100001 off-cuts, one over the limit in the message,
    // although neither row exceeds it alone.
    for (const std::vector<TScrapRow> &rows :
         {std::vector<TScrapRow>{{"R", 500, 250, 2000000000}}, std::vector<TScrapRow>{{"A", 500, 250, 60000}, {"B", 400, 250, 40001}}}) {
        Job j;
        j.parts.add(7, "P", 100, 100, 1);
        j.engine.P.UseScraps = true;
        j.stock.scraps = rows;
        j.run();
        ASSERT_EQ(j.dialogs.errors.size(), 1u);
        EXPECT_EQ(j.dialogs.errors[0], "Разложение деталей материала <ДСП> невозможно!\r\r"
                                       "На складе больше 100000 остатков этого материала.");
        // An empty stock list shows that no off-cut was added before the refusal.
        EXPECT_EQ(j.engine.Stock.Sheets.Count(), 0);
        EXPECT_TRUE(j.results.tabs.empty());
        EXPECT_EQ(j.results.begins, 0);
        EXPECT_FALSE(j.driver.RaskroyBusy);
        // The same Job reruns with off-cuts off. The error count stays at 1, so the refusal does
        // not stick to the material.
        j.engine.P.UseScraps = false;
        j.run();
        EXPECT_EQ(j.dialogs.errors.size(), 1u);
        EXPECT_EQ(j.results.tabs.size(), 1u);
    }
}

// An off-cut of a damaged table larger than any sheet a map keeps is left in
// the warehouse; the others are cut from.
TEST(Driver, OffCutsLargerThanAMapKeepsStayInTheWarehouse)
{
    Job j;
    j.parts.add(7, "P", 100, 100, 1);
    j.engine.P.UseScraps = true;
    // Both rows exceed the map size the driver accepts and are skipped without an error, so the
    // first tab is a standard sheet with no name suffix.
    j.stock.scraps = {{"Big", 40000, 250, 1}, {"Wide", 500, 32768, 2}};
    j.run();
    EXPECT_TRUE(j.dialogs.errors.empty());
    ASSERT_EQ(j.results.tabs.size(), 1u);
    EXPECT_EQ(j.results.tabs[0].caption, "1: Лист 1");
    j.stock.scraps.push_back({"R", 500, 250, 1});
    j.run();
    ASSERT_EQ(j.results.tabs.size(), 2u);
    // Tab numbers continue across runs: the second run's first tab is number 2 and names the
    // 500x250 off-cut.
    EXPECT_EQ(j.results.tabs[1].caption, "2: Лист 1 (R)");
}

TEST(Driver, BadSizesInTheSettingsAreRefusedNotWrapped)
{
    Job j;
    // A mill value of 70000 is refused with the material's refusal message; only its prefix is
    // checked, through rfind at position 0.
    j.settings.values["Mill"] = 70000;
    j.parts.add(7, "A", 100, 100, 1);
    j.run();
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_EQ(j.dialogs.errors[0].rfind("Разложение деталей материала <ДСП> невозможно!\r\r", 0), 0u);
    EXPECT_TRUE(j.results.tabs.empty());
}

TEST(Driver, SettingsChooseTheMachineAndTheCriterion)
{
    struct Case
    {
        int technics, optimization;
        bool multiSaw;
        int propil;
        int criterion;
    };
    // P starts as MultiSaw true, PropilLen 55 and criterion 5. Technics 0 to 2 and Optimization 0
    // to 2 set these from the table (criterion 2, 3, 4), and only Technics 1 takes PropilLen 700
    // from the settings. Values of 9 leave the preset P untouched.
    const Case cases[] = {{0, 0, false, 0, 2}, {1, 1, false, 700, 3}, {2, 2, true, 0, 4}, {9, 9, true, 55, 5}};
    for (const Case &c : cases) {
        Job j;
        j.engine.P.MultiSaw = true;
        j.engine.P.PropilLen = 55;
        j.engine.P.OptimCriterion = 5;
        j.settings.values["Technics"] = c.technics;
        j.settings.values["Optimization"] = c.optimization;
        j.settings.values["PropilLen"] = 700;
        j.driver.LoadRaskroyDefaults();
        EXPECT_EQ(j.engine.P.MultiSaw, c.multiSaw);
        EXPECT_EQ(j.engine.P.PropilLen, c.propil);
        EXPECT_EQ(j.engine.P.OptimCriterion, c.criterion);
        EXPECT_EQ(j.settings.flushes, 1);
    }
}

TEST(Driver, TabCaptionsCountTheSheetsOfTheMaterial)
{
    // The first argument counts tabs already shown, and sheets run from used+1 to used+count. So
    // (3,1,3) gives tab 4 with sheets 2 to 4. A non-empty name is added in parentheses.
    EXPECT_EQ(TRaskroyDriver::MapCaption(0, 0, 1, ""), "1: Лист 1");
    EXPECT_EQ(TRaskroyDriver::MapCaption(3, 1, 3, ""), "4: Листы 2 - 4");
    EXPECT_EQ(TRaskroyDriver::MapCaption(0, 0, 2, "R-12"), "1: Листы 1 - 2 (R-12)");

    Job j;
    j.engine.P.UseScraps = false;
    // Four 500x250 parts fit on a 1000x500 sheet. Ten parts make two identical full sheets in one
    // tab, then a third sheet with the last 2.
    j.parts.add(7, "A", 500, 250, 10, 1); // 4 a sheet: 2 sheets alike, then one with 2
    j.run();
    ASSERT_EQ(j.results.tabs.size(), 2u);
    EXPECT_EQ(j.results.tabs[0].caption, "1: Листы 1 - 2");
    EXPECT_EQ(j.results.tabs[1].caption, "2: Лист 3");
    EXPECT_EQ(j.results.tabs[1].code, 7);
    EXPECT_EQ(j.results.begins, 1);
    EXPECT_EQ(j.results.ends, 1);
    // The first status line shows all 10 parts still to be laid out, and the run ends by clearing
    // the status.
    EXPECT_EQ(j.results.status.front(), "Осталось неразложено деталей: 10");
    EXPECT_EQ(j.results.status.back(), "");
    EXPECT_FALSE(j.driver.RaskroyBusy);
    EXPECT_EQ(j.engine.ResultMaps.Count(), 0); // reset after the material
}

TEST(Driver, OffcutsFromTheWarehouseAndAReadError)
{
    Job j;
    j.engine.P.UseScraps = true;
    // Two of the three parts go on the R1 off-cuts and one on a standard sheet. The zero-length
    // row makes no tab, and the read failure is reported while the rows already returned are still
    // used.
    j.stock.scraps = {{"R1", 500, 250, 2}, {"bad", 0, 250, 3}};
    j.stock.scrapsFail = true;
    j.parts.add(7, "A", 500, 250, 3, 1);
    j.run();
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_EQ(j.dialogs.errors[0], "Ошибка чтения данных!");
    ASSERT_EQ(j.results.tabs.size(), 2u);
    EXPECT_EQ(j.results.tabs[0].caption, "1: Листы 1 - 2 (R1)");
    EXPECT_EQ(j.results.tabs[1].caption, "2: Лист 3");
}

namespace {
// Standard sheets counted: one in stock, parts for three.
void Limited(Job &j)
{
    // Only one standard sheet may be counted, while the 12 A parts need three sheets at four a
    // sheet. The stock table holds one 1000x500 sheet and five 600x400 sheets of code 7.
    j.engine.P.Standart = true;
    j.engine.P.StdSheetsCount = 1;
    j.engine.P.StdSheetsLeft = 1;
    j.stock.sheets = {{7, 1000, 500, 1}, {7, 600, 400, 5}};
    j.parts.add(7, "A", 400, 250, 12, 1); // 4 a sheet, and B beside them
    j.parts.add(7, "B", 100, 100, 1, 0);
}
} // namespace

TEST(Driver, UsedUpSheetsChoiceEndCreatesTheLeftoverBase)
{
    Job j;
    Limited(j);
    // After the one counted sheet, 4 of A and the single B are laid out, so 8 of A remain. The yes
    // answer creates the leftover base.
    j.dialogs.choices = {0};
    j.dialogs.answers = {true};
    j.run();
    ASSERT_EQ(j.results.tabs.size(), 1u);
    EXPECT_EQ(j.stock.sheets[0].many, 0);
    EXPECT_EQ(j.results.using_.back(), "set 7 1000x500 0");
    ASSERT_EQ(j.dialogs.bases.size(), 1u);
    EXPECT_EQ(j.dialogs.baseCaptions[0], "Неразложенные детали базы Кухня.kdx");
    const auto &rows = j.dialogs.bases[0]->rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Name, "A");
    EXPECT_EQ(rows[0].Many, 8);
    EXPECT_EQ(rows[0].Rotate, 1);
    EXPECT_EQ(rows[0].Material, 7);
    EXPECT_EQ(rows[0].LBorder, 1);
    EXPECT_EQ(rows[0].BBorder, 4);
    EXPECT_EQ(rows[1].Many, 0); // laid out in full: still a row
    EXPECT_EQ(j.dialogs.bases[0]->refreshes, 2);

    // A second material of the job adds to the same base.
    j.engine.P.Standart = true;
    // Another counted sheet is allowed for material 9. Its rows go into the base created for
    // material 7 rather than a new one.
    j.engine.P.StdSheetsLeft = 1;
    j.parts.add(9, "C", 500, 250, 12, 1);
    j.dialogs.choices = {0};
    j.dialogs.answers = {true};
    j.run(9, "МДФ");
    EXPECT_EQ(j.dialogs.bases.size(), 1u);
    EXPECT_EQ(j.dialogs.bases[0]->rows.size(), 3u);
    EXPECT_EQ(j.dialogs.bases[0]->rows[2].Material, 9);
}

TEST(Driver, UsedUpSheetsChoiceGoOnWithoutCounting)
{
    Job j;
    Limited(j);
    // The 8 remaining A parts fill two more identical sheets shown as one tab. Nothing is left, so
    // no base is made.
    j.dialogs.choices = {1};
    j.run();
    ASSERT_EQ(j.results.tabs.size(), 2u);
    EXPECT_EQ(j.results.tabs[1].caption, "2: Листы 2 - 3");
    EXPECT_TRUE(j.dialogs.bases.empty());
    EXPECT_EQ(j.stock.sheets[0].many, 0); // only the counted sheet was taken
}

TEST(Driver, UsedUpSheetsChoiceAnotherSheet)
{
    Job j;
    Limited(j);
    j.dialogs.choices = {2};
    j.dialogs.chooserOk = true;
    // With 600x400 sheets chosen, the using panel gains a second line for them at 5 of 5, all
    // parts are laid out, and some of those sheets are taken from stock.
    j.dialogs.chosen = {600, 400, 5};
    j.run();
    EXPECT_TRUE(j.engine.Detals.Count() == 0);
    EXPECT_EQ(j.results.using_[1], "add 7 600x400 5/5");
    EXPECT_GT(j.results.tabs.size(), 1u);
    EXPECT_LT(j.stock.sheets[1].many, 5);
    EXPECT_TRUE(j.dialogs.errors.empty());
}

TEST(Driver, AnotherSheetTooSmallForThePartsLeftEndsWithTheSizeMessage)
{
    Job j;
    Limited(j);
    j.dialogs.choices = {2};
    j.dialogs.chooserOk = true;
    // A 400x250 part fits a 400x200 sheet neither way, so the size message follows. The answer no
    // to the leftover question leaves no base.
    j.dialogs.chosen = {400, 200, 5};
    j.dialogs.answers = {false};
    j.run();
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_NE(j.dialogs.errors[0].find("больше размера листа"), std::string::npos);
    EXPECT_EQ(j.dialogs.questions.back(), "ВНИМАНИЕ!\r\rРазложены не все детали!\rСоздать базу неразложенных деталей?");
    EXPECT_EQ(j.results.tabs.size(), 1u);
    EXPECT_EQ(j.results.ends, 1);
}

TEST(Driver, ChooserCancelledEndsTheMaterial)
{
    Job j;
    Limited(j);
    j.dialogs.choices = {2};
    // With the chooser cancelled, the material ends after its first tab without an error and the
    // busy flag is cleared.
    j.dialogs.chooserOk = false;
    j.run();
    EXPECT_EQ(j.results.tabs.size(), 1u);
    EXPECT_TRUE(j.dialogs.errors.empty());
    EXPECT_FALSE(j.driver.RaskroyBusy);
}

TEST(Driver, NoStandardSheetLeftShowsTheDialogAtOnce)
{
    Job j;
    Limited(j);
    // With no counted sheet left, the used-up dialog is the first question and comes before any
    // map.
    j.engine.P.StdSheetsLeft = 0;
    j.dialogs.choices = {0};
    j.run();
    EXPECT_TRUE(j.results.tabs.empty());
    ASSERT_FALSE(j.dialogs.questions.empty());
    EXPECT_EQ(j.dialogs.questions[0], "used up");
}

TEST(Driver, PartsThatFitNoLongerEndTheMaterialWithTheLeftoverQuestion)
{
    Job j;
    j.engine.P.StdSheetLength = 700;
    j.engine.P.StdSheetWidth = 300;
    j.engine.P.UseScraps = true;
    // One part is turned to fit the 100x600 off-cut. The other, as 100x600, exceeds the 300 mm
    // width of the standard sheet, so the size error follows and a base holds the one part left.
    j.stock.scraps = {{"R", 100, 600, 1}};
    j.parts.add(7, "P", 600, 100, 2, 2); // on the off-cut turned; turned it fits no standard sheet
    j.dialogs.answers = {true};
    j.run();
    ASSERT_EQ(j.results.tabs.size(), 1u);
    ASSERT_EQ(j.dialogs.errors.size(), 1u);
    EXPECT_NE(j.dialogs.errors[0].find("больше размера листа"), std::string::npos);
    ASSERT_EQ(j.dialogs.bases.size(), 1u);
    EXPECT_EQ(j.dialogs.bases[0]->rows[0].Many, 1);
}

TEST(Driver, AbortStopsAfterTheVariantAndSkipsLaterMaterials)
{
    Job j;
    // Forty of the 300x170 parts with a wider search give enough variants for the hook to abort on
    // the second. The queued yes answers the confirmation.
    j.engine.P.ExSearch = 40;
    j.parts.add(7, "A", 300, 170, 40, 0);
    j.parts.add(8, "B", 300, 170, 4, 0);
    j.dialogs.answers = {true};
    j.results.onVariant = [&] {
        if (j.results.variants == 2)
            j.driver.AbortRaskroyActionExecute();
    };
    j.run();
    EXPECT_TRUE(j.engine.StopRaskroy);
    EXPECT_EQ(j.dialogs.questions[0], "Действительно прервать разложение?");
    EXPECT_EQ(j.results.variants, 2);
    EXPECT_EQ(j.results.tabs.size(), 1u); // the maps made so far stay
    EXPECT_EQ(j.results.ends, 1);
    // The stop flag carries over within the job, so the later material does not begin a run until
    // BeginJob clears it.
    j.run(8, "МДФ");
    EXPECT_EQ(j.results.tabs.size(), 1u);
    EXPECT_EQ(j.results.begins, 1);
    j.driver.BeginJob();
    EXPECT_FALSE(j.engine.StopRaskroy);
}

TEST(Driver, ClosingTheResultsWindowDuringARunCancelsIt)
{
    Job j;
    j.parts.add(7, "A", 300, 170, 40, 0);
    // The hook sets the cancel flag during the first counted variant. The run then closes the
    // window, shows no tabs, clears the busy flag and clears the status.
    j.results.onVariant = [&] { j.driver.RaskroyCancel = true; };
    j.run();
    EXPECT_TRUE(j.results.closed);
    EXPECT_TRUE(j.results.tabs.empty());
    EXPECT_FALSE(j.driver.RaskroyBusy);
    EXPECT_EQ(j.results.status.back(), "");
}

TEST(Driver, ScrapLimitsOfSwitchedOffTests)
{
    TRaskroyParams p;
    TScrapOptions o;
    o.CheckLength = true;
    o.Length = 300;
    o.Height = 77;
    o.SquareWidth = 5;
    // Only the length check is on, so the height and square-width values given are ignored. Width
    // and square minimums stay 0 and both square sides come out as INT32_MAX.
    ApplyScrapLimits(p, o);
    EXPECT_EQ(p.ScrapMinLength, 300);
    EXPECT_EQ(p.ScrapMinWidth, 0);
    EXPECT_EQ(p.ScrapMinSquare, 0);
    EXPECT_EQ(p.ScrapSquareWidth, INT32_MAX);
    EXPECT_EQ(p.ScrapSquareHeight, INT32_MAX);
}
