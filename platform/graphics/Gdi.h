#pragma once

// A small device-context model over QPainter: the handful of calls the label makes directly.
// A context records what is selected into it; text is drawn with the selected font, rotated by
// its escapement about the top-left corner of the first character cell.

#include "PlatformExport.h"
#include "DrawOps.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <QRect>

class QPainter;
class QWidget;

struct SIZE {
    int cx = 0;
    int cy = 0;
};

// Device coordinates, right and bottom exclusive. 32-bit so that pages at printer resolution fit.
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
    int16_t lfEscapement; // tenths of a degree, counter-clockwise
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

enum : unsigned {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_NOPREFIX = 0x0800,
};
enum : unsigned { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };

class SKEWLINE_PLATFORM_EXPORT TGdiObject {
public:
    enum class TKind { Font, Pen, Brush };
    virtual ~TGdiObject();
    TKind Kind() const { return FKind; }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    bool IsStock() const { return FStock; }
    // Objects made and not yet deleted, stock objects excluded.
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
    // The font at its own pixel height; the escapement is applied when text is drawn.
    const QFont& Realized() const { return Realization().Font; }
    // The advance width of text in this font.
    int TextWidth(const QString& text) const { return Realization().Measure(text).Width; }

    struct TMeasure {
        int Width;
        QRect Ink; // the glyphs' inked extent, from the top-left corner of the text cell
    };
    struct TRealization {
        LOGFONT Key; // the record without escapement and orientation
        QFont Font;
        int Ascent;
        int Descent;
        int Height;
        int AveCharWidth;
        // Texts measured lately, shared by every font of this face whatever its escapement.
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
    // Lines are one pixel wide, whatever width the pen asks for.
    explicit TPenObject(const QColor& color, bool stock = false);
    QColor Color;
};

class SKEWLINE_PLATFORM_EXPORT TBrushObject final : public TGdiObject {
public:
    // A hollow brush is the canvas's business: it never fills.
    explicit TBrushObject(const QColor& color, bool stock = false);
    QColor Color;
};

using HGDIOBJ = TGdiObject*;
using HFONT = TFontObject*;
using HPEN = TPenObject*;
using HBRUSH = TBrushObject*;

class SKEWLINE_PLATFORM_EXPORT TDeviceContext {
public:
    // Painter may be null: a context for measuring only.
    TDeviceContext(QPainter* painter, int pixelsPerInchX, int pixelsPerInchY);
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    QPainter* Painter() const { return FPainter; }
    int PixelsPerInchX() const { return FPixelsPerInchX; }
    int PixelsPerInchY() const { return FPixelsPerInchY; }
    // Fonts are sized in pixels at 96 ppi, as pages are laid out; a device of another resolution
    // draws their text scaled by this much, so that it fills its boxes as on the screen.
    double TextScaleX() const { return FPixelsPerInchX / 96.0; }
    double TextScaleY() const { return FPixelsPerInchY / 96.0; }
    bool ScalesText() const { return FPixelsPerInchX != 96 || FPixelsPerInchY != 96; }
    static int LiveCount();

    HFONT Font;
    HPEN Pen;
    HBRUSH Brush;
    int BkMode = OPAQUE;
    QColor BkColor = Qt::white;
    QColor TextColor = Qt::black;
    // Where the drawing is also taken down, step by step; none when nobody keeps it.
    TDrawOps* Record = nullptr;
    // The steps are the page: the painter only tracks transform and clip, and draws nothing.
    bool RecordOnly = false;
    // A page (for the preview or a printer), where system colours take the light scheme.
    bool Paper = false;

private:
    QPainter* FPainter;
    int FPixelsPerInchX;
    int FPixelsPerInchY;
};

using HDC = TDeviceContext*;

SKEWLINE_PLATFORM_EXPORT HGDIOBJ GetStockFont();
// With no window, a context for the whole screen at 96 pixels per inch.
SKEWLINE_PLATFORM_EXPORT HDC GetDC(QWidget* window);
SKEWLINE_PLATFORM_EXPORT int ReleaseDC(QWidget* window, HDC dc);
SKEWLINE_PLATFORM_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
SKEWLINE_PLATFORM_EXPORT int GetObject(HGDIOBJ object, int size, void* buffer);
SKEWLINE_PLATFORM_EXPORT HFONT CreateFontIndirect(const LOGFONT& logFont);
SKEWLINE_PLATFORM_EXPORT bool DeleteObject(HGDIOBJ object);
SKEWLINE_PLATFORM_EXPORT bool GetTextExtentPoint(HDC dc, const QString& text, int count, SIZE& size);
SKEWLINE_PLATFORM_EXPORT bool GetTextMetrics(HDC dc, TEXTMETRIC& metrics);
SKEWLINE_PLATFORM_EXPORT int SetBkMode(HDC dc, int mode);
SKEWLINE_PLATFORM_EXPORT QColor SetBkColor(HDC dc, const QColor& color);
SKEWLINE_PLATFORM_EXPORT QColor SetTextColor(HDC dc, const QColor& color);
SKEWLINE_PLATFORM_EXPORT int DrawText(HDC dc, const QString& text, int count, RECT& rect, unsigned format);
SKEWLINE_PLATFORM_EXPORT bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const QString& text, int count);

// Fills a rectangle of device pixels in a colour, taking the step down where the context records.
SKEWLINE_PLATFORM_EXPORT void FillDeviceRect(HDC dc, const QRect& rect, const QColor& color);

SKEWLINE_PLATFORM_EXPORT int MulDiv(int number, int numerator, int denominator);
