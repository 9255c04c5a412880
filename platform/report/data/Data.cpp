// SPDX-License-Identifier: MIT
#include "Data.h"

#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Modules.h>

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A text as a message shows it: one line, control characters escaped, so that a value, a file's
// name or a server's words cannot move the cursor, retitle a terminal or start a line of their own.
QString Shown(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n')
            shown += QLatin1String("\\n");
        else if (c == u'\r')
            shown += QLatin1String("\\r");
        else if (c == u'\t')
            shown += QLatin1String("\\t");
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            shown += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QChar(u'0'));
        else
            shown += ch;
    }
    return shown;
}

[[noreturn]] void Refuse(const QString& message, const char* property = "DatabaseName")
{
    throw EReportError(Shown(message), {}, QString::fromLatin1(property));
}

// The largest text or blob a query of a layout's may give or read: a report prints at most a few
// thousand characters of a value, and a query asking for a billion bytes would take gigabytes.
constexpr int LargestValueBytes = 16 * 1024 * 1024;
// All of one record's values together, as the database gives them.
constexpr qint64 LargestRecordBytes = 64 * 1024 * 1024;
// What SQLite may take of the heap for the queries of the process, its sorting and temporary
// tables included: they are kept in memory, never in files, and a query that needs more is refused.
constexpr sqlite3_int64 SqliteHeapBytes = 256 * 1024 * 1024;

QString Megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// What a query of a layout's may do in an SQLite database: read, and call functions, but for those
// that reach past the data: load_extension loads a library, and fts3_tokenizer hands out and takes
// the address of a tokenizer's code, which a database's own full-text tables then call; printf
// and format, whose width or precision runs one call for many seconds that nothing can interrupt.
int ReadOnly(void*, int action, const char*, const char* function, const char*, const char*)
{
    switch (action) {
    case SQLITE_FUNCTION:
        for (const char* refused : { "load_extension", "fts3_tokenizer", "printf", "format" })
            if (qstricmp(function, refused) == 0)
                return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// Stops the query once it has run for its time, from a thread of its own: the database's own way to
// stop what it runs (SQLite's interrupt, a server's cancel request), so that the time holds whatever
// step the query is in.
class TWatchdog {
public:
    TWatchdog(std::chrono::milliseconds limit, std::function<void()> stop)
        : FThread([this, limit, stop = std::move(stop)] {
            std::unique_lock lock(FMutex);
            if (!FWake.wait_for(lock, limit, [this] { return FDone; })) {
                FFired = true;
                stop();
            }
        })
    {
    }
    ~TWatchdog() { Disarm(); }
    // The query is done: nothing is stopped after this returns.
    void Disarm()
    {
        {
            const std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    bool Fired() const { return FFired; }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::atomic<bool> FFired = false;
    std::thread FThread;
};

// A server's notices, which libpq would write to standard error as they come: one line each.
void ShowNotice(void*, const char* message)
{
    const QString line = Shown(QString::fromUtf8(message).trimmed());
    std::fprintf(stderr, "database server: %s\n", line.toUtf8().constData());
}

// The date and time types of a server, read from its own text: Qt's reading takes only years 1 to
// 9999, and drops an era and the infinities.
QVariant ServerDateTime(QMetaType::Type type, const QByteArray& raw)
{
    if (raw == "infinity" || raw == "-infinity")
        return QString::fromLatin1(raw);
    QByteArray text = raw;
    const bool bc = text.endsWith(" BC");
    if (bc)
        text.chop(3);
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4,})-(\d\d)-(\d\d)(?:[ T](\d\d):(\d\d):(\d\d)(?:\.(\d{1,6}))?([+-]\d\d(?::?\d\d){0,2})?)?$)"));
    if (type == QMetaType::QTime) {
        const QTime time = QTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        return time.isValid() ? QVariant(time) : QVariant(QString::fromLatin1(raw));
    }
    const auto m = form.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return QString::fromLatin1(raw);
    bool ok = false;
    const qint64 year = m.capturedView(1).toLongLong(&ok);
    if (!ok || year > 1000000000)
        return QString::fromLatin1(raw);
    // 1 BC is year -1 to Qt, which has no year 0.
    const QDate date(int(bc ? -year : year), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    if (!date.isValid())
        return QString::fromLatin1(raw);
    if (type == QMetaType::QDate || m.capturedLength(4) == 0)
        return date;
    const int ms = m.capturedLength(7) > 0 ? m.captured(7).leftJustified(3, u'0').left(3).toInt() : 0;
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt(), m.capturedView(6).toInt(), ms);
    int offset = 0;
    if (m.capturedLength(8) > 0) {
        const QString zone = m.captured(8).remove(u':');
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        offset = sign * (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60 + zone.mid(5, 2).toInt());
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

// Whether a driver's handle is of the type named (libpq's types by their typedef or their struct).
bool IsHandle(const QVariant& handle, const char* name, const char* structName)
{
    return qstrcmp(handle.typeName(), name) == 0 || qstrcmp(handle.typeName(), structName) == 0;
}

// A server's query with its named parameters (:name) written as the server's own $1, $2, ...: each
// name one number however often it is used, in the order the names first appear. A placeholder is
// only where the server would read a name: not in a string ('...', E'...' with its backslashes),
// a quoted name, a dollar-quoted text, a comment, nor the ':' of a '::' cast.
struct TNumberedQuery {
    QString Sql;
    QStringList Names;
    QString Numbered; // a $N the query writes itself, which the names' numbers would take over
};

TNumberedQuery NumberParameters(const QString& sql, bool backslashesEscape)
{
    TNumberedQuery out;
    const qsizetype n = sql.size();
    const auto at = [&](qsizetype i) { return i < n ? sql.at(i) : QChar(); };
    const auto ascii = [](QChar c, bool digits) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_'
            || (digits && u >= u'0' && u <= u'9');
    };
    // The server's names: letters, digits, '_' and '$', and every character past ASCII.
    const auto word = [&](QChar c, bool first) {
        return ascii(c, !first) || c.unicode() >= 0x80 || (!first && c == u'$');
    };
    qsizetype i = 0;
    // Copies a quoted text from its opening quote through its closing one (a doubled quote stays
    // inside), or to the end, which the server then refuses.
    const auto quoted = [&](QChar quote, bool backslashes) {
        qsizetype j = i + 1;
        while (j < n) {
            if (backslashes && sql.at(j) == u'\\') {
                j += 2;
                continue;
            }
            if (sql.at(j) == quote) {
                if (at(j + 1) == quote) {
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            ++j;
        }
        j = std::min(j, n);
        out.Sql += QStringView(sql).mid(i, j - i);
        i = j;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'-' && at(i + 1) == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out.Sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && at(i + 1) == u'*') {
            // Block comments nest.
            qsizetype j = i + 2;
            int depth = 1;
            while (j < n && depth > 0) {
                if (sql.at(j) == u'/' && at(j + 1) == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == u'*' && at(j + 1) == u'/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            j = std::min(j, n);
            out.Sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'\'') {
            quoted(c, backslashesEscape);
        } else if (c == u'"') {
            quoted(c, false);
        } else if (c == u'$') {
            qsizetype j = i + 1;
            if (at(j).isDigit()) {
                while (at(j).isDigit())
                    ++j;
                if (out.Numbered.isEmpty())
                    out.Numbered = sql.mid(i, j - i);
                out.Sql += QStringView(sql).mid(i, j - i);
                i = j;
                continue;
            }
            if (word(at(j), true))
                while (word(at(j), false) && at(j) != u'$')
                    ++j;
            if (at(j) != u'$') {
                out.Sql += c;
                ++i;
                continue;
            }
            // A dollar-quoted text, to the same tag again.
            const QString tag = sql.mid(i, j - i + 1);
            const qsizetype close = sql.indexOf(tag, j + 1);
            const qsizetype end = close < 0 ? n : close + tag.size();
            out.Sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (word(c, true)) {
            qsizetype j = i + 1;
            while (word(at(j), false))
                ++j;
            const bool escaped = j == i + 1 && (c == u'E' || c == u'e') && at(j) == u'\'';
            out.Sql += QStringView(sql).mid(i, j - i);
            i = j;
            if (escaped)
                quoted(u'\'', true);
        } else if (c.isDigit()) {
            // A number, with its exponent: no name starts within it.
            qsizetype j = i + 1;
            while (word(at(j), false) || at(j) == u'.')
                ++j;
            out.Sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && at(i + 1) == u':') {
            out.Sql += QLatin1String("::");
            i += 2;
        } else if (c == u':' && ascii(at(i + 1), false)) {
            qsizetype j = i + 2;
            while (ascii(at(j), true))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype number = out.Names.indexOf(name);
            if (number < 0) {
                number = out.Names.size();
                out.Names.append(name);
            }
            out.Sql += u'$' + QString::number(number + 1);
            i = j;
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}

// Whether a bound value is NULL to the database, as Qt's drivers take it.
bool IsNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDate:
        return value.toDate().isNull();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

// A query's rows, read forward once: nothing of them is kept but the current one.
class TSqlCursor : public TRecordCursor {
public:
    TSqlCursor()
        : FConnection(QStringLiteral("skewline-report-%1").arg(Serial.fetchAndAddRelaxed(1)))
    {
    }
    // Opened apart from the constructor, so that a refusal still closes the connection.
    void Open(const TDataSource& source)
    {
        FLimitSeconds = source.QueryTimeLimit;
        // A server by its URL's scheme, even in a URL that cannot be read further.
        static const QRegularExpression scheme(QStringLiteral("^postgres(ql)?:"), QRegularExpression::CaseInsensitiveOption);
        FServer = scheme.match(source.DatabaseName).hasMatch();
        QString sql = source.SQL;
        if (FServer) {
            // Qt's PostgreSQL driver prepares a query by sending "PREPARE name AS " and its text as
            // one simple query, which runs every statement in it: "...; COMMIT; DELETE ..." would
            // end the read-only transaction and write. A query for a server is one statement, with
            // no ';' in it but at its end (a value that holds one is bound as a parameter).
            while (sql.endsWith(u';') || (!sql.isEmpty() && sql.back().isSpace()))
                sql.chop(1);
            if (sql.contains(u';'))
                Refuse(QStringLiteral("a query for a database server is one statement, with no ';' but at its end "
                                      "(bind a value that holds one as a parameter)"),
                    "SQL");
            OpenServer(source);
        } else {
            OpenFile(source);
        }
        FQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(FConnection, false));
        FQuery->setForwardOnly(true);
        // Qt's PostgreSQL driver reads a forward-only query's rows one at a time, a prepared
        // statement's as well; a server's query without parameters is sent as it stands.
        if (FServer && source.Params.isEmpty()) {
            if (!FQuery->exec(sql))
                RefuseQuery(QStringLiteral("the database refuses the query: %1"));
        } else if (FServer) {
            ExecuteWithParameters(sql, source.Params);
        } else {
            if (!FQuery->prepare(sql))
                RefuseQuery(QStringLiteral("the database refuses the query: %1"));
            for (auto it = source.Params.cbegin(); it != source.Params.cend(); ++it) {
                // Bound by name, never put into the query's text.
                const QRegularExpression placeholder(QStringLiteral(":%1\\b").arg(QRegularExpression::escape(it.key())));
                if (!source.SQL.contains(placeholder))
                    Refuse(QStringLiteral("the query has no parameter :%1").arg(it.key()), "SQL");
                FQuery->bindValue(u':' + it.key(), it.value());
            }
            if (!FQuery->exec())
                RefuseQuery(QStringLiteral("the database refuses the query: %1"));
        }
        const QSqlRecord record = FQuery->record();
        for (int i = 0; i < record.count(); ++i) {
            FFields.append(record.fieldName(i));
            FTypes.append(QMetaType::Type(record.field(i).metaType().id()));
        }
    }
    ~TSqlCursor() override
    {
        // A server's query left before its last record is stopped now: the driver would read the
        // rest of its rows before the connection could close.
        if (FCancel && !FFinished) {
            char error[256];
            PQcancel(FCancel, error, int(sizeof error));
        }
        {
            // Rolled back first: a statement of a failed transaction is freed only after it. The
            // watchdog holds the time until the statement is gone, and stops before the
            // connection it would interrupt closes.
            QSqlDatabase db = QSqlDatabase::database(FConnection, false);
            if (FTransaction)
                db.rollback();
            FQuery.reset();
            FWatchdog.reset();
            db.close();
        }
        QSqlDatabase::removeDatabase(FConnection);
        if (FCancel)
            PQfreeCancel(FCancel);
    }
    QStringList Fields() const override { return FFields; }
    bool Next() override
    {
        if (FQuery->next()) {
            if (FServer)
                CheckServerRecord();
            return true;
        }
        if (FQuery->lastError().isValid())
            RefuseQuery(QStringLiteral("the database stopped the query: %1"));
        // Past the last record the query is done, and its time with it.
        FFinished = true;
        FWatchdog->Disarm();
        return false;
    }
    QList<QVariant> Values() const override
    {
        QList<QVariant> values;
        values.reserve(FFields.size());
        qint64 bytes = 0;
        for (int i = 0; i < FFields.size(); ++i) {
            if (FQuery->isNull(i)) {
                values.append(QVariant());
                continue;
            }
            QVariant value = FServer ? ServerValue(i) : FQuery->value(i);
            if (value.typeId() == QMetaType::QString)
                bytes += value.toString().size() * qint64(sizeof(QChar));
            else if (value.typeId() == QMetaType::QByteArray)
                bytes += value.toByteArray().size();
            if (bytes > LargestRecordBytes)
                RefuseRecord(i);
            values.append(std::move(value));
        }
        return values;
    }

private:
    static inline QAtomicInt Serial;

    // A server's query with parameters, prepared with the placeholders the server reads as its
    // own and executed with the values as literals of the statement's parameters, the driver's
    // own quoting, as Qt's prepared queries are sent: the values never enter the query's text,
    // and the rows, with the same types and values, arrive one at a time.
    void ExecuteWithParameters(const QString& sql, const QVariantMap& params)
    {
        const TNumberedQuery numbered = NumberParameters(sql, FBackslashesEscape);
        if (!numbered.Numbered.isEmpty())
            Refuse(QStringLiteral("the query names its parameters as :name, not %1").arg(numbered.Numbered),
                "SQL");
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (!numbered.Names.contains(it.key()))
                Refuse(QStringLiteral("the query has no parameter :%1").arg(it.key()), "SQL");
        if (!FQuery->exec(QLatin1String("PREPARE skewline_report AS ") + numbered.Sql))
            RefuseQuery(QStringLiteral("the database refuses the query: %1"));
        const QSqlDriver* driver = FQuery->driver();
        QStringList literals;
        for (const QString& name : numbered.Names) {
            // A placeholder without a value is NULL, as Qt binds it.
            const QVariant value = params.value(name);
            if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
                Refuse(QStringLiteral("the parameter :%1 holds a NUL character, which a server's text cannot")
                           .arg(name),
                    "SQL");
            QSqlField field(QString(), value.metaType());
            if (IsNullValue(value))
                field.clear();
            else
                field.setValue(value);
            literals.append(driver->formatValue(field));
        }
        if (!FQuery->exec(
                QStringLiteral("EXECUTE skewline_report (%1)").arg(literals.join(QLatin1String(", ")))))
            RefuseQuery(QStringLiteral("the database refuses the query: %1"));
    }

    [[noreturn]] void RefuseRecord(int field) const
    {
        Refuse(QStringLiteral("a record's values pass %1 MB at its field %2, and a record holds at most %1 MB")
                   .arg(Megabytes(LargestRecordBytes), FFields.value(field)),
            "SQL");
    }

    [[noreturn]] void RefuseQuery(const QString& message) const
    {
        const QSqlError error = FQuery ? FQuery->lastError() : QSqlError();
        // Stopped by the watchdog, or by the server's own limit on the session's statements.
        if ((FWatchdog && FWatchdog->Fired()) || (FServer && error.nativeErrorCode() == QLatin1String("57014")))
            Refuse(QStringLiteral("the query ran for %1 s, the longest a report's query may run (from its start to its "
                                  "last record)")
                       .arg(FLimitSeconds),
                "SQL");
        if (!FServer && error.nativeErrorCode() == QLatin1String("7"))
            Refuse(QStringLiteral("the query needs more than %1 MB of SQLite's memory (its sorting and temporary "
                                  "tables included), the most a report's queries may use")
                       .arg(Megabytes(SqliteHeapBytes)),
                "SQL");
        Refuse(message.arg(error.text()), "SQL");
    }

    // Qt reads a server's row whole into its values; a row past the limit is refused from the
    // lengths the server gave, before any of it is read.
    void CheckServerRecord() const
    {
        const QVariant handle = FQuery->result()->handle();
        auto* result = handle.isValid() && IsHandle(handle, "PGresult*", "pg_result*")
            ? *static_cast<PGresult* const*>(handle.constData())
            : nullptr;
        if (!result)
            return;
        qint64 bytes = 0;
        for (int i = 0; i < PQnfields(result); ++i) {
            const qint64 length = PQgetlength(result, 0, i);
            if (length > LargestValueBytes)
                Refuse(QStringLiteral("the field %1 holds %2 MB, and a value holds at most %3 MB")
                           .arg(FFields.value(i), Megabytes(length), Megabytes(LargestValueBytes)),
                    "SQL");
            bytes += length;
            if (bytes > LargestRecordBytes)
                RefuseRecord(i);
        }
    }

    // A server's value as Qt reads it, but for those Qt cannot hold, read from the server's text.
    QVariant ServerValue(int field) const
    {
        const QMetaType::Type type = FTypes.value(field);
        const bool when = type == QMetaType::QDate || type == QMetaType::QTime || type == QMetaType::QDateTime;
        QVariant value = when ? QVariant() : FQuery->value(field);
        if (value.isValid() && !value.isNull())
            return value;
        const QVariant handle = FQuery->result()->handle();
        auto* result = handle.isValid() && IsHandle(handle, "PGresult*", "pg_result*")
            ? *static_cast<PGresult* const*>(handle.constData())
            : nullptr;
        if (!result)
            return value;
        const QByteArray raw(PQgetvalue(result, 0, field), PQgetlength(result, 0, field));
        if (when)
            return ServerDateTime(type, raw);
        // A number past a double's range, which Qt reads as nothing.
        if (type == QMetaType::Double)
            return QString::fromLatin1(TQuickRep::OutOfRangeText);
        return QString::fromUtf8(raw);
    }

    QSqlDatabase Add(const char* driver, const char* package)
    {
        if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(driver)))
            Refuse(QStringLiteral("the %1 driver of Qt SQL is not installed (Debian package %2)")
                       .arg(QString::fromLatin1(driver), QString::fromLatin1(package)));
        return QSqlDatabase::addDatabase(QString::fromLatin1(driver), FConnection);
    }

    void Arm(std::function<void()> stop)
    {
        FWatchdog = std::make_unique<TWatchdog>(std::chrono::seconds(std::max(FLimitSeconds, 1)), std::move(stop));
    }

    void OpenFile(const TDataSource& source)
    {
        const QDir folder(source.Folder.isEmpty() ? QDir::currentPath() : source.Folder);
        const QString path = QDir::cleanPath(folder.absoluteFilePath(source.DatabaseName));
        const QFileInfo info(path);
        // A missing file would be made by the database: it is refused instead.
        if (!info.exists())
            Refuse(QStringLiteral("the database %1 does not exist").arg(path));
        const QString real = info.canonicalFilePath();
        const QString root = folder.canonicalPath();
        if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + u'/')) {
            // Reached through a link, the name alone does not say where it went.
            if (!real.isEmpty() && real != path)
                Refuse(QStringLiteral("the database %1 leads to %2, which is outside the folder %3, where a layout's files must be")
                           .arg(path, real, root));
            Refuse(QStringLiteral("the database %1 is outside the folder %2, where a layout's files must be").arg(path, root));
        }
        if (!QFileInfo(real).isFile())
            Refuse(QStringLiteral("the database %1 is not a regular file").arg(path));
        QSqlDatabase db = Add("QSQLITE", "libqt6sql6-sqlite");
        // Read as a file that does not change, SQLite makes no file beside it (a write-ahead log's
        // -wal and -shm, a lock): a layout's folder is left as it was. A database another program
        // has open for writing, with its log and shared memory beside it, is read through them.
        const bool live = QFileInfo::exists(real + QLatin1String("-wal")) && QFileInfo::exists(real + QLatin1String("-shm"));
        QUrl uri = QUrl::fromLocalFile(real);
        uri.setScheme(QStringLiteral("file"));
        uri.setQuery(live ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!db.open())
            Refuse(QStringLiteral("the database %1 cannot be opened: %2").arg(path, db.lastError().text()));
        const QVariant handle = db.driver()->handle();
        auto* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
            ? *static_cast<sqlite3* const*>(handle.constData())
            : nullptr;
        if (!sqlite)
            Refuse(QStringLiteral("the database %1 cannot be opened read-only").arg(path));
        // A report reads its rows once, in order: a small page cache keeps memory flat however
        // large the file (SQLite's default is 2 MB a connection). Sorting and temporary tables stay
        // in memory, under the heap's limit, instead of in files of any size.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -64"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        const sqlite3_int64 heap = sqlite3_hard_heap_limit64(-1);
        if (heap <= 0 || heap > SqliteHeapBytes)
            sqlite3_hard_heap_limit64(SqliteHeapBytes);
        // No other file is attached, and the query only reads.
        sqlite3_limit(sqlite, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(sqlite, SQLITE_LIMIT_LENGTH, LargestValueBytes);
        sqlite3_db_config(sqlite, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_set_authorizer(sqlite, ReadOnly, nullptr);
        Arm([sqlite] { sqlite3_interrupt(sqlite); });
        // A file that is not a database says so here, before the query.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && FWatchdog->Fired())
            RefuseQuery({});
        if (!probe.isActive())
            Refuse(QStringLiteral("%1 is not a readable SQLite database: %2").arg(path, probe.lastError().text()));
    }

    void OpenServer(const TDataSource& source)
    {
        const QString name = source.DatabaseName;
        // A password never stands in the URL, in any of its forms: the user's part of the authority
        // with a ':' (even one the URL cannot be read past), or a query item. The URL is not repeated.
        static const QRegularExpression userInfo(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)@"));
        if (const auto m = userInfo.match(name); m.hasMatch() && m.captured(1).contains(u':'))
            Refuse(QStringLiteral("a connection URL never holds a password: the driver takes it from PGPASSWORD or the "
                                  "password file"));
        const QUrl url(name, QUrl::StrictMode);
        if (!url.isValid())
            Refuse(QStringLiteral("the database server's URL is not well formed: write it as "
                                  "postgresql://user@host:port/name"));
        const QUrlQuery items(url);
        for (const auto& [key, value] : items.queryItems(QUrl::FullyDecoded)) {
            if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                Refuse(QStringLiteral("a connection URL never holds a password: the driver takes it from PGPASSWORD or "
                                      "the password file"));
            if (key != QLatin1String("host"))
                Refuse(QStringLiteral("the database server's URL takes only ?host=/socket/folder, not ?%1=").arg(key));
        }
        const QString shownUrl = url.toString(QUrl::RemovePassword);
        if (!source.ServerAllowed)
            Refuse(QStringLiteral("the report names the database server %1, and a server is used only when the caller allows "
                                  "it (--data)")
                       .arg(shownUrl));
        QSqlDatabase db = Add("QPSQL", "libqt6sql6-psql");
        // The host may be a socket's folder, given as ?host=/path as libpq's URLs give it.
        const QString host = items.hasQueryItem(QStringLiteral("host"))
            ? items.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
            : url.host();
        db.setHostName(host);
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(std::max(FLimitSeconds, 1)));
        if (!db.open())
            Refuse(QStringLiteral("the database %1 cannot be opened: %2").arg(shownUrl, db.lastError().text()));
        const QVariant handle = db.driver()->handle();
        auto* connection = handle.isValid() && IsHandle(handle, "PGconn*", "pg_conn*")
            ? *static_cast<PGconn* const*>(handle.constData())
            : nullptr;
        if (!connection)
            Refuse(QStringLiteral("the database %1 cannot be opened: the driver gives no connection").arg(shownUrl));
        PQsetNoticeProcessor(connection, ShowNotice, nullptr);
        // Where the server takes a backslash in a plain string as an escape, so does the reading
        // of the query's placeholders.
        const char* conforming = PQparameterStatus(connection, "standard_conforming_strings");
        FBackslashesEscape = !conforming || qstrcmp(conforming, "on") != 0;
        // The server stops the session's statements at the limit itself; the watchdog's cancel
        // request stops them as well, should the server's own limit be changed by the query.
        QSqlQuery session(db);
        if (!session.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(std::max(FLimitSeconds, 1)) * 1000)))
            Refuse(QStringLiteral("the database %1 does not take a time limit: %2").arg(shownUrl, session.lastError().text()));
        FCancel = PQgetCancel(connection);
        Arm([cancel = FCancel] {
            char error[256];
            if (cancel)
                PQcancel(cancel, error, int(sizeof error));
        });
        if (!source.PrivilegedRoleAllowed)
            RefusePrivilegedRole(db, shownUrl);
        QSqlQuery readOnly(db);
        FTransaction = db.transaction();
        if (!FTransaction || !readOnly.exec(QStringLiteral("SET TRANSACTION READ ONLY")))
            Refuse(QStringLiteral("the database %1 cannot be read in a read-only transaction: %2")
                       .arg(shownUrl, readOnly.lastError().text()));
    }

    // A read-only transaction stops writes to tables, not a role's powers over the server: a
    // superuser's lo_export writes a server file, pg_terminate_backend ends other sessions; a role
    // that bypasses row security reads rows the tables' policies hide. Such a role, or one it may
    // become, is refused unless the caller allows it.
    void RefusePrivilegedRole(QSqlDatabase& db, const QString& shownUrl)
    {
        QSqlQuery roles(db);
        const bool asked = roles.exec(QStringLiteral(
            "SELECT r.rolname, r.rolsuper, r.rolbypassrls, session_user FROM pg_catalog.pg_roles r "
            "WHERE pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER') AND (r.rolsuper OR r.rolbypassrls OR r.rolname IN "
            "('pg_write_server_files', 'pg_read_server_files', 'pg_execute_server_program', 'pg_signal_backend')) "
            "ORDER BY r.rolname <> session_user, r.rolsuper DESC, r.rolbypassrls DESC, r.rolname"));
        if (!asked)
            Refuse(QStringLiteral("the database %1 does not tell what its role may do: %2").arg(shownUrl, roles.lastError().text()));
        QStringList powers;
        QString user;
        while (roles.next()) {
            user = roles.value(3).toString();
            const QString role = roles.value(0).toString();
            if (roles.value(1).toBool())
                powers.append(QStringLiteral("%1 is a superuser").arg(role));
            else if (roles.value(2).toBool())
                powers.append(QStringLiteral("%1 bypasses row security").arg(role));
            else
                powers.append(role);
        }
        // A superuser may do all of it: nothing more is named.
        if (powers.size() > 1 && powers.first() == QStringLiteral("%1 is a superuser").arg(user))
            powers = powers.mid(0, 1);
        if (!powers.isEmpty())
            Refuse(QStringLiteral("the role %1 of %2 may do more than read (%3): connect as a role that may only read the "
                                  "report's tables, or allow it (--allow-privileged-role)")
                       .arg(user, shownUrl, powers.join(QStringLiteral(", "))));
    }

    QString FConnection;
    bool FServer = false;
    bool FTransaction = false;
    bool FFinished = false;
    bool FBackslashesEscape = false;
    int FLimitSeconds = 60;
    PGcancel* FCancel = nullptr;
    std::unique_ptr<TWatchdog> FWatchdog;
    std::unique_ptr<QSqlQuery> FQuery;
    QStringList FFields;
    QList<QMetaType::Type> FTypes;
};

} // namespace

SKEWLINE_MODULE_INTERFACE_FUNCTION

extern "C" Q_DECL_EXPORT void SkewlineOpenQuery(const TDataSource& source, std::unique_ptr<TRecordCursor>& cursor)
{
    auto sql = std::make_unique<TSqlCursor>();
    sql->Open(source);
    cursor = std::move(sql);
}
