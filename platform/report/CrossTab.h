// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// A cross-tab's table, gathered from the records in one pass, and how it is cut into pages.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

/// One aggregate over the values of a cell, a total row, a total column or the whole table, as a
/// TQRDBText's total takes them: count counts the values that are not NULL; sum, average, minimum
/// and maximum take the numbers. A sum, average, minimum or maximum of no numbers is NULL.
class SKEWLINE_PLATFORM_EXPORT TCrossAggregate {
public:
    /// Takes one value: NULL counts for nothing; number tells whether it is a number, worth v.
    void Add(bool null, bool number, double v, bool integral);
    /// The aggregate of what was added, by total; qrtNone gives NULL.
    QVariant Value(Platform::TQRTotal total) const;
    /// How many values that are not NULL were added.
    qint64 Count() const { return FCount; }

private:
    qint64 FCount = 0;
    qint64 FNumbers = 0;
    long double FSum = 0;
    double FMin = 0;
    double FMax = 0;
    bool FIntegral = true;
    bool FMinIntegral = true;
    bool FMaxIntegral = true;
};

/**
 * The cells of a cross-tab: the distinct values of its row fields (one to three levels) down, of
 * its column fields (one or two levels) across, and in each cell the aggregate of the value field
 * over the records that fall in it; with the totals of each row, of each column and of all, taken
 * over the records, not over the cells.
 *
 * It is filled in one pass over the records (Add()), then put in order (Finish()): rows by their
 * values, columns by their values or in the order they were first seen. Values order as SQL
 * orders them: NULL first, then numbers by size, then texts by their characters. Its memory grows
 * with the cells that hold records, never with the records: past MaxCells cells Add() refuses.
 */
class SKEWLINE_PLATFORM_EXPORT TCrossTable {
public:
    /// The most cells that hold records a table takes (about 60 MB of them); one more is refused.
    static constexpr qint64 MaxCells = 1'000'000;

    /// An empty table of rowLevels row fields and columnLevels column fields.
    TCrossTable(Platform::TQRTotal aggregate, int rowLevels, int columnLevels, bool columnsByValue = true,
        qint64 maxCells = MaxCells);

    /// Takes one record: its row fields' values, its column fields' values and its value. Throws
    /// EReportError when the value is not a number and the aggregate needs one, or when the table
    /// would hold more than its cells' bound.
    void Add(const QList<QVariant>& rowKey, const QList<QVariant>& columnKey, const QVariant& value);
    /// Puts the rows and columns in order; call it once, after the last Add().
    void Finish();

    /// How many distinct rows.
    int RowCount() const { return int(FRows.size()); }
    /// How many distinct columns.
    int ColumnCount() const { return int(FColumns.size()); }
    /// The values of the row fields of row r, outermost first.
    const QList<QVariant>& RowKey(int r) const { return FRows[FRowOrder[r]]; }
    /// The values of the column fields of column c, outermost first.
    const QList<QVariant>& ColumnKey(int c) const { return FColumns[FColumnOrder[c]]; }
    /// True when some record falls in row r and column c.
    bool HasCell(int r, int c) const;
    /// The aggregate of the cell at row r and column c; NULL for an empty cell.
    QVariant Cell(int r, int c) const;
    /// Where the cell at row r and column c stands among the cells that hold records, row by row
    /// in order and in a row by column: 0 to CellCount() - 1; -1 for an empty cell.
    qint64 CellIndex(int r, int c) const;
    /// The aggregate of row r over all of its records.
    QVariant RowTotal(int r) const { return FRowTotals[FRowOrder[r]].Value(FAggregate); }
    /// The aggregate of column c over all of its records.
    QVariant ColumnTotal(int c) const { return FColumnTotals[FColumnOrder[c]].Value(FAggregate); }
    /// The aggregate over every record.
    QVariant GrandTotal() const { return FGrand.Value(FAggregate); }
    /// How many cells hold records.
    qint64 CellCount() const { return FCellCount; }
    /// How many records were taken.
    qint64 RecordCount() const { return FRecords; }
    /// The aggregate the cells hold.
    Platform::TQRTotal Aggregate() const { return FAggregate; }

    /// Orders two values as SQL orders them: negative, 0 or positive.
    static int Compare(const QVariant& a, const QVariant& b);

private:
    int Index(QList<QList<QVariant>>& keys, QMultiHash<size_t, int>& index, const QList<QVariant>& key, int levels);

    Platform::TQRTotal FAggregate;
    int FRowLevels;
    int FColumnLevels;
    bool FColumnsByValue;
    qint64 FMaxCells;
    qint64 FRecords = 0;
    QList<QList<QVariant>> FRows; // as first seen
    QList<QList<QVariant>> FColumns;
    QMultiHash<size_t, int> FRowIndex; // by the hash of a row's values
    QMultiHash<size_t, int> FColumnIndex;
    QList<int> FRowOrder; // row r in order is FRows[FRowOrder[r]]
    QList<int> FColumnOrder;
    /// The cell of a first-seen row << 32 | first-seen column, made where there is none yet.
    TCrossAggregate& CellOf(quint64 key);

    qint64 FCellCount = 0;
    // While filling: the cells as first found, with their keys, and an open-addressed table of
    // where each is (-1: a free slot), kept at least twice as large as the cells.
    QList<std::pair<quint64, TCrossAggregate>> FFound;
    QList<qint32> FSlots;
    // Once finished, the cells row by row in order, and in a row by column: row r's are
    // FOrdered[FRowStart[r]] up to FOrdered[FRowStart[r + 1]].
    struct TCell {
        int Column;
        TCrossAggregate Value;
    };
    QList<TCell> FOrdered;
    QList<qsizetype> FRowStart;
    QList<TCrossAggregate> FRowTotals;
    QList<TCrossAggregate> FColumnTotals;
    TCrossAggregate FGrand;
};

/// One page's part of a cross-tab: a run of its columns and a run of its rows.
struct TCrossTile {
    int FirstColumn = 0; ///< the first column it holds
    int EndColumn = 0; ///< past its last column
    int FirstRow = 0; ///< the first row it holds
    int EndRow = 0; ///< past its last row
    int Width = 0; ///< its width: the row headers, its columns and the room its last headers need, in pixels
    int Height = 0; ///< its height: the header row and its rows, in pixels
    bool NewPage = false; ///< it starts a new page: every tile but the first, and the first where no row fits below it
    /// Two tiles are equal when they hold the same part at the same size.
    bool operator==(const TCrossTile&) const = default;
};

/// How a cross-tab is cut into pages, worked out in pixels of the 96-ppi page, apart from any
/// report, so that the rule can be checked on its own: rows go down under the header row, which
/// every page repeats; columns that do not fit the page's width go on further pages with the row
/// headers repeated; a column is never split.
struct SKEWLINE_PLATFORM_EXPORT TCrossTiling {
    /// The widths of the columns, in order.
    QList<int> ColumnWidths;
    /// How far each column's header reaches left of its column's left edge (0 or more).
    QList<int> HeaderLeft;
    /// How far each column's header reaches right of its column's right edge (0 or more).
    QList<int> HeaderRight;
    int RowHeaderWidth = 0; ///< the row header columns together
    int HeaderHeight = 0; ///< the header row
    int RowHeight = 0; ///< one row
    int Rows = 0; ///< how many rows, a total row included
    int PageWidth = 0; ///< the width a page has for the table
    int FirstRoom = 0; ///< the height left for it on the page it starts on
    int PageRoom = 0; ///< the height a further page has for it
    bool DownThenAcross = true; ///< pages go down the rows first, then across; else across first

    /// The width of columns first to end (exclusive) with the row headers and the room their
    /// headers need beyond the row headers and the last column.
    int Width(int first, int end) const;
    /// How far the headers of columns first to end reach left of the row headers: where the row
    /// headers start within the tile.
    int LeftRoom(int first, int end) const;
    /// The pages in the order they print. Throws EReportError naming what does not fit: a column
    /// wider than the page, or a header row and one row taller than a page. A table without rows
    /// or columns is one tile of its header row.
    QList<TCrossTile> Tiles() const;
};
