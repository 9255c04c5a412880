#include "Skewline.h"

#include "graphics/Color.h"
#include "report/QuickRep.h"

#include <array>
#include <cmath>

using namespace Platform;

namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Sine and cosine of a whole angle. At whole quarter turns the exact values, so products such as
// W * sin 90 are not truncated one pixel short.
struct TSinCos {
    long double Sin;
    long double Cos;
};

TSinCos Compute(int degrees)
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

// Angles are whole degrees from 0 to 360, so every value the layout needs is worked out once.
TSinCos SinCos(int degrees)
{
    static const std::array<TSinCos, 361> table = [] {
        std::array<TSinCos, 361> t {};
        for (int a = 0; a <= 360; ++a)
            t[size_t(a)] = Compute(a);
        return t;
    }();
    return degrees >= 0 && degrees <= 360 ? table[size_t(degrees)] : Compute(((degrees % 360) + 360) % 360);
}

// Conversion to an integer cuts toward zero.
int Trunc(long double value) { return int(static_cast<long long>(value)); }

int Round(long double value) { return int(std::nearbyintl(value)); }

unsigned AlignmentFormat(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    case taLeftJustify:
        break;
    }
    return DT_LEFT;
}

} // namespace

TSkewline::TSkewline(QWidget* owner)
    : TQRCustomLabel(owner)
{
    FEscapement = 45;
    Font()->SetName(QStringLiteral("Arial"));
    FPrinting = false;
    SetAutoSize(true);
    SetParentFont(true);
}

void TSkewline::SetEscapement(qint16 value)
{
    if (value == FEscapement)
        return;
    int angle = value;
    if (angle != 360) {
        angle %= 360;
        if (angle < 0)
            angle += 360;
    }
    FEscapement = qint16(angle);
    Invalidate();
}

void TSkewline::SetAutoSize(bool value)
{
    FAutoSize = value;
    Invalidate();
    Update();
}

void TSkewline::SetAlignment(TAlignment value)
{
    TQRCustomLabel::SetAlignment(value);
    if (value != taLeftJustify)
        SetAutoSize(false);
}

QString TSkewline::DrawnText() const { return (Caption() + u' ').left(MaxCaption); }

int TSkewline::Zoomed(int value) const
{
    // Round(Z * v / 100) with halves to even, worked in whole numbers so that it is exact.
    const long long product = static_cast<long long>(Zoom()) * value;
    long long q = product / 100;
    const long long r = product % 100;
    if (2 * std::llabs(r) > 100 || (2 * std::llabs(r) == 100 && q % 2 != 0))
        q += product < 0 ? -1 : 1;
    return int(q);
}

bool TSkewline::PrintingToPrinter() const
{
    if (!FPrinting)
        return false;
    const TQuickRep* report = ParentReport();
    return report && report->QRPrinter() && report->QRPrinter()->Destination() == TQRPrinter::qrdPrinter;
}

void TSkewline::MeasureCaption(SIZE& Extent, const QString& Text) const
{
    const QString text = Text.left(MaxCaption);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    // A failed measurement leaves a zero extent.
    Extent = SIZE {};
    GetTextExtentPoint(dc, text, int(text.size()), Extent);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
}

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
    X += Zoomed(Trunc(dx));
    Y += Zoomed(Trunc(dy));
}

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

void TSkewline::FitRotatedBox(RECT& Box, const SIZE& Extent)
{
    const int a = FEscapement;
    const SIZE box = BoundingBox(Extent);
    if (FAutoSize) {
        SetWidth(box.cx);
        SetHeight(box.cy);
    } else {
        const int dw = Width() - box.cx;
        const int dh = Height() - box.cy;
        switch (Alignment()) {
        case taLeftJustify:
            if (a > 90 && a <= 270)
                Box.left += dw;
            if (a <= 180)
                Box.top += dh;
            break;
        case taRightJustify:
            if (a < 90 || a >= 270)
                Box.left += dw;
            if (a >= 180)
                Box.top += dh;
            break;
        case taCenter:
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
    const TQRPrinter& printer = *ParentReport()->QRPrinter();
    const long double left = SizeValue(szLeft) + FPrintOffsetX;
    const long double top = SizeValue(szTop) + FPrintOffsetY;
    const float fx = Box.right != 0 ? float(Box.left) / float(Box.right) : 0.0f;
    Box.left = printer.XPos(left);
    Box.right = printer.XPos(left + SizeValue(szWidth));
    Box.left += Round((Box.right - Box.left) * static_cast<long double>(fx));
    const float fy = Box.bottom != 0 ? float(Box.top) / float(Box.bottom) : 0.0f;
    Box.top = printer.YPos(top);
    Box.bottom = printer.YPos(top + SizeValue(szHeight));
    Box.top += Round((Box.bottom - Box.top) * static_cast<long double>(fy));
}

void TSkewline::DrawRotatedCaption(TCanvas& ACanvas, RECT ARect, QString AText)
{
    RECT r = ARect;
    const RECT clip = ARect;
    SIZE extent;
    MeasureCaption(extent, AText);
    if (PrintingToPrinter())
        r = ClientRect();
    RotationOffset(r.left, r.top, extent);
    FitRotatedBox(r, extent);

    LOGFONT logFont;
    GetObject(ACanvas.Font().Handle(), sizeof(LOGFONT), &logFont);
    logFont.lfEscapement = int16_t(FEscapement * 10);
    const HFONT rotated = CreateFontIndirect(logFont);
    const HGDIOBJ oldFont = SelectObject(ACanvas.Handle(), rotated);
    ACanvas.TextRect(clip, r.left, r.top, AText);
    SelectObject(ACanvas.Handle(), oldFont);
    DeleteObject(rotated);
}

void TSkewline::Paint()
{
    TCanvas& canvas = Canvas();
    RECT r = ClientRect();
    if (!Transparent()) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(r);
    }
    SetBkMode(canvas.Handle(), TRANSPARENT);
    PaintCorners();
    canvas.Brush().SetStyle(bsClear);
    const unsigned format = AlignmentFormat(Alignment()) | DT_EXPANDTABS;
    const QString text = DrawnText();
    canvas.Font().Assign(*Font());
    canvas.Font().SetSize(Zoomed(canvas.Font().Size()));
    canvas.Font().SetColor(Font()->Color());
    if (FEscapement != 0) {
        DrawRotatedCaption(canvas, r, text);
        return;
    }
    if (FAutoSize) {
        if (const TQuickRep* report = ParentReport()) {
            SetWidth(Zoomed(report->TextWidth(*Font(), text)));
            SetHeight(Zoomed(report->TextHeight(*Font(), text)));
        } else {
            SetWidth(canvas.TextWidth(text));
            SetHeight(canvas.TextHeight(text));
        }
    }
    DrawText(canvas.Handle(), text, int(text.size()), r, format);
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
    TQuickRep* report = ParentReport();
    if (!report || !report->QRPrinter())
        return;
    TQRPrinter& printer = *report->QRPrinter();
    const RECT r = PageRect(printer, OfsX, OfsY, SizeValue(szHeight));
    TCanvas& canvas = printer.Canvas();
    if (!Transparent()) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(r);
    }
    canvas.Brush().SetStyle(bsClear);

    const TPrintingScope printing(*this, OfsX, OfsY);
    const unsigned format = AlignmentFormat(Alignment()) | DT_EXPANDTABS;
    // As with any report label, a print handler sees the caption and may change what is printed.
    QString value = Caption();
    if (OnPrint())
        OnPrint()(this, value);
    const QString text = (value + u' ').left(MaxCaption);
    canvas.Font().Assign(*Font());
    canvas.Font().SetSize(Zoomed(canvas.Font().Size()));
    canvas.Font().SetColor(Font()->Color());
    if (FEscapement != 0) {
        DrawRotatedCaption(canvas, r, text);
    } else {
        RECT box = r;
        DrawText(canvas.Handle(), text, int(text.size()), box, format);
    }
    PrintFrame(r);
}

TPublishedList TSkewline::Published() const
{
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
