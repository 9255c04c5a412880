// SPDX-License-Identifier: MIT
#include "../support/Ink.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <Skewline/graphics/GdiCalls.h>

#include <optional>

using namespace Skewline::Gdi;

namespace {

// Checks GDI-style text, fill and object calls by drawing on small surfaces and comparing images,
// ink bounds, recorded steps or returned heights. Expected results mostly come by a second route:
// the same picture put together from simpler calls, or Qt's own metrics for the font. The
// blank-paper cases draw a page twice, once with its fills and once with the context told that the
// paper starts white, and want equal pixels from fewer steps. The last of these does so through
// PDF files that PrintRows writes and that qpdf and pdftoppm read back.
QImage Drawn(const QString& text, unsigned format, RECT rect = { 10, 10, 290, 90 })
{
    TSurface s(300, 100);
    DrawText(s.Dc.get(), text, int(text.size()), rect, format);
    return s.Finish();
}

// Expected positions are computed from these metrics, so the tests hold only while the font a
// TSurface starts with measures like Arial at size 10.
QFontMetrics ArialMetrics()
{
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    return QFontMetrics(font.ToQFont());
}

// What a tool prints of a PDF, or nothing when it fails.
std::optional<QByteArray> ToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    // A tool that does not start, takes over 60 seconds, crashes or returns non-zero gives
    // nullopt. Callers turn that into an empty array, so they must check for emptiness before
    // comparing two results.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// Declared ahead because PrintRows needs it before its definition below.
QRect ToRect(const RECT& r);

// A printed page of rows as a report prints them at 600 dpi: a white band a row, a white box a
// field, its text; the last row's text is too wide for its box. `everything` also fills the paper
// white first and clips every text to its box, as pages were printed before.
void PrintRows(const QString& path, bool everything)
{
    QPdfWriter writer(path);
    // Resolution and margins must be set before width() and height() are read for the paper
    // rectangle: with zero margins these span the whole sheet, in units of 600 to the inch.
    writer.setResolution(600);
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    TDeviceContext dc(&painter, 600, 600);
    dc.Paper = true;
    const QRect paper(0, 0, writer.width(), writer.height());
    // Either the sheet is really painted white, or the context is told that it starts blank and
    // may then leave out fills that would change nothing.
    if (everything)
        painter.fillRect(paper, Qt::white);
    else
        dc.BeginBlankPage(paper);
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(8);
    SelectObject(&dc, font.Handle());
    SetBkMode(&dc, TRANSPARENT);
    SetTextColor(&dc, Qt::black);
    const int rows = 20, fields = 3;
    for (int row = 0; row < rows; ++row) {
        // Row 0 starts at 600 and row 19 at 600 + 19 * 110 = 2690. The boxes start at 360, 1560
        // and 2760 and are 560 wide, so the last ends at 3320, well inside the band, which runs
        // from 300 to 4800.
        const int top = 600 + row * 110;
        FillDeviceRect(&dc, QRect(300, top, 4500, 110), Qt::white);
        for (int field = 0; field < fields; ++field) {
            RECT box { 360 + field * 1200, top + 6, 360 + field * 1200 + 560, top + 100 };
            FillDeviceRect(&dc, ToRect(box), Qt::white);
            // Only the first field of the last row overflows, so exactly one text on the page
            // needs a clip.
            const QString text = row == rows - 1 && field == 0 ? "A text far too wide for its box" : QString("Row %1, %2").arg(row).arg(field);
            if (everything) {
                // The saved state is restored after the text; otherwise the clip would stay on and
                // cut the next box and band to this one.
                painter.save();
                painter.setClipRect(ToRect(box));
            }
            DrawText(&dc, text, int(text.size()), box, DT_LEFT | DT_NOPREFIX);
            if (everything)
                painter.restore();
        }
    }
}

// A RECT's right and bottom lie just outside it, so the plain differences are the size: { 10, 10,
// 290, 90 } becomes 280 by 80.
QRect ToRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

} // namespace

// QTest runs the private slots as tests; one whose name ends in _data supplies the rows that its
// namesake fetches.
class tst_Gdi : public QObject {
    Q_OBJECT

private slots:
    void prefixUnderlinesTheNextCharacter()
    {
        const QImage marked = Drawn("A&BC", DT_LEFT);
        const QImage plain = Drawn("ABC", DT_LEFT);
        QVERIFY(marked != plain);
        const QFontMetrics fm = ArialMetrics();
        // The 10 is the left edge of the rectangle Drawn uses. The ampersand takes no room, so B
        // starts right after A, and pixels may differ only in B's columns, from the baseline down.
        const int from = 10 + fm.horizontalAdvance("A"), to = 10 + fm.horizontalAdvance("AB");
        int changed = 0;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (marked.pixel(x, y) != plain.pixel(x, y)) {
                    ++changed;
                    QVERIFY2(x >= from && x < to, qPrintable(QString("only the B is underlined: %1,%2 not in %3..%4").arg(x).arg(y).arg(from).arg(to)));
                    QVERIFY2(y >= 10 + fm.ascent(), "the underline lies below the baseline");
                }
        // Nearly the full width of B has to change, so a short stub of a line fails too; one pixel
        // of slack is left.
        QVERIFY(changed >= fm.horizontalAdvance("B") - 1);
    }

    void doubleAmpersandDrawsOne()
    {
        // A doubled ampersand stands for one literal character. The reference draws a single one
        // with DT_NOPREFIX, which turns the special meaning off.
        QCOMPARE(Drawn("A&&B", DT_LEFT), Drawn("A&B", DT_LEFT | DT_NOPREFIX));
    }

    void tabsExpandToEightAverageWidths()
    {
        // A is narrower than one stop, so the tab takes B to the first stop, counted from the
        // rectangle's left edge and not from the end of A.
        const int stop = 8 * ArialMetrics().averageCharWidth();
        TSurface s(300, 100);
        RECT a { 10, 10, 290, 90 }, b { 10 + stop, 10, 290, 90 };
        DrawText(s.Dc.get(), "A", 1, a, DT_LEFT);
        DrawText(s.Dc.get(), "B", 1, b, DT_LEFT);
        QCOMPARE(Drawn("A\tB", DT_LEFT | DT_EXPANDTABS), s.Finish());
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR") << "A\rB";
        QTest::newRow("LF") << "A\nB";
        QTest::newRow("CR LF") << "A\r\nB";
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        // The reference sets A and B one line height apart with two separate calls.
        const int line = ArialMetrics().height();
        TSurface s(300, 100);
        RECT a { 10, 10, 290, 90 }, b { 10, 10 + line, 290, 90 };
        DrawText(s.Dc.get(), "A", 1, a, DT_LEFT);
        DrawText(s.Dc.get(), "B", 1, b, DT_LEFT);
        RECT r { 10, 10, 290, 90 };
        TSurface t(300, 100);
        // The returned height is that of the lines drawn. CR LF must count as one break: taken as
        // two it would give three lines and put B too low.
        QCOMPARE(DrawText(t.Dc.get(), text, int(text.size()), r, DT_LEFT), 2 * line);
        QCOMPARE(t.Finish(), s.Finish());
    }

    void alignmentAndClipping_data()
    {
        QTest::addColumn<unsigned>("format");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        const int w = ArialMetrics().horizontalAdvance("Wide text");
        QTest::newRow("left") << unsigned(DT_LEFT) << 10 << 10 + w;
        QTest::newRow("right") << unsigned(DT_RIGHT) << 290 - w << 290;
        // The rectangle runs from 10 to 290, so its middle is 150; a text 60 wide would span 120
        // to 180, which is (300 - 60) / 2 to (300 + 60) / 2.
        QTest::newRow("center") << unsigned(DT_CENTER) << (300 - w) / 2 << (300 + w) / 2;
    }
    void alignmentAndClipping()
    {
        QFETCH(unsigned, format);
        QFETCH(int, left);
        QFETCH(int, right);
        const QRect ink = InkBounds(Drawn("Wide text", format));
        // Ink does not begin and end exactly where the advance width does, hence the two pixels of
        // tolerance.
        QVERIFY2(std::abs(ink.left() - left) <= 2, qPrintable(QString::number(ink.left())));
        // QRect::right() is the last column inside, so one is added to compare it with an edge
        // that lies just outside.
        QVERIFY2(std::abs(ink.right() + 1 - right) <= 2, qPrintable(QString::number(ink.right())));
        QVERIFY2(ink.top() >= 10 && ink.top() <= 14, "top-aligned in the rectangle");

        // A rectangle of 20 by 8 is too small for the text both ways. Some ink must remain, or the
        // containment check would say nothing.
        const QRect clipped = InkBounds(Drawn("Wide text", format, { 40, 10, 60, 18 }));
        QVERIFY(!clipped.isNull());
        QVERIFY2(QRect(40, 10, 20, 8).contains(clipped), "nothing is drawn outside the rectangle");
    }

    void aContextDrawingInTwoFontsPlacesEachAsAFreshOne()
    {
        TFont large;
        large.SetName("Arial");
        large.SetSize(20);
        // Right alignment and a second line make the picture depend on both text width and line
        // height, so a measure left over from the other font would move the ink.
        const auto draw = [&](TSurface& s, const TFont& font) {
            SelectObject(s.Dc.get(), font.Handle());
            RECT r { 10, 10, 290, 90 };
            return DrawText(s.Dc.get(), "Wide\ntext", 9, r, DT_RIGHT);
        };
        TSurface alone(300, 100);
        const int height = draw(alone, large);
        const QImage fresh = alone.Finish();
        TSurface both(300, 100);
        draw(both, both.Font);
        // Wipes what the first font drew but keeps the context, so only its remembered state can
        // make the second drawing differ from the fresh one.
        both.Image.fill(Qt::white);
        QCOMPARE(draw(both, large), height);
        QCOMPARE(both.Finish(), fresh);
        QVERIFY2(height > 2 * ArialMetrics().height(), "the larger font's lines are taller");
    }

    void aContextThatKeepsNothingMeasuresAsOneThatDraws_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<unsigned>("format");
        QTest::newRow("one line") << "Wide text" << unsigned(DT_LEFT);
        QTest::newRow("lines, right") << "A\r\nB\nC" << unsigned(DT_RIGHT);
        QTest::newRow("tabs, centred") << "A\tB" << unsigned(DT_CENTER | DT_EXPANDTABS);
    }
    void aContextThatKeepsNothingMeasuresAsOneThatDraws()
    {
        QFETCH(QString, text);
        QFETCH(unsigned, format);
        TSurface drawn(300, 100);
        RECT r { 10, 10, 290, 90 };
        const int height = DrawText(drawn.Dc.get(), text, int(text.size()), r, format);
        TSurface kept(300, 100);
        TDrawOps ops;
        kept.Dc->Record = &ops;
        // With a list to record into, the context still counts as drawing, though the steps go to
        // the list and not to the image.
        kept.Dc->RecordOnly = true;
        QVERIFY(kept.Dc->Draws());
        QCOMPARE(DrawText(kept.Dc.get(), text, int(text.size()), r, format), height);
        QVERIFY(!ops.isEmpty());
        // With RecordOnly still set and no list, the output has nowhere to go. Draws() turns
        // false, yet the height must come out the same, since callers lay out by it.
        kept.Dc->Record = nullptr;
        QVERIFY(!kept.Dc->Draws());
        QCOMPARE(DrawText(kept.Dc.get(), text, int(text.size()), r, format), height);
        // Neither call may have touched the pixels, so the surface equals an unused one.
        QCOMPARE(kept.Finish(), TSurface(300, 100).Finish());
    }

    void aTextMeasuredForItsWidthFirstStillHasItsInk()
    {
        TFont font;
        font.SetName("Arial");
        font.SetSize(10);
        const TFontObject::TRealization& realized = font.Handle()->Realization();
        const QString text = "Ink after width";
        // The width has to be asked for first: a kept entry that holds only the width must not be
        // handed out later as a full measure with no ink.
        const int width = realized.Width(text);
        QCOMPARE(width, ArialMetrics().horizontalAdvance(text));
        const TFontObject::TMeasure& measure = realized.Measure(text);
        QCOMPARE(measure.Width, width);
        // tightBoundingRect counts from the baseline, with negative values above it; adding the
        // ascent counts from the top of the line instead. With an ascent of 15, a top of -11
        // becomes 4.
        QCOMPARE(measure.Ink, ArialMetrics().tightBoundingRect(text).translated(0, ArialMetrics().ascent()));
    }

    // What a font keeps of the texts it measured and drew is bounded by their characters, not only
    // by their number: long texts from the data cannot make it hold any amount of memory, and
    // each is still measured and drawn right.
    void longTextsKeepTheFontsMemoryBounded()
    {
        TSurface s(300, 40);
        const TFontObject::TRealization& realized = s.Font.Handle()->Realization();
        for (int i = 0; i < 40; ++i) {
            // The 40 texts come to about 2,000,000 characters, nearly twice the limit of
            // 1,048,576, so not all can be kept. Letters repeat after 26 texts; the number at the
            // end keeps the texts distinct.
            const QString text = QString(50000, QChar(u'a' + i % 26)) + QString::number(i);
            QCOMPARE(realized.Width(text), QFontMetrics(realized.Font).horizontalAdvance(text));
            QVERIFY2(realized.MeasuredChars <= (1 << 20), qPrintable(QString::number(realized.MeasuredChars)));
        }
        // Texts drawn twice are shaped and kept, to a bound of characters.
        for (int i = 0; i < 3000; ++i) {
            // About 610,000 characters in all, more than twice the limit of 262,144.
            const QString text = QString(200, QChar(u'a' + i % 26)) + QString::number(i);
            for (int twice = 0; twice < 2; ++twice) {
                RECT r { 0, 0, 300, 40 };
                DrawText(s.Dc.get(), text, int(text.size()), r, DT_LEFT | DT_NOPREFIX);
            }
            QVERIFY2(realized.ShapedChars <= (1 << 18), qPrintable(QString::number(realized.ShapedChars)));
        }
        // Shows that the loop really reached the limit; the checks above would also pass if
        // nothing had been kept at all.
        QVERIFY2(!realized.ShapedBefore.isEmpty(), "the texts filled a generation");
    }

    void escapementTurnsCounterClockwiseAboutTheCellCorner()
    {
        TSurface s(200, 200);
        LOGFONT lf = s.Font.LogFont();
        // Escapement is in tenths of a degree, so 900 is a quarter turn.
        lf.lfEscapement = 900;
        const HFONT up = CreateFontIndirect(lf);
        SelectObject(s.Dc.get(), up);
        ExtTextOut(s.Dc.get(), 100, 150, 0, nullptr, "Upwards", 7);
        // The context must let go of the font before it is deleted, or it would be left holding a
        // deleted object.
        SelectObject(s.Dc.get(), s.Font.Handle());
        DeleteObject(up);
        const QRect ink = InkBounds(s.Finish());
        const QFontMetrics fm = ArialMetrics();
        // Turned a quarter left, the text runs up from the point, its cell to the right of it.
        QVERIFY2(ink.left() >= 100 && ink.right() < 100 + fm.height(), "the cell lies right of the point");
        QVERIFY2(ink.bottom() <= 150 && ink.top() > 150 - fm.horizontalAdvance("Upwards") - 2, "runs upwards");
    }

    void aWhiteFillOnBlankPaperIsWrittenOnlyOverWhatIsDrawn_data()
    {
        QTest::addColumn<QString>("beneath");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("written");
        QTest::newRow("white over blank paper") << "" << QColor(Qt::white) << false;
        QTest::newRow("white beside a text") << "text below" << QColor(Qt::white) << false;
        QTest::newRow("white over a text") << "text" << QColor(Qt::white) << true;
        QTest::newRow("white over a yellow box") << "yellow" << QColor(Qt::white) << true;
        QTest::newRow("yellow over blank paper") << "" << QColor(Qt::yellow) << true;
        QTest::newRow("white over a white box") << "white" << QColor(Qt::white) << false;
    }
    void aWhiteFillOnBlankPaperIsWrittenOnlyOverWhatIsDrawn()
    {
        QFETCH(QString, beneath);
        QFETCH(QColor, color);
        QFETCH(bool, written);
        // The fill covers x 5 to 154 and y 5 to 44. Text at y 10 lies under it and text at y 60
        // does not; the box, which starts at 20, 20, overlaps it.
        const QRect fill(5, 5, 150, 40);
        // The page as drawn with every fill, and as drawn on blank paper.
        const auto draw = [&](TSurface& s) {
            if (beneath.startsWith("text")) {
                RECT r { 10, beneath == "text" ? 10 : 60, 290, 90 };
                DrawText(s.Dc.get(), "Wide text", 9, r, DT_LEFT);
            } else if (!beneath.isEmpty()) {
                FillDeviceRect(s.Dc.get(), QRect(20, 20, 40, 40), beneath == "yellow" ? QColor(Qt::yellow) : QColor(Qt::white));
            }
        };
        TSurface every(300, 100);
        every.Dc->Paper = true;
        draw(every);
        FillDeviceRect(every.Dc.get(), fill, color);
        TSurface blank(300, 100);
        blank.Dc->Paper = true;
        TDrawOps steps;
        blank.Dc->Record = &steps;
        blank.Dc->BeginBlankPage();
        draw(blank);
        // Counted after the drawing beneath, so only steps added by the fill under test make a
        // difference.
        const qsizetype before = steps.size();
        FillDeviceRect(blank.Dc.get(), fill, color);
        QCOMPARE(steps.size() > before, written);
        // last() needs a non-empty list, and the list may be empty when the fill was left out.
        if (written)
            QCOMPARE(steps.last().Rect, QRectF(fill));
        // Written or not, the page must look the same: a fill may be left out only where it
        // changes no pixel.
        QCOMPARE(blank.Finish(), every.Finish());
    }

    void aTextCrossingItsBoxIsStillClippedOnBlankPaper_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("inside its box") << "Row 1" << false;
        QTest::newRow("past its right edge") << "A text far too wide" << true;
        QTest::newRow("a descender past its foot") << "jpg" << true;
    }
    void aTextCrossingItsBoxIsStillClippedOnBlankPaper()
    {
        QFETCH(QString, text);
        QFETCH(bool, clipped);
        const QRect box(20, 20, 60, 18);
        TSurface s(300, 100);
        s.Dc->Paper = true;
        TDrawOps steps;
        s.Dc->Record = &steps;
        s.Dc->BeginBlankPage();
        // QRect's right() and bottom() are the last pixels inside, 79 and 37 here, while a RECT
        // ends one further, at 80 and 38.
        RECT r { box.left(), box.top(), box.right() + 1, box.bottom() + 1 };
        DrawText(s.Dc.get(), text, int(text.size()), r, DT_LEFT | DT_NOPREFIX);
        // With no steps, the loop below would pass without checking anything.
        QVERIFY(!steps.isEmpty());
        for (const TDrawOp& step : steps) {
            QCOMPARE(step.Clipped, clipped);
            if (clipped)
                QCOMPARE(step.Clip, QRectF(box));
        }
        const QImage page = s.Finish();
        QVERIFY(!InkBounds(page).isNull());
        // Holds for unclipped rows as well: a clip may be left out only when the ink already fits
        // the box.
        QVERIFY2(box.contains(InkBounds(page)), "nothing is drawn outside the box");
    }

    void aPrintedPageWithoutNeedlessFillsAndClipsRasterisesAsBefore()
    {
        QTemporaryDir dir;
        const QString before = dir.filePath("before.pdf"), now = dir.filePath("now.pdf");
        PrintRows(before, true);
        PrintRows(now, false);
        const auto content = [&](const QString& pdf) {
            // The qdf form leaves page streams uncompressed, so drawing operators can be counted
            // as plain text: re and f fill a rectangle, W* n sets a clip and Tj shows text.
            return ToolOutput("qpdf", { "--qdf", "--object-streams=disable", pdf, "-" }).value_or(QByteArray());
        };
        const QByteArray was = content(before), is = content(now);
        // Two failed runs would both give empty arrays, so this is checked before anything is
        // counted.
        QVERIFY2(!was.isEmpty() && !is.isEmpty(), "qpdf reads both files");
        // Fills: the paper, then a band a row and a box a field; clips: one a field.
        QCOMPARE(was.count(" re\nf\n"), 1 + 20 + 20 * 3);
        QVERIFY(was.count("W* n") >= 20 * 3);
        // Now the paper alone is filled, and only the text too wide for its box is clipped.
        QCOMPARE(is.count(" re\nf\n"), 1);
        QCOMPARE(is.count("W* n"), 1);
        // Rules out a match of zero with zero in the next comparison.
        QVERIFY(is.count("Tj") > 0);
        QCOMPARE(is.count("Tj"), was.count("Tj"));
        QVERIFY(QFileInfo(now).size() < QFileInfo(before).size());
        const auto raster = [&](const QString& pdf) {
            // Without an output name pdftoppm writes the image to standard output, where
            // ToolOutput collects it.
            return ToolOutput("pdftoppm", { "-r", "300", pdf }).value_or(QByteArray());
        };
        const QByteArray wasPixels = raster(before), isPixels = raster(now);
        // Guards the comparison below, since two empty results would also be equal.
        QVERIFY2(wasPixels.size() > 1000, "pdftoppm draws the page");
        QVERIFY2(wasPixels == isPixels, "the page looks the same, pixel for pixel, at 300 dpi");
    }

    void objectsAndContextsAreCounted()
    {
        // Counts are compared with those at the start because other objects may already be alive.
        const int objects = TGdiObject::LiveCount(), contexts = TDeviceContext::LiveCount();
        const HDC dc = GetDC(nullptr);
        LOGFONT lf {};
        const HFONT font = CreateFontIndirect(lf);
        // The context was made before this check, so the rise of exactly one also shows that
        // contexts are not counted among the objects.
        QCOMPARE(TGdiObject::LiveCount(), objects + 1);
        QCOMPARE(TDeviceContext::LiveCount(), contexts + 1);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
        QCOMPARE(TGdiObject::LiveCount(), objects);
        QCOMPARE(TDeviceContext::LiveCount(), contexts);
    }
};

// The macro's main creates the application object before the slots run, which fonts need. The moc
// output is included after it because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_MAIN(tst_Gdi)
#include "tst_gdi.moc"
