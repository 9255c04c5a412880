// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// One run of a report over its records: TQRRun, the totals it keeps, and what it tells a listener.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Gdi.h>
#include <Skewline/report/ValueFormat.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TCutWatch;
class TQRBand;
class TQRDBText;
class TQRGroup;
class TQRPrintable;
class TQRPrinter;
class TQRRun;
class TQuickRep;
class TRecordCursor;
class TRecordedPage;

/// A total of one field over records: how many values were not NULL, and the sum, average,
/// minimum and maximum of those that are numbers.
class SKEWLINE_PLATFORM_EXPORT TQRTotalValue {
public:
    /// Starts again with no values.
    void Reset();
    /// Takes in one record's value.
    void Add(const QVariant& value);
    /// The total of the given kind; null where there is none (a sum of no numbers), and
    /// TValueFormatter::OutOfRangeText for a sum or an average past a double's range.
    QVariant Value(Platform::TQRTotal kind) const;

private:
    qint64 FCount = 0;
    qint64 FNumbers = 0;
    long double FSum = 0;
    bool FIntegral = true;
    QVariant FMin;
    QVariant FMax;
    double FMinNumber = 0; // FMin and FMax as numbers, while they are not null
    double FMaxNumber = 0;
};

/// What a run tells as it prints, for an output that needs the report's structure rather than its
/// pixels (a spreadsheet, say). Called on the pass that makes the output (TQRRun::Print(), or
/// TQRRun::Walk() where nothing is drawn), never on the pass that only counts pages.
class SKEWLINE_PLATFORM_EXPORT TQRRunListener {
public:
    virtual ~TQRRunListener() = default;
    /// A page starts; nothing is printed on it yet.
    virtual void PageStarted(const TQRRun& run, int page);
    /// band has printed at rect on page (report units, from the paper's top-left corner), while
    /// the record it printed for is still the run's current one: its printables' values, fields,
    /// formats and totals may be read through the run. Bands come in the order they print.
    virtual void BandPrinted(const TQRRun& run, const TQRBand& band, const QRectF& rect, int page);
    /// The page is done, its footers printed.
    virtual void PageEnded(const TQRRun& run, int page);
    /// A run of text put out on the page while a band prints, in font (the family it names,
    /// whether or not the system has it), drawn or clipped away alike; only on a pass that draws.
    virtual void TextPrinted(const TQRRun& run, const QString& text, const Skewline::Gdi::TFontObject& font);
};

/**
 * One run of a report: its bands sorted out (band order, child bands, groups, columns), its
 * records read in passes, pagination, totals, and where printing stands (the current record, the
 * page number and count, the record count). The report's entry points each drive one; the
 * printables of the report print within it, reading what they show from it.
 *
 * A run is made for one report, checks the report's bands and fields against its data (throwing
 * EReportError for what does not fit), and then runs passes: CountPages() where a label prints the
 * number of pages, then Print().
 */
class SKEWLINE_PLATFORM_EXPORT TQRRun {
public:
    /// A run of report; eachPage, if given, is shown each page that Print() does not keep, as it
    /// is let go. The report's printables print within this run while it lives.
    explicit TQRRun(TQuickRep& report, std::function<void(const TRecordedPage&)> eachPage = {});
    ~TQRRun();
    TQRRun(const TQRRun&) = delete;
    TQRRun& operator=(const TQRRun&) = delete;

    /// True when a label of the report prints the number of pages, which CountPages() counts.
    bool PrintsPageCount() const { return FPrintsPageCount; }
    /// What settling the sizes of the report's printables takes.
    enum class TSettling {
        None, ///< no printable takes its size while it prints
        EachBandOnce, ///< some do, from what they hold alone: one print of each band settles them
        Pass, ///< some take it from the records: a whole pass over them
    };
    /// What settling the report's sizes takes, from what its printables say of themselves.
    TSettling Settling() const;
    /// Prints each band once, with no record current, onto a printer object that keeps and shows
    /// nothing, so that printables that take their size while they print from what they hold
    /// alone have it. Reads no record; the report's Cuts() are left as they were.
    void SettleEachBandOnce();
    /// A pass that lays the pages out and breaks them without keeping or showing any, so that
    /// PageCount() is known to the pass after it: it prints only the bands whose printables take
    /// their size while they print, and draws nothing. Returns the number of pages.
    int CountPages();
    /// A pass onto destination, which keeps its pages (for TakePages()) when keepPages is true and
    /// otherwise shows each to the run's eachPage as it goes. Returns the number of pages.
    int Print(std::unique_ptr<TQRPrinter> destination, bool keepPages);
    /// A pass that lays the pages out and breaks them as Print() does, telling the listener of
    /// each band, without drawing or keeping anything: as CountPages(), it prints only the bands
    /// whose printables take their size while they print. For an output that needs the report's
    /// structure and values, not its pixels. Returns the number of pages.
    int Walk();
    /// Lets the records this run read go, unless a generation or a settling of sizes holds them
    /// for its next pass: a run made on its own, such as a walk for an output, leaves none behind
    /// for the report's next generation to take for its own.
    void LetRecordsGo();
    /// The pages the latest Print() kept.
    QList<TRecordedPage> TakePages();
    /// Tells listener of the bands Print() prints; null for none. The run does not own it.
    void SetListener(TQRRunListener* listener) { FListener = listener; }

    /// The report being run.
    const TQuickRep& Report() const { return FReport; }
    /// The printer object of the pass under way; null between passes.
    TQRPrinter* Printer() const { return FPrinter.get(); }
    /// True during a pass that draws nothing (CountPages(), Walk()): nothing it prints is drawn or kept.
    bool Counting() const { return FCounting; }
    /// The current record's value of the named field (a null value for NULL, and outside a
    /// record); throws EReportError for a field the data set lacks.
    QVariant FieldValue(const QString& field) const;
    /// Whether the data set has the named field.
    bool HasField(const QString& field) const { return FFieldIndex.contains(field); }
    /// Where a field stands among the record's values, for FieldAt(); -1 for a field it lacks.
    int FieldIndex(const QString& field) const { return FFieldIndex.value(field, -1); }
    /// The current record's value at a place FieldIndex() gave; a null value for -1.
    QVariant FieldAt(int index) const { return index >= 0 && index < FRecord.size() ? FRecord.at(index) : QVariant(); }
    /// The formatter of the report's locale, which the run's values print through.
    const TValueFormatter& Formatter() const { return FFormatter; }
    /// A value as text in the report's locale, by format.
    QString FormatValue(const QVariant& value, const TValueFormat& format) const { return FFormatter.Format(value, format); }
    /// The number of the page being printed, from 1.
    int PageNumber() const { return FPage; }
    /// The number of pages, once CountPages() has counted them; 0 before.
    int PageCount() const { return FPageCount; }
    /// How many records have printed, the current one included.
    int DetailNumber() const { return FDetailNo; }
    /// The time the report prints at, the same on every page: now, or SOURCE_DATE_EPOCH's.
    QDateTime PrintTime() const { return FTime; }
    /// A number that changes whenever what a label prints may change: another pass, page or
    /// record. A label may keep its text while the number stays.
    quint64 PrintSerial() const { return FSerial; }
    /// The total label prints so far, over its group's records or the report's; null for a
    /// label that prints no total.
    QVariant TotalValue(const TQRDBText& label) const;

    /// While a band prints: the room from the band's top down to the page's footers, in report units.
    long double RoomLeft() const { return FLimit - FTop; }
    /// The room a page after this one leaves below its headers, in report units: its page and
    /// column headers and the open groups' headers printed again stand above it, its footers below.
    long double FurtherRoom() const;
    /// From within a printable's Print: ends the page (its footers print) and starts the next, with
    /// its page and column headers and the group headers that print again, as a page break between
    /// bands does. Returns where on the new page (report units from the paper's top) the band
    /// goes on; the printable that broke the page prints the rest of itself from there and says,
    /// with Occupy(), how far down it reached. Printables of the band after it print at the band's
    /// first origin, so one that breaks pages is the last of its band.
    long double BreakPage();
    /// After BreakPage(): the new page is taken down to bottom (report units from the paper's top),
    /// where the bands after this one go on.
    void Occupy(long double bottom);

    /// A band tells the run where it prints, before its printables print.
    void BandPrinting(const TQRBand& band, const Skewline::Gdi::RECT& rect);
    /// A band tells the run of each printable in it before it prints.
    void PrintablePrinting(const TQRPrintable& printable);
    /// A label tells the run of lines it leaves out below its box: the text would reach down to bottom.
    void LinesLeftOut(const QString& text, int bottom, const Skewline::Gdi::RECT& box);

private:
    struct TGroup {
        TQRGroup* Header;
        int Field;
        TQRBand* Footer;
    };
    struct TTotal {
        TQRDBText* Label;
        int Field;
        int Group; // the group whose footer holds it; -1: the whole report
        TQRTotalValue Value;
    };

    int RunPass();
    void LetPagesGo();
    void StartPage();
    /// The headers of the groups that go on past the page's start, where they print again.
    void ReprintGroupHeaders();
    void EndPage(bool last);
    void NewPage();
    /// A band and its child bands where the report stands, each on a new page where it does not fit.
    void PrintBody(TQRBand& band);
    /// A band and its child bands at a fixed place: headers at the top, footers at the foot.
    long double PrintChain(TQRBand& band, long double left, long double top);
    /// The column headers atop the current column; the bands below them start a fresh column.
    void PrintColumnHeaders();
    /// Moves the body bands on to the next column, or to a new page after the last one.
    void NextColumn();
    long double ColumnLeft(int column) const;
    long double ChainHeight(const TQRBand& band) const;
    void PrintTypes(Platform::TQRBandType type, bool body);
    void PrintBand(TQRBand& band, int left, int top);
    void Printed(const TQRBand& band, long double left, long double top, long double height);
    void ResetTotals(int group);
    bool Telling() const { return FListener && (!FCounting || FWalking); }

    TQuickRep& FReport;
    QList<TQRBand*> FBands;
    QHash<const TQRBand*, QList<TQRBand*>> FChildren;
    QList<TGroup> FGroups;
    QList<TTotal> FTotals;
    QHash<const TQRDBText*, qsizetype> FTotalIndex;
    QList<TQRPrintable*> FPrintables;
    QStringList FFields;
    QHash<QString, int> FFieldIndex;
    std::unique_ptr<TRecordCursor> FCursor;
    bool FHasData = false;
    bool FPrintsPageCount = false;
    QList<QVariant> FRecord;
    TValueFormatter FFormatter;
    QDateTime FTime;
    std::unique_ptr<TQRPrinter> FPrinter;
    TQRRunListener* FListener = nullptr;
    bool FKeep = true;
    bool FCounting = false;
    bool FWalking = false; // a pass that draws nothing, for the listener
    quint64 FSerial = 0;
    int FPage = 0;
    int FPageCount = 0;
    int FDetailNo = 0;
    long double FTop = 0;
    long double FLimit = 0;
    int FColumn = 0; // the column the body bands fill, from 0
    qsizetype FOpenGroups = 0; // the outermost groups whose records, inner groups or footer are still to come
    long double FColumnTop = 0; // where the columns start, below the page's headers
    bool FFresh = false; // nothing printed in the column below its headers
    bool FTitled = false; // the page holds the title
    int FBreaks = 0; // pages started from within a band's print
    long double FOccupied = 0; // how far down the page a band that broke it reached
    long double FBrokenAt = 0; // where that page's body starts
    std::function<void(const TRecordedPage&)> FEachPage;
    std::unique_ptr<TCutWatch> FCuts; // this pass's
    std::unique_ptr<Skewline::Gdi::TTextWatch> FTextTee; // tells FCuts and the listener of each text
};
