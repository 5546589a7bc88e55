// A warehouse of many materials (a supplier's external base holds
// thousands), through the services the windows call: connecting the external
// base at start-up, opening and storing "Минимум листов", and "Параметры" of
// the off-cuts on "<все материалы>". A figure, nothing is asserted; the goal
// is 0.3 s or less at 1,000 materials, and ten times the materials in at
// most twelve times the time.
//   kv_materials_bench [--benchmark_filter=...]
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/minsheets.h"
#include "data/stock/stock.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;

namespace {

// A program folder whose own materials base, settings file (the options of
// every material) and off-cut stock hold `n` materials, as a workshop's
// installation does after some years.
struct Warehouse
{
    QTemporaryDir dir;
    test::FakeUi ui;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<MaterialsService> mats;
    std::unique_ptr<StockService> stock;
    QString listMat;

    explicit Warehouse(int n)
    {
        paths = std::make_unique<Paths>(dir.path());
        paths->CreateFolders();
        settings = std::make_unique<Settings>(paths->SettingsFile());
        module = std::make_unique<TModule>(paths.get(), settings.get());
        module->EnsureTables();
        // The settings as they stand after the options of every material were set once.
        QByteArray ini = "[Default]\r\nVersion=2\r\n";
        QByteArray list = "[Materials]\r\n";
        DbfFile own = DbfFile::read(paths->OwnMaterialsTable(), nullptr, false);
        DbfFile scraps = DbfFile::read(paths->ScrapsTable(), nullptr, false);
        for (int c = 1; c <= n; ++c) {
            ini += toCp1251(QStringLiteral("[Material%1]\r\nMark=0,,,0,\r\nScrap=1,200,1,100,0,0,0,0,0,0,0,0\r\n"
                                           "Optim=1,0,0,0,1,1,1,,0,0,0\r\nWH=%2\r\n")
                                .arg(c)
                                .arg(c % 7));
            list += toCp1251(QStringLiteral("%1=Плита поставщика %1\r\n").arg(c));
            own.rows << DbfRow{false, {QStringLiteral("ЛДСП %1").arg(c, 5, 10, QChar('0')), c}};
            // Two off-cuts a material, one of them waste under the limits below.
            scraps.rows << DbfRow{false, {QStringLiteral("О-%1").arg(c), 90.0, 500.0, 1.0, double(c), QDate(2026, 1, 5)}};
            scraps.rows << DbfRow{false, {QStringLiteral("Б-%1").arg(c), 900.0, 500.0, 2.0, double(c), QDate(2026, 1, 5)}};
        }
        writeFile(paths->SettingsFile(), ini);
        QDir().mkpath(dir.filePath("ext"));
        listMat = dir.filePath("ext/ListMat.ini");
        writeFile(listMat, list);
        own.write(paths->OwnMaterialsTable());
        scraps.write(paths->ScrapsTable());
        TableStore::clearRegistry();
        TIniFile::ClearCache();
        mats = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
        stock = std::make_unique<StockService>(*module, *settings);
        if (!stock->OpenCopies().isEmpty()) std::abort();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }
    QList<int> codes(int n) const
    {
        QList<int> out;
        for (int c = 1; c <= n; ++c) out << c;
        return out;
    }
};

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_ConnectExternalBase(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    for (auto _ : state)
        if (!w.mats->ImportExternalMaterials(w.listMat)) state.SkipWithError("import failed");
}
BENCHMARK(BM_ConnectExternalBase)->Apply(sizes);

void BM_MinSheetsOpen(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MakeMinSheetsTable(*w.paths, *w.mats, *w.settings));
}
BENCHMARK(BM_MinSheetsOpen)->Apply(sizes);

void BM_MinSheetsOk(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    const QString table = MakeMinSheetsTable(*w.paths, *w.mats, *w.settings);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Query::Exec("Update " + Query::QuotePath(table) + " q Set q.\"Quantity\"=?", {++round % 9 + 1});
        state.ResumeTiming();
        StoreMinSheetsTable(table, *w.settings);
    }
}
BENCHMARK(BM_MinSheetsOk)->Apply(sizes);

void BM_ScrapParametersOfAllMaterials(benchmark::State &state)
{
    const int n = int(state.range(0));
    Warehouse w(n);
    TScrapSettings limits;
    limits.CheckLength = true, limits.Length = 100, limits.DeleteWaste = 1;
    int round = 0;
    for (auto _ : state) {
        limits.Length = 100 + ++round % 2;   // a change every time
        w.stock->ApplyScrapSettings(w.codes(n), limits);
    }
}
BENCHMARK(BM_ScrapParametersOfAllMaterials)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    // The UI service answers no question here; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
