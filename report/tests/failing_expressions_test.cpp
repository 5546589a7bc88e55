// Every kind of expression that cannot be computed, in every kind of band:
// the build stops and says so with the report, the object that failed and
// the text it failed on, as a failing memo text is told.
#include <gtest/gtest.h>

#include <QObject>

#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"

#include "report/tests/bandfixture.h"

using kvtest::Template;

namespace {

// One band of the layout: its kind and the short name every object built for it is named from.
// "Data" gives the band "DataBand" and its text "DataText".
struct Band
{
    int kind;
    const char *name;
};
// The order is the order `build` stacks the bands from the top. kBands[19] is the loose entry for
// a text on no band. The -1 entry is matched only by name, since the subreport's rows are built as
// a master data band named "Sub".
const Band kBands[] = {
    {btReportTitle, "Title"},  {btReportSummary, "Summary"}, {btPageHeader, "PHead"},   {btPageFooter, "PFoot"},
    {btMasterHeader, "MHead"}, {btMasterData, "Data"},       {btMasterFooter, "MFoot"}, {btDetailHeader, "DHead"},
    {btDetailData, "Detail"},  {btDetailFooter, "DFoot"},    {btOverlay, "Overlay"},    {btColumnHeader, "CHead"},
    {btColumnFooter, "CFoot"}, {btGroupHeader, "GHead"},     {btGroupFooter, "GFoot"},  {btCrossHeader, "Heads"},
    {btCrossData, "Cells"},    {btCrossFooter, "Totals"},    {btChild, "Child"},        {btNone, "Loose"},
    {-1, "Sub"},   // the rows of a subreport
};

// These seven kinds are the only ones where `applies` lets an aggregate fail.
bool isFooter(int kind)
{
    return kind == btReportSummary || kind == btPageFooter || kind == btMasterFooter || kind == btDetailFooter
           || kind == btColumnFooter || kind == btGroupFooter || kind == btCrossFooter;
}

// Cross strips stand as columns the full height of the page, so `build` places them apart from the
// row bands.
bool isStrip(int kind) { return kind == btCrossHeader || kind == btCrossData || kind == btCrossFooter; }

// The value's number goes into the failing name, so Highlight (3) plants "[Nosuch3]".
enum Failure { Text, ViewScript, BandScript, Highlight, GroupCondition, Aggregate, SourceText, PictureFile };

// A failure put on one band: what fails, and what the message must name.
struct Planted
{
    // As named in the message's "Object: " line.
    QString object;   // the object told
    // Matched against a whole line of the message.
    QString text;     // the text it failed on
};

struct Layout
{
    // Holds the report; `t.page` is the page that `band` and `memo` add to.
    Template t;

    // Every kind of band, each with a text "<band> ok"; `failure` planted on `target`.
    Planted build(const Band &target, Failure failure)
    {
        Template::paper(t.page, 1400, 1200, 10);
        // Stays empty unless a built band's name matches the target, which the test asserts
        // against.
        Planted planted;
        // Kept so `t.page` can be put back after the subreport's page is built.
        TrpPage *main = t.page;
        // Set by the first loop from the master data entry. The child link, the cross cells and
        // the subreport are all placed by its row.
        TrpBandView *dataView = nullptr;
        int y = 40;
        // Every band gets its own "ok" text; only the target band gets the failure. `bandView` is
        // null for the loose text, so `applies` keeps band-level failures away from btNone.
        auto plant = [&](const Band &b, TrpBandView *bandView, int left, int top) {
            TrpMemoView *m = t.memo(QStringLiteral("%1Text").arg(QLatin1String(b.name)), left, top, 36, 14,
                                    QStringLiteral("ok"));
            // Matched by name, not kind, because "Sub" and "Data" share btMasterData.
            if (QLatin1String(b.name) != QLatin1String(target.name)) return;
            const QString bad = QStringLiteral("[Nosuch%1]").arg(int(failure));
            switch (failure) {
            case Text:
                m->Memo = QStringList{bad};
                planted = {m->Name, bad};
                break;
            case ViewScript:
                // The unknown name sits inside the condition, so the script itself fails to
                // compute.
                m->PrintScript = QStringList{QStringLiteral("if %1 = 1 then v := 1").arg(bad)};
                planted = {m->Name, m->PrintScript.first()};
                break;
            case BandScript:
                bandView->PrintScript = QStringList{QStringLiteral("if %1 = 1 then v := 1").arg(bad)};
                planted = {bandView->Name, bandView->PrintScript.first()};
                break;
            case Highlight:
                m->HighlightCondition = bad + QStringLiteral(" > 1");
                planted = {m->Name, m->HighlightCondition};
                break;
            case GroupCondition:
                // The group header's condition, given as "1" in the first loop, is replaced by the
                // unknown name.
                bandView->DisplayFormatText = bad;
                planted = {bandView->Name, bad};
                break;
            case Aggregate:
                // Only footers get this case, by `applies`.
                m->Memo = QStringList{QStringLiteral("[SUM(%1)]").arg(bad)};
                planted = {m->Name, m->Memo.first()};
                break;
            case SourceText:
                // Replaces the record count "2" given in the first loop with a text that is no
                // number.
                bandView->DisplayFormatText = QStringLiteral("3a");
                planted = {bandView->Name, QStringLiteral("3a")};
                break;
            case PictureFile: {
                // Added to `t.page`, so for the "Sub" target the picture lands on the subreport's
                // page.
                auto pic = std::make_unique<TrpPictureView>();
                pic->Name = QStringLiteral("%1Picture").arg(QLatin1String(b.name));
                pic->SetBounds(left + 38, top, 10, 10);
                // The file to load is the failing expression itself.
                pic->PrintScript = QStringList{QStringLiteral("%1.LoadFromFile(%2)").arg(pic->Name, bad)};
                planted = {pic->Name, bad};
                t.page->AddView(std::move(pic));
                break;
            }
            }
        };
        // Rows are 16 high and 18 apart; each text sits 1 below its band's top at left 14.
        auto band = [&](const Band &b, const QString &source = QString()) {
            TrpBandView *v = t.band(b.kind, y, 16, QStringLiteral("%1Band").arg(QLatin1String(b.name)), source);
            plant(b, v, 14, y + 1);
            y += 18;
            return v;
        };
        for (const Band &b : kBands) {
            // Sub, loose and strip entries are built after this loop.
            if (b.kind < 0 || b.kind == btNone || isStrip(b.kind)) continue;
            // Data bands walk two records; the group header's condition is "1".
            const QString source = b.kind == btMasterData ? QStringLiteral("2")
                                   : b.kind == btDetailData ? QStringLiteral("2")
                                   : b.kind == btGroupHeader ? QStringLiteral("1")
                                                              : QString();
            TrpBandView *v = band(b, source);
            if (b.kind == btMasterData) dataView = v;
        }
        // the order of kinds above keeps each header above and each footer below its data
        dataView->ChildBand = QStringLiteral("ChildBand");
        // the cross strips: cells in the data band's row
        int left = 100;
        for (const Band &b : kBands) {
            if (!isStrip(b.kind)) continue;
            TrpBandView *v = t.band(b.kind, 0, 10, QStringLiteral("%1Band").arg(QLatin1String(b.name)),
                                    b.kind == btCrossData ? QStringLiteral("2") : QString());
            // Heads, Cells and Totals stand at left 100, 160 and 220, each 52 wide and as tall as
            // the page.
            v->SetBounds(left, 0, 52, t.page->PageMetrics.Height);
            // The text is placed in the data band's row, so it prints in that row's cell.
            plant(b, v, left + 2, dataView->Top + 1);
            left += 60;
        }
        // a text on no band
        plant(kBands[19], nullptr, 300, 2);
        // a subreport in the data band, its page with rows of its own
        auto sub = std::make_unique<TrpSubReportView>();
        sub->Name = "SubView";
        // Names the page by its index; the page is added just below.
        sub->TargetPage = 1;
        sub->SetBounds(300, dataView->Top + 1, 60, 14);
        t.page->AddView(std::move(sub));
        // From here `band` and `memo` add to the subreport's page.
        t.page = t.report.Pages().Add();
        t.page->Name = "SubPage";
        Template::paper(t.page, 1400, 1200, 10);
        y = 10;
        // Named "SubBand" and "SubText", so a target of the -1 entry matches by its name "Sub".
        band({btMasterData, "Sub"}, QStringLiteral("2"));
        t.page = main;
        return planted;
    }
};

// Which failures can be planted on a kind of band.
bool applies(Failure f, int kind)
{
    switch (f) {
    case BandScript: return kind != btNone;
    case GroupCondition: return kind == btGroupHeader;
    case Aggregate: return isFooter(kind);
    // Kinds that are given a record count, with -1 for the subreport's rows.
    case SourceText: return kind == btMasterData || kind == btDetailData || kind == btCrossData || kind < 0;
    default: return true;
    }
}

} // namespace

TEST(FailingExpressions, EachIsToldWithItsOwnObjectInEveryKindOfBand)
{
    const struct
    {
        Failure failure;
        const char *name;
    } failures[] = {{Text, "a text"},           {ViewScript, "a text's script"}, {BandScript, "a band's script"},
                    {Highlight, "a highlight"}, {GroupCondition, "a group condition"},
                    {Aggregate, "an aggregate"}, {SourceText, "a record count"}, {PictureFile, "a picture's file"}};
    // Each pair builds its own Layout, so one planted failure never leaks into the next case.
    for (const auto &f : failures)
        for (const Band &b : kBands) {
            if (!applies(f.failure, b.kind)) continue;
            const std::string what = std::string(f.name) + " in " + b.name;
            Layout l;
            const Planted planted = l.build(b, f.failure);
            ASSERT_FALSE(planted.object.isEmpty()) << what;
            EXPECT_FALSE(l.t.prepare()) << what;
            const QString error = l.t.report.LastBuildError;
            // The message's lines are parted by '\r'.
            const QStringList lines = error.split(QLatin1Char('\r'));
            EXPECT_TRUE(lines.contains(QStringLiteral("Object: ") + planted.object)) << what << "\n" << error.toStdString();
            EXPECT_TRUE(lines.contains(planted.text)) << what << "\n" << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("Report: "))) << what << "\n" << error.toStdString();
            // A failed build leaves no pages.
            EXPECT_EQ(l.t.report.EMFPages().Count(), 0) << what;
        }
}

TEST(FailingExpressions, AMissingPictureFileClearsThePictureWithoutAWord)
{
    Layout l;
    // Built with a failing text on Data; the loop below puts "ok" back, so only the picture can
    // fail.
    l.build({btMasterData, "Data"}, Text);
    for (const auto &v : l.t.page->Views())
        if (v->Name == QLatin1String("DataText")) v->Memo = QStringList{"ok"};
    auto pic = std::make_unique<TrpPictureView>();
    pic->Name = "Pic";
    pic->SetBounds(60, 2, 10, 10);
    pic->PrintScript = QStringList{"Pic.LoadFromFile('/nonexistent/kv-no-picture.bmp')"};
    l.t.page->AddView(std::move(pic));
    // A file that is missing does not stop the build.
    EXPECT_TRUE(l.t.prepare()) << l.t.report.LastBuildError.toStdString();
}
