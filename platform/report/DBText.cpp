// SPDX-License-Identifier: MIT
#include <Skewline/report/DBText.h>

#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>

#include <QMetaEnum>


using namespace Platform;

TQRDBText::TQRDBText(QWidget* parent)
    : TQRLabel(parent)
{
}

void TQRDBText::SetDataField(const QString& field)
{
    FDataField = field;
    FPrintedSerial = 0;
    FormatLines();
    Invalidate();
}

void TQRDBText::SetFormat(const QString& format)
{
    FFormat = format;
    // Parsed once here, so that PrintText can format each record without reading the pattern
    // again.
    FReadFormat = TValueFormat::Read(format);
    FPrintedSerial = 0;
    Invalidate();
}

void TQRDBText::SetTotal(TQRTotal total)
{
    FTotal = total;
    FPrintedSerial = 0;
    Invalidate();
}

QString TQRDBText::PrintText() const
{
    const TQRRun* run = Run();
    if (!run)
        return Caption().isEmpty() ? FDataField : Caption();
    // Repeated calls within one print get the same text without asking the run again; a setter's
    // zero forces a fresh one.
    if (FPrintedSerial != run->PrintSerial()) {
        const QVariant value = FTotal == qrtNone ? run->FieldValue(FDataField) : run->TotalValue(*this);
        FPrinted = run->FormatValue(value, FReadFormat).left(MaxCaption);
        FPrintedSerial = run->PrintSerial();
    }
    return FPrinted;
}

QVariant TQRDBText::TotalValue() const { return Run() ? Run()->TotalValue(*this) : QVariant(); }

TPublishedList TQRDBText::Published() const
{
    TPublishedList list = TQRLabel::Published();
    list.insert(list.end(),
        {
            { "DataField", TStoreRule::WhenNotEmpty },
            { "Format", TStoreRule::WhenNotEmpty },
            { "Total", TStoreRule::WhenNonZero },
        });
    return list;
}

TQRSysData::TQRSysData(QWidget* parent)
    : TQRLabel(parent)
{
}

void TQRSysData::SetData(TQRSysDataType data)
{
    FData = data;
    FormatLines();
    Invalidate();
}

void TQRSysData::SetText(const QString& text)
{
    FText = text.left(MaxCaption);
    FormatLines();
    Invalidate();
}

QString TQRSysData::PrintText() const
{
    const TQRRun* run = Run();
    // With "Page " as Text and qrsPageNumber as Data this gives "Page (qrsPageNumber)".
    if (!run)
        return FText + u'(' + QString::fromLatin1(QMetaEnum::fromType<TQRSysDataType>().valueToKey(FData)) + u')';
    const QDateTime time = run->PrintTime();
    const QVariant value = [&]() -> QVariant {
        switch (FData) {
        case qrsTime:
            return time.time();
        case qrsDate:
            return time.date();
        case qrsDateTime:
            return time;
        case qrsPageNumber:
            return run->PageNumber();
        case qrsPageCount:
            return run->PageCount();
        case qrsReportTitle:
            return run->Report().ReportTitle();
        case qrsDetailNo:
            return run->DetailNumber();
        }
        return {};
    }();
    // The cut falls on prefix and value together, so a long Text leaves less room for the value.
    return (FText + run->FormatValue(value, TValueFormat())).left(MaxCaption);
}

TPublishedList TQRSysData::Published() const
{
    TPublishedList list = TQRLabel::Published();
    list.insert(list.end(),
        {
            { "Data", TStoreRule::Always },
            { "Text", TStoreRule::WhenNotEmpty },
        });
    return list;
}
