// SPDX-License-Identifier: MIT
#pragma once

#include <Skewline/report/OutputUnit.h>

class TRecordedPage;

// Pages drawn as the preview shows them at 100 %, a file a page (OUTPUT.EXT for one page,
// OUTPUT-1.EXT, OUTPUT-2.EXT, ... for more), each written as it is made and let go; and a drawing
// alone, such as a label.
class TDrawnPagesOutput : public TOutputUnit {
public:
    bool ManyPagesInOneFile() const override { return false; }
    bool TakesDrawing() const override { return true; }
    TOutputResult WriteReport(TQuickRep& report, const TOutputSink& sink) const override;
    TOutputResult WritePages(const TPageFile& pages, const TOutputSink& sink) const override;

    // One page's bytes, at the target's resolution.
    virtual QByteArray Page(const QSizeF& pageSize, const TRecordedPage& page, const QString& title,
        const TOutputTarget& target) const = 0;
};

// PNG pages at the target's resolution, on white paper; a drawing on a transparent background.
class TPngOutput : public TDrawnPagesOutput {
public:
    QString Name() const override { return QStringLiteral("png"); }
    QStringList Extensions() const override { return { QStringLiteral("png") }; }
    QString Description() const override { return QStringLiteral("PNG pages"); }
    std::optional<int> DefaultDpi() const override { return Output::PngDpi; }
    TOutputResult WriteDrawing(QSize size, const QString& title,
        const std::function<void(QPaintDevice&)>& paint, const TOutputSink& sink) const override;
    QByteArray Page(const QSizeF& pageSize, const TRecordedPage& page, const QString& title,
        const TOutputTarget& target) const override;
};

// SVG pages at 96 ppi, text as text.
class TSvgOutput : public TDrawnPagesOutput {
public:
    QString Name() const override { return QStringLiteral("svg"); }
    QStringList Extensions() const override { return { QStringLiteral("svg") }; }
    QString Description() const override { return QStringLiteral("SVG pages"); }
    TOutputResult WriteDrawing(QSize size, const QString& title,
        const std::function<void(QPaintDevice&)>& paint, const TOutputSink& sink) const override;
    QByteArray Page(const QSizeF& pageSize, const TRecordedPage& page, const QString& title,
        const TOutputTarget& target) const override;
};
