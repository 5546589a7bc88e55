// An off-cut the user switched (the pop-up "Остаток", or a map file that
// holds the switch) stays as the user left it on every road that refreshes
// a results window: the main window's settings commands answered "Да", each
// refresh the main window offers its children, and the window's own
// switches, navigator and resizing. Off-cuts are sorted by the material's
// limits only when a map is built and when a file of the older layout is read.
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "data/maps/mapdoc.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "engine/raskroy.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "widgets/outlooklist.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace kv;
using namespace kv::engine;

namespace {

using Kinds = std::vector<std::vector<TScrapType>>;

Kinds kindsOf(const TFormSheets &w)
{
    Kinds k;
    for (const MapTab &t : w.Document().Tabs) {
        k.emplace_back();
        for (const MapScrap &s : t.Scraps) k.back().push_back(s.ScrapType);
    }
    return k;
}

// What the status bars and the statistics count: the usable area of each tab.
std::vector<double> usableAreas(const TFormSheets &w)
{
    std::vector<double> out;
    for (const MapTab &t : w.Document().Tabs) {
        double a = 0;
        for (const MapScrap &s : t.Scraps)
            if (s.ScrapType == stNormalScrap) a += double(s.Area());
        EXPECT_DOUBLE_EQ(t.ScrapSquare, a);
        out.push_back(a);
    }
    return out;
}

class OffCutKinds : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    test::FakeUi ui;
    std::unique_ptr<TMainForm> form;

    void SetUp() override
    {
        PrepareProgramFolder(tmp.path());
        form = std::make_unique<TMainForm>(Paths(tmp.path()), ui);
        form->CreateDataModule();
        WireShell(*form);
        form->resize(1000, 760);
        {
            test::ScopedAnswers quiet(ui);
            form->show();
        }
        // Off-cuts shorter than 300 mm are waste for material 7.
        TScrapSettings limits;
        limits.CheckLength = true;
        limits.Length = 300;
        PackScrapSettings(form->Context().settings().Ini(), QStringLiteral("Material7"), limits);
    }
    void TearDown() override
    {
        for (TMdiChild *c : form->Children()) c->SetShuttingDown();
        form.reset();
    }

    // A results window of a two-material job, as a finished run leaves it.
    TFormSheets *jobWindow()
    {
        auto *w = qobject_cast<TFormSheets *>(form->CreateResultsWindow(false));
        EXPECT_NE(w, nullptr);
        int32_t n = 0;
        for (int material : {7, 12}) {
            TRaskroy e;
            e.ResetRaskroy();
            e.P.StdSheetLength = 2800;
            e.P.StdSheetWidth = 2070;
            e.Detals.Add("Бок", 720, 560, material == 7 ? 6 : 2, 1);
            e.Detals.Add("Полка", 560, 280, 5, 0);
            e.Detals.Add("Планка", 1900, 90, 7, 0);
            e.RaskroyFromStock();
            for (int i = 0; i < 10 && !e.Detals.NothingLeft(); ++i) {
                e.RaskroyNextSheet();
                if (e.RaskroyState != rsDone && e.RaskroyState != rsDoneUsedUp) break;
            }
            for (int i = 0; i < e.ResultMaps.Count(); ++i) {
                const TSheetsList &m = *e.ResultMaps.Items(i);
                w->AddMapTab(MapCaption(w->TabCount(), n, m.Quantity, QString::fromStdString(m.Name)), material, m,
                             e.Detals, 4, QStringLiteral("Заказ 5"));
                n += m.Quantity;
            }
        }
        w->SetJobMaterials({7, 12});
        w->EndRun();
        return w;
    }

    // The user's switch through the off-cut's pop-up "Остаток": the first
    // usable off-cut of material 7 to waste, and its first waste to usable.
    void switchBothKinds(TFormSheets &w)
    {
        std::vector<std::pair<int, int>> picked;
        for (const TScrapType from : {stNormalScrap, stLostScrap}) {
            bool found = false;
            for (int t = 0; t < int(w.Document().Tabs.size()) && !found; ++t) {
                const MapTab &tab = w.Document().Tabs[size_t(t)];
                if (tab.MaterialCode != 7) continue;
                for (int i = 0; i < int(tab.Scraps.size()) && !found; ++i)
                    if (tab.Scraps[size_t(i)].ScrapType == from) picked.push_back({t, i}), found = true;
            }
            ASSERT_TRUE(found) << "no off-cut of that kind";
        }
        for (const auto &[t, i] : picked) {
            const TScrapType was = w.Document().Tabs[size_t(t)].Scraps[size_t(i)].ScrapType;
            QMenu *m = w.PreparePopup(t, {MapItemKind::Scrap, i});
            ASSERT_NE(m, nullptr);
            m->findChild<QAction *>(QStringLiteral("miScrapNormal"))->trigger();
            ASSERT_NE(w.Document().Tabs[size_t(t)].Scraps[size_t(i)].ScrapType, was);
        }
    }

    // Every modal window a command opens, confirmed as the user does ("Да").
    void answerYes()
    {
        ui.onModal = [](QDialog &d) {
            d.show();
            if (auto *ok = d.findChild<QAction *>(QStringLiteral("OkAction"))) ok->trigger();
            else if (auto *b = d.findChild<QPushButton *>(QStringLiteral("bbOk"))) b->click();
            else d.accept();
            return d.result();
        };
    }

    // The refreshes the main window offers its children, by name, as the
    // frame's interface declares them.
    std::map<QString, std::function<void()>> frameRefreshes()
    {
        IMainWindow &frame = *form;
        return {{QStringLiteral("RefreshGroupWindows"), [&frame] { frame.RefreshGroupWindows(); }},
                {QStringLiteral("RefreshSheetsWindows"), [&frame] { frame.RefreshSheetsWindows(); }},
                {QStringLiteral("RefreshMaterialViews"), [&frame] { frame.RefreshMaterialViews(); }},
                {QStringLiteral("RefreshDetalNames"), [&frame] { frame.RefreshDetalNames(); }}};
    }
    // ... and those a child window takes, as the child's interface declares them.
    std::map<QString, std::function<void()>> childRefreshes(TMdiChild &c)
    {
        return {{QStringLiteral("RefreshGroup"), [&c] { c.RefreshGroup(); }},
                {QStringLiteral("RefreshSheets"), [&c] { c.RefreshSheets(); }},
                {QStringLiteral("RefreshMaterials"), [&c] { c.RefreshMaterials(); }},
                {QStringLiteral("RefreshDetalNames"), [&c] { c.RefreshDetalNames(); }}};
    }
};

// The refresh methods a header declares (virtual void Refresh...()).
QStringList declaredRefreshes(const char *header)
{
    QFile f(QStringLiteral(KV_SOURCE_DIR "/") + QLatin1String(header));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << header;
    QStringList out;
    const QRegularExpression re(QStringLiteral(R"(virtual\s+void\s+(Refresh\w*)\s*\(\s*\))"));
    for (auto it = re.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) out << it.next().captured(1);
    return out;
}

TEST_F(OffCutKinds, TheUsersSwitchOutlastsEveryRefreshOfTheResultsWindows)
{
    TFormSheets *built = jobWindow();
    ASSERT_NE(built, nullptr);
    switchBothKinds(*built);
    // The same switches from a map file: saved, and opened again.
    const QString file = form->Paths().MapsFolder() + QStringLiteral("Заказ 5.map");
    ui.onFile = [&](const FileChoice &) { return file; };
    built->SaveAction->trigger();
    const int before = int(form->Children().size());
    form->Action(QStringLiteral("OpenMapsAction"))->trigger();
    ASSERT_EQ(int(form->Children().size()), before + 1);
    auto *opened = qobject_cast<TFormSheets *>(form->Children().last());
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(kindsOf(*opened), kindsOf(*built));

    const QStringList frameDeclared = declaredRefreshes("app/common/mainwindow.h");
    const QStringList childDeclared = declaredRefreshes("app/common/mdichild.h");
    ASSERT_FALSE(frameDeclared.isEmpty());
    ASSERT_FALSE(childDeclared.isEmpty());

    for (TFormSheets *w : {built, opened}) {
        SCOPED_TRACE(w == built ? "switched in the window" : "switched in the map file");
        const Kinds kinds = kindsOf(*w);
        const std::vector<double> areas = usableAreas(*w);
        const auto same = [&](const QString &road) {
            EXPECT_EQ(kindsOf(*w), kinds) << road.toStdString();
            EXPECT_EQ(usableAreas(*w), areas) << road.toStdString();
        };
        std::vector<std::pair<QString, std::function<void()>>> roads;
        // The main window's settings commands, confirmed.
        for (const char *action : {"OptionsAction", "BordersAction", "MaterialsAction", "SwitchMaterialsAction",
                                   "DetalNamesAction", "MapsPrintSetupAction"})
            roads.emplace_back(QString::fromLatin1(action), [this, action] {
                answerYes();
                form->Action(QString::fromLatin1(action))->trigger();
                ui.onModal = nullptr;
            });
        // Every refresh the frame offers, and every one a child takes.
        const auto frame = frameRefreshes();
        for (const QString &name : frameDeclared) {
            ASSERT_TRUE(frame.count(name)) << "a refresh of the frame not walked: " << name.toStdString();
            roads.emplace_back(name, frame.at(name));
        }
        const auto child = childRefreshes(*w);
        for (const QString &name : childDeclared) {
            ASSERT_TRUE(child.count(name)) << "a refresh of a child not walked: " << name.toStdString();
            roads.emplace_back(name, child.at(name));
        }
        // The window's own: its switches, the cut-line modes, every material
        // of the navigator, a new size.
        for (QAction *a : {w->BorderAction, w->ScrapsAction, w->ShowHintAction})
            for (int twice = 0; twice < 2; ++twice) roads.emplace_back(a->objectName(), [a] { a->trigger(); });
        for (QAction *a : w->pmMillLines->actions()) roads.emplace_back(a->objectName(), [a] { a->trigger(); });
        TgwOutlookListItems *items = w->Navigator()->Items();
        for (int i = items->Count() - 1; i >= 0; --i) {
            const int code = items->Item(i)->Tag;
            roads.emplace_back(QStringLiteral("navigator item %1").arg(i), [w, code] { w->ShowMaterial(code); });
        }
        roads.emplace_back(QStringLiteral("resize"), [w] { w->resize(w->width() - 37, w->height() + 23); });

        // A new waste colour in the settings: the refreshes recolour, and keep the kinds.
        const int lost = 0x123456 + (w == built ? 0 : 1);
        form->Context().settings().Ini().WriteInteger(QStringLiteral("Default"), QStringLiteral("LostColor"), lost);
        for (const auto &[name, road] : roads) {
            SCOPED_TRACE(name.toStdString());
            test::ScopedAnswers quiet(ui);
            road();
            same(name);
        }
        for (const MapTab &t : w->Document().Tabs)
            for (const MapScrap &s : t.Scraps) {
                if (s.ScrapType == stLostScrap) {
                    EXPECT_EQ(int(s.Color), lost);
                }
            }
    }
}

// A map built, and a file of the older layout read (it keeps no kinds), are
// the roads that sort off-cuts by the material's limits.
TEST_F(OffCutKinds, BuildingAMapSortsItsOffCutsByTheMaterialsLimits)
{
    TFormSheets *w = jobWindow();
    ASSERT_NE(w, nullptr);
    int usable = 0, waste = 0;
    for (const MapTab &t : w->Document().Tabs)
        for (const MapScrap &s : t.Scraps) {
            const bool short7 = t.MaterialCode == 7 && s.RealWidth < 300;
            EXPECT_EQ(s.ScrapType, short7 ? stLostScrap : stNormalScrap);
            ++(s.ScrapType == stNormalScrap ? usable : waste);
        }
    EXPECT_GT(usable, 0);
    EXPECT_GT(waste, 0);
}

}   // namespace
