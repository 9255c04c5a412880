// SPDX-License-Identifier: MIT
#include <Skewline/graphics/Canvas.h>

#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QPainter>

using namespace Skewline::Gdi;

using namespace Platform;

// Draws on a device context through a canvas whose font, brush and pen are selected lazily. Brush
// and pen each build a device object on demand, keep it for one surface, and emit Changed when
// altered. The canvas answers that signal by clearing the object's bit in FState. Methods that use
// the selected objects call RequireState first, which selects what lacks its bit; a new context
// starts with no bits.
void TBrush::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    FHandle.reset();
    emit Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (style == FStyle)
        return;
    // The brush object holds only the colour: it stays.
    FStyle = style;
    emit Changed();
}

HBRUSH TBrush::Handle(TColorSurface surface) const
{
    // A system colour can differ between window and paper, so asking for the other surface
    // replaces the object, and the pointer returned before ends with it.
    if (!FHandle || FSurface != surface) {
        FHandle = std::make_unique<TBrushObject>(ColorToRGB(FColor, surface));
        FSurface = surface;
    }
    return FHandle.get();
}

void TPen::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    FHandle.reset();
    emit Changed();
}

void TPen::SetWidth(int width)
{
    if (width == FWidth)
        return;
    FWidth = width;
    FHandle.reset();
    emit Changed();
}

HPEN TPen::Handle(TColorSurface surface) const
{
    if (!FHandle || FSurface != surface) {
        FHandle = std::make_unique<TPenObject>(ColorToRGB(FColor, surface));
        FSurface = surface;
    }
    return FHandle.get();
}

TCanvas::TCanvas()
{
    // A changed object is no longer the one in the context: put the stock one back before the old
    // object goes, and realise the new one on the next use.
    QObject::connect(&FFont, &TFont::Changed, &FFont, [this] {
        if ((FState & FontValid) && FHandle)
            SelectObject(FHandle, GetStockFont());
        FState &= ~FontValid;
    });
    // The brush is its own receiver, so the connection ends with it; the captured this holds
    // because a canvas cannot be copied.
    QObject::connect(&FBrush, &TBrush::Changed, &FBrush, [this] {
        if ((FState & BrushValid) && FHandle)
            FHandle->Brush = nullptr;
        FState &= ~BrushValid;
    });
    QObject::connect(&FPen, &TPen::Changed, &FPen, [this] {
        if ((FState & PenValid) && FHandle)
            FHandle->Pen = nullptr;
        FState &= ~PenValid;
    });
}

TCanvas::~TCanvas() = default;

void TCanvas::SetHandle(HDC dc)
{
    FHandle = dc;
    FState = 0;
}

void TCanvas::RequireState(int state)
{
    if (!FHandle)
        return;
    // Asked for font and brush (5) with the font recorded (1), this leaves 4: just the brush is
    // selected.
    const int needed = state & ~FState;
    if (needed & FontValid) {
        SelectObject(FHandle, FFont.Handle());
        SetTextColor(FHandle, ColorToRGB(FFont.Color(), Surface()));
    }
    if (needed & PenValid)
        SelectObject(FHandle, FPen.Handle(Surface()));
    if (needed & BrushValid) {
        SelectObject(FHandle, FBrush.Handle(Surface()));
        // A style change keeps the brush object but clears its bit, so the background mode is set
        // again here.
        if (FBrush.Style() == bsSolid) {
            SetBkColor(FHandle, ColorToRGB(FBrush.Color(), Surface()));
            SetBkMode(FHandle, OPAQUE);
        } else {
            SetBkMode(FHandle, TRANSPARENT);
        }
    }
    FState |= needed;
}

HDC TCanvas::Handle()
{
    RequireState(FontValid | PenValid | BrushValid);
    return FHandle;
}

void TCanvas::FillRect(const RECT& rect)
{
    RequireState(BrushValid);
    if (!FHandle || !FHandle->Painter() || FBrush.Style() == bsClear)
        return;
    // Right and bottom lie outside the rectangle: left 10 and right 30 fill 20 pixels.
    FillDeviceRect(FHandle, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
        FHandle->Brush->Color);
}

void TCanvas::FillRect(const RECT& rect, TColor color)
{
    if (!FHandle || !FHandle->Painter())
        return;
    FillDeviceRect(FHandle, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
        ColorToRGB(color, Surface()));
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const QString& text)
{
    RequireState(FontValid | BrushValid);
    unsigned options = ETO_CLIPPED;
    if (FBrush.Style() != bsClear)
        options |= ETO_OPAQUE;
    ExtTextOut(FHandle, x, y, options, &rect, text, int(text.size()));
}

SIZE TCanvas::TextExtent(const QString& text)
{
    RequireState(FontValid);
    SIZE size;
    if (!GetTextExtentPoint(FHandle, text, int(text.size()), size))
        size = SIZE {};
    return size;
}

void TCanvas::Polyline(std::span<const QPoint> points)
{
    RequireState(PenValid);
    if (!FHandle || !FHandle->Painter())
        return;
    const QColor color = FHandle->Pen->Color;
    // Compared as i + 1, because size() - 1 would wrap round on an empty span; a single point
    // draws nothing.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPoint from = points[i], to = points[i + 1];
        Q_ASSERT(from.x() == to.x() || from.y() == to.y());
        // Without this, a segment of no length would get a last pixel one further on and fill two
        // pixels.
        if (from == to)
            continue;
        // Every pixel from the start up to, not including, the end.
        const QPoint last = from.y() == to.y() ? QPoint(to.x() + (to.x() > from.x() ? -1 : 1), to.y())
                                               : QPoint(to.x(), to.y() + (to.y() > from.y() ? -1 : 1));
        // QRect counts both corners as inside: from x 2 to 6 the last is 5, so pixels 2 to 5 are
        // filled; from 6 back to 2 it is 3, so 3 to 6.
        FillDeviceRect(FHandle, QRect(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                                    QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y()))),
            color);
    }
}
