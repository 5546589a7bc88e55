/*
 * Tests the main window as a whole: its menus and toolbar, which actions are on for each kind of
 * active child, the recent-files list, the window list and how children are placed, and the steps
 * of start and shut-down. TfrmShellProbe is an MDI child whose answers to the frame come from
 * public fields; it counts the close questions, commands and refreshes it receives. ShellFixture
 * prepares a temporary program folder and builds a TMainForm over a kv::test::FakeUi, which takes
 * every message, modal dialog, file choice and printer choice. Tests that need the program's real
 * part-base, warehouse and results windows call kv::WireShell first. Other tests replace single
 * window factories through form->hooks. The table kChildActions holds the enabling rules, and two
 * tests check against it: one calls updateActions itself, the other waits for the program's own
 * update.
 */
#include "app/common/mdichild.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/menulists.h"
#include "app/shell/startup.h"
#include "app/shell/startupstages.h"
#include "app/shell/wiring.h"
#include "app/stock/warehouse.h"
#include "controls/instance.h"
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/models/modelbase.h"
#include "data/testsupport/rawmodels.h"
#include "platform/db/query.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/ui.h"
#include "report/output/printer.h"
#include "toolbars/dock.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbarbutton.h"
#include "widgets/imagelist.h"
#include "widgets/outlooklist.h"
#include "platform/testsupport/spellings.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/scopedmount.h"
#include "platform/testsupport/userinput.h"
#include "app/tests/scopedprinter.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An MDI child whose replies to the frame all come from public fields the test sets, and which
// records what the frame asks of it.
class TfrmShellProbe : public TMdiChild
{
public:
    // The name passed to TMdiChild is also the settings section that the maximised-window test
    // writes a stored position under.
    TfrmShellProbe(AppContext &ctx, const QString &title, ChildKind kind = ChildKind::Other)
        : TMdiChild(ctx, QStringLiteral("TfrmShellProbe")), m_kind(kind)
    {
        setWindowTitle(title);
        // At 200 x 150 the probe is below the 640 x 400 that the window tests expect the frame to
        // give any child it opens.
        resize(200, 150);
    }
    // Fixed at construction. The kind decides which refreshes and which kind lookups reach this
    // window.
    ChildKind Kind() const override { return m_kind; }
    // An empty name means the probe has no document, and FormClose then adds nothing to the recent
    // list.
    QString DocumentFileName() const override { return file; }
    // A command is on only if its number was put in enabled. The frame's actions read this when
    // they are updated.
    bool CommandEnabled(MainCommand c) const override { return enabled.contains(int(c)); }
    // Each command is recorded in order and not acted on, so a test can prove that a disabled
    // action sent nothing.
    void ExecuteCommand(MainCommand c) override { executed.append(int(c)); }
    // Each close question is counted and answered with allowClose. A false answer must stop both a
    // Ctrl+F4 close and the close of the whole program.
    bool CloseQuery() override
    {
        ++asked;
        return allowClose;
    }
    void FormClose() override
    {
        // A probe that has a file adds it to the main window's recent files when it closes, as a
        // part base does. The null check covers a context that has no main window.
        if (!file.isEmpty() && Context().mainWindow()) Context().mainWindow()->AddRecentFile(file);
    }
    // Counted so the refresh test can tell which kinds of window a refresh reached.
    void RefreshGroup() override { ++groupRefreshes; }
    void RefreshMaterials() override { ++materialRefreshes; }

    ChildKind m_kind;
    // Set this before closing to have FormClose add the path to recent files. The open tests also
    // use it to make the frame see this file as already open.
    QString file;
    // Command numbers, as MainCommand cast to int, that this window takes.
    QList<int> enabled;
    // Commands received, in the order they arrived.
    QList<int> executed;
    // The answer to CloseQuery. Set it to false to make the next close fail.
    bool allowClose = true;
    // Number of times CloseQuery has run. Zero is how the busy test proves the frame asked
    // nothing.
    int asked = 0;
    int groupRefreshes = 0;
    int materialRefreshes = 0;
    // Set at its end: whether the main window was still whole then.
    std::function<void()> onDestroyed;
    // The callback runs in this destructor's body, before TMdiChild's part is torn down, so it
    // sees the frame as it was when this child ended.
    ~TfrmShellProbe() override
    {
        if (onDestroyed) onDestroyed();
    }
};

// A program folder and a main window with its data module.
struct ShellFixture
{
    // Declared first, so it is destroyed last. The folder outlives the form, which writes its
    // settings into it while being destroyed.
    QTemporaryDir tmp;
    // Takes the form's messages, dialogs and choosers. It is declared before form, so it is still
    // there when the form ends.
    kv::test::FakeUi ui;
    // Empty until create(). Tests reset it to end a run, then call create() again for the next run
    // in the same folder.
    std::unique_ptr<TMainForm> form;
    // With false the folder is prepared but no window is made, so a test can write settings or
    // files before the first start.
    explicit ShellFixture(bool make = true)
    {
        // The tests rely on the Groups, AutoRun and Pattern folders being present after this,
        // since they write straight into them.
        kv::PrepareProgramFolder(tmp.path());
        if (make) create();
    }
    void create()
    {
        // A second create() in the same folder acts as the program's next run over the settings
        // the previous one left.
        form = std::make_unique<TMainForm>(kv::Paths(tmp.path()), ui);
        // Made after the window. Tests reach its tables through form->Module().
        form->CreateDataModule();
    }
    // Ends with a slash, so callers append a file or folder name directly.
    QString root() const { return tmp.path() + "/"; }
    // The same settings file that the form reads when it is created and writes when it closes.
    kv::TIniFile ini() const { return kv::TIniFile(tmp.path() + "/Korvalt.ini"); }
    TfrmShellProbe *child(const QString &title, ChildKind kind = ChildKind::Other)
    {
        // Made in the form's own context, so the probe reaches the same main window, settings and
        // materials as the real children do.
        auto *c = new TfrmShellProbe(form->Context(), title, kind);
        // Shown as an MDI child, where it becomes the active one. The window tests rely on this
        // order.
        c->ShowChild();
        return c;
    }
};

// The visible items of a menu: captions, "-" for a separator, "> " before a sub-menu.
QStringList items(const QMenu *m)
{
    QStringList out;
    // Walks the menu's actions in their order. Nested menus are not entered; they are checked as
    // their own cases by object name.
    for (QAction *a : m->actions()) {
        if (a->isSeparator()) out << "-";
        else if (a->menu()) out << "> " + a->text();
        else out << a->text();
    }
    return out;
}

// Checks the seven menu-bar titles, then each menu by object name with all its items in order,
// then the shortcut of each main action.
TEST(MainForm, SevenMenusWithEveryItemInOrder)
{
    ShellFixture f;
    QStringList titles;
    for (QAction *a : f.form->menuBar()->actions()) titles << a->text();
    // The titles keep the & of their accelerators, so an accelerator that moves fails the
    // comparison too.
    EXPECT_EQ(titles, QStringList({"&База деталей", "&Модели", "&Склад", "&Раскрой", "&Установки", "&Окно", "&Помощь"}));

    struct Case { const char *menu; QStringList items; };
    const Case cases[] = {
        {"mnuGroup", {"Новая", "Открыть", "Слияние", "Сохранить", "Сохранить как ...", "-", "Заменить материал", "-",
                      "> Импорт ...", "> Экспорт ...", "-", "Печать списка моделей", "> Печать на принтер",
                      "Печать в Excel", "-", "-", "Выход"}},
        {"mnuImport", {"... из файла с разделителями табуляциями", "-", "... из конструкторского модуля", "-",
                       "... баз деталей версий 1.x", "... баз деталей версий 2.x"}},
        {"mnuExport", {"... в файл с разделителями табуляциями"}},
        {"mnuPrint", {"список", "группировка по материалам"}},
        {"mnuModels", {"База моделей мебели", "Добавить модель", "-", "> Импорт ..."}},
        {"mnuModelsImport", {"Импорт базы моделей"}},
        {"mnuWarehouse", {"Сохранить состояние склада", "База сохраненных состояний склада", "-",
                          "Сохранить базу стандартных листов", "Печать базы стандартных листов",
                          "Добавить лист на склад", "Минимальное количество листов", "Проверить количество листов",
                          "-", "Сохранить базу остатков", "Печать базы остатков", "Параметры поступления остатков",
                          "Очистить базу остатков", "Маркировать остатки", "Отфильтровать базу остатков", "-",
                          "Статистика по складу"}},
        {"mnuRaskroy", {"Разложить детали", "-", "Открыть карты раскроя", "Сохранить карты раскроя", "-",
                        "Печать ярлычков деталей", "Печать ярлычков остатков", "-",
                        "Печать статистики по расходу материалов", "-", "> Экспорт карт раскроя"}},
        {"mnuMapsExport", {"... в INI - файл"}},
        {"mnuOptions", {"Параметры по умолчанию", "Параметры печати карт раскроя", "-", "Переключение баз материалов",
                        "-", "Материлы", "Кромки", "Названия деталей", "-", "Автопроверка наличия листов",
                        "Автоматическая маркировка остатков", "-", "Параметры страницы", "Параметры принтера", "-",
                        "> Панели инструментов"}},
        {"mnuToolbars", {"Стандартная"}},
        {"mnuWindow", {"&Каскад", "Мозайка &горизонтальная", "Мозайка &вертикальная", "-", "&Упорядочить значки",
                       "&Минимизировать", "-"}},
        {"mnuHelp", {"&О программе..."}},
    };
    // A missing menu stops the test here, because items() would otherwise be given a null menu.
    for (const Case &c : cases) {
        QMenu *m = f.form->Menu(c.menu);
        ASSERT_NE(m, nullptr) << c.menu;
        EXPECT_EQ(items(m), c.items) << c.menu;
    }

    struct Key { const char *action; QKeySequence key; };
    const Key keys[] = {
        {"NewAction", QKeySequence("Ctrl+N")},       {"OpenAction", QKeySequence("Ctrl+O")},
        {"SaveAction", QKeySequence("Ctrl+S")},      {"SaveAsAction", QKeySequence("Shift+Ctrl+S")},
        {"PrintGroupedAction", QKeySequence("Ctrl+P")}, {"PrintExcelAction", QKeySequence("Ctrl+E")},
        {"ModelsBaseAction", QKeySequence("Ctrl+M")}, {"CuttingAction", QKeySequence("Ctrl+R")},
        {"ExitAction", QKeySequence()},
    };
    // An empty QKeySequence for ExitAction requires that Exit has no shortcut at all, not merely a
    // different one.
    for (const Key &k : keys) EXPECT_EQ(f.form->Action(k.action)->shortcut(), k.key) << k.action;
}

// Checks the standard toolbar's place, its items and how they look, the four docks, and the
// command that hides and shows the toolbar.
TEST(MainForm, StandardToolbarInTheTopDockThatCannotFloat)
{
    ShellFixture f;
    TToolbar *bar = f.form->StandardToolbar();
    ASSERT_NE(bar, nullptr);
    // This object name, spelled as it is, is also the settings section where the shut-down test
    // finds the toolbar's position.
    EXPECT_EQ(bar->objectName(), "tbarStandart");
    EXPECT_EQ(bar->DockMode(), kv::tb::dmCannotFloat);
    EXPECT_EQ(bar->parentWidget()->objectName(), "Dock1");
    // The document commands, then one group each for materials, models and
    // stock, the page and printer set-up, and the exit.
    QStringList shown;
    // Buttons are recorded as name=caption and separators by their name. Any other widget is
    // recorded as "?", so an unexpected item fails the comparison.
    for (QWidget *w : bar->Items()) {
        if (auto *b = qobject_cast<TToolbarButton *>(w)) shown << b->objectName() + "=" + b->Caption();
        else if (qobject_cast<TToolbarSep *>(w)) shown << w->objectName();
        else shown << "?";
    }
    EXPECT_EQ(shown, QStringList({"tbNewGroup=Новая", "tbOpenGroup=Открыть", "tbSaveGroup=Сохранить", "ToolbarSep1",
                                  "tbAllMaterials=Все материалы", "ToolbarSep5", "tbModels=Модели", "ToolbarSep4",
                                  "tbWareHouse=Склад", "ToolbarSep2", "tbPageParam=Страница",
                                  "tbPrinterSetup=Принтер", "ToolbarSep3", "tbExit=Выход"}));
    // Each button's least width and its hint, including the CR LF breaks of two-line hints.
    const struct {
        const char *name;
        int width;
        const char *hint;
    } buttons[] = {
        {"tbNewGroup", 60, "Новая"},
        {"tbOpenGroup", 60, "Открыть"},
        {"tbSaveGroup", 60, "Сохранить"},
        {"tbAllMaterials", 85, "Все материалы"},
        {"tbModels", 60, "Модели"},
        {"tbWareHouse", 60, "Склад остатков и\r\nстандартных листов"},
        {"tbPageParam", 60, "Параметры страницы"},
        {"tbPrinterSetup", 60, "Параметры принтера"},
        {"tbExit", 60, "Выход из\r\nприложения"},
    };
    QList<QImage> glyphs;
    for (const auto &c : buttons) {
        auto *b = f.form->findChild<TToolbarButton *>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        // Its own size, wider only for a caption this font would cut.
        EXPECT_EQ(b->height(), 35) << c.name;
        EXPECT_GE(b->width(), c.width) << c.name;
        // The width must reach both the table's value and the caption's advance plus 4. For
        // example, a caption 90 pixels wide needs at least 94, so a 60-wide button must widen.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->Caption()) + 4) << c.name;
        EXPECT_EQ(b->Layout(), kv::tb::blGlyphTop) << c.name;
        EXPECT_EQ(b->Spacing(), 0) << c.name;
        EXPECT_EQ(b->Hint(), QString::fromUtf8(c.hint)) << c.name;
        // A picture of its own, not an empty cell of the list.
        ASSERT_NE(b->Images(), nullptr) << c.name;
        const QImage glyph = b->Images()->image(b->ImageIndex());
        ASSERT_FALSE(glyph.isNull()) << c.name;
        bool drawn = false;
        for (int y = 0; y < glyph.height() && !drawn; ++y)
            for (int x = 0; x < glyph.width() && !drawn; ++x) drawn = qAlpha(glyph.pixel(x, y)) > 128;
        EXPECT_TRUE(drawn) << c.name;
        // Each glyph must differ from those of the buttons before it, which catches two buttons
        // sharing one image index.
        EXPECT_FALSE(glyphs.contains(glyph)) << c.name;
        glyphs << glyph;
    }
    // Every dock draws its line towards the client area.
    const struct { const char *name; kv::tb::TDockPosition position; kv::tb::TDockBoundLines lines; } docks[] = {
        {"Dock1", kv::tb::dpTop, kv::tb::blBottom},
        {"Dock2", kv::tb::dpBottom, kv::tb::blTop},
        {"Dock3", kv::tb::dpLeft, kv::tb::blRight},
        {"Dock4", kv::tb::dpRight, kv::tb::blLeft},
    };
    // Each dock is found by name and must lie on its side of the frame with its bound line facing
    // inward.
    for (const auto &d : docks) {
        auto *dock = f.form->findChild<TDock *>(d.name);
        ASSERT_NE(dock, nullptr) << d.name;
        EXPECT_EQ(dock->Position(), d.position) << d.name;
        EXPECT_EQ(dock->BoundLines(), d.lines) << d.name;
    }

    // "Стандартная" hides and shows it, with its check mark.
    f.form->updateActions();
    QAction *toggle = f.form->Action("StandardToolbarAction");
    EXPECT_TRUE(toggle->isChecked());
    // Two triggers: the first must hide the bar and clear the mark, the second must show it and
    // set the mark again.
    toggle->trigger();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(bar->isHidden());
}

// Every action with an enabling rule of the active child, and whether it is
// on with no child, a new part base (untitled, so still to be saved), one
// with parts made of a model, the same saved and unchanged, the warehouse, a
// results window active.
enum { ChildNone, ChildNewBase, ChildFilledBase, ChildSavedBase, ChildWarehouse, ChildResults, ChildKinds };
// One row per action, with its expected enabled state for each column of the enum above, in that
// order.
struct ChildActionRow
{
    const char *action;
    // Indexed by the Child... values. ChildKinds, the last of them, gives the six columns.
    bool on[ChildKinds];
};
// Shared by the two enabling tests, so both hold the program to the same rules. For example,
// SaveAction is on only for the new and the filled base and off for a saved, unchanged one.
// PrintScrapsLabelsAction is on only for the warehouse and results windows.
const ChildActionRow kChildActions[] = {
    {"SaveAction", {0, 1, 1, 0, 0, 0}},
    {"SaveAsAction", {0, 1, 1, 1, 0, 0}},
    {"MergeAction", {0, 1, 1, 1, 0, 0}},
    {"mnuPrintItem", {0, 0, 1, 1, 0, 0}},
    {"PrintListAction", {0, 0, 1, 1, 0, 0}},
    {"PrintGroupedAction", {0, 0, 1, 1, 0, 0}},
    {"PrintExcelAction", {0, 1, 1, 1, 0, 0}},
    {"mnuExportItem", {0, 1, 1, 1, 0, 0}},
    {"ExportTabAction", {0, 1, 1, 1, 0, 0}},
    {"CuttingAction", {0, 1, 1, 1, 0, 0}},
    {"PrintDetalsLabelsAction", {0, 1, 1, 1, 0, 1}},
    {"PrintScrapsLabelsAction", {0, 0, 0, 0, 1, 1}},
    {"AddModelAction", {0, 1, 1, 1, 0, 0}},
    {"AllMaterialsAction", {0, 1, 1, 1, 1, 1}},
    {"ReplaceMaterialAction", {0, 0, 1, 1, 0, 0}},
    {"PrintModelsListAction", {0, 0, 1, 1, 0, 0}},
    {"SaveMapsAction", {0, 0, 0, 0, 0, 1}},
    {"ExportMapsIniAction", {0, 0, 0, 0, 0, 1}},
    {"PrintStatisticsAction", {0, 0, 0, 0, 0, 1}},
    {"WHStatisticsAction", {0, 0, 0, 0, 1, 0}},
};

TEST(MainForm, ActionsFollowTheActiveChild)
{
    // Every command that acts on a child window, with the real windows of the
    // program active: none, a new part base (untitled, so still to be saved),
    // one with parts made of a model, the same saved and unchanged, the
    // warehouse, a results window.
    enum { None = ChildNone, NewBase = ChildNewBase, FilledBase = ChildFilledBase, SavedBase = ChildSavedBase,
           // Short local names for the shared columns, so the switch below reads by kind.
           Warehouse = ChildWarehouse, Results = ChildResults, Kinds = ChildKinds };
    const auto &rows = kChildActions;
    // The label for each kind, used in failure messages.
    const char *const names[Kinds] = {"none", "new part base", "part base with parts", "saved part base", "warehouse",
                                      "results"};
    // Each kind gets a fresh fixture, so no window from an earlier kind is open or active.
    for (int kind = None; kind < Kinds; ++kind) {
        ShellFixture f;
        // Wired so that NewGroupWindow, ShowWarehouseWindow and CreateResultsWindow make the
        // program's own windows and not probes.
        kv::WireShell(*f.form);
        f.form->show();
        TMdiChild *w = nullptr;
        switch (kind) {
        case NewBase: w = f.form->NewGroupWindow(); break;
        case FilledBase:
        case SavedBase: {
            auto *g = qobject_cast<TfrmRaskroyGroup *>(f.form->NewGroupWindow());
            ASSERT_TRUE(g);
            // The values follow the table's field order. All the test needs is that the base then
            // holds one part.
            g->Document().table().AppendRecord({"Бок", 700, 500, 2, 0, 0, 0, 0, 0, 1});
            g->Document().Models.append(kv::ModelEntry{"Шкаф", "1"});
            // Saving under a name gives the saved, unchanged state, where SaveAction goes off
            // while SaveAsAction stays on.
            if (kind == SavedBase) g->Document().SaveToFile(f.root() + "Groups/Кухня.kdx");
            w = g;
            break;
        }
        case Warehouse: w = f.form->ShowWarehouseWindow(); break;
        case Results: w = f.form->CreateResultsWindow(false); break;
        default: break;
        }
        // Only the None case is allowed to have no window. Every other kind must have produced
        // one.
        ASSERT_EQ(w != nullptr, kind != None) << names[kind];
        // The new window must be the active child, because the rows are read against it.
        ASSERT_EQ(f.form->ActiveChild(), w) << names[kind];
        // The update is called by hand here. The next test checks the program's own update
        // instead.
        f.form->updateActions();
        for (const ChildActionRow &r : rows)
            EXPECT_EQ(f.form->Action(r.action)->isEnabled(), r.on[kind]) << r.action << " with " << names[kind];
        // The toolbar's buttons follow their actions.
        EXPECT_EQ(f.form->findChild<TToolbarButton *>("tbSaveGroup")->isEnabled(), rows[0].on[kind]) << names[kind];
        // The All Materials button follows AllMaterialsAction, which is on for every kind except
        // None.
        EXPECT_EQ(f.form->findChild<TToolbarButton *>("tbAllMaterials")->isEnabled(), kind != None) << names[kind];
        // Commands of no window stay on.
        for (const char *always : {"ModelsBaseAction", "OpenMapsAction", "NewAction", "OpenAction"})
            EXPECT_TRUE(f.form->Action(always)->isEnabled()) << always << " with " << names[kind];
    }
}

// Nobody asks the main window to update its actions: as the user opens,
// switches and closes windows, hides the toolbar and fills the stock, every
// action with an enabling rule follows by the program's own update, whatever
// it keeps of the actions it found before.
TEST(MainForm, ActionsFollowWhatTheyDependOnByThemselves)
{
    // A single fixture for the whole sequence, so each step starts from what the steps before it
    // left.
    ShellFixture f;
    kv::WireShell(*f.form);
    f.form->show();
    auto *mdi = f.form->findChild<QMdiArea *>();
    ASSERT_NE(mdi, nullptr);
    TModule *m = f.form->Module();
    // What differs from the expected states, empty when nothing does.
    auto mismatches = [&](int kind, bool deleteSheet, bool toolbar) {
        QStringList out;
        for (const ChildActionRow &r : kChildActions)
            if (f.form->Action(r.action)->isEnabled() != r.on[kind]) out << r.action;
        // Besides the table rows, this also checks DeleteSheetAction, which follows the stock
        // sheets table and not the window, and the toolbar's check mark.
        if (f.form->Action("DeleteSheetAction")->isEnabled() != deleteSheet) out << "DeleteSheetAction";
        if (f.form->Action("StandardToolbarAction")->isChecked() != toolbar) out << "StandardToolbarAction";
        return out.join(' ');
    };
    // Kept across steps, because later steps close or reactivate windows that earlier steps
    // opened.
    TMdiChild *results = nullptr, *base = nullptr;
    // what names the step in failures, act performs it, kind picks the column of kChildActions,
    // and the two flags are the other expected states.
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int kind;
        bool deleteSheet, toolbar;
    };
    // The order matters. For example, closing the results window leaves the new base active, and a
    // sheet added while the warehouse is in front must keep the delete on after the base comes
    // back.
    const std::vector<Step> steps = {
        {"nothing open", [] {}, ChildNone, false, true},
        {"a results window opened", [&] { results = f.form->CreateResultsWindow(false); }, ChildResults, false, true},
        {"a new part base opened", [&] { base = f.form->NewGroupWindow(); }, ChildNewBase, false, true},
        {"the results window in front again", [&] { mdi->activatePreviousSubWindow(); }, ChildResults, false, true},
        {"the results window closed", [&] { results->CloseChild(); }, ChildNewBase, false, true},
        {"the warehouse shown", [&] { f.form->ShowWarehouseWindow(); }, ChildWarehouse, false, true},
        {"a standard sheet added",
         [&] {
             // A single stock sheet record turns DeleteSheetAction on whatever window is active.
             // Deleting it in a later step must turn the action off again.
             m->tblSheets->Append();
             m->tblSheets->FieldByName("LENGTH")->SetAsFloat(2750);
             m->tblSheets->FieldByName("WIDTH")->SetAsFloat(1830);
             m->tblSheets->FieldByName("MANY")->SetAsFloat(1);
             m->tblSheets->Post();
         },
         ChildWarehouse, true, true},
        {"the toolbar hidden", [&] { f.form->Action("StandardToolbarAction")->trigger(); }, ChildWarehouse, true, false},
        {"the part base in front again", [&] { mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(base->parentWidget())); },
         ChildNewBase, true, false},
        {"the sheet deleted",
         [&] {
             m->tblSheets->First();
             m->tblSheets->Delete();
         },
         ChildNewBase, false, false},
        {"the toolbar shown", [&] { f.form->Action("StandardToolbarAction")->trigger(); }, ChildNewBase, false, true},
        {"the part base closed, its changes not kept",
         [&] {
             // The QPointer becomes null once the base is deleted, which proves the close really
             // went through.
             const QPointer<TMdiChild> closing(base);
             // Answers No to the save question, so the untitled base closes without being saved.
             f.ui.onMessage = [](const kv::ShownMessage &) { return kv::ModalResult::No; };
             base->CloseChild();
             // Lets queued events run before the pointer is checked.
             QApplication::processEvents();
             EXPECT_TRUE(closing.isNull());
         },
         ChildWarehouse, false, true},
    };
    for (const Step &st : steps) {
        st.act();
        // The program's own update comes when it comes; nothing is timed.
        for (QDeadlineTimer wait(5000); !mismatches(st.kind, st.deleteSheet, st.toolbar).isEmpty() && !wait.hasExpired();)
            QTest::qWait(10);
        EXPECT_EQ(mismatches(st.kind, st.deleteSheet, st.toolbar), QString()) << st.what;
    }
}

// "Разложить детали" on an empty part base: the user is told there is
// nothing to cut, and nothing else happens (no options dialog, no results).
TEST(MainForm, CuttingAnEmptyPartBaseSaysSoAndDoesNothingElse)
{
    // The base is opened through the wired frame, so the real cutting command acts on it.
    ShellFixture f;
    kv::WireShell(*f.form);
    f.form->show();
    ASSERT_TRUE(f.form->NewGroupWindow());
    // The child count before the command. Cutting must not add a results window.
    const int children = int(f.form->Children().size());
    QStringList dialogs;
    // Every modal dialog is recorded by object name and rejected. The list must stay empty, so no
    // options dialog appeared.
    const auto hook = kv::test::ScopedSet(f.ui.onModal, [&](QDialog &d) {
        dialogs << d.objectName();
        return int(QDialog::Rejected);
    });
    // Records the messages shown while it lives and answers them.
    kv::test::ScopedAnswers answers(f.ui);
    f.form->updateActions();
    QAction *cut = f.form->Action("CuttingAction");
    ASSERT_TRUE(cut->isEnabled());
    cut->trigger();
    // Exactly one message: the refusal and nothing after it.
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Разложение невозможно!\r\rТекущая база не содержит деталей или\r"
                                       "деталям базы не сопоставлены материалы.");
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(", ").toStdString();
    EXPECT_EQ(int(f.form->Children().size()), children);
    // The .tmp file beside the settings must not appear either.
    EXPECT_FALSE(QFile::exists(f.root() + "Korvalt.tmp"));
}

TEST(MainForm, NavigatorsShareTheMaterialsMenuAndGoBackToAllMaterials)
{
    // Checks that each window's navigator uses the shared materials menu, that choosing an item
    // moves the navigator, and that the frame's All Materials command resets it.
    ShellFixture f;
    kv::WireShell(*f.form);
    const QString types = kv::Query::QuotePath(f.form->Context().paths().OwnMaterialsTable());
    // Two materials, with codes 1 and 2, are inserted straight into the own-materials table before
    // any window opens.
    kv::Query::Exec("Insert into " + types + " Values(?, ?)", {"ЛДСП Бук", 1});
    kv::Query::Exec("Insert into " + types + " Values(?, ?)", {"МДФ белый", 2});
    f.form->show();
    auto *group = qobject_cast<TfrmRaskroyGroup *>(f.form->NewGroupWindow());
    auto *stock = qobject_cast<TfrmWareHouse *>(f.form->ShowWarehouseWindow());
    auto *maps = qobject_cast<TFormSheets *>(f.form->CreateResultsWindow(false));
    ASSERT_TRUE(group && stock && maps);
    // The results window is given both codes as its job's materials.
    maps->SetJobMaterials({1, 2});
    // Each window, the object name of its navigator, and a way to read which material the window
    // shows.
    struct Case { TMdiChild *window; const char *navigator; std::function<int()> shown; };
    const Case cases[] = {
        {group, "OutlookList", [group] { return group->FilterCode(); }},
        {stock, "olMaterials", [stock] { return stock->CurrentMaterial(); }},
        {maps, "OutlookList", [maps] { return maps->Document().CurrentMaterial; }},
    };
    for (const Case &c : cases) {
        auto *list = c.window->findChild<TgwCustomOutlookList *>(c.navigator);
        ASSERT_TRUE(list) << c.navigator;
        ASSERT_TRUE(list->PopupMenu);
        EXPECT_EQ(list->PopupMenu->objectName(), "pmMaterials");
        // The test emits aboutToShow by hand before reading the items, since the menu is never
        // really opened here.
        emit list->PopupMenu->aboutToShow();
        QStringList texts;
        for (QAction *a : list->PopupMenu->actions()) texts << a->text();
        // The first item shows all materials; then come the two inserted, in insertion order.
        EXPECT_EQ(texts, (QStringList{"<все материалы>", "ЛДСП Бук", "МДФ белый"})) << c.navigator;
        // Choosing an item clicks it in the navigator: the window shows that material.
        list->PopupMenu->actions()[2]->trigger();
        EXPECT_EQ(c.shown(), 2) << c.window->windowTitle().toStdString();
        EXPECT_TRUE(list->Items()->Item(2)->GetSelected());
        emit list->PopupMenu->aboutToShow();
        // Showing the menu again puts the check mark on the chosen item.
        EXPECT_TRUE(list->PopupMenu->actions()[2]->isChecked());
        // "Все материалы" of the frame, with this window active.
        f.form->findChild<QMdiArea *>("MDIClient")->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(c.window->parentWidget()));
        ASSERT_EQ(f.form->ActiveChild(), c.window);
        f.form->updateActions();
        ASSERT_TRUE(f.form->Action("AllMaterialsAction")->isEnabled()) << c.window->windowTitle().toStdString();
        f.form->Action("AllMaterialsAction")->trigger();
        // After All Materials each window shows 999 and its navigator's first item is selected.
        EXPECT_EQ(c.shown(), 999) << c.window->windowTitle().toStdString();
        EXPECT_TRUE(list->Items()->Item(0)->GetSelected());
    }
}

TEST(MainForm, CommandsGoToTheActiveChildOnlyWhenItTakesThem)
{
    // Which window is active, what it takes, whether "Сохранить" is on.
    struct Case { bool child; bool takesSave; bool enabled; };
    // No child; a child that does not take Save; a child that does. Only the last of these turns
    // Save on.
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    for (const Case &c : cases) {
        ShellFixture f;
        f.form->show();
        TfrmShellProbe *w = nullptr;
        if (c.child) {
            w = f.child("База", ChildKind::PartBase);
            // Putting MainCommand::Save in enabled is how the probe takes that command.
            if (c.takesSave) w->enabled << int(MainCommand::Save);
        }
        f.form->updateActions();
        EXPECT_EQ(f.form->Action("SaveAction")->isEnabled(), c.enabled) << c.child << c.takesSave;
        EXPECT_EQ(f.form->findChild<TToolbarButton *>("tbSaveGroup")->isEnabled(), c.enabled);
        // SaveAsAction stays off in every case, because the probe never takes it.
        EXPECT_FALSE(f.form->Action("SaveAsAction")->isEnabled());
        // Triggered in every case. The probe must receive Save only when the action was on.
        f.form->Action("SaveAction")->trigger();
        if (w) {
            EXPECT_EQ(w->executed, c.enabled ? QList<int>{int(MainCommand::Save)} : QList<int>{});
        }
        // Always-on commands stay on.
        EXPECT_TRUE(f.form->Action("ModelsBaseAction")->isEnabled());
        EXPECT_TRUE(f.form->Action("OpenMapsAction")->isEnabled());
    }
}

// A models base whose directory loops back on itself, with a model list in
// "AutoRun\": the start tells the base's reason and goes on (the list stays
// for a start with a sound base), and "Модели" tells it again.
TEST(MainForm, ADamagedModelsBaseIsRefusedAtStartAndByModels)
{
    ShellFixture f;
    // Builds a raw base from the test support. Its arguments are passed as they stand.
    rawmodels::Base b = rawmodels::make(2, 40000, cfbtest::Siblings::LeftChain);
    // This single change makes the directory loop back on itself. The reason text below is what
    // the test expects the start to report for it.
    b.d[b.streams[1].back()].left = b.streams[1].front();
    {
        // Written before WireShell and show, the point at which the test expects the reason to
        // appear.
        QFile base(f.root() + "Models.dat");
        ASSERT_TRUE(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        base.write(b.bytes());
    }
    {
        QFile list(f.root() + "AutoRun/a.kmx");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // A one-model list in AutoRun. It must still be there after a start whose models base
        // failed.
        list.write("[MODELS]\r\nCOUNT=1\r\n1=x,1\r\n");
    }
    // The path in the text is the one the test built, with \r between the two sentences.
    const QString reason = QStringLiteral("Файл базы моделей \"%1\" повреждён.\rКаталог файла хранилища повреждён.")
                               .arg(f.root() + "Models.dat");
    kv::WireShell(*f.form);
    f.form->show();
    QStringList texts;
    for (const kv::ShownMessage &m : f.ui.shown) texts << m.text;
    // Exactly the reason, with no second message about the AutoRun list.
    EXPECT_EQ(texts, QStringList{reason});
    EXPECT_TRUE(QFile::exists(f.root() + "AutoRun/a.kmx"));
    // Closes every child and runs their deferred deletions, so only the Models command's message
    // is counted below.
    for (TMdiChild *c : f.form->Children()) c->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.ui.shown.clear();
    f.form->Action("ModelsBaseAction")->trigger();
    ASSERT_EQ(f.ui.shown.size(), 1u);
    EXPECT_EQ(f.ui.shown[0].text, reason);
    // Closes the models base before the next test starts.
    kv::CloseModelsBase();
}

TEST(RecentFiles, KeepsFiveOnceEachWithThePathAsData)
{
    QMenu menu;
    // Two separators bound the recent items in the menu. The second stays hidden while the list is
    // empty.
    QAction *first = menu.addSeparator();
    QAction *second = menu.addSeparator();
    menu.addAction("Выход");
    TRecentFiles recent(&menu, first, second);
    EXPECT_FALSE(second->isVisible());

    struct Case { QStringList added; QStringList kept; };
    // The first case adds six files, so the oldest, /a/1.kdx, drops out and five remain. In the
    // case rule, only names that differ in letter case count as other files.
    const Case cases[] = {
        {{"/a/1.kdx", "/a/2.kdx", "/a/3.kdx", "/a/4.kdx", "/a/5.kdx", "/a/6.kdx"},
         {"/a/2.kdx", "/a/3.kdx", "/a/4.kdx", "/a/5.kdx", "/a/6.kdx"}},
        {{"/a/1.kdx", "/a/1.kdx"}, {"/a/1.kdx"}},
        // One file by whatever path, and names of another case are other files.
        {{"/a/Кухня.kdx", "/a/b/../Кухня.kdx", "/a/./Кухня.kdx", "//a//Кухня.kdx"}, {"/a/Кухня.kdx"}},
        {{"/a/Кухня.kdx", "/A/Кухня.KDX"}, {"/a/Кухня.kdx", "/A/Кухня.KDX"}},
        {{"/a/Кухня.kdx", "/a/КУХНЯ.kdx"}, {"/a/Кухня.kdx", "/a/КУХНЯ.kdx"}},
        {{"/a/R&D.kdx"}, {"/a/R&D.kdx"}},
    };
    for (const Case &c : cases) {
        kv::TIniFile none(QString{});
        // Each case starts with Load(none). The expected lists show that nothing carries over from
        // the case before.
        recent.Load(none);
        for (const QString &p : c.added) recent.Add(p);
        EXPECT_EQ(recent.Paths(), c.kept) << c.added.join(",").toStdString();
        // The second separator shows as soon as the list has any entry.
        EXPECT_TRUE(second->isVisible());
    }
    // The item shows "&" as itself and gives back the very path.
    QString clicked;
    recent.onClick = [&](const QString &p) { clicked = p; };
    ASSERT_EQ(recent.Items().size(), 1);
    // In a Qt menu text, && shows one literal &, so the caption doubles it while the item's data
    // keeps the path as it is.
    EXPECT_EQ(recent.Items()[0]->text(), "/a/R&&D.kdx");
    recent.Items()[0]->trigger();
    EXPECT_EQ(clicked, "/a/R&D.kdx");
}

// The list is saved in one write of the settings file: with the n-th write
// failing as a kill at that step would leave it, the file holds the old list
// or the new one, whole, for every n.
TEST(RecentFiles, AKillDuringTheSaveLeavesTheOldOrTheNewListWhole)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("Korvalt.ini");
    QMenu menu;
    QAction *first = menu.addSeparator();
    QAction *second = menu.addSeparator();
    TRecentFiles recent(&menu, first, second);
    // Three new entries are added without loading, so they replace four old ones, and the old
    // fourth key must vanish too.
    for (const char *p : {"/new/1.kdx", "/new/2.kdx", "/new/3.kdx"}) recent.Add(QString::fromUtf8(p));
    const QStringList old{"1=/old/a.kdx", "2=/old/b.kdx", "3=/old/c.kdx", "4=/old/d.kdx"};
    const QStringList now{"1=/new/1.kdx", "2=/new/2.kdx", "3=/new/3.kdx"};
    // Reads the Files section after clearing the cache, so the result comes from the file on disk.
    auto onDisk = [&] {
        kv::TIniFile::ClearCache();
        return kv::TIniFile(file).ReadSectionValues("Files");
    };
    // Round n fails the n-th write of the settings file. Once a round saves with no failure, every
    // write point has been tried.
    for (int failAt = 1;; ++failAt) {
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // The old list, with a Default section before it, is restored at the start of every
            // round.
            out.write("[Default]\r\nMill=4\r\n[Files]\r\n1=/old/a.kdx\r\n2=/old/b.kdx\r\n3=/old/c.kdx\r\n"
                      "4=/old/d.kdx\r\n");
        }
        kv::TIniFile::ClearCache();
        kv::TIniFile ini(file);
        int writes = 0;
        bool failed = false;
        {
            // Called at each write with its path. A nonzero return makes that write fail with that
            // error number.
            const auto hook = kv::test::ScopedHook(&kv::SetWriteErrorHook, [&](const QString &path) {
                // Writes to other files pass and are not counted.
                if (QFileInfo(path).fileName() != "Korvalt.ini") return 0;
                QFile in(file);
                const QByteArray disk = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
                // At every write the disk must hold the whole old list or none of it. A file with
                // 1=/new/1.kdx that still had 2=/old/b.kdx would fail this check.
                EXPECT_TRUE(disk.contains("4=/old/d.kdx") || !disk.contains("/old/")) << disk.toStdString();
                if (++writes != failAt) return 0;
                failed = true;
                return EIO;
            });
            // Save may throw once a write fails. The file is checked afterwards either way.
            try {
                recent.Save(ini);
            } catch (const kv::Error &) {
            }
        }
        // A failed round must leave the old list, and a clean round the new one.
        EXPECT_EQ(onDisk(), failed ? old : now) << "write " << failAt;
        if (!failed) break;
        // Bounds the loop to at most 19 failing rounds.
        ASSERT_LT(failAt, 20);
    }
}

TEST(RecentFiles, WrittenAtCloseReadAtShowAndADeletedOneGoesWhenClicked)
{
    ShellFixture f;
    // Removes the settings the first run wrote, so the next run sees only the two entries written
    // below.
    QFile::remove(f.root() + "Korvalt.ini");
    const QString kept = f.root() + "Groups/Кухня.kdx";
    const QString gone = f.root() + "Groups/Прихожая.kdx";
    // kept exists as an empty file; gone is never created.
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.close();
    {
        // Written as 1=gone and 2=kept. The loaded list keeps that order.
        auto ini = f.ini();
        ini.WriteString("Files", "1", gone);
        ini.WriteString("Files", "2", kept);
    }
    // A new run in the same folder. The list is read when the window is shown.
    f.create();
    f.form->show();
    EXPECT_EQ(f.form->RecentFiles().Paths(), QStringList({gone, kept}));

    kv::test::ScopedAnswers answers(f.ui);
    // Clicking the missing file shows the message and drops that file from the list.
    f.form->RecentFiles().Items()[0]->trigger();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "База деталей не найдена.");
    EXPECT_EQ(f.form->RecentFiles().Paths(), QStringList({kept}));
    EXPECT_TRUE(f.form->findChild<QAction *>("RecentSeparator2")->isVisible());
    QFile::remove(kept);
    // kept is now gone as well, so its click empties the list and hides the second separator.
    f.form->RecentFiles().Items()[0]->trigger();
    EXPECT_TRUE(f.form->RecentFiles().Paths().isEmpty());
    EXPECT_FALSE(f.form->findChild<QAction *>("RecentSeparator2")->isVisible());

    // A part base closed during the run is added; one still open at the end is not.
    TfrmShellProbe *closed = f.child("Закрытая", ChildKind::PartBase);
    closed->file = f.root() + "Groups/Спальня.kdx";
    TfrmShellProbe *open = f.child("Открытая", ChildKind::PartBase);
    open->file = f.root() + "Groups/Детская.kdx";
    // Closing this sub-window runs the probe's FormClose, which adds its file. The other probe is
    // still open when the form closes.
    closed->parentWidget()->close();
    f.form->close();
    // Destroying the form ends the run and writes the list.
    f.form.reset();
    // Only the closed base's file is left, since the two earlier files were already dropped by
    // their clicks.
    EXPECT_EQ(f.ini().ReadSectionValues("Files"), QStringList({"1=" + f.root() + "Groups/Спальня.kdx"}));
}

TEST(WindowList, NumberedFromTheLastChildWithTheActiveChecked)
{
    ShellFixture f;
    f.form->show();
    f.child("Первое");
    TfrmShellProbe *second = f.child("Второе");
    f.child("Третье");
    // The middle child is made active, so exactly the second item should be checked.
    f.form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(second->parentWidget()));
    // Rebuilt directly, without opening the menu.
    f.form->BuildWindowList();
    const QList<QAction *> all = f.form->Menu("mnuWindow")->actions();
    QStringList captions;
    QList<bool> checked;
    for (QAction *a : all)
        if (a->objectName() == "WindowItem") {
            captions << a->text();
            checked << a->isChecked();
        }
    // Numbered from the newest child, so the third one made is &1.
    EXPECT_EQ(captions, QStringList({"&1. Третье", "&2. Второе", "&3. Первое"}));
    EXPECT_EQ(checked, QList<bool>({false, true, false}));
    // The separator before the list is on once there are windows to list.
    EXPECT_TRUE(f.form->findChild<QAction *>("WindowListSeparator")->isEnabled());

    // Ten and more lose the accelerator; a "&" of a caption stays visible.
    QStringList many;
    for (int i = 0; i < 11; ++i) many << QString("Окно %1").arg(i);
    many[10] = "R&D";
    // The list is built from the last element of many, so "R&D" at index 10 comes first with its &
    // doubled.
    const QList<WindowListItem> list = BuildWindowListItems(many, -1);
    EXPECT_EQ(list.front().caption, "&1. R&&D");
    // The ninth item is many[2], the last one to keep an accelerator.
    EXPECT_EQ(list[8].caption, "&9. Окно 2");
    // The tenth item, many[1], has no & before its number.
    EXPECT_EQ(list[9].caption, "10. Окно 1");
    // childIndex points back into many: the last item is element 0.
    EXPECT_EQ(list[10].childIndex, 0);
}

// A new child keeps the size it was made with, inside the frame, however
// little room the windows before it left; one larger than the frame fills it;
// one made smaller opens at 640 x 400 with its frame, room to work in.
TEST(WindowList, ANewChildKeepsItsSizeInsideTheFrame)
{
    ShellFixture f;
    // The frame is made large enough that the 760 x 520 case fits inside.
    f.form->resize(1024, 768);
    f.form->show();
    // Lets the shown frame settle its layout before the area is measured.
    QApplication::processEvents();
    struct Case
    {
        QSize made, expected;
    };
    const Case cases[] = {{{400, 300}, {-640, -400}},   // negative: the size with the frame
                          {{640, 480}, {640, 480}},
                          {{760, 520}, {760, 520}},
                          {{3000, 2000}, {0, 0}}};   // 0: as large as the frame allows
    for (const Case &c : cases) {
        // Made directly rather than through child(), so it can be resized before it is shown.
        auto *w = new TfrmShellProbe(f.form->Context(), "Окно");
        w->resize(c.made);
        w->ShowChild();
        QApplication::processEvents();
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        ASSERT_NE(sub, nullptr);
        const QRect area = f.form->MdiArea()->viewport()->rect();
        // More than 600 pixels of height are needed so that 520 and 400 fit.
        ASSERT_GT(area.height(), 600);
        EXPECT_TRUE(area.contains(sub->geometry())) << c.made.width();
        // A negative expectation compares the sub-window, frame included, so the 400 x 300 child
        // gives a 640 x 400 sub-window.
        if (c.expected.width() < 0) {
            EXPECT_EQ(sub->size(), c.expected * -1);
        } else if (!c.expected.isEmpty()) {
            EXPECT_EQ(w->size(), c.expected);
        } else {
            // The 3000 x 2000 child takes exactly the area's size.
            EXPECT_EQ(sub->size(), area.size());
        }
    }
}

// Over a maximised child a new one opens maximised too (the maximised one is
// not restored to a small window), and itself restores to a usable size; a
// strip stored for its class is not taken.
TEST(WindowList, ANewChildOverAMaximisedOneStaysMaximisedAndRestoresUsable)
{
    ShellFixture f;
    {
        kv::TIniFile ini = f.ini();
        // In the left,top,right,bottom form that the shut-down test reads NormPos in, this is 873
        // wide and 78 high.
        ini.WriteString("TfrmShellProbe", "NormPos", "0,336,873,414");
        ini.WriteString("TfrmShellProbe", "ShowCmd", "1");
    }
    f.form->resize(1024, 768);
    f.form->show();
    QApplication::processEvents();
    TfrmShellProbe *a = f.child("А");
    auto *subA = qobject_cast<QMdiSubWindow *>(a->parentWidget());
    const QRect area = f.form->MdiArea()->viewport()->rect();
    EXPECT_GE(subA->height(), 400);   // not the stored strip
    // The first child is maximised before the second is made.
    subA->showMaximized();
    TfrmShellProbe *b = f.child("Б");
    QApplication::processEvents();
    auto *subB = qobject_cast<QMdiSubWindow *>(b->parentWidget());
    EXPECT_EQ(f.form->ActiveChild(), b);
    EXPECT_TRUE(subB->isMaximized());
    // The maximised new child covers exactly the area.
    EXPECT_EQ(subB->geometry(), area);
    // Restored, it must open at a usable size inside the area rather than at its 200 x 150.
    subB->showNormal();
    QApplication::processEvents();
    EXPECT_GE(subB->width(), 640);
    EXPECT_GE(subB->height(), 400);
    EXPECT_TRUE(area.contains(subB->geometry()));
}

// The desktop's keys of an MDI frame: Ctrl+Tab and Ctrl+Shift+Tab go round
// the children, Ctrl+F4 closes the active one (after its close question).
TEST(WindowList, CtrlTabGoesRoundAndCtrlF4Closes)
{
    ShellFixture f;
    f.form->show();
    // Makes the frame the active window, so the keys below reach it.
    QApplication::setActiveWindow(f.form.get());
    TfrmShellProbe *a = f.child("А");
    TfrmShellProbe *b = f.child("Б");
    TfrmShellProbe *c = f.child("В");
    QApplication::processEvents();
    ASSERT_EQ(f.form->ActiveChild(), c);
    // Records a failure without stopping the test if KeyToFocus reports that the keys never
    // arrived.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m) {
        if (!kv::test::KeyToFocus(k, m, f.form.get())) ADD_FAILURE() << "the main window never took the keys";
    };
    key(Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab must leave the newest child. Ctrl+Shift+Tab must then return to it.
    EXPECT_NE(f.form->ActiveChild(), c);
    const TMdiChild *next = f.form->ActiveChild();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.form->ActiveChild(), c);
    EXPECT_NE(next, nullptr);
    // A refused close: the question is asked once and all three children remain.
    c->allowClose = false;
    key(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(c->asked, 1);
    EXPECT_EQ(f.form->Children().size(), 3);
    c->allowClose = true;
    key(Qt::Key_F4, Qt::ControlModifier);
    // The close posts a deferred deletion. Running it is what removes c from Children().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The remaining two keep the order they were made in.
    EXPECT_EQ(f.form->Children(), (QList<TMdiChild *>{a, b}));
}

// A window closed while a loop inside the program runs (its deletion still
// posted when the program ends) goes before the main window's settings and
// module, which its end may still use, like every open one.
TEST(WindowList, AClosedWindowNotYetDeletedEndsBeforeTheMainWindow)
{
    ShellFixture f;
    f.form->show();
    TfrmShellProbe *open = f.child("Открыто");
    TfrmShellProbe *closed = f.child("Закрыто");
    QApplication::processEvents();
    // Guards the frame, so a late child reads null rather than a deleted object.
    const QPointer<QObject> main(f.form.get());
    std::vector<std::string> late;
    // qobject_cast fails both when the pointer is null and once destruction has left the TMainForm
    // part, so a child ended during the frame's base destructor also counts as late.
    const auto note = [&](const char *name) {
        return [&, name] {
            if (!qobject_cast<TMainForm *>(main.data())) late.push_back(name);
        };
    };
    open->onDestroyed = note("open");
    closed->onDestroyed = note("closed");
    // Closing the sub-window hides it, but its deletion is still posted when the form is reset.
    qobject_cast<QMdiSubWindow *>(closed->parentWidget())->close();
    EXPECT_FALSE(closed->isVisible());
    f.form.reset();
    // The names of any children that ended too late.
    EXPECT_TRUE(late.empty()) << "ended after the main window: " << late.front();
}

TEST(WindowList, TilesOneWayAndTheOther)
{
    ShellFixture f;
    f.form->show();
    TfrmShellProbe *a = f.child("А");
    TfrmShellProbe *b = f.child("Б");
    const QRect area = f.form->MdiArea()->viewport()->rect();
    // Horizontal tiling: both windows take the full width, stacked one under the other.
    f.form->Action("TileHorAction")->trigger();
    QRect ra = a->parentWidget()->geometry(), rb = b->parentWidget()->geometry();
    EXPECT_EQ(ra.width(), area.width());
    EXPECT_EQ(rb.width(), area.width());
    EXPECT_EQ(ra.top(), area.top());
    EXPECT_EQ(rb.top(), ra.bottom() + 1);
    // Vertical tiling: both windows take the full height, side by side.
    f.form->Action("TileVerAction")->trigger();
    ra = a->parentWidget()->geometry();
    rb = b->parentWidget()->geometry();
    EXPECT_EQ(ra.height(), area.height());
    EXPECT_EQ(rb.left(), ra.right() + 1);
    // Minimize All must make each child an icon.
    f.form->Action("MinimizeAllAction")->trigger();
    EXPECT_TRUE(a->parentWidget()->isMinimized());
    EXPECT_TRUE(b->parentWidget()->isMinimized());
}

// "Каскад": every window a size one can work in, one title bar below and
// right of the one under it, the stack inside the frame; a maximised one
// comes back to normal, a minimised one stays an icon, the active one on top.
TEST(WindowList, CascadeKeepsEveryWindowUsableInsideTheFrame)
{
    struct Case { QSize frame; int windows; bool maximised; };
    // Three windows in a large frame, the same with the middle one maximised, and six in a smaller
    // frame where the cascade must stay inside.
    for (const Case &c : {Case{{1400, 1000}, 3, false}, Case{{1400, 1000}, 3, true}, Case{{1000, 700}, 6, false}}) {
        ShellFixture f;
        f.form->resize(c.frame);
        f.form->show();
        QList<QMdiSubWindow *> subs;
        for (int i = 0; i < c.windows; ++i)
            subs << qobject_cast<QMdiSubWindow *>(f.child(QString::number(i))->parentWidget());
        TfrmShellProbe *icon = f.child("значок");
        // A minimised child must stay an icon through the cascade and is skipped in the checks.
        icon->parentWidget()->showMinimized();
        // The middle window is active and must end up on top of the stack.
        f.form->MdiArea()->setActiveSubWindow(subs[1]);
        if (c.maximised) subs[1]->showMaximized();
        QApplication::processEvents();
        f.form->Action("CascadeAction")->trigger();
        QApplication::processEvents();
        const QRect area = f.form->MdiArea()->viewport()->rect();
        const std::string at = std::to_string(c.frame.width()) + "x" + std::to_string(c.windows) + (c.maximised ? " max" : "");
        EXPECT_TRUE(icon->parentWidget()->isMinimized()) << at;
        EXPECT_EQ(f.form->MdiArea()->activeSubWindow(), subs[1]) << at;
        // In stacking order the last window is the topmost one.
        const QList<QMdiSubWindow *> stack = f.form->MdiArea()->subWindowList(QMdiArea::StackingOrder);
        EXPECT_EQ(stack.back(), subs[1]) << at;
        QRect previous;
        for (QMdiSubWindow *s : stack) {
            if (s->isMinimized()) continue;
            const QRect g = s->geometry();
            EXPECT_FALSE(s->isMaximized()) << at;
            EXPECT_GE(g.width(), 640) << at;
            EXPECT_GE(g.height(), 400) << at;
            EXPECT_TRUE(area.contains(g)) << at << ": " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            // Each window after the first is lower than the previous one by as much as it is
            // further right, for example 30 down and 30 right. One placed back at the area's
            // top-left starts the cascade again and is exempt.
            if (previous.isValid() && g.topLeft() != area.topLeft()) {
                EXPECT_GT(g.top(), previous.top()) << at;
                EXPECT_EQ(g.top() - previous.top(), g.left() - previous.left()) << at;
            }
            previous = g;
        }
    }
}

TEST(MainForm, SettingsTogglesAreWrittenAtOnce)
{
    ShellFixture f;
    struct Case { const char *action; const char *key; };
    for (const Case &c : {Case{"AutoCheckSheetsAction", "CheckStdSheetsQuantity"},
                          Case{"AutoScrapsMarkAction", "AutoScrapsMark"}}) {
        // Written back at creation, so the key is there from the first run.
        EXPECT_TRUE(f.ini().ValueExists("Default", c.key)) << c.key;
        // Both toggles start unchecked in a new folder.
        EXPECT_FALSE(f.form->Action(c.action)->isChecked());
        f.form->Action(c.action)->trigger();
        // The read defaults are the opposite of the expected value (false, then true), so a
        // missing key fails too.
        EXPECT_TRUE(f.ini().ReadBool("Default", c.key, false)) << c.key;
        f.form->Action(c.action)->trigger();
        EXPECT_FALSE(f.ini().ReadBool("Default", c.key, true)) << c.key;
    }
}

TEST(MainForm, PageMarginsThroughTheDialogHook)
{
    ShellFixture f;
    // The hook replaces the dialog and fills the four margins; returning true is its OK.
    f.form->hooks.editPageMargins = [](TMainForm &, int m[4]) {
        m[0] = 5; m[1] = 6; m[2] = 7; m[3] = 8;
        return true;
    };
    f.form->Action("PageSetupAction")->trigger();
    // From these checks, m[0] is stored as Left, m[3] as Bottom and m[2] as the top margin. m[1]
    // is not checked.
    EXPECT_EQ(f.ini().ReadInteger("PageParams", "Left", 0), 5);
    EXPECT_EQ(f.ini().ReadInteger("PageParams", "Bottom", 0), 8);
    EXPECT_EQ(f.form->Settings().PageTop(), 7);
}

TEST(MainForm, PrinterSetupHandsTheChoiceToTheEnginePrinter)
{
    ShellFixture f;
    // Saves the engine printer and restores it when the test ends, since the test changes it.
    kv::test::ScopedEnginePrinter keep;
    TrpPrinter &engine = rpPrinter();
    engine.SetPrinterInfo(9, 2100, 2970, 0, engine.Bin, true);   // A4 portrait
    QString offered;
    // Cancel changes nothing; OK makes the choice the engine printer's.
    for (bool ok : {false, true}) {
        // Records what the dialog was offered, then chooses A5 landscape. The return value stands
        // for OK or Cancel.
        f.ui.onPrinter = [&](QPrinter &p) {
            offered = p.pageLayout().pageSize().name() + (p.pageLayout().orientation() == QPageLayout::Landscape ? "/L" : "/P");
            p.setPageSize(QPageSize(QPageSize::A5));
            p.setPageOrientation(QPageLayout::Landscape);
            return ok;
        };
        f.form->Action("PrinterSetupAction")->trigger();
        // A4 portrait is offered both times, because the cancelled round changed nothing.
        EXPECT_EQ(offered, "A4/P") << ok;
        // After Cancel the engine keeps 9 and 0. After OK it has 11 and 1.
        EXPECT_EQ(engine.PaperSize, ok ? 11 : 9) << ok;
        EXPECT_EQ(engine.Orientation, ok ? 1 : 0) << ok;
        if (ok) break;
    }
    // The engine printer keeps the paper as it lies: A5 on its side.
    EXPECT_EQ(engine.PaperWidth, 2100);
    EXPECT_EQ(engine.PaperHeight, 1480);
}

TEST(MainForm, RefreshesReachTheirKindOfWindow)
{
    ShellFixture f;
    f.form->show();
    TfrmShellProbe *group = f.child("База", ChildKind::PartBase);
    TfrmShellProbe *other = f.child("Склад", ChildKind::Warehouse);
    // The options dialog is accepted without being shown.
    const auto ok = kv::test::ScopedSet(f.ui.onModal, [](QDialog &d) {
        EXPECT_EQ(d.objectName(), "OptionForm");
        return int(QDialog::Accepted);
    });
    f.form->Action("OptionsAction")->trigger();
    // The options refresh reaches the part base only.
    EXPECT_EQ(group->groupRefreshes, 1);
    EXPECT_EQ(other->groupRefreshes, 0);
    // A switch of the materials base reaches part bases and the warehouse.
    TfrmShellProbe *results = f.child("Карты", ChildKind::Results);
    // A change of materials base, announced without any dialog.
    f.form->Context().materials().NotifyChanged();
    EXPECT_EQ(group->materialRefreshes, 1);
    EXPECT_EQ(other->materialRefreshes, 1);
    EXPECT_EQ(results->materialRefreshes, 0);
    // The lookup by kind finds the probe made as the warehouse.
    EXPECT_EQ(f.form->FindChildOfKind(ChildKind::Warehouse), other);
}

TEST(ShutDown, BusyRunRefusesAndAChildCanStopIt)
{
    ShellFixture f;
    f.form->show();
    TfrmShellProbe *w = f.child("База", ChildKind::PartBase);
    QPointer<TfrmShellProbe> guard(w);
    // While a cutting run is busy, neither the Exit command nor close() may end the program or ask
    // any child.
    f.form->SetRaskroyBusy(true);
    f.form->Action("ExitAction")->trigger();
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_FALSE(f.form->close());
    EXPECT_EQ(w->asked, 0);   // nothing at all while busy
    f.form->SetRaskroyBusy(false);
    // Not busy, but the child refuses, so the close fails after one question.
    w->allowClose = false;
    EXPECT_FALSE(f.form->close());
    EXPECT_EQ(w->asked, 1);
    // Main_Form is written only by a close that goes through.
    EXPECT_FALSE(f.ini().SectionExists("Main_Form"));
    w->allowClose = true;
    EXPECT_TRUE(f.form->close());
    EXPECT_TRUE(f.ini().SectionExists("Main_Form"));
    // The probe still exists after a successful close: the children end with the window.
    EXPECT_TRUE(guard);   // the children go with the window, not before
}

TEST(ShutDown, WritesToolbarPositionsAndRemarksKeyByKey)
{
    // No form yet, so the remarks can be written into the settings before the first start.
    ShellFixture f(false);
    {
        auto ini = f.ini();
        ini.WriteString("Remarks", "Кухня", "Заказ 1");
        ini.WriteString("Remarks", "Шкаф", "Заказ 2");
    }
    f.create();
    // Read as key=value lines, in file order.
    EXPECT_EQ(f.form->Remarks(), QStringList({"Кухня=Заказ 1", "Шкаф=Заказ 2"}));
    // The list is replaced by a single entry with a new value.
    f.form->Remarks() = QStringList({"Шкаф=Заказ 3"});
    f.form->show();
    f.form->close();
    f.form.reset();
    const kv::TIniFile ini = f.ini();
    EXPECT_EQ(ini.ReadString("Remarks", "Кухня", ""), "Заказ 1");   // removed from the list, kept in the file
    EXPECT_EQ(ini.ReadString("Remarks", "Шкаф", ""), "Заказ 3");
    // The toolbar's state is stored under its object name's section. Rev is expected to be 3.
    EXPECT_EQ(ini.ReadInteger("tbarStandart", "Rev", 0), 3);
    EXPECT_EQ(ini.ReadString("tbarStandart", "DockedTo", ""), "Dock1");
}

// A part base open at the end of the run stores its place as its own close
// would; the remarks of the jobs are the frame's list and reach the file.
TEST(ShutDown, AnOpenPartBaseKeepsItsPlaceAndTheJobsRemarksAreWritten)
{
    ShellFixture f;
    kv::WireShell(*f.form);
    f.form->show();
    QWidget *group = f.form->NewGroupWindow();
    ASSERT_TRUE(group);
    auto *sub = qobject_cast<QMdiSubWindow *>(group->parentWidget());
    ASSERT_TRUE(sub);
    sub->showNormal();
    // A size above both 640 x 420 and the sub-window's own hint, plus 40 x 30, placed at 37,23.
    const QRect placed(QPoint(37, 23), sub->minimumSizeHint().expandedTo(QSize(640, 420)) + QSize(40, 30));
    sub->setGeometry(placed);
    // The remarks of the jobs are reached through the IMainWindow interface, as key=value lines.
    static_cast<IMainWindow &>(*f.form).MaterialRemarks() << "1=Zakaz7";
    {
        kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::No});   // the untitled base is not saved
        ASSERT_TRUE(f.form->close());
    }
    f.form.reset();
    const kv::TIniFile ini = f.ini();
    // NormPos is left,top,right,bottom. For example, a 700 x 470 sub-window gives 37,23,737,493.
    EXPECT_EQ(ini.ReadString("Detals_Group", "NormPos", ""),
              QStringLiteral("37,23,%1,%2").arg(37 + placed.width()).arg(23 + placed.height()));
    EXPECT_EQ(ini.ReadString("Remarks", "1", ""), "Zakaz7");
    // The next run reads the remark back into the frame's list.
    f.create();   // the next run
    EXPECT_EQ(static_cast<IMainWindow &>(*f.form).MaterialRemarks(), QStringList{"1=Zakaz7"});
}

TEST(Startup, ModelsBaseCopiedFromThePatternOnlyWhenMissing)
{
    ShellFixture f(false);
    auto write = [](const QString &file, const QByteArray &data) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    };
    auto read = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    };
    // Only the pattern exists, so the first start copies it.
    write(f.root() + "Pattern/Models.dat", "template");
    f.create();
    f.form.reset();
    EXPECT_EQ(read(f.root() + "Models.dat"), "template");
    // The folder's own base must survive the next start unchanged.
    write(f.root() + "Models.dat", "models of the workshop");
    f.create();
    f.form.reset();
    EXPECT_EQ(read(f.root() + "Models.dat"), "models of the workshop");
}

TEST(Startup, PrinterCanvasTakesTheMainWindowFont)
{
    const kv::test::ScopedEnginePrinter keepPrinter;
    const QFont keep = QApplication::font();
    QFont f(QStringLiteral("Liberation Serif"), 11);
    f.setItalic(true);
    QApplication::setFont(f);
    // Cleared, so the values checked can only come from the main window's creation.
    rpPrinter().CanvasFont = TrpCanvasFont{};
    {
        ShellFixture shell;
        EXPECT_EQ(rpPrinter().CanvasFont.Name, shell.form->font().family());
        EXPECT_EQ(rpPrinter().CanvasFont.Size, 11);
        // The main window's family, size and italic style all reach the canvas font.
        EXPECT_EQ(rpPrinter().CanvasFont.Style, TrpFont::Italic);
    }
    // Restores the application font for the tests that follow.
    QApplication::setFont(keep);
}

// What the user hears at start of a damaged settings file and of a stock
// table gone missing; the good backup and the other tables stay.
TEST(Startup, DamagedSettingsAndAMissingStockTableAreReported)
{
    ShellFixture f;
    // Reset so that the next create is a new start over the files written below.
    f.form.reset();
    auto write = [](const QString &file, const QByteArray &data) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    };
    // The backup holds Mill=5. The test expects that value after the start.
    write(f.root() + "Korvalt.~ini", "[Default]\r\nVersion=2\r\nMill=5\r\n");
    // The settings file is replaced by bytes the reader is expected to reject.
    write(f.root() + "Korvalt.ini", QByteArray("\0\0\0\xff garbage", 12));
    // The stock sheets table goes missing before the start.
    ASSERT_TRUE(QFile::remove(f.root() + "Sheets/Sheets.dbf"));
    kv::TIniFile::ClearCache();
    kv::test::ScopedAnswers answers(f.ui);
    f.create();
    // Two messages: the settings first, then the missing table.
    ASSERT_EQ(answers.shown().size(), 2u);
    // The paths in the messages use the platform's native separators.
    const QString native = QDir::toNativeSeparators(f.root());
    EXPECT_EQ(answers.shown()[0].text, "Файл настроек \"" + native + "Korvalt.ini\" повреждён.\r"
                                       "Используется резервная копия \"" + native + "Korvalt.~ini\".\r"
                                       "Повреждённый файл сохранён как \"" + native + "Korvalt.ini.bad\".");
    EXPECT_EQ(answers.shown()[1].text,
              "Не найдена таблица \"" + native + "Sheets" + QDir::separator() + "Sheets.dbf\".\rСоздана пустая таблица.");
    // The Mill value comes from the backup.
    EXPECT_EQ(f.ini().ReadInteger("Default", "Mill", 0), 5);
}

// The backup is the last settings file that read cleanly: taken at a clean
// start and again at the close, so a later damage finds the settings of the
// last run there, never a new installation's empty file.
TEST(Startup, CleanStartAndCloseRefreshTheSettingsBackup)
{
    ShellFixture f(false);
    auto bytesOf = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    };
    const QString backup = f.root() + "Korvalt.~ini";
    {
        // An empty backup, as a new installation has one.
        QFile out(backup);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));   // a new installation's empty backup
    }
    {
        QFile out(f.root() + "Korvalt.ini");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Default]\r\nVersion=2\r\nMill=6\r\n");
    }
    kv::TIniFile::ClearCache();
    const QByteArray atStart = bytesOf(f.root() + "Korvalt.ini");
    f.create();
    // A clean start copies the settings it read into the backup.
    EXPECT_EQ(bytesOf(backup), atStart);
    // Changed during the run, so the close must refresh the backup with the new value.
    f.form->Context().settings().Set(kv::key::Mill, 7);
    f.form.reset();
    EXPECT_EQ(bytesOf(backup), bytesOf(f.root() + "Korvalt.ini"));
    EXPECT_TRUE(bytesOf(backup).contains("Mill=7"));

    // Damaged now: the last run's settings come back from the backup.
    {
        QFile out(f.root() + "Korvalt.ini");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Damaged after the close, so the next start must fall back on the last run's settings.
        out.write(QByteArray("\0\0garbage", 9));
    }
    kv::TIniFile::ClearCache();
    kv::test::ScopedAnswers answers(f.ui);
    f.create();
    ASSERT_FALSE(answers.shown().empty());
    EXPECT_TRUE(answers.shown()[0].text.contains("Используется резервная копия"));
    // Mill=7 from the last run, not the empty backup the folder started with.
    EXPECT_EQ(f.ini().ReadInteger("Default", "Mill", 0), 7);
}

TEST(Startup, StepsRunInTheirOrder)
{
    QTemporaryDir tmp;
    QStringList steps;
    // Records each named step of the start, in order, while the test runs.
    const auto recorder = kv::test::ScopedHook(&kv::SetStartupRecorder, [&](const QString &s) { steps << s; });
    kv::StartOptions opt;
    opt.root = tmp.path();
    // The hooks record their own names between the program's steps. The warehouse hook shows a
    // probe, so one child exists when the loop is reached.
    opt.wire = [&](TMainForm &form) {
        form.hooks.createServices = [&](AppContext &) { steps << "hook:services"; };
        form.hooks.warehouseWindow = [&](AppContext &ctx) {
            steps << "hook:warehouse";
            auto *w = new TfrmShellProbe(ctx, "Склад", ChildKind::Warehouse);
            w->ShowChild();
            return w;
        };
        form.hooks.createDialogs = [&](TMainForm &) { steps << "hook:dialogs"; };
        form.hooks.loadBorders = [&](TMainForm &) { steps << "hook:borders"; };
        form.hooks.importAutoRun = [&](TMainForm &) { steps << "hook:autorun"; };
        form.hooks.groupWindow = [&](AppContext &, const QString &file) {
            steps << "hook:open " + QFileInfo(file).fileName();
            // Returning null counts as a failed open, which must be reported.
            return nullptr;
        };
    };
    // The command line opens existing files whose extension is ".kdx" exactly;
    // a failed open is reported.
    QDir().mkpath(tmp.path() + "/Groups");
    // Two existing files. Only the one whose extension is exactly ".kdx" may open.
    for (const char *name : {"/Groups/Кухня.kdx", "/Groups/Спальня.KDX"}) {
        QFile f(tmp.path() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    kv::test::FakeUi ui;
    opt.ui = &ui;
    // Of these four, only Кухня.kdx passes: the second has ".KDX", the third does not exist, and
    // the fourth is not a part base.
    opt.arguments = QStringList({tmp.path() + "/Groups/Кухня.kdx", tmp.path() + "/Groups/Спальня.KDX",
                                 tmp.path() + "/Groups/Нет.kdx", tmp.path() + "/notes.txt"});
    // Runs in place of the event loop. By then the warehouse probe must be the only child.
    opt.instead = [&](TMainForm &form) {
        steps << "loop";
        EXPECT_EQ(form.Children().size(), 1);
    };
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    EXPECT_EQ(kv::RunApplication(*app, opt), 0);
    // The whole sequence from the instance check to the end. The modules stage appears twice, once
    // before and once after the dialogs hook.
    const QStringList expected = {
        "instance", "title",
        "main:formats", "main:busy", "main:folders", "main:dialog folders", "main:lists", "main:settings",
        "main:migrate", "main:margins and digits", "main:remarks", "main:toolbar positions", "main:printer font",
        "main:check marks",
        "main:models base",
        "hook:services", "data module", "missing models dialog",
        "stage:Подключение внешней базы материалов",
        "stage:Инициализация склада", "hook:warehouse",
        "stage:Инициализация программных модулей", "hook:dialogs", "stage:Инициализация программных модулей",
        "stage:Старт программы", "splash freed",
        "show:position", "hook:borders", "show:edge banding", "show:minimum check", "show:recent files",
        "hook:autorun", "show:autorun", "hook:open Кухня.kdx", "show:command line",
        "loop",
        "end:minimum check", "end:recent files", "end:position",
        "loop ended", "end:toolbar positions", "end:remarks",
    };
    EXPECT_EQ(steps, expected);
    QStringList shown;
    for (const kv::ShownMessage &m : ui.shown) shown << m.text;
    // The single failed open of Кухня.kdx gives one message.
    EXPECT_EQ(shown, QStringList{"Ошибка импорта базы деталей."});
}

// A program folder where a first copy already runs, and a second start of
// the program on it.
struct SecondStart
{
    // The program folder. The first copy is claimed on it before any run.
    QTemporaryDir tmp;
    std::unique_ptr<kv::TRunningInstance> first;
    kv::StartOptions opt;
    bool ran = false;

    SecondStart()
    {
        kv::PrepareProgramFolder(tmp.path());
        // Takes the first copy's place on the program folder, so the run below is a second start.
        first = std::make_unique<kv::TRunningInstance>(kv::Paths(tmp.path()).ProgramFolder(), "TApplication",
                                                       TMainForm::ApplicationTitle());
        opt.root = tmp.path();
        // Replaces the event loop. If ran becomes true, the second start got as far as the loop.
        opt.instead = [this](TMainForm &) { ran = true; };
    }
    int run()
    {
        // Returns -1 if the first copy could not claim the folder, so a test expecting 0 fails
        // there.
        if (!first->TryBecomeFirst()) return -1;
        return kv::RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt);
    }
};

TEST(Startup, SecondStartShowsTheNoticeAndEnds)
{
    SecondStart second;
    QStringList steps;
    const auto recorder = kv::test::ScopedHook(&kv::SetStartupRecorder, [&](const QString &s) { steps << s; });
    kv::test::FakeUi ui;
    kv::test::ScopedAnswers answers(ui);
    second.opt.ui = &ui;
    // The second start ends with 0 after the notice.
    EXPECT_EQ(second.run(), 0);
    EXPECT_FALSE(second.ran);
    // Nothing after the instance check runs.
    EXPECT_EQ(steps, QStringList({"instance"}));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Приложение 2D-KORVALT уже выполняется!");
    EXPECT_EQ(answers.shown()[0].kind, kv::MsgKind::Information);
}

// With nobody at the screen the real notice box closes by itself and the
// second copy ends instead of waiting for a click.
TEST(Startup, SecondStartNoticeClosesByItselfWhenNobodyAnswers)
{
    SecondStart second;
    // 50 ms until the real notice box closes itself.
    second.opt.noticeTimeoutMs = 50;
    bool boxShown = false;
    // At 20 ms, before the timeout, the modal widget must be a message box.
    QTimer::singleShot(20, [&] { boxShown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); });
    EXPECT_EQ(second.run(), 0);
    EXPECT_FALSE(second.ran);
    EXPECT_TRUE(boxShown);
    // After the run no modal widget remains open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A program folder on a read-only disk: its own message, not the notice of
// another running copy, and no window.
TEST(Startup, ReadOnlyProgramFolderSaysSoAndEnds)
{
    QTemporaryDir tmp;
    // A 1 MB file system mounted over the temporary folder, so it can be made read-only.
    kv::test::ScopedTmpfs disk(tmp.path(), "1m");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    kv::PrepareProgramFolder(tmp.path());
    // Made read-only only after the folder is prepared.
    ASSERT_TRUE(disk.makeReadOnly());
    kv::test::FakeUi ui;
    kv::test::ScopedAnswers answers(ui);
    kv::StartOptions opt;
    opt.root = tmp.path();
    opt.ui = &ui;
    bool ran = false;
    opt.instead = [&](TMainForm &) { ran = true; };
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // A failed start returns 1 and never reaches the loop.
    EXPECT_EQ(kv::RunApplication(*app, opt), 1);
    EXPECT_FALSE(ran);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, kv::MsgKind::Error);
    // The message is built from the folder and the system's reason.
    EXPECT_EQ(answers.shown()[0].text, kv::FolderNotWritableText(tmp.path(), "Диск доступен только для чтения."));
}

TEST(MainForm, OpeningAnOpenPartBaseAsksRetryOrGoesToIt)
{
    ShellFixture f;
    f.form->show();
    const QString file = f.root() + "Groups/Кухня.kdx";
    TfrmShellProbe *open = f.child("Кухня", ChildKind::PartBase);
    open->file = file;
    f.child("Другое");
    QStringList asked;
    // The first choice returns the open file. Every later call returns empty, which is a cancel.
    f.ui.onFile = [&](const kv::FileChoice &c) {
        asked << c.title;
        EXPECT_EQ(c.folder, f.root() + "Groups/");
        EXPECT_EQ(c.defaultExt, "kdx");
        EXPECT_TRUE(c.filter.contains("*.kdx"));
        return asked.size() == 1 ? file : QString();
    };
    QStringList opened;
    // Any real open is recorded. The list must stay empty while the chosen file is the one already
    // open.
    f.form->hooks.groupWindow = [&](AppContext &, const QString &name) {
        opened << name;
        return nullptr;
    };
    // Retry shows the dialog again (then cancelled); nothing new opens.
    {
        // Retry shows the chooser again, and its cancel ends the command.
        kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::Retry});
        f.form->Action("OpenAction")->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].buttons, kv::MsgButtons::RetryCancel);
        EXPECT_TRUE(answers.shown()[0].text.startsWith("База деталей \"" + file + "\" уже открыта!"));
    }
    // The chooser was shown twice: once at first and once after Retry.
    EXPECT_EQ(asked, QStringList({"Открыть базу деталей", "Открыть базу деталей"}));
    EXPECT_TRUE(opened.isEmpty());
    // Cancel brings the open one to the front.
    asked.clear();
    {
        // Cancel makes the open window active.
        kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::Cancel});
        f.form->Action("OpenAction")->trigger();
    }
    EXPECT_EQ(f.form->ActiveChild(), open);
    // A recent file already open says so.
    QFile k(file);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.close();
    // The file must exist on disk, so the recent entry reaches the already-open check and is not
    // removed as missing.
    f.form->RecentFiles().Add(file);
    {
        kv::test::ScopedAnswers answers(f.ui);
        f.form->RecentFiles().Items()[0]->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "База деталей \"" + file + "\" уже открыта!");
    }
    // Another file opens through the part-base room.
    asked.clear();
    // A file no window has open goes to the groupWindow hook.
    f.ui.onFile = [&](const kv::FileChoice &) { return f.root() + "Groups/Спальня.kdx"; };
    f.form->Action("OpenAction")->trigger();
    EXPECT_EQ(opened, QStringList({f.root() + "Groups/Спальня.kdx"}));
}

// A part base open in a window is that window by every path to its header:
// through a link to its folder or to a folder above, "..", a link to the
// header itself. The open command asks and goes to it, a recent entry says
// so, and the recent list keeps the file once.
TEST(MainForm, AnOpenPartBaseIsFoundByEveryPathToIt)
{
    ShellFixture f;
    f.form->show();
    // The header must exist, so links and ".." paths to it can be resolved.
    const QString file = f.root() + "Groups/Кухня.kdx";
    QFile k(file);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.close();
    TfrmShellProbe *open = f.child("Кухня", ChildKind::PartBase);
    open->file = file;
    TfrmShellProbe *other = f.child("Другое");
    QStringList opened;
    f.form->hooks.groupWindow = [&](AppContext &, const QString &name) {
        opened << name;
        return nullptr;
    };
    // The open path is put on the recent list first. Each spelling added later must fold into it.
    f.form->RecentFiles().Add(file);
    // A name that ends in a slash takes the default extension in the chooser:
    // it names another file.
    QStringList spellings = kv::test::SpellingsOf(f.root(), file);
    // A spelling that ends in a slash is dropped, because the chooser would add the default
    // extension to it.
    spellings.removeIf([](const QString &p) { return p.endsWith(QLatin1Char('/')); });
    for (const QString &path : spellings) {
        SCOPED_TRACE(path.toStdString());
        // Another window is made active before each spelling, so bringing the open one to the
        // front can be seen.
        f.form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->parentWidget()));
        ASSERT_EQ(f.form->ActiveChild(), other);
        int asked = 0;
        f.ui.onFile = [&](const kv::FileChoice &) { return ++asked == 1 ? path : QString(); };
        {
            // Cancel on the "already open" question goes to the open window.
            kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::Cancel});
            f.form->Action("OpenAction")->trigger();
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].buttons, kv::MsgButtons::RetryCancel);
        }
        EXPECT_EQ(f.form->ActiveChild(), open);
        // Adding the spelling leaves the list with the single original path.
        f.form->RecentFiles().Add(path);
        EXPECT_EQ(f.form->RecentFiles().Paths(), QStringList{file});
    }
    EXPECT_TRUE(opened.isEmpty());
    // A recent entry written by another path says the part base is open.
    f.form->RecentFiles().Remove(file);
    // Spelling [1] is added as the recent entry. The message must quote it as written.
    const QString linked = kv::test::SpellingsOf(f.root(), file)[1];
    f.form->RecentFiles().Add(linked);
    {
        kv::test::ScopedAnswers answers(f.ui);
        f.form->RecentFiles().Items()[0]->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, "База деталей \"" + linked + "\" уже открыта!");
    }
    EXPECT_TRUE(opened.isEmpty());
}

// A part base whose save a kill interrupted with its old header set aside
// and the new one staged (as saves of an earlier version left it): every road
// that looks for the header finishes the save first, so the recent entry,
// the command line and the open dialog all find it, where the user keeps it.
TEST(MainForm, EveryRoadToAPartBaseFinishesAnInterruptedSaveFirst)
{
    QTemporaryDir docs;
    const QString header = docs.filePath("Кухня.kdx");
    // Clears the folder, hidden files included, then leaves a table, a header set aside (.old~), a
    // staged one (.new~) and a .sav~ file, with no header in place.
    const auto interrupted = [&] {
        for (const QString &f : QDir(docs.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(docs.filePath(f));
        ASSERT_TRUE(kv::SaveFileAtomically(docs.filePath("Кухня.dbf"), "table"));
        ASSERT_TRUE(kv::SaveFileAtomically(header + ".old~", "[Header]\r\nFName=Кухня.dbf\r\n"));
        ASSERT_TRUE(kv::SaveFileAtomically(header + ".new~", "[Header]\r\nFName=Кухня.dbf\r\n[ModelsList]\r\n"));
        ASSERT_TRUE(kv::SaveFileAtomically(header + ".sav~", "switch\nКухня.dbf\nКухня.kdx\n"));
        ASSERT_FALSE(QFileInfo::exists(header));
    };
    // A finished save leaves only the table and the header.
    const auto finished = [&] {
        EXPECT_TRUE(QFileInfo::exists(header));
        EXPECT_EQ(QDir(docs.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Кухня.dbf", "Кухня.kdx"}));
    };
    ShellFixture f;
    QStringList opened;
    f.form->hooks.groupWindow = [&](AppContext &, const QString &name) {
        opened << name;
        return nullptr;
    };
    interrupted();
    // Set before show, so the command-line open runs when the window is shown.
    f.form->CommandLineFiles = {header};
    f.form->show();
    EXPECT_EQ(opened, QStringList{header});
    finished();

    interrupted();
    opened.clear();
    f.form->RecentFiles().Add(header);
    {
        kv::test::ScopedAnswers answers(f.ui);
        f.form->RecentFiles().Items()[0]->trigger();
        // No message: the entry is not reported missing even though no header was there before the
        // save was finished.
        EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
    }
    EXPECT_EQ(opened, QStringList{header});
    // The entry stays on the recent list under the same path.
    EXPECT_EQ(f.form->RecentFiles().Paths(), QStringList{header});
    finished();

    // The open dialog starts in the folder a part base was last opened from,
    // and lists the header there.
    f.ui.onFile = [&](const kv::FileChoice &) { return header; };
    f.form->Action("OpenAction")->trigger();
    interrupted();
    opened.clear();
    // The header must already be listed when the chooser opens, so the save is finished before the
    // dialog is shown.
    f.ui.onFile = [&](const kv::FileChoice &c) {
        const QStringList listed = QDir(c.folder).entryList({"*.kdx"}, QDir::Files);
        EXPECT_EQ(listed, QStringList{"Кухня.kdx"});
        return listed.isEmpty() ? QString() : QDir(c.folder).filePath(listed[0]);
    };
    f.form->Action("OpenAction")->trigger();
    EXPECT_EQ(opened, QStringList{header});
    finished();
}

TEST(MainForm, StockDeletesAskFirstAndNeedRecords)
{
    ShellFixture f;
    TModule *m = f.form->Module();
    // With no sheet records the delete is off.
    f.form->updateActions();
    EXPECT_FALSE(f.form->Action("DeleteSheetAction")->isEnabled());
    m->tblSheets->Append();
    m->tblSheets->FieldByName("LENGTH")->SetAsFloat(2750);
    m->tblSheets->FieldByName("WIDTH")->SetAsFloat(1830);
    m->tblSheets->FieldByName("MANY")->SetAsFloat(1);
    // One record is posted, so the delete turns on.
    m->tblSheets->Post();
    f.form->updateActions();
    EXPECT_TRUE(f.form->Action("DeleteSheetAction")->isEnabled());
    {
        // Answering No keeps the record.
        kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::No});
        f.form->Action("DeleteSheetAction")->trigger();
        EXPECT_EQ(answers.shown()[0].text, "Действительно удалить запись\rиз базы стандартных листов?");
    }
    EXPECT_EQ(m->tblSheets->RecordCount(), 1);
    {
        // Answering Yes deletes it, and the action goes off again.
        kv::test::ScopedAnswers answers(f.ui, {kv::ModalResult::Yes});
        f.form->Action("DeleteSheetAction")->trigger();
    }
    EXPECT_EQ(m->tblSheets->RecordCount(), 0);
    f.form->updateActions();
    EXPECT_FALSE(f.form->Action("DeleteSheetAction")->isEnabled());
}

} // namespace
