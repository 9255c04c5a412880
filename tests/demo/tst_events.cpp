// SPDX-License-Identifier: MIT
// Events as signals, wired to a form's handlers by the names its stored layout gives them.
#include <Skewline/Skewline.h>
#include <Skewline/controls/Events.h>
#include <Skewline/forms/Form.h>
#include <Skewline/report/Label.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each event is a dynamic property (stdset="0") whose string is the name of a slot on the form.
// Two tests below alter this text with QByteArray::replace, so the spellings they search for have
// to stay as they are here; a search that finds nothing would load the plain layout and the
// expected refusal would not come.
const char* const Layout = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QDialog" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <property name="OnShow" stdset="0"><string notr="true">FormShow</string></property>
  <widget class="QPushButton" name="Button1">
   <property name="geometry"><rect><x>0</x><y>0</y><width>80</width><height>24</height></rect></property>
   <property name="OnClick" stdset="0"><string notr="true">Button1Click</string></property>
  </widget>
  <widget class="QRadioButton" name="Radio1">
   <property name="geometry"><rect><x>0</x><y>30</y><width>80</width><height>20</height></rect></property>
   <property name="OnClick" stdset="0"><string notr="true">Radio1Click</string></property>
  </widget>
  <widget class="QRadioButton" name="Radio2">
   <property name="geometry"><rect><x>90</x><y>30</y><width>80</width><height>20</height></rect></property>
  </widget>
  <widget class="QCheckBox" name="Check1">
   <property name="geometry"><rect><x>0</x><y>60</y><width>80</width><height>20</height></rect></property>
   <property name="OnClick" stdset="0"><string notr="true">Check1Click</string></property>
  </widget>
  <widget class="QLineEdit" name="Edit1">
   <property name="geometry"><rect><x>0</x><y>90</y><width>80</width><height>20</height></rect></property>
   <property name="OnChange" stdset="0"><string notr="true">Edit1Change</string></property>
   <property name="OnKeyPress" stdset="0"><string notr="true">Edit1KeyPress</string></property>
   <property name="OnExit" stdset="0"><string notr="true">Edit1Exit</string></property>
  </widget>
  <widget class="QComboBox" name="Combo1">
   <property name="geometry"><rect><x>0</x><y>120</y><width>80</width><height>20</height></rect></property>
   <property name="OnChange" stdset="0"><string notr="true">Combo1Change</string></property>
   <item><property name="text"><string>one</string></property></item>
   <item><property name="text"><string>two</string></property></item>
  </widget>
  <widget class="TQRLabel" name="Label1">
   <property name="geometry"><rect><x>100</x><y>0</y><width>80</width><height>20</height></rect></property>
   <property name="OnPrint" stdset="0"><string notr="true">Label1Print</string></property>
  </widget>
 </widget>
</ui>
)";

} // namespace

// A form with the handlers the layout names, each counting its calls.
class TEventForm : public TForm {
    Q_OBJECT

public:
    using TForm::LoadLayout;
    // Counts by slot name. A handler that has not run has no entry, and value() then reads as 0.
    QMap<QString, int> Calls;
    QString Swallowed;

public slots:
    void FormShow() { ++Calls["FormShow"]; }
    void Button1Click() { ++Calls["Button1Click"]; }
    void Radio1Click() { ++Calls["Radio1Click"]; }
    void Check1Click() { ++Calls["Check1Click"]; }
    void Edit1Change() { ++Calls["Edit1Change"]; }
    // The key comes by reference, so writing a null QChar tells the sender to drop it. The call is
    // counted before that decision, so a dropped key still adds one.
    void Edit1KeyPress(QChar& Key)
    {
        ++Calls["Edit1KeyPress"];
        if (Key == QChar(13) || Key == u'x')
            Key = QChar();
    }
    void Edit1Exit() { ++Calls["Edit1Exit"]; }
    void Combo1Change() { ++Calls["Combo1Change"]; }
    // Value is rewritten in place: "Total" from Label1 becomes "Label1: Total", which shows that
    // both the sender and the changed text pass through the signal.
    void Label1Print(QObject* Sender, QString& Value)
    {
        ++Calls["Label1Print"];
        Value = Sender->objectName() + ": " + Value;
    }
};

// Each data row gets a form of its own: init writes the layout to a file and loads it, the test
// raises one event and reads the form's counters, and cleanup destroys the form.
class tst_Events : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TEventForm> FForm;

    // Uses one file name for all layouts, so a second call replaces the text of the first. The
    // QFile closes as it goes out of scope, which puts the text on disk before the caller loads
    // the path.
    QString Write(const QByteArray& layout)
    {
        const QString path = FDir.filePath("form.ui");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(layout);
        return path;
    }
    // Gives null when no child has both this name and this type. The rows dereference the result
    // at once, so their names and classes must match the layout.
    template <class T> T* Child(const char* name) const { return FForm->findChild<T*>(QLatin1String(name)); }

private slots:
    void init()
    {
        FForm = std::make_unique<TEventForm>();
        TFormLoader loader;
        FForm->LoadLayout(Write(Layout), loader);
    }
    void cleanup() { FForm.reset(); }

    void eventsReachTheirHandlers_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<int>("calls");
        // The action takes the fixture as an argument because Qt Test builds the rows before init
        // runs. No form exists at that moment, so widgets can be looked up only when the action is
        // called.
        QTest::addColumn<std::function<void(tst_Events&)>>("act");
        QTest::newRow("button clicked")
            << "Button1Click" << 1
            << std::function([](tst_Events& t) { t.Child<QPushButton>("Button1")->click(); });
        // Selecting Radio2 unchecks Radio1, which toggles it a second time. The expected count of
        // 1 shows that losing the selection is not a click.
        QTest::newRow("radio button selected, then another: its click once")
            << "Radio1Click" << 1 << std::function([](tst_Events& t) {
                   t.Child<QRadioButton>("Radio1")->setChecked(true);
                   t.Child<QRadioButton>("Radio2")->setChecked(true);
               });
        // Unlike the radio button, a check box raises its click in both directions, hence 2.
        QTest::newRow("check box ticked and cleared")
            << "Check1Click" << 2 << std::function([](tst_Events& t) {
                   t.Child<QCheckBox>("Check1")->setChecked(true);
                   t.Child<QCheckBox>("Check1")->setChecked(false);
               });
        QTest::newRow("edit's text changed")
            << "Edit1Change" << 1
            << std::function([](tst_Events& t) { t.Child<QLineEdit>("Edit1")->setText("new"); });
        // An index set by code must stay silent; the next row makes the same kind of change by
        // keyboard and expects one call.
        QTest::newRow("combo box: code's index raises nothing")
            << "Combo1Change" << 0
            << std::function([](tst_Events& t) { t.Child<QComboBox>("Combo1")->setCurrentIndex(1); });
        QTest::newRow("combo box: the user's pick")
            << "Combo1Change" << 1 << std::function([](tst_Events& t) {
                   QTest::keyClick(t.Child<QComboBox>("Combo1"), Qt::Key_Down);
               });
        // One call for each character typed. The text changes as well, so Edit1Change runs beside
        // it, and the final loop allows for that.
        QTest::newRow("key press") << "Edit1KeyPress" << 2 << std::function([](tst_Events& t) {
            QTest::keyClicks(t.Child<QLineEdit>("Edit1"), "ab");
        });
        QTest::newRow("exit to another control") << "Edit1Exit" << 1 << std::function([](tst_Events& t) {
            t.FForm->show();
            // Focus changes are delivered only in an active window. A failure here leaves the
            // lambda alone, not the test, and the count check then reports the missing exit.
            QVERIFY(QTest::qWaitForWindowActive(t.FForm.get()));
            t.Child<QLineEdit>("Edit1")->setFocus();
            t.Child<QComboBox>("Combo1")->setFocus(Qt::TabFocusReason);
        });
        QTest::newRow("shown") << "FormShow" << 1 << std::function([](tst_Events& t) { t.FForm->show(); });
        QTest::newRow("label printing") << "Label1Print" << 1 << std::function([](tst_Events& t) {
            auto* label = t.Child<TQRLabel>("Label1");
            QString text = "Total";
            // The signal is emitted by hand, without a print run. The new text can come back
            // through the reference only because the slot runs during the emit.
            emit label->OnPrint(label, text);
            QCOMPARE(text, QString("Label1: Total"));
        });
    }
    void eventsReachTheirHandlers()
    {
        QFETCH(QString, handler);
        QFETCH(int, calls);
        QFETCH(std::function<void(tst_Events&)>, act);
        act(*this);
        QCOMPARE(FForm->Calls.value(handler), calls);
        // No other handler may have run. FormShow and Edit1Change are excused, since showing the
        // form and typing raise them as side effects of some rows.
        for (auto it = FForm->Calls.cbegin(); it != FForm->Calls.cend(); ++it)
            QVERIFY2(
                it.key() == handler || it.key() == "FormShow" || it.key() == "Edit1Change" || it.value() == 0,
                qPrintable(it.key() + " ran too"));
    }

    // Three keys arrive and three calls are counted, but the handler nulls the 'x', so "axb"
    // leaves "ab" in the box.
    void aHandlerMayTakeTheKey()
    {
        auto* edit = Child<QLineEdit>("Edit1");
        QTest::keyClicks(edit, "axb");
        QCOMPARE(edit->text(), QString("ab"));
        QCOMPARE(FForm->Calls.value("Edit1KeyPress"), 3);
    }

    // Uses a second form, because the one from init is already wired. If nothing is thrown,
    // message stays empty and the check fails.
    void aHandlerTheFormLacksIsRefused()
    {
        TEventForm form;
        TFormLoader loader;
        const QString path = Write(QByteArray(Layout).replace("Button1Click", "NoSuchHandler"));
        QString message;
        try {
            form.LoadLayout(path, loader);
        } catch (const EFormError& error) {
            message = QString::fromUtf8(error.what());
        }
        // The message must lead with the file, then the widget and event, then the missing
        // handler; text after that is free.
        QVERIFY2(message.startsWith(path + ": Button1.OnClick: the form has no handler \"NoSuchHandler\""),
            qPrintable(message));
    }

    void anEventOfAnotherClassIsRefused()
    {
        TEventForm form;
        TFormLoader loader;
        // The handler's name is part of the search because Edit1 has an OnChange too. Combo1Change
        // exists on the form, so the refusal can only concern OnClick on a combo box.
        const QString path = Write(
            QByteArray(Layout).replace(R"(name="OnChange" stdset="0"><string notr="true">Combo1Change)",
                R"(name="OnClick" stdset="0"><string notr="true">Combo1Change)"));
        QVERIFY_THROWS_EXCEPTION(EFormError, form.LoadLayout(path, loader));
    }

    // What uic's code sets up, wired the same way.
    void aFormBuiltByCode()
    {
        TEventForm form;
        auto* button = new QPushButton(&form);
        button->setObjectName("Button1");
        button->setProperty("OnClick", QString("Button1Click"));
        QCOMPARE(ConnectEvents(form), QStringList());
        // A second call must not connect again: with a doubled connection the single click below
        // would count 2. An empty list means nothing was left unwired.
        QCOMPARE(ConnectEvents(form), QStringList());
        button->click();
        QCOMPARE(form.Calls.value("Button1Click"), 1);
    }
};

QTEST_MAIN(tst_Events)
#include "tst_events.moc"
