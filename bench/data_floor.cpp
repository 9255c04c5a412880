// SPDX-License-Identifier: MIT
// A plain Qt program printing bench_data's sales report: the rows read with QSqlQuery, the same
// words drawn at the same places with QPdfWriter on the same Letter page at 600 dpi. It is the
// floor the report is timed against, as whole processes:
//   bench_data_floor DATABASE OUT.pdf
// "of M" needs the page count before the first page: a first query reads only the store of each
// row and breaks the pages as printing will, without drawing; a plain program knows no cheaper way
// for groups whose sizes it has not been told.

#include <QDate>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <array>
#include <cstdio>
#include <optional>

namespace {

// The report's layout, in pixels of the 96-ppi page: Letter, margins of 0.6 inch (0.7 at the
// bottom), a column header band, a header and a footer band a store, a band a record, a page footer.
constexpr double PageHeight = 1056;
constexpr double Top = 57.6, Left = 57.6, Bottom = 67.2;
constexpr double HeaderHeight = 70, GroupHeight = 20, DetailHeight = 17, GroupFooterHeight = 20, PageFooterHeight = 20;
constexpr double Limit = PageHeight - Bottom - PageFooterHeight;
constexpr std::array<double, 5> Columns { 10, 110, 210, 310, 410 };
// A field's text stands 1 pixel into its band, its baseline 10 pixels below that.
constexpr double TextTop = 1, Baseline = 10;

// The captions turned 90 degrees: each reads upwards from the foot of its box, whose top is 2
// pixels into the header; the boxes are as long as the report's own sized them.
struct TCaption {
    const char* Text;
    double Length;
};
constexpr std::array<TCaption, 5> Captions { { { "Number", 48 }, { "Store", 32.96 }, { "Units", 32 }, { "Price", 29.92 }, { "Sold", 26.88 } } };

// Breaks the pages: where each band goes, and when a page is full. The painter is null while counting.
class TPages {
public:
    TPages(QPdfWriter* writer, QPainter* painter, int count)
        : FWriter(writer)
        , FPainter(painter)
        , FCount(count)
    {
    }

    int Page() const { return FPage; }

    // The top of a band of `height` on the page, which starts a new page when it does not fit.
    double Band(double height)
    {
        if (FPage == 0 || FTop + height > Limit) {
            if (FPage > 0)
                EndPage();
            StartPage();
        }
        const double top = FTop;
        FTop += height;
        return top;
    }

    void EndPage()
    {
        if (!FPainter)
            return;
        Text(500, Limit + 2, QStringLiteral("Page %1").arg(FPage));
        Text(580, Limit + 2, QStringLiteral("of %1").arg(FCount));
    }

    void Text(double x, double top, const QString& text)
    {
        FPainter->drawText(QPointF(Left + x, top + Baseline), text);
    }

private:
    void StartPage()
    {
        ++FPage;
        FTop = Top + HeaderHeight;
        if (!FPainter)
            return;
        if (FPage > 1)
            FWriter->newPage();
        for (size_t i = 0; i < Captions.size(); ++i) {
            FPainter->save();
            FPainter->translate(Left + Columns[i], Top + 2 + Captions[i].Length);
            FPainter->rotate(-90);
            FPainter->drawText(QPointF(0, Baseline), QString::fromLatin1(Captions[i].Text));
            FPainter->restore();
        }
    }

    QPdfWriter* FWriter;
    QPainter* FPainter;
    int FCount;
    int FPage = 0;
    double FTop = 0;
};

// The pages the report takes: the store of each row is all that breaks them.
int CountPages(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT store FROM sales ORDER BY id"));
    TPages pages(nullptr, nullptr, 0);
    std::optional<QString> store;
    while (query.next()) {
        const QString current = query.value(0).toString();
        if (store && current != *store)
            pages.Band(GroupFooterHeight);
        if (!store || current != *store)
            pages.Band(GroupHeight);
        pages.Band(DetailHeight);
        store = current;
    }
    if (store)
        pages.Band(GroupFooterHeight);
    return pages.Page();
}

struct TTotals {
    long long Units = 0;
    double Price = 0;
    int Count = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_data_floor DATABASE OUT.pdf\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "bench_data_floor: cannot open %s\n", argv[1]);
        return 1;
    }
    const int count = CountPages(db);

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(600);
    QPainter painter(&writer);
    // Laid out in pixels of the 96-ppi page, as the report is.
    painter.scale(writer.resolution() / 96.0, writer.resolution() / 96.0);
    // The face the report's labels print in on Debian (their PDF embeds DejaVu Sans), at their 11
    // pixels and, as they print, without pair kerning.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setKerning(false);
    painter.setFont(font);
    painter.setPen(Qt::black);

    QLocale grouped = QLocale::c();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    const QLocale plain = QLocale::c();
    TPages pages(&writer, &painter, count);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, store, units, price, sold FROM sales ORDER BY id"))) {
        std::fprintf(stderr, "bench_data_floor: the query failed\n");
        return 1;
    }
    std::optional<QString> store;
    TTotals totals;
    const auto footer = [&] {
        const double top = pages.Band(GroupFooterHeight) + TextTop;
        pages.Text(Columns[2], top, grouped.toString(totals.Units));
        pages.Text(Columns[3], top, plain.toString(totals.Price / totals.Count, 'f', 2));
    };
    while (query.next()) {
        const QString current = query.value(1).toString();
        if (store && current != *store)
            footer();
        if (!store || current != *store) {
            pages.Text(Columns[0], pages.Band(GroupHeight) + TextTop, current);
            totals = TTotals();
        }
        const long long units = query.value(2).toLongLong();
        const double price = query.value(3).toDouble();
        totals.Units += units;
        totals.Price += price;
        ++totals.Count;
        const double top = pages.Band(DetailHeight) + TextTop;
        pages.Text(Columns[0], top, query.value(0).toString());
        pages.Text(Columns[1], top, current);
        pages.Text(Columns[2], top, grouped.toString(units));
        pages.Text(Columns[3], top, plain.toString(price, 'f', 2));
        pages.Text(Columns[4], top, QDate::fromString(query.value(4).toString(), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")));
        store = current;
    }
    if (store)
        footer();
    pages.EndPage();
    painter.end();
    return 0;
}
