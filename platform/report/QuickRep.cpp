// SPDX-License-Identifier: MIT
#include <Skewline/report/QuickRep.h>

#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Printable.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Units.h>
#include <Skewline/graphics/GdiCalls.h>
#include "DataSet.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaEnum>
#include <QPageLayout>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <exception>

using namespace Skewline::Gdi;

using namespace Platform;


// The measuring context has no painter and works at 96 ppi, so that TextWidth() and TextHeight()
// can answer without a page or a run.
TQuickRep::TQuickRep(QWidget* parent)
    : TCustomControl(parent)
    , FMeasureDC(std::make_unique<TDeviceContext>(nullptr, 96, 96))
{
    SetColor(clWhite);
}

TQuickRep::~TQuickRep() = default;

void TQuickRep::SetZoom(int zoom)
{
    // Zooms out of range are brought to the nearest limit: 0 becomes 1, and 500 becomes 300. The
    // search for printables goes through all levels of children, so those inside bands get the
    // zoom too.
    FZoom = std::clamp(zoom, 1, 300);
    for (TQRPrintable* printable : findChildren<TQRPrintable*>())
        printable->SetZoom(FZoom);
}

int TQuickRep::TextWidth(const TFont& font, const QString& text) const
{
    // The font is selected just for the measurement and the earlier one put back, as the context
    // is shared by all measurements of the report.
    const HGDIOBJ old = SelectObject(FMeasureDC.get(), font.Handle());
    SIZE size;
    const bool ok = GetTextExtentPoint(FMeasureDC.get(), text, int(text.size()), size);
    SelectObject(FMeasureDC.get(), old);
    // TextWidthSlack is added to a measured width, even that of an empty text; a failed
    // measurement gives plain 0.
    return ok ? size.cx + TextWidthSlack : 0;
}

// The text plays no part: the result is the height of one line in the font, or 0 when its metrics
// cannot be had.
int TQuickRep::TextHeight(const TFont& font, const QString&) const
{
    const HGDIOBJ old = SelectObject(FMeasureDC.get(), font.Handle());
    TEXTMETRIC metrics;
    const bool ok = GetTextMetrics(FMeasureDC.get(), metrics);
    SelectObject(FMeasureDC.get(), old);
    return ok ? metrics.tmHeight : 0;
}

// The report owns the printer until the next one is set or a generation ends, when Generate()
// destroys it; pointers to it must not be kept beyond that.
void TQuickRep::SetQRPrinter(std::unique_ptr<TQRPrinter> printer) { FPrinter = std::move(printer); }

QSizeF TQuickRep::PageSize() const
{
    // Width and Length are stored as for an upright page and swapped here for landscape: 2159 by
    // 2794 units then becomes 2794 by 2159. Layout code should ask here rather than read the two
    // values directly.
    const QSizeF size(double(FPage.Values[TQRPage::Width]), double(FPage.Values[TQRPage::Length]));
    return FPage.Orientation == poLandscape ? size.transposed() : size;
}

QList<TQRBand*> TQuickRep::Bands() const
{
    QList<TQRBand*> bands;
    // Looks at direct children alone, so a band nested in another widget is not listed; the order
    // is that of the child list.
    for (QObject* child : children())
        if (auto* band = qobject_cast<TQRBand*>(child))
            bands.append(band);
    return bands;
}

EReportError::EReportError(const QString& message, const QString& object, const QString& property)
    : EPrintError(message.toStdString())
    , FObject(object)
    , FProperty(property)
{
}

namespace {

// Units are tenths of a millimetre, so 2159 is written as 215.9.
QString Millimetres(long double units) { return QString::number(double(units / 10), 'f', 1); }

} // namespace

// Throws EReportError for the first rule the page breaks, naming the property to correct. The
// order matters: the later checks build on a page size and column count that the earlier ones have
// accepted.
void TQuickRep::CheckPage() const
{
    const QSizeF size = PageSize();
    // Both limits are themselves allowed sizes.
    const auto fits = [](qreal side) { return std::isfinite(side) && side >= Units::SmallestPage && side <= Units::LargestPage; };
    if (!fits(size.width()) || !fits(size.height()))
        throw EReportError(QStringLiteral("the page is %1 x %2 mm, and pages are from %3 to %4 mm a side")
                               .arg(Millimetres(size.width()), Millimetres(size.height()), Millimetres(Units::SmallestPage),
                                   Millimetres(Units::LargestPage)),
            objectName(), QStringLiteral("Page.Values"));
    // Checked before ColumnWidth() is used, which counts anything below 1 as one column and would
    // hide the mistake.
    if (FPage.Columns < 1 || FPage.Columns > MaxColumns)
        throw EReportError(QStringLiteral("Page.Columns is %1, and a page has 1 to %2 columns").arg(FPage.Columns).arg(MaxColumns),
            objectName(), QStringLiteral("Page.Columns"));
    const auto& v = FPage.Values;
    // Margins that together equal the page's side are refused as well: 1000 and 1159 on a width of
    // 2159 leave nothing to print on.
    const bool margins = v[TQRPage::Top] >= 0 && v[TQRPage::Bottom] >= 0 && v[TQRPage::Left] >= 0 && v[TQRPage::Right] >= 0
        && v[TQRPage::Top] + v[TQRPage::Bottom] < size.height() && v[TQRPage::Left] + v[TQRPage::Right] < size.width();
    if (!margins)
        throw EReportError(QStringLiteral("the page's margins (top %1, bottom %2, left %3, right %4 mm) leave no room on a page of "
                                          "%5 x %6 mm")
                               .arg(Millimetres(v[TQRPage::Top]), Millimetres(v[TQRPage::Bottom]), Millimetres(v[TQRPage::Left]),
                                   Millimetres(v[TQRPage::Right]), Millimetres(size.width()), Millimetres(size.height())),
            objectName(), QStringLiteral("Page.Values"));
    // Written as a negated comparison so that a value that is not a number is refused too; a plain
    // test for less than 0 would let it through.
    if (!(v[TQRPage::ColumnSpace] >= 0))
        throw EReportError(QStringLiteral("the space between columns is %1 mm, and it cannot be negative")
                               .arg(Millimetres(v[TQRPage::ColumnSpace])),
            objectName(), QStringLiteral("Page.Values"));
    // Spacing alone can use up the page: three columns with 1000 units between them need 2000 for
    // the gaps, so margins 2000 apart leave a column width of 0.
    if (!(ColumnWidth() > 0))
        throw EReportError(QStringLiteral("%1 columns with %2 mm between them leave no room between the page's margins, %3 mm apart")
                               .arg(FPage.Columns)
                               .arg(Millimetres(v[TQRPage::ColumnSpace]), Millimetres(size.width() - v[TQRPage::Left] - v[TQRPage::Right])),
            objectName(), QStringLiteral("Page.Columns"));
}

long double TQuickRep::ColumnWidth() const
{
    // The gaps are one fewer than the columns. A page 2159 wide with margins of 100 on each side
    // and two columns 59 apart gives (2159 - 200 - 59) / 2 = 950 units.
    const auto& v = FPage.Values;
    // Keeps the division valid when the width is asked for before CheckPage() has refused a column
    // count of 0.
    const int columns = std::max(FPage.Columns, 1);
    return (PageSize().width() - v[TQRPage::Left] - v[TQRPage::Right] - (columns - 1) * v[TQRPage::ColumnSpace]) / columns;
}

// FRun is set only while a run is under way. Outside one this gives an invalid QVariant, which a
// caller can tell apart from a field's value by asking HasField().
QVariant TQuickRep::FieldValue(const QString& field) const { return FRun ? FRun->FieldValue(field) : QVariant(); }

bool TQuickRep::HasField(const QString& field) const { return FRun && FRun->HasField(field); }

// This and the next two give 0 outside a run, and PrintTime() an invalid date and time.
int TQuickRep::PageNumber() const { return FRun ? FRun->PageNumber() : 0; }
int TQuickRep::PageCount() const { return FRun ? FRun->PageCount() : 0; }
int TQuickRep::DetailNumber() const { return FRun ? FRun->DetailNumber() : 0; }
QDateTime TQuickRep::PrintTime() const { return FRun ? FRun->PrintTime() : QDateTime(); }

QString TQuickRep::FormatValue(const QVariant& value, const QString& format) const
{
    // The format text is read anew on each call; code that formats many values alike can read it
    // once and use the other overload.
    return FormatValue(value, TValueFormat::Read(format));
}

QString TQuickRep::FormatValue(const QVariant& value, const TValueFormat& format) const
{
    // Outside a run, as the C locale writes it: the report's locale is checked as a run starts.
    return FRun ? FRun->FormatValue(value, format) : TValueFormatter().Format(value, format);
}

TDataSource TQuickRep::Source() const
{
    // The values are matched to the fields of TDataSource by position, so the order here must
    // follow its declaration. A kept snapshot is compared with this result to tell whether it
    // still belongs to the report.
    return { FDataSet, FDatabaseName, FSQL, FParams, FDataFolder, FServerAllowed, FQueryTimeLimit, FRecordLimit, FPrivilegedRoleAllowed,
        FSnapshotMemory, FSnapshotDiskLimit };
}

bool TQuickRep::HasRecords() const { return HasData(Source()); }

std::unique_ptr<TRecordCursor> TQuickRep::Records() const
{
    // The snapshot is made at the first request and shared by later ones, each of which opens a
    // cursor of its own. An error is thrown again with its message and property kept, but with
    // this report named as the object.
    try {
        // Every pass of a generation reads the one snapshot's records.
        if (!FSnapshot)
            FSnapshot = std::make_shared<TRecordSnapshot>(Source());
        return FSnapshot->Open();
    } catch (const EReportError& error) {
        // The database and the query are the report's values.
        throw EReportError(QString::fromUtf8(error.what()), objectName(), error.Property());
    }
}

// The common path of preparing, counting, walking and printing to PDF. The destination may be null
// only when a walker is given, since a walk does not use it. The page count goes to pages when
// that is not null.
QList<TRecordedPage> TQuickRep::Generate(std::unique_ptr<TQRPrinter> destination, bool keepPages, int* pages,
    const std::function<void(const TRecordedPage&)>& eachPage, bool countPages, TQRRunListener* walker)
{
    CheckPage();
    // The records SettleSizes() kept, while they are still the report's; they go as the generation ends.
    const bool outermost = !FGenerating;
    // A kept snapshot is reused only if it was read to the end and its source still equals the
    // report's. A generation started within another leaves the snapshot alone, as the outer one is
    // reading from it.
    if (outermost && FSnapshot && !(FSnapshot->Complete() && FSnapshot->Holds(Source())))
        FSnapshot.reset();
    // Declared before the run, so it acts after the run is destroyed and no longer reads records.
    // While FHoldRecords is set, SettleSizes() decides what becomes of the snapshot instead.
    const auto release = qScopeGuard([this, outermost] {
        if (outermost && !FHoldRecords)
            FSnapshot.reset();
    });
    TQRRun run(*this, eachPage);
    // The printer object lives while the report generates, however generating ends.
    FGenerating = true;
    FRun = &run;
    // Declared after the run, so FRun is cleared before the run it points to is destroyed, also
    // when an exception ends the generation.
    const auto done = qScopeGuard([this] {
        FPrinter.reset();
        FRun = nullptr;
        FGenerating = false;
    });
    // The number of pages, where a label prints it, takes a first pass that keeps nothing.
    if (countPages && run.PrintsPageCount())
        run.CountPages();
    // Set after the counting pass, so that the listener hears of the real pass alone. A call with
    // countPages false, as from SettleSizes(), sets no listener.
    if (countPages)
        run.SetListener(walker ? walker : FRunListener);
    const int printed = walker ? run.Walk() : run.Print(std::move(destination), keepPages);
    if (pages)
        *pages = printed;
    return run.TakePages();
}

QList<TRecordedPage> TQuickRep::PreparePages()
{
    // A default TQRPrinter records at 96 ppi, and the pages are kept to be returned.
    return Generate(std::make_unique<TQRPrinter>(), true);
}

// Does as little as the sizes need: nothing, each band once, or a full pass that keeps no pages.
// Returns the number of pages of a full pass and 0 for the two shorter ways, so 0 does not mean
// that the report is empty.
int TQuickRep::SettleSizes(const std::function<void(const TRecordedPage&)>& eachPage)
{
    // Its records are the next generation's, once they are all read: a pass that stops early, or
    // none, leaves the rest to read here, so that no query stays open between the two. A read that
    // fails leaves them to the next generation, which meets the failure again and tells of it.
    FHoldRecords = true;
    // The count of exceptions in flight is taken on entry and compared on the way out. That shows
    // whether this very call is failing, even when it was made while another exception was already
    // unwinding the stack.
    const auto hold = qScopeGuard([this, failing = std::uncaught_exceptions()] {
        FHoldRecords = false;
        // There is no snapshot when nothing asked for records.
        if (!FSnapshot)
            return;
        // The guard runs in a destructor, where an escaping exception would end the program, so a
        // failed read is caught and the partial snapshot dropped.
        try {
            if (std::uncaught_exceptions() > failing)
                FSnapshot.reset();
            else if (!FSnapshot->Complete())
                FSnapshot->ReadAll();
        } catch (const EReportError&) {
            FSnapshot.reset();
        }
    });
    // A caller that is shown each page gets the whole pass it asks for; otherwise the pass runs
    // only where a size follows the records.
    if (!eachPage && !FGenerating) {
        // The shorter ways do not go through Generate(), so its check of the page and of a kept
        // snapshot is made here as well.
        CheckPage();
        if (FSnapshot && !(FSnapshot->Complete() && FSnapshot->Holds(Source())))
            FSnapshot.reset();
        // Releases a printer set by SetQRPrinter() as Generate() would, also when there is nothing
        // to settle.
        const auto letGo = qScopeGuard([this] { FPrinter.reset(); });
        // This run decides what is needed and may settle each band once. When a full pass is
        // called for, it is destroyed at the end of this block and Generate() makes its own.
        TQRRun run(*this);
        switch (run.Settling()) {
        case TQRRun::TSettling::None:
            return 0;
        case TQRRun::TSettling::EachBandOnce: {
            FGenerating = true;
            FRun = &run;
            // Clears FRun before the run goes out of scope, however the settling ends.
            const auto done = qScopeGuard([this] {
                FRun = nullptr;
                FGenerating = false;
            });
            run.SettleEachBandOnce();
            return 0;
        }
        case TQRRun::TSettling::Pass:
            break;
        }
    }
    // The sizes are what it is for: the count it would print waits for the run that prints.
    int pages = 0;
    // The last argument turns off both the counting pass and the report's listener.
    Generate(std::make_unique<TQRPrinter>(), false, &pages, eachPage, false);
    return pages;
}

int TQuickRep::Walk(TQRRunListener& listener)
{
    int pages = 0;
    // The listener given here takes the place of the report's own for this generation. No
    // destination is needed, because Generate() calls Walk() on the run rather than Print().
    Generate(nullptr, false, &pages, {}, true, &listener);
    return pages;
}

int TQuickRep::GeneratePages(const std::function<void(const TRecordedPage&)>& eachPage)
{
    int pages = 0;
    // Pages are handed to eachPage and not kept, so a long report need not be held in memory
    // whole; a caller that wants one later must copy it.
    Generate(std::make_unique<TQRPrinter>(), false, &pages, eachPage);
    return pages;
}

QPageLayout TQuickRep::Paper() const
{
    // QPageSize is given millimetres, a tenth of the number of report units.
    const QSizeF page = PageSize() / 10;
    const bool landscape = page.width() > page.height();
    // The paper is described upright, with the turn given separately: 279.4 by 215.9 mm becomes
    // 215.9 by 279.4 in landscape. The turn follows the sides and not FPage.Orientation, so a page
    // stored wider than long counts as landscape too.
    return QPageLayout(QPageSize(landscape ? page.transposed() : page, QPageSize::Millimeter),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

void TQuickRep::PrintToPdf(TPdfSettings pdf)
{
    // Checked before Generate() does so again, because the paper and the printer's offsets are
    // worked out from the page size before that call.
    CheckPage();
    const QPageLayout paper = Paper();
    // Size and orientation come from the report, while the margins stay those the caller gave. The
    // settings were passed by value, so the caller's copy does not change.
    pdf.Layout.setPageSize(paper.pageSize());
    pdf.Layout.setOrientation(paper.orientation());
    if (pdf.Title.isEmpty())
        pdf.Title = FReportTitle;
    if (pdf.Creator.isEmpty())
        pdf.Creator = QCoreApplication::applicationName();
    // The pages are painted straight into the PDF, so none are kept.
    Generate(std::make_unique<TQRPrinter>(pdf), false);
}

void TQuickRep::Paint()
{
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
}

namespace {

// A field of the report's page or printer settings stored under its enumeration's key.
template <class E> QVariant KeyOf(E value) { return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(value)); }
// An unknown key returns false and leaves out as it was, so a bad stored value does not overwrite
// the setting.
template <class E> bool FromKey(const QVariant& stored, E& out)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(stored.toString().toLatin1().constData(), &ok);
    if (ok)
        out = E(v);
    return ok;
}

} // namespace

TPublishedList TQuickRep::Published() const
{
    TPublishedList list = TCustomControl::Published();
    // The report's own entries follow those of the base class; their order is the order in which
    // they are stored.
    list.insert(list.end(),
        {
            { "Color", TStoreRule::ColorRule },
            { "Font", TStoreRule::FontRule },
            { "ParentFont", TStoreRule::WhenFalse },
            { "Page", TStoreRule::Always },
            { "PrinterSettings", TStoreRule::Always },
            { "Units", TStoreRule::Always },
            { "Zoom", TStoreRule::Always },
            { "Options", TStoreRule::Always },
            { "PrintIfEmpty", TStoreRule::Always },
            { "ReportTitle", TStoreRule::WhenNotEmpty },
            { "SnapToGrid", TStoreRule::Always },
            { "DatabaseName", TStoreRule::WhenNotEmpty },
            { "Locale", TStoreRule::WhenNotEmpty },
            { "SQL", TStoreRule::WhenNotEmpty },
        });
    return list;
}

const TStoredTable& TQuickRep::StoredValues() const
{
    using T = TQuickRep;
    // Built once, at the first call, and shared by all reports, which is why the functions take
    // the report as an argument and capture nothing. Each entry pairs a reader with a writer, and
    // the writer returns false for a value it refuses.
    static const TStoredTable table = Extended(TCustomControl::StoredValues(),
        {
            StoredValue<T>("Page.Columns", [](const T& r) -> QVariant { return r.FPage.Columns; },
                [](T& r, const QVariant& v) {
                    // Any whole number: one out of range is refused with the range before the report prints.
                    const auto columns = StoredInt(v, INT_MIN, INT_MAX);
                    if (columns)
                        r.FPage.Columns = *columns;
                    return columns.has_value();
                }),
            StoredValue<T>("Page.Orientation", [](const T& r) { return KeyOf(r.FPage.Orientation); },
                [](T& r, const QVariant& v) { return FromKey(v, r.FPage.Orientation); }),
            StoredValue<T>("Page.PaperSize", [](const T& r) { return KeyOf(r.FPage.PaperSize); },
                [](T& r, const QVariant& v) { return FromKey(v, r.FPage.PaperSize); }),
            StoredValue<T>("Page.Values",
                [](const T& r) -> QVariant {
                    QStringList numbers;
                    // Numbers go through double with 15 significant digits, so a short decimal
                    // such as 215.9 is stored as written, without a tail of rounding digits.
                    for (long double v : r.FPage.Values)
                        numbers.append(QString::number(double(v), 'g', 15));
                    return numbers.join(u' ');
                },
                [](T& r, const QVariant& v) {
                    // The list is read in full before any of it is copied, so a list that is
                    // refused leaves the page's values untouched.
                    const auto numbers = StoredNumbers(v, r.FPage.Values.size(), Units::LargestPage);
                    if (!numbers)
                        return false;
                    std::copy(numbers->cbegin(), numbers->cend(), r.FPage.Values.begin());
                    return true;
                }),
            StoredValue<T>("PrinterSettings.Copies", [](const T& r) -> QVariant { return r.FPrinterSettings.Copies; },
                [](T& r, const QVariant& v) {
                    // A count outside 1 to 999 is refused, and the setting keeps its earlier
                    // value.
                    const auto copies = StoredInt(v, 1, 999);
                    if (copies)
                        r.FPrinterSettings.Copies = *copies;
                    return copies.has_value();
                }),
            StoredValue<T>("PrinterSettings.Duplex", [](const T& r) -> QVariant { return r.FPrinterSettings.Duplex; },
                [](T& r, const QVariant& v) {
                    // Any stored value is accepted: text that is empty, 0 or false gives false,
                    // and other text gives true.
                    r.FPrinterSettings.Duplex = v.toBool();
                    return true;
                }),
            StoredValue<T>("PrinterSettings.FirstPage",
                [](const T& r) -> QVariant { return r.FPrinterSettings.FirstPage; },
                [](T& r, const QVariant& v) {
                    // Unlike the number of copies, a page number may be 0; the upper limit is the
                    // page limit, as for LastPage.
                    const auto page = StoredInt(v, 0, int(PageLimits::Pages));
                    if (page)
                        r.FPrinterSettings.FirstPage = *page;
                    return page.has_value();
                }),
            StoredValue<T>("PrinterSettings.LastPage", [](const T& r) -> QVariant { return r.FPrinterSettings.LastPage; },
                [](T& r, const QVariant& v) {
                    const auto page = StoredInt(v, 0, int(PageLimits::Pages));
                    if (page)
                        r.FPrinterSettings.LastPage = *page;
                    return page.has_value();
                }),
            StoredValue<T>("PrinterSettings.OutputBin", [](const T& r) { return KeyOf(r.FPrinterSettings.OutputBin); },
                [](T& r, const QVariant& v) { return FromKey(v, r.FPrinterSettings.OutputBin); }),
        });
    return table;
}

bool TQuickRep::ReadRecords(const std::function<void(const QStringList&)>& fields,
    const std::function<void(const QList<QVariant>&)>& record) const
{
    // Returns false without calling either function when the report has no data to read.
    if (!HasRecords())
        return false;
    const std::unique_ptr<TRecordCursor> cursor = Records();
    // The field names are passed on once, before the first record, and also when there are no
    // records at all. The values of each record then follow in a call of their own.
    fields(cursor->Fields());
    // Reading to the end also serves a later generation: the snapshot stays with the report, and
    // Generate() reuses it if it is complete and the source is unchanged.
    while (cursor->Next())
        record(cursor->Values());
    return true;
}
