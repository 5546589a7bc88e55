// The warehouse's edges walked in the running program under a real window
// manager (scripts/desktop-test.sh starts the display): a variant cut from
// off-cuts of two rows accepted with a marking too long for the code, then a
// damaged saved state offered for restoring, and a close asked by the
// window manager over an unfinished off-cut row. Every box is a real one,
// answered with the mouse.
#include "app/common/appcontext.h"
#include "app/results/formsheets.h"
#include "app/results/mapcommands.h"
#include "app/shell/mainform.h"
#include "app/stock/statesview.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/xwm.h"
#include "controls/dbgrid.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/stock.h"
#include "data/stock/whstates.h"
#include "platform/db/query.h"
#include "platform/ini.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace roadtest;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void settle(int ms = 150)
{
    QApplication::processEvents();
    QTest::qWait(ms);
}

// Every message box that comes, its text kept and its button clicked with
// the mouse: the button `press` names when it has one, else its first.
class BoxAnswers
{
public:
    BoxAnswers()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!m || m->property("kvCounted").toBool() || !m->isVisible()) return;
            m->setProperty("kvCounted", true);
            texts << m->text();
            QAbstractButton *press = m->buttons().isEmpty() ? nullptr : m->buttons().constFirst();
            for (QAbstractButton *b : m->buttons())
                if (b->text().remove(QLatin1Char('&')) == pressing) press = b;
            if (press) QTest::mouseClick(press, Qt::LeftButton);
        });
        m_timer.start(20);
    }
    QStringList texts;
    QString pressing = QStringLiteral("Да");

private:
    QTimer m_timer;
};

QStringList scrapRows(const QString &file)
{
    QStringList out;
    Query q;
    q.SetSQL("Select * from " + Query::QuotePath(file) + " a");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        out << QString("%1 %2x%3 %4")
                   .arg(q.FieldByName("Name")->AsString())
                   .arg(q.FieldByName("Length")->AsInteger())
                   .arg(q.FieldByName("Width")->AsInteger())
                   .arg(q.FieldByName("Many")->AsInteger());
    q.Close();
    out.sort();
    return out;
}

// "База сохраненных состояний склада", its first state chosen and
// "Восстановить" pressed with the mouse; true when the viewer stayed open
// (the state refused).
bool restoreFirstState(TMainForm &form)
{
    bool viewed = false, stayed = false;
    onNextModal<TfrmViewWareHouses>([&](TfrmViewWareHouses &d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        settle();
        auto *list = d.findChild<QTreeWidget *>(QStringLiteral("lvwWHs"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const QRect item = list->visualItemRect(list->topLevelItem(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        auto *restore = d.findChild<QAbstractButton *>(QStringLiteral("btnRestoreAction"));
        ASSERT_NE(restore, nullptr);
        EXPECT_TRUE(restore->isEnabled());
        QTest::mouseClick(restore, Qt::LeftButton);
        settle(600);
        stayed = d.isVisible();
        viewed = true;
        d.reject();
    });
    form.Action(QStringLiteral("WHStatesAction"))->trigger();
    settle();
    EXPECT_TRUE(viewed);
    return stayed;
}

// Every box, pictured once the window manager has framed it (into the file
// `picture` names for the n-th box), then answered with the mouse: the
// button `pressing` names when it has one, else its first.
class FramedBoxes
{
public:
    explicit FramedBoxes(std::function<QString(int n)> picture) : m_picture(std::move(picture))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!m || m->property("kvCounted").toBool() || !m->isVisible()) return;
            m->setProperty("kvCounted", true);
            EXPECT_TRUE(QTest::qWaitForWindowActive(m, 10000));
            for (int i = 0; i < 200 && !test::xFrame(m->winId()); ++i) QTest::qWait(50);
            QTest::qWait(300);
            told << m->text();
            const QString file = m_picture(int(told.size()));
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
            QAbstractButton *press = m->buttons().isEmpty() ? nullptr : m->buttons().constFirst();
            for (QAbstractButton *b : m->buttons())
                if (b->text().remove(QLatin1Char('&')) == pressing) press = b;
            // The box stands whole: the button is where the user can reach it.
            if (press) {
                EXPECT_TRUE(m->rect().contains(QRect(press->mapTo(m, QPoint()), press->size())))
                    << "the box stands " << m->width() << "x" << m->height() << ", its button out of reach";
                QTest::mouseClick(press, Qt::LeftButton);
            }
        });
        m_timer.start(50);
    }
    QStringList told;
    QString pressing;

private:
    std::function<QString(int)> m_picture;
    QTimer m_timer;
};

class DesktopStock : public DesktopProgramTest
{
};

} // namespace

TEST_F(DesktopStock, AcceptanceAcrossRowsAndADamagedStateUnderTheWindowManager)
{
    run(
        [&](TMainForm &form) {
            const Paths p(root);
            TModule &mod = *form.Module();
            auto *w = form.findChild<TfrmWareHouse *>();
            ASSERT_NE(w, nullptr);
            // Two off-cuts of one size from two acceptances, and a marking
            // whose prefix fills the whole code.
            mod.tblScraps->AppendRecord({QString(), 800.0, 600.0, 1.0, 1.0, QDate(2024, 3, 5)});
            mod.tblScraps->AppendRecord({QString(), 800.0, 600.0, 1.0, 1.0, QDate(2024, 4, 9)});
            StockService &stock = form.Context().stock();
            stock.SaveScraps();
            TIniFile &ini = form.Context().settings().Ini();
            ini.WriteBool(QStringLiteral("Default"), QStringLiteral("AutoScrapsMark"), true);
            PackMarkSettings(ini, MaterialSection(1),
                             TMarkSettings{false, QStringLiteral("ОСТАТОК-ДСП-СКЛАД-А-"), {}, 0});

            // The maps: both off-cuts cut by one map, one usable off-cut left.
            MapDocument doc;
            MapTab tab;
            tab.MaterialCode = 1;
            tab.Caption = QStringLiteral("Остаток 1");
            tab.RealWidth = 800, tab.RealHeight = 600;
            tab.IsScraps = true;
            tab.Quantity = 2;
            MapPart part;
            part.Title = QStringLiteral("Полка");
            part.RealWidth = 600, part.RealHeight = 300;
            tab.Parts = {part};
            MapScrap left;
            left.RealTop = 300;
            left.RealWidth = 800, left.RealHeight = 300;
            left.ScrapType = stNormalScrap;
            // And one whose code a map file carries with a tab in it.
            MapScrap tabbed = left;
            tabbed.RealTop = 0, tabbed.RealLeft = 600;
            tabbed.RealWidth = 200, tabbed.RealHeight = 300;
            tabbed.ScrapName = QStringLiteral("К\tЛ");
            tab.Scraps = {left, tabbed};
            doc.Tabs = {tab};
            const QString mapFile = QDir(tmp.path()).filePath(QStringLiteral("Остатки.map"));
            SaveMapsToFile(doc, mapFile);
            TFormSheets *r = OpenMapsFile(form.Context(), mapFile, &form);
            ASSERT_NE(r, nullptr);
            settle(300);

            BoxAnswers boxes;
            r->ApplyAction->trigger();
            settle(600);
            ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Принять данный вариант")));
            EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("укорочены"))) << boxes.texts[1].toStdString();
            EXPECT_FALSE(r->ApplyAction->isEnabled());
            // Both off-cuts cut up; the ones left in with codes that fit, the
            // tab kept as a blank.
            const QStringList accepted{QStringLiteral("К Л 200x300 2"), QStringLiteral("ОСТАТОК-ДСП-СКЛАД-А1 800x300 2")};
            EXPECT_EQ(scrapRows(p.TempScrapsTable()), accepted);
            stock.SaveScraps();
            EXPECT_EQ(scrapRows(p.ScrapsTable()), accepted);
            {
                // The off-cut page as the user sees it after the acceptance.
                w->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
                form.ShowWarehouseWindow();
                settle(400);
                const QString out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path());
                EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/accept-offcuts.png")));
            }

            // A state saved, then its sheets' copy cut to 20 bytes.
            WareHouseStates states(p);
            ASSERT_EQ(states.Save(QStringLiteral("после раскроя")), 1);
            {
                QFile f(states.SheetsFile(1));
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.resize(20));
            }
            mod.tblScraps->AppendRecord({QStringLiteral("Н-1"), 900.0, 500.0, 1.0, 1.0, QDate(2024, 5, 1)});
            stock.PostScraps();   // unsaved
            const QString live[] = {p.SheetsTable(), p.TempSheetsTable(), p.ScrapsTable(), p.TempScrapsTable()};
            QByteArray before[4];
            for (int i = 0; i < 4; ++i) before[i] = bytesOf(live[i]);

            EXPECT_TRUE(restoreFirstState(form));
            ASSERT_EQ(boxes.texts.size(), 3) << boxes.texts.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(boxes.texts[2].startsWith(QStringLiteral("Ошибка восстановления состояния склада.")))
                << boxes.texts[2].toStdString();
            EXPECT_TRUE(boxes.texts[2].contains(QStringLiteral("обрезан"))) << boxes.texts[2].toStdString();
            for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesOf(live[i]), before[i]) << live[i].toStdString();
            EXPECT_EQ(scrapRows(p.TempScrapsTable()).size(), 3);
            EXPECT_TRUE(mod.tblScraps->Active() && mod.tblSheets->Active());
            EXPECT_TRUE(mod.ScrapsModified);
            // Nothing asked at the end: the edit is dropped, and so are the
            // codes the maps took.
            mod.ScrapsModified = false;
            boxes.pressing = QStringLiteral("Нет");
            r->parentWidget()->close();
            settle(600);
        },
        500);
}

// The off-cut table given as a state's sheets file, and given as the sheets
// table itself before a start: "Восстановить" refuses it and the start tells
// of it, each in a real box over the program, in the program's own words;
// the stock files stay byte for byte and the program goes on.
TEST_F(DesktopStock, TheOffCutTableInTheSheetsPlaceIsToldAtRestoreAndAtStart)
{
    const QString out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path());
    FramedBoxes boxes([&](int n) {
        return QStringLiteral("%1/states-%2-%3.png")
            .arg(out)
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(n == 1 ? QStringLiteral("restore-refused") : QStringLiteral("start-refused"));
    });
    const QStringList &told = boxes.told;

    const Paths p(root);
    QByteArray offcuts;
    run(
        [&](TMainForm &form) {
            TModule &mod = *form.Module();
            mod.tblSheets->AppendRecord({2750.0, 1830.0, 5.0, 1.0});
            mod.tblScraps->AppendRecord({QStringLiteral("О-1"), 800.0, 600.0, 1.0, 1.0, QDate(2024, 3, 5)});
            StockService &stock = form.Context().stock();
            stock.SaveSheets();
            stock.SaveScraps();
            WareHouseStates states(p);
            ASSERT_EQ(states.Save(QStringLiteral("утро")), 1);
            offcuts = bytesOf(p.ScrapsTable());
            QFile f(states.SheetsFile(1));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(offcuts);
            f.close();
            const QString live[] = {p.SheetsTable(), p.TempSheetsTable(), p.ScrapsTable(), p.TempScrapsTable()};
            QByteArray before[4];
            for (int i = 0; i < 4; ++i) before[i] = bytesOf(live[i]);
            EXPECT_TRUE(restoreFirstState(form));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesOf(live[i]), before[i]) << live[i].toStdString();
            EXPECT_EQ(mod.tblSheets->RecordCount(), 1);
        },
        300);
    ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Ошибка восстановления состояния склада.")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("не является таблицей стандартных листов")));

    // The off-cut table as the sheets table itself at the next start.
    {
        QFile f(p.SheetsTable());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(offcuts);
    }
    bool sheetsOpen = true, scrapsOpen = false;
    run(
        [&](TMainForm &form) {
            sheetsOpen = form.Module()->tblSheets->Active();
            scrapsOpen = form.Module()->tblScraps->Active();
        },
        300);
    ASSERT_EQ(told.size(), 2) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(told[1], QStringLiteral("Ошибка открытия базы листов\nТаблица \"%1\" не является таблицей стандартных "
                                      "листов: лишнее поле \"NAME\".\nФайл оставлен без изменений.")
                           .arg(QDir::toNativeSeparators(p.SheetsTable())));
    EXPECT_FALSE(sheetsOpen);
    EXPECT_TRUE(scrapsOpen);
    EXPECT_EQ(bytesOf(p.SheetsTable()), offcuts);
}

// An off-cut row holding only a date, typed and left: the close the window
// manager asks for (the frame's button) is not held by it. The real box asks
// whether to give the row up; "Нет" keeps the program and the row, "Да"
// closes the program, and nothing of the row reaches the stock.
TEST_F(DesktopStock, AnOffCutRowOfADateAloneNeverHoldsACloseAskedByTheWindowManager)
{
    const QString out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path());
    FramedBoxes boxes([&](int n) { return QStringLiteral("%1/closing-row-%2.png").arg(out).arg(n); });
    boxes.pressing = QStringLiteral("Нет");
    const QStringList &told = boxes.told;

    const Paths p(root);
    QByteArray saved;
    bool closedByTheFrame = false;
    run(
        [&](TMainForm &form) {
            TModule &mod = *form.Module();
            mod.tblScraps->AppendRecord({QStringLiteral("О-1"), 800.0, 600.0, 1.0, 1.0, QDate(2024, 3, 5)});
            form.Context().stock().SaveScraps();
            saved = bytesOf(p.ScrapsTable());
            auto *w = qobject_cast<TfrmWareHouse *>(form.ShowWarehouseWindow());
            ASSERT_NE(w, nullptr);
            w->findChild<QTabWidget *>(QStringLiteral("pcWareHouse"))->setCurrentIndex(1);
            settle();
            auto *grid = w->findChild<TExDBGrid *>(QStringLiteral("dbgScraps"));
            ASSERT_NE(grid, nullptr);
            grid->setFocus();
            mod.tblScraps->Last();
            pressKey(grid, Qt::Key_Down);
            ASSERT_EQ(mod.tblScraps->State(), DataSetState::Insert);
            grid->SetSelectedIndex(5);
            typeText(grid, QStringLiteral("05.03.2024"));
            settle();
            test::XWindowManager wm;
            ASSERT_TRUE(wm.ready());
            // "Нет": the program stays with the row where it was typed.
            wm.close(form.winId());
            EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 20000));
            settle(400);
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(mod.tblScraps->State(), DataSetState::Insert);
            // "Да": the row is given up and the program closes.
            boxes.pressing = QStringLiteral("Да");
            wm.close(form.winId());
            closedByTheFrame = QTest::qWaitFor([&] { return !form.isVisible(); }, 20000);
        },
        300);
    EXPECT_TRUE(closedByTheFrame);
    ASSERT_EQ(told.size(), 2) << told.join(QStringLiteral(" | ")).toStdString();
    for (const QString &t : told) {
        EXPECT_TRUE(t.startsWith(QStringLiteral("Необходимо указать значение поля \"Длина\"."))) << t.toStdString();
        EXPECT_TRUE(t.endsWith(QStringLiteral("Отменить изменения в этой строке и продолжить закрытие?")))
            << t.toStdString();
    }
    EXPECT_EQ(bytesOf(p.ScrapsTable()), saved);
}
