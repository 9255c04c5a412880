// SPDX-License-Identifier: MIT
#pragma once

// What the output units share: refusals, titles and the one-page rule of streams.

#include <Skewline/report/OutputUnit.h>

#include <QFileInfo>

namespace Outputs {

[[noreturn]] inline void Fail(const QString& message)
{
    throw EOutputError(message.toStdString());
}

// The document's title: the target's, the report's own, or the file's base name.
inline QString TitleOf(const TOutputTarget& target, const QString& own)
{
    if (!target.Title.isEmpty())
        return target.Title;
    // A stream's name is a name only where it names a file, as into a device or memory it may.
    if (!own.isEmpty() || (Output::IsStandardOutput(target.Path) && !target.Device && !target.Memory))
        return own;
    return QFileInfo(target.Path).completeBaseName();
}

// A format of a file a page into a stream, which takes one: `pages` says how many there are.
[[noreturn]] inline void FailOnePageOnly(
    const TOutputSink& sink, const QString& pages, const TOutputUnit& unit)
{
    Fail(QStringLiteral("%1, and %2 takes one %3 page; write them to files")
             .arg(pages,
                 sink.Kind() == TOutputSink::TKind::StandardOutput ? QStringLiteral("standard output")
                                                                   : QStringLiteral("a stream"),
                 unit.Name().toUpper()));
}

} // namespace Outputs
