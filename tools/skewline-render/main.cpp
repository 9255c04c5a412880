// skewline-render: paints one rotated label, as a window paints it, into a PNG or SVG file.

#include "Skewline.h"
#include "graphics/Color.h"
#include "report/Band.h"
#include "report/QuickRep.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

using namespace Platform;

namespace {

const char* const Usage = R"(usage: skewline-render [options] OUTPUT.png|OUTPUT.svg
       skewline-render --page [options] OUTPUT.png|OUTPUT.pdf
  --caption TEXT        the caption (default "DemoSkewline")
  --angle N             degrees counter-clockwise, any integer (default 45)
  --align left|right|center
  --autosize on|off     (default on)
  --size WxH            bounds before any auto-size (default 86x86)
  --font "FAMILY,POINTS[,bold][,italic][,underline][,strikeout]"   (default "Arial,10")
  --color COLOUR        background: a cl... name or #RRGGBB (default clWhite)
  --font-color COLOUR   (default clWindowText)
  --transparent         no background fill
  --zoom N              1 to 300: the label sits in a report at that zoom
  --layout              also print the layout as one JSON object
  --help                this text
  --page                a Letter report page with the label in a band: PNG is the preview page
                        at 96 ppi, PDF is printed at --dpi
  --at X,Y              the label's place in the band, pixels at 96 ppi (default 0,0)
  --dpi N               the PDF's resolution, 72 to 2400 (default 600)
)";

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
    bool Layout = false;
    bool Page = false;
    QPoint At;
    int Dpi = 600;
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
            const QString v = value();
            if (v == QLatin1String("left"))
                o.Alignment = taLeftJustify;
            else if (v == QLatin1String("right"))
                o.Alignment = taRightJustify;
            else if (v == QLatin1String("center"))
                o.Alignment = taCenter;
            else
                BadUsage(QStringLiteral("--align takes left, right or center"));
        } else if (arg == QLatin1String("--autosize")) {
            const QString v = value();
            if (v != QLatin1String("on") && v != QLatin1String("off"))
                BadUsage(QStringLiteral("--autosize takes on or off"));
            o.AutoSize = v == QLatin1String("on");
        } else if (arg == QLatin1String("--size")) {
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(value());
            if (!m.hasMatch())
                BadUsage(QStringLiteral("--size takes WxH in pixels, such as 86x86"));
            o.Size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (arg == QLatin1String("--font")) {
            const QStringList parts = value().split(u',');
            if (parts.size() < 2 || parts[0].trimmed().isEmpty())
                BadUsage(QStringLiteral("--font takes \"FAMILY,POINTS[,bold][,italic][,underline][,strikeout]\""));
            o.Family = parts[0].trimmed();
            o.Points = ToInt(parts[1].trimmed(), QStringLiteral("--font's size"), 1, 1000);
            for (qsizetype k = 2; k < parts.size(); ++k) {
                const QString flag = parts[k].trimmed();
                if (flag == QLatin1String("bold"))
                    o.Style |= fsBold;
                else if (flag == QLatin1String("italic"))
                    o.Style |= fsItalic;
                else if (flag == QLatin1String("underline"))
                    o.Style |= fsUnderline;
                else if (flag == QLatin1String("strikeout"))
                    o.Style |= fsStrikeOut;
                else
                    BadUsage(QStringLiteral("unknown font style \"%1\"").arg(flag));
            }
        } else if (arg == QLatin1String("--color") || arg == QLatin1String("--font-color")) {
            const QString v = value();
            TColor color;
            if (!StringToColor(v, color))
                BadUsage(QStringLiteral("%1 takes a cl... name or #RRGGBB, not \"%2\"").arg(arg, v));
            (arg == QLatin1String("--color") ? o.Color : o.FontColor) = color;
        } else if (arg == QLatin1String("--transparent")) {
            o.Transparent = true;
        } else if (arg == QLatin1String("--zoom")) {
            o.Zoom = ToInt(value(), arg, 1, 300);
        } else if (arg == QLatin1String("--layout")) {
            o.Layout = true;
        } else if (arg == QLatin1String("--page")) {
            o.Page = true;
        } else if (arg == QLatin1String("--at")) {
            const auto m = QRegularExpression(QStringLiteral("^(-?\\d{1,4}),(-?\\d{1,4})$")).match(value());
            if (!m.hasMatch())
                BadUsage(QStringLiteral("--at takes X,Y in pixels, such as 120,10"));
            o.At = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (arg == QLatin1String("--dpi")) {
            o.Dpi = ToInt(value(), arg, 72, 2400);
        } else if (arg.startsWith(QLatin1String("--"))) {
            BadUsage(QStringLiteral("unknown option %1").arg(arg));
        } else if (o.Output.isEmpty()) {
            o.Output = arg;
        } else {
            BadUsage(QStringLiteral("one output file only"));
        }
    }
    if (o.Output.isEmpty())
        BadUsage(QStringLiteral("no output file"));
    const bool png = o.Output.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    if (o.Page && !png && !o.Output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        BadUsage(QStringLiteral("a page is written as .png or .pdf"));
    if (!o.Page && !png && !o.Output.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        BadUsage(QStringLiteral("the output must end in .png or .svg"));
    return o;
}

[[noreturn]] void CannotWrite(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "skewline-render: cannot write %s: %s\n", qPrintable(path), qPrintable(reason));
    std::exit(1);
}

// The label in a band of a Letter page laid out as the demo report's; the page as the preview
// records it (PNG) or as the printer prints it (PDF).
int RenderPage(const TOptions& o, TSkewline& label, TQuickRep& report)
{
    label.SetBounds(o.At.x(), o.At.y(), label.Width(), label.Height());
    // A first page lets an auto-sizing label take its size, as a window's paint would have.
    report.PreparePages();
    const bool pdf = o.Output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const int dpi = pdf ? o.Dpi : 96;
    // The band's origin, in whole report units as the engine hands it over.
    const long double ofsX = std::nearbyintl(report.Page().Values[TQRPage::Left]);
    const long double ofsY = std::nearbyintl(report.Page().Values[TQRPage::Top]);
    const auto px = [dpi](long double units) { return int(std::nearbyintl(units * dpi / 254.0L)); };
    const long double left = label.SizeValue(TQRPrintable::szLeft) + ofsX;
    const long double top = label.SizeValue(TQRPrintable::szTop) + ofsY;
    const int rect[4] = { px(left), px(top), px(left + label.SizeValue(TQRPrintable::szWidth)),
        px(top + label.SizeValue(TQRPrintable::szHeight)) };
    const SIZE extent = [&] {
        SIZE e;
        label.MeasureCaption(e, label.DrawnText());
        return e;
    }();
    QPoint origin(rect[0], rect[1]);

    if (pdf) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(o.Output);
        printer.setResolution(o.Dpi);
        printer.setFullPage(true);
        try {
            report.PrintTo(printer);
        } catch (const EPrintError& error) {
            CannotWrite(o.Output, QString::fromUtf8(error.what()));
        }
        if (label.Escapement() != 0) {
            report.SetQRPrinter(std::make_unique<TQRPrinter>(printer));
            RECT box = label.ClientRect();
            const TSkewline::TPrintingScope printing(label, qint16(ofsX), qint16(ofsY));
            label.RotationOffset(box.left, box.top, extent);
            label.FitRotatedBox(box, extent);
            origin = QPoint(box.left, box.top);
            report.SetQRPrinter(nullptr);
        }
    } else {
        const QList<TRecordedPage> pages = report.PreparePages();
        QImage image(px(report.PageSize().width()), px(report.PageSize().height()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPicture(0, 0, pages.first().Picture());
        painter.end();
        QImageWriter writer(o.Output, "png");
        if (!writer.write(image))
            CannotWrite(o.Output, writer.errorString());
        if (label.Escapement() != 0) {
            RECT box { rect[0], rect[1], rect[2], rect[3] };
            label.RotationOffset(box.left, box.top, extent);
            label.FitRotatedBox(box, extent);
            origin = QPoint(box.left, box.top);
        }
    }
    if (o.Layout)
        std::printf("{\"rect\":[%d,%d,%d,%d],\"origin\":[%d,%d],\"dpi\":%d}\n", rect[0], rect[1], rect[2], rect[3],
            origin.x(), origin.y(), dpi);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TOptions o = Parse(QCoreApplication::arguments());

    QWidget host;
    TQuickRep* report = nullptr;
    TQRBand* band = nullptr;
    if (o.Zoom || o.Page) {
        report = new TQuickRep(&host);
        report->SetBounds(0, 0, 32000, 32000);
    }
    if (o.Page) {
        band = new TQRBand(report);
        band->SetBandType(rbPageHeader);
        band->SetBounds(58, 58, 710, 900);
    }
    auto* label = new TSkewline(band ? static_cast<QWidget*>(band) : report ? static_cast<QWidget*>(report) : &host);
    label->SetBounds(0, 0, o.Size.width(), o.Size.height());
    label->SetAlignment(o.Alignment);
    label->SetAutoSize(o.AutoSize);
    label->SetCaption(o.Caption);
    TFont font;
    font.SetName(o.Family);
    font.SetSize(o.Points);
    font.SetStyle(o.Style);
    font.SetColor(o.FontColor);
    label->SetFont(font);
    label->SetColor(o.Color);
    label->SetTransparent(o.Transparent);
    // The writer takes 16 bits; a larger angle is first brought within a turn, keeping its meaning.
    const bool fits = o.Angle >= SHRT_MIN && o.Angle <= SHRT_MAX;
    label->SetEscapement(qint16(fits ? o.Angle : o.Angle % 360));
    if (report && o.Zoom)
        report->SetZoom(*o.Zoom);
    if (o.Page)
        return RenderPage(o, *label, *report);

    // A first paint lets an auto-sizing label take its size; the second draws it at that size.
    QImage scratch(std::max(1, label->Width()), std::max(1, label->Height()), QImage::Format_ARGB32_Premultiplied);
    label->render(&scratch, QPoint(), QRegion(), QWidget::DrawChildren);
    const QSize size(label->Width(), label->Height());

    if (o.Output.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QFile file(o.Output);
        if (!file.open(QIODevice::WriteOnly))
            CannotWrite(o.Output, file.errorString());
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setResolution(96);
        svg.setTitle(o.Caption);
        label->render(&svg, QPoint(), QRegion(), QWidget::DrawChildren);
        if (file.error() != QFileDevice::NoError)
            CannotWrite(o.Output, file.errorString());
    } else {
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QImageWriter writer(o.Output, "png");
        if (!writer.write(image))
            CannotWrite(o.Output, writer.errorString());
    }

    if (o.Layout) {
        const QString text = label->DrawnText();
        SIZE extent;
        label->MeasureCaption(extent, text);
        int x = 0, y = 0;
        SIZE box;
        if (label->Escapement() != 0) {
            RECT r = label->ClientRect();
            label->RotationOffset(r.left, r.top, extent);
            label->FitRotatedBox(r, extent);
            x = r.left;
            y = r.top;
            box = label->BoundingBox(extent);
        } else if (report) {
            // No rotated layout at 0: the text's size as the plain auto-size measures it.
            box = SIZE { int(std::nearbyint(label->Zoom() * report->TextWidth(*label->Font(), text) / 100.0)),
                int(std::nearbyint(label->Zoom() * report->TextHeight(*label->Font(), text) / 100.0)) };
        } else {
            TCanvas canvas;
            const HDC dc = GetDC(nullptr);
            canvas.SetHandle(dc);
            canvas.Font().Assign(*label->Font());
            canvas.Font().SetSize(int(std::nearbyint(label->Zoom() * canvas.Font().Size() / 100.0)));
            box = canvas.TextExtent(text);
            canvas.SetHandle(nullptr);
            ReleaseDC(nullptr, dc);
        }
        std::printf("{\"angle\":%d,\"extent\":[%d,%d],\"origin\":[%d,%d],\"box\":[%d,%d],\"size\":[%d,%d]}\n",
            label->Escapement(), extent.cx, extent.cy, x, y, box.cx, box.cy, label->Width(), label->Height());
    }
    return 0;
}
