// SPDX-License-Identifier: MIT
#include <Skewline/report/Band.h>

#include <Skewline/graphics/Color.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/Run.h>

using namespace Skewline::Gdi;

using namespace Platform;

// Prints a band as a filled strip with its printables on top and its frame last, and works out how
// tall that strip must be. Only the band's direct children matter, and disabled ones are passed
// over in measuring, printing and the yes-or-no questions alike. Print() takes its height from
// PrintHeight(), so the background, the frame and the rectangle given to the run agree. The child
// band and the group add just a band type and their stored properties.
TQRBand::TQRBand(QWidget* parent)
    : TQRPrintable(parent)
{
    SetColor(clWhite);
}

// Only stretching printables can raise the height. With an own height of 20, one at top 5 that
// prints 30 high makes the band 35, while one that prints 10 high ends at 15 and leaves it at 20.
long double TQRBand::PrintHeight() const
{
    long double height = SizeValue(szHeight);
    for (const QObject* child : children()) {
        const auto* printable = qobject_cast<const TQRPrintable*>(child);
        if (printable && printable->Enabled() && printable->StretchesBand())
            height = std::max(height, printable->SizeValue(szTop) + printable->PrintHeight());
    }
    return height;
}

void TQRBand::Print(qint16 OfsX, qint16 OfsY)
{
    TQRPrinter* output = QRPrinter();
    if (!output)
        return;
    TQRPrinter& printer = *output;
    // The far corner is converted as a position on the page; no converted size is added to the
    // near one.
    const RECT r { printer.XPos(OfsX), printer.YPos(OfsY), printer.XPos(OfsX + SizeValue(szWidth)),
        printer.YPos(OfsY + PrintHeight()) };
    TCanvas& canvas = printer.Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(r);
    // A band printed by hand, outside a run, prints its printables alone.
    TQRRun* run = Run();
    if (run)
        run->BandPrinting(*this, r);
    // The fill has to come before this loop, or it would cover the printables. The run hears of
    // each printable just before that one prints.
    for (QObject* child : children()) {
        auto* printable = qobject_cast<TQRPrintable*>(child);
        if (printable && printable->Enabled()) {
            if (run)
                run->PrintablePrinting(*printable);
            printable->Print(OfsX, OfsY);
        }
    }
    PrintFrame(r);
}

bool TQRBand::AnyPrintable(bool (TQRPrintable::*asked)() const) const
{
    for (const QObject* child : children()) {
        const auto* printable = qobject_cast<const TQRPrintable*>(child);
        if (printable && printable->Enabled() && (printable->*asked)())
            return true;
    }
    return false;
}

// The question is a pointer to a virtual method, so each printable answers with its own override.
bool TQRBand::TakesSizeWhilePrinting() const { return AnyPrintable(&TQRPrintable::TakesSizeWhilePrinting); }

bool TQRBand::PrintedWhileCounting() const { return AnyPrintable(&TQRPrintable::PrintedWhileCounting); }

void TQRBand::Paint()
{
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
}

TPublishedList TQRBand::Published() const
{
    TPublishedList list = TQRPrintable::Published();
    list.insert(list.end(),
        {
            { "AlignToBottom", TStoreRule::Always },
            { "Color", TStoreRule::ColorRule },
            { "Font", TStoreRule::FontRule },
            { "ParentFont", TStoreRule::WhenFalse },
            { "ForceNewColumn", TStoreRule::Always },
            { "ForceNewPage", TStoreRule::Always },
            { "HasChild", TStoreRule::WhenNonZero },
            { "BandType", TStoreRule::Always },
        });
    return list;
}

TQRChildBand::TQRChildBand(QWidget* parent)
    : TQRBand(parent)
{
    SetBandType(rbChild);
}

TPublishedList TQRChildBand::Published() const
{
    TPublishedList list = TQRBand::Published();
    list.push_back({ "ParentBand", TStoreRule::WhenNotEmpty });
    return list;
}

TQRGroup::TQRGroup(QWidget* parent)
    : TQRBand(parent)
{
    SetBandType(rbGroupHeader);
}

TPublishedList TQRGroup::Published() const
{
    TPublishedList list = TQRBand::Published();
    list.insert(list.end(),
        {
            { "Expression", TStoreRule::WhenNotEmpty },
            { "FooterBand", TStoreRule::WhenNotEmpty },
            { "ReprintOnNewPage", TStoreRule::WhenNonZero },
        });
    return list;
}
