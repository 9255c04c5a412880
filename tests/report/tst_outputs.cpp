// SPDX-License-Identifier: MIT
// The output registry and its sinks: every format writes the same bytes into a file, a device and
// memory; what a format or a sink cannot take is refused with a message saying so; the registry
// refuses a name or an extension that is taken.

#include "support/ListingOutput.h"
#include "support/RecordPages.h"

#include <Skewline/report/Output.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/PageFile.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A report's pages as the preview records them.
TPageFile Recorded(int pages)
{
    TRecordPages report(pages);
    return { QStringLiteral("Numbers"), report.Report.PageSize(), report.Report.PreparePages() };
}

// A device that takes bytes only as a stream does: no seeking back, no reading.
class TPipe : public QIODevice {
public:
    TPipe() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    QByteArray Bytes;
    int Writes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        Bytes.append(data, size);
        ++Writes;
        return size;
    }
};

} // namespace

class tst_Outputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The same bytes run to run: the PDF's dates, and what orders its objects.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
    }

    // A file, a device and memory get the same bytes, for a report and for pages recorded before.
    void everySinkGetsTheFilesBytes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("report"); // the report itself, or its pages recorded before
        for (const char* format : { "pdf", "png", "svg", "qrp", "listing" }) {
            QTest::addRow("%s of a report", format) << format << true;
            QTest::addRow("%s of pages", format) << format << false;
        }
    }
    void everySinkGetsTheFilesBytes()
    {
        QFETCH(QString, format);
        QFETCH(bool, report);
        static const bool registered = (Output::RegisterFormat(std::make_shared<TListingOutput>()), true);
        QVERIFY(registered);
        QTemporaryDir dir;
        const auto write = [&](TOutputTarget target) {
            target.Format = *Output::FormatNamed(format);
            // One page: a format of a file a page takes one into a stream.
            if (report) {
                TRecordPages pages(1);
                return WriteReport(pages.Report, target);
            }
            return WritePages(Recorded(1), target);
        };
        TOutputTarget file;
        file.Path = dir.filePath("out." + format);
        const TOutputResult toFile = write(file);
        const QByteArray bytes = Contents(file.Path);
        QVERIFY2(bytes.size() > 100 || format == "listing", bytes.constData());
        QCOMPARE(toFile.Bytes, bytes.size());
        QCOMPARE(toFile.Pages, 1);

        TPipe pipe;
        TOutputTarget device;
        device.Path = file.Path;
        device.Device = &pipe;
        const TOutputResult toDevice = write(device);
        QCOMPARE(pipe.Bytes, bytes);
        QVERIFY2(pipe.isOpen(), "the caller's device stays open");
        QCOMPARE(toDevice.Bytes, bytes.size());
        QCOMPARE(toDevice.Files, 1);

        QByteArray memory = "kept ";
        TOutputTarget inMemory;
        inMemory.Path = file.Path;
        inMemory.Memory = &memory;
        const TOutputResult toMemory = write(inMemory);
        QCOMPARE(memory, "kept " + bytes);
        QCOMPARE(toMemory.Pages, 1);
        QCOMPARE(toMemory.FirstFile, file.Path);
    }

    // Without SOURCE_DATE_EPOCH a PDF goes into a stream as Qt's writer makes it, not at its end.
    void aPdfStreamsIntoADevice()
    {
        qunsetenv("SOURCE_DATE_EPOCH");
        const auto restore = qScopeGuard([] { qputenv("SOURCE_DATE_EPOCH", "1700000000"); });
        TRecordPages report(200);
        TPipe pipe;
        int writesAtPage100 = -1;
        QObject::connect(&report.Report, &TQuickRep::OnPageGenerated, [&](int page) {
            if (page == 100)
                writesAtPage100 = pipe.Writes;
        });
        TOutputTarget target;
        target.Device = &pipe;
        const TOutputResult result = WriteReport(report.Report, target);
        QCOMPARE(result.Pages, 200);
        QVERIFY(pipe.Bytes.startsWith("%PDF-"));
        QVERIFY(pipe.Bytes.trimmed().endsWith("%%EOF"));
        QVERIFY2(writesAtPage100 > 0 && writesAtPage100 < pipe.Writes,
            qPrintable(QString("%1 writes by page 100 of %2").arg(writesAtPage100).arg(pipe.Writes)));
    }

    // What a format or a sink cannot take is refused, before anything is written, saying why.
    void refusalsSayWhat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("what"); // "pages" (three of them), "drawing"
        QTest::addColumn<QString>("sink"); // "memory", "device", "closed device"
        QTest::addColumn<QString>("says");
        QTest::newRow("PNG pages into memory") << "png" << "pages" << "memory" << "3 pages, and a stream takes one PNG page; write them to files";
        QTest::newRow("SVG pages into a device") << "svg" << "pages" << "device" << "3 pages, and a stream takes one SVG page";
        QTest::newRow("a drawing as a PDF") << "pdf" << "drawing" << "memory" << "a drawing is written as PNG or SVG, not as PDF";
        QTest::newRow("a drawing as saved pages") << "qrp" << "drawing" << "device" << "not as QRP";
        QTest::newRow("a device not open") << "pdf" << "pages" << "closed device" << "out.pdf: the device is not open for writing";
    }
    void refusalsSayWhat()
    {
        QFETCH(QString, format);
        QFETCH(QString, what);
        QFETCH(QString, sink);
        QFETCH(QString, says);
        QByteArray memory;
        TPipe pipe;
        QBuffer closed;
        TOutputTarget target;
        target.Path = "out." + format;
        target.Format = *Output::FormatNamed(format);
        if (sink == "memory")
            target.Memory = &memory;
        else
            target.Device = sink == "device" ? static_cast<QIODevice*>(&pipe) : &closed;
        try {
            if (what == "pages")
                WritePages(Recorded(3), target);
            else
                WriteDrawing(QSize(10, 10), "A", [](QPaintDevice& device) { QPainter(&device).fillRect(0, 0, 5, 5, Qt::red); },
                    target);
            QFAIL("refused");
        } catch (const EOutputError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
        }
        QVERIFY(memory.isEmpty());
        QVERIFY(pipe.Bytes.isEmpty());
    }

    // A drawing goes into memory as into a file.
    void aDrawingIntoMemory()
    {
        QByteArray memory;
        TOutputTarget target;
        target.Format = TOutputFormat::Png;
        target.Memory = &memory;
        WriteDrawing(QSize(10, 8), "A", [](QPaintDevice& device) { QPainter(&device).fillRect(0, 0, 5, 5, Qt::red); }, target);
        const QImage image = QImage::fromData(memory, "PNG");
        QCOMPARE(image.size(), QSize(10, 8));
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(8, 6).alpha(), 0);
    }

    // One registry: a name or an extension is one format's; extensions pick formats whatever their case.
    void theRegistryKeepsNamesApart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("says");
        QTest::newRow("a name taken") << "pdf" << QStringList { "pdf2" } << "\"pdf\" is registered already";
        QTest::newRow("an extension taken") << "portable" << QStringList { "PNG" } << "the extension .PNG of \"portable\" is \"png\"'s already";
        QTest::newRow("no extension") << "bare" << QStringList() << "needs a name in lower case and a file name extension";
        QTest::newRow("a name in capitals") << "Loud" << QStringList { "loud" } << "needs a name in lower case";
    }
    void theRegistryKeepsNamesApart()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, extensions);
        QFETCH(QString, says);
        class TNamed : public TOutputUnit {
        public:
            TNamed(QString name, QStringList extensions)
                : FName(std::move(name))
                , FExtensions(std::move(extensions))
            {
            }
            QString Name() const override { return FName; }
            QStringList Extensions() const override { return FExtensions; }
            QString Description() const override { return FName; }
            bool ManyPagesInOneFile() const override { return true; }

        private:
            QString FName;
            QStringList FExtensions;
        };
        const qsizetype before = Output::Formats().size();
        try {
            Output::RegisterFormat(std::make_shared<TNamed>(name, extensions));
            QFAIL("refused");
        } catch (const EOutputError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
        }
        QCOMPARE(Output::Formats().size(), before);
        QCOMPARE(Output::FormatOfPath("a/B.PNG"), std::optional(TOutputFormat::Png));
        QCOMPARE(Output::FormatOfPath("a.b/c"), std::nullopt);
        QCOMPARE(Output::FormatNamed("QRP"), std::optional(TOutputFormat::Pages));
    }
};

QTEST_MAIN(tst_Outputs)
#include "tst_outputs.moc"
