// SPDX-License-Identifier: MIT
// The wrapped, turned block: its line breaks, and its geometry against the rule written in
// docs/design.md, worked out here on its own from the font's measures.

#include "../support/Ink.h"
#include "../support/Pages.h"
#include "../support/Rotation.h"
#include <Skewline/SkewlineMemo.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include "ui_headers.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTest>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// The font all expected widths are measured in. NewMemo gives its memo the same name and size; if
// the two drift apart, the expected line breaks and start points no longer match.
QFont Arial10()
{
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    return font.ToQFont();
}

// A line's width and the line height as the rule takes them: the font's advance and height at 96 ppi.
int WidthOf(const QString& text, const QFont& font = Arial10())
{
    return QFontMetrics(font).horizontalAdvance(text);
}
int LineHeight(const QFont& font = Arial10())
{
    return QFontMetrics(font).height();
}

// Builds a memo in the measured font, with auto-size left at its default, on. With a null parent
// the caller owns the memo and must delete it, which the tests do through a unique_ptr; otherwise
// the parent does.
TSkewlineMemo* NewMemo(QWidget* parent, const QStringList& lines, int angle)
{
    auto* memo = new TSkewlineMemo(parent);
    memo->SetParentFont(false);
    memo->Font()->SetName("Arial");
    memo->Font()->SetSize(10);
    memo->SetLines(lines);
    memo->SetEscapement(qint16(angle));
    return memo;
}

// The placement of a box of BoxW x BoxH in a control dw and dh larger, by the label's alignment rule.
QPoint Placed(int a, TAlignment alignment, int dw, int dh)
{
    switch (alignment) {
    case taLeftJustify:
        return QPoint(a > 90 && a <= 270 ? dw : 0, a <= 180 ? dh : 0);
    case taRightJustify:
        return QPoint(a < 90 || a >= 270 ? dw : 0, a >= 180 ? dh : 0);
    case taCenter:
        return QPoint(a == 270 ? dw : a == 90 ? 0 : dw / 2, a == 180 ? dh : dh / 2);
    }
    return {};
}

// Where line i of width w starts, from the block's start point, in a block W wide.
QPoint LineStart(QPoint origin, int a, TAlignment alignment, int W, int w, int i, int h, int zoom = 100)
{
    // Kept as a fraction: half of a spare 5 is 2.5 here, not 2. Zoom and rounding come once at the
    // end, so no error builds up from line to line.
    const long double spare = W - w;
    const long double o = alignment == taRightJustify ? spare : alignment == taCenter ? spare / 2 : 0;
    const long double s = SinOf(a), c = CosOf(a);
    return origin
        + QPoint(int(std::nearbyint((o * c + i * h * s) * zoom / 100)),
            int(std::nearbyint((i * h * c - o * s) * zoom / 100)));
}

// A memo that writes down, at each print, the lines it printed and the band's origin.
class TLoggingMemo : public TSkewlineMemo {
public:
    using TSkewlineMemo::TSkewlineMemo;
    void Print(qint16 OfsX, qint16 OfsY) override
    {
        TSkewlineMemo::Print(OfsX, OfsY);
        Printed.append({ PrintLines(), OfsY });
    }
    QList<std::pair<QStringList, int>> Printed;
};

// Quotes each line apart, so that failure messages show empty lines and spaces at the ends.
QString Describe(const QStringList& lines)
{
    return '"' + lines.join("\" | \"") + '"';
}

} // namespace

// Checks the wrapped block from its line breaks to the ink on a page. Expected values come from
// Qt's font measures and the helpers above, and are compared with what BreakLines, Block and
// PrintBlock return; other tests grab a window or prepare a report and look for ink where the
// layout puts it. The last group covers how the text gets in and out: caption, lines, data field,
// print handler and stored forms. Tests with a data function run once for each of its rows.
class tst_Memo : public QObject {
    Q_OBJECT

private slots:
    // The wrap width is given as a text to measure, not as a number, so the rows hold whatever
    // widths the installed font has. A width equal to the text's own must still fit, and the row
    // with -1 shows that one pixel less breaks it.
    void lineBreaks_data()
    {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QString>("widthOf"); // the wrap width is this text's width
        QTest::addColumn<int>("more"); // plus this many pixels
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits on one line")
            << QStringList { "Net sales" } << "Net sales" << 0 << QStringList { "Net sales" };
        QTest::newRow("two lines at the first words' width")
            << QStringList { "Quarterly revenue by region" } << "Quarterly revenue" << 0
            << QStringList { "Quarterly revenue", "by region" };
        QTest::newRow("a pixel short of two words") << QStringList { "Revenue by region" } << "Revenue by"
                                                    << -1 << QStringList { "Revenue", "by region" };
        // "Inter" is narrower than either word, so both overrun the width; the break falls between
        // them and neither word is cut.
        QTest::newRow("a word longer than the width stands whole")
            << QStringList { "Intercompany eliminations" } << "Inter" << 0
            << QStringList { "Intercompany", "eliminations" };
        QTest::newRow("an empty caption is one empty line")
            << QStringList { "" } << "x" << 0 << QStringList { "" };
        // An empty list and a list with one empty string give the same result, so a block has at
        // least one line and a height even without text.
        QTest::newRow("no lines at all is one empty line")
            << QStringList {} << "x" << 0 << QStringList { "" };
        QTest::newRow("each entry is a line")
            << QStringList { "Q1", "Q2 and Q3" } << "Q2 and Q3" << 0 << QStringList { "Q1", "Q2 and Q3" };
        // The width would hold "North South" on one line, so only the line feed can cause that
        // break. CR LF counts as a single break, or an empty line would stand before "East".
        QTest::newRow("line feeds break, CR LF once")
            << QStringList { "North\nSouth\r\nEast" } << "North South" << 0
            << QStringList { "North", "South", "East" };
        QTest::newRow("an empty line between stays") << QStringList { "Total", "", "restated" } << "restated"
                                                     << 0 << QStringList { "Total", "", "restated" };
        // The three spaces at the break and the two at the end belong to no line; kept, they would
        // widen the lines and could move right-aligned or centred text.
        QTest::newRow("spaces that end a line go")
            << QStringList { "Net   sales  " } << "Net" << 0 << QStringList { "Net", "sales" };
        QTest::newRow("right to left, first words first")
            << QStringList { QString::fromUtf8("שלום עולם יפה") } << QString::fromUtf8("שלום עולם") << 0
            << QStringList { QString::fromUtf8("שלום עולם"), QString::fromUtf8("יפה") };
        QTest::newRow("a joined script breaks between words, never within")
            << QStringList { QString::fromUtf8("مرحبا بالعالم") } << QString::fromUtf8("مرحبا") << 0
            << QStringList { QString::fromUtf8("مرحبا"), QString::fromUtf8("بالعالم") };
    }
    void lineBreaks()
    {
        QFETCH(QStringList, text);
        QFETCH(QString, widthOf);
        QFETCH(int, more);
        QFETCH(QStringList, lines);
        // Measured at run time, in the same font that is passed to BreakLines.
        const int width = WidthOf(widthOf) + more;
        const QStringList broken = TSkewlineMemo::BreakLines(text, Arial10(), width);
        QVERIFY2(broken == lines,
            qPrintable(QString("at %1 px: %2, not %3").arg(width).arg(Describe(broken), Describe(lines))));
        // The rule behind every row: a line fits the width, or it is one word that could not be
        // broken.
        for (const QString& line : broken)
            QVERIFY2(WidthOf(line) <= width || !line.contains(' '),
                qPrintable(QString("\"%1\" is %2 px, over %3, and not one word")
                               .arg(line)
                               .arg(WidthOf(line))
                               .arg(width)));

        // The memo breaks its own lines the same way, in its own font.
        TSkewlineMemo memo;
        memo.SetParentFont(false);
        memo.Font()->SetName("Arial");
        memo.Font()->SetSize(10);
        memo.SetLines(text);
        memo.SetWrapWidth(width);
        QCOMPARE(memo.PrintLines(), lines);
        // With wrapping off only line feeds and separate entries break the text, which BreakLines
        // does for a width of -1.
        memo.SetWordWrap(false);
        QCOMPARE(memo.PrintLines(), TSkewlineMemo::BreakLines(text, Arial10(), -1));
    }

    void breaksDoNotDependOnTheDevice()
    {
        // Laid out for a 1200 dpi printer, the lines are those of the screen.
        TQuickRep report;
        PrintOnPrinter(report, 1200);
        TSkewlineMemo* memo
            = NewMemo(HeaderBand(report, 300), { "Quarterly revenue by region and year, restated" }, 90);
        // Narrow enough for more than two lines, which the check below makes sure of: with a
        // single line the comparison would pass without testing any break.
        memo->SetWrapWidth(80);
        const QStringList screen = memo->PrintLines();
        QVERIFY(screen.size() > 2);
        // A layout in printer pixels. Breaking lines by the printer's own font measures could move
        // a word to another line where a width falls close to the limit.
        const TSkewlineMemo::TBlock printed = memo->PrintBlock(0, 0);
        QStringList texts;
        for (const auto& line : printed.Lines)
            texts.append(line.Text);
        QCOMPARE(texts, screen);
    }

    void geometry_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<int>("zoom");
        // Eight angles by three alignments by two size modes, 48 rows, and two more for zoom. 0 is
        // left out because an unturned memo is placed by a different rule, which the next test
        // covers.
        for (int a : { 45, 90, 135, 180, 225, 270, 315, 360 })
            for (TAlignment al : { taLeftJustify, taRightJustify, taCenter })
                for (bool autoSize : { true, false })
                    QTest::addRow("%d %s %s", a,
                        al == taLeftJustify        ? "left"
                            : al == taRightJustify ? "right"
                                                   : "centre",
                        autoSize ? "auto-size" : "fixed")
                        << a << al << autoSize << 100;
        QTest::newRow("45 left auto-size at 150%") << 45 << taLeftJustify << true << 150;
        QTest::newRow("90 centre fixed at 50%") << 90 << taCenter << false << 50;
    }
    void geometry()
    {
        QFETCH(int, angle);
        QFETCH(TAlignment, alignment);
        QFETCH(bool, autoSize);
        QFETCH(int, zoom);
        const QStringList text { "Revenue", "by region and year", "restated" };
        TSkewlineMemo* memo = NewMemo(nullptr, text, angle);
        // The memo has no parent, so this owner deletes it even when a failed check returns early.
        const std::unique_ptr<TSkewlineMemo> owner(memo);
        memo->SetZoom(zoom);
        memo->SetAlignment(alignment);
        QVERIFY2(memo->AutoSize(), "aligning the lines leaves auto-size on");
        // Set after the alignment, so that the check above sees the default and the fixed rows
        // really turn auto-size off.
        memo->SetAutoSize(autoSize);
        // Under auto-size these bounds give way to the block's box; in a fixed memo they stay, and
        // what the box does not fill is the spare room.
        memo->SetBounds(0, 0, 240, 200);

        // The rule: the extent is the widest line by three line heights; box and start point as
        // the label's for that extent; each line along the text by its alignment, across by its rank.
        const int h = LineHeight();
        int W = 0;
        for (const QString& line : text)
            W = std::max(W, WidthOf(line));
        const SIZE extent { W, 3 * h };
        // Turned at 100% first and zoomed after, the order the label keeps: a box side of 85 at
        // 150% is 127.5 and rounds to 128, the even neighbour.
        const QSize box100 = RotatedBox(extent, angle);
        const QSize box(int(std::nearbyint(box100.width() * zoom / 100.0)),
            int(std::nearbyint(box100.height() * zoom / 100.0)));
        const QPoint offset100 = RotatedOrigin(extent, angle);
        QPoint origin(int(std::nearbyint(offset100.x() * zoom / 100.0)),
            int(std::nearbyint(offset100.y() * zoom / 100.0)));
        // The spare room is measured against the zoomed box, since the control's bounds are in
        // screen pixels and do not zoom. At 90 degrees with h = 16 and 100%, the box is 48 wide
        // and leaves 192 across.
        if (!autoSize)
            origin += Placed(angle, alignment, 240 - box.width(), 200 - box.height());

        const TSkewlineMemo::TBlock block = memo->Block();
        QCOMPARE(QSize(block.Extent.cx, block.Extent.cy), QSize(W, 3 * h));
        QCOMPARE(QSize(block.Box.cx, block.Box.cy), box);
        QCOMPARE(QSize(memo->Width(), memo->Height()), autoSize ? box : QSize(240, 200));
        QCOMPARE(memo->sizeHint(), autoSize ? box : QSize(240, 200));
        QCOMPARE(block.Origin, origin);
        QCOMPARE(block.Lines.size(), qsizetype(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(block.Lines[i].Text, text[i]);
            // Widths and line height go in unzoomed, because LineStart applies the zoom itself;
            // the origin is already zoomed and must not be scaled again.
            QCOMPARE(
                block.Lines[i].Start, LineStart(origin, angle, alignment, W, WidthOf(text[i]), i, h, zoom));
        }
    }

    void unturned_data()
    {
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<bool>("autoSize");
        for (TAlignment al : { taLeftJustify, taRightJustify, taCenter })
            for (bool autoSize : { true, false })
                QTest::addRow("%s %s",
                    al == taLeftJustify        ? "left"
                        : al == taRightJustify ? "right"
                                               : "centre",
                    autoSize ? "auto-size" : "fixed")
                    << al << autoSize;
    }
    void unturned()
    {
        // At 0 degrees, as the label's caption there: at the top, placed across by the alignment.
        QFETCH(TAlignment, alignment);
        QFETCH(bool, autoSize);
        const QStringList text { "Net", "sales total" };
        const std::unique_ptr<TSkewlineMemo> memo(NewMemo(nullptr, text, 0));
        memo->SetAlignment(alignment);
        memo->SetAutoSize(autoSize);
        memo->SetBounds(0, 0, 201, 100);
        const int W = WidthOf("sales total"), h = LineHeight();
        // Under auto-size the control is as wide as the block, so there is nothing to share out
        // and every alignment starts at 0.
        const int dw = autoSize ? 0 : 201 - W;
        // y is 0 for all alignments. The turned rule would push left-aligned text at 0 degrees
        // down by the spare height.
        const QPoint origin(alignment == taRightJustify ? dw : alignment == taCenter ? dw / 2 : 0, 0);
        const TSkewlineMemo::TBlock block = memo->Block();
        QCOMPARE(QSize(memo->Width(), memo->Height()), autoSize ? QSize(W, 2 * h) : QSize(201, 100));
        QCOMPARE(block.Origin, origin);
        QCOMPARE(block.Lines[0].Start, LineStart(origin, 0, alignment, W, WidthOf("Net"), 0, h));
        // "sales total" is the widest line and has no spare width of its own, so it starts at the
        // block's left edge whatever the alignment.
        QCOMPARE(block.Lines[1].Start, origin + QPoint(0, h));
    }

    void fitToBounds_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QSize>("bounds");
        QTest::newRow("90 over a 40 px column") << 90 << QSize(40, 200);
        QTest::newRow("60 in a 100 px column") << 60 << QSize(100, 160);
        QTest::newRow("0 in a narrow box") << 0 << QSize(90, 120);
        QTest::newRow("45 in a square") << 45 << QSize(110, 110);
    }
    // With auto-size off and no wrap width set, the memo looks for a width whose turned block fits
    // its bounds. At 90 degrees the lines stack across: with h = 16 a 40 pixel column holds two
    // lines (32) but not three (48), and the longest line may be as long as the control is high,
    // 200.
    void fitToBounds()
    {
        QFETCH(int, angle);
        QFETCH(QSize, bounds);
        const QStringList text { "Quarterly revenue by region and year, restated" };
        const std::unique_ptr<TSkewlineMemo> memo(NewMemo(nullptr, text, angle));
        memo->SetAutoSize(false);
        memo->SetBounds(0, 0, bounds.width(), bounds.height());
        const QStringList lines = memo->PrintLines();
        const int h = LineHeight();
        const auto boxOf = [&](const QStringList& ls) {
            int W = 0;
            for (const QString& l : ls)
                W = std::max(W, WidthOf(l));
            return RotatedBox(SIZE { W, int(ls.size()) * h }, angle);
        };
        const auto fits = [&](const QStringList& ls) {
            const QSize b = boxOf(ls);
            return b.width() <= bounds.width() && b.height() <= bounds.height();
        };
        QVERIFY2(fits(lines), qPrintable(Describe(lines) + " does not fit"));
        int widest = 0;
        for (const QString& l : lines)
            widest = std::max(widest, WidthOf(l));
        // No wider wrap fits: every width up to the unwrapped text's gives lines that do not.
        for (int w = widest + 1; w <= WidthOf(text.first()); ++w) {
            const QStringList wider = TSkewlineMemo::BreakLines(text, Arial10(), w);
            // Wider wraps that still give as many lines are passed over: they may also fit, and
            // the memo is held only to the smallest number of lines.
            if (wider.size() < lines.size())
                QVERIFY2(!fits(wider),
                    qPrintable(QString("at %1 px %2 fits with fewer lines").arg(w).arg(Describe(wider))));
        }
    }

    // A 10 x 10 control has no width that fits. The fallback is the narrowest wrap, which still
    // shows the whole text, and not an empty block or cut words.
    void fitWhereNothingFitsIsOneWordALine()
    {
        const std::unique_ptr<TSkewlineMemo> memo(NewMemo(nullptr, { "Revenue by region" }, 90));
        memo->SetAutoSize(false);
        memo->SetBounds(0, 0, 10, 10);
        QCOMPARE(memo->PrintLines(), QStringList({ "Revenue", "by", "region" }));
    }

    void longWordIsClippedNotCut()
    {
        // A word wider than the wrap width keeps its own, longer line; where it leaves the
        // control's rectangle the output clips it there, as it clips any text.
        TQuickRep report;
        TSkewlineMemo* memo = NewMemo(HeaderBand(report, 300), { "Supercalifragilistic sales" }, 0);
        memo->SetTransparent(true);
        memo->SetAutoSize(false);
        // An explicit wrap width takes the place of fitting to the bounds, so the 60 pixel control
        // does not decide the breaks here.
        memo->SetWrapWidth(30);
        memo->SetBounds(100, 40, 60, 60);
        QCOMPARE(memo->PrintLines(), QStringList({ "Supercalifragilistic", "sales" }));
        const QImage page = PageImage(report.PreparePages().first());
        // With a plain TQRPrinter set, PrintBlock lays out in page pixels, the ones the image is
        // measured in. The offsets passed next are those the last print left in the memo, so the
        // block lands where it was printed.
        report.SetQRPrinter(std::make_unique<TQRPrinter>());
        const TSkewlineMemo::TBlock block = memo->PrintBlock(memo->PrintOffsetX(), memo->PrintOffsetY());
        QCOMPARE(block.Extent.cx, WidthOf("Supercalifragilistic"));
        report.SetQRPrinter(nullptr);
        // A RECT's right and bottom lie one past the last pixel, while a QRect built from two
        // points includes both, hence the - 1.
        const QRect rect(
            QPoint(block.Rect.left, block.Rect.top), QPoint(block.Rect.right - 1, block.Rect.bottom - 1));
        const QRect ink = InkBounds(page);
        QVERIFY2(rect.contains(ink), "nothing is drawn outside the memo's rectangle");
        QVERIFY2(ink.right() >= rect.right() - 1,
            "the long word runs to the rectangle's edge and is clipped there");
    }

    void paintsEachLine()
    {
        // On a window, at 90 degrees, each line is a column of ink running up from its start point,
        // centred within the block, the block centred in the control away from its corner marks.
        QWidget window;
        window.resize(300, 300);
        TSkewlineMemo* memo = NewMemo(&window, { "Revenue", "by region", "restated" }, 90);
        memo->SetAutoSize(false);
        memo->SetAlignment(taCenter);
        memo->SetBounds(10, 10, 100, 120);
        // The block as laid out for the window; the ink of each line is then looked for in the
        // strip this layout gives it.
        const TSkewlineMemo::TBlock block = memo->Block();
        const QImage shown = memo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const auto& line : block.Lines) {
            // At 90 degrees a line fills a strip one line height wide, to the right of its start.
            // Six pixels are left off at the top and bottom to keep the control's corner marks out
            // of the ink.
            const QRect ink
                = InkBounds(shown, QRect(line.Start.x(), 6, block.LineHeight, shown.height() - 12));
            QVERIFY2(!ink.isNull(), qPrintable(line.Text + " is not drawn"));
            // The start point is the lower end of the text, so the line ends Width pixels above
            // it. Two pixels of slack allow for the gap between a glyph's ink and its advance.
            const int top = line.Start.y() - line.Width;
            QVERIFY2(std::abs(ink.bottom() - line.Start.y()) <= 2 && std::abs(ink.top() - top) <= 2,
                qPrintable(QString("%1 is inked from %2 up to %3, laid out from %4 up to %5")
                               .arg(line.Text)
                               .arg(ink.bottom())
                               .arg(ink.top())
                               .arg(line.Start.y())
                               .arg(top)));
        }
    }

    void autoStretchGrowsTheBand()
    {
        TQuickRep report;
        TQRBand* band = HeaderBand(report, 40);
        TSkewlineMemo* memo = NewMemo(band, { "Quarterly revenue by region" }, 90);
        memo->SetBounds(0, 12, 10, 10);
        // Before auto-stretch is on, the memo reports its own height and the band stays at its 40
        // pixels; the same calls below show the change.
        QCOMPARE(double(memo->PrintHeight()), double(memo->SizeValue(TQRPrintable::szHeight)));
        QCOMPARE(Units::ToScreen(band->PrintHeight()), 40);
        memo->SetAutoSize(false);
        // Without wrapping the text is a single line, so the height to expect is simply its width.
        memo->SetWordWrap(false);
        memo->SetAutoStretch(true);
        QVERIFY(memo->StretchesBand());
        // At 90 degrees the block is as high as its line is long; the band holds it below its top.
        QCOMPARE(Units::ToScreen(memo->PrintHeight()), WidthOf("Quarterly revenue by region"));
        QCOMPARE(Units::ToScreen(band->PrintHeight()), 12 + WidthOf("Quarterly revenue by region"));
    }

    void printerMapping()
    {
        // On a 300 dpi printer the block's start point keeps its place within the memo, and each
        // line's offset from it is the screen's, scaled by 300 / 96.
        TQuickRep report;
        PrintOnPrinter(report, 300);
        TSkewlineMemo* memo = NewMemo(&report, { "Revenue", "by region and year" }, 90);
        memo->SetAutoSize(false);
        memo->SetAlignment(taCenter);
        memo->SetBounds(108, 41, 86, 160);
        const int h = LineHeight(), W = WidthOf("by region and year");
        // In screen pixels: box 2h x W, placed centred: across no shift at 90, down by half of 160 - W.
        const QPoint screen(0, W + (160 - W) / 2);
        const TSkewlineMemo::TBlock block = memo->PrintBlock(100, 50);
        const long double left = memo->SizeValue(TQRPrintable::szLeft) + 100,
                          top = memo->SizeValue(TQRPrintable::szTop) + 50;
        // Each edge is rounded from its own position, and the width is the difference between the
        // rounded edges; rounding the width alone could put the right edge a pixel off. Here the
        // edges are 456 and 724, so the memo is 268 printer pixels wide.
        const int pageLeft = Units::ToPixels(left, 300),
                  pageRight = Units::ToPixels(left + memo->SizeValue(TQRPrintable::szWidth), 300);
        const int pageTop = Units::ToPixels(top, 300),
                  pageBottom = Units::ToPixels(top + memo->SizeValue(TQRPrintable::szHeight), 300);
        // The place in the control is taken as a fraction and applied to the page rectangle. With
        // W = 128, y is 128 + 16 = 144 of 160, or 0.9; the page edges 187 and 687 give 187 + 450 =
        // 637. The fraction goes through a float, so that its rounding agrees with the memo's.
        const QPoint origin(
            pageLeft + int(std::nearbyint((pageRight - pageLeft) * (double(float(screen.x()) / 86.0f)))),
            pageTop + int(std::nearbyint((pageBottom - pageTop) * (double(float(screen.y()) / 160.0f)))));
        QCOMPARE(block.Origin, origin);
        const double scale = 300.0 / 96;
        const double spare = (W - WidthOf("Revenue")) / 2.0;
        // Along the text means up at 90 degrees, so centring the shorter line gives a negative y.
        // The next line lies across, to the right: h = 16 becomes 16 * 3.125 = 50.
        QCOMPARE(block.Lines[0].Start, origin + QPoint(0, int(std::nearbyint(-spare * scale))));
        QCOMPARE(block.Lines[1].Start, origin + QPoint(int(std::nearbyint(h * scale)), 0));
        // PrintBlock enters the printing state for its own work and has to leave it, or later
        // layouts for the screen would come out in printer pixels.
        QVERIFY(!memo->Printing());
    }

    void windowAndPreviewPageAlike()
    {
        // The same memo painted on a window and recorded on a preview page: the same drawing.
        TQuickRep report;
        TQRBand* band = HeaderBand(report, 300);
        TSkewlineMemo* memo = NewMemo(band, { "Quarterly revenue by region and year, restated" }, 60);
        memo->SetWrapWidth(90);
        // Only the position counts: auto-size replaces the 10 x 10 with the block's box.
        memo->SetBounds(120, 20, 10, 10);
        report.PreparePages();
        const QImage page = PageImage(report.PreparePages().first());
        // The memo's geometry is relative to its band, so the band's position is added to find it
        // on the page.
        const QRect onPage = memo->geometry().translated(band->pos());
        QWidget window;
        window.resize(400, 400);
        TSkewlineMemo* shown = NewMemo(&window, memo->Lines(), 60);
        shown->SetWrapWidth(90);
        // The background is copied as well, since both images are searched for ink against it.
        shown->SetColor(memo->Color());
        window.grab();
        const QImage painted = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(painted.size(), onPage.size());
        // The window shows the corner marks that pages leave out.
        const QImage cropped = page.copy(onPage);
        // Five pixels off each side take the window's corner marks out of the comparison; the same
        // cut is made on the page, so the two images stay lined up.
        const QRect inner = QRect(QPoint(), onPage.size()).adjusted(5, 5, -5, -5);
        // The page is drawn from its recorded steps, which smooths a glyph's edge a shade apart.
        const QRect a = InkBounds(cropped.copy(inner)), b = InkBounds(painted.copy(inner));
        QVERIFY2(!b.isNull(), "the window shows the lines");
        QVERIFY2(std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1
                && std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1,
            "the lines' ink lies within a pixel of the window's on the page");
        const int pageInk = InkCount(cropped.copy(inner)), windowInk = InkCount(painted.copy(inner));
        // A twentieth of the window's count is allowed: for 1000 ink pixels, a difference of up to
        // 50.
        QVERIFY2(std::abs(pageInk - windowInk) <= windowInk / 20, "as much ink on the page as on the window");
    }

    void paperTakesTheLightScheme()
    {
        // On a dark desktop the window text is light; on a page it is black as on paper.
        QPalette dark;
        dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        const QPalette light = QApplication::palette();
        QApplication::setPalette(dark);
        // The palette belongs to the whole application. A failed check returns from the test at
        // once, and the guard still puts the old palette back for the tests that follow.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
        TQuickRep report;
        TSkewlineMemo* memo = NewMemo(HeaderBand(report, 300), { "Revenue", "by region" }, 90);
        // A colour that is looked up in the palette, unlike a fixed black, which would pass this
        // test whatever scheme the page used.
        memo->Font()->SetColor(clWindowText);
        memo->SetBounds(100, 20, 10, 10);
        report.PreparePages();
        const QImage page = PageImage(report.PreparePages().first());
        QVERIFY2(InkCount(page) > 50, "the lines are drawn dark on the page");
    }

    void shapedAsQtShapesALine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("right to left") << QString::fromUtf8("שלום עולם");
        QTest::newRow("joined") << QString::fromUtf8("مرحبا بالعالم");
    }
    void shapedAsQtShapesALine()
    {
        // A line of a script that runs right to left or joins its letters is drawn as Qt shapes it.
        QFETCH(QString, text);
        QWidget window;
        window.resize(300, 100);
        TSkewlineMemo* memo = NewMemo(&window, { text }, 0);
        memo->SetTransparent(true);
        memo->SetBounds(0, 0, 10, 10);
        window.grab();
        const QImage painted = memo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The reference picture has the size of the grabbed memo, which auto-size has made as
        // large as its one line, so the same coordinates serve both.
        QImage plain(painted.size(), QImage::Format_RGB32);
        plain.fill(Qt::white);
        {
            QPainter painter(&plain);
            QFont font = memo->Font()->ToQFont();
            painter.setFont(font);
            painter.setPen(Qt::black);
            // drawText takes the baseline, so the font's ascent puts the top of the line at y = 0,
            // where the memo's first line starts.
            painter.drawText(QPoint(0, QFontMetrics(font).ascent()), text);
        }
        // Cut at the sides only: the line fills the whole height, and cutting there would take its
        // ink away.
        const QRect inner = painted.rect().adjusted(5, 0, -5, 0);
        QCOMPARE(InkBounds(painted, inner), InkBounds(plain, inner));
        QVERIFY(std::abs(InkCount(painted.copy(inner)) - InkCount(plain.copy(inner)))
            <= InkCount(plain.copy(inner)) / 20);
    }
    void dataFieldInADetailBand()
    {
        // Each record's field wrapped and turned, its band as high as the memo's block needs.
        QStandardItemModel records(3, 1);
        records.setHorizontalHeaderLabels({ "Header" });
        const QStringList headers { "Net sales", "Quarterly revenue by region",
            "Operating margin, restated and audited" };
        for (int r = 0; r < 3; ++r)
            records.setData(records.index(r, 0), headers[r]);
        TQuickRep report;
        // 816 x 1056 pixels at 96 ppi is 8.5 x 11 inches; the band starts 58 pixels in and is 20
        // high until a memo stretches it.
        report.SetBounds(0, 0, 816, 1056);
        report.SetDataSet(&records);
        auto* band = new TQRBand(&report);
        band->setObjectName("Detail");
        band->SetBandType(rbDetail);
        band->SetBounds(58, 58, 710, 20);
        auto* memo = new TLoggingMemo(band);
        memo->SetParentFont(false);
        memo->Font()->SetName("Arial");
        memo->Font()->SetSize(10);
        memo->SetEscapement(90);
        memo->SetAutoSize(false);
        memo->SetWrapWidth(100);
        memo->SetAutoStretch(true);
        memo->SetDataField("Header");
        memo->SetBounds(10, 0, 60, 20);
        // Until a record is being printed the memo shows the field's name in place of data, which
        // is the text a designer sees.
        QCOMPARE(memo->PrintLines(), QStringList({ "Header" }));
        report.PreparePages();
        QCOMPARE(memo->Printed.size(), qsizetype(3));
        for (int r = 0; r < 3; ++r) {
            const QStringList expected = TSkewlineMemo::BreakLines({ headers[r] }, Arial10(), 100);
            QCOMPARE(memo->Printed[r].first, expected);
            // The distance between two prints is the height of the earlier record's band, so the
            // first record has nothing to be measured against and the widths come from r - 1.
            if (r == 0)
                continue;
            // At 90 degrees the block is as high as its widest line; the band at least 20 pixels.
            int widest = 0;
            for (const QString& line : memo->Printed[r - 1].first)
                widest = std::max(widest, WidthOf(line));
            // Both origins are in tenths of a millimetre. If a record's only line is 56 pixels
            // long, the next one must start 56 pixels lower; a line of 12 would still take the
            // band's own 20.
            const int advance = memo->Printed[r].second - memo->Printed[r - 1].second;
            QVERIFY2(std::abs(Units::ToScreen(advance) - std::max(20, widest)) <= 1,
                qPrintable(QString("record %1's band is %2 px, its block %3 px high")
                               .arg(r)
                               .arg(Units::ToScreen(advance))
                               .arg(widest)));
        }
        // The report checks the field before any page, as it checks a data-aware label's.
        memo->SetDataField("Missing");
        QVERIFY_THROWS_EXCEPTION(EReportError, report.PreparePages());
    }

    // Saves a memo with values away from the defaults, loads it into an empty form and saves that
    // again. The getters show which property was lost, and the last comparison of the bytes
    // catches what they do not ask for.
    void storedForm()
    {
        TForm form;
        form.setObjectName("Form1");
        TSkewlineMemo* memo = NewMemo(&form, { "Revenue", "by region" }, 60);
        memo->setObjectName("Header1");
        memo->SetAlignment(taCenter);
        memo->SetWrapWidth(45);
        memo->SetAutoStretch(true);
        memo->SetDataField("Heading");
        const QByteArray saved = SaveLayout(form);
        QVERIFY2(
            !saved.contains("<property name=\"AutoSize\">"), "auto-size on is the default and is not stored");
        // The lines are stored as separate strings, not as one text with a line feed inside.
        QVERIFY(saved.contains("<string>by region</string>"));

        TForm loaded;
        TFormLoader loader;
        // The loader can build only classes it knows by name; without this it could not create the
        // memo in the layout.
        loader.RegisterClass<TSkewlineMemo>();
        loader.LoadData(saved, "memo.ui", &loaded, TFormLoader::TRoot::AnyClass);
        auto* back = loaded.findChild<TSkewlineMemo*>("Header1");
        QVERIFY(back);
        QCOMPARE(back->Lines(), QStringList({ "Revenue", "by region" }));
        QCOMPARE(back->Escapement(), qint16(60));
        QCOMPARE(back->Alignment(), taCenter);
        QVERIFY2(back->AutoSize(), "a centred memo keeps auto-size");
        QCOMPARE(back->WrapWidth(), 45);
        QVERIFY(back->WordWrap());
        QVERIFY(back->AutoStretch());
        QCOMPARE(back->DataField(), QString("Heading"));
        QCOMPARE(back->Font()->Name(), QString("Arial"));
        QCOMPARE(SaveLayout(loaded), saved);
        // Qt Designer offers the memo's text, not the label's caption it would never draw.
        const QMetaObject& meta = TSkewlineMemo::staticMetaObject;
        // The flags are read from the class itself, so no memo is needed; a property that the memo
        // declares anew hides the label's of the same name.
        QVERIFY(meta.property(meta.indexOfProperty("Lines")).isDesignable());
        QVERIFY(!meta.property(meta.indexOfProperty("Caption")).isDesignable());
        QVERIFY(!meta.property(meta.indexOfProperty("OnPrint")).isDesignable());
    }

    // The caption is the lines joined by line feeds, whichever of the two is set.
    void captionIsTheLines_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("caption, one line") << QString("SetCaption") << QString("Net sales")
                                           << QStringList { "Net sales" };
        QTest::newRow("caption, two lines") << QString("SetCaption") << QString("Net\nsales")
                                            << QStringList { "Net", "sales" };
        QTest::newRow("caption through the property") << QString("property") << QString("Revenue\nby region")
                                                      << QStringList { "Revenue", "by region" };
        QTest::newRow("caption, an empty line") << QString("SetCaption") << QString("Net\n\nsales")
                                                << QStringList { "Net", "", "sales" };
        // No caption means an empty list, not a list with one empty line. Only the printed lines
        // fill in an empty one.
        QTest::newRow("no caption") << QString("SetCaption") << QString() << QStringList {};
        QTest::newRow("lines") << QString("SetLines") << QString("Revenue\nby region")
                               << QStringList { "Revenue", "by region" };
    }
    void captionIsTheLines()
    {
        QFETCH(QString, how);
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        TSkewlineMemo memo;
        // Text set earlier must be replaced whole; without it, a setter that did nothing would
        // pass the row without a caption.
        memo.SetLines({ "before" });
        if (how == "SetLines")
            memo.SetLines(lines);
        else if (how == "property")
            QVERIFY(memo.setProperty("Caption", caption));
        else
            memo.SetCaption(caption);
        QCOMPARE(memo.Lines(), lines);
        QCOMPARE(memo.Caption(), caption);
        QCOMPARE(memo.SpokenText(), caption);
        QCOMPARE(memo.PrintLines(), lines.isEmpty() ? QStringList { QString() } : lines);
    }

    void captionIsDrawn()
    {
        // A memo given its text as a caption draws it as the one given it as lines: wrapped and
        // turned, in ink where its block's lines are laid out.
        QWidget window;
        window.resize(400, 300);
        TSkewlineMemo* byCaption = NewMemo(&window, {}, 90);
        // The caption comes before the wrap width, so the new width must also lay out again the
        // text the memo already has.
        byCaption->SetCaption("Quarterly revenue by region");
        byCaption->SetWrapWidth(80);
        TSkewlineMemo* byLines = NewMemo(&window, { "Quarterly revenue by region" }, 90);
        byLines->SetWrapWidth(80);
        byLines->SetLeft(200);
        window.grab();
        const QImage drawn = byCaption->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = byLines->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const TSkewlineMemo::TBlock block = byCaption->Block();
        QVERIFY2(block.Lines.size() > 1, "the caption is wrapped");
        // Auto-size is on, so the picture is the block's box and the block's coordinates can be
        // used in it directly.
        QCOMPARE(drawn.size(), QSize(block.Box.cx, block.Box.cy));
        const QRect inner = QRect(QPoint(), drawn.size()).adjusted(5, 5, -5, -5);
        QVERIFY2(InkCount(drawn.copy(inner)) > 100, "the caption is drawn");
        // The whole pictures are compared, corner marks included, since both memos are drawn on
        // the same kind of window.
        QVERIFY2(drawn == expected, "the caption draws as the same lines do");
        for (const auto& line : block.Lines) {
            const QRect ink
                = InkBounds(drawn, QRect(line.Start.x(), 3, block.LineHeight, drawn.height() - 6));
            QVERIFY2(!ink.isNull(), qPrintable(line.Text + " is not drawn"));
        }
    }

    void captionInALayout()
    {
        // A layout written by hand with a caption loads it as the lines, and is saved with lines.
        const QByteArray layout = R"(<ui version="4.0"><widget class="QWidget" name="Form1">
<widget class="TSkewlineMemo" name="M"><property name="Caption"><string>Net
sales</string></property></widget>
</widget></ui>)";
        TForm form;
        TFormLoader loader;
        loader.RegisterClass<TSkewlineMemo>();
        loader.LoadData(layout, "memo.ui", &form, TFormLoader::TRoot::AnyClass);
        auto* memo = form.findChild<TSkewlineMemo*>("M");
        QVERIFY(memo);
        QCOMPARE(memo->Lines(), QStringList({ "Net", "sales" }));
        const QByteArray saved = SaveLayout(form);
        QVERIFY2(!saved.contains("\"Caption\""), saved.constData());
        QVERIFY2(saved.contains("<string>Net</string>") && saved.contains("<string>sales</string>"),
            saved.constData());
    }

    void longTextKeepsItsLines()
    {
        // Lines hold more than a caption: the caption shows their start, the lines stay whole.
        const QStringList lines { QString(200, u'a'), QString(200, u'b') };
        TSkewlineMemo memo;
        memo.SetLines(lines);
        QCOMPARE(memo.Lines(), lines);
        QCOMPARE(memo.Caption(), lines.join(u'\n').left(TSkewlineMemo::MaxCaption));
        QCOMPARE(memo.PrintLines().join(QString()).size(), qsizetype(400));
    }

    void layoutIsTheBlocks()
    {
        // What the memo inherits from the label answers for the block it draws.
        QWidget window;
        TSkewlineMemo* memo = NewMemo(&window, { "Revenue", "by region" }, 60);
        // The calls go through the label's type on purpose: code that knows only the label must
        // get the memo's block, and not the layout of a single-line caption.
        TSkewline* label = memo;
        const TSkewlineMemo::TBlock block = memo->Block();
        const TSkewline::TLayout layout = label->Layout();
        QCOMPARE(layout.Origin, block.Origin);
        QCOMPARE(QSize(layout.Box.cx, layout.Box.cy), QSize(block.Box.cx, block.Box.cy));
        QCOMPARE(QSize(layout.Extent.cx, layout.Extent.cy), QSize(block.Extent.cx, block.Extent.cy));
        QCOMPARE(label->AutoSizeBox(), QSize(block.Box.cx, block.Box.cy));
        QCOMPARE(memo->size(), label->AutoSizeBox());
    }

    void printHandlerChangesThePrintedText()
    {
        // As with a label, what a print handler leaves is what prints: the page is the one a memo
        // holding that text prints, and not the one it held.
        const auto page = [](const QStringList& lines, bool handled) {
            TQuickRep report;
            TSkewlineMemo* memo = NewMemo(HeaderBand(report, 300), lines, 90);
            memo->SetBounds(100, 20, 10, 10);
            QStringList seen;
            if (handled)
                QObject::connect(memo, &TSkewlineMemo::OnPrint, [&seen](QObject*, QString& value) {
                    seen.append(value);
                    // Writing to the reference changes what prints. The line feed in it has to
                    // split as in a caption, giving the two lines of the page it is compared with.
                    value = "Units\nsold";
                });
            const QImage image = PageImage(report.PreparePages().first());
            if (handled) {
                if (seen.isEmpty() || seen.first() != lines.join(u'\n'))
                    return QImage();
                // The memo holds its own text again once printed.
                if (memo->Lines() != lines || memo->PrintLines() != lines)
                    return QImage();
            }
            return image;
        };
        const QImage handled = page({ "Revenue", "by region" }, true);
        QVERIFY2(!handled.isNull(), "the handler is given the memo's text, which stays the memo's");
        QVERIFY2(handled == page({ "Units", "sold" }, false), "the handler's text is printed");
        // Guards the comparison above: if every page came out alike, that one would pass as well.
        QVERIFY2(handled != page({ "Revenue", "by region" }, false), "the memo's own text is not");
        QVERIFY(InkCount(handled) > 50);
    }

    void storedWrapWidthMustFit()
    {
        // A width out of range must stop the load with an error, and not be cut down to some other
        // width that would break the lines elsewhere without notice.
        const QByteArray layout = R"(<ui version="4.0"><widget class="QWidget" name="Form1">
<widget class="TSkewlineMemo" name="M"><property name="WrapWidth"><number>40000</number></property></widget>
</widget></ui>)";
        TForm form;
        TFormLoader loader;
        loader.RegisterClass<TSkewlineMemo>();
        QVERIFY_THROWS_EXCEPTION(
            EFormError, loader.LoadData(layout, "memo.ui", &form, TFormLoader::TRoot::AnyClass));
    }

    void exampleThroughUic()
    {
        // The wrapped-headers example as uic builds it: upright headers fitted to their 40 px
        // columns, slanted ones wrapped at their width.
        QDialog form;
        Ui::repHeaders ui;
        ui.setupUi(&form);
        QCOMPARE(ui.Header1->Lines(), QStringList({ "Quarterly revenue, restated" }));
        QCOMPARE(ui.Header1->Escapement(), qint16(90));
        QVERIFY(!ui.Header1->AutoSize());
        // With a wrap width of 0 and auto-size off, the memo fits its lines to its own bounds,
        // which gives the two lines checked below.
        QCOMPARE(ui.Header1->WrapWidth(), 0);
        QCOMPARE(ui.Header1->Font()->Size(), 9);
        const QStringList upright = ui.Header1->PrintLines();
        QCOMPARE(upright.size(), qsizetype(2));
        const QFont font = ui.Header1->Font()->ToQFont();
        // At 90 degrees the lines stack across the column, so their heights together must stay
        // within its width.
        QVERIFY(int(upright.size()) * QFontMetrics(font).height() <= ui.Header1->Width());
        QCOMPARE(ui.Header5->Escapement(), qint16(60));
        QCOMPARE(ui.Header5->WrapWidth(), 120);
        // These lines may be measured with Header1's font only while both headers keep the same
        // one. None of them holds a word over 120 pixels, which would stand whole and fail here.
        for (const QString& line : ui.Header5->PrintLines())
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= 120, qPrintable(line));
    }

    void textIsBounded()
    {
        TSkewlineMemo memo;
        memo.SetLines({ QString(TSkewlineMemo::MaxText - 10, u'a'), QString(100, u'b'), "c" });
        // The break between entries counts toward the limit: MaxText - 10 characters and one break
        // leave 9, so the second entry is cut to 9 and "c" finds no room.
        QCOMPARE(memo.Lines(), QStringList({ QString(TSkewlineMemo::MaxText - 10, u'a'), QString(9, u'b') }));
        // Empty lines hold no characters, but their breaks use up the limit one by one, so the
        // number of lines is bounded as well as their length.
        memo.SetLines(QStringList(100000, QString()));
        QCOMPARE(memo.Lines().size(), qsizetype(TSkewlineMemo::MaxText));
    }
};

QTEST_MAIN(tst_Memo)
#include "tst_memo.moc"
