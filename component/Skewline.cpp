// SPDX-License-Identifier: MIT
#include <Skewline/Skewline.h>

#include <Skewline/graphics/Color.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>
#include <Skewline/graphics/GdiCalls.h>

#include "SinCos.h"

#include <array>
#include <cmath>

using namespace Skewline::Gdi;
using Skewline::SinCos;
using Skewline::TSinCos;

using namespace Platform;

namespace {

// Lays out and draws a caption turned by whole degrees, on the screen and on a report page.
// Paints, prints and layout queries share LayOut(), which measures the unturned text, finds its
// start point inside the turned box, then sizes the label or aligns the box. Angle 0 takes a plain
// path of its own, while 360 goes through the turned one. During a print, TPrintingScope sets the
// flag and band offsets that FitRotatedBox() uses to map the start point onto the page.
constexpr long double Pi = 3.141592653589793238462643383279502884L;

// The quarter turns are spelled out because a rounded Pi gives tiny non-zero values for cos 90 or
// sin 180. 360 has its own case since NormalAngle() keeps it apart from 0.
Skewline::TSinCos Compute(int degrees)
{
    switch (degrees) {
    case 0:
    case 360:
        return { 0, 1 };
    case 90:
        return { 1, 0 };
    case 180:
        return { 0, -1 };
    case 270:
        return { -1, 0 };
    default: {
        const long double radians = degrees * Pi / 180;
        return { std::sin(radians), std::cos(radians) };
    }
    }
}

// Conversion to an integer cuts toward zero.
int Trunc(long double value) { return int(static_cast<long long>(value)); }

} // namespace

// Angles are whole degrees from 0 to 360, so every value the layout needs is worked out once.
Skewline::TSinCos Skewline::SinCos(int degrees)
{
    // Built on the first call and kept. It has 361 entries because NormalAngle() returns 0 to 360
    // inclusive, which also keeps the lookup in range.
    static const std::array<TSinCos, 361> table = [] {
        std::array<TSinCos, 361> t {};
        for (int a = 0; a <= 360; ++a)
            t[size_t(a)] = Compute(a);
        return t;
    }();
    return table[size_t(TSkewline::NormalAngle(degrees))];
}

TSkewline::TSkewline(QWidget* owner)
    : TQRCustomLabel(owner)
{
    FEscapement = 45;
    Font()->SetName(QStringLiteral("Arial"));
    FPrinting = false;
    SetAutoSize(true);
    SetParentFont(true);
}

// The remainder takes the sign of degrees, so -45 stays -45 and becomes 315. 720 gives 0, since
// just the exact value 360 is kept as a full turn.
qint16 TSkewline::NormalAngle(int degrees)
{
    if (degrees == 360)
        return 360;
    const int angle = degrees % 360;
    return qint16(angle < 0 ? angle + 360 : angle);
}

void TSkewline::SetEscapement(int value)
{
    // The value as given is compared, before it is brought into a turn.
    if (value == FEscapement)
        return;
    FEscapement = NormalAngle(value);
    // The turned box changes with the angle, so the size this label asks of a layout does too.
    updateGeometry();
    Invalidate();
}

void TSkewline::SetAutoSize(bool value)
{
    FAutoSize = value;
    updateGeometry();
    Invalidate();
    Update();
}

void TSkewline::SetAlignment(TAlignment value)
{
    TQRCustomLabel::SetAlignment(value);
    // An auto-sized label is exactly as large as its box and leaves no room to align in. Going
    // back to left-justified does not turn auto-size on again.
    if (value != taLeftJustify)
        SetAutoSize(false);
}

// The cut comes after the space is added, so a caption that already fills MaxCaption loses the
// space, not a letter.
QString TSkewline::DrawnText() const { return (Caption() + u' ').left(MaxCaption); }

int TSkewline::Zoomed(int value) const
{
    // Round(Z * v / 100) with halves to even, worked in whole numbers so that it is exact.
    const long long product = static_cast<long long>(Zoom()) * value;
    long long q = product / 100;
    const long long r = product % 100;
    // At zoom 50, 5 gives 250: q is 2 with a tie, and stays 2 as it is even. 7 gives 350: q is 3
    // with a tie, and moves to 4. Negative products move away from zero in the same way, so -7
    // gives -4.
    if (2 * std::llabs(r) > 100 || (2 * std::llabs(r) == 100 && q % 2 != 0))
        q += product < 0 ? -1 : 1;
    return int(q);
}

// Both LayOut() and FitRotatedBox() ask this, and they must agree: the first then supplies the
// client rectangle, which the second maps to the page. Other destinations are laid out directly in
// the rectangle given.
bool TSkewline::PrintingToPrinter() const
{
    if (!FPrinting)
        return false;
    const TQRPrinter* printer = QRPrinter();
    return printer && printer->Destination() == TQRPrinter::qrdPrinter;
}

// Measures on the screen with the label's unzoomed font, even during a print. Callers apply the
// zoom afterwards through Zoomed().
void TSkewline::MeasureCaption(SIZE& Extent, const QString& Text) const
{
    const QString text = Text.left(MaxCaption);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    // A failed measurement leaves a zero extent.
    Extent = SIZE {};
    GetTextExtentPoint(dc, text, int(text.size()), Extent);
    // The font goes back before the context is released, so the shared context does not keep the
    // label's font selected.
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
}

// Adds to X and Y the distance from the box's top-left corner to the point the text turns about,
// the top-left of the unturned text. For a text 100 by 20, 90 degrees gives 0, 100 (it reads
// upwards from the foot), 180 gives 100, 20 and 270 gives 20, 0.
void TSkewline::RotationOffset(int& X, int& Y, const SIZE& Extent) const
{
    const long double W = Extent.cx;
    const long double H = Extent.cy;
    const int a = FEscapement;
    const TSinCos t = SinCos(a);
    long double dx = 0;
    long double dy = 0;
    // cos(180 - a) = -cos a, sin(a - 180) = -sin a, sin(270 - a) = -cos a, sin(360 - a) = -sin a.
    if (a <= 90) {
        dy = W * t.Sin;
    } else if (a <= 180) {
        dx = -W * t.Cos;
        dy = W * t.Sin + H * -t.Cos;
    } else if (a <= 270) {
        dx = -W * t.Cos + H * -t.Sin;
        dy = H * -t.Cos;
    } else {
        dx = H * -t.Sin;
    }
    // Here the sum is cut once, whereas BoundingBox() cuts each product, so the two can differ by
    // a pixel.
    X += Zoomed(Trunc(dx));
    Y += Zoomed(Trunc(dy));
}

// The absolute values make one formula serve all four quadrants. A text 100 by 20 at 45 degrees
// gives 14 + 70 = 84 both ways; at 90 it gives 20 by 100. The zoom comes last, on whole pixels.
SIZE TSkewline::BoundingBox(const SIZE& Extent) const
{
    const long double W = Extent.cx;
    const long double H = Extent.cy;
    const TSinCos t = SinCos(FEscapement);
    // Each product is cut on its own before the sum.
    const int boxW = std::abs(Trunc(H * t.Sin)) + std::abs(Trunc(W * t.Cos));
    const int boxH = std::abs(Trunc(H * t.Cos)) + std::abs(Trunc(W * t.Sin));
    return SIZE { Zoomed(boxW), Zoomed(boxH) };
}

// Box arrives with the start point in left and top, and the rectangle's far edges in right and
// bottom. With auto-size the label takes the box and nothing is shifted; otherwise the slack dw,
// dh moves the start point.
void TSkewline::FitRotatedBox(RECT& Box, const SIZE& Extent)
{
    const int a = FEscapement;
    const SIZE box = BoundingBox(Extent);
    if (FAutoSize) {
        AutoSizeTo(box.cx, box.cy);
    } else {
        const int dw = Width() - box.cx;
        const int dh = Height() - box.cy;
        switch (Alignment()) {
        case taLeftJustify:
            // Left-justified follows the reading direction: the box goes to the corner where the
            // text begins, lower left at 45 degrees, lower right at 135, upper right at 225 and
            // upper left at 315.
            if (a > 90 && a <= 270)
                Box.left += dw;
            if (a <= 180)
                Box.top += dh;
            break;
        case taRightJustify:
            // The opposite corner, where the text ends: upper right at 45 degrees, lower left at
            // 225.
            if (a < 90 || a >= 270)
                Box.left += dw;
            if (a >= 180)
                Box.top += dh;
            break;
        case taCenter:
            // At quarter turns the box is centred along the text alone. Across it, 90 keeps to the
            // left edge, 270 to the right and 180 to the bottom.
            if (a == 270)
                Box.left += dw;
            else if (a != 90)
                Box.left += dw / 2;
            if (a == 180)
                Box.top += dh;
            else
                Box.top += dh / 2;
            break;
        }
    }

    if (!PrintingToPrinter())
        return;
    // Keep the start point's fractional place within the label, from screen pixels to the page.
    // A client rectangle with no width or height has no fraction; the point then takes the edge.
    const TQRPrinter& printer = *QRPrinter();
    const long double left = SizeValue(szLeft) + FPrintOffsetX;
    const long double top = SizeValue(szTop) + FPrintOffsetY;
    // The fraction must be taken before Box.left is overwritten. A start at 50 in a client width
    // of 200 gives 0.25; on a page rectangle from 1000 to 1800 it lands at 1200.
    const float fx = Box.right != 0 ? float(Box.left) / float(Box.right) : 0.0f;
    Box.left = printer.XPos(left);
    Box.right = printer.XPos(left + SizeValue(szWidth));
    Box.left += Units::Round((Box.right - Box.left) * static_cast<long double>(fx));
    const float fy = Box.bottom != 0 ? float(Box.top) / float(Box.bottom) : 0.0f;
    Box.top = printer.YPos(top);
    Box.bottom = printer.YPos(top + SizeValue(szHeight));
    Box.top += Units::Round((Box.bottom - Box.top) * static_cast<long double>(fy));
}

SIZE TSkewline::PlainSize(TCanvas& canvas, const QString& text) const
{
    // The report's measure is zoomed here. The canvas measure is not, since Layout() and
    // CaptionBox() pass a canvas whose font already has the zoomed size.
    if (const TQuickRep* report = ParentReport())
        return SIZE { Zoomed(report->TextWidth(*Font(), text)), Zoomed(report->TextHeight(*Font(), text)) };
    return canvas.TextExtent(text);
}

// Not a pure query: an auto-sizing label is resized on the way, which is why Size is read at the
// end.
TSkewline::TLayout TSkewline::LayOut(TCanvas& canvas, const RECT& rect, const QString& text)
{
    TLayout layout;
    layout.Angle = FEscapement;
    layout.Rect = rect;
    if (FEscapement == 0) {
        layout.Box = PlainSize(canvas, text);
        if (FAutoSize)
            AutoSizeTo(layout.Box.cx, layout.Box.cy);
        layout.Origin = QPoint(rect.left, rect.top);
    } else {
        MeasureCaption(layout.Extent, text);
        // For a printer the start point is worked out in screen pixels and mapped onto the page.
        RECT r = PrintingToPrinter() ? ClientRect() : rect;
        // RotationOffset() must come first, as FitRotatedBox() aligns the start point and may turn
        // it into page coordinates.
        RotationOffset(r.left, r.top, layout.Extent);
        FitRotatedBox(r, layout.Extent);
        layout.Origin = QPoint(r.left, r.top);
        layout.Box = BoundingBox(layout.Extent);
    }
    layout.Size = SIZE { Width(), Height() };
    return layout;
}

void TSkewline::DrawRotatedCaption(TCanvas& ACanvas, RECT ARect, QString AText)
{
    const TLayout layout = LayOut(ACanvas, ARect, AText);
    LOGFONT logFont;
    GetObject(ACanvas.Font().Handle(), sizeof(LOGFONT), &logFont);
    // GDI takes tenths of a degree; a full turn, 3600, still fits 16 bits.
    logFont.lfEscapement = int16_t(FEscapement * 10);
    const HFONT rotated = CreateFontIndirect(logFont);
    const HGDIOBJ oldFont = SelectObject(ACanvas.Handle(), rotated);
    ACanvas.TextRect(ARect, layout.Origin.x(), layout.Origin.y(), AText);
    // A font must be deselected before it can be deleted.
    SelectObject(ACanvas.Handle(), oldFont);
    DeleteObject(rotated);
}

void TSkewline::DrawCaption(TCanvas& canvas, const RECT& rect, const QString& text)
{
    if (FEscapement != 0) {
        DrawRotatedCaption(canvas, rect, text);
        return;
    }
    // Laid out for the auto-size; the text still goes into the rectangle it was given.
    LayOut(canvas, rect, text);
    RECT box = rect;
    DrawText(canvas.Handle(), text, int(text.size()), box, AlignmentFormat(Alignment()) | DT_EXPANDTABS);
}

namespace {

// A canvas on the screen's context with a label's font at its zoom, as a paint has it.
class TScreenCanvas {
public:
    TScreenCanvas(const TFont& font, int zoomedSize)
        : FDC(GetDC(nullptr))
    {
        FCanvas.SetHandle(FDC);
        FCanvas.Font().Assign(font);
        FCanvas.Font().SetSize(zoomedSize);
    }
    ~TScreenCanvas()
    {
        // The canvas lets go of the context before it is released, because FCanvas itself is
        // destroyed after this body.
        FCanvas.SetHandle(nullptr);
        ReleaseDC(nullptr, FDC);
    }
    TScreenCanvas(const TScreenCanvas&) = delete;
    TScreenCanvas& operator=(const TScreenCanvas&) = delete;
    TCanvas& Canvas() { return FCanvas; }

private:
    // Declared before FCanvas so that it is initialized first and destroyed last.
    HDC FDC;
    TCanvas FCanvas;
};

} // namespace

TSkewline::TLayout TSkewline::Layout()
{
    TScreenCanvas screen(*Font(), Zoomed(Font()->Size()));
    TLayout layout = LayOut(screen.Canvas(), ClientRect(), DrawnText());
    // At angle 0 LayOut() does not measure Extent, so it is filled in here.
    if (layout.Angle == 0)
        MeasureCaption(layout.Extent, DrawnText());
    return layout;
}

// Unlike Layout(), this leaves the label's size alone, so a size query can use it.
SIZE TSkewline::CaptionBox(const QString& text) const
{
    if (FEscapement == 0) {
        TScreenCanvas screen(*Font(), Zoomed(Font()->Size()));
        return PlainSize(screen.Canvas(), text);
    }
    SIZE extent;
    MeasureCaption(extent, text);
    return BoundingBox(extent);
}

QSize TSkewline::AutoSizeBox() const
{
    const SIZE box = CaptionBox(DrawnText());
    return QSize(box.cx, box.cy);
}

QSize TSkewline::PreferredSize() const { return FAutoSize ? AutoSizeBox() : TQRCustomLabel::PreferredSize(); }

// Needs a current printer. It lays out the stored caption and does not raise OnPrint, so text
// changed by a handler is not reflected.
TSkewline::TLayout TSkewline::PrintLayout(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter& printer = *QRPrinter();
    const RECT r = PageRect(printer, OfsX, OfsY, SizeValue(szHeight));
    const TPrintingScope printing(*this, OfsX, OfsY);
    TLayout layout = LayOut(printer.Canvas(), r, DrawnText());
    if (layout.Angle == 0)
        MeasureCaption(layout.Extent, DrawnText());
    return layout;
}

void TSkewline::Paint()
{
    TCanvas& canvas = Canvas();
    const RECT r = ClientRect();
    PrepareCanvas(canvas, r);
    // Keeps the text output from filling its own background over what is already painted.
    SetBkMode(canvas.Handle(), TRANSPARENT);
    PaintCorners();
    DrawCaption(canvas, r, DrawnText());
}

TSkewline::TPrintingScope::TPrintingScope(TSkewline& label, qint16 ofsX, qint16 ofsY)
    : FLabel(label)
{
    FLabel.FPrinting = true;
    FLabel.FPrintOffsetX = ofsX;
    FLabel.FPrintOffsetY = ofsY;
}

void TSkewline::Print(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter* output = QRPrinter();
    if (!output)
        return;
    TQRPrinter& printer = *output;
    TCanvas& canvas = printer.Canvas();
    const TPrintingScope printing(*this, OfsX, OfsY);
    // As with any report label, a print handler sees the caption and may change what is printed.
    QString value = Caption();
    // The handler works on a local copy, so its change reaches this print and leaves Caption() as
    // it was.
    emit OnPrint(this, value);
    const QString text = (value + u' ').left(MaxCaption);
    // An auto-sizing label prints at the size a paint gives it, whatever was painted before: sized
    // first, so that its page rectangle holds the whole caption.
    if (FAutoSize) {
        const SIZE box = [&] {
            if (FEscapement == 0)
                return PlainSize(canvas, text);
            return CaptionBox(text);
        }();
        AutoSizeTo(box.cx, box.cy);
    }
    // Taken after the resize, since the rectangle depends on the label's size.
    const RECT r = PageRect(printer, OfsX, OfsY, SizeValue(szHeight));
    PrepareCanvas(canvas, r);
    DrawCaption(canvas, r, text);
    PrintFrame(r);
}

TPublishedList TSkewline::Published() const
{
    // Starts from TQRPrintable's list, not TQRCustomLabel's, so the label properties are all named
    // here. AutoSize is stored when false because the constructor turns it on.
    TPublishedList list = TQRPrintable::Published();
    list.insert(list.end(),
        {
            { "Escapement", TStoreRule::Always },
            { "Alignment", TStoreRule::Always },
            { "AlignToBand", TStoreRule::Always },
            { "Caption", TStoreRule::WhenNotEmpty },
            { "AutoSize", TStoreRule::WhenFalse },
            { "Color", TStoreRule::ColorRule },
            { "Font", TStoreRule::FontRule },
            { "OnPrint", TStoreRule::WhenAssigned },
            { "ParentFont", TStoreRule::WhenFalse },
            { "Transparent", TStoreRule::Always },
        });
    return list;
}
