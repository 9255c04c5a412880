// SPDX-License-Identifier: MIT
#include "Formats.h"

#include <Skewline/report/Modules.h>

#include <QBuffer>
#include <QIODevice>

#ifdef SKEWLINE_SVG
#include <QSvgGenerator>
#endif
#ifdef SKEWLINE_QPDF
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#endif

#include <exception>

#ifdef SKEWLINE_SVG
namespace {

// The generator writes text as it is given, in UTF-8, and XML forbids some characters anywhere in
// a file: each control character but tab and the line breaks becomes a box (U+25A1), as a page
// draws it, and a noncharacter (U+FFFE, U+FFFF) the replacement character. A title, or any text
// that the drawing did not already show so, is thereby well formed, whatever it held.
QByteArray WellFormed(const QByteArray& xml)
{
    const auto forbidden = [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; };
    const auto noncharacter = [&](qsizetype i) {
        return i + 2 < xml.size() && uchar(xml[i]) == 0xEF && uchar(xml[i + 1]) == 0xBF
            && (uchar(xml[i + 2]) == 0xBE || uchar(xml[i + 2]) == 0xBF);
    };
    QByteArray clean;
    clean.reserve(xml.size());
    for (qsizetype i = 0; i < xml.size(); ++i) {
        if (forbidden(uchar(xml[i]))) {
            clean += "\xE2\x96\xA1";
        } else if (noncharacter(i)) {
            clean += "\xEF\xBF\xBD";
            i += 2;
        } else {
            clean += xml[i];
        }
    }
    return clean;
}

} // namespace
#endif

SKEWLINE_MODULE_INTERFACE_FUNCTION

extern "C" {

#ifdef SKEWLINE_SVG

Q_DECL_EXPORT bool SkewlineWriteSvg(
    QIODevice& out, QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint)
{
    QBuffer drawing;
    drawing.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&drawing);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setResolution(96);
        // The generator writes the title as it is given: markup in a title must not become markup.
        svg.setTitle(title.toHtmlEscaped());
        paint(svg);
    }
    const QByteArray xml = WellFormed(drawing.data());
    return out.write(xml) == xml.size();
}
#endif

#ifdef SKEWLINE_QPDF

Q_DECL_EXPORT bool SkewlineRewritePdf(
    const QByteArray& pdf, const QByteArray& date, QByteArray& out, QString& error)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // qpdf reads from this buffer without copying it, so `pdf` must stay unchanged until the
        // document is gone.
        document.processMemoryFile("PDF", pdf.constData(), size_t(pdf.size()));
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A PDF without an information dictionary gets one, made indirect because the trailer must
        // refer to it by reference.
        if (!info.isDictionary()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        const QPDFObjectHandle when = QPDFObjectHandle::newString(date.toStdString());
        info.replaceKey("/CreationDate", when);
        info.replaceKey("/ModDate", when);
        QPDFWriter writer(document);
        writer.setOutputMemory();
        // The file's identifier from its content, not from the clock and a random number.
        writer.setDeterministicID(true);
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        // Copied because qpdf owns the buffer; `out` is set only after a complete write, so a
        // failure leaves it untouched.
        out = QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
        return true;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        return false;
    }
}
#endif
}
