// SPDX-License-Identifier: MIT
#pragma once

// What the data module, loaded by the first report that reads a database, gives the report
// engine: a query's records through Qt SQL. Kept out of the library, neither Qt SQL nor SQLite
// costs a program that prints no database report.

#include "../DataSet.h"

#include <memory>

extern "C" {
// Opens the query of `source` in its database into `cursor`; throws EReportError naming the
// database or the query and why.
using TOpenQueryFunction = void (*)(const TDataSource& source, std::unique_ptr<TRecordCursor>& cursor);
inline constexpr char OpenQueryName[] = "SkewlineOpenQuery";
}
