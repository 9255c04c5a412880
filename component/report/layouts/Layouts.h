// SPDX-License-Identifier: MIT
#pragma once

// What the layouts module gives a report's job: stored report layouts loaded into a form. Kept in
// a module that only a report's job loads, a label's job never loads Qt UiTools and the form loader.

#include <QByteArray>
#include <QString>

class QWidget;

extern "C" {
// Loads the layout at `path`, or, when `data` is not null, the layout in it (named `path` in
// messages, naming files in `folder`), into a new form that the caller owns; null, with the
// reason in `error`, when the layout is refused.
using TLoadLayoutFunction
    = QWidget* (*)(const QString& path, const QByteArray* data, const QString& folder, QString& error);
inline constexpr char LoadLayoutName[] = "SkewlineLoadLayout";
}
