// SPDX-License-Identifier: MIT
#pragma once

// The rotated layout's rule, written out on its own so that tests can check the label against it:
// where a caption of extent W x H starts in its box, and how large the box is, at a whole angle.

#include <Skewline/graphics/Gdi.h>

#include <QPoint>
#include <QSize>

#include <cmath>

inline long double SinOf(int degrees) { return std::round(std::sin(degrees * M_PIl / 180) * 1e15L) / 1e15L; }
inline long double CosOf(int degrees) { return std::round(std::cos(degrees * M_PIl / 180) * 1e15L) / 1e15L; }
inline int Cut(long double v) { return int(std::trunc(v)); }

// The box: each product cut to whole pixels before the sum.
inline QSize RotatedBox(Skewline::Gdi::SIZE extent, int degrees)
{
    const long double s = SinOf(degrees), c = CosOf(degrees);
    return QSize(std::abs(Cut(extent.cy * s)) + std::abs(Cut(extent.cx * c)),
        std::abs(Cut(extent.cy * c)) + std::abs(Cut(extent.cx * s)));
}

// The start point: the corner of the box that the text's first cell corner lands on.
inline QPoint RotatedOrigin(Skewline::Gdi::SIZE extent, int degrees)
{
    const long double s = SinOf(degrees), c = CosOf(degrees), w = extent.cx, h = extent.cy;
    if (degrees <= 90)
        return QPoint(0, Cut(w * s));
    if (degrees <= 180)
        return QPoint(Cut(-w * c), Cut(w * s - h * c));
    if (degrees <= 270)
        return QPoint(Cut(-w * c - h * s), Cut(-h * c));
    return QPoint(Cut(-h * s), 0);
}
