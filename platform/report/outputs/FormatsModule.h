// SPDX-License-Identifier: MIT
#pragma once

// The formats module (SVG drawings, PDF dates rewritten), loaded by the first call that needs it.

#include "../formats/Formats.h"

#include <QString>

#include <string>

// The module's function `name`, or null with the reason in `error`; `what` names the function for
// a user when this build has it not.
QFunctionPointer ResolveFormatsFunction(const char* name, const char* what, QString& error);

// The same, throwing TError with the reason.
template <class TFunction, class TError> TFunction FormatsFunction(const char* name, const char* what)
{
    QString error;
    const QFunctionPointer function = ResolveFormatsFunction(name, what, error);
    if (!function)
        throw TError(error.toStdString());
    return reinterpret_cast<TFunction>(function);
}
