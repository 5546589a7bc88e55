// The sizes a template or a script gives a view, a band or a page are held
// to what a page can lay out, by the reader and by the setters the scripts
// reach alike; values within the bounds come back as they were written.
#include <gtest/gtest.h>

#include <functional>

#include "report/building/band.h"
#include "report/tests/bandfixture.h"

using kvtest::Template;

namespace {

// One bounded field: `set` writes a value, `get` reads back the value or its distance to the
// paper, and `expected` is what must come back.
struct Bounded
{
    const char *what;
    std::function<void(TrpMemoView &, TrpBandView &, TrpPage &)> set;
    std::function<double(TrpMemoView &, TrpBandView &, TrpPage &)> get;
    double expected;
};

// Fields as a template holds them, each with the value read back.
const QList<Bounded> &readCases()
{
    using M = TrpMemoView;
    using B = TrpBandView;
    using P = TrpPage;
    // Built once, on first call.
    static const QList<Bounded> cases = {
        {"line spacing within", [](M &m, B &, P &) { m.LineSpacing = 40; }, [](M &m, B &, P &) { return m.LineSpacing; }, 40},
        {"line spacing at the most", [](M &m, B &, P &) { m.LineSpacing = rpMaxLineSpacing; },
         [](M &m, B &, P &) { return m.LineSpacing; }, rpMaxLineSpacing},
        {"line spacing 1000 (a damaged byte)", [](M &m, B &, P &) { m.LineSpacing = 1000; },
         [](M &m, B &, P &) { return m.LineSpacing; }, rpMaxLineSpacing},
        {"lines closer than the font", [](M &m, B &, P &) { m.LineSpacing = -5; }, [](M &m, B &, P &) { return m.LineSpacing; }, -5},
        {"line spacing far below any font", [](M &m, B &, P &) { m.LineSpacing = -70000; },
         [](M &m, B &, P &) { return m.LineSpacing; }, 2},
        {"character spacing 1000", [](M &m, B &, P &) { m.CharSpacing = 1000; }, [](M &m, B &, P &) { return m.CharSpacing; },
         rpMaxCharSpacing},
        {"frame width of a fraction", [](M &m, B &, P &) { m.FrameWidth = 0.5; }, [](M &m, B &, P &) { return m.FrameWidth; }, 0.5},
        {"frame width at the most", [](M &m, B &, P &) { m.FrameWidth = rpMaxFrameWidth; },
         [](M &m, B &, P &) { return m.FrameWidth; }, rpMaxFrameWidth},
        {"frame width 500", [](M &m, B &, P &) { m.FrameWidth = 500; }, [](M &m, B &, P &) { return m.FrameWidth; }, rpMaxFrameWidth},
        {"frame width 1000", [](M &m, B &, P &) { m.FrameWidth = 1000; }, [](M &m, B &, P &) { return m.FrameWidth; }, rpMaxFrameWidth},
        {"font of 255 points", [](M &m, B &, P &) { m.Font.size = 255; }, [](M &m, B &, P &) { return m.Font.size; }, 255},
        {"font of 1 point", [](M &m, B &, P &) { m.Font.size = 1; }, [](M &m, B &, P &) { return m.Font.size; }, 1},
        {"font of 65290 points", [](M &m, B &, P &) { m.Font.size = 65290; }, [](M &m, B &, P &) { return m.Font.size; }, rpMaxFontSize},
        {"font of no size", [](M &m, B &, P &) { m.Font.size = 0; }, [](M &m, B &, P &) { return m.Font.size; }, 10},
        {"gap x at the most", [](M &m, B &, P &) { m.GapX = rpMaxGap; }, [](M &m, B &, P &) { return m.GapX; }, rpMaxGap},
        {"gap x 5000", [](M &m, B &, P &) { m.GapX = 5000; }, [](M &m, B &, P &) { return m.GapX; }, rpMaxGap},
        {"gap y below nothing", [](M &m, B &, P &) { m.GapY = -4; }, [](M &m, B &, P &) { return m.GapY; }, TrpView::kDefaultGapY},
        {"memo height below nothing", [](M &m, B &, P &) { m.Height = -20; }, [](M &m, B &, P &) { return m.Height; }, 0},
        {"band height within its paper", [](M &, B &b, P &) { b.Height = 500; }, [](M &, B &b, P &) { return b.Height; }, 500},
        // read back as tall as the paper: what it lacks below that
        {"band taller than its paper", [](M &, B &b, P &) { b.Height = 5000; },
         [](M &, B &b, P &p) { return p.PageMetrics.Height - b.Height; }, 0},
        {"band height beyond any paper", [](M &, B &b, P &) { b.Height = 5000000; },
         [](M &, B &b, P &p) { return p.PageMetrics.Height - b.Height; }, 0},
        {"memo wider than its paper", [](M &m, B &, P &) { m.Width = 3000; },
         [](M &m, B &, P &p) { return p.PageMetrics.Width - m.Width; }, 0},
        {"band columns", [](M &, B &b, P &) { b.Columns = 3; }, [](M &, B &b, P &) { return b.Columns; }, 3},
        {"band columns 70000", [](M &, B &b, P &) { b.Columns = 70000; }, [](M &, B &b, P &) { return b.Columns; }, rpMaxColumns},
        {"band columns below none", [](M &, B &b, P &) { b.Columns = -2; }, [](M &, B &b, P &) { return b.Columns; }, 1},
        {"band column gap below nothing", [](M &, B &b, P &) { b.ColumnGap = -2; }, [](M &, B &b, P &) { return b.ColumnGap; },
         TrpBandView::kDefaultColumnGap},
        {"page margin of 100 mm", [](M &, B &, P &p) { p.MarginLeft = rpMaxMargin; }, [](M &, B &, P &p) { return p.MarginLeft; },
         rpMaxMargin},
        {"page margin of 2000", [](M &, B &, P &p) { p.MarginTop = 2000; }, [](M &, B &, P &p) { return p.MarginTop; }, rpMaxMargin},
        {"page margin below nothing", [](M &, B &, P &p) { p.MarginRight = -36; }, [](M &, B &, P &p) { return p.MarginRight; }, 0},
        {"page columns 70000", [](M &, B &, P &p) { p.Columns = 70000; }, [](M &, B &, P &p) { return p.Columns; }, rpMaxColumns},
    };
    // Out-of-bounds values come back clamped or defaulted. A band 5000 high reads back as tall as
    // the paper, so the paper's height minus the band's is 0.
    return cases;
}

} // namespace

TEST(LayoutBounds, ATemplateReadsBackWithinWhatAPageLaysOut)
{
    for (const Bounded &c : readCases()) {
        // A fresh template per case, so no earlier value is carried over.
        Template t;
        TrpBandView *band = t.band(btMasterData, 20, 40, "MasterData1");
        TrpMemoView *memo = t.memo("Memo10", 10, 20, 200, 20, "x");
        c.set(*memo, *band, *t.page);
        // The value is held when the saved template is read back, not when it is set.
        ASSERT_TRUE(kvtest::load(t.report, kvtest::save(t.report))) << c.what;
        // The page is found again after the load; the pointer from before the load is not used.
        t.page = t.report.Pages().GetPage(0);
        // The views are found by name in the loaded report.
        auto *m = dynamic_cast<TrpMemoView *>(t.report.FindView("Memo10"));
        auto *b = dynamic_cast<TrpBandView *>(t.report.FindView("MasterData1"));
        ASSERT_TRUE(m && b) << c.what;
        EXPECT_DOUBLE_EQ(c.get(*m, *b, *t.page), c.expected) << c.what;
        // What was read is written as it stands: a second round changes
        // nothing but the date of the last change at the end.
        const QByteArray once = kvtest::save(t.report);
        ASSERT_TRUE(kvtest::load(t.report, once)) << c.what;
        // A second save must equal the first but for its last 8 bytes, so a held value is written
        // and read again unchanged.
        EXPECT_EQ(kvtest::save(t.report).chopped(8), once.chopped(8)) << c.what;
    }
}

// A script reaches the same bounds by name, and the view it changed prints
// with the held value: the build ends with the records' pages.
TEST(LayoutBounds, AScriptSettingSizesByNameIsHeldAndTheBuildEnds)
{
    // A script, the property it sets (or a bracketed text that prints it), and the value the
    // printed view must carry.
    const struct { const char *script; const char *property; double expected; } cases[] = {
        {"Memo10.FrameWidth := 500", "FrameWidth", rpMaxFrameWidth},
        {"Memo10.FrameWidth := 0.25", "FrameWidth", 0.25},
        {"Memo10.LineSpacing := 1000", "LineSpacing", rpMaxLineSpacing},
        {"Memo10.Font.Size := 1000", "Font.Size", rpMaxFontSize},
        {"Memo10.Font.Size := 0", "Font.Size", 10},
        {"Memo10.GapY := 1000", "GapY", rpMaxGap},
        {"Memo10.CharSpacing := 5000", "CharSpacing", rpMaxCharSpacing},
        {"Memo10.Height := 0 - 50", "Height", 0},
        // read back by a text of the band
        {"MasterData1.Columns := 5000", "[MasterData1.Columns]", rpMaxColumns},
        {"MasterData1.Height := 0 - 50", "[MasterData1.Height]", 0},
        {"MasterData1.Width := 0 - 50", "[MasterData1.Width]", 0},
        {"Page1.LeftMargin := 5000", "[Page1.LeftMargin]", rpMaxMargin},
    };
    for (const auto &c : cases) {
        Template t;
        // A header that repeats on each page, with a text of its own.
        t.band(btMasterHeader, 20, 20, "MasterHeader1")->Flags |= rpbfRepeatHeader;
        t.memo("Head", 10, 20, 200, 20, "Заголовок");
        // The script runs as the band prints, once for each of the five records.
        t.band(btMasterData, 60, 20, "MasterData1", "Rows", rpbfStretched)->PrintScript =
            QStringList{QString::fromLatin1(c.script)};
        // A property starting with '[' is read back by the memo's printed text instead of by name.
        const bool byText = c.property[0] == '[';
        t.memo("Memo10", 10, 60, 200, 20, byText ? QString::fromLatin1(c.property) : QStringLiteral("строка [LINE#]"));
        int pos = 0;
        TrpUserDataset *rows = t.records("Rows");
        rows->OnFirst = [&](TrpDataset &) { pos = 0; };
        rows->OnNext = [&](TrpDataset &) { ++pos; };
        // Five records.
        rows->OnCheckEOF = [&](TrpDataset &, bool &eof) { eof = pos >= 5; };
        int pages = 0;
        t.report.ShowProgress = false;
        // Stops the build past 20 pages, so a size that lays out without end still finishes and
        // fails the page checks.
        t.report.OnProgress = [&](int n) {
            pages = n;
            if (n > 20) t.report.Stop();
        };
        EXPECT_TRUE(t.prepare()) << c.script << ": " << t.report.LastBuildError.toStdString();
        EXPECT_LE(pages, 20) << c.script;
        ASSERT_GT(t.report.EMFPages().Count(), 0) << c.script;
        EXPECT_LE(t.report.EMFPages().Count(), 20) << c.script;
        // The first page's copies of Memo10.
        const std::vector<TrpView *> printed = t.printed(0, "Memo10");
        ASSERT_FALSE(printed.empty()) << c.script;
        // Soft breaks (QChar(1)) are stripped before the text is read as a number.
        const double value = byText ? printed.front()->Memo.join(QString()).remove(QChar(1)).toDouble()
                                    : printed.front()->GetProperty(QString::fromLatin1(c.property)).toFloat();
        EXPECT_DOUBLE_EQ(value, c.expected) << c.script;
    }
}
