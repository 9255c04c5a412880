#pragma once

#include <Skewline/PlatformExport.h>
#include <QPainter>

/// Keeps every translate, rotate and clip of a drawing step inside one save/restore pair.
class SKEWLINE_PLATFORM_EXPORT TPainterGuard {
public:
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
