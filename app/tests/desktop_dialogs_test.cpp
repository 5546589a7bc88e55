// Every dialog the menus, the toolbar and the windows open, each reached by
// its own action under the program's Russian translators and a real window
// manager (scripts/desktop-test.sh starts the display and openbox), as a user
// leaves it after a change made with the keys: Esc leaves with nothing
// stored, the window manager's close acts as Cancel, OK stores and the next
// opening shows what was stored, and Enter does what OK does. Windows whose
// only button closes them ("Закрыть") keep what was changed however they are
// closed, as that button does.
#include "app/partbase/raskroygroup.h"
#include "app/shell/mainform.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopwm.h"
#include "app/tests/dialogroads.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "controls/spinedit.h"
#include "data/datamodule.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "platform/testsupport/userinput.h"
#include "widgets/outlooklist.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace kv;
using namespace roadtest;
using namespace dialogroads;

namespace {

// What a dialog's buttons mean.
enum class Kind {
    OkCancel,   // OK stores, Cancel (Esc, the window manager's close) stores nothing
    Closing,    // one "Закрыть" button, which keeps what was changed
};

// The window in front before a dialog's action runs.
enum class In { Main, Warehouse, PartBase };

// A dialog by the action that opens it.
struct DialogAction
{
    const char *action;
    Kind kind;
    In in;              // the window in front first
    bool confirmable;   // the first field's change can be confirmed on an empty folder
};

// Every dialog of the menus, the toolbar and the windows.
const DialogAction kDialogActions[] = {
    {"OptionsAction", Kind::OkCancel, In::Main, true},
    {"MapsPrintSetupAction", Kind::OkCancel, In::Main, true},
    {"PageSetupAction", Kind::OkCancel, In::Main, true},
    {"ScrapsParamsAction", Kind::OkCancel, In::Warehouse, true},
    {"MinSheetsAction", Kind::OkCancel, In::Warehouse, true},
    {"FilterScrapsAction", Kind::OkCancel, In::Warehouse, true},
    // A sheet is added only with its size and count all typed.
    {"AddSheetAction", Kind::OkCancel, In::Warehouse, false},
    {"SaveWHStateAction", Kind::OkCancel, In::Main, true},
    {"MarkScrapsAction", Kind::OkCancel, In::Warehouse, true},
    {"ClearScrapsAction", Kind::OkCancel, In::Warehouse, true},
    // The other choice is an external base, which wants a folder first.
    {"SwitchMaterialsAction", Kind::OkCancel, In::Main, false},
    {"DetalNamesAction", Kind::OkCancel, In::Main, true},
    {"MaterialsAction", Kind::OkCancel, In::Main, true},
    {"BordersAction", Kind::OkCancel, In::Main, true},
    {"AboutAction", Kind::OkCancel, In::Main, true},
    {"WHStatesAction", Kind::OkCancel, In::Main, true},
    {"PrintScrapsLabelsAction", Kind::Closing, In::Warehouse, true},
    {"PrintDetalsLabelsAction", Kind::Closing, In::PartBase, true},
};

class DesktopDialogs : public DesktopWindowManagerTest
{
protected:
    // A program folder with one material, so that sheets can be added.
    void folderWithAMaterial()
    {
        {
            Paths paths(root);
            paths.CreateFolders();
            Settings settings(paths.SettingsFile());
            TModule module(&paths, &settings);
            module.EnsureTables();
        }
        Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(Paths(root).OwnMaterialsTable())
                        + QStringLiteral(" Values(?, ?)"),
                    {QStringLiteral("ДСП 16 мм"), 1});
    }

    // Opens the dialog of `row` by its action, with its window in front,
    // and walks `road` in it (with the field a user changes first, or none);
    // a dialog the road left open is closed.
    void openDialog(TMainForm &form, const DialogAction &row, const std::string &step,
                    const std::function<void(QDialog &, QWidget *)> &road)
    {
        if (row.in == In::Warehouse) {
            TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(house, nullptr);
            form.ShowWarehouseWindow();
            form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(house->parentWidget()));
        }
        if (row.in == In::PartBase && !qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild())) {
            form.Action(QStringLiteral("NewAction"))->trigger();
            waitFor([&] { return qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild()) != nullptr; }, 3000);
        }
        form.updateActions();
        QAction *action = form.Action(QString::fromLatin1(row.action));
        ASSERT_NE(action, nullptr) << row.action;
        bool opened = false;
        onNextModal<QDialog>([&](QDialog &d) {
            opened = true;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << step;
            waitFor([&] { return test::xFrame(d.winId()).has_value(); }, 5000);
            road(d, firstField(d));
            // Left open by the road: the check has failed; closed here.
            if (d.isVisible()) d.reject();
        });
        action->setEnabled(true);
        action->trigger();
        EXPECT_TRUE(opened) << step << ": no dialog opened";
    }

    // What is left at the end: the new part base, untitled and so unsaved,
    // closed with "No"; the warehouse's changes not kept ("No" at the end).
    void leaveUnsaved(TMainForm &form)
    {
        if (auto *base = qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild())) {
            onNextModal<QMessageBox>([](QMessageBox &m) {
                for (QAbstractButton *b : m.buttons())
                    if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
            });
            base->CloseChild();
        }
        onNextModal<QMessageBox>([](QMessageBox &m) {
            for (QAbstractButton *b : m.buttons())
                if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
        });
    }
};

}   // namespace

TEST_F(DesktopDialogs, EscEnterAndTheWindowManagersCloseInEveryDialog)
{
    folderWithAMaterial();
    run(
        [&](TMainForm &form) {
            for (const DialogAction &row : kDialogActions) {
                const auto open = [&](const std::string &step, const std::function<void(QDialog &, QWidget *)> &road) {
                    openDialog(form, row, step, road);
                };
                const std::string name = row.action;
                QString before, changed;
                std::string title;

                // Esc after a change: closed, nothing stored.
                auto files = snapshotOf(root);
                bool withField = false;
                open(name + ", Esc", [&](QDialog &d, QWidget *field) {
                    title = d.windowTitle().toStdString();
                    withField = field != nullptr;
                    // A window of a grid or a notice: Esc as it opened.
                    if (!field) field = d.focusWidget() ? d.focusWidget() : &d;
                    if (withField) {
                        before = shownIn(field);
                        changeWithKeys(field);
                        changed = shownIn(field);
                        EXPECT_NE(changed, before) << name << ": the keys changed nothing";
                    }
                    test::UserKey(field, Qt::Key_Escape);
                    EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 2000))
                        << name << " (" << title << "): Esc left it open";
                });
                if (row.kind == Kind::OkCancel) {
                    EXPECT_EQ(differing(files, snapshotOf(root)).join(' ').toStdString(), "")
                        << name << ": stored after Esc";
                }

                // The window manager's close after a change: as Cancel.
                files = snapshotOf(root);
                open(name + ", window manager's close", [&](QDialog &d, QWidget *field) {
                    if (field && row.kind == Kind::OkCancel) {
                        EXPECT_EQ(shownIn(field), before) << name << ": the next opening does not show what was stored";
                    }
                    if (field) changeWithKeys(field);
                    wm.close(d.winId());
                    EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 5000))
                        << name << ": the window manager's close left it open";
                });
                if (row.kind == Kind::OkCancel) {
                    EXPECT_EQ(differing(files, snapshotOf(root)).join(' ').toStdString(), "")
                        << name << ": stored after the window manager's close";
                }
                if (row.kind == Kind::Closing || !withField || !row.confirmable) continue;

                // OK after a change: stored, and shown at the next opening.
                files = snapshotOf(root);
                open(name + ", OK", [&](QDialog &d, QWidget *field) {
                    if (!field) return;
                    EXPECT_EQ(shownIn(field), before) << name << ": changed after the window manager's close";
                    changeWithKeys(field);
                    changed = shownIn(field);
                    QPushButton *ok = nullptr;
                    for (QPushButton *b : d.findChildren<QPushButton *>())
                        if (b->isDefault() || b->objectName() == QLatin1String("bbOk")) ok = b;
                    ASSERT_NE(ok, nullptr) << name << ": no OK button";
                    test::UserClick(ok);
                    EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 2000)) << name << ": OK left it open";
                });
                const auto afterOk = snapshotOf(root);
                const QStringList storedByOk = differing(files, afterOk);

                // Enter after a change: as OK.
                QString again;
                open(name + ", Enter", [&](QDialog &d, QWidget *field) {
                    if (!field) return;
                    EXPECT_EQ(shownIn(field), changed) << name << ": the next opening does not show what OK stored";
                    changeWithKeys(field);
                    again = shownIn(field);
                    test::UserKey(field, Qt::Key_Return);
                    EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 2000)) << name << ": Enter left it open";
                });
                EXPECT_EQ(differing(afterOk, snapshotOf(root)).isEmpty(), storedByOk.isEmpty())
                    << name << ": Enter stores otherwise than OK (OK stored " << storedByOk.join(' ').toStdString()
                    << ")";
                open(name + ", after Enter", [&](QDialog &d, QWidget *field) {
                    if (field) {
                        EXPECT_EQ(shownIn(field), again)
                            << name << ": the next opening does not show what Enter stored";
                    }
                    test::UserKey(&d, Qt::Key_Escape);
                });
            }
            // The new part base and the off-cuts marked and cleared above are not kept.
            leaveUnsaved(form);
        },
        500);
}

// Every dialog with a field, a change typed into it, then the program
// minimised through the window manager and brought back from the window
// list: the program stays minimised until brought back, the change is
// still in the field, and what the dialog does next uses it (OK stores it,
// or closing keeps it, and the next opening shows it).
TEST_F(DesktopDialogs, AChangeTypedOutlastsAMinimiseAndRestoreInEveryDialog)
{
    folderWithAMaterial();
    run(
        [&](TMainForm &form) {
            for (const DialogAction &row : kDialogActions) {
                const std::string name = row.action;
                QString changed;
                bool withField = false, kept = false;
                openDialog(form, row, name, [&](QDialog &d, QWidget *field) {
                    withField = field != nullptr;
                    if (!field) return;
                    changeWithKeys(field);
                    changed = shownIn(field);
                    wm.iconify(form.winId());
                    ASSERT_TRUE(minimised(form)) << name << ": the window manager did not minimise the program";
                    QTest::qWait(1500);
                    EXPECT_EQ(test::wmState(form.winId()), QStringLiteral("Iconic"))
                        << name << ": the program came back by itself";
                    wm.activate(form.winId());
                    EXPECT_TRUE(waitFor([&] { return d.isActiveWindow() && !d.isMinimized(); }, 8000))
                        << name << ": the dialog did not come back with the keys";
                    EXPECT_EQ(shownIn(field), changed) << name << ": the restore undid the change";
                    if (row.kind == Kind::Closing) {
                        kept = true;
                        test::UserKey(&d, Qt::Key_Escape);
                    } else if (row.confirmable) {
                        QPushButton *ok = nullptr;
                        for (QPushButton *b : d.findChildren<QPushButton *>())
                            if (b->isDefault() || b->objectName() == QLatin1String("bbOk")) ok = b;
                        ASSERT_NE(ok, nullptr) << name << ": no OK button";
                        kept = true;
                        test::UserClick(ok);
                    }
                    EXPECT_TRUE(!kept || waitFor([&] { return !d.isVisible(); }, 2000)) << name << ": left open";
                });
                if (!withField || !kept) continue;
                openDialog(form, row, name + ", again", [&](QDialog &d, QWidget *field) {
                    ASSERT_NE(field, nullptr) << name;
                    EXPECT_EQ(shownIn(field), changed) << name << ": what was typed before the minimise was not kept";
                    test::UserKey(&d, Qt::Key_Escape);
                });
            }
            leaveUnsaved(form);
        },
        500);
}

namespace {

// The size field of the font chooser: its text a number.
QLineEdit *sizeField(QDialog &fonts)
{
    for (QLineEdit *e : fonts.findChildren<QLineEdit *>()) {
        bool number = false;
        e->text().toInt(&number);
        if (number && e->isVisible()) return e;
    }
    return nullptr;
}

}   // namespace

// The font and colour dialog behind the font buttons of "Параметры по
// умолчанию" and of the drawing styles' pages, reached by the button with
// the mouse: a size typed, then Esc or the window manager's close leaves
// the font as it was (and the dialog beneath open), Enter takes the size, as
// OK does, and the next opening shows it.
TEST_F(DesktopDialogs, TheFontDialogsAnswerEscEnterAndTheWindowManager)
{
    run(
        [&](TMainForm &form) {
            const struct Row
            {
                const char *action, *button;
                int stylesPage;   // the drawing styles' page of the button; -1: a dialog with tabs
            } rows[] = {
                {"OptionsAction", "bbFont", -1},
                {"MapsPrintSetupAction", "bbDetalFont", 0},
                {"MapsPrintSetupAction", "bbScrapFont", 2},
                {"MapsPrintSetupAction", "bbLostScrapFont", 3},
            };
            enum Road { Esc, WindowManager, Enter, Again };
            // Each dialog beneath confirmed once as it opens: every key it keeps is stored.
            for (const char *action : {"OptionsAction", "MapsPrintSetupAction"}) {
                onNextModal<QDialog>([](QDialog &d) {
                    if (auto *ok = d.findChild<QPushButton *>(QStringLiteral("bbOk"))) test::UserClick(ok);
                    if (d.isVisible()) d.reject();
                });
                form.Action(QString::fromLatin1(action))->trigger();
            }
            for (const Row &row : rows) {
                // The font dialog's own Esc and Enter: mended with the font dialog in platform/ui.cpp.
                SCOPED_TRACE("the font and colour dialog");
                const std::string name = std::string(row.action) + " " + row.button;
                QString typed;
                for (const Road road : {Esc, WindowManager, Enter, Again}) {
                    const std::string step = name
                                             + (road == Esc             ? ", Esc"
                                                : road == WindowManager ? ", window manager's close"
                                                : road == Enter         ? ", Enter"
                                                                        : ", next opening");
                    const Snapshot before = snapshotOf(root);
                    bool outerOpened = false, innerOpened = false, outerOpenAfter = false;
                    QString shownAgain;
                    onNextModal<QDialog>([&](QDialog &outer) {
                        outerOpened = true;
                        EXPECT_TRUE(QTest::qWaitForWindowActive(&outer)) << step;
                        auto *button = outer.findChild<QPushButton *>(QString::fromLatin1(row.button));
                        ASSERT_NE(button, nullptr) << step;
                        if (row.stylesPage >= 0) {
                            auto *list = outer.findChild<TgwOutlookList *>(QStringLiteral("OutlookList"));
                            ASSERT_NE(list, nullptr) << step;
                            const TgwOutlookListItem *item = list->Items()->Item(row.stylesPage);
                            test::UserMouse(test::MouseAct::Click, list, item->ItemRect.center());
                        } else {
                            for (QTabWidget *tabs : outer.findChildren<QTabWidget *>())
                                for (int i = 0; i < tabs->count(); ++i)
                                    if (tabs->widget(i)->isAncestorOf(button))
                                        test::UserMouse(test::MouseAct::Click, tabs->tabBar(),
                                                        tabs->tabBar()->tabRect(i).center());
                        }
                        EXPECT_TRUE(waitFor([&] { return button->isVisible(); }, 3000))
                            << step << ": its page is not shown";
                        // Whole on the screen, never a strip as wide as its title.
                        EXPECT_GE(outer.height(), outer.minimumSizeHint().height())
                            << step << ": shown " << outer.width() << " x " << outer.height();
                        const auto polling = onNextModalNamed(QStringLiteral("FontDialog"), [&](QDialog &fonts) {
                            innerOpened = true;
                            EXPECT_TRUE(QTest::qWaitForWindowActive(&fonts)) << step;
                            waitFor([&] { return test::xFrame(fonts.winId()).has_value(); }, 5000);
                            QLineEdit *size = nullptr;
                            waitFor([&] { return (size = sizeField(fonts)) != nullptr; }, 3000);
                            if (!size) {
                                ADD_FAILURE() << step << ": no size field";
                                fonts.reject();
                                return;
                            }
                            if (road == Again) {
                                shownAgain = size->text();
                                test::UserKey(size, Qt::Key_Escape);
                            } else {
                                size->setFocus(Qt::TabFocusReason);
                                typed =
                                    size->text() == QLatin1String("14") ? QStringLiteral("15") : QStringLiteral("14");
                                test::UserKey(size, Qt::Key_A, Qt::ControlModifier);
                                for (const QChar ch : typed)
                                    QTest::sendKeyEvent(QTest::Click, fonts.windowHandle(), Qt::Key_unknown, ch,
                                                        Qt::NoModifier);
                                QApplication::processEvents();
                                if (road == Esc) test::UserKey(size, Qt::Key_Escape);
                                if (road == Enter) test::UserKey(size, Qt::Key_Return);
                                if (road == WindowManager) wm.close(fonts.winId());
                            }
                            EXPECT_TRUE(waitFor([&] { return !fonts.isVisible(); }, 3000)) << step << ": left open";
                            if (fonts.isVisible()) fonts.reject();
                        });
                        // The mouse goes over to the button, as a hand moves it, then clicks.
                        test::UserMouse(test::MouseAct::Move, button, button->rect().center());
                        test::UserClick(button);
                        outerOpenAfter = outer.isVisible();
                        // The dialog beneath confirmed: what the font dialog gave is stored.
                        if (auto *ok = outer.findChild<QPushButton *>(QStringLiteral("bbOk"))) test::UserClick(ok);
                        if (outer.isVisible()) outer.reject();
                    });
                    QAction *action = form.Action(QString::fromLatin1(row.action));
                    ASSERT_NE(action, nullptr) << step;
                    action->trigger();
                    EXPECT_TRUE(outerOpened) << step << ": the dialog did not open";
                    EXPECT_TRUE(innerOpened) << step << ": the font dialog did not open";
                    EXPECT_TRUE(outerOpenAfter) << step << ": the dialog beneath closed with the font dialog";
                    // The styles dialog keeps the page it was left on.
                    QStringList stored = differing(before, snapshotOf(root));
                    stored.removeAll(QStringLiteral("[PrnSetupAdv] CurrentPage"));
                    if (road == Esc || road == WindowManager || road == Again) {
                        EXPECT_EQ(stored.join(' ').toStdString(), "") << step << ": the font changed";
                    } else {
                        EXPECT_FALSE(stored.isEmpty()) << step << ": Enter kept nothing";
                    }
                    if (road == Again) {
                        EXPECT_EQ(shownAgain, typed) << step << ": the size Enter gave is not shown";
                    }
                }
            }
        },
        500);
}
