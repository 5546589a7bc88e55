// Controls on a real desktop, driven by the X server's own pointer and keys
// (scripts/desktop-test.sh starts the display and the window manager): the
// colour combos of the drawing styles dialog reach the colour dialog by their
// ellipsis button and by a double click, a colour picked with the keys is
// put back by Esc before Esc closes the dialog, and a floating toolbar hides
// while another X client has the focus; a damaged settings file still shows
// the main window's toolbar. Pictures go into the output folder.
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/tests/xinput.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "print/flows/printsetupadv.h"
#include "toolbars/dock.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbarbutton.h"
#include "widgets/colorcombo.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;
using kv::gw::Color;

namespace {

constexpr unsigned long kDown = 0xff54, kUp = 0xff52, kEscape = 0xff1b, kAltL = 0xffe9;

class DesktopControls : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString out;
    test::XInput x;
    int shots = 0;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager: scripts/desktop-test.sh";
        ASSERT_TRUE(x.ready()) << "the XTest extension (libXtst.so.6) is not there";
        out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path() + QStringLiteral("/shots"));
        QDir().mkpath(out);
    }

    // Waits until `done` holds, letting the window manager and the program work.
    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        for (int t = 0; t < ms && !done(); t += 20) QTest::qWait(20);
        return done();
    }

    void shot(const QString &step)
    {
        QTest::qWait(200);
        const QString file = QStringLiteral("%1/controls-%2-%3.png").arg(out).arg(++shots, 2, 10, QLatin1Char('0')).arg(step);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    }

    // A window shown, framed by the window manager and active.
    static void framed(QWidget *w)
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        waitFor([w] { return w->frameGeometry().width() > w->width(); }, 3000);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 5000));
        QTest::qWait(100);
    }

    static QPoint centreOf(QWidget *w) { return w->mapToGlobal(w->rect().center()); }
};

TEST_F(DesktopControls, TheColourCombosReachTheColourDialogAndEscPutsAKeyedColourBack)
{
    Settings settings(tmp.filePath(QStringLiteral("Korvalt.ini")));
    test::FakeUi ui;
    int colourDialogs = 0;
    QColor next;
    Color viaButton = 0, viaDoubleClick = 0, keyed = 0, afterEsc = 1, afterSecondEsc = 1;
    bool openAfterFirstEsc = false, openAfterSecondEsc = false, closedByLastEsc = false;
    ui.onModal = [&](QDialog &dlg) {
        if (auto *colours = qobject_cast<QColorDialog *>(&dlg)) {
            ++colourDialogs;
            colours->setCurrentColor(next);
            return int(QDialog::Accepted);
        }
        framed(&dlg);
        shot(QStringLiteral("styles-dialog"));
        auto *fill = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalBrushColor"));
        auto *border = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalPenColor"));
        // Every road that opens a combo opens the colour dialog, never the
        // list: a click on the text, Alt+Down, Alt+Up, the ellipsis button.
                const struct
        {
            const char *road;
            std::function<void()> open;
        } roads[] = {
            {"a click on the text", [&] { x.click(fill->mapToGlobal(QPoint(fill->width() / 3, fill->height() / 2))); }},
            {"Alt+Down", [&] { x.chord(kAltL, kDown); }},
            {"Alt+Up", [&] { x.chord(kAltL, kUp); }},
        };
        for (const auto &r : roads) {
            const int before = colourDialogs;
            fill->setFocus(Qt::TabFocusReason);
            QTest::qWait(50);
            r.open();
            EXPECT_TRUE(waitFor([&] { return colourDialogs == before + 1; })) << r.road << " opened no colour dialog";
            EXPECT_FALSE(fill->IsDroppedDown()) << r.road;
            EXPECT_FALSE(fill->ColorList()->isVisible()) << r.road;
        }
        // The ellipsis button.
        next = QColor(10, 20, 30);
        x.click(centreOf(fill->Button()));
        EXPECT_TRUE(waitFor([&] { return colourDialogs == 4; })) << "the ellipsis button opened no colour dialog";
        waitFor([&] { return !fill->Button()->Pressed(); }, 1000);
        EXPECT_FALSE(fill->Button()->Pressed());
        viaButton = fill->SelectedColor();
        // A colour picked with Down is a change: Esc puts it back and
        // leaves the dialog open.
        border->setFocus(Qt::TabFocusReason);
        QTest::qWait(50);
        x.key(kDown);
        waitFor([&] { return border->SelectedColor() != 0; }, 2000);
        keyed = border->SelectedColor();
        x.key(kEscape);
        waitFor([&] { return border->SelectedColor() == 0; }, 2000);
        afterEsc = border->SelectedColor();
        openAfterFirstEsc = dlg.isVisible();
        // A double click on the text: one colour dialog.
        next = QColor(40, 50, 60);
        const QPoint text = border->mapToGlobal(QPoint(border->width() / 3, border->height() / 2));
        x.doubleClick(text);
        EXPECT_TRUE(waitFor([&] { return colourDialogs == 5; })) << "the double click opened no colour dialog";
        EXPECT_TRUE(waitFor([&] { return !border->IsDroppedDown(); }, 1000));
        viaDoubleClick = border->SelectedColor();
        shot(QStringLiteral("styles-dialog-coloured"));
        // The dialog's colour is a change too: Esc puts black back, and
        // only the next Esc closes the dialog.
        x.key(kEscape);
        waitFor([&] { return border->SelectedColor() == 0; }, 2000);
        afterSecondEsc = border->SelectedColor();
        openAfterSecondEsc = dlg.isVisible();
        x.key(kEscape);
        closedByLastEsc = waitFor([&] { return !dlg.isVisible(); }, 3000);
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, settings.Ini());
    d.Execute();
    EXPECT_EQ(colourDialogs, 5);
    EXPECT_EQ(viaButton, gw::rgb(10, 20, 30));
    EXPECT_EQ(viaDoubleClick, gw::rgb(40, 50, 60));
    EXPECT_NE(keyed, 0u);
    EXPECT_EQ(afterEsc, 0u);
    EXPECT_TRUE(openAfterFirstEsc);
    EXPECT_EQ(afterSecondEsc, 0u);
    EXPECT_TRUE(openAfterSecondEsc);
    EXPECT_TRUE(closedByLastEsc);
    EXPECT_FALSE(settings.Ini().SectionExists(QStringLiteral("PrnSetupAdv")));   // Esc writes nothing
}

// A floating toolbar that hides while the program is inactive: another X
// client mapped and given the focus hides it; a click back on the program's
// window shows it again.
TEST_F(DesktopControls, AFloatingToolbarHidesWhileAnotherApplicationIsActive)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Раскрой листового материала"));
    form.setGeometry(60, 80, 640, 420);
    auto *v = new QVBoxLayout(&form);
    v->setContentsMargins(0, 0, 0, 0);
    auto *dock = new TDock(&form, tb::dpTop);
    v->addWidget(dock);
    v->addStretch(1);
    auto *bar = new TToolbar(dock);
    bar->setObjectName(QStringLiteral("tbarStandart"));
    bar->SetCaption(QStringLiteral("Стандартная"));
    bar->BeginLayoutUpdate();
    for (const char *caption : {"Новая", "Открыть", "Выход"}) {
        auto *b = new TToolbarButton(bar);
        b->SetCaption(QString::fromUtf8(caption));
        b->resize(60, 35);
    }
    bar->EndLayoutUpdate();
    framed(&form);
    bar->SetDockMode(tb::dmCanFloat);
    bar->SetFloatingPosition(form.mapToGlobal(QPoint(120, 140)));
    bar->SetParentControl(&form);   // floats over the form
    ASSERT_TRUE(bar->Floating());
    EXPECT_TRUE(bar->HideWhenInactive());
    EXPECT_TRUE(bar->CloseButton());
    ASSERT_TRUE(waitFor([&] { return bar->Host() && bar->Host()->isVisible(); }));
    shot(QStringLiteral("toolbar-floating"));

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+900+500"),
                                            QStringLiteral("another application")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const bool away = waitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 8000);
    if (!away) {
        other.kill();
        other.waitForFinished(3000);
        GTEST_SKIP() << "the window manager gave the other client no focus";
    }
    EXPECT_TRUE(waitFor([&] { return !bar->Host()->isVisible(); }, 3000)) << "shown while another application is active";
    shot(QStringLiteral("toolbar-hidden-for-another-application"));

    x.click(form.mapToGlobal(QPoint(300, 300)));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    EXPECT_TRUE(waitFor([&] { return bar->Host()->isVisible(); })) << "not shown again when the program came back";
    other.kill();
    other.waitForFinished(3000);
}

// The standard toolbar stored in a row before the first, or floating far
// off every screen, is seen on the screen of the main window, and its
// command hides it and brings it back there.
TEST_F(DesktopControls, ADamagedToolbarSectionStillShowsTheToolbarOnTheScreen)
{
    const struct { const char *step; const char *dockedTo, *row, *left, *top; } cases[] = {
        {"toolbar-row-minus-one", "Dock1", "-1", "0", "0"},
        {"toolbar-floating-far-away", "+", "0", "2147483647", "-2147483648"},
    };
    for (const auto &c : cases) {
        const QString root = tmp.path() + QLatin1Char('/') + QLatin1String(c.step);
        kv::PrepareProgramFolder(root);
        {
            kv::TIniFile ini(root + QStringLiteral("/Korvalt.ini"));
            ini.Update([&] {
                const QString s = QStringLiteral("tbarStandart");
                ini.WriteInteger(s, "Rev", 3);
                ini.WriteInteger(s, "Visible", 1);
                ini.WriteString(s, "DockedTo", QString::fromLatin1(c.dockedTo));
                ini.WriteString(s, "DockRow", QString::fromLatin1(c.row));
                ini.WriteString(s, "FloatLeft", QString::fromLatin1(c.left));
                ini.WriteString(s, "FloatTop", QString::fromLatin1(c.top));
            });
        }
        kv::test::FakeUi ui;
        auto form = std::make_unique<TMainForm>(kv::Paths(root), ui);
        form->CreateDataModule();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get())) << c.step;
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000)) << c.step;
        TToolbar *bar = form->StandardToolbar();
        const QRect screen = form->screen()->availableGeometry();
        auto seen = [&] {
            const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            return bar->isVisible() && bar->width() > 0 && bar->height() > 0 && screen.contains(r) &&
                   (bar->Floating() || QRect(form->mapToGlobal(QPoint(0, 0)), form->size()).contains(r));
        };
        EXPECT_TRUE(waitFor(seen)) << c.step;
        shot(QString::fromLatin1(c.step));
        QAction *toggle = form->Action(QStringLiteral("StandardToolbarAction"));
        toggle->trigger();
        EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); })) << c.step;
        toggle->trigger();
        EXPECT_TRUE(waitFor(seen)) << c.step;
        shot(QString::fromLatin1(c.step) + QStringLiteral("-again"));
        form->close();
        form.reset();
        const kv::TIniFile ini(root + QStringLiteral("/Korvalt.ini"));
        EXPECT_EQ(ini.ReadInteger("tbarStandart", "DockRow", -1), 0) << c.step;
        const QPoint spot(ini.ReadInteger("tbarStandart", "FloatLeft", 0), ini.ReadInteger("tbarStandart", "FloatTop", 0));
        EXPECT_TRUE(screen.contains(spot)) << c.step << " " << spot.x() << "," << spot.y();
    }
}

} // namespace
