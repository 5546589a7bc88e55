// Opening a map file of one map with many parts, in the older INI layout and
// in the binary one: the time per part should stay flat as the map grows.
// Figures only.
#include "data/maps/mapfiles.h"
#include "platform/ini.h"
#include "platform/text.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate clears anything an earlier, longer file left at this path, so the file holds
    // exactly these bytes.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// One sheet of `parts` parts with every key the older program wrote.
QByteArray olderLayout(int parts)
{
    // Builds one sheet whose DetalsCount equals `parts`. Each part i, counted from 1, then gets 13
    // keys suffixed with i: two positions, two sizes, a colour, a title and seven flags. For
    // example, parts = 2 adds DetLeft1 through BBorder1 and then DetLeft2 through BBorder2.
    QString text = QStringLiteral("[Global]\r\nCaption=Вариант\r\nSheetsCount=1\r\n\r\n[Sheet1]\r\nMatCode=7\r\n"
                                  "Width=2800\r\nHeigth=2070\r\nDetalsCount=%1\r\n")
                       .arg(parts);
    for (int i = 1; i <= parts; ++i) {
        const QString k = QString::number(i);
        for (const char *key : {"DetLeft", "DetTop"}) text += QLatin1String(key) + k + QStringLiteral("=0\r\n");
        for (const char *key : {"DetWidth", "DetHeigth"}) text += QLatin1String(key) + k + QStringLiteral("=10\r\n");
        text += QStringLiteral("DetColor") + k + QStringLiteral("=16777215\r\nDetTitle") + k + QStringLiteral("=Деталь ")
                + k + QStringLiteral("\r\n");
        for (const char *key : {"ShowTitle", "ShowDim", "ShowBorder", "LBorder", "RBorder", "TBorder", "BBorder"})
            text += QLatin1String(key) + k + QStringLiteral("=1\r\n");
    }
    // toCp1251 turns the text into bytes before it is written, and the Cyrillic titles depend on
    // that encoding.
    return toCp1251(text);
}

void BM_OlderLayoutOneMapOfManyParts(benchmark::State &state)
{
    const int parts = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.map"));
    writeFile(path, olderLayout(parts));
    for (auto _ : state) {
        TIniFile::ClearCache();   // every round reads the file anew
        MapDocument doc;
        LoadIniMaps(path, doc);
        // DoNotOptimize keeps the load's result in use, so the compiler cannot drop the call whose
        // time is measured.
        benchmark::DoNotOptimize(doc.Tabs.size());
    }
    // Together with Complexity() on the registration, N lets the library fit how the time grows
    // with the part count. A flat time per part shows up as a linear fit.
    state.SetComplexityN(parts);
    state.SetItemsProcessed(state.iterations() * parts);
}

void BM_BinaryLayoutOneMapOfManyParts(benchmark::State &state)
{
    const int parts = int(state.range(0));
    MapDocument job;
    MapTab t;
    // The sheet is 2800 by 2070, like the Width and Heigth keys of the older layout, so both
    // benchmarks describe a map of the same shape.
    t.RealWidth = 2800, t.RealHeight = 2070;
    for (int i = 0; i < parts; ++i) {
        MapPart p;
        p.Title = QStringLiteral("Деталь %1").arg(i + 1);
        p.RealWidth = p.RealHeight = 10;
        t.Parts.push_back(p);
    }
    job.Tabs.push_back(t);
    // Encoding happens once, outside the timed loop, and the bytes stay in memory. Each round
    // therefore measures only DecodeMapFile, with no file read, unlike the older layout, which
    // reads its file every round.
    const QByteArray bytes = EncodeMapFile(job);
    for (auto _ : state) {
        MapDocument doc;
        benchmark::DoNotOptimize(DecodeMapFile(bytes, doc));
    }
    state.SetComplexityN(parts);
    state.SetItemsProcessed(state.iterations() * parts);
}

} // namespace

// RangeMultiplier(10) over 1000 to 100000 gives the arguments 1000, 10000 and 100000.
BENCHMARK(BM_OlderLayoutOneMapOfManyParts)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BinaryLayoutOneMapOfManyParts)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();


BENCHMARK_MAIN();
