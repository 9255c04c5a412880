// The steps a page is drawn in: taken down as a context draws, and drawn again later.

#include "GdiInternal.h"
#include "PainterGuard.h"

#include <QPainter>
#include <QPainterPath>

using namespace GdiInternal;

namespace {

TDrawOp Started(QPainter& painter, TDrawOp::TKind kind, const QColor& color)
{
    TDrawOp op;
    op.Kind = kind;
    op.Transform = painter.transform();
    op.Color = color.rgba();
    if (painter.hasClipping()) {
        op.Clipped = true;
        op.Clip = painter.transform().map(painter.clipPath()).boundingRect();
    }
    return op;
}

} // namespace

void GdiInternal::PaintFill(HDC dc, const QRect& rect, const QColor& color)
{
    QPainter& painter = *dc->Painter();
    if (!dc->RecordOnly)
        painter.fillRect(rect, color);
    if (dc->Record) {
        TDrawOp op = Started(painter, TDrawOp::TKind::Fill, color);
        op.Rect = rect;
        dc->Record->append(op);
    }
}

void GdiInternal::PaintText(HDC dc, const QPoint& point, const QString& text)
{
    QPainter& painter = *dc->Painter();
    if (!dc->RecordOnly)
        painter.drawText(point, text);
    if (dc->Record) {
        TDrawOp op = Started(painter, TDrawOp::TKind::Text, painter.pen().color());
        const LOGFONT& lf = dc->Font->LogFont();
        const QFont& font = dc->Font->Realized();
        op.Point = point;
        op.Text = text;
        op.Family = font.family();
        op.PixelSize = font.pixelSize();
        op.Weight = font.weight();
        op.Italic = lf.lfItalic;
        op.Underline = lf.lfUnderline;
        op.StrikeOut = lf.lfStrikeOut;
        dc->Record->append(op);
    }
}

void ReplayDrawOps(QPainter& painter, const TDrawOps& ops)
{
    TPainterGuard guard(painter);
    // Steps are in page pixels: the painter's own transform maps the page onto its device.
    const QTransform base = painter.transform();
    const TDrawOp* fontOf = nullptr;
    for (const TDrawOp& op : ops) {
        if (op.Clipped) {
            painter.setTransform(base);
            painter.setClipRect(op.Clip);
        } else {
            painter.setClipping(false);
        }
        painter.setTransform(op.Transform * base);
        if (op.Kind == TDrawOp::TKind::Fill) {
            painter.fillRect(op.Rect, QColor::fromRgba(op.Color));
            continue;
        }
        // Runs of text mostly share their font with the run before.
        if (!fontOf || fontOf->Family != op.Family || fontOf->PixelSize != op.PixelSize || fontOf->Weight != op.Weight
            || fontOf->Italic != op.Italic || fontOf->Underline != op.Underline || fontOf->StrikeOut != op.StrikeOut) {
            QFont font(op.Family);
            font.setPixelSize(op.PixelSize);
            font.setWeight(QFont::Weight(op.Weight));
            font.setItalic(op.Italic);
            font.setUnderline(op.Underline);
            font.setStrikeOut(op.StrikeOut);
            font.setKerning(false);
            painter.setFont(font);
            fontOf = &op;
        }
        painter.setPen(QColor::fromRgba(op.Color));
        painter.drawText(op.Point, op.Text);
    }
}

void FillDeviceRect(HDC dc, const QRect& rect, const QColor& color)
{
    if (dc && dc->Painter())
        PaintFill(dc, rect, color);
}
