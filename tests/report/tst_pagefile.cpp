// Saved pages: what the writer saves, its reader opens again, equal; what the reader would refuse,
// the writer refuses at Save with the limit in the message.

#include <Skewline/report/PageFile.h>

#include <QDataStream>
#include <QTest>

namespace {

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

bool SameSteps(const TDrawOp& a, const TDrawOp& b)
{
    return a.Kind == b.Kind && a.Transform == b.Transform && a.Clipped == b.Clipped && a.Clip == b.Clip
        && a.Color == b.Color && a.Rect == b.Rect && a.Point == b.Point && a.Text == b.Text && a.Family == b.Family
        && a.PixelSize == b.PixelSize && a.Weight == b.Weight;
}

} // namespace

Q_DECLARE_METATYPE(TPageFile)

class tst_PageFile : public QObject {
    Q_OBJECT

private slots:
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
        QTest::newRow("page 5 mm wide") << Pages(1, {}, { 50, 2794 }) << "";
        QTest::newRow("page 4.9 mm wide") << Pages(1, {}, { 49, 2794 }) << "the page is 4.9 x 279.4 mm";
        QTest::newRow("page of no width") << Pages(1, {}, { 0, 2794 }) << "the page is 0 x 279.4 mm";
    }
    void writerAndReaderAgree()
    {
        QFETCH(TPageFile, file);
        QFETCH(QString, limit);
        QByteArray saved;
        try {
            saved = EncodePages(file);
        } catch (const EPageFileError& error) {
            QVERIFY2(!limit.isEmpty(), error.what());
            QVERIFY2(QString(error.what()).contains(limit), error.what());
            return;
        }
        QVERIFY2(limit.isEmpty(), "saved what its reader refuses");
        const TPageFile read = DecodePages(saved, "saved");
        QCOMPARE(read.Title, file.Title);
        QCOMPARE(read.PageSize, file.PageSize);
        QCOMPARE(read.Pages.size(), file.Pages.size());
        const TDrawOps& a = file.Pages.first().Ops();
        const TDrawOps& b = read.Pages.first().Ops();
        QCOMPARE(b.size(), a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            QVERIFY(SameSteps(a[i], b[i]));
    }

    void readerRefusesPagesTooSmallToPrint_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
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
        out << quint32(1) << QString("Tiny") << width << height << quint32(1) << quint32(0);
        try {
            DecodePages(data, "tiny.qrp");
            QFAIL("a page too small to print was read");
        } catch (const EPageFileError& error) {
            QVERIFY2(QString(error.what()).startsWith("tiny.qrp: the page "), error.what());
        }
    }
};

QTEST_MAIN(tst_PageFile)
#include "tst_pagefile.moc"
