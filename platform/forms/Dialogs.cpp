// SPDX-License-Identifier: MIT
#include <Skewline/forms/Dialogs.h>

#include <Skewline/graphics/Color.h>

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Platform;

bool TColorDialog::Execute(QWidget* parent)
{
    QColorDialog dialog(ColorToRGB(Color), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Color = RGBToColor(dialog.currentColor());
    return true;
}

namespace {

// Qt's font chooser, embedded in a dialog of ours. It is a dialog itself, which accepts and
// rejects on its own keys (Enter in its lists, Escape anywhere) and would hide, leaving the outer
// dialog empty: its results go to the outer dialog instead, and Enter in any of its boxes is OK.
class TFontChooser : public QFontDialog {
public:
    explicit TFontChooser(QDialog& outer)
        : QFontDialog(&outer)
        , FOuter(outer)
    {
        setWindowFlags(Qt::Widget);
    }
    void done(int result) override { FOuter.done(result); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
            FOuter.accept();
            return;
        }
        QFontDialog::keyPressEvent(event);
    }

private:
    QDialog& FOuter;
};

} // namespace

TFontDialog::TFontDialog() = default;

bool TFontDialog::Execute(QWidget* parent)
{
    // Qt's font chooser, with the colour choice that the old dialog offered beside the effects.
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Font"));
    auto* chooser = new TFontChooser(dialog);
    QFontDialog::FontDialogOptions options = QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog;
    if (Options.testFlag(TFontDialogOption::TrueTypeOnly))
        options |= QFontDialog::ScalableFonts;
    chooser->setOptions(options);
    // The dialog knows fonts by what the system draws: "Arial" is drawn in its metric twin, which
    // is what the dialog shows; the name stays the label's unless the user picks another family.
    QFont initial = FFont.ToQFont();
    const QString drawnFamily = QFontInfo(initial).family();
    initial.setFamily(drawnFamily);
    initial.setPointSize(std::max(1, FFont.Size()));
    chooser->setCurrentFont(initial);

    auto* colour = new QComboBox(&dialog);
    colour->setObjectName(QStringLiteral("FontColor"));
    const QMetaEnum colours = QMetaEnum::fromType<TColor>();
    for (int i = 0; i < colours.keyCount(); ++i) {
        const auto value = TColor(colours.value(i));
        if (quint32(value) & 0x80000000u)
            continue;
        QPixmap swatch(16, 12);
        swatch.fill(ColorToRGB(value));
        colour->addItem(QIcon(swatch), QString::fromLatin1(colours.key(i)).mid(2), int(value));
    }
    int current = colour->findData(int(FFont.Color()));
    if (current < 0) {
        colour->addItem(ColorToString(FFont.Color()), int(FFont.Color()));
        current = colour->count() - 1;
    }
    colour->setCurrentIndex(current);
    colour->setEnabled(Options.testFlag(TFontDialogOption::Effects));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Enter outside the chooser, on the colour box, is OK as well.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(QObject::tr("Colour:"), colour);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(chooser);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = chooser->currentFont();
    int size = chosen.pointSize();
    if (MinFontSize > 0)
        size = std::max(size, MinFontSize);
    if (MaxFontSize > 0)
        size = std::min(size, MaxFontSize);
    if (chosen.family() != drawnFamily)
        FFont.SetName(chosen.family());
    FFont.SetSize(size);
    TFontStyles style;
    style.setFlag(fsBold, chosen.bold());
    style.setFlag(fsItalic, chosen.italic());
    style.setFlag(fsUnderline, chosen.underline());
    style.setFlag(fsStrikeOut, chosen.strikeOut());
    FFont.SetStyle(style);
    FFont.SetColor(TColor(colour->currentData().toInt()));
    return true;
}
