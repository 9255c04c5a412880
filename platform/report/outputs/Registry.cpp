// SPDX-License-Identifier: MIT
// The registry of output formats, and what every unit has in common.

#include <Skewline/report/OutputUnit.h>

#include "DrawnPagesOutput.h"
#include "HtmlOutput.h"
#include "PdfOutput.h"
#include "SavedPagesOutput.h"
#include "XlsxOutput.h"

#include <QMutex>

namespace {

// Keeps the program's output formats, finds them by name or file extension, and gives TOutputUnit
// its default behaviour. One TRegistry, made at first use with the built-in units, takes further
// ones through RegisterFormat. Add refuses a name or extension already taken, so a lookup matches
// one unit at most. Lookups walk a copy of the list, so the lock is not held while they call the
// units. UnitOf throws when nothing matches, while FormatNamed and FormatOfPath return nullopt.
[[noreturn]] void Fail(const QString& message)
{
    throw EOutputError(message.toStdString());
}

class TRegistry {
public:
    // The order here is the order in which Formats() and FormatNames() list them.
    TRegistry()
    {
        // The formats every program has; a new one is one line here.
        Add(std::make_shared<TPdfOutput>());
        Add(std::make_shared<TPngOutput>());
        Add(std::make_shared<TSvgOutput>());
        Add(std::make_shared<TSavedPagesOutput>());
        Add(std::make_shared<THtmlOutput>());
        Add(std::make_shared<TXlsxOutput>());
    }

    void Add(std::shared_ptr<const TOutputUnit> unit)
    {
        if (!unit)
            Fail(QStringLiteral("no output format to register"));
        const QString name = unit->Name();
        // Lookups lower the name they are given and compare exactly, so a unit named "Png" could
        // not be found.
        if (name.isEmpty() || name != name.toLower() || unit->Extensions().isEmpty())
            Fail(QStringLiteral(
                "an output format needs a name in lower case and a file name extension, not \"%1\"")
                     .arg(name));
        // Held from the search to the append, so two threads cannot both register one name. The
        // mutex is not recursive: a unit's Name() and Extensions() must not call the registry.
        const QMutexLocker lock(&FLock);
        for (const auto& known : FUnits) {
            if (known->Name() == name)
                Fail(QStringLiteral("the output format \"%1\" is registered already").arg(name));
            for (const QString& extension : unit->Extensions())
                if (known->Extensions().contains(extension, Qt::CaseInsensitive))
                    Fail(QStringLiteral("the extension .%1 of \"%2\" is \"%3\"'s already")
                             .arg(extension, name, known->Name()));
        }
        // Reached only when every check has passed, so a refused unit leaves the list as it was.
        FUnits.append(std::move(unit));
    }

    QList<std::shared_ptr<const TOutputUnit>> Units() const
    {
        // The copy shares ownership of the units and does not change when a format is registered
        // later.
        const QMutexLocker lock(&FLock);
        return FUnits;
    }

private:
    mutable QMutex FLock;
    QList<std::shared_ptr<const TOutputUnit>> FUnits;
};

TRegistry& Registry()
{
    // Made at the first call, which C++ guards against racing threads, so a format can be
    // registered even while other static objects are being set up.
    static TRegistry registry;
    return registry;
}

QString Upper(const TOutputUnit& unit)
{
    return unit.Name().toUpper();
}

} // namespace

// These hold only names; UnitOf looks for the unit when asked, so making them does not touch the
// registry.
const TOutputFormat TOutputFormat::Pdf { QStringLiteral("pdf") };
const TOutputFormat TOutputFormat::Png { QStringLiteral("png") };
const TOutputFormat TOutputFormat::Svg { QStringLiteral("svg") };
const TOutputFormat TOutputFormat::Pages { QStringLiteral("qrp") };

TOutputFormat::TOutputFormat(const QString& name)
    : FName(name.toLower())
{
}

TOutputUnit::~TOutputUnit() = default;

// A unit overrides the writes it supports; those it leaves to the base fail with a message for the
// user.
TOutputResult TOutputUnit::WriteReport(TQuickRep&, const TOutputSink&) const
{
    Fail(QStringLiteral("a report is not written as %1").arg(Upper(*this)));
}

TOutputResult TOutputUnit::WritePages(const TPageFile&, const TOutputSink&) const
{
    Fail(QStringLiteral("%1 is written from a report as it runs, not from pages made before")
             .arg(Upper(*this)));
}

TOutputResult TOutputUnit::WriteDrawing(
    QSize, const QString&, const std::function<void(QPaintDevice&)>&, const TOutputSink&) const
{
    // The list is built from the registry at the time of the call, so a format registered later
    // that takes drawings is named too.
    Fail(QStringLiteral("a drawing is written as %1, not as %2")
             .arg(Output::FormatNames([](const TOutputUnit& unit) { return unit.TakesDrawing(); }, QStringLiteral("or"), true),
                 Upper(*this)));
}

int TOutputUnit::DpiOf(const TOutputTarget& target) const
{
    // The target's resolution goes before the unit's default, and that before 96. A target's
    // explicit 0 is not replaced by the default but refused below.
    const int dpi = target.Dpi.value_or(DefaultDpi().value_or(96));
    if (dpi < 1 || dpi > Output::LargestDeviceDpi)
        Fail(QStringLiteral("a resolution of %1 dpi, and pages are made at 1 to %2 dpi")
                 .arg(dpi)
                 .arg(Output::LargestDeviceDpi));
    return dpi;
}

QString TOutputUnit::DialogFilter() const
{
    QStringList patterns;
    for (const QString& extension : Extensions())
        patterns.append(QStringLiteral("*.") + extension);
    // For the web page unit this gives "Web page (*.html *.htm)".
    return QStringLiteral("%1 (%2)").arg(Description(), patterns.join(u' '));
}

namespace Output {

void RegisterFormat(std::shared_ptr<const TOutputUnit> unit)
{
    Registry().Add(std::move(unit));
}

QList<std::shared_ptr<const TOutputUnit>> Formats()
{
    return Registry().Units();
}

std::shared_ptr<const TOutputUnit> UnitOf(const TOutputFormat& format)
{
    for (const auto& unit : Formats())
        if (unit->Name() == format.Name())
            return unit;
    Fail(QStringLiteral("no output format is registered as \"%1\"").arg(format.Name()));
}

// An empty `takes` lets every format through. With `last` as "or", three names read "pdf, png or
// svg".
QString FormatNames(const std::function<bool(const TOutputUnit&)>& takes, const QString& last, bool upper)
{
    QStringList names;
    for (const auto& unit : Formats())
        if (!takes || takes(*unit))
            names.append(upper ? unit->Name().toUpper() : unit->Name());
    // One name stands alone without `last`, and none gives an empty string.
    if (names.size() < 2)
        return names.join(QString());
    const QString tail = names.takeLast();
    return names.join(QStringLiteral(", ")) + u' ' + last + u' ' + tail;
}

std::optional<TOutputFormat> FormatNamed(const QString& name)
{
    const QString n = name.toLower();
    for (const auto& unit : Formats())
        if (unit->Name() == n)
            return unit->Format();
    return std::nullopt;
}

std::optional<TOutputFormat> FormatOfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A slash after the last dot means the dot is in a folder's name: "out.d/report" has no
    // extension.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return std::nullopt;
    const QString extension = path.mid(dot + 1);
    for (const auto& unit : Formats())
        if (unit->Extensions().contains(extension, Qt::CaseInsensitive))
            return unit->Format();
    return std::nullopt;
}

QString FormatName(const TOutputFormat& format)
{
    return format.Name();
}

} // namespace Output
