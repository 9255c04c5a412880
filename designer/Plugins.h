// SPDX-License-Identifier: MIT
#pragma once

// The report controls in Qt Designer and Qt Creator's form editor: one collection, one entry a class.

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QIcon>
#include <QPainter>
#include <QObject>


// One class as the widget box offers it.
class TWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    struct TEntry {
        const QMetaObject* Meta;
        QString ToolTip;
        // Draws the widget box's icon on a 32-pixel square.
        void (*Icon)(QPainter&);
        bool Container;
        QSize Size;
        QWidget* (*Create)(QWidget* parent);
        // The same as Designer holds it: see TInDesigner in Plugins.cpp.
        QWidget* (*CreateInDesigner)(QWidget* parent);
        // A new one from the widget box shows its name as its caption.
        bool CaptionFromName = false;
    };
    TWidgetPlugin(TEntry entry, QObject* parent);

    QString name() const override { return QString::fromLatin1(FEntry.Meta->className()); }
    QString group() const override { return QStringLiteral("Skewline reports"); }
    QString toolTip() const override { return FEntry.ToolTip; }
    QString whatsThis() const override { return FEntry.ToolTip; }
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override { return FEntry.Container; }
    QWidget* createWidget(QWidget* parent) override;
    QString domXml() const override;
    bool isInitialized() const override { return FInitialized; }
    void initialize(QDesignerFormEditorInterface* core) override;

private:
    TEntry FEntry;
    bool FInitialized = false;
    QDesignerFormEditorInterface* FCore = nullptr;
};

class TSkewlinePlugins : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit TSkewlinePlugins(QObject* parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return FWidgets; }

private:
    QList<QDesignerCustomWidgetInterface*> FWidgets;
};
