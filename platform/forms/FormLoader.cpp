#include <Skewline/forms/FormLoader.h>

#include <Skewline/controls/Control.h>
#include <Skewline/graphics/Gdi.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QMetaClassInfo>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QXmlStreamReader>

#include <climits>
#include <cmath>
#include <memory>
#include <utility>

using namespace Skewline::Gdi;

namespace {

[[noreturn]] void Fail(const QString& path, const QString& problem)
{
    throw EFormError(QStringLiteral("%1: %2").arg(path, problem).toStdString());
}

// Why a stored value cannot go into a published property; empty when it can. Enumerations take
// only their own keys, numbers only what the property holds.
QString ValueProblem(const QMetaProperty& property, const QString& kind, const QString& text)
{
    if (kind == QLatin1String("enum") || kind == QLatin1String("set")) {
        if (!property.isEnumType())
            return {};
        const QMetaEnum e = property.enumerator();
        for (const QString& part : text.split(u'|', Qt::SkipEmptyParts)) {
            const QString key = part.trimmed().section(QStringLiteral("::"), -1);
            bool ok = false;
            e.keyToValue(key.toLatin1().constData(), &ok);
            if (!ok) {
                QStringList keys;
                for (int i = 0; i < e.keyCount(); ++i)
                    keys.append(QString::fromLatin1(e.key(i)));
                return QStringLiteral("\"%1\" is not one of the values of %2 (%3)")
                    .arg(part.trimmed(), QString::fromLatin1(property.name()), keys.join(QStringLiteral(", ")));
            }
        }
        return {};
    }
    if (kind == QLatin1String("number") || kind == QLatin1String("double")) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return QStringLiteral("\"%1\" is not a number %2 can take").arg(text, QString::fromLatin1(property.name()));
        const int type = property.metaType().id();
        const auto fits = [&](double low, double high) { return value >= low && value <= high; };
        // A class names its int properties that hold 16 bits (for Qt Designer, which has no short).
        const QMetaObject* owner = property.enclosingMetaObject();
        const int int16 = owner->indexOfClassInfo("Int16");
        const bool narrow = type == QMetaType::Short
            || (int16 >= 0 && QByteArray(owner->classInfo(int16).value()).split(',').contains(property.name()));
        if ((narrow && !fits(SHRT_MIN, SHRT_MAX)) || (type == QMetaType::Int && !fits(INT_MIN, INT_MAX)))
            return QStringLiteral("%1 does not fit %2").arg(text, QString::fromLatin1(property.name()));
    }
    return {};
}

} // namespace

void SubstituteFonts()
{
    // The old sans-serif screen fonts were narrow; Liberation Sans keeps the widths that the
    // stored layouts were designed around, where a wider face would cut their texts.
    for (const char* face : { "MS Sans Serif", "System" })
        QFont::insertSubstitutions(QString::fromLatin1(face), { "Liberation Sans", "Arial", "DejaVu Sans" });
}

namespace {

// QUiLoader loads every Qt Designer plugin it can find as it is made (Debian's Qt Quick one pulls
// in Qt Quick), which costs a program's start-up more than its forms. Ours makes its own classes:
// plugins are looked for only when a layout names a class nobody here knows.
QStringList LibraryPathsSetAside;

QObject* WithoutDesignerPlugins(QObject* parent)
{
    LibraryPathsSetAside = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    return parent;
}

} // namespace

TFormLoader::TFormLoader(QObject* parent)
    : QUiLoader(WithoutDesignerPlugins(parent))
{
    QCoreApplication::setLibraryPaths(std::exchange(LibraryPathsSetAside, {}));
    SubstituteFonts();
    RegisterClass<TQuickRep>();
    RegisterClass<TQRBand>();
    RegisterClass<TQRChildBand>();
    RegisterClass<TQRLabel>();
    RegisterClass<TQRMemo>();
}

const QMetaObject* TFormLoader::MetaObjectFor(const QString& className)
{
    if (auto it = FClasses.constFind(className); it != FClasses.cend())
        return it->Meta;
    if (auto it = FQtClasses.constFind(className); it != FQtClasses.cend())
        return *it;
    // The common Qt classes are known by their meta-objects; others are asked of a sample, which
    // costs making one.
    static const QHash<QString, const QMetaObject*> common {
        { "QWidget", &QWidget::staticMetaObject },
        { "QDialog", &QDialog::staticMetaObject },
        { "QFrame", &QFrame::staticMetaObject },
        { "QLabel", &QLabel::staticMetaObject },
        { "QPushButton", &QPushButton::staticMetaObject },
        { "QToolButton", &QToolButton::staticMetaObject },
        { "QCheckBox", &QCheckBox::staticMetaObject },
        { "QRadioButton", &QRadioButton::staticMetaObject },
        { "QLineEdit", &QLineEdit::staticMetaObject },
        { "QComboBox", &QComboBox::staticMetaObject },
        { "QGroupBox", &QGroupBox::staticMetaObject },
        { "QSpinBox", &QSpinBox::staticMetaObject },
        { "QTextEdit", &QTextEdit::staticMetaObject },
        { "QPlainTextEdit", &QPlainTextEdit::staticMetaObject },
    };
    if (const auto it = common.constFind(className); it != common.cend())
        return *it;
    if (!availableWidgets().contains(className) && !FPluginsLoaded) {
        FPluginsLoaded = true;
        for (const QString& path : QCoreApplication::libraryPaths())
            addPluginPath(path + QStringLiteral("/designer"));
    }
    if (!availableWidgets().contains(className))
        return nullptr;
    std::shared_ptr<QWidget> probe(QUiLoader::createWidget(className, nullptr, QString()));
    const QMetaObject* meta = probe ? probe->metaObject() : nullptr;
    FQtClasses.insert(className, meta);
    // A control of ours that a plugin makes is asked about its stored values as a registered one is.
    if (auto* control = qobject_cast<TCustomControl*>(probe.get())) {
        control->BeginLoading();
        FPluginSamples.insert(className, probe);
    }
    return meta;
}

TCustomControl* TFormLoader::SampleOf(const QString& className)
{
    const auto it = FClasses.find(className);
    if (it == FClasses.end())
        return qobject_cast<TCustomControl*>(FPluginSamples.value(className).get());
    if (!it->Sample) {
        it->Sample.reset(it->Create());
        // Only asked whether values are readable: it never lays itself out.
        if (auto* control = qobject_cast<TCustomControl*>(it->Sample.get()))
            control->BeginLoading();
    }
    return qobject_cast<TCustomControl*>(it->Sample.get());
}

void TFormLoader::Validate(const QString& path, const QByteArray& data)
{
    QXmlStreamReader xml(data);
    struct TOpen {
        const QMetaObject* Meta;
        TCustomControl* Sample; // one of our controls of the class, if it is one
    };
    QList<TOpen> widgets; // each open <widget>, innermost last
    QList<QString> elements;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Where the token starts, put into words only for a message.
        const qint64 lineNumber = xml.lineNumber();
        const auto line = [lineNumber] { return QStringLiteral("line %1").arg(lineNumber); };
        if (token == QXmlStreamReader::StartElement) {
            const QString element = xml.name().toString();
            if (elements.isEmpty() && element != QLatin1String("ui"))
                Fail(path, line() + QStringLiteral(": not a form layout (the root element is <%1>)").arg(element));
            if (elements.size() >= MaxElementNesting)
                Fail(path, line() + QStringLiteral(": elements nested deeper than %1").arg(MaxElementNesting));
            if (element == QLatin1String("widget") && widgets.size() >= MaxWidgetNesting)
                Fail(path, line() + QStringLiteral(": widgets nested deeper than %1").arg(MaxWidgetNesting));
            if (element == QLatin1String("widget")) {
                const QString className = xml.attributes().value(QLatin1String("class")).toString();
                const bool root = !sawRoot && FForm
                    && (FRoot == TRoot::AnyClass || FForm->inherits(className.toLatin1().constData()));
                const QMetaObject* meta = root ? FForm->metaObject() : MetaObjectFor(className);
                if (!meta)
                    Fail(path, line() + QStringLiteral(": unknown class \"%1\"").arg(className));
                sawRoot = true;
                widgets.append({ meta, root ? nullptr : SampleOf(className) });
            } else if (element == QLatin1String("property") && !elements.isEmpty()
                && elements.last() == QLatin1String("widget")) {
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                const auto [meta, sample] = widgets.last();
                const int index = meta->indexOfProperty(name.toLatin1().constData());
                const bool stored = index < 0 && sample && sample->StoresValue(name);
                // A label's buddy is the form builder's own, set once every widget is made.
                if (name == QLatin1String("buddy") && meta->inherits(&QLabel::staticMetaObject)) {
                    elements.append(element);
                    continue;
                }
                if (index < 0 && !stored)
                    Fail(path, line() + QStringLiteral(": unknown property \"%1\" of class %2").arg(name,
                                          QString::fromLatin1(meta->className())));
                // The value, read here so that a bad one is refused with its line.
                if (!xml.readNextStartElement())
                    continue; // an empty property: the end of it was read
                const QString kind = xml.name().toString();
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                const QString problem = stored ? (sample->ReadStoredValue(name, text) ? QString()
                                                      : QStringLiteral("\"%1\" is not a value %2 takes").arg(text, name))
                                               : ValueProblem(meta->property(index), kind, text);
                if (!problem.isEmpty())
                    Fail(path, line() + QStringLiteral(": ") + problem);
                // The value's element has been read to its end; the property's end comes next.
                elements.append(element);
                continue;
            }
            elements.append(element);
        } else if (token == QXmlStreamReader::EndElement) {
            if (elements.takeLast() == QLatin1String("widget"))
                widgets.removeLast();
        }
    }
    if (xml.hasError())
        Fail(path, QStringLiteral("line %1: malformed layout: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (!sawRoot)
        Fail(path, QStringLiteral("the layout holds no form"));
}

void TFormLoader::Load(const QString& path, QWidget* form, TRoot rootClass)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
    // A layout compiled into the program was checked when the program was built and tested, and
    // nothing outside can change it: it is not checked again at every start.
    FCompiledIn = path.startsWith(u':');
    LoadData(file.readAll(), path, form, rootClass);
}

void TFormLoader::LoadData(const QByteArray& data, const QString& path, QWidget* form, TRoot rootClass)
{
    FRoot = rootClass;
    FForm = form;
    FRootCreated = false;
    FCreated.clear();
    if (!std::exchange(FCompiledIn, false))
        Validate(path, data);

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QWidget* root = load(&buffer, nullptr);
    FForm = nullptr;
    if (root != form)
        Fail(path, errorString().isEmpty() ? QStringLiteral("the layout could not be built") : errorString());

    for (QWidget* widget : std::as_const(FCreated)) {
        const QList<QByteArray> leftover = widget->dynamicPropertyNames();
        if (!leftover.isEmpty()) {
            Fail(path, QStringLiteral("unreadable value \"%1\" = \"%2\" of %3")
                           .arg(QString::fromLatin1(leftover.first()),
                               widget->property(leftover.first().constData()).toString(), widget->objectName()));
        }
    }
    for (QWidget* widget : std::as_const(FCreated)) {
        // Layouts are designed at 96 ppi: a font in points keeps its designed pixel height on any
        // screen, as the old forms' fonts did.
        if (widget->testAttribute(Qt::WA_SetFont) && widget->font().pointSize() > 0) {
            QFont font = widget->font();
            font.setPixelSize(MulDiv(font.pointSize(), 96, 72));
            widget->setFont(font);
        }
        if (auto* control = qobject_cast<TCustomControl*>(widget))
            control->Loaded();
    }
}

QWidget* TFormLoader::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    if (!FRootCreated && FForm) {
        FRootCreated = true;
        FForm->setObjectName(name);
        return FForm;
    }
    QWidget* widget = nullptr;
    if (auto it = FClasses.constFind(className); it != FClasses.cend()) {
        widget = it->Create();
        widget->setObjectName(name);
        if (auto* control = qobject_cast<TCustomControl*>(widget))
            control->BeginLoading();
        // Constructed first and placed afterwards, as a component is, so a parent font arrives
        // after the constructor has run.
        widget->setParent(parent);
    } else {
        widget = QUiLoader::createWidget(className, parent, name);
    }
    if (widget)
        FCreated.append(widget);
    return widget;
}
