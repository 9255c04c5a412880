#pragma once

#include <Skewline/PlatformExport.h>
#include <Skewline/controls/Control.h>

#include <QObject>
#include <QRect>

#include <array>

class TQRPrinter;
class TQuickRep;

class SKEWLINE_PLATFORM_EXPORT TQRFrame : public QObject {
    Q_OBJECT

public:
    Platform::TColor Color() const { return FColor; }
    void SetColor(Platform::TColor color);
    bool DrawTop() const { return FDrawTop; }
    void SetDrawTop(bool draw);
    bool DrawBottom() const { return FDrawBottom; }
    void SetDrawBottom(bool draw);
    bool DrawLeft() const { return FDrawLeft; }
    void SetDrawLeft(bool draw);
    bool DrawRight() const { return FDrawRight; }
    void SetDrawRight(bool draw);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    bool AnyDrawn() const { return FDrawTop || FDrawBottom || FDrawLeft || FDrawRight; }

signals:
    void Changed();

private:
    Platform::TColor FColor = Platform::clBlack;
    bool FDrawTop = false;
    bool FDrawBottom = false;
    bool FDrawLeft = false;
    bool FDrawRight = false;
    int FWidth = 1;
};

/// A control that a report prints. Its size values, in report units (tenths of a millimetre),
/// and its pixel bounds at 96 ppi and the report's zoom are kept in step.
class SKEWLINE_PLATFORM_EXPORT TQRPrintable : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    enum TSizeIndex { szHeight = 0, szLeft = 1, szTop = 2, szWidth = 3 };
    /// The largest magnitude a stored size value may have, in report units.
    static constexpr long double LargestSizeValue = 100000;

    explicit TQRPrintable(QWidget* parent = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    TQRFrame& Frame() { return FFrame; }
    const TQRFrame& Frame() const { return FFrame; }

    long double SizeValue(int index) const;
    void SetSizeValue(int index, long double value);
    int Zoom() const { return FZoom; }
    /// The owning report hands its zoom to every printable in it.
    void SetZoom(int zoom);
    TQuickRep* ParentReport() const;

    /// Prints into the report's current page, at the origin of the band being printed.
    virtual void Print(qint16 OfsX, qint16 OfsY);
    /// The height it prints at, in report units; one that stretches its band makes the band tall
    /// enough to hold it.
    virtual long double PrintHeight() const { return SizeValue(szHeight); }
    virtual bool StretchesBand() const { return false; }

    void SetBounds(int left, int top, int width, int height) override;
    TPublishedList Published() const override;
    const TStoredTable& StoredValues() const override;

    /// The printable's rectangle on the page being printed, at the band origin OfsX, OfsY, each
    /// edge converted and rounded by itself.
    Skewline::Gdi::RECT PageRect(const TQRPrinter& printer, qint16 OfsX, qint16 OfsY, long double height) const;

    static long double PixelsToUnits(int pixels, int zoom);
    static int UnitsToPixels(long double units, int zoom);

protected:
    /// The marks at the four corners that show a report control's extent on screen.
    void PaintCorners();
    /// The frame's sides that are switched on, inside the printed rectangle, on the report's page.
    void PrintFrame(const Skewline::Gdi::RECT& rect);

private:
    void ApplySizeValues();
    QRect BoundsOfSizeValues() const;
    /// The size values from the pixel bounds, at the zoom.
    void TakeBounds() const;
    void FollowBounds() const;
    /// Whole pixels at the report's zoom: the size values add nothing to the bounds.
    bool SizeValuesArePixels() const;

    bool FEnabled = true;
    TQRFrame FFrame;
    /// Mutable: bounds set through the toolkit are taken in when the values are next read.
    mutable std::array<long double, 4> FSizeValues {};
    /// The bounds the size values were last known to give.
    mutable QRect FBoundsInStep;
    int FZoom = 100;
    bool FApplyingSize = false;
};
