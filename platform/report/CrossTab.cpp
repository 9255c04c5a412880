// SPDX-License-Identifier: MIT
#include <Skewline/report/CrossTab.h>

#include <Skewline/report/QuickRep.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

using namespace Platform;

// Gathers records into the cells and totals of a cross-tab, puts its rows and columns in printing
// order, and cuts the table into tiles that fit a page. TCrossTable::Add() numbers each new key in
// order of arrival and feeds the value to four aggregates: its cell, its row, its column and the
// whole table. Finish() sorts the cells into the order that HasCell() and Cell() search, so it
// must run after the last Add() and before either of them. TCrossTiling works from pixel sizes and
// counts alone.
void TCrossAggregate::Add(bool null, bool number, double v, bool integral)
{
    if (null)
        return;
    // A value that is no number still counts here, but leaves the sum and the extremes alone.
    ++FCount;
    if (!number)
        return;
    // The first number is taken whatever FMin holds. An equal later one does not replace it, so
    // the type of the first stays.
    if (FNumbers == 0 || v < FMin) {
        FMin = v;
        FMinIntegral = integral;
    }
    if (FNumbers == 0 || v > FMax) {
        FMax = v;
        FMaxIntegral = integral;
    }
    ++FNumbers;
    FSum += v;
    FIntegral = FIntegral && integral;
}

// Without a number, every total but the count is an empty value rather than 0. Minimum and maximum
// keep the type of the number that set them: of 1 and 2.5 the minimum is the integer 1.
QVariant TCrossAggregate::Value(TQRTotal total) const
{
    const auto typed = [](double v, bool integral) { return integral ? QVariant(qlonglong(v)) : QVariant(v); };
    switch (total) {
    case qrtNone:
        break;
    case qrtCount:
        return QVariant(qlonglong(FCount));
    case qrtSum:
        if (FNumbers == 0)
            return {};
        // Written as a negated comparison so that a NaN, which compares false with everything, is
        // caught along with a sum too large for a double.
        if (!(std::fabs(FSum) <= std::numeric_limits<double>::max()))
            return QString::fromLatin1(TQuickRep::OutOfRangeText);
        // Below 9e15 a double holds every whole number exactly; a larger sum is given as a double
        // even when all its parts were whole.
        return FIntegral && std::fabs(FSum) < 9e15L ? QVariant(qlonglong(FSum)) : QVariant(double(FSum));
    case qrtAverage:
        if (FNumbers == 0)
            return {};
        return QVariant(double(FSum / FNumbers));
    case qrtMin:
        return FNumbers == 0 ? QVariant() : typed(FMin, FMinIntegral);
    case qrtMax:
        return FNumbers == 0 ? QVariant() : typed(FMax, FMaxIntegral);
    }
    return {};
}

namespace {

bool IsIntegralType(const QVariant& value)
{
    return IsNumberValue(value) && value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
}

// Values tell apart as SQL's GROUP BY tells them: all NULLs are one, numbers by their value
// whatever their type (1 and 1.0 are one), texts by their characters.
enum class TKind { Null, Number, Text };

// Null is asked first, so a null of a number type is grouped with the other nulls and not as 0.
TKind KindOf(const QVariant& value)
{
    return value.isNull() ? TKind::Null : IsNumberValue(value) ? TKind::Number : TKind::Text;
}

// A number's whole value where it has one that an integer holds exactly.
std::optional<qlonglong> WholeOf(const QVariant& value)
{
    if (IsIntegralType(value))
        return value.toLongLong();
    const double v = value.toDouble();
    // The bound keeps the cast well inside the integer's range. 3.0 gives 3; 3.5 and 2e17 give
    // nothing.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e17)
        return qlonglong(v);
    return std::nullopt;
}

// Must agree with HashOf(): values that are the same here need the same hash, or Index() would
// give one key two rows.
bool SameValue(const QVariant& a, const QVariant& b)
{
    const TKind kind = KindOf(a);
    if (kind != KindOf(b))
        return false;
    switch (kind) {
    case TKind::Null:
        return true;
    case TKind::Number: {
        const std::optional<qlonglong> x = WholeOf(a), y = WholeOf(b);
        // If only one of them is whole they differ; an empty optional never equals a filled one.
        if (x || y)
            return x == y;
        const double u = a.toDouble(), v = b.toDouble();
        return u == v || (std::isnan(u) && std::isnan(v));
    }
    case TKind::Text:
        break;
    }
    return a.toString() == b.toString();
}

size_t HashOf(const QVariant& value)
{
    switch (KindOf(value)) {
    case TKind::Null:
        return 1;
    case TKind::Number: {
        if (const std::optional<qlonglong> whole = WholeOf(value))
            return qHash(*whole);
        const double v = value.toDouble();
        // A NaN differs even from itself, yet SameValue() makes all NaNs one, so they share a
        // fixed hash.
        return std::isnan(v) ? 2 : qHash(v);
    }
    case TKind::Text:
        break;
    }
    return qHash(value.toString());
}

} // namespace

// Nulls sort before numbers and numbers before texts. Texts go by character code, so upper-case
// Latin letters come before lower-case ones.
int TCrossTable::Compare(const QVariant& a, const QVariant& b)
{
    const auto rank = [](const QVariant& v) { return v.isNull() ? 0 : IsNumberValue(v) ? 1 : 2; };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        // Two integers are compared as integers, since large neighbours can become equal as
        // doubles.
        if (IsIntegralType(a) && IsIntegralType(b)) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return a.toString().compare(b.toString());
}

TCrossTable::TCrossTable(TQRTotal aggregate, int rowLevels, int columnLevels, bool columnsByValue, qint64 maxCells)
    : FAggregate(aggregate)
    , FRowLevels(rowLevels)
    , FColumnLevels(columnLevels)
    , FColumnsByValue(columnsByValue)
    , FMaxCells(maxCells)
{
}

// Returns the key's number, appending the key if it is new. Numbers run from 0 without gaps in
// order of arrival, and levels beyond the given count are ignored.
int TCrossTable::Index(QList<QList<QVariant>>& keys, QMultiHash<size_t, int>& index, const QList<QVariant>& key, int levels)
{
    const qsizetype count = std::min(key.size(), qsizetype(levels));
    size_t hash = 0;
    // Each level is mixed with the hash so far, so the order of the levels matters.
    for (qsizetype i = 0; i < count; ++i)
        hash ^= HashOf(key[i]) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
    // Different keys may share a hash, so each candidate is compared level by level.
    for (auto it = index.constFind(hash); it != index.cend() && it.key() == hash; ++it) {
        const QList<QVariant>& known = keys[*it];
        bool same = known.size() == count;
        for (qsizetype i = 0; same && i < count; ++i)
            same = SameValue(known[i], key[i]);
        if (same)
            return *it;
    }
    const int i = int(keys.size());
    keys.append(key.mid(0, count));
    index.insert(hash, i);
    return i;
}

void TCrossTable::Add(const QList<QVariant>& rowKey, const QList<QVariant>& columnKey, const QVariant& value)
{
    const bool null = value.isNull() || !value.isValid();
    bool number = false;
    double v = 0;
    if (!null) {
        if (IsNumberValue(value)) {
            number = true;
            v = value.toDouble();
        } else if (value.typeId() == QMetaType::QString) {
            // A number as text, as a model in code or a server's NUMERIC gives it.
            v = value.toString().trimmed().toDouble(&number);
        }
        // Refused before any key is indexed, so a bad value leaves no new row or column behind.
        if (!number && FAggregate != qrtCount && FAggregate != qrtNone)
            throw EReportError(QStringLiteral("the value \"%1\" is not a number, and %2 takes numbers")
                                   .arg(value.toString().left(40), QString::fromLatin1(
                                       FAggregate == qrtSum ? "a sum" : FAggregate == qrtAverage ? "an average"
                                           : FAggregate == qrtMin ? "a minimum" : "a maximum")));
        // Infinities and NaNs pass the check above but are only counted, which keeps them out of
        // sums and extremes.
        if (number && !std::isfinite(v))
            number = false;
    }
    // Text counts as whole by how it is written: "12" does, "12.0" does not.
    const bool integral = number && (IsIntegralType(value) || (value.typeId() == QMetaType::QString && v == std::trunc(v)
                                                                  && !value.toString().contains(u'.')));
    const int r = Index(FRows, FRowIndex, rowKey, FRowLevels);
    const int c = Index(FColumns, FColumnIndex, columnKey, FColumnLevels);
    if (r >= FRowTotals.size())
        FRowTotals.resize(r + 1);
    if (c >= FColumnTotals.size())
        FColumnTotals.resize(c + 1);
    // The row takes the upper 32 bits of the key and the column the lower. CellOf() may throw, so
    // it comes before the totals. Those take the value itself, not the cell's result: a cell
    // averaging 10 over one record and another averaging 20 over three give a row average of 17.5,
    // not 15.
    CellOf(quint64(r) << 32 | quint64(c)).Add(null, number, v, integral);
    FRowTotals[r].Add(null, number, v, integral);
    FColumnTotals[c].Add(null, number, v, integral);
    FGrand.Add(null, number, v, integral);
    ++FRecords;
}

// Finds or makes a cell by open addressing: FSlots holds positions in FFound, with -1 for a free
// slot. The reference returned holds only until another new cell is appended.
TCrossAggregate& TCrossTable::CellOf(quint64 key)
{
    // The low half of the product depends on the column alone; the shift brings down the half in
    // which the row counts too.
    const auto slot = [](quint64 k, qsizetype mask) { return qsizetype((k * 0x9e3779b97f4a7c15u) >> 32) & mask; };
    qsizetype mask = FSlots.size() - 1;
    qsizetype at = FSlots.isEmpty() ? 0 : slot(key, mask);
    for (; !FSlots.isEmpty() && FSlots[at] >= 0; at = (at + 1) & mask)
        if (FFound[FSlots[at]].first == key)
            return FFound[FSlots[at]].second;
    // Only a new cell can exceed the limit; records for known cells are still taken.
    if (FFound.size() >= FMaxCells)
        throw EReportError(QStringLiteral("the cross-tab has more than %1 cells (rows by columns that hold records), "
                                          "the most it holds")
                               .arg(FMaxCells));
    FFound.emplaceBack(key, TCrossAggregate());
    ++FCellCount;
    // At most half the slots are used, so a search always meets a free one. The size starts at 64
    // and doubles, staying a power of two as the mask requires; the 33rd cell makes it 128. A new
    // size moves every slot, so all are entered again.
    if (FFound.size() * 2 > FSlots.size()) {
        FSlots.fill(-1, std::max<qsizetype>(64, FSlots.size() * 2));
        mask = FSlots.size() - 1;
        for (qsizetype i = 0; i < FFound.size(); ++i) {
            qsizetype free = slot(FFound[i].first, mask);
            while (FSlots[free] >= 0)
                free = (free + 1) & mask;
            FSlots[free] = qint32(i);
        }
    } else {
        FSlots[at] = qint32(FFound.size() - 1);
    }
    return FFound.last().second;
}

void TCrossTable::Finish()
{
    // Without sorting by value, keys stay in order of arrival. Rows are always sorted, columns
    // only on request.
    const auto order = [](const QList<QList<QVariant>>& keys, bool byValue) {
        QList<int> indices(keys.size());
        std::iota(indices.begin(), indices.end(), 0);
        if (byValue)
            std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
                const QList<QVariant>& x = keys[a];
                const QList<QVariant>& y = keys[b];
                for (qsizetype i = 0; i < x.size() && i < y.size(); ++i)
                    if (const int c = Compare(x[i], y[i]); c != 0)
                        return c < 0;
                return false;
            });
        return indices;
    };
    FRowOrder = order(FRows, true);
    FColumnOrder = order(FColumns, FColumnsByValue);
    // The cells are read row by row for their widths and their pages: kept in that order, each is
    // found within its row, and the table holds each once.
    const auto ranks = [](const QList<int>& order) {
        // Turns an order round: 2, 0, 1 becomes 1, 2, 0, the place at which each key prints.
        QList<int> rank(order.size());
        for (int i = 0; i < int(order.size()); ++i)
            rank[order[i]] = i;
        return rank;
    };
    const QList<int> rowRank = ranks(FRowOrder), columnRank = ranks(FColumnOrder);
    // Counts each row's cells one place further on, so that the running sum gives where each row
    // starts: rows of 2, 1 and 3 cells give 0, 2, 3, 6.
    FRowStart.fill(0, FRows.size() + 1);
    for (const auto& [key, cell] : std::as_const(FFound))
        ++FRowStart[rowRank[int(key >> 32)] + 1];
    std::partial_sum(FRowStart.begin(), FRowStart.end(), FRowStart.begin());
    QList<qsizetype> next = FRowStart;
    FOrdered.resize(FFound.size());
    for (const auto& [key, cell] : std::as_const(FFound))
        FOrdered[next[rowRank[int(key >> 32)]]++] = { columnRank[int(key & 0xffffffffu)], cell };
    FFound = {};
    FSlots = {};
    // CellIndex() searches by halves and needs each row sorted by column.
    for (qsizetype r = 0; r + 1 < FRowStart.size(); ++r)
        std::sort(FOrdered.begin() + FRowStart[r], FOrdered.begin() + FRowStart[r + 1],
            [](const TCell& a, const TCell& b) { return a.Column < b.Column; });
}

// Both r and c are places in printing order, not numbers from Index(), and r must be an existing
// row. Gives -1 where no record fell.
qint64 TCrossTable::CellIndex(int r, int c) const
{
    const auto begin = FOrdered.cbegin() + FRowStart[r], end = FOrdered.cbegin() + FRowStart[r + 1];
    const auto it = std::lower_bound(begin, end, c, [](const TCell& cell, int column) { return cell.Column < column; });
    return it != end && it->Column == c ? qint64(it - FOrdered.cbegin()) : -1;
}

bool TCrossTable::HasCell(int r, int c) const { return CellIndex(r, c) >= 0; }

// Empty also for a cell whose records give no result, such as a sum of nulls; HasCell() tells the
// two apart.
QVariant TCrossTable::Cell(int r, int c) const
{
    const qint64 i = CellIndex(r, c);
    return i >= 0 ? FOrdered[i].Value.Value(FAggregate) : QVariant();
}

// How far headers stick out to the left of the table. With row headers 40 wide, a first column
// whose header reaches 55 left of it needs 15.
int TCrossTiling::LeftRoom(int first, int end) const
{
    int x = RowHeaderWidth;
    int leftmost = 0;
    for (int c = first; c < end; ++c) {
        leftmost = std::min(leftmost, x - HeaderLeft.value(c));
        x += ColumnWidths[c];
    }
    return -leftmost;
}

int TCrossTiling::Width(int first, int end) const
{
    int x = RowHeaderWidth;
    int right = x;
    for (int c = first; c < end; ++c) {
        x += ColumnWidths[c];
        // An earlier column's header may reach past the last column, so the furthest edge is kept.
        right = std::max(right, x + HeaderRight.value(c));
    }
    return LeftRoom(first, end) + right;
}

QList<TCrossTile> TCrossTiling::Tiles() const
{
    const int columns = int(ColumnWidths.size());
    // Runs of whole columns, each as many as the page's width takes.
    QList<std::pair<int, int>> across;
    for (int first = 0; first < columns;) {
        int end = first;
        // Measured afresh for each run, because the overhang depends on which columns share it.
        while (end < columns && Width(first, end + 1) <= PageWidth)
            ++end;
        if (end == first)
            throw EReportError(QStringLiteral("column %1 of the cross-tab takes %2 px with the row headers and its header, "
                                              "and the page has %3 px across")
                                   .arg(first + 1)
                                   .arg(Width(first, first + 1))
                                   .arg(PageWidth));
        across.append({ first, end });
        first = end;
    }
    // A table without columns still gets one run, for its row headers.
    if (across.isEmpty())
        across.append({ 0, 0 });
    // This also ensures that every full page takes at least one row, so the loop below moves on.
    if (HeaderHeight + RowHeight > PageRoom)
        throw EReportError(QStringLiteral("the cross-tab's header row and one row take %1 px, and a page has %2 px for it")
                               .arg(HeaderHeight + RowHeight)
                               .arg(PageRoom));
    // Runs of rows under the header row: the first page has the room left on it, further ones a
    // page's; where not one row fits below the header on the first, the table starts on the next.
    const bool startsLater = Rows > 0 && HeaderHeight + RowHeight > FirstRoom;
    QList<std::pair<int, int>> down;
    int first = 0;
    do {
        // With a header of 20, rows of 10, 55 left on the first page and 100 on others, 12 rows
        // split into 3, 8 and 1.
        const int room = (down.isEmpty() && !startsLater ? FirstRoom : PageRoom) - HeaderHeight;
        const int fit = RowHeight > 0 ? room / RowHeight : Rows;
        const int end = std::min(Rows, first + fit);
        down.append({ first, end });
        first = end;
    } while (first < Rows);
    QList<TCrossTile> tiles;
    const auto tile = [&](const std::pair<int, int>& cols, const std::pair<int, int>& rows) {
        // The last value is true for every tile after the first, and for the first too when it
        // cannot start in the room left.
        tiles.append({ cols.first, cols.second, rows.first, rows.second, Width(cols.first, cols.second),
            HeaderHeight + (rows.second - rows.first) * RowHeight, !tiles.isEmpty() || startsLater });
    };
    // All column runs use the same row runs, so pages placed side by side line up, even where a
    // later one had room for more rows.
    if (DownThenAcross) {
        for (const auto& cols : across)
            for (const auto& rows : down)
                tile(cols, rows);
    } else {
        for (const auto& rows : down)
            for (const auto& cols : across)
                tile(cols, rows);
    }
    return tiles;
}
