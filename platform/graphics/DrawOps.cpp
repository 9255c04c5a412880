// SPDX-License-Identifier: MIT
// The steps a page is drawn in: taken down as a context draws, and drawn again later.

#include "GdiInternal.h"
#include <Skewline/graphics/PainterGuard.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <optional>

using namespace Skewline::Gdi;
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

QRect GdiInternal::OnDevice(const QPainter& painter, const QRectF& box)
{
    return painter.combinedTransform().mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void GdiInternal::SetTextFont(QPainter& painter, const TFontObject::TRealization& font)
{
    // A painter holds its own copy of a font, made for its device, which compares with the font
    // given field by field; the copy it held after the last change compares at once. The record
    // tells the fonts apart, not the realisation's address, which a new one may take.
    thread_local LOGFONT lastKey {};
    thread_local QFont lastSet;
    if (std::memcmp(&lastKey, &font.Key, sizeof lastKey) == 0 && painter.font() == lastSet)
        return;
    if (painter.font() != font.Font)
        painter.setFont(font.Font);
    lastKey = font.Key;
    lastSet = painter.font();
}

void GdiInternal::SetTextPen(QPainter& painter, const QColor& color)
{
    // One pen for the colour: once set, the painter's pen shares it, and telling them apart costs
    // a comparison of two pointers, not of every attribute a pen has.
    thread_local QPen pen { QColor(Qt::black) };
    if (pen.color() != color)
        pen = QPen(color);
    if (painter.pen() != pen)
        painter.setPen(pen);
}

void GdiInternal::PaintFill(HDC dc, const QRect& rect, const QColor& color)
{
    if (!dc->Draws())
        return;
    QPainter& painter = *dc->Painter();
    const QRect onDevice = painter.combinedTransform().mapRect(rect);
    // Blank paper already shows white: such a fill would only make the destination write it.
    if (dc->FillChangesNothing(onDevice, color))
        return;
    dc->Drawn(onDevice.adjusted(-1, -1, 1, 1));
    if (!dc->RecordOnly)
        painter.fillRect(rect, color);
    if (dc->Record) {
        TDrawOp op = Started(painter, TDrawOp::TKind::Fill, color);
        op.Rect = rect;
        dc->Record->append(op);
    }
}

void GdiInternal::PaintText(HDC dc, const QPoint& point, const QString& text, QRectF ink)
{
    QPainter& painter = *dc->Painter();
    if (dc->OnBlankPage()) {
        if (ink.isNull())
            ink = dc->Font->Realization().InkBound(text);
        if (!ink.isEmpty())
            dc->Drawn(OnDevice(painter, ink.translated(point)));
    }
    if (!dc->RecordOnly) {
        if (const QList<QGlyphRun>* runs = dc->Font->Realization().Shaped(text, painter.font()))
            for (const QGlyphRun& run : *runs)
                painter.drawGlyphRun(point, run);
        else
            painter.drawText(point, text);
    }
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

namespace {

// Where a step can leave marks on the page: a fill's rectangle, or a generous box about a run of
// text (a glyph reaches at most about its pixel size from its advance).
QRectF Reach(const TDrawOp& op)
{
    if (op.Kind == TDrawOp::TKind::Fill)
        return op.Transform.mapRect(op.Rect);
    const qreal size = op.PixelSize;
    return op.Transform.mapRect(
        QRectF(op.Point.x() - size, op.Point.y() - 2 * size, size * (op.Text.size() + 2), 3 * size));
}

// The work of drawing, in about nanoseconds on a current machine, as measured on Qt's raster
// engine: setting up any step; filling a device pixel; laying out a run of text; a glyph small
// enough for Qt's glyph cache, besides its pixels; and a larger one, which Qt fills as an outline
// at a cost that grows with its size (up to the rows a view holds).
constexpr double StepWork = 2000;
constexpr double PixelWork = 1;
constexpr double RunWork = 15000;
constexpr double CachedGlyphWork = 200;
constexpr double CachedGlyphSize = 64;
constexpr double OutlineWork = 7000;
constexpr double OutlineRows = 2000;

double Area(const QRectF& r)
{
    return r.isEmpty() ? 0 : r.width() * r.height();
}

// The work a step takes, with the part of the device in view and the painter's transform of page
// pixels onto the device. Every glyph of a run counts, in view or not.
double StepCost(const TDrawOp& op, const QTransform& base, const QRectF& view)
{
    QRectF within = view;
    if (op.Clipped)
        within &= base.mapRect(op.Clip);
    const QTransform onDevice = op.Transform * base;
    if (op.Kind == TDrawOp::TKind::Fill)
        return StepWork + PixelWork * Area(onDevice.mapRect(op.Rect) & within);
    const double size = op.PixelSize * std::sqrt(std::abs(onDevice.determinant()));
    const double glyph = size <= CachedGlyphSize ? CachedGlyphWork + PixelWork * size * size
                                                 : OutlineWork * std::min(size, OutlineRows);
    return StepWork + RunWork + double(op.Text.size()) * glyph;
}

} // namespace

double DrawCost(const QPainter& painter, const TDrawOps& ops, const QRectF& visible)
{
    const QTransform base = painter.transform();
    const QRectF view = base.mapRect(visible);
    double cost = 0;
    for (const TDrawOp& op : ops)
        if (Reach(op).intersects(visible))
            cost += StepCost(op, base, view);
    return cost;
}

bool ReplayDrawOps(QPainter& painter, const TDrawOps& ops, const QRectF& visible, double budget)
{
    TPainterGuard guard(painter);
    // Steps are in page pixels: the painter's own transform maps the page onto its device.
    const QTransform base = painter.transform();
    const QRectF view = base.mapRect(visible);
    const bool counted = std::isfinite(budget) && !visible.isNull();
    const TDrawOp* fontOf = nullptr;
    // Steps mostly share clip, transform and colour with the step before: only changes are set,
    // so that drawing a page costs time in proportion to its steps, not to their state.
    const TDrawOp* stateOf = nullptr;
    std::optional<QRgb> pen;
    for (const TDrawOp& op : ops) {
        if (!visible.isNull() && !Reach(op).intersects(visible))
            continue;
        if (counted && (budget -= StepCost(op, base, view)) < 0)
            return false;
        const bool clipChanged
            = !stateOf || stateOf->Clipped != op.Clipped || (op.Clipped && stateOf->Clip != op.Clip);
        if (clipChanged) {
            if (op.Clipped) {
                painter.setTransform(base);
                painter.setClipRect(op.Clip);
            } else {
                painter.setClipping(false);
            }
        }
        if (clipChanged || stateOf->Transform != op.Transform)
            painter.setTransform(op.Transform * base);
        stateOf = &op;
        if (op.Kind == TDrawOp::TKind::Fill) {
            painter.fillRect(op.Rect, QColor::fromRgba(op.Color));
            continue;
        }
        // Runs of text mostly share their font with the run before.
        if (!fontOf || fontOf->Family != op.Family || fontOf->PixelSize != op.PixelSize || fontOf->Weight != op.Weight
            || fontOf->Italic != op.Italic || fontOf->Underline != op.Underline || fontOf->StrikeOut != op.StrikeOut) {
            QFont font = FontOfFamily(op.Family);
            font.setPixelSize(op.PixelSize);
            font.setWeight(QFont::Weight(op.Weight));
            font.setItalic(op.Italic);
            font.setUnderline(op.Underline);
            font.setStrikeOut(op.StrikeOut);
            font.setKerning(false);
            painter.setFont(font);
            fontOf = &op;
        }
        if (pen != op.Color) {
            painter.setPen(QColor::fromRgba(op.Color));
            pen = op.Color;
        }
        painter.drawText(op.Point, op.Text);
    }
    return true;
}

void Skewline::Gdi::FillDeviceRect(HDC dc, const QRect& rect, const QColor& color)
{
    if (dc && dc->Painter())
        PaintFill(dc, rect, color);
}
