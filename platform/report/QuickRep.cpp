#include "QuickRep.h"

#include "Printable.h"

TQuickRep::TQuickRep(QWidget* parent)
    : TCustomControl(parent)
    , FMeasureDC(std::make_unique<TDeviceContext>(nullptr, 96, 96))
{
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
    return ok ? size.cx + 1 : 0;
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
