// SPDX-License-Identifier: MIT
// A wrapped, turned block printed at a printer's resolution, rasterised at 96 ppi, against the
// preview page, line by line: each line's ends within a pixel of the preview's, measured along the text.

#include "../support/Pages.h"
#include <Skewline/SkewlineMemo.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// Any mark at all, the faintest smoothing included.
bool Marked(QRgb c)
{
    return qGray(c) < 224;
}

// Where a line's marks begin and end along the text, measured from its start point.
struct TEnds {
    double First = 1e9, Last = -1e9;
    bool Empty() const { return Last < First; }
};

// The marks of one line: those whose place across the text lies inside the line's cell, a pixel
// short of its edges where the neighbouring lines' smoothing reaches.
TEnds EndsOf(const QImage& page, QPoint start, int angle, int lineHeight, int width)
{
    const double r = angle * M_PI / 180, c = std::cos(r), s = std::sin(r);
    TEnds ends;
    const int reach = width + 2 * lineHeight;
    for (int y = std::max(0, start.y() - reach); y <= std::min(page.height() - 1, start.y() + reach); ++y)
        for (int x = std::max(0, start.x() - reach); x <= std::min(page.width() - 1, start.x() + reach);
             ++x) {
            const double px = x + 0.5 - start.x(), py = y + 0.5 - start.y();
            const double along = px * c - py * s, across = px * s + py * c;
            if (across < 1 || across > lineHeight - 1 || along < -3 || along > width + 3
                || !Marked(page.pixel(x, y)))
                continue;
            ends.First = std::min(ends.First, along);
            ends.Last = std::max(ends.Last, along);
        }
    return ends;
}

// A Letter page with one transparent memo of wrapped header text in its header band.
struct TMemoPage {
    TQuickRep Report;
    TSkewlineMemo* Memo;

    TMemoPage(int angle, TAlignment alignment, int points)
    {
        Memo = new TSkewlineMemo(HeaderBand(Report, 300));
        Memo->SetParentFont(false);
        Memo->Font()->SetName("Arial");
        Memo->Font()->SetSize(points);
        Memo->SetTransparent(true);
        Memo->SetLines({ "Quarterly revenue by region and year, restated" });
        Memo->SetWrapWidth(70);
        Memo->SetAlignment(alignment);
        Memo->SetBounds(150, 40, 10, 10);
        Memo->SetEscapement(qint16(angle));
    }
};

} // namespace

class tst_MemoPaper : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void linesOnPaper_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        for (int angle : { 0, 45, 60, 90, 180, 270, 315 })
            for (int dpi : { 300, 600, 1200 })
                QTest::addRow("%d degrees %d dpi", angle, dpi)
                    << angle << (angle == 60 ? taCenter : taLeftJustify) << 10 << dpi;
        QTest::newRow("90 degrees right-justified 600 dpi") << 90 << taRightJustify << 10 << 600;
        QTest::newRow("60 degrees 14 pt 1200 dpi") << 60 << taLeftJustify << 14 << 1200;
        QTest::newRow("315 degrees 14 pt centred 300 dpi") << 315 << taCenter << 14 << 300;
    }
    void linesOnPaper()
    {
        QFETCH(int, angle);
        QFETCH(TAlignment, alignment);
        QFETCH(int, points);
        QFETCH(int, dpi);
        TMemoPage page(angle, alignment, points);
        // An auto-sizing memo takes its size while a page is made; the page after shows it at it.
        page.Report.PreparePages();
        const QImage preview = PageImage(page.Report.PreparePages().first());
        page.Report.SetQRPrinter(std::make_unique<TQRPrinter>());
        const TSkewlineMemo::TBlock block
            = page.Memo->PrintBlock(page.Memo->PrintOffsetX(), page.Memo->PrintOffsetY());
        page.Report.SetQRPrinter(nullptr);
        QVERIFY2(block.Lines.size() >= 3, "the header wraps into several lines");

        const QString base = FDir.filePath(QString(QTest::currentDataTag()).replace(' ', '-'));
        PrintToPdf(page.Report, base + ".pdf", dpi);
        QCOMPARE(
            QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", base + ".pdf", base }), 0);
        const QImage printed = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(printed.size(), preview.size());

        // A line's end a pixel off on the page, across and down at most, is this far off along the text.
        const double radians = angle * M_PI / 180;
        const double onePixel = std::abs(std::cos(radians)) + std::abs(std::sin(radians)) + 1e-9;
        for (const auto& line : block.Lines) {
            const TEnds seen = EndsOf(preview, line.Start, angle, block.LineHeight, line.Width);
            const TEnds paper = EndsOf(printed, line.Start, angle, block.LineHeight, line.Width);
            QVERIFY2(!seen.Empty(), qPrintable(QString("the preview shows no \"%1\"").arg(line.Text)));
            QVERIFY2(seen.First > -2 && seen.Last < line.Width + 2,
                qPrintable(QString("\"%1\" runs %2 to %3 from its start, laid out %4 wide")
                               .arg(line.Text)
                               .arg(seen.First)
                               .arg(seen.Last)
                               .arg(line.Width)));
            QVERIFY2(!paper.Empty() && std::abs(paper.First - seen.First) <= onePixel
                    && std::abs(paper.Last - seen.Last) <= onePixel,
                qPrintable(QString("\"%1\" runs %2 to %3 along the text in the preview, %4 to %5 on paper")
                               .arg(line.Text)
                               .arg(seen.First)
                               .arg(seen.Last)
                               .arg(paper.First)
                               .arg(paper.Last)));
        }
    }
};

QTEST_MAIN(tst_MemoPaper)
#include "tst_memo_paper.moc"
