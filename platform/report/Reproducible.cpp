// SPDX-License-Identifier: MIT
#include <Skewline/report/Reproducible.h>

#include "outputs/FormatsModule.h"

#include <QHashSeed>

namespace Reproducible {

// Gives no value when the variable is unset, and throws when it is set but unusable, so a mistyped
// moment does not quietly become the clock's time.
std::optional<qint64> SourceDateEpoch()
{
    if (!qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        return std::nullopt;
    const QByteArray text = qgetenv("SOURCE_DATE_EPOCH");
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    constexpr qint64 LastSecond = 253402300799; // 9999-12-31 23:59:59 UTC
    // The comparison with the trimmed text refuses a number with white space around it, whatever
    // the conversion makes of it.
    if (!ok || seconds < 0 || seconds > LastSecond || text.trimmed() != text)
        throw EReproducibleError(
            QStringLiteral("SOURCE_DATE_EPOCH is \"%1\": it takes whole seconds since 1970, 0 to %2")
                .arg(QString::fromLocal8Bit(text.left(40)))
                .arg(LastSecond)
                .toStdString());
    return seconds;
}

QDateTime Now()
{
    if (const auto epoch = SourceDateEpoch())
        return QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC);
    return QDateTime::currentDateTime();
}

void MakeProcessReproducible()
{
    // Only asks whether the variable is set; a bad value is left for SourceDateEpoch() to throw
    // on.
    if (qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH"))
        QHashSeed::setDeterministicGlobalSeed();
}

QByteArray ReproduciblePdf(const QByteArray& pdf)
{
    const auto epoch = SourceDateEpoch();
    if (!epoch)
        return pdf;
    // A PDF date in UTC: 86400 seconds give D:19700102000000Z.
    const QByteArray date = "D:"
        + QDateTime::fromSecsSinceEpoch(*epoch, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + 'Z';
    const auto rewrite = FormatsFunction<TRewritePdfFunction, EReproducibleError>(
        RewritePdfName, "A PDF with the dates of SOURCE_DATE_EPOCH");
    QByteArray out;
    QString error;
    // A failed rewrite throws instead of returning the PDF with the dates it came with.
    if (!rewrite(pdf, date, out, error))
        throw EReproducibleError(
            QStringLiteral("the PDF's dates could not be set: %1").arg(error).toStdString());
    return out;
}

} // namespace Reproducible
