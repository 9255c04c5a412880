// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// An output format as one unit: what it is called, which file names it takes, what it writes
/// and how, into a sink. The registry lists the units; the output functions (Output.h), the
/// render tool's options, its batch and the preview's "Save" dialog all take them from it, so a
/// new format is one unit and one call of Output::RegisterFormat().

#include <Skewline/PlatformExport.h>
#include <Skewline/report/Output.h>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QPaintDevice;
class TPageFile;
class TQuickRep;

/// Where one output's bytes go, as its target names it: a file written safely (replaced only by a
/// complete one, inside the target's folder when it has one), standard output, a device or
/// memory. A unit writes through it and never opens a file itself.
class SKEWLINE_PLATFORM_EXPORT TOutputSink {
public:
    /// The kinds of place bytes go.
    enum class TKind {
        File, ///< a file, written safely
        StandardOutput, ///< the process's standard output ("-")
        Device, ///< a QIODevice of the caller's
        Memory, ///< bytes of the caller's
    };

    /// The sink the target names; the target must outlive it.
    explicit TOutputSink(const TOutputTarget& target);
    ~TOutputSink();
    TOutputSink(const TOutputSink&) = delete;
    TOutputSink& operator=(const TOutputSink&) = delete;

    /// Where the bytes go.
    TKind Kind() const { return FKind; }
    /// The target it was made from.
    const TOutputTarget& Target() const { return FTarget; }
    /// Whether more than one file can be written, such as a file a page: only into files.
    bool TakesManyFiles() const { return FKind == TKind::File; }
    /// How a file is named in messages and results: its path (inside the target's folder, the
    /// folder's path before it), "-" for standard output, the target's Path for a device or memory.
    QString Shown(const QString& path) const;
    /// Throws EOutputError, before anything is made, when the target is a folder.
    void CheckWritable(const QString& path) const;
    /// Writes a complete file's bytes: the file `path` (one of a file a page: see PagePath), or
    /// the stream for standard output, a device or memory; counted in `result`. Throws EOutputError.
    void Write(const QString& path, const QByteArray& data, TOutputResult& result) const;

    /// A file being written as it is made: a writer streams into Device() (or, into a file,
    /// writes the file FileName() names, for a library that takes a name), then Commit() puts it
    /// in place. Let go without Commit(), nothing takes the old file's place.
    class SKEWLINE_PLATFORM_EXPORT TStream {
    public:
        virtual ~TStream();
        /// Where the bytes go as they are made.
        virtual QIODevice& Device() = 0;
        /// Into a file, the file a writer may write by name instead of through Device() (written
        /// beside the target until Commit()); empty otherwise.
        virtual QString FileName() const = 0;
        /// Puts what was written in place, once `complete` (given the file written by name,
        /// or empty) says it is whole; counts it in `result`. Throws EOutputError.
        virtual void Commit(TOutputResult& result, const std::function<bool(const QString&)>& complete = {})
            = 0;
    };
    /// Starts writing the file `path` (the target's Path for most formats). Throws EOutputError.
    std::unique_ptr<TStream> Open(const QString& path) const;

    /// The name of page `page` of `pages` for a format of a file a page: `path` itself for one
    /// page, PATH-1.EXT, PATH-2.EXT, ... for more; `pages` 0 while the count is not known.
    static QString PagePath(const QString& path, int page, int pages);

private:
    const TOutputTarget& FTarget;
    TKind FKind;
};

/// One output format: its names, its defaults, what it takes (a report, pages recorded before, a
/// drawing) and how it writes each into a sink. A unit that cannot take one of them refuses it
/// with a message saying what it takes, as the base class's functions do.
class SKEWLINE_PLATFORM_EXPORT TOutputUnit {
public:
    virtual ~TOutputUnit();

    /// The format's name, in lower case, as --format and a batch's "format" take it ("pdf").
    virtual QString Name() const = 0;
    /// The file name extensions that pick it, in any case, without the dot, the usual first.
    virtual QStringList Extensions() const = 0;
    /// What a user calls it, for dialogs and --help ("PDF", "PNG pages").
    virtual QString Description() const = 0;
    /// The resolution pages are made at when none is asked for; none for a format made at 96 ppi
    /// whatever is asked, which takes no resolution.
    virtual std::optional<int> DefaultDpi() const { return std::nullopt; }
    /// Whether one file takes many pages (a PDF, saved pages); otherwise a file a page.
    virtual bool ManyPagesInOneFile() const = 0;
    /// Whether it writes a report (WriteReport()).
    virtual bool TakesReport() const { return true; }
    /// Whether it writes pages recorded before (WritePages()), such as one page of a report or
    /// pages loaded in the preview.
    virtual bool TakesPages() const { return true; }
    /// Whether a report is written as the pages the preview records, so that one of them can be
    /// written alone (the render tool's --only-page); not for a format that prints the report
    /// again (a PDF) or reads its run.
    virtual bool WritesRecordedPages() const { return TakesPages(); }
    /// Whether it writes a drawing, such as a label alone (WriteDrawing()).
    virtual bool TakesDrawing() const { return false; }

    /// Writes a report's pages into the sink. Throws EOutputError.
    virtual TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const;
    /// Writes pages recorded before into the sink. Throws EOutputError.
    virtual TOutputResult WritePages(const TPageFile& pages, const TOutputSink& sink) const;
    /// Writes one drawing of `size` pixels at 96 ppi, drawn by `paint`, into the sink. Throws
    /// EOutputError.
    virtual TOutputResult WriteDrawing(QSize size, const QString& title,
        const std::function<void(QPaintDevice&)>& paint, const TOutputSink& sink) const;

    /// The format as TOutputTarget names it.
    TOutputFormat Format() const { return TOutputFormat(Name()); }
    /// The target's resolution, or this format's usual one; throws EOutputError past 1 to
    /// Output::LargestDeviceDpi.
    int DpiOf(const TOutputTarget& target) const;
    /// The dialog filter that picks it: "PDF (*.pdf)".
    QString DialogFilter() const;
};

namespace Output {

/// Adds a format to the registry, after the ones there. Throws EOutputError when its name or
/// one of its extensions is taken, or it has neither.
SKEWLINE_PLATFORM_EXPORT void RegisterFormat(std::shared_ptr<const TOutputUnit> unit);
/// The registered formats, the built-in ones first, in the order they were registered.
SKEWLINE_PLATFORM_EXPORT QList<std::shared_ptr<const TOutputUnit>> Formats();
/// The unit of a registered format; throws EOutputError for a format not registered.
SKEWLINE_PLATFORM_EXPORT std::shared_ptr<const TOutputUnit> UnitOf(const TOutputFormat& format);
/// The names of the registered formats that take what `takes` says (all of them without it), such
/// as "pdf, png, svg or qrp", for messages and --help; `upper` writes each name in capitals
/// ("PDF and PNG"), as a sentence names a kind of file.
SKEWLINE_PLATFORM_EXPORT QString FormatNames(const std::function<bool(const TOutputUnit&)>& takes = {},
    const QString& last = QStringLiteral("or"), bool upper = false);

} // namespace Output
