// SPDX-License-Identifier: MIT
#include "Modules.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

bool LoadModuleBeside(QLibrary& module, const QString& fileName, QString& error)
{
    if (module.isLoaded())
        return true;
    Dl_info self {};
    dladdr(reinterpret_cast<void*>(&LoadModuleBeside), &self);
    const QString folder = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath();
    module.setFileName(QDir(folder).filePath(fileName));
    if (module.load())
        return true;
    error = module.errorString();
    return false;
}
