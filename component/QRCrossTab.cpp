// SPDX-License-Identifier: MIT
#include <Skewline/QRCrossTab.h>

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/GdiCalls.h>
#include <Skewline/graphics/PainterGuard.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>
#include <Skewline/report/Units.h>

#include "SinCos.h"

#include <QHash>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Platform;
using namespace Skewline::Gdi;

// The header font gets its defaults before Changed is connected, so construction itself forgets
// nothing. Each later change of the font drops the cached table and geometry and asks for a
// repaint.
TQRCrossTab::TQRCrossTab(QWidget* parent)
    : TQRPrintable(parent)
{
    FHeaderFont.SetName(QStringLiteral("Arial"));
    FHeaderFont.SetSize(8);
    connect(&FHeaderFont, &TFont::Changed, this, [this] {
        Forget();
        update();
    });
}

TQRCrossTab::~TQRCrossTab() = default;

// Two caches build on each other: FTable holds the pivoted records, FGeometry the texts and sizes
// measured from it. A setter that changes what is read or how it is grouped calls this; one that
// changes only texts, sizes or placing resets FGeometry alone and spares a second reading.
void TQRCrossTab::Forget()
{
    FTable.reset();
    FGeometry.reset();
    // A pair of nulls is also the key of a call outside a run, so Table() must test FTable as well
    // as the key.
    FReadFor = {};
}

void TQRCrossTab::SetRowFields(const QString& fields)
{
    FRowFields = fields;
    Forget();
    update();
}

void TQRCrossTab::SetColumnFields(const QString& fields)
{
    FColumnFields = fields;
    Forget();
    update();
}

void TQRCrossTab::SetValueField(const QString& field)
{
    FValueField = field;
    Forget();
    update();
}

void TQRCrossTab::SetAggregate(TQRTotal aggregate)
{
    // A cross-tab cannot do without an aggregate, so qrtNone is taken as qrtSum.
    FAggregate = aggregate == qrtNone ? qrtSum : aggregate;
    Forget();
    update();
}

void TQRCrossTab::SetFormat(const QString& format)
{
    FFormat = format.left(TQRDBText::MaxFormat);
    // The format is parsed once here, from the text already cut to MaxFormat, and CellText() uses
    // the parsed form. The table holds unformatted values, so it stays; the texts made from them
    // are in the geometry, which goes.
    FReadFormat = TValueFormat::Read(FFormat);
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetHeaderAngle(int degrees)
{
    FHeaderAngle = TSkewline::NormalAngle(degrees);
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetHeaderWrap(int width)
{
    // Zero means no wrapping. A positive width makes HeaderLabel() use a memo that wraps there, so
    // crossing zero also changes the label's class.
    FHeaderWrap = std::clamp(width, 0, 32767);
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetHeaderLines(bool lines)
{
    FHeaderLines = lines;
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetRowTotals(bool totals)
{
    // The table is kept: Geometry() merely adds one column past the table's own and asks the table
    // for its row totals.
    FRowTotals = totals;
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetColumnTotals(bool totals)
{
    FColumnTotals = totals;
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetColumnsAsFound(bool asFound)
{
    // The order of the columns is given to the table when it is built, so a new choice needs the
    // records read again.
    FColumnsAsFound = asFound;
    Forget();
    update();
}

void TQRCrossTab::SetMinColumnWidth(int width)
{
    // The minimum wins over MaxColumnWidth, as Geometry() applies it afterwards: with a maximum of
    // 60 and a minimum of 70 the column is at least 70 wide.
    FMinColumnWidth = std::clamp(width, 0, LargestColumnWidth);
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetMaxColumnWidth(int width)
{
    // Zero stands for no upper bound, not for a column without width.
    FMaxColumnWidth = std::clamp(width, 0, LargestColumnWidth);
    FGeometry.reset();
    update();
}

void TQRCrossTab::SetAcrossThenDown(bool across)
{
    // This bears only on the order of the tiles, which Tiling() works out anew at each call, so no
    // cache is dropped.
    FAcrossThenDown = across;
    update();
}

// Splits a comma-separated property into field names, trimmed and with blank entries left out:
// "Year, ,Month" gives two names. None at all, or more than the property takes, throws an error
// that names this object and the property, so callers can count on one to `most` names.
QStringList TQRCrossTab::Levels(const QString& fields, const char* property, int most) const
{
    QStringList names;
    for (const QString& name : fields.split(u','))
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    if (names.isEmpty() || names.size() > most)
        throw EReportError(QStringLiteral("%1's %2 names %3 fields, and takes one to %4, comma-separated")
                               .arg(objectName(), QString::fromLatin1(property))
                               .arg(names.size())
                               .arg(most),
            objectName(), QString::fromLatin1(property));
    return names;
}

// Gives the pivoted records, reading them at the first call of a pass and handing back the same
// table after that. Geometry(), and through it Tiling() and PrintHeight(), start here, so any of
// them may read the data set or throw EReportError.
const TCrossTable& TQRCrossTab::Table() const
{
    const TQuickRep* report = ParentReport();
    // A pass reads the records once, whatever it asks of the table; its print lets the table go.
    const TQRRun* run = Run();
    // The key is the run and its printer; if either differs from the last reading, the records are
    // read again. Outside a run both are null, and the table then stays until Forget().
    const std::pair<const void*, const void*> readFor { run, run ? run->Printer() : nullptr };
    if (FTable && FReadFor == readFor)
        return *FTable;
    // Both caches go before anything below can throw, so a failed reading leaves no old table
    // behind, nor a geometry measured from one.
    FTable.reset();
    FGeometry.reset();
    const QStringList rows = Levels(FRowFields, "RowFields", 3);
    const QStringList columns = Levels(FColumnFields, "ColumnFields", 2);
    // Counting needs no value. With no ValueField named, valueIndex stays -1 and each record adds
    // the constant 1.
    const bool counting = FAggregate == qrtCount;
    if (FValueField.trimmed().isEmpty() && !counting)
        throw EReportError(QStringLiteral("%1 names no ValueField, and a cross-tab that does not count records needs one").arg(objectName()),
            objectName(), QStringLiteral("ValueField"));
    if (!report)
        throw EReportError(QStringLiteral("%1 is in no report, whose records it needs").arg(objectName()), objectName());
    // The table is filled in a local and moved to FTable only after Finish(), so an exception
    // halfway leaves no partly read table to be found by the next call.
    auto table = std::make_unique<TCrossTable>(FAggregate, int(rows.size()), int(columns.size()), !FColumnsAsFound);
    // The first callback turns the field names into positions and the second uses them for each
    // record, so the fields must be announced before the first record. The key lists are sized
    // once and overwritten record by record.
    QList<int> rowIndex, columnIndex;
    int valueIndex = -1;
    QList<QVariant> rowKey, columnKey;
    const QVariant one(1);
    bool read = false;
    try {
        read = report->ReadRecords(
            [&](const QStringList& fields) {
                const auto find = [&](const QString& name, const char* property) {
                    // The match is exact, letter case included. A name that is not found is
                    // reported together with the fields the data set does have.
                    const int i = int(fields.indexOf(name));
                    if (i < 0)
                        throw EReportError(QStringLiteral("%1's %2 names the field \"%3\", and the data set has %4")
                                               .arg(objectName(), QString::fromLatin1(property), name,
                                                   fields.isEmpty() ? QStringLiteral("no fields")
                                                                    : QStringLiteral("the fields ") + fields.join(QStringLiteral(", "))),
                            objectName(), QString::fromLatin1(property));
                    return i;
                };
                for (const QString& name : rows)
                    rowIndex.append(find(name, "RowFields"));
                for (const QString& name : columns)
                    columnIndex.append(find(name, "ColumnFields"));
                if (!FValueField.trimmed().isEmpty())
                    valueIndex = find(FValueField.trimmed(), "ValueField");
                rowKey.resize(rowIndex.size());
                columnKey.resize(columnIndex.size());
            },
            [&](const QList<QVariant>& record) {
                // QList::value() gives an invalid QVariant for a position past the end, so a
                // record shorter than the field list yields empty key parts instead of reading out
                // of bounds.
                for (qsizetype i = 0; i < rowIndex.size(); ++i)
                    rowKey[i] = record.value(rowIndex[i]);
                for (qsizetype i = 0; i < columnIndex.size(); ++i)
                    columnKey[i] = record.value(columnIndex[i]);
                table->Add(rowKey, columnKey, valueIndex >= 0 ? record.value(valueIndex) : one);
            });
    } catch (const EReportError& error) {
        // Errors that already name an object, such as those thrown by find above, pass unchanged.
        // The others are thrown again under this object's name.
        if (!error.Object().isEmpty())
            throw;
        // The table's own refusals: a value that is not a number, too many cells.
        const QString message = QString::fromUtf8(error.what());
        // The property to blame is chosen by the word "cells" in the message, so rewording the
        // table's errors can change which property is reported.
        throw EReportError(QStringLiteral("%1: %2 (ValueField \"%3\")").arg(objectName(), message, FValueField), objectName(),
            message.contains(QLatin1String("cells")) ? QStringLiteral("ColumnFields") : QStringLiteral("ValueField"));
    }
    if (!read)
        throw EReportError(QStringLiteral("%1 pivots the report's records, and the report has no data set").arg(objectName()),
            objectName(), QStringLiteral("RowFields"));
    table->Finish();
    FTable = std::move(table);
    FReadFor = readFor;
    return *FTable;
}

// Hands out the one hidden label that measures headers for PlaceHeader() and also draws them in
// PrintTile() and Paint(), so measure and print agree. Its settings are applied again at each
// call; its text is whatever the last user set, so each user sets its own first.
TSkewline& TQRCrossTab::HeaderLabel() const
{
    const bool memo = FHeaderWrap > 0;
    // Wrapping needs a memo and plain headers a simple label. When FHeaderWrap has crossed zero
    // the label of the wrong class is deleted, and references from earlier calls end with it.
    if (FHeader && (qobject_cast<TSkewlineMemo*>(FHeader) != nullptr) != memo) {
        delete FHeader;
        FHeader = nullptr;
    }
    if (!FHeader) {
        // The label is made on demand from const methods, yet needs a non-const parent. That
        // parent owns it and deletes it with the cross-tab.
        auto* self = const_cast<TQRCrossTab*>(this);
        FHeader = memo ? new TSkewlineMemo(self) : new TSkewline(self);
        FHeader->setObjectName(objectName() + QStringLiteral("Header"));
        FHeader->hide();
        // Its box is its text's: slanted boxes overlap their neighbours, which it must not paint over.
        FHeader->SetTransparent(true);
    }
    FHeader->SetParentFont(false);
    FHeader->Font()->Assign(FHeaderFont);
    FHeader->Font()->SetColor(FHeaderFont.Color());
    FHeader->SetEscapement(FHeaderAngle);
    FHeader->SetAutoSize(true);
    FHeader->SetZoom(100);
    if (auto* m = qobject_cast<TSkewlineMemo*>(FHeader)) {
        m->SetWordWrap(true);
        m->SetWrapWidth(FHeaderWrap);
    }
    return *FHeader;
}

namespace {

void SetHeaderText(TSkewline& label, const QString& text)
{
    if (auto* memo = qobject_cast<TSkewlineMemo*>(&label))
        memo->SetLines({ text });
    else
        label.SetCaption(text);
}

} // namespace

// Inside a run the run formats the value, otherwise the report does, and with neither the
// QVariant's own text is used.
QString TQRCrossTab::CellText(const QVariant& value, bool formatted) const
{
    // Headers print their values as a field prints with no format; cells and totals by Format.
    static const TValueFormat plain;
    const TValueFormat& format = formatted ? FReadFormat : plain;
    if (const TQRRun* run = Run())
        return run->FormatValue(value, format);
    const TQuickRep* report = ParentReport();
    return report ? report->FormatValue(value, format) : value.toString();
}

TQRCrossTab::THeaderPlace TQRCrossTab::PlaceHeader(const QString& caption) const
{
    TSkewline& label = HeaderLabel();
    SetHeaderText(label, caption);
    const TSkewline::TLayout layout = label.Layout();
    const Skewline::TSinCos turn = Skewline::SinCos(FHeaderAngle);
    THeaderPlace place;
    place.Box = QRect(0, 0, layout.Box.cx, layout.Box.cy);
    // The turned cell: from its start point along the text, and across its lines.
    const QPointF start(layout.Origin);
    // Angles turn counterclockwise while y grows downwards, hence the minus before the sine.
    const QPointF along(double(layout.Extent.cx * turn.Cos), double(-layout.Extent.cx * turn.Sin));
    const QPointF across(double(layout.Extent.cy * turn.Sin), double(layout.Extent.cy * turn.Cos));
    place.Cell = QPolygonF({ start, start + along, start + along + across, start + across });
    // Where the turned text crosses the header row's foot: its footprint along the row.
    double from = 0, to = place.Box.width();
    // Level text has no crossing with the foot, and the division by the sine would fail; its
    // footprint stays the whole width of the box.
    if (std::fabs(turn.Sin) > 1e-9L) {
        const auto crossing = [&](QPointF p) {
            // Slides the point along the text's direction until it is at the box's foot, and takes
            // the x there.
            const long double t = (p.y() - place.Box.height()) / turn.Sin;
            return double(p.x() + t * turn.Cos);
        };
        from = std::min(crossing(start), crossing(start + across));
        to = std::max(crossing(start), crossing(start + across));
    }
    // The small allowance keeps rounding noise from costing a pixel: 20.0000000001 gives 20, not
    // 21.
    place.Footprint = int(std::ceil(to - from - 1e-9));
    // Lo is the footprint's left end counted from the box's left edge. It lets the footprint,
    // rather than the box, be centred on a column.
    place.Lo = int(std::floor(from));
    return place;
}

const QString& TQRCrossTab::TGeometry::Text(const TCrossTable& table, int r, int c) const
{
    static const QString none;
    // Indices one past the table stand for the totals. With 4 rows and 3 columns, r = 4 is the
    // total row, c = 3 the column of row totals, and both together the grand total. The total
    // lists are filled only when those totals are switched on, so callers keep within the row and
    // column counts that Geometry() sets.
    const bool total = r >= table.RowCount();
    if (c >= table.ColumnCount())
        return total ? GrandTotalText : RowTotalTexts[r];
    if (total)
        return ColumnTotalTexts[c];
    // A negative index means these two keys have no cell; the shared empty text is returned, as
    // the result is a reference.
    const qint64 i = table.CellIndex(r, c);
    return i >= 0 ? CellTexts[i] : none;
}

// The left edge of a column, counted from the table's left edge with the row headers included.
// With row headers of 40 and 30 and columns of 50 and 60, c = 0 gives 70 and c = 2 gives 180: one
// past the last column is allowed and gives the table's right edge.
int TQRCrossTab::TGeometry::ColumnLeft(int c) const
{
    int x = 0;
    for (int w : RowHeaderWidths)
        x += w;
    for (int i = 0; i < c; ++i)
        x += ColumnWidths[i];
    return x;
}

const TQRCrossTab::TGeometry& TQRCrossTab::Geometry() const
{
    // Table() must come before the test of FGeometry, because it resets the geometry when it has
    // to read for another run or printer.
    const TCrossTable& table = Table();
    if (FGeometry)
        return *FGeometry;
    const TQuickRep* report = ParentReport();
    TGeometry g;
    const int columns = table.ColumnCount() + (FRowTotals ? 1 : 0);
    const int rows = table.RowCount() + (FColumnTotals ? 1 : 0);
    g.Rows = rows;
    const TFont& cellFont = *Font();
    // Cells repeat their texts: each is measured once.
    QHash<QString, int> widths;
    const auto textWidth = [&](const QString& text) {
        const auto it = widths.constFind(text);
        return it != widths.cend() ? *it : *widths.insert(text, report->TextWidth(cellFont, text));
    };
    g.RowHeight = report->TextHeight(cellFont, QStringLiteral("0")) + 2 * CellPadding;

    // The row header columns: as wide as their widest value.
    const int levels = table.RowCount() > 0 ? int(table.RowKey(0).size()) : int(Levels(FRowFields, "RowFields", 3).size());
    // Without rows there is no key to count the levels from, so they come from the property, and
    // the header columns start from zero width.
    g.RowHeaderWidths.fill(0, levels);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int l = 0; l < levels; ++l)
            g.RowHeaderWidths[l] = std::max(g.RowHeaderWidths[l], textWidth(CellText(table.RowKey(r).value(l), false)) + 2 * CellPadding);
    // The total row's caption stands in the outermost row header, which must therefore hold it
    // too.
    if (FColumnTotals && levels > 0)
        g.RowHeaderWidths[0] = std::max(g.RowHeaderWidths[0], textWidth(QString::fromLatin1(TotalText)) + 2 * CellPadding);

    // Each column: its widest cell, within the bounds, and no narrower than its header's footprint.
    QList<int> footprint, lo;
    for (int c = 0; c < columns; ++c) {
        QString caption;
        if (c < table.ColumnCount()) {
            QStringList parts;
            // The levels of a column key share one caption: the values 2024 and Q1 become "2024
            // Q1".
            for (const QVariant& v : table.ColumnKey(c))
                parts.append(CellText(v, false));
            caption = parts.join(u' ');
        } else {
            caption = QString::fromLatin1(TotalText);
        }
        g.Captions.append(caption);
        const THeaderPlace place = PlaceHeader(caption);
        footprint.append(place.Footprint);
        lo.append(place.Lo);
        g.HeaderBoxes.append(place.Box);
        g.HeaderCells.append(place.Cell);
        const QRect box = place.Box;
        g.HeaderHeight = std::max(g.HeaderHeight, box.height());
    }
    // Each cell's text, made once for its column's width and its page.
    g.CellTexts.resize(table.CellCount());
    // The texts are stored by CellIndex(), the same index Text() looks them up with; key pairs
    // without a cell are passed over.
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColumnCount(); ++c)
            if (const qint64 i = table.CellIndex(r, c); i >= 0)
                g.CellTexts[i] = CellText(table.Cell(r, c));
    if (FRowTotals)
        for (int r = 0; r < table.RowCount(); ++r)
            g.RowTotalTexts.append(CellText(table.RowTotal(r)));
    if (FColumnTotals)
        for (int c = 0; c < table.ColumnCount(); ++c)
            g.ColumnTotalTexts.append(CellText(table.ColumnTotal(c)));
    if (FRowTotals || FColumnTotals)
        g.GrandTotalText = CellText(table.GrandTotal());
    for (int c = 0; c < columns; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, textWidth(g.Text(table, r, c)));
        // The widest text is kept as measured, before MaxColumnWidth cuts it, so that PrintTile()
        // can tell which columns need a clip for each cell.
        g.WidestCells.append(widest);
        int width = widest + 2 * CellPadding;
        if (FMaxColumnWidth > 0)
            width = std::min(width, FMaxColumnWidth);
        // The lower bounds come last and so override the maximum. With 90 for the padded text, a
        // maximum of 60, a minimum of 40 and a footprint of 70, the column becomes 70 wide and its
        // longest text is cut.
        width = std::max({ width, FMinColumnWidth, footprint[c] });
        g.ColumnWidths.append(width);
    }
    // Each header's box at its column: its footprint in the middle of the column, its foot on the
    // header row's foot.
    for (int c = 0; c < columns; ++c) {
        // For a column at 100 that is 50 wide, a footprint of 20 and lo of 3, the box goes to 100
        // + 15 - 3 = 112. The footprint then runs from 115 to 135, with 15 free on either side.
        const int left = g.ColumnLeft(c) + (g.ColumnWidths[c] - footprint[c]) / 2 - lo[c];
        const QPoint to(left, g.HeaderHeight - g.HeaderBoxes[c].height());
        g.HeaderBoxes[c].moveTopLeft(to);
        g.HeaderCells[c].translate(to);
    }
    FGeometry = std::move(g);
    return *FGeometry;
}

namespace {

// Where a line along the slant from the header row's foot at x reaches the row's top.
double SlantTop(double x, int height, int angle)
{
    // The division needs a sine that is not zero, so callers ask Slanted() first. For x = 100 and
    // a height of 60, 45 degrees reaches the top at 160 and 135 degrees at 40.
    const Skewline::TSinCos turn = Skewline::SinCos(angle);
    return double(x + height * turn.Cos / turn.Sin);
}

// Upright text counts as slanted too: at 90 degrees the cosine is zero and SlantTop() gives back
// x, a vertical line.
bool Slanted(int angle) { return std::fabs(Skewline::SinCos(angle).Sin) > 1e-9L; }

} // namespace

// Puts the geometry and the room on the page into the form that TCrossTiling cuts into tiles. It
// is not cached, because the room a run has left changes as it prints.
TCrossTiling TQRCrossTab::Tiling() const
{
    const TGeometry& g = Geometry();
    TCrossTiling t;
    t.ColumnWidths = g.ColumnWidths;
    for (int c = 0; c < int(g.ColumnWidths.size()); ++c) {
        const int left = g.ColumnLeft(c), right = left + g.ColumnWidths[c];
        // How far the header's box stands out past each edge of its column. For a column from 100
        // to 150 and a box from 112 to 172, the left reach is -12 and the right reach 22; below,
        // negative reaches become 0.
        int reachLeft = left - g.HeaderBoxes[c].left();
        int reachRight = g.HeaderBoxes[c].left() + g.HeaderBoxes[c].width() - right;
        if (FHeaderLines && Slanted(FHeaderAngle)) {
            // The lines along the slant reach out from the column's edges as far as the row's top.
            const double top = SlantTop(right, g.HeaderHeight, FHeaderAngle) - right;
            // Only one side grows. At 45 degrees in a row 60 high, top is about 60, so the right
            // reach becomes at least 61 while the left one is compared with -59.
            reachRight = std::max(reachRight, int(std::ceil(top)) + 1);
            reachLeft = std::max(reachLeft, int(std::ceil(-top)) + 1);
        }
        t.HeaderLeft.append(std::max(0, reachLeft));
        t.HeaderRight.append(std::max(0, reachRight));
    }
    for (int w : g.RowHeaderWidths)
        t.RowHeaderWidth += w;
    t.HeaderHeight = g.HeaderHeight;
    t.RowHeight = g.RowHeight;
    t.Rows = g.Rows;
    t.DownThenAcross = !FAcrossThenDown;
    const TQuickRep* report = ParentReport();
    const QSizeF page = report->PageSize();
    const auto& v = report->Page().Values;
    // A page's room below its headers and above its footers.
    long double bands = 0;
    // Only enabled page headers, page footers and column headers take from the height here. Child
    // bands are skipped whatever their band type says.
    for (const TQRBand* band : report->findChildren<TQRBand*>())
        if (band->Enabled() && !qobject_cast<const TQRChildBand*>(band)
            && (band->BandType() == rbPageHeader || band->BandType() == rbPageFooter || band->BandType() == rbColumnHeader))
            bands += band->SizeValue(szHeight);
    const long double across = page.width() - v[TQRPage::Left] - v[TQRPage::Right] - SizeValue(szLeft);
    const long double down = page.height() - v[TQRPage::Top] - v[TQRPage::Bottom] - bands;
    // Rounds down so that nothing exceeds the page, with a small allowance so that 499.9999999
    // still counts as 500 pixels.
    const auto pixels = [](long double units) { return int(std::floor(units * Units::ScreenPpi / Units::PerInch + 1e-6L)); };
    t.PageWidth = pixels(across);
    // Where it stands in a run, the room the run leaves it: on this page below it, on further
    // pages below their headers, the group headers printed again among them.
    const TQRRun* run = Run();
    t.PageRoom = run ? pixels(run->FurtherRoom()) : pixels(down);
    // The component's own top offset is taken from the first page's room alone; on further pages
    // Print() starts at the position BreakPage() gives.
    t.FirstRoom = run ? pixels(run->RoomLeft() - SizeValue(szTop)) : pixels(down - SizeValue(szTop));
    return t;
}

// Only the first tile's height is reported. Print() tells the run about the later tiles itself
// through Occupy(). The call to first() relies on Tiles() returning at least one tile.
long double TQRCrossTab::PrintHeight() const
{
    const QList<TCrossTile> tiles = Tiling().Tiles();
    return Units::FromScreen(tiles.first().Height);
}

void TQRCrossTab::Print(qint16 OfsX, qint16 OfsY)
{
    if (!ParentReport() || !QRPrinter())
        return;
    // The next pass reads the records again: they may have changed.
    const auto done = qScopeGuard([this] { Forget(); });
    // The tiles are cut once, before any page break, while the run's room still refers to the page
    // on which the table starts.
    const QList<TCrossTile> tiles = Tiling().Tiles();
    TQRRun* run = Run();
    // A pass that draws nothing needs only the pages the tiles break.
    const bool draws = !run || !run->Counting();
    const long double left = OfsX + SizeValue(szLeft);
    long double top = OfsY + SizeValue(szTop);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].NewPage) {
            // Printed by hand, outside a run, there is no page to go on to.
            if (!run)
                break;
            // BreakPage() gives the top for the next tile, and the component's own offset is not
            // added again, which agrees with the room Tiling() allowed for further pages.
            top = run->BreakPage();
        }
        if (draws)
            PrintTile(tiles[i], left, top);
        // The first tile is left out because its height is what PrintHeight() returns; the later
        // ones would otherwise be unknown to the run.
        if (run && i > 0)
            run->Occupy(top + Units::FromScreen(tiles[i].Height));
    }
}

// Draws one tile: headers first, then the rules, the row headers, the cells and last the frame.
// Row and column ends are exclusive, and their indices may run one past the table to take in the
// totals.
void TQRCrossTab::PrintTile(const TCrossTile& tile, long double left, long double top)
{
    TQRPrinter& printer = *QRPrinter();
    const TCrossTable& table = Table();
    const TGeometry& g = Geometry();
    const TCrossTiling tiling = Tiling();
    // Pixels of the 96-ppi page within the tile, on the page; left and top from the paper's edges.
    const auto X = [&](double px) { return printer.XPos(left + Units::FromScreen(1) * px); };
    const auto Y = [&](double px) { return printer.YPos(top + Units::FromScreen(1) * px); };
    const int rowHeaders = tiling.RowHeaderWidth;
    // Everything in the tile moves right by this much, row headers included, so that a header
    // leaning out to the left stays inside the tile.
    const int leftRoom = tiling.LeftRoom(tile.FirstColumn, tile.EndColumn);
    // Tile x of a table x: the row headers stay, the tile's columns follow them.
    const int shift = tile.EndColumn > tile.FirstColumn ? g.ColumnLeft(tile.FirstColumn) - rowHeaders : 0;
    // With row headers 70 wide and a tile whose first column lies at 250, shift is 180, and that
    // column lands at 70 plus leftRoom. Positions within the row headers are not shifted, so they
    // appear again on each tile.
    const auto tx = [&](int x, bool column) { return leftRoom + (column ? x - shift : x); };

    // The headers, each by the header label's own print.
    TSkewline& label = HeaderLabel();
    for (int c = tile.FirstColumn; c < tile.EndColumn; ++c) {
        // The one label serves all headers, so its text and position are set just before each
        // print. The position is absolute already, hence the zero offsets passed to Print().
        SetHeaderText(label, g.Captions[c]);
        const QRect box = g.HeaderBoxes[c];
        label.SetSizeValue(szLeft, left + Units::FromScreen(tx(box.left(), true)));
        label.SetSizeValue(szTop, top + Units::FromScreen(box.top()));
        label.Print(0, 0);
    }
    TCanvas& canvas = printer.Canvas();
    canvas.Pen().SetColor(clBlack);
    const int right = tx(g.ColumnLeft(std::max(tile.EndColumn, tile.FirstColumn)), true);
    const int foot = g.HeaderHeight + (tile.EndRow - tile.FirstRow) * g.RowHeight;
    // One screen pixel in whole device pixels: 600 dpi gives 600 / 96 = 6. Below 96 dpi the
    // division gives 0, so at least 1 is used.
    const int thickness = std::max(1, printer.XPixelsPerInch() / Units::ScreenPpi);
    canvas.Pen().SetWidth(thickness);
    // Takes both ends in tile pixels and compares them only once they are device pixels, so a
    // slope too small to show there is drawn as a straight line.
    const auto line = [&](double x1, double y1, double x2, double y2) {
        const QPoint from(X(x1), Y(y1)), to(X(x2), Y(y2));
        if (from.x() == to.x() || from.y() == to.y()) {
            const QPoint points[2] = { from, to };
            canvas.Polyline(points);
            return;
        }
        // A slanted line is a thin fill turned along it: pages hold fills and text only.
        const HDC handle = canvas.Handle();
        if (!handle || !handle->Painter())
            return;
        const TPainterGuard guard(*handle->Painter());
        handle->Painter()->translate(from);
        // The painter's origin is already at the starting point, so turning it lets the line be a
        // flat rectangle along the x axis, centred on it. An end 30 across and 40 down gives a
        // rectangle 50 long.
        handle->Painter()->rotate(qRadiansToDegrees(std::atan2(double(to.y() - from.y()), double(to.x() - from.x()))));
        const int length = int(std::lround(std::hypot(double(to.x() - from.x()), double(to.y() - from.y()))));
        FillDeviceRect(handle, QRect(0, -thickness / 2, length, thickness), ColorToRGB(clBlack, TColorSurface::Paper));
    };
    if (FHeaderLines) {
        // The loop includes EndColumn because n columns have n + 1 edges. The second condition
        // leaves out a tile without columns, which would otherwise get one stray line.
        for (int c = tile.FirstColumn; c <= tile.EndColumn && tile.EndColumn > tile.FirstColumn; ++c) {
            const double x = tx(g.ColumnLeft(c), true);
            line(x, g.HeaderHeight, Slanted(FHeaderAngle) ? SlantTop(x, g.HeaderHeight, FHeaderAngle) : x, 0);
        }
    }
    line(tx(0, false), g.HeaderHeight, right, g.HeaderHeight);
    line(tx(rowHeaders, false), g.HeaderHeight, tx(rowHeaders, false), foot);

    // EndRow lies past the table's rows only in a tile that holds the total row, and the rule goes
    // along that row's top.
    if (tile.EndRow > table.RowCount()) {
        // The total row's rule.
        const int y = g.HeaderHeight + (table.RowCount() - tile.FirstRow) * g.RowHeight;
        line(tx(0, false), y, right, y);
    }

    canvas.Brush().SetStyle(bsClear);
    canvas.Font().Assign(*Font());
    canvas.Font().SetColor(Font()->Color());
    const HDC dc = canvas.Handle();
    // A clip of its own for each cell would cost a page a path and a saved state for each: a
    // column that holds its texts prints whole, clipped to its width less the padding, and a text
    // whose ink stays within its row's height needs no clip of its own. A column MaxColumnWidth
    // cuts prints its cells row by row, each clipped, as the cuts they make are told in order.
    const int textTop = Y(g.HeaderHeight + CellPadding), textFoot = Y(foot - CellPadding);
    const TFontObject::TRealization& cellFont = canvas.Font().Handle()->Realization();
    const int textHeight = g.RowHeight - 2 * CellPadding;
    // Prints one text in its row, between two column edges less the padding. `held` says that the
    // caller already clips the width; the text then goes without a clip of its own, provided its
    // ink also fits the row's height.
    const auto text = [&](const QString& s, int x1, int x2, int r, unsigned align, bool held) {
        const int y = g.HeaderHeight + (r - tile.FirstRow) * g.RowHeight;
        RECT box { X(x1 + CellPadding), Y(y + CellPadding), X(x2 - CellPadding), Y(y + g.RowHeight - CellPadding) };
        if (held) {
            const QRectF ink = cellFont.InkBound(s);
            // The ink is measured from the baseline, and adding the ascent counts it from the top
            // of the text. With an ascent of 11, ink from -9 to 3 lies at 2 to 14, which fits a
            // text height of 14. Ink that reaches further is clipped after all, or it would run
            // into the next row.
            held = ink.isEmpty() || (ink.top() + cellFont.Ascent >= 0 && ink.bottom() + cellFont.Ascent <= textHeight);
        }
        // DT_NOPREFIX prints an ampersand in the data as it is instead of taking it for an
        // underline mark.
        DrawText(dc, s, int(s.size()), box, align | DT_NOPREFIX | (held ? DT_NOCLIP : 0u));
    };
    // Prints one column's texts from top to bottom under a single clip. The guard is held in an
    // optional outside the block, so the clip lasts until the last row is printed and is then
    // undone.
    const auto column = [&](int x1, int x2, const auto& textOf, unsigned align) {
        std::optional<TPainterGuard> clip;
        if (dc && dc->Painter()) {
            clip.emplace(*dc->Painter());
            dc->Painter()->setClipRect(
                QRect(X(x1 + CellPadding), textTop, X(x2 - CellPadding) - X(x1 + CellPadding), textFoot - textTop), Qt::IntersectClip);
        }
        for (int r = tile.FirstRow; r < tile.EndRow; ++r)
            if (const QString s = textOf(r); !s.isEmpty())
                text(s, x1, x2, r, align, true);
    };
    // The row headers: an outer level's value only where it changes, and atop each page.
    const int levels = int(g.RowHeaderWidths.size());
    // The step adds the current level's width to x before it moves on to the next level.
    for (int l = 0, x = 0; l < levels; x += g.RowHeaderWidths[l++]) {
        column(tx(x, false), tx(x + g.RowHeaderWidths[l], false),
            [&](int r) {
                if (r >= table.RowCount())
                    return l == 0 ? QString::fromLatin1(TotalText) : QString();
                // The innermost level is printed on every row, and the tile's first row shows all
                // levels, so that a page can be read by itself.
                bool repeat = r > tile.FirstRow && l + 1 < levels;
                // Outer levels are compared as well as this one. When (2023, North, A) is followed
                // by (2024, North, A), "North" is printed again, since it now belongs to another
                // year.
                for (int k = 0; repeat && k <= l; ++k)
                    repeat = TCrossTable::Compare(table.RowKey(r)[k], table.RowKey(r - 1)[k]) == 0;
                return repeat ? QString() : CellText(table.RowKey(r)[l], false);
            },
            DT_LEFT);
    }
    // The cells, right-aligned; the total row and column last.
    const auto cell = [&](int r, int c) -> const QString& { return g.Text(table, r, c); };
    QList<int> cut;
    for (int c = tile.FirstColumn; c < tile.EndColumn; ++c) {
        const int cx = tx(g.ColumnLeft(c), true);
        // A column exactly as wide as its longest text plus padding still holds it. Columns
        // narrowed by MaxColumnWidth are set aside for the loop below.
        if (g.WidestCells[c] + 2 * CellPadding <= g.ColumnWidths[c])
            column(cx, cx + g.ColumnWidths[c], [&](int r) { return cell(r, c); }, DT_RIGHT);
        else
            cut.append(c);
    }
    for (int r = tile.FirstRow; r < tile.EndRow && !cut.isEmpty(); ++r)
        for (int c : cut)
            if (const QString s = cell(r, c); !s.isEmpty()) {
                const int cx = tx(g.ColumnLeft(c), true);
                text(s, cx, cx + g.ColumnWidths[c], r, DT_RIGHT, false);
            }
    PrintFrame(RECT { X(0), Y(0), X(tile.Width), Y(tile.Height) });
}

// Draws a sample without calling Table() or Geometry(), so the component can be shown with no data
// set and with unfinished properties that would make those throw.
void TQRCrossTab::Paint()
{
    // While editing there are no records: sample columns under headers turned as they will print.
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
    // Splitting an empty string still gives one empty part, so first() is valid even when no
    // fields are set. Of several fields only the first names the sample columns.
    const QString field = FColumnFields.split(u',').first().trimmed();
    QStringList captions;
    QList<THeaderPlace> places;
    int header = 0;
    for (int i = 1; i <= SampleColumns; ++i) {
        captions.append(QStringLiteral("%1 %2").arg(field.isEmpty() ? QStringLiteral("Column") : field).arg(i));
        places.append(PlaceHeader(captions.last()));
        header = std::max(header, places.last().Box.height());
    }
    // The row headers get a third of the width but no more than 80: a width of 180 gives 60, one
    // of 300 gives 80.
    const int rowHeaders = std::min(Width() / 3, 80), rowHeight = 14;
    int x = rowHeaders;
    canvas.Brush().SetStyle(bsClear);
    for (int i = 0; i < SampleColumns; ++i) {
        const THeaderPlace& place = places[i];
        const int width = std::max({ place.Footprint, FMinColumnWidth, 24 });
        // The same centring as in Geometry(), so the sample headers stand over their columns as
        // the printed ones do.
        const int left = x + (width - place.Footprint) / 2 - place.Lo;
        const RECT box { left, header - place.Box.height(), left + place.Box.width(), header };
        TSkewline& label = HeaderLabel();
        SetHeaderText(label, captions[i]);
        // Draws through the label onto this component's own canvas; its Print(), used by
        // PrintTile(), is for the report's page.
        label.DrawRotatedCaption(canvas, box, label.DrawnText());
        x += width;
        canvas.Pen().SetColor(clGray);
        canvas.Pen().SetWidth(1);
        const QPoint points[2] = { QPoint(x, header), QPoint(x, Height()) };
        canvas.Polyline(points);
    }
    canvas.Pen().SetColor(clGray);
    for (int y = header; y < Height(); y += rowHeight) {
        const QPoint points[2] = { QPoint(0, y), QPoint(x, y) };
        canvas.Polyline(points);
    }
    canvas.Font().Assign(*Font());
    const HDC dc = canvas.Handle();
    const QString rows = FRowFields.isEmpty() ? QStringLiteral("RowFields") : FRowFields;
    RECT r { 2, header + 1, rowHeaders - 2, header + rowHeight };
    DrawText(dc, rows, int(rows.size()), r, DT_LEFT | DT_NOPREFIX);
    PaintCorners();
}

// Adds this class's properties to the inherited list. HeaderFont is a single entry here; its
// color, height, name and style are read and written in StoredValues().
TPublishedList TQRCrossTab::Published() const
{
    TPublishedList list = TQRPrintable::Published();
    list.insert(list.end(),
        {
            { "RowFields", TStoreRule::WhenNotEmpty },
            { "ColumnFields", TStoreRule::WhenNotEmpty },
            { "ValueField", TStoreRule::WhenNotEmpty },
            { "Aggregate", TStoreRule::Always },
            { "Format", TStoreRule::WhenNotEmpty },
            { "HeaderAngle", TStoreRule::Always },
            { "HeaderWrap", TStoreRule::Always },
            { "HeaderLines", TStoreRule::Always },
            { "RowTotals", TStoreRule::Always },
            { "ColumnTotals", TStoreRule::Always },
            { "ColumnsAsFound", TStoreRule::Always },
            { "MinColumnWidth", TStoreRule::Always },
            { "MaxColumnWidth", TStoreRule::Always },
            { "AcrossThenDown", TStoreRule::Always },
            { "HeaderFont", TStoreRule::Always },
        });
    return list;
}

const TStoredTable& TQRCrossTab::StoredValues() const
{
    using T = TQRCrossTab;
    // Built once and shared by all instances, so the functions take the component as an argument
    // instead of capturing one. A setter returns false to refuse a value and then leaves the font
    // as it was.
    static const TStoredTable table = Extended(TQRPrintable::StoredValues(),
        {
            StoredValue<T>("HeaderFont.Color", [](const T& c) -> QVariant { return ColorToString(c.FHeaderFont.Color()); },
                [](T& c, const QVariant& v) {
                    TColor color;
                    if (!StringToColor(v.toString(), color))
                        return false;
                    c.FHeaderFont.SetColor(color);
                    return true;
                }),
            StoredValue<T>("HeaderFont.Height", [](const T& c) -> QVariant { return c.FHeaderFont.Height(); },
                [](T& c, const QVariant& v) {
                    // Negative heights are within the range too. A value that gives no int in the
                    // range is refused.
                    const auto height = StoredInt(v, -TFont::MaxHeight, TFont::MaxHeight);
                    if (height)
                        c.FHeaderFont.SetHeight(*height);
                    return height.has_value();
                }),
            StoredValue<T>("HeaderFont.Name", [](const T& c) -> QVariant { return c.FHeaderFont.Name(); },
                [](T& c, const QVariant& v) {
                    c.FHeaderFont.SetName(v.toString());
                    return true;
                }),
            StoredValue<T>("HeaderFont.Style",
                [](const T& c) -> QVariant {
                    // Styles are stored as the enum's key names joined by "|", so the stored text
                    // does not depend on their numeric values.
                    return QString::fromLatin1(QMetaEnum::fromType<TFontStyles>().valueToKeys(int(c.FHeaderFont.Style())));
                },
                [](T& c, const QVariant& v) {
                    bool ok = true;
                    const QString text = v.toString();
                    // An empty text means no style and becomes 0 without a lookup, so a plain font
                    // can be read back. With an unknown key ok turns false and the style stays
                    // unchanged.
                    const int keys = text.isEmpty() ? 0 : QMetaEnum::fromType<TFontStyles>().keysToValue(text.toLatin1(), &ok);
                    if (ok)
                        c.FHeaderFont.SetStyle(TFontStyles(keys));
                    return ok;
                }),
        });
    return table;
}
