// SPDX-License-Identifier: MIT
#include <Skewline/forms/Form.h>

#include <Skewline/controls/Events.h>

#include <QGuiApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QTimer>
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
    if (const QStringList problems = ConnectEvents(*this); !problems.isEmpty())
        throw EFormError(QStringLiteral("%1: %2").arg(path, problems.first()).toStdString());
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
    // Shown by the program, not brought back by the window system.
    if (!event->spontaneous())
        emit OnShow();
    QDialog::showEvent(event);
    if (FPosition == poScreenCenter) {
        CentreOnScreen();
        // On a first showing the window manager adds the frame only after this: centred again once
        // the frame is known, so that the whole window, frame included, stands in the middle.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                CentreOnScreen();
        });
    }
    if (!FActiveControl.isEmpty()) {
        if (QWidget* control = findChild<QWidget*>(FActiveControl))
            control->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm::CentreOnScreen()
{
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter presses the focused button, as on any desktop.
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled()) {
            button->animateClick();
            return;
        }
    }
    // A modal form closes with Escape and takes Enter for its default button; a form of its own
    // window keeps both keys for its controls.
    if (FModal)
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}
