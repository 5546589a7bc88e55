// The materials navigator of the warehouse, part-base, results and cutting
// options windows with many materials: the stored material, last in the
// list, made visible as the window comes up, and the list painted. A figure,
// nothing is asserted; the time should grow with the materials no faster
// than the list itself.
//   kv_navigator_bench [--benchmark_filter=...]
#include "app/common/navigator.h"
#include "widgets/outlooklist.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n : {300, 1000, 3000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

// A navigator of `n` materials, named as a workshop names them, shown at
// the size the warehouse window gives it.
struct Navigator
{
    QWidget host;
    TgwOutlookList *list;
    explicit Navigator(int n)
    {
        host.resize(85, 420);
        list = new TgwOutlookList(&host);
        kv::SetUpNavigatorList(list);
        list->setGeometry(host.rect());
        for (int i = 0; i < n; ++i) {
            TgwOutlookListItem *it = list->Items()->Add();
            it->SetImageIndex(53);
            it->SetText(i % 4 ? QStringLiteral("ДСП %1 мм").arg(i) : QStringLiteral("ЛДСП Дуб сонома %1").arg(i));
            it->Tag = i;
        }
        host.show();
        QApplication::processEvents();
    }
};

void BM_MakeTheLastMaterialVisible(benchmark::State &state)
{
    Navigator nav(int(state.range(0)));
    TgwOutlookListItem *last = nav.list->Items()->Item(nav.list->Items()->Count() - 1);
    for (auto _ : state) {
        state.PauseTiming();
        nav.list->SetTopItem(nav.list->Items()->Item(0));
        state.ResumeTiming();
        last->SetSelected(true);
        nav.list->MakeVisible(last);
        nav.list->repaint();
    }
}
BENCHMARK(BM_MakeTheLastMaterialVisible)->Apply(sizes);

// Filled anew, the last material selected and made visible: a window's
// refill of its navigator.
void BM_FillAndShowTheLastMaterial(benchmark::State &state)
{
    const int n = int(state.range(0));
    Navigator nav(0);
    for (auto _ : state) {
        nav.list->Items()->Clear();
        for (int i = 0; i < n; ++i) {
            TgwOutlookListItem *it = nav.list->Items()->Add();
            it->SetImageIndex(53);
            it->SetText(QStringLiteral("ДСП %1 мм").arg(i));
            it->Tag = i;
        }
        TgwOutlookListItem *last = nav.list->Items()->Item(n - 1);
        last->SetSelected(true);
        nav.list->MakeVisible(last);
        nav.list->repaint();
    }
}
BENCHMARK(BM_FillAndShowTheLastMaterial)->Apply(sizes);

}   // namespace
