// The stock of a standard-sheet size through the real windows: rows typed
// into the warehouse grid (two rows of one size), a part base cut with its
// sheets counted, taken from the options dialog ("&База листов") or from the
// chooser the used-up dialog opens, and the variant accepted. The warehouse
// then holds the stock before less the sheets the maps used, whatever the
// rows, and the run counted every row of the size.
#include "app/common/mdichild.h"
#include "app/cutting/raskroyoptions.h"
#include "app/models/groupfill.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/stock/selectsheets.h"
#include "app/stock/warehouse.h"
#include "app/tests/roadsupport.h"
#include "data/datamodule.h"
#include "data/imports/partlists.h"
#include "data/maps/mapdoc.h"
#include "data/paths.h"
#include "data/stock/accept.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/testsupport/fakeui.h"
#include "print/flows/fullstat.h"

#include <QAction>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace roadtest;

namespace {

const QString kLeftover = QStringLiteral("ВНИМАНИЕ!\r\rРазложены не все детали!\rСоздать базу неразложенных деталей?");

// Live rows of a sheets table file, "LxW many", in file order.
QStringList sheetRows(const QString &path)
{
    QStringList out;
    const DbfFile f = DbfFile::read(path);
    for (const DbfRow &r : f.rows)
        if (!r.deleted)
            out << QStringLiteral("%1x%2 %3").arg(r.values[0].toInt()).arg(r.values[1].toInt()).arg(r.values[2].toInt());
    return out;
}

struct SheetRow
{
    int length, width, many;
};

class SheetStockRoad : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    kv::test::FakeUi ui;
    std::unique_ptr<TMainForm> form;
    QStringList unexpected;
    int usedUpAsked = 0;
    int chosenQuantity = -1;

    void SetUp() override { start(tmp.path() + QStringLiteral("/Korvalt")); }
    // The program on a folder of its own, with the material 1 "ДСП".
    void start(const QString &root)
    {
        PrepareProgramFolder(root);
        form = std::make_unique<TMainForm>(Paths(root), ui);
        form->CreateDataModule();
        WireShell(*form);
        form->resize(1024, 768);
        ui.onMessage = [this](const ShownMessage &m) {
            if (m.text == QString::fromUtf16(kAcceptQuestion)) return ModalResult::Yes;
            if (m.text == kLeftover) return ModalResult::No;
            unexpected << m.text;
            return m.buttons == MsgButtons::Ok ? ModalResult::Ok : ModalResult::No;
        };
        form->show();
        Query::Exec("Insert into " + Query::QuotePath(form->Paths().OwnMaterialsTable()) + " Values(?, ?)",
                    {QStringLiteral("ДСП"), 1});
    }
    void TearDown() override
    {
        if (!form) return;
        for (TMdiChild *c : form->Children()) c->SetShuttingDown();
        form.reset();
    }

    // The rows typed into the warehouse's sheet grid, one by one, and saved.
    void typeSheets(const std::vector<SheetRow> &rows)
    {
        auto *w = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
        ASSERT_NE(w, nullptr);
        w->SetCurrentMaterial(1);
        child<QTabWidget>(w, QStringLiteral("pcWareHouse"))->setCurrentIndex(0);
        TExDBGrid *grid = child<TExDBGrid>(w, QStringLiteral("dbgSheets"));
        grid->setFocus();
        for (size_t i = 0; i < rows.size(); ++i) {
            typeRow(grid, {QString::number(rows[i].length), QString::number(rows[i].width),
                           QString::number(rows[i].many)});
            if (i + 1 < rows.size()) pressKey(grid, Qt::Key_Down);
        }
        w->PostSheets();
        form->Action(QStringLiteral("SaveSheetsAction"))->trigger();
        QStringList typed;
        for (const SheetRow &r : rows) typed << QStringLiteral("%1x%2 %3").arg(r.length).arg(r.width).arg(r.many);
        ASSERT_EQ(sheetRows(form->Paths().SheetsTable()), typed);
    }

    // A part base of `copies` panels that take a sheet each, cut with the
    // standard sheet chosen in the options' "&База листов" (its first row)
    // and counted; at the used-up dialog the answer `choice`, with the
    // chooser's first row for "another size".
    TFormSheets *cut(int copies, int choice)
    {
        TMdiChild *g = NewGroupWindowWith(form->Context(), {ImportedPart{QStringLiteral("Щит"), 2700, 1800, copies, 1,
                                                                        0, 0, 0, 0, 1}},
                                          {}, QString());
        EXPECT_NE(g, nullptr);
        if (!g) return nullptr;
        form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(g->parentWidget()));
        const auto answers = kv::test::ScopedSet(ui.onModal, [&](QDialog &d) -> int {
            if (auto *o = qobject_cast<TfrmRaskroyOptions *>(&d)) {
                o->chbUseScraps->setChecked(false);
                o->BaseSheetAction->trigger();
                EXPECT_TRUE(o->chbStandart->isChecked());
                o->OkAction->trigger();
                return o->result();
            }
            if (auto *s = qobject_cast<TFormSelectSheets *>(&d)) {
                s->BBOk->click();
                chosenQuantity = s->SheetQuantity();
                return s->result();
            }
            if (auto *e = qobject_cast<TfrmSheetsError *>(&d)) {
                ++usedUpAsked;
                e->SetItemIndex(choice);
                e->bbNext->click();
                return e->result();
            }
            if (qobject_cast<TfrmFullStat *>(&d)) return int(QDialog::Accepted);
            unexpected << d.objectName();
            return int(QDialog::Rejected);
        });
        form->updateActions();
        EXPECT_TRUE(form->Action(QStringLiteral("CuttingAction"))->isEnabled());
        form->Action(QStringLiteral("CuttingAction"))->trigger();
        TFormSheets *last = nullptr;
        for (TMdiChild *c : form->Children())
            if (auto *r = qobject_cast<TFormSheets *>(c)) last = r;
        EXPECT_NE(last, nullptr);
        return last;
    }

    // Accepted through the results window, the warehouse saved.
    void accept(TFormSheets *r)
    {
        ASSERT_TRUE(r->ApplyAction->isEnabled());
        r->ApplyAction->trigger();
        EXPECT_TRUE(r->Accepted());
        form->Action(QStringLiteral("SaveSheetsAction"))->trigger();
    }

    static int sheetsCut(const MapDocument &doc, int length)
    {
        int n = 0;
        for (const MapTab &t : doc.Tabs)
            if (!t.IsScraps && t.RealWidth == length) n += t.Quantity;
        return n;
    }
};

} // namespace

// The options road: the sheet size chosen in the options dialog, two rows of
// it in stock (3 and 2). One sheet used leaves 4 in all; a job that uses all
// five leaves none, and neither road asks the used-up question.
TEST_F(SheetStockRoad, OptionsRoadTakesTheSheetsUsedFromBothRows)
{
    struct Case
    {
        int copies;
        QStringList after;
    };
    const Case cases[] = {{1, {"2800x2070 2", "2800x2070 2"}}, {5, {"2800x2070 0", "2800x2070 0"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copies);
        TearDown();
        start(tmp.path() + QStringLiteral("/Job%1").arg(c.copies));
        typeSheets({{2800, 2070, 3}, {2800, 2070, 2}});
        TFormSheets *r = cut(c.copies, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(usedUpAsked, 0);
        ASSERT_EQ(r->Document().UsingSheets.Count(), 1);
        EXPECT_EQ(r->Document().UsingSheets[0].Initial, 5);   // both rows counted
        EXPECT_EQ(sheetsCut(r->Document(), 2800), c.copies);
        accept(r);
        EXPECT_EQ(sheetRows(form->Paths().SheetsTable()), c.after);
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
        usedUpAsked = 0;
    }
}

// The chooser road: one sheet of the size the options chose, two rows (3
// and 2) of another size taken from the chooser when it runs out. The run
// counts both rows (no second used-up question for 4 more sheets), and
// acceptance leaves the other size with 5 - 4.
TEST_F(SheetStockRoad, ChooserRoadCountsAndTakesEveryRowOfTheChosenSize)
{
    typeSheets({{2800, 2070, 1}, {2750, 1830, 3}, {2750, 1830, 2}});
    TFormSheets *r = cut(5, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(usedUpAsked, 1);
    EXPECT_EQ(chosenQuantity, 5);
    const TUsingSheets &u = r->Document().UsingSheets;
    ASSERT_EQ(u.Count(), 2);
    EXPECT_EQ(u[1].Length, 2750);
    EXPECT_EQ(u[1].Initial, 5);
    EXPECT_EQ(u[1].Remaining, 1);
    EXPECT_EQ(sheetsCut(r->Document(), 2800), 1);
    EXPECT_EQ(sheetsCut(r->Document(), 2750), 4);
    accept(r);
    EXPECT_EQ(sheetRows(form->Paths().SheetsTable()), (QStringList{"2800x2070 0", "2750x1830 0", "2750x1830 1"}));
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
}
