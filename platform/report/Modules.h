// SPDX-License-Identifier: MIT
#pragma once

// Parts of the library that a call loads only when it needs them (SVG, reproducible PDFs,
// databases, the render tool's layouts), so that what they link costs nothing to a program that
// never asks for them. They live in a folder of their own beside the library,
// skewline/modules/INTERFACE, and each says which interface it was built for: a module from
// another build, whose functions may take other arguments, is refused before any is called.

#include <Skewline/PlatformExport.h>

#include <QString>
#include <QStringList>

class QLibrary;

#ifndef SKEWLINE_MODULE_INTERFACE
#error "SKEWLINE_MODULE_INTERFACE is set by the build (cmake/SkewlineModules.cmake)"
#endif

// The function every module exports, giving the interface it was built for.
inline constexpr char ModuleInterfaceName[] = "SkewlineModuleInterface";
using TModuleInterfaceFunction = int (*)();

// The one line each module's source holds, which makes it a module of this interface.
#define SKEWLINE_MODULE_INTERFACE_FUNCTION                                                                    \
    extern "C" Q_DECL_EXPORT int SkewlineModuleInterface() { return SKEWLINE_MODULE_INTERFACE; }

// The interface this library's modules must have been built for.
SKEWLINE_PLATFORM_EXPORT int ModuleInterface();

// The folder this library loads its modules from: skewline/modules/INTERFACE beside the library,
// in the build as where it is installed.
SKEWLINE_PLATFORM_EXPORT QString ModuleFolder();

// Loads `module`, once, from the file `fileName` in the first of `folders` that holds it (the
// last is tried even when it does not, for the loader's own reason); false with the reason in
// `error`, one line naming the file, when it cannot be loaded or was built for another interface.
SKEWLINE_PLATFORM_EXPORT bool LoadModule(
    QLibrary& module, const QString& fileName, const QStringList& folders, QString& error);

// LoadModule from the library's module folder.
SKEWLINE_PLATFORM_EXPORT bool LoadModuleBeside(QLibrary& module, const QString& fileName, QString& error);
