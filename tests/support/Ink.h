// SPDX-License-Identifier: MIT
#pragma once

// Small helpers for tests that look at pixels: a white image with a device context over it, and
// the dark pixels ("ink") that text leaves on it.

#include <Skewline/graphics/Canvas.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>

inline bool IsInk(QRgb c) { return qGray(c) < 160; }

inline QRect InkBounds(const QImage& image, const QRect& within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within & image.rect();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return left == INT_MAX ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline int InkCount(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += IsInk(image.pixel(x, y));
    return n;
}

// A white image with a context that has an Arial 10 pt font selected, drawing transparently.
struct TSurface {
    QImage Image;
    std::unique_ptr<QPainter> Painter;
    std::unique_ptr<Skewline::Gdi::TDeviceContext> Dc;
    TFont Font;
    std::unique_ptr<TCanvas> Canvas;

    TSurface(int width, int height, int pixelsPerInch = 96)
        : Image(width, height, QImage::Format_RGB32)
    {
        Image.fill(Qt::white);
        Painter = std::make_unique<QPainter>(&Image);
        Dc = std::make_unique<Skewline::Gdi::TDeviceContext>(Painter.get(), pixelsPerInch, pixelsPerInch);
        Font.SetPixelsPerInch(pixelsPerInch);
        Font.SetName("Arial");
        Font.SetSize(10);
        Skewline::Gdi::SelectObject(Dc.get(), Font.Handle());
        Skewline::Gdi::SetBkMode(Dc.get(), Skewline::Gdi::TRANSPARENT);
        Skewline::Gdi::SetTextColor(Dc.get(), Qt::black);
    }
    // A canvas over the context with the given font and a hollow brush, as a label draws on.
    TCanvas& CanvasWith(const TFont& font)
    {
        Canvas = std::make_unique<TCanvas>();
        Canvas->SetHandle(Dc.get());
        Canvas->Font().Assign(font);
        Canvas->Brush().SetStyle(Platform::bsClear);
        return *Canvas;
    }
    // Ends drawing and gives the picture.
    QImage Finish()
    {
        if (Canvas)
            Canvas->SetHandle(nullptr);
        Painter->end();
        return Image;
    }
};
