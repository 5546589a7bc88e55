// Fields, boxes and small dialogs as a user meets them under a real window
// manager (scripts/desktop-test.sh starts the display and openbox), keys
// and clicks sent through the X server: the off-cut filter's date fields
// entered by Tab.
#include "app/shell/mainform.h"
#include "app/stock/stockdialogs.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/xframe.h"
#include "app/tests/xinput.h"
#include "controls/dateedit.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

constexpr unsigned long kTab = 0xff09, kOne = 0x31;

class DesktopFields : public DesktopProgramTest
{
protected:
    test::XInput x;

    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(x.ready()) << "the XTest extension (libXtst.so.6) is not there";
    }

    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QTest::qWait(20);
        return done();
    }

    // Shown, framed by the window manager and holding the keyboard.
    static std::optional<QRect> framed(QWidget *w)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        waitFor([w] { return test::xFrame(w->winId()).has_value(); }, 5000);
        static_cast<void>(QTest::qWaitForWindowActive(w, 5000));
        QTest::qWait(200);
        return test::xFrame(w->winId());
    }
};

} // namespace

// The filter's date fields, entered by the Tab key: the whole date selected,
// and the first digit typed replaces it rather than one place of the mask.
TEST_F(DesktopFields, ADateFieldEnteredByTabHasItsDateSelected)
{
    run(
        [&](TMainForm &form) {
            TfrmInputDateFilter d(&form);
            d.SetRange({QDate(2024, 3, 25), QDate(2024, 4, 30)});
            d.show();
            ASSERT_TRUE(framed(&d).has_value());
            auto *from = d.findChild<TDateEdit *>(QStringLiteral("dtFrom"));
            auto *to = d.findChild<TDateEdit *>(QStringLiteral("dtBefore"));
            ASSERT_TRUE(from && to);
            from->setFocus();
            QTest::qWait(100);
            x.key(kTab);
            ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == to; })) << "Tab did not reach the second date";
            EXPECT_EQ(to->selectedText(), QStringLiteral("30.04.2024"));
            x.key(kOne);
            EXPECT_TRUE(waitFor([&] { return to->text() != QStringLiteral("30.04.2024"); }, 2000));
            EXPECT_EQ(to->displayText(), QStringLiteral("1 .  .    "));
            d.reject();
        },
        500);
}
