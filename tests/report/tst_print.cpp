// SPDX-License-Identifier: MIT
#include "../support/Ink.h"
#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// An opaque pixel value, alpha FF, so it can be compared directly with what QImage::pixel returns
// for the label's clYellow background.
constexpr QRgb Yellow = 0xFFFFFF00;

// A Letter page laid out as the demo report's, with one header band holding one label.
struct TReport {
    // Declared first and held by value, because the constructor builds the band on it and the
    // label on the band. Band and Label are plain pointers that this struct does not delete.
    TQuickRep Report;
    TQRBand* Band;
    TSkewline* Label;

    TReport()
    {
        Band = HeaderBand(Report, 300);
        Label = new TSkewline(Band);
        Label->SetParentFont(false);
        Label->Font()->SetName("Arial");
        Label->Font()->SetSize(10);
        Label->SetCaption("Agreement");
        Label->SetColor(clYellow);
        Label->SetBounds(200, 100, 120, 120);
    }
    // Makes the pages anew on each call, so a change to the label between two calls shows in the
    // second image. A size that an auto-sizing label takes during one call is likewise seen whole
    // in the next, which is why some tests call this twice.
    QImage PreviewPage()
    {
        return PageImage(Report.PreparePages().first());
    }
    // The label's rectangle on a page of the given resolution, as the conversions give it.
    QRect PageRect(int ppi = 96) const
    {
        // Report units are tenths of a millimetre, 254 to the inch. A label 200 pixels from the
        // band's left edge lies at 529.17 units; with the margin of 152 that is 681.17, which at
        // 96 ppi is 257.45 and rounds to column 257.
        const auto px = [ppi](long double units) { return int(std::nearbyintl(units * ppi / 254.0L)); };
        const long double left = Label->SizeValue(TQRPrintable::szLeft) + 152;
        const long double top = Label->SizeValue(TQRPrintable::szTop) + 152;
        // Both corners are rounded from their own position instead of adding a rounded size to the
        // left and top. QRect takes its second corner as inclusive, hence the - 1: a 120-pixel
        // label starting at column 257 ends at 376.
        return QRect(QPoint(px(left), px(top)),
            QPoint(px(left + Label->SizeValue(TQRPrintable::szWidth)) - 1,
                px(top + Label->SizeValue(TQRPrintable::szHeight)) - 1));
    }
};

// Turns the first page of a PDF into an image at the preview's 96 ppi, so that both can be
// compared pixel for pixel whatever resolution the PDF was printed at.
QImage Rasterise(const QString& pdf, const QString& prefix)
{
    // With -singlefile the tool writes prefix.png without a page number, the name read back below.
    // The call blocks until the tool has ended, so the file is not read half written.
    QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", pdf, prefix });
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Checks the label, memo and band printing by reading pixels back from preview pages and from
// rasterised PDFs. The temporary folder is shared by the test functions and lives as long as this
// object, so tests that write there must use file names of their own.
class tst_Print : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void printIntoAPreviewPage_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("45") << 45 << false;
        QTest::newRow("45 transparent") << 45 << true;
    }
    void printIntoAPreviewPage()
    {
        QFETCH(int, angle);
        QFETCH(bool, transparent);
        TReport r;
        r.Label->SetEscapement(qint16(angle));
        // Auto-size off keeps the box at 120 x 120 at every angle, so the expected rectangle does
        // not depend on the caption's extent.
        r.Label->SetAutoSize(false);
        r.Label->SetTransparent(transparent);
        const QImage page = r.PreviewPage();
        const QRect rect = r.PageRect();
        int yellow = 0, ink = 0;
        // The scan runs 3 pixels past the rectangle on each side; without that border, background
        // or caption spilling over the edge would go unseen.
        for (int y = rect.top() - 3; y <= rect.bottom() + 3; ++y)
            for (int x = rect.left() - 3; x <= rect.right() + 3; ++x) {
                const QRgb c = page.pixel(x, y);
                const bool inside = rect.contains(x, y);
                if (c == Yellow) {
                    ++yellow;
                    QVERIFY2(inside, "the background fills the page rectangle only");
                }
                if (IsInk(c)) {
                    ++ink;
                    QVERIFY2(inside, "the caption stays in the page rectangle");
                }
            }
        // An opaque label must fill more than half its box, 7200 of 14400 pixels. The rest is left
        // for the caption and its smoothed edges, which are not pure yellow.
        if (transparent)
            QCOMPARE(yellow, 0);
        else
            QVERIFY(yellow > rect.width() * rect.height() / 2);
        QVERIFY(ink > 40);
        // Printing is a passing state that must be off again once the pages are made, while the
        // offsets still read 152, the margin of 152.4 in whole units.
        QVERIFY(!r.Label->Printing());
        QCOMPARE(r.Label->PrintOffsetX(), qint16(152));
        QCOMPARE(r.Label->PrintOffsetY(), qint16(152));
    }

    void printedAutoSizeIsThePaintedOne_data()
    {
        // -360 and 720 are whole turns, the same direction as 0, and go through NormalAngle before
        // they reach the label. 45 covers a box that really is turned.
        QTest::addColumn<int>("angle");
        for (int a : { 0, -360, 720, 45 })
            QTest::addRow("%d", a) << a;
    }
    void printedAutoSizeIsThePaintedOne()
    {
        QFETCH(int, angle);
        // A label sized by a paint made before its caption and font were set, then printed first.
        TReport r;
        // Emptying the caption and setting 11 x 11 leaves a size that does not belong to the text
        // set next, so the print has to work out the size itself.
        r.Label->SetCaption(QString());
        r.Label->SetBounds(200, 100, 11, 11);
        r.Label->SetCaption("Agreement");
        r.Label->SetEscapement(TSkewline::NormalAngle(angle));
        r.PreviewPage();
        const QSize printed(r.Label->Width(), r.Label->Height());
        // grab() paints the widget without showing it. The printed size was saved beforehand, so a
        // paint that measured the caption differently would change the label and fail the
        // comparison.
        r.Label->grab();
        QCOMPARE(printed, QSize(r.Label->Width(), r.Label->Height()));
        QVERIFY2(printed.width() > 50, "the whole caption, not its first letter");
    }

    void flatPrintOfAFixedLabelKeepsItsSize()
    {
        TReport r;
        r.Label->SetEscapement(0);
        r.Label->SetAutoSize(false);
        r.Label->SetBounds(200, 100, 300, 40);
        r.PreviewPage();
        QCOMPARE(QSize(r.Label->Width(), r.Label->Height()), QSize(300, 40));
    }

    void exceptionInsideThePrintLeavesPrintingOff()
    {
        TReport r;
        // The lambda has no context object, so it runs directly inside the page making and its
        // exception unwinds through PreparePages. The checks below show that the state set up for
        // printing is undone on that path too.
        QObject::connect(r.Label, &TQRCustomLabel::OnPrint, [](QObject*, QString&) { throw std::runtime_error("layout failed"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.Report.PreparePages());
        QVERIFY(!r.Label->Printing());
        QCOMPARE(r.Label->PrintOffsetX(), qint16(152));
        QVERIFY(!r.Report.Generating());
        QVERIFY2(!r.Report.QRPrinter(), "the printer object exists only while pages are made");
    }

    void printHandlerMayChangeTheText()
    {
        TReport r;
        r.Label->SetEscapement(0);
        r.Label->SetAutoSize(false);
        r.Label->SetBounds(200, 100, 300, 40);
        // Taken before the handler is connected, so it is the page with the stored caption.
        const QImage plain = r.PreviewPage();
        QObject::connect(r.Label, &TQRCustomLabel::OnPrint, [](QObject*, QString& text) { text = "Changed on print"; });
        QVERIFY(r.PreviewPage() != plain);
        // The handler writes to the text passed by reference for that print; the label's own
        // caption must stay as it was.
        QCOMPARE(r.Label->Caption(), QString("Agreement"));
    }

    void frameIsPrinted()
    {
        TReport r;
        r.Label->SetTransparent(true);
        r.Label->SetAutoSize(false);
        // Only the top and left sides are switched on. The right side serves as the counter-check:
        // a frame drawn on all sides would pass the first two comparisons but not the last.
        r.Label->Frame().SetDrawTop(true);
        r.Label->Frame().SetDrawLeft(true);
        r.Label->Frame().SetColor(clRed);
        const QImage page = r.PreviewPage();
        const QRect rect = r.PageRect();
        // Sampling the middle of a side keeps clear of the corners, where a pixel could belong to
        // either of two lines.
        QCOMPARE(page.pixel(rect.center().x(), rect.top()), 0xFFFF0000);
        QCOMPARE(page.pixel(rect.left(), rect.center().y()), 0xFFFF0000);
        QVERIFY(page.pixel(rect.right(), rect.center().y()) != 0xFFFF0000);
    }

    void previewAndPrintAgree_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<bool>("autoSize");
        for (int a : { 0, 45, 90, 135, 270, 360 })
            QTest::addRow("%d auto-size", a) << a << taLeftJustify << true;
        // Alignment is varied with auto-size off, where the fixed box leaves room for the caption
        // to sit left, right or centred. The angles 30 and 200 are not multiples of 45, unlike
        // those above.
        for (int a : { 30, 200 }) {
            QTest::addRow("%d left", a) << a << taLeftJustify << false;
            QTest::addRow("%d right", a) << a << taRightJustify << false;
            QTest::addRow("%d center", a) << a << taCenter << false;
        }
    }
    void previewAndPrintAgree()
    {
        QFETCH(int, angle);
        QFETCH(TAlignment, alignment);
        QFETCH(bool, autoSize);
        TReport r;
        r.Label->SetTransparent(true);
        r.Label->SetAlignment(alignment);
        r.Label->SetAutoSize(autoSize);
        r.Label->SetEscapement(qint16(angle));
        // An auto-sizing label takes its size while a page is made; the page after shows it whole.
        r.PreviewPage();
        const QRect preview = InkBounds(r.PreviewPage());
        QVERIFY(!preview.isNull());
        for (int dpi : { 300, 600 }) {
            // The row's tag and the resolution keep one run's files apart from another's. Spaces
            // in a tag do no harm, since the process gets its arguments as a list and not as a
            // shell line.
            const QString base = FDir.filePath(QString("%1-%2").arg(QTest::currentDataTag()).arg(dpi));
            PrintToPdf(r.Report, base + ".pdf", dpi);
            const QRect printed = InkBounds(Rasterise(base + ".pdf", base));
            // A 10-point font is 13 pixels on the preview page and 13 x dpi / 96 on paper: the printed
            // caption is the preview's.
            const QRectF expected(preview.topLeft(), QPointF(preview.right() + 1, preview.bottom() + 1));
            const QString message = QString("%1 ppi: expected %2,%3 to %4,%5, printed %6,%7 to %8,%9")
                                        .arg(dpi)
                                        .arg(expected.left())
                                        .arg(expected.top())
                                        .arg(expected.right())
                                        .arg(expected.bottom())
                                        .arg(printed.left())
                                        .arg(printed.top())
                                        .arg(printed.right() + 1)
                                        .arg(printed.bottom() + 1);
            // The expected rectangle holds its right and bottom as the edge past the last pixel,
            // while QRect's corners are inclusive. Ink ending at column 376 gives an edge of 377
            // and comes back here as 376, so like is compared with like.
            const QRect grid(QPoint(qRound(expected.left()), qRound(expected.top())),
                QPoint(qRound(expected.right()) - 1, qRound(expected.bottom()) - 1));
            // One pixel of play on each side allows for the rounding between device pixels and the
            // 96 ppi raster.
            QVERIFY2(std::abs(printed.left() - grid.left()) <= 1 && std::abs(printed.top() - grid.top()) <= 1
                    && std::abs(printed.right() - grid.right()) <= 1 && std::abs(printed.bottom() - grid.bottom()) <= 1,
                qPrintable(message));
        }
    }

    void printerMappingOnARealPrinter()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(FDir.filePath("mapping.pdf"));
        printer.setResolution(300);
        printer.setFullPage(true);
        TQuickRep report;
        report.SetQRPrinter(std::make_unique<TQRPrinter>(printer));
        QCOMPARE(report.QRPrinter()->Destination(), TQRPrinter::qrdPrinter);
        QCOMPARE(report.QRPrinter()->XPixelsPerInch(), 300);
        auto* label = new TSkewline(&report);
        label->SetAutoSize(false);
        label->SetBounds(108, 41, 86, 86);
        // These are the bounds' own values in report units, 108 x 254 / 96 = 285.75 and 41 x 254 /
        // 96 = 108.479, set exactly so that the result does not hang on a conversion.
        label->SetSizeValue(TQRPrintable::szLeft, 285.75L);
        label->SetSizeValue(TQRPrintable::szTop, 108.4791666666666667L);
        RECT box = label->ClientRect();
        // The scope must stay alive through the two calls below: it puts the label in its printing
        // state with offsets of 100 and 50 units. The left edge is then (285.75 + 100) x 300 / 254
        // = 455.6 device pixels, the 456 expected.
        const TSkewline::TPrintingScope printing(*label, 100, 50);
        const SIZE extent { 100, 20 };
        label->RotationOffset(box.left, box.top, extent);
        label->FitRotatedBox(box, extent);
        QCOMPARE(QPoint(box.left, box.top), QPoint(456, 412));
    }

    void highResolutionPagesDoNotWrap()
    {
        // 11 inches at 4800 ppi is 52800 pixels: past what 16 bits hold.
        TQRPrinter printer;
        printer.SetDestination(TQRPrinter::qrdPrinter);
        printer.SetResolution(4800, 4800);
        // 2700 x 4800 / 254 is 51023.6. Held in a signed 16-bit number, 51024 would turn into
        // -14512.
        QCOMPARE(printer.YPos(2700), 51024);
        TReport r;
        // As a page footer the band moves to the foot of the page, where the vertical device
        // coordinates are largest.
        r.Band->SetBandType(rbPageFooter);
        r.Label->SetTransparent(true);
        const QString base = FDir.filePath("high");
        const QRect preview = InkBounds(r.PreviewPage());
        PrintToPdf(r.Report, base + ".pdf", 4800);
        const QRect printed = InkBounds(Rasterise(base + ".pdf", base));
        // Row 700 at 96 ppi is row 35000 at 4800, already past 32767, so a label found below it
        // was placed with a coordinate that 16 bits signed cannot hold.
        QVERIFY2(printed.top() > 700, "the footer's label prints near the foot of the page");
        QVERIFY(std::abs(printed.top() - preview.top()) <= 1 && std::abs(printed.left() - preview.left()) <= 1);
    }

    void bandsStackAndTheFooterStandsAtTheFoot()
    {
        TQuickRep report;
        report.SetBounds(0, 0, 816, 1056);
        // Both branches yield a TQRBand pointer, so the casts to TQRChildBand below are valid only
        // for bands made with rbChild.
        auto band = [&](const char* name, TQRBandType type, int height, TColor colour) {
            auto* b = type == rbChild ? new TQRChildBand(&report) : new TQRBand(&report);
            b->setObjectName(name);
            b->SetBandType(type);
            b->SetBounds(58, 0, 710, height);
            b->SetColor(colour);
            return b;
        };
        // The bands are created in the reverse of the order they should print in, and Child2 names
        // its parent before Child1 exists. The order on the page must therefore come from band
        // types and parent names, not from creation.
        band("Footer", rbPageFooter, 27, clLime);
        auto* child2 = static_cast<TQRChildBand*>(band("Child2", rbChild, 50, clFuchsia));
        child2->SetParentBandName("Child1");
        auto* child1 = static_cast<TQRChildBand*>(band("Child1", rbChild, 40, clAqua));
        child1->SetParentBandName("Header");
        band("Header", rbPageHeader, 100, clYellow);

        // Finds the first and last row of a colour down column 400, or -1 and -1 if it is absent.
        // Pages are made anew each time, so later changes to the bands count. The column lies
        // within the bands, which span 58 to 767, and to the right of the memo added below, which
        // ends before 368.
        auto rows = [&](QRgb colour) {
            const QImage page = PageImage(report.PreparePages().first());
            int first = -1, last = -1;
            for (int y = 0; y < page.height(); ++y)
                if (page.pixel(400, y) == colour) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            return std::pair { first, last };
        };
        // Bands start at whole report units: the top margin of 152.4 prints from 152.
        const auto row = [](long double units) { return int(std::nearbyintl(units * 96 / 254)); };
        const long double header = 100 * 254.0L / 96, child = 40 * 254.0L / 96;
        // Each band's origin goes to its printables as whole report units.
        const auto start = [&](long double units) { return row(std::nearbyintl(units)); };
        // The margin gives 152 units, or row 57.4, so the header fills rows 57 to 156.
        QCOMPARE(rows(0xFFFFFF00), (std::pair { start(152.4L), start(152.4L) + 99 }));
        // Computed from the unrounded sum, not from the header's last row: 152.4 + 264.58 is
        // 416.98, taken as 417 units, which is row 157.6 and rounds to 158.
        const int childTop = start(152.4L + header);
        QCOMPARE(rows(0xFF00FFFF).first, childTop);
        // A band's height is rounded separately from its start, so its last row may be one off.
        QVERIFY(std::abs(rows(0xFF00FFFF).second - (childTop + 39)) <= 1);
        QCOMPARE(rows(0xFFFF00FF).first, start(152.4L + header + child));
        QVERIFY(std::abs(rows(0xFFFF00FF).second - (start(152.4L + header + child) + 49)) <= 1);
        // The footer ends at the bottom margin: (2794 - 177.8) / 254 inches down the page.
        QCOMPARE(rows(0xFF00FF00).second, 988);

        auto* memo = new TQRMemo(child1);
        memo->SetAutoSize(false);
        memo->SetAutoStretch(true);
        memo->SetBounds(10, 5, 300, 20);
        memo->SetLines({ "one", "two", "three", "four", "five" });
        // The height the band must reach: the memo's distance from the band's top plus the height
        // of its five lines, both in report units.
        const long double needed = memo->SizeValue(TQRPrintable::szTop) + memo->PrintHeight();
        // If the lines fitted into the band's 40 pixels, nothing would have to grow and the checks
        // below would prove nothing.
        QVERIFY(needed > child1->SizeValue(TQRPrintable::szHeight));
        // The child band grows to hold the memo, and the band after it moves down.
        const long double childStart = 152.4L + header;
        QCOMPARE(rows(0xFF00FFFF).first, childTop);
        const int secondTop = start(childStart + needed);
        QCOMPARE(rows(0xFFFF00FF).first, secondTop);
        QVERIFY(secondTop > start(152.4L + header + child));
    }

    void unwritablePdfGivesOneMessageAndLosesNothing()
    {
        TReport r;
        // The first pass lets the label take its automatic size; the second gives a settled page
        // to compare with after the failure.
        r.PreviewPage();
        const QImage before = r.PreviewPage();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folders do not exist and opening a file does not create them, so the PDF cannot be
        // written.
        const QString path = FDir.filePath("no/such/folder/out.pdf");
        printer.setOutputFileName(path);
        try {
            r.Report.PrintTo(printer);
            QFAIL("printing to an unwritable file succeeded");
        } catch (const EPrintError& error) {
            QVERIFY2(QString(error.what()).contains(path), error.what());
        }
        QVERIFY(!r.Report.Generating());
        QVERIFY(!r.Label->Printing());
        // The report must still be usable after the error and give the same page, pixel for pixel.
        QCOMPARE(r.PreviewPage(), before);
    }

    void labelAndMemoText()
    {
        TQuickRep report;
        TQRBand* band = HeaderBand(report, 200);
        auto* memo = new TQRMemo(band);
        memo->SetAutoSize(false);
        memo->SetBounds(10, 10, 120, 150);
        memo->SetLines({ "A line long enough to wrap at the memo's width" });
        QVERIFY2(memo->PrintLines().size() >= 3, "a stored line wraps at the control's width");
        auto* label = new TQRLabel(band);
        label->Font()->SetName("Arial");
        label->Font()->SetSize(14);
        label->Font()->SetColor(clTeal);
        label->SetCaption("Heading");
        // No bounds are set for this label, so its width comes from the caption in the font chosen
        // above.
        QCOMPARE(label->Width(), report.TextWidth(*label->Font(), "Heading"));
        const QImage page = PageImage(report.PreparePages().first());
        int teal = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 300; ++x)
                teal += qBlue(page.pixel(x, y)) > 60 && qRed(page.pixel(x, y)) < 60;
        // Teal has blue at 128 and red at 0. Asking for blue above 60 and red below 60 leaves out
        // the white paper, whose red is 255, and black text, whose blue is 0, but still counts
        // partly smoothed teal.
        QVERIFY2(teal > 20, "the label prints in its font's colour");
    }

    void printedLinesFollowTextWidthAndFont()
    {
        TQuickRep report;
        TQRBand* band = HeaderBand(report, 200);
        auto* label = new TQRLabel(band);
        label->SetAutoSize(false);
        label->SetAutoStretch(true);
        label->SetBounds(10, 10, 400, 10);
        label->SetCaption("north south east west");
        QCOMPARE(label->PrintLines(), QStringList({ "north south east west" }));
        const long double oneLine = label->PrintHeight();
        // The width is exactly that of the two words, without the space after them. The line must
        // still hold both, and the space stays at its end without forcing a break.
        label->SetWidth(report.TextWidth(*label->Font(), "north south"));
        QCOMPARE(label->PrintLines(), QStringList({ "north south ", "east west" }));
        QCOMPARE(label->PrintHeight(), 2 * oneLine);
        label->SetCaption("north");
        QCOMPARE(label->PrintLines(), QStringList({ "north" }));
        // The caption stays a single word, so any gain in height comes from the font and not from
        // another line. The factor of 1.5 leaves room for line heights that do not exactly double.
        label->Font()->SetSize(label->Font()->Size() * 2);
        QVERIFY2(label->PrintHeight() > 1.5 * oneLine, "a larger font takes taller lines");
        // The label is still as narrow as before, so the full caption in one line shows that the
        // width no longer breaks it.
        label->SetWordWrap(false);
        label->SetCaption("north south east west");
        QCOMPARE(label->PrintLines(), QStringList({ "north south east west" }));
    }
};

// Supplies main with an application object, which the widgets need before they can be created. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(tst_Print)
#include "tst_print.moc"
