// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// A form of the application built from its stored layout, TForm.

#include <Skewline/FormsExport.h>
#include <Skewline/Types.h>
#include <Skewline/forms/FormLoader.h>

#include <QDialog>

/// A form of the application: built from its stored layout, with the old form's frame, placement
/// and first focus. Shown modally through ShowModal; otherwise an ordinary window.
class SKEWLINE_FORMS_EXPORT TForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(Platform::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(Platform::TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(QString ActiveControl READ ActiveControlName WRITE SetActiveControlName)
    // The name of the form's handler for the OnShow signal.
    Q_PROPERTY(QString OnShow READ OnShowName WRITE SetOnShowName)

public:
    /// An empty, sizeable form at its designed place; a subclass builds it with LoadLayout().
    explicit TForm(QWidget* parent = nullptr);

    /// The form's frame: none, single, sizeable or a dialog's.
    Platform::TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    /// Sets the frame; a dialog's frame has a title and a close button only, and keeps its size.
    void SetBorderStyle(Platform::TFormBorderStyle style);
    /// Where the form shows: at its designed place, or in the middle of the screen.
    Platform::TPosition Position() const { return FPosition; }
    /// Sets Position().
    void SetPosition(Platform::TPosition position) { FPosition = position; }
    /// The object name of the control that has the focus when the form shows.
    QString ActiveControlName() const { return FActiveControl; }
    /// Sets ActiveControlName().
    void SetActiveControlName(const QString& name) { FActiveControl = name; }
    /// The name of the handler that the stored layout gives the form's OnShow signal.
    QString OnShowName() const { return FOnShow; }
    /// Names the handler of OnShow; wired as the layout loads.
    void SetOnShowName(const QString& name) { FOnShow = name; }

    /// Runs until the form is closed; gives the modal result.
    int ShowModal();

signals:
    /// Raised as the form is about to become visible.
    void OnShow();

protected:
    /// Builds the form from its stored layout and wires the events the layout names to the form's
    /// handlers of those names (its slots), as ConnectEvents does; a handler it lacks is refused.
    void LoadLayout(const QString& path, TFormLoader& loader);
    /// A component of the loaded layout by its name; a layout without it is refused.
    template <class T>
    T* Component(const char* name)
    {
        T* component = findChild<T*>(QLatin1String(name));
        if (!component)
            throw EFormError(QStringLiteral("%1: the layout has no %2 \"%3\"")
                                 .arg(FLayoutPath, QLatin1String(T::staticMetaObject.className()),
                                     QLatin1String(name))
                                 .toStdString());
        return component;
    }

    /// Centres the form when asked to, and focuses the active control.
    void showEvent(QShowEvent* event) override;
    /// Enter presses the focused button; a modal form closes with Escape and takes Enter for its default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CentreOnScreen();

    Platform::TFormBorderStyle FBorderStyle = Platform::bsSizeable;
    Platform::TPosition FPosition = Platform::poDesigned;
    QString FActiveControl;
    QString FOnShow;
    QString FLayoutPath;
    bool FModal = false;
};
