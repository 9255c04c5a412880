// SPDX-License-Identifier: MIT
// A sheet written as an XLSX workbook with libxlsxwriter: the grid its cells sit on, their formats,
// merged cells, totals as formulas.
#include "XlsxModule.h"

#include <Skewline/report/Modules.h>
#include <Skewline/report/ValueFormat.h>
#include <Skewline/report/outputs/Xlsx.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QPageSize>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace Platform;

namespace {

// Edges closer than this are one edge, in report units: a tenth of a pixel at 96 ppi.
constexpr double EdgeTolerance = 0.25;

struct TSpan {
    double Low = 0;
    double High = 0;
};

// One axis of the grid: the fewest edges that keep apart what the layout keeps apart. Every
// printable's edges start as grid edges; an edge goes where no two printables that stand side by
// side would then share a grid line's cell, so that a gap between printables, or a caption a few
// pixels narrower than the values below it, costs no column of its own.
class TAxis {
public:
    std::vector<double> Edges;
    std::vector<int> Weights; // how many printables have each edge

    // The grid lines [first, last) a span covers: its edges snapped to the nearest grid edges, or
    // where that leaves nothing, the line its middle falls in.
    std::pair<int, int> Range(const TSpan& span) const
    {
        const int low = Nearest(span.Low);
        const int high = Nearest(span.High);
        if (low < high)
            return { low, high };
        const double middle = (span.Low + span.High) / 2;
        int line = int(std::upper_bound(Edges.begin(), Edges.end(), middle) - Edges.begin()) - 1;
        line = std::clamp(line, 0, std::max(0, int(Edges.size()) - 2));
        return { line, line + 1 };
    }

    // Keeps `fixed` edges; drops any other that keeps each pair in `apart` on disjoint lines.
    void Reduce(const std::vector<TSpan>& spans, const std::vector<std::pair<int, int>>& apart, const std::vector<double>& fixed)
    {
        bool dropped = true;
        while (dropped && Edges.size() > 2) {
            dropped = false;
            // The edges fewest printables share go first, and of those the narrowest lines: a
            // caption's edges give way to those of the values and totals below it.
            std::vector<int> order;
            for (int i = 1; i + 1 < int(Edges.size()); ++i)
                order.push_back(i);
            std::stable_sort(order.begin(), order.end(),
                [&](int a, int b) { return std::pair(Weights[size_t(a)], Gap(a)) < std::pair(Weights[size_t(b)], Gap(b)); });
            for (int index : order) {
                const double edge = Edges[size_t(index)];
                if (std::any_of(fixed.begin(), fixed.end(), [&](double f) { return std::abs(f - edge) <= EdgeTolerance; }))
                    continue;
                std::vector<double> before = Edges;
                Edges.erase(Edges.begin() + index);
                if (KeepsApart(spans, apart)) {
                    Weights.erase(Weights.begin() + index);
                    dropped = true;
                    break;
                }
                Edges = std::move(before);
            }
        }
    }

    // The axis of every printable's edges, each as many times as printables share it.
    static TAxis Of(std::vector<double> edges)
    {
        std::sort(edges.begin(), edges.end());
        TAxis axis;
        for (double edge : edges) {
            if (axis.Edges.empty() || edge - axis.Edges.back() > EdgeTolerance) {
                axis.Edges.push_back(edge);
                axis.Weights.push_back(0);
            }
            ++axis.Weights.back();
        }
        while (axis.Edges.size() < 2) {
            axis.Edges.push_back(axis.Edges.empty() ? 0 : axis.Edges.back() + 1);
            axis.Weights.push_back(0);
        }
        return axis;
    }

private:
    int Nearest(double x) const
    {
        const auto at = std::lower_bound(Edges.begin(), Edges.end(), x);
        if (at == Edges.begin())
            return 0;
        if (at == Edges.end())
            return int(Edges.size()) - 1;
        return int(at - Edges.begin()) - (x - *(at - 1) <= *at - x ? 1 : 0);
    }
    double Gap(int index) const
    {
        return std::min(Edges[size_t(index)] - Edges[size_t(index - 1)], Edges[size_t(index + 1)] - Edges[size_t(index)]);
    }
    bool KeepsApart(const std::vector<TSpan>& spans, const std::vector<std::pair<int, int>>& apart) const
    {
        for (const auto& [a, b] : apart) {
            const auto ra = Range(spans[size_t(a)]);
            const auto rb = Range(spans[size_t(b)]);
            if (ra.first < rb.second && rb.first < ra.second)
                return false;
        }
        return true;
    }
};

bool Overlap(double lowA, double highA, double lowB, double highB) { return lowA < highB && lowB < highA; }

// Where each printable of a band goes: its grid columns and rows, and how it sits in them.
struct TPlace {
    int Column = 0;
    int LastColumn = 0;
    int Row = 0; // from the band's first row
    int LastRow = 0;
    lxw_format* Format = nullptr;
};

// What a cell's value is, for its number format.
enum TValueKind { vkOther, vkNumber, vkDate, vkDateTime, vkTime, vkTotal, vkKinds };

// The rows a field printed in on details, and its column: where its totals sum it.
struct TFieldRows {
    QString Field;
    int Column = 0; // where it first printed
    // Detail prints and their rows, each run a print and a row after the one before: a group's
    // details are one run, not a row each.
    struct TRun {
        int Print = 0;
        int Row = 0;
        int Count = 0;
    };
    std::vector<TRun> Runs;

    void Add(int print, int row)
    {
        if (!Runs.empty() && Runs.back().Print + Runs.back().Count == print && Runs.back().Row + Runs.back().Count == row)
            ++Runs.back().Count;
        else
            Runs.push_back({ print, row, 1 });
    }
    // The rows of the prints from `from` on, in the order they printed.
    void RowsFrom(int from, std::vector<int>& rows) const
    {
        rows.clear();
        // Prints only grow: the prints from `from` on are the last runs.
        auto run = std::lower_bound(Runs.begin(), Runs.end(), from, [](const TRun& r, int print) { return r.Print + r.Count - 1 < print; });
        for (; run != Runs.end(); ++run)
            for (int k = std::max(0, from - run->Print); k < run->Count; ++k)
                rows.push_back(run->Row + k);
    }
};

struct TBandLayout {
    std::vector<double> RowEdges; // report units from the band's top
    std::vector<TPlace> Places;
    std::vector<TFieldRows*> Fields; // each printable's field's rows, found when first printed
    // Each printable's format by the kind of value it holds, made when first needed: a band
    // prints over and over with the same looks.
    std::vector<std::array<lxw_format*, vkKinds>> Formats;
    std::vector<uint32_t> RowPixels; // each row's height
    // Where no two printables share a grid cell, a print of all of them places each as laid out,
    // in this order (row by row, left to right): most bands print so, record after record.
    bool Apart = false;
    std::vector<size_t> Order;
};

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// A cell's format, once for each look: libxlsxwriter keeps every format it is given to the end.
class TFormats {
public:
    explicit TFormats(lxw_workbook* workbook)
        : FWorkbook(workbook)
    {
    }

    struct TLook {
        TSheetFont Font;
        std::optional<quint32> Fill;
        uint8_t Horizontal = LXW_ALIGN_LEFT;
        uint8_t Vertical = LXW_ALIGN_VERTICAL_TOP;
        int Rotation = 0;
        bool Wrap = false;
        QString NumberFormat;
        TSheetFrame Frame;
    };

    lxw_format* Of(const TLook& look)
    {
        const QString key = QStringLiteral("%1|%2|%3%4%5%6|%7|%8|%9|%10|%11|%12|%13|%14%15%16%17|%18|%19")
                                .arg(look.Font.Name)
                                .arg(look.Font.Size)
                                .arg(int(look.Font.Bold))
                                .arg(int(look.Font.Italic))
                                .arg(int(look.Font.Underline))
                                .arg(int(look.Font.StrikeOut))
                                .arg(look.Font.Color)
                                .arg(look.Fill ? qint64(*look.Fill) : -1)
                                .arg(look.Horizontal)
                                .arg(look.Vertical)
                                .arg(look.Rotation)
                                .arg(int(look.Wrap))
                                .arg(look.NumberFormat)
                                .arg(int(look.Frame.Top))
                                .arg(int(look.Frame.Bottom))
                                .arg(int(look.Frame.Left))
                                .arg(int(look.Frame.Right))
                                .arg(look.Frame.Width)
                                .arg(look.Frame.Color);
        if (lxw_format* known = FKnown.value(key))
            return known;
        lxw_format* format = workbook_add_format(FWorkbook);
        format_set_font_name(format, Utf8(look.Font.Name).constData());
        format_set_font_size(format, look.Font.Size);
        if (look.Font.Bold)
            format_set_bold(format);
        if (look.Font.Italic)
            format_set_italic(format);
        if (look.Font.Underline)
            format_set_underline(format, LXW_UNDERLINE_SINGLE);
        if (look.Font.StrikeOut)
            format_set_font_strikeout(format);
        if (look.Font.Color != 0)
            format_set_font_color(format, look.Font.Color);
        if (look.Fill) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, *look.Fill);
        }
        format_set_align(format, look.Horizontal);
        format_set_align(format, look.Vertical);
        if (look.Rotation != 0)
            format_set_rotation(format, int16_t(look.Rotation));
        if (look.Wrap)
            format_set_text_wrap(format);
        if (!look.NumberFormat.isEmpty())
            format_set_num_format(format, Utf8(look.NumberFormat).constData());
        const uint8_t line = look.Frame.Width >= 3 ? LXW_BORDER_THICK : look.Frame.Width == 2 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
        if (look.Frame.Top)
            format_set_top(format, line);
        if (look.Frame.Bottom)
            format_set_bottom(format, line);
        if (look.Frame.Left)
            format_set_left(format, line);
        if (look.Frame.Right)
            format_set_right(format, line);
        if (look.Frame.Any() && look.Frame.Color != 0)
            format_set_border_color(format, look.Frame.Color);
        FKnown.insert(key, format);
        return format;
    }

private:
    lxw_workbook* FWorkbook;
    QHash<QString, lxw_format*> FKnown;
};

// A cell's alignment in the spreadsheet's terms. A text turned steeply runs along the cell's
// height, so its own alignment says where along the height it starts.
std::pair<uint8_t, uint8_t> Alignments(const TSheetCell& cell, double rowTop, double rowBottom)
{
    const int rotation = Xlsx::CellRotation(cell.Angle);
    if (std::abs(rotation) > 45) {
        const bool up = rotation > 0;
        uint8_t vertical = LXW_ALIGN_VERTICAL_CENTER;
        if (cell.Alignment == taLeftJustify)
            vertical = up ? LXW_ALIGN_VERTICAL_BOTTOM : LXW_ALIGN_VERTICAL_TOP;
        else if (cell.Alignment == taRightJustify)
            vertical = up ? LXW_ALIGN_VERTICAL_TOP : LXW_ALIGN_VERTICAL_BOTTOM;
        return { uint8_t(LXW_ALIGN_CENTER), vertical };
    }
    const uint8_t horizontal = cell.Alignment == taRightJustify ? LXW_ALIGN_RIGHT
        : cell.Alignment == taCenter                            ? LXW_ALIGN_CENTER
                                                                : LXW_ALIGN_LEFT;
    // The printable's place in its rows: nearer the top or the bottom, or in the middle.
    const double above = cell.Rect.top() - rowTop;
    const double below = rowBottom - cell.Rect.bottom();
    const uint8_t vertical = std::abs(above - below) <= 2 ? LXW_ALIGN_VERTICAL_CENTER
        : above < below                                   ? LXW_ALIGN_VERTICAL_TOP
                                                          : LXW_ALIGN_VERTICAL_BOTTOM;
    return { horizontal, vertical };
}


bool IsDateTime(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
}

// A date the spreadsheet can hold (1900 to 9999), as its own date and time.
std::optional<lxw_datetime> SheetDateTime(const QVariant& value)
{
    lxw_datetime when {};
    if (value.typeId() == QMetaType::QTime) {
        const QTime time = value.toTime();
        when.hour = time.hour();
        when.min = time.minute();
        when.sec = time.second() + time.msec() / 1000.0;
        return when;
    }
    // A date is read as it stands: making it a local date and time would ask the time zone for
    // every cell, and move a midnight that a clock change skips.
    const bool dateOnly = value.typeId() == QMetaType::QDate;
    const QDateTime dateTime = dateOnly ? QDateTime() : value.toDateTime();
    const QDate date = dateOnly ? value.toDate() : dateTime.date();
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return std::nullopt;
    when.year = date.year();
    when.month = date.month();
    when.day = date.day();
    if (dateOnly)
        return when;
    const QTime time = dateTime.time();
    when.hour = time.hour();
    when.min = time.minute();
    when.sec = time.second() + time.msec() / 1000.0;
    return when;
}

QString ColumnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// The longest formula a cell holds.
constexpr int LargestFormula = 8192;

// A total over the given rows of a column, as a formula of contiguous ranges; empty where it
// would be longer than a cell holds.
QString TotalFormula(TQRTotal total, int column, const std::vector<int>& rows)
{
    const char* function = total == qrtSum ? "SUM" : total == qrtCount ? "COUNTA" : total == qrtMin ? "MIN" : total == qrtMax ? "MAX" : "AVERAGE";
    const QString name = ColumnName(column);
    QString formula = QLatin1Char('=') + QLatin1String(function) + QLatin1Char('(');
    int ranges = 0;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (ranges++ > 0)
            formula += u',';
        formula += name + QString::number(rows[i] + 1);
        if (j > i)
            formula += u':' + name + QString::number(rows[j] + 1);
        i = j + 1;
    }
    if (ranges == 0 || ranges > 255)
        return {};
    formula += u')';
    return formula.size() <= LargestFormula ? formula : QString();
}

QString SheetName(const QString& name)
{
    QString cleaned;
    for (QChar c : name)
        cleaned.append(QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? u' ' : c);
    cleaned = cleaned.trimmed();
    while (cleaned.startsWith(u'\''))
        cleaned.remove(0, 1);
    cleaned = cleaned.left(31);
    while (cleaned.endsWith(u'\''))
        cleaned.chop(1);
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("Report") : cleaned;
}

// A workbook written band by band, as a run prints them: the grid comes first, from one print of
// each band (the design), so that no band waits for the ones after it.
class TWriter {
public:
    TWriter(const TSheet& design, lxw_workbook* workbook)
        : FSheet(design)
        , FFormats(workbook)
    {
        FWorksheet = workbook_add_worksheet(workbook, Utf8(SheetName(design.Name)).constData());
        if (!FWorksheet)
            return;
        LayOut();
        for (size_t c = 0; c + 1 < FColumns.Edges.size(); ++c) {
            const double width = FColumns.Edges[c + 1] - FColumns.Edges[c];
            worksheet_set_column_pixels(FWorksheet, lxw_col_t(c), lxw_col_t(c), uint32_t(std::max(1L, std::lround(width * 96 / 254))), nullptr);
        }
        // The column header's rows stay on top, whenever it prints.
        if (FSheet.ColumnHeader && FSheet.ColumnHeader->Height > 0) {
            const auto header = FLayouts.constFind(KeyOf(*FSheet.ColumnHeader));
            if (header != FLayouts.cend())
                FRow = int(header->RowEdges.size()) - 1;
            if (FRow > 0) {
                worksheet_freeze_panes(FWorksheet, lxw_row_t(FRow), 0);
                worksheet_repeat_rows(FWorksheet, 0, lxw_row_t(FRow - 1));
            }
        }
        PageSetUp();
    }

    bool Ready() const { return FWorksheet != nullptr; }

    void Add(const TSheetBand& band)
    {
        if (FSheet.ColumnHeader && SameBand(band, *FSheet.ColumnHeader)) {
            if (FHeaderWritten)
                return;
            FHeaderWritten = true;
            const int below = FRow;
            FRow = 0;
            WriteBand(band);
            FRow = below;
            return;
        }
        WriteBand(band);
    }

    void Finish(const QString& header, const QString& footer)
    {
        if (!header.isEmpty())
            worksheet_set_header(FWorksheet, Utf8(header.left(Xlsx::LargestHeaderFooter)).constData());
        if (!footer.isEmpty())
            worksheet_set_footer(FWorksheet, Utf8(footer.left(Xlsx::LargestHeaderFooter)).constData());
    }

private:
    // Prints of one band share a layout: known by its number, or where it has none by its name.
    struct TBandKey {
        int Band = 0;
        QString Name;
        friend bool operator==(const TBandKey& a, const TBandKey& b) { return a.Band == b.Band && a.Name == b.Name; }
        friend size_t qHash(const TBandKey& key, size_t seed = 0) { return qHashMulti(seed, key.Band, key.Name); }
    };
    static TBandKey KeyOf(const TSheetBand& band) { return band.Band ? TBandKey { band.Band, {} } : TBandKey { 0, band.Name }; }
    static bool SameBand(const TSheetBand& a, const TSheetBand& b) { return a.Band ? a.Band == b.Band : !b.Band && a.Name == b.Name; }

    // The report's paper and margins; the columns fit the page's width, as the report's bands do.
    void PageSetUp()
    {
        const bool landscape = FSheet.Paper.width() > FSheet.Paper.height();
        const QSizeF portrait = landscape ? FSheet.Paper.transposed() : FSheet.Paper;
        static const std::pair<QPageSize::PageSizeId, uint8_t> papers[] = { { QPageSize::Letter, 1 }, { QPageSize::Legal, 5 },
            { QPageSize::Executive, 7 }, { QPageSize::A3, 8 }, { QPageSize::A4, 9 }, { QPageSize::A5, 11 }, { QPageSize::B5, 13 } };
        const QPageSize::PageSizeId id = QPageSize::id(portrait, QPageSize::Millimeter, QPageSize::FuzzyMatch);
        for (const auto& [size, index] : papers)
            if (size == id)
                worksheet_set_paper(FWorksheet, index);
        if (landscape)
            worksheet_set_landscape(FWorksheet);
        constexpr double inch = 25.4;
        worksheet_set_margins(FWorksheet, FSheet.Margins.left() / inch, FSheet.Margins.right() / inch, FSheet.Margins.top() / inch,
            FSheet.Margins.bottom() / inch);
        worksheet_fit_to_pages(FWorksheet, 1, 0);
    }

    // The first print of each band stands for all: the columns come from every band's
    // printables, the rows of each band from its own.
    void LayOut()
    {
        std::vector<const TSheetBand*> designs;
        QSet<TBandKey> seen;
        auto take = [&](const TSheetBand& band) {
            if (seen.contains(KeyOf(band)))
                return;
            seen.insert(KeyOf(band));
            designs.push_back(&band);
        };
        if (FSheet.ColumnHeader)
            take(*FSheet.ColumnHeader);
        for (const TSheetBand& band : FSheet.Bands)
            take(band);

        std::vector<TSpan> spans;
        std::vector<std::pair<int, int>> apart;
        std::vector<double> edges;
        std::vector<int> first; // each design's first span
        for (const TSheetBand* band : designs) {
            first.push_back(int(spans.size()));
            for (const TSheetCell& cell : band->Cells) {
                spans.push_back({ cell.Rect.left(), cell.Rect.right() });
                edges.push_back(cell.Rect.left());
                edges.push_back(cell.Rect.right());
            }
        }
        FColumns = TAxis::Of(edges);
        for (size_t d = 0; d < designs.size(); ++d) {
            const QList<TSheetCell>& cells = designs[d]->Cells;
            for (int a = 0; a < cells.size(); ++a)
                for (int b = a + 1; b < cells.size(); ++b) {
                    const QRectF& ra = cells[a].Rect;
                    const QRectF& rb = cells[b].Rect;
                    // Side by side: on the same line of the band and apart on the grid of every edge.
                    const auto ga = FColumns.Range(spans[size_t(first[d] + a)]);
                    const auto gb = FColumns.Range(spans[size_t(first[d] + b)]);
                    if (Overlap(ra.top(), ra.bottom(), rb.top(), rb.bottom()) && !(ga.first < gb.second && gb.first < ga.second))
                        apart.emplace_back(first[d] + a, first[d] + b);
                }
        }
        FColumns.Reduce(spans, apart, {});

        for (size_t d = 0; d < designs.size(); ++d) {
            const TSheetBand& band = *designs[d];
            const QList<TSheetCell>& cells = band.Cells;
            const double height = double(band.Height);
            std::vector<TSpan> rows;
            std::vector<double> rowEdges { 0, height };
            for (const TSheetCell& cell : cells) {
                const double top = std::clamp(cell.Rect.top(), 0.0, height);
                const double bottom = std::clamp(cell.Rect.bottom(), 0.0, height);
                rows.push_back({ top, bottom });
                rowEdges.push_back(top);
                rowEdges.push_back(bottom);
            }
            TAxis axis = TAxis::Of(rowEdges);
            std::vector<std::pair<int, int>> stacked;
            for (int a = 0; a < cells.size(); ++a)
                for (int b = a + 1; b < cells.size(); ++b) {
                    const auto ca = FColumns.Range(spans[size_t(first[d] + a)]);
                    const auto cb = FColumns.Range(spans[size_t(first[d] + b)]);
                    const auto ra = axis.Range(rows[size_t(a)]);
                    const auto rb = axis.Range(rows[size_t(b)]);
                    if (ca.first < cb.second && cb.first < ca.second && !(ra.first < rb.second && rb.first < ra.second))
                        stacked.emplace_back(a, b);
                }
            axis.Reduce(rows, stacked, { 0, height });

            TBandLayout layout;
            layout.RowEdges = axis.Edges;
            for (int i = 0; i < cells.size(); ++i) {
                TPlace place;
                std::tie(place.Column, place.LastColumn) = FColumns.Range(spans[size_t(first[d] + i)]);
                std::tie(place.Row, place.LastRow) = axis.Range(rows[size_t(i)]);
                --place.LastColumn;
                --place.LastRow;
                layout.Places.push_back(place);
            }
            layout.Formats.resize(layout.Places.size());
            layout.Fields.resize(layout.Places.size());
            for (size_t r = 0; r + 1 < layout.RowEdges.size(); ++r)
                layout.RowPixels.push_back(uint32_t(std::max(1L, std::lround((layout.RowEdges[r + 1] - layout.RowEdges[r]) * 96 / 254))));
            const auto shares = [](const TPlace& a, const TPlace& b) {
                return a.Row <= b.LastRow && b.Row <= a.LastRow && a.Column <= b.LastColumn && b.Column <= a.LastColumn;
            };
            layout.Apart = true;
            for (size_t a = 0; a < layout.Places.size() && layout.Apart; ++a)
                for (size_t b = a + 1; b < layout.Places.size() && layout.Apart; ++b)
                    layout.Apart = !shares(layout.Places[a], layout.Places[b]);
            for (size_t i = 0; i < layout.Places.size(); ++i)
                layout.Order.push_back(i);
            std::stable_sort(layout.Order.begin(), layout.Order.end(), [&](size_t a, size_t b) {
                return std::pair(layout.Places[a].Row, layout.Places[a].Column) < std::pair(layout.Places[b].Row, layout.Places[b].Column);
            });
            FLayouts.insert(KeyOf(band), layout);
        }
    }

    TFormats::TLook LookOf(const TSheetCell& cell, const TBandLayout& layout, const TPlace& place) const
    {
        TFormats::TLook look;
        look.Font = cell.Font;
        look.Fill = cell.Fill;
        std::tie(look.Horizontal, look.Vertical)
            = Alignments(cell, layout.RowEdges[size_t(place.Row)], layout.RowEdges[size_t(place.LastRow + 1)]);
        look.Rotation = Xlsx::CellRotation(cell.Angle);
        look.Wrap = cell.Wrap;
        if (IsNumberValue(cell.Value) || IsDateTime(cell.Value) || cell.Total != qrtNone)
            look.NumberFormat = Xlsx::NumberFormat(cell.Format, cell.Total == qrtCount ? QVariant(0) : cell.Value);
        look.Frame = cell.Frame;
        return look;
    }

    void WriteBand(const TSheetBand& band)
    {
        WriteCells(band);
        for (const TSheetTable& table : band.Tables)
            WriteTable(table);
    }

    void WriteCells(const TSheetBand& band)
    {
        const auto found = FLayouts.find(KeyOf(band));
        if (found == FLayouts.end() || band.Height <= 0)
            return;
        TBandLayout& layout = *found;
        const int rows = int(layout.RowEdges.size()) - 1;
        const int columns = int(FColumns.Edges.size()) - 1;
        const int top = FRow;
        for (int r = 0; r < rows; ++r)
            worksheet_set_row_pixels(FWorksheet, lxw_row_t(top + r), layout.RowPixels[size_t(r)], nullptr);
        if (band.Type == rbGroupHeader && !band.Group.isEmpty())
            FGroupStart.insert(band.Group, FDetailPrints);

        if (layout.Apart && band.Cells.size() == qsizetype(layout.Places.size()) && !band.Frame.Any()) {
            for (const size_t i : layout.Order)
                WriteCell(band, band.Cells[qsizetype(i)], layout, layout.Places[i], top, &layout.Formats[i], &layout.Fields[i]);
            if (band.Type == rbDetail)
                ++FDetailPrints;
            FRow += rows;
            return;
        }

        // Each grid cell holds one printable; one printed over another's cells moves right of it.
        std::vector<bool>& taken = FTaken;
        taken.assign(size_t(rows * columns), false);
        auto isTaken = [&](int r, int c) { return taken[size_t(r * columns + c)]; };
        std::vector<TWrite>& writes = FWrites;
        writes.clear();
        for (int i = 0; i < band.Cells.size(); ++i) {
            if (layout.Places.empty())
                break;
            TPlace place = i < int(layout.Places.size()) ? layout.Places[size_t(i)] : layout.Places.back();
            const TPlace laidOut = place;
            while (place.Column <= place.LastColumn && isTaken(place.Row, place.Column))
                ++place.Column;
            if (place.Column > place.LastColumn) {
                int free = place.LastColumn + 1;
                while (free < columns && isTaken(place.Row, free))
                    ++free;
                if (free >= columns)
                    continue;
                place.Column = place.LastColumn = free;
            }
            int last = place.Column;
            while (last < place.LastColumn && !isTaken(place.Row, last + 1))
                ++last;
            place.LastColumn = last;
            for (int r = place.Row; r <= place.LastRow; ++r)
                for (int c = place.Column; c <= place.LastColumn; ++c)
                    taken[size_t(r * columns + c)] = true;
            const bool asLaidOut = i < int(layout.Places.size()) && place.Column == laidOut.Column && place.LastColumn == laidOut.LastColumn;
            writes.push_back({ &band.Cells[i], place, asLaidOut ? &layout.Formats[size_t(i)] : nullptr,
                i < int(layout.Fields.size()) ? &layout.Fields[size_t(i)] : nullptr });
        }
        // Cells go in row by row, left to right; a band's printables mostly stand so already.
        const auto before = [](const TWrite& a, const TWrite& b) {
            return std::pair(a.Place.Row, a.Place.Column) < std::pair(b.Place.Row, b.Place.Column);
        };
        if (!std::is_sorted(writes.begin(), writes.end(), before))
            std::stable_sort(writes.begin(), writes.end(), before);
        for (const TWrite& write : writes)
            WriteCell(band, *write.Cell, layout, write.Place, top, write.Formats, write.Field);
        if (band.Frame.Any())
            FrameBand(band, layout, taken, top);
        if (band.Type == rbDetail)
            ++FDetailPrints;
        FRow += rows;
    }

    // The band's frame along its rows: every grid cell on its edges takes that side.
    void FrameBand(const TSheetBand& band, const TBandLayout& layout, const std::vector<bool>& taken, int top)
    {
        const int rows = int(layout.RowEdges.size()) - 1;
        const int columns = int(FColumns.Edges.size()) - 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (taken[size_t(r * columns + c)])
                    continue;
                TFormats::TLook look;
                look.Frame.Top = band.Frame.Top && r == 0;
                look.Frame.Bottom = band.Frame.Bottom && r == rows - 1;
                look.Frame.Left = band.Frame.Left && c == 0;
                look.Frame.Right = band.Frame.Right && c == columns - 1;
                look.Frame.Width = band.Frame.Width;
                look.Frame.Color = band.Frame.Color;
                if (look.Frame.Any())
                    worksheet_write_blank(FWorksheet, lxw_row_t(top + r), lxw_col_t(c), FFormats.Of(look));
            }
    }

    static TValueKind KindOf(const TSheetCell& cell)
    {
        if (cell.Total != qrtNone)
            return vkTotal;
        if (IsNumberValue(cell.Value))
            return vkNumber;
        switch (cell.Value.typeId()) {
        case QMetaType::QDate:
            return vkDate;
        case QMetaType::QDateTime:
            return vkDateTime;
        case QMetaType::QTime:
            return vkTime;
        default:
            return vkOther;
        }
    }

    lxw_format* FormatOf(const TSheetBand& band, const TSheetCell& cell, const TBandLayout& layout, const TPlace& place)
    {
        TFormats::TLook look = LookOf(cell, layout, place);
        const int rows = int(layout.RowEdges.size()) - 1;
        const int columns = int(FColumns.Edges.size()) - 1;
        look.Frame.Top |= band.Frame.Top && place.Row == 0;
        look.Frame.Bottom |= band.Frame.Bottom && place.LastRow == rows - 1;
        look.Frame.Left |= band.Frame.Left && place.Column == 0;
        look.Frame.Right |= band.Frame.Right && place.LastColumn == columns - 1;
        if (!cell.Frame.Any() && band.Frame.Any()) {
            look.Frame.Width = band.Frame.Width;
            look.Frame.Color = band.Frame.Color;
        }
        return FFormats.Of(look);
    }

    void WriteCell(const TSheetBand& band, const TSheetCell& cell, const TBandLayout& layout, const TPlace& place, int top,
        std::array<lxw_format*, vkKinds>* formats, TFieldRows** field)
    {
        lxw_format* format = nullptr;
        if (formats) {
            lxw_format*& known = (*formats)[KindOf(cell)];
            if (!known)
                known = FormatOf(band, cell, layout, place);
            format = known;
        } else {
            format = FormatOf(band, cell, layout, place);
        }
        const auto row = lxw_row_t(top + place.Row);
        const auto column = lxw_col_t(place.Column);
        if (place.LastRow > place.Row || place.LastColumn > place.Column)
            worksheet_merge_range(FWorksheet, row, column, lxw_row_t(top + place.LastRow), lxw_col_t(place.LastColumn), "", format);

        if (band.Type == rbDetail && !cell.Field.isEmpty() && cell.Total == qrtNone) {
            // A printable prints the same field print after print: its rows are found once.
            TFieldRows* rows = field && *field && (*field)->Field == cell.Field ? *field : nullptr;
            if (!rows) {
                auto [at, made] = FFields.try_emplace(cell.Field);
                rows = &at->second;
                if (made) {
                    rows->Field = cell.Field;
                    rows->Column = place.Column;
                }
                if (field)
                    *field = rows;
            }
            rows->Add(FDetailPrints, int(row));
        }
        if (cell.Total != qrtNone && WriteTotal(band, cell, row, column, format))
            return;
        WriteValue(row, column, cell.Value, format);
    }

    // A value as the cell type it is: a number, a date or time, a text; null or an empty text blank.
    void WriteValue(lxw_row_t row, lxw_col_t column, const QVariant& value, lxw_format* format)
    {
        if (value.isNull() || !value.isValid()) {
            worksheet_write_blank(FWorksheet, row, column, format);
        } else if (IsNumberValue(value)) {
            const double number = value.toDouble();
            if (std::isfinite(number))
                worksheet_write_number(FWorksheet, row, column, number, format);
            else
                worksheet_write_string(FWorksheet, row, column,
                    std::isnan(number) ? "NaN" : number > 0 ? "Infinity" : "-Infinity", format);
        } else if (IsDateTime(value)) {
            if (auto when = SheetDateTime(value))
                worksheet_write_datetime(FWorksheet, row, column, &*when, format);
            else
                worksheet_write_string(FWorksheet, row, column, Utf8(value.toString()).constData(), format);
        } else {
            const QString text = value.toString();
            if (text.isEmpty())
                worksheet_write_blank(FWorksheet, row, column, format);
            else
                worksheet_write_string(FWorksheet, row, column, Utf8(text).constData(), format);
        }
    }

    // A table of its own (a cross-tab) as a block of rows below the sheet's rows so far, from the
    // grid column its left edge falls in: its header row, its rows, its total row; its columns as
    // wide as the table's.
    void WriteTable(const TSheetTable& table)
    {
        const int levels = int(table.Levels.size());
        const int data = table.DataColumns();
        const int wide = levels + int(table.Captions.size());
        if (data < 0 || wide > Xlsx::LargestColumns)
            return;
        const int first = std::min(FColumns.Range({ table.Left, table.Left }).first, Xlsx::LargestColumns - wide);
        const auto pixels = [](double units) { return uint32_t(std::max(1L, std::lround(units * 96 / 254))); };
        for (int l = 0; l < levels; ++l)
            worksheet_set_column_pixels(FWorksheet, lxw_col_t(first + l), lxw_col_t(first + l), pixels(table.LevelWidths.value(l)), nullptr);
        for (int c = 0; c < int(table.Captions.size()); ++c)
            worksheet_set_column_pixels(FWorksheet, lxw_col_t(first + levels + c), lxw_col_t(first + levels + c),
                pixels(table.ColumnWidths.value(c)), nullptr);

        // The header row: the row fields' names over their columns, each column's header turned
        // as it prints, standing on the row's foot.
        TFormats::TLook level;
        level.Font = table.HeaderFont;
        level.Vertical = LXW_ALIGN_VERTICAL_BOTTOM;
        level.Frame.Bottom = true;
        TFormats::TLook caption = level;
        caption.Rotation = Xlsx::CellRotation(table.Angle);
        caption.Horizontal = std::abs(caption.Rotation) > 45 ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT;
        caption.Wrap = table.Wrap;
        const auto header = lxw_row_t(FRow);
        worksheet_set_row_pixels(FWorksheet, header, pixels(table.HeaderHeight), nullptr);
        // A table that opens the sheet keeps its headers in sight, as a spreadsheet's pivot does.
        if (FRow == 0)
            worksheet_freeze_panes(FWorksheet, 1, lxw_col_t(first + levels));
        lxw_format* levelFormat = FFormats.Of(level);
        for (int l = 0; l < levels; ++l)
            WriteValue(header, lxw_col_t(first + l), table.Levels[l], levelFormat);
        lxw_format* captionFormat = FFormats.Of(caption);
        for (int c = 0; c < int(table.Captions.size()); ++c)
            WriteValue(header, lxw_col_t(first + levels + c), table.Captions[c], captionFormat);

        // The cells in the table's Format, right-aligned as they print; the row headers as a field
        // with no format prints them; the total row under a line.
        TFormats::TLook cell;
        cell.Font = table.Font;
        cell.Horizontal = LXW_ALIGN_RIGHT;
        cell.Vertical = LXW_ALIGN_VERTICAL_CENTER;
        cell.NumberFormat = Xlsx::NumberFormat(table.Format, 0);
        lxw_format* cellFormat = FFormats.Of(cell);
        TFormats::TLook totalLook = cell;
        totalLook.Frame.Top = true;
        lxw_format* totalFormat = FFormats.Of(totalLook);
        std::array<lxw_format*, vkKinds> rowHeaderFormats {};
        const auto rowHeaderFormat = [&](const QVariant& value, bool line) {
            TFormats::TLook look;
            look.Font = table.Font;
            look.Vertical = LXW_ALIGN_VERTICAL_CENTER;
            look.Frame.Top = line;
            TSheetCell kind;
            kind.Value = value;
            lxw_format*& known = rowHeaderFormats[line ? vkTotal : KindOf(kind)];
            if (!known) {
                look.NumberFormat = Xlsx::NumberFormat({}, value);
                known = FFormats.Of(look);
            }
            return known;
        };
        const int body = FRow + 1;
        const int rows = int(table.RowHeaders.size());
        const int cells = first + levels; // the first column of cells
        qsizetype next = 0;
        for (int r = 0; r < rows; ++r) {
            const auto row = lxw_row_t(body + r);
            worksheet_set_row_pixels(FWorksheet, row, pixels(table.RowHeight), nullptr);
            const QList<QVariant>& headers = table.RowHeaders[r];
            for (int l = 0; l < levels && l < int(headers.size()); ++l)
                if (!headers[l].isNull())
                    WriteValue(row, lxw_col_t(first + l), headers[l], rowHeaderFormat(headers[l], false));
            for (; next < table.Cells.size() && table.Cells[next].Row == r; ++next)
                if (table.Cells[next].Column < data)
                    WriteValue(row, lxw_col_t(cells + table.Cells[next].Column), table.Cells[next].Value, cellFormat);
            if (table.TotalColumn && data > 0)
                WriteTableTotal(table, row, lxw_col_t(cells + data), table.RowTotals.value(r), { body + r, cells, body + r, cells + data - 1 },
                    cellFormat);
        }
        if (table.TotalRow) {
            const auto row = lxw_row_t(body + rows);
            worksheet_set_row_pixels(FWorksheet, row, pixels(table.RowHeight), nullptr);
            for (int l = 0; l < levels; ++l)
                WriteValue(row, lxw_col_t(first + l), l == 0 ? QVariant(table.TotalText) : QVariant(), rowHeaderFormat(QString(), true));
            for (int c = 0; c < data; ++c)
                WriteTableTotal(table, row, lxw_col_t(cells + c), table.ColumnTotals.value(c), { body, cells + c, body + rows - 1, cells + c },
                    totalFormat);
            if (table.TotalColumn && data > 0)
                WriteTableTotal(table, row, lxw_col_t(cells + data), table.GrandTotal, { body, cells, body + rows - 1, cells + data - 1 },
                    totalFormat);
        }
        FRow = body + rows + (table.TotalRow ? 1 : 0);
    }

    // A table's total: the aggregate of its records, as a formula over its cells where that gives
    // the same value (a sum, a count as the sum of the counts, a minimum, a maximum), with the
    // value stored; an average of records is not the average of its cells, so it is the value alone.
    void WriteTableTotal(const TSheetTable& table, lxw_row_t row, lxw_col_t column, const QVariant& value,
        const std::array<int, 4>& range, lxw_format* format)
    {
        const char* function = table.Aggregate == qrtSum || table.Aggregate == qrtCount ? "SUM"
            : table.Aggregate == qrtMin                                                 ? "MIN"
            : table.Aggregate == qrtMax                                                 ? "MAX"
                                                                                        : nullptr;
        const double number = IsNumberValue(value) ? value.toDouble() : 0;
        if (!function || !IsNumberValue(value) || !std::isfinite(number) || range[0] > range[2] || range[1] > range[3]) {
            WriteValue(row, column, value, format);
            return;
        }
        const QString formula = QStringLiteral("=%1(%2%3:%4%5)")
                                    .arg(QLatin1String(function), ColumnName(range[1]))
                                    .arg(range[0] + 1)
                                    .arg(ColumnName(range[3]))
                                    .arg(range[2] + 1);
        worksheet_write_formula_num(FWorksheet, row, column, Utf8(formula).constData(), format, number);
    }

    // A total as a formula over the rows its group's details printed the field in, with the value
    // the report computed; false where no such rows are known.
    bool WriteTotal(const TSheetBand& band, const TSheetCell& cell, lxw_row_t row, lxw_col_t column, lxw_format* format)
    {
        const auto fieldOf = FFields.find(cell.Field);
        if (fieldOf == FFields.end())
            return false;
        const int from = band.Type == rbGroupFooter ? FGroupStart.value(band.Group, 0) : 0;
        std::vector<int>& rows = FTotalRows;
        fieldOf->second.RowsFrom(from, rows);
        const QString formula = TotalFormula(cell.Total, fieldOf->second.Column, rows);
        if (formula.isEmpty())
            return false;
        const double value = cell.Value.toDouble();
        worksheet_write_formula_num(FWorksheet, row, column, Utf8(formula).constData(), format, std::isfinite(value) ? value : 0);
        return true;
    }

    const TSheet FSheet; // the design
    bool FHeaderWritten = false;
    TFormats FFormats;
    lxw_worksheet* FWorksheet = nullptr;
    TAxis FColumns;
    QHash<TBandKey, TBandLayout> FLayouts;
    struct TWrite {
        const TSheetCell* Cell;
        TPlace Place;
        std::array<lxw_format*, vkKinds>* Formats; // the printable's own, where it sits as laid out
        TFieldRows** Field; // the printable's field's rows, where it is one of the band's laid out
    };
    std::vector<bool> FTaken; // kept from band to band, as FWrites is
    std::vector<TWrite> FWrites;
    int FRow = 0;
    int FDetailPrints = 0;
    QHash<QString, int> FGroupStart; // a group's first detail print
    std::map<QString, TFieldRows> FFields; // nodes stay put: layouts point at them
    std::vector<int> FTotalRows; // kept from total to total
};

struct TBook {
    lxw_workbook* Workbook = nullptr;
    QByteArray Title;
    std::unique_ptr<TWriter> Writer;
};

} // namespace

SKEWLINE_MODULE_INTERFACE_FUNCTION

extern "C" Q_DECL_EXPORT void* SkewlineOpenXlsx(const TSheet& design, const QString& path, qint64 created, QString& error)
{
    auto book = std::make_unique<TBook>();
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook_options options {};
    book->Workbook = workbook_new_opt(file.constData(), &options);
    if (!book->Workbook) {
        error = QStringLiteral("the workbook could not be made");
        return nullptr;
    }
    book->Title = Utf8(design.Title);
    lxw_doc_properties properties {};
    properties.title = book->Title.data();
    properties.created = time_t(created);
    workbook_set_properties(book->Workbook, &properties);
    book->Writer = std::make_unique<TWriter>(design, book->Workbook);
    if (!book->Writer->Ready()) {
        error = QStringLiteral("the worksheet could not be made");
        workbook_close(book->Workbook);
        return nullptr;
    }
    return book.release();
}

extern "C" Q_DECL_EXPORT void SkewlineAddXlsxBand(void* book, const TSheetBand& band)
{
    static_cast<TBook*>(book)->Writer->Add(band);
}

extern "C" Q_DECL_EXPORT bool SkewlineCloseXlsx(void* opened, const QString& header, const QString& footer, QString& error)
{
    const std::unique_ptr<TBook> book(static_cast<TBook*>(opened));
    book->Writer->Finish(header, footer);
    const lxw_error closed = workbook_close(book->Workbook);
    if (closed != LXW_NO_ERROR)
        error = QString::fromUtf8(lxw_strerror(closed));
    return closed == LXW_NO_ERROR;
}
