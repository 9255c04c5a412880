// SPDX-License-Identifier: MIT
// Reports over real data: records from an SQLite file and from a PostgreSQL server started for the
// test, printed by data-aware labels with their formats and totals; and what a layout's data may
// not do, refused with its reason.

#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>

#include "ui_column-headers.h"

#include <QDialog>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <numeric>

using namespace Platform;

namespace {

// 40 sales in three regions; the eleventh has no amount.
struct TSale {
    int Id;
    QString Region;
    QString Name;
    std::optional<double> Amount;
    QString Sold;
};
QList<TSale> Sales()
{
    QList<TSale> sales;
    const QStringList regions { "East", "North", "West" };
    for (int id = 1; id <= 40; ++id)
        sales.append({ id, regions[(id - 1) * 3 / 40], QString("Item %1").arg(id),
            id == 11 ? std::nullopt : std::optional<double>(id * 12.5), QString("2024-03-%1").arg(id % 28 + 1, 2, 10, QChar('0')) });
    return sales;
}

QStringList Statements()
{
    QStringList sql { "CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, name TEXT, amount DOUBLE PRECISION, sold DATE)" };
    for (const TSale& s : Sales())
        sql.append(QString("INSERT INTO sales VALUES (%1, '%2', '%3', %4, '%5')")
                       .arg(s.Id)
                       .arg(s.Region, s.Name, s.Amount ? QString::number(*s.Amount) : "NULL", s.Sold));
    return sql;
}

const char* const Query = "SELECT id, region, name, amount, sold FROM sales ORDER BY region, id";

void MakeSqlite(const QString& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : Statements())
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("maker");
}

TQRDBText* Field(TQRBand* band, const QString& name, const QString& field, int left, int width, const QString& format = {},
    TQRTotal total = qrtNone)
{
    auto* text = new TQRDBText(band);
    text->setObjectName(name);
    text->SetAutoSize(false);
    text->SetBounds(left, 2, width, 17);
    text->SetDataField(field);
    text->SetFormat(format);
    text->SetTotal(total);
    return text;
}

// The report the tests print, over whichever database: rotated column headers, a group to a region
// with its totals, the report's totals and "Page N of M".
struct TSalesReport {
    TQuickRep Report;

    TSalesReport()
    {
        Report.SetBounds(0, 0, 816, 1056);
        Report.SetSQL(Query);
        auto band = [&](const char* name, TQRBandType type, int height) {
            auto* b = new TQRBand(&Report);
            b->setObjectName(name);
            b->SetBandType(type);
            b->SetBounds(58, 0, 710, height);
            return b;
        };
        TQRBand* header = band("Header", rbColumnHeader, 90);
        int left = 10;
        for (const char* caption : { "Number", "Name", "Amount", "Sold" }) {
            auto* label = new TSkewline(header);
            label->setObjectName(QString("Caption%1").arg(caption));
            label->SetCaption(caption);
            label->SetEscapement(90);
            label->SetBounds(left, 2, 20, 80);
            left += 90;
        }
        auto* group = new TQRGroup(&Report);
        group->setObjectName("RegionGroup");
        group->SetBounds(58, 0, 710, 24);
        group->SetExpression("region");
        group->SetFooterBandName("RegionFooter");
        Field(group, "Region", "region", 10, 200);
        TQRBand* detail = band("Detail", rbDetail, 20);
        Field(detail, "Id", "id", 10, 60);
        Field(detail, "Name", "name", 100, 80);
        Field(detail, "Amount", "amount", 190, 80, "#,##0.00");
        Field(detail, "Sold", "sold", 280, 80, "dd.MM.yyyy");
        TQRBand* footer = band("RegionFooter", rbGroupFooter, 22);
        Field(footer, "RegionCount", "amount", 10, 80, {}, qrtCount);
        Field(footer, "RegionSum", "amount", 190, 80, "#,##0.00", qrtSum);
        TQRBand* summary = band("Summary", rbSummary, 22);
        Field(summary, "Sum", "amount", 10, 90, "#,##0.00", qrtSum);
        Field(summary, "Average", "amount", 110, 90, "0.000", qrtAverage);
        Field(summary, "Min", "amount", 210, 90, "0.0", qrtMin);
        Field(summary, "Max", "amount", 310, 90, "0.0", qrtMax);
        TQRBand* pageFooter = band("PageFooter", rbPageFooter, 24);
        auto* number = new TQRSysData(pageFooter);
        number->SetBounds(10, 4, 80, 17);
        number->SetText("Page ");
        number->SetData(qrsPageNumber);
        auto* count = new TQRSysData(pageFooter);
        count->SetBounds(100, 4, 80, 17);
        count->SetText("of ");
        count->SetData(qrsPageCount);
    }
};

// The texts each page holds, in the order they were printed.
QList<QStringList> Texts(const QList<TRecordedPage>& pages)
{
    QList<QStringList> texts;
    for (const TRecordedPage& page : pages) {
        QStringList on;
        for (const TDrawOp& op : page.Ops())
            if (op.Kind == TDrawOp::TKind::Text)
                on.append(op.Text.trimmed());
        texts.append(on);
    }
    return texts;
}

// A program's own type, which Qt cannot write to a stream, printed as its converter's text.
struct TTicket {
    int Number = 0;
};

} // namespace

Q_DECLARE_METATYPE(TTicket)

namespace {

// A model that counts the values read from it.
class TCountingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++Reads;
        return QStandardItemModel::data(index, role);
    }
    mutable int Reads = 0;
};

// 1,000 records of every kind of value a model may hold, the region changing every 100.
void FillWithEveryKind(QStandardItemModel& model)
{
    static const bool converts = QMetaType::registerConverter<TTicket, QString>([](const TTicket& t) {
        return QString("ticket %1").arg(t.Number);
    });
    Q_UNUSED(converts);
    const QStringList fields { "region", "int", "long", "uint", "ulong", "double", "float", "bool", "text", "bytes",
        "date", "time", "stamp", "colour", "ticket" };
    model.setColumnCount(int(fields.size()));
    model.setRowCount(1000);
    for (int c = 0; c < fields.size(); ++c)
        model.setHeaderData(c, Qt::Horizontal, fields[c]);
    for (int i = 0; i < 1000; ++i) {
        const QDate date = QDate(2024, 1, 1).addDays(i);
        const QTime time = QTime::fromMSecsSinceStartOfDay(i * 61001);
        const QDateTime stamp = i % 3 == 0 ? QDateTime(date, time, Qt::UTC)
            : i % 3 == 1                   ? QDateTime(date, time, Qt::OffsetFromUTC, 5 * 3600 + 1800)
                                           : QDateTime(date, time, Qt::LocalTime);
        QString text = QString("v%1").arg(i);
        if (i % 11 == 0)
            text = QString();
        else if (i % 17 == 0)
            text = QString("");
        else if (i % 7 == 0)
            text = QString("café %1 東").arg(i) + QChar(0xD800); // past Latin-1, a lone surrogate and all
        const QList<QVariant> values { QStringList { "Nord", "Süd", "東" }[i / 100 % 3], i % 13 == 0 ? QVariant() : QVariant(i - 500),
            qlonglong(i) * 10'000'000'000LL, uint(i) * 4'000'000u, qulonglong(i) * 18'000'000'000'000'000ULL, i * 1.25 - 100,
            float(i) / 3, i % 2 == 0, text, QByteArray("b") + QByteArray::number(i), date, time, stamp,
            QColor::fromRgb(i % 256, 0, 255 - i % 256), QVariant::fromValue(TTicket { i }) };
        for (int c = 0; c < values.size(); ++c)
            model.setData(model.index(i, c), values[c]);
    }
}

// A report of every field of FillWithEveryKind()'s records, with a group to a region and totals.
void LayOutEveryKind(TQuickRep& report, QAbstractItemModel& model)
{
    report.SetBounds(0, 0, 816, 1056);
    report.SetDataSet(&model);
    auto band = [&](const char* name, TQRBandType type, int height) {
        auto* b = new TQRBand(&report);
        b->setObjectName(name);
        b->SetBandType(type);
        b->SetBounds(58, 0, 710, height);
        return b;
    };
    auto* group = new TQRGroup(&report);
    group->setObjectName("RegionGroup");
    group->SetBounds(58, 0, 710, 24);
    group->SetExpression("region");
    group->SetFooterBandName("RegionFooter");
    Field(group, "Region", "region", 10, 200);
    TQRBand* detail = band("Detail", rbDetail, 20);
    const QList<QPair<QString, QString>> fields { { "int", "" }, { "long", "" }, { "uint", "" }, { "ulong", "" },
        { "double", "#,##0.00" }, { "float", "" }, { "bool", "" }, { "text", "" }, { "bytes", "" }, { "date", "dd.MM.yyyy" },
        { "time", "hh:mm:ss" }, { "stamp", "yyyy-MM-dd hh:mm:ss t" }, { "colour", "" }, { "ticket", "" } };
    for (int f = 0; f < fields.size(); ++f)
        Field(detail, "Value" + fields[f].first, fields[f].first, f * 50, 48, fields[f].second);
    TQRBand* footer = band("RegionFooter", rbGroupFooter, 22);
    Field(footer, "RegionCount", "int", 10, 80, {}, qrtCount);
    Field(footer, "RegionSum", "double", 190, 80, "#,##0.00", qrtSum);
    Field(footer, "RegionMax", "stamp", 290, 200, {}, qrtMax);
    TQRBand* summary = band("Summary", rbSummary, 22);
    Field(summary, "Sum", "long", 10, 200, {}, qrtSum);
    Field(summary, "Average", "float", 210, 90, "0.000", qrtAverage);
}

// The folders that files the process holds open are in, however they were made.
QStringList OpenFileFolders()
{
    QStringList folders;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        folders.append(QFileInfo(fd.symLinkTarget()).path());
    return folders;
}

// The sales report's pages over `sales`: on every page the column captions and "Page N of M" at its
// foot, between them each region, its sales with their formatted amount and date, the region's
// count and sum, and after the last the report's totals.
void CheckSalesPages(const QList<QStringList>& pages, const QList<TSale>& sales)
{
    QStringList all;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList& on = pages[p];
        QCOMPARE(on.mid(0, 4), QStringList({ "Number", "Name", "Amount", "Sold" }));
        QCOMPARE(on.mid(on.size() - 2), QStringList({ QString("Page %1").arg(p + 1), QString("of %1").arg(pages.size()) }));
        all += on.mid(4, on.size() - 6);
    }
    QStringList expected;
    QString region;
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    int count = 0;
    double sum = 0, total = 0, least = 1e9, most = 0;
    int numbers = 0;
    const auto close = [&] {
        expected += QStringList { QString::number(count), grouped.toString(sum, 'f', 2) };
        count = 0;
        sum = 0;
    };
    QList<TSale> ordered = sales;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TSale& a, const TSale& b) {
        return a.Region != b.Region ? a.Region < b.Region : a.Id < b.Id;
    });
    for (const TSale& s : std::as_const(ordered)) {
        if (s.Region != region) {
            if (!region.isEmpty())
                close();
            region = s.Region;
            expected.append(region);
        }
        expected += QStringList { QString::number(s.Id), s.Name, s.Amount ? grouped.toString(*s.Amount, 'f', 2) : QString(),
            QDate::fromString(s.Sold, Qt::ISODate).toString("dd.MM.yyyy") };
        if (s.Amount) {
            ++count;
            sum += *s.Amount;
            total += *s.Amount;
            least = std::min(least, *s.Amount);
            most = std::max(most, *s.Amount);
            ++numbers;
        }
    }
    close();
    expected.removeAll(QString()); // NULL prints nothing
    expected += QStringList { grouped.toString(total, 'f', 2), QString::number(total / numbers, 'f', 3),
        QString::number(least, 'f', 1), QString::number(most, 'f', 1) };
    QCOMPARE(all, expected);
}

QString Run(const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// A query with the sales report's fields and more after them.
QString SalesFields(const QString& more, bool server)
{
    return QString("SELECT 1 AS id, 'East' AS region, 'n' AS name, 1 AS amount, %1 AS sold, %2")
        .arg(server ? "DATE '2024-01-01'" : "'2024-01-01'", more);
}

// What a call writes to standard error while it runs.
QByteArray StandardError(const std::function<void()>& call)
{
    QTemporaryFile file;
    file.open();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    return file.readAll();
}

bool HasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
}

// The one field "v" of a report, as its one record prints it.
QString PrintedValue(TQuickRep& report, const QString& format = {})
{
    TQRBand* band = HeaderBand(report, 40);
    band->SetBandType(rbDetail);
    auto* label = new TQRDBText(band);
    label->SetDataField("v");
    label->SetFormat(format);
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 600, 30);
    return Texts(report.PreparePages()).first().value(0);
}

} // namespace

class tst_Data : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FDatabase;
    // The server started for the test, while it runs.
    QString FServerData;
    QString FSocket;
    int FPort = 0;
    QString FServerProblem;
    bool FReaderMade = false;

    // Runs a server program as the postgres user when the test runs as root, which the server refuses.
    QStringList AsServerUser(const QString& program, const QStringList& args) const
    {
        if (geteuid() != 0)
            return QStringList { program } + args;
        return QStringList { "runuser", "-u", "postgres", "--", program } + args;
    }
    QString RunServerTool(const QString& tool, const QStringList& args, int* code) const
    {
        const QStringList command = AsServerUser(tool, args);
        return Run(command.first(), command.mid(1), code);
    }

    void StartServer()
    {
        const QString bin = "/usr/lib/postgresql/15/bin";
        if (!QFile::exists(bin + "/initdb") || !QFile::exists(bin + "/postgres")) {
            FServerProblem = "PostgreSQL 15 is not installed (the set-up installs postgresql)";
            return;
        }
        if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
            FServerProblem = "Qt SQL's PostgreSQL driver is not installed (libqt6sql6-psql)";
            return;
        }
        FServerData = FDir.filePath("pgdata");
        FSocket = FDir.filePath("pgsocket");
        QDir().mkpath(FSocket);
        QDir().mkpath(FServerData);
        if (geteuid() == 0) {
            // The server's user needs its way into the test's folder, and its own folders.
            Run("chmod", { "755", FDir.path() });
            Run("chown", { "postgres", FSocket, FServerData });
        }
        int code = 0;
        const QString init = RunServerTool(bin + "/initdb", { "-D", FServerData, "-A", "trust", "-U", "postgres" }, &code);
        if (code != 0) {
            FServerProblem = "initdb failed: " + init;
            return;
        }
        FPort = 40000 + int(getpid() % 20000);
        const QStringList command = AsServerUser(bin + "/pg_ctl",
            { "-D", FServerData, "-l", FServerData + "/log", "-w", "-o",
                QString("-k %1 -p %2 -c listen_addresses='' -c log_statement=all").arg(FSocket).arg(FPort), "start" });
        const QString started = Run(command.first(), command.mid(1), &code);
        if (code != 0) {
            FServerProblem = "the server did not start: " + started;
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "maker");
        db.setHostName(FSocket);
        db.setPort(FPort);
        db.setUserName("postgres");
        db.setDatabaseName("postgres");
        if (!db.open()) {
            FServerProblem = "cannot connect: " + db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        // The README's reading role, made as it says; a large object and a function that speaks
        // for the tests.
        QFile readme(SKEWLINE_README);
        readme.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf("CREATE ROLE report_reader");
        const QString role = text.mid(start, text.indexOf("\n\n", start) - start);
        QStringList statements = Statements();
        for (const QString& line : role.split(';', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                statements.append(line.trimmed());
        statements += QStringList { "SELECT lo_from_bytea(4242, 'secret')",
            "CREATE FUNCTION noisy() RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
            "RAISE NOTICE E'first line\\nsecond \\x1b]0;owned\\x07 line'; RETURN 1; END $$" };
        FReaderMade = start >= 0;
        for (const QString& s : statements)
            if (!q.exec(s)) {
                FServerProblem = s + ": " + q.lastError().text();
                return;
            }
    }
    // How often the server's log shows a statement holding `text`.
    int LoggedStatements(const QString& text) const
    {
        QFile log(FServerData + "/log");
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        int found = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains("statement: ") && line.contains(text.toUtf8()))
                ++found;
        return found;
    }
    // The superuser the server was made with.
    QString ServerUrl() const
    {
        return QString("postgresql://postgres@localhost:%1/postgres?host=%2").arg(FPort).arg(FSocket);
    }
    // The README's reading role.
    QString ReaderUrl() const
    {
        return QString("postgresql://report_reader@localhost:%1/postgres?host=%2").arg(FPort).arg(FSocket);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Where SQLite would write its temporary files, watched by the tests.
        QDir().mkpath(FDir.filePath("sqlite-temp"));
        qputenv("SQLITE_TMPDIR", FDir.filePath("sqlite-temp").toUtf8());
        FDatabase = FDir.filePath("sales.db");
        MakeSqlite(FDatabase);
        StartServer();
        QSqlDatabase::removeDatabase("maker");
        if (FServerProblem.isEmpty())
            QVERIFY2(FReaderMade, "the README says how to make a reading role (CREATE ROLE report_reader ...)");
    }
    void cleanupTestCase()
    {
        if (!FServerData.isEmpty() && QFile::exists(FServerData + "/postmaster.pid")) {
            int code = 0;
            RunServerTool("/usr/lib/postgresql/15/bin/pg_ctl", { "-D", FServerData, "-m", "immediate", "-w", "stop" }, &code);
        }
    }

    void sqliteRecordsPrint()
    {
        TSalesReport r;
        r.Report.SetDatabaseName("sales.db");
        r.Report.SetDataFolder(FDir.path());
        const QList<QStringList> pages = Texts(r.Report.PreparePages());
        QVERIFY(pages.size() >= 2);
        CheckSalesPages(pages, Sales());
        if (QTest::currentTestFailed())
            return;
        QStringList all;
        for (const QStringList& on : pages)
            all += on;
        QVERIFY2(all.contains("10,112.50"), "thousands grouped by the format");
        QVERIFY2(!QFile::exists(FDir.filePath("sales.db-journal")), "nothing written");
    }

    void postgresGivesTheSamePages()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        TSalesReport lite;
        lite.Report.SetDatabaseName("sales.db");
        lite.Report.SetDataFolder(FDir.path());
        const QList<TRecordedPage> expected = lite.Report.PreparePages();
        TSalesReport server;
        server.Report.SetDatabaseName(ReaderUrl());
        // Refused until the caller allows a server.
        QVERIFY_THROWS_EXCEPTION(EReportError, server.Report.PreparePages());
        server.Report.SetServerAllowed(true);
        {
            // A superuser is refused until the caller allows a role that may do more than read.
            TSalesReport super;
            super.Report.SetDatabaseName(ServerUrl());
            super.Report.SetServerAllowed(true);
            try {
                super.Report.PreparePages();
                QFAIL("a superuser's connection was taken");
            } catch (const EReportError& error) {
                QVERIFY2(QString(error.what()).contains("the role postgres of postgresql://postgres@localhost") &&
                        QString(error.what()).contains("may do more than read (postgres is a superuser): connect as a role that "
                                                       "may only read the report's tables, or allow it (--allow-privileged-role)"),
                    error.what());
            }
            super.Report.SetPrivilegedRoleAllowed(true);
            QCOMPARE(Texts(super.Report.PreparePages()), Texts(expected));
        }
        const QList<TRecordedPage> pages = server.Report.PreparePages();
        QCOMPARE(Texts(pages), Texts(expected));
        QCOMPARE(pages.size(), expected.size());
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(PageImage(pages[p]) == PageImage(expected[p]), qPrintable(QString("page %1").arg(p + 1)));
        // A query's closing ';' is no second statement.
        server.Report.SetSQL(QString(Query) + "; \n");
        QCOMPARE(Texts(server.Report.PreparePages()), Texts(expected));
        // The query reads in a read-only transaction: a write is the server's to refuse. A second
        // statement, which the driver would send along with the first, after a COMMIT, is refused.
        const QList<QPair<QString, QString>> writes { { "DELETE FROM sales RETURNING id", "read-only" },
            { "SELECT id FROM sales; COMMIT; DELETE FROM sales", "one statement" },
            { "SELECT id FROM sales;COMMIT;CREATE TABLE more (x int)", "one statement" } };
        for (const auto& [sql, message] : writes) {
            server.Report.SetSQL(sql);
            try {
                server.Report.PreparePages();
                QFAIL("the server let a layout's query write");
            } catch (const EReportError& error) {
                QVERIFY2(QString(error.what()).contains(message), error.what());
            }
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "counter");
            db.setHostName(FSocket);
            db.setPort(FPort);
            db.setUserName("postgres");
            db.setDatabaseName("postgres");
            QVERIFY(db.open());
            QSqlQuery count(db);
            QVERIFY(count.exec("SELECT count(*), to_regclass('more') IS NULL FROM sales") && count.next());
            QCOMPARE(count.value(0).toInt(), 40);
            QVERIFY2(count.value(1).toBool(), "no table made");
        }
        QSqlDatabase::removeDatabase("counter");
    }

    // Rows written while a report runs, between its passes and during them: every pass prints the
    // records its first pass read, so "Page N of M" holds on every page and the totals are those of
    // the printed rows; the server runs the query once. The next report reads the rows as they stand.
    void rowsWrittenWhileTheReportRunsLeaveItsPagesAsRead_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite, written by another connection") << false;
        QTest::newRow("PostgreSQL, written by another session") << true;
    }
    void rowsWrittenWhileTheReportRunsLeaveItsPagesAsRead()
    {
        QFETCH(bool, server);
        if (server && !FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        const QString folder = FDir.filePath("live");
        QDir().mkpath(folder);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(server ? "QPSQL" : "QSQLITE", "live-writer");
            if (server) {
                db.setHostName(FSocket);
                db.setPort(FPort);
                db.setUserName("postgres");
                db.setDatabaseName("postgres");
            } else {
                QFile::remove(folder + "/sales.db");
                QVERIFY(QFile::copy(FDatabase, folder + "/sales.db"));
                db.setDatabaseName(folder + "/sales.db");
            }
            QVERIFY(db.open());
            QSqlQuery writer(db);
            // SQLite's write-ahead log lets a reader read while the writer writes, as a server does.
            for (const QString& sql : server ? QStringList { "DROP TABLE IF EXISTS live_sales",
                                                   "CREATE TABLE live_sales AS SELECT * FROM sales",
                                                   "GRANT SELECT ON live_sales TO report_reader" }
                                             : QStringList { "PRAGMA journal_mode = WAL",
                                                   "CREATE TABLE live_sales AS SELECT * FROM sales" })
                QVERIFY2(writer.exec(sql), qPrintable(writer.lastError().text()));
            TSalesReport r;
            r.Report.SetSQL(QString(Query).replace("FROM sales", "FROM live_sales"));
            r.Report.SetDatabaseName(server ? ReaderUrl() : "sales.db");
            r.Report.SetDataFolder(folder);
            r.Report.SetServerAllowed(true);
            // A region's width follows the data, so a first pass settles the sizes, as the render tool runs it.
            r.Report.findChild<TQRDBText*>("Region")->SetAutoSize(true);
            const QStringList regions { "East", "North", "West" };
            QList<TSale> written;
            const auto write = [&] {
                for (int i = 0; i < 15; ++i) {
                    const int id = 1000 + int(written.size());
                    const TSale sale { id, regions[id % 3], QString("Late %1").arg(id), id * 0.5, "2024-04-01" };
                    if (!writer.exec(QString("INSERT INTO live_sales VALUES (%1, '%2', '%3', %4, '%5')")
                                         .arg(id)
                                         .arg(sale.Region, sale.Name, QString::number(*sale.Amount), sale.Sold)))
                        qFatal("the writer cannot write: %s", qPrintable(writer.lastError().text()));
                    written.append(sale);
                }
            };
            const int settled = r.Report.SettleSizes([&](const TRecordedPage&) { write(); });
            const qsizetype afterSettling = written.size();
            const QMetaObject::Connection writing
                = connect(&r.Report, &TQuickRep::OnPageGenerated, [&](int) { write(); });
            const QList<QStringList> pages = Texts(r.Report.PreparePages());
            disconnect(writing);
            QVERIFY(pages.size() >= 2);
            QVERIFY2(afterSettling >= 30 && written.size() >= afterSettling + 30, "rows written in each pass");
            CheckSalesPages(pages, Sales());
            QCOMPARE(pages.size(), settled);
            if (server)
                QCOMPARE(LoggedStatements("FROM live_sales ORDER BY"), 1);
            // A report made again reads the rows as they now stand.
            const QList<QStringList> later = Texts(r.Report.PreparePages());
            QVERIFY(later.size() > pages.size());
            CheckSalesPages(later, Sales() + written);
            if (server)
                QCOMPARE(LoggedStatements("FROM live_sales ORDER BY"), 2);
        }
        QSqlDatabase::removeDatabase("live-writer");
    }

    // However the report settles its sizes (with a whole pass, or with none where no size follows
    // the records), SettleSizes() and the report made after it run the query once between them.
    void settlingAndPrintingRunTheQueryOnce_data()
    {
        QTest::addColumn<bool>("sizeFromRecords");
        QTest::newRow("a size from the records") << true;
        QTest::newRow("no size from the records") << false;
    }
    void settlingAndPrintingRunTheQueryOnce()
    {
        QFETCH(bool, sizeFromRecords);
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        const QString mark = QString("/* settled %1 */").arg(QTest::currentDataTag());
        TSalesReport r;
        r.Report.SetSQL(QString(Query).replace("ORDER BY", mark + " ORDER BY"));
        r.Report.SetDatabaseName(ReaderUrl());
        r.Report.SetServerAllowed(true);
        r.Report.findChild<TQRDBText*>("Region")->SetAutoSize(sizeFromRecords);
        r.Report.SettleSizes();
        CheckSalesPages(Texts(r.Report.PreparePages()), Sales());
        QCOMPARE(LoggedStatements(mark), 1);
    }

    // The records a generation keeps for its later passes, in memory, in the temporary file from
    // the first record, or in memory and then in the file: each pass prints the values the model
    // gave, of every type, as a report that reads the model once prints them.
    void keptRecordsPrintAsTheModelGaveThem_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<bool>("spills");
        QTest::newRow("in memory") << TQuickRep::DefaultSnapshotMemory << false;
        QTest::newRow("in the file from the first record") << qint64(0) << true;
        QTest::newRow("in memory, then in the file") << qint64(64 * 1024) << true;
    }
    void keptRecordsPrintAsTheModelGaveThem()
    {
        QFETCH(qint64, memory);
        QFETCH(bool, spills);
        const QString temporary = FDir.filePath("snapshot-temp");
        QDir().mkpath(temporary);
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", before); });
        QStandardItemModel model;
        FillWithEveryKind(model);
        // One pass, which prints the model's values as it reads them.
        TQuickRep once;
        LayOutEveryKind(once, model);
        const QList<TRecordedPage> expected = once.PreparePages();
        QVERIFY(expected.size() >= 10);
        // A pass that reads the model, then one that prints what it kept.
        TQuickRep kept;
        LayOutEveryKind(kept, model);
        kept.SetSnapshotMemory(memory);
        bool spilled = false;
        kept.SettleSizes([&](const TRecordedPage&) {});
        const QMetaObject::Connection watch = connect(&kept, &TQuickRep::OnPageGenerated,
            [&](int) { spilled = spilled || OpenFileFolders().contains(temporary); });
        const QList<TRecordedPage> pages = kept.PreparePages();
        disconnect(watch);
        QCOMPARE(spilled, spills);
        QVERIFY2(!OpenFileFolders().contains(temporary), "the file goes with the generation");
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        const QList<QStringList> texts = Texts(pages);
        QCOMPARE(texts, Texts(expected));
        const QString all = std::accumulate(texts.cbegin(), texts.cend(), QString(),
            [](const QString& so, const QStringList& on) { return so + on.join(' '); });
        QVERIFY2(all.contains("ticket 999") && all.contains("café 994 東"),
            "a program's own type and a text past Latin-1 print as the model gave them");
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(PageImage(pages[p]) == PageImage(expected[p]), qPrintable(QString("page %1").arg(p + 1)));
    }

    // A model is read once for a report's every pass (the settling, the count of "Page N of M", the
    // print); a model changed after SettleSizes() is read again by the report that follows.
    void aModelIsReadOncePerReport()
    {
        TCountingModel model(3, 1);
        model.setHeaderData(0, Qt::Horizontal, "v");
        for (int i = 0; i < 3; ++i)
            model.setData(model.index(i, 0), QString("row %1").arg(i));
        TQuickRep report;
        TQRBand* band = HeaderBand(report, 40);
        band->SetBandType(rbDetail);
        Field(band, "Value", "v", 0, 200);
        TQRBand* footer = HeaderBand(report, 30);
        footer->setObjectName("Footer");
        footer->SetBandType(rbPageFooter);
        auto* count = new TQRSysData(footer);
        count->SetData(qrsPageCount);
        report.SetDataSet(&model);
        model.Reads = 0;
        report.SettleSizes([](const TRecordedPage&) {});
        QList<QStringList> pages = Texts(report.PreparePages());
        QCOMPARE(pages.first().mid(0, 3), QStringList({ "row 0", "row 1", "row 2" }));
        QCOMPARE(model.Reads, 3); // each record's one value, once
        report.SettleSizes([](const TRecordedPage&) {});
        model.setData(model.index(1, 0), "changed");
        pages = Texts(report.PreparePages());
        QCOMPARE(pages.first().mid(0, 3), QStringList({ "row 0", "changed", "row 2" }));
    }

    // What the kept records may not do: pass the file's limit, or need a file where none can be made.
    void keptRecordsPastTheirLimitsAreRefused_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<qint64>("disk");
        QTest::addColumn<QString>("folder"); // TMPDIR, below the test's folder
        QTest::addColumn<QString>("message"); // empty: the report prints
        QTest::newRow("past the file's limit") << qint64(0) << qint64(4096) << "snapshot-temp"
                                               << "the records the report keeps for its passes pass 4096 bytes, the most it "
                                                  "keeps in a temporary file";
        QTest::newRow("no folder for the file") << qint64(0) << TQuickRep::DefaultSnapshotDiskLimit << "missing"
                                                << "the records the report keeps for its passes pass 0 bytes, the most it "
                                                   "keeps in memory, and the temporary file in %1 they go to cannot be "
                                                   "written: No such file or directory";
        QTest::newRow("in memory, no file needed") << TQuickRep::DefaultSnapshotMemory << qint64(4096) << "missing" << "";
    }
    void keptRecordsPastTheirLimitsAreRefused()
    {
        QFETCH(qint64, memory);
        QFETCH(qint64, disk);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        const QString temporary = FDir.filePath(folder);
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", before); });
        QStandardItemModel model;
        FillWithEveryKind(model);
        TQuickRep report;
        LayOutEveryKind(report, model);
        report.SetSnapshotMemory(memory);
        report.SetSnapshotDiskLimit(disk);
        try {
            QVERIFY(report.PreparePages().size() >= 10);
            QVERIFY2(message.isEmpty(), "printed past the limit");
        } catch (const EReportError& error) {
            QCOMPARE(QString(error.what()), QString(message).replace("%1", temporary));
            QCOMPARE(error.Property(), QString("SQL"));
        }
        QVERIFY2(!OpenFileFolders().contains(temporary), "no file left open");
    }

    void parametersAreBound()
    {
        TSalesReport r;
        r.Report.SetDatabaseName("sales.db");
        r.Report.SetDataFolder(FDir.path());
        r.Report.SetSQL("SELECT id, region, name, amount, sold FROM sales WHERE region = :region ORDER BY id");
        r.Report.SetParam("region", "North");
        QList<QStringList> pages = Texts(r.Report.PreparePages());
        QVERIFY(pages.first().contains("North"));
        QVERIFY(!pages.first().contains("East"));
        // A value is a value, never a part of the query.
        r.Report.SetParam("region", "x' OR '1'='1");
        pages = Texts(r.Report.PreparePages());
        QVERIFY2(!pages.first().contains("North") && !pages.first().contains("Item 1"), qPrintable(pages.first().join('|')));
    }

    void badDataIsRefused_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("field"); // the amount label's field
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("property");
        const QString query = Query;
        QTest::newRow("missing file") << "missing.db" << query << "amount" << "missing.db does not exist" << "DatabaseName";
        QTest::newRow("outside the folder") << "../outside.db" << query << "amount" << "is outside the folder" << "DatabaseName";
        QTest::newRow("a link leading outside")
            << "link.db" << query << "amount"
            << QString("link.db leads to %1/outside.db, which is outside the folder %1/layouts")
                   .arg(QFileInfo(FDir.path()).canonicalFilePath())
            << "DatabaseName";
        QTest::newRow("not a database") << "notes.db" << query << "amount" << "is not a readable SQLite database"
                                        << "DatabaseName";
        QTest::newRow("refused query") << "sales.db" << "SELECT x FROM nowhere" << "amount"
                                       << "the database refuses the query: no such table: nowhere" << "SQL";
        QTest::newRow("a write") << "sales.db" << "DELETE FROM sales" << "amount" << "the database refuses the query" << "SQL";
        QTest::newRow("attach") << "sales.db" << "ATTACH DATABASE 'other.db' AS other" << "amount"
                                << "the database refuses the query" << "SQL";
        QTest::newRow("an extension loaded") << "sales.db" << "SELECT load_extension('libc.so.6') AS amount" << "amount"
                                             << "the database refuses the query: not authorized" << "SQL";
        QTest::newRow("a tokenizer's address set") << "sales.db"
                                                   << "SELECT fts3_tokenizer('simple', x'4141414141414141') AS amount"
                                                   << "amount" << "the database refuses the query: not authorized" << "SQL";
        QTest::newRow("a tokenizer's address read") << "sales.db" << "SELECT fts3_tokenizer('simple') AS amount" << "amount"
                                                    << "the database refuses the query: not authorized" << "SQL";
        QTest::newRow("a value of a gigabyte") << "sales.db" << "SELECT zeroblob(1000000000) AS amount" << "amount"
                                               << "string or blob too big" << "SQL";
        // Limited below to one second and five records.
        QTest::newRow("a query that never gives a record")
            << "sales.db"
            << "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x AS amount FROM n WHERE x < 0"
            << "amount" << "the query ran for 1 s, the longest a report's query may run" << "SQL";
        // One call of printf runs for many seconds, past any interrupt.
        QTest::newRow("a step that runs long") << "sales.db" << "SELECT length(printf('%.*c', 2147483647, 'x')) AS amount"
                                               << "amount" << "the database refuses the query: not authorized" << "SQL";
        QTest::newRow("a record of 80 MB")
            << "sales.db" << SalesFields("randomblob(16000000) AS b1, randomblob(16000000) AS b2, randomblob(16000000) AS b3, "
                                         "randomblob(16000000) AS b4, randomblob(16000000) AS b5", false)
            << "amount" << "a record's values pass 64 MB at its field b5, and a record holds at most 64 MB" << "SQL";
        QStringList blobs;
        for (int i = 0; i < 120; ++i)
            blobs.append(QString("randomblob(16000000) AS b%1").arg(i));
        QTest::newRow("a record of 1.9 GB") << "sales.db" << SalesFields(blobs.join(", "), false) << "amount"
                                            << "the query needs more than 256 MB of SQLite's memory" << "SQL";
        QTest::newRow("a sort of gigabytes")
            << "sales.db"
            << "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS amount, randomblob(4000) AS b FROM c "
               "ORDER BY random()"
            << "amount" << "the query needs more than 256 MB of SQLite's memory (its sorting and temporary tables included)"
            << "SQL";
        QTest::newRow("control characters in the query's words")
            << "sales.db" << "SELECT * FROM \"a\x1b]0;owned\x07\" \"b\"" << "amount"
            << "no such table: a\\x1b]0;owned\\x07" << "SQL";
        QTest::newRow("a query that never ends")
            << "sales.db"
            << "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
               "SELECT x AS id, 'East' AS region, 'Store' AS name, x AS amount, '2024-01-01' AS sold FROM n"
            << "amount" << "the data set has more than 5 records" << "SQL";
        QTest::newRow("unknown field") << "sales.db" << query << "price"
                                       << "Amount names the field \"price\", and the data set has the fields id, region, name, "
                                          "amount, sold"
                                       << "DataField";
        QTest::newRow("server not allowed") << "postgresql://someone@db.example.com/sales" << query << "amount"
                                            << "a server is used only when the caller allows it" << "DatabaseName";
        QTest::newRow("password in the URL") << "postgresql://someone:secret@db.example.com/sales" << query << "amount"
                                             << "never holds a password" << "DatabaseName";
        QTest::newRow("empty password in the URL") << "postgresql://someone:@db.example.com/sales" << query << "amount"
                                                   << "never holds a password" << "DatabaseName";
        QTest::newRow("password as a query item") << "postgresql://someone@db.example.com/sales?password=secret" << query
                                                  << "amount" << "never holds a password" << "DatabaseName";
        QTest::newRow("password as an encoded query item") << "postgres://someone@db.example.com/sales?PASS%57ORD=secret"
                                                           << query << "amount" << "never holds a password" << "DatabaseName";
        QTest::newRow("password in a URL past reading") << "postgresql://someone:secret@[::1" << query << "amount"
                                                        << "never holds a password" << "DatabaseName";
        QTest::newRow("an option the URL does not take") << "postgresql://someone@db.example.com/sales?sslmode=disable" << query
                                                         << "amount" << "takes only ?host=/socket/folder, not ?sslmode="
                                                         << "DatabaseName";
        QTest::newRow("a URL past reading") << "postgresql://u@[::1" << query << "amount"
                                            << "the database server's URL is not well formed" << "DatabaseName";
    }
    void badDataIsRefused()
    {
        QFETCH(QString, database);
        QFETCH(QString, sql);
        QFETCH(QString, field);
        QFETCH(QString, message);
        QFETCH(QString, property);
        QDir().mkpath(FDir.filePath("layouts"));
        QFile::copy(FDatabase, FDir.filePath("layouts/sales.db"));
        QFile::copy(FDatabase, FDir.filePath("outside.db"));
        QFile::link("../outside.db", FDir.filePath("layouts/link.db"));
        QFile notes(FDir.filePath("layouts/notes.db"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(4096, 'x'));
        notes.close();
        TSalesReport r;
        r.Report.SetDataFolder(FDir.filePath("layouts"));
        r.Report.SetDatabaseName(database);
        r.Report.SetSQL(sql);
        // The rows that reach their memory take a second or two: their time is not what they test.
        const bool heavy = QStringList { "a sort of gigabytes", "a record of 80 MB", "a record of 1.9 GB" }.contains(
            QTest::currentDataTag());
        r.Report.SetQueryTimeLimit(heavy ? 60 : 1);
        r.Report.SetRecordLimit(5);
        if (database.startsWith("postgres") && QString(QTest::currentDataTag()) != "server not allowed")
            r.Report.SetServerAllowed(true);
        r.Report.findChild<TQRDBText*>("Amount")->SetDataField(field);
        const QString pdf = FDir.filePath("refused.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        try {
            r.Report.PrintTo(printer);
            QFAIL("the report printed");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
            QCOMPARE(error.Property(), property);
            QVERIFY2(!QString(error.what()).contains("secret"), error.what());
            QVERIFY2(!HasControlCharacter(QString(error.what())), error.what());
        }
        QVERIFY2(!QFile::exists(pdf), "no output");
        // Sorting and temporary tables stay in memory: SQLite made no file.
        QCOMPARE(QDir(FDir.filePath("sqlite-temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        QCOMPARE(QDir(FDir.filePath("layouts")).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks),
            QStringList({ "notes.db", "sales.db" }));
        QVERIFY2(!QFile::exists(FDir.filePath("layouts/missing.db")), "a missing database is never made");
        QVERIFY2(!QFile::exists(FDir.filePath("layouts/other.db")), "nothing attached");
        QVERIFY2(QSqlDatabase::connectionNames().isEmpty(), qPrintable(QSqlDatabase::connectionNames().join(',')));
    }

    void theExampleAsUicBuildsIt()
    {
        // uic's code makes the new controls and sets their stored values.
        QDialog dialog;
        Ui::repColumnHeaders ui;
        ui.setupUi(&dialog);
        QCOMPARE(ui.SalesReport->DatabaseName(), QString("sales.db"));
        QVERIFY(ui.SalesReport->SQL().startsWith("SELECT region, store"));
        QCOMPARE(ui.RegionGroup->Expression(), QString("region"));
        QCOMPARE(ui.RegionGroup->FooterBandName(), QString("RegionFooter"));
        QCOMPARE(ui.ColumnHeader->BandType(), rbColumnHeader);
        QCOMPARE(ui.RegionFooter->BandType(), rbGroupFooter);
        QCOMPARE(ui.Value07->DataField(), QString("m07"));
        QCOMPARE(ui.Value07->Format(), QString("#,##0"));
        QCOMPARE(ui.Total13->Total(), qrtSum);
        QCOMPARE(ui.PageCount->Data(), qrsPageCount);
        QCOMPARE(ui.PageNumber->Text(), QString("Page "));
        QCOMPARE(ui.CaptionJanuary->Escapement(), qint16(90));
    }

    void newControlsSaveAndLoadBack()
    {
        TForm form;
        form.setObjectName("repSaved");
        auto* report = new TQuickRep(&form);
        report->setObjectName("Report");
        report->SetDatabaseName("sales.db");
        report->SetSQL(Query);
        report->SetLocale("de_DE");
        auto* group = new TQRGroup(report);
        group->setObjectName("Group");
        group->SetExpression("region");
        group->SetFooterBandName("Footer");
        group->SetReprintOnNewPage(true);
        auto* footer = new TQRBand(report);
        footer->setObjectName("Footer");
        footer->SetBandType(rbGroupFooter);
        Field(footer, "Sum", "amount", 10, 80, "#,##0.00", qrtSum);
        auto* page = new TQRSysData(footer);
        page->setObjectName("Page");
        page->SetData(qrsPageNumber);
        page->SetText("Page ");
        const QByteArray saved = SaveLayout(form);
        TForm loaded;
        TFormLoader loader;
        loader.LoadData(saved, "saved", &loaded, TFormLoader::TRoot::AnyClass);
        auto* copy = loaded.findChild<TQuickRep*>("Report");
        QVERIFY(copy);
        QCOMPARE(copy->DatabaseName(), QString("sales.db"));
        QCOMPARE(copy->SQL(), QString(Query));
        QCOMPARE(copy->Locale(), QString("de_DE"));
        QCOMPARE(loaded.findChild<TQRGroup*>("Group")->Expression(), QString("region"));
        QCOMPARE(loaded.findChild<TQRGroup*>("Group")->FooterBandName(), QString("Footer"));
        QVERIFY(loaded.findChild<TQRGroup*>("Group")->ReprintOnNewPage());
        const QMetaObject& meta = TQRGroup::staticMetaObject;
        QVERIFY2(meta.property(meta.indexOfProperty("ReprintOnNewPage")).isDesignable(), "Qt Designer shows it");
        QVERIFY2(QString::fromUtf8(saved).contains(QRegularExpression(R"(name="ReprintOnNewPage"[^>]*>\s*<bool>true</bool>)")),
            "stored when on");
        group->SetReprintOnNewPage(false);
        QVERIFY2(!SaveLayout(form).contains("ReprintOnNewPage"), "left out when off, as layouts before it");
        QCOMPARE(loaded.findChild<TQRBand*>("Footer")->BandType(), rbGroupFooter);
        auto* sum = loaded.findChild<TQRDBText*>("Sum");
        QCOMPARE(sum->DataField(), QString("amount"));
        QCOMPARE(sum->Format(), QString("#,##0.00"));
        QCOMPARE(sum->Total(), qrtSum);
        QCOMPARE(loaded.findChild<TQRSysData*>("Page")->Data(), qrsPageNumber);
        QCOMPARE(loaded.findChild<TQRSysData*>("Page")->Text(), QString("Page "));
        QCOMPARE(SaveLayout(loaded), saved);
    }

    void aLongValueIsCutAtTheTextLimit()
    {
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({ "text" });
        model.setData(model.index(0, 0), QString(1000, 'w'));
        TQuickRep report;
        report.SetDataSet(&model);
        TQRBand* band = HeaderBand(report, 40);
        band->SetBandType(rbDetail);
        auto* text = new TQRDBText(band);
        text->SetDataField("text");
        text->SetAutoSize(false);
        text->SetBounds(0, 0, 600, 30);
        const QStringList texts = Texts(report.PreparePages()).first();
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().size(), TQRCustomLabel::MaxCaption);
    }

    void formatsAndLocales_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QVariant(1234567) << "" << "" << "1234567";
        QTest::newRow("real") << QVariant(0.1 + 0.2) << "" << "" << "0.3";
        QTest::newRow("grouped") << QVariant(1234567.891) << "#,##0.00" << "" << "1,234,567.89";
        QTest::newRow("optional digits") << QVariant(2.5) << "0.0##" << "" << "2.5";
        QTest::newRow("text around") << QVariant(-3) << "$0.00 net" << "" << "-$3.00 net";
        QTest::newRow("separator last") << QVariant(1234567) << "0," << "" << "1,234,567";
        QTest::newRow("no fixed digits") << QVariant(2.0) << "#.##" << "" << "2";
        QTest::newRow("point as text after") << QVariant(3) << "0." << "" << "3.";
        QTest::newRow("rounds to zero, unsigned") << QVariant(-0.001) << "0.00" << "" << "0.00";
        QTest::newRow("two patterns are no number") << QVariant(5) << "0 and 0" << "" << "5";
        QTest::newRow("numeric text") << QVariant("12.345") << "0.0" << "" << "12.3";
        QTest::newRow("not a number") << QVariant("n/a") << "0.0" << "" << "n/a";
        QTest::newRow("German") << QVariant(1234.5) << "#,##0.00" << "de_DE" << "1.234,50";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "" << "" << "2024-03-01";
        QTest::newRow("ISO text as a date") << QVariant("2024-03-01") << "d MMM yyyy" << "" << "1 Mar 2024";
        QTest::newRow("German month") << QVariant(QDate(2024, 3, 1)) << "d. MMMM yyyy" << "de_DE" << "1. März 2024";
        QTest::newRow("time") << QVariant(QTime(14, 5)) << "" << "" << "14:05:00";
        QTest::newRow("ISO text as a date and time") << QVariant("2024-03-01 09:30:15") << "dd.MM.yyyy hh:mm:ss" << ""
                                                     << "01.03.2024 09:30:15";
        QTest::newRow("ISO text with a T and milliseconds") << QVariant("2024-03-01T09:30:15.250") << "hh:mm:ss.zzz"
                                                            << "" << "09:30:15.250";
        QTest::newRow("ISO text with its zone") << QVariant("2024-03-01T09:30:00+05:00") << "hh:mm" << "" << "09:30";
        // Under TZ=Europe/Berlin (set for this test) 02:30 on that day does not exist locally.
        QTest::newRow("ISO text in a daylight-saving gap") << QVariant("2024-03-31 02:30:00") << "hh:mm" << "" << "02:30";
        QTest::newRow("NULL") << QVariant() << "0.00" << "" << "";
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("infinity") << QVariant(inf) << "" << "" << "Infinity";
        QTest::newRow("infinity by a pattern") << QVariant(-inf) << "#,##0.00" << "" << "-Infinity";
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << "0.0" << "" << "NaN";
        QTest::newRow("a date before year 1") << QVariant(QDate(-4713, 1, 1)) << "" << "" << "4713-01-01 BC";
        QTest::newRow("a date past year 9999") << QVariant(QDate(10000, 1, 1)) << "" << "" << "10000-01-01";
        QTest::newRow("a time before year 1") << QVariant(QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC)) << "" << ""
                                              << "0044-03-15 12:00:00 BC";
        QTest::newRow("an invalid date") << QVariant(QDate(2024, 2, 30)) << "" << "" << TQuickRep::OutOfRangeText;
        QTest::newRow("an invalid date by a format") << QVariant(QDate()) << "dd.MM.yyyy" << "" << TQuickRep::OutOfRangeText;
        QTest::newRow("an invalid time") << QVariant(QTime(25, 0)) << "" << "" << TQuickRep::OutOfRangeText;
    }
    void formatsAndLocales()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // A zone with daylight saving, whatever the machine's: a date and time read in it could move.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restore = qScopeGuard([&] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            tzset();
        });
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({ "v" });
        model.setData(model.index(0, 0), value);
        TQuickRep report;
        report.SetDataSet(&model);
        report.SetLocale(locale);
        TQRBand* band = HeaderBand(report, 40);
        band->SetBandType(rbDetail);
        auto* label = new TQRDBText(band);
        label->SetDataField("v");
        label->SetFormat(format);
        label->SetAutoSize(false);
        label->SetBounds(0, 0, 300, 30);
        const QStringList texts = Texts(report.PreparePages()).first();
        QCOMPARE(texts.value(0), text);
    }

    void aSumPastADoubleIsOutOfRange()
    {
        QStandardItemModel model(2, 1);
        model.setHorizontalHeaderLabels({ "v" });
        model.setData(model.index(0, 0), 1.7e308);
        model.setData(model.index(1, 0), 1.7e308);
        TQuickRep report;
        report.SetDataSet(&model);
        TQRBand* band = HeaderBand(report, 40);
        band->SetBandType(rbSummary);
        for (TQRTotal total : { qrtSum, qrtAverage, qrtMax }) {
            auto* label = new TQRDBText(band);
            label->SetDataField("v");
            label->SetTotal(total);
            label->SetAutoSize(false);
            label->SetBounds(200 * int(total), 0, 190, 30);
        }
        // Printed in the order they were made: the sum, the average, the largest.
        QCOMPARE(Texts(report.PreparePages()).first(), QStringList({ "out of range", "1.7e+308", "1.7e+308" }));
    }

    void formatsAndColumnsPastTheirLimitsAreRefused()
    {
        TForm form;
        form.setObjectName("repLimits");
        auto* report = new TQuickRep(&form);
        report->setObjectName("Report");
        TQRBand* band = HeaderBand(*report, 40);
        band->setObjectName("Detail");
        auto* label = Field(band, "Amount", "amount", 10, 80, "#,##0.00");
        QByteArray saved = SaveLayout(form);
        const QByteArray format = "<string notr=\"true\">#,##0.00</string>";
        QVERIFY(saved.contains(format));
        // The report's columns as saved, 1, made 2.
        const qsizetype columnsAt = saved.indexOf("<property name=\"Page.Columns\" stdset=\"0\">");
        QVERIFY(columnsAt >= 0);
        const QByteArray one = "<number>1</number>";
        const qsizetype oneAt = saved.indexOf(one, columnsAt);
        QVERIFY(oneAt >= 0);
        saved.replace(oneAt, one.size(), "<number>2</number>");
        // A format of 4 MB is refused as the layout loads, before it costs a thing.
        {
            QByteArray layout = saved;
            layout.replace(format, "<string>0." + QByteArray(4 * 1024 * 1024, '0') + "</string>");
            TForm loaded;
            TFormLoader loader;
            try {
                loader.LoadData(layout, "limits.ui", &loaded, TFormLoader::TRoot::AnyClass);
                QFAIL("a 4 MB format was loaded");
            } catch (const EFormError& error) {
                QVERIFY2(QString(error.what()).contains("Format is 4194306 characters long, and holds at most 255"), error.what());
            }
        }
        // One set in code is refused before any page.
        report->SetDataSet(nullptr);
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({ "amount" });
        report->SetDataSet(&model);
        label->SetFormat(QString(TQRDBText::MaxFormat + 1, '0'));
        try {
            report->PreparePages();
            QFAIL("a long format printed");
        } catch (const EReportError& error) {
            QCOMPARE(QString(error.what()), QString("Amount's Format is 256 characters long, and holds at most 255"));
            QCOMPARE(error.Property(), QString("Format"));
        }
        label->SetFormat("0.0");
        // Columns out of range, from a layout or from code, are refused with the range.
        for (const char* columns : { "0", "101", "-3" }) {
            QByteArray layout = saved;
            layout.replace("<number>2</number>", QByteArray("<number>") + columns + "</number>");
            TForm loaded;
            TFormLoader loader;
            loader.LoadData(layout, "columns.ui", &loaded, TFormLoader::TRoot::AnyClass);
            try {
                loaded.findChild<TQuickRep*>("Report")->PreparePages();
                QFAIL("a report printed its columns out of range");
            } catch (const EReportError& error) {
                QCOMPARE(QString(error.what()), QString("Page.Columns is %1, and a page has 1 to 100 columns").arg(columns));
                QCOMPARE(error.Property(), QString("Page.Columns"));
            }
        }
    }

    void aWriteAheadLoggedDatabaseIsReadWithoutFilesBesideIt()
    {
        const QString folder = FDir.filePath("wal");
        QDir().mkpath(folder);
        QFile::copy(FDatabase, folder + "/sales.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wal");
            db.setDatabaseName(folder + "/sales.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA journal_mode = WAL") && q.next());
            QCOMPARE(q.value(0).toString(), QString("wal"));
        }
        QSqlDatabase::removeDatabase("wal");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "sales.db" }));
        TSalesReport r;
        r.Report.SetDatabaseName("sales.db");
        r.Report.SetDataFolder(folder);
        const QList<QStringList> pages = Texts(r.Report.PreparePages());
        QVERIFY(pages.first().contains("Item 1"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "sales.db" }));
        // Open in another program, with a change still in its log: read through the log and its
        // shared memory, and nothing more made.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
            db.setDatabaseName(folder + "/sales.db");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("INSERT INTO sales VALUES (41, 'West', 'Item 41', 1.5, '2024-03-02')"));
            const QStringList live { "sales.db", "sales.db-shm", "sales.db-wal" };
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), live);
            const QList<QStringList> read = Texts(r.Report.PreparePages());
            QVERIFY2(std::any_of(read.cbegin(), read.cend(), [](const QStringList& on) { return on.contains("Item 41"); }),
                "the log's change is read");
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), live);
        }
        QSqlDatabase::removeDatabase("writer");
    }

    // What a layout's query may try on a server, with a superuser and with a reading role: the
    // superuser is refused before the query runs, the reading role is refused by the server, or
    // the query is stopped at its time.
    void serverQueriesEndSoundly_data()
    {
        QTest::addColumn<QString>("more"); // the query's fields after the report's
        QTest::addColumn<QString>("message"); // for the reading role
        QTest::addColumn<int>("limit"); // seconds
        const QString victim = FDir.filePath("victim");
        QTest::newRow("a server file written") << QString("lo_export(4242, '%1')::text AS b").arg(victim)
                                               << "permission denied for function lo_export" << 1;
        QTest::newRow("another session ended") << "pg_terminate_backend(%PID%)::text AS b" << "to terminate" << 1;
        QTest::newRow("the configuration read again") << "pg_reload_conf()::text AS b"
                                                      << "permission denied for function pg_reload_conf" << 1;
        QTest::newRow("the log switched") << "pg_switch_wal()::text AS b" << "permission denied for function pg_switch_wal" << 1;
        QTest::newRow("a restore point") << "pg_create_restore_point('x')::text AS b"
                                         << "permission denied for function pg_create_restore_point" << 1;
        QTest::newRow("a server file read") << "pg_read_file('/etc/hostname') AS b" << "permission denied for function pg_read_file" << 1;
        QTest::newRow("a sleep past the limit") << "pg_sleep(110)::text AS b" << "the query ran for 1 s, the longest" << 1;
        QTest::newRow("the server's limit lifted")
            << "set_config('statement_timeout', '0', false) || pg_sleep(110)::text AS b" << "the query ran for 1 s, the longest" << 1;
        QTest::newRow("a record of 80 MB") << "repeat('x', 16000000) AS b1, repeat('x', 16000000) AS b2, repeat('x', 16000000) AS b3, "
                                              "repeat('x', 16000000) AS b4, repeat('x', 16000000) AS b5"
                                           << "a record's values pass 64 MB at its field b5, and a record holds at most 64 MB" << 60;
        QTest::newRow("a query that never ends") << "generate_series(1, 2000000000) AS b" << "the data set has more than 5 records"
                                                 << 60;
        QTest::newRow("a value of 300 MB") << "repeat('x', 300000000) AS b1"
                                           << "the field b1 holds 286 MB, and a value holds at most 16 MB" << 60;
        QTest::newRow("control characters in the server's words") << "(chr(27) || ']0:owned' || chr(7))::int AS b"
                                                                   << "invalid input syntax for type integer: \"\\x1b]0:owned\\x07\"" << 1;
    }
    void serverQueriesEndSoundly()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        QFETCH(QString, more);
        QFETCH(QString, message);
        QFETCH(int, limit);
        // A session of another user's, which must live on.
        const auto closeOther = qScopeGuard([] { QSqlDatabase::removeDatabase("other"); });
        QSqlDatabase other = QSqlDatabase::addDatabase("QPSQL", "other");
        other.setHostName(FSocket);
        other.setPort(FPort);
        other.setUserName("postgres");
        other.setDatabaseName("postgres");
        QVERIFY(other.open());
        QSqlQuery pid(other);
        QVERIFY(pid.exec("SELECT pg_backend_pid()") && pid.next());
        more.replace("%PID%", pid.value(0).toString());
        for (const QString& url : { ServerUrl(), ReaderUrl() }) {
            TSalesReport r;
            r.Report.SetDatabaseName(url);
            r.Report.SetServerAllowed(true);
            r.Report.SetQueryTimeLimit(limit);
            r.Report.SetRecordLimit(5);
            r.Report.SetSQL(SalesFields(more, true));
            const QString expected = url == ServerUrl() ? QString("may do more than read (postgres is a superuser)") : message;
            QElapsedTimer clock;
            clock.start();
            try {
                r.Report.PreparePages();
                QFAIL("the query ran");
            } catch (const EReportError& error) {
                QVERIFY2(QString(error.what()).contains(expected), error.what());
                QVERIFY2(!HasControlCharacter(QString(error.what())), error.what());
            }
            // Stopped at its limit, not after the 110 s it asks for.
            QVERIFY2(clock.elapsed() < 1000 * limit + 20000, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY2(!QFile::exists(FDir.filePath("victim")), "no server file written");
        QSqlQuery alive(other);
        QVERIFY2(alive.exec("SELECT 1") && alive.next(), "the other session lives");
    }

    void serverValuesPrintAsTheyStand_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("a number past a double") << "1e1000::numeric" << TQuickRep::OutOfRangeText;
        QTest::newRow("an infinite double") << "'Infinity'::float8" << "Infinity";
        QTest::newRow("a numeric not a number") << "'NaN'::numeric" << "NaN";
        QTest::newRow("an infinite date") << "'infinity'::date" << "infinity";
        QTest::newRow("an infinite time") << "'-infinity'::timestamp" << "-infinity";
        QTest::newRow("a date before year 1") << "'4713-01-01 BC'::date" << "4713-01-01 BC";
        QTest::newRow("a time before year 1") << "'0044-03-15 12:30:00 BC'::timestamp" << "0044-03-15 12:30:00 BC";
        QTest::newRow("a date past year 9999") << "'20000-06-01'::date" << "20000-06-01";
        QTest::newRow("a time with its zone") << "'2024-03-01 14:05:00+02'::timestamptz" << "2024-03-01 12:05:00";
        QTest::newRow("a plain date") << "'2024-03-01'::date" << "2024-03-01";
        QTest::newRow("a time of day") << "'14:05:00'::time" << "14:05:00";
    }
    void serverValuesPrintAsTheyStand()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        QFETCH(QString, value);
        QFETCH(QString, text);
        TQuickRep report;
        report.SetDatabaseName(ReaderUrl());
        report.SetServerAllowed(true);
        report.SetSQL(QString("SELECT %1 AS v").arg(value));
        QCOMPARE(PrintedValue(report), text);
    }

    void serverNoticesAreOneLine()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        TQuickRep report;
        report.SetDatabaseName(ReaderUrl());
        report.SetServerAllowed(true);
        report.SetSQL("SELECT noisy() AS v");
        QString printed;
        const QString said = QString::fromUtf8(StandardError([&] { printed = PrintedValue(report); }));
        QCOMPARE(printed, QString("1"));
        // Each notice of the report's passes (sizes, pages) on a line of its own, nothing raw.
        QVERIFY2(!said.isEmpty(), "the notice is shown");
        for (const QString& line : said.split('\n', Qt::SkipEmptyParts)) {
            QCOMPARE(line, QString("database server: NOTICE:  first line\\nsecond \\x1b]0;owned\\x07 line"));
            QVERIFY(!HasControlCharacter(line));
        }
    }

    // A server's query with parameters: its placeholders are where the server would read a name,
    // not in strings, quoted names, dollar quotes, comments or casts.
    void serverPlaceholdersAreFoundWhereTheServerReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text"); // printed, or the refusal's words
        const QVariantMap north { { "region", "North" } };
        QTest::newRow("in a string") << "SELECT ':region' || :region AS v" << north << false
                                     << ":regionNorth";
        QTest::newRow("in a string with a doubled quote")
            << "SELECT 'it''s :region' || :region AS v" << north << false << "it's :regionNorth";
        QTest::newRow("in an escaped string")
            << "SELECT E'it\\'s :region\\\\' || :region AS v" << north << false << "it's :region\\North";
        QTest::newRow("in a quoted name")
            << "SELECT \"a\"\":region\" || :region AS v FROM (SELECT 'x' AS \"a\"\":region\") t" << north
            << false << "xNorth";
        QTest::newRow("in dollar quotes") << "SELECT $$:region$$ || $q$ it's :region $q$ || :region AS v"
                                          << north << false << ":region it's :region North";
        QTest::newRow("in a line comment")
            << "SELECT :region -- it's :other\n AS v" << north << false << "North";
        QTest::newRow("in nested comments")
            << "SELECT /* a /* :other */ it's :other */ :region AS v" << north << false << "North";
        QTest::newRow("before and in casts")
            << "SELECT (:n::int + x::int)::text || '::region' AS v FROM (SELECT '1' AS x) t"
            << QVariantMap { { "n", "41" } } << false << "42::region";
        QTest::newRow("used twice") << "SELECT :region || '-' || :region || '-' || :n AS v"
                                    << QVariantMap { { "region", "North" }, { "n", "2" } } << false
                                    << "North-North-2";
        QTest::newRow("one without a value")
            << "SELECT coalesce(:other, 'none') || :region AS v" << north << false << "noneNorth";
        QTest::newRow("given, but only in a string")
            << "SELECT ':other' || :region AS v" << QVariantMap { { "region", "North" }, { "other", "x" } }
            << true << "the query has no parameter :other";
        QTest::newRow("a numbered parameter beside") << "SELECT $1 || :region AS v" << north << true
                                                     << "the query names its parameters as :name, not $1";
    }
    void serverPlaceholdersAreFoundWhereTheServerReads()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        QFETCH(QString, sql);
        QFETCH(QVariantMap, params);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        TQuickRep report;
        report.SetDatabaseName(ReaderUrl());
        report.SetServerAllowed(true);
        report.SetSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            report.SetParam(it.key(), it.value());
        try {
            const QString printed = PrintedValue(report);
            QVERIFY2(!refused, qPrintable(printed));
            QCOMPARE(printed, text);
        } catch (const EReportError& error) {
            QVERIFY2(refused && QString(error.what()).contains(text), error.what());
        }
    }

    // A server's values print the same through a parameter as written in the query.
    void serverParameterValuesPrintAsWritten_data()
    {
        QTest::addColumn<QString>("expression"); // %1: the parameter, or its literal
        QTest::addColumn<QVariant>("param");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("text");
        QTest::newRow("an int") << "%1::int" << QVariant("42") << "'42'"
                                << "42";
        QTest::newRow("a bigint") << "%1::bigint * 2" << QVariant("4500000000") << "'4500000000'"
                                  << "9000000000";
        QTest::newRow("a numeric") << "%1::numeric(10, 2)" << QVariant("1234.5") << "'1234.5'"
                                   << "1234.5";
        QTest::newRow("a date") << "%1::date" << QVariant("2024-03-01") << "'2024-03-01'"
                                << "2024-03-01";
        QTest::newRow("a timestamp") << "%1::timestamp" << QVariant("2024-03-01 14:05:06")
                                     << "'2024-03-01 14:05:06'"
                                     << "2024-03-01 14:05:06";
        QTest::newRow("a time with its zone")
            << "%1::timestamptz" << QVariant("2024-03-01 14:05:00+02") << "'2024-03-01 14:05:00+02'"
            << "2024-03-01 12:05:00";
        QTest::newRow("a text") << "%1" << QVariant("N\u00f6rth ' \\ -- /*") << "'N\u00f6rth '' \\ -- /*'"
                                << "N\u00f6rth ' \\ -- /*";
        QTest::newRow("a null") << "%1::text" << QVariant() << "NULL"
                                << "";
        QTest::newRow("an int bound as one") << "%1 + 1" << QVariant(41) << "41"
                                             << "42";
        QTest::newRow("a date bound as one") << "%1" << QVariant(QDate(2024, 3, 1)) << "DATE '2024-03-01'"
                                             << "2024-03-01";
    }
    void serverParameterValuesPrintAsWritten()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        QFETCH(QString, expression);
        QFETCH(QVariant, param);
        QFETCH(QString, literal);
        QFETCH(QString, text);
        for (const bool bound : { true, false }) {
            TQuickRep report;
            report.SetDatabaseName(ReaderUrl());
            report.SetServerAllowed(true);
            report.SetSQL(QString("SELECT %1 AS v").arg(expression.arg(bound ? ":p" : literal)));
            if (bound)
                report.SetParam("p", param);
            QCOMPARE(PrintedValue(report), text);
        }
    }

    // A query with parameters reads its rows one at a time: a row past the record's limit is
    // refused as it arrives, before the rows after it, 2.1 GB in all, are read.
    void serverRowsWithParametersArriveOneAtATime()
    {
        if (!FServerProblem.isEmpty())
            QSKIP(qPrintable("no PostgreSQL server for the test: " + FServerProblem));
        const auto resident = [](const char* line) {
            QFile status("/proc/self/status");
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& l : status.readAll().split('\n'))
                if (l.startsWith(line))
                    return l.mid(qstrlen(line)).trimmed().split(' ').first().toLongLong() * 1024;
            return qint64(-1);
        };
        // The peak is counted from here.
        QFile clear("/proc/self/clear_refs");
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 before = resident("VmRSS:");
        QVERIFY(before > 0 && resident("VmHWM:") < before + 16 * 1024 * 1024);
        TQuickRep report;
        report.SetDatabaseName(ReaderUrl());
        report.SetServerAllowed(true);
        QStringList values;
        for (int i = 1; i <= 5; ++i)
            values.append(QString("repeat('x', 14000000) AS b%1").arg(i));
        report.SetSQL(QString("SELECT :region AS v, %1 FROM generate_series(1, 30)").arg(values.join(", ")));
        report.SetParam("region", "North");
        try {
            PrintedValue(report);
            QFAIL("30 records of 70 MB printed");
        } catch (const EReportError& error) {
            QVERIFY2(
                QString(error.what()).contains("a record's values pass 64 MB at its field b5"), error.what());
        }
        // Read whole, the records would take 2.1 GB; read one at a time, a few of them at once
        // (more under the sanitizers, which hold freed memory back for a while).
        const qint64 grown = resident("VmHWM:") - before;
        QVERIFY2(grown < 1024 * 1024 * 1024,
            qPrintable(QString("%1 MB more at the peak").arg(grown / (1024 * 1024))));
    }
};

QTEST_MAIN(tst_Data)
#include "tst_data.moc"
