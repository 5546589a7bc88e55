#include "report/building/band.h"

#include <algorithm>
#include <climits>

#include "platform/text.h"
#include "report/building/datasource.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/script/scriptengine.h"

namespace {

bool keepsTop(int kind) { return kind == btPageFooter || kind == btOverlay || kind == btNone; }

// Bands printed outside the data flow: they never break a page.
bool isFurniture(int kind)
{
    return kind == btPageHeader || kind == btPageFooter || kind == btOverlay || kind == btColumnHeader
           || kind == btColumnFooter || kind == btNone;
}

} // namespace

QString rpBandKindName(int kind) { return LoadEngineString(55077 + kind); }

TrpBand::TrpBand(int kind, TrpPageBuild *page) : Kind(kind), Page(page) {}

TrpBand::~TrpBand()
{
    if (View && View->BuiltBand == this) View->BuiltBand = nullptr;
    releaseDataSource();
}

void TrpBand::releaseDataSource()
{
    if (CrossDataSource) {
        TrpDataset *cs = CrossDataSource;
        CrossDataSource = nullptr;
        try {
            cs->Exit();
        } catch (const kv::Error &) {
            // Called while unwinding a build too: the build's own error is the one shown.
        }
        if (OwnsCrossDataSource) delete cs;
        OwnsCrossDataSource = false;
    }
    m_retired.clear();
    if (!DataSource) return;
    TrpDataset *ds = DataSource;
    DataSource = nullptr;
    try {
        ds->Exit();
    } catch (const kv::Error &) {
        // the data set may be gone already; nothing more to give back
    }
    if (OwnsDataSource) delete ds;
    OwnsDataSource = false;
}

void TrpBand::EndWalk()
{
    if (m_walks > 0) --m_walks;
    if (m_walks == 0) m_retired.clear();
}

void TrpBand::AssignView(TrpBandView *view)
{
    View = view;
    view->BuiltBand = this;
    Memo = view->Memo;
    PrintScript = view->PrintScript;
    Left = view->Left;
    Top = view->Top;
    Width = view->Width;
    Height = view->Height;
    Flags = view->Flags;
    Visible = view->Visible;
    Name = view->Name;
    Stretched = Flags & rpbfStretched;
    FormNewPage = Flags & rpbfFormNewPage;
    PrintIfSubsetEmpty = Flags & rpbfPrintIfSubsetEmpty;
    Breaked = Flags & rpbfBreaked;
    PrintChildIfInvisible = Flags & rpbfPrintChildIfInvisible;
}

void TrpBand::Restart(bool asDesigned)
{
    if (View && asDesigned) {
        Left = View->Left;
        Top = View->Top;
        Width = View->Width;
        Height = View->Height;
        Visible = View->Visible;
        Breaked = View->Flags & rpbfBreaked;
        // the source the view names, unless a script changed it
        const QString designed = View->DataSource();
        if (Kind == btGroupHeader) Condition = TrpParser::ToPostfix(designed);
        else if (!designed.contains(QLatin1Char(';')) && designed.trimmed() != m_sourceText) SetDesignedSource();
    }
    for (TrpAggregate &a : Aggregates) a.Reset();
    HasLastCondition = false;
    LastConditionValue = TrpValue();
    ColumnNo = 1;
    LineNo = LineThroughNo = 1;
    CrossMax = 0;
    MeasuredHeight = -1;
    NewPageRequests = NewColumnRequests = 0;
    KeepPosition = SkipScript = InRepeat = false;
    m_chainWaits = false;
    m_rowBreaks = -1;
    m_columnsDone = 0;
    if (DataSource) DataSource->First();
}

void TrpBand::SetDesignedSource()
{
    if (!View) return;
    const QString text = View->DataSource();
    try {
        SetDataSource(text);
    } catch (const TrpObjectFailure &) {
        throw;
    } catch (const kv::Error &e) {
        throw TrpObjectFailure(Name, {text}, e.message());
    }
}

void TrpBand::SetDataSource(const QString &text)
{
    if (Kind == btGroupHeader) {
        Condition = TrpParser::ToPostfix(text);
        return;
    }
    if (text.contains(QLatin1Char(';'))) return;
    const QString t = text.trimmed();
    // the source it already walks: a script setting it on every record
    // leaves the walk where it stands
    if (DataSource && !t.isEmpty() && t == m_sourceText) return;
    TrpDataset *next = nullptr;
    bool owned = false;
    TrpReport *report = Page->Report;
    if (!t.isEmpty()) {
        next = report->Host().Resolve(t, owned);   // may raise: the band keeps its source
    } else if (Kind == btMasterData && report->ReportType == rtSimple && report->Dataset()) {
        next = report->Dataset();
        next->Init();
    }
    TrpDataset *old = DataSource;
    const bool ownedOld = OwnsDataSource;
    DataSource = next;
    OwnsDataSource = owned;
    m_sourceText = t;
    if (!old || old == next) return;
    // a count given while its records are walked goes on from the record
    // the walk stands on (a count given on every record ends too)
    if (m_walks > 0 && owned && ownedOld) next->RecordIndex = old->RecordIndex;
    try {
        old->Exit();
    } catch (const kv::Error &) {
        // given up: nothing more to hand back to it
    }
    if (!ownedOld) return;
    // a walk under way may still stand on it: it goes when the walk ends
    if (m_walks > 0) m_retired.emplace_back(old);
    else delete old;
}

bool TrpBand::Exists() const { return View != nullptr || (Kind == btNone && !Views.empty()); }

TrpBand *TrpBand::ChainLead() const
{
    auto *self = const_cast<TrpBand *>(this);
    if (!IsData() || DataSource) return self;
    for (TrpBand *b = PrevOfKind; b; b = b->PrevOfKind)
        if (b->DataSource) return b;
    return self;
}

const TrpBand *TrpBand::CountingBand() const
{
    const TrpBand *b = this;
    for (int guard = 0; guard < 100; ++guard) {
        if (b->Kind == btChild && b->ParentBand) b = b->ParentBand;
        else if (TrpBand *lead = b->ChainLead(); lead != b) b = lead;
        else break;
    }
    return b;
}

bool TrpBand::ownColumns() const
{
    // a chain's record is one cell of its lead's columns
    return View && View->Columns > 1 && IsData() && !m_inChain && !LeadsChain() && ChainLead() == this;
}

// ---------------------------------------------------------------- measuring

int TrpBand::emptyPageRoom() const
{
    if (Page->Subreport) return 0;
    const int top = Page->FreshY >= 0 ? Page->FreshY : Page->TopMargin();
    return bottomRoom() - top - 2;
}

int TrpBand::calcHeight(TrpView *v, TrpStretcheable *s)
{
    try {
        return s->CalcHeight();
    } catch (const kv::Error &e) {
        rpObjects().CurView = v;
        Page->Report->Fail(e, v, v->Memo);
        return 0;
    }
}

int TrpBand::heightOnPages(TrpView *v, TrpStretcheable *s)
{
    const int h = calcHeight(v, s);
    auto *memo = dynamic_cast<TrpMemoView *>(v);
    const int room = emptyPageRoom();
    if (!memo || h <= 0 || room <= 0 || (memo->Alignment & rptaVertical) || memo->ExpandedMemo.isEmpty()
        || memo->MinHeight() <= room)
        return h;
    // Each line taller than an empty page prints clipped on a page of its
    // own: the memo reaches the end of the page its last line starts on.
    const qint64 first = v->Top > 0 ? v->Top % room : 0;
    return int(std::min<qint64>(rpMaxExtent, qint64(memo->ExpandedMemo.size()) * room - first));
}

int TrpBand::stretchedHeight()
{
    int h = Height;
    for (TrpView *v : Views) {
        auto *s = dynamic_cast<TrpStretcheable *>(v);
        if (!s || v->OwnerBand != this) continue;
        h = std::max(h, v->Top + heightOnPages(v, s));
    }
    if (!HasCrossCells || Kind == btPageFooter) return h;
    // a cross-tab row is as tall as its tallest cell in any column
    TrpPageBuild *P = Page;
    auto measureCells = [&](TrpBand *c) {
        for (TrpView *v : Views)
            if (auto *s = dynamic_cast<TrpStretcheable *>(v); s && v->OwnerBand == c) {
                h = std::max(h, v->Top + heightOnPages(v, s));
                s->LayoutMode = 0;
            }
    };
    const int savedColumn = P->CrossColumn;
    if (TrpBand *ch = P->Slot(btCrossHeader)) measureCells(ch);
    if (TrpBand *cd = P->Slot(btCrossData)) {
        // a cell's script may give the strip another source: the walk goes on with it
        TrpSourceWalk walk(cd);
        auto source = [&] { return cd->DataSource ? cd->DataSource : CrossDataSource; };
        TrpDataset *src = source();
        if (src && !(Kind == btMasterFooter && src->Eof())) {
            P->CrossColumn = 1;
            src->First();
            while ((src = source()) && !src->Eof() && !P->Report->Stopped()) {
                measureCells(cd);
                ++P->CrossColumn;
                if ((src = source())) src->Next();
            }
        }
    }
    if (TrpBand *cf = P->Slot(btCrossFooter)) measureCells(cf);
    P->CrossColumn = savedColumn;
    return h;
}

int TrpBand::MeasureHeight()
{
    if (LeadsChain()) {
        // the chain's record: each band as tall as it is for this record
        int h = 0;
        for (TrpBand *b = this; b && (b == this || !b->DataSource); b = b->NextOfKind)
            if (b->Visible) {
                b->MeasuredHeight = b->Stretched ? b->stretchedHeight() : b->Height;
                h += b->MeasuredHeight;
            }
        return h;
    }
    const int h = Stretched ? stretchedHeight() : Height;
    MeasuredHeight = std::max(MeasuredHeight, h);
    return h;
}

int TrpBand::bottomRoom() const { return Page->PrintBottom - Page->ColumnFooterHeight(); }

bool TrpBand::CheckFit(int top, int height, bool noBreak)
{
    if (Kind == btColumnFooter || Page->Subreport) return false;
    if (Page->PrintBottom >= top + height + Page->ColumnFooterHeight()) return false;
    // A fresh page that still cannot hold the band: breaking again would make
    // empty pages for ever; the band prints where it is.
    if (!Page->ContentSinceNewPage && Page->PrintY <= Page->FreshY && !noBreak) return false;
    if (!noBreak) Page->NewColumn(this);
    return true;
}

// ---------------------------------------------------------------- printing

bool TrpBand::Print()
{
    TrpReport *report = Page->Report;
    TrpPageBuild *P = Page;
    const bool savedBreaked = Breaked;
    TrpBand *savedBand = report->CurBand;
    report->CurBand = this;
    rpObjects().CurView = View;
    MeasuredHeight = -1;
    NewPageRequests = NewColumnRequests = 0;
    KeepPosition = false;
    m_columnsDone = 0;   // a new record (or a band's print) adds its columns anew
    report->FireBeginBand(this);

    if (P->LastPrinted && P->LastPrinted != this) P->LastPrinted->CloseColumnRow();

    if (!SkipScript && !PrintScript.isEmpty()) report->RunScript(PrintScript, View);
    SkipScript = false;
    if (report->Stopped()) {
        Breaked = savedBreaked;
        report->CurBand = savedBand;
        return false;
    }
    const int yBefore = P->PrintY;
    for (int i = 0; i < NewPageRequests; ++i) {
        P->Column = std::max(0, P->Page->Columns - 1);
        P->NewColumn(this);
    }
    for (int i = 0; i < NewColumnRequests; ++i) P->NewColumn(this);
    if (KeepPosition && (NewPageRequests || NewColumnRequests)) P->PrintY = yBefore;
    NewPageRequests = NewColumnRequests = 0;

    bool result = false;
    if (Visible) {
        if (Kind == btColumnHeader) P->ColumnTopY = P->PrintY;
        if (Kind == btPageFooter) Top = P->PrintBottom;
        if (Exists()) {
            bool printedByBreak = false;
            MeasuredHeight = std::max(MeasuredHeight, Height);
            if (!keepsTop(Kind) && Kind != btColumnFooter) {
                const int h = MeasureHeight();
                // what every page or column prints again cannot go on over
                // pages: it fits, or the build stops and says so
                const bool repeats = Kind == btPageHeader || Kind == btColumnHeader || InRepeat;
                if (repeats) Breaked = false;
                const bool fresh = !P->ContentSinceNewPage && P->PrintY <= P->FreshY;
                if (P->Subreport) {
                    // inside another page's band: the owner starts the new
                    // page, unless the subreport stands at the top of an
                    // empty one, which no later page betters
                    if (P->PrintY + h > bottomRoom() && !P->ForceFit && !fresh) {
                        report->FireEndBand(this);
                        Breaked = savedBreaked;
                        report->CurBand = savedBand;
                        return true;
                    }
                    // taller than what a page leaves it: split across the
                    // pages its owner starts (a chain's bands each for itself)
                    if (!LeadsChain()) Breaked = P->PrintY + h > bottomRoom();
                } else if (LeadsChain()) {
                    // the record moves whole where an empty page holds it;
                    // a taller one goes on band by band
                    if (!Breaked && !fresh && P->PrintY + h > bottomRoom() && h <= emptyPageRoom() + 2) {
                        P->NewColumn(this);
                        result = true;
                    }
                } else {
                    result = makeRoom(h, repeats, printedByBreak);
                }
            }
            if (printedByBreak) {
            } else if (LeadsChain()) {
                printChain();
            } else {
                PrintViews();
                if (P->OverflowBand) {
                    if (ChildBand) P->AfterOverflow.push_back({ChildBand, 0});
                } else if (ChildBand) {
                    ChildBand->Print();
                }
                if (!IsData() && Kind != btGroupHeader && FormNewPage) P->NewPage();
            }
            if (P->Subreport && P->OverflowBand) result = true;
        }
    } else {
        if (PrintChildIfInvisible && ChildBand) ChildBand->Print();
        if (IsData()) Accumulate();
    }

    // breaks asked for by the scripts of the band's objects come after the band
    if (Visible && (NewPageRequests || NewColumnRequests) && !P->Subreport && !report->Stopped()) {
        const int pages = NewPageRequests, columns = NewColumnRequests;
        NewPageRequests = NewColumnRequests = 0;
        for (int i = 0; i < pages; ++i) {
            P->Column = std::max(0, P->Page->Columns - 1);
            P->NewColumn(nullptr);
        }
        for (int i = 0; i < columns; ++i) P->NewColumn(nullptr);
    }

    if (!InRepeat) {
        if (Kind == btPageFooter) {
            if (report->EMFPages().Count() == report->PageNo + 1) InitAggregates();
        } else {
            InitAggregates();
        }
    }
    report->FireEndBand(this);
    Breaked = savedBreaked;
    report->CurBand = savedBand;
    return result;
}

bool TrpBand::makeRoom(int h, bool repeats, bool &printedByBreak)
{
    TrpPageBuild *P = Page;
    TrpReport *report = P->Report;
    if (P->PrintY + h <= bottomRoom() || Breaked) return false;
    // headers come back on every page: one taller than the page never ends
    auto tooTall = [&] {
        return kv::Error(kv::uiText("The header \"%1\" does not fit on the page \"%2\"").arg(Name, P->Page->Name));
    };
    if (!P->ContentSinceNewPage && P->PrintY <= P->FreshY) {
        if (repeats) throw tooTall();
        Breaked = true;   // taller than an empty page: split it
        return false;
    }
    const int pagesBefore = report->EMFPages().Count();
    P->NewColumn(this);
    // the new page or column printed its own header at its top
    if (Kind == btColumnHeader || (Kind == btPageHeader && report->EMFPages().Count() != pagesBefore))
        printedByBreak = true;
    else if (P->PrintY + h > bottomRoom() && repeats) throw tooTall();
    else if (P->PrintY + h > bottomRoom()) Breaked = true;
    return true;
}

void TrpBand::printChain()
{
    TrpPageBuild *P = Page;
    const int yBefore = P->PrintY, breaksBefore = P->Breaks;
    auto inChain = [this](const TrpBand *b) { return b == this || !b->DataSource; };
    int rest = 0;   // what the bands still to print take
    bool printed = false;
    for (TrpBand *b = this; b && inChain(b); b = b->NextOfKind)
        if (b->Visible) rest += b->MeasuredHeight;
    for (TrpBand *b = this; b && inChain(b) && !P->Report->Stopped(); b = b->NextOfKind) {
        if (!b->Visible) continue;
        // after an overflow handed up, the rest prints when it is over
        if (P->OverflowBand) {
            P->AfterOverflow.push_back({b, 0});
            continue;
        }
        const bool savedBreaked = b->Breaked;
        if (P->PrintY + rest > bottomRoom()) {
            // what is left of the record does not fit: each band as a band of its own
            bool unused = false;
            const bool over = P->PrintY + b->MeasuredHeight > bottomRoom();
            if (P->Subreport && over && (printed || (!P->ForceFit && P->PrintY > P->FreshY))) {
                // inside another page's band: the rest waits for the page its
                // owner starts (a fresh page is fresh for the record's first band only)
                m_chainWaits = true;
                P->OverflowBand = this;
                P->AfterOverflow.push_back({b, 0});
                continue;
            }
            if (P->Subreport) b->Breaked = b->Breaked || over;
            else b->makeRoom(b->MeasuredHeight, false, unused);
        }
        b->m_inChain = true;
        b->PrintViews();
        b->m_inChain = false;
        printed = true;
        b->Breaked = savedBreaked;
        rest -= b->MeasuredHeight;
        // a band's child follows it, in the record's cell
        if (b->ChildBand) {
            if (P->OverflowBand) {
                P->AfterOverflow.push_back({b->ChildBand, 0});
            } else {
                P->LastPrinted = nullptr;   // the record's row of columns stays open
                b->ChildBand->Print();
            }
        }
        P->LastPrinted = this;
    }
    if (!View || View->Columns <= 1) return;
    // a record that overflowed takes its cell once its last band printed
    if (P->OverflowBand) P->AfterOverflow.push_back({this, 3});
    else endColumnRecord(P->Breaks != breaksBefore ? P->BreakY : yBefore);
}

void TrpBand::EndChainRecord()
{
    if (!View || View->Columns <= 1) return;
    endColumnRecord(Page->BreakY);
    Page->LastPrinted = this;
}

void TrpBand::PrintViews()
{
    TrpPageBuild *P = Page;
    TrpBand *savedBand = P->Report->CurBand;
    P->Report->CurBand = this;
    const int savedTop = Top;
    const bool keeps = keepsTop(Kind);
    if (!keeps) Top = P->PrintY;
    const int breaksBefore = P->Breaks, yBefore = P->PrintY;
    if (!isFurniture(Kind) && !InRepeat) P->ContentSinceNewPage = true;

    std::vector<std::pair<TrpView *, int>> heights;
    m_toBottom.clear();
    if (Stretched) {
        if (MeasuredHeight < 0) MeasureHeight();
        const int h = MeasuredHeight;
        // the row's own views and its cross cells reach the row's bottom
        for (TrpView *v : Views) {
            if (v->TypeCode == rpgtSubReport || !dynamic_cast<TrpStretcheable *>(v)) continue;
            if (v->OwnerBand != this
                && !(HasCrossCells && v->OwnerBand && v->OwnerBand->Kind >= btCrossHeader
                     && v->OwnerBand->Kind <= btCrossFooter))
                continue;
            if ((v->Flags & rpflStretched) && v->Height > 0) {
                heights.emplace_back(v, v->Height);
                v->Height = h - v->Top;
                m_toBottom.push_back(v);
            }
        }
        PrintedHeight = h;
        // what stands at its own place (a page footer) never breaks the page
        if (!Breaked && !keeps) {
            CheckFit(Top, h, false);
            Top = P->PrintY;
        }
        if (Breaked) {
            PrintSplit();
        } else {
            PrintPlain();
            if (!keeps && !m_subreportRan) P->PrintY += h;
        }
    } else {
        if (!keeps && !Breaked) {
            CheckFit(Top, Height, false);
            Top = P->PrintY;
        }
        if (Breaked) {
            PrintedHeight = std::max(MeasuredHeight, Height);
            PrintSplit();
        } else {
            PrintPlain();
            if (!keeps && !m_subreportRan) P->PrintY += Height;
        }
    }

    if (m_split) {
        // waits for the page its owner starts: the views stand as designed
        // meanwhile, the rest goes on from where the parts stopped
        m_split->heights = std::move(heights);
        waitForPage();
    } else {
        for (auto &[v, old] : heights) v->Height = old;
        if (ownColumns()) endColumnRecord(P->Breaks != breaksBefore ? P->BreakY : yBefore);
    }
    P->LastPrinted = this;
    Top = savedTop;
    if (IsData()) Accumulate();
    P->Report->CurBand = savedBand;
}

void TrpBand::endColumnRecord(int partTop)
{
    TrpPageBuild *P = Page;
    const bool joins = P->LastPrinted == this && ColumnNo > 1 && m_rowBreaks == P->Breaks;
    if (!joins) {
        // a row begins where the record (or its last part) printed
        ColumnNo = 1;
        ColumnStartX = P->OffsetX;
        m_rowTop = partTop;
        m_rowBottom = P->PrintY;
        m_rowBreaks = P->Breaks;
    }
    m_rowBottom = std::max(m_rowBottom, P->PrintY);
    ++ColumnNo;
    if (ColumnNo > View->Columns) {
        P->OffsetX = ColumnStartX;
        P->PrintY = m_rowBottom;
        ColumnNo = 1;
    } else {
        // the next record prints beside this one
        P->OffsetX = ColumnStartX + (View->ColumnWidth + View->ColumnGap) * (ColumnNo - 1);
        P->PrintY = m_rowTop;
    }
}

void TrpBand::CloseColumnRow()
{
    if (ColumnNo <= 1) return;
    TrpPageBuild *P = Page;
    // a row left behind on another page or column is closed there
    if (m_rowBreaks == P->Breaks) {
        P->OffsetX = ColumnStartX;
        P->PrintY = std::max(P->PrintY, m_rowBottom);
    }
    ColumnNo = 1;
    if (P->LastPrinted == this) P->LastPrinted = nullptr;
}

void TrpBand::PrintView(TrpView *v) { printCell(v, 0); }

void TrpBand::setCellPlace(TrpView *v, int dx)
{
    TrpReport *report = Page->Report;
    v->Left += dx;
    v->Top += Top;
    rpObjects().CurView = v;
    TrpBandPlace &place = report->CellPlace;
    place = TrpBandPlace{};
    place.Top = Top;
    place.Height = Stretched || Breaked ? PrintedHeight : Height;
    place.Cross = v->OwnerBand && v->OwnerBand != this && v->OwnerBand->Kind >= btCrossHeader
                  && v->OwnerBand->Kind <= btCrossFooter;
    place.CellLeft = dx;
    place.CellWidth = place.Cross ? v->OwnerBand->Width : 0;
    place.ShiftX = dx;
    place.ShiftY = Top;
    place.Split = m_splitting;
    place.Views = &Views;
    report->CellView = v;
}

std::unique_ptr<TrpView> TrpBand::laidOutCell(TrpView *v, int x)
{
    TrpReport *report = Page->Report;
    const int savedLeft = v->Left, savedTop = v->Top;
    const TrpView *savedCell = report->CellView;
    const int dx = x + Page->OffsetX - Page->LeftMargin();
    setCellPlace(v, dx);
    std::unique_ptr<TrpView> copy;
    try {
        if (auto *memo = dynamic_cast<TrpMemoView *>(v)) {
            memo->CalcHeight();   // its script and its text for this column
            copy = memo->LaidOutCopy();
        } else {
            if (!v->PrintScript.isEmpty()) report->RunScript(v->PrintScript, v);
            if (v->Visible) copy = v->CopyView();
        }
    } catch (const kv::Error &e) {
        report->Fail(e, v, v->Memo);
    }
    report->CellView = savedCell;
    v->Left = savedLeft;
    v->Top = savedTop;
    if (auto *s = dynamic_cast<TrpStretcheable *>(v)) s->LayoutMode = 0;
    if (!copy) return copy;
    // back in the strip, to follow the row wherever its parts go
    copy->Left -= dx;
    copy->Top -= Top;
    if (copy->BandAlign == baWidth && v->OwnerBand) {
        copy->Left = 0;
        copy->Width = v->OwnerBand->Width;
    }
    if (copy->BandAlign != baBottom) copy->BandAlign = baNone;
    return copy;
}

void TrpBand::printCell(TrpView *v, int shiftX)
{
    TrpReport *report = Page->Report;
    // the report's own content, not what the pages repeat
    const bool content = !isFurniture(Kind) && !InRepeat && Page->Repeating == 0;
    if (report->IsFirstPass() && !Breaked) {
        if (content) ++report->LaidOut;   // laid out, if not written, in a first pass
        auto *s = dynamic_cast<TrpStretcheable *>(v);
        if (s && s->LayoutMode != 0) {
            s->LayoutMode = 0;
            return;
        }
        if (!v->PrintScript.isEmpty()) report->RunScript(v->PrintScript, v);
        return;
    }
    const int savedLeft = v->Left, savedTop = v->Top;
    const TrpView *savedCell = report->CellView;
    setCellPlace(v, shiftX + Page->OffsetX - Page->LeftMargin());
    auto *memo = dynamic_cast<TrpMemoView *>(v);
    if (memo) memo->Written = false;
    try {
        report->EMFPages().AppendView(report->PageNo, *v);
    } catch (const kv::Error &e) {
        report->CellView = savedCell;
        v->Left = savedLeft;
        v->Top = savedTop;
        report->Fail(e, v, v->Memo);
        return;
    }
    report->CellView = savedCell;
    v->Left = savedLeft;
    v->Top = savedTop;
    // a part that only carries a frame on is no progress
    if (content && (!m_partContinues || (memo && memo->LinesDrawn > 0))) ++report->LaidOut;
    // once per memo: printed whole or as its first part, and only when written
    if (memo && memo->Written && !m_partContinues) {
        for (size_t k = 0; k < report->Watchers.size(); ++k) report->Watchers[k]->Notify(v);
    }
}

bool TrpReport::PrintingBandPlace(const TrpView *view, TrpBandPlace &place) const
{
    if (!IsBuilding() || !view) return false;
    if (view == CellView) {
        place = CellPlace;
        return true;
    }
    // measured, not printed: the view stands where it was designed in its band
    if (!view->OwnerBand || !CurBand) return false;
    place = TrpBandPlace{};
    place.Views = &view->OwnerBand->Views;
    return true;
}

void TrpBand::subreportsAfterSplit()
{
    for (size_t i = 0; i < Views.size(); ++i)
        if (Views[i]->TypeCode == rpgtSubReport && Views[i]->OwnerBand == this && Views[i]->Visible) {
            printSubreports(i, true, true);
            return;
        }
}

void TrpBand::PrintPlain()
{
    m_subreportRan = false;
    bool printedViews = false;
    for (size_t i = 0; i < Views.size(); ++i) {
        TrpView *v = Views[i];
        if (Page->Report->Stopped()) return;
        if (v->OwnerBand != this) continue;
        if (v->TypeCode == rpgtSubReport) {
            if (!v->Visible) continue;
            // the row's cells stand beside it before its subreports go on
            // to later pages
            if (HasCrossCells) PrintCross();
            printSubreports(i, printedViews);
            return;
        }
        PrintView(v);
        printedViews = true;
    }
    if (HasCrossCells) PrintCross();
}

void TrpBand::printSubreports(size_t first, bool afterViews, bool belowSplit)
{
    TrpPageBuild *P = Page;
    TrpReport *R = P->Report;
    // below a split the subreports keep their places among themselves only
    int shift = 0;
    if (belowSplit) {
        shift = INT_MAX;
        for (size_t i = first; i < Views.size(); ++i)
            if (Views[i]->TypeCode == rpgtSubReport && Views[i]->OwnerBand == this) shift = std::min(shift, Views[i]->Top);
        if (shift == INT_MAX) shift = 0;
    }
    m_subAdvance = belowSplit ? 0 : MeasuredHeight;
    m_subBandBottom = belowSplit ? P->PrintY : std::max(0, P->PrintY + Height);
    m_subViewsBottom = belowSplit ? P->PrintY : P->PrintY + std::max(Height, MeasuredHeight);
    m_subBreaksBefore = P->Breaks;
    m_subs.clear();
    for (size_t i = first; i < Views.size(); ++i) {
        auto *view = dynamic_cast<TrpSubReportView *>(Views[i]);
        if (!view || !view->Visible || view->OwnerBand != this) continue;
        TrpPage *page = R->Pages().GetPage(view->TargetPage);
        if (!page || page == P->Page) continue;
        if (!rpPageBuild(page)) page->Build = std::make_unique<TrpPageBuild>(page, R);
        TrpPageBuild *sb = rpPageBuild(page);
        sb->Parent = P;
        sb->Subreport = true;
        TrpPageBuild *savedPage = R->CurPage;
        R->CurPage = sb;
        // every print of a subreport starts its page afresh
        if (!sb->Prepared) sb->InitBuild();
        else sb->Restart(false);
        sb->PrintY = P->PrintY + view->Top - shift;
        sb->PrintBottom = bottomRoom();   // above the column's footer
        sb->OffsetX = P->OffsetX + view->Left;
        ++sb->Breaks;
        sb->BreakY = sb->PrintY;
        // at the top of an empty page, under nothing but headers
        sb->FreshY = !afterViews && P->PrintY <= P->FreshY ? sb->PrintY : -1;
        sb->ContentSinceNewPage = false;
        sb->Column = 0;
        sb->RecordSteps();
        R->CurPage = savedPage;
        m_subs.push_back({sb, false, view->Left});
    }
    m_subreportRan = !m_subs.empty();
    m_subLargest = P->PrintY;
    playSubreports();
}

void TrpBand::restartSubreports()
{
    TrpPageBuild *P = Page;
    m_subLargest = P->PrintY;
    for (SubreportRun &s : m_subs) {
        if (s.finished) continue;
        s.build->PrintY = P->PrintY;
        s.build->PrintBottom = bottomRoom();
        s.build->OffsetX = P->OffsetX + s.left;
        // a new page for the subreport too
        ++s.build->Breaks;
        s.build->BreakY = s.build->PrintY;
        // a whole new page: what does not fit on it never will, so it prints
        s.build->ForceFit = true;
    }
}

bool TrpBand::ContinueOverflow()
{
    Page->OverflowBand = nullptr;
    if (m_chainWaits) {
        // the new page is there: the rest of the chain's record prints on it
        m_chainWaits = false;
        return false;
    }
    if (m_split) {
        resumeSplit();
    } else {
        restartSubreports();
        playSubreports();
    }
    return Page->OverflowBand == this;
}

void TrpBand::playSubreports()
{
    TrpPageBuild *P = Page;
    TrpReport *R = P->Report;
    for (;;) {
        bool allDone = true;
        for (SubreportRun &s : m_subs) {
            if (s.finished) continue;
            TrpPageBuild *savedPage = R->CurPage;
            R->CurPage = s.build;
            const bool over = s.build->Replay();
            R->CurPage = savedPage;
            m_subLargest = std::max(m_subLargest, s.build->PrintY);
            if (over) allDone = false;
            else s.finished = true;
        }
        if (allDone || R->Stopped()) break;
        if (P->Subreport) {
            // a subreport inside a subreport: the page that holds this band
            // has no new page to give; the overflow goes up to its band
            P->OverflowBand = this;
            return;
        }
        SkipScript = true;
        // what ends the column (its footer) goes below the subreports' parts
        int end = m_subLargest;
        if (P->Breaks == m_subBreaksBefore) end = std::max(end, m_subViewsBottom);
        P->PrintY = std::max(P->PrintY, std::min(end, bottomRoom()));
        // on in the next column, or page, as a split band goes on
        P->NewColumn(this);
        restartSubreports();
    }
    for (SubreportRun &s : m_subs) {
        s.build->Steps.clear();
        s.build->ForceFit = false;
    }
    m_subs.clear();
    // the band's own height counts on the page it began on only
    const int advance = P->Breaks == m_subBreaksBefore ? m_subAdvance : 0;
    P->PrintY += std::max(advance, m_subLargest - P->PrintY);
    if (P->Breaks == m_subBreaksBefore && P->PrintY < m_subBandBottom) P->PrintY = m_subBandBottom;
}

void TrpBand::goAcross(int base, int across)
{
    TrpPageBuild *P = Page;
    TrpReport *R = P->Report;
    for (int page = base + 1; page <= base + across; ++page) {
        R->PageNo = page;
        if (page < R->EMFPages().Count()) continue;
        // a page of its own for the row's columns past the right edge
        R->EMFPages().AddPage(*P->Page);
        R->PageNo = R->EMFPages().Count() - 1;
        TrpBand *savedBand = R->CurBand;
        const int y = P->PrintY;
        P->ShowBand(P->Slot(btOverlay));
        TrpBand *ph = P->Slot(btPageHeader);
        if (ph && (R->PageNo > 0 || ph->OnFirstPage())) {
            P->PrintY = P->TopMargin();
            P->ShowBand(ph);
        }
        P->PrintY = y;
        R->CurBand = savedBand;
    }
    R->PageNo = base + across;
}

void TrpBand::walkCross(const std::function<void(int page)> &newPage,
                        const std::function<void(TrpView *cell, int x, int page)> &cell)
{
    TrpPageBuild *P = Page;
    TrpReport *R = P->Report;
    TrpBand *ch = P->Slot(btCrossHeader), *cd = P->Slot(btCrossData), *cf = P->Slot(btCrossFooter);
    TrpBand *savedBand = R->CurBand;
    P->CrossColumn = 1;
    int page = 0;
    auto cells = [&](TrpBand *c, int x) {
        for (TrpView *v : Views)
            if (v->OwnerBand == c && !R->Stopped()) cell(v, x, page);
    };
    // past the right edge of its column the row goes on at the left of the
    // next prepared page (a row in a later column of the page is further right)
    const int shift = P->OffsetX - P->LeftMargin();
    auto fit = [&](int &x, int width) {
        if (x + shift + width <= P->ColumnRight() || x <= P->LeftMargin()) return;
        newPage(++page);
        x = P->LeftMargin();
        if (ch && ch->RepeatHeader()) {
            cells(ch, x);
            x += ch->Width;
        }
    };
    if (R->OnBeginColumn) R->OnBeginColumn(this);
    int x = ch ? ch->Left : cd ? cd->Left : Left;
    if (ch) {
        if (!ch->PrintScript.isEmpty()) R->RunScript(ch->PrintScript, ch->View);
        cells(ch, x);
        x += ch->Width;
    }
    if (cd) {
        // the strip's script may give it another source while its columns
        // are walked: the walk goes on with the strip's source as it stands
        TrpSourceWalk walk(cd);
        std::unique_ptr<TrpUserDataset> virt;
        auto source = [&]() -> TrpDataset * {
            if (virt) return virt.get();
            return cd->DataSource ? cd->DataSource : CrossDataSource;
        };
        TrpDataset *src = source();
        if (Kind == btMasterFooter && (!src || src->Eof())) {
            virt = MakeVirtualDataset(cd->CrossMax);
            src = virt.get();
        }
        const bool holdsCells =
            std::any_of(Views.begin(), Views.end(), [cd](const TrpView *v) { return v->OwnerBand == cd; });
        if (src) {
            src->First();
            int n = 0;
            while ((src = source()) && !src->Eof() && !R->Stopped()) {
                if (!cd->PrintScript.isEmpty()) R->RunScript(cd->PrintScript, cd->View);
                int width = cd->Width;
                if (R->OnPrintColumn) R->OnPrintColumn(P->CrossColumn, width);
                fit(x, width);
                cells(cd, x);
                cd->Accumulate();
                // a data row adds this column's value to the totals of its
                // footers' cells in the same column (once a record, from the
                // row that holds the strip's cells)
                if (IsData() && holdsCells) ChainLead()->AccumulateColumn(P->CrossColumn);
                x += width;
                ++P->CrossColumn;
                ++n;
                if ((src = source())) src->Next();
            }
            cd->CrossMax = std::max(cd->CrossMax, n);
        }
    }
    if (cf) {
        R->CurBand = cf;
        if (!cf->PrintScript.isEmpty()) R->RunScript(cf->PrintScript, cf->View);
        fit(x, cf->Width);
        cells(cf, x);
        cf->InitAggregates();
    }
    R->CurBand = savedBand;
}

void TrpBand::PrintCross()
{
    TrpReport *R = Page->Report;
    const int savedPageNo = R->PageNo;
    walkCross([&](int page) { goAcross(savedPageNo, page); },
              [&](TrpView *v, int x, int page) {
                  R->PageNo = savedPageNo + page;
                  printCell(v, x);
              });
    R->PageNo = savedPageNo;
}

// ---------------------------------------------------------------- script access

bool TrpBand::SetBandProperty(const QString &name, const TrpValue &value)
{
    const QString n = kv::upperCase(name);
    if (n == QLatin1String("LEFT")) Left = rpCoord(value.toInt32());
    else if (n == QLatin1String("TOP")) Top = rpCoord(value.toInt32());
    else if (n == QLatin1String("WIDTH")) Width = rpExtent(value.toInt32());
    else if (n == QLatin1String("HEIGHT")) Height = rpExtent(value.toInt32());
    else if (n == QLatin1String("VISIBLE")) Visible = value.toBool();
    else if (n == QLatin1String("BREAKED")) Breaked = value.toBool();
    else if (n == QLatin1String("CONDITION")) Condition = TrpParser::ToPostfix(value.toText());
    else if (n == QLatin1String("CHILDBAND")) {
        ChildBand = nullptr;
        const QString child = value.toText();
        for (const auto &b : Page->Bands())
            if (b->View && b.get() != this && b->Name.compare(child, Qt::CaseInsensitive) == 0) {
                // a child that leads back here would print for ever
                bool loops = false;
                for (TrpBand *c = b.get(); c; c = c->ChildBand)
                    if (c == this) { loops = true; break; }
                if (!loops) {
                    ChildBand = b.get();
                    b->ParentBand = this;
                }
                break;
            }
        return false;   // the view keeps its name too
    } else if (n == QLatin1String("DATASOURCE")) SetDataSource(value.toText());
    else return false;
    return true;
}

bool TrpBand::GetBandProperty(const QString &name, TrpValue &value)
{
    const QString n = kv::upperCase(name);
    if (n == QLatin1String("LEFT")) value = TrpValue(Left);
    else if (n == QLatin1String("TOP")) value = TrpValue(Top);
    else if (n == QLatin1String("WIDTH")) value = TrpValue(Width);
    else if (n == QLatin1String("HEIGHT")) value = TrpValue(Height);
    else if (n == QLatin1String("VISIBLE")) value = TrpValue(Visible);
    else if (n == QLatin1String("BREAKED")) value = TrpValue(Breaked);
    else if (n == QLatin1String("EOF")) value = TrpValue(DataSource ? DataSource->Eof() : true);
    else return false;
    return true;
}

bool TrpBand::CallBandMethod(const QString &name)
{
    if (!DataSource) return false;
    const QString n = kv::upperCase(name);
    if (n == QLatin1String("NEXT")) DataSource->Next();
    else if (n == QLatin1String("PRIOR")) DataSource->Prior();
    else if (n == QLatin1String("FIRST")) DataSource->First();
    else return false;
    return true;
}
