#include "controls/extimer.h"
#include "controls/spinedit.h"
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QStackedWidget>
#include <QTabWidget>
#include <QLabel>
#include <QVBoxLayout>

#include <climits>
#include <functional>

using TS = TExSpinButton;

TEST(SpinButton, HitTest)
{
    // Diagonal from bottom-left (0,20) to top-right (20,0).
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 20, 20, 2, 2), TS::shTop);
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 20, 20, 18, 18), TS::shBottom);
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 20, 20, 10, 10), TS::shTop);   // on the line
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 20, 20, 10, 11), TS::shBottom);
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 40, 20, 30, 4), TS::shTop);     // line at y 5
    EXPECT_EQ(TS::HalfAt(TS::sbsDefault, 40, 20, 30, 6), TS::shBottom);
    EXPECT_EQ(TS::HalfAt(TS::sbsClassic, 15, 20, 3, 10), TS::shTop);
    EXPECT_EQ(TS::HalfAt(TS::sbsClassic, 15, 20, 3, 11), TS::shBottom);
}

TEST(SpinEdit, MaxAloneClampsBothWays)
{
    TExSpinEdit e;
    e.setMaxValue(1000);
    EXPECT_TRUE(e.CheckMinValue());
    EXPECT_TRUE(e.CheckMaxValue());
    e.setValue(5000);
    EXPECT_EQ(e.text(), "1000");
    e.setValue(-5);
    EXPECT_EQ(e.text(), "0");
}

TEST(SpinEdit, NoBoundsAcceptsAnything)
{
    TExSpinEdit e;
    EXPECT_FALSE(e.CheckMinValue());
    e.setValue(-123456);
    EXPECT_EQ(e.text(), "-123456");
}

TEST(SpinEdit, MinAboveMaxEndsAtMax)
{
    TExSpinEdit e;
    e.setMinValue(10);
    e.setMaxValue(5);
    for (double v : {-1.0, 7.0, 100.0}) {
        e.setValue(v);
        EXPECT_EQ(e.text(), "5") << v;
    }
}

TEST(SpinEdit, IncrementRoundsForWholeTypes)
{
    struct Case { double inc, want; };
    for (const Case c : {Case{0.4, 1}, Case{0.5, 1}, Case{2.5, 2}, Case{3.5, 4}, Case{1.0, 1}}) {
        TExSpinEdit e;
        e.setValueType(TExSpinEdit::vtFloat);
        e.setIncrement(c.inc);
        e.setValueType(TExSpinEdit::vtInteger);
        EXPECT_EQ(e.Increment(), c.want) << c.inc;
    }
}

TEST(SpinEdit, ValueForms)
{
    TExSpinEdit e;
    e.setValueType(TExSpinEdit::vtFloat);
    e.setValue(2.5);
    EXPECT_EQ(e.text(), "2.50");
    e.setDecimal(1);
    EXPECT_EQ(e.text(), "2.5");
    e.setValueType(TExSpinEdit::vtHex);
    e.setValue(255);
    EXPECT_EQ(e.text(), "FF");
    EXPECT_EQ(e.Value(), 255);
    e.setMaxValue(1000);
    e.setMinValue(3);
    e.setText("1G");
    EXPECT_EQ(e.Value(), 3);   // unreadable: the minimum
    e.setValueType(TExSpinEdit::vtInteger);
    e.setValue(2.5);
    EXPECT_EQ(e.text(), "3");  // minimum 3 applies
    e.setMinValue(0);
    e.setValue(2.5);
    EXPECT_EQ(e.text(), "2");  // halves to even
}

TEST(SpinEdit, BeyondThirtyTwoBitsIsReadAsTypedAndWrittenAtTheBound)
{
    TExSpinEdit e;
    e.setMinValue(1);
    e.setMaxValue(2147483647);
    e.setText("99999999999");
    EXPECT_EQ(e.Value(), 99999999999.0);
    EXPECT_EQ(e.IntValue(), 2147483647);
    EXPECT_TRUE(e.OutOfRange());
    e.setValue(99999999999.0);
    EXPECT_EQ(e.text(), "2147483647");
    e.setText("abc");
    EXPECT_EQ(e.Value(), 1.0);
    TExSpinEdit free;
    free.setText("-99999999999");
    EXPECT_EQ(free.Value(), -99999999999.0);
    EXPECT_EQ(free.IntValue(), INT_MIN);
    EXPECT_TRUE(free.OutOfRange());
}

// Reading gives what is typed, in range or not (MinValue for text that is
// no number), and rewrites nothing; the typed number is known to be out of
// range until corrected, and writing it back holds it at the bound.
TEST(SpinEdit, ReadingGivesWhatIsTypedAndWritingHoldsItWithinTheBounds)
{
    using E = TExSpinEdit;
    const struct { E::TValueType type; double min, max; const char *text; double value; bool out; int whole;
        const char *written;
    } cases[] = {
        {E::vtInteger, 0, 1000, "1000", 1000, false, 1000, "1000"},
        {E::vtInteger, 0, 1000, "1001", 1001, true, 1001, "1000"},
        {E::vtInteger, 0, 1000, "-5", -5, true, -5, "0"},
        {E::vtInteger, 1900, 2999, "2", 2, true, 2, "1900"},   // a year being typed
        {E::vtInteger, 1900, 2999, "20270", 20270, true, 20270, "2999"},
        {E::vtInteger, 1, 2147483647, "99999999999", 99999999999.0, true, INT_MAX, "2147483647"},
        {E::vtInteger, 0, 0, "99999999999", 99999999999.0, true, INT_MAX, "2147483647"},
        {E::vtInteger, 0, 0, "-99999999999", -99999999999.0, true, INT_MIN, "-2147483648"},
        {E::vtInteger, 0, 0, "-2147483648", -2147483648.0, false, INT_MIN, "-2147483648"},
        {E::vtInteger, 0, 0, "99999999999999999999999", 99999999999999999999999.0, true, INT_MAX, "2147483647"},
        {E::vtInteger, 0, 1000, "12,5", 0, true, 0, "0"},    // no whole number: told, never 125
        {E::vtInteger, 0, 1000, "12.0", 12, false, 12, "12"},
        {E::vtFloat, 0, 100, "100.5", 100.5, true, 100, "100.00"},
        {E::vtFloat, 0, 100, "-0.1", -0.1, true, 0, "0.00"},
        {E::vtFloat, 0, 100, "2.5", 2.5, false, 2, "2.50"},
        {E::vtFloat, 0, 100, "abc", 0, true, 0, "0.00"},   // no number: told as well
        {E::vtFloat, 0, 100, "", 0, false, 0, "0.00"},     // empty: the minimum
        {E::vtInteger, 0, 1000, "-", 0, true, 0, "0"},
        {E::vtInteger, 0, 1000, "1 000", 0, true, 0, "0"},
        {E::vtInteger, 0, 1000, " 12 ", 12, false, 12, "12"},
        {E::vtInteger, 5, 1000, "", 5, false, 5, "5"},
        {E::vtFloat, 0, 0, "1e300", 1e300, false, INT_MAX, nullptr},
        {E::vtFloat, 0, 0, "1e400", 0, true, 0, "0.00"},   // no double holds it: no number
        {E::vtFloat, 0, 0, "-3e9", -3e9, false, INT_MIN, "-3000000000.00"},
        {E::vtHex, 0, 255, "100", 256, true, 256, "FF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        E e;
        e.setValueType(c.type);
        e.setMinValue(c.min);
        e.setMaxValue(c.max);
        e.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(e.Value(), c.value);
        EXPECT_EQ(e.OutOfRange(), c.out);
        EXPECT_EQ(e.IntValue(), c.whole);
        EXPECT_EQ(e.text(), QString::fromLatin1(c.text));   // reading rewrites nothing
        if (c.written) {
            e.setValue(e.Value());
            EXPECT_EQ(e.text(), QString::fromLatin1(c.written));
            EXPECT_FALSE(e.OutOfRange());
        }
    }
}

TEST(SpinEdit, RangeTextAndTheDialogsCheck)
{
    QDialog dlg;
    auto *lay = new QVBoxLayout(&dlg);
    auto *length = new TExSpinEdit;
    length->setObjectName("seLength");
    length->setMaxValue(1000);
    auto *kerf = new TExSpinEdit;
    kerf->setObjectName("seMill");
    kerf->setValueType(TExSpinEdit::vtFloat);
    kerf->setDecimal(1);
    kerf->setMaxValue(10);
    auto *free = new TExSpinEdit;
    lay->addWidget(length);
    lay->addWidget(kerf);
    lay->addWidget(free);
    EXPECT_EQ(length->RangeText(), "Введите число от 0 до 1000.");
    EXPECT_EQ(kerf->RangeText(), "Введите число от 0.0 до 10.0.");
    EXPECT_EQ(free->RangeText(), "Введите число от -2147483648 до 2147483647.");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    kerf->setText("12");
    length->setFocus();
    {
        kv::test::FakeUi ui;
        kv::AttachUi(&dlg, &ui);
        kv::test::ScopedAnswers answers(ui);
        EXPECT_FALSE(TExSpinEdit::CheckRanges(&dlg));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Введите число от 0.0 до 10.0.");
        EXPECT_EQ(answers.shown()[0].kind, kv::MsgKind::Error);
    }
    EXPECT_EQ(dlg.focusWidget(), kerf);
    kerf->setText("9.5");
    EXPECT_TRUE(TExSpinEdit::CheckRanges(&dlg));
}

// A field typed out of range is told wherever it lies: on a page not shown
// (a tab or a stacked page, the page turned to it), named by its label when
// it has one; the field keeps its text.
TEST(SpinEdit, CheckRangesTurnsToTheFieldAndNamesIt)
{
    enum Pages { Tabs, Stack };
    for (Pages pages : {Tabs, Stack}) {
        {
            for (bool named : {true, false}) {
                SCOPED_TRACE(std::string(pages == Tabs ? "tabs" : "stacked pages") + (named ? ", named" : ""));
                QDialog dlg;
                kv::test::FakeUi ui;
                kv::AttachUi(&dlg, &ui);
                auto *lay = new QVBoxLayout(&dlg);
                auto *first = new QWidget, *second = new QWidget;
                auto *inner = new QVBoxLayout(second);
                auto *label = new QLabel("&Толщина линий реза:");
                auto *se = new TExSpinEdit;
                se->setMinValue(1);
                se->setMaxValue(10);
                if (named) label->setBuddy(se);
                inner->addWidget(label);
                inner->addWidget(se);
                QTabWidget tabs;
                QStackedWidget stack;
                if (pages == Tabs) {
                    tabs.addTab(first, "1");
                    tabs.addTab(second, "2");
                    lay->addWidget(&tabs);
                } else {
                    stack.addWidget(first);
                    stack.addWidget(second);
                    lay->addWidget(&stack);
                }
                dlg.show();
                se->setText("50");
                if (pages == Tabs) tabs.setCurrentIndex(0);
                else stack.setCurrentIndex(0);
                ASSERT_FALSE(se->isVisible());
                kv::test::ScopedAnswers answers(ui);
                EXPECT_FALSE(TExSpinEdit::CheckRanges(&dlg));
                ASSERT_EQ(answers.shown().size(), 1u);
                EXPECT_EQ(answers.shown()[0].text, named ? QStringLiteral("Толщина линий реза\rВведите число от 1 до 10.")
                                                         : QStringLiteral("Введите число от 1 до 10."));
                EXPECT_TRUE(se->isVisible());
                EXPECT_EQ(se->text(), "50");
                if (pages == Tabs) {
                    EXPECT_EQ(tabs.currentIndex(), 1);
                }
                lay->removeWidget(&tabs);
                lay->removeWidget(&stack);
                tabs.setParent(nullptr);
                stack.setParent(nullptr);
            }
        }
    }
}

TEST(SpinEdit, TypedCharacters)
{
    TExSpinEdit e;
    e.setValueType(TExSpinEdit::vtFloat);
    e.setText("1.5");
    // A second separator is taken, and the text told: refused, the digits
    // around it would join into another number.
    EXPECT_TRUE(e.AcceptsChar('.'));
    EXPECT_TRUE(e.AcceptsChar(','));
    e.setText("15");
    EXPECT_TRUE(e.AcceptsChar(','));   // the decimal comma
    e.setText("1.5");
    EXPECT_TRUE(e.AcceptsChar('E'));
    e.setText("1.5E");
    EXPECT_FALSE(e.AcceptsChar('e'));
    EXPECT_FALSE(e.AcceptsChar('A'));
    e.setValueType(TExSpinEdit::vtHex);
    EXPECT_TRUE(e.AcceptsChar('a'));
    EXPECT_FALSE(e.AcceptsChar('g'));
    EXPECT_FALSE(e.AcceptsChar(','));   // no fraction of a hexadecimal number
    e.setValueType(TExSpinEdit::vtInteger);
    EXPECT_FALSE(e.AcceptsChar('a'));
    EXPECT_TRUE(e.AcceptsChar('-'));
    EXPECT_TRUE(e.AcceptsChar(','));   // read, then rounded or told: never 125 for 12,5
    EXPECT_TRUE(e.AcceptsChar('.'));
    EXPECT_FALSE(e.AcceptsChar('E'));
    e.setEditorEnabled(false);
    EXPECT_FALSE(e.AcceptsChar('5'));
    EXPECT_FALSE(e.AcceptsChar(QChar(8)));
}

// A greyed field is not in use: whatever was typed into it before it was
// greyed (beyond the bounds, no number) blocks no road, and it reads as the
// last sound value it held, so a dialog never stores the bad text as used.
// Greying its group does the same as greying the field.
TEST(SpinEdit, AGreyedFieldNeverBlocksAndReadsAsItsLastSoundValue)
{
    for (const char *typed : {"9", "0", "-", "99999999999"}) {
        for (bool viaGroup : {false, true}) {
            SCOPED_TRACE(std::string(typed) + (viaGroup ? " / group greyed" : " / field greyed"));
            QDialog dlg;
            kv::test::FakeUi ui;
            kv::AttachUi(&dlg, &ui);
            auto *lay = new QVBoxLayout(&dlg);
            auto *group = new QWidget;
            auto *inner = new QVBoxLayout(group);
            auto *se = new TExSpinEdit;
            se->setMinValue(1);
            se->setMaxValue(5);
            se->setValue(2);   // the sound value it keeps
            inner->addWidget(se);
            lay->addWidget(group);
            dlg.show();
            QApplication::setActiveWindow(&dlg);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            se->setFocus();
            ASSERT_TRUE(se->hasFocus());
            se->setText("4");   // being typed, not yet left: not kept
            se->setText(typed);
            EXPECT_TRUE(se->OutOfRange());
            (viaGroup ? static_cast<QWidget *>(group) : se)->setEnabled(false);
            EXPECT_EQ(TExSpinEdit::FirstOutOfRange(&dlg), nullptr);
            EXPECT_TRUE(TExSpinEdit::CheckRanges(&dlg));
            EXPECT_TRUE(ui.shown.empty());
            EXPECT_EQ(se->Value(), 2);
            EXPECT_EQ(se->IntValue(), 2);
            EXPECT_EQ(se->text(), QLatin1String(typed));
            // In use again, it is told as before.
            (viaGroup ? static_cast<QWidget *>(group) : se)->setEnabled(true);
            kv::test::ScopedAnswers answers(ui);
            EXPECT_FALSE(TExSpinEdit::CheckRanges(&dlg));
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].text, "Введите число от 1 до 5.");
        }
    }
}

// A Russian user writes a decimal with a comma: typed, pasted or dropped into
// a float field it is the program's point, shown and read as such; a second
// separator of either kind is refused. A whole-number field takes the
// separator too (refused, the digits around it joined into a tenfold
// number): the fraction is told there, typed or pasted, or read rounded in
// a field whose value is rounded.
TEST(SpinEdit, ADecimalCommaIsThePoint)
{
    QDialog dlg;
    kv::test::FakeUi ui;
    kv::AttachUi(&dlg, &ui);
    auto *lay = new QVBoxLayout(&dlg);
    auto *kerf = new TExSpinEdit;
    kerf->setValueType(TExSpinEdit::vtFloat);
    kerf->setDecimal(1);
    kerf->setMaxValue(1000);
    auto *count = new TExSpinEdit;
    count->setMaxValue(1000);
    lay->addWidget(kerf);
    lay->addWidget(count);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    struct Case
    {
        const char *typed, *shown;
        double value;   // NaN: no number, told
    };
    // A second separator is kept as typed and told: never the digits around
    // it joined into another number (3.21, 15.012026).
    const double none = std::nan("");
    const Case cases[] = {{"3,2", "3.2", 3.2},        {"0,5", "0.5", 0.5},          {",5", ".5", 0.5},
                          {"3,2,1", "3.2.1", none},   {"3.2,1", "3.2.1", none},     {"1,5e2", "1.5e2", 150},
                          {"15.01.2026", "15.01.2026", none}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        kerf->setFocus();
        kerf->selectAll();
        QTest::keyClick(kerf, Qt::Key_Backspace);
        QTest::keyClicks(kerf, QLatin1String(c.typed));
        EXPECT_EQ(kerf->text(), QLatin1String(c.shown));
        if (std::isnan(c.value)) {
            EXPECT_TRUE(kerf->OutOfRange());
        } else {
            EXPECT_DOUBLE_EQ(kerf->Value(), c.value);
            EXPECT_FALSE(kerf->OutOfRange());
        }
        EXPECT_TRUE(kerf->isModified());
    }
    // A comma over the selected separator replaces it.
    kerf->setText("2.5");
    kerf->setFocus();
    kerf->setSelection(1, 1);
    QTest::keyClick(kerf, ',');
    EXPECT_EQ(kerf->text(), "2.5");
    EXPECT_EQ(kerf->cursorPosition(), 2);
    QTest::keyClick(kerf, ',');   // a second one, kept: no number now
    EXPECT_EQ(kerf->text(), "2..5");
    EXPECT_TRUE(kerf->OutOfRange());
    kerf->setText("2.5");
    // Pasted.
    kerf->selectAll();
    QApplication::clipboard()->setText("12,75");
    QTest::keyClick(kerf, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(kerf->text(), "12.75");
    EXPECT_DOUBLE_EQ(kerf->Value(), 12.75);
    EXPECT_TRUE(TExSpinEdit::CheckRanges(&dlg));
    // Whole numbers: "3,2" is never 32, typed or pasted; told as a fraction.
    for (bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "typed");
        count->setFocus();
        count->selectAll();
        if (paste) {
            QApplication::clipboard()->setText("3,2");
            QTest::keyClick(count, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(count, "3,2");
        }
        EXPECT_EQ(count->text(), "3.2");
        EXPECT_TRUE(count->OutOfRange());
        ui.shown.clear();
        EXPECT_FALSE(TExSpinEdit::CheckRanges(&dlg));
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, "Введите целое число от 0 до 1000.");
    }
    // A field whose value is rounded reads the fraction so, halves to even.
    count->setRoundFraction(true);
    const struct
    {
        const char *typed;
        int read;
    } rounded[] = {{"3,2", 3}, {"2,5", 2}, {"3,5", 4}, {"12,7", 13}, {"0,5", 0}};
    for (const auto &r : rounded) {
        SCOPED_TRACE(r.typed);
        count->setFocus();
        count->selectAll();
        QTest::keyClicks(count, QLatin1String(r.typed));
        EXPECT_EQ(count->Value(), r.read);
        EXPECT_EQ(count->IntValue(), r.read);
        EXPECT_FALSE(count->OutOfRange());
    }
    count->setText("1000,4");
    EXPECT_FALSE(count->OutOfRange());
    count->setText("1000,6");   // rounded beyond the bound: told as any number beyond
    EXPECT_TRUE(count->OutOfRange());
    EXPECT_EQ(count->RangeText(), "Введите число от 0 до 1000.");
}

TEST(SpinEdit, TypingAndArrows)
{
    QDialog dlg;
    auto *lay = new QVBoxLayout(&dlg);
    auto *se = new TExSpinEdit;
    se->setMaxValue(1000);
    lay->addWidget(se);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    se->setFocus();
    se->selectAll();
    QTest::keyClicks(se, "9x99");   // the letter is refused
    EXPECT_EQ(se->text(), "999");
    QTest::keyClick(se, Qt::Key_Down);
    EXPECT_EQ(se->text(), "998");
    QTest::keyClick(se, Qt::Key_Up);
    QTest::keyClick(se, Qt::Key_Up);
    QTest::keyClick(se, Qt::Key_Up);
    EXPECT_EQ(se->text(), "1000");   // held at the maximum
}

// A number typed beyond the bounds is never held at a bound without a word:
// on every road out of the field (Tab, Shift+Tab, a mouse click on another
// field or on OK, Enter) it keeps its text, and the message is shown where
// the road would take it on (Tab refuses to leave, OK refuses to close).
TEST(SpinEdit, ATypedNumberBeyondTheBoundsIsToldOnEveryRoad)
{
    enum Road { Tab, BackTab, ClickOtherField, ClickOk, Enter };
    const char *const roadNames[] = {"Tab", "Shift+Tab", "click on another field", "click on OK", "Enter"};
    struct Value
    {
        const char *typed;
        bool out;
    };
    const Value values[] = {{"500", false}, {"1000", false}, {"0", false},          {"", false}, {"1001", true},
                            {"5000", true}, {"-5", true},    {"99999999999", true}, {"-", true}};   // no number
    for (Road road : {Tab, BackTab, ClickOtherField, ClickOk, Enter}) {
        for (const Value &v : values) {
            SCOPED_TRACE(std::string(roadNames[road]) + " / \"" + v.typed + "\"");
            QDialog dlg;
            kv::test::FakeUi ui;
            kv::AttachUi(&dlg, &ui);
            auto *lay = new QVBoxLayout(&dlg);
            auto *before = new QLineEdit;
            auto *se = new TExSpinEdit;
            se->setMaxValue(1000);
            auto *after = new QLineEdit;
            auto *ok = new QPushButton("OK");
            ok->setDefault(true);
            for (QWidget *w : std::initializer_list<QWidget *>{before, se, after, ok}) lay->addWidget(w);
            QObject::connect(ok, &QPushButton::clicked, &dlg, [&dlg] {
                if (TExSpinEdit::CheckRanges(&dlg)) dlg.accept();
            });
            dlg.show();
            QApplication::setActiveWindow(&dlg);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            QTest::mouseClick(se, Qt::LeftButton, {}, QPoint(4, se->height() / 2));
            ASSERT_TRUE(se->hasFocus());
            se->selectAll();
            QTest::keyClick(se, Qt::Key_Backspace);
            QTest::keyClicks(se, v.typed);
            switch (road) {
            case Tab: QTest::keyClick(se, Qt::Key_Tab); break;
            case BackTab: QTest::keyClick(se, Qt::Key_Backtab, Qt::ShiftModifier); break;
            case ClickOtherField: QTest::mouseClick(after, Qt::LeftButton, {}, after->rect().center()); break;
            case ClickOk: QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center()); break;
            case Enter: QTest::keyClick(se, Qt::Key_Return); break;
            }
            QApplication::processEvents();
            EXPECT_EQ(se->text(), QString::fromLatin1(v.typed));
            const bool told = v.out && road != ClickOtherField;
            ASSERT_EQ(ui.shown.size(), told ? 1u : 0u);
            if (told) {
                EXPECT_EQ(ui.shown[0].text, "Введите число от 0 до 1000.");
                EXPECT_EQ(ui.shown[0].kind, kv::MsgKind::Error);
                EXPECT_TRUE(se->hasFocus());
                EXPECT_EQ(se->selectedText(), se->text());   // ready to be typed over
            }
            const bool closes = (road == ClickOk || road == Enter) && !v.out;
            EXPECT_EQ(dlg.result(), closes ? QDialog::Accepted : QDialog::Rejected);
            if (road == Tab && !v.out) {
                EXPECT_TRUE(after->hasFocus());
            }
            if (road == BackTab && !v.out) {
                EXPECT_TRUE(before->hasFocus());
            }
            if (road == ClickOtherField) {
                EXPECT_TRUE(after->hasFocus());
                // Left there, it is told when the dialog's OK comes.
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                EXPECT_EQ(ui.shown.size(), v.out ? 1u : 0u);
                EXPECT_EQ(dlg.result(), v.out ? QDialog::Rejected : QDialog::Accepted);
                EXPECT_EQ(se->text(), QString::fromLatin1(v.typed));
            }
        }
    }
}

// Text pasted that is no number ("1 000" as a price list writes it) is not
// read as the minimum unseen: the dialog's OK tells of it.
TEST(SpinEdit, PastedTextThatIsNoNumberIsTold)
{
    QDialog dlg;
    kv::test::FakeUi ui;
    kv::AttachUi(&dlg, &ui);
    auto *lay = new QVBoxLayout(&dlg);
    auto *se = new TExSpinEdit;
    se->setMaxValue(65535);
    lay->addWidget(se);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    se->setFocus();
    se->selectAll();
    QApplication::clipboard()->setText("1 000");
    QTest::keyClick(se, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(se->text(), "1 000");
    EXPECT_FALSE(TExSpinEdit::CheckRanges(&dlg));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Введите число от 0 до 65535.");
    EXPECT_EQ(se->text(), "1 000");
}

TEST(SpinEdit, StepChangeEvents)
{
    TExSpinEdit e;
    e.setMaxValue(2);
    QSignalSpy change(&e, &TExSpinEdit::Change), top(&e, &TExSpinEdit::topClicked);
    e.StepUp();
    e.StepUp();
    e.StepUp();   // held at 2: no change, but the click still fires
    EXPECT_EQ(e.text(), "2");
    EXPECT_EQ(change.count(), 2);
    EXPECT_EQ(top.count(), 3);
    e.setReadOnly(true);
    e.StepDown();
    EXPECT_EQ(e.text(), "2");
}

TEST(SpinEdit, HoldTopHalfRepeats)
{
    kv::FakeClock clock;
    TExSpinEdit e;
    e.resize(80, 22);
    e.show();
    TExSpinButton *b = e.Button();
    ASSERT_NE(b, nullptr);
    const QPoint top(2, 2);
    QTest::mousePress(b, Qt::LeftButton, {}, top);
    EXPECT_EQ(e.text(), "1");      // one step at once
    clock.advance(399);
    EXPECT_EQ(e.text(), "1");
    clock.advance(1);
    EXPECT_EQ(e.text(), "2");      // after 400 ms
    clock.advance(300);
    EXPECT_EQ(e.text(), "5");      // then every 100 ms
    // Sliding to the bottom half stops the steps without reversing.
    QMouseEvent move(QEvent::MouseMove, QPointF(b->width() - 2, b->height() - 2), b->mapToGlobal(QPointF(b->width() - 2, b->height() - 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    clock.advance(500);
    EXPECT_EQ(e.text(), "5");
    // A release far outside the button leaves nothing pressed.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(b->PressedHalf(), TS::shNone);
    clock.advance(1000);
    EXPECT_EQ(e.text(), "5");
}

TEST(SpinEdit, ReleaseOutsideWithoutMoveDoesNotStick)
{
    kv::FakeClock clock;
    TExSpinEdit e;
    e.resize(80, 22);
    e.show();
    TExSpinButton *b = e.Button();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() - 2, b->height() - 2));
    EXPECT_EQ(e.text(), "-1");
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-50, -50));
    clock.advance(2000);
    EXPECT_EQ(e.text(), "-1");
    EXPECT_EQ(b->PressedHalf(), TS::shNone);
}

TEST(SpinEdit, EnterReachesDefaultButton)
{
    QDialog dlg;
    auto *lay = new QVBoxLayout(&dlg);
    auto *e = new TExSpinEdit;
    auto *ok = new QPushButton("OK");
    ok->setDefault(true);
    lay->addWidget(e);
    lay->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// With EditorEnabled off the value changes only by the buttons and the arrow
// keys: every way of putting text in is refused.
TEST(SpinEdit, EditorDisabledRefusesEveryWayOfTyping)
{
    struct Way
    {
        const char *name;
        std::function<void(TExSpinEdit &)> put;
    };
    const auto dropText = [](TExSpinEdit &e) {
        QMimeData mime;
        mime.setText("99");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&e, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&e, &drop);
    };
    // The context menu's paste, picked as the user picks it.
    const auto menuPaste = [](TExSpinEdit &e) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) return;
            seen = true;
            // Paste is the entry with the paste shortcut.
            const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            for (QAction *a : menu->actions())
                if (a->text().endsWith(keys) && a->isEnabled()) a->trigger();
            menu->close();
        });
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), e.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&e, &ev);
        EXPECT_TRUE(seen) << "no menu";
    };
    const Way ways[] = {
        {"a digit", [](TExSpinEdit &e) { QTest::keyClick(&e, Qt::Key_7); }},
        {"backspace", [](TExSpinEdit &e) { QTest::keyClick(&e, Qt::Key_Backspace); }},
        {"Ctrl+V", [](TExSpinEdit &e) { QTest::keySequence(&e, QKeySequence::Paste); }},
        {"Ctrl+X", [](TExSpinEdit &e) { QTest::keySequence(&e, QKeySequence::Cut); }},
        {"the menu's paste", menuPaste},
        {"a drop", dropText},
    };
    for (bool enabled : {false, true}) {
        for (const Way &w : ways) {
            QApplication::clipboard()->setText("42");
            TExSpinEdit e;
            e.setMaxValue(1000);
            e.setEditorEnabled(enabled);
            e.resize(80, 22);
            e.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
            e.setFocus();
            e.setValue(5);
            e.selectAll();
            w.put(e);
            // Refused when off; with editing on the same way changes the text.
            if (enabled) {
                EXPECT_NE(e.text(), "5") << w.name;
            } else {
                EXPECT_EQ(e.text(), "5") << w.name;
            }
            const double before = e.Value();
            QTest::keyClick(&e, Qt::Key_Up);   // the arrow keys step either way
            EXPECT_EQ(e.Value(), before + 1) << w.name;
        }
    }
}

// bkStandard is the up-down control: its halves step up and down, at once and
// then repeating while held.
TEST(SpinEdit, StandardKindIsTheUpDownControl)
{
    kv::FakeClock clock;
    TExSpinEdit e;
    e.resize(80, 22);
    e.setButtonKind(TExSpinEdit::bkStandard);
    e.show();
    ASSERT_EQ(e.Button(), nullptr);
    TExUpDown *ud = e.UpDown();
    ASSERT_NE(ud, nullptr);
    EXPECT_EQ(ud->width(), 15);
    EXPECT_EQ(ud->geometry().right(), e.rect().right() - e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &e));
    QTest::mousePress(ud, Qt::LeftButton, {}, QPoint(5, 2));
    EXPECT_EQ(e.text(), "1");
    clock.advance(400);
    EXPECT_EQ(e.text(), "2");
    clock.advance(100);
    EXPECT_EQ(e.text(), "3");
    QTest::mouseRelease(ud, Qt::LeftButton, {}, QPoint(5, 2));
    clock.advance(1000);
    EXPECT_EQ(e.text(), "3");
    QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(5, ud->height() - 2));
    EXPECT_EQ(e.text(), "2");
    // Back to the diagonal button: the up-down control goes.
    e.setButtonKind(TExSpinEdit::bkDiagonal);
    EXPECT_EQ(e.UpDown(), nullptr);
    EXPECT_NE(e.Button(), nullptr);
}
