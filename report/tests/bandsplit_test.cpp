// Bands split across pages: every split makes progress, whatever the font,
// the line spacing and the paper, so a build always ends with the text
// printed once and a page count bounded by the data.
#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <map>
#include <random>

#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/views.h"

#include "report/tests/bandfixture.h"
#include "report/tests/pdfshot.h"

using kvtest::Template;

namespace {

// A build that would run away is stopped by the engine's own progress hook,
// so a regression fails instead of hanging.
struct PageGuard
{
    PageGuard(TrpReport &report, int cap)
    {
        report.OnProgress = [this, &report, cap](int number) {
            most = std::max(most, number);
            if (number > cap) {
                ranAway = true;
                report.Stop();
            }
        };
    }
    int most = 0;
    bool ranAway = false;
};

// The text a view printed over all prepared pages, part after part.
QString printedText(Template &t, const QString &name)
{
    QString out;
    for (int i = 0; i < t.report.EMFPages().Count(); ++i)
        for (TrpView *v : t.printed(i, name)) out += v->Memo.join(QString()).remove(QChar(1));
    return out;
}

} // namespace

TEST(BandSplit, ALineTallerThanThePageIsPrintedOnceAndTheBuildEnds)
{
    struct Paper { const char *name; int width, height, margin; };
    const Paper papers[] = {
        {"label 60x40", 600, 400, 5}, {"label 60x30", 300 * 2, 300, 0}, {"A4", 2100, 2970, 20},
    };
    struct Text { int points, spacing; const char *text; };
    const Text texts[] = {
        {52, 2, "12"}, {60, 2, "12"}, {100, 2, "12"}, {100, 2, "12\n34\n56"}, {200, 2, "12"},
        {500, 2, "12"}, {10, 1000, "12"}, {10, 1000, "12\n34"}, {500, 1000, "12\n34"},
        // lines that step back up, and lines of no height
        {10, -1000, "12\n34"}, {0, 0, "12\n34"},
    };
    for (bool realFonts : {false, true})
        for (const Paper &p : papers)
            for (const Text &x : texts)
                for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
                    const std::string what = QStringLiteral("%1, %2 pt, spacing %3, \"%4\", flags %5%6")
                                                 .arg(QLatin1String(p.name)).arg(x.points).arg(x.spacing)
                                                 .arg(QString::fromLatin1(x.text).replace('\n', '|')).arg(flags)
                                                 .arg(realFonts ? ", measured in the real font" : "")
                                                 .toStdString();
                    Template t;
                    // in the real font a line of 500 points holds one digit
                    if (realFonts) rpMeasuringCanvas().SetMeasurer(nullptr);
                    t.page->SetPaper(256, p.width, p.height, -1, 0);
                    t.page->MarginLeft = t.page->MarginTop = t.page->MarginRight = t.page->MarginBottom = p.margin;
                    t.band(btMasterData, 10, 20, "MasterData1", "1", flags);
                    TrpMemoView *m = t.memo("Text", 10, 10, 150, 20, QString::fromLatin1(x.text));
                    m->Font.size = x.points;
                    m->LineSpacing = x.spacing;
                    const QString whole = QString::fromLatin1(x.text).remove(QLatin1Char('\n'));
                    // a page a laid-out line at worst
                    const int lines = realFonts ? int(whole.size()) : int(QByteArray(x.text).count('\n')) + 1;
                    PageGuard guard(t.report, 50);
                    const bool built = t.prepare();
                    EXPECT_FALSE(guard.ranAway) << what << ": " << guard.most << " pages and more";
                    EXPECT_TRUE(built) << what << ": " << t.report.LastBuildError.toStdString();
                    if (!built) continue;
                    EXPECT_LE(t.report.EMFPages().Count(), lines) << what;
                    if (realFonts && p.height == 400 && x.points == 100 && lines == 6 && flags == rpbfStretched)
                        rpLookAtPdf(t.report, QStringLiteral("split_tall_lines"));
                    EXPECT_EQ(printedText(t, "Text"), whole) << what;
                }
}

TEST(BandSplit, ASplitEndsWhereverTheBandPrints)
{
    // a label of 60 x 40 mm and lines of 500 points, each taller than the label
    enum Place { UnderATitle, UnderAPageHeader, AsAChild, InTwoColumns, BesideAShortText, InASubreport };
    struct Case { const char *name; Place place; const char *text; int pages; };
    // two records; a line a page (a column), and where the band does not fit
    // under what stands above it, it begins on the next page
    const Case cases[] = {
        {"under a title", UnderATitle, "12\n34", 5},
        {"under a page header", UnderAPageHeader, "12\n34", 4},
        // the empty master band of each record stands alone on its page
        {"as a child", AsAChild, "12\n34", 6},
        {"in two columns", InTwoColumns, "12\n34", 2},
        {"beside a short text", BesideAShortText, "12\n34", 4},
        // a band of a subreport never breaks: it prints whole, on a page of its own
        {"in a subreport", InASubreport, "12", 2},
    };
    for (const Case &c : cases)
        for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
            const std::string what = std::string(c.name) + ", flags " + std::to_string(flags);
            Template t;
            auto label = [](TrpPage *p) {
                p->SetPaper(256, 600, 400, -1, 0);
                p->MarginLeft = p->MarginTop = p->MarginRight = p->MarginBottom = 5;
            };
            label(t.page);
            const QString records = QStringLiteral("2");
            int top = 30;
            if (c.place == InASubreport) {
                t.band(btMasterData, 10, 20, "Labels", records);
                auto sub = std::make_unique<TrpSubReportView>();
                sub->Name = "SubReport1";
                sub->TargetPage = 1;
                sub->SetBounds(10, 10, 100, 20);
                t.page->AddView(std::move(sub));
                t.page = t.report.Pages().Add();
                t.page->Name = "Page2";
                label(t.page);
                t.band(btMasterData, 10, 20, "MasterData1", "1", flags);
                top = 10;
            } else if (c.place == AsAChild) {
                t.band(btMasterData, 10, 10, "MasterData1", records);
                t.band(btChild, 30, 20, "Child1", QString(), flags);
                t.page->FindView("MasterData1")->SetProperty("ChildBand", "Child1");
            } else {
                t.band(btMasterData, 30, 20, "MasterData1", records, flags);
            }
            if (c.place == UnderATitle) {
                t.band(btReportTitle, 5, 20, "Title1");
                t.memo("Title", 10, 5, 100, 20, "title");
            }
            if (c.place == UnderAPageHeader) {
                TrpBandView *header = t.band(btPageHeader, 5, 20, "PageHeader1");
                header->Flags |= rpbfOnFirstPage;
                t.memo("Header", 10, 5, 100, 20, "head");
            }
            if (c.place == InTwoColumns) t.page->Columns = 2;
            TrpMemoView *m = t.memo("Text", 10, top, 60, 20, QString::fromLatin1(c.text));
            m->Font.size = 500;
            if (c.place == BesideAShortText) t.memo("Short", 100, top, 60, 20, "a\nb\nc");
            t.page = t.report.Pages().GetPage(0);
            PageGuard guard(t.report, 50);
            const bool built = t.prepare();
            EXPECT_FALSE(guard.ranAway) << what << ": " << guard.most << " pages and more";
            EXPECT_TRUE(built) << what << ": " << t.report.LastBuildError.toStdString();
            if (!built) continue;
            EXPECT_EQ(t.report.EMFPages().Count(), c.pages) << what;
            const QString once = QString::fromLatin1(c.text).remove(QLatin1Char('\n'));
            EXPECT_EQ(printedText(t, "Text"), once.repeated(2)) << what;
            if (c.place == BesideAShortText) {
                EXPECT_EQ(printedText(t, "Short"), QStringLiteral("abc").repeated(2)) << what;
            }
        }
}

namespace {

// The bounds the template reader and the script setters hold these values to.
constexpr int kReaderMaxLineSpacing = 100;
constexpr double kReaderMaxFrameWidth = 100;

// What stands around the split band on the page.
enum Furniture : unsigned {
    Title = 1 << 0, PageHeader = 1 << 1, ColumnHeader = 1 << 2, MasterHeader = 1 << 3, RepeatMaster = 1 << 4,
    GroupHeader = 1 << 5, RepeatGroup = 1 << 6, MasterFooter = 1 << 7, GroupFooter = 1 << 8,
    PageFooter = 1 << 9, Child = 1 << 10, GroupNewPage = 1 << 11,
};

struct SplitLayout
{
    int paperWidth, paperHeight, margin;   // tenths of a millimetre; page units
    int columns;
    unsigned furniture;
    int furnitureHeight;
    int points, spacing;
    double frame;
    int lines;                             // lines of the split memo a record
    quint16 dataFlags;
};

QString describe(const SplitLayout &l)
{
    return QStringLiteral("paper %1x%2 margin %3, %4 column(s), furniture %5 x %6, %7 pt, spacing %8, "
                          "frame %9, %10 line(s), flags %11")
        .arg(l.paperWidth).arg(l.paperHeight).arg(l.margin).arg(l.columns).arg(l.furniture, 0, 2)
        .arg(l.furnitureHeight).arg(l.points).arg(l.spacing).arg(l.frame).arg(l.lines).arg(l.dataFlags);
}

// The text each record prints in the split memo, line after line.
QString recordText(const QString &record, int lines)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i) out << record + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

// Lays the template out: furniture bands from the top, the data band with its
// split memo, then the footers.
void layOut(Template &t, const SplitLayout &l, const QStringList &records)
{
    t.page->SetPaper(256, l.paperWidth, l.paperHeight, -1, 0);
    t.page->MarginLeft = t.page->MarginTop = t.page->MarginRight = t.page->MarginBottom = l.margin;
    t.page->Columns = l.columns;
    t.table("Names", records);
    int y = 2;
    auto add = [&](unsigned part, int kind, const char *name, quint16 flags, const QString &source = QString()) {
        if (!(l.furniture & part)) return;
        t.band(kind, y, l.furnitureHeight, QLatin1String(name), source, flags);
        TrpMemoView *m = t.memo(QLatin1String(name) + QLatin1String("Text"), 4, y, 40, l.furnitureHeight,
                                QString::fromLatin1(name).left(2));
        m->Font.size = 6;
        m->Flags &= ~rpflStretched;
        y += l.furnitureHeight + 2;
    };
    add(Title, btReportTitle, "Title1", 0);
    add(PageHeader, btPageHeader, "PageHeader1", rpbfOnFirstPage);
    add(ColumnHeader, btColumnHeader, "ColumnHeader1", 0);
    add(MasterHeader, btMasterHeader, "MasterHeader1", (l.furniture & RepeatMaster) ? rpbfRepeatHeader : 0);
    add(GroupHeader, btGroupHeader, "GroupHeader1",
        quint16(((l.furniture & RepeatGroup) ? rpbfRepeatHeader : 0) | ((l.furniture & GroupNewPage) ? rpbfFormNewPage : 0)),
        QStringLiteral("[Names.Name]"));
    t.band(btMasterData, y, 20, "MasterData1", "Names", l.dataFlags);
    TrpMemoView *m = t.memo("Text", 4, y + 2, 50, 16, recordText(QStringLiteral("[Name]"), l.lines));
    m->Font.size = l.points;
    m->LineSpacing = l.spacing;
    m->FrameWidth = l.frame;
    y += 24;
    if (l.furniture & Child) {
        t.band(btChild, y, 10, "Child1");
        t.memo("ChildText", 4, y, 40, 10, "ch");
        t.page->FindView("MasterData1")->SetProperty("ChildBand", "Child1");
        y += 12;
    }
    add(GroupFooter, btGroupFooter, "GroupFooter1", 0);
    add(MasterFooter, btMasterFooter, "MasterFooter1", 0);
    add(PageFooter, btPageFooter, "PageFooter1", rpbfOnFirstPage | rpbfOnLastPage);
}

struct SplitOutcome
{
    bool ranAway = false, built = false;
    int pages = 0, most = 0;
    QString error, text;
};

SplitOutcome buildSplit(const SplitLayout &l, const QStringList &records, int cap)
{
    Template t;
    layOut(t, l, records);
    PageGuard guard(t.report, cap);
    SplitOutcome out;
    out.built = t.prepare();
    out.ranAway = guard.ranAway;
    out.most = guard.most;
    out.error = t.report.LastBuildError;
    out.pages = t.report.EMFPages().Count();
    if (out.built) out.text = printedText(t, "Text");
    return out;
}

// Pages a build may take: a page a line of each record at worst, a page for
// the record's headers alone (a group that starts a new page, a header under
// which its first line does not fit) and one for its footers; one more for
// what stands above the first record and below the last.
int pageBound(const SplitLayout &l, const QStringList &records)
{
    return int(records.size()) * (l.lines + 3) + 2;
}

} // namespace

TEST(BandSplit, ASplitUnderRepeatedHeadersEnds)
{
    const QStringList records{"a", "b", "c"};
    const unsigned shapes[] = {
        MasterHeader | RepeatMaster,
        MasterHeader | RepeatMaster | MasterFooter,
        GroupHeader | RepeatGroup,
        GroupHeader | RepeatGroup | GroupFooter,
        GroupHeader | RepeatGroup | GroupFooter | GroupNewPage,
        MasterHeader | RepeatMaster | GroupHeader | RepeatGroup | MasterFooter | GroupFooter,
        ColumnHeader,
        ColumnHeader | MasterHeader | RepeatMaster | Child,
        Title | PageHeader | ColumnHeader | MasterHeader | RepeatMaster | GroupHeader | RepeatGroup | PageFooter,
        Title | PageHeader | ColumnHeader | MasterHeader | RepeatMaster | GroupHeader | RepeatGroup | MasterFooter
            | GroupFooter | PageFooter | Child,
    };
    struct Paper { int width, height, margin; };
    // a label of 60 x 40 mm, one of 30 x 30 mm, and A4
    const Paper papers[] = {{600, 400, 5}, {300, 300, 2}, {2100, 2970, 20}};
    struct Text { int points, spacing; double frame; int lines; };
    const Text texts[] = {
        {72, 2, 1, 1}, {500, 2, 1, 1}, {500, 2, 1, 3}, {10, kReaderMaxLineSpacing, 1, 3},
        {10, 2, kReaderMaxFrameWidth, 2}, {500, kReaderMaxLineSpacing, kReaderMaxFrameWidth, 2},
        // what a script can still set
        {10, 1000, 1, 2}, {10, 2, 500, 2},
    };
    for (unsigned shape : shapes)
        for (const Paper &p : papers)
            for (int columns : {1, 2})
                for (const Text &x : texts)
                    for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
                        // furniture as tall as the paper leaves room for
                        const int furnitureHeight = p.height <= 300 ? 8 : 12;
                        const SplitLayout l{p.width, p.height, p.margin, columns, shape, furnitureHeight,
                                            x.points, x.spacing, x.frame, x.lines, flags};
                        const std::string what = describe(l).toStdString();
                        const SplitOutcome o = buildSplit(l, records, 200);
                        EXPECT_FALSE(o.ranAway) << what << ": " << o.most << " pages and more";
                        if (o.ranAway) continue;
                        EXPECT_TRUE(o.built) << what << ": " << o.error.toStdString();
                        if (!o.built) continue;
                        EXPECT_LE(o.pages, pageBound(l, records)) << what;
                        QString expected;
                        for (const QString &r : records) expected += recordText(r, x.lines).remove(QLatin1Char('\n'));
                        EXPECT_EQ(o.text, expected) << what;
                    }
}

TEST(BandSplit, RandomLayoutsAroundASplitEnd)
{
    // layouts drawn from a fixed seed: paper 30-120 mm, 10-500 pt, 1-4 lines,
    // any furniture, one or two columns
    std::mt19937 random(61);
    auto pick = [&random](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    const QStringList records{"a", "b"};
    int built = 0;
    for (int n = 0; n < 1500; ++n) {
        SplitLayout l{};
        l.paperWidth = pick(300, 1200);
        l.paperHeight = pick(300, 1200);
        l.margin = pick(0, 10);
        l.columns = pick(1, 2);
        l.furniture = unsigned(pick(0, (1 << 12) - 1));
        // headers as tall as a twelfth of the page at most: they fit together
        l.furnitureHeight = pick(4, std::max(4, l.paperHeight * 18 / 50 / 12 - 2));
        l.points = pick(10, 500);
        l.spacing = pick(0, 3) == 0 ? kReaderMaxLineSpacing : pick(0, 10);
        l.frame = pick(0, 3) == 0 ? kReaderMaxFrameWidth : pick(0, 4);
        l.lines = pick(1, 4);
        l.dataFlags = pick(0, 1) ? quint16(rpbfStretched | rpbfBreaked) : quint16(rpbfStretched);
        const std::string what = describe(l).toStdString();
        const SplitOutcome o = buildSplit(l, records, 100);
        ASSERT_FALSE(o.ranAway) << what << ": " << o.most << " pages and more";
        if (!o.built) {
            // a page whose furniture leaves no room says so
            EXPECT_FALSE(o.error.isEmpty()) << what;
            continue;
        }
        ++built;
        EXPECT_LE(o.pages, pageBound(l, records)) << what;
        QString expected;
        for (const QString &r : records) expected += recordText(r, l.lines).remove(QLatin1Char('\n'));
        EXPECT_EQ(o.text, expected) << what;
    }
    // the furniture fits almost every page
    EXPECT_GT(built, 1400);
}

namespace {

QString numberedLines(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i) out << prefix + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

}   // namespace

TEST(BandSplit, TheFramedCellsOfARowEndTogetherOnItsLastPage)
{
    // a row of three framed cells: one long, one of a line, one of three lines
    for (int longLines : {5, 60, 95})
        for (int columns : {1, 2}) {
            const std::string what = std::to_string(longLines) + " lines, " + std::to_string(columns) + " column(s)";
            Template t;
            t.page->Columns = columns;
            t.band(btMasterData, 20, 20, "MasterData1", "1", rpbfStretched);
            t.memo("Long", 10, 20, 100, 20, numberedLines("l", longLines));
            t.memo("Short", 120, 20, 100, 20, "s");
            t.memo("Three", 230, 20, 100, 20, "t1\nt2\nt3");
            ASSERT_TRUE(t.prepare()) << what << ": " << t.report.LastBuildError.toStdString();
            if (longLines == 95 && columns == 1) rpLookAtPdf(t.report, QStringLiteral("split_framed_row"));
            const int last = t.report.EMFPages().Count() - 1;
            ASSERT_GE(last, 0) << what;
            std::map<QString, int> bottoms;
            for (const char *name : {"Long", "Short", "Three"}) {
                const auto views = t.printed(last, name);
                // in two columns the row's last part is the last of the page
                ASSERT_FALSE(views.empty()) << what << ": " << name << " on the last page";
                bottoms[name] = views.back()->Top + views.back()->Height;
            }
            EXPECT_EQ(bottoms["Short"], bottoms["Long"]) << what;
            EXPECT_EQ(bottoms["Three"], bottoms["Long"]) << what;
            QString whole = numberedLines("l", longLines);
            EXPECT_EQ(printedText(t, "Long"), whole.remove(QLatin1Char('\n'))) << what;
            EXPECT_EQ(printedText(t, "Short"), QStringLiteral("s")) << what;
            EXPECT_EQ(printedText(t, "Three"), QStringLiteral("t1t2t3")) << what;
            // on every page the row takes, its cells stand side by side
            for (int p = 0; p <= last; ++p)
                EXPECT_EQ(t.printed(p, "Short").size(), t.printed(p, "Long").size()) << what << ", page " << p + 1;
        }
}

TEST(BandSplit, AViewScriptRunsOncePerPrintWhetherTheViewIsWholeOrSplit)
{
    struct Case
    {
        const char *name;
        int lines;
        quint16 flags;
        int records;
    };
    const Case cases[] = {
        {"whole", 3, rpbfStretched, 1},
        {"split over pages", 120, rpbfStretched, 1},
        {"split, band breaks", 120, rpbfStretched | rpbfBreaked, 1},
        {"split, two records", 120, rpbfStretched, 2},
        {"whole in a band that breaks", 3, rpbfStretched | rpbfBreaked, 2},
    };
    for (const Case &c : cases) {
        Template t;
        t.band(btMasterData, 20, 20, "MasterData1", QString::number(c.records), c.flags);
        TrpMemoView *m = t.memo("Counted", 10, 20, 100, 20, numberedLines("n", c.lines));
        m->PrintScript = QStringList{QStringLiteral("Cnt := Cnt + 1")};
        rpEngine().Variables().SetValue("Cnt", TrpValue(0));
        const bool built = t.prepare();
        const TrpValue *runs = rpEngine().Variables().Find("Cnt");
        const int count = runs ? runs->toInt32() : -1;
        rpEngine().Variables().Delete(rpEngine().Variables().IndexOf("Cnt"));
        ASSERT_TRUE(built) << c.name << ": " << t.report.LastBuildError.toStdString();
        if (c.lines > 100) {
            EXPECT_GT(t.report.EMFPages().Count(), c.records) << c.name << ": the view must split";
        }
        EXPECT_EQ(count, c.records) << c.name;
    }
}

TEST(BandSplit, ALayoutThatCannotProgressStopsWithAMessage)
{
    struct Case
    {
        const char *name;
        const char *script;
        int lines;   // of the band's text, in a stretched band on a label
        bool twoPass;
        bool builds;
        int pages;   // 0: more than the pages the engine waits without progress
    };
    const char *forEver = "begin i := 0; while i < 100000 do begin NewPage; i := i + 1 end end";
    const Case cases[] = {
        // blank pages a script asks for are the template's own
        {"three new pages", "begin i := 0; while i < 3 do begin NewPage; i := i + 1 end end", 1, false, true, 4},
        {"new pages without end", forEver, 1, false, false, 0},
        {"new pages without end, two passes", forEver, 1, true, false, 0},
        // a text over far more pages than that makes progress on each
        {"a long text", "", 1500, false, true, 0},
        {"a long text, two passes", "", 1500, true, true, 0},
    };
    for (const Case &c : cases) {
        Template t;
        t.page->SetPaper(256, 600, 400, -1, 0);
        t.page->MarginLeft = t.page->MarginTop = t.page->MarginRight = t.page->MarginBottom = 5;
        t.report.DoublePassReport = c.twoPass;
        t.band(btPageHeader, 2, 12, "PageHeader1");
        t.memo("Head", 4, 2, 40, 12, "head");
        TrpBandView *data = t.band(btMasterData, 20, 20, "MasterData1", "1", rpbfStretched);
        data->PrintScript = QStringList{QString::fromLatin1(c.script)};
        t.memo("Text", 4, 20, 100, 20, numberedLines("x", c.lines));
        PageGuard guard(t.report, 1000);
        const bool built = t.prepare();
        EXPECT_FALSE(guard.ranAway) << c.name;
        EXPECT_EQ(built, c.builds) << c.name << ": " << t.report.LastBuildError.toStdString();
        if (built) {
            if (c.pages) EXPECT_EQ(t.report.EMFPages().Count(), c.pages) << c.name;
            else EXPECT_GT(t.report.EMFPages().Count(), TrpPageBuild::kMaxIdlePages) << c.name;
            continue;
        }
        EXPECT_LE(guard.most, 2 * (TrpPageBuild::kMaxIdlePages + 2)) << c.name;
        EXPECT_TRUE(t.report.LastBuildError.contains("Page1")) << t.report.LastBuildError.toStdString();
        EXPECT_TRUE(t.report.LastBuildError.contains("MasterData1")) << t.report.LastBuildError.toStdString();
    }
}
