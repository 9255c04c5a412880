// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Report bands: TQRBand and TQRChildBand.

#include <Skewline/PlatformExport.h>
#include <Skewline/report/Printable.h>

/// A horizontal strip of a report page holding printables. Its size values give its height and
/// width in report units; the report decides where on the page it prints.
class SKEWLINE_PLATFORM_EXPORT TQRBand : public TQRPrintable {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/Band.h>")
    Q_PROPERTY(Platform::TQRBandType BandType READ BandType WRITE SetBandType)
    Q_PROPERTY(bool AlignToBottom READ AlignToBottom WRITE SetAlignToBottom)
    Q_PROPERTY(bool ForceNewColumn READ ForceNewColumn WRITE SetForceNewColumn)
    Q_PROPERTY(bool ForceNewPage READ ForceNewPage WRITE SetForceNewPage)
    Q_PROPERTY(bool HasChild READ HasChild WRITE SetHasChild)

public:
    /// A detail band on parent, usually a report.
    explicit TQRBand(QWidget* parent = nullptr);

    /// What the band is in its report: title, page header, detail, page footer, summary or child.
    Platform::TQRBandType BandType() const { return FBandType; }
    /// Sets BandType().
    void SetBandType(Platform::TQRBandType type) { FBandType = type; }
    /// True when the band prints at the foot of the page; kept for stored forms.
    bool AlignToBottom() const { return FAlignToBottom; }
    /// Sets AlignToBottom().
    void SetAlignToBottom(bool align) { FAlignToBottom = align; }
    /// True when the band starts a new column; kept for stored forms.
    bool ForceNewColumn() const { return FForceNewColumn; }
    /// Sets ForceNewColumn().
    void SetForceNewColumn(bool force) { FForceNewColumn = force; }
    /// True when the band starts a new page; kept for stored forms.
    bool ForceNewPage() const { return FForceNewPage; }
    /// Sets ForceNewPage().
    void SetForceNewPage(bool force) { FForceNewPage = force; }
    /// True when a child band follows this one; kept for stored forms.
    bool HasChild() const { return FHasChild; }
    /// Sets HasChild().
    void SetHasChild(bool hasChild) { FHasChild = hasChild; }

    /// The band's height on the page in report units: its own, or more where a stretching
    /// printable needs it.
    long double PrintHeight() const override;
    /// Prints the band's background and frame at its origin on the page, then every enabled
    /// printable in it with that origin.
    void Print(qint16 OfsX, qint16 OfsY) override;
    /// True when an enabled printable in it takes its size while it prints; the band's own
    /// background and frame change no size.
    bool TakesSizeWhilePrinting() const override;
    /// True when a printable of the band must be printed by the pass that counts pages.
    bool PrintedWhileCounting() const override;

    TPublishedList Published() const override;

protected:
    void Paint() override;

private:
    // True when an enabled printable in the band answers the question asked of it with true.
    bool AnyPrintable(bool (TQRPrintable::*asked)() const) const;

    Platform::TQRBandType FBandType = Platform::rbDetail;
    bool FAlignToBottom = false;
    bool FForceNewColumn = false;
    bool FForceNewPage = false;
    bool FHasChild = false;
};

/// A band printed directly after its parent band.
class SKEWLINE_PLATFORM_EXPORT TQRChildBand : public TQRBand {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/Band.h>")
    Q_PROPERTY(QString ParentBand READ ParentBandName WRITE SetParentBandName)

public:
    /// A child band on parent, usually a report.
    explicit TQRChildBand(QWidget* parent = nullptr);

    /// The object name of the band this one prints after.
    QString ParentBandName() const { return FParentBand; }
    /// Sets ParentBandName().
    void SetParentBandName(const QString& name) { FParentBand = name; }

    TPublishedList Published() const override;

private:
    QString FParentBand;
};

/// A group header band: printed before the first record and again wherever the value of the field
/// Expression changes from one record to the next, with its footer band (a band of type
/// rbGroupFooter named by FooterBand) printed after each group's last record, and, with
/// ReprintOnNewPage, again atop each page the group continues on. Groups nest in the order of the
/// layout: the first is the outermost.
class SKEWLINE_PLATFORM_EXPORT TQRGroup : public TQRBand {
    Q_OBJECT
    Q_CLASSINFO("IncludeFile", "<Skewline/report/Band.h>")
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(QString FooterBand READ FooterBandName WRITE SetFooterBandName)
    Q_PROPERTY(bool ReprintOnNewPage READ ReprintOnNewPage WRITE SetReprintOnNewPage)

public:
    /// A group header band in a report.
    explicit TQRGroup(QWidget* parent = nullptr);

    /// The field whose change starts a new group.
    QString Expression() const { return FExpression; }
    /// Sets the field whose change starts a new group.
    void SetExpression(const QString& field) { FExpression = field; }
    /// The name of the band printed after each group, or empty for none.
    QString FooterBandName() const { return FFooterBand; }
    /// Sets the name of the band printed after each group.
    void SetFooterBandName(const QString& name) { FFooterBand = name; }
    /// True when the header prints again at the top of each new page its group continues on
    /// (below the page's and the column's headers), so that a page never starts a group's records,
    /// inner groups or footer under no heading; off by default.
    bool ReprintOnNewPage() const { return FReprintOnNewPage; }
    /// Sets ReprintOnNewPage().
    void SetReprintOnNewPage(bool reprint) { FReprintOnNewPage = reprint; }

    TPublishedList Published() const override;

private:
    QString FExpression;
    QString FFooterBand;
    bool FReprintOnNewPage = false;
};
