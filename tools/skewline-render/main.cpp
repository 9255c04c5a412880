// SPDX-License-Identifier: MIT
// skewline-render: paints one rotated label, as a window paints it, into a PNG or SVG file; lays
// it into a report page; or prints a stored report, all without a window. Given a batch file, one
// process renders every job in it, each as a call of its own would.

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Modules.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>
#include <Skewline/Version.h>

#include "Layouts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Platform;
using namespace Skewline::Gdi;

namespace {

const char* const Usage = R"(usage: skewline-render [options] OUTPUT.png|OUTPUT.svg
       skewline-render --page [options] OUTPUT.png|OUTPUT.pdf|OUTPUT.svg|OUTPUT.qrp
       skewline-render --report LAYOUT.ui|- [--data DATABASE] [--query SQL] [--param NAME=VALUE ...]
                       [--query-time-limit S] [--allow-privileged-role]
                       [--dpi N] [--only-page N] [--strict] OUTPUT.pdf|OUTPUT.png|OUTPUT.svg|OUTPUT.qrp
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
  --dpi N               a PDF's resolution (default 600) or PNG pages' (default 96), 72 to 2400
  --report LAYOUT.ui    a stored report form ("-": read from standard input), run as the preview
                        runs it: printed into a PDF, drawn as PNG or SVG pages (OUTPUT.png for one
                        page, OUTPUT-1.png, OUTPUT-2.png, ... for more), or saved as report pages
  --only-page N         only page N of the report (from 1), as OUTPUT.png, OUTPUT.svg or
                        OUTPUT.qrp; the report runs whole, so "Page N of M" counts every page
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
  --format pdf|png|svg|qrp   the output's format, when its name does not say it; OUTPUT "-"
                        writes it to standard output (a PDF unless --format says otherwise)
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
Exit status: 0 done, 1 a file or its data could not be read or written (or a job of a batch
failed), 2 a usage error. With SOURCE_DATE_EPOCH set, the same input gives the same bytes.
)";

// The largest image the tool draws, a side; past it a label would only cost time and memory.
constexpr int LargestImage = 16384;
// One line of a batch file at most: a job's options, not its data.
constexpr qint64 LargestBatchLine = 64 * 1024;
// A layout read from standard input at most, as a layout file (the form loader's limit, docs/design.md).
constexpr qint64 LargestLayout = 8 * 1024 * 1024;

// A call that cannot be made as asked: exit status 2.
class EUsage : public std::runtime_error {
public:
    explicit EUsage(const QString& problem)
        : std::runtime_error(problem.toStdString())
    {
    }
};

struct TOptions {
    QString Caption = QStringLiteral("DemoSkewline");
    int Angle = 45;
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    QSize Size { 86, 86 };
    QString Family = QStringLiteral("Arial");
    int Points = 10;
    TFontStyles Style;
    TColor Color = clWhite;
    TColor FontColor = clWindowText;
    bool Transparent = false;
    std::optional<int> Zoom;
    std::optional<int> Wrap;
    bool Layout = false;
    bool Page = false;
    QPoint At;
    std::optional<int> Dpi;
    QString Report;
    QString Data;
    std::optional<QString> Query;
    QList<QPair<QString, QString>> Params;
    std::optional<int> QueryTimeLimit;
    bool PrivilegedRoleAllowed = false;
    bool Strict = false; // a cut caption or value is an error, not a warning
    std::optional<int> OnlyPage;
    // A batch's job: the files its layout names itself are confined as the job's own are.
    bool FromBatch = false;
    bool LabelOptions = false; // any option that shapes a label, which a stored report does not take
    std::optional<TOutputFormat> Format;
    QString Output;
    // The output folder a batch's outputs are written in, Output relative to it; none for a call.
    std::shared_ptr<const TConfinedFolder> Folder;
};

int ToInt(const QString& text, const QString& option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw EUsage(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                         .arg(option)
                         .arg(low)
                         .arg(high)
                         .arg(text));
    return value;
}

TAlignment ParseAlignment(const QString& v)
{
    if (v == QLatin1String("left"))
        return taLeftJustify;
    if (v == QLatin1String("right"))
        return taRightJustify;
    if (v != QLatin1String("center"))
        throw EUsage(QStringLiteral("--align takes left, right or center"));
    return taCenter;
}

bool ParseOnOff(const QString& v, const QString& option)
{
    if (v != QLatin1String("on") && v != QLatin1String("off"))
        throw EUsage(QStringLiteral("%1 takes on or off").arg(option));
    return v == QLatin1String("on");
}

QSize ParseSize(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$")).match(v);
    if (!m.hasMatch())
        throw EUsage(QStringLiteral("--size takes WxH in pixels, such as 86x86"));
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 1 || size.height() < 1 || size.width() > LargestImage || size.height() > LargestImage)
        throw EUsage(
            QStringLiteral("--size %1 is past the limit: 1 to %2 pixels a side").arg(v).arg(LargestImage));
    return size;
}

QPoint ParsePlace(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(-?\\d{1,4}),(-?\\d{1,4})$")).match(v);
    if (!m.hasMatch())
        throw EUsage(QStringLiteral("--at takes X,Y in pixels, such as 120,10"));
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

void ParseFont(const QString& v, TOptions& o)
{
    const QStringList parts = v.split(u',');
    if (parts.size() < 2 || parts[0].trimmed().isEmpty())
        throw EUsage(
            QStringLiteral("--font takes \"FAMILY,POINTS[,bold][,italic][,underline][,strikeout]\""));
    o.Family = parts[0].trimmed();
    o.Points = ToInt(parts[1].trimmed(), QStringLiteral("--font's size"), 1, 1000);
    static const QList<QPair<QString, TFontStyle>> styles = { { "bold", fsBold }, { "italic", fsItalic },
        { "underline", fsUnderline }, { "strikeout", fsStrikeOut } };
    for (qsizetype k = 2; k < parts.size(); ++k) {
        const QString flag = parts[k].trimmed();
        const auto style
            = std::find_if(styles.cbegin(), styles.cend(), [&](const auto& s) { return s.first == flag; });
        if (style == styles.cend())
            throw EUsage(QStringLiteral("unknown font style \"%1\"").arg(flag));
        o.Style |= style->second;
    }
}

TColor ParseColor(const QString& v, const QString& option)
{
    TColor color;
    if (!StringToColor(v, color))
        throw EUsage(QStringLiteral("%1 takes a cl... name or #RRGGBB, not \"%2\"").arg(option, v));
    return color;
}

// The output's format must suit what is drawn: a label as PNG or SVG; a page or a report in any.
void CheckOutput(TOptions& o)
{
    if (o.Output.isEmpty())
        throw EUsage(QStringLiteral("no output file"));
    if (!o.Format)
        o.Format = Output::IsStandardOutput(o.Output) ? TOutputFormat::Pdf : Output::FormatOfPath(o.Output);
    if (!o.Format)
        throw EUsage(QStringLiteral(
            "%1: end the output's name in .png, .svg, .pdf or .qrp, or name its format with --format")
                         .arg(o.Output));
    if (o.Layout && Output::IsStandardOutput(o.Output))
        throw EUsage(QStringLiteral("--layout and an output of \"-\" cannot share standard output"));
    const bool pages = o.Page || !o.Report.isEmpty();
    if (!o.Report.isEmpty() && o.LabelOptions)
        throw EUsage(QStringLiteral("--report takes only --data, --query, --param, --query-time-limit, "
                                    "--allow-privileged-role, --strict, --dpi, --only-page, --format and the output"));
    if (o.Report.isEmpty()
        && (!o.Data.isEmpty() || o.Query || !o.Params.isEmpty() || o.QueryTimeLimit || o.PrivilegedRoleAllowed || o.Strict))
        throw EUsage(QStringLiteral(
            "--data, --query, --param, --query-time-limit, --allow-privileged-role and --strict are for --report"));
    if (!pages && *o.Format != TOutputFormat::Png && *o.Format != TOutputFormat::Svg)
        throw EUsage(QStringLiteral("a label is written as png or svg, not %1 (a page: --page)")
                         .arg(Output::FormatName(*o.Format)));
    if (o.Dpi && (!pages || (*o.Format != TOutputFormat::Pdf && *o.Format != TOutputFormat::Png)))
        throw EUsage(QStringLiteral("--dpi is for PDF and PNG pages; SVG pages and labels are at 96 ppi"));
    if (o.OnlyPage && o.Report.isEmpty())
        throw EUsage(QStringLiteral("--only-page is for --report"));
    if (o.OnlyPage && *o.Format == TOutputFormat::Pdf)
        throw EUsage(
            QStringLiteral("--only-page writes one PNG, SVG or qrp page; a PDF holds the whole report"));
}

// A query's parameter is named as SQL names it: no "=" or space can move a value into the name.
bool IsParamName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

TOptions Parse(const QStringList& args)
{
    TOptions o;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw EUsage(arg + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (optionsEnd || !arg.startsWith(QLatin1String("--"))) {
            if (!o.Output.isEmpty())
                throw EUsage(QStringLiteral("one output only, not also %1").arg(arg));
            o.Output = arg;
            continue;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        } else if (arg == QLatin1String("--caption")) {
            o.Caption = value();
        } else if (arg == QLatin1String("--angle")) {
            o.Angle = ToInt(value(), arg, INT_MIN, INT_MAX);
        } else if (arg == QLatin1String("--align")) {
            o.Alignment = ParseAlignment(value());
        } else if (arg == QLatin1String("--autosize")) {
            o.AutoSize = ParseOnOff(value(), arg);
        } else if (arg == QLatin1String("--size")) {
            o.Size = ParseSize(value());
        } else if (arg == QLatin1String("--font")) {
            ParseFont(value(), o);
        } else if (arg == QLatin1String("--color")) {
            o.Color = ParseColor(value(), arg);
        } else if (arg == QLatin1String("--font-color")) {
            o.FontColor = ParseColor(value(), arg);
        } else if (arg == QLatin1String("--transparent")) {
            o.Transparent = true;
        } else if (arg == QLatin1String("--zoom")) {
            o.Zoom = ToInt(value(), arg, 1, 300);
        } else if (arg == QLatin1String("--wrap")) {
            o.Wrap = ToInt(value(), arg, 0, 32767);
        } else if (arg == QLatin1String("--layout")) {
            o.Layout = true;
        } else if (arg == QLatin1String("--page")) {
            o.Page = true;
        } else if (arg == QLatin1String("--at")) {
            o.At = ParsePlace(value());
        } else if (arg == QLatin1String("--dpi")) {
            o.Dpi = ToInt(value(), arg, Output::SmallestDpi, Output::LargestDpi);
            continue;
        } else if (arg == QLatin1String("--format")) {
            const QString name = value();
            o.Format = Output::FormatNamed(name);
            if (!o.Format)
                throw EUsage(QStringLiteral("--format takes pdf, png, svg or qrp, not \"%1\"").arg(name));
            continue;
        } else if (arg == QLatin1String("--report")) {
            o.Report = value();
            continue;
        } else if (arg == QLatin1String("--strict")) {
            o.Strict = true;
            continue;
        } else if (arg == QLatin1String("--data")) {
            o.Data = value();
            if (o.Data.isEmpty())
                throw EUsage(QStringLiteral("--data takes a database file or a server's URL"));
            continue;
        } else if (arg == QLatin1String("--query")) {
            o.Query = value();
            continue;
        } else if (arg == QLatin1String("--query-time-limit")) {
            o.QueryTimeLimit = ToInt(value(), arg, 1, 86400);
            continue;
        } else if (arg == QLatin1String("--allow-privileged-role")) {
            o.PrivilegedRoleAllowed = true;
            continue;
        } else if (arg == QLatin1String("--param")) {
            const QString param = value();
            const qsizetype equals = param.indexOf(u'=');
            if (equals < 0 || !IsParamName(param.left(equals)))
                throw EUsage(QStringLiteral("--param takes NAME=VALUE, a name of letters, digits and _, not \"%1\"").arg(param));
            o.Params.append({ param.left(equals), param.mid(equals + 1) });
            continue;
        } else if (arg == QLatin1String("--only-page")) {
            o.OnlyPage = ToInt(value(), arg, 1, INT_MAX);
            continue;
        } else {
            throw EUsage(QStringLiteral("unknown option %1").arg(arg));
        }
        o.LabelOptions = true;
    }
    CheckOutput(o);
    return o;
}

// What one job made, for its result line.
struct TDone {
    TOutputResult Written;
    // Each family named that was drawn in another: named, drawn.
    QList<QPair<QString, QString>> Substitutes;
    // The --layout object, when asked for.
    QByteArray Layout;
};

// The family that a font named so is drawn in, where it is another.
void NoteSubstitute(const QString& family, TDone& done)
{
    if (family.isEmpty()
        || std::any_of(done.Substitutes.cbegin(), done.Substitutes.cend(),
            [&](const auto& s) { return s.first == family; }))
        return;
    QFont font(family);
    font.setPixelSize(13);
    const QString drawn = QFontInfo(font).family();
    if (drawn.compare(family, Qt::CaseInsensitive) != 0)
        done.Substitutes.append({ family, drawn });
}

void NoteSubstitutes(const QList<TRecordedPage>& pages, TDone& done)
{
    for (const TRecordedPage& page : pages)
        for (const TDrawOp& op : page.Ops())
            if (op.Kind == TDrawOp::TKind::Text)
                NoteSubstitute(op.Family, done);
}

TOutputTarget TargetOf(const TOptions& o)
{
    TOutputTarget target;
    target.Path = o.Output;
    target.Folder = o.Folder;
    target.Format = *o.Format;
    target.Dpi = o.Dpi;
    return target;
}

// A label on its own, in a report at a zoom, or in a band of a Letter page laid out as the demo
// report's.
struct TScene {
    QWidget Host;
    TQuickRep* Report = nullptr;
    TSkewline* Label = nullptr;
};

void BuildScene(const TOptions& o, TScene& scene)
{
    QWidget* parent = &scene.Host;
    if (o.Zoom || o.Page) {
        scene.Report = new TQuickRep(&scene.Host);
        scene.Report->SetBounds(0, 0, 32000, 32000);
        parent = scene.Report;
    }
    if (o.Page) {
        auto* band = new TQRBand(scene.Report);
        band->SetBandType(rbPageHeader);
        band->SetBounds(58, 58, 710, 900);
        parent = band;
    }
    // Set up before it has a parent: an auto-sizing label without one does not paint itself to
    // take its size at each setting, and it is laid out once, when it is drawn.
    TSkewline* label = nullptr;
    if (o.Wrap) {
        auto* memo = new TSkewlineMemo(nullptr);
        memo->SetWrapWidth(*o.Wrap);
        memo->SetLines({ o.Caption });
        label = memo;
    } else {
        label = new TSkewline(nullptr);
        label->SetCaption(o.Caption);
    }
    scene.Label = label;
    label->SetBounds(0, 0, o.Size.width(), o.Size.height());
    label->SetAlignment(o.Alignment);
    label->SetAutoSize(o.AutoSize);
    TFont font;
    font.SetName(o.Family);
    font.SetSize(o.Points);
    font.SetStyle(o.Style);
    font.SetColor(o.FontColor);
    label->SetFont(font);
    label->SetColor(o.Color);
    label->SetTransparent(o.Transparent);
    label->SetEscapement(TSkewline::NormalAngle(o.Angle));
    label->setParent(parent);
    label->show();
    if (o.Zoom)
        scene.Report->SetZoom(*o.Zoom);
}

// A memo's lines for the layout's JSON: each line's text and start point.
QByteArray LinesJson(const TSkewlineMemo::TBlock& block)
{
    QJsonArray lines;
    for (const TSkewlineMemo::TBlockLine& line : block.Lines)
        lines.append(QJsonObject {
            { "text", line.Text }, { "start", QJsonArray { line.Start.x(), line.Start.y() } } });
    return QJsonDocument(lines).toJson(QJsonDocument::Compact);
}

// The label in a band of a page: the page as the preview records it, or as the printer prints it.
void RenderPage(const TOptions& o, TScene& scene, TDone& done)
{
    TSkewline& label = *scene.Label;
    TQuickRep& report = *scene.Report;
    label.SetBounds(o.At.x(), o.At.y(), label.Width(), label.Height());
    // A first page lets an auto-sizing label take its size, as a window's paint would have.
    NoteSubstitutes(report.PreparePages(), done);
    const QSize page = Units::ToScreen(report.PageSize());
    const QRect onPage = label.geometry().translated(label.parentWidget()->pos());
    if (!QRect(QPoint(), page).contains(onPage))
        throw EUsage(QStringLiteral("--at %1,%2 puts the label (%3 x %4) off the %5 x %6 page")
                         .arg(o.At.x())
                         .arg(o.At.y())
                         .arg(onPage.width())
                         .arg(onPage.height())
                         .arg(page.width())
                         .arg(page.height()));
    done.Written = WriteReport(report, TargetOf(o));
    if (!o.Layout)
        return;
    // Laid out again where the engine printed it: the band origin it handed over stays with the label.
    const int dpi = *o.Format == TOutputFormat::Pdf ? o.Dpi.value_or(Output::PdfDpi) : Units::ScreenPpi;
    auto printer = std::make_unique<TQRPrinter>();
    if (*o.Format == TOutputFormat::Pdf) {
        printer->SetDestination(TQRPrinter::qrdPrinter);
        printer->SetResolution(dpi, dpi);
    }
    report.SetQRPrinter(std::move(printer));
    RECT r;
    QPoint origin;
    QByteArray lines;
    if (auto* memo = qobject_cast<TSkewlineMemo*>(&label)) {
        const TSkewlineMemo::TBlock block = memo->PrintBlock(label.PrintOffsetX(), label.PrintOffsetY());
        r = block.Rect;
        origin = block.Origin;
        lines = ",\"lines\":" + LinesJson(block);
    } else {
        const TSkewline::TLayout layout = label.PrintLayout(label.PrintOffsetX(), label.PrintOffsetY());
        r = layout.Rect;
        origin = layout.Origin;
    }
    report.SetQRPrinter(nullptr);
    done.Layout = QStringLiteral("{\"rect\":[%1,%2,%3,%4],\"origin\":[%5,%6],\"dpi\":%7%8}\n")
                      .arg(r.left)
                      .arg(r.top)
                      .arg(r.right)
                      .arg(r.bottom)
                      .arg(origin.x())
                      .arg(origin.y())
                      .arg(dpi)
                      .arg(QString::fromUtf8(lines))
                      .toUtf8();
}

// The label alone as a window paints it.
void RenderLabel(const TOptions& o, TSkewline& label, TDone& done)
{
    // Laid out first, as a paint would: an auto-sizing label takes its size without being drawn.
    auto* memo = qobject_cast<TSkewlineMemo*>(&label);
    const TSkewlineMemo::TBlock b = memo ? memo->Block() : TSkewlineMemo::TBlock {};
    const TSkewline::TLayout l = memo ? TSkewline::TLayout {} : label.Layout();
    const QSize size(label.Width(), label.Height());
    if (size.width() > LargestImage || size.height() > LargestImage
        || qint64(size.width()) * size.height() > Output::LargestImagePixels)
        throw EUsage(QStringLiteral("the label would be %1 x %2 pixels, past the limit of %3 pixels a side")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(LargestImage));
    NoteSubstitute(o.Family, done);
    done.Written = WriteDrawing(
        size, o.Caption,
        [&](QPaintDevice& device) { label.render(&device, QPoint(), QRegion(), QWidget::DrawChildren); },
        TargetOf(o));
    if (!o.Layout)
        return;
    // A memo's layout has the label's keys, and its lines besides.
    const auto keys = [](const auto& layout) {
        return QStringLiteral("{\"angle\":%1,\"extent\":[%2,%3],\"origin\":[%4,%5],\"box\":[%6,%7],\"size\":[%8,%9]")
            .arg(layout.Angle)
            .arg(layout.Extent.cx)
            .arg(layout.Extent.cy)
            .arg(layout.Origin.x())
            .arg(layout.Origin.y())
            .arg(layout.Box.cx)
            .arg(layout.Box.cy)
            .arg(layout.Size.cx)
            .arg(layout.Size.cy);
    };
    done.Layout = memo ? (keys(b) + QStringLiteral(",\"lines\":") + QString::fromUtf8(LinesJson(b)) + QStringLiteral("}\n")).toUtf8()
                       : (keys(l) + QStringLiteral("}\n")).toUtf8();
}

// The layouts module, beside the tool in the build, in the library's modules folder where it is
// installed; loaded by the first report of the process.
template <class TFunction> TFunction LayoutsFunction(const char* name)
{
    static QLibrary module;
    QString error;
    if (!LoadModule(module, QStringLiteral("skewline-render-layouts.so"),
            { QCoreApplication::applicationDirPath(), ModuleFolder() }, error))
        throw std::runtime_error(
            QStringLiteral("stored reports need skewline-render-layouts.so: %1").arg(error).toStdString());
    const auto function = reinterpret_cast<TFunction>(module.resolve(name));
    if (!function)
        throw std::runtime_error(
            QStringLiteral("skewline-render-layouts.so has no %1").arg(QLatin1String(name)).toStdString());
    return function;
}

// A layout from standard input, bounded before it is read.
QByteArray ReadStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the standard input");
    const QByteArray data = in.read(LargestLayout + 1);
    if (data.size() > LargestLayout)
        throw std::runtime_error(
            QStringLiteral("standard input: a layout is at most %1 bytes").arg(LargestLayout).toStdString());
    return data;
}

// ---- Where a batch job's files may be ----

// Nothing is inside a folder that could not be found (a working folder since removed).
bool IsInside(const QString& root, const QString& path)
{
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/'));
}

// `name` (relative to `root`, or absolute) as a path inside the canonical folder `root` with no link
// in it, its links resolved one at a time; refused as soon as a name or a link's target leaves the
// folder. Nothing outside is looked at, so the refusal is the same whether or not a file there
// exists or can be read. A name that does not exist is returned as it stands, for the reader to
// say so.
QString InsideFolder(const QString& root, const QString& name, const QString& key, const QString& what)
{
    QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : root + u'/' + name);
    bool linked = false;
    // Reached through a link, the name alone does not say where it went: the message says where
    // the links lead, as their own texts spell it, never what is there.
    const auto outside = [&] {
        return EUsage(linked ? QStringLiteral("\"%1\" %2 leads to %3, which is outside the %4 %5")
                                   .arg(key, name, path, what, root)
                             : QStringLiteral("\"%1\" %2 is outside the %3 %4").arg(key, name, what, root));
    };
    // As many links as the system itself follows in one name.
    for (int links = 0; links <= 40; ++links) {
        if (!IsInside(root, path))
            throw outside();
        const QStringList parts = path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        QString at = root;
        bool followed = false;
        for (qsizetype k = 0; k < parts.size() && !followed; ++k) {
            const QString next = at.endsWith(u'/') ? at + parts[k] : at + u'/' + parts[k];
            const QByteArray native = QFile::encodeName(next);
            struct stat status { };
            if (::lstat(native.constData(), &status) != 0)
                return path;
            if (S_ISLNK(status.st_mode)) {
                QByteArray target(PATH_MAX, '\0');
                const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
                if (length < 0 || length >= target.size())
                    throw outside();
                target.truncate(length);
                const QString leads = QFile::decodeName(target);
                QString rest = QStringList(parts.mid(k + 1)).join(u'/');
                path = QDir::cleanPath((QDir::isAbsolutePath(leads) ? leads : at + u'/' + leads)
                    + (rest.isEmpty() ? QString() : u'/' + rest));
                followed = linked = true;
            }
            at = next;
        }
        if (!followed)
            return path;
    }
    throw outside();
}

bool IsServerUrl(const QString& name)
{
    const QString scheme = QUrl(name).scheme();
    return scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres");
}

// The report's records: the layout's database, read from the layout's folder, or the caller's.
void SetUpData(const TOptions& o, TQuickRep& report)
{
    const bool standardInput = Output::IsStandardOutput(o.Report);
    report.SetDataFolder(standardInput ? QDir::currentPath() : QFileInfo(o.Report).absolutePath());
    if (!o.Data.isEmpty()) {
        // The caller's own database: a server is allowed, and a file is taken where it is.
        report.SetServerAllowed(true);
        if (IsServerUrl(o.Data)) {
            report.SetDatabaseName(o.Data);
        } else {
            const QFileInfo file(o.Data);
            const QString real = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
            report.SetDatabaseName(real);
            report.SetDataFolder(QFileInfo(real).absolutePath());
        }
    }
    if (o.Query)
        report.SetSQL(*o.Query);
    if (o.QueryTimeLimit)
        report.SetQueryTimeLimit(*o.QueryTimeLimit);
    report.SetPrivilegedRoleAllowed(o.PrivilegedRoleAllowed);
    for (const auto& [name, value] : o.Params)
        report.SetParam(name, value);
}

// A report's refusal, with the layout's line of the value at fault where it names one.
QString LocatedMessage(const QString& path, const QByteArray& layout, const EReportError& error)
{
    const QString where = Output::IsStandardOutput(path) ? QStringLiteral("standard input") : path;
    if (error.Object().isEmpty())
        return QStringLiteral("%1: %2").arg(where, QString::fromUtf8(error.what()));
    QXmlStreamReader xml(layout);
    int depth = 0, inside = -1;
    qint64 line = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.attributes().value(QLatin1String("name"));
            if (xml.name() == QLatin1String("widget") && inside < 0 && name == error.Object()) {
                inside = depth;
                line = xml.lineNumber();
            } else if (inside >= 0 && depth == inside + 1 && xml.name() == QLatin1String("property")
                && name == error.Property()) {
                line = xml.lineNumber();
                break;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth-- == inside)
                break;
        }
    }
    return line > 0 ? QStringLiteral("%1: line %2: %3").arg(where).arg(line).arg(QString::fromUtf8(error.what()))
                    : QStringLiteral("%1: %2").arg(where, QString::fromUtf8(error.what()));
}

QByteArray OneLine(const char* message);
void Say(const QByteArray& line);

// Each control whose text the run cut off, one line each: the layout, the control's line, its
// name and what is cut.
QStringList CutLines(const QString& layout, const TQuickRep& report)
{
    QStringList lines;
    for (const TQRCut& cut : report.Cuts()) {
        const QString where = cut.Line > 0 ? QStringLiteral("%1: line %2").arg(layout).arg(cut.Line) : layout;
        lines.append(QStringLiteral("%1: %2: %3").arg(where, cut.Name, cut.Description()));
    }
    return lines;
}

// The cuts on standard error, as warnings; with --strict, as errors that stop the job before its output.
void ReportCuts(const TOptions& o, const QString& layout, const TQuickRep& report)
{
    const QStringList lines = CutLines(layout, report);
    for (const QString& line : lines)
        Say(OneLine(((o.Strict ? QStringLiteral("error: ") : QStringLiteral("warning: ")) + line).toUtf8().constData()));
    if (o.Strict && !lines.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: %2 cut off, and --strict makes that an error: nothing is written")
                                     .arg(layout, lines.size() == 1 ? QStringLiteral("1 control's text is")
                                                                    : QStringLiteral("%1 controls' texts are").arg(lines.size()))
                                     .toStdString());
}

// One page of a report as the preview records it, named as a report of one page is.
TOutputResult WriteOnlyPage(const TOptions& o, TQuickRep& report)
{
    QList<TRecordedPage> pages = report.PreparePages();
    if (*o.OnlyPage > pages.size())
        throw EUsage(
            QStringLiteral("--only-page %1: the report has %2 pages").arg(*o.OnlyPage).arg(pages.size()));
    return WritePages({ report.ReportTitle(), report.PageSize(), { pages[*o.OnlyPage - 1] } }, TargetOf(o));
}

// A stored report, run as the preview runs it, every page written out.
void RenderReport(const TOptions& o, TDone& done)
{
    const bool input = Output::IsStandardOutput(o.Report);
    const QString name = input ? QStringLiteral("standard input") : o.Report;
    const QByteArray data = input ? ReadStandardInput() : QByteArray();
    QString error;
    // Read from standard input, the layout's own folder is the working folder.
    const std::unique_ptr<QWidget> host(LayoutsFunction<TLoadLayoutFunction>(LoadLayoutName)(
        name, input ? &data : nullptr, QDir::currentPath(), error));
    if (!host)
        throw std::runtime_error(error.toStdString());
    auto* report = host->findChild<TQuickRep*>();
    if (!report)
        throw std::runtime_error(QStringLiteral("%1: the layout holds no report").arg(name).toStdString());
    // A batch's layout names its database inside its own folder, as a job names it inside the input folder.
    if (o.FromBatch && !report->DatabaseName().isEmpty() && !IsServerUrl(report->DatabaseName()))
        report->SetDatabaseName(InsideFolder(QFileInfo(o.Report).absolutePath(), report->DatabaseName(),
            QStringLiteral("DatabaseName"), QStringLiteral("layout's folder")));
    SetUpData(o, *report);
    try {
        // A first run lets auto-sizing labels take their sizes, as the preview's window would have;
        // it keeps no page, and refuses a report that cannot print before any output is made.
        report->SettleSizes([&](const TRecordedPage& page) { NoteSubstitutes({ page }, done); });
        ReportCuts(o, name, *report);
        done.Written = o.OnlyPage ? WriteOnlyPage(o, *report) : WriteReport(*report, TargetOf(o));
    } catch (const EReportError& refused) {
        // The layout read again only to name a line in the message; the loader bounded its size.
        QByteArray layout = data;
        if (QFile file(o.Report); !input && file.open(QIODevice::ReadOnly))
            layout = file.read(LargestLayout);
        throw std::runtime_error(LocatedMessage(o.Report, layout, refused).toStdString());
    }
}

// What ran out, for a job that asked for more memory than the system gave.
std::string OutOfMemory(const TOptions& o)
{
    return QStringLiteral("out of memory while making %1 (%2 needs more memory than there is)")
        .arg(o.Output, o.Report.isEmpty() ? QStringLiteral("the label") : QStringLiteral("the report ") + o.Report)
        .toStdString();
}

// One job, as one call makes it.
TDone Run(const TOptions& o)
{
    TDone done;
    try {
        if (!o.Report.isEmpty()) {
            RenderReport(o, done);
            return done;
        }
        TScene scene;
        BuildScene(o, scene);
        if (o.Page)
            RenderPage(o, scene, done);
        else
            RenderLabel(o, *scene.Label, done);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(OutOfMemory(o));
    }
    return done;
}

// One line, whatever the message held: line breaks as spaces, other control characters escaped, so
// that a value or a server's words in it cannot reach the terminal as its commands.
QByteArray OneLine(const char* message)
{
    QByteArray line;
    for (const char* c = message; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\n' || byte == '\r')
            line += ' ';
        else if (byte < 0x20 || byte == 0x7F)
            line += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else if (byte == 0xC2 && static_cast<unsigned char>(c[1]) >= 0x80 && static_cast<unsigned char>(c[1]) < 0xA0)
            line += "\\x" + QByteArray::number(static_cast<unsigned char>(*++c), 16);
        else
            line += *c;
    }
    return line;
}

void Say(const QByteArray& line)
{
    std::fprintf(stderr, "skewline-render: %s\n", line.constData());
}

int UsageError(const EUsage& error)
{
    Say(OneLine(error.what()) + "; see --help");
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

// ---- Batches ----

// An open folder, closed with its owner.
class TFolderHandle {
public:
    TFolderHandle() = default;
    explicit TFolderHandle(int fd)
        : FFd(fd)
    {
    }
    TFolderHandle(TFolderHandle&& other) noexcept
        : FFd(std::exchange(other.FFd, -1))
    {
    }
    TFolderHandle& operator=(TFolderHandle&& other) noexcept
    {
        std::swap(FFd, other.FFd);
        return *this;
    }
    ~TFolderHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

struct TBatch {
    QString Jobs;
    int Shard = 0;
    int Shards = 1;
    QString OutputDir; // canonical, or empty: outputs from the working folder
    TFolderHandle Output; // OutputDir, held open: the folders jobs name are made from it
    std::shared_ptr<const TConfinedFolder> Folder; // OutputDir, open: what jobs write goes in it
    QString InputDir; // canonical: where jobs' files are read from
    QStringList Servers; // the servers jobs may name, as ServerKey gives them
};

// The options that take no value: true gives them, false leaves them out.
bool IsFlag(const QString& key)
{
    return key == QLatin1String("page") || key == QLatin1String("transparent")
        || key == QLatin1String("layout") || key == QLatin1String("strict");
}

// A command line cannot hold a NUL; a job's file name with one would be cut there when opened,
// past the checks made of the whole name (a link's name and then anything).
void RefuseNul(const QString& text, const QString& key)
{
    if (text.contains(QChar(u'\0')))
        throw EUsage(QStringLiteral("\"%1\" holds a NUL character, which no call's value may").arg(key));
}

// A file's name must be text before it names a file: a lone surrogate from a JSON escape would be
// written as a replacement character, a name other than the one given.
void RefuseBrokenText(const QJsonObject& job, const QString& key)
{
    if (!job.value(key).toString().isValidUtf16())
        throw EUsage(QStringLiteral("\"%1\" is not valid text: it holds a lone surrogate (\\ud800 to \\udfff "
                                    "without its pair)")
                         .arg(key));
}

// A job's line as the arguments of the call it stands for.
QStringList ArgumentsOf(const QJsonObject& job)
{
    QStringList args;
    QString output;
    for (auto it = job.begin(); it != job.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        RefuseNul(key, key);
        RefuseNul(value.toString(), key);
        if (key == QLatin1String("output")) {
            if (!value.isString() || value.toString().isEmpty())
                throw EUsage(QStringLiteral("\"output\" takes a file name"));
            output = value.toString();
        } else if (key == QLatin1String("batch") || key == QLatin1String("shard")
            || key == QLatin1String("output-dir") || key == QLatin1String("help")
            || key == QLatin1String("layout") || key == QLatin1String("input-dir")
            || key == QLatin1String("allow-server")) {
            throw EUsage(QStringLiteral("\"%1\" is not taken in a batch").arg(key));
        } else if (IsFlag(key)) {
            if (!value.isBool())
                throw EUsage(QStringLiteral("\"%1\" takes true or false").arg(key));
            if (value.toBool())
                args << QStringLiteral("--") + key;
        } else if (key == QLatin1String("param") && value.isObject()) {
            const QJsonObject params = value.toObject();
            for (auto p = params.begin(); p != params.end(); ++p) {
                const QJsonValue v = p.value();
                if (!v.isString() && !v.isDouble())
                    throw EUsage(QStringLiteral("\"param\" takes names with strings or numbers"));
                RefuseNul(p.key() + v.toString(), key);
                if (!IsParamName(p.key()))
                    throw EUsage(
                        QStringLiteral("\"param\" names are letters, digits and _, not \"%1\"").arg(p.key()));
                args << QStringLiteral("--param")
                     << p.key() + u'='
                        + (v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17));
            }
        } else if (value.isString()) {
            args << QStringLiteral("--") + key << value.toString();
        } else if (value.isDouble()) {
            const double number = value.toDouble();
            if (number != std::trunc(number) || std::abs(number) > 1e15)
                throw EUsage(QStringLiteral("\"%1\" takes a whole number, not %2").arg(key).arg(number));
            args << QStringLiteral("--") + key << QString::number(qint64(number));
        } else {
            throw EUsage(QStringLiteral("\"%1\" takes a string or a number").arg(key));
        }
    }
    if (output.isEmpty())
        throw EUsage(QStringLiteral("the job names no \"output\""));
    for (const char* key : { "output", "report", "data" })
        RefuseBrokenText(job, QLatin1String(key));
    if (Output::IsStandardOutput(output))
        throw EUsage(
            QStringLiteral("\"output\": \"-\" is refused in a batch: standard output carries the results"));
    if (job.value(QStringLiteral("report")).toString() == QLatin1String(Output::StandardOutput))
        throw EUsage(QStringLiteral("\"report\": \"-\" is refused in a batch"));
    args << QStringLiteral("--") << output;
    return args;
}

// With an output folder, the job's output inside it, and nowhere else. The folders on its way are
// made when missing, each from the one before it held open and none through a link, so that a link
// planted in the output folder cannot lead a folder or a file out; a link as the output's own name
// is followed only to a place inside.
QString ConfinedOutput(const QString& output, const TBatch& batch)
{
    if (batch.OutputDir.isEmpty())
        return output;
    const QString clean = QDir::cleanPath(output);
    if (QDir::isAbsolutePath(clean) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        throw EUsage(
            QStringLiteral("\"output\" %1 is outside the output folder: give a path inside it").arg(output));
    const QStringList parts = clean.split(u'/');
    TFolderHandle folder;
    int at = batch.Output.Fd();
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
        const QByteArray name = QFile::encodeName(parts[k]);
        const QString made = QStringList(parts.mid(0, k + 1)).join(u'/');
        // Modes as mkdir -p gives them: what the umask leaves of rwxrwxrwx.
        if (::mkdirat(at, name.constData(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error(CannotWriteMessage(output,
                QStringLiteral("cannot make the folder %1: %2")
                    .arg(made, QString::fromLocal8Bit(std::strerror(errno))))
                                         .toStdString());
        const int next = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int problem = errno;
            struct stat status { };
            // With O_DIRECTORY, a link is refused as "not a folder" rather than as a link.
            if (problem == ELOOP
                || (::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(status.st_mode)))
                throw EUsage(
                    QStringLiteral("\"output\" %1 passes through the link %2, which an output may not follow")
                        .arg(output, made));
            throw std::runtime_error(CannotWriteMessage(
                output, QStringLiteral("%1: %2").arg(made, QString::fromLocal8Bit(std::strerror(problem))))
                                         .toStdString());
        }
        folder = TFolderHandle(next);
        at = next;
    }
    const QString path = QDir(batch.OutputDir).filePath(clean);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty() || !target.startsWith(batch.OutputDir + u'/'))
            throw EUsage(QStringLiteral("\"output\" %1 leads outside the output folder").arg(output));
    }
    return path;
}

// A server's URL as one key for every spelling of the same server: either name of the scheme, the
// port given or left to its default. Empty for what is not a server's URL.
QString ServerKey(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !IsServerUrl(text))
        return {};
    url.setScheme(QStringLiteral("postgresql"));
    url.setPort(url.port(5432));
    return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

// A job reads its layout and its database from the input folder only, and names a server only
// where the caller allowed that one.
void ConfineInputs(TOptions& o, const TBatch& batch)
{
    o.FromBatch = true;
    if (!o.Report.isEmpty())
        o.Report = InsideFolder(
            batch.InputDir, o.Report, QStringLiteral("report"), QStringLiteral("input folder"));
    if (o.Data.isEmpty())
        return;
    if (!IsServerUrl(o.Data)) {
        o.Data = InsideFolder(batch.InputDir, o.Data, QStringLiteral("data"), QStringLiteral("input folder"));
        return;
    }
    // The URL is not repeated: whatever it holds is the line's, not the caller's.
    if (!batch.Servers.contains(ServerKey(o.Data)))
        throw EUsage(QStringLiteral(
            "\"data\" names a server that the batch's caller did not allow with --allow-server"));
}

// A JSON value as it stands in a line.
QByteArray Json(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The keys in the order a reader looks for them: which job, what it wrote, then how it went.
QByteArray ResultLine(
    int line, const QString& output, const TDone* done, const QString& error, double milliseconds)
{
    QByteArray result = "{\"line\":" + QByteArray::number(line);
    if (!output.isEmpty())
        result += ",\"output\":" + Json(output);
    if (done) {
        result += ",\"pages\":" + QByteArray::number(done->Written.Pages)
            + ",\"bytes\":" + QByteArray::number(done->Written.Bytes)
            + ",\"milliseconds\":" + QByteArray::number(milliseconds, 'f', 3);
        if (!done->Substitutes.isEmpty()) {
            QJsonArray fonts;
            for (const auto& [named, drawn] : done->Substitutes)
                fonts.append(QJsonObject { { "named", named }, { "drawn", drawn } });
            result += ",\"fonts\":" + Json(fonts);
        }
    } else {
        result += ",\"error\":" + Json(error);
    }
    return result + "}\n";
}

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
    QString error;
    try {
        QJsonParseError parse {};
        const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError)
            throw EUsage(QStringLiteral("not a JSON object: %1 at byte %2")
                             .arg(parse.errorString())
                             .arg(parse.offset));
        if (!document.isObject())
            throw EUsage(QStringLiteral("not a JSON object"));
        const QJsonObject job = document.object();
        output = job.value(QStringLiteral("output")).toString();
        TOptions o = Parse(ArgumentsOf(job));
        ConfineInputs(o, batch);
        o.Output = ConfinedOutput(o.Output, batch);
        if (batch.Folder) {
            // Written relative to the open folder, page files too: no link met on the way out.
            o.Folder = batch.Folder;
            o.Output = QDir(batch.OutputDir).relativeFilePath(o.Output);
        }
        const TDone done = Run(o);
        WriteResult(ResultLine(line, output, &done, {}, clock.nsecsElapsed() / 1e6));
        return true;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(OneLine(failure.what()));
    }
    WriteResult(ResultLine(line, output, nullptr, error, 0));
    return false;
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
        Say(OneLine(QStringLiteral("cannot read the batch %1: %2").arg(batch.Jobs, why).toUtf8()));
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
        const QByteArray text = in.readLine(LargestBatchLine + 2);
        if (text.isEmpty())
            break;
        const bool cut = text.size() > LargestBatchLine && !text.endsWith('\n');
        // The rest of a line past the limit is passed over, a piece at a time.
        for (QByteArray rest; cut;) {
            rest = in.readLine(LargestBatchLine);
            if (rest.isEmpty() || rest.endsWith('\n'))
                break;
        }
        if (line % batch.Shards != batch.Shard || (!cut && text.trimmed().isEmpty()))
            continue;
        if (cut) {
            WriteResult(ResultLine(line, {}, nullptr,
                QStringLiteral("the line is longer than %1 bytes, the most a job may be")
                    .arg(LargestBatchLine),
                0));
            allDone = false;
            continue;
        }
        allDone = RunJob(line, text, batch) && allDone;
    }
    if (in.error() != QFileDevice::NoError) {
        Say(OneLine(
            QStringLiteral("cannot read the batch %1: %2").arg(batch.Jobs, in.errorString()).toUtf8()));
        return 1;
    }
    return std::max(Finish(), allDone ? 0 : 1);
}

// The batch's output folder, made as mkdir -p makes it when missing, and held open.
void OpenOutputFolder(const QString& dir, TBatch& batch)
{
    if (!QFileInfo::exists(dir) && !QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("--output-dir %1 cannot be made: %2")
                                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    batch.OutputDir = QFileInfo(dir).canonicalFilePath();
    if (batch.OutputDir.isEmpty() || !QFileInfo(batch.OutputDir).isDir())
        throw EUsage(QStringLiteral("--output-dir %1 is not a folder").arg(dir));
    batch.Output = TFolderHandle(
        ::open(QFile::encodeName(batch.OutputDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (batch.Output.Fd() < 0)
        throw std::runtime_error(QStringLiteral("--output-dir %1 cannot be opened: %2")
                                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    try {
        batch.Folder = std::make_shared<const TConfinedFolder>(batch.OutputDir);
    } catch (const EWriteError& error) {
        throw EUsage(QString::fromUtf8(error.what()));
    }
}

// A server the caller lets the jobs name; its password is never in its URL.
QString AllowedServer(const QString& text)
{
    const QString key = ServerKey(text);
    if (key.isEmpty())
        throw EUsage(
            QStringLiteral("--allow-server takes a server's URL, such as postgresql://user@host:5432/name"));
    const QUrl url(key);
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        throw EUsage(QStringLiteral(
            "--allow-server: a password never stands in the URL; the driver reads PGPASSWORD or ~/.pgpass"));
    return key;
}

TBatch ParseBatch(const QStringList& args)
{
    TBatch batch;
    bool shard = false, folder = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw EUsage(arg + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (arg == QLatin1String("--batch")) {
            batch.Jobs = value();
        } else if (arg == QLatin1String("--shard")) {
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$")).match(value());
            if (!m.hasMatch() || m.captured(2).toInt() < 1 || m.captured(1).toInt() >= m.captured(2).toInt())
                throw EUsage(QStringLiteral("--shard takes I/N with 0 <= I < N <= 999999, such as 0/3"));
            batch.Shard = m.captured(1).toInt();
            batch.Shards = m.captured(2).toInt();
            shard = true;
        } else if (arg == QLatin1String("--output-dir")) {
            OpenOutputFolder(value(), batch);
            folder = true;
        } else if (arg == QLatin1String("--input-dir")) {
            const QString dir = value();
            batch.InputDir = QFileInfo(dir).canonicalFilePath();
            if (batch.InputDir.isEmpty() || !QFileInfo(batch.InputDir).isDir())
                throw EUsage(QStringLiteral("--input-dir %1 is not a folder").arg(dir));
            folder = true;
        } else if (arg == QLatin1String("--allow-server")) {
            batch.Servers.append(AllowedServer(value()));
            folder = true;
        } else {
            throw EUsage(QStringLiteral(
                "--batch takes only --shard, --output-dir, --input-dir and --allow-server, not %1")
                             .arg(arg));
        }
    }
    if (batch.Jobs.isEmpty() && (shard || folder))
        throw EUsage(QStringLiteral("--shard, --output-dir, --input-dir and --allow-server go with --batch"));
    if (batch.InputDir.isEmpty())
        batch.InputDir = QFileInfo(
            Output::IsStandardOutput(batch.Jobs) ? QDir::currentPath() : QFileInfo(batch.Jobs).absolutePath())
                             .canonicalFilePath();
    return batch;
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
        Say(OneLine(message.toUtf8().constData()));
        std::abort();
    }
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
        return UsageError(EUsage(QString::fromUtf8(error.what())));
    }
    Output::MakeProcessReproducible();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(Usage, stdout);
        return Finish();
    }
    if (args.contains(QLatin1String("--version"))) {
        std::fputs("skewline-render " SKEWLINE_VERSION_STRING "\n", stdout);
        return Finish();
    }
    try {
        if (IsBatch(args))
            return RunBatch(ParseBatch(args));
        const TDone done = Run(Parse(args));
        std::fwrite(done.Layout.constData(), 1, size_t(done.Layout.size()), stdout);
        return Finish();
    } catch (const EUsage& error) {
        return UsageError(error);
    } catch (const std::exception& error) {
        Say(OneLine(error.what()));
        return 1;
    }
}
