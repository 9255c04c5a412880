// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// What a report prints: TQRPrintable and its frame.

#include <Skewline/PlatformExport.h>
#include <Skewline/controls/Control.h>

#include <QObject>
#include <QRect>

#include <array>

class TQRPrinter;
class TQRRun;
class TQuickRep;
struct TSheetTable;

/// The frame a printable draws around itself: which sides, their colour and width.
class SKEWLINE_PLATFORM_EXPORT TQRFrame : public QObject {
    Q_OBJECT

public:
    /// The colour of the frame's lines.
    Platform::TColor Color() const { return FColor; }
    /// Sets the colour of the frame's lines.
    void SetColor(Platform::TColor color);
    /// True when the top side is drawn.
    bool DrawTop() const { return FDrawTop; }
    /// Draws the top side, or not.
    void SetDrawTop(bool draw);
    /// True when the bottom side is drawn.
    bool DrawBottom() const { return FDrawBottom; }
    /// Draws the bottom side, or not.
    void SetDrawBottom(bool draw);
    /// True when the left side is drawn.
    bool DrawLeft() const { return FDrawLeft; }
    /// Draws the left side, or not.
    void SetDrawLeft(bool draw);
    /// True when the right side is drawn.
    bool DrawRight() const { return FDrawRight; }
    /// Draws the right side, or not.
    void SetDrawRight(bool draw);
    /// The width of the frame's lines in pixels.
    int Width() const { return FWidth; }
    /// Sets the width of the frame's lines in pixels.
    void SetWidth(int width);
    /// True when at least one side is drawn.
    bool AnyDrawn() const { return FDrawTop || FDrawBottom || FDrawLeft || FDrawRight; }

signals:
    /// Emitted on every change of the frame, so that its printable repaints.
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
    /// Which size value SizeValue() and SetSizeValue() take.
    enum TSizeIndex { szHeight = 0, szLeft = 1, szTop = 2, szWidth = 3 };
    /// The largest magnitude a stored size value may have, in report units.
    static constexpr long double LargestSizeValue = 100000;

    /// A printable on parent, usually a band of a report.
    explicit TQRPrintable(QWidget* parent = nullptr);

    /// True when the printable prints; a disabled one is left out of the pages.
    bool Enabled() const { return FEnabled; }
    /// Sets Enabled().
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    /// The frame drawn around the printable.
    TQRFrame& Frame() { return FFrame; }
    /// The frame drawn around the printable.
    const TQRFrame& Frame() const { return FFrame; }

    /// A size value by TSizeIndex, in report units (tenths of a millimetre).
    long double SizeValue(int index) const;
    /// Sets a size value in report units; the pixel bounds follow at the report's zoom.
    void SetSizeValue(int index, long double value);
    /// The zoom in percent the printable is shown at.
    int Zoom() const { return FZoom; }
    /// The owning report hands its zoom to every printable in it.
    void SetZoom(int zoom);
    /// The report the printable is in; none when it is in none.
    TQuickRep* ParentReport() const;
    /// The run the printable prints within, which its report hands it while it generates pages:
    /// the current record, the page number and the totals come from it. Null outside a run.
    TQRRun* Run() const { return FRun; }
    /// The printer object the printable prints on: its run's; outside a run, for a printable
    /// printed by hand, its report's (TQuickRep::SetQRPrinter()). Null when there is neither.
    TQRPrinter* QRPrinter() const;
    /// The line of the stored layout that holds the printable, so that what a report says of it
    /// can point there; 0 when it was not loaded from a layout.
    int LayoutLine() const { return FLayoutLine; }
    /// Sets LayoutLine(); the form loader gives it.
    void SetLayoutLine(int line) { FLayoutLine = line; }

    /// Prints into the report's current page, at the origin of the band being printed.
    virtual void Print(qint16 OfsX, qint16 OfsY);
    /// The height it prints at, in report units; one that stretches its band makes the band tall
    /// enough to hold it.
    virtual long double PrintHeight() const { return SizeValue(szHeight); }
    /// True when the printable makes its band tall enough to hold it.
    virtual bool StretchesBand() const { return false; }
    /// True when printing it may change its size, which a pass that only counts pages then needs
    /// to see; false for a printable that only draws what it has measured. A printable of its own
    /// kind is taken to, unless it says otherwise.
    virtual bool TakesSizeWhilePrinting() const { return true; }
    /// True when the pass that counts pages must print it: what it takes on the page is known only
    /// as it prints. By default, a printable that takes its size while printing.
    virtual bool PrintedWhileCounting() const { return TakesSizeWhilePrinting(); }
    /// True when the size it takes while printing may change from one record to the next (from a
    /// data field, say): settling its size then takes a pass over the records. By default, a
    /// printable with a DataField.
    virtual bool SizeFollowsData() const;
    /// True when code of the report's user is told of each of its prints (a print handler), which
    /// a report then prints in every pass that prints it. False by default.
    virtual bool WatchedWhilePrinting() const { return false; }
    /// True when a spreadsheet of the report shows it as a table of its own (SheetTable()) rather
    /// than as one cell. False by default.
    virtual bool IsSheetTable() const { return false; }
    /// The table a spreadsheet shows it as, as the run it prints within gives it; asked only where
    /// IsSheetTable() is true, once its band has printed. Throws EReportError as printing would.
    virtual TSheetTable SheetTable() const;

    /// Places the printable in pixels; the size values follow, unchanged bounds keeping their fractions.
    void SetBounds(int left, int top, int width, int height) override;
    /// The printable's published properties in stream order.
    TPublishedList Published() const override;
    /// The frame and size values a stored form holds for a printable.
    const TStoredTable& StoredValues() const override;

    /// The printable's rectangle on the page being printed, at the band origin OfsX, OfsY, each
    /// edge converted and rounded by itself.
    Skewline::Gdi::RECT PageRect(const TQRPrinter& printer, qint16 OfsX, qint16 OfsY, long double height) const;

    /// Screen pixels at a zoom in report units.
    static long double PixelsToUnits(int pixels, int zoom);
    /// Report units in screen pixels at a zoom, rounded.
    static int UnitsToPixels(long double units, int zoom);

protected:
    /// The marks at the four corners that show a report control's extent on screen.
    void PaintCorners();
    /// The frame's sides that are switched on, inside the printed rectangle, on the report's page.
    void PrintFrame(const Skewline::Gdi::RECT& rect);

private:
    friend class TQRRun;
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
    int FLayoutLine = 0;
    TQRRun* FRun = nullptr;
};
