// SPDX-License-Identifier: MIT
#pragma once

// What the XLSX module, loaded only by a call that writes a workbook, gives the library: a sheet
// written with libxlsxwriter. Kept out of the library, it costs nothing to a program that never
// writes one.

#include <QString>

struct TSheet;
struct TSheetBand;

extern "C" {
// Starts an XLSX workbook in the file `path`, dated `created` (seconds since 1970), on the grid of
// `design`: its column header and one print of each band of its body. Null with the reason in
// `error`.
using TOpenXlsxFunction = void* (*)(const TSheet& design, const QString& path, qint64 created, QString& error);
inline constexpr char OpenXlsxName[] = "SkewlineOpenXlsx";
// Adds a print of a band of the design: the column header's rows go on top, the others below
// those before.
using TAddXlsxBandFunction = void (*)(void* book, const TSheetBand& band);
inline constexpr char AddXlsxBandName[] = "SkewlineAddXlsxBand";
// Gives the sheet its print header and footer, writes the workbook out and lets it go; false
// with the reason in `error`.
using TCloseXlsxFunction = bool (*)(void* book, const QString& header, const QString& footer, QString& error);
inline constexpr char CloseXlsxName[] = "SkewlineCloseXlsx";
}
