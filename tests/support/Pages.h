// SPDX-License-Identifier: MIT
#pragma once

// Helpers for tests of report pages: a recorded page as the preview shows it at 100 %, and a
// report whose printer object stands for a real printer of a given resolution.

#include <Skewline/report/Band.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>

#include <QImage>
#include <QPainter>

#include <memory>

// A Letter page at 96 ppi, white where nothing was drawn.
inline QImage PageImage(const TRecordedPage& page)
{
    QImage image(816, 1056, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, page.Picture());
    painter.end();
    return image;
}

// A Letter page laid out as the demo report's: the report and a page header band of the given
// height at the margins.
inline TQRBand* HeaderBand(TQuickRep& report, int height)
{
    report.SetBounds(0, 0, 816, 1056);
    auto* band = new TQRBand(&report);
    band->setObjectName("Header");
    band->SetBandType(Platform::rbPageHeader);
    band->SetBounds(58, 58, 710, height);
    return band;
}

// Prints the report into a PDF file at the given resolution, with no margins, as every PDF is.
inline void PrintToPdf(TQuickRep& report, const QString& path, int dpi)
{
    TOutputTarget target;
    target.Path = path;
    target.Dpi = dpi;
    WriteReport(report, target);
}

// The report's printer object as a printer of ppi pixels per inch, with no margins.
inline void PrintOnPrinter(TQuickRep& report, int ppi)
{
    auto printer = std::make_unique<TQRPrinter>();
    printer->SetDestination(TQRPrinter::qrdPrinter);
    printer->SetResolution(ppi, ppi);
    report.SetQRPrinter(std::move(printer));
}
