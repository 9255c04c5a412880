// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The enumerations that stored forms name, registered once so that layouts can spell them
/// (`<enum>Platform::taCenter</enum>`) and the saver can write them back by name.

#include <Skewline/PlatformExport.h>
#include <QFlags>
#include <QObject>
#include <QtGlobal>

/// The enumerations of the controls and reports, by the names stored forms give them.
namespace Platform {
Q_NAMESPACE_EXPORT(SKEWLINE_PLATFORM_EXPORT)

/// Old-style colour: 0x00BBGGRR, or a system colour (high bit set, low byte the palette index).
enum TColor : qint32 {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    clWindow = qint32(0x80000005),
    clWindowText = qint32(0x80000008),
    clHighlight = qint32(0x8000000D),
    clHighlightText = qint32(0x8000000E),
    clBtnFace = qint32(0x8000000F),
    clBtnShadow = qint32(0x80000010),
    clGrayText = qint32(0x80000011),
    clBtnText = qint32(0x80000012),
    clBtnHighlight = qint32(0x80000014),
};
Q_ENUM_NS(TColor)

/// How text is placed across its box: left, right or centred.
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
Q_ENUM_NS(TAlignment)

/// One style of a font; TFontStyles combines them.
enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

/// The pitch a font asks for.
enum TFontPitch { fpDefault, fpVariable, fpFixed };
Q_ENUM_NS(TFontPitch)

/// Whether a brush fills (solid) or not (clear).
enum TBrushStyle { bsSolid, bsClear };
Q_ENUM_NS(TBrushStyle)

/// The frame of a form.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
Q_ENUM_NS(TFormBorderStyle)

/// Where a form shows: at its designed place, or in the middle of the screen.
enum TPosition { poDesigned, poScreenCenter };
Q_ENUM_NS(TPosition)

// New band types follow the old ones, whose numbers stored forms keep.
/// What a band is in its report, which decides when it prints.
enum TQRBandType { rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbChild, rbColumnHeader, rbGroupHeader, rbGroupFooter };
Q_ENUM_NS(TQRBandType)

// What a system-data label prints.
/// What a system-data label prints: time, date, page number, report title, record number, ...
enum TQRSysDataType { qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailNo, qrsPageCount };
Q_ENUM_NS(TQRSysDataType)

// The total a data-aware label prints of its field, over its group or the whole report.
/// What a total over the records is: none, a count, a sum, the least, the most or the average.
enum TQRTotal { qrtNone, qrtCount, qrtSum, qrtMin, qrtMax, qrtAverage };
Q_ENUM_NS(TQRTotal)

/// The paper a report is laid out on.
enum TQRPaperSize { Letter, Legal, A4, A5 };
Q_ENUM_NS(TQRPaperSize)

/// Portrait, or landscape: the page turned a quarter turn.
enum TPrinterOrientation { poPortrait, poLandscape };
Q_ENUM_NS(TPrinterOrientation)

/// The unit a report shows its values in.
enum TQRUnit { MM, Inches, Pixels, Native };
Q_ENUM_NS(TQRUnit)

/// Whether the first page prints its page header, and the last its page footer; TQROptions combines them.
enum TQROption { FirstPageHeader = 0x1, LastPageFooter = 0x2 };
Q_DECLARE_FLAGS(TQROptions, TQROption)
Q_FLAG_NS(TQROptions)

/// The paper bin a print asks for.
enum TQRBin { First, Upper, Lower, Middle, Manual, Auto };
Q_ENUM_NS(TQRBin)

} // namespace Platform

Q_DECLARE_OPERATORS_FOR_FLAGS(Platform::TFontStyles)
Q_DECLARE_OPERATORS_FOR_FLAGS(Platform::TQROptions)
