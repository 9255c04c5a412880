#include "QRPrinter.h"

#include <cmath>

void TQRPrinter::SetResolution(int pixelsPerInchX, int pixelsPerInchY)
{
    FPixelsPerInchX = pixelsPerInchX;
    FPixelsPerInchY = pixelsPerInchY;
}

void TQRPrinter::SetOffsets(long double left, long double top)
{
    FLeftOffset = left;
    FTopOffset = top;
}

int TQRPrinter::XPos(long double position) const
{
    return int(std::nearbyintl((position - FLeftOffset) * (FPixelsPerInchX / 254.0L)));
}

int TQRPrinter::YPos(long double position) const
{
    return int(std::nearbyintl((position - FTopOffset) * (FPixelsPerInchY / 254.0L)));
}
