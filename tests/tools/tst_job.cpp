// SPDX-License-Identifier: MIT
// Jobs as a program renders them in its own process: built in code or read from a batch line, they
// make the bytes the render tool's call makes, and their result says what was written or why not.

#include <Skewline/report/Job.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// JSON written with ' for ", as the tables below spell it.
QByteArray Json(const char* text) { return QByteArray(text).replace('\'', '"'); }

QJsonObject Line(const char* text) { return QJsonDocument::fromJson(Json(text)).object(); }

} // namespace

class TstJob : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // The tool's call, its output written in the test's folder; its exit status.
    int RenderWithTool(const QStringList& args)
    {
        QProcess tool;
        tool.setWorkingDirectory(FDir.path());
        tool.start(QStringLiteral(SKEWLINE_RENDER), args);
        return tool.waitForFinished(60000) ? tool.exitCode() : -1;
    }

private slots:
    // A batch line and the call it stands for make the same bytes, in a program as in the tool.
    void makesTheToolsBytes_data()
    {
        QTest::addColumn<QByteArray>("line"); // without its "output"
        QTest::addColumn<QStringList>("call"); // without its output
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("pages");
        QTest::newRow("a label") << QByteArray("{'caption': 'Ship to: Oslo', 'angle': 90, 'font': 'Arial,14,bold'}")
                                 << QStringList { "--caption", "Ship to: Oslo", "--angle", "90", "--font", "Arial,14,bold" }
                                 << "png" << 1;
        QTest::newRow("a memo as SVG")
            << QByteArray("{'wrap': '60', 'angle': -30, 'caption': 'Quarterly revenue by region', 'transparent': true}")
            << QStringList { "--wrap", "60", "--angle", "-30", "--caption", "Quarterly revenue by region", "--transparent" }
            << "svg" << 1;
        QTest::newRow("a page") << QByteArray("{'page': true, 'at': '120,10', 'dpi': 203}")
                                << QStringList { "--page", "--at", "120,10", "--dpi", "203" } << "png" << 1;
        QTest::newRow("a stored report")
            << QByteArray("{'report': 'Rpdemo.ui'}") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui" }
            << "png" << 1;
        QTest::newRow("a stored report's pages file")
            << QByteArray("{'report': 'Rpdemo.ui'}") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui" }
            << "qrp" << 1;
    }
    void makesTheToolsBytes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, call);
        QFETCH(QString, extension);
        QFETCH(int, pages);
        const QString tool = QStringLiteral("tool.") + extension;
        QCOMPARE(RenderWithTool(call << tool), 0);
        TJobPlaces places;
        places.SetInputFolder(QStringLiteral(SKEWLINE_DEMO_RESOURCES));
        places.SetOutputFolder(FDir.filePath(QStringLiteral("jobs")));
        const QString output = QStringLiteral("sub/job.") + extension;
        QJsonObject job = Line(line.constData());
        job.insert(QStringLiteral("output"), output);
        const TJobResult result = Jobs::Render(TRenderJob::FromJson(job, places));
        QVERIFY2(result.Done, qPrintable(result.Error));
        const QByteArray made = Read(FDir.filePath(QStringLiteral("jobs/") + output));
        QVERIFY(!made.isEmpty());
        QVERIFY2(made == Read(FDir.filePath(tool)), "the job's bytes are the tool's");
        QCOMPARE(result.Written.Pages, pages);
        QCOMPARE(result.Written.Bytes, qint64(made.size()));
        QVERIFY(result.Milliseconds > 0);
    }

    // A job built field by field is the job its options stand for.
    void buildsInCode()
    {
        QCOMPARE(RenderWithTool({ "--angle", "30", "--font", "Arial,14,bold", "--align", "right", "--autosize", "off",
                     "--size", "120x60", "tool.png" }),
            0);
        TRenderJob job;
        job.Angle = 30;
        job.Points = 14;
        job.Style = Platform::fsBold;
        job.Alignment = Platform::taRightJustify;
        job.AutoSize = false;
        job.Size = QSize(120, 60);
        job.Output = FDir.filePath(QStringLiteral("code.png"));
        const TJobResult result = Jobs::Render(job);
        QVERIFY2(result.Done, qPrintable(result.Error));
        QVERIFY2(Read(job.Output) == Read(FDir.filePath(QStringLiteral("tool.png"))), "the job's bytes are the tool's");
        QCOMPARE(result.Written.FirstFile, job.Output);
    }

    // Into memory or a device, the same bytes as into a file, and no file made.
    void rendersIntoMemoryAndDevices()
    {
        QCOMPARE(RenderWithTool({ "--angle", "30", "memory.png" }), 0);
        TRenderJob label;
        label.Angle = 30;
        label.Output = QStringLiteral("memory.png");
        QByteArray bytes;
        label.Memory = &bytes;
        TJobResult result = Jobs::Render(label);
        QVERIFY2(result.Done, qPrintable(result.Error));
        QVERIFY2(bytes == Read(FDir.filePath(QStringLiteral("memory.png"))), "the bytes are the file's");
        QCOMPARE(result.Written.Bytes, qint64(bytes.size()));
        QVERIFY(!QFile::exists(QStringLiteral("memory.png")));
        TRenderJob report;
        report.Report = QStringLiteral(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui");
        report.Output = QStringLiteral("device.pdf");
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        report.Device = &device;
        result = Jobs::Render(report);
        QVERIFY2(result.Done, qPrintable(result.Error));
        QVERIFY(device.data().startsWith("%PDF-"));
        QCOMPARE(result.Written.Pages, 1);
        QCOMPARE(result.Written.Bytes, qint64(device.data().size()));
        QVERIFY(!QFile::exists(QStringLiteral("device.pdf")));
    }

    // What a line holds, as the job's values.
    void readsLines()
    {
        const QDir input(QStringLiteral(SKEWLINE_DEMO_RESOURCES));
        TJobPlaces places;
        places.SetInputFolder(input.path());
        places.SetOutputFolder(FDir.filePath(QStringLiteral("out")));
        const TRenderJob report = TRenderJob::FromJson(Line("{'report': 'Rpdemo.ui', 'param': {'region': 'North', 'year': 2026}, "
                 "'query': 'SELECT :region, :year', 'only-page': 1, 'strict': true, 'output': 'statements/a.png'}"),
            places);
        QCOMPARE(report.Report, QFileInfo(input.filePath(QStringLiteral("Rpdemo.ui"))).canonicalFilePath());
        const QList<QPair<QString, QString>> params { { "region", "North" }, { "year", "2026" } };
        QCOMPARE(report.Params, params);
        QCOMPARE(report.Query.value_or(QString()), QStringLiteral("SELECT :region, :year"));
        QCOMPARE(report.OnlyPage.value_or(0), 1);
        QVERIFY(report.Strict);
        QVERIFY(report.Format == TOutputFormat::Png);
        // Relative to the open output folder, which it is written in.
        QCOMPARE(report.Output, QStringLiteral("statements/a.png"));
        QVERIFY(report.Folder);
        QVERIFY(QFileInfo(FDir.filePath(QStringLiteral("out/statements"))).isDir());
        const TRenderJob label = TRenderJob::FromJson(
            Line("{'angle': '-400', 'font': 'Liberation Serif,12,italic,underline', 'color': '#102030', "
                 "'page': true, 'at': '5,-7', 'format': 'svg', 'output': 'x'}"),
            places);
        QCOMPARE(label.Angle, -400);
        QCOMPARE(label.Family, QStringLiteral("Liberation Serif"));
        QCOMPARE(label.Points, 12);
        QCOMPARE(int(label.Style), Platform::fsItalic | Platform::fsUnderline);
        QCOMPARE(label.Color, Platform::TColor(0x302010));
        QVERIFY(label.Page);
        QCOMPARE(label.At, QPoint(5, -7));
        QVERIFY(label.Format == TOutputFormat::Svg);
    }

    // A line that is no job, or would reach past its places, is refused with the tool's words.
    void refusesLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message"); // INPUT: the input folder
        QTest::newRow("a value past its range") << QByteArray("{'zoom': 301, 'output': 'a.png'}")
                                                << "--zoom needs a whole number from 1 to 300, not \"301\"";
        QTest::newRow("a fraction") << QByteArray("{'angle': 2.5, 'output': 'a.png'}")
                                    << "\"angle\" takes a whole number, not 2.5";
        QTest::newRow("a flag's value") << QByteArray("{'page': 'yes', 'output': 'a.png'}")
                                        << "\"page\" takes true or false";
        QTest::newRow("an unknown key") << QByteArray("{'angel': 30, 'output': 'a.png'}") << "unknown option --angel";
        QTest::newRow("no output") << QByteArray("{'caption': 'A'}") << "the job names no \"output\"";
        QTest::newRow("a label as PDF") << QByteArray("{'output': 'a.pdf'}")
                                        << "a label is written as png or svg, not pdf (a page: --page)";
        QTest::newRow("the layout's JSON") << QByteArray("{'layout': true, 'output': 'a.png'}")
                                           << "\"layout\" is not taken in a batch";
        // Only the caller may let a server's role do more than read.
        QTest::newRow("a privileged role") << QByteArray("{'report': 'Rpdemo.ui', 'allow-privileged-role': true, 'output': 'a.pdf'}")
                                           << "\"allow-privileged-role\" is not taken in a batch";
        QTest::newRow("standard output") << QByteArray("{'output': '-'}")
                                         << "\"output\": \"-\" is refused in a batch: standard output carries the results";
        QTest::newRow("an output outside") << QByteArray("{'output': '../a.png'}")
                                           << "\"output\" ../a.png is outside the output folder: give a path inside it";
        QTest::newRow("a layout outside") << QByteArray("{'report': '/etc/passwd', 'output': 'a.pdf'}")
                                          << "\"report\" /etc/passwd is outside the input folder INPUT";
        QTest::newRow("a server not allowed")
            << QByteArray("{'report': 'Rpdemo.ui', 'data': 'postgresql://me@elsewhere/sales', 'output': 'a.pdf'}")
            << "\"data\" names a server that the batch's caller did not allow with --allow-server";
        QTest::newRow("a bad parameter name") << QByteArray("{'report': 'Rpdemo.ui', 'param': {'a b': 1}, 'output': 'a.pdf'}")
                                              << "\"param\" names are letters, digits and _, not \"a b\"";
    }
    void refusesLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        TJobPlaces places;
        places.SetInputFolder(QStringLiteral(SKEWLINE_DEMO_RESOURCES));
        places.SetOutputFolder(FDir.filePath(QStringLiteral("refused")));
        places.AllowServer(QStringLiteral("postgresql://me@here/sales"));
        try {
            TRenderJob::FromJson(Line(line.constData()), places);
            QFAIL("the line is taken");
        } catch (const EJobUsage& refused) {
            QCOMPARE(QString::fromUtf8(refused.what()), message.replace(QStringLiteral("INPUT"), places.InputFolder()));
        }
        QVERIFY(QDir(FDir.filePath(QStringLiteral("refused"))).isEmpty());
    }

    // The servers the caller allows, in any spelling of theirs, and no other.
    void allowsTheCallersServers()
    {
        TJobPlaces places;
        places.AllowServer(QStringLiteral("postgres://me@here:5432/sales"));
        QVERIFY(places.IsServerAllowed(QStringLiteral("postgresql://me@here/sales")));
        QVERIFY(!places.IsServerAllowed(QStringLiteral("postgresql://me@here/other")));
        QVERIFY_THROWS_EXCEPTION(EJobUsage, places.AllowServer(QStringLiteral("postgresql://me:secret@here/sales")));
        QVERIFY_THROWS_EXCEPTION(EJobUsage, places.SetInputFolder(FDir.filePath(QStringLiteral("no-such-folder"))));
    }

    // What went wrong is the result's, never an exception: the job's own mistakes apart from a
    // file that could not be read.
    void resultsSayWhy_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("usage");
        QTest::addColumn<QString>("error"); // a part of it
        QTest::newRow("a label as PDF") << "" << "label.pdf" << true
                                        << "a label is written as png or svg, not pdf (a page: --page)";
        QTest::newRow("no such layout") << "no-such.ui" << "report.pdf" << false << "cannot be opened";
        QTest::newRow("a page past the report") << SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui"
                                                << "page.png" << true << "the report has 1 pages";
    }
    void resultsSayWhy()
    {
        QFETCH(QString, report);
        QFETCH(QString, output);
        QFETCH(bool, usage);
        QFETCH(QString, error);
        TRenderJob job;
        job.Report = report;
        if (!report.isEmpty() && output.endsWith(QLatin1String(".png")))
            job.OnlyPage = 2;
        job.Output = FDir.filePath(output);
        const TJobResult result = Jobs::Render(job);
        QVERIFY(!result.Done);
        QCOMPARE(result.UsageError, usage);
        QVERIFY2(result.Error.contains(error), qPrintable(result.Error));
        QVERIFY(!QFile::exists(job.Output));
        QCOMPARE(result.Written.Files, 0);
    }

    // The family a font was drawn in when it is not the one named, and the layout's figures.
    void resultsSayWhatWasDrawn()
    {
        TRenderJob job;
        job.SetOption(QStringLiteral("font"), QStringLiteral("No Such Family,12"));
        job.SetOption(QStringLiteral("layout"));
        job.Output = FDir.filePath(QStringLiteral("fonts.png"));
        const TJobResult result = Jobs::Render(job);
        QVERIFY2(result.Done, qPrintable(result.Error));
        QCOMPARE(result.Substitutes.size(), 1);
        QCOMPARE(result.Substitutes.first().first, QStringLiteral("No Such Family"));
        QVERIFY(!result.Substitutes.first().second.isEmpty());
        const QJsonObject layout = QJsonDocument::fromJson(result.Layout).object();
        QCOMPARE(layout.value("angle").toInt(), 45);
        QCOMPARE(layout.value("size").toArray().size(), 2);
        QVERIFY(result.Layout.endsWith('\n'));
    }

    // A result line as a batch prints it: one JSON object on one line, control characters escaped.
    void resultLines()
    {
        TJobResult done;
        done.Done = true;
        done.Written.Pages = 2;
        done.Written.Bytes = 1234;
        done.Milliseconds = 1.5;
        done.Substitutes = { { "No Such Family", "DejaVu Sans" } };
        QCOMPARE(Jobs::ResultLine(4, QStringLiteral("a.png"), done),
            Json("{'line':4,'output':'a.png','pages':2,'bytes':1234,'milliseconds':1.500,"
                       "'fonts':[{'drawn':'DejaVu Sans','named':'No Such Family'}]}"
                       "\n"));
        TJobResult failed;
        failed.Error = QStringLiteral("cannot read\nx\x1b[31m");
        QCOMPARE(Jobs::ResultLine(0, {}, failed), Json("{'line':0,'error':'cannot read x\\\\x1b[31m'}"
                                                             "\n"));
    }
};

QTEST_MAIN(TstJob)
#include "tst_job.moc"
