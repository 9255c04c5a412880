#pragma once

#include "../Types.h"

#include <QColor>
#include <QString>

// The RGB colour a TColor stands for now; system colours come from the application's palette.
QColor ColorToRGB(TColor color);
TColor RGBToColor(const QColor& rgb);

// "clWhite" for a named colour, otherwise "#RRGGBB".
QString ColorToString(TColor color);
// Accepts a cl... name or #RRGGBB; false for anything else.
bool StringToColor(const QString& text, TColor& color);
