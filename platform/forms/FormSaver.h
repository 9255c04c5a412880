#pragma once

#include "PlatformExport.h"
#include <QByteArray>

class QWidget;
class QXmlStreamWriter;
class TCustomControl;

// Writes one component as a layout element: its published properties in stream order, each by
// its storage rule, then the values its class defines, then its own components.
SKEWLINE_PLATFORM_EXPORT void WriteComponent(QXmlStreamWriter& xml, const TCustomControl& component);
// A layout holding the form's components, which TFormLoader reads back.
SKEWLINE_PLATFORM_EXPORT QByteArray SaveLayout(const QWidget& form);
