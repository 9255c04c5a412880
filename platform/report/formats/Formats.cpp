/*
 * Turns painting into an SVG drawing and rewrites a finished PDF with given dates, through two
 * functions with C linkage, each built only when its library is configured. They share no state,
 * as each call makes its own generator or document. SVG is painted to the caller's device, while
 * the PDF is worked on in memory.
 */
#include "Formats.h"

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

extern "C" {

#ifdef SKEWLINE_SVG

Q_DECL_EXPORT bool SkewlineWriteSvg(
    QIODevice& out, QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint)
{
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(), size));
    svg.setResolution(96);
    // The generator writes the title as it is given: markup in a title must not become markup.
    svg.setTitle(title.toHtmlEscaped());
    paint(svg);
    return out.isOpen();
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
