// SPDX-License-Identifier: MIT
#include <Skewline/report/outputs/Xlsx.h>

#include "../Modules.h"
#include "XlsxModule.h"

#include <Skewline/graphics/Color.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/Output.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLibrary>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <map>

using namespace Platform;

namespace {

[[noreturn]] void Fail(const QString& message) { throw EOutputError(message.toStdString()); }

// The module's functions, loaded once.
struct TXlsxModule {
    TOpenXlsxFunction Open = nullptr;
    TAddXlsxBandFunction Add = nullptr;
    TCloseXlsxFunction Close = nullptr;
};

const TXlsxModule& XlsxModule()
{
    static QLibrary module;
    static TXlsxModule functions;
    QString error;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-xlsx.so"), error))
        Fail(QStringLiteral("XLSX output needs the module skewline-xlsx.so beside the Skewline library: %1").arg(error));
    const auto resolve = [&](const char* name) {
        QFunctionPointer function = module.resolve(name);
        if (!function)
            Fail(QStringLiteral("skewline-xlsx.so holds no %1").arg(QLatin1String(name)));
        return function;
    };
    if (!functions.Open) {
        functions.Add = reinterpret_cast<TAddXlsxBandFunction>(resolve(AddXlsxBandName));
        functions.Close = reinterpret_cast<TCloseXlsxFunction>(resolve(CloseXlsxName));
        functions.Open = reinterpret_cast<TOpenXlsxFunction>(resolve(OpenXlsxName));
    }
    return functions;
}

// A workbook being written into a file, band by band; closed, written out or not, when let go.
class TBook {
public:
    TBook(const TSheet& design, const QString& path)
        : FModule(XlsxModule())
    {
        const std::optional<qint64> epoch = Output::SourceDateEpoch();
        QString error;
        FBook = FModule.Open(design, path, epoch ? *epoch : Output::Now().toSecsSinceEpoch(), error);
        if (!FBook)
            Fail(QStringLiteral("the workbook could not be written: %1").arg(error));
    }
    ~TBook()
    {
        if (FBook) {
            QString ignored;
            FModule.Close(FBook, {}, {}, ignored);
        }
    }
    TBook(const TBook&) = delete;
    TBook& operator=(const TBook&) = delete;

    void Add(const TSheetBand& band) { FModule.Add(FBook, band); }
    void Close(const QString& header, const QString& footer)
    {
        QString error;
        const bool closed = FModule.Close(std::exchange(FBook, nullptr), header, footer, error);
        if (!closed)
            Fail(QStringLiteral("the workbook could not be written: %1").arg(error));
    }

private:
    const TXlsxModule& FModule;
    void* FBook = nullptr;
};

// A workbook made by `write` into a file aside, then copied to out: libxlsxwriter writes files by
// name only.
void WriteThrough(QIODevice& out, const std::function<void(const QString&)>& write)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        Fail(QStringLiteral("no temporary folder for the workbook: %1").arg(folder.errorString()));
    const QString path = folder.filePath(QStringLiteral("sheet.xlsx"));
    write(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("the workbook could not be read back: %1").arg(file.errorString()));
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (out.write(chunk) != chunk.size())
            Fail(QStringLiteral("the workbook could not be written: %1").arg(out.errorString()));
    }
}

quint32 Rgb(TColor color) { return ColorToRGB(color, TColorSurface::Paper).rgb() & 0xFFFFFF; }

// A literal in a spreadsheet's number format: quoted, its own quotes escaped.
QString Literal(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString quoted = QStringLiteral("\"");
    for (QChar c : text)
        quoted += c == u'"' ? QStringLiteral("\"\\\"\"") : QString(c);
    return quoted + u'"';
}

// A date and time format of Qt's in the spreadsheet's letters: months are m, hours h, a
// 12-hour clock AM/PM; quoted and other letters stay literal.
QString DateFormat(const QString& format)
{
    QString out;
    QString literal;
    const auto flush = [&] {
        out += Literal(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            if (end == i + 1) {
                literal += u'\'';
                i += 2;
                continue;
            }
            literal += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        QString token;
        if (c == u'd' || c == u'y' || c == u'h' || c == u'm' || c == u's')
            token = QString(run, c);
        else if (c == u'M')
            token = QString(run, u'm');
        else if (c == u'H')
            token = QString(std::min<qsizetype>(run, 2), u'h');
        else if (c == u'z')
            token = QStringLiteral("000");
        else if ((c == u'A' || c == u'a') && i + 1 < format.size() && (format[i + 1] == u'P' || format[i + 1] == u'p')) {
            run = 2;
            token = QStringLiteral("AM/PM");
        } else if (c == u't') {
            i += run;
            continue;
        }
        if (token.isEmpty()) {
            if (c.isLetter())
                literal += QString(run, c);
            else {
                flush();
                out += QString(run, c);
            }
        } else {
            flush();
            if (c == u'z' && out.endsWith(u's'))
                out += u'.';
            out += token;
        }
        i += run;
    }
    flush();
    return out;
}

// A text in ISO 8601 form as the date or date and time it shows, as a date format prints it.
QVariant IsoValue(const QString& text)
{
    // A date column's every cell, mostly "yyyy-MM-dd" as it stands: read by hand, the rest as Qt reads it.
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        int parts[3] = {};
        bool digits = true;
        for (const auto& [from, to, part] : { std::tuple(0, 4, 0), std::tuple(5, 7, 1), std::tuple(8, 10, 2) })
            for (int i = from; i < to && digits; ++i) {
                const char16_t c = text[i].unicode();
                digits = c >= u'0' && c <= u'9';
                parts[part] = parts[part] * 10 + (c - u'0');
            }
        if (digits && parts[0] > 0) {
            const QDate date(parts[0], parts[1], parts[2]);
            if (date.isValid())
                return date;
        }
    }
    const QString trimmed = text.trimmed();
    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            return date;
    }
    const QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODate);
    if (dateTime.isValid())
        return QDateTime(dateTime.date(), dateTime.time());
    const QTime time = QTime::fromString(trimmed, Qt::ISODate);
    if (time.isValid())
        return time;
    return text;
}


// Gathers a sheet from a report's run: each band as it prints, read whole with the record it
// printed for, each printable's value as the run holds it.
class TGatherer : public TQRRunListener {
public:
    explicit TGatherer(TQuickRep& report)
        : FReport(report)
    {
        for (TQRBand* band : report.findChildren<TQRBand*>())
            FByName.insert(band->objectName(), band);
        for (TQRGroup* group : report.findChildren<TQRGroup*>())
            if (!group->FooterBandName().isEmpty())
                FGroupOfFooter.insert(group->FooterBandName(), group->objectName());
        // A report of page bands alone (a page of labels) would leave the sheet empty: its page
        // header becomes the sheet's rows instead, once.
        const QList<TQRBand*> bands = report.findChildren<TQRBand*>();
        FPageHeaderIsBody = std::all_of(bands.cbegin(), bands.cend(), [this](const TQRBand* band) {
            const TQRBandType place = PlaceOf(*band);
            return place == rbPageHeader || place == rbPageFooter;
        });
        // A print handler may change what a label prints: the cell shows what printed. Only a
        // label with a handler of its own is listened to, since the walk prints each watched label
        // and leaves the others undrawn.
        for (TQRCustomLabel* label : report.findChildren<TQRCustomLabel*>())
            if (label->WatchedWhilePrinting())
                FConnections.append(QObject::connect(
                    label, &TQRCustomLabel::OnPrint, label,
                    [this](QObject* sender, QString& value) { FPrinted.emplace_back(static_cast<const TQRCustomLabel*>(sender), value); },
                    Qt::DirectConnection));
        FSheet.Name = report.ReportTitle();
        FSheet.Title = report.ReportTitle();
        FSheet.Paper = report.PageSize() / 10;
        const auto& values = report.Page().Values;
        FSheet.Margins = QMarginsF(double(values[TQRPage::Left]) / 10, double(values[TQRPage::Top]) / 10,
            double(values[TQRPage::Right]) / 10, double(values[TQRPage::Bottom]) / 10);
    }
    ~TGatherer() override
    {
        for (const QMetaObject::Connection& connection : std::as_const(FConnections))
            QObject::disconnect(connection);
    }

    // Hands each band to eachBand as it prints instead of keeping it.
    void SetEachBand(std::function<void(const TSheetBand&)> eachBand) { FEachBand = std::move(eachBand); }

    // The sheet's grid before any band prints: its settings, and each band of the report that
    // becomes rows as the layout places its printables.
    TSheet Design(const TQuickRep& report)
    {
        TSheet design = FSheet;
        for (const TQRBand* band : report.findChildren<TQRBand*>()) {
            const TQRBandType place = PlaceOf(*band);
            if (IsMargin(place))
                continue;
            const TBandCells& cells = CellsOf(*band);
            TSheetBand sheetBand = cells.Band;
            sheetBand.Height = CellsHeight(cells, band->SizeValue(TQRPrintable::szHeight));
            for (const TLabelCell& label : cells.Labels)
                sheetBand.Cells.append(label.Cell);
            if (place == rbColumnHeader && !design.ColumnHeader)
                design.ColumnHeader = sheetBand;
            else if (place != rbColumnHeader)
                design.Bands.append(sheetBand);
        }
        return design;
    }

    TSheet Take()
    {
        FSheet.Header = Margin(FHeader);
        FSheet.Footer = Margin(FFooter);
        return std::move(FSheet);
    }

    // Whether a band that becomes cells prints the number of pages.
    bool CountsPagesInCells(const TQuickRep& report) const
    {
        for (const TQRSysData* system : report.findChildren<TQRSysData*>()) {
            const auto* band = qobject_cast<const TQRBand*>(system->parentWidget());
            const TQRBandType place = band ? PlaceOf(*band) : rbDetail;
            if (system->Data() == qrsPageCount && !IsMargin(place))
                return true;
        }
        return false;
    }

    // A walk makes no page, but whoever follows the report's progress (a progress form) is told
    // of each one as a print would tell it.
    void PageEnded(const TQRRun&, int page) override { emit FReport.OnPageGenerated(page); }

    void BandPrinted(const TQRRun& run, const TQRBand& band, const QRectF& rect, int page) override
    {
        const auto printedDone = qScopeGuard([this] { FPrinted.clear(); });
        TellHandlers(band);
        const TQRBandType place = PlaceOf(band);
        if (FPageHeaderIsBody && place == rbPageHeader) {
            if (FMarginsSeen.contains(&band))
                return;
            FMarginsSeen.insert(&band);
        } else if (IsMargin(place)) {
            if (!FMarginsSeen.contains(&band)) {
                FMarginsSeen.insert(&band);
                MarginTexts(band, place == rbPageHeader ? FHeader : FFooter);
            }
            return;
        }
        if (place == rbColumnHeader) {
            if (FColumnHeaderSeen)
                return;
            FColumnHeaderSeen = true;
            if (FEachBand)
                FEachBand(Read(run, band, rect.height()));
            else
                FSheet.ColumnHeader = Read(run, band, rect.height());
            return;
        }
        if (band.BandType() == rbGroupHeader) {
            // A header printed again atop a page its group goes on over shows no new group.
            const auto* group = qobject_cast<const TQRGroup*>(&band);
            const QVariant value = group && run.HasField(group->Expression()) ? run.FieldValue(group->Expression()) : QVariant();
            const auto last = FGroupValues.constFind(band.objectName());
            const bool again = last != FGroupValues.cend() && *last == value && page != FBodyPage;
            FGroupValues.insert(band.objectName(), value);
            if (again)
                return;
        }
        FBodyPage = page;
        FTold.insert(&band);
        if (FEachBand)
            FEachBand(Read(run, band, rect.height()));
        else
            FSheet.Bands.append(Read(run, band, rect.height()));
    }

    // The walk is over. A body band (a summary, say) whose table went on over further pages is
    // not told of as it prints: it is read now, with the run's last record current. Without
    // records only a summary may have printed, and only for a report that prints when empty.
    void WalkEnded(const TQRRun& run)
    {
        const bool records = run.DetailNumber() > 0;
        if (!records && !FReport.PrintIfEmpty())
            return;
        for (const TQRBand* band : FReport.findChildren<TQRBand*>()) {
            const TQRBandType place = PlaceOf(*band);
            if (!band->Enabled() || FTold.contains(band) || IsMargin(place) || place == rbColumnHeader
                || (!records && place != rbSummary) || CellsOf(*band).Tables.empty())
                continue;
            FTold.insert(band);
            if (FEachBand)
                FEachBand(Read(run, *band, double(band->SizeValue(TQRPrintable::szHeight))));
            else
                FSheet.Bands.append(Read(run, *band, double(band->SizeValue(TQRPrintable::szHeight))));
        }
    }

private:
    // A walk leaves a band of plain labels undrawn, so their print handlers are told here, as a
    // print would tell them, with the one line the label prints; the handler's text is the cell's.
    void TellHandlers(const TQRBand& band)
    {
        for (const QObject* child : band.children()) {
            auto* label = qobject_cast<TQRLabel*>(const_cast<QObject*>(child));
            if (!label || !label->Enabled() || !label->WatchedWhilePrinting() || PrintedBy(label))
                continue;
            const QStringList lines = label->PrintLines();
            if (lines.size() != 1)
                continue;
            QString value = lines.first();
            emit label->OnPrint(label, value);
        }
    }

    const QString* PrintedBy(const TQRCustomLabel* label) const
    {
        for (const auto& [printed, text] : FPrinted)
            if (printed == label)
                return &text;
        return nullptr;
    }

    // Whether bands printed at place go into the print header or footer rather than rows.
    bool IsMargin(TQRBandType place) const
    {
        return place == rbPageFooter || (place == rbPageHeader && !FPageHeaderIsBody);
    }

    // What a band is where it prints: a child band stands where its parent does.
    TQRBandType PlaceOf(const TQRBand& band) const
    {
        const TQRBand* at = &band;
        for (int depth = 0; at && at->BandType() == rbChild && depth < FByName.size(); ++depth) {
            const auto* child = qobject_cast<const TQRChildBand*>(at);
            at = child ? FByName.value(child->ParentBandName()) : nullptr;
        }
        return at ? at->BandType() : rbChild;
    }

    // What a printable's cell keeps from print to print, read once.
    enum class TKind { Field, System, Text, Rotated };
    struct TLabelCell {
        const TQRCustomLabel* Label = nullptr;
        TKind Kind = TKind::Text;
        TSheetCell Cell; // all but the value
        bool DateFormat = false; // a Format that reads an ISO text as a date
        bool Stretches = false; // its height is worked out at each print
        // Where the records of the run FieldsOf hold Field (-1: they lack it): a run's fields stay
        // as it began.
        const TQRRun* FieldsOf = nullptr;
        int FieldIndex = -1;
    };
    struct TBandCells {
        TSheetBand Band; // all but the cells and the height
        std::vector<TLabelCell> Labels;
        std::vector<const TQRPrintable*> Tables; // printables that are tables of their own
        // The band's last print, filled again at each: what stays from print to print is
        // copied once, not for every record.
        TSheetBand Print;
    };

    // The height of the rows a band's cells take: all of it, or with tables, down to the highest
    // table's top, or to the lowest cell where one reaches below it; the tables' rows follow.
    static long double CellsHeight(const TBandCells& cells, long double height)
    {
        if (cells.Tables.empty())
            return height;
        if (cells.Labels.empty())
            return 0;
        long double bottom = height;
        for (const TQRPrintable* table : cells.Tables)
            bottom = std::min(bottom, table->SizeValue(TQRPrintable::szTop));
        for (const TLabelCell& label : cells.Labels)
            bottom = std::max(bottom, (long double)label.Cell.Rect.bottom());
        return bottom;
    }

    TBandCells& CellsOf(const TQRBand& band)
    {
        const auto known = FBands.find(&band);
        if (known != FBands.end())
            return *known;
        TBandCells cells;
        cells.Band.Name = band.objectName();
        cells.Band.Band = int(FBands.size()) + 1;
        cells.Band.Type = band.BandType();
        if (band.BandType() == rbGroupHeader)
            cells.Band.Group = band.objectName();
        else if (band.BandType() == rbGroupFooter)
            cells.Band.Group = FGroupOfFooter.value(band.objectName());
        cells.Band.Frame = FrameOf(band.Frame());
        for (const QObject* child : band.children()) {
            const auto* printable = qobject_cast<const TQRPrintable*>(child);
            if (!printable || !printable->Enabled() || qobject_cast<const TQRBand*>(printable))
                continue;
            if (const auto* label = qobject_cast<const TQRCustomLabel*>(printable))
                cells.Labels.push_back(LabelCellOf(*label));
            else if (printable->IsSheetTable())
                cells.Tables.push_back(printable);
        }
        return *FBands.insert(&band, std::move(cells));
    }

    // The band as it prints now; good until the band prints again.
    const TSheetBand& Read(const TQRRun& run, const TQRBand& band, double height)
    {
        TBandCells& cells = CellsOf(band);
        TSheetBand& print = cells.Print;
        if (print.Cells.size() != qsizetype(cells.Labels.size())) {
            print = cells.Band;
            print.Cells.reserve(qsizetype(cells.Labels.size()));
            for (const TLabelCell& label : cells.Labels)
                print.Cells.append(label.Cell);
        }
        print.Height = CellsHeight(cells, height);
        for (size_t i = 0; i < cells.Labels.size(); ++i)
            FillCell(run, cells.Labels[i], print.Cells[qsizetype(i)]);
        // A table in the column header would go on top of the sheet: it is left out there.
        print.Tables.clear();
        if (PlaceOf(band) != rbColumnHeader)
            for (const TQRPrintable* table : cells.Tables)
                print.Tables.append(table->SheetTable());
        return print;
    }

    static TSheetFrame FrameOf(const TQRFrame& frame)
    {
        TSheetFrame sheetFrame;
        sheetFrame.Top = frame.DrawTop();
        sheetFrame.Bottom = frame.DrawBottom();
        sheetFrame.Left = frame.DrawLeft();
        sheetFrame.Right = frame.DrawRight();
        sheetFrame.Width = frame.Width();
        sheetFrame.Color = Rgb(frame.Color());
        return sheetFrame;
    }

    TLabelCell LabelCellOf(const TQRCustomLabel& label)
    {
        TLabelCell labelCell;
        labelCell.Label = &label;
        labelCell.Stretches = label.StretchesBand();
        TSheetCell& cell = labelCell.Cell;
        cell.Rect = QRectF(double(label.SizeValue(TQRPrintable::szLeft)), double(label.SizeValue(TQRPrintable::szTop)),
            double(label.SizeValue(TQRPrintable::szWidth)), double(label.PrintHeight()));
        cell.Font = Xlsx::SheetFontOf(*label.Font());
        if (!label.Transparent() && Rgb(label.Color()) != 0xFFFFFF)
            cell.Fill = Rgb(label.Color());
        cell.Alignment = label.Alignment();
        cell.Frame = FrameOf(label.Frame());
        // The rotated labels sit a layer above this one: their angle is a published property.
        const QVariant angle = label.property("Escapement");
        if (angle.isValid())
            cell.Angle = angle.toInt();
        if (const auto* text = qobject_cast<const TQRDBText*>(&label)) {
            labelCell.Kind = TKind::Field;
            cell.Field = text->DataField();
            cell.Format = text->Format();
            cell.Total = text->Total();
            labelCell.DateFormat = !cell.Format.isEmpty() && !TValueFormat::Read(cell.Format).Number;
        } else if (qobject_cast<const TQRSysData*>(&label)) {
            labelCell.Kind = TKind::System;
        } else if (qobject_cast<const TQRLabel*>(&label)) {
            labelCell.Kind = TKind::Text;
        } else {
            labelCell.Kind = TKind::Rotated;
        }
        return labelCell;
    }

    // A printable's cell at this print, over its last one: its value as the current record gives
    // it, or the text a print handler gave it.
    void FillCell(const TQRRun& run, TLabelCell& labelCell, TSheetCell& cell) const
    {
        cell.Rect = labelCell.Cell.Rect;
        cell.Total = labelCell.Cell.Total;
        cell.Wrap = labelCell.Cell.Wrap;
        const TQRCustomLabel& label = *labelCell.Label;
        if (labelCell.Stretches)
            cell.Rect.setHeight(double(label.PrintHeight()));
        const QString* handled = PrintedBy(&label);
        switch (labelCell.Kind) {
        case TKind::Field: {
            const auto& text = static_cast<const TQRDBText&>(label);
            // Formatting the printed text costs more than the rest of the cell: it is asked for
            // only where the cell shows it.
            if (handled && *handled != text.PrintText()) {
                cell.Value = *handled;
                cell.Total = qrtNone;
                break;
            }
            if (labelCell.FieldsOf != &run) {
                labelCell.FieldsOf = &run;
                labelCell.FieldIndex = run.FieldIndex(cell.Field);
            }
            QVariant value = cell.Total != qrtNone ? run.TotalValue(text) : run.FieldAt(labelCell.FieldIndex);
            const int type = value.typeId();
            if (value.isNull() || !value.isValid())
                value = QVariant();
            else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
                // A text shows as it prints, unless a date format reads it as a date.
                if (labelCell.DateFormat)
                    value = IsoValue(value.toString());
                if (value.typeId() != QMetaType::QDate && value.typeId() != QMetaType::QDateTime && value.typeId() != QMetaType::QTime)
                    value = text.PrintText();
            } else if (!IsNumberValue(value) && type != QMetaType::QDate && type != QMetaType::QDateTime && type != QMetaType::QTime) {
                value = text.PrintText();
            }
            if (cell.Total != qrtNone && !IsNumberValue(value))
                cell.Total = qrtNone;
            cell.Value = std::move(value);
            break;
        }
        case TKind::System:
            cell.Value = handled ? *handled : static_cast<const TQRSysData&>(label).PrintText();
            break;
        case TKind::Text: {
            const auto& text = static_cast<const TQRLabel&>(label);
            const QStringList lines = text.PrintLines();
            cell.Wrap = lines.size() > 1;
            cell.Value = cell.Wrap ? text.SourceLines().join(u'\n') : lines.value(0);
            if (!cell.Wrap && handled)
                cell.Value = *handled;
            break;
        }
        case TKind::Rotated: {
            // A rotated label or block: the text it printed, wrapped in the cell where it is
            // several lines.
            const QStringList lines = label.property("Lines").toStringList();
            const QString caption = handled ? *handled : lines.isEmpty() ? label.Caption() : lines.join(u'\n');
            cell.Wrap = !lines.isEmpty() || caption.contains(u'\n');
            cell.Value = caption;
            break;
        }
        }
    }

    struct TMarginText {
        double Middle = 0;
        QString Text;
    };
    using TMarginParts = std::array<std::vector<TMarginText>, 3>;

    static QString Escaped(const QString& text)
    {
        QString escaped = text;
        return escaped.replace(u'&', QStringLiteral("&&"));
    }

    // A page band's texts in the print header's or footer's left, centre and right parts, by where
    // on the band they stand; page numbers become the sheet's own.
    void MarginTexts(const TQRBand& band, TMarginParts& parts)
    {
        const double width = double(band.SizeValue(TQRPrintable::szWidth));
        for (const QObject* child : band.children()) {
            const auto* label = qobject_cast<const TQRCustomLabel*>(child);
            if (!label || !label->Enabled())
                continue;
            const QString* handled = PrintedBy(label);
            QString text;
            if (const auto* system = qobject_cast<const TQRSysData*>(label)) {
                if (system->Data() == qrsPageNumber)
                    text = Escaped(system->Text()) + QStringLiteral("&P");
                else if (system->Data() == qrsPageCount)
                    text = Escaped(system->Text()) + QStringLiteral("&N");
                else
                    text = Escaped(system->PrintText());
            } else if (handled) {
                text = Escaped(*handled);
            } else if (const auto* dbText = qobject_cast<const TQRDBText*>(label)) {
                text = Escaped(dbText->PrintText());
            } else if (const auto* plain = qobject_cast<const TQRLabel*>(label)) {
                text = Escaped(plain->PrintLines().join(u' '));
            } else {
                text = Escaped(label->Caption());
            }
            if (text.trimmed().isEmpty())
                continue;
            const double middle = double(label->SizeValue(TQRPrintable::szLeft) + label->SizeValue(TQRPrintable::szWidth) / 2);
            const int part = width <= 0 ? 0 : middle < width / 3 ? 0 : middle > width * 2 / 3 ? 2 : 1;
            parts[size_t(part)].push_back({ middle, text });
        }
    }

    static QString Margin(TMarginParts& parts)
    {
        static const char* const codes[] = { "&L", "&C", "&R" };
        QString margin;
        for (size_t p = 0; p < parts.size(); ++p) {
            auto& texts = parts[p];
            if (texts.empty())
                continue;
            std::stable_sort(texts.begin(), texts.end(), [](const TMarginText& a, const TMarginText& b) { return a.Middle < b.Middle; });
            QStringList joined;
            for (const TMarginText& text : texts)
                joined.append(text.Text.trimmed());
            margin += QLatin1String(codes[p]) + joined.join(u' ');
        }
        // Cut where no code is cut in two.
        if (margin.size() > Xlsx::LargestHeaderFooter) {
            margin.truncate(Xlsx::LargestHeaderFooter);
            qsizetype amps = 0;
            for (qsizetype i = margin.size() - 1; i >= 0 && margin[i] == u'&'; --i)
                ++amps;
            if (amps % 2)
                margin.chop(1);
        }
        return margin;
    }

    TQuickRep& FReport;
    TSheet FSheet;
    QHash<QString, TQRBand*> FByName;
    QHash<const TQRBand*, TBandCells> FBands;
    QHash<QString, QString> FGroupOfFooter;
    QList<QMetaObject::Connection> FConnections;
    // What the labels of the band printing printed, as handlers left it: a few, kept from band to band.
    std::vector<std::pair<const TQRCustomLabel*, QString>> FPrinted;
    QHash<QString, QVariant> FGroupValues;
    int FBodyPage = 0;
    bool FColumnHeaderSeen = false;
    bool FPageHeaderIsBody = false;
    std::function<void(const TSheetBand&)> FEachBand;
    QSet<const TQRBand*> FMarginsSeen;
    QSet<const TQRBand*> FTold; // the body bands told of
    TMarginParts FHeader;
    TMarginParts FFooter;
};

} // namespace

namespace Xlsx {

TSheetFont SheetFontOf(const TFont& font)
{
    TSheetFont sheetFont;
    sheetFont.Name = font.Name();
    sheetFont.Size = font.Size();
    sheetFont.Bold = font.Style().testFlag(fsBold);
    sheetFont.Italic = font.Style().testFlag(fsItalic);
    sheetFont.Underline = font.Style().testFlag(fsUnderline);
    sheetFont.StrikeOut = font.Style().testFlag(fsStrikeOut);
    sheetFont.Color = Rgb(font.Color());
    return sheetFont;
}

int CellRotation(int angle)
{
    const int a = ((angle % 360) + 360) % 360;
    if (a <= 90)
        return a;
    if (a >= 270)
        return a - 360;
    return a - 180;
}

QString NumberFormat(const QString& format, const QVariant& value)
{
    const int type = value.typeId();
    const bool date = type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
    if (format.isEmpty()) {
        if (type == QMetaType::QDate)
            return QStringLiteral("yyyy-mm-dd");
        if (type == QMetaType::QDateTime)
            return QStringLiteral("yyyy-mm-dd hh:mm:ss");
        if (type == QMetaType::QTime)
            return QStringLiteral("hh:mm:ss");
        return QStringLiteral("General");
    }
    const TValueFormat read = TValueFormat::Read(format);
    if (read.Number) {
        if (date)
            return QStringLiteral("General");
        const QString digits = format.mid(read.Prefix.size(), format.size() - read.Prefix.size() - read.Suffix.size());
        return Literal(read.Prefix) + digits + Literal(read.Suffix);
    }
    return date ? DateFormat(format) : QStringLiteral("General");
}

// One walk of the report, its bands shown to the gatherer as they are laid out: a workbook
// takes the values, not the pixels, so no label is drawn.
void Run(TQuickRep& report, TGatherer& gatherer)
{
    TQRRun run(report);
    // The records are read afresh by whatever runs next, as after a print.
    const auto letGo = qScopeGuard([&run] { run.LetRecordsGo(); });
    // The sheet's own &N stands for a page footer's count of pages: only a count in a band of
    // the sheet's needs the pass that counts them.
    if (run.PrintsPageCount() && gatherer.CountsPagesInCells(report))
        run.CountPages();
    run.SetListener(&gatherer);
    run.Walk();
    gatherer.WalkEnded(run);
}

TSheet SheetOf(TQuickRep& report)
{
    TGatherer gatherer(report);
    Run(report, gatherer);
    return gatherer.Take();
}

void WriteSheet(const TSheet& sheet, const QString& path)
{
    TBook book(sheet, path);
    if (sheet.ColumnHeader)
        book.Add(*sheet.ColumnHeader);
    for (const TSheetBand& band : sheet.Bands)
        book.Add(band);
    book.Close(sheet.Header, sheet.Footer);
}

void WriteSheet(const TSheet& sheet, QIODevice& out)
{
    WriteThrough(out, [&](const QString& path) { WriteSheet(sheet, path); });
}

void WriteReport(TQuickRep& report, const QString& path, const QString& title)
{
    // Each band goes into the workbook as it prints, so a long report keeps none of its rows.
    TGatherer gatherer(report);
    TSheet design = gatherer.Design(report);
    if (!title.isEmpty())
        design.Title = title;
    TBook book(design, path);
    gatherer.SetEachBand([&](const TSheetBand& band) { book.Add(band); });
    Run(report, gatherer);
    const TSheet margins = gatherer.Take();
    book.Close(margins.Header, margins.Footer);
}

void WriteReport(TQuickRep& report, QIODevice& out, const QString& title)
{
    WriteThrough(out, [&](const QString& path) { WriteReport(report, path, title); });
}

} // namespace Xlsx
