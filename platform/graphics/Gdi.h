#pragma once

// A small device-context model over QPainter: the records and objects the label works with.
// A context records what is selected into it; text is drawn with the selected font, rotated by
// its escapement about the top-left corner of the first character cell. The calls on a context
// are not part of the installed headers: their names are macros in some system headers.

#include <Skewline/PlatformExport.h>
#include <Skewline/graphics/DrawOps.h>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <QRect>

class QPainter;
class QWidget;

namespace Skewline::Gdi {

struct SIZE {
    int cx = 0;
    int cy = 0;
};

/// Device coordinates, right and bottom exclusive. 32-bit so that pages at printer resolution fit.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const RECT&) const = default;
};

struct LOGFONT {
    int16_t lfHeight;
    int16_t lfWidth;
    int16_t lfEscapement; ///< tenths of a degree, counter-clockwise
    int16_t lfOrientation;
    int16_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 50, "the font record keeps its stored size");

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmAveCharWidth = 0;
};

/// How text output treats the background behind its characters.
enum TBackgroundMode : int {
    bmTransparent = 1, ///< the background is left as it is
    bmOpaque = 2, ///< the background is filled with the context's background colour first
};

class SKEWLINE_PLATFORM_EXPORT TGdiObject {
public:
    enum class TKind { Font, Pen, Brush };
    virtual ~TGdiObject();
    TKind Kind() const { return FKind; }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    bool IsStock() const { return FStock; }
    /// Objects made and not yet deleted, stock objects excluded.
    static int LiveCount();

protected:
    TGdiObject(TKind kind, bool stock);

private:
    TKind FKind;
    bool FStock;
};

class SKEWLINE_PLATFORM_EXPORT TFontObject final : public TGdiObject {
public:
    explicit TFontObject(const LOGFONT& logFont, bool stock = false);
    const LOGFONT& LogFont() const { return FLogFont; }
    /// The font at its own pixel height; the escapement is applied when text is drawn.
    const QFont& Realized() const { return Realization().Font; }
    /// The advance width of text in this font.
    int TextWidth(const QString& text) const { return Realization().Measure(text).Width; }

    struct TMeasure {
        int Width;
        QRect Ink; ///< the glyphs' inked extent, from the top-left corner of the text cell
    };
    struct TRealization {
        LOGFONT Key; ///< the record without escapement and orientation
        QFont Font;
        int Ascent;
        int Descent;
        int Height;
        int AveCharWidth;
        /// Texts measured lately, shared by every font of this face whatever its escapement.
        const TMeasure& Measure(const QString& text) const;
        mutable QHash<QString, TMeasure> Measured;
    };
    const TRealization& Realization() const;

private:
    LOGFONT FLogFont;
    mutable std::shared_ptr<const TRealization> FRealization;
};

class SKEWLINE_PLATFORM_EXPORT TPenObject final : public TGdiObject {
public:
    /// Lines are one pixel wide, whatever width the pen asks for.
    explicit TPenObject(const QColor& color, bool stock = false);
    QColor Color;
};

class SKEWLINE_PLATFORM_EXPORT TBrushObject final : public TGdiObject {
public:
    /// A hollow brush is the canvas's business: it never fills.
    explicit TBrushObject(const QColor& color, bool stock = false);
    QColor Color;
};

using HGDIOBJ = TGdiObject*;
using HFONT = TFontObject*;
using HPEN = TPenObject*;
using HBRUSH = TBrushObject*;

class SKEWLINE_PLATFORM_EXPORT TDeviceContext {
public:
    /// Painter may be null: a context for measuring only.
    TDeviceContext(QPainter* painter, int pixelsPerInchX, int pixelsPerInchY);
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    QPainter* Painter() const { return FPainter; }
    int PixelsPerInchX() const { return FPixelsPerInchX; }
    int PixelsPerInchY() const { return FPixelsPerInchY; }
    /// Fonts are sized in pixels at 96 ppi, as pages are laid out; a device of another resolution
    /// draws their text scaled by this much, so that it fills its boxes as on the screen.
    double TextScaleX() const { return FPixelsPerInchX / 96.0; }
    double TextScaleY() const { return FPixelsPerInchY / 96.0; }
    bool ScalesText() const { return FPixelsPerInchX != 96 || FPixelsPerInchY != 96; }
    static int LiveCount();

    HFONT Font;
    HPEN Pen;
    HBRUSH Brush;
    int BkMode = bmOpaque;
    QColor BkColor = Qt::white;
    QColor TextColor = Qt::black;
    /// Where the drawing is also taken down, step by step; none when nobody keeps it.
    TDrawOps* Record = nullptr;
    /// The steps are the page: the painter only tracks transform and clip, and draws nothing.
    bool RecordOnly = false;
    /// A page (for the preview or a printer), where system colours take the light scheme.
    bool Paper = false;

private:
    QPainter* FPainter;
    int FPixelsPerInchX;
    int FPixelsPerInchY;
};

using HDC = TDeviceContext*;

/// number * numerator / denominator, rounded half away from zero; -1 when denominator is 0.
SKEWLINE_PLATFORM_EXPORT int MulDiv(int number, int numerator, int denominator);

} // namespace Skewline::Gdi
