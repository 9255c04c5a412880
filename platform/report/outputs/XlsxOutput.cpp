// SPDX-License-Identifier: MIT
#include "XlsxOutput.h"

#include "Common.h"

#include <Skewline/report/QuickRep.h>
#include <Skewline/report/outputs/Xlsx.h>

#include <QFileInfo>

TOutputResult TXlsxOutput::WriteReport(TQuickRep& report, const TOutputSink& sink) const
{
    const TOutputTarget& target = sink.Target();
    // The workbook's title is the target's, where it names one; the sheet's name stays the report's.
    const QString title = Outputs::TitleOf(target, report.ReportTitle());
    const std::unique_ptr<TOutputSink::TStream> stream = sink.Open(target.Path);
    if (!stream->FileName().isEmpty())
        Xlsx::WriteReport(report, stream->FileName(), title);
    else
        Xlsx::WriteReport(report, stream->Device(), title);
    TOutputResult result;
    stream->Commit(result, [](const QString& path) { return path.isEmpty() || QFileInfo(path).size() > 0; });
    result.Pages = 1;
    if (target.PageDone)
        target.PageDone(1);
    return result;
}
