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
                    Template::paper(t.page, p.width, p.height, p.margin);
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
        // a band of a subreport splits as one of the page does
        {"in a subreport", InASubreport, "12\n34", 4},
    };
    for (const Case &c : cases)
        for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
            const std::string what = std::string(c.name) + ", flags " + std::to_string(flags);
            Template t;
            auto label = [](TrpPage *p) { Template::paper(p, 600, 400, 5); };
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

// The kind of band whose record is taller than the page.
enum BandKind {
    PlainBand,     // a data band
    BandColumns,   // a data band printed in two columns across
    CrossRow,      // a cross-tab row whose own text is tall
    CrossCell,     // a cross-tab row whose cells are tall
    InSubreport,   // a data band of a subreport on the data band
    InGroup,       // the header of a group of each record
    InChild,       // the child band of the data band
};
const BandKind kBandKinds[] = {PlainBand, BandColumns, CrossRow, CrossCell, InSubreport, InGroup, InChild};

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
    BandKind kind = PlainBand;
};

QString describe(const SplitLayout &l)
{
    static const char *const kinds[] = {"a data band", "band columns", "a cross row", "cross cells",
                                        "a subreport",  "a group header", "a child band"};
    return QStringLiteral("%12: paper %1x%2 margin %3, %4 column(s), furniture %5 x %6, %7 pt, spacing %8, "
                          "frame %9, %10 line(s), flags %11")
        .arg(l.paperWidth)
        .arg(l.paperHeight)
        .arg(l.margin)
        .arg(l.columns)
        .arg(l.furniture, 0, 2)
        .arg(l.furnitureHeight)
        .arg(l.points)
        .arg(l.spacing)
        .arg(l.frame)
        .arg(l.lines)
        .arg(l.dataFlags)
        .arg(QLatin1String(kinds[l.kind]));
}

// The text each record prints in the split memo, line after line.
QString recordText(const QString &record, int lines)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i) out << record + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

// Width of a cross column; its cells hold the column's number.
constexpr int kCrossWidth = 40, kCrossColumns = 2;

// The lines a record prints in the memos of the tall band: the split memo
// "Text" and the cross cells "Cell", one token a line, each once in a build.
QStringList recordLines(const SplitLayout &l, const QString &record)
{
    QStringList out;
    switch (l.kind) {
    case CrossRow:
        out = recordText(record, l.lines).split(QLatin1Char('\n'));
        for (int c = 1; c <= kCrossColumns; ++c) out << record + QString::number(c) + QLatin1Char('c');
        break;
    case CrossCell:
        out << record;
        for (int c = 1; c <= kCrossColumns; ++c)
            out += recordText(record + QString::number(c) + QLatin1Char('.'), l.lines).split(QLatin1Char('\n'));
        break;
    default: out = recordText(record, l.lines).split(QLatin1Char('\n')); break;
    }
    return out;
}

// A memo of the split band, as tall as the layout's text.
TrpMemoView *splitMemo(Template &t, const SplitLayout &l, const QString &name, int left, int top, int width,
                       const QString &text)
{
    TrpMemoView *m = t.memo(name, left, top, width, 16, text);
    m->Font.size = l.points;
    m->LineSpacing = l.spacing;
    m->FrameWidth = l.frame;
    return m;
}

// Lays the template out: furniture bands from the top, the data band with its
// split memo (or the subreport that holds it), then the footers.
void layOut(Template &t, const SplitLayout &l, const QStringList &records)
{
    auto paper = [&l](TrpPage *p) { Template::paper(p, l.paperWidth, l.paperHeight, l.margin); };
    paper(t.page);
    t.page->Columns = l.columns;
    t.table("Names", records);
    // the texts of a band fit in a column of the page
    const int columnWidth = (t.page->RightEdge() - t.page->LeftMarginUsed()) / l.columns;
    const int textWidth = std::min(50, columnWidth - 8);
    const int x = t.page->LeftMarginUsed() + 4;
    int y = 2;
    auto add = [&](unsigned part, int kind, const char *name, quint16 flags, const QString &source = QString()) {
        if (!(l.furniture & part)) return;
        t.band(kind, y, l.furnitureHeight, QLatin1String(name), source, flags);
        TrpMemoView *m = t.memo(QLatin1String(name) + QLatin1String("Text"), x, y, std::min(40, textWidth),
                                l.furnitureHeight, QString::fromLatin1(name).left(2));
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
    const QString record = QStringLiteral("[Names.Name]");
    if (l.kind == InGroup) {
        t.band(btGroupHeader, y, 20, "TallGroup", QStringLiteral("[Names.Name]"), l.dataFlags);
        splitMemo(t, l, "Text", x, y + 2, textWidth, recordText(record, l.lines));
        y += 24;
    }
    const bool dataSplits = l.kind != InSubreport && l.kind != InGroup && l.kind != InChild;
    TrpBandView *data = t.band(btMasterData, y, 20, "MasterData1", "Names", dataSplits ? l.dataFlags : 0);
    switch (l.kind) {
    case PlainBand: splitMemo(t, l, "Text", x, y + 2, textWidth, recordText(record, l.lines)); break;
    case BandColumns: {
        // two columns of the band across the page's column
        data->Columns = 2;
        data->ColumnGap = 4;
        data->ColumnWidth = (columnWidth - data->ColumnGap) / 2;
        splitMemo(t, l, "Text", x, y + 2, std::min(50, data->ColumnWidth - 8), recordText(record, l.lines));
        break;
    }
    case CrossRow:
    case CrossCell: {
        // the columns right of the row's text, as many on the page as fit
        const int strip = x + textWidth + 4;
        TrpBandView *cross = t.band(btCrossData, 0, 10, "Columns", QString::number(kCrossColumns));
        cross->SetBounds(strip, 0, kCrossWidth, t.page->PageMetrics.Height);
        const QString column = record + QStringLiteral("[COLUMN#]");
        if (l.kind == CrossRow) {
            splitMemo(t, l, "Text", x, y + 2, textWidth, recordText(record, l.lines));
            t.memo("Cell", strip + 2, y + 2, kCrossWidth - 4, 16, column + QLatin1Char('c'));
        } else {
            t.memo("Text", x, y + 2, textWidth, 16, record);
            splitMemo(t, l, "Cell", strip + 2, y + 2, kCrossWidth - 4, recordText(column + QLatin1Char('.'), l.lines));
        }
        break;
    }
    case InGroup:
    case InChild: break;
    case InSubreport: {
        // the record's own subreport: one band of one record, the tall one
        auto sub = std::make_unique<TrpSubReportView>();
        sub->Name = "SubReport1";
        sub->TargetPage = 1;
        sub->SetBounds(x, y + 2, textWidth, 16);
        t.page->AddView(std::move(sub));
        TrpPage *main = t.page;
        t.page = t.report.Pages().Add();
        t.page->Name = "Page2";
        paper(t.page);
        t.band(btMasterData, 10, 20, "SubData1", "1", l.dataFlags);
        splitMemo(t, l, "Text", 0, 12, textWidth, recordText(record, l.lines));
        t.page = main;
        break;
    }
    }
    y += 24;
    QString parent = QStringLiteral("MasterData1");
    if (l.kind == InChild) {
        t.band(btChild, y, 20, "TallChild", QString(), l.dataFlags);
        splitMemo(t, l, "Text", x, y + 2, textWidth, recordText(record, l.lines));
        data->ChildBand = QStringLiteral("TallChild");
        parent = QStringLiteral("TallChild");
        y += 24;
    }
    if (l.furniture & Child) {
        t.band(btChild, y, 10, "Child1");
        t.memo("ChildText", x, y, std::min(40, textWidth), 10, "ch");
        t.page->FindView(parent)->SetProperty("ChildBand", "Child1");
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
    QStringList lines;      // of the tall band's memos, sorted
    QStringList outside;    // views not wholly on their paper
    QStringList overlaps;   // texts printed over one another
};

// The views of the prepared pages: every line of the tall band's memos, and
// whatever does not stand on the paper or covers another text.
void readPages(Template &t, SplitOutcome &out)
{
    for (int i = 0; i < t.report.EMFPages().Count(); ++i) {
        const TrpPreparedPage *prepared = t.report.EMFPages().GetPage(i);
        TrpPage *p = t.report.EMFPages().UnpackPage(i);
        std::vector<const TrpView *> texts;
        for (const auto &v : p->Views()) {
            const QString where = kvtest::whereOn(*v, i);
            if (kvtest::offPaper(*v, *prepared)) out.outside << where;
            if (v->Name == QLatin1String("Text") || v->Name == QLatin1String("Cell"))
                for (QString line : v->Memo)
                    if (!line.remove(QChar(1)).isEmpty()) out.lines << line;
            if (dynamic_cast<const TrpMemoView *>(v.get())) {
                for (const TrpView *o : texts)
                    if (v->Left < o->Left + o->Width && o->Left < v->Left + v->Width && v->Top < o->Top + o->Height
                        && o->Top < v->Top + v->Height)
                        out.overlaps << where + QStringLiteral(" over ") + o->Name;
                texts.push_back(v.get());
            }
        }
    }
    out.lines.sort();
}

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
    if (out.built) {
        out.text = printedText(t, "Text");
        readPages(t, out);
    }
    return out;
}

// What every build of a layout gives the user: each line of each record
// printed once, every view on its paper, no text over another.
void expectWhole(const SplitLayout &l, const QStringList &records, const SplitOutcome &o, const std::string &what)
{
    QStringList expected;
    for (const QString &r : records) expected += recordLines(l, r);
    expected.sort();
    EXPECT_EQ(o.lines, expected) << what;
    EXPECT_TRUE(o.outside.isEmpty()) << what << ": " << o.outside.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(o.overlaps.isEmpty()) << what << ": " << o.overlaps.join(QStringLiteral("; ")).toStdString();
}

// Pages a build may take: a page a line of each record at worst, a page for
// the record's headers alone (a group that starts a new page, a header under
// which its first line does not fit) and one for its footers; one more for
// what stands above the first record and below the last.
int pageBound(const SplitLayout &l, const QStringList &records)
{
    const int down = int(records.size()) * (l.lines + 3) + 2;
    // a cross-tab row goes on across to the next pages
    return l.kind == CrossRow || l.kind == CrossCell ? 3 * down : down;
}

// The split memo's text over the build, in the order printed.
QString expectedText(const SplitLayout &l, const QStringList &records)
{
    QString out;
    for (const QString &r : records) out += l.kind == CrossCell ? r : recordText(r, l.lines).remove(QLatin1Char('\n'));
    return out;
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
    for (BandKind kind : kBandKinds)
        for (unsigned shape : shapes)
            for (const Paper &p : papers)
                for (int columns : {1, 2})
                    for (const Text &x : texts)
                        for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
                            // band columns across a page column of a narrow label do not fit
                            if (kind == BandColumns && columns == 2 && p.width < 600) continue;
                            // furniture as tall as the paper leaves room for
                            const int furnitureHeight = p.height <= 300 ? 8 : 12;
                            const SplitLayout l{p.width,  p.height,  p.margin, columns, shape, furnitureHeight,
                                                x.points, x.spacing, x.frame,  x.lines, flags, kind};
                            const std::string what = describe(l).toStdString();
                            const SplitOutcome o = buildSplit(l, records, 600);
                            EXPECT_FALSE(o.ranAway) << what << ": " << o.most << " pages and more";
                            if (o.ranAway) continue;
                            EXPECT_TRUE(o.built) << what << ": " << o.error.toStdString();
                            if (!o.built) continue;
                            EXPECT_LE(o.pages, pageBound(l, records)) << what;
                            EXPECT_EQ(o.text, expectedText(l, records)) << what;
                            expectWhole(l, records, o, what);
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
        l.kind = kBandKinds[pick(0, int(std::size(kBandKinds)) - 1)];
        if (l.kind == BandColumns && l.paperWidth < 600) l.columns = 1;
        const std::string what = describe(l).toStdString();
        const SplitOutcome o = buildSplit(l, records, 300);
        ASSERT_FALSE(o.ranAway) << what << ": " << o.most << " pages and more";
        if (!o.built) {
            // a page whose furniture leaves no room says so
            EXPECT_FALSE(o.error.isEmpty()) << what;
            continue;
        }
        ++built;
        EXPECT_LE(o.pages, pageBound(l, records)) << what;
        EXPECT_EQ(o.text, expectedText(l, records)) << what;
        expectWhole(l, records, o, what);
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
        Template::paper(t.page, 600, 400, 5);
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

namespace {

// Records of texts of their own, each line a token of its record ("r2.5":
// record 2, line 5), read by the report under a name of their own.
struct Texts
{
    explicit Texts(const QList<int> &lineCounts, const QString &prefix = QStringLiteral("r"),
                   const QString &source = QStringLiteral("Texts"), const QString &value = QStringLiteral("TEXT"))
        : source(source), value(value)
    {
        for (int r = 0; r < lineCounts.size(); ++r) {
            QStringList lines;
            for (int i = 1; i <= lineCounts[r]; ++i) lines << QStringLiteral("%1%2.%3").arg(prefix).arg(r + 1).arg(i);
            texts << lines.join(QLatin1Char('\n'));
        }
    }
    // Every line, in record order.
    QStringList lines() const
    {
        QStringList out;
        for (const QString &t : texts) out += t.split(QLatin1Char('\n'));
        return out;
    }
    void bind(Template &t) { bindAll(t, {this}); }
    // The sources of several, read by one handler of the report.
    static void bindAll(Template &t, const std::vector<Texts *> &all)
    {
        for (Texts *x : all) {
            TrpUserDataset *s = t.records(x->source);
            s->OnFirst = [x](TrpDataset &) { x->pos = 0; };
            s->OnNext = [x](TrpDataset &) { ++x->pos; };
            s->OnCheckEOF = [x](TrpDataset &, bool &eof) { eof = x->pos >= x->texts.size(); };
        }
        t.report.OnGetValue = [all](const QString &name, TrpValue &value) {
            for (Texts *x : all)
                if (name.compare(x->value, Qt::CaseInsensitive) == 0 && x->pos < x->texts.size()) {
                    value = TrpValue(x->texts[x->pos]);
                    return true;
                }
            return false;
        };
    }
    QString source, value;
    QStringList texts;
    int pos = 0;
};

// A printed part of a record: where it stands and the lines it holds.
struct Part
{
    int page, left, top, width, height;
    QStringList lines;
};

// The parts printed by the views of one name, page after page.
std::vector<Part> partsOf(Template &t, const QString &name)
{
    std::vector<Part> out;
    for (int i = 0; i < t.report.EMFPages().Count(); ++i)
        for (TrpView *v : t.printed(i, name)) {
            QStringList lines;
            for (QString l : v->Memo)
                if (!l.remove(QChar(1)).isEmpty()) lines << l;
            out.push_back({i, v->Left, v->Top, v->Width, v->Height, lines});
        }
    return out;
}

// What is wrong with the prepared pages as a user sees them: views off
// their paper, texts of the named views over one another.
QStringList misplaced(Template &t, const QStringList &texts)
{
    QStringList out;
    for (int i = 0; i < t.report.EMFPages().Count(); ++i) {
        const TrpPreparedPage *prepared = t.report.EMFPages().GetPage(i);
        TrpPage *p = t.report.EMFPages().UnpackPage(i);
        std::vector<const TrpView *> seen;
        for (const auto &v : p->Views()) {
            const QString where = QStringLiteral("%1 on page %2 at %3,%4 %5x%6")
                                      .arg(v->Name).arg(i + 1).arg(v->Left).arg(v->Top).arg(v->Width).arg(v->Height);
            if (v->Left < 0 || v->Top < 0 || v->Left + v->Width > prepared->PageMetrics.Width
                || v->Top + v->Height > prepared->PageMetrics.Height)
                out << where + QStringLiteral(" off the paper");
            if (!texts.contains(v->Name)) continue;
            for (const TrpView *o : seen)
                if (v->Left < o->Left + o->Width && o->Left < v->Left + v->Width && v->Top < o->Top + o->Height
                    && o->Top < v->Top + v->Height)
                    out << where + QStringLiteral(" over ") + o->Name;
            seen.push_back(v.get());
        }
    }
    return out;
}

} // namespace

TEST(BandSplit, ARecordOfBandColumnsAfterASplitStartsBesideOrBelowWhatItLeft)
{
    enum Next { Beside, Below };
    struct Case
    {
        const char *name;
        QList<int> lines;   // of each record; a page holds 12
        int bandColumns, pageColumns;
        Next next;          // the last record against the part printed before it
    };
    const Case cases[] = {
        {"a record that splits, then a short one", {30, 2}, 2, 1, Beside},
        {"a short record, then one that splits", {2, 30, 2}, 2, 1, Beside},
        {"a split record ends its row in the last column", {2, 30, 2}, 3, 1, Beside},
        {"a tall record beside a short one", {8, 2, 2}, 2, 1, Below},
        {"a split in two page columns", {30, 2}, 2, 2, Beside},
        {"a short record beside a tall one in two page columns", {2, 8, 2}, 2, 2, Below},
    };
    for (const Case &c : cases) {
        Template t;
        // a label of 120 x 60 mm
        Template::paper(t.page, 1200, 600, 10);
        t.page->Columns = c.pageColumns;
        Texts texts(c.lines);
        texts.bind(t);
        const int gap = 4;
        const int width = ((t.page->RightEdge() - 10) / c.pageColumns - gap * (c.bandColumns - 1)) / c.bandColumns;
        TrpBandView *band = t.band(btMasterData, 10, 20, "MasterData1", "Texts", rpbfStretched);
        band->Columns = c.bandColumns;
        band->ColumnGap = gap;
        band->ColumnWidth = width;
        t.memo("Text", 10, 10, width - 4, 16, "[TEXT]");
        ASSERT_TRUE(t.prepare()) << c.name << ": " << t.report.LastBuildError.toStdString();
        if (QByteArray(c.name) == "a short record, then one that splits")
            rpLookAtPdf(t.report, QStringLiteral("band_columns_split"));
        const std::vector<Part> parts = partsOf(t, "Text");
        QStringList printed;
        for (const Part &p : parts) printed += p.lines;
        printed.sort();
        QStringList expected = texts.lines();
        expected.sort();
        EXPECT_EQ(printed, expected) << c.name;
        EXPECT_EQ(misplaced(t, {"Text"}), QStringList()) << c.name;
        ASSERT_GE(parts.size(), 2u) << c.name;
        const Part &last = parts.back(), &before = parts[parts.size() - 2];
        EXPECT_EQ(last.page, before.page) << c.name << ": the last record on the page of the part before it";
        if (c.next == Beside) {
            EXPECT_EQ(last.top, before.top) << c.name;
            EXPECT_EQ(last.left, before.left + width + gap) << c.name;
        } else {
            // below the row's tallest record, in its first column
            int rowBottom = 0, rowLeft = last.left;
            for (const Part &p : parts)
                if (p.page == last.page && &p != &last && p.left < last.left + width * c.bandColumns
                    && p.left + p.width > last.left) {
                    rowBottom = std::max(rowBottom, p.top + p.height);
                    rowLeft = std::min(rowLeft, p.left);
                }
            EXPECT_GE(last.top, rowBottom) << c.name;
            EXPECT_EQ(last.left, rowLeft) << c.name;
        }
    }
}

TEST(BandSplit, TheCellsOfACrossTabRowPrintWithItWholeOrSplit)
{
    // Two rows of a cross-tab with a header strip, three data columns and a
    // footer strip; one view of the row holds the tall text.
    enum Tall { None, Own, Head, Cell, Foot };
    const char *const names[] = {"nothing", "the row's own text", "the header cell", "the data cells", "the footer cell"};
    auto lines = [](const QString &prefix, int count) {
        QStringList out;
        for (int i = 1; i <= count; ++i) out << prefix + QLatin1Char('.') + QString::number(i);
        return out;
    };
    // a few lines stretch the row, forty split it (a page holds 34)
    for (Tall tall : {None, Own, Head, Cell, Foot})
        for (int kTall : {3, 40})
        for (int cellWidth : {60, 100})   // three columns on the page, or going on across
            for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
                const std::string what = std::string(names[tall]) + " of " + std::to_string(kTall)
                                         + " lines, columns of " + std::to_string(cellWidth)
                                         + ", flags " + std::to_string(flags);
                Template t;
                t.page->SetPaper(256, 1050, 1480, -1, 0);
                t.band(btMasterData, 20, 20, "Rows", "2", flags);
                struct Strip { int kind; const char *band, *memo, *prefix; Tall tall; int width; };
                // (the footer's own line number is the same on every row)
                const Strip strips[] = {{btCrossHeader, "Heads", "Head", "h[LINE#]", Head, 40},
                                        {btCrossData, "Columns", "Cell", "r[LINE#]c[COLUMN#]", Cell, cellWidth},
                                        {btCrossFooter, "Feet", "Foot", "f", Foot, 40}};
                int x = 70;
                for (const Strip &s : strips) {
                    TrpBandView *b = t.band(s.kind, 0, 100, QLatin1String(s.band), s.kind == btCrossData ? "3" : "");
                    b->SetBounds(x, 0, s.width, 100);
                    t.memo(QLatin1String(s.memo), x + 2, 20, s.width - 4, 20,
                           lines(QLatin1String(s.prefix), tall == s.tall ? kTall : 1).join(QLatin1Char('\n')));
                    x += s.width;
                }
                t.memo("Own", 20, 20, 46, 20, lines(QStringLiteral("row[LINE#]"), tall == Own ? kTall : 1).join('\n'));
                ASSERT_TRUE(t.prepare()) << what << ": " << t.report.LastBuildError.toStdString();
                if (tall == Cell && cellWidth == 60 && flags == rpbfStretched)
                    rpLookAtPdf(t.report, QStringLiteral("cross_cells_split"));
                QStringList expected;
                for (int r = 1; r <= 2; ++r) {
                    const QString row = QString::number(r);
                    expected += lines("row" + row, tall == Own ? kTall : 1);
                    expected += lines("h" + row, tall == Head ? kTall : 1);
                    for (int c = 1; c <= 3; ++c) expected += lines("r" + row + "c" + QString::number(c), tall == Cell ? kTall : 1);
                    expected += lines("f", tall == Foot ? kTall : 1);
                }
                expected.sort();
                QStringList printed;
                for (const char *name : {"Own", "Head", "Cell", "Foot"})
                    for (const Part &p : partsOf(t, QLatin1String(name))) printed += p.lines;
                printed.sort();
                EXPECT_EQ(printed, expected) << what;
                EXPECT_EQ(misplaced(t, {"Own", "Head", "Cell", "Foot"}), QStringList()) << what;
                if (cellWidth != 60) continue;
                // on every page the row takes, its cells stand beside its text
                // and end with it
                const std::vector<Part> own = partsOf(t, "Own");
                for (const char *name : {"Head", "Cell", "Foot"})
                    for (const Part &cell : partsOf(t, QLatin1String(name))) {
                        const auto row = std::find_if(own.begin(), own.end(), [&](const Part &p) {
                            return p.page == cell.page && p.top == cell.top;
                        });
                        ASSERT_NE(row, own.end()) << what << ": " << name << " on page " << cell.page + 1;
                        EXPECT_EQ(cell.height, row->height) << what << ": " << name << " on page " << cell.page + 1;
                    }
            }
}

TEST(BandSplit, ASubreportRecordTallerThanThePageGoesOnOverThePages)
{
    enum Shape { One, AmongShortRows, BesideShortRows, BesideAnotherTall, Nested, InPageColumns, HeldByATallBand };
    struct Case { const char *name; Shape shape; int mainRecords; };
    const Case cases[] = {
        {"one subreport", One, 1},
        {"one subreport on each of two records", One, 2},
        {"among short rows of its own", AmongShortRows, 1},
        {"beside a subreport of short rows", BesideShortRows, 1},
        {"beside another tall one", BesideAnotherTall, 2},
        {"inside a subreport", Nested, 1},
        {"in two page columns", InPageColumns, 3},
        // the band that holds it splits first
        {"held by a band that splits", HeldByATallBand, 2},
    };
    // 120 lines of a part list's notes; a page of 148 mm holds 34
    for (const Case &c : cases)
        for (quint16 flags : {quint16(rpbfStretched), quint16(rpbfStretched | rpbfBreaked)}) {
            const std::string what = std::string(c.name) + ", flags " + std::to_string(flags);
            Template t;
            auto paper = [](TrpPage *p) { Template::paper(p, 1050, 1480, 20); };
            paper(t.page);
            if (c.shape == InPageColumns) t.page->Columns = 2;
            TrpPage *main = t.page;
            auto subreport = [&](TrpPage *on, int target, int left) {
                auto sub = std::make_unique<TrpSubReportView>();
                sub->Name = QStringLiteral("SubReport%1").arg(target);
                sub->TargetPage = target;
                sub->SetBounds(left, 20, 40, 16);
                on->AddView(std::move(sub));
            };
            // a page of rows read from a source of texts: a band and its memo
            auto rowsPage = [&](const QString &name, Texts &texts) {
                t.page = t.report.Pages().Add();
                t.page->Name = name;
                paper(t.page);
                t.band(btMasterData, 20, 20, name + "Rows", texts.source, flags);
                t.memo(name, 0, 20, 40, 16, QLatin1Char('[') + texts.value + QLatin1Char(']'));
                return t.page;
            };
            const int n = c.mainRecords;
            Texts tallTexts(c.shape == AmongShortRows ? QList<int>{2, 2, 120, 2} : QList<int>{120}, "t", "Tall", "TALL");
            Texts other(c.shape == BesideAnotherTall ? QList<int>{90} : QList<int>{1, 1, 1, 1, 1}, "o", "Other", "OTHER");
            Texts::bindAll(t, {&tallTexts, &other});
            const int mainLines = c.shape == HeldByATallBand ? 60 : 0;
            t.band(btMasterData, 20, 20, "MainRows", QString::number(n), mainLines ? rpbfStretched : 0);
            t.memo("Main", 20, 20, 38, 16, mainLines ? numberedLines("m[LINE#].", mainLines) : QStringLiteral("m[LINE#]"));
            subreport(main, 1, 60);
            const bool beside = c.shape == BesideShortRows || c.shape == BesideAnotherTall;
            if (c.shape == Nested) {
                t.page = t.report.Pages().Add();
                t.page->Name = "Middle";
                paper(t.page);
                t.band(btMasterData, 20, 20, "MiddleRows", "1");
                t.memo("Middle", 20, 20, 30, 16, "i[LINE#]");
                subreport(t.page, 2, 60);
            }
            if (beside) subreport(main, 2, 120);
            rowsPage("TallText", tallTexts);
            if (beside) rowsPage("OtherText", other);
            t.page = main;
            PageGuard guard(t.report, 200);
            ASSERT_TRUE(t.prepare()) << what << ": " << t.report.LastBuildError.toStdString();
            EXPECT_FALSE(guard.ranAway) << what;
            if (c.shape == BesideShortRows && flags == rpbfStretched) rpLookAtPdf(t.report, QStringLiteral("subreport_split"));
            if (c.shape == HeldByATallBand && flags == rpbfStretched) rpLookAtPdf(t.report, QStringLiteral("subreport_held"));
            // the tall text in order, once for each record of the main band
            QStringList tallPrinted, expectedTall;
            for (const Part &p : partsOf(t, "TallText")) tallPrinted += p.lines;
            for (int r = 0; r < n; ++r) expectedTall += tallTexts.lines();
            EXPECT_EQ(tallPrinted, expectedTall) << what;
            if (beside) {
                QStringList otherPrinted, expectedOther;
                for (const Part &p : partsOf(t, "OtherText")) otherPrinted += p.lines;
                for (int r = 0; r < n; ++r) expectedOther += other.lines();
                EXPECT_EQ(otherPrinted, expectedOther) << what;
            }
            QStringList mains;
            for (const Part &p : partsOf(t, "Main")) mains += p.lines;
            QStringList expectedMains;
            for (int r = 1; r <= n; ++r) {
                const QString m = QStringLiteral("m%1").arg(r);
                if (mainLines) expectedMains += numberedLines(m + QLatin1Char('.'), mainLines).split(QLatin1Char('\n'));
                else expectedMains << m;
            }
            EXPECT_EQ(mains, expectedMains) << what;
            EXPECT_EQ(misplaced(t, {"Main", "Middle", "TallText", "OtherText"}), QStringList()) << what;
            // a page a part of 34 lines at worst, and one more a record
            EXPECT_LE(t.report.EMFPages().Count(), n * ((tallTexts.lines().size() + mainLines) / 30 + 3)) << what;
        }
}
