// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// A small device-context model over QPainter: the records and objects the label works with.
/// A context records what is selected into it; text is drawn with the selected font, rotated by
/// its escapement about the top-left corner of the first character cell. The calls on a context
/// are not part of the installed headers: their names are macros in some system headers.

#include <Skewline/PlatformExport.h>
#include <Skewline/graphics/DrawOps.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>
#include <QRect>

class QPaintDevice;
class QPainter;
class QTransform;
class QWidget;

/// The device-context model: records, drawing objects and contexts, in a namespace of their own so
/// that a program's own RECT or SIZE never meets ours.
namespace Skewline::Gdi {

/// A width and a height in device pixels.
struct SIZE {
    int cx = 0; ///< the width
    int cy = 0; ///< the height
};

/// A rectangle in device coordinates, right and bottom exclusive. 32-bit so that pages at printer
/// resolution fit.
struct RECT {
    int left = 0; ///< the left edge, inside the rectangle
    int top = 0; ///< the top edge, inside the rectangle
    int right = 0; ///< the right edge, just outside the rectangle
    int bottom = 0; ///< the bottom edge, just outside the rectangle
    /// True when all four edges are the same.
    bool operator==(const RECT&) const = default;
};

/// The record a font object is made from: its size, angle, weight, style and face, in the layout
/// of the old 50-byte font record.
struct LOGFONT {
    int16_t lfHeight; ///< the font's pixel size, its sign ignored (0: 16 pixels)
    int16_t lfWidth; ///< kept as given: characters take the face's own widths
    int16_t lfEscapement; ///< the angle of the text's baseline in tenths of a degree, counter-clockwise
    int16_t lfOrientation; ///< kept as given: characters turn with the escapement
    int16_t lfWeight; ///< the weight, 1 to 1000: 400 normal (also for 0), 700 bold
    uint8_t lfItalic; ///< non-zero for italic
    uint8_t lfUnderline; ///< non-zero for underlined
    uint8_t lfStrikeOut; ///< non-zero for struck out
    uint8_t lfCharSet; ///< the character set, kept as given
    uint8_t lfOutPrecision; ///< the output precision, kept as given
    uint8_t lfClipPrecision; ///< the clipping precision, kept as given
    uint8_t lfQuality; ///< the output quality, kept as given
    uint8_t lfPitchAndFamily; ///< the pitch and family, kept as given
    char lfFaceName[32]; ///< the face name, zero-terminated
};
static_assert(sizeof(LOGFONT) == 50, "the font record keeps its stored size");

/// The metrics of the font selected into a context, in device pixels.
struct TEXTMETRIC {
    int tmHeight = 0; ///< the line height: ascent plus descent
    int tmAscent = 0; ///< from the top of the character cell to the baseline
    int tmDescent = 0; ///< from the baseline to the bottom of the character cell
    int tmAveCharWidth = 0; ///< the average width of a character
};

/// How text output treats the background behind its characters.
enum TBackgroundMode : int {
    bmTransparent = 1, ///< the background is left as it is
    bmOpaque = 2, ///< the background is filled with the context's background colour first
};

/// A drawing object that can be selected into a context: a font, a pen or a brush.
class SKEWLINE_PLATFORM_EXPORT TGdiObject {
public:
    /// Which kind of object this is.
    enum class TKind {
        Font, ///< a TFontObject
        Pen, ///< a TPenObject
        Brush, ///< a TBrushObject
    };
    virtual ~TGdiObject();
    /// Which kind of object this is.
    TKind Kind() const { return FKind; }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    /// True for the stock objects a context starts with, which deleting never frees.
    bool IsStock() const { return FStock; }
    /// Objects made and not yet deleted, stock objects excluded.
    static int LiveCount();

protected:
    /// Counts the object among the live ones unless it is a stock object.
    TGdiObject(TKind kind, bool stock);

private:
    TKind FKind;
    bool FStock;
};

/// A font made from a LOGFONT record, realised as a QFont at its own pixel height.
class SKEWLINE_PLATFORM_EXPORT TFontObject final : public TGdiObject {
public:
    /// A font of the record's size, weight, style and face; realised when first drawn or measured.
    explicit TFontObject(const LOGFONT& logFont, bool stock = false);
    /// The record the font was made from.
    const LOGFONT& LogFont() const { return FLogFont; }
    /// The font at its own pixel height; the escapement is applied when text is drawn.
    const QFont& Realized() const { return Realization().Font; }
    /// The advance width of text in this font.
    int TextWidth(const QString& text) const { return Realization().Width(text); }

    /// What measuring a text finds.
    struct TMeasure {
        int Width; ///< the advance width in pixels
        QRect Ink; ///< the glyphs' inked extent, from the top-left corner of the text cell
        bool Inked = false; ///< false while only the width was asked for, and Ink is not measured
    };
    /// The font as Qt draws it, with its metrics, shared by every font object of the same record
    /// whatever its escapement.
    struct TRealization {
        LOGFONT Key; ///< the record without escapement and orientation
        QFont Font; ///< the font at the record's pixel height
        int Ascent; ///< pixels from the top of the cell to the baseline
        int Descent; ///< pixels from the baseline to the bottom of the cell
        int Height; ///< the line height in pixels
        int AveCharWidth; ///< the average character width in pixels
        /// The text's width and ink, from the texts measured lately or measured now.
        const TMeasure& Measure(const QString& text) const;
        /// The text's advance width, as Measure() gives it, without measuring its ink.
        int Width(const QString& text) const;
        /// A box that holds the text's ink, in the font's pixels from the start of its baseline,
        /// with a pixel of the font to spare after it, above and below it: from
        /// each character's own box where the characters are common ones that the face draws
        /// alone, otherwise from the text measured whole.
        QRectF InkBound(const QString& text) const;
        /// Texts measured lately, shared by every font of this face whatever its escapement.
        mutable QHash<QString, TMeasure> Measured;
        /// The characters of the texts in Measured: past a mebicharacter they are measured afresh.
        mutable qsizetype MeasuredChars = 0;
        /// Each common character's ink box from its baseline start, and its advance, once measured.
        struct TGlyphBox {
            QRectF Ink; ///< the character's ink from its baseline start
            qreal Advance = -1; ///< its advance width; negative while not measured
        };
        /// The boxes of the common characters, by code, made when first asked for.
        mutable std::vector<TGlyphBox> Glyphs;
        /// The glyphs the text is shaped into in deviceFont (this font as a painter holds it for
        /// its device), at their places from the start of the baseline, to be drawn as glyph runs
        /// without shaping the text again; null where the text is best drawn as a text: a text of
        /// other than common characters, or in an underlined or struck-out font.
        const QList<QGlyphRun>* Shaped(const QString& text, const QFont& deviceFont) const;
        /// A text drawn lately: seen once, or seen again and shaped.
        struct TShaped {
            bool Shaped = false; ///< false while the text has been drawn only once
            QList<QGlyphRun> Runs; ///< its glyph runs once shaped
        };
        /// Texts drawn lately, in ShapedIn.
        mutable QHash<QString, TShaped> ShapedTexts;
        /// The texts drawn before those, kept until the newer fill up.
        mutable QHash<QString, TShaped> ShapedBefore;
        /// The characters of the texts in ShapedTexts.
        mutable qsizetype ShapedChars = 0;
        /// The font the shaped texts are shaped in.
        mutable QFont ShapedIn;
    };
    /// The realised font and its metrics, made when first asked for.
    const TRealization& Realization() const;

private:
    LOGFONT FLogFont;
    mutable std::shared_ptr<const TRealization> FRealization;
};

/// A pen: the colour lines are drawn in.
class SKEWLINE_PLATFORM_EXPORT TPenObject final : public TGdiObject {
public:
    /// Lines are one pixel wide, whatever width the pen asks for.
    explicit TPenObject(const QColor& color, bool stock = false);
    QColor Color; ///< the colour of the lines
};

/// A brush: the colour areas are filled with.
class SKEWLINE_PLATFORM_EXPORT TBrushObject final : public TGdiObject {
public:
    /// A hollow brush is the canvas's business: it never fills.
    explicit TBrushObject(const QColor& color, bool stock = false);
    QColor Color; ///< the fill colour
};

using HGDIOBJ = TGdiObject*; ///< a handle to any drawing object
using HFONT = TFontObject*; ///< a handle to a font
using HPEN = TPenObject*; ///< a handle to a pen
using HBRUSH = TBrushObject*; ///< a handle to a brush

/// Told of each run of text a context puts out, drawn or not: where it lands and what clips it, so
/// that a report can tell what its boxes cut off.
class SKEWLINE_PLATFORM_EXPORT TTextWatch {
public:
    virtual ~TTextWatch();
    /// text in font: place maps the text's own frame (its cell's top-left corner at the origin, in
    /// the font's pixels) onto the device; clip is the device rectangle it is clipped to, or null;
    /// advance is the text's advance width in the font's pixels where the output measured it, or -1.
    virtual void TextOut(const QString& text, const TFontObject& font, const QTransform& place, const RECT* clip, int advance) = 0;
};

/// A font's metrics on a device, with the few that formatted text output asks for on every call.
struct TTextMetrics {
    QFontMetrics Metrics; ///< the metrics themselves
    int Height; ///< Metrics.height(): the line height in pixels
    int Ascent; ///< Metrics.ascent()
    int AverageCharWidth; ///< Metrics.averageCharWidth()
};

/// A device context: a painter (or none, for measuring) at a resolution, and what is selected into
/// it for text output.
class SKEWLINE_PLATFORM_EXPORT TDeviceContext {
public:
    /// Painter may be null: a context for measuring only.
    TDeviceContext(QPainter* painter, int pixelsPerInchX, int pixelsPerInchY);
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    /// The painter drawn on; null for a context that only measures.
    QPainter* Painter() const { return FPainter; }
    /// The device's horizontal resolution in pixels per inch.
    int PixelsPerInchX() const { return FPixelsPerInchX; }
    /// The device's vertical resolution in pixels per inch.
    int PixelsPerInchY() const { return FPixelsPerInchY; }
    /// Fonts are sized in pixels at 96 ppi, as pages are laid out; a device of another resolution
    /// draws their text scaled by this much, so that it fills its boxes as on the screen.
    double TextScaleX() const { return FPixelsPerInchX / 96.0; }
    /// The vertical counterpart of TextScaleX().
    double TextScaleY() const { return FPixelsPerInchY / 96.0; }
    /// True when the device is not at 96 ppi, so that its text is drawn scaled.
    bool ScalesText() const { return FPixelsPerInchX != 96 || FPixelsPerInchY != 96; }
    /// Contexts made and not yet destroyed.
    static int LiveCount();

    HFONT Font; ///< the selected font
    HPEN Pen; ///< the selected pen
    HBRUSH Brush; ///< the selected brush
    int BkMode = bmOpaque; ///< a TBackgroundMode: whether text output fills behind its characters
    QColor BkColor = Qt::white; ///< the colour filled behind text in the opaque mode
    QColor TextColor = Qt::black; ///< the colour text is drawn in
    /// Where the drawing is also taken down, step by step; none when nobody keeps it.
    TDrawOps* Record = nullptr;
    /// Told of every run of text put out; none when nobody asks.
    TTextWatch* Watch = nullptr;
    /// The steps are the page: the painter only tracks transform and clip, and draws nothing.
    bool RecordOnly = false;
    /// A page (for the preview or a printer), where system colours take the light scheme.
    bool Paper = false;
    /// True when what is drawn on the context goes somewhere: painted, or taken down as steps.
    bool Draws() const { return FPainter && (!RecordOnly || Record); }

    /// The selected font's metrics on the context's device, as formatted text output lays lines
    /// out; looked up once for each font the context draws in.
    const TTextMetrics& TextMetrics();

    /// Starts a page of blank paper: until the next one, a fill in the paper's white over device
    /// pixels the context has not drawn on yet is left out, since it would change no pixel. A
    /// context that paints fills paper, the page's device rectangle, with white once instead: a
    /// PDF rasteriser (poppler's) smooths text over a filled area a level apart from text over
    /// bare paper, and so the page looks as when every box was filled.
    void BeginBlankPage(const QRect& paper = QRect());
    /// True once BeginBlankPage() has been called: the context keeps track of what it draws.
    bool OnBlankPage() const { return FInked != nullptr; }
    /// True when a fill of color over the device rectangle changes no pixel: the context is on a
    /// blank page, the colour is the paper's opaque white, and nothing drawn on the page reaches it.
    bool FillChangesNothing(const QRect& deviceRect, const QColor& color) const;
    /// Tells a context on a blank page that device pixels in the rectangle may have been drawn on.
    void Drawn(const QRect& deviceRect);

private:
    // What the page holds so far, in bands of device rows, so that a fill looks at the few
    // rectangles drawn about its own rows; none while the page is not known to be blank.
    struct TInked;
    std::unique_ptr<TInked> FInked;
    // The metrics of the fonts drawn in lately, each by its record without escapement (fonts
    // that differ only in escapement are realised alike) and the device they were taken on.
    struct TFontMetrics {
        LOGFONT Key;
        const QPaintDevice* Device;
        TTextMetrics Metrics;
    };
    std::vector<TFontMetrics> FMetrics;
    QPainter* FPainter;
    int FPixelsPerInchX;
    int FPixelsPerInchY;
};

using HDC = TDeviceContext*; ///< a handle to a device context

/// number * numerator / denominator, rounded half away from zero; -1 when denominator is 0.
SKEWLINE_PLATFORM_EXPORT int MulDiv(int number, int numerator, int denominator);

} // namespace Skewline::Gdi
