// SPDX-License-Identifier: MIT
#include "About.h"
#include "Main.h"
#include "Rpdemo.h"
#include <Skewline/forms/Application.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Drives the demo's forms through TApplication, from start to end of program. A call that runs an
// event loop, Run() or a click that opens the modal box, holds the test until that loop ends, so a
// timer is queued beforehand to act from inside it. What the timer sees goes into local flags,
// checked after the call returns. The form pointers are globals shared by the tests, so the four
// tests that use forms pass them to CreateForm again first, with frmMain leading.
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
        // The first form created is the main form, so the order of the CreateForm calls matters.
        QCOMPARE(application.MainForm(), static_cast<QWidget*>(frmMain));
        QCOMPARE(QCoreApplication::applicationName(), QString("Fenwright's Skewline Demo"));
        QCOMPARE(frmMain->windowTitle(), QString("Fenwright's Skewline Demo"));

        // Checked after Run(): a failing QVERIFY inside the lambda would leave the lambda alone
        // and the test would go on.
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
        // Shown by hand, since Run() is not called in this test.
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        TfrmAbout* first = frmAbout;
        QCOMPARE(frmAbout->windowTitle(), QString("About"));
        QCOMPARE(frmAbout->size(), QSize(297, 210));

        // The second round shows that a closed box opens again as the same object, with the focus
        // back on OK.
        for (int round = 0; round < 2; ++round) {
            bool modal = false, centred = false, focused = false;
            // Queued before the click, which returns once the modal box has closed.
            QTimer::singleShot(50, [&] {
                modal = QApplication::activeModalWidget() == frmAbout;
                const QPoint screenCentre = frmAbout->screen()->availableGeometry().center();
                // Integer centres may be off by rounding: one pixel each way adds up to 2 and
                // passes, 2 and 1 make 3 and fail.
                centred = (frmAbout->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
                focused = frmAbout->focusWidget() == frmAbout->OKButton;
                // Without a focus widget the key goes to the form itself, so there is a valid
                // target even when the focus check is about to fail.
                QTest::keyClick(frmAbout->focusWidget() ? frmAbout->focusWidget() : frmAbout, Qt::Key_Return);
            });
            QTest::mouseClick(frmMain->BitBtn3, Qt::LeftButton);
            QVERIFY2(modal, "the About box runs modally");
            QVERIFY2(centred, "centred on the screen");
            QVERIFY2(focused, "the focus starts on OK");
            QVERIFY2(!frmAbout->isVisible(), "Enter closed it");
            QCOMPARE(frmAbout, first);
        }
        // Escape closes it too.
        QTimer::singleShot(50, [] { QTest::keyClick(frmAbout, Qt::Key_Escape); });
        QTest::mouseClick(frmMain->BitBtn3, Qt::LeftButton);
        QVERIFY(!frmAbout->isVisible());
    }

    void closingTheMainFormEndsWithPreviewsOpen()
    {
        TApplication application;
        application.CreateForm(frmMain);
        application.CreateForm(repDemo);
        application.CreateForm(frmAbout);
        bool previewOpen = false, failsafe = false;
        QTimer::singleShot(0, [] { QTest::mouseClick(frmMain->BitBtn2, Qt::LeftButton); });
        // Once the preview is up, the main form's own close command.
        auto* check = new QTimer(qApp);
        check->setInterval(20);
        QObject::connect(check, &QTimer::timeout, [&, check] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->inherits("TQRStandardPreview") && window->isVisible()) {
                    previewOpen = true;
                    // Stopped before the close, so that a later tick does not close the form
                    // again.
                    check->stop();
                    frmMain->close();
                    return;
                }
        });
        check->start();
        // Should the program keep running, the previews are closed by hand after a while.
        QTimer::singleShot(15000, [&] {
            // Closing the windows by hand may also let Run() return 0, so this flag tells the two
            // endings apart.
            failsafe = true;
            for (QWidget* window : QApplication::topLevelWidgets())
                window->close();
        });
        QCOMPARE(application.Run(), 0);
        // Its parent qApp outlives the test, while its lambda refers to the test's locals.
        delete check;
        QVERIFY(previewOpen);
        QVERIFY2(!failsafe, "closing the main form ended the program while its preview was open");
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }

    void qtsOwnTextsInTheUsersLanguage()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
            QSKIP("Qt's translations are not installed (Debian package qt6-translations-l10n)");
        // As under LANG=de_DE.UTF-8.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Made after the default locale is set and before the buttons, whose text is expected in
        // German from the start. The locale stays set for the process, so a test added below would
        // run under it.
        TApplication application;
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen"));
    }
};

QTEST_MAIN(tst_Shell)
#include "tst_shell.moc"
