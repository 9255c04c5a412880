// SPDX-License-Identifier: MIT
#include "../support/Ink.h"
#include "../support/Rotation.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/QuickRep.h>

#include <QPolygonF>
#include <QTest>

#include <cmath>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Yellow = 0xFFFFFF00;

// A label on a red window, painted until its auto-size settles.
struct TShownLabel {
    QWidget Window;
    TSkewline* Label;

    // The window owns the label, so a test may take a pointer to it but must not delete it.
    // Turning the parent's font off before naming Arial keeps the text's metrics the same under
    // whatever font the desktop gives the window. The 86 by 86 bounds are only a start: with
    // auto-size on, painting replaces them.
    explicit TShownLabel(const QString& caption, int angle)
    {
        Window.resize(400, 400);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(Red));
        Window.setPalette(palette);
        Window.setAutoFillBackground(true);
        Label = new TSkewline(&Window);
        Label->SetBounds(20, 20, 86, 86);
        Label->SetParentFont(false);
        Label->Font()->SetName("Arial");
        Label->Font()->SetSize(10);
        Label->SetColor(clYellow);
        Label->SetCaption(caption);
        Label->SetEscapement(qint16(angle));
    }
    // The label's pixels as the window shows them.
    QImage Render()
    {
        // The first picture is thrown away. Painting is what sizes the label, and geometry() on
        // the next line has to be read after that, or the second grab would be cut to the old
        // bounds. RGB32 gives each pixel an alpha of FF, so the tests can compare with whole
        // values such as Red.
        Window.grab();
        return Window.grab(Label->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// True in the four 5 by 5 squares at the label's corners. With w = 80 that is x from 0 to 4 and
// from 75 to 79, and the same for y. The pixel counts leave these squares out, so that the marks
// are not taken for text.
bool InCornerMark(int x, int y, int w, int h)
{
    return (x < 5 || x >= w - 5) && (y < 5 || y >= h - 5);
}

// The rotated text cell: from the reference point, W along the angle and H across it.
QPolygonF RotatedCell(QPointF origin, SIZE extent, int angle)
{
    // Image y grows downwards while angles turn counter-clockwise, hence the minus sign on the
    // sine in the first vector. A cell 60 wide and 16 high at 90 degrees gives (0, -60) along the
    // text and (16, 0) across it: the text climbs, and its lower side faces right.
    const double a = angle * M_PI / 180;
    const QPointF along(extent.cx * std::cos(a), -extent.cx * std::sin(a));
    const QPointF across(extent.cy * std::sin(a), extent.cy * std::cos(a));
    return QPolygonF({ origin, origin + along, origin + along + across, origin + across });
}

bool NearPolygon(const QPolygonF& polygon, QPointF p, double slack)
{
    for (double dx : { -slack, 0.0, slack })
        for (double dy : { -slack, 0.0, slack })
            if (polygon.containsPoint(p + QPointF(dx, dy), Qt::OddEvenFill))
                return true;
    return false;
}

} // namespace

// Checks what the labels draw, pixel by pixel. Most tests show a label through TShownLabel and
// read the picture back, while the clipping and canvas tests call DrawRotatedCaption on a surface
// of their own. Expected sizes come from MeasureCaption on the label's DrawnText, so they follow
// the fonts of the machine instead of being fixed numbers.
class tst_Paint : public QObject {
    Q_OBJECT

private slots:
    void pixelsAtAngles_data()
    {
        QTest::addColumn<int>("angle");
        // 0 and 360 both look upright but are different cases: 0 is laid out flat, and 360 goes
        // through the rotated layout.
        for (int a : { 0, 45, 90, 180, 270, 360 })
            QTest::addRow("%d", a) << a;
    }
    void pixelsAtAngles()
    {
        QFETCH(int, angle);
        TShownLabel shown("Skewline", angle);
        const QImage image = shown.Render();
        TSkewline& label = *shown.Label;
        // Read after Render, because the label has its final size only once it has been painted.
        const int w = label.Width(), h = label.Height();
        QCOMPARE(image.size(), QSize(w, h));

        SIZE extent;
        // The drawn text can be one space longer than the caption, so measuring the caption itself
        // would give too small a box.
        label.MeasureCaption(extent, label.DrawnText());
        QCOMPARE(QSize(w, h), angle == 0 ? QSize(extent.cx, extent.cy) : RotatedBox(extent, angle));

        // The four corner marks, each without the end pixel of its last segment.
        const QList<QPoint> marks { { 0, 4 }, { 0, 3 }, { 0, 2 }, { 0, 1 }, { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 },
            { 0, h - 5 }, { 0, h - 4 }, { 0, h - 3 }, { 0, h - 2 }, { 0, h - 1 }, { 1, h - 1 }, { 2, h - 1 },
            { 3, h - 1 }, { w - 5, 0 }, { w - 4, 0 }, { w - 3, 0 }, { w - 2, 0 }, { w - 1, 0 }, { w - 1, 1 },
            { w - 1, 2 }, { w - 1, 3 }, { w - 5, h - 1 }, { w - 4, h - 1 }, { w - 3, h - 1 }, { w - 2, h - 1 },
            { w - 1, h - 1 }, { w - 1, h - 2 }, { w - 1, h - 3 }, { w - 1, h - 4 } };
        // The top left mark starts at 0,4, turns at 0,0 and heads for 4,0. Its start is therefore
        // black and 4,0 is not, which is why the two arms of a corner do not have the same number
        // of pixels.
        for (const QPoint& p : marks)
            QVERIFY2(image.pixel(p) == 0xFF000000, qPrintable(QString("corner mark at %1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : QList<QPoint> { { 4, 0 }, { 0, h - 6 }, { w - 1, 4 }, { w - 1, h - 5 } })
            QVERIFY2(!IsInk(image.pixel(p)), "a segment's end pixel is not drawn");

        // Ink only where the layout put the rotated text; the rest is the label's colour.
        const QPolygonF cell = angle == 0 ? QPolygonF(QRectF(0, 0, extent.cx, extent.cy))
                                          : RotatedCell(QPointF(RotatedOrigin(extent, angle)), extent, angle);
        // The two counts keep the loop from passing on an empty picture: with no text drawn, no
        // ink could lie outside the cell either.
        int ink = 0, background = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y);
                // Asked before the corners are skipped, so the fill has to reach under the marks
                // as well.
                QVERIFY2(c != Red, "the label covers what lies under it");
                if (InCornerMark(x, y, w, h))
                    continue;
                if (IsInk(c)) {
                    ++ink;
                    // The pixel's centre is tested, and 1.5 pixels of slack let glyph edges reach
                    // a little past the ideal cell.
                    QVERIFY2(NearPolygon(cell, QPointF(x + 0.5, y + 0.5), 1.5),
                        qPrintable(QString("ink at %1,%2 outside the text cell").arg(x).arg(y)));
                }
                background += c == Yellow;
            }
        QVERIFY2(ink > 60, "the caption is drawn");
        QVERIFY2(background > w * h / 2, "the background is the label's colour");
    }

    void transparentLeavesTheBackground()
    {
        TShownLabel shown("Skewline", 45);
        // The label's colour stays yellow, so a single yellow pixel would show that the fill is
        // still painted.
        shown.Label->SetTransparent(true);
        const QImage image = shown.Render();
        int red = 0, ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                red += image.pixel(x, y) == Red;
                ink += IsInk(image.pixel(x, y)) && !InCornerMark(x, y, image.width(), image.height());
                QVERIFY(image.pixel(x, y) != Yellow);
            }
        QVERIFY2(red > image.width() * image.height() / 2, "no fill: the window shows through");
        QVERIFY(ink > 60);
        // Transparency drops the fill but not the corner marks.
        QCOMPARE(image.pixel(0, 0), 0xFF000000);
    }

    void rotatedTextIsClippedToTheRectangle()
    {
        TSkewline label;
        label.SetAutoSize(false);
        label.SetBounds(0, 0, 70, 70);
        label.SetEscapement(30);
        TSurface s(200, 200);
        // The edges are left, top, right and bottom, with right and bottom left out: 20 to 90
        // covers pixels 20 to 89, which is the 70 by 70 rectangle checked below.
        const RECT clip { 20, 20, 90, 90 };
        label.DrawRotatedCaption(s.CanvasWith(*label.Font()), clip, "A long caption that leaves the box ");
        const QRect ink = InkBounds(s.Finish());
        // Without this, drawing nothing at all would count as well clipped.
        QVERIFY(!ink.isNull());
        QVERIFY2(QRect(20, 20, 70, 70).contains(ink), "clipped at the rectangle given");
    }

    void canvasIsLeftAsFoundAndNoFontLeaks()
    {
        TSkewline label;
        label.SetEscapement(45);
        TSurface s(200, 200);
        TCanvas& canvas = s.CanvasWith(*label.Font());
        // This draw comes before the counts are taken, so whatever is made once and then kept is
        // already there. The second draw has to leave both counts as they were.
        label.DrawRotatedCaption(canvas, { 0, 0, 200, 200 }, "First ");
        const int objects = TGdiObject::LiveCount(), contexts = TDeviceContext::LiveCount();
        label.DrawRotatedCaption(canvas, { 0, 0, 200, 200 }, "Second ");
        QCOMPARE(TGdiObject::LiveCount(), objects);
        QCOMPARE(TDeviceContext::LiveCount(), contexts);
        // The rotated font must be deselected again: the context holds the canvas's own font,
        // whose escapement is 0.
        QCOMPARE(s.Dc->Font, canvas.Font().Handle());
        QCOMPARE(s.Dc->Font->LogFont().lfEscapement, int16_t(0));
        canvas.SetHandle(nullptr);
    }

    void controlCharacters_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("ampersand") << "A&B";
        QTest::newRow("tab") << "A\tB";
        QTest::newRow("line feed") << "A\nB";
        QTest::newRow("carriage return") << "A\rB";
    }
    void controlCharacters()
    {
        QFETCH(QString, caption);
        // An angle of 0 hands the text to the flat drawing, which gives these characters a
        // meaning, and 360 draws them upright through the rotated path. "AB" is the measure of the
        // same text without the character between.
        TShownLabel flat(caption, 0), turned(caption, 360), plain("AB", 360);
        // Flat text in a fixed label wide enough for a tab stop.
        flat.Label->SetAutoSize(false);
        flat.Label->SetBounds(20, 20, 150, 40);
        const QImage flatImage = flat.Render(), turnedImage = turned.Render();
        // The height of one flat line of the same font, used below to tell the first line from the
        // second.
        const int line = TShownLabel("A", 0).Render().height();
        SIZE literal;
        turned.Label->MeasureCaption(literal, turned.Label->DrawnText());
        SIZE ab;
        plain.Label->MeasureCaption(ab, plain.Label->DrawnText());
        // Rotated: every character drawn as it is, on one line.
        QCOMPARE(turnedImage.height(), line);
        QVERIFY2(literal.cx > ab.cx, "the character takes room of its own");
        // Five columns are left out at each side, where the corner marks would count as ink.
        const QRect turnedInk = InkBounds(turnedImage, QRect(5, 0, turnedImage.width() - 10, line));
        QVERIFY(turnedInk.width() > InkBounds(plain.Render(), QRect(5, 0, 200, line)).width());
        // Flat: DrawText's meaning.
        if (caption.contains(u'&')) {
            // Columns 5 to 144 of the 150 wide label, which again avoids the marks on both sides.
            QVERIFY2(InkBounds(flatImage, QRect(5, line, 140, 20)).isNull(), "one line");
            // Three rows, from line - 4 to line - 2, where the underline is looked for.
            const QRect underline = InkBounds(flatImage, QRect(5, line - 4, flatImage.width() - 10, 3));
            QVERIFY2(!underline.isNull(), "the character after & is underlined");
        } else if (caption.contains(u'\t')) {
            SIZE a;
            flat.Label->MeasureCaption(a, "A");
            const QRect inkB = InkBounds(flatImage, QRect(a.cx + 2, 0, flatImage.width() - a.cx - 2, line));
            // A default tab stop lies eight average character widths from the start, less one
            // pixel here for rounding. With an average width of 6, B may not begin before 47.
            QVERIFY2(!inkB.isNull() && inkB.left() >= 8 * QFontMetrics(flat.Label->Font()->ToQFont()).averageCharWidth() - 1,
                "B stands at the first tab stop");
        } else {
            // A line feed and a carriage return both come here, as each breaks a flat line by
            // itself.
            QVERIFY2(!InkBounds(flatImage, QRect(5, 0, 20, line)).isNull(), "A on the first line");
            QVERIFY2(!InkBounds(flatImage, QRect(5, line, 20, line)).isNull(), "B on the second line");
        }
    }

    void emptyAndLongCaptions()
    {
        TShownLabel empty("", 0);
        const QImage image = empty.Render();
        TCanvas canvas;
        SIZE space;
        empty.Label->MeasureCaption(space, " ");
        QVERIFY(space.cx > 0);
        // An empty caption is drawn as one space, so the label keeps a size instead of shrinking
        // to nothing.
        QCOMPARE(image.size(), QSize(space.cx, space.cy));

        TSkewline label;
        label.SetCaption(QString(255, u'x'));
        // The closing space is added only while the text stays within 255 characters: 254 become
        // 255, and 255 stay as they are.
        QCOMPARE(label.DrawnText(), QString(255, u'x'));
        label.SetCaption(QString(254, u'x'));
        QCOMPARE(label.DrawnText(), QString(254, u'x') + u' ');
    }

    void zoomInAReport()
    {
        QWidget window;
        window.resize(800, 400);
        auto* report = new TQuickRep(&window);
        report->SetBounds(0, 0, 800, 400);
        auto* label = new TSkewline(report);
        label->SetParentFont(false);
        label->Font()->SetName("Arial");
        label->Font()->SetSize(10);
        label->SetCaption("Zoomed");
        label->SetEscapement(0);
        report->SetZoom(200);
        // One paint to size the label at the new zoom and one at the settled size, before the
        // canvas and the bounds are read.
        window.grab();
        window.grab();
        QCOMPARE(label->Canvas().Font().Size(), 20);
        const QString text = label->DrawnText();
        // The report measures with the label's own 10 point font, and the zoom is applied to that
        // measure afterwards. A text 41 wide must give a label 82 wide at 200 percent, rounded to
        // the nearest whole pixel.
        QCOMPARE(label->Width(), int(std::nearbyint(200.0 * report->TextWidth(*label->Font(), text) / 100)));
        QCOMPARE(label->Height(), int(std::nearbyint(200.0 * report->TextHeight(*label->Font(), text) / 100)));
    }
};

QTEST_MAIN(tst_Paint)
#include "tst_paint.moc"
