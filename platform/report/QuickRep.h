#pragma once

#include <Skewline/PlatformExport.h>
#include <Skewline/controls/Control.h>
#include <Skewline/report/QRPrinter.h>

#include <QPicture>

#include <array>
#include <functional>
#include <memory>

class QPrinter;
class TQRBand;

/// The page of a report: paper, orientation, columns and the page values in report units.
struct TQRPage {
    enum TValue { Bottom, Length, Top, Width, Left, Right, ColumnSpace };
    Platform::TQRPaperSize PaperSize = Platform::Letter;
    Platform::TPrinterOrientation Orientation = Platform::poPortrait;
    int Columns = 1;
    std::array<long double, 7> Values { 177.8L, 2794, 152.4L, 2159, 152.4L, 127, 0 };
};

struct TQRPrinterSettings {
    int Copies = 1;
    bool Duplex = false;
    int FirstPage = 0; ///< 0 and 0: all pages
    int LastPage = 0;
    Platform::TQRBin OutputBin = Platform::First;
};

/// The report: its page, its bands, the zoom it hands to every printable, text measurement on a
/// context compatible with the screen, and page generation for the preview and the printer.
class SKEWLINE_PLATFORM_EXPORT TQuickRep : public TCustomControl {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/QuickRep.h>")
    Q_PROPERTY(Platform::TQRUnit Units READ Units WRITE SetUnits)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(Platform::TQROptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool PrintIfEmpty READ PrintIfEmpty WRITE SetPrintIfEmpty)
    Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE SetReportTitle)
    Q_PROPERTY(bool SnapToGrid READ SnapToGrid WRITE SetSnapToGrid)

public:
    explicit TQuickRep(QWidget* parent = nullptr);
    ~TQuickRep() override;

    TQRPage& Page() { return FPage; }
    const TQRPage& Page() const { return FPage; }
    TQRPrinterSettings& PrinterSettings() { return FPrinterSettings; }
    Platform::TQRUnit Units() const { return FUnits; }
    void SetUnits(Platform::TQRUnit units) { FUnits = units; }
    int Zoom() const { return FZoom; }
    void SetZoom(int zoom);
    Platform::TQROptions Options() const { return FOptions; }
    void SetOptions(Platform::TQROptions options) { FOptions = options; }
    bool PrintIfEmpty() const { return FPrintIfEmpty; }
    void SetPrintIfEmpty(bool printIfEmpty) { FPrintIfEmpty = printIfEmpty; }
    QString ReportTitle() const { return FReportTitle; }
    void SetReportTitle(const QString& title) { FReportTitle = title; }
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool snap) { FSnapToGrid = snap; }

    /// The pixel that a text's measured width counts past its advance.
    static constexpr int TextWidthSlack = 1;
    /// Screen pixels at 100 %: the text extent's width and its slack, and the height of one line.
    int TextWidth(const TFont& font, const QString& text) const;
    int TextHeight(const TFont& font, const QString& text) const;

    /// The printer object; it exists while the report generates its pages.
    TQRPrinter* QRPrinter() const { return FPrinter.get(); }
    void SetQRPrinter(std::unique_ptr<TQRPrinter> printer);
    bool Generating() const { return FGenerating; }

    /// The page size in report units, paper and orientation applied.
    QSizeF PageSize() const;
    /// Generates every page as a picture at screen resolution, for the preview.
    QList<TRecordedPage> PreparePages();
    /// The stored printer settings (copies, duplex, pages, paper bin) on a printer: what a print
    /// dialog starts from, or what a print without one uses.
    void ApplyPrinterSettings(QPrinter& printer) const;
    /// Generates every page on a printer (a real one, or a PDF file) at its resolution, on the
    /// report's paper; the printer's copies, duplex and bin are left as they were chosen.
    void PrintTo(QPrinter& printer);
    /// Reports each page as it is generated: the page number.
    std::function<void(int)> OnPageGenerated;

    /// Shows the pages in the standard preview window and returns once it is closed; while the
    /// report is generating pages, returns at once.
    void Preview();

    const TStoredTable& StoredValues() const override;

protected:
    void Paint() override;

private:
    /// Lays the report out on the destination; the pages it recorded, if it records them.
    QList<TRecordedPage> Generate(std::unique_ptr<TQRPrinter> destination);
    long double PrintChain(TQRBand& band, long double top);
    QList<TQRBand*> Bands() const;

    TQRPage FPage;
    TQRPrinterSettings FPrinterSettings;
    Platform::TQRUnit FUnits = Platform::MM;
    int FZoom = 100;
    Platform::TQROptions FOptions = Platform::FirstPageHeader | Platform::LastPageFooter;
    bool FPrintIfEmpty = true;
    QString FReportTitle;
    bool FSnapToGrid = true;
    bool FGenerating = false;
    std::unique_ptr<Skewline::Gdi::TDeviceContext> FMeasureDC;
    std::unique_ptr<TQRPrinter> FPrinter;
};
