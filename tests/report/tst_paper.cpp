// SPDX-License-Identifier: MIT
// The printed page is the preview page: a PDF printed at a printer's resolution, rasterised at
// 96 ppi, against the recorded page the preview shows, line by line; and paper takes the light
// system colours whatever the desktop's scheme.

#include "../support/Ink.h"
#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// A run of rows that hold ink, where its ink lies, and how much of the run's width is inked: the
// columns with ink in them, which a cut or a missing glyph takes away and smoothing hardly moves.
struct TLine {
    int Top, Bottom, Left, Right, Ink;
};

bool Outside(const QRect& excluded, int x, int y) { return excluded.isNull() || !excluded.contains(x, y); }

// Any mark at all, the faintest smoothing included: renderers smooth alike at the glyphs' edges,
// not in how dark they make the stems.
bool Marked(QRgb c) { return qGray(c) < 224; }

// Where any mark lies, within a rectangle.
QRect MarkBounds(const QImage& page, const QRect& within)
{
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (Marked(page.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The ink of rows top to bottom on a page.
TLine InkOf(const QImage& page, int top, int bottom, const QRect& excluded)
{
    TLine line { top, bottom, INT_MAX, -1, 0 };
    for (int x = 0; x < page.width(); ++x) {
        bool inked = false;
        for (int y = std::max(0, top); y <= std::min(page.height() - 1, bottom) && !inked; ++y)
            inked = Outside(excluded, x, y) && Marked(page.pixel(x, y));
        if (!inked)
            continue;
        line.Left = std::min(line.Left, x);
        line.Right = x;
        ++line.Ink;
    }
    return line;
}

QList<TLine> Lines(const QImage& page, const QRect& excluded)
{
    QList<TLine> lines;
    int top = -1;
    for (int y = 0; y <= page.height(); ++y) {
        bool inked = false;
        for (int x = 0; y < page.height() && x < page.width() && !inked; ++x)
            inked = Outside(excluded, x, y) && IsInk(page.pixel(x, y));
        if (inked && top < 0)
            top = y;
        if (!inked && top >= 0) {
            lines.append(InkOf(page, top, y - 1, excluded));
            top = -1;
        }
    }
    return lines;
}

// The ink of the rows a preview line takes, a row to spare above and below, on another page.
TLine InkIn(const QImage& page, const TLine& rows, const QRect& excluded)
{
    return InkOf(page, rows.Top - 1, rows.Bottom + 1, excluded);
}

QImage Printed(TQuickRep& report, int dpi, const QString& base)
{
    PrintToPdf(report, base + ".pdf", dpi);
    QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", base + ".pdf", base });
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

QImage Preview(TQuickRep& report)
{
    // An auto-sizing label takes its size while a page is made; the page after shows it at it.
    report.PreparePages();
    return PageImage(report.PreparePages().first());
}

// Where a label's caption went on the preview page.
QRect CaptionRect(TQuickRep& report, TSkewline& label)
{
    report.SetQRPrinter(std::make_unique<TQRPrinter>());
    const RECT r = label.PrintLayout(label.PrintOffsetX(), label.PrintOffsetY()).Rect;
    report.SetQRPrinter(nullptr);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The largest distance of a line end from the preview's, over the horizontal lines outside the
// excluded rectangle; fails on a line whose end or ink is too far off.
int CompareLines(const QImage& preview, const QImage& printed, const QRect& excluded, const QString& where)
{
    int worst = 0;
    const QList<TLine> lines = Lines(preview, excluded);
    if (lines.isEmpty())
        QTest::qFail("the preview page shows no text", __FILE__, __LINE__);
    for (const TLine& line : lines) {
        const TLine paper = InkIn(printed, line, excluded);
        const int ends = std::max(std::abs(paper.Left - line.Left), std::abs(paper.Right - line.Right));
        worst = std::max(worst, ends);
        const QString message = QString("%1: the line at rows %2-%3 runs %4-%5 in the preview, %6-%7 on paper, "
                                        "with %8 and %9 columns of ink")
                                    .arg(where)
                                    .arg(line.Top)
                                    .arg(line.Bottom)
                                    .arg(line.Left)
                                    .arg(line.Right)
                                    .arg(paper.Left)
                                    .arg(paper.Right)
                                    .arg(line.Ink)
                                    .arg(paper.Ink);
        if (ends > 1 || std::abs(paper.Ink - line.Ink) > line.Ink / 20)
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }
    return worst;
}

// A turned caption's marks within a rectangle of the page: on paper within a pixel of the preview's.
void CompareCaption(const QImage& preview, const QImage& printed, const QRect& within)
{
    const QRect seen = MarkBounds(preview, within), paper = MarkBounds(printed, within);
    if (seen.isNull())
        QTest::qFail("the preview shows no caption", __FILE__, __LINE__);
    const int off = std::max({ std::abs(seen.left() - paper.left()), std::abs(seen.top() - paper.top()),
        std::abs(seen.right() - paper.right()), std::abs(seen.bottom() - paper.bottom()) });
    if (off > 1)
        QTest::qFail(qPrintable(QString("the caption's ink is %1,%2 to %3,%4 in the preview and %5,%6 to %7,%8 on paper")
                                    .arg(seen.left())
                                    .arg(seen.top())
                                    .arg(seen.right())
                                    .arg(seen.bottom())
                                    .arg(paper.left())
                                    .arg(paper.top())
                                    .arg(paper.right())
                                    .arg(paper.bottom())),
            __FILE__, __LINE__);
}

// A Letter page laid out as the demo report's, with one transparent label in its header band.
struct TLabelPage {
    TQuickRep Report;
    TSkewline* Label;

    TLabelPage(int angle, int points)
    {
        Label = new TSkewline(HeaderBand(Report, 300));
        Label->SetParentFont(false);
        Label->Font()->SetName("Arial");
        Label->Font()->SetSize(points);
        Label->SetTransparent(true);
        Label->SetCaption("Agreement of the parties");
        Label->SetBounds(150, 40, 10, 10);
        Label->SetEscapement(TSkewline::NormalAngle(angle));
    }
};

// The demo's report, from its stored layout.
struct TDemoReport {
    TForm Host;
    TQuickRep* Report = nullptr;
    TSkewline* Label = nullptr;

    TDemoReport()
    {
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        loader.Load(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", &Host, TFormLoader::TRoot::AnyClass);
        Report = Host.findChild<TQuickRep*>();
        Label = Host.findChild<TSkewline*>();
    }
};

// A dark desktop scheme: light text on dark windows.
QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    return dark;
}

} // namespace

class tst_Paper : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    QString Base() const { return FDir.filePath(QString(QTest::currentDataTag()).replace(' ', '-')); }

private slots:
    void labelPages_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        for (int angle : { 0, 45, 90, 180, 270 })
            for (int points : { 10, 14 })
                for (int dpi : { 300, 600, 1200 })
                    QTest::addRow("%d degrees %d pt %d dpi", angle, points, dpi) << angle << points << dpi;
    }
    void labelPages()
    {
        QFETCH(int, angle);
        QFETCH(int, points);
        QFETCH(int, dpi);
        TLabelPage page(angle, points);
        const QImage preview = Preview(page.Report);
        const QImage printed = Printed(page.Report, dpi, Base());
        if (angle == 0) {
            CompareLines(preview, printed, QRect(), QTest::currentDataTag());
            return;
        }
        CompareCaption(preview, printed, preview.rect());
    }

    void demoReport_data()
    {
        QTest::addColumn<int>("dpi");
        for (int dpi : { 300, 600, 1200 })
            QTest::addRow("%d dpi", dpi) << dpi;
    }
    void demoReport()
    {
        QFETCH(int, dpi);
        TDemoReport demo;
        QVERIFY(demo.Report && demo.Label);
        const QImage preview = Preview(*demo.Report);
        const QRect caption = CaptionRect(*demo.Report, *demo.Label);
        const QImage printed = Printed(*demo.Report, dpi, Base());
        const int worst = CompareLines(preview, printed, caption.adjusted(-2, -2, 2, 2), QTest::currentDataTag());
        qInfo("largest line-end difference at %d dpi: %d px", dpi, worst);
        CompareCaption(preview, printed, caption);
    }

    void paperIgnoresADarkDesktop()
    {
        const QPalette light = QApplication::palette();
        TDemoReport lit;
        const QImage litPreview = Preview(*lit.Report);
        const QImage litPrinted = Printed(*lit.Report, 300, FDir.filePath("light"));

        QApplication::setPalette(DarkPalette());
        const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
        TDemoReport dark;
        QCOMPARE(Preview(*dark.Report), litPreview);
        QCOMPARE(Printed(*dark.Report, 300, FDir.filePath("dark")), litPrinted);

        // On a window the caption's default colour, the window text, follows the desktop: light.
        QWidget window;
        window.resize(200, 200);
        auto* label = new TSkewline(&window);
        label->SetColor(clBlack);
        label->SetCaption("Dark desktop");
        label->grab();
        const QImage shown = label->grab().toImage();
        int light_ink = 0;
        for (int y = 5; y < shown.height() - 5; ++y)
            for (int x = 5; x < shown.width() - 5; ++x)
                light_ink += qGray(shown.pixel(x, y)) > 200;
        QVERIFY2(light_ink > 20, "the caption is drawn in the desktop's light window text");
    }
};

QTEST_MAIN(tst_Paper)
#include "tst_paper.moc"
