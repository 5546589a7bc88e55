/*
 * Tests that a form's position goes to and comes back from a settings file. SaveFormPosition
 * writes X, Y, width, height and a maximized flag under "Form/" and the form's class name.
 * RestoreFormPosition reads them back onto another form of that class. With no stored values, the
 * form opens maximized over its own bounds. Damaged values still leave the window on a screen.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/bounds.h"
#include "report/windows/winpos.h"

namespace {

// Q_OBJECT gives the form its own meta-object class name, which the tests expect as the settings
// group; the moc include at the end supplies that code.
class TrpPositionedForm : public QWidget
{
    Q_OBJECT
};

struct WindowPositions : ::testing::Test
{
    QTemporaryDir dir;
    // Each test points the store at a file in its own fresh temporary directory, so it starts with
    // no stored values.
    void SetUp() override { rpSetWindowPositionStore(dir.filePath(QStringLiteral("pos.ini"))); }
    void TearDown() override { rpSetWindowPositionStore(QString()); }
};

} // namespace

TEST_F(WindowPositions, PositionsGoUnderTheClassName)
{
    TrpPositionedForm w;
    w.setGeometry(40, 50, 300, 200);
    SaveFormPosition(&w);
    QSettings s(dir.filePath(QStringLiteral("pos.ini")), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Form/TrpPositionedForm"));
    EXPECT_EQ(s.value(QStringLiteral("XPosition")).toInt(), 40);
    EXPECT_EQ(s.value(QStringLiteral("YPosition")).toInt(), 50);
    EXPECT_EQ(s.value(QStringLiteral("Width")).toInt(), 300);
    EXPECT_EQ(s.value(QStringLiteral("Height")).toInt(), 200);
    EXPECT_FALSE(s.value(QStringLiteral("Maximized")).toBool());

    TrpPositionedForm again;
    again.setGeometry(1, 1, 100, 100);
    // The form starts at 1,1 100×100, so a match with 40,50 300×200 can only come from the stored
    // values.
    RestoreFormPosition(&again);
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.geometry(), QRect(40, 50, 300, 200));
}

TEST_F(WindowPositions, WithoutValuesTheWindowIsMaximizedWithItsOwnBounds)
{
    TrpPositionedForm w;
    w.setGeometry(10, 20, 330, 220);
    RestoreFormPosition(&w);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.geometry(), QRect(10, 20, 330, 220));
}

TEST_F(WindowPositions, MaximizedWhenClosedOpensMaximizedAgain)
{
    {
        QSettings s(dir.filePath(QStringLiteral("pos.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Form/TrpPositionedForm/Maximized"), true);
        // An unreadable width, even beside Maximized = true, leaves the form's own width of 330.
        s.setValue(QStringLiteral("Form/TrpPositionedForm/Width"), QStringLiteral("wide"));   // unreadable: default
    }
    TrpPositionedForm w;
    w.setGeometry(10, 20, 330, 220);
    RestoreFormPosition(&w);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.geometry().width(), 330);
}

// A damaged store: a window no larger than the screen, and where a screen
// shows it.
TEST_F(WindowPositions, DamagedValuesGiveAWindowOnTheScreen)
{
    const QRect own(10, 20, 330, 220);
    QRect screen;
    // This is the union of every screen's available area; the restored window need only overlap
    // it.
    for (const QScreen *s : QGuiApplication::screens()) screen |= s->availableGeometry();
    const struct { const char *x, *y, *w, *h; QRect expected; } cases[] = {
        {"40", "50", "2147483647", "-5", QRect(40, 50, 0, 220)},           // width: the screen's
        {"2147483647", "-2147483648", "300", "200", QRect(10, 20, 300, 200)},
        {"40", "50", "0", "0", QRect(40, 50, 330, 220)},
    };
    for (const auto &c : cases) {
        {
            QSettings s(dir.filePath(QStringLiteral("pos.ini")), QSettings::IniFormat);
            s.beginGroup(QStringLiteral("Form/TrpPositionedForm"));
            s.setValue(QStringLiteral("XPosition"), c.x);
            s.setValue(QStringLiteral("YPosition"), c.y);
            s.setValue(QStringLiteral("Width"), c.w);
            s.setValue(QStringLiteral("Height"), c.h);
            s.setValue(QStringLiteral("Maximized"), false);
        }
        TrpPositionedForm w;
        w.setGeometry(own);
        RestoreFormPosition(&w);
        QRect expected = c.expected;
        // A zero width in a case stands for the screen's width. The first case's huge width is cut
        // to it, and the height of -5 falls back to the form's own 220. Out-of-range X and Y keep
        // 10,20, and a 0×0 size keeps 330×220.
        if (expected.width() == 0) expected.setWidth(kv::bounds::LargestWorkArea().width());
        EXPECT_EQ(w.geometry(), expected) << c.x << " " << c.w;
        EXPECT_TRUE(screen.intersects(w.geometry())) << c.x;
    }
}

#include "winpos_test.moc"
