// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Reading and writing saved pages.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/QRPrinter.h>

#include <QDataStream>
#include <QList>
#include <QPicture>
#include <QSizeF>
#include <QString>

#include <functional>
#include <stdexcept>

class QPrinter;

/// A file of saved pages that cannot be read or written: the message names the file and the
/// problem.
class SKEWLINE_PLATFORM_EXPORT EPageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Saved pages: the report's title, the page size and the pages.
struct TPageFile {
    QString Title; ///< the report's title
    QSizeF PageSize; ///< report units
    QList<TRecordedPage> Pages; ///< the pages, as the preview keeps them
};

/// What saved pages hold at most, and at least; the writer refuses what its reader would. The format
/// is described in docs/pages-format.md.
namespace PageLimits {
inline constexpr qint64 FileBytes = 128 * 1024 * 1024; ///< the whole file; a larger one is refused unread
inline constexpr quint32 Pages = 10000; ///< pages in a file
inline constexpr quint32 StepsPerPage = 200000; ///< drawing steps on a page
inline constexpr qsizetype TextLength = 4096; ///< characters of a text, a font family or the title
inline constexpr double Coordinate = 1e6; ///< largest magnitude of any position, size or transform value
/// Largest magnitude of a step's turn: the four values of its transform that are not a move. A page
/// turns its texts and scales nothing, so they are a sine or cosine; a text sheared or stretched
/// thousands of times over crashes Qt's glyph rasteriser.
inline constexpr double Turn = 1.0001;
inline constexpr int PixelSize = 2000; ///< of a font, 96-ppi pixels
inline constexpr double SmallestPage = 50; ///< report units, each side: 5 mm
inline constexpr double LargestPage = 100000; ///< report units, each side: 10 m
} // namespace PageLimits

/// Saved pages: "QRPAGES" and a version, then each page as the filled rectangles and the runs of
/// text it holds, in device pixels at 96 ppi, with their transform, clip, colour and font (see
/// docs/pages-format.md). The writer throws EPageFileError for pages past the limits above.
SKEWLINE_PLATFORM_EXPORT void WritePageFile(const QString& path, const TPageFile& file);
/// Saved pages written as they are made, one page at a time, so that no more than one is held: the
/// limits are checked at each page, and a page past PageLimits::Pages is refused as it comes.
class SKEWLINE_PLATFORM_EXPORT TPageFileWriter {
public:
    /// Starts saved pages in `out`, a device that can seek back (the page count is written last);
    /// throws EPageFileError for a title or page size past the limits.
    TPageFileWriter(QIODevice& out, const QString& title, const QSizeF& pageSize);
    /// Writes the next page; throws EPageFileError for a page past the limits, or past the file's.
    void Add(const TRecordedPage& page);
    /// Writes the page count; throws EPageFileError when there are no pages or the device failed.
    void Finish();
    /// Pages written so far.
    quint32 Count() const { return FCount; }

private:
    QDataStream FOut;
    qint64 FStart = 0; // where the file began on the device
    qint64 FCountAt = 0; // where the page count goes
    quint32 FCount = 0;
};

/// Reads saved pages; throws EPageFileError, naming the file and the problem, for a file that cannot be read or is not one of ours.
SKEWLINE_PLATFORM_EXPORT TPageFile ReadPageFile(const QString& path);
/// The same, from and to bytes; `name` is what messages call the data.
SKEWLINE_PLATFORM_EXPORT QByteArray EncodePages(const TPageFile& file);
/// Reads saved pages from bytes, as ReadPageFile() does from a file.
SKEWLINE_PLATFORM_EXPORT TPageFile DecodePages(const QByteArray& data, const QString& name);

/// Paints recorded pages on a printer, page by page, scaled from 96 ppi to its resolution, on
/// paper of pageSize (report units). In Skewline::print, with Qt Print Support.
SKEWLINE_PLATFORM_EXPORT void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, QPrinter& printer,
    const std::function<void(int)>& pageDone);
/// Paints recorded pages into a PDF file as on a printer, on paper of pageSize (report units).
SKEWLINE_PLATFORM_EXPORT void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, TPdfSettings pdf,
    const std::function<void(int)>& pageDone);
/// Paints recorded pages on a printer object whose document is not begun yet (a printer's, a
/// PDF file's), one page each; throws EPrintError for a page size that cannot print.
SKEWLINE_PLATFORM_EXPORT void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, TQRPrinter& output,
    const std::function<void(int)>& pageDone);
