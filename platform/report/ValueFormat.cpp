// SPDX-License-Identifier: MIT
#include <Skewline/report/ValueFormat.h>

#include <algorithm>
#include <cmath>

namespace {

// A number no pattern can show, as PostgreSQL writes it; empty for a finite one.
QString NonFinite(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    return {};
}

// A date as ISO 8601 writes it, for any year: Qt writes years 0 to 9999 only. A date before year 1
// keeps its era as its database writes it (Qt counts 1 BC as year -1).
QString IsoDate(const QDate& date, bool era = true)
{
    const QString text = QStringLiteral("%1-%2-%3")
                             .arg(std::abs(date.year()), 4, 10, QChar(u'0'))
                             .arg(date.month(), 2, 10, QChar(u'0'))
                             .arg(date.day(), 2, 10, QChar(u'0'));
    return era && date.year() < 0 ? text + QStringLiteral(" BC") : text;
}

} // namespace

TValueFormat TValueFormat::Read(const QString& format)
{
    // A number pattern: text before, digits with separators (an optional point and digits after
    // it), text after; neither text holds a digit sign.
    TValueFormat read;
    read.Text = format;
    const auto digit = [&](qsizetype i) { return i < format.size() && (format[i] == u'#' || format[i] == u'0'); };
    qsizetype i = 0;
    while (i < format.size() && !digit(i))
        ++i;
    if (i == format.size())
        return read;
    const qsizetype first = i;
    while (digit(i) || (i < format.size() && format[i] == u','))
        ++i;
    const bool grouped = format.sliced(first, i - first).contains(u',');
    int decimals = 0;
    int optional = 0;
    if (i < format.size() && format[i] == u'.' && digit(i + 1)) {
        for (++i; digit(i); ++i) {
            ++decimals;
            optional += format[i] == u'#';
        }
    }
    for (qsizetype j = i; j < format.size(); ++j)
        if (digit(j))
            return read;
    read.Number = true;
    read.Prefix = format.left(first);
    read.Suffix = format.sliced(i);
    read.Decimals = decimals;
    read.OptionalDecimals = optional;
    read.Grouped = grouped;
    return read;
}

// A text without a zone is read as the wall-clock time it shows, in UTC: read in the local zone,
// each value cost a look at the system's zone file, and a time in a daylight-saving gap came out an
// hour on.
bool IsNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QDateTime IsoDateTime(const QString& text)
{
    if (text.size() <= 10 || (text[10] != u'T' && text[10] != u' '))
        return {};
    const QStringView rest = QStringView(text).mid(11);
    const bool zoned = rest.endsWith(u'Z') || rest.contains(u'+') || rest.contains(u'-');
    if (zoned)
        return QDateTime::fromString(text, Qt::ISODate);
    const QDate date = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
    const QTime time = QTime::fromString(rest.toString(), Qt::ISODateWithMs);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

TValueFormatter::TValueFormatter()
{
    // Number patterns print with and without thousands separators: both made once, not once a value.
    FGrouped.setNumberOptions(QLocale::DefaultNumberOptions);
    FUngrouped.setNumberOptions(QLocale::OmitGroupSeparator);
}

TValueFormatter::TValueFormatter(const QString& locale)
    : TValueFormatter()
{
    if (locale.isEmpty())
        return;
    FLocale = QLocale(locale);
    FNamed = true;
    FKnown = !(FLocale.name() == QLatin1String("C") && locale != QLatin1String("C"));
    FGrouped = FLocale;
    FUngrouped = FLocale;
    FGrouped.setNumberOptions(QLocale::DefaultNumberOptions);
    FUngrouped.setNumberOptions(QLocale::OmitGroupSeparator);
    FPoint = FLocale.decimalPoint();
}

QString TValueFormatter::Number(long double value, const TValueFormat& format) const
{
    QString text = (format.Grouped ? FGrouped : FUngrouped).toString(double(std::fabs(value)), 'f', format.Decimals);
    if (format.Decimals > 0) {
        // Digits shown only when needed drop trailing zeros down to the fixed ones.
        for (int i = 0; i < format.OptionalDecimals && text.endsWith(u'0'); ++i)
            text.chop(1);
        if (text.endsWith(FPoint))
            text.chop(FPoint.size());
    }
    // A value that rounds to zero prints without its sign.
    const bool negative
        = value < 0 && std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch >= u'1' && ch <= u'9'; });
    if (!negative && format.Prefix.isEmpty() && format.Suffix.isEmpty())
        return text;
    return (negative ? QStringLiteral("-") : QString()) + format.Prefix + text + format.Suffix;
}

QString TValueFormatter::Format(const QVariant& value, const TValueFormat& valueFormat) const
{
    // What a text prints as by a pattern follows from the two alone, the locale being the
    // formatter's: parsing it and laying the pattern out again is the costly part. Only texts a
    // date or time could be are kept, so that the kept ones stay small.
    if (!valueFormat.Number && !valueFormat.Text.isEmpty() && value.typeId() == QMetaType::QString
        && value.toString().size() <= 64) {
        std::pair<QString, QString> key { value.toString(), valueFormat.Text };
        if (const auto it = FDates.constFind(key); it != FDates.cend())
            return *it;
        QString text = FormatAfresh(value, valueFormat);
        if (FDates.size() >= 4096)
            FDates.clear();
        FDates.insert(std::move(key), text);
        return text;
    }
    return FormatAfresh(value, valueFormat);
}

QString TValueFormatter::FormatAfresh(const QVariant& value, const TValueFormat& valueFormat) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale& locale = FLocale;
    const bool named = FNamed;
    if (valueFormat.Number) {
        bool ok = IsNumberValue(value);
        const long double v = ok ? value.toDouble() : QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (ok && !std::isfinite(v))
            return NonFinite(v);
        if (!ok)
            return value.toString();
        return Number(v, valueFormat);
    }
    const QString& format = valueFormat.Text;
    // Dates and times: as they are typed, or as an ISO 8601 text reads.
    QVariant when = value;
    if (value.typeId() == QMetaType::QString && !format.isEmpty()) {
        const QString text = value.toString().trimmed();
        if (const QDateTime dt = IsoDateTime(text); dt.isValid())
            when = dt;
        else if (const QDate d = QDate::fromString(text, Qt::ISODate); d.isValid())
            when = d;
        else if (const QTime t = QTime::fromString(text, Qt::ISODate); t.isValid())
            when = t;
    }
    // A date or time no text can show: past what Qt holds, or made invalid.
    const bool invalid = (when.typeId() == QMetaType::QDate && !when.toDate().isValid())
        || (when.typeId() == QMetaType::QTime && !when.toTime().isValid())
        || (when.typeId() == QMetaType::QDateTime && !when.toDateTime().isValid());
    if (invalid)
        return QString::fromLatin1(OutOfRangeText);
    if (format.isEmpty() && !named && when.typeId() == QMetaType::QDate)
        return IsoDate(when.toDate());
    if (format.isEmpty() && !named && when.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = when.toDateTime();
        return IsoDate(dt.date(), false) + u' ' + dt.time().toString(QStringLiteral("hh:mm:ss"))
            + (dt.date().year() < 0 ? QStringLiteral(" BC") : QString());
    }
    switch (when.typeId()) {
    case QMetaType::QDate:
        return format.isEmpty() ? (named ? locale.toString(when.toDate(), QLocale::ShortFormat) : when.toDate().toString(Qt::ISODate))
                                : locale.toString(when.toDate(), format);
    case QMetaType::QTime:
        return format.isEmpty() ? (named ? locale.toString(when.toTime(), QLocale::ShortFormat) : when.toTime().toString(Qt::ISODate))
                                : locale.toString(when.toTime(), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? (named ? locale.toString(when.toDateTime(), QLocale::ShortFormat)
                                         : when.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                                : locale.toString(when.toDateTime(), format);
    default:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(value.toDouble()))
            return NonFinite(value.toDouble());
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return IsNumberValue(value) ? locale.toString(value.toLongLong()) : value.toString();
    }
}
