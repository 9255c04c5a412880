// SPDX-License-Identifier: MIT
// A cross-tab of 100,000 records into 1,000 rows by 100 columns written into a PDF file by the render
// tool (crosstab_sales.ui), against its floor, bench_crosstab_floor: a plain QSqlQuery and QPdfWriter
// program that reads the same records, sums the same cells and draws the same words at the same
// places. Both run as whole processes in turns, round after round, and the medians count; a ratio is
// printed only when `pdftotext -bbox` reads the same words within 0.5 pt from both files. A program
// built on the library prints the same layout too (this one, as `--print-once LAYOUT DATABASE PDF`):
// it loads the layout and writes the PDF, without the tool's first run that settles sizes.

#include "PdfWords.h"
#include "Processes.h"
#include "Ratios.h"
#include "SalesDatabase.h"

#include <Skewline/QRCrossTab.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// `records` sales spread over 1,000 shops and 100 items, made once.
QString Database(int records)
{
    const QString path = Folder().filePath(QString("sales-%1.db").arg(records));
    if (QFile::exists(path))
        return path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE sales (shop TEXT, item TEXT, amount INTEGER)");
        db.transaction();
        q.prepare("INSERT INTO sales VALUES (?, ?, ?)");
        for (int i = 0; i < records; ++i) {
            q.addBindValue(QString("S%1").arg(i % 1000, 4, 10, QChar('0')));
            q.addBindValue(QString("I%1").arg(i / 1000 % 100, 3, 10, QChar('0')));
            q.addBindValue(i * 7919 % 997 + 1);
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("maker");
    return path;
}

void CrossTabAgainstFloor(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString database = Database(records);
    const auto pdf = [records](const char* name) { return Folder().filePath(QString("%1-%2.pdf").arg(name).arg(records)); };
    std::vector<TContender> contenders {
        { "skewline-render", { SKEWLINE_RENDER, "--report", BENCH_CROSSTAB_LAYOUT, "--data", database.toStdString(), pdf("crosstab").toStdString() },
            pdf("crosstab"), {}, {} },
        { "floor", { BENCH_CROSSTAB_FLOOR, database.toStdString(), pdf("floor").toStdString() }, pdf("floor"), {}, {} },
        { "program", { QCoreApplication::applicationFilePath().toStdString(), "--print-once", BENCH_CROSSTAB_LAYOUT, database.toStdString(),
              pdf("program").toStdString() },
            pdf("program"), {}, {} },
    };
    if (!RunInTurns(state, contenders))
        return;
    QString why;
    const std::optional<TPdfPages> report = PdfWords(contenders[0].Output, &why);
    const std::optional<TPdfPages> floor = report ? PdfWords(contenders[1].Output, &why) : std::nullopt;
    const std::optional<TPdfPages> program = floor ? PdfWords(contenders[2].Output, &why) : std::nullopt;
    if (!report || !floor || !program) {
        state.SkipWithError(("no ratio: the words cannot be compared: " + why).toStdString().c_str());
        return;
    }
    if (const QString differs = DifferentWords(*report, *floor, QStringLiteral("the cross-tab"), QStringLiteral("the floor")); !differs.isEmpty()) {
        state.SkipWithError(("no ratio: the floor does not print what the cross-tab prints: " + differs).toStdString().c_str());
        return;
    }
    if (const QString differs = DifferentWords(*program, *floor, QStringLiteral("the program"), QStringLiteral("the floor")); !differs.isEmpty()) {
        state.SkipWithError(("no ratio: the floor does not print what the program prints: " + differs).toStdString().c_str());
        return;
    }
    state.counters["pages"] = double(report->size());
    state.counters["program_x_floor"] = Median(contenders[2].Seconds) / Median(contenders[1].Seconds);
    state.counters["program_x_floor_cpu"] = Median(contenders[2].CpuSeconds) / Median(contenders[1].CpuSeconds);
    state.counters["floor_ms"] = Median(contenders[1].Seconds) * 1000;
    state.counters["x_floor"] = Median(contenders[0].Seconds) / Median(contenders[1].Seconds);
    state.counters["x_floor_cpu"] = Median(contenders[0].CpuSeconds) / Median(contenders[1].CpuSeconds);
}

BENCHMARK(CrossTabAgainstFloor)->Name("BM_CrossTab100000Records")->Arg(100000)->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The processes it starts need no display either.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--print-once") {
        TForm form;
        TFormLoader loader;
        loader.RegisterClass<TQRCrossTab>();
        loader.Load(QString::fromLocal8Bit(argv[2]), &form, TFormLoader::TRoot::AnyClass);
        auto* report = form.findChild<TQuickRep*>();
        report->SetDatabaseName(QFileInfo(QString::fromLocal8Bit(argv[3])).fileName());
        report->SetDataFolder(QFileInfo(QString::fromLocal8Bit(argv[3])).absolutePath());
        TOutputTarget target;
        target.Path = QString::fromLocal8Bit(argv[4]);
        WriteReport(*report, target);
        return 0;
    }
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({}, {});
    reporter.SetRatioCounters({ { "BM_CrossTab100000Records", "x_floor", "bench_crosstab_floor (the cross-tab's time; target 1.3)" },
        { "BM_CrossTab100000Records", "x_floor_cpu", "bench_crosstab_floor (the cross-tab's processor time)" },
        { "BM_CrossTab100000Records", "program_x_floor", "bench_crosstab_floor (a program's time printing the layout)" },
        { "BM_CrossTab100000Records", "program_x_floor_cpu", "bench_crosstab_floor (a program's processor time)" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
