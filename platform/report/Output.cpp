// SPDX-License-Identifier: MIT
#include <Skewline/report/Output.h>

#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/Reproducible.h>

namespace {

// Passes each writing call to the unit registered for the target's format, together with a sink
// made from the target. Calls for dates and reproducible PDFs run through Reproducibly(), which
// rethrows EReproducibleError as EOutputError with the same message and lets other exceptions pass
// unchanged.
template <class TDo> auto Reproducibly(TDo&& work)
{
    try {
        return work();
    } catch (const EReproducibleError& error) {
        throw EOutputError(error.what());
    }
}

} // namespace

namespace Output {

bool IsStandardOutput(const QString& path)
{
    // Only the exact path counts, so "./-" names an ordinary file.
    return path == QLatin1String(StandardOutput);
}

std::optional<qint64> SourceDateEpoch()
{
    return Reproducibly([] { return Reproducible::SourceDateEpoch(); });
}

QDateTime Now()
{
    return Reproducibly([] { return Reproducible::Now(); });
}

void MakeProcessReproducible()
{
    Reproducible::MakeProcessReproducible();
}

} // namespace Output

QByteArray ReproduciblePdf(const QByteArray& pdf)
{
    return Reproducibly([&] { return Reproducible::ReproduciblePdf(pdf); });
}

TOutputResult WriteReport(TQuickRep& report, const TOutputTarget& target)
{
    // The unit is looked up first, so if that throws, no sink is made for the target.
    const auto unit = Output::UnitOf(target.Format);
    const TOutputSink sink(target);
    return unit->WriteReport(report, sink);
}

TOutputResult WritePages(const TPageFile& pages, const TOutputTarget& target)
{
    const auto unit = Output::UnitOf(target.Format);
    const TOutputSink sink(target);
    return unit->WritePages(pages, sink);
}

TOutputResult WriteDrawing(QSize size, const QString& title, const std::function<void(QPaintDevice&)>& paint,
    const TOutputTarget& target)
{
    const auto unit = Output::UnitOf(target.Format);
    const TOutputSink sink(target);
    return unit->WriteDrawing(size, title, paint, sink);
}
