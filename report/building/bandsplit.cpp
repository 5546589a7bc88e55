// A band split across pages: its views printed part by part, a cross-tab
// row's cells with them; inside a subreport the split waits between parts
// for the new page that the band holding the subreport starts.
#include <algorithm>

#include "platform/error.h"
#include "platform/text.h"
#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/model/memo.h"

void TrpBand::PrintSplit()
{
    TrpPageBuild *P = Page;
    auto run = std::make_unique<SplitRun>();
    for (TrpView *v : Views) {
        if (v->OwnerBand != this || v->TypeCode == rpgtSubReport) continue;
        const bool toBottom = std::find(m_toBottom.begin(), m_toBottom.end(), v) != m_toBottom.end();
        run->items.push_back({v, v->Top, v->Height, toBottom});
        if (v->BandAlign == baBottom) v->Top = PrintedHeight - v->Height;
    }
    const bool fresh = P->ForceFit || P->PrintY <= P->FreshY;
    const bool fits =
        P->Subreport ? P->PrintY + PrintedHeight <= bottomRoom() || !fresh : !CheckFit(Top, PrintedHeight, true);
    if (fits) {
        PrintPlain();
        for (SplitItem &it : run->items) {
            it.v->Top = it.top;
            it.v->Height = it.height;
            if (auto *s = dynamic_cast<TrpStretcheable *>(it.v)) s->LayoutMode = 0;
        }
        if (!m_subreportRan) P->PrintY += PrintedHeight;
        return;
    }
    m_split = std::move(run);
    try {
        m_splitting = true;
        if (HasCrossCells) {
            // the row's cells, column by column as the row would print them,
            // laid out once and printed part by part with the row
            walkCross([](int) {},
                      [&](TrpView *v, int x, int page) {
                          std::unique_ptr<TrpView> copy = laidOutCell(v, x);
                          if (!copy) return;
                          SplitItem it{copy.get(), copy->Top, copy->Height,
                                       std::find(m_toBottom.begin(), m_toBottom.end(), v) != m_toBottom.end()};
                          it.cell = true;
                          it.x = x;
                          it.page = page;
                          if (copy->BandAlign == baBottom) copy->Top = PrintedHeight - copy->Height;
                          m_split->items.push_back(it);
                          m_split->cells.push_back(std::move(copy));
                      });
        }
        if (splitParts(P->Subreport)) {
            endSplit();
            subreportsAfterSplit();
        }
    } catch (...) {
        if (m_split) endSplit(false);   // a failure after the split ended has nothing to give back
        throw;
    }
}

void TrpBand::resumeSplit()
{
    TrpPageBuild *P = Page;
    TrpReport *R = P->Report;
    TrpBand *savedBand = R->CurBand;
    R->CurBand = this;
    const bool savedBreaked = Breaked;
    const int savedTop = Top;
    Breaked = true;
    Top = P->PrintY;
    for (SplitItem &it : m_split->items) {
        it.v->Top = it.partTop;
        it.v->Height = it.partHeight;
    }
    try {
        m_splitting = true;
        if (splitParts(true)) {
            endSplit();
            subreportsAfterSplit();
            if (ownColumns()) endColumnRecord(P->BreakY);
        } else {
            waitForPage();
        }
    } catch (...) {
        if (m_split) endSplit(false);   // a failure after the split ended has nothing to give back
        Top = savedTop;
        Breaked = savedBreaked;
        R->CurBand = savedBand;
        throw;
    }
    Top = savedTop;
    Breaked = savedBreaked;
    R->CurBand = savedBand;
}

void TrpBand::waitForPage()
{
    for (SplitItem &it : m_split->items) {
        it.partTop = it.v->Top;
        it.partHeight = it.v->Height;
        it.v->Top = it.top;
        it.v->Height = it.height;
    }
    for (auto &[v, old] : m_split->heights) v->Height = old;
    m_splitting = m_partContinues = false;
    Page->OverflowBand = this;
}

void TrpBand::printItem(SplitItem &it)
{
    if (!it.cell) {
        PrintView(it.v);
        return;
    }
    TrpReport *R = Page->Report;
    const int base = R->PageNo;
    if (it.page > 0) goAcross(base, it.page);
    printCell(it.v, it.x);
    R->PageNo = base;
}

bool TrpBand::splitParts(bool freshFirst)
{
    TrpPageBuild *P = Page;
    std::vector<SplitItem> &items = m_split->items;
    int &lastBottom = m_split->lastBottom;
    // A part that begins on this page: the text measured for the band is
    // cut, not measured again (that would run the view's script twice).
    auto firstPart = [this](TrpView *v, TrpStretcheable *s) {
        if (s->LayoutMode == 0) calcHeight(v, s);
        s->LayoutMode = 2;
    };
    // Views below `it` beside it, on the same page of the row, move down
    // with it when it grows.
    auto pushBelow = [&](size_t i, int bottom, int by) {
        const SplitItem &a = items[i];
        const int left = a.v->Left + a.x;
        for (size_t k = 0; k < items.size(); ++k) {
            const SplitItem &b = items[k];
            TrpView *w = b.v;
            if (k == i || b.printed || w->Top < bottom || b.page != a.page) continue;
            const int wLeft = w->Left + b.x;
            if (wLeft < left + a.v->Width && left < wLeft + w->Width) w->Top += by;
        }
    };
    bool fresh = freshFirst;
    for (;;) {
        bool freshPage = fresh || !P->ContentSinceNewPage || P->PrintY <= P->FreshY;
        fresh = false;
        // the page is full, or a column that starts below the title: the
        // band begins in the next column or on the next page, and only an
        // empty new page without room stops it
        bool newPage = false;
        for (int moves = 0; bottomRoom() - Top - 2 <= 0 && moves <= P->Page->Columns && !P->Subreport; ++moves) {
            if (freshPage && (newPage || (moves == 0 && P->Column == 0 && Top <= P->FreshY))) break;
            const int pages = P->Report->EMFPages().Count();
            P->NewColumn(this);
            Top = P->PrintY;
            freshPage = true;
            newPage = P->Report->EMFPages().Count() != pages;
        }
        const int room = bottomRoom() - Top - 2;
        if (room <= 0) throw kv::Error(kv::uiText("The band \"%1\" has no room on the page").arg(Name));
        lastBottom = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            SplitItem &it = items[i];
            if (it.printed) continue;
            TrpView *v = it.v;
            auto *s = dynamic_cast<TrpStretcheable *>(v);
            auto *memo = dynamic_cast<TrpMemoView *>(v);
            int bottom = v->Top + v->Height;
            if (v->Top < 0 && memo) {
                // the lines the earlier parts left need their gaps and
                // frame again: what is left is never cut off
                const int need = memo->PartHeightLeft();
                if (need > bottom) {
                    pushBelow(i, bottom, need - bottom);
                    v->Height += need - bottom;
                    bottom = need;
                }
            }
            const int top = v->Top;
            if (top >= room) continue;
            m_partContinues = top < 0;   // the view began on an earlier page
            if (bottom <= room && it.toBottom && s) {
                // ends with the row: printed when the row's end is known
                it.waiting = true;
                lastBottom = std::max(lastBottom, bottom);
            } else if (bottom <= room) {
                if (top < 0) {
                    v->Top = 0;
                    v->Height = bottom;
                    if (s) s->LayoutMode = 2;
                    if (memo) memo->PartTakesALine = freshPage;
                }
                printItem(it);
                if (memo) memo->PartTakesALine = false;
                it.printed = true;
                lastBottom = std::max(lastBottom, v->Top + v->Height);
            } else if (s && (top < 0 || top + s->MinHeight() <= room || freshPage)) {
                if (top >= 0) firstPart(v, s);
                const int partTop = std::max(top, 0);
                v->Top = partTop;
                v->Height = room - partTop + 1;
                s->LayoutMode = 2;
                // no later page gives the part more room than this one
                if (memo) memo->PartTakesALine = freshPage && (partTop == 0 || s->MinHeight() > room);
                printItem(it);
                if (memo) memo->PartTakesALine = false;
                // What a part leaves over never exceeds what it had, so
                // the view's end comes up on every page and the split
                // ends; a view with nothing left (a text that ended on a
                // clipped line, a list whose last lines took the part)
                // ends there, whatever height it was measured for.
                const bool ended = s->PartEnded() || (memo && memo->ExpandedMemo.isEmpty());
                const int rest = ended ? room + 1 - bottom : std::clamp(s->RemainHeight(), 0, room - partTop);
                v->Top = top;
                v->Height = bottom - top + rest;
                pushBelow(i, bottom, rest);
                if (ended && !it.toBottom) it.printed = true;
                else s->LayoutMode = 2;   // the rest continues on the next page
                if (ended) it.trailing = true;
                lastBottom = room;
            } else if (top <= 0 && freshPage) {
                // taller than a whole page and cannot be cut: printed as it is
                v->Top = 0;
                printItem(it);
                it.printed = true;
                lastBottom = std::max(lastBottom, std::min(room, v->Height));
            } else if (top >= 0) {
                v->Top = room;
            }
        }
        bool left = false;
        for (SplitItem &it : items)
            if (!it.printed && !it.waiting && !it.trailing) left = true;
        if (left) {
            // the row goes on: the views that end with it fill this page
            for (SplitItem &it : items) {
                if (!it.waiting || P->Report->Stopped()) continue;
                TrpView *v = it.v;
                auto *s = dynamic_cast<TrpStretcheable *>(v);
                const int top = v->Top, bottom = top + v->Height;
                if (top >= 0) firstPart(v, s);
                m_partContinues = top < 0;
                v->Top = std::max(top, 0);
                v->Height = room - v->Top + 1;
                s->LayoutMode = 2;
                printItem(it);
                v->Top = top;
                v->Height = std::max(bottom, room + 1) - top;
                s->LayoutMode = 2;
                it.waiting = false;
            }
        }
        for (SplitItem &it : items)
            if (!it.printed && !it.waiting) it.v->Top -= room;
        if (!left || P->Report->Stopped()) return true;
        P->ContentSinceNewPage = true;
        // what ends the column (its footer) goes below this page's part
        P->PrintY = std::max(P->PrintY, Top + lastBottom);
        // inside a subreport the band that holds it starts the page
        if (P->Subreport) return false;
        P->NewColumn(this);
        P->ContentSinceNewPage = true;
        Top = P->PrintY;
    }
}

void TrpBand::endSplit(bool printRest)
{
    TrpPageBuild *P = Page;
    SplitRun &run = *m_split;
    if (printRest) {
        PrintedHeight = run.lastBottom;
        // the views that end with the row get its height on its last page
        for (SplitItem &it : run.items) {
            if (!it.waiting || P->Report->Stopped()) continue;
            TrpView *v = it.v;
            m_partContinues = v->Top < 0;
            if (v->Top < 0) {
                v->Top = 0;
                if (auto *s = dynamic_cast<TrpStretcheable *>(v)) s->LayoutMode = 2;
            }
            v->Height = std::max(0, PrintedHeight - v->Top);
            printItem(it);
        }
    }
    m_splitting = m_partContinues = false;
    for (SplitItem &it : run.items) {
        it.v->Top = it.top;
        it.v->Height = it.height;
        if (auto *s = dynamic_cast<TrpStretcheable *>(it.v)) s->LayoutMode = 0;
    }
    for (auto &[v, old] : run.heights) v->Height = old;
    m_split.reset();
    if (printRest) P->PrintY += PrintedHeight;
}
