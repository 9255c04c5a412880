// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The colour and font dialogs.

#include <Skewline/FormsExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Font.h>

class QWidget;

/// The colour dialog: Qt's, starting from Color.
class SKEWLINE_FORMS_EXPORT TColorDialog {
public:
    Platform::TColor Color = Platform::clBlack; ///< the colour the dialog starts from, and the one chosen
    /// Runs the dialog; true and the new Color on OK, nothing changed on Cancel.
    bool Execute(QWidget* parent);
};

/// What the font dialog offers: scalable fonts only, and the effects (strike-out, underline, colour).
enum class TFontDialogOption { TrueTypeOnly = 0x1, Effects = 0x2 };
/// A combination of TFontDialogOption values.
Q_DECLARE_FLAGS(TFontDialogOptions, TFontDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontDialogOptions)

/// The font dialog: family, style, size, effects and colour, starting from Font().
class SKEWLINE_FORMS_EXPORT TFontDialog {
public:
    /// A dialog with no options and no size limits.
    TFontDialog();
    /// The font the dialog starts from, and the one chosen.
    TFont& Font() { return FFont; }
    TFontDialogOptions Options; ///< what the dialog offers
    int MinFontSize = 0; ///< 0: no limit
    int MaxFontSize = 0; ///< the largest size offered in points; 0: no limit
    /// Runs the dialog; true and the new Font on OK, nothing changed on Cancel.
    bool Execute(QWidget* parent);

private:
    TFont FFont;
};
