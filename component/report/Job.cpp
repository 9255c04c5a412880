// SPDX-License-Identifier: MIT
#include "Job.h"

#include "JobPlaces.h"
#include "layouts/Layouts.h"

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Modules.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QCoreApplication>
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
#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

using namespace Platform;
using namespace Skewline::Gdi;

namespace {

// The largest image a job draws, a side; past it a label would only cost time and memory.
constexpr int LargestImage = 16384;
// A layout read from standard input at most, as a layout file (the form loader's limit, docs/design.md).
constexpr qint64 LargestLayout = 8 * 1024 * 1024;

// ---- Options ----

int ToInt(const QString& text, const QString& option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw EJobUsage(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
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
        throw EJobUsage(QStringLiteral("--align takes left, right or center"));
    return taCenter;
}

bool ParseOnOff(const QString& v, const QString& option)
{
    if (v != QLatin1String("on") && v != QLatin1String("off"))
        throw EJobUsage(QStringLiteral("%1 takes on or off").arg(option));
    return v == QLatin1String("on");
}

QSize ParseSize(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$")).match(v);
    if (!m.hasMatch())
        throw EJobUsage(QStringLiteral("--size takes WxH in pixels, such as 86x86"));
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 1 || size.height() < 1 || size.width() > LargestImage || size.height() > LargestImage)
        throw EJobUsage(
            QStringLiteral("--size %1 is past the limit: 1 to %2 pixels a side").arg(v).arg(LargestImage));
    return size;
}

QPoint ParsePlace(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(-?\\d{1,4}),(-?\\d{1,4})$")).match(v);
    if (!m.hasMatch())
        throw EJobUsage(QStringLiteral("--at takes X,Y in pixels, such as 120,10"));
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

void ParseFont(const QString& v, TRenderJob& o)
{
    const QStringList parts = v.split(u',');
    if (parts.size() < 2 || parts[0].trimmed().isEmpty())
        throw EJobUsage(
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
            throw EJobUsage(QStringLiteral("unknown font style \"%1\"").arg(flag));
        o.Style |= style->second;
    }
}

TColor ParseColor(const QString& v, const QString& option)
{
    TColor color;
    if (!StringToColor(v, color))
        throw EJobUsage(QStringLiteral("%1 takes a cl... name or #RRGGBB, not \"%2\"").arg(option, v));
    return color;
}

// ".png, .svg or .qrp": the usual extension of each registered format that `takes`.
QString Extensions(const std::function<bool(const TOutputUnit&)>& takes)
{
    QStringList names;
    for (const auto& unit : Output::Formats())
        if (takes(*unit))
            names.append(u'.' + unit->Extensions().constFirst());
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// A query's parameter is named as SQL names it: no "=" or space can move a value into the name.
bool IsParamName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

// ---- Batch lines ----

// A command line cannot hold a NUL; a job's file name with one would be cut there when opened,
// past the checks made of the whole name (a link's name and then anything).
void RefuseNul(const QString& text, const QString& key)
{
    if (text.contains(QChar(u'\0')))
        throw EJobUsage(QStringLiteral("\"%1\" holds a NUL character, which no call's value may").arg(key));
}

// A file's name must be text before it names a file: a lone surrogate from a JSON escape would be
// written as a replacement character, a name other than the one given.
void RefuseBrokenText(const QJsonObject& line, const QString& key)
{
    if (!line.value(key).toString().isValidUtf16())
        throw EJobUsage(QStringLiteral("\"%1\" is not valid text: it holds a lone surrogate (\\ud800 to \\udfff "
                                       "without its pair)")
                            .arg(key));
}

// The keys a line may not hold: the batch's own options, what would share standard output, and
// what only the caller may allow.
bool IsBatchOnly(const QString& key)
{
    return key == QLatin1String("batch") || key == QLatin1String("shard") || key == QLatin1String("output-dir")
        || key == QLatin1String("help") || key == QLatin1String("layout") || key == QLatin1String("input-dir")
        || key == QLatin1String("allow-server") || key == QLatin1String("allow-privileged-role");
}

// The options a value follows on a command line.
const QStringList& ValueOptions()
{
    static const QStringList names { "caption", "angle", "align", "autosize", "size", "font", "color", "font-color",
        "zoom", "wrap", "at", "dpi", "format", "report", "data", "query", "query-time-limit", "param", "only-page" };
    return names;
}

// A line's options as option names and their texts, in the line's order, each value's JSON type
// checked first: a line is refused for its shape before any of its values is read.
QList<QPair<QString, QString>> OptionsOf(const QJsonObject& line, QString& output)
{
    QList<QPair<QString, QString>> options;
    for (auto it = line.begin(); it != line.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        RefuseNul(key, key);
        RefuseNul(value.toString(), key);
        if (key == QLatin1String("output")) {
            if (!value.isString() || value.toString().isEmpty())
                throw EJobUsage(QStringLiteral("\"output\" takes a file name"));
            output = value.toString();
        } else if (IsBatchOnly(key)) {
            throw EJobUsage(QStringLiteral("\"%1\" is not taken in a batch").arg(key));
        } else if (TRenderJob::IsFlag(key)) {
            if (!value.isBool())
                throw EJobUsage(QStringLiteral("\"%1\" takes true or false").arg(key));
            if (value.toBool())
                options.append({ key, QString() });
        } else if (key == QLatin1String("param") && value.isObject()) {
            const QJsonObject params = value.toObject();
            for (auto p = params.begin(); p != params.end(); ++p) {
                const QJsonValue v = p.value();
                if (!v.isString() && !v.isDouble())
                    throw EJobUsage(QStringLiteral("\"param\" takes names with strings or numbers"));
                RefuseNul(p.key() + v.toString(), key);
                if (!IsParamName(p.key()))
                    throw EJobUsage(
                        QStringLiteral("\"param\" names are letters, digits and _, not \"%1\"").arg(p.key()));
                options.append({ key,
                    p.key() + u'=' + (v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17)) });
            }
        } else if (value.isString()) {
            options.append({ key, value.toString() });
        } else if (value.isDouble()) {
            const double number = value.toDouble();
            if (number != std::trunc(number) || std::abs(number) > 1e15)
                throw EJobUsage(QStringLiteral("\"%1\" takes a whole number, not %2").arg(key).arg(number));
            options.append({ key, QString::number(qint64(number)) });
        } else {
            throw EJobUsage(QStringLiteral("\"%1\" takes a string or a number").arg(key));
        }
    }
    if (output.isEmpty())
        throw EJobUsage(QStringLiteral("the job names no \"output\""));
    for (const char* key : { "output", "report", "data" })
        RefuseBrokenText(line, QLatin1String(key));
    if (Output::IsStandardOutput(output))
        throw EJobUsage(
            QStringLiteral("\"output\": \"-\" is refused in a batch: standard output carries the results"));
    if (line.value(QStringLiteral("report")).toString() == QLatin1String(Output::StandardOutput))
        throw EJobUsage(QStringLiteral("\"report\": \"-\" is refused in a batch"));
    return options;
}

using JobPaths::IsServerUrl;

// ---- Rendering ----

// The family that a font named so is drawn in, where it is another.
void NoteSubstitute(const QString& family, TJobResult& done)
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

void NoteSubstitutes(const QList<TRecordedPage>& pages, TJobResult& done)
{
    for (const TRecordedPage& page : pages)
        for (const TDrawOp& op : page.Ops())
            if (op.Kind == TDrawOp::TKind::Text)
                NoteSubstitute(op.Family, done);
}

TOutputTarget TargetOf(const TRenderJob& o)
{
    TOutputTarget target;
    target.Path = o.Output;
    target.Folder = o.Folder;
    target.Device = o.Device;
    target.Memory = o.Memory;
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

void BuildScene(const TRenderJob& o, TScene& scene)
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
void RenderPage(const TRenderJob& o, TScene& scene, TJobResult& done)
{
    TSkewline& label = *scene.Label;
    TQuickRep& report = *scene.Report;
    label.SetBounds(o.At.x(), o.At.y(), label.Width(), label.Height());
    // A first page lets an auto-sizing label take its size, as a window's paint would have.
    NoteSubstitutes(report.PreparePages(), done);
    const QSize page = Units::ToScreen(report.PageSize());
    const QRect onPage = label.geometry().translated(label.parentWidget()->pos());
    if (!QRect(QPoint(), page).contains(onPage))
        throw EJobUsage(QStringLiteral("--at %1,%2 puts the label (%3 x %4) off the %5 x %6 page")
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
void RenderLabel(const TRenderJob& o, TSkewline& label, TJobResult& done)
{
    // Laid out first, as a paint would: an auto-sizing label takes its size without being drawn.
    auto* memo = qobject_cast<TSkewlineMemo*>(&label);
    const TSkewlineMemo::TBlock b = memo ? memo->Block() : TSkewlineMemo::TBlock {};
    const TSkewline::TLayout l = memo ? TSkewline::TLayout {} : label.Layout();
    const QSize size(label.Width(), label.Height());
    if (size.width() > LargestImage || size.height() > LargestImage
        || qint64(size.width()) * size.height() > Output::LargestImagePixels)
        throw EJobUsage(QStringLiteral("the label would be %1 x %2 pixels, past the limit of %3 pixels a side")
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

// The layouts module, in the library's modules folder; loaded by the first report of the process.
template <class TFunction> TFunction LayoutsFunction(const char* name)
{
    static QLibrary module;
    QString error;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-layouts.so"), error))
        throw std::runtime_error(
            QStringLiteral("stored reports need the module skewline-layouts.so: %1").arg(error).toStdString());
    const auto function = reinterpret_cast<TFunction>(module.resolve(name));
    if (!function)
        throw std::runtime_error(
            QStringLiteral("skewline-layouts.so has no %1").arg(QLatin1String(name)).toStdString());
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

// The report's records: the layout's database, read from the layout's folder, or the caller's.
void SetUpData(const TRenderJob& o, TQuickRep& report)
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

// Each control whose text the run cut off, one line each: the layout, the control's line, its
// name and what is cut; with a strict job, errors that stop it before its output.
void NoteCuts(const TRenderJob& o, const QString& layout, const TQuickRep& report, TJobResult& done)
{
    for (const TQRCut& cut : report.Cuts()) {
        const QString where = cut.Line > 0 ? QStringLiteral("%1: line %2").arg(layout).arg(cut.Line) : layout;
        done.Cuts.append((o.Strict ? QStringLiteral("error: ") : QStringLiteral("warning: "))
            + QStringLiteral("%1: %2: %3").arg(where, cut.Name, cut.Description()));
    }
    if (o.Strict && !done.Cuts.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: %2 cut off, and --strict makes that an error: nothing is written")
                                     .arg(layout, done.Cuts.size() == 1 ? QStringLiteral("1 control's text is")
                                                                        : QStringLiteral("%1 controls' texts are").arg(done.Cuts.size()))
                                     .toStdString());
}

// The families the print pass draws text in, each looked up once, in the order first drawn, as
// the pages it makes would show them.
class TFontsDrawn final : public TQRRunListener {
public:
    explicit TFontsDrawn(TJobResult& done)
        : FDone(done)
    {
    }
    // Whether a pass that draws told of its pages: an output that prints the report otherwise (a
    // workbook walks it) leaves the fonts and cuts to a pass of their own.
    bool Told() const { return FTold; }
    void PageStarted(const TQRRun&, int) override { FTold = true; }
    void TextPrinted(const TQRRun&, const QString&, const TFontObject& font) override
    {
        // Most runs of text are in the family of the one before.
        const QString& family = font.Realized().family();
        if (family == FLast)
            return;
        FLast = family;
        if (!FSeen.contains(family)) {
            FSeen.insert(family);
            NoteSubstitute(family, FDone);
        }
    }

private:
    TJobResult& FDone;
    QSet<QString> FSeen;
    QString FLast;
    bool FTold = false;
};

// One page of a report as the preview records it, named as a report of one page is; with
// noteCuts, the cuts of the pass that made the pages are noted before the page is written.
TOutputResult WriteOnlyPage(
    const TRenderJob& o, TQuickRep& report, TJobResult& done, const QString& noteCuts = {})
{
    QList<TRecordedPage> pages = report.PreparePages();
    if (!noteCuts.isEmpty())
        NoteCuts(o, noteCuts, report, done);
    if (*o.OnlyPage > pages.size())
        throw EJobUsage(
            QStringLiteral("--only-page %1: the report has %2 pages").arg(*o.OnlyPage).arg(pages.size()));
    return WritePages({ report.ReportTitle(), report.PageSize(), { pages[*o.OnlyPage - 1] } }, TargetOf(o));
}

// A stored report, run as the preview runs it, every page written out.
void RenderReport(const TRenderJob& o, TJobResult& done)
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
    if (o.ConfinedLayout && !report->DatabaseName().isEmpty() && !IsServerUrl(report->DatabaseName()))
        report->SetDatabaseName(JobPaths::InsideFolder(QFileInfo(o.Report).absolutePath(),
            report->DatabaseName(), QStringLiteral("DatabaseName"), QStringLiteral("layout's folder")));
    SetUpData(o, *report);
    try {
        // A whole first pass over the records, keeping no page, before any output: what a strict
        // job needs to refuse a cut before it writes, and what an output that prints the report
        // without drawing it (a workbook) needs for the fonts and the cuts. It lets auto-sizing
        // labels take their sizes, as the preview's window would have.
        const auto wholePass = [&] {
            done.Substitutes.clear();
            report->SettleSizes([&](const TRecordedPage& page) { NoteSubstitutes({ page }, done); });
        };
        if (o.Strict || !Output::UnitOf(*o.Format)->TakesPages()) {
            wholePass();
            NoteCuts(o, name, *report, done);
            done.Written = o.OnlyPage ? WriteOnlyPage(o, *report, done) : WriteReport(*report, TargetOf(o));
        } else {
            // Otherwise sizes settle only where they need a pass, and the print pass itself tells
            // the fonts it draws in and what it cuts off, warned of after the job.
            report->SettleSizes();
            TFontsDrawn fonts(done);
            report->SetRunListener(&fonts);
            const auto unhook = qScopeGuard([&] { report->SetRunListener(nullptr); });
            if (o.OnlyPage) {
                done.Written = WriteOnlyPage(o, *report, done, name);
            } else {
                try {
                    done.Written = WriteReport(*report, TargetOf(o));
                } catch (const EReportError&) {
                    throw;
                } catch (const std::exception&) {
                    // An output that failed part way still warns of every cut, as a job that
                    // settled first did; what the pass finds of its own failure is not told.
                    report->SetRunListener(nullptr);
                    try {
                        wholePass();
                        NoteCuts(o, name, *report, done);
                    } catch (const std::exception&) {
                    }
                    throw;
                }
                if (!fonts.Told()) {
                    report->SetRunListener(nullptr);
                    wholePass();
                }
                NoteCuts(o, name, *report, done);
            }
        }
    } catch (const EReportError& refused) {
        // The layout read again only to name a line in the message; the loader bounded its size.
        QByteArray layout = data;
        if (QFile file(o.Report); !input && file.open(QIODevice::ReadOnly))
            layout = file.read(LargestLayout);
        throw std::runtime_error(LocatedMessage(o.Report, layout, refused).toStdString());
    }
}

// What ran out, for a job that asked for more memory than the system gave.
QString OutOfMemory(const TRenderJob& o)
{
    return QStringLiteral("out of memory while making %1 (%2 needs more memory than there is)")
        .arg(o.Output, o.Report.isEmpty() ? QStringLiteral("the label") : QStringLiteral("the report ") + o.Report);
}

// A JSON value as it stands in a line.
QByteArray Json(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

bool TRenderJob::IsFlag(const QString& name)
{
    return name == QLatin1String("page") || name == QLatin1String("transparent") || name == QLatin1String("layout")
        || name == QLatin1String("strict");
}

bool TRenderJob::TakesValue(const QString& name) { return ValueOptions().contains(name); }

void TRenderJob::SetOption(const QString& name, const QString& value)
{
    const QString option = QStringLiteral("--") + name;
    // Options that a stored report takes too.
    if (name == QLatin1String("dpi")) {
        Dpi = ToInt(value, option, Output::SmallestDpi, Output::LargestDpi);
        return;
    } else if (name == QLatin1String("format")) {
        Format = Output::FormatNamed(value);
        if (!Format)
            throw EJobUsage(QStringLiteral("--format takes %1, not \"%2\"").arg(Output::FormatNames(), value));
        return;
    } else if (name == QLatin1String("report")) {
        Report = value;
        return;
    } else if (name == QLatin1String("strict")) {
        Strict = true;
        return;
    } else if (name == QLatin1String("data")) {
        Data = value;
        if (Data.isEmpty())
            throw EJobUsage(QStringLiteral("--data takes a database file or a server's URL"));
        return;
    } else if (name == QLatin1String("query")) {
        Query = value;
        return;
    } else if (name == QLatin1String("query-time-limit")) {
        QueryTimeLimit = ToInt(value, option, 1, 86400);
        return;
    } else if (name == QLatin1String("allow-privileged-role")) {
        PrivilegedRoleAllowed = true;
        return;
    } else if (name == QLatin1String("param")) {
        const qsizetype equals = value.indexOf(u'=');
        if (equals < 0 || !IsParamName(value.left(equals)))
            throw EJobUsage(
                QStringLiteral("--param takes NAME=VALUE, a name of letters, digits and _, not \"%1\"").arg(value));
        Params.append({ value.left(equals), value.mid(equals + 1) });
        return;
    } else if (name == QLatin1String("only-page")) {
        OnlyPage = ToInt(value, option, 1, INT_MAX);
        return;
    }
    // Options that shape a label.
    if (name == QLatin1String("caption"))
        Caption = value;
    else if (name == QLatin1String("angle"))
        Angle = ToInt(value, option, INT_MIN, INT_MAX);
    else if (name == QLatin1String("align"))
        Alignment = ParseAlignment(value);
    else if (name == QLatin1String("autosize"))
        AutoSize = ParseOnOff(value, option);
    else if (name == QLatin1String("size"))
        Size = ParseSize(value);
    else if (name == QLatin1String("font"))
        ParseFont(value, *this);
    else if (name == QLatin1String("color"))
        Color = ParseColor(value, option);
    else if (name == QLatin1String("font-color"))
        FontColor = ParseColor(value, option);
    else if (name == QLatin1String("transparent"))
        Transparent = true;
    else if (name == QLatin1String("zoom"))
        Zoom = ToInt(value, option, 1, 300);
    else if (name == QLatin1String("wrap"))
        Wrap = ToInt(value, option, 0, 32767);
    else if (name == QLatin1String("layout"))
        Layout = true;
    else if (name == QLatin1String("page"))
        Page = true;
    else if (name == QLatin1String("at"))
        At = ParsePlace(value);
    else
        throw EJobUsage(QStringLiteral("unknown option %1").arg(option));
    FLabelOptions = true;
}

// The output's format must suit what is drawn: a label as PNG or SVG; a page or a report in any.
void TRenderJob::Check()
{
    if (Output.isEmpty())
        throw EJobUsage(QStringLiteral("no output file"));
    if (!Format)
        Format = Output::IsStandardOutput(Output) ? TOutputFormat::Pdf : Output::FormatOfPath(Output);
    if (!Format)
        throw EJobUsage(QStringLiteral("%1: end the output's name in %2, or name its format with --format")
                            .arg(Output, Extensions([](const TOutputUnit&) { return true; })));
    const std::shared_ptr<const TOutputUnit> unit = Output::UnitOf(*Format);
    if (Layout && Output::IsStandardOutput(Output))
        throw EJobUsage(QStringLiteral("--layout and an output of \"-\" cannot share standard output"));
    const bool pages = Page || IsReport();
    if (IsReport() && FLabelOptions)
        throw EJobUsage(QStringLiteral("--report takes only --data, --query, --param, --query-time-limit, "
                                       "--allow-privileged-role, --strict, --dpi, --only-page, --format and the output"));
    if (!IsReport() && (!Data.isEmpty() || Query || !Params.isEmpty() || QueryTimeLimit || PrivilegedRoleAllowed || Strict))
        throw EJobUsage(QStringLiteral(
            "--data, --query, --param, --query-time-limit, --allow-privileged-role and --strict are for --report"));
    if (!pages && !unit->TakesDrawing())
        throw EJobUsage(QStringLiteral("a label is written as %1, not %2 (a page: --page)")
                            .arg(Output::FormatNames([](const TOutputUnit& u) { return u.TakesDrawing(); }), unit->Name()));
    if (pages && !unit->TakesReport())
        throw EJobUsage(QStringLiteral("a page or a report is written as %1, not %2")
                            .arg(Output::FormatNames([](const TOutputUnit& u) { return u.TakesReport(); }), unit->Name()));
    if (Dpi && (!pages || !unit->DefaultDpi()))
        throw EJobUsage(QStringLiteral("--dpi is for %1 pages; the other formats and labels are at 96 ppi")
                            .arg(Output::FormatNames([](const TOutputUnit& u) { return bool(u.DefaultDpi()); },
                                QStringLiteral("and"), true)));
    if (OnlyPage && !IsReport())
        throw EJobUsage(QStringLiteral("--only-page is for --report"));
    if (OnlyPage && !unit->WritesRecordedPages())
        throw EJobUsage(QStringLiteral("--only-page writes one %1 page; a %2 holds the whole report")
                            .arg(Output::FormatNames([](const TOutputUnit& u) { return u.WritesRecordedPages(); }),
                                unit->Name().toUpper()));
}

TRenderJob TRenderJob::FromJson(const QJsonObject& line, const TJobPlaces& places)
{
    TRenderJob job;
    const QList<QPair<QString, QString>> options = OptionsOf(line, job.Output);
    for (const auto& [name, value] : options)
        job.SetOption(name, value);
    job.Check();
    // What the line names is confined: its inputs to the input folder, its servers to the caller's.
    job.ConfinedLayout = true;
    if (job.IsReport())
        job.Report = places.Input(job.Report, QStringLiteral("report"));
    if (!job.Data.isEmpty()) {
        if (!IsServerUrl(job.Data))
            job.Data = places.Input(job.Data, QStringLiteral("data"));
        // The URL is not repeated: whatever it holds is the line's, not the caller's.
        else if (!places.IsServerAllowed(job.Data))
            throw EJobUsage(QStringLiteral(
                "\"data\" names a server that the batch's caller did not allow with --allow-server"));
    }
    job.Output = places.Output(job.Output);
    if (const auto folder = places.Folder()) {
        // Written relative to the open folder, page files too: no link met on the way out.
        job.Folder = folder;
        job.Output = QDir(places.OutputFolder()).relativeFilePath(job.Output);
    }
    return job;
}

TJobResult Jobs::Render(const TRenderJob& job)
{
    QElapsedTimer clock;
    clock.start();
    TJobResult done;
    try {
        TRenderJob o = job;
        o.Check();
        try {
            if (o.IsReport()) {
                RenderReport(o, done);
            } else {
                TScene scene;
                BuildScene(o, scene);
                if (o.Page)
                    RenderPage(o, scene, done);
                else
                    RenderLabel(o, *scene.Label, done);
            }
        } catch (const std::bad_alloc&) {
            throw std::runtime_error(OutOfMemory(o).toStdString());
        }
        done.Milliseconds = clock.nsecsElapsed() / 1e6;
        done.Done = true;
    } catch (const EJobUsage& problem) {
        done.Error = QString::fromUtf8(problem.what());
        done.UsageError = true;
    } catch (const std::exception& failure) {
        done.Error = QString::fromUtf8(failure.what());
    }
    return done;
}

QByteArray Jobs::OneLine(const QString& message)
{
    const QByteArray text = message.toUtf8();
    QByteArray line;
    for (const char* c = text.constData(); *c; ++c) {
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

// The keys in the order a reader looks for them: which job, what it wrote, then how it went.
QByteArray Jobs::ResultLine(int line, const QString& output, const TJobResult& done)
{
    QByteArray result = "{\"line\":" + QByteArray::number(line);
    if (!output.isEmpty())
        result += ",\"output\":" + Json(output);
    if (done.Done) {
        result += ",\"pages\":" + QByteArray::number(done.Written.Pages)
            + ",\"bytes\":" + QByteArray::number(done.Written.Bytes)
            + ",\"milliseconds\":" + QByteArray::number(done.Milliseconds, 'f', 3);
        if (!done.Substitutes.isEmpty()) {
            QJsonArray fonts;
            for (const auto& [named, drawn] : done.Substitutes)
                fonts.append(QJsonObject { { "named", named }, { "drawn", drawn } });
            result += ",\"fonts\":" + Json(fonts);
        }
    } else {
        result += ",\"error\":" + Json(QString::fromUtf8(OneLine(done.Error)));
    }
    return result + "}\n";
}
