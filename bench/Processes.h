// SPDX-License-Identifier: MIT
#pragma once

// Whole processes as the benchmarks time and measure them.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

// The most memory resident at once (VmHWM) in this process so far, in kB: its own, counted from
// the program's start (a peak the system reports for a spawned child can hold its parent's, whose
// memory the child shares until it starts this program).
inline double ResidentPeakKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// What one whole process took: from its start to its end, and the processor time it used.
struct TProcessRun {
    double Seconds = 0, CpuSeconds = 0;
    bool Ok = false; ///< it ran and exited with 0
};

// Runs a program to its end, its standard output thrown away.
inline TProcessRun RunProcess(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    TProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    struct rusage usage {};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && wait4(pid, &status, 0, &usage) == pid)
        run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The middle of the values; 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One program of a comparison: how it is started, what it writes, and what its runs took.
struct TContender {
    std::string Name;
    std::vector<std::string> Command;
    QString Output;
    std::vector<double> Seconds, CpuSeconds;
};

// The contenders as processes in turns, one round a benchmark iteration, their order turning each
// round so none always runs first; an iteration's time is the first contender's. False, the
// benchmark skipped with the failing one named, when one does not run to a clean end.
inline bool RunInTurns(benchmark::State& state, std::vector<TContender>& contenders)
{
    size_t round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            TContender& contender = contenders[(round + i) % contenders.size()];
            const TProcessRun run = RunProcess(contender.Command);
            if (!run.Ok) {
                state.SkipWithError((contender.Name + " failed: " + contender.Command[0]).c_str());
                return false;
            }
            contender.Seconds.push_back(run.Seconds);
            contender.CpuSeconds.push_back(run.CpuSeconds);
            if (&contender == &contenders.front())
                state.SetIterationTime(run.Seconds);
        }
        ++round;
    }
    return true;
}
