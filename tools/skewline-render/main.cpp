// skewline-render: paints one rotated label, as a window paints it, into a PNG or SVG file; lays
// it into a report page; or prints a stored report, all without a window.

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

const char* const Usage = R"(usage: skewline-render [options] OUTPUT.png|OUTPUT.svg
       skewline-render --page [options] OUTPUT.png|OUTPUT.pdf
       skewline-render --report LAYOUT.ui [--dpi N] OUTPUT.pdf|OUTPUT.png|OUTPUT.qrp
  --caption TEXT        the caption (default "DemoSkewline")
  --angle N             degrees counter-clockwise, any integer (default 45)
  --align left|right|center
  --autosize on|off     (default on)
  --size WxH            bounds before any auto-size (default 86x86)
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
  --page                a Letter report page with the label in a band: PNG is the preview page
                        at 96 ppi, PDF is printed at --dpi
  --at X,Y              the label's place in the band, pixels at 96 ppi (default 0,0)
  --dpi N               the PDF's resolution, 72 to 2400 (default 600)
  --report LAYOUT.ui    a stored report form, run as the preview runs it: every page printed into
                        a PDF at --dpi, drawn as PNG pages at 96 ppi (OUTPUT.png for one page,
                        OUTPUT-1.png, OUTPUT-2.png, ... for more), or saved as report pages (.qrp)
)";

// The largest image the tool draws, a side; past it a label would only cost time and memory.
constexpr int LargestImage = 16384;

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
    int Dpi = 600;
    QString Report;
    bool LabelOptions = false; // any option that shapes a label, which a stored report does not take
    QString Output;
};

[[noreturn]] void BadUsage(const QString& problem)
{
    std::fprintf(stderr, "skewline-render: %s\n%s", qPrintable(problem), Usage);
    std::exit(2);
}

int ToInt(const QString& text, const QString& option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        BadUsage(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"").arg(option).arg(low).arg(high).arg(text));
    return value;
}

TAlignment ParseAlignment(const QString& v)
{
    if (v == QLatin1String("left"))
        return taLeftJustify;
    if (v == QLatin1String("right"))
        return taRightJustify;
    if (v != QLatin1String("center"))
        BadUsage(QStringLiteral("--align takes left, right or center"));
    return taCenter;
}

bool ParseOnOff(const QString& v, const QString& option)
{
    if (v != QLatin1String("on") && v != QLatin1String("off"))
        BadUsage(QStringLiteral("%1 takes on or off").arg(option));
    return v == QLatin1String("on");
}

QSize ParseSize(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(v);
    if (!m.hasMatch())
        BadUsage(QStringLiteral("--size takes WxH in pixels, such as 86x86"));
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

QPoint ParsePlace(const QString& v)
{
    const auto m = QRegularExpression(QStringLiteral("^(-?\\d{1,4}),(-?\\d{1,4})$")).match(v);
    if (!m.hasMatch())
        BadUsage(QStringLiteral("--at takes X,Y in pixels, such as 120,10"));
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

void ParseFont(const QString& v, TOptions& o)
{
    const QStringList parts = v.split(u',');
    if (parts.size() < 2 || parts[0].trimmed().isEmpty())
        BadUsage(QStringLiteral("--font takes \"FAMILY,POINTS[,bold][,italic][,underline][,strikeout]\""));
    o.Family = parts[0].trimmed();
    o.Points = ToInt(parts[1].trimmed(), QStringLiteral("--font's size"), 1, 1000);
    static const QList<QPair<QString, TFontStyle>> styles = { { "bold", fsBold }, { "italic", fsItalic },
        { "underline", fsUnderline }, { "strikeout", fsStrikeOut } };
    for (qsizetype k = 2; k < parts.size(); ++k) {
        const QString flag = parts[k].trimmed();
        const auto style = std::find_if(styles.cbegin(), styles.cend(), [&](const auto& s) { return s.first == flag; });
        if (style == styles.cend())
            BadUsage(QStringLiteral("unknown font style \"%1\"").arg(flag));
        o.Style |= style->second;
    }
}

TColor ParseColor(const QString& v, const QString& option)
{
    TColor color;
    if (!StringToColor(v, color))
        BadUsage(QStringLiteral("%1 takes a cl... name or #RRGGBB, not \"%2\"").arg(option, v));
    return color;
}

// The output's kind must suit what is drawn: a label as PNG or SVG, a page as PNG or PDF.
void CheckOutput(const TOptions& o)
{
    if (o.Output.isEmpty())
        BadUsage(QStringLiteral("no output file"));
    auto is = [&](const char* ext) { return o.Output.endsWith(QLatin1String(ext), Qt::CaseInsensitive); };
    if (!o.Report.isEmpty()) {
        if (o.LabelOptions)
            BadUsage(QStringLiteral("--report takes only --dpi and the output"));
        if (!is(".pdf") && !is(".png") && !is(".qrp"))
            BadUsage(QStringLiteral("a report is written as .pdf, .png or .qrp"));
        return;
    }
    if (o.Page && !is(".png") && !is(".pdf"))
        BadUsage(QStringLiteral("a page is written as .png or .pdf"));
    if (!o.Page && !is(".png") && !is(".svg"))
        BadUsage(QStringLiteral("the output must end in .png or .svg"));
}

TOptions Parse(const QStringList& args)
{
    TOptions o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                BadUsage(arg + QStringLiteral(" needs a value"));
            return args[++i];
        };
        if (arg == QLatin1String("--help")) {
            std::fputs(Usage, stdout);
            std::exit(0);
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
            o.Dpi = ToInt(value(), arg, 72, 2400);
            continue;
        } else if (arg == QLatin1String("--report")) {
            o.Report = value();
            continue;
        } else if (arg.startsWith(QLatin1String("--"))) {
            BadUsage(QStringLiteral("unknown option %1").arg(arg));
        } else if (o.Output.isEmpty()) {
            o.Output = arg;
            continue;
        } else {
            BadUsage(QStringLiteral("one output file only"));
        }
        o.LabelOptions = true;
    }
    CheckOutput(o);
    return o;
}

// A file that could not be read or written: the message names it and says why.
[[noreturn]] void Failed(const std::exception& error)
{
    std::fprintf(stderr, "skewline-render: %s\n", error.what());
    std::exit(1);
}

// Writes the output through `write` without ever leaving a broken file in its place.
void WriteOutput(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    try {
        WriteFileSafely(path, write);
    } catch (const EWriteError& error) {
        Failed(error);
    }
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

void WriteImage(const QImage& image, const QString& path)
{
    WriteOutput(path, [&](QIODevice& device) {
        QImageWriter writer(&device, "png");
        return writer.write(image);
    });
}

// A recorded page as the preview shows it at 100 %, on white paper.
QImage PageImage(const TQuickRep& report, const TRecordedPage& page)
{
    QImage image(Units::ToScreen(report.PageSize()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, page.Picture());
    painter.end();
    return image;
}

// A memo's lines for the layout's JSON: each line's text and start point.
QByteArray LinesJson(const TSkewlineMemo::TBlock& block)
{
    QJsonArray lines;
    for (const TSkewlineMemo::TBlockLine& line : block.Lines)
        lines.append(QJsonObject { { "text", line.Text }, { "start", QJsonArray { line.Start.x(), line.Start.y() } } });
    return QJsonDocument(lines).toJson(QJsonDocument::Compact);
}

// Where the caption went on a page: the label's rectangle, its start point, and a memo's lines.
struct TPageLayout {
    RECT Rect;
    QPoint Origin;
    QByteArray Lines;
};

// The page as the preview records it (PNG) or as the printer prints it (PDF); the layout of the
// label's caption on it.
TPageLayout RenderPage(const TOptions& o, TSkewline& label, TQuickRep& report, bool pdf)
{
    if (pdf) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(o.Output);
        printer.setResolution(o.Dpi);
        printer.setFullPage(true);
        printer.setDocName(QFileInfo(o.Output).completeBaseName());
        try {
            report.PrintTo(printer);
        } catch (const EPrintError& error) {
            Failed(error);
        }
        report.SetQRPrinter(std::make_unique<TQRPrinter>(printer));
    } else {
        const QList<TRecordedPage> pages = report.PreparePages();
        WriteImage(PageImage(report, pages.first()), o.Output);
        report.SetQRPrinter(std::make_unique<TQRPrinter>());
    }
    // Laid out again where the engine printed it: the band origin it handed over stays with the label.
    TPageLayout layout;
    if (auto* memo = qobject_cast<TSkewlineMemo*>(&label)) {
        const TSkewlineMemo::TBlock block = memo->PrintBlock(label.PrintOffsetX(), label.PrintOffsetY());
        layout = TPageLayout { block.Rect, block.Origin, LinesJson(block) };
    } else {
        const TSkewline::TLayout l = label.PrintLayout(label.PrintOffsetX(), label.PrintOffsetY());
        layout = TPageLayout { l.Rect, l.Origin, {} };
    }
    report.SetQRPrinter(nullptr);
    return layout;
}

// The label alone as a window paints it.
void RenderLabel(const TOptions& o, TSkewline& label)
{
    // Laid out first, as a paint would: an auto-sizing label takes its size without being drawn.
    if (auto* memo = qobject_cast<TSkewlineMemo*>(&label))
        memo->Block();
    else
        label.Layout();
    const QSize size(label.Width(), label.Height());
    if (size.width() > LargestImage || size.height() > LargestImage) {
        std::fprintf(stderr, "skewline-render: the label would be %d x %d pixels; images are at most %d x %d\n",
            size.width(), size.height(), LargestImage, LargestImage);
        std::exit(1);
    }

    if (o.Output.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        WriteOutput(o.Output, [&](QIODevice& device) {
            QSvgGenerator svg;
            svg.setOutputDevice(&device);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(), size));
            svg.setResolution(96);
            // The generator writes the title as it is given: markup in a caption must not become markup.
            svg.setTitle(o.Caption.toHtmlEscaped());
            label.render(&svg, QPoint(), QRegion(), QWidget::DrawChildren);
            return true;
        });
    } else {
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        WriteImage(image, o.Output);
    }
}

// A stored report, run as the preview runs it, every page written out.
int RenderReport(const TOptions& o)
{
    TForm host;
    TFormLoader loader;
    loader.RegisterClass<TSkewline>();
    loader.RegisterClass<TSkewlineMemo>();
    try {
        loader.Load(o.Report, &host, TFormLoader::TRoot::AnyClass);
    } catch (const EFormError& error) {
        Failed(error);
    }
    auto* report = host.findChild<TQuickRep*>();
    if (!report) {
        std::fprintf(stderr, "skewline-render: %s: the layout holds no report\n", qPrintable(o.Report));
        return 1;
    }
    // A first run lets auto-sizing labels take their sizes, as the preview's window would have.
    report->PreparePages();
    const QFileInfo output(o.Output);
    const QString title = report->ReportTitle().isEmpty() ? output.completeBaseName() : report->ReportTitle();
    const QString suffix = output.suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(o.Output);
        printer.setResolution(o.Dpi);
        printer.setFullPage(true);
        printer.setDocName(title);
        report->ApplyPrinterSettings(printer);
        try {
            report->PrintTo(printer);
        } catch (const EPrintError& error) {
            Failed(error);
        }
        return 0;
    }
    const QList<TRecordedPage> pages = report->PreparePages();
    if (suffix == QLatin1String("qrp")) {
        try {
            WritePageFile(o.Output, TPageFile { title, report->PageSize(), pages });
        } catch (const EPageFileError& error) {
            Failed(error);
        }
        return 0;
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage image = PageImage(*report, pages[i]);
        const QString path = pages.size() == 1
            ? o.Output
            : output.dir().filePath(QStringLiteral("%1-%2.%3").arg(output.completeBaseName()).arg(i + 1).arg(output.suffix()));
        WriteImage(image, path);
    }
    return 0;
}

// The layout printed on standard output must have reached it.
int Finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "skewline-render: cannot write the standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// The tool speaks for itself: the toolkit's warnings are not its messages.
void QuietToolkit(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "skewline-render: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietToolkit);
    QApplication app(argc, argv);
    const TOptions o = Parse(QCoreApplication::arguments());
    if (!o.Report.isEmpty())
        return RenderReport(o);
    TScene scene;
    BuildScene(o, scene);
    TSkewline& label = *scene.Label;

    if (o.Page) {
        label.SetBounds(o.At.x(), o.At.y(), label.Width(), label.Height());
        // A first page lets an auto-sizing label take its size, as a window's paint would have.
        scene.Report->PreparePages();
        const QSize page = Units::ToScreen(scene.Report->PageSize());
        const QRect onPage = label.geometry().translated(label.parentWidget()->pos());
        if (!QRect(QPoint(), page).contains(onPage))
            BadUsage(QStringLiteral("--at %1,%2 puts the label (%3 x %4) off the %5 x %6 page")
                         .arg(o.At.x())
                         .arg(o.At.y())
                         .arg(onPage.width())
                         .arg(onPage.height())
                         .arg(page.width())
                         .arg(page.height()));
        const bool pdf = o.Output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
        const TPageLayout layout = RenderPage(o, label, *scene.Report, pdf);
        if (o.Layout) {
            const RECT& r = layout.Rect;
            std::printf("{\"rect\":[%d,%d,%d,%d],\"origin\":[%d,%d],\"dpi\":%d", r.left, r.top, r.right, r.bottom,
                layout.Origin.x(), layout.Origin.y(), pdf ? o.Dpi : Units::ScreenPpi);
            if (!layout.Lines.isEmpty())
                std::printf(",\"lines\":%s", layout.Lines.constData());
            std::printf("}\n");
        }
        return Finish();
    }

    RenderLabel(o, label);
    if (o.Layout) {
        if (auto* memo = qobject_cast<TSkewlineMemo*>(&label)) {
            const TSkewlineMemo::TBlock b = memo->Block();
            std::printf("{\"angle\":%d,\"extent\":[%d,%d],\"origin\":[%d,%d],\"box\":[%d,%d],\"size\":[%d,%d],"
                        "\"lines\":%s}\n",
                b.Angle, b.Extent.cx, b.Extent.cy, b.Origin.x(), b.Origin.y(), b.Box.cx, b.Box.cy, b.Size.cx, b.Size.cy,
                LinesJson(b).constData());
        } else {
            const TSkewline::TLayout l = label.Layout();
            std::printf("{\"angle\":%d,\"extent\":[%d,%d],\"origin\":[%d,%d],\"box\":[%d,%d],\"size\":[%d,%d]}\n",
                l.Angle, l.Extent.cx, l.Extent.cy, l.Origin.x(), l.Origin.y(), l.Box.cx, l.Box.cy, l.Size.cx, l.Size.cy);
        }
    }
    return Finish();
}
