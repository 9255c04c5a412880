// SPDX-License-Identifier: MIT
// A report over an SQLite table written into a PDF file: 1,000 records against 100,000, the time a
// record takes, the heap's peak while printing, and the resident peak of a process that prints the
// report once, as a user's program or the render tool does. The report prints "Page N of M", so
// each run includes the pass that counts the pages. The floor is Qt's PDF writer alone writing as
// many pages of as many lines of text: what it keeps for each page until the file's end (the
// offsets of the page's objects, which the cross-reference table at the end lists) grows with the
// pages for any program, so the report's own memory is its peak above the floor's.
//
// Then the report as whole processes against its floor, bench_data_floor, a plain QSqlQuery and
// QPdfWriter program printing the same words at the same places, at 1,000, 10,000 and 100,000
// records: the processes run in turns, round after round, and the medians count. A ratio is
// printed only when `pdftotext -bbox` reads the same words within 0.5 pt from both files. The
// render tool prints the same report from a stored layout (data_sales.ui), and where a Python with
// ReportLab is found, data_reportlab.py prints it as a peer; both are checked alike.
//   bench_data --compare A.pdf B.pdf    the words of two files compared as the benchmark does

#include "PdfWords.h"
#include "Processes.h"
#include "Ratios.h"
#include "SalesDatabase.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <malloc.h>

using namespace Platform;

namespace {

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Rotated captions over the columns, a group a store with its totals, a record a line.
struct TSalesReport {
    TQuickRep Report;

    explicit TSalesReport(const QString& database)
    {
        Report.SetBounds(0, 0, 816, 1056);
        Report.SetDatabaseName(database);
        Report.SetDataFolder(QFileInfo(database).absolutePath());
        Report.SetSQL("SELECT id, store, units, price, sold FROM sales ORDER BY id");
        auto band = [&](TQRBand* b, TQRBandType type, int height) {
            b->SetBandType(type);
            b->SetBounds(58, 0, 710, height);
            return b;
        };
        auto text = [](TQRBand* b, const QString& field, int left, const QString& format = {}, TQRTotal total = qrtNone) {
            auto* t = new TQRDBText(b);
            t->SetAutoSize(false);
            t->SetBounds(left, 1, 90, 15);
            t->SetDataField(field);
            t->SetFormat(format);
            t->SetTotal(total);
        };
        TQRBand* header = band(new TQRBand(&Report), rbColumnHeader, 70);
        int left = 10;
        for (const char* caption : { "Number", "Store", "Units", "Price", "Sold" }) {
            auto* label = new TSkewline(header);
            label->SetCaption(caption);
            label->SetEscapement(90);
            label->SetBounds(left, 2, 20, 60);
            left += 100;
        }
        auto* group = static_cast<TQRGroup*>(band(new TQRGroup(&Report), rbGroupHeader, 20));
        group->setObjectName("StoreGroup");
        group->SetExpression("store");
        group->SetFooterBandName("StoreFooter");
        text(group, "store", 10);
        TQRBand* detail = band(new TQRBand(&Report), rbDetail, 17);
        text(detail, "id", 10);
        text(detail, "store", 110);
        text(detail, "units", 210, "#,##0");
        text(detail, "price", 310, "0.00");
        text(detail, "sold", 410, "dd.MM.yyyy");
        TQRBand* footer = band(new TQRBand(&Report), rbGroupFooter, 20);
        footer->setObjectName("StoreFooter");
        text(footer, "units", 210, "#,##0", qrtSum);
        text(footer, "price", 310, "0.00", qrtAverage);
        TQRBand* pageFooter = band(new TQRBand(&Report), rbPageFooter, 20);
        auto* number = new TQRSysData(pageFooter);
        number->SetBounds(500, 2, 70, 15);
        number->SetText("Page ");
        number->SetData(qrsPageNumber);
        auto* count = new TQRSysData(pageFooter);
        count->SetBounds(580, 2, 70, 15);
        count->SetText("of ");
        count->SetData(qrsPageCount);
    }
};

// The heap's peak above `before`, sampled when asked.
struct TPeak {
    size_t Before = 0, Peak = 0;

    void Start()
    {
        malloc_trim(0);
        Before = HeapInUse();
        Peak = 0;
    }
    void Sample() { Peak = std::max(Peak, HeapInUse() - std::min(Before, HeapInUse())); }
};

// A printer writing a PDF file at 600 dpi, as a report is printed.
void SetUpPrinter(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setFullPage(true);
}

// Qt's PDF writer alone, on the same printer: `pages` pages, each with as many lines of five
// fields as a page of the report holds; the heap's peak while writing.
size_t FloorPeak(int pages, const QString& path)
{
    TPeak peak;
    peak.Start();
    QPrinter writer(QPrinter::HighResolution);
    SetUpPrinter(writer, path);
    QPainter painter(&writer);
    QFont font("Arial");
    font.setPixelSize(100);
    painter.setFont(font);
    for (int page = 0, record = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 50; ++line, ++record)
            for (int field = 0; field < 5; ++field)
                painter.drawText(600 + field * 625, 800 + line * 106, QString::number(record * 5 + field));
        peak.Sample();
    }
    painter.end();
    return peak.Peak;
}

// A report printed to a PDF file at 600 dpi, as a program that prints one would.
void PrintOnce(TSalesReport& report, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, path);
    report.Report.PrintTo(printer);
}

// The resident peak of a process of this program printing the report over `database` once.
double ResidentPeakOfPrinting(const QString& database, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--print-once", database, path });
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return 0;
    return child.readAllStandardOutput().trimmed().toDouble();
}

void PrintRecords(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TSalesReport report(SalesDatabase(rows));
    report.Report.SettleSizes();
    const QString path = Folder().filePath(QString("report-%1.pdf").arg(rows));
    TPeak peak;
    int pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak.Start();
        const QMetaObject::Connection sample = QObject::connect(&report.Report, &TQuickRep::OnPageGenerated, [&](int page) {
            pages = page;
            peak.Sample();
        });
        PrintOnce(report, path);
        QObject::disconnect(sample);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_record"] = seconds * 1e6 / double(state.iterations()) / rows;
    const size_t floor = FloorPeak(pages, Folder().filePath(QString("floor-%1.pdf").arg(rows)));
    state.counters["peak_heap_KB"] = double(peak.Peak) / 1024;
    state.counters["floor_heap_KB"] = double(floor) / 1024;
    state.counters["own_heap_KB"] = (double(peak.Peak) - double(floor)) / 1024;
    state.counters["pages"] = pages;
    const double resident = ResidentPeakOfPrinting(SalesDatabase(rows), path);
    if (resident <= 0)
        state.SkipWithError("the process printing the report once failed");
    state.counters["process_peak_MB"] = resident / 1024;
}

BENCHMARK(PrintRecords)->Name("BM_Pdf1000Records")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintRecords)->Name("BM_Pdf100000Records")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// A Python that has ReportLab, or an empty text: the interpreter itself, not a launcher in front
// of it (such as pyenv's), whose start would count against ReportLab.
std::string PythonWithReportLab()
{
    static const std::string found = [] {
        QStringList candidates;
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        candidates << QStringLiteral("/usr/bin/python3");
        for (const QString& python : candidates) {
            QProcess probe;
            probe.start(python, { QStringLiteral("-c"), QStringLiteral("import reportlab, sys; print(sys.executable)") });
            if (probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                const QString interpreter = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
                return (interpreter.isEmpty() ? python : interpreter).toStdString();
            }
        }
        return std::string();
    }();
    return found;
}

// The machine's load over the last minute, as the kernel counts it.
double LoadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : 0;
}

// The report, the floor, the render tool and (where found) ReportLab, each a process of its own,
// printing the same report over `rows` records: one round a benchmark iteration, the programs' order turning each
// round so none always runs first; the benchmark's time is the report's.
void ReportAgainstFloor(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString database = SalesDatabase(rows);
    const auto pdf = [rows](const char* name) { return Folder().filePath(QString("%1-%2.pdf").arg(name).arg(rows)); };
    std::vector<TContender> contenders {
        { "report", { QCoreApplication::applicationFilePath().toStdString(), "--print-once", database.toStdString(), pdf("report").toStdString() }, pdf("report"), {}, {} },
        { "floor", { BENCH_DATA_FLOOR, database.toStdString(), pdf("floor").toStdString() }, pdf("floor"), {}, {} },
    };
#ifdef SKEWLINE_RENDER
    // The same report stored as a layout, run by the render tool: what a user runs without a program.
    contenders.push_back({ "skewline-render", { SKEWLINE_RENDER, "--report", BENCH_DATA_LAYOUT, "--data", database.toStdString(), pdf("tool").toStdString() }, pdf("tool"), {}, {} });
#endif
    const std::string python = PythonWithReportLab();
    if (!python.empty())
        contenders.push_back({ "reportlab", { python, BENCH_DATA_REPORTLAB, database.toStdString(), pdf("reportlab").toStdString() }, pdf("reportlab"), {}, {} });
    const double load = LoadAverage();
    if (!RunInTurns(state, contenders))
        return;
    // pdftotext takes longer over these files than the programs took to write them: the files are
    // read at once.
    std::vector<QString> why(contenders.size());
    std::vector<std::future<std::optional<TPdfPages>>> reading;
    for (size_t i = 0; i < contenders.size(); ++i)
        reading.push_back(std::async(std::launch::async, [&, i] { return PdfWords(contenders[i].Output, &why[i]); }));
    std::vector<std::optional<TPdfPages>> words;
    for (auto& read : reading)
        words.push_back(read.get());
    const std::optional<TPdfPages>&reportWords = words[0], &floorWords = words[1];
    if (!reportWords || !floorWords) {
        state.SkipWithError(("no ratio: the words cannot be compared: " + why[0] + why[1]).toStdString().c_str());
        return;
    }
    if (const QString differs = DifferentWords(*reportWords, *floorWords, QStringLiteral("the report"), QStringLiteral("the floor")); !differs.isEmpty()) {
        state.SkipWithError(("no ratio: the floor does not print what the report prints: " + differs).toStdString().c_str());
        return;
    }
    const auto seconds = [](const TContender& c) { return Median(c.Seconds); };
    const auto bytes = [](const TContender& c) { return double(QFileInfo(c.Output).size()); };
    const TContender &report = contenders[0], &floor = contenders[1];
    state.counters["load"] = load;
    state.counters["pages"] = double(reportWords->size());
    state.counters["floor_ms"] = seconds(floor) * 1000;
    state.counters["us_per_record"] = seconds(report) * 1e6 / rows;
    state.counters["floor_us_per_record"] = seconds(floor) * 1e6 / rows;
    state.counters["x_floor"] = seconds(report) / seconds(floor);
    state.counters["x_floor_cpu"] = Median(report.CpuSeconds) / Median(floor.CpuSeconds);
    state.counters["x_floor_size"] = bytes(report) / bytes(floor);
    // The render tool and ReportLab count where they print what the report prints.
    for (size_t i = 2; i < contenders.size(); ++i) {
        const TContender& other = contenders[i];
        const QString name = QString::fromStdString(other.Name);
        const QString differs = words[i] ? DifferentWords(*reportWords, *words[i], QStringLiteral("the report"), name) : why[i];
        if (!differs.isEmpty()) {
            std::printf("no ratio for %s at %d records: %s\n", other.Name.c_str(), rows, differs.toLocal8Bit().constData());
            continue;
        }
        const std::string key = other.Name == "reportlab" ? "reportlab" : "tool";
        state.counters[key + "_ms"] = seconds(other) * 1000;
        state.counters[key + "_x_floor"] = seconds(other) / seconds(floor);
        state.counters[key + "_x_floor_size"] = bytes(other) / bytes(floor);
        if (key == "reportlab")
            state.counters["x_reportlab"] = seconds(report) / seconds(other);
    }
}

// Seven rounds at each size; the rounds are the repetitions, so the command line's do not multiply them.
BENCHMARK(ReportAgainstFloor)->Name("BM_Floor1000Records")->Arg(1000)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReportAgainstFloor)->Name("BM_Floor10000Records")->Arg(10000)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReportAgainstFloor)->Name("BM_Floor100000Records")->Arg(100000)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The processes it starts need no display either.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--compare") {
        QString why;
        const std::optional<TPdfPages> a = PdfWords(QString::fromLocal8Bit(argv[2]), &why);
        const std::optional<TPdfPages> b = a ? PdfWords(QString::fromLocal8Bit(argv[3]), &why) : std::nullopt;
        const QString differs = b ? DifferentWords(*a, *b, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) : why;
        std::printf("%s\n", differs.isEmpty() ? "the same words at the same places (within 0.5 pt)" : differs.toLocal8Bit().constData());
        return differs.isEmpty() ? 0 : 1;
    }
    // A process of its own for the resident peak: "--print-once DATABASE PDF" prints the report
    // over DATABASE once, as a program that prints it would, and writes its peak in kB.
    if (argc == 4 && std::string(argv[1]) == "--print-once") {
        TSalesReport report(QString::fromLocal8Bit(argv[2]));
        report.Report.SettleSizes();
        PrintOnce(report, QString::fromLocal8Bit(argv[3]));
        std::printf("%.0f\n", ResidentPeakKB());
        return 0;
    }
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({},
        { { "BM_Pdf100000Records", "BM_Pdf1000Records", "us_per_record" },
            { "BM_Pdf100000Records", "BM_Pdf1000Records", "peak_heap_KB" },
            { "BM_Pdf100000Records", "BM_Pdf1000Records", "floor_heap_KB" },
            { "BM_Pdf100000Records", "BM_Pdf1000Records", "own_heap_KB" },
            { "BM_Pdf100000Records", "BM_Pdf1000Records", "process_peak_MB" },
            { "BM_Floor100000Records", "BM_Floor1000Records", "us_per_record" } });
    std::vector<TRatioReporter::TRatioCounter> ratios;
    for (const char* size : { "1000", "10000", "100000" }) {
        const std::string name = std::string("BM_Floor") + size + "Records";
        ratios.push_back({ name, "x_floor", "bench_data_floor (the report's time)" });
        ratios.push_back({ name, "x_floor_cpu", "bench_data_floor (the report's processor time)" });
        ratios.push_back({ name, "x_floor_size", "bench_data_floor (the report's PDF size)" });
        ratios.push_back({ name, "tool_x_floor", "bench_data_floor (skewline-render's time)" });
        ratios.push_back({ name, "tool_x_floor_size", "bench_data_floor (skewline-render's PDF size)" });
        ratios.push_back({ name, "reportlab_x_floor", "bench_data_floor (ReportLab's time)" });
        ratios.push_back({ name, "reportlab_x_floor_size", "bench_data_floor (ReportLab's PDF size)" });
        ratios.push_back({ name, "x_reportlab", "data_reportlab.py (the report's time)" });
    }
    reporter.SetRatioCounters(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
