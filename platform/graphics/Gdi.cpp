/*
 * Carries out GDI-style calls on top of QPainter. Fonts, pens and brushes are selected into a
 * device context; the drawing calls then go through Fill and Text, which paint, append a step to
 * the context's record, or do both, and ReplayDrawOps draws such steps again on another painter. A
 * font object finds its QFont and metrics at first use and shares them with equal fonts through
 * one cache. The cache, the stock objects and the live counts are static data without locks, so
 * calls must not run in several threads at once.
 */
#include "Gdi.h"

#include "PainterGuard.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Stock objects are left out of this count, so it falls back to zero once callers have deleted all
// they created.
int LiveObjects = 0;
int LiveContexts = 0;

LOGFONT SystemLogFont()
{
    LOGFONT lf {};
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    std::strncpy(lf.lfFaceName, "System", sizeof lf.lfFaceName - 1);
    return lf;
}

// Made at first use and kept until the program ends. DeleteObject refuses stock objects, so a
// context can always fall back on them.
HFONT StockFont()
{
    static TFontObject font(SystemLogFont(), true);
    return &font;
}

HPEN StockPen()
{
    static TPenObject pen(Qt::black, 1, true);
    return &pen;
}

HBRUSH StockBrush()
{
    static TBrushObject brush(Qt::white, false, true);
    return &brush;
}

// Plain text output takes every character as it is: a control character is drawn as a box on the
// same line, never as a tab or a line break.
QString Literal(const QString& text, int count)
{
    // A negative count such as -1 takes the whole text, as left() does.
    QString shown = count < text.size() ? text.left(count) : text;
    // Looking first through const iterators lets the usual text, without control characters, go
    // back without its characters being copied.
    const auto control = std::find_if(shown.cbegin(), shown.cend(), [](QChar ch) { return ch.unicode() < 0x20; });
    if (control == shown.cend())
        return shown;
    for (QChar& ch : shown)
        if (ch.unicode() < 0x20)
            ch = QChar(0x25A1);
    return shown;
}

// Right and bottom lie just outside a RECT, so left 10 and right 30 make a width of 20.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Measures for the painter's device where there is one; the metrics kept in a realisation are
// taken without a device and may differ.
QFontMetrics Metrics(HDC dc)
{
    if (QPainter* painter = dc->Painter(); painter && painter->device())
        return QFontMetrics(dc->Font->Realized(), painter->device());
    return QFontMetrics(dc->Font->Realized());
}

// One line of DrawText output after prefix and tab processing.
struct TTextLine {
    struct Run {
        QString Text;
        int X; // from the line's start
    };
    QList<Run> Runs;
    QList<std::pair<int, int>> Underlines; // x and width of each prefixed character
    int Width = 0;
};

// Gathers characters into a run until an expanded tab closes it, so a line without such tabs is a
// single run. Markers are taken out on the way: "&File" gives "File" with the F underlined, and
// "&&" gives one plain "&".
TTextLine LayOutLine(QStringView source, unsigned format, const QFontMetrics& fm)
{
    TTextLine line;
    const int tabWidth = 8 * fm.averageCharWidth();
    QString run;
    int runX = 0;
    auto closeRun = [&] {
        if (!run.isEmpty())
            line.Runs.append({ run, runX });
        runX += fm.horizontalAdvance(run);
        run.clear();
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        QChar ch = source[i];
        // The test for a positive width also guards the division below. A tab that is not expanded
        // stays in the run as a character.
        if (ch == u'\t' && (format & DT_EXPANDTABS) && tabWidth > 0) {
            closeRun();
            // Goes to the next stop even when already on one: with stops every 48 pixels, both 48
            // and 50 move to 96.
            runX = (runX / tabWidth + 1) * tabWidth;
            continue;
        }
        if (ch == u'&' && !(format & DT_NOPREFIX)) {
            // A single "&" at the end of the line has nothing to mark and is dropped.
            if (i + 1 >= source.size())
                continue;
            ch = source[++i];
            if (ch != u'&') {
                // The character's width is the difference between the run with it and without it,
                // so the underline fits the run as it is drawn.
                const int before = fm.horizontalAdvance(run);
                line.Underlines.append({ runX + before, fm.horizontalAdvance(run + ch) - before });
            }
        }
        run.append(ch);
    }
    closeRun();
    line.Width = runX;
    return line;
}

// CR, LF and CR LF each end one line. Empty text gives one empty line, and a break at the end
// gives an empty last line. The views point into the text, which must outlive them.
QList<QStringView> SplitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.append(text.sliced(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    lines.append(text.sliced(start));
    return lines;
}

TDrawOp Started(QPainter& painter, TDrawOp::TKind kind, const QColor& color)
{
    TDrawOp op;
    op.Kind = kind;
    op.Transform = painter.transform();
    op.Color = color.rgba();
    if (painter.hasClipping()) {
        op.Clipped = true;
        // clipPath() is in the painter's own coordinates, so it is mapped to the device to stand
        // apart from the step's transform. Only the bounding rectangle is kept: a rotated clip
        // grows to the upright box around it.
        op.Clip = painter.transform().map(painter.clipPath()).boundingRect();
    }
    return op;
}

// The context must have a painter, even with RecordOnly set, since the step's transform and clip
// are read from it.
void Fill(HDC dc, const QRect& rect, const QColor& color)
{
    QPainter& painter = *dc->Painter();
    if (!dc->RecordOnly)
        painter.fillRect(rect, color);
    if (dc->Record) {
        TDrawOp op = Started(painter, TDrawOp::TKind::Fill, color);
        op.Rect = rect;
        dc->Record->append(op);
    }
}

void Text(HDC dc, const QPoint& point, const QString& text)
{
    QPainter& painter = *dc->Painter();
    if (!dc->RecordOnly)
        painter.drawText(point, text);
    if (dc->Record) {
        // The colour is taken from the pen and the font from the context, so callers set the
        // painter's pen and font before calling.
        TDrawOp op = Started(painter, TDrawOp::TKind::Text, painter.pen().color());
        const LOGFONT& lf = dc->Font->LogFont();
        const QFont& font = dc->Font->Realized();
        op.Point = point;
        op.Text = text;
        op.Family = font.family();
        op.PixelSize = font.pixelSize();
        op.Weight = font.weight();
        op.Italic = lf.lfItalic;
        op.Underline = lf.lfUnderline;
        op.StrikeOut = lf.lfStrikeOut;
        dc->Record->append(op);
    }
}

} // namespace

void ReplayDrawOps(QPainter& painter, const TDrawOps& ops)
{
    TPainterGuard guard(painter);
    // Steps are in page pixels: the painter's own transform maps the page onto its device.
    const QTransform base = painter.transform();
    // The step whose font the painter has now; null until the first run of text, which therefore
    // sets its font.
    const TDrawOp* fontOf = nullptr;
    for (const TDrawOp& op : ops) {
        if (op.Clipped) {
            // The recorded clip is in page pixels, so it has to be set under the base transform,
            // before the step's own transform comes in.
            painter.setTransform(base);
            painter.setClipRect(op.Clip);
        } else {
            painter.setClipping(false);
        }
        // The left factor applies first: a step moved by 10 on the page lands at 20 on a device
        // scaled by 2.
        painter.setTransform(op.Transform * base);
        if (op.Kind == TDrawOp::TKind::Fill) {
            painter.fillRect(op.Rect, QColor::fromRgba(op.Color));
            continue;
        }
        // Runs of text mostly share their font with the run before.
        if (!fontOf || fontOf->Family != op.Family || fontOf->PixelSize != op.PixelSize || fontOf->Weight != op.Weight
            || fontOf->Italic != op.Italic || fontOf->Underline != op.Underline || fontOf->StrikeOut != op.StrikeOut) {
            QFont font(op.Family);
            font.setPixelSize(op.PixelSize);
            font.setWeight(QFont::Weight(op.Weight));
            font.setItalic(op.Italic);
            font.setUnderline(op.Underline);
            font.setStrikeOut(op.StrikeOut);
            // Matches the realised fonts, so that replayed text keeps the widths it was laid out
            // with.
            font.setKerning(false);
            painter.setFont(font);
            fontOf = &op;
        }
        painter.setPen(QColor::fromRgba(op.Color));
        painter.drawText(op.Point, op.Text);
    }
}

void FillDeviceRect(HDC dc, const QRect& rect, const QColor& color)
{
    if (dc && dc->Painter())
        Fill(dc, rect, color);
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

// Looks in this object first, then in the shared list, and builds a new entry only when both fail.
// The object holds its entry from then on, so the returned reference lasts as long as the object.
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
        // Compares whole records, so bytes left over behind the end of the face name would make
        // two equal fonts look different.
        if (std::memcmp(&(*it)->Key, &key, sizeof key) == 0) {
            FRealization = *it;
            return *FRealization;
        }
    }
    const char* face = FLogFont.lfFaceName;
    // The length is bounded by the field, so a name that fills it without a closing zero is not
    // read past its end.
    QFont font(QString::fromLatin1(face, qsizetype(strnlen(face, sizeof FLogFont.lfFaceName))));
    // The sign is dropped: -13 and 13 both give 13 pixels, and 0 gives 16.
    font.setPixelSize(std::max(1, std::abs(int(FLogFont.lfHeight ? FLogFont.lfHeight : 16))));
    // A weight of 0 means normal; the clamp keeps to the range Qt takes.
    font.setWeight(QFont::Weight(std::clamp(FLogFont.lfWeight ? int(FLogFont.lfWeight) : FW_NORMAL, 1, 1000)));
    font.setItalic(FLogFont.lfItalic);
    font.setUnderline(FLogFont.lfUnderline);
    font.setStrikeOut(FLogFont.lfStrikeOut);
    // Plain advance widths, as the old text output used: no pair kerning.
    font.setKerning(false);
    const QFontMetrics fm(font);
    // Only the list's hold on the oldest entry ends here; font objects still using it keep it
    // alive.
    if (realized.size() >= 64)
        realized.erase(realized.begin());
    realized.push_back(std::make_shared<const TRealization>(
        TRealization { key, font, fm.ascent(), fm.descent(), fm.height(), fm.averageCharWidth(), {} }));
    FRealization = realized.back();
    return *FRealization;
}

const TFontObject::TMeasure& TFontObject::TRealization::Measure(const QString& text) const
{
    if (auto it = Measured.constFind(text); it != Measured.cend())
        return *it;
    // The whole store is emptied at the limit, so a returned reference must not be kept across
    // another call on the same realisation.
    if (Measured.size() >= 512)
        Measured.clear();
    const QFontMetrics fm(Font);
    // Qt gives the ink relative to the baseline; moving it down by the ascent makes it relative to
    // the top of the character cell, where ExtTextOut places its origin.
    return *Measured.insert(text, TMeasure { fm.horizontalAdvance(text), fm.boundingRect(text).translated(0, Ascent) });
}

TPenObject::TPenObject(const QColor& color, int width, bool stock)
    : TGdiObject(TKind::Pen, stock)
    , Color(color)
    , Width(width)
{
}

TBrushObject::TBrushObject(const QColor& color, bool hollow, bool stock)
    : TGdiObject(TKind::Brush, stock)
    , Color(color)
    , Hollow(hollow)
{
}

// Starting with stock objects means Font is set from the beginning, and SelectObject refuses null,
// so the text calls use it unchecked. The context owns neither the painter nor what is selected.
TDeviceContext::TDeviceContext(QPainter* painter, int pixelsPerInchX, int pixelsPerInchY)
    : Font(StockFont())
    , Pen(StockPen())
    , Brush(StockBrush())
    , FPainter(painter)
    , FPixelsPerInchX(pixelsPerInchX)
    , FPixelsPerInchY(pixelsPerInchY)
{
    ++LiveContexts;
}

TDeviceContext::~TDeviceContext() { --LiveContexts; }

int TDeviceContext::LiveCount() { return LiveContexts; }

HGDIOBJ GetStockFont() { return StockFont(); }

HDC GetDC(QWidget*)
{
    // Widgets are drawn only inside their paint events, so any context got here is for measuring.
    return new TDeviceContext(nullptr, 96, 96);
}

// Deletes the context, so it must be one that GetDC made and must not be used afterwards.
int ReleaseDC(QWidget*, HDC dc)
{
    delete dc;
    return 1;
}

// The object's kind picks the slot, and the object it replaces is returned so that the caller can
// select it back. A null context or object changes nothing and gives null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    switch (object->Kind()) {
    case TGdiObject::TKind::Font:
        return std::exchange(dc->Font, static_cast<HFONT>(object));
    case TGdiObject::TKind::Pen:
        return std::exchange(dc->Pen, static_cast<HPEN>(object));
    case TGdiObject::TKind::Brush:
        return std::exchange(dc->Brush, static_cast<HBRUSH>(object));
    }
    return nullptr;
}

int GetObject(HGDIOBJ object, int size, void* buffer)
{
    if (!object || object->Kind() != TGdiObject::TKind::Font || !buffer || size <= 0)
        return 0;
    const auto* font = static_cast<HFONT>(object);
    // A smaller buffer gets just the front part of the record, and the result tells how many bytes
    // were written.
    const int n = std::min<int>(size, sizeof(LOGFONT));
    std::memcpy(buffer, &font->LogFont(), size_t(n));
    return n;
}

HFONT CreateFontIndirect(const LOGFONT& logFont) { return new TFontObject(logFont); }

// An object must no longer be selected in a context still in use when it is deleted, because
// contexts keep bare pointers.
bool DeleteObject(HGDIOBJ object)
{
    if (!object || object->IsStock())
        return false;
    delete object;
    return true;
}

bool GetTextExtentPoint(HDC dc, const QString& text, int count, SIZE& size)
{
    if (!dc)
        return false;
    // Measures the same literal text that ExtTextOut draws, so a line break counts as one box in
    // width and adds no height.
    size.cx = dc->Font->TextWidth(Literal(text, count));
    size.cy = dc->Font->Realization().Height;
    return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC& metrics)
{
    if (!dc)
        return false;
    const TFontObject::TRealization& r = dc->Font->Realization();
    metrics.tmHeight = r.Height;
    metrics.tmAscent = r.Ascent;
    metrics.tmDescent = r.Descent;
    metrics.tmAveCharWidth = r.AveCharWidth;
    return true;
}

int SetBkMode(HDC dc, int mode)
{
    if (!dc)
        return 0;
    return std::exchange(dc->BkMode, mode);
}

QColor SetBkColor(HDC dc, const QColor& color) { return dc ? std::exchange(dc->BkColor, color) : QColor(); }

QColor SetTextColor(HDC dc, const QColor& color) { return dc ? std::exchange(dc->TextColor, color) : QColor(); }

// Lays out all the lines first, then draws them downwards from the top of the rectangle. The
// result is the height of all lines, whether or not they fit; without a painter that height is all
// it works out.
int DrawText(HDC dc, const QString& text, int count, RECT& rect, unsigned format)
{
    if (!dc)
        return 0;
    const QFontMetrics fm = Metrics(dc);
    const int lineHeight = fm.height();
    QList<TTextLine> lines;
    for (QStringView source : SplitLines(QStringView(text).left(count)))
        lines.append(LayOutLine(source, format, fm));
    QPainter* painter = dc->Painter();
    if (!painter)
        return lineHeight * int(lines.size());

    TPainterGuard guard(*painter);
    // Intersecting keeps a clip the caller has already set in force.
    if (!(format & DT_NOCLIP))
        painter->setClipRect(ToQRect(rect), Qt::IntersectClip);
    painter->setFont(dc->Font->Realized());
    painter->setPen(dc->TextColor);
    int y = rect.top;
    for (const TTextLine& line : lines) {
        int x = rect.left;
        if (format & DT_RIGHT)
            x = rect.right - line.Width;
        else if (format & DT_CENTER)
            x = (rect.left + rect.right - line.Width) / 2;
        // Comes before the text, which it would otherwise cover, and is as wide as the line, not
        // the rectangle.
        if (dc->BkMode == OPAQUE)
            Fill(dc, QRect(x, y, line.Width, lineHeight), dc->BkColor);
        for (const TTextLine::Run& run : line.Runs)
            Text(dc, QPoint(x + run.X, y + fm.ascent()), run.Text);
        // Underlines are drawn as fills, so they are recorded as steps of their own; they are at
        // least one pixel thick.
        for (auto [ux, width] : line.Underlines)
            Fill(dc, QRect(x + ux, y + fm.ascent() + fm.underlinePos(), width, std::max(1, fm.lineWidth())),
                dc->TextColor);
        y += lineHeight;
    }
    return y - rect.top;
}

bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const QString& text, int count)
{
    if (!dc)
        return false;
    QPainter* painter = dc->Painter();
    if (!painter)
        return true;
    TPainterGuard guard(*painter);
    // Filled before the painter is moved and turned, so the rectangle stays upright under rotated
    // text.
    if (rect && (options & ETO_OPAQUE))
        Fill(dc, ToQRect(*rect), dc->BkColor);
    const TFontObject::TRealization& font = dc->Font->Realization();
    const QString shown = Literal(text, count);
    const TFontObject::TMeasure& measure = font.Measure(shown);
    // Escapement turns counter-clockwise on the page, which is a negative angle with y pointing down.
    const double angle = -dc->Font->LogFont().lfEscapement / 10.0;
    // A clip costs the destination work (a PDF clip path for every run of text); glyphs that lie
    // inside the rectangle, with a pixel to spare for smoothing, cannot be cut and need none.
    if (rect && (options & ETO_CLIPPED)) {
        // Uses the same move and turn as the painter gets below, so the box covers the ink where
        // it will land.
        const QRect ink = QTransform().translate(x, y).rotate(angle).mapRect(measure.Ink).adjusted(-1, -1, 1, 1);
        if (!ToQRect(*rect).contains(ink))
            painter->setClipRect(ToQRect(*rect), Qt::IntersectClip);
    }
    // Moving first makes (x, y) the point the text turns about. An escapement of 900 gives an
    // angle of -90, and the text runs up the page.
    painter->translate(x, y);
    if (angle != 0)
        painter->rotate(angle);
    if (dc->BkMode == OPAQUE)
        Fill(dc, QRect(0, 0, measure.Width, font.Height), dc->BkColor);
    painter->setFont(font.Font);
    painter->setPen(dc->TextColor);
    Text(dc, QPoint(0, font.Ascent), shown);
    return true;
}

int MulDiv(int number, int numerator, int denominator)
{
    // A true result can also be -1, so callers cannot tell this case by the value alone.
    if (denominator == 0)
        return -1;
    // Rounded to the nearest, halves away from zero, in whole numbers.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long n = product < 0 ? -product : product;
    const long long d = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    // Adds one half before dividing, with both parts doubled to stay in whole numbers: 5 / 2 is
    // (10 + 2) / 4 = 3, and -5 / 2 gives -3 as the sign is put back afterwards.
    const long long q = (2 * n + d) / (2 * d);
    return int(negative ? -q : q);
}
