// SPDX-License-Identifier: MIT
#include <Skewline/report/CustomLabel.h>
#include <Skewline/graphics/GdiCalls.h>

#include <QAccessibleWidget>
#include <QMetaMethod>

using namespace Skewline::Gdi;

using namespace Platform;

// Keeps the state report labels share: caption, alignment, transparency and the font size a stored
// form sets. The setters store a value first and then refresh what depends on it, from the lines
// and geometry to the repaint and the name a screen reader announces. PrepareCanvas() readies
// fill, brush and font before text is drawn. During loading the font size waits in
// FPendingFontSize until Loaded() applies it.
unsigned AlignmentFormat(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    case taLeftJustify:
        break;
    }
    return DT_LEFT;
}

namespace {

// A report label as a screen reader sees it: static text, named by what it draws.
class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TQRCustomLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const TQRCustomLabel*>(widget())->SpokenText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* LabelAccessible(const QString&, QObject* object)
{
    if (auto* label = qobject_cast<TQRCustomLabel*>(object))
        return new TLabelAccessible(label);
    return nullptr;
}

} // namespace

TQRCustomLabel::TQRCustomLabel(QWidget* parent)
    : TQRPrintable(parent)
{
    // A function-local static is initialised once, so the factory is installed with the first
    // label and not again for each further one; the comma expression merely gives the variable a
    // value.
    static const bool accessible = (QAccessible::installFactory(LabelAccessible), true);
    Q_UNUSED(accessible);
    SetBounds(Left(), Top(), 10, 10);
    SetColor(clWhite);
}

void TQRCustomLabel::SetCaption(const QString& caption)
{
    // The cut comes first, so that FormatLines() and the steps after it work on the shortened
    // caption: of 300 characters the first 255 stay.
    FCaption = caption.left(MaxCaption);
    FormatLines();
    updateGeometry();
    Invalidate();
    SpokenTextChanged();
}

void TQRCustomLabel::SetAlignment(TAlignment alignment)
{
    FAlignment = alignment;
    if (FAlignToBand)
        AlignIt();
    Invalidate();
    // Right and centre alignment switch auto-sizing off, and going back to left does not switch it
    // on again.
    if (alignment != taLeftJustify && FAutoSize) {
        FAutoSize = false;
        updateGeometry();
    }
}

void TQRCustomLabel::SetAlignToBand(bool alignToBand)
{
    FAlignToBand = alignToBand;
    if (FAlignToBand)
        AlignIt();
}

void TQRCustomLabel::AlignIt()
{
    const QWidget* band = parentWidget();
    if (!band)
        return;
    switch (FAlignment) {
    case taLeftJustify:
        SetLeft(0);
        break;
    case taRightJustify:
        SetLeft(band->width() - Width());
        break;
    case taCenter:
        // Integer division drops the half pixel: a label 101 wide in a band 400 wide goes to 149.
        SetLeft((band->width() - Width()) / 2);
        break;
    }
}

void TQRCustomLabel::SpokenTextChanged()
{
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TQRCustomLabel::PrepareCanvas(TCanvas& canvas, const RECT& rect) const
{
    // Text goes over the fill, not on a background of its own: the brush stays clear.
    if (!Transparent()) {
        canvas.Brush().SetColor(Color());
        canvas.FillRect(rect, Color());
    }
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().Assign(*Font());
    // The size is scaled on the canvas's copy, so the label's own font keeps its unzoomed size: 10
    // points at zoom 150 draw as 15.
    canvas.Font().SetSize(ZoomedFontSize(canvas.Font().Size()));
    canvas.Font().SetColor(Font()->Color());
}

void TQRCustomLabel::SetTransparent(bool transparent)
{
    if (transparent == FTransparent)
        return;
    FTransparent = transparent;
    Invalidate();
}

const TStoredTable& TQRCustomLabel::StoredValues() const
{
    using T = TQRCustomLabel;
    static const TStoredTable table = Extended(TQRPrintable::StoredValues(),
        {
            StoredValue<T>("FontSize", [](const T& l) -> QVariant { return l.Font()->Size(); },
                [](T& l, const QVariant& v) {
                    // The size goes on once every other value is in, as the font values may come after it.
                    const auto size = StoredInt(v, 1, TFont::MaxSize);
                    if (!size)
                        return false;
                    l.FPendingFontSize = *size;
                    // Outside loading no later Loaded() is due to pick up the pending size, so it
                    // is called here and the size takes effect at once.
                    if (!l.Loading())
                        l.Loaded();
                    return true;
                }),
            // Older forms said Visible where reports now say Enabled.
            StoredValue<T>("Visible", nullptr,
                [](T& l, const QVariant& v) {
                    l.SetEnabled(v.toBool());
                    return true;
                }),
        });
    return table;
}

void TQRCustomLabel::Loaded()
{
    TQRPrintable::Loaded();
    // Zero means that no size is waiting, as the stored value accepts 1 and up. Resetting it keeps
    // a later Loaded() from overwriting a size set since.
    if (FPendingFontSize > 0) {
        Font()->SetSize(FPendingFontSize);
        FPendingFontSize = 0;
    }
}

bool TQRCustomLabel::SizeFollowsData() const { return TQRPrintable::SizeFollowsData() || WatchedWhilePrinting(); }

bool TQRCustomLabel::WatchedWhilePrinting() const
{
    // Asked of every label at every print of its band: the signal is looked up once.
    static const QMetaMethod onPrint = QMetaMethod::fromSignal(&TQRCustomLabel::OnPrint);
    return isSignalConnected(onPrint);
}
