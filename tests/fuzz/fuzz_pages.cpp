// Feeds arbitrary bytes to the reader of saved report pages, and draws what it accepts: it must
// refuse what it cannot read with its own error, and never crash, hang or run out of memory.

#include <Skewline/report/PageFile.h>

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TPageFile file = DecodePages(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "input");
        if (file.Pages.isEmpty())
            std::abort();
        // What the reader accepts is drawn as the preview would draw it.
        for (const TRecordedPage& page : file.Pages)
            (void)page.Picture();
    } catch (const EPageFileError&) {
    }
    return 0;
}
