// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the reader of saved report pages, writes again and draws what it
// accepts: it must refuse what it cannot read with its own error, and never crash, hang or run out
// of memory.

#include <Skewline/report/PageFile.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <memory>

// What one page may cost to draw here (see DrawCost): a tenth of the preview's budget, since
// every page of an input is drawn.
constexpr double Budget = 3e8;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPageFile file;
    try {
        file = DecodePages(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "input");
    } catch (const EPageFileError&) {
        return 0;
    }
    if (file.Pages.isEmpty())
        std::abort();
    // What the reader accepts the writer writes again, as long as it was, and it is drawn as the
    // preview draws it: recorded into a picture and the picture shown, or, for a page past what a
    // paint may cost, straight from its steps within the budget.
    if (EncodePages(file).size() != qsizetype(size))
        std::abort();
    QImage image(102, 132, QImage::Format_RGB32);
    for (const TRecordedPage& page : file.Pages) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(0.125, 0.125);
        const QRectF visible(0, 0, 816, 1056);
        if (DrawCost(painter, page.Ops(), visible) <= Budget)
            painter.drawPicture(0, 0, page.Picture());
        else
            ReplayDrawOps(painter, page.Ops(), visible, Budget);
        page.ReleasePicture();
    }
    return 0;
}
