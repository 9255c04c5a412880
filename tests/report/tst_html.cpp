// SPDX-License-Identifier: MIT
// Report pages as a web page, looked at in a real browser (headless Chromium) and read back by XML
// parsers: the browser must show and print what the preview shows.
#include "../support/Ink.h"
#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/outputs/Html.h>

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <unistd.h>

using namespace Platform;

namespace {

// Each angle is one column in the three alignment rows and goes to SetEscapement unchanged. Adding
// one widens those rows by Cell and adds three data rows to the test of positions.
const QList<int> Angles { 0, 30, 45, 90, 180, 300 };
const QList<std::pair<TAlignment, const char*>> Alignments { { taLeftJustify, "left" },
    { taCenter, "centre" }, { taRightJustify, "right" } };

// Labels with a style of their own, in the row below the alignments.
struct TStyled {
    const char* Name;
    int Angle;
    TFontStyles Style;
    TColor Color;
    QString Caption;
};
// Order matters: TLabelsPage draws the frame round whichever entry stands last, and the fill test
// looks for it under the name "framed at 90". The names are also keys in Labels, so they must
// differ from each other and from the other labels' names.
const QList<TStyled> Styled {
    { "bold", 30, fsBold, clBlack, "Skewline" },
    { "italic underlined", 45, TFontStyles(fsItalic) | fsUnderline, clBlack, "Skewline" },
    { "struck out in red", 300, fsStrikeOut, clRed, "Skewline" },
    { "cut off by its box", 0, {}, clNavy, "Quarterly revenue" },
    { "blue at 180", 180, fsBold, clBlue, "Total" },
    { "framed at 90", 90, {}, clBlack, "Framed" },
};

// Wrapped memos, turned as one block, in the last row.
const QList<std::tuple<const char*, int, TAlignment>> Memos { { "memo at 0", 0, taLeftJustify },
    { "memo at 30", 30, taCenter }, { "memo at 90", 90, taRightJustify }, { "memo at 300", 300, taCenter } };

// The 15 pixels left between boxes are more than the two 6 pixel margins the tests search around
// neighbouring labels, so one label's search never reaches into the next box.
constexpr int Cell = 115; // pixels between labels' left edges and between rows
constexpr int Box = 100; // each label's width and height

// The limits are tight, so a yellow pixel blended with black text or with the white page no longer
// counts as background.
bool IsYellow(QRgb c)
{
    return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) < 40;
}
// Accepts blue from 101 to 149, which takes in navy at 128 and leaves out both black text and full
// blue at 255.
bool IsBlueFrame(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) > 100 && qBlue(c) < 150;
}
// Looser than the other two, so that blended glyph edges count. Red mixed with 40 percent yellow
// has green 102 and passes, while pure yellow has green 255 and does not.
bool IsRed(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// The smallest rectangle around the matching pixels, or a null one if there are none. Two null
// results compare equal, so a caller must first check one side against a rectangle it knows.
QRect BoundsOf(const QImage& image, const QRect& within, bool (*is)(QRgb))
{
    // Cutting the area to the image keeps pixel() within range. For a null image the area is empty
    // and the loops do not run.
    const QRect area = within & image.rect();
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(image.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
    return found;
}

// Tells what BoundsOf cannot: two fills may have the same outline while text or gaps take
// different amounts out of them. Each match adds 1, as a bool turned into an int.
int CountOf(const QImage& image, const QRect& within, bool (*is)(QRgb))
{
    const QRect area = within & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(image.pixel(x, y));
    return n;
}

QString Describe(const QRect& r)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

// Compares each edge by itself, so a shift and a change of size are both caught once an edge moves
// by more than the given pixels. A null rectangle has the edges 0, 0, -1, -1 and gets no special
// treatment.
bool Near(const QRect& a, const QRect& b, int by)
{
    return std::abs(a.left() - b.left()) <= by && std::abs(a.top() - b.top()) <= by
        && std::abs(a.right() - b.right()) <= by && std::abs(a.bottom() - b.bottom()) <= by;
}

// A label's rectangle on the preview page: its band stands at the page's margins (152 units).
QRect PageRect(const TSkewline& label)
{
    // Units are tenths of a millimetre, 254 to the inch, and the page has 96 pixels to the inch.
    // The margin of 152 units gives 57.4 and so pixel 57.
    const auto px = [](long double units) { return int(std::nearbyintl(units * 96 / 254.0L)); };
    const long double left = label.SizeValue(TQRPrintable::szLeft) + 152;
    const long double top = label.SizeValue(TQRPrintable::szTop) + 152;
    // The far edges are rounded from the sum of position and size, not from a rounded width, so
    // rounding errors do not add up. QRect's corners are inclusive, hence the -1: a far edge at
    // 416.58 units gives 157.45, rounds to 157, and the last pixel is 156.
    return QRect(QPoint(px(left), px(top)),
        QPoint(px(left + label.SizeValue(TQRPrintable::szWidth)) - 1,
            px(top + label.SizeValue(TQRPrintable::szHeight)) - 1));
}

// One Letter page of labels: a row for each alignment with a column for each angle, then a row of
// labels with styles, colours, a frame, and a caption longer than its box, and a row of memos.
struct TLabelsPage {
    TQuickRep Report;
    // Keyed by the names that the data functions use as row tags. Looking up an unknown name
    // yields a null pointer, which PageRect would dereference, so the names must match exactly.
    QMap<QString, TSkewline*> Labels;

    TLabelsPage()
    {
        // Room for five rows: the last one starts at 460 and its boxes end at 560, within the 575
        // given here.
        TQRBand* band = HeaderBand(Report, 5 * Cell);
        // Gives each label the same font, yellow background and fixed box, then files it under its
        // name. Callers change style, caption and alignment afterwards, since a call to add would
        // overwrite the caption and font they had set. Memos are passed in ready made, and plain
        // labels are created here.
        const auto add
            = [&](const QString& name, int column, int row, int angle, TSkewline* label = nullptr) {
                  if (!label)
                      label = new TSkewline(band);
                  label->SetParentFont(false);
                  label->Font()->SetName("Arial");
                  label->Font()->SetSize(12);
                  label->SetCaption("Skewline");
                  label->SetColor(clYellow);
                  // Auto-size goes off before the bounds are set, so the box is asked for as Box
                  // by Box and not fitted to the caption.
                  label->SetAutoSize(false);
                  label->SetBounds(column * Cell, row * Cell, Box, Box);
                  label->SetEscapement(qint16(angle));
                  Labels.insert(name, label);
                  return label;
              };
        // The row picks the alignment and the column the angle: "centre at 45" is row 1, column 2,
        // and so stands at 230, 115 within the band.
        for (int row = 0; row < Alignments.size(); ++row)
            for (int column = 0; column < Angles.size(); ++column)
                add(QStringLiteral("%1 at %2").arg(Alignments[row].second).arg(Angles[column]), column, row,
                    Angles[column])
                    ->SetAlignment(Alignments[row].first);
        for (int column = 0; column < Styled.size(); ++column) {
            const TStyled& s = Styled[column];
            TSkewline* label = add(s.Name, column, 3, s.Angle);
            label->Font()->SetStyle(s.Style);
            label->Font()->SetColor(s.Color);
            label->SetCaption(s.Caption);
            label->SetAlignment(taCenter);
            // The frame's width of 2 is what the fill test subtracts from each side of the box
            // when it looks for the yellow inside.
            if (column == Styled.size() - 1) {
                label->Frame().SetColor(clNavy);
                label->Frame().SetWidth(2);
                label->Frame().SetDrawTop(true);
                label->Frame().SetDrawLeft(true);
                label->Frame().SetDrawBottom(true);
                label->Frame().SetDrawRight(true);
            }
        }
        for (int column = 0; column < Memos.size(); ++column) {
            const auto& [name, angle, alignment] = Memos[column];
            auto* memo = new TSkewlineMemo(band);
            // The common setup comes first because it also sets the caption "Skewline". The lines
            // set below take its place, and the count of captions in the written page relies on
            // memos not adding to it.
            add(name, column, 4, angle, memo);
            // Narrower than the 100 pixel box, so the text has to break into several lines that
            // turn together.
            memo->SetWrapWidth(70);
            memo->SetLines({ "Quarterly revenue by region" });
            memo->SetAlignment(alignment);
        }
    }
};

} // namespace

// Compares the library's own drawing of recorded pages with what Chromium makes of the HTML
// written from them. Qt Test runs initTestCase first, which fills the shared page, preview and
// screenshot. The two data-driven tests then only read these, cutting out one label's surroundings
// per row, and a third reads the labels.html left in FDir. The remaining tests write their own
// files there and, where they need the browser, start it again through Browse.
class tst_Html : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Kept for the whole run, because the tests ask its labels for their positions long after the
    // page has been drawn.
    std::unique_ptr<TLabelsPage> FPage;
    QImage FPreview;
    QImage FBrowser;
    // Stored and not checked in initTestCase, so a browser that fails there fails the tests that
    // use the screenshot and leaves the others to run.
    QString FBrowserError;

    // Runs headless Chromium on the file with the given options; returns its standard output.
    QByteArray Browse(const QString& html, QStringList options, QString& error)
    {
        // A scale factor of 1 makes one CSS pixel one image pixel, and hidden scrollbars take no
        // width from the page; the pixel comparisons depend on both. The profile lies in the
        // temporary directory, so the user's own is not touched.
        options = QStringList { "--headless", "--disable-gpu", "--hide-scrollbars",
            "--force-device-scale-factor=1", "--no-first-run", "--no-default-browser-check",
            "--user-data-dir=" + FDir.filePath("profile") }
            + options;
        // The browser's sandbox refuses to start as root.
        if (::geteuid() == 0)
            options << "--no-sandbox";
        options << QUrl::fromLocalFile(html).toString();
        QProcess browser;
        browser.start("chromium", options);
        // Waiting for the start separately tells a missing program from one that ran and failed.
        if (!browser.waitForStarted()) {
            error = "chromium does not start: " + browser.errorString();
            return {};
        }
        browser.closeWriteChannel();
        // Allows two minutes. The error is written only on failure, so callers pass in an empty
        // string and must test it: the output is returned even when the run failed.
        if (!browser.waitForFinished(120000) || browser.exitCode() != 0)
            error = "chromium failed: " + QString::fromLocal8Bit(browser.readAllStandardError());
        return browser.readAllStandardOutput();
    }

    // Returns the path, or an empty string if the file cannot be opened or the page cannot be
    // written. The file is closed on return, so its content is complete before the browser opens
    // it.
    QString WriteFile(const QString& name, const QList<TRecordedPage>& pages, const QString& title)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !WriteHtml(pages, title, file))
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // One page of every case, written once and shown once in the browser at the page's size.
        FPage = std::make_unique<TLabelsPage>();
        const QList<TRecordedPage> pages = FPage->Report.PreparePages();
        QCOMPARE(pages.size(), 1);
        // Letter at 96 pixels to the inch: 8.5 by 11 inches is 816 by 1056. The browser's window
        // below has the same size, so page and screenshot match pixel for pixel.
        QCOMPARE(pages.first().Size(), QSize(816, 1056));
        FPreview = PageImage(pages.first());
        const QString html = WriteFile("labels.html", pages, "Labels");
        QVERIFY(!html.isEmpty());
        const QString shot = FDir.filePath("labels.png");
        Browse(html, { "--screenshot=" + shot, "--window-size=816,1056" }, FBrowserError);
        // If no screenshot was written, this stays a null image, which the size check in the tests
        // turns down.
        FBrowser = QImage(shot).convertToFormat(QImage::Format_RGB32);
    }

    void textsLieWhereThePreviewDrawsThem_data()
    {
        // The value repeats the row's tag, which the test uses as the key into Labels. There are
        // 28 rows: 18 aligned labels, 6 styled ones and 4 memos.
        QTest::addColumn<QString>("label");
        for (const auto& alignment : Alignments)
            for (int angle : Angles) {
                const QString name = QStringLiteral("%1 at %2").arg(alignment.second).arg(angle);
                QTest::newRow(qPrintable(name)) << name;
            }
        for (const TStyled& s : Styled)
            QTest::newRow(s.Name) << QString(s.Name);
        for (const auto& memo : Memos)
            QTest::newRow(std::get<0>(memo)) << QString(std::get<0>(memo));
    }
    void textsLieWhereThePreviewDrawsThem()
    {
        QFETCH(QString, label);
        QVERIFY2(FBrowserError.isEmpty(), qPrintable(FBrowserError));
        QCOMPARE(FBrowser.size(), QSize(816, 1056));
        const QRect rect = PageRect(*FPage->Labels.value(label));
        // The margin lets ink that strays up to 6 pixels out of the box be seen and compared,
        // where a search of the box alone would cut it off.
        const QRect around = rect.adjusted(-6, -6, 6, 6);
        const QRect preview = InkBounds(FPreview, around);
        const QRect browser = InkBounds(FBrowser, around);
        // Without this, a caption missing from both images could pass as a match.
        QVERIFY2(preview.width() > 10 && preview.height() > 8, "the preview draws the caption");
        // The two renderers shape glyph edges differently, so each edge may differ by up to 3
        // pixels.
        QVERIFY2(Near(preview, browser, 3),
            qPrintable(QStringLiteral("the browser's ink %1 lies within 3 px of the preview's %2")
                           .arg(Describe(browser), Describe(preview))));
    }

    void fillsFramesAndColoursAreThePreviews_data()
    {
        QTest::addColumn<QString>("label");
        // The test has extra checks for "framed at 90" and "struck out in red", chosen by these
        // very names.
        for (const char* name :
            { "left at 0", "centre at 45", "right at 300", "framed at 90", "struck out in red" })
            QTest::newRow(name) << QString(name);
    }
    void fillsFramesAndColoursAreThePreviews()
    {
        QFETCH(QString, label);
        QVERIFY2(FBrowserError.isEmpty(), qPrintable(FBrowserError));
        const QRect rect = PageRect(*FPage->Labels.value(label));
        const QRect around = rect.adjusted(-6, -6, 6, 6);
        const QRect fill = BoundsOf(FPreview, around, IsYellow);
        // The frame covers 2 pixels on each side, so a 100 pixel box shows 96 pixels of yellow.
        // Checking the preview against the known rectangle first keeps the browser comparison from
        // passing on two empty results.
        QCOMPARE(fill, label == "framed at 90" ? rect.adjusted(2, 2, -2, -2) : rect);
        QCOMPARE(BoundsOf(FBrowser, around, IsYellow), fill);
        // Allows a difference of 5 percent, since text edges blend differently: with 9000 yellow
        // pixels in the preview, 450 more or fewer still pass.
        const int yellow = CountOf(FPreview, around, IsYellow);
        QVERIFY2(std::abs(CountOf(FBrowser, around, IsYellow) - yellow) <= yellow / 20,
            "the background is as large in the browser as in the preview, text aside");
        if (label == "framed at 90") {
            const QRect frame = BoundsOf(FPreview, around, IsBlueFrame);
            QCOMPARE(frame, rect);
            QCOMPARE(BoundsOf(FBrowser, around, IsBlueFrame), frame);
            // Straight frame lines have no blended edges, so the count must be exact. A 100 pixel
            // box with a 2 pixel frame gives 10000 - 9216 = 784 pixels.
            QCOMPARE(CountOf(FBrowser, around, IsBlueFrame), CountOf(FPreview, around, IsBlueFrame));
        }
        if (label == "struck out in red") {
            // How many pixels pass as red depends on how glyph edges are smoothed, so the browser
            // only has to reach more than half of the preview's number.
            const int red = CountOf(FPreview, around, IsRed);
            QVERIFY2(red > 50, "the caption is drawn in red");
            QVERIFY2(CountOf(FBrowser, around, IsRed) > red / 2, "the browser draws it in red too");
        }
    }

    void textsStayTextThatABrowserFinds()
    {
        QFile file(FDir.filePath("labels.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // Each caption must be one unbroken run of text up to its closing tag, with trailing
        // spaces allowed. The 21 expected are 18 aligned labels and the three styled ones that
        // keep the caption "Skewline".
        QCOMPARE(html.count(QRegularExpression(">Skewline *</div>")), 3 * Angles.size() + 3);
        // The box cuts this caption off on the page, yet the markup must hold it whole.
        QVERIFY(html.contains(QRegularExpression(">Quarterly revenue *</div>")));
        QVERIFY(html.contains(QStringLiteral("<title>Labels</title>")));
    }

    void printsTheReportsPages()
    {
        // Three Letter pages, a caption at another place on each, and a landscape page after them.
        QList<TRecordedPage> pages;
        // Position and angle both change with the page, so pages printed in the wrong order would
        // show: the third has its label at 400, 250, turned by 90. The recorded pages outlive the
        // report, which goes at the end of each round.
        for (int i = 0; i < 3; ++i) {
            TQuickRep report;
            TQRBand* band = HeaderBand(report, 400);
            auto* label = new TSkewline(band);
            label->SetParentFont(false);
            label->Font()->SetName("Arial");
            label->Font()->SetSize(20);
            label->SetCaption(QStringLiteral("Page %1").arg(i + 1));
            label->SetEscapement(qint16(45 * i));
            label->SetBounds(100 + 150 * i, 50 + 100 * i, 150, 150);
            pages += report.PreparePages();
        }
        QCOMPARE(pages.size(), 3);
        TDrawOp fill;
        fill.Rect = QRectF(100, 200, 300, 50);
        fill.Color = 0xFF000000;
        // Built straight from a drawing operation, with width and height swapped, to check that
        // one document can print pages of different sizes.
        pages.append(TRecordedPage(QSize(1056, 816), { fill }));
        const QString html = WriteFile("pages.html", pages, "Pages");
        QVERIFY(!html.isEmpty());
        const QString pdf = FDir.filePath("pages.pdf");
        QString error;
        // The browser's own header and footer would add ink to the page and spoil the comparison
        // of bounds.
        Browse(html, { "--print-to-pdf=" + pdf, "--no-pdf-header-footer" }, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QProcess info;
        // Naming the page range makes pdfinfo list a size for each page and not just for the
        // first.
        info.start("pdfinfo", { "-f", "1", "-l", "4", pdf });
        QVERIFY(info.waitForFinished());
        const QString lines = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(lines.contains(QRegularExpression("Pages:\\s+4\\n")), qPrintable(lines));
        // PDF points are 72 to the inch, so 816 pixels at 96 to the inch become 612 points and
        // 1056 become 792.
        for (int page = 1; page <= 3; ++page)
            QVERIFY2(lines.contains(
                         QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+612 x 792 pts").arg(page))),
                qPrintable(lines));
        QVERIFY2(lines.contains(QRegularExpression("Page\\s+4 size:\\s+792 x 612 pts")), qPrintable(lines));

        for (int page = 1; page <= 4; ++page) {
            const QString prefix = FDir.filePath(QStringLiteral("printed-%1").arg(page));
            // At 96 dots per inch the picture gets the recorded page's pixel size back, 612 / 72 *
            // 96 = 816. With -singlefile no page number is added to the name, so the picture is
            // found at the prefix plus ".png".
            QCOMPARE(QProcess::execute("pdftoppm",
                         { "-r", "96", "-png", "-singlefile", "-f", QString::number(page), "-l",
                             QString::number(page), pdf, prefix }),
                0);
            const QImage printed = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
            const TRecordedPage& recorded = pages[page - 1];
            QCOMPARE(printed.size(), recorded.Size());
            QImage preview(recorded.Size(), QImage::Format_RGB32);
            // A new QImage holds undefined pixels, so it needs a white ground before ink can be
            // looked for.
            preview.fill(Qt::white);
            QPainter painter(&preview);
            painter.drawPicture(0, 0, recorded.Picture());
            painter.end();
            const QRect expected = InkBounds(preview);
            QVERIFY(!expected.isEmpty());
            QVERIFY2(Near(InkBounds(printed), expected, 3),
                qPrintable(QStringLiteral("page %1 prints its ink at %2, the preview's at %3")
                               .arg(page)
                               .arg(Describe(InkBounds(printed)), Describe(expected))));
        }
    }

    // Walks through the recorded text operations and compares the ink around each in both
    // pictures, so a misplaced run is reported with its page and text.
    void everyTextOfAReportOverDataLiesWhereThePreviewDrawsIt()
    {
#ifndef SKEWLINE_RENDER
        QSKIP("built without the render tool or the column-headers example");
#else
        // The column-headers example's pages, saved by the render tool: rotated headers, group
        // totals, page footers.
        const QString saved = FDir.filePath("sales.qrp");
        QCOMPARE(QProcess::execute(SKEWLINE_RENDER, { "--report", SKEWLINE_EXAMPLE, saved }), 0);
        const TPageFile file = ReadPageFile(saved);
        QVERIFY(file.Pages.size() >= 2);
        const QString html = WriteFile("sales.html", file.Pages, file.Title);
        QVERIFY(!html.isEmpty());

        // Every page in one screenshot: on a screen the pages stand one under the other, 16 px apart.
        constexpr int Gap = 16;
        const int pages = int(file.Pages.size());
        const QString shot = FDir.filePath("sales.png");
        QString error;
        Browse(html,
            { "--screenshot=" + shot,
                QStringLiteral("--window-size=816,%1").arg(pages * (1056 + Gap) - Gap) },
            error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.height(), pages * (1056 + Gap) - Gap);

        int checked = 0;
        for (int p = 0; p < pages; ++p) {
            const TRecordedPage& page = file.Pages[p];
            const QImage preview = PageImage(page);
            // Page p starts at p * 1072, so each copy has the same coordinates as that page's
            // preview.
            const QImage browser = screen.copy(0, p * (1056 + Gap), 816, 1056);
            for (const TDrawOp& op : page.Ops()) {
                if (op.Kind != TDrawOp::TKind::Text || op.Text.trimmed().isEmpty())
                    continue;
                // Where the run lies on the page as the preview's font measures it, a little wider.
                QFont font(op.Family);
                font.setPixelSize(op.PixelSize);
                font.setWeight(QFont::Weight(op.Weight));
                font.setItalic(op.Italic);
                const QFontMetricsF metrics(font);
                // The operation's point lies on the baseline, so the run's rectangle starts one
                // ascent above it.
                const QRectF run(op.Point.x(), op.Point.y() - metrics.ascent(),
                    metrics.horizontalAdvance(op.Text), metrics.ascent() + metrics.descent());
                // For a turned run this is the upright box around the turned rectangle. It may
                // take in ink of neighbouring texts, but the same area is read from both pictures.
                QRect around = op.Transform.mapRect(run).toAlignedRect().adjusted(-2, -2, 2, 2);
                // The clip is applied after the transform, as a rectangle on the page, and leaves
                // out ink that belongs to other texts.
                if (op.Clipped)
                    around &= op.Clip.toAlignedRect();
                const QRect expected = InkBounds(preview, around);
                // A run can be clipped away entirely and leave nothing to compare. The count after
                // the loops keeps such skips from emptying the test unnoticed.
                if (expected.isEmpty())
                    continue;
                const QRect shown = InkBounds(browser, around);
                QVERIFY2(Near(expected, shown, 3),
                    qPrintable(QStringLiteral("page %1, \"%2\": the browser's ink %3, the preview's %4")
                                   .arg(p + 1)
                                   .arg(op.Text, Describe(shown), Describe(expected))));
                ++checked;
            }
        }
        QVERIFY2(checked > 300, qPrintable(QStringLiteral("%1 texts compared").arg(checked)));
#endif
    }

    void aReportAndItsSavedPagesAreOneWebPage()
    {
        const QString path = FDir.filePath("report.html");
        const std::optional<TOutputFormat> format = Output::FormatOfPath(path);
        // Also guards the uses of *format below, which need a value.
        QVERIFY2(format && Output::FormatName(*format) == "html", "a .html file is written as a web page");
        QCOMPARE(Output::FormatOfPath("report.htm"), format);
        QCOMPARE(Output::FormatNamed("html"), format);
        const auto unit = Output::UnitOf(*format);
        QCOMPARE(unit->Description(), QStringLiteral("Web page"));
        QVERIFY(unit->ManyPagesInOneFile());

        TLabelsPage report;
        TOutputTarget target;
        target.Path = path;
        target.Format = *format;
        target.Title = "Labels";
        const TOutputResult written = WriteReport(report.Report, target);
        QCOMPARE(written.Pages, 1);
        QCOMPARE(written.Files, 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray html = file.readAll();
        QCOMPARE(written.Bytes, html.size());
        QXmlStreamReader xml(html);
        // The reader also reports its end after an error, so the loop stops on malformed input and
        // the check that follows tells the two apart.
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        // The same pages saved and loaded again make the same web page, byte for byte.
        const TPageFile saved { "Labels", report.Report.PageSize(), report.Report.PreparePages() };
        QByteArray again;
        // Copies title and format, so the two outputs can differ only through the pages or the way
        // they are written.
        TOutputTarget memory = target;
        memory.Memory = &again;
        WritePages(DecodePages(EncodePages(saved), "labels.qrp"), memory);
        QCOMPARE(again, html);

        // A label alone is no page: a web page is written of a label laid into one.
        QVERIFY_THROWS_EXCEPTION(EOutputError,
            WriteDrawing(
                QSize(100, 100), "Label", [](QPaintDevice&) {}, target));
    }

    void hostileTextStaysText()
    {
        // Mixes markup, both kinds of quotes and control characters, and serves as text and as
        // title. The font family below tries to end its quoted value, attribute and style element
        // instead.
        const QString hostile
            = QStringLiteral("<script>alert(1)</script> & \"quoted\" 'single' \x01\x1b]0;x\x07 </div>");
        TDrawOp text;
        text.Kind = TDrawOp::TKind::Text;
        text.Point = QPointF(40, 100);
        text.Text = hostile;
        text.Family = QStringLiteral("Arial'\"></style><script>alert(2)</script>");
        text.PixelSize = 16;
        text.Color = 0xFF000000;
        // The same text again with a clip, so clipped output is checked for escaping as well.
        TDrawOp clipped = text;
        clipped.Clipped = true;
        clipped.Clip = QRectF(30, 200, 200, 40);
        clipped.Point = QPointF(40, 220);
        const QString html
            = WriteFile("hostile.html", { TRecordedPage(QSize(816, 1056), { text, clipped }) }, hostile);
        QVERIFY(!html.isEmpty());

        // Read back as XML: well formed, no script, no handler, each text as it was drawn.
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList texts;
        QString title;
        int elements = 0;
        while (!xml.atEnd()) {
            // readElementText below reads up to the element's end and raises an error if it meets
            // a child element, so markup that got through inside a text would fail the test.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            ++elements;
            QVERIFY2(
                xml.name().compare(QLatin1String("script"), Qt::CaseInsensitive) != 0, "no script element");
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                QVERIFY2(!attribute.name().startsWith(QLatin1String("on"), Qt::CaseInsensitive),
                    qPrintable("no event handler: " + attribute.name().toString()));
            if (xml.name() == QLatin1String("title"))
                title = xml.readElementText();
            else if (xml.attributes().value("class") == QLatin1String("t"))
                texts << xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // XML 1.0 does not allow these three control characters, and each is expected back as a
        // white square, U+25A1. Everything else must return unchanged.
        const QString shown
            = QStringLiteral("<script>alert(1)</script> & \"quoted\" 'single' \u25A1\u25A1]0;x\u25A1 </div>");
        QCOMPARE(texts, QStringList({ shown, shown }));
        QCOMPARE(title, shown);
        // Makes sure the loop really went through a page's elements, since the checks inside it
        // prove nothing if it meets none.
        QVERIFY(elements > 6);

        QProcess lint;
        lint.start("xmllint", { "--noout", html });
        QVERIFY(lint.waitForFinished());
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());

        // And as the browser reads it, as HTML: the texts are texts of the page, and no script.
        QString error;
        // The dump is the document as the browser's HTML parser built it, written out again, so it
        // shows how the browser understood the markup and not just what the file says.
        const QString dom = QString::fromUtf8(Browse(html, { "--dump-dom" }, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(dom.contains("<body>"), qPrintable(dom));
        QVERIFY2(!dom.contains("<script", Qt::CaseInsensitive), qPrintable(dom));
        // The title and the two texts make three. The pattern stops before the control characters,
        // and quotes stand as they are because HTML is written out with them unescaped in text.
        QCOMPARE(
            dom.count(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"quoted\" 'single'")), 3);
    }
};

// The class is declared in a source file and not in a header, so the code moc generates for it has
// to be included after it.
QTEST_MAIN(tst_Html)
#include "tst_html.moc"
