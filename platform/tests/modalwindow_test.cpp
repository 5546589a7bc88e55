// A modal window run by the UI service goes with its program: transient for
// the window in front of the program, and back above it, not minimised,
// when the program comes to the front while the modal lay minimised by
// itself (window managers that minimise a dialog apart from its window).
#include "platform/ui.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

TEST(ModalWindow, GoesWithItsProgram)
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Раскрой листового материала"));
    main.resize(600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    struct Case
    {
        const char *name;
        bool parentless;
    };
    for (const Case c : {Case{"no parent", true}, Case{"the main window as parent", false}}) {
        auto *d = new QDialog(c.parentless ? nullptr : &main);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowTitle(QStringLiteral("Предварительный просмотр"));
        QWindow *transient = nullptr;
        bool minimised = false, back = false, active = false;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitForWindowExposed(d)) return d->reject();
            transient = d->windowHandle()->transientParent();
            d->showMinimized();
            QTest::qWait(50);
            minimised = d->isMinimized();
            main.activateWindow();   // the program brought to the front
            back = QTest::qWaitFor([&] { return !d->isMinimized() && d->isVisible(); }, 3000);
            active = QTest::qWaitFor([&] { return QApplication::activeWindow() == d; }, 3000);
            d->reject();
        });
        kv::RealUi().runModal(*d);
        EXPECT_EQ(transient, main.windowHandle()) << c.name;
        EXPECT_TRUE(minimised) << c.name;
        EXPECT_TRUE(back) << c.name << ": the modal window stayed minimised";
        EXPECT_TRUE(active) << c.name;
    }
}
