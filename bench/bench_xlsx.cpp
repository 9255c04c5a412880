// SPDX-License-Identifier: MIT
// The sales report (data_sales.ui) written as an XLSX workbook against its floor,
// bench_xlsx_floor, a plain QSqlQuery and libxlsxwriter program writing the same cells with the
// same formats, at 1,000 and 100,000 records: each a whole process, run in turns, round after
// round, the medians counting. A ratio is printed only when openpyxl reads the same values (and
// the same formulas) from both workbooks, cell for cell.
//   bench_xlsx --write-once LAYOUT DATABASE XLSX    the report as a workbook, once

#include "Processes.h"
#include "Ratios.h"
#include "SalesDatabase.h"
#include <Skewline/Skewline.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/outputs/Xlsx.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int WriteOnce(const QString& layout, const QString& database, const QString& path)
{
    QDialog host;
    TFormLoader loader;
    loader.RegisterClass<TSkewline>();
    loader.Load(layout, &host, TFormLoader::TRoot::AnyClass);
    auto* report = host.findChild<TQuickRep*>();
    if (!report)
        return 1;
    report->SetDataFolder(QFileInfo(database).absolutePath());
    report->SetDatabaseName(QFileInfo(database).fileName());
    // By name, as skewline-render writes a workbook and as the floor does: libxlsxwriter writes
    // files by name only, so a QIODevice would take a copy made aside.
    Xlsx::WriteReport(*report, path);
    return 0;
}

// openpyxl's reading of both workbooks' values, cell for cell; empty when they hold the same.
constexpr char Compare[] = R"PY(
import sys, openpyxl
a = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
b = openpyxl.load_workbook(sys.argv[2], read_only=True).worksheets[0]
def rows(ws):
    for row in ws.iter_rows(values_only=True):
        yield tuple(v for v in row if v is not None)
count = 0
for n, (x, y) in enumerate(zip(rows(a), rows(b)), 1):
    if x != y:
        print('row', n, 'differs:', x, 'against', y)
        sys.exit(0)
    count += len(x)
if a.max_row != b.max_row:
    print('rows', a.max_row, 'against', b.max_row)
)PY";

QString Differences(const QString& a, const QString& b)
{
    QProcess python;
    python.start("/usr/bin/python3", { "-c", Compare, a, b });
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return "openpyxl could not read them: " + QString::fromLocal8Bit(python.readAllStandardError());
    return QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed();
}

void XlsxAgainstFloor(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString database = SalesDatabase(rows);
    const auto out = [rows](const char* name) { return Folder().filePath(QString("%1-%2.xlsx").arg(name).arg(rows)); };
    std::vector<TContender> contenders {
        { "report", { QCoreApplication::applicationFilePath().toStdString(), "--write-once", BENCH_XLSX_LAYOUT, database.toStdString(),
              out("report").toStdString() },
            out("report"), {}, {} },
        { "floor", { BENCH_XLSX_FLOOR, database.toStdString(), out("floor").toStdString() }, out("floor"), {}, {} },
    };
    if (!RunInTurns(state, contenders))
        return;
    if (const QString differs = Differences(contenders[0].Output, contenders[1].Output); !differs.isEmpty()) {
        state.SkipWithError(("no ratio: the floor does not write what the report writes: " + differs).toStdString().c_str());
        return;
    }
    state.counters["floor_ms"] = Median(contenders[1].Seconds) * 1000;
    state.counters["us_per_record"] = Median(contenders[0].Seconds) * 1e6 / rows;
    state.counters["x_floor"] = Median(contenders[0].Seconds) / Median(contenders[1].Seconds);
    state.counters["x_floor_cpu"] = Median(contenders[0].CpuSeconds) / Median(contenders[1].CpuSeconds);
    state.counters["x_floor_size"] = double(QFileInfo(contenders[0].Output).size()) / double(QFileInfo(contenders[1].Output).size());
}

// Seven rounds at each size; the rounds are the repetitions.
BENCHMARK(XlsxAgainstFloor)->Name("BM_Xlsx1000Records")->Arg(1000)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(XlsxAgainstFloor)->Name("BM_Xlsx100000Records")->Arg(100000)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--write-once")
        return WriteOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({});
    reporter.SetRatioCounters({ { "BM_Xlsx1000Records", "x_floor", "bench_xlsx_floor (the report's time)" },
        { "BM_Xlsx100000Records", "x_floor", "bench_xlsx_floor (the report's time)" },
        { "BM_Xlsx100000Records", "x_floor_cpu", "bench_xlsx_floor (the report's processor time)" },
        { "BM_Xlsx100000Records", "x_floor_size", "bench_xlsx_floor (the workbook's size)" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
