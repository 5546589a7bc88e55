// Templates that place views by their band: alignment on a band row, views
// that follow the band's top, bottom and width, auto-width memos at every
// scale, page values while building, bare field names and field links.
// Each template is written by the engine's own writer and read back before it
// is prepared, as a template from a file would be.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <algorithm>

#include "report/building/band.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/output/exportfilter.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"

#include "platform/testsupport/memdataset.h"
#include "report/tests/pdfshot.h"
#include "report/windows/preview.h"
#include "report/tests/templatefixture.h"
#include "report/tests/bandfixture.h"

using kvtest::Template;

// ---------------------------------------------------------------- alignment on a row

TEST(BandLayout, AlignedViewsOfARowPackFromTheEdgesOnEveryRecord)
{
    Template t;
    // The data source "2" is expected to yield two records, so each view of this row is looked for
    // twice on page 0, once per record.
    t.band(btMasterData, 100, 30, "MasterData1", "2");
    // designed out of order and apart: printing packs them
    t.memo("Left1", 200, 100, 100, 20, "L1", baLeft);
    t.memo("Left2", 400, 100, 80, 20, "L2", baLeft);
    // The baRest view is expected to take whatever width lies between the last left-packed view
    // and the first right-packed one.
    t.memo("Rest", 450, 100, 10, 20, "R", baRest);
    // Right2 (width 60) is expected to end at the right edge, so it stands at right - 60. Right1
    // (width 50) is expected one unit before it, at right - 60 - 50 - 1 = right - 111.
    t.memo("Right1", 500, 100, 50, 20, "R1", baRight);
    t.memo("Right2", 690, 100, 60, 20, "R2", baRight);
    // another row of the same band: no neighbour of the first row
    t.memo("Lower", 300, 110, 40, 10, "D", baLeft);
    // Both edges are read from the designed page before prepare, which replaces t.page with the
    // page read back. These values are the edges the packing is expected to start from.
    const int left = t.page->LeftMarginUsed(), right = t.page->RightEdge();
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();

    struct Case { const char *name; int left, width; };
    const Case cases[] = {
        {"Left1", left, 100}, {"Left2", left + 100, 80}, {"Rest", left + 180, right - 60 - 50 - 1 - (left + 180)},
        {"Right1", right - 60 - 50 - 1, 50}, {"Right2", right - 60, 60}, {"Lower", left, 40},
    };
    for (const Case &c : cases) {
        const auto views = t.printed(0, c.name);
        // Exactly two copies are expected, one per record; fewer or more means the band printed a
        // wrong number of times.
        ASSERT_EQ(views.size(), 2u) << c.name;
        for (TrpView *v : views) {
            EXPECT_EQ(v->Left, c.left) << c.name;
            EXPECT_EQ(v->Width, c.width) << c.name;
        }
    }
    rpLookAtPdf(t.report, QStringLiteral("band_row_alignment"));
    // the rows stay where the band put them
    const auto first = t.printed(0, "Left1"), lower = t.printed(0, "Lower");
    // Copies of one view on consecutive records are expected to lie the band's height (30) apart.
    EXPECT_EQ(first[1]->Top - first[0]->Top, 30);
    // Lower was designed 10 below the row at 100, and its printed copy is expected to keep that
    // offset from Left1.
    EXPECT_EQ(lower[0]->Top - first[0]->Top, 10);
}

TEST(BandLayout, ViewsAlignedToOneSideNeverPrintOverEachOther)
{
    // Two views of one row designed far from their side, the one nearer the
    // side first or last in the list: printed, they pack beside each other
    // from that side in the order they were designed. Two designed at one
    // place take the list's order: the earlier one stands further left.
    struct Case { const char *name; quint8 align; bool nearFirst; bool onePlace; };
    // In the last two cases both views are designed at 250. Their order in the page's list alone
    // then decides which one stands further left.
    const Case cases[] = {
        {"baRight, near first", baRight, true, false}, {"baRight, near last", baRight, false, false},
        {"baLeft, near first", baLeft, true, false},   {"baLeft, near last", baLeft, false, false},
        {"baRight, at one place", baRight, false, true}, {"baLeft, at one place", baLeft, true, true},
    };
    for (const Case &c : cases) {
        Template t;
        t.band(btMasterData, 100, 30, "MasterData1", "2");
        const int left = t.page->LeftMarginUsed(), right = t.page->RightEdge();
        // Near stands nearer the side the views are aligned to
        const int nearLeft = c.onePlace ? 250 : c.align == baRight ? 300 : 200;
        const int farLeft = c.onePlace ? 250 : c.align == baRight ? 100 : 400;
        // Each memo's text is its own name, and all of them sit on the band row at top 100.
        auto add = [&](const char *name, int at, int width) { t.memo(name, at, 100, width, 20, name, c.align); };
        // nearFirst decides which view is added to the page first. This is how the case tests both
        // orders of the list.
        if (c.nearFirst) {
            add("Near", nearLeft, 50);
            add("Far", farLeft, 70);
        } else {
            add("Far", farLeft, 70);
            add("Near", nearLeft, 50);
        }
        ASSERT_TRUE(t.prepare()) << c.name << ": " << t.report.LastBuildError.toStdString();
        if (c.align == baRight && !c.nearFirst) rpLookAtPdf(t.report, QStringLiteral("band_row_right_aligned"));
        // Packing from the right leaves a one-unit gap, so Far ends at right - 50 - 1 and starts
        // 70 before that. Packing from the left leaves none, so Far starts at left + 50, right
        // after Near's width of 50.
        const int nearAt = c.align == baRight ? right - 50 : left;
        const int farAt = c.align == baRight ? right - 50 - 70 - 1 : left + 50;
        // Every prepared page is checked, and each one is expected to hold both records' copies of
        // both views.
        for (int page = 0; page < t.report.EMFPages().Count(); ++page) {
            const auto nears = t.printed(page, "Near"), fars = t.printed(page, "Far");
            ASSERT_EQ(nears.size(), 2u) << c.name;
            ASSERT_EQ(fars.size(), 2u) << c.name;
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(nears[i]->Left, nearAt) << c.name << ", record " << i + 1;
                EXPECT_EQ(fars[i]->Left, farAt) << c.name << ", record " << i + 1;
                // side by side, never one over the other
                const TrpView *a = nears[i], *b = fars[i];
                // The exact positions above could pass while the views still overlap if the widths
                // changed, so the overlap is checked on its own as well.
                EXPECT_TRUE(a->Left + a->Width <= b->Left || b->Left + b->Width <= a->Left) << c.name;
            }
        }
    }
}

// ---------------------------------------------------------------- top, bottom and width of the band

TEST(BandLayout, ViewsFollowTheTopAndBottomOfAStretchedBand)
{
    Template t;
    // rpbfStretched lets the band grow with its tallest stretched view. The data source "1" gives
    // a single record.
    t.band(btMasterData, 100, 20, "MasterData1", "1", rpbfStretched);
    // Seven words wrapped into a width of 60 need more than the 20 units designed, so Tall should
    // grow. It also stands at the band's top, and its printed extent is then taken as the band's.
    TrpMemoView *tall = t.memo("Tall", 20, 100, 60, 20, "one two three four five six seven");
    tall->Flags |= rpmfStretched | rpmfWordWrap;
    // A line of height 0, designed at the band's top but aligned to its bottom. It is expected to
    // move down to the stretched band's bottom edge.
    t.line("Bottom", 100, 100, 200, 0, baBottom);
    // Designed 10 below the band's top; baTop is expected to pull it up to the printed band's top.
    t.line("TopLine", 100, 110, 200, 0, baTop);
    TrpMemoView *note = t.memo("Note", 320, 102, 100, 12, "end", baBottom);
    // With stretching cleared, Note keeps its height of 12 and is only moved so that its bottom
    // meets the band's bottom.
    note->Flags &= ~rpflStretched;
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();

    const TrpView *m = t.printed(0, "Tall").at(0);
    // The band's printed extent is not read directly. It is taken to be Tall's, which rests on
    // Tall starting at the band's top and filling the stretched band.
    const int bandTop = m->Top, bandBottom = m->Top + m->Height;
    // Without stretching, the checks below would pass trivially with the designed band.
    ASSERT_GT(m->Height, 20) << "the band did not stretch";
    rpLookAtPdf(t.report, QStringLiteral("band_top_and_bottom"));
    const TrpView *bottom = t.printed(0, "Bottom").at(0);
    EXPECT_EQ(bottom->Top + bottom->Height, bandBottom);
    EXPECT_EQ(t.printed(0, "TopLine").at(0)->Top, bandTop);
    const TrpView *n = t.printed(0, "Note").at(0);
    EXPECT_EQ(n->Top + n->Height, bandBottom);
    // placed for good: the drawn page does not move it again
    EXPECT_EQ(n->BandAlign, baNone);
}

TEST(BandLayout, AViewAlignedToTheWidthOfACrossBandTakesTheStrip)
{
    Template t;
    t.band(btMasterData, 100, 20, "MasterData1", "1");
    // The cross band is given a vertical strip from 300 to 360 across the page's height, and its
    // source "3" gives three columns.
    TrpBandView *cross = t.band(btCrossData, 0, 300, "CrossData1", "3");
    cross->SetBounds(300, 0, 60, 300);
    // Cell lies both on the master row and inside the cross strip. baWidth is expected to widen it
    // from 20 to the strip's 60.
    t.memo("Cell", 310, 100, 20, 20, "c", baWidth);
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    const auto cells = t.printed(0, "Cell");
    // With one master record and three cross records, the memo is expected once per column.
    ASSERT_EQ(cells.size(), 3u);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->Width, 60) << i;
        // The alignment is consumed at build time, so drawing the page does not re-place the cell.
        EXPECT_EQ(cells[i]->BandAlign, baNone) << i;
        if (i > 0) {
            // Successive columns are expected to repeat the strip side by side, one strip width
            // (60) apart.
            EXPECT_EQ(cells[i]->Left - cells[i - 1]->Left, 60) << i;
        }
    }
}

// ---------------------------------------------------------------- notification

namespace {

// Names of the views any Watcher was told about, across the whole build; a test clears it before
// preparing.
QStringList g_notified;
// Entries of the form watcher:memo, so a test can tell which watcher heard which view.
QStringList g_heard;   // watcher:memo

// A view that sets rpflNotify and only records, in the two lists above, each view it is notified
// about.
class Watcher : public TrpView
{
public:
    Watcher() { Flags |= rpflNotify; }
    QString ClassName() const override { return QStringLiteral("TLayoutWatcher"); }
    // Returns a fresh Watcher for the registered class. The class has to be registered for a
    // Watcher to exist again after the template is written and read back.
    std::unique_ptr<TrpView> Create() const override { return std::make_unique<Watcher>(); }
    void Notify(TrpView *view) override
    {
        g_notified << view->Name;
        // Name is this watcher's own name, so one watcher's entries can be told apart from
        // another's.
        g_heard << Name + QLatin1Char(':') + view->Name;
    }
};

struct WatcherClass
{
    // Registered under the name ClassName returns. The destructor unregisters that same name,
    // which limits the class to the scope of a WatcherClass object.
    WatcherClass() { RegisterObject<Watcher>(QImage(), QStringLiteral("watcher")); }
    ~WatcherClass() { UnregisterObject(QStringLiteral("TLayoutWatcher")); }
};

} // namespace

TEST(BandLayout, WatchersHearOfEachMemoPrintedNotOfSuppressedOrHiddenOnes)
{
    WatcherClass registered;
    // The list is global, so entries from an earlier test would otherwise remain.
    g_notified.clear();
    Template t;
    auto w = std::make_unique<Watcher>();
    w->Name = "Watcher1";
    // Placed at top 0, away from the band at 100, so the watcher is no view of the band's row.
    w->SetBounds(600, 0, 10, 10);
    t.page->AddView(std::move(w));
    t.band(btMasterData, 100, 20, "MasterData1", "3");
    // [LINE#] changes on each of the three records, so Shown prints, and is expected to be heard,
    // three times.
    t.memo("Shown", 20, 100, 60, 20, "[LINE#]");
    TrpMemoView *same = t.memo("Same", 100, 100, 60, 20, "constant");
    // Same is suppressed and its text never changes. It is expected to be heard only once, for the
    // one copy that prints.
    same->Flags |= rpmfSuppress;
    TrpMemoView *hidden = t.memo("Hidden", 200, 100, 60, 20, "x");
    // The print script hides the memo on every record, so it is expected never to be heard.
    hidden->PrintScript = QStringList{"Hidden.Visible := 1 = 0"};
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    // Only the names and their counts are checked, not the order of notification, so the list is
    // sorted first.
    g_notified.sort();
    EXPECT_EQ(g_notified, (QStringList{"Same", "Shown", "Shown", "Shown"}));
}

TEST(BandLayout, AWatcherHearsOfAMemoSplitAcrossPagesOnce)
{
    WatcherClass registered;
    g_notified.clear();
    Template t;
    auto w = std::make_unique<Watcher>();
    w->Name = "Watcher1";
    w->SetBounds(600, 0, 10, 10);
    t.page->AddView(std::move(w));
    // rpbfBreaked lets the stretched band split across pages instead of moving whole to the next
    // one.
    t.band(btMasterData, 100, 20, "MasterData1", "1", rpbfStretched | rpbfBreaked);
    QStringList lines;
    // 120 lines in one memo; the test requires them to span at least two pages.
    for (int i = 1; i <= 120; ++i) lines << QStringLiteral("line %1").arg(i);
    TrpMemoView *m = t.memo("Long", 20, 100, 200, 20, lines.join(QLatin1Char('\n')));
    m->Flags |= rpflStretched;
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    ASSERT_GE(t.report.EMFPages().Count(), 2);
    // Although the memo is printed in pieces on several pages, it is expected to be heard exactly
    // once.
    EXPECT_EQ(g_notified, QStringList{"Long"});
}

TEST(BandLayout, WatchersOnEveryPageHearOfTheMemosOfEveryPage)
{
    // a watcher on the main page and one on the page a subreport prints,
    // each designed before or after the memos of its page
    for (bool watchersFirst : {true, false}) {
        // Registered again on each pass, because the class is unregistered when the previous
        // pass's object goes out of scope.
        WatcherClass registered;
        g_heard.clear();
        Template t;
        auto watcher = [&](const char *name) {
            auto w = std::make_unique<Watcher>();
            w->Name = QString::fromLatin1(name);
            w->SetBounds(600, 0, 10, 10);
            t.page->AddView(std::move(w));
        };
        if (watchersFirst) watcher("MainWatcher");
        t.band(btMasterData, 100, 20, "MasterData1", "1");
        t.memo("MainMemo", 20, 100, 60, 20, "main");
        auto sub = std::make_unique<TrpSubReportView>();
        sub->Name = "SubReport1";
        // The subreport prints the page at index 1, the second page added below, in place of this
        // view on the main page.
        sub->TargetPage = 1;
        sub->SetBounds(100, 100, 100, 20);
        t.page->AddView(std::move(sub));
        if (!watchersFirst) watcher("MainWatcher");
        // From here on, t.page is the second page, so the band and memos below land on it.
        t.page = t.report.Pages().Add();
        t.page->Name = "Page2";
        t.page->SetPaper(256, 2100, 2970, -1, 0);
        if (watchersFirst) watcher("SubWatcher");
        // Source "2" makes SubMemo print twice, both times through the subreport on the main page.
        t.band(btMasterData, 100, 20, "MasterData2", "2");
        t.memo("SubMemo", 120, 100, 60, 20, "part [LINE#]");
        if (!watchersFirst) watcher("SubWatcher");
        t.page = t.report.Pages().GetPage(0);
        ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
        // Page 1 holds no printed page of its own; its two records are expected among the texts of
        // prepared page 0.
        ASSERT_EQ(t.texts(0).filter("part").size(), 2) << "the subreport did not print";
        g_heard.sort();
        // Whatever page it was designed on and wherever it stands in the list, each watcher is
        // expected to hear MainMemo once and SubMemo twice.
        EXPECT_EQ(g_heard, (QStringList{"MainWatcher:MainMemo", "MainWatcher:SubMemo", "MainWatcher:SubMemo",
                                        "SubWatcher:MainMemo", "SubWatcher:SubMemo", "SubWatcher:SubMemo"}))
            << "watchers first: " << watchersFirst;
    }
}

// ---------------------------------------------------------------- page values

TEST(BandLayout, BottomMarginWhileBuildingIsTheEdgeAboveThePageFooter)
{
    Template t;
    t.band(btReportTitle, 20, 20, "Title");
    // Page values evaluated while the title prints; the QChar(1) marks are stripped below before
    // comparing.
    t.memo("Edge", 20, 20, 200, 20, "[Page1.BottomMargin] [Page1.RightMargin]");
    // A page footer of height 40, so the expected bottom margin while building is 40 above the
    // paper's bottom edge.
    t.band(btPageFooter, 900, 40, "PageFooter1");
    t.memo("Foot", 20, 900, 200, 20, "footer");
    // Both edges are read from the designed page before prepare; for example, a paper bottom of P
    // is expected to print as P - 40.
    const int paperBottom = t.page->BottomEdgeOfPaper();
    const int right = t.page->RightEdge();
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    EXPECT_EQ(t.printed(0, "Edge").at(0)->Memo.join(QString()).remove(QChar(1)),
              QStringLiteral("%1 %2").arg(paperBottom - 40).arg(right));
    // outside a build the stored margin is read
    EXPECT_EQ(t.report.Pages().GetPage(0)->GetProperty("BottomMargin").toInt32(), 20);
}

TEST(BandLayout, PageScriptsAndPaperNamesByName)
{
    // Pages with no report around them, so only the property table is exercised.
    TrpPages pages;
    TrpPage *report = pages.Add();
    TrpPage *dialog = pages.Add();
    dialog->PageType = ptDialog;
    struct Case { TrpPage *page; const char *name; const char *other; };
    // A report page takes its script as OnBeforePrint and a dialog page as OnActivate; the
    // lowercase name checks that lookup ignores case. Each page is expected to answer null for the
    // other kind's name.
    const Case cases[] = {{report, "OnBeforePrint", "OnActivate"}, {dialog, "onactivate", "OnBeforePrint"}};
    for (const Case &c : cases) {
        // A CRLF-separated value is stored split into lines, and reading the property joins them
        // back with CRLF.
        c.page->SetProperty(c.name, QStringLiteral("a := 1\r\nb := 2"));
        EXPECT_EQ(c.page->PrintScript, (QStringList{"a := 1", "b := 2"})) << c.name;
        EXPECT_EQ(c.page->GetProperty(c.name).toText(), QStringLiteral("a := 1\r\nb := 2")) << c.name;
        EXPECT_TRUE(c.page->GetProperty(c.other).isNull()) << c.name;
    }
    // The paper-size property takes its enum names and values from the printer.
    const TrpPropertyRecord *size = report->FindProperty("size");
    ASSERT_NE(size, nullptr);
    const TrpPrinter &printer = rpPrinter();
    // With no paper names from the printer, the single entry "No data" is expected instead.
    if (printer.PaperNames.isEmpty()) {
        EXPECT_EQ(size->EnumNames, QStringList{"No data"});
    } else {
        EXPECT_EQ(size->EnumNames, printer.PaperNames);
        ASSERT_EQ(size->EnumValues.size(), printer.PaperCodes.size());
        for (qsizetype i = 0; i < size->EnumValues.size(); ++i)
            EXPECT_EQ(size->EnumValues[i].toInt32(), printer.PaperCodes[i]) << i;
    }
}

// ---------------------------------------------------------------- bare field names

TEST(BandLayout, ABareFieldNameReadsTheDataBandOfItsLevel)
{
    // For each band kind, the value a bare [Name] is expected to show on the last printed copy of
    // the probe memo.
    struct Case { int kind; int top; const char *expected; };
    // the master table's one record, the detail table's last, the report's own data set
    const Case cases[] = {
        {btReportTitle, 40, "sheet"}, {btPageHeader, 70, "sheet"}, {btMasterHeader, 250, "sheet"},
        {btMasterData, 300, "sheet"}, {btMasterFooter, 520, "sheet"}, {btGroupFooter, 490, "sheet"},
        {btDetailData, 400, "cut"}, {btDetailFooter, 450, "cut"},
        {btDetailHeader, 350, "own"}, {btPageFooter, 900, "sheet"}, {btChild, 600, "own"},
    };
    for (const Case &c : cases) {
        Template t;
        t.table("rpdbSheets", {"sheet"});
        t.table("rpdbCuts", {"cut"});
        // Only rpdbOwn is the report's data set; rpdbSheets and rpdbCuts are used only as band
        // sources.
        t.report.SetDataset(t.table("rpdbOwn", {"own"}));
        t.band(btMasterData, 300, 20, "MasterData1", "rpdbSheets");
        t.band(btDetailData, 400, 20, "DetailData1", "rpdbCuts");
        // For the two data kinds the memo sits on the existing band; every other kind gets its own
        // probe band at its top.
        if (c.kind != btMasterData && c.kind != btDetailData) {
            t.band(c.kind, c.top, 20, "Probe");
            // A group footer is added with a group header grouping on [Name].
            if (c.kind == btGroupFooter) t.band(btGroupHeader, 270, 20, "Group", "[Name]");
            // A child band is linked to the master band through its ChildBand property.
            if (c.kind == btChild) t.page->FindView("MasterData1")->SetProperty("ChildBand", "Probe");
        }
        t.memo("Value", 20, c.top, 200, 20, "[Name]");
        ASSERT_TRUE(t.prepare()) << c.kind << ": " << t.report.LastBuildError.toStdString();
        const auto views = t.printed(0, "Value");
        ASSERT_FALSE(views.empty()) << c.kind;
        // The last copy is checked, which for the detail kinds is the detail table's last record
        // ("cut").
        EXPECT_EQ(views.back()->Memo.join(QString()).remove(QChar(1)), QString::fromLatin1(c.expected)) << c.kind;
    }
}

TEST(BandLayout, ABareFieldNameOverRecordsWithoutFieldsIsNoField)
{
    Template t;
    t.report.SetDataset(t.table("rpdbOwn", {"own"}));
    // Source "1" gives counted records that carry no fields at all.
    t.band(btMasterData, 100, 20, "MasterData1", "1");
    t.memo("Value", 20, 100, 200, 20, "[Name]");
    // counted records have no fields, and the report's data set is not asked instead
    EXPECT_FALSE(t.prepare());
    // The build is expected to fail with an error naming the field, in either case.
    EXPECT_TRUE(t.report.LastBuildError.contains("NAME", Qt::CaseInsensitive)) << t.report.LastBuildError.toStdString();
}

// ---------------------------------------------------------------- field links

TEST(BandLayout, AViewShowingADictionaryVariableLinksToItsField)
{
    Template t;
    t.table("rpdbSheets", {"first", "second"});
    t.report.Dictionary().VariableList.SetValue(QStringLiteral(" Sheets"), QString());
    // SheetName stands for the Name field of rpdbSheets, the table the band runs over.
    t.report.Dictionary().VariableList.SetValue(QStringLiteral("SheetName"), QStringLiteral("rpdbSheets.Name"));
    t.band(btMasterData, 100, 20, "MasterData1", "rpdbSheets");
    t.memo("Value", 20, 100, 200, 20, "[SheetName]");
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    QStringList got;
    for (TrpView *v : t.printed(0, "Value")) got << v->Memo.join(QString()).remove(QChar(1));
    // One value per record, in the table's order: the variable follows the band's current record.
    EXPECT_EQ(got, (QStringList{"first", "second"}));
}

TEST(BandLayout, ADictionaryVariableOpensItsClosedDataSet)
{
    Template t;
    TrpDBDataSet *s = t.table("rpdbSheets", {"only"});
    TrpDataDictionary &d = t.report.Dictionary();
    d.VariableList.SetValue(QStringLiteral(" Sheets"), QString());
    d.VariableList.SetValue(QStringLiteral("Sheet"), QStringLiteral("rpdbSheets.Name"));
    // The variable is bound to the field of s in advance, before the data set is closed.
    d.CacheField(QStringLiteral("Sheet"), s, QStringLiteral("Name"));
    // the owner closed it after the field was found
    s->DataSet()->Close();
    // Looked up in lowercase, so the variable's name is matched regardless of case. Reading it is
    // expected to reopen the data set.
    EXPECT_EQ(d.VariableValue(QStringLiteral("sheet")).toText(), QStringLiteral("only"));
    EXPECT_TRUE(s->DataSet()->Active());
}

// ---------------------------------------------------------------- export filters

TEST(BandLayout, AnExportFilterClassIsListedOnce)
{
    // Counts the registered export filters whose file mask matches.
    auto count = [](const QString &mask) {
        int n = 0;
        for (const TrpExportFilterInfo &i : rpExportFilters())
            if (i.Mask == mask) ++n;
        return n;
    };
    // Other tests may already have registered the RTF filter, so later counts are measured against
    // this one.
    const int before = count(QStringLiteral("*.rtf"));
    {
        TrpRTFExport first, second;
        // Two live objects of one filter class must still give a single entry, or just the one
        // existing before.
        EXPECT_EQ(count(QStringLiteral("*.rtf")), std::max(before, 1));
        TrpHTMExport html;
        EXPECT_GE(count(QStringLiteral("*.htm")), 1);
    }
    // Once the three exporters are destroyed, the RTF count is expected to return to its starting
    // value.
    EXPECT_EQ(count(QStringLiteral("*.rtf")), before);
}

// ---------------------------------------------------------------- auto-width memos

TEST(BandLayout, AnAutoWidthMemoHoldsItsTextAtEveryScaleAndKeepsItsEdge)
{
    Template t;
    t.band(btReportTitle, 20, 40, "Title");
    TrpMemoView *right = t.memo("Right", 300, 20, 200, 20, "Hello world");
    // Auto width with right alignment: the memo is sized to its text and is expected to keep its
    // right edge.
    right->Flags |= rpmfAutoWidth;
    right->Alignment = rptaRight;
    right->Font.size = 10;
    TrpMemoView *left = t.memo("Left", 20, 40, 200, 20, "Hello world");
    left->Flags |= rpmfAutoWidth;
    ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
    // drawn with Qt's own metrics, as the preview and the printer draw
    rpMeasuringCanvas().SetMeasurer(nullptr);
    rpLookAtPdf(t.report, QStringLiteral("auto_width_memos"));
    const TrpPageMetrics &m = t.report.EMFPages().GetPage(0)->PageMetrics;
    TrpPage *p = t.report.EMFPages().UnpackPage(0);
    TrpView *r = p->FindView("Right");
    TrpView *l = p->FindView("Left");
    ASSERT_TRUE(r && l);
    // The edges are taken from the prepared page, and every draw below is expected to leave them
    // unchanged.
    const int rightEdge = r->Left + r->Width, leftEdge = l->Left;

    // Going up to 4 and back down checks that drawing at one scale leaves nothing behind that
    // changes a later draw.
    for (double k : {1.0, 2.0, 4.0, 2.0, 1.0}) {
        TrpCanvas canvas;   // a recording canvas that measures as Qt does at 96 dpi
        t.report.EMFPages().DrawPage(0, &canvas, QRect(0, 0, int(m.Width * k), int(m.Height * k)));
        int texts = 0;
        for (const TrpCanvasRecord &rec : canvas.Records()) {
            if (rec.Kind != TrpCanvasRecord::Text) continue;
            ++texts;
            EXPECT_EQ(rec.Str, QStringLiteral("Hello world")) << "scale " << k;
            // the whole text inside its clip rectangle
            EXPECT_LE(rec.Rect.Right, rec.Clip.Right) << "scale " << k;
            EXPECT_GE(rec.Rect.Left, rec.Clip.Left) << "scale " << k;
        }
        // Exactly two texts per draw, one for each memo; a split or a missing text fails the
        // count.
        EXPECT_EQ(texts, 2) << "scale " << k;
        EXPECT_EQ(r->Left + r->Width, rightEdge) << "scale " << k;
        EXPECT_EQ(l->Left, leftEdge) << "scale " << k;
    }

    // a printer of 300 dots an inch: the font keeps its points there
    QImage paper(int(m.Width * 300 / 96.0) + 1, int(m.Height * 300 / 96.0) + 1, QImage::Format_RGB32);
    // 11811 dots a metre is 300 dots an inch, matching the printer described above.
    paper.setDotsPerMeterX(11811);
    paper.setDotsPerMeterY(11811);
    paper.fill(Qt::white);
    {
        TrpCanvas printer(&paper, TrpCanvasKind::Printer);
        t.report.EMFPages().DrawPage(0, &printer, QRect(0, 0, paper.width(), paper.height()));
        printer.SetFont(static_cast<TrpMemoView *>(r)->Font, 1.0);
        // Printer pixels per page unit; it scales the memo's inner width, its width less a gap on
        // each side, for comparison with the text's width in pixels.
        const double k = double(paper.width()) / m.Width;
        EXPECT_GE((r->Width - 2 * r->GapX) * k, printer.TextWidth(QStringLiteral("Hello world")));
        EXPECT_EQ(r->Left + r->Width, rightEdge);
    }
    // for a person to look at: the page in the preview at 200 %
    if (qEnvironmentVariableIsSet("KV_PREVIEW_SHOT")) {
        TrpPreviewForm form;
        form.resize(900, 700);
        form.Connect(t.report);
        form.show();
        form.SetZoom(200);
        form.grab().save(qEnvironmentVariable("KV_PREVIEW_SHOT"));
    }
}

// ---------------------------------------------------------------- justification

TEST(BandLayout, AJustifiedLineWithNonBreakingSpacesIsSpread)
{
    // the first line of each wraps before the long word; a spread line is
    // drawn word by word
    struct Case { const char *name; QString text; int pieces; };
    // In the width of 150 at a pitch of 6, at most 25 characters fit, so the long word goes to a
    // second line. A spread first line gives one piece per word, four, plus the second line. A
    // single line is a last line and stays unspread.
    const Case cases[] = {
        {"blanks", QStringLiteral("aaaa bbbb cccc dddd eeeeeeeeeeeeeeeeeeeee"), 5},
        {"non-breaking", QStringLiteral("aaaa\u00A0bbbb\u00A0cccc\u00A0dddd eeeeeeeeeeeeeeeeeeeee"), 5},
        {"last line", QStringLiteral("aaaa\u00A0bbbb"), 1},
    };
    // The global measurer is set too, not just the canvas's own, and is cleared again after the
    // loop.
    rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
    for (const Case &c : cases) {
        TrpMemoView m;
        m.SetBounds(0, 0, 150, 60);
        m.Alignment = rptaJustify;
        m.Flags |= rpmfWordWrap;
        m.FrameTyp = rpftNone;
        m.Memo = QStringList{c.text};
        TrpCanvas canvas(std::make_shared<TrpFixedPitchMeasurer>(6));
        m.Draw(&canvas);
        EXPECT_EQ(canvas.RecordedTexts().size(), c.pieces) << c.name << ": " << canvas.RecordedTexts().join('/').toStdString();
    }
    rpMeasuringCanvas().SetMeasurer(nullptr);
}

// ---------------------------------------------------------------- dialog controls

TEST(BandLayout, ANonVisualControlDrawsAsARaisedIconOfItsOwnSize)
{
    TrpNonVisualControl c;
    c.SetBounds(40, 30, 100, 70);
    TrpCanvas canvas;
    c.Draw(&canvas);
    // Whatever bounds were given, drawing is expected to leave the control 28 by 28.
    EXPECT_EQ(c.Width, 28);
    EXPECT_EQ(c.Height, 28);
    bool faced = false, iconed = false;
    int lines = 0;
    for (const TrpCanvasRecord &r : canvas.Records()) {
        if (r.Kind == TrpCanvasRecord::Fill && r.Color == rpClBtnFace) faced = r.Rect.width() >= 28 && r.Rect.Left == 40;
        if (r.Kind == TrpCanvasRecord::Line) ++lines;
        // The icon is expected 2 units inside the control's corner at 40,30.
        if (r.Kind == TrpCanvasRecord::Picture) iconed = r.Rect.Left == 42 && r.Rect.Top == 32 && r.Rect.width() >= 24;
    }
    EXPECT_TRUE(faced);
    EXPECT_GE(lines, 8);   // two edges of four lines
    EXPECT_TRUE(iconed);
}

TEST(BandLayout, ControlsFollowTheirViewsNameAndVisibility)
{
    QWidget form;
    auto *label = new QWidget(&form);
    label->resize(80, 20);
    TrpControl c;
    c.ShownControl = label;
    c.SetBounds(10, 10, 80, 20);
    label->show();
    // Two spellings of the property are used to check that the name is matched regardless of case.
    c.SetProperty("visible", false);
    EXPECT_TRUE(label->isHidden());
    c.SetProperty("VISIBLE", true);
    EXPECT_FALSE(label->isHidden());
    TrpCanvas canvas;
    c.Draw(&canvas);
    ASSERT_FALSE(canvas.Records().isEmpty());
    EXPECT_EQ(canvas.Records().last().Kind, TrpCanvasRecord::Picture);
    EXPECT_EQ(canvas.Records().last().Rect.width(), 81);

    QObject query;
    query.setObjectName("Query1");
    TrpNonVisualControl n;
    n.HostedComponent = &query;
    // Renaming the view is expected to rename the hosted component as well.
    n.SetProperty("Name", QStringLiteral("SheetsQuery"));
    EXPECT_EQ(n.Name, QStringLiteral("SheetsQuery"));
    EXPECT_EQ(query.objectName(), QStringLiteral("SheetsQuery"));
}

TEST(BandLayout, TheBandUnderAViewIsTheLastBandHoldingItsCorner)
{
    TrpPage page;
    auto add = [&](int kind, int left, int top, int width, int height) {
        auto b = std::make_unique<TrpBandView>();
        b->SetBandType(kind);
        b->SetBounds(left, top, width, height);
        return static_cast<TrpBandView *>(page.AddView(std::move(b)));
    };
    TrpBandView *data = add(btMasterData, 0, 100, 700, 20);
    TrpBandView *cross = add(btCrossData, 300, 0, 60, 300);
    auto v = std::make_unique<TrpMemoView>();
    TrpView *m = page.AddView(std::move(v));
    // FindBandUnder is expected to search the page the view names as its owner.
    m->OwnerPage = &page;
    struct Case { int left, top; TrpBandView *band; };
    // Both edges of a band count: 100 and 120 are the master band's top and bottom. The point
    // 310,110 lies in both bands, and the cross band, added later, is expected to win. The point
    // 10,121 is one below the master band and finds no band.
    const Case cases[] = {{10, 100, data}, {10, 120, data}, {310, 110, cross}, {360, 300, cross}, {10, 121, nullptr}};
    for (const Case &c : cases) {
        m->SetBounds(c.left, c.top, 10, 10);
        EXPECT_EQ(m->FindBandUnder(), c.band) << c.left << "," << c.top;
    }
}

// ---------------------------------------------------------------- skipped pages

TEST(BandLayout, ASkippedPageLeavesThePageNumbersOfTheRestRight)
{
    struct Case { bool thirdContinues; QList<QStringList> pages; };
    const Case cases[] = {
        {true, {{"A 1", "C 1"}}},
        {false, {{"A 1"}, {"C 2"}}},
    };
    for (const Case &c : cases) {
        Template t;
        // With PrintIfEmpty false, a page whose data yields nothing is expected to print nothing.
        t.report.PrintIfEmpty = false;
        TrpUserDataset *none = t.records("rpsrcNone");
        // EOF is reported at once, so rpsrcNone yields no records.
        none->OnCheckEOF = [](TrpDataset &, bool &eof) { eof = true; };
        auto addPage = [&](const QString &name, bool continues) {
            TrpPage *p = t.report.Pages().Add();
            p->Name = name;
            p->SetPaper(256, 2100, 2970, -1, 0);
            // PrintToPrevPage lets a page continue on the previous one instead of starting its
            // own.
            p->PrintToPrevPage = continues;
            t.page = p;
        };
        t.band(btMasterData, 100, 20, "MasterData1", "3");
        t.band(btReportTitle, 20, 20, "Title1");
        t.memo("First", 20, 20, 100, 20, "A [PAGE#]");
        addPage("Page2", true);
        // Page2 runs only over the empty source, so it is expected to be skipped entirely.
        t.band(btMasterData, 100, 20, "MasterData2", "rpsrcNone");
        t.memo("Second", 20, 100, 100, 20, "B");
        addPage("Page3", c.thirdContinues);
        t.band(btMasterData, 100, 20, "MasterData3", "1");
        // With Page3 continuing, C shares page 1. Otherwise it gets its own page and is expected
        // to be numbered 2, not 3, as the skipped page is not counted.
        t.memo("Third", 20, 100, 100, 20, "C [PAGE#]");
        t.page = t.report.Pages().GetPage(0);
        ASSERT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
        QList<QStringList> got;
        for (int i = 0; i < t.report.EMFPages().Count(); ++i) got << t.texts(i);
        EXPECT_EQ(got, c.pages) << c.thirdContinues;
    }
}
