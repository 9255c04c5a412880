// SPDX-License-Identifier: MIT
#include <Skewline/controls/Control.h>

#include <Skewline/graphics/Color.h>

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QLayout>
#include <QMetaEnum>
#include <QPainter>
#include <QScopeGuard>
#include <QWindow>

#include <cmath>

using namespace Skewline::Gdi;

using namespace Platform;

TCustomControl::TCustomControl(QWidget* parent)
    : QWidget(parent)
{
    // Qt posts every new widget a request to polish it, which only an event loop delivers, and
    // deleting a widget whose request is still pending searches every event pending in the
    // thread: made and deleted in thousands without an event loop between (a report's band), they
    // took time growing with the square of their number. A widget is polished anyway before it is
    // first shown, and with its parent: the request is dropped.
    QCoreApplication::removePostedEvents(this, QEvent::PolishRequest);
    connect(&FFont, &TFont::Changed, this, &TCustomControl::FontChanged);
    if (parent && FParentFont)
        TakeParentFont();
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, std::max(0, width), std::max(0, height));
    if (bounds.size() != FBoundsSize) {
        FBoundsSize = bounds.size();
        updateGeometry();
    }
    if (bounds != geometry())
        setGeometry(bounds);
}

namespace {

bool Manages(const QLayout& layout, const QWidget* widget)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == widget || (item->layout() && Manages(*item->layout(), widget)))
            return true;
    }
    return false;
}

} // namespace

bool TCustomControl::InLayout() const
{
    const QWidget* parent = parentWidget();
    return parent && parent->layout() && Manages(*parent->layout(), this);
}

QSize TCustomControl::PreferredSize() const
{
    // Outside a layout its bounds are its own, however they were set (uic's code sets them through
    // QWidget before the control is shown); in one, the size it was last given by itself.
    return InLayout() ? FBoundsSize : size();
}

QSize TCustomControl::sizeHint() const { return PreferredSize(); }

QSize TCustomControl::minimumSizeHint() const { return PreferredSize(); }

void TCustomControl::AutoSizeTo(int width, int height)
{
    if (!InLayout())
        SetBounds(Left(), Top(), width, height);
}

void TCustomControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Code from uic and Qt Designer size a control through QWidget: that is its size too, unless a
    // layout gave it.
    if (size() != FBoundsSize && !InLayout()) {
        FBoundsSize = size();
        updateGeometry();
    }
}

void TCustomControl::Update()
{
    const QWindow* window = this->window()->windowHandle();
    if (isVisible() && window && window->isExposed()) {
        repaint();
        return;
    }
    // A control without a parent has nothing to paint on yet. One whose window is not on screen
    // yet paints on a context with no device, so that what painting decides (an automatic size)
    // holds now: itself only, measuring as it would and drawing nothing that nobody would see.
    if (!parentWidget())
        return;
    PaintOn(nullptr);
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
    const auto done = qScopeGuard([this] { FTakingParentFont = false; });
    if (auto* control = qobject_cast<TCustomControl*>(parent)) {
        FFont.Assign(*control->Font());
        return;
    }
    TFont font;
    font.AssignQFont(parent->font());
    font.SetColor(FFont.Color());
    FFont.Assign(font);
}

void TCustomControl::SetWidgetFont()
{
    FWidgetFontStale = false;
    if (FParentFont && !testAttribute(Qt::WA_SetFont))
        return;
    FSettingWidgetFont = true;
    setFont(FParentFont ? QFont() : FFont.ToQFont());
    FSettingWidgetFont = false;
}

void TCustomControl::WidgetFontChanged()
{
    if (FSettingWidgetFont)
        return;
    if (!testAttribute(Qt::WA_SetFont)) {
        if (FParentFont)
            TakeParentFont();
        return;
    }
    FTakingWidgetFont = true;
    const auto done = qScopeGuard([this] { FTakingWidgetFont = false; });
    TFont font;
    font.AssignQFont(this->font());
    font.SetColor(FFont.Color());
    FFont.Assign(font);
    FParentFont = false;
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
    // The widget's font is the label's own, or none, inherited from the parent as Qt does.
    if (!FTakingParentFont)
        FParentFont = false;
    // Made once the control is polished: a control made and never shown needs no widget font.
    if (!FTakingWidgetFont) {
        FWidgetFontStale = true;
        if (testAttribute(Qt::WA_WState_Polished))
            SetWidgetFont();
    }
    updateGeometry();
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

std::optional<std::vector<long double>> StoredNumbers(const QVariant& value, size_t count, long double largest)
{
    const QStringList parts = value.toString().split(u' ', Qt::SkipEmptyParts);
    if (size_t(parts.size()) != count)
        return std::nullopt;
    std::vector<long double> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::abs(v) > largest)
            return std::nullopt;
        numbers.push_back(v);
    }
    return numbers;
}

const TStoredTable& TCustomControl::StoredValues() const
{
    using T = TCustomControl;
    static const TStoredTable table {
        // One character set is all Qt needs; older forms' value is accepted and has no effect.
        StoredValue<T>("Font.Charset", nullptr, [](T&, const QVariant&) { return true; }),
        StoredValue<T>("Font.Color", [](const T& c) -> QVariant { return ColorToString(c.FFont.Color()); },
            [](T& c, const QVariant& v) {
                TColor color;
                if (!StringToColor(v.toString(), color))
                    return false;
                c.FFont.SetColor(color);
                return true;
            }),
        StoredValue<T>("Font.Height", [](const T& c) -> QVariant { return c.FFont.Height(); },
            [](T& c, const QVariant& v) {
                const auto height = StoredInt(v, -TFont::MaxHeight, TFont::MaxHeight);
                if (height)
                    c.FFont.SetHeight(*height);
                return height.has_value();
            }),
        StoredValue<T>("Font.Name", [](const T& c) -> QVariant { return c.FFont.Name(); },
            [](T& c, const QVariant& v) {
                c.FFont.SetName(v.toString());
                return true;
            }),
        StoredValue<T>("Font.Pitch", nullptr,
            [](T& c, const QVariant& v) {
                const auto pitch = StoredInt(v, fpDefault, fpFixed);
                if (pitch)
                    c.FFont.SetPitch(TFontPitch(*pitch));
                return pitch.has_value();
            }),
        StoredValue<T>("Font.Style",
            [](const T& c) -> QVariant {
                return QString::fromLatin1(QMetaEnum::fromType<TFontStyles>().valueToKeys(int(c.FFont.Style())));
            },
            [](T& c, const QVariant& v) {
                bool ok = true;
                const QString text = v.toString();
                const int keys = text.isEmpty() ? 0 : QMetaEnum::fromType<TFontStyles>().keysToValue(text.toLatin1(), &ok);
                if (ok)
                    c.FFont.SetStyle(TFontStyles(keys));
                return ok;
            }),
    };
    return table;
}

TStoredValues TCustomControl::NestedValues(const QString& property) const
{
    TStoredValues values;
    const QString prefix = property + u'.';
    for (const TStoredValue& stored : StoredValues()) {
        if (!stored.Get || !QLatin1String(stored.Name).startsWith(prefix))
            continue;
        const QVariant value = stored.Get(*this);
        if (value.isValid() && (!stored.Default.isValid() || value != stored.Default))
            values.append({ QString::fromLatin1(stored.Name), value });
    }
    return values;
}

TStoredValues TCustomControl::DefinedValues() const
{
    TStoredValues values;
    for (const TStoredValue& stored : StoredValues()) {
        if (!stored.Get || QLatin1String(stored.Name).contains(u'.'))
            continue;
        if (const QVariant value = stored.Get(*this); value.isValid())
            values.append({ QString::fromLatin1(stored.Name), value });
    }
    return values;
}

bool TCustomControl::StoresValue(const QString& name) const
{
    const TStoredTable& table = StoredValues();
    return std::any_of(table.cbegin(), table.cend(), [&](const TStoredValue& v) { return name == QLatin1String(v.Name); });
}

bool TCustomControl::ReadStoredValue(const QString& name, const QVariant& value)
{
    for (const TStoredValue& stored : StoredValues())
        if (name == QLatin1String(stored.Name))
            return stored.Set(*this, value);
    return false;
}

void TCustomControl::PaintOn(QPainter* painter)
{
    TDeviceContext dc(painter, 96, 96);
    FCanvas.SetHandle(&dc);
    const auto release = qScopeGuard([this] { FCanvas.SetHandle(nullptr); });
    Paint();
}

void TCustomControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(&painter);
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
    case QEvent::FontChange:
        WidgetFontChanged();
        break;
    case QEvent::Polish:
        if (FWidgetFontStale)
            SetWidgetFont();
        break;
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
