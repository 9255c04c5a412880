// SPDX-License-Identifier: MIT
#include <Skewline/controls/Events.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QRadioButton>

// Gives Qt controls the events a stored form names on them and connects those events to the form's
// slots by name. ConnectEvents reads the handler names from the form and its descendant widgets;
// Wire looks up the signal on the source and a fitting slot on the form, and a missing slot
// becomes one line of the returned list. A class with its own event properties is itself the
// source, while for dynamic properties the source is a TControlEvents, a child of the control made
// on first use. That child relays the control's Qt signals and filters its key and focus events.
TControlEvents* TControlEvents::Of(QWidget* control)
{
    // Direct children only: a container's nested controls can have a TControlEvents of their own,
    // and a deeper search could return one of those.
    if (auto* events = control->findChild<TControlEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return events;
    return new TControlEvents(control);
}

// A new event needs its name here as well as a signal, and a source in the constructor or
// eventFilter; the form loader also asks this which event names a layout may hold.
bool TControlEvents::HasEvent(const QMetaObject& meta, const QString& event)
{
    if (event == QLatin1String("OnClick"))
        return meta.inherits(&QAbstractButton::staticMetaObject);
    if (event == QLatin1String("OnChange"))
        return meta.inherits(&QLineEdit::staticMetaObject) || meta.inherits(&QComboBox::staticMetaObject);
    return (event == QLatin1String("OnKeyPress") || event == QLatin1String("OnExit"))
        && meta.inherits(&QWidget::staticMetaObject);
}

TControlEvents::TControlEvents(QWidget* control)
    : QObject(control)
{
    // Radio buttons and check boxes are QAbstractButtons too, so they must be tried before the
    // general case, or they would raise OnClick from clicked.
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        // Selected, by the user or by code; nothing when it was already.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                emit OnClick();
        });
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        connect(check, &QCheckBox::toggled, this, &TControlEvents::OnClick);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, &TControlEvents::OnClick);
    }
    // Unlike a combo box's pick, text set by code counts as a change here too.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, &TControlEvents::OnChange);
    // A pick by the user only: code setting the index raises nothing.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        connect(combo, &QComboBox::activated, this, &TControlEvents::OnChange);
    control->installEventFilter(this);
}

bool TControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift or an arrow key gives no text and passes through unreported; both Enter keys go on
        // whatever their text, as character 13.
        if (!enter && key->text().size() != 1)
            return false;
        QChar typed = enter ? QChar(13) : key->text().front();
        // The handler gets a reference to this local and runs before emit returns, so what it
        // leaves there decides the result: null gives true, which keeps the key from the control.
        emit OnKeyPress(typed);
        return typed.isNull();
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving for another control of the window, not the window losing the focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            emit OnExit();
    }
    return false;
}

namespace {

QMetaMethod SignalNamed(const QObject& source, const QByteArray& name)
{
    const QMetaObject* meta = source.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return method;
    }
    return {};
}

// The form's handler of that name that takes what the signal gives.
QMetaMethod HandlerNamed(const QObject& form, const QByteArray& name, const QMetaMethod& signal)
{
    const QMetaObject* meta = form.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // A slot may take fewer arguments than the signal gives, so OnKeyPress also fits one
        // without parameters.
        if (method.methodType() != QMetaMethod::Signal && method.name() == name
            && QMetaObject::checkConnectArgs(signal, method))
            return method;
    }
    return {};
}

void Wire(QObject& source, const QString& objectName, const QString& event, const QString& handler,
    QWidget& form, QStringList& problems)
{
    const QMetaMethod signal = SignalNamed(source, event.toLatin1());
    if (!signal.isValid())
        return;
    const QMetaMethod slot = HandlerNamed(form, handler.toLatin1(), signal);
    if (!slot.isValid()) {
        problems.append(QStringLiteral("%1.%2: the form has no handler \"%3\" taking %4")
                            .arg(objectName, event, handler, QString::fromLatin1(signal.methodSignature())));
        return;
    }
    // Wiring the same form twice leaves one connection, so a handler does not run twice for one
    // event.
    QObject::connect(&source, signal, &form, slot, Qt::UniqueConnection);
}

} // namespace

QStringList ConnectEvents(QWidget& form)
{
    QStringList problems;
    QList<QWidget*> objects { &form };
    objects.append(form.findChildren<QWidget*>());
    for (QWidget* object : std::as_const(objects)) {
        const QMetaObject* meta = object->metaObject();
        // Our classes publish their events as properties holding the handler's name, beside the
        // signals of the same names.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString name = QString::fromLatin1(property.name());
            if (!name.startsWith(QLatin1String("On")) || property.metaType().id() != QMetaType::QString)
                continue;
            if (const QString handler = property.read(object).toString(); !handler.isEmpty())
                Wire(*object, object->objectName(), name, handler, form, problems);
        }
        // Qt's controls hold them as dynamic properties of a layout.
        for (const QByteArray& dynamic : object->dynamicPropertyNames()) {
            const QString name = QString::fromLatin1(dynamic);
            if (!TControlEvents::HasEvent(*meta, name))
                continue;
            // Of is reached only when a handler is named, so a control without one gets no event
            // filter here.
            if (const QString handler = object->property(dynamic.constData()).toString(); !handler.isEmpty())
                Wire(*TControlEvents::Of(object), object->objectName(), name, handler, form, problems);
        }
    }
    return problems;
}
