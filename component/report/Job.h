// SPDX-License-Identifier: MIT
#pragma once
/// \file
/// What `skewline-render` renders, as a type of its own: a label, a label on a report page, or a
/// stored report, with the options they take. A program builds a job in code, or reads it from a
/// JSON object (a line of a batch file), and renders it in its own process; the tool is a command
/// line over the same type, so a job gives the same bytes whichever way it is made.
///
/// Messages name the options as the tool's command line spells them (`--angle`), and a batch
/// line's keys as they stand in it (`"output"`).

#include <Skewline/SkewlineExport.h>
#include <Skewline/Types.h>
#include <Skewline/report/Output.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;
class QJsonObject;
class TJobPlaces;

/// A job that cannot be made as asked: an unknown option, a value past its range, options that
/// do not go together, a batch line's file outside its folder. The tool exits with 2 for it.
class SKEWLINE_EXPORT EJobUsage : public std::runtime_error {
public:
    /// The problem, as one sentence without "see --help".
    explicit EJobUsage(const QString& problem);
};

/// One job: what is drawn, how, and where it is written. Every member has the tool's default, so
/// a job built in code sets only what it changes; Check() then says whether it can be made.
struct SKEWLINE_EXPORT TRenderJob {
    /// The label's caption (`--caption`).
    QString Caption = QStringLiteral("DemoSkewline");
    /// Degrees counter-clockwise, any whole number (`--angle`).
    int Angle = 45;
    /// The caption's alignment in its box (`--align`).
    Platform::TAlignment Alignment = Platform::taLeftJustify;
    /// Whether the label takes the size of its caption (`--autosize`).
    bool AutoSize = true;
    /// The label's bounds before any auto-size, pixels at 96 ppi (`--size`).
    QSize Size { 86, 86 };
    /// The font's family (`--font`'s first part).
    QString Family = QStringLiteral("Arial");
    /// The font's size in points (`--font`'s second part).
    int Points = 10;
    /// Bold, italic, underline, strike-out (`--font`'s other parts).
    Platform::TFontStyles Style;
    /// The background (`--color`).
    Platform::TColor Color = Platform::clWhite;
    /// The caption's colour (`--font-color`).
    Platform::TColor FontColor = Platform::clWindowText;
    /// No background fill (`--transparent`).
    bool Transparent = false;
    /// The zoom of a report the label sits in, 1 to 300 (`--zoom`); none: no report.
    std::optional<int> Zoom;
    /// The caption as a wrapped memo, lines at most this many pixels at 96 ppi (`--wrap`).
    std::optional<int> Wrap;
    /// Whether the result carries the layout's figures as JSON (`--layout`).
    bool Layout = false;
    /// The label in a band of a Letter report page (`--page`).
    bool Page = false;
    /// The label's place in its band, pixels at 96 ppi (`--at`).
    QPoint At;
    /// A PDF's or PNG pages' resolution (`--dpi`); none: the format's own.
    std::optional<int> Dpi;
    /// A stored report's layout, or "-" for standard input (`--report`); empty: a label's job.
    QString Report;
    /// The report's database instead of the layout's: an SQLite file or a server's URL (`--data`).
    QString Data;
    /// The report's query instead of the layout's (`--query`).
    std::optional<QString> Query;
    /// Values bound to the query's parameters, by name (`--param NAME=VALUE`).
    QList<QPair<QString, QString>> Params;
    /// The longest the query may run, in seconds (`--query-time-limit`); none: the report's own.
    std::optional<int> QueryTimeLimit;
    /// Whether a server's role may do more than read (`--allow-privileged-role`).
    bool PrivilegedRoleAllowed = false;
    /// A cut caption or value is an error, with nothing written, not a warning (`--strict`).
    bool Strict = false;
    /// Only this page of the report, from 1 (`--only-page`).
    std::optional<int> OnlyPage;
    /// The output's format (`--format`); none: the one the output's name says (a PDF for "-").
    std::optional<TOutputFormat> Format;
    /// The output file, or "-" for standard output; relative to Folder when that is set. With
    /// Device or Memory set, only the name of what is written: its extension says the format
    /// unless Format does, and messages name it.
    QString Output;
    /// The folder the output is written in, no link followed out of it; none: the path as it is.
    std::shared_ptr<const TConfinedFolder> Folder;
    /// When set, the output goes to this device, open for writing, as it is made; not owned. A
    /// format of a file a page (PNG, SVG) then takes one page only.
    QIODevice* Device = nullptr;
    /// When set (and Device not), the output is appended to these bytes; not owned. A format of
    /// a file a page then takes one page only.
    QByteArray* Memory = nullptr;
    /// Whether the files the report's layout names itself are confined to the layout's folder, as
    /// a batch line's are (FromJson sets it).
    bool ConfinedLayout = false;

    /// Sets the option `name` (a long option without its dashes: "angle", "font", "param", ...)
    /// from `value`, its text as it follows the option on a command line (flags take an empty
    /// one). Throws EJobUsage for an unknown option or a value the option does not take.
    void SetOption(const QString& name, const QString& value = {});
    /// Whether the option `name` is a flag, true or false in a batch line and without a value on
    /// a command line ("page", "transparent", "layout", "strict").
    static bool IsFlag(const QString& name);
    /// Whether the option `name` is one that a value follows on a command line (all but the flags
    /// and "allow-privileged-role").
    static bool TakesValue(const QString& name);
    /// Checks the job as a whole, and settles its format from the output's name when it names
    /// none; throws EJobUsage when the options do not go together or the output is missing.
    void Check();

    /// The job that a batch line's JSON object stands for: keys are the long options without
    /// their dashes, and "output"; numbers may be JSON numbers or strings, flags take true or
    /// false, "param" may be an object of names and values. Its files are confined by `places`:
    /// "report" and "data" inside the input folder, the output inside the output folder, a
    /// server only one the caller allowed. Throws EJobUsage for a line that is no such job.
    static TRenderJob FromJson(const QJsonObject& line, const TJobPlaces& places);

    /// Whether the job is a stored report's (and not a label's).
    bool IsReport() const { return !Report.isEmpty(); }
    /// Whether SetOption was given any option that shapes a label, which a stored report does not
    /// take (Check refuses the two together).
    bool HasLabelOptions() const { return FLabelOptions; }

private:
    bool FLabelOptions = false;
};

/// What a job made, or why it made nothing.
struct SKEWLINE_EXPORT TJobResult {
    /// What was written: files, pages, bytes.
    TOutputResult Written;
    /// Each font family named that was drawn in another: the family named, the one drawn.
    QList<QPair<QString, QString>> Substitutes;
    /// The layout's figures as one JSON object and a line feed, when the job asked for them.
    QByteArray Layout;
    /// The controls whose text the report cut off, one line each ("warning: LAYOUT: line N:
    /// NAME: what is cut", or "error: ..." for a strict job), in the order of the report.
    QStringList Cuts;
    /// How long the job took, from its start to its last byte written.
    double Milliseconds = 0;
    /// Whether the job was done: its output written whole.
    bool Done = false;
    /// Why the job was not done: nothing, or only part of a report's pages, was written.
    QString Error;
    /// Whether the error is the job's own (EJobUsage: a call made wrongly) rather than a file or
    /// data that could not be read or written.
    bool UsageError = false;
};

/// Where the jobs of a batch may read and write, as their caller (never a job) says: an input
/// folder for their layouts and databases, an output folder for what they write, and the
/// database servers they may name.
class SKEWLINE_EXPORT TJobPlaces {
public:
    /// Jobs read from the working folder and write where their outputs say, and name no server.
    TJobPlaces();
    /// Closes the output folder.
    ~TJobPlaces();
    /// Jobs' "report" and "data" files are read from `dir`, relative to it, and from nowhere
    /// else; throws EJobUsage when it is no folder.
    void SetInputFolder(const QString& dir);
    /// Jobs' outputs are written under `dir`, relative to it, and nowhere else; `dir` is made
    /// (as mkdir -p makes it) when missing, and so are the folders that outputs name inside it.
    /// Throws EJobUsage when it is no folder, std::runtime_error when it cannot be made.
    void SetOutputFolder(const QString& dir);
    /// Lets jobs name the database server `url`; throws EJobUsage for what is not a server's URL
    /// or one that holds a password.
    void AllowServer(const QString& url);
    /// The input folder, canonical.
    QString InputFolder() const;
    /// The output folder, canonical; empty when outputs go where they say.
    QString OutputFolder() const;

    /// `name`, a job's "report" or "data" (`key`), as a path inside the input folder with no link
    /// leading out; throws EJobUsage otherwise, saying the same whether or not a file outside
    /// exists.
    QString Input(const QString& name, const QString& key) const;
    /// A job's output as a path inside the output folder, the folders on its way made; throws
    /// EJobUsage for one that would leave it.
    QString Output(const QString& output) const;
    /// Whether jobs may name the server `url`.
    bool IsServerAllowed(const QString& url) const;
    /// The output folder held open, that every file a job writes is written in; none without one.
    std::shared_ptr<const TConfinedFolder> Folder() const;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

/// Rendering jobs, and the lines a batch gives for them.
namespace Jobs {

/// The longest line of a batch file: a job's options, not its data.
inline constexpr qint64 LargestLine = 64 * 1024;

/// Renders `job` into its output, as one call of the tool would: the same bytes, the same
/// messages. Never throws: what went wrong is the result's Error. Needs a QApplication.
SKEWLINE_EXPORT TJobResult Render(const TRenderJob& job);

/// `message` on one line, whatever it holds: line breaks as spaces, other control characters
/// escaped (`\x1b`), so that a value or a server's words cannot reach a terminal as its commands.
SKEWLINE_EXPORT QByteArray OneLine(const QString& message);

/// A batch's result line for the job on line `line` (from 0) that named `output`: its "line",
/// "output", then "pages", "bytes", "milliseconds" and "fonts" when it was done, or its "error";
/// one JSON object and a line feed.
SKEWLINE_EXPORT QByteArray ResultLine(int line, const QString& output, const TJobResult& result);

} // namespace Jobs
