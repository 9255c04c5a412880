// SPDX-License-Identifier: MIT
// Measuring text in the selected font.

#include "GdiInternal.h"

#include <algorithm>
#include <cmath>

using namespace Skewline::Gdi;
using namespace GdiInternal;

QString GdiInternal::Visible(QString text, QStringView kept)
{
    const auto hidden = [&](qsizetype i) {
        const char16_t ch = text[i].unicode();
        if (ch < 0x20)
            return !kept.contains(QChar(ch));
        if (ch == 0xFFFE || ch == 0xFFFF)
            return true;
        if (QChar::isHighSurrogate(ch))
            return i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
        if (QChar::isLowSurrogate(ch))
            return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
        return false;
    };
    qsizetype i = 0;
    while (i < text.size() && !hidden(i))
        ++i;
    if (i == text.size())
        return text;
    // Decided on the text as it came, then replaced: a stand-in never pairs with a neighbour.
    QList<qsizetype> at;
    for (; i < text.size(); ++i)
        if (hidden(i))
            at.append(i);
    for (qsizetype j : at)
        text[j] = text[j].unicode() < 0x20 ? QChar(0x25A1) : QChar(QChar::ReplacementCharacter);
    return text;
}

// Plain text output takes every character as it is: a control character is drawn as a box on the
// same line, never as a tab or a line break.
QString GdiInternal::Literal(const QString& text, int count)
{
    return Visible(count < text.size() ? text.left(count) : text);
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
