// SPDX-License-Identifier: MIT
#include "About.h"

#include <Skewline/forms/Glyph.h>

#include <QLabel>
#include <QPushButton>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent)
    : TForm(parent)
{
    TFormLoader loader;
    LoadLayout(QStringLiteral(":/resources/About.ui"), loader);
    OKButton = Component<QPushButton>("OKButton");
    // Each label sizes itself to its text and stands centred in the panel.
    const QWidget* panel = Component<QWidget>("Panel1");
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        label->adjustSize();
        // Needs the width adjustSize() has just set: a 101-pixel label in a 300-pixel panel goes
        // to x = 99.
        label->move((panel->width() - label->width()) / 2, label->y());
    }
    SetGlyph(OKButton, QStringLiteral(":/resources/ok.bmp"), 1);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
