#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

struct TSettings {
    QString Caption = "DemoSkewline";
    int Angle = 45;
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    QSize Size { 86, 86 };
    int Zoom = 0; // 0: on a plain window

    QStringList Arguments() const
    {
        QStringList args { "--caption", Caption, "--angle", QString::number(Angle), "--align",
            Alignment == taLeftJustify ? "left" : Alignment == taRightJustify ? "right" : "center", "--autosize",
            AutoSize ? "on" : "off", "--size", QString("%1x%2").arg(Size.width()).arg(Size.height()) };
        if (Zoom)
            args << "--zoom" << QString::number(Zoom);
        return args;
    }
};

struct TRun {
    int ExitCode;
    QByteArray Out, Err;
};

TRun Render(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(SKEWLINE_RENDER), args);
    process.waitForFinished(30000);
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

} // namespace

Q_DECLARE_METATYPE(TSettings)

class tst_Render : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void samePixelsAndLayoutAsTheWindow_data()
    {
        QTest::addColumn<TSettings>("settings");
        QTest::newRow("defaults") << TSettings {};
        QTest::newRow("flat right fixed") << TSettings { "Flat", 0, taRightJustify, false, { 120, 40 } };
        QTest::newRow("270 centred fixed") << TSettings { "Down the page", 270, taCenter, false, { 60, 140 } };
        QTest::newRow("full turn") << TSettings { "Full turn", 360 };
        QTest::newRow("135 zoom 150") << TSettings { "Zoomed", 135, taLeftJustify, true, { 86, 86 }, 150 };
        QTest::newRow("flat zoom 200") << TSettings { "Zoomed flat", 0, taLeftJustify, true, { 86, 86 }, 200 };
    }
    void samePixelsAndLayoutAsTheWindow()
    {
        QFETCH(TSettings, settings);
        const QString path = FDir.filePath(QString("%1.png").arg(QTest::currentDataTag()));
        const TRun run = Render(settings.Arguments() << "--layout" << path);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());

        QWidget window;
        window.resize(600, 600);
        QWidget* parent = &window;
        TQuickRep* report = nullptr;
        if (settings.Zoom) {
            report = new TQuickRep(&window);
            report->SetBounds(0, 0, 600, 600);
            parent = report;
        }
        auto* label = new TSkewline(parent);
        label->SetBounds(0, 0, settings.Size.width(), settings.Size.height());
        label->SetAlignment(settings.Alignment);
        label->SetAutoSize(settings.AutoSize);
        label->SetCaption(settings.Caption);
        label->SetParentFont(false);
        label->Font()->SetName("Arial");
        label->Font()->SetSize(10);
        label->SetEscapement(qint16(settings.Angle));
        if (report)
            report->SetZoom(settings.Zoom);
        window.grab();
        const QImage shown = window.grab(label->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage rendered = QImage(path).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(rendered.size(), shown.size());
        QVERIFY2(rendered == shown, "the tool paints what the window paints");

        const QJsonObject layout = QJsonDocument::fromJson(run.Out).object();
        SIZE extent;
        label->MeasureCaption(extent, label->DrawnText());
        QCOMPARE(layout["angle"].toInt(), int(label->Escapement()));
        QCOMPARE(layout["extent"].toArray(), (QJsonArray { extent.cx, extent.cy }));
        QCOMPARE(layout["size"].toArray(), (QJsonArray { label->Width(), label->Height() }));
        if (settings.Angle != 0) {
            RECT r = label->ClientRect();
            label->RotationOffset(r.left, r.top, extent);
            label->FitRotatedBox(r, extent);
            const SIZE box = label->BoundingBox(extent);
            QCOMPARE(layout["origin"].toArray(), (QJsonArray { r.left, r.top }));
            QCOMPARE(layout["box"].toArray(), (QJsonArray { box.cx, box.cy }));
        } else {
            QCOMPARE(layout["origin"].toArray(), (QJsonArray { 0, 0 }));
            if (settings.AutoSize)
                QCOMPARE(layout["box"].toArray(), (QJsonArray { label->Width(), label->Height() }));
        }
    }

    void wrappedMemo_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("wrap");
        QTest::addColumn<bool>("autoSize");
        QTest::newRow("90 at 60 px") << QStringList {} << 90 << 60 << true;
        QTest::newRow("60 centred fitted to 70x160")
            << QStringList { "--align", "center", "--autosize", "off", "--size", "70x160" } << 60 << 0 << false;
    }
    void wrappedMemo()
    {
        QFETCH(QStringList, options);
        QFETCH(int, angle);
        QFETCH(int, wrap);
        QFETCH(bool, autoSize);
        const QString caption = "Quarterly revenue by region and year, restated";
        const QString path = FDir.filePath(QString("%1.png").arg(QTest::currentDataTag()));
        const TRun run = Render(QStringList { "--caption", caption, "--angle", QString::number(angle), "--wrap",
                                    QString::number(wrap) }
            << options << "--layout" << path);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());

        QWidget window;
        window.resize(600, 600);
        auto* memo = new TSkewlineMemo(&window);
        memo->SetBounds(0, 0, autoSize ? 86 : 70, autoSize ? 86 : 160);
        memo->SetAlignment(options.contains("center") ? taCenter : taLeftJustify);
        memo->SetAutoSize(autoSize);
        memo->SetWrapWidth(wrap);
        memo->SetLines({ caption });
        memo->SetParentFont(false);
        memo->Font()->SetName("Arial");
        memo->Font()->SetSize(10);
        memo->SetEscapement(qint16(angle));
        window.grab();
        const QImage shown = window.grab(memo->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), shown);

        const TSkewlineMemo::TBlock block = memo->Block();
        const QJsonObject layout = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(layout["angle"].toInt(), angle);
        QCOMPARE(layout["extent"].toArray(), (QJsonArray { block.Extent.cx, block.Extent.cy }));
        QCOMPARE(layout["origin"].toArray(), (QJsonArray { block.Origin.x(), block.Origin.y() }));
        QCOMPARE(layout["box"].toArray(), (QJsonArray { block.Box.cx, block.Box.cy }));
        QCOMPARE(layout["size"].toArray(), (QJsonArray { memo->Width(), memo->Height() }));
        const QJsonArray lines = layout["lines"].toArray();
        QCOMPARE(lines.size(), block.Lines.size());
        QVERIFY(lines.size() > 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i]["text"].toString(), block.Lines[i].Text);
            QCOMPARE(lines[i]["start"].toArray(), (QJsonArray { block.Lines[i].Start.x(), block.Lines[i].Start.y() }));
        }
    }

    void svgHoldsTheCaptionAsText()
    {
        const QString path = FDir.filePath("label.svg");
        const TRun run = Render({ "--caption", "Vector", path });
        QCOMPARE(run.ExitCode, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QVERIFY(svg.contains("<svg"));
        QVERIFY2(svg.contains(">Vector"), "text stays text");
    }

    void pages()
    {
        const QString png = FDir.filePath("page.png"), pdf = FDir.filePath("page.pdf");
        const TRun preview = Render({ "--page", "--at", "120,10", "--angle", "30", "--layout", png });
        const TRun printed = Render({ "--page", "--at", "120,10", "--angle", "30", "--dpi", "300", "--layout", pdf });
        QVERIFY2(preview.ExitCode == 0 && printed.ExitCode == 0, preview.Err + printed.Err);
        QCOMPARE(QImage(png).size(), QSize(816, 1056));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        const QJsonObject a = QJsonDocument::fromJson(preview.Out).object();
        const QJsonObject b = QJsonDocument::fromJson(printed.Out).object();
        QCOMPARE(a["dpi"].toInt(), 96);
        QCOMPARE(b["dpi"].toInt(), 300);
        // The band starts at the margins, 152 report units in; the label 120 pixels to the right.
        const int left = int(std::nearbyint((152 + 120 * 254.0 / 96) * 96 / 254));
        QCOMPARE(a["rect"].toArray().at(0).toInt(), left);
        for (int i = 0; i < 2; ++i) {
            const double onScreen = a["origin"].toArray().at(i).toInt();
            const double onPaper = b["origin"].toArray().at(i).toInt() * 96.0 / 300;
            QVERIFY2(std::abs(onScreen - onPaper) <= 1, "the caption starts at the same place on both");
        }
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no output") << QStringList {} << "no output";
        QTest::newRow("angle not a number") << QStringList { "--angle", "north", "a.png" } << "--angle";
        QTest::newRow("zoom out of range") << QStringList { "--zoom", "301", "a.png" } << "from 1 to 300";
        QTest::newRow("bad align") << QStringList { "--align", "middle", "a.png" } << "--align";
        QTest::newRow("bad size") << QStringList { "--size", "86", "a.png" } << "WxH";
        QTest::newRow("size past its limit") << QStringList { "--size", "100000x100000", "a.png" } << "1 to 16384";
        QTest::newRow("label past its limit") << QStringList { "--zoom", "300", "--font", "Arial,1000", "a.png" }
                                              << "16384 pixels a side";
        QTest::newRow("bad colour") << QStringList { "--color", "clPlaid", "a.png" } << "clPlaid";
        QTest::newRow("bad font") << QStringList { "--font", "Arial", "a.png" } << "--font";
        QTest::newRow("unknown option") << QStringList { "--shear", "a.png" } << "--shear";
        QTest::newRow("other format") << QStringList { "a.jpg" } << "--format";
        QTest::newRow("unknown format") << QStringList { "--format", "gif", "-" } << "gif";
        QTest::newRow("label as pdf") << QStringList { "a.pdf" } << "png or svg";
        QTest::newRow("label to standard output as pdf") << QStringList { "-" } << "png or svg";
        QTest::newRow("dpi of a label") << QStringList { "--dpi", "300", "a.png" } << "--dpi";
        QTest::newRow("dpi of svg pages") << QStringList { "--page", "--dpi", "300", "a.svg" } << "--dpi";
        QTest::newRow("layout and standard output") << QStringList { "--layout", "--format", "png", "-" } << "--layout";
        QTest::newRow("bad place") << QStringList { "--page", "--at", "left", "a.png" } << "--at";
        QTest::newRow("off the page") << QStringList { "--page", "--at", "9000,9000", "a.png" } << "off the 816 x 1056 page";
        QTest::newRow("bad dpi") << QStringList { "--page", "--dpi", "20", "a.pdf" } << "72 to 2400";
        QTest::newRow("negative wrap") << QStringList { "--wrap", "-1", "a.png" } << "0 to 32767";
        QTest::newRow("report with label options") << QStringList { "--report", "r.ui", "--angle", "30", "a.pdf" }
                                                   << "--report";
        QTest::newRow("report as jpg") << QStringList { "--report", "r.ui", "a.jpg" } << "a.jpg";
        QTest::newRow("shard without a batch") << QStringList { "--shard", "0/2" } << "--batch";
        QTest::newRow("shard past its count") << QStringList { "--batch", "jobs", "--shard", "3/3" } << "0 <= I < N";
        QTest::newRow("batch with job options") << QStringList { "--batch", "jobs", "--angle", "3" } << "--angle";
        QTest::newRow("output folder missing") << QStringList { "--batch", "jobs", "--output-dir", "/no/such" }
                                               << "not a folder";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const TRun run = Render(args);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.startsWith("skewline-render: ") && run.Err.endsWith("; see --help\n") && run.Err.count('\n') == 1,
            run.Err.constData());
        QVERIFY2(run.Err.contains(says.toUtf8()), run.Err.constData());
        QVERIFY2(run.Out.isEmpty(), "nothing on standard output");
    }

    void badSourceDateEpochIsAUsageError()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SOURCE_DATE_EPOCH", "yesterday");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SKEWLINE_RENDER), { FDir.filePath("epoch.png") });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("SOURCE_DATE_EPOCH") && err.count('\n') == 1, err.constData());
    }

    void svgOfAnyCaptionIsWellFormed_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("all four") << "A<&>\"B";
        QTest::newRow("a tag") << "<b>bold</b>";
        QTest::newRow("an entity") << "&amp; &#x41;";
    }
    void svgOfAnyCaptionIsWellFormed()
    {
        QFETCH(QString, caption);
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        if (xmllint.isEmpty())
            QSKIP("xmllint is not installed (Debian package libxml2-utils)");
        const QString path = FDir.filePath("markup.svg");
        QCOMPARE(Render({ "--caption", caption, path }).ExitCode, 0);
        QProcess check;
        check.start(xmllint, { "--noout", path });
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    }

    void pdfsSayWhatTheyAre_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::newRow("page") << QStringList { "--page", "--dpi", "150" } << "contract";
        QTest::newRow("report") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "--dpi", "150" }
                                << "Skewline Demo Report";
    }
    void pdfsSayWhatTheyAre()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        const QString pdf = FDir.filePath("contract.pdf");
        const TRun run = Render(args << pdf);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QProcess info;
        info.start("pdfinfo", { pdf });
        QVERIFY(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(QRegularExpression("Title:\\s+" + QRegularExpression::escape(title) + "\n").match(text).hasMatch(),
            qPrintable(text));
        QVERIFY2(QRegularExpression("Creator:\\s+skewline-render\n").match(text).hasMatch(), qPrintable(text));
    }

    void storedReports()
    {
        const QString layout = SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui";
        const QString png = FDir.filePath("report.png"), pdf = FDir.filePath("report.pdf"),
                      pages = FDir.filePath("report.qrp");
        for (const QString& out : { png, pdf, pages }) {
            const TRun run = Render({ "--report", layout, out });
            QVERIFY2(run.ExitCode == 0, run.Err.constData());
        }
        QCOMPARE(QImage(png).size(), QSize(816, 1056));
        QProcess text;
        text.start("pdftotext", { pdf, "-" });
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("Fenwright's Skewline Demo Report"));
        const TPageFile saved = ReadPageFile(pages);
        QCOMPARE(saved.Title, QString("Skewline Demo Report"));
        QCOMPARE(saved.Pages.size(), 1);
        // The saved page is the PNG page.
        QImage page(816, 1056, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawPicture(0, 0, saved.Pages.first().Picture());
        painter.end();
        QCOMPARE(page, QImage(png).convertToFormat(QImage::Format_RGB32));
    }

    void reportsThatCannotBeRead()
    {
        const QString missing = FDir.filePath("missing.ui");
        TRun run = Render({ "--report", missing, FDir.filePath("out.pdf") });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(missing.toUtf8()) && run.Err.contains("cannot be opened"), run.Err.constData());
        // A form that holds no report.
        run = Render({ "--report", SKEWLINE_DEMO_RESOURCES "/About.ui", FDir.filePath("out.pdf") });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("holds no report"), run.Err.constData());
    }

    void boundsAndOwnMessages()
    {
        // A label past the largest image is refused before anything is drawn.
        TRun run = Render({ "--zoom", "300", "--font", "Arial,1000", FDir.filePath("huge.png") });
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains("past the limit of 16384 pixels a side"), run.Err.constData());
        QVERIFY(!QFile::exists(FDir.filePath("huge.png")));
        // A PDF aimed at a folder says so.
        const QString folder = FDir.filePath("folder.pdf");
        QVERIFY(QDir().mkpath(folder));
        run = Render({ "--page", folder });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err == "skewline-render: cannot write " + folder.toUtf8() + ": it is a folder; name a file in it\n",
            run.Err.constData());
        // The tool's message, and only its own, for a place where nothing can be written.
        run = Render({ "--page", "/proc/no-such/x.pdf" });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.startsWith("skewline-render: cannot write /proc/no-such/x.pdf: "), run.Err.constData());
        // The layout that cannot reach standard output is an error.
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        process.start(QStringLiteral(SKEWLINE_RENDER), { "--layout", FDir.filePath("full.png") });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("cannot write the standard output"));
    }

    void unwritableOutput()
    {
        const QString path = FDir.filePath("missing/folder/label.png");
        const TRun run = Render({ path });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("cannot write " + path.toUtf8()), run.Err.constData());
    }
};

QTEST_MAIN(tst_Render)
#include "tst_render.moc"
