// Opening a models base of many models or many sections (the window's load:
// the file read, every record, the sections sorted), adding a model to a big
// section (the file written again) and applying a model list of many lines
// ("AutoRun\" at start-up) over a base as big. The time per model and per
// line should stay flat as they grow. Figures only.
#include "data/models/modelfiles.h"
#include "data/models/modelsview.h"
#include "data/paths.h"
#include "data/testsupport/rawmodels.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The siblings of every level in one chain, as the storage library writes
// them. A section is four elements: 40,000 sections stay within the bound.
void load(benchmark::State &state, int sections, int models)
{
    QTemporaryDir dir;
    Paths paths(dir.path());
    paths.CreateFolders();
    writeFile(paths.ModelsBaseFile(), rawmodels::make(sections, models, cfbtest::Siblings::RightChain).bytes());
    for (auto _ : state) {
        CloseModelsBase();
        ModelsBaseView view(paths);
        view.Load();
        benchmark::DoNotOptimize(view.Sections().Count());
    }
    CloseModelsBase();
    state.SetComplexityN(qint64(sections) * models);
    state.SetItemsProcessed(state.iterations() * qint64(sections) * models);
}

void BM_ModelsBaseManyModels(benchmark::State &state) { load(state, 1, int(state.range(0))); }
void BM_ModelsBaseManySections(benchmark::State &state) { load(state, int(state.range(0)), 1); }

// One model added to a section of many: the whole file is written again.
void BM_ModelAddedToManyModels(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    Paths paths(dir.path());
    paths.CreateFolders();
    writeFile(paths.ModelsBaseFile(), rawmodels::make(1, n, cfbtest::Siblings::RightChain).bytes());
    ModelsBaseView view(paths);
    view.Load();
    TmdlModelSection &section = view.Sections()[2];
    for (auto _ : state) {
        TmdlModelInfo m;
        m.Name = QStringLiteral("Новая");
        m.StreamName = QStringLiteral("Model0");
        m.CreateStream(section.ModelsStorage());
    }
    CloseModelsBase();
    state.SetComplexityN(n);
}

// A list naming every model of a base of as many, in the reverse order.
void BM_ModelListOverAsManyModels(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    TmdlModelSectionList base;
    TmdlModelSection &section = base.Add();
    for (int m = 1; m <= n; ++m) section.Models.Add().Name = rawmodels::modelName(1, m);
    QString text = QStringLiteral("[MODELS]\r\nCOUNT=%1\r\n").arg(n);
    for (int k = 1; k <= n; ++k) text += QStringLiteral("%1=\"%2\",2\r\n").arg(k).arg(rawmodels::modelName(1, n + 1 - k));
    const QString file = dir.filePath(QStringLiteral("list.kmx"));
    writeFile(file, toCp1251(text));
    for (auto _ : state) {
        QStringList missing;
        QList<int> counts;
        ApplyModelListFiles(base, {file}, missing, counts);
        benchmark::DoNotOptimize(missing.size());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * qint64(n));
}

} // namespace

BENCHMARK(BM_ModelsBaseManyModels)->RangeMultiplier(2)->Range(5000, 80000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ModelsBaseManySections)->RangeMultiplier(2)->Range(5000, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ModelAddedToManyModels)->RangeMultiplier(2)->Range(5000, 80000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ModelListOverAsManyModels)->RangeMultiplier(2)->Range(5000, 80000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
