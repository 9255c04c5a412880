// SPDX-License-Identifier: MIT
// The full paint of an auto-sized rotated label against a bare QPainter making the same drawing.

#include "Ratios.h"
#include <Skewline/Skewline.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <array>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

const QString Text = QStringLiteral("DemoSkewline ");

class TBenchLabel : public TSkewline {
public:
    using TSkewline::Paint;
};

QFont ArialFont()
{
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    return font.ToQFont();
}

// Where plain Qt puts an auto-sized label turned by each whole angle: the box of the turned text
// cell, and the text's start within it. Worked out once, before timing, so the floor pays nothing
// for layout.
struct TFloorPlace {
    QSize Box;
    QPointF Origin;
};

std::array<TFloorPlace, 361> FloorPlaces(const QFont& font)
{
    const QFontMetrics fm(font);
    const QRectF cell(0, 0, fm.horizontalAdvance(Text), fm.height());
    std::array<TFloorPlace, 361> places;
    for (int angle = 0; angle <= 360; ++angle) {
        const QRectF turned = QTransform().rotate(-angle).mapRect(cell);
        places[size_t(angle)] = { turned.size().toSize(), -turned.topLeft() };
    }
    return places;
}

// The label's whole drawing in plain Qt: its background, the four corner marks (two strokes of a
// pixel each) and the turned caption.
void DrawFloorLabel(QPainter& painter, const QFont& font, int ascent, const TFloorPlace& place, int angle)
{
    const int w = place.Box.width(), h = place.Box.height();
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    const QColor black(Qt::black);
    for (const QRect& stroke : { QRect(0, 0, 1, 4), QRect(0, 0, 4, 1), QRect(0, h - 5, 1, 4), QRect(0, h - 1, 4, 1),
             QRect(w - 5, 0, 4, 1), QRect(w - 1, 0, 1, 4), QRect(w - 5, h - 1, 4, 1), QRect(w - 1, h - 5, 1, 4) })
        painter.fillRect(stroke, black);
    painter.save();
    painter.translate(place.Origin);
    painter.rotate(-angle);
    painter.setFont(font);
    painter.drawText(QPoint(0, ascent), Text);
    painter.restore();
}

void Floor(benchmark::State& state, bool cycle)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QFont font = ArialFont();
    const int ascent = QFontMetrics(font).ascent();
    const std::array<TFloorPlace, 361> places = FloorPlaces(font);
    int angle = 45;
    for (auto _ : state) {
        if (cycle)
            angle = angle % 360 + 1;
        DrawFloorLabel(painter, font, ascent, places[size_t(angle)], angle);
    }
}

// The caption alone in plain Qt, the floor of the caption's own work.
void BM_FloorCaptionOneAngle(benchmark::State& state)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QFont font = ArialFont();
    const int ascent = QFontMetrics(font).ascent();
    for (auto _ : state) {
        painter.save();
        painter.translate(10, 100);
        painter.rotate(-45);
        painter.setFont(font);
        painter.drawText(QPoint(0, ascent), Text);
        painter.restore();
    }
}

void Label(benchmark::State& state, bool cycle)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    TDeviceContext dc(&painter, 96, 96);
    TBenchLabel label;
    label.SetCaption(Text.trimmed());
    label.SetParentFont(false);
    label.Font()->SetName("Arial");
    label.Font()->SetSize(10);
    label.Canvas().SetHandle(&dc);
    int angle = 45;
    for (auto _ : state) {
        if (cycle)
            angle = angle % 360 + 1;
        label.SetEscapement(qint16(angle));
        label.Paint();
    }
    label.Canvas().SetHandle(nullptr);
}

void BM_FloorOneAngle(benchmark::State& state) { Floor(state, false); }
void BM_LabelOneAngle(benchmark::State& state) { Label(state, false); }
void BM_FloorCyclingAngles(benchmark::State& state) { Floor(state, true); }
void BM_LabelCyclingAngles(benchmark::State& state) { Label(state, true); }

BENCHMARK(BM_FloorOneAngle);
BENCHMARK(BM_FloorCaptionOneAngle);
// The caption alone (measure, layout, rotated font made and deleted, clipped output): the part of
// the paint without the label's background and corner marks.
void BM_CaptionOneAngle(benchmark::State& state)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    TDeviceContext dc(&painter, 96, 96);
    TSkewline label;
    label.SetParentFont(false);
    label.Font()->SetName("Arial");
    label.Font()->SetSize(10);
    TCanvas canvas;
    canvas.SetHandle(&dc);
    canvas.Font().Assign(*label.Font());
    canvas.Brush().SetStyle(bsClear);
    for (auto _ : state)
        label.DrawRotatedCaption(canvas, RECT { 0, 0, 86, 86 }, Text);
    canvas.SetHandle(nullptr);
}
BENCHMARK(BM_CaptionOneAngle);
BENCHMARK(BM_LabelOneAngle);
BENCHMARK(BM_FloorCyclingAngles);
BENCHMARK(BM_LabelCyclingAngles);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter({ { "BM_LabelOneAngle", "BM_FloorOneAngle" }, { "BM_CaptionOneAngle", "BM_FloorCaptionOneAngle" },
        { "BM_LabelCyclingAngles", "BM_FloorCyclingAngles" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
