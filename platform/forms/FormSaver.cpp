/*
 * Turns a form and the controls on it into Qt Designer XML. SaveLayout writes the root and hands
 * each control to WriteComponent, which walks the published list, asks Stored whether a value is
 * to be kept, lets WriteValue choose its XML type, then recurses into child controls.
 * WriteCustomWidgets afterwards walks the controls again to declare their classes. All of them
 * write to one stream, so each has to close every element it opens.
 */
#include <Skewline/forms/FormSaver.h>

#include <Skewline/controls/Control.h>

#include <QMetaEnum>
#include <QMetaProperty>
#include <QXmlStreamWriter>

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

// Of the form itself only the Qt base class and the object name are stored, none of its
// properties. The object name appears twice, as the layout's class and as the root widget's name.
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
    xml.writeStartElement(QStringLiteral("widget"));
    xml.writeAttribute(QStringLiteral("class"), QString::fromLatin1(QtBase(form.metaObject())->className()));
    xml.writeAttribute(QStringLiteral("name"), form.objectName());
    for (const QObject* child : form.children()) {
        if (const auto* control = qobject_cast<const TCustomControl*>(child))
            WriteComponent(xml, *control);
    }
    xml.writeEndElement();
    WriteCustomWidgets(xml, form);
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}
