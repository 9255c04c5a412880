#include "PageFile.h"

#include "QRPrinter.h"
#include "Units.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QSaveFile>
#include <QTextItem>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr char Magic[8] = { 'Q', 'R', 'P', 'A', 'G', 'E', 'S', '\0' };
constexpr quint32 Version = 1;
constexpr quint32 MaxPages = 10000;
constexpr quint32 MaxOps = 200000;
constexpr qsizetype MaxText = 4096;
constexpr double MaxCoordinate = 1e6;

[[noreturn]] void Refuse(const QString& name, const QString& problem)
{
    throw EPageFileError(QStringLiteral("%1: %2").arg(name, problem).toStdString());
}

bool Finite(double v) { return std::isfinite(v) && std::abs(v) <= MaxCoordinate; }

} // namespace

QByteArray EncodePages(const TPageFile& file)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out.writeRawData(Magic, sizeof Magic);
    out << Version << file.Title << file.PageSize.width() << file.PageSize.height() << quint32(file.Pages.size());
    for (const TRecordedPage& page : file.Pages) {
        const TDrawOps& ops = page.Ops();
        out << quint32(ops.size());
        for (const TDrawOp& op : ops) {
            out << quint8(op.Kind) << op.Transform.m11() << op.Transform.m12() << op.Transform.m21()
                << op.Transform.m22() << op.Transform.dx() << op.Transform.dy() << op.Clipped;
            if (op.Clipped)
                out << op.Clip.x() << op.Clip.y() << op.Clip.width() << op.Clip.height();
            out << quint32(op.Color);
            if (op.Kind == TDrawOp::TKind::Fill) {
                out << op.Rect.x() << op.Rect.y() << op.Rect.width() << op.Rect.height();
            } else {
                out << op.Point.x() << op.Point.y() << op.Text << op.Family << qint32(op.PixelSize) << qint32(op.Weight)
                    << op.Italic << op.Underline << op.StrikeOut;
            }
        }
    }
    return data;
}

TPageFile DecodePages(const QByteArray& data, const QString& name)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    char magic[sizeof Magic] = {};
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, Magic, sizeof Magic) != 0)
        Refuse(name, QStringLiteral("not a file of saved report pages"));
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok)
        Refuse(name, QStringLiteral("the file is cut short"));
    if (version != Version)
        Refuse(name, QStringLiteral("saved pages of version %1, which this program cannot read").arg(version));

    auto check = [&] {
        if (in.status() != QDataStream::Ok)
            Refuse(name, QStringLiteral("the file is cut short or damaged"));
    };
    auto number = [&](double& v) {
        in >> v;
        check();
        if (!Finite(v))
            Refuse(name, QStringLiteral("a value is out of range"));
    };
    auto text = [&](QString& s) {
        in >> s;
        check();
        if (s.size() > MaxText)
            Refuse(name, QStringLiteral("a text is too long"));
    };

    TPageFile file;
    double width = 0, height = 0;
    text(file.Title);
    number(width);
    number(height);
    if (width <= 0 || height <= 0)
        Refuse(name, QStringLiteral("the page has no size"));
    file.PageSize = QSizeF(width, height);
    quint32 pages = 0;
    in >> pages;
    check();
    if (pages == 0 || pages > MaxPages)
        Refuse(name, QStringLiteral("the page count %1 is out of range").arg(pages));

    const QSize size = Units::ToScreen(file.PageSize);
    for (quint32 p = 0; p < pages; ++p) {
        quint32 count = 0;
        in >> count;
        check();
        if (count > MaxOps)
            Refuse(name, QStringLiteral("page %1 holds too many drawing steps").arg(p + 1));
        TDrawOps ops;
        for (quint32 i = 0; i < count; ++i) {
            TDrawOp op;
            quint8 kind = 0;
            in >> kind;
            check();
            if (kind != quint8(TDrawOp::TKind::Fill) && kind != quint8(TDrawOp::TKind::Text))
                Refuse(name, QStringLiteral("page %1 holds an unknown drawing step").arg(p + 1));
            op.Kind = TDrawOp::TKind(kind);
            double m[6];
            for (double& v : m)
                number(v);
            op.Transform = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
            in >> op.Clipped;
            check();
            if (op.Clipped) {
                double c[4];
                for (double& v : c)
                    number(v);
                op.Clip = QRectF(c[0], c[1], c[2], c[3]);
            }
            quint32 colour = 0;
            in >> colour;
            check();
            op.Color = colour;
            if (op.Kind == TDrawOp::TKind::Fill) {
                double r[4];
                for (double& v : r)
                    number(v);
                op.Rect = QRectF(r[0], r[1], r[2], r[3]);
            } else {
                double x = 0, y = 0;
                number(x);
                number(y);
                op.Point = QPointF(x, y);
                text(op.Text);
                text(op.Family);
                qint32 pixelSize = 0, weight = 0;
                in >> pixelSize >> weight >> op.Italic >> op.Underline >> op.StrikeOut;
                check();
                if (pixelSize < 1 || pixelSize > 2000 || weight < 1 || weight > 1000)
                    Refuse(name, QStringLiteral("page %1 holds a font out of range").arg(p + 1));
                op.PixelSize = pixelSize;
                op.Weight = weight;
            }
            ops.append(op);
        }
        file.Pages.append(TRecordedPage(size, std::move(ops)));
    }
    if (!in.atEnd())
        Refuse(name, QStringLiteral("unexpected data after the last page"));
    return file;
}

void WritePageFile(const QString& path, const TPageFile& file)
{
    QSaveFile out(path);
    const QByteArray data = EncodePages(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw EPageFileError(QStringLiteral("%1: cannot be written: %2").arg(path, out.errorString()).toStdString());
}

TPageFile ReadPageFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        Refuse(path, QStringLiteral("cannot be opened: %1").arg(in.errorString()));
    return DecodePages(in.readAll(), path);
}

void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, QPrinter& printer,
    const std::function<void(int)>& pageDone)
{
    printer.setPageSize(QPageSize(QSizeF(pageSize.width() / 10, pageSize.height() / 10), QPageSize::Millimeter));
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw EPrintError(QStringLiteral("cannot print to %1: the printer or file could not be opened").arg(where).toStdString());
    }
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const double sx = Units::DeviceScale(printer.logicalDpiX()), sy = Units::DeviceScale(printer.logicalDpiY());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            throw EPrintError("cannot start a new page on the printer");
        painter.save();
        painter.translate(paper.left() - area.left(), paper.top() - area.top());
        painter.scale(sx, sy);
        ReplayDrawOps(painter, pages[i].Ops());
        painter.restore();
        if (pageDone)
            pageDone(int(i) + 1);
    }
    painter.end();
}
