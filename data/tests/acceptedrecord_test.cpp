// The list of accepted variants against the stock after every road that
// changes the stock: a variant is noted exactly while the stock holds what
// its acceptance took out, so "Принять" warns of a second acceptance exactly
// when one would take the same stock out twice.
#include "data/datamodule.h"
#include "data/paths.h"
#include "data/recovery.h"
#include "data/settings.h"
#include "data/stock/accept.h"
#include "data/stock/acceptedmaps.h"
#include "data/stock/stock.h"
#include "data/stock/whstates.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

const QDate kDay(2025, 6, 2);

// A program on a folder, made again as a new start makes it.
class Record : public ::testing::Test
{
public:
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<StockService> stock;

    void SetUp() override { start(); }
    void TearDown() override { stop(); }
    void stop()
    {
        stock.reset();
        module.reset();
        settings.reset();
        paths.reset();
        TableStore::clearRegistry();
        TIniFile::ClearCache();
    }
    void start()
    {
        stop();
        paths = std::make_unique<Paths>(dir->path());
        paths->CreateFolders();
        RecoverProgramFolder(*paths);
        settings = std::make_unique<Settings>(paths->SettingsFile());
        module = std::make_unique<TModule>(paths.get(), settings.get());
        module->EnsureTables();
        stock = std::make_unique<StockService>(*module, *settings);
        ASSERT_TRUE(stock->OpenCopies().isEmpty());
    }

    // Each variant takes one of the standard sheets of its own size.
    static MapDocument variant(int n)
    {
        MapDocument doc;
        MapTab t;
        t.MaterialCode = 7;
        t.RealWidth = 2000 + n, t.RealHeight = 1000;
        t.Quantity = 1;
        doc.Tabs.push_back(t);
        doc.UsingSheets.Add(7, 2000 + n, 1000, 4, 5);
        doc.RunId = QStringLiteral("run-%1").arg(n);
        return doc;
    }
    void accept(int n, int minute)
    {
        MapDocument doc = variant(n);
        AcceptVariant(*stock, *settings, doc, kDay);
        stock->NoteAcceptance(doc, QStringLiteral("%1.map").arg(n), QDateTime(kDay, QTime(10, minute)));
    }
    // Whether the stock table holds what variant n took out.
    bool taken(int n)
    {
        Table t;
        t.SetFile(paths->SheetsTable());
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("LENGTH"))->AsInteger() == 2000 + n)
                return t.FieldByName(QStringLiteral("MANY"))->AsInteger() == 4;
        return false;
    }
    bool noted(int n) { return stock->FindAcceptance(variant(n)).has_value(); }
    // The working copies as the warehouse has them (saved or not) hold what
    // variant n took: a waiting acceptance counts as noted too.
    bool inCopies(int n)
    {
        Table &t = *module->tblSheets;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("LENGTH"))->AsInteger() == 2000 + n)
                return t.FieldByName(QStringLiteral("MANY"))->AsInteger() == 4;
        return false;
    }
    WareHouseStates states() { return WareHouseStates(*paths); }
    void restore(int number)
    {
        WareHouseStates s(*paths);
        ASSERT_TRUE(RestoreWareHouseState(
            *stock, s, number, [](const QString &) { return StockAnswer::No; },
            [] { return std::optional<QString>(); }));
    }
    void saveBoth()
    {
        stock->SaveSheets();
        stock->SaveScraps();
    }
    // "Нет" to both questions at closing: the edits are dropped.
    void discard()
    {
        ASSERT_TRUE(stock->CloseQuery([](const QString &) { return StockAnswer::No; }, {}));
    }
};

TEST_F(Record, FollowsEveryRoadThatChangesTheStock)
{
    struct Case
    {
        const char *road;
        std::function<void(Record &)> run;
    };
    const QList<Case> cases = {
        {"accepted and saved",
         [](Record &r) {
             r.accept(1, 0);
             r.saveBoth();
         }},
        {"accepted and given up at closing",
         [](Record &r) {
             r.accept(1, 0);
             r.discard();
         }},
        {"accepted, the program ended without saving",
         [](Record &r) {
             r.accept(1, 0);
             r.start();
         }},
        {"accepted, saved, a new start",
         [](Record &r) {
             r.accept(1, 0);
             r.saveBoth();
             r.start();
         }},
        {"accepted, saved, a state saved before restored",
         [](Record &r) {
             r.states().Save(QStringLiteral("до"), QDateTime(kDay, QTime(9, 0)));
             r.accept(1, 0);
             r.saveBoth();
             r.restore(1);
         }},
        {"accepted, saved, a state saved after restored",
         [](Record &r) {
             r.accept(1, 0);
             r.saveBoth();
             r.states().Save(QStringLiteral("после"), QDateTime(kDay, QTime(11, 0)));
             r.accept(2, 30);
             r.saveBoth();
             r.restore(1);
         }},
        {"a state saved with the acceptance unsaved, then restored",
         [](Record &r) {
             r.accept(1, 0);
             WareHouseStates s = r.states();
             // "Нет" to saving first: the state is the stock without the variant.
             ASSERT_EQ(SaveWareHouseState(
                           *r.stock, s, [](const QString &) { return StockAnswer::No; },
                           [] { return std::optional<QString>(QStringLiteral("без")); }),
                       1);
             r.saveBoth();
             r.restore(1);
         }},
        {"restored, then a new start",
         [](Record &r) {
             r.states().Save(QStringLiteral("до"), QDateTime(kDay, QTime(9, 0)));
             r.accept(1, 0);
             r.saveBoth();
             r.restore(1);
             r.start();
         }},
        {"a state of an earlier version (no list of its own) saved before the acceptance",
         [](Record &r) {
             r.states().Save(QStringLiteral("до"), QDateTime(kDay, QTime(9, 0)));
             QFile::remove(r.states().RecordFile(1));
             r.accept(1, 0);
             r.accept(2, 30);
             r.saveBoth();
             r.restore(1);
         }},
        {"a state of an earlier version saved between two acceptances",
         [](Record &r) {
             r.accept(1, 0);
             r.saveBoth();
             r.states().Save(QStringLiteral("между"), QDateTime(kDay, QTime(10, 15)));
             QFile::remove(r.states().RecordFile(1));
             r.accept(2, 30);
             r.saveBoth();
             r.restore(1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        stop();
        dir = std::make_unique<QTemporaryDir>();
        start();
        for (int n : {1, 2}) module->tblSheets->AppendRecord({double(2000 + n), 1000.0, 5.0, 7.0});
        stock->PostSheets();
        saveBoth();
        c.run(*this);
        for (int n : {1, 2}) {
            SCOPED_TRACE(n);
            // What the stock holds, saved or waiting in the working copies.
            EXPECT_EQ(noted(n), taken(n) || inCopies(n));
        }
    }
}

// The list of accepted variants goes with the state: deleting the state
// deletes it, and a state saved whole has it.
TEST_F(Record, AStateKeepsTheListAsItWasWithItsStock)
{
    accept(1, 0);
    saveBoth();
    WareHouseStates s = states();
    const int n = s.Save(QStringLiteral("с вариантом"));
    QFile own(s.RecordFile(n));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), AcceptedVariants(paths->AcceptedMapsFile()).Bytes());
    own.close();
    s.Delete(n);
    EXPECT_FALSE(QFileInfo::exists(s.RecordFile(n)));
    EXPECT_TRUE(s.Sections().isEmpty());
}

}   // namespace
