// SPDX-License-Identifier: MIT
#pragma once

// Not installed: the turn that the label and the memo lay their text out by.

namespace Skewline {

/// The sine and cosine of a whole angle.
struct TSinCos {
    long double Sin;
    long double Cos;
};

/// Sine and cosine of a whole angle, any number of degrees. At whole quarter turns the exact
/// values, so products such as W * sin 90 are not truncated one pixel short.
TSinCos SinCos(int degrees);

} // namespace Skewline
