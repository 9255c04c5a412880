#include <Skewline/report/QRPrinter.h>

#include <Skewline/report/Output.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

using namespace Skewline::Gdi;

namespace {

// A page surface that keeps nothing itself: the device context takes the page down as steps, and
// the painter only tracks transform and clip for it.
class TNullEngine : public QPaintEngine {
public:
    TNullEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    Type type() const override { return QPaintEngine::User; }
};

class TStepDevice : public QPaintDevice {
public:
    explicit TStepDevice(QSize size)
        : FSize(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &FEngine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize FSize;
    mutable TNullEngine FEngine;
};

} // namespace

TRecordedPage::TRecordedPage(QSize size, TDrawOps ops)
    : FSize(size)
    , FOps(std::move(ops))
{
}

const QPicture& TRecordedPage::Picture() const
{
    if (!FPicture) {
        auto picture = std::make_shared<QPicture>();
        picture->setBoundingRect(QRect(QPoint(), FSize));
        QPainter painter(picture.get());
        ReplayDrawOps(painter, FOps);
        painter.end();
        FPicture = std::move(picture);
    }
    return *FPicture;
}

TPdfOutput::TPdfOutput(QPrinter& printer)
    : FPrinter(printer)
    , FFileName(printer.outputFileName())
{
    if (printer.outputFormat() != QPrinter::PdfFormat || FFileName.isEmpty())
        return;
    try {
        FTarget = std::make_unique<TSafeTarget>(FFileName);
    } catch (const EWriteError& error) {
        throw EPrintError(error.what());
    }
    printer.setOutputFileName(FTarget->Path());
}

TPdfOutput::~TPdfOutput()
{
    if (FTarget)
        FPrinter.setOutputFileName(FFileName);
}

void TPdfOutput::Commit()
{
    if (!FTarget)
        return;
    FPrinter.setOutputFileName(FFileName);
    try {
        // Under SOURCE_DATE_EPOCH the same pages give the same bytes, whoever prints them.
        if (Output::SourceDateEpoch() && IsCompletePdf(FTarget->Path())) {
            QFile file(FTarget->Path());
            if (!file.open(QIODevice::ReadWrite))
                throw EPrintError(CannotWriteMessage(FFileName, file.errorString()).toStdString());
            const QByteArray pdf = ReproduciblePdf(file.readAll());
            if (!file.resize(0) || file.write(pdf) != pdf.size() || !file.flush())
                throw EPrintError(CannotWriteMessage(FFileName, file.errorString()).toStdString());
        }
        FTarget->Commit(IsCompletePdf);
    } catch (const EWriteError& error) {
        throw EPrintError(error.what());
    } catch (const EOutputError& error) {
        throw EPrintError(error.what());
    }
}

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
    SetOffsets(Units::FromPixels(page.left() - paper.left(), FPixelsPerInchX),
        Units::FromPixels(page.top() - paper.top(), FPixelsPerInchY));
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
    return Units::ToPixels(position - FLeftOffset, FPixelsPerInchX);
}

int TQRPrinter::YPos(long double position) const
{
    return Units::ToPixels(position - FTopOffset, FPixelsPerInchY);
}

void TQRPrinter::BeginDoc(const QSizeF& pageSize)
{
    FPageSize = pageSize;
    FPages.clear();
    FPageCount = 0;
    if (FDestination == qrdPrinter && FPrinter) {
        FOutput = std::make_unique<TPdfOutput>(*FPrinter);
        // A PDF file is written by Qt's PDF writer itself, with the printer's page, resolution
        // and names: the printer's own PDF output draws the same pages at more cost.
        if (FPrinter->outputFormat() == QPrinter::PdfFormat && !FPrinter->outputFileName().isEmpty()) {
            FWriter = std::make_unique<QPdfWriter>(FPrinter->outputFileName());
            FWriter->setPdfVersion(QPagedPaintDevice::PdfVersion(FPrinter->pdfVersion()));
            FWriter->setResolution(FPrinter->resolution());
            FWriter->setPageLayout(FPrinter->pageLayout());
            FWriter->setTitle(FPrinter->docName());
            FWriter->setCreator(FPrinter->creator());
        }
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(FWriter ? static_cast<QPaintDevice*>(FWriter.get()) : FPrinter)) {
            FWriter.reset();
            FPainter.reset();
            const QString where = FPrinter->outputFileName().isEmpty() ? FPrinter->printerName()
                                                                        : FPrinter->outputFileName();
            throw EPrintError(QStringLiteral("cannot print to %1: the printer or file could not be opened")
                                  .arg(where)
                                  .toStdString());
        }
        FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
        FDc->Paper = true;
    }
}

void TQRPrinter::NewPage()
{
    EndPage();
    if (FDestination == qrdPrinter && FPainter) {
        if (FPageCount > 0 && !(FWriter ? FWriter->newPage() : FPrinter->newPage()))
            throw EPrintError("cannot start a new page on the printer");
    } else {
        FOps.clear();
        FPageDevice = std::make_unique<TStepDevice>(
            QSize(XPos(FPageSize.width() + FLeftOffset), YPos(FPageSize.height() + FTopOffset)));
        FPainter = std::make_unique<QPainter>(FPageDevice.get());
        FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
        FDc->Record = &FOps;
        FDc->RecordOnly = true;
        FDc->Paper = true;
    }
    FCanvas.SetHandle(FDc.get());
    FPageOpen = true;
    ++FPageCount;
}

void TQRPrinter::PaintRecordedPage(const TRecordedPage& page)
{
    if (FDestination != qrdPrinter || !FPainter || !FPageOpen)
        return;
    // The page's corner sits outside the printable area by the unprintable margins.
    FPainter->save();
    FPainter->translate(XPos(0), YPos(0));
    FPainter->scale(Units::DeviceScale(FPixelsPerInchX), Units::DeviceScale(FPixelsPerInchY));
    ReplayDrawOps(*FPainter, page.Ops());
    FPainter->restore();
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
        FPages.append(TRecordedPage(QSize(FPageDevice->width(), FPageDevice->height()), std::exchange(FOps, {})));
        FPageDevice.reset();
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
    FWriter.reset();
    if (FOutput)
        std::exchange(FOutput, nullptr)->Commit();
}
