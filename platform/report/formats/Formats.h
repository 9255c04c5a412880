// SPDX-License-Identifier: MIT
#pragma once

// What the formats module, loaded only by a call that needs it, gives the output functions: SVG
// drawings (Qt's SVG generator) and PDF dates rewritten (qpdf). Kept out of the library, neither
// costs a program that never writes them.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QPaintDevice;

extern "C" {
// Writes to `out` an SVG drawing of `size` pixels at 96 ppi, drawn by `paint`; false when the
// generator failed.
using TWriteSvgFunction = bool (*)(
    QIODevice& out, QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint);
inline constexpr char WriteSvgName[] = "SkewlineWriteSvg";

// Writes `pdf` again with both its dates set to `date` (a PDF date string) and its file
// identifier taken from its content; false with the reason in `error` when `pdf` cannot be read.
using TRewritePdfFunction
    = bool (*)(const QByteArray& pdf, const QByteArray& date, QByteArray& out, QString& error);
inline constexpr char RewritePdfName[] = "SkewlineRewritePdf";
}
