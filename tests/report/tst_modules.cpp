// SPDX-License-Identifier: MIT
// The one loader of the library's modules: a module of this build loads, one from another build or
// one that is no module of ours is refused in one line that names its file.

#include <Skewline/report/Modules.h>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTest>

class TstModules : public QObject {
    Q_OBJECT

private slots:
    void loadsOnlyThisBuildsModules_data()
    {
        QTest::addColumn<QStringList>("folders"); // under the test modules' folder
        QTest::addColumn<QString>("from"); // the folder the module loads from; empty: refused
        QTest::addColumn<QString>("error"); // the refusal, FILE the file it names
        const QString otherBuild = QStringLiteral("FILE is from another build of Skewline: it has the module "
                                                  "interface %1, and this library takes %2")
                                       .arg(ModuleInterface() + 1)
                                       .arg(ModuleInterface());
        QTest::newRow("this build's") << QStringList { "this" } << "this" << "";
        QTest::newRow("another build's") << QStringList { "other" } << "" << otherBuild;
        QTest::newRow("not a module of ours")
            << QStringList { "none" } << "" << "FILE is not a Skewline module: it has no SkewlineModuleInterface";
        QTest::newRow("the first folder that holds it")
            << QStringList { "missing", "this", "other" } << "this" << "";
        // A refused module is not passed over for one further on.
        QTest::newRow("another build's first") << QStringList { "other", "this" } << "" << otherBuild;
    }
    void loadsOnlyThisBuildsModules()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, from);
        QFETCH(QString, error);
        const QDir root(QStringLiteral(SKEWLINE_TEST_MODULES));
        QStringList paths;
        for (const QString& folder : folders)
            paths.append(root.filePath(folder));
        QLibrary module;
        QString problem;
        const bool loaded = LoadModule(module, QStringLiteral("test-module.so"), paths, problem);
        if (!from.isEmpty()) {
            QVERIFY2(loaded, qPrintable(problem));
            QCOMPARE(QFileInfo(module.fileName()).absolutePath(), root.filePath(from));
            const auto answer = reinterpret_cast<int (*)()>(module.resolve("SkewlineTestModuleAnswer"));
            QVERIFY(answer);
            QCOMPARE(answer(), 42);
            module.unload();
            return;
        }
        QVERIFY(!loaded);
        QVERIFY(!module.isLoaded());
        QCOMPARE(problem, error.replace(QStringLiteral("FILE"), root.filePath(folders.first()) + QStringLiteral("/test-module.so")));
    }

    void aMissingModuleIsNamed()
    {
        const QString folder = QDir(QStringLiteral(SKEWLINE_TEST_MODULES)).filePath(QStringLiteral("missing"));
        QLibrary module;
        QString problem;
        QVERIFY(!LoadModule(module, QStringLiteral("test-module.so"), { folder }, problem));
        QVERIFY2(problem.contains(folder + QStringLiteral("/test-module.so")) && !problem.contains(u'\n'),
            qPrintable(problem));
    }

    // The library's own modules sit in their folder beside it, and load through the same loader.
    void theLibrarysModulesLoad()
    {
        QVERIFY2(ModuleFolder().endsWith(QStringLiteral("/skewline/modules/%1").arg(ModuleInterface())),
            qPrintable(ModuleFolder()));
        QLibrary module;
        QString problem;
        QVERIFY2(LoadModuleBeside(module, QStringLiteral("skewline-data.so"), problem), qPrintable(problem));
        QVERIFY(module.resolve("SkewlineOpenQuery"));
        QCOMPARE(module.fileName(), QDir(ModuleFolder()).filePath(QStringLiteral("skewline-data.so")));
    }
};

QTEST_GUILESS_MAIN(TstModules)
#include "tst_modules.moc"
