#pragma once

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/graphics/Gdi.h>

#include <QObject>
#include <QPoint>

#include <memory>
#include <span>

class SKEWLINE_PLATFORM_EXPORT TBrush : public QObject {
    Q_OBJECT

public:
    Platform::TColor Color() const { return FColor; }
    void SetColor(Platform::TColor color);
    Platform::TBrushStyle Style() const { return FStyle; }
    void SetStyle(Platform::TBrushStyle style);
    Skewline::Gdi::HBRUSH Handle(TColorSurface surface = TColorSurface::Window) const;

signals:
    void Changed();

private:
    Platform::TColor FColor = Platform::clWhite;
    Platform::TBrushStyle FStyle = Platform::bsSolid;
    mutable std::unique_ptr<Skewline::Gdi::TBrushObject> FHandle;
    mutable TColorSurface FSurface = TColorSurface::Window;
};

class SKEWLINE_PLATFORM_EXPORT TPen : public QObject {
    Q_OBJECT

public:
    Platform::TColor Color() const { return FColor; }
    void SetColor(Platform::TColor color);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    Skewline::Gdi::HPEN Handle(TColorSurface surface = TColorSurface::Window) const;

signals:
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
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont& Font() { return FFont; }
    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }

    Skewline::Gdi::HDC Handle();
    /// The font keeps its pixel size at 96 ppi on any context: one of another resolution scales the
    /// text it draws, so a size in points keeps its physical size and its share of the layout.
    void SetHandle(Skewline::Gdi::HDC dc);

    void FillRect(const Skewline::Gdi::RECT& rect);
    /// Clipped text output; selects the canvas font only when it is not recorded as selected.
    void TextRect(const Skewline::Gdi::RECT& rect, int x, int y, const QString& text);
    Skewline::Gdi::SIZE TextExtent(const QString& text);
    int TextWidth(const QString& text) { return TextExtent(text).cx; }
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
