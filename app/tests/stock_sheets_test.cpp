// The minimum-stock dialog and check, the standard-sheet chooser and the
// used-up sheets dialog behind the run driver's dialogs.
#include "app/common/detalnames.h"
#include "app/stock/minsheets.h"
#include "app/stock/selectsheets.h"
#include "app/tests/appfixture.h"
#include "controls/dbgrid.h"
#include "data/materials/materials.h"
#include "data/stock/minsheets.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/ui.h"
#include "controls/spinedit.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/userinput.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Test fixture that gives each test its own application fixture with a materials service attached
// to the context. Members are built in declaration order, so app exists before mats takes its
// paths, settings, ui and module, and the constructor then registers mats with app.ctx for the
// object's lifetime.
struct StockApp
{
    AppFixture app{true};
    // Must stay declared after app, because its constructor arguments are members of app;
    // reordering would pass references into an unconstructed object.
    MaterialsService mats{app.paths, *app.settings, app.ui, app.module.get()};

    StockApp() { app.ctx.setMaterials(&mats); }
    // Adds a material row to the own materials table (columns in the order name, code) and stores
    // its minimum sheet count in settings; for example, material(1, "ДСП", 3) makes
    // GetMinSheets(settings, 1) return 3.
    void material(int code, const QString &name, int minimum)
    {
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)", {name, code});
        SetMinSheets(*app.settings, code, minimum);
    }
    // Written as a run leaves the stock: sheets used up keep their row with 0.
    void sheet(int code, int length, int width, int many)
    {
        // Values go in the table's column order: length, width, count, material code.
        Query::Exec("Insert into " + Query::QuotePath(app.paths.TempSheetsTable()) + " Values(?, ?, ?, ?)",
                    {length, width, many, code});
        // Re-reads the module's sheets table, so forms and checks built later see the row just
        // inserted.
        app.module->tblSheets->Refresh();
    }
};

} // namespace

TEST(MinSheetsQuantity, OpensOnTheMaterialAndWritesEverySelectedRow)
{
    StockApp s;
    s.material(1, "ДСП", 3);
    s.material(2, "МДФ", 0);
    s.material(3, "ДВП", 1);
    TfrmMinSheetsQuantity f(s.app.ctx);
    ASSERT_TRUE(f.IsReady());
    // GotoMaterial moves the current record to the given code and returns whether that code
    // exists; code 42 was never added, so the call at 68 returns false.
    EXPECT_TRUE(f.GotoMaterial(2));
    EXPECT_EQ(f.tblQuantity->FieldByName("Name")->AsString(), "МДФ");
    EXPECT_FALSE(f.GotoMaterial(42));
    f.show();

    // Two rows selected: one number for both, asked from 0.
    auto &sel = f.grdQuantity->SelectedRows();
    // Rows are marked by moving to each one and selecting it; material 2 is left unselected, which
    // is why its minimum stays 0 after OK.
    f.GotoMaterial(1);
    sel.SetCurrentRowSelected(true);
    f.GotoMaterial(3);
    sel.SetCurrentRowSelected(true);
    int asked = -1;
    {
        // For this block the modal hook replaces the dialog's run: it records the spin edit's
        // starting value, sets 6 and presses OK; leaving the block restores the previous hook.
        const auto answer = kv::test::ScopedSet(s.app.ui.onModal, kv::test::AsShown([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), "Количество листов");
            auto *quantity = d.findChild<TExSpinEdit *>("seQuantity");
            asked = int(quantity->Value());
            quantity->setValue(6);
            d.findChild<QPushButton *>("bbOk")->click();
        }));
        f.QuantityActionExecute();
    }
    // Both selected rows had non-zero minimums (3 and 1), yet the value offered is 0.
    EXPECT_EQ(asked, 0);
    f.grab().save(QDir::temp().filePath("korvalt-minsheets.png"));

    // Rows are never added here.
    EXPECT_THROW(f.tblQuantity->Append(), Error);
    // OK writes the chosen 6 to materials 1 and 3 only, accepts the dialog, and material 2 keeps
    // its 0.
    f.bbOkClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(GetMinSheets(*s.app.settings, 1), 6);
    EXPECT_EQ(GetMinSheets(*s.app.settings, 2), 0);
    EXPECT_EQ(GetMinSheets(*s.app.settings, 3), 6);
}

// A settings file from an earlier installation keeps its grids' widths: read
// from the grids' own sections and written back to the same ones.
TEST(GridLayouts, AnExistingSettingsFileKeepsItsColumnWidths)
{
    StockApp s;
    s.material(1, "ДСП", 3);
    // The sections are written before the forms are built, so their constructors read these
    // widths.
    kv::TIniFile &ini = s.app.ini();
    // For this grid, Item0 holds the indicator column's width (the vertical header) and Item1
    // holds the width of column 0.
    ini.WriteString("TfrmDetalNamesGrid", "Item0", "14");
    ini.WriteString("TfrmDetalNamesGrid", "Item1", "250");
    // Each value is "column index,width", for example "0,40" for column 0 at width 40; the loop at
    // 125 checks widths 40, 222 and 65.
    ini.WriteString("TfrmMinSheetsQuantityGrid", "Grid.Material", "0,40");
    ini.WriteString("TfrmMinSheetsQuantityGrid", "Grid.Name", "1,222");
    ini.WriteString("TfrmMinSheetsQuantityGrid", "Grid.Quantity", "2,65");
    {
        // The form is destroyed at the closing brace, and the reads at 119–120 show that the width
        // changed here (260) was written back by then.
        TfrmDetalNames names(s.app.ui, ini);
        TExDBGrid *grid = names.dbgNames();
        EXPECT_EQ(grid->verticalHeader()->width(), 14);   // the indicator column
        EXPECT_EQ(grid->columnWidth(0), 250);
        grid->setColumnWidth(0, 260);
    }
    EXPECT_EQ(ini.ReadString("TfrmDetalNamesGrid", "Item0", ""), "14");
    EXPECT_EQ(ini.ReadString("TfrmDetalNamesGrid", "Item1", ""), "260");
    {
        TfrmMinSheetsQuantity f(s.app.ctx);
        ASSERT_TRUE(f.IsReady());
        const int widths[] = {40, 222, 65};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.grdQuantity->Columns(i)->Width(), widths[i]) << i;
        f.grdQuantity->Columns(2)->SetWidth(90);
        // OK stores the current widths: Quantity becomes "2,90", and Name keeps "1,222".
        f.bbOkClick();
    }
    EXPECT_EQ(ini.ReadString("TfrmMinSheetsQuantityGrid", "Grid.Name", ""), "1,222");
    EXPECT_EQ(ini.ReadString("TfrmMinSheetsQuantityGrid", "Grid.Quantity", ""), "2,90");
    // Section names without the "Grid" suffix must not be created; widths are read from and
    // written to the suffixed sections only.
    for (const char *old : {"TfrmDetalNamesdbgNames", "TfrmMinSheetsQuantity"}) {
        EXPECT_FALSE(ini.SectionExists(old)) << old;
    }
}

TEST(MinSheetsCheck, ListsShortSheetsOrSaysThereAreEnough)
{
    StockApp s;
    // With a minimum of 5, the two 2750 x 1830 rows total 2 + 4 = 6, so they are not listed; the
    // single 2440 x 1220 sheet is short and is listed as "1 шт. (из 5)".
    s.material(1, "ДСП", 5);
    s.sheet(1, 2750, 1830, 2);
    s.sheet(1, 2750, 1830, 4);   // with the row above: 6, enough
    s.sheet(1, 2440, 1220, 1);
    QStringList shown;
    // Every modal dialog is accepted; only the shortage window's text is collected.
    const auto hook = kv::test::ScopedSet(s.app.ui.onModal, [&](QDialog &d) {
        if (auto *w = qobject_cast<TfrmMinStdSheets *>(&d)) shown << w->mmSheets->toPlainText();
        return int(QDialog::Accepted);
    });
    {
        kv::test::ScopedAnswers answers(s.app.ui);
        // Returns true when a shortage window was shown; the empty answers list shows that no
        // message box appeared as well.
        EXPECT_TRUE(CheckStdSheetsStock(s.app.ctx, true));
        EXPECT_TRUE(answers.shown().empty());
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "ДСП\nЛист 2440 x 1220, 1 шт. (из 5)\n");

    // With the minimum lowered to 1, every size is in stock. The check returns false; with false
    // it shows nothing, and with true it shows one message saying there are enough.
    SetMinSheets(*s.app.settings, 1, 1);
    {
        kv::test::ScopedAnswers answers(s.app.ui);
        EXPECT_FALSE(CheckStdSheetsStock(s.app.ctx, false));   // quiet at start and close
        EXPECT_TRUE(answers.shown().empty());
        EXPECT_FALSE(CheckStdSheetsStock(s.app.ctx, true));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Стандартных листов на складе достаточно!");
    }

    // The window is built straight from a ready text, without running the check, and rendered to a
    // picture in the temp folder.
    TfrmMinStdSheets w("ДСП\nЛист 2440 x 1220, 1 шт. (из 5)\n");
    w.grab().save(QDir::temp().filePath("korvalt-minstd.png"));
}

// The warning stands whole in the window at its own size, 380 wide, and
// narrower still, whatever the window manager or a title makes of it.
TEST(MinSheetsCheck, TheWarningFitsTheWindow)
{
    for (int width : {380, 300}) {
        TfrmMinStdSheets w("ДСП\nЛист 2440 x 1220, 1 шт. (из 5)\n");
        // Lowers the form's minimum size so that resize can shrink it to 300; the assertion at 180
        // confirms the width was applied.
        w.setMinimumSize(1, 1);
        w.resize(width, 300);
        w.show();
        QApplication::processEvents();
        ASSERT_EQ(w.width(), width);
        const QLabel &l = *w.lblWarning;
        EXPECT_TRUE(l.text().endsWith("на складе")) << l.text().toStdString();
        const QRect room = l.contentsRect();
        // The text is measured at the label's content width with a 10000 height, so only the width
        // decides the wrapping; both the wrapped width and the height must fit the label.
        const QRect need = QFontMetrics(l.font()).boundingRect(QRect(0, 0, room.width(), 10000),
                                                                int(l.alignment()) | Qt::TextWordWrap, l.text());
        EXPECT_LE(need.width(), room.width()) << width;
        EXPECT_LE(need.height(), room.height()) << width;
        EXPECT_LE(l.geometry().right(), w.width()) << width;
    }
}

TEST(SelectSheets, EmptyBaseIsReportedAndARowIsChosen)
{
    StockApp s;
    s.material(1, "ДСП", 0);
    // Both sheets of material 1 have count 0, and the only sheet with a count (9) belongs to
    // material 2, so after Prepare(1) the grid's table holds no rows.
    s.sheet(1, 2750, 1830, 0);
    s.sheet(1, 2440, 1220, 0);
    s.sheet(2, 2800, 2070, 9);
    TFormSelectSheets f(s.app.ctx);
    f.Prepare(1);
    f.show();
    EXPECT_EQ(f.lblMaterial->text(), "ДСП");
    EXPECT_EQ(s.app.module->tblSheets2->RecordCount(), 0);   // all Many 0: empty grid
    {
        kv::test::ScopedAnswers answers(s.app.ui);
        // OK on an empty grid shows one message and leaves the form open instead of accepting it.
        f.BBOkClick();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Выбрать стандартный лист невозможно.\rБаза листов материала <ДСП> пустая.");
        EXPECT_TRUE(f.isVisible());
    }
    f.reject();

    // This 2440 x 1830 sheet with count 7 is now the only row material 1 shows.
    s.sheet(1, 2440, 1830, 7);
    TRaskroyDialogs dialogs(s.app.ctx, nullptr);
    // The hook shows the chooser, saves a picture, presses OK and returns the form's result code,
    // which chooseStdSheet reports as true and uses to fill chosen.
    const auto hook = kv::test::ScopedSet(s.app.ui.onModal, [](QDialog &d) {
        auto &form = dynamic_cast<TFormSelectSheets &>(d);
        form.show();
        form.grab().save(QDir::temp().filePath("korvalt-selectsheets.png"));
        form.BBOkClick();
        return form.result();
    });
    engine::TChosenSheet chosen;
    EXPECT_TRUE(dialogs.chooseStdSheet(1, chosen));
    EXPECT_EQ(chosen.Length, 2440);
    EXPECT_EQ(chosen.Width, 1830);
    EXPECT_EQ(chosen.Quantity, 7);
    // No column width was changed here, and the close still stores 120 for column 0.
    EXPECT_EQ(s.app.settings->Ini().ReadInteger("SelectSheet", "ColWidth0", 0), 120);

    // Enter in the grid chooses its current row, as "Да" does.
    s.sheet(1, 2800, 2070, 3);
    const auto enter = kv::test::ScopedSet(s.app.ui.onModal, [](QDialog &d) {
        auto &form = dynamic_cast<TFormSelectSheets &>(d);
        form.show();
        form.grdSheets->setFocus();
        // Last lands on the 2800 x 2070 row just added, so Return must choose it and not the 2440
        // row chosen before.
        form.grdSheets->DataSet()->Last();
        QTest::keyClick(form.grdSheets, Qt::Key_Return);
        return form.result();
    });
    EXPECT_TRUE(dialogs.chooseStdSheet(1, chosen));
    EXPECT_EQ(chosen.Length, 2800);
    EXPECT_EQ(chosen.Quantity, 3);

    // Unknown material: the label says so.
    f.Prepare(5);
    f.FormShow();
    EXPECT_EQ(f.lblMaterial->text(), "<нет данных>");
}

// The chooser as the user left it before a minimise: restored, it keeps the
// row chosen, its column widths and its size; OK takes that row and the
// close stores the widths.
TEST(SelectSheets, ARestoreKeepsTheRowTheColumnsAndTheSize)
{
    StockApp s;
    s.material(1, "ДСП", 0);
    s.sheet(1, 2750, 1830, 2);
    s.sheet(1, 2440, 1220, 5);
    TFormSelectSheets f(s.app.ctx);
    f.Prepare(1);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Last selects 2440 x 1220, the second row, which is what OK must return after the restore.
    f.grdSheets->DataSet()->Last();
    f.grdSheets->Columns(0)->SetWidth(150);
    // The size is grown by 60 x 40, so the restored size is checked against a value that differs
    // from the form's opening size.
    const QSize size = f.size() + QSize(60, 40);
    f.resize(size);
    kv::test::MinimiseAndRestore(f);
    EXPECT_EQ(f.grdSheets->Columns(0)->Width(), 150) << "the restore read the stored widths again";
    EXPECT_EQ(f.size(), size) << "the restore put the stored size back";
    // OK both takes the current row and closes, and the close stores column 0's width, checked at
    // 272.
    f.BBOkClick();
    EXPECT_EQ(f.SheetLength(), 2440) << "the restore moved the row chosen";
    EXPECT_EQ(f.SheetQuantity(), 5);
    EXPECT_EQ(s.app.settings->Ini().ReadInteger("SelectSheet", "ColWidth0", 0), 150);
}

TEST(SheetsError, StartsOnEndAndKeepsTheChoice)
{
    TfrmSheetsError f;
    // A new form starts on item 0 and shows its fixed message.
    EXPECT_EQ(f.ItemIndex(), 0);
    EXPECT_EQ(f.lblMessage->text(), "На складе закончились стандартные листы .");
    f.SetItemIndex(2);
    f.show();
    // Next accepts the dialog and keeps the item set before it was shown (2).
    f.bbNext->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ItemIndex(), 2);
    f.grab().save(QDir::temp().filePath("korvalt-sheetserror.png"));
}
