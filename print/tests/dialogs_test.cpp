// The print settings, drawing styles and page margins dialogs, offscreen,
// found by object name.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFontDialog>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include "controls/spinedit.h"
#include "platform/testsupport/userinput.h"
#include "data/settings.h"
#include "data/paths.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/realfontdialog.h"
#include "print/flows/labeldialogs.h"
#include "print/flows/pageform.h"
#include "print/flows/printflow.h"
#include "print/flows/printsetup.h"
#include "print/flows/printsetupadv.h"
#include "widgets/colorcombo.h"
#include "widgets/outlooklist.h"

using namespace kv;
using kv::gw::Color;

namespace {

// Each test gets a fresh temporary folder and settings file, and a fake user interface whose modal
// hook runs `answer`. Without a custom answer, every modal dialog is cancelled.
class Dialogs : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    kv::test::FakeUi ui;
    std::function<int(QDialog &)> answer = [](QDialog &d) { d.reject(); return d.result(); };

    void SetUp() override
    {
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("Korvalt.ini")));
        // The hook calls `answer` through `this` at run time, so a test can reassign `answer` at
        // any point and the next modal dialog uses the new one.
        ui.onModal = [this](QDialog &d) { return answer(d); };
    }
    TIniFile &ini() { return settings->Ini(); }

    // The styles dialog opened on `page`, its font `button` pressed, then OK.
    std::function<void()> stylesFontOk(const char *button, int page)
    {
        // The inner answer is installed only when the returned closure runs, so many of these
        // closures can be built up front in a case table without overwriting one another.
        return [this, button, page] {
            answer = [button, page](QDialog &dlg) {
                auto &d = static_cast<TfrmPrintSetupAdv &>(dlg);
                d.SetActivePage(page);
                d.findChild<QPushButton *>(QLatin1String(button))->click();
                d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
                return dlg.result();
            };
            // Execute goes through the fake interface's modal hook, which runs the answer
            // installed just above.
            TfrmPrintSetupAdv d(ui, ini());
            EXPECT_TRUE(d.Execute());
        };
    }
    // A label dialog of parts or off-cuts, its font button pressed, closed.
    std::function<void()> labelFontClosed(Paths &paths, bool parts)
    {
        // `paths` is captured by reference and must outlive the closure. The label dialog is
        // shown, not executed, so `answer` plays no part and only the font hooks of the fake
        // interface answer.
        return [this, &paths, parts] {
            const PrintContext ctx{paths, *settings, StatLookups{}, ui};
            std::unique_ptr<TfrmPrintLabel> d;
            if (parts) d = std::make_unique<TfrmPrintDetalsLabel>(ctx);
            else d = std::make_unique<TfrmPrintScrapsLabel>(ctx);
            d->show();
            d->bbFont->click();
            d->bbCancel->click();   // closing in any way writes the keys
        };
    }

    // A missing child records a failure naming it, and the null pointer is still returned.
    template <class T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // The variable's value is joined directly to the name, so it must end with a path separator if
    // it names a folder.
    static void shot(QWidget &w, const char *name)
    {
        if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS")) {
            w.adjustSize();
            w.grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") + QLatin1String(name) + QStringLiteral(".png"));
        }
    }
};

// The setup dialog as the print road opens it: maps 2 to 4 visible, the third current.
struct OpenedSetup
{
    TfrmPrintSetup d;
    OpenedSetup(Ui &ui, TIniFile &ini) : d(ui, ini)
    {
        // These must be set before FormShow, which sets up the page range and the "current" choice
        // from them.
        d.FirstMap = 2, d.LastMap = 4, d.CurrentMap = 3;
        d.FormShow();
    }
};

} // namespace

TEST_F(Dialogs, PrintSetupOpensWithTheDefaultsAndEveryStateSet)
{
    OpenedSetup s(ui, ini());
    TfrmPrintSetup &d = s.d;
    shot(d, "printsetup");
    EXPECT_TRUE(child<QRadioButton>(d, "rbOneMap")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(d, "rbAllPages")->isChecked());
    for (const char *name : {"cbxMillsStat", "cbxTotalWaste", "cbxUsefulWaste", "cbxUselessWaste", "cbxDetalsStat",
                             "chbDetalsList", "chbShowBorder", "cbBorderCodes", "cbBordersStat"})
        EXPECT_TRUE(child<QCheckBox>(d, name)->isChecked()) << name;
    EXPECT_FALSE(child<QCheckBox>(d, "cbBordersBlack")->isChecked());
    EXPECT_EQ(d.MapFont(), IniFont());
    EXPECT_EQ(child<QLabel>(d, "pnlFont")->text(), QStringLiteral("AaZzДдЯя"));
    // With "one map" chosen, the page range edits, their labels and the repeat count are all
    // disabled.
    for (const char *name : {"edBeginPage", "edEndPage", "lbBefore", "lbAfter", "seMapQuantity"})
        EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
    // With "all pages", the range is the visible maps 2 to 4.
    EXPECT_EQ(d.GetBeginPage(), 2);
    EXPECT_EQ(d.GetEndPage(), 4);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Параметры печати раскроя"));

    // A list switched off in the file: its sub-options are off from the first look.
    ini().WriteBool(kSheetPageParams, QStringLiteral("DetalsList"), false);
    OpenedSetup off(ui, ini());
    for (const char *name : {"chbShowBorder", "cbBorderCodes", "cbBordersStat", "cbBordersBlack"})
        EXPECT_FALSE(child<QWidget>(off.d, name)->isEnabled()) << name;
}

// Each case runs on a fresh dialog with maps 2 to 4 visible and 3 current. Begin 0 and "abc" (read
// as 1) fall below 2 and become 2, end 9 is held to 4, and a begin of 4 past an end of 3 falls
// back to the first map 2.
TEST_F(Dialogs, PrintSetupRangesAreHeldToTheVisibleMaps)
{
    struct Case
    {
        const char *what;
        const char *radio;
        QString begin, end;
        int first, last;
    };
    const Case cases[] = {
        {"all", "rbAllPages", "", "", 2, 4},
        {"current on the third tab", "rbCurrentPage", "", "", 3, 3},
        {"numbers as typed", "rbNumberPages", "3", "4", 3, 4},
        {"begin 0 falls back to the first", "rbNumberPages", "0", "3", 2, 3},
        {"text read as 1, below the first", "rbNumberPages", "abc", "3", 2, 3},
        {"end beyond the last visible", "rbNumberPages", "2", "9", 2, 4},
        {"end before begin", "rbNumberPages", "4", "3", 2, 3},
    };
    for (const Case &c : cases) {
        OpenedSetup s(ui, ini());
        TfrmPrintSetup &d = s.d;
        // Choosing a range radio enables the edits the number cases type into.
        child<QRadioButton>(d, c.radio)->click();
        if (!c.begin.isEmpty()) {
            child<QLineEdit>(d, "edBeginPage")->setText(c.begin);
            child<QLineEdit>(d, "edEndPage")->setText(c.end);
        }
        // OK holds the numbers as well, without the edits losing the focus first.
        child<QPushButton>(d, "bbOk")->click();
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(d.GetBeginPage(), c.first) << c.what;
        EXPECT_EQ(d.GetEndPage(), c.last) << c.what;
    }
}

TEST_F(Dialogs, PrintSetupWritesEachBoxUnderItsOwnKeyAlsoWhenCancelled)
{
    {
        OpenedSetup s(ui, ini());
        TfrmPrintSetup &d = s.d;
        // Every box is cleared first, so a key read back as true can only come from the one box
        // set again.
        for (QCheckBox *c : d.findChildren<QCheckBox *>()) c->setChecked(false);
        child<QCheckBox>(d, "cbxUsefulWaste")->setChecked(true);
        child<QRadioButton>(d, "rbOtherMap")->click();
        EXPECT_TRUE(child<QWidget>(d, "seMapQuantity")->isEnabled());
        child<TExSpinEdit>(d, "seMapQuantity")->setValue(4);
        EXPECT_EQ(d.GetMapsPerPage(), 4);
        child<QPushButton>(d, "bbCancel")->click();
    }
    // Each default passed to the read is the opposite of the expected value, so a missing key
    // fails the check.
    EXPECT_TRUE(ini().ReadBool(kSheetPageParams, QStringLiteral("UsefulWStat"), false));
    EXPECT_FALSE(ini().ReadBool(kSheetPageParams, QStringLiteral("UselessWStat"), true));
    EXPECT_FALSE(ini().ReadBool(kSheetPageParams, QStringLiteral("MillStat"), true));
    // The rbOtherMap choice is stored as Position 2.
    EXPECT_EQ(ini().ReadInteger(kSheetPageParams, QStringLiteral("Position"), 0), 2);
    EXPECT_EQ(ini().ReadInteger(kSheetPageParams, QStringLiteral("MapQuantity"), 0), 4);
    // Read back into the same boxes: usable and useless off-cuts are not swapped.
    OpenedSetup again(ui, ini());
    EXPECT_TRUE(child<QCheckBox>(again.d, "cbxUsefulWaste")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(again.d, "cbxUselessWaste")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(again.d, "rbOtherMap")->isChecked());
    EXPECT_EQ(again.d.GetMapsPerPage(), 4);
}

TEST_F(Dialogs, PrintSetupListSwitchGovernsItsSubOptions)
{
    OpenedSetup s(ui, ini());
    TfrmPrintSetup &d = s.d;
    // Turning the list off disables all four sub-options, whatever their own states are.
    child<QCheckBox>(d, "chbDetalsList")->click();
    for (const char *name : {"chbShowBorder", "cbBorderCodes", "cbBordersStat", "cbBordersBlack"})
        EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
    child<QCheckBox>(d, "chbDetalsList")->click();
    child<QCheckBox>(d, "chbShowBorder")->click();   // edges off: codes and totals follow
    EXPECT_TRUE(child<QWidget>(d, "chbShowBorder")->isEnabled());
    for (const char *name : {"cbBorderCodes", "cbBordersStat", "cbBordersBlack"})
        EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
}

TEST_F(Dialogs, PrintSetupFontAndStylesButtons)
{
    OpenedSetup s(ui, ini());
    TfrmPrintSetup &d = s.d;
    // Returning true means the font dialog was confirmed with the font as changed here.
    ui.onFont = [](QFont &f) {
        f.setFamily(QStringLiteral("Liberation Serif"));
        f.setPointSize(14);
        return true;
    };
    child<QPushButton>(d, "bbFont")->click();
    EXPECT_EQ(d.MapFont().size, 14);
    bool advanced = false;
    // The styles dialog is recognised by its type; rejecting it leaves the styles unwritten.
    answer = [&](QDialog &dlg) {
        advanced = qobject_cast<TfrmPrintSetupAdv *>(&dlg) != nullptr;
        dlg.reject();
        return dlg.result();
    };
    child<QPushButton>(d, "bbAdvanced")->click();
    EXPECT_TRUE(advanced);
    child<QPushButton>(d, "bbOk")->click();
    // OK writes the map font under kSheetPageParams, and the name comes back as the family chosen
    // above.
    IniFont stored;
    ReadFontFromIni(ini(), kSheetPageParams, QStringLiteral("MapFont"), stored);
    EXPECT_EQ(stored.name, QStringLiteral("Liberation Serif"));
}

TEST_F(Dialogs, StylesDialogPagesAndDefaults)
{
    struct Case { int stored; const char *page; };
    // 0 and 3 open their own pages; 7 is past the last page and opens on the parts page, like 0.
    for (const Case c : {Case{0, "tshDetals"}, Case{3, "tshLostScraps"}, Case{7, "tshDetals"}}) {
        ini().WriteInteger(kPrnSetupAdv, QStringLiteral("CurrentPage"), c.stored);
        TfrmPrintSetupAdv d(ui, ini());
        // The default answer cancels; the open page was already chosen from CurrentPage when the
        // dialog opened.
        d.Execute();   // answered with Cancel
        EXPECT_EQ(d.PageControl->currentWidget()->objectName(), QLatin1String(c.page)) << c.stored;
        if (c.stored == 0) {
            shot(d, "printsetupadv");
            for (const char *name : {"cbDetalDraw", "cbMillDraw", "cbScrapDraw", "cbLostScrapDraw", "cbDetalTitle",
                                     "cbDetalDim", "cbDetalTruncText"})
                EXPECT_TRUE(child<QCheckBox>(d, name)->isChecked()) << name;
            // White fill and black outline for parts by default.
            EXPECT_EQ(child<TgwColorCombo>(d, "cbxDetalBrushColor")->SelectedColor(), 0xFFFFFFu);
            EXPECT_EQ(child<TgwColorCombo>(d, "cbxDetalPenColor")->SelectedColor(), 0u);
            // No colour is "<Нет>", first in every list of the dialog.
            for (TgwColorCombo *combo : d.findChildren<TgwColorCombo *>()) {
                EXPECT_EQ(combo->ColorList()->GetItemName(0), QStringLiteral("<Нет>")) << combo->objectName().toStdString();
                EXPECT_EQ(combo->ColorToName(kv::gw::clNone), QStringLiteral("<Нет>"));
            }
            EXPECT_EQ(child<QComboBox>(d, "cbxDetalBrushStyle")->currentIndex(), 0);
            EXPECT_EQ(child<QComboBox>(d, "cbxDetalBrushStyle")->count(), 8);
            EXPECT_EQ(child<QComboBox>(d, "cbxMillPenStyle")->count(), 6);
            EXPECT_EQ(child<TExSpinEdit>(d, "seMillPenWidth")->Value(), 1);
        }
    }
    // Clicking an item of the list shows its page.
    TfrmPrintSetupAdv d(ui, ini());
    d.Execute();
    // The second item of the list is the mills page.
    d.OutlookListItemClick(d.OutlookList, d.OutlookList->Items()->Item(1));
    EXPECT_EQ(d.PageControl->currentWidget()->objectName(), QStringLiteral("tshMills"));
}

// Every colour combo of the styles dialog has the ellipsis button: every road
// that opens a combo (its button, a click on its text, Alt+Down, Alt+Up, a
// double click) opens the colour dialog, once, and never the list of named
// colours; the colour chosen there is the combo's, its style samples take
// it, and OK writes it. Down alone steps to the next named colour.
TEST_F(Dialogs, StylesDialogEveryRoadThatOpensAColourComboOpensTheColourDialog)
{
    using namespace kv::test;
    enum class Road { Button, TextClick, AltDown, AltUp, DoubleClick };
    const std::pair<Road, const char *> roads[] = {{Road::Button, "the button"},
                                                   {Road::TextClick, "a click on the text"},
                                                   {Road::AltDown, "Alt+Down"},
                                                   {Road::AltUp, "Alt+Up"},
                                                   {Road::DoubleClick, "a double click"}};
    int colourDialogs = 0, combos = 0;
    QColor next;
    Color brush = 0, pen = 0, stepped = 0;
    // Colour dialogs are counted, given `next` and accepted without being shown. Any other modal
    // dialog is the styles dialog, which is shown and activated so that real input events reach
    // it.
    answer = [&](QDialog &dlg) {
        if (auto *colours = qobject_cast<QColorDialog *>(&dlg)) {
            ++colourDialogs;
            colours->setCurrentColor(next);
            return int(QDialog::Accepted);
        }
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto &styles = static_cast<TfrmPrintSetupAdv &>(dlg);
        // Each opening gets a colour of its own, (shade, 2 x shade, 3 x shade), so a combo that
        // kept an earlier colour fails the comparison. The 7 combos with 5 roads each make 35
        // openings, so the last is (35, 70, 105), still below 256.
        int shade = 1;
        for (int page = 0; page < 4; ++page) {
            styles.SetActivePage(page);
            QApplication::processEvents();
            for (TgwColorCombo *combo : dlg.findChildren<TgwColorCombo *>()) {
                // Only the combos on the current page are visible, so each of the seven is counted
                // on exactly one page.
                if (!combo->isVisible()) continue;
                ++combos;
                EXPECT_EQ(combo->ButtonStyle(), gw::cbsEllipsis) << combo->objectName().toStdString();
                for (const auto &[road, name] : roads) {
                    SCOPED_TRACE(combo->objectName().toStdString() + " / " + name);
                    next = QColor(shade, 2 * shade, 3 * shade);
                    ++shade;
                    const int before = colourDialogs;
                    switch (road) {
                    case Road::Button: UserClick(combo->Button()); break;
                    case Road::TextClick: UserClick(combo); break;
                    case Road::AltDown: combo->setFocus(); UserKey(combo, Qt::Key_Down, Qt::AltModifier); break;
                    case Road::AltUp: combo->setFocus(); UserKey(combo, Qt::Key_Up, Qt::AltModifier); break;
                    case Road::DoubleClick:
                        // A window-level double click takes window coordinates, hence the combo's
                        // centre mapped into the dialog.
                        QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {},
                                           combo->mapTo(&dlg, combo->rect().center()));
                        break;
                    }
                    QTest::qWait(20);   // the dialog opens once the press or key is over
                    EXPECT_FALSE(combo->IsDroppedDown());
                    EXPECT_FALSE(combo->ColorList()->isVisible());
                    EXPECT_EQ(colourDialogs, before + 1);
                    // The chosen QColor and the combo's colour are compared as the same red, green
                    // and blue.
                    EXPECT_EQ(combo->SelectedColor(), gw::rgb(next.red(), next.green(), next.blue()));
                }
                if (combo->objectName() == QLatin1String("cbxDetalBrushColor")) {
                    brush = combo->SelectedColor();
                    // The style samples take the new colour.
                    auto *fillStyle = dlg.findChild<QComboBox *>(QStringLiteral("cbxDetalBrushStyle"));
                    // Item 0 of the fill styles is the solid sample, read at its centre to see the
                    // new fill colour.
                    const QImage solid = fillStyle->itemIcon(0).pixmap(fillStyle->iconSize()).toImage();
                    EXPECT_EQ(solid.pixelColor(solid.width() / 2, solid.height() / 2),
                              QColor(next.red(), next.green(), next.blue()));
                }
            }
        }
        // Down alone steps through the named colours: no dialog, no list.
        styles.SetActivePage(0);
        QApplication::processEvents();
        auto *border = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalPenColor"));
        // Starting from black means one Down should give maroon, as checked after Execute.
        border->SetSelectedColor(0);   // black
        border->setFocus();
        const int before = colourDialogs;
        UserKey(border, Qt::Key_Down);
        QTest::qWait(20);
        EXPECT_EQ(colourDialogs, before);
        EXPECT_FALSE(border->IsDroppedDown());
        pen = border->SelectedColor();
        stepped = pen;
        shot(dlg, "printsetupadv_picked");
        UserClick(dlg.findChild<QPushButton *>(QStringLiteral("bbOk")));
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(combos, 7);   // the pen and brush colours of the four pages
    EXPECT_EQ(stepped, gw::rgb(0x80, 0, 0));   // black -> maroon
    const MapPrintStyles s = ReadPrintStyles(ini());
    // The stored colours are ints, hence the casts before comparing with the combo's colours.
    EXPECT_EQ(quint32(s.Detal.Brush.color), brush);
    EXPECT_EQ(quint32(s.Detal.Pen.color), pen);
}

// The colour combos reach the colour dialog by their ellipsis button and by
// a double click on their text: the dialog answered through the user
// interface service gives the colour.
TEST_F(Dialogs, StylesDialogColourCombosOpenTheColourDialog)
{
    using namespace kv::test;
    int colourDialogs = 0;
    QColor next;
    Color viaButton = 0, viaDoubleClick = 0;
    answer = [&](QDialog &dlg) {
        if (auto *colours = qobject_cast<QColorDialog *>(&dlg)) {
            ++colourDialogs;
            colours->setCurrentColor(next);
            return int(QDialog::Accepted);
        }
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto *fill = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalBrushColor"));
        auto *border = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalPenColor"));
        EXPECT_EQ(fill->ButtonStyle(), gw::cbsEllipsis);
        next = QColor(10, 20, 30);
        // The button is clicked the way a user clicks it, unlike the double click below, which
        // goes to the window.
        UserClick(fill->Button());
        EXPECT_FALSE(fill->IsDroppedDown());
        EXPECT_FALSE(fill->Button()->Pressed());   // the button came up again
        viaButton = fill->SelectedColor();
        next = QColor(40, 50, 60);
        QWindow *win = dlg.windowHandle();
        const QPoint at = border->mapTo(&dlg, border->rect().center());
        QTest::mouseDClick(win, Qt::LeftButton, {}, at);
        QTest::qWait(20);   // the dialog opens once the press is over
        EXPECT_FALSE(border->IsDroppedDown());
        viaDoubleClick = border->SelectedColor();
        UserClick(dlg.findChild<QPushButton *>(QStringLiteral("bbOk")));
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(colourDialogs, 2);
    EXPECT_EQ(viaButton, gw::rgb(10, 20, 30));
    EXPECT_EQ(viaDoubleClick, gw::rgb(40, 50, 60));
    const MapPrintStyles s = ReadPrintStyles(ini());
    EXPECT_EQ(quint32(s.Detal.Brush.color), viaButton);
    EXPECT_EQ(quint32(s.Detal.Pen.color), viaDoubleClick);
}

// A colour changed with the keys is a change: the first Esc puts the combo
// back and leaves the dialog open, the second closes it, and nothing is
// written.
TEST_F(Dialogs, StylesDialogEscResetsAColourPickedWithTheKeys)
{
    using namespace kv::test;
    // afterEsc starts at 1, so a reading that never happened cannot pass as black 0.
    bool openAfterFirst = false;
    Color picked = 0, afterEsc = 1;
    answer = [&](QDialog &dlg) {
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto *border = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalPenColor"));
        border->setFocus(Qt::TabFocusReason);
        UserKey(border, Qt::Key_Down);
        picked = border->SelectedColor();
        EXPECT_TRUE(border->Modified());
        UserKey(border, Qt::Key_Escape);
        afterEsc = border->SelectedColor();
        // The first Esc must leave the dialog visible, since it only resets the combo.
        openAfterFirst = dlg.isVisible() && dlg.result() == 0;
        UserKey(border, Qt::Key_Escape);
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    // The second Esc closes the dialog without accepting it.
    EXPECT_FALSE(d.Execute());
    EXPECT_NE(picked, 0u);
    EXPECT_EQ(afterEsc, 0u);   // black, as the dialog opened
    EXPECT_TRUE(openAfterFirst);
    // No section at all means nothing of the dialog was written.
    EXPECT_FALSE(ini().SectionExists(QStringLiteral("PrnSetupAdv")));
}

// Esc returns a colour combo to the colour it was entered with: a colour
// chosen before the combo was left stays, and OK writes it.
TEST_F(Dialogs, StylesDialogEscReturnsToTheColourTheComboWasEnteredWith)
{
    using namespace kv::test;
    Color first = 0, second = 0, afterEsc = 0;
    bool back = false, open = false;
    answer = [&](QDialog &dlg) {
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto *border = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalPenColor"));
        border->setFocus(Qt::TabFocusReason);
        UserKey(border, Qt::Key_Down);   // black -> maroon
        first = border->SelectedColor();
        // Leaving the combo with Tab and coming back with Backtab makes maroon the colour it was
        // entered with, so the later Esc returns to maroon, not to black.
        UserKey(border, Qt::Key_Tab);
        EXPECT_FALSE(border->hasFocus());
        UserKey(border, Qt::Key_Backtab);
        back = border->hasFocus();
        UserKey(border, Qt::Key_Down);   // maroon -> green
        second = border->SelectedColor();
        UserKey(border, Qt::Key_Escape);
        afterEsc = border->SelectedColor();
        open = dlg.isVisible();
        // After Esc, the text shows the name of the colour that was restored.
        EXPECT_EQ(border->text(), border->ColorToName(afterEsc));
        UserClick(dlg.findChild<QPushButton *>(QStringLiteral("bbOk")));
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(first, gw::rgb(0x80, 0, 0));
    EXPECT_TRUE(back);
    EXPECT_EQ(second, gw::rgb(0, 0x80, 0));
    EXPECT_EQ(afterEsc, first);
    EXPECT_TRUE(open);
    // OK stores the colour restored by Esc, not the one reached with the second Down.
    EXPECT_EQ(ReadPrintStyles(ini()).Detal.Pen.color, int(first));
}

// Every colour combo of the four pages, every key that changes a colour
// (clearing with Delete and Backspace among them): the first Esc puts the
// combo back to the colour it was entered with and leaves the dialog open,
// the second closes it, and nothing is written.
TEST_F(Dialogs, StylesDialogEscAfterAnyKeyedChangeResetsOnlyThatCombo)
{
    using namespace kv::test;
    // Every colour red, so that every key has a colour on either side of it.
    MapPrintStyles red = ReadPrintStyles(ini());
    for (MapKindStyle *k : {&red.Detal, &red.Scrap, &red.LostScrap})
        k->Pen.color = k->Brush.color = int(gw::rgb(255, 0, 0));
    red.MillPen.color = int(gw::rgb(255, 0, 0));
    WritePrintStyles(ini(), red);
    // A snapshot of the styles as written, compared whole after each cancelled run.
    const MapPrintStyles stored = ReadPrintStyles(ini());

    struct Combo
    {
        const char *name;
        int page;
    };
    const Combo combos[] = {{"cbxDetalBrushColor", 0},  {"cbxDetalPenColor", 0}, {"cbxMillPenColor", 1},
                            {"cbxScrapBrushColor", 2},  {"cbxScrapPenColor", 2}, {"cbxLostScrapBrushColor", 3},
                            {"cbxLostScrapPenColor", 3}};
    struct Key
    {
        const char *name;
        Qt::Key key;
    };
    const Key keys[] = {{"Delete", Qt::Key_Delete}, {"Backspace", Qt::Key_Backspace}, {"Down", Qt::Key_Down},
                        {"Up", Qt::Key_Up},         {"PageDown", Qt::Key_PageDown},   {"PageUp", Qt::Key_PageUp}};
    // 7 combos by 6 keys make 42 runs, each on a fresh dialog.
    for (const Combo &c : combos) {
        for (const Key &k : keys) {
            const std::string at = std::string(c.name) + " after " + k.name;
            Color changed = 0, afterEsc = 0;
            QString textAfterEsc;
            bool openAfterFirst = false;
            // The answer captures this iteration's locals by reference and is replaced before the
            // next Execute, so it never sees stale ones.
            answer = [&](QDialog &dlg) {
                auto &d = static_cast<TfrmPrintSetupAdv &>(dlg);
                dlg.show();
                dlg.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg)) << at;
                const TgwOutlookListItem *item = d.OutlookList->Items()->Item(c.page);
                // The page is changed by clicking its list item, as a user does, rather than with
                // SetActivePage.
                UserMouse(MouseAct::Click, d.OutlookList, item->ItemRect.center());
                auto *combo = dlg.findChild<TgwColorCombo *>(QLatin1String(c.name));
                EXPECT_TRUE(combo && combo->isVisible()) << at;
                // Returning early keeps a missing combo from being used below; the failure is
                // already recorded.
                if (!combo) return dlg.result();
                combo->setFocus(Qt::TabFocusReason);
                UserKey(combo, k.key);
                changed = combo->SelectedColor();
                UserKey(combo, Qt::Key_Escape);
                afterEsc = combo->SelectedColor();
                textAfterEsc = combo->text();
                openAfterFirst = dlg.isVisible() && dlg.result() == 0;
                UserKey(combo, Qt::Key_Escape);
                return dlg.result();
            };
            TfrmPrintSetupAdv d(ui, ini());
            EXPECT_FALSE(d.Execute()) << at;
            // Each key must really change the colour; otherwise the Esc checks below would prove
            // nothing.
            EXPECT_NE(changed, gw::rgb(255, 0, 0)) << at << ": the key changed nothing";
            EXPECT_EQ(afterEsc, gw::rgb(255, 0, 0)) << at;
            EXPECT_EQ(textAfterEsc, QStringLiteral("Red")) << at;
            EXPECT_TRUE(openAfterFirst) << at << ": the first Esc closed the dialog";
            // The whole styles must compare equal, so Esc and cancel together wrote nothing
            // anywhere.
            EXPECT_TRUE(ReadPrintStyles(ini()) == stored) << at;
        }
    }
}

// A colour cleared with the keys shows as "<Нет>" and is stored as none.
TEST_F(Dialogs, StylesDialogClearedColourIsStoredAsNone)
{
    using namespace kv::test;
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        // Each key starts from the default white fill, so clearing it is a real change.
        ini().EraseSection(QStringLiteral("PrnSetupAdv"));
        QString shown;
        answer = [&](QDialog &dlg) {
            dlg.show();
            dlg.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
            auto *combo = dlg.findChild<TgwColorCombo *>(QStringLiteral("cbxDetalBrushColor"));
            combo->setFocus(Qt::TabFocusReason);
            UserKey(combo, key);
            shown = combo->text();
            // Return confirms the dialog, which writes the cleared colour.
            UserKey(combo, Qt::Key_Return);
            return dlg.result();
        };
        TfrmPrintSetupAdv d(ui, ini());
        EXPECT_TRUE(d.Execute()) << key;
        EXPECT_EQ(shown, QStringLiteral("<Нет>")) << key;
        EXPECT_EQ(ReadPrintStyles(ini()).Detal.Brush.color, int(gw::clNone)) << key;
    }
}

// The seven colour combos show their colour as a bar across the combo up to
// its button, not as a small box beside a name.
TEST_F(Dialogs, StylesDialogColourCombosShowTheColourAsABar)
{
    // Colours in the file hold red in the low byte, so 0x0000FF is red.
    for (const char *kind : {"DetalPen", "DetalBrush", "MillPen", "ScrapPen", "ScrapBrush", "LostScrapPen",
                             "LostScrapBrush"})
        ini().WriteInteger(kPrnSetupAdv, QLatin1String(kind) + "_Color", 0x0000FF);   // red
    int combos = 0;
    answer = [&](QDialog &dlg) {
        auto &d = static_cast<TfrmPrintSetupAdv &>(dlg);
        dlg.show();
        for (int page = 0; page < 4; ++page) {
            d.SetActivePage(page);
            QApplication::processEvents();
            for (TgwColorCombo *combo : d.PageControl->currentWidget()->findChildren<TgwColorCombo *>()) {
                ++combos;
                SCOPED_TRACE(combo->objectName().toStdString());
                // The combo is grabbed, and its red pixels are counted along the row through the
                // middle of the colour box.
                const QImage img = combo->grab().toImage();
                const int y = combo->GetColorBoxRect().center().y();
                int red = 0;
                for (int x = 0; x < img.width(); ++x) red += QColor(img.pixel(x, y)) == QColor(Qt::red);
                // 200 wide within its frame, or up to the button of a narrower combo.
                EXPECT_GE(red, std::min(196, combo->Button()->x() - 12)) << "of " << img.width();
                EXPECT_GT(red, 100);
            }
        }
        shot(dlg, "printsetupadv_bars");
        dlg.reject();
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    d.Execute();
    EXPECT_EQ(combos, 7);
}

TEST_F(Dialogs, StylesDialogNavigatorItemsCarryTheirPictures)
{
    TfrmPrintSetupAdv d(ui, ini());
    // The navigator's pictures are 32 x 32, and item i uses picture i.
    const kv::ImageList *images = d.OutlookList->Images();
    ASSERT_TRUE(images);
    EXPECT_EQ(images->size(), QSize(32, 32));
    QList<QImage> seen;
    for (int i = 0; i < 4; ++i) {
        const TgwOutlookListItem *item = d.OutlookList->Items()->Item(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->ImageIndex(), i) << item->Text().toStdString();
        const QImage img = images->image(i);
        ASSERT_FALSE(img.isNull()) << i;
        // QImage equality compares pixels, so a repeated picture would be found here.
        EXPECT_FALSE(seen.contains(img)) << i;   // a picture of its own
        seen << img;
    }
}

TEST_F(Dialogs, StylesDialogEnablingFollowsTheSwitches)
{
    TfrmPrintSetupAdv d(ui, ini());
    d.Execute();
    // Turning mill drawing off disables the pen colour, style and width.
    child<QCheckBox>(d, "cbMillDraw")->click();
    for (const char *name : {"cbxMillPenColor", "cbxMillPenStyle", "seMillPenWidth"})
        EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
    // After one click on the title, truncation is still usable. After a click on dimensions too,
    // both truncation and the font button are disabled.
    child<QCheckBox>(d, "cbScrapTitle")->click();
    EXPECT_TRUE(child<QWidget>(d, "cbScrapTruncText")->isEnabled());
    child<QCheckBox>(d, "cbScrapDim")->click();
    EXPECT_FALSE(child<QWidget>(d, "cbScrapTruncText")->isEnabled());
    EXPECT_FALSE(child<QWidget>(d, "bbScrapFont")->isEnabled());
    // The drawing switch disables the kind's other controls but stays enabled itself, so it can be
    // turned back on.
    child<QCheckBox>(d, "cbLostScrapDraw")->click();
    for (const char *name : {"cbxLostScrapBrushColor", "cbxLostScrapPenStyle", "cbLostScrapTitle", "bbLostScrapFont"})
        EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QWidget>(d, "cbLostScrapDraw")->isEnabled());
}

TEST_F(Dialogs, StylesDialogWritesOnlyWithOkAndAreaPensStayOneWide)
{
    {
        // This first run is cancelled by the default answer, so the change made after it is never
        // written.
        TfrmPrintSetupAdv d(ui, ini());
        d.Execute();
        child<QCheckBox>(d, "cbDetalDraw")->setChecked(false);
        d.reject();
    }
    EXPECT_FALSE(ini().SectionExists(kPrnSetupAdv));
    answer = [](QDialog &dlg) {
        auto &d = static_cast<TfrmPrintSetupAdv &>(dlg);
        // The part pen asks for 5 in its third field and comes back with 1, while the mill pen
        // keeps 3: only the area kinds are held to one.
        d.SetKindPen(d.Detal, IniPen{0xFF, 2, 5});
        d.SetKindPen(d.Mill, IniPen{0xFF00, 1, 3});
        d.SetKindBrush(d.Scrap, IniBrush{0xFFFFFF, 4});
        // The page open at OK is stored as CurrentPage.
        d.SetActivePage(2);
        d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
        return dlg.result();
    };
    TfrmPrintSetupAdv d(ui, ini());
    EXPECT_TRUE(d.Execute());
    const MapPrintStyles s = ReadPrintStyles(ini());
    EXPECT_EQ(s.CurrentPage, 2);
    EXPECT_EQ(s.Detal.Pen, (IniPen{0xFF, 2, 1}));
    EXPECT_EQ(s.MillPen, (IniPen{0xFF00, 1, 3}));
    EXPECT_EQ(s.Scrap.Brush, (IniBrush{0xFFFFFF, 4}));
}

// Each kind's "&Шрифт" offers the colour with the font; the colour chosen is
// written under the kind's "…Font_Color" key, a cancelled choice leaves it.
TEST_F(Dialogs, StylesDialogFontButtonsChooseTheColourToo)
{
    struct Case
    {
        const char *kind;
        int page;
        bool confirm;
        int stored;
    };
    // The last case cancels the font dialog. The value it expects is the one written by the first
    // case, so a cancelled choice is seen to leave the key.
    const Case cases[] = {
        {"Detal", 0, true, 0x0000FF},
        {"Scrap", 2, true, 0x008000},
        {"LostScrap", 3, true, 0xFF0000},
        {"Detal", 0, false, 0x0000FF},   // kept from the case before
    };
    for (const Case &c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        ui.onFontColor = [&](QFont &, QColor &col) {
            // The stored int is split from the low byte up into red, green and blue; for example,
            // 0x008000 gives (0, 128, 0).
            col = QColor(c.stored & 0xFF, (c.stored >> 8) & 0xFF, (c.stored >> 16) & 0xFF);
            return c.confirm;
        };
        answer = [&](QDialog &dlg) {
            auto &d = static_cast<TfrmPrintSetupAdv &>(dlg);
            d.SetActivePage(c.page);
            d.findChild<QPushButton *>("bb" + kind + "Font")->click();
            d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
            return dlg.result();
        };
        TfrmPrintSetupAdv d(ui, ini());
        EXPECT_TRUE(d.Execute()) << c.kind;
        EXPECT_EQ(ini().ReadInteger(kPrnSetupAdv, kind + "Font_Color", -1), c.stored) << c.kind;
    }
    const MapPrintStyles s = ReadPrintStyles(ini());
    // The whole-styles reader agrees with the raw key for off-cuts.
    EXPECT_EQ(s.Scrap.Font.color, 0x008000);
}

TEST(StyleSamples, WhiteHatchesShowInBlackAndSolidWhiteStaysWhite)
{
    const QSize size(40, 14);
    const QImage solid = TfrmPrintSetupAdv::BrushSample(0, 0xFFFFFF, false, size);
    const QImage cross = TfrmPrintSetupAdv::BrushSample(4, 0xFFFFFF, false, size);
    auto blacks = [](const QImage &img) {
        int n = 0;
        // A 2-pixel margin is skipped, so the sample's frame is not counted as black.
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x) n += QColor(img.pixel(x, y)) == QColor(Qt::black);
        return n;
    };
    EXPECT_EQ(blacks(solid), 0);
    EXPECT_GT(blacks(cross), 20);
    // A pen sample: a line across the middle in the pen's colour; "Нет" draws none.
    const QImage red = TfrmPrintSetupAdv::PenSample(0, 0x0000FF, false, size);
    EXPECT_EQ(QColor(red.pixel(20, 7)), QColor(Qt::red));
    // The sample with no line leaves the middle pixel (20, 7) of the 40 x 14 image white.
    const QImage none = TfrmPrintSetupAdv::PenSample(5, 0x0000FF, false, size);
    EXPECT_EQ(QColor(none.pixel(20, 7)), QColor(Qt::white));
}

TEST_F(Dialogs, PageMarginsComeBackOnlyWithOkAndStayWithinTheirLimit)
{
    TPageForm form(ui);
    shot(form, "pageform");
    // The array order, as the checks below show: m[0] left, m[2] top, m[3] bottom, m[1] untouched.
    int m[4] = {5, 6, 7, 8};
    answer = [](QDialog &d) {
        auto &f = static_cast<TPageForm &>(d);
        f.LeftFld->setText(QStringLiteral("250"));
        d.reject();
        return d.result();
    };
    // A cancelled dialog returns false and leaves the array as it was, even with 250 typed.
    EXPECT_FALSE(form.Edit(m));
    EXPECT_EQ(m[0], 5);
    EXPECT_EQ(m[3], 8);
    // A margin typed beyond its limit is refused at OK with the field's range;
    // corrected, it is taken.
    answer = [this](QDialog &d) {
        auto &f = static_cast<TPageForm &>(d);
        EXPECT_EQ(f.TopFld->Value(), 7);
        f.LeftFld->setText(QStringLiteral("250"));
        f.BottomFld->setText(QStringLiteral("12"));
        {
            // Records the message boxes shown while it lives; the boxes count is checked inside
            // that scope.
            kv::test::ScopedAnswers boxes(ui);
            f.BBOk->click();
            // The refusal keeps the dialog open, so it is not accepted.
            EXPECT_EQ(d.result(), QDialog::Rejected);
            EXPECT_EQ(boxes.shown().size(), 1u);
            if (!boxes.shown().empty()) {
                EXPECT_EQ(boxes.shown()[0].text, "Введите число от 0 до 100.");
            }
        }
        f.LeftFld->setText(QStringLiteral("100"));
        f.BBOk->click();
        return d.result();
    };
    EXPECT_TRUE(form.Edit(m));
    // All fields are taken only at the accepted OK: left 100, bottom 12, and the untouched ones as
    // they were.
    EXPECT_EQ(m[0], 100);
    EXPECT_EQ(m[1], 6);
    EXPECT_EQ(m[3], 12);
}

// A margin or a map repeat count typed beyond its limit, left by a mouse
// click on the dialog's button, by Tab (then the click) or by Enter: refused
// with the field's range on every road, the text kept; within the limit it
// is taken as typed.
TEST_F(Dialogs, MarginsAndRepeatCountsTypedBeyondTheirLimitAreRefusedOnEveryRoad)
{
    enum class Road { Mouse, Tab, Enter };
    struct Case
    {
        const char *what;
        std::function<QDialog *()> make;
        const char *field, *ok;
        const char *inRange, *bound, *beyond, *below;
        QString range;
    };
    // The margins take 0 to 100 and the repeat count 1 to 5. Each case types a value inside, one
    // on the bound, one past it and one below.
    const Case cases[] = {
        {"page margins", [this] { return new TPageForm(ui); }, "LeftFld", "BBOk", "12", "100", "101", "-1",
         "Введите число от 0 до 100."},
        {"map repeat count",
         [this] {
             auto *d = new TfrmPrintSetup(ui, ini());
             d->FirstMap = 1, d->LastMap = 3, d->CurrentMap = 1;
             d->FormShow();
             d->findChild<QRadioButton *>(QStringLiteral("rbOtherMap"))->click();
             return d;
         },
         "seMapQuantity", "bbOk", "3", "5", "6", "0", "Введите число от 1 до 5."},
    };
    for (const Case &c : cases) {
        for (Road road : {Road::Mouse, Road::Tab, Road::Enter}) {
            for (const char *typed : {c.inRange, c.bound, c.beyond, c.below}) {
                SCOPED_TRACE(std::string(c.what) + " / road " + std::to_string(int(road)) + " / " + typed);
                // Compares pointers, which works because `typed` comes from those very fields.
                const bool taken = typed == c.inRange || typed == c.bound;
                std::unique_ptr<QDialog> d(c.make());
                // Attached to the fake interface so that the boxes the dialog shows are the ones
                // ScopedAnswers counts below.
                kv::AttachUi(d.get(), &ui);
                // Rejected is set first, so an acceptance shows up as a change of result.
                d->setResult(QDialog::Rejected);
                d->show();
                d->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
                auto *field = child<TExSpinEdit>(*d, c.field);
                auto *ok = child<QPushButton>(*d, c.ok);
                ASSERT_TRUE(field && ok);
                // The click, select-all, Backspace and typed keys replace the text through real
                // input events.
                QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Backspace);
                QTest::keyClicks(field, QString::fromLatin1(typed));
                kv::test::ScopedAnswers boxes(ui);
                bool stayed = false;
                switch (road) {
                case Road::Mouse: QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center()); break;
                case Road::Tab:
                    QTest::keyClick(field, Qt::Key_Tab);
                    stayed = field->hasFocus();
                    if (d->isVisible()) QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                    break;
                case Road::Enter: QTest::keyClick(field, Qt::Key_Return); break;
                }
                QApplication::processEvents();
                EXPECT_EQ(field->text(), QString::fromLatin1(typed));
                if (taken) {
                    EXPECT_TRUE(boxes.shown().empty());
                    EXPECT_EQ(d->result(), QDialog::Accepted);
                    EXPECT_EQ(field->IntValue(), QString::fromLatin1(typed).toInt());
                    continue;
                }
                // Tab refuses once when focus tries to leave, and the OK click then refuses again,
                // so that road shows two boxes.
                const size_t expected = road == Road::Tab ? 2 : 1;
                ASSERT_EQ(boxes.shown().size(), expected);
                for (const auto &b : boxes.shown()) EXPECT_EQ(b.text, c.range);
                EXPECT_EQ(d->result(), QDialog::Rejected);
                // After a refusal the field has the focus again, ready for a correction.
                EXPECT_TRUE(field->hasFocus());
                if (road == Road::Tab) {
                    EXPECT_TRUE(stayed);
                }
            }
        }
    }
}

// A font button confirmed without a change, as a user does who only looks:
// the dialog is offered the family the stored name is drawn in, and the
// stored name comes back as it was, not as the family the dialog shows.
TEST_F(Dialogs, EveryFontButtonConfirmedUnchangedKeepsTheStoredName)
{
    QTemporaryDir folder;
    // A separate folder for the label dialogs' paths, which must outlive the label closures that
    // hold them by reference.
    Paths paths(folder.path());
    struct Case
    {
        const char *what;
        const char *section, *key, *stored;
        std::function<void()> press;   // opens the dialog, presses its font button, OK
    };
    auto styles = [this](const char *button, int page) { return stylesFontOk(button, page); };
    auto label = [this, &paths](bool parts) { return labelFontClosed(paths, parts); };
    const Case cases[] = {
        {"print settings", "Sheet_Page_Params", "MapFont_Name", "Arial",
         [this] {
             OpenedSetup s(ui, ini());
             s.d.bbFont->click();
             s.d.bbOk->click();
         }},
        {"styles, parts", "PrnSetupAdv", "DetalFont_Name", "Arial", styles("bbDetalFont", 0)},
        {"styles, off-cuts", "PrnSetupAdv", "ScrapFont_Name", "Times New Roman", styles("bbScrapFont", 2)},
        {"styles, waste", "PrnSetupAdv", "LostScrapFont_Name", "Ms Sans Serif", styles("bbLostScrapFont", 3)},
        {"part labels", "Print_Detals_Label", "Font_Name", "Ms Sans Serif", label(true)},
        {"off-cut labels", "Print_Scraps_Label", "Font_Name", "Arial", label(false)},
    };
    QStringList offered;
    // Both font hooks record the family the dialog was offered and confirm without a change, so
    // each button is answered whichever hook it uses.
    ui.onFont = [&](QFont &f) {
        offered << f.family();
        return true;
    };
    ui.onFontColor = [&](QFont &f, QColor &) {
        offered << f.family();
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString stored = QString::fromLatin1(c.stored);
        ini().WriteString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), stored);
        offered.clear();
        c.press();
        // Exactly one dialog was opened, and it was offered the family the stored name is drawn
        // in.
        EXPECT_EQ(offered, QStringList{DrawnFontFamily(stored)});
        EXPECT_EQ(ini().ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString()), stored);
        // The bytes of the file: the key's line under its section, as stored.
        QFile file(dir.filePath(QStringLiteral("Korvalt.ini")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The section's bytes run from its "[name]" line to the next line starting with "[". The
        // key must sit there on a CRLF-ended line with its value written byte for byte.
        const qsizetype at = bytes.indexOf(QByteArray("[") + c.section + "]\r\n");
        ASSERT_GE(at, 0);
        const qsizetype next = bytes.indexOf("\r\n[", at + 1);
        const QByteArray section = bytes.mid(at, next < 0 ? -1 : next - at);
        EXPECT_TRUE(section.contains(QByteArray("\r\n") + c.key + "=" + c.stored + "\r\n")) << section.toStdString();
    }
    // The aliases are drawn in their metric-compatible fonts, which the dialog can select.
    EXPECT_EQ(DrawnFontFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(DrawnFontFamily(QStringLiteral("Times New Roman")), QStringLiteral("Liberation Serif"));

    // A size changed alone keeps the name too; another family is taken.
    OpenedSetup s(ui, ini());
    // The print settings button goes through the colour hook; replacing onFontColor is what
    // changes MapFont here.
    ui.onFontColor = [](QFont &f, QColor &) {
        f.setPointSize(12);
        return true;
    };
    s.d.bbFont->click();
    EXPECT_EQ(s.d.MapFont().name, QStringLiteral("Arial"));
    EXPECT_EQ(s.d.MapFont().size, 12);
    ui.onFontColor = [](QFont &f, QColor &) {
        f.setFamily(QStringLiteral("Liberation Mono"));
        return true;
    };
    s.d.bbFont->click();
    EXPECT_EQ(s.d.MapFont().name, QStringLiteral("Liberation Mono"));
}

// The program's own font dialogs, confirmed as they open: each starts on the
// family the stored name is drawn in, and the name is kept.
TEST(FontDialogs, TheRealDialogsStartOnTheDrawnFamily)
{
    for (bool withColor : {true, false}) {
        for (const char *name : {"Arial", "Times New Roman", "Ms Sans Serif"}) {
            SCOPED_TRACE(std::string(name) + (withColor ? ", with the colour" : ", plain"));
            QString shown;
            // Fires once the real dialog's modal loop is running. It finds the visible font
            // chooser, either the dialog itself or one inside it, records its family and accepts.
            QTimer::singleShot(0, [&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    auto *d = qobject_cast<QDialog *>(w);
                    if (!d || !d->isVisible()) continue;
                    auto *chooser = qobject_cast<QFontDialog *>(d);
                    if (!chooser) chooser = d->findChild<QFontDialog *>();
                    if (!chooser) continue;
                    shown = chooser->currentFont().family();
                    if (qEnvironmentVariableIsSet("KV_DIALOG_SHOTS"))
                        d->grab().save(qEnvironmentVariable("KV_DIALOG_SHOTS") +
                                       QStringLiteral("font-%1-%2.png").arg(QString::fromLatin1(name)).arg(withColor));
                    d->accept();
                }
            });
            IniFont f;
            f.name = QString::fromLatin1(name);
            f.size = 10;
            // Runs through the real interface, so the dialog actually opened is the one the timer
            // above answers.
            EXPECT_TRUE(ChoosePrintFont(RealUi(), f, nullptr, withColor));
            EXPECT_EQ(shown, DrawnFontFamily(f.name));
            EXPECT_EQ(f.name, QString::fromLatin1(name));
            EXPECT_EQ(f.size, 10);
        }
    }
}

// Every font button of the print dialogs runs the real font dialog, with
// Qt's Russian texts installed as the program installs them, and the user
// confirms it without a change: the dialog opens on the stored family (the
// one it is drawn in), size, weight and slant, and the keys come back as
// they were stored.
TEST_F(Dialogs, EveryFontButtonRunsTheRealDialogOnTheStoredFontAndOkKeepsIt)
{
    QTemporaryDir folder;
    Paths paths(folder.path());
    struct Road
    {
        const char *what;
        QString section, name, size, bold, italic;
        std::function<void()> press;   // opens the dialog, presses its font button, OK
    };
    auto styles = [this](const char *button, int page) { return stylesFontOk(button, page); };
    auto label = [this, &paths](bool parts) { return labelFontClosed(paths, parts); };
    // The five keys of a font under a prefix. The label dialogs use longer style key names, so
    // their rows are written out in full.
    auto fontKeys = [](const char *section, const char *prefix) {
        const QString p = QLatin1String(prefix);
        return std::array<QString, 5>{QLatin1String(section), p + "_Name", p + "_Size", p + "_Style_B", p + "_Style_I"};
    };
    auto road = [](const char *what, std::array<QString, 5> k, std::function<void()> press) {
        return Road{what, k[0], k[1], k[2], k[3], k[4], std::move(press)};
    };
    const Road roads[] = {
        road("print settings", fontKeys("Sheet_Page_Params", "MapFont"),
             [this] {
                 OpenedSetup s(ui, ini());
                 s.d.bbFont->click();
                 s.d.bbOk->click();
             }),
        road("styles, parts", fontKeys("PrnSetupAdv", "DetalFont"), styles("bbDetalFont", 0)),
        road("styles, off-cuts", fontKeys("PrnSetupAdv", "ScrapFont"), styles("bbScrapFont", 2)),
        road("styles, waste", fontKeys("PrnSetupAdv", "LostScrapFont"), styles("bbLostScrapFont", 3)),
        Road{"part labels", QStringLiteral("Print_Detals_Label"), QStringLiteral("Font_Name"),
             QStringLiteral("Font_Size"), QStringLiteral("Font_Style_Bold"), QStringLiteral("Font_Style_Italic"),
             label(true)},
        Road{"off-cut labels", QStringLiteral("Print_Scraps_Label"), QStringLiteral("Font_Name"),
             QStringLiteral("Font_Size"), QStringLiteral("Font_Style_Bold"), QStringLiteral("Font_Style_Italic"),
             label(false)},
    };
    // Routes font requests of the fake interface to the real dialogs and records the font each one
    // opens on.
    kv::test::RealFontDialogs dialogs(ui);
    for (const Road &r : roads) {
        for (const kv::test::StoredFont &st : kv::test::StoredFonts()) {
            const QString name = st.family;
            const int size = st.size;
            SCOPED_TRACE(std::string(r.what) + ": " + st.what());
            ini().WriteString(r.section, r.name, name);
            ini().WriteInteger(r.section, r.size, size);
            ini().WriteBool(r.section, r.bold, st.bold);
            ini().WriteBool(r.section, r.italic, st.italic);
            dialogs.shown.clear();
            r.press();
            ASSERT_EQ(dialogs.shown.size(), 1u);
            const QFont &shown = dialogs.shown[0];
            EXPECT_EQ(shown.family(), DrawnFontFamily(name));
            EXPECT_EQ(shown.pointSize(), size);
            EXPECT_EQ(shown.bold(), st.bold);
            EXPECT_EQ(shown.italic(), st.italic);
            EXPECT_EQ(ini().ReadString(r.section, r.name, QString()), name);
            EXPECT_EQ(ini().ReadInteger(r.section, r.size, 0), size);
            // Each default passed to the read is the opposite of the expected value, so a missing
            // key cannot pass.
            EXPECT_EQ(ini().ReadBool(r.section, r.bold, !st.bold), st.bold);
            EXPECT_EQ(ini().ReadBool(r.section, r.italic, !st.italic), st.italic);
        }
    }
}

// Every font button of the print dialogs, its real dialog answered with real
// keys and clicks: Esc cancels it whole, also after a size was typed, and
// the dialog's own OK then stores the font as it was; Enter and OK take the
// size typed.
TEST_F(Dialogs, EveryFontButtonsDialogTakesEscAsCancelAndEnterAsOk)
{
    QTemporaryDir folder;
    Paths paths(folder.path());
    struct Road
    {
        const char *what;
        QString section, size;
        std::function<void()> press;
    };
    auto styles = [this](const char *button, int page) { return stylesFontOk(button, page); };
    auto label = [this, &paths](bool parts) { return labelFontClosed(paths, parts); };
    const Road roads[] = {
        {"print settings", "Sheet_Page_Params", "MapFont_Size",
         [this] {
             OpenedSetup s(ui, ini());
             s.d.bbFont->click();
             s.d.bbOk->click();
         }},
        {"styles, parts", "PrnSetupAdv", "DetalFont_Size", styles("bbDetalFont", 0)},
        {"styles, off-cuts", "PrnSetupAdv", "ScrapFont_Size", styles("bbScrapFont", 2)},
        {"styles, waste", "PrnSetupAdv", "LostScrapFont_Size", styles("bbLostScrapFont", 3)},
        {"part labels", "Print_Detals_Label", "Font_Size", label(true)},
        {"off-cut labels", "Print_Scraps_Label", "Font_Size", label(false)},
    };
    kv::test::RealFontDialogs dialogs(ui);
    for (const Road &r : roads) {
        for (const kv::test::FontAnswer &a : kv::test::FontAnswers()) {
            SCOPED_TRACE(std::string(r.what) + ": " + a.what());
            // Every answer starts from size 10, so a dialog that did not take its answer leaves
            // 10.
            ini().WriteInteger(r.section, r.size, 10);
            dialogs.shown.clear();
            dialogs.answer = a;
            r.press();
            ASSERT_EQ(dialogs.shown.size(), 1u);
            // A cancelled answer, or one with no size typed, expects the stored 10; a confirmed
            // answer with 14 typed expects 14.
            EXPECT_EQ(ini().ReadInteger(r.section, r.size, 0), a.confirms() && a.size ? a.size : 10);
        }
    }
}
