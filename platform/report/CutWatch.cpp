// SPDX-License-Identifier: MIT
#include "CutWatch.h"

#include <Skewline/report/Printable.h>

#include <QFontMetrics>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

using namespace Skewline::Gdi;

namespace {

// Finds printed text that is cut off and gathers it into one entry per printable. StartPage(),
// Band() and Printable() set the context that TextOut() and LeftOut() measure against, so they
// have to come first, in that order. Text past its box or the paper is noted at once, while text
// past its band waits in FPastBand until a later band on the same page covers it. Note() merges
// repeated findings, and Description() words an entry for the reader.
bool Across(TQRCut::TEdge edge)
{
    return edge == TQRCut::TEdge::Left || edge == TQRCut::TEdge::Right;
}

} // namespace

TCutWatch::TCutWatch(QList<TQRCut>& cuts)
    : FCuts(cuts)
{
    FCuts.clear();
}

void TCutWatch::StartPage(int page, const QRectF& paper, int ppiX, int ppiY)
{
    FPage = page;
    FPaper = paper;
    FPpiX = ppiX;
    FPpiY = ppiY;
    // Strips still waiting belong to the page before, where no further band can print over them,
    // so they are dropped unnoted.
    FPastBand.clear();
    FPrintable = nullptr;
}

void TCutWatch::Band(const QString& name, const QRectF& rect)
{
    for (qsizetype i = 0; i < FPastBand.size();) {
        const TPastBand& past = FPastBand[i];
        const QRectF under = past.Strip & rect;
        // The overlap has to exceed the tolerance both ways, so bands that merely touch, or share
        // a sliver, do not count as printing over the text.
        if (under.width() > Tolerance(TQRCut::TEdge::Left)
            && under.height() > Tolerance(TQRCut::TEdge::Top)) {
            TQRCut::TPart part = past.Part;
            part.Over = name;
            // The strip's own print number is passed, since FPrint has moved on by now. Note() has
            // to run before removeAt(), because past refers to the element being removed.
            Note(*past.Printable, past.Text, part, past.Print);
            FPastBand.removeAt(i);
        } else {
            ++i;
        }
    }
    FBand = rect;
    FPrintable = nullptr;
}

void TCutWatch::Printable(const TQRPrintable& printable)
{
    FPrintable = &printable;
    // Each print gets a new number, by which Note() tells several findings of one print from
    // findings of separate prints.
    ++FPrint;
}

void TCutWatch::TextOut(
    const QString& text, const TFontObject& font, const QTransform& place, const RECT* clip, int advance)
{
    if (!FPrintable)
        return;
    const QRectF box
        = clip ? QRectF(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top) : QRectF();
    const TFontObject::TRealization& realized = font.Realization();
    const auto inside = [&](qreal width) {
        const QRectF cell = place.mapRect(QRectF(0, 0, width, realized.Height));
        return (!clip || box.contains(cell)) && FBand.contains(cell) && FPaper.contains(cell);
    };
    if (advance < 0) {
        // Most texts stand well inside their limits: a bound on the width tells, unmeasured.
        if (&realized != FWidest.first)
            FWidest = { &realized, QFontMetrics(realized.Font).maxWidth() };
        if (inside(qreal(FWidest.second) * text.size()))
            return;
    }
    if (advance >= 0 && inside(advance))
        return;
    // The characters' ink boxes hold the outlines and cost a few lookups: where they are inside,
    // nothing can be cut, measured or not.
    const QRectF inkBound = realized.InkBound(text).translated(0, realized.Ascent);
    const auto inkInside = [&](const QRectF& ink) {
        return (!clip || box.contains(ink)) && FBand.contains(ink) && FPaper.contains(ink);
    };
    // Text without ink, such as blanks, has nothing to cut.
    if (inkBound.isEmpty() || inkInside(place.mapRect(inkBound)))
        return;
    if (advance < 0 && inside(realized.Width(text)))
        return;
    QRectF ink = OutlineInk(text, realized, place);
    if (ink.isEmpty())
        return;
    if (clip) {
        Past(TQRCut::TBy::Box, text, ink, box);
        // Trimming to the box leaves only what still shows for the next checks. With ink to 120, a
        // box to 100 and paper to 90, the box cuts 20 and the page 10, not 30.
        ink &= box;
    }
    Past(TQRCut::TBy::Page, text, ink, FPaper);
    ink &= FPaper;
    if (ink.isEmpty())
        return;
    // What runs past its band is cut only where a later band prints over it.
    const auto strip = [&](TQRCut::TEdge edge, qreal amount, const QRectF& where) {
        // The strip outside the band is kept with its amount: ink down to 212 in a band ending at
        // 200 leaves a strip from 200 to 212. Over stays empty until Band() fills it in.
        if (amount > Tolerance(edge))
            FPastBand.append(
                { FPrintable, text, FPrint, { TQRCut::TBy::Band, edge, InUnits(edge, amount), {} }, where });
    };
    strip(TQRCut::TEdge::Left, FBand.left() - ink.left(),
        QRectF(ink.topLeft(), QPointF(FBand.left(), ink.bottom())));
    strip(TQRCut::TEdge::Top, FBand.top() - ink.top(),
        QRectF(ink.topLeft(), QPointF(ink.right(), FBand.top())));
    strip(TQRCut::TEdge::Right, ink.right() - FBand.right(),
        QRectF(QPointF(FBand.right(), ink.top()), ink.bottomRight()));
    strip(TQRCut::TEdge::Bottom, ink.bottom() - FBand.bottom(),
        QRectF(QPointF(ink.left(), FBand.bottom()), ink.bottomRight()));
}

QRectF TCutWatch::OutlineInk(const QString& text, const TFontObject::TRealization& font, const QTransform& place)
{
    // The glyphs' outlines, not their box: a turned box's corners are mostly blank. A page's
    // repeated captions cross their boxes alike on every page: their outlines are kept, a long
    // text's not.
    if (text.size() > 1024) {
        QPainterPath outline;
        outline.addText(QPointF(0, font.Ascent), font.Font, text);
        return place.map(outline).boundingRect();
    }
    const std::pair<QFont, QString> key { font.Font, text };
    auto it = FOutlines.find(key);
    if (it == FOutlines.end()) {
        // Emptying the whole cache at 256 outlines bounds its memory. Outlines are stored before
        // place is applied, so one entry serves the same text wherever it stands.
        if (FOutlines.size() >= 256)
            FOutlines.clear();
        QPainterPath outline;
        outline.addText(QPointF(0, font.Ascent), font.Font, text);
        it = FOutlines.insert(key, outline);
    }
    return place.map(*it).boundingRect();
}

void TCutWatch::LeftOut(const QString& text, int bottom, const RECT& box)
{
    const TQRCut::TEdge edge = TQRCut::TEdge::Bottom;
    // Here no ink is measured: the amount is how far bottom lies below the box.
    if (FPrintable && bottom - box.bottom > Tolerance(edge))
        Note(*FPrintable, text, { TQRCut::TBy::Box, edge, InUnits(edge, bottom - box.bottom), {} }, FPrint);
}

qreal TCutWatch::Tolerance(TQRCut::TEdge edge) const
{
    // Half a screen pixel on the device: less is smoothing, not a glyph's part.
    return 0.5 * (Across(edge) ? FPpiX : FPpiY) / Units::ScreenPpi;
}

long double TCutWatch::InUnits(TQRCut::TEdge edge, qreal pixels) const
{
    return Units::FromPixels(pixels, Across(edge) ? FPpiX : FPpiY);
}

void TCutWatch::Past(TQRCut::TBy by, const QString& text, const QRectF& ink, const QRectF& limit)
{
    const std::pair<TQRCut::TEdge, qreal> past[] = {
        { TQRCut::TEdge::Left, limit.left() - ink.left() },
        { TQRCut::TEdge::Top, limit.top() - ink.top() },
        { TQRCut::TEdge::Right, ink.right() - limit.right() },
        { TQRCut::TEdge::Bottom, ink.bottom() - limit.bottom() },
    };
    // Edges are checked separately, so one text can add a part for each side it crosses.
    for (const auto& [edge, amount] : past)
        if (amount > Tolerance(edge))
            Note(*FPrintable, text, { by, edge, InUnits(edge, amount), {} }, FPrint);
}

void TCutWatch::Note(
    const TQRPrintable& printable, const QString& text, const TQRCut::TPart& part, quint64 print)
{
    auto it = FIndex.find(&printable);
    if (it == FIndex.end()) {
        TQRCut cut;
        // Name, text and page are those of the first finding; later ones only raise the print
        // count and change the parts.
        cut.Name = printable.objectName();
        cut.Line = printable.LayoutLine();
        cut.Text = text.trimmed();
        cut.Page = FPage;
        FCuts.append(cut);
        it = FIndex.insert(&printable, { FCuts.size() - 1, 0 });
    }
    TQRCut& cut = FCuts[it->Index];
    // The count rises only when the number differs from the last one noted, so two edges noted in
    // a row from one print count once.
    if (std::exchange(it->Print, print) != print)
        ++cut.Prints;
    // One part is kept per limit and edge, with the largest overrun: 3 followed by 5 leaves 5.
    for (TQRCut::TPart& known : cut.Parts)
        if (known.By == part.By && known.Edge == part.Edge) {
            known.Amount = std::max(known.Amount, part.Amount);
            return;
        }
    cut.Parts.append(part);
}

QString TQRCut::Description() const
{
    // Indexed by the edge's numeric value, so the order has to match TEdge.
    static const char* const edges[] = { "left", "top", "right", "bottom" };
    QStringList parts;
    for (const TPart& part : Parts) {
        // Amounts are in tenths of a millimetre: 12.3 prints as 1.2 mm.
        const QString mm = QString::number(double(part.Amount / 10), 'f', 1);
        const char* edge = edges[int(part.Edge)];
        switch (part.By) {
        case TBy::Box:
            parts.append(QStringLiteral("%1 mm past the %2 of its box").arg(mm, QLatin1String(edge)));
            break;
        case TBy::Band:
            parts.append(QStringLiteral("%1 mm past the %2 of its band, where the band \"%3\" prints over it")
                             .arg(mm, QLatin1String(edge), part.Over));
            break;
        case TBy::Page:
            parts.append(QStringLiteral("%1 mm past the %2 edge of the paper").arg(mm, QLatin1String(edge)));
            break;
        }
    }
    // Three parts read "a, b and c"; value(0) gives an empty string when there are none, where
    // last() would need an element.
    const QString all = parts.size() > 1
        ? parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last()
        : parts.value(0);
    return QStringLiteral("\"%1\" runs %2 (%3 %4, first on page %5)")
        .arg(Text, all)
        .arg(Prints)
        .arg(Prints == 1 ? QStringLiteral("print") : QStringLiteral("prints"))
        .arg(Page);
}
