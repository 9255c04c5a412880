#pragma once

#include <Skewline/FormsExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Font.h>

class QWidget;

class SKEWLINE_FORMS_EXPORT TColorDialog {
public:
    Platform::TColor Color = Platform::clBlack;
    /// Runs the dialog; true and the new Color on OK, nothing changed on Cancel.
    bool Execute(QWidget* parent);
};

enum class TFontDialogOption { TrueTypeOnly = 0x1, Effects = 0x2 };
Q_DECLARE_FLAGS(TFontDialogOptions, TFontDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontDialogOptions)

class SKEWLINE_FORMS_EXPORT TFontDialog {
public:
    TFontDialog();
    TFont& Font() { return FFont; }
    TFontDialogOptions Options;
    int MinFontSize = 0; ///< 0: no limit
    int MaxFontSize = 0;
    /// Runs the dialog; true and the new Font on OK, nothing changed on Cancel.
    bool Execute(QWidget* parent);

private:
    TFont FFont;
};
