// The figures a report prints: every total of a footer (page, column, group,
// master, report; the cells of a cross-tab's total rows too) is the sum of
// the records printed above it, read back from the pages themselves.
#include <gtest/gtest.h>

#include <QObject>
#include <QRegularExpression>
#include <map>
#include <set>

#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"

#include "report/tests/bandfixture.h"

using kvtest::Template;

namespace {

struct Layout
{
    const char *name;
    bool cells;          // a cross-tab: rows of records, columns of a strip
    bool groups;         // a group every two records, with its footer
    int pageColumns;
    int paperHeight;     // tenths of a millimetre
    bool twoPass;
    int bandColumns = 1; // records side by side
    bool chain = false;  // a second data band printed with each record
};

// A list of records, each with a value H, and in a cross-tab a value V per
// column; each footer prints the totals of the records it closes. Every
// printed text names what it is: "H=5", "V2=31" (column 2), "G:H=..",
// "G:V2=.." for the footers (G group, M master, R report, P page, C column).
struct Figures
{
    Template t;
    int pos = 0;
    static constexpr int kRecords = 11;

    explicit Figures(const Layout &l)
    {
        Template::paper(t.page, l.pageColumns > 1 ? 2400 : 1200, l.paperHeight, 10);
        t.page->Columns = l.pageColumns;
        t.report.DoublePassReport = l.twoPass;
        TrpUserDataset *src = t.records("Rows");
        src->OnFirst = [this](TrpDataset &) { pos = 0; };
        src->OnNext = [this](TrpDataset &) { ++pos; };
        src->OnCheckEOF = [this](TrpDataset &, bool &eof) { eof = pos >= kRecords; };
        t.report.OnGetValue = [this](const QString &name, TrpValue &value) {
            const int column = t.report.CurPage ? t.report.CurPage->CrossColumn : 0;
            if (name == QLatin1String("H")) value = TrpValue(pos + 1);
            else if (name == QLatin1String("V")) value = TrpValue((pos + 1) * 10 + column);
            else if (name == QLatin1String("GRP")) value = TrpValue(pos / 2);
            else return false;
            return true;
        };
        int y = 10;
        auto row = [&](int kind, const QString &band, const QString &tag, const QString &source = QString()) {
            t.band(kind, y, 16, band, source);
            const QString prefix = tag.isEmpty() ? QString() : tag + QLatin1Char(':');
            const QString h = tag.isEmpty() ? QStringLiteral("[H]") : QStringLiteral("[SUM([H])]");
            t.memo(band + "H", 12, y + 1, 60, 14, prefix + "H=" + h)->Flags = 0;
            if (l.cells && kind != btPageHeader) {
                const QString v = tag.isEmpty() ? QStringLiteral("[V]") : QStringLiteral("[SUM([V])]");
                t.memo(band + "V", 82, y + 1, 46, 14, prefix + "V[COLUMN#]=" + v)->Flags = 0;
            }
            y += 18;
        };
        // texts of no record: no figure
        auto plain = [&](int kind, const QString &band, const QString &text, const QString &source = QString()) {
            t.band(kind, y, 16, band, source);
            t.memo(band + "H", 12, y + 1, 60, 14, text)->Flags = 0;
            y += 18;
        };
        plain(btPageHeader, "PHead", "page");
        if (l.groups) plain(btGroupHeader, "GHead", "group", "[GRP]");
        TrpBandView *data = t.band(btMasterData, y, 16, "Data", "Rows");
        t.memo("DataH", 12, y + 1, 60, 14, "H=[H]")->Flags = 0;
        if (l.cells) t.memo("DataV", 82, y + 1, 46, 14, "V[COLUMN#]=[V]")->Flags = 0;
        y += 18;
        if (l.bandColumns > 1) {
            data->Columns = l.bandColumns;
            data->ColumnWidth = 140;
            data->ColumnGap = 4;
        }
        if (l.chain) plain(btMasterData, "Chain", "chain");
        if (l.groups) row(btGroupFooter, "GFoot", "G");
        row(btMasterFooter, "MFoot", "M");
        row(btReportSummary, "Summary", "R");
        row(btColumnFooter, "CFoot", "C");
        row(btPageFooter, "PFoot", "P");
        if (l.cells) {
            // the strips: the row's own text, three columns
            TrpBandView *head = t.band(btCrossHeader, 0, 10, "Heads");
            head->SetBounds(10, 0, 64, t.page->PageMetrics.Height);
            TrpBandView *cross = t.band(btCrossData, 0, 10, "Columns", "3");
            cross->SetBounds(80, 0, 50, t.page->PageMetrics.Height);
        }
    }
};

// Reads the pages in the order they were written and checks each figure
// against the sum of the records printed above it since its footer last
// printed (the page's and the column's since their page and column).
QStringList check(Figures &f)
{
    QStringList faults;
    TrpReport &r = f.t.report;
    // per footer tag: what is summed ("H", "V1", "V2"...) since it last printed
    std::map<QString, std::map<QString, qint64>> since;
    // the figures a footer printed since the last record: the next record,
    // or its next print, begins anew
    std::map<QString, std::set<QString>> printed;
    const QStringList tags = {"G", "M", "R", "P", "C"};
    int figures = 0;
    for (int i = 0; i < r.EMFPages().Count(); ++i) {
        TrpPage *p = r.EMFPages().UnpackPage(i);
        for (const auto &v : p->Views()) {
            const QString text = v->Memo.join(QString()).remove(QChar(1));
            if (text == QLatin1String("page") || text == QLatin1String("group") || text == QLatin1String("chain")) continue;
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            if (eq < 0 || eq == text.size() - 1) {
                faults << QStringLiteral("page %1: %2 prints \"%3\"").arg(i + 1).arg(v->Name, text);
                continue;
            }
            const QString what = text.mid(colon + 1, eq - colon - 1);
            const QString figure = text.mid(eq + 1);
            if (colon < 0) {
                // a record's value: it counts for every footer below it
                for (const QString &tag : tags) {
                    if (!printed[tag].empty()) since[tag].clear();
                    printed[tag].clear();
                    since[tag][what] += figure.toLongLong();
                }
                continue;
            }
            ++figures;
            const QString tag = text.left(colon);
            if (printed[tag].count(what)) {
                since[tag].clear();
                printed[tag].clear();
            }
            printed[tag].insert(what);
            const qint64 want = since[tag][what];
            if (figure != QString::number(want))
                faults << QStringLiteral("page %1: %2 prints \"%3\", the records above it make %4")
                              .arg(i + 1)
                              .arg(v->Name, text)
                              .arg(want);
        }
    }
    if (figures == 0) faults << QStringLiteral("no figure printed");
    return faults;
}

} // namespace

TEST(ReportFigures, EveryFooterFigureIsTheSumOfTheRecordsPrintedAboveIt)
{
    const Layout layouts[] = {
        {"a list on one page", false, false, 1, 1200, false},
        {"a list over pages", false, false, 1, 500, false},
        {"a list in groups over pages", false, true, 1, 500, false},
        {"a list in groups in two page columns", false, true, 2, 500, false},
        {"a cross-tab", true, false, 1, 1200, false},
        {"a cross-tab in groups", true, true, 1, 1200, false},
        {"a cross-tab in groups over pages", true, true, 1, 500, false},
        {"a cross-tab in groups in two page columns", true, true, 2, 500, false},
        {"a cross-tab in groups over pages, two passes", true, true, 1, 500, true},
        {"a list in groups in two band columns over pages", false, true, 1, 500, false, 2},
        {"a list in groups with a chain over pages", false, true, 1, 500, false, 1, true},
        {"a list with a chain in band columns in two page columns", false, false, 2, 500, false, 2, true},
        {"a cross-tab in groups with a chain over pages", true, true, 1, 500, false, 1, true},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        Figures f(l);
        ASSERT_TRUE(f.t.prepare()) << f.t.report.LastBuildError.toStdString();
        const QStringList faults = check(f);
        EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 12).join('\n').toStdString();
    }
}

TEST(ReportFigures, ABandsRecordNumbersAreTheSameChainedAndSeparateStretchedAndFixed)
{
    // a second data band printed with the first (a chain), or walking the
    // same records with a source of its own: its numbers are its records'
    auto numbers = [](bool chained, bool stretched, bool child) {
        Template t;
        for (TrpUserDataset *s : {t.records("Rows"), t.records("Again")}) {
            s->RangeEnd = reCount;
            s->RangeEndCount = 4;
        }
        const quint16 flags = stretched ? rpbfStretched : 0;
        TrpBandView *first = t.band(btMasterData, 20, 16, "First", "Rows", flags);
        t.memo("FirstText", 12, 21, 120, 14, "F [LINE#]/[LINETHROUGH#]")->Flags = 0;
        t.band(btMasterData, 40, 16, "Second", chained ? QString() : QStringLiteral("Again"), flags);
        t.memo("SecondText", 12, 41, 120, 14, "S [LINE#]/[LINETHROUGH#]")->Flags = 0;
        if (child) {
            t.band(btChild, 60, 16, "Note", QString(), flags);
            t.memo("NoteText", 12, 61, 120, 14, "N [LINE#]/[LINETHROUGH#]")->Flags = 0;
            first->ChildBand = QStringLiteral("Note");
        }
        EXPECT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
        std::map<QChar, QStringList> out;
        for (int i = 0; i < t.report.EMFPages().Count(); ++i)
            for (const QString &text : t.texts(i)) out[text.at(0)] << text.mid(2);
        return out;
    };
    const QStringList records = {"1/1", "2/2", "3/3", "4/4"};
    for (bool stretched : {false, true})
        for (bool child : {false, true}) {
            SCOPED_TRACE(std::string(stretched ? "stretched" : "fixed") + (child ? ", with a child" : ""));
            auto chained = numbers(true, stretched, child), separate = numbers(false, stretched, child);
            EXPECT_EQ(chained['F'], records);
            EXPECT_EQ(chained['S'], records);
            EXPECT_EQ(separate['S'], records);
            if (child) {
                EXPECT_EQ(chained['N'], records);
            }
        }
}

TEST(ReportFigures, TwoPassesPrintWhatOnePassPrintsButThePageTotal)
{
    // "Page [PAGE#] of [TOTALPAGES]" in two passes; a subreport numbering
    // its records and suppressing a repeated text in a stretched band
    auto build = [](bool twoPass) {
        Template t;
        Template::paper(t.page, 1200, 500, 10);
        t.report.DoublePassReport = twoPass;
        t.band(btPageFooter, 150, 16, "PFoot");
        t.memo("Total", 12, 151, 200, 14, "Страница [PAGE#] из [TOTALPAGES]")->Flags = 0;
        t.band(btMasterData, 20, 16, "Rows", "3", rpbfStretched);
        t.memo("Row", 12, 21, 60, 14, "row [LINE#] [CURRENT#]")->Flags = rpmfStretched;
        TrpMemoView *same = t.memo("Same", 80, 21, 60, 14, "same");
        same->Flags = rpmfStretched | rpmfSuppress;
        auto sub = std::make_unique<TrpSubReportView>();
        sub->Name = "SubView";
        sub->TargetPage = 1;
        sub->SetBounds(150, 21, 60, 14);
        t.page->AddView(std::move(sub));
        TrpPage *main = t.page;
        t.page = t.report.Pages().Add();
        t.page->Name = "SubPage";
        Template::paper(t.page, 1200, 500, 10);
        t.band(btMasterData, 10, 16, "SubRows", "4", rpbfStretched);
        t.memo("SubRow", 150, 11, 60, 14, "sub [LINE#] [CURRENT#]")->Flags = rpmfStretched;
        TrpMemoView *subSame = t.memo("SubSame", 220, 11, 60, 14, "once");
        subSame->Flags = rpmfStretched | rpmfSuppress;
        t.page = main;
        EXPECT_TRUE(t.prepare()) << t.report.LastBuildError.toStdString();
        QStringList out;
        for (int i = 0; i < t.report.EMFPages().Count(); ++i)
            for (const auto &v : t.report.EMFPages().UnpackPage(i)->Views())
                out << kvtest::whereOn(*v, i) + QLatin1Char(' ') + v->Memo.join(QLatin1Char('|')).remove(QChar(1));
        return out;
    };
    const QStringList one = build(false), two = build(true);
    ASSERT_FALSE(one.isEmpty());
    ASSERT_EQ(one.size(), two.size()) << one.join('\n').toStdString() << "\n--\n" << two.join('\n').toStdString();
    static const QRegularExpression total(QStringLiteral(" из \\d+"));
    for (qsizetype i = 0; i < one.size(); ++i) {
        QString a = one[i], b = two[i];
        if (a.startsWith(QLatin1String("Total "))) {
            EXPECT_TRUE(a.contains(QStringLiteral(" из 0"))) << a.toStdString();
            EXPECT_TRUE(b.contains(QStringLiteral(" из %1").arg(two.filter(QStringLiteral("Total ")).size())))
                << b.toStdString();
            a.remove(total);
            b.remove(total);
        }
        EXPECT_EQ(a.toStdString(), b.toStdString());
    }
    // each suppressed text once, each subreport's records from 1
    EXPECT_EQ(two.filter(QStringLiteral(" once")).size(), 1);
    EXPECT_EQ(two.filter(QStringLiteral(" same")).size(), 1);
    EXPECT_EQ(two.filter(QRegularExpression(QStringLiteral(" sub 4 4$"))).size(), 3) << two.join('\n').toStdString();
}
