// SPDX-License-Identifier: MIT
#include "PdfOutput.h"

#include "Common.h"

#include <Skewline/report/PageFile.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Reproducible.h>

#include <QBuffer>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Outputs;

namespace {

template <class TDo> auto Reproducibly(TDo&& work)
{
    try {
        return work();
    } catch (const EReproducibleError& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

// Prints into a PDF through `print`, given the PDF's settings. A file is written beside its target
// and put in place once complete, its dates set by the printer under SOURCE_DATE_EPOCH. A stream
// (standard output, a device, memory) takes the PDF as it is made; only under SOURCE_DATE_EPOCH,
// whose dates and identifier are set in the complete document (qpdf rewrites it whole, as it does
// a file's, so that both hold the same bytes), is it made in memory first.
void PrintPdf(const TOutputUnit& unit, const TOutputSink& sink, const QString& title,
    const std::function<void(const TPdfSettings&)>& print, TOutputResult& result)
{
    const TOutputTarget& target = sink.Target();
    sink.CheckWritable(target.Path);
    std::unique_ptr<TOutputSink::TStream> stream;
    QBuffer whole;
    // No margins: the pages' own positions are where they print.
    TPdfSettings pdf;
    if (sink.Kind() == TOutputSink::TKind::File) {
        pdf.FileName = target.Path;
        pdf.Folder = target.Folder.get();
    } else {
        if (Reproducibly([] { return Reproducible::SourceDateEpoch().has_value(); })) {
            whole.open(QIODevice::WriteOnly);
            pdf.Device = &whole;
        } else {
            stream = sink.Open(target.Path);
            pdf.Device = &stream->Device();
        }
    }
    pdf.Resolution = unit.DpiOf(target);
    pdf.Layout.setMode(QPageLayout::FullPageMode);
    pdf.Title = title;
    try {
        print(pdf);
    } catch (const EPrintError& error) {
        Fail(QString::fromUtf8(error.what()));
    } catch (const EPageFileError& error) {
        Fail(QString::fromUtf8(error.what()));
    }
    if (stream) {
        stream->Commit(result);
        return;
    }
    if (whole.isOpen()) {
        whole.close();
        sink.Write(
            target.Path, Reproducibly([&] { return Reproducible::ReproduciblePdf(whole.data()); }), result);
        return;
    }
    const QString shown = sink.Shown(target.Path);
    if (result.Files++ == 0)
        result.FirstFile = shown;
    result.LastFile = shown;
    result.Bytes += QFileInfo(shown).size();
}

} // namespace

TOutputResult TPdfOutput::WriteReport(TQuickRep& report, const TOutputSink& sink) const
{
    const TOutputTarget& target = sink.Target();
    TOutputResult result;
    int pages = 0;
    const QMetaObject::Connection counted
        = QObject::connect(&report, &TQuickRep::OnPageGenerated, [&](int page) {
              pages = page;
              if (target.PageDone)
                  target.PageDone(page);
          });
    const auto unhook = qScopeGuard([counted] { QObject::disconnect(counted); });
    PrintPdf(
        *this, sink, TitleOf(target, report.ReportTitle()),
        [&](const TPdfSettings& pdf) { report.PrintToPdf(pdf); }, result);
    result.Pages = pages;
    return result;
}

TOutputResult TPdfOutput::WritePages(const TPageFile& file, const TOutputSink& sink) const
{
    const TOutputTarget& target = sink.Target();
    TOutputResult result;
    PrintPdf(
        *this, sink, TitleOf(target, file.Title),
        [&](const TPdfSettings& pdf) { PrintPages(file.Pages, file.PageSize, pdf, target.PageDone); },
        result);
    result.Pages = int(file.Pages.size());
    return result;
}
