// The map-file and acceptance commands of the results window as the main
// window wires them: save and reopen, accept into the warehouse (with and
// without its window, and without the stock service), the INI
// export, and a failed open that leaves no window.
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/shell/wiring.h"
#include "app/stock/warehouse.h"
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/stock/accept.h"
#include "data/stock/acceptedmaps.h"
#include "data/stock/stock.h"
#include "engine/raskroy.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/testsupport/scoped.h"
#include "platform/ui.h"
#include "widgets/outlooklist.h"

#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QTimer>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kv;
using namespace kv::engine;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // An empty array for a file that cannot be opened, so a missing file compares equal to empty
    // bytes, which the case of the absent map file counts on.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QIODevice::WriteOnly truncates, so any older contents are replaced; a failed open ends only
    // this helper, recorded as a fatal failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Rows of a table file as "name length width many code" lines.
QStringList rowsOf(const QString &file, bool scraps)
{
    QStringList out;
    Query q;
    // The alias "a" is part of the query text the Query layer is given; the file path is quoted
    // through Query::QuotePath.
    q.SetSQL("Select * from " + Query::QuotePath(file) + " a");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        // With scraps, the trimmed NAME comes first; sheet rows carry only numbers.
        QString line = scraps ? q.FieldByName("NAME")->AsString().trimmed() + ' ' : QString();
        for (const char *f : {"LENGTH", "WIDTH", "MANY", "CODE"})
            line += QString::number(q.FieldByName(f)->AsInteger()) + ' ';
        // The trailing space is trimmed: a sheet 2800 by 2070, 4 of them, material 7, gives "2800
        // 2070 4 7".
        out << line.trimmed();
    }
    return out;
}

// Builds a whole main form over a prepared temporary program folder with a fake UI; tests drive it
// through its actions and read back the stock and map files.
class MapFilesWiring : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    kv::test::FakeUi ui;
    std::unique_ptr<TMainForm> form;
    // A reference to the fake UI's record of file dialogs; declared after ui, so it binds to a
    // member that is already constructed.
    std::vector<FileChoice> &asked = ui.files;
    // An empty answer stands for a cancelled dialog, as the cancelled-save tests rely on.
    QString answer; // what the file dialogs return

    void SetUp() override
    {
        // The folder has to be prepared before the form is built over its Paths.
        PrepareProgramFolder(tmp.path());
        form = std::make_unique<TMainForm>(Paths(tmp.path()), ui);
        // The data module comes before WireShell, which connects the shell to it.
        form->CreateDataModule();
        WireShell(*form);
        form->resize(1000, 760);
        {
            // Messages raised when the form is first shown go to a scope thrown away here, so each
            // test counts only its own messages.
            kv::test::ScopedAnswers quiet(ui);
            form->show();
        }
        // Set after the show: every later file dialog returns whatever answer holds at that
        // moment.
        ui.onFile = [this](const FileChoice &) { return answer; };
    }
    void TearDown() override
    {
        // Each child is marked as shutting down before the form is destroyed.
        for (TMdiChild *c : form->Children())
            c->SetShuttingDown();
        form.reset();
    }

    QList<TFormSheets *> resultsWindows() const
    {
        QList<TFormSheets *> out;
        // Kept in the order of Children(); tests take the last entry as the window opened most
        // recently.
        for (TMdiChild *c : form->Children())
            if (auto *w = qobject_cast<TFormSheets *>(c))
                out << w;
        return out;
    }

    // A results window of a small two-material job with named off-cuts and
    // counted standard sheets, as a finished run leaves it.
    TFormSheets *jobWindow()
    {
        auto *w = qobject_cast<TFormSheets *>(form->CreateResultsWindow(false));
        EXPECT_NE(w, nullptr);
        // A running sheet number across both materials, so the captions of material 12 continue
        // from those of material 7.
        int32_t n = 0;
        // Two materials with different counts of "Бок" (6 and 2), so the two jobs give different
        // maps.
        for (int material : {7, 12}) {
            TRaskroy e;
            e.ResetRaskroy();
            e.P.StdSheetLength = 2800;
            e.P.StdSheetWidth = 2070;
            e.Detals.Add("Бок", 720, 560, material == 7 ? 6 : 2, 1);
            e.Detals.Add("Полка", 560, 280, 5, 0);
            TDetal &f = e.Detals.Add("Фасад", 716, 396, 3, 2);
            // Edge marks on the facade, so the saved and reopened parts carry border data too.
            f.LBorder = f.TBorder = 1;
            e.RaskroyFromStock();
            // At most ten sheets; the loop stops once every part is placed or the engine leaves a
            // state other than done.
            for (int i = 0; i < 10 && !e.Detals.NothingLeft(); ++i) {
                e.RaskroyNextSheet();
                if (e.RaskroyState != rsDone && e.RaskroyState != rsDoneUsedUp)
                    break;
            }
            for (int i = 0; i < e.ResultMaps.Count(); ++i) {
                const TSheetsList &m = *e.ResultMaps.Items(i);
                // For example, if the first map has Quantity 2, the next map's caption starts from
                // n = 2.
                w->AddMapTab(MapCaption(w->TabCount(), n, m.Quantity, QString::fromStdString(m.Name)), material, m,
                             e.Detals, 4, QStringLiteral("Заказ 5"));
                n += m.Quantity;
            }
        }
        w->SetJobMaterials({7, 12});
        w->UsingSheets().Add(7, 2800, 2070, 4, 5);
        // Ends the run as a finished job would, which sets the window's tools as after a real run.
        w->EndRun();
        // One usable off-cut with a code of its own.
        for (MapScrap &s : w->Document().Tabs[0].Scraps)
            if (s.ScrapType == stNormalScrap) {
                // The off-cut's index is its distance from the start of the tab's scrap array; the
                // quotes in the name test how the stock tables keep them.
                w->Document().RenameScrap(0, int(&s - w->Document().Tabs[0].Scraps.data()), QStringLiteral("ОСТ-\"9\""));
                // Only the first usable off-cut is renamed, so exactly one stock row can carry
                // this code.
                break;
            }
        return w;
    }

    int usableScraps(const TFormSheets &w) const
    {
        int n = 0;
        for (const MapTab &t : w.Document().Tabs)
            for (const MapScrap &s : t.Scraps)
                n += s.ScrapType == stNormalScrap;
        return n;
    }
};

TEST_F(MapFilesWiring, SavedMapsReopenAsTheSameDocument)
{
    TFormSheets *w = jobWindow();
    // Changing the display settings marks the document modified and puts values other than the
    // defaults into the file, which the reopened window must restore.
    w->SetShowBorders(true);
    w->SetMillLinesMode(2);
    ASSERT_TRUE(w->Document().Modified);
    const QString path = form->Paths().MapsFolder() + QStringLiteral("Заказ 5.map");
    answer = path;
    w->SaveAction->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, QStringLiteral("Сохранение карт раскроя"));
    // With no file yet, the dialog starts in the maps folder and proposes no name.
    EXPECT_EQ(asked[0].folder, form->Paths().MapsFolder()); // no file yet
    EXPECT_TRUE(asked[0].fileName.isEmpty());
    EXPECT_FALSE(w->Document().Modified);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Карты раскроя: Заказ 5.map"));
    const QByteArray saved = bytesOf(path);
    ASSERT_FALSE(saved.isEmpty());

    // Saving again proposes the window's own file.
    answer.clear();
    w->SaveAction->trigger();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].fileName, QStringLiteral("Заказ 5.map"));

    answer = path;
    {
        kv::test::ScopedAnswers none(ui);
        // The main form's command opens the file in a second results window without showing any
        // message.
        form->Action("OpenMapsAction")->trigger();
        EXPECT_TRUE(none.shown().empty());
    }
    EXPECT_EQ(asked.back().title, QStringLiteral("Открытие карт раскроя"));
    EXPECT_EQ(asked.back().folder, form->Paths().MapsFolder());
    const QList<TFormSheets *> windows = resultsWindows();
    // The original window comes first, the reopened one second.
    ASSERT_EQ(windows.size(), 2);
    TFormSheets *r = windows[1];
    const MapDocument &a = w->Document(), &b = r->Document();
    ASSERT_EQ(b.Tabs.size(), a.Tabs.size());
    for (size_t i = 0; i < a.Tabs.size(); ++i) {
        EXPECT_EQ(b.Tabs[i].Parts, a.Tabs[i].Parts) << i;
        EXPECT_EQ(b.Tabs[i].Scraps, a.Tabs[i].Scraps) << i;
        EXPECT_EQ(b.Tabs[i].Cuts, a.Tabs[i].Cuts) << i;
        EXPECT_EQ(b.Tabs[i].Caption, a.Tabs[i].Caption) << i;
    }
    EXPECT_EQ(b.UsingSheets, a.UsingSheets);
    EXPECT_EQ(b.Display.MillLinesMode, 2);
    EXPECT_TRUE(b.Display.ShowBorders);
    // The material codes come back in the order SetJobMaterials gave them.
    EXPECT_EQ(b.MaterialCodes, (std::vector<int32_t>{7, 12}));
    EXPECT_FALSE(b.Modified);
    EXPECT_EQ(r->PageCount(), int(a.Tabs.size()));
    // The reopened window's menu must reflect the mill-line mode 2 set before saving.
    EXPECT_TRUE(r->pmMillLines->findChild<QAction *>("miMillLines2")->isChecked());
    EXPECT_TRUE(r->BorderAction->isChecked());
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Карты раскроя: Заказ 5.map"));
    EXPECT_GT(r->Scale(), 0.0);
    EXPECT_FALSE(r->ProgressBar()->isVisible());
    // One entry for all materials and one for each of 7 and 12.
    EXPECT_EQ(r->Navigator()->Items()->Count(), 3); // all, 7 and 12

    // Saved again from the reopened window: the same bytes.
    const QString again = form->Paths().MapsFolder() + QStringLiteral("again.map");
    answer = again;
    // The reopened window is made active, so the main form's SaveMapsAction acts on it;
    // updateActions refreshes the action's enabled state.
    form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(r->parentWidget()));
    form->updateActions();
    ASSERT_TRUE(form->Action("SaveMapsAction")->isEnabled());
    form->Action("SaveMapsAction")->trigger();
    // Identical bytes show the encoding loses and adds nothing over a round trip.
    EXPECT_EQ(bytesOf(again), saved);

    r->resize(900, 640);
    r->grab().save("/tmp/h21-reopened-maps.png");
}

TEST_F(MapFilesWiring, OlderLayoutOpensUnderTheWaitWindowWithItsCutLineMode)
{
    const QString path = form->Paths().MapsFolder() + QStringLiteral("old.map");
    {
        // The older INI layout is written with the key names as that layout spells them
        // ("Heigth"); the sheet is 1000 by 800 with one part and two untyped off-cuts.
        TIniFile ini(path);
        ini.WriteString("Global", "Caption", "Старый вариант");
        ini.WriteInteger("Global", "SheetsCount", 1);
        ini.WriteInteger("Global", "MillState", 2);
        ini.WriteInteger("Sheet1", "MatCode", 7);
        ini.WriteInteger("Sheet1", "Width", 1000);
        ini.WriteInteger("Sheet1", "Heigth", 800);
        ini.WriteInteger("Sheet1", "DetalsCount", 1);
        ini.WriteInteger("Sheet1", "DetWidth1", 600);
        ini.WriteInteger("Sheet1", "DetHeigth1", 800);
        ini.WriteString("Sheet1", "DetTitle1", "Бок");
        ini.WriteInteger("Sheet1", "ScrapsCount", 2);
        ini.WriteInteger("Sheet1", "ScrLeft1", 604);
        ini.WriteInteger("Sheet1", "ScrWidth1", 396);
        ini.WriteInteger("Sheet1", "ScrHeigth1", 800);
        ini.WriteInteger("Sheet1", "ScrLeft2", 900);
        ini.WriteInteger("Sheet1", "ScrWidth2", 100);
        ini.WriteInteger("Sheet1", "ScrHeigth2", 800);
        ini.UpdateFile();
    }
    // Material 7's limits: an off-cut narrower than 150 in length or height is waste. The 396-wide
    // strip stays usable, the 100-wide one is lost.
    TScrapSettings limits; // strips narrower than 150 mm are waste
    limits.CheckLength = limits.CheckHeight = true;
    limits.Length = limits.Height = 150;
    PackScrapSettings(form->IniFile(), MaterialSection(7), limits);
    // Kept to show afterwards that opening never writes into the file.
    const QByteArray before = bytesOf(path);
    answer = path;
    kv::test::ScopedAnswers none(ui);
    form->Action("OpenMapsAction")->trigger();
    EXPECT_TRUE(none.shown().empty());
    ASSERT_EQ(resultsWindows().size(), 1);
    TFormSheets *r = resultsWindows()[0];
    const MapDocument &d = r->Document();
    ASSERT_EQ(d.Tabs.size(), 1u);
    EXPECT_EQ(d.Caption, QStringLiteral("Старый вариант"));
    // The layout's MillState 2 becomes the window's mill-line mode 2.
    EXPECT_EQ(d.Display.MillLinesMode, 2);
    EXPECT_TRUE(r->pmMillLines->findChild<QAction *>("miMillLines2")->isChecked());
    // The recolouring classified the off-cuts the older layout leaves untyped.
    ASSERT_EQ(d.Tabs[0].Scraps.size(), 2u);
    EXPECT_EQ(d.Tabs[0].Scraps[0].ScrapType, stNormalScrap);
    EXPECT_EQ(d.Tabs[0].Scraps[0].Text, QStringLiteral("Остаток"));
    EXPECT_EQ(d.Tabs[0].Scraps[1].ScrapType, stLostScrap);
    EXPECT_EQ(d.MaterialCodes, (std::vector<int32_t>{7}));
    EXPECT_FALSE(d.Modified);
    EXPECT_EQ(bytesOf(path), before); // the reader never writes into it
}

TEST_F(MapFilesWiring, AFailedOpenShowsTheMessageAndLeavesNoWindow)
{
    TFormSheets *w = jobWindow();
    const QString good = form->Paths().MapsFolder() + QStringLiteral("good.map");
    answer = good;
    w->SaveAction->trigger();
    const QByteArray whole = bytesOf(good);
    // The saved file must hold at least the header and a whole sheet record, since the damaged
    // cases below are cut from it.
    ASSERT_GT(whole.size(), kMapHeaderSize + kMapSheetRecordSize);

    // The open error names the file, then the reason; the file stays as it was.
    struct Case { const char *name; QByteArray bytes; QString reason; };
    const QString cutRecord = QStringLiteral("Файл карт раскроя обрезан: последняя запись неполна.");
    // n is the number of header bytes the cut file still has; the expected text quotes it.
    auto cutHeader = [](int n) {
        return QStringLiteral("Файл карт раскроя обрезан: заголовок неполон (%1 из 318 байт).").arg(n);
    };
    // More maps than a window opens: the first sheet of the job 65,537 times.
    const QString tooMany = QStringLiteral("В файле больше 65536 карт раскроя: программа показывает и сохраняет не "
                                           "более 65536 карт.");
    // The header followed by the first sheet, 1 + kMapSheetRecordSize bytes taken right after it,
    // repeated kMaxMapTabs + 1 times: one map more than a window opens.
    QByteArray manyMaps = whole.left(kMapHeaderSize);
    const QByteArray sheet = whole.mid(kMapHeaderSize, 1 + kMapSheetRecordSize);
    for (int i = 0; i <= kMaxMapTabs; ++i) manyMaps += sheet;
    // A usable off-cut of a size no run gives: -500 x 800, 0 x 0, 600 x -1.
    std::vector<std::pair<QByteArray, QString>> spoiled;
    // Each size goes into every usable off-cut of a copy of the document; MapValuesDamage gives
    // the reason the open must report, and that reason must name the size.
    for (const auto &size : {std::pair{-500, 800}, std::pair{0, 0}, std::pair{600, -1}}) {
        MapDocument d = w->Document();
        for (MapTab &t : d.Tabs)
            for (MapScrap &sc : t.Scraps)
                if (sc.ScrapType == stNormalScrap) sc.RealWidth = size.first, sc.RealHeight = size.second;
        spoiled.push_back({EncodeMapFile(d), MapValuesDamage(d)});
        EXPECT_TRUE(spoiled.back().second.contains(QStringLiteral("размер остатка %1 x %2").arg(size.first).arg(size.second)));
    }
    // An older-layout file that declares kMaxMapTabs sections of 100000 parts each with one line
    // apiece; the reason quotes the first section and its single line.
    QByteArray hollow = "[Global]\r\nSheetsCount=65536\r\n";
    for (int n = 1; n <= kMaxMapTabs; ++n) hollow += "[Sheet" + QByteArray::number(n) + "]\r\nDetalsCount=100000\r\n";
    const Case cases[] = {
        {"minus500.map", spoiled[0].first, spoiled[0].second},
        {"zero.map", spoiled[1].first, spoiled[1].second},
        {"minus1.map", spoiled[2].first, spoiled[2].second},
        {"truncated.map", whole.left(whole.size() - 7), cutRecord},
        {"inrecord.map", whole.left(kMapHeaderSize + 1 + kMapSheetRecordSize / 2), cutRecord},
        // A header cut short is never taken for the older layout (an empty window).
        {"cut10.map", whole.left(10), cutHeader(10)},
        {"cut200.map", whole.left(200), cutHeader(200)},
        {"cut317.map", whole.left(317), cutHeader(317)},
        {"cut3.map", whole.left(3), cutHeader(3)},
        {"badold.map", "[Global]\r\nSheetsCount=1\r\n[Sheet1]\r\nDetalsCount=-3\r\n",
         QStringLiteral("Недопустимое значение DetalsCount=-3 в разделе [Sheet1] файла карт раскроя.")},
        {"missing.map", {}, QStringLiteral("Папка или файл не найдены.")},
        {"toomany.map", manyMaps, tooMany},
        {"toomanyold.map", "[Global]\r\nSheetsCount=65537\r\n", tooMany},
        // Two megabytes that declare 65,536 maps of 100,000 parts and hold no part.
        {"hollowold.map", hollow,
         QStringLiteral("Недопустимое значение DetalsCount=100000 в разделе [Sheet1] файла карт раскроя: в разделе нет "
                        "строк для стольких элементов (строк в разделе: 1).")},
    };
    for (const Case &c : cases) {
        const QString path = form->Paths().MapsFolder() + QString::fromLatin1(c.name);
        // The missing-file case has no bytes and so is never written; bytesOf of the absent file
        // then equals its empty bytes.
        if (!c.bytes.isEmpty())
            writeAll(path, c.bytes);
        // The number of children before the open: a failed open must add neither a child nor an
        // MDI subwindow.
        const int children = int(form->Children().size());
        answer = path;
        // A new scope each case, so shown() holds only this open's message.
        kv::test::ScopedAnswers answers(ui);
        form->Action("OpenMapsAction")->trigger();
        ASSERT_EQ(answers.shown().size(), 1u) << c.name;
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error) << c.name;
        // The message is the file's open error, a '\r', then the reason, in this order.
        EXPECT_EQ(answers.shown()[0].text, MapOpenErrorMessage(path) + "\r" + c.reason) << c.name;
        EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("Ошибка открытия карт раскроя\rиз файла"))) << c.name;
        EXPECT_EQ(int(form->Children().size()), children) << c.name;
        EXPECT_EQ(form->MdiArea()->subWindowList().size(), children) << c.name;
        EXPECT_EQ(bytesOf(path), c.bytes) << c.name;
    }
}

TEST_F(MapFilesWiring, AcceptingTheVariantChangesTheWarehouseOnce)
{
    auto *wh = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
    ASSERT_NE(wh, nullptr);
    TModule &mod = *form->Module();
    // One stock record: 2800 by 2070, 5 sheets, material 7, the standard sheet the job counts.
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    wh->PostSheets();
    TFormSheets *w = jobWindow();
    const int usable = usableScraps(*w);
    ASSERT_GT(usable, 0);
    const Paths &p = form->Paths();
    // The temporary stock tables before any acceptance, compared after the refused and failed
    // ones.
    const QByteArray sheets0 = bytesOf(p.TempSheetsTable()), scraps0 = bytesOf(p.TempScrapsTable());

    // No, then a failure (the disk full as the stock is written): nothing
    // changes and the variant can still be accepted.
    {
        // "No" to the confirmation: one message and nothing else.
        kv::test::ScopedAnswers answers(ui, {ModalResult::No});
        w->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
        EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("Принять данный вариант разложения?")));
    }
    {
        // Every write to the temporary sheets table fails with ENOSPC, and writes to other files
        // succeed; the error comes as the second message after the confirmation.
        const auto full = kv::test::ScopedHook(&SetWriteErrorHook, [](const QString &path) {
            return QFileInfo(path).fileName() == QLatin1String("TempSh~.dbf") ? ENOSPC : 0;
        });
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[1].kind, MsgKind::Error);
    }
    // Both tables stay as they were, the scraps table too, though only the sheets file failed: the
    // acceptance is undone as a whole.
    EXPECT_EQ(bytesOf(p.TempSheetsTable()), sheets0);
    EXPECT_EQ(bytesOf(p.TempScrapsTable()), scraps0);
    // A refused or failed acceptance leaves the variant open to be accepted again.
    EXPECT_TRUE(w->ApplyAction->isEnabled());

    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        // Only the confirmation: the stock holds the sheet the job used, so there is nothing to
        // report.
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    EXPECT_FALSE(w->ApplyAction->isEnabled());
    EXPECT_TRUE(w->Accepted());
    EXPECT_TRUE(mod.ScrapsModified);
    EXPECT_TRUE(mod.SheetsModified);
    // One sheet is taken: 5 in stock become 4.
    EXPECT_EQ(rowsOf(p.TempSheetsTable(), false), QStringList{"2800 2070 4 7"});
    const QStringList scraps = rowsOf(p.TempScrapsTable(), true);
    EXPECT_FALSE(scraps.isEmpty());
    // Exactly one off-cut row carries the renamed code, with its quotes kept.
    EXPECT_TRUE(scraps.filter(QStringLiteral("ОСТ-\"9\"")).size() == 1) << scraps.join('|').toStdString();

    // Accepted once per window: the button stays off after a run's end too.
    w->SetToolsEnabled(true);
    EXPECT_FALSE(w->ApplyAction->isEnabled());
    const QByteArray after = bytesOf(p.TempScrapsTable());
    kv::test::ScopedAnswers none(ui);
    // Triggering it anyway neither asks nor writes the stock.
    w->ApplyAction->trigger();
    EXPECT_TRUE(none.shown().empty());
    EXPECT_EQ(bytesOf(p.TempScrapsTable()), after);
}

// A map file saved after "Принять" and opened again is the same variant:
// accepting it asks first (No leaves the stock), Yes takes it in again. The
// map file is not changed by either acceptance; another variant asks the
// usual question.
TEST_F(MapFilesWiring, ASecondAcceptanceOfTheSameVariantAsksFirst)
{
    auto *wh = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
    ASSERT_NE(wh, nullptr);
    TModule &mod = *form->Module();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    wh->PostSheets();
    TFormSheets *w = jobWindow();
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
    }
    ASSERT_TRUE(w->Accepted());
    // Saved after the acceptance, so the reopened window is the same variant.
    const QString path = form->Paths().MapsFolder() + QStringLiteral("Принятый.map");
    answer = path;
    w->SaveAction->trigger();
    const QByteArray saved = bytesOf(path);
    ASSERT_FALSE(saved.isEmpty());
    {
        kv::test::ScopedAnswers none(ui);
        form->Action("OpenMapsAction")->trigger();
    }
    ASSERT_EQ(resultsWindows().size(), 2);
    TFormSheets *again = resultsWindows()[1];
    const Paths &p = form->Paths();
    const QByteArray scraps = bytesOf(p.TempScrapsTable()), sheets = bytesOf(p.TempSheetsTable());

    // "No" first, then "Yes", in one window: after "No" it is still not accepted, so the "Yes"
    // round is warned too.
    const struct { ModalResult answer; bool accepted; } cases[] = {{ModalResult::No, false}, {ModalResult::Yes, true}};
    for (const auto &c : cases) {
        kv::test::ScopedAnswers answers(ui, {c.answer});
        again->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Warning);
        EXPECT_TRUE(answers.shown()[0].text.startsWith(QStringLiteral("ВНИМАНИЕ!\r\rЭтот вариант раскроя уже принят на склад")))
            << answers.shown()[0].text.toStdString();
        EXPECT_TRUE(answers.shown()[0].text.endsWith(QString::fromUtf16(kAcceptQuestion)));
        EXPECT_EQ(again->Accepted(), c.accepted);
        // The stock changes only on "Yes".
        EXPECT_EQ(bytesOf(p.TempScrapsTable()) != scraps, c.accepted);
        // Neither answer writes into the map file, so whether a variant was accepted is kept
        // outside it.
        EXPECT_EQ(bytesOf(path), saved);
    }

    // Another variant (one part moved) is asked the usual question.
    TFormSheets *other = jobWindow();
    // Moving one part by one unit makes it another variant.
    other->Document().Tabs[0].Parts[0].RealLeft += 1;
    kv::test::ScopedAnswers answers(ui, {ModalResult::No});
    other->ApplyAction->trigger();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
}

// The real warning of a second acceptance has "Нет" preset: Enter pressed out
// of habit leaves the stock as it is.
TEST_F(MapFilesWiring, EnterInTheWarningOfASecondAcceptanceTakesNothing)
{
    TModule &mod = *form->Module();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    // The sheet is posted through the context's stock service, not through a warehouse window.
    form->Context().stock().PostSheets();
    TFormSheets *w = jobWindow();
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
    }
    ASSERT_TRUE(w->Accepted());
    const QString path = form->Paths().MapsFolder() + QStringLiteral("Enter.map");
    answer = path;
    w->SaveAction->trigger();
    {
        kv::test::ScopedAnswers none(ui);
        form->Action("OpenMapsAction")->trigger();
    }
    TFormSheets *again = resultsWindows().last();
    ASSERT_NE(again, w);
    const QByteArray sheets = bytesOf(form->Paths().TempSheetsTable());
    // A real message box is shown instead of the fake one.
    const auto real = kv::test::ScopedSet(ui.realMessages, true);
    QString preset;
    QTimer press;
    // The trigger runs the box modally, so this timer fires inside its loop: it finds the box,
    // stops itself, records the default button's text and presses Return.
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        press.stop();
        if (box->defaultButton()) preset = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    press.start(10);
    again->ApplyAction->trigger();
    EXPECT_EQ(preset, QStringLiteral("Нет"));
    EXPECT_FALSE(again->Accepted());
    // Return on the preset "Нет" leaves the sheets table as it was.
    EXPECT_EQ(bytesOf(form->Paths().TempSheetsTable()), sheets);
}

// An acceptance the user gives up at closing ("Нет" to both warehouse
// questions) is no acceptance: the stock files are as before, nothing is
// noted, and the map file opened again is asked the plain question. Saved
// ("Да"), it is noted and the file opened again is warned of.
TEST_F(MapFilesWiring, AnAcceptanceIsNotedWhenTheStockIsSavedAndNotWhenItIsDiscarded)
{
    const Paths &p = form->Paths();
    TModule &mod = *form->Module();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    form->Context().stock().PostSheets();
    // Saved, so the live tables hold the starting stock that each case compares with.
    form->Context().stock().SaveSheets();
    // "No" first and "Yes" second: the accepted-maps file must not exist after the discarded round
    // and must exist after the saved one.
    const struct { ModalResult answer; bool noted; } cases[] = {{ModalResult::No, false}, {ModalResult::Yes, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        auto *wh = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
        ASSERT_NE(wh, nullptr);
        const QByteArray sheets = bytesOf(p.SheetsTable()), scraps = bytesOf(p.ScrapsTable());
        TFormSheets *w = jobWindow();
        {
            kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
            w->ApplyAction->trigger();
            // At least one message: a notice may follow the confirmation.
            ASSERT_GE(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
        }
        ASSERT_TRUE(w->Accepted());
        const QString path = p.MapsFolder() + QStringLiteral("Принят %1.map").arg(int(c.answer));
        answer = path;
        w->SaveAction->trigger();
        {
            // The warehouse closes with its two questions.
            kv::test::ScopedAnswers answers(ui, {c.answer, c.answer});
            wh->close();
            // Lets the event loop process the close before the files are read.
            QTest::qWait(0);
            EXPECT_EQ(answers.shown().size(), 2u);
        }
        // The live tables change, and the acceptance is noted, only when the stock is saved.
        EXPECT_EQ(bytesOf(p.SheetsTable()) != sheets, c.noted);
        EXPECT_EQ(bytesOf(p.ScrapsTable()) != scraps, c.noted);
        EXPECT_EQ(QFileInfo::exists(p.AcceptedMapsFile()), c.noted);
        {
            kv::test::ScopedAnswers none(ui);
            form->Action("OpenMapsAction")->trigger();
        }
        TFormSheets *again = resultsWindows().last();
        ASSERT_NE(again, w);
        kv::test::ScopedAnswers answers(ui, {ModalResult::No});
        again->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        // A noted acceptance warns; a discarded one gets the plain confirmation.
        EXPECT_EQ(answers.shown()[0].kind, c.noted ? MsgKind::Warning : MsgKind::Confirmation)
            << answers.shown()[0].text.toStdString();
        EXPECT_EQ(answers.shown()[0].text.startsWith(QStringLiteral("ВНИМАНИЕ!\r\rЭтот вариант раскроя уже принят")),
                  c.noted);
    }
}

// The same order cut again gives the same maps, and is another run: its
// "Принять" is asked the plain question, while the map file of the first
// run, opened again, still finds the first acceptance.
TEST_F(MapFilesWiring, TheSameOrderCutTwiceIsTwoVariants)
{
    TModule &mod = *form->Module();
    // 50 sheets in stock, enough for both runs of the job.
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 50.0, 7.0});
    form->Context().stock().PostSheets();
    TFormSheets *first = jobWindow();
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        first->ApplyAction->trigger();
    }
    const QString path = form->Paths().MapsFolder() + QStringLiteral("Первый.map");
    answer = path;
    first->SaveAction->trigger();
    // The stock is saved after the first acceptance, which is when an acceptance is noted.
    form->Context().stock().SaveSheets();
    form->Context().stock().SaveScraps();

    TFormSheets *second = jobWindow();
    // Both runs give maps with the same checksum.
    ASSERT_EQ(AcceptedVariants::Checksum(second->Document()), AcceptedVariants::Checksum(first->Document()));
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::No});
        second->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 1u);
        // Despite the equal checksum, the second run's own window gets the plain question: a run
        // is another variant even with the same maps.
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation) << answers.shown()[0].text.toStdString();
    }
    {
        kv::test::ScopedAnswers none(ui);
        form->Action("OpenMapsAction")->trigger();
    }
    kv::test::ScopedAnswers answers(ui, {ModalResult::No});
    // The first run's map file, opened again, still finds the first acceptance and warns.
    resultsWindows().last()->ApplyAction->trigger();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Warning);
}

// Part codes of 20, 50 and 60 characters: accepted, saved (the file keeps
// 50 of them), opened again and "Принять" again asks whether to take the
// same variant a second time; "Нет" leaves the stock as it was.
TEST_F(MapFilesWiring, AVariantWithLongPartCodesIsKnownAfterItsMapFileIsOpenedAgain)
{
    TModule &mod = *form->Module();
    StockService &stock = form->Context().stock();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    stock.PostSheets();
    const Paths &p = form->Paths();
    // Codes shorter than, equal to and longer than the 50 characters the file keeps.
    for (int length : {20, 50, 60}) {
        SCOPED_TRACE(length);
        TFormSheets *w = jobWindow();
        for (MapTab &t : w->Document().Tabs)
            for (MapPart &part : t.Parts) part.Title = QString(length - part.Title.size(), QChar(u'Щ')) + part.Title;
        {
            kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
            w->ApplyAction->trigger();
            ASSERT_GE(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
        }
        ASSERT_TRUE(w->Accepted());
        const QString path = p.MapsFolder() + QStringLiteral("Коды %1.map").arg(length);
        answer = path;
        {
            kv::test::ScopedAnswers answers(ui);
            w->SaveAction->trigger();
            // Only codes past 50 are cut, and that is told once per save.
            EXPECT_EQ(answers.shown().size(), length > 50 ? 1u : 0u);   // the codes cut, told once
        }
        const int windows = resultsWindows().size();
        {
            kv::test::ScopedAnswers none(ui);
            form->Action("OpenMapsAction")->trigger();
            EXPECT_TRUE(none.shown().empty());
        }
        ASSERT_EQ(resultsWindows().size(), windows + 1);
        TFormSheets *again = resultsWindows().last();
        const QByteArray sheets = bytesOf(p.TempSheetsTable()), scraps = bytesOf(p.TempScrapsTable());
        {
            kv::test::ScopedAnswers answers(ui, {ModalResult::No});
            // "No" to the warning leaves both temporary tables untouched.
            again->ApplyAction->trigger();
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].kind, MsgKind::Warning);
            EXPECT_TRUE(
                answers.shown()[0].text.startsWith(QStringLiteral("ВНИМАНИЕ!\r\rЭтот вариант раскроя уже принят")))
                << answers.shown()[0].text.toStdString();
        }
        EXPECT_FALSE(again->Accepted());
        EXPECT_EQ(bytesOf(p.TempSheetsTable()), sheets);
        EXPECT_EQ(bytesOf(p.TempScrapsTable()), scraps);
    }
    // Three variants, each accepted once from 5 sheets: 5 - 3 = 2 remain.
    EXPECT_EQ(rowsOf(p.TempSheetsTable(), false), QStringList{"2800 2070 2 7"});   // once per variant
}

// What an acceptance that went through has to say (stock short of what the
// maps used, off-cut codes cut to the stock's name field, an automatic
// marking cut) comes as one notice, the materials named as the materials
// base names them.
TEST_F(MapFilesWiring, WhatAnAcceptanceHasToSayComesAsOneNotice)
{
    // Material 7 gets a name in the own materials base, which the notice must quote.
    Query::Exec("Insert into " + Query::QuotePath(form->Paths().OwnMaterialsTable()) + " Values(?, ?)",
                {QStringLiteral("ДСП 16 мм"), 7});
    // Automatic marking is on, and the prefix for material 7 leaves no room for the number.
    form->Settings().Ini().WriteBool("Default", "AutoScrapsMark", true);
    TMarkSettings mark;
    mark.MarkPrefix = QStringLiteral("ОСТАТОК-ДСП-16-ММ-ЦХ");   // no room for a number
    PackMarkSettings(form->Settings().Ini(), MaterialSection(7), mark);
    TFormSheets *w = jobWindow();   // its standard sheet is not in stock
    int named = 0;
    // Only the first usable off-cut of material 7 gets a 30-character code, but all of them are
    // counted, so named > 1 means at least one off-cut is left to be marked automatically.
    for (MapTab &t : w->Document().Tabs)
        for (MapScrap &s : t.Scraps)
            if (s.ScrapType == stNormalScrap && t.MaterialCode == 7 && named++ == 0)
                s.ScrapName = QString(30, QChar(u'Ш'));
    ASSERT_EQ(named > 1, true) << "the job leaves too few off-cuts to mark";
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Confirmation);
        const ShownMessage &told = answers.shown()[1];
        EXPECT_EQ(told.kind, MsgKind::Information);
        EXPECT_EQ(told.caption, QStringLiteral("Информация"));
        // The notice's parts are separated by blank lines and come in a fixed order: the sheet
        // shortfall, the marking, then the cut code.
        const QStringList parts = told.text.split(QStringLiteral("\r\r"));
        ASSERT_EQ(parts.size(), 3) << told.text.toStdString();
        // The job's standard sheet is not in stock, so none of the one used could be written off.
        EXPECT_EQ(parts[0],
                  QStringLiteral("На складе было меньше стандартных листов 2800x2070 (материал \"ДСП 16 мм\"), "
                                 "чем использовано в картах раскроя: списано 0 из 1."));
        EXPECT_TRUE(
            parts[1].startsWith(QStringLiteral("Префикс и суффикс маркировки остатков (материал \"ДСП 16 мм\")")))
            << parts[1].toStdString();
        EXPECT_EQ(parts[2], "Шифр остатка \"" + QString(30, QChar(u'Ш'))
                                + "\" длиннее 20 знаков: на склад он принят как \"" + QString(20, QChar(u'Ш')) + "\".");
    }
    EXPECT_TRUE(w->Accepted());
    const QStringList scraps = rowsOf(form->Paths().TempScrapsTable(), true);
    // The 30-character code reaches the stock cut to its first 20 characters, in exactly one row.
    EXPECT_EQ(scraps.filter(QString(20, QChar(u'Ш'))).size(), 1) << scraps.join('|').toStdString();
}

TEST_F(MapFilesWiring, AcceptedWithoutAWarehouseWindowTheStockIsKeptForTheWindowAndItsSave)
{
    TModule &mod = *form->Module();
    StockService &stock = form->Context().stock();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    stock.PostSheets();
    // Saved first, so the live tables hold the starting stock.
    stock.SaveSheets();
    TFormSheets *w = jobWindow();
    ASSERT_GT(usableScraps(*w), 0);
    const Paths &p = form->Paths();
    const QByteArray liveScraps = bytesOf(p.ScrapsTable());
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    EXPECT_TRUE(w->Accepted());
    // No warehouse window was created for the acceptance.
    EXPECT_EQ(form->FindChildOfKind(ChildKind::Warehouse), nullptr);   // the service alone took it
    EXPECT_TRUE(mod.SheetsModified && mod.ScrapsModified);
    const QStringList sheets{"2800 2070 4 7"};
    const QStringList scraps = rowsOf(p.TempScrapsTable(), true);
    EXPECT_EQ(rowsOf(p.TempSheetsTable(), false), sheets);
    EXPECT_FALSE(scraps.isEmpty());
    // The acceptance writes only the temporary tables; the live scraps table waits for a save.
    EXPECT_EQ(bytesOf(p.ScrapsTable()), liveScraps);   // not saved yet

    // Opened later, the warehouse shows the accepted stock and still has it to save.
    auto *wh = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
    ASSERT_NE(wh, nullptr);
    // All materials, so the record counts below cover every accepted row.
    wh->SetCurrentMaterial(kAllMaterials);
    EXPECT_EQ(mod.tblSheets->RecordCount(), 1);
    EXPECT_EQ(mod.tblScraps->RecordCount(), scraps.size());
    EXPECT_TRUE(mod.SheetsModified && mod.ScrapsModified);
    form->Action(QStringLiteral("SaveSheetsAction"))->trigger();
    form->Action(QStringLiteral("SaveScrapsAction"))->trigger();
    // Saving through the main form's actions clears both modified flags and writes the accepted
    // rows into the live tables.
    EXPECT_FALSE(mod.SheetsModified || mod.ScrapsModified);
    EXPECT_EQ(rowsOf(p.SheetsTable(), false), sheets);
    EXPECT_EQ(rowsOf(p.ScrapsTable(), true), scraps);
}

TEST_F(MapFilesWiring, StockAcceptedWithNoWarehouseWindowIsAskedForAtTheClose)
{
    TModule &mod = *form->Module();
    StockService &stock = form->Context().stock();
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    stock.PostSheets();
    stock.SaveSheets();
    const Paths &p = form->Paths();
    // Accepts straight through AcceptVariant with a fixed date; its ASSERT ends only the lambda.
    const auto accept = [&] {
        MapDocument doc;
        doc.UsingSheets.Add(7, 2800, 2070, 3, 5);
        AcceptVariant(stock, form->Settings(), doc, QDate(2024, 3, 5));
        ASSERT_TRUE(mod.SheetsModified);
    };
    const QString question = QStringLiteral("Сохранить изменения в базе стандартных листов?");
    struct Case { ModalResult answer; bool closes; QStringList live; };
    // Cancel keeps the form open with the change pending; "No" closes without writing; "Yes"
    // writes, so the live sheets go from 5 to 3.
    const Case cases[] = {
        {ModalResult::Cancel, false, {"2800 2070 5 7"}},
        {ModalResult::No, true, {"2800 2070 5 7"}},
        {ModalResult::Yes, true, {"2800 2070 3 7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        accept();
        kv::test::ScopedAnswers answers(ui, {c.answer});
        EXPECT_EQ(form->CanClose(), c.closes);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, question);
        // The flag stays set only when the close was cancelled.
        EXPECT_EQ(mod.SheetsModified, !c.closes);
        EXPECT_EQ(rowsOf(p.SheetsTable(), false), c.live);
        // After a cancelled close the pending change is dropped by reloading, so the next case
        // starts from the live table.
        if (!c.closes) stock.ReloadSheets();
    }
}

TEST_F(MapFilesWiring, AnOpenWarehouseWindowShowsTheAcceptedOffCutsAtOnce)
{
    auto *wh = qobject_cast<TfrmWareHouse *>(form->ShowWarehouseWindow());
    ASSERT_NE(wh, nullptr);
    wh->SetCurrentMaterial(kAllMaterials);
    TModule &mod = *form->Module();
    // The warehouse starts with no off-cuts, so every row counted afterwards comes from the
    // acceptance.
    ASSERT_EQ(mod.tblScraps->RecordCount(), 0);
    // The standard sheet the job counted is in stock: nothing to warn of.
    mod.tblSheets->AppendRecord({2800.0, 2070.0, 5.0, 7.0});
    wh->PostSheets();
    TFormSheets *w = jobWindow();
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    // Taking the off-cuts in does not change the material the window shows.
    EXPECT_EQ(wh->CurrentMaterial(), kAllMaterials);
    EXPECT_EQ(mod.tblScraps->RecordCount(), rowsOf(form->Paths().TempScrapsTable(), true).size());
    EXPECT_GT(mod.tblScraps->RecordCount(), 0);
}

TEST_F(MapFilesWiring, WithoutTheStockServiceAcceptingSaysSoAndChangesNothing)
{
    TFormSheets *w = jobWindow();
    const Paths &p = form->Paths();
    const QByteArray sheets0 = bytesOf(p.TempSheetsTable()), scraps0 = bytesOf(p.TempScrapsTable());
    // Kept so the service can be put back once the acceptance has failed.
    StockService *stock = &form->Context().stock();
    form->Context().setStock(nullptr);
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        w->ApplyAction->trigger();
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[1].kind, MsgKind::Error);
        // The confirmation comes first, then this error.
        EXPECT_EQ(answers.shown()[1].text, QStringLiteral("Ошибка при обращении к складу!"));
    }
    // Put back right after the acceptance, so the rest of the test and the teardown have the
    // service again.
    form->Context().setStock(stock);
    EXPECT_FALSE(w->Accepted());
    EXPECT_TRUE(w->ApplyAction->isEnabled());
    EXPECT_EQ(bytesOf(p.TempSheetsTable()), sheets0);
    EXPECT_EQ(bytesOf(p.TempScrapsTable()), scraps0);
}

TEST_F(MapFilesWiring, IniExportWritesTheFileAndReportsAFailure)
{
    TFormSheets *w = jobWindow();
    // Refreshes the main form's actions for the active results window, which the export needs.
    form->updateActions();
    ASSERT_TRUE(form->Action("ExportMapsIniAction")->isEnabled());
    const QString path = form->Paths().ExportFolder() + QStringLiteral("maps.ini");
    // An existing file at the chosen path, so the export must ask before replacing it.
    writeAll(path, "old contents");
    answer = path;
    {
        // The file there is replaced when the user says so.
        kv::test::ScopedAnswers yes(ui, {ModalResult::Yes});
        form->Action("ExportMapsIniAction")->trigger();
        ASSERT_EQ(yes.shown().size(), 1u);
        EXPECT_EQ(yes.shown()[0].text, kv::ReplaceFileQuestion(path));
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().title, QStringLiteral("Экспорт карт раскроя в INI - файл"));
    EXPECT_EQ(asked.back().folder, form->Paths().ExportFolder());
    EXPECT_EQ(asked.back().defaultExt, QStringLiteral("ini"));
    // The written bytes must equal the encoder's output for the same document, with materials
    // named as the materials base names them.
    EXPECT_EQ(bytesOf(path), ExportMapsToIniBytes(w->Document(), [this](int32_t c) {
                  return form->Materials().GetMaterialName(c);
              }));

    // A folder that does not exist: the write fails and only the error message is shown.
    answer = tmp.filePath(QStringLiteral("no/such/folder/maps.ini"));
    kv::test::ScopedAnswers answers(ui);
    form->Action("ExportMapsIniAction")->trigger();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, QStringLiteral("Ошибка экспорта данных!"));
}

// Choosing to save at the close question and then cancelling the save dialog
// keeps the window and its maps.
TEST_F(MapFilesWiring, CancelledSaveAtTheCloseQuestionKeepsTheWindow)
{
    TFormSheets *w = jobWindow();
    // An empty answer: the save dialog is cancelled.
    answer.clear();
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        // "Yes" to the close question followed by a cancelled dialog keeps the window and its
        // unsaved changes.
        EXPECT_FALSE(w->CloseQuery());
    }
    EXPECT_TRUE(w->Document().Modified);
    answer = form->Paths().MapsFolder() + QStringLiteral("closing.map");
    kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
    // With a file name, the same "Yes" saves and lets the window close.
    EXPECT_TRUE(w->CloseQuery());
    EXPECT_TRUE(QFile::exists(answer));
}

// Texts longer than the file's short strings (a part code of 100 characters
// from the part base, a long comment, a caption made from a long part-base
// file name) are cut in the file: the maps are saved, on the tool's road and
// on the close question's "Да", and the user is told once per save.
TEST_F(MapFilesWiring, LongTextsAreSavedCutAndToldOnce)
{
    const QString code = QString(100, QChar(0x0414));
    const QString remark = QString(300, QChar(0x043A));
    // The caption is 145 characters: 20 before the name, the 120-character name, and 5 after it.
    const QString caption = QStringLiteral("Вариант раскроя 1: \"%1.kdx\"").arg(QString(120, QChar(0x0431)));
    auto longWindow = [&] {
        TFormSheets *w = jobWindow();
        w->SetMapsCaption(caption);
        for (MapTab &t : w->Document().Tabs) {
            t.Remark = remark;
            for (MapPart &p : t.Parts) p.Title = code;
        }
        return w;
    };
    auto reopened = [&](const QString &path) {
        MapDocument doc;
        EXPECT_EQ(LoadMapsFromFile(path, doc), mlrLoaded) << path.toStdString();
        return doc;
    };
    // What the file keeps: the caption and each remark cut to 100 characters, each part code to
    // 50; the counts of tabs and parts and the sheets used are unchanged.
    auto expectCut = [&](const MapDocument &doc, const MapDocument &from) {
        EXPECT_EQ(doc.Caption, caption.left(100));
        ASSERT_EQ(doc.Tabs.size(), from.Tabs.size());
        for (size_t i = 0; i < doc.Tabs.size(); ++i) {
            EXPECT_EQ(doc.Tabs[i].Remark, remark.left(100));
            ASSERT_EQ(doc.Tabs[i].Parts.size(), from.Tabs[i].Parts.size());
            for (const MapPart &p : doc.Tabs[i].Parts) EXPECT_EQ(p.Title, code.left(50));
        }
        EXPECT_EQ(doc.UsingSheets, from.UsingSheets);
    };
    auto expectToldOnce = [](const std::vector<ShownMessage> &shown) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, MsgKind::Information);
        // Every part's code was cut, yet the code is mentioned exactly once.
        EXPECT_EQ(shown[0].text.count(QStringLiteral("код детали")), 1);
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("комментарий")));
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("заголовок окна")));
    };

    // The save tool: saved, told once; the close then has nothing to ask.
    TFormSheets *w = longWindow();
    answer = form->Paths().MapsFolder() + QStringLiteral("long.map");
    {
        kv::test::ScopedAnswers answers(ui);
        w->SaveAction->trigger();
        expectToldOnce(answers.shown());
    }
    EXPECT_FALSE(w->Document().Modified);
    expectCut(reopened(answer), w->Document());
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::No});
        // Saved already, so the close asks nothing.
        EXPECT_TRUE(w->CloseQuery());
        EXPECT_TRUE(answers.shown().empty());
    }

    // The close question: "Да" saves and closes, the notice comes once.
    TFormSheets *second = longWindow();
    // A copy taken first, because the window closes during the check.
    const MapDocument before = second->Document();
    answer = form->Paths().MapsFolder() + QStringLiteral("closing-long.map");
    {
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        EXPECT_TRUE(second->CloseQuery());
        ASSERT_EQ(answers.shown().size(), 2u);
        // The close question comes first as a warning, then the one notice about the cut texts.
        EXPECT_EQ(answers.shown()[0].kind, MsgKind::Warning);
        expectToldOnce({answers.shown()[1]});
    }
    expectCut(reopened(answer), before);
}

// The results window's font dialog takes sizes (up to 512 points) that the
// map files keep in a byte: the font is held to 255 points, and the maps
// save without a word and reopen with it.
TEST_F(MapFilesWiring, AFontLargerThanTheFileKeepsIsHeldAndTheMapsSave)
{
    TFormSheets *w = jobWindow();
    // The fake font dialog returns 300 points, more than a byte holds.
    const auto font = kv::test::ScopedSet(ui.onFont, [](QFont &f) {
        f.setPointSize(300);
        return true;
    });
    w->FontAction->trigger();
    // The font is held to 255 points at once, before any save.
    EXPECT_EQ(w->Document().Display.Font.size, 255);
    answer = form->Paths().MapsFolder() + QStringLiteral("big-font.map");
    {
        kv::test::ScopedAnswers answers(ui);
        w->SaveAction->trigger();
        // The streamed message is evaluated only when the expectation fails, that is, when there
        // is a first message to show.
        EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
    }
    EXPECT_FALSE(w->Document().Modified);
    MapDocument doc;
    ASSERT_EQ(LoadMapsFromFile(answer, doc), mlrLoaded);
    EXPECT_EQ(doc.Display.Font.size, 255);
}

} // namespace

// The program's own save windows of a results window (the map file and the
// INI export): an existing file under the name typed, with or without its
// extension, is replaced only on "Да", and "Нет" keeps it; a disk that
// fills while it is written is told and leaves the old file whole.
TEST_F(MapFilesWiring, SaveWindowsAskBeforeReplacingAndKeepTheFileOnAFullDisk)
{
    jobWindow();
    struct Road { const char *action; QString folder; const char *ext; };
    const Road roads[] = {{"SaveMapsAction", form->Paths().MapsFolder(), ".map"},
                          {"ExportMapsIniAction", form->Paths().ExportFolder(), ".ini"}};
    for (const Road &road : roads) {
        const QString target = road.folder + QStringLiteral("заказ") + QString::fromLatin1(road.ext);
        for (bool withExt : {false, true})
            for (ModalResult reply : {ModalResult::No, ModalResult::Yes}) {
                SCOPED_TRACE(std::string(road.action) + (withExt ? " with the extension" : " without")
                             + (reply == ModalResult::Yes ? ", Да" : ", Нет"));
                writeAll(target, "old contents");
                int choosers = 0;
                // The first chooser returns the name typed, with or without the extension; any
                // later one returns empty, a cancelled dialog.
                ui.onFile = [&](const FileChoice &) {
                    return choosers++ ? QString() : (withExt ? target : road.folder + QStringLiteral("заказ"));
                };
                form->updateActions();
                kv::test::ScopedAnswers answers(ui, {reply});
                form->Action(road.action)->trigger();
                ASSERT_GE(answers.shown().size(), 1u);
                // Either way the question names the file with its extension, so the extension is
                // added before the check for an existing file.
                EXPECT_EQ(answers.shown()[0].text, kv::ReplaceFileQuestion(target));
                EXPECT_EQ(bytesOf(target) == "old contents", reply == ModalResult::No);
                // After "Нет" the save window comes back once and is cancelled: two choosers;
                // after "Да", one.
                EXPECT_EQ(choosers, reply == ModalResult::No ? 2 : 1);
            }
        SCOPED_TRACE(std::string(road.action) + ", full disk");
        writeAll(target, "old contents");
        // The target path is returned for every chooser.
        ui.onFile = [&](const FileChoice &) { return target; };
        form->updateActions();
        kv::test::ScopedAnswers answers(ui, {ModalResult::Yes});
        {
            // Limits the size of files written while it is in scope, so writing the file fails
            // partway.
            const kv::test::FileSizeLimit full(200);
            form->Action(road.action)->trigger();
        }
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[1].kind, kv::MsgKind::Error);
        EXPECT_EQ(bytesOf(target), "old contents");
        // Only the target is left in the folder: no other file starting with "заказ" remains after
        // the failed write.
        EXPECT_EQ(QDir(road.folder).entryList({QStringLiteral("заказ*")}, QDir::Files),
                  QStringList{QStringLiteral("заказ") + QString::fromLatin1(road.ext)});
    }
}
