// Saving never destroys a good file: saved pages, a PDF and a PNG written over a good file on a
// real, full file system (a small tmpfs mounted for the test) fail with the reason, leave the good
// file as it was and leave nothing else behind.

#include "../support/Pages.h"
#include <Skewline/Skewline.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/PageFile.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Platform;

namespace {

// An unreadable file and an empty one both come back as an empty array, so a test that compares
// contents must first know that what it expects is not empty.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper only: the running test is marked as failed, but
// its next line still runs.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A POSIX access list as the system stores it: user::, user:nobody:, group::, mask::, other::
// with the permissions given.
QByteArray AccessList(int user, int nobody, int group, int mask, int other)
{
    QByteArray list;
    // An entry is two 32-bit words: the tag in the low half of the first with the permissions in
    // its high half, then the id. For tag 2, permissions 6 and id 65534 the words are 0x00060002
    // and 0x0000fffe.
    const auto add = [&](quint16 tag, quint16 permissions, quint32 id) {
        for (const quint32 part : { quint32(tag) | quint32(permissions) << 16, id })
            list.append(reinterpret_cast<const char*>(&part), 4);
    };
    const quint32 version = 2;
    list.append(reinterpret_cast<const char*>(&version), 4);
    // The system takes the entries in this order only, and wants a mask as soon as a user is
    // named. Only the named user has an id of its own; the others carry 0xffffffff, which means
    // none.
    add(0x01, quint16(user), 0xffffffff);
    add(0x02, quint16(nobody), 65534);
    add(0x04, quint16(group), 0xffffffff);
    add(0x10, quint16(mask), 0xffffffff);
    add(0x20, quint16(other), 0xffffffff);
    return list;
}

// Empty when the attribute cannot be read, which includes a file that has no list beyond its mode;
// the default list test relies on that. The buffer is ample: five entries take 4 + 5 * 8 = 44
// bytes.
QByteArray AccessListOf(const QString& path, const char* name = "system.posix_acl_access")
{
    QByteArray list(1024, Qt::Uninitialized);
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, list.data(), size_t(list.size()));
    return size < 0 ? QByteArray() : list.left(size);
}

// Takes up every byte left on the file system.
void Fill(const QString& path)
{
    // Without a buffer each block goes straight to the file system, so the write that finds no
    // room reports it at once and ends the loop below.
    QFile filler(path);
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) { }
}

// What a writer in a child process does: "write" the target and print why it failed, if it did;
// or "hold" a temporary file for it, print its name, and keep it until its input ends.
int ChildWriter(const QString& what, const QString& path)
{
    QTextStream out(stdout);
    try {
        if (what == "write") {
            // The callback reports success only if the device took all 9 bytes of the text.
            WriteFileSafely(path, [](QIODevice& device) { return device.write("new bytes") == 9; });
        } else {
            TSafeTarget target(path);
            // The flush in endl matters: the parent waits for this line before it goes on, and by
            // then the temporary file exists.
            out << target.Path() << Qt::endl;
            QFile input;
            input.open(stdin, QIODevice::ReadOnly);
            // Blocks until the parent closes the channel or this process is killed. In the first
            // case the target goes out of scope and gives up its temporary file; in the second no
            // destructor runs.
            input.readAll();
        }
    } catch (const EWriteError& error) {
        out << error.what() << Qt::endl;
    }
    // Zero after a refused write too: the exit code says that the child ran, and the printed text
    // says how the write went.
    return 0;
}

// The job is two strings, what to do and the path, in that order. They travel as variables because
// main() looks at those before it starts any test.
QProcessEnvironment ChildEnvironment(const QStringList& job)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TST_SAFEFILE_DO", job.at(0));
    environment.insert("TST_SAFEFILE_PATH", job.at(1));
    return environment;
}

// Keeps two kinds of failure apart: a child that could not run gives its reason in Why, while a
// child that ran and was refused gives the writer's words in Message, which is empty if the write
// succeeded.
struct TChild {
    bool Ran = false;
    QString Why; // when it could not run
    QString Message; // what it printed
};

// The child writer run as the user nobody, which root can become.
TChild RunAsNobody(const QStringList& job)
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        return { false, "setpriv is not installed", {} };
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(job));
    // Starts this same test program under the other user and group. Root's supplementary groups
    // are dropped as well, since they could still grant the access that the test wants refused.
    child.start(setpriv, { "--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath() });
    // Also taken when that user may not reach or execute the test program, for instance in a
    // closed build folder. The caller then skips instead of failing.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return { false, "the user nobody could not run the test: " + QString::fromLocal8Bit(child.readAllStandardError()), {} };
    // Trimmed, so that the line end after the message does not spoil an exact comparison.
    return { true, {}, QString::fromUtf8(child.readAllStandardOutput()).trimmed() };
}

} // namespace

// The small file system is mounted once inside FDir and shared by the rows that fill it; cleanup()
// empties it after every row, and it is unmounted before FDir is destroyed and removes its
// folders. The other tests use FDir itself or a folder of their own.
class tst_SafeFile : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FMount;
    bool FMounted = false;

    // The saving that is tried on the full disk, by name: what it writes and how it fails.
    QString Save(const QString& kind, const QString& path)
    {
        // Gives an empty string when the save succeeds and the exception's text when it fails, so
        // a test can compare the reason directly. The kinds also serve as file extensions in
        // several tests.
        TQuickRep report;
        auto* label = new TSkewline(HeaderBand(report, 300));
        label->SetCaption("A page that does not fit");
        try {
            if (kind == "pages") {
                // The pages are prepared before the call is made, so nothing of the target has
                // been touched while the report is laid out.
                WritePageFile(path, { "Full", report.PageSize(), report.PreparePages() });
            } else if (kind == "pdf") {
                PrintToPdf(report, path, 300);
            } else {
                // A plain white picture of a Letter page at 96 ppi, without the report; the
                // encoder writes into the device it is handed and passes its own success or
                // failure back.
                QImage image(816, 1056, QImage::Format_RGB32);
                image.fill(Qt::white);
                WriteFileSafely(path, [&](QIODevice& device) { return QImageWriter(&device, "png").write(image); });
            }
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        FMount = FDir.filePath("full");
        QVERIFY(QDir().mkpath(FMount));
        QProcess mount;
        mount.start("mount", { "-t", "tmpfs", "-o", "size=256k", "tmpfs", FMount });
        // Not a check: without the right to mount, only the test that fills the disk is skipped.
        // The exit code is looked at only once mount is known to have ended normally.
        FMounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    void cleanupTestCase()
    {
        // Has to come before FDir goes away, because a folder with a file system mounted on it
        // cannot be removed.
        if (FMounted)
            QProcess::execute("umount", { FMount });
    }
    void cleanup()
    {
        // Takes the filler away too, so that the next row finds room to make its good file. Hidden
        // files are included, so nothing of one row is counted in another.
        for (const QString& name : QDir(FMount).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(FMount).filePath(name));
    }

    void aFullDiskKeepsTheGoodFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("saved pages") << "pages";
        QTest::newRow("PDF") << "pdf";
        QTest::newRow("PNG") << "png";
    }
    void aFullDiskKeepsTheGoodFile()
    {
        if (!FMounted)
            QSKIP("a small tmpfs cannot be mounted here (the test needs root); nothing filled a real disk");
        QFETCH(QString, kind);
        const QString good = QDir(FMount).filePath("good." + kind);
        // A good file made while there was room.
        QCOMPARE(Save(kind, good), QString());
        const QByteArray before = Read(good);
        // Without this, a good file that was never written would equal an unreadable one in the
        // comparison at the end.
        QVERIFY(!before.isEmpty());
        // The file system holds 256 KiB, so at most 64 blocks of 4096 bytes go in before it is
        // full.
        Fill(QDir(FMount).filePath("filler"));

        // The same save as before, now over the good file and with no room left for its bytes.
        const QString message = Save(kind, good);
        QVERIFY2(message.contains(good) && message.contains("No space left on device"), qPrintable(message));
        QCOMPARE(Read(good), before);
        // The listing is sorted by name and shows hidden files, so a temporary file left behind
        // under any name makes it longer.
        QCOMPARE(QDir(FMount).entryList(QDir::Files | QDir::Hidden), QStringList({ "filler", "good." + kind }));
    }

    void anUnwritablePlaceSaysSoBeforeDrawing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("saved pages") << "pages";
        QTest::newRow("PDF") << "pdf";
        QTest::newRow("PNG") << "png";
    }
    void anUnwritablePlaceSaysSoBeforeDrawing()
    {
        QFETCH(QString, kind);
        // Under a file, which is not a folder, and in a folder that does not exist.
        const QString file = FDir.filePath("plain");
        Write(file, "x");
        // In the first path a component is a file, in the second it does not exist; both must be
        // reported with the full path in the same form.
        for (const QString& path : { file + "/out." + kind, FDir.filePath("missing/out." + kind) }) {
            const QString message = Save(kind, path);
            QVERIFY2(message.startsWith("cannot write " + path + ": "), qPrintable(message));
            // Words about a new page would mean that the trouble came up only once the pages were
            // being drawn.
            QVERIFY2(!message.contains("new page"), qPrintable(message));
        }
    }

    void aDeviceIsWrittenNotReplaced()
    {
        // A pipe stands for a device: it takes the bytes and stays what it was.
        const QString fifo = FDir.filePath("pipe");
        QCOMPARE(QProcess::execute("mkfifo", { fifo }), 0);
        QProcess reader;
        // The reader comes first because opening a pipe for writing waits until somebody has it
        // open for reading; without one, the save would hang.
        reader.start("cat", { fifo });
        QVERIFY(reader.waitForStarted());
        QCOMPARE(Save("pages", fifo), QString());
        // cat ends when the writer closes its end, so this also shows that the save let go of the
        // pipe.
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY(reader.readAllStandardOutput().startsWith("QRPAGES"));
        // Renaming a finished file over the path would have turned the pipe into a regular file.
        QVERIFY(!QFileInfo(fifo).isFile());
    }
    // Every row name here has its own branch in the test below. A new row needs one too, since a
    // kind that matches no branch would pass without checking anything.
    void behavesAsAPlainWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link") << "link";
        QTest::newRow("a dangling link") << "dangling";
        QTest::newRow("0640 and its group kept") << "0640";
        QTest::newRow("setgid kept") << "2750";
        QTest::newRow("umask 077: a new file 0600") << "umask";
        QTest::newRow("a read-only target refused") << "read-only";
        QTest::newRow("a PDF aimed at a folder") << "folder";
        QTest::newRow("saved pages printed to a folder") << "folder-print";
        QTest::newRow("a killed write's leftover removed, a live one's kept") << "leftover";
        QTest::newRow("an access list kept") << "acl";
        QTest::newRow("the folder's default list not given to a replaced file") << "default-acl";
    }
    void behavesAsAPlainWrite()
    {
        QFETCH(QString, kind);
        // A fresh folder for each row, so that the listings can name exactly what may be there.
        QTemporaryDir dir;
        const QString target = dir.filePath("out.qrp");
        const QByteArray old = "old bytes";
        if (kind == "link" || kind == "dangling") {
            const QString real = dir.filePath("real/target.qrp");
            QVERIFY(QDir().mkpath(dir.filePath("real")));
            if (kind == "link")
                Write(real, old);
            // Relative, as links mostly are.
            QVERIFY(QFile::link("real/target.qrp", target));
            // The link text is resolved from the folder that holds the link, not from the working
            // folder of the test.
            QCOMPARE(Save("pages", target), QString());
            QVERIFY2(QFileInfo(target).isSymLink(), "the link stays a link");
            QVERIFY2(Read(real).startsWith("QRPAGES"), "the file it names is written");
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "out.qrp" });
            // The second folder is listed as well, since a temporary file could have been made
            // beside the link or beside the file it names.
            QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList { "target.qrp" });
        } else if (kind == "0640" || kind == "2750") {
            const mode_t mode = kind == "0640" ? 0640 : 02750;
            Write(target, old);
            // Another group of the user's where there is one; root may give any.
            const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
            // The group is set before the mode because a change of group may clear the setgid bit,
            // which would undo 02750. The owner stays, as -1 asks.
            QCOMPARE(::chown(QFile::encodeName(target).constData(), uid_t(-1), group), 0);
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
            QCOMPARE(Save("pages", target), QString());
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            // Cuts off the file type and keeps the permission bits together with setuid, setgid
            // and sticky.
            QCOMPARE(info.st_mode & 07777, mode);
            QCOMPARE(info.st_gid, group);
            QVERIFY(Read(target).startsWith("QRPAGES"));
        } else if (kind == "umask") {
            // The mask belongs to the whole process, so it is put back before anything is checked:
            // a failed check returns at once and would leave later rows with 077.
            const mode_t before = ::umask(077);
            const QString message = Save("pages", target);
            ::umask(before);
            QCOMPARE(message, QString());
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            // 0666 without the bits of 077 leaves 0600.
            QCOMPARE(info.st_mode & 07777, mode_t(0600));
        } else if (kind == "read-only") {
            Write(target, old);
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
            QString message;
            if (::geteuid() != 0) {
                message = Save("pages", target);
            } else {
                // Root may write anything: the write is tried by a user who may not, in a folder
                // anyone may write to, as another user's file there would be.
                QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
                // The open folder makes the row strict: renaming a new file over the target asks
                // for rights on the folder only, so the refusal has to come from the target's own
                // mode.
                const TChild child = RunAsNobody({ "write", target });
                if (!child.Ran)
                    QSKIP(qPrintable("running as root, and no other user to write as: " + child.Why));
                message = child.Message;
            }
            QVERIFY2(message == "cannot write " + target + ": Permission denied", qPrintable(message));
            QCOMPARE(Read(target), old);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "out.qrp" });
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(target));
            const QString message = Save("pdf", target);
            // Either word will do, since the reason may be the library's own or the system's.
            QVERIFY2(message.startsWith("cannot write " + target + ": ")
                    && (message.contains("folder") || message.contains("directory")),
                qPrintable(message));
        } else if (kind == "folder-print") {
            // As the preview prints saved pages to a PDF file.
            QVERIFY(QDir().mkpath(target));
            TQuickRep report;
            new TSkewline(HeaderBand(report, 300));
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
            try {
                PrintPages(report.PreparePages(), report.PageSize(), printer, nullptr);
                QFAIL("a folder was printed to");
            } catch (const EPrintError& error) {
                QCOMPARE(QString(error.what()), "cannot write " + target + ": Is a directory");
            }
        } else if (kind == "acl" || kind == "default-acl") {
            Write(target, old);
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
            // Nobody may write the file, the group only read it.
            const QByteArray list = AccessList(6, 6, 4, 6, 4);
            // The access list goes on the file, the default list on its folder, from which files
            // made there later inherit. The target is older than that list and has none.
            const QByteArray where = QFile::encodeName(kind == "acl" ? target : dir.path());
            const char* name = kind == "acl" ? "system.posix_acl_access" : "system.posix_acl_default";
            if (::setxattr(where.constData(), name, list.constData(), size_t(list.size()), 0) != 0)
                QSKIP(qPrintable(QString("this file system keeps no access lists: ") + std::strerror(errno)));
            struct stat before {}, after {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
            QCOMPARE(Save("pages", target), QString());
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
            QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
            // A temporary file made in the folder would pick up the default list, and the replaced
            // file must not end up with it.
            QCOMPARE(AccessListOf(target), kind == "acl" ? list : QByteArray());
            QVERIFY(Read(target).startsWith("QRPAGES"));
        } else if (kind == "leftover") {
            // One writer killed while it held its temporary file, one alive and holding it still.
            QProcess killed, live;
            for (QProcess* writer : { &killed, &live }) {
                writer->setProgram(QCoreApplication::applicationFilePath());
                writer->setProcessEnvironment(ChildEnvironment({ "hold", target }));
                writer->start();
                // Once the name has arrived, the temporary file is there; killing the writer
                // earlier might leave nothing to find.
                QVERIFY(writer->waitForReadyRead(10000));
            }
            const QString killedTemporary = QString::fromUtf8(killed.readAllStandardOutput()).trimmed();
            const QString liveTemporary = QString::fromUtf8(live.readAllStandardOutput()).trimmed();
            QVERIFY(QFile::exists(killedTemporary) && QFile::exists(liveTemporary));
            ::kill(pid_t(killed.processId()), SIGKILL);
            // Waits until the process is really gone, so that the next save cannot take it for a
            // live one.
            QVERIFY(killed.waitForFinished(10000));
            QVERIFY2(QFile::exists(killedTemporary), "a killed writer leaves its temporary file");
            QCOMPARE(Save("pages", target), QString());
            QVERIFY2(!QFile::exists(killedTemporary), "the next write removes it");
            QVERIFY2(QFile::exists(liveTemporary), "a live writer's temporary file stays");
            // Ends the input the child is reading, which lets it leave normally with exit code 0.
            live.closeWriteChannel();
            QVERIFY(live.waitForFinished(10000));
            QCOMPARE(live.exitCode(), 0);
            QVERIFY(Read(target).startsWith("QRPAGES"));
        }
    }
};

// The variable is looked at before anything else: a child that went on from here would run the
// whole test program again, and it needs no QApplication for its write.
int main(int argc, char** argv)
{
    // A writer in a process of its own, for the tests above.
    if (qEnvironmentVariableIsSet("TST_SAFEFILE_DO"))
        return ChildWriter(qEnvironmentVariable("TST_SAFEFILE_DO"), qEnvironmentVariable("TST_SAFEFILE_PATH"));
    QApplication app(argc, argv);
    tst_SafeFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safefile.moc"
