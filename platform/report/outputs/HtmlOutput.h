// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/report/OutputUnit.h>

// Every page in one web page (see Html.h), written as the pages are made.
class THtmlOutput : public TOutputUnit {
public:
    QString Name() const override { return QStringLiteral("html"); }
    QStringList Extensions() const override { return { QStringLiteral("html"), QStringLiteral("htm") }; }
    QString Description() const override { return QStringLiteral("Web page"); }
    bool ManyPagesInOneFile() const override { return true; }
    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override;
    TOutputResult WritePages(const TPageFile& pages, const TOutputSink& sink) const override;
};
