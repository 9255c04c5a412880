// SPDX-License-Identifier: MIT
#include "FormatsModule.h"

#include "../Modules.h"

#include <QLibrary>

// Finds a function of the formats module by name, loading the module when first needed; on failure
// it returns null with the reason in `error`, which FormatsFunction throws.
QFunctionPointer ResolveFormatsFunction(const char* name, const char* what, QString& error)
{
    // Static, so that one library handle serves all calls.
    static QLibrary module;
    QString reason;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-formats.so"), reason)) {
        error = QStringLiteral(
            "SVG output and reproducible PDFs need the module skewline-formats.so beside the "
            "Skewline library: %1")
                    .arg(reason);
        return nullptr;
    }
    const QFunctionPointer function = module.resolve(name);
    if (!function)
        error = QStringLiteral("%1 is not in this build: skewline-formats.so was built without it")
                    .arg(QLatin1String(what));
    return function;
}
