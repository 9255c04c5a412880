// SPDX-License-Identifier: MIT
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
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw EOutputError(message.toStdString());
}

QLibrary& FormatsModule()
{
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
    auto function = reinterpret_cast<TFunction>(FormatsModule().resolve(name));
    if (!function)
        Fail(QStringLiteral("%1 is not in this build: skewline-formats.so was built without it")
                 .arg(QLatin1String(what)));
    return function;
}

// A file's name as messages and results show it.
QString Shown(const TOutputTarget& target, const QString& path)
{
    return target.Folder && !Output::IsStandardOutput(path) ? target.Folder->Shown(path) : path;
}

// "cannot write PATH: it is a folder" before anything is drawn for it.
void CheckNotFolder(const TOutputTarget& target, const QString& path)
{
    if (!Output::IsStandardOutput(path) && QFileInfo(Shown(target, path)).isDir())
        Fail(CannotWriteMessage(Shown(target, path), QStringLiteral("it is a folder; name a file in it")));
}

[[noreturn]] void FailStandardOutput(int error)
{
    Fail(QStringLiteral("cannot write the standard output: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void WriteStandardOutput(const QByteArray& data)
{
    if (std::fwrite(data.constData(), 1, size_t(data.size()), stdout) != size_t(data.size())
        || std::fflush(stdout) != 0)
        FailStandardOutput(errno);
}

// Standard output as a device that a writer streams into as it goes, such as the PDF writer:
// bytes go out as they come, and the first failure is kept.
class TStandardOutput : public QIODevice {
public:
    TStandardOutput()
    {
        std::fflush(stdout);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 Written() const { return FWritten; }
    int Error() const { return FError; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::write(STDOUT_FILENO, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                FError = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
            FWritten += n;
        }
        return size;
    }

private:
    qint64 FWritten = 0;
    int FError = 0;
};

void Written(TOutputResult& result, const QString& file)
{
    if (result.Files++ == 0)
        result.FirstFile = file;
    result.LastFile = file;
}

// The bytes to the path, or to standard output for "-"; an old file is replaced only by a
// complete new one.
void Emit(const TOutputTarget& target, const QString& path, const QByteArray& data, TOutputResult& result)
{
    if (Output::IsStandardOutput(path)) {
        WriteStandardOutput(data);
    } else {
        CheckNotFolder(target, path);
        const auto write = [&](QIODevice& out) { return out.write(data) == data.size(); };
        try {
            if (target.Folder)
                WriteFileSafely(*target.Folder, path, write);
            else
                WriteFileSafely(path, write);
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    Written(result, Shown(target, path));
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
    const auto write = FormatsFunction<TWriteSvgFunction>(WriteSvgName, "SVG output");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer, size, title, paint))
        Fail(QStringLiteral("the SVG drawing could not be made"));
    return buffer.data();
}

int DpiOf(const TOutputTarget& target)
{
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
    if (!target.Title.isEmpty())
        return target.Title;
    if (!own.isEmpty() || Output::IsStandardOutput(target.Path))
        return own;
    return QFileInfo(target.Path).completeBaseName();
}

// A page as the preview shows it at 100 %, on white paper, at dpi pixels per inch.
QImage PageImage(const QSizeF& pageSize, const TRecordedPage& page, int dpi)
{
    const QSize size = dpi == Units::ScreenPpi
        ? Units::ToScreen(pageSize)
        : QSize(Units::ToPixels(pageSize.width(), dpi), Units::ToPixels(pageSize.height(), dpi));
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
    QPainter painter(&image);
    painter.scale(Units::DeviceScale(dpi), Units::DeviceScale(dpi));
    painter.drawPicture(0, 0, page.Picture());
    painter.end();
    // Set only now: a picture played on an image scales itself to the image's resolution, which
    // would scale the page a second time. A label printer's driver reads the resolution from the file.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// PNG and SVG pages: OUTPUT.png for one page, OUTPUT-1.png, OUTPUT-2.png, ... for more, in the
// output's folder.
QString PagePath(const QString& path, int page, int pages)
{
    if (pages == 1)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QFileInfo info(path.mid(slash + 1));
    const QString name = QStringLiteral("%1-%2").arg(info.completeBaseName()).arg(page);
    return folder + (info.suffix().isEmpty() ? name : name + u'.' + info.suffix());
}

[[noreturn]] void FailOnePageOnly(const QString& pages, TOutputFormat format)
{
    Fail(QStringLiteral("%1, and standard output takes one %2 page; write them to files")
             .arg(pages, Output::FormatName(format).toUpper()));
}

// Pages on their way out, each written as it is made and let go.
class TPagesOut {
public:
    virtual ~TPagesOut() = default;
    virtual void Add(const TRecordedPage& page) = 0;
    virtual void Finish() = 0;
};

// PNG or SVG pages, a file each. A page is held until the next one comes, since the first page's
// name depends on whether there are more.
class TDrawnPagesOut : public TPagesOut {
public:
    TDrawnPagesOut(const TOutputTarget& target, const QString& title, const QSizeF& pageSize, TOutputResult& result)
        : FTarget(target)
        , FTitle(title)
        , FPageSize(pageSize)
        , FResult(result)
        , FDpi(target.Format == TOutputFormat::Png ? DpiOf(target) : Units::ScreenPpi)
    {
    }
    void Add(const TRecordedPage& page) override
    {
        if (FHeld) {
            if (Output::IsStandardOutput(FTarget.Path))
                FailOnePageOnly(QStringLiteral("more than one page"), FTarget.Format);
            Write(*FHeld, 0);
        }
        FHeld = page;
        ++FCount;
    }
    void Finish() override
    {
        if (FHeld)
            Write(*FHeld, FCount);
        FHeld.reset();
    }

private:
    // `pages` is the number of pages when known, 0 while more may come.
    void Write(const TRecordedPage& page, int pages)
    {
        const QString path = PagePath(FTarget.Path, FCount, pages == 1 ? 1 : 0);
        if (FTarget.Format == TOutputFormat::Png) {
            Emit(FTarget, path, Png(PageImage(FPageSize, page, FDpi)), FResult);
        } else {
            const QPicture& picture = page.Picture();
            Emit(FTarget, path,
                Svg(Units::ToScreen(FPageSize), FTitle,
                    [&](QPaintDevice& device) {
                        QPainter painter(&device);
                        painter.drawPicture(0, 0, picture);
                    }),
                FResult);
        }
        page.ReleasePicture();
        ++FResult.Pages;
        if (FTarget.PageDone)
            FTarget.PageDone(FResult.Pages);
    }

    const TOutputTarget& FTarget;
    QString FTitle;
    QSizeF FPageSize;
    TOutputResult& FResult;
    int FDpi;
    int FCount = 0;
    std::optional<TRecordedPage> FHeld;
};

// Saved pages, written page by page into the safely written file (or, for standard output, a
// temporary file copied out once complete: the page count is written last).
class TSavedPagesOut : public TPagesOut {
public:
    TSavedPagesOut(const TOutputTarget& target, const QString& title, const QSizeF& pageSize, TOutputResult& result)
        : FTarget(target)
        , FResult(result)
    {
        const QString path = target.Path;
        if (Output::IsStandardOutput(path)) {
            FScratch = std::make_unique<QTemporaryFile>();
            if (!FScratch->open())
                Fail(QStringLiteral("cannot make a temporary file for the pages: %1").arg(FScratch->errorString()));
            FDevice = FScratch.get();
        } else {
            CheckNotFolder(target, path);
            try {
                FSafe = target.Folder ? std::make_unique<TSafeTarget>(*target.Folder, path)
                                      : std::make_unique<TSafeTarget>(path);
            } catch (const EWriteError& error) {
                Fail(QString::fromUtf8(error.what()));
            }
            if (FSafe->Handle() >= 0) {
                const int fd = ::dup(FSafe->Handle());
                if (fd < 0 || !FFile.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
                    Fail(CannotWriteMessage(FSafe->Target(), QString::fromLocal8Bit(std::strerror(errno))));
                FDevice = &FFile;
            } else {
                // A device or a pipe: the pages are made in a temporary file and copied to it.
                FScratch = std::make_unique<QTemporaryFile>();
                if (!FScratch->open())
                    Fail(QStringLiteral("cannot make a temporary file for the pages: %1").arg(FScratch->errorString()));
                FDevice = FScratch.get();
            }
        }
        Saving([&] { FWriter.emplace(*FDevice, title, pageSize); });
    }
    void Add(const TRecordedPage& page) override
    {
        Saving([&] { FWriter->Add(page); });
        ++FResult.Pages;
    }
    void Finish() override
    {
        Saving([&] { FWriter->Finish(); });
        const qint64 bytes = FDevice->pos();
        if (FScratch) {
            FScratch->seek(0);
            if (FSafe) {
                QFile out(FSafe->Path());
                if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    Fail(CannotWriteMessage(FSafe->Target(), out.errorString()));
                CopyOut(*FScratch, [&](const QByteArray& block) {
                    if (out.write(block) != block.size())
                        Fail(CannotWriteMessage(FSafe->Target(), out.errorString()));
                });
                Commit([](const QString&) { return true; });
            } else {
                CopyOut(*FScratch, WriteStandardOutput);
            }
        } else {
            if (!FFile.flush())
                Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
            FFile.close();
            if (FFile.error() != QFileDevice::NoError)
                Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
            Commit([&](const QString&) {
                struct stat st { };
                return ::fstat(FSafe->Handle(), &st) == 0 && st.st_size == bytes;
            });
        }
        Written(FResult, Shown(FTarget, FTarget.Path));
        FResult.Bytes += bytes;
        if (FTarget.PageDone)
            for (int page = 1; page <= FResult.Pages; ++page)
                FTarget.PageDone(page);
    }

private:
    template <class TDo> void Saving(TDo&& work)
    {
        try {
            work();
        } catch (const EPageFileError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    void Commit(const std::function<bool(const QString&)>& complete)
    {
        try {
            FSafe->Commit(complete);
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    static void CopyOut(QIODevice& from, const std::function<void(const QByteArray&)>& write)
    {
        for (QByteArray block; !(block = from.read(1 << 20)).isEmpty();)
            write(block);
    }

    const TOutputTarget& FTarget;
    TOutputResult& FResult;
    std::unique_ptr<TSafeTarget> FSafe;
    std::unique_ptr<QTemporaryFile> FScratch;
    QFile FFile;
    QIODevice* FDevice = nullptr;
    std::optional<TPageFileWriter> FWriter;
};

std::unique_ptr<TPagesOut> PagesOut(
    const TOutputTarget& target, const QString& title, const QSizeF& pageSize, TOutputResult& result)
{
    if (target.Format == TOutputFormat::Pages)
        return std::make_unique<TSavedPagesOut>(target, title, pageSize, result);
    return std::make_unique<TDrawnPagesOut>(target, title, pageSize, result);
}

// Prints into a PDF through `print`, given the PDF's settings. Standard output takes the PDF as
// it is made; only with SOURCE_DATE_EPOCH set, whose dates are set in the complete file, does it
// go through a temporary file first.
void PrintPdf(const TOutputTarget& target, const QString& title,
    const std::function<void(const TPdfSettings&)>& print, TOutputResult& result)
{
    CheckNotFolder(target, target.Path);
    const bool standardOutput = Output::IsStandardOutput(target.Path);
    const bool streamed = standardOutput && !Output::SourceDateEpoch();
    QTemporaryDir scratch;
    if (standardOutput && !streamed && !scratch.isValid())
        Fail(QStringLiteral("cannot make a temporary folder for the PDF: %1").arg(scratch.errorString()));
    std::optional<TStandardOutput> out;
    // No margins: the pages' own positions are where they print.
    TPdfSettings pdf;
    if (streamed) {
        out.emplace();
        pdf.Device = &*out;
    } else {
        pdf.FileName = standardOutput ? scratch.filePath(QStringLiteral("out.pdf")) : target.Path;
        pdf.Folder = standardOutput ? nullptr : target.Folder.get();
    }
    pdf.Resolution = DpiOf(target);
    pdf.Layout.setMode(QPageLayout::FullPageMode);
    pdf.Title = title;
    try {
        print(pdf);
    } catch (const EPrintError& error) {
        Fail(QString::fromUtf8(error.what()));
    } catch (const EPageFileError& error) {
        Fail(QString::fromUtf8(error.what()));
    }
    if (streamed) {
        if (out->Error() != 0)
            FailStandardOutput(out->Error());
        Written(result, target.Path);
        result.Bytes += out->Written();
        return;
    }
    if (!standardOutput) {
        Written(result, Shown(target, target.Path));
        result.Bytes += QFileInfo(Shown(target, target.Path)).size();
        return;
    }
    QFile written(pdf.FileName);
    if (!written.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read the PDF back: %1").arg(written.errorString()));
    for (QByteArray block; !(block = written.read(1 << 20)).isEmpty();) {
        WriteStandardOutput(block);
        result.Bytes += block.size();
    }
    Written(result, target.Path);
}

TOutputResult WriteRecorded(const TPageFile& file, const TOutputTarget& target)
{
    TOutputResult result;
    const int count = int(file.Pages.size());
    if (target.Format != TOutputFormat::Pages && count > 1 && Output::IsStandardOutput(target.Path))
        FailOnePageOnly(QStringLiteral("%1 pages").arg(count), target.Format);
    if (target.Format == TOutputFormat::Pdf) {
        PrintPdf(
            target, TitleOf(target, file.Title),
            [&](const TPdfSettings& pdf) { PrintPages(file.Pages, file.PageSize, pdf, target.PageDone); },
            result);
        result.Pages = count;
        return result;
    }
    // Known in full, the count is refused before anything is written.
    if (target.Format == TOutputFormat::Pages && quint32(count) > PageLimits::Pages)
        Fail(QStringLiteral("these pages cannot be saved: %1 pages, and saved pages hold 1 to %2")
                 .arg(count)
                 .arg(PageLimits::Pages));
    const std::unique_ptr<TPagesOut> out = PagesOut(target, TitleOf(target, file.Title), file.PageSize, result);
    for (const TRecordedPage& page : file.Pages)
        out->Add(page);
    out->Finish();
    return result;
}

} // namespace

namespace Output {

std::optional<TOutputFormat> FormatNamed(const QString& name)
{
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
    if (!ok || seconds < 0 || seconds > LastSecond || text.trimmed() != text)
        Fail(QStringLiteral("SOURCE_DATE_EPOCH is \"%1\": it takes whole seconds since 1970, 0 to %2")
                 .arg(QString::fromLocal8Bit(text.left(40)))
                 .arg(LastSecond));
    return seconds;
}

QDateTime Now()
{
    if (const auto epoch = SourceDateEpoch())
        return QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC);
    return QDateTime::currentDateTime();
}

void MakeProcessReproducible()
{
    if (qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        QHashSeed::setDeterministicGlobalSeed();
}

} // namespace Output

QByteArray ReproduciblePdf(const QByteArray& pdf)
{
    const auto epoch = Output::SourceDateEpoch();
    if (!epoch)
        return pdf;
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
    TOutputResult result;
    if (target.Format != TOutputFormat::Pdf) {
        CheckNotFolder(target, target.Path);
        const std::unique_ptr<TPagesOut> out
            = PagesOut(target, TitleOf(target, report.ReportTitle()), report.PageSize(), result);
        report.GeneratePages([&](const TRecordedPage& page) { out->Add(page); });
        out->Finish();
        return result;
    }
    int pages = 0;
    const QMetaObject::Connection counted = QObject::connect(&report, &TQuickRep::OnPageGenerated, [&](int page) {
        pages = page;
        if (target.PageDone)
            target.PageDone(page);
    });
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
        Emit(target, target.Path, Svg(size, title, paint), result);
    } else if (target.Format == TOutputFormat::Png) {
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        if (image.isNull())
            Fail(QStringLiteral("no memory for an image of %1 x %2 pixels")
                     .arg(size.width())
                     .arg(size.height()));
        image.fill(Qt::transparent);
        paint(image);
        Emit(target, target.Path, Png(image), result);
    } else {
        Fail(QStringLiteral("a drawing is written as PNG or SVG, not as %1")
                 .arg(Output::FormatName(target.Format).toUpper()));
    }
    result.Pages = 1;
    return result;
}
