// SPDX-License-Identifier: MIT
#include "../support/Angles.h"
#include "../support/Rotation.h"
#include "Main.h"
#include <Skewline/Skewline.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Label.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// Runs `act` on the next modal dialog once it is open.
void OnModal(std::function<void(QDialog*)> act)
{
    // The click that opens a modal dialog does not return until the dialog closes, so the reaction
    // has to be arranged beforehand. The timer fires inside the dialog's own event loop, and act
    // must close the dialog or the click never returns.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, because act may process events itself, and another tick
            // would run it twice on the same dialog.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

} // namespace

// Drives the demo form by keystrokes and clicks and reads the results from the label on its panel.
// Every test row starts on a fresh, active window, so one row's angle, caption or font does not
// reach the next.
class tst_Main : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> FForm;

    TSkewline* Label() const { return FForm->DemoLabel; }
    // Each half is rounded on its own. For a panel 302 wide and a label 101 wide this gives 151 -
    // 50 = 101, where halving the difference would give 100. The tests compare positions exactly,
    // so the order of the divisions matters.
    QPoint Centred() const
    {
        return QPoint(FForm->Panel1->width() / 2 - Label()->Width() / 2,
            FForm->Panel1->height() / 2 - Label()->Height() / 2);
    }
    QPoint Place() const { return QPoint(Label()->Left(), Label()->Top()); }
    // The label takes its automatic size while it paints, so the first pass may leave new events
    // behind; the second handles those.
    void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Replaces the box's text but does not apply it. The focus stays in the box, and the caller
    // commits with Return, Tab or a click elsewhere. An empty text leaves the box empty.
    void TypeAngle(const QString& text)
    {
        FForm->Edit1->setFocus();
        FForm->Edit1->selectAll();
        QTest::keyClick(FForm->Edit1, Qt::Key_Backspace);
        QTest::keyClicks(FForm->Edit1, text);
    }

private slots:
    void init()
    {
        FForm = std::make_unique<TfrmMain>();
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        // Keystrokes and focus checks need an active window, and Settle then lets the label reach
        // its painted size before a test reads it.
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        Settle();
    }
    void cleanup() { FForm.reset(); }

    // Fixes the state the other tests build on: angle 45, automatic size, caption "DemoSkewline",
    // and a panel of 302 by 169, which clientSizeAndBack expects as the label's full size.
    void startState()
    {
        QCOMPARE(FForm->Edit2->text(), QString("DemoSkewline"));
        QCOMPARE(FForm->Edit1->text(), QString("45"));
        QCOMPARE(FForm->ComboBox1->currentText(), QString("taLeftJustify"));
        QVERIFY(FForm->RadioButton1->isChecked());
        QVERIFY(!FForm->RadioButton2->isChecked());
        QVERIFY(!FForm->CheckBox1->isChecked());
        QVERIFY(Label()->AutoSize());
        QCOMPARE(Place(), Centred());
        QCOMPARE(FForm->focusWidget(), static_cast<QWidget*>(FForm->Edit2));
        QCOMPARE(FForm->size(), QSize(493, 327));
        QCOMPARE(FForm->Panel1->geometry(), QRect(26, 27, 302, 169));
        QCOMPARE(FForm->Edit2->maxLength(), 255);
        // The label took its automatic size at 45 degrees while it painted.
        SIZE extent;
        Label()->MeasureCaption(extent, Label()->DrawnText());
        QCOMPARE(QSize(Label()->Width(), Label()->Height()), RotatedBox(extent, 45));
    }

    void anglesThroughTheKeyboard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("angle");
        QTest::addColumn<bool>("selected");
        QTest::newRow("-90") << "-90" << 270 << true;
        QTest::newRow("360") << "360" << 360 << true;
        // 360 is kept as it is, while 720 comes down to 0.
        QTest::newRow("720") << "720" << 0 << true;
        // 70000 - 194 * 360 = 160. The reduction must come before the value is narrowed to 16
        // bits: 70000 would wrap to 4464 there, and that gives 144. The negative twin leaves -160,
        // which becomes 200.
        QTest::newRow("70000") << "70000" << 160 << true;
        QTest::newRow("-70000") << "-70000" << 200 << true;
        QTest::newRow("abc") << "abc" << 45 << false;
        // This is 2 to the power of 32, one past what an unsigned 32-bit number holds. Like the
        // other refused texts it leaves the label at its starting 45.
        QTest::newRow("beyond 32 bits") << "4294967296" << 45 << false;
        QTest::newRow("empty") << "" << 45 << false;
    }
    void anglesThroughTheKeyboard()
    {
        QFETCH(QString, typed);
        QFETCH(int, angle);
        QFETCH(bool, selected);
        TypeAngle(typed);
        // The spy stays at zero because the form takes Return before the line edit can announce
        // it.
        QSignalSpy returned(FForm->Edit1, &QLineEdit::returnPressed);
        QTest::keyClick(FForm->Edit1, Qt::Key_Return);
        QCOMPARE(int(Label()->Escapement()), angle);
        QCOMPARE(returned.count(), 0);
        // The box keeps what was typed, so "-90" stays there while the label stands at 270. A
        // refused text is not selected.
        QCOMPARE(FForm->Edit1->text(), typed);
        QCOMPARE(FForm->Edit1->hasSelectedText(), selected && !typed.isEmpty());
        if (selected)
            QCOMPARE(Place(), Centred());
    }

    // The box takes any whole angle as the label's writer does (tests/component/tst_skewline_model.cpp).
    void anglesInTheBox_data() { AddAngleRows(); }
    void anglesInTheBox()
    {
        QFETCH(int, given);
        QFETCH(int, angle);
        TypeAngle(QString::number(given));
        QTest::keyClick(FForm->Edit1, Qt::Key_Return);
        QCOMPARE(int(Label()->Escapement()), angle);
        QCOMPARE(Place(), Centred());
    }

    // Leaving by Tab applies the angle as Return does, but does not select the text.
    void tabAppliesWithoutSelecting()
    {
        TypeAngle("90");
        QTest::keyClick(FForm->Edit1, Qt::Key_Tab);
        QCOMPARE(Label()->Escapement(), qint16(90));
        QVERIFY(!FForm->Edit1->hasSelectedText());
        QCOMPARE(Place(), Centred());
        SIZE extent;
        Label()->MeasureCaption(extent, Label()->DrawnText());
        // At 90 degrees the box is the caption's extent with its sides exchanged.
        QCOMPARE(QSize(Label()->Width(), Label()->Height()), QSize(extent.cy, extent.cx));
    }

    // One step down the list is taRightJustify and the second is taCenter. Picking an alignment
    // turns the automatic size off without moving the label, and going back to taLeftJustify does
    // not turn it on again.
    void alignmentTurnsAutoSizeOff()
    {
        FForm->ComboBox1->setFocus();
        const QPoint before = Place();
        QTest::keyClick(FForm->ComboBox1, Qt::Key_Down);
        QTest::keyClick(FForm->ComboBox1, Qt::Key_Down);
        QCOMPARE(FForm->ComboBox1->currentText(), QString("taCenter"));
        QCOMPARE(Label()->Alignment(), taCenter);
        QVERIFY(FForm->RadioButton2->isChecked());
        QVERIFY(!Label()->AutoSize());
        QCOMPARE(Place(), before);
        QTest::keyClick(FForm->ComboBox1, Qt::Key_Up);
        QTest::keyClick(FForm->ComboBox1, Qt::Key_Up);
        QCOMPARE(Label()->Alignment(), taLeftJustify);
        QVERIFY(!Label()->AutoSize());
        QVERIFY(FForm->RadioButton2->isChecked());
    }

    void clientSizeAndBack()
    {
        FForm->ComboBox1->setFocus();
        // Picks taRightJustify first, so that the test can see the alignment survive the tick. It
        // also turns the automatic size off, yet clearing the box later turns it on.
        QTest::keyClick(FForm->ComboBox1, Qt::Key_Down);
        QTest::mouseClick(FForm->CheckBox1, Qt::LeftButton);
        QVERIFY(FForm->CheckBox1->isChecked());
        QCOMPARE(QRect(Label()->Left(), Label()->Top(), Label()->Width(), Label()->Height()), QRect(0, 0, 302, 169));
        QVERIFY(FForm->RadioButton2->isChecked());
        QCOMPARE(Label()->Alignment(), taRightJustify);
        // A repaint is where an automatic size would shrink the label, so the full panel size has
        // to hold after it.
        Settle();
        QCOMPARE(QSize(Label()->Width(), Label()->Height()), QSize(302, 169));

        QTest::mouseClick(FForm->CheckBox1, Qt::LeftButton);
        QVERIFY(!FForm->CheckBox1->isChecked());
        QVERIFY(FForm->RadioButton1->isChecked());
        QVERIFY(Label()->AutoSize());
        QCOMPARE(Place(), Centred());
        QVERIFY(Label()->Width() < 302);
    }

    // Choosing automatic size while the box is ticked must clear the tick too, as the label can't
    // both fill the panel and fit its caption.
    void trueWhileTheBoxIsTicked()
    {
        QTest::mouseClick(FForm->CheckBox1, Qt::LeftButton);
        QVERIFY(FForm->RadioButton2->isChecked());
        QTest::mouseClick(FForm->RadioButton1, Qt::LeftButton);
        QVERIFY(FForm->RadioButton1->isChecked());
        QVERIFY(!FForm->CheckBox1->isChecked());
        QVERIFY(Label()->AutoSize());
        QCOMPARE(Place(), Centred());
    }

    void captionCentresByThePreviousSize()
    {
        const QSize before(Label()->Width(), Label()->Height());
        FForm->Edit2->setFocus();
        FForm->Edit2->end(false);
        QTest::keyClicks(FForm->Edit2, " grows");
        QCOMPARE(Label()->Caption(), QString("DemoSkewline grows"));
        // The last keystroke centred the label by the size it had before that keystroke's repaint.
        const QPoint placed = Place();
        // The repaint widens the label but leaves its position alone, so it ends off centre. The
        // last check pins that down as the expected behaviour.
        Settle();
        QVERIFY(Label()->Width() > before.width());
        QCOMPARE(Place(), placed);
        QVERIFY(Place() != Centred());
    }

    void colourDoesNotMoveTheLabel()
    {
        const QPoint before = Place();
        // Has to stand before the click, which blocks while the dialog is open.
        OnModal([](QDialog* dialog) {
            auto* colours = qobject_cast<QColorDialog*>(dialog);
            QVERIFY(colours);
            colours->setCurrentColor(QColor(0, 0, 255));
            dialog->accept();
        });
        QTest::mouseClick(FForm->BitBtn4, Qt::LeftButton);
        QCOMPARE(Label()->Color(), clBlue);
        Settle();
        QCOMPARE(Place(), before);
    }

    // In contrast to a caption change, the label is centred by its new size, and this holds as
    // soon as the click returns, without Settle.
    void fontRecentresAfterResizing()
    {
        const QSize before(Label()->Width(), Label()->Height());
        OnModal([](QDialog* dialog) {
            // The font chooser is a child inside the modal dialog, unlike the colour dialog, which
            // is the modal dialog itself. So the font is set on the child and accept goes to the
            // outer one.
            auto* chooser = dialog->findChild<QFontDialog*>();
            QVERIFY(chooser);
            QFont font("Liberation Serif");
            font.setPointSize(16);
            font.setBold(true);
            chooser->setCurrentFont(font);
            dialog->accept();
        });
        QTest::mouseClick(FForm->BitBtn5, Qt::LeftButton);
        QCOMPARE(Label()->Font()->Name(), QString("Liberation Serif"));
        QCOMPARE(Label()->Font()->Size(), 16);
        QVERIFY(Label()->Font()->Style().testFlag(fsBold));
        QVERIFY(Label()->Width() > before.width());
        QCOMPARE(Place(), Centred());
    }

    void cancelledDialogsChangeNothing()
    {
        const TColor colour = Label()->Color();
        // A copy of the values: Font() hands out a pointer to the label's own font, which would
        // compare equal to itself whatever the dialog did.
        TFont font;
        font.Assign(*Label()->Font());
        OnModal([](QDialog* dialog) { dialog->reject(); });
        QTest::mouseClick(FForm->BitBtn4, Qt::LeftButton);
        OnModal([](QDialog* dialog) {
            // A different font is chosen before the cancel, so the test fails if the choice is
            // applied anyway.
            dialog->findChild<QFontDialog*>()->setCurrentFont(QFont("Liberation Mono", 30));
            dialog->reject();
        });
        QTest::mouseClick(FForm->BitBtn5, Qt::LeftButton);
        QCOMPARE(Label()->Color(), colour);
        QVERIFY(Label()->Font()->SameAs(font));
    }

    void angleBoxExitsBeforeTheButtonClicks()
    {
        TypeAngle("120");
        // No angle the label takes is -1, so the value shows when the dialog never opened.
        int angleWhenClicked = -1;
        OnModal([&](QDialog* dialog) {
            // Read while the dialog is open. Typing alone applied nothing; the click moves the
            // focus, and the box's exit must set 120 before the button's handler runs. Reading
            // after the click would not show that order.
            angleWhenClicked = Label()->Escapement();
            dialog->reject();
        });
        QTest::mouseClick(FForm->BitBtn4, Qt::LeftButton);
        QCOMPARE(angleWhenClicked, 120);
    }

    void fontDialogKeepsTheFontUnchanged()
    {
        // OK without a change: "Arial" (drawn in its metric twin) stays the label's font, at its size.
        const QSize size(Label()->Width(), Label()->Height());
        QString shown;
        OnModal([&](QDialog* dialog) {
            shown = dialog->findChild<QFontDialog*>()->currentFont().family();
            dialog->accept();
        });
        QTest::mouseClick(FForm->BitBtn5, Qt::LeftButton);
        // The chooser shows the family that really draws "Arial" on this machine. Accepting it
        // untouched must not write that family's name into the label's font.
        QCOMPARE(shown, QFontInfo(QFont("Arial")).family());
        QCOMPARE(Label()->Font()->Name(), QString("Arial"));
        Settle();
        QCOMPARE(QSize(Label()->Width(), Label()->Height()), size);
    }

    // The chooser's boxes by what they hold: the family and size boxes show the current font, the
    // lists hold every family and size.
    static QWidget* FontDialogBox(QDialog* dialog, const QString& box)
    {
        auto* chooser = dialog->findChild<QFontDialog*>();
        const QFont font = chooser->currentFont();
        // "family" and "family list" look for the family name; other boxes look for the point
        // size, which the colour box ignores.
        const QString wanted = box.startsWith("family") ? font.family() : QString::number(font.pointSize());
        if (box.endsWith("list")) {
            // Finds the first view whose model holds the wanted text as a whole entry.
            for (auto* list : chooser->findChildren<QAbstractItemView*>())
                if (!list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, wanted, 1, Qt::MatchExactly).isEmpty())
                    return list;
        } else if (box == "colour") {
            // Searched from the outer dialog, by object name and not by content.
            return dialog->findChild<QComboBox*>("FontColor");
        } else {
            for (auto* edit : chooser->findChildren<QLineEdit*>())
                if (edit->text() == wanted)
                    return edit;
        }
        // Null tells the caller that the box was not found, which it reports as a failure once the
        // dialog is closed.
        return nullptr;
    }

    void fontDialogKeys_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Enter in the family box") << "family" << Qt::Key_Return << true;
        QTest::newRow("Enter in the family list") << "family list" << Qt::Key_Return << true;
        QTest::newRow("Enter in the size box") << "size" << Qt::Key_Return << true;
        QTest::newRow("keypad Enter in the size box") << "size" << Qt::Key_Enter << true;
        QTest::newRow("Enter in the size list") << "size list" << Qt::Key_Return << true;
        QTest::newRow("Enter in the colour box") << "colour" << Qt::Key_Return << true;
        QTest::newRow("Escape in the family box") << "family" << Qt::Key_Escape << false;
        QTest::newRow("Escape in the size box") << "size" << Qt::Key_Escape << false;
        QTest::newRow("Escape in the colour box") << "colour" << Qt::Key_Escape << false;
    }
    // Sets 16 points in the chooser, sends one key to the chosen box, and tells OK from Cancel by
    // the size the label ends with.
    void fontDialogKeys()
    {
        QFETCH(QString, box);
        QFETCH(Qt::Key, key);
        QFETCH(bool, accepted);
        const int size = Label()->Font()->Size();
        bool found = false, closed = false, chooserShown = false;
        OnModal([&](QDialog* dialog) {
            auto* chooser = dialog->findChild<QFontDialog*>();
            QFont font = chooser->currentFont();
            font.setPointSize(16);
            chooser->setCurrentFont(font);
            QWidget* target = FontDialogBox(dialog, box);
            found = target;
            if (target) {
                target->setFocus();
                // Qt marks keypad keys with a modifier of their own, so a realistic keypad Enter
                // carries it.
                QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            }
            closed = !dialog->isVisible();
            // The chooser is a dialog too and could hide itself on Enter or Escape while the outer
            // one stays open. isHidden() asks about the chooser alone; isVisible() would also be
            // false once its parent has closed.
            chooserShown = !chooser->isHidden();
            // Closes the dialog when the key did not, so that the click below returns and the
            // checks can report it. The closed flag is read first, since reject hides the dialog
            // as well.
            if (!closed)
                dialog->reject();
        });
        QTest::mouseClick(FForm->BitBtn5, Qt::LeftButton);
        QVERIFY2(found, qPrintable("the font dialog has a " + box + " box"));
        QVERIFY2(closed, "Enter is OK and Escape is Cancel, wherever the focus is");
        QVERIFY2(chooserShown, "the font chooser stays in its dialog");
        QCOMPARE(Label()->Font()->Size(), accepted ? 16 : size);
    }

    void mnemonicsReachTheirControls_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("control");
        QTest::newRow("Alt+C: caption") << Qt::Key_C << "Edit2";
        QTest::newRow("Alt+E: escapement") << Qt::Key_E << "Edit1";
        QTest::newRow("Alt+L: alignment") << Qt::Key_L << "ComboBox1";
        QTest::newRow("Alt+U: autosize") << Qt::Key_U << "RadioButton1";
    }
    void mnemonicsReachTheirControls()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, control);
        FForm->Edit2->setFocus();
        const QString caption = FForm->Edit2->text();
        QTest::keyClick(FForm->Edit2, key, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), control);
        // The letter typed with Alt must move the focus and not end up in the caption.
        QCOMPARE(FForm->Edit2->text(), caption);
    }

    void tabFollowsTheReadingOrder()
    {
        // Down the group box's left column, then its right one, then the buttons at the top right.
        const QStringList order { "Edit2", "Edit1", "ComboBox1", "RadioButton1", "BitBtn4", "BitBtn5", "CheckBox1",
            "BitBtn1", "BitBtn2", "BitBtn3", "Edit2" };
        FForm->Edit2->setFocus();
        QStringList seen { QApplication::focusWidget()->objectName() };
        // Starts at 1 because the box focused at the outset is already in the list. Ten Tabs give
        // eleven names, the last being Edit2 again, which proves that the chain closes.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(seen, order);
    }

    void enterPressesTheFocusedButton()
    {
        FForm->BitBtn4->setFocus();
        bool opened = false;
        OnModal([&](QDialog* dialog) {
            opened = true;
            dialog->reject();
        });
        QTest::keyClick(FForm->BitBtn4, Qt::Key_Return);
        // Waits with events running, as the dialog may open only after the key click has returned.
        QTRY_VERIFY2(opened, "Enter on the Color button opens the colour dialog");
    }

    void theCaptionIsWhatAScreenReaderReads()
    {
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(Label());
        QVERIFY(label);
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), QString("DemoSkewline"));
        FForm->Edit2->setFocus();
        FForm->Edit2->end(false);
        QTest::keyClicks(FForm->Edit2, " turned");
        // The interface was fetched before the typing, so the name must be read from the live
        // caption and not kept from the first query. The plain report label below is held to the
        // same, without a parent or a window.
        QCOMPARE(label->text(QAccessible::Name), QString("DemoSkewline turned"));
        TQRLabel report;
        report.SetCaption("Heading");
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&report);
        QCOMPARE(plain->role(), QAccessible::StaticText);
        QCOMPARE(plain->text(QAccessible::Name), QString("Heading"));
        report.SetCaption("Another heading");
        QCOMPARE(plain->text(QAccessible::Name), QString("Another heading"));
    }
};

QTEST_MAIN(tst_Main)
#include "tst_main.moc"
