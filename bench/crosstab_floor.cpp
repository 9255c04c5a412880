// SPDX-License-Identifier: MIT
// A plain Qt program printing bench_crosstab's cross-tab: the records read with QSqlQuery, the
// cells summed, the same words drawn at the same places with QPdfWriter on the same Letter page at
// 600 dpi. It is the floor the cross-tab is timed against, as whole processes:
//   bench_crosstab_floor DATABASE OUT.pdf
// It knows the layout it copies (headers at 90 degrees, columns 40 pixels wide, no totals) and
// works out only what the data decide: the shops and items, the sums, the row header's width.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The report's page in pixels of the 96-ppi page: Letter with margins of 0.6 inch (0.7 at the
// bottom, 0.5 at the right); the room a page has for the table, as the report floors it.
constexpr double Left = 57.6, Top = 57.6;
constexpr int PageWidth = 710, PageRoom = 931;
constexpr int ColumnWidth = 40, Padding = 2;

int Index(QHash<QString, int>& index, std::vector<QString>& keys, const QString& key)
{
    const auto it = index.constFind(key);
    if (it != index.cend())
        return *it;
    keys.push_back(key);
    return *index.insert(key, int(keys.size()) - 1);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_crosstab_floor DATABASE OUT.pdf\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "bench_crosstab_floor: cannot open %s\n", argv[1]);
        return 1;
    }
    // One pass: the shops and items as found, each cell's sum.
    QHash<QString, int> shopIndex, itemIndex;
    std::vector<QString> shops, items;
    QHash<qint64, long long> sums;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT shop, item, amount FROM sales"))) {
        std::fprintf(stderr, "bench_crosstab_floor: the query failed\n");
        return 1;
    }
    while (query.next()) {
        const int s = Index(shopIndex, shops, query.value(0).toString());
        const int i = Index(itemIndex, items, query.value(1).toString());
        sums[qint64(s) << 32 | i] += query.value(2).toLongLong();
    }
    std::vector<int> rowOrder(shops.size()), columnOrder(items.size());
    for (size_t k = 0; k < rowOrder.size(); ++k)
        rowOrder[k] = int(k);
    for (size_t k = 0; k < columnOrder.size(); ++k)
        columnOrder[k] = int(k);
    std::sort(rowOrder.begin(), rowOrder.end(), [&](int a, int b) { return shops[a] < shops[b]; });
    std::sort(columnOrder.begin(), columnOrder.end(), [&](int a, int b) { return items[a] < items[b]; });

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(600);
    QPainter painter(&writer);
    painter.scale(writer.resolution() / 96.0, writer.resolution() / 96.0);
    // The face the report prints Arial in on Debian, at its 11 pixels, without pair kerning.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setKerning(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    const auto width = [&](const QString& text) { return double(std::lround(metrics.horizontalAdvance(text))); };
    const double ascent = std::lround(metrics.ascent());
    const int lineHeight = int(std::lround(metrics.height()));

    // The row header: its widest shop; the header row: its longest item, turned upright.
    double rowHeader = 0;
    for (const QString& shop : shops)
        rowHeader = std::max(rowHeader, width(shop) + 1 + 2 * Padding);
    int headerHeight = 0;
    for (const QString& item : items)
        headerHeight = std::max(headerHeight, int(width(item + u' ')));
    const int rowHeight = lineHeight + 2 * Padding;
    const int across = std::max(1, int((PageWidth - rowHeader) / ColumnWidth));
    const int down = std::max(1, (PageRoom - headerHeight) / rowHeight);
    const int rows = int(shops.size()), columns = int(items.size());
    bool first = true;
    // Down the rows first, then across.
    for (int c0 = 0; c0 < columns; c0 += across)
        for (int r0 = 0; r0 < rows; r0 += down) {
            if (!first)
                writer.newPage();
            first = false;
            const int c1 = std::min(columns, c0 + across), r1 = std::min(rows, r0 + down);
            for (int c = c0; c < c1; ++c) {
                const double left = Left + rowHeader + (c - c0) * ColumnWidth + (ColumnWidth - lineHeight) / 2;
                painter.save();
                painter.translate(left, Top + headerHeight);
                painter.rotate(-90);
                painter.drawText(QPointF(0, ascent), items[columnOrder[c]] + u' ');
                painter.restore();
            }
            for (int r = r0; r < r1; ++r) {
                const double top = Top + headerHeight + (r - r0) * rowHeight + Padding;
                painter.drawText(QPointF(Left + Padding, top + ascent), shops[rowOrder[r]]);
                for (int c = c0; c < c1; ++c) {
                    const auto it = sums.constFind(qint64(rowOrder[r]) << 32 | columnOrder[c]);
                    if (it == sums.cend())
                        continue;
                    const QString text = QString::number(*it);
                    const double right = Left + rowHeader + (c - c0 + 1) * ColumnWidth - Padding;
                    painter.drawText(QPointF(right - metrics.horizontalAdvance(text), top + ascent), text);
                }
            }
        }
    painter.end();
    return 0;
}
