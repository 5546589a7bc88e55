// A window moved and resized by the user, then maximised and closed, under
// a real window manager (scripts/desktop-test.sh starts the display and
// openbox): it comes back, restored, at the rectangle it was moved to, not
// at one measured with the thinner frame of a maximised window.
#include "app/cutting/raskroyoptions.h"
#include "app/materials/materialsform.h"
#include "app/models/modelsbase.h"
#include "app/partbase/raskroygroup.h"
#include "app/shell/mainform.h"
#include "app/stock/selectsheets.h"
#include "app/stock/statesview.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopwm.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "controls/winlayout.h"
#include "data/datamodule.h"
#include "data/models/modelbase.h"
#include "data/partbase/partbasedoc.h"
#include "data/paths.h"
#include "platform/db/query.h"
#include "platform/ini.h"
#include "platform/testsupport/userinput.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QAbstractButton>

#include <cstdio>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace roadtest;

namespace {

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class DesktopLayout : public DesktopWindowManagerTest
{
protected:
    void SetUp() override
    {
        DesktopWindowManagerTest::SetUp();
        if (IsSkipped()) return;
        QDir().mkpath(root);
    }

    // Moved and resized as the user leaves it (settled on the X server),
    // then maximised through the window manager; the frame it was left with.
    QRect moveResizeAndMaximise(QWidget &w, const QRect &frame)
    {
        if (!waitFor([&] { return test::xFrame(w.winId()).has_value(); }, 8000)) return QRect();
        const QRect f = *test::xFrame(w.winId()), g = w.geometry();
        const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        w.setGeometry(frame.marginsRemoved(m));
        QRect left;
        waitFor(
            [&] {
                const auto f = test::xFrame(w.winId());
                if (!f || *f == left) return f.has_value() && left.isValid();
                left = *f;
                QTest::qWait(200);
                return false;
            },
            8000);
        wm.maximise(w.winId(), true);
        EXPECT_TRUE(waitFor([&] { return w.isMaximized(); }, 8000)) << "the window manager did not maximise it";
        QTest::qWait(300);
        return left;
    }

    // Restored from maximised when it comes back so; where it then stands.
    QRect restored(QWidget &w, const QRect &expected)
    {
        waitFor([&] { return test::xFrame(w.winId()).has_value(); }, 8000);
        if (w.isMaximized()) {
            wm.maximise(w.winId(), false);
            waitFor([&] { return !w.isMaximized(); }, 8000);
        }
        return test::frameOnScreen(&w, expected, 8000);
    }
};

}   // namespace

// The main window over two starts, and the windows of the materials base and
// of the saved warehouse states over two openings (closed with the frame's
// close button).
TEST_F(DesktopLayout, AWindowMovedThenMaximisedComesBackWhereItWasMoved)
{
    const QRect target(140, 110, 900, 620);
    QRect mainLeft;
    run(
        [&](TMainForm &form) {
            if (form.isMaximized()) {
                wm.maximise(form.winId(), false);
                waitFor([&] { return !form.isMaximized(); }, 8000);
            }
            mainLeft = moveResizeAndMaximise(form, target);
            ASSERT_TRUE(mainLeft.isValid()) << "the main window was never framed";
        },
        500);
    // A material for the part base that opens the warehouse's sheets.
    Query::Exec(QStringLiteral("Insert into ") + Query::QuotePath(Paths(root).OwnMaterialsTable()) +
                    QStringLiteral(" Values(?, ?)"),
                {QStringLiteral("ДСП 16 мм"), 1});
    run(
        [&](TMainForm &form) {
            const QRect got = restored(form, mainLeft);
            EXPECT_EQ(got, mainLeft) << "main window: at " << text(got).toStdString() << ", left at "
                                     << text(mainLeft).toStdString();

            TfrmWareHouse *house = nullptr;
            for (TMdiChild *c : form.Children())
                if (auto *w = qobject_cast<TfrmWareHouse *>(c)) house = w;
            ASSERT_NE(house, nullptr);
            // The warehouse's sheets chosen from the cutting options of a part base.
            form.Module()->tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
            form.Action(QStringLiteral("NewAction"))->trigger();
            ASSERT_TRUE(waitFor([&] { return qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild()) != nullptr; }, 3000));
            auto *base = qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild());
            PartBaseDocument *doc = PartBaseDocument::OpenDocuments().last();
            doc->table().AppendRecord({QStringLiteral("Полка"), 600, 300, 4, 0, 0, 0, 0, 0, 1});
            base->UpdateRecordControls();
            const struct Window
            {
                const char *name;
                std::function<void(const std::function<void(QDialog &)> &)> open;
                QRect frame;
                bool sizeOnly = false;   // comes back at its size, placed anew
            } windows[] = {
                {"Materials_Window",
                 [&](const std::function<void(QDialog &)> &look) {
                     onNextModal<TMaterialsForm>([look](TMaterialsForm &d) { look(d); });
                     form.Action(QStringLiteral("MaterialsAction"))->trigger();
                 },
                 QRect(230, 170, 560, 380)},
                {"ViewWHs",
                 [&](const std::function<void(QDialog &)> &look) {
                     onNextModal<TfrmViewWareHouses>([look](TfrmViewWareHouses &d) { look(d); });
                     house->ViewWareHouseStates();
                 },
                 QRect(260, 190, 600, 360)},
                {"SelectSheet",
                 [&](const std::function<void(QDialog &)> &look) {
                     onNextModal<TfrmRaskroyOptions>([look](TfrmRaskroyOptions &o) {
                         onNextModal<TFormSelectSheets>([look](TFormSelectSheets &d) { look(d); });
                         test::UserClick(o.findChild<QWidget *>(QStringLiteral("bbBaseSheet")));
                         o.reject();
                     });
                     form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(base->parentWidget()));
                     form.updateActions();
                     form.Action(QStringLiteral("CuttingAction"))->trigger();
                 },
                 QRect(280, 200, 520, 340), true},
            };
            for (const Window &w : windows) {
                QRect left;
                bool opened = false;
                w.open([&](QDialog &d) {
                    opened = true;
                    left = moveResizeAndMaximise(d, w.frame);
                    wm.close(d.winId());
                    if (!waitFor([&] { return !d.isVisible(); }, 8000)) d.reject();
                });
                ASSERT_TRUE(opened) << w.name;
                ASSERT_TRUE(left.isValid()) << w.name << ": never framed";
                opened = false;
                QRect got;
                w.open([&](QDialog &d) {
                    opened = true;
                    if (w.sizeOnly) {
                        waitFor([&] { return test::xFrame(d.winId()).has_value(); }, 8000);
                        if (d.isMaximized()) {
                            wm.maximise(d.winId(), false);
                            waitFor([&] { return !d.isMaximized(); }, 8000);
                        }
                        waitFor([&] {
                            const auto f = test::xFrame(d.winId());
                            return f && f->size() == left.size();
                        }, 8000);
                        got = test::xFrame(d.winId()).value_or(QRect());
                        got.moveTopLeft(left.topLeft());
                    } else {
                        got = restored(d, left);
                    }
                    d.reject();
                });
                ASSERT_TRUE(opened) << w.name;
                EXPECT_EQ(got, left) << w.name << ": at " << text(got).toStdString() << ", left at "
                                     << text(left).toStdString();
            }
            // Nothing of the test kept: nothing is asked at the end.
            doc->Modified = false;
            form.Module()->tblSheets->First();
            form.Module()->tblSheets->Delete();
            form.Module()->SheetsModified = false;
        },
        500);
}

// Every window with a saved place, saved on a larger screen at its lower
// right and larger than this screen (a workshop PC of 1024x768, a notebook,
// a monitor swapped; at a scaling of 1.5, kv_desktop_scaled_test): it
// comes back with all of it on the screen, a window of the frame all of it
// inside the frame's window area, above the status bar.
TEST_F(DesktopLayout, EveryWindowSavedOnALargerScreenComesBackWhole)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int ppi = CurrentLayoutScreen().pixelsPerInch;
    // The places as a larger screen left them: at its lower right, of a
    // size this screen holds, and larger than this screen.
    const struct Shape { QRect top, child; } shapes[] = {
        {QRect(screen.width() - 200, screen.height() - 150, 700, 500),
         QRect(screen.width() - 300, screen.height() - 250, 640, 420)},
        {QRect(screen.width() - 200, screen.height() - 150, screen.width() + 300, screen.height() + 200),
         QRect(screen.width() - 300, screen.height() - 250, screen.width(), screen.height())},
    };
    const QStringList windows{"Main_Form", "Materials_Window", "ViewWHs"}, children{"Detals_Group", "ModelsBase"};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(text(shape.top).toStdString());
        const QRect savedTop = shape.top, savedChild = shape.child;
        {
            TIniFile::ClearCache();
            TIniFile ini(Paths(root).SettingsFile());
            ini.Update([&] {
                for (const QString &s : windows + children) {
                    const QRect r = windows.contains(s) ? savedTop : savedChild;
                    ini.WriteInteger(s, QStringLiteral("Flags"), 0);
                    ini.WriteInteger(s, QStringLiteral("ShowCmd"), 1);
                    ini.WriteInteger(s, QStringLiteral("PixelsPerInch"), ppi);
                    ini.WriteString(s, QStringLiteral("NormPos"), QStringLiteral("%1,%2,%3,%4")
                                                                      .arg(r.left())
                                                                      .arg(r.top())
                                                                      .arg(r.left() + r.width())
                                                                      .arg(r.top() + r.height()));
                }
            });
        }
        // All of a top-level window on the screen, frame and all, as the X server
    // has it (in device pixels: at a scaling, brought to the screen's).
    const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    const auto wholeOnScreen = [&](QWidget &w, const char *name) {
        EXPECT_TRUE(waitFor([&] { return test::xFrame(w.winId()).has_value(); }, 8000)) << name;
        QTest::qWait(400);
        const auto f = test::xFrame(w.winId());
        ASSERT_TRUE(f.has_value()) << name;
        const QRect seen = QRectF(f->x() / dpr, f->y() / dpr, f->width() / dpr, f->height() / dpr).toRect();
        // A pixel either way is the scaling's rounding.
        EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(seen))
            << name << ": " << text(seen).toStdString() << " on " << text(screen).toStdString();
    };
    const auto wholeInTheFrame = [&](TMainForm &form, QWidget *child, const char *name) {
            ASSERT_NE(child, nullptr) << name;
            QWidget *sub = child->parentWidget();
            ASSERT_TRUE(qobject_cast<QMdiSubWindow *>(sub)) << name;
            QTest::qWait(400);
            const QRect area = form.MdiArea()->viewport()->rect();
            EXPECT_TRUE(area.contains(sub->geometry()))
                << name << ": " << text(sub->geometry()).toStdString() << " in " << text(area).toStdString();
        };
        run(
            [&](TMainForm &form) {
                if (!form.isMaximized()) wholeOnScreen(form, "Main_Form");
                form.Action(QStringLiteral("NewAction"))->trigger();
                ASSERT_TRUE(waitFor([&] { return qobject_cast<TfrmRaskroyGroup *>(form.ActiveChild()) != nullptr; }, 3000));
                wholeInTheFrame(form, form.ActiveChild(), "Detals_Group");
                form.Action(QStringLiteral("ModelsBaseAction"))->trigger();
                waitFor([&] { return form.findChild<TfrmModelsBase *>() != nullptr; }, 3000);
                wholeInTheFrame(form, form.findChild<TfrmModelsBase *>(), "ModelsBase");
                bool seen = false;
                onNextModal<TMaterialsForm>([&](TMaterialsForm &d) {
                    seen = true;
                    wholeOnScreen(d, "Materials_Window");
                    d.reject();
                });
                form.Action(QStringLiteral("MaterialsAction"))->trigger();
                EXPECT_TRUE(seen) << "no materials window";
                TfrmWareHouse *house = form.findChild<TfrmWareHouse *>();
                ASSERT_NE(house, nullptr);
                seen = false;
                onNextModal<TfrmViewWareHouses>([&](TfrmViewWareHouses &d) {
                    seen = true;
                    wholeOnScreen(d, "ViewWHs");
                    d.reject();
                });
                house->ViewWareHouseStates();
                EXPECT_TRUE(seen) << "no saved states window";
                // The new part base closed unsaved.
                onNextModal<QMessageBox>([](QMessageBox &m) {
                    std::printf("(closing: %s)\n", qPrintable(m.text()));
                    for (QAbstractButton *b : m.buttons())
                        if (m.buttonRole(b) == QMessageBox::NoRole) b->click();
                });
                for (TMdiChild *c : form.Children())
                    if (qobject_cast<TfrmRaskroyGroup *>(c)) c->CloseChild();
                QTest::qWait(300);
                CloseModelsBase();
            },
            500);
    }
}
