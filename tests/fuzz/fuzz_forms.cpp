// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the form loader as a stored layout: it must refuse what it cannot build
// with its own error, with the line and the reason, and never crash, hang or run out of memory.
// A report it builds generates its preview pages, or says why it cannot; the pages go through a
// pages file in memory and must read back.

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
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
    loader.RegisterClass<TSkewlineMemo>();
    try {
        loader.LoadData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "input", &form,
            TFormLoader::TRoot::AnyClass);
    } catch (const EFormError&) {
        return 0;
    }
    for (TQuickRep* report : form.findChildren<TQuickRep*>()) {
        TPageFile pages;
        try {
            pages = { report->ReportTitle(), report->PageSize(), report->PreparePages() };
        } catch (const EReportError&) {
            continue; // a report that cannot print says why before it makes any page
        }
        QByteArray saved;
        try {
            saved = EncodePages(pages);
        } catch (const EPageFileError&) {
            continue; // pages past the file's limits are refused by its writer
        }
        // What the writer wrote, its reader reads.
        try {
            if (DecodePages(saved, "saved").Pages.size() != pages.Pages.size())
                std::abort();
        } catch (const EPageFileError&) {
            std::abort();
        }
    }
    return 0;
}
