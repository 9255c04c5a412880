// SPDX-License-Identifier: MIT
// The XLSX benchmark's floor: a plain QSqlQuery and libxlsxwriter program writing the cells the
// sales report (data_sales.ui) writes, with the same formats: the turned captions frozen on top, a
// row for each store's name, a row for each sale (number, store, units, price, date), a row of
// each store's totals as formulas with their values, the page footer's numbers.
//   bench_xlsx_floor DATABASE XLSX

#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>

// Copies one query's rows into the sheet in a single pass: `row` is the next free zero-based row,
// and each change of store closes one group and opens the next. Exits with 2 on a wrong argument
// count, 1 when the database, the query or the saving fails.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_xlsx_floor DATABASE XLSX\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Groups are broken by comparing neighbouring rows, so a store whose ids are not consecutive
    // gets a name row and a totals row for each run.
    if (!query.exec("SELECT id, store, units, price, sold FROM sales ORDER BY id"))
        return 1;

    lxw_workbook_options options {};
    lxw_workbook* workbook = workbook_new_opt(argv[2], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Report");
    // The workbook owns the formats and frees them on closing. A rotation overrides `right`; the
    // two align calls set the horizontal and the vertical alignment, which the library keeps
    // separately.
    const auto format = [&](const char* numbers, bool right, int rotation = 0) {
        lxw_format* f = workbook_add_format(workbook);
        format_set_font_name(f, "Arial");
        format_set_font_size(f, 8);
        format_set_align(f, uint8_t(rotation ? LXW_ALIGN_CENTER : right ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT));
        format_set_align(f, rotation ? LXW_ALIGN_VERTICAL_BOTTOM : LXW_ALIGN_VERTICAL_TOP);
        if (rotation)
            format_set_rotation(f, int16_t(rotation));
        if (numbers)
            format_set_num_format(f, numbers);
        return f;
    };
    lxw_format* caption = format(nullptr, false, 90);
    lxw_format* text = format(nullptr, false);
    lxw_format* number = format("General", false);
    lxw_format* units = format("#,##0", false);
    lxw_format* price = format("0.00", false);
    lxw_format* date = format("dd.mm.yyyy", false);
    for (lxw_col_t column = 0; column < 5; ++column)
        worksheet_set_column_pixels(sheet, column, column, 100, nullptr);

    lxw_row_t row = 0;
    worksheet_set_row_pixels(sheet, row, 70, nullptr);
    lxw_col_t column = 0;
    for (const char* name : { "Number", "Store", "Units", "Price", "Sold" })
        worksheet_write_string(sheet, row, column++, name, caption);
    // The split lies above row 1, so only the caption row stays put on scrolling; the next call
    // repeats it on each printed page.
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 0);
    ++row;

    QString store;
    // Zero-based row of the current group's first sale, where the totals' ranges begin.
    lxw_row_t first = 0;
    double sum = 0, prices = 0;
    int count = 0;
    // Formulas count rows from 1. With sales in zero-based rows 2 to 4, `first` is 2 and `row` is
    // 5, giving C3:C5: `row` without an addition already names the last sale. Call it only with
    // `count` above 0, as the average divides by it.
    const auto footer = [&] {
        worksheet_set_row_pixels(sheet, row, 20, nullptr);
        const std::string unitsSum = "=SUM(C" + std::to_string(first + 1) + ":C" + std::to_string(row) + ")";
        const std::string priceAverage = "=AVERAGE(D" + std::to_string(first + 1) + ":D" + std::to_string(row) + ")";
        // The computed result is stored beside the formula, for readers that do not recalculate.
        worksheet_write_formula_num(sheet, row, 2, unitsSum.c_str(), units, sum);
        worksheet_write_formula_num(sheet, row, 3, priceAverage.c_str(), price, prices / count);
        ++row;
    };
    while (query.next()) {
        const QString name = query.value(1).toString();
        if (name != store) {
            if (count > 0)
                footer();
            store = name;
            worksheet_set_row_pixels(sheet, row, 20, nullptr);
            worksheet_write_string(sheet, row, 0, name.toUtf8().constData(), text);
            ++row;
            // Taken after the name row is passed, which keeps that row out of the ranges.
            first = row;
            sum = prices = 0;
            count = 0;
        }
        worksheet_set_row_pixels(sheet, row, 17, nullptr);
        worksheet_write_number(sheet, row, 0, query.value(0).toDouble(), number);
        worksheet_write_string(sheet, row, 1, name.toUtf8().constData(), text);
        worksheet_write_number(sheet, row, 2, query.value(2).toDouble(), units);
        worksheet_write_number(sheet, row, 3, query.value(3).toDouble(), price);
        const QDate sold = QDate::fromString(query.value(4).toString(), Qt::ISODate);
        lxw_datetime when { sold.year(), sold.month(), sold.day(), 0, 0, 0 };
        worksheet_write_datetime(sheet, row, 4, &when, date);
        sum += query.value(2).toDouble();
        prices += query.value(3).toDouble();
        ++count;
        ++row;
    }
    // No change of store follows the last group, so it is closed here; an empty table gets no
    // totals.
    if (count > 0)
        footer();
    worksheet_set_footer(sheet, "&RPage &P of &N");
    // The file is written only on closing, so a path that cannot be written shows up here.
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
