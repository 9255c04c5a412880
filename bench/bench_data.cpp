// A report over an SQLite table written into a PDF file: 1,000 records against 100,000, the time a
// record takes and the heap's peak while printing. The report prints "Page N of M", so each run
// includes the pass that counts the pages.

#include "Ratios.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>

#include <malloc.h>

using namespace Platform;

namespace {

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A table of `rows` sales, 25 to a store, made once.
QString Database(int rows)
{
    const QString path = Folder().filePath(QString("sales-%1.db").arg(rows));
    if (QFile::exists(path))
        return path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, store TEXT, units INTEGER, price REAL, sold TEXT)");
        db.transaction();
        q.prepare("INSERT INTO sales VALUES (?, ?, ?, ?, ?)");
        for (int id = 1; id <= rows; ++id) {
            q.addBindValue(id);
            q.addBindValue(QString("Store %1").arg((id - 1) / 25 + 1));
            q.addBindValue(id % 97 + 1);
            q.addBindValue(id % 13 * 1.25 + 0.99);
            q.addBindValue(QString("2024-%1-%2").arg(id % 12 + 1, 2, 10, QChar('0')).arg(id % 28 + 1, 2, 10, QChar('0')));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("maker");
    return path;
}

// Rotated captions over the columns, a group a store with its totals, a record a line.
struct TSalesReport {
    TQuickRep Report;

    explicit TSalesReport(int rows)
    {
        Report.SetBounds(0, 0, 816, 1056);
        Report.SetDatabaseName(Database(rows));
        Report.SetDataFolder(Folder().path());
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

void PrintRecords(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TSalesReport report(rows);
    report.Report.SettleSizes();
    const QString path = Folder().filePath(QString("report-%1.pdf").arg(rows));
    size_t peak = 0;
    int pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        malloc_trim(0);
        const size_t before = HeapInUse();
        peak = 0;
        const QMetaObject::Connection sample = QObject::connect(&report.Report, &TQuickRep::OnPageGenerated, [&](int page) {
            pages = page;
            peak = std::max(peak, HeapInUse() - std::min(before, HeapInUse()));
        });
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(600);
        printer.setFullPage(true);
        report.Report.PrintTo(printer);
        QObject::disconnect(sample);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_record"] = seconds * 1e6 / double(state.iterations()) / rows;
    state.counters["peak_heap_KB"] = double(peak) / 1024;
    state.counters["pages"] = pages;
}

BENCHMARK(PrintRecords)->Name("BM_Pdf1000Records")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintRecords)->Name("BM_Pdf100000Records")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({},
        { { "BM_Pdf100000Records", "BM_Pdf1000Records", "us_per_record" },
            { "BM_Pdf100000Records", "BM_Pdf1000Records", "peak_heap_KB" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
