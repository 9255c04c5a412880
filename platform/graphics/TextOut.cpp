// SPDX-License-Identifier: MIT
// Clipped text output at a point, turned by the font's escapement.

#include "GdiInternal.h"
#include <Skewline/graphics/PainterGuard.h>

#include <QPainter>

#include <optional>

using namespace Skewline::Gdi;
using namespace GdiInternal;

bool Skewline::Gdi::ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const QString& text, int count)
{
    if (!dc)
        return false;
    QPainter* painter = dc->Painter();
    if (!dc->Draws() && !dc->Watch)
        return true;
    const TFontObject::TRealization& font = dc->Font->Realization();
    const QString shown = Literal(text, count);
    const TFontObject::TMeasure& measure = font.Measure(shown);
    // Escapement turns counter-clockwise on the page, which is a negative angle with y pointing down.
    const double angle = -dc->Font->LogFont().lfEscapement / 10.0;
    // The text's own place on the device: at the start point, turned, at the device's scale.
    QTransform local = QTransform::fromTranslate(x, y);
    if (angle != 0)
        local.rotate(angle);
    if (dc->ScalesText())
        local.scale(dc->TextScaleX(), dc->TextScaleY());
    if (dc->Watch)
        dc->Watch->TextOut(shown, *dc->Font, local, rect && (options & ETO_CLIPPED) ? rect : nullptr, measure.Width);
    if (!dc->Draws())
        return true;
    // Only what differs from the painter's state is set, and only a clip is saved and restored:
    // a destination such as a PDF writes out every state it is handed again, for every run of text.
    std::optional<TPainterGuard> clip;
    const QTransform outside = painter->worldTransform();
    if (rect && (options & ETO_OPAQUE))
        PaintFill(dc, ToQRect(*rect), dc->BkColor);
    // A clip costs the destination work (a PDF clip path for every run of text); glyphs whose ink
    // lies inside the rectangle, with a pixel of the font to spare for its hinting and one of the
    // device for smoothing, cannot be cut and need none.
    if (rect && (options & ETO_CLIPPED)) {
        const QRect ink = local.mapRect(measure.Ink.adjusted(-1, -1, 1, 1)).adjusted(-1, -1, 1, 1);
        if (!ToQRect(*rect).contains(ink)) {
            clip.emplace(*painter);
            painter->setClipRect(ToQRect(*rect), Qt::IntersectClip);
        }
    }
    painter->setWorldTransform(local * outside);
    if (dc->BkMode == OPAQUE)
        PaintFill(dc, QRect(0, 0, measure.Width, font.Height), dc->BkColor);
    SetTextFont(*painter, font);
    SetTextPen(*painter, dc->TextColor);
    PaintText(dc, QPoint(0, font.Ascent), shown, QRectF(measure.Ink).translated(0, -font.Ascent).adjusted(-1, -1, 1, 1));
    if (!clip)
        painter->setWorldTransform(outside);
    return true;
}
