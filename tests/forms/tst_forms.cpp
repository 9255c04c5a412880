#include <Skewline/Skewline.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

namespace {

// DemoLabel as the main form stores it.
const char* const DemoLabelValues = R"(
    <property name="Left"><number>108</number></property>
    <property name="Top"><number>41</number></property>
    <property name="Width"><number>86</number></property>
    <property name="Height"><number>86</number></property>
    <property name="Frame.Color"><string>clBlack</string></property>
    <property name="Frame.DrawTop"><bool>false</bool></property>
    <property name="Frame.DrawBottom"><bool>false</bool></property>
    <property name="Frame.DrawLeft"><bool>false</bool></property>
    <property name="Frame.DrawRight"><bool>false</bool></property>
    <property name="Size.Values"><string>227.541666666667 285.75 108.479166666667 227.541666666667</string></property>
    <property name="Escapement"><number>%1</number></property>
    <property name="Alignment"><enum>Platform::%2</enum></property>
    <property name="AlignToBand"><bool>false</bool></property>
    <property name="Caption"><string>DemoSkewline</string></property>
    <property name="Color"><enum>Platform::clWhite</enum></property>
    <property name="Font.Color"><string>clWindowText</string></property>
    <property name="Font.Height"><number>-13</number></property>
    <property name="Font.Name"><string>Arial</string></property>
    <property name="Font.Style"><string></string></property>
    <property name="ParentFont"><bool>false</bool></property>
    <property name="Transparent"><bool>false</bool></property>
    <property name="FontSize"><number>10</number></property>
)";

QString Layout(const QString& components)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n <class>Form</class>\n"
                          " <widget class=\"TForm\" name=\"Form\">\n"
                          "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>300</width>"
                          "<height>200</height></rect></property>\n%1 </widget>\n</ui>\n")
        .arg(components);
}

QString Label(const QString& name, const QString& values)
{
    return QStringLiteral("  <widget class=\"TSkewline\" name=\"%1\">%2  </widget>\n").arg(name, values);
}

} // namespace

class tst_Forms : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    int FCount = 0;

    QString Write(const QString& text)
    {
        const QString path = FDir.filePath(QStringLiteral("form%1.ui").arg(++FCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a fixture");
        file.write(text.toUtf8());
        return path;
    }

    // Loads the layout into form; the error message, or empty.
    QString Load(const QString& path, TForm& form)
    {
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        try {
            loader.Load(path, &form);
        } catch (const EFormError& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

private slots:
    void demoLabelLoads()
    {
        TForm form;
        QCOMPARE(Load(Write(Layout(Label("DemoLabel", QString(DemoLabelValues).arg(45).arg("taLeftJustify")))), form),
            QString());
        auto* label = form.findChild<TSkewline*>("DemoLabel");
        QVERIFY(label);
        QCOMPARE(QRect(label->Left(), label->Top(), label->Width(), label->Height()), QRect(108, 41, 86, 86));
        QCOMPARE(label->Escapement(), qint16(45));
        QCOMPARE(label->Alignment(), taLeftJustify);
        QCOMPARE(label->Caption(), QString("DemoSkewline"));
        QCOMPARE(label->Color(), clWhite);
        QCOMPARE(label->Font()->Name(), QString("Arial"));
        QCOMPARE(label->Font()->Height(), -13);
        QCOMPARE(label->Font()->Size(), 10);
        QCOMPARE(label->Font()->Color(), clWindowText);
        QVERIFY(label->Font()->Style() == TFontStyles());
        QVERIFY(!label->ParentFont());
        QVERIFY(!label->Transparent());
        QVERIFY2(label->AutoSize(), "no stored AutoSize means True");
        QCOMPARE(double(label->SizeValue(TQRPrintable::szLeft)), 285.75);
        QVERIFY(!label->Frame().AnyDrawn());
    }

    void storedAlignmentAndAngle_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("escapement");
        QTest::addColumn<bool>("autoSize");
        QTest::newRow("right") << 45 << "taRightJustify" << 45 << false;
        QTest::newRow("center") << 45 << "taCenter" << 45 << false;
        QTest::newRow("405 reduced") << 405 << "taLeftJustify" << 45 << true;
        QTest::newRow("-90 reduced") << -90 << "taLeftJustify" << 270 << true;
    }
    void storedAlignmentAndAngle()
    {
        QFETCH(int, angle);
        QFETCH(QString, alignment);
        QFETCH(int, escapement);
        QFETCH(bool, autoSize);
        TForm form;
        QCOMPARE(Load(Write(Layout(Label("L", QString(DemoLabelValues).arg(angle).arg(alignment)))), form), QString());
        auto* label = form.findChild<TSkewline*>("L");
        QCOMPARE(int(label->Escapement()), escapement);
        QCOMPARE(label->AutoSize(), autoSize);
    }

    void saveThenLoadKeepsEveryValue()
    {
        TForm original;
        original.setObjectName("Form");
        auto* label = new TSkewline(&original);
        label->setObjectName("Saved");
        label->SetBounds(5, 6, 70, 80);
        label->SetEscapement(300);
        label->SetCaption("Round & trip");
        label->SetAlignment(taCenter);
        label->SetAlignToBand(false);
        label->SetColor(clYellow);
        label->Font()->SetName("Liberation Serif");
        label->Font()->SetSize(14);
        label->Font()->SetStyle(fsBold | fsItalic);
        label->Font()->SetColor(clNavy);
        label->SetTransparent(true);
        label->SetTag(7);
        label->Frame().SetDrawTop(true);

        const QByteArray saved = SaveLayout(original);
        TForm loaded;
        QCOMPARE(Load(Write(QString::fromUtf8(saved)), loaded), QString());
        auto* copy = loaded.findChild<TSkewline*>("Saved");
        QVERIFY(copy);
        QCOMPARE(QRect(copy->Left(), copy->Top(), copy->Width(), copy->Height()), QRect(5, 6, 70, 80));
        QCOMPARE(copy->Escapement(), qint16(300));
        QCOMPARE(copy->Caption(), QString("Round & trip"));
        QCOMPARE(copy->Alignment(), taCenter);
        QVERIFY(!copy->AutoSize());
        QCOMPARE(copy->Color(), clYellow);
        QVERIFY(copy->Font()->SameAs(*label->Font()));
        QVERIFY(!copy->ParentFont());
        QVERIFY(copy->Transparent());
        QCOMPARE(copy->Tag(), 7);
        QVERIFY(copy->Frame().DrawTop());
        QCOMPARE(SaveLayout(loaded), saved);
    }

    void storageRules()
    {
        TForm form;
        form.setObjectName("Form");
        auto* label = new TSkewline(&form);
        label->setObjectName("Plain");
        const QString text = QString::fromUtf8(SaveLayout(form));
        QVERIFY2(!text.contains("\"AutoSize\""), "AutoSize only when False");
        QVERIFY2(!text.contains("\"Caption\""), "Caption only when not empty");
        QVERIFY2(!text.contains("\"ParentFont\""), "ParentFont only when False");
        QVERIFY2(!text.contains("Font.Name"), "no font values while ParentFont is on");
        QVERIFY2(text.contains("\"Color\""), "white is stored: ParentColor is off and it is not clWindow");
        QVERIFY(text.contains("\"FontSize\""));
        // Published order, then the defined value; the bounds as Qt's tools read them.
        const QStringList order { "\"geometry\"", "\"Frame.Color\"", "\"Escapement\"", "\"Alignment\"",
            "\"AlignToBand\"", "\"Color\"", "\"Transparent\"", "\"FontSize\"" };
        qsizetype at = 0;
        for (const QString& name : order) {
            const qsizetype next = text.indexOf(name);
            QVERIFY2(next > at, qPrintable(name + " out of order"));
            at = next;
        }
        QVERIFY2(!text.contains("\"Left\""), "the geometry holds the bounds");
        QVERIFY2(!text.contains("Size.Values"), "whole pixels: the geometry says it all");
        QCOMPARE(text.count("stdset=\"0\""), text.count("<property ") - 1);
        QVERIFY(text.contains("<widget class=\"QDialog\" name=\"Form\">"));
        QVERIFY(QString(text).remove(QRegularExpression("\\s")).contains(
            "<customwidgets><customwidget><class>TSkewline</class><extends>QWidget</extends>"
            "<headerlocation=\"global\">Skewline/Skewline.h</header></customwidget></customwidgets>"));
        // A position between pixels is kept by the size values, after the geometry.
        label->SetSizeValue(TQRPrintable::szLeft, 10.5);
        const QString between = QString::fromUtf8(SaveLayout(form));
        QVERIFY(between.indexOf("Size.Values") > between.indexOf("Frame.Color"));
        QVERIFY(between.indexOf("Size.Values") < between.indexOf("\"Escapement\""));
        TForm loaded;
        QCOMPARE(Load(Write(between), loaded), QString());
        QCOMPARE(double(loaded.findChild<TSkewline*>("Plain")->SizeValue(TQRPrintable::szLeft)), 10.5);

        label->SetAutoSize(false);
        label->SetColor(clWindow);
        label->SetParentFont(false);
        const QString changed = QString::fromUtf8(SaveLayout(form));
        QVERIFY(changed.contains("\"AutoSize\""));
        QVERIFY(changed.contains("\"ParentFont\""));
        QVERIFY(changed.contains("Font.Name"));
        QVERIFY2(!changed.contains("\"Color\""), "clWindow is the default");
    }

    void refusedLayouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("malformed") << "<ui version=\"4.0\"><widget class=\"TForm\" name=\"F\">" << "malformed layout";
        QTest::newRow("foreign") << "<html><body/></html>" << "not a form layout";
        QTest::newRow("empty form") << "<ui version=\"4.0\"></ui>" << "holds no form";
        QTest::newRow("unknown class") << Layout("  <widget class=\"TNoSuchThing\" name=\"X\"/>\n")
                                       << "unknown class \"TNoSuchThing\"";
        QTest::newRow("unknown property")
            << Layout(Label("L", "<property name=\"Slant\"><number>3</number></property>")) << "unknown property \"Slant\"";
        QTest::newRow("unknown value") << Layout(Label("L", "<property name=\"Font.Colour\"><string>x</string></property>"))
                                       << "unknown property \"Font.Colour\"";
        QTest::newRow("unreadable value")
            << Layout(Label("L", "<property name=\"Font.Color\"><string>clPlaid</string></property>"))
            << "line 6: \"clPlaid\" is not a value Font.Color takes";
        QTest::newRow("unknown enumeration value")
            << Layout(Label("L", "<property name=\"Alignment\"><enum>Platform::taBogus</enum></property>"))
            << "line 6: \"Platform::taBogus\" is not one of the values of Alignment (taLeftJustify, taRightJustify, taCenter)";
        for (const char* number : { "nan", "inf", "1e308" }) {
            QTest::addRow("%s in Size.Values", number)
                << Layout(Label("L", QString("<property name=\"Size.Values\"><string>1 2 %1 4</string></property>").arg(number)))
                << QString("line 6: \"1 2 %1 4\" is not a value Size.Values takes").arg(number);
            QTest::addRow("%s in Page.Values", number)
                << Layout(QString("  <widget class=\"TQuickRep\" name=\"R\"><property name=\"Page.Values\">"
                                  "<string>100 2794 %1 2159 100 100 0</string></property></widget>\n")
                              .arg(number))
                << QString("line 6: \"100 2794 %1 2159 100 100 0\" is not a value Page.Values takes").arg(number);
        }
        QTest::newRow("angle past 16 bits")
            << Layout(Label("L", "<property name=\"Escapement\"><number>99999</number></property>"))
            << "line 6: 99999 does not fit Escapement";
        QTest::newRow("font past the largest")
            << Layout(Label("L", "<property name=\"FontSize\"><number>100000</number></property>"))
            << "line 6: \"100000\" is not a value FontSize takes";
        QString nested;
        for (int i = 0; i < 30000; ++i)
            nested += QString("<widget class=\"QWidget\" name=\"W%1\">").arg(i);
        for (int i = 0; i < 30000; ++i)
            nested += "</widget>";
        QTest::newRow("30,000 nested widgets") << Layout(nested) << "widgets nested deeper than 100";
        QString deep;
        for (int i = 0; i < 30000; ++i)
            deep += "<layout>";
        for (int i = 0; i < 30000; ++i)
            deep += "</layout>";
        QTest::newRow("30,000 nested elements") << Layout(deep) << "elements nested deeper than 400";
    }
    void refusedLayouts()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const QString path = Write(text);
        TForm form;
        const QString message = Load(path, form);
        QVERIFY2(message.startsWith(path + ": "), qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
    }

    void missingLayout()
    {
        TForm form;
        const QString message = Load(FDir.filePath("absent.ui"), form);
        QVERIFY2(message.contains("absent.ui: cannot be opened"), qPrintable(message));
    }
};

QTEST_MAIN(tst_Forms)
#include "tst_forms.moc"
