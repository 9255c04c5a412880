// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The base of the report labels, TQRCustomLabel.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/Printable.h>

/// The text-drawing format flags that place a line by an alignment.
SKEWLINE_PLATFORM_EXPORT unsigned AlignmentFormat(Platform::TAlignment alignment);

/// The base label of a report: caption, alignment within the label and within its band,
/// transparency, its own auto-size flag, and the print event.
class SKEWLINE_PLATFORM_EXPORT TQRCustomLabel : public TQRPrintable {
    Q_OBJECT
    Q_PROPERTY(Platform::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    // The name of the form's handler for the OnPrint signal, which ConnectEvents wires after loading.
    Q_PROPERTY(QString OnPrint READ OnPrintName WRITE SetOnPrintName)

public:
    /// The most characters a caption holds; longer ones are cut.
    static constexpr int MaxCaption = 255;

    /// An empty, left-justified, auto-sizing label on parent.
    explicit TQRCustomLabel(QWidget* parent = nullptr);

    /// The text the label shows.
    QString Caption() const { return FCaption; }
    /// Sets the text the label shows, at most MaxCaption characters; an auto-sizing label resizes to it.
    void SetCaption(const QString& caption);
    /// How the text is placed within the label: left, right or centred.
    Platform::TAlignment Alignment() const { return FAlignment; }
    /// Sets Alignment().
    virtual void SetAlignment(Platform::TAlignment alignment);
    /// True when the label is moved within its band by its alignment.
    bool AlignToBand() const { return FAlignToBand; }
    /// Sets AlignToBand(); when on, moves the label within its band at once.
    void SetAlignToBand(bool alignToBand);
    /// True when the label leaves its background unfilled.
    bool Transparent() const { return FTransparent; }
    /// Sets Transparent().
    void SetTransparent(bool transparent);

    /// The name of the form's handler that the stored layout gives the OnPrint signal.
    QString OnPrintName() const { return FOnPrintName; }
    /// Names the handler of OnPrint; ConnectEvents wires it.
    void SetOnPrintName(const QString& name) { FOnPrintName = name; }

    const TStoredTable& StoredValues() const override;
    /// Also true while a handler is connected to OnPrint, which may change the text from record to record.
    bool SizeFollowsData() const override;
    /// True while a handler is connected to OnPrint.
    bool WatchedWhilePrinting() const override;
    /// What a screen reader announces for the label, a static text: the text it draws.
    virtual QString SpokenText() const { return Caption(); }
    /// Applies the font size the stored form set while it loaded.
    void Loaded() override;

signals:
    /// Raised as the label prints, with the text it is about to print: a handler may change it.
    /// Connected directly, so that the change is what prints.
    void OnPrint(QObject* Sender, QString& Value);

protected:
    /// Tells a screen reader that the spoken text changed.
    void SpokenTextChanged();
    /// True when the label sizes itself to its text.
    bool LabelAutoSize() const { return FAutoSize; }
    /// Sets LabelAutoSize().
    void SetLabelAutoSize(bool autoSize) { FAutoSize = autoSize; }
    /// Splits the caption into lines and sizes the label to them.
    virtual void FormatLines() { }
    /// Moves the label within its band by the alignment.
    void AlignIt();
    /// Fills the background unless transparent, clears the brush, and gives the canvas the label's
    /// font at the label's zoom.
    void PrepareCanvas(TCanvas& canvas, const Skewline::Gdi::RECT& rect) const;
    /// A font size in points at the label's zoom.
    virtual int ZoomedFontSize(int size) const { return Skewline::Gdi::MulDiv(size, Zoom(), 100); }

private:
    QString FCaption;
    Platform::TAlignment FAlignment = Platform::taLeftJustify;
    bool FAlignToBand = false;
    bool FTransparent = false;
    bool FAutoSize = true;
    int FPendingFontSize = 0;
    QString FOnPrintName;
};
