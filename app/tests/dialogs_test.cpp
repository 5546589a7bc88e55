/*
 * Tests small dialogs and the options form through a fake UI whose onModal hook acts as the user:
 * it gets the modal dialog, sets its controls, and returns the modal result, mostly by clicking a
 * named button. Each test then checks the call's return value and what ended up in the settings
 * ini. OptionsFixture ties a TOptionForm to the fixture's settings with fixed border and material
 * lists, so combo contents and codes are known. Its run wraps the edit in a hook, then calls
 * Execute. Some tests reset ini values between runs on one fixture, so the order of steps inside a
 * test matters.
 */
#include "app/common/detalnames.h"
#include "app/common/optionform.h"
#include "app/common/smalldialogs.h"
#include "app/shell/about.h"
#include "app/tests/appfixture.h"
#include "platform/error.h"
#include "controls/spinedit.h"
#include "data/models/modelfiles.h"
#include "memdata/memdata.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "platform/testsupport/realfontdialog.h"
#include "print/flows/printsetup.h"

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

template <class T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Clicks the named button, "bbOk" by default, and returns the dialog's result. A hook can return
// this as the modal result. The button must exist in the dialog.
int clickOk(QDialog &d, const char *button = "bbOk")
{
    d.findChild<QPushButton *>(QString::fromLatin1(button))->click();
    return d.result();
}

TEST(InputName, OkOnlyWithTextAndTheTextTrimmed)
{
    // Whitespace-only or empty text keeps OK disabled, so the hook rejects and the caller's text
    // stays "исходное". Any other text is accepted trimmed: "  Кухня  " comes back as "Кухня".
    struct Case { QString typed; bool okEnabled; bool result; QString out; };
    const Case cases[] = {
        {"   ", false, false, "исходное"},
        {"", false, false, "исходное"},
        {"  Кухня  ", true, true, "Кухня"},
        {"Шкаф купе", true, true, "Шкаф купе"},
    };
    kv::test::FakeUi ui;
    for (const Case &c : cases) {
        bool enabled = false;
        // Types the case's text and records whether OK became enabled. It clicks OK only when it
        // is enabled; otherwise it returns Rejected, as closing the dialog would.
        const auto hook = kv::test::ScopedSet(ui.onModal, [&](QDialog &d) {
            auto *edit = d.findChild<QLineEdit *>("edName");
            edit->setText(c.typed);
            auto *ok = d.findChild<QPushButton *>("bbOk");
            enabled = ok->isEnabled();
            return enabled ? clickOk(d) : int(QDialog::Rejected);
        });
        QString text = "исходное";
        EXPECT_EQ(InputNameDialog(ui, text), c.result) << c.typed.toStdString();
        EXPECT_EQ(enabled, c.okEnabled);
        EXPECT_EQ(text, c.out);
    }
    // Checked at once when the dialog comes up with blanks.
    TInputNameForm blank("  ");
    EXPECT_FALSE(blank.bbOk()->isEnabled());
}

TEST(DetalNames, SortedInAlphabetOrderAndWrittenBackInTableOrder)
{
    AppFixture app;
    kv::TIniFile &ini = app.ini();
    ini.WriteString("Detal_Name", "1", "Шкаф");
    ini.WriteString("Detal_Name", "2", "арка");
    ini.WriteString("Detal_Name", "3", "Дверь");
    ini.WriteString("Detal_Name", "4", "Ёмкость");
    ini.WriteString("Detal_Name", "5", "Еловая");
    ini.WriteString("Detal_Name", "6", "Жалюзи");
    {
        TfrmDetalNames dlg(app.ui, ini);
        // The sort ignores case and puts Ё after Е: "арка" comes first, and "Еловая" comes before
        // "Ёмкость", which comes before "Жалюзи".
        EXPECT_EQ(dlg.Names(), QStringList({"арка", "Дверь", "Еловая", "Ёмкость", "Жалюзи", "Шкаф"}));
        // First then Next puts the cursor on the second row in sorted order. That row is the one
        // bbDeleteClick removes.
        dlg.mdNames()->First();
        dlg.mdNames()->Next();
        dlg.bbDeleteClick();   // "Дверь"
        dlg.SaveNames();
    }
    // Names go back renumbered from 1 with no gap: six names minus the deleted one give keys 1 to
    // 5.
    EXPECT_EQ(ini.ReadSectionValues("Detal_Name"),
              QStringList({"1=арка", "2=Еловая", "3=Ёмкость", "4=Жалюзи", "5=Шкаф"}));
    // Cancel writes nothing.
    {
        // Deletes a row, then answers Cancel. The count read afterwards must still be 5.
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [](QDialog &d) {
            static_cast<TfrmDetalNames &>(d).bbDeleteClick();
            return clickOk(d, "bbCancel");
        });
        EXPECT_FALSE(EditDetalNames(app.ui, ini));
    }
    EXPECT_EQ(ini.ReadSectionValues("Detal_Name").size(), 5);
}

TEST(NotPresentModels, ListedOnceWrittenInFull)
{
    AppFixture app;
    const QStringList names = {"Шкаф", "Стол", "шкаф"};
    const QList<int> counts = {2, 4, 1};
    // Duplicates differing only in case drop out, and the first spelling and order are kept:
    // "шкаф" goes and "Шкаф" stays.
    EXPECT_EQ(DistinctModelNames(names), QStringList({"Шкаф", "Стол"}));

    struct Case { bool create; bool written; };
    // The first run keeps the preset "ignore" and writes nothing. The next two choose "create
    // file" and each writes a new file, tmp0 and then tmp1.
    for (const Case &c : {Case{false, false}, Case{true, true}, Case{true, true}}) {
        QString memo;
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            memo = d.findChild<QPlainTextEdit *>("mmModels")->toPlainText();
            EXPECT_TRUE(d.findChild<QRadioButton *>("rbIgnore")->isChecked());   // the preset
            if (c.create) d.findChild<QRadioButton *>("rbCreateFile")->setChecked(true);
            return clickOk(d);
        });
        const QString file = ShowNotPresentModels(app.ui, names, counts, app.paths.AutoRunFolder());
        EXPECT_EQ(memo, "Шкаф\nСтол");
        EXPECT_EQ(!file.isEmpty(), c.written);
    }
    // Two files, the first free names, never one over the other.
    const kv::TIniFile first(app.paths.AutoRunFolder() + "tmp0.kmx");
    const kv::TIniFile second(app.paths.AutoRunFolder() + "tmp1.kmx");
    EXPECT_TRUE(QFile::exists(second.FileName()));
    // The file lists every name with its count, the case duplicate "шкаф,1" included, so COUNT is
    // 3 although the memo showed two names.
    EXPECT_EQ(first.ReadInteger("MODELS", "COUNT", 0), 3);
    EXPECT_EQ(first.ReadString("MODELS", "1", ""), "Шкаф,2");
    EXPECT_EQ(first.ReadString("MODELS", "3", ""), "шкаф,1");
    const QString quoted = WriteNotPresentModelsFile(app.paths.AutoRunFolder(), {"Шкаф \"Лайт\", белый"}, {1});
    // A name holding quotes or a comma is wrapped in quotes with inner quotes doubled, then
    // ",count" follows.
    EXPECT_EQ(kv::TIniFile(quoted).ReadString("MODELS", "1", ""), "\"Шкаф \"\"Лайт\"\", белый\",1");
    // What the models base reads back from "AutoRun\" at the next start.
    EXPECT_EQ(kv::ReadModelListFile(quoted), (QList<kv::ModelListEntry>{{"Шкаф \"Лайт\", белый", 1}}));
    // A folder that cannot take the file: refused, nothing left behind.
    EXPECT_THROW(WriteNotPresentModelsFile(app.paths.AutoRunFolder() + "no/such/", {"Стол"}, {1}), kv::Error);
}

TEST(SmallDialogs, MergeQuantityAndWait)
{
    TMergeForm merge;
    EXPECT_EQ(merge.windowTitle(), "Слияние");
    // The merge count runs from 1 to 100. The hook answers with "bbYes" rather than OK.
    EXPECT_EQ(merge.seCount()->MinValue(), 1);
    EXPECT_EQ(merge.seCount()->MaxValue(), 100);
    kv::test::FakeUi ui;
    ui.onModal = [](QDialog &d) { return clickOk(d, "bbYes"); };
    merge.SetCount(3);
    EXPECT_EQ(ui.runModal(merge), QDialog::Accepted);
    EXPECT_TRUE(merge.Confirmed());
    EXPECT_EQ(merge.Count(), 3);

    TfrmChangeQuantity q;
    EXPECT_EQ(q.seQuantity()->MaxValue(), 65535.0);   // what a part base takes of one part
    q.SetQuantity(12);
    q.show();
    QApplication::processEvents();
    // Once shown, the quantity's whole text is selected, so the first key typed replaces it.
    EXPECT_EQ(q.seQuantity()->selectedText(), "12");
    q.close();

    TfrmWait wait;
    // The wait form animates only while it is shown.
    EXPECT_FALSE(wait.Animating());
    wait.show();
    EXPECT_TRUE(wait.Animating());
    wait.hide();
    EXPECT_FALSE(wait.Animating());
}

TEST(About, MemoryFiguresFromMeminfo)
{
    const QString meminfo = "MemTotal:        8388608 kB\nMemFree:          100000 kB\n"
                            "MemAvailable:    2097152 kB\nSwapTotal:       1048576 kB\nSwapFree:         524288 kB\n";
    const MemoryStatus m = ParseMemInfo(meminfo);
    // Figures are kB times 1024: 8388608 kB gives 8589934592 bytes, and MemAvailable 2097152 kB
    // gives 2147483648.
    EXPECT_EQ(m.totalPhys, 8589934592ull);
    EXPECT_EQ(m.availPhys, 2147483648ull);
    // Load is the used share of physical memory: (8388608 − 2097152) / 8388608 = 75 %.
    EXPECT_EQ(m.load, 75);
    TfrmAbout about;
    about.ShowMemoryStatus(m);
    EXPECT_EQ(about.Value("lbTotalPhys"), "8192.000 МБайт");
    // 2560 MB is MemAvailable's 2048 MB plus SwapFree's 512 MB.
    EXPECT_EQ(about.Value("lbAvailVirtual"), "2560.000 МБайт");
    EXPECT_EQ(about.Value("lbMemoryLoad"), "75 %");
    EXPECT_FALSE(about.Value("lbOSVersion").isEmpty());
    // Without MemAvailable, the available figure is MemFree: 512 kB × 1024 = 524288.
    EXPECT_EQ(ParseMemInfo("MemTotal: 1024 kB\nMemFree: 512 kB\n").availPhys, 524288ull);   // no MemAvailable
}

// The user is the account's, also when the environment names nobody.
TEST(About, UserNameComesFromTheAccount)
{
#ifndef Q_OS_WIN
    // With no passwd entry for the effective user there is no account name to compare against.
    if (!getpwuid(geteuid())) GTEST_SKIP() << "the user id has no account here";
#endif
    const QString account = GetUserNameText();
    EXPECT_FALSE(account.isEmpty());
    // Both variables are saved and then removed. isNull tells unset from empty, so only the ones
    // that were set are put back at the end.
    const QByteArray user = qgetenv("USER"), logname = qgetenv("LOGNAME");
    qunsetenv("USER");
    qunsetenv("LOGNAME");
    EXPECT_EQ(GetUserNameText(), account);
    TfrmAbout about;
    // The label shows at most the first 50 characters of the account name.
    EXPECT_EQ(about.Value("lbUserName"), account.left(50));
    if (!user.isNull()) qputenv("USER", user);
    if (!logname.isNull()) qputenv("LOGNAME", logname);
}

// Border codes 3 and 5 and material codes 7 and 2 are fixed here. The tests below expect these
// exact codes in the ini.
struct OptionsFixture
{
    AppFixture app;
    TOptionForm form{app.ui, *app.settings};
    OptionsFixture()
    {
        form.BorderList = [] { return QList<TOptionForm::CodeName>{{3, "Кромка ПВХ"}, {5, "Кромка меламин"}}; };
        form.MaterialList = [] { return QList<TOptionForm::CodeName>{{7, "ЛДСП Бук"}, {2, "ДВП"}}; };
    }
    kv::TIniFile &ini() { return app.ini(); }
    // all is passed to Execute; false gives the cutting-options layout. button chooses the close
    // button the hook clicks after edit.
    bool run(const std::function<void(TOptionForm &)> &edit, bool all = true, const char *button = "bbOk")
    {
        const auto hook = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            edit(static_cast<TOptionForm &>(d));
            return clickOk(d, button);
        });
        return form.Execute(all);
    }
};

TEST(OptionForm, NoEdgeBandingKeepsTheEdgesReleased)
{
    OptionsFixture f;
    // A left edge is stored, but DefBorder 0 means no banding is chosen.
    f.ini().WriteInteger("Border", "LBorder", 3);
    f.ini().WriteInteger("Border", "DefBorder", 0);
    f.app.settings->LoadDefBorder();
    EXPECT_TRUE(f.run([](TOptionForm &d) {
        auto *borders = d.findChild<QComboBox *>("cbBorders");
        EXPECT_EQ(borders->currentText(), "<нет>");
        // "<нет>" plus the two bandings gives three entries.
        EXPECT_EQ(borders->count(), 3);
        auto *left = d.findChild<QToolButton *>("LeftBorder");
        EXPECT_FALSE(left->isChecked());
        left->click();
        EXPECT_FALSE(left->isChecked());   // cannot be pressed without an edge banding
    }));
    // Every edge is written as 0 on OK, LBorder too, although it held 3 before.
    for (const char *k : {"LBorder", "RBorder", "TBorder", "BBorder", "DefBorder"})
        EXPECT_EQ(f.ini().ReadString("Border", k, "?"), "0") << k;
}

TEST(OptionForm, EdgeButtonsTakeTheSelectedBanding)
{
    OptionsFixture f;
    // DefBorder 5 selects "Кромка меламин", and TBorder 5 shows the top edge pressed.
    f.ini().WriteInteger("Border", "DefBorder", 5);
    f.ini().WriteInteger("Border", "TBorder", 5);
    f.app.settings->LoadDefBorder();
    EXPECT_TRUE(f.run([](TOptionForm &d) {
        auto *borders = d.findChild<QComboBox *>("cbBorders");
        EXPECT_EQ(borders->currentText(), "Кромка меламин");
        EXPECT_TRUE(d.findChild<QToolButton *>("TopBorder")->isChecked());
        // Pressed and released edges look clearly different: a dark bar against a light one.
        auto *left = d.findChild<QToolButton *>("LeftBorder");
        // Gray level, 0 to 255, of the button's centre pixel. A pressed edge must be more than 100
        // darker than a released one.
        auto middle = [left] {
            const QImage img = left->grab().toImage();
            return qGray(img.pixel(img.width() / 2, img.height() / 2));
        };
        const int released = middle();
        left->click();
        EXPECT_GT(released - middle(), 100) << released;
        // Index 1 is "Кромка ПВХ", code 3. Pressed edges, left and top, take it, the released
        // right edge stays 0, and it becomes DefBorder.
        borders->setCurrentIndex(1);
        d.cbBordersChange();
    }));
    EXPECT_EQ(f.ini().ReadInteger("Border", "LBorder", -1), 3);
    EXPECT_EQ(f.ini().ReadInteger("Border", "TBorder", -1), 3);
    EXPECT_EQ(f.ini().ReadInteger("Border", "RBorder", -1), 0);
    EXPECT_EQ(f.ini().ReadInteger("Border", "DefBorder", -1), 3);
    EXPECT_EQ(f.app.settings->DefBorder(), 3);
}

TEST(OptionForm, OutOfRangeValuesShowTheirDefaultsAndOkWritesThem)
{
    struct Case { const char *section; const char *key; const char *stored; const char *control; const char *written; };
    // A stored value outside a group's choices checks the group's first button and is written back
    // as that choice, e.g. Optimization 7 becomes 0 and Rotate −2 becomes 0. Technics 9 checks
    // nothing and stays 9.
    const Case cases[] = {
        {"Default", "Optimization", "7", "rgpOptimization0", "0"},
        {"Default", "Optimization", "2", "rgpOptimization2", "2"},
        {"Default", "Technics", "1", "RBPropilLen", "1"},
        {"Default", "Technics", "9", nullptr, "9"},   // none checked: not written
        {"SheetParams", "MillState", "5", "rgMillLines0", "0"},
        {"SheetParams", "MillState", "-1", "rgMillLines0", "0"},
        {"SheetParams", "MillState", "2", "rgMillLines2", "2"},
        {"Rotate", "Default", "3", "RGRotate0", "0"},
        {"Rotate", "Default", "-2", "RGRotate0", "0"},
        {"Rotate", "Default", "1", "RGRotate1", "1"},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case, so no case reads values written by the one before.
        OptionsFixture f;
        f.ini().WriteString(c.section, c.key, c.stored);
        EXPECT_TRUE(f.run([&](TOptionForm &d) {
            if (c.control) {
                EXPECT_TRUE(d.findChild<QRadioButton *>(c.control)->isChecked()) << c.key << c.stored;
            } else {
                for (const char *r : {"RBTechNotUsed", "RBPropilLen", "RBMultyMill"})
                    EXPECT_FALSE(d.findChild<QRadioButton *>(r)->isChecked());
            }
        }));
        EXPECT_EQ(f.ini().ReadString(c.section, c.key, ""), c.written) << c.key << c.stored;
    }
}

TEST(OptionForm, TypedNumbersAreCheckedAndRounded)
{
    OptionsFixture f;
    // Technics 1 checks "RBPropilLen", as the table above shows, which makes EditPropilLen a field
    // that is checked on OK.
    f.ini().WriteInteger("Default", "Technics", 1);
    // A limit typed as text is refused with a message and the dialog stays.
    {
        kv::test::ScopedAnswers answers(f.app.ui);
        // "abc" is refused: one error message, the page switched to tsTechnology, PropilLen not
        // written, and Execute returns false.
        EXPECT_FALSE(f.run([](TOptionForm &d) { d.findChild<QLineEdit *>("EditPropilLen")->setText("abc"); }));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, kv::MsgKind::Error);
        EXPECT_EQ(f.form.pcOptions()->currentWidget()->objectName(), "tsTechnology");
        EXPECT_FALSE(f.ini().ValueExists("Default", "PropilLen"));
    }
    EXPECT_TRUE(f.run([](TOptionForm &d) {
        // The spaces are trimmed before the number is read, giving 2500.
        d.findChild<QLineEdit *>("EditPropilLen")->setText(" 2500 ");
        d.findChild<TExSpinEdit *>("seMill")->setValue(3.5);
        // 12.5 rounds half to even, like 3.5: 12.
        d.findChild<TExSpinEdit *>("LeftIndent")->setValue(12.5);
        d.findChild<QComboBox *>("cbxMaterial")->setCurrentIndex(0);
    }));
    EXPECT_EQ(f.ini().ReadInteger("Default", "PropilLen", 0), 2500);
    EXPECT_EQ(f.ini().ReadInteger("Default", "Mill", 0), 4);      // halves to even
    EXPECT_EQ(f.ini().ReadInteger("Default", "LIndent", 0), 12);
    EXPECT_EQ(f.ini().ReadInteger("Default", "DefMaterial", -1), 2);   // "ДВП" sorts first
}

TEST(OptionForm, AMapFontWithoutASizeShowsAndKeepsTheDefaultSize)
{
    OptionsFixture f;
    // A stored size of 0 shows the sample at 8 points, and OK writes 8.
    f.ini().WriteInteger("SheetParams", "FontSize", 0);
    EXPECT_TRUE(f.run([](TOptionForm &d) { EXPECT_EQ(d.findChild<QLabel *>("lbExample")->font().pointSize(), 8); }));
    EXPECT_EQ(f.ini().ReadInteger("SheetParams", "FontSize", 0), 8);
}

// "Изменить" chooses the font with its colour; a font confirmed as it was
// keeps its stored name ("MS Sans Serif" is drawn in another family).
TEST(OptionForm, TheFontButtonChoosesTheColourAndKeepsAnUnchangedName)
{
    struct Case
    {
        const char *what;
        QColor picked;      // invalid: the font dialog is cancelled
        // The colour is stored with red in the low byte: red (255, 0, 0) is written as 0x0000FF.
        int storedColor;    // [SheetParams] FontColor afterwards
        const char *sample; // the sample's colour
    };
    const Case cases[] = {
        {"red picked", QColor(255, 0, 0), 0x0000FF, "#ff0000"},
        {"nothing changed", QColor(0, 0, 0), 0, "#000000"},
        {"cancelled", QColor(), 0, "#000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OptionsFixture f;
        // Fails the test if the plain font dialog is used: the button must ask for font and colour
        // together.
        f.app.ui.onFont = [](QFont &) {
            ADD_FAILURE() << "the plain font dialog has no colour";
            return false;
        };
        // An invalid picked colour stands for Cancel, returning false with the colour untouched.
        f.app.ui.onFontColor = [&](QFont &, QColor &color) {
            if (!c.picked.isValid()) return false;
            color = c.picked;
            return true;
        };
        QString sample;
        EXPECT_TRUE(f.run([&](TOptionForm &d) {
            d.findChild<QPushButton *>("bbFont")->click();
            sample = d.findChild<QLabel *>("lbExample")->styleSheet();
        }));
        EXPECT_EQ(f.ini().ReadInteger("SheetParams", "FontColor", -1), c.storedColor);
        // The name stays "MS Sans Serif" in every case, cancelled or not.
        EXPECT_EQ(f.ini().ReadString("SheetParams", "FontName", ""), "MS Sans Serif");
        EXPECT_TRUE(sample.contains(QLatin1String(c.sample))) << sample.toStdString();
    }
}

// "Изменить" runs the real font dialog with Qt's Russian texts; OK without a
// change opens on the stored font and writes it back as it was, underline
// and strike-out too.
TEST(OptionForm, TheRealFontDialogConfirmedUnchangedKeepsTheStoredFont)
{
    OptionsFixture f;
    kv::test::RealFontDialogs dialogs(f.app.ui);
    bool lines = false;
    for (const kv::test::StoredFont &st : kv::test::StoredFonts()) {
        SCOPED_TRACE(st.what());
        // Flips for each stored font, so underline and strike-out alternate between true and false
        // across fonts.
        lines = !lines;
        kv::IniFont stored = f.app.settings->MapFont();
        stored.name = st.family;
        stored.size = st.size;
        stored.bold = st.bold;
        stored.italic = st.italic;
        stored.underline = stored.strikeOut = lines;
        f.app.settings->SetMapFont(stored);
        dialogs.shown.clear();
        EXPECT_TRUE(f.run([](TOptionForm &d) { d.findChild<QPushButton *>("bbFont")->click(); }));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // The dialog opens on the family that kv::DrawnFontFamily gives for the stored name, yet
        // the stored name itself is written back.
        EXPECT_EQ(dialogs.shown[0].family(), kv::DrawnFontFamily(st.family));
        EXPECT_EQ(dialogs.shown[0].pointSize(), st.size);
        EXPECT_EQ(dialogs.shown[0].bold(), st.bold);
        EXPECT_EQ(dialogs.shown[0].italic(), st.italic);
        EXPECT_EQ(dialogs.shown[0].underline(), lines);
        EXPECT_EQ(f.app.settings->MapFont(), stored);
        EXPECT_EQ(f.ini().ReadString("SheetParams", "FontName", ""), st.family);
        EXPECT_EQ(f.ini().ReadBool("SheetParams", "FontItalic", !st.italic), st.italic);
    }
}

// "Изменить" of the default options, its real dialog answered with real
// keys and clicks: after Esc, even with a size typed, the options' OK
// writes the font as it was; Enter and OK take the size typed.
TEST(OptionForm, TheFontDialogTakesEscAsCancelAndEnterAsOk)
{
    OptionsFixture f;
    kv::test::RealFontDialogs dialogs(f.app.ui);
    for (const kv::test::FontAnswer &a : kv::test::FontAnswers()) {
        SCOPED_TRACE(a.what());
        kv::IniFont stored = f.app.settings->MapFont();
        stored.name = QStringLiteral("Arial");
        stored.size = 10;
        f.app.settings->SetMapFont(stored);
        dialogs.shown.clear();
        dialogs.answer = a;
        EXPECT_TRUE(f.run([](TOptionForm &d) { d.findChild<QPushButton *>("bbFont")->click(); }));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // The typed size is written only when the answer confirms and a size was typed; otherwise
        // the stored 10 stays.
        EXPECT_EQ(f.ini().ReadInteger("SheetParams", "FontSize", 0), a.confirms() && a.size ? a.size : 10);
    }
}

TEST(OptionForm, CuttingOptionsShowTwoPagesAndStillWriteTheOthers)
{
    OptionsFixture f;
    f.ini().WriteInteger("Default", "LenDigits", 4);
    // Digits are set to match the stored LenDigits 4 before the form reads them.
    kv::SetNumberDigits(4, 3);
    f.ini().WriteInteger("Default", "DefMaterial", 7);
    f.ini().WriteBool("Default", "PrintDetalBorders", true);
    EXPECT_TRUE(f.run([](TOptionForm &d) {
        QTabWidget *pages = d.pcOptions();
        // Execute(false) hides the first two pages and opens on tsResults. The material combo
        // still shows code 7, "ЛДСП Бук".
        EXPECT_FALSE(pages->isTabVisible(0));
        EXPECT_FALSE(pages->isTabVisible(1));
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsResults");
        EXPECT_EQ(d.findChild<QComboBox *>("cbxMaterial")->currentText(), "ЛДСП Бук");
    }, false));
    EXPECT_TRUE(f.form.pcOptions()->isTabVisible(0));   // back for the main menu
    // Values on hidden pages are still written on OK: LenDigits, DefMaterial and PrintDetalBorders
    // keep their stored values, and the font and sheet colour get their defaults.
    EXPECT_EQ(f.ini().ReadInteger("Default", "LenDigits", 0), 4);
    EXPECT_EQ(f.ini().ReadInteger("Default", "DefMaterial", 0), 7);
    EXPECT_TRUE(f.ini().ReadBool("Default", "PrintDetalBorders", false));
    EXPECT_EQ(f.ini().ReadString("SheetParams", "FontName", ""), "MS Sans Serif");
    EXPECT_EQ(f.ini().ReadInteger("Default", "SheetColor", 0), int(0x8000000C));
    kv::SetNumberDigits(2, 3);

    // Cancel writes nothing.
    OptionsFixture g;
    // Cancel returns false, and ShowName is never written, although the hook unchecked it.
    EXPECT_FALSE(g.run([](TOptionForm &d) { d.findChild<QCheckBox *>("CBShowName")->setChecked(false); }, true,
                       "bbCancel"));
    EXPECT_FALSE(g.ini().ValueExists("Default", "ShowName"));
}

} // namespace
