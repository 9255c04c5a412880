// SPDX-License-Identifier: MIT
#include <Skewline/report/QuickRep.h>

#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/Printable.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Units.h>
#include <Skewline/graphics/GdiCalls.h>
#include "CutWatch.h"
#include "DataSet.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaEnum>
#include <QPageLayout>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <climits>

using namespace Skewline::Gdi;

using namespace Platform;


TQuickRep::TQuickRep(QWidget* parent)
    : TCustomControl(parent)
    , FMeasureDC(std::make_unique<TDeviceContext>(nullptr, 96, 96))
{
    SetColor(clWhite);
}

TQuickRep::~TQuickRep() = default;

void TQuickRep::SetZoom(int zoom)
{
    FZoom = std::clamp(zoom, 1, 300);
    for (TQRPrintable* printable : findChildren<TQRPrintable*>())
        printable->SetZoom(FZoom);
}

int TQuickRep::TextWidth(const TFont& font, const QString& text) const
{
    const HGDIOBJ old = SelectObject(FMeasureDC.get(), font.Handle());
    SIZE size;
    const bool ok = GetTextExtentPoint(FMeasureDC.get(), text, int(text.size()), size);
    SelectObject(FMeasureDC.get(), old);
    return ok ? size.cx + TextWidthSlack : 0;
}

int TQuickRep::TextHeight(const TFont& font, const QString&) const
{
    const HGDIOBJ old = SelectObject(FMeasureDC.get(), font.Handle());
    TEXTMETRIC metrics;
    const bool ok = GetTextMetrics(FMeasureDC.get(), metrics);
    SelectObject(FMeasureDC.get(), old);
    return ok ? metrics.tmHeight : 0;
}

void TQuickRep::SetQRPrinter(std::unique_ptr<TQRPrinter> printer) { FPrinter = std::move(printer); }

QSizeF TQuickRep::PageSize() const
{
    const QSizeF size(double(FPage.Values[TQRPage::Width]), double(FPage.Values[TQRPage::Length]));
    return FPage.Orientation == poLandscape ? size.transposed() : size;
}

QList<TQRBand*> TQuickRep::Bands() const
{
    QList<TQRBand*> bands;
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

// Tolerance of the fit test: sizes in report units come from pixels through long doubles.
constexpr long double Slack = 1e-6L;

QString Millimetres(long double units) { return QString::number(double(units / 10), 'f', 1); }

bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A locale as number patterns print in it, with and without thousands separators: made once a
// report, not once a value.
struct TNumberLocale {
    explicit TNumberLocale(const QLocale& locale)
        : Grouped(locale)
        , Ungrouped(locale)
        , Point(locale.decimalPoint())
    {
        Grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        Ungrouped.setNumberOptions(QLocale::OmitGroupSeparator);
    }
    QLocale Grouped;
    QLocale Ungrouped;
    QString Point;
};

// A number no pattern can show, as PostgreSQL writes it; empty for a finite one.
QString NonFinite(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    return {};
}

// A date as ISO 8601 writes it, for any year: Qt writes years 0 to 9999 only. A date before year 1
// keeps its era as its database writes it (Qt counts 1 BC as year -1).
QString IsoDate(const QDate& date, bool era = true)
{
    const QString text = QStringLiteral("%1-%2-%3")
                             .arg(std::abs(date.year()), 4, 10, QChar(u'0'))
                             .arg(date.month(), 2, 10, QChar(u'0'))
                             .arg(date.day(), 2, 10, QChar(u'0'));
    return era && date.year() < 0 ? text + QStringLiteral(" BC") : text;
}

QString FormatNumber(long double value, const TValueFormat& format, const TNumberLocale& locale)
{
    QString text = (format.Grouped ? locale.Grouped : locale.Ungrouped).toString(double(std::fabs(value)), 'f', format.Decimals);
    if (format.Decimals > 0) {
        // Digits shown only when needed drop trailing zeros down to the fixed ones.
        for (int i = 0; i < format.OptionalDecimals && text.endsWith(u'0'); ++i)
            text.chop(1);
        if (text.endsWith(locale.Point))
            text.chop(locale.Point.size());
    }
    // A value that rounds to zero prints without its sign.
    const bool negative
        = value < 0 && std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch >= u'1' && ch <= u'9'; });
    if (!negative && format.Prefix.isEmpty() && format.Suffix.isEmpty())
        return text;
    return (negative ? QStringLiteral("-") : QString()) + format.Prefix + text + format.Suffix;
}

} // namespace

// One generation of the report: its bands sorted out, its records, and where printing stands.
struct TQuickRep::TRun {
    struct TGroup {
        TQRGroup* Header;
        int Field;
        TQRBand* Footer;
    };
    struct TTotal {
        TQRDBText* Label;
        int Field;
        int Group; // the group whose footer holds it; -1: the whole report
    };
    QList<TQRBand*> Bands;
    QHash<const TQRBand*, QList<TQRBand*>> Children;
    QList<TGroup> Groups;
    QList<TTotal> Totals;
    QStringList Fields;
    QHash<QString, int> FieldIndex;
    std::unique_ptr<TRecordCursor> Cursor;
    bool HasData = false;
    QList<QVariant> Record;
    QLocale Locale = QLocale::c();
    bool NamedLocale = false;
    TNumberLocale Numbers = TNumberLocale(QLocale::c()); // Locale as number patterns print in it
    QDateTime Time;
    bool Keep = true;
    bool Counting = false;
    int Page = 0;
    int PageCount = 0;
    int DetailNo = 0;
    long double Top = 0;
    long double Limit = 0;
    int Column = 0; // the column the body bands fill, from 0
    qsizetype OpenGroups = 0; // the outermost groups whose records, inner groups or footer are still to come
    long double ColumnTop = 0; // where the columns start, below the page's headers
    bool Fresh = false; // nothing printed in the column below its headers
    bool Titled = false; // the page holds the title
    std::function<void(const TRecordedPage&)> EachPage; // shown each page that is not kept
    std::unique_ptr<TCutWatch> Cuts; // this pass's
};

void TQuickRep::BandPrinting(const TQRBand& band, const RECT& rect)
{
    if (!FRun || !FRun->Cuts || !FPrinter)
        return;
    // The context may be new with each page. A pass that counts pages prints what the next one
    // prints, which tells of the cuts: it is spared the watching.
    if (HDC dc = FPrinter->Canvas().Handle())
        dc->Watch = FRun->Counting ? nullptr : FRun->Cuts.get();
    FRun->Cuts->Band(band.objectName(), QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void TQuickRep::PrintablePrinting(const TQRPrintable& printable)
{
    if (FRun && FRun->Cuts)
        FRun->Cuts->Printable(printable);
}

void TQuickRep::LinesLeftOut(const QString& text, int bottom, const RECT& box)
{
    if (FRun && FRun->Cuts)
        FRun->Cuts->LeftOut(text, bottom, box);
}

void TQuickRep::CheckPage() const
{
    const QSizeF size = PageSize();
    const auto fits = [](qreal side) { return std::isfinite(side) && side >= Units::SmallestPage && side <= Units::LargestPage; };
    if (!fits(size.width()) || !fits(size.height()))
        throw EReportError(QStringLiteral("the page is %1 x %2 mm, and pages are from %3 to %4 mm a side")
                               .arg(Millimetres(size.width()), Millimetres(size.height()), Millimetres(Units::SmallestPage),
                                   Millimetres(Units::LargestPage)),
            objectName(), QStringLiteral("Page.Values"));
    if (FPage.Columns < 1 || FPage.Columns > MaxColumns)
        throw EReportError(QStringLiteral("Page.Columns is %1, and a page has 1 to %2 columns").arg(FPage.Columns).arg(MaxColumns),
            objectName(), QStringLiteral("Page.Columns"));
    const auto& v = FPage.Values;
    const bool margins = v[TQRPage::Top] >= 0 && v[TQRPage::Bottom] >= 0 && v[TQRPage::Left] >= 0 && v[TQRPage::Right] >= 0
        && v[TQRPage::Top] + v[TQRPage::Bottom] < size.height() && v[TQRPage::Left] + v[TQRPage::Right] < size.width();
    if (!margins)
        throw EReportError(QStringLiteral("the page's margins (top %1, bottom %2, left %3, right %4 mm) leave no room on a page of "
                                          "%5 x %6 mm")
                               .arg(Millimetres(v[TQRPage::Top]), Millimetres(v[TQRPage::Bottom]), Millimetres(v[TQRPage::Left]),
                                   Millimetres(v[TQRPage::Right]), Millimetres(size.width()), Millimetres(size.height())),
            objectName(), QStringLiteral("Page.Values"));
    if (!(v[TQRPage::ColumnSpace] >= 0))
        throw EReportError(QStringLiteral("the space between columns is %1 mm, and it cannot be negative")
                               .arg(Millimetres(v[TQRPage::ColumnSpace])),
            objectName(), QStringLiteral("Page.Values"));
    if (!(ColumnWidth() > 0))
        throw EReportError(QStringLiteral("%1 columns with %2 mm between them leave no room between the page's margins, %3 mm apart")
                               .arg(FPage.Columns)
                               .arg(Millimetres(v[TQRPage::ColumnSpace]), Millimetres(size.width() - v[TQRPage::Left] - v[TQRPage::Right])),
            objectName(), QStringLiteral("Page.Columns"));
}

long double TQuickRep::ColumnWidth() const
{
    const auto& v = FPage.Values;
    const int columns = std::max(FPage.Columns, 1);
    return (PageSize().width() - v[TQRPage::Left] - v[TQRPage::Right] - (columns - 1) * v[TQRPage::ColumnSpace]) / columns;
}

long double TQuickRep::ColumnLeft(int column) const
{
    return FPage.Values[TQRPage::Left] + column * (ColumnWidth() + FPage.Values[TQRPage::ColumnSpace]);
}

QVariant TQuickRep::FieldValue(const QString& field) const
{
    if (!FRun)
        return {};
    const auto it = FRun->FieldIndex.constFind(field);
    if (it == FRun->FieldIndex.cend())
        throw EReportError(QStringLiteral("the data set has no field \"%1\"").arg(field));
    return *it < FRun->Record.size() ? FRun->Record.at(*it) : QVariant();
}

bool TQuickRep::HasField(const QString& field) const { return FRun && FRun->FieldIndex.contains(field); }

int TQuickRep::PageNumber() const { return FRun ? FRun->Page : 0; }
int TQuickRep::PageCount() const { return FRun ? FRun->PageCount : 0; }
int TQuickRep::DetailNumber() const { return FRun ? FRun->DetailNo : 0; }
QDateTime TQuickRep::PrintTime() const { return FRun ? FRun->Time : QDateTime(); }

TValueFormat TValueFormat::Read(const QString& format)
{
    // A number pattern: text before, digits with separators (an optional point and digits after
    // it), text after; neither text holds a digit sign.
    TValueFormat read;
    read.Text = format;
    const auto digit = [&](qsizetype i) { return i < format.size() && (format[i] == u'#' || format[i] == u'0'); };
    qsizetype i = 0;
    while (i < format.size() && !digit(i))
        ++i;
    if (i == format.size())
        return read;
    const qsizetype first = i;
    while (digit(i) || (i < format.size() && format[i] == u','))
        ++i;
    const bool grouped = format.sliced(first, i - first).contains(u',');
    int decimals = 0;
    int optional = 0;
    if (i < format.size() && format[i] == u'.' && digit(i + 1)) {
        for (++i; digit(i); ++i) {
            ++decimals;
            optional += format[i] == u'#';
        }
    }
    for (qsizetype j = i; j < format.size(); ++j)
        if (digit(j))
            return read;
    read.Number = true;
    read.Prefix = format.left(first);
    read.Suffix = format.sliced(i);
    read.Decimals = decimals;
    read.OptionalDecimals = optional;
    read.Grouped = grouped;
    return read;
}

namespace {

// A date and time as an ISO 8601 text gives it, with a space or a T between them. A text without a
// zone is read as the wall-clock time it shows, in UTC: read in the local zone, each value cost a
// look at the system's zone file, and a time in a daylight-saving gap came out an hour on.
QDateTime IsoDateTime(const QString& text)
{
    if (text.size() <= 10 || (text[10] != u'T' && text[10] != u' '))
        return {};
    const QStringView rest = QStringView(text).mid(11);
    const bool zoned = rest.endsWith(u'Z') || rest.contains(u'+') || rest.contains(u'-');
    if (zoned)
        return QDateTime::fromString(text, Qt::ISODate);
    const QDate date = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
    const QTime time = QTime::fromString(rest.toString(), Qt::ISODateWithMs);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QString TQuickRep::FormatValue(const QVariant& value, const QString& format) const
{
    return FormatValue(value, TValueFormat::Read(format));
}

QString TQuickRep::FormatValue(const QVariant& value, const TValueFormat& valueFormat) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale = FRun ? FRun->Locale : QLocale::c();
    const bool named = FRun && FRun->NamedLocale;
    if (valueFormat.Number) {
        bool ok = IsNumber(value);
        const long double v = ok ? value.toDouble() : QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (ok && !std::isfinite(v))
            return NonFinite(v);
        if (!ok)
            return value.toString();
        return FRun ? FormatNumber(v, valueFormat, FRun->Numbers) : FormatNumber(v, valueFormat, TNumberLocale(locale));
    }
    const QString& format = valueFormat.Text;
    // Dates and times: as they are typed, or as an ISO 8601 text reads.
    QVariant when = value;
    if (value.typeId() == QMetaType::QString && !format.isEmpty()) {
        const QString text = value.toString().trimmed();
        if (const QDateTime dt = IsoDateTime(text); dt.isValid())
            when = dt;
        else if (const QDate d = QDate::fromString(text, Qt::ISODate); d.isValid())
            when = d;
        else if (const QTime t = QTime::fromString(text, Qt::ISODate); t.isValid())
            when = t;
    }
    // A date or time no text can show: past what Qt holds, or made invalid.
    const bool invalid = (when.typeId() == QMetaType::QDate && !when.toDate().isValid())
        || (when.typeId() == QMetaType::QTime && !when.toTime().isValid())
        || (when.typeId() == QMetaType::QDateTime && !when.toDateTime().isValid());
    if (invalid)
        return QString::fromLatin1(OutOfRangeText);
    if (format.isEmpty() && !named && when.typeId() == QMetaType::QDate)
        return IsoDate(when.toDate());
    if (format.isEmpty() && !named && when.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = when.toDateTime();
        return IsoDate(dt.date(), false) + u' ' + dt.time().toString(QStringLiteral("hh:mm:ss"))
            + (dt.date().year() < 0 ? QStringLiteral(" BC") : QString());
    }
    switch (when.typeId()) {
    case QMetaType::QDate:
        return format.isEmpty() ? (named ? locale.toString(when.toDate(), QLocale::ShortFormat) : when.toDate().toString(Qt::ISODate))
                                : locale.toString(when.toDate(), format);
    case QMetaType::QTime:
        return format.isEmpty() ? (named ? locale.toString(when.toTime(), QLocale::ShortFormat) : when.toTime().toString(Qt::ISODate))
                                : locale.toString(when.toTime(), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? (named ? locale.toString(when.toDateTime(), QLocale::ShortFormat)
                                         : when.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                                : locale.toString(when.toDateTime(), format);
    default:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(value.toDouble()))
            return NonFinite(value.toDouble());
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return IsNumber(value) ? locale.toString(value.toLongLong()) : value.toString();
    }
}

long double TQuickRep::ChainHeight(const TRun& run, const TQRBand& band) const
{
    if (!band.Enabled())
        return 0;
    long double height = band.PrintHeight();
    for (const TQRBand* child : run.Children.value(&band))
        height += ChainHeight(run, *child);
    return height;
}

long double TQuickRep::PrintChain(TRun& run, TQRBand& band, long double left, long double top)
{
    if (!band.Enabled())
        return top;
    const long double height = band.PrintHeight();
    band.Print(qint16(Units::Round(left)), qint16(Units::Round(top)));
    top += height;
    for (TQRBand* child : run.Children.value(&band))
        top = PrintChain(run, *child, left, top);
    return top;
}

void TQuickRep::PrintBody(TRun& run, TQRBand& band)
{
    if (!band.Enabled())
        return;
    const long double height = band.PrintHeight();
    if (band.ForceNewPage() && !(run.Fresh && run.Column == 0))
        NewPage(run);
    else if (band.ForceNewColumn() && !run.Fresh)
        NextColumn(run);
    // A column of only headers has no more room in the next, unless a title took some of this page's.
    while (run.Top + height > run.Limit + Slack && (!run.Fresh || run.Titled))
        NextColumn(run);
    if (run.Top + height > run.Limit + Slack)
        throw EReportError(QStringLiteral("the band \"%1\" is %2 mm tall, and a page has room for %3 mm of bands below its "
                                          "headers and above its footer")
                               .arg(band.objectName(), Millimetres(height), Millimetres(run.Limit - run.Top)),
            band.objectName(), QStringLiteral("Size.Values"));
    band.Print(qint16(Units::Round(ColumnLeft(run.Column))), qint16(Units::Round(run.Top)));
    run.Top += height;
    run.Fresh = false;
    for (TQRBand* child : run.Children.value(&band))
        PrintBody(run, *child);
}

void TQuickRep::PrintTypes(TRun& run, TQRBandType type, bool body)
{
    for (TQRBand* band : run.Bands) {
        // Child bands print after their parent and groups when their field changes, whatever type they say.
        if (band->BandType() != type || qobject_cast<TQRChildBand*>(band) || qobject_cast<TQRGroup*>(band))
            continue;
        if (body)
            PrintBody(run, *band);
        else
            run.Top = PrintChain(run, *band, FPage.Values[TQRPage::Left], run.Top);
    }
}

void TQuickRep::PrintColumnHeaders(TRun& run)
{
    run.Top = run.ColumnTop;
    const long double left = ColumnLeft(run.Column);
    for (TQRBand* band : run.Bands)
        if (band->BandType() == rbColumnHeader && !qobject_cast<TQRChildBand*>(band) && !qobject_cast<TQRGroup*>(band))
            run.Top = PrintChain(run, *band, left, run.Top);
    run.Fresh = true;
}

void TQuickRep::NextColumn(TRun& run)
{
    if (run.Column + 1 >= FPage.Columns) {
        NewPage(run);
        return;
    }
    ++run.Column;
    PrintColumnHeaders(run);
}

void TQuickRep::LetPagesGo(TRun& run)
{
    for (const TRecordedPage& page : FPrinter->TakePages())
        if (run.EachPage && !run.Counting)
            run.EachPage(page);
}

void TQuickRep::StartPage(TRun& run)
{
    FPrinter->NewPage();
    // A pass that keeps no pages lets each one go as the next begins.
    if (!run.Keep)
        LetPagesGo(run);
    ++run.Page;
    ++FPrintSerial;
    const QSizeF page = PageSize();
    run.Cuts->StartPage(run.Page,
        QRectF(QPointF(FPrinter->XPos(0), FPrinter->YPos(0)), QPointF(FPrinter->XPos(page.width()), FPrinter->YPos(page.height()))),
        FPrinter->XPixelsPerInch(), FPrinter->YPixelsPerInch());
    long double footers = 0;
    for (const TQRBand* band : run.Bands)
        if (band->BandType() == rbPageFooter && !qobject_cast<const TQRChildBand*>(band))
            footers += ChainHeight(run, *band);
    run.Limit = PageSize().height() - FPage.Values[TQRPage::Bottom] - footers;
    run.Top = FPage.Values[TQRPage::Top];
    if (run.Page > 1 || FOptions.testFlag(FirstPageHeader))
        PrintTypes(run, rbPageHeader, false);
    const long double aboveTitle = run.Top;
    if (run.Page == 1)
        PrintTypes(run, rbTitle, false);
    run.Titled = run.Top > aboveTitle;
    // Each column starts with the column headers.
    run.Column = 0;
    run.ColumnTop = run.Top;
    PrintColumnHeaders(run);
    if (run.Top > run.Limit + Slack)
        throw EReportError(QStringLiteral("the page's headers take %1 mm and its footers %2 mm: the page has %3 mm between its "
                                          "margins")
                               .arg(Millimetres(run.Top - FPage.Values[TQRPage::Top]), Millimetres(footers),
                                   Millimetres(PageSize().height() - FPage.Values[TQRPage::Top] - FPage.Values[TQRPage::Bottom])),
            objectName());
    ReprintGroupHeaders(run);
}

void TQuickRep::ReprintGroupHeaders(TRun& run)
{
    // They stand where the page's headers end, as headers do: they neither break the page nor
    // leave it empty for a band that starts one.
    long double height = 0;
    for (qsizetype g = 0; g < run.OpenGroups; ++g)
        if (run.Groups[g].Header->ReprintOnNewPage())
            height += ChainHeight(run, *run.Groups[g].Header);
    if (height == 0)
        return;
    if (run.Top + height > run.Limit + Slack)
        throw EReportError(QStringLiteral("the group headers printed again atop page %1 take %2 mm, and the page has room for "
                                          "%3 mm below its headers and above its footer")
                               .arg(run.Page)
                               .arg(Millimetres(height), Millimetres(run.Limit - run.Top)),
            run.Groups[0].Header->objectName(), QStringLiteral("ReprintOnNewPage"));
    for (qsizetype g = 0; g < run.OpenGroups; ++g)
        if (run.Groups[g].Header->ReprintOnNewPage())
            run.Top = PrintChain(run, *run.Groups[g].Header, ColumnLeft(0), run.Top);
}

void TQuickRep::EndPage(TRun& run, bool last)
{
    // The page footers stand at the foot of the page, above the bottom margin, in their order.
    if (!last || FOptions.testFlag(LastPageFooter)) {
        long double top = run.Limit;
        for (TQRBand* band : run.Bands)
            if (band->BandType() == rbPageFooter && !qobject_cast<TQRChildBand*>(band))
                top = PrintChain(run, *band, FPage.Values[TQRPage::Left], top);
    }
    if (!run.Counting)
        emit OnPageGenerated(run.Page);
}

void TQuickRep::NewPage(TRun& run)
{
    EndPage(run, false);
    StartPage(run);
}

std::unique_ptr<TRecordCursor> TQuickRep::Records() const
{
    try {
        return OpenRecords({ FDataSet, FDatabaseName, FSQL, FParams, FDataFolder, FServerAllowed, FQueryTimeLimit, FRecordLimit, FPrivilegedRoleAllowed });
    } catch (const EReportError& error) {
        // The database and the query are the report's values.
        throw EReportError(QString::fromUtf8(error.what()), objectName(), error.Property());
    }
}

int TQuickRep::RunPass(TRun& run)
{
    TQRPrinter& printer = *FPrinter;
    printer.BeginDoc(PageSize());
    run.Cuts = std::make_unique<TCutWatch>(FCuts);
    run.Page = 0;
    run.DetailNo = 0;
    for (const TRun::TTotal& total : run.Totals)
        total.Label->ResetTotal();
    if (!run.Cursor && run.HasData)
        run.Cursor = Records();
    const auto close = qScopeGuard([&run] { run.Cursor.reset(); });
    const auto next = [this, &run] {
        if (!run.Cursor || !run.Cursor->Next())
            return false;
        run.Record = run.Cursor->Values();
        ++FPrintSerial;
        return true;
    };
    run.Record.clear();
    ++FPrintSerial;
    bool more = next();
    // A report without records prints its bands only when asked to; otherwise one empty page.
    if (!more && !FPrintIfEmpty) {
        printer.NewPage();
        run.Page = 1;
        if (!run.Counting)
            emit OnPageGenerated(1);
        printer.EndDoc();
        return 1;
    }
    run.OpenGroups = 0;
    StartPage(run);
    const bool any = more;
    const qsizetype groups = run.Groups.size();
    QList<QVariant> previous;
    bool first = true;
    while (more) {
        // The outermost group whose field changed; its groups and those inside it start again.
        qsizetype from = first ? 0 : groups;
        for (qsizetype g = 0; !first && g < groups; ++g) {
            const int field = run.Groups[g].Field;
            if (run.Record.value(field) != previous.value(field)) {
                from = g;
                break;
            }
        }
        if (!first && from < groups) {
            // Footers print with the group's last record as the current one.
            std::swap(run.Record, previous);
            ++FPrintSerial;
            for (qsizetype g = groups - 1; g >= from; --g) {
                if (run.Groups[g].Footer)
                    PrintBody(run, *run.Groups[g].Footer);
                run.OpenGroups = g;
            }
            std::swap(run.Record, previous);
            ++FPrintSerial;
        }
        for (qsizetype g = from; g < groups; ++g) {
            for (const TRun::TTotal& total : run.Totals)
                if (total.Group == g)
                    total.Label->ResetTotal();
            run.OpenGroups = g;
            PrintBody(run, *run.Groups[g].Header);
            run.OpenGroups = g + 1;
        }
        for (const TRun::TTotal& total : run.Totals)
            total.Label->AddToTotal(run.Record.value(total.Field));
        ++run.DetailNo;
        ++FPrintSerial;
        PrintTypes(run, rbDetail, true);
        previous = run.Record;
        more = next();
        first = false;
    }
    if (any)
        for (qsizetype g = groups - 1; g >= 0; --g) {
            if (run.Groups[g].Footer)
                PrintBody(run, *run.Groups[g].Footer);
            run.OpenGroups = g;
        }
    PrintTypes(run, rbSummary, true);
    EndPage(run, true);
    printer.EndDoc();
    if (!run.Keep)
        LetPagesGo(run);
    return run.Page;
}

QList<TRecordedPage> TQuickRep::Generate(std::unique_ptr<TQRPrinter> destination, bool keepPages, int* pages,
    const std::function<void(const TRecordedPage&)>& eachPage, bool countPages)
{
    CheckPage();
    TRun run;
    run.EachPage = eachPage;
    run.Bands = Bands();
    // Band names are what child bands and groups refer to: one band to a name, and chains that end.
    QHash<QString, TQRBand*> byName;
    for (TQRBand* band : std::as_const(run.Bands)) {
        if (band->objectName().isEmpty())
            continue;
        if (byName.contains(band->objectName()))
            throw EReportError(QStringLiteral("two bands are named \"%1\"").arg(band->objectName()), band->objectName());
        byName.insert(band->objectName(), band);
    }
    for (TQRBand* band : std::as_const(run.Bands)) {
        auto* child = qobject_cast<TQRChildBand*>(band);
        if (!child || child->ParentBandName().isEmpty())
            continue;
        QStringList chain { child->objectName() };
        for (const TQRBand* up = byName.value(child->ParentBandName()); up; ) {
            chain.append(up->objectName());
            if (up == child)
                throw EReportError(chain.size() == 2 ? QStringLiteral("the band \"%1\" names itself as its parent band").arg(chain.first())
                                                     : QStringLiteral("the bands %1 name each other as parent band: the chain never "
                                                                      "ends")
                                                           .arg(chain.join(QStringLiteral(" -> "))),
                    child->objectName(), QStringLiteral("ParentBand"));
            const auto* upChild = qobject_cast<const TQRChildBand*>(up);
            up = upChild && !upChild->ParentBandName().isEmpty() ? byName.value(upChild->ParentBandName()) : nullptr;
            if (chain.size() > run.Bands.size() + 1)
                break;
        }
        if (TQRBand* parent = byName.value(child->ParentBandName()))
            run.Children[parent].append(child);
    }

    // The records' fields, read once before any page: every field a control names must be there.
    run.HasData = HasData({ FDataSet, FDatabaseName, FSQL, FParams, FDataFolder, FServerAllowed, FQueryTimeLimit, FRecordLimit, FPrivilegedRoleAllowed });
    if (run.HasData) {
        run.Cursor = Records();
        run.Fields = run.Cursor->Fields();
        for (int i = 0; i < run.Fields.size(); ++i)
            run.FieldIndex.insert(run.Fields[i], i);
    }
    const auto field = [&](const QObject& control, const QString& name, const char* property) {
        if (run.FieldIndex.contains(name))
            return run.FieldIndex.value(name);
        throw EReportError(run.HasData ? QStringLiteral("%1 names the field \"%2\", and the data set has %3")
                                             .arg(control.objectName(), name,
                                                 run.Fields.isEmpty() ? QStringLiteral("no fields")
                                                                      : QStringLiteral("the fields ") + run.Fields.join(QStringLiteral(", ")))
                                       : QStringLiteral("%1 names the field \"%2\", and the report has no data set")
                                             .arg(control.objectName(), name),
            control.objectName(), QString::fromLatin1(property));
    };
    for (TQRBand* band : std::as_const(run.Bands)) {
        auto* group = qobject_cast<TQRGroup*>(band);
        if (!group)
            continue;
        TQRBand* footer = nullptr;
        if (!group->FooterBandName().isEmpty()) {
            footer = byName.value(group->FooterBandName());
            if (!footer || footer->BandType() != rbGroupFooter)
                throw EReportError(QStringLiteral("the group \"%1\" names \"%2\" as its footer band, and there is no group footer band "
                                                  "of that name")
                                       .arg(group->objectName(), group->FooterBandName()),
                    group->objectName(), QStringLiteral("FooterBand"));
        }
        run.Groups.append({ group, field(*group, group->Expression(), "Expression"), footer });
    }
    const auto groupOf = [&](const TQRBand* band) -> int {
        // A band's chain leads up to the band it follows.
        for (int steps = 0; steps <= run.Bands.size(); ++steps) {
            const auto* child = qobject_cast<const TQRChildBand*>(band);
            const TQRBand* parent = child ? byName.value(child->ParentBandName()) : nullptr;
            if (!parent)
                break;
            band = parent;
        }
        for (int g = 0; g < run.Groups.size(); ++g)
            if (run.Groups[g].Footer == band)
                return g;
        return -1;
    };
    bool printsPageCount = false;
    for (TQRPrintable* printable : findChildren<TQRPrintable*>()) {
        const QString name = printable->property("DataField").toString();
        if (!name.isEmpty())
            field(*printable, name, "DataField");
        // A format set in code is held to the limit a layout's is held to as it loads.
        if (auto* text = qobject_cast<TQRDBText*>(printable); text && text->Format().size() > TQRDBText::MaxFormat)
            throw EReportError(QStringLiteral("%1's Format is %2 characters long, and holds at most %3")
                                   .arg(text->objectName())
                                   .arg(text->Format().size())
                                   .arg(TQRDBText::MaxFormat),
                text->objectName(), QStringLiteral("Format"));
        if (auto* text = qobject_cast<TQRDBText*>(printable); text && text->Total() != qrtNone)
            run.Totals.append({ text, run.FieldIndex.value(text->DataField()),
                groupOf(qobject_cast<const TQRBand*>(text->parentWidget())) });
        if (auto* data = qobject_cast<TQRSysData*>(printable); data && data->Enabled() && data->Data() == qrsPageCount)
            printsPageCount = true;
    }
    if (!FLocale.isEmpty()) {
        run.Locale = QLocale(FLocale);
        run.NamedLocale = true;
        if (run.Locale.name() == QLatin1String("C") && FLocale != QLatin1String("C"))
            throw EReportError(QStringLiteral("\"%1\" is not a locale this system knows").arg(FLocale), objectName(),
                QStringLiteral("Locale"));
        run.Numbers = TNumberLocale(run.Locale);
    }
    // SOURCE_DATE_EPOCH's moment when it is set: the same input prints the same date every time.
    run.Time = Output::Now();

    // The printer object lives while the report generates, however generating ends.
    FGenerating = true;
    FRun = &run;
    const auto done = qScopeGuard([this] {
        FPrinter.reset();
        FRun = nullptr;
        FGenerating = false;
    });
    // The number of pages, where a label prints it, takes a first pass that keeps nothing.
    if (countPages && printsPageCount) {
        // It shows none of them: what it prints is neither drawn nor taken down.
        FPrinter = std::make_unique<TQRPrinter>();
        FPrinter->SetTakesDownSteps(false);
        run.Keep = false;
        run.Counting = true;
        run.PageCount = RunPass(run);
    }
    FPrinter = std::move(destination);
    run.Keep = keepPages;
    run.Counting = false;
    const int printed = RunPass(run);
    if (pages)
        *pages = printed;
    return FPrinter->TakePages();
}

QList<TRecordedPage> TQuickRep::PreparePages()
{
    return Generate(std::make_unique<TQRPrinter>(), true);
}

int TQuickRep::SettleSizes(const std::function<void(const TRecordedPage&)>& eachPage)
{
    // The sizes are what it is for: the count it would print waits for the run that prints.
    int pages = 0;
    Generate(std::make_unique<TQRPrinter>(), false, &pages, eachPage, false);
    return pages;
}

int TQuickRep::GeneratePages(const std::function<void(const TRecordedPage&)>& eachPage)
{
    int pages = 0;
    Generate(std::make_unique<TQRPrinter>(), false, &pages, eachPage);
    return pages;
}

QPageLayout TQuickRep::Paper() const
{
    const QSizeF page = PageSize() / 10;
    const bool landscape = page.width() > page.height();
    return QPageLayout(QPageSize(landscape ? page.transposed() : page, QPageSize::Millimeter),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

void TQuickRep::PrintToPdf(TPdfSettings pdf)
{
    CheckPage();
    const QPageLayout paper = Paper();
    pdf.Layout.setPageSize(paper.pageSize());
    pdf.Layout.setOrientation(paper.orientation());
    if (pdf.Title.isEmpty())
        pdf.Title = FReportTitle;
    if (pdf.Creator.isEmpty())
        pdf.Creator = QCoreApplication::applicationName();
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
                    for (long double v : r.FPage.Values)
                        numbers.append(QString::number(double(v), 'g', 15));
                    return numbers.join(u' ');
                },
                [](T& r, const QVariant& v) {
                    const auto numbers = StoredNumbers(v, r.FPage.Values.size(), Units::LargestPage);
                    if (!numbers)
                        return false;
                    std::copy(numbers->cbegin(), numbers->cend(), r.FPage.Values.begin());
                    return true;
                }),
            StoredValue<T>("PrinterSettings.Copies", [](const T& r) -> QVariant { return r.FPrinterSettings.Copies; },
                [](T& r, const QVariant& v) {
                    const auto copies = StoredInt(v, 1, 999);
                    if (copies)
                        r.FPrinterSettings.Copies = *copies;
                    return copies.has_value();
                }),
            StoredValue<T>("PrinterSettings.Duplex", [](const T& r) -> QVariant { return r.FPrinterSettings.Duplex; },
                [](T& r, const QVariant& v) {
                    r.FPrinterSettings.Duplex = v.toBool();
                    return true;
                }),
            StoredValue<T>("PrinterSettings.FirstPage",
                [](const T& r) -> QVariant { return r.FPrinterSettings.FirstPage; },
                [](T& r, const QVariant& v) {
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
