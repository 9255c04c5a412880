// SPDX-License-Identifier: MIT
#include <Skewline/report/DBText.h>

#include <Skewline/report/QuickRep.h>

#include <QMetaEnum>

#include <cmath>
#include <limits>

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
    const TQuickRep* report = ParentReport();
    if (!report || !report->Generating())
        return Caption().isEmpty() ? FDataField : Caption();
    if (FPrintedSerial != report->PrintSerial()) {
        const QVariant value = FTotal == qrtNone ? report->FieldValue(FDataField) : TotalValue();
        FPrinted = report->FormatValue(value, FReadFormat).left(MaxCaption);
        FPrintedSerial = report->PrintSerial();
    }
    return FPrinted;
}

void TQRDBText::ResetTotal()
{
    FCount = 0;
    FNumbers = 0;
    FSum = 0;
    FIntegral = true;
    FMin = FMax = QVariant();
    FPrintedSerial = 0;
}

void TQRDBText::AddToTotal(const QVariant& value)
{
    if (value.isNull())
        return;
    FPrintedSerial = 0;
    ++FCount;
    bool number = false;
    const double v = value.toDouble(&number);
    if (!number || !std::isfinite(v))
        return;
    ++FNumbers;
    FSum += v;
    const int type = value.typeId();
    FIntegral = FIntegral && type != QMetaType::Double && type != QMetaType::Float && v == std::trunc(v);
    if (FMin.isNull() || v < FMin.toDouble())
        FMin = value;
    if (FMax.isNull() || v > FMax.toDouble())
        FMax = value;
}

QVariant TQRDBText::TotalValue() const
{
    switch (FTotal) {
    case qrtNone:
        break;
    case qrtCount:
        return QVariant(qlonglong(FCount));
    case qrtSum:
        if (FNumbers == 0)
            return {};
        if (!(std::fabs(FSum) <= std::numeric_limits<double>::max()))
            return QString::fromLatin1(TQuickRep::OutOfRangeText);
        return FIntegral && std::fabs(FSum) < 9e15L ? QVariant(qlonglong(FSum)) : QVariant(double(FSum));
    case qrtAverage: {
        if (FNumbers == 0)
            return {};
        const long double average = FSum / FNumbers;
        if (!(std::fabs(average) <= std::numeric_limits<double>::max()))
            return QString::fromLatin1(TQuickRep::OutOfRangeText);
        return QVariant(double(average));
    }
    case qrtMin:
        return FMin;
    case qrtMax:
        return FMax;
    }
    return {};
}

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
    const TQuickRep* report = ParentReport();
    if (!report || !report->Generating())
        return FText + u'(' + QString::fromLatin1(QMetaEnum::fromType<TQRSysDataType>().valueToKey(FData)) + u')';
    const QDateTime time = report->PrintTime();
    const QVariant value = [&]() -> QVariant {
        switch (FData) {
        case qrsTime:
            return time.time();
        case qrsDate:
            return time.date();
        case qrsDateTime:
            return time;
        case qrsPageNumber:
            return report->PageNumber();
        case qrsPageCount:
            return report->PageCount();
        case qrsReportTitle:
            return report->ReportTitle();
        case qrsDetailNo:
            return report->DetailNumber();
        }
        return {};
    }();
    return (FText + report->FormatValue(value, QString())).left(MaxCaption);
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
