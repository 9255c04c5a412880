// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// How values print: number patterns, dates and times (ISO 8601 texts among them) and locales.
/// Knows nothing of reports, so that any output that shows a value shows it the same way.

#include <Skewline/PlatformExport.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

/// A format of TQRDBText::Format, read once so that printing a value does not read it again: a
/// number pattern's parts, or else a date and time format.
struct SKEWLINE_PLATFORM_EXPORT TValueFormat {
    /// Reads format; see TQRDBText::Format for what it may say.
    static TValueFormat Read(const QString& format);

    QString Text; ///< the format as written
    bool Number = false; ///< a number pattern; otherwise Text is a date and time format, or empty
    QString Prefix; ///< a number pattern's text before its digits
    QString Suffix; ///< a number pattern's text after its digits
    int Decimals = 0; ///< the digits after the decimal point
    int OptionalDecimals = 0; ///< of Decimals, those shown only when needed ('#')
    bool Grouped = false; ///< thousands separators in the integer part
};

/// A date and time as an ISO 8601 text gives it, with a space or a T between them: in the zone or
/// offset the text names, or else the wall-clock time it shows, in UTC. Invalid for any other text.
SKEWLINE_PLATFORM_EXPORT QDateTime IsoDateTime(const QString& text);

/// Whether a value is a number (any of Qt's integer or floating types): what a number pattern
/// formats, a total adds up and a spreadsheet stores as a number.
SKEWLINE_PLATFORM_EXPORT bool IsNumberValue(const QVariant& value);

/// Values as text in one locale, by TValueFormat: what a report prints for a field, a total or
/// its own data. Made once for many values, since a locale is costly to make.
class SKEWLINE_PLATFORM_EXPORT TValueFormatter {
public:
    /// What Format() prints for a value no format can show: a number past a double's range, a
    /// date or time outside what Qt can hold, and a total past a double's range.
    static constexpr char OutOfRangeText[] = "out of range";

    /// Numbers and dates as the C locale writes them, dates and times in ISO 8601 form.
    TValueFormatter();
    /// Numbers and dates in locale, such as "de_DE", dates and times without a format in its short
    /// form; empty is the default formatter's. Known() says whether the system knows it.
    explicit TValueFormatter(const QString& locale);

    /// False for a named locale the system does not know (Qt then falls back to the C locale).
    bool Known() const { return FKnown; }
    /// The locale values print in.
    const QLocale& Locale() const { return FLocale; }

    /// value as text by format: see TQRDBText::Format. Empty for NULL.
    QString Format(const QVariant& value, const TValueFormat& format) const;
    /// Format() by a format not read before.
    QString Format(const QVariant& value, const QString& format) const { return Format(value, TValueFormat::Read(format)); }

private:
    QString Number(long double value, const TValueFormat& format) const;
    QString FormatAfresh(const QVariant& value, const TValueFormat& format) const;

    QLocale FLocale = QLocale::c();
    bool FNamed = false;
    bool FKnown = true;
    QLocale FGrouped = QLocale::c();
    QLocale FUngrouped = QLocale::c();
    QString FPoint = QStringLiteral(".");
    // Texts read as dates and times by a pattern, as printed lately: a report's dates recur.
    mutable QHash<std::pair<QString, QString>, QString> FDates;
};
