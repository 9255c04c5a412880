// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Where a report's pages go: TQRPrinter, and the pages it records.

#include <Skewline/PlatformExport.h>
#include <Skewline/graphics/Canvas.h>

#include <QList>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPicture>
#include <QSizeF>

#include <memory>
#include <optional>
#include <stdexcept>

class QPainter;
class QPdfWriter;
class QPrinter;
class QIODevice;
class TConfinedFolder;
class TSafeTarget;

/// A page as the preview keeps it: the steps it was drawn in, in pixels at 96 ppi, and the picture
/// of them that the preview shows, drawn when first asked for.
class SKEWLINE_PLATFORM_EXPORT TRecordedPage {
public:
    TRecordedPage() = default;
    /// A page of size pixels at 96 ppi, drawn in the steps ops.
    TRecordedPage(QSize size, TDrawOps ops);
    /// The page's size in pixels at 96 ppi.
    QSize Size() const { return FSize; }
    /// The steps the page was drawn in.
    const TDrawOps& Ops() const { return FOps; }
    /// The page as a picture at 96 ppi, drawn from its steps when first asked for.
    const QPicture& Picture() const;
    /// Lets the picture go, to be drawn again from the steps when next asked for.
    void ReleasePicture() const { FPicture.reset(); }

private:
    QSize FSize;
    TDrawOps FOps;
    mutable std::shared_ptr<QPicture> FPicture;
};

/// A PDF file that the engine writes itself through Qt's PDF writer, with no printer object: what
/// needs Qt Print Support only to print on paper.
struct TPdfSettings {
    QString FileName; ///< the file, which takes its place only once complete
    int Resolution = 600; ///< pixels per inch the pages are painted at
    /// Paper, orientation and margins.
    QPageLayout Layout { QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter };
    QString Title; ///< the document's title
    QString Creator; ///< the program named as the document's creator
    QPagedPaintDevice::PdfVersion Version = QPagedPaintDevice::PdfVersion_1_4; ///< the PDF version written
    /// Where the PDF goes as it is made instead of a file, such as standard output; not owned.
    QIODevice* Device = nullptr;
    /// The folder FileName is named relative to and confined to, if any; not owned.
    const TConfinedFolder* Folder = nullptr;
};

/// A page set that could not be printed: the message says where and why.
class SKEWLINE_PLATFORM_EXPORT EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where a report's pages go and how report units become that destination's device pixels.
/// For the preview, pages are recorded as pictures at screen resolution; for the printer, they
/// are painted on a QPrinter (a real printer, or a PDF file) at its resolution.
class SKEWLINE_PLATFORM_EXPORT TQRPrinter {
public:
    /// Where pages go: recorded for the preview (qrdMetafile), or painted on a printer.
    enum TDestination { qrdMetafile, qrdPrinter };

    /// A printer object that records pages for the preview, at 96 ppi.
    TQRPrinter();
    /// Prints on the given printer, at its resolution and inside its unprintable margins; a
    /// printer set to a PDF file writes it as TQRPrinter(const TPdfSettings&) does. In
    /// Skewline::print, with Qt Print Support.
    explicit TQRPrinter(QPrinter& printer);
    /// Prints into a PDF file at the settings' resolution, inside the layout's margins.
    explicit TQRPrinter(const TPdfSettings& pdf);
    ~TQRPrinter();
    TQRPrinter(const TQRPrinter&) = delete;
    TQRPrinter& operator=(const TQRPrinter&) = delete;

    /// Where the pages go.
    TDestination Destination() const { return FDestination; }
    /// Sets Destination().
    void SetDestination(TDestination destination) { FDestination = destination; }
    /// Whether recorded pages keep what is drawn on them; without, pages are laid out and
    /// measured but stay empty, as for a pass that only counts them.
    bool TakesDownSteps() const { return FTakesDownSteps; }
    /// Sets TakesDownSteps().
    void SetTakesDownSteps(bool takesDown) { FTakesDownSteps = takesDown; }
    /// The destination's horizontal resolution.
    int XPixelsPerInch() const { return FPixelsPerInchX; }
    /// The destination's vertical resolution.
    int YPixelsPerInch() const { return FPixelsPerInchY; }
    /// Sets the resolution positions are converted at.
    void SetResolution(int pixelsPerInchX, int pixelsPerInchY);
    /// The unprintable margins, in report units; 0 while recording pages for the preview.
    void SetOffsets(long double left, long double top);

    /// A position on the page in report units to device pixels, halves to even.
    int XPos(long double position) const;
    /// The vertical counterpart of XPos().
    int YPos(long double position) const;

    /// The canvas of the page being drawn.
    TCanvas& Canvas() { return FCanvas; }

    /// A document of pages of the given size in report units; each page starts with NewPage.
    void BeginDoc(const QSizeF& pageSize);
    /// Ends the page being drawn, if any, and starts the next one.
    void NewPage();
    /// Paints a page recorded at 96 ppi (a preview's, a pages file's) on the page begun with
    /// NewPage, scaled to this printer's resolution.
    void PaintRecordedPage(const TRecordedPage& page);
    /// Ends the last page and the document; a PDF file takes its place only now.
    void EndDoc();
    /// The pages recorded for the preview.
    const QList<TRecordedPage>& Pages() const { return FPages; }
    /// Hands over the pages recorded for the preview, leaving none.
    QList<TRecordedPage> TakePages() { return std::exchange(FPages, {}); }

private:
    void EndPage();
    bool Painting() const { return FDestination == qrdPrinter && (FPdf || FDevice); }

    TDestination FDestination = qrdMetafile;
    bool FTakesDownSteps = true;
    int FPixelsPerInchX = 96;
    int FPixelsPerInchY = 96;
    long double FLeftOffset = 0;
    long double FTopOffset = 0;
    TCanvas FCanvas;
    QPagedPaintDevice* FDevice = nullptr; // what the pages are painted on: a printer, or FWriter
    QString FDeviceName; // the printer or file, for a message
    std::optional<TPdfSettings> FPdf;
    std::unique_ptr<TSafeTarget> FTarget; // the PDF file being written
    std::unique_ptr<QPdfWriter> FWriter;
    QSizeF FPageSize;
    TDrawOps FOps;
    std::unique_ptr<QPaintDevice> FPageDevice;
    QList<TRecordedPage> FPages;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<Skewline::Gdi::TDeviceContext> FDc;
    bool FPageOpen = false;
    int FPageCount = 0;
};
