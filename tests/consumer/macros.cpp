// SPDX-License-Identifier: MIT
// A program of somebody else's that has its own Windows-style names before it includes ours: the
// macros a system header defines, and records and a function of its own. It prints a report page
// with a plain and a rotated label and checks where their ink lands, and prints the page to PDF.
// Exit code 0 when both land in their labels and the PDF was written.

// As the Windows SDK does, the function names are macros that rename; here to qualified names, so
// that any declaration or call spelling them in a header of ours fails to compile.
#define OPAQUE 2
#define TRANSPARENT 1
#define DrawText ::program::DrawTextW
#define GetObject ::program::GetObjectW
#define ExtTextOut ::program::ExtTextOutW
#define GetTextExtentPoint ::program::GetTextExtentPointW
#define GetTextMetrics ::program::GetTextMetricsW
#define CreateFontIndirect ::program::CreateFontIndirectW
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_NOPREFIX 0x0800
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define FW_NORMAL 400
#define FW_BOLD 700

struct RECT {
    long left, top, right, bottom;
};
struct SIZE {
    long cx, cy;
};
int MulDiv(int number, int numerator, int denominator) { return number * numerator / denominator; }

namespace program {
int DrawTextW(const RECT& rect) { return int(rect.bottom - rect.top); }
int GetObjectW(const SIZE& size) { return int(size.cx); }
} // namespace program

#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Preview.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program's own names still mean what it says.
    const RECT own { 0, 10, 0, 30 };
    const SIZE size { 7, 0 };
    const bool ownNames = DrawText(own) == 20 && GetObject(size) == 7 && MulDiv(10, 3, 2) == 15
        && OPAQUE == 2 && TRANSPARENT == 1;

    TQuickRep report;
    report.SetBounds(0, 0, 816, 1056);
    auto* band = new TQRBand(&report);
    band->SetBandType(Platform::rbPageHeader);
    band->SetBounds(58, 58, 710, 300);
    auto* plain = new TQRLabel(band);
    plain->SetParentFont(false);
    plain->Font()->SetName("Arial");
    plain->Font()->SetSize(12);
    plain->SetCaption("Plain");
    plain->SetBounds(20, 20, 100, 30);
    auto* rotated = new TSkewline(band);
    rotated->SetParentFont(false);
    rotated->Font()->SetName("Arial");
    rotated->Font()->SetSize(12);
    rotated->SetCaption("Rotated");
    rotated->SetEscapement(90);
    rotated->SetAutoSize(false);
    rotated->SetBounds(300, 20, 40, 200);

    const QList<TRecordedPage> pages = report.PreparePages();
    QImage page(816, 1056, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawPicture(0, 0, pages.first().Picture());
    }
    // The band stands at the page's margins (0.6 inch, 58 pixels at 96 ppi).
    const QRect plainBox = QRect(58 + 20, 58 + 20, 100, 30).adjusted(-1, -1, 1, 1);
    const QRect rotatedBox = QRect(58 + 300, 58 + 20, 40, 200).adjusted(-1, -1, 1, 1);
    int plainInk = 0, rotatedInk = 0, stray = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                (plainBox.contains(x, y) ? plainInk : rotatedBox.contains(x, y) ? rotatedInk : stray)++;

    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    printer.setFullPage(true);
    report.PrintTo(printer);
    QFile file(pdf);
    const bool printed = file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-" && file.size() > 500;

    std::printf("own names %d; %d page(s); ink: plain label %d, rotated label %d, elsewhere %d; PDF %lld bytes\n",
        ownNames, int(pages.size()), plainInk, rotatedInk, stray, file.size());
    return ownNames && pages.size() == 1 && plainInk > 50 && rotatedInk > 50 && stray == 0 && printed ? 0 : 1;
}
