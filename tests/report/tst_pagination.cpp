// The report engine's pages: bands in their order over the records, pages broken where a band does
// not fit, band chains and page sizes checked before anything is drawn.

#include "../support/Ink.h"
#include <Skewline/Skewline.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

namespace {

// What a band printed: which band, on which page, where, during which record.
struct TPrinted {
    QString Band;
    int Page;
    int Top; // report units
    int Record; // the current record's id, 0 without one
};

// A printable that writes down each print instead of drawing.
class TProbe : public TQRPrintable {
public:
    TProbe(QWidget* band, QList<TPrinted>& log)
        : TQRPrintable(band)
        , FLog(log)
    {
        SetBounds(0, 0, 4, 4);
    }
    void Print(qint16, qint16 OfsY) override
    {
        TQuickRep* report = ParentReport();
        const QVariant id = report->HasField("id") ? report->FieldValue("id") : QVariant();
        FLog.append({ parentWidget()->objectName(), report->PageNumber(), OfsY, id.toInt() });
    }

private:
    QList<TPrinted>& FLog;
};

// Records with an id from 1, a group number changing every `perGroup` records, and an amount.
std::unique_ptr<QStandardItemModel> Records(int count, int perGroup)
{
    auto model = std::make_unique<QStandardItemModel>(count, 3);
    model->setHorizontalHeaderLabels({ "id", "grp", "amount" });
    for (int r = 0; r < count; ++r) {
        model->setData(model->index(r, 0), r + 1);
        model->setData(model->index(r, 1), perGroup > 0 ? r / perGroup + 1 : 1);
        model->setData(model->index(r, 2), (r + 1) * 10);
    }
    return model;
}

// A page 2000 units long and wide with 100 at each margin: 1800 units between the margins.
void SquarePage(TQuickRep& report)
{
    report.Page().Values = { 100, 2000, 100, 2000, 100, 100, 0 };
    report.SetBounds(0, 0, 756, 756);
}

template <class T = TQRBand> T* AddBand(TQuickRep& report, const QString& name, TQRBandType type, int height, QList<TPrinted>& log)
{
    auto* band = new T(&report);
    band->setObjectName(name);
    band->SetBandType(type);
    band->SetSizeValue(TQRPrintable::szWidth, 1800);
    band->SetSizeValue(TQRPrintable::szHeight, height);
    new TProbe(band, log);
    return band;
}

QString Printed(const QList<TPrinted>& log)
{
    QStringList lines;
    for (const TPrinted& p : log)
        lines.append(QString("p%1 %2@%3 #%4").arg(p.Page).arg(p.Band).arg(p.Top).arg(p.Record));
    return lines.join('\n');
}

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

Q_DECLARE_METATYPE(TQRBandType)

class tst_Pagination : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void badBandChainsAreRefused_data()
    {
        QTest::addColumn<QStringList>("parents"); // child band i names parents[i]
        QTest::addColumn<QString>("message");
        QTest::newRow("itself") << QStringList { "C0" } << "the band \"C0\" names itself as its parent band";
        QTest::newRow("each other") << QStringList { "C1", "C0" } << "the bands C0 -> C1 -> C0 name each other";
        QTest::newRow("three round") << QStringList { "C1", "C2", "C0" } << "the bands C0 -> C1 -> C2 -> C0 name each other";
        QTest::newRow("a loop further up") << QStringList { "C1", "C2", "C1" } << "the bands C1 -> C2 -> C1 name each other";
        QTest::newRow("same name") << QStringList { "Header", "Header" } << "two bands are named \"Header\"";
    }
    void badBandChainsAreRefused()
    {
        QFETCH(QStringList, parents);
        QFETCH(QString, message);
        TQuickRep report;
        SquarePage(report);
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        for (int i = 0; i < parents.size(); ++i) {
            // A band named as another: the last row names the second child band "Header".
            const QString name = QTest::currentDataTag() == QString("same name") && i == 1 ? "Header" : QString("C%1").arg(i);
            AddBand<TQRChildBand>(report, name, rbChild, 50, log)->SetParentBandName(parents[i]);
        }
        try {
            report.PreparePages();
            QFAIL("the report printed");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
        QVERIFY(log.isEmpty());
        QVERIFY(!report.Generating());
    }

    void aBandFarDownATallPageIsDrawnWhereItStands()
    {
        // The longest page there is, 3,276.7 mm; its last band 12,000 pixels down.
        TQuickRep report;
        report.Page().Values = { 0, Units::LargestPage, 0, 2159, 0, 0, 0 };
        QList<TPrinted> log;
        const long double down = Units::FromScreen(12000);
        AddBand(report, "Spacer", rbTitle, int(down), log)->SetColor(clWhite);
        TQRBand* far = AddBand(report, "Far", rbSummary, 100, log);
        far->SetColor(clRed);
        const QList<TRecordedPage> pages = report.PreparePages();
        QCOMPARE(pages.size(), 1);
        QImage image(Units::ToScreen(report.PageSize()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPicture(0, 0, pages.first().Picture());
        painter.end();
        const int top = Units::ToScreen(std::nearbyintl(down));
        QCOMPARE(image.pixel(100, top), QColor(Qt::red).rgb());
        QVERIFY(image.pixel(100, top - 2) != QColor(Qt::red).rgb());
        QCOMPARE(log.last().Top, int(down));

        // The same on paper.
        const QString pdf = FDir.filePath("tall.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(96);
        printer.setFullPage(true);
        report.PrintTo(printer);
        QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", pdf, FDir.filePath("tall") });
        const QImage paper = QImage(FDir.filePath("tall.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(std::abs(paper.height() - image.height()) <= 1);
        QVERIFY(std::abs(qRed(paper.pixel(100, top + 1)) - 255) < 8 && qGreen(paper.pixel(100, top + 1)) < 8);
    }

    void pagesPastTheLimitsAreRefusedForEveryOutput_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("message");
        QTest::newRow("16,000 px long") << QList<double> { 100, 16000 * 254 / 96.0, 100, 2159, 100, 100, 0 }
                                        << "pages are from 5.0 to 3276.7 mm a side";
        QTest::newRow("zero wide") << QList<double> { 100, 2794, 100, 0, 100, 100, 0 } << "the page is 0.0 x 279.4 mm";
        QTest::newRow("negative") << QList<double> { 100, -2794, 100, 2159, 100, 100, 0 } << "the page is 215.9 x -279.4 mm";
        QTest::newRow("margins") << QList<double> { 1500, 2794, 1500, 2159, 100, 100, 0 } << "leave no room";
    }
    void pagesPastTheLimitsAreRefusedForEveryOutput()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, message);
        TQuickRep report;
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        std::copy(values.cbegin(), values.cend(), report.Page().Values.begin());
        QVERIFY_THROWS_EXCEPTION(EReportError, report.PreparePages());
        const QString pdf = FDir.filePath(QString("%1.pdf").arg(QTest::currentDataTag()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        try {
            report.PrintTo(printer);
            QFAIL("the PDF printed");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(log.isEmpty());
    }

    void thePdfPageIsThePageValues()
    {
        TQuickRep report;
        report.Page().PaperSize = A4; // the paper's name gives way to the values
        report.Page().Values = { 100, 2000, 100, 1000, 100, 100, 0 };
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        const QString pdf = FDir.filePath("values.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        report.PrintTo(printer);
        QProcess info;
        info.start("pdfinfo", { pdf });
        info.waitForFinished();
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        // 100 x 200 mm is 283.46 x 566.93 points, which the PDF rounds to whole points.
        QVERIFY2(text.contains(QRegularExpression("Page size:\\s+283(\\.\\d+)? x 56[67](\\.\\d+)? pts")), qPrintable(text));
    }
};

QTEST_MAIN(tst_Pagination)
#include "tst_pagination.moc"
