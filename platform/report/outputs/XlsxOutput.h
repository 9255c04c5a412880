// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/report/OutputUnit.h>

// A report as an XLSX workbook: one sheet made from the report's run, not from its pages.
class TXlsxOutput : public TOutputUnit {
public:
    QString Name() const override { return QStringLiteral("xlsx"); }
    QStringList Extensions() const override { return { QStringLiteral("xlsx") }; }
    QString Description() const override { return QStringLiteral("Excel workbook"); }
    bool ManyPagesInOneFile() const override { return true; }
    // Recorded pages hold drawing, not the bands, records and fields a sheet is made of.
    bool TakesPages() const override { return false; }
    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override;
};
