// SPDX-License-Identifier: MIT
// The full paint of a three-line wrapped block turned by 60 degrees against a bare QPainter
// making the same drawing: background, corner marks, and the three lines at the same places.

#include "Ratios.h"
#include <Skewline/SkewlineMemo.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

const QString Header = QStringLiteral("Quarterly revenue by region and year, restated");
constexpr int Angle = 60;
constexpr int Wrap = 110;

class TBenchMemo : public TSkewlineMemo {
public:
    using TSkewlineMemo::Paint;
};

void SetUp(TSkewlineMemo& memo)
{
    memo.SetParentFont(false);
    memo.Font()->SetName("Arial");
    memo.Font()->SetSize(10);
    memo.SetLines({ Header });
    memo.SetWrapWidth(Wrap);
    memo.SetEscapement(Angle);
}

// The memo's whole drawing in plain Qt, at the places the memo's layout found, worked out once
// before timing so that the floor pays nothing for layout or breaking.
void BM_FloorThreeLines(benchmark::State& state)
{
    TSkewlineMemo memo;
    SetUp(memo);
    const TSkewlineMemo::TBlock block = memo.Block();
    if (block.Lines.size() != 3)
        state.SkipWithError("the header is not three lines");
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QFont font = memo.Font()->ToQFont();
    const int ascent = QFontMetrics(font).ascent();
    const int w = block.Size.cx, h = block.Size.cy;
    const QColor black(Qt::black);
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, w, h), Qt::white);
        for (const QRect& stroke : { QRect(0, 0, 1, 4), QRect(0, 0, 4, 1), QRect(0, h - 5, 1, 4),
                 QRect(0, h - 1, 4, 1), QRect(w - 5, 0, 4, 1), QRect(w - 1, 0, 1, 4),
                 QRect(w - 5, h - 1, 4, 1), QRect(w - 1, h - 5, 1, 4) })
            painter.fillRect(stroke, black);
        painter.setFont(font);
        for (const TSkewlineMemo::TBlockLine& line : block.Lines) {
            painter.save();
            painter.translate(line.Start);
            painter.rotate(-Angle);
            painter.drawText(QPoint(0, ascent), line.Text);
            painter.restore();
        }
    }
}

void BM_MemoThreeLines(benchmark::State& state)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    TDeviceContext dc(&painter, 96, 96);
    TBenchMemo memo;
    SetUp(memo);
    if (memo.PrintLines().size() != 3)
        state.SkipWithError("the header is not three lines");
    memo.Canvas().SetHandle(&dc);
    for (auto _ : state)
        memo.Paint();
    memo.Canvas().SetHandle(nullptr);
}

BENCHMARK(BM_FloorThreeLines);
BENCHMARK(BM_MemoThreeLines);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeWithMedians(argc, argv);
    TRatioReporter reporter(
        std::vector<std::pair<std::string, std::string>> { { "BM_MemoThreeLines", "BM_FloorThreeLines" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
