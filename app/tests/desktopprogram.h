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
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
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

    // The pictures of the steps: the folder KV_DESKTOP_OUT names (or one of
    // the test's own), its subfolder `sub` when given, emptied first. The
    // folder itself is emptied by scripts/desktop-test.sh: emptied here, each
    // test would take the pictures of the ones before it.
    QString out;
    int shots = 0;
    void keepShots(const QString &sub = QString())
    {
        out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path() + QStringLiteral("/shots"));
        if (!sub.isEmpty()) {
            out += QLatin1Char('/') + sub;
            QDir(out).removeRecursively();
        }
        QDir().mkpath(out);
    }

    // The whole screen as the user sees it, numbered in the order of the road.
    void shot(const QString &step)
    {
        QTest::qWait(250);
        const QString file = QStringLiteral("%1/%2-%3.png").arg(out).arg(++shots, 2, 10, QLatin1Char('0')).arg(step);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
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
