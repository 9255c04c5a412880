// The Qt Designer plugin as Designer loads it: the widgets it offers, each one made and set; the
// demo's layouts through QUiLoader, and saved by Designer's own form writer.

#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>
#include "support/Warnings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QUiLoader>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerIntegration>
#include <QTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

using namespace Platform;

namespace {

// A layout as our form loader reads it back: the stored values of every control, as saved.
QByteArray StoredValues(const QByteArray& layout, const QString& name)
{
    // Both layouts of a comparison pass through the same loader and the same saver, so differences
    // of spacing or element order in the source text disappear and only the values are left to
    // differ. TSkewline is the one class registered here; the report classes load without it. The
    // form is local, and the controls loaded into it go when it does.
    TFormLoader loader;
    loader.RegisterClass<TSkewline>();
    TForm form;
    loader.LoadData(layout, name, &form, TFormLoader::TRoot::AnyClass);
    return SaveLayout(form);
}

// The code uic makes of a layout, or nothing when it refuses it.
QString UicCode(const QString& layout)
{
    // The folder lives until the function returns, so the file is still there while uic runs, and
    // it is removed on every way out.
    QTemporaryDir dir;
    QFile file(dir.filePath("form.ui"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(layout.toUtf8());
    // Closing writes out what QFile still holds in its buffer. Without it uic, a process of its
    // own, could read an incomplete file.
    file.close();
    QProcess uic;
    uic.start(SKEWLINE_UIC, { file.fileName() });
    // A timeout, a uic that does not start and a non-zero exit code all end in a null string.
    // Callers notice it because a search in that string finds nothing. uic's own message goes to
    // the test log first.
    if (!uic.waitForFinished() || uic.exitCode() != 0) {
        qWarning("uic: %s", uic.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(uic.readAllStandardOutput());
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty bytes as an empty file, with no warning,
    // so a wrong path shows up only in the check that uses the result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One form editor core, made in initTestCase, serves all the tests. The windows they open stay
// with its form window manager, so a test that works through the active window or an action must
// first make its own window the active one.
class tst_Designer : public QObject {
    Q_OBJECT

    QDesignerFormEditorInterface* FCore = nullptr;

    // A form window of Qt Designer's own, without its main window, holding the layout at path.
    QDesignerFormWindowInterface* OpenInDesigner(const QString& path)
    {
        // The file name is set before the contents, so that the window knows the layout's folder
        // while it reads it. The window is returned even when the layout could not be opened: the
        // tests that collect warnings fail on the one below, the others on what they then fail to
        // find.
        QDesignerFormWindowInterface* window = FCore->formWindowManager()->createFormWindow(nullptr);
        window->setFileName(path);
        QFile file(path);
        QString problem;
        // When the file itself does not open, setContents is skipped and problem stays empty, so
        // the warning ends after its colon. Otherwise it carries the form window's own reason.
        if (!file.open(QIODevice::ReadOnly) || !window->setContents(&file, &problem))
            qWarning("Designer cannot open %s: %s", qPrintable(path), qPrintable(problem));
        return window;
    }

private slots:
    void initTestCase()
    {
        // Designer finds its plugins in the designer folder of each plugin path.
        QCoreApplication::addLibraryPath(QFileInfo(SKEWLINE_DESIGNER_PLUGIN).absolutePath() + "/..");
        // The library path added above has to be known before Designer looks for its plugins, or
        // the classes of this project would be missing from every form opened later.
        QDesignerComponents::initializeResources();
        FCore = QDesignerComponents::createFormEditor(this);
        FCore->setWidgetBox(QDesignerComponents::createWidgetBox(FCore, nullptr));
        FCore->setPropertyEditor(QDesignerComponents::createPropertyEditor(FCore, nullptr));
        FCore->setObjectInspector(QDesignerComponents::createObjectInspector(FCore, nullptr));
        QDesignerComponents::createTaskMenu(FCore, this);
        QDesignerComponents::initializePlugins(FCore);
        // The integration comes last because it connects the parts given to the core above, such
        // as the property editor and the form windows. The test object is its parent, as it is the
        // parent of the core and the task menu.
        FCore->setIntegration(new QDesignerIntegration(FCore, this));
    }

    // The rows serve two tests. label is the object name of the TSkewline to look for, and an
    // empty one means that there is none to check in that form.
    void layouts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::newRow("main form") << "Main.ui" << "DemoLabel";
        QTest::newRow("about box") << "About.ui" << "";
        QTest::newRow("report") << "Rpdemo.ui" << "DemoSkewline";
    }

    // Qt's own loader, with only the plugin to know our classes: no warning, the stored values in.
    void layoutsInQUiLoader_data() { layouts_data(); }
    // The plugin path here is the folder that holds the plugin itself, since QUiLoader searches
    // the folder it is given. Designer's library path in initTestCase is the folder above it. The
    // working directory is set so that relative file names in the layouts are found among the
    // demo's resources.
    void layoutsInQUiLoader()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        QUiLoader loader;
        loader.setWorkingDirectory(QDir(SKEWLINE_DEMO_RESOURCES));
        loader.addPluginPath(QFileInfo(SKEWLINE_DESIGNER_PLUGIN).absolutePath());
        QFile layout(QDir(SKEWLINE_DEMO_RESOURCES).filePath(file));
        QVERIFY(layout.open(QIODevice::ReadOnly));
        std::unique_ptr<QWidget> form;
        {
            // The inner block ends the life of warnings straight after the load, and Caught() is
            // asked only then. form is declared outside the block because the checks further down
            // still need it.
            const TWarnings warnings;
            form.reset(loader.load(&layout));
        }
        // A failed load is reported first, with the loader's own reason; the warnings matter only
        // for a form that was made. Comparing with an empty list makes a failure print what was
        // caught.
        QVERIFY2(form, qPrintable(loader.errorString()));
        QCOMPARE(TWarnings::Caught(), QStringList());
        if (label.isEmpty())
            return;
        auto* skewline = form->findChild<TSkewline*>(label);
        QVERIFY(skewline);
        // The cast gives both sides the same type, which QCOMPARE asks for: Escapement() returns a
        // qint16. The same values are expected in both rows, although the label is called
        // DemoLabel in one and DemoSkewline in the other.
        QCOMPARE(skewline->Escapement(), qint16(45));
        QCOMPARE(skewline->Caption(), QString("DemoSkewline"));
        QVERIFY(!skewline->Frame().DrawTop());
        QCOMPARE(skewline->Font()->Name(), QString("Arial"));
    }

    // Saved by Designer's form writer, a layout reads back in our loader with the values it held.
    void savedByDesigner_data() { layouts_data(); }
    // Designer's text need not match the file's, so both are read and written again by
    // StoredValues before they are compared. Opening and writing both happen while warnings lives,
    // so that a complaint from either step is caught.
    void savedByDesigner()
    {
        QFETCH(QString, file);
        const QString path = QDir(SKEWLINE_DEMO_RESOURCES).filePath(file);
        QByteArray saved;
        {
            const TWarnings warnings;
            saved = OpenInDesigner(path)->contents().toUtf8();
        }
        QCOMPARE(TWarnings::Caught(), QStringList());
        QCOMPARE(StoredValues(saved, "saved by Designer"), StoredValues(ReadAll(path), file));
    }

    // Main.ui's white panel, saved by Designer, is white in uic's code too: Designer reads a colour
    // without alpha as transparent and saves it so.
    void panelStaysOpaqueThroughDesigner()
    {
        const QString saved = OpenInDesigner(QDir(SKEWLINE_DEMO_RESOURCES).filePath("Main.ui"))->contents();
        QXmlStreamReader xml(saved);
        QStringList alphas;
        // Counts how deep the reader is inside Panel1: 0 outside it, 1 directly in it, more inside
        // its child widgets. Panel1's start tag gives 1, a child's start tag 2, the child's end
        // tag 1 again. Colours are taken at 1 only, so a child's palette does not count as the
        // panel's.
        int panelDepth = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"widget"
                && (panelDepth > 0 || xml.attributes().value("name") == u"Panel1"))
                ++panelDepth;
            else if (xml.isEndElement() && xml.name() == u"widget" && panelDepth > 0)
                --panelDepth;
            else if (panelDepth == 1 && xml.isStartElement() && xml.name() == u"color")
                alphas.append(xml.attributes().value("alpha").toString());
        }
        // Needed before the comparison: with no colours found, the expected list would be empty
        // too and the two would be equal. A colour without an alpha attribute adds an empty string
        // and fails the comparison.
        QVERIFY2(!alphas.isEmpty(), "the panel keeps its palette");
        QCOMPARE(alphas, QStringList(alphas.size(), "255"));

        const QString code = UicCode(saved);
        QVERIFY2(code.contains("QBrush brush(QColor(255, 255, 255, 255));"), "uic makes the panel's brush opaque white");
        // The pattern matches a colour whose fourth number is exactly 0, such as QColor(0, 0, 0,
        // 0). QColor(255, 255, 255, 255) does not match, because the 0 must stand between the last
        // space and the bracket.
        QVERIFY2(!code.contains(QRegularExpression(R"(QColor\(\d+, \d+, \d+, 0\))")), "no colour of the form is transparent");
    }

    // Saved by Designer or by our form saver, the names and codes a layout stores stay out of uic's
    // translated texts; the captions are there.
    void namesStayUntranslated_data()
    {
        // names must appear as literals before retranslateUi and not after it; texts must appear
        // after it. designer chooses who writes the layout that uic gets: Designer's form window,
        // or our own loader and saver.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("designer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("main form, Designer") << "Main.ui" << true
                                             << QStringList { "Arial", "clBlack", "clWindowText", "Edit2" }
                                             << QStringList { "DemoSkewline", "Exit Demo" };
        QTest::newRow("report, Designer") << "Rpdemo.ui" << true << QStringList { "Arial", "clBlack", "PageHeaderBand1" }
                                          << QStringList { "DemoSkewline" };
        QTest::newRow("report, form saver") << "Rpdemo.ui" << false
                                            << QStringList { "Arial", "clBlack", "PageHeaderBand1" }
                                            << QStringList { "DemoSkewline" };
    }
    void namesStayUntranslated()
    {
        QFETCH(QString, file);
        QFETCH(bool, designer);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        const QString path = QDir(SKEWLINE_DEMO_RESOURCES).filePath(file);
        const QString code
            = UicCode(designer ? OpenInDesigner(path)->contents() : QString::fromUtf8(StoredValues(ReadAll(path), file)));
        // Splits uic's code in two: setupUi comes first, retranslateUi after it. setupUi also
        // calls retranslateUi, but that call has no "void" before it, so the search finds the
        // definition. The result is -1 when uic refused the layout, as UicCode then returns an
        // empty string.
        const qsizetype retranslate = code.indexOf("void retranslateUi");
        QVERIFY2(retranslate > 0, "uic compiles the saved layout");
        const QString translated = code.mid(retranslate);
        const QString setUp = code.left(retranslate);
        for (const QString& name : names) {
            // With the quotes included only a whole literal matches, so "Arial" is not found
            // inside a longer font name. The second check shows that the name is still set, and
            // did not stay out of the translated part merely by being lost.
            const QString literal = "\"" + name + "\"";
            QVERIFY2(!translated.contains(literal), qPrintable(name + " is not offered for translation"));
            QVERIFY2(setUp.contains(literal), qPrintable(name + " is set up as it is"));
        }
        for (const QString& text : texts)
            QVERIFY2(translated.contains("\"" + text + "\""), qPrintable(text + " is offered for translation"));
    }

    // A font given to a label in Designer is saved as its own, and its name is no text to translate.
    void fontSetInDesigner()
    {
        // Follows one font through four places: Designer's property, the label's own Font(), uic's
        // code and our loader. The size of 14 points set here is the 14 that the loaded copy must
        // report at the end.
        QDesignerFormWindowInterface* window = OpenInDesigner(QDir(SKEWLINE_DEMO_RESOURCES).filePath("Rpdemo.ui"));
        auto* label = window->mainContainer()->findChild<TQRLabel*>("QRLabel1");
        QVERIFY(label);
        window->clearSelection();
        // The cursor's setProperty acts on the selected widgets, so the label has to be the only
        // one selected. Going through the cursor, and not through the label, makes it an edit of
        // the form that Designer records and saves.
        window->selectWidget(label, true);
        QFont font("Liberation Serif");
        font.setPointSize(14);
        window->cursor()->setProperty("font", font);
        QCOMPARE(label->Font()->Name(), QString("Liberation Serif"));
        const QString saved = window->contents();
        const QString code = UicCode(saved);
        const qsizetype retranslate = code.indexOf("void retranslateUi");
        QVERIFY2(retranslate > 0, "uic compiles the saved layout");
        QVERIFY2(code.left(retranslate).contains("\"Liberation Serif\""), "the font's name is set up");
        QVERIFY2(!code.mid(retranslate).contains("\"Liberation Serif\""), "the font's name is not offered for translation");
        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        TForm form;
        loader.LoadData(saved.toUtf8(), "font set", &form, TFormLoader::TRoot::AnyClass);
        auto* copy = form.findChild<TQRLabel*>("QRLabel1");
        QVERIFY(copy);
        QCOMPARE(copy->Font()->Name(), QString("Liberation Serif"));
        QCOMPARE(copy->Font()->Size(), 14);
    }

    // From the widget box, as Designer puts a new one on a form (its paste of the entry's layout):
    // a new label shows its name, at its own size and, a rotated one, at 45 degrees; a second one is
    // renamed by Designer and its caption with it.
    void newLabelsFromTheWidgetBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("TSkewline") << "TSkewline";
        QTest::newRow("TQRLabel") << "TQRLabel";
    }
    // The test repeats by hand what a drop from the widget box does: it takes the entry's domXml,
    // wraps it as Designer wraps copied widgets, and pastes it twice into an empty form of 400 by
    // 300. Two copies are needed to see the second one renamed.
    void newLabelsFromTheWidgetBox()
    {
        QFETCH(QString, kind);
        QPluginLoader plugin(SKEWLINE_DESIGNER_PLUGIN);
        auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(plugin.instance());
        QVERIFY(collection);
        QDesignerCustomWidgetInterface* entry = nullptr;
        for (QDesignerCustomWidgetInterface* widget : collection->customWidgets())
            if (widget->name() == kind)
                entry = widget;
        QVERIFY(entry);
        QDesignerFormWindowInterface* window = FCore->formWindowManager()->createFormWindow(nullptr);
        window->setContents(QStringLiteral(R"(<ui version="4.0"><class>Form</class><widget class="QWidget" name="Form">)"
                                           R"(<property name="geometry"><rect><x>0</x><y>0</y><width>400</width>)"
                                           R"(<height>300</height></rect></property></widget></ui>)"));
        // The paste action works on the active form window, which may still be one from an earlier
        // test. Handling the pending events lets the change take effect before the action is used.
        FCore->formWindowManager()->setActiveFormWindow(window);
        QCoreApplication::processEvents();
        // Designer pastes the widgets inside the top widget of what it copied.
        const QString dom = entry->domXml();
        // Cuts the outermost widget element out of the entry's XML; 9 is the length of
        // "</widget>". In "<ui><widget></widget></ui>" start is 4 and the last end tag stands at
        // 12, so end is 21 and the 17 characters of the widget are kept.
        const qsizetype start = dom.indexOf("<widget"), end = dom.lastIndexOf("</widget>") + 9;
        const QString xml = R"(<ui version="4.0"><widget class="QWidget" name="__qt_fake_top_level">)"
            + dom.mid(start, end - start) + "</widget></ui>";
        for (int copy = 0; copy < 2; ++copy) {
            QApplication::clipboard()->setText(xml);
            // The second label is pasted with nothing selected, as the first was, so that a label
            // left selected cannot influence where it goes.
            window->clearSelection();
            QAction* paste = FCore->formWindowManager()->action(QDesignerFormWindowManagerInterface::PasteAction);
            // The action's state follows the clipboard and may change only after some events, so
            // the check is repeated for a while before it fails.
            QTRY_VERIFY(paste->isEnabled());
            paste->trigger();

        }
        const QList<TQRCustomLabel*> labels = window->mainContainer()->findChildren<TQRCustomLabel*>();
        QCOMPARE(labels.size(), 2);
        QVERIFY2(labels[0]->objectName() != labels[1]->objectName(), "Designer names the second one apart");
        for (TQRCustomLabel* label : labels) {
            // Waits for the caption instead of reading it once, as it may follow the new name only
            // after further events. The sizes below are compared after that, and after Update(),
            // because they depend on the caption.
            QTRY_COMPARE(label->Caption(), label->objectName());
            label->Update();
            QCOMPARE(label->width(), label->sizeHint().width());
            QVERIFY2(label->width() > 10 && label->height() > 10, "the caption shows");
            // The cast gives null for a TQRLabel, so the angle and the box around the slanted text
            // are checked only in the TSkewline row.
            if (auto* skewline = qobject_cast<TSkewline*>(label)) {
                QCOMPARE(skewline->Escapement(), qint16(45));
                QVERIFY(skewline->AutoSize());
                QCOMPARE(skewline->size(), skewline->AutoSizeBox());
            }
        }
        // Renamed in Designer, a label whose caption is its name keeps them alike.
        window->clearSelection();
        window->selectWidget(labels[0], true);
        window->cursor()->setProperty("objectName", QString("Renamed"));
        QCOMPARE(labels[0]->objectName(), QString("Renamed"));
        QCOMPARE(labels[0]->Caption(), QString("Renamed"));
        // Saved, the captions are stored with the labels.
        const QByteArray saved = window->contents().toUtf8();
        // labels[0] is called "Renamed" by now, so the loop looks for the new name. A widget's
        // name is saved as an attribute, so a name found inside a <string> element is the stored
        // caption.
        for (TQRCustomLabel* label : labels)
            QVERIFY2(saved.contains("<string>" + label->objectName().toUtf8() + "</string>"), qPrintable(label->objectName()));
        QVERIFY2(!saved.contains("SkewlineNewLabel"), "the new label's mark is not saved");
    }

    // A class that our loader is not given is refused, though a Designer plugin on the library
    // path offers it: a layout never makes what a plugin makes.
    void classesFromDesignerPluginsRefused()
    {
        // No class is registered with this loader, unlike in the other tests, though initTestCase
        // has put the plugin's folder on the library path.
        TFormLoader loader;
        TForm form;
        const QString path = QDir(SKEWLINE_DEMO_RESOURCES).filePath("Main.ui");
        QString message;
        try {
            // If the load went through, message would stay empty and the check of its beginning
            // would fail, so no separate check for a missing exception is needed.
            loader.Load(path, &form, TFormLoader::TRoot::AnyClass);
        } catch (const EFormError& error) {
            message = QString::fromUtf8(error.what());
        }
        const qsizetype line = ReadAll(path).left(ReadAll(path).indexOf("<widget class=\"TSkewline\"")).count('\n') + 1;
        QVERIFY2(message.startsWith(path + QStringLiteral(": line %1: unknown class \"TSkewline\"").arg(line)), qPrintable(message));
        QVERIFY(!form.findChild<TSkewline*>());
    }

    // A band moved in Designer is saved where it was put, though its size values hold fractions.
    void movedInDesigner()
    {
        const QString path = QDir(SKEWLINE_DEMO_RESOURCES).filePath("Rpdemo.ui");
        QDesignerFormWindowInterface* window = OpenInDesigner(path);
        auto* footer = window->mainContainer()->findChild<TQRBand*>("PageFooterBand1");
        QVERIFY(footer);
        // Only the position changes, by 7 and 3 pixels. A copy that came back where the old size
        // values put it would differ from moved and fail.
        const QRect moved = footer->geometry().translated(7, 3);
        window->clearSelection();
        window->selectWidget(footer, true);
        window->cursor()->setProperty("geometry", moved);

        TFormLoader loader;
        loader.RegisterClass<TSkewline>();
        TForm form;
        loader.LoadData(window->contents().toUtf8(), "moved", &form, TFormLoader::TRoot::AnyClass);
        auto* copy = form.findChild<TQRBand*>("PageFooterBand1");
        QVERIFY(copy);
        QCOMPARE(copy->geometry(), moved);
        // The left size value must be the new pixel position converted to units, and not the value
        // the layout held before the move.
        QCOMPARE(double(copy->SizeValue(TQRPrintable::szLeft)), double(TQRPrintable::PixelsToUnits(moved.x(), 100)));
    }

    void widgetsOfThePlugin()
    {
        QPluginLoader loader(SKEWLINE_DESIGNER_PLUGIN);
        auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
        QVERIFY2(collection, qPrintable(loader.errorString()));
        // A QMap keeps its keys sorted, so the comparison below does not depend on the order in
        // which the plugin lists its classes. The expected names are therefore in alphabetical
        // order.
        QMap<QString, QDesignerCustomWidgetInterface*> widgets;
        for (QDesignerCustomWidgetInterface* widget : collection->customWidgets())
            widgets.insert(widget->name(), widget);
        QCOMPARE(widgets.keys(), QStringList({ "TQRBand", "TQRChildBand", "TQRDBText", "TQRGroup", "TQRLabel", "TQRMemo",
                                     "TQRSysData", "TQuickRep", "TSkewline", "TSkewlineMemo" }));
        QList<std::pair<QString, QImage>> icons;
        for (QDesignerCustomWidgetInterface* widget : std::as_const(widgets)) {
            QCOMPARE(widget->group(), QString("Skewline reports"));
            QVERIFY2(!widget->icon().isNull(), qPrintable(widget->name()));
            // An icon of its own: drawn, not a filled square, and unlike every other class's.
            const QImage image = widget->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            // The size is checked first because the loops below read all 32 by 32 pixels, and an
            // icon may give a smaller pixmap than it was asked for.
            QCOMPARE(image.size(), QSize(32, 32));
            int drawn = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0;
            // Of the 1024 pixels, 61 to 1023 must not be fully transparent: fewer would be next to
            // nothing, and all of them a filled square.
            QVERIFY2(drawn > 60 && drawn < 32 * 32, qPrintable(widget->name()));
            // Each icon is compared with those already accepted and then joins them, so each pair
            // of classes is compared once.
            for (const auto& [other, otherImage] : std::as_const(icons))
                QVERIFY2(image != otherImage, qPrintable(widget->name() + " has the icon of " + other));
            icons.append({ widget->name(), image });
            QVERIFY(!widget->toolTip().isEmpty());
            QVERIFY(widget->domXml().contains("class=\"" + widget->name() + "\""));
        }
        for (const char* container : { "TQuickRep", "TQRBand", "TQRChildBand", "TQRGroup" })
            QVERIFY2(widgets[container]->isContainer(), container);
        for (const char* plain : { "TSkewline", "TSkewlineMemo", "TQRLabel", "TQRMemo", "TQRDBText", "TQRSysData" })
            QVERIFY2(!widgets[plain]->isContainer(), plain);
        QCOMPARE(widgets["TSkewline"]->includeFile(), QString("<Skewline/Skewline.h>"));
        QCOMPARE(widgets["TSkewlineMemo"]->includeFile(), QString("<Skewline/SkewlineMemo.h>"));
        QCOMPARE(widgets["TQRBand"]->includeFile(), QString("<Skewline/report/Band.h>"));

        // Each made as Designer makes it, a property set through QObject and read back.
        const QList<std::tuple<QString, const char*, QVariant>> settings {
            { "TSkewline", "Escapement", 30 },
            { "TQuickRep", "Zoom", 150 },
            { "TQRBand", "BandType", QVariant::fromValue(rbTitle) },
            { "TQRChildBand", "ParentBand", QString("Header") },
            { "TQRLabel", "Caption", QString("Heading") },
            { "TQRGroup", "Expression", QString("Region") },
            { "TQRDBText", "DataField", QString("Amount") },
            { "TQRSysData", "Data", QVariant::fromValue(qrsPageCount) },
            { "TQRMemo", "Lines", QStringList { "one", "two" } },
            { "TSkewlineMemo", "WrapWidth", 40 },
        };
        for (const auto& [name, property, value] : settings) {
            // The widget is made without a parent, so the unique_ptr owns it and deletes it at the
            // end of each round.
            std::unique_ptr<QWidget> made(widgets[name]->createWidget(nullptr));
            QVERIFY(made);
            QCOMPARE(QString::fromLatin1(made->metaObject()->className()), name);
            // setProperty returns false for a name that the class does not declare, even though it
            // then stores the value as a dynamic property. A true result shows that Designer can
            // edit the property.
            QVERIFY2(made->setProperty(property, value), property);
            QCOMPARE(made->property(property), value);
        }
    }
};

// Makes a QApplication, which the widgets and the clipboard need, and runs the slots. The moc file
// is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Designer)
#include "tst_designer.moc"
