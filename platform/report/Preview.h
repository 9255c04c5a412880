// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The report preview window, TQRStandardPreview.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/QRPrinter.h>

#include <QList>
#include <QPicture>
#include <QPrinter>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;
class TQuickRep;

/// The window that shows a report's recorded pages: zoom modes, paging, printing, saving and
/// loading. Pages are vector pictures, drawn afresh at every zoom.
class SKEWLINE_PLATFORM_EXPORT TQRStandardPreview : public QWidget {
    Q_OBJECT

public:
    /// How the page is scaled to the window.
    enum class TZoomMode {
        Fit, ///< the whole page in the window
        Actual, ///< 100 %: a page inch is a screen inch at 96 ppi
        PageWidth, ///< the page's width fills the window
        Custom, ///< a scale of the user's, stepped with zoom in and out
    };

    /// The pages of a report, which can print itself again at the printer's resolution; or pages
    /// loaded from a file (report null), which print as recorded.
    TQRStandardPreview(TQuickRep* report, QList<TRecordedPage> pages, QSizeF pageSize, const QString& title,
        QWidget* parent = nullptr);
    ~TQRStandardPreview() override;

    /// Generates the report's pages, shows them maximised and returns when the window is closed.
    static void Run(TQuickRep& report);
    /// Shows pages (loaded from a file) and returns when the window is closed.
    static void Show(QList<TRecordedPage> pages, QSizeF pageSize, const QString& title);

    /// How many pages the preview holds.
    int PageCount() const { return int(FPages.size()); }
    /// The page shown, from 1.
    int CurrentPage() const { return FCurrent; }
    /// Shows page, kept within 1 and PageCount().
    void SetCurrentPage(int page);
    /// How the page is scaled to the window now.
    TZoomMode ZoomMode() const { return FZoomMode; }
    /// Scales the page by mode and shows it again.
    void SetZoomMode(TZoomMode mode);
    /// The scale from recorded pixels (96 ppi) to the screen.
    double Scale() const;
    /// One step larger or smaller than the scale shown now, between 10 % and 800 %.
    void ZoomBy(double factor);
    /// What the status bar says: "Page N of M".
    QString StatusText() const;
    /// The pages shown.
    const QList<TRecordedPage>& Pages() const { return FPages; }
    /// The page size in report units.
    QSizeF PageSize() const { return FPageSize; }

    /// The toolbar's work, callable without the dialogs that the buttons open first.
    void PrintTo(QPrinter& printer);
    /// Writes the pages to path in the registered format its name asks for (PDF, PNG, SVG, saved
    /// pages, an Excel workbook, ...; saved pages for a name of no format). A format that prints
    /// the report again (a PDF) or is made from its run (a workbook) takes the report, where there
    /// is one, with the progress form counting its pages; the others take the pages shown. Throws
    /// EOutputError, also for a format made from a report's run when the pages were loaded from a
    /// file.
    void SaveTo(const QString& path);
    /// Opens saved pages in a window of their own; a file that cannot be read is refused.
    void Load(const QString& path);
    /// As Load, telling the user in one message when the file is refused.
    void OpenFile(const QString& path);
    /// The printer that Print and Printer setup work on.
    QPrinter& Printer() { return *FPrinter; }

    /// The toolbar action of that object name ("Print", "Save", ...); none when there is none.
    QAction* Action(const QString& name) const;

signals:
    /// Emitted when the window is closed.
    void Closed();

protected:
    /// Emits Closed().
    void closeEvent(QCloseEvent* event) override;
    /// Follows the view's size, and zooms with Ctrl and the mouse wheel.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Keeps every tool bar button in the window: the names beside the glyphs, under them, or
    /// only the glyphs (with the names as tool tips), whichever fits the width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void Print();
    void PrinterSetup();
    void Save();
    void LoadFile();
    void UpdateView();
    void Fail(const QString& message);
    void FitToolBar();
    /// Opens the window at most of the screen, and asks for it maximised.
    void ShowLarge();

    TQuickRep* FReport;
    QList<TRecordedPage> FPages;
    QSizeF FPageSize; // report units
    int FCurrent = 1;
    /// How many pages either side of the one shown keep their pictures.
    static constexpr int KeptPictures = 2;
    TZoomMode FZoomMode = TZoomMode::PageWidth;
    double FCustomScale = 1;
    QScrollArea* FScroll;
    QToolBar* FToolBar;
    QWidget* FPageView;
    QLabel* FStatus;
    std::unique_ptr<QPrinter> FPrinter;
};
