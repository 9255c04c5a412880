// SPDX-License-Identifier: MIT
#include "DataSet.h"

#include <Skewline/report/QuickRep.h>

#include "Modules.h"
#include "data/Data.h"

#include <QAbstractItemModel>
#include <QDataStream>
#include <QFile>
#include <QLibrary>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Reads a report's records from an item model or a database query, and keeps them so that later
// passes see the same rows. OpenRecords chooses the source and may wrap its cursor in a record
// limit. A snapshot and its cursors share one TSnapshotState: a cursor reads kept rows first and
// pulls the source's next record when it runs past them. PutValue encodes what is pulled and
// TRowReader decodes it, so the two must change together. Rows stay in memory blocks until the
// next would pass the memory budget, then all go to a temporary file. Refusals are thrown as
// EReportError with the property concerned.
[[noreturn]] void Refuse(const QString& message, const char* property = "DatabaseName")
{
    throw EReportError(message, {}, QString::fromLatin1(property));
}

// Reads the model in place through a reference, so the model must outlive the cursor. The cursor
// starts before the first row: Next has to return true before Values is called.
class TModelCursor : public TRecordCursor {
public:
    explicit TModelCursor(const QAbstractItemModel& model)
        : FModel(model)
    {
    }
    QStringList Fields() const override
    {
        QStringList names;
        for (int c = 0; c < FModel.columnCount(); ++c)
            names.append(FModel.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        return names;
    }
    // The row count is asked for at each step, so rows added at the end during the pass are still
    // reached.
    bool Next() override { return ++FRow < FModel.rowCount(); }
    QList<QVariant> Values() const override
    {
        QList<QVariant> values;
        const int columns = FModel.columnCount();
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const QVariant v = FModel.index(FRow, c).data(Qt::DisplayRole);
            // Whatever Qt counts as null becomes an invalid variant, the one form PutValue writes
            // as TTag::Null.
            values.append(v.isNull() ? QVariant() : v);
        }
        return values;
    }

private:
    const QAbstractItemModel& FModel;
    int FRow = -1;
};

// Any cursor, refused past the most records a report reads.
class TLimitedCursor : public TRecordCursor {
public:
    TLimitedCursor(std::unique_ptr<TRecordCursor> cursor, qint64 limit)
        : FCursor(std::move(cursor))
        , FLimit(limit)
    {
    }
    QStringList Fields() const override { return FCursor->Fields(); }
    bool Next() override
    {
        if (!FCursor->Next())
            return false;
        // Counted only after the source gave a record, so a set of exactly FLimit records passes.
        // With a limit of 3, the fourth successful step throws.
        if (++FRead > FLimit)
            Refuse(QStringLiteral("the data set has more than %1 records, the most a report reads").arg(FLimit), "SQL");
        return true;
    }
    QList<QVariant> Values() const override { return FCursor->Values(); }

private:
    std::unique_ptr<TRecordCursor> FCursor;
    qint64 FLimit;
    qint64 FRead = 0;
};

// The data module, loaded by the first query of the process.
TOpenQueryFunction OpenQuery()
{
    static QLibrary module;
    QString error;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-data.so"), error))
        Refuse(QStringLiteral("reports over a database need the module skewline-data.so beside the Skewline "
                              "library: %1")
                   .arg(error));
    // The cast is unchecked: the function exported by the module must have exactly the signature
    // TOpenQueryFunction declares.
    const auto open = reinterpret_cast<TOpenQueryFunction>(module.resolve(OpenQueryName));
    if (!open)
        Refuse(QStringLiteral("skewline-data.so has no %1").arg(QLatin1String(OpenQueryName)));
    return open;
}

// How a kept value is written: its tag, then its bytes. The tag keeps the value's type, so that a
// value read back prints, groups and totals as the source's own did.
enum class TTag : quint8 {
    // A tag is written as its position in this list, Null as 0 and Streamed as 17. The bytes are
    // read back by the process that wrote them, so the order may change between builds.
    Null, False, True, Int, UInt, LongLong, ULongLong, Double, Float,
    Latin1, Utf16, NullString, Bytes, NullBytes, Date, Time, DateTime, Streamed,
};

// Kept rows are written and read in blocks of this size; a larger row takes a block of its own.
constexpr qsizetype BlockBytes = 64 * 1024;
// The most bytes a row's length prefix takes.
constexpr qsizetype LengthBytes = 10;

// Writes seven bits a byte, lowest first, with the top bit set on each byte but the last. 300
// becomes 0xAC 0x02: its low seven bits 0x2C with 0x80 added, then 300 >> 7 = 2.
void PutVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        // The cast keeps the low eight bits. Bit 7 of v is overwritten by the marker but not lost,
        // as the shift by seven leaves it for the next byte.
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Interleaves negative and positive numbers so that small ones of either sign stay short: 0, -1,
// 1, -2 become 0, 1, 2, 3. TRowReader::Signed undoes it.
void PutSigned(QByteArray& out, qint64 v) { PutVarint(out, (quint64(v) << 1) ^ quint64(v >> 63)); }

void PutTag(QByteArray& out, TTag tag) { out.append(char(tag)); }

// Copies the value's memory in the machine's own byte order, which Raw reads back the same way, so
// a floating-point value keeps its exact bits.
template <class T> void PutRaw(QByteArray& out, T v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

void PutText(QByteArray& out, const QString& text)
{
    // A null string has a tag of its own, since a length of 0 already stands for an empty one.
    if (text.isNull()) {
        PutTag(out, TTag::NullString);
        return;
    }
    const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // Most texts are Latin-1 (SQLite's and a server's dates are): a byte a character, read back by
    // Qt's fast conversion; others keep their UTF-16 as it is, lone surrogates and all.
    const bool latin1 = std::all_of(chars, chars + n, [](char16_t c) { return c < 0x100; });
    PutTag(out, latin1 ? TTag::Latin1 : TTag::Utf16);
    // The length counts characters, not bytes; for Utf16 the reader multiplies it by two.
    PutVarint(out, quint64(n));
    const qsizetype at = out.size();
    if (latin1) {
        out.resize(at + n);
        char* to = out.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            to[i] = char(chars[i]);
    } else {
        out.append(reinterpret_cast<const char*>(chars), n * qsizetype(sizeof(char16_t)));
    }
}

// Writes one value as its tag and whatever bytes that tag needs. Common types have a compact form;
// those that leave the switch go to the text or QDataStream form at the end. A new tag needs a
// matching case in TRowReader::Value, or the bytes after it are misread.
void PutValue(QByteArray& out, const QVariant& value)
{
    if (!value.isValid()) {
        PutTag(out, TTag::Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        PutTag(out, value.toBool() ? TTag::True : TTag::False);
        return;
    case QMetaType::Int:
        PutTag(out, TTag::Int);
        PutSigned(out, value.toInt());
        return;
    case QMetaType::UInt:
        PutTag(out, TTag::UInt);
        PutVarint(out, value.toUInt());
        return;
    case QMetaType::LongLong:
        PutTag(out, TTag::LongLong);
        PutSigned(out, value.toLongLong());
        return;
    case QMetaType::ULongLong:
        PutTag(out, TTag::ULongLong);
        PutVarint(out, value.toULongLong());
        return;
    case QMetaType::Double:
        PutTag(out, TTag::Double);
        PutRaw(out, value.toDouble());
        return;
    case QMetaType::Float:
        PutTag(out, TTag::Float);
        PutRaw(out, value.toFloat());
        return;
    case QMetaType::QString:
        // The type was checked by the switch, so the stored string can be used in place without a
        // conversion.
        PutText(out, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        const auto& bytes = *static_cast<const QByteArray*>(value.constData());
        if (bytes.isNull()) {
            PutTag(out, TTag::NullBytes);
            return;
        }
        PutTag(out, TTag::Bytes);
        PutVarint(out, quint64(bytes.size()));
        out.append(bytes);
        return;
    }
    case QMetaType::QDate:
        // An invalid date has no Julian day worth writing, so it leaves the switch and is streamed
        // instead; invalid times and date-times go the same way.
        if (const QDate date = value.toDate(); date.isValid()) {
            PutTag(out, TTag::Date);
            PutSigned(out, date.toJulianDay());
            return;
        }
        break;
    case QMetaType::QTime:
        if (const QTime time = value.toTime(); time.isValid()) {
            PutTag(out, TTag::Time);
            PutVarint(out, quint64(time.msecsSinceStartOfDay()));
            return;
        }
        break;
    case QMetaType::QDateTime:
        // A named time zone does not fit in the one byte kept for the time spec, so such a value
        // is streamed whole.
        if (const QDateTime when = value.toDateTime(); when.isValid() && when.timeSpec() != Qt::TimeZone) {
            PutTag(out, TTag::DateTime);
            PutSigned(out, when.date().toJulianDay());
            PutVarint(out, quint64(when.time().msecsSinceStartOfDay()));
            out.append(char(when.timeSpec()));
            // Written for local time and UTC too, as 0, because the reader takes an offset in each
            // case.
            PutSigned(out, when.timeSpec() == Qt::OffsetFromUTC ? when.offsetFromUtc() : 0);
            return;
        }
        break;
    default:
        break;
    }
    if (!value.metaType().hasRegisteredDataStreamOperators()) {
        // A type of a program's own that Qt cannot write: kept as the text it shows.
        PutText(out, value.toString());
        return;
    }
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    // The reader sets the same stream version; the two must stay equal for the bytes to be
    // understood.
    stream.setVersion(QDataStream::Qt_6_4);
    // Streams the variant rather than its content, so the type travels with the value and comes
    // back with it.
    stream << value;
    PutTag(out, TTag::Streamed);
    PutVarint(out, quint64(streamed.size()));
    out.append(streamed);
}

[[noreturn]] void Unreadable()
{
    Refuse(QStringLiteral("the records kept for the report's next pass cannot be read back"), "SQL");
}

// Reads one kept row's values.
class TRowReader {
public:
    // The reader borrows the bytes from `from` up to `to`. They must stay in place while it is
    // used, so it must not outlive a refill of the window or the block it points into.
    TRowReader(const char* from, const char* to)
        : FAt(from)
        , FEnd(to)
    {
    }
    bool AtEnd() const { return FAt == FEnd; }
    quint64 Varint()
    {
        quint64 v = 0;
        // Shifts run from 0 to 63 in steps of seven, ten bytes in all, which is the LengthBytes
        // limit. A tenth byte that still announces another ends the loop and is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (FAt == FEnd)
                Unreadable();
            const auto byte = quint8(*FAt++);
            v |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return v;
        }
        Unreadable();
    }
    qint64 Signed()
    {
        const quint64 v = Varint();
        // Undoes PutSigned: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    const char* Take(quint64 n)
    {
        // Compared with the bytes left before the pointer moves, so a length too large is refused
        // instead of carrying FAt past FEnd.
        if (n > quint64(FEnd - FAt))
            Unreadable();
        const char* at = FAt;
        FAt += n;
        return at;
    }
    template <class T> T Raw()
    {
        T v;
        // The value may start at any address within the row, so it is copied out rather than read
        // through a cast pointer.
        std::memcpy(&v, Take(sizeof v), sizeof v);
        return v;
    }
    QVariant Value()
    {
        // A byte that matches no tag leaves the switch and ends in Unreadable.
        switch (TTag(quint8(*Take(1)))) {
        case TTag::Null:
            return {};
        case TTag::False:
            return false;
        case TTag::True:
            return true;
        case TTag::Int:
            return int(Signed());
        case TTag::UInt:
            return uint(Varint());
        case TTag::LongLong:
            return qlonglong(Signed());
        case TTag::ULongLong:
            return qulonglong(Varint());
        case TTag::Double:
            return Raw<double>();
        case TTag::Float:
            return Raw<float>();
        case TTag::Latin1: {
            const quint64 n = Varint();
            // An empty text comes back empty but not null, which keeps it distinct from
            // NullString; the Bytes case does likewise.
            return n ? QString::fromLatin1(Take(n), qsizetype(n)) : QStringLiteral("");
        }
        case TTag::Utf16: {
            const quint64 n = Varint();
            const char* chars = Take(n * sizeof(char16_t));
            QString text(qsizetype(n), Qt::Uninitialized);
            std::memcpy(text.data(), chars, n * sizeof(char16_t));
            return text;
        }
        case TTag::NullString:
            return QString();
        case TTag::Bytes: {
            const quint64 n = Varint();
            return n ? QByteArray(Take(n), qsizetype(n)) : QByteArray("");
        }
        case TTag::NullBytes:
            return QByteArray();
        case TTag::Date:
            return QDate::fromJulianDay(Signed());
        case TTag::Time:
            return QTime::fromMSecsSinceStartOfDay(int(Varint()));
        case TTag::DateTime: {
            const QDate date = QDate::fromJulianDay(Signed());
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(Varint()));
            const auto zone = Qt::TimeSpec(quint8(*Take(1)));
            const int offset = int(Signed());
            return QDateTime(date, time, zone, offset);
        }
        case TTag::Streamed: {
            const quint64 n = Varint();
            // The array borrows the row's bytes without copying them. That holds because the
            // stream is finished before this case returns.
            QDataStream stream(QByteArray::fromRawData(Take(n), qsizetype(n)));
            stream.setVersion(QDataStream::Qt_6_4);
            QVariant value;
            stream >> value;
            if (stream.status() != QDataStream::Ok)
                Unreadable();
            return value;
        }
        }
        Unreadable();
    }

private:
    const char* FAt;
    const char* FEnd;
};

// Where temporary files go: TMPDIR, as the system's tools take it, or /tmp.
QString TemporaryFolder()
{
    const QString folder = qEnvironmentVariable("TMPDIR");
    // An unset variable and an empty one both lead to /tmp.
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

// A size as a message gives it: in MB where it is whole MB.
QString Amount(qint64 bytes)
{
    constexpr qint64 MB = 1024 * 1024;
    // 67108864 gives "64 MB", while 1500 gives "1500 bytes" and 0 gives "0 bytes".
    return bytes > 0 && bytes % MB == 0 ? QStringLiteral("%1 MB").arg(bytes / MB) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// The kept rows of a snapshot, and the source while it still has rows to give. The rows lie end to
// end, each its length then its values: in blocks in memory, or in the file once they went there.
struct TSnapshotState {
    // Where a cursor reads the file: the bytes from Start.
    struct TWindow {
        qint64 Start = 0;
        QByteArray Bytes;
        size_t Block = 0; // in memory: the block the last row was in
    };

    TDataSource Source;
    // Copied out of the reader, because cursors still ask for the names after the source is
    // closed.
    QStringList Fields;
    std::unique_ptr<TRecordCursor> Reader; // the source, until its last record
    bool Opened = false;
    // Kept so that each later attempt to read on fails with the same message instead of looking
    // like the end of the data.
    QString Broken; // why the source failed, once it did
    QString BrokenProperty;
    qint64 Rows = 0;
    qint64 Bytes = 0;
    std::vector<QByteArray> Blocks; // the rows, while they are kept in memory
    // Parallel to Blocks and ascending, which the binary search in Row relies on.
    std::vector<qint64> Starts; // each block's first byte
    // Counts the capacity reserved, not the bytes used, so a half-filled block weighs in full
    // against the budget.
    qint64 Held = 0; // the blocks' memory
    int File = -1;
    // Once the file is open, Written plus the size of Pending equals Bytes after each kept row;
    // Fill depends on this to find the rows not yet written.
    qint64 Written = 0; // the bytes in the file; those after it wait in Pending
    QByteArray Pending;
    QByteArray Scratch;
    QList<QVariant> Last; // the row the source gave last, as it gave it
    bool Changed = false; // the model changed since its first row was read
    std::vector<QMetaObject::Connection> Watches;

    ~TSnapshotState()
    {
        // The connected lambdas hold this object's address, and a model may live on after it, so
        // each connection has to be cut here.
        for (const QMetaObject::Connection& watch : Watches)
            QObject::disconnect(watch);
        if (File >= 0)
            ::close(File);
    }

    // Opens the source and starts watching the model. Opened is set only once the reader and its
    // fields are there, so if opening throws, the next call tries again.
    void Open()
    {
        Reader = OpenRecords(Source);
        Fields = Reader->Fields();
        Opened = true;
        if (QAbstractItemModel* model = Source.Model) {
            // The flag does not stop a pass under way. It makes Holds answer false, so that a
            // caller can tell the kept rows no longer match the model.
            const auto changed = [this] { Changed = true; };
            Watches = {
                QObject::connect(model, &QAbstractItemModel::dataChanged, changed),
                QObject::connect(model, &QAbstractItemModel::headerDataChanged, changed),
                QObject::connect(model, &QAbstractItemModel::layoutChanged, changed),
                QObject::connect(model, &QAbstractItemModel::modelReset, changed),
                QObject::connect(model, &QAbstractItemModel::rowsInserted, changed),
                QObject::connect(model, &QAbstractItemModel::rowsRemoved, changed),
                QObject::connect(model, &QAbstractItemModel::rowsMoved, changed),
                QObject::connect(model, &QAbstractItemModel::columnsInserted, changed),
                QObject::connect(model, &QAbstractItemModel::columnsRemoved, changed),
                QObject::connect(model, &QAbstractItemModel::columnsMoved, changed),
            };
        }
    }

    // Reads the source's next record and keeps it; false past its last, which closes it (and a
    // server's transaction and the query's time limit with it).
    bool Pull()
    {
        // No reader means that the source ended or failed. The first returns false at every
        // further call, the second throws its error again.
        if (!Reader) {
            if (!Broken.isEmpty())
                throw EReportError(Broken, {}, BrokenProperty);
            return false;
        }
        try {
            if (!Reader->Next()) {
                Reader.reset();
                return false;
            }
            Last = Reader->Values();
            Keep(Last);
        } catch (const EReportError& error) {
            // This covers a refusal by Keep as well as a failure of the source: a row that could
            // not be kept breaks the snapshot for all its cursors, since rows after it would leave
            // a gap.
            Broken = QString::fromUtf8(error.what());
            BrokenProperty = error.Property();
            Reader.reset();
            throw;
        }
        return true;
    }

    // Encodes the row into Scratch, puts its length before it, and appends both to the last block,
    // a new block or the file's pending bytes. Bytes and Rows grow only at the end, so a row
    // refused on the way is not counted.
    void Keep(const QList<QVariant>& values)
    {
        Scratch.resize(0); // its memory kept for the next row
        for (const QVariant& value : values)
            PutValue(Scratch, value);
        char length[LengthBytes];
        qsizetype lengthBytes = 0;
        // The same encoding as PutVarint, into a small array, because the length is known only
        // after the values are encoded and yet goes before them.
        for (auto n = quint64(Scratch.size()); ; n >>= 7) {
            length[lengthBytes++] = char((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80)
                break;
        }
        const qint64 size = lengthBytes + Scratch.size();
        if (File < 0) {
            const bool fits = !Blocks.empty() && Blocks.back().capacity() - Blocks.back().size() >= size;
            // A row never straddles two blocks. One larger than BlockBytes gets a block of its own
            // size.
            const qint64 more = fits ? 0 : std::max<qint64>(BlockBytes, size);
            // With a budget of 100 KB the first 64 KB block is allowed, and the second, which
            // would make 128 KB, causes the spill. A budget of zero or less sends the first row
            // straight to the file.
            if (Held + more > std::max<qint64>(Source.SnapshotMemory, 0)) {
                Spill();
            } else {
                if (!fits) {
                    Blocks.emplace_back();
                    // Reserved in full so that later appends stay within this memory, as the fit
                    // test above ensures, and Held remains right.
                    Blocks.back().reserve(qsizetype(more));
                    // Bytes does not yet include this row, so it is the offset at which the new
                    // block begins.
                    Starts.push_back(Bytes);
                    Held += Blocks.back().capacity();
                }
                Blocks.back().append(length, lengthBytes).append(Scratch);
            }
        }
        // Tested anew rather than as an else: Spill has just opened the file for the row that no
        // longer fitted in memory.
        if (File >= 0) {
            // Counts length prefixes and the rows moved out of memory too. A row that brings the
            // total exactly to the limit is still kept.
            if (Bytes + size > Source.SnapshotDiskLimit)
                Refuse(QStringLiteral("the records the report keeps for its passes pass %1, the most it keeps in a "
                                      "temporary file")
                           .arg(Amount(Source.SnapshotDiskLimit)),
                    "SQL");
            Pending.append(length, lengthBytes).append(Scratch);
            if (Pending.size() >= BlockBytes)
                Flush();
        }
        Bytes += size;
        ++Rows;
    }

    [[noreturn]] void RefuseFile(const QString& why) const
    {
        Refuse(QStringLiteral("the records the report keeps for its passes pass %1, the most it keeps in memory, "
                              "and the temporary file in %2 they go to cannot be written: %3")
                   .arg(Amount(Source.SnapshotMemory), TemporaryFolder(), why),
            "SQL");
    }

    void WriteAll(const char* data, qint64 size)
    {
        // A write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and one that writes nothing is reported as a full disk.
        while (size > 0) {
            const ssize_t n = ::write(File, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                RefuseFile(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
            data += n;
            size -= n;
            // Advanced with each partial write, so it matches what the file really holds even if a
            // later write fails.
            Written += n;
        }
    }

    void Flush()
    {
        WriteAll(Pending.constData(), Pending.size());
        Pending.resize(0);
    }

    // Moves the kept rows to a file without a name, which no other process can open by one and
    // which goes with its descriptor, however the process ends.
    void Spill()
    {
        const QByteArray folder = QFile::encodeName(TemporaryFolder());
        File = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // These errors mean that unnamed files are not supported here; EISDIR comes from kernels
        // that do not know O_TMPFILE. Others, such as a missing folder, go on to the refusal
        // below.
        if (File < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without unnamed files: a named one, unlinked at once.
            QByteArray name = folder + "/.skewline-records-XXXXXX";
            // Replaces the X characters in name itself, which is why the unlink that follows finds
            // the right file.
            File = ::mkostemp(name.data(), O_CLOEXEC);
            if (File >= 0)
                ::unlink(name.constData());
        }
        if (File < 0)
            RefuseFile(QString::fromLocal8Bit(std::strerror(errno)));
        // Blocks are written in order and only as far as they are filled, so each row keeps the
        // offset it had in memory. Cursors in the middle of a pass can go on with the offsets they
        // hold.
        for (const QByteArray& block : Blocks)
            WriteAll(block.constData(), block.size());
        Blocks = {};
        Starts = {};
        Held = 0;
        Pending.reserve(BlockBytes);
    }

    // Copies the kept bytes from `offset` into the window: at least `need` of them.
    void Fill(TWindow& window, qint64 offset, qint64 need)
    {
        // Reads ahead a whole block where it can, but not past the kept bytes. With 200000 bytes
        // kept, a request for 10 at 150000 copies the remaining 50000.
        const qint64 size = std::min(std::max<qint64>(need, BlockBytes), Bytes - offset);
        window.Bytes.resize(qsizetype(size));
        window.Start = offset;
        char* to = window.Bytes.data();
        qint64 at = offset;
        while (at < std::min(offset + size, Written)) {
            // Reading at a given position leaves the descriptor's own position at the end, where
            // WriteAll goes on writing.
            const ssize_t n = ::pread(File, to, size_t(std::min(offset + size, Written) - at), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            // The file should hold every byte up to Written, so an early end counts as a failure
            // just as an error does.
            if (n <= 0)
                Unreadable();
            to += n;
            at += n;
        }
        // What the file does not hold yet comes from Pending. With Written at 66000 and Bytes at
        // 70000, a window from 60000 takes 6000 bytes from the file and 4000 from Pending.
        if (at < offset + size)
            std::memcpy(to, Pending.constData() + (at - Written), size_t(offset + size - at));
    }

    // The values of the row at `offset`, as a reader over them, and where the next row starts.
    TRowReader Row(qint64 offset, TWindow& window, qint64& next)
    {
        const char* from = nullptr;
        const char* end = nullptr;
        if (File < 0) {
            size_t& b = window.Block;
            // Rows are mostly read in sequence, so the block used last is tried first. Otherwise
            // the search finds the first block starting past the offset, and the one before it
            // holds the row: for starts 0 and 65000, offset 65000 gives 2 - 1 = 1.
            if (b >= Blocks.size() || offset < Starts[b] || offset >= Starts[b] + Blocks[b].size())
                b = size_t(std::upper_bound(Starts.begin(), Starts.end(), offset) - Starts.begin()) - 1;
            const QByteArray& block = Blocks[b];
            from = block.constData() + (offset - Starts[b]);
            end = block.constData() + block.size();
        } else {
            const auto covers = [&](qint64 n) {
                return offset >= window.Start && offset + n <= window.Start + window.Bytes.size();
            };
            // Near the end fewer than ten bytes may be left. A last row with a single null takes
            // two bytes in all, its length and its tag.
            const qint64 head = std::min<qint64>(LengthBytes, Bytes - offset);
            if (!covers(head))
                Fill(window, offset, head);
            from = window.Bytes.constData() + (offset - window.Start);
            end = window.Bytes.constData() + window.Bytes.size();
        }
        TRowReader length(from, end);
        const quint64 n = length.Varint();
        // Taking zero bytes returns the current position, so the difference is the size of the
        // length prefix.
        const qint64 prefix = length.Take(0) - from;
        // The window may end within the row. It is then refilled from the row's own offset, so the
        // row starts at the first byte of the new window.
        if (File >= 0 && offset + prefix + qint64(n) > window.Start + window.Bytes.size()) {
            Fill(window, offset, prefix + qint64(n));
            from = window.Bytes.constData();
        }
        next = offset + prefix + qint64(n);
        return TRowReader(from + prefix, from + prefix + n);
    }
};

namespace {

// A pass over a snapshot's records: the kept ones read back, then the source's next ones.
class TSnapshotCursor : public TRecordCursor {
public:
    // Shares the state, so the kept rows and the file last as long as any cursor does, even after
    // the snapshot is gone.
    explicit TSnapshotCursor(std::shared_ptr<TSnapshotState> state)
        : FState(std::move(state))
    {
    }
    QStringList Fields() const override { return FState->Fields; }
    bool Next() override
    {
        // Pulls only when the next row is not kept yet. With 3 rows kept, a cursor on row 1 moves
        // to row 2 from memory or file, and its next step asks the source. Whichever cursor is
        // ahead pulls for all.
        if (FRow + 1 >= FState->Rows && !FState->Pull())
            return false;
        ++FRow;
        FOffset = FNext;
        // Called only for the start of the following row, which is known once this row's length is
        // read; the values are decoded when asked for.
        FState->Row(FOffset, FWindow, FNext);
        return true;
    }
    QList<QVariant> Values() const override
    {
        // The row the source gave last is read back from it as it was given.
        if (FRow == FState->Rows - 1 && FState->Reader)
            return FState->Last;
        qint64 next = 0;
        TRowReader row = FState->Row(FOffset, FWindow, next);
        QList<QVariant> values;
        values.reserve(FState->Fields.size());
        // The number of values comes from the row's bytes; the field count above only sizes the
        // list.
        while (!row.AtEnd())
            values.append(row.Value());
        return values;
    }

private:
    std::shared_ptr<TSnapshotState> FState;
    qint64 FRow = -1;
    qint64 FOffset = 0;
    qint64 FNext = 0;
    // Mutable because Values is const and may still have to refill the window.
    mutable TSnapshotState::TWindow FWindow;
};

} // namespace

// A query of nothing but white space counts as none.
bool HasData(const TDataSource& source) { return source.Model || !source.SQL.trimmed().isEmpty(); }

// A model takes precedence over a query when both are set. The database name is required only for
// the query.
std::unique_ptr<TRecordCursor> OpenRecords(const TDataSource& source)
{
    std::unique_ptr<TRecordCursor> cursor;
    if (source.Model) {
        cursor = std::make_unique<TModelCursor>(*source.Model);
    } else {
        if (source.DatabaseName.isEmpty())
            Refuse(QStringLiteral("the report has a query and no database to run it in"));
        OpenQuery()(source, cursor);
    }
    // Zero or less means no limit, and the cursor is returned unwrapped.
    if (source.RecordLimit <= 0)
        return cursor;
    return std::make_unique<TLimitedCursor>(std::move(cursor), source.RecordLimit);
}

bool SameSource(const TDataSource& a, const TDataSource& b)
{
    // Models are compared by address, so a change of content is not seen here;
    // TRecordSnapshot::Holds adds the Changed flag for that. The storage limits count as well,
    // since they decide whether keeping the rows is refused.
    return a.Model == b.Model && a.DatabaseName == b.DatabaseName && a.SQL == b.SQL && a.Params == b.Params
        && a.Folder == b.Folder && a.ServerAllowed == b.ServerAllowed && a.QueryTimeLimit == b.QueryTimeLimit
        && a.RecordLimit == b.RecordLimit && a.PrivilegedRoleAllowed == b.PrivilegedRoleAllowed
        && a.SnapshotMemory == b.SnapshotMemory && a.SnapshotDiskLimit == b.SnapshotDiskLimit;
}

TRecordSnapshot::TRecordSnapshot(const TDataSource& source)
    : FState(std::make_shared<TSnapshotState>())
{
    // Only noted here: the source is opened by the first Open or ReadAll.
    FState->Source = source;
}

TRecordSnapshot::~TRecordSnapshot() = default;

// Each call gives a new cursor before the first row. The source is opened once, and later passes
// read what earlier ones kept.
std::unique_ptr<TRecordCursor> TRecordSnapshot::Open()
{
    if (!FState->Opened)
        FState->Open();
    return std::make_unique<TSnapshotCursor>(FState);
}

bool TRecordSnapshot::Holds(const TDataSource& source) const
{
    return SameSource(FState->Source, source) && !FState->Changed;
}

// True once the source has been read to its end without an error; a snapshot that broke is not
// complete although its reader is gone too.
bool TRecordSnapshot::Complete() const { return FState->Opened && !FState->Reader && FState->Broken.isEmpty(); }

// Pulls whatever remains, after the rows that passes have already read. Cursors in use keep their
// places, and a failure of the source is thrown from here.
void TRecordSnapshot::ReadAll()
{
    if (!FState->Opened)
        FState->Open();
    while (FState->Pull()) {
    }
}

// Stays true once the file is open, as rows do not move back into memory.
bool TRecordSnapshot::Spilled() const { return FState->File >= 0; }
