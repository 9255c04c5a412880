// The Qt Designer plugin as Designer loads it: the widgets it offers, and each one made and set.

#include "Skewline.h"
#include "report/Band.h"
#include "report/Label.h"
#include "report/QuickRep.h"

#include <QPluginLoader>
#include <QTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

using namespace Platform;

class tst_Designer : public QObject {
    Q_OBJECT

private slots:
    void widgetsOfThePlugin()
    {
        QPluginLoader loader(SKEWLINE_DESIGNER_PLUGIN);
        auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
        QVERIFY2(collection, qPrintable(loader.errorString()));
        QMap<QString, QDesignerCustomWidgetInterface*> widgets;
        for (QDesignerCustomWidgetInterface* widget : collection->customWidgets())
            widgets.insert(widget->name(), widget);
        QCOMPARE(widgets.keys(), QStringList({ "TQRBand", "TQRChildBand", "TQRLabel", "TQRMemo", "TQuickRep", "TSkewline" }));
        for (QDesignerCustomWidgetInterface* widget : std::as_const(widgets)) {
            QCOMPARE(widget->group(), QString("Skewline reports"));
            QVERIFY2(!widget->icon().isNull(), qPrintable(widget->name()));
            QVERIFY(!widget->toolTip().isEmpty());
            QVERIFY(widget->domXml().contains("class=\"" + widget->name() + "\""));
        }
        for (const char* container : { "TQuickRep", "TQRBand", "TQRChildBand" })
            QVERIFY2(widgets[container]->isContainer(), container);
        for (const char* plain : { "TSkewline", "TQRLabel", "TQRMemo" })
            QVERIFY2(!widgets[plain]->isContainer(), plain);
        QCOMPARE(widgets["TSkewline"]->includeFile(), QString("Skewline.h"));
        QCOMPARE(widgets["TQRBand"]->includeFile(), QString("report/Band.h"));

        // Each made as Designer makes it, a property set through QObject and read back.
        const QList<std::tuple<QString, const char*, QVariant>> settings {
            { "TSkewline", "Escapement", 30 },
            { "TQuickRep", "Zoom", 150 },
            { "TQRBand", "BandType", QVariant::fromValue(rbTitle) },
            { "TQRChildBand", "ParentBand", QString("Header") },
            { "TQRLabel", "Caption", QString("Heading") },
            { "TQRMemo", "Lines", QStringList { "one", "two" } },
        };
        for (const auto& [name, property, value] : settings) {
            std::unique_ptr<QWidget> made(widgets[name]->createWidget(nullptr));
            QVERIFY(made);
            QCOMPARE(QString::fromLatin1(made->metaObject()->className()), name);
            QVERIFY2(made->setProperty(property, value), property);
            QCOMPARE(made->property(property), value);
        }
    }
};

QTEST_MAIN(tst_Designer)
#include "tst_designer.moc"
