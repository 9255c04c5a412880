#include "About.h"

#include "forms/Glyph.h"

#include <QPushButton>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent)
    : TForm(parent)
{
    TFormLoader loader;
    LoadLayout(QStringLiteral(":/resources/About.ui"), loader);
    OKButton = Component<QPushButton>("OKButton");
    SetGlyph(OKButton, QStringLiteral(":/resources/ok.bmp"), 1);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
