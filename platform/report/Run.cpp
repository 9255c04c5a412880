// SPDX-License-Identifier: MIT
#include <Skewline/report/Run.h>

#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Printable.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Reproducible.h>
#include <Skewline/report/Units.h>
#include "CutWatch.h"
#include "DataSet.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// Tolerance of the fit test: sizes in report units come from pixels through long doubles.
constexpr long double Slack = 1e-6L;

// For error messages: a report unit is a tenth of a millimetre, so 2970 units read "297.0".
QString Millimetres(long double units) { return QString::number(double(units / 10), 'f', 1); }

} // namespace

void TQRTotalValue::Reset() { *this = TQRTotalValue(); }

// Null values are passed over. Other values count, but only finite numbers reach the sum, the
// minimum and the maximum: after "abc", 3 and a null, the count is 2, the numbers 1 and the sum 3.
void TQRTotalValue::Add(const QVariant& value)
{
    if (value.isNull())
        return;
    ++FCount;
    // A record's numbers come mostly as the database's own integers and doubles, read as they are.
    const int type = value.typeId();
    bool number = true;
    const double v = type == QMetaType::Double ? *static_cast<const double*>(value.constData())
        : type == QMetaType::LongLong          ? double(*static_cast<const qlonglong*>(value.constData()))
        : type == QMetaType::Int               ? double(*static_cast<const int*>(value.constData()))
                                               : value.toDouble(&number);
    if (!number || !std::isfinite(v))
        return;
    ++FNumbers;
    FSum += v;
    // One floating-point value clears this for good, even a whole one such as 2.0, and the sum is
    // then given as a double.
    FIntegral = FIntegral && type != QMetaType::Double && type != QMetaType::Float && v == std::trunc(v);
    // The value itself is kept beside its number, so the minimum is given back in the type the
    // record had. Of equal values the first one stays.
    if (FMin.isNull() || v < FMinNumber) {
        FMin = value;
        FMinNumber = v;
    }
    if (FMax.isNull() || v > FMaxNumber) {
        FMax = value;
        FMaxNumber = v;
    }
}

QVariant TQRTotalValue::Value(TQRTotal kind) const
{
    switch (kind) {
    case qrtNone:
        break;
    case qrtCount:
        return QVariant(qlonglong(FCount));
    case qrtSum:
        if (FNumbers == 0)
            return {};
        // Written as a negated comparison because NaN compares false with everything: it gets the
        // out-of-range text too.
        if (!(std::fabs(FSum) <= std::numeric_limits<double>::max()))
            return QString::fromLatin1(TValueFormatter::OutOfRangeText);
        // 9e15 lies just below 2^53, up to which a double holds every whole number exactly.
        // Integers 2 and 3 give the integer 5; a larger sum is given as a double.
        return FIntegral && std::fabs(FSum) < 9e15L ? QVariant(qlonglong(FSum)) : QVariant(double(FSum));
    case qrtAverage: {
        if (FNumbers == 0)
            return {};
        const long double average = FSum / FNumbers;
        if (!(std::fabs(average) <= std::numeric_limits<double>::max()))
            return QString::fromLatin1(TValueFormatter::OutOfRangeText);
        return QVariant(double(average));
    }
    // Null as long as no number has been added, like the empty results of the sum and the average.
    case qrtMin:
        return FMin;
    case qrtMax:
        return FMax;
    }
    return {};
}

void TQRRunListener::PageStarted(const TQRRun&, int) { }
void TQRRunListener::BandPrinted(const TQRRun&, const TQRBand&, const QRectF&, int) { }
void TQRRunListener::PageEnded(const TQRRun&, int) { }
void TQRRunListener::TextPrinted(const TQRRun&, const QString&, const TFontObject&) { }

namespace {

// Each run of text goes to the cuts' watch, and then to the listener.
class TTextTee final : public TTextWatch {
public:
    TTextTee(const TQRRun& run, TTextWatch& cuts, TQRRunListener& listener)
        : FRun(run)
        , FCuts(cuts)
        , FListener(listener)
    {
    }
    void TextOut(const QString& text, const TFontObject& font, const QTransform& place, const RECT* clip,
        int advance) override
    {
        // The listener gets the text and its font only; place, clip and advance matter to the cuts
        // alone.
        FCuts.TextOut(text, font, place, clip, advance);
        FListener.TextPrinted(FRun, text, font);
    }

private:
    // All three are references, so the tee must go before the watch it passes text to: RunPass()
    // drops it before it replaces FCuts.
    const TQRRun& FRun;
    TTextWatch& FCuts;
    TQRRunListener& FListener;
};

} // namespace

// Resolves every name the report uses (parent bands, footers, fields) and throws EReportError on
// the first that fails, before any page starts. The printables get their pointer to the run last:
// a constructor that throws runs no destructor, and nothing would take the pointers back.
TQRRun::TQRRun(TQuickRep& report, std::function<void(const TRecordedPage&)> eachPage)
    : FReport(report)
    , FSerial(report.FPrintSerial)
    , FEachPage(std::move(eachPage))
{
    FBands = report.Bands();
    // Band names are what child bands and groups refer to: one band to a name, and chains that end.
    QHash<QString, TQRBand*> byName;
    for (TQRBand* band : std::as_const(FBands)) {
        if (band->objectName().isEmpty())
            continue;
        if (byName.contains(band->objectName()))
            throw EReportError(QStringLiteral("two bands are named \"%1\"").arg(band->objectName()), band->objectName());
        byName.insert(band->objectName(), band);
    }
    for (TQRBand* band : std::as_const(FBands)) {
        auto* child = qobject_cast<TQRChildBand*>(band);
        if (!child || child->ParentBandName().isEmpty())
            continue;
        // The names met on the way up, for the message. When A and B name each other the chain
        // grows to A, B, A and is reported; a band naming itself gives two entries, which selects
        // the shorter message.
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
            // A band can lead into a loop it is not part of, as C does when C names A while A and
            // B name each other. It never meets itself, so the length ends the walk; the loop is
            // reported when A or B is checked.
            if (chain.size() > FBands.size() + 1)
                break;
        }
        // Children are kept in the order of FBands, which is the order they print in below their
        // parent. A child whose parent's name is not found goes into no list.
        if (TQRBand* parent = byName.value(child->ParentBandName()))
            FChildren[parent].append(child);
    }

    // The records' fields, read once before any page: every field a control names must be there.
    FHasData = report.HasRecords();
    if (FHasData) {
        // This cursor serves the first pass; RunPass() asks for a new one once it is gone.
        FCursor = report.Records();
        FFields = FCursor->Fields();
        for (int i = 0; i < FFields.size(); ++i)
            FFieldIndex.insert(FFields[i], i);
    }
    // Returns the field's place in a record, or throws naming the control and its property.
    // Callers may use it for the check alone.
    const auto field = [&](const QObject& control, const QString& name, const char* property) {
        if (FFieldIndex.contains(name))
            return FFieldIndex.value(name);
        throw EReportError(FHasData ? QStringLiteral("%1 names the field \"%2\", and the data set has %3")
                                          .arg(control.objectName(), name,
                                              FFields.isEmpty() ? QStringLiteral("no fields")
                                                                : QStringLiteral("the fields ") + FFields.join(QStringLiteral(", ")))
                                    : QStringLiteral("%1 names the field \"%2\", and the report has no data set")
                                          .arg(control.objectName(), name),
            control.objectName(), QString::fromLatin1(property));
    };
    // Groups are collected in band order, and the rest of the run takes that order as nesting:
    // index 0 is the outermost group.
    for (TQRBand* band : std::as_const(FBands)) {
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
        FGroups.append({ group, field(*group, group->Expression(), "Expression"), footer });
    }
    // Finds the group whose footer the band is, or hangs below through parent bands. A child of
    // the second group's footer gives 1, a summary band -1. The steps are bounded by the number of
    // bands.
    const auto groupOf = [&](const TQRBand* band) -> int {
        // A band's chain leads up to the band it follows.
        for (int steps = 0; steps <= FBands.size(); ++steps) {
            const auto* child = qobject_cast<const TQRChildBand*>(band);
            const TQRBand* parent = child ? byName.value(child->ParentBandName()) : nullptr;
            if (!parent)
                break;
            band = parent;
        }
        for (int g = 0; g < FGroups.size(); ++g)
            if (FGroups[g].Footer == band)
                return g;
        return -1;
    };
    FPrintables = report.findChildren<TQRPrintable*>();
    for (TQRPrintable* printable : std::as_const(FPrintables)) {
        // Read as a property so that any kind of printable can name a field; one without it gives
        // an empty string and is passed over.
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
        if (auto* text = qobject_cast<TQRDBText*>(printable); text && text->Total() != qrtNone) {
            // The index is taken before the append, so it is the place the new total gets.
            // TotalValue() finds the label's total through it.
            FTotalIndex.insert(text, FTotals.size());
            FTotals.append({ text, FFieldIndex.value(text->DataField()), groupOf(qobject_cast<const TQRBand*>(text->parentWidget())), {} });
        }
        if (auto* data = qobject_cast<TQRSysData*>(printable); data && data->Enabled() && data->Data() == qrsPageCount)
            FPrintsPageCount = true;
    }
    FFormatter = TValueFormatter(report.Locale());
    if (!FFormatter.Known())
        throw EReportError(QStringLiteral("\"%1\" is not a locale this system knows").arg(report.Locale()), report.objectName(),
            QStringLiteral("Locale"));
    // SOURCE_DATE_EPOCH's moment when it is set: the same input prints the same date every time.
    try {
        // Taken once, so that all pages and passes of the run share one moment.
        FTime = Reproducible::Now();
    } catch (const EReproducibleError& error) {
        throw EReportError(QString::fromUtf8(error.what()), report.objectName());
    }
    // Nothing above prints: the printables are handed the run once it is whole.
    for (TQRPrintable* printable : std::as_const(FPrintables))
        printable->FRun = this;
}

// Clears only the pointers that still lead to this run, as a printable may have been handed to
// another since. The serial goes back to the report, and the next run counts on from there instead
// of using the same numbers again.
TQRRun::~TQRRun()
{
    for (TQRPrintable* printable : std::as_const(FPrintables))
        if (printable->FRun == this)
            printable->FRun = nullptr;
    FReport.FPrintSerial = FSerial;
}

// The report's snapshot of the records goes too, unless the report is generating or was told to
// hold them.
void TQRRun::LetRecordsGo()
{
    FCursor.reset();
    if (!FReport.FGenerating && !FReport.FHoldRecords)
        FReport.FSnapshot.reset();
}

// An unknown name throws, while a known field without a current record gives a null value:
// RunPass() clears FRecord before it reads the first one.
QVariant TQRRun::FieldValue(const QString& field) const
{
    const auto it = FFieldIndex.constFind(field);
    if (it == FFieldIndex.cend())
        throw EReportError(QStringLiteral("the data set has no field \"%1\"").arg(field));
    return *it < FRecord.size() ? FRecord.at(*it) : QVariant();
}

QVariant TQRRun::TotalValue(const TQRDBText& label) const
{
    const auto it = FTotalIndex.constFind(&label);
    return it == FTotalIndex.cend() ? QVariant() : FTotals.at(*it).Value.Value(label.Total());
}

// A group's index resets the totals of that group, -1 those that belong to no group, and anything
// lower, such as the -2 of RunPass(), resets them all.
void TQRRun::ResetTotals(int group)
{
    for (TTotal& total : FTotals)
        if (group < -1 || total.Group == group) {
            total.Value.Reset();
            ++FSerial;
        }
}

// Lays the report out by the same RunPass() as Print(), so both break pages at the same bands. The
// result also stays in FPageCount for a later pass.
int TQRRun::CountPages()
{
    // It shows none of them: what it prints is neither drawn nor taken down.
    FPrinter = std::make_unique<TQRPrinter>();
    FPrinter->SetTakesDownSteps(false);
    FKeep = false;
    FCounting = true;
    FWalking = false;
    FPageCount = RunPass();
    return FPageCount;
}

// Takes over the destination. With keepPages the pages wait in it for TakePages(); otherwise each
// one goes to FEachPage as the pass moves on.
int TQRRun::Print(std::unique_ptr<TQRPrinter> destination, bool keepPages)
{
    FPrinter = std::move(destination);
    FKeep = keepPages;
    FCounting = false;
    FWalking = false;
    return RunPass();
}

// A counting pass with FWalking set as well. The guard clears the flag even when the pass throws,
// so it cannot carry over.
int TQRRun::Walk()
{
    FPrinter = std::make_unique<TQRPrinter>();
    FPrinter->SetTakesDownSteps(false);
    FKeep = false;
    FCounting = true;
    FWalking = true;
    const auto done = qScopeGuard([this] { FWalking = false; });
    return RunPass();
}

// Empty before the first pass, and after SettleEachBandOnce(), which leaves no printer behind.
QList<TRecordedPage> TQRRun::TakePages() { return FPrinter ? FPrinter->TakePages() : QList<TRecordedPage>(); }

void TQRRun::BandPrinting(const TQRBand& band, const RECT& rect)
{
    if (!FCuts || !FPrinter)
        return;
    // The context may be new with each page. A pass that counts pages prints what the next one
    // prints, which tells of the cuts: it is spared the watching.
    if (HDC dc = FPrinter->Canvas().Handle()) {
        // The cuts' watch alone, unless a listener is to be told: then a tee, made at the first
        // band that needs it and kept for the pass.
        TTextWatch* watch = FCuts.get();
        if (Telling()) {
            if (!FTextTee)
                FTextTee = std::make_unique<TTextTee>(*this, *FCuts, *FListener);
            watch = FTextTee.get();
        }
        dc->Watch = FCounting ? nullptr : watch;
    }
    FCuts->Band(band.objectName(), QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void TQRRun::PrintablePrinting(const TQRPrintable& printable)
{
    if (FCuts)
        FCuts->Printable(printable);
}

void TQRRun::LinesLeftOut(const QString& text, int bottom, const RECT& box)
{
    if (FCuts)
        FCuts->LeftOut(text, bottom, box);
}

// With a left margin of 100, columns 900 wide and 50 between them, column 2 starts at 100 + 2 *
// 950 = 2000.
long double TQRRun::ColumnLeft(int column) const
{
    return FReport.Page().Values[TQRPage::Left] + column * (FReport.ColumnWidth() + FReport.Page().Values[TQRPage::ColumnSpace]);
}

// The height of a band with all its descendants. A disabled band takes its children with it, here
// as in PrintChain() and PrintBody(), so measured and printed heights agree.
long double TQRRun::ChainHeight(const TQRBand& band) const
{
    if (!band.Enabled())
        return 0;
    long double height = band.PrintHeight();
    for (const TQRBand* child : FChildren.value(&band))
        height += ChainHeight(*child);
    return height;
}

void TQRRun::Printed(const TQRBand& band, long double left, long double top, long double height)
{
    if (Telling())
        FListener->BandPrinted(*this, band, QRectF(double(left), double(top), double(band.SizeValue(TQRPrintable::szWidth)), double(height)), FPage);
}

// Prints a band and its children without asking for room; callers reserve or check it. Returns the
// top for what follows. Places are rounded but the exact height is carried on, so rounding does
// not add up: three bands of 50.4 from 100 end at 251.2.
long double TQRRun::PrintChain(TQRBand& band, long double left, long double top)
{
    if (!band.Enabled())
        return top;
    const long double height = band.PrintHeight();
    PrintBand(band, Units::Round(left), Units::Round(top));
    Printed(band, Units::Round(left), Units::Round(top), height);
    top += height;
    for (TQRBand* child : FChildren.value(&band))
        top = PrintChain(*child, left, top);
    return top;
}

// Prints a band of the flowing part of the report, moving to another column or page when it does
// not fit. Each child is tested for room by itself, so a chain may be split between pages, unlike
// one printed by PrintChain().
void TQRRun::PrintBody(TQRBand& band)
{
    if (!band.Enabled())
        return;
    const long double height = band.PrintHeight();
    // No break when the page's first column holds only headers so far: it would leave a page
    // without a body band.
    if (band.ForceNewPage() && !(FFresh && FColumn == 0))
        NewPage();
    else if (band.ForceNewColumn() && !FFresh)
        NextColumn();
    // A column of only headers has no more room in the next, unless a title took some of this page's.
    while (FTop + height > FLimit + Slack && (!FFresh || FTitled))
        NextColumn();
    // Reached when even a fresh column is too short, where moving on would never end. With FTop at
    // 300 and FLimit at 2800, a band of 2600 is refused as 260.0 mm against 250.0 mm.
    if (FTop + height > FLimit + Slack)
        throw EReportError(QStringLiteral("the band \"%1\" is %2 mm tall, and a page has room for %3 mm of bands below its "
                                          "headers and above its footer")
                               .arg(band.objectName(), Millimetres(height), Millimetres(FLimit - FTop)),
            band.objectName(), QStringLiteral("Size.Values"));
    // BreakPage() raises the count while the band prints; a difference afterwards means FTop
    // already belongs to a later page.
    const int breaks = FBreaks;
    const int left = Units::Round(ColumnLeft(FColumn));
    const int top = Units::Round(FTop);
    PrintBand(band, left, top);
    if (FBreaks == breaks) {
        Printed(band, left, top, height);
        FTop += height;
    } else {
        // A printable broke the page: the band goes on below its headers down to where it reached,
        // and is told of as it ends, on its last page.
        Printed(band, left, FBrokenAt, FOccupied - FBrokenAt);
        FTop = std::max(FTop, FOccupied);
    }
    // A page broken within the band has set this again with its headers. The band stands below
    // them now, so the column is no longer fresh.
    FFresh = false;
    for (TQRBand* child : FChildren.value(&band))
        PrintBody(*child);
}

void TQRRun::PrintBand(TQRBand& band, int left, int top)
{
    // Counting pages needs the bands' heights, which printing leaves alone unless a printable
    // takes its size, or breaks the page, as it prints.
    if (!FCounting || band.PrintedWhileCounting())
        band.Print(qint16(left), qint16(top));
}

// Finds the strongest need among the printables. Pass ends the search at once; EachBandOnce only
// holds until a later printable asks for more.
TQRRun::TSettling TQRRun::Settling() const
{
    TSettling settling = TSettling::None;
    for (const TQRPrintable* printable : FPrintables) {
        // A print handler is told of every print, as it always was.
        if (printable->Enabled() && printable->WatchedWhilePrinting())
            return TSettling::Pass;
        if (!printable->Enabled() || qobject_cast<const TQRBand*>(printable) || !printable->TakesSizeWhilePrinting())
            continue;
        if (printable->SizeFollowsData())
            return TSettling::Pass;
        settling = TSettling::EachBandOnce;
    }
    return settling;
}

// Prints each band whose printables take their size in printing, once and without data, so that
// the sizes are known beforehand. The output is dropped.
void TQRRun::SettleEachBandOnce()
{
    // Cuts met here stay out of the report's own list. It is declared before the guard, which
    // therefore drops the watch first, also when a band throws.
    QList<TQRCut> cuts;
    FPrinter = std::make_unique<TQRPrinter>();
    FPrinter->SetTakesDownSteps(false);
    FKeep = false;
    FCounting = true;
    FTextTee.reset();
    FCuts = std::make_unique<TCutWatch>(cuts);
    const auto done = qScopeGuard([this] {
        FCuts.reset();
        FPrinter.reset();
    });
    FRecord.clear();
    ++FSerial;
    FPrinter->BeginDoc(FReport.PageSize());
    FPrinter->NewPage();
    FPage = 1;
    const long double left = FReport.Page().Values[TQRPage::Left];
    const long double top = FReport.Page().Values[TQRPage::Top];
    // All bands go to the same place, since only their sizes matter. FBands holds the child bands
    // too, so no chain is followed, and Print() is called directly because PrintBand() may skip a
    // band while counting.
    for (TQRBand* band : std::as_const(FBands))
        if (band->Enabled() && band->TakesSizeWhilePrinting())
            band->Print(qint16(Units::Round(left)), qint16(Units::Round(top)));
    FPrinter->EndDoc();
    FPage = 0;
}

// For a printable that runs out of page while its band prints. Both marks start below the new
// page's headers, and the returned top is where the printable goes on.
long double TQRRun::BreakPage()
{
    ++FBreaks;
    NewPage();
    FOccupied = FBrokenAt = FTop;
    return FTop;
}

// The room a page after the first will have, worked out without starting it: no title, but the
// headers of the open groups. A page of 2970 with margins of 100, a header of 150 and a footer of
// 70 leaves 2800 - 250 = 2550. It must change along with the layout it mirrors.
long double TQRRun::FurtherRoom() const
{
    // As StartPage() and ReprintGroupHeaders() lay a page out.
    const TQRPage& values = FReport.Page();
    long double top = values.Values[TQRPage::Top];
    long double bottom = FReport.PageSize().height() - values.Values[TQRPage::Bottom];
    for (const TQRBand* band : FBands) {
        if (qobject_cast<const TQRChildBand*>(band))
            continue;
        if (band->BandType() == rbPageHeader || (band->BandType() == rbColumnHeader && !qobject_cast<const TQRGroup*>(band)))
            top += ChainHeight(*band);
        else if (band->BandType() == rbPageFooter)
            bottom -= ChainHeight(*band);
    }
    for (qsizetype g = 0; g < FOpenGroups; ++g)
        if (FGroups[g].Header->ReprintOnNewPage())
            top += ChainHeight(*FGroups[g].Header);
    return bottom - top;
}

// Keeps the lowest point, so printables may report in any order; PrintBody() puts the next band
// below it.
void TQRRun::Occupy(long double bottom) { FOccupied = std::max(FOccupied, bottom); }

// With body set, bands flow through columns and pages. Without it they are stacked from the left
// margin at FTop, as headers and titles are, with no test for room.
void TQRRun::PrintTypes(TQRBandType type, bool body)
{
    for (TQRBand* band : FBands) {
        // Child bands print after their parent and groups when their field changes, whatever type they say.
        if (band->BandType() != type || qobject_cast<TQRChildBand*>(band) || qobject_cast<TQRGroup*>(band))
            continue;
        if (body)
            PrintBody(*band);
        else
            FTop = PrintChain(*band, FReport.Page().Values[TQRPage::Left], FTop);
    }
}

void TQRRun::PrintColumnHeaders()
{
    // Back up to where the first column began, below the page header and title, not below what the
    // previous column held.
    FTop = FColumnTop;
    const long double left = ColumnLeft(FColumn);
    for (TQRBand* band : FBands)
        if (band->BandType() == rbColumnHeader && !qobject_cast<TQRChildBand*>(band) && !qobject_cast<TQRGroup*>(band))
            FTop = PrintChain(*band, left, FTop);
    FFresh = true;
}

void TQRRun::NextColumn()
{
    // With one column this holds at once, so each move is a new page; with two, column 0 leads to
    // column 1 and column 1 to the next page.
    if (FColumn + 1 >= FReport.Page().Columns) {
        NewPage();
        return;
    }
    ++FColumn;
    PrintColumnHeaders();
}

// The pages are taken from the printer even when nobody receives them, so they do not pile up
// during a count.
void TQRRun::LetPagesGo()
{
    for (const TRecordedPage& page : FPrinter->TakePages())
        if (FEachPage && !FCounting)
            FEachPage(page);
}

// Sets FLimit from the footers first, then moves FTop down past the page header, title, column
// headers and repeated group headers. What is left between the two is the room PrintBody() works
// with.
void TQRRun::StartPage()
{
    FPrinter->NewPage();
    // A pass that keeps no pages lets each one go as the next begins.
    if (!FKeep)
        LetPagesGo();
    ++FPage;
    ++FSerial;
    const TQRPage& values = FReport.Page();
    const QSizeF page = FReport.PageSize();
    FCuts->StartPage(FPage,
        QRectF(QPointF(FPrinter->XPos(0), FPrinter->YPos(0)), QPointF(FPrinter->XPos(page.width()), FPrinter->YPos(page.height()))),
        FPrinter->XPixelsPerInch(), FPrinter->YPixelsPerInch());
    if (Telling())
        FListener->PageStarted(*this, FPage);
    // Reserved on every page, even if the last one prints no footer, because a page does not know
    // at its start that it is the last. A height of 2970, a bottom margin of 100 and footers of 70
    // give a limit of 2800.
    long double footers = 0;
    for (const TQRBand* band : FBands)
        if (band->BandType() == rbPageFooter && !qobject_cast<const TQRChildBand*>(band))
            footers += ChainHeight(*band);
    FLimit = page.height() - values.Values[TQRPage::Bottom] - footers;
    FTop = values.Values[TQRPage::Top];
    if (FPage > 1 || FReport.Options().testFlag(FirstPageHeader))
        PrintTypes(rbPageHeader, false);
    const long double aboveTitle = FTop;
    if (FPage == 1)
        PrintTypes(rbTitle, false);
    // Tells PrintBody() that the next page may have more room than this one, so a tall band may
    // still move on.
    FTitled = FTop > aboveTitle;
    // Each column starts with the column headers.
    FColumn = 0;
    FColumnTop = FTop;
    PrintColumnHeaders();
    if (FTop > FLimit + Slack)
        throw EReportError(QStringLiteral("the page's headers take %1 mm and its footers %2 mm: the page has %3 mm between its "
                                          "margins")
                               .arg(Millimetres(FTop - values.Values[TQRPage::Top]), Millimetres(footers),
                                   Millimetres(page.height() - values.Values[TQRPage::Top] - values.Values[TQRPage::Bottom])),
            FReport.objectName());
    ReprintGroupHeaders();
}

void TQRRun::ReprintGroupHeaders()
{
    // They stand where the page's headers end, as headers do: they neither break the page nor
    // leave it empty for a band that starts one.
    long double height = 0;
    // Measured before printing, so a set that does not fit throws before any of it is drawn. On
    // page 1 no group is open yet and nothing is added.
    for (qsizetype g = 0; g < FOpenGroups; ++g)
        if (FGroups[g].Header->ReprintOnNewPage())
            height += ChainHeight(*FGroups[g].Header);
    if (height == 0)
        return;
    if (FTop + height > FLimit + Slack)
        throw EReportError(QStringLiteral("the group headers printed again atop page %1 take %2 mm, and the page has room for "
                                          "%3 mm below its headers and above its footer")
                               .arg(FPage)
                               .arg(Millimetres(height), Millimetres(FLimit - FTop)),
            FGroups[0].Header->objectName(), QStringLiteral("ReprintOnNewPage"));
    // They stand in the first column only. FColumnTop is already set and does not move, so later
    // columns start level with the column headers.
    for (qsizetype g = 0; g < FOpenGroups; ++g)
        if (FGroups[g].Header->ReprintOnNewPage())
            FTop = PrintChain(*FGroups[g].Header, ColumnLeft(0), FTop);
}

void TQRRun::EndPage(bool last)
{
    // The page footers stand at the foot of the page, above the bottom margin, in their order.
    if (!last || FReport.Options().testFlag(LastPageFooter)) {
        // Starts at the limit and not at FTop: the height was reserved by StartPage(), so footers
        // of 70 from 2800 end at 2870, right at the bottom margin.
        long double top = FLimit;
        for (TQRBand* band : FBands)
            if (band->BandType() == rbPageFooter && !qobject_cast<TQRChildBand*>(band))
                top = PrintChain(*band, FReport.Page().Values[TQRPage::Left], top);
    }
    if (Telling())
        FListener->PageEnded(*this, FPage);
    if (!FCounting)
        emit FReport.OnPageGenerated(FPage);
}

void TQRRun::NewPage()
{
    // The old page must end first: its footers still need the FLimit and FPage that StartPage()
    // replaces.
    EndPage(false);
    StartPage();
}

// One pass over all records, shared by counting, walking and printing. It sets the counters,
// totals and cursor anew, so each pass starts alike, and returns the number of pages.
int TQRRun::RunPass()
{
    TQRPrinter& printer = *FPrinter;
    printer.BeginDoc(FReport.PageSize());
    // The tee refers to the watch replaced on the next line, so it has to go first; BandPrinting()
    // makes another when needed.
    FTextTee.reset();
    FCuts = std::make_unique<TCutWatch>(FReport.FCuts);
    FPage = 0;
    FDetailNo = 0;
    FBreaks = 0;
    ResetTotals(-2);
    if (!FCursor && FHasData)
        FCursor = FReport.Records();
    // Closed however the pass ends, so that the next one opens a new cursor and starts at the
    // first record.
    const auto close = qScopeGuard([this] { FCursor.reset(); });
    // At the end of the records FRecord is left as it is, so the last footers and the summary
    // still print with the last record.
    const auto next = [this] {
        if (!FCursor || !FCursor->Next())
            return false;
        FRecord = FCursor->Values();
        ++FSerial;
        return true;
    };
    FRecord.clear();
    ++FSerial;
    bool more = next();
    // A report without records prints its bands only when asked to; otherwise one empty page.
    if (!more && !FReport.PrintIfEmpty()) {
        printer.NewPage();
        FPage = 1;
        if (Telling()) {
            FListener->PageStarted(*this, 1);
            FListener->PageEnded(*this, 1);
        }
        if (!FCounting)
            emit FReport.OnPageGenerated(1);
        printer.EndDoc();
        return 1;
    }
    FOpenGroups = 0;
    StartPage();
    // Without records but with PrintIfEmpty, the headers, title and summary print, while no group
    // was opened and so none is closed.
    const bool any = more;
    const qsizetype groups = FGroups.size();
    QList<QVariant> previous;
    bool first = true;
    while (more) {
        // The outermost group whose field changed; its groups and those inside it start again.
        qsizetype from = first ? 0 : groups;
        // With groups on region and city, a new region gives 0 and restarts both, even if the
        // city's value is the same. A new city alone gives 1, and no change leaves 2, which
        // restarts nothing.
        for (qsizetype g = 0; !first && g < groups; ++g) {
            const int field = FGroups[g].Field;
            if (FRecord.value(field) != previous.value(field)) {
                from = g;
                break;
            }
        }
        if (!first && from < groups) {
            // Footers print with the group's last record as the current one.
            std::swap(FRecord, previous);
            ++FSerial;
            // Innermost first. A group counts as open until its footer is printed, so a page
            // started by that footer repeats the group's header.
            for (qsizetype g = groups - 1; g >= from; --g) {
                if (FGroups[g].Footer)
                    PrintBody(*FGroups[g].Footer);
                FOpenGroups = g;
            }
            std::swap(FRecord, previous);
            ++FSerial;
        }
        for (qsizetype g = from; g < groups; ++g) {
            // Only now, after the footers have shown the old totals and before the header of the
            // new group prints.
            ResetTotals(int(g));
            // The group itself is not open while its header prints: a page started by that header
            // repeats the outer headers only, and does not print this one twice.
            FOpenGroups = g;
            PrintBody(*FGroups[g].Header);
            FOpenGroups = g + 1;
        }
        // Added before the detail bands print, so a total in a detail band includes its own
        // record: values 5 and 7 show 5, then 12.
        for (TTotal& total : FTotals)
            total.Value.Add(FRecord.value(total.Field));
        ++FDetailNo;
        ++FSerial;
        PrintTypes(rbDetail, true);
        // Kept before next() overwrites the record: the comparison and the footers of the
        // following round need it.
        previous = FRecord;
        more = next();
        first = false;
    }
    // The end of the records closes every group, as a change in the outermost one would, with no
    // new headers after it.
    if (any)
        for (qsizetype g = groups - 1; g >= 0; --g) {
            if (FGroups[g].Footer)
                PrintBody(*FGroups[g].Footer);
            FOpenGroups = g;
        }
    // No group is open any more, so a page started by the summary repeats no group headers.
    PrintTypes(rbSummary, true);
    EndPage(true);
    printer.EndDoc();
    // StartPage() hands on pages only when another begins, so what remains at the end goes out
    // here.
    if (!FKeep)
        LetPagesGo();
    return FPage;
}
