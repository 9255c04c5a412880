// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/forms/Form.h>

// Declares a form with one button and the global pointer through which it is shown.
class QPushButton;

class TfrmAbout : public TForm {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QPushButton* OKButton;
};

extern TfrmAbout* frmAbout;
