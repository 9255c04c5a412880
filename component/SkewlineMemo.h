// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The rotated block of wrapped lines, TSkewlineMemo.

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineExport.h>

#include <QFont>
#include <QList>
#include <QPoint>
#include <QStringList>

#include <optional>

/**
 * A report control whose text, several lines and optionally word-wrapped, is turned
 * counter-clockwise by Escapement whole degrees as one block, laid out by the same rules as a
 * TSkewline's caption: column headers over narrow columns.
 *
 * Its text is Lines, and its Caption is the same text: the lines joined by line feeds. Setting
 * either sets the other: SetCaption("Net\nsales") gives the lines "Net" and "sales", and
 * SetLines({"Net", "sales"}) gives that caption. Only Lines is stored in a layout. A caption holds
 * at most MaxCaption characters, as every label's does; longer text goes through SetLines(), and
 * Caption() then shows its first MaxCaption characters.
 *
 * Like a label it raises OnPrint as it prints, with its text (a line feed between lines): what a
 * handler leaves in the text is what is wrapped and printed.
 *
 * In a stored layout it keeps these, in this order, after the placement every printable keeps
 * (TQRPrintable: `Name`, the geometry, `Enabled`, `Frame.*`, `Size.Values`):
 *
 * | Property | Type | A new memo | Stored | Meaning |
 * |---|---|---|---|---|
 * | `Escapement` | int, 16 bits in a layout | 45 | always | The block's angle, as a label's (TSkewline::SetEscapement()). |
 * | `Alignment` | Platform::TAlignment | `taLeftJustify` | always | Places the lines within the block and the block within the memo; unlike a label's, it leaves `AutoSize` as it is (SetAlignment()). |
 * | `AlignToBand` | bool | false | always | Moves the memo within its band by `Alignment`. |
 * | `AutoSize` | bool | true | when false | The memo takes the size of its turned block (TSkewline::SetAutoSize()). |
 * | `AutoStretch` | bool | false | always | The band grows to hold the turned block when printed (SetAutoStretch()). |
 * | `Color` | Platform::TColor | `clWhite` | while `ParentColor` is off, and not `clWindow` | The background. |
 * | `DataField` | string | empty | when not empty | A field of the report's data set printed in place of `Lines` while the report generates (SetDataField()). |
 * | `Font` | TFont: `Font.Name`, `Font.Height`, `Font.Style`, `Font.Color`, `Font.Pitch` | Arial 8 pt, until it takes its parent's | while `ParentFont` is off | The lines' font. |
 * | `Lines` | string list, at most MaxText characters | empty | always | The text, a line per entry (SetLines(); `Caption` is the same text). |
 * | `OnPrint` | the name of the form's handler | none | when named | Raised as the memo prints, with its text, which the handler may change. |
 * | `ParentFont` | bool | true | when false | The memo takes its parent's font. |
 * | `Transparent` | bool | false | always | Leaves the background unfilled. |
 * | `WordWrap` | bool | true | always | Lines are broken at word boundaries (SetWordWrap()). |
 * | `WrapWidth` | int, 0 to 32767 | 0 | always | The longest a wrapped line may be, in pixels at 96 ppi; 0 with `AutoSize` off: the widest wrap whose turned block fits the memo (SetWrapWidth()). |
 * | `FontSize` | int, points | 8 | always | The font's size, applied once the layout has loaded. |
 */
class SKEWLINE_EXPORT TSkewlineMemo : public TSkewline {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/SkewlineMemo.h>")
    // The caption is the lines by another name: Qt Designer offers and stores the lines. Print
    // handlers are wired in code or named by hand; Designer offers none on a memo.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption DESIGNABLE false STORED false)
    Q_PROPERTY(QString OnPrint READ OnPrintName WRITE SetOnPrintName DESIGNABLE false)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    // An int for Qt Designer, which cannot edit or save a short; stored forms keep it to 16 bits.
    Q_PROPERTY(int WrapWidth READ WrapWidth WRITE SetWrapWidth)
    Q_CLASSINFO("Int16", "WrapWidth")
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    /// The most characters all lines hold together, each line's break counted as one; longer
    /// text is cut there.
    static constexpr int MaxText = 8192;
    /// The most wrap widths tried when the text is fitted to the control's bounds.
    static constexpr int MaxFitTries = 256;

    /// Makes a memo as a TSkewline is made: 45 degrees, auto-size on, word wrap on, wrap width 0.
    explicit TSkewlineMemo(QWidget* owner = nullptr);

    /// The text, a line per entry; a line feed within an entry also starts a new line.
    QStringList Lines() const { return FLines; }
    /// Sets the text, at most MaxText characters, and the caption to it, and repaints.
    void SetLines(const QStringList& lines);
    /// Whether lines are broken at word boundaries.
    bool WordWrap() const { return FWordWrap; }
    /// Switches word wrap on or off and repaints.
    void SetWordWrap(bool value);
    /// The longest a wrapped line may be, in pixels at 96 ppi along the text; 0: with auto-size
    /// off, the widest wrap at which the turned block fits the control, else no wrap.
    int WrapWidth() const { return FWrapWidth; }
    /// Sets the wrap width (negative values count as 0, at most 32767) and repaints.
    void SetWrapWidth(int value);
    /// Whether the memo's band grows to hold the turned block when printed.
    bool AutoStretch() const { return FAutoStretch; }
    /// Switches stretching the band on or off.
    void SetAutoStretch(bool value) { FAutoStretch = value; }
    /// The field of the report's data set whose text is printed, wrapped and turned, in place of
    /// Lines while the report generates; empty: Lines.
    QString DataField() const { return FDataField; }
    /// Sets the field printed and repaints.
    void SetDataField(const QString& field);
    /// The text before breaking: while the memo prints, what its print handler left; the current
    /// record's field while the report generates, else Lines, or the field's name where there are
    /// none, as the designer shows it.
    QStringList SourceLines() const;
    /// Aligns the lines within the block, and the block within the control; auto-size stays as it is.
    void SetAlignment(Platform::TAlignment value) override;
    /// The text as every output draws it, broken once in the memo's own font at 96 ppi.
    QStringList PrintLines() const;
    /// Breaks text into lines no longer than width pixels in font, by Qt's text layout; a word
    /// longer than that stands whole on a line of its own. A negative width breaks only at line
    /// feeds. Spaces that end a line are dropped.
    static QStringList BreakLines(const QStringList& text, const QFont& font, int width);

    /// One drawn line: its text, its width at 96 ppi and 100 %, and its start point on the device.
    struct TBlockLine {
        QString Text; ///< the line as drawn
        int Width = 0; ///< its width, unrotated, at 96 ppi and 100 %
        QPoint Start; ///< its first character cell's corner on the device, turned with the text
    };
    /// Where the block goes, as a paint or a print works it out: a label's layout, with the block's
    /// Extent (widest line by lines times line height, unrotated, at 96 ppi and 100 %) and Origin
    /// (its first line's cell corner before alignment), and its lines.
    struct TBlock : TLayout {
        int LineHeight = 0; ///< one line's height, at 96 ppi and 100 %
        QList<TBlockLine> Lines; ///< the lines, first to last
    };

    /// \name Where the block goes
    //@{
    /// The layout of a paint, sizing an auto-sizing memo as a paint does.
    TBlock Block();
    /// The layout of a print on the report's current printer, with the band at OfsX, OfsY.
    TBlock PrintBlock(qint16 OfsX, qint16 OfsY);
    /// The block's layout as a label's: Block() without its lines.
    TLayout Layout() override { return Block(); }
    /// The printed block's layout as a label's: PrintBlock() without its lines.
    TLayout PrintLayout(qint16 OfsX, qint16 OfsY) override { return PrintBlock(OfsX, OfsY); }
    /// The box an auto-sizing memo takes for its turned block.
    QSize AutoSizeBox() const override;
    //@}

    /// \cond INTERNAL
    // What the report engine and the stored forms call.

    /// Prints the block into the report's current page, at the band origin OfsX, OfsY.
    void Print(qint16 OfsX, qint16 OfsY) override;
    /// The height printed at: with AutoStretch, at least the turned block's.
    long double PrintHeight() const override;
    /// Whether the band grows to hold the block: AutoStretch.
    bool StretchesBand() const override { return FAutoStretch; }
    /// What a screen reader announces: the lines as stored, a line feed between.
    QString SpokenText() const override { return FLines.join(u'\n'); }
    /// The stored properties in stream order, with their storage rules.
    TPublishedList Published() const override;

protected:
    void Paint() override;
    QSize PreferredSize() const override;
    /// A caption set takes the place of the lines.
    void FormatLines() override;
    /// \endcond

private:
    /// One line's width and the line height, as the label measures its caption: the memo's own
    /// font on the screen.
    Skewline::Gdi::SIZE Measure(const QString& text) const;
    bool OnPrinter() const;
    // The box the block takes at the memo's zoom, turned or not: what auto-size gives the memo.
    Skewline::Gdi::SIZE BlockBox() const;
    int ZoomedBy(long double value) const;
    /// The breaks, kept until the text, font, wrap or (when fitting) the bounds or angle change.
    const QStringList& Broken() const;
    QStringList Fitted(const QStringList& text, const QFont& font) const;
    TBlock LayOutBlock(const Skewline::Gdi::RECT& rect);
    void DrawBlock(TCanvas& canvas, const Skewline::Gdi::RECT& rect);

    QStringList FLines;
    /// The text a print handler left, while the memo prints.
    std::optional<QStringList> FPrinted;
    /// True while the lines set the caption, which then leaves them as they are.
    bool FSettingCaption = false;
    bool FWordWrap = true;
    int FWrapWidth = 0;
    bool FAutoStretch = false;
    QString FDataField;

    struct TBreakKey {
        QStringList Lines;
        QFont Font;
        int Wrap = 0;
        bool Fit = false;
        int Width = 0, Height = 0, Angle = 0, Zoom = 0;
        bool operator==(const TBreakKey&) const = default;
    };
    mutable TBreakKey FBrokenFor;
    mutable QStringList FBroken;
    mutable bool FBrokenValid = false;
};
