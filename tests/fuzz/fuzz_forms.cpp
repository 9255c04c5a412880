// Feeds arbitrary bytes to the form loader as a stored layout: it must refuse what it cannot build
// with its own error, with the line and the reason, and never crash, hang or run out of memory.

#include <Skewline/Skewline.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>

#include <QApplication>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TForm form;
    TFormLoader loader;
    loader.RegisterClass<TSkewline>();
    try {
        loader.LoadData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "input", &form,
            TFormLoader::TRoot::AnyClass);
    } catch (const EFormError&) {
    }
    return 0;
}
