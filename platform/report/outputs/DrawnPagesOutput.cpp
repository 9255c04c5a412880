// SPDX-License-Identifier: MIT
#include "DrawnPagesOutput.h"

#include "Common.h"
#include "FormatsModule.h"

#include <Skewline/report/PageFile.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

using namespace Outputs;

namespace {

// Makes PNG or SVG files of report pages, one page to a file, and of single drawings. WriteReport
// takes pages from a running report and WritePages from a page file; both feed a TPagesOut, which
// has the unit's Page() turn each page into bytes and hands these to the sink. TPagesOut stays one
// page behind its caller, so Finish() must follow the last Add(), or the last page is not written.
QByteArray Png(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        Fail(QStringLiteral("the PNG image could not be made: %1").arg(writer.errorString()));
    return buffer.data();
}

QByteArray Svg(QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint)
{
    // A module that will not load, or lacks the function, throws EOutputError here, before
    // anything is drawn.
    const auto write = FormatsFunction<TWriteSvgFunction, EOutputError>(WriteSvgName, "SVG output");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer, size, title, paint))
        Fail(QStringLiteral("the SVG drawing could not be made"));
    return buffer.data();
}

// A page as the preview shows it at 100 %, on white paper, at dpi pixels per inch.
QImage PageImage(const QSizeF& pageSize, const TRecordedPage& page, int dpi)
{
    // TSvgOutput::Page sizes its pages by ToScreen too, so at this resolution both formats give a
    // page the same size.
    const QSize size = dpi == Units::ScreenPpi
        ? Units::ToScreen(pageSize)
        : QSize(Units::ToPixels(pageSize.width(), dpi), Units::ToPixels(pageSize.height(), dpi));
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
    // The check comes before the image takes its memory.
    if (qint64(size.width()) * size.height() > Output::LargestImagePixels)
        Fail(QStringLiteral("a page of %1 x %2 pixels at %3 dpi, and PNG pages have at most %4 pixels")
                 .arg(size.width())
                 .arg(size.height())
                 .arg(dpi)
                 .arg(Output::LargestImagePixels));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        Fail(QStringLiteral("no memory for a page of %1 x %2 pixels").arg(size.width()).arg(size.height()));
    // A new QImage's pixels are uninitialised, so without the fill the page would lie on garbage.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(Units::DeviceScale(dpi), Units::DeviceScale(dpi));
    painter.drawPicture(0, 0, page.Picture());
    // Ended by hand, as the image is still changed and returned while the painter is in scope.
    painter.end();
    // Set only now: a picture played on an image scales itself to the image's resolution, which
    // would scale the page a second time. A label printer's driver reads the resolution from the file.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    // PNG stores whole pixels per metre: 96 dpi is 3779.53, written as 3780.
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// Pages on their way out, a file each. A page is held until the next one comes, since the first
// page's name depends on whether there are more.
class TPagesOut {
public:
    // Keeps references to the unit and the sink, so both must outlive it. DpiOf is called only for
    // its range check; a unit with no default resolution skips it.
    TPagesOut(
        const TDrawnPagesOutput& unit, const TOutputSink& sink, const QString& title, const QSizeF& pageSize)
        : FUnit(unit)
        , FSink(sink)
        , FTitle(title)
        , FPageSize(pageSize)
    {
        // The resolution is checked before anything is drawn.
        if (unit.DefaultDpi())
            unit.DpiOf(sink.Target());
    }
    void Add(const TRecordedPage& page)
    {
        if (FHeld) {
            // Only a second page shows that there are many. The first is still held then, so the
            // refusal comes before any page is written.
            if (!FSink.TakesManyFiles())
                FailOnePageOnly(FSink, QStringLiteral("more than one page"), FUnit);
            // FCount still numbers the held page, as it is raised below: at the third Add it is 2,
            // and page 2 goes out.
            Write(*FHeld, 0);
        }
        FHeld = page;
        ++FCount;
    }
    TOutputResult Finish()
    {
        // A lone page is written with a count of 1 and so gets the plain name. With no pages
        // nothing is held and nothing is written.
        if (FHeld)
            Write(*FHeld, FCount);
        FHeld.reset();
        return FResult;
    }

private:
    // `pages` is the number of pages when known, 0 while more may come.
    void Write(const TRecordedPage& page, int pages)
    {
        // PagePath is told only whether this is the sole page: the last of three passes 0, as the
        // two before it did.
        const QString path = TOutputSink::PagePath(FSink.Target().Path, FCount, pages == 1 ? 1 : 0);
        FSink.Write(path, FUnit.Page(FPageSize, page, FTitle, FSink.Target()), FResult);
        // Only after Page() has drawn from the picture.
        page.ReleasePicture();
        ++FResult.Pages;
        if (FSink.Target().PageDone)
            FSink.Target().PageDone(FResult.Pages);
    }

    const TDrawnPagesOutput& FUnit;
    const TOutputSink& FSink;
    QString FTitle;
    QSizeF FPageSize;
    TOutputResult FResult;
    // Counts the held page too, so between calls it is one ahead of FResult.Pages.
    int FCount = 0;
    std::optional<TRecordedPage> FHeld;
};

} // namespace

TOutputResult TDrawnPagesOutput::WriteReport(TQuickRep& report, const TOutputSink& sink) const
{
    // Checked first, so that a target that cannot be written fails before the report runs.
    sink.CheckWritable(sink.Target().Path);
    TPagesOut out(*this, sink, TitleOf(sink.Target(), report.ReportTitle()), report.PageSize());
    report.GeneratePages([&](const TRecordedPage& page) { out.Add(page); });
    return out.Finish();
}

TOutputResult TDrawnPagesOutput::WritePages(const TPageFile& file, const TOutputSink& sink) const
{
    const int count = int(file.Pages.size());
    // The count is known here, so the refusal can name it and come before any drawing; Add would
    // notice only at the second page.
    if (count > 1 && !sink.TakesManyFiles())
        FailOnePageOnly(sink, QStringLiteral("%1 pages").arg(count), *this);
    TPagesOut out(*this, sink, TitleOf(sink.Target(), file.Title), file.PageSize);
    for (const TRecordedPage& page : file.Pages)
        out.Add(page);
    return out.Finish();
}

QByteArray TPngOutput::Page(
    const QSizeF& pageSize, const TRecordedPage& page, const QString&, const TOutputTarget& target) const
{
    return Png(PageImage(pageSize, page, DpiOf(target)));
}

TOutputResult TPngOutput::WriteDrawing(QSize size, const QString&,
    const std::function<void(QPaintDevice&)>& paint, const TOutputSink& sink) const
{
    TOutputResult result;
    // An image with no width or height is null and would be reported as out of memory, so 0 x 40
    // becomes 1 x 40.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    if (image.isNull())
        Fail(QStringLiteral("no memory for an image of %1 x %2 pixels").arg(size.width()).arg(size.height()));
    image.fill(Qt::transparent);
    paint(image);
    sink.Write(sink.Target().Path, Png(image), result);
    result.Pages = 1;
    return result;
}

QByteArray TSvgOutput::Page(
    const QSizeF& pageSize, const TRecordedPage& page, const QString& title, const TOutputTarget&) const
{
    const QPicture& picture = page.Picture();
    // Played unscaled at screen size, so the target's resolution plays no part.
    return Svg(Units::ToScreen(pageSize), title, [&](QPaintDevice& device) {
        QPainter painter(&device);
        painter.drawPicture(0, 0, picture);
    });
}

TOutputResult TSvgOutput::WriteDrawing(QSize size, const QString& title,
    const std::function<void(QPaintDevice&)>& paint, const TOutputSink& sink) const
{
    TOutputResult result;
    sink.Write(sink.Target().Path, Svg(size, title, paint), result);
    result.Pages = 1;
    return result;
}
