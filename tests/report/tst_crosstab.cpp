// SPDX-License-Identifier: MIT
// The cross-tab: its cells and totals against SQL's GROUP BY over the same records, its turned
// headers against the label's own layout, how it is cut into pages, and what it refuses.

#include "../support/Ink.h"
#include "../support/Pages.h"
#include <Skewline/QRCrossTab.h>
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/CrossTab.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>

#include "ui_crosstab.h"

#include <QApplication>
#include <QDialog>
#include <QPainterPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <unistd.h>

using namespace Platform;

namespace {

// Sales over two years by region, store and kind, monthly; some amounts are NULL, one region is
// NULL, and some stores sell nothing in some months (empty cells).
QStringList Statements()
{
    // The statements run as they stand on both databases. They come to one CREATE TABLE and 180
    // records: a year has 45 pairs of month and store with sales, times two kinds, times two
    // years.
    QStringList sql { "CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, store TEXT, kind TEXT, year INTEGER, "
                      "month TEXT, amount DOUBLE PRECISION)" };
    const QStringList regions { "North", "East", "West" };
    const QStringList kinds { "food", "tools" };
    int id = 0;
    // Years and months run backwards, so the order by id is the reverse of the sorted one.
    // columnsMayKeepTheOrderFound needs that difference: 2024 is found first, yet 2023 sorts
    // first.
    for (int year : { 2024, 2023 })
        for (int month = 12; month >= 1; --month)
            for (int store = 0; store < 5; ++store) {
                // This leaves holes in the table. In month 12 stores 0 and 4 are skipped, in month
                // 11 only store 1, so a month has three or four selling stores.
                if ((store + month) % 4 == 0)
                    continue; // nothing sold
                for (int k = 0; k < 2; ++k) {
                    ++id;
                    // A store's region follows from its number, so 'Store 1' and 'Store 4' are
                    // both North. Ids 37, 74, 111 and 148 get NULL instead, two in each year,
                    // which gives those stores a second row under the NULL region.
                    const QString region = id % 37 == 0 ? "NULL" : "'" + regions[store % 3] + "'";
                    // Amounts are quarters, which binary floating point holds exactly: id 1 gives
                    // 7919 % 1000 = 919, and 919 / 4 = 229.75. Every eleventh id has no amount, 16
                    // records in all, so that a count of amounts differs from a count of records.
                    const QString amount = id % 11 == 0 ? "NULL" : QString::number((id * 7919 % 1000) / 4.0);
                    // The month is stored as two digits because it is a text: without the leading
                    // zero "10" would sort before "2" and the columns would leave the calendar's
                    // order.
                    sql.append(QString("INSERT INTO sales VALUES (%1, %2, 'Store %3', '%4', %5, '%6', %7)")
                                   .arg(id)
                                   .arg(region)
                                   .arg(store + 1)
                                   .arg(kinds[k])
                                   .arg(year)
                                   .arg(QString::number(month).rightJustified(2, '0'))
                                   .arg(amount));
                }
            }
    return sql;
}

// Gives the SQL that the table's figures are checked against. COUNT takes the amount and not *, so
// records with a NULL amount are left out of the count, the rule nullsAreCountedAsSqlCountsThem
// holds the table to.
const char* SqlOf(TQRTotal total)
{
    switch (total) {
    case qrtCount:
        return "COUNT(amount)";
    case qrtMin:
        return "MIN(amount)";
    case qrtMax:
        return "MAX(amount)";
    case qrtAverage:
        return "AVG(amount)";
    default:
        return "SUM(amount)";
    }
}

// Compares a figure of the table (a) with SQL's (b). NULL equals only NULL, never 0. Numbers may
// differ by a billionth of b, and by 1e-9 where b is below 1: at b = 20000 the slack is 0.00002.
// This absorbs sums added up in another order.
bool Same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return std::fabs(a.toDouble() - b.toDouble()) <= 1e-9 * std::max(1.0, std::fabs(b.toDouble()));
}

// Turns a group's values into one text that can be compared and hashed, whatever number types the
// two sides return: 2024 and "01" give "2024|01". NULL gets a word of its own, since toString()
// would make it the same as an empty text.
QString Key(const QList<QVariant>& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        parts.append(v.isNull() ? QString("<null>") : v.toString());
    return parts.join('|');
}

// Runs a program to its end, for at most 60 seconds, and returns what it wrote. Its errors are
// merged into that text, so the callers can quote them in a failure message. A crash gives the
// code -1, which no caller takes for success.
QString Run(const QString& program, const QStringList& args, int* code)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Runs a server program as the postgres user when the test runs as root, which the server refuses.
QString RunServerTool(const QString& tool, const QStringList& args, int* code)
{
    // The first entry is the program and the rest its arguments, whichever form is chosen: as
    // root, "runuser" becomes the program and the tool moves into the arguments, after the "--"
    // that ends runuser's own options.
    const QStringList command
        = geteuid() != 0 ? QStringList { tool } + args : QStringList { "runuser", "-u", "postgres", "--", tool } + args;
    return Run(command.first(), command.mid(1), code);
}

} // namespace

// Most tests build their own TReport over the one sales.db in FDir, set the cross-tab's fields,
// and then read its table, its geometry or the recorded pages. initTestCase fills the databases
// once and the tests only read them, so they do not depend on each other's order. The connections
// are found by name: "check" is SQLite, "server" is PostgreSQL. The tests that make a TCrossTable
// or TCrossTiling directly need no database.
class tst_CrossTab : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // The PostgreSQL server started for the test, while it runs; why not, where it does not.
    QString FServerData;
    // The directory of the server's Unix socket, its only way in. It lies under FDir, as the data
    // directory does, so both go when the temporary directory is removed.
    QString FSocket;
    // Part of the socket file's name; set before the server starts and read by ServerUrl.
    int FPort = 0;
    // Empty once StartServer has connected and stored the records. A text here makes the
    // PostgreSQL rows of the GROUP BY test skip, with the text as the reason.
    QString FServerProblem;

    // Starts a private server and stores the same records in it. It reports no test failure: at
    // the first step that does not work it records why and returns, so a machine without
    // PostgreSQL still runs the remaining tests.
    void StartServer()
    {
        const QString bin = "/usr/lib/postgresql/15/bin";
        if (!QFile::exists(bin + "/initdb") || !QSqlDatabase::isDriverAvailable("QPSQL")) {
            FServerProblem = "PostgreSQL 15 or Qt's driver for it is not installed (the set-up installs both)";
            return;
        }
        // Set only after the check above. cleanupTestCase reads an empty path as "no server was
        // tried" and stops nothing.
        FServerData = FDir.filePath("pgdata");
        FSocket = FDir.filePath("pgsocket");
        QDir().mkpath(FSocket);
        QDir().mkpath(FServerData);
        int code = 0;
        // A temporary directory is open to its owner alone, so the postgres user could not even
        // pass through it when root made it. The two directories inside change owner because
        // initdb and the server must own and write them.
        if (geteuid() == 0) {
            Run("chmod", { "755", FDir.path() }, &code);
            Run("chown", { "postgres", FSocket, FServerData }, &code);
        }
        // Texts order by their characters, as SQLite orders them.
        const QString init = RunServerTool(bin + "/initdb", { "-D", FServerData, "-A", "trust", "-U", "postgres", "--no-locale", "-E", "UTF8" }, &code);
        if (code != 0) {
            FServerProblem = "initdb failed: " + init;
            return;
        }
        // The port comes from the process id, so that test runs side by side are unlikely to meet.
        // The result lies between 40000 and 59999: process 15000 gives 22919 % 20000 = 2919, so
        // port 42919.
        FPort = 40000 + int((getpid() + 7919) % 20000);
        // With -w pg_ctl returns only when the server takes connections, so the connection below
        // need not retry. The empty listen_addresses turns TCP off and -k puts the socket in the
        // test's own directory. The log goes to a file, since the server outlives pg_ctl and its
        // output must not stay tied to the pipe Run reads.
        const QString started = RunServerTool(bin + "/pg_ctl",
            { "-D", FServerData, "-l", FServerData + "/log", "-w", "-o",
                QString("-k %1 -p %2 -c listen_addresses=''").arg(FSocket).arg(FPort), "start" },
            &code);
        if (code != 0) {
            FServerProblem = "the server did not start: " + started;
            return;
        }
        // A host name that starts with a slash is a socket directory to PostgreSQL's client
        // library, so no network is used. The connection stays open under the name "server", where
        // the tests look it up.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "server");
        db.setHostName(FSocket);
        db.setPort(FPort);
        db.setUserName("postgres");
        db.setDatabaseName("postgres");
        if (!db.open()) {
            FServerProblem = "cannot connect: " + db.lastError().text();
            return;
        }
        // The statements go in one by one and the first failure ends the filling. The server then
        // runs on without a full table, but FServerProblem keeps the tests from reading it, and
        // cleanupTestCase still stops it.
        QSqlQuery q(db);
        for (const QString& s : Statements())
            if (!q.exec(s)) {
                FServerProblem = s + ": " + q.lastError().text();
                return;
            }
    }
    // The address a report is given to reach the test's server. The socket directory goes in as
    // the host parameter, because nothing listens on TCP; the port is still needed to pick the
    // socket file.
    QString ServerUrl() const
    {
        return QString("postgresql://postgres@localhost:%1/postgres?host=%2").arg(FPort).arg(FSocket);
    }

    // A Letter report over the test's database with a cross-tab in its summary band.
    struct TReport {
        // Held by value, so the report lives exactly as long as the test's TReport. The band is
        // made with the report as its parent and the cross-tab with the band, and nothing here
        // deletes them. References taken from Cross->Table() or Cross->Geometry() must not outlive
        // this object.
        TQuickRep Report;
        TQRBand* Band;
        TQRCrossTab* Cross;
        explicit TReport(const QString& folder, const QString& sql = "SELECT * FROM sales")
        {
            // Letter size at 96 pixels an inch: 8.5 x 96 = 816 by 11 x 96 = 1056. A band 700 wide
            // at x = 58 leaves the same 58 on its right.
            Report.SetBounds(0, 0, 816, 1056);
            Report.SetDataFolder(folder);
            // The name is relative and the folder is the test's, so the report opens the same file
            // that the "check" connection filled. Tests on PostgreSQL replace it with ServerUrl().
            Report.SetDatabaseName("sales.db");
            Report.SetSQL(sql);
            Band = new TQRBand(&Report);
            // The object names are part of what the tests check: "Pivot" opens the expected error
            // messages, and "Summary" is the name a group refers to when it takes this band as its
            // footer.
            Band->setObjectName("Summary");
            Band->SetBandType(rbSummary);
            Band->SetBounds(58, 0, 700, 40);
            Cross = new TQRCrossTab(Band);
            Cross->setObjectName("Pivot");
            Cross->SetBounds(0, 0, 700, 40);
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // This second way to the data bypasses the report, so the tests can ask SQL itself for the
        // expected figures.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(FDir.filePath("sales.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : Statements())
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
        // Comes last and sets no failure of its own: SQLite is required, while a missing server
        // only skips the rows that need it.
        StartServer();
    }
    // The server must be down before FDir is removed, since its files lie in there. The pid file
    // exists while a server runs, so a failed initdb leads to no stop. An immediate stop skips the
    // orderly flush of data that is thrown away anyway, and -w waits for the end.
    void cleanupTestCase()
    {
        if (!FServerData.isEmpty() && QFile::exists(FServerData + "/postmaster.pid")) {
            int code = 0;
            RunServerTool("/usr/lib/postgresql/15/bin/pg_ctl", { "-D", FServerData, "-m", "immediate", "-w", "stop" }, &code);
        }
    }

    // Five layouts run on both databases, each with an aggregate of its own, so the ten rows cover
    // all five aggregates twice. Between them they have one to three row levels and one or two
    // column levels. "region, store, kind" is written with spaces on purpose: the names must be
    // trimmed.
    void cellsAndTotalsAreSqlsGroupBy_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<TQRTotal>("aggregate");
        QTest::addColumn<bool>("server");
        for (bool server : { false, true }) {
            const char* db = server ? "PostgreSQL" : "SQLite";
            QTest::addRow("%s: region by year, sum", db) << "region" << "year" << qrtSum << server;
            QTest::addRow("%s: region, store by month, count", db) << "region,store" << "month" << qrtCount << server;
            QTest::addRow("%s: three levels by year and month, average", db) << "region, store, kind" << "year,month" << qrtAverage << server;
            QTest::addRow("%s: store by kind and year, minimum", db) << "store" << "kind,year" << qrtMin << server;
            QTest::addRow("%s: kind by store, maximum", db) << "kind" << "store" << qrtMax << server;
        }
    }
    // Asks SQL for the groups, the cells and the three kinds of total, and compares each with the
    // table. Counts are compared both ways: every group SQL returns must be in the table, and the
    // table may hold no more than those.
    void cellsAndTotalsAreSqlsGroupBy()
    {
        QFETCH(QString, rows);
        QFETCH(QString, columns);
        QFETCH(TQRTotal, aggregate);
        QFETCH(bool, server);
        if (server && !FServerProblem.isEmpty())
            QSKIP(qPrintable(FServerProblem));
        TReport r(FDir.path());
        // The report then opens its own connection from the URL, which logs in as postgres, the
        // server's superuser. It is therefore given both permissions before it reads anything.
        if (server) {
            r.Report.SetDatabaseName(ServerUrl());
            r.Report.SetServerAllowed(true);
            r.Report.SetPrivilegedRoleAllowed(true);
        }
        const QSqlDatabase db = QSqlDatabase::database(server ? "server" : "check");
        // NULL first, as both order it here.
        const QString nullsFirst = server ? " NULLS FIRST" : "";
        // The addition belongs to one sort term and not to the whole list, so it is repeated for
        // each field: "region,store" becomes "region NULLS FIRST, store NULLS FIRST".
        const auto orderBy = [&](const QString& fields) {
            QStringList parts;
            for (const QString& f : fields.split(','))
                parts.append(f.trimmed() + nullsFirst);
            return parts.join(", ");
        };
        r.Cross->SetRowFields(rows);
        r.Cross->SetColumnFields(columns);
        r.Cross->SetValueField("amount");
        r.Cross->SetAggregate(aggregate);
        // Read after the properties are set, since they decide what the table holds. It stays a
        // reference to the cross-tab's own table.
        const TCrossTable& table = r.Cross->Table();
        const QString agg = SqlOf(aggregate);
        QSqlQuery q(db);
        // The columns, in SQL's order.
        QVERIFY(q.exec(QString("SELECT %1 FROM sales GROUP BY %1 ORDER BY %2").arg(columns, orderBy(columns))));
        int c = 0;
        const int columnLevels = int(columns.split(',').size());
        const int rowLevels = int(rows.split(',').size());
        while (q.next()) {
            QList<QVariant> key;
            for (int i = 0; i < columnLevels; ++i)
                key.append(q.value(i));
            // Checked before ColumnKey(c) is called, so a column SQL finds beyond the table's last
            // one fails here and is not looked up. The comparison after the loop catches the
            // opposite, a table with columns SQL does not have.
            QVERIFY2(c < table.ColumnCount(), "as many columns as SQL finds");
            QCOMPARE(Key(table.ColumnKey(c)), Key(key));
            ++c;
        }
        QCOMPARE(table.ColumnCount(), c);
        // The rows, likewise.
        QVERIFY(q.exec(QString("SELECT %1 FROM sales GROUP BY %1 ORDER BY %2").arg(rows, orderBy(rows))));
        // Finds a row's index by its key. The cell and total queries below have no ORDER BY, so
        // their results come in no set order and must be placed by their keys.
        QHash<QString, int> rowOf;
        int r0 = 0;
        while (q.next()) {
            QList<QVariant> key;
            for (int i = 0; i < rowLevels; ++i)
                key.append(q.value(i));
            QCOMPARE(Key(table.RowKey(r0)), Key(key));
            rowOf.insert(Key(key), r0++);
        }
        QCOMPARE(table.RowCount(), r0);
        QHash<QString, int> columnOf;
        for (int i = 0; i < table.ColumnCount(); ++i)
            columnOf.insert(Key(table.ColumnKey(i)), i);
        // Every cell that holds records, and only those.
        QVERIFY(q.exec(QString("SELECT %1, %2, %3 FROM sales GROUP BY %1, %2").arg(rows, columns, agg)));
        qint64 cells = 0;
        while (q.next()) {
            QList<QVariant> rk, ck;
            for (int i = 0; i < rowLevels; ++i)
                rk.append(q.value(i));
            // A result holds the row values, then the column values, then the aggregate. With
            // three row levels and two column levels these are values 0 to 2, 3 to 4, and 5.
            for (int i = 0; i < columnLevels; ++i)
                ck.append(q.value(rowLevels + i));
            // An unknown key gives -1 and fails on the next line, where the default of 0 would
            // quietly compare the wrong cell.
            const int row = rowOf.value(Key(rk), -1), column = columnOf.value(Key(ck), -1);
            QVERIFY(row >= 0 && column >= 0);
            QVERIFY2(table.HasCell(row, column), qPrintable(Key(rk) + " / " + Key(ck)));
            QVERIFY2(Same(table.Cell(row, column), q.value(rowLevels + columnLevels)),
                qPrintable(QString("%1 / %2: %3, SQL says %4").arg(Key(rk), Key(ck), table.Cell(row, column).toString(),
                    q.value(rowLevels + columnLevels).toString())));
            ++cells;
        }
        // The loop has shown that each group of SQL is a cell; equal counts show that the table
        // has no cells beyond those.
        QCOMPARE(table.CellCount(), cells);
        // Makes sure that the data does exercise empty cells when there are several row levels.
        // One level may fill its table: region by year has four regions, NULL among them, and two
        // years, and all 8 cells hold records.
        QVERIFY2(cells < qint64(table.RowCount()) * table.ColumnCount() || rowLevels == 1,
            "some cells are empty, and stay so");
        // Totals over the records, not over the cells.
        QVERIFY(q.exec(QString("SELECT %1, %2 FROM sales GROUP BY %1").arg(rows, agg)));
        // The difference shows with averages: one record of 10 in a cell and three of 20 in the
        // next average 17.5 over the records, while the mean of the two cells is 15.
        while (q.next()) {
            QList<QVariant> rk;
            for (int i = 0; i < rowLevels; ++i)
                rk.append(q.value(i));
            QVERIFY(Same(table.RowTotal(rowOf.value(Key(rk))), q.value(rowLevels)));
        }
        QVERIFY(q.exec(QString("SELECT %1, %2 FROM sales GROUP BY %1").arg(columns, agg)));
        while (q.next()) {
            QList<QVariant> ck;
            for (int i = 0; i < columnLevels; ++i)
                ck.append(q.value(i));
            QVERIFY(Same(table.ColumnTotal(columnOf.value(Key(ck))), q.value(columnLevels)));
        }
        // Without GROUP BY an aggregate query returns exactly one row, which is read here as the
        // grand total.
        QVERIFY(q.exec(QString("SELECT %1 FROM sales").arg(agg)) && q.next());
        QVERIFY(Same(table.GrandTotal(), q.value(0)));
    }

    void aTitleBandPrintsItBeforeTheRecords()
    {
        // In the title, before any record has printed, it holds every record, as in the summary.
        QList<QStringList> texts[2];
        // Only the band's type differs between the two runs, so any difference in the pages comes
        // from when the table was filled.
        for (TQRBandType type : { rbTitle, rbSummary }) {
            TReport r(FDir.path());
            r.Band->SetBandType(type);
            r.Cross->SetRowFields("region");
            r.Cross->SetColumnFields("year");
            r.Cross->SetValueField("amount");
            r.Cross->SetFormat("0.00");
            for (const TRecordedPage& page : r.Report.PreparePages()) {
                QStringList words;
                for (const TDrawOp& op : page.Ops())
                    if (op.Kind == TDrawOp::TKind::Text)
                        words.append(op.Text.trimmed());
                // The comparison serves as the index: false, the title, is 0 and true, the
                // summary, is 1.
                texts[type == rbSummary].append(words);
            }
        }
        QSqlQuery q(QSqlDatabase::database("check"));
        QVERIFY(q.exec("SELECT SUM(amount) FROM sales") && q.next());
        // Written with two decimals, as the format "0.00" prints it, so the text can be searched
        // for as it stands. It must be on the title run's first page, which proves that the whole
        // data set was read before that band printed.
        const QString grand = QString::number(q.value(0).toDouble(), 'f', 2);
        QVERIFY2(texts[0].first().contains(grand), qPrintable(texts[0].first().join('|')));
        QCOMPARE(texts[0], texts[1]);
    }

    void columnsMayKeepTheOrderFound()
    {
        // The order by id makes "found first" a fixed thing; without it the database could return
        // the records in another order. Id 1 is a sale of December 2024.
        TReport r(FDir.path(), "SELECT * FROM sales ORDER BY id");
        r.Cross->SetRowFields("region");
        r.Cross->SetColumnFields("year");
        r.Cross->SetValueField("amount");
        r.Cross->SetColumnsAsFound(true);
        const TCrossTable& table = r.Cross->Table();
        QCOMPARE(table.ColumnCount(), 2);
        QCOMPARE(table.ColumnKey(0).first().toInt(), 2024);
        QCOMPARE(table.ColumnKey(1).first().toInt(), 2023);
    }

    void aReportWithoutRecordsHasAnEmptyTable()
    {
        TReport r(FDir.path(), "SELECT * FROM sales WHERE id < 0");
        r.Cross->SetRowFields("region");
        r.Cross->SetColumnFields("year");
        r.Cross->SetValueField("amount");
        const TCrossTable& table = r.Cross->Table();
        QCOMPARE(table.RowCount(), 0);
        QCOMPARE(table.ColumnCount(), 0);
        // NULL and not 0, as SUM gives over no records.
        QVERIFY(table.GrandTotal().isNull());
        // It still prints: its header row with the total column, and the total row.
        const QList<TRecordedPage> pages = r.Report.PreparePages();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(r.Cross->Geometry().Captions, QStringList { "Total" });
    }

    // An empty message marks a layout that must be accepted: text can be counted though not
    // summed. The other messages are compared only as beginnings, so a row may stop before the
    // part that depends on the rest of the field list or on the record at hand.
    void badLayoutsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("value");
        QTest::addColumn<TQRTotal>("aggregate");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown row field") << "SELECT * FROM sales" << "regio" << "year" << "amount" << qrtSum << "RowFields"
                                           << "Pivot's RowFields names the field \"regio\", and the data set has the fields id, region";
        QTest::newRow("unknown value field") << "SELECT * FROM sales" << "region" << "year" << "amt" << qrtSum << "ValueField"
                                             << "Pivot's ValueField names the field \"amt\"";
        QTest::newRow("four row levels") << "SELECT * FROM sales" << "region,store,kind,year" << "month" << "amount" << qrtSum
                                         << "RowFields" << "Pivot's RowFields names 4 fields, and takes one to 3";
        QTest::newRow("three column levels") << "SELECT * FROM sales" << "region" << "store,kind,year" << "amount" << qrtSum
                                             << "ColumnFields" << "Pivot's ColumnFields names 3 fields, and takes one to 2";
        QTest::newRow("text to sum") << "SELECT * FROM sales" << "region" << "year" << "store" << qrtSum << "ValueField"
                                     << "Pivot: the value \"Store ";
        QTest::newRow("text counted") << "SELECT * FROM sales" << "region" << "year" << "store" << qrtCount << ""
                                      << "";
        QTest::newRow("no data set") << "" << "region" << "year" << "amount" << qrtSum << "RowFields"
                                     << "Pivot pivots the report's records, and the report has no data set";
    }
    void badLayoutsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, rows);
        QFETCH(QString, columns);
        QFETCH(QString, value);
        QFETCH(TQRTotal, aggregate);
        QFETCH(QString, property);
        QFETCH(QString, message);
        TReport r(FDir.path(), sql);
        // An empty statement alone would still leave the report its database, so the name is
        // cleared as well to give a report with no data set.
        if (sql.isEmpty())
            r.Report.SetDatabaseName({});
        r.Cross->SetRowFields(rows);
        r.Cross->SetColumnFields(columns);
        r.Cross->SetValueField(value);
        r.Cross->SetAggregate(aggregate);
        try {
            r.Report.PreparePages();
            // Reached only when nothing was thrown, which is right just for the row without a
            // message. A refusal goes to the handler below, where that same row fails.
            QVERIFY2(message.isEmpty(), "the report is refused");
        } catch (const EReportError& error) {
            QVERIFY2(!message.isEmpty(), error.what());
            QVERIFY2(QString(error.what()).startsWith(message), error.what());
            // The tool finds the layout's line by these.
            QCOMPARE(error.Object(), QString("Pivot"));
            QCOMPARE(error.Property(), property);
        }
    }

    void moreCellsThanTheBoundAreRefused()
    {
        // The last argument lowers the bound on cells to 4, so the test needs no million records
        // to reach it.
        TCrossTable table(qrtSum, 1, 1, true, 4);
        // i / 2 and i % 2 walk a square of two rows and two columns: (0,0), (0,1), (1,0), (1,1).
        // The bound is then reached and not yet passed.
        for (int i = 0; i < 4; ++i)
            table.Add({ i / 2 }, { i % 2 }, 1.5);
        // More records in cells it has cost nothing.
        table.Add({ 0 }, { 0 }, 2);
        try {
            // Row 2 is new, so this record would need a fifth cell. The bound holds while records
            // are added, not only when the table is finished.
            table.Add({ 2 }, { 0 }, 1);
            QFAIL("a fifth cell is refused");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains("more than 4 cells"), error.what());
        }
        // Compared as text, so that both sides have one type whatever integer type the constant
        // has.
        QCOMPARE(QString::number(TCrossTable::MaxCells), QString("1000000"));
    }

    // Pairs that a database may return in different types for equal values, and pairs that must
    // stay apart although a conversion would make them equal. The last pair fails if whole numbers
    // are compared as doubles: 2^53 + 1 has no double of its own and rounds to 2^53.
    void valuesGroupAsSqlGroupsThem_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("one");
        QTest::newRow("1 and 1.0") << QVariant(1) << QVariant(1.0) << true;
        QTest::newRow("a long and an int") << QVariant(qlonglong(7)) << QVariant(7) << true;
        QTest::newRow("0 and -0.0") << QVariant(0) << QVariant(-0.0) << true;
        QTest::newRow("0.5 and 0.5") << QVariant(0.5) << QVariant(0.5f) << true;
        QTest::newRow("NULL and NULL") << QVariant() << QVariant(QMetaType::fromType<int>()) << true;
        QTest::newRow("texts alike") << QVariant("North") << QVariant(QByteArray("North")) << true;
        QTest::newRow("1 and 2") << QVariant(1) << QVariant(2.0) << false;
        QTest::newRow("1 and 1.5") << QVariant(1) << QVariant(1.5) << false;
        QTest::newRow("the number 1 and the text 1") << QVariant(1) << QVariant("1") << false;
        QTest::newRow("NULL and 0") << QVariant() << QVariant(0) << false;
        QTest::newRow("NULL and an empty text") << QVariant() << QVariant(QString("")) << false;
        QTest::newRow("texts by their case") << QVariant("north") << QVariant("North") << false;
        QTest::newRow("2^53 + 1 and 2^53") << QVariant(qlonglong(9007199254740993)) << QVariant(qlonglong(9007199254740992)) << false;
    }
    void valuesGroupAsSqlGroupsThem()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(bool, one);
        // The same values as rows, as columns, and as both levels of two.
        TCrossTable table(qrtCount, 2, 2);
        // The first value comes again after the second, so its group must be found again and not
        // only compared with the record before. Each value stands in a row and in a column, beside
        // a constant second level.
        table.Add({ first, "r" }, { first, "c" }, 1);
        table.Add({ second, "r" }, { second, "c" }, 1);
        table.Add({ first, "r" }, { first, "c" }, 1);
        // Orders the groups, so the indexes used below hold only from here on.
        table.Finish();
        QCOMPARE(table.RowCount(), one ? 1 : 2);
        QCOMPARE(table.ColumnCount(), one ? 1 : 2);
        // Two different values still make two cells and not four, since each is only ever paired
        // with itself: the cells lie on the diagonal of a 2 by 2 table.
        QCOMPARE(table.CellCount(), one ? 1 : 2);
        QCOMPARE(table.GrandTotal().toInt(), 3);
        // The first value found names the group.
        const int r = one ? 0 : int(TCrossTable::Compare(first, second) > 0);
        QCOMPARE(table.RowKey(r).first(), first);
        // The first value was added twice and the second once, so its cell counts 2, or 3 where
        // both are one group.
        QCOMPARE(table.Cell(r, one ? 0 : r).toInt(), one ? 3 : 2);
    }

    void nullsAreCountedAsSqlCountsThem()
    {
        TCrossTable count(qrtCount, 1, 1);
        TCrossTable sum(qrtSum, 1, 1);
        // Both tables get the same records, two with NULL as row and as value and one with 3, so
        // they differ only in what the aggregate makes of a NULL.
        for (TCrossTable* t : { &count, &sum }) {
            t->Add({ QVariant() }, { "a" }, QVariant());
            t->Add({ QVariant() }, { "a" }, QVariant());
            t->Add({ "x" }, { "a" }, 3);
            t->Finish();
        }
        // The NULL row comes first, as SQL orders it; its cell holds records but no value.
        QVERIFY(count.RowKey(0).first().isNull());
        // A cell exists because records fell into it, not because it has a figure. Count then
        // shows 0, while the sum of NULLs alone is NULL.
        QVERIFY(count.HasCell(0, 0));
        QCOMPARE(count.Cell(0, 0).toInt(), 0);
        QVERIFY(sum.Cell(0, 0).isNull());
        QCOMPARE(sum.GrandTotal().toInt(), 3);
        QCOMPARE(count.GrandTotal().toInt(), 1);
    }

    void pagesTileRowsAndColumns_data()
    {
        QTest::addColumn<bool>("downFirst");
        QTest::addColumn<QList<int>>("firstColumns");
        QTest::addColumn<QList<int>>("firstRows");
        // 5 columns of 100 px, row headers 50: a page 320 wide takes 2 columns (50 + 200 + 10 the
        // last header's room); 10 rows of 20 under a header of 40: 4 rows on the first page (room
        // 130), 8 on the others (room 200).
        QTest::newRow("down then across") << true << QList<int> { 0, 0, 2, 2, 4, 4 } << QList<int> { 0, 4, 0, 4, 0, 4 };
        QTest::newRow("across then down") << false << QList<int> { 0, 2, 4, 0, 2, 4 } << QList<int> { 0, 0, 0, 4, 4, 4 };
    }
    void pagesTileRowsAndColumns()
    {
        QFETCH(bool, downFirst);
        QFETCH(QList<int>, firstColumns);
        QFETCH(QList<int>, firstRows);
        TCrossTiling t;
        t.ColumnWidths = { 100, 100, 100, 100, 100 };
        t.HeaderLeft = { 0, 0, 0, 0, 0 };
        t.HeaderRight = { 10, 10, 10, 10, 10 };
        t.RowHeaderWidth = 50;
        t.HeaderHeight = 40;
        t.RowHeight = 20;
        t.Rows = 10;
        t.PageWidth = 320;
        t.FirstRoom = 130;
        t.PageRoom = 200;
        // The same tiles come out either way; only their order changes.
        t.DownThenAcross = downFirst;
        const QList<TCrossTile> tiles = t.Tiles();
        QCOMPARE(tiles.size(), firstColumns.size());
        QList<int> columns, rows;
        // Holds the cells seen so far as row and column, to find one that is printed twice.
        QSet<QPair<int, int>> cells;
        for (const TCrossTile& tile : tiles) {
            columns.append(tile.FirstColumn);
            rows.append(tile.FirstRow);
            QVERIFY2(tile.Width <= t.PageWidth, "a tile fits the page's width, the last header's room counted");
            // Row headers, columns and the last header's room: 50 + 2 x 100 + 10 = 260, where a
            // third column would make 360 and pass the page's 320. The last strip has column 4
            // alone and takes 160.
            QCOMPARE(tile.Width, 50 + (tile.EndColumn - tile.FirstColumn) * 100 + 10);
            QCOMPARE(tile.Height, 40 + (tile.EndRow - tile.FirstRow) * 20);
            // Tiles that start at row 0 are held to the first page's smaller room: 40 + 4 x 20 =
            // 120 of 130. The others have the remaining 6 rows: 40 + 6 x 20 = 160 of 200.
            QVERIFY2(tile.Height <= (tile.FirstRow == 0 ? t.FirstRoom : t.PageRoom), "a tile fits its page's room");
            for (int c = tile.FirstColumn; c < tile.EndColumn; ++c)
                for (int r = tile.FirstRow; r < tile.EndRow; ++r)
                    QVERIFY2(!cells.contains({ r, c }), "every cell prints once");
            for (int c = tile.FirstColumn; c < tile.EndColumn; ++c)
                for (int r = tile.FirstRow; r < tile.EndRow; ++r)
                    cells.insert({ r, c });
        }
        // 5 columns by 10 rows. Together with the check for repeats this shows that no cell is
        // left out.
        QCOMPARE(cells.size(), 50);
        QCOMPARE(columns, firstColumns);
        QCOMPARE(rows, firstRows);
        // The first tile goes on the page the band has already reached; a later one needs a page
        // of its own.
        QVERIFY(!tiles.first().NewPage);
        QVERIFY(tiles.last().NewPage);
    }

    void aColumnWiderThanThePageIsRefused()
    {
        TCrossTiling t;
        // The second column needs 50 + 400 = 450 with the row headers, which are repeated on each
        // page, so no page 300 wide can take it. The first, with 150, fits. The message counts
        // columns from 1.
        t.ColumnWidths = { 100, 400 };
        t.RowHeaderWidth = 50;
        t.HeaderHeight = 40;
        t.RowHeight = 20;
        t.Rows = 1;
        t.PageWidth = 300;
        t.FirstRoom = t.PageRoom = 200;
        try {
            t.Tiles();
            QFAIL("a column that no page holds is refused, never split");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).startsWith("column 2 of the cross-tab takes 450 px"), error.what());
        }
    }

    void headersFollowTheLabelsRules_data()
    {
        // Eight angles, each with and without wrapping, make 16 rows. They include both upright
        // directions, leaning ones to either side, and angles that turn the text upside down. A
        // wrap of 0 means one line.
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("wrap");
        for (int angle : { 0, 30, 45, 60, 90, 135, 270, 300 })
            for (int wrap : { 0, 40 })
                QTest::addRow("%d degrees%s", angle, wrap ? ", wrapped" : "") << angle << wrap;
    }
    void headersFollowTheLabelsRules()
    {
        QFETCH(int, angle);
        QFETCH(int, wrap);
        TReport r(FDir.path());
        r.Cross->SetRowFields("region,store");
        r.Cross->SetColumnFields("year,month");
        // Counts are narrow: the headers' footprints make the columns' widths.
        r.Cross->SetValueField("amount");
        r.Cross->SetAggregate(qrtCount);
        r.Cross->SetHeaderAngle(angle);
        r.Cross->SetHeaderWrap(wrap);
        r.Cross->SetHeaderLines(true);
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        // Two years of twelve months and the total column. The caption joins the two column levels
        // with a space.
        QCOMPARE(g.Captions.size(), 25);
        QCOMPARE(g.Captions.first(), QString("2023 01"));
        // Each header as a label of its own lays it out; the row is as tall as the tallest.
        int tallest = 0;
        // Rebuilds the header as an independent label with the same font, angle and wrap, so the
        // row's height is checked against the label's own layout and not against the cross-tab's
        // arithmetic. Only the memo can wrap, so the class depends on the wrap.
        for (const QString& caption : g.Captions) {
            std::unique_ptr<TSkewline> label;
            if (wrap) {
                auto* memo = new TSkewlineMemo;
                memo->SetWrapWidth(wrap);
                memo->SetLines({ caption });
                label.reset(memo);
            } else {
                label = std::make_unique<TSkewline>();
                label->SetCaption(caption);
            }
            // The label is to use the header font assigned next and not one inherited from a
            // parent.
            label->SetParentFont(false);
            label->Font()->Assign(r.Cross->HeaderFont());
            label->SetEscapement(angle);
            label->SetAutoSize(true);
            const TSkewline::TLayout layout = label->Layout();
            tallest = std::max(tallest, layout.Box.cy);
        }
        QCOMPARE(g.HeaderHeight, tallest);
        int byHeader = 0;
        for (int c = 0; c < g.Captions.size(); ++c) {
            // Where the turned text crosses the header row's foot lies within its column.
            const QRectF cell = g.HeaderCells[c].boundingRect();
            // A strip one pixel high along the foot of the header row, as wide as the column. The
            // turned outline must meet it, so that a reader can follow a leaning header down to
            // its own column.
            QPainterPath column;
            column.addRect(QRectF(g.ColumnLeft(c), g.HeaderHeight - 1, g.ColumnWidths[c], 1));
            QPainterPath text;
            text.addPolygon(g.HeaderCells[c]);
            if (angle % 180 != 0) {
                const QRectF foot = text.intersected(column).boundingRect();
                QVERIFY2(foot.width() > 0, "a header starts at its own column's top edge");
            }
            // A month's column counts at most 8 records, four stores by two kinds, so its figures
            // have a single digit. One that is wider than two digits and the padding got its width
            // from its header.
            byHeader += g.ColumnWidths[c] > r.Report.TextWidth(*r.Cross->Font(), "00") + 2 * TQRCrossTab::CellPadding;
            // The label cuts its box to whole pixels: its text may run into the last one.
            QVERIFY2(cell.bottom() <= g.HeaderHeight + 1, qPrintable(QString::number(cell.bottom() - g.HeaderHeight)));
            const QRect box = g.HeaderBoxes[c];
            // QRect::bottom() is the last row inside the box, one less than top plus height, hence
            // the 1. Every box stands on the foot of the header row and grows upwards.
            QCOMPARE(box.bottom() + 1, g.HeaderHeight);
            QVERIFY2(box.top() >= 0, "no header stands above the header row");
            if (angle == 90 || angle == 270) {
                QVERIFY2(box.left() >= g.ColumnLeft(c) && box.right() < g.ColumnLeft(c) + g.ColumnWidths[c],
                    "at 90 and 270 degrees a header stands over its column");
            }
            // Compares the turned outlines and not their bounding boxes: two parallel headers at
            // 45 degrees have boxes that overlap widely while the texts keep apart. Less than one
            // square pixel is allowed, for edges that meet after rounding.
            for (int d = c + 1; d < g.Captions.size(); ++d) {
                QPainterPath a, b;
                a.addPolygon(g.HeaderCells[c]);
                b.addPolygon(g.HeaderCells[d]);
                const QRectF both = a.intersected(b).boundingRect();
                QVERIFY2(both.width() * both.height() < 1.0,
                    qPrintable(QString("headers %1 and %2 overlap by %3 x %4").arg(c).arg(d).arg(both.width()).arg(both.height())));
            }
        }
        QVERIFY2(byHeader > 0, "the headers set some columns' widths");
        // On the page: every tile fits its width, and the report says nothing was cut.
        const TCrossTiling tiling = r.Cross->Tiling();
        for (const TCrossTile& tile : tiling.Tiles())
            QVERIFY(tile.Width <= tiling.PageWidth);
        const QList<TRecordedPage> pages = r.Report.PreparePages();
        QVERIFY(!pages.isEmpty());
        QStringList cuts;
        // The cuts are those of the PreparePages call above, so they must be read after it.
        for (const TQRCut& cut : r.Report.Cuts())
            cuts.append(cut.Description());
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join("; ")));
    }

    void columnsAreAsWideAsTheirWidestCellOrHeader()
    {
        TReport r(FDir.path());
        r.Cross->SetRowFields("store");
        r.Cross->SetColumnFields("year");
        r.Cross->SetValueField("amount");
        // At 0 degrees a header takes the width of its text, which can be measured directly. A
        // turned one would need its footprint.
        r.Cross->SetHeaderAngle(0);
        r.Cross->SetFormat("#,##0.00");
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        const TCrossTable& table = r.Cross->Table();
        for (int c = 0; c < table.ColumnCount(); ++c) {
            // The width to expect is the largest of three: the caption with one more space, the
            // widest cell with padding on both sides, and the column's total, padded likewise. The
            // total is often the widest, since it has more digits.
            int widest = r.Report.TextWidth(r.Cross->HeaderFont(), g.Captions[c] + ' ');
            for (int row = 0; row < table.RowCount(); ++row)
                widest = std::max(widest,
                    r.Report.TextWidth(*r.Cross->Font(), r.Report.FormatValue(table.Cell(row, c), "#,##0.00")) + 2 * TQRCrossTab::CellPadding);
            widest = std::max(widest,
                r.Report.TextWidth(*r.Cross->Font(), r.Report.FormatValue(table.ColumnTotal(c), "#,##0.00")) + 2 * TQRCrossTab::CellPadding);
            // The text widths are rounded to whole pixels, so the result may be one off.
            QVERIFY2(std::abs(g.ColumnWidths[c] - widest) <= 1, qPrintable(QString("column %1 is %2, its widest %3")
                                                                               .arg(c).arg(g.ColumnWidths[c]).arg(widest)));
        }
        int widestStore = 0;
        for (int row = 0; row < table.RowCount(); ++row)
            widestStore = std::max(widestStore, r.Report.TextWidth(*r.Cross->Font(), table.RowKey(row).first().toString()));
        // The word "Total" stands in the same column as the stores and counts towards its width.
        QCOMPARE(g.RowHeaderWidths.first(), std::max(widestStore, r.Report.TextWidth(*r.Cross->Font(), "Total")) + 2 * TQRCrossTab::CellPadding);
        // The bounds hold the cells, never a header's footprint.
        r.Cross->SetMinColumnWidth(200);
        QCOMPARE(r.Cross->Geometry().ColumnWidths.first(), 200);
        // 0 takes the lower bound away again. With 5 as the upper one a column would be far
        // narrower than its turned header, and it still gets the full width of the header's box:
        // the upper bound cuts cells only.
        r.Cross->SetMinColumnWidth(0);
        r.Cross->SetMaxColumnWidth(5);
        r.Cross->SetHeaderAngle(90);
        // Asked for again, because the properties have changed since the geometry at the top was
        // read.
        const TQRCrossTab::TGeometry& turned = r.Cross->Geometry();
        QCOMPARE(turned.ColumnWidths.first(), turned.HeaderBoxes.first().width());
    }

    void eachCellPrintsItsValueByTheFormat()
    {
        TReport r(FDir.path());
        r.Cross->SetRowFields("region,store");
        r.Cross->SetColumnFields("year,month");
        r.Cross->SetValueField("amount");
        r.Cross->SetFormat("#,##0.00");
        const TCrossTable& table = r.Cross->Table();
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        QSet<qint64> places;
        // Both loops run one past the last index: RowCount() stands for the total row and
        // ColumnCount() for the total column, the numbering that the geometry's Text() uses too.
        for (int row = 0; row <= table.RowCount(); ++row)
            for (int c = 0; c <= table.ColumnCount(); ++c) {
                const bool totalRow = row == table.RowCount(), totalColumn = c == table.ColumnCount();
                const QVariant value = totalRow ? (totalColumn ? table.GrandTotal() : table.ColumnTotal(c))
                                                : (totalColumn ? table.RowTotal(row) : table.Cell(row, c));
                QCOMPARE(g.Text(table, row, c), r.Report.FormatValue(value, "#,##0.00"));
                if (!totalRow && !totalColumn) {
                    // A cell's place in the store of filled cells, negative for a cell without
                    // records.
                    const qint64 place = table.CellIndex(row, c);
                    QCOMPARE(place >= 0, table.HasCell(row, c));
                    if (place >= 0)
                        places.insert(place);
                }
            }
        // Each cell that holds records has a place of its own among them.
        QCOMPARE(places.size(), table.CellCount());
        QVERIFY(table.CellCount() < qint64(table.RowCount()) * table.ColumnCount());
        // The places are distinct, none is negative, and the largest is one less than their
        // number, so together they run from 0 without a gap.
        QCOMPARE(*std::max_element(places.cbegin(), places.cend()), table.CellCount() - 1);
    }

    void pagesRepeatTheHeadersAndNeverSplitAColumn_data()
    {
        QTest::addColumn<bool>("acrossFirst");
        QTest::newRow("down then across") << false;
        QTest::newRow("across then down") << true;
    }
    void pagesRepeatTheHeadersAndNeverSplitAColumn()
    {
        QFETCH(bool, acrossFirst);
        TReport r(FDir.path());
        // A short page, a page header and a footer with "Page N of M".
        r.Report.Page().Values[TQRPage::Length] = 1000;
        auto* footer = new TQRBand(&r.Report);
        footer->setObjectName("Footer");
        footer->SetBandType(rbPageFooter);
        footer->SetBounds(58, 0, 700, 20);
        // The footer needs the number of pages on the first page already, so this also tests that
        // the table's extra pages are counted before anything is final.
        auto* number = new TQRSysData(footer);
        number->setObjectName("Number");
        number->SetData(qrsPageNumber);
        number->SetText("Page ");
        number->SetBounds(0, 2, 80, 15);
        auto* count = new TQRSysData(footer);
        count->setObjectName("Count");
        count->SetData(qrsPageCount);
        count->SetText("of ");
        count->SetBounds(100, 2, 80, 15);
        r.Cross->SetRowFields("region,store,kind");
        r.Cross->SetColumnFields("year,month");
        r.Cross->SetValueField("amount");
        r.Cross->SetFormat("0.00");
        // 24 columns of at least 60 pixels take 1440, about twice the band's 700, so the table
        // must break across as well as down whatever the font.
        r.Cross->SetMinColumnWidth(60);
        r.Cross->SetAcrossThenDown(acrossFirst);
        const QList<TRecordedPage> pages = r.Report.PreparePages();
        const TCrossTable& table = r.Cross->Table();
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        // What each page holds: the captions, the row headers, the cells' texts.
        QList<QStringList> texts;
        for (const TRecordedPage& page : pages) {
            QStringList words;
            for (const TDrawOp& op : page.Ops())
                if (op.Kind == TDrawOp::TKind::Text)
                    words.append(op.Text.trimmed());
            // One list of whole texts for each page. contains() below compares entire entries, so
            // "Page 1" is not found in "Page 10".
            texts.append(words);
        }
        // The run broke its pages for the table, "Page N of M" on each.
        QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
        QList<int> firstColumn, firstRow;
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(texts[p].contains(QString("Page %1").arg(p + 1)), qPrintable(texts[p].join('|')));
            QVERIFY2(texts[p].contains(QString("of %1").arg(pages.size())), qPrintable(texts[p].join('|')));
            // Every page has the header row and the row headers: a caption and an outermost row value.
            int first = -1, last = -1;
            for (int c = 0; c < table.ColumnCount(); ++c)
                if (texts[p].contains(g.Captions[c])) {
                    if (first < 0)
                        first = c;
                    last = c;
                }
            QVERIFY2(first >= 0, "each page repeats the header row");
            firstColumn.append(first);
            int row = -1;
            // Looks for the store, the second of the three row levels. It gives the lowest row of
            // the table whose store is printed on the page, which is enough to compare one page
            // with the next.
            for (int rr = 0; rr < table.RowCount() && row < 0; ++rr)
                if (texts[p].contains(table.RowKey(rr).value(1).toString()))
                    row = rr;
            QVERIFY2(row >= 0, "each page repeats the row headers");
            firstRow.append(row);
            // A page's columns are whole and follow each other; the total column only on the last ones.
            for (int c = first; c <= last; ++c)
                QVERIFY2(texts[p].contains(g.Captions[c]), qPrintable(QString("page %1 lacks %2 between its first and last column: %3").arg(p + 1).arg(g.Captions[c], texts[p].join('|'))));
        }
        QVERIFY(texts.last().contains("Total"));
        QVERIFY2(texts.last().contains(r.Report.FormatValue(table.GrandTotal(), "0.00")), "the grand total ends the table");
        // The figure ends the table in its last row and last column, so just one page may show it,
        // even though headers are repeated.
        QCOMPARE(std::count_if(texts.cbegin(), texts.cend(),
                     [&](const QStringList& t) { return t.contains(r.Report.FormatValue(table.GrandTotal(), "0.00")); }),
            1);
        // Down first: the second page has the first page's columns and further rows; across first,
        // the first page's rows and further columns.
        if (acrossFirst) {
            QCOMPARE(firstRow[1], firstRow[0]);
            QVERIFY(firstColumn[1] > firstColumn[0]);
        } else {
            QCOMPARE(firstColumn[1], firstColumn[0]);
            QVERIFY(firstRow[1] > firstRow[0]);
        }
    }

    // A cross-tab in a group's footer continues on pages that start with the group's header printed
    // again: its further pages take their room below that header, and nothing runs into the
    // page footer.
    void furtherPagesLeaveRoomForReprintedGroupHeaders()
    {
        // A group breaks whenever the year changes from one record to the next, so the records
        // must come sorted by it.
        TReport r(FDir.path(), "SELECT * FROM sales ORDER BY year");
        r.Report.Page().Values[TQRPage::Length] = 700;
        auto* footer = new TQRBand(&r.Report);
        footer->setObjectName("Footer");
        footer->SetBandType(rbPageFooter);
        footer->SetBounds(58, 0, 700, 20);
        auto* number = new TQRSysData(footer);
        number->setObjectName("Number");
        number->SetData(qrsPageNumber);
        number->SetBounds(0, 2, 80, 15);
        auto* group = new TQRGroup(&r.Report);
        group->setObjectName("Year");
        group->SetBandType(rbGroupHeader);
        group->SetBounds(58, 0, 700, 60);
        group->SetExpression("year");
        // This takes 60 pixels from the top of each continued page. A tiling that counted the
        // whole page as free would run into the footer.
        group->SetReprintOnNewPage(true);
        group->SetFooterBandName("Summary");
        auto* year = new TQRDBText(group);
        year->setObjectName("YearText");
        year->SetDataField("year");
        year->SetBounds(0, 2, 80, 15);
        // Turns the summary band into the footer that the group names above, so the cross-tab
        // prints after each year.
        r.Band->SetBandType(rbGroupFooter);
        r.Cross->SetRowFields("region,store,kind");
        r.Cross->SetColumnFields("month");
        r.Cross->SetValueField("amount");
        const QList<TRecordedPage> pages = r.Report.PreparePages();
        QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
        QStringList cuts;
        for (const TQRCut& cut : r.Report.Cuts())
            cuts.append(cut.Description());
        // A cut is what the report records when something did not fit, so an empty list shows that
        // the further pages were given the right room.
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join('\n')));
    }

    void printedPagesAreThePreviews()
    {
        TReport r(FDir.path());
        r.Cross->SetRowFields("region,store");
        r.Cross->SetColumnFields("year,month");
        r.Cross->SetValueField("amount");
        r.Cross->SetFormat("0");
        r.Cross->SetHeaderAngle(60);
        r.Cross->SetHeaderWrap(30);
        r.Cross->SetHeaderLines(true);
        // PageImage draws the recorded page at 96 pixels an inch, the scale the printed page is
        // brought to below.
        const QImage preview = PageImage(r.Report.PreparePages().first());
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        // The header row and the rows apart: each lies where the preview has it.
        const int top = Units::ToScreen(r.Band->SizeValue(TQRPrintable::szTop) + r.Report.Page().Values[TQRPage::Top]);
        // The pixel row between the two parts is left out: there the header's foot meets the first
        // row, and a one-pixel shift would move its ink from one part to the other.
        const QList<QRect> parts { QRect(0, 0, 816, top + g.HeaderHeight), QRect(0, top + g.HeaderHeight + 1, 816, 1056) };
        for (int dpi : { 300, 600 }) {
            const QString base = FDir.filePath(QString("printed-%1").arg(dpi));
            PrintToPdf(r.Report, base + ".pdf", dpi);
            // Draws the printed page back at 96 pixels an inch, so a page printed at 300 or 600
            // can be compared pixel by pixel with the preview. With -singlefile only the first
            // page is drawn, and the name gets no page number.
            QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", base + ".pdf", base });
            const QImage printed = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
            QCOMPARE(printed.size(), preview.size());
            for (const QRect& part : parts) {
                const QRect a = InkBounds(preview, part), b = InkBounds(printed, part);
                QVERIFY(!a.isNull());
                // One pixel either way is allowed on each side, for the rounding between the two
                // resolutions.
                QVERIFY2(std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 && std::abs(a.right() - b.right()) <= 1
                        && std::abs(a.bottom() - b.bottom()) <= 1,
                    qPrintable(QString("%1 dpi: the preview's ink at %2,%3 to %4,%5, the printed page's at %6,%7 to %8,%9")
                                   .arg(dpi)
                                   .arg(a.left()).arg(a.top()).arg(a.right()).arg(a.bottom())
                                   .arg(b.left()).arg(b.top()).arg(b.right()).arg(b.bottom())));
            }
            // Column by column, the cells lie where the preview has them.
            const TCrossTiling tiling = r.Cross->Tiling();
            const TCrossTile tile = tiling.Tiles().first();
            // LeftRoom is what this tile's headers need to the left of the table, so the columns
            // do not start at the band's edge when a header leans that way.
            const int left = r.Band->Left() + tiling.LeftRoom(tile.FirstColumn, tile.EndColumn);
            for (int c = tile.FirstColumn; c < tile.EndColumn; ++c) {
                // Taken one pixel in from each side, so that ink at the very edge, such as a
                // neighbour's, does not count as this column's.
                const QRect column(left + g.ColumnLeft(c) + 1, top + g.HeaderHeight + 1, g.ColumnWidths[c] - 2, tile.Height - g.HeaderHeight - 2);
                const QRect a = InkBounds(preview, column), b = InkBounds(printed, column);
                QVERIFY2(!a.isNull() && std::abs(a.left() - b.left()) <= 1 && std::abs(a.right() - b.right()) <= 1
                        && std::abs(a.top() - b.top()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1,
                    qPrintable(QString("%1 dpi, column %2").arg(dpi).arg(c)));
            }
        }
    }

    void cellsStayInTheirColumns_data()
    {
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("dpi");
        QTest::newRow("columns hold their cells, preview") << 0 << 96;
        QTest::newRow("columns hold their cells, printed at 600 dpi") << 0 << 600;
        QTest::newRow("MaxColumnWidth cuts the cells, preview") << 30 << 96;
        QTest::newRow("MaxColumnWidth cuts the cells, printed at 600 dpi") << 30 << 600;
    }
    void cellsStayInTheirColumns()
    {
        QFETCH(int, maxWidth);
        QFETCH(int, dpi);
        TReport r(FDir.path());
        r.Cross->SetRowFields("store");
        r.Cross->SetColumnFields("year");
        r.Cross->SetValueField("amount");
        r.Cross->SetFormat("#,##0.00");
        r.Cross->SetColumnTotals(false);
        // 0 sets no bound, and the columns are as wide as their cells need. At 30 an amount with
        // two decimals does not fit and must be cut.
        r.Cross->SetMaxColumnWidth(maxWidth);
        QImage page = PageImage(r.Report.PreparePages().first());
        // 96 stands for the preview and needs no printing; the other resolution goes through a PDF
        // and back to 96.
        if (dpi != 96) {
            const QString base = FDir.filePath(QString("columns-%1-%2").arg(maxWidth).arg(dpi));
            PrintToPdf(r.Report, base + ".pdf", dpi);
            QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", base + ".pdf", base });
            page = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
        }
        const TQRCrossTab::TGeometry& g = r.Cross->Geometry();
        const TCrossTiling tiling = r.Cross->Tiling();
        const TCrossTile tile = tiling.Tiles().first();
        const int top = Units::ToScreen(r.Band->SizeValue(TQRPrintable::szTop) + r.Report.Page().Values[TQRPage::Top]);
        const int left = r.Band->Left() + tiling.LeftRoom(tile.FirstColumn, tile.EndColumn);
        // A pixel may fall on either side of a box's edge: the print's anti-aliasing, and the pixel
        // a recorded page keeps left of a clipped box for being drawn again at other scales.
        const int slack = 1;
        for (int c = tile.FirstColumn; c < tile.EndColumn; ++c) {
            // Here the whole width of the column is searched and not an inset one, so that ink in
            // the padding is found.
            const QRect column(left + g.ColumnLeft(c), top + g.HeaderHeight + 1, g.ColumnWidths[c], tile.Height - g.HeaderHeight - 1);
            const QRect ink = InkBounds(page, column);
            const int boxLeft = column.left() + TQRCrossTab::CellPadding, boxRight = column.right() - TQRCrossTab::CellPadding;
            // A cell is cut when its text and the padding on both sides need more than the column
            // has. The next line checks that this happens in every column under the bound and in
            // none without it, so neither case passes by chance.
            const bool cut = g.WidestCells[c] + 2 * TQRCrossTab::CellPadding > g.ColumnWidths[c];
            QCOMPARE(cut, maxWidth > 0);
            QVERIFY2(!ink.isNull() && ink.left() >= boxLeft - slack && ink.right() <= boxRight + slack,
                qPrintable(QString("column %1's ink from x %2 to %3, its cells' boxes from %4 to %5")
                               .arg(c).arg(ink.left()).arg(ink.right()).arg(boxLeft).arg(boxRight)));
            // A cut cell's text runs on to its box's left edge, where the box cuts it.
            if (cut)
                QVERIFY2(ink.left() <= boxLeft + slack, qPrintable(QString("column %1's cut cells start at %2, their boxes at %3")
                                                                       .arg(c).arg(ink.left()).arg(boxLeft)));
        }
    }

    void whileEditedItShowsSampleColumns()
    {
        // Outside a report, as Qt Designer shows it: turned headers over sample columns.
        QImage pictures[2];
        for (int i = 0; i < 2; ++i) {
            // It has no parent, no report and no records, so what it draws can come from its own
            // properties only.
            TQRCrossTab cross;
            cross.SetColumnFields("month");
            cross.SetHeaderAngle(i == 0 ? 90 : 45);
            cross.SetBounds(0, 0, 400, 160);
            pictures[i] = cross.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        // Inside the corner marks, above the header row's foot.
        const QRect ink = InkBounds(pictures[0], QRect(8, 0, 384, 36));
        QVERIFY2(!ink.isNull(), "the sample headers are drawn");
        // Upright headers stand high for the width they span: ink 100 pixels wide must be more
        // than 25 high. Level ones would make a low strip.
        QVERIFY2(ink.height() > ink.width() / 4, qPrintable(QString("upright at 90 degrees: ink %1 x %2").arg(ink.width()).arg(ink.height())));
        QVERIFY2(pictures[0] != pictures[1], "the headers turn with HeaderAngle");
    }

    void aStoredLayoutKeepsItsProperties()
    {
        // The values set below differ from a new cross-tab's where the test sets them, so a
        // property that is lost on the way shows up as its default.
        TForm form;
        form.setObjectName("repPivot");
        auto* report = new TQuickRep(&form);
        report->setObjectName("Report");
        auto* band = new TQRBand(report);
        band->setObjectName("Summary");
        band->SetBandType(rbSummary);
        auto* cross = new TQRCrossTab(band);
        cross->setObjectName("Pivot");
        cross->SetRowFields("region,store");
        cross->SetColumnFields("year,month");
        cross->SetValueField("amount");
        cross->SetAggregate(qrtAverage);
        cross->SetFormat("#,##0.0");
        // An angle outside the circle is brought into it: -300 + 360 = 60, the value read back
        // below.
        cross->SetHeaderAngle(-300);
        cross->SetHeaderWrap(70);
        cross->SetHeaderLines(true);
        cross->SetRowTotals(false);
        cross->SetColumnsAsFound(true);
        cross->SetMinColumnWidth(20);
        cross->SetMaxColumnWidth(90);
        cross->SetAcrossThenDown(true);
        cross->HeaderFont().SetName("Liberation Serif");
        cross->HeaderFont().SetHeight(-15);
        cross->HeaderFont().SetStyle(TFontStyles(fsBold));
        const QByteArray saved = SaveLayout(form);
        TForm loaded;
        TFormLoader loader;
        // The loader makes objects from class names in the saved text, so it has to know this
        // class before LoadData.
        loader.RegisterClass<TQRCrossTab>();
        loader.LoadData(saved, "saved", &loaded, TFormLoader::TRoot::AnyClass);
        auto* copy = loaded.findChild<TQRCrossTab*>("Pivot");
        QVERIFY(copy);
        QCOMPARE(copy->RowFields(), QString("region,store"));
        QCOMPARE(copy->ColumnFields(), QString("year,month"));
        QCOMPARE(copy->ValueField(), QString("amount"));
        QCOMPARE(copy->Aggregate(), qrtAverage);
        QCOMPARE(copy->Format(), QString("#,##0.0"));
        QCOMPARE(copy->HeaderAngle(), qint16(60));
        QCOMPARE(copy->HeaderWrap(), 70);
        QVERIFY(copy->HeaderLines());
        QVERIFY(!copy->RowTotals());
        QVERIFY(copy->ColumnTotals());
        QVERIFY(copy->ColumnsAsFound());
        QCOMPARE(copy->MinColumnWidth(), 20);
        QCOMPARE(copy->MaxColumnWidth(), 90);
        QVERIFY(copy->AcrossThenDown());
        QCOMPARE(copy->HeaderFont().Name(), QString("Liberation Serif"));
        QCOMPARE(copy->HeaderFont().Height(), -15);
        QCOMPARE(int(copy->HeaderFont().Style()), int(fsBold));
        // Saving the loaded form again must give the same bytes. That covers what the single
        // comparisons leave out, the bands and the report among it.
        QCOMPARE(SaveLayout(loaded), saved);
        // As uic compiles a layout.
        QDialog dialog;
        // Takes the other road into a program: uic turns the layout into C++ that calls the
        // setters, so each property must also work as a Qt property with a type uic can write.
        Ui::repCrossTab ui;
        ui.setupUi(&dialog);
        QCOMPARE(ui.Sales->RowFields(), QString("region, store"));
        QCOMPARE(ui.Sales->HeaderAngle(), qint16(60));
        QCOMPARE(ui.Sales->HeaderWrap(), 56);
        QVERIFY(ui.Sales->ColumnsAsFound());
        // A new cross-tab's defaults.
        const TQRCrossTab fresh;
        QCOMPARE(fresh.HeaderAngle(), qint16(90));
        QCOMPARE(fresh.Aggregate(), qrtSum);
        QVERIFY(fresh.RowTotals() && fresh.ColumnTotals());
    }
};

// Makes the application object that widgets and fonts need and then runs the slots. The moc file
// is included because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(tst_CrossTab)
#include "tst_crosstab.moc"
