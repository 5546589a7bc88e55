#pragma once
// A band being built: a horizontal strip of a report page with the views that
// lie on it. It measures itself (stretching views), moves to a new column or
// page when it does not fit, splits across pages, prints its views into the
// current prepared page and keeps the aggregates of the footers it feeds.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "report/core/value.h"
#include "report/model/views.h"
#include "report/script/scriptengine.h"

class TrpDataset;
class TrpPageBuild;
class TrpReport;
class TrpView;
class TrpBandView;
class TrpObject;
namespace kv { class Error; }

// One aggregate kept by a data band for a band that shows it.
struct TrpAggregate
{
    const class TrpBand *ShowBand = nullptr;   // the band whose text holds the call
    TrpAggregateKind Kind = TrpAggregateKind::Sum;
    QString Expression;
    bool CountInvisible = false;               // flag "1"
    // 0: one figure; a cross cell's total holds one figure per column of
    // the row (1, 2...), made from its entry of kPerColumn as records come.
    static constexpr int kPerColumn = -1;
    int Column = 0;
    TrpValue Value;
    int Count = 0;                             // records accumulated since the reset
    // The object whose text holds the call, and that text: a failure is told with them.
    const TrpObject *Holder = nullptr;
    QStringList HolderText;
    void Fail(TrpReport &report, const kv::Error &e) const;

    // Back to no records: MIN starts above every value it can meet.
    void Reset()
    {
        Value = Kind == TrpAggregateKind::Min ? TrpValue(1e300) : TrpValue(0);
        Count = 0;
    }
};

class TrpBand : public TrpBuiltBand
{
public:
    TrpBand(int kind, TrpPageBuild *page);
    ~TrpBand() override;
    TrpBand(const TrpBand &) = delete;
    TrpBand &operator=(const TrpBand &) = delete;

    // Takes memo, script, geometry, flags and name of a band view.
    void AssignView(TrpBandView *view);
    // Its counters and aggregates as new, its data source at its first
    // record; `asDesigned`: also what scripts set on it (place, visibility,
    // source) back as its view has it.
    void Restart(bool asDesigned);
    // The band's data source text (a group header's condition); may raise
    // (the band keeps its source then). The text the source already came
    // from keeps it where it stands. A source replaced while its records are
    // walked stays alive until the walk ends; the walk goes on with the new one.
    void SetDataSource(const QString &text);
    // The source (or condition) the band view names; a failure names the
    // band and that text.
    void SetDesignedSource();
    // A walk over the band's records (or columns) under way: a source the
    // band gives up meanwhile is freed when the last walk ends.
    void BeginWalk() { ++m_walks; }
    void EndWalk();

    // Prints the band with its child; true when the page overflowed before it,
    // or when its subreports handed an overflow up to the page it is on.
    bool Print();
    // Goes on with what overflowed (the rest of a split, or the subreports),
    // at the page's new position; true while it still overflows.
    bool ContinueOverflow();
    int MeasureHeight();
    // Whether the band is printed at all (a view, or the "None" band with views).
    bool Exists() const;
    bool IsData() const { return rpIsDataKind(Kind); }
    // A data band with a source whose next band of the kind has none: it
    // prints that band (and the ones after it without a source) with each record.
    bool LeadsChain() const { return IsData() && DataSource && NextOfKind && !NextOfKind->DataSource; }
    // The band that prints this one with its records: the nearest data band
    // of the kind above with a source, for a band without one; else itself.
    TrpBand *ChainLead() const;
    // The band whose record counters ("LINE#", "LINETHROUGH#") this band
    // shows: a child's parent, a chain's lead; else itself.
    const TrpBand *CountingBand() const;
    // Bit 6 of the flags.
    bool RepeatHeader() const { return (Flags & rpbfRepeatHeader) != 0; }
    bool OnFirstPage() const { return (Flags & rpbfOnFirstPage) != 0; }
    bool OnLastPage() const { return (Flags & rpbfOnLastPage) != 0; }

    // A group condition that cannot be computed: told with the group header
    // and its condition; the build stops.
    void FailCondition(const kv::Error &e);
    // Aggregates.
    void InitAggregates();
    void Accumulate();
    TrpAggregate *FindAggregate(const TrpBand *showBand, TrpAggregateKind kind, const QString &expression,
                                bool countInvisible, int column = 0);
    TrpAggregate &AddAggregate(const TrpBand *showBand, TrpAggregateKind kind, const QString &expression,
                               bool countInvisible, int column = 0);
    // The column figures of the cross cells that total this data band's
    // records, for column `column` of its row as it prints.
    void AccumulateColumn(int column);
    static TrpValue AggregateValue(const TrpAggregate &entry);
    std::vector<TrpAggregate> Aggregates;

    // Script access through the band view.
    bool SetBandProperty(const QString &name, const TrpValue &value) override;
    bool GetBandProperty(const QString &name, TrpValue &value) override;
    bool CallBandMethod(const QString &name) override;

    int Kind;
    TrpPageBuild *Page;
    TrpBandView *View = nullptr;
    std::vector<TrpView *> Views;
    QStringList Memo, PrintScript;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    quint16 Flags = 0;
    bool Stretched = false, FormNewPage = false, PrintIfSubsetEmpty = false, Breaked = false;
    bool PrintChildIfInvisible = false, Visible = true;
    QString Name;

    TrpBand *NextOfKind = nullptr, *PrevOfKind = nullptr, *LastOfKind = nullptr;
    TrpBand *HeaderLink = nullptr, *FooterLink = nullptr, *DataLink = nullptr;
    std::vector<TrpBand *> Groups;              // a data band's group headers, outermost first
    TrpBand *InnerGroup = nullptr, *OuterGroup = nullptr;
    QString Condition;                          // postfix form
    TrpValue LastConditionValue;
    bool HasLastCondition = false;
    TrpBand *ChildBand = nullptr;
    TrpBand *ParentBand = nullptr;               // the band whose child this is

    TrpDataset *DataSource = nullptr;
    bool OwnsDataSource = false;
    TrpDataset *CrossDataSource = nullptr;
    bool OwnsCrossDataSource = false;
    bool HasCrossCells = false;        // the band is a row of a cross-tab
    int CrossMax = 0;

    int LineNo = 1, LineThroughNo = 1;
    int MeasuredHeight = -1, PrintedHeight = 0;
    int ColumnNo = 1, ColumnStartX = 0;
    int NewPageRequests = 0, NewColumnRequests = 0;
    bool KeepPosition = false;
    bool SkipScript = false, InRepeat = false;

    // A chain's record that overflowed inside a subreport has printed its
    // last band: the record takes its cell of the band columns.
    void EndChainRecord();

    // Ends a row of band columns that is still open: the position goes below
    // its tallest record, back at its first column (when the row is on the
    // current page and column).
    void CloseColumnRow();

private:
    QString m_sourceText;   // the text the data source came from
    // The last column whose figures the record being printed added.
    int m_columnsDone = 0;
    int m_walks = 0;
    std::vector<std::unique_ptr<TrpDataset>> m_retired;   // given up while walked
    // A view printed part by part across pages: `top` and `height` as they
    // stood before the split, `x` and `page` for a cross cell (its strip's
    // left and how many prepared pages across the row it prints).
    struct SplitItem
    {
        TrpView *v;
        int top, height;
        bool toBottom;   // reaches the band's bottom: its last part takes the row's end
        bool printed = false, waiting = false;
        bool trailing = false;   // its own content ended, it only follows the row's end
        bool cell = false;
        int x = 0, page = 0;
        int partTop = 0, partHeight = 0;   // where it stands while the split waits
    };
    // A split under way; inside a subreport it waits between parts for the
    // new page its owner starts.
    struct SplitRun
    {
        std::vector<SplitItem> items;
        std::vector<std::unique_ptr<TrpView>> cells;      // the row's cross cells, laid out once
        std::vector<std::pair<TrpView *, int>> heights;   // stretched views' own heights
        int lastBottom = 0;
    };
    std::unique_ptr<SplitRun> m_split;
    void releaseDataSource();
    int stretchedHeight();
    // A view's height for the current record; a failure is told as when
    // the view prints (with its report, name and text) and stops the build.
    int calcHeight(TrpView *view, TrpStretcheable *s);
    // The room a band gets at the top of an empty page (0 inside a subreport).
    int emptyPageRoom() const;
    // A stretchable view's height on the pages it takes.
    int heightOnPages(TrpView *view, TrpStretcheable *s);
    void PrintViews();
    // Moves to a new column or page when `h` does not fit where the band
    // stands, or marks the band to split; true when a new column or page began.
    bool makeRoom(int h, bool repeats, bool &printedByBreak);
    // The chain this band leads, each band at its own height, each split
    // like a band of its own when the chain does not fit an empty page.
    void printChain();
    bool ownColumns() const;
    bool m_inChain = false;   // printed as a part of a chain's record
    bool m_chainWaits = false;   // in a subreport, the rest of its chain's record waits for a new page
    void PrintPlain();
    void PrintCross();
    // Runs the cross columns of the row: each cell with its strip's left and
    // the prepared page across the row it falls on; `newPage` is told of each
    // page the row goes on to.
    void walkCross(const std::function<void(int page)> &newPage,
                   const std::function<void(TrpView *cell, int x, int page)> &cell);
    // Makes the current prepared page the one `across` pages right of `base`.
    void goAcross(int base, int across);
    // A cell laid out as it would print now, to print later part by part.
    std::unique_ptr<TrpView> laidOutCell(TrpView *cell, int x);
    void setCellPlace(TrpView *view, int dx);
    void printCell(TrpView *view, int x);
    // `afterViews`: the band printed views of its own before them.
    // `belowSplit`: the band split across pages, its subreports follow it.
    void printSubreports(size_t first, bool afterViews, bool belowSplit = false);
    // A split prints the band's views; its subreports then go on below them.
    void subreportsAfterSplit();
    void playSubreports();
    void restartSubreports();
    bool m_subreportRan = false;
    bool m_splitting = false;      // printing part by part across pages
    bool m_partContinues = false;  // the view being printed began on an earlier page
    std::vector<TrpView *> m_toBottom;   // views stretched to the band's bottom
    struct SubreportRun
    {
        TrpPageBuild *build;
        bool finished;
        int left;   // its view's left in the band
    };
    std::vector<SubreportRun> m_subs;
    int m_subLargest = 0, m_subBandBottom = 0, m_subBreaksBefore = 0, m_subAdvance = 0;
    int m_subViewsBottom = 0;   // below the band's own views on the page the subreports began
    void PrintSplit();
    // The parts of a split, page after page; false when it waits for a new
    // page (inside a subreport).
    bool splitParts(bool freshFirst);
    void printItem(SplitItem &item);
    // The views that end with the row get its end (unless the split is given
    // up), every view its own place back, and the position moves below it.
    void endSplit(bool printRest = true);
    // Leaves the views as designed until the split goes on (resumeSplit).
    void waitForPage();
    void resumeSplit();
    // Ends a record of band columns whose last part began at `partTop`.
    void endColumnRecord(int partTop);
    // The open row of band columns: its top, the bottom of its tallest
    // record, and the page or column it is on (the page's count of breaks).
    int m_rowTop = 0, m_rowBottom = 0, m_rowBreaks = -1;
    void PrintView(TrpView *view);
    bool CheckFit(int top, int height, bool noBreak);
    int bottomRoom() const;
};

// Holds a band's walk for a scope, however it is left.
class TrpSourceWalk
{
public:
    explicit TrpSourceWalk(TrpBand *band) : m_band(band) { if (m_band) m_band->BeginWalk(); }
    ~TrpSourceWalk() { if (m_band) m_band->EndWalk(); }
    TrpSourceWalk(const TrpSourceWalk &) = delete;
    TrpSourceWalk &operator=(const TrpSourceWalk &) = delete;

private:
    TrpBand *m_band;
};

// The band kind names of the designer ("Report title" ...).
QString rpBandKindName(int kind);
