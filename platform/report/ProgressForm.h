// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The printing progress window, TQRProgressForm.

#include <Skewline/PlatformExport.h>
#include <QProgressDialog>

/// The small window that shows which page is being printed.
class SKEWLINE_PLATFORM_EXPORT TQRProgressForm : public QProgressDialog {
    Q_OBJECT

public:
    /// A progress window titled title, over parent.
    explicit TQRProgressForm(const QString& title, QWidget* parent = nullptr);
    /// Shows that page is being printed.
    void Step(int page);
};
