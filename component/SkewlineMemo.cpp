// SPDX-License-Identifier: MIT
#include <Skewline/SkewlineMemo.h>

#include <Skewline/graphics/GdiCalls.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include "SinCos.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Skewline::Gdi;
using Skewline::SinCos;
using Skewline::TSinCos;

using namespace Platform;

namespace {

const QRegularExpression& LineBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    return breaks;
}

// Each entry, and each line feed within one, starts a line.
QStringList Paragraphs(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out.append(line.split(LineBreaks()));
    // No text at all is one empty line, as high as any other.
    if (out.isEmpty())
        out.append(QString());
    return out;
}

// Each line's break counts as a character, so that empty lines are bounded too.
QStringList Bounded(const QStringList& lines, qsizetype most)
{
    QStringList out;
    qsizetype left = most;
    for (const QString& line : lines) {
        if (left <= 0)
            break;
        out.append(line.left(left));
        left -= out.last().size() + 1;
    }
    return out;
}

// Spaces at a line's end would count in its width and push right-aligned or centred text off its
// place. A line of nothing but spaces becomes empty.
QString WithoutTrailingSpaces(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

TSkewlineMemo::TSkewlineMemo(QWidget* owner)
    : TSkewline(owner)
{
}

void TSkewlineMemo::SetLines(const QStringList& lines)
{
    FLines = Bounded(lines, MaxText);
    // The caption follows, and leaves the lines as they are; it repaints and resizes the memo.
    FSettingCaption = true;
    const auto done = qScopeGuard([this] { FSettingCaption = false; });
    SetCaption(FLines.join(u'\n'));
}

void TSkewlineMemo::FormatLines()
{
    if (FSettingCaption)
        return;
    // A caption set in its own right: its lines become the memo's.
    const QString caption = Caption();
    FLines = caption.isEmpty() ? QStringList() : Bounded(caption.split(LineBreaks()), MaxText);
}

void TSkewlineMemo::SetWordWrap(bool value)
{
    // No setter clears the broken lines: Broken() compares everything they depend on with the
    // values it last used.
    FWordWrap = value;
    Invalidate();
    updateGeometry();
}

void TSkewlineMemo::SetWrapWidth(int value)
{
    // Pixels in the unzoomed font. Zero gives no fixed width: with word wrap on, a memo of fixed
    // size then looks for the width that fits, and an auto-sizing one does not wrap.
    FWrapWidth = std::clamp(value, 0, 32767);
    Invalidate();
    updateGeometry();
}

void TSkewlineMemo::SetDataField(const QString& field)
{
    FDataField = field;
    Invalidate();
    updateGeometry();
}

QStringList TSkewlineMemo::SourceLines() const
{
    if (FPrinted)
        return *FPrinted;
    if (FDataField.isEmpty())
        return FLines;
    const TQRRun* run = Run();
    if (!run)
        return FLines.isEmpty() ? QStringList { FDataField } : FLines;
    return { run->FormatValue(run->FieldValue(FDataField), TValueFormat()).left(MaxText) };
}

// Alignment still shows in an auto-sizing memo, since shorter lines have room beside the widest:
// with a widest line of 100, a right-aligned line of 60 starts 40 along.
void TSkewlineMemo::SetAlignment(TAlignment value)
{
    // The base label's writer: a memo's alignment places its lines, and leaves auto-size alone.
    TQRCustomLabel::SetAlignment(value);
}

// A negative width means no wrapping, while 0 breaks wherever the text allows it. Breaks fall
// between words only, so a word wider than the width stays whole and its line is wider than asked
// for.
QStringList TSkewlineMemo::BreakLines(const QStringList& text, const QFont& font, int width)
{
    QStringList out;
    for (const QString& paragraph : Paragraphs(text)) {
        // An empty paragraph is passed straight on, so that it keeps its place as a blank line.
        if (width < 0 || paragraph.isEmpty()) {
            out.append(WithoutTrailingSpaces(paragraph));
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line must be given its width before the next one is created, because the width
        // decides where the line ends and the next begins. An invalid line means the paragraph is
        // used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Every width here is a whole number of pixels, the advance rounded: a line whose
            // advance rounds to the width still fits.
            line.setLineWidth(width + 0.499);
            out.append(WithoutTrailingSpaces(paragraph.mid(line.textStart(), line.textLength())));
        }
        layout.endLayout();
    }
    return out;
}

// Unlike MeasureCaption() this does not cut the text at MaxCaption. Callers also pass an empty
// string, just for the height of a line. The extent stays zero if the measurement fails.
SIZE TSkewlineMemo::Measure(const QString& text) const
{
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    SIZE extent {};
    GetTextExtentPoint(dc, text, int(text.size()), extent);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    return extent;
}

QStringList TSkewlineMemo::Fitted(const QStringList& text, const QFont& font) const
{
    const int lineHeight = Measure(QString()).cy;
    const auto widest = [&](const QStringList& lines) {
        int w = 0;
        for (const QString& line : lines)
            w = std::max(w, Measure(line).cx);
        return w;
    };
    // Compares the turned box at the current zoom with the label's size. The height is multiplied
    // in qsizetype and capped before it becomes an int, so a very long text cannot overflow it.
    const auto fits = [&](int w, qsizetype n) {
        const SIZE box = BoundingBox(SIZE { w, int(std::min<qsizetype>(n * lineHeight, 32767)) });
        return box.cx <= Width() && box.cy <= Height();
    };
    // From no wrap at all down: the first wrap that fits has the fewest lines. Any width between a
    // layout's widest line and the width it was made at gives the same breaks, so the next one
    // tried is a pixel below its widest line.
    QStringList lines = BreakLines(text, font, -1);
    for (int tries = 0; tries < MaxFitTries; ++tries) {
        const int w = widest(lines);
        // Stopping at a width of 1 or less matters: with only empty lines w is 0, and w - 1 would
        // be -1, which BreakLines() takes as no wrapping.
        if (fits(w, lines.size()) || w <= 1)
            return lines;
        // If the widest line is 200 and does not fit, the next try is at 199; if that gives a
        // widest line of 150, the one after is at 149.
        lines = BreakLines(text, font, w - 1);
    }
    // Out of tries: the narrowest breaking there is, which may still be larger than the label.
    return BreakLines(text, font, 0);
}

// The reference is to the cache and holds the new lines after a later call that breaks again. The
// source is fetched on each call, so a changed field value is noticed.
const QStringList& TSkewlineMemo::Broken() const
{
    const QFont& font = Font()->Handle()->Realized();
    // Breaks are fitted to the label only when its size is fixed. An auto-sizing memo takes its
    // size from its lines, so the lines cannot depend on the size.
    const bool fit = FWordWrap && FWrapWidth == 0 && !AutoSize();
    const QStringList source = SourceLines();
    TBreakKey key { source, font, FWordWrap ? FWrapWidth : -1, fit, 0, 0, 0, 0 };
    // Size, angle and zoom enter the key only when they affect the breaks; otherwise they stay 0,
    // and a resize or a turn keeps the cached lines.
    if (fit) {
        key.Width = Width();
        key.Height = Height();
        key.Angle = Escapement();
        key.Zoom = Zoom();
    }
    if (FBrokenValid && key == FBrokenFor)
        return FBroken;
    if (fit)
        FBroken = Fitted(source, font);
    else
        FBroken = BreakLines(source, font, FWordWrap && FWrapWidth > 0 ? FWrapWidth : -1);
    FBrokenFor = std::move(key);
    FBrokenValid = true;
    return FBroken;
}

QStringList TSkewlineMemo::PrintLines() const
{
    return Broken();
}

bool TSkewlineMemo::OnPrinter() const
{
    if (!Printing())
        return false;
    const TQRPrinter* printer = QRPrinter();
    return printer && printer->Destination() == TQRPrinter::qrdPrinter;
}

int TSkewlineMemo::ZoomedBy(long double value) const
{
    return Units::Round(value * Zoom() / 100);
}

TSkewlineMemo::TBlock TSkewlineMemo::LayOutBlock(const RECT& rect)
{
    TBlock block;
    block.Angle = Escapement();
    block.Rect = rect;
    block.LineHeight = Measure(QString()).cy;
    for (const QString& text : Broken()) {
        const int width = Measure(text).cx;
        block.Lines.append(TBlockLine { text, width, {} });
        block.Extent.cx = std::max(block.Extent.cx, width);
    }
    block.Extent.cy = int(std::min<qsizetype>(block.Lines.size() * block.LineHeight, 32767));

    // The page of a printer has its own pixels; the layout's are those of the 96-ppi screen.
    double sx = 1, sy = 1;
    if (OnPrinter()) {
        const TQRPrinter& printer = *QRPrinter();
        sx = Units::DeviceScale(printer.XPixelsPerInch());
        sy = Units::DeviceScale(printer.YPixelsPerInch());
    }
    if (block.Angle == 0) {
        // Unturned, as the label's caption: at the top of the rectangle, placed across by the alignment.
        block.Box = SIZE { ZoomedBy(block.Extent.cx), ZoomedBy(block.Extent.cy) };
        int dw = 0;
        if (AutoSize()) {
            SetWidth(block.Box.cx);
            SetHeight(block.Box.cy);
        } else {
            dw = (rect.right - rect.left) - Units::Round(block.Box.cx * static_cast<long double>(sx));
        }
        const int shift = Alignment() == taRightJustify ? dw : Alignment() == taCenter ? dw / 2 : 0;
        block.Origin = QPoint(rect.left + shift, rect.top);
    } else {
        // For a printer the start point is worked out in screen pixels and mapped onto the page.
        RECT r = OnPrinter() ? ClientRect() : rect;
        RotationOffset(r.left, r.top, block.Extent);
        FitRotatedBox(r, block.Extent);
        block.Origin = QPoint(r.left, r.top);
        block.Box = BoundingBox(block.Extent);
    }

    // Each line from the block's start point: along the text by its alignment, across by its rank.
    const TSinCos t = SinCos(block.Angle);
    for (qsizetype i = 0; i < block.Lines.size(); ++i) {
        TBlockLine& line = block.Lines[i];
        const long double spare = block.Extent.cx - line.Width;
        const long double along = Alignment() == taRightJustify ? spare
            : Alignment() == taCenter                           ? spare / 2
                                                                : 0;
        const long double across = static_cast<long double>(i) * block.LineHeight;
        const long double dx = (along * t.Cos + across * t.Sin) * Zoom() / 100;
        const long double dy = (across * t.Cos - along * t.Sin) * Zoom() / 100;
        line.Start = block.Origin + QPoint(Units::Round(dx * sx), Units::Round(dy * sy));
    }
    block.Size = SIZE { Width(), Height() };
    return block;
}

void TSkewlineMemo::DrawBlock(TCanvas& canvas, const RECT& rect)
{
    const TBlock block = LayOutBlock(rect);
    LOGFONT logFont;
    GetObject(canvas.Font().Handle(), sizeof(LOGFONT), &logFont);
    // Tenths of a degree. Unlike the label, the memo draws through this path at 0 degrees too.
    logFont.lfEscapement = int16_t(block.Angle * 10);
    const HFONT turned = CreateFontIndirect(logFont);
    const HGDIOBJ oldFont = SelectObject(canvas.Handle(), turned);
    // Empty lines draw nothing, but they had their rank in the layout, so the lines after them
    // keep their distance.
    for (const TBlockLine& line : block.Lines)
        if (!line.Text.isEmpty())
            canvas.TextRect(rect, line.Start.x(), line.Start.y(), line.Text);
    SelectObject(canvas.Handle(), oldFont);
    DeleteObject(turned);
}

TSkewlineMemo::TBlock TSkewlineMemo::Block()
{
    return LayOutBlock(ClientRect());
}

TSkewlineMemo::TBlock TSkewlineMemo::PrintBlock(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter& printer = *QRPrinter();
    const RECT r = PageRect(printer, OfsX, OfsY, SizeValue(szHeight));
    const TPrintingScope printing(*this, OfsX, OfsY);
    return LayOutBlock(r);
}

void TSkewlineMemo::Paint()
{
    TCanvas& canvas = Canvas();
    const RECT r = ClientRect();
    PrepareCanvas(canvas, r);
    SetBkMode(canvas.Handle(), TRANSPARENT);
    PaintCorners();
    DrawBlock(canvas, r);
}

// The same box as LayOutBlock() works out, but without resizing the memo, so it can serve size
// requests. Keep the two in step, or the size asked for will differ from the size taken.
SIZE TSkewlineMemo::BlockBox() const
{
    int widest = 0;
    for (const QString& line : Broken())
        widest = std::max(widest, Measure(line).cx);
    const SIZE extent { widest, int(std::min<qsizetype>(Broken().size() * Measure(QString()).cy, 32767)) };
    return Escapement() == 0 ? SIZE { ZoomedBy(extent.cx), ZoomedBy(extent.cy) } : BoundingBox(extent);
}

QSize TSkewlineMemo::AutoSizeBox() const
{
    const SIZE box = BlockBox();
    return QSize(box.cx, box.cy);
}

QSize TSkewlineMemo::PreferredSize() const
{
    if (!AutoSize())
        return TQRCustomLabel::PreferredSize();
    const SIZE box = BlockBox();
    return QSize(box.cx, box.cy);
}

// Stretching only adds height: the block's height at the current zoom is turned back into report
// units, and the memo's own height is the lower limit.
long double TSkewlineMemo::PrintHeight() const
{
    if (!FAutoStretch)
        return SizeValue(szHeight);
    return std::max(SizeValue(szHeight), PixelsToUnits(BlockBox().cy, Zoom()));
}

void TSkewlineMemo::Print(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter* output = QRPrinter();
    if (!output)
        return;
    TQRPrinter& printer = *output;
    TCanvas& canvas = printer.Canvas();
    // As with a label, a print handler sees the text and may change what is printed.
    QString value = SourceLines().join(u'\n');
    const QString given = value;
    emit OnPrint(this, value);
    if (value != given)
        FPrinted = QStringList { value.left(MaxText) };
    const auto printed = qScopeGuard([this] { FPrinted.reset(); });
    // An auto-sizing memo prints at the size a paint gives it, sized first so that its page
    // rectangle holds the whole block.
    if (AutoSize())
        Block();
    const TPrintingScope printing(*this, OfsX, OfsY);
    const RECT r = PageRect(printer, OfsX, OfsY, PrintHeight());
    PrepareCanvas(canvas, r);
    DrawBlock(canvas, r);
    PrintFrame(r);
}

TPublishedList TSkewlineMemo::Published() const
{
    TPublishedList list = TQRPrintable::Published();
    list.insert(list.end(),
        {
            { "Escapement", TStoreRule::Always },
            { "Alignment", TStoreRule::Always },
            { "AlignToBand", TStoreRule::Always },
            { "AutoSize", TStoreRule::WhenFalse },
            { "AutoStretch", TStoreRule::Always },
            { "Color", TStoreRule::ColorRule },
            { "DataField", TStoreRule::WhenNotEmpty },
            { "Font", TStoreRule::FontRule },
            { "Lines", TStoreRule::Always },
            { "OnPrint", TStoreRule::WhenAssigned },
            { "ParentFont", TStoreRule::WhenFalse },
            { "Transparent", TStoreRule::Always },
            { "WordWrap", TStoreRule::Always },
            { "WrapWidth", TStoreRule::Always },
        });
    return list;
}
