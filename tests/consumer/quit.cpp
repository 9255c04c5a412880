// SPDX-License-Identifier: MIT
// Linked into the README's window programs by their test: once the program's event loop runs, its
// window is up and the program ends, so that the test reads what it printed.

#include <QCoreApplication>
#include <QTimer>

namespace {

void QuitOnceRunning()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(QuitOnceRunning)
