#include "Plugins.h"

#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/forms/FormSaver.h>

#include <QtDesigner/QDesignerDynamicPropertySheetExtension>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>

#include <QMetaClassInfo>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamWriter>

#include <memory>

namespace {

// Qt Designer keeps its own copy of each value it read under a name that is not a property (the
// dotted ones, such as the size values), and saves that copy. After every change the copies are
// made what the form saver would store now, so that a moved band or a font of its own is saved.
void KeepStoredValues(QDesignerFormEditorInterface* core, QDesignerFormWindowInterface* form)
{
    static bool keeping = false;
    if (keeping || !form->mainContainer())
        return;
    keeping = true;
    const auto done = qScopeGuard([] { keeping = false; });
    for (TCustomControl* control : form->mainContainer()->findChildren<TCustomControl*>()) {
        auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), control);
        auto* dynamic = qt_extension<QDesignerDynamicPropertySheetExtension*>(core->extensionManager(), control);
        if (!sheet || !dynamic)
            continue;
        const TStoredValues saved = SavedValues(*control);
        for (int index = sheet->count() - 1; index >= 0; --index) {
            const QString name = sheet->propertyName(index);
            const bool stillSaved = std::any_of(saved.cbegin(), saved.cend(), [&](const auto& v) { return v.first == name; });
            if (dynamic->isDynamicProperty(index) && control->StoresValue(name) && !stillSaved)
                dynamic->removeDynamicProperty(index);
        }
        for (const auto& [name, value] : saved) {
            int index = sheet->indexOf(name);
            if (index < 0) {
                index = dynamic->addDynamicProperty(name, value);
            } else if (sheet->property(index) != value) {
                sheet->setProperty(index, value);
            }
            if (index >= 0)
                sheet->setChanged(index, true);
        }
    }
}

} // namespace

TWidgetPlugin::TWidgetPlugin(TEntry entry, QObject* parent)
    : QObject(parent)
    , FEntry(std::move(entry))
{
}

QIcon TWidgetPlugin::icon() const
{
    // The glyph's first cell; the bitmaps' bottom-left pixel is their transparent colour.
    QPixmap strip(FEntry.Glyph);
    if (strip.isNull())
        return {};
    QPixmap glyph = strip.copy(0, 0, strip.height(), strip.height());
    glyph.setMask(glyph.createMaskFromColor(glyph.toImage().pixelColor(0, glyph.height() - 1)));
    return QIcon(glyph);
}

void TWidgetPlugin::initialize(QDesignerFormEditorInterface* core)
{
    if (FInitialized)
        return;
    FInitialized = true;
    // Forms look in Designer as they do at run time, in the faces that keep their designed widths.
    SubstituteFonts();
    // One watcher a Designer, however many of our classes it loads.
    static QSet<QDesignerFormEditorInterface*> watched;
    if (!core || watched.contains(core))
        return;
    watched.insert(core);
    QDesignerFormWindowManagerInterface* manager = core->formWindowManager();
    connect(manager, &QDesignerFormWindowManagerInterface::formWindowAdded, core,
        [core](QDesignerFormWindowInterface* form) {
            connect(form, &QDesignerFormWindowInterface::changed, core, [core, form] { KeepStoredValues(core, form); });
            connect(form, &QDesignerFormWindowInterface::geometryChanged, core, [core, form] { KeepStoredValues(core, form); });
        });
}

QString TWidgetPlugin::includeFile() const
{
    return QString::fromLatin1(FEntry.Meta->classInfo(FEntry.Meta->indexOfClassInfo("IncludeFile")).value());
}

QString TWidgetPlugin::domXml() const
{
    // A new control carries what the form saver stores for a fresh one, so that its stored values
    // are in the property editor from the start.
    const std::unique_ptr<QWidget> sample(FEntry.Create(nullptr));
    sample->setObjectName(name().mid(1));
    if (auto* control = qobject_cast<TCustomControl*>(sample.get()))
        control->SetBounds(0, 0, FEntry.Size.width(), FEntry.Size.height());
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("ui"));
    writer.writeAttribute(QStringLiteral("language"), QStringLiteral("c++"));
    WriteComponent(writer, *qobject_cast<TCustomControl*>(sample.get()));
    writer.writeEndElement();
    return xml;
}

TSkewlinePlugins::TSkewlinePlugins(QObject* parent)
    : QObject(parent)
{
    const QList<TWidgetPlugin::TEntry> entries {
        { &TSkewline::staticMetaObject, tr("A report label whose caption is turned by any whole angle"),
            ":/designer/letters.bmp", false, { 86, 86 }, [](QWidget* p) { return new TSkewline(p); } },
        { &TSkewlineMemo::staticMetaObject, tr("Wrapped lines turned by any whole angle: headers over narrow columns"),
            ":/designer/letters.bmp", false, { 60, 120 }, [](QWidget* p) { return new TSkewlineMemo(p); } },
        { &TQuickRep::staticMetaObject, tr("A report: its page, bands and printing"), ":/designer/preview.bmp",
            true, { 816, 400 }, [](QWidget* p) { return new TQuickRep(p); } },
        { &TQRBand::staticMetaObject, tr("A band of a report: title, page header, detail, footer or summary"),
            ":/designer/grid.bmp", true, { 710, 100 }, [](QWidget* p) { return new TQRBand(p); } },
        { &TQRChildBand::staticMetaObject, tr("A band printed after its parent band"), ":/designer/grid.bmp", true,
            { 710, 60 }, [](QWidget* p) { return new TQRChildBand(p); } },
        { &TQRLabel::staticMetaObject, tr("A report label: one line, or wrapped at its width"),
            ":/designer/letters.bmp", false, { 120, 17 }, [](QWidget* p) { return new TQRLabel(p); } },
        { &TQRMemo::staticMetaObject, tr("A report label of several lines"), ":/designer/about.bmp", false,
            { 200, 60 }, [](QWidget* p) { return new TQRMemo(p); } },
    };
    for (const TWidgetPlugin::TEntry& entry : entries)
        FWidgets.append(new TWidgetPlugin(entry, this));
}
