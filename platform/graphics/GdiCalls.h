// SPDX-License-Identifier: MIT
#pragma once

// The calls and constants of the device-context model, for this project's own sources and tests.
// Not installed: system headers define several of these names (DrawText, OPAQUE, DT_LEFT, ...) as
// macros, and a program that includes such a header must still be able to include ours.

#include <Skewline/graphics/Gdi.h>

#include <QColor>
#include <QRect>
#include <QString>

namespace Skewline::Gdi {

enum : unsigned {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_NOPREFIX = 0x0800,
};
enum : unsigned { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
enum : int { TRANSPARENT = bmTransparent, OPAQUE = bmOpaque };
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };

SKEWLINE_PLATFORM_EXPORT HGDIOBJ GetStockFont();
// With no window, a context for the whole screen at 96 pixels per inch.
SKEWLINE_PLATFORM_EXPORT HDC GetDC(QWidget* window);
SKEWLINE_PLATFORM_EXPORT int ReleaseDC(QWidget* window, HDC dc);
SKEWLINE_PLATFORM_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
SKEWLINE_PLATFORM_EXPORT int GetObject(HGDIOBJ object, int size, void* buffer);
SKEWLINE_PLATFORM_EXPORT HFONT CreateFontIndirect(const LOGFONT& logFont);
SKEWLINE_PLATFORM_EXPORT bool DeleteObject(HGDIOBJ object);
SKEWLINE_PLATFORM_EXPORT bool GetTextExtentPoint(HDC dc, const QString& text, int count, SIZE& size);
SKEWLINE_PLATFORM_EXPORT bool GetTextMetrics(HDC dc, TEXTMETRIC& metrics);
SKEWLINE_PLATFORM_EXPORT int SetBkMode(HDC dc, int mode);
SKEWLINE_PLATFORM_EXPORT QColor SetBkColor(HDC dc, const QColor& color);
SKEWLINE_PLATFORM_EXPORT QColor SetTextColor(HDC dc, const QColor& color);
SKEWLINE_PLATFORM_EXPORT int DrawText(HDC dc, const QString& text, int count, RECT& rect, unsigned format);
SKEWLINE_PLATFORM_EXPORT bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const QString& text, int count);

// Fills a rectangle of device pixels in a colour, taking the step down where the context records.
SKEWLINE_PLATFORM_EXPORT void FillDeviceRect(HDC dc, const QRect& rect, const QColor& color);

} // namespace Skewline::Gdi
