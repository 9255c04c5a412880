// SPDX-License-Identifier: MIT
#include "About.h"
#include "Main.h"
#include "Rpdemo.h"
#include <Skewline/forms/Application.h>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

// Starts Qt, creates the three forms and runs the application, returning its exit code. All the
// forms exist before Run(), because the main window's buttons use the other two through their
// globals. An EFormError ends the program with code 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/MAINICON.png")));
    try {
        TApplication application;
        application.SetTitle(QStringLiteral("Fenwright's Skewline Demo"));
        application.CreateForm(frmMain);
        application.CreateForm(repDemo);
        application.CreateForm(frmAbout);
        return application.Run();
    } catch (const EFormError& error) {
        // Written to stderr as well, so the reason also reaches a terminal or log.
        std::fprintf(stderr, "skewline-demo: %s\n", error.what());
        QMessageBox::critical(nullptr, QStringLiteral("Fenwright's Skewline Demo"), QString::fromUtf8(error.what()));
        return 1;
    }
}
