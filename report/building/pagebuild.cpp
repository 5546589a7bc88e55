/*
 * Builds prepared pages from a page template. InitBuild sorts the template's views into bands by
 * kind, position and cross strip, links headers, footers, groups and child bands, and checks that
 * the page leaves room. BuildPage prints the title and headers and walks the data levels through
 * runLevel. runLevel queues bands, so a header or group prints only together with what follows it.
 * The page ends with the summary and the page footers. NewPage and NewColumn put in the furniture
 * of a break and the repeated headers. In recording mode the walk is stored as Steps, which Replay
 * prints later and stops part way through when a band's Print asks it to. Everything shares
 * PrintY, FreshY, ContentSinceNewPage, Column and OffsetX.
 */
#include "report/building/pagebuild.h"

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/script/scriptengine.h"

namespace {

// Levels 1 and 2 are master and detail data; any other level gives subdetail data.
int dataKindOfLevel(int level) { return level == 1 ? btMasterData : level == 2 ? btDetailData : btSubDetailData; }

// The cross kinds are taken as the unbroken range from btCrossHeader to btCrossFooter.
bool isCrossKind(int kind) { return kind >= btCrossHeader && kind <= btCrossFooter; }

// A bracketed expression standing alone as a view's text: its inside, else "".
QString singleExpression(const TrpView *v)
{
    if (v->Memo.size() != 1) return QString();
    const QString t = v->Memo.first();
    if (t.size() <= 2 || !t.startsWith(QLatin1Char('['))) return QString();
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close < 1) return QString();
    // For "[Customer.Name]" this gives "Customer.Name"; several lines, or brackets inside, give
    // "".
    const QString inner = t.mid(1, close - 1);
    if (inner.contains(QLatin1Char('[')) || inner.contains(QLatin1Char(']'))) return QString();
    return inner;
}

} // namespace

// Gives null for a null page, or for a page whose build is not a TrpPageBuild.
TrpPageBuild *rpPageBuild(TrpPage *page) { return page ? dynamic_cast<TrpPageBuild *>(page->Build.get()) : nullptr; }

TrpPageBuild::TrpPageBuild(TrpPage *page, TrpReport *report) : Page(page), Report(report) {}

TrpPageBuild::~TrpPageBuild()
{
    // bands end the use of their data sources in their own order
    while (!m_bands.empty()) m_bands.pop_back();
}

// ---------------------------------------------------------------- margins

int TrpPageBuild::LeftMargin() const { return Parent ? Parent->LeftMargin() : Page->LeftMarginUsed(); }
// A nested build takes its margins and edges from the build that holds it.
int TrpPageBuild::TopMargin() const { return Parent ? Parent->TopMargin() : Page->TopMarginUsed(); }
int TrpPageBuild::RightEdge() const { return Parent ? Parent->RightEdge() : Page->RightEdge(); }

int TrpPageBuild::ColumnRight() const
{
    if (Parent) return Parent->ColumnRight();
    if (Page->Columns <= 1) return RightEdge();
    // With a left margin of 20, columns 100 wide, a gap of 10 and Column 1, the right edge is 20 +
    // 110 + 100 = 230.
    return LeftMargin() + Column * (Page->ColumnWidth + Page->ColumnGap) + Page->ColumnWidth;
}

int TrpPageBuild::BottomEdge() const
{
    if (Parent) return Parent->BottomEdge();
    // The -1 of an unprepared page counts as no footer here.
    return Page->BottomEdgeOfPaper() - std::max(0, PageFooterHeight());
}

int TrpPageBuild::PageFooterHeight() const
{
    if (TrpBand *pf = Slot(btPageFooter); pf && pf->View) return pf->Height;
    // Gives -1 before preparation, so callers can tell "not known yet" from "no footer".
    return Prepared ? 0 : -1;
}

int TrpPageBuild::ColumnFooterHeight() const
{
    // Set while the summary's column footer prints, so that no room is kept for another one.
    if (NoRepeatHeaders) return 0;
    TrpBand *cf = Slot(btColumnFooter);
    return cf && cf->View && cf->Visible ? cf->Height : 0;
}

TrpBand *TrpPageBuild::MasterDataBand() const { return Slot(btMasterData); }

TrpBand *TrpPageBuild::FindDataBand(const QString &name) const
{
    const QString n = name.trimmed();
    if (n.isEmpty()) return nullptr;
    for (const auto &b : m_bands)
        if (b->IsData() && b->View && b->Name.compare(n, Qt::CaseInsensitive) == 0) return b.get();
    return nullptr;
}

TrpBand *TrpPageBuild::AggregateOwner(const TrpBand *showBand) const
{
    const TrpBand *b = showBand;
    // Climbs from a child band to the band it hangs from, stopping after 100 steps so that a cycle
    // cannot loop.
    for (int guard = 0; b && b->Kind == btChild && b->ParentBand && guard < 100; ++guard) b = b->ParentBand;
    if (!b) return MasterDataBand();
    switch (b->Kind) {
    // The header or footer of a data level totals over the data band it is linked to.
    case btMasterHeader: case btMasterFooter: case btDetailHeader: case btDetailFooter:
    case btSubDetailHeader: case btSubDetailFooter:
        if (b->DataLink) return b->DataLink;
        break;
    case btMasterData: case btDetailData: case btSubDetailData:
        return const_cast<TrpBand *>(b);
    case btCrossFooter: case btCrossHeader:
        // Cross headers and footers total over the cross data band.
        if (TrpBand *cd = Slot(btCrossData)) return cd;
        break;
    case btGroupFooter:
    case btGroupHeader:
        // A group belongs to the data band whose Groups list holds it, or holds the header whose
        // footer it is.
        for (const auto &d : m_bands)
            for (TrpBand *g : d->Groups)
                if (g == b || g->FooterLink == b) return d.get();
        break;
    default: break;
    }
    // Anything unmatched totals over the master data band, which may be null.
    return MasterDataBand();
}

// ---------------------------------------------------------------- set-up

void TrpPageBuild::Restart(bool finalPass)
{
    for (const auto &b : m_bands) {
        // Only the final pass clears the memos' last values.
        if (finalPass)
            for (TrpView *v : b->Views)
                if (auto *m = dynamic_cast<TrpMemoView *>(v)) m->LastValue.clear();
        b->Restart(finalPass);
    }
    // Queue, steps, overflow and counters go back to how a fresh build starts them.
    m_queue.clear();
    Steps.clear();
    ReplayPos = 0;
    OverflowBand = nullptr;
    AfterOverflow.clear();
    ForceFit = false;
    NoRepeatHeaders = false;
    LastPrinted = nullptr;
    CurrentNo = 1;
    CrossColumn = 1;
}

void TrpPageBuild::InitBuild()
{
    if (Prepared) {
        // the final pass of a two-pass report goes over the bands of the
        // first, each page as a one-pass build would start it
        Restart(true);
        return;
    }
    if (Page->PageType == ptDialog) {
        // no windows here: a dialog page only runs its script
        if (!Page->PrintScript.isEmpty()) Report->RunScript(Page->PrintScript, Page);
        return;
    }
    // setUpBands must run before the checks: checkCycles needs the child links and checkRoom needs
    // the slots and ColumnWidth.
    m_bands.clear();
    Slots.fill(nullptr);
    setUpBands();
    checkCycles();
    checkRoom();
    CurrentNo = 1;
    CrossColumn = 1;
    Prepared = true;
}

void TrpPageBuild::setUpBands()
{
    std::vector<TrpView *> views;
    for (const auto &v : Page->Views()) {
        // Every view is detached from any earlier band before makeBands assigns owners again.
        v->InPreparedPage = true;
        v->OwnerBand = nullptr;
        v->OwnerPage = Page;
        views.push_back(v.get());
    }
    // Only the outermost build shifts views to its margins.
    if (!Parent) moveViewsToMargins();
    makeBands(views);
    linkHeadersAndFooters();
    linkCrossSources();
    linkChildBands();
    nestGroups();
    if (Page->Columns <= 0) Page->Columns = 1;
    // With a right edge of 200, a left margin of 20, 2 columns and a gap of 10, each column is
    // (180 - 10) / 2 = 85 wide.
    Page->ColumnWidth = (RightEdge() - LeftMargin() - (Page->Columns - 1) * Page->ColumnGap) / Page->Columns;
}

// Views stand where they were laid out on the page, and only bands flow from
// the top margin: with margins changed since, every view moves by the change
// (the restored template gets its places back after the build). A text
// reaching past the right margin ends at it (a title centred on the page
// stays on the paper); one set to the right (date, page number) moves back.
void TrpPageBuild::moveViewsToMargins()
{
    if (!Page->DesignedMargins) return;
    const int dx = Page->DesignShiftX(), dy = Page->DesignShiftY();
    const int left = Page->LeftMarginUsed(), right = Page->RightEdge();
    for (const auto &v : Page->Views()) {
        v->Left += dx;
        v->Top += dy;
        // Aligned views take their place from the margins themselves.
        const bool aligned = v->BandAlign != baNone && v->BandAlign != baTop && v->BandAlign != baBottom;
        // Band views, aligned views and views that end inside the right edge stay as they are.
        if (v->TypeCode == rpgtBand || aligned || v->Left + v->Width <= right) continue;
        auto *memo = dynamic_cast<TrpMemoView *>(v.get());
        // A right-aligned memo lying wholly past the edge moves back to end at it, but never
        // starts left of the left margin; any other view that starts inside the margins is cut to
        // end at the edge.
        if (v->Left >= right && memo && (memo->Alignment & 7) == rptaRight)
            v->Left = std::max(left, right - v->Width);
        else if (v->Left < right)
            v->Width = right - v->Left;
    }
}

// The bands of the page from its band views, each with the views inside it;
// what lies on no band goes to the band of kind btNone.
void TrpPageBuild::makeBands(const std::vector<TrpView *> &views)
{
    auto bandViewsOf = [&](int kind) {
        std::vector<TrpBandView *> out;
        for (TrpView *v : views)
            if (auto *bv = dynamic_cast<TrpBandView *>(v); bv && bv->BandType() == kind) out.push_back(bv);
        // The stable sort keeps the template order for views with equal tops.
        std::stable_sort(out.begin(), out.end(), [](const TrpBandView *a, const TrpBandView *b) { return a->Top < b->Top; });
        return out;
    };
    auto attach = [&](TrpBand *band) {
        const int top = band->Top, bottom = band->Top + band->Height;
        // Two passes attach a band's subreport views after all its other views; each view's Top
        // then becomes relative to the band.
        for (int pass = 0; pass < 2; ++pass)
            for (TrpView *v : views) {
                if (v->OwnerBand || dynamic_cast<TrpBandView *>(v)) continue;
                if ((v->TypeCode == rpgtSubReport) != (pass == 1)) continue;
                // A view goes to the first band, in the order the bands are made, whose range
                // holds its top; a top equal to the band's bottom is outside it.
                if (v->Top >= top && v->Top < bottom) {
                    v->OwnerBand = band;
                    v->Top -= top;
                    band->Views.push_back(v);
                }
            }
    };

    // cross bands: vertical strips; the views across them are their cells
    for (int kind : {btCrossHeader, btCrossData, btCrossFooter}) {
        const auto list = bandViewsOf(kind);
        if (list.empty()) continue;
        // Only the first band view of each cross kind makes a strip.
        TrpBandView *bv = list.front();
        m_bands.push_back(std::make_unique<TrpBand>(kind, this));
        TrpBand *b = m_bands.back().get();
        b->AssignView(bv);
        Slots[size_t(kind)] = b;
        b->LastOfKind = b;
        // A source list with ';' names per-row sources, which linkCrossSources resolves.
        if (!bv->DataSource().contains(QLatin1Char(';'))) b->SetDesignedSource();
        for (TrpView *v : views) {
            if (v->OwnerBand || dynamic_cast<TrpBandView *>(v) || v->TypeCode == rpgtSubReport) continue;
            // Views lying wholly inside the strip's width become its cells, with Left relative to
            // the strip; this runs before any row band takes views.
            if (v->Left >= b->Left && v->Left + v->Width <= b->Left + b->Width) {
                v->OwnerBand = b;
                v->Left -= b->Left;
                b->Views.push_back(v);
            }
        }
    }
    std::set<TrpView *> rowCells;
    auto attachCrossCells = [&](TrpBand *band) {
        if (isCrossKind(band->Kind)) return;
        const int top = band->Top, bottom = band->Top + band->Height;
        for (int kind : {btCrossHeader, btCrossData, btCrossFooter})
            if (TrpBand *c = Slot(kind))
                for (TrpView *v : c->Views)
                    if (!rowCells.count(v) && v->Top >= top && v->Top < bottom) {
                        rowCells.insert(v);
                        v->Top -= top;
                        band->Views.push_back(v);
                        band->HasCrossCells = true;
                    }
    };

    // Bands of one kind form a chain in top order. The slot holds the first band, and the first
    // band's LastOfKind tracks the newest.
    for (int kind = 0; kind < rpBandKindCount; ++kind) {
        if (kind == btNone || isCrossKind(kind)) continue;
        TrpBand *prev = nullptr;
        for (TrpBandView *bv : bandViewsOf(kind)) {
            m_bands.push_back(std::make_unique<TrpBand>(kind, this));
            TrpBand *b = m_bands.back().get();
            b->AssignView(bv);
            if (prev) {
                prev->NextOfKind = b;
                b->PrevOfKind = prev;
            } else {
                Slots[size_t(kind)] = b;
            }
            prev = b;
            if (Slots[size_t(kind)]) Slots[size_t(kind)]->LastOfKind = b;
            b->SetDesignedSource();
            attach(b);
            attachCrossCells(b);
        }
    }
    // views on no band
    m_bands.push_back(std::make_unique<TrpBand>(btNone, this));
    TrpBand *none = m_bands.back().get();
    Slots[btNone] = none;
    none->Name = QStringLiteral("None");
    for (TrpView *v : views)
        if (!v->OwnerBand && !dynamic_cast<TrpBandView *>(v)) {
            v->OwnerBand = none;
            none->Views.push_back(v);
        }
}

void TrpPageBuild::linkHeadersAndFooters()
{
    // headers and footers of the three data levels
    for (int data : {btMasterData, btDetailData, btSubDetailData}) {
        // The header kind is taken as the one just before the data kind, and the footer kind as
        // the one just after. A header links to the first data band of the chain that starts at or
        // below its bottom.
        for (TrpBand *h = Slot(data - 1); h; h = h->NextOfKind)
            for (TrpBand *band = Slot(data); band; band = band->NextOfKind)
                if (band->Top >= h->Top + h->Height) {
                    // above a band of a chain: the header of the band that leads it
                    TrpBand *d = band->ChainLead();
                    // A chain lead already linked keeps its first header.
                    if (!d->HeaderLink) {
                        d->HeaderLink = h;
                        h->DataLink = d;
                    }
                    break;
                }
        for (TrpBand *f = Slot(data + 1); f; f = f->NextOfKind) {
            TrpBand *above = nullptr;
            for (TrpBand *d = Slot(data); d; d = d->NextOfKind)
                if (d->Top + d->Height <= f->Top) above = d;
            // below a chain: the footer of the band that leads it
            if (above) above = above->ChainLead();
            if (above && !above->FooterLink) {
                above->FooterLink = f;
                f->DataLink = above;
            }
        }
    }
    // group headers and footers, from the inside out
    {
        std::vector<TrpBand *> headers, footers;
        for (TrpBand *g = Slot(btGroupHeader); g; g = g->NextOfKind) headers.push_back(g);
        for (TrpBand *g = Slot(btGroupFooter); g; g = g->NextOfKind) footers.push_back(g);
        size_t f = 0;
        // Headers are paired from the lowest up with footers from the highest down. With headers
        // G1, G2 and footers F1, F2, G2 gets F1 and G1 gets F2; any extra headers or footers stay
        // unlinked.
        for (auto h = headers.rbegin(); h != headers.rend() && f < footers.size(); ++h, ++f) {
            (*h)->FooterLink = footers[f];
            footers[f]->DataLink = *h;
        }
    }
}

void TrpPageBuild::linkCrossSources()
{
    // row-specific cross sources: "Band=source;Band2=source2"
    if (TrpBand *cd = Slot(btCrossData); cd && cd->View && cd->View->DataSource().contains(QLatin1Char(';'))) {
        for (const QString &item : SplitList(cd->View->DataSource())) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            // Items without a band name before '=' are skipped.
            if (eq <= 0) continue;
            const QString bandName = item.left(eq).trimmed();
            for (const auto &b : m_bands)
                if (b->Kind >= btMasterHeader && b->Kind <= btChild && b->View
                    && b->Name.compare(bandName, Qt::CaseInsensitive) == 0) {
                    bool owned = false;
                    try {
                        // Every row band of the named kinds that matches the name gets the
                        // resolved source; an error is raised again under the cross band's name.
                        b->CrossDataSource = Report->Host().Resolve(item.mid(eq + 1).trimmed(), owned);
                    } catch (const kv::Error &e) {
                        throw TrpObjectFailure(cd->Name, {item}, e.message());
                    }
                    b->OwnsCrossDataSource = owned;
                }
        }
    }
}

void TrpPageBuild::linkChildBands()
{
    // child bands
    for (const auto &b : m_bands) {
        if (!b->View || b->View->ChildBand.trimmed().isEmpty()) continue;
        for (const auto &c : m_bands)
            if (c->View && c->Name.compare(b->View->ChildBand.trimmed(), Qt::CaseInsensitive) == 0) {
                b->ChildBand = c.get();
                if (!c->ParentBand) c->ParentBand = b.get();
                break;
            }
    }
}

void TrpPageBuild::nestGroups()
{
    // groups of the data bands, outermost first
    if (MasterDataBand()) {
        // Groups are nested only when a master data band exists. A header names its data band in
        // Master, otherwise the master data band is used, and the earlier header in top order is
        // the outer group.
        for (TrpBand *g = Slot(btGroupHeader); g; g = g->NextOfKind) {
            TrpBand *owner = FindDataBand(g->View ? g->View->Master : QString());
            if (!owner) owner = MasterDataBand();
            // a band of a chain has no records of its own: the group is its lead's
            owner = owner->ChainLead();
            if (!owner->Groups.empty()) {
                owner->Groups.back()->InnerGroup = g;
                g->OuterGroup = owner->Groups.back();
            }
            owner->Groups.push_back(g);
        }
    }
}

void TrpPageBuild::checkCycles()
{
    for (const auto &b : m_bands) {
        std::set<const TrpBand *> seen;
        // Each band follows its own chain of child bands; reaching a band a second time raises the
        // error.
        for (const TrpBand *c = b.get(); c; c = c->ChildBand) {
            if (!seen.insert(c).second)
                throw kv::Error(
                    kv::uiText("The child bands of \"%1\" lead back to a band already printed").arg(b->Name));
        }
    }
}

void TrpPageBuild::checkRoom()
{
    const QString name = Page->Name;
    // The page must have width and height between its margins, its fixed bands must leave room
    // above the bottom edge, and multiple columns must each have a positive width.
    if (RightEdge() - LeftMargin() <= 0 || Page->BottomEdgeOfPaper() - TopMargin() <= 0)
        throw kv::Error(kv::uiText("The page \"%1\" has no room between its margins").arg(name));
    int furniture = 0;
    for (int kind : {btPageHeader, btColumnHeader, btColumnFooter})
        if (TrpBand *b = Slot(kind); b && b->View) furniture += b->Height;
    if (TopMargin() + furniture >= BottomEdge())
        throw kv::Error(kv::uiText("The headers and footers of the page \"%1\" leave no room for data").arg(name));
    if (Page->Columns > 1 && Page->ColumnWidth <= 0)
        throw kv::Error(kv::uiText("The columns of the page \"%1\" do not fit across it").arg(name));
}

// ---------------------------------------------------------------- aggregates and field links

void TrpPageBuild::PrepareAggregates()
{
    if (Page->PageType == ptDialog) return;
    // direct field links of views that show one data field
    for (const auto &v : Page->Views()) {
        // Links are cleared on every call; band views and text-only memos never get one.
        v->FieldDataSet = nullptr;
        v->FieldName.clear();
        if (dynamic_cast<TrpBandView *>(v.get())) continue;
        if (v->TypeCode == rpgtMemo && (v->Flags & rpmfTextOnly)) continue;
        const QString expr = singleExpression(v.get());
        if (expr.isEmpty()) continue;
        TrpFieldSource *source = nullptr;
        QString field;
        TrpDataDictionary &dictionary = Report->Dictionary();
        if (dictionary.HasVariable(expr)) {
            // a variable that stands for a data field links to that field
            if (!dictionary.CachedField(expr, source, field)) continue;
        } else {
            // Without a dot the expression is no field reference and gets no link.
            if (!expr.contains(QLatin1Char('.'))) continue;
            ResolveFieldReference(expr, &Report->Host(), source, field);
        }
        if (source && !field.isEmpty()) {
            v->FieldDataSet = source;
            v->FieldName = field;
        }
    }

    // For each data level, the footer kinds whose totals can run over that level; detail footers
    // appear only from level 2 on and subdetail footers only at level 3.
    static const std::vector<int> kinds[3] = {{btPageFooter, btColumnFooter, btMasterFooter, btGroupFooter, btReportSummary},
                                              {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btGroupFooter, btReportSummary},
                                              {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btSubDetailFooter,
                                               btGroupFooter, btReportSummary}};
    TrpEngine &engine = rpEngine();
    // The calls of one text, registered with the object that holds them.
    auto collect = [&](TrpBand *data, TrpBand *b, const TrpObject *holder, const QStringList &text, bool script,
                       bool perColumn = false) {
        QStringList calls;
        // The splitter collects the aggregate calls in the text, reading it as a script or as memo
        // text.
        TAggregateFunctionsSplitter splitter(&Report->Dictionary().VariableList, calls);
        if (script) splitter.SplitScript(engine.Interpreter(), text);
        else splitter.SplitMemo(text);
        if (calls.isEmpty()) return true;
        // While Collecting is set, the Collect fields tell the engine which data band, shown band
        // and holder the calls belong to.
        Report->Collecting = true;
        Report->CollectDataBand = data;
        Report->CollectShowBand = b;
        Report->CollectHolder = holder;
        Report->CollectHolderText = text;
        Report->CollectPerColumn = perColumn;
        bool ok = true;
        try {
            for (const QString &call : calls) engine.Calculate(call);
        } catch (const kv::Error &e) {
            // A kv::Error is reported against its holder, and false stops the whole preparation.
            Report->Fail(e, holder, text);
            ok = false;
        }
        Report->Collecting = false;
        Report->CollectHolder = nullptr;
        Report->CollectHolderText.clear();
        Report->CollectPerColumn = false;
        return ok;
    };
    auto visit = [&](TrpBand *data, TrpBand *b) {
        // The band's own script first, then its views.
        if (!collect(data, b, b->View, b->PrintScript, true)) return false;
        for (TrpView *v : b->Views) {
            // the row's cross cells total too: the header's cell once for
            // the row, a column's cell for its column (the strip of totals
            // at the row's end is the cross footer's own)
            const int owner = v->OwnerBand ? v->OwnerBand->Kind : -1;
            const bool perColumn = v->OwnerBand != b && owner == btCrossData;
            if (v->OwnerBand != b && owner != btCrossHeader && !perColumn) continue;
            // A cross footer totals only its own views, not the row cells laid over it.
            if (b->Kind == btCrossFooter && v->OwnerBand != b) continue;
            if (!collect(data, b, v, v->Memo, false, perColumn) || !collect(data, b, v, v->PrintScript, true, perColumn))
                return false;
        }
        return true;
    };
    // The cross footer totals over the cross data band.
    if (TrpBand *cd = Slot(btCrossData); cd && Slot(btCrossFooter))
        if (!visit(cd, Slot(btCrossFooter))) return;
    for (int level = 1; level <= 3; ++level) {
        // Each level's walk stops at the first band that has no data source.
        for (TrpBand *d = Slot(dataKindOfLevel(level)); d && d->DataSource; d = d->NextOfKind) {
            for (int kind : kinds[level - 1]) {
                TrpBand *first = Slot(kind);
                if (!first) continue;
                int guard = 0;
                // The first band of a kind is followed through its child chain, bounded by the
                // guard.
                for (TrpBand *c = first; c && guard < rpBandKindCount * 64; c = c->ChildBand, ++guard)
                    if (!visit(d, c)) return;
                // Later bands of the kind are visited without their child bands.
                for (TrpBand *o = first->NextOfKind; o; o = o->NextOfKind)
                    if (!visit(d, o)) return;
            }
        }
    }
}

// ---------------------------------------------------------------- building

void TrpPageBuild::addPreparedPage()
{
    Report->EMFPages().AddPage(*Page);
    ++Breaks;
    // PageNo becomes the zero-based index of the page just added.
    Report->PageNo = Report->EMFPages().Count() - 1;
    Report->FireBeginPage(Report->PageNo);
}

void TrpPageBuild::ShowBand(TrpBand *band)
{
    if (!band || Report->Stopped()) return;
    if (Recording) {
        // Recording only stores the band as step 0 and prints nothing.
        Steps.push_back({band, 0});
        // a group header stands for its group from now on
        if (band->Kind == btGroupHeader && !band->Condition.isEmpty()) {
            try {
                // The group's value is stored now, so that conditionChanged compares later records
                // against it.
                band->LastConditionValue = rpEngine().Parser().EvaluatePostfix(band->Condition);
                band->HasLastCondition = true;
            } catch (const kv::Error &e) {
                band->FailCondition(e);
            }
        }
        return;
    }
    band->Print();
}

void TrpPageBuild::RecordSteps()
{
    Steps.clear();
    ReplayPos = 0;
    OverflowBand = nullptr;
    AfterOverflow.clear();
    Recording = true;
    NoRepeatHeaders = false;
    LastPrinted = nullptr;
    try {
        ShowBand(Slot(btReportTitle));
        ShowBand(Slot(btColumnHeader));
        PrepareAggregates();
        const int deepest = Slot(btSubDetailData) ? 3 : Slot(btDetailData) ? 2 : 1;
        runLevel(1, deepest);
        ShowBand(Slot(btReportSummary));
    } catch (...) {
        // Recording is switched off whether the walk ends normally or throws.
        Recording = false;
        throw;
    }
    Recording = false;
}

bool TrpPageBuild::Replay()
{
    while (ReplayPos < Steps.size()) {
        if (Report->Stopped()) return false;
        const Step s = Steps[ReplayPos];
        switch (s.Action) {
        // Step 0 prints a band, 1 starts its source at the first record, 2 moves it to the next
        // record, and 3 ends a record of a chain.
        case 0:
            if (TrpBand *over = OverflowBand) {
                // the step printed in part: its subreports go on here
                if (over->ContinueOverflow()) return true;
                std::vector<Step> after;
                after.swap(AfterOverflow);
                Steps.insert(Steps.begin() + std::ptrdiff_t(ReplayPos + 1), after.begin(), after.end());
            } else if (s.Band->Print()) {
                // A band whose Print returns true pauses the replay at this step, which is tried
                // again on the next call.
                return true;
            }
            break;
        case 3:
            s.Band->EndChainRecord();
            break;
        case 1:
            if (s.Band->DataSource) s.Band->DataSource->First();
            s.Band->LineNo = 1;
            s.Band->LineThroughNo = 1;
            break;
        default:
            if (s.Band->DataSource) s.Band->DataSource->Next();
            ++Report->LaidOut;
            ++CurrentNo;
            ++s.Band->LineThroughNo;
            ++s.Band->LineNo;
            break;
        }
        ++ReplayPos;
        // ForceFit applies to one step only.
        ForceFit = false;
    }
    // what follows the subreport goes below its last row of band columns
    if (LastPrinted) LastPrinted->CloseColumnRow();
    return false;
}

void TrpPageBuild::BuildPage()
{
    TrpReport *R = Report;
    TrpEMFPages &pages = R->EMFPages();
    const bool manual = bool(R->OnManualBuild);

    if (!R->PrintIfEmpty) {
        bool empty = true;
        // Without a master data band or a source, the page counts as empty and nothing is built; a
        // source that fails to open counts as empty too.
        if (TrpBand *m = MasterDataBand(); m && m->DataSource) {
            try {
                m->DataSource->First();
                empty = m->DataSource->Eof();
            } catch (const kv::Error &) {
                empty = true;
            }
        }
        if (empty) return;
    }

    NoRepeatHeaders = false;
    m_idlePages = 0;
    m_laidOutAtPage = R->LaidOut;
    if (!Page->PrintScript.isEmpty()) R->RunScript(Page->PrintScript, Page);
    bool continuing = R->ContinuesOnLastPage(*Page);
    // The page does not continue on the last page when the saved position is at or past the saved
    // bottom.
    if (continuing && R->SavedY >= R->SavedBottom) continuing = false;
    // The saved bottom is kept only when a footer has already printed on that page.
    PrintBottom = continuing && R->SavedFooterDone ? R->SavedBottom : BottomEdge();
    Column = 0;
    OffsetX = LeftMargin();
    LastPrinted = nullptr;
    if (continuing) {
        R->PageNo = pages.Count() - 1;
        PrintY = R->SavedY;
        // -1 keeps every position on the page from counting as the fresh top.
        FreshY = -1;
        ContentSinceNewPage = true;
    } else {
        R->FooterDonePage = -1;
        addPreparedPage();
        PrintY = TopMargin();
        // The overlay and the views on no band come first, and the fresh top lies below them.
        ShowBand(Slot(btOverlay));
        ShowBand(Slot(btNone));
        FreshY = PrintY;
        ContentSinceNewPage = false;
    }

    const int before = pages.Count(), breaksBefore = Breaks;
    // a title that runs into the next column starts it where the title began
    ColumnTopY = PrintY;
    if (!manual) ShowBand(Slot(btReportTitle));
    // The page header prints only when the title did not start a new page, since NewPage prints
    // its own.
    if (pages.Count() == before) {
        if (TrpBand *ph = Slot(btPageHeader); ph && ph->OnFirstPage()) ShowBand(ph);
        // the column the title ran into printed its header already
        if (Breaks == breaksBefore) {
            ColumnTopY = PrintY;
            ShowBand(Slot(btColumnHeader));
        }
        if (!ContentSinceNewPage) FreshY = PrintY;
    }

    if (!manual && !R->Stopped()) {
        // The final pass of a two-pass report keeps the totals prepared in the first pass.
        if (!(R->TwoPass() && R->FinalPass())) PrepareAggregates();
        const int deepest = Slot(btSubDetailData) ? 3 : Slot(btDetailData) ? 2 : 1;
        runLevel(1, deepest);
    }
    if (LastPrinted) LastPrinted->CloseColumnRow();

    if (manual) {
        R->OnManualBuild(Page);
    } else {
        // The summary's column footer reserves no further room, and breaks in it repeat no
        // headers.
        NoRepeatHeaders = true;
        ShowBand(Slot(btColumnFooter));
        ShowBand(Slot(btReportSummary));
        NoRepeatHeaders = false;
    }
    // Ending in a later column saves the bottom edge as the position, so a page that would
    // continue starts a new page instead.
    R->SavedY = Column > 0 ? BottomEdge() : PrintY;
    R->SavedBottom = PrintBottom;
    Column = 0;
    OffsetX = LeftMargin();
    R->SavedFooterDone = false;
    if (!manual) {
        TrpBand *pf = Slot(btPageFooter);
        // The page footer prints here only on a page it allows: the first page, if permitted
        // there, or the last page.
        if (pf && pf->View && ((R->PageNo == 0 && pf->OnFirstPage()) || pf->OnLastPage())) {
            PrintPageFooters(true);
            R->FooterDonePage = R->PageNo;
            R->SavedFooterDone = true;
        }
    }
    R->FireEndPage(R->PageNo);
    // PageNo is left one past the last page's index.
    R->PageNo = pages.Count();
    LastPrinted = nullptr;
}

bool TrpPageBuild::conditionChanged(TrpBand *g)
{
    // A group with no stored value always counts as changed; an empty condition never changes; a
    // failed evaluation is reported and counts as unchanged.
    if (!g->HasLastCondition) return true;
    if (g->Condition.isEmpty()) return false;
    try {
        const TrpValue now = rpEngine().Parser().EvaluatePostfix(g->Condition);
        return rpCompare(now, g->LastConditionValue, TrpRelation::Ne).toInteger() != 0;
    } catch (const kv::Error &e) {
        g->FailCondition(e);
        return false;
    }
}

void TrpPageBuild::printQueue()
{
    std::vector<TrpBand *> waiting;
    // Swapped out, so bands queued while these print wait in the new queue.
    waiting.swap(m_queue);
    for (TrpBand *b : waiting)
        if (b->Exists()) ShowBand(b);
}

void TrpPageBuild::runLevel(int level, int deepest)
{
    TrpReport *R = Report;
    for (TrpBand *B = Slot(dataKindOfLevel(level)); B; B = B->NextOfKind) {
        if (!B->DataSource) continue;
        // A script may give B another source while its records are walked:
        // the walk goes on with the band's source as it stands (the one it
        // gave up stays alive until the walk ends); none left ends the walk.
        TrpSourceWalk walk(B);
        TrpDataset *checked = nullptr;
        // The end-of-data check runs once for each source the band holds, including a source a
        // script swaps in.
        auto source = [&]() -> TrpDataset * {
            TrpDataset *src = B->DataSource;
            if (src && src != checked) {
                if (!src->CanEnd())
                    throw kv::Error(kv::uiText("The data source \"%1\" of the band \"%2\" has no end of data")
                                        .arg(src->Name(), B->Name));
                checked = src;
            }
            return src;
        };
        auto atEnd = [&] {
            TrpDataset *src = source();
            return !src || src->Eof();
        };
        source()->First();
        if (Recording) Steps.push_back({B, 1});
        B->LineNo = 1;
        B->LineThroughNo = 1;
        // Group line numbers restart at 0. When records exist, the groups and the header are
        // queued, not printed, and the footer's totals start.
        for (TrpBand *g : B->Groups) g->LineNo = g->LineThroughNo = 0;
        if (!atEnd()) {
            for (TrpBand *g : B->Groups) {
                ++g->LineNo;
                ++g->LineThroughNo;
                queue(g);
            }
            queue(B->HeaderLink);
            if (B->FooterLink) B->FooterLink->InitAggregates();
        }
        while (!atEnd() && !R->Stopped()) {
            queue(B);
            // Bands marked to print with an empty subset print at once.
            if (B->PrintIfSubsetEmpty) printQueue();
            bool counts = true;
            if (level < deepest) {
                runLevel(level + 1, deepest);
                // Bands still queued after the inner level mean its records printed none of them.
                // B is then printed anyway or dropped, and a dropped B does not count as a line.
                if (!m_queue.empty()) {
                    if (B->PrintIfSubsetEmpty) {
                        printQueue();
                    } else {
                        auto it = std::find(m_queue.begin(), m_queue.end(), B);
                        if (it != m_queue.end()) m_queue.erase(it);
                        counts = false;
                    }
                }
            } else {
                printQueue();
            }
            if (R->Stopped()) break;
            if (TrpDataset *src = source()) src->Next();
            ++R->LaidOut;

            // group change: the outermost group whose condition moved
            const bool ended = atEnd();
            TrpBand *changed = nullptr;
            for (TrpBand *g : B->Groups)
                if (ended || conditionChanged(g)) {
                    changed = g;
                    break;
                }
            if (changed) {
                // footers print with the values of the group's last record,
                // when the source can go back to it
                TrpDataset *stepped = nullptr;
                // The source steps back, so that footers see the values of the group's last
                // record; a failed step leaves it where it is.
                if (TrpDataset *src = source(); src && !ended && src->CanStepBack()) {
                    try {
                        src->Prior();
                        stepped = src;
                    } catch (const kv::Error &) {
                        stepped = nullptr;
                    }
                }
                const auto pos = std::find(B->Groups.begin(), B->Groups.end(), changed);
                // Footers are queued innermost first, down to the changed group. With groups A, B,
                // C and B changed, the footers go C then B, and the headers B then C are queued
                // again.
                for (auto g = B->Groups.rbegin(); g != B->Groups.rend() && *g != changed; ++g) {
                    queue((*g)->FooterLink);
                    (*g)->LineNo = 0;
                    if ((*g)->FooterLink) (*g)->FooterLink->LineNo = 0;
                }
                queue(changed->FooterLink);
                printQueue();
                if (!ended) {
                    // forward again on the source it stepped back on, when
                    // the footers' scripts left it to the band
                    if (stepped && stepped == B->DataSource) stepped->Next();
                    if (changed->FormNewPage && changed->Visible) NewPage();
                    for (auto g = pos; g != B->Groups.end(); ++g) {
                        ++(*g)->LineNo;
                        ++(*g)->LineThroughNo;
                        queue(*g);
                    }
                    // Reset to 0 so that the count below makes it 1 for the first record of the
                    // new group.
                    B->LineNo = 0;
                }
            }
            if (Recording) {
                Steps.push_back({B, 2});
            } else if (counts) {
                ++CurrentNo;
                ++B->LineThroughNo;
                ++B->LineNo;
                if (!atEnd() && B->FormNewPage && B->Visible) NewPage();
            }
        }
        // With bands still waiting, the footer is skipped and the last waiting band is dropped.
        if (m_queue.empty()) ShowBand(B->FooterLink);
        else m_queue.pop_back();
    }
}

namespace {

// Headers that start a new page while they are printed on a new page would do
// so for ever.
class BreakDepth
{
public:
    BreakDepth(int &depth, const QString &pageName) : m_depth(depth)
    {
        // A fifth nested break throws. The depth goes back to 0 so that a later build starts
        // clean.
        if (++m_depth > 4) {
            m_depth = 0;
            throw kv::Error(kv::uiText("The headers of the page \"%1\" do not fit on it").arg(pageName));
        }
    }
    // Never goes below 0, even after the reset done by the throw.
    ~BreakDepth() { if (m_depth > 0) --m_depth; }
    BreakDepth(const BreakDepth &) = delete;
    BreakDepth &operator=(const BreakDepth &) = delete;

private:
    int &m_depth;
};

// Counts the levels of a region while it runs, however it is left.
class Nesting
{
public:
    explicit Nesting(int &depth) : m_depth(depth) { ++m_depth; }
    ~Nesting() { --m_depth; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;

private:
    int &m_depth;
};

} // namespace

void TrpPageBuild::NewPage()
{
    if (Subreport) return;   // the band that holds the subreport breaks the page
    BreakDepth depth(m_breakDepth, Page->Name);
    TrpReport *R = Report;
    // Tracks how many pages in a row pass with no record laid out.
    if (R->LaidOut != m_laidOutAtPage) {
        m_laidOutAtPage = R->LaidOut;
        m_idlePages = 0;
    } else if (++m_idlePages > kMaxIdlePages) {
        // whatever the template holds, the pages stay bounded by its data
        m_idlePages = 0;
        const QString band = R->CurBand ? R->CurBand->Name : QString();
        throw kv::Error(
            kv::uiText("The report page \"%1\" cannot be laid out: %2 pages in a row hold only what every page repeats (band \"%3\"). Building stopped.")
                .arg(Page->Name, QString::number(kMaxIdlePages), band));
    }
    R->Progress(R->EMFPages().Count() + 1);
    // what ends this page goes below a row of band columns, from its left
    if (LastPrinted) LastPrinted->CloseColumnRow();
    Nesting repeating(Repeating);
    // The order matters: the column footer and the pending page footers close this page, then the
    // overlay, the page header and the column header start the next.
    if (!NoRepeatHeaders) ShowBand(Slot(btColumnFooter));
    PrintPageFooters(false);
    PrintBottom = BottomEdge();
    addPreparedPage();
    R->FooterDonePage = -1;
    ShowBand(Slot(btOverlay));
    PrintY = TopMargin();
    // FreshY is set again after each repeated band, so "fresh" means just below what every page
    // repeats.
    FreshY = PrintY;
    ContentSinceNewPage = false;
    ShowBand(Slot(btPageHeader));
    ColumnTopY = PrintY;
    ShowBand(Slot(btColumnHeader));
    FreshY = PrintY;
    BreakY = PrintY;
    ContentSinceNewPage = false;
}

void TrpPageBuild::NewColumn(TrpBand *band)
{
    if (Subreport) return;
    // a band of a chain breaks as the band that leads it, under its header
    if (band) band = band->ChainLead();
    BreakDepth depth(m_breakDepth, Page->Name);
    Nesting repeating(Repeating);
    if (LastPrinted) LastPrinted->CloseColumnRow();
    // Columns are used up first; only the last column starts a new page.
    if (Column < Page->Columns - 1) {
        // the summary's break: the column's footer has printed already
        if (!NoRepeatHeaders) ShowBand(Slot(btColumnFooter));
        ++Column;
        ++Breaks;
        // from the page's edge: a row of band columns may have moved it
        OffsetX = LeftMargin() + Column * (Page->ColumnWidth + Page->ColumnGap);
        // Every column starts at the same height as the first one did on this page.
        PrintY = ColumnTopY;
        ShowBand(Slot(btColumnHeader));
        FreshY = PrintY;
        ContentSinceNewPage = false;
    } else {
        NewPage();
    }
    // What the page repeats leaves it as empty as it was: a band that does
    // not fit under the repeated headers never fits under them on a later page.
    const bool fresh = !ContentSinceNewPage && PrintY <= FreshY;
    if (!NoRepeatHeaders) {
        // Repeating group headers print down to the breaking band itself, which is excluded.
        for (TrpBand *g = Slot(btGroupHeader); g && g != band; g = g->NextOfKind)
            if (g->RepeatHeader()) {
                g->InRepeat = true;
                ShowBand(g);
                g->InRepeat = false;
            }
    }
    if (band && band->IsData() && band->HeaderLink && band->HeaderLink->RepeatHeader()) {
        TrpBand *h = band->HeaderLink;
        h->InRepeat = true;
        ShowBand(h);
        h->InRepeat = false;
    }
    if (fresh) {
        FreshY = PrintY;
        ContentSinceNewPage = false;
    }
    // BreakY marks where the content after the break begins.
    BreakY = PrintY;
}

void TrpPageBuild::PrintPageFooters(bool forceFirst)
{
    TrpReport *R = Report;
    Column = 0;
    OffsetX = LeftMargin();
    TrpBand *pf = Slot(btPageFooter);
    const int count = R->EMFPages().Count();
    // The first page gets footers here only when forced or when the footer allows it there. From
    // PageNo 2 with 5 pages, footers print on pages 2, 3 and 4, skipping a page already done, and
    // PageNo ends at 4.
    if (R->PageNo != 0 || forceFirst || (pf && pf->OnFirstPage())) {
        for (int i = std::max(0, R->PageNo); i < count; ++i) {
            R->PageNo = i;
            if (i == R->FooterDonePage) continue;
            R->FireEndPage(i);
            ShowBand(pf);
        }
    }
    R->PageNo = std::max(0, count - 1);
}

void TrpPageBuild::PrintBandByName(const QString &name)
{
    // A band shown from a script shown from a script...: each level prints a
    // band, so the nesting is kept well inside the stack.
    static int nesting = 0;
    constexpr int kMaxNesting = 64;
    // the name as written, or quoted as a text ('Extra') or a name ("Extra")
    QString n = UnquoteName(name.trimmed());
    // Single quotes come off only when something lies between them.
    if (n.size() > 2 && n.startsWith(QLatin1Char('\'')) && n.endsWith(QLatin1Char('\''))) n = n.mid(1, n.size() - 2);
    // The first band with a view and a matching name is shown, searched by kind and then along
    // each chain; the counter is restored even when showing it throws.
    for (int kind = 0; kind < rpBandKindCount; ++kind)
        for (TrpBand *b = Slot(kind); b; b = b->NextOfKind)
            if (b->View && b->Name.compare(n, Qt::CaseInsensitive) == 0) {
                if (nesting >= kMaxNesting)
                    throw kv::Error(kv::uiText("The band \"%1\" is shown from scripts nested too deeply").arg(b->Name));
                ++nesting;
                try {
                    ShowBand(b);
                } catch (...) {
                    --nesting;
                    throw;
                }
                --nesting;
                return;
            }
    throw kv::Error(kv::uiText("The page \"%1\" has no band \"%2\" to show").arg(Page->Name, n));
}

void TrpPageBuild::EndBuild()
{
    // The first pass of a two-pass report keeps its bands for the final pass, which InitBuild
    // restarts.
    if (Report->TwoPass() && !Report->FinalPass()) return;
    m_bands.clear();
    Slots.fill(nullptr);
    m_queue.clear();
    Prepared = false;
}
