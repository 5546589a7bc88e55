// One user action over many materials reaches each file it changes once, and
// a kill at any of its writes (a write failing as a kill there would leave
// it) leaves every file as it was before or as it is after the action: the
// minimum stock opened and stored, the off-cut limits of every material with
// their waste deleted, the external materials base connected.
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/minsheets.h"
#include "data/stock/stock.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "platform/testsupport/scoped.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "data/tests/programfolder.h"

#include <cerrno>
#include <functional>

using namespace kv;

namespace {

constexpr int kMaterials = 40;

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() ||
           (QFileInfo::exists(a) && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath());
}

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

struct Road
{
    const char *what;
    std::function<void()> prepare;   // the state before, made anew for every run
    std::function<void()> act;       // the action; a failure may raise or be told
    std::function<QStringList()> files;
};

// The files of a road as their bytes.
QList<QByteArray> snapshot(const QStringList &files)
{
    QList<QByteArray> out;
    for (const QString &f : files) out << bytesOf(f);
    return out;
}

TEST_F(OneWrite, EachFileOfAnActionIsWrittenOnceAndAKillLeavesItOldOrNew)
{
    const QString quantity = [&] { return Paths::FileIn(paths->SheetsFolder(), QStringLiteral("Quantity.dbf")); }();
    TScrapSettings limits;
    limits.CheckLength = true, limits.Length = 100, limits.DeleteWaste = 1;
    const Road roads[] = {
        {"minimum stock opened", [this] { fillMaterials(); },
         [this] { MakeMinSheetsTable(*paths, *mats, *settings); },
         [&] { return QStringList{quantity}; }},
        {"minimum stock stored",
         [&] {
             fillMaterials();
             MakeMinSheetsTable(*paths, *mats, *settings);
             Query::Exec("Update " + Query::QuotePath(quantity) + " q Set q.\"Quantity\"=q.\"Material\"+5");
         },
         [&] { StoreMinSheetsTable(quantity, *settings); },
         [this] { return QStringList{paths->SettingsFile()}; }},
        {"off-cut limits of every material, waste deleted",
         [this] { fillScraps(); },
         [&] {
             QList<int> codes;
             for (int c = 1; c <= kMaterials; ++c) codes << c;
             stock->ApplyScrapSettings(codes, limits);
         },
         [this] { return QStringList{paths->SettingsFile(), paths->TempScrapsTable()}; }},
        {"external base connected", [] {},
         [this] { mats->ImportExternalMaterials(listMat()); },
         [this] { return QStringList{paths->ExternalMaterialsCopy()}; }},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.what);
        // A fresh folder for every run: the state before is made the same way.
        auto start = [&] {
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
            r.prepare();
            TIniFile::ClearCache();
        };
        start();
        const QStringList files = r.files();
        const QList<QByteArray> before = snapshot(files);
        QHash<QString, int> writes;
        {
            const auto hook = test::ScopedHook(&SetWriteErrorHook, [&](const QString &p) {
                for (const QString &f : files)
                    if (sameFile(p, f)) ++writes[f];
                return 0;
            });
            r.act();
        }
        const QList<QByteArray> after = snapshot(files);
        for (int i = 0; i < files.size(); ++i) {
            EXPECT_NE(before[i], after[i]) << files[i].toStdString() << " unchanged";
            EXPECT_EQ(writes.value(files[i]), 1) << files[i].toStdString();
        }
        // The n-th write of the action fails, n = 1, 2, ...: each file is whole,
        // the one before or the one after, and the action's failure is raised
        // or told, never taken for success by the file.
        for (int failAt = 1;; ++failAt) {
            start();
            int n = 0;
            bool failed = false;
            {
                const auto hook = test::ScopedHook(&SetWriteErrorHook, [&](const QString &p) {
                    bool ours = false;
                    for (const QString &f : files) ours = ours || sameFile(p, f);
                    if (!ours || ++n != failAt) return 0;
                    failed = true;
                    return EIO;
                });
                try {
                    r.act();
                } catch (const Error &) {
                }
            }
            const QList<QByteArray> now = snapshot(files);
            for (int i = 0; i < files.size(); ++i)
                EXPECT_TRUE(now[i] == before[i] || now[i] == after[i])
                    << files[i].toStdString() << " is neither old nor new after write " << failAt << " failed";
            if (!failed) break;
            ASSERT_LT(failAt, 10);
        }
    }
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
