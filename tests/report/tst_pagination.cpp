// SPDX-License-Identifier: MIT
// The report engine's pages: bands in their order over the records, pages broken where a band does
// not fit, band chains and page sizes checked before anything is drawn.

#include "../support/Ink.h"
#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/graphics/Color.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/Preview.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/Run.h>
#include <Skewline/report/Units.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

namespace {

// What a band printed: which band, on which page, where, during which record.
struct TPrinted {
    // Taken from the object name that AddBand() gives the band, except in TSpanning, which writes
    // "X" for each of its pieces.
    QString Band;
    int Page;
    int Left; // report units
    int Top;
    // TSpanning reuses this field for the length of the piece it logs, so the "#1500" in its
    // expected lines is a length and not a record id.
    int Record; // the current record's id, 0 without one
};

// A printable that writes down each print instead of drawing.
class TProbe : public TQRPrintable {
public:
    // Holds the log by reference, so the caller's list has to be alive for as long as the report
    // may still print.
    TProbe(QWidget* band, QList<TPrinted>& log)
        : TQRPrintable(band)
        , FLog(log)
    {
        // Placed at the band's own corner, because the tests read the logged offsets as the band's
        // position.
        SetBounds(0, 0, 4, 4);
    }
    void Print(qint16 OfsX, qint16 OfsY) override
    {
        TQuickRep* report = ParentReport();
        // A report without a data set has no "id" field. The invalid QVariant then turns into 0,
        // which is what the log holds for "no record".
        const QVariant id = report->HasField("id") ? report->FieldValue("id") : QVariant();
        FLog.append({ parentWidget()->objectName(), report->PageNumber(), OfsX, OfsY, id.toInt() });
    }

private:
    QList<TPrinted>& FLog;
};

// Records with an id from 1, a group number changing every `perGroup` records, and an amount.
std::unique_ptr<QStandardItemModel> Records(int count, int perGroup)
{
    // Every cell is filled below, so no test meets an empty group or amount.
    auto model = std::make_unique<QStandardItemModel>(count, 3);
    model->setHorizontalHeaderLabels({ "id", "grp", "amount" });
    for (int r = 0; r < count; ++r) {
        model->setData(model->index(r, 0), r + 1);
        // Integer division numbers the groups: with 5 to a group, rows 0 to 4 give 1 and row 5
        // gives 2. Zero means no groups, and it must be tested first, since it would otherwise be
        // the divisor.
        model->setData(model->index(r, 1), perGroup > 0 ? r / perGroup + 1 : 1);
        // Amounts run 10, 20, 30 and so on. Groups of two therefore sum to 30 and 70, the totals
        // that the listener test expects.
        model->setData(model->index(r, 2), (r + 1) * 10);
    }
    return model;
}

// A page 2000 units long and wide with 100 at each margin: 1800 units between the margins.
void SquarePage(TQuickRep& report)
{
    // In units of 0.1 mm. The second value is the page's length, the fourth its width and the last
    // the space between columns. The expected positions in the tests are worked out from these
    // numbers, so a change here shifts nearly all of them.
    report.Page().Values = { 100, 2000, 100, 2000, 100, 100, 0 };
    report.SetBounds(0, 0, 756, 756);
}

// Builds a band as wide as the room between SquarePage()'s margins and puts a probe in it, so that
// printing the band leaves a line in the log. T is given where a test needs the extra setters of a
// group or child band. Where two bands share a type, as with nested group headers, the tests add
// them in the order they expect them printed.
template <class T = TQRBand> T* AddBand(TQuickRep& report, const QString& name, TQRBandType type, int height, QList<TPrinted>& log)
{
    auto* band = new T(&report);
    band->setObjectName(name);
    band->SetBandType(type);
    band->SetSizeValue(TQRPrintable::szWidth, 1800);
    band->SetSizeValue(TQRPrintable::szHeight, height);
    // Held by no variable: the band is its Qt parent and deletes it.
    new TProbe(band, log);
    return band;
}

// Records as Records() makes them, counting how often the first one is read: once a pass.
class TCountingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Only the display role of the first cell counts, so reads of other rows, columns or roles
    // leave the number alone. A report that went back to the model for a second pass would raise
    // it to 2.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() == 0 && index.column() == 0)
            ++Reads;
        return QStandardItemModel::data(index, role);
    }
    // Mutable because data() is const and still has to count.
    mutable int Reads = 0;
};

// Like Records() with a single group. The cells are written with setData()'s default edit role,
// which QStandardItemModel stores together with the display role, so the report's display reads
// find them.
std::unique_ptr<TCountingModel> CountedRecords(int count)
{
    auto model = std::make_unique<TCountingModel>(count, 3);
    model->setHorizontalHeaderLabels({ "id", "grp", "amount" });
    for (int r = 0; r < count; ++r) {
        model->setData(model->index(r, 0), r + 1);
        model->setData(model->index(r, 1), 1);
        model->setData(model->index(r, 2), (r + 1) * 10);
    }
    return model;
}

// A printable of its own kind that takes a size as it prints, from what it holds: each print
// counted.
class TSizing : public TQRCustomLabel {
public:
    explicit TSizing(QWidget* band)
        : TQRCustomLabel(band)
    {
        // Starts 10 pixels wide, unlike the 40 that Print() sets, so a test can tell from the
        // width whether a print has taken place.
        SetBounds(0, 0, 10, 10);
    }
    void Print(qint16, qint16) override
    {
        ++Prints;
        // Keeps the position and always sets the same size, so a second print changes nothing: one
        // print is enough to settle it.
        SetBounds(Left(), Top(), 40, 10);
    }
    int Prints = 0;
};

// A printable that only draws, counting its prints: how often a pass printed its band.
class TCounter : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    // Tells the report that printing cannot change the size. A pass that only works out sizes or
    // counts pages may then leave this printable out, and Prints shows whether the rest of the
    // band made it print all the same.
    bool TakesSizeWhilePrinting() const override { return false; }
    void Print(qint16, qint16) override { ++Prints; }
    int Prints = 0;
};

// What a listener was told, a line each.
class TListener : public TQRRunListener {
public:
    // The page count is part of the line because it depends on whether a counting pass ran first:
    // the tests see "start 1/0" without one and "start 1/3" with one.
    void PageStarted(const TQRRun& run, int page) override { Lines.append(QString("start %1/%2").arg(page).arg(run.PageCount())); }
    // Makes one line out of name, page, position, size and record, followed by the value of each
    // data text in the band, as in "GF p1 @100,550 1800x50 #2 amount=30.0". The values are asked
    // of the run during the call, so the line is right only if the run still stands at the band's
    // record.
    void BandPrinted(const TQRRun& run, const TQRBand& band, const QRectF& rect, int page) override
    {
        const QVariant id = run.HasField("id") ? run.FieldValue("id") : QVariant();
        Lines.append(QString("%1 p%2 @%3,%4 %5x%6 #%7").arg(band.objectName()).arg(page).arg(rect.left()).arg(rect.top())
                         .arg(rect.width()).arg(rect.height()).arg(id.toInt()));
        // A text without a total shows the field of the current record. One with a total must ask
        // the run for the sum so far, since the field alone would give just the last record's
        // amount.
        for (const TQRDBText* text : band.findChildren<TQRDBText*>())
            Lines.last() += QString(" %1=%2").arg(text->DataField(), run.FormatValue(
                text->Total() == qrtNone ? run.FieldValue(text->DataField()) : run.TotalValue(*text), TValueFormat::Read(text->Format())));
    }
    void PageEnded(const TQRRun&, int page) override { Lines.append(QString("end %1").arg(page)); }
    QStringList Lines;
};

// A printable taller than the room its page leaves, which breaks the page where it runs out and
// goes on atop the next, as a cross-tab spanning pages would.
class TSpanning : public TQRPrintable {
public:
    // The length is in report units and may exceed several pages. The widget's own size stays at 4
    // pixels, so the length reaches the report only through Print().
    TSpanning(QWidget* band, long double length, QList<TPrinted>& log)
        : TQRPrintable(band)
        , FLength(length)
        , FLog(log)
    {
        SetBounds(0, 0, 4, 4);
    }
    // Lays the length out piece by piece, logging each with the page it stands on. With a length
    // of 2500 and 1500 units of room, it logs 1500 on page 1, breaks, logs the other 1000 on page
    // 2 and occupies the page down to 300 + 1000 = 1300.
    void Print(qint16 OfsX, qint16 OfsY) override
    {
        TQRRun* run = Run();
        long double left = FLength;
        long double top = OfsY;
        // Strictly greater, so a rest that fills the room exactly stays on the page and causes no
        // break.
        while (left > run->RoomLeft()) {
            // Read before the break, because afterwards RoomLeft() speaks of the new page.
            const long double room = run->RoomLeft();
            FLog.append({ "X", run->PageNumber(), OfsX, int(top), int(room) });
            left -= room;
            // The break finishes the old page and starts the new one before it returns, so the old
            // page's footer and the new page's header enter the log between two pieces. The
            // returned value is where the next piece starts.
            top = run->BreakPage();
        }
        FLog.append({ "X", run->PageNumber(), OfsX, int(top), int(left) });
        // Tells the run how far down this page is taken. Without it the run would have only the
        // band's own height to go by, and the next band would not stand below the last piece.
        run->Occupy(top + left);
    }

private:
    long double FLength;
    QList<TPrinted>& FLog;
};

// One line a print, such as "p1 D@100,300 #1", used both in failure messages and for comparing a
// whole log at once.
QString Printed(const QList<TPrinted>& log)
{
    QStringList lines;
    for (const TPrinted& p : log)
        lines.append(QString("p%1 %2@%3,%4 #%5").arg(p.Page).arg(p.Band).arg(p.Left).arg(p.Top).arg(p.Record));
    return lines.join('\n');
}

// The records' bands in their order, whatever the pages: group header, details with their child
// bands, group footer, and the summary after the last record.
QStringList ExpectedBody(int records, int perGroup, bool child)
{
    // A group header belongs to the first record of its group and a footer to the last, so with
    // groups of 5 the list has GF#5 followed by GH#6. Without records only the summary is left, as
    // S#0.
    QStringList expected;
    for (int id = 1; id <= records; ++id) {
        if (perGroup > 0 && (id - 1) % perGroup == 0)
            expected.append(QString("GH#%1").arg(id));
        expected.append(QString("D#%1").arg(id));
        if (child)
            expected.append(QString("DC#%1").arg(id));
        // The last record closes its group even when the group is short: 500 records in groups of
        // 7 end with a group of 3, whose footer is GF#500.
        if (perGroup > 0 && (id % perGroup == 0 || id == records))
            expected.append(QString("GF#%1").arg(id));
    }
    expected.append(QString("S#%1").arg(records));
    return expected;
}

// Keeps the order of printing, which the callers rely on when they index the result. A page that
// does not exist, such as page 0, gives an empty list.
QList<TPrinted> OnPage(const QList<TPrinted>& log, int page)
{
    QList<TPrinted> on;
    std::copy_if(log.cbegin(), log.cend(), std::back_inserter(on), [page](const TPrinted& p) { return p.Page == page; });
    return on;
}

// Needs the pdftotext program on the path. If it cannot start, the result is empty and the
// caller's check on the pages fails. The output ends each page with a form feed, at which the
// callers split it.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

Q_DECLARE_METATYPE(TQRBandType)

class tst_Pagination : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void bandsPrintInOrderOnAsManyPagesAsTheyNeed_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("perGroup"); // records to a group; 0: no groups
        QTest::addColumn<int>("detail"); // the detail band's height
        QTest::addColumn<int>("child"); // its child band's height; 0: none
        QTest::addColumn<bool>("forceNewPage"); // each group on a page of its own
        QTest::addColumn<int>("pages");
        // A page has 1800 units between its margins: header 200, footer 100, column header 100, and
        // on the first page a title of 100: 1300 units for the records there, 1400 on the others.
        QTest::newRow("one page") << 10 << 0 << 100 << 0 << false << 1;
        // 13 records of 100 fill the first page's 1300 units to the last one, so the summary has
        // to open page 2.
        QTest::newRow("a full first page, the summary after") << 13 << 0 << 100 << 0 << false << 2;
        // 13 records on the first page and 14 on the second leave 3 for the third, where the
        // summary joins them.
        QTest::newRow("three pages") << 30 << 0 << 100 << 0 << false << 3;
        // An empty data set still gives a page with its headers, title, summary and footer.
        QTest::newRow("no records") << 0 << 0 << 100 << 0 << false << 1;
        // Two groups of 50 + 500 + 50 take 1200 units of the first page. The third group's header
        // still fits, at 1250, but its first record does not, so that header stays at the foot of
        // page 1 apart from its records.
        QTest::newRow("groups") << 20 << 5 << 100 << 0 << false << 2;
        // Four groups give four pages and not five: the first group starts on the page that is
        // already open, and the summary fits below the last one.
        QTest::newRow("a group to a page") << 20 << 5 << 100 << 0 << true << 4;
        // Eight pairs of 150 take 1200 units and the ninth record fills the page, so its child
        // band goes to page 2 without it. A band and its child are not kept together.
        QTest::newRow("child bands") << 10 << 0 << 100 << 50 << false << 2;
        // 500 pairs of 50, 72 groups with 100 units of header and footer, and the summary come to
        // 32300 units. That is 1300 for the first page and a little over 22 pages of 1400 for the
        // rest.
        QTest::newRow("groups and child bands over many pages") << 500 << 7 << 30 << 20 << false << 24;
        // Each record fills the first page exactly and leaves 100 units on a later one, which the
        // summary uses on page 5.
        QTest::newRow("a record to a page") << 5 << 0 << 1300 << 0 << false << 5;
        // The first record does not fit below the title, so page 1 carries no record at all. Five
        // pages with one record each follow, full to the end, and the summary needs a seventh.
        QTest::newRow("past the title's page") << 5 << 0 << 1400 << 0 << false << 7;
    }
    // Prints the report once, then checks the log in two ways: the body bands in sequence without
    // regard to pages, and each page's bands by position. The second check works out every
    // expected top from the heights of the bands above it.
    void bandsPrintInOrderOnAsManyPagesAsTheyNeed()
    {
        QFETCH(int, records);
        QFETCH(int, perGroup);
        QFETCH(int, detail);
        QFETCH(int, child);
        QFETCH(bool, forceNewPage);
        QFETCH(int, pages);
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(records, perGroup);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        // The bands below and the position checks share these heights, so the two cannot drift
        // apart.
        QHash<QString, int> height { { "PH", 200 }, { "T", 100 }, { "CH", 100 }, { "D", detail }, { "DC", child },
            { "GH", 50 }, { "GF", 50 }, { "S", 100 }, { "PF", 100 } };
        // Made out of their printing order: the report puts them in it.
        AddBand(report, "S", rbSummary, height["S"], log);
        AddBand(report, "PF", rbPageFooter, height["PF"], log);
        TQRBand* detailBand = AddBand(report, "D", rbDetail, detail, log);
        // The child is tied to the detail band by name only, which is why the detail band must
        // have its object name by then.
        if (child > 0)
            AddBand<TQRChildBand>(report, "DC", rbChild, child, log)->SetParentBandName(detailBand->objectName());
        AddBand(report, "CH", rbColumnHeader, height["CH"], log);
        AddBand(report, "T", rbTitle, height["T"], log);
        AddBand(report, "PH", rbPageHeader, height["PH"], log);
        if (perGroup > 0) {
            auto* group = AddBand<TQRGroup>(report, "GH", rbGroupHeader, height["GH"], log);
            group->SetExpression("grp");
            group->SetFooterBandName("GF");
            group->SetForceNewPage(forceNewPage);
            AddBand(report, "GF", rbGroupFooter, height["GF"], log);
        }

        QCOMPARE(report.PreparePages().size(), pages);
        QVERIFY(!log.isEmpty());
        // Printing ends on the last page, so no page was started and left without bands.
        QCOMPARE(log.last().Page, pages);

        // Every record once, in order, whatever the pages.
        const QStringList expected = ExpectedBody(records, perGroup, child > 0);
        QStringList body;
        for (const TPrinted& p : log)
            if (!QStringList { "PH", "T", "CH", "PF" }.contains(p.Band))
                body.append(QString("%1#%2").arg(p.Band).arg(p.Record));
        QCOMPARE(body, expected);

        // Each page: its header at the top margin, the title below it on the first, the column header,
        // the bands stacked from there, each whole above the footer, which stands at the foot.
        const int foot = 2000 - 100 - height["PF"];
        for (int page = 1; page <= pages; ++page) {
            const QList<TPrinted> on = OnPage(log, page);
            const QString where = QString("page %1:\n%2").arg(page).arg(Printed(on));
            QStringList fixed { "PH", "CH" };
            if (page == 1)
                fixed.insert(1, "T");
            // At least the fixed headers and the footer, which also keeps the indexing below
            // within the list.
            QVERIFY2(on.size() >= fixed.size() + 1, qPrintable(where));
            int top = 100;
            for (qsizetype i = 0; i < fixed.size(); ++i) {
                QVERIFY2(on[i].Band == fixed[i] && on[i].Top == top, qPrintable(where));
                top += height[fixed[i]];
            }
            QVERIFY2(on.last().Band == "PF" && on.last().Top == foot, qPrintable(where));
            // Runs from the first band after the fixed ones up to, but not including, the footer,
            // which comes last.
            for (qsizetype i = fixed.size(); i + 1 < on.size(); ++i) {
                QVERIFY2(on[i].Top == top, qPrintable(where));
                top += height[on[i].Band];
                QVERIFY2(top <= foot, qPrintable(where));
            }
            if (page == pages)
                break;
            // A page ends only where the band after it does not fit, or starts a group of its own.
            const TPrinted& next = [&] {
                // Finds the first body band of the following page. The lambda returns a copy, and
                // binding it to a const reference keeps that copy alive for the rest of the loop
                // body.
                for (const TPrinted& p : log)
                    if (p.Page == page + 1 && !QStringList { "PH", "CH" }.contains(p.Band))
                        return p;
                return log.last();
            }();
            const bool forced = forceNewPage && next.Band == "GH";
            // Here top is the bottom of the page's last body band. With 13 records on page 1 it is
            // 1800, and 1800 + 100 passes the foot at 1800, so the break was needed. A break with
            // room to spare fails here unless a group asked for it.
            QVERIFY2(forced || top + height[next.Band] > foot, qPrintable(where + "\nnext: " + next.Band));
        }
        if (forceNewPage)
            for (int page = 1; page <= pages; ++page) {
                // With a page for each group, the first body band on any page has to be a group
                // header. A page that opened with a record or the summary would mean a group had
                // spilled over.
                const auto first = std::find_if(log.cbegin(), log.cend(), [&](const TPrinted& p) {
                    return p.Page == page && !QStringList { "PH", "T", "CH" }.contains(p.Band);
                });
                QVERIFY2(first != log.cend() && first->Band == "GH", qPrintable(QString("page %1").arg(page)));
            }
    }

    void aBandTallerThanAPageIsRefused()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(3, 0);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        AddBand(report, "PH", rbPageHeader, 200, log);
        AddBand(report, "T", rbTitle, 100, log);
        AddBand(report, "PF", rbPageFooter, 100, log);
        // A later page has 1800 units less a header of 200 and a footer of 100, which makes 1500,
        // so this band is one unit too tall. The title does not count, because it stands on the
        // first page only.
        AddBand(report, "Tall", rbDetail, 1501, log);
        try {
            report.PreparePages();
            QFAIL("the report printed");
        } catch (const EReportError& error) {
            QCOMPARE(QString(error.what()),
                QString("the band \"Tall\" is 150.1 mm tall, and a page has room for 150.0 mm of bands below its headers and above "
                        "its footer"));
            // The error names the band as well as describing it, so a caller can point to it
            // without parsing the message.
            QCOMPARE(error.Object(), QString("Tall"));
        }
        // A band that fits no page must not make the report break page after page in search of
        // room. The bound leaves space for a few prints but not for such a run.
        QVERIFY2(log.size() < 10, "no run of pages");
    }

    void bodyBandsFillTheColumns_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("perGroup"); // 0: no groups
        QTest::addColumn<bool>("newColumn"); // each group starts a column
        QTest::addColumn<bool>("newPage"); // each group starts a page
        QTest::addColumn<int>("pages");
        // 1800 units between the margins, 60 between columns; below the headers a column has room
        // for 1300 units on the first page (it has the title) and 1400 on the others.
        QTest::newRow("one column, as without columns") << 1 << 30 << 0 << false << false << 3;
        // 13 records fill each of the first two columns, and the last 4 share the third with the
        // summary.
        QTest::newRow("three columns on one page") << 3 << 30 << 0 << false << false << 1;
        // Three columns of 13 take 39 records, so 6 records and the summary go on to a second
        // page.
        QTest::newRow("three columns over two pages") << 3 << 45 << 0 << false << false << 2;
        // Six groups at two columns a page make three pages, although each group takes up only 400
        // units of its column.
        QTest::newRow("a group to a column") << 2 << 18 << 3 << true << false << 3;
        // A group needs 2100 units, more than one column and less than two, so each of the two
        // groups turns into the second column of its own page.
        QTest::newRow("a group to a page, over two columns") << 2 << 40 << 20 << false << true << 2;
    }
    // Follows the log as the printing goes, down one column and on to the next, and derives from
    // the column headers which column the body bands must be in.
    void bodyBandsFillTheColumns()
    {
        QFETCH(int, columns);
        QFETCH(int, records);
        QFETCH(int, perGroup);
        QFETCH(bool, newColumn);
        QFETCH(bool, newPage);
        QFETCH(int, pages);
        TQuickRep report;
        SquarePage(report);
        report.Page().Columns = columns;
        report.Page().Values[TQRPage::ColumnSpace] = 60;
        const auto model = Records(records, perGroup);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        const QHash<QString, int> height { { "PH", 200 }, { "T", 100 }, { "CH", 100 }, { "D", 100 }, { "GH", 50 }, { "GF", 50 },
            { "S", 100 }, { "PF", 100 } };
        AddBand(report, "PH", rbPageHeader, 200, log);
        AddBand(report, "T", rbTitle, 100, log);
        AddBand(report, "CH", rbColumnHeader, 100, log);
        if (perGroup > 0) {
            auto* group = AddBand<TQRGroup>(report, "GH", rbGroupHeader, 50, log);
            group->SetExpression("grp");
            group->SetFooterBandName("GF");
            group->SetForceNewColumn(newColumn);
            group->SetForceNewPage(newPage);
            AddBand(report, "GF", rbGroupFooter, 50, log);
        }
        AddBand(report, "D", rbDetail, 100, log);
        AddBand(report, "S", rbSummary, 100, log);
        AddBand(report, "PF", rbPageFooter, 100, log);

        QCOMPARE(report.PreparePages().size(), pages);
        // Three columns with two gaps of 60 are (1800 - 120) / 3 = 560 units wide, so their left
        // edges stand at 100, 720 and 1340.
        const int width = (1800 - (columns - 1) * 60) / columns;
        const auto columnOf = [&](const TPrinted& p) { return (p.Left - 100) / (width + 60); };
        const int foot = 2000 - 100 - 100;
        QStringList body;
        for (int page = 1; page <= pages; ++page) {
            const QList<TPrinted> on = OnPage(log, page);
            const QString where = QString("page %1:\n%2").arg(page).arg(Printed(on));
            // The header ends at 300. On the first page the title follows, so the columns start at
            // 400 there.
            const int columnTop = page == 1 ? 400 : 300;
            // Starting from -1 makes the page's first column header belong to column 0 and forbids
            // any skipped column after it.
            int column = -1, top = 0;
            // Set anew for each page, so the check on why a column ended compares only columns of
            // the same page.
            const TPrinted* previous = nullptr; // the body band printed last
            for (const TPrinted& p : on) {
                if (p.Band == "PH" || p.Band == "T" || p.Band == "PF") {
                    // Page headers, the title and page footers span the page.
                    QVERIFY2(p.Left == 100, qPrintable(where));
                    QVERIFY2(p.Band != "PF" || p.Top == foot, qPrintable(where));
                    continue;
                }
                // The remainder shows that the band stands exactly on a column's left edge.
                // Without that check the division in columnOf() would round a misplaced band down
                // to the nearest column.
                QVERIFY2((p.Left - 100) % (width + 60) == 0 && columnOf(p) < columns, qPrintable(where));
                if (p.Band == "CH") {
                    // Each column starts with the column header, below the page's headers.
                    QVERIFY2(columnOf(p) == column + 1 && p.Top == columnTop, qPrintable(where));
                    // A column ends only where the band after it does not fit, or starts a column of its own.
                    column = columnOf(p);
                    top = p.Top + height["CH"];
                    continue;
                }
                // The body bands stack in the column from below its header, each whole above the footer.
                QVERIFY2(columnOf(p) == column && p.Top == top, qPrintable(where));
                // A column ends only where the band after it does not fit, or starts a column of its own.
                if (previous && columnOf(*previous) != column) {
                    // Taken from the band itself, since top has already been moved to the start of
                    // the new column by its header.
                    const int previousBottom = previous->Top + height[previous->Band];
                    QVERIFY2(previousBottom + height[p.Band] > foot || (newColumn && p.Band == "GH"), qPrintable(where));
                }
                previous = &p;
                top += height[p.Band];
                QVERIFY2(top <= foot, qPrintable(where));
                body.append(QString("%1#%2").arg(p.Band).arg(p.Record));
            }
            // A page after the first has no title, so its header and first column header come at 0
            // and 1, and the group header must be at 2.
            if (newPage && page > 1)
                QVERIFY2(on.size() > 2 && on[2].Band == "GH", qPrintable(where));
        }
        // Every record once, in order, the summary after the last.
        QCOMPARE(body, ExpectedBody(records, perGroup, false));
    }

    void aGroupsHeaderPrintsAgainAtopEachPageItContinuesOn_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("perGroup");
        QTest::addColumn<int>("perInner"); // records to an inner group; 0: none
        QTest::addColumn<int>("detail"); // the detail band's height
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<bool>("reprintInner");
        // 1300 units for the body on the first page, 1400 on the others; headers and footers of 50.
        QTest::newRow("off: as before") << 60 << 25 << 0 << 100 << false << false;
        QTest::newRow("on") << 60 << 25 << 0 << 100 << true << false;
        // Groups of 9 * 30 + 100 = 370 units do not divide evenly into 1400, so the page breaks
        // fall at changing places within the groups.
        QTest::newRow("on, breaks at every place in a group") << 400 << 9 << 0 << 30 << true << false;
        // The header and ten records take 50 + 1250 = 1300 units, which fills page 1, so only the
        // group's footer moves to page 2. The header has to be repeated even above that.
        QTest::newRow("on, a footer alone atop a page") << 13 << 10 << 0 << 125 << true << false;
        // The inner groups of 5 divide the outer groups of 20 evenly, so an outer group always
        // ends together with an inner one.
        QTest::newRow("nested, both on") << 300 << 20 << 5 << 40 << true << true;
        QTest::newRow("nested, the inner on") << 300 << 20 << 5 << 40 << false << true;
    }
    // Works out for each page, from the last body band of the page before, which headers ought to
    // be repeated. It then takes those off and checks that the remaining bands form the normal
    // sequence.
    void aGroupsHeaderPrintsAgainAtopEachPageItContinuesOn()
    {
        QFETCH(int, records);
        QFETCH(int, perGroup);
        QFETCH(int, perInner);
        QFETCH(int, detail);
        QFETCH(bool, reprint);
        QFETCH(bool, reprintInner);
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(records, perGroup);
        model->insertColumn(3);
        model->setHeaderData(3, Qt::Horizontal, "sub");
        for (int r = 0; r < records; ++r)
            model->setData(model->index(r, 3), perInner > 0 ? r / perInner + 1 : 1);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        AddBand(report, "PH", rbPageHeader, 200, log);
        AddBand(report, "T", rbTitle, 100, log);
        AddBand(report, "CH", rbColumnHeader, 100, log);
        // Called for the outer group first and the inner one second, since the nesting follows the
        // order in which the headers are added.
        const auto group = [&](const char* header, const char* footer, const char* field, bool again) {
            auto* band = AddBand<TQRGroup>(report, header, rbGroupHeader, 50, log);
            band->SetExpression(field);
            band->SetFooterBandName(footer);
            band->SetReprintOnNewPage(again);
            AddBand(report, footer, rbGroupFooter, 50, log);
        };
        group("GH", "GF", "grp", reprint);
        if (perInner > 0)
            group("IH", "IF", "sub", reprintInner);
        AddBand(report, "D", rbDetail, detail, log);
        AddBand(report, "S", rbSummary, 100, log);
        AddBand(report, "PF", rbPageFooter, 100, log);
        const int pages = int(report.PreparePages().size());
        // A report on a single page has nothing to repeat and would pass without testing anything.
        QVERIFY(pages > 1);

        const QStringList fixed { "PH", "T", "CH", "PF" };
        QStringList body;
        int reprinted = 0, continued = 0;
        for (int page = 1; page <= pages; ++page) {
            QList<TPrinted> on = OnPage(log, page);
            on.removeIf([&](const TPrinted& p) { return fixed.contains(p.Band); });
            const QString where = QString("page %1:\n%2").arg(page).arg(Printed(on));
            QVERIFY2(!on.isEmpty(), qPrintable(where));
            // A group goes on where the page before ended inside it: after its header or its
            // records, not after its footer (nor, for an inner group, after the outer header).
            const QList<TPrinted> before = OnPage(log, page - 1);
            const auto last = std::find_if(before.crbegin(), before.crend(), [&](const TPrinted& p) { return !fixed.contains(p.Band); });
            // The first page has no page before it and is treated as if a group had just ended, so
            // nothing is expected to go on there.
            const QString ended = page > 1 && last != before.crend() ? last->Band : QString("GF");
            const bool outerGoesOn = ended != "GF";
            // Ending on the outer header means that the inner group has not begun yet. Its header
            // then prints for the first time on this page and counts as body, not as a repeat.
            const bool innerGoesOn = perInner > 0 && !QStringList { "GF", "IF", "GH" }.contains(ended);
            // Adds one for each page that starts inside an outer group. The check after the loop
            // uses it to prove that the data really caused such breaks.
            continued += outerGoesOn;
            QStringList again;
            if (outerGoesOn && reprint)
                again.append("GH");
            if (innerGoesOn && reprintInner)
                again.append("IH");
            // Atop the page, below its header and the column header, for the record printing then,
            // outermost first.
            QVERIFY2(on.size() > again.size(), qPrintable(where));
            // The repeated headers stand at 400 and, when both print, 450, below the page header
            // and the column header.
            for (qsizetype i = 0; i < again.size(); ++i) {
                QVERIFY2(on[i].Band == again[i] && on[i].Top == 100 + 200 + 100 + 50 * i, qPrintable(where));
                // A repeated header shows the data of the record that goes on, not of the group's
                // first one. Where only a footer is left over, as in the row with 13 records, that
                // is the group's last record, 10.
                QVERIFY2(on[i].Record == on[again.size()].Record, qPrintable(where));
            }
            // Catches a header that is repeated and then printed once more as the normal one.
            QVERIFY2(on[again.size()].Band != (again.isEmpty() ? QString() : again.last()), qPrintable(where));
            reprinted += again.size();
            for (const TPrinted& p : on.mid(again.size()))
                body.append(QString("%1#%2").arg(p.Band).arg(p.Record));
        }
        QVERIFY2(continued > 0, "a group goes on past a page's start");
        if (!reprint && !reprintInner)
            QCOMPARE(reprinted, 0);
        else
            QVERIFY(reprinted > 0);
        // Besides those, every band once, in its order.
        QStringList expected;
        for (int id = 1; id <= records; ++id) {
            // The last record closes both levels. The footers come innermost first and the headers
            // outermost first, as the order of these conditions shows.
            const bool lastOne = id == records;
            if ((id - 1) % perGroup == 0)
                expected.append(QString("GH#%1").arg(id));
            if (perInner > 0 && (id - 1) % perInner == 0)
                expected.append(QString("IH#%1").arg(id));
            expected.append(QString("D#%1").arg(id));
            if (perInner > 0 && (id % perInner == 0 || lastOne))
                expected.append(QString("IF#%1").arg(id));
            if (id % perGroup == 0 || lastOne)
                expected.append(QString("GF#%1").arg(id));
        }
        expected.append(QString("S#%1").arg(records));
        QCOMPARE(body, expected);
    }

    void theReprintedHeaderIsInThePdfsText_data()
    {
        QTest::addColumn<bool>("reprint");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void theReprintedHeaderIsInThePdfsText()
    {
        QFETCH(bool, reprint);
        // 30 packages of one owner and 10 of another: the first owner's run from page 1 onto page 2.
        QStandardItemModel model(40, 2);
        model.setHorizontalHeaderLabels({ "owner", "package" });
        for (int r = 0; r < 40; ++r) {
            model.setData(model.index(r, 0), r < 30 ? "admin" : "guest");
            // Padded to two digits, so that "package03" is not found within "package30".
            model.setData(model.index(r, 1), QString("package%1").arg(r + 1, 2, 10, QChar('0')));
        }
        TQuickRep report;
        SquarePage(report);
        report.SetDataSet(&model);
        // Makes bands without probes, since this test reads the text of the PDF and not a log. A
        // group header must be a TQRGroup to take an expression, which also makes the cast on the
        // returned band valid.
        const auto band = [&](const char* name, TQRBandType type, int height) {
            auto* b = type == rbGroupHeader ? new TQRGroup(&report) : new TQRBand(&report);
            b->setObjectName(name);
            b->SetBandType(type);
            b->SetSizeValue(TQRPrintable::szWidth, 1800);
            b->SetSizeValue(TQRPrintable::szHeight, height);
            return b;
        };
        auto* header = static_cast<TQRGroup*>(band("OwnerHeader", rbGroupHeader, 60));
        header->SetExpression("owner");
        header->SetReprintOnNewPage(reprint);
        auto* caption = new TQRLabel(header);
        caption->SetCaption("Owner:");
        caption->SetBounds(0, 2, 60, 17);
        auto* owner = new TQRDBText(header);
        owner->SetDataField("owner");
        owner->SetBounds(70, 2, 100, 17);
        auto* package = new TQRDBText(band("Detail", rbDetail, 60));
        package->SetDataField("package");
        package->SetBounds(20, 2, 150, 17);
        // The flag becomes 0 or 1 in the name, so the two rows do not write to the same file.
        const QString pdf = FDir.filePath(QString("reprint-%1.pdf").arg(reprint));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        // Puts the origin at the paper's corner. The report places bands by its own margins, and
        // the printer's would otherwise be added to them.
        printer.setFullPage(true);
        report.PrintTo(printer);
        const QStringList pages = PdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        // 1800 units hold the header and 29 packages: page 2 goes on with admin's last package.
        QVERIFY2(pages[0].simplified().startsWith("Owner: admin package01"), qPrintable(pages[0]));
        const QString second = pages[1].simplified();
        QVERIFY2(second.contains("package30 Owner: guest package31"), qPrintable(second));
        // Compared with the flag rather than just checked, so the row without repeats fails if the
        // header appears, and the other fails if it does not.
        QVERIFY2(second.startsWith("Owner: admin package30") == reprint, qPrintable(second));
        // The guest header is always there. Repeating adds admin's as a second one.
        QCOMPARE(second.count("Owner:"), reprint ? 2 : 1);
    }

    void cutTextsAreListed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("cuts"); // each: the printable, what cuts it, which edge, the band over it
        QTest::newRow("a turned caption past its band, under the next band")
            << "turned past band" << QStringList { "Cut: Band Bottom Below" };
        QTest::newRow("a turned caption past its own box") << "turned past box" << QStringList { "Cut: Box Top" };
        QTest::newRow("a text wider than its box") << "wide text" << QStringList { "Cut: Box Right" };
        QTest::newRow("a memo's lines below its box") << "memo" << QStringList { "Cut: Box Bottom" };
        QTest::newRow("a text past the paper") << "past paper" << QStringList { "Cut: Page Right" };
        QTest::newRow("an auto-sized text in its band") << "fits" << QStringList {};
        QTest::newRow("a turned caption that fits its box") << "turned fits" << QStringList {};
        QTest::newRow("past its band's top, over the band before") << "over the band before" << QStringList {};
        QTest::newRow("past the last band of the page") << "past the last band" << QStringList {};
    }
    // Each row puts one text into a band and then prints the report twice, for the preview and as
    // a PDF. Both must list the same cuts, and since the same report is used again, cuts of the
    // first run must not be left in the second.
    void cutTextsAreListed()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, cuts);
        TQuickRep report;
        SquarePage(report);
        // Without records: the title, the column header below it and the summary below that.
        const auto band = [&](const char* name, TQRBandType type) {
            auto* b = new TQRBand(&report);
            b->setObjectName(name);
            b->SetBandType(type);
            b->SetSizeValue(TQRPrintable::szWidth, 1800);
            b->SetSizeValue(TQRPrintable::szHeight, 200); // 76 pixels
            return b;
        };
        TQRBand* title = band("Above", rbTitle);
        TQRBand* below = band("Below", rbColumnHeader);
        TQRBand* last = band("Last", rbSummary);
        const QString caption = "Installed size (KiB)";
        // Automatic sizing is off while the box, caption and angle are set, so that none of these
        // steps resizes the box halfway. It is turned on at the end, when asked for, and then
        // works on the finished caption. At 90 degrees the text reads upwards, so a box that is
        // too short cuts it at the top.
        const auto turned = [&](QWidget* in, bool autoSize, int top, int height) {
            auto* label = new TSkewline(in);
            label->SetAutoSize(false);
            label->SetBounds(10, top, 20, height);
            label->SetCaption(caption);
            label->SetEscapement(90);
            label->SetAutoSize(autoSize);
            return label;
        };
        const auto text = [&](QWidget* in, int left, int top, int width, bool autoSize) {
            auto* label = new TQRLabel(in);
            label->SetAutoSize(false);
            label->SetWordWrap(false);
            label->SetBounds(left, top, width, 17);
            label->SetCaption(caption);
            label->SetAutoSize(autoSize);
            return label;
        };
        QWidget* cut = nullptr;
        // The positions are in pixels and a band of 200 units is about 76 of them. The text "past
        // the last band" starts at 70 with a height of 17 and so leaves its band. "Past paper"
        // starts about 1793 units across a page of 2000, too near the edge for the caption.
        if (kind == "turned past band")
            cut = turned(title, true, 2, 20);
        else if (kind == "turned past box")
            cut = turned(title, false, 2, 60);
        else if (kind == "turned fits")
            cut = turned(below, false, 2, 130), below->SetSizeValue(TQRPrintable::szHeight, 360);
        else if (kind == "wide text")
            cut = text(title, 10, 2, 40, false);
        else if (kind == "fits")
            cut = text(title, 10, 2, 40, true);
        else if (kind == "past paper")
            cut = text(title, 640, 2, 40, true);
        else if (kind == "over the band before")
            cut = text(below, 10, -8, 40, true);
        else if (kind == "past the last band")
            cut = text(last, 10, 70, 40, true);
        else if (kind == "memo") {
            auto* memo = new TQRMemo(title);
            memo->SetAutoSize(false);
            memo->SetBounds(10, 2, 200, 34);
            memo->SetLines({ "one", "two", "three", "four", "five" });
            cut = memo;
        }
        // Fails for a row whose kind has no branch above, before the pointer is used.
        QVERIFY(cut);
        cut->setObjectName("Cut");
        // Any number would do. It has to come back in the Line of each cut, which shows that a cut
        // can be traced to the place in the layout.
        static_cast<TQRPrintable*>(cut)->SetLayoutLine(12);
        // A text that fits, in the band under the cut one. It must not turn up in the list,
        // although a long caption may run into its band.
        text(below, 300, 2, 40, true)->setObjectName("Beside");

        // Indexed by the numeric values of a cut's By and Edge, so both tables have to stay in the
        // order of those enums.
        static const char* const by[] = { "Box", "Band", "Page" };
        static const char* const edge[] = { "Left", "Top", "Right", "Bottom" };
        // Every destination finds the same: the preview's pages and a PDF at 600 dpi.
        for (const QString& destination : { QString("preview"), QString("pdf") }) {
            if (destination == "preview") {
                report.PreparePages();
            } else {
                TPdfSettings pdf;
                pdf.FileName = FDir.filePath("cut.pdf");
                report.PrintToPdf(pdf);
            }
            QStringList found;
            for (const TQRCut& c : report.Cuts()) {
                for (const TQRCut::TPart& part : c.Parts) {
                    // Over is empty unless another band prints on top of the text, and trimming
                    // removes the blank this leaves at the end.
                    found.append(QString("%1: %2 %3 %4").arg(c.Name, by[int(part.By)], edge[int(part.Edge)], part.Over).trimmed());
                    QVERIFY2(part.Amount > 1, qPrintable(c.Description()));
                }
                QCOMPARE(c.Line, 12);
                QCOMPARE(c.Page, 1);
                // One print in each run. Two here would mean that the count had been carried over
                // from the previous destination.
                QCOMPARE(c.Prints, 1);
                QVERIFY2(c.Text == caption || c.Text == "three" || c.Text == "four", qPrintable(c.Text));
            }
            QVERIFY2(found == cuts, qPrintable(destination + ": " + found.join(", ")));
        }
        if (kind == "turned past band") {
            // The caption's start, under the next band: as long as the caption less the band's room.
            const TQRCut& c = report.Cuts().first();
            // The caption starts 2 pixels, about 5 units, below the band's top, so close to 195 of
            // the band's 200 units are left for it. What is longer than that is the amount cut.
            const long double room = 200 - TQRPrintable::PixelsToUnits(2, 100);
            const long double length = TQRPrintable::PixelsToUnits(report.TextWidth(*static_cast<TSkewline*>(cut)->Font(), caption), 100);
            // Allows 1.5 mm, since the reported amount need not match a length worked out from the
            // text's width to the unit.
            QVERIFY2(std::abs(c.Parts.first().Amount - (length - room)) < 15, qPrintable(c.Description()));
            QVERIFY2(c.Description().startsWith(QString("\"%1\" runs ").arg(caption))
                    && c.Description().contains(" mm past the bottom of its band, where the band \"Below\" prints over it (1 print, first on page 1)"),
                qPrintable(c.Description()));
        }
    }

    void pageNOfMOnEveryPage()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(60, 0);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        AddBand(report, "D", rbDetail, 100, log);
        TQRBand* footer = AddBand(report, "PF", rbPageFooter, 100, log);
        auto* number = new TQRSysData(footer);
        number->SetData(qrsPageNumber);
        number->SetText("Page ");
        number->SetBounds(10, 5, 80, 17);
        // The total stands on the first page already, so the report has to know it before it draws
        // anything. That takes a pass that counts the pages first.
        auto* count = new TQRSysData(footer);
        count->SetData(qrsPageCount);
        count->SetText("of ");
        count->SetBounds(100, 5, 80, 17);
        const QString pdf = FDir.filePath("pages.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        printer.setFullPage(true);
        report.PrintTo(printer);
        // 60 records of 100 units, 18 to a page.
        const QStringList pages = PdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 4);
        for (int page = 1; page <= 4; ++page) {
            // The two texts are separate printables, and the layout mode of pdftotext keeps the
            // distance between them as blanks, of which there may be any number.
            const QRegularExpressionMatch m = QRegularExpression("Page (\\d+)\\s+of (\\d+)").match(pages[page - 1]);
            QVERIFY2(m.hasMatch(), qPrintable(pages[page - 1]));
            QCOMPARE(m.captured(1).toInt(), page);
            QCOMPARE(m.captured(2).toInt(), 4);
        }
    }

    void settlingPrintsOnlyWhereASizeFollowsTheRecords_data()
    {
        QTest::addColumn<QString>("printable"); // what the detail band holds besides a field's label
        QTest::addColumn<int>("settleDetails"); // prints of the detail band SettleSizes() makes
        QTest::addColumn<int>("settlePrints"); // prints of the sizing printable it makes
        QTest::newRow("labels only") << "" << 0 << 0;
        // The size depends only on the printable itself, so one print of the band settles it for
        // all 12 records.
        QTest::newRow("a printable sized by what it holds") << "sizing" << 1 << 1;
        // A connected handler could change the printable for every record, so the report cannot
        // stop after the first and prints all 12.
        QTest::newRow("a printable sized by each record's print handler") << "handled" << 12 << 12;
        // There is no sizing printable in this row, hence the 0, but the handler alone makes the
        // band print for each record.
        QTest::newRow("a label with a print handler, told of every print") << "handled label" << 12 << 0;
    }
    void settlingPrintsOnlyWhereASizeFollowsTheRecords()
    {
        QFETCH(QString, printable);
        QFETCH(int, settleDetails);
        QFETCH(int, settlePrints);
        TCounter* counter = nullptr;
        // Builds the same report each time it is called and points counter at the newest report's
        // counter. The checks on the first report's prints therefore have to come before the
        // second build.
        const auto build = [&](TQuickRep& report, TCountingModel& model) {
            SquarePage(report);
            report.SetDataSet(&model);
            // No type is set, so the test relies on a new band printing once for each record.
            auto* detail = new TQRBand(&report);
            detail->setObjectName("D");
            detail->SetSizeValue(TQRPrintable::szWidth, 1800);
            detail->SetSizeValue(TQRPrintable::szHeight, 100);
            auto* text = new TQRDBText(detail);
            text->SetDataField("amount");
            text->SetBounds(60, 0, 80, 17);
            TSizing* sizing = printable == "sizing" || printable == "handled" ? new TSizing(detail) : nullptr;
            counter = new TCounter(detail);
            if (printable == "handled label")
                QObject::connect(text, &TQRCustomLabel::OnPrint, [](QObject*, QString&) { });
            if (printable == "handled")
                QObject::connect(sizing, &TQRCustomLabel::OnPrint, [](QObject*, QString&) { });
            return sizing;
        };
        TQuickRep report;
        const auto model = CountedRecords(12);
        TSizing* sizing = build(report, *model);
        report.SettleSizes();
        // Compared straight after settling, since PreparePages() prints the band again and raises
        // the count.
        QCOMPARE(counter->Prints, settleDetails);
        if (sizing) {
            QCOMPARE(sizing->Prints, settlePrints);
            // The size taken while settling stays on the printable, ready for the layout that
            // follows.
            QCOMPARE(sizing->Width(), 40);
        }
        const QList<TRecordedPage> pages = report.PreparePages();
        // The settling pass and the printing pass share one reading of the model. A second one
        // would cost time and could see other data.
        QVERIFY2(model->Reads == 1, "the records are read once, by the settle pass where there is one");

        // The same report settled by a whole pass prints the same pages.
        TQuickRep passed;
        const auto again = CountedRecords(12);
        build(passed, *again);
        // With a callback for pages the report goes through all its records whatever the bands
        // hold, which gives a result to compare the shortened settling with.
        passed.SettleSizes([](const TRecordedPage&) { });
        QCOMPARE(again->Reads, 1);
        const QList<TRecordedPage> expected = passed.PreparePages();
        QCOMPARE(pages.size(), expected.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            QVERIFY2(PageImage(pages[i]) == PageImage(expected[i]), qPrintable(QString("page %1 differs").arg(i + 1)));
    }

    // Tells the two passes apart by what each can leave behind: reads of the model, calls of a
    // print handler, prints of a sizing printable and lines told to a listener.
    void countingThePagesDrawsNothing()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = CountedRecords(40);
        report.SetDataSet(model.get());
        // Bands of labels alone, so that what a pass prints shows in their print handlers.
        const auto band = [&](const QString& name, TQRBandType type) {
            auto* b = new TQRBand(&report);
            b->setObjectName(name);
            b->SetBandType(type);
            b->SetSizeValue(TQRPrintable::szWidth, 1800);
            b->SetSizeValue(TQRPrintable::szHeight, 100);
            return b;
        };
        TQRBand* header = band("CH", rbColumnHeader);
        // In the column header, so it prints once on each page and its count can be checked
        // against the pages.
        auto* sizing = new TSizing(header);
        TQRBand* detail = band("D", rbDetail);
        auto* label = new TQRLabel(detail);
        label->SetCaption("a record");
        int prints = 0;
        QObject::connect(label, &TQRCustomLabel::OnPrint, [&prints](QObject*, QString&) { ++prints; });
        TQRBand* footer = band("PF", rbPageFooter);
        auto* count = new TQRSysData(footer);
        // Asking for the page count is what makes the report count its pages before it prints
        // them.
        count->SetData(qrsPageCount);
        TListener listener;
        report.SetRunListener(&listener);
        const int pages = int(report.PreparePages().size());
        // 1800 units between the margins: 1600 for column header and records, 15 records a page.
        QCOMPARE(pages, 3);
        QVERIFY2(model->Reads == 1, "the pass that prints replays the records the counting pass read");
        QVERIFY2(prints == 40, "labels print once a record: the pass that counts pages draws none");
        // Three pages in two passes make six prints. The counting pass cannot leave it out, since
        // its size could change where the pages break.
        QVERIFY2(sizing->Prints == 2 * pages, "a printable that takes its size as it prints prints in both passes");
        QVERIFY2(listener.Lines.first() == "start 1/3", qPrintable(listener.Lines.first()));
        // One start for each page, so the counting pass told the listener nothing.
        QCOMPARE(listener.Lines.filter(QRegularExpression("^start")).size(), pages);
    }

    void aListenerIsToldOfEachBandWhileItsRecordIsCurrent()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(4, 2);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        AddBand(report, "PH", rbPageHeader, 200, log);
        AddBand(report, "D", rbDetail, 100, log);
        auto* group = AddBand<TQRGroup>(report, "GH", rbGroupHeader, 50, log);
        group->SetExpression("grp");
        group->SetFooterBandName("GF");
        TQRBand* footer = AddBand(report, "GF", rbGroupFooter, 50, log);
        // Summed over the group: 10 + 20 for the first and 30 + 40 for the second. The footer
        // prints while its group's last record is still current, so its line carries #2 with 30.0
        // and #4 with 70.0.
        auto* sum = new TQRDBText(footer);
        sum->SetDataField("amount");
        sum->SetTotal(qrtSum);
        sum->SetFormat("0.0");
        AddBand(report, "S", rbSummary, 100, log);
        // A band of a label alone, which only draws.
        auto* plain = new TQRBand(&report);
        // A second summary band, added after "S", so it prints below it at 1000.
        plain->setObjectName("L");
        plain->SetBandType(rbSummary);
        plain->SetSizeValue(TQRPrintable::szWidth, 1800);
        plain->SetSizeValue(TQRPrintable::szHeight, 50);
        auto* label = new TQRLabel(plain);
        int prints = 0;
        QObject::connect(label, &TQRCustomLabel::OnPrint, [&prints](QObject*, QString&) { ++prints; });
        TListener listener;
        report.SetRunListener(&listener);
        report.PreparePages();
        QCOMPARE(prints, 1);
        const QStringList expected {
            "start 1/0",
            "PH p1 @100,100 1800x200 #1",
            "GH p1 @100,300 1800x50 #1",
            "D p1 @100,350 1800x100 #1",
            "D p1 @100,450 1800x100 #2",
            "GF p1 @100,550 1800x50 #2 amount=30.0",
            "GH p1 @100,600 1800x50 #3",
            "D p1 @100,650 1800x100 #3",
            "D p1 @100,750 1800x100 #4",
            "GF p1 @100,850 1800x50 #4 amount=70.0",
            "S p1 @100,900 1800x100 #4",
            "L p1 @100,1000 1800x50 #4",
            "end 1",
        };
        QCOMPARE(listener.Lines, expected);
        // A walk tells the same, drawing none of it.
        TListener walked;
        // The walk reports to the listener it is given and returns the number of pages.
        QCOMPARE(report.Walk(walked), 1);
        QCOMPARE(walked.Lines, expected);
        QVERIFY2(prints == 1, "a walk prints no band that only draws");
        report.SettleSizes([](const TRecordedPage&) { });
        // Compared after both the walk and the settling, so it also shows that the walk did not
        // report to the listener set on the report.
        QVERIFY2(listener.Lines.size() == expected.size(), "settling the sizes tells the listener nothing");
    }

    void aPrintableBreaksThePageAndGoesOnAtopTheNext()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(1, 0);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        AddBand(report, "PH", rbPageHeader, 200, log);
        TQRBand* detail = AddBand(report, "D", rbDetail, 100, log);
        // Added after the band's probe, so the log shows "D" before the first "X".
        new TSpanning(detail, 2500, log);
        AddBand(report, "S", rbSummary, 100, log);
        AddBand(report, "PF", rbPageFooter, 100, log);
        QCOMPARE(report.PreparePages().size(), 2);
        // 1500 units below the header on the first page, the other 1000 below the second's; the
        // summary goes on below them.
        QCOMPARE(Printed(log), QStringList({
                                   "p1 PH@100,100 #1",
                                   "p1 D@100,300 #1",
                                   "p1 X@100,300 #1500",
                                   "p1 PF@100,1800 #1",
                                   "p2 PH@100,100 #1",
                                   "p2 X@100,300 #1000",
                                   "p2 S@100,1300 #1",
                                   "p2 PF@100,1800 #1",
                               }).join('\n'));
    }

    void thePreviewPagesThroughThousandsOfPages()
    {
        TQuickRep report;
        SquarePage(report);
        const auto model = Records(3000, 0);
        report.SetDataSet(model.get());
        QList<TPrinted> log;
        // A record to a page.
        AddBand(report, "D", rbDetail, 1500, log);
        // A record takes 1500 of the 1800 units, so a second never fits and 3000 records give 3000
        // pages. The preview receives pages that are already recorded and only has to move between
        // them.
        TQRStandardPreview preview(&report, report.PreparePages(), report.PageSize(), "Thousands");
        QCOMPARE(preview.PageCount(), 3000);
        preview.SetCurrentPage(3000);
        QCOMPARE(preview.StatusText(), QString("Page 3000 of 3000"));
        QCOMPARE(log.last().Record, 3000);
        QCOMPARE(log.last().Page, 3000);
        preview.SetCurrentPage(1500);
        // Page 1500 is at index 1499. Going back to it after showing the last page must still find
        // its drawing.
        QVERIFY(!preview.Pages().at(1499).Picture().isNull());
    }

    void badBandChainsAreRefused_data()
    {
        QTest::addColumn<QStringList>("parents"); // child band i names parents[i]
        QTest::addColumn<QString>("message");
        QTest::newRow("itself") << QStringList { "C0" } << "the band \"C0\" names itself as its parent band";
        QTest::newRow("each other") << QStringList { "C1", "C0" } << "the bands C0 -> C1 -> C0 name each other";
        QTest::newRow("three round") << QStringList { "C1", "C2", "C0" } << "the bands C0 -> C1 -> C2 -> C0 name each other";
        // C0 leads into the loop but is not part of it, so the message starts at C1, the first
        // band that comes round again.
        QTest::newRow("a loop further up") << QStringList { "C1", "C2", "C1" } << "the bands C1 -> C2 -> C1 name each other";
        // Parents are found by name, so with two bands called "Header" it would be unclear which
        // one is meant.
        QTest::newRow("same name") << QStringList { "Header", "Header" } << "two bands are named \"Header\"";
    }
    void badBandChainsAreRefused()
    {
        QFETCH(QStringList, parents);
        QFETCH(QString, message);
        TQuickRep report;
        SquarePage(report);
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        for (int i = 0; i < parents.size(); ++i) {
            // A band named as another: the last row names the second child band "Header".
            const QString name = QTest::currentDataTag() == QString("same name") && i == 1 ? "Header" : QString("C%1").arg(i);
            // A band may name a parent that is added only later, as C0 does with C1. The chain can
            // therefore be checked only once the report starts, not as each name is set.
            AddBand<TQRChildBand>(report, name, rbChild, 50, log)->SetParentBandName(parents[i]);
        }
        try {
            report.PreparePages();
            QFAIL("the report printed");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
        QVERIFY(log.isEmpty());
        // The report must leave its generating state when the check throws, or it would go on
        // looking busy after the error.
        QVERIFY(!report.Generating());
    }

    void aBandFarDownATallPageIsDrawnWhereItStands()
    {
        // The longest page there is, 3,276.7 mm; its last band 12,000 pixels down.
        TQuickRep report;
        report.Page().Values = { 0, Units::LargestPage, 0, 2159, 0, 0, 0 };
        QList<TPrinted> log;
        // 12,000 pixels at 96 to the inch are 31,750 units, close to 32,767, the largest number
        // that the qint16 offsets of Print() can hold.
        const long double down = Units::FromScreen(12000);
        // A white band that takes up all the space above, so the red one starts exactly at its
        // lower edge.
        AddBand(report, "Spacer", rbTitle, int(down), log)->SetColor(clWhite);
        TQRBand* far = AddBand(report, "Far", rbSummary, 100, log);
        far->SetColor(clRed);
        const QList<TRecordedPage> pages = report.PreparePages();
        QCOMPARE(pages.size(), 1);
        QImage image(Units::ToScreen(report.PageSize()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPicture(0, 0, pages.first().Picture());
        painter.end();
        // Goes back from whole units to pixels, since a band's position in the log is a whole
        // number of units too.
        const int top = Units::ToScreen(std::nearbyintl(down));
        QCOMPARE(image.pixel(100, top), QColor(Qt::red).rgb());
        // The row at top must be red and the one two pixels higher must not be, which fixes the
        // band's upper edge from both sides.
        QVERIFY(image.pixel(100, top - 2) != QColor(Qt::red).rgb());
        QCOMPARE(log.last().Top, int(down));

        // The same on paper.
        const QString pdf = FDir.filePath("tall.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The printer and pdftoppm both work at 96 dots to the inch, so a row in the rendered page
        // matches the same row in the preview image.
        printer.setResolution(96);
        printer.setFullPage(true);
        report.PrintTo(printer);
        QProcess::execute("pdftoppm", { "-r", "96", "-png", "-singlefile", pdf, FDir.filePath("tall") });
        const QImage paper = QImage(FDir.filePath("tall.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(std::abs(paper.height() - image.height()) <= 1);
        // Looks one row inside the band and allows small differences in colour, because rendering
        // a PDF can blend the pixels along an edge.
        QVERIFY(std::abs(qRed(paper.pixel(100, top + 1)) - 255) < 8 && qGreen(paper.pixel(100, top + 1)) < 8);
    }

    void pagesPastTheLimitsAreRefusedForEveryOutput_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("message");
        // This comes to about 42,333 units or 4,233 mm, past the longest side allowed.
        QTest::newRow("16,000 px long") << QList<double> { 100, 16000 * 254 / 96.0, 100, 2159, 100, 100, 0 } << 1
                                        << "pages are from 5.0 to 3276.7 mm a side";
        QTest::newRow("zero wide") << QList<double> { 100, 2794, 100, 0, 100, 100, 0 } << 1 << "the page is 0.0 x 279.4 mm";
        QTest::newRow("negative") << QList<double> { 100, -2794, 100, 2159, 100, 100, 0 } << 1 << "the page is 215.9 x -279.4 mm";
        // Two margins of 1500 make 3000 units on a page 2794 long.
        QTest::newRow("margins") << QList<double> { 1500, 2794, 1500, 2159, 100, 100, 0 } << 1 << "leave no room";
        // Two gaps of 1000 take 2000 units, and the margins are only 2159 - 200 = 1959 apart.
        QTest::newRow("columns") << QList<double> { 100, 2794, 100, 2159, 100, 100, 1000 } << 3
                                 << "3 columns with 100.0 mm between them leave no room between the page's margins, 195.9 mm apart";
        QTest::newRow("columns overlapping") << QList<double> { 100, 2794, 100, 2159, 100, 100, -50 } << 2
                                             << "the space between columns is -5.0 mm, and it cannot be negative";
    }
    // Tries the same bad page once for the preview and once for a PDF. Both ways have to refuse it
    // before a band prints.
    void pagesPastTheLimitsAreRefusedForEveryOutput()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, columns);
        QFETCH(QString, message);
        TQuickRep report;
        report.Page().Columns = columns;
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        // Copied one by one, since the rows carry a plain QList that the test framework can store.
        // Each row needs as many values as the page has, in the page's order.
        std::copy(values.cbegin(), values.cend(), report.Page().Values.begin());
        QVERIFY_THROWS_EXCEPTION(EReportError, report.PreparePages());
        // Named after the row, so the check below cannot be misled by a file from another one.
        const QString pdf = FDir.filePath(QString("%1.pdf").arg(QTest::currentDataTag()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        try {
            report.PrintTo(printer);
            QFAIL("the PDF printed");
        } catch (const EReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
        // The refusal has to come before the printer starts on its file, or a broken PDF would be
        // left behind.
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(log.isEmpty());
    }

    void thePdfPageIsThePageValues()
    {
        TQuickRep report;
        report.Page().PaperSize = A4; // the paper's name gives way to the values
        // Shorter and narrower than A4, so the size in the PDF shows which of the two settings was
        // used.
        report.Page().Values = { 100, 2000, 100, 1000, 100, 100, 0 };
        QList<TPrinted> log;
        AddBand(report, "Header", rbPageHeader, 100, log);
        const QString pdf = FDir.filePath("values.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        report.PrintTo(printer);
        QProcess info;
        info.start("pdfinfo", { pdf });
        info.waitForFinished();
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        // 100 x 200 mm is 283.46 x 566.93 points, which the PDF rounds to whole points.
        QVERIFY2(text.contains(QRegularExpression("Page size:\\s+283(\\.\\d+)? x 56[67](\\.\\d+)? pts")), qPrintable(text));
    }
};

// Starts a QApplication, which the bands need because they are widgets. The test class is declared
// in a .cpp, so moc's output for it has to be included below, after the class.
QTEST_MAIN(tst_Pagination)
#include "tst_pagination.moc"
