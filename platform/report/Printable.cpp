// SPDX-License-Identifier: MIT
#include <Skewline/report/Printable.h>

#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>
#include <Skewline/report/Units.h>
#include <Skewline/report/outputs/Xlsx.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QPainter>
#include <QStringList>

#include <cmath>

using namespace Skewline::Gdi;

using namespace Platform;

// Keeps a report control's position and size as fractional report units beside its whole-pixel
// widget bounds, prints its frame, and lists what is stored with a form. The unit values are the
// source when a value, the zoom or a stored string is set, and ApplySizeValues then places the
// widget from them. When the widget is moved by other means, FollowBounds takes the values from
// its bounds before they are next read. FBoundsInStep, the last geometry known to agree with the
// values, links the two directions. Frame setters emit Changed, which repaints the control.
void TQRFrame::SetColor(TColor color)
{
    FColor = color;
    emit Changed();
}

void TQRFrame::SetDrawTop(bool draw)
{
    FDrawTop = draw;
    emit Changed();
}

void TQRFrame::SetDrawBottom(bool draw)
{
    FDrawBottom = draw;
    emit Changed();
}

void TQRFrame::SetDrawLeft(bool draw)
{
    FDrawLeft = draw;
    emit Changed();
}

void TQRFrame::SetDrawRight(bool draw)
{
    FDrawRight = draw;
    emit Changed();
}

void TQRFrame::SetWidth(int width)
{
    FWidth = width;
    emit Changed();
}

TQRPrintable::TQRPrintable(QWidget* parent)
    : TCustomControl(parent)
{
    connect(&FFrame, &TQRFrame::Changed, this, &TCustomControl::Invalidate);
}

long double TQRPrintable::PixelsToUnits(int pixels, int zoom)
{
    return Units::FromScreen(pixels, zoom);
}

int TQRPrintable::UnitsToPixels(long double units, int zoom)
{
    return Units::ToScreen(units, zoom);
}

void TQRPrintable::SetBounds(int left, int top, int width, int height)
{
    // Unchanged bounds keep the size values they have, fractions included.
    if (QRect(left, top, std::max(0, width), std::max(0, height)) == geometry())
        return;
    // While ApplySizeValues is placing the control the unit values are the source, so they must
    // not be taken back from the rounded bounds.
    TCustomControl::SetBounds(left, top, width, height);
    if (!FApplyingSize)
        TakeBounds();
}

// Replaces all four values with whole-pixel ones at the current zoom, so a move of one edge also
// drops the fractions of the other three.
void TQRPrintable::TakeBounds() const
{
    FSizeValues[szHeight] = PixelsToUnits(Height(), FZoom);
    FSizeValues[szLeft] = PixelsToUnits(Left(), FZoom);
    FSizeValues[szTop] = PixelsToUnits(Top(), FZoom);
    FSizeValues[szWidth] = PixelsToUnits(Width(), FZoom);
    FBoundsInStep = geometry();
}

// Negative sizes become 0, since a widget's geometry never has them and the comparisons with
// geometry() would otherwise not match.
QRect TQRPrintable::BoundsOfSizeValues() const
{
    return QRect(UnitsToPixels(FSizeValues[szLeft], FZoom), UnitsToPixels(FSizeValues[szTop], FZoom),
        std::max(0, UnitsToPixels(FSizeValues[szWidth], FZoom)), std::max(0, UnitsToPixels(FSizeValues[szHeight], FZoom)));
}

void TQRPrintable::FollowBounds() const
{
    // Qt Designer, code from uic and QWidget's own setters place a control without SetBounds; the
    // size values follow whenever they no longer give its bounds, and keep their fractions otherwise.
    // Checked only when the bounds are not the ones last seen in step: values are read often.
    if (geometry() == FBoundsInStep)
        return;
    // A width worth 40.3 pixels still gives 40, so a widget 40 pixels wide keeps its fraction; if
    // something made it 41 wide, the values are taken anew from the bounds.
    if (BoundsOfSizeValues() == geometry())
        FBoundsInStep = geometry();
    else
        TakeBounds();
}

long double TQRPrintable::SizeValue(int index) const
{
    FollowBounds();
    return FSizeValues[size_t(index)];
}

bool TQRPrintable::SizeValuesArePixels() const
{
    FollowBounds();
    // The order must match the sz indexes, because the loop pairs each entry with the value at the
    // same position.
    const int pixels[4] = { Height(), Left(), Top(), Width() };
    for (size_t i = 0; i < FSizeValues.size(); ++i)
        if (std::abs(FSizeValues[i] - PixelsToUnits(pixels[i], FZoom)) > 1e-9L)
            return false;
    return true;
}

void TQRPrintable::SetSizeValue(int index, long double value)
{
    // The other three values must be current before one is replaced: all four are applied
    // together, and stale ones would undo a move made through QWidget's setters.
    FollowBounds();
    FSizeValues[size_t(index)] = value;
    ApplySizeValues();
}

// Places the control from the unit values without changing them, so rounding to pixels never feeds
// back. If the resulting geometry differs, FBoundsInStep is emptied and the next FollowBounds
// decides which side holds.
void TQRPrintable::ApplySizeValues()
{
    FApplyingSize = true;
    TCustomControl::SetBounds(UnitsToPixels(FSizeValues[szLeft], FZoom), UnitsToPixels(FSizeValues[szTop], FZoom),
        UnitsToPixels(FSizeValues[szWidth], FZoom), UnitsToPixels(FSizeValues[szHeight], FZoom));
    FApplyingSize = false;
    // Bounds that the toolkit clamped are left for FollowBounds to compare.
    FBoundsInStep = BoundsOfSizeValues() == geometry() ? geometry() : QRect();
}

void TQRPrintable::SetZoom(int zoom)
{
    if (zoom == FZoom || zoom <= 0)
        return;
    // Must come before FZoom changes: the present bounds are pixels at the old zoom and would give
    // wrong units if converted at the new one. The units then stay as they are, so zooming in and
    // back adds up no rounding.
    FollowBounds();
    FZoom = zoom;
    ApplySizeValues();
    updateGeometry();
    Invalidate();
}

TQuickRep* TQRPrintable::ParentReport() const
{
    // The search starts at the parent and climbs through every ancestor, so a control nested
    // inside other widgets still finds its nearest report.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* report = qobject_cast<TQuickRep*>(w))
            return report;
    }
    return nullptr;
}

TQRPrinter* TQRPrintable::QRPrinter() const
{
    // A run in progress supplies its own printer ahead of the parent report's. Null comes back
    // when there is neither, and callers must check for it.
    if (FRun)
        return FRun->Printer();
    const TQuickRep* report = ParentReport();
    return report ? report->QRPrinter() : nullptr;
}

void TQRPrintable::Print(qint16, qint16) { }

// QObject gives an invalid variant for a property it lacks, which reads as an empty string, so a
// control without a DataField answers false.
bool TQRPrintable::SizeFollowsData() const { return !property("DataField").toString().isEmpty(); }

TSheetTable TQRPrintable::SheetTable() const { return {}; }

void TQRPrintable::PaintCorners()
{
    // Each mark is an L of three points with its corner in the middle. The far edges use w - 1 and
    // h - 1 to stay inside the control: at a width of 100 the right-hand marks run from x 95 to
    // 99.
    TCanvas& canvas = Canvas();
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetWidth(1);
    const int w = Width(), h = Height();
    const QPoint marks[4][3] = {
        { { 0, 4 }, { 0, 0 }, { 4, 0 } },
        { { 0, h - 5 }, { 0, h - 1 }, { 4, h - 1 } },
        { { w - 5, 0 }, { w - 1, 0 }, { w - 1, 4 } },
        { { w - 5, h - 1 }, { w - 1, h - 1 }, { w - 1, h - 5 } },
    };
    for (const auto& mark : marks)
        canvas.Polyline(mark);
}

// The height is the caller's, not the stored one, so a control can print taller or shorter than
// designed. Edges are summed in units before conversion: with left 10, width 20 and offset 5 the
// right edge is XPos(35), exactly where a neighbour at left 30 begins, so rounding opens no gap.
RECT TQRPrintable::PageRect(const TQRPrinter& printer, qint16 OfsX, qint16 OfsY, long double height) const
{
    const long double left = SizeValue(szLeft) + OfsX;
    const long double top = SizeValue(szTop) + OfsY;
    return RECT { printer.XPos(left), printer.YPos(top), printer.XPos(SizeValue(szWidth) + left),
        printer.YPos(height + top) };
}

void TQRPrintable::PrintFrame(const RECT& rect)
{
    TQRPrinter* output = QRPrinter();
    if (!FFrame.AnyDrawn() || !output)
        return;
    TQRPrinter& printer = *output;
    const HDC dc = printer.Canvas().Handle();
    if (!dc || !dc->Painter())
        return;
    // The frame's width is in screen pixels, so it keeps its thickness on paper.
    const int wx = std::max(1, MulDiv(FFrame.Width(), printer.XPixelsPerInch(), 96));
    // Each axis uses its own resolution, as a printer's two may differ. A width of 1 at 600 dots
    // per inch gives 6 dots, and a width of 0 still draws one.
    const int wy = std::max(1, MulDiv(FFrame.Width(), printer.YPixelsPerInch(), 96));
    const QColor color = ColorToRGB(FFrame.Color(), TColorSurface::Paper);
    // Bars are filled inside the rectangle: the bottom and right ones start their own thickness
    // before the edge, so the frame never spills onto a neighbour.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (FFrame.DrawTop())
        FillDeviceRect(dc, QRect(rect.left, rect.top, w, wy), color);
    if (FFrame.DrawBottom())
        FillDeviceRect(dc, QRect(rect.left, rect.bottom - wy, w, wy), color);
    if (FFrame.DrawLeft())
        FillDeviceRect(dc, QRect(rect.left, rect.top, wx, h), color);
    if (FFrame.DrawRight())
        FillDeviceRect(dc, QRect(rect.right - wx, rect.top, wx, h), color);
}

TPublishedList TQRPrintable::Published() const
{
    TPublishedList list = TCustomControl::Published();
    list.insert(list.end(),
        {
            { "Enabled", TStoreRule::WhenFalse },
            { "Frame", TStoreRule::Always },
            { "Size", TStoreRule::Always },
        });
    return list;
}

const TStoredTable& TQRPrintable::StoredValues() const
{
    using T = TQRPrintable;
    // A frame side, switched on or off.
    auto side = [](const char* name, bool (TQRFrame::*get)() const, void (TQRFrame::*set)(bool)) {
        TStoredValue value { name, nullptr, nullptr };
        // The table outlives this call and serves every control, so the member pointers are
        // captured by value and the control arrives as an argument, which must be a TQRPrintable.
        value.Get = [get](const TCustomControl& c) -> QVariant { return (static_cast<const T&>(c).FFrame.*get)(); };
        value.Set = [set](TCustomControl& c, const QVariant& v) {
            (static_cast<T&>(c).FFrame.*set)(v.toBool());
            return true;
        };
        return value;
    };
    static const TStoredTable table = Extended(TCustomControl::StoredValues(),
        {
            StoredValue<T>("Frame.Color", [](const T& p) -> QVariant { return ColorToString(p.FFrame.Color()); },
                [](T& p, const QVariant& v) {
                    // A text that names no colour is refused and leaves the frame as it was.
                    TColor color;
                    if (!StringToColor(v.toString(), color))
                        return false;
                    p.FFrame.SetColor(color);
                    return true;
                }),
            side("Frame.DrawTop", &TQRFrame::DrawTop, &TQRFrame::SetDrawTop),
            side("Frame.DrawBottom", &TQRFrame::DrawBottom, &TQRFrame::SetDrawBottom),
            side("Frame.DrawLeft", &TQRFrame::DrawLeft, &TQRFrame::SetDrawLeft),
            side("Frame.DrawRight", &TQRFrame::DrawRight, &TQRFrame::SetDrawRight),
            StoredValue<T>("Frame.Width", [](const T& p) -> QVariant { return p.FFrame.Width(); },
                [](T& p, const QVariant& v) {
                    const auto width = StoredInt(v, 0, 100);
                    if (width)
                        p.FFrame.SetWidth(*width);
                    return width.has_value();
                },
                1),
            StoredValue<T>("Size.Values",
                [](const T& p) -> QVariant {
                    // Bounds in whole pixels are stored by the geometry alone, which is what Qt
                    // Designer moves: a second copy there would put a moved control back.
                    if (p.SizeValuesArePixels())
                        return {};
                    // Written in index order, the order the setter below reads them back in.
                    QStringList numbers;
                    for (long double v : p.FSizeValues)
                        numbers.append(QString::number(double(v), 'g', 15));
                    return numbers.join(u' ');
                },
                [](T& p, const QVariant& v) {
                    // Positions and sizes within 10 m, which every zoom keeps in whole pixels.
                    const auto numbers = StoredNumbers(v, 4, LargestSizeValue);
                    if (!numbers)
                        return false;
                    // All four values are replaced before the control is placed once, so no
                    // FollowBounds is needed first and no half-changed bounds are seen.
                    std::copy(numbers->cbegin(), numbers->cend(), p.FSizeValues.begin());
                    p.ApplySizeValues();
                    return true;
                }),
        });
    return table;
}
