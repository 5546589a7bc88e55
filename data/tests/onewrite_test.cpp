// One user action over many materials, rows or keys reaches each file it
// changes once, and a kill at any of its writes (a write failing as a kill
// there would leave it) leaves every file as it was before or as it is after
// the action: the minimum stock opened and stored, the off-cut limits of
// every material with their waste deleted, the external materials base
// connected, a variant accepted into the warehouse, the off-cuts marked, a
// saved state or a catalog section deleted, the page margins and a cutting
// option normalized and set.
#include "data/datamodule.h"
#include "data/maps/mapdoc.h"
#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/accept.h"
#include "data/stock/minsheets.h"
#include "data/stock/stock.h"
#include "data/stock/whstates.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/testsupport/writeroad.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "data/tests/programfolder.h"

#include <functional>

using namespace kv;

namespace {

constexpr int kMaterials = 40;

class OneWrite : public ProgramFolderTest
{
protected:
    std::unique_ptr<MaterialsService> mats;
    std::unique_ptr<StockService> stock;

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        mats = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
        stock = std::make_unique<StockService>(*module, *settings);
        ASSERT_TRUE(stock->OpenCopies().isEmpty());
    }
    void fillMaterials()
    {
        const QString sql = "Insert into " + Query::QuotePath(paths->OwnMaterialsTable()) + " Values(?, ?)";
        for (int c = 1; c <= kMaterials; ++c) Query::Exec(sql, {QStringLiteral("Материал %1").arg(c, 3, 10, QChar('0')), c});
    }
    void fillScraps()
    {
        for (int c = 1; c <= kMaterials; ++c) {
            module->tblScraps->AppendRecord({QStringLiteral("О-%1").arg(c), 90.0, 500.0, 1.0, double(c), QDate(2026, 1, 5)});
            module->tblScraps->AppendRecord({QStringLiteral("Б-%1").arg(c), 900.0, 500.0, 2.0, double(c), QDate(2026, 1, 5)});
        }
    }
    QString listMat() const
    {
        QByteArray text = "[Materials]\r\n";
        for (int c = 0; c < kMaterials; ++c) text += toCp1251(QStringLiteral("%1=Плита %1\r\n").arg(c));
        const QString file = dir.filePath("ext/ListMat.ini");
        QDir().mkpath(dir.filePath("ext"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return file;
    }
};

MapScrap usable(int w, int h)
{
    MapScrap s;
    s.RealWidth = w, s.RealHeight = h;
    s.ScrapType = stNormalScrap;
    return s;
}

TEST_F(OneWrite, EachFileOfAnActionIsWrittenOnceAndAKillLeavesItOldOrNew)
{
    const QString quantity = Paths::FileIn(paths->SheetsFolder(), QStringLiteral("Quantity.dbf"));
    TScrapSettings limits;
    limits.CheckLength = true, limits.Length = 100, limits.DeleteWaste = 1;
    // A fresh folder for every run: the state before is made the same way.
    auto fresh = [this](const std::function<void()> &prepare) {
        return [this, prepare] {
            stock.reset();
            mats.reset();
            module.reset();
            settings.reset();
            paths.reset();
            TableStore::clearRegistry();
            QDir(dir.path()).removeRecursively();
            QDir().mkpath(dir.path());
            ProgramFolderTest::SetUp();
            mats = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
            stock = std::make_unique<StockService>(*module, *settings);
            ASSERT_TRUE(stock->OpenCopies().isEmpty());
            prepare();
            TIniFile::ClearCache();
        };
    };
    std::unique_ptr<WareHouseStates> states;
    std::unique_ptr<CatalogSectionsEdit> catalog;
    const test::WriteRoad roads[] = {
        {"minimum stock opened", fresh([this] { fillMaterials(); }),
         [this] { MakeMinSheetsTable(*paths, *mats, *settings); }, [&] { return QStringList{quantity}; }},
        {"minimum stock stored", fresh([&] {
             fillMaterials();
             MakeMinSheetsTable(*paths, *mats, *settings);
             Query::Exec("Update " + Query::QuotePath(quantity) + " q Set q.\"Quantity\"=q.\"Material\"+5");
         }),
         [&] { StoreMinSheetsTable(quantity, *settings); }, [this] { return QStringList{paths->SettingsFile()}; }},
        {"off-cut limits of every material, waste deleted", fresh([this] { fillScraps(); }),
         [&] {
             QList<int> codes;
             for (int c = 1; c <= kMaterials; ++c) codes << c;
             stock->ApplyScrapSettings(codes, limits);
         },
         [this] {
             return QStringList{paths->SettingsFile(), paths->TempScrapsTable()};
         }},
        {"external base connected", fresh([] {}), [this] { mats->ImportExternalMaterials(listMat()); },
         [this] { return QStringList{paths->ExternalMaterialsCopy()}; }},
        {"off-cuts of every material marked, the counter stored", fresh([this] {
             for (int c = 1; c <= kMaterials; ++c)
                 module->tblScraps->AppendRecord({QString(), 900.0, 500.0, 1.0, 1.0, QDate(2026, 1, 5)});
             stock->SetCurrentMaterial(1);
         }),
         [this] {
             TMarkSettings mark;
             mark.MarkNumbering = true;
             mark.MarkPrefix = QStringLiteral("К-");
             stock->MarkScraps(mark, 1);
         },
         [this] {
             return QStringList{paths->SettingsFile(), paths->TempScrapsTable()};
         }},
        {"a variant of many maps accepted, automatic codes counted", fresh([this] {
             fillScraps();
             settings->Ini().WriteBool("Default", "AutoScrapsMark", true);
             for (int c = 1; c <= kMaterials; ++c) {
                 TMarkSettings mark;
                 mark.MarkNumbering = true;
                 mark.MarkPrefix = QStringLiteral("А");
                 PackMarkSettings(settings->Ini(), MaterialSection(c), mark);
             }
         }),
         [this] {
             MapDocument doc;
             for (int c = 1; c <= kMaterials; ++c) {
                 MapTab from;   // cut from the off-cut of the material in stock
                 from.MaterialCode = c, from.RealWidth = 900, from.RealHeight = 500, from.Quantity = 1;
                 from.IsScraps = true;
                 from.SheetName = QStringLiteral("Б-%1").arg(c);
                 from.Scraps = {usable(400, 300)};
                 doc.Tabs.push_back(from);
             }
             AcceptVariant(*stock, *settings, doc, QDate(2026, 2, 1));
         },
         [this] { return QStringList{paths->SettingsFile()}; }, 1,
         [this] { return QStringList{paths->TempScrapsTable()}; }},
        {"a saved state deleted", fresh([&] {
             states = std::make_unique<WareHouseStates>(*paths);
             for (int i = 0; i < 3; ++i) states->Save(QStringLiteral("Состояние %1").arg(i));
         }),
         // The index and the state's files change in one step: the index is
         // replaced whole by a rename, with the files it lists.
         [&] { states->Delete(2); }, [] { return QStringList(); }, 1,
         [this] { return QStringList{paths->WHSaveIniFile()}; }},
        {"a catalog section deleted", fresh([&] {
             catalog.reset();   // its working copy goes with it
             QByteArray text = "[Sections]\r\n";
             for (int i = 1; i <= 5; ++i) {
                 text += toCp1251(QStringLiteral("%1=Раздел %1\r\n").arg(i));
                 text += toCp1251(QStringLiteral("[%1]\r\n1=Шкаф\r\n[%1_]\r\n1=model%1\r\n[%1_c]\r\n1=2\r\n").arg(i));
             }
             QFile f(paths->CatalogIniFile());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(text);
             f.close();
             catalog = std::make_unique<CatalogSectionsEdit>(*paths);
         }),
         [&] { catalog->Delete(QStringLiteral("3")); },
         [this] { return QStringList{paths->TempFolder() + QStringLiteral("Catalog.ini")}; }},
        {"page margins", fresh([] {}), [this] { settings->SetPageMargins(5, 6, 7, 8); },
         [this] { return QStringList{paths->SettingsFile()}; }},
        {"an option item set on a short list", fresh([this] {
             settings->Ini().WriteString(MaterialSection(4), QStringLiteral("Optim"), QStringLiteral("1,2750,2070"));
         }),
         [this] { SetOptimExSearch(settings->Ini(), MaterialSection(4), 900); },
         [this] { return QStringList{paths->SettingsFile()}; }},
    };
    for (const test::WriteRoad &r : roads) test::CheckWriteRoad(r);
    catalog.reset();
    // The last road did what it says, run through: the list normalized, the item set.
    EXPECT_EQ(UnpackOptimSettings(settings->Ini(), MaterialSection(4)).ExSearch, 900);
    EXPECT_EQ(UnpackOptimSettings(settings->Ini(), MaterialSection(4)).SheetHeight, 2070);
}

// The deletion over many materials at once deletes what one material at a
// time deleted, and leaves other materials alone.
TEST_F(OneWrite, WasteOfManyMaterialsIsWhatEachOneAloneGives)
{
    fillScraps();
    module->tblScraps->AppendRecord({QStringLiteral("Чужой"), 50.0, 50.0, 1.0, double(kMaterials + 1), QDate(2026, 1, 5)});
    TScrapSettings limits;
    limits.CheckLength = true, limits.Length = 100;
    QList<int> codes;
    for (int c = 1; c <= kMaterials; ++c) codes << c;
    EXPECT_EQ(stock->DeleteWaste(codes, limits), kMaterials);
    QStringList names;
    Query q;
    q.SetSQL("Select * from " + Query::QuotePath(paths->TempScrapsTable()) + " a");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) names << q.FieldByName("Name")->AsString();
    EXPECT_EQ(names.size(), kMaterials + 1);
    EXPECT_TRUE(names.contains(QStringLiteral("Чужой")));
    EXPECT_FALSE(names.contains(QStringLiteral("О-7")));
    EXPECT_TRUE(names.contains(QStringLiteral("Б-7")));
}

} // namespace
