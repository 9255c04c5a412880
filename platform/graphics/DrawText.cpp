// SPDX-License-Identifier: MIT
// Formatted text output: lines, tab stops, prefixes and alignment within a rectangle.

#include "GdiInternal.h"
#include <Skewline/graphics/PainterGuard.h>

#include <QFontMetrics>
#include <QPainter>
#include <QVarLengthArray>

#include <cmath>
#include <optional>

using namespace Skewline::Gdi;
using namespace GdiInternal;

namespace {

// One line of DrawText output after prefix and tab processing.
struct TTextLine {
    struct Run {
        QString Text;
        int X; // from the line's start
    };
    QVarLengthArray<Run, 1> Runs;
    QList<std::pair<int, int>> Underlines; // x and width of each prefixed character
    int Width = 0;
};

// The line's runs at their places; its width only when asked for, as measuring a run is the
// costly part and a line placed at the left needs none. A line's last run takes its width from
// the font's measured texts: a right-aligned cell's text was mostly measured already, for the
// width of its column. whole is the line as a string of its own where the caller has one: a line
// with no tab or prefix to lay out is then its only run, shared and not copied.
TTextLine LayOutLine(QStringView source, const QString* whole, unsigned format, const TTextMetrics& metrics,
    bool measured, const TFontObject::TRealization& font)
{
    TTextLine line;
    const bool tabs = (format & DT_EXPANDTABS) && source.contains(u'\t');
    const bool prefixes = !(format & DT_NOPREFIX) && source.contains(u'&');
    if (!tabs && !prefixes) {
        if (!source.isEmpty())
            line.Runs.append({ whole ? *whole : source.toString(), 0 });
        line.Width = measured && !source.isEmpty() ? font.Width(line.Runs.front().Text) : 0;
        return line;
    }
    const QFontMetrics& fm = metrics.Metrics;
    const int tabWidth = 8 * metrics.AverageCharWidth;
    QString run;
    int runX = 0;
    auto closeRun = [&](bool last) {
        if (!run.isEmpty())
            line.Runs.append({ run, runX });
        if (!last)
            runX += fm.horizontalAdvance(run);
        else if (measured)
            runX += font.Width(run);
        run.clear();
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        QChar ch = source[i];
        if (ch == u'\t' && (format & DT_EXPANDTABS) && tabWidth > 0) {
            closeRun(false);
            runX = (runX / tabWidth + 1) * tabWidth;
            continue;
        }
        if (ch == u'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 >= source.size())
                continue;
            ch = source[++i];
            if (ch != u'&') {
                const int before = fm.horizontalAdvance(run);
                line.Underlines.append({ runX + before, fm.horizontalAdvance(run + ch) - before });
            }
        }
        run.append(ch);
    }
    closeRun(true);
    line.Width = runX;
    return line;
}

QVarLengthArray<QStringView, 1> SplitLines(QStringView text)
{
    QVarLengthArray<QStringView, 1> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.append(text.sliced(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    lines.append(text.sliced(start));
    return lines;
}

} // namespace

int Skewline::Gdi::DrawText(HDC dc, const QString& text, int count, RECT& rect, unsigned format)
{
    if (!dc)
        return 0;
    const TTextMetrics& metrics = dc->TextMetrics();
    const QFontMetrics& fm = metrics.Metrics;
    const int lineHeight = metrics.Height;
    // Line breaks and tabs are laid out; any other control character is drawn as a box, as plain
    // output draws it.
    const QString visible = Visible(text.left(count), u"\r\n\t");
    const QVarLengthArray<QStringView, 1> sources = SplitLines(visible);
    // Lines are laid out in the font's 96-ppi pixels and placed on the device at its scale.
    const double sx = dc->TextScaleX(), sy = dc->TextScaleY();
    const auto deviceY = [&](qsizetype line) { return int(std::lround(double(line) * lineHeight * sy)); };
    QPainter* painter = dc->Painter();
    if (!dc->Draws() && !dc->Watch)
        return deviceY(sources.size());
    const bool measured = (format & (DT_RIGHT | DT_CENTER)) || dc->BkMode == OPAQUE;
    const TFontObject::TRealization& font = dc->Font->Realization();
    QVarLengthArray<TTextLine, 1> lines;
    for (QStringView source : sources)
        lines.append(LayOutLine(source, sources.size() == 1 ? &visible : nullptr, format, metrics, measured, font));
    // Where each line lands: its start on the device, by the alignment.
    const bool scales = dc->ScalesText();
    QVarLengthArray<QPoint, 1> starts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int width = scales ? int(std::lround(lines[i].Width * sx)) : lines[i].Width;
        int x = rect.left;
        if (format & DT_RIGHT)
            x = rect.right - width;
        else if (format & DT_CENTER)
            x = (rect.left + rect.right - width) / 2;
        starts.append(QPoint(x, rect.top + deviceY(i)));
    }
    if (dc->Watch) {
        const RECT* clip = format & DT_NOCLIP ? nullptr : &rect;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QPoint start = starts[i];
            const TTextLine& line = lines[i];
            for (const TTextLine::Run& run : line.Runs)
                dc->Watch->TextOut(run.Text, *dc->Font,
                    QTransform(sx, 0, 0, sy, start.x() + run.X * sx, start.y()), clip,
                    measured && line.Runs.size() == 1 ? line.Width - run.X : -1);
        }
    }
    if (!dc->Draws())
        return deviceY(sources.size());

    // Each line in its own frame: on a scaled device, at its start and at the device's scale; on
    // the screen, the painter's own, the line placed by its start point.
    const QTransform outside = painter->worldTransform();
    // A line's frame: its start and the device's scale, an exact pixel of the device being where
    // the line starts; the point within it where the line is put.
    const auto frameOf = [&](qsizetype i, QPoint& at) {
        at = starts[i];
        if (!scales)
            return QTransform();
        const QTransform frame(sx, 0, 0, sy, at.x(), at.y());
        at = QPoint();
        return frame;
    };
    // The runs' ink from their baseline starts, found once for the clip and for the page.
    QVarLengthArray<QRectF, 8> inks;
    const bool clipped = !(format & DT_NOCLIP);
    bool crosses = false;
    if (clipped || dc->OnBlankPage()) {
        const QRect box = ToQRect(rect);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QPoint at;
            const QTransform frame = frameOf(i, at);
            const TTextLine& line = lines[i];
            // What the line puts down besides its glyphs must stay in the box as well.
            QRectF extent;
            if (dc->BkMode == OPAQUE)
                extent = QRectF(at.x(), at.y(), line.Width, lineHeight);
            for (auto [ux, underline] : line.Underlines)
                extent |= QRectF(at.x() + ux, at.y() + metrics.Ascent + fm.underlinePos(), underline, std::max(1, fm.lineWidth()));
            for (const TTextLine::Run& run : line.Runs) {
                const QRectF ink = font.InkBound(run.Text);
                inks.append(ink);
                if (!ink.isEmpty())
                    extent |= ink.translated(at + QPoint(run.X, metrics.Ascent));
            }
            // A recorded page is drawn again at any scale, where the box's edge falls within a
            // pixel that the clip leaves out: there the ink keeps a pixel of the font from the box.
            if (dc->RecordOnly && !extent.isEmpty())
                extent.adjust(-1, 0, 0, 0);
            // The device pixels the ink touches must all be the box's.
            if (clipped && !extent.isEmpty() && !box.contains(frame.mapRect(extent).toAlignedRect()))
                crosses = true;
        }
    }
    // A clip costs the destination a clip path and a saved state for the text: only text whose
    // ink would cross its box gets one.
    std::optional<TPainterGuard> guard;
    if (crosses) {
        guard.emplace(*painter);
        painter->setClipRect(ToQRect(rect), Qt::IntersectClip);
    }
    // A destination such as a PDF writes out every state it is handed again: only changes are set.
    SetTextFont(*painter, font);
    SetTextPen(*painter, dc->TextColor);
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TTextLine& line = lines[i];
        QPoint at;
        const QTransform frame = frameOf(i, at);
        if (scales)
            painter->setWorldTransform(frame * outside);
        if (dc->BkMode == OPAQUE)
            PaintFill(dc, QRect(at.x(), at.y(), line.Width, lineHeight), dc->BkColor);
        for (const TTextLine::Run& run : line.Runs) {
            PaintText(dc, at + QPoint(run.X, metrics.Ascent), run.Text, next < inks.size() ? inks[next] : QRectF());
            ++next;
        }
        for (auto [ux, underline] : line.Underlines)
            PaintFill(dc,
                QRect(at.x() + ux, at.y() + metrics.Ascent + fm.underlinePos(), underline, std::max(1, fm.lineWidth())),
                dc->TextColor);
    }
    if (scales && !guard)
        painter->setWorldTransform(outside);
    return deviceY(lines.size());
}
