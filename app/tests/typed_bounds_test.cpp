// Numbers typed beyond what a field holds, on every road a user leaves the
// field by: a mouse click on "Да", Tab (then the click), Enter. The window
// is shown and active, the keys and clicks are real events, and the Qt and
// program texts are the Russian ones the program installs.
#include "app/common/smalldialogs.h"
#include "app/shell/startup.h"
#include "app/stock/minsheets.h"
#include "app/stock/stockdialogs.h"
#include "app/stock/warehouse.h"
#include "app/tests/appfixture.h"
#include "app/tests/roadsupport.h"
#include "app/tests/warehousefixture.h"
#include "controls/dbgrid.h"
#include "controls/spinedit.h"
#include "data/materials/materials.h"
#include "data/stock/minsheets.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

namespace {

enum class Road { Mouse, Tab, Enter };
const char *roadName(Road r)
{
    return r == Road::Mouse ? "mouse click on OK" : r == Road::Tab ? "Tab, then click on OK" : "Enter";
}
constexpr Road kRoads[] = {Road::Mouse, Road::Tab, Road::Enter};

// The translators the program installs at its start, for the test's time.
class RussianTexts
{
public:
    RussianTexts()
    {
        if (kv::LoadQtTranslation(m_qt)) QApplication::installTranslator(&m_qt);
        if (kv::LoadProgramTranslation(m_own)) QApplication::installTranslator(&m_own);
    }
    ~RussianTexts()
    {
        QApplication::removeTranslator(&m_own);
        QApplication::removeTranslator(&m_qt);
    }

private:
    QTranslator m_qt, m_own;
};

void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << w.objectName().toStdString();
}

// What the user sees after leaving a field by a road.
struct Left
{
    bool stayedOnTab = false;   // Tab did not move the focus on
    QString focus;              // the focused widget afterwards
    QString text;               // the field's text afterwards
};

// Types `typed` over the field's text from the keyboard and leaves the field
// by `road`; `ok` is the dialog's "Да".
Left typeAndLeave(QDialog &d, TExSpinEdit *field, const QString &typed, Road road, QAbstractButton *ok)
{
    Left out;
    showActive(d);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    EXPECT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    EXPECT_EQ(field->text(), typed);
    switch (road) {
    case Road::Mouse: QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center()); break;
    case Road::Tab:
        QTest::keyClick(field, Qt::Key_Tab);
        QApplication::processEvents();
        out.stayedOnTab = field->hasFocus();
        if (d.isVisible()) QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        break;
    case Road::Enter: QTest::keyClick(field, Qt::Key_Return); break;
    }
    QApplication::processEvents();
    out.text = field->text();
    if (QWidget *f = QApplication::focusWidget()) out.focus = f->objectName();
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList textsOf(const std::vector<ShownMessage> &shown, size_t from = 0)
{
    QStringList out;
    for (size_t i = from; i < shown.size(); ++i) out << shown[i].text;
    return out;
}

class TypedBounds : public WarehouseFixture
{
protected:
    RussianTexts texts;

    void SetUp() override
    {
        WarehouseFixture::SetUp();
        w->SetCurrentMaterial(1);
    }
    void TearDown() override
    {
        app.ui.onModal = nullptr;
        WarehouseFixture::TearDown();
    }
    Table &sheets() { return *app.module->tblSheets; }
    void clearSheets()
    {
        while (sheets().RecordCount() > 0) {
            sheets().First();
            sheets().Delete();
        }
    }
};

}   // namespace

// "Добавить" of the standard sheets: every field × every road × in range, at
// the bound, beyond it, negative, no number ("-") and empty. A number beyond
// the bound is refused with the message on every road, the field keeps what
// was typed and nothing is added; a sound one is added as typed.
TEST_F(TypedBounds, AddSheetsTakesATypedNumberAsItIsOrRefusesItOnEveryRoad)
{
    const QString sizes = "Введите число от 0 до 32767.", counts = "Введите число от 0 до 65535.";
    struct Field
    {
        const char *name;
        int column;   // 0 length, 1 width, 2 quantity
        QString range, empty;
        const char *inRange, *bound, *beyond;
    };
    const Field fields[] = {
        {"seLength", 0, "Длина, мм\r" + sizes, "Длина листа должна быть больше 0.", "1200", "32767", "40000"},
        {"seWidth", 1, "Ширина, мм\r" + sizes, "Ширина листа должна быть больше 0.", "800", "32767", "40000"},
        {"seQuantity", 2, "Количество\r" + counts, "Количество листов должно быть больше 0.", "3", "65535", "70000"},
    };
    const int preset[3] = {2750, 1830, 2};
    for (Road road : kRoads) {
        for (const Field &f : fields) {
            const struct
            {
                const char *typed;
                bool taken;
                QString message;
            } values[] = {
                {f.inRange, true, {}},  {f.bound, true, {}},   {f.beyond, false, f.range},
                {"-5", false, f.range}, {"-", false, f.range}, {"", false, f.empty},
            };
            for (const auto &v : values) {
                SCOPED_TRACE(std::string(roadName(road)) + " / " + f.name + " / \"" + v.typed + "\"");
                clearSheets();
                const size_t before = app.ui.shown.size();
                Left left;
                int result = -1;
                app.ui.onModal = [&](QDialog &d) {
                    d.setResult(QDialog::Rejected);
                    const char *names[] = {"seLength", "seWidth", "seQuantity"};
                    for (int i = 0; i < 3; ++i) d.findChild<TExSpinEdit *>(names[i])->setValue(preset[i]);
                    left = typeAndLeave(d, d.findChild<TExSpinEdit *>(f.name), QString::fromLatin1(v.typed), road,
                                        d.findChild<QAbstractButton *>("bbOk"));
                    result = d.result();
                    if (d.isVisible()) d.reject();
                    return d.result();
                };
                w->findChild<QAbstractButton *>("tbAddSheet")->click();
                const QStringList shown = textsOf(app.ui.shown, before);
                EXPECT_EQ(left.text, QString::fromLatin1(v.typed));
                if (v.taken) {
                    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
                    EXPECT_EQ(result, QDialog::Accepted);
                    ASSERT_EQ(sheets().RecordCount(), 1);
                    sheets().First();
                    int row[3] = {preset[0], preset[1], preset[2]};
                    row[f.column] = QString::fromLatin1(v.typed).toInt();
                    EXPECT_EQ(sheets().FieldByName("LENGTH")->AsInteger(), row[0]);
                    EXPECT_EQ(sheets().FieldByName("WIDTH")->AsInteger(), row[1]);
                    EXPECT_EQ(sheets().FieldByName("MANY")->AsInteger(), row[2]);
                    continue;
                }
                // Tab stops at a number beyond the bound and says so; the
                // click on "Да" that follows says it again.
                const bool toldOnTab = road == Road::Tab && v.message == f.range;
                QStringList expected{v.message};
                if (toldOnTab) expected.prepend(v.message);
                EXPECT_EQ(shown, expected);
                if (road == Road::Tab) {
                    EXPECT_EQ(left.stayedOnTab, toldOnTab);
                }
                EXPECT_EQ(result, QDialog::Rejected);
                EXPECT_EQ(left.focus, QString::fromLatin1(f.name));
                EXPECT_EQ(sheets().RecordCount(), 0);
            }
        }
    }
}

// The other dialogs whose spins hold stock counts and sizes: the same roads
// with a number in range, at the bound, beyond it and negative.
TEST_F(TypedBounds, EveryStockDialogRefusesANumberBeyondItsBoundOnEveryRoad)
{
    struct Dialog
    {
        const char *what;
        std::function<QDialog *()> make;
        const char *field, *ok;
        const char *inRange, *bound, *beyond, *negative;
        QString range;
    };
    const Dialog dialogs[] = {
        {"Количество листов (минимум)", nullptr, "seQuantity", "bbOk", "12", "1000000", "1000001", "-1",
         "Количество листов\rВведите число от 0 до 1000000."},
        {"Изменение количества (модели)", [] { return new TfrmChangeQuantity; }, "seQuantity", "bbOk", "4", "65535",
         "70000", "-3", "Введите число от 0 до 65535."},
        {"Слияние", [] { return new TMergeForm; }, "seCount", "bbYes", "3", "100", "101", "0",
         "Введите число от 1 до 100."},
        {"Маркировка остатков",
         [] {
             auto *d = new TfrmInputMarkerData;
             d->Load(TMarkSettings{true, "A", "", 0});
             return d;
         },
         "seMaxNumber", "bbOk", "7", "2147483647", "2147483648", "0", "Введите число от 1 до 2147483647."},
        {"Параметры поступления остатков",
         [] {
             auto *d = new TfmClearScraps;
             TScrapSettings s;
             s.CheckLength = true;
             d->Load(s);
             return d;
         },
         "seWidth", "bbOk", "300", "1000000000", "1000000001", "-300", "Введите число от 0 до 1000000000."},
    };
    for (const Dialog &dl : dialogs) {
        for (Road road : kRoads) {
            const struct
            {
                const char *typed;
                bool taken;
            } values[] = {{dl.inRange, true}, {dl.bound, true}, {dl.beyond, false}, {dl.negative, false}};
            for (const auto &v : values) {
                SCOPED_TRACE(std::string(dl.what) + " / " + roadName(road) + " / \"" + v.typed + "\"");
                const size_t before = app.ui.shown.size();
                Left left;
                auto work = [&](QDialog &d) {
                    d.setResult(QDialog::Rejected);
                    left = typeAndLeave(d, d.findChild<TExSpinEdit *>(dl.field), QString::fromLatin1(v.typed), road,
                                        d.findChild<QAbstractButton *>(dl.ok));
                    const int r = d.result();
                    if (d.isVisible()) d.reject();
                    return r;
                };
                int result = 0;
                if (dl.make) {
                    std::unique_ptr<QDialog> d(dl.make());
                    AttachUi(d.get(), &app.ui);
                    result = work(*d);
                } else {
                    app.ui.onModal = work;
                    const int value = ExecuteChangeSheetsQuantity(app.ui, 5, w.get());
                    result = value >= 0 ? QDialog::Accepted : QDialog::Rejected;
                    if (v.taken) {
                        EXPECT_EQ(value, QString::fromLatin1(v.typed).toInt());
                    }
                }
                const QStringList shown = textsOf(app.ui.shown, before);
                EXPECT_EQ(left.text, QString::fromLatin1(v.typed));
                if (v.taken) {
                    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
                    EXPECT_EQ(result, QDialog::Accepted);
                    continue;
                }
                QStringList expected{dl.range};
                if (road == Road::Tab) expected << dl.range;
                EXPECT_EQ(shown, expected);
                EXPECT_EQ(result, QDialog::Rejected);
                EXPECT_EQ(left.focus, QString::fromLatin1(dl.field));
                if (road == Road::Tab) {
                    EXPECT_TRUE(left.stayedOnTab);
                }
            }
        }
    }
}

// Off-cuts are added in their grid, and standard sheets can be: a size or a
// count typed beyond what the warehouse holds is refused with the column
// named on every road out of the row (Tab past its last column, the arrow
// key, a mouse click on "Сохранить", which takes no focus from the cell,
// another material of the navigator), and the row waits with what was typed
// under its material; nothing reaches the stock. A sound
// row is taken as typed, the count still in the cell's editor included.
TEST_F(TypedBounds, AStockRowTypedBeyondTheBoundsIsRefusedOnEveryRoad)
{
    enum class RowRoad { Tab, Down, ClickSave, OtherMaterial };
    const char *const roadNames[] = {"Tab past the row", "Down", "click on Сохранить", "another material"};
    struct Grid
    {
        const char *name, *save;
        int page;
        Table *table;
        QString stock;
        bool named;   // the off-cuts' first column is their code
    };
    const Grid grids[] = {
        {"dbgScraps", "tbSaveScraps", 1, app.module->tblScraps, app.paths.ScrapsTable(), true},
        {"dbgSheets", "tbSaveSheets", 0, app.module->tblSheets, app.paths.SheetsTable(), false},
    };
    struct Row
    {
        QStringList typed;   // length, width, count
        QString message;     // empty: taken
    };
    const Row rows[] = {
        {{"32767", "300", "65535"}, {}},
        {{"40000", "300", "2"}, "Значение поля \"Длина\" не может быть больше 32767."},
        {{"600", "32768", "2"}, "Значение поля \"Ширина\" не может быть больше 32767."},
        {{"600", "300", "70000"}, "Значение поля \"Количество\" не может быть больше 65535."},
    };
    showActive(*w);
    for (const Grid &g : grids) {
        w->findChild<QTabWidget *>("pcWareHouse")->setCurrentIndex(g.page);
        auto *grid = w->findChild<TExDBGrid *>(g.name);
        ASSERT_NE(grid, nullptr);
        Table &t = *g.table;
        for (RowRoad road : {RowRoad::Tab, RowRoad::Down, RowRoad::ClickSave, RowRoad::OtherMaterial}) {
            for (const Row &r : rows) {
                SCOPED_TRACE(std::string(g.name) + " / " + roadNames[int(road)] + " / "
                             + r.typed.join(",").toStdString());
                while (t.RecordCount() > 0) {
                    t.First();
                    t.Delete();
                }
                const QByteArray stored = bytesOf(g.stock);
                grid->setFocus();
                roadtest::pressKey(grid, Qt::Key_Down);   // a new row
                ASSERT_EQ(t.State(), DataSetState::Insert);
                grid->SetSelectedIndex(0);
                QStringList cells = r.typed;
                if (g.named) cells.prepend("О-1");
                for (int i = 0; i < cells.size(); ++i) {
                    roadtest::typeText(grid, cells[i]);
                    if (i + 1 < cells.size()) roadtest::pressKey(grid, Qt::Key_Tab);
                }
                const size_t before = app.ui.shown.size();
                switch (road) {
                case RowRoad::Tab:
                    // On past the last columns to the first one of the next row.
                    for (int i = 0; i < 4 && grid->SelectedIndex() != 0 && app.ui.shown.size() == before; ++i)
                        roadtest::pressKey(grid, Qt::Key_Tab);
                    break;
                case RowRoad::Down: roadtest::pressKey(grid, Qt::Key_Down); break;
                case RowRoad::ClickSave: {
                    auto *save = w->findChild<QWidget *>(g.save);
                    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
                    break;
                }
                case RowRoad::OtherMaterial:
                    roadtest::clickNavigatorItem(w->findChild<TgwOutlookList *>("olMaterials"), QStringLiteral("Фанера"));
                    break;
                }
                QApplication::processEvents();
                const QStringList shown = textsOf(app.ui.shown, before);
                if (r.message.isEmpty()) {
                    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
                    // The row went in with its material: seen when it is shown again.
                    if (road == RowRoad::OtherMaterial)
                        roadtest::clickNavigatorItem(w->findChild<TgwOutlookList *>("olMaterials"),
                                                     QStringLiteral("ДСП 16 мм"));
                    if (t.State() == DataSetState::Insert) t.Cancel();   // the next row, left empty
                    ASSERT_EQ(t.RecordCount(), 1);
                    t.First();
                    EXPECT_EQ(t.FieldByName("LENGTH")->AsString(), r.typed[0]);
                    EXPECT_EQ(t.FieldByName("MANY")->AsString(), r.typed[2]);
                    if (road == RowRoad::ClickSave) {
                        EXPECT_NE(bytesOf(g.stock), stored);
                    }
                    continue;
                }
                ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
                EXPECT_TRUE(shown[0].endsWith(r.message)) << shown[0].toStdString();
                EXPECT_EQ(t.State(), DataSetState::Insert);
                EXPECT_EQ(t.FieldByName("LENGTH")->AsString(), r.typed[0]);
                EXPECT_EQ(t.FieldByName("WIDTH")->AsString(), r.typed[1]);
                EXPECT_EQ(t.FieldByName("MANY")->AsString(), r.typed[2]);
                EXPECT_EQ(bytesOf(g.stock), stored);
                EXPECT_EQ(w->findChild<TgwOutlookList *>("olMaterials")->GetSelectedItem()->Text(),
                          QStringLiteral("ДСП 16 мм"));
                t.Cancel();
            }
        }
    }
}

// The off-cuts' "Дата" is read as the date edits read it, whatever road
// leaves the cell: a two-digit year is this century's, "5.3" is the 5th of
// March of this year, digits alone are the whole date (never read by the
// places of a mask), a blank before it is nothing; a text that is no date is
// told and never stored as another date.
TEST_F(TypedBounds, AnOffCutDateTypedInTheGridReadsAsTheDateEditsReadIt)
{
    enum class RowRoad { Down, ClickSave };
    const int year = kv::Today().year();
    const struct
    {
        const char *typed;
        QDate date;   // invalid: told
    } dates[] = {
        {"01.01.26", QDate(2026, 1, 1)}, {"01.01.2026", QDate(2026, 1, 1)},
        {"5.3", QDate(year, 3, 5)},      {"31.12.99", QDate(1999, 12, 31)},
        {"31.02.26", QDate()},           {"150126", QDate(2026, 1, 15)},
        {"011026", QDate(2026, 10, 1)},  {"31122025", QDate(2025, 12, 31)},
        {" 15.01.2026", QDate(2026, 1, 15)}, {"15,01,2026", QDate(2026, 1, 15)},
        {"1501", QDate()},               {"20260115", QDate()},
        {"2750,5", QDate()},
    };
    showActive(*w);
    w->findChild<QTabWidget *>("pcWareHouse")->setCurrentIndex(1);
    auto *grid = w->findChild<TExDBGrid *>("dbgScraps");
    ASSERT_NE(grid, nullptr);
    Table &t = *app.module->tblScraps;
    for (RowRoad road : {RowRoad::Down, RowRoad::ClickSave}) {
        for (const auto &d : dates) {
            SCOPED_TRACE(std::string(road == RowRoad::Down ? "Down" : "click on Сохранить") + " / " + d.typed);
            while (t.RecordCount() > 0) {
                t.First();
                t.Delete();
            }
            grid->setFocus();
            roadtest::pressKey(grid, Qt::Key_Down);   // a new row
            ASSERT_EQ(t.State(), DataSetState::Insert);
            grid->SetSelectedIndex(0);
            const QStringList cells{"О-1", "600", "300", "2"};
            for (const QString &c : cells) {
                roadtest::typeText(grid, c);
                roadtest::pressKey(grid, Qt::Key_Tab);
            }
            const QString field = grid->SelectedField() ? grid->SelectedField()->FieldName() : QString();
            ASSERT_EQ(field.toUpper(), "DATE");
            const size_t before = app.ui.shown.size();
            roadtest::typeText(grid, QString::fromLatin1(d.typed));
            if (road == RowRoad::Down) {
                roadtest::pressKey(grid, Qt::Key_Down);
            } else {
                auto *save = w->findChild<QWidget *>("tbSaveScraps");
                QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
            }
            QApplication::processEvents();
            const QStringList shown = textsOf(app.ui.shown, before);
            if (!d.date.isValid()) {
                ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
                EXPECT_TRUE(shown[0].contains(QLatin1String(d.typed))) << shown[0].toStdString();
                EXPECT_NE(t.State(), DataSetState::Browse);
                if (t.State() != DataSetState::Browse) t.Cancel();
                continue;
            }
            EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
            if (t.State() == DataSetState::Insert && t.FieldByName("LENGTH")->IsNull()) t.Cancel();
            ASSERT_EQ(t.RecordCount(), 1);
            t.First();
            EXPECT_EQ(t.FieldByName("DATE")->AsDate(), d.date);
        }
    }
}

// A day picked with the "..." of the off-cuts' "Дата" is the day kept, also
// over a date typed into the cell just before; a date typed after the pick
// is the one kept then. The last thing the user did wins, on every road out
// of the row.
TEST_F(TypedBounds, TheLastDateTheUserGaveIsTheOneKept)
{
    enum class RowRoad { Down, ClickSave };
    const QDate picked(2026, 2, 10), typed(2026, 1, 1);
    showActive(*w);
    w->findChild<QTabWidget *>("pcWareHouse")->setCurrentIndex(1);
    auto *grid = w->findChild<TExDBGrid *>("dbgScraps");
    ASSERT_NE(grid, nullptr);
    Table &t = *app.module->tblScraps;
    // The day chooser answered as a user does: the day shown in the calendar, then "Да".
    app.ui.onModal = [&](QDialog &d) {
        auto *day = qobject_cast<TfrmSelectDate *>(&d);
        EXPECT_NE(day, nullptr) << d.objectName().toStdString();
        if (!day) return int(QDialog::Rejected);
        d.show();
        day->SetDate(picked);
        QTest::mouseClick(d.findChild<QAbstractButton *>("bbOk"), Qt::LeftButton);
        return d.result();
    };
    for (RowRoad road : {RowRoad::Down, RowRoad::ClickSave}) {
        for (bool typeAfter : {false, true}) {
            SCOPED_TRACE(std::string(road == RowRoad::Down ? "Down" : "click on Сохранить") +
                         (typeAfter ? ", picked then typed" : ", typed then picked"));
            while (t.RecordCount() > 0) {
                t.First();
                t.Delete();
            }
            grid->setFocus();
            roadtest::pressKey(grid, Qt::Key_Down);   // a new row
            grid->SetSelectedIndex(0);
            for (const QString &c : {QStringLiteral("О-1"), QStringLiteral("600"), QStringLiteral("300"),
                                     QStringLiteral("2")}) {
                roadtest::typeText(grid, c);
                roadtest::pressKey(grid, Qt::Key_Tab);
            }
            ASSERT_EQ(grid->SelectedField()->FieldName().toUpper(), "DATE");
            auto pick = [&] {
                grid->ShowEditor();
                QWidget *editor = grid->InplaceEditor();
                ASSERT_NE(editor, nullptr);
                QAction *dots = editor->findChild<QAction *>("EditButton");
                ASSERT_NE(dots, nullptr);
                dots->trigger();
                QApplication::processEvents();
            };
            if (typeAfter) pick();
            roadtest::typeText(grid, QStringLiteral("01.01.2026"));
            if (!typeAfter) pick();
            const size_t before = app.ui.shown.size();
            if (road == RowRoad::Down) {
                roadtest::pressKey(grid, Qt::Key_Down);
            } else {
                auto *save = w->findChild<QWidget *>("tbSaveScraps");
                QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
            }
            QApplication::processEvents();
            EXPECT_TRUE(textsOf(app.ui.shown, before).isEmpty()) << textsOf(app.ui.shown, before).join(" | ").toStdString();
            if (t.State() == DataSetState::Insert && t.FieldByName("LENGTH")->IsNull()) t.Cancel();
            ASSERT_EQ(t.RecordCount(), 1);
            t.First();
            EXPECT_EQ(t.FieldByName("DATE")->AsDate(), typeAfter ? typed : picked);
        }
    }
}

// "Минимум листов": a minimum typed in the grid is bounded as its
// "Количество" dialog bounds it (0 to 1000000), told when the row is left
// (another row, "Да") with the field named, and nothing is stored; a sound
// one is stored as typed.
TEST_F(TypedBounds, AMinimumTypedInTheGridIsBoundedAsItsDialogBoundsIt)
{
    enum class Leave { Down, Ok };
    const struct
    {
        const char *typed;
        int stored;   // -1: told
        QString message;
    } values[] = {
        {"7", 7, {}},
        {"1000000", 1000000, {}},
        {"0", 0, {}},
        {"-5", -1, "Значение поля \"Количество\" не может быть меньше 0."},
        {"5000000", -1, "Значение поля \"Количество\" не может быть больше 1000000."},
        {"99999999999", -1, "Значение поля \"Количество\" не может быть больше 1000000."},
    };
    for (Leave leave : {Leave::Down, Leave::Ok}) {
        for (const auto &v : values) {
            SCOPED_TRACE(std::string(leave == Leave::Down ? "Down" : "Да") + " / " + v.typed);
            SetMinSheets(*app.settings, 1, 3);
            SetMinSheets(*app.settings, 2, 4);
            const QByteArray stored = bytesOf(app.paths.SettingsFile());
            const size_t before = app.ui.shown.size();
            TfrmMinSheetsQuantity d(app.ctx, w.get());
            ASSERT_TRUE(d.IsReady());
            showActive(d);
            d.tblQuantity->First();   // a row with another below it
            const int code = d.tblQuantity->FieldByName("Material")->AsInteger(), other = 3 - code;
            const int otherMin = GetMinSheets(*app.settings, other);
            auto *grid = d.findChild<TExDBGrid *>("Grid");
            grid->setFocus();
            grid->SetSelectedIndex(2);
            roadtest::typeText(grid, QString::fromLatin1(v.typed));
            if (leave == Leave::Down) {
                roadtest::pressKey(grid, Qt::Key_Down);
                if (v.stored >= 0) d.bbOkClick();
            } else {
                d.bbOkClick();
            }
            QApplication::processEvents();
            const QStringList shown = textsOf(app.ui.shown, before);
            TIniFile::ClearCache();
            if (v.stored >= 0) {
                EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
                EXPECT_EQ(d.result(), QDialog::Accepted);
                EXPECT_EQ(GetMinSheets(*app.settings, code), v.stored);
                EXPECT_EQ(GetMinSheets(*app.settings, other), otherMin);
                continue;
            }
            ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
            EXPECT_TRUE(shown[0].endsWith(v.message)) << shown[0].toStdString();
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.tblQuantity->FieldByName("Quantity")->AsString(), QString::fromLatin1(v.typed));
            EXPECT_EQ(bytesOf(app.paths.SettingsFile()), stored);
            d.reject();
        }
    }
}

// "Фильтр": a date typed into "с" reads the same on every road out of it
// (Enter, a click on "Да", Tab and then "Да"): "010126" is 01.01.2026, never
// the year 26; "5.3" is the 5th of March of this year. A text that is no date
// is told and the dialog stays.
TEST_F(TypedBounds, AFilterDateReadsTheSameOnEveryRoad)
{
    enum class DateRoad { Enter, ClickOk, TabThenOk };
    const int year = kv::Today().year();
    const struct
    {
        const char *typed;
        QDate from;   // invalid: told
    } dates[] = {
        {"010126", QDate(2026, 1, 1)},   {"01012026", QDate(2026, 1, 1)}, {"5.3", QDate(year, 3, 5)},
        {"311299", QDate(1999, 12, 31)}, {"31022026", QDate()},
    };
    for (DateRoad road : {DateRoad::Enter, DateRoad::ClickOk, DateRoad::TabThenOk}) {
        for (const auto &d : dates) {
            SCOPED_TRACE(std::to_string(int(road)) + " / " + d.typed);
            TfrmInputDateFilter f;
            AttachUi(&f, &app.ui);
            f.SetRange({QDate(2024, 5, 1), QDate(2030, 5, 1)});
            f.setResult(QDialog::Rejected);
            showActive(f);
            auto *from = f.findChild<QLineEdit *>("dtFrom");
            ASSERT_NE(from, nullptr);
            QTest::mouseClick(from, Qt::LeftButton, {}, QPoint(4, from->height() / 2));
            from->selectAll();
            QTest::keyClick(from, Qt::Key_Backspace);
            from->setCursorPosition(0);
            QTest::keyClicks(from, QString::fromLatin1(d.typed));
            const size_t before = app.ui.shown.size();
            auto *ok = f.findChild<QAbstractButton *>("bbOk");
            switch (road) {
            case DateRoad::Enter: QTest::keyClick(from, Qt::Key_Return); break;
            case DateRoad::ClickOk: QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center()); break;
            case DateRoad::TabThenOk:
                QTest::keyClick(from, Qt::Key_Tab);
                if (f.isVisible()) QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                break;
            }
            QApplication::processEvents();
            const QStringList shown = textsOf(app.ui.shown, before);
            if (!d.from.isValid()) {
                EXPECT_FALSE(shown.isEmpty());
                EXPECT_NE(f.result(), int(QDialog::Accepted));
                EXPECT_TRUE(f.isVisible());
                f.reject();
                continue;
            }
            EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
            EXPECT_EQ(f.result(), int(QDialog::Accepted));
            EXPECT_EQ(f.Range().from, d.from);
            EXPECT_EQ(f.Range().to, QDate(2030, 5, 1));
        }
    }
}
