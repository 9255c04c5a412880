#include "About.h"
#include "Main.h"
#include "Rpdemo.h"
#include "forms/Application.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class tst_Shell : public QObject {
    Q_OBJECT

private slots:
    void formsInOrderAndClosingEndsWithZero()
    {
        TApplication application;
        application.SetTitle("Fenwright's Skewline Demo");
        application.CreateForm(frmMain);
        application.CreateForm(repDemo);
        application.CreateForm(frmAbout);
        QCOMPARE(application.MainForm(), static_cast<QWidget*>(frmMain));
        QCOMPARE(QCoreApplication::applicationName(), QString("Fenwright's Skewline Demo"));
        QCOMPARE(frmMain->windowTitle(), QString("Fenwright's Skewline Demo"));

        bool onlyMainShown = false;
        QTimer::singleShot(0, [&] {
            onlyMainShown = frmMain->isVisible() && !repDemo->isVisible() && !frmAbout->isVisible();
            // The window's own close command, as the title bar gives it.
            frmMain->close();
        });
        QCOMPARE(application.Run(), 0);
        QVERIFY(onlyMainShown);
        frmMain = nullptr;
        repDemo = nullptr;
        frmAbout = nullptr;
    }

    void exitDemoEndsTheProgram()
    {
        TApplication application;
        application.CreateForm(frmMain);
        application.CreateForm(repDemo);
        application.CreateForm(frmAbout);
        QTimer::singleShot(0, [] { QTest::mouseClick(frmMain->BitBtn1, Qt::LeftButton); });
        QCOMPARE(application.Run(), 0);
    }

    void aboutBoxIsModalCentredAndReused()
    {
        TApplication application;
        application.CreateForm(frmMain);
        application.CreateForm(repDemo);
        application.CreateForm(frmAbout);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        TfrmAbout* first = frmAbout;
        QCOMPARE(frmAbout->windowTitle(), QString("About"));
        QCOMPARE(frmAbout->size(), QSize(297, 210));

        for (int round = 0; round < 2; ++round) {
            bool modal = false, centred = false, focused = false;
            QTimer::singleShot(50, [&] {
                modal = QApplication::activeModalWidget() == frmAbout;
                const QPoint screenCentre = frmAbout->screen()->availableGeometry().center();
                centred = (frmAbout->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
                focused = frmAbout->focusWidget() == frmAbout->OKButton;
                QTest::keyClick(frmAbout->focusWidget() ? frmAbout->focusWidget() : frmAbout, Qt::Key_Return);
            });
            QTest::mouseClick(frmMain->BitBtn3, Qt::LeftButton);
            QVERIFY2(modal, "the About box runs modally");
            QVERIFY2(centred, "centred on the screen");
            QVERIFY2(focused, "the focus starts on OK");
            QVERIFY2(!frmAbout->isVisible(), "Enter closed it");
            QCOMPARE(frmAbout, first);
        }
    }
};

QTEST_MAIN(tst_Shell)
#include "tst_shell.moc"
