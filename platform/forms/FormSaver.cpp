#include "FormSaver.h"

#include "../controls/Control.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QXmlStreamWriter>

using namespace Platform;

namespace {

void WriteValue(QXmlStreamWriter& xml, const QString& name, const QVariant& value, const QMetaProperty* property)
{
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), name);
    if (property && property->isEnumType()) {
        const QMetaEnum e = property->enumerator();
        const int v = value.toInt();
        if (const char* key = e.valueToKey(v))
            xml.writeTextElement(QStringLiteral("enum"), QStringLiteral("%1::%2").arg(e.scope(), key));
        else
            xml.writeTextElement(QStringLiteral("number"), QString::number(v));
    } else if (value.typeId() == QMetaType::Bool) {
        xml.writeTextElement(QStringLiteral("bool"), value.toBool() ? "true" : "false");
    } else if (value.typeId() == QMetaType::QStringList) {
        xml.writeStartElement(QStringLiteral("stringlist"));
        for (const QString& line : value.toStringList())
            xml.writeTextElement(QStringLiteral("string"), line);
        xml.writeEndElement();
    } else if (value.typeId() == QMetaType::QString) {
        xml.writeTextElement(QStringLiteral("string"), value.toString());
    } else {
        xml.writeTextElement(QStringLiteral("number"), QString::number(value.toLongLong()));
    }
    xml.writeEndElement();
}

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
    case TStoreRule::ColorRule:
        return !component.ParentColor() && component.Color() != clWindow;
    case TStoreRule::FontRule:
        return !component.ParentFont();
    }
    return true;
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
        if (name == QLatin1String("Name"))
            continue;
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
    for (const auto& [name, value] : component.DefinedValues())
        WriteValue(xml, name, value, nullptr);
    for (const QObject* child : component.children()) {
        if (const auto* control = qobject_cast<const TCustomControl*>(child))
            WriteComponent(xml, *control);
    }
    xml.writeEndElement();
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
    xml.writeStartElement(QStringLiteral("widget"));
    xml.writeAttribute(QStringLiteral("class"), QString::fromLatin1(form.metaObject()->className()));
    xml.writeAttribute(QStringLiteral("name"), form.objectName());
    for (const QObject* child : form.children()) {
        if (const auto* control = qobject_cast<const TCustomControl*>(child))
            WriteComponent(xml, *control);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}
