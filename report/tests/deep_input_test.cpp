#include <gtest/gtest.h>

#include <QObject>

#include <functional>

#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"

namespace {

// A report of one page built in memory, with its bands and memos.
class Deep
{
public:
    Deep()
    {
        rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
        window.setObjectName("FormDeep");
        report.Pages().Clear();
        page = addPage("Page1");
        report.ErrorHook = [this](const QString &t) { errors << t; };
    }
    TrpPage *addPage(const QString &name)
    {
        TrpPage *p = report.Pages().Add();
        p->Name = name;
        p->SetPaper(256, 1000, 1000, -1, 0);
        p->MarginLeft = p->MarginTop = p->MarginRight = p->MarginBottom = 20;
        return p;
    }
    TrpBandView *band(TrpPage *on, int kind, int top, int height, const QString &name)
    {
        auto v = std::make_unique<TrpBandView>();
        v->SetBandType(kind);
        v->Name = name;
        v->SetBounds(0, top, 300, height);
        return static_cast<TrpBandView *>(on->AddView(std::move(v)));
    }
    TrpMemoView *memo(TrpPage *on, int top, const QString &text)
    {
        auto v = std::make_unique<TrpMemoView>();
        v->Name = QStringLiteral("Memo%1").arg(++m_memos);
        v->SetBounds(0, top, 200, 20);
        v->Memo = QStringList{text};
        return static_cast<TrpMemoView *>(on->AddView(std::move(v)));
    }
    // The texts of the memos on the prepared pages, in printing order.
    QStringList printed()
    {
        QStringList out;
        for (int i = 0; i < report.EMFPages().Count(); ++i)
            for (const auto &v : report.EMFPages().UnpackPage(i)->Views())
                if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) out << m->Memo.join('|');
        return out;
    }
    void subreport(TrpPage *on, int target, int top)
    {
        auto sub = std::make_unique<TrpSubReportView>();
        sub->Name = QStringLiteral("SubReport%1").arg(++m_subs);
        sub->TargetPage = target;
        sub->SetBounds(0, top, 150, 20);
        on->AddView(std::move(sub));
    }

    QObject window;
    TrpReport report{&window};
    TrpPage *page = nullptr;
    QStringList errors;

private:
    int m_memos = 0, m_subs = 0;
};

} // namespace

// Memo texts and scripts nested deeper than the engine goes stop the build
// with an error for the user instead of overflowing the stack; what does not
// recurse (parentheses, signs, long chains) prints its value at any depth.
TEST(DeepInput, NestingOfMemosAndScriptsEndsInAValueOrAnError)
{
    const QString tooDeep = QStringLiteral("Expression nested too deeply");
    struct Case
    {
        const char *what;
        std::function<QString(int)> text;   // nested n deep
        bool script;                        // the text is the memo's script, not its text
        QString error;                      // empty: builds and prints `printed`
        QString printed;
    };
    auto nest = [](QString head, QString unit, QString core, QString close) {
        return [=](int n) { return head + unit.repeated(n) + core + close.repeated(n); };
    };
    const QString closeBlock = QStringLiteral("Need \";\" or \"end\" here");
    const Case cases[] = {
        {"bracketed names", nest("", "[", "1", "]"), false, tooDeep, {}},
        {"IF in IF", nest("", "IF(1, ", "1", ", 0)"), false, tooDeep, {}},
        {"calls of a library", nest("", "UPPERCASE(", "'a'", ")"), false, tooDeep, {}},
        {"array elements", nest("", "a[", "1", "]"), false, tooDeep, {}},
        {"parentheses", nest("", "(", "5", ")"), false, {}, "5"},
        {"signs", nest("", "-", "5", ""), false, {}, "5"},
        {"script parentheses", [](int n) { return "x := " + QString(n / 2, '(') + "1" + QString(n / 2, ')'); }, true,
         "Line 1/262: Need \")\" here", {}},
        {"script signs", nest("x := ", "-", "1", ""), true, "Line 1/262: " + closeBlock, {}},
        {"script blocks", nest("", "begin ", "x := 1", " end"), true, "Line 1/1537: " + closeBlock, {}},
        {"script conditions", nest("", "if 1 then ", "x := 1", ""), true, "Line 1/2561: " + closeBlock, {}},
    };
    for (const Case &c : cases) {
        for (int n : {10000, 30000}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(n));
            const QString text = c.text(n);
            // what a template can hold: a script of 32,000 bytes, a memo line of 65,535
            if (text.size() + 2 > (c.script ? TrpInterpretator::MaxSourceSize : 65535)) continue;
            Deep d;
            d.band(d.page, btReportTitle, 20, 30, "Title");
            TrpMemoView *m = d.memo(d.page, 20, c.script ? QStringLiteral("x") : "[" + text + "]");
            if (c.script) m->PrintScript = QStringList{text};
            const bool built = d.report.Prepare();
            if (!c.error.isEmpty()) {
                EXPECT_FALSE(built);
                EXPECT_TRUE(d.report.LastBuildError.endsWith(c.error)) << d.report.LastBuildError.toStdString();
                EXPECT_EQ(d.report.EMFPages().Count(), 0);
                continue;
            }
            ASSERT_TRUE(built) << d.report.LastBuildError.toStdString();
            EXPECT_EQ(d.printed(), QStringList{c.printed});
        }
    }
    // Variables of the template's dictionary that name each other, n deep,
    // and the same texts in a band that collects aggregates (its texts are
    // split for aggregate calls before the build).
    for (int n : {10000, 30000}) {
        for (int kind : {btReportTitle, btReportSummary}) {
            SCOPED_TRACE("variables naming each other " + std::to_string(n) + ", band " + std::to_string(kind));
            Deep d;
            TrpVariables &vars = d.report.Dictionary().VariableList;
            for (int i = 0; i < n; ++i) vars.SetValue(QStringLiteral("V%1").arg(i), TrpValue(QStringLiteral("V%1").arg(i + 1)));
            vars.SetValue(QStringLiteral("V%1").arg(n), TrpValue(QStringLiteral("1")));
            if (kind == btReportSummary) d.band(d.page, btMasterData, 20, 30, "Data")->DisplayFormatText = "2";
            d.band(d.page, kind, 60, 30, "Band");
            d.memo(d.page, 60, "[V0] [SUM(" + QString("[").repeated(n) + "1" + QString("]").repeated(n) + ")]");
            EXPECT_FALSE(d.report.Prepare());
            EXPECT_TRUE(d.report.LastBuildError.endsWith(tooDeep)) << d.report.LastBuildError.left(200).toStdString();
            EXPECT_EQ(d.report.EMFPages().Count(), 0);
        }
    }
    // Moderate nesting builds.
    Deep d;
    d.band(d.page, btReportTitle, 20, 30, "Title");
    d.memo(d.page, 20, "[" + QString("IF(1, ").repeated(100) + "7" + QString(", 0)").repeated(100) + "]");
    d.memo(d.page, 50, "[" + QString("[").repeated(100) + "3" + QString("]").repeated(100) + "]");
    d.memo(d.page, 80, "x")->PrintScript = QStringList{
        QString("begin ").repeated(120) + "y := " + QString(120, '(') + "2" + QString(120, ')') + QString(" end").repeated(120)};
    ASSERT_TRUE(d.report.Prepare()) << d.report.LastBuildError.toStdString();
    QStringList printed = d.printed();
    printed.sort();
    EXPECT_EQ(printed, (QStringList{"3", "7", "x"}));
}

// A band that shows itself from its own script stops at the engine's depth
// with an error; subreports nest as deep as the pages of a template go, and
// subreports that lead back to their page are refused.
TEST(DeepInput, BandsAndSubreportsThatNestStop)
{
    {
        Deep d;
        d.band(d.page, btReportTitle, 20, 30, "Title");
        d.memo(d.page, 20, "x")->PrintScript = QStringList{"ShowBand(Title)"};
        EXPECT_FALSE(d.report.Prepare());
        EXPECT_TRUE(d.report.LastBuildError.endsWith("The band \"Title\" is shown from scripts nested too deeply"))
            << d.report.LastBuildError.toStdString();
    }
    {
        Deep d;
        TrpPage *b = d.addPage("B");
        d.band(d.page, btReportTitle, 20, 30, "A1");
        d.subreport(d.page, 1, 20);
        d.band(b, btReportTitle, 20, 30, "B1");
        d.subreport(b, 0, 20);
        EXPECT_FALSE(d.report.Prepare());
        EXPECT_EQ(d.report.LastBuildError, "The subreports of page \"Page1\" lead back to it");
    }
    {
        Deep d;
        TrpPage *prev = d.page;
        QStringList expected;
        for (int i = 1; i <= 255; ++i) {
            d.band(prev, btReportTitle, 20, 30, QStringLiteral("B%1").arg(i));
            d.memo(prev, 20, QStringLiteral("p%1").arg(i));
            d.subreport(prev, i, 20);
            expected << QStringLiteral("p%1").arg(i);
            prev = d.addPage(QStringLiteral("P%1").arg(i));
        }
        d.band(prev, btReportTitle, 20, 30, "Last");
        d.memo(prev, 20, "last");
        expected << "last";
        ASSERT_TRUE(d.report.Prepare()) << d.report.LastBuildError.toStdString();
        QStringList printed = d.printed();
        printed.sort();
        expected.sort();
        EXPECT_EQ(printed, expected);
    }
}
