// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// A report as a spreadsheet: the sheet a run of the report makes (its bands in printed order, each
/// a list of typed cells placed in report units), and that sheet written as an XLSX workbook.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

class QIODevice;
class TQuickRep;

/// The font of a sheet cell.
struct TSheetFont {
    QString Name = QStringLiteral("Arial"); ///< the family
    double Size = 10; ///< in points
    bool Bold = false; ///< bold
    bool Italic = false; ///< italic
    bool Underline = false; ///< underlined
    bool StrikeOut = false; ///< struck out
    quint32 Color = 0x000000; ///< the text's colour as 0xRRGGBB
};

/// The sides of a cell's frame drawn as borders.
struct TSheetFrame {
    bool Top = false; ///< the top side
    bool Bottom = false; ///< the bottom side
    bool Left = false; ///< the left side
    bool Right = false; ///< the right side
    int Width = 1; ///< the lines' width in pixels: 1 thin, 2 medium, 3 and more thick
    quint32 Color = 0x000000; ///< the lines' colour as 0xRRGGBB
    /// True when at least one side is drawn.
    bool Any() const { return Top || Bottom || Left || Right; }
};

/// One printable as the spreadsheet shows it: where it sits in its band, what it holds and how it looks.
struct TSheetCell {
    QRectF Rect; ///< its box in report units, from its band's top-left corner
    /// What it holds: a number (an integer or a double), a date, a time or both, a text, or null
    /// for an empty cell. A total holds its computed value.
    QVariant Value;
    QString Field; ///< the data field it prints; empty for a caption
    QString Format; ///< its TQRDBText::Format, turned into the cell's number format
    Platform::TQRTotal Total = Platform::qrtNone; ///< the total it prints of Field, if any
    TSheetFont Font; ///< its font
    std::optional<quint32> Fill; ///< its background as 0xRRGGBB; none when transparent
    Platform::TAlignment Alignment = Platform::taLeftJustify; ///< left, right or centred
    int Angle = 0; ///< its text's angle in whole degrees counter-clockwise, 0 to 360
    bool Wrap = false; ///< several lines in one wrapped cell
    TSheetFrame Frame; ///< its frame
};

/// One print of a band: a row or a few of the sheet.
struct TSheetBand {
    QString Name; ///< the band's object name
    /// Which band of the report it is a print of, where a name does not tell (bands made in code
    /// may have none): prints of one band share it. 0: the band is known by Name.
    int Band = 0;
    Platform::TQRBandType Type = Platform::rbDetail; ///< what it is in its report
    /// For a group header the group's own name, for a group footer the name of the group it ends;
    /// empty otherwise.
    QString Group;
    long double Height = 0; ///< its height in report units
    TSheetFrame Frame; ///< its frame, drawn as borders along its rows
    QList<TSheetCell> Cells; ///< its printables, in the order they printed
};

/// A report as a spreadsheet: the bands of one run in printed order, without page breaks.
struct TSheet {
    QString Name; ///< the worksheet's name (the report's title); at most 31 characters are kept
    QString Title; ///< the workbook's title
    /// The column header band, printed once on top as frozen rows and repeated on every printed page.
    std::optional<TSheetBand> ColumnHeader;
    QList<TSheetBand> Bands; ///< the body: titles, group headers, details, group footers, summaries
    /// The print header and footer in the spreadsheet's own codes: &L, &C and &R start the left,
    /// centre and right parts, &P is the page number, &N the number of pages, && a plain &.
    QString Header;
    QString Footer; ///< see Header
    QSizeF Paper { 215.9, 279.4 }; ///< the paper's width and length in millimetres, as it is printed
    QMarginsF Margins { 15.24, 15.24, 12.7, 17.78 }; ///< the page's margins in millimetres
};

namespace Xlsx {

/// The largest text a sheet's print header or footer holds, in characters.
inline constexpr int LargestHeaderFooter = 255;

/// The cell rotation that shows a text turned by `angle` degrees counter-clockwise: 0 to 90 as
/// they are, 270 to 359 as the negative angles, and 91 to 269 as the angle along the same line
/// (angle - 180); 360 is 0. Always within -90 to 90.
SKEWLINE_PLATFORM_EXPORT int CellRotation(int angle);
/// A cell's number format for a value printed by a TQRDBText::Format: "#,##0.00" stays,
/// "$0.00" becomes "\"$\"0.00", a date format such as "dd.MM.yyyy" becomes "dd.mm.yyyy". An empty
/// format gives "General" for numbers and an ISO date or date and time for dates.
SKEWLINE_PLATFORM_EXPORT QString NumberFormat(const QString& format, const QVariant& value);

/// Runs the report once and gathers its sheet: each printed band with the values, fields,
/// formats and totals its printables printed, the column header band once, the page header and
/// footer as the print header and footer. Throws EReportError as printing would.
SKEWLINE_PLATFORM_EXPORT TSheet SheetOf(TQuickRep& report);
/// Writes a sheet as an XLSX workbook to out: its cells on a grid made from the printables' edges,
/// a printable over several grid columns a merged cell, totals as formulas over their group's rows
/// with their values stored. Throws EOutputError when the workbook cannot be made or written.
SKEWLINE_PLATFORM_EXPORT void WriteSheet(const TSheet& sheet, QIODevice& out);
/// Writes a sheet as WriteSheet() does, into the file at path, made or replaced as a plain write
/// would. Throws EOutputError.
SKEWLINE_PLATFORM_EXPORT void WriteSheet(const TSheet& sheet, const QString& path);
/// The report as an XLSX workbook, as WriteSheet() writes SheetOf(), each band handed to the
/// workbook as it prints rather than gathered first; the workbook titled `title`, or the report's
/// title when it is empty. Throws EReportError as printing would, and EOutputError.
SKEWLINE_PLATFORM_EXPORT void WriteReport(TQuickRep& report, QIODevice& out, const QString& title = {});
/// WriteReport() into the file at path, made or replaced as a plain write would.
SKEWLINE_PLATFORM_EXPORT void WriteReport(TQuickRep& report, const QString& path, const QString& title = {});

} // namespace Xlsx
