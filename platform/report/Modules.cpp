// SPDX-License-Identifier: MIT
#include "Modules.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

// Finds a module's file, loads it and keeps it only if the interface number it reports equals the
// one compiled in here. LoadModuleBeside() passes the single folder from ModuleFolder() to
// LoadModule(), which does the search and the check.
int ModuleInterface() { return SKEWLINE_MODULE_INTERFACE; }

QString ModuleFolder()
{
    Dl_info self {};
    // Looking up this function's own address gives the path of the binary that holds it, not that
    // of the running program.
    dladdr(reinterpret_cast<void*>(&ModuleFolder), &self);
    return QDir(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath())
        .filePath(QStringLiteral("skewline/modules/%1").arg(SKEWLINE_MODULE_INTERFACE));
}

bool LoadModule(QLibrary& module, const QString& fileName, const QStringList& folders, QString& error)
{
    if (module.isLoaded())
        return true;
    for (qsizetype k = 0; k < folders.size(); ++k) {
        const QString path = QDir(folders[k]).filePath(fileName);
        // Only a missing file moves the search on; one that is found but fails to load or is
        // refused ends it.
        if (k + 1 < folders.size() && !QFileInfo::exists(path))
            continue;
        module.setFileName(path);
        if (!module.load()) {
            error = module.errorString();
            return false;
        }
        const auto builtFor = reinterpret_cast<TModuleInterfaceFunction>(module.resolve(ModuleInterfaceName));
        if (builtFor && builtFor() == SKEWLINE_MODULE_INTERFACE)
            return true;
        error = builtFor ? QStringLiteral("%1 is from another build of Skewline: it has the module interface %2, "
                                           "and this library takes %3")
                                .arg(path)
                                .arg(builtFor())
                                .arg(SKEWLINE_MODULE_INTERFACE)
                          : QStringLiteral("%1 is not a Skewline module: it has no %2")
                                .arg(path, QLatin1String(ModuleInterfaceName));
        // The message is built before unloading, since builtFor() is code inside the module.
        module.unload();
        return false;
    }
    error = QStringLiteral("no folder to look for %1 in").arg(fileName);
    return false;
}

bool LoadModuleBeside(QLibrary& module, const QString& fileName, QString& error)
{
    return LoadModule(module, fileName, { ModuleFolder() }, error);
}
