// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// TPainterGuard, a painter state saved for a scope.

#include <Skewline/PlatformExport.h>
#include <QPainter>

/// Keeps every translate, rotate and clip of a drawing step inside one save/restore pair.
class SKEWLINE_PLATFORM_EXPORT TPainterGuard {
public:
    /// Saves painter's state, to be restored when the guard goes.
    explicit TPainterGuard(QPainter& painter)
        : FPainter(painter)
    {
        FPainter.save();
    }
    ~TPainterGuard() { FPainter.restore(); }
    TPainterGuard(const TPainterGuard&) = delete;
    TPainterGuard& operator=(const TPainterGuard&) = delete;

private:
    QPainter& FPainter;
};
