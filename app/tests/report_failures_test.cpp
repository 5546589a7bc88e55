// A template that does not load or does not build, in every report road of
// the program: the user reads why in a box of the window's UI service, a
// protected template asks for its password, and no blank preview opens.
#include "app/common/printcontext.h"
#include "app/models/modelsprint.h"
#include "app/partbase/raskroygroup.h"
#include "app/stock/stockprint.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "app/tests/shelfpartbase.h"
#include "app/tests/scopedprinter.h"
#include "data/maps/mapdoc.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "platform/ui.h"
#include "print/flows/fullstat.h"
#include "print/flows/labeldialogs.h"
#include "print/flows/maproad.h"
#include "print/flows/printsetup.h"
#include "print/flows/scrapsinfo.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/windows/dialogs.h"
#include "resources/reports.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Builds one sheet with one part and one off-cut, and derives the areas from them: parts 720 × 560
// = 403200, off-cut 1000 × 600 = 600000, loss = SheetArea() minus both, and the total is the
// off-cut plus the loss, which is everything on the sheet but the parts.
MapTab oneMap()
{
    MapTab t;
    t.MaterialCode = 1;
    t.RealWidth = 2800, t.RealHeight = 2070, t.Quantity = 1;
    MapPart p;
    p.Title = QStringLiteral("Бок");
    p.RealWidth = 720, p.RealHeight = 560;
    t.Parts.push_back(p);
    MapScrap s;
    s.RealWidth = 1000, s.RealHeight = 600;
    s.ScrapType = stNormalScrap;
    s.ScrapName = QStringLiteral("Ост-1");
    t.Scraps.push_back(s);
    t.DetalsSquare = 720.0 * 560;
    t.ScrapSquare = 1000.0 * 600;
    t.LostSquare = double(t.SheetArea()) - t.ScrapSquare - t.DetalsSquare;
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
    return t;
}

// Protects the template in spoil and is the right answer in the cases. The wrong-password case
// types it with a lower-case first letter, so a refusal there means the check tells case apart.
const QString kPassword = QStringLiteral("Цех-7");

// What is wrong with the template.
enum class Fault { Empty, Damaged, NewerVersion, UndefinedName, WrongPassword, PasswordCancelled, RightPassword };

// Rewrites the template in place. Byte faults edit the raw bytes and write them back. The other
// faults load the file as a report, change it, save it and return early; the QFile is closed first
// because the report writes the same file.
void spoil(const QString &file, Fault fault)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    switch (fault) {
    case Fault::Empty:
        // emptied by a crash or a full disk: 0 bytes
        bytes.clear();
        break;
    case Fault::Damaged:
        // an object entry cut in half
        bytes.truncate(bytes.size() * 2 / 3);
        break;
    case Fault::NewerVersion:
        // The first byte becomes 26, which the cases expect to be refused as a version above 25.
        bytes[0] = char(26);
        break;
    // Covers UndefinedName and the three password faults. All three password faults make the same
    // file; they differ only in what the user types.
    default: {
        f.close();
        TrpReport r;
        ASSERT_TRUE(r.LoadFromFile(file));
        if (fault == Fault::UndefinedName) {
            // every memo that prints a value prints one more, of a name nobody knows
            for (int p = 0; p < r.Pages().Count(); ++p)
                for (const auto &v : r.Pages().GetPage(p)->Views())
                    if (auto *m = dynamic_cast<TrpMemoView *>(v.get()); m && m->Memo.join(' ').contains('['))
                        m->Memo << QStringLiteral("[NOSUCHNAME]");
        } else {
            r.Info.Protected = true;
            r.Info.Password = kPassword;
        }
        r.SaveToFile(file);
        return;
    }
    }
    // readAll left the position at the end. Truncating and then rewinding writes the new bytes
    // from offset 0, and no tail of the longer original remains.
    f.resize(0);
    f.seek(0);
    f.write(bytes);
}

class ReportFailures : public ::testing::Test
{
protected:
    // Declared first, so it is built before and destroyed after every other member.
    const kv::test::ScopedEnginePrinter keepPrinter;
    AppFixture app{true};
    int previews = 0;
    // The answer hook treats an empty string as Cancel.
    QString typed;            // the password the user types; empty: Cancel
    int prompts = 0;

    std::unique_ptr<FakeMainWindow> frame;

    void SetUp() override
    {
        frame = std::make_unique<FakeMainWindow>(app.ctx);
        WriteMissingReports(app.paths.ReportsFolder());
        // Stands in for the preview. It returns false when Prepare fails, and it counts a preview
        // only when the prepared report has at least one page, so a blank report is not counted.
        app.ui.onReports<TrpReport>([this](TrpReport &r) {
            if (!r.Prepare()) return false;
            if (r.EMFPages().Count() > 0) ++previews;
            return true;
        });
    }

    void TearDown() override
    {
        // Every child is marked as shutting down before the area closes them all.
        for (TMdiChild *c : frame->Children()) c->SetShuttingDown();
        frame->area.closeAllSubWindows();
    }

public:
    // A part-base window with one part and one model, printing through `print`.
    void partBase(const std::function<void(TfrmRaskroyGroup &)> &print)
    {
        TfrmRaskroyGroup *w = OpenShelfPartBase(app.ctx);
        // The window is closed right after printing, so the next road starts with no part-base
        // window open.
        print(*w);
        w->SetShuttingDown();
        frame->area.closeAllSubWindows();
    }

protected:
    // Dialogs the roads open: the print setup, the statistics window (which
    // prints), and the template's password prompt.
    int answer(QDialog &d)
    {
        if (auto *p = qobject_cast<TrpPasswForm *>(&d)) {
            ++prompts;
            if (typed.isEmpty()) return int(QDialog::Rejected);
            p->E1->setText(typed);
            return int(QDialog::Accepted);
        }
        if (auto *s = qobject_cast<TfrmPrintSetup *>(&d)) {
            s->bbOkClick();
            return d.result();
        }
        if (auto *w = qobject_cast<TfrmFullStat *>(&d)) {
            d.show();
            w->bbPrint->click();
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    }
};

struct Road
{
    const char *name;
    // The template's file name in the reports folder; the test removes and damages this file.
    const char *file;
    std::function<void(ReportFailures &, AppFixture &)> print;
};

// Fixed answers for map printing: one material name, borders named by their code, the default
// colour, no allowance, and only code 0 counted as a border code.
MapPrintLookups lookups()
{
    MapPrintLookups l;
    l.materialName = [](int) { return QStringLiteral("ДСП 16 мм"); };
    l.borderName = [](int code) { return QStringLiteral("Кромка %1").arg(code); };
    l.borderColor = [](int, qint32 def) { return def; };
    l.borderPripusk = [](int) { return 0; };
    l.isBorderCode = [](int code) { return code == 0; };
    return l;
}

// Two roads share ModelsList.rpf: the part-base models command and the standalone models list.
const Road kRoads[] = {
    {"cutting maps", "RskMaps.rpf",
     [](ReportFailures &, AppFixture &app) {
         MapDocument doc;
         doc.Tabs.push_back(oneMap());
         MapPrintRequest rq;
         rq.doc = &doc;
         rq.settings = app.settings.get();
         rq.reportsFolder = app.paths.ReportsFolder();
         rq.lookups = lookups();
         rq.ui = &app.ui;
         PrintCuttingMaps(rq);
     }},
    {"part labels", "ScrapsLbl.rpf",
     [](ReportFailures &, AppFixture &app) {
         TfrmPrintDetalsLabel d(PrintContextOf(app.ctx));
         d.Lists().names << QStringLiteral("Бок");
         d.Lists().sizes << QStringLiteral("720 x 560");
         d.Lists().materials << QStringLiteral("ДСП 16 мм");
         d.Lists().comments << QString();
         d.Lists().edges << QString();
         d.show();
         d.bbPrint->click();
     }},
    {"statistics", "Statistic.rpf",
     [](ReportFailures &, AppFixture &app) {
         MapDocument doc;
         doc.Tabs.push_back(oneMap());
         ShowFullStatistics(PrintContextOf(app.ctx), doc, app.borders->GetMapsBordersLength(doc),
                            QStringLiteral("<все материалы>"), nullptr);
     }},
    {"off-cut totals", "ScrapsInfo.rpf",
     [](ReportFailures &, AppFixture &app) {
         MapDocument doc;
         doc.Tabs.push_back(oneMap());
         PrintScrapsInfo(PrintContextOf(app.ctx), doc, nullptr);
     }},
    {"warehouse list", "StdSheets.rpf",
     [](ReportFailures &, AppFixture &app) { PrintStockList(app.ctx, *app.stock, false, nullptr); }},
    {"off-cuts list", "Scraps.rpf",
     [](ReportFailures &, AppFixture &app) { PrintStockList(app.ctx, *app.stock, true, nullptr); }},
    {"warehouse statistics", "WareHouseInfo.rpf",
     [](ReportFailures &, AppFixture &app) { PrintWareHouseInfo(app.ctx, *app.stock, nullptr); }},
    {"part-base list", "Group2.rpf",
     [](ReportFailures &f, AppFixture &) {
         f.partBase([](TfrmRaskroyGroup &w) { w.ExecuteCommand(MainCommand::PrintList); });
     }},
    {"part base grouped by materials", "Group.rpf",
     [](ReportFailures &f, AppFixture &) {
         f.partBase([](TfrmRaskroyGroup &w) { w.ExecuteCommand(MainCommand::PrintGrouped); });
     }},
    {"models of a part base", "ModelsList.rpf",
     [](ReportFailures &f, AppFixture &) { f.partBase([](TfrmRaskroyGroup &w) { w.PrintModelsListExecute(); }); }},
    {"models list", "ModelsList.rpf",
     [](ReportFailures &, AppFixture &app) {
         PrintModelsList(app.ctx, {{QStringLiteral("Шкаф"), 2}}, nullptr);
     }},
};

} // namespace

// Each road meets each case, so 11 roads × 7 faults = 77 runs, each traced by road and case name.
TEST_F(ReportFailures, EveryRoadSaysWhatIsWrongAndOpensNoBlankPreview)
{
    struct Case
    {
        const char *what;
        Fault fault;
        QString typed;
        QString message;   // the box expected; empty: none
        bool preview;
    };
    // The same engine string is expected both for a damaged template and for one of a newer
    // version.
    const QString unsupported = LoadEngineString(55345);
    const Case cases[] = {
        {"empty file", Fault::Empty, {}, QStringLiteral("пуст"), false},
        {"damaged template", Fault::Damaged, {}, unsupported, false},
        {"version above 25", Fault::NewerVersion, {}, unsupported, false},
        {"memo with an undefined name", Fault::UndefinedName, {}, QStringLiteral("NOSUCHNAME"), false},
        {"wrong password", Fault::WrongPassword, QStringLiteral("цех-7"), QStringLiteral("Неверный пароль"), false},
        {"password prompt cancelled", Fault::PasswordCancelled, {}, {}, false},
        {"right password", Fault::RightPassword, kPassword, {}, true},
    };
    for (const Road &road : kRoads) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(road.name) + ": " + c.what);
            const QString file = Paths::FileIn(app.paths.ReportsFolder(), QString::fromLatin1(road.file));
            // Removing the file makes WriteMissingReports write a fresh template, undoing the
            // previous case's damage before this one is applied.
            QFile::remove(file);
            WriteMissingReports(app.paths.ReportsFolder());
            spoil(file, c.fault);
            previews = 0;
            prompts = 0;
            typed = c.typed;
            // Every modal dialog opened during this run goes through answer.
            const auto modal = kv::test::ScopedSet(app.ui.onModal, [this](QDialog &d) { return answer(d); });
            kv::test::ScopedAnswers boxes(app.ui);
            road.print(*this, app);
            EXPECT_EQ(previews, c.preview ? 1 : 0);
            // A password prompt is expected exactly for the three faults that protect the
            // template; any other fault must not ask.
            const bool asked = c.fault == Fault::WrongPassword || c.fault == Fault::PasswordCancelled
                || c.fault == Fault::RightPassword;
            EXPECT_EQ(prompts, asked ? 1 : 0);
            // When no box is expected, each box that appeared is its own failure, reported with
            // its text.
            if (c.message.isEmpty()) {
                for (const ShownMessage &m : boxes.shown()) ADD_FAILURE() << m.text.toStdString();
                continue;
            }
            // Otherwise exactly one box is expected: an error whose text holds the fragment, for
            // example "пуст" for an emptied template.
            ASSERT_EQ(boxes.shown().size(), 1u);
            const ShownMessage &m = boxes.shown()[0];
            EXPECT_EQ(m.kind, MsgKind::Error);
            EXPECT_TRUE(m.text.contains(c.message)) << m.text.toStdString();
        }
    }
}
