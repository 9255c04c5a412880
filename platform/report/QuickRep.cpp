#include "QuickRep.h"

#include "Band.h"
#include "Printable.h"
#include "Preview.h"

#include <QMetaEnum>
#include <QPageLayout>
#include <QPrinter>
#include <QScopeGuard>
#include <QStringList>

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
    band.Print(qint16(std::nearbyintl(FPage.Values[TQRPage::Left])), qint16(std::nearbyintl(top)));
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

void TQuickRep::PrintTo(QPrinter& printer)
{
    printer.setPageSize(QPageSize(PageSizeId(FPage.PaperSize)));
    printer.setPageOrientation(FPage.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(FPrinterSettings.Copies);
    printer.setDuplex(FPrinterSettings.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    if (FPrinterSettings.FirstPage > 0 || FPrinterSettings.LastPage > 0)
        printer.setFromTo(FPrinterSettings.FirstPage, FPrinterSettings.LastPage);
    if (printer.docName().isEmpty())
        printer.setDocName(FReportTitle);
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

TStoredValues TQuickRep::NestedValues(const QString& property) const
{
    if (property == QLatin1String("Page")) {
        QStringList numbers;
        for (long double v : FPage.Values)
            numbers.append(QString::number(double(v), 'g', 15));
        return {
            { "Page.Columns", FPage.Columns },
            { "Page.Orientation", QString::fromLatin1(QMetaEnum::fromType<TPrinterOrientation>().valueToKey(FPage.Orientation)) },
            { "Page.PaperSize", QString::fromLatin1(QMetaEnum::fromType<TQRPaperSize>().valueToKey(FPage.PaperSize)) },
            { "Page.Values", numbers.join(u' ') },
        };
    }
    if (property == QLatin1String("PrinterSettings")) {
        return {
            { "PrinterSettings.Copies", FPrinterSettings.Copies },
            { "PrinterSettings.Duplex", FPrinterSettings.Duplex },
            { "PrinterSettings.FirstPage", FPrinterSettings.FirstPage },
            { "PrinterSettings.LastPage", FPrinterSettings.LastPage },
            { "PrinterSettings.OutputBin",
                QString::fromLatin1(QMetaEnum::fromType<TQRBin>().valueToKey(FPrinterSettings.OutputBin)) },
        };
    }
    return TCustomControl::NestedValues(property);
}

bool TQuickRep::ReadStoredValue(const QString& name, const QVariant& value)
{
    auto enumValue = [&](const QMetaEnum& e, int& out) {
        bool ok = false;
        out = e.keyToValue(value.toString().toLatin1().constData(), &ok);
        return ok;
    };
    int v = 0;
    if (name == QLatin1String("Page.Values")) {
        const QStringList parts = value.toString().split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != int(FPage.Values.size()))
            return false;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            FPage.Values[size_t(i)] = parts[i].toDouble(&ok);
            if (!ok)
                return false;
        }
    } else if (name == QLatin1String("Page.PaperSize")) {
        if (!enumValue(QMetaEnum::fromType<TQRPaperSize>(), v))
            return false;
        FPage.PaperSize = TQRPaperSize(v);
    } else if (name == QLatin1String("Page.Orientation")) {
        if (!enumValue(QMetaEnum::fromType<TPrinterOrientation>(), v))
            return false;
        FPage.Orientation = TPrinterOrientation(v);
    } else if (name == QLatin1String("Page.Columns")) {
        FPage.Columns = std::max(1, value.toInt());
    } else if (name == QLatin1String("PrinterSettings.Copies")) {
        FPrinterSettings.Copies = std::max(1, value.toInt());
    } else if (name == QLatin1String("PrinterSettings.Duplex")) {
        FPrinterSettings.Duplex = value.toBool();
    } else if (name == QLatin1String("PrinterSettings.FirstPage")) {
        FPrinterSettings.FirstPage = value.toInt();
    } else if (name == QLatin1String("PrinterSettings.LastPage")) {
        FPrinterSettings.LastPage = value.toInt();
    } else if (name == QLatin1String("PrinterSettings.OutputBin")) {
        if (!enumValue(QMetaEnum::fromType<TQRBin>(), v))
            return false;
        FPrinterSettings.OutputBin = TQRBin(v);
    } else {
        return TCustomControl::ReadStoredValue(name, value);
    }
    return true;
}
