// SPDX-License-Identifier: MIT
// Device contexts: what is selected into them and how they draw backgrounds and text.

#include "GdiInternal.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Skewline::Gdi;
using namespace GdiInternal;

namespace {

int LiveContexts = 0;

} // namespace

TTextWatch::~TTextWatch() = default;

TDeviceContext::TDeviceContext(QPainter* painter, int pixelsPerInchX, int pixelsPerInchY)
    : Font(StockFont())
    , Pen(StockPen())
    , Brush(StockBrush())
    , FPainter(painter)
    , FPixelsPerInchX(pixelsPerInchX)
    , FPixelsPerInchY(pixelsPerInchY)
{
    ++LiveContexts;
}

TDeviceContext::~TDeviceContext() { --LiveContexts; }

struct TDeviceContext::TInked {
    static constexpr int BandRows = 256;
    static constexpr int LastBand = 4095;
    // The rectangles drawn that reach each band of rows; rows above the page count with the first
    // band, rows far below it with the last.
    std::vector<std::vector<QRect>> Bands;

    static int BandOf(int y) { return y < 0 ? 0 : std::min(y / BandRows, LastBand); }
};

void TDeviceContext::BeginBlankPage(const QRect& paper)
{
    if (!FInked)
        FInked = std::make_unique<TInked>();
    for (std::vector<QRect>& band : FInked->Bands)
        band.clear();
    if (FPainter && !RecordOnly && !paper.isEmpty()) {
        FPainter->save();
        FPainter->resetTransform();
        FPainter->setClipping(false);
        FPainter->fillRect(paper, Qt::white);
        FPainter->restore();
    }
}

bool TDeviceContext::FillChangesNothing(const QRect& deviceRect, const QColor& color) const
{
    if (!FInked || color != QColor(Qt::white))
        return false;
    // A pixel about the fill, which a destination may smooth into its edge.
    const QRect reach = deviceRect.adjusted(-1, -1, 1, 1);
    const int last = std::min(TInked::BandOf(reach.bottom()), int(FInked->Bands.size()) - 1);
    for (int band = TInked::BandOf(reach.top()); band <= last; ++band)
        for (const QRect& drawn : FInked->Bands[size_t(band)])
            if (drawn.intersects(reach))
                return false;
    return true;
}

void TDeviceContext::Drawn(const QRect& deviceRect)
{
    if (!FInked || deviceRect.isEmpty())
        return;
    const int last = TInked::BandOf(deviceRect.bottom());
    if (size_t(last) >= FInked->Bands.size())
        FInked->Bands.resize(size_t(last) + 1);
    for (int band = TInked::BandOf(deviceRect.top()); band <= last; ++band)
        FInked->Bands[size_t(band)].push_back(deviceRect);
}

int TDeviceContext::LiveCount() { return LiveContexts; }

const TTextMetrics& TDeviceContext::TextMetrics()
{
    const TFontObject::TRealization& font = Font->Realization();
    const QPaintDevice* device = FPainter ? FPainter->device() : nullptr;
    for (auto it = FMetrics.rbegin(); it != FMetrics.rend(); ++it)
        if (it->Device == device && std::memcmp(&it->Key, &font.Key, sizeof font.Key) == 0)
            return it->Metrics;
    // A page draws in a few fonts; a context that meets more starts its list again.
    if (FMetrics.size() >= 16)
        FMetrics.clear();
    const QFontMetrics metrics = device ? QFontMetrics(font.Font, device) : QFontMetrics(font.Font);
    FMetrics.push_back({ font.Key, device, { metrics, metrics.height(), metrics.ascent(), metrics.averageCharWidth() } });
    return FMetrics.back().Metrics;
}

HDC Skewline::Gdi::GetDC(QWidget*)
{
    // Widgets are drawn only inside their paint events, so any context got here is for measuring.
    return new TDeviceContext(nullptr, 96, 96);
}

int Skewline::Gdi::ReleaseDC(QWidget*, HDC dc)
{
    delete dc;
    return 1;
}

HGDIOBJ Skewline::Gdi::SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    switch (object->Kind()) {
    case TGdiObject::TKind::Font:
        return std::exchange(dc->Font, static_cast<HFONT>(object));
    case TGdiObject::TKind::Pen:
        return std::exchange(dc->Pen, static_cast<HPEN>(object));
    case TGdiObject::TKind::Brush:
        return std::exchange(dc->Brush, static_cast<HBRUSH>(object));
    }
    return nullptr;
}

int Skewline::Gdi::SetBkMode(HDC dc, int mode)
{
    if (!dc)
        return 0;
    return std::exchange(dc->BkMode, mode);
}

QColor Skewline::Gdi::SetBkColor(HDC dc, const QColor& color) { return dc ? std::exchange(dc->BkColor, color) : QColor(); }

QColor Skewline::Gdi::SetTextColor(HDC dc, const QColor& color) { return dc ? std::exchange(dc->TextColor, color) : QColor(); }

int Skewline::Gdi::MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // Rounded to the nearest, halves away from zero, in whole numbers.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long n = product < 0 ? -product : product;
    const long long d = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    const long long q = (2 * n + d) / (2 * d);
    return int(negative ? -q : q);
}
