// The figures of a variant over its map document: sums, merged parts lists,
// edge banding, off-cut totals, sticker lists and the report texts.
#include "engine/raskroy.h"
#include "print/stats/labels.h"
#include "print/stats/sums.h"
#include "data/datamodule.h"
#include "data/materials/borders.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "platform/bounds.h"
#include "platform/ini.h"
#include "data/testsupport/mixedjob.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The carriage return that the expected report and sticker texts put between lines; the sticker
// cases further down write the same character as \r.
const QChar CR(13);

// Codes 0 (none), 1 and 2 are in the edge-banding list; 3 is not.
StatLookups lookups()
{
    StatLookups l;
    // Material names exist only for codes 1 and 2. For any other code the lambda returns a default
    // QString.
    l.materialName = [](int code) { return code == 1 ? QStringLiteral("ДСП 16") : code == 2 ? QStringLiteral("МДФ") : QString(); };
    l.borderName = [](int code) { return code == 1 ? QStringLiteral("ПВХ 0.4") : code == 2 ? QStringLiteral("ПВХ 2") : QString(); };
    // The allowance is added to each banded side's length, 2 for code 1 and 20 for code 2. The
    // hand sums in MixedJobAgainstHandComputedTotals use it, e.g. Bok 6*(720+2).
    l.borderAllowance = [](int code) { return code == 1 ? 2 : code == 2 ? 20 : 0; };
    // Only 0 to 2 count as known, so code 3 and any negative code are unknown. SumBordersLength
    // leaves unknown codes out of its totals, as BandingOfOneSheetCountsEachSideOnce expects.
    l.borderKnown = [](int code) { return code >= 0 && code <= 2; };
    return l;
}

// The program's edge-banding base holding what lookups() knows: codes 1
// (allowance 2) and 2 (allowance 20).
struct BandingBase
{
    // The temporary directory is removed when the base is destroyed, so every file the base
    // creates lives only for one test.
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir must stay declared before paths, which
    // reads dir.path() in its initialiser.
    Paths paths{dir.path()};
    // These are built in the constructor body, after the folders exist. Reverse-order destruction
    // frees borders, then module, then settings, so settings outlives the module that holds a
    // pointer to it.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<BordersService> borders;

    BandingBase()
    {
        // The folders must exist before the settings file and the tables are opened in them.
        paths.CreateFolders();
        settings = std::make_unique<Settings>(paths.SettingsFile());
        module = std::make_unique<TModule>(&paths, settings.get());
        // EnsureTables has to run before the inserts below, which write into the borders table.
        module->EnsureTables();
        // Each row has four values. The first, second and last are the code, the name and the
        // allowance that lookups() also knows.
        const QString insert = "Insert into " + Query::QuotePath(paths.BordersTable()) + " Values(?, ?, ?, ?)";
        Query::Exec(insert, {1, QStringLiteral("ПВХ 0.4"), 0.0, 2.0});
        Query::Exec(insert, {2, QStringLiteral("ПВХ 2"), 0.0, 20.0});
        // The service is made only after both rows are in, and LoadBorders reads them.
        // GetMapsBordersLength later takes its names and allowances from these rows.
        borders = std::make_unique<BordersService>(paths, *settings);
        borders->LoadBorders();
    }
};

// The four banding codes go in the order left, top, right, bottom, and 0 means no banding.
// SheetPartGroup lists them in the same order.
MapPart part(const QString &name, int w, int h, int l = 0, int t = 0, int r = 0, int b = 0)
{
    MapPart p;
    p.Title = name;
    p.RealWidth = w;
    p.RealHeight = h;
    p.LeftBorder = l, p.TopBorder = t, p.RightBorder = r, p.BottomBorder = b;
    return p;
}

MapScrap scrap(int w, int h, bool usable, const QString &name = QString())
{
    MapScrap s;
    s.RealWidth = w;
    s.RealHeight = h;
    // Only stNormalScrap off-cuts count as usable area in tab() and get stickers; stLostScrap is
    // waste.
    s.ScrapType = usable ? stNormalScrap : stLostScrap;
    s.ScrapName = name;
    return s;
}

// A tab whose areas are what the results window computes.
MapTab tab(int code, int w, int h, int quantity, std::vector<MapPart> parts, std::vector<MapScrap> scraps = {})
{
    MapTab t;
    t.MaterialCode = code;
    t.RealWidth = w;
    t.RealHeight = h;
    t.Quantity = quantity;
    t.Parts = std::move(parts);
    t.Scraps = std::move(scraps);
    // Areas are those of one sheet; Quantity is applied only by the code under test.
    for (const MapPart &p : t.Parts) t.DetalsSquare += double(p.Area());
    // Waste off-cuts are not summed. They fall into LostSquare, which is whatever area the parts
    // and usable off-cuts leave.
    for (const MapScrap &s : t.Scraps)
        if (s.ScrapType == stNormalScrap) t.ScrapSquare += double(s.Area());
    // Example from ReportTexts: a 2800 x 2070 sheet is 5,796,000, the part 2,000,000 and the
    // off-cut 700*2070 = 1,449,000. That leaves 2,347,000, shown as 2.347 кв м (40.49%).
    t.LostSquare = double(t.SheetArea()) - t.ScrapSquare - t.DetalsSquare;
    // Total waste is usable plus lost. In the same example that is 3,796,000, the 3.796 кв м of
    // the expected text.
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
    return t;
}

// The engine's mixed job (eight kinds, every rotate mode, off-cuts in stock)
// with edge banding on three kinds, as material 1.
void LoadMixed(engine::TRaskroy &e)
{
    kvtest::LoadMixedJob(e);
    e.Detals[0].TBorder = 1;                                 // Bok
    e.Detals[2].TBorder = 1, e.Detals[2].BBorder = 3;        // Polka; 3 is not in the edge-banding list
    engine::TDetal &fasad = e.Detals[3];
    // The Fasad kind is banded on every side with code 2. With allowance 20 that gives
    // 5*(2*(716+20) + 2*(396+20)) = 11520.
    fasad.LBorder = fasad.RBorder = fasad.TBorder = fasad.BBorder = 2;
}

struct EngineFigures
{
    double sheetArea = 0;
    // Cut counts and sheet areas are multiplied by Quantity and can grow large, hence 64-bit sums.
    int64_t cuts = 0;
    double cutLength = 0;
};

// Runs a job into the document as material `code`; what the engine's own
// maps say about sheets and cuts.
EngineFigures runInto(MapDocument &doc, engine::TRaskroy &e, int code)
{
    // Runs the cutting of whatever job was loaded into e; the result maps are read below.
    kvtest::RunMixedJob(e);
    EngineFigures f;
    for (int i = 0; i < e.ResultMaps.Count(); ++i) {
        const engine::TSheetsList &m = *e.ResultMaps.Items(i);
        // Each result map becomes one tab of the given material code, named by its 1-based index.
        // The tab also gets the part list, the mill width and a fixed remark.
        doc.AddMapTab(QStringLiteral("Лист %1").arg(i + 1), code, m, e.Detals, e.P.MillWidth, QStringLiteral("заказ 7"));
        // The cast to int64_t comes before the multiplication, so SizeX*SizeY cannot overflow int.
        // One map stands for Quantity identical sheets, hence the factor.
        f.sheetArea += double(int64_t(m.SizeX) * m.SizeY) * m.Quantity;
        f.cuts += int64_t(m.MillCount()) * m.Quantity;
        f.cutLength += double(m.MillLength()) * m.Quantity;
    }
    return f;
}

} // namespace

TEST(VariantSums, MixedJobAgainstHandComputedTotals)
{
    MapDocument doc;
    engine::TRaskroy mixed;
    LoadMixed(mixed);
    const EngineFigures f1 = runInto(doc, mixed, 1);
    // The hand-computed part and banding sums assume every part was placed.
    ASSERT_TRUE(mixed.Detals.NothingLeft());
    bool repeated = false;
    // At least one tab must repeat, or the Quantity factors in VariantTotals and the banding sums
    // would go untested.
    for (const MapTab &t : doc.Tabs) repeated |= t.Quantity > 1;
    ASSERT_TRUE(repeated) << "the job should cut some map from several sheets";

    // Material 2: one part of 1000 x 500 banded all round with code 1, one sheet.
    engine::TRaskroy second;
    // The engine is reset before its sheet size and mill width are set and the part is added.
    second.ResetRaskroy();
    second.P.StdSheetLength = 2800, second.P.StdSheetWidth = 2070, second.P.MillWidth = 4;
    auto &d = second.Detals.Add("Stol", 1000, 500, 1, 0);
    // Stol banded all round with code 1 gives 2*(1000+2) + 2*(500+2) = 3008.
    d.LBorder = d.RBorder = d.TBorder = d.BBorder = 1;
    const EngineFigures f2 = runInto(doc, second, 2);

    // Off-cuts of 300 mm and more each way are usable.
    MapEnvironment env;
    // Every material gets the same 300 x 300 limit. The test then expects ScrapSquare to be
    // exactly the off-cuts at least 300 each way.
    env.scrapLimits = [](int32_t) { TScrapLimits l; l.Length = 300; l.Width = 300; return l; };
    ColorizeMaps(doc, env);

    // Parts, by hand: 6*720*560 + 3*564*560 + 8*560*280 + 5*716*396 + 2*2100*560
    // + 2*2400*100 + 9*500*140 + 7*564*100 = 9,895,600 mm².
    const double mixedParts = 9895600, secondParts = 500000;
    // Banding, by hand (allowance 2 for code 1, 20 for code 2):
    // code 1: Bok 6*(720+2) + Polka 8*(560+2) = 8828; Stol 2*(1002+502) = 3008
    // code 2: Fasad 5*(2*(716+20) + 2*(396+20)) = 11520
    // code 0: every side without banding: 63720 (mixed), none (Stol)
    // code 3, which the base lacks: Polka 8*560 without allowance
    const BandingBase base;
    struct Case
    {
        const char *what;
        int shown;
        double parts, sheets;
        int64_t cuts;
        double cutLength;
        int64_t code0, code1, code2, code3;
    };
    // shown is the material left visible by ShowMaterial, so "material 2 hidden" shows 1. The band
    // totals follow visibility as well: with material 1 hidden, codes 0, 2 and 3 sum to 0.
    const Case cases[] = {
        {"all materials", kMapAllMaterials, mixedParts + secondParts, f1.sheetArea + f2.sheetArea, f1.cuts + f2.cuts,
         f1.cutLength + f2.cutLength, 63720, 8828 + 3008, 11520, 4480},
        {"material 2 hidden", 1, mixedParts, f1.sheetArea, f1.cuts, f1.cutLength, 63720, 8828, 11520, 4480},
        {"material 1 hidden", 2, secondParts, f2.sheetArea, f2.cuts, f2.cutLength, 0, 3008, 0, 0},
    };
    // All cases run on the same document. Each one calls ShowMaterial again, so the order of the
    // cases does not matter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        doc.ShowMaterial(c.shown);
        const MapTotals t = VariantTotals(doc);
        // The usable area is recomputed here from the visible tabs, independently of ColorizeMaps
        // and VariantTotals.
        double usable = 0;   // from the off-cuts on the maps, each map Quantity times
        for (const MapTab &tab : doc.Tabs)
            if (tab.Visible)
                for (const MapScrap &s : tab.Scraps)
                    if (s.RealWidth >= 300 && s.RealHeight >= 300) usable += double(s.Area()) * tab.Quantity;
        EXPECT_DOUBLE_EQ(t.DetalsSquare, c.parts);
        EXPECT_DOUBLE_EQ(t.SheetArea, c.sheets);
        EXPECT_DOUBLE_EQ(t.ScrapSquare, usable);
        // A zero usable area would let the ScrapSquare and LostSquare checks pass trivially.
        EXPECT_GT(usable, 0);
        EXPECT_DOUBLE_EQ(t.LostSquare, c.sheets - c.parts - usable);
        EXPECT_DOUBLE_EQ(t.TotalSquare, c.sheets - c.parts);
        EXPECT_EQ(t.MillCount, c.cuts);
        EXPECT_DOUBLE_EQ(t.MillLength, c.cutLength);
        // Unlike SumBordersLength with lookups(), the base counts code 3 too, without allowance:
        // Polka 8*560 = 4480.
        const BorderTotals b = base.borders->GetMapsBordersLength(doc);
        EXPECT_EQ(b.total(0), c.code0);
        EXPECT_EQ(b.total(1), c.code1);
        EXPECT_EQ(b.total(2), c.code2);
        EXPECT_EQ(b.total(3), c.code3);
    }
}

TEST(VariantSums, LargeJobsDoNotWrapAndZeroTotalsShowZero)
{
    MapDocument doc;
    doc.Tabs.push_back(tab(1, 2800, 2070, 400, {part("A", 2000, 1000)}));
    const MapTotals t = VariantTotals(doc);
    // 2800*2070 = 5,796,000 per sheet, times 400 sheets, is 2,318,400,000, above the int32 maximum
    // of 2,147,483,647.
    EXPECT_DOUBLE_EQ(t.SheetArea, 2318400000.0);   // beyond 32 bits
    // The parts cover 2000*1000*400 = 800,000,000 mm², which is 800 m². 800/2318.4 is a share of
    // 34.507%, shown with two digits as 34.51.
    EXPECT_EQ(FiguresOf(t).detals, QStringLiteral("800.000 кв м"));
    EXPECT_EQ(FiguresOf(t).total, QStringLiteral("1518.400 кв м"));
    EXPECT_EQ(ShareText(t.DetalsSquare, t.SheetArea), QStringLiteral("34.51"));
    // Shares take the digits of lengths.
    SetNumberDigits(3, 3);
    EXPECT_EQ(ShareText(t.DetalsSquare, t.SheetArea), QStringLiteral("34.507"));
    EXPECT_TRUE(TotalDataText(doc, BorderTotals(), lookups()).contains(QStringLiteral("(34.507%)")));
    SetNumberDigits(2, 3);

    // With no visible sheet every area is 0. The shares then divide 0 by 0, which the texts must
    // show as 0.00%.
    doc.Tabs[0].Visible = false;   // nothing visible: every share is 0, never NaN
    const QString text = TotalDataText(doc, BorderTotals(), lookups());
    EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Бесполезный отход: 0.000 кв м (0.00%)"))) << text.toStdString();
    // A 0 x 0 sheet tests the same zero division in the texts of a single sheet.
    const MapTab empty = tab(1, 0, 0, 1, {});
    EXPECT_EQ(SheetTexts(empty, lookups()).lostScrap, QStringLiteral("Бесполезный отход: 0.000 кв м (0.00%)"));
}

TEST(SheetParts, IdenticalPartsMergeOthersStayApart)
{
    struct Case { const char *what; std::vector<MapPart> parts; std::vector<SheetPartGroup> groups; };
    const Case cases[] = {
        {"no parts", {}, {}},
        {"identical merged, first place kept",
         {part("A", 600, 400), part("B", 300, 200), part("A", 600, 400), part("A", 600, 400)},
         {{"A", 600, 400, 3, 0, 0, 0, 0}, {"B", 300, 200, 1, 0, 0, 0, 0}}},
        {"a turned copy stays apart", {part("A", 600, 400), part("A", 400, 600)},
         {{"A", 600, 400, 1, 0, 0, 0, 0}, {"A", 400, 600, 1, 0, 0, 0, 0}}},
        {"other banding stays apart", {part("A", 600, 400, 0, 3, 0, 3), part("A", 600, 400)},
         {{"A", 600, 400, 1, 0, 3, 0, 3}, {"A", 600, 400, 1, 0, 0, 0, 0}}},
        {"names compare with case", {part("a", 10, 10), part("A", 10, 10)},
         {{"a", 10, 10, 1, 0, 0, 0, 0}, {"A", 10, 10, 1, 0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Parts merge only when the name (case-sensitive), width, height and all four codes are
        // equal. The count grows and the first occurrence keeps its place in the list.
        EXPECT_EQ(GetSheetDetals(tab(1, 2800, 2070, 1, c.parts)), c.groups);
    }
    // The four codes are joined with commas in the order they are given.
    EXPECT_EQ(BordersToText(0, 3, 0, 3), QStringLiteral("0,3,0,3"));
    EXPECT_EQ(SheetPartGroup().edges(), QStringLiteral("0,0,0,0"));
}

TEST(SheetParts, BandingOfOneSheetCountsEachSideOnce)
{
    // 600 x 400, two copies, code 1 (allowance 2) all round; one copy with code 3 (unknown) on top.
    const MapTab t = tab(1, 2800, 2070, 5,
                         {part("A", 600, 400, 1, 1, 1, 1), part("A", 600, 400, 1, 1, 1, 1), part("B", 500, 300, 0, 3)});
    // The groups come from one sheet, so Quantity 5 does not multiply: 2*(2*(600+2) + 2*(400+2)) =
    // 4016 for code 1.
    const BorderTotals b = SumBordersLength(GetSheetDetals(t), lookups());
    // One sheet, not five: 2 * (2*(600+2) + 2*(400+2)) = 4016.
    EXPECT_EQ(b.total(1), 4016);
    // Part B has no banding on its left and right sides (300 each) or on its bottom (500). Its top
    // carries code 3, which lookups() does not know, so that side is left out entirely.
    EXPECT_EQ(b.total(0), 300 + 300 + 500);
    EXPECT_FALSE(b.contains(3));
    // The code that first appears in the part list comes first in lines().
    EXPECT_EQ(b.lines().front().first, 1);   // order of first appearance
    // WithoutNoBorder drops the code 0 entry.
    EXPECT_FALSE(WithoutNoBorder(b).contains(0));
}

TEST(ScrapsInfo, OneLinePerMaterialHiddenTabsCountSortedByName)
{
    MapDocument doc;
    // Quantity 2 doubles both off-cuts of this tab: usable 2*500*600 and waste 2*500*400.
    doc.Tabs.push_back(tab(2, 1000, 1000, 2, {part("A", 500, 1000)}, {scrap(500, 600, true), scrap(500, 400, false)}));
    doc.Tabs.push_back(tab(1, 1000, 1000, 1, {}, {scrap(1000, 1000, true)}));
    doc.Tabs.push_back(tab(2, 1000, 1000, 1, {}, {scrap(1000, 1000, false)}));
    // Unlike VariantTotals, BuildScrapsInfo also counts hidden tabs, so this tab's waste adds
    // 1,000,000.
    doc.Tabs[2].Visible = false;   // still counts here
    const QList<MaterialData> got = BuildScrapsInfo(doc, lookups());
    // There is one entry per material code, merged across tabs and sorted by name, so "ДСП 16"
    // comes before "МДФ".
    const QList<MaterialData> want = {
        {1, QStringLiteral("ДСП 16"), 1000000, 0},
        {2, QStringLiteral("МДФ"), 2 * 300000.0, 2 * 200000.0 + 1000000},
    };
    EXPECT_EQ(got, want);
    // 1,400,000 mm² is shown as 1.400 m².
    EXPECT_EQ(ScrapsInfoArea(got[1].lost), QStringLiteral("1.400"));
    EXPECT_TRUE(BuildScrapsInfo(MapDocument(), lookups()).isEmpty());
}

TEST(ScrapsInfo, MaterialsInDictionaryOrderWithSmallLettersFirstAndYoBesideYe)
{
    struct Case { const char *what; QStringList names, sorted; };
    const Case cases[] = {
        {"capitals after small letters, not before every small letter",
         {"Дуб", "ЛДСП", "дуб", "лдсп"}, {"дуб", "Дуб", "лдсп", "ЛДСП"}},
        {"Ё among the Е words, not before А",
         {"Жасмин", "Ель", "Ёлка", "Акация"}, {"Акация", "Ёлка", "Ель", "Жасмин"}},
        {"ё beside е in the middle of a name", {"Берест", "Берёза", "Бук", "Береза"},
         {"Береза", "Берёза", "Берест", "Бук"}},
        {"digits and Latin before Cyrillic", {"МДФ", "MDF", "16 ДСП"}, {"16 ДСП", "MDF", "МДФ"}},
    };
    for (const Case &c : cases) {
        MapDocument doc;
        // One empty tab per name is made, with codes starting at 1, so the only thing that decides
        // the order is the name.
        for (int i = 0; i < c.names.size(); ++i) doc.Tabs.push_back(tab(i + 1, 1000, 1000, 1, {}));
        StatLookups l;
        // Codes map back to the case's names by position.
        l.materialName = [&c](int code) { return c.names.value(code - 1); };
        QStringList got;
        for (const MaterialData &m : BuildScrapsInfo(doc, l)) got << m.name;
        EXPECT_EQ(got, c.sorted) << c.what;
    }
}

TEST(ReportTexts, StatisticsVariablesOfASheetAndTheVariant)
{
    MapTab t = tab(1, 2800, 2070, 1, {part("A", 2000, 1000, 1)}, {scrap(700, 2070, true)});
    // tab() does not set the cut figures, so they are filled in by hand here.
    t.MillLinesCount = 3;
    t.MillLinesLength = 6140;
    SheetReportTexts s = SheetTexts(t, lookups());
    EXPECT_EQ(s.sheetInfo, QStringLiteral("Лист: 2800 x 2070") + CR + QStringLiteral(" (ДСП 16)"));
    EXPECT_EQ(s.lostScrap, QStringLiteral("Бесполезный отход: 2.347 кв м (40.49%)"));
    EXPECT_EQ(s.scrap, QStringLiteral("Полезный отход: 1.449 кв м (25.00%)"));
    EXPECT_EQ(s.totalScrap, QStringLiteral("Полный отход: 3.796 кв м (65.49%)"));
    EXPECT_EQ(s.millLinesCount, QStringLiteral("Количество резов: 3"));
    // The 6140 mm of cuts is shown in metres with two digits.
    EXPECT_EQ(s.millLinesLength, QStringLiteral("Длина резов: 6.14 м"));
    // The left side of the 2000 x 1000 part is 1000 long. With code 1's allowance that is 1002 mm,
    // shown as 1.00 м.
    EXPECT_EQ(s.bordersList, CR + QStringLiteral("Расход кромки: ") + CR + QStringLiteral("ПВХ 0.4: 1.00 м") + CR);

    t.Quantity = 3;
    // The %1 in the sheet name must reach the text literally and not be replaced by an argument.
    t.SheetName = QStringLiteral("OST-%1");
    EXPECT_EQ(SheetTexts(t, lookups()).sheetInfo,
              QStringLiteral("Лист (OST-%1): 2800 x 2070") + CR + QStringLiteral(" (ДСП 16); Кол-во: 3"));

    MapDocument doc;
    doc.Tabs.push_back(t);
    // The variant totals are three times the sheet's figures: lost 7.041, usable 4.347, total
    // 11.388, parts 6.000, 9 cuts and 18.42 m of cuts. The shares stay the same.
    const QString six = QStringLiteral("---------") + CR + QStringLiteral("Бесполезный отход: 7.041 кв м (40.49%)") + CR +
                        QStringLiteral("Полезный отход: 4.347 кв м (25.00%)") + CR +
                        QStringLiteral("Полный отход: 11.388 кв м (65.49%)") + CR +
                        QStringLiteral("Площадь деталей: 6.000 кв м (34.51%)") + CR +
                        QStringLiteral("Общее кол-во резов: 9") + CR + QStringLiteral("Общая длина резов: 18.42 м") + CR;
    // With empty band totals, no banding section is appended.
    EXPECT_EQ(TotalDataText(doc, BorderTotals(), lookups()), six);
    // The banding over three sheets is 3*1002 = 3006 mm, shown as 3.01 м.
    const BorderTotals b = BandingBase().borders->GetMapsBordersLength(doc);
    EXPECT_EQ(TotalDataText(doc, b, lookups()),
              six + CR + QStringLiteral("Расход кромки: ") + CR + QStringLiteral("ПВХ 0.4: 3.01 м") + CR);
}

TEST(Labels, ListsFromMapsOnePerPieceAndSheet)
{
    MapDocument doc;
    MapTab t = tab(1, 2800, 2070, 4, {part("A", 600, 400, 1, 0, 0, 0), part("B", 300, 200, 1, 2, 3, 2)},
                   {scrap(500, 600, true, QStringLiteral("Ост-1")), scrap(50, 60, false)});
    t.Remark = QStringLiteral("заказ 7");
    doc.Tabs.push_back(t);
    MapTab hidden = tab(2, 1000, 1000, 1, {part("C", 100, 100)}, {scrap(900, 900, true)});
    hidden.Visible = false;
    doc.Tabs.push_back(hidden);

    const DetalLabelLists d = GetDetalsLabels(doc, lookups());
    // Each part gets one sticker per sheet, so 2 parts times Quantity 4 give 8. The hidden tab
    // contributes nothing.
    ASSERT_EQ(d.count(), 8);   // 2 parts x 4 sheets, nothing of the hidden tab
    for (const QStringList *l : {&d.sizes, &d.materials, &d.comments, &d.edges}) EXPECT_EQ(l->size(), 8);
    // The stickers of one part come together, one per sheet, before those of the next part.
    EXPECT_EQ(d.names.mid(0, 5), QStringList({"A", "A", "A", "A", "B"}));
    EXPECT_EQ(d.sizes[0], QStringLiteral("600 x 400"));
    EXPECT_EQ(d.materials[0], QStringLiteral("ДСП 16"));
    EXPECT_EQ(d.comments[0], QStringLiteral("заказ 7"));
    // Only sides with a non-zero code get a line, and each line ends with CR.
    EXPECT_EQ(d.edges[0], QStringLiteral("л: ПВХ 0.4") + CR);
    // Left, right, top, bottom; an unknown code shows an empty name.
    EXPECT_EQ(d.edges[4], QStringLiteral("л: ПВХ 0.4") + CR + QStringLiteral("пр: ") + CR + QStringLiteral("в: ПВХ 2") + CR +
                              QStringLiteral("н: ПВХ 2") + CR);

    const ScrapsLabelLists s = GetScrapsLabels(doc, lookups());
    // Only the named usable off-cut gets stickers, four of them for four sheets. The hidden tab's
    // usable off-cut gets none.
    EXPECT_EQ(s.names, QStringList(4, QStringLiteral("Ост-1")));   // waste gets no sticker
    EXPECT_EQ(s.sizes[0], QStringLiteral("500 x 600"));
    EXPECT_EQ(s.comments[0], QStringLiteral("заказ 7"));
}

// Repeat counts as a map file may hold them (65,535 sheets of a map with two
// parts and two usable off-cuts) make more stickers than a print takes: the
// lists are refused before they are made. Hidden tabs do not count.
TEST(Labels, ListsBeyondWhatAPrintTakesAreRefused)
{
    MapDocument doc;
    doc.Tabs.push_back(tab(1, 2800, 2070, 65535, {part("A", 600, 400), part("B", 300, 200)},
                           {scrap(500, 600, true), scrap(400, 600, true), scrap(50, 60, false)}));
    // The unary plus turns both captureless lambdas into plain function pointers, so the braced
    // list has a single element type to iterate.
    for (auto make : {+[](const MapDocument &d) { GetDetalsLabels(d, lookups()); },
                      +[](const MapDocument &d) { GetScrapsLabels(d, lookups()); }}) {
        try {
            make(doc);
            // This is reached only if no TooManyStickers was thrown.
            ADD_FAILURE() << "made";
        } catch (const TooManyStickers &e) {
            // 65535 sheets times 2 parts, or times 2 usable off-cuts, makes 131070 stickers either
            // way, above the limit of 100000.
            EXPECT_EQ(e.message(), QStringLiteral("Ярлычков слишком много (131070): за один раз можно напечатать не более 100000."));
        }
    }
    doc.Tabs[0].Visible = false;
    // Once the only tab is hidden there is nothing to count, and no exception is thrown.
    EXPECT_EQ(GetDetalsLabels(doc, lookups()).count(), 0);
    doc.Tabs[0].Visible = true;
    doc.Tabs[0].Quantity = 50000;
    // 50000*2 = 100000 is exactly the limit and is still made.
    EXPECT_EQ(GetDetalsLabels(doc, lookups()).count(), 100000);
}

TEST(Labels, StickerTextFollowsTheChosenLines)
{
    DetalLabelLists d;
    d.names << "A";
    d.sizes << "600 x 400";
    d.materials << "ДСП";
    d.comments << "к";
    d.edges << QStringLiteral("л: ПВХ") + CR;
    ScrapsLabelLists s;
    s.names << "O";
    s.sizes << "1 x 2";
    s.materials << "ДСП";
    s.comments << "к";
    LabelSettings all;
    LabelSettings none;
    none.name = none.dim = none.material = none.comment = none.borders = false;
    LabelSettings sizeOnly = none;
    sizeOnly.dim = true;
    struct Case { const LabelSettings *set; QString part, off; };
    // Each chosen line of a part's sticker ends with CR. The off-cut's text has no banding line
    // and no CR after its last line.
    const Case cases[] = {
        {&all, "A\r600 x 400\rДСП\rк\rл: ПВХ\r", "O\r1 x 2\rДСП\rк"},
        {&none, "", ""},
        {&sizeOnly, "600 x 400\r", "1 x 2\r"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DetalLabelText(d, 0, *c.set), c.part);
        EXPECT_EQ(ScrapLabelText(s, 0, *c.set), c.off);
    }
    // An index past the end of the lists yields an empty text rather than an error.
    EXPECT_EQ(DetalLabelText(d, 1, all), QString());
}

TEST(Labels, SettingsKeepTheirKeysAndRefuseBadValues)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("Korvalt.ini"));
    // A file without the section reads back as a default-constructed LabelSettings.
    EXPECT_EQ(ReadLabelSettings(ini, kDetalsLabelSection, true), LabelSettings());
    // The alignment value 5 is out of range and reads back as 0.
    ini.WriteInteger(kScrapsLabelSection, "rgrAlignment", 5);
    EXPECT_EQ(ReadLabelSettings(ini, kScrapsLabelSection, false).alignment, 0);
    // Sizes: a negative one is the default, a huge one what the dialog takes.
    const struct { const char *stored; int width, font; } sizes[] = {
        {"-5", 45, 10}, {"0", 0, 10}, {"2147483647", LabelSettings::Size.most, kv::bounds::FontSize.most},
    };
    // Width and font size are stored as strings here so that the reader's handling of bad input is
    // what gets tested.
    for (const auto &c : sizes) {
        ini.WriteString(kScrapsLabelSection, "Width", c.stored);
        ini.WriteString(kScrapsLabelSection, "Font_Size", c.stored);
        const LabelSettings read = ReadLabelSettings(ini, kScrapsLabelSection, false);
        EXPECT_EQ(read.width, c.width) << c.stored;
        EXPECT_EQ(read.fontSize, c.font) << c.stored;
    }
    // The section is erased so the last check can show that writing the parts' section leaves the
    // off-cuts' section alone.
    ini.EraseSection(kScrapsLabelSection);

    LabelSettings s;
    s.width = 70, s.height = 30, s.name = false, s.borders = false, s.wordWrap = true, s.alignment = 2;
    s.fontName = "Liberation Serif", s.fontSize = 12, s.bold = true;
    WriteLabelSettings(ini, kDetalsLabelSection, true, s);
    // A second TIniFile on the same path reads back exactly the settings that were written.
    EXPECT_EQ(ReadLabelSettings(TIniFile(dir.filePath("Korvalt.ini")), kDetalsLabelSection, true), s);
    EXPECT_EQ(ini.ReadInteger(kDetalsLabelSection, "Width", 0), 70);
    EXPECT_FALSE(ini.ReadBool(kDetalsLabelSection, "cbxBorders", true));
    EXPECT_FALSE(ini.ValueExists(kScrapsLabelSection, "cbxBorders"));
}

TEST(Labels, StickersPerPageNeverDivideByZero)
{
    // A4 within 10 mm margins: 684 x 997 units.
    struct Case { int w, h; int columns, rows; bool ok; };
    // 45 mm is 162 units, and 4*162 = 648 fits in 684 while 5 would not. 15 mm is 54 units, and
    // 997/54 gives 18 rows. 190 mm is 684 units, the full width; 191 mm is wider.
    const Case cases[] = {
        {45, 15, 4, 18, true},   // 162 x 54 units
        {70, 30, 2, 9, true},
        {190, 277, 1, 1, true},
        {0, 15, 0, 0, false},
        {45, 0, 0, 0, false},
        {-5, 15, 0, 0, false},
        {191, 15, 0, 0, false},  // wider than the page
        {45, 1000, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const LabelGrid g = LabelLayout(c.w, c.h, 684, 997);
        EXPECT_EQ(g.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(g.columns, c.columns);
            EXPECT_EQ(g.rows, c.rows);
        } else {
            EXPECT_FALSE(g.error.isEmpty());
            // A layout that failed gives zero pages for any number of stickers, never a division
            // by zero.
            EXPECT_EQ(g.pages(10), 0);
        }
    }
    // 4 columns times 18 rows is 72 stickers a page, so 73 need 2 pages.
    EXPECT_EQ(LabelLayout(45, 15, 684, 997).pages(73), 2);   // 72 a page
    EXPECT_EQ(LabelLayout(45, 15, 684, 997).pages(0), 0);
}
