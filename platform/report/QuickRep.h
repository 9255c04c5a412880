// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The report, TQuickRep, with its page and printer settings.

#include <Skewline/PlatformExport.h>
#include <Skewline/controls/Control.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/Run.h>
#include <Skewline/report/ValueFormat.h>

#include <QDateTime>
#include <QPageLayout>
#include <QPicture>
#include <QAbstractItemModel>
#include <QPointer>
#include <QVariant>

#include <array>
#include <memory>

class QPrinter;
class TQRBand;
struct TDataSource;
class TQRPrintable;

/// A report that cannot be generated because its layout or its data are at fault. The message says
/// what and why; Object and Property name the control and the stored value at fault, where there is one.
class SKEWLINE_PLATFORM_EXPORT EReportError : public EPrintError {
public:
    /// A refusal with its message, and the control and property it is about.
    explicit EReportError(const QString& message, const QString& object = {}, const QString& property = {});
    /// The object name of the control at fault; empty when the fault is not one control's.
    QString Object() const { return FObject; }
    /// The stored property at fault (such as "DataField"); empty when the fault is not one value's.
    QString Property() const { return FProperty; }

private:
    QString FObject;
    QString FProperty;
};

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

/// A printable whose printed text was cut off by its own box, by a band printed over it or by the
/// edge of the paper, as a report run found it: what a layout's author is told to fix.
struct SKEWLINE_PLATFORM_EXPORT TQRCut {
    /// What cuts the text off.
    enum class TBy {
        Box, ///< the printable's own box, which its text is clipped to
        Band, ///< a band printed later on the page over the part past the printable's band
        Page, ///< the edge of the paper
    };
    /// Which edge of it the text runs past.
    enum class TEdge { Left, Top, Right, Bottom };
    /// One edge the text runs past, and at most how far.
    struct TPart {
        TBy By = TBy::Box; ///< what cuts it
        TEdge Edge = TEdge::Right; ///< past which edge of the box, of the printable's band, or of the paper
        long double Amount = 0; ///< how far the text's ink runs past it, in report units
        QString Over; ///< for TBy::Band: the band first printed over it
    };
    QString Name; ///< the printable's object name
    int Line = 0; ///< the line of the layout that holds the printable; 0 when it came from none
    QString Text; ///< the text cut, as it printed the first time it was cut
    QList<TPart> Parts; ///< each edge it runs past, by what, at most by how much
    int Page = 0; ///< the first page it was cut on
    int Prints = 0; ///< how many of its prints were cut
    /// What is cut, in words: ``"Installed size (KiB)" runs 4.2 mm past the bottom of its box``.
    QString Description() const;
};

/// The report: its page, its bands, the zoom it hands to every printable, text measurement on a
/// context compatible with the screen, and page generation for the preview and the printer: its
/// bands in the order report users expect, over the records of its data set, on as many pages as
/// they need.
class SKEWLINE_PLATFORM_EXPORT TQuickRep : public TCustomControl {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/QuickRep.h>")
    Q_PROPERTY(Platform::TQRUnit Units READ Units WRITE SetUnits)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(Platform::TQROptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool PrintIfEmpty READ PrintIfEmpty WRITE SetPrintIfEmpty)
    Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE SetReportTitle)
    Q_PROPERTY(bool SnapToGrid READ SnapToGrid WRITE SetSnapToGrid)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QString Locale READ Locale WRITE SetLocale)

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

    /// The records the report prints, in code: rows are records and columns are fields, named by
    /// their horizontal header data. The report does not own the model; null returns to the
    /// stored DatabaseName and SQL.
    void SetDataSet(QAbstractItemModel* model) { FDataSet = model; }
    /// The model set with SetDataSet, or null.
    QAbstractItemModel* DataSet() const { return FDataSet; }
    /// The database the stored query reads: an SQLite file, relative to DataFolder and within it,
    /// or a connection URL (`postgresql://user@host:port/name`), used only where ServerAllowed.
    QString DatabaseName() const { return FDatabaseName; }
    /// Sets the database the stored query reads.
    void SetDatabaseName(const QString& name) { FDatabaseName = name; }
    /// The query whose rows are the records; it only reads, and its :NAME parameters are bound.
    QString SQL() const { return FSQL; }
    /// Sets the query whose rows are the records.
    void SetSQL(const QString& sql) { FSQL = sql; }
    /// The value bound to the query's parameter :name.
    void SetParam(const QString& name, const QVariant& value) { FParams.insert(name, value); }
    /// The values bound to the query's parameters, by name without the colon.
    const QVariantMap& Params() const { return FParams; }
    /// The folder an SQLite DatabaseName is read from and confined to: the layout's. Empty: the
    /// current folder.
    void SetDataFolder(const QString& folder) { FDataFolder = folder; }
    /// The folder an SQLite DatabaseName is read from.
    QString DataFolder() const { return FDataFolder; }
    /// Whether a DatabaseName that is a server's URL may be connected to; off unless the caller
    /// says so, since a layout comes from anyone.
    void SetServerAllowed(bool allowed) { FServerAllowed = allowed; }
    /// Whether a server's URL may be connected to.
    bool ServerAllowed() const { return FServerAllowed; }
    /// Whether a server's role may do more than read: be a superuser, bypass row security, write
    /// or read the server's files, run its programs or signal other sessions (or become a role
    /// that may). Off unless the caller says so: such a role is refused, since a read-only
    /// transaction does not stop what it may do.
    void SetPrivilegedRoleAllowed(bool allowed) { FPrivilegedRoleAllowed = allowed; }
    /// Whether a server's role may do more than read.
    bool PrivilegedRoleAllowed() const { return FPrivilegedRoleAllowed; }
    /// The longest a query may run, from its start to its last record (the report's printing in
    /// between included), in seconds, for an SQLite file and a server alike: at the limit the
    /// database is told to stop and the report is refused, so that a query of a layout's that
    /// never ends, or one step of it that runs long, cannot hold a run.
    void SetQueryTimeLimit(int seconds) { FQueryTimeLimit = seconds; }
    /// The longest a query may run, in seconds.
    int QueryTimeLimit() const { return FQueryTimeLimit; }
    /// The most records a report reads; a query that gives more is refused.
    void SetRecordLimit(qint64 records) { FRecordLimit = records; }
    /// The most records a report reads.
    qint64 RecordLimit() const { return FRecordLimit; }
    /// The most bytes of kept records held in memory. A generation reads its records once, in its
    /// first pass, and keeps them for the passes after it (the count for "Page N of M", the print),
    /// so that every pass prints the same records however the data changes meanwhile; past this
    /// many bytes they go to a temporary file in TMPDIR (or /tmp) that has no name and goes when the
    /// generation ends, however the process ends. 0 keeps them all in the file.
    void SetSnapshotMemory(qint64 bytes) { FSnapshotMemory = bytes; }
    /// The most bytes of kept records held in memory.
    qint64 SnapshotMemory() const { return FSnapshotMemory; }
    /// The most bytes of kept records the temporary file holds; a report whose records take more is refused.
    void SetSnapshotDiskLimit(qint64 bytes) { FSnapshotDiskLimit = bytes; }
    /// The most bytes of kept records the temporary file holds.
    qint64 SnapshotDiskLimit() const { return FSnapshotDiskLimit; }
    /// SnapshotMemory unless set: some 25,000 records of five short fields.
    static constexpr qint64 DefaultSnapshotMemory = 1024 * 1024;
    /// SnapshotDiskLimit unless set: RecordLimit's records at about 100 bytes each.
    static constexpr qint64 DefaultSnapshotDiskLimit = qint64(1024) * 1024 * 1024;
    /// The most columns Page.Columns may share a page into; a report with fewer than 1 or more is refused.
    static constexpr int MaxColumns = 100;
    /// QueryTimeLimit unless set: a report of 100,000 records prints in about a third of it.
    static constexpr int DefaultQueryTimeLimit = 60;
    /// What FormatValue prints for a value no format can show: a number past a double's range, a
    /// date or time outside what the report can hold, and a total past a double's range.
    static constexpr const auto& OutOfRangeText = TValueFormatter::OutOfRangeText;
    /// RecordLimit unless set: a report of this many records takes about half an hour.
    static constexpr qint64 DefaultRecordLimit = 10'000'000;
    /// The locale numbers and dates print in, such as "de_DE"; empty for the C locale, so that
    /// every machine prints the same.
    QString Locale() const { return FLocale; }
    /// Sets the locale numbers and dates print in.
    void SetLocale(const QString& locale) { FLocale = locale; }

    /// While the report generates: the current record's value of the named field (a null value
    /// for NULL, and outside a record); throws EReportError for a field the data set lacks. What
    /// a data-aware printable prints; the run's FieldValue().
    QVariant FieldValue(const QString& field) const;
    /// Whether the data set has the named field; checked for every DataField before any page.
    bool HasField(const QString& field) const;
    /// Reads every record of the data set from the first, in a pass of its own, for a printable that
    /// needs them all before it prints (a cross-tab): fields gets the fields' names, then record
    /// each record's values in that order. False, and nothing read, when the report has no data
    /// set; throws EReportError as a run does for data it cannot read.
    bool ReadRecords(const std::function<void(const QStringList&)>& fields,
        const std::function<void(const QList<QVariant>&)>& record) const;
    /// A value as text in the report's locale, by a format: see TQRDBText::Format. Empty for NULL.
    QString FormatValue(const QVariant& value, const QString& format) const;
    /// FormatValue() by a format read before.
    QString FormatValue(const QVariant& value, const TValueFormat& format) const;
    /// While the report generates: the number of the page being printed, from 1.
    int PageNumber() const;
    /// While the report generates: the number of pages, once a first pass has counted them (0 before).
    int PageCount() const;
    /// While the report generates: how many records have printed, the current one included.
    int DetailNumber() const;
    /// The time the report generates at, the same on every page: now, or SOURCE_DATE_EPOCH.
    QDateTime PrintTime() const;
    /// A number that changes whenever what a label prints may change while the report generates:
    /// another pass, page or record. A label may keep its text while the number stays.
    quint64 PrintSerial() const { return FRun ? FRun->PrintSerial() : FPrintSerial; }
    /// The run under way while the report generates its pages; null otherwise.
    const TQRRun* Run() const { return FRun; }
    /// Tells listener of every band the report's runs print, page by page, while they print its
    /// pages (not while they only count them or settle sizes); null for none. Not owned.
    void SetRunListener(TQRRunListener* listener) { FRunListener = listener; }
    /// The listener set with SetRunListener(), or null.
    TQRRunListener* RunListener() const { return FRunListener; }

    /// The pixel that a text's measured width counts past its advance.
    static constexpr int TextWidthSlack = 1;
    /// Screen pixels at 100 %: the text extent's width and its slack, and the height of one line.
    int TextWidth(const TFont& font, const QString& text) const;
    /// The height of one line of font in screen pixels at 100 %, whatever the text.
    int TextHeight(const TFont& font, const QString& text) const;

    /// The printer object: the run's while the report generates its pages, otherwise one given
    /// with SetQRPrinter(), if any.
    TQRPrinter* QRPrinter() const { return FRun && FRun->Printer() ? FRun->Printer() : FPrinter.get(); }
    /// Gives the report a printer object of the caller's, such as one standing for a printer of a given resolution.
    void SetQRPrinter(std::unique_ptr<TQRPrinter> printer);
    /// True while the report generates its pages.
    bool Generating() const { return FGenerating; }

    /// The page size in report units, paper and orientation applied.
    QSizeF PageSize() const;
    /// Generates every page as a picture at screen resolution, for the preview.
    QList<TRecordedPage> PreparePages();
    /// Lets printables that take their size while they print (TQRPrintable::TakesSizeWhilePrinting())
    /// have it before the pages are made. Where one's size follows the records, or where eachPage is
    /// given, generates every page once without keeping any, showing each to eachPage, if given,
    /// before letting it go, and returns the number of pages. Otherwise it prints each band that
    /// needs it once, or nothing where no printable takes its size while it prints, and returns 0.
    /// The records it read are kept for the generation that follows it, which prints them without
    /// reading the data again, unless the report's data settings or its model change in between.
    int SettleSizes(const std::function<void(const TRecordedPage&)>& eachPage = {});
    /// Runs the report over its records as printing it would, telling listener of each band with
    /// its record current (after a pass that counts the pages, where a label prints their number),
    /// but draws and keeps nothing: what an output that needs the report's structure and values,
    /// such as a workbook, runs. Returns the number of pages.
    int Walk(TQRRunListener& listener);
    /// Generates every page as PreparePages() does, but shows each one to eachPage as it is made
    /// and keeps none, so that a long report costs the memory of one page. Returns the number of
    /// pages; what eachPage throws ends the run.
    int GeneratePages(const std::function<void(const TRecordedPage&)>& eachPage);
    /// The stored printer settings (copies, duplex, pages, paper bin) on a printer: what a print
    /// dialog starts from, or what a print without one uses. In Skewline::print.
    void ApplyPrinterSettings(QPrinter& printer) const;
    /// Generates every page on a printer (a real one, or a PDF file) at its resolution, on the
    /// report's paper; the printer's copies, duplex and bin are left as they were chosen. In
    /// Skewline::print, with Qt Print Support.
    void PrintTo(QPrinter& printer);
    /// Generates every page into a PDF file at the settings' resolution, on the report's paper
    /// (the settings' margins kept), titled as the report when the settings name no title.
    void PrintToPdf(TPdfSettings pdf);

    /// Shows the pages in the standard preview window and returns once it is closed; while the
    /// report is generating pages, returns at once. In Skewline::print.
    void Preview();

    /// The printables whose text the latest run (a preview's, a print's, SettleSizes()) cut off, each
    /// once, in the order they were first cut; a text is cut where more than half a screen pixel
    /// of its ink is clipped by its box, printed over by a later band or off the paper.
    const QList<TQRCut>& Cuts() const { return FCuts; }

    /// The page and printer-setting values a stored report holds, after the control's own.
    const TStoredTable& StoredValues() const override;
    TPublishedList Published() const override;

signals:
    /// Raised as each page is generated, with its number.
    void OnPageGenerated(int Page);

protected:
    /// Fills the report with its colour on the screen.
    void Paint() override;

private:
    friend class TQRRun;
    /// Checks the page, runs the report onto destination, and gives the pages it kept. Where a
    /// label prints the number of pages, a first pass counts them, unless `countPages` is false.
    /// With a walker, a pass that draws nothing tells it of the bands instead (TQRRun::Walk()).
    QList<TRecordedPage> Generate(std::unique_ptr<TQRPrinter> destination, bool keepPages, int* pages = nullptr,
        const std::function<void(const TRecordedPage&)>& eachPage = {}, bool countPages = true, TQRRunListener* walker = nullptr);
    /// Where the records come from: the model or the stored query and its limits.
    TDataSource Source() const;
    /// Whether the report has records to read: a model, or a query.
    bool HasRecords() const;
    /// The records from the first; throws EReportError naming the report.
    std::unique_ptr<class TRecordCursor> Records() const;
    /// A column's width in report units.
    long double ColumnWidth() const;
    /// The paper every output prints on: the page values' size, turned when wider than tall.
    QPageLayout Paper() const;
    QList<TQRBand*> Bands() const;
    /// Refuses, before anything is drawn, a page that cannot be printed and a chain of bands that never ends.
    void CheckPage() const;

    TQRPage FPage;
    TQRPrinterSettings FPrinterSettings;
    Platform::TQRUnit FUnits = Platform::MM;
    int FZoom = 100;
    Platform::TQROptions FOptions = Platform::FirstPageHeader | Platform::LastPageFooter;
    bool FPrintIfEmpty = true;
    QString FReportTitle;
    bool FSnapToGrid = true;
    bool FGenerating = false;
    QPointer<QAbstractItemModel> FDataSet;
    QString FDatabaseName;
    QString FSQL;
    QVariantMap FParams;
    QString FDataFolder;
    bool FServerAllowed = false;
    bool FPrivilegedRoleAllowed = false;
    int FQueryTimeLimit = DefaultQueryTimeLimit;
    qint64 FRecordLimit = DefaultRecordLimit;
    qint64 FSnapshotMemory = DefaultSnapshotMemory;
    qint64 FSnapshotDiskLimit = DefaultSnapshotDiskLimit;
    mutable std::shared_ptr<class TRecordSnapshot> FSnapshot; // the records of the generation, once read
    bool FHoldRecords = false; // SettleSizes() keeps its records for the next generation
    QString FLocale;
    std::unique_ptr<Skewline::Gdi::TDeviceContext> FMeasureDC;
    std::unique_ptr<TQRPrinter> FPrinter;
    TQRRun* FRun = nullptr; // while the report generates
    TQRRunListener* FRunListener = nullptr;
    quint64 FPrintSerial = 0; // the latest run's, where the next goes on from
    QList<TQRCut> FCuts;
};
