// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The application object, TApplication.

#include <Skewline/FormsExport.h>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

/// The application object: its title, the forms it owns in creation order (the first is the main
/// form) and the message loop.
class SKEWLINE_FORMS_EXPORT TApplication {
public:
    /// Loads Qt's own translations of its dialogs and standard texts for the system's language.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    /// The application's title.
    QString Title() const { return FTitle; }
    /// Sets the application's title, which is also Qt's application name.
    void SetTitle(const QString& title);

    template <class T>
    /// Makes a form of class T, owned by the application, and sets reference to it; the first form made is the main form.
    void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        FForms.push_back(std::move(form));
    }
    /// The first form made; none before it.
    QWidget* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }

    /// Shows the main form and runs until it is closed; the exit code.
    int Run();

private:
    QString FTitle;
    std::vector<std::unique_ptr<QWidget>> FForms;
};
