#pragma once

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
    explicit TFont(QObject* parent = nullptr);
    ~TFont() override;

    QString Name() const { return FName; }
    void SetName(const QString& name);
    /// The largest size a font takes, in points, and its height at 96 ppi: past them text would
    /// only cost time and memory, never show.
    static constexpr int MaxSize = 1000;
    static constexpr int MaxHeight = 1334;
    int Size() const;
    void SetSize(int points);
    int Height() const { return FHeight; }
    void SetHeight(int height);
    Platform::TFontStyles Style() const { return FStyle; }
    void SetStyle(Platform::TFontStyles style);
    Platform::TColor Color() const { return FColor; }
    void SetColor(Platform::TColor color);
    Platform::TFontPitch Pitch() const { return FPitch; }
    void SetPitch(Platform::TFontPitch pitch);
    /// The resolution Height is measured in; changing it keeps Height, as a device's font does.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int pixelsPerInch);

    /// Copies face, size, style, colour and pitch; the size carries over in points between resolutions.
    void Assign(const TFont& source);
    bool SameAs(const TFont& other) const;

    Skewline::Gdi::LOGFONT LogFont() const;
    /// The realised font object, owned by this font and remade after any change.
    Skewline::Gdi::HFONT Handle() const;
    QFont ToQFont() const { return Handle()->Realized(); }
    /// Takes a Qt widget font (the parent of a control that is not one of ours).
    void AssignQFont(const QFont& font);

signals:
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
