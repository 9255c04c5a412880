#pragma once

#include "../graphics/Canvas.h"

// Where a report's pages go and how report units become that destination's device pixels.
class TQRPrinter {
public:
    enum TDestination { qrdMetafile, qrdPrinter };

    TDestination Destination() const { return FDestination; }
    void SetDestination(TDestination destination) { FDestination = destination; }
    int XPixelsPerInch() const { return FPixelsPerInchX; }
    int YPixelsPerInch() const { return FPixelsPerInchY; }
    void SetResolution(int pixelsPerInchX, int pixelsPerInchY);
    // The unprintable margins, in report units; 0 while recording pages for the preview.
    void SetOffsets(long double left, long double top);
    long double LeftOffset() const { return FLeftOffset; }
    long double TopOffset() const { return FTopOffset; }

    // A position on the page in report units to device pixels, halves to even.
    int XPos(long double position) const;
    int YPos(long double position) const;

    // The canvas of the page being drawn.
    TCanvas& Canvas() { return FCanvas; }

private:
    TDestination FDestination = qrdMetafile;
    int FPixelsPerInchX = 96;
    int FPixelsPerInchY = 96;
    long double FLeftOffset = 0;
    long double FTopOffset = 0;
    TCanvas FCanvas;
};
