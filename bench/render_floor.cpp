// A minimal Qt program doing what one call of the render tool does for a label at 30 degrees:
// an image, the caption turned on it, a PNG file. Timed from outside against the tool.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv)
{
    // As the tool: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFont font("Arial");
    font.setPixelSize(13);
    QImage image(86, 86, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(3, 60);
    painter.rotate(-30);
    painter.setFont(font);
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QStringLiteral("DemoSkewline"));
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "png") ? 0 : 1;
}
