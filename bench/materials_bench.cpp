// A warehouse of many materials (a supplier's external base holds
// thousands), along the roads a user takes: connecting the external base at
// start-up, importing it, opening "Минимум листов" and closing it with OK, and
// "Параметры" of the off-cuts on "<все материалы>" in the warehouse window
// (the windows themselves, offscreen, every dialog answered). A figure,
// nothing is asserted; the goal is 0.3 s or less at 1,000 materials, and ten
// times the materials in at most twelve times the time.
//   kv_materials_bench [--benchmark_filter=...]
#include "app/common/appcontext.h"
#include "app/stock/minsheets.h"
#include "app/stock/warehouse.h"
#include "controls/dbgrid.h"
#include "controls/spinedit.h"
#include "data/datamodule.h"
#include "data/materials/borders.h"
#include "data/materials/materials.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/stock.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"
#include "platform/text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
}

// A program folder whose own materials base, settings file (the options of
// every material) and off-cut stock hold `n` materials, as a workshop's
// installation does after some years, with the services and the context the
// windows take.
struct Warehouse
{
    QTemporaryDir dir;
    test::FakeUi ui;
    std::unique_ptr<Paths> paths;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<MaterialsService> mats;
    std::unique_ptr<BordersService> borders;
    std::unique_ptr<StockService> stock;
    std::unique_ptr<AppContext> ctx;
    QString listMat;

    // `withOptions` false: a base just connected, no material has options yet.
    explicit Warehouse(int n, bool withOptions = true)
    {
        paths = std::make_unique<Paths>(dir.path());
        paths->CreateFolders();
        settings = std::make_unique<Settings>(paths->SettingsFile());
        module = std::make_unique<TModule>(paths.get(), settings.get());
        module->EnsureTables();
        // The settings as they stand after the options of every material were set once.
        QDir().mkpath(dir.filePath("ext"));
        QByteArray ini = "[Default]\r\nVersion=2\r\n";
        ini += toCp1251(QStringLiteral("[MatBaseChange]\r\nBaseType=1\r\nBasePath=%1\r\n")
                            .arg(QDir::toNativeSeparators(dir.filePath("ext"))));
        QByteArray list = "[Materials]\r\n";
        DbfFile own = DbfFile::read(paths->OwnMaterialsTable(), nullptr, false);
        DbfFile scraps = DbfFile::read(paths->ScrapsTable(), nullptr, false);
        for (int c = 1; c <= n; ++c) {
            if (withOptions)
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
        listMat = dir.filePath("ext/ListMat.ini");
        writeFile(listMat, list);
        own.write(paths->OwnMaterialsTable());
        scraps.write(paths->ScrapsTable());
        TableStore::clearRegistry();
        TIniFile::ClearCache();
        mats = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
        borders = std::make_unique<BordersService>(*paths, *settings);
        stock = std::make_unique<StockService>(*module, *settings);
        ctx = std::make_unique<AppContext>(*paths, *settings, *module, ui);
        ctx->setMaterials(mats.get());
        ctx->setBorders(borders.get());
        ctx->setStock(stock.get());
        if (!stock->OpenCopies().isEmpty()) std::abort();
        // The program has read its settings file long before any of these roads.
        (void)settings->Get(key::BaseType);
    }
    ~Warehouse()
    {
        ctx.reset();
        stock.reset();
        TableStore::clearRegistry();
        TIniFile::ClearCache();
    }
};

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The start-up stage "Подключение внешней базы материалов": the base named
// in the settings is found and its list copied into "Materials.dbf".
void BM_ConnectExternalBaseAtStartUp(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    for (auto _ : state) {
        w.mats->ConnectAtStartup();
        if (!w.mats->UsesExternalBase()) state.SkipWithError("not connected");
    }
}
BENCHMARK(BM_ConnectExternalBaseAtStartUp)->Apply(sizes);

// "ListMat.ini" into "Materials.dbf" (what the base switch and the start-up run).
void BM_ImportExternalBase(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    for (auto _ : state)
        if (!w.mats->ImportExternalMaterials(w.listMat)) state.SkipWithError("import failed");
}
BENCHMARK(BM_ImportExternalBase)->Apply(sizes);

// "Минимум листов" opened: the table of every material made and shown in the grid.
void BM_MinSheetsOpen(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    for (auto _ : state) {
        auto f = std::make_unique<TfrmMinSheetsQuantity>(*w.ctx);
        f->show();
        QApplication::processEvents();
        if (!f->IsReady()) state.SkipWithError("the dialog has no table");
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MinSheetsOpen)->Apply(sizes);

// "&Да" of "Минимум листов" after every row got a new minimum ("&Количество"
// over all rows): the minimum of every material stored. `firstTime`: on a
// base just connected, every minimum goes into a section of its own, new.
void minSheetsOk(benchmark::State &state, bool firstTime)
{
    Warehouse w(int(state.range(0)), !firstTime);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (firstTime) {
            QFile::remove(w.paths->SettingsFile());
            TIniFile::ClearCache();
        }
        auto f = std::make_unique<TfrmMinSheetsQuantity>(*w.ctx);
        f->show();
        Query::Exec("Update " + Query::QuotePath(f->tblQuantity->FullPath()) + " q Set q.\"Quantity\"=?",
                    {++round % 9 + 1});
        f->tblQuantity->Refresh();
        state.ResumeTiming();
        f->bbOkClick();
        state.PauseTiming();
        if (f->result() != QDialog::Accepted) state.SkipWithError("OK refused");
        f.reset();
        state.ResumeTiming();
    }
}
void BM_MinSheetsOk(benchmark::State &state) { minSheetsOk(state, false); }
BENCHMARK(BM_MinSheetsOk)->Apply(sizes);
void BM_MinSheetsOkFirstTime(benchmark::State &state) { minSheetsOk(state, true); }
BENCHMARK(BM_MinSheetsOkFirstTime)->Apply(sizes);

// "Параметры" on "<все материалы>" in the warehouse window: equal off-cuts
// merged, the dialog answered with a length limit and waste deletion, the
// limits stored for every material and the waste of every material deleted.
void BM_ScrapParametersOfAllMaterials(benchmark::State &state)
{
    Warehouse w(int(state.range(0)));
    auto house = std::make_unique<TfrmWareHouse>(*w.ctx);
    house->show();
    QApplication::processEvents();
    house->SetCurrentMaterial(kAllMaterials);
    int round = 0;
    w.ui.onModal = test::AsShown([&](QDialog &d) {
        d.findChild<QCheckBox *>(QStringLiteral("chbLength"))->setChecked(true);
        d.findChild<TExSpinEdit *>(QStringLiteral("seWidth"))->setValue(100 + round % 2);   // a change every time
        d.findChild<QCheckBox *>(QStringLiteral("cbxDelScraps"))->setChecked(true);
        d.findChild<QPushButton *>(QStringLiteral("bbOk"))->click();
    });
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        w.stock->ReloadScraps();   // the waste is back for every round
        state.ResumeTiming();
        house->ScrapsParamsActionExecute();
    }
}
BENCHMARK(BM_ScrapParametersOfAllMaterials)->Apply(sizes);

// The warehouse window opened as the main window opens it at start-up, its
// stored material the last of the list: the navigator filled and turned to
// that material, the window shown and painted.
void BM_WarehouseOpensOnTheLastMaterial(benchmark::State &state)
{
    const int n = int(state.range(0));
    Warehouse w(n);
    w.settings->Ini().WriteInteger(QStringLiteral("Scraps_Window"), QStringLiteral("Material"), n);
    for (auto _ : state) {
        auto house = std::make_unique<TfrmWareHouse>(*w.ctx);
        house->show();
        QApplication::processEvents();
        if (house->CurrentMaterial() != n) std::abort();
        state.PauseTiming();
        house.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WarehouseOpensOnTheLastMaterial)->Apply(sizes);

} // namespace
