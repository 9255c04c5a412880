#pragma once

#include "PlatformExport.h"
#include "QRPrinter.h"

#include <QList>
#include <QPicture>
#include <QSizeF>
#include <QString>

#include <functional>
#include <stdexcept>

class QPrinter;

// A file of saved pages that cannot be read or written: the message names the file and the
// problem.
class SKEWLINE_PLATFORM_EXPORT EPageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPageFile {
    QString Title;
    QSizeF PageSize; // report units
    QList<TRecordedPage> Pages;
};

// Saved pages: "QRPAGES" and a version, then each page as the filled rectangles and the runs of
// text it holds, in device pixels at 96 ppi, with their transform, clip, colour and font.
SKEWLINE_PLATFORM_EXPORT void WritePageFile(const QString& path, const TPageFile& file);
SKEWLINE_PLATFORM_EXPORT TPageFile ReadPageFile(const QString& path);
// The same, from and to bytes; `name` is what messages call the data.
SKEWLINE_PLATFORM_EXPORT QByteArray EncodePages(const TPageFile& file);
SKEWLINE_PLATFORM_EXPORT TPageFile DecodePages(const QByteArray& data, const QString& name);

// Paints recorded pages on a printer, page by page, scaled from 96 ppi to its resolution.
SKEWLINE_PLATFORM_EXPORT void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, QPrinter& printer,
    const std::function<void(int)>& pageDone);
