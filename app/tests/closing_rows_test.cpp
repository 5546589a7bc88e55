// Closing with a row the user began and cannot save, in every grid that a
// close posts (the warehouse's standard sheets and off-cuts, the part base),
// by the program's close and by the window's own: the close asks, in a real
// box answered as a user does, whether to give the row up. "Да" gives it up
// and the close goes on; "Нет" keeps the row where it was typed and the
// window open. The close is never held by a row with no way out but finding
// it, and nothing of the row reaches a file.
#include "app/materials/borderssetup.h"
#include "app/partbase/raskroygroup.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/stock/warehouse.h"
#include "app/tests/roadsupport.h"
#include "controls/dbgrid.h"
#include "data/datamodule.h"
#include "data/materials/borders.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "platform/db/table.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/writeroad.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

namespace {

const QString kDropAsked = QStringLiteral("Отменить изменения в этой строке и продолжить закрытие?");

// Answers every real box as it opens: the row question with `rowAnswer`,
// a save question with `saveAnswer`, any other box with its one button;
// each text is recorded.
class BoxAnswers
{
public:
    explicit BoxAnswers(const QString &rowAnswer, const QString &saveAnswer = QStringLiteral("Нет"))
        : m_rowAnswer(rowAnswer), m_saveAnswer(saveAnswer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_last) return;
            m_last = box;
            texts << box->text();
            const QString want = box->text().contains(kDropAsked)                      ? m_rowAnswer
                                 : box->text().startsWith(QStringLiteral("Сохранить")) ? m_saveAnswer
                                                                                       : QString();
            for (QAbstractButton *b : box->buttons())
                if (want.isEmpty() || b->text() == want) {
                    b->click();
                    return;
                }
            ADD_FAILURE() << "no button " << want.toStdString();
            box->reject();
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QString m_rowAnswer, m_saveAnswer;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

enum class Grid { Sheets, Scraps, Parts };
enum class Row { Begun, TooMany, Letters };
enum class Road { Program, Window };

class ClosingRows : public ::testing::Test
{
protected:
    std::unique_ptr<QTemporaryDir> tmp;
    test::FakeUi ui;
    std::unique_ptr<TMainForm> form;

    void start()
    {
        tmp = std::make_unique<QTemporaryDir>();
        PrepareProgramFolder(tmp->path());
        ui.realMessages = true;
        form = std::make_unique<TMainForm>(Paths(tmp->path()), ui);
        form->CreateDataModule();
        WireShell(*form);
        form->resize(1000, 760);
        form->show();
        QApplication::setActiveWindow(form.get());
        // One saved row in each table, for the rows edited over.
        TModule &mod = *form->Module();
        mod.tblSheets->AppendRecord({2800.0, 2070.0, 3.0, 0.0});
        mod.tblScraps->AppendRecord({QStringLiteral("О-1"), 900.0, 400.0, 1.0, 0.0, QDate(2024, 3, 5)});
        StockService &stock = form->Context().stock();
        stock.PostSheets();
        stock.PostScraps();
        stock.SaveSheets();
        stock.SaveScraps();
    }
    void stop()
    {
        if (form)
            for (TMdiChild *c : form->Children()) c->SetShuttingDown();
        form.reset();
        tmp.reset();
    }
    void TearDown() override { stop(); }
};

}   // namespace

TEST_F(ClosingRows, ARowThatCannotBeSavedIsAskedAboutAndNeverHoldsTheClose)
{
    struct GridCase
    {
        const char *name;
        Grid grid;
        // The cells of a begun row (column, text), of a row with a count no
        // run takes, and the column of letters typed over the saved row.
        std::vector<std::pair<int, QString>> begun, tooMany;
        int lettersColumn;
        QString begunWhy;   // what the question says of a begun row
    };
    const QString countWhy = QStringLiteral("Значение поля \"Количество\" не может быть больше 65535.");
    const GridCase grids[] = {
        {"standard sheets",
         Grid::Sheets,
         {{0, "2800"}},
         {{0, "2800"}, {1, "2070"}, {2, "70000"}},
         0,
         QStringLiteral("Ширина листа должна быть больше 0.")},
        // The date alone, typed into its cell.
        {"off-cuts",
         Grid::Scraps,
         {{5, "05.03.2024"}},
         {{0, "О-2"}, {1, "900"}, {2, "400"}, {3, "70000"}},
         1,
         QStringLiteral("Необходимо указать значение поля \"Длина\".")},
        {"parts",
         Grid::Parts,
         {{0, "Бок"}},
         {{0, "Бок"}, {1, "720"}, {2, "560"}, {3, "70000"}},
         1,
         QStringLiteral("Необходимо указать значение поля \"Длина\".")},
    };
    const struct
    {
        const char *name;
        Row row;
    } rows[] = {{"begun", Row::Begun}, {"too many", Row::TooMany}, {"letters over a saved row", Row::Letters}};

    for (const GridCase &g : grids)
        for (const auto &r : rows)
            for (Road road : {Road::Program, Road::Window})
                for (const QString &answer : {QStringLiteral("Нет"), QStringLiteral("Да")}) {
                    SCOPED_TRACE(std::string(g.name) + " / " + r.name + " / "
                                 + (road == Road::Program ? "program" : "window") + " / " + answer.toStdString());
                    start();
                    const Paths &p = form->Paths();
                    const QByteArray sheets = test::BytesOf(p.SheetsTable()), scraps = test::BytesOf(p.ScrapsTable());

                    // The grid, its table and the window that holds it.
                    TMdiChild *window = nullptr;
                    TExDBGrid *grid = nullptr;
                    Table *table = nullptr;
                    QString partsFile;
                    if (g.grid == Grid::Parts) {
                        partsFile = p.GroupsFolder() + QStringLiteral("Кухня.kdx");
                        window = form->NewGroupWindow();
                        auto *w = qobject_cast<TfrmRaskroyGroup *>(window);
                        ASSERT_NE(w, nullptr);
                        w->Document().table().AppendRecord(
                            {QStringLiteral("Полка"), 600.0, 300.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
                        w->Document().SaveToFile(partsFile);
                        grid = w->findChild<TExDBGrid *>(QStringLiteral("DBGrid"));
                        table = &w->Document().table();
                    } else {
                        auto *w = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
                        ASSERT_NE(w, nullptr);
                        window = w;
                        const bool offcuts = g.grid == Grid::Scraps;
                        w->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"))->setCurrentIndex(offcuts ? 1 : 0);
                        grid = w->findChild<TExDBGrid *>(offcuts ? QStringLiteral("dbgScraps")
                                                                 : QStringLiteral("dbgSheets"));
                        table = offcuts ? form->Module()->tblScraps : form->Module()->tblSheets;
                    }
                    ASSERT_NE(grid, nullptr);
                    const QByteArray partsSaved = test::BytesOf(QString(partsFile).replace(".kdx", ".dbf"));
                    QPointer<TMdiChild> alive(window);
                    grid->setFocus();

                    // The row, typed as a user types it; the last cell is
                    // left with its text in the editor.
                    BoxAnswers boxes(answer);
                    const auto typeCells = [&](const std::vector<std::pair<int, QString>> &cells) {
                        for (size_t i = 0; i < cells.size(); ++i) {
                            grid->SetSelectedIndex(cells[i].first);
                            roadtest::typeText(grid, cells[i].second);
                            if (i + 1 < cells.size()) roadtest::pressKey(grid, Qt::Key_Tab);
                            QApplication::processEvents();
                        }
                    };
                    if (r.row == Row::Letters) {
                        table->First();
                        grid->SetSelectedIndex(g.lettersColumn);
                        roadtest::typeText(grid, QStringLiteral("abc"));
                    } else {
                        table->Last();
                        roadtest::pressKey(grid, Qt::Key_Down);
                        ASSERT_EQ(table->State(), DataSetState::Insert);
                        typeCells(r.row == Row::Begun ? g.begun : g.tooMany);
                    }
                    QApplication::processEvents();
                    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
                    if (g.grid != Grid::Parts) {
                        // The user turns to the other page: the row is refused
                        // as the grid is left, and waits there.
                        auto *pages = window->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"));
                        pages->setCurrentIndex(1 - pages->currentIndex());
                        QApplication::processEvents();
                        EXPECT_FALSE(grid->isVisible());
                    }
                    const size_t before = ui.shown.size();

                    bool closed = false;
                    if (road == Road::Program) {
                        closed = form->close();
                    } else {
                        QWidget *frame =
                            qobject_cast<QMdiSubWindow *>(window->parentWidget()) ? window->parentWidget() : window;
                        frame->close();
                        QApplication::processEvents();
                        closed = !alive || window->isMinimized() || window->parentWidget()->isMinimized();
                    }
                    QApplication::processEvents();

                    // One question about the row, a warning that says why.
                    ASSERT_GT(ui.shown.size(), before);
                    const ShownMessage &asked = ui.shown[before];
                    EXPECT_EQ(asked.kind, MsgKind::Warning);
                    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
                    EXPECT_TRUE(asked.text.endsWith(kDropAsked)) << asked.text.toStdString();
                    const QString why = r.row == Row::Begun ? g.begunWhy : r.row == Row::TooMany ? countWhy : QString();
                    if (!why.isEmpty()) {
                        EXPECT_TRUE(asked.text.startsWith(why + "\r\r")) << asked.text.toStdString();
                    } else {
                        // A number, or a whole one in a part base's columns of whole millimetres.
                        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("'abc' - неверное число")) ||
                                    asked.text.startsWith(QStringLiteral("'abc' - неверное целое значение")))
                            << asked.text.toStdString();
                    }
                    for (size_t i = before + 1; i < ui.shown.size(); ++i)
                        EXPECT_NE(ui.shown[i].kind, MsgKind::Error) << ui.shown[i].text.toStdString();

                    if (answer == QStringLiteral("Да")) {
                        EXPECT_TRUE(closed);
                    } else {
                        // The row waits where it was typed, shown to be put right.
                        EXPECT_FALSE(closed);
                        ASSERT_TRUE(alive);
                        EXPECT_TRUE(form->isVisible());
                        EXPECT_NE(table->State(), DataSetState::Browse);
                        EXPECT_TRUE(grid->isVisible());
                        QWidget *focused = grid->window()->focusWidget();
                        EXPECT_TRUE(focused == grid || grid->isAncestorOf(focused));
                    }
                    // Nothing of the row reached a file.
                    EXPECT_TRUE(test::BytesOf(p.SheetsTable()) == sheets);
                    EXPECT_TRUE(test::BytesOf(p.ScrapsTable()) == scraps);
                    if (!partsFile.isEmpty()) {
                        EXPECT_TRUE(test::BytesOf(QString(partsFile).replace(".kdx", ".dbf")) == partsSaved);
                    }
                    stop();
                }
}

// The edge-banding dialog asks to save when it closes: "Да" with a row that
// cannot be saved asks about the row; keeping it keeps the dialog and every
// change in it, giving it up saves the rest. A save that fails never closes
// the dialog and drops what it could not save.
TEST_F(ClosingRows, TheEdgeBandingDialogSavesWhatItCanOrStays)
{
    for (const QString &answer : {QStringLiteral("Нет"), QStringLiteral("Да")}) {
        SCOPED_TRACE(answer.toStdString());
        start();
        const QString file = form->Paths().BordersTable();
        const QByteArray before = test::BytesOf(file);
        // The frame's child, gone with it.
        auto &d = *new TfrmBordersSetup(form->Context(), form.get());
        d.show();
        QApplication::setActiveWindow(&d);
        Table &t = *d.tblBorders;
        t.Append();
        t.FieldByName("NAME")->SetAsString(QStringLiteral("ПВХ 2 мм"));
        t.Post();
        // A second row with letters left in its allowance cell.
        auto *grid = d.findChild<TExDBGrid *>(QStringLiteral("grdBorders"));
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        t.Last();
        roadtest::pressKey(grid, Qt::Key_Down);
        ASSERT_EQ(t.State(), DataSetState::Insert);
        grid->SetSelectedIndex(3);
        roadtest::typeText(grid, QStringLiteral("abc"));
        QApplication::processEvents();

        const size_t asked = ui.shown.size();
        BoxAnswers boxes(answer, QStringLiteral("Да"));
        d.CancelActionExecute();
        QApplication::processEvents();
        ASSERT_EQ(ui.shown.size(), asked + 2) << boxes.texts.join(" | ").toStdString();
        EXPECT_EQ(ui.shown[asked].text, QStringLiteral("Сохранить изменения в базе кромок?"));
        EXPECT_EQ(ui.shown[asked + 1].kind, MsgKind::Warning);
        EXPECT_TRUE(ui.shown[asked + 1].text.startsWith(QStringLiteral("'abc' - неверное число")))
            << ui.shown[asked + 1].text.toStdString();
        if (answer == QStringLiteral("Нет")) {
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(t.State(), DataSetState::Insert);
            EXPECT_TRUE(test::BytesOf(file) == before);
        } else {
            EXPECT_FALSE(d.isVisible());
            BordersService saved(form->Paths(), form->Settings());
            saved.LoadBorders();
            QStringList names;
            for (const BorderEntry &e : saved.Entries()) names << e.name;
            EXPECT_TRUE(names.contains(QStringLiteral("ПВХ 2 мм"))) << names.join('|').toStdString();
        }
        stop();
    }
}

// A date of no calendar typed over a saved off-cut's date, its text left in
// the editor: the close asks as it does for a number; "Нет" keeps the
// program, "Да" closes it, and the off-cut table is not touched either way.
TEST_F(ClosingRows, ADateOfNoCalendarIsAskedAboutAsANumberIs)
{
    for (const QString &answer : {QStringLiteral("Нет"), QStringLiteral("Да")}) {
        SCOPED_TRACE(answer.toStdString());
        start();
        const QByteArray scraps = test::BytesOf(form->Paths().ScrapsTable());
        auto *w = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
        ASSERT_NE(w, nullptr);
        w->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
        auto *grid = w->findChild<TExDBGrid *>(QStringLiteral("dbgScraps"));
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        form->Module()->tblScraps->First();
        grid->SetSelectedIndex(5);
        roadtest::typeText(grid, QStringLiteral("32.13.2024"));
        QApplication::processEvents();
        BoxAnswers boxes(answer);
        const size_t before = ui.shown.size();
        const bool closed = form->close();
        QApplication::processEvents();
        ASSERT_EQ(ui.shown.size(), before + 1);
        EXPECT_EQ(ui.shown[before].text,
                  UnsavedRowQuestion(QStringLiteral("'32.13.2024' - неверная дата для поля 'Дата'"),
                                     QStringLiteral("базы остатков")));
        EXPECT_EQ(closed, answer == QStringLiteral("Да"));
        EXPECT_TRUE(test::BytesOf(form->Paths().ScrapsTable()) == scraps);
        stop();
    }
}
