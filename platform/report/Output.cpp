/*
 * Turns pages and drawings into PDF, PNG, SVG or pages-file output and delivers it to a file or
 * standard output. WriteReport lets the report print itself for a PDF and otherwise hands its
 * prepared pages to WriteRecorded, which WritePages uses directly. PNG, SVG and pages files are
 * built whole in memory and go out through Emit, while PrintPdf has the PDF written to a file and
 * uses Emit only to pass it on to standard output. Failures found here, and the printing,
 * page-file and writing errors caught here, leave as EOutputError.
 */
#include <Skewline/report/Output.h>

#include "Modules.h"
#include "formats/Formats.h"
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashSeed>
#include <QImage>
#include <QImageWriter>
#include <QLibrary>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw EOutputError(message.toStdString());
}

QLibrary& FormatsModule()
{
    // Static, so the module is loaded at the first call that needs it and shared by later ones.
    // After a failed load the next call tries again.
    static QLibrary module;
    QString error;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-formats.so"), error))
        Fail(QStringLiteral("SVG output and reproducible PDFs need the module skewline-formats.so beside the "
                            "Skewline library: %1")
                 .arg(error));
    return module;
}

// `what` names the function for a message when this build has it not.
template <class TFunction> TFunction FormatsFunction(const char* name, const char* what)
{
    // The cast is not checked by the compiler or the loader: TFunction has to match the type of
    // the function exported under name.
    auto function = reinterpret_cast<TFunction>(FormatsModule().resolve(name));
    if (!function)
        Fail(QStringLiteral("%1 is not in this build: skewline-formats.so was built without it")
                 .arg(QLatin1String(what)));
    return function;
}

// "cannot write PATH: it is a folder" before anything is drawn for it.
void CheckNotFolder(const QString& path)
{
    if (!Output::IsStandardOutput(path) && QFileInfo(path).isDir())
        Fail(CannotWriteMessage(path, QStringLiteral("it is a folder; name a file in it")));
}

void WriteStandardOutput(const QByteArray& data)
{
    // The flush is part of the check: fwrite may only fill the buffer, and a full disk or closed
    // pipe would then show up after success was reported.
    if (std::fwrite(data.constData(), 1, size_t(data.size()), stdout) != size_t(data.size())
        || std::fflush(stdout) != 0)
        Fail(QStringLiteral("cannot write the standard output: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The bytes to the path, or to standard output for "-"; an old file is replaced only by a
// complete new one.
void Emit(const QString& path, const QByteArray& data, TOutputResult& result)
{
    if (Output::IsStandardOutput(path)) {
        WriteStandardOutput(data);
    } else {
        CheckNotFolder(path);
        try {
            // A short write returns false, so it counts as a failure and not as a complete file.
            WriteFileSafely(path, [&](QIODevice& out) { return out.write(data) == data.size(); });
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    // Reached only after the write succeeded, so the result lists no output that failed.
    result.Files.append(path);
    result.Bytes += data.size();
}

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
    // Looked up before the drawing starts, so a missing module is reported without calling paint.
    const auto write = FormatsFunction<TWriteSvgFunction>(WriteSvgName, "SVG output");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer, size, title, paint))
        Fail(QStringLiteral("the SVG drawing could not be made"));
    return buffer.data();
}

int DpiOf(const TOutputTarget& target)
{
    // An explicit resolution wins even when it is 0, which is then refused below. Without one, a
    // PDF gets 600 and the other formats 96.
    const int dpi
        = target.Dpi.value_or(target.Format == TOutputFormat::Pdf ? Output::PdfDpi : Output::PngDpi);
    if (dpi < 1 || dpi > Output::LargestDeviceDpi)
        Fail(QStringLiteral("a resolution of %1 dpi, and pages are made at 1 to %2 dpi")
                 .arg(dpi)
                 .arg(Output::LargestDeviceDpi));
    return dpi;
}

QString TitleOf(const TOutputTarget& target, const QString& own)
{
    // The target's title comes first, then the document's own, then the file name: "out/a.b.pdf"
    // gives "a.b". Standard output has no file name to fall back on, so there the title may stay
    // empty.
    if (!target.Title.isEmpty())
        return target.Title;
    if (!own.isEmpty() || Output::IsStandardOutput(target.Path))
        return own;
    return QFileInfo(target.Path).completeBaseName();
}

// A page as the preview shows it at 100 %, on white paper, at dpi pixels per inch.
QImage PageImage(const QSizeF& pageSize, const TRecordedPage& page, int dpi)
{
    // At the screen's resolution the size comes from the same conversion that the SVG pages use,
    // so both formats agree on the page's pixels.
    const QSize size = dpi == Units::ScreenPpi
        ? Units::ToScreen(pageSize)
        : QSize(Units::ToPixels(pageSize.width(), dpi), Units::ToPixels(pageSize.height(), dpi));
    // Widened before multiplying, as the product may not fit an int. The limit is 268435456
    // pixels, so 20000 x 13000 passes and 20000 x 14000 is refused before any memory is taken.
    if (qint64(size.width()) * size.height() > Output::LargestImagePixels)
        Fail(QStringLiteral("a page of %1 x %2 pixels at %3 dpi, and PNG pages have at most %4 pixels")
                 .arg(size.width())
                 .arg(size.height())
                 .arg(dpi)
                 .arg(Output::LargestImagePixels));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        Fail(QStringLiteral("no memory for a page of %1 x %2 pixels").arg(size.width()).arg(size.height()));
    image.fill(Qt::white);
    // Printed at its size: a label printer's driver reads the resolution from the file.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    // PNG stores pixels per metre and an inch is 0.0254 m: 96 dpi gives 3779.5, rounded to 3780.
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    QPainter painter(&image);
    painter.scale(Units::DeviceScale(dpi), Units::DeviceScale(dpi));
    painter.drawPicture(0, 0, page.Picture());
    // The painter must finish with the image before it is handed to the caller.
    painter.end();
    return image;
}

// PNG and SVG pages: OUTPUT.png for one page, OUTPUT-1.png, OUTPUT-2.png, ... for more.
QString PagePath(const QString& path, int page, int pages)
{
    // Page 2 of 3 for "out/a.png" becomes "out/a-2.png", and for "out/a" it becomes "out/a-2".
    // Numbers start at 1 and are not padded. A single page keeps the path unchanged, which also
    // lets "-" through to Emit.
    if (pages == 1)
        return path;
    const QFileInfo info(path);
    const QString name = QStringLiteral("%1-%2").arg(info.completeBaseName()).arg(page);
    return info.dir().filePath(info.suffix().isEmpty() ? name : name + u'.' + info.suffix());
}

// Prints into a PDF through `print`, given the PDF's settings; standard output gets the file's
// bytes once it is complete.
void PrintPdf(const TOutputTarget& target, const QString& title,
    const std::function<void(const TPdfSettings&)>& print, TOutputResult& result)
{
    CheckNotFolder(target.Path);
    const bool standardOutput = Output::IsStandardOutput(target.Path);
    // Deleted with its contents when this function returns, so the PDF has to be read back before
    // then. Whether it could be made matters only for standard output.
    QTemporaryDir scratch;
    if (standardOutput && !scratch.isValid())
        Fail(QStringLiteral("cannot make a temporary folder for the PDF: %1").arg(scratch.errorString()));
    const QString path = standardOutput ? scratch.filePath(QStringLiteral("out.pdf")) : target.Path;
    // No margins: the pages' own positions are where they print.
    TPdfSettings pdf;
    pdf.FileName = path;
    pdf.Resolution = DpiOf(target);
    pdf.Layout.setMode(QPageLayout::FullPageMode);
    pdf.Title = title;
    // Errors of printing and of page files become EOutputError here. An EOutputError thrown inside
    // print matches neither handler and passes through unchanged.
    try {
        print(pdf);
    } catch (const EPrintError& error) {
        Fail(QString::fromUtf8(error.what()));
    } catch (const EPageFileError& error) {
        Fail(QString::fromUtf8(error.what()));
    }
    // The print call has already written the target file, so only its name and its size on disk
    // are left to record.
    if (!standardOutput) {
        result.Files.append(path);
        result.Bytes += QFileInfo(path).size();
        return;
    }
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read the PDF back: %1").arg(written.errorString()));
    Emit(target.Path, written.readAll(), result);
}

TOutputResult WriteRecorded(const TPageFile& file, const TOutputTarget& target)
{
    TOutputResult result;
    const int count = int(file.Pages.size());
    if (target.Format != TOutputFormat::Pages && count > 1 && Output::IsStandardOutput(target.Path))
        Fail(QStringLiteral("%1 pages, and standard output takes one %2 page; write them to files")
                 .arg(count)
                 .arg(Output::FormatName(target.Format).toUpper()));
    switch (target.Format) {
    case TOutputFormat::Pdf:
        PrintPdf(
            target, TitleOf(target, file.Title),
            [&](const TPdfSettings& pdf) { PrintPages(file.Pages, file.PageSize, pdf, target.PageDone); },
            result);
        break;
    case TOutputFormat::Pages: {
        // A copy, because the title may change and the caller's file is const.
        TPageFile titled = file;
        titled.Title = TitleOf(target, file.Title);
        try {
            Emit(target.Path, EncodePages(titled), result);
        } catch (const EPageFileError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
        // All pages go out in one write, so they are reported together once it has succeeded.
        if (target.PageDone)
            for (int page = 1; page <= count; ++page)
                target.PageDone(page);
        break;
    }
    case TOutputFormat::Png: {
        const int dpi = DpiOf(target);
        for (int page = 1; page <= count; ++page) {
            // Each page is drawn, encoded and written before the next one starts, so only one page
            // image is held at a time. If a later page fails, the files of earlier pages remain.
            Emit(PagePath(target.Path, page, count), Png(PageImage(file.PageSize, file.Pages[page - 1], dpi)),
                result);
            if (target.PageDone)
                target.PageDone(page);
        }
        break;
    }
    case TOutputFormat::Svg: {
        const QString title = TitleOf(target, file.Title);
        for (int page = 1; page <= count; ++page) {
            const QPicture& picture = file.Pages[page - 1].Picture();
            Emit(PagePath(target.Path, page, count),
                Svg(Units::ToScreen(file.PageSize), title,
                    [&](QPaintDevice& device) {
                        QPainter painter(&device);
                        painter.drawPicture(0, 0, picture);
                    }),
                result);
            // Has to follow Emit, since the drawing function above still uses picture by
            // reference.
            file.Pages[page - 1].ReleasePicture();
            if (target.PageDone)
                target.PageDone(page);
        }
        break;
    }
    }
    result.Pages = count;
    return result;
}

} // namespace

namespace Output {

std::optional<TOutputFormat> FormatNamed(const QString& name)
{
    // Upper and lower case are alike, so "PDF" and "pdf" name the same format.
    const QString n = name.toLower();
    if (n == QLatin1String("pdf"))
        return TOutputFormat::Pdf;
    if (n == QLatin1String("png"))
        return TOutputFormat::Png;
    if (n == QLatin1String("svg"))
        return TOutputFormat::Svg;
    if (n == QLatin1String("qrp"))
        return TOutputFormat::Pages;
    return std::nullopt;
}

std::optional<TOutputFormat> FormatOfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A slash after the last dot means that the dot belongs to a folder: "a.b/report" has no
    // format, while "a.b/report.PNG" gives Png. A path ending in a dot leaves an empty name, which
    // FormatNamed does not know.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return std::nullopt;
    return FormatNamed(path.mid(dot + 1));
}

QString FormatName(TOutputFormat format)
{
    switch (format) {
    case TOutputFormat::Pdf:
        return QStringLiteral("pdf");
    case TOutputFormat::Png:
        return QStringLiteral("png");
    case TOutputFormat::Svg:
        return QStringLiteral("svg");
    case TOutputFormat::Pages:
        // Leaves the switch for the return below, so the function returns a name on every path.
        break;
    }
    return QStringLiteral("qrp");
}

bool IsStandardOutput(const QString& path)
{
    return path == QLatin1String(StandardOutput);
}

std::optional<qint64> SourceDateEpoch()
{
    if (!qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        return std::nullopt;
    const QByteArray text = qgetenv("SOURCE_DATE_EPOCH");
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    constexpr qint64 LastSecond = 253402300799; // 9999-12-31 23:59:59 UTC
    // Comparing with the trimmed text refuses surrounding spaces that the number conversion may
    // accept. A variable that is set but empty fails the conversion and is refused too, not
    // treated as unset.
    if (!ok || seconds < 0 || seconds > LastSecond || text.trimmed() != text)
        Fail(QStringLiteral("SOURCE_DATE_EPOCH is \"%1\": it takes whole seconds since 1970, 0 to %2")
                 .arg(QString::fromLocal8Bit(text.left(40)))
                 .arg(LastSecond));
    return seconds;
}

QDateTime Now()
{
    // The fixed moment is in UTC, so a machine's time zone cannot change the output; the clock's
    // time is local.
    if (const auto epoch = SourceDateEpoch())
        return QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC);
    return QDateTime::currentDateTime();
}

void MakeProcessReproducible()
{
    // Looks only at whether the variable is set. A malformed value is reported later, when
    // SourceDateEpoch reads it.
    if (qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        QHashSeed::setDeterministicGlobalSeed();
}

} // namespace Output

QByteArray ReproduciblePdf(const QByteArray& pdf)
{
    const auto epoch = Output::SourceDateEpoch();
    // Returning here also means that the formats module is not needed for ordinary PDFs.
    if (!epoch)
        return pdf;
    // The date in PDF form, in UTC: 0 seconds gives D:19700101000000Z and 86400 gives
    // D:19700102000000Z.
    const QByteArray date = "D:"
        + QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + 'Z';
    const auto rewrite
        = FormatsFunction<TRewritePdfFunction>(RewritePdfName, "A PDF with the dates of SOURCE_DATE_EPOCH");
    QByteArray out;
    QString error;
    if (!rewrite(pdf, date, out, error))
        Fail(QStringLiteral("the PDF's dates could not be set: %1").arg(error));
    return out;
}

TOutputResult WriteReport(TQuickRep& report, const TOutputTarget& target)
{
    // These formats use the recorded pages, so the report is not printed again for them.
    if (target.Format != TOutputFormat::Pdf)
        return WriteRecorded({ report.ReportTitle(), report.PageSize(), report.PreparePages() }, target);
    TOutputResult result;
    int pages = 0;
    // The handler refers to pages and target of this call, so the connection must not outlive it.
    const QMetaObject::Connection counted = QObject::connect(&report, &TQuickRep::OnPageGenerated, [&](int page) {
        // Keeps the last page number announced, which becomes the page count of the result.
        pages = page;
        if (target.PageDone)
            target.PageDone(page);
    });
    // Disconnects on every way out, including an exception from PrintPdf. Without it, a later run
    // of the same report would call a handler whose variables are gone.
    const auto unhook = qScopeGuard([counted] { QObject::disconnect(counted); });
    PrintPdf(
        target, TitleOf(target, report.ReportTitle()),
        [&](const TPdfSettings& pdf) { report.PrintToPdf(pdf); },
        result);
    result.Pages = pages;
    return result;
}

TOutputResult WritePages(const TPageFile& pages, const TOutputTarget& target)
{
    return WriteRecorded(pages, target);
}

TOutputResult WriteDrawing(QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint,
    const TOutputTarget& target)
{
    TOutputResult result;
    if (target.Format == TOutputFormat::Svg) {
        Emit(target.Path, Svg(size, title, paint), result);
    } else if (target.Format == TOutputFormat::Png) {
        // At least one pixel each way, because QImage is null for an empty size: 0 x 20 becomes 1
        // x 20. The format has an alpha channel, which the transparent background needs.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        if (image.isNull())
            Fail(QStringLiteral("no memory for an image of %1 x %2 pixels")
                     .arg(size.width())
                     .arg(size.height()));
        image.fill(Qt::transparent);
        paint(image);
        Emit(target.Path, Png(image), result);
    } else {
        // PDF and pages files end here, before paint is called or anything is written.
        Fail(QStringLiteral("a drawing is written as PNG or SVG, not as %1")
                 .arg(Output::FormatName(target.Format).toUpper()));
    }
    result.Pages = 1;
    return result;
}
