// SPDX-License-Identifier: MIT
#pragma once

// What the XLSX module, loaded only by a call that writes a workbook, gives the library: a sheet
// written with libxlsxwriter. Kept out of the library, it costs nothing to a program that never
// writes one.

#include <QString>

struct TSheet;

extern "C" {
// Writes `sheet` as an XLSX workbook into the file `path`, dated `created` (seconds since 1970);
// false with the reason in `error`.
using TWriteXlsxFunction = bool (*)(const TSheet& sheet, const QString& path, qint64 created, QString& error);
inline constexpr char WriteXlsxName[] = "SkewlineWriteXlsx";
}
