// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The rotated label, TSkewline.

#include <Skewline/SkewlineExport.h>
#include <Skewline/report/CustomLabel.h>

/**
 * A report label whose caption is drawn turned counter-clockwise by Escapement whole degrees, on
 * a window and on report pages alike.
 *
 * Place it on a form or in a report band and set its caption and angle; everything else has a
 * usable default. In a stored layout it keeps these, in this order, after the placement every
 * printable keeps (TQRPrintable: `Name`, the geometry, `Enabled`, `Frame.*`, `Size.Values`):
 *
 * | Property | Type | A new label | Stored | Meaning |
 * |---|---|---|---|---|
 * | `Escapement` | int, 16 bits in a layout | 45 | always | The angle, in whole degrees counter-clockwise: SetEscapement() takes any whole number within a turn (0 to 360; 360 is drawn as a full turn). |
 * | `Alignment` | Platform::TAlignment | `taLeftJustify` | always | Where the turned caption's box lies in a label larger than it; right or centred turns `AutoSize` off (SetAlignment()). |
 * | `AlignToBand` | bool | false | always | Moves the label within its band by `Alignment` (TQRCustomLabel::SetAlignToBand()). |
 * | `Caption` | string, at most 255 characters | empty | when not empty | The text (TQRCustomLabel::SetCaption()). |
 * | `AutoSize` | bool | true | when false | The label takes the size of its turned caption's bounding box (SetAutoSize()). |
 * | `Color` | Platform::TColor | `clWhite` | while `ParentColor` is off, and not `clWindow` | The background (TCustomControl::SetColor()). |
 * | `Font` | TFont: `Font.Name`, `Font.Height`, `Font.Style`, `Font.Color`, `Font.Pitch` | Arial 8 pt (`Font.Height` -11), until it takes its parent's | while `ParentFont` is off | The caption's font (TCustomControl::SetFont(), TCustomControl::Font()). |
 * | `OnPrint` | the name of the form's handler | none | when named | Raised as the label prints, with the text it is about to print, which the handler may change (TQRCustomLabel::OnPrint()). |
 * | `ParentFont` | bool | true | when false | The label takes its parent's font (TCustomControl::SetParentFont()). |
 * | `Transparent` | bool | false | always | Leaves the background unfilled (TQRCustomLabel::SetTransparent()). |
 * | `FontSize` | int, points | 8 | always | The font's size, applied once the layout has loaded. |
 *
 * A value set in code goes through the same writer as a stored one: `setProperty("Escapement",
 * 40000)` and `SetEscapement(40000)` both give 40 degrees, and a slider's `valueChanged` can be
 * connected straight to SetEscapement().
 */
class SKEWLINE_EXPORT TSkewline : public TQRCustomLabel {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/Skewline.h>")
    // An int for Qt Designer, which cannot edit or save a short; stored forms keep it to 16 bits.
    Q_PROPERTY(int Escapement READ Escapement WRITE SetEscapement)
    Q_CLASSINFO("Int16", "Escapement")
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    /// A label on owner at 45 degrees, auto-sizing, in Arial until it follows its parent's font.
    explicit TSkewline(QWidget* owner = nullptr);

    /// The angle the caption is turned by, counter-clockwise, in whole degrees (0 to 360).
    qint16 Escapement() const { return FEscapement; }
    /// Turns the caption by value degrees, any whole number, taken within a turn as NormalAngle()
    /// takes it: 40000 turns it by 40 degrees. Setting the angle the label already holds does
    /// nothing; another value that reduces to it (405 on a label at 45) still repaints.
    void SetEscapement(int value);
    /// An angle of any size within a turn, as the label keeps it: the remainder of degrees by 360
    /// (cut toward zero), plus 360 when negative, so 0 to 359; exactly 360 stays 360.
    static qint16 NormalAngle(int degrees);

    /// True when the label takes the size of its turned caption's bounding box.
    bool AutoSize() const { return FAutoSize; }
    /// Sets AutoSize() and repaints at once.
    void SetAutoSize(bool value);
    /// Places the caption within the label; any alignment but left-justified turns auto-size off.
    void SetAlignment(Platform::TAlignment value) override;
    /// The box an auto-sizing label takes for its caption: what it asks a layout for.
    virtual QSize AutoSizeBox() const;

    /// Where the caption goes, as a paint or a print works it out.
    struct TLayout {
        int Angle = 0; ///< the angle laid out, in degrees
        Skewline::Gdi::SIZE Extent; ///< the drawn text, unrotated, in the label's own font
        Skewline::Gdi::RECT Rect; ///< what the caption is drawn in and clipped to: client or page rectangle
        QPoint Origin; ///< the caption's start point
        Skewline::Gdi::SIZE Box; ///< the caption's bounding box at the label's zoom
        Skewline::Gdi::SIZE Size; ///< the label's size once laid out (an auto-sizing label takes the box)
    };

    /// \name Where the caption goes
    //@{
    /// The layout of a paint, sizing an auto-sizing label as a paint does.
    virtual TLayout Layout();
    /// The layout of a print on the report's current printer, with the band at OfsX, OfsY.
    virtual TLayout PrintLayout(qint16 OfsX, qint16 OfsY);
    //@}

    /// \cond INTERNAL
    // The steps of the rotated layout and of printing, which paint and print call and the tests
    // check one by one; nothing a user calls.

    /// The rotated layout: the caption's unrotated extent in the label's own font, the start point
    /// inside the box, and the bounding box (auto-size, alignment, printer mapping).
    void MeasureCaption(Skewline::Gdi::SIZE& Extent, const QString& Text) const;
    /// The caption's start point within its bounding box, for a caption of Extent at the label's angle.
    void RotationOffset(int& X, int& Y, const Skewline::Gdi::SIZE& Extent) const;
    /// Sizes an auto-sizing label to its caption's bounding box, or moves Box within the label by the alignment; on a printer, maps Box onto the page.
    void FitRotatedBox(Skewline::Gdi::RECT& Box, const Skewline::Gdi::SIZE& Extent);
    /// The rotated caption's bounding box at the label's zoom.
    Skewline::Gdi::SIZE BoundingBox(const Skewline::Gdi::SIZE& Extent) const;
    /// Draws AText turned by the label's angle in ARect on ACanvas, clipped to ARect.
    void DrawRotatedCaption(TCanvas& ACanvas, Skewline::Gdi::RECT ARect, QString AText);

    /// The caption as every output draws it: followed by one space, at most 255 characters.
    QString DrawnText() const;

    /// Marks the label as printing at the given offsets for the scope's lifetime; on leaving it,
    /// normally or by an exception, the label is no longer printing. The offsets stay.
    class TPrintingScope {
    public:
        /// Marks label as printing at ofsX, ofsY until the scope ends.
        TPrintingScope(TSkewline& label, qint16 ofsX, qint16 ofsY);
        ~TPrintingScope() { FLabel.FPrinting = false; }
        TPrintingScope(const TPrintingScope&) = delete;
        TPrintingScope& operator=(const TPrintingScope&) = delete;

    private:
        TSkewline& FLabel;
    };

    void Print(qint16 OfsX, qint16 OfsY) override;
    /// True while the label prints.
    bool Printing() const { return FPrinting; }
    /// The band's horizontal origin on the page of the latest print, in report units.
    qint16 PrintOffsetX() const { return FPrintOffsetX; }
    /// The band's vertical origin on the page of the latest print, in report units.
    qint16 PrintOffsetY() const { return FPrintOffsetY; }

    TPublishedList Published() const override;

protected:
    /// With auto-size, its auto-size box; otherwise its bounds.
    QSize PreferredSize() const override;
    void Paint() override;
    /// A rotated label is never split into lines, wrapped or sized the way the base label is.
    void FormatLines() override { }
    int ZoomedFontSize(int size) const override { return Zoomed(size); }
    /// \endcond

private:
    int Zoomed(int value) const;
    bool PrintingToPrinter() const;
    /// The caption's size unrotated at the label's zoom, as the plain auto-size takes it.
    Skewline::Gdi::SIZE PlainSize(TCanvas& canvas, const QString& text) const;
    /// The box a caption takes, plain or rotated, measured on the screen.
    Skewline::Gdi::SIZE CaptionBox(const QString& text) const;
    /// The one layout of paint and print: in rect, on the canvas the caption goes to.
    TLayout LayOut(TCanvas& canvas, const Skewline::Gdi::RECT& rect, const QString& text);
    /// The caption drawn by paint and print alike: plain at 0 degrees, rotated otherwise.
    void DrawCaption(TCanvas& canvas, const Skewline::Gdi::RECT& rect, const QString& text);

    qint16 FEscapement = 0;
    bool FAutoSize = false;
    bool FPrinting = false;
    qint16 FPrintOffsetX = 0;
    qint16 FPrintOffsetY = 0;
};
