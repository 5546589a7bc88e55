// The stock through the real windows. A standard-sheet size: rows typed into
// the warehouse grid (two rows of one size), a part base cut with its sheets
// counted, taken from the options dialog ("&База листов") or from the chooser
// the used-up dialog opens, and the variant accepted; the warehouse then
// holds the stock before less the sheets the maps used, whatever the rows,
// and the run counted every row of the size. Counts taken piece by piece: a
// quantity beyond what a run or a print takes is refused where it is typed,
// and one that a damaged table or file holds gives a message where it would
// be expanded, with nothing lost.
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
#include "data/maps/mapfiles.h"
#include "data/paths.h"
#include "data/stock/accept.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/testsupport/fakeui.h"
#include "print/flows/fullstat.h"
#include "print/flows/labeldialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QFile>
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
    QStringList expected;   // messages the test waits for: answered and recorded in `told`
    QStringList told;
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
            if (expected.contains(m.text)) {
                told << m.text;
                return m.buttons == MsgButtons::Ok ? ModalResult::Ok : ModalResult::No;
            }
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

    // A part base of `copies` panels that take a sheet each, as a part list
    // brings it (kept as it came), the active window.
    TMdiChild *partBase(int copies)
    {
        TMdiChild *g = NewGroupWindowWith(form->Context(), {ImportedPart{QStringLiteral("Щит"), 2700, 1800, copies, 1,
                                                                        0, 0, 0, 0, 1}},
                                          {}, QString());
        EXPECT_NE(g, nullptr);
        if (g) activate(g);
        return g;
    }
    void activate(QWidget *w)
    {
        form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
        form->updateActions();
    }

    // The part base cut with the standard sheet chosen in the options'
    // "&База листов" (its first row) and counted; at the used-up dialog the
    // answer `choice`, with the chooser's first row for "another size".
    TFormSheets *cut(int copies, int choice, bool useScraps = false)
    {
        if (!partBase(copies)) return nullptr;
        const auto answers = kv::test::ScopedSet(ui.onModal, [&](QDialog &d) -> int {
            if (auto *o = qobject_cast<TfrmRaskroyOptions *>(&d)) {
                o->chbUseScraps->setChecked(useScraps);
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
        EXPECT_TRUE(form->Action(QStringLiteral("CuttingAction"))->isEnabled());
        form->Action(QStringLiteral("CuttingAction"))->trigger();
        return lastResults();
    }
    TFormSheets *lastResults() const
    {
        TFormSheets *last = nullptr;
        for (TMdiChild *c : form->Children())
            if (auto *r = qobject_cast<TFormSheets *>(c)) last = r;
        return last;
    }
    // A label dialog asked for on the active window: whether it opened.
    bool labelsOpen(const char *action)
    {
        bool opened = false;
        const auto answers = kv::test::ScopedSet(ui.onModal, [&](QDialog &) {
            opened = true;
            return int(QDialog::Rejected);
        });
        form->updateActions();
        EXPECT_TRUE(form->Action(QString::fromLatin1(action))->isEnabled()) << action;
        form->Action(QString::fromLatin1(action))->trigger();
        return opened;
    }
    // An off-cut row as a damaged working copy may hold it, past every check.
    void damagedScrap(double many)
    {
        TModule &mod = *form->Module();
        mod.tblScraps->Close();
        Query::Exec("Insert into " + Query::QuotePath(form->Paths().TempScrapsTable()) + " Values(?, 500, 400, ?, 1, ?)",
                    {QStringLiteral("Б-1"), many, QDate(2024, 3, 5)});
        mod.tblScraps->Open();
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

// An off-cut typed with a quantity no run takes is refused where it is
// typed, as every other wrong value of the row: it waits to be put right and
// never reaches the stock.
TEST_F(SheetStockRoad, AnOffCutCountBeyondWhatARunTakesIsRefusedInTheGrid)
{
    auto *w = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
    ASSERT_NE(w, nullptr);
    w->SetCurrentMaterial(1);
    child<QTabWidget>(w, QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
    TExDBGrid *grid = child<TExDBGrid>(w, QStringLiteral("dbgScraps"));
    grid->setFocus();
    // A count no run takes, a size no map keeps: each refused with its field
    // named, and the row waits to be put right.
    const struct { const char *length, *many, *field; int mend; const char *told; } cases[] = {
        {"500", "2000000000", "MANY", 65535, "Значение поля \"Количество\" не может быть больше 65535."},
        {"40000", "3", "LENGTH", 32767, "Значение поля \"Длина\" не может быть больше 32767."},
    };
    Table &t = *form->Module()->tblScraps;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        {
            kv::test::ScopedAnswers answers(ui);
            typeRow(grid, {QStringLiteral("О-1"), QString::fromLatin1(c.length), QStringLiteral("400"),
                           QString::fromLatin1(c.many)});
            form->Action(QStringLiteral("SaveScrapsAction"))->trigger();
            ASSERT_FALSE(answers.shown().empty());
            for (const ShownMessage &m : answers.shown()) {
                EXPECT_EQ(m.kind, MsgKind::Error);
                EXPECT_TRUE(m.text.endsWith(QString::fromUtf8(c.told))) << m.text.toStdString();
            }
        }
        EXPECT_TRUE(DbfFile::read(form->Paths().ScrapsTable()).rows.isEmpty());
        EXPECT_EQ(t.State(), DataSetState::Insert);
        EXPECT_EQ(t.FieldByName("NAME")->AsString(), QStringLiteral("О-1"));
        if (&c != &cases[1]) t.Cancel();
    }
    t.FieldByName("LENGTH")->SetAsFloat(32767);
    t.FieldByName("MANY")->SetAsFloat(65535);
    form->Action(QStringLiteral("SaveScrapsAction"))->trigger();
    const DbfFile saved = DbfFile::read(form->Paths().ScrapsTable());
    ASSERT_EQ(saved.rows.size(), 1);
    EXPECT_EQ(saved.rows[0].values[3].toInt(), 65535);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
}

// Counts a damaged table holds (2,000,000,000 of an off-cut, of a part):
// the run and the stickers say so where they would take them one by one,
// and the warehouse and the part base stay as they were.
TEST_F(SheetStockRoad, DamagedCountsGiveTheirMessageAndLoseNothing)
{
    typeSheets({{2800, 2070, 5}});
    damagedScrap(2000000000);
    const QString working = form->Paths().TempScrapsTable();
    ASSERT_EQ(DbfFile::read(working).rows.size(), 1);
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray scraps0 = bytes(working), sheets0 = bytes(form->Paths().TempSheetsTable());
    const QString prefix = QStringLiteral("Разложение деталей материала <ДСП> невозможно!\r\r");
    const QString tooManyScraps = prefix + QStringLiteral("На складе больше 100000 остатков этого материала.");
    const QString tooManyParts = prefix + QStringLiteral("Количество одной или более деталей больше 65535.");
    auto stickers = [](qint64 n) {
        return QStringLiteral("Ярлычков слишком много (%1): за один раз можно напечатать не более 100000.").arg(n);
    };
    expected = {tooManyScraps, tooManyParts, stickers(2000000000)};

    // The run with the off-cut stock: its message, no map, the stock untouched.
    TFormSheets *r = cut(1, 0, true);
    EXPECT_EQ(told, QStringList{tooManyScraps});
    if (r) {
        EXPECT_TRUE(r->Document().Tabs.empty());
    }
    EXPECT_EQ(bytes(working), scraps0);
    EXPECT_EQ(bytes(form->Paths().TempSheetsTable()), sheets0);

    // The warehouse's stickers of that off-cut.
    told.clear();
    activate(form->ShowWarehouseWindow());
    EXPECT_FALSE(labelsOpen("PrintScrapsLabelsAction"));
    EXPECT_EQ(told, QStringList{stickers(2000000000)});
    EXPECT_EQ(bytes(working), scraps0);

    // A part base holding such a count: the run and its stickers.
    told.clear();
    r = cut(2000000000, 0);
    EXPECT_EQ(told, QStringList{tooManyParts});
    if (r) {
        EXPECT_TRUE(r->Document().Tabs.empty());
    }
    EXPECT_EQ(bytes(form->Paths().TempSheetsTable()), sheets0);
    TMdiChild *g = nullptr;
    for (TMdiChild *c : form->Children())
        if (c->Kind() == ChildKind::PartBase) g = c;
    ASSERT_NE(g, nullptr);
    told.clear();
    activate(g);
    EXPECT_FALSE(labelsOpen("PrintDetalsLabelsAction"));
    EXPECT_EQ(told, QStringList{stickers(2000000000)});
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
}

// Repeat counts from map files: an older-layout file with a count beyond what
// the maps hold does not open (and leaves no window); a binary file whose
// maps would make more stickers than a print takes opens, and its stickers
// are refused with their message.
TEST_F(SheetStockRoad, MapRepeatCountsBeyondWhatIsTakenAreRefused)
{
    const QString old = form->Paths().MapsFolder() + QStringLiteral("old.map");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nMatCode=1\r\nWidth=2800\r\nHeigth=2070\r\nQuantity=2000000000\r\n"
                "DetalsCount=1\r\nDetWidth1=700\r\nDetHeigth1=500\r\n");
    }
    QString answer = old;
    const auto files = kv::test::ScopedSet(ui.onFile, [&](const FileChoice &) { return answer; });
    const int windows = int(form->Children().size());
    {
        kv::test::ScopedAnswers answers(ui);
        form->Action(QStringLiteral("OpenMapsAction"))->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error);
        EXPECT_TRUE(answers.shown()[0].text.startsWith(MapOpenErrorMessage(old))) << answers.shown()[0].text.toStdString();
    }
    EXPECT_EQ(int(form->Children().size()), windows);

    // A map of two parts cut from 65,535 sheets: 131,070 stickers.
    MapDocument doc;
    MapTab t;
    t.MaterialCode = 1;
    t.RealWidth = 2800;
    t.RealHeight = 2070;
    t.Quantity = 65535;
    MapPart p;
    p.Title = QStringLiteral("Щит");
    p.RealWidth = 700;
    p.RealHeight = 500;
    t.Parts = {p, p};
    t.Parts[1].RealLeft = 704;
    doc.Tabs.push_back(t);
    answer = form->Paths().MapsFolder() + QStringLiteral("many.map");
    SaveMapsToFile(doc, answer);
    form->Action(QStringLiteral("OpenMapsAction"))->trigger();
    TFormSheets *r = lastResults();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Document().Tabs.size(), 1u);
    EXPECT_EQ(r->Document().Tabs[0].Quantity, 65535);
    activate(r);
    expected = {QStringLiteral("Ярлычков слишком много (131070): за один раз можно напечатать не более 100000.")};
    EXPECT_FALSE(labelsOpen("PrintDetalsLabelsAction"));
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
}
