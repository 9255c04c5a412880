// SPDX-License-Identifier: MIT
#include "Plugins.h"

#include <Skewline/QRCrossTab.h>
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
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

#include <QDynamicPropertyChangeEvent>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamWriter>

#include <memory>

namespace {

// A new label from the widget box carries this mark, so that it takes its name as its caption once
// Designer has named it apart from the others; forms that Designer loads never have it.
constexpr char NewLabelMark[] = "SkewlineNewLabel";

// Gives a new label its name as its caption, through Designer so that it is saved, and drops the mark.
void NameAsCaption(QDesignerFormEditorInterface* core, TQRCustomLabel* label)
{
    auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), label);
    auto* dynamic = qt_extension<QDesignerDynamicPropertySheetExtension*>(core->extensionManager(), label);
    if (!sheet || !dynamic)
        return;
    if (const int mark = sheet->indexOf(QString::fromLatin1(NewLabelMark)); mark >= 0 && dynamic->isDynamicProperty(mark))
        dynamic->removeDynamicProperty(mark);
    label->setProperty(NewLabelMark, QVariant());
    if (const int index = sheet->indexOf(QStringLiteral("Caption")); index >= 0) {
        sheet->setProperty(index, label->objectName());
        sheet->setChanged(index, true);
    }
}

// How to make each class of ours, for MeansValue().
QHash<const QMetaObject*, QWidget* (*)(QWidget*)>& Makers()
{
    static QHash<const QMetaObject*, QWidget* (*)(QWidget*)> makers;
    return makers;
}

// True when the stored text Designer holds means the value the control has now: read by a new
// control of its class, it is written back as that value. A layout's "2172.229166666667" is then
// kept, though the form saver would write the same number as "2172.22916666667".
bool MeansValue(const TCustomControl& control, const QString& name, const QString& held, const QVariant& now)
{
    QWidget* (*make)(QWidget*) = Makers().value(control.metaObject());
    if (!make)
        return false;
    const std::unique_ptr<QWidget> made(make(nullptr));
    auto* sample = qobject_cast<TCustomControl*>(made.get());
    // Only asked what a value means: it never lays itself out.
    sample->BeginLoading();
    if (!sample->ReadStoredValue(name, held))
        return false;
    for (const TStoredValue& stored : sample->StoredValues())
        if (name == QLatin1String(stored.Name) && stored.Get)
            return stored.Get(*sample).toString() == now.toString();
    return false;
}

// True when the form saver has a rule for the value: it belongs to a published property ("Font.Name"
// to Font) or has a name of its own. Values it has no rule for are kept as Designer read them.
bool SaverHasRule(const TCustomControl& control, const QString& name)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return true;
    const TPublishedList published = control.Published();
    return std::any_of(published.cbegin(), published.cend(),
        [&](const TPublishedProperty& p) { return QLatin1String(p.Name) == QStringView(name).left(dot); });
}

// The stored values as Designer last gave them to each control. Designer keeps a string in a type
// of its own that holds whether it is translated, which a plugin can neither make nor read: the
// string is seen as Designer sets it on the control, and given back only when the control's value
// is another, so that an unchanged one keeps its notr="true".
class TDesignerValues : public QObject {
public:
    static TDesignerValues& Instance()
    {
        static TDesignerValues values;
        return values;
    }
    void Watch(TCustomControl* control, QDesignerFormEditorInterface* core)
    {
        FCore = core;
        if (FValues.contains(control))
            return;
        FValues.insert(control, {});
        control->installEventFilter(this);
        connect(control, &QObject::destroyed, this, [this, control] {
            FValues.remove(control);
            FLoaded.remove(control);
        });
    }
    QVariant Value(const QObject* control, const QString& name) const { return FValues.value(control).value(name); }
    // What a control stores once it has loaded: until that changes, Designer's copies of its values
    // are the layout's own, kept as they were read (a value the form saver would add or write
    // otherwise, such as a default frame side, is not added by opening and saving).
    void Loaded(const TCustomControl& control) { FLoaded.insert(&control, Stored(control)); }
    // True once the control stores other values, or a place or size other, than it loaded with.
    bool Edited(const TCustomControl& control)
    {
        const auto it = FLoaded.constFind(&control);
        if (it == FLoaded.cend())
            return true;
        if (*it == Stored(control))
            return false;
        FLoaded.erase(it);
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange) {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
            const QVariant value = watched->property(name.constData());
            if (value.isValid())
                FValues[watched].insert(QString::fromLatin1(name), value);
            // Designer gives a pasted or dropped widget its properties after it has named it.
            if (name == NewLabelMark && value.toBool() && FCore)
                if (auto* label = qobject_cast<TQRCustomLabel*>(watched))
                    QMetaObject::invokeMethod(
                        label, [core = FCore, label] { NameAsCaption(core, label); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static TStoredValues Stored(const TCustomControl& control)
    {
        TStoredValues values = SavedValues(control);
        values.append({ QStringLiteral("geometry"), control.geometry() });
        return values;
    }

    QHash<const QObject*, QHash<QString, QVariant>> FValues;
    QHash<const QObject*, TStoredValues> FLoaded;
    QDesignerFormEditorInterface* FCore = nullptr;
};

// Designer makes a control and then sets its values one by one, in an order of its own: the files
// it saves hold the Qt properties first (geometry, ParentFont, Caption, AutoSize), then ours
// (Font.*). While it does, the control is loading, as in the form loader, so that a caption given
// before AutoSize false or before its font does not size the label; Loaded() then does that work once.
void EndLoading(TCustomControl* control)
{
    if (!control->Loading())
        return;
    control->Loaded();
    TDesignerValues::Instance().Loaded(*control);
}

// Every control of a form, parents before their children, as the form loader ends them.
void EndLoading(QWidget* root)
{
    if (auto* control = qobject_cast<TCustomControl*>(root))
        EndLoading(control);
    for (TCustomControl* control : root->findChildren<TCustomControl*>())
        EndLoading(control);
}

// The widget box's icons, drawn on a 32-pixel square: what each control looks like on a page.
namespace Icons {

const QColor Ink(60, 60, 60);
const QColor Accent(32, 96, 192);
const QColor Tint(216, 230, 251);

void Frame(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

void Lines(QPainter& p, qreal left, qreal top, qreal right, int count, qreal step)
{
    p.setPen(QPen(Accent, 2));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(right - (i % 2) * 5, top + i * step));
}

void Letters(QPainter& p, const QRectF& r, const QString& text, int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Accent);
    p.drawText(r, Qt::AlignCenter, text);
}

void Skewline(QPainter& p)
{
    p.translate(16, 16);
    p.rotate(-45);
    Letters(p, QRectF(-16, -10, 32, 20), QStringLiteral("Ab"), 16);
    p.setPen(QPen(Ink, 1.5));
    p.drawLine(QPointF(-13, 9), QPointF(13, 9));
}

void SkewlineMemo(QPainter& p)
{
    p.translate(16, 16);
    p.rotate(-60);
    Lines(p, -12, -7, 12, 4, 5);
}

void Report(QPainter& p)
{
    QPolygonF page({ { 6, 2 }, { 21, 2 }, { 27, 8 }, { 27, 30 }, { 6, 30 } });
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawPolyline(QPolygonF({ { 21, 2 }, { 21, 8 }, { 27, 8 } }));
    p.setPen(Qt::NoPen);
    p.setBrush(Tint);
    for (qreal top : { 10.0, 17.0, 24.0 })
        p.drawRect(QRectF(8, top, 17, 4));
}

void Band(QPainter& p)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Tint);
    p.drawRect(QRectF(2, 9, 28, 14));
    Lines(p, 6, 14, 26, 2, 5);
}

void ChildBand(QPainter& p)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Tint);
    p.drawRect(QRectF(2, 3, 28, 10));
    p.drawRect(QRectF(10, 19, 20, 10));
    p.drawPolyline(QPolygonF({ { 5, 13 }, { 5, 24 }, { 10, 24 } }));
}

void Group(QPainter& p)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Tint);
    p.drawRect(QRectF(8, 3, 22, 8));
    p.drawRect(QRectF(8, 21, 22, 8));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ { 6, 7 }, { 3, 7 }, { 3, 25 }, { 6, 25 } }));
    Lines(p, 11, 16, 28, 1, 0);
}

void Label(QPainter& p)
{
    Frame(p, QRectF(2, 7, 28, 18));
    Letters(p, QRectF(2, 7, 28, 18), QStringLiteral("Ab"), 14);
}

void Memo(QPainter& p)
{
    Frame(p, QRectF(3, 3, 26, 26));
    Lines(p, 7, 9, 25, 4, 5);
}

void DBText(QPainter& p)
{
    // A field of the record: a cylinder beside its text.
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Tint);
    p.drawRect(QRectF(2, 8, 12, 16));
    p.drawEllipse(QRectF(2, 21, 12, 6));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(2.75, 8, 10.5, 16));
    p.setPen(QPen(Ink, 1.5));
    p.drawEllipse(QRectF(2, 5, 12, 6));
    Letters(p, QRectF(14, 6, 18, 20), QStringLiteral("A"), 16);
}

void SysData(QPainter& p)
{
    // The page's own data: a clock, and the page number's sign.
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 6, 18, 18));
    p.drawLine(QPointF(11, 15), QPointF(11, 9));
    p.drawLine(QPointF(11, 15), QPointF(15, 17));
    Letters(p, QRectF(18, 8, 14, 20), QStringLiteral("#"), 15);
}

void CrossTab(QPainter& p)
{
    // A grid under slanted headers.
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 14, 26, 15));
    for (int x : { 11, 19 })
        p.drawLine(QPointF(x, 14), QPointF(x, 29));
    p.drawLine(QPointF(3, 21.5), QPointF(29, 21.5));
    for (int x : { 11, 19, 27 })
        p.drawLine(QPointF(x, 14), QPointF(x + 5, 4));
}

} // namespace Icons

// Qt Designer keeps its own copy of each value it read under a name that is not a property (the
// dotted ones, such as the size values), and saves that copy. After every change the copies of an
// edited control are made what the form saver would store now, so that a moved band or a font of
// its own is saved.
void KeepStoredValues(QDesignerFormEditorInterface* core, QDesignerFormWindowInterface* form)
{
    static bool keeping = false;
    if (keeping || !form->mainContainer())
        return;
    keeping = true;
    const auto done = qScopeGuard([] { keeping = false; });
    for (TCustomControl* control : form->mainContainer()->findChildren<TCustomControl*>()) {
        // Half set, a control's values are not yet what it stores; unedited, it keeps the layout's.
        if (control->Loading() || !TDesignerValues::Instance().Edited(*control))
            continue;
        auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), control);
        auto* dynamic = qt_extension<QDesignerDynamicPropertySheetExtension*>(core->extensionManager(), control);
        if (!sheet || !dynamic)
            continue;
        const TStoredValues saved = SavedValues(*control);
        for (int index = sheet->count() - 1; index >= 0; --index) {
            const QString name = sheet->propertyName(index);
            const bool stillSaved = std::any_of(saved.cbegin(), saved.cend(), [&](const auto& v) { return v.first == name; });
            if (dynamic->isDynamicProperty(index) && control->StoresValue(name) && !stillSaved
                && SaverHasRule(*control, name))
                dynamic->removeDynamicProperty(index);
        }
        for (const auto& [name, value] : saved) {
            // These values are names and codes, never text to translate: given to Designer as bytes,
            // which it saves as <cstring>, as uic sets them up untranslated.
            const QVariant given = value.typeId() == QMetaType::QString ? QVariant(value.toString().toUtf8()) : value;
            int index = sheet->indexOf(name);
            if (index < 0) {
                index = dynamic->addDynamicProperty(name, given);
            } else if (const QVariant held = sheet->property(index); held.metaType() == given.metaType()) {
                if (held != given)
                    sheet->setProperty(index, given);
            } else if (const QString read = TDesignerValues::Instance().Value(control, name).toString();
                       read != value.toString() && !MeansValue(*control, name, read, value)) {
                // A string Designer read from the layout is of its own type, which takes no value
                // from here: it is made anew.
                dynamic->removeDynamicProperty(index);
                index = dynamic->addDynamicProperty(name, given);
            }
            if (index >= 0)
                sheet->setChanged(index, true);
        }
    }
}

// A label's caption is its name while the two are alike, as a new label from the widget box has
// it: renaming the label, as Designer does to a second one, renames the caption.
void CaptionFollowsName(QDesignerFormEditorInterface* core, TQRCustomLabel* label)
{
    auto name = std::make_shared<QString>(label->objectName());
    QObject::connect(label, &QObject::objectNameChanged, label, [core, label, name](const QString& newName) {
        // A label just made has no name yet, whatever its caption is going to be.
        if (!name->isEmpty() && label->Caption() == *name) {
            auto* sheet = core ? qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), label) : nullptr;
            if (const int index = sheet ? sheet->indexOf(QStringLiteral("Caption")) : -1; index >= 0) {
                sheet->setProperty(index, newName);
                sheet->setChanged(index, true);
            } else {
                label->SetCaption(newName);
            }
        }
        *name = newName;
    });
}

} // namespace

TWidgetPlugin::TWidgetPlugin(TEntry entry, QObject* parent)
    : QObject(parent)
    , FEntry(std::move(entry))
{
}

QIcon TWidgetPlugin::icon() const
{
    QIcon icon;
    for (int size : { 16, 24, 32, 48 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        FEntry.Icon(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TWidgetPlugin::initialize(QDesignerFormEditorInterface* core)
{
    if (FInitialized)
        return;
    FInitialized = true;
    FCore = core;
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
            // An opened form has all its values once it is the form's main container.
            connect(form, &QDesignerFormWindowInterface::mainContainerChanged, core, [](QWidget* main) {
                if (main)
                    EndLoading(main);
            });
            connect(form, &QDesignerFormWindowInterface::changed, core, [core, form] { KeepStoredValues(core, form); });
            connect(form, &QDesignerFormWindowInterface::geometryChanged, core, [core, form] { KeepStoredValues(core, form); });
        });
}

QWidget* TWidgetPlugin::createWidget(QWidget* parent)
{
    // Without Designer (QUiLoader with the plugin), a control is made as a program makes it.
    if (!FCore)
        return FEntry.Create(parent);
    QWidget* widget = FEntry.CreateInDesigner(parent);
    if (auto* control = qobject_cast<TCustomControl*>(widget)) {
        TDesignerValues::Instance().Watch(control, FCore);
        control->BeginLoading();
        // Designer sets a pasted, dropped or previewed control, or one of an opened form, before it
        // returns to its event loop: loading ends there at the latest.
        QMetaObject::invokeMethod(
            control, [control] { EndLoading(control); }, Qt::QueuedConnection);
    }
    if (auto* label = qobject_cast<TQRCustomLabel*>(widget); label && FEntry.CaptionFromName)
        CaptionFollowsName(FCore, label);
    return widget;
}

QString TWidgetPlugin::includeFile() const
{
    return QString::fromLatin1(FEntry.Meta->classInfo(FEntry.Meta->indexOfClassInfo("IncludeFile")).value());
}

QString TWidgetPlugin::domXml() const
{
    // A new control carries what the form saver stores for a fresh one, so that its stored values
    // are in the property editor from the start. A new label comes at the size of its name.
    const std::unique_ptr<QWidget> sample(FEntry.Create(nullptr));
    sample->setObjectName(name().mid(1));
    auto* control = qobject_cast<TCustomControl*>(sample.get());
    control->SetBounds(0, 0, FEntry.Size.width(), FEntry.Size.height());
    if (auto* label = qobject_cast<TQRCustomLabel*>(control); label && FEntry.CaptionFromName) {
        // Sized for its name as caption; the caption itself is given once Designer has named it.
        label->SetCaption(sample->objectName());
        const QSize size = label->sizeHint();
        label->SetBounds(0, 0, size.width(), size.height());
        label->SetCaption(QString());
    }
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("ui"));
    writer.writeAttribute(QStringLiteral("language"), QStringLiteral("c++"));
    WriteComponent(writer, *control);
    writer.writeEndElement();
    if (FEntry.CaptionFromName)
        xml.insert(xml.indexOf(u'>', xml.indexOf(QStringLiteral("<widget"))) + 1,
            QStringLiteral(R"(<property name="%1" stdset="0"><bool>true</bool></property>)").arg(QLatin1String(NewLabelMark)));
    return xml;
}

namespace {

// What makes a control's size: its properties and stored values, and its font, as text.
QStringList SizingValues(const TCustomControl& control)
{
    QStringList values;
    const QMetaObject* meta = control.metaObject();
    for (int i = TCustomControl::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QByteArrayView name(property.name());
        if (name == "Left" || name == "Top" || name == "Width" || name == "Height")
            continue;
        const QVariant value = property.read(&control);
        values.append(
            value.typeId() == QMetaType::QStringList ? value.toStringList().join(u'\n') : value.toString());
    }
    for (const auto& [name, value] : SavedValues(control))
        values.append(name + u'=' + value.toString());
    values.append(control.Font()->ToQFont().toString());
    return values;
}

// A control as Designer holds it. Until one of its values changes, it keeps the size its layout
// gave it: an auto-sized label whose stored box is not the one it works out now (a layout made
// with other fonts) is saved as it was read, and takes its own size at the first change, as
// auto-sizing always does after a change. Its widget font, which Designer's property editor
// shows, is in points, as a user gives a font ("Arial, 9" rather than 12 pixels).
template <class T>
class TInDesigner final : public T {
public:
    using T::T;

    void SetBounds(int left, int top, int width, int height) override
    {
        if (HoldsSize()) {
            width = this->Width();
            height = this->Height();
        }
        T::SetBounds(left, top, width, height);
    }
    void Loaded() override
    {
        FHolding = true;
        T::Loaded();
        FLoadedValues = SizingValues(*this);
    }

protected:
    bool event(QEvent* event) override
    {
        // The font in points means the one the control has: it is not taken back as a new one.
        if (event->type() == QEvent::FontChange && FShowingPoints)
            return QWidget::event(event);
        const bool handled = T::event(event);
        if ((event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
            && this->testAttribute(Qt::WA_SetFont) && this->font().pixelSize() > 0) {
            QFont font = this->font();
            font.setPointSize(this->Font()->Size());
            FShowingPoints = true;
            this->setFont(font);
            FShowingPoints = false;
        }
        return handled;
    }

private:
    bool HoldsSize()
    {
        if (FHolding && !FLoadedValues.isEmpty() && SizingValues(*this) != FLoadedValues) {
            FHolding = false;
            FLoadedValues.clear();
        }
        return FHolding;
    }

    bool FHolding = false;
    bool FShowingPoints = false;
    QStringList FLoadedValues;
};

template <class T>
QWidget* Make(QWidget* parent)
{
    return new T(parent);
}

} // namespace

TSkewlinePlugins::TSkewlinePlugins(QObject* parent)
    : QObject(parent)
{
    const QList<TWidgetPlugin::TEntry> entries {
        { &TSkewline::staticMetaObject, tr("A report label whose caption is turned by any whole angle"),
            Icons::Skewline, false, { 86, 86 }, Make<TSkewline>, Make<TInDesigner<TSkewline>>, true },
        { &TSkewlineMemo::staticMetaObject, tr("Wrapped lines turned by any whole angle: headers over narrow columns"),
            Icons::SkewlineMemo, false, { 60, 120 }, Make<TSkewlineMemo>, Make<TInDesigner<TSkewlineMemo>> },
        { &TQuickRep::staticMetaObject, tr("A report: its page, bands and printing"), Icons::Report,
            true, { 816, 400 }, Make<TQuickRep>, Make<TInDesigner<TQuickRep>> },
        { &TQRBand::staticMetaObject, tr("A band of a report: title, page header, detail, footer or summary"),
            Icons::Band, true, { 710, 100 }, Make<TQRBand>, Make<TInDesigner<TQRBand>> },
        { &TQRChildBand::staticMetaObject, tr("A band printed after its parent band"), Icons::ChildBand, true,
            { 710, 60 }, Make<TQRChildBand>, Make<TInDesigner<TQRChildBand>> },
        { &TQRGroup::staticMetaObject, tr("A group header band: printed where a field's value changes, with its footer band"),
            Icons::Group, true, { 710, 40 }, Make<TQRGroup>, Make<TInDesigner<TQRGroup>> },
        { &TQRLabel::staticMetaObject, tr("A report label: one line, or wrapped at its width"),
            Icons::Label, false, { 120, 17 }, Make<TQRLabel>, Make<TInDesigner<TQRLabel>>, true },
        { &TQRMemo::staticMetaObject, tr("A report label of several lines"), Icons::Memo, false,
            { 200, 60 }, Make<TQRMemo>, Make<TInDesigner<TQRMemo>> },
        { &TQRDBText::staticMetaObject, tr("A report label printing a field of the current record, or a total of it"),
            Icons::DBText, false, { 80, 17 }, Make<TQRDBText>, Make<TInDesigner<TQRDBText>> },
        { &TQRSysData::staticMetaObject, tr("A report label printing the page number, page count, date, time or title"),
            Icons::SysData, false, { 80, 17 }, Make<TQRSysData>, Make<TInDesigner<TQRSysData>> },
        { &TQRCrossTab::staticMetaObject, tr("A cross-tab: columns from the data under turned headers, with totals"),
            Icons::CrossTab, false, { 400, 120 }, Make<TQRCrossTab>, Make<TInDesigner<TQRCrossTab>> },
    };
    for (const TWidgetPlugin::TEntry& entry : entries) {
        Makers().insert(entry.Meta, entry.Create);
        FWidgets.append(new TWidgetPlugin(entry, this));
    }
}
