// Printing of cutting maps as the program wires it: the results window's
// print action through the print settings dialog to the built report of
// "Reports\RskMaps.rpf", and the main window's drawing styles and page
// margins commands.
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/tests/scopedprinter.h"
#include "controls/spinedit.h"
#include "data/paths.h"
#include "engine/raskroy.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"
#include "print/flows/maproad.h"
#include "print/flows/pageform.h"
#include "print/flows/printsetup.h"
#include "print/flows/printsetupadv.h"
#include "report/building/report.h"
#include "report/output/textexports.h"
#include "data/maps/mapfiles.h"
#include "platform/text.h"
#include "app/results/mapctrls.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::engine;

namespace {

class MapPrintWiring : public ::testing::Test
{
protected:
    const kv::test::ScopedEnginePrinter keepPrinter;
    QTemporaryDir tmp;
    test::FakeUi ui;
    std::unique_ptr<TMainForm> form;
    std::vector<int> pages;

    void SetUp() override
    {
        PrepareProgramFolder(tmp.path());
        form = std::make_unique<TMainForm>(Paths(tmp.path()), ui);
        form->CreateDataModule();
        WireShell(*form);
        {
            test::ScopedAnswers quiet(ui);
            form->show();
        }
        ui.onReports<TrpReport>([this](TrpReport &r) {
            if (!r.Prepare()) return false;
            pages.push_back(r.EMFPages().Count());
            return true;
        });
    }
    void TearDown() override
    {
        for (TMdiChild *c : form->Children()) c->SetShuttingDown();
        form.reset();
    }

    // Two materials' maps in one window.
    TFormSheets *jobWindow()
    {
        auto *w = qobject_cast<TFormSheets *>(form->CreateResultsWindow(false));
        int32_t n = 0;
        for (int material : {7, 12}) {
            TRaskroy e;
            e.ResetRaskroy();
            e.P.StdSheetLength = 2800;
            e.P.StdSheetWidth = 2070;
            e.Detals.Add("Бок", 720, 560, material == 7 ? 12 : 2, 1);
            e.Detals.Add("Полка", 560, 280, 5, 0);
            TDetal &f = e.Detals.Add("Фасад", 716, 396, 3, 2);
            f.LBorder = f.TBorder = 1;
            e.RaskroyFromStock();
            for (int i = 0; i < 10 && !e.Detals.NothingLeft(); ++i) {
                e.RaskroyNextSheet();
                if (e.RaskroyState != rsDone && e.RaskroyState != rsDoneUsedUp) break;
            }
            for (int i = 0; i < e.ResultMaps.Count(); ++i) {
                const TSheetsList &m = *e.ResultMaps.Items(i);
                w->AddMapTab(MapCaption(w->TabCount(), n, m.Quantity, QString::fromStdString(m.Name)), material, m,
                             e.Detals, 4, QString());
                n += m.Quantity;
            }
        }
        w->SetJobMaterials({7, 12});
        w->EndRun();
        return w;
    }
};

} // namespace

TEST_F(MapPrintWiring, ThePrintActionBuildsOnePagePerShownMap)
{
    TFormSheets *w = jobWindow();
    ASSERT_NE(w, nullptr);
    w->ShowMaterial(7);
    int shown = 0;
    for (const MapTab &t : w->Document().Tabs) shown += t.Visible;
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, w->TabCount());
    QStringList titles;
    const auto answer = test::ScopedSet(ui.onModal, [&](QDialog &d) {
        titles << d.windowTitle();
        if (auto *s = qobject_cast<TfrmPrintSetup *>(&d)) s->bbOkClick();
        return d.result();
    });
    test::ScopedAnswers messages(ui);
    w->PrintAction->trigger();
    for (const ShownMessage &m : messages.shown()) ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Параметры печати раскроя")});
    EXPECT_EQ(pages, std::vector<int>{shown});

    // "Текущая" prints the active map alone; a cancelled dialog prints nothing.
    const auto current = test::ScopedSet(ui.onModal, [&](QDialog &d) {
        if (auto *s = qobject_cast<TfrmPrintSetup *>(&d)) {
            s->rbCurrentPage->click();
            s->bbOkClick();
        }
        return d.result();
    });
    w->PrintAction->trigger();
    EXPECT_EQ(pages.back(), 1);
    const auto cancel = test::ScopedSet(ui.onModal, [&](QDialog &d) {
        d.reject();
        return d.result();
    });
    const size_t before = pages.size();
    w->PrintAction->trigger();
    EXPECT_EQ(pages.size(), before);
}

// A window of maps opened lays out the page it shows; the others never made
// their map controls. Printing every map, and saving the maps, read each of
// them whole all the same: every printed page names its map's sheet and
// holds its parts, and the file saved opens again as the same maps.
TEST_F(MapPrintWiring, MapsNeverShownPrintAndSaveWhole)
{
    TFormSheets *job = jobWindow();
    ASSERT_NE(job, nullptr);
    // The job's maps opened in a window of their own, as a map file is.
    auto *w = qobject_cast<TFormSheets *>(form->CreateResultsWindow(false));
    ASSERT_NE(w, nullptr);
    w->LoadDocument(job->Document(), QStringLiteral("job.map"), false);
    QApplication::processEvents();
    const MapDocument &doc = w->Document();
    const int n = w->TabCount();
    std::vector<int> never;
    for (int i = 0; i < n; ++i)
        if (w->Page(i)->Sheet()->findChildren<TMapItemCtrl *>().isEmpty()) never.push_back(i);
    ASSERT_GE(never.size(), 2u);
    ASSERT_LT(int(never.size()), n);   // the page shown was laid out

    // Printed: one page a map, in tab order, read as the text export reads it.
    QStringList printed;
    ui.onReports<TrpReport>([&](TrpReport &r) {
        if (!r.Prepare()) return false;
        QTemporaryDir out;
        TrpTextExport text;
        text.ShowDialog = false;
        const QString file = out.filePath("maps.txt");
        EXPECT_TRUE(r.ExportPrepared(text, file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        printed = fromCp1251(f.readAll()).split(QChar('\f'));
        return true;
    });
    // The maps of a page are those of their tab: its sheet and every part.
    auto expectMaps = [&](const std::vector<int> &tabs, const char *how) {
        while (!printed.isEmpty() && printed.last().trimmed().isEmpty()) printed.removeLast();
        ASSERT_EQ(printed.size(), int(tabs.size())) << how;
        for (size_t k = 0; k < tabs.size(); ++k) {
            const MapTab &t = doc.Tabs[size_t(tabs[k])];
            const QString page = printed[int(k)];
            EXPECT_TRUE(page.contains(QStringLiteral("%1x%2").arg(t.RealWidth).arg(t.RealHeight)) ||
                        page.contains(QStringLiteral("%1 x %2").arg(t.RealWidth).arg(t.RealHeight)))
                << how << " " << tabs[k] << "\n" << page.toStdString();
            for (const MapPart &p : t.Parts)
                EXPECT_TRUE(page.contains(p.Title)) << how << " " << tabs[k] << " " << p.Title.toStdString();
        }
    };
    // Every map, then the maps numbered from the second to the last typed
    // into the dialog: none of them ever shown.
    struct Choice { const char *how; std::function<void(TfrmPrintSetup &)> set; std::vector<int> tabs; };
    std::vector<int> all(static_cast<size_t>(n)), fromSecond;
    for (int i = 0; i < n; ++i) all[size_t(i)] = i;
    fromSecond.assign(all.begin() + 1, all.end());
    const Choice choices[] = {
        {"all", [](TfrmPrintSetup &) {}, all},
        {"numbers",
         [&](TfrmPrintSetup &d) {
             d.rbNumberPages->click();
             d.edBeginPage->selectAll();
             QTest::keyClicks(d.edBeginPage, QStringLiteral("2"));
             d.edEndPage->selectAll();
             QTest::keyClicks(d.edEndPage, QString::number(n));
         },
         fromSecond},
    };
    for (const Choice &c : choices) {
        printed.clear();
        const auto answer = test::ScopedSet(ui.onModal, [&](QDialog &d) {
            if (auto *s = qobject_cast<TfrmPrintSetup *>(&d)) {
                c.set(*s);
                s->bbOkClick();
            }
            return d.result();
        });
        test::ScopedAnswers messages(ui);
        w->PrintAction->trigger();
        for (const ShownMessage &m : messages.shown()) ADD_FAILURE() << c.how << ": " << m.text.toStdString();
        expectMaps(c.tabs, c.how);
    }
    for (const int i : never) EXPECT_TRUE(w->Page(i)->isHidden()) << i;   // printing shows none of them

    // Saved and opened again: the same maps, part for part.
    const QString file = form->Paths().MapsFolder() + QStringLiteral("never.map");
    ui.onFile = [&](const FileChoice &) { return file; };
    w->SaveAction->trigger();
    MapDocument again;
    QString why;
    ASSERT_EQ(LoadMapsFromFile(file, again, &why), mlrLoaded) << why.toStdString();
    ASSERT_EQ(int(again.Tabs.size()), n);
    for (const int i : never) {
        const MapTab &a = doc.Tabs[size_t(i)], &b = again.Tabs[size_t(i)];
        EXPECT_EQ(b.Caption, a.Caption) << i;
        ASSERT_EQ(b.Parts.size(), a.Parts.size()) << i;
        for (size_t k = 0; k < a.Parts.size(); ++k) {
            EXPECT_EQ(b.Parts[k].Title, a.Parts[k].Title) << i;
            EXPECT_EQ(QRect(b.Parts[k].RealLeft, b.Parts[k].RealTop, b.Parts[k].RealWidth, b.Parts[k].RealHeight),
                      QRect(a.Parts[k].RealLeft, a.Parts[k].RealTop, a.Parts[k].RealWidth, a.Parts[k].RealHeight))
                << i;
        }
        EXPECT_EQ(b.Scraps.size(), a.Scraps.size()) << i;
        EXPECT_EQ(b.Cuts.size(), a.Cuts.size()) << i;
    }
}

TEST_F(MapPrintWiring, MainWindowStylesAndMarginsCommands)
{
    QStringList shown;
    const auto answer = test::ScopedSet(ui.onModal, [&](QDialog &d) {
        shown << d.metaObject()->className();
        if (auto *p = qobject_cast<TPageForm *>(&d)) {
            p->LeftFld->setText(QStringLiteral("15"));
            p->BBOk->click();
        } else {
            d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
        }
        return d.result();
    });
    form->Action(QStringLiteral("MapsPrintSetupAction"))->trigger();
    form->Action(QStringLiteral("PageSetupAction"))->trigger();
    EXPECT_EQ(shown, (QStringList{"TfrmPrintSetupAdv", "TPageForm"}));
    TIniFile &ini = form->Settings().Ini();
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("PrnSetupAdv")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("PageParams"), QStringLiteral("Left"), 0), 15);
}
