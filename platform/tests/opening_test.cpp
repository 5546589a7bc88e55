// A window's first-show work runs once per opening: the show and hide
// events a minimise and a restore bring (of the window itself, or of the
// document sub-window it lies in) open nothing; hidden or closed, even while
// minimised, and shown again, it opens again.
#include "platform/opening.h"
#include "platform/testsupport/userinput.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts its openings, as a window's first-show work would run.
class Counting : public QDialog
{
public:
    using QDialog::QDialog;
    int openings = 0;
    int shows = 0;

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        ++shows;
        if (kv::OpensWindow(*this, e)) ++openings;
    }
};

}   // namespace

TEST(Opening, AMinimiseAndRestoreIsNoNewOpening)
{
    const struct Case
    {
        const char *name;
        std::function<void(Counting &)> road;
        int openings;
    } cases[] = {
        {"shown", [](Counting &) {}, 1},
        {"minimised and restored",
         [](Counting &d) {
             kv::test::MinimiseAndRestore(d);
         },
         1},
        {"closed and shown again",
         [](Counting &d) {
             d.close();
             d.show();
         },
         2},
        {"closed while minimised and shown again",
         [](Counting &d) {
             d.showMinimized();
             QTest::qWait(20);
             d.hide();
             d.setWindowState(Qt::WindowNoState);
             d.show();
         },
         2},
        {"minimised, restored, closed and shown again",
         [](Counting &d) {
             kv::test::MinimiseAndRestore(d);
             d.reject();
             d.show();
             kv::test::MinimiseAndRestore(d);
         },
         2},
    };
    for (const Case &c : cases) {
        Counting d;
        d.resize(200, 100);
        EXPECT_FALSE(kv::IsOpen(d)) << c.name;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d)) << c.name;
        c.road(d);
        EXPECT_EQ(d.openings, c.openings) << c.name << " (" << d.shows << " show events)";
        EXPECT_TRUE(kv::IsOpen(d)) << c.name;
        d.hide();
        EXPECT_FALSE(kv::IsOpen(d)) << c.name;
    }
}

TEST(Opening, ASubWindowMinimisedInItsAreaIsNoNewOpening)
{
    QMdiArea area;
    area.resize(600, 400);
    auto *child = new Counting;
    QMdiSubWindow *sub = area.addSubWindow(child);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    sub->show();
    EXPECT_EQ(child->openings, 1);
    kv::test::MinimiseAndRestore(*sub);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->openings, 1) << child->shows << " show events";
    EXPECT_TRUE(kv::IsOpen(*child));
}
