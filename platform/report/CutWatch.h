// SPDX-License-Identifier: MIT
#pragma once

// What a report run's printables put out, checked against what cuts it off: the printable's box
// (the clip its text is drawn with), bands printed after it on the page, which fill their
// rectangles over what ran into them, and the paper. The cell of a text, or its characters' ink
// boxes, decide at once for most; only a text past a limit has its glyphs' outlines measured. Positions are the printer's device
// pixels; what TQuickRep::Cuts() lists is in report units.

#include <Skewline/graphics/Gdi.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QList>
#include <QRectF>
#include <QString>

#include <utility>

class TQRPrintable;

class TCutWatch final : public Skewline::Gdi::TTextWatch {
public:
    // Lists what it finds in cuts, which it empties first.
    explicit TCutWatch(QList<TQRCut>& cuts);

    void StartPage(int page, const QRectF& paper, int ppiX, int ppiY);
    // A band fills its rectangle as it starts: over whatever ran into it from bands before it.
    void Band(const QString& name, const QRectF& rect);
    // What puts out text from now on, until the next band.
    void Printable(const TQRPrintable& printable);
    void TextOut(const QString& text, const Skewline::Gdi::TFontObject& font, const QTransform& place,
        const Skewline::Gdi::RECT* clip, int advance) override;
    // Lines a label leaves out below its box: its text would have reached down to bottom.
    void LeftOut(const QString& text, int bottom, const Skewline::Gdi::RECT& box);

private:
    struct TPastBand {
        const TQRPrintable* Printable;
        QString Text;
        quint64 Print;
        TQRCut::TPart Part;
        QRectF Strip; // the ink past the band's edge
    };
    struct TNoted {
        qsizetype Index; // in FCuts
        quint64 Print; // the print last counted
    };

    qreal Tolerance(TQRCut::TEdge edge) const;
    long double InUnits(TQRCut::TEdge edge, qreal pixels) const;
    void Past(TQRCut::TBy by, const QString& text, const QRectF& ink, const QRectF& limit);
    // The ink of the text's glyph outlines where place puts them.
    QRectF OutlineInk(const QString& text, const Skewline::Gdi::TFontObject::TRealization& font, const QTransform& place);
    void Note(const TQRPrintable& printable, const QString& text, const TQRCut::TPart& part, quint64 print);

    QList<TQRCut>& FCuts;
    QHash<const TQRPrintable*, TNoted> FIndex;
    QList<TPastBand> FPastBand; // on this page
    const TQRPrintable* FPrintable = nullptr;
    std::pair<const Skewline::Gdi::TFontObject::TRealization*, int> FWidest {}; // a font's widest glyph
    QHash<std::pair<QFont, QString>, QPainterPath> FOutlines; // texts' outlines, lately made
    quint64 FPrint = 0;
    QRectF FBand;
    QRectF FPaper;
    int FPage = 0;
    int FPpiX = Units::ScreenPpi;
    int FPpiY = Units::ScreenPpi;
};
