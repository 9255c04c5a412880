// SPDX-License-Identifier: MIT
#include <Skewline/report/Label.h>

#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>
#include <Skewline/report/Units.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QFontMetrics>

using namespace Skewline::Gdi;

using namespace Platform;

// Lays out label text in screen pixels, then converts to report units, so that the height a label
// asks for and the lines it prints come from the same breaks. SourceLines() gives the raw text,
// LaidOut() wraps and caches it, and PrintHeight(), Print() and Paint() read that cache. A change
// of font drops the cache, while a changed text, wrap width or measuring report is found by
// comparison at the next use. FormatLines() is separate from this: it fits an auto-sizing label's
// width to its unwrapped lines.
const TQuickRep* TQRLabel::MeasuringReport() const { return Run() ? &Run()->Report() : ParentReport(); }

TQRLabel::TQRLabel(QWidget* parent)
    : TQRCustomLabel(parent)
{
    // LaidOut() does not compare fonts, so without clearing Valid here a new font would keep the
    // old breaks and line height.
    connect(Font(), &TFont::Changed, this, [this] {
        FLaidOut.Valid = false;
        FormatLines();
    });
}

void TQRLabel::SetAutoSize(bool autoSize)
{
    SetLabelAutoSize(autoSize);
    FormatLines();
    updateGeometry();
    Invalidate();
}

void TQRLabel::SetAutoStretch(bool autoStretch) { FAutoStretch = autoStretch; }

// The cache needs no clearing here: the wrap width LaidOut() compares goes to or from -1, which
// makes it lay the text out again.
void TQRLabel::SetWordWrap(bool wordWrap)
{
    FWordWrap = wordWrap;
    Invalidate();
}

void TQRLabel::FormatLines()
{
    // Nothing is resized during loading; Loaded() calls this again afterwards.
    if (!LabelAutoSize() || Loading())
        return;
    // An auto-sizing label is as wide as its longest line; placed by a layout, it tells the layout.
    updateGeometry();
    if (InLayout())
        return;
    int width = 0;
    for (const QString& line : SourceLines())
        width = std::max(width, LineWidth(line));
    // An empty memo has no lines, so width stays 0 and the label keeps the width it has. Otherwise
    // 80 pixels at a zoom of 150 become 120.
    if (width > 0)
        SetWidth(MulDiv(width, Zoom(), 100));
}

QSize TQRLabel::PreferredSize() const
{
    if (!LabelAutoSize())
        return TQRCustomLabel::PreferredSize();
    int width = 0;
    const QStringList lines = SourceLines();
    for (const QString& line : lines)
        width = std::max(width, LineWidth(line));
    const TQuickRep* report = MeasuringReport();
    const int lineHeight = report ? report->TextHeight(*Font(), QString()) : QFontMetrics(Font()->ToQFont()).height();
    // The lines are multiplied before scaling, so rounding happens once: three lines of 16 pixels
    // at a zoom of 150 give 72. A memo without lines still takes the height of one.
    return QSize(MulDiv(width, Zoom(), 100), MulDiv(lineHeight * int(std::max<qsizetype>(1, lines.size())), Zoom(), 100));
}

QStringList TQRLabel::Wrapped(const QStringList& lines) const
{
    if (!FWordWrap)
        return lines;
    const int width = Units::ToScreen(SizeValue(szWidth));
    // A line fits when its glyphs' advance does, without the pixel counted past it.
    auto measure = [&](const QString& text) { return LineWidth(text) - TQuickRep::TextWidthSlack; };
    QStringList out;
    for (const QString& line : lines) {
        // A line that fits whole breaks nowhere: no part of it is wider than all of it.
        if (!line.contains(u' ') || measure(line.trimmed()) <= width) {
            out.append(line);
            continue;
        }
        // Words are gathered greedily, each with the spaces after it, and measured without the
        // outer spaces. With 10 pixels a character and a width of 50, "ab  cd e" gives "ab  " and
        // "cd e", because "ab  cd" needs 60 and "cd e" only 40.
        QString current;
        qsizetype i = 0;
        while (i < line.size()) {
            qsizetype end = i;
            while (end < line.size() && line[end] != u' ')
                ++end;
            while (end < line.size() && line[end] == u' ')
                ++end;
            const QString word = line.sliced(i, end - i);
            // The test for an empty current lets a word wider than the label stand on a line of
            // its own, unbroken, with no empty line put before it.
            if (!current.isEmpty() && measure(QString(current + word).trimmed()) > width) {
                out.append(current);
                current.clear();
            }
            current += word;
            i = end;
        }
        out.append(current);
    }
    return out;
}

int TQRLabel::LineWidth(const QString& text) const
{
    if (const TQuickRep* report = MeasuringReport())
        return report->TextWidth(*Font(), text);
    // The slack is added here too because Wrapped() subtracts it whichever way the text was
    // measured.
    return QFontMetrics(Font()->ToQFont()).horizontalAdvance(text) + TQuickRep::TextWidthSlack;
}

long double TQRLabel::LineHeight() const
{
    const TQuickRep* report = MeasuringReport();
    const int pixels = report ? report->TextHeight(*Font(), QString()) : QFontMetrics(Font()->ToQFont()).height();
    return PixelsToUnits(pixels, 100);
}

const TQRLabel::TLaidOut& TQRLabel::LaidOut() const
{
    QStringList source = SourceLines();
    const int wrapWidth = FWordWrap ? Units::ToScreen(SizeValue(szWidth)) : -1;
    const TQuickRep* report = MeasuringReport();
    // A field's text changes with every record; its font, and so its line height, does not.
    if (!FLaidOut.Valid || FLaidOut.Report != report)
        FLaidOut.LineHeight = LineHeight();
    // This comes after the test for the line height, which still needs the old Valid and Report
    // that are overwritten here.
    if (!FLaidOut.Valid || FLaidOut.Source != source || FLaidOut.WrapWidth != wrapWidth || FLaidOut.Report != report) {
        FLaidOut.Lines = FWordWrap ? Wrapped(source) : source;
        // Moving empties source, so Lines has to be made from it first.
        FLaidOut.Source = std::move(source);
        FLaidOut.WrapWidth = wrapWidth;
        FLaidOut.Report = report;
        FLaidOut.Valid = true;
    }
    return FLaidOut;
}

long double TQRLabel::PrintHeight() const { return HeightFor(LaidOut()); }

long double TQRLabel::HeightFor(const TLaidOut& laidOut) const
{
    const long double needed = laidOut.LineHeight * laidOut.Lines.size();
    // Stretching only adds height: with szHeight at 10, three lines of 5 units give 15, and one
    // line still gives 10.
    return FAutoStretch ? std::max(needed, SizeValue(szHeight)) : SizeValue(szHeight);
}

void TQRLabel::Print(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter* output = QRPrinter();
    if (!output)
        return;
    TQRPrinter& printer = *output;
    const long double top = SizeValue(szTop) + OfsY;
    const TLaidOut& laidOut = LaidOut();
    const RECT r = PageRect(printer, OfsX, OfsY, HeightFor(laidOut));
    TCanvas& canvas = printer.Canvas();
    PrepareCanvas(canvas, r);

    // The lines are kept: a handler of OnPrint may change what the label lays out.
    QStringList lines = laidOut.Lines;
    // Text of two or more lines prints without the signal. The lines are not wrapped again after
    // the handler returns.
    if (lines.size() == 1 && WatchedWhilePrinting())
        emit OnPrint(this, lines.first());
    const unsigned format = AlignmentFormat(Alignment()) | DT_NOPREFIX | DT_EXPANDTABS;
    // Each line at its place in report units, so that lines fall alike on every destination.
    const long double lineHeight = laidOut.LineHeight * Zoom() / 100;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The rectangle reaches down to the box's bottom, so a line that starts inside the box is
        // still drawn even when it does not fit whole.
        RECT line { r.left, printer.YPos(top + lineHeight * i), r.right, r.bottom };
        if (line.top >= r.bottom) {
            // The run is told what its box leaves out.
            if (TQRRun* run = Run())
                run->LinesLeftOut(lines[i], printer.YPos(top + lineHeight * lines.size()), r);
            break;
        }
        DrawText(canvas.Handle(), lines[i], int(lines[i].size()), line, format);
    }
    PrintFrame(r);
}

void TQRLabel::Loaded()
{
    TQRCustomLabel::Loaded();
    FormatLines();
}

void TQRLabel::Paint()
{
    TCanvas& canvas = Canvas();
    const RECT r = ClientRect();
    PrepareCanvas(canvas, r);
    // The screen shows the same breaks as the print, but drawn in one call, so the line spacing is
    // DrawText's and not the cached line height.
    const QString text = PrintLines().join(u'\n');
    RECT box = r;
    DrawText(canvas.Handle(), text, int(text.size()), box, AlignmentFormat(Alignment()) | DT_NOPREFIX | DT_EXPANDTABS);
}

TPublishedList TQRLabel::Published() const
{
    TPublishedList list = TQRPrintable::Published();
    list.insert(list.end(),
        {
            { "Alignment", TStoreRule::Always },
            { "AlignToBand", TStoreRule::Always },
            { "AutoSize", TStoreRule::Always },
            { "AutoStretch", TStoreRule::Always },
            { "Caption", TStoreRule::WhenNotEmpty },
            { "Color", TStoreRule::ColorRule },
            { "Font", TStoreRule::FontRule },
            { "OnPrint", TStoreRule::WhenAssigned },
            { "ParentFont", TStoreRule::WhenFalse },
            { "Transparent", TStoreRule::Always },
            { "WordWrap", TStoreRule::Always },
        });
    return list;
}

TQRMemo::TQRMemo(QWidget* parent)
    : TQRLabel(parent)
{
}

void TQRMemo::SetLines(const QStringList& lines)
{
    // The lines are stored first because FormatLines() measures them through SourceLines().
    FLines = lines;
    FormatLines();
    updateGeometry();
    Invalidate();
    SpokenTextChanged();
}

TPublishedList TQRMemo::Published() const
{
    TPublishedList list = TQRLabel::Published();
    list.push_back({ "Lines", TStoreRule::Always });
    return list;
}
