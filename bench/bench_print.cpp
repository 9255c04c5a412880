// SPDX-License-Identifier: MIT
// A page of 40 rotated labels generated through the report engine, against the same texts drawn
// directly: recorded as pictures for the preview, and written into a 600 ppi PDF of 50 pages.

#include "Ratios.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QTemporaryDir>

#include <functional>

#include <malloc.h>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

constexpr int Labels = 40;
constexpr int Pages = 50;

struct TPage {
    TQuickRep Report;
    TQRBand* Band;
    QList<TSkewline*> Items;

    TPage()
    {
        Report.SetBounds(0, 0, 816, 1056);
        Band = new TQRBand(&Report);
        Band->SetBandType(rbPageHeader);
        Band->SetBounds(58, 58, 710, 900);
        for (int i = 0; i < Labels; ++i) {
            auto* label = new TSkewline(Band);
            label->SetParentFont(false);
            label->Font()->SetName("Arial");
            label->Font()->SetSize(10);
            label->SetTransparent(true);
            label->SetCaption(QStringLiteral("Label %1").arg(i + 1));
            label->SetEscapement(qint16((i * 9) % 360 + 1));
            label->SetBounds(20 + (i % 5) * 135, 20 + (i / 5) * 105, 86, 86);
            Items.append(label);
        }
        // Let each label take its automatic size before anything is measured.
        Report.PreparePages();
    }
    // What the engine drew, for the floor: each caption's start and angle on a 96 ppi page.
    struct TText {
        QPointF Origin;
        int Angle;
        QString Text;
    };
    QList<TText> Texts()
    {
        // Each caption where the engine lays it out, at the band origin the runs print it at.
        Report.SetQRPrinter(std::make_unique<TQRPrinter>());
        QList<TText> texts;
        for (TSkewline* label : Items) {
            const TSkewline::TLayout layout = label->PrintLayout(152, 152);
            texts.append({ QPointF(layout.Origin), label->Escapement(), label->DrawnText() });
        }
        Report.SetQRPrinter(nullptr);
        return texts;
    }
};

TPage& Page()
{
    static TPage page;
    return page;
}

QFont ArialAt(int pixelsPerInch)
{
    QFont font("Arial");
    font.setPixelSize(MulDiv(10, pixelsPerInch, 72));
    font.setKerning(false);
    return font;
}

// The band's white background, where the engine prints the band (at 152 report units), then each
// text in the 96-ppi font, scaled to the device as the engine scales it.
void DrawTexts(QPainter& painter, const QList<TPage::TText>& texts, double scale, const QFont& font)
{
    const double band = 152 * 96 / 254.0;
    painter.fillRect(QRectF(band * scale, band * scale, 710 * scale, 900 * scale), Qt::white);
    const int ascent = QFontMetrics(font).ascent();
    for (const TPage::TText& t : texts) {
        painter.save();
        painter.translate(t.Origin * scale);
        painter.rotate(-t.Angle);
        painter.scale(scale, scale);
        painter.setFont(font);
        painter.drawText(QPoint(0, ascent), t.Text);
        painter.restore();
    }
}

// The 50 pages drawn plainly on a PDF device; its file's size is reported.
void DrawPdfFloor(QPaintDevice& device, const std::function<bool()>& newPage)
{
    const auto texts = Page().Texts();
    const QFont font = ArialAt(96);
    QPainter painter(&device);
    for (int p = 0; p < Pages; ++p) {
        if (p > 0)
            newPage();
        DrawTexts(painter, texts, 600 / 96.0, font);
    }
    painter.end();
}

void ReportSize(benchmark::State& state, const QString& path)
{
    state.counters["pdf_KB"] = double(QFileInfo(path).size()) / 1024;
}

// The page's texts drawn straight into a picture a page, as the floor of the preview.
QList<QPicture> FloorPictures(int count)
{
    static const auto texts = Page().Texts();
    static const QFont font = ArialAt(96);
    QList<QPicture> pages;
    for (int p = 0; p < count; ++p) {
        QPicture picture;
        QPainter painter(&picture);
        DrawTexts(painter, texts, 1.0, font);
        painter.end();
        pages.append(picture);
    }
    return pages;
}

void BM_PreviewFloor(benchmark::State& state)
{
    FloorPictures(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorPictures(Pages));
}

void BM_PreviewEngine(benchmark::State& state)
{
    for (auto _ : state) {
        QList<TRecordedPage> pages;
        for (int p = 0; p < Pages; ++p)
            pages += Page().Report.PreparePages();
        // Pages ready to show: each one's picture drawn, as the floor's are.
        for (const TRecordedPage& page : pages)
            benchmark::DoNotOptimize(page.Picture());
    }
}

// Memory the heap holds for a long report's pages, a page's worth.
constexpr int MemoryPages = 2000;

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The pages as the preview holds them: every page's steps, and the pictures of the two pages
// about the one shown.
void BM_PreviewMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const size_t before = HeapInUse();
        QList<TRecordedPage> pages;
        for (int p = 0; p < MemoryPages; ++p)
            pages += Page().Report.PreparePages();
        benchmark::DoNotOptimize(pages[0].Picture());
        benchmark::DoNotOptimize(pages[1].Picture());
        state.counters["KB_per_page"] = double(HeapInUse() - before) / 1024 / MemoryPages;
    }
}

// The same pages drawn straight into pictures, one each.
void BM_PreviewMemoryFloor(benchmark::State& state)
{
    FloorPictures(1);
    for (auto _ : state) {
        const size_t before = HeapInUse();
        const QList<QPicture> pages = FloorPictures(MemoryPages);
        state.counters["KB_per_page"] = double(HeapInUse() - before) / 1024 / MemoryPages;
    }
}

void BM_PdfFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath("floor.pdf"));
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF());
        DrawPdfFloor(writer, [&] { return writer.newPage(); });
    }
    ReportSize(state, dir.filePath("floor.pdf"));
}

// The printer both the engine and the printer's floor print to: a 600 dpi Letter PDF file.
void SetUpPdfPrinter(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::Letter));
}

void BM_PdfQPrinterFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdfPrinter(printer, dir.filePath("printer.pdf"));
        DrawPdfFloor(printer, [&] { return printer.newPage(); });
    }
    ReportSize(state, dir.filePath("printer.pdf"));
}

void BM_PdfEngine(benchmark::State& state)
{
    QTemporaryDir dir;
    TQuickRep& report = Page().Report;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdfPrinter(printer, dir.filePath("engine.pdf"));
        report.SetQRPrinter(std::make_unique<TQRPrinter>(printer));
        TQRPrinter& out = *report.QRPrinter();
        out.BeginDoc(report.PageSize());
        for (int p = 0; p < Pages; ++p) {
            out.NewPage();
            Page().Band->Print(152, 152);
        }
        out.EndDoc();
        report.SetQRPrinter(nullptr);
    }
    ReportSize(state, dir.filePath("engine.pdf"));
}

BENCHMARK(BM_PreviewFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_PreviewMemoryFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_PdfFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfQPrinterFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfEngine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({ { "BM_PreviewEngine", "BM_PreviewFloor" }, { "BM_PdfEngine", "BM_PdfFloor" },
                                { "BM_PdfEngine", "BM_PdfQPrinterFloor" } },
        { { "BM_PreviewMemory", "BM_PreviewMemoryFloor", "KB_per_page" },
            { "BM_PdfEngine", "BM_PdfFloor", "pdf_KB" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
