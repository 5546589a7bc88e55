/*
 * Lays parts out on sheets. A first pass fills the whole stock, off-cuts and standard sheets, in
 * one map that is then split per stock sheet; each later pass fills one standard sheet and repeats
 * its map while the parts and sheets allow. A pass builds variants numbered 0 to ExSearch, whose
 * bits decide the open choices (orientation, cut direction, skipping a part), and keeps the best
 * map by OptimCriterion. A variant places parts one at a time into free rectangles, splitting the
 * chosen rectangle with two cuts and merging neighbours back when the layout rules allow. After
 * the first variants are timed, the rest may go to a pool of worker engines; their results are
 * taken in variant order and rebuilt when the orientation state they assumed is not the one the
 * sequential order carries.
 */
#include "engine/raskroy.h"

#include "engine/counts.h"
#include "engine/freerects.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>
#include <type_traits>

namespace kv::engine {

// Returns the first failing rule's message, or an empty string when all hold; the indent rule
// comes last because it needs valid sheet sizes. Indents must leave some usable length: 10 + 10 mm
// on a 20 mm sheet leaves none and fails.
std::string CheckParams(const TRaskroyParams &p)
{
    auto in16 = [](int32_t v) { return v >= 0 && v <= kMaxSize16; };
    if (!in16(p.MillWidth))
        return "Ширина пропила должна быть от 0 до 65535 мм.";
    if (!in16(p.LIndent) || !in16(p.RIndent) || !in16(p.TIndent) || !in16(p.BIndent))
        return "Отступы от краев листа должны быть от 0 до 65535 мм.";
    auto sheetSize = [](int32_t v) { return v > 0 && v <= kMaxSheetSize; };
    if (!sheetSize(p.StdSheetLength) || !sheetSize(p.StdSheetWidth))
        return "Размеры стандартного листа должны быть от 1 до 32767 мм.";
    if (int64_t(p.LIndent) + p.RIndent >= p.StdSheetLength || int64_t(p.TIndent) + p.BIndent >= p.StdSheetWidth)
        return "Отступы от краев листа больше размера листа.";
    return {};
}

TRaskroy::TRaskroy()
{
    // Only the best variant is kept; ResetRaskroy sets the same flag again after clearing.
    m_workVariants.KeepBest = true;
}

TRaskroy::~TRaskroy() = default;

// Returns the engine to an empty job: no parts, stock, results or variants, counters at zero and
// the state rsDone.
void TRaskroy::ResetRaskroy()
{
    Detals.Clear();
    Stock = TSheetsList();
    ResultMaps.Clear();
    m_workVariants.Clear();
    m_workVariants.KeepBest = true;
    m_bestVariant.Clear();
    m_workMap = nullptr;
    VariantBits = 0;
    PassCounter = 0;
    LastOrientation = orNone;
    Depth = 0;
    RaskroyState = rsDone;
}

// ---- fits and orientations

bool TRaskroy::DetalFits(const TDetal &part, const TSheet &r, bool turned)
{
    // px and py are the part's extents along the rectangle's X and Y; turned swaps Length and
    // Width.
    const int32_t px = turned ? part.Width : part.Length;
    const int32_t py = turned ? part.Length : part.Width;
    return px <= r.SizeX && py <= r.SizeY;
}

bool TRaskroy::DetalFitsExactly(const TDetal &part, const TSheet &r, bool turned)
{
    const int32_t px = turned ? part.Width : part.Length;
    const int32_t py = turned ? part.Length : part.Width;
    // Fits and touches at least one side: a 300 x 200 part fits a 300 x 500 rectangle exactly, but
    // not a 400 x 500 one.
    return px <= r.SizeX && py <= r.SizeY && (px == r.SizeX || py == r.SizeY);
}

bool TRaskroy::OrientationAllowed(const TDetal &part, bool turned)
{
    // RotateMode 0 allows both ways, 1 only straight, and 2 keeps the orientation the part was
    // given while allowing either as long as it has none; any other value is treated like 1.
    switch (part.RotateMode) {
    case 0:
        return true;
    case 1:
        return !turned;
    case 2:
        if (part.Orientation == orStraight)
            return !turned;
        if (part.Orientation == orTurned)
            return turned;
        return true;
    default:
        return !turned;
    }
}

bool TRaskroy::DetalFitsSheet(const TDetal &d, int32_t sizeX, int32_t sizeY) const
{
    // The rectangle is built only for its sizes, at the origin on sheet 0.
    const TSheet r("", 0, 0, sizeX, sizeY, 0);
    return (OrientationAllowed(d, false) && DetalFits(d, r, false)) ||
           (OrientationAllowed(d, true) && DetalFits(d, r, true));
}

bool TRaskroy::AllRemainingFit(int32_t usableX, int32_t usableY) const
{
    // False as soon as a part with copies still to place fits the area in no allowed orientation;
    // parts with none left are not checked.
    for (const TDetal &d : Detals)
        if (d.Remaining > 0 && !DetalFitsSheet(d, usableX, usableY))
            return false;
    return true;
}

// Consumes the lowest bit of the variant number: VariantBits 5 yields 1, 0, 1 and then 0 for every
// later call.
int TRaskroy::NextVariantBit()
{
    const int bit = VariantBits % 2;
    VariantBits /= 2;
    return bit;
}

// Returns -1 when no allowed way fits, 0 for straight, 1 for turned. With both possible, a side
// matching the rectangle exactly decides, straight first: a 300 x 400 part in a 600 x 400
// rectangle stays straight. Otherwise the next variant bit decides, and once the bits are spent
// the last orientation chosen is repeated; the choice is stored in LastOrientation.
int TRaskroy::ChooseOrientation(const TDetal &part, const TSheet &r)
{
    const bool fitN = OrientationAllowed(part, false) && DetalFits(part, r, false);
    const bool fitT = OrientationAllowed(part, true) && DetalFits(part, r, true);
    if (!fitN && !fitT)
        return -1;
    bool turned;
    if (fitN && fitT) {
        if (r.SizeY == part.Width || r.SizeX == part.Length)
            turned = false;
        else if (r.SizeY == part.Length || r.SizeX == part.Width)
            turned = true;
        else if (VariantBits > 0)
            turned = NextVariantBit() == 1;
        else {
            // Marks that this variant read the LastOrientation it started with before setting its
            // own, so its result depends on that value; the parallel loop uses this to decide
            // whether to rebuild.
            if (!m_loSet)
                m_loRead = true;
            turned = LastOrientation == orTurned;
        }
    } else {
        turned = fitT;
    }
    LastOrientation = OrientationOf(turned);
    m_loSet = true;
    return turned ? 1 : 0;
}

// ---- searches

static bool IsCandidate(const TDetal &d)
{
    // A part joins a search while it is not skipped in this variant and has copies left in this
    // pass.
    return !d.Skipped && d.PassRemaining > 0;
}

// First candidate in list order that fits the rectangle; the part found goes through
// ChooseOrientation, so it may consume a variant bit and it sets LastOrientation.
int TRaskroy::FindDetalForSheet(const TSheet &r, bool &turned)
{
    for (int i = 0; i < Detals.Count(); ++i) {
        const TDetal &d = Detals[i];
        if (!IsCandidate(d))
            continue;
        const int o = ChooseOrientation(d, r);
        if (o >= 0) {
            turned = o == 1;
            return i;
        }
    }
    return -1;
}

// Like FindDetalForSheet but for exact fits only; straight wins when both ways are exact, and no
// variant bit is consumed.
int TRaskroy::FindExactDetalForSheet(const TSheet &r, bool &turned)
{
    for (int i = 0; i < Detals.Count(); ++i) {
        const TDetal &d = Detals[i];
        if (!IsCandidate(d))
            continue;
        const bool exN = OrientationAllowed(d, false) && DetalFitsExactly(d, r, false);
        const bool exT = OrientationAllowed(d, true) && DetalFitsExactly(d, r, true);
        if (exN || exT) {
            turned = !exN;
            LastOrientation = OrientationOf(turned);
            m_loSet = true;
            return i;
        }
    }
    return -1;
}

// Searches with the orientation given and leaves LastOrientation alone.
int TRaskroy::FindExactDetal(const TSheet &r, bool turned) const
{
    for (int i = 0; i < Detals.Count(); ++i) {
        const TDetal &d = Detals[i];
        if (IsCandidate(d) && OrientationAllowed(d, turned) && DetalFitsExactly(d, r, turned))
            return i;
    }
    return -1;
}

template <class Rects>
bool TRaskroy::FindExactPairIn(const Rects &rects, int &part, bool &turned, int &rect) const
{
    // Rectangles are tried from last to first, straight before turned, so the pair found lies in
    // the latest rectangle any candidate fills exactly.
    for (int r = rects.Count() - 1; r >= 0; --r) {
        int p = FindExactDetal(rects[r], false);
        bool t = false;
        if (p < 0) {
            p = FindExactDetal(rects[r], true);
            t = true;
        }
        if (p >= 0) {
            part = p;
            turned = t;
            rect = r;
            return true;
        }
    }
    return false;
}

bool TRaskroy::FindExactPair(const TSheetsList &map, int &part, bool &turned, int &rect) const
{
    return FindExactPairIn(TPlainRects<const TSheetsList>(map, Reference), part, turned, rect);
}

template <class Rects>
int TRaskroy::FindSheetForDetalIn(const Rects &rects, int part, bool &turned)
{
    const TDetal &d = Detals[part];
    if constexpr (std::is_same_v<Rects, TFreeRects>) {
        // The indexed free-rectangle set answers the fitting query itself; Reference mode always
        // takes the plain scan below.
        if (rects.Indexed() && !Reference) {
            const int r = rects.LastFitting(d.Length, d.Width, OrientationAllowed(d, false), OrientationAllowed(d, true));
            if (r < 0)
                return -1;
            turned = ChooseOrientation(d, rects[r]) == 1;
            return r;
        }
    }
    // The scan runs from the end of the list, so later rectangles are preferred.
    int from = rects.Count() - 1;
    if (rects.Sorted() && !Reference) {
        // Longer sides descend along the list: the tail whose longer side is
        // shorter than the part's cannot hold it either way.
        const int32_t need = d.LongSide();
        int lo = 0, hi = rects.Count();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (std::max(rects[mid].SizeX, rects[mid].SizeY) >= need)
                lo = mid + 1;
            else
                hi = mid;
        }
        // lo is the first rectangle whose longer side is shorter than the part's, and the scan
        // starts just before it: longer sides 900, 700, 400, 300 and a 500 mm part give lo 2 and
        // from 1.
        from = lo - 1;
    }
    // In Reference mode no rectangle is passed over for width; every one reaches
    // ChooseOrientation.
    const int32_t shortSide = Reference ? 0 : d.ShortSide();
    for (int r = from; r >= 0; --r) {
        const TSheet &s = rects[r];
        if (std::min(s.SizeX, s.SizeY) < shortSide)
            continue; // too narrow either way round
        const int o = ChooseOrientation(d, s);
        if (o >= 0) {
            turned = o == 1;
            return r;
        }
    }
    return -1;
}

int TRaskroy::FindSheetForDetal(const TSheetsList &map, int part, bool &turned)
{
    return FindSheetForDetalIn(TPlainRects<const TSheetsList>(map, Reference), part, turned);
}

// ---- the step

template <class Rects>
TRaskroy::Reach TRaskroy::ReachOf(const Rects &rects) const
{
    // Largest X, Y, longer and shorter sides over all rectangles; each maximum may come from a
    // different rectangle, so the result is only an upper bound for what one rectangle offers.
    Reach r;
    for (int i = 0; i < rects.Count(); ++i) {
        const TSheet &s = rects[i];
        r.sx = std::max(r.sx, s.SizeX);
        r.sy = std::max(r.sy, s.SizeY);
        r.longer = std::max(r.longer, std::max(s.SizeX, s.SizeY));
        r.shorter = std::max(r.shorter, std::min(s.SizeX, s.SizeY));
    }
    return r;
}

// A necessary test against the ReachOf bounds: false rules the part out for every rectangle, while
// true still needs the rectangle search.
inline bool TRaskroy::MayFit(const TDetal &d, const Reach &r) const
{
    // Neither way round within the largest sides: the common case, decided
    // without looking at the turn rules.
    const bool straight = d.Length <= r.sx && d.Width <= r.sy;
    const bool turned = d.Width <= r.sx && d.Length <= r.sy;
    if (!straight && !turned)
        return false;
    if (d.LongSide() > r.longer || d.ShortSide() > r.shorter)
        return false;
    return (OrientationAllowed(d, false) && d.Length <= r.sx && d.Width <= r.sy) ||
           (OrientationAllowed(d, true) && d.Width <= r.sx && d.Length <= r.sy);
}

void TRaskroy::PutNextDetal(TSheetsList &map)
{
    // Reference mode works on the map's own rectangle list; otherwise TFreeRects holds the free
    // rectangles and the cuts are collected in m_cuts, whose Finish runs from the guard's
    // destructor and so also when Steps throws.
    if (Reference) {
        TPlainRects<TSheetsList> rects(map, true);
        Steps(rects, map);
    } else {
        TFreeRects rects(map);
        m_cuts.Begin(map.Mills.Vector());
        struct TFinish
        {
            TCutIndex &cuts;
            ~TFinish() { cuts.Finish(); }
        } finish{m_cuts};
        Steps(rects, map);
    } // the free rectangles and the cuts stand in their order from here on
}

template <class Rects>
TRaskroy::TPlacement TRaskroy::choosePlacement(const Rects &rects, TStepSearch &s)
{
    // Returns the part, rectangle and orientation to place next, or -1 indices when nothing fits.
    // Algorithm 1 goes rectangle first and takes the latest rectangle some part fits; the others
    // go part first, after an exact pair when OneDimOpt is set.
    TPlacement at;
    if (P.AlgorithmNumber == 1) {
        for (int r = rects.Count() - 1; r >= 0; --r) {
            bool t = false;
            int p = P.OneDimOpt ? FindExactDetalForSheet(rects[r], t) : -1;
            if (p < 0)
                p = FindDetalForSheet(rects[r], t);
            if (p >= 0)
                return {p, r, t};
        }
        return at;
    }
    if (P.OneDimOpt && FindExactPairIn(rects, at.part, at.turned, at.rect))
        return at;
    // Reference mode tries every candidate in list order, without the live list and reach cache.
    if (Reference) {
        for (int i = 0; i < Detals.Count(); ++i) {
            const TDetal &d = Detals[i];
            if (d.Skipped || d.PassRemaining == 0)
                continue;
            bool t = false;
            const int r = FindSheetForDetalIn(rects, i, t);
            if (r >= 0)
                return {i, r, t};
        }
        return at;
    }
    // The reach is measured again whenever Steps has dropped it; sinceExact counts the steps
    // since.
    if (!s.reachKnown) {
        s.reach = ReachOf(rects);
        s.reachKnown = true;
        s.sinceExact = 0;
    }
    size_t from = 0;
    // When live is ordered by descending longer side, the parts longer than every rectangle form a
    // prefix that is skipped at once.
    if (s.byLongSide)
        from = size_t(std::partition_point(s.live.begin(), s.live.end(),
                                           [&](int i) { return Detals[i].LongSide() > s.reach.longer; }) -
                      s.live.begin());
    for (size_t n = from; n < s.live.size(); ++n) {
        const int i = s.live[n];
        const TDetal &d = Detals[i];
        if (d.Skipped || d.PassRemaining == 0 || !MayFit(d, s.reach))
            continue;
        bool t = false;
        const int r = FindSheetForDetalIn(rects, i, t);
        if (r >= 0)
            return {i, r, t};
        // Out of the search until a merge makes room for it.
        s.live.erase(s.live.begin() + long(n));
        // Steps back so the loop reads the part that moved into this slot.
        --n;
        s.dead.push_back(i);
        // deadShortest lets Revive tell at once whether a grown rectangle could take any dead
        // part.
        s.deadShortest = std::min(s.deadShortest, d.ShortSide());
    }
    return at;
}

void TRaskroy::TStepSearch::Drop(int part)
{
    // live stays sorted by part index, so a binary search finds the part; a part not in live is
    // left alone.
    auto at = std::lower_bound(live.begin(), live.end(), part);
    if (at != live.end() && *at == part)
        live.erase(at);
}

// Moves back to live each dead part that fits one of the two rectangles the last split left in
// m_grown, keeping live sorted, and recomputes deadShortest over the parts still dead.
void TRaskroy::Revive(TStepSearch &s) const
{
    // A part fits a rectangle only when its shorter side does.
    if (s.dead.empty() ||
        std::max(std::min(m_grown[0].SizeX, m_grown[0].SizeY), std::min(m_grown[1].SizeX, m_grown[1].SizeY)) <
            s.deadShortest)
        return;
    // keep compacts the dead list in place.
    size_t keep = 0;
    s.deadShortest = std::numeric_limits<int32_t>::max();
    for (int i : s.dead) {
        const TDetal &x = Detals[i];
        bool fits = false;
        for (const TSheet &g : m_grown)
            fits = fits || (OrientationAllowed(x, false) && DetalFits(x, g, false)) ||
                   (OrientationAllowed(x, true) && DetalFits(x, g, true));
        if (fits) {
            s.live.insert(std::lower_bound(s.live.begin(), s.live.end(), i), i);
        } else {
            s.dead[keep++] = i;
            s.deadShortest = std::min(s.deadShortest, x.ShortSide());
        }
    }
    s.dead.resize(keep);
}

template <class Rects>
void TRaskroy::Steps(Rects &rects, TSheetsList &map)
{
    // Places parts until choosePlacement finds none, each placement splitting its rectangle.
    TStepSearch search;
    if (!Reference) {
        // Parts with copies free, in list order; when the list stands longer
        // side first, those too long for every rectangle make a prefix to skip.
        search.live.reserve(size_t(Detals.Count()));
        // byLongSide falls to false at the first part longer than the one before it: longer sides
        // 900, 900, 500 keep it true, 500, 600 clear it.
        search.byLongSide = true;
        for (int i = 0; i < Detals.Count(); ++i) {
            if (Detals[i].PassRemaining != 0)
                search.live.push_back(i);
            if (i > 0 && Detals[i].LongSide() > Detals[i - 1].LongSide())
                search.byLongSide = false;
        }
    }
    for (;;) {
        ++Depth;
        TPlacement at = choosePlacement(rects, search);
        // With FullSearch, the skipped parts get a second chance once nothing else fits.
        if (P.FullSearch && at.rect < 0 && Detals.AnySkipped()) {
            Detals.ClearSkipped();
            at = choosePlacement(rects, search);
        }
        const int part = at.part, rect = at.rect;
        const bool turned = at.turned;
        if (part < 0 || rect < 0)
            return;

        TDetal &d = Detals[part];
        const TSheet &r = rects[rect];
        const int32_t px = turned ? d.Width : d.Length;
        const int32_t py = turned ? d.Length : d.Width;

        // True cuts horizontally across the whole rectangle first. A multi-saw rectangle at the
        // sheet's left edge always does; otherwise a part as tall as the rectangle gets the
        // vertical cut first, one as wide the horizontal, and a free choice takes the next variant
        // bit, 0 meaning horizontal.
        bool horz;
        if (P.MultiSaw && r.AtLeftEdge(P))
            horz = true;
        else if (py == r.SizeY)
            horz = false;
        else if (r.SizeX == px)
            horz = true;
        else
            horz = NextVariantBit() != 1;
        // PropilLen bounds the cut length: a rectangle taller than it is cut horizontally first,
        // one wider vertically, so the full-length first cut avoids the long side; when both hold,
        // vertical wins as it is set last.
        if (P.PropilLen > 0) {
            if (r.SizeY > P.PropilLen)
                horz = true;
            if (r.SizeX > P.PropilLen)
                horz = false;
        }

        // FullSearch spends a variant bit on skipping: bit 1 marks the part Skipped for this
        // variant and searches again without placing it; the first placement is open to this only
        // when HasSmallerDetal(d) is false.
        if (P.FullSearch && (Depth > 1 || !Detals.HasSmallerDetal(d))) {
            if (NextVariantBit() == 1) {
                d.Skipped = true;
                continue;
            }
        }

        // One copy is used in this pass; a part with none left leaves the live list.
        d.PassRemaining -= 1;
        if (d.PassRemaining == 0 && !Reference)
            search.Drop(part);
        d.Orientation = OrientationOf(turned);
        d.PassNo = PassCounter;
        // The handle records the part at the rectangle's corner before SplitIn moves that corner.
        map.Detals.AddHandle(part, r.SheetIndex, turned, r.X, r.Y);
        // SplitIn returns true only when a neighbour merged in, the one case in which a rectangle
        // can grow and take a dead part again.
        const bool merged = SplitIn(rects, map, rect, d, horz, turned);
        if (merged)
            Revive(search);
        // Extended by the grown rectangles, the cached reach stays an upper bound since every
        // other rectangle only shrank; on lists shorter than 256 or every 32 steps it is dropped
        // so choosePlacement measures it afresh.
        if (search.reachKnown) {
            Reach &reach = search.reach;
            if (rects.Count() < 256 || ++search.sinceExact >= 32) {
                search.reachKnown = false;
            } else {
                for (const TSheet &g : m_grown) {
                    reach.sx = std::max(reach.sx, g.SizeX);
                    reach.sy = std::max(reach.sy, g.SizeY);
                    reach.longer = std::max(reach.longer, std::max(g.SizeX, g.SizeY));
                    reach.shorter = std::max(reach.shorter, std::min(g.SizeX, g.SizeY));
                }
            }
        }
    }
}

void TRaskroy::SplitSheet(TSheetsList &map, int rect, const TDetal &part, bool horzFirst, bool turned)
{
    // Splits a rectangle of the map's own list, without the free-rectangle index.
    TPlainRects<TSheetsList> rects(map, Reference);
    SplitIn(rects, map, rect, part, horzFirst, turned);
}

template <class Rects>
bool TRaskroy::SplitIn(Rects &rects, TSheetsList &map, int rect, const TDetal &part, bool horzFirst, bool turned)
{
    // Cuts the part off the rectangle's X, Y corner and keeps both pieces: horzFirst leaves a
    // full-width piece below the part, otherwise a full-height piece to its right. A 1000 x 500
    // rectangle at (0,0) and a 300 x 200 part, horizontal first, give cuts at y 200 (1000 long)
    // and x 300 (200 long), a new rectangle (300,0) 700 x 200 and the old one as (0,200) 1000 x
    // 300.
    TSheet &r = rects[rect];
    const int32_t px = turned ? part.Width : part.Length;
    const int32_t py = turned ? part.Length : part.Width;
    const int32_t s = r.SheetIndex;
    TSheet nu("", 0, 0, 0, 0, s, r.IsScrap);
    if (horzFirst) {
        // Mills go to the map one at a time in Reference mode, as a pair into the cut index while
        // PutNextDetal has it open, and as a pair to the map otherwise.
        if (Reference) {
            map.Mills.AddMill(r.X, r.Y + py, r.SizeX, true, s);
            map.Mills.AddMill(r.X + px, r.Y, py, false, s);
        } else if (m_cuts.Active()) {
            m_cuts.AddMillPair({r.X, r.Y + py, r.SizeX, true, s}, {r.X + px, r.Y, py, false, s});
        } else {
            map.Mills.AddMillPair({r.X, r.Y + py, r.SizeX, true, s}, {r.X + px, r.Y, py, false, s});
        }
        nu.X = r.X + px;
        nu.Y = r.Y;
        nu.SizeX = r.SizeX - px;
        nu.SizeY = py;
        r.Y += py;
        r.SizeY -= py;
    } else {
        if (Reference) {
            map.Mills.AddMill(r.X + px, r.Y, r.SizeY, false, s);
            map.Mills.AddMill(r.X, r.Y + py, px, true, s);
        } else if (m_cuts.Active()) {
            m_cuts.AddMillPair({r.X + px, r.Y, r.SizeY, false, s}, {r.X, r.Y + py, px, true, s});
        } else {
            map.Mills.AddMillPair({r.X + px, r.Y, r.SizeY, false, s}, {r.X, r.Y + py, px, true, s});
        }
        nu.X = r.X;
        nu.Y = r.Y + py;
        nu.SizeX = px;
        nu.SizeY = r.SizeY - py;
        r.X += px;
        r.SizeX -= px;
    }
    // `r` may not outlive the append.
    const int last = rects.Append(std::move(nu));
    int q1 = -1, q2 = -1;
    // Merging is off for multi-saw and bounded cut lengths; both indices then stay -1 and no merge
    // is reported.
    if (!P.MultiSaw && !(P.PropilLen > 0)) {
        q1 = MergeIn(rects, map, rect);
        q2 = MergeIn(rects, map, last);
    }
    // Only these two can have grown.
    m_grown[0] = rects[rect];
    m_grown[1] = rects[last];
    // Resort gets all four indices, -1 ones included, to restore the list's order around the
    // changed rectangles.
    const int changed[4] = {rect, last, q1, q2};
    rects.Resort(changed, 4);
    return q1 >= 0 || q2 >= 0;
}

void TRaskroy::MergeSheets(TSheetsList &map, int k)
{
    TPlainRects<TSheetsList> rects(map, Reference);
    MergeIn(rects, map, k);
}

template <class Rects>
int TRaskroy::MergeIn(Rects &rects, TSheetsList &map, int k)
{
    // Joins rectangle k with the first rectangle on its sheet lying directly left of it with the
    // same height, or directly above it with the same width. k takes the union and the other keeps
    // zero width or height, so no index in the list moves; returns that other index, or -1.
    TSheet &r = rects[k];
    const int32_t x1 = r.X, y1 = r.Y, x2 = r.X + r.SizeX, y2 = r.Y + r.SizeY, s = r.SheetIndex;
    auto left = [&](const TSheet &q) { return q.X + q.SizeX == x1 && q.Y == y1 && q.Y + q.SizeY == y2; };
    auto above = [&](const TSheet &q) { return q.X == x1 && q.Y + q.SizeY == y1 && q.X + q.SizeX == x2; };
    const int i =
        rects.FirstOnSheet(s, k, [&](const TSheet &q) { return q.SheetIndex == s && (left(q) || above(q)); });
    if (i < 0)
        return -1;
    TSheet &q = rects[i];
    // Along the shared edge, and along the edge that runs on over the merged one.
    auto cuts = [&](bool shared, TPoint a, TPoint b, bool horizontal) {
        // Mills change in the cut index while it is open, otherwise in the map.
        if (m_cuts.Active()) {
            if (shared)
                m_cuts.ShortenMill(s, a, b, horizontal);
            else {
                m_cuts.ExtendMill(s, a, b, horizontal);
                m_cuts.RemoveMill(s, a, b, horizontal);
            }
        } else if (shared) {
            map.Mills.ShortenMill(s, a, b, horizontal);
        } else {
            map.Mills.ExtendMill(s, a, b, horizontal);
            map.Mills.RemoveMill(s, a, b, horizontal);
        }
    };
    // For a left neighbour the shared edge is the vertical line at x1, the other the horizontal
    // line at y1 along k's top; for one above it is the other way round.
    if (left(q)) {
        cuts(true, {x1, y1}, {x1, y2}, false);
        cuts(false, {x1, y1}, {x2, y1}, true);
        r.X = q.X;
        r.SizeX += q.SizeX;
        q.SizeX = 0;
    } else {
        cuts(true, {x1, y1}, {x2, y1}, true);
        cuts(false, {x1, y1}, {x1, y2}, false);
        r.Y = q.Y;
        r.SizeY += q.SizeY;
        q.SizeY = 0;
    }
    return i;
}

// ---- variants and passes

std::unique_ptr<TSheetsList> TRaskroy::NewStandardMap() const
{
    // A map of one standard sheet holding only its usable area.
    auto map = std::make_unique<TSheetsList>();
    map->SizeX = P.StdSheetLength;
    map->SizeY = P.StdSheetWidth;
    AddStandardArea(*map);
    return map;
}

void TRaskroy::AddStandardArea(TSheetsList &map) const
{
    // The usable area lies within the indents, widened by one kerf, half on each side: a 2800 x
    // 2070 sheet with 10 mm indents and a 4 mm kerf gives origin (8,8) and 2784 x 2054.
    const int32_t h = P.MillWidth / 2, k = P.MillWidth;
    // The standard sheet's usable area is no off-cut (the multi-saw rule needs that).
    map.Sheets.Append(TSheet("", P.LIndent - h, P.TIndent - h, P.StdSheetLength + k - P.LIndent - P.RIndent,
                             P.StdSheetWidth + k - P.TIndent - P.BIndent, 1, false));
}

void TRaskroy::PrepareMapSheets(TSheetsList &map) const
{
    // One rectangle per stock sheet, tagged with its stock index so SplitMapByStock can sort the
    // result back: an off-cut is used whole plus a kerf from (-h,-h), a standard sheet only within
    // its indents as in AddStandardArea.
    const int32_t h = P.MillWidth / 2, k = P.MillWidth;
    for (int i = 0; i < Stock.Sheets.Count(); ++i) {
        const TSheet &s = Stock.Sheets[i];
        if (s.IsScrap)
            map.Sheets.Append(TSheet(s.Name, -h, -h, s.SizeX + k, s.SizeY + k, i, true));
        else
            map.Sheets.Append(TSheet("", P.LIndent - h, P.TIndent - h, P.StdSheetLength + k - P.LIndent - P.RIndent,
                                     P.StdSheetWidth + k - P.TIndent - P.BIndent, i, false));
    }
}

void TRaskroy::PrepareStock()
{
    // When no part fits any stock sheet either way (turning barred only for RotateMode 1), one
    // standard sheet is added so the first pass has room, and the stock is sorted again.
    SortSheets(Stock.Sheets.Vector(), Reference);
    bool anyFits = false;
    for (const TDetal &d : Detals) {
        for (const TSheet &s : Stock.Sheets) {
            const bool n = DetalFits(d, s, false);
            const bool t = d.RotateMode != 1 && DetalFits(d, s, true);
            if (n || t) {
                anyFits = true;
                break;
            }
        }
        if (anyFits)
            break;
    }
    if (!anyFits) {
        Stock.AddSheet("", 0, 0, P.StdSheetLength, P.StdSheetWidth, Stock.Sheets.Count());
        SortSheets(Stock.Sheets.Vector(), Reference);
    }
}

std::unique_ptr<TSheetsList> TRaskroy::FreshMap(bool firstPass, std::unique_ptr<TSheetsList> spare) const
{
    // A map left over from an earlier variant keeps its lists' room.
    std::unique_ptr<TSheetsList> map = spare ? std::move(spare) : std::make_unique<TSheetsList>();
    // Everything a variant wrote is cleared; the first pass lays out every stock sheet, later
    // passes only the standard area.
    map->Sheets.Clear();
    map->Detals.Clear();
    map->Mills.Clear();
    map->Name.clear();
    map->VariantNo = -1;
    map->Quantity = 0;
    map->IsScrap = false;
    map->SizeX = P.StdSheetLength;
    map->SizeY = P.StdSheetWidth;
    if (firstPass)
        PrepareMapSheets(*map);
    else
        AddStandardArea(*map);
    return map;
}

int TRaskroy::ThreadCount() const
{
    // An explicit Threads value wins; otherwise the hardware count, at least 1 since the library
    // may report 0.
    if (Threads > 0)
        return Threads;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {
// Work a thread of the pool must get to pay for handing variants over.
constexpr int64_t kThreadShareNs = 4000000;
// A variant a worker has been building for so much longer than one took
// here is built again by the loop waiting for it (the worker lost its
// processor on a busy machine); less, and variants that are only slower than
// the first ones would be built twice.
constexpr int64_t kLateVariants = 3;
constexpr int64_t kLateNs = 1000000;

int64_t ThreadCpuNs()
{
    // CPU time of the calling thread, so time spent waiting for the processor is not counted.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

int TRaskroy::ThreadsFor(int64_t variantNs, int64_t variantsLeft) const
{
    // One thread unless two may run and two variants remain and the estimated work reaches
    // ParallelMinWorkNs; then about one thread per share, from 2 up to the bound or the variants
    // left. 1 ms per variant, 100 left, a 20 ms minimum and 8 allowed threads give 100 / 4 = 25,
    // clamped to 8; the early return keeps clamp's lower bound below its upper.
    const int bound = ThreadCount();
    if (bound < 2 || variantsLeft < 2)
        return 1;
    const int64_t work = variantNs * variantsLeft;
    if (work < ParallelMinWorkNs)
        return 1;
    const int64_t share = std::max<int64_t>(1, std::min(kThreadShareNs, ParallelMinWorkNs));
    return int(std::clamp<int64_t>(work / share, 2, std::min<int64_t>(bound, variantsLeft)));
}

std::unique_ptr<TSheetsList> TRaskroy::VariantLoop(bool all, bool firstPass)
{
    // Builds variants 0 to the clamped ExSearch and returns the best map, or in Reference mode the
    // first of m_workVariants; total counts the variants for the progress reports. A stop request
    // ends the loop with what was built.
    const int64_t last = std::clamp<int64_t>(P.ExSearch, 0, kMaxExSearch);
    const int64_t total = last + 1;
    if (m_observer)
        m_observer->variantDone(0, total);
    // LastOrientation starts empty for every pass.
    LastOrientation = orNone;
    m_workVariants.Clear();
    m_workVariants.KeepBest = true;
    m_bestVariant.Clear();
    // The first variants run here; the rest go to the pool only when what
    // they took says the pass is worth sharing. The maps are the same either way.
    int64_t fastest = -1;
    int64_t clock = ThreadCpuNs();
    std::unique_ptr<TSheetsList> work = FreshMap(firstPass);
    for (int64_t i = 0; i <= last; ++i) {
        VariantBits = int32_t(i);
        Depth = 0;
        Detals.ResetPass(all);
        Detals.ClearSkipped();
        PutNextDetal(*work);
        if (Reference)
            m_workVariants.AddVariant(std::move(work), int32_t(i), Detals, P.OptimCriterion, true);
        else
            work = m_bestVariant.Offer(std::move(work), int32_t(i), Detals, P.OptimCriterion);
        Detals.ResetPass(all);
        Detals.ClearSkipped();
        work = FreshMap(firstPass, std::move(work));
        if (m_observer) {
            m_observer->variantDone(i + 1, total);
            if (m_observer->stopRequested())
                StopRaskroy = true;
        }
        if (StopRaskroy)
            break;
        // Only the first kVariantsMeasured variants are timed, and only while variants remain; the
        // thread decision is made once, after the last of them.
        if (i < kVariantsMeasured && i < last) {
            // The fastest of them, in this thread's own time: a variant that
            // lost the processor for a while must not make the pass look big.
            const int64_t now = ThreadCpuNs();
            fastest = fastest < 0 ? now - clock : std::min(fastest, now - clock);
            clock = now;
            const int threads = i + 1 == kVariantsMeasured ? ThreadsFor(fastest, last - i) : 1;
            if (threads > 1) {
                VariantLoopParallel(all, firstPass, threads, i + 1, fastest);
                break;
            }
        }
    }
    // The kerf that ApplyKerf(true) gave the parts before the pass is taken off again.
    Detals.ApplyKerf(false, P.MillWidth);
    return Reference ? m_workVariants.Take(0) : m_bestVariant.Take();
}

TVariantOutcome TRaskroy::BuildVariant(int64_t i, bool all, bool firstPass, const TCarry &carry)
{
    // Builds variant i in a worker engine from the state the sequential loop would carry into it:
    // the parts' orientations (standard-sheet passes only, and only when they cover every part)
    // and LastOrientation. The outcome reports whether LastOrientation was written, and whether it
    // was read before being written.
    if (!all && carry.Orientations.size() == size_t(Detals.Count()))
        for (int p = 0; p < Detals.Count(); ++p)
            Detals[p].Orientation = carry.Orientations[size_t(p)];
    LastOrientation = carry.LastOrientation;
    VariantBits = int32_t(i);
    Depth = 0;
    Detals.ResetPass(all);
    Detals.ClearSkipped();
    m_loSet = false;
    m_loRead = false;
    TVariantOutcome out;
    // The map comes from the spares shared with the main engine.
    out.Map = FreshMap(firstPass, m_spares.Take());
    PutNextDetal(*out.Map);
    out.VariantBits = VariantBits;
    out.Depth = Depth;
    out.LoWritten = m_loSet;
    out.LoRead = m_loRead;
    out.LoOut = LastOrientation;
    Detals.ResetPass(all);
    Detals.ClearSkipped();
    if (!all)
        for (const TDetal &d : Detals)
            out.Orientations.push_back(d.Orientation);
    if (Reference)
        TVariantsList::PrepareVariant(*out.Map, int32_t(i), true);
    return out;
}

void TRaskroy::VariantLoopParallel(bool all, bool firstPass, int threads, int64_t first, int64_t variantNs)
{
    // Builds variants first to last on the pool and takes them back strictly in order, offering
    // each to the keeper as the sequential loop would.
    const int64_t last = std::clamp<int64_t>(P.ExSearch, 0, kMaxExSearch);
    const int64_t total = last + 1;
    Detals.ResetPass(all);
    Detals.ClearSkipped();

    // One pool for the engine's life, as large as it may ever be asked to be.
    const int bound = std::max(threads, ThreadCount());
    // The pool is replaced only when it has fewer threads than asked for.
    if (!m_pool || m_pool->Threads() < threads) {
        m_pool.reset();
        m_pool = std::make_unique<TVariantPool>(bound);
    }
    m_workers.resize(size_t(m_pool->Threads()));
    // Each worker is its own engine, given this one's parameters, parts and pass counter.
    for (auto &w : m_workers) {
        if (!w)
            w = std::make_unique<TRaskroy>();
        w->Threads = 1;
        w->m_spares.Share(m_spares);
        w->Reference = Reference;
        w->P = P;
        w->Detals = Detals;
        if (firstPass) // only the off-cut pass lays its maps out from the stock
            w->Stock = Stock;
        w->PassCounter = PassCounter;
    }
    // One-way parts keep their orientation from variant to variant in the
    // standard-sheet passes: a variant built from other orientations than the
    // ones the variants before it left is built again.
    std::vector<int> oneWay;
    if (!all)
        for (int p = 0; p < Detals.Count(); ++p)
            if (Detals[p].RotateMode == 2)
                oneWay.push_back(p);
    // Only RotateMode 2 parts read their Orientation in OrientationAllowed, so only their
    // orientations decide whether two carries build the same variant.
    auto sameOrientations = [&oneWay](const TCarry &a, const TCarry &b) {
        for (int p : oneWay)
            if (a.Orientations[size_t(p)] != b.Orientations[size_t(p)])
                return false;
        return true;
    };
    // Returns the same carry object when the variant changed neither orientations nor
    // LastOrientation, so comparing pointers detects a change.
    auto after = [all](const std::shared_ptr<const TCarry> &c,
                       const TVariantOutcome &o) -> std::shared_ptr<const TCarry> {
        const bool turns = !all && o.Orientations != c->Orientations;
        if (!turns && !(o.LoWritten && o.LoOut != c->LastOrientation))
            return c;
        auto next = std::make_shared<TCarry>(*c);
        if (o.LoWritten)
            next->LastOrientation = o.LoOut;
        if (turns)
            next->Orientations = o.Orientations;
        return next;
    };
    // Where the variants built here before left the carried state.
    TCarry start;
    start.LastOrientation = LastOrientation;
    if (!all)
        for (const TDetal &d : Detals)
            start.Orientations.push_back(d.Orientation);
    auto carry = std::make_shared<const TCarry>(std::move(start));

    // Workers build ahead from the carry guessed so far; the late limit is LateBuildNs when set,
    // otherwise three times the fastest measured variant plus 1 ms.
    m_pool->BeginPass(
        first, total, threads,
        [this, all, firstPass](int worker, int64_t i, const TCarry &c) {
            return m_workers[size_t(worker)]->BuildVariant(i, all, firstPass, c);
        },
        after, carry, LateBuildNs >= 0 ? LateBuildNs : kLateVariants * variantNs + kLateNs);
    try {
        for (int64_t i = first; i <= last; ++i) {
            std::shared_ptr<const TCarry> assumed;
            // Take returns the outcome together with the carry it was built from.
            TVariantOutcome o = m_pool->Take(i, assumed);
            // The last orientation counts only when the variant used it before
            // choosing one, and then only as turned or not.
            while (!sameOrientations(*assumed, *carry) ||
                   (o.LoRead && (assumed->LastOrientation == orTurned) != (carry->LastOrientation == orTurned))) {
                // A build whose one-way orientations differ, or that read LastOrientation while
                // assumed and actual differ as turned or not, is rebuilt from the actual carry;
                // orNone and orStraight act alike because ChooseOrientation tests only for
                // orTurned.
                m_pool->Redo(i, carry);
                o = m_pool->Take(i, assumed);
            }
            std::shared_ptr<const TCarry> next = after(carry, o);
            // A changed carry becomes the new guess; when the one-way orientations changed, the
            // predicate marks the assumed carries that no longer match.
            if (next != carry) {
                const bool turnsChanged = !sameOrientations(*next, *carry);
                carry = next;
                if (turnsChanged)
                    m_pool->SetGuess(carry, [&](const TCarry &a) { return !sameOrientations(a, *carry); });
                else
                    m_pool->SetGuess(carry, nullptr);
            }
            // Mirrors what Steps does on this engine's parts: each placed part is stamped with the
            // pass.
            for (const TDetalHandle &h : o.Map->Detals)
                Detals[h.DetalIndex].PassNo = PassCounter;
            // VariantBits and Depth end as the last variant taken left them, as after the
            // sequential loop.
            VariantBits = o.VariantBits;
            Depth = o.Depth;
            // A map the keeper hands back goes to the shared spares for the workers to reuse.
            if (Reference)
                m_workVariants.KeepBetter(std::move(o.Map), Detals, P.OptimCriterion);
            else if (std::unique_ptr<TSheetsList> spare =
                         m_bestVariant.Offer(std::move(o.Map), int32_t(i), Detals, P.OptimCriterion))
                m_spares.Give(std::move(spare));
            if (m_observer) {
                m_observer->variantDone(i + 1, total);
                if (m_observer->stopRequested())
                    StopRaskroy = true;
            }
            if (StopRaskroy)
                break;
        }
    } catch (...) {
        // EndPass runs on the error path as well as on the normal one.
        m_pool->EndPass();
        throw;
    }
    m_pool->EndPass();
    // The carried state goes back to this engine, so the next pass continues from where the last
    // variant taken left it.
    LastOrientation = carry->LastOrientation;
    if (!all)
        for (int p = 0; p < Detals.Count(); ++p)
            Detals[p].Orientation = carry->Orientations[size_t(p)];
    Detals.ResetPass(all);
    Detals.ClearSkipped();
}

void TRaskroy::CommitMap(const TSheetsList &map)
{
    // Books one cut of the map: one standard sheet when they are counted, and one copy per handle
    // of its part; a handle whose index is outside the list is passed over.
    RaskroyState = rsDone;
    if (P.Standart)
        P.StdSheetsLeft -= 1;
    for (const TDetalHandle &h : map.Detals)
        if (TDetal *d = Detals.Items(h.DetalIndex))
            d->SetRemaining(d->Remaining - 1);
}

bool TRaskroy::CanRepeatMap(const TSheetsList &map)
{
    // True when one more sheet can be cut with the same map: a counted standard sheet must be
    // left, and no part may appear in the map more often than PassRemaining allows after
    // ResetPass(false).
    RaskroyState = rsDone;
    if (P.Standart && P.StdSheetsLeft < 1) {
        // Running out of sheets is kept apart in RaskroyState from running out of parts.
        RaskroyState = rsSheetsUsedUp;
        return false;
    }
    Detals.ResetPass(false);
    for (const TDetalHandle &h : map.Detals) {
        TDetal *d = Detals.Items(h.DetalIndex);
        if (!d)
            continue;
        d->PassRemaining -= 1;
        if (d->PassRemaining < 0)
            return false;
    }
    return true;
}

void TRaskroy::RepeatMap(TSheetsList &map)
{
    // q starts at 1 for the cut the caller already committed and grows with each repeat: two
    // passing checks then a failing one give Quantity 3. Stopping because sheets ran out turns the
    // state into rsDoneUsedUp.
    int32_t q = 1;
    while (CanRepeatMap(map)) {
        CommitMap(map);
        ++q;
    }
    if (RaskroyState == rsSheetsUsedUp)
        RaskroyState = rsDoneUsedUp;
    map.Quantity = q;
}

void TRaskroy::RaskroyFromStock()
{
    // Ends with rsSheetsUsedUp before anything else when counted standard sheets are gone, and
    // with rsNothingFits when no part was placed.
    RaskroyState = rsDone;
    m_workMap = nullptr;
    // Sorted before anything else, so that later passes see the same order
    // even when this one ends at once.
    SortDetals(Detals.Vector(), Reference);
    if (P.Standart && P.StdSheetsLeft < 1) {
        RaskroyState = rsSheetsUsedUp;
        return;
    }
    // Pass 1 is what the parts placed here get as PassNo.
    PassCounter = 1;
    PrepareStock();
    Detals.ApplyKerf(true, P.MillWidth);
    std::unique_ptr<TSheetsList> whole = VariantLoop(true, true);
    if (!whole || whole->Detals.Count() == 0) {
        RaskroyState = rsNothingFits;
        return;
    }
    // Remembered from the whole map, so a part on an off-cut and on the
    // standard sheet lies the same way round.
    Detals.RememberOrientations(*whole);
    // CommitMap counts one standard sheet for the whole map; it is given back below when the split
    // yields no standard-sheet map.
    CommitMap(*whole);
    SplitMapByStock(std::move(whole));

    TSheetsList *standard = nullptr;
    for (int i = 0; i < ResultMaps.Count(); ++i)
        if (!ResultMaps.Items(i)->IsScrap) {
            standard = ResultMaps.Items(i);
            break;
        }
    if (standard) {
        m_workMap = standard;
        RepeatMap(*standard);
    } else if (P.Standart) {
        P.StdSheetsLeft += 1;
    }
    // Mills are clipped to each sheet, and on standard sheets also to the trims, whose mills are
    // added.
    for (int i = 0; i < ResultMaps.Count(); ++i) {
        TSheetsList &m = *ResultMaps.Items(i);
        m.ClipMillsToSheet();
        if (!m.IsScrap) {
            m.ClipMillsToTrims(P);
            m.AddTrimMills(P);
        }
    }
}

void TRaskroy::SplitMapByStock(std::unique_ptr<TSheetsList> whole)
{
    // Buckets the whole map's rectangles, handles and mills by stock-sheet index, skipping indices
    // outside the stock, and builds one map per stock sheet holding parts, with that sheet's name,
    // size, off-cut flag and quantity 1. The buckets fill from the end, so each map lists its
    // items in reverse order of the whole map.
    const int n = Stock.Sheets.Count();
    std::vector<std::vector<int>> rects(static_cast<size_t>(n)), handles(static_cast<size_t>(n)), mills(static_cast<size_t>(n));
    for (int i = whole->Sheets.Count() - 1; i >= 0; --i)
        if (whole->Sheets[i].SheetIndex >= 0 && whole->Sheets[i].SheetIndex < n)
            rects[size_t(whole->Sheets[i].SheetIndex)].push_back(i);
    for (int i = whole->Detals.Count() - 1; i >= 0; --i)
        if (whole->Detals[i].SheetIndex >= 0 && whole->Detals[i].SheetIndex < n)
            handles[size_t(whole->Detals[i].SheetIndex)].push_back(i);
    for (int i = whole->Mills.Count() - 1; i >= 0; --i)
        if (whole->Mills[i].SheetIndex >= 0 && whole->Mills[i].SheetIndex < n)
            mills[size_t(whole->Mills[i].SheetIndex)].push_back(i);

    for (int s = 0; s < n; ++s) {
        if (handles[size_t(s)].empty())
            continue;
        const TSheet &stock = Stock.Sheets[s];
        auto m = std::make_unique<TSheetsList>();
        m->Name = stock.Name;
        for (int i : rects[size_t(s)]) {
            const TSheet &r = whole->Sheets[i];
            m->AddSheet(r.Name, r.X, r.Y, r.SizeX, r.SizeY, r.SheetIndex);
        }
        for (int i : handles[size_t(s)]) {
            const TDetalHandle &h = whole->Detals[i];
            m->Detals.AddHandle(h.DetalIndex, h.SheetIndex, h.Rotated, h.X, h.Y);
        }
        for (int i : mills[size_t(s)]) {
            const TMillLine &c = whole->Mills[i];
            m->Mills.AddMill(c.X, c.Y, c.Length, c.Horizontal, c.SheetIndex);
        }
        m->SizeX = stock.SizeX;
        m->SizeY = stock.SizeY;
        m->IsScrap = stock.IsScrap;
        m->Quantity = 1;
        ResultMaps.AddVariant(std::move(m), whole->VariantNo, Detals, P.OptimCriterion, Reference);
    }
    // Equal maps are folded into one with their quantities added; the Count check guards against a
    // deletion having shortened the list past i.
    for (int i = ResultMaps.Count() - 1; i >= 0; --i) {
        if (i >= ResultMaps.Count())
            continue;
        const int j = ResultMaps.FindSameMap(*ResultMaps.Items(i));
        if (j >= 0) {
            ResultMaps.Items(i)->Quantity += ResultMaps.Items(j)->Quantity;
            ResultMaps.Delete(j);
        }
    }
    // The first result becomes the working map.
    m_workMap = ResultMaps.Items(0);
}

void TRaskroy::RaskroyNextSheet()
{
    // A later pass: one standard sheet laid out with the parts still left, repeated while parts
    // and sheets allow, then appended to ResultMaps. It ends early with rsSheetsUsedUp or
    // rsNothingLeft.
    RaskroyState = rsDone;
    m_workMap = nullptr;
    if (P.Standart && P.StdSheetsLeft <= 0) {
        RaskroyState = rsSheetsUsedUp;
        return;
    }
    if (Detals.NothingLeft()) {
        RaskroyState = rsNothingLeft;
        return;
    }
    PassCounter += 1;
    Detals.ApplyKerf(true, P.MillWidth);
    std::unique_ptr<TSheetsList> map = VariantLoop(false, false);
    if (!map || map->Detals.Count() == 0) {
        // Nothing fits the sheet: such a map must never be repeated.
        RaskroyState = rsNothingFits;
        return;
    }
    CommitMap(*map);
    // The map is marked as a standard sheet of full sheet size before it is repeated and stored.
    map->IsScrap = false;
    map->SizeX = P.StdSheetLength;
    map->SizeY = P.StdSheetWidth;
    RepeatMap(*map);
    m_workMap = ResultMaps.Append(std::move(map));
    m_workMap->ClipMillsToSheet();
    m_workMap->ClipMillsToTrims(P);
    m_workMap->AddTrimMills(P);
}

} // namespace kv::engine
