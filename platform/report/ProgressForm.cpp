// SPDX-License-Identifier: MIT
#include <Skewline/report/ProgressForm.h>

#include <QCoreApplication>

// Shows a window-modal busy bar with no cancel button, its label naming the page last given to
// Step().
TQRProgressForm::TQRProgressForm(const QString& title, QWidget* parent)
    : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("QRProgressForm"));
    setWindowTitle(title);
    setLabelText(tr("Printing..."));
    setCancelButton(nullptr);
    setRange(0, 0);
    setMinimumDuration(0);
    setWindowModality(Qt::WindowModal);
}

void TQRProgressForm::Step(int page)
{
    setLabelText(tr("Printing page %1").arg(page));
    setValue(page);
    // Lets the window repaint between pages while clicks and keys wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
