// SPDX-License-Identifier: MIT
// skewline-render over data: the column-headers example as its README prints it, the stored data
// replaced by --data, --query and --param, and bad data refused with exit 1 and no output.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a finished run leaves for a test to check: its exit code and the whole of its standard
// error. Standard output is not kept.
struct TRun {
    // -1 stands for a run that did not exit normally, so a crash matches none of the codes the
    // tests expect: 0, 1 and 2.
    int ExitCode;
    QString Err;
};

// Runs the tool to its end and gathers the result. The second argument must be a path, since its
// folder becomes the working directory: the layout after "--report", or the output file in a run
// without a report.
TRun Render(const QStringList& args)
{
    QProcess process;
    // Relative paths in the options are resolved from here, so "--data missing.db" with a layout
    // in "example" means "example/missing.db", the path badDataIsRefused looks at afterwards.
    process.setWorkingDirectory(QFileInfo(args.value(1)).absolutePath());
    process.start(SKEWLINE_RENDER, args);
    process.waitForFinished(120000);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardError()) };
}

// Turns a PDF into one string per page through pdftotext, which must be on the path. "-layout"
// keeps a printed row on one text line, which patterns such as the region total's need, as "."
// does not match a line break.
QStringList PdfPages(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    p.waitForFinished();
    // pdftotext ends a page with a form feed, so two pages split into three parts, the last one
    // empty. Dropping it makes the list's size the page count.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
}

// The line of a layout's text that holds `needle`, counted from 1.
int LineOf(const QString& layout, const QString& needle)
{
    QFile file(layout);
    file.open(QIODevice::ReadOnly);
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(needle))
            return i + 1;
    // Not found: 0 is no line's number, so a message built from it does not match a real "line N".
    return 0;
}

} // namespace

// Qt Test runs the private slots, feeding a slot from the one of the same name with "_data". They
// share one temporary folder, so the tests give their layouts and outputs different names to keep
// one run's files out of another's checks.
class tst_RenderData : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // The example's layout beside its database, in a folder of the test's, changed where asked.
    QString Layout(const QString& name, const QList<QPair<QString, QString>>& changes = {})
    {
        QDir().mkpath(FDir.filePath("example"));
        // QFile::copy does not overwrite: from the second call on it returns false and the first
        // copy stays in use.
        QFile::copy(QFileInfo(SKEWLINE_EXAMPLE).dir().filePath("sales.db"), FDir.filePath("example/sales.db"));
        // A second copy one folder above the layouts, so that "../sales.db" names a file that
        // exists and is refused for where it lies, not for being absent.
        QFile::copy(QFileInfo(SKEWLINE_EXAMPLE).dir().filePath("sales.db"), FDir.filePath("sales.db"));
        QFile in(SKEWLINE_EXAMPLE);
        in.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(in.readAll());
        for (const auto& [from, to] : changes) {
            // Stops the whole test program when the example no longer holds the text; otherwise
            // the layout would go out unchanged and a test would check the wrong thing.
            if (!text.contains(from))
                qFatal("the example has no \"%s\"", qPrintable(from));
            // Replaces every occurrence, so a text found more than once needs enough of its
            // surroundings in `from` to single out one place.
            text.replace(from, to);
        }
        const QString path = FDir.filePath("example/" + name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(text.toUtf8());
        // `out` is closed, and so flushed, as the function returns, before the caller can hand the
        // path to the tool.
        return path;
    }

private slots:
    void theExamplePrintsPageNOfM()
    {
        const QString pdf = FDir.filePath("example.pdf");
        const TRun run = Render({ "--report", SKEWLINE_EXAMPLE, pdf });
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 2);
        for (int p = 0; p < pages.size(); ++p) {
            const QString& text = pages[p];
            QVERIFY2(text.contains(QString("Page %1 of 2").arg(p + 1)), qPrintable(text));
            // The column headers on every page.
            for (const char* month : { "January", "June", "December", "Year" })
                QVERIFY2(text.contains(month), month);
        }
        QVERIFY(pages[0].contains("East") && pages[0].contains("Region total"));
        // The example's first region: its year's total over 14 stores.
        QVERIFY(pages[0].contains(QRegularExpression("Region total\\s+5,763 .* 80,182")));
        QVERIFY(pages[1].contains("West") && pages[1].contains(QRegularExpression("Stores:\\s+54")));
    }

    // One page of a longer report, named as the only page: the picture a command names.
    void onlyPageWritesThatPageUnderTheName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << "png";
        QTest::newRow("svg") << "svg";
    }
    void onlyPageWritesThatPageUnderTheName()
    {
        QFETCH(QString, format);
        QDir dir(FDir.filePath("only-" + format));
        QVERIFY(dir.mkpath("all") && dir.mkpath("one"));
        // For a whole report the given name is a pattern: "page.png" becomes "page-1.png" and
        // "page-2.png".
        QCOMPARE(Render({ "--report", SKEWLINE_EXAMPLE, dir.filePath("all/page." + format) }).ExitCode, 0);
        // Files alone are listed, so the folders "all" and "one" do not count; a page written one
        // level too high would.
        QCOMPARE(dir.entryList({ "*" }, QDir::Files, QDir::Name), QStringList());
        QCOMPARE(QDir(dir.filePath("all")).entryList(QDir::Files, QDir::Name),
            (QStringList { "page-1." + format, "page-2." + format }));
        for (int page : { 1, 2 }) {
            const QString name = QString("page%1.%2").arg(page).arg(format);
            const TRun run = Render({ "--report", SKEWLINE_EXAMPLE, "--only-page", QString::number(page),
                dir.filePath("one/" + name) });
            QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
            QFile one(dir.filePath("one/" + name)),
                all(dir.filePath(QString("all/page-%1.%2").arg(page).arg(format)));
            QVERIFY(one.open(QIODevice::ReadOnly) && all.open(QIODevice::ReadOnly));
            // Compared byte for byte, so the two runs must produce identical files, not just
            // similar pictures.
            QVERIFY2(one.readAll() == all.readAll(), "the page is the one the whole report writes");
        }
        QCOMPARE(QDir(dir.filePath("one")).entryList(QDir::Files, QDir::Name),
            (QStringList { "page1." + format, "page2." + format }));
        // One past the last page. A page that does not exist exits with 2, like the refused
        // options further down, while refused data exits with 1.
        const TRun past = Render(
            { "--report", SKEWLINE_EXAMPLE, "--only-page", "3", dir.filePath("one/page3." + format) });
        QCOMPARE(past.ExitCode, 2);
        QVERIFY2(past.Err.contains("--only-page 3: the report has 2 pages"), qPrintable(past.Err));
        QVERIFY(!QFile::exists(dir.filePath("one/page3." + format)));
    }

    void dataQueryAndParametersReplaceTheLayouts()
    {
        const QString pdf = FDir.filePath("north.pdf");
        // The query has to supply the field names the layout uses, so m01 doubles as "year"; no
        // amount is checked here. ":region" takes its value from "--param region=North".
        const TRun run = Render({ "--report", Layout("north.ui"), "--data", FDir.filePath("example/sales.db"), "--query",
            "SELECT region, store, m01, m02, m03, m04, m05, m06, m07, m08, m09, m10, m11, m12, m01 AS year FROM sales "
            "WHERE region = :region ORDER BY store",
            "--param", "region=North", pdf });
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains("North") && pages[0].contains("Alnwick"));
        // East opens the unfiltered report, so its absence shows that the given query and
        // parameter took effect.
        QVERIFY(!pages[0].contains("East") && !pages[0].contains("Ashford"));
        QVERIFY(pages[0].contains(QRegularExpression("Stores:\\s+13")));
    }

    void aCutCaptionIsWarnedOf_data()
    {
        QTest::addColumn<bool>("strict");
        QTest::newRow("a warning") << false;
        QTest::newRow("--strict: an error") << true;
    }
    void aCutCaptionIsWarnedOf()
    {
        QFETCH(bool, strict);
        // January's caption, turned upright and auto-sized, runs past the column header's foot, where
        // the next band prints over its start.
        const QString layout = Layout("cut.ui", { { "<string>January</string>", "<string>Installed size (KiB)</string>" } });
        const QString pdf = FDir.filePath(strict ? "strict.pdf" : "cut.pdf");
        QFile::remove(pdf);
        QStringList args { "--report", layout, pdf };
        // Index 2 is just behind the layout, which has to stay at index 1 for Render to pick its
        // folder.
        if (strict)
            args.insert(2, "--strict");
        const TRun run = Render(args);
        const QStringList lines = run.Err.split('\n', Qt::SkipEmptyParts);
        // The message's start, up to the measured distance: layout path, line of the control's
        // name, control and its text. LineOf reads the changed layout, so the number follows the
        // example when that is edited.
        const QString warning = QString("%1: line %2: CaptionJanuary: \"Installed size (KiB)\" runs ")
                                    .arg(layout)
                                    .arg(LineOf(layout, "name=\"CaptionJanuary\""));
        QVERIFY2(lines.size() == (strict ? 2 : 1), qPrintable(run.Err));
        QVERIFY2(lines[0].startsWith(QString("skewline-render: %1").arg(strict ? "error: " : "warning: ") + warning), qPrintable(run.Err));
        // The distance is matched by shape, one decimal, and not by value. The two prints are the
        // header's one on each of the two pages, reported together in a single line.
        QVERIFY2(lines[0].contains(QRegularExpression(" [0-9]+\\.[0-9] mm past the bottom of its band, where the band \"RegionGroup\" prints over it "
                                                      "\\(2 prints, first on page 1\\)$")),
            qPrintable(run.Err));
        if (strict) {
            QCOMPARE(run.ExitCode, 1);
            // Counts controls, not prints: the caption is cut on two pages and still makes 1.
            QCOMPARE(lines[1], QString("skewline-render: %1: 1 control's text is cut off, and --strict makes that an error: nothing is written").arg(layout));
            QVERIFY2(!QFile::exists(pdf), "nothing written");
        } else {
            QCOMPARE(run.ExitCode, 0);
            QCOMPARE(PdfPages(pdf).size(), 2);
        }
        // The example as it stands prints whole: not a word.
        const TRun whole = Render({ "--report", SKEWLINE_EXAMPLE, "--strict", FDir.filePath("whole.pdf") });
        QCOMPARE(whole.ExitCode, 0);
        QCOMPARE(whole.Err, QString());
    }

    // A row changes the options, the layout or neither of its defaults: an empty `from` leaves the
    // layout as the example has it. `message` need only be a part of the line printed.
    void badDataIsRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("from"); // a change to the layout
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message"); // %1: the layout's line of the change
        QTest::newRow("missing database") << QStringList { "--data", "missing.db" } << QString() << QString()
                                          << "missing.db does not exist";
        // The expected path is the resolved one: "../sales.db" seen from "example" is "sales.db"
        // in the test's folder.
        QTest::newRow("a database the layout names outside its folder")
            << QStringList {} << "<string>sales.db</string>" << "<string>../sales.db</string>"
            << "line %1: the database " + FDir.filePath("sales.db") + " is outside the folder";
        QTest::newRow("refused query") << QStringList { "--query", "SELECT x FROM nowhere" } << QString() << QString()
                                       << "the database refuses the query: no such table: nowhere";
        QTest::newRow("unknown field") << QStringList {} << "<string>m07</string>" << "<string>m13</string>"
                                       << "line %1: Value07 names the field \"m13\", and the data set has the fields region, store";
        // The property's name is part of the text so that the change lands on an Expression and
        // not on another mention of region.
        QTest::newRow("unknown group field") << QStringList {} << "\"Expression\" stdset=\"0\"><string>region</string>"
                                             << "\"Expression\" stdset=\"0\"><string>area</string>"
                                             << "line %1: RegionGroup names the field \"area\"";
        QTest::newRow("a server the layout names") << QStringList {} << "<string>sales.db</string>"
                                                   << "<string>postgresql://report@db.example.com/sales</string>"
                                                   << "line %1: the report names the database server";
        // The recursion has no end and x counts up from 1, so no row passes "x < 0": the query
        // yields nothing and the 1 s limit has to stop it.
        QTest::newRow("a query past its time")
            << QStringList { "--query-time-limit", "1", "--query",
                   "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x AS region FROM n WHERE x < 0" }
            << QString() << QString() << "the query ran for 1 s, the longest a report's query may run";
        // Value01's format: the one followed by Value02.
        const QString value01 = "<property name=\"Format\" stdset=\"0\"><string>#,##0</string></property>\n"
                                "                </widget>\n"
                                "                <widget class=\"TQRDBText\" name=\"Value02\">";
        // "0." and 4 x 1024 x 1024 = 4,194,304 zeros make the 4,194,306 characters of the message.
        QTest::newRow("a format of 4 MB") << QStringList {} << value01
                                          << QString(value01).replace("#,##0", "0." + QString(4 * 1024 * 1024, '0'))
                                          << "line %1: Format is 4194306 characters long, and holds at most 255";
        // The quoted table name carries ESC, BEL and U+009B into the database's own error text.
        // The expected message has them as visible escapes: a backslash, "x" and two hex digits.
        QTest::newRow("control characters in a message")
            << QStringList { "--query", "SELECT * FROM \"a\x1b]0;owned\x07\u009b\"" } << QString() << QString()
            << "no such table: a\\x1b]0;owned\\x07\\x9b";
        QTest::newRow("a password in the URL")
            << QStringList { "--data", "postgresql://report@db.example.com/sales?password=secret" } << QString() << QString()
            << "a connection URL never holds a password";
        // One constant row with the fields region, store, m01 to m12 and year, so that the blobs
        // added below are what the record is refused for.
        const QString fields = "SELECT 'East' AS region, 'x' AS store, 1 AS m01, 1 AS m02, 1 AS m03, 1 AS m04, 1 AS m05, 1 AS m06, "
                               "1 AS m07, 1 AS m08, 1 AS m09, 1 AS m10, 1 AS m11, 1 AS m12, 1 AS year";
        // Four blobs come to 64,000,000 bytes, still under 64 x 1,048,576 = 67,108,864; the fifth
        // brings 80,000,000, hence b5 in the message.
        QTest::newRow("a record of 80 MB")
            << QStringList { "--query",
                   fields + ", randomblob(16000000) AS b1, randomblob(16000000) AS b2, randomblob(16000000) AS b3, "
                            "randomblob(16000000) AS b4, randomblob(16000000) AS b5" }
            << QString() << QString() << "a record's values pass 64 MB at its field b5, and a record holds at most 64 MB";
        // Sorting needs all rows before it can give the first, and these never end. At 4,000 bytes
        // a blob, some 67,000 rows fill 256 MB.
        QTest::newRow("a sort of gigabytes")
            << QStringList { "--query",
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS region, randomblob(4000) AS b "
                   "FROM c ORDER BY random()" }
            << QString() << QString() << "the query needs more than 256 MB of SQLite's memory";
        // The precision repeats the character, so one call would build a string of 2,147,483,647
        // characters within a single step of the query. The expected message refuses the function
        // itself.
        QTest::newRow("a step that runs long")
            << QStringList { "--query", "SELECT length(printf('%.*c', 2147483647, 'x')) AS region" } << QString() << QString()
            << "not authorized to use function: printf";
        // The bracket that opens the IPv6 address is not closed.
        QTest::newRow("a server's URL past reading") << QStringList { "--data", "postgresql://u@[::1" } << QString() << QString()
                                                     << "the database server's URL is not well formed";
    }
    void badDataIsRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        // The row's tag names its files: "refused query" gives "refused-query.ui",
        // "refused-query.pdf" and so on, which keeps the rows apart in the shared folder.
        const QString name = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString layout = from.isEmpty() ? Layout(name + ".ui") : Layout(name + ".ui", { { from, to } });
        // LineOf searches line by line, so of a replacement that spans several lines just the
        // first is looked for. That is the line holding the changed format in the 4 MB row.
        if (message.contains("%1"))
            message = message.arg(LineOf(layout, to.section('\n', 0, 0)));
        for (const char* format : { "pdf", "png" }) {
            const QString output = FDir.filePath(QString("%1.%2").arg(name, format));
            const TRun run = Render(QStringList { "--report", layout } + options + QStringList { output });
            QCOMPARE(run.ExitCode, 1);
            QVERIFY2(run.Err.contains(message), qPrintable(run.Err + "\nexpected: " + message));
            // One line break means one message, with no second complaint following from the first.
            QCOMPARE(run.Err.count('\n'), 1);
            QVERIFY2(!run.Err.contains("secret"), qPrintable(run.Err));
            // Nothing of a value reaches the terminal raw.
            QVERIFY2(std::none_of(run.Err.cbegin(), run.Err.cend() - 1,
                         [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); }),
                qPrintable(run.Err));
            // A PNG report puts the page number in the name, so its first page would be "-1.png"
            // and not `output`.
            QVERIFY2(!QFile::exists(output) && !QFile::exists(FDir.filePath(name + "-1.png")), "no output");
        }
        // SQLite by default creates a database that it is asked to open and does not find.
        QVERIFY2(!QFile::exists(FDir.filePath("example/missing.db")), "a missing database is never made");
        // SQLite keeps its rollback journal and write-ahead log next to the database under these
        // suffixes, so either one would be a trace left in the user's folder.
        QVERIFY2(!QFile::exists(FDir.filePath("example/sales.db-journal")) && !QFile::exists(FDir.filePath("example/sales.db-wal")),
            "nothing made beside the database");
    }

    void dataOptionsAreChecked_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("no time") << QStringList { "--query-time-limit", "0" } << "--query-time-limit";
        // A day has 86,400 seconds; this is one more.
        QTest::newRow("past a day") << QStringList { "--query-time-limit", "86401" } << "--query-time-limit";
        QTest::newRow("a role allowed for a label") << QStringList { "--allow-privileged-role" }
                                                    << "--allow-privileged-role and --strict are for --report";
    }
    void dataOptionsAreChecked()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const QString output = FDir.filePath("options.pdf");
        // The role row leaves "--report" out, since that is the mistake it tests. Its second
        // argument is then the output, whose folder Render uses.
        const QStringList report = options.contains("--allow-privileged-role") ? QStringList {}
                                                                              : QStringList { "--report", Layout("options.ui") };
        const TRun run = Render(report + options + QStringList { output });
        // Wrong options exit with 2, apart from the 1 of refused data.
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY(!QFile::exists(output));
    }

    // The counterpart of the refusals: a limit within range and --allow-privileged-role are
    // accepted together with --report, and the report keeps its two pages.
    void aLimitGivenStillPrints()
    {
        const QString pdf = FDir.filePath("limited.pdf");
        const TRun run = Render({ "--report", Layout("limited.ui"), "--query-time-limit", "30", "--allow-privileged-role", pdf });
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
        QCOMPARE(PdfPages(pdf).size(), 2);
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in
// this .cpp; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(tst_RenderData)
#include "tst_render_data.moc"
