// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Button pictures from the stored glyph bitmaps.

#include <Skewline/FormsExport.h>
#include <QString>

class QAbstractButton;

/// Gives a button the glyph of a bitmap button: the bitmap holds `count` images side by side
/// (normal, then disabled), and the colour of its bottom-left pixel is transparent.
SKEWLINE_FORMS_EXPORT void SetGlyph(QAbstractButton* button, const QString& path, int count);
