// SPDX-License-Identifier: MIT
#include <Skewline/forms/FormSaver.h>

#include <Skewline/controls/Control.h>
#include <Skewline/forms/Form.h>
#include <Skewline/forms/FormLoader.h>
#include <Skewline/graphics/Gdi.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QXmlStreamWriter>

#include <functional>
#include <memory>

using namespace Platform;

namespace {

// The stored strings that a user reads, which uic and Qt Designer offer for translation; the others
// are names and codes (Font.Name, Frame.Color, a handler's name) and carry notr="true".
bool IsUserText(const QString& name)
{
    // Names are compared whole and with case, so a new property whose text the user reads has to
    // be added here to be offered for translation.
    static const QStringList userText { QStringLiteral("Caption"), QStringLiteral("Hint"), QStringLiteral("Lines"),
        QStringLiteral("ReportTitle") };
    return userText.contains(name);
}

// Our values are set by name (stdset="0"): none of them has a Qt setter that code made by uic could call.
void WriteValue(QXmlStreamWriter& xml, const QString& name, const QVariant& value, const QMetaProperty* property)
{
    // Leaves the element open for the caller to fill and close. For a string list the mark stands
    // on the list, not on its lines.
    const auto textElement = [&](const QString& element) {
        xml.writeStartElement(element);
        if (!IsUserText(name))
            xml.writeAttribute(QStringLiteral("notr"), QStringLiteral("true"));
    };
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("stdset"), QStringLiteral("0"));
    // Only a value read through its Qt property can be written as an enum; nested and defined
    // values come with a null property and are told apart by their variant type alone.
    if (property && property->isEnumType()) {
        const QMetaEnum e = property->enumerator();
        const int v = value.toInt();
        // valueToKey gives null for a number that matches no key, as a combination of flags can
        // be; the plain number keeps such a value.
        if (const char* key = e.valueToKey(v))
            xml.writeTextElement(QStringLiteral("enum"), QStringLiteral("%1::%2").arg(e.scope(), key));
        else
            xml.writeTextElement(QStringLiteral("number"), QString::number(v));
    } else if (value.typeId() == QMetaType::Bool) {
        xml.writeTextElement(QStringLiteral("bool"), value.toBool() ? "true" : "false");
    } else if (value.typeId() == QMetaType::QStringList) {
        textElement(QStringLiteral("stringlist"));
        for (const QString& line : value.toStringList())
            xml.writeTextElement(QStringLiteral("string"), line);
        xml.writeEndElement();
    } else if (value.typeId() == QMetaType::QString) {
        textElement(QStringLiteral("string"));
        xml.writeCharacters(value.toString());
        xml.writeEndElement();
    } else {
        xml.writeTextElement(QStringLiteral("number"), QString::number(value.toLongLong()));
    }
    xml.writeEndElement();
}

// Nested groups are tested with an invalid variant, which reads as empty, false and 0: WhenFalse
// then keeps the group, while WhenNotEmpty, WhenAssigned and WhenNonZero drop it. The colour and
// font rules ignore the value and ask the component.
bool Stored(const TCustomControl& component, TStoreRule rule, const QVariant& value)
{
    switch (rule) {
    case TStoreRule::Always:
        return true;
    case TStoreRule::WhenNotEmpty:
    case TStoreRule::WhenAssigned:
        return !value.toString().isEmpty();
    case TStoreRule::WhenFalse:
        return !value.toBool();
    case TStoreRule::WhenNonZero:
        return value.toLongLong() != 0;
    // An own colour of red is stored; an own clWindow, or a red that comes from the parent, is
    // not.
    case TStoreRule::ColorRule:
        return !component.ParentColor() && component.Color() != clWindow;
    case TStoreRule::FontRule:
        return !component.ParentFont();
    }
    // Reached only by a rule that has no case above; storing the value loses nothing.
    return true;
}

// The bounds as Qt Designer and uic look for them, in place of Left, Top, Width and Height.
void WriteGeometry(QXmlStreamWriter& xml, const QRect& bounds)
{
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("geometry"));
    xml.writeStartElement(QStringLiteral("rect"));
    xml.writeTextElement(QStringLiteral("x"), QString::number(bounds.x()));
    xml.writeTextElement(QStringLiteral("y"), QString::number(bounds.y()));
    xml.writeTextElement(QStringLiteral("width"), QString::number(bounds.width()));
    xml.writeTextElement(QStringLiteral("height"), QString::number(bounds.height()));
    xml.writeEndElement();
    xml.writeEndElement();
}

// The Qt class a layout's tools know a class of ours by.
const QMetaObject* QtBase(const QMetaObject* meta)
{
    // The test is on the name alone, so a class of ours whose name began with Q would end the walk
    // early. A plain Qt widget gives its own class.
    while (meta && !QByteArray(meta->className()).startsWith('Q'))
        meta = meta->superClass();
    return meta;
}

// A class with a header of its own is one that Qt Designer offers.
QString IncludeFile(const QMetaObject* meta)
{
    // indexOfClassInfo also finds an inherited entry, so the index is compared with the first one
    // this class declares itself. With one entry in the base and none here, the index is 0 and the
    // offset 1, which gives an empty string; a missing entry gives -1 and fails the same test.
    const int index = meta->indexOfClassInfo("IncludeFile");
    return index >= meta->classInfoOffset() ? QString::fromLatin1(meta->classInfo(index).value()) : QString();
}

// Walks from each control's class up through its bases and stops at the first without a header of
// its own, so every class on the list has one. Ten controls of one class still give one entry.
void CollectClasses(const QObject& parent, QList<const QMetaObject*>& classes)
{
    for (const QObject* child : parent.children()) {
        if (!qobject_cast<const TCustomControl*>(child))
            continue;
        for (const QMetaObject* meta = child->metaObject(); meta && !IncludeFile(meta).isEmpty(); meta = meta->superClass())
            if (!classes.contains(meta))
                classes.append(meta);
        CollectClasses(*child, classes);
    }
}

// What uic and Qt Designer need to know of each class of ours: what it extends and its header.
void WriteCustomWidgets(QXmlStreamWriter& xml, const QWidget& form)
{
    QList<const QMetaObject*> classes;
    CollectClasses(form, classes);
    if (classes.isEmpty())
        return;
    xml.writeStartElement(QStringLiteral("customwidgets"));
    for (const QMetaObject* meta : std::as_const(classes)) {
        // A base without a header of its own is not on the list, so "extends" names the nearest Qt
        // class above it instead.
        const QMetaObject* base = meta->superClass();
        if (IncludeFile(base).isEmpty())
            base = QtBase(base);
        xml.writeStartElement(QStringLiteral("customwidget"));
        xml.writeTextElement(QStringLiteral("class"), QString::fromLatin1(meta->className()));
        xml.writeTextElement(QStringLiteral("extends"), QString::fromLatin1(base->className()));
        // "<Skewline/...>" is an include on the compiler's path, as uic writes it for a global header.
        const QString include = IncludeFile(meta);
        xml.writeStartElement(QStringLiteral("header"));
        // The brackets only choose the location and are not written: "<a/b.h>" has 7 characters,
        // and mid(1, 5) leaves a/b.h.
        if (include.startsWith(u'<') && include.endsWith(u'>')) {
            xml.writeAttribute(QStringLiteral("location"), QStringLiteral("global"));
            xml.writeCharacters(include.mid(1, include.size() - 2));
        } else {
            xml.writeCharacters(include);
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The widgets a layout holds: ours and the Qt controls in it, not the parts Qt makes for a control
// (a combo box's list, which has no name or one of Qt's own).
bool IsLayoutWidget(const QObject* child)
{
    return child->isWidgetType() && !child->objectName().isEmpty()
        && !child->objectName().startsWith(QLatin1String("qt_"));
}

// A Qt control of the class as a layout makes it, on a window like the form: what a control takes
// from its window (a button is its dialog's auto-default one) is then the same, and only what the
// layout set differs from it.
std::unique_ptr<QWidget> QtSample(const QMetaObject* meta, QWidget& host)
{
    static const QHash<QByteArray, std::function<QWidget*(QWidget*)>> make {
        { "QWidget", [](QWidget* p) -> QWidget* { return new QWidget(p); } },
        { "QDialog", [](QWidget* p) -> QWidget* { return new QDialog(p); } },
        { "QFrame", [](QWidget* p) -> QWidget* { return new QFrame(p); } },
        { "QLabel", [](QWidget* p) -> QWidget* { return new QLabel(p); } },
        { "QPushButton", [](QWidget* p) -> QWidget* { return new QPushButton(p); } },
        { "QCheckBox", [](QWidget* p) -> QWidget* { return new QCheckBox(p); } },
        { "QRadioButton", [](QWidget* p) -> QWidget* { return new QRadioButton(p); } },
        { "QLineEdit", [](QWidget* p) -> QWidget* { return new QLineEdit(p); } },
        { "QComboBox", [](QWidget* p) -> QWidget* { return new QComboBox(p); } },
        { "QGroupBox", [](QWidget* p) -> QWidget* { return new QGroupBox(p); } },
    };
    const auto it = make.constFind(QByteArray(meta->className()));
    return it == make.cend() ? nullptr : std::unique_ptr<QWidget>((*it)(&host));
}

void WriteColor(QXmlStreamWriter& xml, const QColor& color)
{
    xml.writeStartElement(QStringLiteral("color"));
    xml.writeAttribute(QStringLiteral("alpha"), QString::number(color.alpha()));
    xml.writeTextElement(QStringLiteral("red"), QString::number(color.red()));
    xml.writeTextElement(QStringLiteral("green"), QString::number(color.green()));
    xml.writeTextElement(QStringLiteral("blue"), QString::number(color.blue()));
    xml.writeEndElement();
}

// The types of Qt property written as they are (a picture is written by its file, WritePicture); an
// icon, a cursor, a size policy and a locale stay as Qt sets them.
bool IsWritten(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QKeySequence:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QSize:
    case QMetaType::QFont:
    case QMetaType::QPalette:
        return true;
    default:
        return false;
    }
}

// An enumeration's value by its key, as a form's stored values name it.
QVariant KeyOf(const QMetaProperty& property, const QVariant& value)
{
    return QString::fromLatin1(property.enumerator().valueToKey(value.toInt()));
}

// A Qt property's value of a type IsWritten() takes, as Qt's form builder reads it back; a font or
// palette only where it differs from plain, the sample's.
void WriteQtValue(QXmlStreamWriter& xml, const QMetaProperty& property, const QVariant& value, const QVariant& plain)
{
    const auto text = [&](const QString& element, const QString& content) { xml.writeTextElement(element, content); };
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        const QString scope = QString::fromLatin1(e.scope()) + QStringLiteral("::");
        if (!e.isFlag())
            return text(QStringLiteral("enum"), scope + QString::fromLatin1(e.valueToKey(value.toInt())));
        QStringList keys = QString::fromLatin1(e.valueToKeys(value.toInt())).split(u'|', Qt::SkipEmptyParts);
        for (QString& key : keys)
            key.prepend(scope);
        return text(QStringLiteral("set"), keys.join(u'|'));
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return text(QStringLiteral("bool"), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
        return text(QStringLiteral("number"), value.toString());
    case QMetaType::UInt:
        return text(QStringLiteral("UInt"), value.toString());
    case QMetaType::Double:
        return text(QStringLiteral("double"), QString::number(value.toDouble(), 'g', 17));
    case QMetaType::QString:
    case QMetaType::QKeySequence:
        return text(QStringLiteral("string"), value.toString());
    case QMetaType::QByteArray:
        return text(QStringLiteral("cstring"), QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList:
        xml.writeStartElement(QStringLiteral("stringlist"));
        for (const QString& line : value.toStringList())
            xml.writeTextElement(QStringLiteral("string"), line);
        xml.writeEndElement();
        return;
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        xml.writeStartElement(QStringLiteral("size"));
        xml.writeTextElement(QStringLiteral("width"), QString::number(size.width()));
        xml.writeTextElement(QStringLiteral("height"), QString::number(size.height()));
        xml.writeEndElement();
        return;
    }
    case QMetaType::QFont: {
        // Only what the layout set: the rest comes from the window, as it did.
        const QFont font = value.value<QFont>();
        const QFont was = plain.value<QFont>();
        xml.writeStartElement(QStringLiteral("font"));
        if (font.family() != was.family())
            xml.writeTextElement(QStringLiteral("family"), font.family());
        // The loader gives a control's points their pixels at 96 ppi; this takes them back.
        const int points = font.pointSize() > 0 ? font.pointSize() : Skewline::Gdi::MulDiv(font.pixelSize(), 72, 96);
        if (font.pointSize() != was.pointSize() || font.pixelSize() != was.pixelSize())
            xml.writeTextElement(QStringLiteral("pointsize"), QString::number(points));
        const auto flag = [&](const char* name, bool on, bool before) {
            if (on != before)
                xml.writeTextElement(QLatin1String(name), on ? QStringLiteral("true") : QStringLiteral("false"));
        };
        flag("bold", font.bold(), was.bold());
        flag("italic", font.italic(), was.italic());
        flag("underline", font.underline(), was.underline());
        flag("strikeout", font.strikeOut(), was.strikeOut());
        xml.writeEndElement();
        return;
    }
    case QMetaType::QPalette: {
        // The colours the layout changed, in each state of the window.
        const QPalette palette = value.value<QPalette>();
        const QPalette was = plain.value<QPalette>();
        xml.writeStartElement(QStringLiteral("palette"));
        const std::pair<QPalette::ColorGroup, const char*> groups[] {
            { QPalette::Active, "active" }, { QPalette::Inactive, "inactive" }, { QPalette::Disabled, "disabled" } };
        const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
        for (const auto& [group, name] : groups) {
            xml.writeStartElement(QLatin1String(name));
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const QBrush brush = palette.brush(group, QPalette::ColorRole(role));
                if (brush == was.brush(group, QPalette::ColorRole(role)) || brush.style() != Qt::SolidPattern)
                    continue;
                xml.writeStartElement(QStringLiteral("colorrole"));
                xml.writeAttribute(QStringLiteral("role"), QString::fromLatin1(roles.valueToKey(role)));
                xml.writeStartElement(QStringLiteral("brush"));
                xml.writeAttribute(QStringLiteral("brushstyle"), QStringLiteral("SolidPattern"));
                WriteColor(xml, brush.color());
                xml.writeEndElement();
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        return;
    }
    default:
        return;
    }
}

void WriteQtProperty(QXmlStreamWriter& xml, const QMetaProperty& property, const QVariant& value, const QVariant& plain)
{
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(property.name()));
    WriteQtValue(xml, property, value, plain);
    xml.writeEndElement();
}

// A picture by the file it was loaded from, while it is the picture loaded; one put there since has
// no file to name.
void WritePicture(QXmlStreamWriter& xml, const QWidget& widget, const QMetaProperty& property, const QPixmap& picture)
{
    const QVariantList loaded = widget.property(PictureFilesProperty).toMap().value(QLatin1String(property.name())).toList();
    if (loaded.size() != 2 || loaded.first().toLongLong() != picture.cacheKey())
        return;
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(property.name()));
    xml.writeTextElement(QStringLiteral("pixmap"), loaded.last().toString());
    xml.writeEndElement();
}

// The Qt properties a layout set on widget (those that differ from the sample's), a handler's
// name that it holds for an event, its buddy and its items.
void WriteQtValues(QXmlStreamWriter& xml, const QWidget& widget, const QWidget* sample)
{
    WriteGeometry(xml, widget.geometry());
    const QMetaObject* meta = widget.metaObject();
    // A form's own values (BorderStyle, OnShow) are set by name, as on our controls: code that uic
    // makes for its Qt class has no setter for them.
    const QMetaObject* base = QtBase(meta);
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QByteArray name = property.name();
        if (!sample || !property.isWritable() || !property.isStored() || !property.isDesignable() || name == "objectName"
            || name == "geometry")
            continue;
        // A font or palette that the window gives is not the control's own.
        if ((name == "font" && !widget.testAttribute(Qt::WA_SetFont))
            || (name == "palette" && !widget.testAttribute(Qt::WA_SetPalette)))
            continue;
        const QVariant value = property.read(&widget);
        const QVariant plain = property.read(sample);
        if (value == plain)
            continue;
        if (value.typeId() == QMetaType::QPixmap)
            WritePicture(xml, widget, property, value.value<QPixmap>());
        else if (i >= base->propertyCount())
            WriteValue(xml, QString::fromLatin1(name), property.isEnumType() ? KeyOf(property, value) : value, nullptr);
        else if (property.isEnumType() || IsWritten(value))
            WriteQtProperty(xml, property, value, plain);
    }
    for (const QByteArray& name : widget.dynamicPropertyNames()) {
        if (name == PictureFilesProperty)
            continue;
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        xml.writeAttribute(QStringLiteral("stdset"), QStringLiteral("0"));
        xml.writeStartElement(QStringLiteral("string"));
        xml.writeAttribute(QStringLiteral("notr"), QStringLiteral("true"));
        xml.writeCharacters(widget.property(name.constData()).toString());
        xml.writeEndElement();
        xml.writeEndElement();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->buddy()) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("buddy"));
        xml.writeTextElement(QStringLiteral("cstring"), label->buddy()->objectName());
        xml.writeEndElement();
    }
    if (const auto* box = qobject_cast<const QComboBox*>(&widget))
        for (int i = 0; i < box->count(); ++i) {
            xml.writeStartElement(QStringLiteral("item"));
            xml.writeStartElement(QStringLiteral("property"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("text"));
            xml.writeTextElement(QStringLiteral("string"), box->itemText(i));
            xml.writeEndElement();
            xml.writeEndElement();
        }
}

void WriteChildren(QXmlStreamWriter& xml, const QWidget& parent, QWidget& host);

void WriteQtWidget(QXmlStreamWriter& xml, const QWidget& widget, QWidget& host)
{
    const QMetaObject* meta = QtBase(widget.metaObject());
    xml.writeStartElement(QStringLiteral("widget"));
    xml.writeAttribute(QStringLiteral("class"), QString::fromLatin1(meta->className()));
    xml.writeAttribute(QStringLiteral("name"), widget.objectName());
    WriteQtValues(xml, widget, QtSample(meta, host).get());
    WriteChildren(xml, widget, host);
    xml.writeEndElement();
}

void WriteChildren(QXmlStreamWriter& xml, const QWidget& parent, QWidget& host)
{
    for (const QObject* child : parent.children()) {
        if (const auto* control = qobject_cast<const TCustomControl*>(child))
            WriteComponent(xml, *control);
        else if (IsLayoutWidget(child))
            WriteQtWidget(xml, *static_cast<const QWidget*>(child), host);
    }
}

// The order Tab moves through the form's controls.
void WriteTabStops(QXmlStreamWriter& xml, const QWidget& form)
{
    QStringList stops;
    for (const QWidget* w = form.nextInFocusChain(); w && w != &form; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && IsLayoutWidget(w) && w->window() == &form)
            stops.append(w->objectName());
    if (stops.isEmpty())
        return;
    xml.writeStartElement(QStringLiteral("tabstops"));
    for (const QString& stop : std::as_const(stops))
        xml.writeTextElement(QStringLiteral("tabstop"), stop);
    xml.writeEndElement();
}

} // namespace

void WriteComponent(QXmlStreamWriter& xml, const TCustomControl& component)
{
    const QMetaObject* meta = component.metaObject();
    xml.writeStartElement(QStringLiteral("widget"));
    xml.writeAttribute(QStringLiteral("class"), QString::fromLatin1(meta->className()));
    xml.writeAttribute(QStringLiteral("name"), component.objectName());
    for (const TPublishedProperty& published : component.Published()) {
        const QString name = QString::fromLatin1(published.Name);
        // The name is already stored as the element's attribute.
        if (name == QLatin1String("Name"))
            continue;
        // Left stands for all four bounds: geometry is written at its place in the published
        // order, whatever its storage rule, and the other three are skipped below. A class that
        // does not publish Left gets no geometry.
        if (name == QLatin1String("Left")) {
            WriteGeometry(xml, component.geometry());
            continue;
        }
        if (name == QLatin1String("Top") || name == QLatin1String("Width") || name == QLatin1String("Height"))
            continue;
        // Tested before the property lookup, so a name that stands for a group needs no Qt
        // property. The rule keeps or drops the group as a whole.
        const TStoredValues nested = component.NestedValues(name);
        if (!nested.isEmpty()) {
            if (Stored(component, published.Rule, QVariant()))
                for (const auto& [valueName, value] : nested)
                    WriteValue(xml, valueName, value, nullptr);
            continue;
        }
        const int index = meta->indexOfProperty(published.Name);
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        const QVariant value = property.read(&component);
        if (Stored(component, published.Rule, value))
            WriteValue(xml, name, value, &property);
    }
    // No storage rule applies here: whatever the component returns is written.
    for (const auto& [name, value] : component.DefinedValues())
        WriteValue(xml, name, value, nullptr);
    for (const QObject* child : component.children()) {
        if (const auto* control = qobject_cast<const TCustomControl*>(child))
            WriteComponent(xml, *control);
    }
    xml.writeEndElement();
}

// Follows the nested and defined steps of WriteComponent, so a change there to the order or the
// test has to be made here too.
TStoredValues SavedValues(const TCustomControl& component)
{
    TStoredValues values;
    for (const TPublishedProperty& published : component.Published()) {
        const TStoredValues nested = component.NestedValues(QString::fromLatin1(published.Name));
        if (!nested.isEmpty() && Stored(component, published.Rule, QVariant()))
            values.append(nested);
    }
    values.append(component.DefinedValues());
    return values;
}

QByteArray SaveLayout(const QWidget& form)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("4.0"));
    xml.writeTextElement(QStringLiteral("class"), form.objectName());
    // The form's own class is the program's; the layout names the Qt class it is built on, which
    // every tool can make.
    const QMetaObject* base = QtBase(form.metaObject());
    xml.writeStartElement(QStringLiteral("widget"));
    xml.writeAttribute(QStringLiteral("class"), QString::fromLatin1(base->className()));
    xml.writeAttribute(QStringLiteral("name"), form.objectName());
    // A plain form of the form's class, which the form is compared with, holds the samples of its
    // controls.
    std::unique_ptr<QWidget> host;
    if (qobject_cast<const TForm*>(&form))
        host = std::make_unique<TForm>();
    else if (qobject_cast<const QDialog*>(&form))
        host = std::make_unique<QDialog>();
    else
        host = std::make_unique<QWidget>();
    WriteQtValues(xml, form, host.get());
    WriteChildren(xml, form, *host);
    xml.writeEndElement();
    WriteCustomWidgets(xml, form);
    WriteTabStops(xml, form);
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}
