// SPDX-License-Identifier: MIT
#include <Skewline/report/Preview.h>

#include <Skewline/report/Output.h>
#include <Skewline/report/OutputUnit.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/ProgressForm.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Units.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace {

// Draws the current page, scaled, with a thin frame and shadow around the paper.
class TPageView : public QWidget {
public:
    explicit TPageView(TQRStandardPreview& preview)
        : FPreview(preview)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QSize PagePixels() const
    {
        const double scale = FPreview.Scale();
        const QSizeF page = Units::ToScreenF(FPreview.PageSize()) * scale;
        return QSize(Units::Round(page.width()), Units::Round(page.height()));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (FPreview.PageCount() == 0)
            return;
        const QSize page = PagePixels();
        const QPoint origin((width() - page.width()) / 2, Margin);
        painter.fillRect(QRect(origin + QPoint(3, 3), page), Qt::black);
        painter.fillRect(QRect(origin, page), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(QRect(origin, page));
        painter.translate(origin);
        painter.scale(FPreview.Scale(), FPreview.Scale());
        const TRecordedPage& shown = FPreview.Pages().at(FPreview.CurrentPage() - 1);
        const QRectF visible = painter.transform().inverted().mapRect(QRectF(event->rect()));
        // A page of many steps, or one that would take long to draw, is drawn from its steps,
        // those in the part of the view being painted only (a picture would replay every step on
        // every paint, seen or not), and no more of them than the budget allows.
        bool whole = true;
        if (shown.Ops().size() <= ManySteps && DrawCost(painter, shown.Ops(), visible) <= DrawBudget)
            painter.drawPicture(0, 0, shown.Picture());
        else
            whole = ReplayDrawOps(painter, shown.Ops(), visible, DrawBudget);
        if (!whole) {
            // What was left out is hatched over, so that nobody takes the page for complete.
            painter.resetTransform();
            painter.fillRect(event->rect(), QBrush(QColor(128, 128, 128, 96), Qt::BDiagPattern));
        }
        if (!whole && !FShownInPart) {
            FShownInPart = true;
            if (OnShownInPartChanged)
                OnShownInPartChanged();
        }
    }

public:
    static constexpr int Margin = 10;
    static constexpr qsizetype ManySteps = 20000;
    // The most a paint of the page draws (see DrawCost): a few seconds' work at most, and far more
    // than any page of a real report takes.
    static constexpr double DrawBudget = 3e9;
    // Whether a paint of the page at this zoom left part of it out, having met the budget.
    bool ShownInPart() const { return FShownInPart; }
    void SetShown() { FShownInPart = false; }
    std::function<void()> OnShownInPartChanged;

private:
    TQRStandardPreview& FPreview;
    bool FShownInPart = false;
};

// Where the file dialogs open: the user's documents at first, then where the last file was.
QString& LastFolder()
{
    static QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).exists()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : QDir::homePath();
    return folder;
}

// A tool bar glyph that stays visible: on a dark tool bar the style's dark glyphs would vanish, so
// there they are drawn in the tool bar's text colour.
QIcon ToolGlyph(const QWidget& widget, QStyle::StandardPixmap which)
{
    const QIcon icon = widget.style()->standardIcon(which, nullptr, &widget);
    if (widget.palette().color(QPalette::Window).lightness() >= 128)
        return icon;
    QIcon tinted;
    for (const int side : { 16, 24, 32 }) {
        QPixmap glyph = icon.pixmap(QSize(side, side));
        QPainter painter(&glyph);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(glyph.rect(), widget.palette().color(QPalette::ButtonText));
        painter.end();
        tinted.addPixmap(glyph);
    }
    return tinted;
}

} // namespace

TQRStandardPreview::TQRStandardPreview(TQuickRep* report, QList<TRecordedPage> pages, QSizeF pageSize,
    const QString& title, QWidget* parent)
    : QWidget(parent)
    , FReport(report)
    , FPages(std::move(pages))
    , FPageSize(pageSize)
    , FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(title);
    FPrinter->setDocName(title);
    // The report's stored settings are where the print dialog starts; what the user chooses there wins.
    if (FReport)
        FReport->ApplyPrinterSettings(*FPrinter);

    auto* toolbar = new QToolBar(this);
    FToolBar = toolbar;
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Every button is reached by Tab, names itself to a screen reader and shows its keys.
    auto add = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon, auto slot,
                   QList<QKeySequence> keys = {}) {
        QAction* action = toolbar->addAction(ToolGlyph(*this, icon), text);
        action->setObjectName(name);
        action->setShortcuts(keys);
        const QString shown = keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::NativeText);
        action->setToolTip(shown.isEmpty() ? text : tr("%1 (%2)").arg(text, shown));
        connect(action, &QAction::triggered, this, slot);
        QWidget* button = toolbar->widgetForAction(action);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(text);
        return action;
    };
    add("ZoomFit", tr("Zoom to fit"), QStyle::SP_TitleBarNormalButton, [this] { SetZoomMode(TZoomMode::Fit); });
    add("Zoom100", tr("100 %"), QStyle::SP_TitleBarMaxButton, [this] { SetZoomMode(TZoomMode::Actual); },
        { QKeySequence(Qt::CTRL | Qt::Key_0) });
    add("ZoomWidth", tr("Page width"), QStyle::SP_ToolBarHorizontalExtensionButton,
        [this] { SetZoomMode(TZoomMode::PageWidth); });
    add("ZoomIn", tr("Zoom in"), QStyle::SP_ArrowUp, [this] { ZoomBy(1.25); },
        QKeySequence::keyBindings(QKeySequence::ZoomIn));
    add("ZoomOut", tr("Zoom out"), QStyle::SP_ArrowDown, [this] { ZoomBy(0.8); },
        QKeySequence::keyBindings(QKeySequence::ZoomOut));
    toolbar->addSeparator();
    add("FirstPage", tr("First"), QStyle::SP_MediaSkipBackward, [this] { SetCurrentPage(1); },
        QKeySequence::keyBindings(QKeySequence::MoveToStartOfDocument));
    add("PreviousPage", tr("Previous"), QStyle::SP_MediaSeekBackward, [this] { SetCurrentPage(FCurrent - 1); },
        QKeySequence::keyBindings(QKeySequence::MoveToPreviousPage));
    add("NextPage", tr("Next"), QStyle::SP_MediaSeekForward, [this] { SetCurrentPage(FCurrent + 1); },
        QKeySequence::keyBindings(QKeySequence::MoveToNextPage));
    add("LastPage", tr("Last"), QStyle::SP_MediaSkipForward, [this] { SetCurrentPage(PageCount()); },
        QKeySequence::keyBindings(QKeySequence::MoveToEndOfDocument));
    toolbar->addSeparator();
    add("PrinterSetup", tr("Printer setup"), QStyle::SP_FileDialogDetailedView, &TQRStandardPreview::PrinterSetup);
    add("Print", tr("Print"), QStyle::SP_DialogApplyButton, &TQRStandardPreview::Print,
        QKeySequence::keyBindings(QKeySequence::Print));
    toolbar->addSeparator();
    add("Save", tr("Save"), QStyle::SP_DialogSaveButton, &TQRStandardPreview::Save,
        QKeySequence::keyBindings(QKeySequence::Save));
    add("Load", tr("Load"), QStyle::SP_DialogOpenButton, &TQRStandardPreview::LoadFile,
        QKeySequence::keyBindings(QKeySequence::Open));
    toolbar->addSeparator();
    add("Close", tr("Close"), QStyle::SP_DialogCloseButton, &QWidget::close,
        QList<QKeySequence> { QKeySequence(Qt::Key_Escape) } + QKeySequence::keyBindings(QKeySequence::Close));

    auto* pageView = new TPageView(*this);
    pageView->OnShownInPartChanged = [this] {
        FStatus->setText(StatusText());
        FPageView->setAccessibleName(StatusText());
    };
    FPageView = pageView;
    FPageView->setObjectName("Page");
    FPageView->setFocusPolicy(Qt::StrongFocus);
    FScroll = new QScrollArea(this);
    FScroll->setWidget(FPageView);
    FScroll->setWidgetResizable(false);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* statusBar = new QStatusBar(this);
    FStatus = new QLabel(statusBar);
    FStatus->setObjectName("PageStatus");
    statusBar->addWidget(FStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(FScroll, 1);
    layout->addWidget(statusBar);
    FScroll->viewport()->installEventFilter(this);
    // From the page, Tab goes on to the tool bar's first button.
    setTabOrder(FPageView, toolbar->widgetForAction(Action("ZoomFit")));
    UpdateView();
}

TQRStandardPreview::~TQRStandardPreview() = default;

QAction* TQRStandardPreview::Action(const QString& name) const { return findChild<QAction*>(name); }

void TQRStandardPreview::Run(TQuickRep& report)
{
    QList<TRecordedPage> pages;
    {
        // A long report takes a while: the progress form counts its pages meanwhile.
        TQRProgressForm progress(report.ReportTitle());
        const QMetaObject::Connection step
            = connect(&report, &TQuickRep::OnPageGenerated, &progress, [&progress](int page) { progress.Step(page); });
        const auto unhook = qScopeGuard([&step] { disconnect(step); });
        pages = report.PreparePages();
    }
    TQRStandardPreview preview(&report, std::move(pages), report.PageSize(), report.ReportTitle());
    QEventLoop loop;
    connect(&preview, &TQRStandardPreview::Closed, &loop, &QEventLoop::quit);
    preview.ShowLarge();
    loop.exec();
}

void TQRStandardPreview::Show(QList<TRecordedPage> pages, QSizeF pageSize, const QString& title)
{
    TQRStandardPreview preview(nullptr, std::move(pages), pageSize, title);
    QEventLoop loop;
    connect(&preview, &TQRStandardPreview::Closed, &loop, &QEventLoop::quit);
    preview.ShowLarge();
    loop.exec();
}

void TQRStandardPreview::ShowLarge()
{
    // A window manager maximises it; without one (a kiosk, a remote or virtual display) a window
    // that only asks to be maximised opens at its smallest, a strip under the tool bar.
    const QRect area = screen()->availableGeometry();
    QRect frame(QPoint(), area.size() * 0.9);
    frame.moveCenter(area.center());
    setGeometry(frame);
    showMaximized();
}

void TQRStandardPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitToolBar();
}

void TQRStandardPreview::FitToolBar()
{
    // Past its width a tool bar hides its last buttons behind an extension arrow, where nobody
    // looks for Print or Close.
    for (const Qt::ToolButtonStyle style : { Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextUnderIcon }) {
        FToolBar->setToolButtonStyle(style);
        if (FToolBar->sizeHint().width() <= width())
            return;
    }
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TQRStandardPreview::SetCurrentPage(int page)
{
    FCurrent = std::clamp(page, 1, std::max(1, PageCount()));
    // Pictures are kept for the pages near the one shown; the others are drawn again from their
    // steps when shown, so a long report costs its steps, not a picture of every page.
    for (int i = 0; i < PageCount(); ++i)
        if (std::abs(i + 1 - FCurrent) > KeptPictures)
            FPages[i].ReleasePicture();
    UpdateView();
}

void TQRStandardPreview::SetZoomMode(TZoomMode mode)
{
    FZoomMode = mode;
    UpdateView();
}

void TQRStandardPreview::ZoomBy(double factor)
{
    FCustomScale = std::clamp(Scale() * factor, 0.1, 8.0);
    FZoomMode = TZoomMode::Custom;
    UpdateView();
}

double TQRStandardPreview::Scale() const
{
    const QSizeF page = Units::ToScreenF(FPageSize);
    if (page.isEmpty())
        return 1;
    const QSize room = FScroll->viewport()->size() - QSize(2 * TPageView::Margin, 2 * TPageView::Margin);
    switch (FZoomMode) {
    case TZoomMode::Actual:
        return 1;
    case TZoomMode::Custom:
        return FCustomScale;
    case TZoomMode::Fit:
        return std::max(0.05, std::min(room.width() / page.width(), room.height() / page.height()));
    case TZoomMode::PageWidth:
        break;
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return std::max(0.05, (room.width() - scrollBar) / page.width());
}

QString TQRStandardPreview::StatusText() const
{
    const QString page = QStringLiteral("Page %1 of %2").arg(PageCount() ? FCurrent : 0).arg(PageCount());
    if (static_cast<const TPageView*>(FPageView)->ShownInPart())
        return tr("%1, shown in part: it holds more than the preview draws at once (zoom in, or print it)")
            .arg(page);
    return page;
}

void TQRStandardPreview::UpdateView()
{
    auto* view = static_cast<TPageView*>(FPageView);
    view->SetShown();
    const QSize page = view->PagePixels();
    view->resize(std::max(page.width() + 2 * TPageView::Margin, FScroll->viewport()->width()),
        page.height() + 2 * TPageView::Margin);
    view->update();
    FStatus->setText(StatusText());
    FPageView->setAccessibleName(StatusText());
}

bool TQRStandardPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The zoom modes that follow the window's size follow the view's.
    if (watched == FScroll->viewport() && event->type() == QEvent::Resize)
        UpdateView();
    // Ctrl and the wheel zoom, as in any viewer.
    if (watched == FScroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() != 0)
                ZoomBy(wheel->angleDelta().y() > 0 ? 1.25 : 0.8);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQRStandardPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit Closed();
}

void TQRStandardPreview::Fail(const QString& message)
{
    QMessageBox::warning(this, windowTitle(), message);
}

void TQRStandardPreview::PrinterSetup()
{
    // The print dialog chooses printer, paper and copies; here it only keeps the choice. (Qt's
    // page set-up dialog works only with the system's print service, which may be absent.)
    QPrintDialog dialog(FPrinter.get(), this);
    dialog.setWindowTitle(tr("Printer setup"));
    // Nothing is printed here: the button keeps the choice for the next print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(tr("&Keep settings"));
    dialog.exec();
}

void TQRStandardPreview::Print()
{
    QPrintDialog dialog(FPrinter.get(), this);
    dialog.setWindowTitle(tr("Print %1").arg(windowTitle()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        PrintTo(*FPrinter);
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void TQRStandardPreview::PrintTo(QPrinter& printer)
{
    TQRProgressForm progress(windowTitle(), this);
    if (FReport) {
        // The report prints itself again at the printer's resolution.
        const QMetaObject::Connection step
            = connect(FReport, &TQuickRep::OnPageGenerated, &progress, [&progress](int page) { progress.Step(page); });
        const auto unhook = qScopeGuard([step] { disconnect(step); });
        FReport->PrintTo(printer);
    } else {
        PrintPages(FPages, FPageSize, printer, [&progress](int page) { progress.Step(page); });
    }
}

void TQRStandardPreview::Save()
{
    // Every registered format these pages can be written in, saved pages first; a format made
    // from a report's run only where the preview holds its report.
    QList<std::shared_ptr<const TOutputUnit>> units;
    for (const auto& unit : Output::Formats())
        if (unit->TakesPages() || (FReport && unit->TakesReport()))
            units.insert(unit->Format() == TOutputFormat::Pages ? 0 : units.size(), unit);
    QStringList filters;
    for (const auto& unit : units)
        filters.append(unit->DialogFilter());
    QString selected;
    QString path = QFileDialog::getSaveFileName(this, tr("Save the pages"), QDir(LastFolder()).filePath(windowTitle()),
        filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return;
    LastFolder() = QFileInfo(path).absolutePath();
    // A name without an extension takes the chosen kind's.
    if (QFileInfo(path).suffix().isEmpty()) {
        const qsizetype chosen = std::max<qsizetype>(0, filters.indexOf(selected));
        if (chosen < units.size())
            path += u'.' + units[chosen]->Extensions().constFirst();
    }
    try {
        SaveTo(path);
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void TQRStandardPreview::SaveTo(const QString& path)
{
    TOutputTarget target;
    target.Path = path;
    // A name of no format of ours keeps the pages, as the preview loads them.
    target.Format = Output::FormatOfPath(path).value_or(TOutputFormat::Pages);
    target.Title = windowTitle();
    const auto unit = Output::UnitOf(target.Format);
    // A format that prints the report again (a PDF) or reads its run takes the report; the others
    // take the pages shown.
    if (unit->WritesRecordedPages()) {
        WritePages({ windowTitle(), FPageSize, FPages }, target);
        return;
    }
    TQRProgressForm progress(windowTitle(), this);
    if (!FReport) {
        // Loaded pages: a format made from a report's run (a workbook) refuses them, saying so.
        target.PageDone = [&progress](int page) { progress.Step(page); };
        WritePages({ windowTitle(), FPageSize, FPages }, target);
        return;
    }
    // The report runs again, printing itself (a PDF) or showing its bands to a writer (a
    // workbook): the progress form counts its pages as it does while printing.
    const QMetaObject::Connection step
        = connect(FReport, &TQuickRep::OnPageGenerated, &progress, [&progress](int page) { progress.Step(page); });
    const auto unhook = qScopeGuard([step] { disconnect(step); });
    WriteReport(*FReport, target);
}

void TQRStandardPreview::LoadFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Load pages"), LastFolder(), tr("Report pages (*.qrp)"));
    if (path.isEmpty())
        return;
    LastFolder() = QFileInfo(path).absolutePath();
    OpenFile(path);
}

void TQRStandardPreview::OpenFile(const QString& path)
{
    try {
        Load(path);
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void TQRStandardPreview::Load(const QString& path)
{
    TPageFile file = ReadPageFile(path);
    Show(std::move(file.Pages), file.PageSize, file.Title);
}
