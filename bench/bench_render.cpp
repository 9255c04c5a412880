// SPDX-License-Identifier: MIT
// The render tool as whole processes, timed from their start to their end: a batch of 10,000
// label PNGs in one process against a minimal Qt program drawing and writing the same 10,000 PNGs
// in one process, and against 10,000 separate calls (400 of them timed, counted as 10,000); one
// call against a minimal Qt Widgets program writing the same PNG, the two run in pairs. Each ratio
// is printed at the end.

#include "Processes.h"
#include "Ratios.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Labels = 10000;
constexpr int TimedCalls = 400;

QTemporaryDir& Scratch()
{
    static QTemporaryDir scratch;
    return scratch;
}

// Runs the program to its end, its output thrown away; aborts the benchmark when it fails.
void Run(benchmark::State& state, std::vector<std::string> args)
{
    const std::string program = args[0];
    if (!RunProcess(std::move(args)).Ok)
        state.SkipWithError((program + " failed").c_str());
}

std::string Folder(const char* name)
{
    const QString path = Scratch().filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    return path.toStdString();
}

// The batch: the tool's defaults at 30 degrees, one PNG a line.
std::string Jobs()
{
    const QString path = Scratch().filePath(QStringLiteral("jobs.jsonl"));
    if (!QFile::exists(path)) {
        QByteArray jobs;
        for (int i = 0; i < Labels; ++i)
            jobs += "{\"angle\":30,\"output\":\"" + QByteArray::number(i) + ".png\"}\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jobs) != jobs.size())
            std::abort();
    }
    return path.toStdString();
}

void BM_BatchOf10000Labels(benchmark::State& state)
{
    const std::string jobs = Jobs(), out = Folder("batch");
    for (auto _ : state)
        Run(state, { SKEWLINE_RENDER, "--batch", jobs, "--output-dir", out });
}

void BM_FloorOf10000Labels(benchmark::State& state)
{
    const std::string out = Folder("floor");
    for (auto _ : state)
        Run(state, { BENCH_RENDER_FLOOR, "--count", std::to_string(Labels), out });
}

void BM_SeparateCallsOf10000Labels(benchmark::State& state)
{
    const std::string out = Folder("calls");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < TimedCalls; ++i)
            Run(state, { SKEWLINE_RENDER, "--angle", "30", out + "/" + std::to_string(i) + ".png" });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() * Labels / TimedCalls);
    }
}

// One call against the Qt Widgets floor, in pairs run back to back (tool, floor, tool, floor,
// ...): the ratio is taken within each pair, so that the machine's drift between the two cancels,
// and the median of the pairs' ratios is the counter "paired". The benchmark's time is the tool's.
void BM_OneCall(benchmark::State& state)
{
    const std::string call = Folder("one") + "/call.png", floor = Folder("one") + "/floor.png";
    std::vector<double> ratios, floors;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run(state, { SKEWLINE_RENDER, "--angle", "30", call });
        const auto middle = std::chrono::steady_clock::now();
        Run(state, { BENCH_RENDER_FLOOR_WIDGETS, floor });
        const std::chrono::duration<double> tool = middle - start, yardstick = std::chrono::steady_clock::now() - middle;
        state.SetIterationTime(tool.count());
        ratios.push_back(tool / yardstick);
        floors.push_back(yardstick.count() * 1000);
    }
    const auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters["paired"] = median(ratios);
    state.counters["floor_ms"] = median(floors);
}

BENCHMARK(BM_BatchOf10000Labels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloorOf10000Labels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeparateCallsOf10000Labels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OneCall)->Unit(benchmark::kMillisecond)->Iterations(60)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    // As the tool: no display needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitializeWithMedians(argc, argv);
    using TPair = std::pair<std::string, std::string>;
    TRatioReporter reporter({ TPair("BM_BatchOf10000Labels", "BM_FloorOf10000Labels"),
        TPair("BM_SeparateCallsOf10000Labels", "BM_BatchOf10000Labels") });
    reporter.SetRatioCounters({ { "BM_OneCall", "paired", "bench_render_floor_widgets (paired runs)" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
