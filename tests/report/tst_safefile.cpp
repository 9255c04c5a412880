// Saving never destroys a good file: saved pages, a PDF and a PNG written over a good file on a
// real, full file system (a small tmpfs mounted for the test) fail with the reason, leave the good
// file as it was and leave nothing else behind.

#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Takes up every byte left on the file system.
void Fill(const QString& path)
{
    QFile filler(path);
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) { }
}

} // namespace

class tst_SafeFile : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FMount;
    bool FMounted = false;

    // The saving that is tried on the full disk, by name: what it writes and how it fails.
    QString Save(const QString& kind, const QString& path)
    {
        TQuickRep report;
        auto* label = new TSkewline(HeaderBand(report, 300));
        label->SetCaption("A page that does not fit");
        try {
            if (kind == "pages") {
                WritePageFile(path, { "Full", report.PageSize(), report.PreparePages() });
            } else if (kind == "pdf") {
                PrintToPdf(report, path, 300);
            } else {
                QImage image(816, 1056, QImage::Format_RGB32);
                image.fill(Qt::white);
                WriteFileSafely(path, [&](QIODevice& device) { return QImageWriter(&device, "png").write(image); });
            }
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        FMount = FDir.filePath("full");
        QVERIFY(QDir().mkpath(FMount));
        QProcess mount;
        mount.start("mount", { "-t", "tmpfs", "-o", "size=256k", "tmpfs", FMount });
        FMounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    void cleanupTestCase()
    {
        if (FMounted)
            QProcess::execute("umount", { FMount });
    }
    void cleanup()
    {
        for (const QString& name : QDir(FMount).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(FMount).filePath(name));
    }

    void aFullDiskKeepsTheGoodFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("saved pages") << "pages";
        QTest::newRow("PDF") << "pdf";
        QTest::newRow("PNG") << "png";
    }
    void aFullDiskKeepsTheGoodFile()
    {
        if (!FMounted)
            QSKIP("a small tmpfs cannot be mounted here (the test needs root); nothing filled a real disk");
        QFETCH(QString, kind);
        const QString good = QDir(FMount).filePath("good." + kind);
        // A good file made while there was room.
        QCOMPARE(Save(kind, good), QString());
        const QByteArray before = Read(good);
        QVERIFY(!before.isEmpty());
        Fill(QDir(FMount).filePath("filler"));

        const QString message = Save(kind, good);
        QVERIFY2(message.contains(good) && message.contains("No space left on device"), qPrintable(message));
        QCOMPARE(Read(good), before);
        QCOMPARE(QDir(FMount).entryList(QDir::Files | QDir::Hidden), QStringList({ "filler", "good." + kind }));
    }

    void anUnwritablePlaceSaysSoBeforeDrawing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("saved pages") << "pages";
        QTest::newRow("PDF") << "pdf";
        QTest::newRow("PNG") << "png";
    }
    void anUnwritablePlaceSaysSoBeforeDrawing()
    {
        QFETCH(QString, kind);
        // Under a file, which is not a folder, and in a folder that does not exist.
        const QString file = FDir.filePath("plain");
        Write(file, "x");
        for (const QString& path : { file + "/out." + kind, FDir.filePath("missing/out." + kind) }) {
            const QString message = Save(kind, path);
            QVERIFY2(message.startsWith("cannot write " + path + ": "), qPrintable(message));
            QVERIFY2(!message.contains("new page"), qPrintable(message));
        }
    }

    void aDeviceIsWrittenNotReplaced()
    {
        // A pipe stands for a device: it takes the bytes and stays what it was.
        const QString fifo = FDir.filePath("pipe");
        QCOMPARE(QProcess::execute("mkfifo", { fifo }), 0);
        QProcess reader;
        reader.start("cat", { fifo });
        QVERIFY(reader.waitForStarted());
        QCOMPARE(Save("pages", fifo), QString());
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY(reader.readAllStandardOutput().startsWith("QRPAGES"));
        QVERIFY(!QFileInfo(fifo).isFile());
    }
};

QTEST_MAIN(tst_SafeFile)
#include "tst_safefile.moc"
