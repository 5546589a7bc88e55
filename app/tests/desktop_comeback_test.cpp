// The program's windows come back as they went, under a real window manager
// (scripts/desktop-test.sh starts the display and openbox): the warehouse
// and the sheet chooser at the size they were closed at, start after start;
// the main window minimised through the window manager comes back from the
// window list and from a second start, with its toolbar docked and floating.
#include "app/common/appcontext.h"
#include "app/shell/mainform.h"
#include "app/stock/selectsheets.h"
#include "app/stock/warehouse.h"
#include "app/tests/roadsupport.h"
#include "app/tests/desktopwm.h"
#include "app/tests/xframe.h"
#include "data/paths.h"
#include "platform/ini.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

class DesktopComeback : public DesktopWindowManagerTest
{
protected:

    // The main window shown as the window manager has it, and so a moment later.
    static bool backAndStaying(TMainForm &form)
    {
        const auto shown = [&form] {
            return test::wmState(form.winId()) == QLatin1String("Normal") && !form.isMinimized() && form.isVisible();
        };
        if (!waitFor(shown, 8000)) return false;
        QTest::qWait(1500);   // a floating bar shown again must not take it back
        return shown();
    }
};

} // namespace

// "Склад" and "Выбор из базы листов" over four starts of the program: each
// opens at the size it was closed at the start before, the second start
// sizes both anew, and the settings keep what the window showed.
TEST_F(DesktopComeback, TheWarehouseAndTheSheetChooserKeepTheirSizeStartAfterStart)
{
    QSize house(760, 372), chooser(520, 340);
    const QString file = Paths(root).SettingsFile();
    QDir().mkpath(root);
    {
        TIniFile::ClearCache();
        TIniFile ini(file);
        ini.Update([&] {
            ini.WriteInteger(QStringLiteral("Scraps_Window"), QStringLiteral("Width"), house.width());
            ini.WriteInteger(QStringLiteral("Scraps_Window"), QStringLiteral("Height"), house.height());
            ini.WriteInteger(QStringLiteral("Scraps_Window"), QStringLiteral("WinState"), 0);
            ini.WriteInteger(QStringLiteral("SelectSheet"), QStringLiteral("Width"), chooser.width());
            ini.WriteInteger(QStringLiteral("SelectSheet"), QStringLiteral("Height"), chooser.height());
        });
    }
    const auto stored = [&](const char *section) {
        TIniFile::ClearCache();
        const TIniFile ini(file);
        return QSize(ini.ReadInteger(QString::fromLatin1(section), QStringLiteral("Width"), -1),
                     ini.ReadInteger(QString::fromLatin1(section), QStringLiteral("Height"), -1));
    };
    for (int start = 1; start <= 4; ++start) {
        const std::string at = "start " + std::to_string(start);
        run(
            [&](TMainForm &form) {
                TfrmWareHouse *w = nullptr;
                for (TMdiChild *c : form.Children())
                    if (auto *h = qobject_cast<TfrmWareHouse *>(c)) w = h;
                ASSERT_NE(w, nullptr) << at;
                form.ShowWarehouseWindow();
                auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
                ASSERT_NE(sub, nullptr) << at;
                EXPECT_TRUE(waitFor([&] { return sub->isVisible() && !sub->isMinimized(); }, 5000)) << at;
                QTest::qWait(300);
                EXPECT_EQ(sub->size(), house) << at << ": the warehouse";
                if (start == 2) {
                    house = QSize(820, 410);
                    sub->resize(house);
                    QTest::qWait(200);
                }

                bool opened = false;
                roadtest::onNextModal<TFormSelectSheets>([&](TFormSelectSheets &d) {
                    opened = true;
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d)) << at;
                    for (int i = 0; i < 100 && !test::xFrame(d.winId()); ++i) QTest::qWait(50);
                    QTest::qWait(300);
                    EXPECT_EQ(d.size(), chooser) << at << ": the sheet chooser";
                    if (start == 2) {
                        chooser = QSize(560, 380);
                        d.resize(chooser);
                        EXPECT_TRUE(waitFor([&] { return d.size() == chooser; }, 5000)) << at;
                    }
                    QTest::mouseClick(d.tbCancel, Qt::LeftButton);
                });
                Owned<TFormSelectSheets> d(new TFormSelectSheets(form.Context(), &form));
                d->Prepare(1);
                form.Context().ui().runModal(*d);
                EXPECT_TRUE(opened) << at;
            },
            500);
        EXPECT_EQ(stored("Scraps_Window"), house) << at << ": [Scraps_Window]";
        EXPECT_EQ(stored("SelectSheet"), chooser) << at << ": [SelectSheet]";
    }
}

// Minimised by the window manager, brought back from the window list and by
// a second start of the program: the main window ends shown and stays so,
// and a floating toolbar comes back with it.
TEST_F(DesktopComeback, AMinimisedMainWindowComesBackFromTheWindowListAndASecondStart)
{
    for (const bool floating : {false, true}) {
        const std::string at = floating ? "toolbar floating" : "toolbar docked";
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        {
            TIniFile::ClearCache();
            TIniFile ini(Paths(root).SettingsFile());
            ini.Update([&] {
                const QString s = QStringLiteral("tbarStandart");
                ini.WriteInteger(s, QStringLiteral("Rev"), 3);
                ini.WriteInteger(s, QStringLiteral("Visible"), 1);
                ini.WriteString(s, QStringLiteral("DockedTo"), floating ? QStringLiteral("+") : QStringLiteral("Dock1"));
                ini.WriteString(s, QStringLiteral("LastDock"), QStringLiteral("Dock1"));
                ini.WriteInteger(s, QStringLiteral("DockRow"), 0);
                ini.WriteInteger(s, QStringLiteral("DockPos"), 0);
                ini.WriteInteger(s, QStringLiteral("FloatLeft"), 400);
                ini.WriteInteger(s, QStringLiteral("FloatTop"), 300);
            });
        }
        run(
            [&](TMainForm &form) {
                TToolbar *bar = form.StandardToolbar();
                ASSERT_NE(bar, nullptr) << at;
                ASSERT_EQ(bar->Floating(), floating) << at;
                const auto barShown = [bar] { return !bar->Floating() || (bar->Host() && bar->Host()->isVisible()); };
                EXPECT_TRUE(waitFor(barShown, 5000)) << at;

                // From the window list, twice.
                for (int time = 1; time <= 2; ++time) {
                    const std::string list = at + ", window list " + std::to_string(time);
                    wm.iconify(form.winId());
                    ASSERT_TRUE(minimised(form)) << list << ": the window manager did not minimise it";
                    if (floating) {
                        EXPECT_TRUE(waitFor([bar] { return !bar->Host()->isVisible(); }, 5000)) << list;
                    }
                    wm.activate(form.winId());
                    EXPECT_TRUE(backAndStaying(form)) << list << ": " << test::wmState(form.winId()).toStdString();
                    EXPECT_TRUE(waitFor(barShown, 5000)) << list << ": the toolbar stayed away";
                    if (floating) {
                        EXPECT_EQ(test::wmState(bar->Host()->winId()), QStringLiteral("Normal")) << list;
                    }
                }

                // From a second start.
                wm.iconify(form.winId());
                ASSERT_TRUE(minimised(form)) << at << ": the window manager did not minimise it";
                {
                    SCOPED_TRACE(at);
                    secondStart();
                }
                EXPECT_TRUE(backAndStaying(form)) << at << ", second start: " << test::wmState(form.winId()).toStdString();
                EXPECT_TRUE(waitFor(barShown, 5000)) << at << ", second start: the toolbar stayed away";
            },
            500);
    }
}
