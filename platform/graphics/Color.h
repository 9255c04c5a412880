// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Old-style colours (Platform::TColor) and their RGB values on a window or on paper.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>

#include <QColor>
#include <QString>

/// Where a colour is shown: system colours on a window follow the desktop's palette; on paper
/// (preview pages, printers, PDF and PNG pages) they take the standard light scheme, so that a
/// page looks the same on any desktop.
enum class TColorSurface { Window, Paper };

/// The RGB colour a TColor stands for now, on the given surface.
SKEWLINE_PLATFORM_EXPORT QColor ColorToRGB(Platform::TColor color, TColorSurface surface = TColorSurface::Window);
/// The old-style colour value (0x00BBGGRR) of an RGB colour.
SKEWLINE_PLATFORM_EXPORT Platform::TColor RGBToColor(const QColor& rgb);

/// "clWhite" for a named colour, otherwise `#RRGGBB`.
SKEWLINE_PLATFORM_EXPORT QString ColorToString(Platform::TColor color);
/// Accepts a cl... name or `#RRGGBB`; false for anything else.
SKEWLINE_PLATFORM_EXPORT bool StringToColor(const QString& text, Platform::TColor& color);
