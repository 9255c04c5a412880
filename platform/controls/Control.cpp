#include "Control.h"

#include "../graphics/Color.h"

#include <QDynamicPropertyChangeEvent>
#include <QMetaEnum>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QWindow>

using namespace Platform;

TCustomControl::TCustomControl(QWidget* parent)
    : QWidget(parent)
{
    connect(&FFont, &TFont::Changed, this, &TCustomControl::FontChanged);
    if (parent && FParentFont)
        TakeParentFont();
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, std::max(0, width), std::max(0, height));
    if (bounds != geometry())
        setGeometry(bounds);
}

void TCustomControl::Update()
{
    const QWindow* window = this->window()->windowHandle();
    if (isVisible() && window && window->isExposed()) {
        repaint();
        return;
    }
    // A control without a parent has nothing to paint on yet. One whose window is not on screen
    // yet paints into a scratch image, so that what painting decides (an automatic size) holds now.
    if (!parentWidget())
        return;
    QImage scratch(std::max(1, Width()), std::max(1, Height()), QImage::Format_ARGB32_Premultiplied);
    render(&scratch, QPoint(), QRegion(), RenderFlags());
}

void TCustomControl::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    FParentColor = false;
    Invalidate();
}

void TCustomControl::SetParentColor(bool parentColor)
{
    if (parentColor == FParentColor)
        return;
    FParentColor = parentColor;
    if (FParentColor)
        TakeParentColor();
}

void TCustomControl::SetParentFont(bool parentFont)
{
    if (parentFont == FParentFont)
        return;
    FParentFont = parentFont;
    if (FParentFont)
        TakeParentFont();
}

void TCustomControl::TakeParentFont()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    FTakingParentFont = true;
    if (auto* control = qobject_cast<TCustomControl*>(parent))
        FFont.Assign(*control->Font());
    else
        FFont.AssignQFont(parent->font());
    FTakingParentFont = false;
}

void TCustomControl::TakeParentColor()
{
    if (auto* control = qobject_cast<TCustomControl*>(parentWidget())) {
        FColor = control->Color();
        Invalidate();
    }
}

void TCustomControl::FontChanged()
{
    // A font of its own stops following the parent; one taken from the parent keeps following it.
    if (!FTakingParentFont)
        FParentFont = false;
    for (QObject* child : children()) {
        if (auto* control = qobject_cast<TCustomControl*>(child); control && control->FParentFont)
            control->TakeParentFont();
    }
    Invalidate();
}

TPublishedList TCustomControl::Published() const
{
    return {
        { "Name", TStoreRule::Always },
        { "Tag", TStoreRule::WhenNonZero },
        { "Left", TStoreRule::Always },
        { "Top", TStoreRule::Always },
        { "Width", TStoreRule::Always },
        { "Height", TStoreRule::Always },
        { "Cursor", TStoreRule::WhenNonZero },
        { "Hint", TStoreRule::WhenNotEmpty },
        { "HelpContext", TStoreRule::WhenNonZero },
    };
}

TStoredValues TCustomControl::NestedValues(const QString& property) const
{
    if (property != QLatin1String("Font"))
        return {};
    const QMetaEnum styles = QMetaEnum::fromType<TFontStyles>();
    return {
        { "Font.Color", ColorToString(FFont.Color()) },
        { "Font.Height", FFont.Height() },
        { "Font.Name", FFont.Name() },
        { "Font.Style", QString::fromLatin1(styles.valueToKeys(int(FFont.Style()))) },
    };
}

bool TCustomControl::ReadStoredValue(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("Font.Color")) {
        TColor color;
        if (!StringToColor(value.toString(), color))
            return false;
        FFont.SetColor(color);
    } else if (name == QLatin1String("Font.Height")) {
        FFont.SetHeight(value.toInt());
    } else if (name == QLatin1String("Font.Name")) {
        FFont.SetName(value.toString());
    } else if (name == QLatin1String("Font.Style")) {
        bool ok = true;
        const QString text = value.toString();
        const int keys = text.isEmpty() ? 0 : QMetaEnum::fromType<TFontStyles>().keysToValue(text.toLatin1(), &ok);
        if (!ok)
            return false;
        FFont.SetStyle(TFontStyles(keys));
    } else if (name == QLatin1String("Font.Pitch")) {
        FFont.SetPitch(TFontPitch(value.toInt()));
    } else if (name == QLatin1String("Font.Charset")) {
        // One character set is all Qt needs; the value is accepted and has no effect.
    } else {
        return false;
    }
    return true;
}

bool TCustomControl::AcceptsStoredValue(const QMetaObject& type, const QString& name)
{
    // Each class names its own in a class-info entry, so the loader can check a layout before
    // building it.
    for (const QMetaObject* meta = &type; meta; meta = meta->superClass()) {
        const int index = meta->indexOfClassInfo("StoredValues");
        if (index >= 0 && QString::fromLatin1(meta->classInfo(index).value()).split(u' ').contains(name))
            return true;
    }
    return false;
}

void TCustomControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TDeviceContext dc(&painter, 96, 96);
    FCanvas.SetHandle(&dc);
    const auto release = qScopeGuard([this] { FCanvas.SetHandle(nullptr); });
    Paint();
}

bool TCustomControl::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DynamicPropertyChange: {
        // A stored form sets dotted and defined names as dynamic properties: route them to their
        // writers and drop the dynamic copy. Unknown names stay, for the loader to report.
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        const QVariant value = property(name.constData());
        if (value.isValid() && ReadStoredValue(QString::fromLatin1(name), value))
            setProperty(name.constData(), QVariant());
        return true;
    }
    case QEvent::ParentChange:
        if (FParentFont)
            TakeParentFont();
        if (FParentColor)
            TakeParentColor();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
