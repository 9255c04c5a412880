// SPDX-License-Identifier: MIT
// The labels as Qt widgets: in layouts, with Qt's font calls.
#include <Skewline/Skewline.h>
#include <Skewline/report/Label.h>

#include <QFontInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Platform;

namespace {

enum class TKind { Skewline, Label };
// NewAngle is for a TSkewline only, as the other kind has no escapement.
enum class TChange { None, LongerCaption, SetFont, NewAngle };

// Both kinds come back with auto-size on: a TSkewline starts that way, a TQRLabel has to be told.
// The parent owns the label. With a null parent the caller has to place it in a layout or under a
// widget that will.
TQRCustomLabel* MakeLabel(TKind kind, QWidget* parent)
{
    if (kind == TKind::Skewline)
        return new TSkewline(parent);
    auto* label = new TQRLabel(parent);
    label->SetAutoSize(true);
    return label;
}

// What a change does: through Qt's setFont, or through the label's own font for the twin.
void Apply(TQRCustomLabel& label, TChange change, bool throughQt)
{
    // Called twice in a layout test, once on the label under test and once on its twin in OwnSize,
    // so each change must leave both with the same text, font and angle.
    switch (change) {
    case TChange::None:
        break;
    case TChange::LongerCaption:
        label.SetCaption(label.Caption() + " and a good deal more");
        break;
    case TChange::SetFont:
        // Both ways ask for 18 points of the same family. They differ only in the route, which is
        // what the test compares.
        if (throughQt) {
            label.setFont(QFont("Liberation Serif", 18));
        } else {
            label.Font()->SetName("Liberation Serif");
            label.Font()->SetSize(18);
        }
        break;
    case TChange::NewAngle:
        // The cast is not checked. The label must be a TSkewline, and the test rows see to that.
        static_cast<TSkewline&>(label).SetEscapement(100);
        break;
    }
}

// The size a label set up alike takes by itself, with no layout.
QSize OwnSize(TKind kind, TChange change)
{
    // The parent lives on the stack and takes the label with it, so only the size leaves this
    // function. It is never shown.
    QWidget parent;
    TQRCustomLabel* label = MakeLabel(kind, &parent);
    label->SetCaption("Quarterly totals");
    // The twin's font is set directly, so the expected size does not rest on the setFont route
    // being tested.
    Apply(*label, change, false);
    if (kind == TKind::Skewline) {
        // Layout works out the size without a paint, so the twin needs no window on the screen.
        const TSkewline::TLayout layout = static_cast<TSkewline*>(label)->Layout();
        return QSize(layout.Size.cx, layout.Size.cy);
    }
    // A report label sizes its width to its text, and is one line of its font tall.
    return QSize(label->Width(), QFontMetrics(label->Font()->ToQFont()).height());
}

} // namespace

// Checks that the labels behave as other Qt widgets do: their size hints follow text, font, angle
// and bounds, a layout can stretch them, and the label's own font and Qt's widget font stay in
// step in both directions. The layout tests compare a label with a twin made by OwnSize, so no
// size is written down as a number that another machine's fonts would change.
class tst_Widgets : public QObject {
    Q_OBJECT

private slots:
    void labelsInLayouts_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<TChange>("change");
        const struct {
            const char* Name;
            TKind Kind;
        } kinds[] = { { "TSkewline", TKind::Skewline }, { "TQRLabel", TKind::Label } };
        const struct {
            const char* Name;
            TChange Change;
        } changes[] = { { "auto-size", TChange::None }, { "longer caption", TChange::LongerCaption },
            { "setFont", TChange::SetFont }, { "new angle", TChange::NewAngle } };
        // Each kind is tried in both layouts with each change, except a new angle on a TQRLabel.
        // That makes 16 combinations less 2, or 14 rows.
        for (const auto& k : kinds)
            for (bool grid : { false, true })
                for (const auto& c : changes)
                    if (c.Change != TChange::NewAngle || k.Kind == TKind::Skewline)
                        QTest::addRow("%s in %s, %s", k.Name, grid ? "QGridLayout" : "QVBoxLayout", c.Name)
                            << k.Kind << grid << c.Change;
    }
    void labelsInLayouts()
    {
        QFETCH(TKind, kind);
        QFETCH(bool, grid);
        QFETCH(TChange, change);
        QWidget window;
        // Made without a parent: adding it to a layout that sits on the window hands it to the
        // window, which then destroys it.
        TQRCustomLabel* label = MakeLabel(kind, nullptr);
        label->SetCaption("Quarterly totals");
        // A wide neighbour: the layout gives the label more than its own size.
        auto* button = new QPushButton("A button a good deal wider than the caption");
        if (grid) {
            auto* layout = new QGridLayout(&window);
            layout->addWidget(label, 0, 0);
            layout->addWidget(new QPushButton("Beside"), 0, 1);
            layout->addWidget(button, 1, 0, 1, 2);
        } else {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(label);
            layout->addWidget(button);
        }
        // Shown before the change is made, so the new size has to reach a layout that has already
        // done its work.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        Apply(*label, change, true);
        const QSize own = OwnSize(kind, change);
        QVERIFY2(own.width() > 0 && own.height() > 0, "the label has a size of its own");
        // A TSkewline's hint must match in both directions. For a report label the twin's height
        // is one line of its font, and the hint may be taller, so only the width is compared
        // exactly.
        if (kind == TKind::Skewline)
            QCOMPARE(label->sizeHint(), own);
        else
            QCOMPARE(label->sizeHint().width(), own.width());
        QVERIFY2(label->sizeHint().height() >= own.height(), "the hint holds the text");
        // With the two equal, a layout that respects the minimum cannot squeeze the label below
        // its text.
        QCOMPARE(label->minimumSizeHint(), label->sizeHint());
        // The layout answers a changed hint through a later event, so the check is repeated until
        // the size arrives or the wait runs out. At least its own size is enough, since the wide
        // button stretches the label.
        QTRY_VERIFY2(label->width() >= own.width() && label->height() >= own.height(),
            qPrintable(QStringLiteral("laid out at %1 x %2, needs %3 x %4")
                           .arg(label->width())
                           .arg(label->height())
                           .arg(own.width())
                           .arg(own.height())));
        QVERIFY2(
            button->geometry().top() >= label->geometry().bottom() || grid, "the button is below the label");

        // Painting does not size it back to its own box: the layout's geometry stays.
        const QRect laidOut = label->geometry();
        // repaint() paints before it returns, so a label that still sized itself while painting
        // would show it on the next line.
        label->repaint();
        QCOMPARE(label->geometry(), laidOut);
    }

    void withoutALayoutTheLabelSizesItself()
    {
        QWidget window;
        auto* label = new TSkewline(&window);
        label->SetCaption("Quarterly totals");
        window.resize(400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Painting is what sizes a label outside a layout, so it is forced here, and again after
        // the turn, before the size is read.
        label->repaint();
        QCOMPARE(label->size(), label->AutoSizeBox());
        label->SetEscapement(90);
        label->repaint();
        QCOMPARE(label->size(), label->AutoSizeBox());
        // The caption is much wider than it is high, so a quarter turn must swap which side is the
        // longer.
        QVERIFY2(label->height() > label->width(), "at 90 degrees the label stands upright");
    }

    void boundsWithoutAutoSize()
    {
        TSkewline label;
        label.SetAutoSize(false);
        label.SetBounds(0, 0, 140, 60);
        // With auto-size off the hint is the label's bounds, not its text.
        QCOMPARE(label.sizeHint(), QSize(140, 60));
        // Placed through QWidget before it is shown, as uic's code does.
        label.setGeometry(0, 0, 150, 70);
        // Qt holds back the resize event of a hidden widget until it is shown, so the hint must
        // take in the new size without waiting for that event.
        QCOMPARE(label.sizeHint(), QSize(150, 70));
        // Sized through QWidget, as Qt Designer does with the mouse.
        label.show();
        // Once it is shown, a resize is delivered at once, and the hint is read straight after it.
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.resize(200, 90);
        QCOMPARE(label.sizeHint(), QSize(200, 90));
    }

    void qtFontCallsReachTheLabelsFont_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::addColumn<bool>("property");
        QTest::newRow("TSkewline, setFont") << TKind::Skewline << false;
        QTest::newRow("TSkewline, font property") << TKind::Skewline << true;
        QTest::newRow("TQRLabel, setFont") << TKind::Label << false;
        QTest::newRow("TQRLabel, font property") << TKind::Label << true;
    }
    void qtFontCallsReachTheLabelsFont()
    {
        QFETCH(TKind, kind);
        QFETCH(bool, property);
        QWidget parent;
        TQRCustomLabel* label = MakeLabel(kind, &parent);
        // Starts from following the parent, so the test can see that Qt's call alone ends it.
        label->SetParentFont(true);
        const QFont font("Liberation Serif", 18, QFont::Bold);
        // Qt's font property is written through setFont, so both routes must end in the same
        // state.
        if (property)
            label->setProperty("font", font);
        else
            label->setFont(font);
        QCOMPARE(label->Font()->Name(), QString("Liberation Serif"));
        QCOMPARE(label->Font()->Size(), 18);
        QVERIFY(label->Font()->Style().testFlag(fsBold));
        QVERIFY2(!label->ParentFont(), "a font set on the label is its own");
        // The way back: the widget's own font has to agree with the label's.
        QCOMPARE(label->font().family(), QString("Liberation Serif"));
        // The parent's font no longer reaches it.
        parent.setFont(QFont("Liberation Mono", 12));
        // Qt passes a new font down to the children, and a label with its own font must hold
        // against it.
        QCOMPARE(label->Font()->Name(), QString("Liberation Serif"));
    }

    void theLabelsFontIsTheWidgetsFont()
    {
        QWidget parent;
        auto* label = new TSkewline(&parent);
        label->Font()->SetName("Liberation Mono");
        label->Font()->SetSize(14);
        // Made when the label is polished, as it is shown or asked for its hints; then at once.
        label->ensurePolished();
        QCOMPARE(QFontInfo(label->font()).family(), QString("Liberation Mono"));
        // 14 points at 96 dots to the inch are 14 * 96 / 72 = 18.67 pixels, rounded to 19.
        QCOMPARE(QFontInfo(label->font()).pixelSize(), 19);
        label->Font()->SetName("Liberation Serif");
        // No second polish is asked for: once polished, a change to the label's font goes straight
        // through to the widget.
        QCOMPARE(QFontInfo(label->font()).family(), QString("Liberation Serif"));
        label->SetParentFont(true);
        // Qt sets this attribute on a widget with a font of its own. Left on, it would keep the
        // parent's later fonts from being inherited in full.
        QVERIFY2(!label->testAttribute(Qt::WA_SetFont), "following the parent, the widget inherits its font");
    }

    void aLabelFollowsItsParentsFontUntilItHasOne()
    {
        QWidget parent;
        auto* label = new TQRLabel(&parent);
        QVERIFY(label->ParentFont());
        parent.setFont(QFont("Liberation Mono", 14));
        QCOMPARE(label->Font()->Name(), QString("Liberation Mono"));
        QCOMPARE(label->Font()->Size(), 14);
        QVERIFY2(label->ParentFont(), "a font taken from the parent keeps following it");
        // Changing one part of the font is enough to stop following the parent. The size stays at
        // the 14 taken before, which is why 14 and not 20 is expected after the parent's next
        // font.
        label->Font()->SetName("Liberation Serif");
        parent.setFont(QFont("Liberation Sans", 20));
        QCOMPARE(label->Font()->Name(), QString("Liberation Serif"));
        QCOMPARE(label->Font()->Size(), 14);
        // Following again takes the parent's present font at once, the one set while the label was
        // not listening, and replaces both name and size.
        label->SetParentFont(true);
        QCOMPARE(label->Font()->Name(), QString("Liberation Sans"));
        QCOMPARE(label->Font()->Size(), 20);
    }
};

QTEST_MAIN(tst_Widgets)
#include "tst_widgets.moc"
