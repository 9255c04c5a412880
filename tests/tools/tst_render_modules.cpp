// SPDX-License-Identifier: MIT
// The render tool with a module from another build in its modules folder: the call that needs the
// module says so in one line naming the file, writes nothing, and a call that needs none works.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstRenderModules : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void anotherBuildsModuleIsRefused_data()
    {
        QTest::addColumn<QString>("module"); // replaced by one built for another interface
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("needs"); // what the message says first
        QTest::newRow("formats") << "skewline-formats.so" << QStringList { "--angle", "30", "label.svg" }
                                 << "SVG output and reproducible PDFs need the module skewline-formats.so beside the "
                                    "Skewline library";
        QTest::newRow("layouts") << "skewline-layouts.so"
                                 << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "report.png" }
                                 << "stored reports need the module skewline-layouts.so";
        QTest::newRow("data") << "skewline-data.so"
                              << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "--data", "records.db",
                                     "--query", "SELECT 1", "data.png" }
                              // The report's refusal, named by its layout and the line of its query.
                              << SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui: line 8: reports over a database need the module "
                                 "skewline-data.so beside the Skewline library";
    }
    void anotherBuildsModuleIsRefused()
    {
        QFETCH(QString, module);
        QFETCH(QStringList, args);
        QFETCH(QString, needs);
        // The tool, its libraries and this build's modules, as installed side by side; then the one
        // module swapped for another build's.
        const QDir copy(FDir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        for (const QString& file : QStringLiteral(SKEWLINE_RENDER_FILES).split(u'|')) {
            const QString target = copy.filePath(file.section(u'=', 1));
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QVERIFY(QFile::copy(file.section(u'=', 0, 0), target));
        }
        const QString swapped = copy.filePath(QStringLiteral("skewline/modules/%1/").arg(SKEWLINE_MODULE_INTERFACE) + module);
        QFile::remove(swapped);
        QVERIFY(QFile::copy(QStringLiteral(SKEWLINE_OTHER_BUILDS_MODULE), swapped));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Ahead of the tool's own search path, which names the build's folders.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), copy.path());
        tool.setProcessEnvironment(environment);
        tool.setWorkingDirectory(copy.path());
        const auto run = [&](const QStringList& arguments) {
            tool.start(copy.filePath(QStringLiteral("skewline-render")), arguments);
            return tool.waitForFinished(60000) ? tool.exitCode() : -1;
        };
        QCOMPARE(run(args), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
            QStringLiteral("skewline-render: %1: %2 is from another build of Skewline: it has the module interface %3, "
                           "and this library takes %4\n")
                .arg(needs, swapped)
                .arg(SKEWLINE_MODULE_INTERFACE + 1)
                .arg(SKEWLINE_MODULE_INTERFACE));
        QVERIFY(!QFile::exists(copy.filePath(args.last())));
        // A label's PNG needs no module, and the copy is whole apart from the one swapped.
        QCOMPARE(run({ "--angle", "30", "label.png" }), 0);
        QVERIFY(QFileInfo(copy.filePath(QStringLiteral("label.png"))).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TstRenderModules)
#include "tst_render_modules.moc"
