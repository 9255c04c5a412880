#include "Plugins.h"

#include "Skewline.h"
#include "report/Band.h"
#include "report/Label.h"
#include "report/QuickRep.h"

#include <QPixmap>

TWidgetPlugin::TWidgetPlugin(TEntry entry, QObject* parent)
    : QObject(parent)
    , FEntry(std::move(entry))
{
}

QIcon TWidgetPlugin::icon() const
{
    // The glyph's first cell; the bitmaps' bottom-left pixel is their transparent colour.
    QPixmap strip(FEntry.Glyph);
    if (strip.isNull())
        return {};
    QPixmap glyph = strip.copy(0, 0, strip.height(), strip.height());
    glyph.setMask(glyph.createMaskFromColor(glyph.toImage().pixelColor(0, glyph.height() - 1)));
    return QIcon(glyph);
}

QString TWidgetPlugin::domXml() const
{
    return QStringLiteral("<ui language=\"c++\"><widget class=\"%1\" name=\"%2\"><property name=\"geometry\"><rect>"
                          "<x>0</x><y>0</y><width>%3</width><height>%4</height></rect></property></widget></ui>")
        .arg(FEntry.Name, FEntry.Name.mid(1), QString::number(FEntry.Size.width()), QString::number(FEntry.Size.height()));
}

TSkewlinePlugins::TSkewlinePlugins(QObject* parent)
    : QObject(parent)
{
    const QList<TWidgetPlugin::TEntry> entries {
        { "TSkewline", "Skewline.h", tr("A report label whose caption is turned by any whole angle"),
            ":/designer/letters.bmp", false, { 86, 86 }, [](QWidget* p) { return new TSkewline(p); } },
        { "TQuickRep", "report/QuickRep.h", tr("A report: its page, bands and printing"), ":/designer/preview.bmp",
            true, { 816, 400 }, [](QWidget* p) { return new TQuickRep(p); } },
        { "TQRBand", "report/Band.h", tr("A band of a report: title, page header, detail, footer or summary"),
            ":/designer/grid.bmp", true, { 710, 100 }, [](QWidget* p) { return new TQRBand(p); } },
        { "TQRChildBand", "report/Band.h", tr("A band printed after its parent band"), ":/designer/grid.bmp", true,
            { 710, 60 }, [](QWidget* p) { return new TQRChildBand(p); } },
        { "TQRLabel", "report/Label.h", tr("A report label: one line, or wrapped at its width"),
            ":/designer/letters.bmp", false, { 120, 17 }, [](QWidget* p) { return new TQRLabel(p); } },
        { "TQRMemo", "report/Label.h", tr("A report label of several lines"), ":/designer/about.bmp", false,
            { 200, 60 }, [](QWidget* p) { return new TQRMemo(p); } },
    };
    for (const TWidgetPlugin::TEntry& entry : entries)
        FWidgets.append(new TWidgetPlugin(entry, this));
}
