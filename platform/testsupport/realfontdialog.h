#pragma once
// The program's real font dialogs inside a test that answers everything else
// with the fake: each font question runs the real dialog (as RealUi shows
// it, with the translators of the test main), and a user who only looks
// presses its OK button with the mouse as soon as it is shown. What every
// dialog showed is kept.
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/userinput.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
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
            for (auto *box : d->findChildren<QDialogButtonBox *>()) {
                QPushButton *ok = box->button(QDialogButtonBox::Ok);
                if (ok && ok->isVisible()) {
                    UserClick(ok);
                    return true;
                }
            }
            d->accept();
            ADD_FAILURE() << "the font dialog shows no OK button";
            return true;
        }
        return false;
    }

    FakeUi &m_ui;
    int m_shots = 0;
};

} // namespace kv::test
