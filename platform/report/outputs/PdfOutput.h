// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/report/OutputUnit.h>

// A PDF, printed by the report again at the target's resolution as a printer prints it, text as
// text; into a file, through the printer's safe write; into a stream, as it is made.
class TPdfOutput : public TOutputUnit {
public:
    QString Name() const override { return QStringLiteral("pdf"); }
    QStringList Extensions() const override { return { QStringLiteral("pdf") }; }
    QString Description() const override { return QStringLiteral("PDF"); }
    std::optional<int> DefaultDpi() const override { return Output::PdfDpi; }
    bool ManyPagesInOneFile() const override { return true; }
    bool WritesRecordedPages() const override { return false; }
    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override;
    TOutputResult WritePages(const TPageFile& pages, const TOutputSink& sink) const override;
};
