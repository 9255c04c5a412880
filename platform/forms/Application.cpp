// SPDX-License-Identifier: MIT
#include <Skewline/forms/Application.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Owns the program's forms and runs the event loop around the first of them. A QApplication must
// exist already, since construction hangs Qt's translator on qApp. Forms are to be made before
// Run, which returns 0 at once without one and otherwise blocks until the loop quits.
TApplication::TApplication()
{
    auto* toolkit = new QTranslator(qApp);
    if (toolkit->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkit);
    else
        delete toolkit;
}

TApplication::~TApplication()
{
    // The last made goes first, so the main form outlives the others; clearing the vector would
    // not promise that order.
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
    // An open secondary form must not count as a last window, or lastWindowClosed would wait for
    // it.
    for (const auto& form : FForms) {
        if (form.get() != main)
            form->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // Closing it also closes the other windows, whose own loops would keep the program running.
    struct TCloseWatch : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close) {
                // The main form is left out because it is already closing.
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window != watched && window->isVisible())
                        window->close();
                QCoreApplication::quit();
            }
            return QObject::eventFilter(watched, event);
        }
    } watch;
    main->installEventFilter(&watch);
    main->show();
    QApplication::exec();
    main->removeEventFilter(&watch);
    return 0;
}
