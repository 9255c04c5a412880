// SPDX-License-Identifier: MIT
// The memory a long report's page outputs take: a report of one record a page written as PNG pages,
// SVG pages, saved pages and a PDF on standard output, each by a process of its own, whose resident
// peak (read by the child itself at its end) is set against the same report's at 1,000
// pages. Pages are written as they are made, so the peak should not grow with the pages; saved
// pages hold at most 10,000, so that output is measured at its limit, and a report past it is
// refused at the limit. The floor for the PDF is Qt's PDF writer alone writing as many pages of
// one number each into the same place: what it keeps for each page until the file's end (the
// offsets of the page's objects, which the cross-reference table lists) grows with the pages for
// any program.
//
// The large count is 1,000,000 pages unless BENCH_PAGES is set (such as 100000 for a quick run).

#include "Processes.h"
#include "Ratios.h"
#include "../tests/support/RecordPages.h"
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace Platform;

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The child: writes the report of `pages` pages in `format` ("png", "svg", "qrp", or "pdf" to
// standard output), or Qt's PDF writer alone ("floor"); 0 when it was written, 3 when refused.
int WriteOnce(const std::string& format, int pages, const QString& folder)
{
    if (format == "floor") {
        QFile out;
        out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QSizeF(40, 20), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF());
        writer.setResolution(600);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(100);
        painter.setFont(font);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(100, 200, QString::number(page));
        }
        return 0;
    }
    TRecordPages report(pages);
    TOutputTarget target;
    target.Format = *Output::FormatNamed(QString::fromStdString(format));
    target.Path = target.Format == TOutputFormat::Pdf
        ? QString(Output::StandardOutput)
        : QDir(folder).filePath(QStringLiteral("page.") + QString::fromStdString(format));
    try {
        WriteReport(report.Report, target);
    } catch (const EOutputError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
    return 0;
}

struct TChildRun {
    int Status = -1;
    double PeakMB = 0;
    double Seconds = 0;
};

// This program as a child writing once, its standard output thrown away; its resident peak as it
// read it itself at its end, in the file `peak`.
TChildRun RunChild(const std::string& format, int pages, const QString& folder)
{
    const QString peak = folder + QStringLiteral(".peak");
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--write-once"), QString::fromStdString(format), QString::number(pages), folder,
            peak });
    if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit) {
        run.Status = child.exitCode();
        QFile written(peak);
        if (written.open(QIODevice::ReadOnly))
            run.PeakMB = written.readAll().trimmed().toDouble() / 1024;
    }
    QFile::remove(peak);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

void WritePages(benchmark::State& state, const std::string& format, int pages, int expectedStatus)
{
    TChildRun run;
    for (auto _ : state) {
        // A folder of its own each time, emptied after: a million pages are a million files.
        QTemporaryDir folder(Folder().filePath(QStringLiteral("run-XXXXXX")));
        run = RunChild(format, pages, folder.path());
    }
    if (run.Status != expectedStatus)
        state.SkipWithError("the child writing the pages did not end as expected");
    state.counters["process_peak_MB"] = run.PeakMB;
    state.counters["us_per_page"] = run.Seconds * 1e6 / pages;
}

int LargePages()
{
    const int pages = qEnvironmentVariableIntValue("BENCH_PAGES");
    return pages > 1000 ? pages : 1000000;
}

void Register()
{
    const int large = LargePages();
    const std::string n = std::to_string(large);
    struct TCase {
        const char* Name;
        const char* Format;
    };
    for (const TCase& c : { TCase { "Png", "png" }, TCase { "Svg", "svg" },
             TCase { "PdfToStandardOutput", "pdf" }, TCase { "QtPdfWriterFloor", "floor" } }) {
        const std::string format = c.Format;
        benchmark::RegisterBenchmark(("BM_" + std::string(c.Name) + "1000Pages").c_str(),
            [format](benchmark::State& state) { WritePages(state, format, 1000, 0); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_" + std::string(c.Name) + n + "Pages").c_str(),
            [format, large](benchmark::State& state) { WritePages(state, format, large, 0); })
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
    }
    // Saved pages: at their limit, and a report past it, refused when the limit is reached.
    benchmark::RegisterBenchmark(
        "BM_Pages1000Pages", [](benchmark::State& state) { WritePages(state, "qrp", 1000, 0); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PagesAtTheLimitPages",
        [](benchmark::State& state) { WritePages(state, "qrp", int(PageLimits::Pages), 0); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    const int refused = std::max(large, int(PageLimits::Pages) + 1);
    benchmark::RegisterBenchmark(("BM_Pages" + std::to_string(refused) + "PagesRefused").c_str(),
        [refused](benchmark::State& state) { WritePages(state, "qrp", refused, 3); })
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // "--write-once FORMAT PAGES FOLDER PEAK": the child whose peak is measured, written to PEAK.
    if (argc == 6 && std::string(argv[1]) == "--write-once") {
        const int status = WriteOnce(argv[2], std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
        QFile peak(QString::fromLocal8Bit(argv[5]));
        if (!peak.open(QIODevice::WriteOnly) || peak.write(QByteArray::number(ResidentPeakKB(), 'f', 0)) <= 0)
            return 4;
        return status;
    }
    Register();
    InitializeWithMedians(argc, argv);
    const std::string n = std::to_string(LargePages());
    std::vector<TRatioReporter::TCounterPair> pairs;
    for (const char* name : { "Png", "Svg", "PdfToStandardOutput", "QtPdfWriterFloor" })
        pairs.push_back({ "BM_" + std::string(name) + n + "Pages", "BM_" + std::string(name) + "1000Pages",
            "process_peak_MB" });
    pairs.push_back({ "BM_PagesAtTheLimitPages", "BM_Pages1000Pages", "process_peak_MB" });
    pairs.push_back(
        { "BM_Pages" + std::to_string(std::max(LargePages(), int(PageLimits::Pages) + 1)) + "PagesRefused",
            "BM_Pages1000Pages", "process_peak_MB" });
    TRatioReporter reporter({}, pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
