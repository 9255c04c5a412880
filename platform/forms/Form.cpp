#include "Form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

using namespace Platform;

TForm::TForm(QWidget* parent)
    : QDialog(parent)
{
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    FBorderStyle = style;
    if (style == bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    }
}

void TForm::LoadLayout(const QString& path, TFormLoader& loader)
{
    FLayoutPath = path;
    loader.Load(path, this);
    if (FBorderStyle == bsDialog)
        setFixedSize(size());
}

int TForm::ShowModal()
{
    FModal = true;
    const int result = exec();
    FModal = false;
    return result;
}

void TForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FPosition == poScreenCenter) {
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    if (!FActiveControl.isEmpty()) {
        if (QWidget* control = findChild<QWidget*>(FActiveControl))
            control->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button only in a modal form; Escape closes nothing.
    if (FModal && event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}
