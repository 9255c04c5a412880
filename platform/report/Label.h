#pragma once

#include "PlatformExport.h"
#include "CustomLabel.h"

#include <QStringList>

// A report label: its caption on one line, or wrapped at its width.
class SKEWLINE_PLATFORM_EXPORT TQRLabel : public TQRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TQRLabel(QWidget* parent = nullptr);

    bool AutoSize() const { return LabelAutoSize(); }
    void SetAutoSize(bool autoSize);
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool autoStretch);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool wordWrap);

    // The text as printed, line by line, broken at the label's width where it wraps; worked out
    // in screen measures so that every destination breaks it alike.
    virtual QStringList PrintLines() const;
    // The height the text needs in report units.
    long double PrintHeight() const;
    void Print(qint16 OfsX, qint16 OfsY) override;
    void Loaded() override;

    TPublishedList Published() const override;

protected:
    void FormatLines() override;
    void Paint() override;
    QStringList Wrapped(const QStringList& lines) const;
    // One line's height in report units, from the report's measuring context.
    long double LineHeight() const;

private:
    bool FAutoStretch = false;
    bool FWordWrap = true;
};

// A label of several stored lines.
class SKEWLINE_PLATFORM_EXPORT TQRMemo : public TQRLabel {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    explicit TQRMemo(QWidget* parent = nullptr);

    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& lines);
    QStringList PrintLines() const override;

    TPublishedList Published() const override;

private:
    QStringList FLines;
};
