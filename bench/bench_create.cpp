// SPDX-License-Identifier: MIT
// Adding labels to a report band while a report is built: the time for 1,000 and for 10,000
// labels, each made, captioned and auto-sized, in the same run. Linear growth keeps the ratio near 10.
// Then labels made and deleted again, 10,000 and 100,000 of them: linear growth keeps that ratio
// near 10 too (at most 12 is the goal).

#include "Ratios.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>

#include <memory>

namespace {

void AddLabels(benchmark::State& state, int count)
{
    for (auto _ : state) {
        auto host = std::make_unique<QWidget>();
        auto* report = new TQuickRep(host.get());
        report->SetBounds(0, 0, 816, 1056);
        auto* band = new TQRBand(report);
        band->SetBounds(58, 58, 710, 900);
        for (int i = 0; i < count; ++i) {
            auto* label = new TSkewline(band);
            label->SetCaption(QStringLiteral("Label %1").arg(i));
            label->SetEscapement(qint16(i % 360));
            label->SetBounds(i % 600, (i / 600) % 800, label->Width(), label->Height());
        }
        benchmark::DoNotOptimize(band->children().size());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["labels_per_s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Made in a band as above and deleted with it, both timed.
void MakeAndDeleteLabels(benchmark::State& state, int count)
{
    for (auto _ : state) {
        auto host = std::make_unique<QWidget>();
        auto* report = new TQuickRep(host.get());
        report->SetBounds(0, 0, 816, 1056);
        auto* band = new TQRBand(report);
        band->SetBounds(58, 58, 710, 900);
        for (int i = 0; i < count; ++i) {
            auto* label = new TSkewline(band);
            label->SetCaption(QStringLiteral("Label %1").arg(i));
            label->SetBounds(i % 600, (i / 600) % 800, label->Width(), label->Height());
        }
        host.reset();
    }
    state.counters["labels_per_s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AddLabels1000(benchmark::State& state) { AddLabels(state, 1000); }
void BM_AddLabels10000(benchmark::State& state) { AddLabels(state, 10000); }

BENCHMARK(BM_AddLabels1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLabels10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MakeAndDeleteLabels10000(benchmark::State& state) { MakeAndDeleteLabels(state, 10000); }
void BM_MakeAndDeleteLabels100000(benchmark::State& state) { MakeAndDeleteLabels(state, 100000); }

BENCHMARK(BM_MakeAndDeleteLabels10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeAndDeleteLabels100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeWithMedians(argc, argv);
    using TPair = std::pair<std::string, std::string>;
    TRatioReporter reporter({ TPair("BM_AddLabels10000", "BM_AddLabels1000"),
        TPair("BM_MakeAndDeleteLabels100000", "BM_MakeAndDeleteLabels10000") });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
