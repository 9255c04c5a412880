#include <Skewline/report/QuickRep.h>

#include <Skewline/report/Band.h>
#include <Skewline/report/Printable.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Preview.h>
#include <Skewline/report/Units.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPageLayout>
#include <QPrinter>
#include <QScopeGuard>
#include <QStringList>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

QPageSize::PageSizeId PageSizeId(TQRPaperSize size)
{
    switch (size) {
    case Legal:
        return QPageSize::Legal;
    case A4:
        return QPageSize::A4;
    case A5:
        return QPageSize::A5;
    case Letter:
        break;
    }
    return QPageSize::Letter;
}

} // namespace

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

long double TQuickRep::PrintChain(TQRBand& band, long double top)
{
    if (!band.Enabled())
        return top;
    const long double height = band.PrintHeight();
    band.Print(qint16(Units::Round(FPage.Values[TQRPage::Left])), qint16(Units::Round(top)));
    top += height;
    for (TQRBand* child : Bands()) {
        auto* childBand = qobject_cast<TQRChildBand*>(child);
        if (childBand && childBand->ParentBandName() == band.objectName())
            top = PrintChain(*childBand, top);
    }
    return top;
}

QList<TRecordedPage> TQuickRep::Generate(std::unique_ptr<TQRPrinter> destination)
{
    // The printer object lives while the report generates, however generating ends.
    FGenerating = true;
    FPrinter = std::move(destination);
    const auto done = qScopeGuard([this] {
        FPrinter.reset();
        FGenerating = false;
    });
    TQRPrinter& printer = *FPrinter;
    printer.BeginDoc(PageSize());
    printer.NewPage();
    const QList<TQRBand*> bands = Bands();
    long double top = FPage.Values[TQRPage::Top];
    // A report without data prints its one page only when asked to.
    if (FPrintIfEmpty) {
        for (TQRBandType type : { rbPageHeader, rbTitle }) {
            if (type == rbPageHeader && !FOptions.testFlag(FirstPageHeader))
                continue;
            for (TQRBand* band : bands)
                if (band->BandType() == type)
                    top = PrintChain(*band, top);
        }
        for (TQRBand* band : bands)
            if (band->BandType() == rbSummary)
                top = PrintChain(*band, top);
        // The page footer stands at the foot of the page, above the bottom margin.
        if (FOptions.testFlag(LastPageFooter)) {
            for (TQRBand* band : bands) {
                if (band->BandType() == rbPageFooter) {
                    const long double foot = PageSize().height() - FPage.Values[TQRPage::Bottom];
                    PrintChain(*band, foot - band->PrintHeight());
                }
            }
        }
    }
    if (OnPageGenerated)
        OnPageGenerated(1);
    printer.EndDoc();
    return printer.TakePages();
}

QList<TRecordedPage> TQuickRep::PreparePages()
{
    return Generate(std::make_unique<TQRPrinter>());
}

void TQuickRep::ApplyPrinterSettings(QPrinter& printer) const
{
    printer.setCopyCount(FPrinterSettings.Copies);
    printer.setDuplex(FPrinterSettings.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    if (FPrinterSettings.FirstPage > 0 || FPrinterSettings.LastPage > 0)
        printer.setFromTo(FPrinterSettings.FirstPage, FPrinterSettings.LastPage);
    switch (FPrinterSettings.OutputBin) {
    case First:
    case Upper:
        printer.setPaperSource(QPrinter::Upper);
        break;
    case Lower:
        printer.setPaperSource(QPrinter::Lower);
        break;
    case Middle:
        printer.setPaperSource(QPrinter::Middle);
        break;
    case Manual:
        printer.setPaperSource(QPrinter::Manual);
        break;
    case Auto:
        printer.setPaperSource(QPrinter::Auto);
        break;
    }
}

void TQuickRep::PrintTo(QPrinter& printer)
{
    printer.setPageSize(QPageSize(PageSizeId(FPage.PaperSize)));
    printer.setPageOrientation(FPage.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (printer.docName().isEmpty())
        printer.setDocName(FReportTitle);
    if (printer.creator().isEmpty())
        printer.setCreator(QCoreApplication::applicationName());
    Generate(std::make_unique<TQRPrinter>(printer));
}

void TQuickRep::Preview()
{
    if (FGenerating)
        return;
    TQRStandardPreview::Run(*this);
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

const TStoredTable& TQuickRep::StoredValues() const
{
    using T = TQuickRep;
    static const TStoredTable table = Extended(TCustomControl::StoredValues(),
        {
            StoredValue<T>("Page.Columns", [](const T& r) -> QVariant { return r.FPage.Columns; },
                [](T& r, const QVariant& v) {
                    const auto columns = StoredInt(v, 1, 100);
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
                    const auto numbers = StoredNumbers(v, r.FPage.Values.size(), PageLimits::LargestPage);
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
