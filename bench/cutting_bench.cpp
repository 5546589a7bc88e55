// A workshop's whole job along the road a user takes: the part base open,
// "Разложить" with "Использовать базу остатков" and the counted standard
// sheets of "База листов", to the results window holding every map and the
// statistics shown; the program at rest afterwards; and "Открыть карты
// раскроя" on map files of many tabs. The real program runs offscreen, every
// dialog answered. A figure, nothing is asserted; the goal is the engine's
// own time plus a few seconds at 3,000 parts on 300 materials, three times
// the job in at most about three times the time, and a map file opened as
// fast per tab as the job shows its maps.
//   kv_cutting_bench [--benchmark_filter=...]
#include "app/common/mdichild.h"
#include "app/cutting/jobresults.h"
#include "app/cutting/launch.h"
#include "app/cutting/raskroyoptions.h"
#include "app/partbase/raskroygroup.h"
#include "app/results/formsheets.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/testsupport/workshop.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"
#include "platform/testsupport/fakeui.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <time.h>

using namespace kv;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A program folder holding the workshop, made once per size.
struct Folder
{
    QTemporaryDir dir;
    kvtest::Workshop shop;

    Folder(int materials, int parts)
    {
        PrepareProgramFolder(dir.path());
        {
            Paths paths(dir.path());
            Settings settings(paths.SettingsFile());
            TModule module(&paths, &settings);
            module.EnsureTables();
            shop = kvtest::MakeWorkshop(paths, settings.Ini(), materials, parts);
        }
        TableStore::clearRegistry();
        TIniFile::ClearCache();
    }
    QString root() const { return dir.path(); }
};

// The program started on the folder, `road` walked inside it, then closed
// as the user closes it (the maps not saved).
void runProgram(const Folder &f, test::FakeUi &ui, const std::function<void(TMainForm &)> &road)
{
    ui.onMessage = [](const ShownMessage &m) {
        return m.text.contains(QStringLiteral("Сохранить?")) ? ModalResult::No : ModalResult::Ok;
    };
    StartOptions opt;
    opt.root = f.root();
    opt.ui = &ui;
    opt.instead = [&](TMainForm &form) {
        form.resize(1200, 800);
        road(form);
    };
    RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt);
    TableStore::clearRegistry();
    TIniFile::ClearCache();
}

// "Разложить" on the open part base; the options as the settings hold them.
TFormSheets *cut(TMainForm &form, test::FakeUi &ui)
{
    ui.onModal = [](QDialog &d) {
        if (auto *o = qobject_cast<TfrmRaskroyOptions *>(&d)) {
            o->OkAction->trigger();
            return o->result();
        }
        return int(QDialog::Accepted);   // the statistics
    };
    form.Action(QStringLiteral("CuttingAction"))->trigger();
    TFormSheets *last = nullptr;
    for (TMdiChild *c : form.Children())
        if (auto *r = qobject_cast<TFormSheets *>(c)) last = r;
    return last;
}

// The maps' parts against the part base: what the user must find whole.
bool whole(const TFormSheets *r, const kvtest::Workshop &shop)
{
    if (!r) return false;
    double area = 0;
    for (const MapTab &t : r->Document().Tabs)
        for (const MapPart &p : t.Parts) area += double(p.Area()) * t.Quantity;
    return r->PageCount() == int(r->Document().Tabs.size()) && std::abs(area - shop.area) < 0.5;
}

// An iteration that went wrong ends the benchmark with the reason and the
// last message the program showed.
bool skipped(benchmark::State &state, const test::FakeUi &ui, const QString &failed)
{
    if (failed.isEmpty()) return false;
    const QString last = ui.shown.empty() ? QString() : ui.shown.back().text;
    state.SkipWithError((failed + QStringLiteral(" (") + last + QStringLiteral(")")).toStdString().c_str());
    return true;
}

// Materials and parts of the jobs: the workshop's and a third of it, each
// also on a third of the materials.
void jobSizes(benchmark::internal::Benchmark *b)
{
    for (const int parts : {1000, 3000})
        for (const int materials : {100, 300}) b->Args({materials, parts});
    b->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
}

// The whole road: job -> results window with every tab (and the statistics).
void BM_JobToResultsWindow(benchmark::State &state)
{
    const int materials = int(state.range(0)), parts = int(state.range(1));
    Folder f(materials, parts);
    test::FakeUi ui;
    int maps = 0;
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString failed;
        runProgram(f, ui, [&](TMainForm &form) {
            if (!form.OpenGroupWindow(f.shop.header)) {
                failed = QStringLiteral("the part base did not open");
                return;
            }
            QElapsedTimer clock;
            clock.start();
            state.ResumeTiming();
            TFormSheets *r = cut(form, ui);
            state.PauseTiming();
            wall += clock.nsecsElapsed() / 1e9;
            if (!whole(r, f.shop)) failed = QStringLiteral("the maps do not hold the part base");
            else maps = r->PageCount();
        });
        if (!skipped(state, ui, failed)) state.ResumeTiming();
    }
    state.counters["maps"] = maps;
    state.counters["s/1000 maps"] = maps ? wall / state.iterations() / maps * 1000 : 0;
}
BENCHMARK(BM_JobToResultsWindow)->Apply(jobSizes);

// The engine's own time: the same job through the same driver, its maps
// counted and dropped instead of shown.
class CountingResults : public IJobResults
{
public:
    QWidget *ResultsWidget() override { return &m_widget; }
    void AttachJob(TRaskroyJob *) override {}
    void BeginRun(int, const kv::engine::TDisplaySwitches &) override {}
    void EndRun() override {}
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetProgress(int64_t, int64_t) override {}
    void SetStatusText(const QString &) override {}
    int TabCount() override { return maps; }
    void AddMapTab(const QString &, int, const kv::engine::TSheetsList &map, const kv::engine::TDetalsList &parts,
                   int, const QString &) override
    {
        ++maps;
        for (const kv::engine::TDetalHandle &h : map.Detals)
            if (const kv::engine::TDetal *d = parts.Items(h.DetalIndex))
                area += double(d->Length) * d->Width * map.Quantity;
    }
    void CloseWindow() override {}
    TUsingSheets &UsingSheets() override { return m_sheets; }
    void SetJobMaterials(const std::vector<int> &) override {}
    void SetMapsCaption(const QString &) override {}
    void ShowStatistics() override {}

    int maps = 0;
    double area = 0;

private:
    QWidget m_widget;
    TUsingSheets m_sheets;
};

void BM_JobWithoutWindow(benchmark::State &state)
{
    const int materials = int(state.range(0)), parts = int(state.range(1));
    Folder f(materials, parts);
    test::FakeUi ui;
    int maps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString failed;
        runProgram(f, ui, [&](TMainForm &form) {
            auto *group = qobject_cast<TfrmRaskroyGroup *>(form.OpenGroupWindow(f.shop.header));
            if (!group) {
                failed = QStringLiteral("the part base did not open");
                return;
            }
            ui.onModal = [](QDialog &d) {
                auto *o = qobject_cast<TfrmRaskroyOptions *>(&d);
                if (o) o->OkAction->trigger();
                return o ? o->result() : int(QDialog::Accepted);
            };
            CountingResults results;
            RaskroyGroupData data;
            data.window = group;
            data.caption = group->windowTitle();
            data.rows = PartRowsOf(group->Document());
            data.createResults = [&]() -> IJobResults * { return &results; };
            int counter = 0;
            state.ResumeTiming();
            RaskroyGroup(form.Context(), std::move(data), counter);
            state.PauseTiming();
            if (std::abs(results.area - f.shop.area) > 0.5) failed = QStringLiteral("the maps do not hold the part base");
            maps = results.maps;
        });
        if (!skipped(state, ui, failed)) state.ResumeTiming();
    }
    state.counters["maps"] = maps;
}
BENCHMARK(BM_JobWithoutWindow)->Apply(jobSizes);

// The program at rest with the maps of the job open: processor time over
// two seconds of its message loop.
void BM_IdleWithTheMapsOpen(benchmark::State &state)
{
    Folder f(int(state.range(0)), int(state.range(1)));
    test::FakeUi ui;
    double busy = 0;
    int maps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runProgram(f, ui, [&](TMainForm &form) {
            form.OpenGroupWindow(f.shop.header);
            TFormSheets *r = cut(form, ui);
            maps = r ? r->PageCount() : 0;
            QApplication::processEvents();
            state.ResumeTiming();
            const double before = cpuSeconds();
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            busy = (cpuSeconds() - before) / 2.0;
            state.PauseTiming();
        });
        state.ResumeTiming();
    }
    state.counters["maps"] = maps;
    state.counters["cpu %"] = busy * 100;
}
BENCHMARK(BM_IdleWithTheMapsOpen)->Args({300, 3000})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A map file of `tabs` tabs: the maps of a 1,000-part job repeated.
void BM_OpenMapFile(benchmark::State &state)
{
    const int tabs = int(state.range(0));
    Folder f(100, 1000);
    test::FakeUi ui;
    const QString file = f.root() + QStringLiteral("/Maps/large.map");
    runProgram(f, ui, [&](TMainForm &form) {
        form.OpenGroupWindow(f.shop.header);
        TFormSheets *r = cut(form, ui);
        if (!r || r->Document().Tabs.empty()) return;
        MapDocument doc = r->Document();
        const std::vector<MapTab> job = doc.Tabs;
        while (int(doc.Tabs.size()) < tabs) {
            MapTab t = job[doc.Tabs.size() % job.size()];
            t.Caption = QStringLiteral("%1: Лист %1").arg(doc.Tabs.size() + 1);
            doc.Tabs.push_back(std::move(t));
        }
        doc.Tabs.resize(size_t(tabs));
        SaveMapsToFile(doc, file);
    });
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runProgram(f, ui, [&](TMainForm &form) {
            ui.onFile = [&](const FileChoice &) { return file; };
            state.ResumeTiming();
            form.Action(QStringLiteral("OpenMapsAction"))->trigger();
            state.PauseTiming();
            shown = 0;
            for (TMdiChild *c : form.Children())
                if (auto *r = qobject_cast<TFormSheets *>(c)) shown = r->PageCount();
        });
        state.ResumeTiming();
    }
    if (shown != tabs) state.SkipWithError("the file did not open whole");
    state.counters["tabs"] = shown;
}
BENCHMARK(BM_OpenMapFile)->Arg(5000)->Arg(20000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
