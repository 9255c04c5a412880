// SPDX-License-Identifier: MIT
#include <Skewline/report/outputs/Html.h>

#include "../../graphics/GdiInternal.h"
#include <Skewline/report/QRPrinter.h>

#include <QFontInfo>
#include <QIODevice>

#include <cmath>
#include <optional>

using Skewline::Gdi::GdiInternal::FontOfFamily;
using Skewline::Gdi::GdiInternal::Visible;

namespace {

// Pixels as CSS takes them: no exponent, no needless digits, and nothing a file could not hold.
QByteArray Number(double value, int decimals = 3)
{
    if (!std::isfinite(value))
        return "0";
    QByteArray text = QByteArray::number(value, 'f', decimals);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? "0" : text;
}

QByteArray Px(double value)
{
    return value == 0 ? QByteArray("0") : Number(value) + "px";
}

// Text that stays text: what a page draws as a stand-in (a box, U+FFFD) is written so too, and
// nothing in it can open markup or a reference.
QByteArray Escaped(const QString& text)
{
    QByteArray out;
    const QByteArray utf8 = Visible(text).toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A CSS string in a style attribute: every character but plain letters, digits and spaces as a
// CSS escape, so that neither the attribute nor the declaration can end inside it.
QByteArray CssString(const QString& text)
{
    QByteArray out = "'";
    const QString visible = Visible(text);
    for (const char32_t ch : visible.toUcs4()) {
        const bool plain
            = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ';
        if (plain)
            out += char(ch);
        else
            out += '\\' + QByteArray::number(uint(ch), 16) + ' ';
    }
    return out + "'";
}

QByteArray Colour(QRgb rgb)
{
    const int alpha = qAlpha(rgb);
    if (alpha == 255)
        return '#' + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0');
    return "rgba(" + QByteArray::number(qRed(rgb)) + ',' + QByteArray::number(qGreen(rgb)) + ','
        + QByteArray::number(qBlue(rgb)) + ',' + Number(alpha / 255.0) + ')';
}

QByteArray Matrix(const QTransform& t)
{
    // Turns to six places: a page's far corner moves by less than a hundredth of a pixel.
    return "matrix(" + Number(t.m11(), 6) + ',' + Number(t.m12(), 6) + ',' + Number(t.m21(), 6) + ','
        + Number(t.m22(), 6) + ',' + Number(t.dx()) + ',' + Number(t.dy()) + ')';
}

// The text's baseline sits at the foot of an empty inline block 2em high (.t::before) on a line
// of no height of its own, so it lies 2em below the box's top whatever the font's ascent is in
// the browser: the box is moved up by as much, and turned about that point, so that a text's
// left and top, or its transform, place its baseline's start where the page drew it. Texts are
// black unless they say otherwise.
constexpr char Styles[] = "html,body{margin:0;padding:0}"
                          "body{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
                          ".p{position:relative;overflow:hidden;background:#fff;break-after:page}"
                          ".p:last-child{break-after:auto}"
                          ".f,.t,.c{position:absolute;left:0;top:0;transform-origin:0 0}"
                          ".c{overflow:hidden}"
                          ".t{margin-top:-2em;transform-origin:0 2em;white-space:pre;line-height:0;"
                          "width:max-content;font-kerning:none;color:#000}"
                          ".t::before{content:'';display:inline-block;height:2em}"
                          "@media screen{html{background:#808080}.p{margin:0 auto 16px}}";

// Nothing from outside is fetched and nothing runs, whatever a text might have become.
constexpr char Head[] = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                        "<meta charset=\"utf-8\"/>\n"
                        "<meta http-equiv=\"Content-Security-Policy\"\n"
                        "      content=\"default-src 'none'; style-src 'unsafe-inline'\"/>\n"
                        "<meta name=\"generator\" content=\"Skewline\"/>\n<title>";

// The paper pages print on: a document of no pages leaves it to the browser.
QByteArray PaperRule(const QByteArray& name, QSize size)
{
    const QByteArray paper
        = size.isEmpty() ? QByteArray() : "size:" + Px(size.width()) + ' ' + Px(size.height()) + ';';
    return "@page" + (name.isEmpty() ? QByteArray() : ' ' + name) + '{' + paper + "margin:0}";
}

} // namespace

THtmlWriter::THtmlWriter(QIODevice& out, const QString& title, QSize pageSize)
    : FOut(out)
    , FPaper(pageSize)
{
    Write(Head + Escaped(title) + "</title>\n<style>" + PaperRule({}, FPaper) + Styles
        + "</style>\n</head>\n<body>\n");
}

THtmlWriter::~THtmlWriter() = default;

void THtmlWriter::Write(const QByteArray& bytes)
{
    if (FOk)
        FOk = FOut.write(bytes) == bytes.size();
}

void THtmlWriter::AddPage(const TRecordedPage& page)
{
    const QSize size = page.Size();
    QByteArray html;
    QByteArray named;
    // A page unlike the paper prints on paper of its own size: the document's head is written
    // already, so its named page is declared just before it.
    if (size != FPaper) {
        qsizetype index = FOtherPapers.indexOf(size);
        named = "s" + QByteArray::number(index < 0 ? FOtherPapers.size() : index);
        if (index < 0) {
            FOtherPapers.append(size);
            html += "<style>" + PaperRule(named, size) + "</style>\n";
        }
    }
    html += "<div class=\"p\" style=\"width:" + Px(size.width()) + ";height:" + Px(size.height())
        + (named.isEmpty() ? QByteArray() : ";page:" + named) + "\">\n";

    // Steps that share a clip share its box; a clipped step is placed relative to its box.
    std::optional<QRectF> clip;
    for (const TDrawOp& op : page.Ops()) {
        const std::optional<QRectF> wanted = op.Clipped ? std::optional(op.Clip) : std::nullopt;
        if (wanted != clip) {
            if (clip)
                html += "</div>\n";
            clip = wanted;
            if (clip)
                html += "<div class=\"c\" style=\"left:" + Px(clip->x()) + ";top:" + Px(clip->y())
                    + ";width:" + Px(clip->width()) + ";height:" + Px(clip->height()) + "\">\n";
        }
        if (clip && clip->isEmpty())
            continue;
        const QTransform onPage
            = clip ? op.Transform * QTransform::fromTranslate(-clip->x(), -clip->y()) : op.Transform;
        if (op.Kind == TDrawOp::TKind::Fill) {
            if (op.Rect.isEmpty())
                continue;
            html += "<div class=\"f\" style=\"";
            if (onPage.type() <= QTransform::TxScale) {
                const QRectF r = onPage.mapRect(op.Rect);
                html += "left:" + Px(r.x()) + ";top:" + Px(r.y()) + ";width:" + Px(r.width())
                    + ";height:" + Px(r.height());
            } else {
                html += "transform:" + Matrix(QTransform::fromTranslate(op.Rect.x(), op.Rect.y()) * onPage)
                    + ";width:" + Px(op.Rect.width()) + ";height:" + Px(op.Rect.height());
            }
            html += ";background:" + Colour(op.Color) + "\"></div>\n";
            continue;
        }
        if (op.Text.isEmpty())
            continue;
        QByteArray& family = FFamilies[op.Family];
        if (family.isEmpty()) {
            // The family asked for, then the one this system draws for it, as the preview did.
            family = CssString(op.Family);
            const QString found = QFontInfo(FontOfFamily(op.Family)).family();
            if (found != op.Family)
                family += ',' + CssString(found);
        }
        html += "<div class=\"t\" style=\"";
        if (onPage.type() <= QTransform::TxTranslate) {
            const QPointF at = onPage.map(op.Point);
            html += "left:" + Px(at.x()) + ";top:" + Px(at.y());
        } else {
            html += "transform:" + Matrix(QTransform::fromTranslate(op.Point.x(), op.Point.y()) * onPage);
        }
        html += ";font-family:" + family + ";font-size:" + Px(op.PixelSize);
        if (op.Weight != 400)
            html += ";font-weight:" + QByteArray::number(qBound(1, op.Weight, 1000));
        if (op.Italic)
            html += ";font-style:italic";
        if (op.Underline || op.StrikeOut)
            html += QByteArray(";text-decoration:") + (op.Underline ? " underline" : "")
                + (op.StrikeOut ? " line-through" : "");
        if (op.Color != 0xFF000000)
            html += ";color:" + Colour(op.Color);
        html += "\">" + Escaped(op.Text) + "</div>\n";
    }
    if (clip)
        html += "</div>\n";
    html += "</div>\n";
    Write(html);
}

bool THtmlWriter::Finish()
{
    if (!FFinished) {
        FFinished = true;
        Write("</body>\n</html>\n");
    }
    return FOk;
}

bool WriteHtml(const QList<TRecordedPage>& pages, const QString& title, QIODevice& out)
{
    THtmlWriter writer(out, title, pages.isEmpty() ? QSize() : pages.first().Size());
    for (const TRecordedPage& page : pages)
        writer.AddPage(page);
    return writer.Finish();
}
