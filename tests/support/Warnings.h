// SPDX-License-Identifier: MIT
#pragma once

// The warnings Qt prints while a test holds the handler: a test that expects none compares them
// with an empty list.

#include <QStringList>
#include <QtGlobal>

class TWarnings {
public:
    TWarnings() { FPrevious = qInstallMessageHandler(Collect); Caught().clear(); }
    ~TWarnings() { qInstallMessageHandler(FPrevious); }
    TWarnings(const TWarnings&) = delete;
    TWarnings& operator=(const TWarnings&) = delete;

    // What was printed so far, warnings and worse.
    static QStringList& Caught()
    {
        static QStringList caught;
        return caught;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Caught().append(message);
    }

    QtMessageHandler FPrevious;
};
