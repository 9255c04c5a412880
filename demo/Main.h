// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/forms/Dialogs.h>
#include <Skewline/forms/Form.h>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TSkewline;

// The main window: one rotated label over a report grid, and the controls that edit it.
class TfrmMain : public TForm {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Image1;
    TSkewline* DemoLabel;
    QCheckBox* CheckBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    TColorDialog ColorDialog1;
    TFontDialog FontDialog1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QLabel* Label5;
    QLineEdit* Edit2;

    // The handlers the stored layout names, wired to their events as the layout loads.
public slots:
    void BitBtn1Click();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void lShow();
    void ComboBox1Change();
    void RadioButton2Click();
    void RadioButton1Click();
    void CheckBox1Click();
    void Edit2Change();
    void Edit1KeyPress(QChar& Key);
    void BitBtn2Click();
    void Edit1Exit();
    void BitBtn3Click();

private:
    void CenterDemoLabel();
    // Sets the typed angle; false when the text is no whole number.
    bool ApplyAngle();
};

extern TfrmMain* frmMain;
