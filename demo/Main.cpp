// SPDX-License-Identifier: MIT
#include "Main.h"

#include "About.h"
#include "Rpdemo.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/forms/Glyph.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Platform;

// Loads the main window from its stored layout and applies each edit straight to DemoLabel, which
// therefore holds the whole state: caption, angle, font, colour, alignment and size. Changes of
// caption, angle or font centre the label in the panel again. For a preview, that state is copied
// onto the report's own label in repDemo. That form and frmAbout are reached through globals, so
// both must exist before their buttons are clicked.
TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(QWidget* parent)
    : TForm(parent)
{
    TFormLoader loader;
    // The loader has to know TSkewline before it reads a layout that holds one.
    loader.RegisterClass<TSkewline>();
    LoadLayout(QStringLiteral(":/resources/Main.ui"), loader);

    Panel1 = Component<QFrame>("Panel1");
    Label1 = Component<QLabel>("Label1");
    BitBtn1 = Component<QPushButton>("BitBtn1");
    GroupBox1 = Component<QGroupBox>("GroupBox1");
    Label2 = Component<QLabel>("Label2");
    Label3 = Component<QLabel>("Label3");
    Label4 = Component<QLabel>("Label4");
    Image1 = Component<QLabel>("Image1");
    DemoLabel = Component<TSkewline>("DemoLabel");
    CheckBox1 = Component<QCheckBox>("CheckBox1");
    RadioButton1 = Component<QRadioButton>("RadioButton1");
    RadioButton2 = Component<QRadioButton>("RadioButton2");
    Edit1 = Component<QLineEdit>("Edit1");
    ComboBox1 = Component<QComboBox>("ComboBox1");
    BitBtn2 = Component<QPushButton>("BitBtn2");
    BitBtn3 = Component<QPushButton>("BitBtn3");
    BitBtn4 = Component<QPushButton>("BitBtn4");
    BitBtn5 = Component<QPushButton>("BitBtn5");
    Label5 = Component<QLabel>("Label5");
    Edit2 = Component<QLineEdit>("Edit2");

    // These labels size themselves to their text.
    for (QLabel* label : { Label1, Label3, Label4, Label5 })
        label->adjustSize();
    SetGlyph(BitBtn1, QStringLiteral(":/resources/door.bmp"), 2);
    SetGlyph(BitBtn2, QStringLiteral(":/resources/preview.bmp"), 1);
    SetGlyph(BitBtn3, QStringLiteral(":/resources/about.bmp"), 1);
    SetGlyph(BitBtn4, QStringLiteral(":/resources/crayons.bmp"), 1);
    SetGlyph(BitBtn5, QStringLiteral(":/resources/letters.bmp"), 2);
    FontDialog1.Options = TFontDialogOption::TrueTypeOnly | TFontDialogOption::Effects;
}

void TfrmMain::CenterDemoLabel()
{
    // A label 100 wide in a panel 300 wide goes to 150 - 50 = 100. One wider than the panel gets a
    // negative left and overhangs both sides; one stretched to the panel stays at 0.
    DemoLabel->SetLeft(Panel1->width() / 2 - DemoLabel->Width() / 2);
    DemoLabel->SetTop(Panel1->height() / 2 - DemoLabel->Height() / 2);
}

bool TfrmMain::ApplyAngle()
{
    bool ok = false;
    // toInt() also fails on a number too large for an int; the label then keeps its angle.
    const int typed = Edit1->text().toInt(&ok);
    if (!ok)
        return false;
    // The label takes any whole number and brings it into a turn itself; 360 stays a full turn.
    DemoLabel->SetEscapement(typed);
    // The label takes its new size as it paints; it paints now, so that it is centred on that size.
    // Only the label: spinning the event loop here would run the click that moved the focus out
    // of the box before its press had been dealt with, and lose it.
    DemoLabel->Update();
    CenterDemoLabel();
    return true;
}

void TfrmMain::lShow()
{
    Edit1->setText(QString::number(DemoLabel->Escapement()));
    Edit2->setText(DemoLabel->Caption());
    ComboBox1->setCurrentIndex(0);
    RadioButton1->setChecked(true);
}

void TfrmMain::Edit2Change()
{
    DemoLabel->SetCaption(Edit2->text());
    CenterDemoLabel();
}

void TfrmMain::Edit1KeyPress(QChar& Key)
{
    // 13 is the carriage return, which the Enter key gives.
    if (Key != QChar(13))
        return;
    // Selecting the accepted angle lets the next typing replace it; a rejected text is left as
    // typed.
    if (!Edit1->text().isEmpty() && ApplyAngle())
        Edit1->selectAll();
    // Key is a reference, so clearing it takes Enter away from the caller, whether or not the
    // angle was accepted.
    Key = QChar();
}

void TfrmMain::Edit1Exit()
{
    if (!Edit1->text().isEmpty())
        ApplyAngle();
}

void TfrmMain::ComboBox1Change()
{
    const int index = ComboBox1->currentIndex();
    // Index 0 leaves the size mode alone; the others first fix the label's size, since alignment
    // shows only in a box wider than its text.
    if (index != 0) {
        RadioButton2->setChecked(true);
        // setChecked() does not emit clicked(), so the handler is called directly.
        RadioButton2Click();
    }
    // The index is cast as it is, so the box's items must stand in the order of TAlignment.
    DemoLabel->SetAlignment(TAlignment(index));
}

void TfrmMain::RadioButton2Click() { DemoLabel->SetAutoSize(false); }

void TfrmMain::RadioButton1Click()
{
    DemoLabel->SetAutoSize(true);
    CheckBox1->setChecked(false);
    CenterDemoLabel();
}

void TfrmMain::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        RadioButton2->setChecked(true);
        RadioButton2Click();
        // With auto-size now off, the label can take the panel's full size instead of its text's.
        DemoLabel->SetLeft(0);
        DemoLabel->SetTop(0);
        DemoLabel->SetWidth(Panel1->width());
        DemoLabel->SetHeight(Panel1->height());
    } else {
        RadioButton1->setChecked(true);
        RadioButton1Click();
    }
}

void TfrmMain::SpeedButton2Click()
{
    // The dialog starts from the label's present colour, and cancelling it changes nothing.
    ColorDialog1.Color = DemoLabel->Color();
    if (ColorDialog1.Execute(this))
        DemoLabel->SetColor(ColorDialog1.Color);
}

void TfrmMain::SpeedButton1Click()
{
    FontDialog1.Font().Assign(*DemoLabel->Font());
    if (FontDialog1.Execute(this)) {
        DemoLabel->SetFont(FontDialog1.Font());
        // The label takes its new size as it paints, so pending events run before it is centred;
        // otherwise the old size would be used.
        QCoreApplication::processEvents();
        CenterDemoLabel();
    }
}

void TfrmMain::BitBtn1Click() { close(); }

void TfrmMain::BitBtn3Click() { frmAbout->ShowModal(); }

void TfrmMain::BitBtn2Click()
{
    TSkewline* S = repDemo->DemoSkewline;
    TSkewline* D = DemoLabel;
    S->SetAlignment(D->Alignment());
    S->SetAutoSize(D->AutoSize());
    S->SetCaption(D->Caption());
    S->SetFont(*D->Font());
    S->SetColor(D->Color());
    S->SetEscapement(D->Escapement());
    // The size follows the caption, font and angle, so that the copy ends with the box shown in
    // the window.
    S->SetWidth(D->Width());
    S->SetHeight(D->Height());
    S->SetTop(0);
    // Uses the width just copied: in a band 700 wide, a label 100 wide goes to 350 - 50 - 10 =
    // 290.
    S->SetLeft(repDemo->ChildBand1->Width() / 2 - S->Width() / 2 - 10);
    // With its top at 0, the label exactly fills the band's height.
    repDemo->ChildBand1->SetHeight(S->Height());
    repDemo->QuickRep1->Preview();
    Edit2->setFocus();
}
