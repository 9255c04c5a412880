// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The same input gives the same bytes: what SOURCE_DATE_EPOCH fixes, for the printer and every
/// output alike (the moment a report shows and records, a PDF's dates, what else varies from
/// process to process). Neither the printer nor the outputs decide it; both ask here.

#include <Skewline/PlatformExport.h>

#include <QByteArray>
#include <QDateTime>

#include <optional>
#include <stdexcept>

/// SOURCE_DATE_EPOCH set to something that is not a moment, or a PDF whose dates could not be set.
class SKEWLINE_PLATFORM_EXPORT EReproducibleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Reproducible {

/// The seconds since 1970 that SOURCE_DATE_EPOCH sets, if it is set; throws EReproducibleError
/// when it is set to something else than a whole number of seconds from 0 to 253402300799 (year 9999).
SKEWLINE_PLATFORM_EXPORT std::optional<qint64> SourceDateEpoch();
/// "Now" for anything an output shows or records: the moment SOURCE_DATE_EPOCH names when it is
/// set, in UTC, and the clock's time otherwise.
SKEWLINE_PLATFORM_EXPORT QDateTime Now();
/// Call first in main, before Qt is started: with SOURCE_DATE_EPOCH set, makes fixed what else
/// varies from process to process (Qt's hash seed, which orders a PDF's font objects).
SKEWLINE_PLATFORM_EXPORT void MakeProcessReproducible();

/// With SOURCE_DATE_EPOCH set, rewrites a complete PDF so that its dates are that moment and its
/// identifier comes from its content (through qpdf, in the formats module); otherwise returns it
/// as it is. Throws EReproducibleError.
SKEWLINE_PLATFORM_EXPORT QByteArray ReproduciblePdf(const QByteArray& pdf);

} // namespace Reproducible
