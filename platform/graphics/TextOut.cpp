// Clipped text output at a point, turned by the font's escapement.

#include "GdiInternal.h"
#include "PainterGuard.h"

#include <QPainter>

using namespace GdiInternal;

bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const QString& text, int count)
{
    if (!dc)
        return false;
    QPainter* painter = dc->Painter();
    if (!painter)
        return true;
    TPainterGuard guard(*painter);
    if (rect && (options & ETO_OPAQUE))
        PaintFill(dc, ToQRect(*rect), dc->BkColor);
    const TFontObject::TRealization& font = dc->Font->Realization();
    const QString shown = Literal(text, count);
    const TFontObject::TMeasure& measure = font.Measure(shown);
    // Escapement turns counter-clockwise on the page, which is a negative angle with y pointing down.
    const double angle = -dc->Font->LogFont().lfEscapement / 10.0;
    // A clip costs the destination work (a PDF clip path for every run of text); glyphs that lie
    // inside the rectangle, with a pixel to spare for smoothing, cannot be cut and need none.
    if (rect && (options & ETO_CLIPPED)) {
        const QRect ink = QTransform()
                              .translate(x, y)
                              .rotate(angle)
                              .scale(dc->TextScaleX(), dc->TextScaleY())
                              .mapRect(measure.Ink)
                              .adjusted(-1, -1, 1, 1);
        if (!ToQRect(*rect).contains(ink))
            painter->setClipRect(ToQRect(*rect), Qt::IntersectClip);
    }
    painter->translate(x, y);
    if (angle != 0)
        painter->rotate(angle);
    if (dc->ScalesText())
        painter->scale(dc->TextScaleX(), dc->TextScaleY());
    if (dc->BkMode == OPAQUE)
        PaintFill(dc, QRect(0, 0, measure.Width, font.Height), dc->BkColor);
    painter->setFont(font.Font);
    painter->setPen(dc->TextColor);
    PaintText(dc, QPoint(0, font.Ascent), shown);
    return true;
}
