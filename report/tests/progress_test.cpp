#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "report/windows/progress.h"

TEST(ProgressWindow, WorkRunsInsideAndEndsWithOk)
{
    TrpProgressForm f;
    bool shownWhileWorking = false;
    int r = f.ShowForWork([&] {
        shownWhileWorking = f.isVisible() && rpCurrentProgressForm() == &f;
        f.SetLine(QStringLiteral("Processing page:  1"));
    }, [] {});
    EXPECT_TRUE(shownWhileWorking);
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Processing page:  1"));
    EXPECT_EQ(f.Button1->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(rpCurrentProgressForm(), nullptr);
}

TEST(ProgressWindow, CancelSetsTheStopFlagAndTheWorkEnds)
{
    TrpProgressForm f;
    bool stop = false;
    int steps = 0;
    const int r = f.ShowForWork([&] {
        while (!stop && steps < 1000) {
            ++steps;
            if (steps == 3) QTest::mouseClick(f.Button1, Qt::LeftButton);
            f.SetLine(QString::number(steps));
        }
    }, [&] { stop = true; });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_TRUE(f.Cancelled());
    EXPECT_EQ(steps, 3);
}

TEST(ProgressWindow, FailureOfTheWorkComesOutAfterTheWindow)
{
    TrpProgressForm f;
    EXPECT_THROW(f.ShowForWork([] { throw std::runtime_error("broken"); }, [] {}), std::runtime_error);
    EXPECT_FALSE(f.isVisible());
}

// Every way out of the window while the work runs is Cancel: the stop flag
// is set at once, and the window stays up, modal, until the work has come
// to its next check of the flag, so nothing else takes input meanwhile.
TEST(ProgressWindow, EveryWayOutIsCancelAndTheWindowWaitsForTheWork)
{
    struct Way
    {
        const char *what;
        std::function<void(TrpProgressForm &)> leave;
    };
    const Way ways[] = {
        {"Cancel", [](TrpProgressForm &f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }},
        {"Esc", [](TrpProgressForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"the window's close", [](TrpProgressForm &f) {
             QCloseEvent e;
             QApplication::sendEvent(&f, &e);
         }},
        {"close()", [](TrpProgressForm &f) { f.close(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        TrpProgressForm f;
        bool stop = false;
        int steps = 0, stepsAfter = 0, upAfter = 0;
        const int r = f.ShowForWork([&] {
            // The work sees the flag only a few steps later, as a page does.
            for (int sinceStop = 0; sinceStop < 4 && steps < 1000; ++steps) {
                if (steps == 3) way.leave(f);
                if (stop) {
                    ++sinceStop;
                    ++stepsAfter;
                    if (f.isVisible() && QApplication::activeModalWidget() == &f) ++upAfter;
                }
                f.SetLine(QString::number(steps));
            }
        }, [&] { stop = true; });
        EXPECT_EQ(r, QDialog::Rejected);
        EXPECT_TRUE(f.Cancelled());
        EXPECT_TRUE(stop);
        EXPECT_EQ(steps, 7);
        EXPECT_EQ(upAfter, stepsAfter);
        EXPECT_FALSE(f.isVisible());
    }
}
