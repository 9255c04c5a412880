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
    /// Which page value Values holds at each index: the margins, the paper's length and width, and the space between columns.
    enum TValue { Bottom, Length, Top, Width, Left, Right, ColumnSpace };
    Platform::TQRPaperSize PaperSize = Platform::Letter; ///< the paper
    Platform::TPrinterOrientation Orientation = Platform::poPortrait; ///< portrait, or landscape: length and width swapped
    int Columns = 1; ///< how many columns the detail bands fill
    std::array<long double, 7> Values { 177.8L, 2794, 152.4L, 2159, 152.4L, 127, 0 }; ///< the page values by TValue, in report units (Letter with 0.6-inch margins)
};

/// What a print asks the printer for: copies, duplex, the pages and the paper bin.
struct TQRPrinterSettings {
    int Copies = 1; ///< how many copies
    bool Duplex = false; ///< printed on both sides
    int FirstPage = 0; ///< 0 and 0: all pages
    int LastPage = 0; ///< the last page printed (see FirstPage)
    Platform::TQRBin OutputBin = Platform::First; ///< the paper bin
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
    /// An empty Letter report on parent, at 100 %.
    explicit TQuickRep(QWidget* parent = nullptr);
    ~TQuickRep() override;

    /// The page: paper, orientation, columns and margins.
    TQRPage& Page() { return FPage; }
    /// The page: paper, orientation, columns and margins.
    const TQRPage& Page() const { return FPage; }
    /// The settings a print asks the printer for.
    TQRPrinterSettings& PrinterSettings() { return FPrinterSettings; }
    /// The unit the report's values are shown in; kept for stored forms, values stay in report units.
    Platform::TQRUnit Units() const { return FUnits; }
    /// Sets Units().
    void SetUnits(Platform::TQRUnit units) { FUnits = units; }
    /// The zoom in percent at which the report and its printables are shown.
    int Zoom() const { return FZoom; }
    /// Sets the zoom, 1 to 300 %, and hands it to every printable in the report.
    void SetZoom(int zoom);
    /// Whether the first page prints its page header, and the last page its page footer.
    Platform::TQROptions Options() const { return FOptions; }
    /// Sets Options().
    void SetOptions(Platform::TQROptions options) { FOptions = options; }
    /// True when a report without data still prints its one page.
    bool PrintIfEmpty() const { return FPrintIfEmpty; }
    /// Sets PrintIfEmpty().
    void SetPrintIfEmpty(bool printIfEmpty) { FPrintIfEmpty = printIfEmpty; }
    /// The title of the report: the preview's window title and the printed document's name.
    QString ReportTitle() const { return FReportTitle; }
    /// Sets ReportTitle().
    void SetReportTitle(const QString& title) { FReportTitle = title; }
    /// Whether controls snap to the design grid; kept for stored forms.
    bool SnapToGrid() const { return FSnapToGrid; }
    /// Sets SnapToGrid().
    void SetSnapToGrid(bool snap) { FSnapToGrid = snap; }

    /// The pixel that a text's measured width counts past its advance.
    static constexpr int TextWidthSlack = 1;
    /// Screen pixels at 100 %: the text extent's width and its slack, and the height of one line.
    int TextWidth(const TFont& font, const QString& text) const;
    /// The height of one line of font in screen pixels at 100 %, whatever the text.
    int TextHeight(const TFont& font, const QString& text) const;

    /// The printer object; it exists while the report generates its pages.
    TQRPrinter* QRPrinter() const { return FPrinter.get(); }
    /// Gives the report a printer object of the caller's, such as one standing for a printer of a given resolution.
    void SetQRPrinter(std::unique_ptr<TQRPrinter> printer);
    /// True while the report generates its pages.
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

    /// The page and printer-setting values a stored report holds, after the control's own.
    const TStoredTable& StoredValues() const override;

protected:
    /// Fills the report with its colour on the screen.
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
