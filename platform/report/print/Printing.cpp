// SPDX-License-Identifier: MIT
// What prints on a printer object of Qt Print Support's, apart from the library that paints and
// writes pages: a program that never prints on paper or shows a print dialog never loads it.

#include <Skewline/graphics/GdiCalls.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Preview.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

using namespace Platform;

TQRPrinter::TQRPrinter(QPrinter& printer)
    : FDestination(qrdPrinter)
{
    FPixelsPerInchX = printer.logicalDpiX();
    FPixelsPerInchY = printer.logicalDpiY();
    // The painter's origin is the printable area's corner: positions on the page lose the
    // unprintable margins.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    SetOffsets(Units::FromPixels(page.left() - paper.left(), FPixelsPerInchX),
        Units::FromPixels(page.top() - paper.top(), FPixelsPerInchY));
    // A PDF file is written by Qt's PDF writer itself, with the printer's page, resolution and
    // names: the printer's own PDF output draws the same pages at more cost.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        FPdf = TPdfSettings { printer.outputFileName(), printer.resolution(), printer.pageLayout(),
            printer.docName(), printer.creator(), QPagedPaintDevice::PdfVersion(printer.pdfVersion()) };
        return;
    }
    FDevice = &printer;
    FDeviceName = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

void TQuickRep::ApplyPrinterSettings(QPrinter& printer) const
{
    printer.setCopyCount(FPrinterSettings.Copies);
    printer.setDuplex(FPrinterSettings.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    if (FPrinterSettings.FirstPage > 0 || FPrinterSettings.LastPage > 0)
        printer.setFromTo(FPrinterSettings.FirstPage, FPrinterSettings.LastPage);
    switch (FPrinterSettings.OutputBin) {
    case First:
    case Upper:
        printer.setPaperSource(QPrinter::Upper);
        break;
    case Lower:
        printer.setPaperSource(QPrinter::Lower);
        break;
    case Middle:
        printer.setPaperSource(QPrinter::Middle);
        break;
    case Manual:
        printer.setPaperSource(QPrinter::Manual);
        break;
    case Auto:
        printer.setPaperSource(QPrinter::Auto);
        break;
    }
}

void TQuickRep::PrintTo(QPrinter& printer)
{
    // The paper is the page values' size, as on every other output.
    CheckPage();
    const QPageLayout paper = Paper();
    printer.setPageSize(paper.pageSize());
    printer.setPageOrientation(paper.orientation());
    if (printer.docName().isEmpty())
        printer.setDocName(ReportTitle());
    if (printer.creator().isEmpty())
        printer.setCreator(QCoreApplication::applicationName());
    Generate(std::make_unique<TQRPrinter>(printer), false);
}

void TQuickRep::Preview()
{
    if (Generating())
        return;
    TQRStandardPreview::Run(*this);
}

void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, QPrinter& printer,
    const std::function<void(int)>& pageDone)
{
    printer.setPageSize(
        QPageSize(QSizeF(pageSize.width() / 10, pageSize.height() / 10), QPageSize::Millimeter));
    if (printer.creator().isEmpty())
        printer.setCreator(QCoreApplication::applicationName());
    TQRPrinter output(printer);
    PrintPages(pages, pageSize, output, pageDone);
}

void SetUpPdfPrinter(QPrinter& printer, const QString& path, int dpi, const QString& title)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(dpi);
    printer.setFullPage(true);
    printer.setDocName(title);
}
