/*
 * Tests the map document, which turns the engine's result maps into display tabs, sorts each
 * off-cut into usable or waste by its material's limits, keeps the area sums consistent when
 * off-cuts are switched, and controls which cut lines are shown. The fixture loads and runs the
 * mixed job and stops if any part is left unplaced. It then builds one document tab per result
 * map, all with the remark "r". The other tests build tabs, sheets or limits by hand and check
 * captions, hints, status texts, totals and scale. Throughout, coordinates are in millimetres and
 * the kerf is 4.
 */
#include "data/maps/mapdoc.h"
#include "data/testsupport/mixedjob.h"

#include "data/matoptions.h"
#include "data/settings.h"
#include "engine/raskroy.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace kv;
using namespace kv::engine;

namespace {

// Every map of the mixed job as tabs of one document (material 7).
class MixedJob : public ::testing::Test
{
protected:
    // Engine whose ResultMaps feed the tabs; the tests match tab i to ResultMaps item i by
    // position.
    TRaskroy e;
    MapDocument doc;
    void SetUp() override
    {
        // The job is loaded before it is run, so the run works on these parts and sheets.
        kvtest::LoadMixedJob(e);
        kvtest::RunMixedJob(e);
        // Later tests rely on every part being placed, e.g. the repeat-count check at the end of
        // the consistency test.
        ASSERT_TRUE(e.Detals.NothingLeft());
        // The remark "r" given here is what the first test reads back from Tab 0's Remark.
        doc = kvtest::MixedJobTabs(e, QStringLiteral("r"));
    }
};

TEST_F(MixedJob, FirstTabHoldsTheMapShiftedByHalfAKerf)
{
    // The document has one tab per result map, in the same order.
    ASSERT_EQ(int(doc.Tabs.size()), e.ResultMaps.Count());
    // map "OST-3" 600x1500: Fasad turned at -2,-2; free 562,718 40x568;
    // free 566,1286 36x0 (no off-cut); free -2,1494 604x8; cut V 502,-2 length 568.
    const MapTab &t = doc.Tabs[0];
    // Caption is tab number 1 and sheet 1, with the sheet name in parentheses, the same rule
    // TabCaptions tests.
    EXPECT_EQ(t.Caption, QStringLiteral("1: Лист 1 (OST-3)"));
    EXPECT_EQ(t.MaterialCode, 7);
    EXPECT_EQ(t.RealWidth, 600);
    EXPECT_EQ(t.RealHeight, 1500);
    EXPECT_TRUE(t.IsScraps);
    EXPECT_EQ(t.SheetName, QStringLiteral("OST-3"));
    EXPECT_EQ(t.MillSize, 4);
    EXPECT_EQ(t.Remark, QStringLiteral("r"));
    EXPECT_EQ(t.Quantity, 1);
    ASSERT_EQ(t.Parts.size(), 5u);
    const MapPart &fasad = t.Parts[0];
    EXPECT_EQ(fasad.Title, QStringLiteral("Fasad"));
    // The engine placed Fasad at -2,-2; adding half the kerf (4 / 2 = 2) moves it to 0,0.
    EXPECT_EQ(fasad.RealLeft, 0);
    EXPECT_EQ(fasad.RealTop, 0);
    EXPECT_EQ(fasad.RealWidth, 396);
    EXPECT_EQ(fasad.RealHeight, 716);
    // Turned: left shows the top banding, right the bottom, top the right, bottom the left.
    EXPECT_EQ(fasad.LeftBorder, 3);
    EXPECT_EQ(fasad.RightBorder, 4);
    EXPECT_EQ(fasad.TopBorder, 2);
    EXPECT_EQ(fasad.BottomBorder, 1);
    EXPECT_EQ(t.Parts[2].Title, QStringLiteral("Planka"));
    EXPECT_EQ(t.Parts[2].RealWidth, 564); // not turned
    EXPECT_EQ(t.Parts[2].RealHeight, 100);
    ASSERT_EQ(t.Scraps.size(), 5u);
    // Free 562,718 40x568 becomes an off-cut at 562+2, 718+2 and 40-4 by 568-4, which is 564,720
    // 36x564. The 36x0 free area makes no off-cut, so this is index 2.
    EXPECT_EQ(t.Scraps[2].RealLeft, 564);
    EXPECT_EQ(t.Scraps[2].RealTop, 720);
    EXPECT_EQ(t.Scraps[2].RealWidth, 36);
    EXPECT_EQ(t.Scraps[2].RealHeight, 564);
    // Free -2,1494 604x8 shrinks by the kerf to 600x4.
    EXPECT_EQ(t.Scraps[4].RealWidth, 600);
    EXPECT_EQ(t.Scraps[4].RealHeight, 4);
    ASSERT_EQ(t.Cuts.size(), 9u);
    // A vertical cut V 502,-2 of length 568 becomes a 4-wide strip. Its left moves back by half
    // the kerf to 500, its top stays -2, and its height is the cut length.
    EXPECT_FALSE(t.Cuts[0].MillOrient);
    EXPECT_EQ(t.Cuts[0].RealLeft, 500);
    EXPECT_EQ(t.Cuts[0].RealTop, -2);
    EXPECT_EQ(t.Cuts[0].RealWidth, 4);
    EXPECT_EQ(t.Cuts[0].RealHeight, 568);
    // A horizontal cut keeps its left at 398, moves its top from 566 to 564, and takes its length
    // 204 as the width.
    EXPECT_TRUE(t.Cuts[1].MillOrient); // H 398,566 length 204
    EXPECT_EQ(t.Cuts[1].RealLeft, 398);
    EXPECT_EQ(t.Cuts[1].RealTop, 564);
    EXPECT_EQ(t.Cuts[1].RealWidth, 204);
    EXPECT_EQ(t.Cuts[1].RealHeight, 4);
    // Count and length cover all nine cuts; each term of the sum is one cut's length along its
    // direction.
    EXPECT_EQ(t.MillLinesCount, 9);
    EXPECT_DOUBLE_EQ(t.MillLinesLength, 568 + 204 + 604 + 208 + 568 + 568 + 604 + 720 + 604);
}

TEST_F(MixedJob, EveryTabIsConsistentAfterClassification)
{
    // Every material gets 100x100 limits, so an off-cut is waste when either side is under 100,
    // the rule the loop below checks.
    ColorizeMaps(doc, MapEnvironment{[](int32_t) {
                                         TScrapLimits l;
                                         l.Length = 100, l.Width = 100;
                                         return l;
                                     },
                                     {}, {}});
    // Copies laid per part name, summed over tabs with each tab counted Quantity times.
    std::map<std::string, int64_t> laid;
    for (size_t i = 0; i < doc.Tabs.size(); ++i) {
        const MapTab &t = doc.Tabs[i];
        const TSheetsList &m = *e.ResultMaps.Items(int(i));
        EXPECT_EQ(t.Quantity, m.Quantity);
        int64_t partArea = 0, usable = 0, all = 0;
        for (const MapPart &p : t.Parts) {
            EXPECT_GE(p.RealLeft, 0);
            EXPECT_GE(p.RealTop, 0);
            // Every part lies wholly inside its sheet after the half-kerf shift.
            EXPECT_LE(p.RealLeft + p.RealWidth, t.RealWidth);
            EXPECT_LE(p.RealTop + p.RealHeight, t.RealHeight);
            partArea += p.Area();
            laid[p.Title.toStdString()] += t.Quantity;
        }
        for (const MapScrap &s : t.Scraps) {
            const bool waste = s.RealWidth < 100 || s.RealHeight < 100;
            EXPECT_EQ(s.ScrapType, waste ? stLostScrap : stNormalScrap) << s.RealWidth << "x" << s.RealHeight;
            EXPECT_EQ(s.Text, waste ? QStringLiteral("Отход") : QStringLiteral("Остаток"));
            all += s.Area();
            if (!waste)
                usable += s.Area();
        }
        // Parts and off-cuts never overlap the sheet beyond its area; the kerf strips make up the
        // gap.
        EXPECT_LE(partArea + all, t.SheetArea());
        EXPECT_DOUBLE_EQ(t.DetalsSquare, double(partArea));
        EXPECT_DOUBLE_EQ(t.ScrapSquare, double(usable));
        // Lost area is everything that is neither part nor usable off-cut, so it holds the waste
        // off-cuts and the kerf.
        EXPECT_DOUBLE_EQ(t.LostSquare, double(t.SheetArea() - usable - partArea));
        EXPECT_DOUBLE_EQ(t.TotalSquare, t.ScrapSquare + t.LostSquare);
    }
    // Every copy of every kind is on some map, counted by the repeat counts.
    for (const TDetal &d : e.Detals)
        EXPECT_EQ(laid[d.Name], d.Count) << d.Name;
    const MapTotals tot = doc.Totals();
    // Over the whole document, parts plus scrap plus lost add up to the sheet area.
    EXPECT_NEAR(tot.DetalsSquare + tot.TotalSquare, tot.SheetArea, 1e-6);
}

TEST_F(MixedJob, CutLineModeTwoWithOneMaterialShowsItsLastTabOnly)
{
    ASSERT_GE(doc.Tabs.size(), 3u);
    // The first two tabs become material 5, so the material filter below has two tabs to show.
    doc.Tabs[0].MaterialCode = doc.Tabs[1].MaterialCode = 5; // the rest stays 7
    // Mode 2 with every tab visible shows the cut lines of the last tab only.
    doc.SetMillLinesMode(2);
    const size_t last = doc.Tabs.size() - 1;
    for (size_t i = 0; i < doc.Tabs.size(); ++i)
        for (const MapCut &c : doc.Tabs[i].Cuts)
            EXPECT_EQ(c.Visible, i == last) << i;
    // Only the material-5 tabs stay visible, and of them only the last (tab 1) shows its cuts.
    doc.ShowMaterial(5);
    for (size_t i = 0; i < doc.Tabs.size(); ++i) {
        EXPECT_EQ(doc.Tabs[i].Visible, i < 2);
        for (const MapCut &c : doc.Tabs[i].Cuts)
            EXPECT_EQ(c.Visible, i == 1) << i;
    }
    // With no tab visible, mode 2 falls back to tab 0's cuts.
    doc.ShowMaterial(42); // nothing visible: the first tab's cuts
    for (size_t i = 0; i < doc.Tabs.size(); ++i)
        for (const MapCut &c : doc.Tabs[i].Cuts)
            EXPECT_EQ(c.Visible, i == 0) << i;
    // Any mode other than 1 is stored as 0 and hides every cut. Mode 1 shows every cut on every
    // tab, even though tab visibility is still filtered by material 42.
    for (int mode : {0, 1, 3, -1, 77}) {
        doc.SetMillLinesMode(mode);
        EXPECT_EQ(doc.Display.MillLinesMode, mode == 1 ? 1 : 0);
        for (const MapTab &t : doc.Tabs)
            for (const MapCut &c : t.Cuts)
                EXPECT_EQ(c.Visible, mode == 1);
    }
}

TEST_F(MixedJob, SwitchingAnOffCutMovesItsAreaAndKeepsTheTotal)
{
    // An empty environment gives no limits, so every off-cut starts usable.
    ColorizeMaps(doc, {});
    // Cleared so the check below shows that the switch itself marks the document.
    doc.Modified = false;
    MapTab &t = doc.Tabs[0];
    ASSERT_EQ(t.Scraps[0].ScrapType, stNormalScrap); // no limits: everything usable
    const double total = t.TotalSquare, scrap = t.ScrapSquare, lost = t.LostSquare;
    const double a = double(t.Scraps[0].Area());
    // Making the off-cut waste moves its area from ScrapSquare to LostSquare and hides its text;
    // TotalSquare stays the same.
    doc.SetScrapUsable(0, 0, false);
    EXPECT_TRUE(doc.Modified);
    EXPECT_EQ(t.Scraps[0].ScrapType, stLostScrap);
    EXPECT_FALSE(t.Scraps[0].ShowText);
    EXPECT_DOUBLE_EQ(t.ScrapSquare, scrap - a);
    EXPECT_DOUBLE_EQ(t.LostSquare, lost + a);
    EXPECT_DOUBLE_EQ(t.TotalSquare, total);
    // Switching to the kind it already has changes no area, so the sum is not counted twice.
    doc.SetScrapUsable(0, 0, false); // already waste: nothing moves
    EXPECT_DOUBLE_EQ(t.LostSquare, lost + a);
    // The name given here is what the text shows once the off-cut is usable again and the
    // scrap-text display is on.
    doc.RenameScrap(0, 0, QStringLiteral("A-1"));
    doc.Display.ShowScrapsText = true;
    doc.SetScrapUsable(0, 0, true);
    EXPECT_EQ(t.Scraps[0].Text, QStringLiteral("A-1"));
    EXPECT_TRUE(t.Scraps[0].ShowText);
    EXPECT_DOUBLE_EQ(t.ScrapSquare, scrap);
    EXPECT_DOUBLE_EQ(t.LostSquare, lost);
    EXPECT_DOUBLE_EQ(t.TotalSquare, total);
}

// A recolouring keeps every off-cut's kind (the user's switch, a map file's)
// and counts the areas by it, in the colours read; only a classification
// sorts them again by the material's limits.
TEST_F(MixedJob, RecolouringKeepsTheKindsTheUserChose)
{
    // Same 100x100 limits for every material as in the consistency test.
    const MapEnvironment byLimits{[](int32_t) {
                                      TScrapLimits l;
                                      l.Length = 100, l.Width = 100;
                                      return l;
                                  },
                                  {},
                                  {}};
    ColorizeMaps(doc, byLimits);
    // Snapshot of the limit-based kinds, compared against after the flips and after the
    // reclassification.
    const MapDocument classified = doc;
    // Every off-cut switched to the other kind.
    for (int t = 0; t < int(doc.Tabs.size()); ++t)
        for (int i = 0; i < int(doc.Tabs[size_t(t)].Scraps.size()); ++i)
            doc.SetScrapUsable(t, i, doc.Tabs[size_t(t)].Scraps[size_t(i)].ScrapType == stLostScrap);
    // Snapshot after every off-cut has been flipped by the user.
    const MapDocument switched = doc;
    MapColors colors;
    colors.Lost = 0x010203;
    colors.Scrap = 0x040506;
    MapEnvironment recolour = byLimits;
    // Captured by reference, so RecolourMaps reads the two distinct colours set above.
    recolour.colors = [&] { return colors; };
    // Recolouring keeps the flipped kinds, paints each off-cut by its kind, and recounts the areas
    // from those kinds.
    RecolourMaps(doc, recolour);
    for (size_t t = 0; t < doc.Tabs.size(); ++t) {
        const MapTab &a = doc.Tabs[t], &b = switched.Tabs[t];
        double usable = 0;
        for (size_t i = 0; i < a.Scraps.size(); ++i) {
            EXPECT_EQ(a.Scraps[i].ScrapType, b.Scraps[i].ScrapType);
            EXPECT_NE(a.Scraps[i].ScrapType, classified.Tabs[t].Scraps[i].ScrapType);
            EXPECT_EQ(a.Scraps[i].Color, a.Scraps[i].ScrapType == stLostScrap ? colors.Lost : colors.Scrap);
            if (a.Scraps[i].ScrapType == stNormalScrap) usable += double(a.Scraps[i].Area());
        }
        EXPECT_DOUBLE_EQ(a.ScrapSquare, usable);
        EXPECT_DOUBLE_EQ(a.ScrapSquare, b.ScrapSquare);
        EXPECT_DOUBLE_EQ(a.LostSquare, b.LostSquare);
        // TotalSquare still matches the classified document, because a flip only moves area
        // between scrap and lost.
        EXPECT_DOUBLE_EQ(a.TotalSquare, classified.Tabs[t].TotalSquare);
    }
    // A classification sorts them by the limits again.
    ColorizeMaps(doc, byLimits);
    for (size_t t = 0; t < doc.Tabs.size(); ++t)
        for (size_t i = 0; i < doc.Tabs[t].Scraps.size(); ++i)
            EXPECT_EQ(doc.Tabs[t].Scraps[i].ScrapType, classified.Tabs[t].Scraps[i].ScrapType);
}

TEST(MapDoc, RenamingAnOffCutMarksTheDocumentModified)
{
    MapDocument doc;
    doc.Tabs.emplace_back();
    doc.Tabs[0].Scraps.emplace_back();
    doc.Modified = false;
    // Renaming sets both the stored name and the shown text.
    doc.RenameScrap(0, 0, QStringLiteral("X"));
    EXPECT_TRUE(doc.Modified);
    EXPECT_EQ(doc.Tabs[0].Scraps[0].ScrapName, QStringLiteral("X"));
    EXPECT_EQ(doc.Tabs[0].Scraps[0].Text, QStringLiteral("X"));
    doc.Modified = false;
    // Indexes past the last off-cut or tab are ignored and leave Modified unchanged.
    doc.RenameScrap(0, 5, QStringLiteral("Y")); // no such off-cut
    doc.RenameScrap(3, 0, QStringLiteral("Y"));
    EXPECT_FALSE(doc.Modified);
}

TEST(MapDoc, FreeRectangleOfTheKerfMakesNoOffCut)
{
    struct Case { int32_t w, h; bool made; };
    // A free area needs both sides over the 4 kerf to leave anything. 4 or less on either side, or
    // 0x0, gives no off-cut, while 5x5 leaves a 1x1 off-cut.
    const Case cases[] = {{4, 100, false}, {100, 4, false}, {4, 4, false}, {3, 100, false},
                          {5, 5, true},    {100, 5, true},  {0, 0, false}};
    for (const Case &c : cases) {
        TSheetsList map;
        map.SizeX = 1000, map.SizeY = 1000, map.Quantity = 1;
        map.Sheets.Append(TSheet("", 10, 20, c.w, c.h, 0, false));
        // Kerf 4 is passed in; the off-cut loses 4 from each size and moves 2 right and down, so
        // 10,20 becomes 12,22.
        const MapTab t = BuildSheetTab(map, TDetalsList(), 4, QString(), MapDisplay());
        ASSERT_EQ(t.Scraps.size(), c.made ? 1u : 0u) << c.w << "x" << c.h;
        if (c.made) {
            EXPECT_EQ(t.Scraps[0].RealWidth, c.w - 4);
            EXPECT_EQ(t.Scraps[0].RealHeight, c.h - 4);
            EXPECT_EQ(t.Scraps[0].RealLeft, 12);
            EXPECT_EQ(t.Scraps[0].RealTop, 22);
        }
    }
}

TEST(MapDoc, OffCutClassificationByLimits)
{
    // No off-cut side reaches INT32_MAX, so this value switches off the side exemption and the
    // area test stands alone.
    const int32_t off = INT32_MAX;
    struct Case
    {
        const char *what;
        TScrapLimits l;
        int32_t w, h;
        bool waste;
    };
    // In separate mode an off-cut is waste if it fails any limit that is set. One below the area
    // limit is still kept when a side reaches the exemption threshold, e.g. 60x10 with threshold
    // 50. In combined mode a zero limit keeps everything, and an off-cut is waste only when all
    // limits fail.
    const Case cases[] = {
        {"no limits", {false, 0, 0, 0, off, off}, 1, 1, false},
        {"separate: too short", {false, 100, 0, 0, off, off}, 99, 500, true},
        {"separate: too narrow", {false, 0, 100, 0, off, off}, 500, 99, true},
        {"separate: long enough", {false, 100, 100, 0, off, off}, 100, 100, false},
        {"separate area only: small", {false, 0, 0, 10000, off, off}, 99, 99, true},
        {"separate area only: big enough", {false, 0, 0, 10000, off, off}, 100, 100, false},
        {"separate area: small but long enough", {false, 0, 0, 10000, 50, 50}, 60, 10, false},
        {"separate area: small but wide enough", {false, 0, 0, 10000, 50, 50}, 10, 60, false},
        {"separate area: small on both sides", {false, 0, 0, 10000, 50, 50}, 40, 40, true},
        {"combined: length off", {true, 0, 100, 10000, off, off}, 1, 1, false},
        {"combined: width off", {true, 100, 0, 10000, off, off}, 1, 1, false},
        {"combined: area off", {true, 100, 100, 0, off, off}, 1, 1, false},
        {"combined: all fail", {true, 100, 100, 10000, off, off}, 50, 50, true},
        {"combined: one passes", {true, 100, 100, 10000, off, off}, 150, 50, false},
        {"large area does not overflow", {false, 0, 0, 2000000000, off, off}, 60000, 60000, false},
    };
    // The last case has 60000 x 60000 = 3.6e9, more than int32 holds, so the area must be compared
    // without overflow.
    for (const Case &c : cases)
        EXPECT_EQ(IsWasteScrap(c.w, c.h, c.l), c.waste) << c.what;
}

TEST(MapDoc, LimitsComeFromTheMaterialsScrapKey)
{
    QTemporaryDir dir;
    // The ini cache is emptied first so the read below sees only the keys written to this file.
    TIniFile::ClearCache();
    TIniFile ini(dir.filePath("Korvalt.ini"));
    TScrapSettings s;
    s.CheckLogicSumma = true;
    s.CheckLength = true, s.Length = 300;
    s.CheckSquare = true, s.Square = 5000;
    s.CheckSquareWidth = true, s.SquareWidth = 70;
    // The settings are stored under material 12's section and read back as limits.
    PackScrapSettings(ini, MaterialSection(12), s);
    const TScrapLimits l = ScrapLimitsOf(ini, 12);
    EXPECT_TRUE(l.Combined);
    EXPECT_EQ(l.Length, 300);
    // Width was not checked, so its limit is 0, i.e. off.
    EXPECT_EQ(l.Width, 0);
    EXPECT_EQ(l.Square, 5000);
    EXPECT_EQ(l.SquareWidth, 70);
    // The height side was not checked, so its exemption is INT32_MAX, which no off-cut reaches.
    EXPECT_EQ(l.SquareHeight, INT32_MAX);
    // Material 13 has no stored settings, and its limits mark nothing as waste.
    const TScrapLimits none = ScrapLimitsOf(ini, 13);
    EXPECT_FALSE(IsWasteScrap(1, 1, none));
}

TEST(MapDoc, ColorizeTakesColoursPerMaterialAndBandingColours)
{
    MapDocument doc;
    // Materials 1, 1, 2: the colours are read for the first tab and again when the material
    // changes to 2, not for the repeated 1.
    for (int code : {1, 1, 2}) {
        MapTab t;
        t.MaterialCode = code;
        t.RealWidth = 100, t.RealHeight = 100;
        MapPart p;
        p.RealWidth = 10, p.RealHeight = 10;
        p.LeftBorder = 5;
        t.Parts.push_back(p);
        MapScrap s;
        s.RealWidth = 20, s.RealHeight = 20;
        t.Scraps.push_back(s);
        t.Cuts.push_back(MapCut());
        doc.Tabs.push_back(t);
    }
    int colourReads = 0;
    MapEnvironment env;
    env.scrapLimits = [](int32_t code) {
        TScrapLimits l;
        l.Length = code == 2 ? 50 : 0;
        return l;
    };
    env.colors = [&] {
        ++colourReads;
        MapColors c;
        c.Sheet = 0x111111, c.Detal = 0x222222, c.Mill = 0x333333, c.Lost = 0x444444, c.Scrap = 0x555555;
        return c;
    };
    // Banding code 5 gets its own colour. Other codes fall back to the given default, the part
    // colour, as the right border shows.
    env.borderColor = [](int32_t code, MapColor def) { return code == 5 ? MapColor(0xABCDEF) : def; };
    ColorizeMaps(doc, env);
    EXPECT_EQ(colourReads, 2); // once per change of material
    for (const MapTab &t : doc.Tabs) {
        EXPECT_EQ(t.Color, 0x111111u);
        EXPECT_EQ(t.Cuts[0].Color, 0x333333u);
        EXPECT_EQ(t.Parts[0].BrushColor, 0x222222u);
        EXPECT_EQ(t.Parts[0].LeftBorderColor, 0xABCDEFu);
        EXPECT_EQ(t.Parts[0].RightBorderColor, 0x222222u);
        const bool waste = t.MaterialCode == 2;
        EXPECT_EQ(t.Scraps[0].Color, waste ? 0x444444u : 0x555555u);
        // Material 2 has Length 50, so the 20x20 off-cut is waste. Lost is 10000 - 100 = 9900, or
        // 10000 - 100 - 400 = 9500 when the off-cut is usable.
        EXPECT_DOUBLE_EQ(t.ScrapSquare, waste ? 0 : 400);
        EXPECT_DOUBLE_EQ(t.LostSquare, waste ? 9900 : 9500);
        EXPECT_DOUBLE_EQ(t.DetalsSquare, 100);
    }
}

TEST(MapDoc, TotalsCountVisibleTabsByQuantity)
{
    MapDocument doc;
    MapTab a;
    a.RealWidth = 1000, a.RealHeight = 2000, a.Quantity = 3;
    a.LostSquare = 10, a.ScrapSquare = 20, a.TotalSquare = 30, a.DetalsSquare = 40;
    a.MillLinesCount = 5, a.MillLinesLength = 1500;
    MapTab hidden = a;
    hidden.Visible = false;
    doc.Tabs = {a, hidden};
    // Only the visible tab counts, times its Quantity: lost 10 x 3 = 30, cuts 5 x 3 = 15, sheet
    // 1000 x 2000 x 3 = 6e6.
    const MapTotals t = doc.Totals();
    EXPECT_DOUBLE_EQ(t.LostSquare, 30);
    EXPECT_DOUBLE_EQ(t.ScrapSquare, 60);
    EXPECT_DOUBLE_EQ(t.TotalSquare, 90);
    EXPECT_DOUBLE_EQ(t.DetalsSquare, 120);
    EXPECT_EQ(t.MillCount, 15);
    EXPECT_DOUBLE_EQ(t.MillLength, 4500);
    EXPECT_DOUBLE_EQ(t.SheetArea, 6e6);
    // Big sheets many times over stay exact in 64 bits.
    MapTab big;
    big.RealWidth = 60000, big.RealHeight = 60000, big.Quantity = 30000, big.MillLinesCount = 100000;
    doc.Tabs = {big};
    // 100000 cuts x 30000 sheets = 3e9, past int32, so the sum is kept in 64 bits.
    EXPECT_EQ(doc.SumMillCount(), 3000000000LL);
    EXPECT_DOUBLE_EQ(doc.Totals().SheetArea, 3600000000.0 * 30000);
    doc.Tabs.clear();
    // With no tabs the sheet area is 0, and Percent returns 0 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(Percent(doc.SumDetalsSquare(), doc.Totals().SheetArea), 0);
}

TEST(MapDoc, ScaleNeverDividesByZero)
{
    struct Case { int pw, ph, reserved; int32_t w, h; double expected; };
    // The expected scales match the window less 8 over the sheet size, e.g. (1408 - 8) / 2800 =
    // 0.5, with the reserved strip taken off the height. A zero sheet gives 1.0, and a window too
    // small is clamped at 0.001.
    const Case cases[] = {
        {2808, 2108, 100, 2800, 2000, 1.0},
        {1408, 3000, 0, 2800, 2000, 0.5},
        {1000, 1000, 0, 0, 0, 1.0},        // no sheet at all
        {1008, 1000, 0, 1000, 0, 1.0},      // zero height: width decides
        {10, 10, 40, 2800, 2070, 0.001},   // tiny window: smallest scale, not negative
        {0, 0, 0, 1, 1, 0.001},
    };
    for (const Case &c : cases) {
        const double s = MapScale(c.pw, c.ph, c.reserved, c.w, c.h);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_GT(s, 0);
        EXPECT_DOUBLE_EQ(s, c.expected) << c.pw << "x" << c.ph << " " << c.w << "x" << c.h;
    }
}

TEST(MapDoc, TabCaptions)
{
    struct Case { int tabs; int32_t n, q; const char *name; const char *caption; };
    // The number is tab index + 1. A count above 1 shows a range n+1 to n+q, e.g. 1 and 3 give 2 -
    // 4. A non-empty sheet name is added in parentheses.
    const Case cases[] = {
        {0, 0, 1, "", "1: Лист 1"},
        {1, 1, 3, "", "2: Листы 2 - 4"},
        {4, 7, 1, "OST-1", "5: Лист 8 (OST-1)"},
        {2, 0, 2, "A", "3: Листы 1 - 2 (A)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapCaption(c.tabs, c.n, c.q, QString::fromUtf8(c.name)), QString::fromUtf8(c.caption));
}

TEST(MapDoc, UsingSheetsSetQuantity)
{
    struct Case { int32_t code, l, w; std::vector<int32_t> remaining; };
    // SetQuantity changes Remaining on every entry with that code and size, and none when either
    // differs.
    const Case cases[] = {
        {9, 2800, 2070, {5, 5, 7}},  // no entry of that code
        {1, 2800, 2000, {5, 5, 7}},  // no entry of that size
        {1, 2800, 2070, {0, 0, 7}},  // two entries share it: both change
        {2, 2800, 2070, {5, 5, 0}},
    };
    for (const Case &c : cases) {
        TUsingSheets u;
        u.Add(1, 2800, 2070, 5, 5);
        u.Add(1, 2800, 2070, 5, 6);
        u.Add(2, 2800, 2070, 7, 7);
        u.SetQuantity(c.code, c.l, c.w, 0);
        ASSERT_EQ(u.Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(u[i].Remaining, c.remaining[size_t(i)]) << c.code << " " << i;
        // Initial, the fifth Add argument, is never touched by SetQuantity.
        EXPECT_EQ(u[1].Initial, 6);
    }
    TUsingSheets u;
    u.Add(1, 1, 1, 1, 1);
    u.Clear();
    EXPECT_EQ(u.Count(), 0);
}

TEST(MapDoc, TextsOnDemand)
{
    // The texts below show areas with three decimals and percents and metres with two.
    SetNumberDigits(2, 3);
    MapCut v;
    v.MillOrient = false, v.RealWidth = 4, v.RealHeight = 568;
    // Length is the cut's run, the height for a vertical cut and the width for a horizontal one,
    // and width is the kerf.
    EXPECT_EQ(MillHint(v), QStringLiteral("Рез:\r\rДлина: 568 мм\rШирина: 4 мм\r\r"));
    MapCut h;
    h.MillOrient = true, h.RealWidth = 604, h.RealHeight = 4;
    EXPECT_EQ(MillHint(h), QStringLiteral("Рез:\r\rДлина: 604 мм\rШирина: 4 мм\r\r"));
    MapScrap s;
    s.RealWidth = 1000, s.RealHeight = 500, s.ScrapType = stNormalScrap, s.ScrapName = QStringLiteral("K7");
    // Area 1000 x 500 mm = 0.500 m²; a waste off-cut's hint leaves out its name line.
    EXPECT_EQ(ScrapHint(s), QStringLiteral("Остаток:\r\rШифр: K7\rДлина: 1000 мм\rШирина: 500 мм\rПлощадь: 0.500 кв м"));
    s.ScrapType = stLostScrap;
    EXPECT_EQ(ScrapHint(s), QStringLiteral("Отход:\r\rДлина: 1000 мм\rШирина: 500 мм\rПлощадь: 0.500 кв м"));
    MapPart p;
    p.Title = QStringLiteral("Bok"), p.RealWidth = 720, p.RealHeight = 560;
    // 720 x 560 = 403200 mm², shown as 0.403 m².
    EXPECT_EQ(DetalHint(p),
              QStringLiteral("Деталь: \r\rШифр: Bok\rДлина: 720 мм\rШирина: 560 мм\rПлощадь: 0.403 кв м"));

    // An empty tab has zero sheet area, and its percents come out as 0.00.
    MapTab t; // a zero-size sheet shows 0 %, not NaN
    MapStatusTexts z = StatusTexts(t, QStringLiteral("ДСП"));
    EXPECT_EQ(z.Four[1], QStringLiteral("Отход: 0.000 кв м (0.00 %)"));
    t.RealWidth = 2000, t.RealHeight = 1000, t.Quantity = 2;
    t.LostSquare = 500000, t.ScrapSquare = 250000, t.TotalSquare = 750000, t.DetalsSquare = 1250000;
    t.MillLinesCount = 7, t.MillLinesLength = 12345;
    const MapStatusTexts st = StatusTexts(t, QStringLiteral("ДСП"));
    // Percents are of one sheet, 2000 x 1000 = 2e6 mm², not times Quantity: 500000 / 2e6 = 25 %.
    EXPECT_EQ(st.Four, (QStringList{"Материал: ДСП", "Отход: 0.500 кв м (25.00 %)", "Остаток: 0.250 кв м (12.50 %)",
                                    "Всего: 0.750 кв м (37.50 %)"}));
    // 12345 mm of cuts is shown as 12.35 m.
    EXPECT_EQ(st.Five, (QStringList{"Лист: 2000x1000", "Количество: 2", "Детали: 1.250 кв м (62.50 %)", "Резов: 7",
                                    "Длина резов: 12.35 м"}));
    EXPECT_EQ(TabInfo(st), QStringLiteral("Информация\r\rЛист: 2000x1000\rМатериал: ДСП\rКоличество: 2\r\r"
                                          "Детали: 1.250 кв м (62.50 %)\r\rРезов: 7\rДлина резов: 12.35 м\r\r"
                                          "Отход: 0.500 кв м (25.00 %)\rОстаток: 0.250 кв м (12.50 %)\r"
                                          "Всего: 0.750 кв м (37.50 %)"));
    // Default, empty status texts give an empty info text.
    EXPECT_EQ(TabInfo(MapStatusTexts()), QString());
}

TEST(MapDoc, DisplaySwitchesReachEveryControl)
{
    MapDocument doc;
    MapTab t;
    t.Parts.resize(2);
    t.Scraps.resize(2);
    t.Scraps[0].ScrapType = stNormalScrap;
    doc.Tabs = {t, t};
    // Borders go on for every part of every tab.
    doc.SetShowBorders(true);
    // Scrap text and size are switched on only for usable off-cuts.
    doc.SetShowScrapsText(true);
    for (const MapTab &x : doc.Tabs) {
        for (const MapPart &p : x.Parts)
            EXPECT_TRUE(p.ShowBorder);
        EXPECT_TRUE(x.Scraps[0].ShowText && x.Scraps[0].ShowDim);
        EXPECT_FALSE(x.Scraps[1].ShowText || x.Scraps[1].ShowDim); // waste untouched
    }
    // A tab added while the navigator shows another material stays hidden.
    doc.ShowMaterial(3);
    TSheetsList m;
    m.SizeX = m.SizeY = 100, m.Quantity = 1;
    // A tab of another material is added hidden; one of material 3 is visible. An empty part list
    // gives a tab with no parts.
    EXPECT_FALSE(doc.AddMapTab("x", 4, m, TDetalsList(), 4, QString()).Visible);
    EXPECT_TRUE(doc.AddMapTab("y", 3, m, TDetalsList(), 4, QString()).Visible);
    EXPECT_TRUE(doc.Tabs.back().Parts.empty());
}

} // namespace
