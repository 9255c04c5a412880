#pragma once

#include "PlatformExport.h"
#include "../Types.h"

#include <QColor>
#include <QString>

// The RGB colour a TColor stands for now; system colours come from the application's palette.
SKEWLINE_PLATFORM_EXPORT QColor ColorToRGB(Platform::TColor color);
SKEWLINE_PLATFORM_EXPORT Platform::TColor RGBToColor(const QColor& rgb);

// "clWhite" for a named colour, otherwise "#RRGGBB".
SKEWLINE_PLATFORM_EXPORT QString ColorToString(Platform::TColor color);
// Accepts a cl... name or #RRGGBB; false for anything else.
SKEWLINE_PLATFORM_EXPORT bool StringToColor(const QString& text, Platform::TColor& color);
