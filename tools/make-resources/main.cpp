// SPDX-License-Identifier: MIT
// Draws the demo's pictures: the report grid, the button glyphs and the application icon.
// Run it after changing a picture: make-resources DEMO_RESOURCES_DIR

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

// The sixteen colours of the standard palette, in the usual order.
const QList<QRgb> Vga16 = {
    qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128), qRgb(128, 0, 128),
    qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),
    qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Low byte first whatever the host's byte order, as the bitmap's header fields need: 0x1234 goes
// out as 34 12.
void Put16(QByteArray& out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
// Two Put16 calls, low half first, so 118 goes out as 76 00 00 00.
void Put32(QByteArray& out, quint32 v)
{
    Put16(out, quint16(v & 0xFFFF));
    Put16(out, quint16(v >> 16));
}

// Index of the entry with the smallest squared distance in red, green and blue; alpha plays no
// part. An empty palette gives 0.
int Nearest(const QList<QRgb>& palette, QRgb c)
{
    int best = 0;
    // Negative until the first entry has been measured, so that entry is taken whatever its
    // distance.
    long bestDistance = -1;
    for (int i = 0; i < palette.size(); ++i) {
        const long dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                   db = qBlue(c) - qBlue(palette[i]);
        const long d = dr * dr + dg * dg + db * db;
        // Strictly less, so the lower index wins a tie: black stays at its own entry and does not
        // move to the black padding that Indexed adds.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Set by CannotWrite and read once, when main ends: a picture that fails does not stop the ones
// after it, but the exit status still tells.
bool Failed = false;

void CannotWrite(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "make-resources: cannot write %s: %s\n", qPrintable(path), qPrintable(reason));
    Failed = true;
}

// The picture in the palette's colours, each pixel the nearest one.
QImage Indexed(const QImage& image, QList<QRgb> palette, int colours)
{
    QImage indexed(image.size(), QImage::Format_Indexed8);
    // Bmp works out where the pixels start from the full 1 << bits entries, so a shorter palette
    // is padded with black. A longer one is not cut, so callers must pass at most that many.
    while (palette.size() < colours)
        palette.append(qRgb(0, 0, 0));
    indexed.setColorTable(palette);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            indexed.setPixel(x, y, uint(Nearest(palette, image.pixel(x, y))));
    return indexed;
}

// An uncompressed Windows bitmap with a palette, 4 or 8 bits per pixel, rows bottom-up. Qt's own
// writer has no 4-bit form, and its 8-bit one marks every colour important, so the bytes differ.
QByteArray Bmp(const QImage& indexed, int bits)
{
    const int w = indexed.width(), h = indexed.height();
    // Each row is rounded up to a multiple of four bytes: 301 pixels at 4 bits are 1204 bits,
    // which gives 38 words, or 152 bytes.
    const int rowBytes = ((w * bits + 31) / 32) * 4;
    const int colours = 1 << bits;
    // File header, info header, then four bytes a colour: the pixels start at 118 for 4 bits and
    // at 1078 for 8.
    const quint32 offset = 14 + 40 + 4 * colours;
    QByteArray out;
    out.append("BM");
    Put32(out, offset + quint32(rowBytes * h));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, quint32(w));
    // A positive height means bottom-up rows, so it has to agree with the order of the row loop
    // below.
    Put32(out, quint32(h));
    Put16(out, 1);
    Put16(out, quint16(bits));
    Put32(out, 0);
    Put32(out, quint32(rowBytes * h));
    // Pixels per metre across and then down, about 96 to the inch.
    Put32(out, 3780);
    Put32(out, 3780);
    Put32(out, quint32(colours));
    Put32(out, 0);
    // Entries go out as blue, green, red and a zero. The loop follows the table's real length,
    // which must equal the count used for the offset above.
    for (const QRgb c : indexed.colorTable())
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    for (int y = h - 1; y >= 0; --y) {
        // Zeroed first, so the padding bytes are fixed and the 4-bit halves can be OR-ed in.
        QByteArray row(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            const int index = indexed.pixelIndex(x, y);
            // Two pixels share a byte, the left one in the high half: indexes 3 and 10 make 0x3A.
            if (bits == 4)
                row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
            else
                row[x] = char(index);
        }
        out.append(row);
    }
    return out;
}

void WriteBmp(const QImage& image, const QList<QRgb>& palette, int bits, const QString& path)
{
    const QByteArray bytes = Bmp(Indexed(image, palette, 1 << bits), bits);
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open or write leaves an earlier
    // picture as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        CannotWrite(path, file.errorString());
}

QImage Canvas(int w, int h, QColor background)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

void Grid(const QString& dir)
{
    QImage image = Canvas(301, 188, Qt::white);
    const QList<QRgb> palette = { qRgb(255, 255, 255), qRgb(0xEF, 0xEF, 0xEF) };
    // The gaps are 19 pixels except for two of 18 (37 to 55 and 226 to 244), so the columns are
    // listed one by one.
    for (int x : { 18, 37, 55, 74, 93, 112, 131, 150, 169, 188, 207, 226, 244, 263, 282 })
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, palette[1]);
    for (int y : { 17, 36, 55, 74, 93, 112, 131, 150, 169 })
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, palette[1]);
    // White and the line grey come first, so they get indexes 0 and 1; the other fourteen entries
    // are black and no pixel uses them.
    QList<QRgb> full = palette;
    while (full.size() < 16)
        full.append(qRgb(0, 0, 0));
    WriteBmp(image, full, 4, dir + "/grid.bmp");
}

// The transparent colour of every glyph is the one at its bottom-left pixel: olive here.
const QColor Clear(128, 128, 0);

QImage Door(bool disabled)
{
    QImage image = Canvas(20, 20, Clear);
    QPainter p(&image);
    const QColor frame = disabled ? QColor(128, 128, 128) : QColor(0, 0, 0);
    p.fillRect(3, 2, 10, 16, disabled ? QColor(192, 192, 192) : QColor(255, 255, 255));
    p.setPen(frame);
    // With a one-pixel pen the outline covers 11 by 17 pixels, one more each way than the fill. No
    // brush is set yet, so the fill stays.
    p.drawRect(3, 2, 10, 16);
    // The door swung open into the room.
    QPolygon leaf({ QPoint(4, 3), QPoint(9, 1), QPoint(9, 19), QPoint(4, 18) });
    p.setBrush(disabled ? QColor(128, 128, 128) : QColor(128, 0, 0));
    p.drawPolygon(leaf);
    p.setPen(disabled ? QColor(192, 192, 192) : QColor(255, 255, 0));
    p.drawPoint(8, 10);
    // The way out.
    p.setPen(disabled ? QColor(128, 128, 128) : QColor(0, 0, 128));
    p.drawLine(14, 10, 18, 10);
    p.drawLine(16, 8, 18, 10);
    p.drawLine(16, 12, 18, 10);
    // The painter is ended before the pixel is set directly and the image returned, so none is
    // still active on it.
    p.end();
    // Set last, so the corner holds the transparent colour whatever was drawn there.
    image.setPixel(0, 19, Clear.rgb());
    return image;
}

QImage Preview()
{
    QImage image = Canvas(17, 17, Clear);
    QPainter p(&image);
    p.fillRect(1, 0, 11, 14, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(1, 0, 11, 14);
    p.setPen(QColor(128, 128, 128));
    for (int y : { 3, 5, 7 })
        p.drawLine(3, y, 10, y);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(0, 255, 255));
    // Drawn over the page and its text lines, which the lens therefore hides; the handle follows
    // on top.
    p.drawEllipse(6, 6, 6, 6);
    p.setPen(QPen(QColor(128, 0, 0), 2));
    p.drawLine(12, 12, 15, 15);
    p.end();
    image.setPixel(0, 16, Clear.rgb());
    return image;
}

QImage About()
{
    QImage image = Canvas(17, 17, Clear);
    QPainter p(&image);
    p.fillRect(0, 1, 13, 10, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(0, 1, 13, 10);
    p.setPen(QColor(0, 0, 255));
    for (int y : { 3, 5, 7, 9 })
        p.drawLine(2, y, 11, y);
    // A yellow hand holding the card from below.
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 0));
    p.drawRoundedRect(7, 9, 7, 6, 2, 2);
    // Two fingers over the palm's top edge; their outlines share column 10.
    p.drawRect(8, 7, 2, 3);
    p.drawRect(10, 7, 2, 3);
    p.end();
    image.setPixel(0, 16, Clear.rgb());
    return image;
}

QImage Crayons()
{
    QImage image = Canvas(20, 20, Clear);
    QPainter p(&image);
    const QColor colours[3] = { QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255) };
    for (int i = 0; i < 3; ++i) {
        // Bodies start at 3, 8 and 13 and are four pixels wide with their outline, which leaves
        // one clear column between them.
        const int x = 3 + i * 5;
        p.setPen(Qt::black);
        p.setBrush(colours[i]);
        p.drawRect(x, 7, 3, 11);
        p.drawPolygon(QPolygon({ QPoint(x, 7), QPoint(x + 1, 2), QPoint(x + 2, 2), QPoint(x + 3, 7) }));
        p.setPen(QColor(255, 255, 255));
        p.drawLine(x + 1, 10, x + 2, 10);
    }
    p.end();
    image.setPixel(0, 19, Clear.rgb());
    return image;
}

QImage Letters(bool disabled)
{
    QImage image = Canvas(18, 18, Clear);
    QPainter p(&image);
    // Where this family is not installed Qt substitutes another, so the letters' shapes depend on
    // the machine's fonts. Blended edges of the text are later snapped to the palette by Nearest.
    QFont big("DejaVu Sans");
    big.setPixelSize(15);
    big.setBold(true);
    p.setFont(big);
    p.setPen(disabled ? QColor(128, 128, 128) : QColor(0, 0, 0));
    p.drawText(QRect(0, 1, 11, 16), Qt::AlignLeft | Qt::AlignBottom, "A");
    // A copy, so the family and the bold weight carry over and only the size changes.
    QFont small = big;
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(disabled ? QColor(192, 192, 192) : QColor(0, 0, 255));
    p.drawText(QRect(10, 4, 8, 13), Qt::AlignLeft | Qt::AlignBottom, "a");
    p.setPen(disabled ? QColor(128, 128, 128) : QColor(255, 0, 0));
    // The underline lies on the bottom row and starts at column 1, clear of the corner pixel that
    // names the transparent colour.
    p.drawLine(1, 17, 16, 17);
    p.end();
    image.setPixel(0, 17, Clear.rgb());
    return image;
}

QImage Ok()
{
    QImage image = Canvas(18, 18, Clear);
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 128, 0), 3));
    p.drawPolyline(QPolygon({ QPoint(3, 9), QPoint(7, 13), QPoint(15, 4) }));
    p.end();
    image.setPixel(0, 17, Clear.rgb());
    return image;
}

// Puts the normal picture left and the disabled one right. Both must have the same size: the
// result is measured from the first alone and is not filled beforehand. Its bottom-left pixel is
// the first picture's.
QImage Strip(const QImage& first, const QImage& second)
{
    QImage image(first.width() * 2, first.height(), QImage::Format_RGB32);
    QPainter p(&image);
    p.drawImage(0, 0, first);
    p.drawImage(first.width(), 0, second);
    return image;
}

void Icon(const QString& dir)
{
    QImage image = Canvas(32, 32, QColor(192, 192, 192));
    QPainter p(&image);
    // The raised tile.
    p.setPen(Qt::white);
    p.drawLine(0, 0, 31, 0);
    p.drawLine(0, 0, 0, 31);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(1, 31, 31, 31);
    p.drawLine(31, 1, 31, 31);
    // A second grey line inside the first makes the lower and right edges two pixels thick against
    // one white pixel above and left.
    p.drawLine(2, 30, 30, 30);
    p.drawLine(30, 2, 30, 30);
    const QRect bar(6, 5, 20, 5), stem(13, 10, 6, 17);
    // The shadow, then the letter outlined in cyan.
    p.fillRect(bar.translated(2, 2), QColor(0, 128, 128));
    p.fillRect(stem.translated(2, 2), QColor(0, 128, 128));
    p.fillRect(bar.adjusted(-1, -1, 1, 1), QColor(0, 255, 255));
    // The top is not widened, because the stem meets the bar there. The bar's outline crosses the
    // stem's first row, y 10, and the stem's own fill, done last, covers it, so the two join
    // without a cyan line.
    p.fillRect(stem.adjusted(-1, 0, 1, 1), QColor(0, 255, 255));
    p.fillRect(bar, QColor(0, 0, 128));
    p.fillRect(stem, QColor(0, 0, 128));
    p.end();
    // Every colour drawn above is in Vga16, so the conversion changes none of them.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Vga16, Qt::ThresholdDither);
    QImageWriter writer(dir + "/MAINICON.png", "png");
    if (!writer.write(indexed))
        CannotWrite(writer.fileName(), writer.errorString());
}

} // namespace

int main(int argc, char** argv)
{
    // Needed before Letters draws text. It also takes Qt's own options out of argc, so the count
    // is checked only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-resources DEMO_RESOURCES_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Grid(dir);
    // Only sixteen colours; Indexed pads them to the 256 that an 8-bit bitmap needs.
    QList<QRgb> palette256 = Vga16;
    WriteBmp(Strip(Door(false), Door(true)), palette256, 8, dir + "/door.bmp");
    WriteBmp(Preview(), Vga16, 4, dir + "/preview.bmp");
    WriteBmp(About(), Vga16, 4, dir + "/about.bmp");
    WriteBmp(Crayons(), Vga16, 4, dir + "/crayons.bmp");
    WriteBmp(Strip(Letters(false), Letters(true)), Vga16, 4, dir + "/letters.bmp");
    WriteBmp(Ok(), Vga16, 4, dir + "/ok.bmp");
    Icon(dir);
    return Failed ? 1 : 0;
}
