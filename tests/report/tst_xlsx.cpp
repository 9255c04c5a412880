// SPDX-License-Identifier: MIT
// Reports as XLSX workbooks, read back by a reader that is not ours (openpyxl): cells, their types
// and number formats, rotations, frozen rows, merged cells, totals as formulas with their values.
#include <Skewline/QRCrossTab.h>
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/outputs/Xlsx.h>

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace Platform;

namespace {

// What openpyxl reads of the first sheet, as JSON: each cell that holds something (its value, its
// stored value where it is a formula, type, number format, rotation, font, alignment), the merged
// ranges, the frozen cell, the print titles, header and footer, the rows' heights and columns' widths.
// A total's formula is worked out again here, over the cells it names, so that "stays right" is
// checked by a reader that is not ours.
constexpr char Reader[] = R"PY(
import json, re, sys, datetime, openpyxl
path = sys.argv[1]
ws = openpyxl.load_workbook(path).worksheets[0]
stored = openpyxl.load_workbook(path, data_only=True).worksheets[0]
def plain(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v
def numbers(ref):
    out = []
    for part in ref.split(','):
        cells = ws[part] if ':' in part else ((ws[part],),)
        for row in cells:
            for c in row:
                out.append(c.value)
    return out
def evaluate(formula):
    m = re.fullmatch(r'=(SUM|COUNTA|MIN|MAX|AVERAGE)\((.*)\)', formula)
    if not m:
        return None
    values = numbers(m.group(2))
    nums = [v for v in values if isinstance(v, (int, float)) and not isinstance(v, bool)]
    f = m.group(1)
    if f == 'SUM': return sum(nums)
    if f == 'COUNTA': return len([v for v in values if v is not None])
    if f == 'MIN': return min(nums)
    if f == 'MAX': return max(nums)
    return sum(nums) / len(nums)
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        cell = {'v': plain(v), 'type': type(v).__name__, 't': c.data_type, 'format': c.number_format,
                'rotation': c.alignment.textRotation or 0, 'wrap': bool(c.alignment.wrap_text),
                'h': c.alignment.horizontal, 'vert': c.alignment.vertical, 'bold': bool(c.font.b),
                'font': c.font.name, 'size': c.font.sz,
                'color': c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None,
                'bottom': c.border.bottom.style}
        if isinstance(v, str) and v.startswith('='):
            cell['stored'] = plain(stored[c.coordinate].value)
            cell['evaluated'] = evaluate(v)
        cells[c.coordinate] = cell
out = {'cells': cells, 'merged': sorted(str(r) for r in ws.merged_cells.ranges), 'freeze': ws.freeze_panes,
       'titles': ws.print_title_rows, 'name': ws.title,
       'header': [ws.oddHeader.left.text, ws.oddHeader.center.text, ws.oddHeader.right.text],
       'footer': [ws.oddFooter.left.text, ws.oddFooter.center.text, ws.oddFooter.right.text],
       'widths': {k: d.width for k, d in ws.column_dimensions.items()},
       'heights': {str(k): d.height for k, d in ws.row_dimensions.items() if d.height is not None},
       'rows': ws.max_row, 'columns': ws.max_column,
       'paper': ws.page_setup.paperSize, 'orientation': ws.page_setup.orientation, 'fit': bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
       'fitWidth': ws.page_setup.fitToWidth,
       'fitHeight': ws.page_setup.fitToHeight, 'left': ws.page_margins.left, 'top': ws.page_margins.top}
print(json.dumps(out, default=str))
)PY";

// Runs the script above with the path as sys.argv[1] and parses the JSON it prints. A Python that
// does not start, runs for over 60 seconds or exits non-zero gives an empty object, with its
// standard error in the test log. Callers should check isEmpty() first: a lookup in an empty
// object just gives undefined values, and the failures that follow would point at the cells and
// not at the reader.
QJsonObject ReadBack(const QString& path)
{
    QProcess python;
    python.start("/usr/bin/python3", { "-c", Reader, path });
    // waitForFinished() is false both for a process that could not start and for one still running
    // when the time is up, so the exit code is looked at just for a process that has ended.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    // Output that is not JSON parses to a null document, whose object() is empty as well, so
    // callers see it as they see a failed run.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The report written as a workbook into path through a device, as a program writes one, and read
// back by openpyxl; empty where either fails.
QJsonObject WrittenAndReadBack(TQuickRep& report, const QString& path)
{
    {
        // The inner scope closes the file, and so flushes it, before Python opens the same path.
        // Without it openpyxl could meet a zip archive whose tail is still in the buffer.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        Xlsx::WriteReport(report, file);
    }
    return ReadBack(path);
}

// The rotation a cell shows: the file keeps -1 to -90 as 91 to 180.
int Rotation(const QJsonObject& cell)
{
    // Turns the stored value back into degrees from -90 to 90: 150 in the file is 90 - 150 = -60,
    // and 180 is -90. Values up to 90 pass through as they are. The result can be compared with
    // what Xlsx::CellRotation() gives for the angle that was set.
    const int raw = cell["rotation"].toInt();
    return raw > 90 && raw <= 180 ? 90 - raw : raw;
}

// Makes a sheet cell by hand, placed by its left edge and width, which decide the grid columns it
// falls in. Top 5 and height 40 keep it inside the height of 50 that Band() gives. For a total,
// value is the result to be stored and field names the values it adds up, which may stand in
// another column.
TSheetCell Cell(double left, double width, const QVariant& value, const QString& field = {}, const QString& format = {},
    TQRTotal total = qrtNone)
{
    TSheetCell cell;
    cell.Rect = QRectF(left, 5, width, 40);
    cell.Value = value;
    cell.Field = field;
    cell.Format = format;
    cell.Total = total;
    return cell;
}

// Makes a band of the cells given. The group name ties a group's header to its footer; bands
// outside a group leave it empty. A caller that needs another height or a frame sets it on the
// result.
TSheetBand Band(const QString& name, TQRBandType type, const QList<TSheetCell>& cells, const QString& group = {})
{
    TSheetBand band;
    band.Name = name;
    band.Type = type;
    band.Height = 50;
    band.Cells = cells;
    band.Group = group;
    return band;
}

// Returns void because QVERIFY leaves its function with a bare return. A file that cannot be
// opened is thus recorded as a failure here, but the calling test carries on until its own check
// of what ReadBack() gives.
void Write(const TSheet& sheet, const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Xlsx::WriteSheet(sheet, file);
}

// Takes the PDF's text from pdftotext: -raw keeps the order of the content stream and "-" sends it
// to standard output. A failed run is not reported here but gives an empty text, which makes the
// comparisons of its callers fail.
QString PdfText(const QString& pdf)
{
    QProcess text;
    text.start("pdftotext", { "-raw", pdf, "-" });
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// A cell's value as a number format of ours shows it: "#,##0", "#,##0.0", "0.00", General.
QString Shown(const QJsonObject& cell)
{
    // A formula's own value is its text, such as =SUM(B3:B5), so the stored result is taken where
    // there is one: that is the number a reader of the sheet sees.
    const QJsonValue value = cell.contains("stored") ? cell["stored"] : cell["v"];
    if (!value.isDouble())
        return value.toVariant().toString();
    const QString format = cell["format"].toString();
    // Group 1 says whether thousands are grouped, and the length of group 3 is the count of
    // decimals. "#,##0.0" shows 1234.5 as 1,234.5, while "0.00" shows it as 1234.50. The match may
    // begin anywhere, so a quoted prefix before the digits does not disturb it.
    const QRegularExpressionMatch digits = QRegularExpression(R"((#,##)?0(\.(0+))?)").match(format);
    if (!digits.hasMatch() || format == "General")
        return QLocale::c().toString(value.toDouble(), 'g', 15);
    QLocale c = QLocale::c();
    // The grouping option is set in both cases, so that the result follows the cell's format and
    // not the default of the C locale.
    c.setNumberOptions(digits.captured(1).isEmpty() ? QLocale::OmitGroupSeparator : QLocale::NumberOptions());
    return c.toString(value.toDouble(), 'f', int(digits.captured(3).size()));
}

// A sheet cell's name: column from 0, row from 1.
QString CellName(int column, int row)
{
    // Column letters count in base 26 without a zero, hence the c - 1 in each step. Column 0 gives
    // A and 25 gives Z. Column 37 starts as c = 38: 37 % 26 = 11 gives L, then 37 / 26 = 1 gives A
    // in front, so the name is AL.
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name + QString::number(row);
}

// The sheet row (from 1) whose first column holds text; 0 when none does.
int RowHolding(const QJsonObject& cells, const QString& text)
{
    // The pattern keeps to column A, so AA1 is passed over. Keys of a QJsonObject come in text
    // order, with A10 before A2, so for a text that stands in several rows the row returned need
    // not be the topmost. Callers look for texts that occur once in the column. Rows count from 1,
    // which leaves 0 free to mean not found.
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (QRegularExpression("^A[0-9]+$").match(it.key()).hasMatch() && it.value().toObject()["v"].toString() == text)
            return it.key().mid(1).toInt();
    return 0;
}

// A column's width in pixels, from the width in characters the file keeps (7 pixels each).
int ColumnPixels(double width) { return int(std::lround(width * 7)); }

} // namespace

// Each private slot is run by Qt Test as a test of its own, and a slot named with _data fills the
// table of rows for the slot of the same name. Sheets are either built by hand as a TSheet, which
// fixes the exact cells, or come from a report that is run. The example forms and the render tool
// are given by macros of the build, and the tests under #ifdef exist just where their macro is
// defined.
class TestXlsx : public QObject {
    Q_OBJECT

private slots:
    // Angles run counter-clockwise through a full turn, but a cell can turn its text from -90 to
    // 90 only. Angles past 90 and short of 270 are taken back by half a turn, which keeps the line
    // of the text: 135 - 180 = -45 and 269 - 180 = 89. From 270 on a whole turn is taken off: 270
    // - 360 = -90. The rows 269 and 270 stand on the two sides of that step.
    void rotation_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("rotation");
        QTest::newRow("level") << 0 << 0;
        QTest::newRow("up a little") << 30 << 30;
        QTest::newRow("straight up") << 90 << 90;
        QTest::newRow("past up: read along the same line") << 135 << -45;
        QTest::newRow("upside down reads level") << 180 << 0;
        QTest::newRow("just before down") << 269 << 89;
        QTest::newRow("straight down") << 270 << -90;
        QTest::newRow("down a little") << 300 << -60;
        QTest::newRow("a degree short of a turn") << 359 << -1;
        QTest::newRow("a full turn") << 360 << 0;
    }
    void rotation()
    {
        QFETCH(int, angle);
        QFETCH(int, rotation);
        QCOMPARE(Xlsx::CellRotation(angle), rotation);
    }

    // The value's type decides how a format is read: a number's pattern keeps its digits and has
    // its literal text quoted, while a date's pattern is translated from Qt's letters. Qt tells
    // months (MM) from minutes (mm) by case; a sheet format writes both as m and tells them apart
    // by the hours beside them, so "hh:mm" may stay as it is while "MMM" becomes "mmm".
    void numberFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("sheetFormat");
        QTest::newRow("grouped") << "#,##0" << QVariant(1234) << "#,##0";
        QTest::newRow("decimals") << "0.00" << QVariant(1.5) << "0.00";
        QTest::newRow("optional decimals") << "#,##0.0#" << QVariant(1.5) << "#,##0.0#";
        QTest::newRow("text before") << "$#,##0.00" << QVariant(2.5) << "\"$\"#,##0.00";
        QTest::newRow("text after") << "0 kg" << QVariant(3) << "0\" kg\"";
        // An empty format has three answers in this table, by the value: General for a number, and
        // two ISO patterns for a date without and with a time.
        QTest::newRow("none: general") << "" << QVariant(3) << "General";
        QTest::newRow("date") << "dd.MM.yyyy" << QVariant(QDate(2024, 3, 1)) << "dd.mm.yyyy";
        QTest::newRow("date and time") << "d MMM yyyy hh:mm" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(14, 5))) << "d mmm yyyy hh:mm";
        QTest::newRow("quoted text") << "'week of' d MMMM" << QVariant(QDate(2024, 3, 1)) << "\"week of\" d mmmm";
        QTest::newRow("12-hour clock") << "h:mm AP" << QVariant(QTime(14, 5)) << "h:mm AM/PM";
        QTest::newRow("no format: ISO date") << "" << QVariant(QDate(2024, 3, 1)) << "yyyy-mm-dd";
        QTest::newRow("no format: ISO date and time") << "" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(1, 2))) << "yyyy-mm-dd hh:mm:ss";
    }
    void numberFormat()
    {
        QFETCH(QString, format);
        QFETCH(QVariant, value);
        QFETCH(QString, sheetFormat);
        QCOMPARE(Xlsx::NumberFormat(format, value), sheetFormat);
    }

    // A sheet built here, written and read back: each value keeps its type and format, the column
    // header is frozen and repeated, a cell over several columns is merged, totals are formulas
    // over their group's rows only, each with the value it adds up to.
    void sheetReadBack()
    {
        TSheet sheet;
        // The name holds a colon and a slash, which a worksheet's name may not contain, so that
        // the replacement is tried as well.
        sheet.Name = "Sales: 2024/25";
        sheet.Title = "Sales";
        // Sheet header codes: &L, &C and &R open the left, centre and right part, && is a literal
        // ampersand, and &P and &N are the page and the number of pages, which the spreadsheet
        // fills in when it prints.
        sheet.Header = "&LSales && costs&RPage &P of &N";
        sheet.Footer = "&CPrinted";
        // Six captions, each 100 wide and side by side, make the six grid columns A to F. The
        // bands below use edges at multiples of 100, so they fall on the same grid without adding
        // a column.
        const QList<int> angles { 0, 30, 90, 135, 270, 300 };
        TSheetBand header = Band("Header", rbColumnHeader, {});
        header.Height = 200;
        for (int i = 0; i < angles.size(); ++i) {
            TSheetCell caption = Cell(100 * i, 100, QString("Angle %1").arg(angles[i]));
            caption.Angle = angles[i];
            // 190 from a top of 5 ends at 195, within the header's height of 200 set above.
            caption.Rect.setHeight(190);
            caption.Font.Bold = true;
            header.Cells.append(caption);
        }
        sheet.ColumnHeader = header;
        // The lefts 0, 100 and 200 put the note in column A, the amount in B and the date in C. An
        // invalid QVariant stands for a database NULL, in the amount of the second record and the
        // date of the third.
        auto detail = [](const QVariant& amount, const QVariant& when, const QString& note) {
            return Band("Detail", rbDetail,
                { Cell(0, 100, note, "note"), Cell(100, 100, amount, "amount", "#,##0.00"), Cell(200, 100, when, "when", "dd.MM.yyyy") });
        };
        // The group header's text spans the first three columns; the inner groups' totals sit in
        // the amount column as the grand total does, and are not counted in it twice.
        for (const QString& group : QStringList { "North", "South" }) {
            // 300 wide from the left edge, so the name covers columns A to C and has to come out
            // as a merged range.
            TSheetBand start = Band("GroupHeader", rbGroupHeader, { Cell(0, 300, group) }, "Group");
            sheet.Bands.append(start);
            const bool north = group == QLatin1String("North");
            sheet.Bands.append(detail(north ? 10.5 : 7.0, QDate(2024, 3, 1), "first"));
            sheet.Bands.append(detail(QVariant(), QDate(2024, 3, 2), "none"));
            sheet.Bands.append(detail(north ? 2.0 : 1.0, QVariant(), "last"));
            // The sum stands in column B under the amounts it adds: 10.5 + 2.0 = 12.5 for North
            // and 7.0 + 1.0 = 8.0 for South. The count stands in column C but names the field
            // "note", whose values are in A, so the formula has to find its cells by field and not
            // by its own place.
            sheet.Bands.append(Band("GroupFooter", rbGroupFooter,
                { Cell(100, 100, north ? 12.5 : 8.0, "amount", "#,##0.00", qrtSum), Cell(200, 100, 3, "note", "", qrtCount) },
                "Group"));
        }
        // Rows by now: 1 the captions, 2 to 6 North with its header and footer, 7 to 11 South, and
        // 12 this summary. Its three totals stand in A, B and C though they all work on the
        // amounts in B. The average is (10.5 + 2.0 + 7.0 + 1.0) / 4 = 5.125: the two NULL amounts
        // count neither in the sum nor in the divisor.
        sheet.Bands.append(Band("Summary", rbSummary,
            { Cell(0, 100, 1.0, "amount", "0.0", qrtMin), Cell(100, 100, 10.5, "amount", "0.0", qrtMax),
                Cell(200, 100, 5.125, "amount", "0.000", qrtAverage) }));

        QTemporaryDir dir;
        const QString path = dir.filePath("sheet.xlsx");
        Write(sheet, path);
        const QJsonObject book = ReadBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();

        // The colon and the slash each become a space, and the space that followed the colon
        // stays, hence two spaces after "Sales".
        QCOMPARE(book["name"].toString(), QString("Sales  2024 25"));
        QCOMPARE(book["columns"].toInt(), 6);
        for (int i = 0; i < angles.size(); ++i) {
            const QJsonObject caption = cells[QString(QChar(u'A' + i)) + "1"].toObject();
            QCOMPARE(caption["v"].toString(), QString("Angle %1").arg(angles[i]));
            QCOMPARE(Rotation(caption), Xlsx::CellRotation(angles[i]));
            QVERIFY(caption["bold"].toBool());
        }
        // A freeze at A2 keeps the rows above row 2 in view and no column. The print titles name
        // the same row, to be repeated on each printed page.
        QCOMPARE(book["freeze"].toString(), QString("A2"));
        QCOMPARE(book["titles"].toString(), QString("$1:$1"));
        // openpyxl takes off the codes that open the parts and gives left, centre and right as an
        // array of three. The other codes and the doubled ampersand stay in the text as the file
        // has them.
        QCOMPARE(book["header"].toArray().at(0).toString(), QString("Sales && costs"));
        QCOMPARE(book["header"].toArray().at(2).toString(), QString("Page &P of &N"));
        QCOMPARE(book["footer"].toArray().at(1).toString(), QString("Printed"));
        // Amount and date columns come first in the detail; the group header's text spans three
        // columns of the six the header's captions make.
        QVERIFY2(book["merged"].toArray().contains(QString("A2:B2")) || book["merged"].toArray().contains(QString("A2:C2")),
            qPrintable(QJsonDocument(book["merged"].toArray()).toJson()));
        QCOMPARE(cells["A2"].toObject()["v"].toString(), QString("North"));

        // B3 is the amount of North's first record. Data type "n" says that a number is stored and
        // not a text that looks like one.
        const QJsonObject amount = cells["B3"].toObject();
        QCOMPARE(amount["v"].toDouble(), 10.5);
        QCOMPARE(amount["t"].toString(), QString("n"));
        QCOMPARE(amount["format"].toString(), QString("#,##0.00"));
        // openpyxl reads a date cell as a datetime, so the ISO text has a midnight time although
        // the value was a plain QDate. That the time is not shown follows from the number format,
        // checked next.
        QCOMPARE(cells["C3"].toObject()["v"].toString(), QString("2024-03-01T00:00:00"));
        QCOMPARE(cells["C3"].toObject()["format"].toString(), QString("dd.mm.yyyy"));
        QCOMPARE(cells["A3"].toObject()["t"].toString(), QString("s"));
        // The reader leaves out cells without a value, so a NULL shows as an absent key. A zero or
        // an empty text written in its place would be found here.
        QVERIFY2(!cells.contains("B4"), "NULL is an empty cell");
        QVERIFY2(!cells.contains("C5"), "NULL is an empty cell");

        const QJsonObject northSum = cells["B6"].toObject();
        // The range covers North's three records, including the blank B4, which SUM skips. The
        // stored value is what a viewer shows before it recalculates; the evaluated one is worked
        // out by the Python script from the cells of the range. Both have to agree with 12.5.
        QCOMPARE(northSum["v"].toString(), QString("=SUM(B3:B5)"));
        QCOMPARE(northSum["stored"].toDouble(), 12.5);
        QCOMPARE(northSum["evaluated"].toDouble(), 12.5);
        QCOMPARE(cells["C6"].toObject()["v"].toString(), QString("=COUNTA(A3:A5)"));
        QCOMPARE(cells["C6"].toObject()["stored"].toDouble(), 3.0);
        QCOMPARE(cells["B11"].toObject()["v"].toString(), QString("=SUM(B8:B10)"));
        QCOMPARE(cells["B11"].toObject()["stored"].toDouble(), 8.0);
        // Two ranges, since the records of the two groups are not adjacent: rows 6 and 7 lie
        // between them. A single range B3:B10 would take in North's subtotal in B6. South's
        // subtotal in B11 is outside for the same reason.
        QCOMPARE(cells["A12"].toObject()["v"].toString(), QString("=MIN(B3:B5,B8:B10)"));
        QCOMPARE(cells["B12"].toObject()["v"].toString(), QString("=MAX(B3:B5,B8:B10)"));
        QCOMPARE(cells["C12"].toObject()["v"].toString(), QString("=AVERAGE(B3:B5,B8:B10)"));
        QCOMPARE(cells["C12"].toObject()["stored"].toDouble(), 5.125);
        QCOMPARE(cells["C12"].toObject()["evaluated"].toDouble(), 5.125);
        QCOMPARE(cells["C12"].toObject()["format"].toString(), QString("0.000"));
    }

    // A report built in code, over a model of typed values: captions turned at any angle and a
    // wrapped memo in the column header, a record's number, date, text and NULL in the detail.
    void typedValuesAndTurnedHeadersFromARun()
    {
        // The horizontal header labels are the field names that SetDataField() refers to below, so
        // the two lists have to agree.
        QStandardItemModel model(2, 4);
        model.setHorizontalHeaderLabels({ "name", "amount", "when", "note" });
        const QVariantList names { "Alder", "Birch" }, amounts { 1234.5, -2.25 };
        const QVariantList dates { QDate(2024, 3, 1), QDate(1999, 12, 31) };
        for (int r = 0; r < 2; ++r) {
            model.setData(model.index(r, 0), names[r]);
            model.setData(model.index(r, 1), amounts[r]);
            model.setData(model.index(r, 2), dates[r]);
            // An invalid QVariant makes the second record's note a NULL, to be found as the empty
            // cell D3.
            model.setData(model.index(r, 3), r == 0 ? QVariant("seen") : QVariant());
        }
        TQuickRep report;
        report.SetDataSet(&model);
        report.SetReportTitle("Trees");
        // The bands are made in printing order, and their fixed width of 700 leaves room for four
        // columns of 100.
        auto band = [&](TQRBandType type, int height) {
            auto* b = new TQRBand(&report);
            b->SetBandType(type);
            b->SetBounds(0, 0, 700, height);
            return b;
        };
        TQRBand* header = band(rbColumnHeader, 90);
        const QList<int> angles { 0, 135, 300 };
        for (int i = 0; i < angles.size(); ++i) {
            auto* caption = new TSkewline(header);
            caption->SetAutoSize(false);
            // Lefts of 10, 110 and 210 with a width of 90 are used again by the detail's fields
            // further down, so captions and values share grid columns A to C. The memo at 310
            // takes D in the same way. Moving one of them without its partner would give the sheet
            // extra columns.
            caption->SetBounds(10 + 100 * i, 2, 90, 80);
            caption->SetCaption(QString("At %1").arg(angles[i]));
            caption->SetEscapement(angles[i]);
        }
        auto* memo = new TSkewlineMemo(header);
        memo->SetAutoSize(false);
        memo->SetBounds(310, 2, 90, 80);
        // Two lines of one memo have to arrive as a single cell with a line feed between them,
        // which a spreadsheet shows as two lines only where wrapping is on; both are checked
        // below.
        memo->SetLines({ "Noted", "by hand" });
        memo->SetEscapement(90);
        TQRBand* detail = band(rbDetail, 20);
        const QStringList fields { "name", "amount", "when", "note" };
        const QStringList formats { "", "$#,##0.00", "dd.MM.yyyy", "" };
        for (int i = 0; i < fields.size(); ++i) {
            auto* text = new TQRDBText(detail);
            text->SetAutoSize(false);
            // The same lefts and widths as the captions and the memo of the header, so that each
            // field falls under its heading.
            text->SetBounds(10 + 100 * i, 2, 90, 15);
            text->SetDataField(fields[i]);
            text->SetFormat(formats[i]);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("trees.xlsx");
        // Writing runs the report over the model, so model and report both have to be complete by
        // this line.
        const QJsonObject book = WrittenAndReadBack(report, path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        QCOMPARE(book["name"].toString(), QString("Trees"));
        QCOMPARE(book["freeze"].toString(), QString("A2"));
        for (int i = 0; i < angles.size(); ++i) {
            const QJsonObject caption = cells[QString(QChar(u'A' + i)) + "1"].toObject();
            QCOMPARE(caption["v"].toString(), QString("At %1").arg(angles[i]));
            QCOMPARE(Rotation(caption), Xlsx::CellRotation(angles[i]));
        }
        const QJsonObject noted = cells["D1"].toObject();
        QCOMPARE(noted["v"].toString(), QString("Noted\nby hand"));
        QVERIFY2(noted["wrap"].toBool(), "a memo's lines are one wrapped cell");
        QCOMPARE(Rotation(noted), 90);

        QCOMPARE(cells["A2"].toObject()["v"].toString(), QString("Alder"));
        QCOMPARE(cells["A2"].toObject()["t"].toString(), QString("s"));
        QCOMPARE(cells["B2"].toObject()["v"].toDouble(), 1234.5);
        QCOMPARE(cells["B2"].toObject()["t"].toString(), QString("n"));
        // The dollar sign is literal text and is quoted in the sheet's format, while the cell
        // itself keeps the bare number 1234.5. The amount can thus still be added up.
        QCOMPARE(cells["B2"].toObject()["format"].toString(), QString("\"$\"#,##0.00"));
        QCOMPARE(cells["B3"].toObject()["v"].toDouble(), -2.25);
        // The type name is Python's own for the value that openpyxl returns. A date written as
        // text would be "str" here, even if it looked the same on screen.
        QCOMPARE(cells["C2"].toObject()["type"].toString(), QString("datetime"));
        QCOMPARE(cells["C2"].toObject()["v"].toString(), QString("2024-03-01T00:00:00"));
        QCOMPARE(cells["C3"].toObject()["v"].toString(), QString("1999-12-31T00:00:00"));
        QCOMPARE(cells["C3"].toObject()["format"].toString(), QString("dd.mm.yyyy"));
        QCOMPARE(cells["D2"].toObject()["v"].toString(), QString("seen"));
        QVERIFY2(!cells.contains("D3"), "NULL is an empty cell");
        // One header row and two records. A trailing row written without values could raise this
        // count.
        QCOMPARE(book["rows"].toInt(), 3);
    }

    // A print handler's text is what the cell holds, for a field and for a plain label, on every
    // record, while a label beside it with no handler keeps its value and type.
    void printHandlersTextInTheCells()
    {
        // Amounts of 10, 20 and 30 under the one field name "amount", which two of the three
        // printables below show.
        QStandardItemModel model(3, 1);
        model.setHorizontalHeaderLabels({ "amount" });
        for (int r = 0; r < 3; ++r)
            model.setData(model.index(r, 0), 10 * (r + 1));
        TQuickRep report;
        report.SetDataSet(&model);
        auto* detail = new TQRBand(&report);
        detail->SetBandType(rbDetail);
        detail->SetBounds(0, 0, 700, 20);
        // Two printables on the same field, one with a handler and one without, let the test
        // compare them within one row: column A has to become text and column B has to stay a
        // number.
        auto* handled = new TQRDBText(detail);
        handled->SetAutoSize(false);
        handled->SetBounds(10, 2, 90, 15);
        handled->SetDataField("amount");
        auto* plain = new TQRDBText(detail);
        plain->SetAutoSize(false);
        plain->SetBounds(110, 2, 90, 15);
        plain->SetDataField("amount");
        auto* label = new TQRLabel(detail);
        label->SetAutoSize(false);
        label->SetBounds(210, 2, 90, 15);
        label->SetCaption("row");
        // Counts the calls of the label's handler. It is captured by reference, so its final value
        // can be used after the report has run.
        int prints = 0;
        // The handler gets the text by reference and changes it in place, so what it leaves there
        // is what the cell has to hold: "n=10" for the first record.
        QObject::connect(handled, &TQRCustomLabel::OnPrint, [](QObject*, QString& value) { value = "n=" + value; });
        QObject::connect(label, &TQRCustomLabel::OnPrint, [&prints](QObject*, QString& value) { value = QString("row %1").arg(++prints); });
        QTemporaryDir dir;
        const QString path = dir.filePath("handled.xlsx");
        const QJsonObject book = WrittenAndReadBack(report, path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        // There is no column header here, so the records start in row 1.
        QCOMPARE(book["rows"].toInt(), 3);
        for (int r = 0; r < 3; ++r) {
            const QString row = QString::number(r + 1);
            QCOMPARE(cells["A" + row].toObject()["v"].toString(), QString("n=%1").arg(10 * (r + 1)));
            QCOMPARE(cells["B" + row].toObject()["t"].toString(), QString("n"));
            QCOMPARE(cells["B" + row].toObject()["v"].toDouble(), 10.0 * (r + 1));
            // The expected numbers are counted back from the last call: after 3 calls they are 1,
            // 2 and 3, after 6 they would be 4, 5 and 6. The test thus asks that the last three
            // calls belong to the three rows in order, and does not fix how often a handler is
            // called before them.
            QCOMPARE(cells["C" + row].toObject()["v"].toString(), QString("row %1").arg(prints - 2 + r));
        }
    }

    // The column-headers example as a spreadsheet user gets it: a frozen row of turned month
    // captions over typed values, a region's totals as formulas over its stores, the same as the
    // database's sums.
    void columnHeadersExample()
    {
        // An empty path, which ExampleSheet() gives when the example has no report, leads to an
        // empty object here and is caught by the next check.
        const QJsonObject book = ReadBack(ExampleSheet());
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        QCOMPARE(book["freeze"].toString(), QString("A2"));
        QCOMPARE(book["titles"].toString(), QString("$1:$1"));
        QCOMPARE(book["header"].toArray().at(1).toString(), QString("Units sold by store and month, 2024"));
        QCOMPARE(book["footer"].toArray().at(0).toString(), QString("Units sold by store and month"));
        QCOMPARE(book["footer"].toArray().at(2).toString(), QString("Page &P of &N"));
        // Printed on the report's Letter paper and margins, as wide as one page.
        QCOMPARE(book["paper"].toVariant().toString(), QString("1"));
        // Margins below are in inches, as a workbook keeps them.
        QCOMPARE(book["orientation"].toString(), QString("portrait"));
        QCOMPARE(book["left"].toDouble(), 0.6);
        QCOMPARE(book["top"].toDouble(), 0.6);
        QVERIFY(book["fit"].toBool());
        // One page across is what a sheet means when it leaves the attribute out, so a null passes
        // as well as an explicit 1. A height of 0, checked next, puts no bound on the number of
        // pages down.
        QVERIFY2(book["fitWidth"].isNull() || book["fitWidth"].toVariant().toString() == "1", "one page wide");
        QCOMPARE(book["fitHeight"].toVariant().toString(), QString("0"));

        // The header row: "Store" level, every month turned up, one column each, in order.
        const QStringList months { "January", "February", "March", "April", "May", "June", "July", "August", "September",
            "October", "November", "December", "Year" };
        // Maps each caption to its column letter, so that the checks below find values by the
        // month they belong to and not by a fixed column.
        QHash<QString, QString> columnOf;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // Keeps the cells of row 1 in columns with one letter: A1 passes, and A11 ends in 1
            // too but is refused because "11" is not "1". The 14 captions fit in A to N, so one
            // letter is enough for the column as well.
            if (!it.key().endsWith(u'1') || it.key().mid(1) != "1")
                continue;
            const QJsonObject cell = it.value().toObject();
            columnOf.insert(cell["v"].toString(), it.key().left(1));
            QCOMPARE(Rotation(cell), cell["v"].toString() == "Store" ? 0 : 90);
        }
        QVERIFY2(columnOf.contains("Store"), qPrintable(columnOf.keys().join(',')));
        QString previous = columnOf["Store"];
        for (const QString& month : months) {
            QVERIFY2(columnOf.contains(month), qPrintable(month));
            // Single letters compare as the columns stand. The check would not carry over to
            // columns past Z, since "AA" sorts before "B".
            QVERIFY2(columnOf[month] > previous, qPrintable(month + " stands right of the one before"));
            previous = columnOf[month];
        }

        // Values typed under their captions; each region's totals are sums over its stores only,
        // and match the database's.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "expected");
        // The connection has a name of its own, which keeps it apart from the default connection
        // and from those of other tests. The database is the file that lies beside the example
        // form.
        db.setDatabaseName(QFileInfo(SKEWLINE_EXAMPLE).dir().filePath("sales.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The columns are: 0 region, 1 January's sum, 2 December's sum, 3 the whole year's sum, 4
        // the number of stores. The order by region matters: the loop below walks down the sheet
        // once and expects the regions in the same order.
        QVERIFY(query.exec("SELECT region, SUM(m01), SUM(m12), SUM(m01 + m02 + m03 + m04 + m05 + m06 + m07 + m08 + m09 + m10 + "
                           "m11 + m12), COUNT(*) FROM sales GROUP BY region ORDER BY region"));
        int regions = 0;
        int stores = 0;
        const QString january = columnOf["January"];
        const QString december = columnOf["December"];
        const QString year = columnOf["Year"];
        // The pattern accepts a single range within January's column and captures its first and
        // last row. A formula that joined two ranges, or reached into another column, would not
        // match.
        const QRegularExpression sum(QString(R"(^=SUM\(%1(\d+):%1(\d+)\)$)").arg(january));
        // Starts below the header row and is kept from one region to the next, so the sheet is
        // walked through once.
        int row = 2;
        while (query.next()) {
            // The region's sum of January: the first formula below the previous one.
            QJsonObject total;
            // Stops at the next sum in January's column. Should none be left, total is no formula
            // when the loop ends, and the match below fails with its text in the message.
            for (; row <= book["rows"].toInt(); ++row) {
                total = cells[january + QString::number(row)].toObject();
                if (total["v"].toString().startsWith("=SUM"))
                    break;
            }
            const QRegularExpressionMatch range = sum.match(total["v"].toString());
            QVERIFY2(range.hasMatch(), qPrintable(total["v"].toString()));
            // Both ends of the range are included: rows 3 to 7 would be 7 - 3 + 1 = 5 stores. A
            // range that took in a header or another region's row would not agree with the
            // database's count.
            QCOMPARE(range.captured(2).toInt() - range.captured(1).toInt() + 1, query.value(4).toInt());
            QCOMPARE(total["stored"].toDouble(), query.value(1).toDouble());
            // Stored and evaluated are compared with the database separately: the first shows that
            // the report added up correctly, the second that the formula names the right cells.
            QCOMPARE(total["evaluated"].toDouble(), query.value(1).toDouble());
            QCOMPARE(total["format"].toString(), QString("#,##0"));
            QCOMPARE(cells[december + QString::number(row)].toObject()["stored"].toDouble(), query.value(2).toDouble());
            QCOMPARE(cells[year + QString::number(row)].toObject()["stored"].toDouble(), query.value(3).toDouble());
            // The first store's cell in the region, found through the range just captured. It
            // shows that the formula rests on numbers, with the format and alignment of the
            // report's field.
            const QJsonObject first = cells[january + range.captured(1)].toObject();
            QCOMPARE(first["t"].toString(), QString("n"));
            QCOMPARE(first["format"].toString(), QString("#,##0"));
            QCOMPARE(first["h"].toString(), QString("right"));
            ++regions;
            stores += query.value(4).toInt();
            // Steps past the sum just checked; otherwise the next region would find the same
            // formula again.
            ++row;
        }
        QCOMPARE(regions, 4);
        // The summary's count of stores and its average a year: formulas over every store's row.
        bool counted = false;
        // The two formulas are searched for over the whole sheet, so the test does not depend on
        // where the summary band puts them. The flags make sure that they were found, since a loop
        // that meets neither would otherwise pass.
        bool averaged = false;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QJsonObject cell = it.value().toObject();
            const QString formula = cell["v"].toString();
            if (formula.startsWith("=COUNTA(")) {
                QCOMPARE(cell["stored"].toDouble(), double(stores));
                QCOMPARE(cell["evaluated"].toDouble(), double(stores));
                counted = true;
            } else if (formula.startsWith("=AVERAGE(")) {
                // A small tolerance, because the two averages are computed separately and may
                // differ in the last bits of a double.
                QVERIFY(qAbs(cell["stored"].toDouble() - cell["evaluated"].toDouble()) < 1e-9);
                QCOMPARE(cell["format"].toString(), QString("#,##0.0"));
                averaged = true;
            }
        }
        QVERIFY(counted);
        QVERIFY(averaged);
        // The region header's name spans columns: a merged cell.
        bool regionMerged = false;
        // The value of a merged range is kept in its top left cell, so the part before the colon
        // is enough: for a range such as A2:C2 it is A2.
        for (const QJsonValue& range : book["merged"].toArray()) {
            const QString first = range.toString().section(':', 0, 0);
            regionMerged |= cells[first].toObject()["v"].toString() == "East";
        }
        QVERIFY2(regionMerged, qPrintable(QJsonDocument(book["merged"].toArray()).toJson()));
    }

    // The same report as a PDF and as a workbook holds the same words.
    void sameTextsAsPdf()
    {
        // The report is found as a child of this dialog and is destroyed with it, so the dialog
        // has to outlive each use of the report.
        QDialog host;
        TQuickRep* report = LoadExample(host);
        QVERIFY(report);
        QTemporaryDir dir;
        TPdfSettings pdf;
        pdf.FileName = dir.filePath("report.pdf");
        pdf.Resolution = 300;
        // The same report object first prints to PDF and is then written as a workbook, so the two
        // texts come from the same form and data, and the second output has to work after the
        // first.
        report->PrintToPdf(pdf);
        const QString path = dir.filePath("report.xlsx");
        const QJsonObject book = WrittenAndReadBack(*report, path);
        QVERIFY2(!book.isEmpty(), "the workbook is written and openpyxl reads it");
        QSet<QString> sheetWords;
        const QJsonObject cells = book["cells"].toObject();
        // Numbers have to be shown as their format prints them before they are compared: the PDF
        // has 1,234 where the cell holds 1234.
        for (auto it = cells.begin(); it != cells.end(); ++it)
            for (const QString& word : Shown(it.value().toObject()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                sheetWords.insert(word);
        // The sheet's header and footer are printed text as well, but are kept outside the cells.
        // Words beginning with & are codes: "Page &P of &N" adds just "Page" and "of".
        for (const char* margin : { "header", "footer" })
            for (const QJsonValue& part : book[margin].toArray())
                for (QString word : part.toString().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                    if (!word.startsWith(u'&'))
                        sheetWords.insert(word);
        QSet<QString> pdfWords;
        for (const QString& word : PdfText(pdf.FileName).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            pdfWords.insert(word);
        // The page numbers are the sheet's own, printed by the spreadsheet.
        QSet<QString> onlyPdf = pdfWords - sheetWords;
        // Drops words of a single digit, which is enough for the page numbers of a report of fewer
        // than ten pages. The loop runs over a copy because words are removed from the set itself.
        for (const QString& word : QSet<QString>(onlyPdf))
            if (QRegularExpression("^\\d$").match(word).hasMatch())
                onlyPdf.remove(word);
        QVERIFY2(onlyPdf.isEmpty(), qPrintable("only in the PDF: " + QStringList(onlyPdf.begin(), onlyPdf.end()).join(' ')));
        const QSet<QString> onlySheet = sheetWords - pdfWords;
        QVERIFY2(onlySheet.isEmpty(), qPrintable("only in the sheet: " + QStringList(onlySheet.begin(), onlySheet.end()).join(' ')));
        // Two sets that were both empty would agree as well; these words of the example show that
        // texts were really read, and not from the captions alone.
        QVERIFY(sheetWords.contains("September"));
        QVERIFY(sheetWords.contains("Canterbury"));
    }

    // With SOURCE_DATE_EPOCH set, the same report gives the same bytes, dated that moment.
    void reproducible()
    {
        // The time of creation is part of the workbook, so without a fixed moment two runs could
        // differ by their clock alone.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        // A guard and not a call at the end: a failing QVERIFY returns at once, and the variable
        // would then stay set for the tests that run later in this process.
        const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
        QTemporaryDir dir;
        QList<QByteArray> written;
        // The form is loaded anew for each run, so equal bytes cannot come from something the
        // first report object had kept.
        for (int i = 0; i < 2; ++i) {
            QDialog host;
            TQuickRep* report = LoadExample(host);
            QVERIFY(report);
            const QString path = dir.filePath(QString("run%1.xlsx").arg(i));
            {
                // The scope closes the file before it is opened again for reading; otherwise the
                // last bytes might still be in the buffer.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                Xlsx::WriteReport(*report, file);
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            written.append(file.readAll());
        }
        QVERIFY(!written[0].isEmpty());
        QVERIFY2(written[0] == written[1], "the same bytes from the same report");
        // The sheet gathered whole and written gives what the report written band by band gives.
        {
            // A third load, now through the two-step way: SheetOf() gathers the whole sheet in
            // memory and WriteSheet() writes it. Comparing with the first run's bytes covers
            // order, styles and the archive itself, not just the cells.
            QDialog host;
            TQuickRep* report = LoadExample(host);
            QVERIFY(report);
            QBuffer whole;
            QVERIFY(whole.open(QIODevice::WriteOnly));
            Xlsx::WriteSheet(Xlsx::SheetOf(*report), whole);
            QVERIFY2(whole.data() == written[0], "SheetOf() and WriteSheet() write what WriteReport() writes");
        }
        QProcess python;
        // A workbook is a zip archive, and its title and creation time are kept in
        // docProps/core.xml, which the script for the cells does not report. Python's zipfile
        // reads that part directly.
        python.start("/usr/bin/python3",
            { "-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read('docProps/core.xml').decode())", dir.filePath("run0.xlsx") });
        QVERIFY(python.waitForFinished(60000));
        const QString core = QString::fromUtf8(python.readAllStandardOutput());
        // The moment is the 1700000000 seconds set above, written in UTC, so the time zone of the
        // machine does not enter into it.
        QVERIFY2(core.contains("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-11-14T22:13:20Z</dcterms:created>"), qPrintable(core));
        QVERIFY2(core.contains("<dc:title>Units sold by store and month</dc:title>"), qPrintable(core));
    }

    // XLSX is a format of the registry: by its name and its extension, for reports, into a file
    // and into memory alike.
    void registeredFormat()
    {
        // The formats are looked up by name and by the extension of a path. Both lookups give an
        // optional, and the first is checked before the unit is asked for.
        const std::optional<TOutputFormat> named = Output::FormatNamed("xlsx");
        QVERIFY(named);
        QCOMPARE(Output::FormatOfPath("sales.xlsx")->Name(), QString("xlsx"));
        const auto unit = Output::UnitOf(*named);
        QVERIFY(unit->TakesReport());
        QVERIFY2(!unit->TakesPages(), "recorded pages hold no records to make a sheet of");
        QCOMPARE(unit->DialogFilter(), QString("Excel workbook (*.xlsx)"));

        // The file and the memory are written by two separate runs and compared byte by byte at
        // the end, which needs the same creation time in both.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
        QTemporaryDir dir;
        TOutputTarget target;
        target.Path = dir.filePath("sales.xlsx");
        target.Format = *named;
        QByteArray inFile;
        {
            QDialog host;
            TQuickRep* report = LoadExample(host);
            QVERIFY(report);
            // The result reports one file and its size in bytes, which is compared with what can
            // be read from the disk. The form is loaded in a scope of its own, so that the run
            // into memory starts from a fresh one.
            const TOutputResult result = ::WriteReport(*report, target);
            QCOMPARE(result.Files, 1);
            QFile file(target.Path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            inFile = file.readAll();
            QCOMPARE(result.Bytes, qint64(inFile.size()));
        }
        const QJsonObject book = ReadBack(target.Path);
        QCOMPARE(book["cells"].toObject()["A1"].toObject()["v"].toString(), QString("Store"));
        QByteArray memory;
        TOutputTarget toMemory;
        // With Memory set the bytes go to that array. The path here has no folder, while the file
        // written above has its full path in the temporary directory.
        toMemory.Path = "sales.xlsx";
        toMemory.Format = *named;
        toMemory.Memory = &memory;
        QDialog host;
        TQuickRep* report = LoadExample(host);
        QVERIFY(report);
        ::WriteReport(*report, toMemory);
        QVERIFY2(memory == inFile, "the same workbook in memory as in a file");
    }

    // A cross-tab in a summary band under a caption, over records with several values in a cell, a
    // NULL value and cells no record falls in: a pivot of its own in the sheet, as openpyxl reads it.
    void crossTab_data()
    {
        // Each row pairs an aggregate with the function its totals may use over the cells. A
        // count's totals add the counts: North's Alder has 2 and 1, so 3. An average cannot be
        // rebuilt from averages: Alder's cells are 20 and 5, whose mean is 12.5, but its three
        // records give 45 / 3 = 15. That total is therefore written as a value.
        QTest::addColumn<TQRTotal>("aggregate");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("wrap");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("function"); // of the totals' formulas; empty: values alone
        QTest::newRow("sum, headers at 60, wrapped") << qrtSum << 60 << 40 << "#,##0.0" << "SUM";
        QTest::newRow("count: the sum of the counts, upright") << qrtCount << 90 << 0 << "" << "SUM";
        QTest::newRow("minimum, headers down at 300") << qrtMin << 300 << 0 << "0.00" << "MIN";
        QTest::newRow("maximum, headers at 135 read along their line") << qrtMax << 135 << 0 << "$0.00" << "MAX";
        QTest::newRow("average: of the records, not the cells, so a value") << qrtAverage << 0 << 0 << "#,##0.00" << "";
    }
    void crossTab()
    {
        QFETCH(TQRTotal, aggregate);
        QFETCH(int, angle);
        QFETCH(int, wrap);
        QFETCH(QString, format);
        QFETCH(QString, function);
        // Three rows (Alder, Birch, Cedar) by three months. Alder has two records in M1 and Cedar
        // three in M3, so those cells aggregate. Birch's M1 has a record whose value is NULL,
        // while Alder in M3, Birch in M2 and Cedar in M1 have no record at all.
        const QList<QVariantList> records {
            { "North", "Alder", "M1", 10 },
            { "North", "Alder", "M1", 30 },
            { "North", "Alder", "M2", 5 },
            { "North", "Birch", "M1", QVariant() },
            { "North", "Birch", "M3", 7.5 },
            { "South", "Cedar", "M2", 12 },
            { "South", "Cedar", "M3", 1 },
            { "South", "Cedar", "M3", 2 },
            { "South", "Cedar", "M3", 3 },
        };
        QStandardItemModel model(int(records.size()), 4);
        model.setHorizontalHeaderLabels({ "region", "store", "month", "units" });
        for (int r = 0; r < records.size(); ++r)
            for (int f = 0; f < 4; ++f)
                model.setData(model.index(r, f), records[r][f]);
        TQuickRep report;
        report.SetDataSet(&model);
        report.SetReportTitle("Units");
        auto* summary = new TQRBand(&report);
        summary->SetBandType(rbSummary);
        summary->SetBounds(0, 0, 700, 300);
        auto* caption = new TQRLabel(summary);
        caption->SetAutoSize(false);
        // The caption ends at 20 and the cross-tab begins at 30, so the two do not overlap and the
        // caption takes the rows above the table.
        caption->SetBounds(0, 0, 300, 20);
        caption->SetCaption("Units by store");
        auto* cross = new TQRCrossTab(summary);
        cross->setObjectName("Pivot");
        cross->SetBounds(0, 30, 700, 200);
        cross->SetRowFields("region, store");
        cross->SetColumnFields("month");
        cross->SetValueField("units");
        cross->SetAggregate(aggregate);
        cross->SetFormat(format);
        cross->SetHeaderAngle(angle);
        cross->SetHeaderWrap(wrap);
        // The headers are bold so that the header font can be told from the font of the other
        // cells when the workbook is read back.
        cross->HeaderFont().SetStyle(TFontStyles(fsBold));
        QTemporaryDir dir;
        const QString path = dir.filePath("pivot.xlsx");
        const QJsonObject book = WrittenAndReadBack(report, path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        // Table and geometry are taken after the report was written and serve as the expected
        // values from here on. They are references into the cross-tab, valid as long as it is.
        const TCrossTable& table = cross->Table();
        const TQRCrossTab::TGeometry& g = cross->Geometry();
        QCOMPARE(table.RowCount(), 3);
        QCOMPARE(table.ColumnCount(), 3);

        // The caption's rows, then the header row: the row fields over their columns, each
        // column's header turned as it prints, in the header font.
        QCOMPARE(cells["A1"].toObject()["v"].toString(), QString("Units by store"));
        // The texts of the row fields head their columns, so "region" in column A marks the header
        // row. Later rows are counted from here, which leaves the number of rows the caption takes
        // open.
        const int head = RowHolding(cells, "region");
        QVERIFY2(head > 1, "the header row is below the caption's");
        QCOMPARE(cells[CellName(1, head)].toObject()["v"].toString(), QString("store"));
        const QStringList captions { "M1", "M2", "M3", "Total" };
        for (int c = 0; c < captions.size(); ++c) {
            // The two row fields take columns 0 and 1, so the months begin at column 2 and the
            // total follows them at column 5.
            const QJsonObject header = cells[CellName(2 + c, head)].toObject();
            QCOMPARE(header["v"].toString(), captions[c]);
            QCOMPARE(Rotation(header), Xlsx::CellRotation(angle));
            QCOMPARE(header["wrap"].toBool(), wrap > 0);
            QVERIFY2(header["bold"].toBool(), "headers in the header font");
        }
        // Row heights in a workbook are in points and the geometry's are in pixels; at 96 pixels
        // to an inch, one pixel is 72 / 96 = 0.75 points.
        QCOMPARE(book["heights"].toObject()[QString::number(head)].toDouble(), g.HeaderHeight * 0.75);
        for (int c = 0; c < int(g.ColumnWidths.size()); ++c)
            QCOMPARE(ColumnPixels(book["widths"].toObject()[CellName(2 + c, 1).chopped(1)].toDouble()), g.ColumnWidths[c]);
        // Column B is the second row header, "store", hence index 1 of the row headers' widths.
        QCOMPARE(ColumnPixels(book["widths"].toObject()["B"].toDouble()), g.RowHeaderWidths[1]);

        // One row a row of the table: its headers (the region where it changes), typed cells equal
        // to the table's in its Format, empty cells empty, its total last.
        const QString cellFormat = Xlsx::NumberFormat(format, 0);
        int empty = 0;
        bool averageOfCellsDiffers = false;
        for (int r = 0; r < table.RowCount(); ++r) {
            const int row = head + 1 + r;
            // A region is written where it changes and left blank below: North beside Alder,
            // nothing beside Birch, South beside Cedar. The check works in both directions, so a
            // repeated name fails as well.
            const bool newRegion = r == 0 || table.RowKey(r)[0] != table.RowKey(r - 1)[0];
            QCOMPARE(cells.contains(CellName(0, row)), newRegion);
            if (newRegion)
                QCOMPARE(cells[CellName(0, row)].toObject()["v"].toString(), table.RowKey(r)[0].toString());
            QCOMPARE(cells[CellName(1, row)].toObject()["v"].toString(), table.RowKey(r)[1].toString());
            double sum = 0;
            int numbers = 0;
            for (int c = 0; c < table.ColumnCount(); ++c) {
                const QString name = CellName(2 + c, row);
                const QVariant value = table.Cell(r, c);
                // A cell without records and a cell whose value is NULL both have to be blank in
                // the sheet, but just those without records are counted. Birch's M1 is blank and
                // yet not part of the count.
                if (!table.HasCell(r, c) || value.isNull()) {
                    empty += table.HasCell(r, c) ? 0 : 1;
                    QVERIFY2(!cells.contains(name), qPrintable(name + " is empty, as its cell"));
                    continue;
                }
                const QJsonObject cell = cells[name].toObject();
                QCOMPARE(cell["t"].toString(), QString("n"));
                QCOMPARE(cell["v"].toDouble(), value.toDouble());
                QCOMPARE(cell["format"].toString(), cellFormat);
                sum += value.toDouble();
                ++numbers;
            }
            const QJsonObject total = cells[CellName(2 + table.ColumnCount(), row)].toObject();
            // With no function to expect, the total has to be a plain number. The mean of the
            // row's cells is worked out beside it, to show that this data really tells the two
            // kinds of average apart.
            if (function.isEmpty()) {
                QCOMPARE(total["t"].toString(), QString("n"));
                QCOMPARE(total["v"].toDouble(), table.RowTotal(r).toDouble());
                averageOfCellsDiffers |= !qFuzzyCompare(sum / numbers, table.RowTotal(r).toDouble());
            } else {
                QVERIFY2(total["v"].toString().startsWith("=" + function + "("), qPrintable(total["v"].toString()));
                // The table's total is computed from the records and the evaluated one from the
                // sheet's cells, so the two agree only where the function may be applied to cells
                // that are already aggregated.
                QCOMPARE(total["stored"].toDouble(), table.RowTotal(r).toDouble());
                QCOMPARE(total["evaluated"].toDouble(), table.RowTotal(r).toDouble());
            }
        }
        // Alder in M3, Birch in M2 and Cedar in M1. The number shows that the branch for empty
        // cells was taken as often as the records call for.
        QCOMPARE(empty, 3);
        // For the average, at least one row's mean of cells has to differ from its total, as
        // Alder's 12.5 and 15 do; for the other aggregates the flag stays false and the function
        // is not empty. If the records were changed so that the two averages met, this line would
        // report it.
        QVERIFY2(function.isEmpty() == averageOfCellsDiffers, "an average over the cells would show another total");

        // The total row: each column's total and the grand total, over the records.
        const int last = head + 1 + table.RowCount();
        QCOMPARE(cells[CellName(0, last)].toObject()["v"].toString(), QString("Total"));
        // One step more than there are columns: the last step takes the grand total, which stands
        // under the column of the rows' totals. For the average it is 70.5 / 8 = 8.8125 over the
        // eight records that have a value.
        for (int c = 0; c <= table.ColumnCount(); ++c) {
            const QVariant value = c < table.ColumnCount() ? table.ColumnTotal(c) : table.GrandTotal();
            const QJsonObject total = cells[CellName(2 + c, last)].toObject();
            QCOMPARE(total["format"].toString(), cellFormat);
            if (function.isEmpty()) {
                QCOMPARE(total["v"].toDouble(), value.toDouble());
                continue;
            }
            QVERIFY2(total["v"].toString().startsWith("=" + function + "("), qPrintable(total["v"].toString()));
            QCOMPARE(total["stored"].toDouble(), value.toDouble());
            // The Python script sees other totals as formula texts and leaves them out of its
            // numbers. The value can therefore come out right only if the formula's ranges cover
            // the value cells themselves.
            QCOMPARE(total["evaluated"].toDouble(), value.toDouble());
        }
        QCOMPARE(book["rows"].toInt(), last);
        // Two row headers, three months and one total column make six.
        QCOMPARE(book["columns"].toInt(), 2 + table.ColumnCount() + 1);
    }

    // A cross-tab in the title that goes on over a second page is one block of rows on top of the
    // sheet, before the details that print after it, its header row frozen.
    void crossTabOverPagesInATitle()
    {
        QStandardItemModel model(180, 3);
        model.setHorizontalHeaderLabels({ "store", "year", "units" });
        for (int r = 0; r < model.rowCount(); ++r) {
            // Two records follow each other for each store, one for each year: r / 2 + 1 runs from
            // 1 to 90, padded to three digits, so the last record, 179, belongs to S090. Units
            // equal the record's number, which makes the expected sums easy to work out.
            model.setData(model.index(r, 0), QString("S%1").arg(r / 2 + 1, 3, 10, QChar(u'0')));
            model.setData(model.index(r, 1), 2023 + r % 2);
            model.setData(model.index(r, 2), r);
        }
        TQuickRep report;
        report.SetDataSet(&model);
        auto* title = new TQRBand(&report);
        title->SetBandType(rbTitle);
        // The band is just 100 high, while the table has 90 rows of stores besides its header and
        // total. The table has to go on over further pages, which the check on the tiles confirms.
        title->SetBounds(0, 0, 700, 100);
        auto* cross = new TQRCrossTab(title);
        cross->SetBounds(0, 0, 700, 100);
        cross->SetRowFields("store");
        cross->SetColumnFields("year");
        cross->SetValueField("units");
        auto* detail = new TQRBand(&report);
        detail->SetBandType(rbDetail);
        detail->SetBounds(0, 0, 700, 20);
        auto* units = new TQRDBText(detail);
        units->SetAutoSize(false);
        units->SetBounds(0, 0, 100, 15);
        units->SetDataField("units");
        QTemporaryDir dir;
        const QString path = dir.filePath("title.xlsx");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            Xlsx::WriteReport(report, file);
        }
        // Makes sure that the case is the intended one: on a single page the test would say
        // nothing about a table that is continued. Header rows repeated on later pages must not
        // show up in the sheet, which the row numbers below verify.
        QVERIFY2(cross->Tiling().Tiles().size() >= 2, "the table prints over two pages or more");
        const QJsonObject book = ReadBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        QCOMPARE(RowHolding(cells, "store"), 1);
        // Frozen below row 1 and right of column A: the one row field stays in view along with the
        // header row.
        QCOMPARE(book["freeze"].toString(), QString("B2"));
        QCOMPARE(cells["B1"].toObject()["v"].toString(), QString("2023"));
        QCOMPARE(cells["A2"].toObject()["v"].toString(), QString("S001"));
        // Row 1 is the header, so store n stands in row n + 1 and S090 in row 91. Its two records
        // are 178 and 179, in columns B and C, and their sum is in D.
        QCOMPARE(cells["A91"].toObject()["v"].toString(), QString("S090"));
        QCOMPARE(cells["C91"].toObject()["v"].toDouble(), 179.0);
        QCOMPARE(cells["D91"].toObject()["stored"].toDouble(), 178.0 + 179.0);
        const int total = RowHolding(cells, "Total");
        QCOMPARE(total, 92);
        // The units 0 to 179 add up to 179 * 180 / 2 = 16110.
        QCOMPARE(cells["D92"].toObject()["stored"].toDouble(), 179.0 * 180 / 2);
        // The details follow: every record's units, in order.
        QCOMPARE(cells["A93"].toObject()["v"].toDouble(), 0.0);
        // 180 details below the total in row 92 take rows 93 to 272. They stand in column A, since
        // their left edge of 0 is that of the store column.
        QCOMPARE(cells["A272"].toObject()["v"].toDouble(), 179.0);
        QCOMPARE(book["rows"].toInt(), 272);
    }

    // A cross-tab wider than a worksheet is refused, naming it and the bound, and nothing is written.
    void crossTabWiderThanASheet()
    {
        // One store and a different day in each record give as many day columns as a worksheet can
        // hold. The row header and the total column add two more: 16,384 + 2 = 16,386, the number
        // in the message.
        QStandardItemModel model(Xlsx::LargestColumns, 3);
        model.setHorizontalHeaderLabels({ "store", "day", "units" });
        for (int r = 0; r < model.rowCount(); ++r) {
            model.setData(model.index(r, 0), "Alder");
            model.setData(model.index(r, 1), r);
            model.setData(model.index(r, 2), 1);
        }
        TQuickRep report;
        report.SetDataSet(&model);
        auto* summary = new TQRBand(&report);
        summary->SetBandType(rbSummary);
        summary->SetBounds(0, 0, 700, 100);
        auto* cross = new TQRCrossTab(summary);
        cross->setObjectName("Days");
        cross->SetBounds(0, 0, 700, 100);
        cross->SetRowFields("store");
        cross->SetColumnFields("day");
        cross->SetValueField("units");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // QFAIL returns from the test, so a table that is written ends here. An exception of
        // another type is not caught and ends the test as a failure as well.
        try {
            Xlsx::WriteReport(report, buffer);
            QFAIL("a table of 16,386 columns is written");
        } catch (const EOutputError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                QString("Days is 16,386 columns wide with its row headers, and a worksheet holds at most 16,384 columns"));
        }
        // The buffer writes straight into this array, so a refusal that came after the first part
        // of the archive had gone out would leave bytes behind.
        QVERIFY2(bytes.isEmpty(), "no workbook");
    }

    // A cross-tab over no records, in a report that prints when empty, is its header row and its
    // total row, with no cells; in one that does not, the sheet is empty, as the page is.
    void crossTabOfNoRecords_data()
    {
        // The two rows use the same report and differ in PrintIfEmpty alone.
        QTest::addColumn<bool>("printIfEmpty");
        QTest::newRow("printed when empty") << true;
        QTest::newRow("not printed when empty") << false;
    }
    void crossTabOfNoRecords()
    {
        QFETCH(bool, printIfEmpty);
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({ "store", "year", "units" });
        TQuickRep report;
        report.SetDataSet(&model);
        report.SetPrintIfEmpty(printIfEmpty);
        auto* summary = new TQRBand(&report);
        summary->SetBandType(rbSummary);
        summary->SetBounds(0, 0, 700, 100);
        auto* cross = new TQRCrossTab(summary);
        cross->SetBounds(0, 0, 700, 100);
        cross->SetRowFields("store");
        cross->SetColumnFields("year");
        cross->SetValueField("units");
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.xlsx");
        // Goes through SheetOf() and WriteSheet(), the way that gathers the sheet first, and the
        // workbook has to be readable even when the sheet has no cells.
        Xlsx::WriteSheet(Xlsx::SheetOf(report), path);
        const QJsonObject book = ReadBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        if (!printIfEmpty) {
            QVERIFY2(cells.isEmpty(), "nothing printed, no cells");
            return;
        }
        // Keys come sorted, so the list can be compared as a whole. B2, where the total row and
        // the total column meet, is absent: with no records there is no grand total to write.
        QCOMPARE(cells.keys(), QStringList({ "A1", "A2", "B1" }));
        QCOMPARE(cells["A1"].toObject()["v"].toString(), QString("store"));
        QCOMPARE(cells["B1"].toObject()["v"].toString(), QString("Total"));
        QCOMPARE(cells["A2"].toObject()["v"].toString(), QString("Total"));
    }

#ifdef SKEWLINE_CROSSTAB_EXAMPLE
    // The cross-tab example, which prints two pages across, as one sheet: every month side by side,
    // every store down, the sums the database's GROUP BY gives; LibreOffice opens it and prints it.
    void crossTabExample()
    {
        QDialog host;
        TFormLoader loader;
        // The loader makes objects by their class name, so the cross-tab's class has to be
        // registered before the form is loaded.
        loader.RegisterClass<TQRCrossTab>();
        loader.Load(SKEWLINE_CROSSTAB_EXAMPLE, &host, TFormLoader::TRoot::AnyClass);
        auto* report = host.findChild<TQuickRep*>();
        QVERIFY(report);
        // The report finds its data relative to this folder, whatever directory the test is
        // started in.
        report->SetDataFolder(QFileInfo(SKEWLINE_CROSSTAB_EXAMPLE).absolutePath());
        QTemporaryDir dir;
        const QString path = dir.filePath("crosstab.xlsx");
        const QJsonObject book = WrittenAndReadBack(*report, path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();

        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "crosstab-example");
        // removeDatabase() wants no handle or query left on the connection. The handle is cleared
        // first, and the queries are declared after this guard, so they are destroyed before it
        // runs, also when a check fails halfway.
        const auto close = qScopeGuard([&db] {
            db.close();
            db = {};
            QSqlDatabase::removeDatabase("crosstab-example");
        });
        db.setDatabaseName(QFileInfo(SKEWLINE_CROSSTAB_EXAMPLE).absolutePath() + "/sales.db");
        QVERIFY(db.open());
        // Ordered by the earliest period of each month, so the captions can be compared in order
        // of time; sorting their texts would put them in alphabetical order.
        QSqlQuery months("SELECT month FROM sales GROUP BY month ORDER BY MIN(period)", db);
        QStringList order;
        while (months.next())
            order.append(months.value(0).toString());
        QCOMPARE(order.size(), 36);
        // The header row: the months in the order they were first found, turned at 60 degrees and
        // wrapped, then the total column.
        const int head = RowHolding(cells, "region");
        // The cross-tab is the first thing in the sheet, so its header is row 1.
        QCOMPARE(head, 1);
        // Two row fields stay frozen at the left, hence column C.
        QCOMPARE(book["freeze"].toString(), QString("C2"));
        QHash<QString, int> columnOf;
        for (int c = 0; c < order.size(); ++c) {
            const QJsonObject header = cells[CellName(2 + c, head)].toObject();
            QCOMPARE(header["v"].toString(), order[c]);
            QCOMPARE(Rotation(header), 60);
            QVERIFY(header["wrap"].toBool());
            // Keeps the column's number from 0, as CellName() takes it: the first month is 2,
            // which is C, and the last is 37, which is AL.
            columnOf.insert(order[c], 2 + c);
        }
        QCOMPARE(cells[CellName(2 + 36, head)].toObject()["v"].toString(), QString("Total"));
        QCOMPARE(book["columns"].toInt(), 2 + 36 + 1);

        // Each store's row, its region where the region changes; each cell the database's sum.
        QHash<QString, int> rowOf;
        // A region is written just in the first of its rows, so the last name seen is carried down
        // to the rows below. The total row has "Total" in the same column and is kept out of the
        // map that way.
        QString region;
        for (int row = head + 1; row <= book["rows"].toInt(); ++row) {
            if (cells.contains(CellName(0, row)))
                region = cells[CellName(0, row)].toObject()["v"].toString();
            if (region != "Total")
                rowOf.insert(region + "/" + cells[CellName(1, row)].toObject()["v"].toString(), row);
        }
        // Gives one row for each store and month that has sales. Region and store together make
        // the key, so stores of the same name in two regions would not be mixed up.
        QSqlQuery sums("SELECT region, store, month, SUM(units) FROM sales GROUP BY region, store, month", db);
        int checked = 0;
        while (sums.next()) {
            const QString store = sums.value(0).toString() + "/" + sums.value(1).toString();
            QVERIFY2(rowOf.contains(store), qPrintable(store));
            const QJsonObject cell = cells[CellName(columnOf.value(sums.value(2).toString()), rowOf.value(store))].toObject();
            QCOMPARE(cell["t"].toString(), QString("n"));
            QCOMPARE(cell["v"].toInt(), sums.value(3).toInt());
            QCOMPARE(cell["format"].toString(), QString("#,##0"));
            ++checked;
        }
        QCOMPARE(rowOf.size(), 23);
        // No cell beyond those: a store's months with no sales are empty.
        int filled = 0;
        // The bound leaves out the last row, which holds the totals. Together with the checks
        // above, an equal count shows that no cell is filled beyond those the database has sums
        // for.
        for (int row = head + 1; row < book["rows"].toInt(); ++row)
            for (int c = 2; c < 2 + 36; ++c)
                filled += cells.contains(CellName(c, row)) ? 1 : 0;
        QCOMPARE(filled, checked);
        QVERIFY2(checked < 23 * 36, "some stores have months with no sales");
        QSqlQuery all("SELECT SUM(units) FROM sales", db);
        QVERIFY(all.next());
        const QJsonObject grand = cells[CellName(2 + 36, book["rows"].toInt())].toObject();
        // 36 months from column C end at AL, and 23 stores from row 2 end at row 24. The formula
        // adds the value cells directly and not the totals of the rows.
        QCOMPARE(grand["v"].toString(), QString("=SUM(C2:AL24)"));
        QCOMPARE(grand["stored"].toInt(), all.value(0).toInt());
        QCOMPARE(grand["evaluated"].toInt(), all.value(0).toInt());

        // The sheet gathered whole and then written holds the same cells.
        const QString gathered = dir.filePath("gathered.xlsx");
        Xlsx::WriteSheet(Xlsx::SheetOf(*report), gathered);
        // Compares the complete JSON of the cells, so formats, fonts and rotations have to be
        // equal along with the values.
        QCOMPARE(ReadBack(gathered)["cells"].toObject(), cells);

        // LibreOffice, a spreadsheet that is not ours, opens the workbook and prints it.
        const QString office = QStandardPaths::findExecutable("libreoffice");
        // Comes after the other checks because QSKIP returns from the test: without LibreOffice
        // they have still been made.
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed: the workbook is not opened in it");
        QProcess convert;
        // Errors and output come through one channel, so the message of a failed conversion has
        // both.
        convert.setProcessChannelMode(QProcess::MergedChannels);
        // A profile of its own in the temporary directory keeps this run apart from a LibreOffice
        // that the user has open and from the user's settings. The PDF gets the workbook's base
        // name, crosstab.pdf.
        convert.start(office, { "-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--convert-to", "pdf",
                                  "--outdir", dir.path(), path });
        QVERIFY2(convert.waitForFinished(180000), "LibreOffice finishes");
        QVERIFY2(convert.exitCode() == 0, convert.readAll().constData());
        const QString pdf = PdfText(dir.filePath("crosstab.pdf"));
        for (const char* text : { "Ashford", "Truro", "Total", "region" })
            QVERIFY2(pdf.contains(text), text);
    }
#endif

#ifdef SKEWLINE_RENDER
    // The render tool writes a report's workbook by its extension or by --format, to standard
    // output too, and names the format in its help.
    void theTool()
    {
        QTemporaryDir dir;
        // Runs the render tool and returns its exit code with what it wrote to standard output, so
        // one call serves for the files, the workbook on standard output and the help text.
        const auto run = [](const QStringList& args) {
            QProcess tool;
            tool.start(SKEWLINE_RENDER, args);
            tool.waitForFinished(120000);
            return std::pair(tool.exitCode(), tool.readAllStandardOutput());
        };
        const QString path = dir.filePath("sales.xlsx");
        QCOMPARE(run({ "--report", SKEWLINE_EXAMPLE, path }).first, 0);
        const QJsonObject book = ReadBack(path);
        QCOMPARE(book["freeze"].toString(), QString("A2"));
        // "-" has no extension to tell the format by, so it has to be named.
        const auto [code, out] = run({ "--report", SKEWLINE_EXAMPLE, "--format", "xlsx", "-" });
        QCOMPARE(code, 0);
        // These four bytes begin a zip archive, so nothing else may have been printed to standard
        // output before the workbook.
        QVERIFY2(out.startsWith("PK\x03\x04"), "a workbook on standard output");
        // A page of one label, all in its page header, is that label's cell, turned.
        const QString page = dir.filePath("page.xlsx");
        QCOMPARE(run({ "--page", "--caption", "Hello", "--angle", "300", page }).first, 0);
        const QJsonObject hello = ReadBack(page)["cells"].toObject()["A1"].toObject();
        QCOMPARE(hello["v"].toString(), QString("Hello"));
        // 300 degrees is past 270, so a whole turn comes off: 300 - 360 = -60.
        QCOMPARE(Rotation(hello), -60);
        QVERIFY2(run({ "--help" }).second.contains("xlsx"), "--help names the format");
        // A batch line names it by the output's extension or by its format.
        QFile jobs(dir.filePath("jobs.jsonl"));
        QVERIFY(jobs.open(QIODevice::WriteOnly));
        // One JSON object on each line is one job. The report is given by its file name and found
        // through --input-dir, and the outputs go to --output-dir. The second job's output has no
        // extension, so its format comes from the key alone.
        jobs.write(QString("{\"report\": \"%1\", \"output\": \"one.xlsx\"}\n"
                           "{\"report\": \"%1\", \"output\": \"two\", \"format\": \"xlsx\"}\n")
                       .arg(QFileInfo(SKEWLINE_EXAMPLE).fileName())
                       .toUtf8());
        // Closed before the tool starts, so that the lines are on disk when it reads them.
        jobs.close();
        QCOMPARE(run({ "--batch", jobs.fileName(), "--input-dir", QFileInfo(SKEWLINE_EXAMPLE).absolutePath(), "--output-dir",
                     dir.path() })
                     .first,
            0);
        // openpyxl reads files by their extension only.
        QVERIFY(QFile::copy(dir.filePath("two"), dir.filePath("two.xlsx")));
        for (const char* name : { "one.xlsx", "two.xlsx" })
            QCOMPARE(ReadBack(dir.filePath(name))["cells"].toObject()["A1"].toObject()["v"].toString(), QString("Store"));
    }
#endif

    // A date field a database gives as text (SQLite keeps dates so) becomes a date cell where its
    // date format reads it, in whichever ISO form it comes; a text no date reads stays the text printed.
    void datesGivenAsTexts_data()
    {
        // The expected type is Python's name for what openpyxl reads: "datetime" for a real date
        // cell and "str" for text. Rejected texts have to come through unchanged, so that a day
        // that does not exist is not shifted to a neighbouring one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("a date") << "2024-03-01" << "datetime" << "2024-03-01T00:00:00";
        QTest::newRow("the last day of a leap year's February") << "2024-02-29" << "datetime" << "2024-02-29T00:00:00";
        QTest::newRow("spaces around it") << " 1999-12-31 " << "datetime" << "1999-12-31T00:00:00";
        QTest::newRow("a date and time") << "2024-03-01T14:05:30" << "datetime" << "2024-03-01T14:05:30";
        QTest::newRow("a day no month has") << "2023-02-29" << "str" << "2023-02-29";
        QTest::newRow("a month past December") << "2024-13-01" << "str" << "2024-13-01";
        QTest::newRow("slashes, which Qt's ISO reading takes too") << "2024/03/01" << "datetime" << "2024-03-01T00:00:00";
        QTest::newRow("no date") << "soon" << "str" << "soon";
    }
    void datesGivenAsTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({ "when" });
        model.setData(model.index(0, 0), text);
        TQuickRep report;
        report.SetDataSet(&model);
        auto* detail = new TQRBand(&report);
        detail->SetBandType(rbDetail);
        detail->SetBounds(0, 0, 700, 20);
        auto* when = new TQRDBText(detail);
        when->SetAutoSize(false);
        when->SetBounds(10, 2, 90, 15);
        when->SetDataField("when");
        // The date format is what asks for a date here, as the model holds the text as it is.
        when->SetFormat("dd.MM.yyyy");
        QTemporaryDir dir;
        const QString path = dir.filePath("when.xlsx");
        Xlsx::WriteReport(report, path);
        const QJsonObject book = ReadBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cell = book["cells"].toObject()["A1"].toObject();
        QCOMPARE(cell["type"].toString(), type);
        QCOMPARE(cell["v"].toString(), value);
        // Only date cells are held to the date format; for texts the value and its type are
        // enough.
        if (type == QLatin1String("datetime"))
            QCOMPARE(cell["format"].toString(), QString("dd.mm.yyyy"));
    }

    // A workbook's walk reads the records afresh each time, as a print does: rows added since the
    // last workbook are in the next.
    void recordsReadAfreshForEachWorkbook()
    {
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({ "units" });
        model.setData(model.index(0, 0), 5);
        TQuickRep report;
        report.SetDataSet(&model);
        auto* detail = new TQRBand(&report);
        detail->SetBandType(rbDetail);
        detail->SetBounds(0, 0, 700, 20);
        auto* units = new TQRDBText(detail);
        units->SetAutoSize(false);
        units->SetBounds(10, 2, 90, 15);
        units->SetDataField("units");
        QTemporaryDir dir;
        // The first workbook is not read back: writing it runs the report over one record, so that
        // anything kept from that run could show in the second.
        Xlsx::WriteReport(report, dir.filePath("first.xlsx"));
        // appendRow() takes ownership of the item. The model changes under a report that is
        // already bound to it, and the binding is not renewed.
        model.appendRow(new QStandardItem);
        model.setData(model.index(1, 0), 7);
        const QString second = dir.filePath("second.xlsx");
        Xlsx::WriteReport(report, second);
        const QJsonObject cells = ReadBack(second)["cells"].toObject();
        QCOMPARE(cells.keys(), QStringList({ "A1", "A2" }));
        // Printing after two workbooks still has to work on the same report object; two bands of
        // 20 fit on one page.
        const QList<TRecordedPage> pages = report.PreparePages();
        QCOMPARE(pages.size(), 1);
    }

    // Printables that share grid cells: one printed over another moves right to the next free
    // column, a print with more printables than the band's first places the extra one so too;
    // a framed band's cells take its sides; a band whose printables stand apart keeps its columns.
    void crowdedFramedAndPlainBands()
    {
        TSheet sheet;
        // The captions fix a grid of three columns, A to C, at 0, 100 and 200, which the bands
        // below are placed on.
        sheet.ColumnHeader = Band("Header", rbColumnHeader, { Cell(0, 100, "One"), Cell(100, 100, "Two"), Cell(200, 100, "Three") });
        // Both cells are at 0: "a" takes A, and "b" finds it taken and goes to B.
        sheet.Bands.append(Band("Detail", rbDetail, { Cell(0, 100, "a"), Cell(0, 100, "b") }));
        // The same band with one cell more than its first print: "c", "d" and "e" go to A, B and
        // C.
        sheet.Bands.append(Band("Detail", rbDetail, { Cell(0, 100, "c"), Cell(0, 100, "d"), Cell(0, 100, "e") }));
        TSheetBand boxed = Band("Boxed", rbSummary, { Cell(100, 100, "f") });
        // All four sides are set on the band and not on its cell; the border is looked for on the
        // cell in B4 below.
        boxed.Frame.Top = boxed.Frame.Bottom = boxed.Frame.Left = boxed.Frame.Right = true;
        sheet.Bands.append(boxed);
        // Nothing overlaps here, so "z" stays under its left edge of 200 in column C and leaves B
        // empty. Cells are thus not simply packed to the left.
        sheet.Bands.append(Band("Plain", rbDetail, { Cell(0, 100, "x"), Cell(200, 100, "z") }));
        sheet.Bands.append(Band("Plain", rbDetail, { Cell(0, 100, "y"), Cell(200, 100, "w") }));
        QTemporaryDir dir;
        const QString path = dir.filePath("crowded.xlsx");
        Write(sheet, path);
        const QJsonObject book = ReadBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl reads the workbook");
        const QJsonObject cells = book["cells"].toObject();
        QStringList placed;
        // Leaves out the captions of row 1. Taking the row from the second character on works
        // because the columns here have one letter.
        for (auto at = cells.begin(); at != cells.end(); ++at)
            if (at.key().mid(1).toInt() > 1)
                placed.append(at.key() + "=" + at.value().toObject()["v"].toString());
        placed.sort();
        QCOMPARE(placed, QStringList({ "A2=a", "A3=c", "A5=x", "A6=y", "B2=b", "B3=d", "B4=f", "C3=e", "C5=z", "C6=w" }));
        QCOMPARE(cells["B4"].toObject()["bottom"].toString(), QString("thin"));
        // The band in row 5 has no frame, so openpyxl reports no border style and the JSON null
        // gives a null string. The frame of the row above must not spread to it.
        QCOMPARE(cells["A5"].toObject()["bottom"].toString(), QString());
        QCOMPARE(book["rows"].toInt(), 6);
    }

private:
    // Loads the example form into host and returns its report, or null when the form has none,
    // which callers check. The report belongs to host and must not be used after it. TSkewline is
    // registered before loading, since the loader creates objects by class name, and the data
    // folder is set so that the form's data are found beside it.
    static TQuickRep* LoadExample(QDialog& host)
    {
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        loader.Load(SKEWLINE_EXAMPLE, &host, TFormLoader::TRoot::AnyClass);
        auto* report = host.findChild<TQuickRep*>();
        if (report)
            report->SetDataFolder(QFileInfo(SKEWLINE_EXAMPLE).absolutePath());
        return report;
    }

    // Writes the example's workbook on the first call and returns the same path afterwards, so
    // tests that share it must leave the file as it is. The dialog and the file end with the inner
    // block, so the workbook is closed by the time its path is returned.
    QString ExampleSheet()
    {
        if (FExample.isEmpty()) {
            QDialog host;
            TQuickRep* report = LoadExample(host);
            if (!report)
                return {};
            FExample = FDir.filePath("example.xlsx");
            QFile file(FExample);
            if (!file.open(QIODevice::WriteOnly))
                return {};
            Xlsx::WriteReport(*report, file);
        }
        return FExample;
    }

    // Belongs to the test object, so the workbook kept here lasts as long as the path in FExample
    // is in use, and the directory is removed at the end.
    QTemporaryDir FDir;
    // Path of the workbook ExampleSheet() wrote; empty until its first call.
    QString FExample;
};

// The dialogs that host the forms need an application object with widgets, which this macro
// creates before the tests run. The .moc file is included below because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
