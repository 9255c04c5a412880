// SPDX-License-Identifier: MIT
// A minimal Qt program doing what the render tool does for labels at 30 degrees: an image, the
// caption turned on it, a PNG file. Timed from outside against the tool, as whole processes.
//   bench_render_floor OUT.png             one label, as one call of the tool
//   bench_render_floor --count N FOLDER    N labels, FOLDER/0.png ... FOLDER/N-1.png, as a batch
// bench_render_floor_widgets is the same program started as a Qt Widgets program is (a label is a
// widget): the yardstick for one call.

#ifdef SKEWLINE_FLOOR_WIDGETS
#include <QApplication>
using TApplication = QApplication;
#else
#include <QGuiApplication>
using TApplication = QGuiApplication;
#endif
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstring>

namespace {

QImage Label(const QFont& font)
{
    QImage image(86, 86, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(3, 60);
    painter.rotate(-30);
    painter.setFont(font);
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QStringLiteral("DemoSkewline"));
    painter.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // As the tool: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QFont font("Arial");
    font.setPixelSize(13);
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
        const int count = QByteArray(argv[2]).toInt();
        const QDir folder(QString::fromLocal8Bit(argv[3]));
        for (int i = 0; i < count; ++i)
            if (!Label(font).save(folder.filePath(QStringLiteral("%1.png").arg(i)), "png"))
                return 1;
        return 0;
    }
    if (argc != 2)
        return 2;
    return Label(font).save(QString::fromLocal8Bit(argv[1]), "png") ? 0 : 1;
}
