// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Writing stored layouts back, in the order and by the rules they are read.

#include <Skewline/FormsExport.h>
#include <Skewline/controls/Control.h>

#include <QByteArray>

class QWidget;
class QXmlStreamWriter;
class TCustomControl;

/// Writes one component as a layout element: its published properties in stream order, each by
/// its storage rule, then the values its class defines, then its own components.
SKEWLINE_FORMS_EXPORT void WriteComponent(QXmlStreamWriter& xml, const TCustomControl& component);
/// The values beyond its published properties that a layout holds for the component, by the same
/// rules, in the same order.
SKEWLINE_FORMS_EXPORT TStoredValues SavedValues(const TCustomControl& component);
/// A layout holding the form's components, which TFormLoader reads back.
SKEWLINE_FORMS_EXPORT QByteArray SaveLayout(const QWidget& form);
