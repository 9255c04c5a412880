// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The cross-tab, TQRCrossTab: a table whose columns come from the data, under turned headers.

#include <Skewline/SkewlineExport.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/report/CrossTab.h>
#include <Skewline/report/Printable.h>
#include <Skewline/report/ValueFormat.h>

#include <QPolygonF>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class TSkewline;

/**
 * A printable that pivots the report's records: one row for each distinct value of RowFields, one
 * column for each distinct value of ColumnFields, and in each cell the Aggregate of ValueField over
 * the records that fall in it, printed by Format as a TQRDBText prints. The columns come from the
 * data, read in one pass over the records; its memory grows with the cells, not the records, up to
 * TCrossTable::MaxCells cells.
 *
 * Each column's header is laid out as a TSkewline turned by HeaderAngle (with HeaderWrap, a
 * TSkewlineMemo wrapping at that width), in HeaderFont. The header row is as tall as the tallest
 * turned header. At 90 and 270 degrees a header stands over its column; at other angles it slants,
 * crossing the column's top edge within the column and running over its neighbours, so that no two
 * headers overlap; the room the outermost headers need beyond the table is counted in its width.
 * With two column fields a header reads both values, the outer first, a space between. A column is
 * as wide as its widest cell or its header's footprint along the row (the width its turned text
 * takes where it crosses the column's top edge), whichever is wider, within MinColumnWidth and
 * MaxColumnWidth; a header's footprint wins over MaxColumnWidth, so that headers never overlap.
 *
 * In a stored layout it keeps these, after the placement every printable keeps:
 *
 * | Property | Type | A new cross-tab | Stored | Meaning |
 * |---|---|---|---|---|
 * | `RowFields` | string | empty | when not empty | One to three field names, comma-separated: the row levels, outermost first. |
 * | `ColumnFields` | string | empty | when not empty | One or two field names, comma-separated: the column levels. |
 * | `ValueField` | string | empty | when not empty | The field the cells aggregate. |
 * | `Aggregate` | Platform::TQRTotal | `qrtSum` | always | `qrtSum`, `qrtCount`, `qrtMin`, `qrtMax` or `qrtAverage`; all but the count take numbers only. |
 * | `Format` | string | empty | when not empty | How cells and totals print, as TQRDBText::Format. |
 * | `HeaderAngle` | int | 90 | always | The headers' angle, any whole number of degrees, as TSkewline::SetEscapement() takes it. |
 * | `HeaderWrap` | int, 0 to 32767 | 0 | always | The longest line of a header in pixels at 96 ppi, as TSkewlineMemo::WrapWidth; 0: one line. |
 * | `HeaderLines` | bool | false | always | Draws a line along each slant, between the headers. |
 * | `RowTotals` | bool | true | always | A total column at the end of each row. |
 * | `ColumnTotals` | bool | true | always | A total row below the last row. |
 * | `ColumnsAsFound` | bool | false | always | Columns in the order their values are first found; otherwise by their values. |
 * | `MinColumnWidth` | int | 0 | always | The narrowest a column is, in pixels at 96 ppi. |
 * | `MaxColumnWidth` | int | 0 | always | The widest a column's cells make it, in pixels at 96 ppi; 0: no bound. |
 * | `AcrossThenDown` | bool | false | always | A table too wide and too long for a page goes across its columns first, then down; otherwise down first. |
 * | `HeaderFont` | TFont: `HeaderFont.Name`, `HeaderFont.Height`, `HeaderFont.Style`, `HeaderFont.Color` | Arial 8 pt | always | The headers' font; the cells print in `Font`. |
 */
class SKEWLINE_EXPORT TQRCrossTab : public TQRPrintable {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/QRCrossTab.h>")
    Q_PROPERTY(QString RowFields READ RowFields WRITE SetRowFields)
    Q_PROPERTY(QString ColumnFields READ ColumnFields WRITE SetColumnFields)
    Q_PROPERTY(QString ValueField READ ValueField WRITE SetValueField)
    Q_PROPERTY(Platform::TQRTotal Aggregate READ Aggregate WRITE SetAggregate)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(int HeaderAngle READ HeaderAngle WRITE SetHeaderAngle)
    Q_CLASSINFO("Int16", "HeaderAngle")
    Q_PROPERTY(int HeaderWrap READ HeaderWrap WRITE SetHeaderWrap)
    Q_CLASSINFO("Int16", "HeaderWrap")
    Q_PROPERTY(bool HeaderLines READ HeaderLines WRITE SetHeaderLines)
    Q_PROPERTY(bool RowTotals READ RowTotals WRITE SetRowTotals)
    Q_PROPERTY(bool ColumnTotals READ ColumnTotals WRITE SetColumnTotals)
    Q_PROPERTY(bool ColumnsAsFound READ ColumnsAsFound WRITE SetColumnsAsFound)
    Q_PROPERTY(int MinColumnWidth READ MinColumnWidth WRITE SetMinColumnWidth)
    Q_PROPERTY(int MaxColumnWidth READ MaxColumnWidth WRITE SetMaxColumnWidth)
    Q_PROPERTY(bool AcrossThenDown READ AcrossThenDown WRITE SetAcrossThenDown)

public:
    /// The text of the total row's header and of the total column's header.
    static constexpr char TotalText[] = "Total";
    /// How many sample columns the cross-tab shows while it is edited.
    static constexpr int SampleColumns = 4;
    /// The room between a cell's text and its sides, in pixels at 96 ppi.
    static constexpr int CellPadding = 2;
    /// The widest a column bound may be, in pixels at 96 ppi.
    static constexpr int LargestColumnWidth = 32767;

    /// A cross-tab in a band: a sum, headers at 90 degrees, row and column totals.
    explicit TQRCrossTab(QWidget* parent = nullptr);
    ~TQRCrossTab() override;

    /// The row fields, comma-separated, outermost first.
    QString RowFields() const { return FRowFields; }
    /// Sets the row fields.
    void SetRowFields(const QString& fields);
    /// The column fields, comma-separated, outermost first.
    QString ColumnFields() const { return FColumnFields; }
    /// Sets the column fields.
    void SetColumnFields(const QString& fields);
    /// The field the cells aggregate.
    QString ValueField() const { return FValueField; }
    /// Sets the field the cells aggregate.
    void SetValueField(const QString& field);
    /// What a cell holds of its records' values.
    Platform::TQRTotal Aggregate() const { return FAggregate; }
    /// Sets Aggregate(); qrtNone counts as qrtSum.
    void SetAggregate(Platform::TQRTotal aggregate);
    /// How cells and totals print, as TQRDBText::Format.
    QString Format() const { return FFormat; }
    /// Sets Format(), at most TQRDBText::MaxFormat characters.
    void SetFormat(const QString& format);
    /// The headers' angle in degrees, 0 to 360.
    qint16 HeaderAngle() const { return FHeaderAngle; }
    /// Sets the headers' angle, any whole number taken within a turn as TSkewline::NormalAngle().
    void SetHeaderAngle(int degrees);
    /// The longest line of a header in pixels at 96 ppi; 0: one line.
    int HeaderWrap() const { return FHeaderWrap; }
    /// Sets HeaderWrap(), 0 to 32767.
    void SetHeaderWrap(int width);
    /// Whether a line runs along each slant, between the headers.
    bool HeaderLines() const { return FHeaderLines; }
    /// Sets HeaderLines().
    void SetHeaderLines(bool lines);
    /// Whether each row ends with its total.
    bool RowTotals() const { return FRowTotals; }
    /// Sets RowTotals().
    void SetRowTotals(bool totals);
    /// Whether a total row ends the table.
    bool ColumnTotals() const { return FColumnTotals; }
    /// Sets ColumnTotals().
    void SetColumnTotals(bool totals);
    /// Whether the columns keep the order their values were first found in; otherwise by value.
    bool ColumnsAsFound() const { return FColumnsAsFound; }
    /// Sets ColumnsAsFound().
    void SetColumnsAsFound(bool asFound);
    /// The narrowest a column is, in pixels at 96 ppi.
    int MinColumnWidth() const { return FMinColumnWidth; }
    /// Sets MinColumnWidth(), 0 to LargestColumnWidth.
    void SetMinColumnWidth(int width);
    /// The widest a column's cells make it, in pixels at 96 ppi; 0: no bound.
    int MaxColumnWidth() const { return FMaxColumnWidth; }
    /// Sets MaxColumnWidth(), 0 to LargestColumnWidth.
    void SetMaxColumnWidth(int width);
    /// Whether pages go across the columns first, then down the rows.
    bool AcrossThenDown() const { return FAcrossThenDown; }
    /// Sets AcrossThenDown().
    void SetAcrossThenDown(bool across);
    /// The headers' font.
    TFont& HeaderFont() { return FHeaderFont; }
    /// The headers' font.
    const TFont& HeaderFont() const { return FHeaderFont; }

    /// Where everything goes, in pixels of the 96-ppi page, with the table's top-left corner at
    /// 0, 0 when it prints whole: the row header columns from the left, then the columns; the
    /// header row on top, then the rows.
    struct TGeometry {
        QList<int> RowHeaderWidths; ///< each row level's column
        QList<int> ColumnWidths; ///< each column, the total column last where there is one
        /// Each column's widest cell text as measured, in pixels: more than its width less the
        /// padding only where MaxColumnWidth cuts it.
        QList<int> WidestCells;
        QStringList Captions; ///< each column's header text
        QStringList CellTexts; ///< each cell's text as it prints, in TCrossTable::CellIndex() order
        QStringList RowTotalTexts; ///< each row's total as it prints, where rows have totals
        QStringList ColumnTotalTexts; ///< each column's total as it prints, where columns have totals
        QString GrandTotalText; ///< the grand total as it prints, where rows or columns have totals
        /// The text of row r's cell in column c as it prints, the total row and column last;
        /// empty for an empty cell.
        const QString& Text(const TCrossTable& table, int r, int c) const;
        QList<QRect> HeaderBoxes; ///< each header's turned box, as its label lays it out
        QList<QPolygonF> HeaderCells; ///< each header's turned text, the four corners of its cell
        int HeaderHeight = 0; ///< the header row
        int RowHeight = 0; ///< one row
        int Rows = 0; ///< the rows, a total row included
        /// The left edge of column c.
        int ColumnLeft(int c) const;
    };
    /// The table as the records give it, read once for each pass of a run of the report (and once
    /// outside one, until a property changes); throws EReportError for a layout or data it cannot print.
    const TCrossTable& Table() const;
    /// Where everything goes; see TGeometry.
    const TGeometry& Geometry() const;
    /// How the table is cut into pages on the report's page, starting at the cross-tab's place
    /// on the first page.
    TCrossTiling Tiling() const;

    /// \cond INTERNAL
    void Print(qint16 OfsX, qint16 OfsY) override;
    /// The height of the part printed on its page: the header row and the rows that fit in the
    /// room the run has left. The parts after it print on pages of their own, which it breaks.
    long double PrintHeight() const override;
    bool StretchesBand() const override { return true; }
    /// Its size follows from its table alone: no pass settles it. It breaks pages as it prints,
    /// which the pass that counts them must see.
    bool TakesSizeWhilePrinting() const override { return false; }
    /// True: see TakesSizeWhilePrinting().
    bool PrintedWhileCounting() const override { return true; }
    bool IsSheetTable() const override { return true; }
    /// The table whole, as one block of a sheet: no pages across or down.
    TSheetTable SheetTable() const override;
    TPublishedList Published() const override;
    const TStoredTable& StoredValues() const override;

protected:
    void Paint() override;
    /// \endcond

private:
    /// One header laid out by the header label: its box at 0, 0, its turned cell, and where the
    /// cell crosses the box's foot (from Lo, Footprint pixels long).
    struct THeaderPlace {
        QRect Box;
        QPolygonF Cell;
        int Footprint = 0;
        int Lo = 0;
    };
    THeaderPlace PlaceHeader(const QString& caption) const;
    /// Forgets the table and its layout: a property changed, or another run began.
    void Forget();
    QStringList Levels(const QString& fields, const char* property, int most) const;
    TSkewline& HeaderLabel() const;
    /// One page's part, its top-left corner at left, top (report units from the paper's edges).
    void PrintTile(const TCrossTile& tile, long double left, long double top);
    QString CellText(const QVariant& value, bool formatted = true) const;

    QString FRowFields;
    QString FColumnFields;
    QString FValueField;
    Platform::TQRTotal FAggregate = Platform::qrtSum;
    QString FFormat;
    qint16 FHeaderAngle = 90;
    int FHeaderWrap = 0;
    bool FHeaderLines = false;
    bool FRowTotals = true;
    bool FColumnTotals = true;
    bool FColumnsAsFound = false;
    int FMinColumnWidth = 0;
    int FMaxColumnWidth = 0;
    bool FAcrossThenDown = false;
    TFont FHeaderFont;

    TValueFormat FReadFormat;
    mutable std::unique_ptr<TCrossTable> FTable;
    mutable std::optional<TGeometry> FGeometry;
    // The run and pass the table was read for; none outside a run.
    mutable std::pair<const void*, const void*> FReadFor {};
    // The headers' label (a memo where they wrap), a child that no band prints.
    mutable TSkewline* FHeader = nullptr;
};
