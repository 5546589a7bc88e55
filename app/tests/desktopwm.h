#pragma once
// The whole program on a real X display with a window manager, and the
// requests a user's task bar sends it (app/tests/xwm.h).
#include "app/tests/desktopprogram.h"
#include "app/tests/xwm.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <gtest/gtest.h>

class DesktopWindowManagerTest : public DesktopProgramTest
{
protected:
    kv::test::XWindowManager wm;

    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(wm.ready()) << "no xcb connection";
    }

    // Minimised as the window manager has it.
    static bool minimised(QWidget &w)
    {
        return waitFor([&w] { return kv::test::wmState(w.winId()) == QLatin1String("Iconic") && w.isMinimized(); },
                       8000);
    }

    // A second start of the program on the same folder: its notice closes by
    // itself, nobody is at the screen; it ends once it has brought this one forward.
    void secondStart()
    {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVALT_HOME"), root);
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(KV_KORVALT_EXE), {});
        ASSERT_TRUE(second.waitForStarted(10000));
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 40000));
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(5000);
        }
        EXPECT_EQ(second.exitCode(), 0);
    }
};
