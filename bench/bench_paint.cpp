// The full paint of an auto-sized rotated label against a bare QPainter drawing the same text.

#include "Ratios.h"
#include "Skewline.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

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

void Floor(benchmark::State& state, bool cycle)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QFont font = ArialFont();
    const int ascent = QFontMetrics(font).ascent();
    int angle = 45;
    for (auto _ : state) {
        if (cycle)
            angle = angle % 360 + 1;
        painter.save();
        painter.translate(10, 100);
        painter.rotate(-angle);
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
// The caption alone (measure, layout, rotated font made and deleted, clipped output): the part of
// the paint that the floor's drawing stands for, without the label's background and corner marks.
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
    TRatioReporter reporter({ { "BM_LabelOneAngle", "BM_FloorOneAngle" }, { "BM_CaptionOneAngle", "BM_FloorOneAngle" },
        { "BM_LabelCyclingAngles", "BM_FloorCyclingAngles" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
