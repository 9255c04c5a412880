#include "Skewline.h"
#include "report/QuickRep.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no output") << QStringList {};
        QTest::newRow("angle not a number") << QStringList { "--angle", "north", "a.png" };
        QTest::newRow("zoom out of range") << QStringList { "--zoom", "301", "a.png" };
        QTest::newRow("bad align") << QStringList { "--align", "middle", "a.png" };
        QTest::newRow("bad size") << QStringList { "--size", "86", "a.png" };
        QTest::newRow("bad colour") << QStringList { "--color", "clPlaid", "a.png" };
        QTest::newRow("bad font") << QStringList { "--font", "Arial", "a.png" };
        QTest::newRow("unknown option") << QStringList { "--shear", "a.png" };
        QTest::newRow("other format") << QStringList { "a.jpg" };
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        const TRun run = Render(args);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains("usage: skewline-render"), run.Err.constData());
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
