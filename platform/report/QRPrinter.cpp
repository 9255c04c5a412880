#include "QRPrinter.h"

#include <QPainter>
#include <QPrinter>

#include <cmath>

TQRPrinter::TQRPrinter() = default;

TQRPrinter::TQRPrinter(QPrinter& printer)
    : FDestination(qrdPrinter)
    , FPrinter(&printer)
{
    FPixelsPerInchX = printer.logicalDpiX();
    FPixelsPerInchY = printer.logicalDpiY();
    // The painter's origin is the printable area's corner: positions on the page lose the
    // unprintable margins.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    SetOffsets((page.left() - paper.left()) * 254.0L / FPixelsPerInchX,
        (page.top() - paper.top()) * 254.0L / FPixelsPerInchY);
}

TQRPrinter::~TQRPrinter()
{
    FCanvas.SetHandle(nullptr);
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

void TQRPrinter::SetResolution(int pixelsPerInchX, int pixelsPerInchY)
{
    FPixelsPerInchX = pixelsPerInchX;
    FPixelsPerInchY = pixelsPerInchY;
}

void TQRPrinter::SetOffsets(long double left, long double top)
{
    FLeftOffset = left;
    FTopOffset = top;
}

int TQRPrinter::XPos(long double position) const
{
    return int(std::nearbyintl((position - FLeftOffset) * (FPixelsPerInchX / 254.0L)));
}

int TQRPrinter::YPos(long double position) const
{
    return int(std::nearbyintl((position - FTopOffset) * (FPixelsPerInchY / 254.0L)));
}

void TQRPrinter::BeginDoc(const QSizeF& pageSize)
{
    FPageSize = pageSize;
    FPages.clear();
    FPageCount = 0;
    if (FDestination == qrdPrinter && FPrinter) {
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(FPrinter)) {
            FPainter.reset();
            const QString where = FPrinter->outputFileName().isEmpty() ? FPrinter->printerName()
                                                                        : FPrinter->outputFileName();
            throw EPrintError(QStringLiteral("cannot print to %1: the printer or file could not be opened")
                                  .arg(where)
                                  .toStdString());
        }
        FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
    }
}

void TQRPrinter::NewPage()
{
    EndPage();
    if (FDestination == qrdPrinter && FPainter) {
        if (FPageCount > 0 && !FPrinter->newPage())
            throw EPrintError("cannot start a new page on the printer");
    } else {
        FPage = TRecordedPage();
        FPage.Picture.setBoundingRect(
            QRect(0, 0, XPos(FPageSize.width() + FLeftOffset), YPos(FPageSize.height() + FTopOffset)));
        FPainter = std::make_unique<QPainter>(&FPage.Picture);
        FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
        FDc->Record = &FPage.Ops;
    }
    FCanvas.SetHandle(FDc.get());
    FPageOpen = true;
    ++FPageCount;
}

void TQRPrinter::EndPage()
{
    if (!FPageOpen)
        return;
    FCanvas.SetHandle(nullptr);
    FPageOpen = false;
    if (FDestination == qrdMetafile || !FPrinter) {
        FDc.reset();
        FPainter->end();
        FPainter.reset();
        FPages.append(FPage);
    }
}

void TQRPrinter::EndDoc()
{
    EndPage();
    FDc.reset();
    if (FPainter) {
        FPainter->end();
        FPainter.reset();
    }
}
