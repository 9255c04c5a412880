// SPDX-License-Identifier: MIT
#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/QuickRep.h>

#include <QTest>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// Text 100 long and 20 high. At 45 degrees the two sides project to 70.7 and 14.1, so the expected
// values in the tables can be worked out by hand.
const SIZE Extent100x20 { 100, 20 };

} // namespace

// Checks where a turned caption is placed, by running the label's two layout steps on a rectangle
// and comparing the point, size and edges they leave. RotationOffset goes first and adds the
// distance from the box's corner to the text's start; FitRotatedBox then resizes the label or,
// with auto-size off, shifts that point by the spare room. On a printer, inside a printing scope,
// the second step also carries the result to page pixels. Each data function fills the rows its
// namesake fetches.
class tst_Layout : public QObject {
    Q_OBJECT

private slots:
    void offsetsAndBoxes_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QSize>("box");
        // Each product is cut to whole pixels before the sum: at 45 degrees 70.7 and 14.1 become
        // 70 and 14, so the box is 84, where rounding the sum would give 85. At 20 degrees the
        // width is 93 + 6 = 99 and the height 34 + 18 = 52.
        const struct {
            int a, dx, dy, w, h;
        } rows[] = { { 0, 0, 0, 100, 20 }, { 20, 0, 34, 99, 52 }, { 45, 0, 70, 84, 84 }, { 90, 0, 100, 20, 100 },
            { 135, 70, 84, 84, 84 }, { 180, 100, 20, 100, 20 }, { 225, 84, 14, 84, 84 }, { 270, 20, 0, 20, 100 },
            { 315, 14, 0, 84, 84 }, { 360, 0, 0, 100, 20 } };
        for (const auto& r : rows)
            QTest::addRow("%d", r.a) << r.a << 100 << QPoint(r.dx, r.dy) << QSize(r.w, r.h);
        // Zoom scales the numbers already cut: 70 * 1.5 = 105 and 84 * 1.5 = 126. Scaling before
        // the cut would give 106 and 127.
        QTest::newRow("45 at 150%") << 45 << 150 << QPoint(0, 105) << QSize(126, 126);
        QTest::newRow("45 at 50%") << 45 << 50 << QPoint(0, 35) << QSize(42, 42);
    }
    void offsetsAndBoxes()
    {
        QFETCH(int, angle);
        QFETCH(int, zoom);
        QFETCH(QPoint, offset);
        QFETCH(QSize, box);
        TSkewline label;
        label.SetZoom(zoom);
        label.SetEscapement(qint16(angle));
        RECT r { 0, 0, 500, 500 };
        label.RotationOffset(r.left, r.top, Extent100x20);
        QCOMPARE(QPoint(r.left, r.top), offset);
        label.FitRotatedBox(r, Extent100x20);
        QCOMPARE(QSize(label.Width(), label.Height()), box);
        QVERIFY2(r == (RECT { offset.x(), offset.y(), 500, 500 }), "auto-size moves no point and keeps the box");
        // Fitting again must change nothing: the box follows from the extent and the angle, not
        // from the size the first call gave the label.
        label.FitRotatedBox(r, Extent100x20);
        QCOMPARE(QSize(label.Width(), label.Height()), box);
    }

    void rangeBounds_data()
    {
        // Each range of angles includes its upper bound.
        QTest::addColumn<int>("angle");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("0 starts top left") << 0 << QPoint(0, 0);
        QTest::newRow("90 ends the first quarter: up from the bottom left") << 90 << QPoint(0, 100);
        QTest::newRow("180 ends the second quarter: from the bottom right") << 180 << QPoint(100, 20);
        QTest::newRow("270 ends the third quarter: down from the top right") << 270 << QPoint(20, 0);
        QTest::newRow("360 ends the last quarter: top left again") << 360 << QPoint(0, 0);
    }
    void rangeBounds()
    {
        QFETCH(int, angle);
        QFETCH(QPoint, offset);
        TSkewline label;
        label.SetEscapement(qint16(angle));
        int x = 0, y = 0;
        label.RotationOffset(x, y, Extent100x20);
        QCOMPARE(QPoint(x, y), offset);
    }

    void alignmentInAFixedLabel_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<QPoint>("point");
        // At 45 degrees the 84 x 84 box leaves 36 pixels each way in the 120 x 120 label: left
        // adds them to y (70 + 36 = 106), right to x, centre half to each. At 90 x never moves,
        // and at 180 y is the same for all three. 0 and 360 differ although both start top left:
        // left gives (0, 100) at 0 but (0, 0) at 360.
        const struct {
            int a;
            QPoint left, right, centre;
        } rows[] = {
            { 0, { 0, 100 }, { 20, 0 }, { 10, 50 } },
            { 45, { 0, 106 }, { 36, 70 }, { 18, 88 } },
            { 90, { 0, 120 }, { 0, 100 }, { 0, 110 } },
            { 135, { 106, 120 }, { 70, 84 }, { 88, 102 } },
            { 180, { 120, 120 }, { 100, 120 }, { 110, 120 } },
            { 270, { 120, 0 }, { 120, 20 }, { 120, 10 } },
            { 315, { 14, 0 }, { 50, 36 }, { 32, 18 } },
            { 360, { 0, 0 }, { 20, 100 }, { 10, 50 } },
        };
        for (const auto& r : rows) {
            QTest::addRow("%d left", r.a) << r.a << taLeftJustify << r.left;
            QTest::addRow("%d right", r.a) << r.a << taRightJustify << r.right;
            QTest::addRow("%d center", r.a) << r.a << taCenter << r.centre;
        }
    }
    void alignmentInAFixedLabel()
    {
        QFETCH(int, angle);
        QFETCH(TAlignment, alignment);
        QFETCH(QPoint, point);
        TSkewline label;
        label.SetAutoSize(false);
        label.SetAlignment(alignment);
        label.SetEscapement(qint16(angle));
        label.SetBounds(0, 0, 120, 120);
        RECT r { 0, 0, 120, 120 };
        label.RotationOffset(r.left, r.top, Extent100x20);
        label.FitRotatedBox(r, Extent100x20);
        QCOMPARE(QPoint(r.left, r.top), point);
        QCOMPARE(QSize(label.Width(), label.Height()), QSize(120, 120));
        QVERIFY2(r.right == 120 && r.bottom == 120, "outside printing the box's far edges stay");
    }

    void boxLargerThanTheLabel_data()
    {
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<QPoint>("point");
        // 100 x 20 at 0 degrees in a 95 x 15 label: DW = -5, DH = -5.
        QTest::newRow("left") << taLeftJustify << QPoint(0, -5);
        QTest::newRow("right") << taRightJustify << QPoint(-5, 0);
        QTest::newRow("center halves toward zero") << taCenter << QPoint(-2, -2);
    }
    // Spare room below zero is used as it is, not held at zero, so the start point may leave the
    // label: left-aligned text rises to -5 and its bottom stays on the label's bottom edge.
    void boxLargerThanTheLabel()
    {
        QFETCH(TAlignment, alignment);
        QFETCH(QPoint, point);
        TSkewline label;
        label.SetAutoSize(false);
        label.SetAlignment(alignment);
        label.SetEscapement(0);
        label.SetBounds(0, 0, 95, 15);
        RECT r { 0, 0, 95, 15 };
        label.RotationOffset(r.left, r.top, Extent100x20);
        label.FitRotatedBox(r, Extent100x20);
        QCOMPARE(QPoint(r.left, r.top), point);
    }

    void longCaptionsAtHighZoomDoNotOverflow()
    {
        TSkewline label;
        label.SetZoom(200);
        label.SetEscapement(45);
        // 20000 * 0.7071 is cut to 14142, and 14142 * 200 = 2828400 before the division by 100 is
        // far past 16 bits, though the result, 28284, is not.
        const SIZE extent { 20000, 20 };
        int x = 0, y = 0;
        label.RotationOffset(x, y, extent);
        QCOMPARE(y, 2 * 14142);
        RECT r { 0, 0, 0, 0 };
        label.FitRotatedBox(r, extent);
        QCOMPARE(label.Width(), 2 * (14 + 14142));
    }

    void printerMapping()
    {
        // A label 86 x 86 at 45 degrees printed at offsets 100, 50 on a 300 ppi printer.
        TQuickRep report;
        // No escapement or alignment is set below, so the expected points rest on the label's
        // defaults, 45 degrees and left.
        PrintOnPrinter(report, 300);
        auto* label = new TSkewline(&report);
        label->SetAutoSize(false);
        label->SetBounds(108, 41, 86, 86);
        label->SetSizeValue(TQRPrintable::szLeft, 285.75L);
        label->SetSizeValue(TQRPrintable::szTop, 108.4791666666666667L);
        label->SetSizeValue(TQRPrintable::szWidth, 227.5416666666666667L);
        label->SetSizeValue(TQRPrintable::szHeight, 227.5416666666666667L);
        RECT r = label->ClientRect();
        {
            const TSkewline::TPrintingScope printing(*label, 100, 50);
            label->RotationOffset(r.left, r.top, Extent100x20);
            // Inside the scope this step still counts in screen pixels; only the fit that follows
            // maps to the printer.
            QCOMPARE(QPoint(r.left, r.top), QPoint(0, 70));
            label->FitRotatedBox(r, Extent100x20);
        }
        // The start is (0, 70 + 2) in the 86 pixel label, a fraction of 72 / 86 down. The page
        // edges are 187 and 456, so y is 187 + 269 * 72 / 86 = 412. In x, 285.75 + 100 tenths of a
        // millimetre at 300 ppi is 456.
        QCOMPARE(QPoint(r.left, r.top), QPoint(456, 412));
        QCOMPARE(QPoint(r.right, r.bottom), QPoint(724, 456));
        QVERIFY(!label->Printing());
        // The scope's end clears the printing state but leaves the offsets, which later calls can
        // read back.
        QCOMPARE(label->PrintOffsetX(), qint16(100));
        QCOMPARE(label->PrintOffsetY(), qint16(50));
    }

    void printerMappingOfAnEmptyLabel()
    {
        // No width or height: no fraction to keep, so the point sits at the label's edge.
        TQuickRep report;
        PrintOnPrinter(report, 254);
        auto* label = new TSkewline(&report);
        label->SetAutoSize(false);
        label->SetBounds(10, 20, 0, 0);
        RECT r = label->ClientRect();
        const TSkewline::TPrintingScope printing(*label, 0, 0);
        label->FitRotatedBox(r, Extent100x20);
        // 10 and 20 screen pixels are 26.46 and 52.92 tenths of a millimetre: at 254 ppi, 26 and 53.
        QCOMPARE(QPoint(r.left, r.top), QPoint(26, 53));
    }

    void previewRecordingKeepsTheBox()
    {
        TQuickRep report;
        report.SetQRPrinter(std::make_unique<TQRPrinter>());
        auto* label = new TSkewline(&report);
        label->SetAutoSize(false);
        label->SetBounds(0, 0, 120, 120);
        RECT r { 300, 400, 420, 520 };
        const TSkewline::TPrintingScope printing(*label, 7, 9);
        label->RotationOffset(r.left, r.top, Extent100x20);
        label->FitRotatedBox(r, Extent100x20);
        // 400 + 70 + 36 of spare height gives 506. The offsets 7 and 9 do not enter, since the
        // rectangle passed in is already on the page.
        QVERIFY2(r == (RECT { 300, 506, 420, 520 }), "for the preview the layout runs in the page rectangle itself");
    }
};

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
