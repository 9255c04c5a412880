// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Report labels of text: TQRLabel and TQRMemo.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/CustomLabel.h>

#include <QStringList>

/// A report label: its caption on one line, or wrapped at its width.
class SKEWLINE_PLATFORM_EXPORT TQRLabel : public TQRCustomLabel {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/Label.h>")
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    /// An empty, auto-sizing, word-wrapping label on parent, usually a band.
    explicit TQRLabel(QWidget* parent = nullptr);

    /// True when the label sizes itself to its text.
    bool AutoSize() const { return LabelAutoSize(); }
    /// Sets AutoSize() and sizes the label to its text when on.
    void SetAutoSize(bool autoSize);
    /// True when the label grows its band to hold all its lines when printed.
    bool AutoStretch() const { return FAutoStretch; }
    /// Sets AutoStretch().
    void SetAutoStretch(bool autoStretch);
    /// True when lines longer than the label's width are broken at spaces.
    bool WordWrap() const { return FWordWrap; }
    /// Sets WordWrap().
    void SetWordWrap(bool wordWrap);

    /// The text before wrapping: the caption, or a memo's lines.
    virtual QStringList SourceLines() const { return { Caption() }; }
    /// The text as printed, line by line, broken at the label's width where it wraps; worked out
    /// in screen measures so that every destination breaks it alike.
    QStringList PrintLines() const { return LaidOut().Lines; }
    /// The height the text needs in report units, when the label stretches to it.
    long double PrintHeight() const override;
    /// True with AutoStretch().
    bool StretchesBand() const override { return FAutoStretch; }
    /// False: a label sizes itself as its text or font changes, never while it prints.
    bool TakesSizeWhilePrinting() const override { return false; }
    void Print(qint16 OfsX, qint16 OfsY) override;
    void Loaded() override;

    TPublishedList Published() const override;

protected:
    /// With auto-size, as wide as its longest line and as tall as its lines; otherwise its bounds.
    QSize PreferredSize() const override;
    void FormatLines() override;
    void Paint() override;
    /// lines broken at the label's width where it wraps; as they are otherwise.
    QStringList Wrapped(const QStringList& lines) const;
    /// A line's width in screen pixels at 100 %, as the report measures it: its advance and the
    /// pixel the report counts past the last glyph.
    int LineWidth(const QString& text) const;
    /// One line's height in report units, from the report's measuring context.
    long double LineHeight() const;
    /// The report whose context measures the text: the run's while one runs, else the one the label is in.
    const TQuickRep* MeasuringReport() const;

private:
    // The printed lines and one line's height, kept while what they are made of stays: the
    // source lines, the width they wrap at and the report measuring them; a change of font drops them.
    struct TLaidOut {
        bool Valid = false;
        QStringList Source;
        int WrapWidth = 0; // -1: not wrapped
        const TQuickRep* Report = nullptr;
        QStringList Lines;
        long double LineHeight = 0;
    };
    const TLaidOut& LaidOut() const;
    long double HeightFor(const TLaidOut& laidOut) const;

    bool FAutoStretch = false;
    bool FWordWrap = true;
    mutable TLaidOut FLaidOut;
};

/// A label of several stored lines.
class SKEWLINE_PLATFORM_EXPORT TQRMemo : public TQRLabel {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/Label.h>")
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    /// An empty memo on parent, usually a band.
    explicit TQRMemo(QWidget* parent = nullptr);

    /// The memo's lines.
    QStringList Lines() const { return FLines; }
    /// Sets the memo's lines.
    void SetLines(const QStringList& lines);
    QStringList SourceLines() const override { return FLines; }
    QString SpokenText() const override { return FLines.join(u'\n'); }

    TPublishedList Published() const override;

private:
    QStringList FLines;
};
