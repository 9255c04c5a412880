// SPDX-License-Identifier: MIT
#include <Skewline/graphics/Color.h>

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPalette>

using namespace Platform;

namespace {

// Converts old-style colour values to RGB and back, and to and from text. A value with its top bit
// set is a system colour: its low byte picks a palette role on a window or a fixed colour on
// paper. Other values hold red in the lowest byte, then green, then blue. Text tries the enum's
// names first, then the hex form.
QPalette::ColorRole SystemColorRole(int index)
{
    switch (index) {
    case 5: return QPalette::Base;
    case 8: return QPalette::Text;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Dark;
    case 17: return QPalette::PlaceholderText;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    default: return QPalette::Button;
    }
}

// The standard light scheme, for paper.
QRgb PaperColor(int index)
{
    // Lists the same indexes as SystemColorRole; one added to a single list would show as button
    // face on the other surface.
    switch (index) {
    case 5: // window
    case 14: // highlighted text
    case 20: // button highlight
        return qRgb(255, 255, 255);
    case 8: // window text
    case 18: // button text
        return qRgb(0, 0, 0);
    case 13: // highlight
        return qRgb(0, 0, 128);
    case 16: // button shadow
    case 17: // grey text
        return qRgb(128, 128, 128);
    default: // button face
        return qRgb(192, 192, 192);
    }
}

} // namespace

QColor ColorToRGB(TColor color, TColorSurface surface)
{
    const auto value = static_cast<quint32>(color);
    if (value & 0x80000000u) {
        const int index = int(value & 0xFF);
        if (surface == TColorSurface::Paper)
            return QColor(PaperColor(index));
        return QGuiApplication::palette().color(QPalette::Active, SystemColorRole(index));
    }
    // 0x000080FF gives red 255, green 128, blue 0.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TColor RGBToColor(const QColor& rgb)
{
    return TColor(rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16));
}

QString ColorToString(TColor color)
{
    if (const char* key = QMetaEnum::fromType<TColor>().valueToKey(color))
        return QString::fromLatin1(key);
    // A system colour without a name is written as its present window RGB, and so reads back as a
    // fixed colour.
    return ColorToRGB(color).name().toUpper();
}

bool StringToColor(const QString& text, TColor& color)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<TColor>().keyToValue(text.toLatin1().constData(), &ok);
    if (ok) {
        color = TColor(value);
        return true;
    }
    // The length check matters because QColor also reads shorter and longer hex forms; on failure
    // color keeps its value.
    if (text.size() == 7 && text.startsWith(u'#')) {
        const QColor rgb = QColor::fromString(text);
        if (rgb.isValid()) {
            color = RGBToColor(rgb);
            return true;
        }
    }
    return false;
}
