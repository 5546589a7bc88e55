// Scripts that change bands while their records are walked: a new data
// source for the band itself, its detail, a cross-tab's columns or a
// subreport's rows, bands shown and hidden, a band shown by name, from the
// script of every kind of band. Whatever they do, the build ends, and a
// source in use is never freed under its walk (the sanitizer build runs these).
#include <gtest/gtest.h>

#include <QObject>

#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"

#include "report/tests/bandfixture.h"

using kvtest::Template;

namespace {

struct Kind
{
    int kind;
    const char *band;
};
// Every kind of band of the layout below, and the subreport's rows.
const Kind kKinds[] = {
    {btReportTitle, "TitleBand"},     {btReportSummary, "SummaryBand"},  {btPageHeader, "PHeadBand"},
    {btPageFooter, "PFootBand"},      {btMasterHeader, "MHeadBand"},     {btMasterData, "DataBand"},
    {btMasterFooter, "MFootBand"},    {btDetailHeader, "DHeadBand"},     {btDetailData, "DetailBand"},
    {btDetailFooter, "DFootBand"},    {btOverlay, "OverlayBand"},        {btColumnHeader, "CHeadBand"},
    {btColumnFooter, "CFootBand"},    {btGroupHeader, "GHeadBand"},      {btGroupFooter, "GFootBand"},
    {btCrossHeader, "HeadsBand"},     {btCrossData, "CellBand"},         {btCrossFooter, "TotalsBand"},
    {btChild, "ChildBand"},           {btMasterData, "SubBand"},         {btMasterData, "ChainBand"},
};

// What a script does while the records are walked.
const char *const kScripts[] = {
    // the band walked gives itself, or is given, another count of records
    "if [LINE#] mod 2 = 1 then DataBand.DataSource := '3' else DataBand.DataSource := '4'",
    "DataBand.DataSource := '3'",
    "DataBand.DataSource := 'Others'",
    "if [LINE#] mod 2 = 1 then DataBand.DataSource := 'Others' else DataBand.DataSource := 'Masters'",
    // a detail printed [H] times, as a label is printed as many times as the part
    "DetailBand.DataSource := [H]",
    "if [COLUMN#] mod 2 = 1 then CellBand.DataSource := '2' else CellBand.DataSource := '3'",
    "if [LINE#] mod 2 = 1 then SubBand.DataSource := '2' else SubBand.DataSource := '3'",
    "DataBand.DataSource := ''",
    // shown and hidden
    "DataBand.Visible := [LINE#] mod 2 = 0",
    "DetailBand.Visible := [LINE#] mod 2 = 1",
    "CellBand.Visible := [COLUMN#] mod 2 = 1",
    "ChildBand.Visible := [LINE#] mod 2 = 0",
    // a band printed by name, quoted or not
    "ShowBand('Extra')",
    "ShowBand(Extra)",
};

struct Layout
{
    Template t;
    int master = 0, detail = 0, other = 0, sub = 0;

    TrpUserDataset *source(const QString &name, int count, int *pos)
    {
        TrpUserDataset *s = t.records(name);
        s->OnFirst = [pos](TrpDataset &) { *pos = 0; };
        s->OnNext = [pos](TrpDataset &) { ++*pos; };
        s->OnCheckEOF = [pos, count](TrpDataset &, bool &eof) { eof = *pos >= count; };
        return s;
    }

    // `kind`'s band runs `script` (a memo on it runs it too when `onMemo`).
    Layout(const Kind &target, const QString &script, bool onMemo, bool twoPass)
    {
        Template::paper(t.page, 1400, 900, 10);
        t.report.DoublePassReport = twoPass;
        source("Masters", 4, &master);
        source("Details", 2, &detail);
        source("Others", 3, &other);
        t.report.OnGetValue = [this](const QString &name, TrpValue &value) {
            if (name == QLatin1String("H")) value = TrpValue(master % 3 + 1);
            else if (name == QLatin1String("GRP")) value = TrpValue(master / 2);
            else return false;
            return true;
        };
        int y = 40;
        TrpPage *main = t.page;
        auto band = [&](int kind, const QString &name, const QString &source = QString(), int height = 16) {
            TrpBandView *b = t.band(kind, y, height, name, source, rpbfStretched);
            TrpMemoView *m = t.memo(name + "Text", 14, y + 1, 60, 14, name + " [LINE#] [CURRENT#] [COLUMN#]");
            m->Flags = rpmfStretched;   // one line, however long
            if (t.page == main && (kind == btMasterData || kind == btMasterFooter || kind == btGroupFooter))
                t.memo(name + "Sum", 280, y + 1, 40, 14, "[SUM([LINE#])]");
            if (name == QLatin1String(target.band)) {
                b->PrintScript = QStringList{script};
                if (onMemo) m->PrintScript = QStringList{script};
            }
            y += height + 2;
            return b;
        };
        band(btOverlay, "OverlayBand");
        y = 60;
        band(btReportTitle, "TitleBand");
        band(btPageHeader, "PHeadBand");
        band(btColumnHeader, "CHeadBand");
        band(btMasterHeader, "MHeadBand");
        band(btGroupHeader, "GHeadBand", "[GRP]");
        TrpBandView *data = band(btMasterData, "DataBand", "Masters", 20);
        data->ChildBand = QStringLiteral("ChildBand");
        {
            auto sub = std::make_unique<TrpSubReportView>();
            sub->Name = "SubView";
            sub->TargetPage = 1;
            sub->SetBounds(330, y - 21, 60, 14);
            t.page->AddView(std::move(sub));
        }
        band(btMasterData, "ChainBand");
        band(btChild, "ChildBand");
        band(btDetailHeader, "DHeadBand");
        band(btDetailData, "DetailBand", "Details");
        band(btDetailFooter, "DFootBand");
        band(btGroupFooter, "GFootBand");
        TrpBandView *mfoot = band(btMasterFooter, "MFootBand");
        band(btReportSummary, "SummaryBand");
        band(btColumnFooter, "CFootBand");
        band(btPageFooter, "PFootBand");
        band(btChild, "Extra");
        // a cross-tab right of the texts, across the data band and the footers
        const int height = t.page->PageMetrics.Height;
        const struct
        {
            int kind;
            const char *name, *source;
            int left;
        } strips[] = {{btCrossHeader, "HeadsBand", "", 80}, {btCrossData, "CellBand", "3", 130}, {btCrossFooter, "TotalsBand", "", 170}};
        for (const auto &s : strips) {
            TrpBandView *b = t.band(s.kind, 0, 10, QLatin1String(s.name), QLatin1String(s.source));
            b->SetBounds(s.left, 0, 38, height);
            if (QLatin1String(s.name) == QLatin1String(target.band)) b->PrintScript = QStringList{script};
        }
        for (int row : {0, 1}) {   // cells in the data band and the master footer
            const int top = (row == 0 ? data->Top : mfoot->Top) + 2;
            t.memo(QStringLiteral("Head%1").arg(row), 82, top, 34, 14, row == 0 ? "h[LINE#]" : "[SUM([LINE#])]");
            t.memo(QStringLiteral("Cell%1").arg(row), 132, top, 34, 14, row == 0 ? "[COLUMN#]" : "[SUM([COLUMN#])]");
            t.memo(QStringLiteral("Total%1").arg(row), 172, top, 34, 14, "[SUM([COLUMN#])]");
        }
        // the subreport's page: rows of its own
        t.page = t.report.Pages().Add();
        t.page->Name = "SubPage";
        Template::paper(t.page, 1400, 900, 10);
        y = 10;
        band(btMasterData, "SubBand", "2");
        t.page = main;
    }
};

} // namespace

TEST(ScriptedBands, ScriptsChangingBandsWhileTheirRecordsAreWalkedEndTheBuild)
{
    for (const Kind &k : kKinds)
        for (const char *script : kScripts)
            for (bool onMemo : {false, true}) {
                Layout l(k, QString::fromLatin1(script), onMemo, false);
                int pages = 0;
                l.t.report.OnProgress = [&](int number) {
                    pages = number;
                    if (number > 200) l.t.report.Stop();
                };
                const bool built = l.t.prepare();
                const std::string what = std::string(k.band) + (onMemo ? " and its text: " : ": ") + script;
                EXPECT_LE(pages, 200) << what;
                // built, or told why not
                EXPECT_TRUE(built || !l.t.report.LastBuildError.isEmpty()) << what;
            }
}

TEST(ScriptedBands, ADetailPrintsAsManyTimesAsTheMasterScriptSays)
{
    // "print each part [Many] times": the master's script gives the detail a
    // count for each record, in one pass and in two, in each kind of script
    for (bool twoPass : {false, true})
        for (bool onMemo : {false, true}) {
            Layout l(kKinds[5], QStringLiteral("DetailBand.DataSource := [H]"), onMemo, twoPass);
            ASSERT_TRUE(l.t.prepare()) << l.t.report.LastBuildError.toStdString();
            // the details of each master record (M), numbered: H = 1, 2, 3, 1
            QStringList lines;
            for (int i = 0; i < l.t.report.EMFPages().Count(); ++i)
                for (const QString &t : l.t.texts(i)) {
                    if (t.startsWith(QLatin1String("DataBand "))) lines << QStringLiteral("M");
                    if (t.startsWith(QLatin1String("DetailBand "))) lines << t.section(QLatin1Char(' '), 1, 1);
                }
            EXPECT_EQ(lines.join(' ').toStdString(), "M 1 M 1 2 M 1 2 3 M 1")
                << (twoPass ? "two passes" : "one pass") << (onMemo ? ", memo script" : "");
        }
}

TEST(ScriptedBands, ASubreportPrintsAsManyRowsAsTheMasterScriptSays)
{
    // the subreport in the master band prints [H] rows for each record, in
    // one pass and in two: each print of the subreport starts its page
    // afresh, with the source the script gave it
    for (bool twoPass : {false, true}) {
        Layout l(kKinds[5], QStringLiteral("SubBand.DataSource := [H]"), false, twoPass);
        ASSERT_TRUE(l.t.prepare()) << l.t.report.LastBuildError.toStdString();
        QStringList lines;
        for (int i = 0; i < l.t.report.EMFPages().Count(); ++i)
            for (const QString &t : l.t.texts(i)) {
                if (t.startsWith(QLatin1String("DataBand "))) lines << QStringLiteral("M");
                // its rows numbered from 1, and its record count from 1 in each print
                if (t.startsWith(QLatin1String("SubBand "))) lines << t.section(QLatin1Char(' '), 1, 2);
            }
        EXPECT_EQ(lines.join(' ').toStdString(), "M 1 1 M 1 1 2 2 M 1 1 2 2 3 3 M 1 1")
            << (twoPass ? "two passes" : "one pass");
    }
}
