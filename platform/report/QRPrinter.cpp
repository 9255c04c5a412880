// SPDX-License-Identifier: MIT
#include <Skewline/report/QRPrinter.h>

#include <Skewline/report/Reproducible.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

using namespace Skewline::Gdi;

namespace {

// A page surface that keeps nothing itself: the device context takes the page down as steps, and
// the painter only tracks transform and clip for it.
class TNullEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating some of them with extra drawing calls.
    TNullEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    // QPainter stays inactive when its engine refuses to begin, and would then track no transform
    // or clip.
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
            // Matches the default 96 ppi of a recording TQRPrinter, so that sizes in points come
            // to the same pixels.
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            // The colours of a 32-bit depth do not fit an int, so the largest int stands for them.
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects the ratio in fixed point here; for the ratio of 1 that is the scale
            // itself.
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

// Draws on the first call and then returns the kept picture until ReleasePicture(). Copies of the
// page made after the drawing share the one picture. The reference is good only while this page
// holds its picture.
const QPicture& TRecordedPage::Picture() const
{
    if (!FPicture) {
        auto picture = std::make_shared<QPicture>();
        // Fixes the bounds to the whole page; otherwise the picture would report just the extent
        // of what was drawn.
        picture->setBoundingRect(QRect(QPoint(), FSize));
        QPainter painter(picture.get());
        ReplayDrawOps(painter, FOps);
        // Ending the painter completes the picture's data, so it comes before the picture is
        // stored.
        painter.end();
        FPicture = std::move(picture);
    }
    return *FPicture;
}

namespace {

// Puts a PDF written to `target` in its place once it is complete, its dates those
// of SOURCE_DATE_EPOCH when that is set; throws EPrintError, leaving the old file as it was.
void CommitPdf(TSafeTarget& target)
{
    const QString fileName = target.Target();
    try {
        // Under SOURCE_DATE_EPOCH the same pages give the same bytes, whoever prints them.
        if (Reproducible::SourceDateEpoch() && IsCompletePdf(target.Path())) {
            QFile file(target.Path());
            if (!file.open(QIODevice::ReadWrite))
                throw EPrintError(CannotWriteMessage(fileName, file.errorString()).toStdString());
            const QByteArray pdf = Reproducible::ReproduciblePdf(file.readAll());
            // Cutting the file to 0 also moves the position back from the end, where readAll()
            // left it. The new bytes then start at the beginning, and nothing is left over when
            // they are fewer than the old ones.
            if (!file.resize(0) || file.write(pdf) != pdf.size() || !file.flush())
                throw EPrintError(CannotWriteMessage(fileName, file.errorString()).toStdString());
        }
        // The QFile above has left its scope and is closed before the commit.
        target.Commit(IsCompletePdf);
    } catch (const EWriteError& error) {
        // Callers of EndDoc() thus meet one exception type, whichever step failed.
        throw EPrintError(error.what());
    } catch (const EReproducibleError& error) {
        throw EPrintError(error.what());
    }
}

} // namespace

TQRPrinter::TQRPrinter() = default;

TQRPrinter::TQRPrinter(const TPdfSettings& pdf)
    : FDestination(qrdPrinter)
    , FPixelsPerInchX(pdf.Resolution)
    , FPixelsPerInchY(pdf.Resolution)
    , FPdf(pdf)
{
    // The margin is the distance from the paper's edge to the painted area. A 10 mm left margin at
    // 600 ppi is about 236 pixels, which gives an FLeftOffset of about 100 units.
    const QRect paper = pdf.Layout.fullRectPixels(pdf.Resolution);
    const QRect page = pdf.Layout.paintRectPixels(pdf.Resolution);
    SetOffsets(Units::FromPixels(page.left() - paper.left(), FPixelsPerInchX),
        Units::FromPixels(page.top() - paper.top(), FPixelsPerInchY));
}

TQRPrinter::~TQRPrinter()
{
    // Members are destroyed in reverse order of declaration, so FDc goes before FCanvas; the
    // canvas lets go of it first. A document dropped without EndDoc() is not committed.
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
    // Device pixel 0 is the edge of the printable area, not of the paper. With an offset of 100
    // units at 600 ppi, position 354 is 254 units in, one inch, and gives 600; position 0 gives a
    // negative pixel.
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
    // Recorded pages need nothing opened here, since NewPage() makes a device and painter for each
    // of them.
    if (!Painting())
        return;
    QString where = FDeviceName;
    if (FPdf) {
        if (FPdf->Device) {
            // A stream, such as standard output, takes each page as it is made.
            FWriter = std::make_unique<QPdfWriter>(FPdf->Device);
        } else {
            // Written beside the file, which keeps its old content until the new one is complete.
            try {
                FTarget = FPdf->Folder ? std::make_unique<TSafeTarget>(*FPdf->Folder, FPdf->FileName)
                                       : std::make_unique<TSafeTarget>(FPdf->FileName);
            } catch (const EWriteError& error) {
                throw EPrintError(error.what());
            }
            FWriter = std::make_unique<QPdfWriter>(FTarget->Path());
        }
        // Set before the painter begins, so that the settings already hold for the first page.
        FWriter->setPdfVersion(FPdf->Version);
        FWriter->setResolution(FPdf->Resolution);
        FWriter->setPageLayout(FPdf->Layout);
        FWriter->setTitle(FPdf->Title);
        FWriter->setCreator(FPdf->Creator);
        FDevice = FWriter.get();
        where = FTarget ? FTarget->Target() : FPdf->FileName;
    }
    FPainter = std::make_unique<QPainter>();
    // On failure the painter goes first, then the writer, then the target it wrote to. FDevice is
    // cleared with the writer, which it points to; a device that did not come from FPdf is kept.
    if (!FPainter->begin(FDevice)) {
        FPainter.reset();
        if (FPdf) {
            FDevice = nullptr;
            FWriter.reset();
            FTarget.reset();
        }
        throw EPrintError(
            QStringLiteral("cannot print to %1: the printer or file could not be opened").arg(where).toStdString());
    }
    FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
    FDc->Paper = true;
}

void TQRPrinter::NewPage()
{
    EndPage();
    if (Painting() && FPainter) {
        // Beginning the painter has already opened the first page, so a new one is asked for from
        // the second on; otherwise the document would start with an empty sheet.
        if (FPageCount > 0 && !FDevice->newPage())
            throw EPrintError("cannot start a new page on the printer");
    } else {
        FOps.clear();
        // XPos() and YPos() subtract the offsets, so adding them first yields the full paper size.
        // A page 2159 units wide at 96 ppi gives 816 pixels.
        FPageDevice = std::make_unique<TStepDevice>(
            QSize(XPos(FPageSize.width() + FLeftOffset), YPos(FPageSize.height() + FTopOffset)));
        FPainter = std::make_unique<QPainter>(FPageDevice.get());
        FDc = std::make_unique<TDeviceContext>(FPainter.get(), FPixelsPerInchX, FPixelsPerInchY);
        // Without a list to record into, the page can still be measured but ends up with no steps.
        FDc->Record = FTakesDownSteps ? &FOps : nullptr;
        FDc->RecordOnly = true;
        FDc->Paper = true;
    }
    // Every page starts as blank paper.
    FDc->BeginBlankPage(QRect(QPoint(XPos(0), YPos(0)), QPoint(XPos(FPageSize.width()), YPos(FPageSize.height()))));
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
    // The shift comes before the scaling so that it counts in device pixels. Recorded pixels are
    // 96 to the inch, so at 600 ppi each spans 6.25 device pixels.
    FPainter->translate(XPos(0), YPos(0));
    FPainter->scale(Units::DeviceScale(FPixelsPerInchX), Units::DeviceScale(FPixelsPerInchY));
    ReplayDrawOps(*FPainter, page.Ops());
    FPainter->restore();
}

void TQRPrinter::EndPage()
{
    // NewPage() and EndDoc() both call this, also when no page has been started.
    if (!FPageOpen)
        return;
    FCanvas.SetHandle(nullptr);
    FPageOpen = false;
    if (!Painting()) {
        // The context goes before the painter it draws through, and the painter ends before its
        // page device is released. When painting on a printer, all three steps are left to
        // EndDoc(), as one painter serves the whole document.
        FDc.reset();
        FPainter->end();
        FPainter.reset();
        // Moving the steps out leaves FOps empty for the next page.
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
    if (FWriter) {
        // The writer is destroyed before the commit, so that it no longer holds the file open.
        FDevice = nullptr;
        FWriter.reset();
    }
    // FTarget is emptied before CommitPdf() runs, so it is null afterwards even when the commit
    // throws; the target itself lives until the call returns.
    if (FTarget)
        CommitPdf(*std::exchange(FTarget, nullptr));
}
