// SPDX-License-Identifier: MIT
// Saved pages: what the writer saves, its reader opens again, equal; what the reader would refuse,
// the writer refuses at Save with the limit in the message.

#include "../support/Ink.h"
#include "../support/Pages.h"
#include "../support/RecordPages.h"
#include <Skewline/report/DBText.h>
#include <Skewline/report/PageFile.h>

#include <QAbstractTableModel>
#include <QDataStream>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sets just the fields a text step needs and leaves the transform, clip and weight at their
// defaults. Black is given as opaque ARGB.
TDrawOp Text(const QString& text, int pixelSize = 13, QPointF at = { 10, 20 })
{
    TDrawOp op;
    op.Kind = TDrawOp::TKind::Text;
    op.Color = 0xFF000000;
    op.Point = at;
    op.Text = text;
    op.Family = "Liberation Sans";
    op.PixelSize = pixelSize;
    return op;
}

// Replaces the step's transform instead of adding to it. The step comes in by value, so the
// caller's own stays as it was.
TDrawOp Turned(TDrawOp op, const QTransform& transform)
{
    op.Transform = transform;
    return op;
}

TDrawOp Fill(QRectF rect)
{
    TDrawOp op;
    op.Kind = TDrawOp::TKind::Fill;
    op.Color = 0xFFFFFF00;
    op.Rect = rect;
    return op;
}

TPageFile Pages(int count, const TDrawOps& ops = {}, QSizeF size = { 2159, 2794 })
{
    TPageFile file { "Limits", size, {} };
    for (int i = 0; i < count; ++i)
        file.Pages.append(TRecordedPage(QSize(816, 1056), ops));
    return file;
}

// Compares field by field. A field that is added to the steps and saved must be added here too, or
// its loss on the way through a file goes unnoticed.
bool SameSteps(const TDrawOp& a, const TDrawOp& b)
{
    return a.Kind == b.Kind && a.Transform == b.Transform && a.Clipped == b.Clipped && a.Clip == b.Clip
        && a.Color == b.Color && a.Rect == b.Rect && a.Point == b.Point && a.Text == b.Text && a.Family == b.Family
        && a.PixelSize == b.PixelSize && a.Weight == b.Weight;
}

// The start of a file as another program might write it: the header, and the page count given.
QByteArray Header(quint32 pages)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // A fixed stream version keeps these bytes the same whichever Qt runs the test.
    out.setVersion(QDataStream::Qt_6_0);
    // Eight bytes: the seven letters and the zero that ends the literal.
    out.writeRawData("QRPAGES", 8);
    // The page count is written as given, whether or not pages follow. With this title the whole
    // header is 8 + 4 + 18 + 8 + 8 + 4 = 50 bytes.
    out << quint32(1) << QString("Hostile") << 2159.0 << 2794.0 << pages;
    return data;
}

// One page of a single run of text whose string field is `bytes` as given, followed by `after`;
// the text sheared by `shear`.
QByteArray TextStep(quint32 bytes, const QByteArray& after, double shear = 0)
{
    QByteArray data = Header(1);
    // Append carries on after the header; opening with WriteOnly alone would truncate it.
    QDataStream out(&data, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_0);
    // One step, its kind, then the six numbers of the transform with the shear second, as in
    // QTransform(1, shear, 0, 1, 0, 0). Clipping is false and no clip rectangle follows. Next come
    // the colour, the position and the length of the text, which QDataStream counts in bytes, two
    // to a character.
    out << quint32(1) << quint8(2) << 1.0 << shear << 0.0 << 1.0 << 0.0 << 0.0 << false << quint32(0xFF000000)
        << 10.0 << 20.0 << bytes;
    out.writeRawData(after.constData(), int(after.size()));
    return data;
}

QImage Replayed(const TDrawOps& ops)
{
    // The size must match the pages that Pages() makes, since these images are compared whole with
    // those of PageImage, and images of different sizes are never equal.
    QImage image(816, 1056, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReplayDrawOps(painter, ops);
    // The painter has to let go of the image before it is handed back.
    painter.end();
    return image;
}

} // namespace

// Lets a test table hold whole page files in a column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(TPageFile)

class tst_PageFile : public QObject {
    Q_OBJECT

private slots:
    // Most limits come as a pair: the largest or smallest value still taken, with an empty
    // message, and one just past it with the part of the refusal that names the value.
    void writerAndReaderAgree_data()
    {
        QTest::addColumn<TPageFile>("file");
        QTest::addColumn<QString>("limit"); // empty: inside every limit, saved and read back equal
        QTest::newRow("10,000 pages") << Pages(10000) << "";
        QTest::newRow("10,001 pages") << Pages(10001) << "10001 pages, and saved pages hold 1 to 10000";
        QTest::newRow("no page") << Pages(0) << "0 pages";
        QTest::newRow("text of 4,096") << Pages(1, { Text(QString(4096, 'x')) }) << "";
        QTest::newRow("text of 4,097") << Pages(1, { Text(QString(4097, 'x')) }) << "a text of 4097 characters";
        QTest::newRow("font of 2,000 px") << Pages(1, { Text("Big", 2000) }) << "";
        QTest::newRow("font of 2,001 px") << Pages(1, { Text("Big", 2001) }) << "a font of 2001 pixels";
        QTest::newRow("200,000 steps") << Pages(1, TDrawOps(200000, Fill({ 1, 1, 2, 2 }))) << "";
        QTest::newRow("200,001 steps") << Pages(1, TDrawOps(200001, Fill({ 1, 1, 2, 2 }))) << "200001 drawing steps";
        QTest::newRow("position of 1,000,000") << Pages(1, { Text("Far", 13, { 1e6, 0 }) }) << "";
        QTest::newRow("position of 2,000,000") << Pages(1, { Text("Far", 13, { 2e6, 0 }) }) << "a position or size of 2e+06";
        QTest::newRow("turned by 45 degrees") << Pages(1, { Turned(Text("Turned"), QTransform().translate(40, 50).rotate(45)) })
                                              << "";
        // A text drawn 131,072 times as wide as its font crashed Qt's glyph rasteriser.
        QTest::newRow("sheared 131,072 times")
            << Pages(1, { Turned(Text("Sheared"), QTransform(1, 131072, 0, 1, 0, 0)) }) << "a turn or scale of 131072";
        // Sizes are tenths of a millimetre, so 50 is exactly the 5 mm still taken and 49 is
        // reported as 4.9.
        QTest::newRow("page 5 mm wide") << Pages(1, {}, { 50, 2794 }) << "";
        QTest::newRow("page 4.9 mm wide") << Pages(1, {}, { 49, 2794 }) << "the page is 4.9 x 279.4 mm";
        QTest::newRow("page of no width") << Pages(1, {}, { 0, 2794 }) << "the page is 0 x 279.4 mm";
    }
    // Each row ends in one of two ways: EncodePages throws and the message must hold the row's
    // limit, or the bytes go through DecodePages and must come back equal.
    void writerAndReaderAgree()
    {
        QFETCH(TPageFile, file);
        QFETCH(QString, limit);
        QByteArray saved;
        try {
            saved = EncodePages(file);
        } catch (const EPageFileError& error) {
            // A throw for a row without a limit is a failure, and the writer's message is shown as
            // the reason.
            QVERIFY2(!limit.isEmpty(), error.what());
            QVERIFY2(QString(error.what()).contains(limit), error.what());
            return;
        }
        // Reached when nothing was thrown, so a row that names a limit fails here.
        QVERIFY2(limit.isEmpty(), "saved what its reader refuses");
        const TPageFile read = DecodePages(saved, "saved");
        QCOMPARE(read.Title, file.Title);
        QCOMPARE(read.PageSize, file.PageSize);
        QCOMPARE(read.Pages.size(), file.Pages.size());
        // There is a first page to take: the row without pages has left through the catch above.
        const TDrawOps& a = file.Pages.first().Ops();
        const TDrawOps& b = read.Pages.first().Ops();
        // A failed comparison leaves the test, so the loop below never indexes past the shorter
        // list.
        QCOMPARE(b.size(), a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            QVERIFY(SameSteps(a[i], b[i]));
    }

    void blankOrUnknownFamiliesDrawInTheDefaultFamily_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("commas") << ", ,";
        QTest::newRow("unknown") << "No Such Family 4711";
    }
    void blankOrUnknownFamiliesDrawInTheDefaultFamily()
    {
        QFETCH(QString, family);
        // Saved as earlier versions saved a label without a face name, and read back as it is.
        TDrawOp op = Text("Default family", 40, { 20, 80 });
        op.Family = family;
        const TPageFile read = DecodePages(EncodePages(Pages(1, { op })), "blank.qrp");
        // The family comes back unchanged, so the default one is chosen when the step is drawn,
        // not when it is read.
        QCOMPARE(read.Pages.first().Ops().first().Family, family);
        TDrawOp expected = op;
        // The two steps differ in their family alone, so any difference between the images comes
        // from the font chosen.
        expected.Family = QFont().family();
        const QImage wanted = Replayed({ expected });
        // Without this, two blank images would pass as equal.
        QVERIFY2(InkCount(wanted) > 200, "the text is drawn");
        // Through the picture the preview shows, and straight onto the page.
        QVERIFY2(PageImage(read.Pages.first()) == wanted, "drawn in the default family");
        QVERIFY2(Replayed(read.Pages.first().Ops()) == wanted, "drawn in the default family");
    }

    void readerBoundsWhatItTakes_data()
    {
        QTest::addColumn<QString>("kind"); // a file made on the spot, or "bytes" for `data`
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem");
        const QByteArray none;
        // The limit is 128 x 1024 x 1024 = 134217728 bytes, and this file is one byte longer.
        QTest::newRow("past the size limit")
            << "large" << none << "the file is 134217729 bytes, and saved pages take at most 134217728 bytes";
        // The device reports a size of 0, so a check of the size beforehand cannot stop it; the
        // reading itself has to be bounded.
        QTest::newRow("an endless device") << "/dev/zero" << none << "holds more than 134217728 bytes";
        QTest::newRow("a folder") << "folder" << none << "Is a directory";
        // A plain blocking open of a named pipe waits for a writer, so a reader that did so would
        // hang here instead of refusing.
        QTest::newRow("a pipe nobody writes") << "pipe" << none << "not a file of saved report pages";
        // 10,000 pages are within the limit, but even empty ones take a four-byte step count each,
        // 40,000 bytes, and none follow the header.
        QTest::newRow("10,000 pages in a few bytes") << "bytes" << Header(10000) << "cannot hold 10000 pages";
        // 00030d40 is 200,000 with the high byte first: a step count still allowed, with no steps
        // behind it.
        QTest::newRow("200,000 steps in a few bytes")
            << "bytes" << Header(1) + QByteArray::fromHex("00030d40")
            << "page 1 cannot hold 200000 drawing steps";
        // 0x7FFFFFFE bytes would be over a thousand million characters. The length is even, so it
        // is the limit that refuses it and not the check for odd bytes.
        QTest::newRow("a text past the limit")
            << "bytes" << TextStep(0x7FFFFFFE, QByteArray(64, 'x')) << "a text is too long";
        // 8000 bytes are 4000 characters, inside the limit of 4096, but 64 bytes follow.
        QTest::newRow("a text past the end") << "bytes" << TextStep(8000, QByteArray(64, 'x')) << "cut short";
        // Three bytes cannot be whole UTF-16 characters of two bytes each.
        QTest::newRow("a text of odd bytes") << "bytes" << TextStep(3, QByteArray(64, 'x')) << "damaged";
        QTest::newRow("a text sheared 131,072 times")
            << "bytes" << TextStep(8, QByteArray(64, 'x'), 131072) << "page 1 holds a step turned or scaled by 131072";
    }
    void readerBoundsWhatItTakes()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString path = dir.filePath("hostile.qrp");
        if (kind == "large") {
            // Sparse: nothing of it needs reading to refuse it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Header(1));
            QVERIFY(file.resize(PageLimits::FileBytes + 1));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "pipe") {
            QCOMPARE(QProcess::execute("mkfifo", { path }), 0);
        } else if (kind == "bytes") {
            // The file closes at the end of this branch, so its bytes are on disk before the
            // reader opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        } else {
            // Any other kind is itself the path to read, such as /dev/zero.
            path = kind;
        }
        try {
            ReadPageFile(path);
            QFAIL("a hostile file was read");
        } catch (const EPageFileError& error) {
            const QString message = QString::fromUtf8(error.what());
            // The message has to start with the path, so that whoever sees it knows which file was
            // refused.
            QVERIFY2(message.startsWith(path + ": ") && message.contains(problem), error.what());
        }
    }

    void readerRefusesPagesTooSmallToPrint_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // The tiny sizes are above zero, so a check for empty pages alone would let them through.
        QTest::newRow("0.001 wide") << 0.001 << 2794.0;
        QTest::newRow("1e-300 high") << 2159.0 << 1e-300;
        QTest::newRow("4 mm") << 40.0 << 40.0;
    }
    void readerRefusesPagesTooSmallToPrint()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        // Written by hand, as another program might: the header and one empty page.
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out.writeRawData("QRPAGES", 8);
        // Apart from its size the page is valid, with a step count of 0, so the size is what gets
        // it refused. EncodePages cannot make these bytes, as it refuses such sizes itself.
        out << quint32(1) << QString("Tiny") << width << height << quint32(1) << quint32(0);
        try {
            DecodePages(data, "tiny.qrp");
            QFAIL("a page too small to print was read");
        } catch (const EPageFileError& error) {
            QVERIFY2(QString(error.what()).startsWith("tiny.qrp: the page "), error.what());
        }
    }

    // A long report's page outputs are written as its pages are made, not kept to the last page.
    void pageOutputsAreWrittenAsTheirPagesAreMade_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("PNG pages") << "png";
        QTest::newRow("SVG pages") << "svg";
        QTest::newRow("saved pages") << "qrp";
    }
    void pageOutputsAreWrittenAsTheirPagesAreMade()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const bool saved = format == "qrp";
        // Saved pages go into one file, whose growth shows over thousands of pages; the other
        // formats write a file a page, and eight are enough.
        const int pages = saved ? 3000 : 8;
        TRecordPages report(pages);
        TOutputTarget target;
        target.Path = dir.filePath("page." + format);
        target.Format = *Output::FormatNamed(format);
        // What the folder holds while the report is still making its pages.
        QStringList atPage5;
        // -1 stands for no size seen, and fails the check for growth below.
        qint64 partialAt1000 = -1, partialAt2000 = -1;
        const auto partialSize = [&] {
            // The unfinished file's name starts with a dot, so it is found only with QDir::Hidden.
            // Anything but exactly one match counts as not seen.
            const QFileInfoList partial = QDir(dir.path()).entryInfoList({ ".page.qrp.*.skewline-partial" }, QDir::Files | QDir::Hidden);
            return partial.size() == 1 ? partial.first().size() : -1;
        };
        // The lambda runs inside the signal's emission, while WriteReport is still at work, so it
        // sees the folder as it is at that page.
        QObject::connect(&report.Report, &TQuickRep::OnPageGenerated, [&](int page) {
            if (page == 5)
                atPage5 = QDir(dir.path()).entryList(QDir::Files);
            if (page == 1000)
                partialAt1000 = partialSize();
            if (page == 2000)
                partialAt2000 = partialSize();
        });
        const TOutputResult result = WriteReport(report.Report, target);
        QCOMPARE(result.Pages, pages);
        if (saved) {
            QCOMPARE(ReadPageFile(target.Path).Pages.size(), pages);
            // Above zero rules out both a missing file and one still empty at page 1000.
            QVERIFY2(partialAt1000 > 0 && partialAt2000 > partialAt1000,
                qPrintable(QString("the file grew from %1 to %2 bytes").arg(partialAt1000).arg(partialAt2000)));
            return;
        }
        // As page 5 ends, the pages before the one held for its name are written.
        QCOMPARE(atPage5, (QStringList { "page-1." + format, "page-2." + format, "page-3." + format }));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), pages);
        QCOMPARE(result.FirstFile, dir.filePath("page-1." + format));
        QCOMPARE(result.LastFile, dir.filePath(QString("page-%1.").arg(pages) + format));
        if (format == "png") {
            QCOMPARE(QImage(dir.filePath("page-8.png")).size(), QSize(151, 76));
        } else {
            QFile svg(dir.filePath("page-8.svg"));
            QVERIFY(svg.open(QIODevice::ReadOnly));
            // The page's own number is in its file, so the last file holds page 8 and not another
            // page.
            QVERIFY(svg.readAll().contains(">8</text>"));
        }
    }

    // Saved pages past their limit are refused as the page past it is made, with nothing written.
    void savedPagesPastTheLimitAreRefusedAtTheLimit()
    {
        QTemporaryDir dir;
        // Forty times the limit, so a report made to its end before being refused would show in
        // the count of pages made.
        TRecordPages report(400000);
        int made = 0;
        QObject::connect(&report.Report, &TQuickRep::OnPageGenerated, [&](int page) { made = page; });
        TOutputTarget target;
        target.Path = dir.filePath("many.qrp");
        target.Format = TOutputFormat::Pages;
        try {
            WriteReport(report.Report, target);
            QFAIL("400,000 pages were saved");
        } catch (const EOutputError& error) {
            // The message says "more than" because the refusal comes before the report's full
            // length is known.
            QCOMPARE(QString(error.what()),
                QString("these pages cannot be saved: more than %1 pages, and saved pages hold 1 to %1").arg(PageLimits::Pages));
        }
        // The limit is 10,000, so at most 10,002 pages may be made: the one past the limit and one
        // more.
        QVERIFY2(made <= int(PageLimits::Pages) + 2, qPrintable(QString("%1 pages were made").arg(made)));
        // Hidden files are listed too, so a partial file left behind would show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// Drawing text needs a GUI application for its fonts, which QTEST_MAIN sets up and
// QTEST_GUILESS_MAIN would not.
QTEST_MAIN(tst_PageFile)
#include "tst_pagefile.moc"
