// SPDX-License-Identifier: MIT
#pragma once

// Console output as usual, plus each benchmark's time against its floor, measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Unless asked otherwise, each benchmark runs five times, interleaved with the others, and its
// median stands for it: one run's ratio does not swing with what else the machine is doing.
inline void InitializeWithMedians(int& argc, char**& argv)
{
    static std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!asked)
        args.insert(args.begin() + 1, { repetitions, aggregates, interleaving });
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // A counter of a benchmark against the same counter of its floor (memory, file size).
    struct TCounterPair {
        std::string Name, Floor, Counter;
    };
    // A ratio a benchmark took itself, in a counter, against the floor it names.
    struct TRatioCounter {
        std::string Name, Counter, Floor;
    };
    // Pairs of (benchmark, floor) names, as Google Benchmark names them.
    explicit TRatioReporter(std::vector<std::pair<std::string, std::string>> pairs, std::vector<TCounterPair> counters = {})
        : FPairs(std::move(pairs))
        , FCounterPairs(std::move(counters))
    {
    }
    // Ratios the benchmarks took themselves (a third constructor argument would make a list of
    // three pairs ambiguous).
    void SetRatioCounters(std::vector<TRatioCounter> ratios) { FRatioCounters = std::move(ratios); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark.
        for (const Run& run : runs) {
            for (const auto& [counter, value] : run.counters)
                if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                    FCounters[run.run_name.function_name][counter] = value.value;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !FMedian.count(run.run_name.function_name))
                FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
                FMedian[run.run_name.function_name] = true;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, floor] : FPairs) {
            if (FTimes.count(name) && FTimes.count(floor) && FTimes[floor] > 0)
                std::printf("ratio %-40s %.3f x %s\n", name.c_str(), FTimes[name] / FTimes[floor], floor.c_str());
        }
        for (const TCounterPair& pair : FCounterPairs) {
            const double value = FCounters[pair.Name][pair.Counter], floor = FCounters[pair.Floor][pair.Counter];
            if (value > 0 && floor > 0)
                std::printf("ratio %-40s %.3f x %s (%s)\n", pair.Name.c_str(), value / floor, pair.Floor.c_str(),
                    pair.Counter.c_str());
        }
        for (const TRatioCounter& ratio : FRatioCounters) {
            if (FCounters[ratio.Name][ratio.Counter] > 0)
                std::printf("ratio %-40s %.3f x %s\n", ratio.Name.c_str(), FCounters[ratio.Name][ratio.Counter],
                    ratio.Floor.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> FPairs;
    std::map<std::string, double> FTimes;
    std::map<std::string, bool> FMedian;
    std::vector<TCounterPair> FCounterPairs;
    std::vector<TRatioCounter> FRatioCounters;
    std::map<std::string, std::map<std::string, double>> FCounters;
};
