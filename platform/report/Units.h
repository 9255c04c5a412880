// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Report units are tenths of a millimetre, 254 to the inch. Pages are laid out at the screen's 96
/// pixels per inch; a device of another resolution scales from there. Every conversion rounds the
/// same way: to the nearest whole pixel, halves to the even neighbour.

#include <QSize>
#include <QSizeF>

#include <cmath>

namespace Units {

inline constexpr long double PerInch = 254; ///< report units to the inch
inline constexpr int ScreenPpi = 96; ///< the resolution pages are laid out at

/// The sides a report's page may have, in report units. Band origins reach the printables as 16-bit
/// report units, so the longest side is what 16 bits hold: 3,276.7 mm.
inline constexpr long double SmallestPage = 50;
inline constexpr long double LargestPage = 32767; ///< the longest side, 3,276.7 mm

/// Nearest, halves to even (the default rounding mode); lrint does not save and restore the
/// floating-point state as nearbyint does, which made rounding a measurable part of printing.
inline int Round(long double pixels) { return int(std::lrintl(pixels)); }

/// A distance in report units as device pixels at ppi pixels per inch.
inline int ToPixels(long double units, int ppi) { return Round(units * (ppi / PerInch)); }
/// Device pixels at ppi pixels per inch as report units.
inline long double FromPixels(long double pixels, int ppi) { return pixels * PerInch / ppi; }

/// On the 96-ppi page, at a zoom percentage.
inline int ToScreen(long double units, int zoom = 100) { return Round(units * ScreenPpi / PerInch * zoom / 100.0L); }
/// Pixels of the 96-ppi page at a zoom as report units.
inline long double FromScreen(int pixels, int zoom = 100) { return pixels * PerInch / ScreenPpi * 100.0L / zoom; }
/// A size in report units on the 96-ppi page at 100 %, each side rounded.
inline QSize ToScreen(const QSizeF& units) { return QSize(ToScreen(units.width()), ToScreen(units.height())); }
/// A size in report units on the 96-ppi page at 100 %, unrounded.
inline QSizeF ToScreenF(const QSizeF& units) { return units * double(ScreenPpi / PerInch); }

/// How many device pixels one pixel of the 96-ppi page covers.
inline double DeviceScale(int ppi) { return double(ppi) / ScreenPpi; }

} // namespace Units
