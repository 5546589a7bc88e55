// A number typed beyond what a field holds, in the running program under a
// real window manager (scripts/desktop-test.sh starts the display): the X
// server's own pointer clicks "Да", its own keys type, Tab and Enter, and the
// program's real message box says what is wrong; a date and a decimal
// typed as a Russian user types them read as meant. Pictures go into the
// output folder.
#include "app/shell/mainform.h"
#include "app/stock/stockdialogs.h"
#include "controls/dateedit.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xinput.h"
#include "controls/dbgrid.h"
#include "controls/speedbutton.h"
#include "controls/spinedit.h"
#include "toolbars/toolbarbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace roadtest;

namespace {

constexpr unsigned long kTab = 0xff09, kReturn = 0xff0d;

class DesktopTyped : public DesktopProgramTest
{
protected:
    test::XInput x;
    QString out;
    int shots = 0;

    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(x.ready()) << "the XTest extension (libXtst.so.6) is not there";
        out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path() + QStringLiteral("/shots"));
        QDir().mkpath(out);
    }

    void shot(const QString &step)
    {
        QTest::qWait(200);
        const QString file =
            QStringLiteral("%1/typed-%2-%3.png").arg(out).arg(++shots, 2, 10, QLatin1Char('0')).arg(step);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    }

    // Digits from the X keyboard into whatever has the focus.
    void typeDigits(const QString &digits)
    {
        for (QChar c : digits) x.key(c == QLatin1Char('-') ? 0x2d : 0x30 + c.digitValue());
    }

    // Types `typed` over the field from the X keyboard, then `leave` (a
    // click or a key of the X server); the box it brings is read and
    // answered with the X Return key. Gives the box's text ("" when none).
    QString typeAndLeave(TExSpinEdit *field, const QString &typed, const std::function<void()> &leave,
                         const QString &step)
    {
        x.click(field->mapToGlobal(QPoint(6, field->height() / 2)));
        EXPECT_TRUE(waitFor([field] { return field->hasFocus(); }));
        field->selectAll();
        typeDigits(typed);
        EXPECT_EQ(field->text(), typed);
        QString told;
        bool answered = false;
        onNextModal<QMessageBox>([&](QMessageBox &m) {
            told = m.text();
            shot(step);
            x.key(kReturn);
            answered = true;
        });
        leave();
        waitFor([&] { return answered; }, 5000);
        QTest::qWait(100);
        return told;
    }
};

}   // namespace

// "Добавить" of the warehouse: 70000 sheets typed and "Да" clicked with the
// pointer, 40000 mm typed and Tab, 40000 and Enter: each time the program's
// box says "Введите число ...", the field keeps what was typed and the focus,
// and no sheet is added.
TEST_F(DesktopTyped, AddSheetsRefusesANumberBeyondTheBoundOnThePointerTabAndEnterRoads)
{
    run(
        [&](TMainForm &form) {
            QTest::mouseClick(child<TToolbarButton>(&form, QStringLiteral("tbWareHouse")), Qt::LeftButton);
            QTest::qWait(300);
            auto *w = qobject_cast<TfrmWareHouse *>(form.ActiveChild());
            ASSERT_NE(w, nullptr);
            auto *grid = child<TExDBGrid>(w, QStringLiteral("dbgSheets"));
            const int rows = grid->DataSet()->RecordCount();
            bool walked = false;
            onNextModal<TfrmAddSheets>([&](TfrmAddSheets &d) {
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d, 5000));
                QTest::qWait(200);
                auto *length = child<TExSpinEdit>(&d, QStringLiteral("seLength"));
                auto *quantity = child<TExSpinEdit>(&d, QStringLiteral("seQuantity"));
                auto *ok = child<QAbstractButton>(&d, QStringLiteral("bbOk"));
                const struct
                {
                    const char *step;
                    TExSpinEdit *field;
                    const char *typed;
                    std::function<void()> leave;
                    const char *message;
                } roads[] = {
                    {"pointer", quantity, "70000", [&] { x.click(ok->mapToGlobal(ok->rect().center())); },
                     "Количество\nВведите число от 0 до 65535."},
                    {"tab", length, "40000", [&] { x.key(kTab); }, "Длина, мм\nВведите число от 0 до 32767."},
                    {"enter", length, "40000", [&] { x.key(kReturn); }, "Длина, мм\nВведите число от 0 до 32767."},
                };
                for (const auto &r : roads) {
                    SCOPED_TRACE(r.step);
                    const QString told =
                        typeAndLeave(r.field, QString::fromLatin1(r.typed), r.leave, QString::fromLatin1(r.step));
                    EXPECT_EQ(told, QString::fromUtf8(r.message));
                    EXPECT_TRUE(d.isVisible());
                    EXPECT_EQ(r.field->text(), QString::fromLatin1(r.typed));
                    EXPECT_TRUE(waitFor([&] { return r.field->hasFocus(); }, 3000));
                }
                auto *cancel = child<QAbstractButton>(&d, QStringLiteral("bbCancel"));
                x.click(cancel->mapToGlobal(cancel->rect().center()));
                walked = true;
            });
            QTest::mouseClick(child<TExSpeedButton>(w, QStringLiteral("tbAddSheet")), Qt::LeftButton);
            EXPECT_TRUE(walked);
            EXPECT_EQ(grid->DataSet()->RecordCount(), rows);
            EXPECT_FALSE(w->Stock().SheetsDirty());
        },
        300);
}

// Typed on the X keyboard and confirmed with its Enter, as a Russian user
// types: "010126" in the filter's "с" filters from 01.01.2026 (never the
// year 26), and "0,5" m² in "площадью меньше" is 0.5 m² (never 5), shown
// with the program's point.
TEST_F(DesktopTyped, ADateAndADecimalTypedOnTheKeyboardReadAsMeant)
{
    run(
        [&](TMainForm &form) {
            auto typeInto = [&](QLineEdit *field, const char *keys) {
                x.click(field->mapToGlobal(QPoint(6, field->height() / 2)));
                ASSERT_TRUE(waitFor([field] { return field->hasFocus(); }));
                field->selectAll();
                for (const char *c = keys; *c; ++c) x.key((unsigned char)*c);   // Latin-1 keysyms
            };
            {
                TfrmInputDateFilter d(&form);
                d.SetRange({QDate(2024, 3, 25), QDate(2030, 4, 30)});
                d.show();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 5000));
                QTest::qWait(200);
                auto *from = d.findChild<TDateEdit *>(QStringLiteral("dtFrom"));
                typeInto(from, "010126");
                EXPECT_TRUE(waitFor([&] { return from->text().startsWith(QStringLiteral("01.01.26")); }, 2000));
                x.key(kReturn);
                EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 3000));
                EXPECT_EQ(d.result(), int(QDialog::Accepted));
                EXPECT_EQ(d.Range().from, QDate(2026, 1, 1));
                EXPECT_EQ(d.Range().to, QDate(2030, 4, 30));
            }
            {
                TfmClearScraps d(&form);
                TScrapSettings s;
                s.CheckSquare = true;
                s.Square = 2000000;
                d.Load(s);
                d.show();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 5000));
                QTest::qWait(200);
                auto *area = d.findChild<QLineEdit *>(QStringLiteral("seSquare"));
                typeInto(area, "0,5");
                EXPECT_TRUE(waitFor([&] { return area->text() == QStringLiteral("0.5"); }, 2000))
                    << area->text().toStdString();
                x.key(kReturn);
                EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }, 3000));
                EXPECT_EQ(d.result(), int(QDialog::Accepted));
                EXPECT_EQ(d.Read().Square, 500000);
            }
        },
        500);
}
