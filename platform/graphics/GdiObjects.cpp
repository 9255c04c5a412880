// SPDX-License-Identifier: MIT
// Font, pen and brush objects: made, looked into, deleted, and fonts realised as Qt fonts.

#include "GdiInternal.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace Skewline::Gdi;
using namespace GdiInternal;

namespace {

int LiveObjects = 0;

LOGFONT SystemLogFont()
{
    LOGFONT lf {};
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    std::strncpy(lf.lfFaceName, "System", sizeof lf.lfFaceName - 1);
    return lf;
}

} // namespace

QFont GdiInternal::FontOfFamily(const QString& family)
{
    // Qt takes a blank name for whatever face its font list holds first, and a font with no family
    // at all cannot be written into a picture (drawing it there crashes): the application's
    // default family stands in, as for a name the system does not know.
    const QFont font(family);
    const QStringList families = font.families();
    if (std::all_of(
            families.cbegin(), families.cend(), [](const QString& f) { return f.trimmed().isEmpty(); }))
        return QFont();
    return font;
}

HFONT GdiInternal::StockFont()
{
    static TFontObject font(SystemLogFont(), true);
    return &font;
}

HPEN GdiInternal::StockPen()
{
    static TPenObject pen(Qt::black, true);
    return &pen;
}

HBRUSH GdiInternal::StockBrush()
{
    static TBrushObject brush(Qt::white, true);
    return &brush;
}

TGdiObject::TGdiObject(TKind kind, bool stock)
    : FKind(kind)
    , FStock(stock)
{
    if (!FStock)
        ++LiveObjects;
}

TGdiObject::~TGdiObject()
{
    if (!FStock)
        --LiveObjects;
}

int TGdiObject::LiveCount() { return LiveObjects; }

TFontObject::TFontObject(const LOGFONT& logFont, bool stock)
    : TGdiObject(TKind::Font, stock)
    , FLogFont(logFont)
{
}

const TFontObject::TRealization& TFontObject::Realization() const
{
    if (FRealization)
        return *FRealization;
    // Fonts that differ only in escapement share one realisation: looking a face up is the
    // costly part, and a rotated font is made for every rotated draw. Few faces are in use at a
    // time, so a short list searched from the newest does.
    static std::vector<std::shared_ptr<const TRealization>> realized;
    LOGFONT key = FLogFont;
    key.lfEscapement = 0;
    key.lfOrientation = 0;
    for (auto it = realized.rbegin(); it != realized.rend(); ++it) {
        if (std::memcmp(&(*it)->Key, &key, sizeof key) == 0) {
            FRealization = *it;
            return *FRealization;
        }
    }
    const char* face = FLogFont.lfFaceName;
    QFont font
        = FontOfFamily(QString::fromLatin1(face, qsizetype(strnlen(face, sizeof FLogFont.lfFaceName))));
    font.setPixelSize(std::max(1, std::abs(int(FLogFont.lfHeight ? FLogFont.lfHeight : 16))));
    font.setWeight(QFont::Weight(std::clamp(FLogFont.lfWeight ? int(FLogFont.lfWeight) : FW_NORMAL, 1, 1000)));
    font.setItalic(FLogFont.lfItalic);
    font.setUnderline(FLogFont.lfUnderline);
    font.setStrikeOut(FLogFont.lfStrikeOut);
    // Plain advance widths, as the old text output used: no pair kerning.
    font.setKerning(false);
    const QFontMetrics fm(font);
    if (realized.size() >= 64)
        realized.erase(realized.begin());
    realized.push_back(std::make_shared<const TRealization>(
        TRealization { key, font, fm.ascent(), fm.descent(), fm.height(), fm.averageCharWidth(), {}, 0, {}, {}, {}, 0, {} }));
    FRealization = realized.back();
    return *FRealization;
}

namespace {

// The longest text whose shape a font keeps.
constexpr qsizetype LongestKept = 255;

// The text's entry among the realization's measured texts, made with its width where it has none.
TFontObject::TMeasure& MeasuredEntry(const TFontObject::TRealization& font, const QString& text)
{
    auto it = font.Measured.find(text);
    if (it == font.Measured.end()) {

        // Enough for a page of cross-tab cells measured for their columns and then drawn; a few
        // hundred kilobytes at most.
        if (font.Measured.size() >= 16384 || font.MeasuredChars + text.size() > (1 << 20)) {
            font.Measured.clear();
            font.MeasuredChars = 0;
        }
        font.MeasuredChars += text.size();
        it = font.Measured.insert(text, TFontObject::TMeasure { QFontMetrics(font.Font).horizontalAdvance(text), QRect(), false });
    }
    return *it;
}

} // namespace

int TFontObject::TRealization::Width(const QString& text) const
{
    return MeasuredEntry(*this, text).Width;
}

const TFontObject::TMeasure& TFontObject::TRealization::Measure(const QString& text) const
{
    // Most texts are only measured for their width: their ink is measured when first asked for.
    TMeasure& entry = MeasuredEntry(*this, text);
    if (!entry.Inked) {
        entry.Ink = QFontMetrics(Font).tightBoundingRect(text).translated(0, Ascent);
        entry.Inked = true;
    }
    return entry;
}

namespace {

// Characters whose ink and advance in a text are their own: Latin letters, digits, signs and
// spaces. Not 'f', which faces join with the letter after it into one glyph, nor the C1 controls
// and the soft hyphen, which are drawn otherwise.
constexpr char16_t CommonEnd = 0x250;
bool Common(char16_t ch)
{
    return ch >= 0x20 && ch < CommonEnd && ch != u'f' && !(ch >= 0x7F && ch < 0xA0) && ch != 0xAD;
}

} // namespace

QRectF TFontObject::TRealization::InkBound(const QString& text) const
{
    // Measuring a text whole lays it out, which costs about as much as drawing it; a field's
    // text is mostly new, while its characters are few and recur.
    bool common = true;
    for (QChar ch : text)
        common = common && Common(ch.unicode());
    QRectF ink;
    if (common) {
        if (Glyphs.empty())
            Glyphs.resize(CommonEnd);
        std::optional<QFontMetricsF> fm;
        qreal x = 0;
        // The union of the boxes, kept as its edges: a text is mostly a few of them.
        qreal left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        for (QChar ch : text) {
            TGlyphBox& glyph = Glyphs[ch.unicode()];
            if (glyph.Advance < 0) {
                if (!fm)
                    fm.emplace(Font);
                glyph.Ink = fm->boundingRect(ch);
                glyph.Advance = fm->horizontalAdvance(ch);
            }
            if (!glyph.Ink.isEmpty()) {
                const QRectF& box = glyph.Ink;
                if (!any) {
                    left = x + box.left(), top = box.top(), right = x + box.right(), bottom = box.bottom();
                    any = true;
                } else {
                    left = std::min(left, x + box.left());
                    top = std::min(top, box.top());
                    right = std::max(right, x + box.right());
                    bottom = std::max(bottom, box.bottom());
                }
            }
            x += glyph.Advance;
        }
        if (any)
            ink = QRectF(QPointF(left, top), QPointF(right, bottom));
    } else {
        ink = QRectF(Measure(text).Ink).translated(0, -Ascent);
    }
    // Room for what the device makes of the outline: its hinting moves an edge across a row by
    // up to half a pixel, and a glyph's place after the first is rounded to a pixel on a raster.
    // The first glyph's left edge stays: it sits at the text's start, and the face's box for it
    // is already rounded outwards.
    return ink.isEmpty() ? QRectF() : ink.adjusted(0, -1, 1, 1);
}

const QList<QGlyphRun>* TFontObject::TRealization::Shaped(const QString& text, const QFont& deviceFont) const
{
    // Shaping lays a text out afresh at every draw, and a report draws the same few texts over
    // and over: a store's name, a price, a date. Only common characters, whose shaping is the
    // same in any context, and plain fonts, whose decoration Qt draws alike either way, are kept.
    if (Font.underline() || Font.strikeOut() || Font.overline() || text.isEmpty() || text.size() > LongestKept)
        return nullptr;
    for (QChar ch : text)
        if (!Common(ch.unicode()))
            return nullptr;
    if (deviceFont != ShapedIn) {
        ShapedTexts.clear();
        ShapedBefore.clear();
        ShapedChars = 0;
        ShapedIn = deviceFont;
    }
    auto it = ShapedTexts.find(text);
    if (it == ShapedTexts.end()) {
        // Texts in use stay across a fill-up: the newer are kept, the older dropped.
        auto before = ShapedBefore.find(text);
        const bool seen = before != ShapedBefore.end();
        TShaped known = seen ? std::move(*before) : TShaped();
        // A generation holds 4,096 texts or 256 Ki characters, whichever it reaches first.
        if (ShapedTexts.size() >= 4096 || ShapedChars + text.size() > (1 << 18)) {
            ShapedBefore = std::exchange(ShapedTexts, {});
            ShapedChars = 0;
        }
        ShapedChars += text.size();
        it = ShapedTexts.insert(text, std::move(known));
        // A text seen once, such as a record's number, is drawn as a text: shaping it into glyph
        // runs costs more than drawing it, and pays only when the text comes again.
        if (!seen)
            return nullptr;
    }
    if (!it->Shaped) {
        QTextLayout layout(text, deviceFont);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // One line however long: a painter draws a text without breaking it.
        if (line.isValid())
            line.setLineWidth(1e7);
        layout.endLayout();
        if (layout.lineCount() != 1)
            return nullptr;
        // From the layout's top-left corner to the start of the baseline, as a painter draws text.
        it->Runs = layout.glyphRuns();
        const qreal ascent = line.ascent();
        for (QGlyphRun& run : it->Runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position.ry() -= ascent;
            run.setPositions(positions);
        }
        it->Shaped = true;
    }
    return &it->Runs;
}

TPenObject::TPenObject(const QColor& color, bool stock)
    : TGdiObject(TKind::Pen, stock)
    , Color(color)
{
}

TBrushObject::TBrushObject(const QColor& color, bool stock)
    : TGdiObject(TKind::Brush, stock)
    , Color(color)
{
}

HGDIOBJ Skewline::Gdi::GetStockFont() { return StockFont(); }

int Skewline::Gdi::GetObject(HGDIOBJ object, int size, void* buffer)
{
    if (!object || object->Kind() != TGdiObject::TKind::Font || !buffer || size <= 0)
        return 0;
    const auto* font = static_cast<HFONT>(object);
    const int n = std::min<int>(size, sizeof(LOGFONT));
    std::memcpy(buffer, &font->LogFont(), size_t(n));
    return n;
}

HFONT Skewline::Gdi::CreateFontIndirect(const LOGFONT& logFont) { return new TFontObject(logFont); }

bool Skewline::Gdi::DeleteObject(HGDIOBJ object)
{
    if (!object || object->IsStock())
        return false;
    delete object;
    return true;
}
