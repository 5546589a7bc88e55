#include "platform/ui.h"
#include "platform/windowframe.h"

#include "platform/error.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/realfontdialog.h"
#include "platform/testsupport/scoped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QComboBox>
#include <QFontDialog>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace kv;

namespace {

TEST(Ui, CaptionsAndButtonTexts)
{
    EXPECT_EQ(MessageCaption(MsgKind::Error), "Ошибка");
    EXPECT_EQ(MessageCaption(MsgKind::Warning), "Предупреждение");
    EXPECT_EQ(MessageCaption(MsgKind::Confirmation), "Подтверждение");
    EXPECT_EQ(MessageCaption(MsgKind::Information), "Информация");
    EXPECT_EQ(MessageButtonTexts(MsgButtons::Ok), QStringList{"ОК"});
    EXPECT_EQ(MessageButtonTexts(MsgButtons::YesNo), (QStringList{"Да", "Нет"}));
    EXPECT_EQ(MessageButtonTexts(MsgButtons::YesNoCancel), (QStringList{"Да", "Нет", "Отмена"}));
    EXPECT_EQ(MessageButtonTexts(MsgButtons::RetryCancel), (QStringList{"Повторить", "Отмена"}));
}

TEST(Ui, CarriageReturnIsALineBreak)
{
    EXPECT_EQ(MessageDisplayText("ВНИМАНИЕ!\r\rСохранить?"), "ВНИМАНИЕ!\n\nСохранить?");
    EXPECT_EQ(MessageDisplayText("a\r\nb"), "a\nb");
}

TEST(Ui, FakeRecordsAndAnswersInOrder)
{
    QWidget window;
    test::FakeUi ui;
    AttachUi(&window, &ui);
    test::ScopedAnswers answers(ui, {ModalResult::No, ModalResult::Retry});
    EXPECT_EQ(ShowWarning("Сохранить?", MsgButtons::YesNoCancel, &window), ModalResult::No);
    EXPECT_EQ(ShowConfirmation("x", MsgButtons::RetryCancel, &window), ModalResult::Retry);
    ShowError("Ошибка\rзаписи", &window);
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].caption, "Предупреждение");
    EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(answers.shown()[2].kind, MsgKind::Error);
    EXPECT_EQ(answers.shown()[2].text, "Ошибка\rзаписи");
    EXPECT_EQ(ui.shown.size(), 3u);
}

TEST(Ui, RunGuardedShowsTheErrorText)
{
    test::FakeUi ui;
    test::ScopedAnswers answers(ui);
    EXPECT_FALSE(ui.guarded([] { throw Error("База деталей не найдена."); }));
    EXPECT_TRUE(ui.guarded([] {}));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(answers.shown()[0].text, "База деталей не найдена.");
}

TEST(Ui, WidgetsReachTheServiceOfTheirNearestWindow)
{
    test::FakeUi outer, inner;
    auto window = std::make_unique<QWidget>();
    auto *panel = new QWidget(window.get());
    auto *edit = new QLabel(panel);
    EXPECT_EQ(&UiOf(edit), &RealUi());
    AttachUi(window.get(), &outer);
    EXPECT_EQ(&UiOf(edit), &outer);
    AttachUi(panel, &inner);
    EXPECT_EQ(&UiOf(edit), &inner);
    EXPECT_EQ(&UiOf(window.get()), &outer);
    AttachUi(panel, nullptr);
    EXPECT_EQ(&UiOf(edit), &outer);
    {
        // A service that is gone is not found any more.
        test::FakeUi shortLived;
        AttachUi(panel, &shortLived);
        EXPECT_EQ(&UiOf(edit), &shortLived);
    }
    EXPECT_EQ(&UiOf(edit), &outer);
    EXPECT_EQ(&UiOf(nullptr), &RealUi());
}

TEST(Ui, ChosenFileGetsTheDefaultExtension)
{
    test::FakeUi ui;
    FileChoice c;
    c.defaultExt = "kdx";
    struct Case { const char *answer, *want; } cases[] = {
        {"/tmp/kitchen", "/tmp/kitchen.kdx"}, {"/tmp/kitchen.txt", "/tmp/kitchen.txt"}, {"", ""}};
    for (const Case &k : cases) {
        ui.onFile = [&](const FileChoice &) { return QString::fromUtf8(k.answer); };
        EXPECT_EQ(ui.chooseFile(c), QString::fromUtf8(k.want)) << k.answer;
    }
    EXPECT_EQ(QtFileFilter("Файлы баз деталей (*.kdx)|*.kdx|Все файлы|*.*"), "Файлы баз деталей (*.kdx);;Все файлы (*.*)");
}

// A save asks before it replaces a file, by the name that will be written
// (the default extension added): "Да" takes it, "Нет" opens the chooser
// again, a box closed without an answer cancels; a new name, an open
// dialog and a folder under the name are not asked about.
TEST(Ui, ChosenFileIsReplacedOnlyWhenTheUserSaysSo)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("кухня.kdx"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("папка.kdx"))));
    struct Case
    {
        const char *typed;
        bool save;
        ModalResult answer;
        const char *want;   // relative to the folder; "" cancelled
        int asked, choosers;
    } cases[] = {
        {"кухня", true, ModalResult::Yes, "кухня.kdx", 1, 1},
        {"кухня.kdx", true, ModalResult::Yes, "кухня.kdx", 1, 1},
        {"кухня", true, ModalResult::No, "", 1, 2},
        {"кухня.kdx", true, ModalResult::None, "", 1, 1},
        {"новая", true, ModalResult::No, "новая.kdx", 0, 1},
        {"кухня", false, ModalResult::No, "кухня.kdx", 0, 1},
        {"папка", true, ModalResult::No, "папка.kdx", 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        test::FakeUi ui;
        ui.answers = {k.answer};
        FileChoice c;
        c.save = k.save;
        c.defaultExt = "kdx";
        int choosers = 0;
        ui.onFile = [&](const FileChoice &) { return choosers++ ? QString() : dir.filePath(QString::fromUtf8(k.typed)); };
        const QString got = ui.chooseFile(c);
        EXPECT_EQ(got, *k.want ? dir.filePath(QString::fromUtf8(k.want)) : QString());
        ASSERT_EQ(int(ui.shown.size()), k.asked);
        if (k.asked) {
            EXPECT_EQ(ui.shown[0].text, ReplaceFileQuestion(existing));
            EXPECT_EQ(ui.shown[0].text, QStringLiteral("Файл \"%1\" уже существует.\rЗаменить его?").arg(existing));
        }
        EXPECT_EQ(choosers, k.choosers);
        if (k.choosers == 2) {
            // The chooser opens again on the name given up.
            EXPECT_EQ(ui.files.back().fileName, QStringLiteral("кухня.kdx"));
            EXPECT_EQ(ui.files.back().folder, dir.path());
        }
    }
}

// The real chooser opens on the filter asked for and gives back the one the
// user left chosen; Cancel leaves the asked filter alone.
TEST(Ui, RealFileChooserTakesAndGivesTheFilter)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("list.txt"));
    struct Case { bool accept; int pick; const char *want; int wantIndex; } cases[] = {
        {true, 3, "list.txt", 3}, {true, 0, "list.txt", 2}, {false, 3, "", 2}};
    for (const Case &k : cases) {
        FileChoice c;
        c.save = true;
        c.folder = dir.path();
        c.filter = QStringLiteral("Отчёт (*.rpp)|*.rpp|Текст|*.txt|Таблица|*.csv");
        c.filterIndex = 2;
        QString shownFilter;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d) return;
            shownFilter = d->selectedNameFilter();
            if (k.pick) d->selectNameFilter(d->nameFilters().at(k.pick - 1));
            if (!k.accept) return d->reject();
            d->selectFile(target);
            QMetaObject::invokeMethod(d, "accept");
        });
        const QString chosen = RealUi().chooseFileName(c, nullptr);
        EXPECT_EQ(shownFilter, QStringLiteral("Текст (*.txt)")) << k.pick;
        EXPECT_EQ(QFileInfo(chosen).fileName(), QString::fromUtf8(k.want)) << k.pick;
        EXPECT_EQ(c.filterIndex, k.wantIndex) << k.pick;
    }
}

// The real save dialog leaves the question before replacing a file to the
// program (asked of the name that will be written, not of the name typed);
// an open dialog has none to ask.
TEST(Ui, RealSaveDialogLeavesTheReplaceQuestionToTheProgram)
{
    for (bool save : {true, false}) {
        FileChoice c;
        c.save = save;
        c.filter = QStringLiteral("Текст (*.txt)|*.txt");
        c.defaultExt = QStringLiteral("txt");
        int confirms = -1;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d) return;
            confirms = d->testOption(QFileDialog::DontConfirmOverwrite) ? 0 : 1;
            d->reject();
        });
        EXPECT_EQ(RealUi().chooseFile(c, nullptr), QString());
        EXPECT_EQ(confirms, save ? 0 : 1) << save;
    }
}

// The font dialog with its effects: the colour is picked under the font and
// comes back with it; a colour outside the sixteen stays on offer; Cancel
// leaves both as they were.
TEST(Ui, RealFontDialogGivesTheColourWithTheFont)
{
    struct Case
    {
        QColor start;
        const char *pick;   // the colour entry chosen, none: as offered
        bool accept;
        QColor want;
    };
    const Case cases[] = {
        {QColor(Qt::black), "Красный", true, QColor(0xFF, 0, 0)},
        {QColor(0x12, 0x34, 0x56), nullptr, true, QColor(0x12, 0x34, 0x56)},
        {QColor(Qt::black), "Синий", false, QColor(Qt::black)},
    };
    for (const Case &c : cases) {
        QFont font(QStringLiteral("Sans"), 11);
        QColor color = c.start;
        QString offered;
        QTimer::singleShot(0, [&] {
            QWidget *d = QApplication::activeModalWidget();
            auto *combo = d ? d->findChild<QComboBox *>(QStringLiteral("cbColor")) : nullptr;
            if (!combo) return;
            offered = combo->currentText();
            if (c.pick) combo->setCurrentIndex(combo->findText(QString::fromUtf8(c.pick)));
            if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
                d->grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") + QStringLiteral("font-dialog.png"));
            if (c.accept) QMetaObject::invokeMethod(d, "accept");
            else QMetaObject::invokeMethod(d, "reject");
        });
        EXPECT_EQ(RealUi().chooseFontAndColor(font, color, nullptr), c.accept) << c.pick;
        EXPECT_EQ(color, c.want) << c.pick;
        if (!c.pick) {
            EXPECT_EQ(offered, QStringLiteral("Другой"));
        }
    }
}

// Both font dialogs, answered with real keys and clicks: Esc cancels the
// whole dialog with nothing changed, also after a change; Enter confirms it
// as OK does, with what was typed.
TEST(Ui, FontDialogsTakeEscAsCancelAndEnterAsOk)
{
    test::FakeUi ui;
    test::RealFontDialogs dialogs(ui);
    for (bool withColor : {true, false}) {
        for (const test::FontAnswer &a : test::FontAnswers()) {
            SCOPED_TRACE(a.what() + (withColor ? ", with the colour" : ", plain"));
            dialogs.answer = a;
            QFont font(QStringLiteral("Liberation Sans"), 10);
            QColor color(Qt::red);
            const bool confirmed = withColor ? ui.chooseFontAndColor(font, color, nullptr) : ui.chooseFont(font, nullptr);
            EXPECT_EQ(confirmed, a.confirms());
            EXPECT_EQ(font.pointSize(), a.confirms() && a.size ? a.size : 10);
            EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
            EXPECT_EQ(color, QColor(Qt::red));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

// Every part of the font and colour dialog a user changes with the keys (the
// family list, the style list, the size list, the effects, the colour), the
// change made there with the arrows or Space and the dialog then left from
// that same field: Esc cancels the whole dialog and gives back nothing
// changed; Enter confirms the whole of it, the change included.
TEST(Ui, TheFontAndColourDialogTakesEscAndEnterFromEveryField)
{
    struct Field
    {
        const char *what;
        std::function<QWidget *(QDialog &)> find;
        Qt::Key change;
    };
    auto nth = [](int i) {
        return [i](QDialog &d) -> QWidget * {
            QList<QAbstractItemView *> lists;
            for (QAbstractItemView *v : d.findChildren<QAbstractItemView *>())
                if (v->isVisible() && !qobject_cast<QComboBox *>(v->parentWidget())) lists << v;
            std::sort(lists.begin(), lists.end(), [](QWidget *a, QWidget *b) {
                return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
            return i < lists.size() ? lists[i] : nullptr;
        };
    };
    const Field fields[] = {
        {"the family list", nth(0), Qt::Key_Down},
        {"the style list", nth(1), Qt::Key_Down},
        {"the size list", nth(2), Qt::Key_Down},
        {"the strike-out box",
         [](QDialog &d) -> QWidget * {
             for (QCheckBox *c : d.findChildren<QCheckBox *>())
                 if (c->isVisible()) return c;
             return nullptr;
         },
         Qt::Key_Space},
        {"the colour", [](QDialog &d) -> QWidget * { return d.findChild<QComboBox *>(QStringLiteral("cbColor")); },
         Qt::Key_Down},
    };
    const QFont start(QStringLiteral("DejaVu Sans"), 10);
    const QColor startColor(Qt::black);
    for (const Field &f : fields) {
        for (const Qt::Key leave : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(std::string(f.what) + (leave == Qt::Key_Escape ? ", Esc" : ", Enter"));
            QFont font = start;
            QColor color = startColor;
            bool changed = false, left = false;
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                d->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(d));
                QWidget *field = f.find(*d);
                ASSERT_NE(field, nullptr);
                field->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                const QString before = d->findChild<QFontDialog *>()->currentFont().toString() +
                                       d->findChild<QComboBox *>(QStringLiteral("cbColor"))->currentText();
                auto now = [&] {
                    return d->findChild<QFontDialog *>()->currentFont().toString() +
                           d->findChild<QComboBox *>(QStringLiteral("cbColor"))->currentText();
                };
                test::UserKey(field, f.change);
                // At the end of a list the arrow the other way changes it.
                if (now() == before && f.change == Qt::Key_Down) test::UserKey(field, Qt::Key_Up);
                changed = now() != before;
                QPointer<QDialog> alive(d);
                test::UserKey(field, leave);
                left = !alive || !alive->isVisible();
                if (alive && alive->isVisible()) alive->reject();
            });
            const bool confirmed = RealUi().chooseFontAndColor(font, color, nullptr);
            EXPECT_TRUE(changed) << "the key changed nothing";
            EXPECT_TRUE(left) << "the dialog stayed open";
            EXPECT_EQ(confirmed, leave == Qt::Key_Return);
            if (leave == Qt::Key_Escape) {
                EXPECT_EQ(font, start);
                EXPECT_EQ(color, startColor);
            } else {
                EXPECT_TRUE(font != start || color != startColor) << "Enter dropped the change";
            }
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

// The colour dialog, answered as a user answers it: a red typed into its
// "Red" field or nothing changed, then OK clicked, Enter pressed in that
// field, Esc, or the window closed. Enter and OK give what is shown, Esc
// and the close give back nothing changed.
TEST(Ui, TheColourDialogTakesEscAndTheCloseAsCancelAndEnterAsOk)
{
    enum Leave { ClickOk, Enter, Esc, Close };
    const char *names[] = {"OK clicked", "Enter", "Esc", "the window closed"};
    const QColor start(0x10, 0x20, 0x30);
    for (bool change : {false, true}) {
        for (Leave leave : {ClickOk, Enter, Esc, Close}) {
            SCOPED_TRACE(std::string(change ? "red 200 typed, " : "nothing changed, ") + names[leave]);
            QColor color = start;
            bool left = false;
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                d->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(d));
                // The red field: the spin box that shows the red of the colour.
                QSpinBox *red = nullptr;
                for (QSpinBox *b : d->findChildren<QSpinBox *>())
                    if (b->isVisible() && b->value() == start.red() && b->maximum() == 255) red = b;
                ASSERT_NE(red, nullptr);
                QWidget *field = red;
                if (change) {
                    red->setFocus(Qt::TabFocusReason);
                    test::UserKey(red, Qt::Key_A, Qt::ControlModifier);
                    for (char c : std::string("200")) test::UserKey(red, Qt::Key(c));
                }
                QPointer<QDialog> alive(d);
                switch (leave) {
                case ClickOk: {
                    QPushButton *ok = nullptr;
                    for (auto *box : d->findChildren<QDialogButtonBox *>())
                        if (QPushButton *b = box->button(QDialogButtonBox::Ok); b && b->isVisible()) ok = b;
                    ASSERT_NE(ok, nullptr);
                    test::UserClick(ok);
                    break;
                }
                case Enter: test::UserKey(field, Qt::Key_Return); break;
                case Esc: test::UserKey(field, Qt::Key_Escape); break;
                case Close: d->close(); break;
                }
                QApplication::processEvents();
                left = !alive || !alive->isVisible();
                if (alive && alive->isVisible()) alive->reject();
            });
            const bool confirmed = RealUi().chooseColor(color, nullptr);
            EXPECT_TRUE(left) << "the dialog stayed open";
            EXPECT_EQ(confirmed, leave == ClickOk || leave == Enter);
            EXPECT_EQ(color, confirmed && change ? QColor(200, 0x20, 0x30) : start) << color.name().toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

// A report handed to a service for its preview reaches that service (its
// preview window then asks through it); the real one has no frame for windows.
TEST(Ui, AShownReportReachesTheServiceThatShowedIt)
{
    test::FakeUi ui;
    ui.realReports = true;
    QObject report;
    const Ui *seen = nullptr;
    EXPECT_TRUE(ui.showReport(report, [&] {
        seen = &UiOf(&report);
        return true;
    }));
    EXPECT_EQ(seen, &ui);
    EXPECT_TRUE(RealUi().showReport(report, [&] {
        seen = &UiOf(&report);
        return true;
    }));
    EXPECT_EQ(seen, &RealUi());
    QWidget window;
    EXPECT_FALSE(RealUi().showInFrame(window));
    EXPECT_FALSE(ui.showInFrame(window));
    ui.onFrame = [](QWidget &) { return true; };
    EXPECT_TRUE(ui.showInFrame(window));
}

// Presses the button with `text` of the box that is open, once it is.
void pressLater(const QString &text, QString *seenTitle, QString *seenText, QStringList *seenButtons)
{
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) { pressLater(text, seenTitle, seenText, seenButtons); return; }
        *seenTitle = box->windowTitle();
        *seenText = box->text();
        QPushButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            *seenButtons << b->text();
            if (b->text() == text) target = qobject_cast<QPushButton *>(b);
        }
        if (target) QTest::mouseClick(target, Qt::LeftButton);
        else box->reject();
    });
}

TEST(Ui, RealBoxShowsRussianButtonsAndReturnsThePressedOne)
{
    struct Case { MsgKind kind; MsgButtons buttons; const char *press; ModalResult want; } cases[] = {
        {MsgKind::Warning, MsgButtons::YesNoCancel, "Нет", ModalResult::No},
        {MsgKind::Confirmation, MsgButtons::RetryCancel, "Повторить", ModalResult::Retry},
        {MsgKind::Confirmation, MsgButtons::YesNo, "Да", ModalResult::Yes},
        {MsgKind::Information, MsgButtons::Ok, "ОК", ModalResult::Ok},
    };
    for (const Case &c : cases) {
        QString title, text;
        QStringList buttons;
        pressLater(QString::fromUtf8(c.press), &title, &text, &buttons);
        EXPECT_EQ(MessageBox(c.kind, "строка 1\rстрока 2", c.buttons), c.want) << c.press;
        EXPECT_EQ(title, MessageCaption(c.kind));
        EXPECT_EQ(text, "строка 1\nстрока 2");
        buttons.sort();
        QStringList want = MessageButtonTexts(c.buttons);
        want.sort();
        EXPECT_EQ(buttons, want);
    }
}

// A box over a window, with a short title and a long text: never fixed,
// before it shows, to a size its contents do not fit in (made on the screen
// so, a window manager answering late left it a strip of its title's width
// with its buttons out of reach); shown whole with every button inside it,
// and a click on its button answers it.
TEST(Ui, ARealBoxGoesOnTheScreenWholeAndItsButtonAnswersIt)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    struct Shown : QObject
    {
        QString fault;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *box = qobject_cast<QMessageBox *>(o);
            if (box && e->type() == QEvent::Show && box->minimumSize() == box->maximumSize() && box->layout() &&
                (box->height() < box->layout()->minimumSize().height() ||
                 box->width() < box->layout()->minimumSize().width()))
                fault = QStringLiteral("fixed at %1x%2 before it was laid out").arg(QString::number(box->width()), QString::number(box->height()));
            return false;
        }
    } shown;
    QString fault;
    bool seen = false;
    std::function<void()> poll = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, poll);
            return;
        }
        seen = true;
        QPushButton *no = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            const QRect r(b->mapTo(box, QPoint()), b->size());
            if (r.isEmpty() || !box->rect().contains(r)) fault += b->text() + QStringLiteral(" out of the box ");
            if (b->text() == QStringLiteral("Нет")) no = qobject_cast<QPushButton *>(b);
        }
        if (no) QTest::mouseClick(no, Qt::LeftButton);
        QTimer::singleShot(200, box, [box] { box->reject(); });
    };
    qApp->installEventFilter(&shown);
    QTimer::singleShot(0, poll);
    const ModalResult r = RealUi().ask(MsgKind::Warning,
                                       QStringLiteral("Необходимо указать значение поля \"Длина\".\n\n"
                                                      "Строку базы остатков нельзя сохранить в таком виде.\n"
                                                      "Отменить изменения в этой строке и продолжить закрытие?"),
                                       MsgButtons::YesNo, &owner);
    qApp->removeEventFilter(&shown);
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown.fault, QString());
    EXPECT_EQ(fault, QString());
    EXPECT_EQ(r, ModalResult::No);
}

TEST(Ui, BoxUnderWaitCursorShowsArrowAndRestoresIt)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape during = Qt::WaitCursor;
    QTimer::singleShot(0, [&] {
        during = QApplication::overrideCursor()->shape();
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) box->reject();
    });
    ShowInformation("x");
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

TEST(Ui, FolderChooserCancelGivesEmptyPath)
{
    QWidget window;
    test::FakeUi ui;
    AttachUi(&window, &ui);
    QString folder = "stale";
    ui.onFolder = [](const QString &, const QString &, QString &f) {
        f = "/tmp/partial";
        return false;
    };
    EXPECT_FALSE(BrowseForFolder("Выберите папку", QString(), folder, &window));
    EXPECT_TRUE(folder.isEmpty());
    ui.onFolder = [](const QString &title, const QString &, QString &f) {
        f = "/data/" + title;
        return true;
    };
    EXPECT_TRUE(BrowseForFolder("base", QString(), folder, &window));
    EXPECT_EQ(folder, "/data/base");
}

// A real box whose parent window is deleted while the box's loop runs (a
// deleteLater that lands there, say): the box goes with its parent, no answer
// comes back, and nothing frees memory it does not own.
TEST(Ui, RealBoxWhoseParentDiesInsideItsLoop)
{
    struct Case { bool later; } cases[] = {{false}, {true}};
    for (const Case &c : cases) {
        QPointer<QWidget> window = new QWidget;
        window->show();
        QPointer<QMessageBox> seen;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (c.later) window->deleteLater();
            else delete window.data();
        });
        EXPECT_EQ(RealUi().warn("Сохранить?", MsgButtons::YesNoCancel, window), ModalResult::None);
        QApplication::processEvents();
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(seen.isNull());
    }
}

// A real box of every kind with a short text is as wide as its title needs
// (the title in bold and the frame's icon and buttons), and keeps that width
// while it is open: its own sizing does not take it back, nor does it keep
// sizing itself.
TEST(Ui, ARealBoxIsAsWideAsItsTitle)
{
    for (const MsgKind kind : {MsgKind::Confirmation, MsgKind::Warning, MsgKind::Error, MsgKind::Information}) {
        int width = -1, later = -1, layouts = 0, need = 0;
        QString title;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            QFont bold = box->font();
            bold.setBold(true);
            need = QFontMetrics(bold).horizontalAdvance(title) + 140;
            width = box->width();
            struct Count : QObject
            {
                int *n;
                Count(int *n, QObject *parent) : QObject(parent), n(n) {}
                bool eventFilter(QObject *, QEvent *e) override
                {
                    if (e->type() == QEvent::LayoutRequest) ++*n;
                    return false;
                }
            };
            box->installEventFilter(new Count(&layouts, box));   // goes with the box
            QTest::qWait(300);
            later = box->width();
            box->reject();
        });
        RealUi().ask(kind, QStringLiteral("Да?"), MsgButtons::Ok, nullptr);
        EXPECT_FALSE(title.isEmpty());
        EXPECT_GE(width, need) << title.toStdString();
        EXPECT_EQ(later, width) << title.toStdString();
        EXPECT_LT(layouts, 5) << title.toStdString() << ": the box keeps sizing itself";
    }
}

} // namespace

TEST(Ui, BusyCursorNests)
{
    ASSERT_EQ(kv::BusyCursorDepth(), 0);
    kv::EndBusyCursor();   // unmatched: nothing
    EXPECT_EQ(kv::BusyCursorDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    kv::BeginBusyCursor();
    kv::BeginBusyCursor();
    kv::EndBusyCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    kv::EndBusyCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(kv::BusyCursorDepth(), 0);
}

TEST(Ui, BusyCursorGuardEndsWithItsScope)
{
    {
        kv::BusyCursor outer;
        kv::BusyCursor inner;
        EXPECT_EQ(kv::BusyCursorDepth(), 2);
    }
    EXPECT_EQ(kv::BusyCursorDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A dialog whose contents need more than its title keeps the width its
// layout asks, a fixed one and one resized narrower too, and follows its
// contents when they grow after it was fitted (texts loaded as it shows).
TEST(Ui, DialogsStayAsWideAsTheirContents)
{
    struct Case { int fixed; int resized; };
    for (const Case &c : {Case{0, 0}, Case{0, 200}, Case{260, 0}}) {
        QDialog d;
        d.setWindowTitle(QStringLiteral("Да"));
        auto *lay = new QVBoxLayout(&d);
        auto *wide = new QLabel(QString(60, QLatin1Char('W')), &d);
        lay->addWidget(wide);
        if (c.fixed) d.setFixedSize(c.fixed, 80);
        if (c.resized) d.resize(c.resized, 80);
        kv::FitWindowTitle(d);
        const int contents = d.minimumSizeHint().width();
        ASSERT_GT(contents, 300);
        EXPECT_GE(d.minimumWidth(), contents) << c.fixed << " " << c.resized;
        d.show();
        QCoreApplication::processEvents();
        EXPECT_GE(d.width(), contents) << c.fixed << " " << c.resized;
        wide->setText(QString(90, QLatin1Char('W')));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_GE(d.width(), d.minimumSizeHint().width()) << c.fixed << " " << c.resized;
        EXPECT_GE(wide->width(), wide->minimumSizeHint().width()) << c.fixed << " " << c.resized;
    }
}

// Frame margins a window manager can have; none negative, none of a
// window's size (what Qt reports while a window is still being framed).
TEST(Ui, OnlyAFrameThatCanBeRealIsPlausible)
{
    struct Case { QMargins m; bool plausible; };
    for (const Case &c : {Case{QMargins(1, 20, 1, 5), true}, Case{QMargins(8, 31, 8, 8), true},
                          Case{QMargins(), false}, Case{QMargins(0, 0, -501, -324), false},
                          Case{QMargins(-1, 20, 1, 5), false}, Case{QMargins(1, 20, 501, 324), false},
                          Case{QMargins(1, 400, 1, 5), false}, Case{QMargins(0, 128, 0, 0), true}}) {
        EXPECT_EQ(kv::PlausibleFrame(c.m), c.plausible)
            << c.m.left() << "," << c.m.top() << "," << c.m.right() << "," << c.m.bottom();
    }
}

// A dialog narrower than its title grows to hold it with the frame's
// buttons; a wider one and a fixed one keep or widen their size as needed.
TEST(Ui, DialogsWidenToShowTheirTitleWhole)
{
    struct Case { const char *title; int fixed; bool grows; };
    const Case cases[] = {
        {"Параметры поступления остатков", 0, true},
        {"Параметры страницы", 120, true},   // a fixed size widens
        {"Да", 0, false},
        {"", 0, false},
    };
    for (const Case &c : cases) {
        QDialog d;
        d.setWindowTitle(QString::fromUtf8(c.title));
        if (c.fixed) d.setFixedSize(c.fixed, 80);
        else d.setMinimumWidth(240);
        const int before = d.minimumWidth();
        kv::FitWindowTitle(d);
        QFont bold = d.font();
        bold.setBold(true);
        EXPECT_EQ(d.minimumWidth() > before, c.grows) << c.title;
        if (c.grows) {
            EXPECT_GE(d.minimumWidth(), QFontMetrics(bold).horizontalAdvance(d.windowTitle()) + 140) << c.title;
            if (c.fixed) {
                EXPECT_EQ(d.maximumWidth(), d.minimumWidth()) << c.title;
            }
        }
    }
    // A window that shows no title bar is not widened to a title it never shows.
    for (Qt::WindowFlags flags : {Qt::WindowFlags(Qt::Popup), Qt::Dialog | Qt::FramelessWindowHint,
                                  Qt::WindowFlags(Qt::ToolTip), Qt::Tool | Qt::FramelessWindowHint}) {
        QDialog bare(nullptr, flags);
        bare.setWindowTitle(QStringLiteral("Изменение количества"));
        bare.setMinimumWidth(60);
        kv::FitWindowTitle(bare);
        EXPECT_EQ(bare.minimumWidth(), 60) << int(flags);
    }
    // A title longer than the screen: the window stays as wide as the screen.
    QDialog d;
    d.setWindowTitle(QString(2000, QChar(0x0416)));
    kv::FitWindowTitle(d);
    ASSERT_NE(d.screen(), nullptr);
    EXPECT_LE(d.minimumWidth(), d.screen()->availableGeometry().width());
    EXPECT_GT(d.minimumWidth(), 240);
}

// Both font dialogs: a size the program cannot hold (the dialog's own size
// field takes up to 512), none ("0", nothing) or a fraction, typed and
// confirmed with OK or Enter, is told in the real box with the size named
// and its field focused; the dialog stays with the text as typed (never a
// key dropped: "10,5" is not 105), and the size typed next (72) is the one
// confirmed, never 255 or the size the dialog had in silence.
TEST(Ui, AFontSizeBeyondWhatTheProgramHoldsIsTold)
{
    const struct
    {
        const char *typed, *told;
    } sizes[] = {{"300", "Размер\nВведите число от 1 до 255."},
                 {"0", "Размер\nВведите число от 1 до 255."},
                 {"", "Размер\nВведите число от 1 до 255."},
                 {"10,5", "Размер\nВведите целое число от 1 до 255."},
                 {"150126", "Размер\nВведите число от 1 до 255."}};
    for (const auto &typed : sizes)
    for (bool withColor : {true, false}) {
        for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_unknown}) {
            SCOPED_TRACE(std::string(withColor ? "with the colour" : "plain")
                         + (leave == Qt::Key_Return ? ", Enter" : ", OK clicked") + ", \"" + typed.typed + "\"");
            QFont font(QStringLiteral("Liberation Sans"), 10);
            QColor color(Qt::red);
            QString told, keptText;
            bool stayed = false, sizeFocused = false;
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                d->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(d));
                auto *chooser = qobject_cast<QFontDialog *>(d);
                if (!chooser) chooser = d->findChild<QFontDialog *>();
                ASSERT_NE(chooser, nullptr);
                QLineEdit *size = nullptr;
                for (QLineEdit *e : chooser->findChildren<QLineEdit *>())
                    if (qobject_cast<const QIntValidator *>(e->validator())) size = e;
                ASSERT_NE(size, nullptr);
                QPushButton *ok = nullptr;
                for (auto *box : d->findChildren<QDialogButtonBox *>())
                    if (QPushButton *b = box->button(QDialogButtonBox::Ok); b && b->isVisible()) ok = b;
                ASSERT_NE(ok, nullptr);
                auto typeSize = [&](const QString &s) {
                    test::UserClick(size);
                    test::UserKey(size, Qt::Key_A, Qt::ControlModifier);
                    test::UserKey(size, Qt::Key_Backspace);
                    // Each character as the keyboard sends it, with its text.
                    for (QChar c : s)
                        QTest::sendKeyEvent(QTest::Click, d->windowHandle(), Qt::Key_unknown, c, Qt::NoModifier);
                    QApplication::processEvents();
                };
                auto confirm = [&] {
                    if (leave == Qt::Key_Return) test::UserKey(size, Qt::Key_Return);
                    else test::UserClick(ok);
                };
                typeSize(QString::fromUtf8(typed.typed));
                QPointer<QDialog> alive(d);
                // The box comes inside the confirmation: read and answered from a timer.
                QTimer poll;
                poll.setInterval(5);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    if (!box || !box->isVisible()) return;
                    told = box->text();
                    poll.stop();
                    test::UserClick(box->buttons().first());
                });
                poll.start();
                confirm();
                QApplication::processEvents();
                stayed = alive && alive->isVisible();
                sizeFocused = alive && alive->focusWidget() == size;
                keptText = size->text();
                if (!stayed) return;
                typeSize(QStringLiteral("72"));
                confirm();
                if (alive && alive->isVisible()) alive->reject();
            });
            const bool confirmed =
                withColor ? RealUi().chooseFontAndColor(font, color, nullptr) : RealUi().chooseFont(font, nullptr);
            EXPECT_EQ(told, QString::fromUtf8(typed.told));
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(sizeFocused);
            EXPECT_EQ(keptText, QString::fromUtf8(typed.typed));
            EXPECT_TRUE(confirmed);
            EXPECT_EQ(font.pointSize(), 72);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}
