#include "Canvas.h"

#include "Color.h"

#include <QPainter>

void TBrush::SetColor(TColor color)
{
    FColor = color;
    FHandle.reset();
    emit Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
    FStyle = style;
    FHandle.reset();
    emit Changed();
}

HBRUSH TBrush::Handle() const
{
    if (!FHandle)
        FHandle = std::make_unique<TBrushObject>(ColorToRGB(FColor), FStyle == bsClear);
    return FHandle.get();
}

void TPen::SetColor(TColor color)
{
    FColor = color;
    FHandle.reset();
    emit Changed();
}

void TPen::SetWidth(int width)
{
    FWidth = width;
    FHandle.reset();
    emit Changed();
}

HPEN TPen::Handle() const
{
    if (!FHandle)
        FHandle = std::make_unique<TPenObject>(ColorToRGB(FColor), FWidth);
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
    if (dc)
        FFont.SetPixelsPerInch(dc->PixelsPerInchY());
}

void TCanvas::RequireState(int state)
{
    if (!FHandle)
        return;
    const int needed = state & ~FState;
    if (needed & FontValid) {
        SelectObject(FHandle, FFont.Handle());
        SetTextColor(FHandle, ColorToRGB(FFont.Color()));
    }
    if (needed & PenValid)
        SelectObject(FHandle, FPen.Handle());
    if (needed & BrushValid) {
        SelectObject(FHandle, FBrush.Handle());
        if (FBrush.Style() == bsSolid) {
            SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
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
    FHandle->Painter()->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
        FHandle->Brush->Color);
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
    if (!FHandle || !FHandle->Painter() || points.size() < 2)
        return;
    QPainter& painter = *FHandle->Painter();
    QList<QPoint> pixels;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Bresenham from the start point up to, not including, the end point.
        int x = points[i].x(), y = points[i].y();
        const int x1 = points[i + 1].x(), y1 = points[i + 1].y();
        const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
        int err = dx + dy;
        while (x != x1 || y != y1) {
            pixels.append(QPoint(x, y));
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    for (const QPoint& p : pixels)
        painter.fillRect(QRect(p, QSize(1, 1)), FHandle->Pen->Color);
}
