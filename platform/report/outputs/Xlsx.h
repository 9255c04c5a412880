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
#include <QStringList>
#include <QVariant>

#include <optional>

class QIODevice;
class TFont;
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

/// A cell of a sheet table that holds records: where it stands among the table's rows and columns,
/// and its value.
struct TSheetTableCell {
    int Row = 0; ///< its row, from 0 below the header row
    int Column = 0; ///< its column, from 0 right of the row header columns
    QVariant Value; ///< its aggregate: a number, or null where its records hold no value to take
};

/**
 * A printable that is a table of its own in the sheet, a cross-tab: a header row, then one row of
 * the sheet for each of its rows, with its row headers in columns of their own and its columns
 * side by side, however many pages across and down it prints on. Totals are aggregates over the
 * records; the writer keeps their values and, where a formula over the cells gives the same value,
 * writes them as that formula.
 */
struct TSheetTable {
    QString Name; ///< the printable's object name
    double Left = 0; ///< its left edge in report units from its band's left
    double Top = 0; ///< its top edge in report units from its band's top
    QStringList Levels; ///< the caption over each row header column: its row field's name, outermost first
    QList<double> LevelWidths; ///< each row header column's width in report units
    /// Each column's header as it prints, the total column's last where there is one.
    QStringList Captions;
    QList<double> ColumnWidths; ///< each column's width in report units, as Captions
    double HeaderHeight = 0; ///< the header row's height in report units
    double RowHeight = 0; ///< one row's height in report units
    int Angle = 90; ///< the headers' angle in whole degrees counter-clockwise, 0 to 360
    bool Wrap = false; ///< the headers wrap onto several lines
    TSheetFont HeaderFont; ///< the headers' font
    TSheetFont Font; ///< the row headers', cells' and totals' font
    QString Format; ///< how cells and totals print, as TQRDBText::Format
    Platform::TQRTotal Aggregate = Platform::qrtSum; ///< what a cell and a total hold of their records' values
    /// Each row's headers, outermost first: the value where the table prints one, null where an
    /// outer level's value goes on from the row above.
    QList<QList<QVariant>> RowHeaders;
    /// The cells that hold records, row by row, each row's from left to right; the others are empty.
    QList<TSheetTableCell> Cells;
    bool TotalColumn = false; ///< each row ends with its total
    bool TotalRow = false; ///< a total row ends the table
    QString TotalText; ///< the total row's header
    QList<QVariant> RowTotals; ///< each row's total, where there is a total column
    QList<QVariant> ColumnTotals; ///< each column's total, where there is a total row
    QVariant GrandTotal; ///< the total over every record, where there are both
    /// How many of its columns hold cells: the captions but the total column's.
    int DataColumns() const { return int(Captions.size()) - (TotalColumn ? 1 : 0); }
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
    /// Its height in report units; with Tables, that of the rows its cells take above them.
    long double Height = 0;
    TSheetFrame Frame; ///< its frame, drawn as borders along its rows
    QList<TSheetCell> Cells; ///< its printables, in the order they printed
    /// Its printables that are tables of their own, each written as a block of rows below its cells.
    QList<TSheetTable> Tables;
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

/// The most columns a worksheet holds.
inline constexpr int LargestColumns = 16384;
/// The largest text a sheet's print header or footer holds, in characters.
inline constexpr int LargestHeaderFooter = 255;

/// The cell rotation that shows a text turned by `angle` degrees counter-clockwise: 0 to 90 as
/// they are, 270 to 359 as the negative angles, and 91 to 269 as the angle along the same line
/// (angle - 180); 360 is 0. Always within -90 to 90.
SKEWLINE_PLATFORM_EXPORT int CellRotation(int angle);
/// A font as a sheet cell takes it: its family, points, style and colour on paper.
SKEWLINE_PLATFORM_EXPORT TSheetFont SheetFontOf(const TFont& font);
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
