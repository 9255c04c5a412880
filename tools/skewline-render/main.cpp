// SPDX-License-Identifier: MIT
// skewline-render: paints one rotated label, as a window paints it, into a PNG or SVG file; lays
// it into a report page; or prints a stored report, all without a window. Given a batch file, one
// process renders every job in it, each as a call of its own would. The jobs are the library's
// (<Skewline/report/Job.h>); this is their command line.

#include <Skewline/report/Job.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/Version.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The formats' parts (%LABEL%, %PAGE%, ...) are filled in from the registered output formats.
const char* const Usage = R"(usage: skewline-render [options] %LABEL%
       skewline-render --page [options] %PAGE%
       skewline-render --report LAYOUT.ui|- [--data DATABASE] [--query SQL] [--param NAME=VALUE ...]
                       [--query-time-limit S] [--allow-privileged-role]
                       [--dpi N] [--only-page N] [--strict] %REPORT%
       skewline-render --batch JOBS.jsonl|- [--shard I/N] [--output-dir DIR] [--input-dir DIR]
                       [--allow-server URL ...]
  --caption TEXT        the caption (default "DemoSkewline")
  --angle N             degrees counter-clockwise, any integer (default 45)
  --align left|right|center
  --autosize on|off     (default on)
  --size WxH            bounds before any auto-size, 1 to 16384 a side (default 86x86)
  --font "FAMILY,POINTS[,bold][,italic][,underline][,strikeout]"   (default "Arial,10"; 1 to 1000 points)
  --color COLOUR        background: a cl... name or #RRGGBB (default clWhite)
  --font-color COLOUR   (default clWindowText)
  --transparent         no background fill
  --zoom N              1 to 300: the label sits in a report at that zoom
                        (a label's image is at most 16384 pixels a side)
  --wrap N              the caption as a wrapped memo: lines at most N pixels at 96 ppi, along
                        the text (0 to 32767; 0 with --autosize off: the widest wrap that fits
                        --size); a line feed in the caption starts a line
  --layout              also print the layout as one JSON object (a memo's adds its lines)
  --help                this text
  --version             the version of the tool
  --page                a Letter report page with the label in a band
  --at X,Y              the label's place in the band, pixels at 96 ppi (default 0,0)
  --dpi N               the resolution of %DPI%, %SMALLEST% to %LARGEST%
  --report LAYOUT.ui    a stored report form ("-": read from standard input), run as the preview
                        runs it, written in any format below (a format of a file a page:
                        OUTPUT.png for one page, OUTPUT-1.png, OUTPUT-2.png, ... for more)
  --only-page N         only page N of the report (from 1), as %ONLYPAGE%;
                        the report runs whole, so "Page N of M" counts every page
  --data DATABASE       the report's records come from this database instead of the one the
                        layout names: an SQLite file, or a server's URL such as
                        postgresql://user@host:5432/name (?host=/socket/folder for a local
                        socket); the password comes from PGPASSWORD or ~/.pgpass, never the URL.
                        A server is used only when given here, even one the layout names
  --query SQL           the query whose rows are the records, instead of the layout's; it only
                        reads, and names its parameters :NAME
  --param NAME=VALUE    binds VALUE to the query's parameter :NAME, as a value, never as SQL;
                        NAME is letters, digits and _
  --query-time-limit S  the longest the query may run, from its start to its last record,
                        1 to 86400 seconds (default 60), for an SQLite file and a server alike
  --allow-privileged-role   a server's role may do more than read (a superuser, one that
                        bypasses row security, writes server files or signals sessions);
                        refused unless given
  --strict              a caption or value that its box, a band printed over it or the paper
                        cuts off is an error (exit 1, nothing written) instead of a warning;
                        either way each such control is one line on standard error: its
                        name, its line in the layout and what is cut
  --format NAME         the output's format (one of the formats below), when its name does not
                        say it; OUTPUT "-" writes it to standard output (a PDF unless --format
                        says otherwise)
  --batch FILE          JSON lines, one job a line: {"caption": "A", "angle": 30, "output": "a.png"};
                        keys are the options above without their dashes, flags take true; one
                        JSON result line per job on standard output, in job order
  --shard I/N           only the jobs on lines I, I+N, I+2N, ... (counted from 0, blank lines too)
  --output-dir DIR      every output of the batch goes under DIR, relative to it; DIR and the
                        folders the jobs' outputs name in it are made when missing (as mkdir -p)
  --input-dir DIR       the jobs' "report" and "data" files are read from DIR, relative to it, and
                        from nowhere else (default: the batch file's folder; for standard input,
                        the working folder)
  --allow-server URL    a database server that the jobs' "data" may name (any number of times);
                        a job names no other, and a layout's own server is not used
Formats, by --format NAME or the output's extension:
%FORMATS%
Exit status: 0 done, 1 a file or its data could not be read or written (or a job of a batch
failed), 2 a usage error. With SOURCE_DATE_EPOCH set, the same input gives the same bytes.
)";


// "OUTPUT.png|OUTPUT.svg": an output of each registered format that `takes`.
QString Outputs(const std::function<bool(const TOutputUnit&)>& takes, const QString& between = QStringLiteral("|"))
{
    QStringList outputs;
    for (const auto& unit : Output::Formats())
        if (takes(*unit))
            outputs.append(QStringLiteral("OUTPUT.") + unit->Extensions().constFirst());
    return outputs.join(between);
}

// --help, its formats' parts from the registered output formats.
QByteArray UsageText()
{
    QStringList dpi, formats;
    for (const auto& unit : Output::Formats()) {
        if (const auto usual = unit->DefaultDpi())
            dpi.append(QStringLiteral("%1 (default %2)").arg(unit->Description()).arg(*usual));
        QStringList extensions;
        for (const QString& extension : unit->Extensions())
            extensions.append(u'.' + extension);
        QStringList takes;
        if (unit->TakesDrawing())
            takes.append(QStringLiteral("a label"));
        if (unit->TakesReport())
            takes.append(QStringLiteral("a page or a report"));
        formats.append(QStringLiteral("  %1 %2 (%3): %4%5")
                           .arg(unit->Name().leftJustified(9), unit->Description(), extensions.join(QStringLiteral(", ")),
                               takes.join(QStringLiteral(", ")),
                               unit->ManyPagesInOneFile() ? QString() : QStringLiteral(", a file a page")));
    }
    QString usage = QString::fromUtf8(Usage);
    usage.replace(QLatin1String("%LABEL%"), Outputs([](const TOutputUnit& u) { return u.TakesDrawing(); }))
        .replace(QLatin1String("%PAGE%"), Outputs([](const TOutputUnit& u) { return u.TakesReport(); }))
        .replace(QLatin1String("%REPORT%"), Outputs([](const TOutputUnit& u) { return u.TakesReport(); }))
        .replace(QLatin1String("%ONLYPAGE%"),
            Outputs([](const TOutputUnit& u) { return u.WritesRecordedPages(); }, QStringLiteral(", ")))
        .replace(QLatin1String("%DPI%"), dpi.join(QStringLiteral(" or ")))
        .replace(QLatin1String("%SMALLEST%"), QString::number(Output::SmallestDpi))
        .replace(QLatin1String("%LARGEST%"), QString::number(Output::LargestDpi))
        .replace(QLatin1String("%FORMATS%"), formats.join(u'\n'));
    return usage.toUtf8();
}

using Jobs::OneLine;

void Say(const QByteArray& line)
{
    std::fprintf(stderr, "skewline-render: %s\n", line.constData());
}

int UsageError(const QString& problem)
{
    Say(OneLine(problem) + "; see --help");
    return 2;
}

// What was printed on standard output must have reached it.
int Finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Say(QByteArray("cannot write the standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

// The call's job, from its options and its output; "--" ends the options.
TRenderJob Parse(const QStringList& args)
{
    TRenderJob job;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(QLatin1String("--"))) {
            if (!job.Output.isEmpty())
                throw EJobUsage(QStringLiteral("one output only, not also %1").arg(arg));
            job.Output = arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (const QString name = arg.mid(2); TRenderJob::TakesValue(name)) {
            if (i + 1 >= args.size())
                throw EJobUsage(arg + QStringLiteral(" needs a value"));
            job.SetOption(name, args[++i]);
        } else {
            job.SetOption(name);
        }
    }
    job.Check();
    return job;
}

// What a batch reads and where its jobs may read and write.
struct TBatch {
    QString Jobs;
    int Shard = 0;
    int Shards = 1;
    TJobPlaces Places;
};

void WriteResult(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// One job's line, run; its result line written at once.
bool RunJob(int line, const QByteArray& text, const TBatch& batch)
{
    QElapsedTimer clock;
    clock.start();
    QString output;
    TJobResult result;
    try {
        QJsonParseError parse {};
        const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError)
            throw EJobUsage(QStringLiteral("not a JSON object: %1 at byte %2")
                                .arg(parse.errorString())
                                .arg(parse.offset));
        if (!document.isObject())
            throw EJobUsage(QStringLiteral("not a JSON object"));
        const QJsonObject job = document.object();
        output = job.value(QStringLiteral("output")).toString();
        result = Jobs::Render(TRenderJob::FromJson(job, batch.Places));
        // The line's reading counts in the job's time.
        result.Milliseconds = clock.nsecsElapsed() / 1e6;
    } catch (const std::exception& failure) {
        result.Error = QString::fromUtf8(failure.what());
    }
    for (const QString& cut : result.Cuts)
        Say(OneLine(cut));
    WriteResult(Jobs::ResultLine(line, output, result));
    return result.Done;
}

int RunBatch(const TBatch& batch)
{
    QFile in;
    bool opened = false;
    if (Output::IsStandardOutput(batch.Jobs)) {
        opened = in.open(stdin, QIODevice::ReadOnly);
    } else {
        in.setFileName(batch.Jobs);
        opened = !QFileInfo(batch.Jobs).isDir() && in.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        const QString why
            = QFileInfo(batch.Jobs).isDir() ? QStringLiteral("it is a folder") : in.errorString();
        Say(OneLine(QStringLiteral("cannot read the batch %1: %2").arg(batch.Jobs, why)));
        return 1;
    }
#ifdef __GLIBC__
    // Each job takes a few hundred kilobytes (the PNG encoder's tables among them) and gives them
    // back; the C library would return them to the system after every job and fault them in again
    // for the next, a fifth of a label's time. A batch keeps the freed heap for the next job, as the
    // C library does at most for the large blocks it has seen freed: blocks up to 32 MiB from the
    // heap, up to 64 MiB of it kept free.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    bool allDone = true;
    for (int line = 0;; ++line) {
        // Room for the line, its line feed and one byte more, which tells a line past the limit.
        const QByteArray text = in.readLine(Jobs::LargestLine + 2);
        if (text.isEmpty())
            break;
        const bool cut = text.size() > Jobs::LargestLine && !text.endsWith('\n');
        // The rest of a line past the limit is passed over, a piece at a time.
        for (QByteArray rest; cut;) {
            rest = in.readLine(Jobs::LargestLine);
            if (rest.isEmpty() || rest.endsWith('\n'))
                break;
        }
        if (line % batch.Shards != batch.Shard || (!cut && text.trimmed().isEmpty()))
            continue;
        if (cut) {
            TJobResult refused;
            refused.Error
                = QStringLiteral("the line is longer than %1 bytes, the most a job may be").arg(Jobs::LargestLine);
            WriteResult(Jobs::ResultLine(line, {}, refused));
            allDone = false;
            continue;
        }
        allDone = RunJob(line, text, batch) && allDone;
    }
    if (in.error() != QFileDevice::NoError) {
        Say(OneLine(QStringLiteral("cannot read the batch %1: %2").arg(batch.Jobs, in.errorString())));
        return 1;
    }
    return std::max(Finish(), allDone ? 0 : 1);
}

void ParseBatch(const QStringList& args, TBatch& batch)
{
    bool shard = false, folder = false, input = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw EJobUsage(arg + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (arg == QLatin1String("--batch")) {
            batch.Jobs = value();
        } else if (arg == QLatin1String("--shard")) {
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$")).match(value());
            if (!m.hasMatch() || m.captured(2).toInt() < 1 || m.captured(1).toInt() >= m.captured(2).toInt())
                throw EJobUsage(QStringLiteral("--shard takes I/N with 0 <= I < N <= 999999, such as 0/3"));
            batch.Shard = m.captured(1).toInt();
            batch.Shards = m.captured(2).toInt();
            shard = true;
        } else if (arg == QLatin1String("--output-dir")) {
            batch.Places.SetOutputFolder(value());
            folder = true;
        } else if (arg == QLatin1String("--input-dir")) {
            batch.Places.SetInputFolder(value());
            folder = input = true;
        } else if (arg == QLatin1String("--allow-server")) {
            batch.Places.AllowServer(value());
            folder = true;
        } else {
            throw EJobUsage(QStringLiteral(
                "--batch takes only --shard, --output-dir, --input-dir and --allow-server, not %1")
                                .arg(arg));
        }
    }
    if (batch.Jobs.isEmpty() && (shard || folder))
        throw EJobUsage(QStringLiteral("--shard, --output-dir, --input-dir and --allow-server go with --batch"));
    // By default the batch file's folder, and for standard input the working folder (the places'
    // own); a batch file whose folder is missing cannot be read, and says so when it is opened.
    if (!input && !Output::IsStandardOutput(batch.Jobs)) {
        const QString dir = QFileInfo(batch.Jobs).absolutePath();
        if (QFileInfo(dir).isDir())
            batch.Places.SetInputFolder(dir);
    }
}

bool IsBatch(const QStringList& args)
{
    return std::any_of(args.cbegin(), args.cend(), [](const QString& arg) {
        return arg == QLatin1String("--batch") || arg == QLatin1String("--shard")
            || arg == QLatin1String("--output-dir") || arg == QLatin1String("--input-dir")
            || arg == QLatin1String("--allow-server");
    });
}

// The tool speaks for itself: the toolkit's warnings are not its messages.
void QuietToolkit(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        Say(OneLine(message));
        std::abort();
    }
}

// The call's one job: its cut warnings, then its layout on standard output or its error.
int RunCall(const QStringList& args)
{
    const TJobResult result = Jobs::Render(Parse(args));
    for (const QString& cut : result.Cuts)
        Say(OneLine(cut));
    if (result.UsageError)
        return UsageError(result.Error);
    if (!result.Done) {
        Say(OneLine(result.Error));
        return 1;
    }
    std::fwrite(result.Layout.constData(), 1, size_t(result.Layout.size()), stdout);
    return Finish();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietToolkit);
    try {
        Output::SourceDateEpoch();
    } catch (const EOutputError& error) {
        return UsageError(QString::fromUtf8(error.what()));
    }
    Output::MakeProcessReproducible();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(UsageText().constData(), stdout);
        return Finish();
    }
    if (args.contains(QLatin1String("--version"))) {
        std::fputs("skewline-render " SKEWLINE_VERSION_STRING "\n", stdout);
        return Finish();
    }
    try {
        if (!IsBatch(args))
            return RunCall(args);
        TBatch batch;
        ParseBatch(args, batch);
        return RunBatch(batch);
    } catch (const EJobUsage& error) {
        return UsageError(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        Say(OneLine(QString::fromUtf8(error.what())));
        return 1;
    }
}
