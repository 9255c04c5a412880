// SPDX-License-Identifier: MIT
#include "../support/Pages.h"
#include "../support/Ink.h"
#include "../support/ListingOutput.h"
#include "About.h"
#include "Main.h"
#include "Rpdemo.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/Preview.h>
#include <Skewline/report/QuickRep.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <QAccessible>
#include <QToolBar>
#include <QScreen>
#include <QTextStream>
#include <QWindow>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

using namespace Platform;

namespace {

// Once `ready` holds, runs `act`; checks every 20 ms from the event loop.
void When(std::function<bool()> ready, std::function<void()> act)
{
    // The timer has no parent and frees itself after its one run of `act`; while `ready` stays
    // false it keeps polling. It ticks in whichever event loop is running, nested ones of dialogs
    // included. That is why the tests arm it before the click or trigger that blocks, and why
    // locals captured by reference must outlive that blocking call.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
        if (ready()) {
            // Stopped before `act` runs, because `act` may enter an event loop of its own, where a
            // live timer would find `ready` still true and run `act` a second time. Deletion is
            // deferred since this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start();
}

// Hidden previews are left out, so the count falls as soon as a window closes, even if its object
// still exists. Qt gives no order for top-level widgets: with two open, callers compare against
// the one they know instead of relying on position.
QList<TQRStandardPreview*> Previews()
{
    QList<TQRStandardPreview*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<TQRStandardPreview*>(w); preview && preview->isVisible())
            open.append(preview);
    return open;
}

// A run of text on a page, as saved pages hold it.
TDrawOp Run(const QString& text, const QString& family, int pixelSize, QPointF at = { 40, 80 })
{
    TDrawOp op;
    op.Kind = TDrawOp::TKind::Text;
    op.Color = 0xFF000000;
    op.Point = at;
    op.Text = text;
    op.Family = family;
    op.PixelSize = pixelSize;
    return op;
}

// Device rows at 96 ppi of a position in report units.
int Row(long double units) { return int(std::nearbyintl(units * 96 / 254)); }

// What a preview shows of itself on an X display: its size, the screen's, and each tool bar
// button that stands whole inside the window, one line each.
QStringList Shown(const TQRStandardPreview& preview)
{
    // The order of these lines is a contract with the test that starts this process: window size
    // first, screen size second, buttons from the third line on. It reads them by position, so a
    // new line put in between would shift its checks.
    QStringList lines { QString("window %1 %2").arg(preview.width()).arg(preview.height()),
        QString("screen %1 %2").arg(preview.screen()->availableGeometry().width()).arg(preview.screen()->availableGeometry().height()) };
    const auto* toolbar = preview.findChild<QToolBar*>();
    for (QAction* action : toolbar->actions()) {
        const QWidget* button = toolbar->widgetForAction(action);
        // A separator has no button to count, and widgetForAction gives null for an action the bar
        // made no widget for, so the pointer is tested before it is used.
        if (action->isSeparator() || !button)
            continue;
        // Mapped into the window's coordinates so that the whole button is tested against the
        // window. A button cut off at the edge fails the containment test, and one the tool bar
        // has hidden for lack of room fails isVisible.
        const QRect inWindow(button->mapTo(&preview, QPoint()), button->size());
        if (button->isVisible() && preview.rect().contains(inWindow))
            lines.append("button " + action->objectName());
    }
    return lines;
}

// The screen test's own process, on the X display it was given: opens the demo's preview as a
// user does, writes what it shows as it opens and at 1024 pixels wide, with a screenshot of each.
int ShowOnScreen(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString shots = qEnvironmentVariable("SKEWLINE_PREVIEW_SCREEN");
    TfrmMain main;
    frmMain = &main;
    TrepDemo report;
    repDemo = &report;
    TfrmAbout about;
    frmAbout = &about;
    main.show();
    QTextStream out(stdout);
    const auto settled = [](TQRStandardPreview& preview) {
        // Drawn, and laid out at the size the display gave it.
        for (int i = 0; i < 20; ++i) {
            // Twenty rounds of at least 25 ms give the display about half a second to deliver its
            // resize and expose events. There is no early exit, so the layout has the same time to
            // settle on each call.
            QCoreApplication::processEvents();
            QTest::qWait(25);
        }
        return preview.windowHandle() && preview.windowHandle()->isExposed();
    };
    // Armed before the click below, which does not return until the preview has closed. The
    // callback therefore runs inside that click, while the forms and `out` are still alive on this
    // stack.
    When([] { return !Previews().isEmpty(); },
        [&] {
            TQRStandardPreview* preview = Previews().first();
            const bool exposed = settled(*preview);
            out << "exposed " << exposed << "\n" << Shown(*preview).join("\n") << "\n";
            preview->screen()->grabWindow(0).save(shots + "/opened.png");
            // The parent process splits the output at exactly this line, so its text must match
            // the separator there.
            out << "at 1024\n";
            preview->resize(1024, preview->height());
            settled(*preview);
            out << Shown(*preview).join("\n") << "\n";
            preview->screen()->grabWindow(0).save(shots + "/1024.png");
            out.flush();
            preview->close();
        });
    QTest::mouseClick(main.BitBtn2, Qt::LeftButton);
    // Zero says only that the process ran to its end. If no preview opened, the click returns with
    // nothing written, and the parent notices because splitting the output gives one part instead
    // of two.
    return 0;
}

// The texts of a workbook's cells, every sheet's, as openpyxl (not our writer) reads them; a
// cell of wrapped lines gives each line too. Empty when the file cannot be read.
QStringList WorkbookTexts(const QString& path)
{
    // The texts travel as a JSON array, so line breaks and quotes inside a cell survive the pipe.
    // A cell holding "a\nb" gives three entries: the whole text, "a" and "b". Numbers pass through
    // str(), so they are compared as text.
    static constexpr char Reader[] = R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
texts = []
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                text = str(cell.value).strip()
                texts.append(text)
                if '\n' in text:
                    texts.extend(line.strip() for line in text.splitlines())
print(json.dumps(texts))
)PY";
    QProcess python;
    python.start("/usr/bin/python3", { "-c", Reader, path });
    // A Python that cannot start, takes more than a minute or exits with an error ends here, for
    // instance when openpyxl is not installed. Its error text goes to the test log, as the caller
    // sees only an empty list.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    QStringList texts;
    for (const QJsonValue& text : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        texts.append(text.toString());
    return texts;
}

} // namespace

// Lets QTest carry a TDrawOps in a data column and QFETCH take it out again. The macro specialises
// a Qt template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(TDrawOps)

class tst_Preview : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> FMain;
    // These forms are owned here and also reached through the globals frmMain, repDemo and
    // frmAbout. Each test gets new ones from init, so settings made by one test do not carry over
    // through them.
    std::unique_ptr<TrepDemo> FReport;
    std::unique_ptr<TfrmAbout> FAbout;
    // One directory for the whole run, not one per test: files stay until the test object is
    // destroyed. Each test therefore needs file names of its own, or a check that a file exists
    // could be met by an earlier test's file.
    QTemporaryDir FDir;

    // Presses Preview; `inspect` runs on the open window, which is then closed.
    void Preview(std::function<void(TQRStandardPreview&)> inspect)
    {
        // `seen` tells a window that opened from a click that came to nothing. In the second case
        // `inspect` never ran, and the values the test expected it to fill are still at their
        // starting values.
        bool seen = false;
        When([] { return !Previews().isEmpty(); },
            [&] {
                seen = true;
                TQRStandardPreview* preview = Previews().first();
                // A QVERIFY or QCOMPARE that fails inside `inspect` returns from that lambda only.
                // The close below still runs, so the click is released and the failure is recorded
                // without leaving the window open.
                inspect(*preview);
                preview->close();
            });
        // The click blocks until the preview closes, so the wait is armed before it. When this
        // line returns the window is gone, which is why tests copy out what they need within
        // `inspect` and check it afterwards.
        QTest::mouseClick(FMain->BitBtn2, Qt::LeftButton);
        QVERIFY2(seen, "the preview window opened");
    }

private slots:
    // QTest calls this before each test function and again for each data row, but after the
    // matching _data function has run. Code in a _data function therefore cannot use repDemo or
    // the forms.
    void init()
    {
        FMain = std::make_unique<TfrmMain>();
        frmMain = FMain.get();
        FReport = std::make_unique<TrepDemo>();
        repDemo = FReport.get();
        FAbout = std::make_unique<TfrmAbout>();
        frmAbout = FAbout.get();
        FMain->show();
        // Keyboard focus and typed keys depend on the main form being the active window, so the
        // test does not start until it is.
        QApplication::setActiveWindow(FMain.get());
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
    }
    void cleanup()
    {
        // Runs after a failed test as well. The forms go in the reverse of the order init made
        // them, and the globals point to new ones once the next init has run.
        FAbout.reset();
        FReport.reset();
        FMain.reset();
    }

    void startUpSettingsInTheReport()
    {
        // Everything read from the preview is copied into locals here, because the window is
        // already closed when the checks below run.
        QImage page;
        bool maximised = false;
        QString title, status;
        TQRStandardPreview::TZoomMode mode {};
        Preview([&](TQRStandardPreview& p) {
            maximised = p.windowState().testFlag(Qt::WindowMaximized);
            title = p.windowTitle();
            status = p.StatusText();
            mode = p.ZoomMode();
            page = PageImage(p.Pages().first());
        });
        QVERIFY(maximised);
        QCOMPARE(title, QString("Skewline Demo Report"));
        QCOMPARE(status, QString("Page 1 of 1"));
        QVERIFY(mode == TQRStandardPreview::TZoomMode::PageWidth);
        QCOMPARE(FMain->focusWidget(), static_cast<QWidget*>(FMain->Edit2));

        // The choices made on the main form are still set on the report's component after the
        // preview has closed, so they are checked on the component itself before the printed page
        // is measured.
        TSkewline* s = repDemo->DemoSkewline;
        QCOMPARE(s->Escapement(), qint16(45));
        QCOMPARE(s->Font()->Name(), QString("Arial"));
        QCOMPARE(s->Font()->Size(), 10);
        QCOMPARE(s->Caption(), QString("DemoSkewline"));
        // Its box's centre 10 pixels left of the band's centre (whole-pixel halves).
        QCOMPARE(s->Left(), 710 / 2 - FMain->DemoLabel->Width() / 2 - 10);
        QCOMPARE(s->Top(), 0);
        // The child band takes the label's own height, so that the band after it follows directly
        // below the caption.
        QCOMPARE(repDemo->ChildBand1->Height(), s->Height());

        // On the page: directly below the header band, inside the label's place.
        const long double bandTop = 152.4L + repDemo->PageHeaderBand1->PrintHeight();
        // Positions are rounded to whole report units first and to pixel rows second, and the
        // order matters: 152.4 units give 57.6, row 58, while 152 units give 57.4, row 57. There
        // are 254 units to the inch and 96 rows to the inch.
        const QRect place(QPoint(Row(152 + s->SizeValue(TQRPrintable::szLeft)), Row(std::nearbyintl(bandTop))),
            QSize(s->Width(), s->Height()));
        // The search area is 4 pixels larger than the label on each side, while the check below
        // allows only 1. Ink that spills over by 2 to 4 pixels is thus found and fails, where a
        // search limited to the label would miss it.
        const QRect ink = InkBounds(page, place.adjusted(-4, -4, 4, 4));
        QVERIFY(!ink.isNull());
        QVERIFY2(place.adjusted(-1, -1, 1, 1).contains(ink), "the caption prints in the label's place");
        // Looks across the full page width, 816 pixels or 8.5 inches at 96 to the inch, over the
        // label's rows only. Anything printed to the left or right would make the ink wider than
        // the label.
        QVERIFY2(InkBounds(page, QRect(0, place.top(), 816, place.height())).width() <= place.width() + 2,
            "nothing else prints beside it");
        QVERIFY2(!InkBounds(page, QRect(0, place.top() - 40, 816, 39)).isNull(), "the header text stands above it");
    }

    void aLabelFillingThePanelMovesTheNextBand()
    {
        // The check box makes the label fill its panel, which gives the known height of 169
        // checked next. The same number must turn up as the child band's height after the preview.
        QTest::mouseClick(FMain->CheckBox1, Qt::LeftButton);
        QCOMPARE(FMain->DemoLabel->Height(), 169);
        QImage page;
        Preview([&](TQRStandardPreview& p) { page = PageImage(p.Pages().first()); });
        QCOMPARE(repDemo->ChildBand1->Height(), 169);
        // The expected top of the next band: the top margin plus the printed heights of the two
        // bands above it, rounded to whole units before it is turned into rows.
        const long double band2 = std::nearbyintl(
            152.4L + repDemo->PageHeaderBand1->PrintHeight() + repDemo->ChildBand1->PrintHeight());
        const int memoTop = Row(band2 + repDemo->QRMemo2->SizeValue(TQRPrintable::szTop));
        // The strip starts 8 rows above the expected top, so a memo printed slightly too high is
        // still found and reported with its real position. Up to 4 rows of difference pass, since
        // ink need not start at the very top of its box.
        const QRect memoInk = InkBounds(page, QRect(0, memoTop - 8, 816, 60));
        QVERIFY2(std::abs(memoInk.top() - memoTop) <= 4, qPrintable(QString("memo at %1, expected %2").arg(memoInk.top()).arg(memoTop)));
    }

    void alignedLabelsDoNotAutoSize_data()
    {
        // The number serves twice: it is how many times Down is pressed in the combo box and the
        // TAlignment value expected afterwards. The order of the list must therefore match the
        // order of the enum.
        QTest::addColumn<int>("index");
        QTest::newRow("right") << 1;
        QTest::newRow("center") << 2;
    }
    void alignedLabelsDoNotAutoSize()
    {
        QFETCH(int, index);
        FMain->ComboBox1->setFocus();
        for (int i = 0; i < index; ++i)
            QTest::keyClick(FMain->ComboBox1, Qt::Key_Down);
        // Nothing to look at in the window: pressing Preview is what carries the choices from the
        // form to the report, which is then checked directly.
        Preview([](TQRStandardPreview&) { });
        QVERIFY(!repDemo->DemoSkewline->AutoSize());
        QCOMPARE(repDemo->DemoSkewline->Alignment(), TAlignment(index));
    }

    void toolbarOnSavedPages()
    {
        TQRStandardPreview* first = nullptr;
        QString path = FDir.filePath("three.qrp");
        QStringList statuses;
        double fit = 0, actual = 0, width = 0;
        bool sameAfterLoad = false;
        Preview([&](TQRStandardPreview& p) {
            first = &p;
            // The scale is read straight after each zoom action. Only the 100 % value is fixed;
            // the other two depend on the window's size, so they are compared with each other, the
            // whole page needing a smaller scale than its width alone.
            p.Action("ZoomFit")->trigger();
            fit = p.Scale();
            p.Action("Zoom100")->trigger();
            actual = p.Scale();
            p.Action("ZoomWidth")->trigger();
            width = p.Scale();
            const QImage original = PageImage(p.Pages().first());
            // The demo report has a single page, so it is written three times over to give the
            // page buttons something to move through.
            WritePageFile(path, { p.windowTitle(), p.PageSize(), { p.Pages().first(), p.Pages().first(), p.Pages().first() } });
            // Armed before OpenFile, which opens a second preview. The callback uses `original`, a
            // local of this lambda, so the test relies on OpenFile not returning until the loaded
            // window has closed.
            When([&] { return Previews().size() == 2; },
                [&] {
                    TQRStandardPreview* loaded = Previews().at(Previews().first() == first ? 1 : 0);
                    statuses << loaded->StatusText();
                    // Starting on page 1 the presses lead to 2, 3, 3, 2, 1 and 1. The second
                    // NextPage and the last PreviousPage are pressed at the ends, where the page
                    // must stay as it is.
                    for (const char* name : { "NextPage", "LastPage", "NextPage", "PreviousPage", "FirstPage", "PreviousPage" }) {
                        loaded->Action(name)->trigger();
                        statuses << loaded->StatusText();
                    }
                    sameAfterLoad = PageImage(loaded->Pages().at(1)) == original;
                    loaded->Action("Close")->trigger();
                });
            p.OpenFile(path);
        });
        QCOMPARE(actual, 1.0);
        QVERIFY(fit < width);
        QCOMPARE(statuses, (QStringList { "Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 3 of 3", "Page 2 of 3",
                               "Page 1 of 3", "Page 1 of 3" }));
        QVERIFY2(sameAfterLoad, "saved then loaded pages show what was saved");
    }

    void printerSetupAndSaveButtons()
    {
        const QString saved = FDir.filePath("through-the-button.qrp");
        bool setupShown = false;
        Preview([&](TQRStandardPreview& p) {
            // A QFileDialog is a QDialog too, so this condition would match the Save dialog as
            // well. It works because the set-up dialog is opened and closed before Save is
            // pressed.
            When([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    setupShown = dialog->windowTitle() == "Printer setup";
                    dialog->accept();
                });
            p.Action("PrinterSetup")->trigger();
            When([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    dialog->setDirectory(FDir.path());
                    // This is the object name Qt gives the name field of its own file dialog. A
                    // native dialog of the desktop has no such child, so the test depends on Qt's
                    // dialog being used.
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    QVERIFY(name);
                    name->setText("through-the-button");
                    // QFileDialog declares accept() protected, while it is public in QDialog.
                    // Calling through the base class gets past that, and as the function is
                    // virtual, the file dialog's own version still runs.
                    static_cast<QDialog*>(dialog)->accept();
                });
            p.Action("Save")->trigger();
        });
        QVERIFY(setupShown);
        QVERIFY2(QFile::exists(saved), qPrintable(saved));
        // Read back from disk to show that the file is complete: the name was typed without a
        // suffix, the title is that of the window, and the one page is there.
        const TPageFile file = ReadPageFile(saved);
        QCOMPARE(file.Title, QString("Skewline Demo Report"));
        QCOMPARE(file.Pages.size(), 1);
    }

    // The Save dialog offers every registered format, saved pages first: one a program registers
    // too, whose filter picks it and names the file, and which is given the pages shown.
    void saveOffersEveryRegisteredFormat()
    {
        // The static initialiser registers the format once per process, even if this function runs
        // again; a second registration would upset the count compared below. The comma expression
        // only gives the initialiser a value to store.
        static const bool registered = (Output::RegisterFormat(std::make_shared<TListingOutput>()), true);
        QVERIFY(registered);
        const QString listed = "Text listing (*.txt *.lst)";
        QStringList offered;
        QByteArray expected;
        Preview([&](TQRStandardPreview& p) {
            // Built from the pages the window holds before Save is pressed, with page numbers
            // counted from 1, so the file can be compared byte for byte with what was on show.
            for (int page = 0; page < p.PageCount(); ++page)
                expected += TListingOutput::Listed(p.Pages()[page], page + 1);
            When([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    offered = dialog->nameFilters();
                    dialog->setDirectory(FDir.path());
                    dialog->selectNameFilter(listed);
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    QVERIFY(name);
                    name->setText("listed");
                    static_cast<QDialog*>(dialog)->accept();
                });
            p.Action("Save")->trigger();
        });
        QCOMPARE(offered.value(0), QString("Report pages (*.qrp)"));
        for (const QString& filter : { QString("PDF (*.pdf)"), QString("PNG pages (*.png)"), QString("SVG pages (*.svg)"), listed })
            QVERIFY2(offered.contains(filter), qPrintable(offered.join(" ;; ")));
        // With the contains checks above, the equal count means that a report's own preview leaves
        // out none of the registered formats and adds none.
        QCOMPARE(offered.size(), Output::Formats().size());
        // Guards the comparison below: with nothing listed for the pages, an empty file would pass
        // it.
        QVERIFY2(expected.count('\n') > 1, expected.constData());
        // "listed" was typed without a suffix and the filter names two, *.txt and *.lst; the file
        // is expected under the first.
        QFile file(FDir.filePath("listed.txt"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), expected);
    }

    // A report's preview offers the formats made from the report's run too: its Excel workbook
    // holds the texts the pages show, as cells a reader that is not ours finds, and the progress
    // form counts the report's pages while it is written.
    void saveWritesTheReportAsAWorkbook()
    {
        const QString workbook = "Excel workbook (*.xlsx)";
        const QString path = FDir.filePath("workbook.xlsx");
        QStringList offered;
        QStringList shown;
        QStringList progress;
        QStringList counted;
        Preview([&](TQRStandardPreview& p) {
            // Texts are trimmed because the workbook reader strips its cells as well, and blank
            // ones are skipped because they would match nothing there.
            for (const TRecordedPage& page : p.Pages())
                for (const TDrawOp& op : page.Ops())
                    if (op.Kind == TDrawOp::TKind::Text && !op.Text.trimmed().isEmpty())
                        shown.append(op.Text.trimmed());
            for (int page = 1; page <= p.PageCount(); ++page)
                counted.append(QString("Printing page %1").arg(page));
            // Queued, so that it is read once the form has taken the page, while it shows; a page
            // counted only once the workbook is in place was not counted as the report ran.
            const QMetaObject::Connection watch = connect(repDemo->QuickRep1, &TQuickRep::OnPageGenerated, this,
                [&p, &progress, path] {
                    // The form is looked up anew each time instead of being kept, as it exists
                    // only while the report is being written. If it is gone, nothing is appended,
                    // and the list comes out too short for the comparison below.
                    if (const auto* form = p.findChild<QProgressDialog*>("QRProgressForm"))
                        progress.append(form->labelText() + (QFile::exists(path) ? " after the run" : ""));
                },
                Qt::QueuedConnection);
            // The connected lambda holds references to the window and to `progress`. The guard
            // removes it on each way out of this lambda, so that later runs of the report do not
            // reach it.
            const auto unhook = qScopeGuard([watch] { disconnect(watch); });
            When([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    offered = dialog->nameFilters();
                    dialog->setDirectory(FDir.path());
                    dialog->selectNameFilter(workbook);
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    QVERIFY(name);
                    name->setText("workbook");
                    static_cast<QDialog*>(dialog)->accept();
                });
            p.Action("Save")->trigger();
        });
        QVERIFY2(offered.contains(workbook), qPrintable(offered.join(" ;; ")));
        QCOMPARE(offered.value(0), QString("Report pages (*.qrp)"));
        // An exact comparison: for a one-page report the list must be just "Printing page 1". A
        // missing page, one counted twice or one marked " after the run" makes it fail.
        QCOMPARE(progress, counted);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QStringList cells = WorkbookTexts(path);
        QVERIFY2(!cells.isEmpty(), "openpyxl reads the workbook");
        // Without this, a page with no texts would let the loop below pass having checked nothing.
        QVERIFY2(shown.size() > 1, qPrintable(shown.join(" | ")));
        for (const QString& text : shown)
            QVERIFY2(cells.contains(text), qPrintable(QString("\"%1\" not among the cells: %2").arg(text, cells.join(" | "))));
    }

    // Pages loaded from a file have no report to run: their Save dialog leaves out the formats
    // made from a report's run, and a name asking for one is refused in one message, no file made.
    void loadedPagesOfferNoFormatMadeFromAReport()
    {
        const QString path = FDir.filePath("loaded.qrp");
        const QString asked = FDir.filePath("loaded.xlsx");
        QStringList offered;
        QString message;
        bool loadedSeen = false;
        Preview([&](TQRStandardPreview& p) {
            TQRStandardPreview* first = &p;
            // The pages are saved directly, without the Save dialog, since only the window that
            // loads them is under test here.
            WritePageFile(path, { p.windowTitle(), p.PageSize(), p.Pages() });
            When([&] { return Previews().size() == 2; },
                [&] {
                    loadedSeen = true;
                    TQRStandardPreview* loaded = Previews().at(Previews().first() == first ? 1 : 0);
                    When([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                        [&] {
                            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                            offered = dialog->nameFilters();
                            dialog->setDirectory(FDir.path());
                            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                            QVERIFY(name);
                            // The typed suffix asks for a format that is not among the filters
                            // offered, which leads to the refusal checked below.
                            name->setText("loaded.xlsx");
                            // A message box opens once the dialog has closed.
                            When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                                [&] {
                                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                    message = box->text();
                                    box->accept();
                                });
                            static_cast<QDialog*>(dialog)->accept();
                        });
                    // Returns after both the file dialog and the message box have been answered.
                    // Only then is the loaded window closed, which lets the OpenFile call below
                    // return.
                    loaded->Action("Save")->trigger();
                    loaded->Action("Close")->trigger();
                });
            p.OpenFile(path);
        });
        QVERIFY(loadedSeen);
        // Taken from the registry instead of a fixed list, because another test adds a format for
        // the whole process and the result must not depend on which tests ran before.
        QStringList expected;
        for (const auto& unit : Output::Formats())
            if (unit->TakesPages())
                expected.append(unit->DialogFilter());
        QCOMPARE(offered.value(0), QString("Report pages (*.qrp)"));
        QVERIFY2(!offered.contains("Excel workbook (*.xlsx)"), qPrintable(offered.join(" ;; ")));
        QVERIFY2(offered.contains("PDF (*.pdf)"), qPrintable(offered.join(" ;; ")));
        // Compared as sets, so the order of the filters does not matter here; the one position
        // that does, saved pages first, is checked above.
        QCOMPARE(QSet<QString>(offered.cbegin(), offered.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
        QVERIFY2(message.contains("XLSX is written from a report"), qPrintable(message));
        QVERIFY2(!QFile::exists(asked), qPrintable(asked));
    }

    void setupChoicesReachThePrint()
    {
        // Chosen in the set-up: 3 copies, into a PDF file; then printed through the print dialog.
        const QString pdf = FDir.filePath("from-the-setup.pdf");
        QString confirm;
        int copiesInPrint = 0;
        Preview([&](TQRStandardPreview& p) {
            // The printer belongs to the preview. Sending it to a PDF file keeps the test
            // independent of installed printers and leaves a file that shows the print took place.
            p.Printer().setOutputFormat(QPrinter::PdfFormat);
            p.Printer().setOutputFileName(pdf);
            When([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                        confirm = buttons->button(QDialogButtonBox::Ok)->text();
                    if (auto* copies = dialog->findChild<QSpinBox*>("copies"))
                        copies->setValue(3);
                    dialog->accept();
                });
            p.Action("PrinterSetup")->trigger();
            // Armed only after the set-up dialog has closed: the condition is the same as above,
            // so an earlier wait would catch the set-up dialog instead of the print dialog.
            When([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    // Read before the dialog is accepted, so it is the number the print dialog
                    // opened with. The 3 can only have come from the set-up, as nothing is entered
                    // here.
                    if (auto* copies = dialog->findChild<QSpinBox*>("copies"))
                        copiesInPrint = copies->value();
                    dialog->accept();
                });
            p.Action("Print")->trigger();
            QCOMPARE(p.Printer().copyCount(), 3);
            QCOMPARE(p.Printer().outputFileName(), pdf);
        });
        QVERIFY2(!confirm.contains("Print"), qPrintable(confirm));
        QCOMPARE(copiesInPrint, 3);
        QVERIFY(QFile::exists(pdf));
    }

    void storedSettingsStartThePrintDialog()
    {
        // Set before Preview is pressed, because the preview's printer is expected to hold the
        // stored number as soon as the window is open.
        repDemo->QuickRep1->PrinterSettings().Copies = 2;
        Preview([&](TQRStandardPreview& p) {
            QCOMPARE(p.Printer().copyCount(), 2);
            // The user's choice is not overwritten by the stored one when the report prints.
            QPrinter& printer = p.Printer();
            // Three copy counts are in play: 2 is stored in the report, the printer starts with
            // that 2, and 5 is then chosen. Still finding 5 after printing shows that the report
            // did not put its 2 back.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(FDir.filePath("chosen.pdf"));
            printer.setCopyCount(5);
            p.PrintTo(printer);
            QCOMPARE(printer.copyCount(), 5);
        });
    }

    void toolBarGlyphsShowOnADarkDesktop()
    {
        const QPalette light = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(dark);
        // The palette belongs to the whole application, so it is put back on each way out of the
        // test; otherwise the tests that follow would run with dark colours.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
        Preview([&](TQRStandardPreview& p) {
            for (const char* name : { "ZoomFit", "FirstPage", "NextPage", "Print", "Save", "Close" }) {
                const QImage glyph = p.Action(name)->icon().pixmap(16, 16).toImage();
                int visible = 0;
                for (int y = 0; y < glyph.height(); ++y)
                    for (int x = 0; x < glyph.width(); ++x) {
                        // A pixel counts when it is mostly opaque and its lightness is more than
                        // 96 away from the background's 0x30, which is 48. In practice that means
                        // above 144: a glyph of lightness 240 counts, while a black one, only 48
                        // away, does not.
                        const QColor c = glyph.pixelColor(x, y);
                        visible += c.alpha() > 128 && std::abs(c.lightness() - 0x30) > 96;
                    }
                QVERIFY2(visible > 4, name);
            }
        });
    }

    void everyClickAfterAnAngleArrives()
    {
        // Type an angle, press Enter, click Preview at once: twenty times, the preview opens.
        for (int round = 0; round < 20; ++round) {
            FMain->Edit1->setFocus();
            // Selecting the old angle makes the typed digits replace it. The angles run from 10 to
            // 333 in steps of 17, so each round enters a new value.
            FMain->Edit1->selectAll();
            QTest::keyClicks(FMain->Edit1, QString::number(10 + round * 17));
            QTest::keyClick(FMain->Edit1, Qt::Key_Return);
            // No event loop is run between Enter and this click. If handling the angle swallowed
            // the click, no window would open and the helper would report it.
            Preview([](TQRStandardPreview&) { });
        }
    }

    void blankOrUnknownFamiliesShow_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "No Such Family 4711";
    }
    void blankOrUnknownFamiliesShow()
    {
        QFETCH(QString, family);
        // Builds a preview with no report behind it, from one page of 816 by 1056 pixels, which at
        // 96 to the inch is the 2159 by 2794 report units given as its size.
        auto shown = [](const TDrawOps& ops) {
            TQRStandardPreview preview(
                nullptr, { TRecordedPage(QSize(816, 1056), ops) }, QSizeF(2159, 2794), "Family");
            // A fixed window size gives each picture the same scale, so they can be compared pixel
            // by pixel.
            preview.resize(900, 700);
            preview.show();
            return preview.findChild<QWidget*>("Page")->grab().toImage();
        };
        const QImage wanted = shown({ Run("Default family", QFont().family(), 40) });
        // Proves that the reference picture has text in it. If it were blank, a blank result for
        // the unknown family would compare equal and pass.
        QVERIFY2(wanted != shown({}), "the text shows");
        QVERIFY2(shown({ Run("Default family", family, 40) }) == wanted, "shown in the default family");
    }

    void pagesPastTheDrawingBudgetShowInPart_data()
    {
        QTest::addColumn<TDrawOps>("ops");
        QTest::addColumn<bool>("inPart");
        // An empty list stands for the demo report's own page. It cannot be prepared here, as data
        // functions run before init has made the report, so the test fills it in.
        QTest::newRow("the demo page") << TDrawOps() << false;
        QTest::newRow("three long runs")
            << TDrawOps(3, Run(QString(4096, 'W'), "Liberation Sans", 13)) << false;
        // As a 16 MB file of long texts at the largest size would hold them.
        QTest::newRow("2,000 long runs at 2,000 px")
            << TDrawOps(2000, Run(QString(4096, 'W'), "Liberation Sans", 2000, { 10, 1000 })) << true;
    }
    void pagesPastTheDrawingBudgetShowInPart()
    {
        QFETCH(TDrawOps, ops);
        QFETCH(bool, inPart);
        // Run after init, so the report exists by now. The row then shows that an ordinary page
        // stays within the budget.
        if (ops.isEmpty())
            ops = repDemo->QuickRep1->PreparePages().first().Ops();
        TQRStandardPreview preview(
            nullptr, { TRecordedPage(QSize(816, 1056), ops) }, QSizeF(2159, 2794), "Budget");
        preview.resize(900, 700);
        preview.show();
        // Grabbing the widget forces it to paint at once. The painting decides whether the page is
        // shown in part, so the status is read only after it.
        preview.findChild<QWidget*>("Page")->grab();
        // Three runs of 4,096 characters at 13 pixels must be drawn in full, while 2,000 such runs
        // at 2,000 pixels, over 8 million characters, must be cut short and say so.
        QCOMPARE(preview.StatusText().contains("shown in part"), inPart);
        QCOMPARE(preview.StatusText().startsWith("Page 1 of 1"), true);
        // Another zoom is another paint, weighed again.
        preview.SetZoomMode(TQRStandardPreview::TZoomMode::Fit);
        // No event loop and no grab comes between the zoom and this check, so the note about the
        // earlier paint must be dropped by the change of zoom itself.
        QCOMPARE(preview.StatusText(), QString("Page 1 of 1"));
    }

    void keyboardOnly()
    {
        // Three pages, to go from one to another.
        const QList<TRecordedPage> one = repDemo->QuickRep1->PreparePages();
        TQRStandardPreview preview(nullptr, one + one + one, repDemo->QuickRep1->PageSize(), "Keys");
        preview.show();
        QApplication::setActiveWindow(&preview);
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        QWidget* page = preview.findChild<QWidget*>("Page");
        QVERIFY(page);
        // Keys are sent to the page widget and the window must be active for its shortcuts to
        // work, hence the wait for activation and the focus set by hand.
        page->setFocus();
        auto status = [&] { return preview.StatusText(); };
        QTest::keyClick(page, Qt::Key_PageDown);
        QCOMPARE(status(), QString("Page 2 of 3"));
        QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(status(), QString("Page 3 of 3"));
        QTest::keyClick(page, Qt::Key_PageUp);
        QCOMPARE(status(), QString("Page 2 of 3"));
        QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(status(), QString("Page 1 of 3"));
        // The page names where it is for a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(page)->text(QAccessible::Name), QString("Page 1 of 3"));

        // Ctrl+0 comes first to start from a known scale, as the opening one depends on the
        // window. One step in then gives 1.25 and one step out returns to exactly 1.0.
        QTest::keyClick(page, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(preview.Scale(), 1.0);
        QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(preview.Scale(), 1.25);
        QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(preview.Scale(), 1.0);

        // Ctrl+P, Ctrl+S and Ctrl+O open their dialogs, seen open and cancelled.
        for (const auto& [key, kind] : QList<std::pair<Qt::Key, QString>> { { Qt::Key_P, "print" }, { Qt::Key_S, "save" },
                 { Qt::Key_O, "load" } }) {
            bool opened = false;
            // Each dialog takes activation away from the preview, so it is made active again
            // before the next shortcut is pressed.
            QApplication::setActiveWindow(&preview);
            QVERIFY(QTest::qWaitForWindowActive(&preview));
            page->setFocus();
            When([] { return QApplication::activeModalWidget() != nullptr; },
                [&] {
                    opened = true;
                    qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject();
                });
            // The key press returns only after the dialog has been rejected, so `opened` is
            // already settled at the check that follows.
            QTest::keyClick(page, key, Qt::ControlModifier);
            QVERIFY2(opened, qPrintable(kind));
        }

        // Tab from the page reaches the tool bar; every button has a name and shows its keys.
        QApplication::setActiveWindow(&preview);
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Tab);
        // ZoomFit's button is the first stop after the page, which lets someone without a mouse go
        // on from there through the bar.
        QCOMPARE(QApplication::focusWidget(), preview.findChild<QToolBar*>()->widgetForAction(preview.Action("ZoomFit")));
        for (QAction* action : preview.findChild<QToolBar*>()->actions()) {
            if (action->isSeparator())
                continue;
            QWidget* button = preview.findChild<QToolBar*>()->widgetForAction(action);
            QVERIFY2(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty(),
                qPrintable(action->objectName()));
            // Actions without a shortcut have no keys to show and are passed over. The check on
            // Print after the loop makes sure that at least one shortcut is really there and named
            // in its tip.
            if (!action->shortcut().isEmpty())
                QVERIFY2(action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)),
                    qPrintable(action->toolTip()));
        }
        QVERIFY(preview.Action("Print")->toolTip().contains("Ctrl+P"));

        // Sent to the page itself, although the focus is on the tool bar by now; Escape has to
        // close the window.
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!preview.isVisible());
    }

    void printFromThePreview_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("print") << true;
        QTest::newRow("cancel") << false;
    }
    void printFromThePreview()
    {
        QFETCH(bool, accept);
        // The flag becomes part of the name, printed-1.pdf or printed-0.pdf. The directory is
        // shared by both rows, so with one name the cancelled row would find the file the first
        // row printed.
        const QString pdf = FDir.filePath(QString("printed-%1.pdf").arg(accept));
        Preview([&](TQRStandardPreview& p) {
            p.Printer().setOutputFormat(QPrinter::PdfFormat);
            p.Printer().setOutputFileName(pdf);
            When([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [accept] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    accept ? dialog->accept() : dialog->reject();
                });
            p.Action("Print")->trigger();
        });
        // Checks both directions: accepting must leave a file and cancelling must leave none. Only
        // the accepted row goes on to read the text.
        QCOMPARE(QFile::exists(pdf), accept);
        if (!accept)
            return;
        QProcess text;
        // The "-" makes pdftotext write to standard output, which is read below. The tool must be
        // installed: if it cannot start, the wait fails.
        text.start("pdftotext", { pdf, "-" });
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains("Fenwright's Skewline Demo Report"), qPrintable(words));
        // Turned text comes out of the PDF in pieces, but as text.
        QVERIFY2(QString(words).remove(QRegularExpression("\\s")).contains("DemoSkewline"), qPrintable(words));
    }

    void refusedFileGivesOneMessage()
    {
        const QString path = FDir.filePath("foreign.qrp");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 not saved pages");
        // Closed before the preview opens the file, so that the bytes are on disk and not still in
        // this object's buffer.
        file.close();
        QString message;
        int pages = 0;
        Preview([&](TQRStandardPreview& p) {
            When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    message = box->text();
                    box->accept();
                });
            // Returns after the message has been answered. The refused file must change nothing:
            // the window keeps its one page and no second window appears.
            p.OpenFile(path);
            pages = p.PageCount();
            QCOMPARE(Previews().size(), 1);
        });
        QVERIFY2(message.contains(path) && message.contains("not a file of saved report pages"), qPrintable(message));
        QCOMPARE(pages, 1);
    }

    void requestWhileGeneratingReturnsAtOnce()
    {
        // Starts at -1 so that a signal that never came can be told from the expected 0.
        int opened = -1;
        // A direct connection, so the inner Preview call is made while the report is still
        // generating. It has to return without opening a window; if it waited for one, the outer
        // call could not go on.
        const QMetaObject::Connection asked = connect(repDemo->QuickRep1, &TQuickRep::OnPageGenerated, this, [&](int) {
            repDemo->QuickRep1->Preview();
            opened = int(Previews().size());
        });
        Preview([](TQRStandardPreview&) { });
        // The lambda refers to the local `opened`, so it is disconnected before the function ends.
        disconnect(asked);
        QCOMPARE(opened, 0);
    }

    void opensLargeWithEveryButtonOnAnXDisplay_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    void opensLargeWithEveryButtonOnAnXDisplay()
    {
        QFETCH(QSize, screen);
        // A display of its own with no window manager, as a kiosk or a virtual display has.
        QProcess xvfb;
        xvfb.start("Xvfb", { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                               QString("%1x%2x24").arg(screen.width()).arg(screen.height()) });
        // Set up before the first check, so that the display server is ended even when a later
        // check makes the test return early.
        const auto stop = qScopeGuard([&xvfb] {
            xvfb.terminate();
            xvfb.waitForFinished();
        });
        QVERIFY2(xvfb.waitForStarted(), "Xvfb starts");
        QString display;
        // With -displayfd the server picks a free display number and writes it to its output.
        // Reading goes on to the line break, since "9" could be the first half of "99"; with 100
        // tries of up to 100 ms it gives up after about 10 seconds.
        for (int i = 0; i < 100 && !display.endsWith('\n'); ++i) {
            xvfb.waitForReadyRead(100);
            display += QString::fromLatin1(xvfb.readAllStandardOutput());
        }
        QVERIFY2(!display.trimmed().isEmpty(), "Xvfb names its display");
        // Kept beside the test, to be looked at.
        const QString shots
            = QString("%1/screenshots/preview-%2x%3").arg(QCoreApplication::applicationDirPath()).arg(screen.width()).arg(screen.height());
        QDir().mkpath(shots);
        // This same program is started again. The variable SKEWLINE_PREVIEW_SCREEN makes its main
        // take the ShowOnScreen path, and the other two tie it to the new display, while this
        // process stays on its own platform.
        QProcess shown;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", ":" + display.trimmed());
        env.insert("SKEWLINE_PREVIEW_SCREEN", shots);
        shown.setProcessEnvironment(env);
        shown.start(QCoreApplication::applicationFilePath());
        QVERIFY(shown.waitForFinished(60000));
        const QString errors = QString::fromUtf8(shown.readAllStandardError());
        QVERIFY2(shown.exitStatus() == QProcess::NormalExit && shown.exitCode() == 0, qPrintable(errors));
        // Two parts are expected: the window as it opened and the window at 1024 pixels. A child
        // that never saw a preview writes no separator, so one part is left and the check fails
        // with the child's error output.
        const QStringList parts = QString::fromUtf8(shown.readAllStandardOutput()).split("at 1024\n");
        QVERIFY2(parts.size() == 2, qPrintable(parts.join("|") + errors));
        const QStringList opened = parts[0].trimmed().split('\n');
        const QStringList narrow = parts[1].trimmed().split('\n');
        QCOMPARE(opened.value(0), QString("exposed 1"));
        // Takes "window 1024 700" apart at the blanks and uses the second and third words. A line
        // that is missing or too short gives 0 by 0, so the checks below fail instead of reading
        // past the end.
        const auto size = [](const QString& line) {
            const QStringList n = line.split(' ');
            return QSize(n.value(1).toInt(), n.value(2).toInt());
        };
        const QSize window = size(opened.value(1));
        QCOMPARE(size(opened.value(2)), screen);
        // With no window manager to enlarge it, the preview has to choose a large size by itself:
        // on a 1024 by 768 screen at least 819 by 614, and no larger than the screen.
        QVERIFY2(window.width() >= screen.width() * 8 / 10 && window.height() >= screen.height() * 8 / 10
                && window.width() <= screen.width() && window.height() <= screen.height(),
            qPrintable(opened.join(", ")));
        // Every action of the tool bar has its button in the window, as it opens and at 1024 pixels.
        QStringList buttons;
        // Listed in the order of the tool bar, because whole lists are compared: a button that is
        // missing, added or moved fails. The opened part has three lines before its buttons, the
        // narrow part two, as "exposed" is written only once.
        for (const char* name : { "ZoomFit", "Zoom100", "ZoomWidth", "ZoomIn", "ZoomOut", "FirstPage", "PreviousPage", "NextPage",
                 "LastPage", "PrinterSetup", "Print", "Save", "Load", "Close" })
            buttons.append(QString("button ") + name);
        QCOMPARE(opened.mid(3), buttons);
        QCOMPARE(size(narrow.value(0)).width(), 1024);
        QCOMPARE(narrow.mid(2), buttons);
        qInfo("screenshots in %s", qPrintable(shots));
    }

    void twoWindowsReturnInReverseOrder()
    {
        QStringList returned;
        When([] { return Previews().size() == 1; },
            [&] {
                TQRStandardPreview* first = Previews().first();
                // Armed before the second click, which blocks in its turn. From there on two
                // clicks are waiting, one inside the other.
                When([] { return Previews().size() == 2; },
                    [&, first] {
                        TQRStandardPreview* second = Previews().at(Previews().first() == first ? 1 : 0);
                        first->close();
                        // The first window is closed now, but its click cannot return while the
                        // second window's loop runs on top of it. The 50 ms give a wrong early
                        // return time to show up in `returned`. `second` is captured by value
                        // because the enclosing lambda has ended by then.
                        QTimer::singleShot(50, [&, second] {
                            QVERIFY2(returned.isEmpty(), "the first press waits for the later window");
                            second->close();
                        });
                    });
                QTest::mouseClick(FMain->BitBtn2, Qt::LeftButton);
                // Reached when the inner click returns, that is after the second window has
                // closed. The outer click returns after this callback is done, which gives the
                // order "second", "first".
                returned << "second";
            });
        QTest::mouseClick(FMain->BitBtn2, Qt::LeftButton);
        returned << "first";
        QCOMPARE(returned, (QStringList { "second", "first" }));
    }
};

int main(int argc, char** argv)
{
    // Decided before an application object is made, since ShowOnScreen creates its own and a
    // process may have only one QApplication.
    if (qEnvironmentVariableIsSet("SKEWLINE_PREVIEW_SCREEN"))
        return ShowOnScreen(argc, argv);
    QApplication app(argc, argv);
    // Fixes fonts at 96 dots per inch whatever the screen reports. The pixel positions worked out
    // by Row and the 816 by 1056 pages rest on that figure.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Preview test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preview.moc"
