// Every road by which a part's quantity reaches a part base, in the running
// program: a run and the stickers take every copy one by one, so no road
// leaves a part base holding more than 65535 of one part.
#include "app/common/smalldialogs.h"
#include "app/models/modelsbase.h"
#include "app/partbase/raskroygroup.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/tests/dialoganswers.h"
#include "app/tests/roadsupport.h"
#include "controls/dbgrid.h"
#include "controls/spinedit.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "data/partbase/partbasedoc.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/writeroad.h"
#include "platform/testsupport/scoped.h"
#include "platform/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

// Opens the file write-only, which truncates it, and writes the bytes. If the open fails, the
// ASSERT returns from this helper only and the calling road carries on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets one main form over a fresh temporary program folder. Every dialog it raises is
// answered through the fake UI, which reads chosenFile and mergeCount as the roads set them.
class PartCountRoads : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    test::FakeUi ui;
    std::unique_ptr<TMainForm> form;
    // Set by the merge and import roads before they trigger their action.
    QString chosenFile;   // what the file dialogs return
    // The count typed into the merge dialog. The merge road sets it before triggering MergeAction.
    int mergeCount = 1;

    // The folder is prepared before the form is built over it. The data module is created and the
    // shell wired before the form is shown, and the show runs under ScopedAnswers so any message
    // at startup is answered without failing the test.
    void SetUp() override
    {
        PrepareProgramFolder(tmp.path());
        form = std::make_unique<TMainForm>(Paths(tmp.path()), ui);
        form->CreateDataModule();
        WireShell(*form);
        form->resize(1000, 760);
        {
            test::ScopedAnswers quiet(ui);
            form->show();
        }
        // Gives the own-materials table one material with code 1, so the material chooser below
        // has a row to pick.
        Query::Exec("Insert into " + Query::QuotePath(paths().OwnMaterialsTable()) + " Values(?, ?)",
                    {QStringLiteral("ЛДСП Бук"), 1});
        // Every file dialog returns chosenFile whatever it asks for, so a road picks its file by
        // setting that field first.
        ui.onFile = [this](const FileChoice &) { return chosenFile; };
        // The material chooser takes "ЛДСП Бук"; "Слияние" asks for its count.
        ui.onModal = test::AsShown([this](QDialog &d) {
            if (auto *merge = qobject_cast<TMergeForm *>(&d)) {
                merge->seCount()->setValue(mergeCount);
                for (QAbstractButton *b : merge->findChildren<QAbstractButton *>())
                    if (b->objectName() == QLatin1String("bbYes")) b->click();
                return;
            }
            ChooseMaterial(d, 1);
        });
    }
    void TearDown() override
    {
        // Each child is marked as shutting down before the form is destroyed. The models base is
        // closed only after the form is gone.
        for (TMdiChild *c : form->Children()) c->SetShuttingDown();
        form.reset();
        CloseModelsBase();
    }
    const Paths &paths() const { return form->Paths(); }

    // A titled part base of one part, as a save leaves it.
    QString savedBase(const QString &name, int many)
    {
        // Builds a new group with two rows, "Бок" holding `many` and "Полка" holding 2, and saves
        // it into the groups folder. For example, savedBase("own.kdx", 40000) returns the groups
        // folder plus "own.kdx", with "Бок" at 40000.
        PartBaseDocument d(paths());
        d.NewGroup();
        d.table().AppendRecord({QStringLiteral("Бок"), 720.0, 560.0, double(many), 0.0, 0.0, 0.0, 0.0, 0.0, 1.0});
        d.table().AppendRecord({QStringLiteral("Полка"), 600.0, 300.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0});
        const QString header = paths().GroupsFolder() + name;
        d.SaveToFile(header);
        return header;
    }

    // The most copies of one part any open part base holds.
    static qint64 mostCopies()
    {
        // Scans every open part base and skips those whose table is not active. With none open it
        // returns 0, which is what the refused roads expect.
        qint64 most = 0;
        for (PartBaseDocument *d : PartBaseDocument::OpenDocuments()) {
            Table &t = d->table();
            if (!t.Active()) continue;
            // The rows the part base holds; a row still being typed (refused)
            // waits in the grid and is not one of them.
            const int many = t.FieldByName("MANY")->Index();
            // In Browse state, -1 matches no row, so every view row counts. In any other state the
            // current row is the one being edited and is left out.
            const int typing = t.State() == DataSetState::Browse ? -1 : t.ViewCurrentRow();
            for (int row = 0; row < t.ViewRowCount(); ++row)
                if (row != typing) most = std::max<qint64>(most, qint64(t.ViewValue(row, many).toDouble()));
        }
        return most;
    }
};

}   // namespace

// "Создать" of the models base, "Слияние", the grid and the four imports, each
// with a part that comes to more than 65535: refused with that part (or, in
// the grid, the column) named, and no part base holds the count; a merge
// keeps both files as they were. 65535 itself goes in on every road.
TEST_F(PartCountRoads, NoRoadLeavesAPartBaseWithMoreCopiesOfAPartThanARunTakes)
{
    // The grid road expects tooMany alone. The other refusals expect it prefixed with the part's
    // name, inside their own heading.
    const QString tooMany = QStringLiteral("Значение поля \"Количество\" не может быть больше 65535.");
    const QString part = QStringLiteral("Деталь \"Бок\": ") + tooMany;

    // The models base: "Шкаф" holds 40000 of "Бок", chosen twice or once.
    CopyModelsBaseIfMissing(paths());
    // The block gives the models base one section, "Кухни", with one model, "Шкаф". Its parts
    // table is a copy of the group template holding one row: "Бок" with 40000.
    OpenModelsBase(paths().ModelsBaseFile());
    {
        TmdlModelSectionList list;
        TmdlModelSection &s = list.Add();
        s.Name = QStringLiteral("Кухни");
        s.StorageName = NextSectionStorageName(list);
        s.CreateStorage();
        TmdlModelInfo m;
        m.Name = QStringLiteral("Шкаф");
        m.PartsTable = QStringLiteral("mdl0");
        m.StreamName = NextModelStreamName(s.Models);
        m.CreateStream(s.ModelsStorage());
        s.Models.Add(m);
        const QString table = ModelTablePath(paths(), m.PartsTable);
        ASSERT_TRUE(QFile::copy(paths().GroupTemplateFile(), table));
        Query::Exec("Insert into " + Query::QuotePath(table) + " Values ('Бок', 720, 560, 40000, 0, 0, 0, 0, 0, 1)");
    }
    // create(copies) returns a road that opens the models base window, writes a model list
    // choosing "Шкаф" `copies` times, unchecks everything, applies the list and clicks "Создать".
    // With 2 copies, 2 × 40000 = 80000 exceeds 65535 and is refused. With 1 copy, 40000 is taken.
    auto create = [&](int copies) {
        return [this, copies] {
            auto *w = qobject_cast<TfrmModelsBase *>(form->ShowModelsBaseWindow());
            ASSERT_NE(w, nullptr);
            const QString list = paths().TempFolder() + QStringLiteral("chosen.kmx");
            WriteModelListFile(list, {{QStringLiteral("Шкаф"), copies}});
            QStringList missing;
            QList<int> counts;
            w->UncheckAllActionExecute();
            w->ApplyModelLists({list}, missing, counts);
            w->findChild<QAbstractButton *>(QStringLiteral("btnCreate"))->click();
        };
    };
    // merge(own, other, count) saves "own.kdx", then "other.kdx" as the file the merge dialog will
    // pick. It records both own files' bytes, opens own and triggers MergeAction with count copies
    // of other. For example, 5535 + 20000 × 3 = 65535 is taken, while 40000 + 40000 × 1 is
    // refused.
    auto merge = [&](int own, qint64 other, int count) {
        return [this, own, other, count] {
            const QString header = savedBase(QStringLiteral("own.kdx"), own);
            // A count past what a save lets through, as another program wrote it.
            chosenFile = savedBase(QStringLiteral("other.kdx"), int(std::min<qint64>(other, 65535)));
            if (other > 65535)
                Query::Exec("Update " + Query::QuotePath(paths().GroupsFolder() + QStringLiteral("other.dbf"))
                            + QStringLiteral(" a Set a.\"Many\"=%1 Where a.\"Name\"='Бок'").arg(other));
            mergeCount = count;
            const QByteArray table = test::BytesOf(paths().GroupsFolder() + QStringLiteral("own.dbf"));
            const QByteArray kept = test::BytesOf(header);
            TMdiChild *w = form->OpenGroupWindow(header);
            ASSERT_NE(w, nullptr);
            form->Action(QStringLiteral("MergeAction"))->trigger();
            // Because other is qint64, 3 + 2000000000 × 100 is computed as 200000000003 without
            // overflowing int. Only when the sum passes 65535 must both files stay byte for byte
            // as recorded.
            if (own + other * count > 65535) {
                EXPECT_TRUE(test::BytesOf(paths().GroupsFolder() + QStringLiteral("own.dbf")) == table)
                    << "the table changed";
                EXPECT_TRUE(test::BytesOf(header) == kept) << "the header changed";
            }
        };
    };
    // typed(many) opens a new part base window and focuses its grid. It types name, length, width
    // and count, each followed by Tab with events processed, then presses Down so the row is
    // posted or refused.
    auto typed = [&](const QString &many) {
        return [this, many] {
            auto *w = qobject_cast<TfrmRaskroyGroup *>(form->NewGroupWindow());
            ASSERT_NE(w, nullptr);
            auto *grid = w->findChild<TExDBGrid *>(QStringLiteral("DBGrid"));
            ASSERT_NE(grid, nullptr);
            QApplication::setActiveWindow(form.get());
            grid->setFocus();
            for (const QString &cell : {QStringLiteral("Бок"), QStringLiteral("720"), QStringLiteral("560"), many}) {
                roadtest::typeText(grid, cell);
                roadtest::pressKey(grid, Qt::Key_Tab);
                QApplication::processEvents();
            }
            roadtest::pressKey(grid, Qt::Key_Down);
            QApplication::processEvents();
        };
    };
    // Writes the import file, makes the file dialog return it, and triggers the named import
    // action.
    auto imported = [&](const char *action, const QString &file, const QByteArray &bytes) {
        return [this, action, file, bytes] {
            writeFile(file, bytes);
            chosenFile = file;
            form->Action(QString::fromLatin1(action))->trigger();
        };
    };
    // Creates a dBASE table named after the count in the details folder, holding one "Бок" row
    // with all four borders false. It returns a cp1251 header pointing at that table. For example,
    // detTable(70000) makes v2_70000.dbf and a header with FName=v2_70000.dbf, so the 70000 and
    // 65535 roads never share a table.
    auto detTable = [&](int many) {
        const QString table = paths().DetalsFolder() + QStringLiteral("v2_%1.dbf").arg(many);
        DbfFile::create(table, {{"NAME", 'C', 40, 0},
                                {"LENGTH", 'N', 10, 0},
                                {"WIDTH", 'N', 10, 0},
                                {"MANY", 'N', 12, 0},
                                {"ROTATE", 'N', 6, 0},
                                {"LBORDER", 'L', 1, 0},
                                {"RBORDER", 'L', 1, 0},
                                {"TBORDER", 'L', 1, 0},
                                {"BBORDER", 'L', 1, 0}});
        Query::Exec("Insert into " + Query::QuotePath(table)
                        + QStringLiteral(" Values ('Бок', 720, 560, %1, 1, ?, ?, ?, ?)").arg(many),
                    {false, false, false, false});
        return toCp1251(QStringLiteral("[Header]\r\nFName=v2_%1.dbf\r\nCode=1\r\n").arg(many));
    };
    // Each of these three encodes one "Бок" row in cp1251 in its import's own layout, with `many`
    // as the count.
    auto text = [](int many) { return toCp1251(QStringLiteral("Бок\t720\t560\t%1\r\n").arg(many)); };
    auto v1 = [](int many) { return toCp1251(QStringLiteral("((\"Бок\" 720 560 1 %1))").arg(many)); };
    auto dkm = [](int many) {
        return toCp1251(QStringLiteral("[1]\r\nShifr=Бок\r\nW=720\r\nH=560\r\nQuantity=%1\r\n").arg(many));
    };
    const QString det = paths().DetalsFolder(), exp = paths().ExportFolder(), con = paths().ConstructorFolder();

    // One row per road: its name, the action run, the error text expected (empty means no error)
    // and what mostCopies must return afterwards.
    const struct
    {
        const char *road;
        std::function<void()> run;
        QString told;   // empty: taken, 65535 at most
        qint64 most;    // the most copies of "Бок" a part base then holds
    } roads[] = {
        {"Создать, twice 40000", create(2), QStringLiteral("Ошибка создания базы деталей.\r") + part, 0},
        {"Создать, once", create(1), {}, 40000},
        {"Слияние, 40000 and 40000", merge(40000, 40000, 1), QStringLiteral("Ошибка слияния баз!\r") + part, 40000},
        {"Слияние, 5535 and 3 x 20000", merge(5535, 20000, 3), {}, 65535},
        {"Слияние, 100 x a count past the table's field", merge(3, 2000000000, 100),
         QStringLiteral("Ошибка слияния баз!\r") + part, 3},
        {"Слияние, a count past the bound in the other base alone", merge(3, 70000, 1),
         QStringLiteral("Ошибка слияния баз!\r") + part, 3},
        {"typed 70000", typed(QStringLiteral("70000")), tooMany, 0},
        {"typed 65535", typed(QStringLiteral("65535")), {}, 65535},
        {"text file", imported("ImportTabAction", exp + "a.txt", text(70000)),
         QStringLiteral("Ошибка импорта данных!\r") + part, 0},
        {"text file, 65535", imported("ImportTabAction", exp + "b.txt", text(65535)), {}, 65535},
        {"version 1.x", imported("ImportV1Action", det + "a.de1", v1(70000)),
         QStringLiteral("Ошибка импорта базы деталей.\r") + part, 0},
        {"version 1.x, 65535", imported("ImportV1Action", det + "b.de1", v1(65535)), {}, 65535},
        {"version 2.x", imported("ImportV2Action", det + "a.det", detTable(70000)),
         QStringLiteral("Ошибка импорта базы деталей.\r") + part, 0},
        {"version 2.x, 65535", imported("ImportV2Action", det + "b.det", detTable(65535)), {}, 65535},
        {"designer module", imported("ImportConstructorAction", con + "a.dkm", dkm(70000)),
         QStringLiteral("Ошибка импорта базы деталей.\r") + part, 0},
        {"designer module, 65535", imported("ImportConstructorAction", con + "b.dkm", dkm(65535)), {}, 65535},
    };
    // Each road runs with two Yes answers ready. Only error messages are collected, and in a
    // refused road every error shown must equal the expected text.
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        {
            test::ScopedAnswers answers(ui, {ModalResult::Yes, ModalResult::Yes});
            r.run();
            QApplication::processEvents();
            std::vector<ShownMessage> errors;
            for (const ShownMessage &m : answers.shown())
                if (m.kind == MsgKind::Error) errors.push_back(m);
            if (r.told.isEmpty()) {
                // errors.front() is streamed only when the expectation fails, and then errors is
                // non-empty.
                EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
            } else {
                ASSERT_FALSE(errors.empty());
                for (const ShownMessage &m : errors) EXPECT_EQ(m.text, r.told);
            }
        }
        // Checked after the answers scope closes, so the count is whatever the road left in the
        // open part bases.
        EXPECT_EQ(mostCopies(), r.most);
        // The next road starts without a part base.
        for (TMdiChild *c : form->Children())
            if (c->Kind() == ChildKind::PartBase || c->Kind() == ChildKind::ModelsBase) {
                // Marked as shutting down before closing, as TearDown does, and only part base and
                // models base windows are closed.
                c->SetShuttingDown();
                c->CloseChild();
            }
        QApplication::processEvents();
        // Stops the loop if any part base is still open, since the next road's mostCopies would
        // count it.
        ASSERT_EQ(PartBaseDocument::OpenDocuments().size(), 0);
    }
}
