// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// What a page's drawing consisted of, step by step, for saving pages and showing them again:
/// rectangles filled and runs of text, in device pixels, each with its transform, clip and colour.

#include <Skewline/PlatformExport.h>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <limits>

/// One step of a page's drawing: a filled rectangle or a run of text.
struct TDrawOp {
    /// A filled rectangle, or a run of text.
    enum class TKind : quint8 { Fill = 1, Text = 2 };
    TKind Kind = TKind::Fill; ///< which step this is
    QTransform Transform; ///< the painter's transform for the step
    bool Clipped = false; ///< whether the step is clipped to Clip
    QRectF Clip; ///< device pixels
    QRgb Color = 0; ///< the colour filled or drawn in
    QRectF Rect; ///< Fill
    QPointF Point; ///< Text: the start of the baseline, in the transformed frame
    QString Text; ///< Text: the characters drawn
    QString Family; ///< Text: the font's family
    int PixelSize = 0; ///< Text: the font's pixel size
    int Weight = 400; ///< Text: the font's weight, 400 normal and 700 bold
    bool Italic = false; ///< Text: italic
    bool Underline = false; ///< Text: underlined
    bool StrikeOut = false; ///< Text: struck out
};
/// A page's drawing, step by step.
using TDrawOps = QList<TDrawOp>;

class QPainter;
/// Draws the steps again on a painter; with a visible rectangle (page pixels), only the steps that
/// can reach it. With a visible rectangle and a budget (see DrawCost), drawing stops before the
/// step that would spend more than is left of it; returns false when it stopped so, true when
/// every step in view was drawn.
SKEWLINE_PLATFORM_EXPORT bool ReplayDrawOps(QPainter& painter, const TDrawOps& ops, const QRectF& visible = QRectF(),
    double budget = std::numeric_limits<double>::infinity());
/// What drawing the steps in a visible rectangle (page pixels) costs on a painter whose transform
/// maps the page onto its device, in about nanoseconds of drawing: fills by their pixels in view,
/// runs of text by their glyphs and the size of each on the device.
SKEWLINE_PLATFORM_EXPORT double DrawCost(const QPainter& painter, const TDrawOps& ops, const QRectF& visible);
