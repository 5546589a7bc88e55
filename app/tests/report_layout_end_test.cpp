// The program's own part-base list, changed as a user's editing, a damaged
// byte or a script can change it: "Печать" -> "список" ends every time, with
// a bounded preview or a box that says why, and the part base stays open.
#include "app/partbase/raskroygroup.h"
#include "app/shell/startup.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "app/tests/scopedprinter.h"
#include "app/tests/shelfpartbase.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "report/building/band.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "resources/reports.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

// The bounds the template reader and the script setters hold these values to.
constexpr int kReaderMaxLineSpacing = 100;
constexpr double kReaderMaxFrameWidth = 100;

// A build that runs away is stopped here, so a regression fails instead of
// filling the memory.
constexpr int kRunawayPages = 2000;

struct Edit
{
    const char *what;
    std::function<void(TrpReport &)> change;
    const char *message;   // the box expected (Russian); empty: a preview
};

TrpMemoView *nameCell(TrpReport &r)
{
    // Memo10 prints the part's name in the row of each part
    auto *m = dynamic_cast<TrpMemoView *>(r.FindObject(QStringLiteral("Memo10")));
    EXPECT_TRUE(m && m->Memo.join(QString()).contains(QStringLiteral("[Name]")));
    return m;
}

void smallLabel(TrpReport &r)
{
    TrpPage *p = r.Pages().GetPage(0);
    p->SetPaper(256, 600, 400, -1, 0);
    p->MarginLeft = p->MarginTop = p->MarginRight = p->MarginBottom = 5;
}

void bandScript(TrpReport &r, const QString &band, const QString &script)
{
    auto *b = dynamic_cast<TrpBandView *>(r.FindObject(band));
    ASSERT_TRUE(b) << band.toStdString();
    b->PrintScript = QStringList{script};
}

}   // namespace

TEST(ReportLayoutEnd, ThePartBaseListEndsWhateverItsTemplateHolds)
{
    const kv::test::ScopedEnginePrinter keepPrinter;
    QTranslator russian;
    ASSERT_TRUE(kv::LoadProgramTranslation(russian));
    QCoreApplication::installTranslator(&russian);
    const Edit edits[] = {
        {"the name cell framed 500 wide by a script",
         [](TrpReport &r) { bandScript(r, QStringLiteral("MasterData1"), QStringLiteral("Memo10.FrameWidth := 500")); },
         ""},
        {"the name cell's lines 1000 apart", [](TrpReport &r) { nameCell(r)->LineSpacing = 1000; }, ""},
        {"the name cell at the reader's bounds",
         [](TrpReport &r) {
             nameCell(r)->LineSpacing = kReaderMaxLineSpacing;
             nameCell(r)->FrameWidth = kReaderMaxFrameWidth;
         },
         ""},
        {"the name cell in 500 pt", [](TrpReport &r) { nameCell(r)->Font.size = 500; }, ""},
        {"500 pt on a label of 60 x 40 mm under the repeated column titles",
         [](TrpReport &r) {
             smallLabel(r);
             nameCell(r)->Font.size = 500;
             nameCell(r)->FrameWidth = kReaderMaxFrameWidth;
         },
         ""},
        {"the name cell's script framing it 500 wide on a label",
         [](TrpReport &r) {
             smallLabel(r);
             nameCell(r)->PrintScript = QStringList{QStringLiteral("Memo10.FrameWidth := 500")};
         },
         ""},
        {"column titles in 500 pt over every page of a label",
         [](TrpReport &r) {
             smallLabel(r);
             auto *head = dynamic_cast<TrpBandView *>(r.FindObject(QStringLiteral("MasterHeader1")));
             ASSERT_TRUE(head);
             head->Flags |= rpbfStretched;
             auto *title = dynamic_cast<TrpMemoView *>(r.FindObject(QStringLiteral("Memo4")));
             ASSERT_TRUE(title);
             title->Font.size = 500;
             title->Flags |= rpflStretched;
         },
         // the shipped list lays its columns out in the width the margins
         // leave, and its fonts shrink with the table: the rows get room
         ""},
        {"a script that asks for new pages without end",
         [](TrpReport &r) {
             bandScript(r, QStringLiteral("MasterData1"),
                        QStringLiteral("begin i := 0; while i < 100000 do begin NewPage; i := i + 1 end end"));
         },
         "не удается построить"},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        AppFixture app(true);
        FakeMainWindow frame(app.ctx);
        const QString file = Paths::FileIn(app.paths.ReportsFolder(), QStringLiteral("Group2.rpf"));
        WriteMissingReports(app.paths.ReportsFolder());
        {
            TrpReport r;
            ASSERT_TRUE(r.LoadFromFile(file));
            e.change(r);
            r.SaveToFile(file);
        }
        int previews = 0, pages = 0, most = 0;
        bool ranAway = false, partShown = false;
        app.ui.onReports<TrpReport>([&](TrpReport &r) {
            r.OnProgress = [&](int number) {
                most = std::max(most, number);
                if (number > kRunawayPages) {
                    ranAway = true;
                    r.Stop();
                }
            };
            if (!r.Prepare()) return false;
            ++previews;
            pages = r.EMFPages().Count();
            // the name cell's parts over all pages, in a font of any size
            QString names;
            for (int i = 0; i < pages; ++i)
                for (const auto &v : r.EMFPages().UnpackPage(i)->Views())
                    if (v->Name == QLatin1String("Memo10")) names += v->Memo.join(QString()).remove(QChar(1));
            partShown = names == QStringLiteral("Полка");
            return true;
        });
        kv::test::ScopedAnswers boxes(app.ui);
        TfrmRaskroyGroup *w = OpenShelfPartBase(app.ctx);
        w->ExecuteCommand(MainCommand::PrintList);
        EXPECT_FALSE(ranAway) << most << " pages and more";
        // the part base is still there, with its part
        EXPECT_EQ(w->Document().table().RecordCount(), 1);
        if (*e.message) {
            EXPECT_EQ(previews, 0);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].kind, MsgKind::Error);
            EXPECT_TRUE(boxes.shown()[0].text.contains(QString::fromUtf8(e.message)))
                << boxes.shown()[0].text.toStdString();
        } else {
            for (const ShownMessage &m : boxes.shown()) ADD_FAILURE() << m.text.toStdString();
            EXPECT_EQ(previews, 1);
            // one part of two shelves: a few pages, and the part is on them
            EXPECT_LE(pages, 20);
            EXPECT_TRUE(partShown);
        }
        w->SetShuttingDown();
        frame.area.closeAllSubWindows();
    }
    QCoreApplication::removeTranslator(&russian);
}
