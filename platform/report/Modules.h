// SPDX-License-Identifier: MIT
#pragma once

// Parts of the library that a call loads only when it needs them (SVG, reproducible PDFs,
// databases), so that what they link costs nothing to a program that never asks for them.

#include <QString>

class QLibrary;

// Loads `module`, once, from the file `fileName` beside this library, in the build as where it is
// installed; false with the loader's reason in `error`.
bool LoadModuleBeside(QLibrary& module, const QString& fileName, QString& error);
