#include "Application.h"

#include <QApplication>

TApplication::~TApplication()
{
    while (!FForms.empty())
        FForms.pop_back();
}

void TApplication::SetTitle(const QString& title)
{
    FTitle = title;
    QCoreApplication::setApplicationName(title);
}

int TApplication::Run()
{
    QWidget* main = MainForm();
    if (!main)
        return 0;
    // Closing the main form ends the program, whatever other windows are open.
    main->setAttribute(Qt::WA_QuitOnClose, true);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    for (const auto& form : FForms) {
        if (form.get() != main)
            form->setAttribute(Qt::WA_QuitOnClose, false);
    }
    main->show();
    QApplication::exec();
    return 0;
}
