// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/report/OutputUnit.h>

// The pages file the preview saves and loads, written page by page as the pages are made.
class TSavedPagesOutput : public TOutputUnit {
public:
    QString Name() const override { return QStringLiteral("qrp"); }
    QStringList Extensions() const override { return { QStringLiteral("qrp") }; }
    QString Description() const override { return QStringLiteral("Report pages"); }
    bool ManyPagesInOneFile() const override { return true; }
    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override;
    TOutputResult WritePages(const TPageFile& pages, const TOutputSink& sink) const override;
};
