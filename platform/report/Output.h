// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The one way out for pages: a report's, or pages recorded before (a preview's, a pages file's),
/// written in any registered format (a PDF, PNG pages, SVG pages, a pages file, ...), to a file,
/// standard output, a device or memory. The preview, the render tool and the tests all write here;
/// each format is one unit in one registry (OutputUnit.h).

#include <Skewline/PlatformExport.h>
#include <Skewline/report/PageFile.h>

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;
class QPaintDevice;
class QPrinter;
class TConfinedFolder;
class TQuickRep;

/// Output that could not be made or written: the message names the place and the reason.
class SKEWLINE_PLATFORM_EXPORT EOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A format pages can be written in, by the name it is registered under: the built-in ones, or
/// one a program registered (OutputUnit.h). Compared by name.
class SKEWLINE_PLATFORM_EXPORT TOutputFormat {
public:
    /// The format registered as `name` ("pdf", "png", ...), in lower case.
    explicit TOutputFormat(const QString& name);
    /// The name it is registered under, in lower case.
    const QString& Name() const { return FName; }
    /// Whether both name the same format.
    friend bool operator==(const TOutputFormat&, const TOutputFormat&) = default;

    static const TOutputFormat Pdf; ///< printed, text as text, at the target's resolution
    static const TOutputFormat Png; ///< one image a page, at the target's resolution
    static const TOutputFormat Svg; ///< one vector drawing a page, text as text
    static const TOutputFormat Pages; ///< the pages file the preview saves and loads (.qrp)

private:
    QString FName;
};

namespace Output {

/// The path that names standard output.
inline constexpr char StandardOutput[] = "-";
/// Resolutions that a user picks a PDF's or PNG pages' from (the render tool's --dpi), the most a
/// caller may ask for, and those used when none is asked for.
inline constexpr int SmallestDpi = 72;
inline constexpr int LargestDpi = 2400; ///< the most a user may pick
inline constexpr int LargestDeviceDpi = 9600; ///< the most a caller may ask for
inline constexpr int PdfDpi = 600; ///< a PDF's when none is asked for
inline constexpr int PngDpi = 96; ///< PNG pages' when none is asked for
/// The most pixels one PNG page may have: past it a page would only cost time and memory.
inline constexpr qint64 LargestImagePixels = qint64(16384) * 16384;

/// The registered format that a name such as "pdf", "png", "svg" or "qrp" names, if any.
SKEWLINE_PLATFORM_EXPORT std::optional<TOutputFormat> FormatNamed(const QString& name);
/// The registered format that a file name's extension names, if any.
SKEWLINE_PLATFORM_EXPORT std::optional<TOutputFormat> FormatOfPath(const QString& path);
/// The format's name as FormatNamed takes it (TOutputFormat::Name()).
SKEWLINE_PLATFORM_EXPORT QString FormatName(const TOutputFormat& format);
/// Whether the path names standard output.
SKEWLINE_PLATFORM_EXPORT bool IsStandardOutput(const QString& path);

/// Reproducible::SourceDateEpoch(), its refusal thrown as EOutputError.
SKEWLINE_PLATFORM_EXPORT std::optional<qint64> SourceDateEpoch();
/// Reproducible::Now(), its refusal thrown as EOutputError.
SKEWLINE_PLATFORM_EXPORT QDateTime Now();
/// Reproducible::MakeProcessReproducible().
SKEWLINE_PLATFORM_EXPORT void MakeProcessReproducible();

} // namespace Output

/// Where pages go and how they are made.
struct TOutputTarget {
    /// A file, or "-" for standard output; with Device or Memory set, only the name of what is
    /// written (a title, messages).
    QString Path;
    /// The format the pages are written in.
    TOutputFormat Format = TOutputFormat::Pdf;
    /// Pixels per inch of a PDF's printing or of PNG pages; the format's usual one when not set.
    std::optional<int> Dpi;
    /// The document's title; the report's own, or the file's base name, when empty.
    QString Title;
    /// Told the number of each page once it is written.
    std::function<void(int)> PageDone;
    /// When set, Path is a name relative to this folder, and every file written for it (each PNG
    /// or SVG page's too) is written inside the folder, no link followed out of it.
    std::shared_ptr<const TConfinedFolder> Folder;
    /// When set, the output goes to this device, open for writing, as it is made, instead of to
    /// Path; not owned. A format of a file a page takes one page only.
    QIODevice* Device = nullptr;
    /// When set (and Device not), the output is appended to these bytes instead of going to Path;
    /// not owned. A format of a file a page takes one page only.
    QByteArray* Memory = nullptr;
};

/// What was written.
struct TOutputResult {
    /// How many files were written; PNG and SVG pages give one a page.
    int Files = 0;
    /// The first file written ("-" for standard output).
    QString FirstFile;
    /// The last file written: PNG and SVG pages between the two are numbered from one to the other.
    /// Only these two are kept, so that a long report's names cost no memory.
    QString LastFile;
    /// Pages written.
    int Pages = 0;
    /// Bytes written, all files together.
    qint64 Bytes = 0;
};

/// Writes a report's pages through the unit registered for the target's format. A PDF is printed by the
/// report again at the target's resolution, as a printer prints it; the other formats take the pages the
/// report records for the preview. Each page is written as it is made and let go (a PDF on standard output
/// streams), so a long report costs the memory of a page; saved pages are refused at the page past their
/// limit. Throws EOutputError.
SKEWLINE_PLATFORM_EXPORT TOutputResult WriteReport(TQuickRep& report, const TOutputTarget& target);
/// Writes pages recorded before, such as a preview's or those of a pages file. Throws EOutputError.
SKEWLINE_PLATFORM_EXPORT TOutputResult WritePages(const TPageFile& pages, const TOutputTarget& target);
/// Writes one drawing of the given size in pixels, as PNG (on a transparent background) or SVG;
/// `paint` draws it on the device it is given, such as a label rendering itself. Throws
/// EOutputError, also for the other formats.
SKEWLINE_PLATFORM_EXPORT TOutputResult WriteDrawing(QSize size, const QString& title,
    const std::function<void(QPaintDevice&)>& paint, const TOutputTarget& target);

/// Sets a printer up to print into a PDF file (or, for "-", standard output, which only the
/// output functions above can write) at a resolution, with no margins and the given title. In
/// Skewline::print, with Qt Print Support.
SKEWLINE_PLATFORM_EXPORT void SetUpPdfPrinter(
    QPrinter& printer, const QString& path, int dpi, const QString& title);

/// Reproducible::ReproduciblePdf(), its refusal thrown as EOutputError.
SKEWLINE_PLATFORM_EXPORT QByteArray ReproduciblePdf(const QByteArray& pdf);
