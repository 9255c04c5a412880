// SPDX-License-Identifier: MIT
#include <Skewline/graphics/Font.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QFontInfo>

#include <cstring>

using namespace Skewline::Gdi;

using namespace Platform;

// Keeps a font's attributes and turns them into a drawable font object on demand. Setters that
// find a real change store it and go through Change(), which drops the cached object and then
// signals; a colour change only signals. Handle() rebuilds the object from LogFont() at its next
// call, so several changes in a row cost one rebuild at most.
TFont::TFont(QObject* parent)
    : QObject(parent)
{
}

TFont::~TFont() = default;

// The handle goes before the signal, so a slot that calls Handle() gets the new font. Pointers
// from earlier Handle() calls dangle from here on.
void TFont::Change()
{
    FHandle.reset();
    emit Changed();
}

void TFont::SetName(const QString& name)
{
    if (name == FName)
        return;
    FName = name;
    Change();
}

// The default -11 at 96 ppi gives 8.25, rounded to 8 points; a positive height gives a negative
// size.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, FPixelsPerInch, 72)); }

void TFont::SetHeight(int height)
{
    if (height == FHeight)
        return;
    FHeight = height;
    Change();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    Change();
}

void TFont::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    // The colour is not part of the font object, so the handle stays.
    emit Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == FPitch)
        return;
    FPitch = pitch;
    Change();
}

void TFont::SetPixelsPerInch(int pixelsPerInch)
{
    // Size() divides by this value, so zero and negative resolutions are ignored.
    if (pixelsPerInch <= 0 || pixelsPerInch == FPixelsPerInch)
        return;
    FPixelsPerInch = pixelsPerInch;
    Change();
}

void TFont::Assign(const TFont& source)
{
    if (&source == this)
        return;
    // Between resolutions the height passes through whole points: -11 at 96 ppi is 8 points, which
    // becomes -21 at 192 ppi. This font keeps its own resolution.
    const int height = source.FPixelsPerInch == FPixelsPerInch ? source.FHeight
                                                                : -MulDiv(source.Size(), FPixelsPerInch, 72);
    if (FName == source.FName && FHeight == height && FStyle == source.FStyle && FColor == source.FColor
        && FPitch == source.FPitch)
        return;
    // Taken before the fields are overwritten; true here means only the colour differs, so the
    // handle can stay.
    const bool sameFace = FName == source.FName && FHeight == height && FStyle == source.FStyle
        && FPitch == source.FPitch;
    FName = source.FName;
    FHeight = height;
    FStyle = source.FStyle;
    FColor = source.FColor;
    FPitch = source.FPitch;
    if (sameFace)
        emit Changed();
    else
        Change();
}

bool TFont::SameAs(const TFont& other) const
{
    // Rounded points are compared, so heights -10 and -11 at 96 ppi both count as 8.
    return FName == other.FName && Size() == other.Size() && FStyle == other.FStyle && FColor == other.FColor
        && FPitch == other.FPitch;
}

LOGFONT TFont::LogFont() const
{
    LOGFONT lf {};
    lf.lfHeight = int16_t(FHeight);
    lf.lfWeight = FStyle.testFlag(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.testFlag(fsItalic);
    lf.lfUnderline = FStyle.testFlag(fsUnderline);
    lf.lfStrikeOut = FStyle.testFlag(fsStrikeOut);
    lf.lfPitchAndFamily = uint8_t(FPitch);
    // At most 31 bytes are copied into the zeroed record, which leaves the name terminated.
    const QByteArray face = FName.toLatin1().left(sizeof lf.lfFaceName - 1);
    std::memcpy(lf.lfFaceName, face.constData(), size_t(face.size()));
    return lf;
}

HFONT TFont::Handle() const
{
    if (!FHandle)
        FHandle = std::make_unique<TFontObject>(LogFont());
    return FHandle.get();
}

void TFont::AssignQFont(const QFont& font)
{
    QSignalBlocker blocker(this);
    FName = font.family();
    // Qt reports a pixel size of -1 for a font set in points; 9 points at 96 ppi then become -12.
    FHeight = font.pixelSize() > 0 ? -font.pixelSize() : -MulDiv(qRound(font.pointSizeF()), FPixelsPerInch, 72);
    TFontStyles style;
    style.setFlag(fsBold, font.bold());
    style.setFlag(fsItalic, font.italic());
    style.setFlag(fsUnderline, font.underline());
    style.setFlag(fsStrikeOut, font.strikeOut());
    FStyle = style;
    // Must come before Change(), or Changed() would be swallowed.
    blocker.unblock();
    Change();
}

void SubstituteFonts()
{
    // The old sans-serif screen fonts were narrow; Liberation Sans keeps the widths that the
    // stored layouts were designed around, where a wider face would cut their texts.
    for (const char* face : { "MS Sans Serif", "System" })
        QFont::insertSubstitutions(QString::fromLatin1(face), { "Liberation Sans", "Arial", "DejaVu Sans" });
}
