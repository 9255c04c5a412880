// SPDX-License-Identifier: MIT
#include <Skewline/Skewline.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/QRCrossTab.h>
#include <Skewline/SkewlineMemo.h>

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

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

// A form holding the components from line 6 on; after comes once the form ends.
QString Layout(const QString& components, const QString& after = QString())
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n <class>Form</class>\n"
                          " <widget class=\"TForm\" name=\"Form\">\n"
                          "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>300</width>"
                          "<height>200</height></rect></property>\n%1 </widget>\n%2</ui>\n")
        .arg(components, after);
}

QString Widget(const QString& className, const QString& values)
{
    return QStringLiteral("  <widget class=\"%1\" name=\"W\">%2</widget>\n").arg(className, values);
}

// The value goes in as markup, not as text: the caller gives the whole element, such as
// <number>5</number>, and escapes what XML needs escaped.
QString Property(const QString& name, const QString& value)
{
    return QStringLiteral("<property name=\"%1\">%2</property>").arg(name, value);
}

// The libraries mapped into this process whose names hold part.
QStringList MappedLibraries(const QString& part)
{
    // Each line of the maps file ends with the mapped file's path, which section(' ', -1) takes. A
    // library is mapped in several pieces, one line for each, so a path already found is skipped.
    // The match is case-sensitive and runs over the whole line.
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read /proc/self/maps");
    QStringList found;
    for (const QString& line : QString::fromUtf8(maps.readAll()).split(u'\n'))
        if (line.contains(part) && !found.contains(line.section(u' ', -1)))
            found.append(line.section(u' ', -1));
    return found;
}

QString Label(const QString& name, const QString& values)
{
    return QStringLiteral("  <widget class=\"TSkewline\" name=\"%1\">%2  </widget>\n").arg(name, values);
}


// Turns a value into a string that StoredState can compare and print. The order of the cases
// matters: pictures and lists are taken first, then whatever converts to a string, and the debug
// form is left for the rest.
QString Text(const QVariant& value)
{
    // A picture by its pixels: two loads of one file are the same picture, whatever their keys.
    if (value.typeId() == QMetaType::QPixmap) {
        // The size is part of the text beside the hash of the bytes, so a failure also shows
        // whether the picture changed its dimensions.
        const QImage image = value.value<QPixmap>().toImage();
        return QStringLiteral("pixmap %1x%2 %3")
            .arg(image.width())
            .arg(image.height())
            .arg(qHash(QByteArrayView(image.constBits(), image.sizeInBytes())));
    }
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u'|');
    // A string is returned even when null, while another type counts as convertible only if the
    // conversion gives a non-null string. Otherwise it falls through to the debug form, so that a
    // failed conversion does not make two different values look equal.
    if (value.typeId() == QMetaType::QString || (value.canConvert<QString>() && !value.toString().isNull()))
        return value.toString();
    QString text;
    // Rectangles, size policies and the like have no string form, so Qt's debug output stands in
    // for one. The QDebug is a temporary: it is destroyed at the end of this statement and has
    // then written all of its output to text.
    QDebug(&text).nospace() << value;
    return text;
}

// Every value a layout can hold for each named widget of form, the form too, under the widget's
// path and the value's name: each stored, writable property, each dynamic one (a handler's name),
// each value our controls keep beside their properties (Font.Height, Page.Values, FontSize, ...),
// a label's buddy, a combo box's items, and the form's focus order.
QMap<QString, QString> StoredState(const QWidget& form)
{
    // Keys look like "Form/Saved:Caption": object names joined by '/', then ':' and the value's
    // name. insert() replaces an equal key, so siblings are told apart only by having different
    // names.
    QMap<QString, QString> state;
    // A std::function rather than auto, because the lambda calls itself for the children and needs
    // a name it can capture by reference.
    const std::function<void(const QWidget&, const QString&)> note = [&](const QWidget& widget, const QString& path) {
        const QMetaObject* meta = widget.metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Properties that are read-only or marked as not stored are left out: a layout does
            // not carry them, so a difference there would say nothing about saving and loading.
            if (property.isWritable() && property.isStored())
                state.insert(path + u':' + QLatin1String(property.name()), Text(property.read(&widget)));
        }
        for (const QByteArray& name : widget.dynamicPropertyNames())
            if (name != PictureFilesProperty) // the loader's note of where its pictures came from
                state.insert(path + u':' + QString::fromLatin1(name), Text(widget.property(name.constData())));
        // StoredValues lists what a control keeps without a Qt property, so the loop over the
        // meta-object above does not see it. An entry without a Get function cannot be read and is
        // passed over.
        if (const auto* control = qobject_cast<const TCustomControl*>(&widget))
            for (const TStoredValue& stored : control->StoredValues())
                if (stored.Get)
                    state.insert(path + u':' + QLatin1String(stored.Name), Text(stored.Get(*control)));
        // The buddy is noted by name, since the two forms hold different objects. A label without
        // one still gets an entry, with an empty string, so gaining or losing a buddy shows up as
        // a changed value.
        if (const auto* label = qobject_cast<const QLabel*>(&widget))
            state.insert(path + QStringLiteral(":buddy"), label->buddy() ? label->buddy()->objectName() : QString());
        if (const auto* box = qobject_cast<const QComboBox*>(&widget))
            for (int i = 0; i < box->count(); ++i)
                state.insert(path + QStringLiteral(":item %1").arg(i), box->itemText(i));
        // Widgets without a name, and those Qt makes for its own use with names starting "qt_",
        // are skipped together with everything below them. They have no stable path by which the
        // two forms could be matched.
        for (const QObject* child : widget.children())
            if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->objectName().isEmpty()
                && !w->objectName().startsWith(QLatin1String("qt_")))
                note(*w, path + u'/' + w->objectName());
    };
    note(form, form.objectName());
    QStringList order;
    // The focus chain is a ring, so the walk ends when it comes back to form. Only named widgets
    // that take focus by Tab count, which makes the text the order a user steps through.
    for (const QWidget* w = form.nextInFocusChain(); w && w != &form; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
            order.append(w->objectName());
    state.insert(form.objectName() + QStringLiteral(":focus order"), order.join(u' '));
    return state;
}

// What a layout shows: its report's first page as the PNG pages are written, or else the form.
QImage Shown(TForm& form, const QString& folder)
{
    // A report anywhere below the form wins over the form itself. This changes the report (its
    // data folder, and perhaps its database name, SQL and data set), so take whatever must be
    // compared or saved from the form before calling it.
    if (auto* report = form.findChild<TQuickRep*>()) {
        report->SetDataFolder(folder);
        // A benchmark's layout names a database that the benchmark makes when it runs: its pages
        // are printed over one record holding each field its controls and groups name.
        QStandardItemModel records;
        // An empty database name means the report needs none, and an existing file is used as it
        // is. Only a named but absent database is replaced by the made-up record.
        if (!report->DatabaseName().isEmpty() && !QFileInfo::exists(QDir(folder).filePath(report->DatabaseName()))) {
            // Name and query are cleared before the model is set further down, so that the report
            // no longer refers to the absent database.
            report->SetDatabaseName(QString());
            report->SetSQL(QString());
            QList<QStandardItem*> record;
            // property() gives an invalid variant for a widget without that property, which
            // becomes an empty string and so adds no field. All five names can therefore be asked
            // of every widget.
            for (const QWidget* widget : form.findChildren<QWidget*>())
                for (const char* name : { "DataField", "Expression", "RowFields", "ColumnFields", "ValueField" })
                    // A cross-tab names several, comma-separated.
                    for (const QString& part : widget->property(name).toString().split(u',', Qt::SkipEmptyParts))
                        if (const QString field = part.trimmed(); !field.isEmpty()) {
                            // record.size() is still the index of the new column here, because the
                            // item is appended afterwards. For "A, B" on a fresh record, A heads
                            // column 0 with the value "1" and B heads column 1 with "2". Each
                            // field has a value of its own, so fields swapped between controls
                            // would print differently.
                            records.setHorizontalHeaderItem(int(record.size()), new QStandardItem(field));
                            record.append(new QStandardItem(QString::number(record.size() + 1)));
                        }
            records.appendRow(record);
            report->SetDataSet(&records);
        }
        // The page is written to a folder that goes away on return. The image is read from the
        // file while building the return value, before the folder is removed.
        QTemporaryDir dir;
        try {
            const TOutputResult written = WriteReport(*report, { dir.filePath("page.png"), TOutputFormat::Png, 96, {}, {}, {} });
            // A report that writes no file gives a null image, as does the failure below. The
            // caller tests for null first, since two null images would compare as equal.
            return written.Files == 0 ? QImage() : QImage(written.FirstFile);
        } catch (const std::exception& error) {
            // The reason goes to the test log, because the null image returned next cannot carry
            // it.
            qWarning("%s", error.what());
            return {};
        }
    }
    return form.grab().toImage();
}

} // namespace

// Most tests write a layout into FDir, load it into a fresh TForm and compare either the form's
// values or the error message. FDir lasts as long as the test object, so files made for one data
// row are still there for the next. A slot ending in _data fills the table for the test of the
// same name, which then runs once for each row.
class tst_Forms : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Counts the layouts written by both Write and WriteInFolder. It is raised before use, so the
    // first is form1.ui, and no two layouts share a number or overwrite each other.
    int FCount = 0;

    // The QFile closes when it goes out of scope on return, so the text is on disk before a loader
    // opens the path. The path comes back because messages begin with it.
    QString Write(const QString& text)
    {
        const QString path = FDir.filePath(QStringLiteral("form%1.ui").arg(++FCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a fixture");
        file.write(text.toUtf8());
        return path;
    }

    // A layout in its own folder, FDir/layouts, beside files outside it.
    QString WriteInFolder(const QString& text)
    {
        // mkpath succeeds when the folders are already there, so this can run for each row.
        QDir(FDir.path()).mkpath("layouts/sub");
        const QString path = FDir.filePath(QStringLiteral("layouts/form%1.ui").arg(++FCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a fixture");
        file.write(text.toUtf8());
        return path;
    }

    // Loads the layout into form; the error message, or empty.
    QString Load(const QString& path, TForm& form)
    {
        // A new loader each time, so that no class registered by one test is known in another.
        // Only TSkewline is added here; tests that need further classes, or none, make their own
        // loader.
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        try {
            loader.Load(path, &form);
        } catch (const EFormError& error) {
            // Only EFormError counts as a refused layout. Any other exception passes through, so
            // it cannot be mistaken for an expected message. The text is read as UTF-8, which the
            // "×" in one expected message needs.
            return QString::fromUtf8(error.what());
        }
        return {};
    }

private slots:
    void demoLabelLoads()
    {
        TForm form;
        // The first arg() fills %1, the angle, and the second fills the %2 that is left, the
        // alignment. The order of the calls therefore decides which is which.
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
        // The layout stores the font size twice, as Font.Height -13 and as FontSize 10, and both
        // must read back as stored. They agree: 13 pixels at 96 to the inch are 9.75 points, which
        // rounds to 10.
        QCOMPARE(label->Font()->Size(), 10);
        QCOMPARE(label->Font()->Color(), clWindowText);
        QVERIFY(label->Font()->Style() == TFontStyles());
        QVERIFY(!label->ParentFont());
        QVERIFY(!label->Transparent());
        QVERIFY2(label->AutoSize(), "no stored AutoSize means True");
        // szLeft is the second of the four Size.Values, and is kept in tenths of a millimetre: 108
        // pixels at 96 to the inch are 28.575 mm, so 285.75. The other three work out the same way
        // from the height (86), the top (41) and the width (86), in that order.
        QCOMPARE(double(label->SizeValue(TQRPrintable::szLeft)), 285.75);
        QVERIFY(!label->Frame().AnyDrawn());
    }

    void storedAlignmentAndAngle_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("escapement");
        QTest::addColumn<bool>("autoSize");
        // The layout stores no AutoSize in any of these rows. The expected value follows from the
        // alignment alone: off for right and centre, on for left.
        QTest::newRow("right") << 45 << "taRightJustify" << 45 << false;
        QTest::newRow("center") << 45 << "taCenter" << 45 << false;
        // Angles are brought into one turn: 405 - 360 = 45, and in the next row -90 + 360 = 270.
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
        // The saved bytes carry the form's name, so it is set here for the comparison of bytes at
        // the end to mean something.
        original.setObjectName("Form");
        auto* label = new TSkewline(&original);
        label->setObjectName("Saved");
        label->SetBounds(5, 6, 70, 80);
        label->SetEscapement(300);
        // The ampersand has to be escaped in the saved XML and read back as one character.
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
        // AutoSize was not set on the original. The centred alignment turned it off, and the copy
        // must end up the same.
        QVERIFY(!copy->AutoSize());
        QCOMPARE(copy->Color(), clYellow);
        QVERIFY(copy->Font()->SameAs(*label->Font()));
        QVERIFY(!copy->ParentFont());
        QVERIFY(copy->Transparent());
        QCOMPARE(copy->Tag(), 7);
        QVERIFY(copy->Frame().DrawTop());
        // Saving the copy must give the same bytes. This also covers what is not checked one by
        // one above, such as AlignToBand, and it holds only while the saver writes in a fixed
        // order.
        QCOMPARE(SaveLayout(loaded), saved);
    }


    // Every layout of the tree, loaded, saved and loaded again, holds every value it held, and
    // shows the same page (or form).
    void everyLayoutRoundTrips_data()
    {
        QTest::addColumn<QString>("path");
        // The build passes the layouts as one string with '|' between the paths. Paths are
        // compared whole, so they must be spelled as QDir::filePath spells them for the check that
        // follows.
        const QStringList paths = QString(SKEWLINE_LAYOUTS).split(u'|', Qt::SkipEmptyParts);
        QVERIFY2(paths.contains(QDir(SKEWLINE_SOURCE_DIR).filePath("demo/resources/Rpdemo.ui")),
            "the build finds the tree's layouts");
        for (const QString& path : paths)
            QTest::newRow(qPrintable(QDir(SKEWLINE_SOURCE_DIR).relativeFilePath(path))) << path;
    }
    void everyLayoutRoundTrips()
    {
        QFETCH(QString, path);
        // Pins the time for programs that follow this convention, so that a date on a page cannot
        // make the two renderings differ. The guard below unsets it on every way out, including a
        // failed check, which returns from the middle of the test.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
        // A layout's database is made by the build, in the build's copy of the layout's folder.
        const QString relative = QDir(SKEWLINE_SOURCE_DIR).relativeFilePath(QFileInfo(path).absolutePath());
        // For demo/resources/Rpdemo.ui this is demo/resources under the build folder. If the build
        // made no such folder, the data is looked for beside the layout itself.
        const QString built = QDir(SKEWLINE_BINARY_DIR).filePath(relative);
        const QString data = QFileInfo::exists(built) ? built : QFileInfo(path).absolutePath();
        // The helper Load would not do here: the tree's layouts also use TSkewlineMemo and
        // TQRCrossTab, and their root may be of any class.
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        loader.RegisterClass<TSkewlineMemo>();
        loader.RegisterClass<TQRCrossTab>();
        TForm original;
        loader.Load(path, &original, TFormLoader::TRoot::AnyClass);
        // Saved before Shown has touched the report, so the bytes hold the layout's own database
        // name and SQL and not the replacements.
        const QByteArray saved = SaveLayout(original);
        TForm copy;
        try {
            // The source folder is passed along because bytes alone have no folder, and the saved
            // layout may name pictures relative to the place the original came from.
            loader.LoadData(saved, "saved", &copy, TFormLoader::TRoot::AnyClass, QFileInfo(path).absolutePath());
        } catch (const EFormError& error) {
            QFAIL(qPrintable(QString::fromUtf8(error.what()) + u'\n' + QString::fromUtf8(saved)));
        }
        // Both states are taken before either form is drawn, since Shown changes properties that
        // StoredState records.
        const QMap<QString, QString> before = StoredState(original);
        const QMap<QString, QString> after = StoredState(copy);
        QStringList lost;
        // This pass finds values that changed or vanished, the next one those that appeared only
        // after saving. Both are needed, as neither map has to contain all the keys of the other.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.value(it.key(), QStringLiteral("(none)")) != it.value())
                lost.append(QStringLiteral("%1 = %2, saved and loaded: %3")
                                .arg(it.key(), it.value(), after.value(it.key(), QStringLiteral("(none)"))));
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                lost.append(QStringLiteral("%1 = %2 only after saving").arg(it.key(), it.value()));
        // Every difference is logged before the verdict, because the check that follows ends the
        // test at the first failure and gives only the count.
        for (const QString& line : std::as_const(lost))
            qWarning("%s", qPrintable(line));
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 values not kept").arg(lost.size()).arg(before.size())));
        // The check for null must come before the comparison: if both forms failed to render,
        // their two null images would be equal and the test would pass.
        const QImage shown = Shown(original, data);
        QVERIFY2(!shown.isNull(), "the layout shows something");
        QVERIFY2(Shown(copy, data) == shown, "the saved layout shows what the layout showed");
    }

    void storageRules()
    {
        TForm form;
        form.setObjectName("Form");
        auto* label = new TSkewline(&form);
        label->setObjectName("Plain");
        // The label here is left at its defaults, so this text shows what is written for an
        // untouched control. The second half changes three of those defaults and expects the
        // opposite.
        const QString text = QString::fromUtf8(SaveLayout(form));
        QVERIFY2(!text.contains("\"AutoSize\""), "AutoSize only when False");
        QVERIFY2(!text.contains("\"Caption\""), "Caption only when not empty");
        QVERIFY2(!text.contains("\"ParentFont\""), "ParentFont only when False");
        QVERIFY2(!text.contains("Font.Name"), "no font values while ParentFont is on");
        // The quotes are part of the search: without the opening one, "Frame.Color" would match as
        // well.
        QVERIFY2(text.contains("\"Color\""), "white is stored: ParentColor is off and it is not clWindow");
        QVERIFY(text.contains("\"FontSize\""));
        // Published order, then the defined value; the bounds as Qt's tools read them.
        const QStringList order { "\"geometry\"", "\"Frame.Color\"", "\"Escapement\"", "\"Alignment\"",
            "\"AlignToBand\"", "\"Color\"", "\"Transparent\"", "\"FontSize\"" };
        qsizetype at = 0;
        for (const QString& name : order) {
            const qsizetype next = text.indexOf(name);
            // A name that is absent gives -1, which is never past the one before, so this fails
            // for missing names as well as for misplaced ones.
            QVERIFY2(next > at, qPrintable(name + " out of order"));
            at = next;
        }
        QVERIFY2(!text.contains("\"Left\""), "the geometry holds the bounds");
        QVERIFY2(!text.contains("Size.Values"), "whole pixels: the geometry says it all");
        // Ours are set by name; the form's and the label's bounds are Qt's own geometry.
        QCOMPARE(text.count("stdset=\"0\""), text.count("<property ") - text.count("name=\"geometry\""));
        // One geometry for the form and one for the label. The count above relies on it: each
        // property except these two carries stdset="0".
        QCOMPARE(text.count("name=\"geometry\""), 2);
        QVERIFY(text.contains("<widget class=\"QDialog\" name=\"Form\">"));
        // All white space is removed from the text first, so the indentation does not matter. That
        // is also why the expected string reads "headerlocation" without a space.
        QVERIFY(QString(text).remove(QRegularExpression("\\s")).contains(
            "<customwidgets><customwidget><class>TSkewline</class><extends>QWidget</extends>"
            "<headerlocation=\"global\">Skewline/Skewline.h</header></customwidget></customwidgets>"));
        // A position between pixels is kept by the size values, after the geometry.
        label->SetSizeValue(TQRPrintable::szLeft, 10.5);
        // 10.5 tenths of a millimetre is about 4 pixels but not exactly, so whole-pixel geometry
        // would lose it. Size.Values must now be written, in its published place between
        // Frame.Color and Escapement, and come back as 10.5.
        const QString between = QString::fromUtf8(SaveLayout(form));
        QVERIFY(between.indexOf("Size.Values") > between.indexOf("Frame.Color"));
        QVERIFY(between.indexOf("Size.Values") < between.indexOf("\"Escapement\""));
        TForm loaded;
        QCOMPARE(Load(Write(between), loaded), QString());
        QCOMPARE(double(loaded.findChild<TSkewline*>("Plain")->SizeValue(TQRPrintable::szLeft)), 10.5);

        label->SetAutoSize(false);
        label->SetColor(clWindow);
        label->SetParentFont(false);
        // The same label is saved again with the defaults turned round. Turning ParentFont off
        // also brings in the font values, which were left out of the first text.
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
        QTest::newRow("a DOCTYPE with entities")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE ui [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n<ui version=\"4.0\">&x;</ui>"
            << "line 2: a layout with a DOCTYPE is refused";
        QTest::newRow("an entity not declared") << "<ui version=\"4.0\">&x;</ui>" << "malformed layout";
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
        // A plain conversion to double accepts all three: "nan" and "inf" are read as such, and
        // 1e308 is finite but far too large for a length. A check that only asks whether the text
        // is a number would let them in.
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
        // The range is checked before the angle is reduced to one turn, although 405 is accepted
        // elsewhere. Cut to 16 bits, 99999 would become -31073, which is 247 degrees and not the
        // 279 that 99999 stands for.
        QTest::newRow("angle past 16 bits")
            << Layout(Label("L", "<property name=\"Escapement\"><number>99999</number></property>"))
            << "line 6: 99999 does not fit Escapement";
        QTest::newRow("font past the largest")
            << Layout(Label("L", "<property name=\"FontSize\"><number>100000</number></property>"))
            << "line 6: \"100000\" is not a value FontSize takes";
        // Each widget has its own name and a known class, so the depth is the only thing wrong. A
        // reader that calls itself for each level could run out of stack here; the limit of 100
        // has to stop it long before.
        QString nested;
        for (int i = 0; i < 30000; ++i)
            nested += QString("<widget class=\"QWidget\" name=\"W%1\">").arg(i);
        for (int i = 0; i < 30000; ++i)
            nested += "</widget>";
        QTest::newRow("30,000 nested widgets") << Layout(nested) << "widgets nested deeper than 100";
        // These layouts have no class and hold nothing, yet the expected message is about depth,
        // so the nesting has to be judged before what the elements mean.
        QString deep;
        for (int i = 0; i < 30000; ++i)
            deep += "<layout>";
        for (int i = 0; i < 30000; ++i)
            deep += "</layout>";
        QTest::newRow("30,000 nested elements") << Layout(deep) << "elements nested deeper than 400";
        // Values holding '>' and the other quote do not end the count; a comment's text is no element.
        QString crowded = "<!-- a=1 b=2 -->\n  <widget class=\"QWidget\" name=\"W\"\n";
        for (int i = 0; i < 100000; ++i)
            crowded += QString(" a%1 = '>\"'").arg(i);
        QTest::newRow("100,000 attributes") << Layout(crowded + "/>") << "line 7: an element with more than 64 attributes";
    }
    void refusedLayouts()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const QString path = Write(text);
        TForm form;
        const QString message = Load(path, form);
        // Every message starts with the path of the layout. The problem itself may stand anywhere
        // after it, since only some rows give a line.
        QVERIFY2(message.startsWith(path + ": "), qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
    }

    // Classes that nobody here makes are refused by name and line, whoever offers them: Debian's
    // Designer package has a plugin that makes QQuickWidget, whose source would run QML and load the
    // plugin a qmldir names. Nothing of Qt Quick is loaded.
    void foreignClassesRefused_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("values");
        QTest::newRow("QQuickWidget") << "QQuickWidget" << Property("source", "<url><string>quick.qml</string></url>");
        QTest::newRow("a Qt widget our layouts do not use") << "QTextBrowser" << Property("source", "<url><string>x.html</string></url>");
        QTest::newRow("a class of ours not registered") << "TSkewline" << QString();
    }
    void foreignClassesRefused()
    {
        QFETCH(QString, className);
        QFETCH(QString, values);
        // Without the plugin on the machine the class could not be made in any case, and the test
        // would pass without showing anything. A missing plugin is therefore a failure.
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/designer/libqquickwidget.so";
        QVERIFY2(QFileInfo::exists(plugin), qPrintable(plugin + " is missing: the set-up installs designer-qt6"));
        QDir(FDir.path()).mkpath("layouts");
        // These files give the QQuickWidget row something real to load: a QML file beside the
        // layout, and a qmldir that names a plugin for the module it imports.
        for (const auto& [name, text] : { std::pair { "quick.qml", "import Evil 1.0\nItem {}\n" },
                 std::pair { "qmldir", "module Evil\nplugin evil\n" } }) {
            QFile file(FDir.filePath(QString("layouts/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // The layout also declares the class as a custom widget based on QWidget. That claim must
        // not help: making a plain QWidget in its place would be wrong too, and the check for no
        // child widgets would catch it.
        const QString path = WriteInFolder(Layout(Widget(className, values),
            QString(" <customwidgets><customwidget><class>%1</class><extends>QWidget</extends>"
                    "<header location=\"global\">%1</header></customwidget></customwidgets>\n")
                .arg(className)));
        TFormLoader loader; // without TSkewline
        TForm form;
        QString message;
        try {
            loader.Load(path, &form);
        } catch (const EFormError& error) {
            message = QString::fromUtf8(error.what());
        }
        QVERIFY2(message.startsWith(QString("%1: line 6: unknown class \"%2\"").arg(path, className)), qPrintable(message));
        QVERIFY(form.findChildren<QWidget*>().isEmpty());
        // A refusal could still come after a library was loaded, so the process itself is asked.
        // Mappings belong to the whole process, so a test that ran earlier and loaded such a
        // library would make this fail as well.
        QCOMPARE(MappedLibraries("Quick"), QStringList());
        QCOMPARE(MappedLibraries("Qml"), QStringList());
        QCOMPARE(MappedLibraries("/designer/"), QStringList());
    }

    // Pictures and icons come only from the program's resources or the layout's folder and below,
    // and only regular files of a bounded size; anything else refuses the whole layout, with the
    // name and the reason.
    void namedFiles_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem"); // empty: the picture is shown
        const auto pixmap = [](const QString& name) { return Property("pixmap", "<pixmap>" + name + "</pixmap>"); };
        QTest::newRow("in the folder") << "QLabel" << pixmap("pic.png") << "";
        QTest::newRow("below the folder") << "QLabel" << pixmap("sub/pic.png") << "";
        // FDir already exists when the table is filled, so its path can be used here. The files
        // are not made until namedFiles runs.
        QTest::newRow("by its whole name") << "QLabel" << pixmap(FDir.filePath("layouts/pic.png")) << "";
        QTest::newRow("a link inside the folder") << "QLabel" << pixmap("inside.png") << "";
        QTest::newRow("an icon in the folder")
            << "QPushButton" << Property("icon", "<iconset><normaloff>pic.png</normaloff></iconset>") << "";
        // Opening a FIFO to read waits until something writes to it, so the kind of file has to be
        // found out before opening. Otherwise this row would hang instead of failing.
        QTest::newRow("a FIFO") << "QLabel" << pixmap("fifo.png") << "\"fifo.png\": not a regular file";
        QTest::newRow("/etc/passwd") << "QLabel" << pixmap("/etc/passwd") << "\"/etc/passwd\": outside the layout's folder";
        QTest::newRow("/dev/zero") << "QLabel" << pixmap("/dev/zero") << "\"/dev/zero\": outside the layout's folder";
        QTest::newRow("../x.png") << "QLabel" << pixmap("../x.png") << "\"../x.png\": outside the layout's folder";
        QTest::newRow("a link leaving the folder")
            << "QLabel" << pixmap("leaving.png") << "\"leaving.png\": outside the layout's folder";
        QTest::newRow("a folder") << "QLabel" << pixmap("sub") << "\"sub\": not a regular file";
        QTest::newRow("missing") << "QLabel" << pixmap("absent.png") << "\"absent.png\": no such file";
        QTest::newRow("past the size limit")
            << "QLabel" << pixmap("big.png")
            << QString("\"big.png\": %1 bytes, larger than a named file may be").arg(FormLimits::FileBytes + 1);
        QTest::newRow("not a picture") << "QLabel" << pixmap("text.png") << "\"text.png\": not a picture this program reads";
        // At one bit a pixel, 5000 × 4000 is only 2.5 million bytes even before PNG packs it,
        // while the pixel count is 20 million. The row is about the pixels and not the file's
        // size.
        QTest::newRow("a picture past the pixel limit")
            << "QLabel" << pixmap("huge.png") << "\"huge.png\": 5000 × 4000 pixels, more than a picture may hold";
        QTest::newRow("a missing resource") << "QLabel" << pixmap(":/absent.png") << "\":/absent.png\": no such resource";
        // The first picture is fine and only the one for the disabled state is outside, so every
        // state of an icon has to be checked and not just the first.
        QTest::newRow("an icon outside")
            << "QPushButton" << Property("icon", "<iconset><normaloff>pic.png</normaloff><disabledoff>/etc/passwd</disabledoff></iconset>")
            << "\"/etc/passwd\": outside the layout's folder";
        QTest::newRow("an icon in the old form")
            << "QPushButton" << Property("icon", "<iconset>../x.png</iconset>") << "\"../x.png\": outside the layout's folder";
        QTest::newRow("an icon of the system's theme")
            << "QPushButton" << Property("icon", "<iconset theme=\"document-open\"/>") << "icon \"document-open\" of the system's theme";
        QTest::newRow("a style sheet's picture")
            << "QLabel" << Property("styleSheet", "<string>QLabel { background-image: url(/etc/passwd) }</string>")
            << "url(/etc/passwd) names a file outside the program's resources";
        // In a style sheet, \72 is the letter r by its hexadecimal code, and the space after it
        // ends the code, so this reads as url(...). A search for the plain text "url(" would miss
        // it.
        QTest::newRow("a style sheet's picture, escaped")
            << "QLabel" << Property("styleSheet", "<string>QLabel { image: u\\72 l(/etc/passwd) }</string>")
            << "url(/etc/passwd) names a file outside the program's resources";
        // Three layers are undone in turn: XML turns &amp;#92; into &#92;, rich text turns that
        // into a backslash, and the style sheet reads \72 as r. What remains is url(fifo.png).
        QTest::newRow("a style sheet's picture, escaped in rich text")
            << "QLabel"
            << Property("text", "<string>&lt;p style=\"background-image: u&amp;#92;72l(fifo.png)\"&gt;x&lt;/p&gt;</string>")
            << "url(fifo.png) names a file outside the program's resources";
        QTest::newRow("a rich text's picture")
            << "QLabel" << Property("text", "<string>&lt;img src=\"fifo.png\"&gt;</string>")
            << "a text that names a picture or style sheet";
        QTest::newRow("a rich text's style sheet")
            << "QLabel" << Property("toolTip", "<string>&lt;html&gt;&lt;link rel=stylesheet href=\"/etc/passwd\"&gt;</string>")
            << "a text that names a picture or style sheet";
    }
    void namedFiles()
    {
        QFETCH(QString, className);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        const QDir dir(FDir.path());
        dir.mkpath("layouts/sub");
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The folder is shared by all rows, so pictures made by an earlier row are kept and not
        // written again.
        for (const char* name : { "layouts/pic.png", "layouts/sub/pic.png", "x.png" })
            if (!QFile::exists(dir.filePath(name)))
                QVERIFY(picture.save(dir.filePath(name)));
        if (!QFile::exists(dir.filePath("layouts/huge.png")))
            QVERIFY(QImage(5000, 4000, QImage::Format_Mono).save(dir.filePath("layouts/huge.png")));
        // From the second row on the links and the FIFO already exist and making them fails. The
        // results are ignored for that reason.
        QFile::link(dir.filePath("layouts/pic.png"), dir.filePath("layouts/inside.png"));
        QFile::link(dir.filePath("x.png"), dir.filePath("layouts/leaving.png"));
        ::mkfifo(QFile::encodeName(dir.filePath("layouts/fifo.png")).constData(), 0600);
        QFile text(dir.filePath("layouts/text.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("root:x:0:0::/root:/bin/sh\n");
        text.close();
        QFile big(dir.filePath("layouts/big.png"));
        // resize sets the length without writing the bytes, so a file one byte past the limit
        // costs almost nothing to make.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(FormLimits::FileBytes + 1));
        big.close();

        const QString path = WriteInFolder(Layout(Widget(className, value)));
        TForm form;
        const QString message = Load(path, form);
        if (!problem.isEmpty()) {
            QVERIFY2(message.startsWith(path + ": line 6: " + problem), qPrintable(message));
            // A refused layout must leave the form as it was, with no widget made before the fault
            // was found.
            QVERIFY(form.findChildren<QWidget*>().isEmpty());
            return;
        }
        QCOMPARE(message, QString());
        // Images are equal only if their formats are too, and a loaded picture need not come back
        // as RGB32, so it is converted first. The icon is asked for at 7 × 5, the picture's own
        // size, to avoid scaling.
        if (auto* label = form.findChild<QLabel*>("W"))
            QCOMPARE(label->pixmap().toImage().convertToFormat(QImage::Format_RGB32), picture);
        else
            QCOMPARE(form.findChild<QPushButton*>("W")->icon().pixmap(QSize(7, 5)).toImage().convertToFormat(QImage::Format_RGB32),
                picture);
    }

    // A layout given as bytes has no folder: it names only the program's resources.
    void bytesNameNoFiles()
    {
        TFormLoader loader;
        TForm form;
        try {
            // The second argument takes the place of the path at the start of messages. No folder
            // is given, unlike in everyLayoutRoundTrips, and so even a plain file name is refused.
            loader.LoadData(Layout(Widget("QLabel", Property("pixmap", "<pixmap>pic.png</pixmap>"))).toUtf8(), "bytes", &form);
            QFAIL("loaded");
        } catch (const EFormError& error) {
            QVERIFY2(QString(error.what()).startsWith("bytes: line 6: \"pic.png\": a layout that is not read from a folder"), error.what());
        }
    }

    // Refused from what the file system says, before anything is read: a read would take the
    // whole file in, or never end.
    void filesRefusedBeforeReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size"); // of a sparse file; 0: the file is named as it is
        QTest::addColumn<QString>("problem");
        QTest::newRow("one byte past the limit") << "big.ui" << FormLimits::LayoutBytes + 1
                                                  << QString("%1 bytes: larger than a layout may be (%2 bytes)")
                                                         .arg(FormLimits::LayoutBytes + 1)
                                                         .arg(FormLimits::LayoutBytes);
        // The cast comes before the shift, because 64 << 30 does not fit an int. The file is
        // sparse and takes up almost no room on disk.
        QTest::newRow("64 GiB") << "huge.ui" << (qint64(64) << 30) << "bytes: larger than a layout may be";
        QTest::newRow("a FIFO") << "fifo.ui" << qint64(0) << "not a regular file";
        QTest::newRow("/dev/zero") << "/dev/zero" << qint64(0) << "not a regular file";
        QTest::newRow("a folder") << "." << qint64(0) << "not a regular file";
    }
    void filesRefusedBeforeReading()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, problem);
        // absoluteFilePath leaves a name that is already absolute alone, so /dev/zero stays as it
        // is, while "." becomes the temporary folder.
        const QString path = QDir(FDir.path()).absoluteFilePath(name);
        if (size > 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        } else if (name == "fifo.ui") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        TForm form;
        const QString message = Load(path, form);
        QVERIFY2(message.startsWith(path + ": ") && message.contains(problem), qPrintable(message));
    }

    // Values a loader could take in silence are refused with their lines: numbers that are not one
    // of an enumeration's values, values of another type, numbers past what Qt reads.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("components");
        QTest::addColumn<QString>("problem");
        const auto band = [](const QString& values) {
            return QString("  <widget class=\"TQuickRep\" name=\"R\">\n   <widget class=\"TQRBand\" name=\"B\">%1</widget></widget>\n")
                .arg(values);
        };
        const auto label = [](const QString& values) { return Label("L", "\n   " + values + "\n"); };
        QTest::newRow("BandType 99") << band(Property("BandType", "<number>99</number>"))
                                     << "line 7: 99 is not one of the values of BandType (rbTitle, ";
        QTest::newRow("BandType -1") << band(Property("BandType", "<number>-1</number>"))
                                     << "line 7: -1 is not one of the values of BandType";
        QTest::newRow("BandType by an unknown key") << band(Property("BandType", "<cstring>rbNone</cstring>"))
                                                    << "line 7: \"rbNone\" is not one of the values of BandType";
        QTest::newRow("Alignment 10") << label(Property("Alignment", "<number>10</number>"))
                                      << "line 7: 10 is not one of the values of Alignment (taLeftJustify, taRightJustify, taCenter)";
        QTest::newRow("Alignment as two keys")
            << label(Property("Alignment", "<set>Platform::taRightJustify|Platform::taCenter</set>"))
            << "line 7: \"Platform::taRightJustify|Platform::taCenter\" is not one of the values of Alignment";
        QTest::newRow("Alignment with a second value")
            << label(Property("Alignment", "<enum>Platform::taCenter</enum>\n<number>10</number>"))
            << "line 8: a second value for Alignment";
        QTest::newRow("Options past its flags")
            << QString("  <widget class=\"TQuickRep\" name=\"R\">%1</widget>\n").arg(Property("Options", "<number>4</number>"))
            << "line 6: 4 is not one of the values of Options";
        // 16777216 is 0x1000000, one more than 0xFFFFFF, the largest plain colour. acceptedNumbers
        // takes that largest one, and also the system colours, which lie far above it.
        QTest::newRow("Color past 24 bits") << label(Property("Color", "<number>16777216</number>"))
                                            << "line 7: 16777216 is not one of the values of Color";
        QTest::newRow("Escapement \"abc\"") << label(Property("Escapement", "<string>abc</string>"))
                                            << "line 7: Escapement takes <number>, not <string>";
        QTest::newRow("Escapement 1.5") << label(Property("Escapement", "<number>1.5</number>"))
                                        << "line 7: \"1.5\" is not a whole number Escapement can take";
        // 4294967341 is 2 to the power 32, plus 45. Cut to 32 bits it would be 45, a perfectly
        // good angle, so the loss has to be noticed while reading the number.
        QTest::newRow("Escapement past 32 bits") << label(Property("Escapement", "<number>4294967341</number>"))
                                                 << "line 7: \"4294967341\" is not a whole number Escapement can take";
        QTest::newRow("a nan width")
            << label(Property("geometry", "<rect>\n<x>0</x><y>0</y>\n<width>nan</width><height>5</height></rect>"))
            << "line 9: \"nan\" is not a whole number width can take";
        QTest::newRow("a negative height")
            << label(Property("geometry", "<rect><x>0</x><y>0</y><width>5</width><height>-5</height></rect>"))
            << "line 7: height -5 is not in 0 to 16777215";
        // 16777215 is the largest size Qt allows a widget. The row above applies the same bound to
        // a height, from 0 up, whereas for a position the message speaks only of being past it.
        QTest::newRow("Left past the limit") << label(Property("Left", "<number>20000000</number>"))
                                             << "line 7: Left 20000000 is past 16777215";
        QTest::newRow("AutoSize \"yes\"") << label(Property("AutoSize", "<bool>yes</bool>"))
                                          << "line 7: AutoSize takes true or false, not \"yes\"";
        QTest::newRow("Caption as a number") << label(Property("Caption", "<number>5</number>"))
                                             << "line 7: Caption takes <string> or <cstring>, not <number>";
        QTest::newRow("Font.Height as a rectangle")
            << label(Property("Font.Height", "<rect><x>0</x><y>0</y><width>5</width><height>5</height></rect>"))
            << "line 7: <rect> is not a value Font.Height takes";
        QTest::newRow("a font of 0 points") << label(Property("font", "<font><pointsize>0</pointsize></font>"))
                                            << "line 7: pointsize 0 is not in 1 to 1000";
        QTest::newRow("a colour's red past 255")
            << Widget("QLabel", Property("palette", "<palette><active><colorrole role=\"Window\"><brush brushstyle=\"SolidPattern\">"
                                                    "<color><red>300</red><green>0</green><blue>0</blue></color></brush></colorrole>"
                                                    "</active></palette>"))
            << "line 6: red 300 is not in 0 to 255";
        QTest::newRow("an unknown layout") << Widget("QWidget", "<layout class=\"QQuickLayout\" name=\"l\"/>")
                                           << "line 6: unknown layout class \"QQuickLayout\"";
    }
    void refusedValues()
    {
        QFETCH(QString, components);
        QFETCH(QString, problem);
        const QString path = Write(Layout(components));
        TForm form;
        const QString message = Load(path, form);
        // The problem must follow the path directly, so unlike in refusedLayouts the line number
        // is part of what each row checks.
        QVERIFY2(message.startsWith(path + ": " + problem), qPrintable(message));
    }

    // What the saver writes as a number stays valid: any 0x00BBGGRR colour and the system colours,
    // an enumeration's own values.
    void acceptedNumbers_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("number");
        QTest::newRow("a colour") << "Color" << 0x123456;
        QTest::newRow("white") << "Color" << 0xFFFFFF;
        QTest::newRow("clWindow") << "Color" << int(clWindow);
        // As an int this is negative, -2147483645, and is written into the layout that way. The
        // loader must take it although the colour has no name.
        QTest::newRow("a system colour without a name") << "Color" << int(0x80000003);
        QTest::newRow("taCenter") << "Alignment" << int(taCenter);
    }
    void acceptedNumbers()
    {
        QFETCH(QString, property);
        QFETCH(int, number);
        TForm form;
        QCOMPARE(Load(Write(Layout(Label("L", Property(property, QString("<number>%1</number>").arg(number))))), form), QString());
        // Read back through the Qt property by its name, so one test serves both Color and
        // Alignment, the enumeration coming out as its number.
        QCOMPARE(form.findChild<TSkewline*>("L")->property(qPrintable(property)).toInt(), number);
    }

    void missingLayout()
    {
        TForm form;
        // The name is only composed and no file is written there, so the loader meets a path that
        // does not exist.
        const QString message = Load(FDir.filePath("absent.ui"), form);
        QVERIFY2(message.contains("absent.ui: cannot be opened"), qPrintable(message));
    }
};

// Makes the application object that widgets need, then runs the private slots in the order they
// are declared. The moc output is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(tst_Forms)
#include "tst_forms.moc"
