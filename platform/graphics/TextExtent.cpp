// Measuring text in the selected font.

#include "GdiInternal.h"

#include <algorithm>
#include <cmath>

using namespace Skewline::Gdi;
using namespace GdiInternal;

// Plain text output takes every character as it is: a control character is drawn as a box on the
// same line, never as a tab or a line break.
QString GdiInternal::Literal(const QString& text, int count)
{
    QString shown = count < text.size() ? text.left(count) : text;
    const auto control = std::find_if(shown.cbegin(), shown.cend(), [](QChar ch) { return ch.unicode() < 0x20; });
    if (control == shown.cend())
        return shown;
    for (QChar& ch : shown)
        if (ch.unicode() < 0x20)
            ch = QChar(0x25A1);
    return shown;
}

bool Skewline::Gdi::GetTextExtentPoint(HDC dc, const QString& text, int count, SIZE& size)
{
    if (!dc)
        return false;
    size.cx = int(std::lround(dc->Font->TextWidth(Literal(text, count)) * dc->TextScaleX()));
    size.cy = int(std::lround(dc->Font->Realization().Height * dc->TextScaleY()));
    return true;
}

bool Skewline::Gdi::GetTextMetrics(HDC dc, TEXTMETRIC& metrics)
{
    if (!dc)
        return false;
    const TFontObject::TRealization& r = dc->Font->Realization();
    const auto y = [dc](int v) { return int(std::lround(v * dc->TextScaleY())); };
    metrics.tmHeight = y(r.Height);
    metrics.tmAscent = y(r.Ascent);
    metrics.tmDescent = y(r.Descent);
    metrics.tmAveCharWidth = int(std::lround(r.AveCharWidth * dc->TextScaleX()));
    return true;
}
