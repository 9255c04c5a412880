// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The windowed control base, TCustomControl, and what stored forms keep of a control.

#include <Skewline/PlatformExport.h>
#include <Skewline/Types.h>
#include <Skewline/graphics/Canvas.h>
#include <Skewline/graphics/Font.h>

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

/// How the saver decides whether a published property goes into a stored form.
enum class TStoreRule {
    Always,
    WhenNotEmpty, ///< strings
    WhenFalse, ///< Booleans whose default is True
    WhenNonZero, ///< numbers whose default is 0
    ColorRule, ///< while ParentColor is off, and only when not clWindow
    FontRule, ///< while ParentFont is off, as its separate values
    WhenAssigned, ///< events
};

/// A published property as a stored form writes it: its name and when it is stored.
struct TPublishedProperty {
    const char* Name; ///< the property's stored name
    TStoreRule Rule; ///< when the saver writes it
};
/// The published properties of a class, in stream order.
using TPublishedList = std::vector<TPublishedProperty>;
/// Values as a stored form holds them, by name.
using TStoredValues = QList<QPair<QString, QVariant>>;

class TCustomControl;

/// A value that a stored form holds beside the published properties, under a dotted or defined name
/// ("Font.Height", "FontSize"), written once for its class: how it is written out (none: only older
/// forms hold it; an invalid value: nothing to store now), how it is read back (false: the value
/// means nothing here), and the default that is left out.
struct TStoredValue {
    const char* Name; ///< the dotted or defined name
    std::function<QVariant(const TCustomControl&)> Get; ///< the value to write; none when only older forms hold it
    std::function<bool(TCustomControl&, const QVariant&)> Set; ///< takes a stored value; false when it means nothing here
    QVariant Default = {}; ///< the value that is left out of a stored form
};
/// A class's values beyond its published properties.
using TStoredTable = std::vector<TStoredValue>;

/// One class's entry, its getter and setter taking that class.
template <class T>
TStoredValue StoredValue(const char* name, QVariant (*get)(const T&), bool (*set)(T&, const QVariant&),
    QVariant defaultValue = {})
{
    TStoredValue value { name, nullptr, [set](TCustomControl& c, const QVariant& v) { return set(static_cast<T&>(c), v); },
        std::move(defaultValue) };
    if (get)
        value.Get = [get](const TCustomControl& c) { return get(static_cast<const T&>(c)); };
    return value;
}

/// A stored whole number within low..high, or nothing: text that is not one, or does not fit.
inline std::optional<int> StoredInt(const QVariant& value, int low, int high)
{
    bool ok = false;
    const qlonglong v = value.toString().trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return int(v);
}

/// Stored numbers ("Size.Values"): as many as asked for, each finite and of at most `largest`
/// magnitude, or nothing.
SKEWLINE_PLATFORM_EXPORT std::optional<std::vector<long double>> StoredNumbers(const QVariant& value, size_t count,
    long double largest);

/// A class's table: its base's entries, then its own.
inline TStoredTable Extended(TStoredTable base, std::initializer_list<TStoredValue> own)
{
    base.insert(base.end(), own);
    return base;
}

/// The windowed control base: pixel bounds, colour and font that can follow the parent's, a canvas
/// for painting, and what stored forms need (published list, nested values, Loaded).
class SKEWLINE_PLATFORM_EXPORT TCustomControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(Platform::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)

public:
    /// A control on parent (or a window of its own), following its parent's colour and font.
    explicit TCustomControl(QWidget* parent = nullptr);
    ~TCustomControl() override;

    /// A number for the program's own use; the control does nothing with it.
    int Tag() const { return FTag; }
    /// Sets Tag().
    void SetTag(int tag) { FTag = tag; }
    /// The left edge in the parent's pixels.
    int Left() const { return x(); }
    /// Moves the left edge, keeping the size.
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    /// The top edge in the parent's pixels.
    int Top() const { return y(); }
    /// Moves the top edge, keeping the size.
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    /// The width in pixels.
    int Width() const { return width(); }
    /// Sets the width, keeping the left edge.
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    /// The height in pixels.
    int Height() const { return height(); }
    /// Sets the height, keeping the top edge.
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    /// Places and sizes the control in its parent's pixels; the size is also the one it asks a layout for.
    virtual void SetBounds(int left, int top, int width, int height);
    /// The stored cursor number, kept for stored forms; the mouse cursor is not changed by it.
    int Cursor() const { return FCursor; }
    /// Sets Cursor().
    void SetCursor(int cursor) { FCursor = cursor; }
    /// The tool tip shown over the control.
    QString Hint() const { return toolTip(); }
    /// Sets the tool tip shown over the control.
    void SetHint(const QString& hint) { setToolTip(hint); }
    /// The stored help context number, kept for stored forms.
    int HelpContext() const { return FHelpContext; }
    /// Sets HelpContext().
    void SetHelpContext(int context) { FHelpContext = context; }

    /// The background colour, possibly a system colour.
    Platform::TColor Color() const { return FColor; }
    /// Sets the background colour and stops following the parent's.
    void SetColor(Platform::TColor color);
    /// True while the control takes its parent's colour.
    bool ParentColor() const { return FParentColor; }
    /// Follows the parent's colour (true), or keeps its own (false).
    void SetParentColor(bool parentColor);
    /// The font the control draws in. It is also the widget's font: setFont() and the font property
    /// set it, as they do a QLabel's, and once the control is polished font() is this font.
    TFont* Font() { return &FFont; }
    /// The font the control draws in.
    const TFont* Font() const { return &FFont; }
    /// Makes the control's font a copy of font.
    void SetFont(const TFont& font) { FFont.Assign(font); }
    /// True while the control takes its parent's font; setting a font of its own turns it off.
    bool ParentFont() const { return FParentFont; }
    /// Follows the parent's font (true), or keeps its own (false).
    void SetParentFont(bool parentFont);

    /// Asks for a repaint when control returns to the event loop.
    void Invalidate() { update(); }
    /// Carries out a pending repaint now.
    void Update();
    /// The control's own area: from 0, 0 to its width and height.
    Skewline::Gdi::RECT ClientRect() const { return Skewline::Gdi::RECT { 0, 0, Width(), Height() }; }
    /// The canvas the control paints on while it paints.
    TCanvas& Canvas() { return FCanvas; }

    /// The size the control asks a layout for: the size it would take by itself.
    QSize sizeHint() const override;
    /// A layout gives the control at least the size it would take by itself.
    QSize minimumSizeHint() const override;
    /// True while a layout places the control: its geometry is then the layout's.
    bool InLayout() const;

    /// Stored forms: the published properties in stream order, and the values beyond them.
    virtual TPublishedList Published() const;
    /// The values beyond the published properties that stored forms hold for this class.
    virtual const TStoredTable& StoredValues() const;
    /// The separate values behind a nested property ("Font": "Font.Color", ...), and the values
    /// with names of their own ("FontSize").
    TStoredValues NestedValues(const QString& property) const;
    /// The values with names of their own that this control stores now ("FontSize", ...).
    TStoredValues DefinedValues() const;
    /// True when the class stores a value of that name beside its published properties.
    bool StoresValue(const QString& name) const;
    /// Takes a dotted or defined value while a form loads; false when the name means nothing here.
    bool ReadStoredValue(const QString& name, const QVariant& value);
    /// Marks the control as loading: writers then leave the work Loaded() does.
    void BeginLoading() { FLoading = true; }
    /// Called once every stored value of the form is in.
    virtual void Loaded() { FLoading = false; }
    /// True between BeginLoading() and Loaded().
    bool Loading() const { return FLoading; }

protected:
    /// The size the control would take by itself: by default the size its bounds were given.
    virtual QSize PreferredSize() const;
    /// Takes an automatic size: the control resizes itself, unless a layout places it, which then
    /// has the size from sizeHint().
    void AutoSizeTo(int width, int height);
    /// Draws the control on Canvas(); subclasses draw themselves here.
    virtual void Paint() { }
    /// Paints through Paint() on the control's canvas.
    void paintEvent(QPaintEvent* event) override;
    /// The control's own paint, as its paint event does it, on a painter or, with none, measuring only.
    void PaintOn(QPainter* painter);
    /// Routes the dotted and defined values a stored form sets as dynamic properties to their
    /// writers, and follows font and colour changes.
    bool event(QEvent* event) override;
    /// A size given through QWidget (by uic's code or Qt Designer) becomes the control's own size,
    /// unless a layout gave it.
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakeParentFont();
    void TakeParentColor();
    void FontChanged();
    /// The widget's font, set from outside (setFont, the font property) or following the parent's.
    void WidgetFontChanged();
    /// The widget's font made the control's: its own font, or none while it follows the parent's.
    void SetWidgetFont();

    int FTag = 0;
    int FCursor = 0;
    int FHelpContext = 0;
    Platform::TColor FColor = Platform::clWindow;
    bool FParentColor = true;
    bool FParentFont = true;
    bool FTakingParentFont = false;
    bool FTakingWidgetFont = false;
    bool FSettingWidgetFont = false;
    bool FWidgetFontStale = false;
    QSize FBoundsSize;
    bool FLoading = false;
    TFont FFont;
    TCanvas FCanvas;
};
