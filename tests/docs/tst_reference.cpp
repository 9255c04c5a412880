// SPDX-License-Identifier: MIT
// The API reference as a user reads it: made by Doxygen from the installed headers into a folder
// of its own, then read as HTML. Its entry page leads to every control and call, each control's
// page opens with what a layout stores for it (every value the saver writes), and the layout's
// inner steps are on no page.

#include <Skewline/QRCrossTab.h>
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The pages a page links to, without their anchors.
QSet<QString> LinkedPages(const QString& html)
{
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+\\.html)(#[^\"]*)?\""));
    QSet<QString> pages;
    for (const QRegularExpressionMatch& m : link.globalMatch(html))
        pages.insert(m.captured(1));
    return pages;
}

// What a class's page says first: its description, up to the calls.
QString Opening(const QString& page)
{
    const qsizetype from = page.indexOf(QStringLiteral("What it is and what a layout stores"));
    const qsizetype to = from < 0 ? -1 : page.indexOf(QStringLiteral("What a program calls"), from);
    return from >= 0 && to > from ? page.mid(from, to - from) : QString();
}

// The names in code type in a piece of HTML: `Escapement`, `Font.Name`, ...
QSet<QString> CodeNames(const QString& html)
{
    static const QRegularExpression code(QStringLiteral("<code>(.*?)</code>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& m : code.globalMatch(html))
        names.insert(m.captured(1).remove(tag).trimmed());
    return names;
}

struct TControl {
    const char* Name;
    std::function<std::unique_ptr<TCustomControl>()> Make;
};

template <class T> TControl Control()
{
    return { T::staticMetaObject.className(), [] { return std::unique_ptr<TCustomControl>(new T); } };
}

const QList<TControl>& Controls()
{
    static const QList<TControl> controls { Control<TSkewline>(), Control<TSkewlineMemo>(),
        Control<TQuickRep>(), Control<TQRBand>(), Control<TQRChildBand>(), Control<TQRGroup>(),
        Control<TQRLabel>(), Control<TQRMemo>(), Control<TQRDBText>(), Control<TQRSysData>(), Control<TQRCrossTab>() };
    return controls;
}

} // namespace

Q_DECLARE_METATYPE(TControl)

class tst_Reference : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FHtml;

    QString Page(const QString& name) const { return Read(FHtml + u'/' + name); }
    static QString PageOf(const char* className) { return QStringLiteral("class%1.html").arg(className); }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        QString config = Read(QStringLiteral(SKEWLINE_DOXYFILE));
        QVERIFY2(!config.isEmpty(), SKEWLINE_DOXYFILE);
        config += QStringLiteral("\nOUTPUT_DIRECTORY = %1\nWARN_AS_ERROR = NO\n").arg(FDir.path());
        QProcess doxygen;
        doxygen.setWorkingDirectory(FDir.path());
        doxygen.start(QStringLiteral(SKEWLINE_DOXYGEN), { QStringLiteral("-") });
        doxygen.write(config.toUtf8());
        doxygen.closeWriteChannel();
        QVERIFY(doxygen.waitForFinished(120000));
        const QByteArray warnings = doxygen.readAllStandardError();
        QVERIFY2(doxygen.exitCode() == 0 && warnings.isEmpty(), warnings.constData());
        FHtml = FDir.filePath(QStringLiteral("html"));
        QVERIFY(QFile::exists(FHtml + QStringLiteral("/index.html")));
    }

    void entryPageLeadsToEveryClass()
    {
        // Straight to every control; to every other class and structure within one more page
        // (a namespace's, a header's or a class's own).
        const QSet<QString> direct = LinkedPages(Page(QStringLiteral("index.html")));
        for (const TControl& control : Controls())
            QVERIFY2(direct.contains(PageOf(control.Name)), control.Name);
        QSet<QString> reached = direct;
        for (const QString& page : direct)
            reached.unite(LinkedPages(Page(page)));
        const QStringList compounds
            = QDir(FHtml).entryList({ QStringLiteral("class*.html"), QStringLiteral("struct*.html") });
        QVERIFY(compounds.size() > 40);
        for (const QString& page : compounds) {
            if (page.endsWith(QLatin1String("-members.html")) || page == QLatin1String("classes.html"))
                continue;
            QVERIFY2(reached.contains(page), qPrintable(page + " is not reached from the entry page"));
        }
    }

    void entryPageLeadsToTheCalls_data()
    {
        QTest::addColumn<QString>("call");
        for (const char* call : { "ConnectEvents", "SubstituteFonts", "SaveLayout", "WriteReport",
                 "WritePages", "WriteDrawing", "WriteFileSafely", "ReadPageFile", "SetEscapement",
                 "NormalAngle", "SetCaption", "SetLines", "SetDataSet", "Preview", "PrintToPdf" })
            QTest::newRow(call) << QString::fromLatin1(call);
    }
    void entryPageLeadsToTheCalls()
    {
        QFETCH(QString, call);
        const QString index = Page(QStringLiteral("index.html"));
        const QRegularExpression linked(
            QStringLiteral("<a class=\"el\" href=\"[^\"]+\"[^>]*>(\\w+::)?%1\\(\\)</a>").arg(call));
        QVERIFY2(linked.match(index).hasMatch(), qPrintable(call + "() is not linked from the entry page"));
    }

    void controlPagesOpenWithWhatALayoutStores_data()
    {
        QTest::addColumn<TControl>("control");
        for (const TControl& control : Controls())
            QTest::newRow(control.Name) << control;
    }
    void controlPagesOpenWithWhatALayoutStores()
    {
        // Every value the saver writes for the class is named where its page, or the page of the
        // class it has it from, opens: before the calls.
        QFETCH(TControl, control);
        const std::unique_ptr<TCustomControl> made = control.Make();
        QSet<QString> documented;
        for (const QMetaObject* meta = made->metaObject(); meta; meta = meta->superClass()) {
            const QString page = Page(PageOf(meta->className()));
            if (page.isEmpty())
                continue;
            const QString opening = Opening(page);
            QVERIFY2(!opening.isEmpty(),
                qPrintable(
                    QString("%1's page does not open with what a layout stores").arg(meta->className())));
            documented.unite(CodeNames(opening));
        }
        QStringList stored;
        for (const TPublishedProperty& property : made->Published())
            stored.append(QString::fromLatin1(property.Name));
        for (const TStoredValue& value : made->StoredValues())
            if (value.Get)
                stored.append(QString::fromLatin1(value.Name));
        QVERIFY(stored.size() > 10);
        for (const QString& name : stored) {
            // A nested value ("Frame", "Font") is named by its parts.
            const bool named = documented.contains(name)
                || std::any_of(documented.cbegin(), documented.cend(),
                    [&](const QString& d) { return d.startsWith(name + u'.'); });
            QVERIFY2(named,
                qPrintable(QString("%1 stores %2, which its page does not name").arg(control.Name, name)));
        }
    }

    void layoutStepsAreOnNoPage()
    {
        const QString label = Page(PageOf("TSkewline"));
        QVERIFY(label.contains(QLatin1String("SetEscapement")));
        for (const char* step : { "MeasureCaption", "RotationOffset", "FitRotatedBox", "BoundingBox",
                 "DrawRotatedCaption", "TPrintingScope", "DrawnText" }) {
            QVERIFY2(!label.contains(QLatin1String(step)), step);
            // The headers' own text is shown as it stands, in their *_source pages.
            for (const QString& page : QDir(FHtml).entryList({ QStringLiteral("*.html") }))
                if (!page.endsWith(QLatin1String("_source.html")))
                    QVERIFY2(!Page(page).contains(QLatin1String(step)),
                        qPrintable(QString("%1 on %2").arg(step, page)));
        }
    }
};

QTEST_MAIN(tst_Reference)
#include "tst_reference.moc"
