// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/forms/Form.h>

// Declares the form behind the report preview, with public pointers to the parts its constructor
// looks up in the layout.
class TQRBand;
class TQRChildBand;
class TQRLabel;
class TQRMemo;
class TQuickRep;
class TSkewline;

// The hidden form that hosts the demo report.
class TrepDemo : public TForm {
    Q_OBJECT

public:
    explicit TrepDemo(QWidget* parent = nullptr);

    TQuickRep* QuickRep1;
    TQRBand* PageHeaderBand1;
    TQRLabel* QRLabel1;
    TQRBand* PageFooterBand1;
    TQRLabel* QRLabel2;
    TQRLabel* QRLabel3;
    TQRMemo* QRMemo1;
    // Takes the height of DemoSkewline before each preview.
    TQRChildBand* ChildBand1;
    // Receives the main window's label settings, so its layout values last only until the first
    // preview.
    TSkewline* DemoSkewline;
    TQRChildBand* ChildBand2;
    TQRMemo* QRMemo2;
    TQRLabel* QRLabel4;
    TQRLabel* QRLabel5;
    TQRMemo* QRMemo3;
    TQRLabel* QRLabel6;
    TQRMemo* QRMemo4;
};

extern TrepDemo* repDemo;
