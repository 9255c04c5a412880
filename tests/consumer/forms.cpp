// SPDX-License-Identifier: MIT
// The demo's layouts compiled by uic in somebody else's project, against the headers it found.
// Exit code 0 when setupUi gives each rotated label its stored angle and caption.

#include "ui_Main.h"
#include "ui_Rpdemo.h"
#include "ui_About.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog main, report, about;
    Ui::frmMain mainUi;
    mainUi.setupUi(&main);
    Ui::repDemo reportUi;
    reportUi.setupUi(&report);
    Ui::frmAbout aboutUi;
    aboutUi.setupUi(&about);
    const TSkewline* labels[] = { mainUi.DemoLabel, reportUi.DemoSkewline };
    bool stored = true;
    for (const TSkewline* label : labels) {
        std::printf("%s: %d degrees, \"%s\"\n", qPrintable(label->objectName()), label->Escapement(),
            qPrintable(label->Caption()));
        stored = stored && label->Escapement() == 45 && label->Caption() == QLatin1String("DemoSkewline");
    }
    return stored ? 0 : 1;
}
