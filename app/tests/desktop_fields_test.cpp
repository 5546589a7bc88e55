// Fields, boxes and small dialogs as a user meets them under a real window
// manager (scripts/desktop-test.sh starts the display and openbox), keys
// and clicks sent through the X server: the off-cut filter's date fields
// entered by Tab, its select-date dialog beside the field, the message
// boxes as wide as their titles.
#include "app/shell/mainform.h"
#include "app/stock/stockdialogs.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "app/tests/xinput.h"
#include "controls/calendar.h"
#include "controls/dateedit.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

constexpr unsigned long kTab = 0xff09, kReturn = 0xff0d, kOne = 0x31;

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

    // Shown, framed by the window manager and holding the keyboard.
    static std::optional<QRect> framed(QWidget *w)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        waitFor([w] { return test::xFrame(w->winId()).has_value(); }, 5000);
        static_cast<void>(QTest::qWaitForWindowActive(w, 5000));
        QTest::qWait(200);
        return test::xFrame(w->winId());
    }

    // The width a window manager's frame needs to show a title whole
    // (openbox: the title in bold and about 140 pixels of icon and buttons).
    static int titleNeeds(const QWidget *w)
    {
        QFont bold = w->font();
        bold.setBold(true);
        return QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + 140;
    }

    static QString property(QWidget *w, const char *name)
    {
        return test::runTool(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), QString::number(w->winId()), QString::fromLatin1(name)});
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

// The calendar button of a date field opens "Выбор даты": a tool window
// with neither minimise nor maximise, its frame under the field with the
// right edges in line, its title whole; Enter confirms it, and the field
// holds the date selected once its window has the keyboard back.
TEST_F(DesktopFields, TheSelectDateDialogOpensBesideItsFieldAndLeavesItSelected)
{
    run(
        [&](TMainForm &form) {
            TfrmInputDateFilter d(&form);
            d.SetRange({QDate(2024, 3, 25), QDate(2024, 4, 30)});
            d.show();
            ASSERT_TRUE(framed(&d).has_value());
            auto *from = d.findChild<TDateEdit *>(QStringLiteral("dtFrom"));
            ASSERT_NE(from, nullptr);
            bool seen = false;
            roadtest::onNextModal<TSelectDateDlg>([&](TSelectDateDlg &dlg) {
                seen = true;
                ASSERT_TRUE(framed(&dlg).has_value());
                const QRect field(from->mapToGlobal(QPoint(0, 0)), from->size());
                std::optional<QRect> frame;
                waitFor([&] {
                    frame = test::xFrame(dlg.winId());
                    return frame && frame->top() == field.bottom() && frame->right() == field.right();
                });
                ASSERT_TRUE(frame.has_value());
                EXPECT_EQ(frame->top(), field.bottom()) << "the frame is not under the field";
                EXPECT_EQ(frame->right(), field.right()) << "the right edges are not in line";
                EXPECT_GE(frame->width(), titleNeeds(&dlg)) << "the title is cut";
                // The frame's buttons, as the window asks the window manager
                // for them: decorations (third value) without minimise (0x20)
                // and maximise (0x40), a close function.
                const QString motif = property(&dlg, "_MOTIF_WM_HINTS");
                const QStringList v = motif.mid(motif.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
                ASSERT_GE(v.size(), 3) << motif.toStdString();
                bool ok = false;
                const uint flags = v[0].trimmed().toUInt(&ok, 0), decorations = v[2].trimmed().toUInt(&ok, 0);
                EXPECT_TRUE(ok && (flags & 2)) << motif.toStdString();
                EXPECT_EQ(decorations & 0x60u, 0u) << "minimise or maximise button: " << motif.toStdString();
                EXPECT_FALSE(property(&dlg, "_NET_WM_ALLOWED_ACTIONS").contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")));
                EXPECT_TRUE(property(&dlg, "_NET_WM_WINDOW_TYPE").contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
                dlg.Calendar()->Model().SetCalendarDate(QDate(2024, 3, 12));
                x.key(kReturn);
            });
            x.click(from->Button()->mapToGlobal(from->Button()->rect().center()));
            EXPECT_TRUE(waitFor([&] { return seen && !QApplication::activeModalWidget(); }, 15000));
            ASSERT_TRUE(seen) << "no select-date dialog";
            EXPECT_EQ(from->text(), QStringLiteral("12.03.2024"));
            // The keyboard comes back to the filter, and the field keeps its selection.
            static_cast<void>(QTest::qWaitForWindowActive(&d, 5000));
            QTest::qWait(300);
            EXPECT_EQ(QApplication::focusWidget(), from);
            EXPECT_EQ(from->selectedText(), QStringLiteral("12.03.2024"));
            d.reject();
        },
        500);
}

// A message box of every kind, with a short text: its frame holds its title
// whole ("Подтверждение" not cut to "Подт… ение").
TEST_F(DesktopFields, AMessageBoxIsAsWideAsItsTitle)
{
    run(
        [&](TMainForm &form) {
            for (const MsgKind kind : {MsgKind::Confirmation, MsgKind::Warning, MsgKind::Error, MsgKind::Information}) {
                bool seen = false;
                roadtest::onNextModal<QMessageBox>([&](QMessageBox &box) {
                    seen = true;
                    const auto frame = framed(&box);
                    ASSERT_TRUE(frame.has_value()) << box.windowTitle().toStdString();
                    EXPECT_GE(frame->width(), titleNeeds(&box))
                        << box.windowTitle().toStdString() << ": frame " << frame->width();
                    for (QAbstractButton *b : box.buttons())
                        if (box.buttonRole(b) == QMessageBox::NoRole || box.buttons().size() == 1) b->click();
                });
                MessageBox(kind, QStringLiteral("Да?"),
                           kind == MsgKind::Confirmation ? MsgButtons::YesNo : MsgButtons::Ok, &form);
                EXPECT_TRUE(seen);
            }
        },
        500);
}
