#pragma once
// The program's real font dialogs inside a test that answers everything else
// with the fake: each font question runs the real dialog (as RealUi shows
// it, with the translators of the test main), and as soon as it is shown a
// user answers it with real keys and clicks: by default one who only looks
// presses its OK button with the mouse. What every dialog showed is kept.
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/userinput.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// The fonts a user keeps: families installed, aliased ("Arial", "Times New
// Roman" and "MS Sans Serif" are drawn in others) and with styles of other
// names (DejaVu's "Book" and "Oblique"), in the four styles, sizes in turn.
struct StoredFont
{
    QString family;
    int size;
    bool bold, italic;
    std::string what() const
    {
        return QStringLiteral("%1 %2%3%4")
            .arg(family)
            .arg(size)
            .arg(QLatin1String(bold ? " bold" : ""), QLatin1String(italic ? " italic" : ""))
            .toStdString();
    }
};

inline std::vector<StoredFont> StoredFonts()
{
    std::vector<StoredFont> all;
    int size = 8;
    for (const char *family : {"Arial", "Times New Roman", "Liberation Sans", "DejaVu Sans", "MS Sans Serif"})
        for (const auto &[bold, italic] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            all.push_back({QLatin1String(family), size, bold, italic});
            size = size == 14 ? 8 : size + 1;
        }
    return all;
}

// How a user answers a font dialog: a size typed into its size field first
// (0: nothing changed), then its OK clicked, Esc or Enter pressed, or the
// window closed as a window manager closes it.
struct FontAnswer
{
    enum Key { ClickOk, Esc, Enter, WindowClose };
    int size = 0;
    Key key = ClickOk;
    bool confirms() const { return key == ClickOk || key == Enter; }
    std::string what() const
    {
        const char *keys[] = {"OK clicked", "Esc", "Enter", "the window closed"};
        return (size ? "size " + std::to_string(size) + " typed, then " : std::string()) + keys[key];
    }
};

// Every answer, unchanged and after a change.
inline std::vector<FontAnswer> FontAnswers()
{
    std::vector<FontAnswer> all;
    for (int size : {0, 14})
        for (FontAnswer::Key key : {FontAnswer::ClickOk, FontAnswer::Esc, FontAnswer::Enter, FontAnswer::WindowClose}) all.push_back({size, key});
    return all;
}

class RealFontDialogs
{
public:
    explicit RealFontDialogs(FakeUi &ui) : m_ui(ui)
    {
        m_ui.onFont = [this](QFont &f) {
            confirmWhenShown();
            return RealUi().chooseFont(f, nullptr);
        };
        m_ui.onFontColor = [this](QFont &f, QColor &c) {
            confirmWhenShown();
            return RealUi().chooseFontAndColor(f, c, nullptr);
        };
    }
    ~RealFontDialogs()
    {
        m_ui.onFont = nullptr;
        m_ui.onFontColor = nullptr;
    }
    RealFontDialogs(const RealFontDialogs &) = delete;
    RealFontDialogs &operator=(const RealFontDialogs &) = delete;

    // The font each dialog opened on (its family, style and size lists).
    std::vector<QFont> shown;
    // How the next dialogs are answered.
    FontAnswer answer;

private:
    void confirmWhenShown(int tries = 200)
    {
        QTimer::singleShot(5, [this, tries] {
            if (!confirmShown() && tries > 0) confirmWhenShown(tries - 1);
        });
    }
    bool confirmShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (!d || !d->isVisible()) continue;
            auto *chooser = qobject_cast<QFontDialog *>(d);
            if (!chooser) chooser = d->findChild<QFontDialog *>();
            if (!chooser) continue;
            shown.push_back(chooser->currentFont());
            if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS")) {   // the screen as the user sees it
                EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
                QTest::qWait(100);
                QApplication::primaryScreen()->grabWindow(0).save(
                    qEnvironmentVariable("KV_DIALOG_SHOTS") + QStringLiteral("font-dialog-%1.png").arg(++m_shots));
            }
            answerShown(d, chooser);
            return true;
        }
        return false;
    }

    void answerShown(QDialog *d, QFontDialog *chooser)
    {
        QPointer<QDialog> dialog(d);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        if (answer.size) {
            QLineEdit *size = nullptr;
            for (QLineEdit *e : chooser->findChildren<QLineEdit *>())
                if (qobject_cast<const QIntValidator *>(e->validator())) size = e;
            if (!size) {
                ADD_FAILURE() << "the font dialog shows no size field";
            } else {
                UserClick(size);
                UserKey(size, Qt::Key_A, Qt::ControlModifier);
                for (QChar c : QString::number(answer.size)) UserKey(size, Qt::Key(c.unicode()));
                EXPECT_EQ(size->text(), QString::number(answer.size));
            }
        }
        switch (answer.key) {
        case FontAnswer::ClickOk: {
            QPushButton *ok = nullptr;
            for (auto *box : d->findChildren<QDialogButtonBox *>())
                if (QPushButton *b = box->button(QDialogButtonBox::Ok); b && b->isVisible()) ok = b;
            if (ok) UserClick(ok);
            else ADD_FAILURE() << "the font dialog shows no OK button";
            break;
        }
        case FontAnswer::Esc: UserKey(d, Qt::Key_Escape); break;
        case FontAnswer::Enter: UserKey(d, Qt::Key_Return); break;
        case FontAnswer::WindowClose: {
            // As the window manager asks it: a close event to the window.
            d->close();
            QApplication::processEvents();
            break;
        }
        }
        if (dialog && dialog->isVisible()) {
            ADD_FAILURE() << "the font dialog stayed open after " << answer.what()
                          << (chooser->isVisible() ? "" : ", its font part hidden");
            dialog->reject();
        }
    }

    FakeUi &m_ui;
    int m_shots = 0;
};

} // namespace kv::test
