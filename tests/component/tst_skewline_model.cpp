// SPDX-License-Identifier: MIT
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>

#include <QFont>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include "../support/Angles.h"

using namespace Platform;

// Counts the paints that reach a widget: what a repaint request turns into.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    // Returns false so that the event still reaches the widget: the label really paints, and sizes
    // itself, while it is being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Checks the label's properties and what setting them sets off: the angle a number is reduced to,
// whether a repaint is asked for or done at once, and how auto-size, alignment and zoom act on the
// bounds. Tests about painting use Shown, which counts paints from a quiet start. The others use a
// bare label, which needs no window on the screen.
class tst_SkewlineModel : public QObject {
    Q_OBJECT

    // A label shown on a window, with nothing left to paint.
    struct Shown {
        // The window comes first and owns the label. The counter, declared last, is destroyed
        // first, and Qt then drops it from the label's event filters by itself.
        QWidget window;
        TSkewline* label;
        PaintCounter counter;
        Shown()
        {
            window.resize(200, 200);
            label = new TSkewline(&window);
            label->SetCaption("Angle");
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Installed only once the window is exposed, then settled, so that the paints of the
            // first showing are not taken for the effect of a test's change.
            label->installEventFilter(&counter);
            settle();
        }
        void settle()
        {
            // Two rounds, because a paint can resize the label, which asks for one more paint.
            // Zeroing the count comes last, so that a test starts from a label at rest.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            counter.Paints = 0;
        }
        // Gives the paints since the last settle, those done at once included, and leaves the
        // count as it is. A test that makes a second change and wants its paints alone has to
        // settle in between.
        int paintsAfterEvents()
        {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            return counter.Paints;
        }
    };

private slots:
    void constructedInCode()
    {
        // No parent, so nothing here comes from a parent's font or colour.
        TSkewline label;
        QCOMPARE(label.Escapement(), qint16(45));
        QVERIFY(label.AutoSize());
        QVERIFY(label.ParentFont());
        QVERIFY(!label.Printing());
        QCOMPARE(label.Font()->Name(), QString("Arial"));
        QCOMPARE(label.Color(), clWhite);
        QCOMPARE(label.Alignment(), taLeftJustify);
        QVERIFY(!label.AlignToBand());
        QVERIFY(!label.Transparent());
        QVERIFY(label.Caption().isEmpty());
        // The size before any paint. Auto-size is on, yet it has not acted.
        QCOMPARE(QSize(label.Width(), label.Height()), QSize(10, 10));
    }

    void placedOnParentTakesItsFont()
    {
        QWidget parent;
        QFont font("Liberation Serif");
        font.setPixelSize(20);
        parent.setFont(font);
        TSkewline label;
        // The parent is given after construction, so the font has to follow the change of parent
        // and not just the constructor's argument.
        label.setParent(&parent);
        QCOMPARE(label.Font()->Name(), QString("Liberation Serif"));
        // A negative height is the height of the characters without the leading, as in a Windows
        // font description: 20 pixels become -20.
        QCOMPARE(label.Font()->Height(), -20);
        QVERIFY2(label.ParentFont(), "taking the parent's font keeps following it");
    }

    void escapementReduction_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        // From 0 to 359 an angle is stored as given.
        for (int a : { 0, 1, 44, 90, 180, 270, 359 })
            QTest::addRow("%d", a) << a << a;
        // A full turn is kept as 360, though 720 and -360 both become 0.
        QTest::newRow("360") << 360 << 360;
        QTest::newRow("361") << 361 << 1;
        QTest::newRow("720") << 720 << 0;
        QTest::newRow("725") << 725 << 5;
        QTest::newRow("-1") << -1 << 359;
        QTest::newRow("-45") << -45 << 315;
        QTest::newRow("-90") << -90 << 270;
        QTest::newRow("-360") << -360 << 0;
        QTest::newRow("-361") << -361 << 359;
        // 91 turns are 32760 degrees, so 32767 leaves 7. At the other end, -32768 leaves -8, which
        // is stored as 352.
        QTest::newRow("32767") << 32767 << 7;
        QTest::newRow("-32768") << -32768 << 352;
    }
    void escapementReduction()
    {
        QFETCH(int, given);
        QFETCH(int, stored);
        TSkewline label;
        // Starts from another angle than the one given, so that a writer that did nothing could
        // not pass.
        label.SetEscapement(45 == given ? 44 : 45);
        label.SetEscapement(given);
        QCOMPARE(int(label.Escapement()), stored);
    }

    // Every way a program hands the label a whole number gives the one angle the tool and the
    // demo's box give it (tests/tools/tst_render.cpp, tests/demo/tst_main.cpp).
    void anglesFromCode_data() { AddAngleRows(); }
    void anglesFromCode()
    {
        QFETCH(int, given);
        QFETCH(int, angle);
        TSkewline set;
        set.SetEscapement(given);
        QCOMPARE(int(set.Escapement()), angle);

        TSkewline property;
        // setProperty returns false for a name that is not a declared, writable property, so this
        // also shows that the angle is open to Qt's property system.
        QVERIFY(property.setProperty("Escapement", given));
        QCOMPARE(property.property("Escapement").toInt(), angle);

        // The memo turns its block by the label's writer.
        TSkewlineMemo memo;
        memo.SetEscapement(given);
        QCOMPARE(int(memo.Escapement()), angle);
        QVERIFY(memo.setProperty("Escapement", given));
        // The block is what gets laid out and drawn, so the angle must arrive there and not only
        // in the getter.
        QCOMPARE(memo.Block().Angle, angle);

        // A slider's value goes straight to the writer, whole.
        QSlider slider;
        // A new slider runs from 0 to 99 and would cut the value down before the label saw it.
        slider.setRange(INT_MIN, INT_MAX);
        TSkewline connected;
        QObject::connect(&slider, &QSlider::valueChanged, &connected, &TSkewline::SetEscapement);
        slider.setValue(given);
        QCOMPARE(int(connected.Escapement()), angle);
    }

    // A stored layout holds 16 bits, as it always has: within them it gives the same angle, a
    // wider one is refused, and a label given any angle is saved with the angle it took.
    void anglesInALayout_data() { AddAngleRows(); }
    void anglesInALayout()
    {
        QFETCH(int, given);
        QFETCH(int, angle);
        const QByteArray layout = QString(R"(<ui version="4.0"><widget class="QWidget" name="Form1">
<widget class="TSkewline" name="L"><property name="Escapement"><number>%1</number></property></widget>
</widget></ui>)")
                                      .arg(given)
                                      .toUtf8();
        TForm form;
        TFormLoader loader;
        // The loader makes widgets from the class names in the layout, so the class has to be
        // registered before loading. The same loader serves for the round trip at the end.
        loader.RegisterClass<TSkewline>();
        if (FitsStoredForm(given)) {
            loader.LoadData(layout, "angle.ui", &form, TFormLoader::TRoot::AnyClass);
            auto* loaded = form.findChild<TSkewline*>("L");
            QVERIFY(loaded);
            QCOMPARE(int(loaded->Escapement()), angle);
        } else {
            try {
                loader.LoadData(layout, "angle.ui", &form, TFormLoader::TRoot::AnyClass);
                // Reached only when the load did not throw.
                QFAIL("an angle past 16 bits loaded");
            } catch (const EFormError& e) {
                const QString message = QString::fromUtf8(e.what());
                // The message must name both the number and the property, so that whoever edits
                // the layout can find the line.
                QVERIFY2(
                    message.contains(QString("%1 does not fit Escapement").arg(given)), qPrintable(message));
            }
        }

        // This half runs for each row, those too wide for a layout included. The label reduces the
        // number before it is saved: 40000, for one, is 111 turns and 40 degrees, so 40 is
        // written.
        TForm saved;
        saved.setObjectName("Form1");
        auto* label = new TSkewline(&saved);
        label->setObjectName("L");
        label->SetEscapement(given);
        const QByteArray text = SaveLayout(saved);
        // Reads the number out of the saved text itself, so that a saver and a loader with the
        // same mistake could not hide it from each other. Attributes on the property and white
        // space before the number are allowed for.
        const QRegularExpressionMatch stored
            = QRegularExpression(R"(<property name="Escapement"[^>]*>\s*<number>(-?\d+)</number>)")
                  .match(QString::fromUtf8(text));
        QVERIFY2(stored.hasMatch(), text.constData());
        QCOMPARE(stored.captured(1).toInt(), angle);
        TForm again;
        loader.LoadData(text, "saved.ui", &again, TFormLoader::TRoot::AnyClass);
        QCOMPARE(int(again.findChild<TSkewline*>("L")->Escapement()), angle);
    }

    void sameAngleRequestsNoRepaint()
    {
        Shown s;
        // 45 is the angle a new label already has.
        s.label->SetEscapement(45);
        QCOMPARE(s.paintsAfterEvents(), 0);
        s.label->SetEscapement(90);
        QVERIFY2(s.paintsAfterEvents() > 0, "a new angle repaints the label");
    }

    void reducedToTheSameAngleStillRepaints_data()
    {
        QTest::addColumn<int>("given");
        QTest::newRow("405") << 405;
        QTest::newRow("-315") << -315;
    }
    void reducedToTheSameAngleStillRepaints()
    {
        QFETCH(int, given);
        Shown s;
        // 405 and -315 both come to 45, the angle already held, but neither equals 45 as given, so
        // the label is repainted all the same.
        s.label->SetEscapement(given);
        QCOMPARE(s.label->Escapement(), qint16(45));
        QVERIFY2(s.paintsAfterEvents() > 0, "the test for a change looks at the value before reduction");
    }

    void fullTurnAndBack()
    {
        Shown s;
        s.label->SetEscapement(0);
        // Clears the paints caused by the turn to 0, so that the count below belongs to the step
        // to 360 alone.
        s.settle();
        s.label->SetEscapement(360);
        QCOMPARE(s.label->Escapement(), qint16(360));
        QVERIFY(s.paintsAfterEvents() > 0);
        s.label->SetEscapement(0);
        QCOMPARE(s.label->Escapement(), qint16(0));
    }

    void autoSizeRepaintsAtOnceEvenWhenUnchanged()
    {
        Shown s;
        QVERIFY(s.label->AutoSize());
        // The value is the one already set. The count is read with no events processed in between,
        // so only a paint done inside the writer can raise it.
        s.label->SetAutoSize(true);
        QVERIFY2(s.counter.Paints > 0, "the auto-size writer paints before it returns");
        // Painting at 45 degrees sized the label to its caption's bounding box.
        QVERIFY(s.label->Width() > 10);
    }

    void autoSizeHoldsAtOnceOnAWindowNotShown()
    {
        Shown shown;
        shown.label->SetEscapement(30);
        // Called for the events it processes: the shown label paints and takes its size, which is
        // then the measure for the hidden one.
        shown.paintsAfterEvents();
        QWidget hidden;
        auto* label = new TSkewline(&hidden);
        label->SetCaption("Angle");
        label->SetEscapement(30);
        // A window that is not shown gets no paint events, so the size has to be worked out by the
        // writer itself.
        label->SetAutoSize(true);
        QCOMPARE(QSize(label->Width(), label->Height()), QSize(shown.label->Width(), shown.label->Height()));
        QVERIFY(label->Width() > 10);
    }

    void alignmentTurnsAutoSizeOff_data()
    {
        QTest::addColumn<TAlignment>("alignment");
        QTest::newRow("right") << taRightJustify;
        QTest::newRow("center") << taCenter;
    }
    void alignmentTurnsAutoSizeOff()
    {
        QFETCH(TAlignment, alignment);
        Shown s;
        s.label->SetAlignment(alignment);
        QCOMPARE(s.label->Alignment(), alignment);
        QVERIFY(!s.label->AutoSize());
        // No events have been processed since the change, so this paint too was done inside the
        // writer.
        QVERIFY(s.counter.Paints > 0);
        s.label->SetAlignment(taLeftJustify);
        QVERIFY2(!s.label->AutoSize(), "left-justify never turns auto-size back on");
    }

    void leftJustifyLeavesAutoSizeOn()
    {
        TSkewline label;
        label.SetAlignment(taLeftJustify);
        QVERIFY(label.AutoSize());
    }

    void alignToBandMovesTheLabel_data()
    {
        QTest::addColumn<TAlignment>("alignment");
        QTest::addColumn<int>("left");
        QTest::newRow("left") << taLeftJustify << 0;
        // The band is 300 wide and the label 40: right-justified it starts at 260, centred at 130.
        QTest::newRow("right") << taRightJustify << 300 - 40;
        QTest::newRow("center") << taCenter << (300 - 40) / 2;
    }
    void alignToBandMovesTheLabel()
    {
        QFETCH(TAlignment, alignment);
        QFETCH(int, left);
        QWidget band;
        band.resize(300, 50);
        auto* label = new TSkewline(&band);
        label->SetBounds(17, 3, 40, 20);
        label->SetAlignment(alignment);
        // Alignment alone does not move the label. It takes the band switch on the next line,
        // which acts at once.
        QCOMPARE(label->Left(), 17);
        label->SetAlignToBand(true);
        QCOMPARE(label->Left(), left);
    }

    void captionIsLimitedTo255()
    {
        TSkewline label;
        label.SetCaption(QString(300, u'x'));
        QCOMPARE(label.Caption().size(), 255);
    }

    void sizeValuesFollowThePixels()
    {
        TSkewline label;
        label.SetBounds(108, 41, 86, 86);
        // Size values are in tenths of a millimetre, 254 to the inch, at 96 pixels to the inch.
        // The left edge at 108 pixels gives 285.75, and the fraction is kept.
        QCOMPARE(double(label.SizeValue(TQRPrintable::szWidth)), 86 * 254.0 / 96);
        QCOMPARE(double(label.SizeValue(TQRPrintable::szLeft)), 285.75);
        label.SetSizeValue(TQRPrintable::szWidth, 254.0L);
        QCOMPARE(label.Width(), 96);
        // Zoom doubles the pixels, 96 to 192, but the size value still reads 254: it states the
        // size on the page, whatever the zoom.
        label.SetZoom(200);
        QCOMPARE(label.Width(), 192);
        QCOMPARE(double(label.SizeValue(TQRPrintable::szWidth)), 254.0);
    }
};

QTEST_MAIN(tst_SkewlineModel)
#include "tst_skewline_model.moc"
