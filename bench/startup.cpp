// SPDX-License-Identifier: MIT
// Start-up as a whole process, timed from outside: the demo's way to its first painted main
// window, or, given "plain", the same main form built by uic's code on a bare QDialog, as a Qt
// program without our shell would show it. Either quits once the window has painted.

#include "About.h"
#include "Main.h"
#include "Rpdemo.h"
#include <Skewline/forms/Application.h>
#include "ui_Main.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstring>

namespace {

struct TFirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFirstPaint firstPaint;
    if (argc > 1 && std::strcmp(argv[1], "plain") == 0) {
        QDialog form;
        Ui::frmMain ui;
        ui.setupUi(&form);
        form.installEventFilter(&firstPaint);
        form.show();
        return app.exec();
    }
    TApplication application;
    application.SetTitle(QStringLiteral("Fenwright's Skewline Demo"));
    application.CreateForm(frmMain);
    application.CreateForm(repDemo);
    application.CreateForm(frmAbout);
    frmMain->installEventFilter(&firstPaint);
    return application.Run();
}
