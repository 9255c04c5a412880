// SPDX-License-Identifier: MIT
// A program of somebody else's: a rotated label on a window, then a look at what the window shows.
// Exit code 0 when the caption's ink lies inside the label.

#include <Skewline/Skewline.h>
#include <Skewline/graphics/Color.h>

#include <QApplication>
#include <QImage>

#include <cstdio>

// The library must not claim names the program uses for itself.
struct TColor {
    int Red = 0;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TColor own { 1 };

    QWidget window;
    window.resize(200, 200);
    window.setStyleSheet("background: white");
    auto* label = new TSkewline(&window);
    label->SetBounds(20, 20, 10, 10);
    label->SetAutoSize(true);
    label->SetParentFont(false);
    label->Font()->SetName("Arial");
    label->Font()->SetSize(14);
    label->SetColor(Platform::clWhite);
    label->SetCaption("Consumer");
    label->SetEscapement(45);
    window.show();
    // The label sizes itself while it paints; the second picture shows it at its size.
    window.grab();
    app.processEvents();

    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (argc > 1)
        image.save(argv[1]);
    const QRect box = label->geometry();
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                (box.contains(x, y) ? inside : outside)++;
    std::printf("label %dx%d at %d,%d; ink inside %d, outside %d; own TColor %d\n", box.width(), box.height(),
                box.x(), box.y(), inside, outside, own.Red);
    const bool grew = box.width() > 40 && box.height() > 40;
    // The corner marks alone are 32 pixels; the caption adds some hundreds.
    return grew && inside > 150 && outside == 0 ? 0 : 1;
}
