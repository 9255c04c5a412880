// SPDX-License-Identifier: MIT
#include "Layouts.h"

#include <Skewline/Skewline.h>
#include <Skewline/QRCrossTab.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/Modules.h>

#include <exception>
#include <memory>

// Loads a stored report layout, from bytes or from a file, into a new form behind an unmangled C
// name, which must stay equal to LoadLayoutName.
SKEWLINE_MODULE_INTERFACE_FUNCTION

extern "C" Q_DECL_EXPORT QWidget* SkewlineLoadLayout(
    const QString& path, const QByteArray* data, const QString& folder, QString& error)
{
    try {
        // Owned here while loading, so a layout that throws halfway takes its partly filled form
        // with it.
        auto form = std::make_unique<TForm>();
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        loader.RegisterClass<TSkewlineMemo>();
        loader.RegisterClass<TQRCrossTab>();
        if (data)
            loader.LoadData(*data, path, form.get(), TFormLoader::TRoot::AnyClass, folder);
        else
            loader.Load(path, form.get(), TFormLoader::TRoot::AnyClass);
        // Ownership passes to the caller only once loading has succeeded.
        return form.release();
    } catch (const std::exception& failure) {
        // Set only on failure, so callers test the returned pointer, not this text.
        error = QString::fromUtf8(failure.what());
        return nullptr;
    }
}
