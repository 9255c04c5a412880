// SPDX-License-Identifier: MIT
#include "HtmlOutput.h"

#include "Common.h"

#include <Skewline/report/PageFile.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>
#include <Skewline/report/outputs/Html.h>

#include <QIODevice>

#include <optional>

using namespace Outputs;

namespace {

// One web page, streamed into the sink as the pages come; in a file, it takes the old one's
// place only once complete.
class THtmlOut {
public:
    THtmlOut(const TOutputSink& sink, const QString& title, const QSizeF& pageSize)
        : FSink(sink)
        , FStream(sink.Open(sink.Target().Path))
    {
        FWriter.emplace(FStream->Device(), title, Units::ToScreen(pageSize));
    }
    void Add(const TRecordedPage& page)
    {
        FWriter->AddPage(page);
        Check();
        ++FPages;
        if (FSink.Target().PageDone)
            FSink.Target().PageDone(FPages);
    }
    TOutputResult Finish()
    {
        FWriter->Finish();
        Check();
        TOutputResult result;
        FStream->Commit(result);
        result.Pages = FPages;
        return result;
    }

private:
    // Stops at the first write that fails: a stream says why as it is closed; a file is left
    // unplaced, the old one kept.
    void Check() const
    {
        if (FWriter->Ok())
            return;
        if (FSink.Kind() != TOutputSink::TKind::File) {
            TOutputResult unused;
            FStream->Commit(unused);
        }
        Fail(CannotWriteMessage(FSink.Shown(FSink.Target().Path), FStream->Device().errorString()));
    }

    const TOutputSink& FSink;
    std::unique_ptr<TOutputSink::TStream> FStream;
    std::optional<THtmlWriter> FWriter;
    int FPages = 0;
};

} // namespace

TOutputResult THtmlOutput::WriteReport(TQuickRep& report, const TOutputSink& sink) const
{
    sink.CheckWritable(sink.Target().Path);
    THtmlOut out(sink, TitleOf(sink.Target(), report.ReportTitle()), report.PageSize());
    report.GeneratePages([&](const TRecordedPage& page) { out.Add(page); });
    return out.Finish();
}

TOutputResult THtmlOutput::WritePages(const TPageFile& file, const TOutputSink& sink) const
{
    sink.CheckWritable(sink.Target().Path);
    THtmlOut out(sink, TitleOf(sink.Target(), file.Title), file.PageSize);
    for (const TRecordedPage& page : file.Pages)
        out.Add(page);
    return out.Finish();
}
