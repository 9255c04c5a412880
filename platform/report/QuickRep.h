#pragma once

#include "../controls/Control.h"
#include "QRPrinter.h"

#include <memory>

// The report: hands its zoom to every printable in it, measures text on a context compatible
// with the screen, and owns the printer object while it generates pages.
class TQuickRep : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)

public:
    explicit TQuickRep(QWidget* parent = nullptr);
    ~TQuickRep() override;

    int Zoom() const { return FZoom; }
    void SetZoom(int zoom);

    // Screen pixels at 100 %: the text extent's width plus one, and the height of one line.
    int TextWidth(const TFont& font, const QString& text) const;
    int TextHeight(const TFont& font, const QString& text) const;

    TQRPrinter* QRPrinter() const { return FPrinter.get(); }
    // Gives the report a printer object of its own, or none.
    void SetQRPrinter(std::unique_ptr<TQRPrinter> printer);

private:
    int FZoom = 100;
    std::unique_ptr<TDeviceContext> FMeasureDC;
    std::unique_ptr<TQRPrinter> FPrinter;
};
