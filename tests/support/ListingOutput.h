// SPDX-License-Identifier: MIT
#pragma once

// An output format of a program's own, registered as any program would register one: a text
// listing of each page's texts, "Page N" and then each text drawn on it, one a line.

#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>

class TListingOutput : public TOutputUnit {
public:
    QString Name() const override { return QStringLiteral("listing"); }
    QStringList Extensions() const override { return { QStringLiteral("txt"), QStringLiteral("lst") }; }
    QString Description() const override { return QStringLiteral("Text listing"); }
    bool ManyPagesInOneFile() const override { return true; }

    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override
    {
        QByteArray text;
        int pages = 0;
        report.GeneratePages([&](const TRecordedPage& page) { text += Listed(page, ++pages); });
        return Written(sink, text, pages);
    }
    TOutputResult WritePages(const TPageFile& file, const TOutputSink& sink) const override
    {
        QByteArray text;
        int pages = 0;
        for (const TRecordedPage& page : file.Pages)
            text += Listed(page, ++pages);
        return Written(sink, text, pages);
    }

    // The listing of one page.
    static QByteArray Listed(const TRecordedPage& page, int number)
    {
        QByteArray text = "Page " + QByteArray::number(number) + '\n';
        for (const TDrawOp& op : page.Ops())
            if (op.Kind == TDrawOp::TKind::Text)
                text += op.Text.toUtf8() + '\n';
        return text;
    }

private:
    static TOutputResult Written(const TOutputSink& sink, const QByteArray& text, int pages)
    {
        TOutputResult result;
        sink.Write(sink.Target().Path, text, result);
        result.Pages = pages;
        return result;
    }
};
