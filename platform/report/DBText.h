// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Labels that print fields and system data of a report.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include <QVariant>

/**
 * A report label that prints a field of the current record, or a total of it.
 *
 * Format shapes numbers and dates; empty prints the value as it is, numbers and dates in the
 * report's locale (the C locale unless the report names one: dates as 2024-03-01, times as
 * 14:05:00). A number format is a pattern of 0 (a digit always shown), # (a digit shown when
 * needed) and the separators , (thousands, in the integer part) and . (the decimal point), with
 * any text before and after it: "0.00", "#,##0.0", "$#,##0.00", "0 kg". Any other format is a date
 * and time format of Qt's (QLocale::toString): "dd.MM.yyyy", "d MMM yyyy hh:mm"; a text value in
 * ISO 8601 form is read as a date or time for it. NULL prints nothing. A printed text is cut at
 * MaxCaption characters. Values no format can show print a text of their own: infinities as
 * Infinity and -Infinity, not-a-number as NaN, a date before year 1 with its era (4713-01-01 BC),
 * and TQuickRep::OutOfRangeText for a number past a double's range, a date or time the report
 * cannot hold, and a total past a double's range.
 *
 * Total makes the label print a total of its field instead of its value: over the records of the
 * group whose FooterBand holds the label, or over every record of the report anywhere else (the
 * summary band, typically). Count counts the values that are not NULL; sum, average, minimum and
 * maximum take the values that are numbers.
 */
class SKEWLINE_PLATFORM_EXPORT TQRDBText : public TQRLabel {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/DBText.h>")
    Q_CLASSINFO("TextLimits", "Format=255")
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(Platform::TQRTotal Total READ Total WRITE SetTotal)

public:
    /// A data-aware label in a band.
    explicit TQRDBText(QWidget* parent = nullptr);

    /// The field printed, by its name in the report's data set.
    QString DataField() const { return FDataField; }
    /// Sets the field printed.
    void SetDataField(const QString& field);
    /// The longest Format: a layout with a longer one is refused as it loads, and a report whose
    /// label has one set in code before it prints (a printed text is cut at MaxCaption anyway).
    static constexpr int MaxFormat = 255;
    /// How numbers and dates print; see the class's description.
    QString Format() const { return FFormat; }
    /// Sets how numbers and dates print.
    void SetFormat(const QString& format);
    /// What is printed: the field's value (qrtNone) or a total of it.
    Platform::TQRTotal Total() const { return FTotal; }
    /// Sets what is printed.
    void SetTotal(Platform::TQRTotal total);

    /// The text the label prints now: while the report generates, the current record's value or
    /// the total so far; otherwise the field's name, as the designer shows it.
    QString PrintText() const;
    QStringList SourceLines() const override { return { PrintText() }; }

    /// The total so far, from the run the label prints within; null where there is none (a sum
    /// of no numbers, or outside a run), and TQuickRep::OutOfRangeText for a sum or an average
    /// past a double's range.
    QVariant TotalValue() const;

    TPublishedList Published() const override;

private:
    QString FDataField;
    QString FFormat;
    TValueFormat FReadFormat;
    // The text printed for the current record, kept while the report's print serial stays at
    // FPrintedSerial (0: none kept).
    mutable QString FPrinted;
    mutable quint64 FPrintedSerial = 0;
    Platform::TQRTotal FTotal = Platform::qrtNone;
};

/// A report label that prints what the report knows of itself: the page number, the number of
/// pages, the date or time it prints at, its title or the number of the record; after Text.
class SKEWLINE_PLATFORM_EXPORT TQRSysData : public TQRLabel {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/DBText.h>")
    Q_PROPERTY(Platform::TQRSysDataType Data READ Data WRITE SetData)
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    /// A system-data label in a band.
    explicit TQRSysData(QWidget* parent = nullptr);

    /// What is printed after Text.
    Platform::TQRSysDataType Data() const { return FData; }
    /// Sets what is printed after Text.
    void SetData(Platform::TQRSysDataType data);
    /// The text printed before the value, such as "Page ".
    QString Text() const { return FText; }
    /// Sets the text printed before the value.
    void SetText(const QString& text);

    /// Text and the value, while the report generates; otherwise Text and the value's name.
    QString PrintText() const;
    QStringList SourceLines() const override { return { PrintText() }; }

    TPublishedList Published() const override;

private:
    Platform::TQRSysDataType FData = Platform::qrsTime;
    QString FText;
};
