// The warehouse window and its dialogs, driven offscreen.
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/stock/statesview.h"
#include "app/stock/stockdialogs.h"
#include "app/materials/findmaterial.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/roadsupport.h"
#include "app/tests/warehousefixture.h"
#include "controls/calendar.h"
#include "controls/dbgrid.h"
#include "controls/dateedit.h"
#include "controls/spinedit.h"
#include "data/materials/materials.h"
#include "data/stock/whstates.h"
#include "data/testsupport/stockfiles.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "widgets/bitbtn.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/userinput.h"
#include "widgets/outlooklist.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFocusEvent>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Reads a whole file. A file that cannot be opened gives an empty array, which compares unequal to
// any saved non-empty content.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds a descendant of w by object name. A missing one is recorded as a non-fatal failure naming
// it, and null is returned so the test carries on.
template <class T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget &w, const char *name)
{
    // Clicks only when the button was found; child has already recorded the failure otherwise.
    if (auto *b = child<QAbstractButton>(w, name)) b->click();
}

// Answers every warehouse dialog of `ui` with the given steps, in order, as
// a user works the shown dialog.
class DialogScript
{
public:
    // Replaces the fake UI's modal handler for the object's lifetime: the n-th dialog shown runs
    // the n-th step. The handler it replaced is kept in m_old and put back by the destructor.
    DialogScript(kv::test::FakeUi &ui, std::vector<std::function<void(QDialog &)>> steps)
        : m_ui(ui), m_steps(std::move(steps)), m_old(std::move(ui.onModal))
    {
        ui.onModal = kv::test::AsShown([this](QDialog &d) {
            // More dialogs than steps is a fatal failure inside the handler, naming the unexpected
            // dialog's title.
            ASSERT_LT(m_next, m_steps.size()) << "unexpected dialog " << d.windowTitle().toStdString();
            m_steps[m_next++](d);
        });
    }
    ~DialogScript() { m_ui.onModal = std::move(m_old); }
    // Compared with the number of steps to prove that every scripted dialog was shown.
    size_t used() const { return m_next; }

private:
    kv::test::FakeUi &m_ui;
    std::vector<std::function<void(QDialog &)>> m_steps;
    size_t m_next = 0;
    // Filled from the moved-out handler before the constructor body installs the new one.
    std::function<int(QDialog &)> m_old;
};

class Warehouse : public WarehouseFixture
{
protected:
    TModule &mod() { return *app.module; }
    // Takes whole numbers and passes them as doubles, in the off-cut field order: name, length,
    // width, quantity, code, date.
    void addScrapRow(const QString &name, int l, int wd, int many, int code, const QDate &d)
    {
        mod().tblScraps->AppendRecord({name, double(l), double(wd), double(many), double(code), d});
    }
};

} // namespace

// Choosing a month keeps the day and the year. A day the month lacks becomes its last day, so day
// 31 moved to February of a non-leap year gives 28.
TEST(StockDialogs, DayChooserMonthKeepsDayAndYearAndAnyYearIsShown)
{
    TfrmSelectDate d;
    struct Case { QDate start; int month; QDate expected; };
    const Case cases[] = {
        {QDate(2024, 3, 15), 12, QDate(2024, 12, 15)},   // "декабрь"
        {QDate(2031, 1, 31), 2, QDate(2031, 2, 28)},     // no 31 February: last day
        {QDate(1985, 7, 4), 7, QDate(1985, 7, 4)},       // years far from 1991-2010 stay
    };
    for (const Case &c : cases) {
        d.SetDate(c.start);
        auto *month = child<QComboBox>(d, "cbMonth");
        month->setCurrentIndex(c.month - 1);
        // The handler is called by hand after the index is set; the index is the month number less
        // one.
        d.cbMonthChange(c.month - 1);
        EXPECT_EQ(d.SelectedDate(), c.expected);
        EXPECT_EQ(child<TExSpinEdit>(d, "seYear")->Value(), c.expected.year());
        EXPECT_EQ(month->currentText(), month->itemText(c.expected.month() - 1));
    }
    auto *year = child<TExSpinEdit>(d, "seYear");
    year->setText("2026");
    // The typed year reaches the date only through seYearChange.
    d.seYearChange();
    EXPECT_EQ(d.SelectedDate().year(), 2026);
}

// In each case the width and height minimums are editable only when both the area check and their
// own check are on. The width check itself follows only the area check.
TEST(StockDialogs, ThresholdsDisableTheMinimumsWithoutTheAreaTest)
{
    TfmClearScraps d;
    d.show();
    struct Case { bool square, width, height; bool widthOn, heightOn; };
    const Case cases[] = {
        {false, true, true, false, false},
        {true, true, false, true, false},
        {true, false, true, false, true},
    };
    for (const Case &c : cases) {
        child<QCheckBox>(d, "chbSquare")->setChecked(c.square);
        child<QCheckBox>(d, "chbSquareWidth")->setChecked(c.width);
        child<QCheckBox>(d, "chbSquareHeight")->setChecked(c.height);
        EXPECT_EQ(child<TExSpinEdit>(d, "seSquareWidth")->isEnabled(), c.widthOn);
        EXPECT_EQ(child<TExSpinEdit>(d, "seSquareHeight")->isEnabled(), c.heightOn);
        EXPECT_EQ(child<QCheckBox>(d, "chbSquareWidth")->isEnabled(), c.square);
    }
    child<TExSpinEdit>(d, "seSquare")->setText("0.125");
    // The typed area comes back multiplied by a million: 0.125 reads as 125000.
    EXPECT_EQ(d.Read().Square, 125000);
    TScrapSettings s;
    s.CheckLogicSumma = true;
    s.Square = 2500000;
    // Load, then a hide and show: the loaded values must survive the show.
    d.Load(s);
    d.hide();
    d.show();
    EXPECT_TRUE(d.Read().CheckLogicSumma);   // kept through the show
    EXPECT_EQ(d.Read().Square, 2500000);
    // An area as large as the key holds comes back as it went; a larger one
    // typed stops at that limit instead of turning negative.
    struct Area { const char *typed; int square; };
    // At a million per unit, 2147.483 gives 2147483000, below the int limit 2147483647. 3000 would
    // give 3000000000, past that limit, so it reads as 2147483000. 0.001 gives 1000. Each value
    // read is loaded back and must read the same again.
    const Area areas[] = {{"2147.483", 2147483000}, {"3000", 2147483000}, {"0.001", 1000}};
    for (const Area &c : areas) {
        SCOPED_TRACE(c.typed);
        child<TExSpinEdit>(d, "seSquare")->setText(c.typed);
        const TScrapSettings read = d.Read();
        EXPECT_EQ(read.Square, c.square);
        d.Load(read);
        EXPECT_EQ(d.Read().Square, c.square);
    }
}

TEST(StockDialogs, MarkingStartNumberFollowsThroughNumbering)
{
    TfrmInputMarkerData d;
    // Numbering off, prefix, suffix and a last number of 41.
    d.Load(TMarkSettings{false, "A", "-Б", 41});
    d.show();
    auto *numbering = child<QCheckBox>(d, "chbNumbering");
    EXPECT_FALSE(child<TExSpinEdit>(d, "seMaxNumber")->isEnabled());
    numbering->click();
    EXPECT_TRUE(child<TExSpinEdit>(d, "seMaxNumber")->isEnabled());
    EXPECT_EQ(child<TExSpinEdit>(d, "seMaxNumber")->Value(), 42);   // last number + 1
    // Read gives back the shown start less one, 41, with numbering now on.
    EXPECT_EQ(d.Read(), (TMarkSettings{true, "A", "-Б", 41}));
}

TEST_F(Warehouse, OpensOnTheStoredMaterialWithTheMaterialColumnOnlyForAll)
{
    EXPECT_TRUE(mod().tblSheets->Active());
    EXPECT_TRUE(mod().tblScraps->Active());
    auto *nav = child<TgwOutlookList>(*w, "olMaterials");
    // The all-materials item first, then one item for each material of the fixture.
    ASSERT_EQ(nav->Items()->Count(), 3);
    EXPECT_EQ(nav->Items()->Item(0)->Tag, kAllMaterials);
    EXPECT_EQ(w->CurrentMaterial(), kAllMaterials);   // 0 is not a material: the first item
    auto *grid = child<TExDBGrid>(*w, "dbgSheets");
    // The material name column is shown only while all materials are listed; choosing code 2 hides
    // it.
    EXPECT_TRUE(grid->ColumnByField("MatName")->Visible());
    w->SetCurrentMaterial(2);
    EXPECT_FALSE(grid->ColumnByField("MatName")->Visible());
    // The test fixes no order for the two material items, so either may be the selected one.
    EXPECT_TRUE(nav->Items()->Item(2)->GetSelected() || nav->Items()->Item(1)->GetSelected());
}

// Widths an installation's settings file keeps land on the columns they
// were stored from, the hidden CODE columns counted, and come back.
TEST(WarehouseLayout, StoredColumnWidthsLandOnTheirColumns)
{
    // ColWidth0 to ColWidth6 are written to both sections. The index counts every column in grid
    // order, the hidden CODE included, so off-cut NAME to DATE take 61 to 66 and sheet LENGTH to
    // MANY take 81 to 83.
    AppFixture app;
    TIniFile &ini = app.ini();
    for (int i = 0; i <= 6; ++i) {
        ini.WriteInteger("Scraps_Window", QStringLiteral("ColWidth%1").arg(i), 61 + i);
        ini.WriteInteger("Sheets_Window", QStringLiteral("ColWidth%1").arg(i), 81 + i);
    }
    {
        TfrmWareHouse w(app.ctx);
        w.show();
        struct Col { const char *grid, *field; int width; bool visible; };
        // MatName stays at 160 in both grids and the sheets' CODE at 120, whatever the settings
        // file holds for those positions.
        const Col cols[] = {
            {"dbgScraps", "NAME", 61, true},    {"dbgScraps", "LENGTH", 62, true}, {"dbgScraps", "WIDTH", 63, true},
            {"dbgScraps", "MANY", 64, true},    {"dbgScraps", "CODE", 65, false},  {"dbgScraps", "DATE", 66, true},
            {"dbgScraps", "MatName", 160, true}, // not kept
            {"dbgSheets", "LENGTH", 81, true},  {"dbgSheets", "WIDTH", 82, true},  {"dbgSheets", "MANY", 83, true},
            {"dbgSheets", "CODE", 120, false},  {"dbgSheets", "MatName", 160, true},
        };
        for (const Col &c : cols) {
            auto *grid = child<TExDBGrid>(w, c.grid);
            ASSERT_TRUE(grid);
            TColumn *col = grid->ColumnByField(QString::fromLatin1(c.field));
            ASSERT_TRUE(col) << c.grid << " " << c.field;
            EXPECT_EQ(col->Width(), c.width) << c.grid << " " << c.field;
            EXPECT_EQ(col->Visible(), c.visible) << c.grid << " " << c.field;
        }
        // The window is destroyed at the block's end, which writes the widths back.
        child<TExDBGrid>(w, "dbgScraps")->ColumnByField("DATE")->SetWidth(99);
    }
    EXPECT_EQ(ini.ReadInteger("Scraps_Window", "ColWidth5", 0), 99);
    // The hidden CODE column's width and the untouched sheet column come back as they were
    // written.
    EXPECT_EQ(ini.ReadInteger("Scraps_Window", "ColWidth4", 0), 65);
    EXPECT_EQ(ini.ReadInteger("Sheets_Window", "ColWidth2", 0), 83);
}

// The navigator's stored width comes back, held between its least width and
// what leaves the pages' buttons on the screen; the window grows to give it
// that width beside the buttons, and a width the user drags is stored.
TEST(WarehouseLayout, TheNavigatorKeepsItsStoredWidth)
{
    // A stored value of -1 writes nothing. least and most bound the navigator bar's shown width: a
    // stored 5 is raised to 100, and a damaged 999999 is held between 85 and 1600.
    const struct { const char *what; int stored; int least, most; } cases[] = {
        {"none stored", -1, 100, 100},
        {"stored", 160, 160, 160},
        {"below what could be stored", 5, 100, 100},
        {"damaged", 999999, 85, 1600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh AppFixture for each case, so no case sees the settings file of the one before
        // it.
        AppFixture app;
        if (c.stored >= 0) app.ini().WriteInteger("Scraps_Window", "PanelWidth", c.stored);
        int shown = 0;
        {
            TfrmWareHouse w(app.ctx);
            w.show();
            // Lets the layout settle before any width is read.
            QApplication::processEvents();
            auto *bar = child<QWidget>(w, "OutlookBar");
            auto *pages = child<QWidget>(w, "pcWareHouse");
            shown = bar->width();
            EXPECT_GE(shown, c.least);
            EXPECT_LE(shown, c.most);
            EXPECT_GE(pages->width(), pages->minimumSizeHint().width());
            if (w.screen()) {
                // Allows 100 pixels of slack over the available screen width; skipped when the
                // window has no screen.
                EXPECT_LE(w.width(), w.screen()->availableGeometry().width() + 100);
            }
        }
        // After the window is destroyed, the stored width equals the shown one, so a damaged value
        // is replaced by the held width.
        EXPECT_EQ(app.ini().ReadInteger("Scraps_Window", "PanelWidth", 0), shown);
    }
}

// "Материалы" over the navigator finds a material by its first letters and
// shows its stock; Cancel keeps the one shown.
TEST_F(Warehouse, MaterialsButtonFindsAMaterial)
{
    auto *button = w->findChild<TgwCustomBitBtn *>("bbMaterials");
    ASSERT_NE(button, nullptr);
    // The cases run in order, each starting from the material the one before left. An accepted
    // "Фан" shows 2, a rejected "ДСП" keeps 2, an accepted "ДСП" shows 1, and "<" shows all
    // materials.
    const struct { const char *typed; bool ok; int shown; } cases[] = {
        {"Фан", true, 2}, {"ДСП", false, 2}, {"ДСП", true, 1}, {"<", true, kAllMaterials}};
    for (const auto &c : cases) {
        // For this case only, the typed text is set and Accepted or Rejected is returned as the
        // dialog's result. A dialog of any other class is rejected.
        const auto answer = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            auto *find = qobject_cast<TfrmFindMaterial *>(&d);
            EXPECT_NE(find, nullptr);
            if (!find) return int(QDialog::Rejected);
            find->edMaterial->setText(QString::fromUtf8(c.typed));
            return int(c.ok ? QDialog::Accepted : QDialog::Rejected);
        });
        button->Click();
        EXPECT_EQ(w->CurrentMaterial(), c.shown) << c.typed;
        auto *nav = child<TgwOutlookList>(*w, "olMaterials");
        ASSERT_NE(nav->GetSelectedItem(), nullptr) << c.typed;
        // The navigator's selection follows the material shown.
        EXPECT_EQ(nav->GetSelectedItem()->Tag, c.shown) << c.typed;
    }
}

TEST_F(Warehouse, AddingSheetsThroughTheDialog)
{
    w->SetCurrentMaterial(1);
    // Builds a step that checks the dialog, fills the three sizes and presses OK.
    auto fill = [](int l, int wd, int q) {
        return [=](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), "Добавление листов");
            EXPECT_EQ(child<QComboBox>(d, "cbMaterial")->count(), 2);   // no "<все материалы>"
            // The material comes chosen: the keyboard starts on the length.
            auto *length = child<TExSpinEdit>(d, "seLength");
            QWidget *focus = d.focusWidget();
            // The focus may sit on a child of the spin edit, so any descendant counts.
            EXPECT_TRUE(focus == length || length->isAncestorOf(focus))
                << (focus ? focus->metaObject()->className() : "no focus");
            child<TExSpinEdit>(d, "seLength")->setValue(l);
            child<TExSpinEdit>(d, "seWidth")->setValue(wd);
            child<TExSpinEdit>(d, "seQuantity")->setValue(q);
            click(d, "bbOk");
        };
    };
    {
        kv::test::ScopedAnswers answers(app.ui);
        // Two dialogs for the same size with 2 and 3 sheets, then one with width 0.
        DialogScript script(app.ui, {fill(2750, 1830, 2), fill(2750, 1830, 3), fill(2750, 0, 3)});
        click(*w, "tbAddSheet");
        click(*w, "tbAddSheet");
        click(*w, "tbAddSheet");   // width 0: refused, the dialog stays until cancelled
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Ширина листа должна быть больше 0.");
    }
    // The same size and material land in one row whose quantity sums to 5, with the chosen
    // material's code.
    EXPECT_EQ(mod().tblSheets->RecordCount(), 1);
    mod().tblSheets->First();
    EXPECT_EQ(mod().tblSheets->FieldByName("MANY")->AsInteger(), 5);
    EXPECT_EQ(mod().tblSheets->FieldByName("CODE")->AsInteger(), 1);
    EXPECT_TRUE(mod().SheetsModified);
}

// Rows are typed with Tab from cell to cell, past the row's end into a new
// row, in both grids; nothing typed goes astray.
TEST_F(Warehouse, RowsAreTypedWithTabBetweenTheCells)
{
    w->SetCurrentMaterial(1);
    // For each grid: the cells typed row by row, and the fields their values are read back from.
    struct Case { const char *grid; Table *table; QList<QStringList> rows; QStringList fields; };
    const Case cases[] = {
        {"dbgSheets", mod().tblSheets, {{"2800", "2070", "10"}, {"2440", "1830", "5"}}, {"LENGTH", "WIDTH", "MANY"}},
        // The date cell is passed over with Tab as it stands (today).
        {"dbgScraps", mod().tblScraps, {{"О-1", "1900", "800", "1", ""}, {"О-2", "1200", "600", "2", ""}},
         {"NAME", "LENGTH", "WIDTH", "MANY"}},
    };
    for (const Case &c : cases) {
        // Off-cuts are on page 1, sheets on page 0.
        child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(c.table == mod().tblScraps ? 1 : 0);
        auto *grid = child<TExDBGrid>(*w, c.grid);
        grid->setFocus();
        for (const QStringList &row : c.rows)
            for (const QString &cell : row) {
                // Tab after a row's last cell moves into a new row, so the second row follows the
                // first.
                roadtest::typeText(grid, cell);
                roadtest::pressKey(grid, Qt::Key_Tab);
            }
        QApplication::processEvents();
        // Posts whatever row is still open before the table is read.
        c.grid == QLatin1String("dbgSheets") ? w->PostSheets() : w->PostScraps();
        QList<QStringList> stored;
        for (c.table->First(); !c.table->Eof(); c.table->Next()) {
            QStringList values;
            for (const QString &f : c.fields) values << c.table->FieldByName(f)->AsString();
            // Each row takes the chosen material's code, 1, though no code was typed.
            EXPECT_EQ(c.table->FieldByName("CODE")->AsInteger(), 1) << c.grid;
            stored << values;
        }
        QList<QStringList> typed;
        // Only as many cells as there are fields to check, so the off-cuts' empty date cell is not
        // compared.
        for (const QStringList &row : c.rows) typed << row.mid(0, c.fields.size());
        EXPECT_EQ(stored, typed) << c.grid;
    }
}

// A new row given up with Esc (typed into, or opened by Down past the last
// row), or an edit of a row given up, leaves the table as it was and
// unmodified: the close asks nothing.
TEST_F(Warehouse, ANewRowGivenUpWithEscLeavesTheTableUnmodified)
{
    // One row in each table, posted and saved, so both modified flags start cleared.
    w->SetCurrentMaterial(1);
    addScrapRow("О-1", 900, 400, 1, 1, QDate(2024, 3, 5));
    mod().tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
    w->PostScraps();
    w->PostSheets();
    click(*w, "tbSaveScraps");
    click(*w, "tbSaveSheets");
    ASSERT_FALSE(mod().SheetsModified || mod().ScrapsModified);
    struct Case
    {
        const char *grid;
        int page;
        Table *table;
        QStringList typed;       // after Down past the last row; none: the row only opened
        bool overExisting;       // typed over the last row instead
    };
    const Case cases[] = {
        {"dbgScraps", 1, mod().tblScraps, {"О-2"}, false},
        {"dbgScraps", 1, mod().tblScraps, {}, false},
        {"dbgScraps", 1, mod().tblScraps, {"О-3"}, true},
        {"dbgSheets", 0, mod().tblSheets, {"2440"}, false},
        {"dbgSheets", 0, mod().tblSheets, {}, false},
        {"dbgSheets", 0, mod().tblSheets, {"1830"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.grid) + " " + c.typed.join(",").toStdString() + (c.overExisting ? " over" : ""));
        child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(c.page);
        auto *grid = child<TExDBGrid>(*w, c.grid);
        grid->setFocus();
        c.table->Last();
        // Down from the last row opens a new row. In the over-existing cases the typing edits the
        // last row instead.
        if (!c.overExisting) roadtest::pressKey(grid, Qt::Key_Down);
        for (const QString &text : c.typed) roadtest::typeText(grid, text);
        QApplication::processEvents();
        EXPECT_EQ(c.table->State(), c.overExisting ? DataSetState::Edit : DataSetState::Insert);
        // Esc is pressed at most twice, stopping as soon as the table is browsing again.
        for (int i = 0; i < 2 && c.table->State() != DataSetState::Browse; ++i) roadtest::pressKey(grid, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(c.table->State(), DataSetState::Browse);
        // Still one row: the row given up is not kept.
        EXPECT_EQ(c.table->RecordCount(), 1);
        EXPECT_FALSE(mod().SheetsModified || mod().ScrapsModified);
        kv::test::ScopedAnswers none(app.ui);
        // Nothing is modified, so closing asks no question.
        EXPECT_TRUE(w->CloseQuery());
        EXPECT_TRUE(none.shown().empty());
    }
}

// A refused off-cut row says why once for the key that tried to post it.
// The box takes the focus from the grid as a real one does (the window is
// deactivated under a modal box), which must not post the row again.
TEST_F(Warehouse, ARefusedRowIsReportedOncePerKey)
{
    w->SetCurrentMaterial(1);
    // One off-cut row is posted before the new one is typed.
    addScrapRow("О-1", 900, 400, 1, 1, QDate(2024, 3, 5));
    w->PostScraps();
    child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(1);
    auto *grid = child<TExDBGrid>(*w, "dbgScraps");
    // The window is active, as under a user: its focus is the grid's.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    grid->setFocus();
    mod().tblScraps->Last();
    // Down opens a new row; its name and a negative length are typed cell by cell.
    roadtest::pressKey(grid, Qt::Key_Down);
    roadtest::typeText(grid, "О-2");
    roadtest::pressKey(grid, Qt::Key_Tab);
    roadtest::typeText(grid, "-500");
    roadtest::pressKey(grid, Qt::Key_Tab);
    QStringList shown;
    // Each message is recorded and answered only after a modal dialog over the window has taken
    // the activation, so the grid loses the focus while the message is up.
    app.ui.onMessage = [&](const ShownMessage &m) {
        shown << m.text;
        // A modal box over the window takes the activation and the focus
        // until it is answered.
        QDialog box(w.get());
        box.setModal(true);
        box.show();
        QApplication::setActiveWindow(&box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        box.hide();
        return ModalResult::Ok;
    };
    // Up tries to post the new row, which is refused for its length.
    roadtest::pressKey(grid, Qt::Key_Up);
    QApplication::processEvents();
    // Cleared before the locals the handler captures go out of scope.
    app.ui.onMessage = nullptr;
    // One message for one key, though the focus left the grid while it was shown.
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].contains("Длина")) << shown[0].toStdString();
    EXPECT_EQ(mod().tblScraps->State(), DataSetState::Insert);
}

// An off-cut typed without a sound size never reaches the stock: every road
// out of the row says what is wrong, and the row waits to be put right.
TEST_F(Warehouse, AnOffCutWithoutASoundSizeIsNotTakenIn)
{
    w->SetCurrentMaterial(1);
    Table &t = *mod().tblScraps;
    // A new row with only a name and a negative length.
    t.Append();
    t.FieldByName("NAME")->SetAsString("О-1");
    t.FieldByName("LENGTH")->SetAsFloat(-500);   // the width and the quantity left empty
    const QString wrongLength = "Значение поля \"Длина\" должно быть больше 0.";
    {
        kv::test::ScopedAnswers answers(app.ui);
        w->SetCurrentMaterial(2);   // a navigator click
        click(*w, "tbSaveScraps");
        // Both the navigator click and the save report the length; the save's message ends with
        // the same text.
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[0].text, wrongLength);
        EXPECT_TRUE(answers.shown()[1].text.endsWith(wrongLength)) << answers.shown()[1].text.toStdString();
    }
    // The refused row keeps the navigator on material 1 and the table in insert.
    EXPECT_EQ(w->CurrentMaterial(), 1);
    EXPECT_EQ(t.State(), DataSetState::Insert);
    // The file on disk is read directly: no row reached it.
    EXPECT_TRUE(DbfFile::read(app.paths.ScrapsTable()).rows.isEmpty());
    t.FieldByName("LENGTH")->SetAsFloat(500);
    {
        kv::test::ScopedAnswers answers(app.ui);
        click(*w, "tbSaveScraps");
        // Once the length is sound, the empty width is the next reason given.
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_TRUE(answers.shown()[0].text.endsWith("Необходимо указать значение поля \"Ширина\"."));
    }
    t.FieldByName("WIDTH")->SetAsFloat(300);
    t.FieldByName("MANY")->SetAsFloat(1);
    {
        kv::test::ScopedAnswers answers(app.ui);
        click(*w, "tbSaveScraps");
        EXPECT_TRUE(answers.shown().empty());
    }
    // With every size set, the save goes through and the file holds the row.
    EXPECT_EQ(DbfFile::read(app.paths.ScrapsTable()).rows.size(), 1);
}

// Numbers typed beyond a field's bounds, OK pressed with the focus still in
// the field: the dialog's message and the field to correct, never a wrapped
// or silently cut value.
TEST_F(Warehouse, NumbersTypedOutOfRangeAreRefusedByTheDialog)
{
    w->SetCurrentMaterial(1);
    // Each case types one value past its field's range: 99999999999 above 65535, -5 below 0, 40000
    // above 32767, and 4294967296, which is 2 to the 32nd and would wrap to 0 in 32 bits.
    const struct { const char *field, *typed, *message; } cases[] = {
        {"seQuantity", "99999999999", "Количество\rВведите число от 0 до 65535."},
        {"seLength", "-5", "Длина, мм\rВведите число от 0 до 32767."},
        {"seLength", "40000", "Длина, мм\rВведите число от 0 до 32767."},
        {"seWidth", "4294967296", "Ширина, мм\rВведите число от 0 до 32767."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        kv::test::ScopedAnswers answers(app.ui);
        QString focused;
        // Sound values go in first, then one field's text is typed over, so only that field can be
        // refused.
        DialogScript script(app.ui, {[&](QDialog &d) {
            child<TExSpinEdit>(d, "seLength")->setValue(2750);
            child<TExSpinEdit>(d, "seWidth")->setValue(1830);
            child<TExSpinEdit>(d, "seQuantity")->setValue(2);
            auto *e = child<TExSpinEdit>(d, c.field);
            e->setText(QString::fromLatin1(c.typed));
            click(d, "bbOk");
            // Read right after OK, while the dialog is still shown, to see where the focus went.
            if (d.focusWidget()) focused = d.focusWidget()->objectName();
            EXPECT_TRUE(d.isVisible());
        }});
        click(*w, "tbAddSheet");
        ASSERT_EQ(answers.shown().size(), 1u);
        // The field's label, a carriage return, then the range.
        EXPECT_EQ(answers.shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(focused, c.field);
        // A refused dialog adds no row.
        EXPECT_EQ(mod().tblSheets->RecordCount(), 0);
    }
}

TEST_F(Warehouse, ABadDateFilterKeepsThePreviousOne)
{
    // Builds a step that types both dates and presses OK.
    auto setFilter = [](const char *from, const char *to) {
        return [=](QDialog &d) {
            child<TDateEdit>(d, "dtFrom")->setText(from);
            child<TDateEdit>(d, "dtBefore")->setText(to);
            click(d, "bbOk");
        };
    };
    kv::test::ScopedAnswers answers(app.ui);
    // A sound range, then a day February lacks, then a start that falls after the end.
    DialogScript script(app.ui, {setFilter("01.03.2024", "31.03.2024"), setFilter("31.02.2024", "31.03.2024"),
                         setFilter("10.03.2024", "01.03.2024")});
    for (int i = 0; i < 3; ++i) click(*w, "tbFilterScraps");
    // Each of the two bad filters gives a message; only the first message's text is checked.
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[0].text, "Ошибка ввода даты!\r\rПовторите ввод ещё раз.");
    // The filter keeps the start of the sound range.
    EXPECT_EQ(w->Stock().Filter().dates->from, QDate(2024, 3, 1));
    EXPECT_EQ(child<QStatusBar>(*w, "sbScraps")->currentMessage(), "Установлен фильтр (с 01.03.2024 по 31.03.2024 )");
}

TEST_F(Warehouse, CloseMinimisesAndNoDiscardsTheEdits)
{
    // An unsaved off-cut row makes closing ask.
    addScrapRow("A", 500, 400, 1, 1, QDate(2024, 3, 5));
    {
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::No});
        // Answered No, the window is minimised instead of closed and the row is dropped.
        w->close();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "Сохранить изменения в базе остатков?");
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Warning);
    }
    EXPECT_TRUE(w->isMinimized());   // still there
    EXPECT_EQ(mod().tblScraps->RecordCount(), 0);
    EXPECT_FALSE(mod().ScrapsModified);
    addScrapRow("B", 500, 400, 1, 1, QDate(2024, 3, 5));
    {
        // Cancel refuses the close and keeps the new row.
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::Cancel});
        EXPECT_FALSE(w->CloseQuery());   // as the frame asks at program end
    }
    EXPECT_EQ(mod().tblScraps->RecordCount(), 1);
}

TEST_F(Warehouse, TheWholeRoadEndsWithTheSavedStateRestoredByteForByte)
{
    // Sheets are added through the dialog for material 1, so the saved state holds a sheet row.
    w->SetCurrentMaterial(1);
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            child<TExSpinEdit>(d, "seLength")->setValue(2750);
            child<TExSpinEdit>(d, "seWidth")->setValue(1830);
            child<TExSpinEdit>(d, "seQuantity")->setValue(4);
            click(d, "bbOk");
        }});
        click(*w, "tbAddSheet");
    }
    addScrapRow("", 600, 400, 1, 1, QDate(2024, 3, 5));
    addScrapRow("", 700, 300, 2, 1, QDate(2024, 3, 6));
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            child<QLineEdit>(d, "edPrefix")->setText("Д-");
            click(d, "bbOk");
        }});
        // The two unnamed off-cuts, marked with the prefix "Д-", are numbered from 1 in table
        // order.
        click(*w, "tbMarkScraps");
    }
    QStringList names;
    for (mod().tblScraps->First(); !mod().tblScraps->Eof(); mod().tblScraps->Next())
        names << mod().tblScraps->FieldByName("NAME")->AsString();
    EXPECT_EQ(names, (QStringList{"Д-1", "Д-2"}));
    click(*w, "tbSaveSheets");
    click(*w, "tbSaveScraps");
    EXPECT_FALSE(mod().SheetsModified || mod().ScrapsModified);
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            child<QLineEdit>(d, "edRemark")->setText("перед инвентаризацией");
            click(d, "bbOk");
        }});
        // The remark dialog is answered, and the state is saved as section 1.
        w->SaveWareHouseState();
    }
    WareHouseStates states(app.paths);
    ASSERT_EQ(states.Sections(), QList<int>{1});
    const QByteArray sheetsState = bytesOf(states.SheetsFile(1)), scrapsState = bytesOf(states.ScrapsFile(1));
    // The state's sheets file is a byte copy of the saved sheets table.
    EXPECT_EQ(sheetsState, bytesOf(app.paths.SheetsTable()));

    // Change the stock, saved and unsaved.
    {
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::Yes});
        // Yes confirms clearing the off-cuts. The clear is saved and an unsaved row added, so both
        // the file and the grid differ from the state.
        click(*w, "tbClearScraps");
    }
    click(*w, "tbSaveScraps");
    addScrapRow("X", 1, 1, 1, 1, QDate(2024, 4, 1));
    EXPECT_NE(bytesOf(app.paths.ScrapsTable()), scrapsState);

    // Restore from the viewer, without a backup.
    {
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::No});
        DialogScript script(app.ui, {[](QDialog &d) {
            auto *list = child<QTreeWidget>(d, "lvwWHs");
            ASSERT_EQ(list->topLevelItemCount(), 1);
            EXPECT_EQ(list->topLevelItem(0)->text(2), "перед инвентаризацией");
            list->setCurrentItem(list->topLevelItem(0));
            click(d, "btnRestoreAction");
        }});
        // The viewer lists the one state with its remark in column 2. The restore asks one
        // confirmation, answered No.
        w->ViewWareHouseStates();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
    }
    // All four files, the stock tables and their working copies, are back to the state's bytes,
    // and the grid holds the state's two rows, unmodified.
    EXPECT_EQ(bytesOf(app.paths.SheetsTable()), sheetsState);
    EXPECT_EQ(bytesOf(app.paths.TempSheetsTable()), sheetsState);
    EXPECT_EQ(bytesOf(app.paths.ScrapsTable()), scrapsState);
    EXPECT_EQ(bytesOf(app.paths.TempScrapsTable()), scrapsState);
    EXPECT_EQ(mod().tblScraps->RecordCount(), 2);
    EXPECT_FALSE(mod().ScrapsModified);

    w->SetCurrentMaterial(kAllMaterials);
    child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(1);
    w->resize(760, 360);
    // A picture of the window, showing the off-cut page for all materials, is saved to a file.
    w->grab().save("/tmp/h19-warehouse.png");
}

// "Восстановить" on a damaged state: the reason is shown before anything is
// asked, the viewer stays, and the stock tables, the working copies and the
// grids are as they were.
// The state chosen in the viewer outlasts a minimise and restore (the list
// is not filled again): "Удалить" then deletes that state.
TEST_F(Warehouse, TheStateChosenOutlastsAMinimiseAndRestore)
{
    WareHouseStates states(app.paths);
    // Two states saved directly, which Save numbers 1 and 2.
    ASSERT_EQ(states.Save("утро"), 1);
    ASSERT_EQ(states.Save("вечер"), 2);
    {
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::Yes});
        DialogScript script(app.ui, {[](QDialog &d) {
            auto *list = child<QTreeWidget>(d, "lvwWHs");
            ASSERT_EQ(list->topLevelItemCount(), 2);
            // The second state is chosen, then the dialog is minimised and restored.
            list->setCurrentItem(list->topLevelItem(1));
            kv::test::MinimiseAndRestore(d);
            EXPECT_EQ(list->topLevelItemCount(), 2);
            ASSERT_NE(list->currentItem(), nullptr) << "the restore lost the choice";
            EXPECT_EQ(list->currentItem()->text(2), "вечер");
            // Yes confirms the delete, then the viewer is closed, leaving only state 1.
            click(d, "btnDeleteAction");
            click(d, "btnCloseAction");
        }});
        w->ViewWareHouseStates();
        // One dialog for the whole run.
        EXPECT_EQ(script.used(), 1u);
    }
    EXPECT_EQ(WareHouseStates(app.paths).Sections(), QList<int>{1});
}

TEST_F(Warehouse, ADamagedStateIsRefusedInTheViewerAndTheStockStays)
{
    w->SetCurrentMaterial(kAllMaterials);
    // One sheet and one off-cut are posted and saved, then state 1 is saved from them.
    mod().tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
    addScrapRow("А-1", 600, 400, 1, 1, QDate(2024, 3, 5));
    w->PostSheets();
    w->PostScraps();
    click(*w, "tbSaveSheets");
    click(*w, "tbSaveScraps");
    WareHouseStates states(app.paths);
    ASSERT_EQ(states.Save("утро"), 1);
    // A second off-cut is saved and a third left unsaved, so the stock differs from the state both
    // on disk and in the grid.
    addScrapRow("А-2", 700, 300, 2, 1, QDate(2024, 3, 6));
    w->PostScraps();
    click(*w, "tbSaveScraps");
    addScrapRow("А-3", 800, 300, 1, 1, QDate(2024, 3, 7));   // unsaved
    w->PostScraps();
    const QString live[] = {app.paths.SheetsTable(), app.paths.TempSheetsTable(), app.paths.ScrapsTable(),
                            app.paths.TempScrapsTable()};
    QByteArray before[4];
    // The four live files as they stand before any damage.
    for (int i = 0; i < 4; ++i) before[i] = bytesOf(live[i]);
    // The good bytes of both state files, used by the damage steps and to put each file back.
    const QByteArray good = bytesOf(states.SheetsFile(1)), goodScraps = bytesOf(states.ScrapsFile(1));

    struct Case
    {
        std::string what;
        QString file;
        std::function<void(const QString &)> damage;
        QString reason;
    };
    // Every shape anyone gives a state's file, the other table's file among
    // them, on either file; and a stock table whose field is not as the
    // stock table has it.
    std::vector<Case> cases;
    // Both state files take every shape StockFileShapes lists, each with the reason expected for
    // that file, plus one changed-field case.
    for (const bool scraps : {false, true}) {
        const QString file = scraps ? states.ScrapsFile(1) : states.SheetsFile(1);
        // mine is the file's own good content and other is the other table's, so a shape can put
        // the wrong table in its place.
        const QByteArray mine = scraps ? goodScraps : good, other = scraps ? good : goodScraps;
        for (const kv::test::StockFileShape &shape : kv::test::StockFileShapes())
            cases.push_back(
                {std::string(scraps ? "1_.wh " : "1.wh ") + shape.what, file,
                 [&shape, mine, other](const QString &f) { ASSERT_TRUE(kv::test::PutShape(shape, f, mine, other)); },
                 QString::fromUtf8(shape.Reason(scraps))});
        cases.push_back({std::string(scraps ? "1_.wh " : "1.wh ") + "a field of another width", file,
                         [scraps, mine](const QString &f) {
                             // The good table is parsed, its LENGTH field given 2 decimals, and
                             // the whole table written back. Off-cuts have NAME before LENGTH,
                             // hence index 1 there and 0 for sheets.
                             DbfFile t = DbfFile::parse(mine, f);
                             t.fields[scraps ? 1 : 0].decimals = 2;
                             QFile out(f);
                             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                             out.write(t.serialize());
                         },
                         "знаков после точки в поле \"LENGTH\" 2 вместо 4"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(c.file);
        const QByteArray damaged = bytesOf(c.file);
        // No answers any question, but only the error is expected, because the reason is shown
        // before anything is asked.
        kv::test::ScopedAnswers answers(app.ui, {ModalResult::No});
        bool stayed = false;
        {
            DialogScript script(app.ui, {[&](QDialog &d) {
                auto *list = child<QTreeWidget>(d, "lvwWHs");
                ASSERT_EQ(list->topLevelItemCount(), 1);
                list->setCurrentItem(list->topLevelItem(0));
                click(d, "btnRestoreAction");
                // Read inside the step, right after the restore, while the viewer is still up.
                stayed = d.isVisible();
            }});
            w->ViewWareHouseStates();
        }
        EXPECT_TRUE(stayed);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error);
        const QString text = answers.shown()[0].text;
        // The message opens with the failure, gives the reason and the file's native path, and
        // ends by saying the stock was left unchanged.
        EXPECT_TRUE(text.startsWith("Ошибка восстановления состояния склада.")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.file))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Склад оставлен без изменений.")) << text.toStdString();
        EXPECT_TRUE(kv::test::InOwnWords(text)) << text.toStdString();
        // The failed restore leaves the damaged file as it was.
        EXPECT_EQ(bytesOf(c.file), damaged);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesOf(live[i]), before[i]) << live[i].toStdString();
        // The grids still hold the live rows, the unsaved third off-cut included, and the off-cuts
        // stay modified.
        EXPECT_EQ(mod().tblSheets->RecordCount(), 1);
        EXPECT_EQ(mod().tblScraps->RecordCount(), 3);
        EXPECT_TRUE(mod().ScrapsModified);
        // Mended for the next shape.
        ASSERT_TRUE(kv::test::PutBack(c.file, c.file == states.SheetsFile(1) ? good : goodScraps));
    }
}

// "Маркировать" with a prefix that leaves no room for the number in the
// 20-character code, typed with the keys and confirmed with the mouse: the
// user is told, the dialog comes back with what was typed, and a shorter
// prefix marks the off-cuts.
TEST_F(Warehouse, MarkingRefusesAPrefixThatCannotTakeTheNumber)
{
    w->SetCurrentMaterial(1);
    // On the off-cuts page of material 1, two unnamed off-cuts are posted.
    child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(1);
    addScrapRow("", 600, 400, 1, 1, QDate(2024, 3, 5));
    addScrapRow("", 700, 300, 2, 1, QDate(2024, 3, 6));
    w->PostScraps();
    const QString tooLong = QStringLiteral("ОСТАТОК-ДСП-СКЛАД-А-");   // 20 characters
    // Characters as the keyboard sends them (Cyrillic has no key code of its own).
    auto type = [](QWidget *w, const QString &text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    };
    auto okByMouse = [](QDialog &d) {
        if (auto *ok = child<QAbstractButton>(d, "bbOk")) QTest::mouseClick(ok, Qt::LeftButton);
    };
    kv::test::ScopedAnswers answers(app.ui);
    {
        // First the prefix that is too long, then a short one on the dialog shown again.
        DialogScript script(app.ui, {[&](QDialog &d) {
                                         auto *prefix = child<QLineEdit>(d, "edPrefix");
                                         prefix->setFocus();
                                         type(prefix, tooLong);
                                         okByMouse(d);
                                     },
                                     [&](QDialog &d) {
                                         auto *prefix = child<QLineEdit>(d, "edPrefix");
                                         // The dialog comes back holding the refused prefix as it
                                         // was typed.
                                         EXPECT_EQ(prefix->text(), tooLong);
                                         prefix->setFocus();
                                         // Ctrl+A selects everything, so the new prefix replaces
                                         // the old one instead of being added to it.
                                         QTest::keyClick(prefix, Qt::Key_A, Qt::ControlModifier);
                                         type(prefix, QStringLiteral("ОСТ-"));
                                         okByMouse(d);
                                     }});
        click(*w, "tbMarkScraps");
        EXPECT_EQ(script.used(), 2u);
    }
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error);
    // The error names the 20-character limit.
    EXPECT_TRUE(answers.shown()[0].text.contains("длиннее 20 знаков")) << answers.shown()[0].text.toStdString();
    QStringList names;
    for (mod().tblScraps->First(); !mod().tblScraps->Eof(); mod().tblScraps->Next())
        names << mod().tblScraps->FieldByName("NAME")->AsString();
    EXPECT_EQ(names, (QStringList{"ОСТ-1", "ОСТ-2"}));
    // The accepted prefix is stored in material 1's settings section.
    EXPECT_EQ(UnpackMarkSettings(app.ini(), MaterialSection(1)).MarkPrefix, "ОСТ-");
}

// A prefix that takes the start number but not the larger numbers after it
// marks every off-cut, the codes cut to the name field as acceptance cuts
// them, and the user is told once.
TEST_F(Warehouse, MarkingCutsCodesPastTheFieldAndTellsOnce)
{
    w->SetCurrentMaterial(1);
    child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(1);
    // Ten unnamed off-cuts, each a different length.
    for (int i = 0; i < 10; ++i) addScrapRow("", 600 + i, 400, 1, 1, QDate(2024, 3, 5));
    w->PostScraps();
    // With 18 characters, number 95 brings the code to exactly 20. Ten numbers from 95 reach three
    // digits, which do not fit.
    const QString prefix = QStringLiteral("ОСТАТОК-ДСП-СКЛАД-");   // 18 characters
    kv::test::ScopedAnswers answers(app.ui);
    {
        DialogScript script(app.ui, {[&](QDialog &d) {
            child<QLineEdit>(d, "edPrefix")->setText(prefix);
            child<QCheckBox>(d, "chbNumbering")->setChecked(true);
            child<TExSpinEdit>(d, "seMaxNumber")->setValue(95);
            click(d, "bbOk");
        }});
        click(*w, "tbMarkScraps");
        EXPECT_EQ(script.used(), 1u);
    }
    // The marking went through: a notice, naming the material.
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Information);
    EXPECT_TRUE(answers.shown()[0].text.contains("укорочены")) << answers.shown()[0].text.toStdString();
    EXPECT_TRUE(answers.shown()[0].text.contains("(материал \"ДСП 16 мм\")")) << answers.shown()[0].text.toStdString();
    QStringList names;
    for (mod().tblScraps->First(); !mod().tblScraps->Eof(); mod().tblScraps->Next())
        names << mod().tblScraps->FieldByName("NAME")->AsString();
    ASSERT_EQ(names.size(), 10);
    // The cut codes stay distinct, and each fits kScrapNameSize bytes in CP1251.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 10) << names.join(' ').toStdString();
    for (const QString &n : names) EXPECT_LE(toCp1251(n).size(), kScrapNameSize) << n.toStdString();
    EXPECT_TRUE(names.contains(prefix + "95"));
    // The stored last number is 94, the start of 95 less one.
    EXPECT_EQ(UnpackMarkSettings(app.ini(), MaterialSection(1)), (TMarkSettings{true, prefix, "", 94}));
}

// The sort pop-up orders a grid's rows, keeps the order through edits, and
// offers the name only for the off-cuts; the files stay as they were.
// "<все материалы>" keeps its own off-cut parameters and marking under code
// 999; its parameters go to every navigator item as well.
TEST_F(Warehouse, TheAllMaterialsItemHasOptionsOfItsOwn)
{
    w->SetCurrentMaterial(kAllMaterials);
    // Settings are made while all materials are selected, on the off-cuts page.
    child<QTabWidget>(*w, "pcWareHouse")->setCurrentIndex(1);
    TIniFile &ini = app.ini();
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            child<QCheckBox>(d, "chbLength")->setChecked(true);
            child<TExSpinEdit>(d, "seWidth")->setValue(150);
            click(d, "bbOk");
        }});
        click(*w, "tbScrapsParams");
    }
    // The sections of all materials, of 1 and of 2 each hold what was written.
    for (int code : {kAllMaterials, 1, 2}) {
        SCOPED_TRACE(code);
        const TScrapSettings s = UnpackScrapSettings(ini, MaterialSection(code));
        EXPECT_TRUE(s.CheckLength);
        EXPECT_EQ(s.Length, 150);
    }
    // Opened again, the dialog shows what was written.
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            EXPECT_TRUE(child<QCheckBox>(d, "chbLength")->isChecked());
            EXPECT_EQ(child<TExSpinEdit>(d, "seWidth")->Value(), 150);
            click(d, "bbCancel");
        }});
        click(*w, "tbScrapsParams");
    }
    addScrapRow("", 600, 400, 1, 1, QDate(2024, 3, 5));
    addScrapRow("", 700, 300, 1, 2, QDate(2024, 3, 6));
    // A last number of 6 stored under all materials, so the marking dialog shows 7.
    PackMarkSettings(ini, MaterialSection(kAllMaterials), TMarkSettings{true, "В-", "", 6});
    {
        DialogScript script(app.ui, {[](QDialog &d) {
            EXPECT_EQ(child<QLineEdit>(d, "edPrefix")->text(), "В-");
            EXPECT_TRUE(child<QCheckBox>(d, "chbNumbering")->isChecked());
            EXPECT_EQ(child<TExSpinEdit>(d, "seMaxNumber")->Value(), 7);
            click(d, "bbOk");
        }});
        click(*w, "tbMarkScraps");
    }
    QStringList names;
    for (mod().tblScraps->First(); !mod().tblScraps->Eof(); mod().tblScraps->Next())
        names << mod().tblScraps->FieldByName("NAME")->AsString();
    // The off-cuts of materials 1 and 2 are numbered together, 7 and 8.
    EXPECT_EQ(names, (QStringList{"В-7", "В-8"}));
    // The number kept is the start shown less one, not the last code given.
    EXPECT_EQ(UnpackMarkSettings(ini, MaterialSection(kAllMaterials)), (TMarkSettings{true, "В-", "", 6}));
}

TEST_F(Warehouse, SortPopupOrdersTheRowsOfAGrid)
{
    // Three off-cuts and three sheets over materials 1 and 2, with all materials shown so that
    // every row is in view.
    w->SetCurrentMaterial(kAllMaterials);
    addScrapRow("Б-2", 900, 300, 1, 1, QDate(2024, 3, 5));
    addScrapRow("А-7", 600, 500, 2, 1, QDate(2024, 3, 5));
    addScrapRow("В-1", 600, 400, 1, 2, QDate(2024, 3, 5));
    mod().tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 1.0});
    mod().tblSheets->AppendRecord({2440.0, 1830.0, 1.0, 1.0});
    mod().tblSheets->AppendRecord({2440.0, 1220.0, 5.0, 2.0});
    w->PostScraps();
    w->PostSheets();
    // Reads a column in the grid's view order, not in the table's record order.
    auto column = [](DataSet &t, const char *field) {
        QStringList out;
        for (int row = 0; row < t.ViewRowCount(); ++row)
            out << t.ViewDisplayText(row, t.FieldByName(field)->Index());
        return out;
    };
    // The working file before any sorting, compared after every case.
    const QByteArray scrapsFile = bytesOf(app.paths.TempScrapsTable());
    struct Case { bool scraps; const char *item; const char *field; QStringList shown; };
    // The cases share one menu and run in order; miNoSort restores the order the rows were added
    // in. For sheets, the length sort gives the same widths as the width sort, because the two
    // 2440 rows are ordered by width, 1220 then 1830, ahead of 2800.
    const Case cases[] = {
        {true, "miSortName", "NAME", {"А-7", "Б-2", "В-1"}},
        {true, "miSortLength", "NAME", {"В-1", "А-7", "Б-2"}},   // equal lengths in width order
        {true, "miSortWidth", "WIDTH", {"300", "400", "500"}},
        {true, "miNoSort", "NAME", {"Б-2", "А-7", "В-1"}},
        {false, "miSortWidth", "WIDTH", {"1220", "1830", "2070"}},
        {false, "miSortLength", "WIDTH", {"1220", "1830", "2070"}},
        {false, "miNoSort", "LENGTH", {"2800", "2440", "2440"}},
    };
    for (const Case &c : cases) {
        // The one shared menu, prepared for the grid that scraps chooses.
        QMenu *menu = w->PrepareSortMenu(c.scraps);
        ASSERT_EQ(menu, w->pmSort);
        // Sorting by name is offered for off-cuts only.
        EXPECT_EQ(child<QAction>(*menu, "miSortName")->isVisible(), c.scraps);
        child<QAction>(*menu, c.item)->trigger();
        DataSet &t = c.scraps ? *mod().tblScraps : *mod().tblSheets;
        EXPECT_EQ(column(t, c.field), c.shown) << c.item;
        // Prepared again, the menu checks the order now in use.
        w->PrepareSortMenu(c.scraps);
        EXPECT_TRUE(child<QAction>(*menu, c.item)->isChecked()) << c.item;
    }
    // Sorting changes only the view; the working file is unchanged.
    EXPECT_EQ(bytesOf(app.paths.TempScrapsTable()), scrapsFile);

    // Sorted by name, an edited code moves its row and stays current; the
    // order outlives a change of material.
    child<QAction>(*w->PrepareSortMenu(true), "miSortName")->trigger();
    Table &sc = *mod().tblScraps;
    ASSERT_TRUE(sc.Locate("NAME", QStringLiteral("А-7")));
    sc.Edit();
    sc.FieldByName("NAME")->SetAsString(QStringLiteral("Я-7"));
    sc.Post();
    // Renamed Я-7, the row moves to the end and stays the current record.
    EXPECT_EQ(column(sc, "NAME"), (QStringList{"Б-2", "В-1", "Я-7"}));
    EXPECT_EQ(sc.FieldByName("NAME")->AsString(), QStringLiteral("Я-7"));
    w->SetCurrentMaterial(1);
    // Choosing material 1 hides В-1, which has code 2, and the name order stays.
    EXPECT_EQ(column(sc, "NAME"), (QStringList{"Б-2", "Я-7"}));
    EXPECT_EQ(w->CurrentSortOrder(true), TfrmWareHouse::soName);
}

TEST(WarehouseCommands, TheStockMenuReachesTheWarehouseWindow)
{
    QTemporaryDir tmp;
    // A program folder in a temporary directory, then the main form, its data module and its
    // wiring.
    kv::PrepareProgramFolder(tmp.path());
    kv::test::FakeUi ui;
    TMainForm form{kv::Paths(tmp.path()), ui};
    form.CreateDataModule();
    WireShell(form);
    auto *w = qobject_cast<TfrmWareHouse *>(form.ShowWarehouseWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form.ShowWarehouseWindow(), w);   // one for the whole run
    // The warehouse subwindow is made active and the actions refreshed, which enables statistics.
    form.MdiArea()->setActiveSubWindow(form.MdiArea()->subWindowList().value(0));
    form.updateActions();
    EXPECT_TRUE(form.Action("WHStatisticsAction")->isEnabled());

    TModule &mod = *form.Module();
    // A sheet saved through the menu action clears the flag and leaves the stock table a byte copy
    // of its working file.
    mod.tblSheets->AppendRecord({2750.0, 1830.0, 3.0, 0.0});
    form.Action("SaveSheetsAction")->trigger();
    EXPECT_FALSE(mod.SheetsModified);
    EXPECT_EQ(bytesOf(form.Paths().SheetsTable()), bytesOf(form.Paths().TempSheetsTable()));
    {
        DialogScript script(ui, {[](QDialog &d) {
            child<QLineEdit>(d, "edRemark")->setText("из меню");
            click(d, "bbOk");
        }});
        // Saving a state from the menu runs the remark dialog and writes section 1.
        form.Action("SaveWHStateAction")->trigger();
    }
    EXPECT_EQ(WareHouseStates(form.Paths()).Sections(), QList<int>{1});
    w->Stock().SetCurrentMaterial(kAllMaterials);
}
