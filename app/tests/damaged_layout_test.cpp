// A settings file damaged or edited by hand: every number that places,
// sizes or counts something comes back as something the windows can show,
// and what the program writes back at the close is sane again.
#include "app/materials/materialsform.h"
#include "app/materials/selectmaterial.h"
#include "app/partbase/raskroygroup.h"
#include "app/shell/mainform.h"
#include "app/shell/menulists.h"
#include "app/shell/startup.h"
#include "app/stock/selectsheets.h"
#include "app/stock/statesview.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "controls/dbgrid.h"
#include "controls/spinedit.h"
#include "platform/bounds.h"
#include "toolbars/common.h"
#include "toolbars/dock.h"
#include "toolbars/toolbar.h"
#include "widgets/outlookbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// The main window over a program folder whose settings file holds `section`
// as the standard toolbar's.
struct MainWindowWith
{
    QTemporaryDir tmp;
    kv::test::FakeUi ui;
    std::unique_ptr<TMainForm> form;

    explicit MainWindowWith(const QMap<QString, QString> &section)
    {
        kv::PrepareProgramFolder(tmp.path());
        {
            kv::TIniFile ini(settingsFile());
            ini.Update([&] {
                for (auto it = section.begin(); it != section.end(); ++it)
                    ini.WriteString("tbarStandart", it.key(), it.value());
            });
        }
        form = std::make_unique<TMainForm>(kv::Paths(tmp.path()), ui);
        form->CreateDataModule();
        form->show();
        // A floating toolbar shows while the program is the active one.
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get(), 1000);
        QApplication::processEvents();
    }
    QString settingsFile() const { return tmp.path() + "/Korvalt.ini"; }
};

// What a user can see of the toolbar: shown, of a size, and where the
// screen or its dock shows it.
void expectUsable(TMainForm &form, TToolbar *bar, const std::string &what)
{
    ASSERT_NE(bar, nullptr) << what;
    EXPECT_TRUE(bar->isVisible()) << what;
    EXPECT_GT(bar->width(), 0) << what;
    EXPECT_GT(bar->height(), 0) << what;
    if (TDock *dock = bar->DockedTo()) {
        EXPECT_EQ(dock->ClientRect().height(), bar->height()) << what;   // one row, the toolbar's
        EXPECT_TRUE(form.rect().contains(QRect(dock->mapTo(&form, bar->pos()), bar->size()))) << what;
    } else {
        // Stored wholly off the screen: brought wholly onto it.
        EXPECT_TRUE(kv::tb::GetWorkAreaOfRect(bar->ScreenRect()).contains(bar->ScreenRect())) << what;
    }
}

} // namespace

// "DockRow" -1 left the dock without rows: a 0 × 0 toolbar that the menu
// still ticked, that hiding and showing did not bring back, and -1 written
// back at the close. So for every other number out of reason.
TEST(DamagedSettings, TheToolbarComesBackUsableAndIsWrittenBackSane)
{
    using Sec = QMap<QString, QString>;
    const Sec docked{{"Rev", "3"}, {"Visible", "1"}, {"DockedTo", "Dock1"}, {"LastDock", "Dock1"}};
    auto with = [&](Sec s, const Sec &more) {
        for (auto it = more.begin(); it != more.end(); ++it) s[it.key()] = it.value();
        return s;
    };
    struct Case { const char *what; Sec section; bool floating; };
    const Case cases[] = {
        {"row -1", with(docked, {{"DockRow", "-1"}}), false},
        {"row 99", with(docked, {{"DockRow", "99"}}), false},
        {"row and position beyond an int's half",
         with(docked, {{"DockRow", "2147483647"}, {"DockPos", "2147483647"}}), false},
        {"position far before the dock", with(docked, {{"DockRow", "-2147483648"}, {"DockPos", "-2147483648"}}), false},
        {"docked, its floating spot far away",
         with(docked, {{"FloatLeft", "2147483647"}, {"FloatTop", "-2147483648"}, {"FloatRightX", "-40"}}), false},
        {"floating far right and down",
         with(docked, {{"DockedTo", "+"}, {"FloatLeft", "2147483647"}, {"FloatTop", "2147483647"}}), true},
        {"floating far left and up, wrapping at a huge width",
         with(docked, {{"DockedTo", "+"}, {"FloatLeft", "-2000000000"}, {"FloatTop", "-2000000000"},
                       {"FloatRightX", "2147483647"}}),
         true},
    };
    for (const Case &c : cases) {
        QRect seen;
        MainWindowWith w(c.section);
        {
            TToolbar *bar = w.form->StandardToolbar();
            expectUsable(*w.form, bar, c.what);
            EXPECT_EQ(bar->Floating(), c.floating) << c.what;
            seen = bar->ScreenRect();
            // "Стандартная" hides it and brings it back where it was.
            w.form->updateActions();
            QAction *toggle = w.form->Action("StandardToolbarAction");
            EXPECT_TRUE(toggle->isChecked()) << c.what;
            toggle->trigger();
            EXPECT_FALSE(bar->isVisible()) << c.what;
            toggle->trigger();
            QApplication::processEvents();
            expectUsable(*w.form, bar, c.what);
            EXPECT_EQ(bar->ScreenRect(), seen) << c.what;
            w.form->close();
            w.form.reset();
        }
        const kv::TIniFile ini(w.settingsFile());
        const QString s = "tbarStandart";
        EXPECT_EQ(ini.ReadInteger(s, "DockRow", -1), 0) << c.what;
        const int pos = ini.ReadInteger(s, "DockPos", -1);
        EXPECT_GE(pos, 0) << c.what;
        EXPECT_LE(pos, 2000) << c.what;
        // The floating spot, kept while docked, lies on the screen.
        const QPoint spot(ini.ReadInteger(s, "FloatLeft", 0), ini.ReadInteger(s, "FloatTop", 0));
        const QRect area = kv::tb::GetWorkAreaOfRect(QRect(spot, QSize(1, 1)));
        EXPECT_TRUE(QRect(spot, seen.size()).intersects(area)) << c.what << " " << spot.x() << "," << spot.y();
        const int wrap = ini.ReadInteger(s, "FloatRightX", -1);
        EXPECT_GE(wrap, 0) << c.what;
        EXPECT_LE(wrap, kv::bounds::kMostScreenCoord) << c.what;
    }
}

namespace {

// A window whose columns keep their widths in the settings file: the keys
// it reads, how it opens (shown), and the widths its columns show.
struct ColumnRoad
{
    const char *what;
    const char *section;
    QStringList keys;
    std::function<QWidget *(AppFixture &)> open;
    std::function<QList<int>(QWidget *)> widths;
};

QStringList numbered(const char *stem, int n)
{
    QStringList keys;
    for (int i = 0; i < n; ++i) keys << QString::fromLatin1(stem) + QString::number(i);
    return keys;
}

QWidget *shown(QWidget *w)
{
    w->show();
    return w;
}

QList<int> gridWidths(QWidget *w, const char *grid, int n)
{
    auto *g = w->findChild<TExDBGrid *>(QString::fromLatin1(grid));
    QList<int> out;
    for (int i = 0; i < n && g; ++i) out << g->Columns(i)->Width();
    return out;
}

} // namespace

// A table of damaged widths on every window that keeps them: a column too
// narrow to see or grasp (negative, 0, a few pixels) takes the width it
// opens with, a huge one the widest a column is given; either is usable and
// is what the close writes back.
TEST(DamagedSettings, DamagedColumnWidthsGiveUsableColumns)
{
    const ColumnRoad roads[] = {
        {"standard sheets of the warehouse", "Sheets_Window", numbered("ColWidth", 3),
         [](AppFixture &app) { return shown(new TfrmWareHouse(app.ctx)); },
         [](QWidget *w) { return gridWidths(w, "dbgSheets", 3); }},
        {"off-cuts of the warehouse", "Scraps_Window", numbered("ColWidth", 6),
         [](AppFixture &app) { return shown(new TfrmWareHouse(app.ctx)); },
         [](QWidget *w) { return gridWidths(w, "dbgScraps", 6); }},
        {"part base", "Detals_Group", numbered("ColWidth", 11),
         [](AppFixture &app) { return shown(new TfrmRaskroyGroup(app.ctx)); },
         [](QWidget *w) { return gridWidths(w, "DBGrid", 11); }},
        {"standard sheet chooser", "SelectSheet", numbered("ColWidth", 3),
         [](AppFixture &app) {
             auto *w = new TFormSelectSheets(app.ctx);
             w->Prepare(1);
             return shown(w);
         },
         [](QWidget *w) { return gridWidths(w, "grdSheets", 3); }},
        {"materials", "Materials_Window", {"ColWidth"},
         [](AppFixture &app) { return shown(new TMaterialsForm(app.ctx)); },
         [](QWidget *w) { return gridWidths(w, "grdMaterials", 1); }},
        // The list's last column fills the rest of its width.
        {"saved warehouse states", "ViewWHs", numbered("lvwWHs_Width", 2),
         [](AppFixture &app) { return shown(new TfrmViewWareHouses(app.ctx, *app.stock)); },
         [](QWidget *w) {
             QList<int> out;
             auto *list = w->findChild<QTreeWidget *>("lvwWHs");
             for (int i = 0; list && i < 2; ++i) out << list->header()->sectionSize(i);
             return out;
         }},
    };
    const int designed = -1;   // the width the column opens with
    const struct { const char *stored; int shown; } values[] = {
        {"-50", designed}, {"0", designed}, {"3", designed}, {"not a width", designed},
        {"2147483647", kv::bounds::ColumnWidth.most}, {"77", 77},
    };
    for (const ColumnRoad &road : roads) {
        QList<int> opened;
        {
            AppFixture app(true);
            QWidget *w = road.open(app);
            opened = road.widths(w);
            delete w;
        }
        ASSERT_EQ(opened.size(), road.keys.size()) << road.what;
        for (const auto &v : values) {
            const std::string what = std::string(road.what) + " @ " + v.stored;
            AppFixture app(true);
            app.ini().Update([&] {
                for (const QString &k : road.keys) app.ini().WriteString(road.section, k, v.stored);
            });
            QWidget *w = road.open(app);
            QList<int> expected;
            for (int i = 0; i < opened.size(); ++i) expected << (v.shown == designed ? opened[i] : v.shown);
            EXPECT_EQ(road.widths(w), expected) << what;
            if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
            delete w;
            for (int i = 0; i < road.keys.size(); ++i)
                EXPECT_EQ(app.ini().ReadInteger(road.section, road.keys[i], -1), expected[i]) << what << " " << i;
        }
    }
}

// Side panels and window sizes: a navigator is never squeezed out of sight
// nor wider than the window can give it; a window is never larger than the
// screen.
TEST(DamagedSettings, PanelsAndWindowSizesAreHeldToTheScreen)
{
    const QSize screen = kv::bounds::LargestWorkArea();
    const struct { const char *stored; bool designed; } values[] = {
        {"-100", true}, {"0", true}, {"2147483647", false},
    };
    for (const auto &v : values) {
        AppFixture app(true);
        app.ini().Update([&] {
            for (const char *k : {"PanelWidth", "Width", "Height"}) app.ini().WriteString("Scraps_Window", k, v.stored);
            app.ini().WriteString("Detals_Group", "OutLook_Width", v.stored);
            for (const char *k : {"Width", "Height"}) app.ini().WriteString("SelectSheet", k, v.stored);
        });
        {
            TfrmRaskroyGroup w(app.ctx);
            w.show();
            auto *bar = w.findChild<TgwOutlookBar *>();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->width(), v.designed ? 105 : kv::bounds::PanelWidth.most) << v.stored;
        }
        {
            TFormSelectSheets w(app.ctx);
            w.Prepare(1);
            w.show();
            EXPECT_GT(w.width(), 0) << v.stored;
            EXPECT_LE(w.width(), screen.width()) << v.stored;
            EXPECT_LE(w.height(), screen.height()) << v.stored;
            w.reject();
        }
        // The warehouse last: closing it drops the working copies the chooser reads.
        {
            TfrmWareHouse w(app.ctx);
            w.show();
            auto *bar = w.findChild<TgwOutlookBar *>();
            ASSERT_NE(bar, nullptr);
            EXPECT_GE(bar->width(), kv::bounds::PanelWidth.least) << v.stored;
            EXPECT_LE(bar->width(), kv::bounds::PanelWidth.most) << v.stored;
            EXPECT_LE(w.width(), screen.width()) << v.stored;
            EXPECT_LE(w.height(), screen.height()) << v.stored;
        }
        const int stored = app.ini().ReadInteger("Scraps_Window", "PanelWidth", -1);
        EXPECT_GE(stored, kv::bounds::PanelWidth.least) << v.stored;
        EXPECT_LE(stored, kv::bounds::PanelWidth.most) << v.stored;
        EXPECT_LE(app.ini().ReadInteger("SelectSheet", "Width", -1), screen.width()) << v.stored;
    }
}

// Counts out of range are held: the recent files to the five the list
// keeps (the last, as adding them would leave), the chooser's columns to
// what its spin takes.
TEST(DamagedSettings, CountsAreHeld)
{
    AppFixture app;
    app.ini().Update([&] {
        for (int i = 1; i <= 40; ++i) app.ini().WriteString("Files", QString::number(i), QStringLiteral("/a/%1.kdx").arg(i));
    });
    QMenu menu;
    QAction *first = menu.addSeparator();
    QAction *second = menu.addSeparator();
    TRecentFiles recent(&menu, first, second);
    recent.Load(app.ini());
    EXPECT_EQ(recent.Paths(), QStringList({"/a/36.kdx", "/a/37.kdx", "/a/38.kdx", "/a/39.kdx", "/a/40.kdx"}));

    const struct { const char *stored; int shown; } columns[] = {
        {"0", 1}, {"-3", 1}, {"7", 7}, {"2147483647", kv::key::SelMatDlgColumns.range.most},
    };
    for (const auto &c : columns) {
        app.ini().WriteString("SelMatDlg", "Columns", c.stored);
        {
            TfrmSelectMaterialDlg d(app.ctx);
            EXPECT_EQ(d.findChild<TExSpinEdit *>("seColumns")->IntValue(), c.shown) << c.stored;
        }
        EXPECT_EQ(app.ini().ReadInteger("SelMatDlg", "Columns", -1), c.shown) << c.stored;
    }
}
