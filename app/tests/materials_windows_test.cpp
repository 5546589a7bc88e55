// The materials windows: the materials base window, the base switch, the
// choosers and the edge-banding dialog, driven offscreen by object names.
#include "app/materials/borderssetup.h"
#include "app/materials/findmaterial.h"
#include "controls/listbox.h"
#include "app/materials/matbasechange.h"
#include "app/materials/materialsform.h"
#include "app/materials/selectmaterial.h"
#include "app/tests/appfixture.h"
#include "controls/dateedit.h"
#include "controls/dbgrid.h"
#include "controls/lookuplist.h"
#include "controls/spinedit.h"
#include "data/datamodule.h"
#include "data/materials/borders.h"
#include "data/materials/materials.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/testsupport/scoped.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "platform/testsupport/userinput.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The fixture with the two look-up services in the context.
struct MaterialsApp
{
    // Declared first on purpose: members are built in declaration order, and both services below
    // take their paths, settings, user interface and data module from this fixture.
    AppFixture app;
    MaterialsService mats{app.paths, *app.settings, app.ui, app.module.get()};
    BordersService borders{app.paths, *app.settings};

    MaterialsApp()
    {
        // The windows under test are built from this context, so they find the materials and
        // edge-banding look-ups only through these two registrations.
        app.ctx.setMaterials(&mats);
        app.ctx.setBorders(&borders);
    }
    void addOwn(int code, const QString &name)
    {
        // The values bind in the table's column order, name before code, which is the reverse of
        // this method's own arguments.
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)", {name, code});
    }
    QString writeListMat(const QString &folder, const QStringList &lines)
    {
        // The folder may not exist yet; the external base is a folder that holds this list.
        QDir().mkpath(folder);
        QFile f(folder + "/ListMat.ini");
        f.open(QIODevice::WriteOnly);
        // The list is written as the program reads it: Windows-1251 text, CRLF line ends, a
        // [Materials] section of "code=name" lines such as "5=Фанера".
        f.write(toCp1251("[Materials]\r\n" + lines.join("\r\n") + "\r\n"));
        return f.fileName();
    }
};

// Typed characters, Cyrillic too (QTest's key clicks take ASCII only): the
// first opens the grid's editor, the rest go into it.
QWidget *typingTarget(TExDBGrid *grid)
{
    // Checked again for every character because the editor only appears after the first key
    // reaches the grid.
    return grid->InplaceEditor() && grid->InplaceEditor()->isVisible() ? grid->InplaceEditor() : grid;
}

void typeText(TExDBGrid *grid, const QString &text)
{
    for (QChar c : text) {
        // Key code 0 with the character as the event's text: the widgets read the text, so
        // Cyrillic arrives as typed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(typingTarget(grid), &press);
    }
}

template <class T>
T *child(QWidget *w, const char *name)
{
    // A missing child fails the test under its object name, so a form whose widget was renamed is
    // reported by that name.
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace

TEST(MaterialsWindow, AddsAMaterialThatTheLookUpsAndNavigatorsThenKnow)
{
    MaterialsApp m;
    // With code 4 already in the base, the row typed below is expected to be stored under code 5.
    m.addOwn(4, "ДВП");
    // Counts the change signal that the navigators listen to, checked after OK.
    QSignalSpy changed(&m.mats, &MaterialsService::MaterialsChanged);

    TMaterialsForm f(m.app.ctx);
    f.show();
    EXPECT_EQ(f.windowTitle(), "Материалы");
    EXPECT_FALSE(child<QLabel>(&f, "lblExternal")->isVisible());
    auto *grid = child<TExDBGrid>(&f, "grdMaterials");
    ASSERT_EQ(grid->ColumnCount(), 1);   // the code stays hidden
    EXPECT_EQ(grid->Columns(0)->Caption(), "Материал");
    EXPECT_EQ(grid->Columns(0)->Width(), 120);

    // A new row typed into the grid gets the next code.
    grid->setFocus();
    // Down from the last row opens the new row that the typing then fills.
    QTest::keyClick(grid, Qt::Key_Down);
    typeText(grid, "ЛДСП Бук, 16");
    QTest::keyClick(typingTarget(grid), Qt::Key_Return);
    // The picture is only saved for looking at; nothing asserts on it.
    f.grab().save(QDir::temp().filePath("korvalt-materials.png"));
    child<QAction>(&f, "OkAction")->trigger();
    EXPECT_EQ(f.result(), QDialog::Accepted);

    EXPECT_EQ(m.mats.GetMaterialName(5), "ЛДСП Бук, 16");
    QStringList names, codes;
    m.mats.LoadMaterialsLists(names, codes, true);
    // Passing true puts the all-materials entry ahead of the base's names.
    EXPECT_EQ(names, QStringList({"<все материалы>", "ДВП", "ЛДСП Бук, 16"}));
    EXPECT_GE(changed.count(), 1);   // navigators refresh on this
    // The temporary types table used while editing must be gone once the window is confirmed.
    EXPECT_FALSE(QFile::exists(m.app.paths.TempTypesTable()));
    // The column width the grid showed is what the settings now keep.
    EXPECT_EQ(m.app.settings->Get(key::MaterialsColWidth), 120);
}

TEST(MaterialsWindow, ExternalBaseIsShownReadOnly)
{
    MaterialsApp m;
    const QString folder = m.app.root() + "Inbase";
    m.writeListMat(folder, {"5=Фанера"});
    // Base type 1 selects the external base at the base path, whose list the connect call reads.
    m.app.settings->Set(key::BaseType, 1);
    m.app.settings->Set(key::BasePath, folder);
    ASSERT_TRUE(m.mats.ConnectMaterialsBase());

    TMaterialsForm f(m.app.ctx);
    f.show();
    EXPECT_EQ(f.windowTitle(), "Материалы (внешняя база)");
    EXPECT_TRUE(child<QLabel>(&f, "lblExternal")->isVisible());
    // An external base cannot be written from here, so saving is off and the grid refuses edits.
    EXPECT_FALSE(child<QAction>(&f, "SaveAction")->isEnabled());
    EXPECT_TRUE(child<TExDBGrid>(&f, "grdMaterials")->ReadOnly());
    child<QAction>(&f, "OkAction")->trigger();
    // The name comes from the list's "5=Фанера" line.
    EXPECT_EQ(m.mats.GetMaterialName(5), "Фанера");
}

TEST(MatBaseChange, ProposesTheSiblingFolderAndChecksTheListOnOk)
{
    MaterialsApp m;
    // The registry is redirected to a file under the test folder and set back to none below, so
    // nothing outside the test is touched.
    Registry::SetStoreFile(m.app.root() + "registry.ini");
    // Another program's install path; the dialog proposes its "Inbase" subfolder as the local
    // base.
    Registry::WriteString(HKEY_LOCAL_MACHINE_NAME, TfrmMatBaseChange::kSiblingKey, "ProgPath", "/opt/drumvel");
    {
        TfrmMatBaseChange f(m.app.ctx);
        // Base type is still 0 here, so the local base is the one checked.
        EXPECT_TRUE(child<QRadioButton>(&f, "rbLocalBase")->isChecked());
        EXPECT_EQ(child<QLineEdit>(&f, "cedPath")->text(), "/opt/drumvel/Inbase/");
        EXPECT_FALSE(child<QLineEdit>(&f, "cedPath")->isEnabled());
        EXPECT_FALSE(child<TComboEdit>(&f, "cedPath")->DirectInput());   // the button alone sets it

        // An external base without its list: the error, and the dialog stays.
        child<QRadioButton>(&f, "rbExternalBase")->setChecked(true);
        EXPECT_TRUE(child<QLineEdit>(&f, "cedPath")->isEnabled());
        kv::test::ScopedAnswers answers(m.app.ui);
        f.bbOkClick();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "По указанному пути база материалов не найдена!");
        // A result of 0 means the dialog neither closed nor accepted, and the settings keep base
        // type 0.
        EXPECT_EQ(f.result(), 0);
        EXPECT_EQ(m.app.settings->Get(key::BaseType), 0);

        // Browse: a folder without the list is refused and the chooser opens again.
        const QString good = m.app.root() + "Ext";
        m.writeListMat(good, {"3=Плита"});
        // The first folder offered, the test root, has no list and must be refused; the second has
        // one.
        QStringList offered = {m.app.root(), good};
        // Returning false when the offers run out stands for the user cancelling the chooser.
        const auto hook = kv::test::ScopedSet(m.app.ui.onFolder, [&](const QString &, const QString &, QString &folder) {
            if (offered.isEmpty()) return false;
            folder = offered.takeFirst();
            return true;
        });
        child<TComboEdit>(&f, "cedPath")->Button()->Click();
        // Both offers taken means the chooser opened twice: once refused, once accepted.
        EXPECT_TRUE(offered.isEmpty());
        EXPECT_EQ(child<QLineEdit>(&f, "cedPath")->text(), good);
        f.bbOkClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    // The base type and path are written only once the dialog is accepted.
    EXPECT_EQ(m.app.settings->Get(key::BaseType), 1);
    EXPECT_EQ(m.app.settings->Get(key::BasePath), m.app.root() + "Ext");
    Registry::SetStoreFile(QString());

    // The menu command connects the chosen base and refreshes the views.
    ASSERT_TRUE(m.mats.ConnectMaterialsBase());
    EXPECT_EQ(m.mats.GetMaterialName(3), "Плита");
}

TEST(FindMaterial, TypedTextSelectsByTheLongestPrefix)
{
    TfrmFindMaterial f;
    f.SetEntries({{999, "<все материалы>"}, {1, "ДСП БЕЛЫЙ"}, {2, "MDF white"}, {3, "Mdf black"}}, 2);
    // Entry 2 starts selected before anything is typed.
    EXPECT_EQ(f.SelectedIndex(), 2);
    // The keyed list box keeps each entry's material code.
    auto *keyed = child<TkvListBox>(&f, "lbxMaterials");
    ASSERT_NE(keyed, nullptr);
    for (const auto &[row, code] : {std::pair{0, 999}, {1, 1}, {3, 3}})
        EXPECT_EQ(keyed->Key(row), code) << row;
    EXPECT_TRUE(child<QLineEdit>(&f, "edMaterial")->text().isEmpty());
    struct Case { const char *typed; int expected; };
    // Latin letters match regardless of case, so "mdf b" finds "Mdf black"; "дсп" matches no entry
    // and leaves row 0, while "ДСП" finds row 1; "MDF q" stops at the longest prefix an entry
    // shares, "MDF ", and takes row 2.
    for (const Case &c : {Case{"mdf b", 3}, Case{"дсп", 0}, Case{"ДСП", 1}, Case{"MDF q", 2}}) {
        child<QLineEdit>(&f, "edMaterial")->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(f.SelectedIndex(), c.expected) << c.typed;
    }
    f.show();
    // Return in the search field confirms the dialog.
    QTest::keyClick(child<QLineEdit>(&f, "edMaterial"), Qt::Key_Return);
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST(SelectMaterial, ChoosersPreselectAndKeepTheirColumns)
{
    MaterialsApp m;
    m.addOwn(1, "ДСП");
    m.addOwn(2, "МДФ");
    {
        TfrmSelectMaterial f(m.app.ctx);
        // The label shows the text passed in, and code 2 is preselected in the list.
        ASSERT_TRUE(f.Prepare(2, "МДФ (текущий)"));
        EXPECT_EQ(child<QLabel>(&f, "lblCurrent")->text(), "МДФ (текущий)");
        EXPECT_EQ(f.SelectedCode(), 2);
        EXPECT_TRUE(child<QAction>(&f, "ReplaceAction")->isEnabled());
        // An empty look-up value leaves nothing to replace with, so the action turns off.
        child<TExDBLookupList>(&f, "dblMaterials")->SetLookupValue(QString());
        EXPECT_FALSE(child<QAction>(&f, "ReplaceAction")->isEnabled());
    }
    {
        TfrmSelectMaterialDlg f(m.app.ctx);
        f.Prepare(1);
        // The two own materials alone are listed.
        EXPECT_EQ(child<QListWidget>(&f, "lbxMaterials")->count(), 2);   // no all-materials entry
        EXPECT_EQ(f.SelectedCode(), 1);
        // The column count set here is what the settings hold after the dialog is gone, checked at
        // the end.
        child<TExSpinEdit>(&f, "seColumns")->setValue(3);
        // Each column takes its share of the list as it is shown, names unclipped.
        auto *list = child<QListWidget>(&f, "lbxMaterials");
        f.resize(420, 300);
        f.show();
        // The grid cell is the viewport width divided by three, so it is known only after the
        // resize and show lay the list out.
        EXPECT_EQ(list->gridSize().width(), list->viewport()->width() / 3);
        // Code 7 is not in the base, so nothing is selected.
        f.Prepare(7);
        EXPECT_EQ(f.SelectedCode(), -1);
    }
    EXPECT_EQ(m.app.settings->Get(key::SelMatDlgColumns), 3);
}

// The substitute chooser finds a material as its name is typed: letters typed
// within two seconds of each other make one search text, a longer pause
// starts a new one.
TEST(SelectMaterial, TypedLettersWithinTwoSecondsSearchTogether)
{
    struct Case
    {
        qint64 gapMs;
        const char *found;
        int code;
    };
    const Case cases[] = {
        {400, "ДСП бук", 2},    // at once
        {1000, "ДСП бук", 2},   // a second later: still one word
        {2000, "ДСП бук", 2},
        {2001, "Сосна", 4},     // a pause: "С" alone
        {5000, "Сосна", 4},
    };
    MaterialsApp m;
    m.addOwn(1, "ДВП");
    m.addOwn(2, "ДСП бук");
    m.addOwn(3, "МДФ");
    m.addOwn(4, "Сосна");
    // A fake clock in milliseconds, installed for the look-up search and removed at the end so
    // later tests get the real one.
    qint64 now = 1000000;
    TExLookupControl::SetSearchClock([&now] { return now; });
    for (const Case &c : cases) {
        TfrmSelectMaterial f(m.app.ctx);
        ASSERT_TRUE(f.Prepare(3, "МДФ"));
        f.show();
        auto *list = child<TExDBLookupList>(&f, "dblMaterials");
        list->setFocus();
        // Ten seconds past the last case, so no earlier letter can join this search.
        now += 10000;   // the last letter of the case before is long gone
        for (const char *letter : {"Д", "С"}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(letter));
            QApplication::sendEvent(list, &press);
            // The gap is added after each letter, so "С" arrives gapMs after "Д": 2000 still joins
            // "ДС" and finds "ДСП бук", 2001 starts afresh with "С" and finds "Сосна".
            now += c.gapMs;
        }
        EXPECT_EQ(list->DisplayText(), QString::fromUtf8(c.found)) << c.gapMs;
        EXPECT_TRUE(child<QAction>(&f, "ReplaceAction")->isEnabled()) << c.gapMs;
        child<QAction>(&f, "ReplaceAction")->trigger();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.SelectedCode(), c.code) << c.gapMs;
    }
    TExLookupControl::SetSearchClock(nullptr);
}

// Enter and Esc pressed in the list reach the dialog: Enter confirms the
// material selected, Esc cancels; the arrows stay the list's.
TEST(SelectMaterial, EnterAndEscInTheListReachTheDialog)
{
    MaterialsApp m;
    m.addOwn(1, "ДВП");
    m.addOwn(2, "ДСП бук");
    m.addOwn(3, "МДФ");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        TfrmSelectMaterial f(m.app.ctx);
        ASSERT_TRUE(f.Prepare(3, "МДФ"));
        f.show();
        f.activateWindow();
        // The key presses below must reach an active window, so the test waits for activation
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        auto *list = child<TExDBLookupList>(&f, "dblMaterials");
        list->setFocus();
        // Up from "МДФ" moves to "ДСП бук", the row above it among the three, code 2.
        kv::test::UserKey(list, Qt::Key_Up);
        // An arrow key moves within the list and must not close the dialog.
        EXPECT_TRUE(f.isVisible()) << key;
        kv::test::UserKey(list, key);
        if (key == Qt::Key_Escape) {
            EXPECT_EQ(f.result(), QDialog::Rejected);
        } else {
            EXPECT_EQ(f.result(), QDialog::Accepted) << key;
            EXPECT_EQ(f.SelectedCode(), 2) << key;
        }
        EXPECT_FALSE(f.isVisible()) << key;
    }
}

// A code the base does not hold is no choice: nothing preselected, nothing to confirm.
TEST(SelectMaterial, AnUnknownCodeSelectsNothing)
{
    MaterialsApp m;
    m.addOwn(1, "ДСП");
    TfrmSelectMaterial f(m.app.ctx);
    // Code 0 is not in the base; the label text is shown but nothing is chosen.
    ASSERT_TRUE(f.Prepare(0, "<не определен>"));
    EXPECT_EQ(f.SelectedCode(), -1);
    EXPECT_FALSE(child<QAction>(&f, "ReplaceAction")->isEnabled());
}

TEST(BordersSetup, CodesAreCheckedAndSavingReloadsTheLists)
{
    MaterialsApp m;
    // Codes 1, 2 and 4 leave a gap at 3 for the new row below to take.
    for (int c : {1, 2, 4})
        Query::Exec("Insert into " + Query::QuotePath(m.app.paths.BordersTable()) + " Values(?, ?, 0, 0)",
                    {c, QString("К%1").arg(c)});
    m.borders.LoadBorders();
    TfrmBordersSetup f(m.app.ctx);
    f.show();
    EXPECT_EQ(f.CodeList(), QList<int>({1, 2, 4}));
    EXPECT_FALSE(f.Modified());

    Table *t = f.tblBorders;
    t->Append();
    // With 1, 2 and 4 taken, the appended row's code is 3, the gap, not 5.
    EXPECT_EQ(t->FieldByName("CODE")->AsInteger(), 3);
    EXPECT_TRUE(f.Modified());
    t->FieldByName("NAME")->SetAsString("ПВХ");
    t->FieldByName("PRIPUSK")->SetAsFloat(20);
    // Typed codes: refused with the message, the value kept.
    struct Typed { const char *text; const char *message; };
    for (const Typed &c : {Typed{"x", "Ошибка ввода кода кромки.\rКод кромки должен быть целым числом."},
                           Typed{"4", "Ошибка ввода кода кромки.\rВведеный код уже используется."},
                           Typed{"-2", bordertext::OutOfRange}, Typed{"0", bordertext::OutOfRange}}) {
        // Each refused text throws the error with its message, and the field keeps 3.
        try {
            t->FieldByName("CODE")->SetText(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(t->FieldByName("CODE")->AsInteger(), 3);
    }
    // Posting adds the row, so the code list grows to four.
    t->Post();
    EXPECT_EQ(f.CodeList().size(), 4);

    // Colour through the chooser.
    // 0x00FF00 in the program's 0x00BBGGRR colours.
    const auto hook = kv::test::ScopedSet(m.app.ui.onColor, [](QColor &c) {
        c = QColor(0, 255, 0);
        return true;
    });
    // The hooked chooser sets green and returns true, as if the user accepted the colour.
    f.ColorActionExecute();
    f.grab().save(QDir::temp().filePath("korvalt-borders.png"));

    f.OkActionExecute();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(m.borders.GetBorderName(3), "ПВХ");
    EXPECT_EQ(m.borders.GetBorderPripusk(3), 20);
    EXPECT_EQ(m.borders.GetBorderColor(3, 0), 0x00FF00u);
}

// A row left without a code gets a free one before the base is written: the
// file never holds a record without a code, which no road would open again.
TEST(BordersSetup, ARowWithoutACodeIsGivenAFreeOneInTheSameWrite)
{
    MaterialsApp m;
    for (int c : {1, 2, 4})
        Query::Exec("Insert into " + Query::QuotePath(m.app.paths.BordersTable()) + " Values(?, ?, 0, 0)",
                    {c, QString("К%1").arg(c)});
    TfrmBordersSetup f(m.app.ctx);
    f.show();
    Table *t = f.tblBorders;
    t->Append();
    t->FieldByName("NAME")->SetAsString("Без кода");
    // Clearing the code leaves a posted row without one, which OK must fill before writing.
    t->FieldByName("CODE")->Clear();
    t->Post();
    int writes = 0;
    {
        const QString file = QFileInfo(m.app.paths.BordersTable()).canonicalFilePath();
        // Counts the writes that reach the borders file, matched by canonical path; returning
        // false lets every write go ahead.
        const auto counting = kv::test::ScopedHook(&SetWriteFailHook, [&](const QString &path) {
            writes += QFileInfo(path).canonicalFilePath() == file ? 1 : 0;
            return false;
        });
        f.OkActionExecute();
    }
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // One write only: the free code is given within the same write, not in a second pass.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(TModule::BordersTableDamage(m.app.paths.BordersTable()), QString());
    QList<int> codes;
    Query q;
    q.SetSQL("Select b.\"Code\" from " + Query::QuotePath(m.app.paths.BordersTable()) + " b");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) codes << q.Fields(0)->AsInteger();
    ASSERT_EQ(codes.size(), 4);
    EXPECT_EQ(codes.mid(0, 3), QList<int>({1, 2, 4}));
    // The code given lies within 1 to 998 and clashes with none of the three already there.
    EXPECT_GE(codes[3], 1);
    EXPECT_LE(codes[3], 998);
    EXPECT_FALSE(QList<int>({1, 2, 4}).contains(codes[3]));
    EXPECT_EQ(m.borders.GetBorderName(codes[3]), "Без кода");
}

// The allowance typed in the grid is a length added to every banded edge:
// bounded as sizes are (0 to 32767), told when the row is posted with the
// column named, the row kept as typed and nothing saved; a sound one is kept.
TEST(BordersSetup, AnAllowanceBeyondWhatALengthHoldsIsTold)
{
    const struct
    {
        const char *typed;
        const char *message;   // none: taken
    } cases[] = {
        {"20", nullptr},
        {"0", nullptr},
        {"32767", nullptr},
        {"-5", "Значение поля \"Припуск (мм)\" не может быть меньше 0."},
        {"40000", "Значение поля \"Припуск (мм)\" не может быть больше 32767."},
        {"99999999999", "Значение поля \"Припуск (мм)\" не может быть больше 32767."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        MaterialsApp m;
        TfrmBordersSetup f(m.app.ctx);
        f.show();
        Table *t = f.tblBorders;
        t->Append();
        t->FieldByName("NAME")->SetAsString("ПВХ");
        t->FieldByName("PRIPUSK")->SetText(c.typed);
        // Messages are counted from here so that only those OK raises are checked.
        const size_t before = m.app.ui.shown.size();
        f.OkActionExecute();
        if (!c.message) {
            EXPECT_EQ(m.app.ui.shown.size(), before);
            EXPECT_EQ(f.result(), QDialog::Accepted);
            // In an empty table the one row saved takes code 1.
            EXPECT_EQ(m.borders.GetBorderPripusk(1), QString::fromLatin1(c.typed).toInt());
            continue;
        }
        ASSERT_EQ(m.app.ui.shown.size(), before + 1);
        EXPECT_TRUE(m.app.ui.shown.back().text.endsWith(QString::fromUtf8(c.message)))
            << m.app.ui.shown.back().text.toStdString();
        EXPECT_NE(f.result(), QDialog::Accepted);
        // The refused row stays in insert state with the text as typed, so it can be corrected.
        EXPECT_EQ(t->State(), DataSetState::Insert);
        EXPECT_EQ(t->FieldByName("PRIPUSK")->AsString(), QString::fromLatin1(c.typed));
        m.borders.LoadBorders();
        // No code but "0" is listed, so the row was not saved.
        EXPECT_EQ(m.borders.Codes(), QStringList({"0"}));
        // Drops the pending row before the dialog of this case is destroyed.
        t->Cancel();
    }
}

TEST(BordersSetup, ClosingWithChangesAsks)
{
    MaterialsApp m;
    TfrmBordersSetup f(m.app.ctx);
    f.show();
    f.tblBorders->Append();
    f.tblBorders->FieldByName("NAME")->SetAsString("Новая");
    f.tblBorders->Post();
    {
        // Cancel to the save question keeps the window open with its changes.
        kv::test::ScopedAnswers answers(m.app.ui, {ModalResult::Cancel});
        f.CancelActionExecute();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Сохранить изменения в базе кромок?");
        EXPECT_TRUE(f.isVisible());
    }
    {
        // No closes the window without saving.
        kv::test::ScopedAnswers answers(m.app.ui, {ModalResult::No});
        f.CancelActionExecute();
        EXPECT_FALSE(f.isVisible());
    }
    m.borders.LoadBorders();
    // Answering No discarded the posted row, so the base lists only "0".
    EXPECT_EQ(m.borders.Codes(), QStringList({"0"}));   // discarded
}
