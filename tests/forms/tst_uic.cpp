// SPDX-License-Identifier: MIT
// The demo's layouts compiled by uic: the generated setupUi builds each with its stored values.

#include <Skewline/Skewline.h>
#include <Skewline/controls/Events.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include "ui_About.h"
#include "ui_Main.h"
#include "ui_Rpdemo.h"

#include "support/Warnings.h"

#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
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

    // The old screen font the layouts name is drawn in a face of its widths once the program has
    // called SubstituteFonts, as the form loader does; without it Qt picks a wider one, which cuts
    // the texts of the designed boxes.
    void fontSubstitution()
    {
        const auto advance = [] {
            QDialog form;
            Ui::frmMain ui;
            ui.setupUi(&form);
            return std::pair(QFontInfo(ui.Label2->font()).family(), QFontMetrics(ui.Label2->font()).horizontalAdvance("Escapement:"));
        };
        QFont::removeSubstitutions("MS Sans Serif");
        const auto [otherFamily, otherWidth] = advance();
        SubstituteFonts();
        const auto [family, width] = advance();
        QCOMPARE(family, QString("Liberation Sans"));
        QVERIFY2(otherFamily != family && width < otherWidth,
            qPrintable(QStringLiteral("%1 draws it %2 px wide, %3 %4 px").arg(family).arg(width).arg(otherFamily).arg(otherWidth)));
    }

    // uic's code keeps the handlers' names the layout gives the events, for ConnectEvents to wire
    // to a form class's slots; a plain dialog has none of them.
    void eventNames()
    {
        QDialog form;
        Ui::frmMain ui;
        ui.setupUi(&form);
        QCOMPARE(ui.BitBtn1->property("OnClick").toString(), QString("BitBtn1Click"));
        QCOMPARE(form.property("OnShow").toString(), QString("lShow"));
        const QStringList problems = ConnectEvents(form);
        QVERIFY2(std::any_of(problems.cbegin(), problems.cend(),
                     [](const QString& p) { return p.startsWith("BitBtn1.OnClick: the form has no handler \"BitBtn1Click\""); }),
            qPrintable(problems.join('\n')));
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
