// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The events stored forms name on Qt controls, TControlEvents, and ConnectEvents(), which wires
/// them to a form's handlers.

#include <Skewline/PlatformExport.h>

#include <QObject>
#include <QStringList>

class QWidget;

/// The events that stored forms name on a Qt control (OnClick, OnChange, OnKeyPress, OnExit), as
/// signals: a click is a button's click, a radio button's selection or a check box's change; a change
/// is an edit's new text or a pick in a combo box; a key press carries the typed character (13 for
/// Enter); an exit is the focus leaving for another control of the window.
class SKEWLINE_PLATFORM_EXPORT TControlEvents : public QObject {
    Q_OBJECT

public:
    /// The events of `control`, made on first use and owned by it.
    static TControlEvents* Of(QWidget* control);
    /// Whether a stored form may name a handler for `event` on a widget of class `meta`.
    static bool HasEvent(const QMetaObject& meta, const QString& event);

signals:
    /// The control was clicked.
    void OnClick();
    /// The control's value was changed.
    void OnChange();
    /// A character was typed; a handler that sets `Key` to a null character swallows it.
    void OnKeyPress(QChar& Key);
    /// The focus left the control for another one of its window.
    void OnExit();

protected:
    /// Turns the control's key presses and focus changes into OnKeyPress and OnExit.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TControlEvents(QWidget* control);
};

/// Wires the events that a form's stored layout names to the form's handlers of those names, as
/// QMetaObject::connectSlotsByName wires on_<name>_<signal> slots: each event property ("OnClick",
/// "OnPrint", "OnShow", ...) of the form and of its controls holds a handler's name, and the event's
/// signal is connected to the form's slot of that name. A form built by uic's setupUi calls it after
/// setupUi. Gives one line for each handler the form does not have (none when all are wired).
SKEWLINE_PLATFORM_EXPORT QStringList ConnectEvents(QWidget& form);
