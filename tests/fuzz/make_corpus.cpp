// SPDX-License-Identifier: MIT
// Writes a few valid page files for the fuzzer to start from.

#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QDir>

using namespace Platform;

// Prepares a one-band report with a framed, captioned TSkewline at angles 0, 45 and 300, saved as
// seed0.qrp, seed45.qrp and seed300.qrp in the folder given as the only argument.
int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QDir().mkpath(argv[1]);
    for (int angle : { 0, 45, 300 }) {
        TQuickRep report;
        auto* band = new TQRBand(&report);
        band->SetBandType(rbPageHeader);
        band->SetBounds(58, 58, 710, 200);
        auto* label = new TSkewline(band);
        label->SetCaption("Fuzz & seed");
        label->SetEscapement(qint16(angle));
        label->Frame().SetDrawTop(true);
        WritePageFile(QDir(argv[1]).filePath(QString("seed%1.qrp").arg(angle)),
            { "Seed", report.PageSize(), report.PreparePages() });
    }
    return 0;
}
