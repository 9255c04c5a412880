// The demo's layouts compiled by uic: the generated setupUi builds each with its stored values.

#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include "ui_About.h"
#include "ui_Main.h"
#include "ui_Rpdemo.h"

#include "support/Warnings.h"

#include <QDialog>
#include <QTest>

#include <memory>

using namespace Platform;

class tst_Uic : public QObject {
    Q_OBJECT

    std::unique_ptr<TWarnings> FWarnings;

private slots:
    void init() { FWarnings = std::make_unique<TWarnings>(); }

    void cleanup()
    {
        FWarnings.reset();
        QCOMPARE(TWarnings::Caught(), QStringList());
    }

    void mainForm()
    {
        QDialog form;
        Ui::frmMain ui;
        ui.setupUi(&form);
        QCOMPARE(ui.DemoLabel->Escapement(), qint16(45));
        QCOMPARE(ui.DemoLabel->Caption(), QString("DemoSkewline"));
        QCOMPARE(ui.DemoLabel->Alignment(), taLeftJustify);
        QCOMPARE(ui.DemoLabel->Font()->Name(), QString("Arial"));
        QVERIFY(!ui.DemoLabel->Frame().DrawTop());
        QCOMPARE(ui.DemoLabel->geometry(), QRect(108, 41, 86, 86));
        QCOMPARE(double(ui.DemoLabel->SizeValue(TQRPrintable::szLeft)), 285.75);
        QCOMPARE(form.property("ActiveControl").toString(), QString("Edit2"));
        QVERIFY(!ui.Image1->pixmap().isNull());
    }

    void aboutBox()
    {
        QDialog form;
        Ui::frmAbout ui;
        ui.setupUi(&form);
        QCOMPARE(ui.ProductName->text(), QString("Skewline v1.0 for QuickReports"));
    }

    void report()
    {
        QDialog form;
        Ui::repDemo ui;
        ui.setupUi(&form);
        QCOMPARE(ui.DemoSkewline->Escapement(), qint16(45));
        QCOMPARE(ui.DemoSkewline->Caption(), QString("DemoSkewline"));
        QCOMPARE(ui.QuickRep1->ReportTitle(), QString("Skewline Demo Report"));
        QCOMPARE(ui.PageFooterBand1->BandType(), rbPageFooter);
        // The one size value between pixels, kept beside the geometry.
        QCOMPARE(double(ui.PageFooterBand1->SizeValue(TQRPrintable::szHeight)), 71.12);
        QCOMPARE(ui.QRLabel1->Caption(), QString("Fenwright's Skewline Demo Report"));
    }
};

QTEST_MAIN(tst_Uic)
#include "tst_uic.moc"
