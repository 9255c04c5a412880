// SPDX-License-Identifier: MIT
#include <Skewline/Skewline.h>
#include <Skewline/SkewlineMemo.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../support/Angles.h"
#include "../support/Ink.h"
#include "../support/Pages.h"

#include <sys/xattr.h>

using namespace Skewline::Gdi;

using namespace Platform;

namespace {

// One case of the label comparison: the same values become the tool's command line through
// Arguments() and the setter calls on a real label in samePixelsAndLayoutAsTheWindow. The defaults
// here fill whatever a data row leaves out of its braces, so the row "full turn", which gives a
// caption and 360, still runs left-aligned, auto-sized and 86 by 86.
struct TSettings {
    QString Caption = "DemoSkewline";
    int Angle = 45;
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    QSize Size { 86, 86 };
    int Zoom = 0; // 0: on a plain window

    // Builds the options without an output name, so the caller can append "--layout" and a path.
    // The size is spelt as the tool reads it, 120 by 40 becoming "120x40".
    QStringList Arguments() const
    {
        QStringList args { "--caption", Caption, "--angle", QString::number(Angle), "--align",
            Alignment == taLeftJustify ? "left" : Alignment == taRightJustify ? "right" : "center", "--autosize",
            AutoSize ? "on" : "off", "--size", QString("%1x%2").arg(Size.width()).arg(Size.height()) };
        // Zoom 0 leaves the option out altogether rather than passing 0, since the tool accepts
        // zooms from 1 to 300.
        if (Zoom)
            args << "--zoom" << QString::number(Zoom);
        return args;
    }
};

// What one finished call left behind. Both streams stay raw bytes because standard output may
// carry a PNG or PDF as well as JSON, and decoding it as text would change it. The member order
// matters: Render() fills the struct by position.
struct TRun {
    int ExitCode;
    QByteArray Out, Err;
};

// A call of the tool, with standard input and the variables given (SOURCE_DATE_EPOCH) and in a
// working folder when one is named.
TRun Render(const QStringList& args, const QByteArray& input = {}, const QStringList& variables = {},
    const QString& folder = {}, const QString& program = QStringLiteral(SKEWLINE_RENDER))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A SOURCE_DATE_EPOCH in the environment of the test run would pin the dates of calls that
    // expect the current one, so it is taken out first. A caller that wants it passes it in
    // variables, which are inserted afterwards.
    environment.remove("SOURCE_DATE_EPOCH");
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    // Input is written even when it is empty, and the channel is then closed. Without the close, a
    // call that reads a layout or a batch from "-" would wait for more input until the time runs
    // out.
    process.write(input);
    process.closeWriteChannel();
    // Waits up to a minute. QProcess keeps collecting both output streams meanwhile, so a call
    // that writes a large image to standard output does not stall on a full pipe.
    process.waitForFinished(60000);
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

// Pins the moment written into the output, so two calls can be compared byte by byte.
// sourceDateEpochGivesTheSameBytes spells out the date and time this number stands for and must
// change together with it.
const QStringList Reproducible { "SOURCE_DATE_EPOCH=1700000000" };

// A file that cannot be opened reads as empty, the same as an empty file. Tests that compare two
// files therefore also check that one of them is not empty, or two missing files would count as
// equal.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or replaces what it held, and reports success when the whole text was accepted.
// The folder has to exist already, which is why tests call mkpath first.
bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Reads a batch's report, one JSON object a line. Empty pieces are dropped, among them the one
// after the last newline. A line that does not parse still adds an empty object, so a check of the
// number of results notices it.
QList<QJsonObject> ResultLines(const QByteArray& out)
{
    QList<QJsonObject> results;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            results.append(QJsonDocument::fromJson(line).object());
    return results;
}

// A job's line in a batch: the options of a call, without dashes, and the output.
QByteArray JobLine(const QStringList& call)
{
    // The object sorts its keys, so the order of the options is lost in the line. Values stay
    // strings: "--angle 30 label.png" gives {"angle":"30","output":"label.png"}, and the batch has
    // to accept the angle in that form.
    QJsonObject job;
    for (qsizetype i = 0; i < call.size(); ++i) {
        // Whatever is neither an option nor the value of one is the output name. If there were
        // several, the last would win.
        if (!call[i].startsWith("--")) {
            // An option followed by a plain word takes it as its value, except --page and
            // --transparent, which are switches. Without that exception "--page page.png" would
            // become "page":"page.png" and the job would have no output. A new switch that can
            // stand right before the output name has to be added here.
            job["output"] = call[i];
        } else if (i + 1 < call.size() && !call[i + 1].startsWith("--") && call[i] != "--page"
            && call[i] != "--transparent") {
            // mid(2) drops the two dashes, and the extra step of i passes over the value, which
            // would otherwise be taken for the output.
            job[call[i].mid(2)] = call[i + 1];
            ++i;
        } else {
            job[call[i].mid(2)] = true;
        }
    }
    return QJsonDocument(job).toJson(QJsonDocument::Compact);
}

// The libraries a call loaded, as the dynamic loader reports them (LD_DEBUG=files): their file names.
QStringList Loaded(const TRun& run)
{
    // The loader writes a line such as "calling init: /usr/lib/libX.so.1" for a library it
    // initialises. The marker is 14 characters long with its trailing space, so the path starts at
    // at + 14, and just the file name is kept because the folders differ between machines.
    QStringList names;
    for (const QByteArray& line : run.Err.split('\n'))
        if (const qsizetype at = line.indexOf("calling init: "); at >= 0)
            names.append(QFileInfo(QString::fromLocal8Bit(line.mid(at + 14).trimmed())).fileName());
    return names;
}

// Tells whether a helper program is on the PATH, so a test can skip itself, or leave out one
// check, on a machine without it.
bool Tool(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// A stand-in for a PostgreSQL server on a port of the loopback: it turns down encryption, asks
// every client for its password in clear text, and records every byte it is sent.
class TFakeServer {
public:
    // Sets up the listening socket and starts the thread last. When a step fails the constructor
    // returns early with the port still 0 and no thread running, so a test has to check Port() > 0
    // before it relies on the server.
    TFakeServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which asks the system for any free one.
        // getsockname then reads back the port chosen, so test runs side by side do not collide.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order is fixed: an address is bound before listening, and the port is read once it
        // has been assigned. The chain stops at the first step that fails.
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(FListen, 8) != 0
            || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // The port is stored before the thread starts and does not change afterwards, so Port()
        // needs no lock.
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeServer()
    {
        // The flag goes up first, then the thread is joined, then the socket is closed. The thread
        // looks at the flag at least every 50 milliseconds while it waits, so the join is short,
        // and the socket is not closed while the thread still polls it. After a failed set-up
        // there is no thread to join.
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FListen >= 0)
            ::close(FListen);
    }
    int Port() const { return FPort; }
    int Connections() const { return FConnections; }
    // Returns a copy taken under the lock, because the server's thread may be appending at the
    // same moment. The bytes of successive clients follow one another with nothing between them.
    QByteArray Received() const
    {
        std::lock_guard lock(FMutex);
        return FReceived;
    }

private:
    // Reads four bytes as a big-endian number, the order the protocol uses: 0, 0, 0, 8 gives 8.
    // Each byte passes through quint8 first, since a plain char may be signed and a byte of 0x80
    // or more would then spill ones into the higher bits. The caller makes sure that four bytes
    // are there.
    static quint32 Int32(const QByteArray& bytes, qsizetype at)
    {
        return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
            | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
    }
    // Waits for `fd` to be readable while the test runs.
    bool Readable(int fd) const
    {
        // Polls in slices of 50 milliseconds so that the stop flag is noticed even when nothing
        // arrives. A hang-up also makes poll return a positive count; the read that follows then
        // gets 0 or an error, and the conversation ends.
        while (!FStop) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, 50) > 0)
                return true;
        }
        return false;
    }
    // The thread's body. It serves one client at a time, and others wait in the listen queue. It
    // ends when Readable() gives up because the server is being destroyed.
    void Serve()
    {
        while (Readable(FListen)) {
            const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counted on accept, before a byte is read, so a client that connects and says nothing
            // still shows up in Connections(). Tests that expect no contact depend on that.
            ++FConnections;
            Talk(client);
            ::close(client);
        }
    }
    // Holds one conversation: refuse encryption, take the start-up message, ask for the password,
    // record it, refuse it. Returning is enough to end it, as Serve() closes the socket.
    void Talk(int client)
    {
        // Bytes that have arrived but are not yet dealt with. A message can be split over several
        // reads or share one with the next, so messages are cut from here and not from the read
        // buffer.
        QByteArray pending;
        bool started = false;
        while (Readable(client)) {
            char buffer[4096];
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0)
                return;
            {
                // Recorded before it is interpreted, so whatever the client sends is kept even if
                // the conversation then ends. The lock covers the append alone.
                std::lock_guard lock(FMutex);
                FReceived.append(buffer, got);
            }
            pending.append(buffer, got);
            // Before the start-up message: requests for TLS or GSS encryption, turned down.
            while (!started && pending.size() >= 8 && qsizetype(Int32(pending, 0)) <= pending.size()) {
                // A message before the log-in has no type byte: four bytes of length, which count
                // themselves, then four bytes of code. The loop's condition has already made sure
                // that 8 bytes and the whole message are there, so both reads and the removal stay
                // within the buffer.
                const qsizetype length = Int32(pending, 0);
                const quint32 code = Int32(pending, 4);
                pending.remove(0, length);
                // An encryption request is exactly 8 bytes, the length and the code. The answer
                // "N" turns it down and the client may go on in plain text on the same connection,
                // so the loop keeps looking for the start-up message.
                if (length == 8 && (code == 80877103 || code == 80877104)) {
                    (void)!::write(client, "N", 1);
                } else {
                    // Any other message counts as the start-up. From here on messages begin with a
                    // type byte, which is why the loop must not read them as a length.
                    started = true;
                    // The request for a clear-text password: the type "R", the length 8, and the
                    // code 3. The length counts itself and the code but not the type byte, so 9
                    // bytes are sent.
                    const char cleartext[] = { 'R', 0, 0, 0, 8, 0, 0, 0, 3 };
                    (void)!::write(client, cleartext, sizeof cleartext);
                }
            }
            // A message of type "p" carries the password. It is already in FReceived by now, which
            // is what the test looks for.
            if (started && pending.startsWith('p')) {
                // The length byte 0x33 is 51: 4 for the length itself, 7 for the severity field, 7
                // for the code, 32 for the message, and 1 for the zero that ends the list. That
                // last zero is the string literal's own terminator, so sizeof gives the 52 bytes
                // to send, type included. A change to the text needs a new length.
                const char refused[] = "E\0\0\0\x33SFATAL\0C28P01\0Mpassword authentication failed\0";
                (void)!::write(client, refused, sizeof refused);
                return;
            }
        }
    }

    // -1 marks a socket that was not opened, which the destructor checks before closing it.
    int FListen = -1;
    int FPort = 0;
    // Declared ahead of the flag, the counter and the mutex it uses. That is sound because the
    // thread is started in the constructor's body, when the members are already initialised.
    std::thread FThread;
    std::atomic<bool> FStop { false };
    std::atomic<int> FConnections { 0 };
    // Guards FReceived. It is mutable so that the const Received() can lock it.
    mutable std::mutex FMutex;
    QByteArray FReceived;
};

// Every file and folder under `path`, relative to it, sorted.
QStringList Listing(const QString& path)
{
    QStringList names;
    // Hidden and System are included so that stray temporaries and dangling links are listed too.
    // Links to folders are named but not entered, as FollowSymlinks is not given: a link "evil"
    // appears as "evil", with nothing below it.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(path).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// A demo report that reads its records from `database` (in its own folder, or a server's URL).
QByteArray LayoutReading(const QString& database)
{
    // Starts from the demo layout and puts two properties in front of the report's SnapToGrid
    // property, so they become properties of the same widget. If the demo layout lost that
    // property, the replacement would find nothing and the report would read no database.
    QByteArray layout = Contents(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui");
    const QByteArray anchor = "<property name=\"SnapToGrid\"";
    // The name is escaped because it lands in XML, where an "&" in a server's URL would break the
    // layout.
    layout.replace(anchor,
        "<property name=\"DatabaseName\" stdset=\"0\"><string>" + database.toHtmlEscaped().toUtf8()
            + "</string></property>\n"
              "<property name=\"SQL\" stdset=\"0\"><string>SELECT 1 AS a</string></property>\n"
            + anchor);
    return layout;
}

// A stored report of one record a page over an empty SQLite file beside it: the numbers 1 to 3,
// or what --query selects.
void WritePagesLayout(const QString& folder)
{
    // An empty file is a valid SQLite database without tables. The queries used with it make up
    // their own rows, so it needs no content and no sqlite3 program to create it.
    QVERIFY(WriteText(folder + "/pages.db", {}));
    // One record fills a page because the detail band is 600 high on a page of 1056: two of them
    // would need 1200. The query counts 1, 2, 3, so the page number and the number printed on it
    // agree. The label shows the column i, and a query passed with --query has to name its column
    // i as well.
    QVERIFY(WriteText(folder + "/pages.ui", R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
    <class>repPages</class>
    <widget class="QDialog" name="repPages">
        <property name="geometry"><rect><x>0</x><y>0</y><width>816</width><height>1056</height></rect></property>
        <widget class="TQuickRep" name="Pages">
            <property name="geometry"><rect><x>0</x><y>0</y><width>816</width><height>1056</height></rect></property>
            <property name="DatabaseName" stdset="0"><string>pages.db</string></property>
            <property name="SQL" stdset="0"><string>WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i &lt; 3) SELECT i FROM n</string></property>
            <widget class="TQRBand" name="Detail">
                <property name="geometry"><rect><x>58</x><y>20</y><width>700</width><height>600</height></rect></property>
                <property name="BandType" stdset="0"><enum>Platform::rbDetail</enum></property>
                <widget class="TQRDBText" name="Number">
                    <property name="geometry"><rect><x>4</x><y>4</y><width>400</width><height>20</height></rect></property>
                    <property name="DataField" stdset="0"><string>i</string></property>
                </widget>
            </widget>
        </widget>
    </widget>
</ui>
)"));
}

} // namespace

// Lets TSettings travel through the test table as a column. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TSettings)

class tst_Render : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    // The rows cover both parents, a plain window and a zoomed report, and both size modes. The
    // row "full turn" gives 360, which the test sends through the turned branch of its checks
    // because it asks whether the given angle is 0.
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
    // Draws the same label twice, by the tool into a PNG and here in a real window, and compares
    // the pixels. The layout the tool prints is then checked against the numbers the label works
    // out itself, so a difference in the picture can be traced to a step.
    void samePixelsAndLayoutAsTheWindow()
    {
        QFETCH(TSettings, settings);
        const QString path = FDir.filePath(QString("%1.png").arg(QTest::currentDataTag()));
        // With --layout the tool prints its measurements as JSON on standard output while the
        // image goes to the file, so one call serves both comparisons.
        const TRun run = Render(settings.Arguments() << "--layout" << path);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());

        QWidget window;
        window.resize(600, 600);
        QWidget* parent = &window;
        TQuickRep* report = nullptr;
        // A zoom belongs to a report, so with one the label sits on a TQuickRep. Without one it
        // sits straight on the window, which matches the tool's call without --zoom.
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
        // The label gives up its parent's font first and then gets the tool's default, Arial at 10
        // points. The window's font depends on the machine, while the command line here names no
        // font.
        label->SetParentFont(false);
        label->Font()->SetName("Arial");
        label->Font()->SetSize(10);
        label->SetEscapement(qint16(settings.Angle));
        if (report)
            report->SetZoom(settings.Zoom);
        // This first grab paints the window once and its result is dropped. The label's geometry
        // is read for the next grab, after that paint.
        window.grab();
        // Both images are brought to one format, since QImage counts images of different formats
        // as unequal even where the colours agree.
        const QImage shown = window.grab(label->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage rendered = QImage(path).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(rendered.size(), shown.size());
        QVERIFY2(rendered == shown, "the tool paints what the window paints");

        const QJsonObject layout = QJsonDocument::fromJson(run.Out).object();
        SIZE extent;
        // MeasureCaption fills in extent, the size of the unturned caption, which the checks of
        // origin and box below build on.
        label->MeasureCaption(extent, label->DrawnText());
        QCOMPARE(layout["angle"].toInt(), int(label->Escapement()));
        QCOMPARE(layout["extent"].toArray(), (QJsonArray { extent.cx, extent.cy }));
        QCOMPARE(layout["size"].toArray(), (QJsonArray { label->Width(), label->Height() }));
        if (settings.Angle != 0) {
            // Repeats the label's own steps in order. RotationOffset moves the corner of r to
            // where the turned caption starts, and FitRotatedBox then adjusts that same rectangle,
            // so r holds the origin only after both.
            RECT r = label->ClientRect();
            label->RotationOffset(r.left, r.top, extent);
            label->FitRotatedBox(r, extent);
            const SIZE box = label->BoundingBox(extent);
            QCOMPARE(layout["origin"].toArray(), (QJsonArray { r.left, r.top }));
            QCOMPARE(layout["box"].toArray(), (QJsonArray { box.cx, box.cy }));
        } else {
            // A flat caption has its origin at 0,0. The box is compared with the control's size
            // under AutoSize alone, since a fixed size such as 120 by 40 need not match the text.
            QCOMPARE(layout["origin"].toArray(), (QJsonArray { 0, 0 }));
            if (settings.AutoSize)
                QCOMPARE(layout["box"].toArray(), (QJsonArray { label->Width(), label->Height() }));
        }
    }

    // The tool takes any whole angle as the label's writer does (tests/component/tst_skewline_model.cpp).
    void anglesOnTheCommandLine_data() { AddAngleRows(); }
    // The rows come from the shared AddAngleRows(), which gives the angle passed in and the angle
    // expected, so the command line and the label's writer are held to the same table.
    void anglesOnTheCommandLine()
    {
        QFETCH(int, given);
        QFETCH(int, angle);
        const QString path = FDir.filePath(QString("angle%1.png").arg(given));
        const TRun run = Render({ "--angle", QString::number(given), "--layout", path });
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        // toInt(-1) makes a missing or non-numeric "angle" read as -1. With the usual default of 0
        // it would pass for a correct answer wherever 0 is expected.
        QCOMPARE(QJsonDocument::fromJson(run.Out).object()["angle"].toInt(-1), angle);
    }

    // Two ways to break a caption into lines: a wrap width of 60 with automatic size, and no wrap
    // width with a fixed box of 70 by 160.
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
    // The memo's counterpart of samePixelsAndLayoutAsTheWindow, which also checks the text and
    // starting point of each line.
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
        // The sizes repeat those of the command line: the default of 86 by 86, or the 70x160 of
        // the second row. A new row with another fixed size needs a change here too, or the two
        // sides draw different boxes.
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

        // The block is the memo's own layout, taken after it was painted. Extent, origin, box and
        // lines all come from this one result, so the tool's numbers are compared with a
        // consistent set.
        const TSkewlineMemo::TBlock block = memo->Block();
        const QJsonObject layout = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(layout["angle"].toInt(), angle);
        QCOMPARE(layout["extent"].toArray(), (QJsonArray { block.Extent.cx, block.Extent.cy }));
        QCOMPARE(layout["origin"].toArray(), (QJsonArray { block.Origin.x(), block.Origin.y() }));
        QCOMPARE(layout["box"].toArray(), (QJsonArray { block.Box.cx, block.Box.cy }));
        QCOMPARE(layout["size"].toArray(), (QJsonArray { memo->Width(), memo->Height() }));
        const QJsonArray lines = layout["lines"].toArray();
        QCOMPARE(lines.size(), block.Lines.size());
        // Makes sure the caption really was broken up. If it fitted on one or two lines, the loop
        // below would say little about wrapping.
        QVERIFY(lines.size() > 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i]["text"].toString(), block.Lines[i].Text);
            QCOMPARE(lines[i]["start"].toArray(), (QJsonArray { block.Lines[i].Start.x(), block.Lines[i].Start.y() }));
        }
    }

    // Looks for the caption's first letters right after a tag's ">", which holds if the SVG
    // carries characters and not outlines.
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

    // Prints one label on a page twice, as a PNG at the default 96 dpi and as a PDF at 300 dpi,
    // and checks that it sits at the same place on the paper. The PNG is 816 by 1056, which is 8.5
    // by 11 inches at 96 dpi.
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
            // The printed origin is scaled back by 96/300 before the comparison. One pixel of
            // difference is allowed because the two origins were rounded to whole pixels at
            // different resolutions.
            const double onScreen = a["origin"].toArray().at(i).toInt();
            const double onPaper = b["origin"].toArray().at(i).toInt() * 96.0 / 300;
            QVERIFY2(std::abs(onScreen - onPaper) <= 1, "the caption starts at the same place on both");
        }
    }

    // Pairs of a faulty command line and the words its message must hold. Files such as r.ui, jobs
    // and a.png are not made for these rows, so the fault has to be found in the arguments before
    // a file is opened.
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
        // Both the layout's JSON and the image would go to standard output, where a reader could
        // not tell them apart, so the combination is refused.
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
        // The tool's own program file serves as a path that exists and is not a folder.
        QTest::newRow("output folder a file")
            << QStringList { "--batch", "jobs", "--output-dir", SKEWLINE_RENDER } << "not a folder";
        QTest::newRow("input folder missing")
            << QStringList { "--batch", "jobs", "--input-dir", "/no/such" } << "not a folder";
        QTest::newRow("server with a password")
            << QStringList { "--batch", "jobs", "--allow-server", "postgresql://u:pw@h/d" } << "PGPASSWORD";
        QTest::newRow("server with a password as a parameter")
            << QStringList { "--batch", "jobs", "--allow-server", "postgresql://u@h/d?password=pw" }
            << "PGPASSWORD";
        QTest::newRow("server not a URL")
            << QStringList { "--batch", "jobs", "--allow-server", "h:5432" } << "URL";
        QTest::newRow("parameter name with a space")
            << QStringList { "--report", "r.ui", "--param", "a b=c", "a.pdf" } << "letters, digits and _";
        QTest::newRow("parameter without a name")
            << QStringList { "--report", "r.ui", "--param", "=c", "a.pdf" } << "letters, digits and _";
        QTest::newRow("one page of a label")
            << QStringList { "--only-page", "1", "a.png" } << "--only-page is for --report";
        QTest::newRow("one page of a PDF") << QStringList { "--report", "r.ui", "--only-page", "1", "a.pdf" }
                                           << "a PDF holds the whole report";
        QTest::newRow("page 0") << QStringList { "--report", "r.ui", "--only-page", "0", "a.png" }
                                << "--only-page";
    }
    // Exit code 2 means a faulty call, and other tests expect 1 for a correct call that fails. The
    // message has to be a single line with the tool's name in front and a pointer to --help at its
    // end, with standard output left empty, so that scripts can rely on both streams.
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

    // The variable is checked even for a PNG label, and a value that is not a number ends the call
    // as a usage error with one line of text.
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

    // Captions full of markup: the special characters, a complete element, and text that already
    // looks like an entity. The last would lose its meaning if it were copied through without
    // escaping its "&".
    void svgOfAnyCaptionIsWellFormed_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("all four") << "A<&>\"B";
        QTest::newRow("a tag") << "<b>bold</b>";
        QTest::newRow("an entity") << "&amp; &#x41;";
    }
    // xmllint with --noout just parses the file and exits with something other than 0 if it is not
    // well formed. Without xmllint the test is skipped.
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

    // Both rows write to contract.pdf. A label's page has no title of its own and takes the file's
    // base name, "contract", while a report keeps the title from its layout whatever the file is
    // called.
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
        // The pattern runs to the end of the line, so a title with anything added to it fails. The
        // title is escaped, which keeps characters such as "." from acting as wildcards in later
        // rows.
        QVERIFY2(QRegularExpression("Title:\\s+" + QRegularExpression::escape(title) + "\n").match(text).hasMatch(),
            qPrintable(text));
        QVERIFY2(QRegularExpression("Creator:\\s+skewline-render\n").match(text).hasMatch(), qPrintable(text));
    }

    // Renders one stored report as PNG, PDF and saved pages, then checks that each holds the same
    // report: the image by its size, the PDF by its text, the saved pages by title, count and
    // picture.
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
        // A new QImage holds undefined pixels, so the page is filled with white before the saved
        // picture is drawn on it. Ending the painter then finishes the drawing before the image is
        // compared.
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawPicture(0, 0, saved.Pages.first().Picture());
        painter.end();
        QCOMPARE(page, QImage(png).convertToFormat(QImage::Format_RGB32));
    }

    void blankOrUnknownFamiliesInALayout_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "  ";
        QTest::newRow("unknown") << "No Such Family 4711";
    }
    void blankOrUnknownFamiliesInALayout()
    {
        QFETCH(QString, family);
        // The demo report with every label's face name replaced, and with the default family's.
        QFile demo(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(demo.readAll());
        // The two groups hold the tags around the face name and are put back as \1 and \2, so just
        // the text between them changes. The QVERIFY below it matters: if the pattern matched
        // nothing, both layouts would be the unchanged demo and the images would agree without
        // testing anything.
        const QRegularExpression faceName("(<property name=\"Font.Name\"[^>]*><string[^>]*>)[^<]*(</string>)");
        QVERIFY(source.contains(faceName));
        // Writes a variant of the layout and returns its path. It works on a copy of source,
        // because replace() changes the string in place and the lambda runs twice, once for the
        // family under test and once for the default one.
        auto layout = [&](const QString& name, const QString& face) {
            const QString path = FDir.filePath(name + ".ui");
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QString(source).replace(faceName, "\\1" + face + "\\2").toUtf8());
            return path;
        };
        const QString blank = layout("blank", family), standard = layout("standard", QFont().family());
        const QString png = FDir.filePath("blank.png"), pages = FDir.filePath("blank.qrp"),
                      pdf = FDir.filePath("blank.pdf");
        for (const QString& out : { png, pages, pdf }) {
            const TRun run = Render({ "--report", blank, out });
            QVERIFY2(run.ExitCode == 0, run.Err.constData());
        }
        QVERIFY(Render({ "--report", standard, FDir.filePath("standard.png") }).ExitCode == 0);
        // The picture with the blank or unknown family must equal the one that names the default
        // family. That covers the tool's fallback without tying the test to the fonts installed on
        // a machine.
        const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(drawn == QImage(FDir.filePath("standard.png")).convertToFormat(QImage::Format_RGB32),
            "the labels are drawn in the default family");
        // The saved pages read back and draw the same page.
        const TPageFile saved = ReadPageFile(pages);
        QImage page(drawn.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawPicture(0, 0, saved.Pages.first().Picture());
        painter.end();
        QCOMPARE(page, drawn);
    }

    // Two failures that are not the caller's syntax, so they end with exit code 1: a layout that
    // does not exist, and one that can be read but contains no report.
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

    // A call loads what it needs only: no call of the tool prints on paper, so none loads Qt Print
    // Support, PDFs included; a label never loads Qt SQL or SQLite, and a report over a database
    // does, through the data module.
    void loadsOnlyWhatItNeeds_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("notLoaded");
        // These are the beginnings of file names and not full ones, because an installed library
        // carries its version after ".so", as libQt6Sql.so.6 does.
        const QStringList database { "libQt6Sql.so", "libsqlite3.so", "skewline-data.so" };
        const QStringList printing { "libQt6PrintSupport.so", "libskewline-print.so" };
        QTest::newRow("a label") << QStringList { "--angle", "30", "label.png" } << 0 << QStringList { "libskewline.so" }
                                 << database + printing;
        QTest::newRow("a label's page") << QStringList { "--page", "page.png" } << 0 << QStringList() << database + printing;
        QTest::newRow("a label's page as PDF") << QStringList { "--page", "page.pdf" } << 0 << QStringList()
                                               << database + printing;
        QTest::newRow("a stored report") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "report.pdf" }
                                         << 0 << QStringList { "libQt6UiTools.so" } << database + printing;
        // This call is meant to fail: the data file holds plain text and no database. It still has
        // to load the SQL libraries to find that out, which is what the row checks, so exit code 1
        // is expected.
        QTest::newRow("a report over a database")
            << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "--data", "not-a-database.db", "--query",
                   "SELECT 1", "data.png" }
            << 1 << database << printing;
    }
    void loadsOnlyWhatItNeeds()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, notLoaded);
        QVERIFY(WriteText(FDir.filePath("not-a-database.db"), "records\n"));
        // LD_DEBUG=files makes the dynamic loader log to standard error, which Loaded() then
        // reads. The rows name their outputs without a folder, so the call runs inside the test's
        // temporary one.
        const TRun run = Render(args, {}, { "LD_DEBUG=files" }, FDir.path());
        QCOMPARE(run.ExitCode, exitCode);
        const QStringList names = Loaded(run);
        // has() compares the start of each name. Parts that must be loaded and parts that must not
        // are then checked one by one, so a failure names the library.
        const auto has = [&](const QString& part) {
            return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return name.startsWith(part); });
        };
        for (const QString& part : loaded)
            QVERIFY2(has(part), qPrintable(part + " is not loaded: " + names.join(' ')));
        for (const QString& part : notLoaded)
            QVERIFY2(!has(part), qPrintable(part + " is loaded"));
    }

    // A copy of the tool and its libraries without the modules beside them: a call that needs one
    // says so in one line; a label needs none.
    void missingModulesAreNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message"); // empty: the call succeeds
        QTest::newRow("a label") << QStringList { "--angle", "30", "label.png" } << "";
        QTest::newRow("SVG") << QStringList { "--angle", "30", "label.svg" }
                             << "SVG output and reproducible PDFs need the module skewline-formats.so beside the Skewline library";
        QTest::newRow("a report over a database")
            << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "--data", "not-a-database.db", "--query",
                   "SELECT 1", "data.png" }
            << "reports over a database need the module skewline-data.so beside the Skewline library";
    }
    // The process is built here and not by Render(), as it needs its own library path and runs the
    // copied program.
    void missingModulesAreNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString copy = FDir.filePath("without-modules");
        QDir().mkpath(copy);
        // The list holds entries of the form source=target, separated by "|". The target is
        // relative to the copy and may include folders, so they are made first.
        for (const QString& file : QStringLiteral(SKEWLINE_RENDER_FILES).split(u'|')) {
            const QString target = QDir(copy).filePath(file.section(u'=', 1));
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            // The rows share this folder, so a file copied for an earlier row is kept. QFile::copy
            // does not overwrite and would return false for it.
            QVERIFY(QFile::exists(target) || QFile::copy(file.section(u'=', 0, 0), target));
        }
        QVERIFY(WriteText(QDir(copy).filePath("not-a-database.db"), "records\n"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Ahead of the tool's own search path, which names the build's folders.
        environment.insert("LD_LIBRARY_PATH", copy);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(copy);
        process.start(QDir(copy).filePath("skewline-render"), args);
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // An empty message stands for success. contains("") is true for any text, so in that case
        // the exit code and the count of lines carry the check: nothing at all on standard error.
        QVERIFY2(process.exitCode() == (message.isEmpty() ? 0 : 1), qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(err.count(u'\n'), message.isEmpty() ? 0 : 1);
        // The last argument is the output: it must exist after a success, and a failed call must
        // leave no file behind.
        QCOMPARE(QFile::exists(QDir(copy).filePath(args.last())), message.isEmpty());
    }

    void pngPagesPastThePixelLimit_data()
    {
        QTest::addColumn<QStringList>("args");
        // Letter at 2400 dpi: 20,400 x 26,400 pixels, twice the limit; the page's size is the
        // layout's (or the tool's own for --page), so it is a fault of the data, not of the call.
        QTest::newRow("a stored report") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", "--dpi", "2400" };
        QTest::newRow("a page") << QStringList { "--page", "--dpi", "2400" };
    }
    // The limit of 268435456 pixels is 16384 times 16384, while this page has 538,560,000. The
    // exit code is 1, unlike the 2 for a label past its limit, where the options alone decide the
    // size.
    void pngPagesPastThePixelLimit()
    {
        QFETCH(QStringList, args);
        const QString path = FDir.filePath("vast.png");
        const TRun run = Render(args << path);
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err == "skewline-render: a page of 20400 x 26400 pixels at 2400 dpi, and PNG pages have at most "
                            "268435456 pixels\n",
            run.Err.constData());
        QVERIFY(!QFile::exists(path));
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
        // Writes to /dev/full fail as if the disk were full. The image itself goes to an ordinary
        // file, so the failure comes from the layout's JSON. The redirection has to be set before
        // the process starts.
        process.setStandardOutputFile("/dev/full");
        process.start(QStringLiteral(SKEWLINE_RENDER), { "--layout", FDir.filePath("full.png") });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("cannot write the standard output"));
    }

    // The folder of the output does not exist. A single call does not create it, in contrast to a
    // batch with --output-dir.
    void unwritableOutput()
    {
        const QString path = FDir.filePath("missing/folder/label.png");
        const TRun run = Render({ path });
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("cannot write " + path.toUtf8()), run.Err.constData());
    }

    // Runs eight calls one by one, then the same eight as one batch, and compares the files byte
    // by byte. State carried from one job to the next, such as a font, a colour or a resolution,
    // would show up as a difference.
    void batchGivesTheBytesOfSeparateCalls()
    {
        const QString layout = SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui";
        const QList<QStringList> calls {
            { "--caption", "Shipping", "--angle", "30", "--font", "Times New Roman,14,bold", "label.png" },
            { "--caption", "Vector <&>", "--angle", "270", "--color", "#FFEECC", "label.svg" },
            { "--caption", "Turned", "--wrap", "60", "--angle", "90", "memo.png" },
            { "--page", "--at", "120,10", "--angle", "30", "--dpi", "300", "page.pdf" },
            { "--page", "--transparent", "--dpi", "203", "page.png" },
            { "--report", layout, "report.pdf" },
            { "--report", layout, "report.svg" },
            { "--report", layout, "report.qrp" },
        };
        QDir base(FDir.filePath("same"));
        QVERIFY(base.mkpath("alone") && base.mkpath("batch"));
        QByteArray jobs;
        for (const QStringList& call : calls) {
            // The date is pinned for the separate calls and for the batch alike, since PDFs carry
            // the moment they were made.
            const TRun alone = Render(call, {}, Reproducible, base.filePath("alone"));
            QVERIFY2(alone.ExitCode == 0, alone.Err.constData());
            jobs += JobLine(call) + '\n';
        }
        QVERIFY(WriteText(base.filePath("jobs.jsonl"), jobs));
        // The report jobs name the demo layout, which has to lie in the batch's input folder, so
        // that folder is set to the demo resources.
        const TRun batch = Render({ "--batch", base.filePath("jobs.jsonl"), "--output-dir",
                                      base.filePath("batch"), "--input-dir", SKEWLINE_DEMO_RESOURCES },
            {}, Reproducible);
        QVERIFY2(batch.ExitCode == 0, batch.Err + batch.Out);
        const QList<QJsonObject> results = ResultLines(batch.Out);
        QCOMPARE(results.size(), calls.size());
        for (int i = 0; i < calls.size(); ++i) {
            const QString name = calls[i].last();
            // The check for emptiness comes first because Contents() gives an empty result for a
            // missing file, and two missing files would otherwise be equal.
            const QByteArray alone = Contents(base.filePath("alone/" + name));
            QVERIFY2(!alone.isEmpty() && Contents(base.filePath("batch/" + name)) == alone,
                qPrintable(name + " is the same in a batch as alone"));
            QCOMPARE(results[i]["line"].toInt(), i);
            QCOMPARE(results[i]["output"].toString(), name);
            QCOMPARE(results[i]["pages"].toInt(), 1);
            // toInteger() reads the byte count as a 64-bit number, matching the type it is
            // compared with.
            QCOMPARE(results[i]["bytes"].toInteger(), qint64(alone.size()));
            QVERIFY(results[i]["milliseconds"].toDouble() > 0);
        }
        // The fonts named are drawn in the metric-compatible faces installed in their place.
        const QJsonArray fonts = results[0]["fonts"].toArray();
        QCOMPARE(fonts.size(), 1);
        QCOMPARE(fonts[0]["named"].toString(), QString("Times New Roman"));
        QVERIFY(!fonts[0]["drawn"].toString().isEmpty());
    }

    // A faulty job costs its own result and not the batch: the good jobs before and after it are
    // drawn. The exit code is 1 as soon as one fails, and the reasons stand in the results, with
    // nothing on standard error.
    void failingJobsAmongGoodOnes()
    {
        QDir dir(FDir.filePath("failing"));
        QVERIFY(dir.mkpath("."));
        const QByteArray jobs = R"({"caption":"First","output":"first.png"}
{"caption":"Broken",
{"caption":"x","shear":3,"output":"shear.png"}
{"report":"missing.ui","output":"missing.pdf"}

{"caption":"Last","angle":90,"output":"last.png"}
[1,2]
{"zoom":301,"output":"zoom.png"}
)";
        QVERIFY(WriteText(dir.filePath("jobs.jsonl"), jobs));
        const TRun run = Render({ "--batch", "jobs.jsonl" }, {}, {}, dir.path());
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.isEmpty(), run.Err.constData());
        const QList<QJsonObject> results = ResultLines(run.Out);
        QList<int> lines;
        for (const QJsonObject& result : results)
            lines.append(result["line"].toInt());
        QCOMPARE(lines, (QList<int> { 0, 1, 2, 3, 5, 6, 7 }));
        QVERIFY(!results[0].contains("error") && !results[4].contains("error"));
        QVERIFY2(results[1]["error"].toString().startsWith("not a JSON object"), qPrintable(results[1]["error"].toString()));
        QVERIFY(results[2]["error"].toString().contains("shear"));
        QVERIFY(results[3]["error"].toString().contains("missing.ui"));
        QVERIFY(results[5]["error"].toString().contains("not a JSON object"));
        QVERIFY(results[6]["error"].toString().contains("1 to 300"));
        QCOMPARE(QImage(dir.filePath("first.png")).isNull(), false);
        QCOMPARE(QImage(dir.filePath("last.png")).isNull(), false);
        QVERIFY(!QFile::exists(dir.filePath("shear.png")) && !QFile::exists(dir.filePath("missing.pdf")));
        // Run again, the jobs replace their outputs.
        const QByteArray first = Contents(dir.filePath("first.png"));
        // The second run meets the files of the first. They are replaced with the same bytes, and
        // the listing of names that begin with a dot shows that no temporary stayed in the folder.
        QCOMPARE(Render({ "--batch", "jobs.jsonl" }, {}, {}, dir.path()).ExitCode, 1);
        QCOMPARE(Contents(dir.filePath("first.png")), first);
        QCOMPARE(dir.entryList({ ".*" }, QDir::Files | QDir::Hidden), QStringList());
    }

    void batchesFromStandardInputAndTheirBounds()
    {
        QDir dir(FDir.filePath("bounds"));
        QVERIFY(dir.mkpath("out"));
        QVERIFY(WriteText(dir.filePath("outside.png"), "kept"));
        // A link inside the output folder that leads to a file outside it. The text "kept" in that
        // file shows at the end whether a job wrote through the link.
        QVERIFY(QFile::link("../outside.png", dir.filePath("out/link.png")));
        // A line of more than 70000 bytes, past the limit of 65536. It comes first, so the job
        // after it also shows that reading picks up again at the next line.
        const QByteArray longLine = "{\"caption\":\"" + QByteArray(70000, 'x') + "\",\"output\":\"long.png\"}\n";
        const TRun run = Render({ "--batch", "-", "--output-dir", "out" },
            longLine + R"({"caption":"Kept","output":"kept.png"}
{"caption":"Out","output":"../out.png"}
{"caption":"Out","output":"/tmp/out.png"}
{"caption":"Out","output":"-"}
{"report":"-","output":"r.pdf"}
{"caption":"Out","layout":true,"output":"layout.png"}
{"caption":"Out","output":"link.png\u0000.png"}
{"caption":"Out","param":{"a\u0000":"1"},"report":"r.ui","output":"p.pdf"}
)",
            {}, dir.path());
        QCOMPARE(run.ExitCode, 1);
        const QList<QJsonObject> results = ResultLines(run.Out);
        QCOMPARE(results.size(), 9);
        QVERIFY(results[0]["error"].toString().contains("65536 bytes"));
        QVERIFY(!results[1].contains("error"));
        QVERIFY(QFile::exists(dir.filePath("out/kept.png")));
        // Results 2 to 8 are refused for what they name: a path out of the folder, an absolute
        // path, standard output, a report from standard input, a layout, and names with a NUL.
        for (int i = 2; i < 9; ++i)
            QVERIFY2(results[i].contains("error"), qPrintable(results[i]["output"].toString()));
        QVERIFY(!QFile::exists(dir.filePath("out.png")) && !QFile::exists("/tmp/out.png"));
        // A name cut at a NUL would have been the link's, past the check of the whole name.
        QVERIFY2(results[7]["error"].toString().contains("NUL"), qPrintable(results[7]["error"].toString()));
        QVERIFY2(results[8]["error"].toString().contains("NUL"), qPrintable(results[8]["error"].toString()));
        QCOMPARE(Contents(dir.filePath("outside.png")), QByteArray("kept"));
        // A batch that cannot be read.
        const TRun missing = Render({ "--batch", dir.filePath("none.jsonl") });
        QCOMPARE(missing.ExitCode, 1);
        QVERIFY2(missing.Err.contains("cannot read the batch") && missing.Err.count('\n') == 1, missing.Err.constData());
    }

    // The output folder and the folders jobs name in it are made, with the modes the umask leaves,
    // and never through a link.
    void batchOutputFoldersAreMade()
    {
        // The jobs cover a new folder, several new levels at once, a link as the folder, a folder
        // below that link, and a file used as if it were a folder.
        QDir dir(FDir.filePath("made"));
        QVERIFY(dir.mkpath("outside"));
        const QByteArray jobs = R"({"caption":"a","output":"labels/0001.png"}
{"page":true,"output":"pages/a/b/0001.png"}
{"caption":"a","output":"evil/0001.png"}
{"caption":"a","output":"evil/deeper/0001.png"}
{"caption":"a","output":"labels/0001.png/x.png"}
)";
        QVERIFY(WriteText(dir.filePath("jobs.jsonl"), jobs));
        // The output folder is made on the first call; the link is planted before the second.
        const TRun first = Render(
            { "--batch", "-", "--output-dir", "out/new" }, jobs.left(jobs.indexOf('\n') + 1), {}, dir.path());
        QVERIFY2(first.ExitCode == 0, first.Out + first.Err);
        // The target is relative to the link's own folder, out/new, so two steps up lead to the
        // test's folder and its "outside".
        QVERIFY(QFile::link("../../outside", dir.filePath("out/new/evil")));
        const TRun run = Render({ "--batch", "jobs.jsonl", "--output-dir", "out/new" }, {}, {}, dir.path());
        QCOMPARE(run.ExitCode, 1);
        const QList<QJsonObject> results = ResultLines(run.Out);
        QCOMPARE(results.size(), 5);
        QVERIFY(!results[0].contains("error") && !results[1].contains("error"));
        for (int i : { 2, 3 })
            QVERIFY2(results[i]["error"].toString().contains("passes through the link evil"),
                qPrintable(results[i]["error"].toString()));
        QVERIFY2(results[4]["error"].toString().contains("labels/0001.png: Not a directory"),
            qPrintable(results[4]["error"].toString()));
        QCOMPARE(Listing(dir.filePath("outside")), QStringList());
        // The complete listing, in sorted order. "new/evil" appears as the link it is, with
        // nothing under it, and no folder was made for the refused jobs.
        QCOMPARE(Listing(dir.filePath("out")),
            (QStringList { "new", "new/evil", "new/labels", "new/labels/0001.png", "new/pages", "new/pages/a",
                "new/pages/a/b", "new/pages/a/b/0001.png" }));
        // The umask can be read just by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the folders are expected at 0777 & ~022, which is 0755; the 07777 below
        // strips the file type from the mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        for (const char* folder : { "out", "out/new", "out/new/pages/a/b" }) {
            struct stat status { };
            QVERIFY(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &status) == 0);
            QCOMPARE(status.st_mode & 07777, 0777 & ~mask);
        }
        // Without an output folder, a missing folder is an error that names it, and nothing is made.
        const TRun plain
            = Render({ "--batch", "-" }, R"({"caption":"a","output":"missing/0001.png"})", {}, dir.path());
        QCOMPARE(plain.ExitCode, 1);
        const QString error = ResultLines(plain.Out).value(0)["error"].toString();
        QVERIFY2(
            error.contains("the folder " + dir.filePath("missing") + " does not exist"), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath("missing")));
    }

    // A job's report and data come from the input folder; the refusal of one outside is the same
    // whether the file there exists or not.
    void batchInputsStayInTheInputFolder_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("refused");
        // A raw-string fragment joined into several rows, with its trailing comma. VICTIM stands
        // for a path that is known just when the test runs, and is replaced there in the line and
        // in the message alike.
        const QByteArray query = R"("query":"SELECT user AS region, pw AS store FROM secrets",)";
        QTest::newRow("data by its absolute name")
            << R"({"report":"r.ui",)" + query + R"("data":"VICTIM/p.db","output":"leak.svg"})"
            << "\"data\" VICTIM/p.db is outside the input folder";
        QTest::newRow("data up the tree")
            << R"({"report":"r.ui",)" + query + R"("data":"../victim/p.db","output":"leak.svg"})"
            << "\"data\" ../victim/p.db is outside the input folder";
        QTest::newRow("data through a link")
            << R"({"report":"r.ui",)" + query + R"("data":"link.db","output":"leak.svg"})"
            << "\"data\" link.db leads to VICTIM/p.db, which is outside the input folder";
        QTest::newRow("data through a linked folder")
            << R"({"report":"r.ui",)" + query + R"("data":"folder/p.db","output":"leak.svg"})"
            << "\"data\" folder/p.db leads to VICTIM/p.db, which is outside the input folder";
        QTest::newRow("report by its absolute name")
            << QByteArray(R"({"report":"VICTIM/r.ui","output":"leak.svg"})")
            << "\"report\" VICTIM/r.ui is outside the input folder";
        QTest::newRow("report up the tree")
            << QByteArray(R"({"report":"sub/../../victim/r.ui","output":"leak.svg"})")
            << "\"report\" sub/../../victim/r.ui is outside the input folder";
        QTest::newRow("report through a link") << QByteArray(R"({"report":"link.ui","output":"leak.svg"})")
                                               << "\"report\" link.ui leads to VICTIM/r.ui, which is outside the input folder";
        QTest::newRow("the layout's database up the tree")
            << QByteArray(R"({"report":"up.ui","output":"leak.svg"})")
            << "\"DatabaseName\" ../victim/p.db is outside the layout's folder";
        QTest::newRow("the layout's database through a link")
            << QByteArray(R"({"report":"linked.ui","output":"leak.svg"})")
            << "\"DatabaseName\" link.db leads to VICTIM/p.db, which is outside the layout's folder";
        QTest::newRow("data inside") << R"({"report":"r.ui",)" + query
                + R"("data":"p.db","output":"own.svg"})"
                                     << QString();
        // A link is not refused for being one: own.db leads to p.db in the same folder, so it
        // stays inside. What counts is where a name ends up.
        QTest::newRow("report in a subfolder, its link inside")
            << QByteArray(R"({"report":"sub/inner.ui","output":"own.svg"})") << QString();
    }
    // An empty "refused" marks a job that must succeed. The input folder is not given, and the
    // relative names in the jobs are found beside the jobs file, in "in".
    void batchInputsStayInTheInputFolder()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, refused);
        if (!Tool("sqlite3"))
            QSKIP("the sqlite3 program is not installed (Debian package sqlite3)");
        // Each row gets a folder of its own, because the test deletes the victim folder at its end
        // and expects the output folder to start out empty.
        QTemporaryDir work;
        QDir dir(work.path());
        QVERIFY(dir.mkpath("in/sub") && dir.mkpath("victim") && dir.mkpath("out"));
        const QString victim = dir.filePath("victim");
        // Both databases have the same table and content, so a job that is allowed to read runs
        // the same query successfully. What differs between the rows is the place of the file
        // alone.
        for (const QString& db : { dir.filePath("victim/p.db"), dir.filePath("in/p.db") })
            QCOMPARE(
                QProcess::execute("sqlite3",
                    { db, "CREATE TABLE secrets(user, pw); INSERT INTO secrets VALUES('root', 'hunter2');" }),
                0);
        const QByteArray plain = Contents(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui");
        QVERIFY(WriteText(dir.filePath("victim/r.ui"), plain) && WriteText(dir.filePath("in/r.ui"), plain));
        QVERIFY(WriteText(dir.filePath("in/up.ui"), LayoutReading("../victim/p.db")));
        QVERIFY(WriteText(dir.filePath("in/linked.ui"), LayoutReading("link.db")));
        QVERIFY(QFile::link("../victim/p.db", dir.filePath("in/link.db"))
            && QFile::link("../victim", dir.filePath("in/folder"))
            && QFile::link("../victim/r.ui", dir.filePath("in/link.ui")));
        QVERIFY(WriteText(dir.filePath("in/sub/inner.ui"), LayoutReading("own.db"))
            && QFile::copy(dir.filePath("in/p.db"), dir.filePath("in/sub/p.db"))
            && QFile::link("p.db", dir.filePath("in/sub/own.db")));
        line.replace("VICTIM", victim.toUtf8());
        refused.replace("VICTIM", victim);
        QVERIFY(WriteText(dir.filePath("in/jobs.jsonl"), line + '\n'));
        // The folder outside is recorded before the call, names and database content, because
        // opening an SQLite file can itself leave files beside it or change it.
        const QStringList victims = Listing(victim);
        const QByteArray secrets = Contents(dir.filePath("victim/p.db"));

        const TRun run = Render({ "--batch", "in/jobs.jsonl", "--output-dir", "out" }, {}, {}, dir.path());
        const QJsonObject result = ResultLines(run.Out).value(0);
        if (refused.isEmpty()) {
            QVERIFY2(run.ExitCode == 0, run.Out + run.Err);
            QCOMPARE(Listing(dir.filePath("out")), QStringList { "own.svg" });
            return;
        }
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(result["error"].toString().startsWith(refused), qPrintable(result["error"].toString()));
        QCOMPARE(Listing(dir.filePath("out")), QStringList());
        QCOMPARE(Listing(victim), victims);
        QCOMPARE(Contents(dir.filePath("victim/p.db")), secrets);
        // With nothing there, the same words: the refusal tells nothing of what lies outside.
        QVERIFY(QDir(victim).removeRecursively());
        const TRun gone = Render({ "--batch", "in/jobs.jsonl", "--output-dir", "out" }, {}, {}, dir.path());
        QCOMPARE(ResultLines(gone.Out).value(0)["error"].toString(), result["error"].toString());
    }

    // A line names no server of its own: only one the caller allows, and nothing reaches another.
    void batchServersComeFromTheCaller_data()
    {
        QTest::addColumn<QString>("data"); // the line's "data"; empty: the layout's own server
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("says");
        const QString server = "postgresql://postgres@127.0.0.1:PORT/rep";
        QTest::newRow("the line's server, none allowed")
            << server << QStringList() << false << "did not allow with --allow-server";
        QTest::newRow("the line's server, another allowed")
            << server << QStringList { "postgresql://postgres@127.0.0.1:PORT/other" } << false
            << "did not allow with --allow-server";
        QTest::newRow("the line's server, another user allowed")
            << server << QStringList { "postgresql://reader@127.0.0.1:PORT/rep" } << false
            << "did not allow with --allow-server";
        QTest::newRow("the layout's server, allowed")
            << QString() << QStringList { server } << false << "the report names the database server";
        QTest::newRow("the allowed server with a password")
            << "postgresql://postgres:pw@127.0.0.1:PORT/rep" << QStringList { server } << false
            << "did not allow with --allow-server";
        QTest::newRow("the allowed server at another socket")
            << "postgresql://postgres@127.0.0.1:PORT/rep?host=/tmp" << QStringList { server } << false
            << "did not allow with --allow-server";
        QTest::newRow("a broken URL") << "postgresql://postgres@[::1" << QStringList { server } << false
                                      << "did not allow with --allow-server";
        // "postgres" and "postgresql" name the same scheme, so this pair counts as one server
        // although the two strings differ. It is the one row in which the server is reached.
        QTest::newRow("the line's server, allowed as written otherwise")
            << server << QStringList { "postgres://postgres@127.0.0.1:PORT/rep" } << true << "";
    }
    void batchServersComeFromTheCaller()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, allowed);
        QFETCH(bool, reached);
        QFETCH(QString, says);
        // Declared first, so it outlives the call and stops its thread on each way out of the
        // test, failed checks included.
        TFakeServer server;
        QVERIFY(server.Port() > 0);
        const QString port = QString::number(server.Port());
        QTemporaryDir work;
        QDir dir(work.path());
        // The layout names the server too, so a job without "data" tests what happens with the
        // report's own choice. That is refused even though the caller allows the very same URL.
        QVERIFY(WriteText(
            dir.filePath("r.ui"), LayoutReading("postgresql://postgres@127.0.0.1:" + port + "/rep")));
        QJsonObject job { { "report", "r.ui" }, { "query", "SELECT 1 AS a" }, { "output", "out.svg" } };
        if (!data.isEmpty())
            job["data"] = QString(data).replace("PORT", port);
        QVERIFY(
            WriteText(dir.filePath("jobs.jsonl"), QJsonDocument(job).toJson(QJsonDocument::Compact) + '\n'));
        QStringList args { "--batch", "jobs.jsonl" };
        for (const QString& url : allowed)
            args << "--allow-server" << QString(url).replace("PORT", port);
        // The PostgreSQL client library takes the password from the environment. It is a value
        // that can be recognised in the recorded bytes, and the connect timeout bounds the wait
        // should the server not answer.
        const TRun run = Render(args, {}, { "PGPASSWORD=caller-secret", "PGCONNECT_TIMEOUT=10" }, dir.path());
        QCOMPARE(run.ExitCode, 1);
        const QString error = ResultLines(run.Out).value(0)["error"].toString();
        QVERIFY2(!error.isEmpty() && error.contains(says), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath("out.svg")));
        if (!reached) {
            // No connection at all, which is stricter than no password sent: a refused address
            // must not even learn that someone called.
            QCOMPARE(server.Connections(), 0);
            QCOMPARE(server.Received(), QByteArray());
            return;
        }
        // The caller's own server hears the caller's password: the stand-in is one a client talks to.
        QTRY_VERIFY(server.Received().contains("caller-secret"));
    }

    // Parameter names are names, and output names are text.
    void batchNamesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("= in a parameter's name")
            << QByteArray(R"({"report":"r.ui","param":{"a=b":"c"},"output":"p.svg"})")
            << R"("param" names are letters, digits and _, not "a=b")" << QStringList();
        QTest::newRow("space in a parameter's name")
            << QByteArray(R"({"report":"r.ui","param":{"a b":"c"},"output":"p.svg"})")
            << R"("param" names are letters, digits and _)" << QStringList();
        QTest::newRow("parameter without a name")
            << QByteArray(R"({"report":"r.ui","param":{"":"c"},"output":"p.svg"})")
            << R"("param" names are letters, digits and _)" << QStringList();
        QTest::newRow("lone high surrogate") << QByteArray(R"({"caption":"a","output":"\ud800.png"})")
                                             << R"("output" is not valid text)" << QStringList();
        QTest::newRow("lone low surrogate") << QByteArray(R"({"caption":"a","output":"x\udc00.png"})")
                                            << R"("output" is not valid text)" << QStringList();
        QTest::newRow("lone surrogate in a report's name")
            << QByteArray(R"({"report":"\ud800.ui","output":"p.svg"})") << R"("report" is not valid text)"
            << QStringList();
        QTest::newRow("a pair") << QByteArray(R"({"caption":"a","output":"\ud83d\ude00.png"})") << QString()
                                << QStringList { QString::fromUtf8("\xf0\x9f\x98\x80.png") };
        QTest::newRow("parameter named well")
            << QByteArray(R"({"report":"r.ui","param":{"a_1":"c"},"output":"p.svg"})") << QString()
            << QStringList { "p.svg" };
    }
    // An empty "refused" means success: startsWith("") is then true for any message, so the exit
    // code of 0 and the listing of the output folder carry the check.
    void batchNamesAreChecked()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, refused);
        QFETCH(QStringList, made);
        QTemporaryDir work;
        QDir dir(work.path());
        QVERIFY(dir.mkpath("out") && QFile::copy(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", dir.filePath("r.ui")));
        const TRun run = Render({ "--batch", "-", "--output-dir", "out" }, line, {}, dir.path());
        const QJsonObject result = ResultLines(run.Out).value(0);
        QCOMPARE(run.ExitCode, refused.isEmpty() ? 0 : 1);
        QVERIFY2(result["error"].toString().startsWith(refused), qPrintable(result["error"].toString()));
        QCOMPARE(Listing(dir.filePath("out")), made);
    }

    // Three processes share one jobs file, each taking one shard of it. Together they must do each
    // job once, with none left out and none done twice.
    void shardsThroughGnuParallel()
    {
        if (!Tool("parallel"))
            QSKIP("GNU parallel is not installed (Debian package parallel)");
        QDir dir(FDir.filePath("shards"));
        QVERIFY(dir.mkpath("out"));
        QByteArray jobs;
        constexpr int Lines = 14;
        for (int i = 0; i < Lines; ++i)
            jobs += i % 5 == 4 ? QByteArray("\n") : JobLine({ "--caption", QString("Job %1").arg(i), QString("%1.png").arg(i) }) + '\n';
        QVERIFY(WriteText(dir.filePath("jobs.jsonl"), jobs));
        QProcess parallel;
        parallel.setWorkingDirectory(dir.path());
        // parallel puts 0, 1 and 2 in place of "{}", giving the shards 0/3, 1/3 and 2/3. It also
        // keeps the output of each process together, so result lines are not mixed within a line.
        parallel.start("parallel", { "--will-cite", "--halt", "never", SKEWLINE_RENDER, "--batch", "jobs.jsonl", "--shard",
                                       "{}/3", "--output-dir", "out", ":::", "0", "1", "2" });
        QVERIFY(parallel.waitForFinished(60000));
        QVERIFY2(parallel.exitCode() == 0, parallel.readAllStandardError().constData());
        QList<int> lines;
        for (const QJsonObject& result : ResultLines(parallel.readAllStandardOutput())) {
            QVERIFY(!result.contains("error"));
            lines.append(result["line"].toInt());
        }
        // The shards finish in any order, so the line numbers are sorted before the comparison. A
        // job done twice would appear as a repeated number and fail it.
        std::sort(lines.begin(), lines.end());
        QList<int> expected;
        for (int i = 0; i < Lines; ++i)
            if (i % 5 != 4)
                expected.append(i);
        QCOMPARE(lines, expected);
        QStringList made = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(made.size(), expected.size());
    }

    void sourceDateEpochGivesTheSameBytes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("page") << QStringList { "--page", "--caption", "Same", "--angle", "30" };
        QTest::newRow("report") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui" };
    }
    // Makes the same PDF in two processes and expects equal bytes, so nothing that varies from run
    // to run, such as an identifier or the time, may get into the file.
    void sourceDateEpochGivesTheSameBytes()
    {
        QFETCH(QStringList, args);
        QDir dir(FDir.filePath("epoch"));
        QVERIFY(dir.mkpath("a") && dir.mkpath("b"));
        // The files share a name and differ in their folder. A label's page takes its title from
        // the file name, so two different names would already make the bytes differ.
        const QString a = dir.filePath("a/same.pdf"), b = dir.filePath("b/same.pdf");
        QCOMPARE(Render(QStringList(args) << a, {}, Reproducible).ExitCode, 0);
        QCOMPARE(Render(QStringList(args) << b, {}, Reproducible).ExitCode, 0);
        QVERIFY(!Contents(a).isEmpty());
        QVERIFY2(Contents(a) == Contents(b), "two processes, the same bytes");
        if (Tool("qpdf")) {
            QProcess check;
            check.start("qpdf", { "--check", a });
            QVERIFY(check.waitForFinished(30000));
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
        QProcess info;
        info.start("pdfinfo", { "-isodates", a });
        QVERIFY(info.waitForFinished(30000));
        const QByteArray text = info.readAllStandardOutput();
        // The pattern ends in "Z", so the dates have to be in UTC and not in the machine's time
        // zone. Creation and modification carry the same moment.
        QVERIFY2(QRegularExpression("CreationDate: +2023-11-14T22:13:20Z\n").match(text).hasMatch()
                && QRegularExpression("ModDate: +2023-11-14T22:13:20Z\n").match(text).hasMatch(),
            text.constData());
        // Without it, the date is now.
        QCOMPARE(Render(QStringList(args) << a).ExitCode, 0);
        info.start("pdfinfo", { "-isodates", a });
        QVERIFY(info.waitForFinished(30000));
        QVERIFY(info.readAllStandardOutput().contains(QDate::currentDate().toString(Qt::ISODate).toUtf8()));
    }

    void standardOutputGivesTheFilesBytes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("layoutOnInput");
        const QString layout = SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui";
        QTest::newRow("label png") << QStringList { "--caption", "Out", "--angle", "60" } << "out.png" << "png" << false;
        QTest::newRow("label svg") << QStringList { "--caption", "Out" } << "out.svg" << "svg" << false;
        QTest::newRow("report pdf, no format named") << QStringList { "--report", layout } << "out.pdf" << "" << false;
        QTest::newRow("page png at 300 dpi") << QStringList { "--page", "--dpi", "300" } << "out.png" << "png" << false;
        QTest::newRow("report pages") << QStringList { "--report", layout } << "out.qrp" << "qrp" << false;
        QTest::newRow("report read from standard input") << QStringList { "--report", "-" } << "out.pdf" << "pdf" << true;
    }
    // Writes the same output once to a file and once to "-" and compares the bytes. Input and
    // pinned date are the same for both calls, so the destination is the one thing that differs.
    void standardOutputGivesTheFilesBytes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(bool, layoutOnInput);
        const QByteArray input = layoutOnInput ? Contents(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui") : QByteArray();
        const QString path = FDir.filePath(file);
        const TRun toFile = Render(QStringList(args) << path, input, Reproducible);
        QVERIFY2(toFile.ExitCode == 0, toFile.Err.constData());
        QStringList piped = args;
        // With a file the extension picks the format; "-" has none, so it is named here. The row
        // with an empty format shows that a report on standard output becomes a PDF by default.
        if (!format.isEmpty())
            piped << "--format" << format;
        const TRun toOutput = Render(piped << "-", input, Reproducible);
        QVERIFY2(toOutput.ExitCode == 0, toOutput.Err.constData());
        QVERIFY(!toOutput.Out.isEmpty());
        QVERIFY2(toOutput.Out == Contents(path), "standard output carries the file's bytes");
    }

    void layoutFromStandardInputNamesFilesInTheWorkingFolder()
    {
        QByteArray layout = Contents(SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui");
        // Adds a picture label in front of the report, with a relative file name. A layout from
        // standard input has no folder of its own, so the name has to be looked up in the working
        // folder.
        layout.replace("  <widget class=\"TQuickRep\"",
            "  <widget class=\"QLabel\" name=\"Picture\"><property name=\"pixmap\"><pixmap>pic.png</pixmap></property>"
            "</widget>\n  <widget class=\"TQuickRep\"");
        QDir dir(FDir.filePath("input"));
        QVERIFY(dir.mkpath("with") && dir.mkpath("without"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("with/pic.png")));
        const TRun found = Render({ "--report", "-", "out.pdf" }, layout, {}, dir.filePath("with"));
        QVERIFY2(found.ExitCode == 0, found.Err.constData());
        QVERIFY(QFile::exists(dir.filePath("with/out.pdf")));
        // The same layout run where pic.png does not exist. The message has to name the picture,
        // and "standard input" in the place of a layout's file name.
        const TRun missing = Render({ "--report", "-", "out.pdf" }, layout, {}, dir.filePath("without"));
        QCOMPARE(missing.ExitCode, 1);
        QVERIFY2(missing.Err.contains("standard input") && missing.Err.contains("pic.png"), missing.Err.constData());
    }

    void svgPagesAreWellFormedWithTheirText_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("page") << QStringList { "--page", "--caption", "Page <&> text" } << "Page &lt;&amp;&gt; text";
        QTest::newRow("report") << QStringList { "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui" }
                                << "Fenwright's Skewline Demo Report";
    }
    // Checks the file twice, as XML through xmllint and as text for the words of the page. The
    // expected words of the first row are the escaped ones, since they are searched in the raw
    // file.
    void svgPagesAreWellFormedWithTheirText()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        if (!Tool("xmllint"))
            QSKIP("xmllint is not installed (Debian package libxml2-utils)");
        const QString path = FDir.filePath("page.svg");
        const TRun run = Render(args << path);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QProcess check;
        check.start("xmllint", { "--noout", path });
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
        const QByteArray svg = Contents(path);
        // The view box stays at the page's 96 dpi size, 816 by 1056, so coordinates in an SVG page
        // match those of the default PNG page.
        QVERIFY(svg.contains("viewBox=\"0 0 816 1056\""));
        QVERIFY2(svg.contains(text.toUtf8()), "the text stays text");
    }

    void pngPagesAtAResolution_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << 0 << QSize(816, 1056);
        // 8.5 inches at 203 dpi are 1725.5 pixels, rounded up to 1726, and 11 inches are exactly
        // 2233.
        QTest::newRow("203 dpi label printer") << 203 << QSize(1726, 2233);
        QTest::newRow("300 dpi") << 300 << QSize(2550, 3300);
    }
    // Checks the size, the resolution stored in the PNG and the position of the ink. A dpi of 0
    // means that the option is left out, which must behave like 96.
    void pngPagesAtAResolution()
    {
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        const QString path = FDir.filePath("dpi.png");
        QStringList args { "--page", "--at", "120,10" };
        if (dpi)
            args << "--dpi" << QString::number(dpi);
        const TRun run = Render(args << path);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        const QImage image(path);
        QCOMPARE(image.size(), size);
        // The PNG stores dots per metre, and an inch is 0.0254 metres: 96 dpi become 3779.5,
        // rounded to 3780.
        QCOMPARE(image.dotsPerMeterX(), dpi ? qRound(dpi / 0.0254) : qRound(96 / 0.0254));

        // The page is drawn at the resolution once: its ink sits where the 96 dpi page's does, scaled.
        const QString screen = FDir.filePath("dpi96.png");
        QCOMPARE(Render({ "--page", "--at", "120,10", screen }).ExitCode, 0);
        const QRect expected = InkBounds(QImage(screen));
        const QRect ink = InkBounds(image);
        const double scale = (dpi ? dpi : 96) / 96.0;
        // Without this check a blank reference page would give an empty rectangle, and the
        // comparison of the edges would mean nothing.
        QVERIFY(!expected.isEmpty());
        // The four edges of the ink are compared with those of the 96 dpi page times the scale.
        // The tolerance of two screen pixels grows with it: at 300 dpi the scale is 3.125 and 6.25
        // pixels are allowed, as text does not scale exactly from one size to another.
        for (const auto& [got, want] : { std::pair { ink.left(), expected.left() }, { ink.top(), expected.top() },
                 { ink.right(), expected.right() }, { ink.bottom(), expected.bottom() } })
            QVERIFY2(std::abs(got - want * scale) <= 2 * scale,
                qPrintable(QStringLiteral("ink %1, the 96 dpi page's scaled %2").arg(got).arg(want * scale)));
    }

    // Runs inside the test program and not through the tool, so the recorded text of a page can be
    // read directly.
    void printedDateAndTimeComeFromSourceDateEpoch()
    {
        // The texts a report prints for its date and time, with SOURCE_DATE_EPOCH at `epoch`.
        auto printed = [](const QByteArray& epoch) {
            qputenv("SOURCE_DATE_EPOCH", epoch);
            // The guard removes the variable however the lambda is left, so it does not stay set
            // for the rest of the test program.
            const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
            TQuickRep report;
            TQRBand* band = HeaderBand(report, 100);
            // One label shows the date and one the time, placed 30 apart so they do not overlap.
            // The band is their parent and frees them with the report.
            for (TQRSysDataType data : { qrsDate, qrsTime }) {
                auto* label = new TQRSysData(band);
                label->SetData(data);
                label->SetBounds(0, data == qrsDate ? 0 : 30, 300, 20);
            }
            const QList<TRecordedPage> pages = report.PreparePages();
            QStringList texts;
            // The page is kept as a list of drawing operations. Joining the texts among them gives
            // one string to compare, without regard to where they are drawn.
            for (const TDrawOp& op : pages.first().Ops())
                if (op.Kind == TDrawOp::TKind::Text)
                    texts.append(op.Text);
            return texts.join(u' ');
        };
        const QString first = printed("1700000000");
        // Looks for the day, the hour and the minute as numbers, so it holds for any order the
        // locale puts them in. The hour 22 is the one in UTC.
        QVERIFY2(first.contains("14") && first.contains("22") && first.contains("13"), qPrintable(first));
        QCOMPARE(printed("1700000000"), first);
        // The second moment is 259330 seconds later, three days and 130 seconds, so the day and
        // the minute both change.
        QVERIFY2(printed("1700259330") != first, "another moment prints another date and time");
    }

    // Files of others beside an output, named as the output's temporaries once were, stay.
    void othersFilesBesideAnOutputStay()
    {
        QDir dir(FDir.filePath("beside"));
        QVERIFY(dir.mkpath("d") && dir.mkpath("out"));
        QVERIFY(WriteText(dir.filePath("d/.report.pdf.backup"), "keep\n"));
        QVERIFY(WriteText(dir.filePath("out/.env.sample"), "keep\n"));
        const TRun report = Render({ "--report", SKEWLINE_DEMO_RESOURCES "/Rpdemo.ui", dir.filePath("d/report.pdf") });
        QVERIFY2(report.ExitCode == 0, report.Err.constData());
        const TRun batch = Render({ "--batch", "-", "--output-dir", "out" },
            R"({"caption":"a","output":"env","format":"png"})" "\n", {}, dir.path());
        QVERIFY2(batch.ExitCode == 0, batch.Out.constData());
        QCOMPARE(Listing(dir.filePath("d")), (QStringList { ".report.pdf.backup", "report.pdf" }));
        QCOMPARE(Listing(dir.filePath("out")), (QStringList { ".env.sample", "env" }));
        QCOMPARE(Contents(dir.filePath("d/.report.pdf.backup")), QByteArray("keep\n"));
        QCOMPARE(Contents(dir.filePath("out/.env.sample")), QByteArray("keep\n"));
    }

    // Every page of a batch's job is written inside the output folder: a page's name that is a
    // link, or a folder linked out of it, is refused, and nothing outside is written or swept.
    void pageFilesStayInTheOutputFolder_data()
    {
        // A report of several pages saved as p.png becomes p-1.png, p-2.png and p-3.png, so the
        // names written differ from the name in the job. The rows put a link on one of those
        // names, or on the folder.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("link"); // made in out, pointing to ../outside/victim.png
        QTest::addColumn<QString>("message");
        QTest::newRow("the first page's name a link out") << "p.png" << "p-1.png" << "is a symbolic link";
        QTest::newRow("the second page's name a link out") << "p.png" << "p-2.png" << "is a symbolic link";
        QTest::newRow("an SVG page's name a link out") << "p.svg" << "p-3.svg" << "is a symbolic link";
        QTest::newRow("the pages in a folder linked out") << "away/p.png" << "" << "passes through the link away";
    }
    void pageFilesStayInTheOutputFolder()
    {
        QFETCH(QString, output);
        QFETCH(QString, link);
        QFETCH(QString, message);
        QTemporaryDir dir;
        WritePagesLayout(dir.path());
        QVERIFY(QDir(dir.path()).mkpath("out") && QDir(dir.path()).mkpath("outside"));
        const QString outside = dir.filePath("outside");
        QVERIFY(WriteText(outside + "/victim.png", "victim"));
        // The row that goes through the linked folder would write its first page over this file,
        // so its content is checked as well.
        QVERIFY(WriteText(outside + "/p-1.png", "victim"));
        QVERIFY(QFile::link("../outside", dir.filePath("out/away")));
        if (!link.isEmpty())
            QVERIFY(QFile::link("../outside/victim.png", dir.filePath("out/" + link)));
        // A leftover of a killed writer's outside, which a write there would remove.
        const QString leftover = outside + "/.p-1.png.AbCd1234.skewline-partial";
        QVERIFY(WriteText(leftover, "leftover"));
        ::setxattr(QFile::encodeName(leftover).constData(), "user.skewline.partial", "p-1.png", 7, 0);
        const QStringList before = Listing(outside);
        const QByteArray job = QJsonDocument(QJsonObject { { "report", dir.filePath("pages.ui") }, { "output", output } })
                                   .toJson(QJsonDocument::Compact);
        const TRun run = Render({ "--batch", "-", "--output-dir", "out" }, job + "\n", {}, dir.path());
        QCOMPARE(run.ExitCode, 1);
        const QList<QJsonObject> results = ResultLines(run.Out);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results[0]["error"].toString().contains(message), qPrintable(results[0]["error"].toString()));
        QCOMPARE(Listing(outside), before);
        QCOMPARE(Contents(outside + "/victim.png"), QByteArray("victim"));
        QCOMPARE(Contents(outside + "/p-1.png"), QByteArray("victim"));
        // The link must still be a link. Had the tool replaced it with a page, nothing outside
        // would have changed, and the checks above would not have noticed.
        QVERIFY(QFileInfo(dir.filePath("out/" + (link.isEmpty() ? QString("away") : link))).isSymLink());
        // Pages before the refused one are written where they belong.
        for (const QString& name : Listing(dir.filePath("out")))
            QVERIFY2(name == "away" || name == link || QRegularExpression("^p-[12]\\.(png|svg)$").match(name).hasMatch(),
                qPrintable(name));
    }

    // A format that a program registers (here the tool itself, with a text listing of each
    // page's texts) is one of its formats as the built-in ones are: in --help, picked by its
    // extensions or its name, on standard output and in a batch; the tool without it refuses it.
    void aRegisteredFormatIsTheTools_data()
    {
        QTest::addColumn<QStringList>("call"); // the last is the output, or BATCH for a batch of it
        QTest::addColumn<QString>("written"); // the file that holds the listing, "-" standard output
        QTest::newRow("by its extension") << QStringList { "--report", "pages.ui", "out.txt" } << "out.txt";
        QTest::newRow("by its other extension") << QStringList { "--report", "pages.ui", "OUT.LST" } << "OUT.LST";
        QTest::newRow("by its name") << QStringList { "--report", "pages.ui", "--format", "listing", "out.data" }
                                     << "out.data";
        QTest::newRow("on standard output") << QStringList { "--report", "pages.ui", "--format", "listing", "-" } << "-";
        QTest::newRow("one page of a report") << QStringList { "--report", "pages.ui", "--only-page", "2", "two.txt" }
                                              << "two.txt";
        QTest::newRow("in a batch") << QStringList { "--report", "pages.ui", "BATCH" } << "batch.txt";
    }
    // Runs the same arguments through two programs: the one with the listing format has to write
    // it, the plain tool has to fail.
    void aRegisteredFormatIsTheTools()
    {
        QFETCH(QStringList, call);
        QFETCH(QString, written);
        const QString listing = QStringLiteral(SKEWLINE_RENDER_LISTING);
        QTemporaryDir dir;
        WritePagesLayout(dir.path());
        const bool batch = call.last() == "BATCH";
        // In the batch row the marker BATCH is cut off and the real file name put in its place, so
        // the job line is built from the same options as a separate call.
        const QByteArray jobs = batch ? JobLine(QStringList(call.mid(0, call.size() - 1)) << written) + "\n" : QByteArray();
        const QStringList args = batch ? QStringList { "--batch", "-" } : call;
        const TRun run = Render(args, jobs, {}, dir.path(), listing);
        QVERIFY2(run.ExitCode == 0, (run.Err + run.Out).constData());
        const QByteArray all = "Page 1\n1\nPage 2\n2\nPage 3\n3\n";
        // The listing numbers the pages it is given. With --only-page 2 it gets one page, so the
        // heading reads "Page 1" while the record on it is 2.
        const QByteArray expected = call.contains("--only-page") ? QByteArray("Page 1\n2\n") : all;
        QCOMPARE(written == "-" ? run.Out : Contents(dir.filePath(written)), expected);
        if (batch)
            QCOMPARE(ResultLines(run.Out).value(0).value("pages").toInt(), 3);

        // In a batch the failure is reported as a result on standard output, so there the error is
        // looked for as well as the exit code.
        const TRun plain = Render(args, jobs, {}, dir.path());
        QVERIFY2(plain.ExitCode != 0, "the tool without the format does not write it");
        QVERIFY(!batch || plain.Out.contains("\"error\""));
    }

    // The help has to list the format with its extensions, and the usage line has to offer its
    // first extension after the built-in ones. The plain tool's help must not mention it.
    void aRegisteredFormatIsInTheHelp()
    {
        const TRun help = Render({ "--help" }, {}, {}, {}, QStringLiteral(SKEWLINE_RENDER_LISTING));
        QCOMPARE(help.ExitCode, 0);
        QVERIFY2(help.Out.contains("\n  listing   Text listing (.txt, .lst): a page or a report\n"), help.Out.constData());
        // After the built-in formats, whichever they are.
        QVERIFY2(QString::fromUtf8(help.Out).contains(QRegularExpression(
                     QStringLiteral("--page \\[options\\] OUTPUT\\.pdf\\|OUTPUT\\.png\\|OUTPUT\\.svg\\|OUTPUT\\.qrp(\\|OUTPUT\\.[a-z]+)*\\|OUTPUT\\.txt\n"))),
            help.Out.constData());
        QVERIFY(!Render({ "--help" }).Out.contains("listing"));
        // A label is a drawing, which the listing does not take; the message names the formats that do.
        const TRun label = Render({ "--caption", "A", "a.txt" }, {}, {}, FDir.path(), QStringLiteral(SKEWLINE_RENDER_LISTING));
        QCOMPARE(label.ExitCode, 2);
        QVERIFY2(label.Err.contains("a label is written as png or svg, not listing"), label.Err.constData());
    }

    // A PDF on standard output goes out as it is made: no temporary file holds it first (a
    // temporary folder that cannot be made does not stop it), and it is the whole document.
    void pdfOnStandardOutputStreams()
    {
        QTemporaryDir dir;
        WritePagesLayout(dir.path());
        // Fifty records give fifty pages, as the layout puts one on each. The query is passed in
        // the arguments and not in XML, so its "<" is written as it is.
        const QStringList call { "--report", "pages.ui", "--query",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) SELECT i FROM n", "-" };
        const TRun run = Render(call, {}, { "TMPDIR=" + dir.filePath("no-such-folder") }, dir.path());
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QVERIFY(run.Out.startsWith("%PDF-"));
        // A PDF ends with the marker %%EOF, so a stream cut off early would miss it. Trimming
        // removes the line end that may follow.
        QVERIFY(run.Out.trimmed().endsWith("%%EOF"));
        QVERIFY(WriteText(dir.filePath("streamed.pdf"), run.Out));
        // mid(0, 4) keeps the report and the query and drops the "-", so the same report goes to a
        // file. The two are compared by their text and not by their bytes, because the dates are
        // not pinned here.
        QCOMPARE(Render(QStringList(call.mid(0, 4)) << "file.pdf", {}, {}, dir.path()).ExitCode, 0);
        if (Tool("pdftotext")) {
            const auto text = [&](const QString& name) {
                QProcess extract;
                extract.start("pdftotext", { dir.filePath(name), "-" });
                extract.waitForFinished(30000);
                return extract.readAllStandardOutput();
            };
            QCOMPARE(text("streamed.pdf"), text("file.pdf"));
            QVERIFY(text("streamed.pdf").contains("50"));
        }
    }

    // Control characters from a caption, a batch line or a data value make a well-formed SVG: each
    // is drawn as a box, in the SVG as on a PNG or PDF page, and the title holds the same.
    void svgIsWellFormedWhateverItsTextsHold_data()
    {
        QTest::addColumn<QString>("job"); // a batch line, OUTPUT where its output goes
        QTest::addColumn<QString>("shown"); // the text a page shows
        QTest::newRow("a caption") << R"({"caption":"a\u0001b\u001fc\u000bd","output":"OUTPUT"})" << "a□b□c□d";
        QTest::newRow("a caption on a page") << R"({"caption":"a\u0001b\u001fc","page":true,"output":"OUTPUT"})" << "a□b□c";
        QTest::newRow("a caption wrapped")
            << R"({"caption":"a\u0001b\u001bc","wrap":300,"output":"OUTPUT"})" << "a□b□c";
        // The control characters come from SQLite's char(), so they reach the report as data and
        // not through the JSON escapes. One record gives one page, so the output keeps its plain
        // name.
        QTest::newRow("a data value")
            << R"({"report":"pages.ui","query":"SELECT 'v' || char(1) || 'w' || char(27) || 'x' || char(12) || 'y' AS i","output":"OUTPUT"})"
            << "v□w□x□y";
        QTest::newRow("a noncharacter") << R"({"caption":"a\uffffb","output":"OUTPUT"})" << "a\uFFFDb";
    }
    // Draws the same text to each format that can hold it, then checks that the SVG parses and
    // shows the boxes, and that the PNG looks like one whose boxes were typed in.
    void svgIsWellFormedWhateverItsTextsHold()
    {
        QFETCH(QString, job);
        QFETCH(QString, shown);
        if (!Tool("xmllint"))
            QSKIP("xmllint is not installed (Debian package libxml2-utils)");
        QTemporaryDir dir;
        WritePagesLayout(dir.path());
        // A page or a report prints to a PDF as well; a label alone draws to PNG and SVG only.
        const bool paged = job.contains("\"page\"") || job.contains("\"report\"");
        QByteArray jobs;
        for (const char* output : { "out.svg", "out.png", "out.pdf" })
            if (paged || !QByteArray(output).endsWith(".pdf"))
                jobs += QString(job).replace("OUTPUT", output).toUtf8() + "\n";
        // The same text with the boxes typed in, as a page shows it.
        const QString typed = QString(job).replace(QRegularExpression(R"(\\u00(0[1-9a-f]|1[0-9a-f]))"), "□");
        if (typed != job)
            jobs += QString(typed).replace("OUTPUT", "typed.png").toUtf8() + "\n";
        const TRun run = Render({ "--batch", "-" }, jobs, {}, dir.path());
        QVERIFY2(run.ExitCode == 0, run.Out.constData());
        QProcess xmllint;
        xmllint.start("xmllint", { "--noout", dir.filePath("out.svg") });
        QVERIFY(xmllint.waitForFinished(30000));
        QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
        const QString svg = QString::fromUtf8(Contents(dir.filePath("out.svg")));
        QVERIFY2(svg.contains(shown), qPrintable(svg.left(2000)));
        // A label's drawing is titled with its caption.
        if (!paged)
            QVERIFY2(svg.contains("<title>" + shown + "</title>"), qPrintable(svg.left(400)));
        // Equal images mean that a control character is drawn just as the box character is, with
        // the same shape and the same width, so the text after it does not shift.
        if (typed != job)
            QCOMPARE(QImage(dir.filePath("out.png")), QImage(dir.filePath("typed.png")));
        if (paged && Tool("pdftotext")) {
            QProcess text;
            text.start("pdftotext", { dir.filePath("out.pdf"), "-" });
            QVERIFY(text.waitForFinished(30000));
            // The text as it reads, whatever lines the extraction breaks it into.
            const QString pdf = QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression("\\s"));
            QVERIFY2(pdf.contains(shown), qPrintable(pdf));
        }
    }
};

// The tests create widgets, so the application object this macro sets up has to exist before they
// run. The class is declared in a source file, which is why its generated moc code is included at
// the end.
QTEST_MAIN(tst_Render)
#include "tst_render.moc"
