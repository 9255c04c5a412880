// SPDX-License-Identifier: MIT
#pragma once

// The path rules a batch's places keep, which a job's rendering applies too (a layout's own
// database inside the layout's folder).

#include <QString>

namespace JobPaths {

// Whether `name` is a database server's URL rather than a file.
bool IsServerUrl(const QString& name);

// `name` (relative to `root`, or absolute) as a path inside the canonical folder `root` with no
// link leading out; throws EJobUsage naming `key` and the folder (`what`) otherwise.
QString InsideFolder(const QString& root, const QString& name, const QString& key, const QString& what);

} // namespace JobPaths
