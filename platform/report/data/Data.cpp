#include "Data.h"

#include <Skewline/report/QuickRep.h>

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

namespace {

[[noreturn]] void Refuse(const QString& message, const char* property = "DatabaseName")
{
    throw EReportError(message, {}, QString::fromLatin1(property));
}

// The largest text or blob a query of a layout's may give or read: a report prints at most a few
// thousand characters of a value, and a query asking for a billion bytes would take gigabytes.
constexpr int LargestValueBytes = 16 * 1024 * 1024;

// What a query of a layout's may do in an SQLite database: read, and call functions, but for those
// that reach past the data: load_extension loads a library, and fts3_tokenizer hands out and takes
// the address of a tokenizer's code, which a database's own full-text tables then call.
int ReadOnly(void*, int action, const char*, const char* function, const char*, const char*)
{
    switch (action) {
    case SQLITE_FUNCTION:
        return qstricmp(function, "load_extension") == 0 || qstricmp(function, "fts3_tokenizer") == 0
            ? SQLITE_DENY
            : SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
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
        const QUrl url(source.DatabaseName);
        const bool server = url.scheme() == QLatin1String("postgresql") || url.scheme() == QLatin1String("postgres");
        QString sql = source.SQL;
        if (server) {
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
            OpenServer(source, url);
        } else {
            OpenFile(source);
        }
        FQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(FConnection, false));
        FQuery->setForwardOnly(true);
        if (!FQuery->prepare(sql))
            Refuse(QStringLiteral("the database refuses the query: %1").arg(FQuery->lastError().text()), "SQL");
        for (auto it = source.Params.cbegin(); it != source.Params.cend(); ++it) {
            // Bound by name, never put into the query's text.
            const QRegularExpression placeholder(QStringLiteral(":%1\\b").arg(QRegularExpression::escape(it.key())));
            if (!source.SQL.contains(placeholder))
                Refuse(QStringLiteral("the query has no parameter :%1").arg(it.key()), "SQL");
            FQuery->bindValue(u':' + it.key(), it.value());
        }
        FQuiet.start();
        if (!FQuery->exec())
            RefuseQuery(QStringLiteral("the database refuses the query: %1"));
        const QSqlRecord record = FQuery->record();
        for (int i = 0; i < record.count(); ++i)
            FFields.append(record.fieldName(i));
    }
    ~TSqlCursor() override
    {
        {
            // Rolled back first: a statement of a failed transaction is freed only after it.
            QSqlDatabase db = QSqlDatabase::database(FConnection, false);
            if (FTransaction)
                db.rollback();
            FQuery.reset();
            db.close();
        }
        QSqlDatabase::removeDatabase(FConnection);
    }
    QStringList Fields() const override { return FFields; }
    bool Next() override
    {
        FQuiet.start();
        if (FQuery->next())
            return true;
        if (FQuery->lastError().isValid())
            RefuseQuery(QStringLiteral("the database stopped the query: %1"));
        return false;
    }
    QList<QVariant> Values() const override
    {
        QList<QVariant> values;
        values.reserve(FFields.size());
        for (int i = 0; i < FFields.size(); ++i)
            values.append(FQuery->isNull(i) ? QVariant() : FQuery->value(i));
        return values;
    }

private:
    static inline QAtomicInt Serial;

    [[noreturn]] void RefuseQuery(const QString& message) const
    {
        if (FTimedOut)
            Refuse(QStringLiteral("the query gave no record for %1 s, the longest it may run between two records")
                       .arg(FQuietLimitMs / 1000),
                "SQL");
        Refuse(message.arg(FQuery->lastError().text()), "SQL");
    }

    // Called by SQLite every so many steps of a query: a query that gives no record for longer
    // than the limit (one that never ends, from a layout) is interrupted.
    static int Progress(void* cursor)
    {
        auto* self = static_cast<TSqlCursor*>(cursor);
        self->FTimedOut = self->FQuiet.hasExpired(self->FQuietLimitMs);
        return self->FTimedOut ? 1 : 0;
    }

    QSqlDatabase Add(const char* driver, const char* package)
    {
        if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(driver)))
            Refuse(QStringLiteral("the %1 driver of Qt SQL is not installed (Debian package %2)")
                       .arg(QString::fromLatin1(driver), QString::fromLatin1(package)));
        return QSqlDatabase::addDatabase(QString::fromLatin1(driver), FConnection);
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
        db.setDatabaseName(real);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            Refuse(QStringLiteral("the database %1 cannot be opened: %2").arg(path, db.lastError().text()));
        const QVariant handle = db.driver()->handle();
        auto* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
            ? *static_cast<sqlite3* const*>(handle.constData())
            : nullptr;
        if (!sqlite)
            Refuse(QStringLiteral("the database %1 cannot be opened read-only").arg(path));
        // A report reads its rows once, in order: a small page cache keeps memory flat however
        // large the file (SQLite's default is 2 MB a connection).
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -64"));
        // No other file is attached, and the query only reads.
        sqlite3_limit(sqlite, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(sqlite, SQLITE_LIMIT_LENGTH, LargestValueBytes);
        sqlite3_db_config(sqlite, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_set_authorizer(sqlite, ReadOnly, nullptr);
        FQuietLimitMs = qint64(source.QueryTimeLimit) * 1000;
        FQuiet.start();
        sqlite3_progress_handler(sqlite, 10000, Progress, this);
        // A file that is not a database says so here, before the query.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            Refuse(QStringLiteral("%1 is not a readable SQLite database: %2").arg(path, probe.lastError().text()));
    }

    void OpenServer(const TDataSource& source, const QUrl& url)
    {
        if (!source.ServerAllowed)
            Refuse(QStringLiteral("the report names the database server %1, and a server is used only when the caller allows "
                                  "it (--data)")
                       .arg(url.toString(QUrl::RemovePassword)));
        if (!url.password().isEmpty())
            Refuse(QStringLiteral("a connection URL never holds a password: the driver takes it from PGPASSWORD or the "
                                  "password file"));
        QSqlDatabase db = Add("QPSQL", "libqt6sql6-psql");
        // The host may be a socket's folder, given as ?host=/path as libpq's URLs give it.
        const QString host = QUrlQuery(url).hasQueryItem(QStringLiteral("host"))
            ? QUrlQuery(url).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
            : url.host();
        db.setHostName(host);
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        if (!db.open())
            Refuse(QStringLiteral("the database %1 cannot be opened: %2").arg(url.toString(), db.lastError().text()));
        QSqlQuery readOnly(db);
        FTransaction = db.transaction();
        if (!FTransaction || !readOnly.exec(QStringLiteral("SET TRANSACTION READ ONLY")))
            Refuse(QStringLiteral("the database %1 cannot be read in a read-only transaction: %2")
                       .arg(url.toString(), readOnly.lastError().text()));
    }

    QString FConnection;
    bool FTransaction = false;
    QElapsedTimer FQuiet; // since the query last gave a record, or was started
    qint64 FQuietLimitMs = 0;
    bool FTimedOut = false;
    std::unique_ptr<QSqlQuery> FQuery;
    QStringList FFields;
};

} // namespace

extern "C" Q_DECL_EXPORT void SkewlineOpenQuery(const TDataSource& source, std::unique_ptr<TRecordCursor>& cursor)
{
    auto sql = std::make_unique<TSqlCursor>();
    sql->Open(source);
    cursor = std::move(sql);
}
