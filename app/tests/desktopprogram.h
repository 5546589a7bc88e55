#pragma once
// The whole program started on a real X display with a window manager
// (scripts/desktop-test.sh), in a program folder of the test's own: the
// preview's and the registry's stores are the test's too.
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/tests/roadsupport.h"
#include "app/tests/scopedprinter.h"
#include "platform/registry.h"
#include "report/windows/winpos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

class DesktopProgramTest : public ::testing::Test
{
protected:
    const kv::test::ScopedEnginePrinter keepPrinter;
    QTemporaryDir tmp;
    QString root;
    roadtest::ModalWatch watch{60};   // a loaded machine's window manager can take its time

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager: scripts/desktop-test.sh";
        root = tmp.path() + QStringLiteral("/Korvalt");
        rpSetWindowPositionStore(tmp.path() + QStringLiteral("/ReportEngine.ini"));
        kv::Registry::SetStoreFile(tmp.path() + QStringLiteral("/registry.ini"));
    }

    void TearDown() override
    {
        rpSetWindowPositionStore(QString());
        kv::Registry::SetStoreFile(QString());
    }

    // Lets events through until `done` holds or `ms` have passed; whether it holds.
    static bool waitFor(const std::function<bool()> &done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QTest::qWait(20);
        return done();
    }

    // Starts the program, walks `road` once its main window is on the screen
    // and has had `settleMs` to be framed, and closes it.
    void run(const std::function<void(TMainForm &)> &road, int settleMs)
    {
        kv::StartOptions opt;
        opt.root = root;
        opt.instead = [&](TMainForm &form) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            QApplication::processEvents();
            QTest::qWait(settleMs);
            road(form);
        };
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(kv::RunApplication(*app, opt), 0);
        EXPECT_TRUE(watch.closed.isEmpty()) << "left unanswered: " << watch.closed.join(' ').toStdString();
    }
};
