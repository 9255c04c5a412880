// SPDX-License-Identifier: MIT
#pragma once

// What the device-context sources share among themselves; not part of the public headers.

#include <Skewline/graphics/GdiCalls.h>

#include <QFont>
#include <QRect>
#include <QRectF>

class QPainter;

namespace Skewline::Gdi::GdiInternal {

// Stock objects: what a context starts with, and what deleting never frees.
HFONT StockFont();
HPEN StockPen();
HBRUSH StockBrush();

// A font of the family named; a blank name (nothing but spaces and commas) is the default family.
QFont FontOfFamily(const QString& family);

// Text as plain output draws it: every character taken as it is.
QString Literal(const QString& text, int count);
// Text with every character that has no glyph of its own and that no XML file may hold drawn as a
// visible stand-in, the same on every device: a control character as a box (U+25A1), a
// noncharacter or a lone surrogate as U+FFFD. `kept` lists the controls that the caller lays out
// itself (line breaks, tabs).
QString Visible(QString text, QStringView kept = {});

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Paints on the context's painter, unless the context only records, and takes the step down where
// the context records.
// A fill in the paper's white over nothing drawn on a blank page is left out.
void PaintFill(HDC dc, const QRect& rect, const QColor& color);
// ink: the text's InkBound() in the painter's frame, from the start of its baseline at point; an
// empty one is found here when the context needs it.
void PaintText(HDC dc, const QPoint& point, const QString& text, QRectF ink = QRectF());
// Sets the painter's font to font's, unless it is that already.
void SetTextFont(QPainter& painter, const TFontObject::TRealization& font);
// Sets the painter's pen to a plain one of color, unless it is that already.
void SetTextPen(QPainter& painter, const QColor& color);
// Where a box in the painter's frame lands on its device, with a device pixel to spare for
// smoothing.
QRect OnDevice(const QPainter& painter, const QRectF& box);

} // namespace Skewline::Gdi::GdiInternal
