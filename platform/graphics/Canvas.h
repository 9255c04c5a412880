// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Drawing on a device context: TCanvas with its TBrush and TPen.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/graphics/Gdi.h>

#include <QObject>
#include <QPoint>

#include <memory>
#include <span>

/// The brush a canvas fills with: a colour, or no fill at all.
class SKEWLINE_PLATFORM_EXPORT TBrush : public QObject {
    Q_OBJECT

public:
    /// The fill colour, possibly a system colour.
    Platform::TColor Color() const { return FColor; }
    /// Sets the fill colour.
    void SetColor(Platform::TColor color);
    /// Solid, or clear: a clear brush fills nothing.
    Platform::TBrushStyle Style() const { return FStyle; }
    /// Sets Style().
    void SetStyle(Platform::TBrushStyle style);
    /// The brush object for the colour as shown on surface, owned by this brush.
    Skewline::Gdi::HBRUSH Handle(TColorSurface surface = TColorSurface::Window) const;

signals:
    /// Emitted on every change of the brush.
    void Changed();

private:
    Platform::TColor FColor = Platform::clWhite;
    Platform::TBrushStyle FStyle = Platform::bsSolid;
    mutable std::unique_ptr<Skewline::Gdi::TBrushObject> FHandle;
    mutable TColorSurface FSurface = TColorSurface::Window;
};

/// The pen a canvas draws lines with.
class SKEWLINE_PLATFORM_EXPORT TPen : public QObject {
    Q_OBJECT

public:
    /// The colour lines are drawn in, possibly a system colour.
    Platform::TColor Color() const { return FColor; }
    /// Sets the line colour.
    void SetColor(Platform::TColor color);
    /// The width asked for, in pixels; lines are drawn one pixel wide.
    int Width() const { return FWidth; }
    /// Sets Width().
    void SetWidth(int width);
    /// The pen object for the colour as shown on surface, owned by this pen.
    Skewline::Gdi::HPEN Handle(TColorSurface surface = TColorSurface::Window) const;

signals:
    /// Emitted on every change of the pen.
    void Changed();

private:
    Platform::TColor FColor = Platform::clBlack;
    int FWidth = 1;
    mutable std::unique_ptr<Skewline::Gdi::TPenObject> FHandle;
    mutable TColorSurface FSurface = TColorSurface::Window;
};

/// Font, pen and brush over a device context. Getting Handle realises all three and records them
/// as selected; a later change of one puts the stock object back and clears its record.
class SKEWLINE_PLATFORM_EXPORT TCanvas {
public:
    /// A canvas with no context yet: it measures and draws once SetHandle() gives it one.
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    /// The font text is drawn and measured in.
    TFont& Font() { return FFont; }
    /// The brush areas are filled with.
    TBrush& Brush() { return FBrush; }
    /// The pen lines are drawn with.
    TPen& Pen() { return FPen; }

    /// The context, with the canvas's font, pen and brush selected into it.
    Skewline::Gdi::HDC Handle();
    /// The font keeps its pixel size at 96 ppi on any context: one of another resolution scales the
    /// text it draws, so a size in points keeps its physical size and its share of the layout.
    void SetHandle(Skewline::Gdi::HDC dc);

    /// Fills rect with the brush, unless the brush is clear.
    void FillRect(const Skewline::Gdi::RECT& rect);
    /// Fills rect with a solid colour, the brush left as it is.
    void FillRect(const Skewline::Gdi::RECT& rect, Platform::TColor color);
    /// Clipped text output; selects the canvas font only when it is not recorded as selected.
    void TextRect(const Skewline::Gdi::RECT& rect, int x, int y, const QString& text);
    /// The size of text in the canvas's font, in device pixels; 0 by 0 without a context.
    Skewline::Gdi::SIZE TextExtent(const QString& text);
    /// The width of text in the canvas's font.
    int TextWidth(const QString& text) { return TextExtent(text).cx; }
    /// The height of text in the canvas's font.
    int TextHeight(const QString& text) { return TextExtent(text).cy; }
    /// Each segment, straight across or down, as LineTo draws it: its end pixel is left for the next.
    void Polyline(std::span<const QPoint> points);

private:
    enum State { FontValid = 1, PenValid = 2, BrushValid = 4 };
    void RequireState(int state);
    TColorSurface Surface() const { return FHandle && FHandle->Paper ? TColorSurface::Paper : TColorSurface::Window; }

    TFont FFont;
    TBrush FBrush;
    TPen FPen;
    Skewline::Gdi::HDC FHandle = nullptr;
    int FState = 0;
};
