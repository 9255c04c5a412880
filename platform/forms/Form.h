#pragma once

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

public:
    explicit TForm(QWidget* parent = nullptr);

    Platform::TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(Platform::TFormBorderStyle style);
    Platform::TPosition Position() const { return FPosition; }
    void SetPosition(Platform::TPosition position) { FPosition = position; }
    QString ActiveControlName() const { return FActiveControl; }
    void SetActiveControlName(const QString& name) { FActiveControl = name; }

    /// Runs until the form is closed; gives the modal result.
    int ShowModal();

protected:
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

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CentreOnScreen();

    Platform::TFormBorderStyle FBorderStyle = Platform::bsSizeable;
    Platform::TPosition FPosition = Platform::poDesigned;
    QString FActiveControl;
    QString FLayoutPath;
    bool FModal = false;
};
