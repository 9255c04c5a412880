// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The control font, TFont.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Gdi.h>

#include <QObject>
#include <QString>

#include <memory>

/// A font as the old class library kept it: Height in pixels at PixelsPerInch (negative: character
/// height without internal leading), Size in points derived from it.
class SKEWLINE_PLATFORM_EXPORT TFont : public QObject {
    Q_OBJECT

public:
    /// MS Sans Serif at 8 points (11 pixels at 96 ppi), in the window text colour.
    explicit TFont(QObject* parent = nullptr);
    ~TFont() override;

    /// The face name, such as "Arial".
    QString Name() const { return FName; }
    /// Sets the face name.
    void SetName(const QString& name);
    /// The largest size a font takes, in points, and its height at 96 ppi: past them text would
    /// only cost time and memory, never show.
    static constexpr int MaxSize = 1000;
    static constexpr int MaxHeight = 1334; ///< the height of MaxSize points at 96 ppi, in pixels
    /// The size in points, from Height at PixelsPerInch.
    int Size() const;
    /// Sets the size in points: Height becomes -points * PixelsPerInch / 72, rounded.
    void SetSize(int points);
    /// The height in pixels at PixelsPerInch; negative: the character height without internal leading.
    int Height() const { return FHeight; }
    /// Sets the height in pixels.
    void SetHeight(int height);
    /// Bold, italic, underlined and struck out, in any combination.
    Platform::TFontStyles Style() const { return FStyle; }
    /// Sets Style().
    void SetStyle(Platform::TFontStyles style);
    /// The colour text is drawn in, possibly a system colour.
    Platform::TColor Color() const { return FColor; }
    /// Sets the text colour.
    void SetColor(Platform::TColor color);
    /// The pitch asked for: default, variable or fixed.
    Platform::TFontPitch Pitch() const { return FPitch; }
    /// Sets Pitch().
    void SetPitch(Platform::TFontPitch pitch);
    /// The resolution Height is measured in; changing it keeps Height, as a device's font does.
    int PixelsPerInch() const { return FPixelsPerInch; }
    /// Sets the resolution Height is measured in, keeping Height.
    void SetPixelsPerInch(int pixelsPerInch);

    /// Copies face, size, style, colour and pitch; the size carries over in points between resolutions.
    void Assign(const TFont& source);
    /// True when face, size in points, style, colour and pitch are the same.
    bool SameAs(const TFont& other) const;

    /// The font record the font object is made from.
    Skewline::Gdi::LOGFONT LogFont() const;
    /// The realised font object, owned by this font and remade after any change.
    Skewline::Gdi::HFONT Handle() const;
    /// The font as Qt draws it, at its pixel height.
    QFont ToQFont() const { return Handle()->Realized(); }
    /// Takes a Qt widget font (the parent of a control that is not one of ours).
    void AssignQFont(const QFont& font);

signals:
    /// Emitted on every change of the font.
    void Changed();

private:
    void Change();

    QString FName = QStringLiteral("MS Sans Serif");
    int FHeight = -11;
    Platform::TFontStyles FStyle;
    Platform::TColor FColor = Platform::clWindowText;
    Platform::TFontPitch FPitch = Platform::fpDefault;
    int FPixelsPerInch = 96;
    mutable std::unique_ptr<Skewline::Gdi::TFontObject> FHandle;
};

/// Maps the old screen fonts that layouts name ("MS Sans Serif", "System") onto installed faces of
/// the same widths, for the whole program; "Arial" needs nothing, as fontconfig draws it in its
/// metric twin. The form loader does it; a form built by uic's setupUi calls it once before.
SKEWLINE_PLATFORM_EXPORT void SubstituteFonts();
