#pragma once

#include <Skewline/PlatformExport.h>
#include <QProgressDialog>

/// The small window that shows which page is being printed.
class SKEWLINE_PLATFORM_EXPORT TQRProgressForm : public QProgressDialog {
    Q_OBJECT

public:
    explicit TQRProgressForm(const QString& title, QWidget* parent = nullptr);
    void Step(int page);
};
