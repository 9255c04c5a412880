// SPDX-License-Identifier: MIT
#include <Skewline/report/PageFile.h>

#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/SafeFile.h>
#include <Skewline/report/Units.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPageSize>
#include <QSaveFile>
#include <QTextItem>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The eight bytes, closing zero included, that open saved pages: the writer puts them out raw, and
// the reader compares all of them before it reads a version or a size.
constexpr char Magic[8] = { 'Q', 'R', 'P', 'A', 'G', 'E', 'S', '\0' };
// The reader takes exactly this number, older and newer ones alike refused, so a change to the
// order or width of what Add() writes needs a new number, or files already saved would be misread.
constexpr quint32 Version = 1;
using namespace PageLimits;
// The fewest bytes a page and a step take: a count of no steps; a fill without a clip.
constexpr quint64 SmallestPageBytes = 4;
// A fill: kind, six transform values, the clip flag, the colour and four rectangle values, 1 + 48
// + 1 + 4 + 32 = 86 bytes. A text step with empty strings takes 89, so 86 is a true lower bound
// for both kinds.
constexpr quint64 SmallestStepBytes = 1 + 6 * 8 + 1 + 4 + 4 * 8;

// The file's limit, for messages.
QString Largest()
{
    return QStringLiteral("saved pages take at most %1 bytes").arg(FileBytes);
}

// The two-argument arg() fills both places in one pass, so a file name that itself holds "%2" is
// not taken for the place of the problem.
[[noreturn]] void Refuse(const QString& name, const QString& problem)
{
    throw EPageFileError(QStringLiteral("%1: %2").arg(name, problem).toStdString());
}

// NaN and infinities fail here as well as values beyond the limit. Reader and writer share this
// test, so neither lets through a number the other refuses.
bool Finite(double v) { return std::isfinite(v) && std::abs(v) <= PageLimits::Coordinate; }

// Report units are tenths of a millimetre: 2100 gives "210". Used for messages, never for
// geometry.
QString Millimetres(double units) { return QString::number(units / 10, 'g', 6); }

// Why a page of this size cannot be printed or kept; empty when it can.
QString PageSizeProblem(const QSizeF& size)
{
    // Both bounds are allowed: sides of 50 and 100000 units, 5 mm and 10 m, pass. The test serves
    // the reader, the writer and printing, so a change here moves all three together.
    const auto fits = [](double side) { return std::isfinite(side) && side >= SmallestPage && side <= LargestPage; };
    if (fits(size.width()) && fits(size.height()))
        return {};
    return QStringLiteral("the page is %1 x %2 mm, and pages are from %3 to %4 mm a side")
        .arg(Millimetres(size.width()), Millimetres(size.height()), Millimetres(SmallestPage), Millimetres(LargestPage));
}

// The first limit of saved pages that a step breaks, in words; empty when it keeps them all.
QString StepProblem(const TDrawOp& op)
{
    // All sixteen numbers are tested whatever the step's kind, so a clip that is switched off or a
    // point that a fill does not write still has to be within the limit.
    const QTransform& t = op.Transform;
    const double values[] = { t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(), op.Clip.x(), op.Clip.y(),
        op.Clip.width(), op.Clip.height(), op.Rect.x(), op.Rect.y(), op.Rect.width(), op.Rect.height(), op.Point.x(),
        op.Point.y() };
    for (double v : values)
        if (!Finite(v))
            return QStringLiteral("a position or size of %1, and saved pages hold at most %2").arg(v).arg(Coordinate);
    for (double v : { t.m11(), t.m12(), t.m21(), t.m22() })
        if (std::abs(v) > Turn)
            return QStringLiteral("a turn or scale of %1, and saved pages only turn, by at most %2").arg(v).arg(Turn);
    // A fill is written without text or font, so those fields are not looked at and may hold
    // anything.
    if (op.Kind != TDrawOp::TKind::Text)
        return {};
    for (const QString* text : { &op.Text, &op.Family })
        if (text->size() > TextLength)
            return QStringLiteral("a text of %1 characters, and saved pages hold at most %2").arg(text->size()).arg(TextLength);
    // The font bounds here and the weight bounds below are repeated in ReadStep(); change them in
    // both places, or the writer would save files the reader refuses.
    if (op.PixelSize < 1 || op.PixelSize > PixelSize)
        return QStringLiteral("a font of %1 pixels, and saved pages hold 1 to %2").arg(op.PixelSize).arg(PixelSize);
    if (op.Weight < 1 || op.Weight > 1000)
        return QStringLiteral("a font weight of %1, and saved pages hold 1 to 1000").arg(op.Weight);
    return {};
}

// Unlike Refuse(), this has no name to give: the writer knows a device, not the path behind it.
[[noreturn]] void RefuseSaving(const QString& problem)
{
    throw EPageFileError(QStringLiteral("these pages cannot be saved: %1").arg(problem).toStdString());
}

// The writer refuses, naming the limit, what the reader would refuse: a page's steps.
void CheckPage(const TDrawOps& ops, quint32 page)
{
    if (quint32(ops.size()) > StepsPerPage)
        RefuseSaving(QStringLiteral("page %1 has %2 drawing steps, and saved pages hold at most %3 a page")
                         .arg(page)
                         .arg(ops.size())
                         .arg(StepsPerPage));
    for (const TDrawOp& op : ops)
        if (const QString problem = StepProblem(op); !problem.isEmpty())
            RefuseSaving(QStringLiteral("page %1 holds %2").arg(page).arg(problem));
}

// Reads saved pages step by step; every value is checked as it comes, and the first bad one
// refuses the whole file with a message that names it.
class TPageReader {
public:
    TPageReader(const QByteArray& data, const QString& name)
        : FIn(data)
        , FName(name)
    {
        // Pinned to the version the writer sets, so that the encoding of strings and numbers stays
        // the same whichever newer Qt the program is built with.
        FIn.setVersion(QDataStream::Qt_6_0);
    }

    // Reads in the exact order the writer puts out: header, title, page size, page count, pages.
    // Nothing is returned from a partly good file, since each failed check throws out of here.
    TPageFile Read()
    {
        ReadHeader();
        TPageFile file;
        file.Title = Text();
        const double width = Number(), height = Number();
        if (width <= 0 || height <= 0)
            Refuse(FName, QStringLiteral("the page has no size"));
        if (const QString size = PageSizeProblem(QSizeF(width, height)); !size.isEmpty())
            Refuse(FName, size);
        file.PageSize = QSizeF(width, height);
        const quint32 pages = Read<quint32>();
        if (pages == 0 || pages > Pages)
            Refuse(FName, QStringLiteral("the page count %1 is out of range").arg(pages));
        // A count is weighed against the bytes left before any page is made: with 100 bytes left,
        // at most 25 pages can follow, so a damaged count is refused at once and not after a long
        // loop.
        if (pages > Remaining() / SmallestPageBytes)
            Refuse(FName, QStringLiteral("the file is cut short: it cannot hold %1 pages").arg(pages));
        // The file holds one page size for all its pages, so the size in pixels is worked out once
        // and given to each recorded page.
        const QSize size = Units::ToScreen(file.PageSize);
        for (quint32 p = 1; p <= pages; ++p)
            file.Pages.append(TRecordedPage(size, ReadPage(p)));
        // The count and the data must agree: bytes left over mean that one of them is wrong, so
        // the file is refused, not read in part.
        if (!FIn.atEnd())
            Refuse(FName, QStringLiteral("unexpected data after the last page"));
        return file;
    }

private:
    void ReadHeader()
    {
        char magic[sizeof Magic] = {};
        if (FIn.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, Magic, sizeof Magic) != 0)
            Refuse(FName, QStringLiteral("not a file of saved report pages"));
        quint32 version = 0;
        FIn >> version;
        if (FIn.status() != QDataStream::Ok)
            Refuse(FName, QStringLiteral("the file is cut short"));
        if (version != Version)
            Refuse(FName, QStringLiteral("saved pages of version %1, which this program cannot read").arg(version));
    }

    TDrawOps ReadPage(quint32 page)
    {
        const quint32 count = Read<quint32>();
        if (count > StepsPerPage)
            Refuse(FName, QStringLiteral("page %1 holds too many drawing steps").arg(page));
        // With 860 bytes left, a count of 10 passes and 11 is refused. The bytes left include
        // later pages, so this is a quick upper bound; a count that passes can still run out of
        // data in ReadStep().
        if (count > Remaining() / SmallestStepBytes)
            Refuse(FName,
                QStringLiteral("the file is cut short: page %1 cannot hold %2 drawing steps")
                    .arg(page)
                    .arg(count));
        TDrawOps ops;
        for (quint32 i = 0; i < count; ++i)
            ops.append(ReadStep(page));
        return ops;
    }

    // The mirror of the loop in TPageFileWriter::Add(): the same fields in the same order and
    // widths. A field added, dropped or moved in one must be changed in the other.
    TDrawOp ReadStep(quint32 page)
    {
        TDrawOp op;
        const quint8 kind = Read<quint8>();
        if (kind != quint8(TDrawOp::TKind::Fill) && kind != quint8(TDrawOp::TKind::Text))
            Refuse(FName, QStringLiteral("page %1 holds an unknown drawing step").arg(page));
        op.Kind = TDrawOp::TKind(kind);
        double m[6];
        for (double& v : m)
            v = Number();
        // The first four values turn or scale and have the tight limit; the last two are the move,
        // which Number() has already held to the coordinate limit.
        for (int i = 0; i < 4; ++i)
            if (std::abs(m[i]) > Turn)
                Refuse(FName, QStringLiteral("page %1 holds a step turned or scaled by %2, and saved pages only turn, by at most %3")
                                  .arg(page).arg(m[i]).arg(Turn));
        op.Transform = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        op.Clipped = Read<bool>();
        if (op.Clipped)
            op.Clip = Rect();
        op.Color = Read<quint32>();
        // The kind decides what follows the colour: a fill ends with its rectangle, while a text
        // goes on with point, strings and font.
        if (op.Kind == TDrawOp::TKind::Fill) {
            op.Rect = Rect();
            return op;
        }
        const double x = Number(), y = Number();
        op.Point = QPointF(x, y);
        op.Text = Text();
        op.Family = Text();
        const qint32 pixelSize = Read<qint32>(), weight = Read<qint32>();
        op.Italic = Read<bool>();
        op.Underline = Read<bool>();
        op.StrikeOut = Read<bool>();
        // Checked after the three flags are read but before the values go into the step, so no
        // font out of range reaches the painter.
        if (pixelSize < 1 || pixelSize > PixelSize || weight < 1 || weight > 1000)
            Refuse(FName, QStringLiteral("page %1 holds a font out of range").arg(page));
        op.PixelSize = pixelSize;
        op.Weight = weight;
        return op;
    }

    // The stream does not throw by itself: a read past the end only sets its status. Testing it
    // after each value keeps a zero left by a failed read from being taken for data.
    template <class T> T Read()
    {
        T v {};
        FIn >> v;
        if (FIn.status() != QDataStream::Ok)
            Refuse(FName, QStringLiteral("the file is cut short or damaged"));
        return v;
    }
    double Number()
    {
        const double v = Read<double>();
        if (!Finite(v))
            Refuse(FName, QStringLiteral("a value is out of range"));
        return v;
    }
    // A string's length is checked before anything is made for it.
    QString Text()
    {
        // The stream writes a string as its length in bytes, then UTF-16 in big-endian order; a
        // null string is the length 0xFFFFFFFF with nothing after it. "AB" is the length 4 and
        // four bytes. An odd length cannot be whole characters.
        const quint32 bytes = Read<quint32>();
        if (bytes == 0xFFFFFFFF)
            return QString();
        if (bytes % 2 != 0)
            Refuse(FName, QStringLiteral("the file is cut short or damaged"));
        if (bytes / 2 > quint32(TextLength))
            Refuse(FName, QStringLiteral("a text is too long"));
        if (bytes > Remaining())
            Refuse(FName, QStringLiteral("the file is cut short or damaged"));
        QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
        if (FIn.readRawData(raw.data(), int(bytes)) != int(bytes))
            Refuse(FName, QStringLiteral("the file is cut short or damaged"));
        // Sized in characters, half the bytes; the conversion fills it completely, so leaving it
        // uninitialized first is fine.
        QString s(qsizetype(bytes / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(raw.constData(), s.size(), s.data());
        return s;
    }
    // The stream made from a byte array reads through a buffer of its own, and this is what that
    // buffer has not yet handed out.
    quint64 Remaining() const { return quint64(FIn.device()->bytesAvailable()); }
    QRectF Rect()
    {
        // Separate declarations are evaluated left to right; calls to Number() written as
        // arguments of QRectF() could run in any order and mix up the sides.
        const double x = Number(), y = Number(), w = Number(), h = Number();
        return QRectF(x, y, w, h);
    }

    QDataStream FIn;
    QString FName;
};

} // namespace

// The title and page size are checked before the first byte goes out, so a refusal here leaves the
// device as it was. The stream keeps a pointer to the device, which must outlive the writer.
TPageFileWriter::TPageFileWriter(QIODevice& out, const QString& title, const QSizeF& pageSize)
    : FOut(&out)
{
    if (title.size() > TextLength)
        RefuseSaving(QStringLiteral("a title of %1 characters, and saved pages hold at most %2").arg(title.size()).arg(TextLength));
    if (const QString size = PageSizeProblem(pageSize); !size.isEmpty())
        RefuseSaving(size);
    FOut.setVersion(QDataStream::Qt_6_0);
    // The device need not be at its beginning: the size limit is counted from here, not from
    // position 0.
    FStart = out.pos();
    FOut.writeRawData(Magic, sizeof Magic);
    FOut << Version << title << pageSize.width() << pageSize.height();
    // Remembers where the count belongs, for Finish(). With the title "AB" that is 8 + 4 + 8 + 16
    // = 36 bytes past the start. The zero written for now is a count the reader refuses, so pages
    // never finished do not pass for a complete file.
    FCountAt = out.pos();
    FOut << quint32(0);
}

void TPageFileWriter::Add(const TRecordedPage& page)
{
    if (FCount == Pages)
        RefuseSaving(QStringLiteral("more than %1 pages, and saved pages hold 1 to %1").arg(Pages));
    const TDrawOps& ops = page.Ops();
    // The whole page is checked before its step count is written, so a page with a bad step adds
    // nothing to the device. Pages are numbered from 1 in messages.
    CheckPage(ops, FCount + 1);
    FOut << quint32(ops.size());
    for (const TDrawOp& op : ops) {
        FOut << quint8(op.Kind) << op.Transform.m11() << op.Transform.m12() << op.Transform.m21() << op.Transform.m22()
             << op.Transform.dx() << op.Transform.dy() << op.Clipped;
        // The clip's four numbers are left out when there is none; the flag just written tells the
        // reader whether to expect them.
        if (op.Clipped)
            FOut << op.Clip.x() << op.Clip.y() << op.Clip.width() << op.Clip.height();
        FOut << quint32(op.Color);
        if (op.Kind == TDrawOp::TKind::Fill) {
            FOut << op.Rect.x() << op.Rect.y() << op.Rect.width() << op.Rect.height();
        } else {
            FOut << op.Point.x() << op.Point.y() << op.Text << op.Family << qint32(op.PixelSize) << qint32(op.Weight)
                 << op.Italic << op.Underline << op.StrikeOut;
        }
    }
    ++FCount;
    // A failed write leaves its mark on the stream's status, which later writes do not clear, so
    // one test after the page covers all its steps.
    if (FOut.status() != QDataStream::Ok)
        RefuseSaving(FOut.device()->errorString());
    // Measured once the page is out, so the page that passes the limit is already on the device
    // when this throws; exactly the limit is still accepted.
    if (const qint64 bytes = FOut.device()->pos() - FStart; bytes > FileBytes)
        RefuseSaving(QStringLiteral("they take %1 bytes by page %2, and %3").arg(bytes).arg(FCount).arg(Largest()));
}

void TPageFileWriter::Finish()
{
    if (FCount == 0)
        RefuseSaving(QStringLiteral("0 pages, and saved pages hold 1 to %1").arg(Pages));
    QIODevice& out = *FOut.device();
    // The position is put back here after the count is filled in, so the device ends up behind the
    // last page, as if it had been written straight through.
    const qint64 end = out.pos();
    if (!out.seek(FCountAt))
        RefuseSaving(out.errorString());
    FOut << FCount;
    if (!out.seek(end) || FOut.status() != QDataStream::Ok)
        RefuseSaving(out.errorString());
}

QByteArray EncodePages(const TPageFile& file)
{
    // The whole count is known here, and named.
    if (file.Pages.isEmpty() || quint32(file.Pages.size()) > Pages)
        RefuseSaving(QStringLiteral("%1 pages, and saved pages hold 1 to %2").arg(file.Pages.size()).arg(Pages));
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    // The same writer as for streamed pages, over memory, so both ways give the same bytes and the
    // same limits.
    TPageFileWriter writer(data, file.Title, file.PageSize);
    for (const TRecordedPage& page : file.Pages)
        writer.Add(page);
    writer.Finish();
    return data.data();
}

TPageFile DecodePages(const QByteArray& data, const QString& name)
{
    // Tested before any parsing. It also keeps the lengths the reader handles well within the int
    // that readRawData() takes.
    if (data.size() > FileBytes)
        Refuse(name, QStringLiteral("%1 bytes, and %2").arg(data.size()).arg(Largest()));
    return TPageReader(data, name).Read();
}

void WritePageFile(const QString& path, const TPageFile& file)
{
    // Encoded in full before the file is touched: pages past a limit throw here, and nothing has
    // been written yet.
    const QByteArray data = EncodePages(file);
    try {
        WriteFileSafely(path, [&](QIODevice& out) { return out.write(data) == data.size(); });
    } catch (const EWriteError& error) {
        // Callers need to catch one type only, for pages that break a limit and for a disk that
        // fails; the message is carried over.
        throw EPageFileError(error.what());
    }
}

TPageFile ReadPageFile(const QString& path)
{
    // Opened without waiting, so that a pipe nobody writes to is not waited for at the start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        Refuse(
            path, QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QFile in;
    // From here the QFile owns the descriptor and closes it when a refusal below throws.
    in.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    // Zeroed, so that if fstat() fails the directory test is false and the message takes its text
    // from errno.
    struct stat info { };
    // Opening a directory for reading succeeds on Unix, so it has to be caught here. Asking the
    // open descriptor, not the path, describes the very file that will be read.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        Refuse(path,
            QStringLiteral("cannot be opened: %1")
                .arg(QString::fromLocal8Bit(std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno))));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file's size is known before it is read; a pipe or a device is read up to the limit only.
    if (S_ISREG(info.st_mode) && info.st_size > FileBytes)
        Refuse(path, QStringLiteral("the file is %1 bytes, and %2").arg(qint64(info.st_size)).arg(Largest()));
    QByteArray data;
    if (S_ISREG(info.st_mode))
        data.reserve(qsizetype(info.st_size));
    // Read to the end in blocks with the limit tested after each, since a pipe has no size and a
    // file can grow after it was measured. At most one block, 65536 bytes, is held beyond the
    // limit.
    char block[64 * 1024];
    for (qint64 n; (n = in.read(block, sizeof block)) != 0;) {
        if (n < 0)
            Refuse(path, QStringLiteral("cannot be read: %1").arg(in.errorString()));
        data.append(block, qsizetype(n));
        if (data.size() > FileBytes)
            Refuse(path,
                QStringLiteral("the file holds more than %1 bytes, and %2").arg(FileBytes).arg(Largest()));
    }
    return DecodePages(data, path);
}

void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, TPdfSettings pdf,
    const std::function<void(int)>& pageDone)
{
    // Report units to millimetres: 2100 x 2970 becomes 210 x 297. The settings were passed by
    // value, so the caller's own stay unchanged.
    pdf.Layout.setPageSize(QPageSize(QSizeF(pageSize.width() / 10, pageSize.height() / 10), QPageSize::Millimeter));
    if (pdf.Creator.isEmpty())
        pdf.Creator = QCoreApplication::applicationName();
    TQRPrinter output(pdf);
    PrintPages(pages, pageSize, output, pageDone);
}

void PrintPages(const QList<TRecordedPage>& pages, const QSizeF& pageSize, TQRPrinter& output,
    const std::function<void(int)>& pageDone)
{
    if (const QString problem = PageSizeProblem(pageSize); !problem.isEmpty())
        throw EPrintError(QStringLiteral("these pages cannot be printed: %1").arg(problem).toStdString());
    // The engine's own way to the printer or PDF file: the pages are only painted again on it.
    output.BeginDoc(pageSize);
    // NewPage() comes before each page, the first included, because BeginDoc() is used here to
    // start the document, not a page. The callback may be empty and is given page numbers from 1,
    // after the page is painted.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        output.NewPage();
        output.PaintRecordedPage(pages[i]);
        if (pageDone)
            pageDone(int(i) + 1);
    }
    output.EndDoc();
}
