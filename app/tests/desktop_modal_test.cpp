// Modal windows under a real window manager (scripts/desktop-test.sh starts
// the display and openbox): the program minimised with a modal window open
// (from its own frame or the modal's) stays minimised; a dialog open over the
// program stays above its toolbar after a minimise and restore, a switch to
// another program and back (from the window list or by Alt+Tab), a second
// start while minimised and fast cycles; a report preview shown modally and
// minimised by itself comes back with the program.
#include "app/common/appcontext.h"
#include "app/models/modelsbase.h"
#include "app/shell/mainform.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopwm.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "app/tests/xinput.h"
#include "app/tests/modelsfolder.h"
#include "data/datamodule.h"
#include "data/models/modelbase.h"
#include "data/paths.h"
#include "platform/testsupport/userinput.h"
#include "platform/ini.h"
#include "report/windows/dialogs.h"
#include "report/windows/preview.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/prctl.h>

using namespace kv;

namespace {

class DesktopModal : public DesktopWindowManagerTest
{
protected:
    void SetUp() override
    {
        DesktopWindowManagerTest::SetUp();
        if (IsSkipped()) return;
        QDir().mkpath(root);
    }

    void TearDown() override
    {
        CloseModelsBase();   // the program leaves the base open for the next window
        DesktopWindowManagerTest::TearDown();
    }

    // The main toolbar floating at `at` (the settings as a closed program left them).
    void floatingToolbarAt(const QPoint &at)
    {
        TIniFile::ClearCache();
        TIniFile ini(Paths(root).SettingsFile());
        ini.Update([&] {
            const QString s = QStringLiteral("tbarStandart");
            ini.WriteInteger(s, QStringLiteral("Rev"), 3);
            ini.WriteInteger(s, QStringLiteral("Visible"), 1);
            ini.WriteString(s, QStringLiteral("DockedTo"), QStringLiteral("+"));
            ini.WriteString(s, QStringLiteral("LastDock"), QStringLiteral("Dock1"));
            ini.WriteInteger(s, QStringLiteral("DockRow"), 0);
            ini.WriteInteger(s, QStringLiteral("DockPos"), 0);
            ini.WriteInteger(s, QStringLiteral("FloatLeft"), at.x());
            ini.WriteInteger(s, QStringLiteral("FloatTop"), at.y());
        });
    }

    // Floating over the middle of the screen, where the dialogs open.
    void floatingToolbarOverTheMiddle()
    {
        floatingToolbarAt(QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(60, 20));
    }

    // The program's main toolbar once it floats on the screen; null (the
    // failure told) when it does not.
    static TToolbar *shownFloatingToolbar(TMainForm &form)
    {
        TToolbar *bar = form.StandardToolbar();
        EXPECT_NE(bar, nullptr);
        if (!bar) return nullptr;
        EXPECT_TRUE(bar->Floating());
        const bool shown = waitFor([bar] { return bar->Host() && bar->Host()->isVisible(); }, 5000);
        EXPECT_TRUE(shown) << "the floating toolbar is not shown";
        return bar->Floating() && shown ? bar : nullptr;
    }

    // The window manager's stacking of the managed windows, bottom first.
    static QList<WId> stacking()
    {
        const QString out = test::runTool(QStringLiteral("xprop"),
                                          {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QList<WId> ids;
        const QRegularExpression re(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = re.globalMatch(out); it.hasNext();) ids << WId(it.next().captured(0).toULongLong(nullptr, 16));
        return ids;
    }

    // The window a window is transient for, as the window manager reads it; 0 for none.
    static WId transientFor(WId id)
    {
        const QString out = test::runTool(
            QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_TRANSIENT_FOR")});
        const QRegularExpression re(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
        const auto m = re.match(out);
        return m.hasMatch() ? WId(m.captured(1).toULongLong(nullptr, 16)) : 0;
    }

    static bool shown(QWidget &w)
    {
        return test::wmState(w.winId()) == QLatin1String("Normal") && !w.isMinimized() && w.isVisible();
    }

    // `modal` shown as the window manager has it, above `below` (when that is
    // shown), and so a moment later.
    bool aboveAndStaying(QWidget &modal, QWidget *below)
    {
        const auto ok = [&] {
            if (!shown(modal)) return false;
            if (!below || !below->isVisible()) return true;
            const QList<WId> order = stacking();
            const qsizetype m = order.indexOf(modal.winId()), b = order.indexOf(below->winId());
            return m >= 0 && (b < 0 || m > b);
        };
        if (!waitFor(ok, 8000)) return false;
        QTest::qWait(800);   // a bar shown again late must not come over it
        return ok();
    }

    // The program and its modal window minimised as the window manager has
    // them, and so still seconds later: nothing of the program brings them back.
    static bool stayMinimised(QWidget &program, QWidget &modal)
    {
        const auto away = [&] {
            return test::wmState(program.winId()) == QLatin1String("Iconic")
                && test::wmState(modal.winId()) == QLatin1String("Iconic") && program.isMinimized();
        };
        if (!waitFor(away, 8000)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            QTest::qWait(150);
            if (!away()) return false;
        }
        return true;
    }

    // Minimised through the window manager, then back from the window list.
    void minimiseAndRestore(TMainForm &form, QWidget &modal)
    {
        wm.iconify(form.winId());
        EXPECT_TRUE(minimised(form)) << "the window manager did not minimise the program";
        EXPECT_TRUE(stayMinimised(form, modal)) << "the program came back by itself";
        wm.activate(form.winId());
    }

    // Minimised and brought back from the window list six times in a row, each
    // step as soon as the window manager has done the one before.
    void fastCycles(TMainForm &form)
    {
        for (int i = 0; i < 6; ++i) {
            wm.iconify(form.winId());
            EXPECT_TRUE(minimised(form)) << "cycle " << i;
            wm.activate(form.winId());
            EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000)) << "cycle " << i;
        }
    }

    void everyKindOfModalWindow(bool floating, bool boxesAndPreview);

    // Another program comes to the front; then the user clicks the program
    // in the window list, or comes back with Alt+Tab.
    void switchAwayAndBack(TMainForm &form, bool altTab = false)
    {
        // Ours are taken before the other starts: its window may come at once.
        const QList<WId> ours = stacking();
        QProcess other;
        other.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x600+300+150"),
                                                 QStringLiteral("Другая программа")});
        ASSERT_TRUE(other.waitForStarted(5000));
        WId theirs = 0;
        waitFor([&] {
            for (WId id : stacking())
                if (!ours.contains(id)) theirs = id;
            return theirs != 0;
        });
        ASSERT_NE(theirs, 0u) << "the other program shows no window";
        wm.activate(theirs);
        waitFor([&] { return !stacking().isEmpty() && stacking().last() == theirs; }, 3000);
        QTest::qWait(300);
        if (altTab) {
            test::XInput x;
            ASSERT_TRUE(x.ready()) << "no XTest";
            x.chord(0xffe9, 0xff09);   // Alt+Tab
        } else {
            wm.activate(form.winId());
        }
        QTest::qWait(300);
        other.kill();
        other.waitForFinished(3000);
    }
};

}   // namespace

// "Параметры по умолчанию" open, the main toolbar floating over where it
// shows: after each road that shows the program again the dialog is above
// the toolbar and takes the keys.
TEST_F(DesktopModal, ADialogStaysAboveAFloatingToolbar)
{
    floatingToolbarOverTheMiddle();
    run(
        [&](TMainForm &form) {
            TToolbar *bar = shownFloatingToolbar(form);
            ASSERT_NE(bar, nullptr);
            bool walked = false;
            roadtest::onNextModal<QDialog>([&](QDialog &d) {
                walked = true;
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
                ASSERT_TRUE(waitFor([&] { return test::xFrame(d.winId()).has_value(); }, 5000));
                QWidget *host = bar->Host();
                EXPECT_TRUE(aboveAndStaying(d, host)) << "as it opened";
                const struct Road
                {
                    const char *name;
                    std::function<void()> walk;
                } roads[] = {
                    {"minimised and restored", [&] { minimiseAndRestore(form, d); }},
                    {"another program and back", [&] { switchAwayAndBack(form); }},
                    {"another program, back by Alt+Tab", [&] { switchAwayAndBack(form, true); }},
                    {"a second start while minimised",
                     [&] {
                         wm.iconify(form.winId());
                         EXPECT_TRUE(minimised(form));
                         EXPECT_TRUE(stayMinimised(form, d)) << "the program came back by itself";
                         secondStart();
                     }},
                    {"six fast cycles", [&] { fastCycles(form); }},
                };
                for (const Road &r : roads) {
                    r.walk();
                    EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000)) << r.name << ": the program stayed away";
                    EXPECT_TRUE(waitFor([&] { return host->isVisible(); }, 5000))
                        << r.name << ": the toolbar stayed away";
                    EXPECT_TRUE(aboveAndStaying(d, host)) << r.name << ": the toolbar lies over the dialog; dialog "
                                                          << test::wmState(d.winId()).toStdString();
                    EXPECT_TRUE(waitFor([&] { return d.isActiveWindow(); }, 5000))
                        << r.name << ": the dialog is not active";
                }
                if (const QString out = qEnvironmentVariable("KV_DESKTOP_OUT"); !out.isEmpty())
                    QGuiApplication::primaryScreen()->grabWindow(0).save(
                        QDir(out).filePath(QStringLiteral("modal-over-toolbar.png")));
                d.reject();
            });
            form.Action(QStringLiteral("OptionsAction"))->trigger();
            EXPECT_TRUE(walked) << "no dialog opened";
        },
        500);
}

// The list of standard sheets previewed (a modal preview) and minimised by
// itself through the window manager: it is transient for the main window
// and comes back with the program from the window list and from a second
// start, above the main window.
TEST_F(DesktopModal, AModalPreviewComesBackWithTheProgram)
{
    run(
        [&](TMainForm &form) {
            TfrmWareHouse *house = nullptr;
            for (TMdiChild *c : form.Children())
                if (auto *w = qobject_cast<TfrmWareHouse *>(c)) house = w;
            ASSERT_NE(house, nullptr);
            form.ShowWarehouseWindow();
            form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(house->parentWidget()));
            form.updateActions();
            bool walked = false;
            roadtest::onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
                walked = true;
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
                ASSERT_TRUE(waitFor([&] { return test::xFrame(p.winId()).has_value(); }, 5000));
                EXPECT_EQ(transientFor(p.winId()), form.winId()) << "the preview is not transient for the main window";
                // Opened and taken the keys, as a user sees it before reaching
                // for its minimise button: the focus the window manager handed
                // to the program on the way is settled (the toolkit passes it on
                // to the preview, which would undo a minimise asked for sooner).
                EXPECT_TRUE(aboveAndStaying(p, &form)) << "as it opened";
                EXPECT_TRUE(waitFor([&] { return p.isActiveWindow(); }, 5000)) << "the preview is not active as it opened";
                const struct Road
                {
                    const char *name;
                    std::function<void()> walk;
                } roads[] = {
                    {"the window list", [&] { wm.activate(form.winId()); }},
                    {"a second start", [&] { secondStart(); }},
                };
                for (const Road &r : roads) {
                    wm.iconify(p.winId());
                    EXPECT_TRUE(minimised(p)) << r.name << ": the window manager did not minimise the preview";
                    EXPECT_TRUE(stayMinimised(form, p)) << r.name << ": the preview's minimise came undone";
                    r.walk();
                    EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000)) << r.name << ": the program stayed away";
                    EXPECT_TRUE(aboveAndStaying(p, &form))
                        << r.name << ": the preview stayed away, " << test::wmState(p.winId()).toStdString();
                    EXPECT_TRUE(waitFor([&] { return p.isActiveWindow(); }, 5000))
                        << r.name << ": the preview is not active";
                }
                p.close();
            });
            form.Action(QStringLiteral("PrintSheetsAction"))->trigger();
            EXPECT_TRUE(walked) << "no preview opened";
        },
        500);
}

// Every kind of modal window the program shows (a dialog, a question box, a
// box over a dialog, the report preview, a dialog over the preview), open
// over the program with its toolbar floating where the window shows or
// docked: minimised with the program or by itself, it stays so until the
// user brings it back; after each road that takes the program away and
// brings it back (minimised and restored, another program in front and back
// from the window list or by Alt+Tab, a second start while minimised, the
// modal window minimised by itself and the program brought back from the
// window list or by a second start, six fast cycles) the modal window is
// shown, above the toolbar, and takes the keys.
void DesktopModal::everyKindOfModalWindow(bool floating, bool boxesAndPreview)
{
    const std::string at = floating ? "toolbar floating: " : "toolbar docked: ";
    test::WriteFolderWithAModel(Paths(root), QStringLiteral("Кухни"), QStringLiteral("Стол"));
    if (floating) floatingToolbarOverTheMiddle();
    run(
        [&](TMainForm &form) {
            TToolbar *bar = floating ? shownFloatingToolbar(form) : form.StandardToolbar();
            ASSERT_NE(bar, nullptr);
            ASSERT_EQ(bar->Floating(), floating);
            // What the modal window must stand above: the floating toolbar, or
            // the main window that holds the docked one.
            const auto barWindow = [&]() -> QWidget * { return floating ? bar->Host() : static_cast<QWidget *>(&form); };
            TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(house, nullptr);
            const auto warehouseInFront = [&] {
                form.ShowWarehouseWindow();
                form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(house->parentWidget()));
                form.updateActions();
            };
            // A sheet to be asked about.
            form.Module()->tblSheets->AppendRecord({2750.0, 1830.0, 5.0, 1.0});
            enum Away { Program, Nothing, Itself };   // what is minimised first
            const struct Road
            {
                const char *name;
                Away away;
                std::function<void()> back;
            } roads[] = {
                {"minimised and restored", Program, [&] { wm.activate(form.winId()); }},
                {"another program and back", Nothing, [&] { switchAwayAndBack(form); }},
                {"another program, back by Alt+Tab", Nothing, [&] { switchAwayAndBack(form, true); }},
                {"a second start while minimised", Program, [&] { secondStart(); }},
                {"minimised by itself, back from the window list", Itself, [&] { wm.activate(form.winId()); }},
                {"minimised by itself, back by a second start", Itself, [&] { secondStart(); }},
                {"six fast cycles", Nothing, [&] { fastCycles(form); }},
            };
            // Walks every road with `modal` open; a window without a frame
            // of its own is not minimised by itself.
            const auto walkRoads = [&](QWidget &modal, const char *kind, bool framed = true) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal)) << kind;
                ASSERT_TRUE(waitFor([&] { return test::xFrame(modal.winId()).has_value(); }, 5000)) << at << kind;
                QWidget *host = barWindow();
                ASSERT_NE(host, nullptr) << at << kind;
                EXPECT_TRUE(aboveAndStaying(modal, host)) << at << kind << ": as it opened";
                for (const Road &r : roads) {
                    if (r.away == Itself && !framed) continue;
                    if (r.away == Itself) {
                        wm.iconify(modal.winId());
                        EXPECT_TRUE(waitFor([&] { return test::wmState(modal.winId()) == QLatin1String("Iconic"); },
                                            8000))
                            << at << kind << ", " << r.name << ": the window manager did not minimise it";
                    } else if (r.away == Program) {
                        wm.iconify(form.winId());
                        EXPECT_TRUE(minimised(form)) << at << kind << ", " << r.name;
                    }
                    if (r.away != Nothing) {
                        EXPECT_TRUE(stayMinimised(form, modal))
                            << at << kind << ", " << r.name << ": the minimise came undone; program "
                            << test::wmState(form.winId()).toStdString() << ", modal "
                            << test::wmState(modal.winId()).toStdString();
                    }
                    r.back();
                    EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000))
                        << at << kind << ", " << r.name << ": the program stayed away";
                    EXPECT_TRUE(waitFor([&] { return host->isVisible(); }, 5000))
                        << at << kind << ", " << r.name << ": the toolbar stayed away";
                    EXPECT_TRUE(aboveAndStaying(modal, host))
                        << at << kind << ", " << r.name << ": not shown above the toolbar; "
                        << test::wmState(modal.winId()).toStdString();
                    EXPECT_TRUE(waitFor([&] { return modal.isActiveWindow(); }, 5000))
                        << at << kind << ", " << r.name << ": it does not take the keys";
                    EXPECT_EQ(QApplication::activeModalWidget(), &modal) << at << kind << ", " << r.name;
                }
            };

            bool seen = false;
            if (!boxesAndPreview) {
                roadtest::onNextModal<QDialog>([&](QDialog &d) {
                    seen = true;
                    walkRoads(d, "a dialog");
                    d.reject();
                });
                form.Action(QStringLiteral("OptionsAction"))->trigger();
                EXPECT_TRUE(seen) << "no dialog opened";

                // The models base's quantity panel, a window without a frame.
                seen = false;
                form.Action(QStringLiteral("ModelsBaseAction"))->trigger();
                auto *models = form.findChild<TfrmModelsBase *>();
                ASSERT_NE(models, nullptr);
                auto *list = models->findChild<QTreeWidget *>(QStringLiteral("lvwElements"));
                ASSERT_NE(list, nullptr);
                ASSERT_GT(list->topLevelItemCount(), 0);
                list->setCurrentItem(list->topLevelItem(0));
                roadtest::onNextModal<QDialog>([&](QDialog &d) {
                    seen = true;
                    EXPECT_EQ(d.objectName(), QStringLiteral("frmChangeQuantity"));
                    walkRoads(d, "the quantity panel", false);
                    d.reject();
                });
                test::UserClick(models->findChild<QAbstractButton *>(QStringLiteral("btnQuantity")));
                EXPECT_TRUE(seen) << "no quantity panel opened";

                seen = false;
                warehouseInFront();
                roadtest::onNextModal<QMessageBox>([&](QMessageBox &m) {
                    seen = true;
                    walkRoads(m, "a question box");
                    for (QAbstractButton *b : m.buttons())
                        if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
                });
                form.Action(QStringLiteral("DeleteSheetAction"))->trigger();
                EXPECT_TRUE(seen) << "no question asked";
            } else {

                // A box over a dialog: "Добавление листов" confirmed with nothing typed.
                seen = false;
                warehouseInFront();
                bool boxed = false;
                roadtest::onNextModal<QDialog>([&](QDialog &d) {
                    seen = true;
                    EXPECT_EQ(d.objectName(), QStringLiteral("frmAddSheets"));
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
                    roadtest::onNextModal<QMessageBox>([&](QMessageBox &m) {
                        boxed = true;
                        walkRoads(m, "a box over a dialog");
                        if (!m.buttons().isEmpty()) m.buttons().constFirst()->click();
                    });
                    auto *ok = d.findChild<QAbstractButton *>(QStringLiteral("bbOk"));
                    ASSERT_NE(ok, nullptr);
                    test::UserClick(ok);
                    EXPECT_TRUE(boxed) << "no box over the dialog";
                    d.reject();
                });
                form.Action(QStringLiteral("AddSheetAction"))->trigger();
                EXPECT_TRUE(seen) << "no dialog opened";

                seen = false;
                warehouseInFront();
                bool searched = false;
                roadtest::onNextModal<TrpPreviewForm>([&](TrpPreviewForm &p) {
                    seen = true;
                    walkRoads(p, "the preview");
                    // The search over the preview.
                    roadtest::onNextModal<TrpPreviewSearchForm>([&](TrpPreviewSearchForm &d) {
                        searched = true;
                        walkRoads(d, "the search over the preview");
                        d.reject();
                    });
                    auto *find = p.findChild<QWidget *>(QStringLiteral("FindBtn"));
                    ASSERT_NE(find, nullptr);
                    test::UserClick(find);
                    if (!searched) ADD_FAILURE() << "no search opened";
                    p.close();
                });
                form.Action(QStringLiteral("PrintSheetsAction"))->trigger();
                EXPECT_TRUE(seen) << "no preview opened";
            }
            if (const QString out = qEnvironmentVariable("KV_DESKTOP_OUT"); !out.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(out).filePath(
                    QStringLiteral("modal-kinds-%1-%2.png")
                        .arg(floating ? QStringLiteral("floating") : QStringLiteral("docked"),
                             boxesAndPreview ? QStringLiteral("boxes") : QStringLiteral("dialogs"))));
            // The sheet is not kept: nothing is asked at the end.
            form.Module()->tblSheets->Delete();
            form.Module()->SheetsModified = false;
        },
        500);
}

// Each table in two halves, so that the desktop runs side by side share them.
TEST_F(DesktopModal, DialogsPanelsAndQuestionsComeBackAboveAFloatingToolbar)
{
    everyKindOfModalWindow(true, false);
}

TEST_F(DesktopModal, BoxesOverDialogsAndThePreviewComeBackAboveAFloatingToolbar)
{
    everyKindOfModalWindow(true, true);
}

TEST_F(DesktopModal, DialogsPanelsAndQuestionsComeBackWithTheToolbarDocked)
{
    everyKindOfModalWindow(false, false);
}

TEST_F(DesktopModal, BoxesOverDialogsAndThePreviewComeBackWithTheToolbarDocked)
{
    everyKindOfModalWindow(false, true);
}

// A modal window the program opens by itself while it is minimised (the
// statistics after a run, the preview after a build, a box at the end of a
// long job; here a dialog with a parent, the parentless preview and a
// question box): it never stands alone on the desktop with the program
// locked out behind it. Whichever road brings either of them back (the
// program or the modal window from the window list, Alt+Tab, a second
// start), both come back, the modal window above and taking the keys.
TEST_F(DesktopModal, AModalWindowOpenedWhileMinimisedComesBackWithTheProgram)
{
    run(
        [&](TMainForm &form) {
            TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(house, nullptr);
            form.Module()->tblSheets->AppendRecord({2750.0, 1830.0, 5.0, 1.0});
            const auto warehouseInFront = [&] {
                form.ShowWarehouseWindow();
                form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(house->parentWidget()));
                form.updateActions();
            };
            struct Kind
            {
                const char *name;
                const char *action;
                std::function<bool(QWidget *)> is;
                std::function<void(QWidget &)> close;
            };
            const Kind kinds[] = {
                {"a dialog", "OptionsAction", [](QWidget *w) { return qobject_cast<QDialog *>(w) && !qobject_cast<QMessageBox *>(w); },
                 [](QWidget &w) { static_cast<QDialog &>(w).reject(); }},
                {"the preview", "PrintSheetsAction", [](QWidget *w) { return qobject_cast<TrpPreviewForm *>(w) != nullptr; },
                 [](QWidget &w) { w.close(); }},
                {"a question box", "DeleteSheetAction", [](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                 [](QWidget &w) {
                     auto &m = static_cast<QMessageBox &>(w);
                     for (QAbstractButton *b : m.buttons())
                         if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
                 }},
            };
            const struct Road
            {
                const char *name;
                std::function<void(QWidget &)> back;
            } roads[] = {
                {"the program from the window list", [&](QWidget &) { wm.activate(form.winId()); }},
                {"the modal window from the window list", [&](QWidget &m) { wm.activate(m.winId()); }},
                {"Alt+Tab", [&](QWidget &) {
                     test::XInput x;
                     ASSERT_TRUE(x.ready()) << "no XTest";
                     x.chord(0xffe9, 0xff09);
                 }},
                {"a second start", [&](QWidget &) { secondStart(); }},
            };
            for (const Kind &k : kinds)
                for (const Road &r : roads) {
                    const std::string at = std::string(k.name) + ", " + r.name;
                    warehouseInFront();
                    wm.iconify(form.winId());
                    ASSERT_TRUE(minimised(form)) << at;
                    bool seen = false;
                    // Polled until the window is there, as the program opens it.
                    std::function<void()> poll;
                    int tries = 0;
                    poll = [&] {
                        QWidget *m = QApplication::activeModalWidget();
                        if (!m || !k.is(m)) {
                            if (++tries < 3000) QTimer::singleShot(10, poll);
                            return;
                        }
                        seen = true;
                        waitFor([&] { return !test::wmState(m->winId()).isEmpty(); }, 5000);
                        QTest::qWait(600);
                        // Not alone on the desktop: shown with the program, or away with it.
                        const QString modalState = test::wmState(m->winId());
                        EXPECT_FALSE(modalState == QLatin1String("Normal") && test::wmState(form.winId()) == QLatin1String("Iconic"))
                            << at << ": the modal window stands alone, the program minimised behind it";
                        r.back(*m);
                        EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000))
                            << at << ": the program stayed away, " << test::wmState(form.winId()).toStdString();
                        EXPECT_TRUE(aboveAndStaying(*m, &form))
                            << at << ": the modal window is not shown above the program, "
                            << test::wmState(m->winId()).toStdString();
                        EXPECT_TRUE(waitFor([&] { return m->isActiveWindow(); }, 5000)) << at << ": it does not take the keys";
                        k.close(*m);
                    };
                    QTimer::singleShot(0, poll);
                    form.Action(QString::fromLatin1(k.action))->trigger();
                    EXPECT_TRUE(seen) << at << ": no modal window opened";
                    if (!seen) return;
                    EXPECT_TRUE(waitFor([&] { return shown(form); }, 8000)) << at;
                }
            form.Module()->tblSheets->Delete();
            form.Module()->SheetsModified = false;
        },
        500);
}
