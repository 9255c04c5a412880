#pragma once

#include <QByteArray>

class QWidget;
class QXmlStreamWriter;
class TCustomControl;

// Writes one component as a layout element: its published properties in stream order, each by
// its storage rule, then the values its class defines, then its own components.
void WriteComponent(QXmlStreamWriter& xml, const TCustomControl& component);
// A layout holding the form's components, which TFormLoader reads back.
QByteArray SaveLayout(const QWidget& form);
