// SPDX-License-Identifier: MIT
#include "Rpdemo.h"

#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

// Builds the report form from its stored layout and looks up its parts by name, so that other code
// can reach them as fields. The main window fills DemoSkewline and resizes ChildBand1 before each
// preview.
TrepDemo* repDemo = nullptr;

TrepDemo::TrepDemo(QWidget* parent)
    : TForm(parent)
{
    TFormLoader loader;
    // Registered before loading, so that the layout's TSkewline can be made.
    loader.RegisterClass<TSkewline>();
    LoadLayout(QStringLiteral(":/resources/Rpdemo.ui"), loader);
    // The names must match those in the layout, and each lookup has to follow LoadLayout().
    QuickRep1 = Component<TQuickRep>("QuickRep1");
    PageHeaderBand1 = Component<TQRBand>("PageHeaderBand1");
    QRLabel1 = Component<TQRLabel>("QRLabel1");
    PageFooterBand1 = Component<TQRBand>("PageFooterBand1");
    QRLabel2 = Component<TQRLabel>("QRLabel2");
    QRLabel3 = Component<TQRLabel>("QRLabel3");
    QRMemo1 = Component<TQRMemo>("QRMemo1");
    ChildBand1 = Component<TQRChildBand>("ChildBand1");
    DemoSkewline = Component<TSkewline>("DemoSkewline");
    ChildBand2 = Component<TQRChildBand>("ChildBand2");
    QRMemo2 = Component<TQRMemo>("QRMemo2");
    QRLabel4 = Component<TQRLabel>("QRLabel4");
    QRLabel5 = Component<TQRLabel>("QRLabel5");
    QRMemo3 = Component<TQRMemo>("QRMemo3");
    QRLabel6 = Component<TQRLabel>("QRLabel6");
    QRMemo4 = Component<TQRMemo>("QRMemo4");
}
