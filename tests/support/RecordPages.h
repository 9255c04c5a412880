// SPDX-License-Identifier: MIT
#pragma once

// A report of one record a page, for tests and benchmarks of long reports: the data costs no
// memory of its own, so the pages are all that grows.

#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>

#include <QAbstractTableModel>

// The numbers 1 to `rows` in a field "id", made as they are asked for.
class TNumbers : public QAbstractTableModel {
public:
    explicit TNumbers(int rows)
        : FRows(rows)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("id")) : QVariant();
    }

private:
    int FRows;
};

// A page of 40 x 20 mm with 2 mm margins, and a detail band too tall for two on a page: one
// record a page, its number printed.
struct TRecordPages {
    TNumbers Numbers;
    TQuickRep Report;

    explicit TRecordPages(int pages)
        : Numbers(pages)
    {
        Report.Page().Values = { 20, 200, 20, 400, 20, 20, 0 };
        Report.SetBounds(0, 0, 151, 76);
        Report.SetDataSet(&Numbers);
        auto* detail = new TQRBand(&Report);
        detail->SetBandType(Platform::rbDetail);
        detail->SetBounds(8, 0, 130, 40);
        auto* number = new TQRDBText(detail);
        number->SetAutoSize(false);
        number->SetBounds(4, 4, 100, 16);
        number->SetDataField(QStringLiteral("id"));
    }
};
