// SPDX-License-Identifier: MIT
// The cross-tab as a spreadsheet shows it: the table whole, typed, under its turned headers.
#include <Skewline/QRCrossTab.h>

#include <Skewline/report/Output.h>
#include <Skewline/report/Units.h>
#include <Skewline/report/outputs/Xlsx.h>

#include <QLocale>

using namespace Platform;

// Fills one sheet description with the whole pivot, unpaged, so that a worksheet receives typed
// values instead of printed text. Settings are copied from the cross-tab, sizes come from
// Geometry() converted out of 96-ppi pixels, and row keys, cells and totals come from Table(). The
// width is checked before any row is copied.
TSheetTable TQRCrossTab::SheetTable() const
{
    const TCrossTable& table = Table();
    const TGeometry& g = Geometry();
    TSheetTable sheet;
    sheet.Name = objectName();
    sheet.Left = double(SizeValue(szLeft));
    sheet.Top = double(SizeValue(szTop));
    sheet.Levels = Levels(FRowFields, "RowFields", 3);
    for (int width : g.RowHeaderWidths)
        sheet.LevelWidths.append(double(Units::FromScreen(width)));
    sheet.Captions = g.Captions;
    // Row levels take worksheet columns too: 2 levels and 12 captions make 14.
    const qsizetype wide = sheet.Levels.size() + sheet.Captions.size();
    if (wide > Xlsx::LargestColumns)
        throw EOutputError(QStringLiteral(
            "%1 is %2 columns wide with its row headers, and a worksheet holds at most %3 columns")
                               .arg(objectName(), QLocale(QLocale::English).toString(wide),
                                   QLocale(QLocale::English).toString(Xlsx::LargestColumns))
                               .toStdString());
    for (int width : g.ColumnWidths)
        sheet.ColumnWidths.append(double(Units::FromScreen(width)));
    sheet.HeaderHeight = double(Units::FromScreen(g.HeaderHeight));
    sheet.RowHeight = double(Units::FromScreen(g.RowHeight));
    sheet.Angle = FHeaderAngle;
    sheet.Wrap = FHeaderWrap > 0;
    sheet.HeaderFont = Xlsx::SheetFontOf(FHeaderFont);
    sheet.Font = Xlsx::SheetFontOf(*Font());
    sheet.Format = FFormat;
    sheet.Aggregate = FAggregate;
    sheet.TotalColumn = FRowTotals;
    sheet.TotalRow = FColumnTotals;
    sheet.TotalText = QString::fromLatin1(TotalText);

    // One block with no pages: an outer level's value shows where it changes, as down a page.
    const int rows = table.RowCount(), columns = table.ColumnCount();
    sheet.RowHeaders.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QList<QVariant>& key = table.RowKey(r);
        QList<QVariant> headers = key;
        // Once an outer level differs, every level inside it shows again. After North, 2023, a row
        // of South, 2023 repeats 2023, since same is already false. The innermost level is outside
        // the loop and keeps its value. Row 0 starts false, which also keeps RowKey(r - 1) from
        // being asked for row -1.
        bool same = r > 0;
        for (qsizetype l = 0; l + 1 < key.size(); ++l) {
            same = same && TCrossTable::Compare(key[l], table.RowKey(r - 1)[l]) == 0;
            if (same)
                headers[l] = QVariant();
        }
        sheet.RowHeaders.append(headers);
        // Combinations without a cell are left out, so an empty one stays distinct from a zero.
        for (int c = 0; c < columns; ++c)
            if (table.HasCell(r, c))
                sheet.Cells.append({ r, c, table.Cell(r, c) });
        if (FRowTotals)
            sheet.RowTotals.append(table.RowTotal(r));
    }
    if (FColumnTotals) {
        for (int c = 0; c < columns; ++c)
            sheet.ColumnTotals.append(table.ColumnTotal(c));
        // The grand total needs both a total row and a total column here.
        if (FRowTotals)
            sheet.GrandTotal = table.GrandTotal();
    }
    return sheet;
}
