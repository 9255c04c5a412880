// SPDX-License-Identifier: MIT
#include <Skewline/forms/Glyph.h>

#include <QAbstractButton>
#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// Cuts a strip of count equally wide glyphs into a button's icon, the first for the normal state
// and the rest for disabled.
void SetGlyph(QAbstractButton* button, const QString& path, int count)
{
    const QImage strip(path);
    // The button keeps its icon here; a zero count must not reach the division.
    if (strip.isNull() || count < 1)
        return;
    const int width = strip.width() / count;
    // The strip's bottom-left pixel sets the background colour for every glyph.
    const QRgb transparent = strip.pixel(0, strip.height() - 1);
    QIcon icon;
    for (int i = 0; i < count; ++i) {
        // ARGB32 lets scanLine() be read as QRgb and holds the cleared alpha.
        QImage image = strip.copy(i * width, 0, width, strip.height()).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent)
                    line[x] = qRgba(0, 0, 0, 0);
        }
        icon.addPixmap(QPixmap::fromImage(image), i == 0 ? QIcon::Normal : QIcon::Disabled);
    }
    button->setIcon(icon);
    button->setIconSize(QSize(width, strip.height()));
}
