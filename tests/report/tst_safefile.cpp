// SPDX-License-Identifier: MIT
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
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Platform;

namespace {

// A file that cannot be opened and an empty file both come back as empty bytes. Callers therefore
// compare with known contents or first check that the result is not empty.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this function alone: a failure here marks the test as failed,
// but the calling test goes on with its next line.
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
    // The result is 44 bytes: a 4-byte version, then five entries of 8 bytes. Each entry packs the
    // tag into the low half of one word and the permissions into the high half, followed by an id.
    // With user 6 the first entry's word is 0x00060001, stored on a little-endian machine as 01 00
    // 06 00.
    QByteArray list;
    const auto add = [&](quint16 tag, quint16 permissions, quint32 id) {
        for (const quint32 part : { quint32(tag) | quint32(permissions) << 16, id })
            list.append(reinterpret_cast<const char*>(&part), 4);
    };
    const quint32 version = 2;
    list.append(reinterpret_cast<const char*>(&version), 4);
    // Entries that name no particular user carry the undefined id 0xffffffff. The system expects
    // the entries in this order, and a mask has to be present as soon as a user is named.
    add(0x01, quint16(user), 0xffffffff);
    // The same id that RunAsNobody switches to.
    add(0x02, quint16(nobody), 65534);
    add(0x04, quint16(group), 0xffffffff);
    add(0x10, quint16(mask), 0xffffffff);
    add(0x20, quint16(other), 0xffffffff);
    return list;
}

// Gives the raw bytes, so that a list can be compared whole with one built by AccessList. A failed
// call gives an empty result, which is also what a file without a list gives, since the attribute
// then does not exist. The 1024 bytes of room are ample for the 44 used here.
QByteArray AccessListOf(const QString& path, const char* name = "system.posix_acl_access")
{
    QByteArray list(1024, Qt::Uninitialized);
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, list.data(), size_t(list.size()));
    return size < 0 ? QByteArray() : list.left(size);
}

// Takes up every byte left on the file system.
void Fill(const QString& path)
{
    QFile filler(path);
    // Unbuffered, so that each block reaches the file system at once and the loop below sees the
    // real result. With a buffer, write could report success for bytes that have no room.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Ends on a short write or on -1, either of which means that no whole block fits any more. The
    // file stays behind and keeps the space taken until cleanup removes it.
    while (filler.write(block) == block.size()) { }
}

// What a writer in a child process does: "write" the target and print why it failed, if it did;
// or "hold" a temporary file for it, print its name, and keep it until its input ends.
int ChildWriter(const QString& what, const QString& path)
{
    QTextStream out(stdout);
    // A refused write is printed rather than turned into an exit code. The child still returns 0,
    // so the parent can tell a write that failed from a child that could not run.
    try {
        if (what == "write") {
            WriteFileSafely(path, [](QIODevice& device) { return device.write("new bytes") == 9; });
        } else {
            // The target lives to the end of this block, so its temporary file is held for as long
            // as the child waits for its input.
            TSafeTarget target(path);
            // The flush matters: the parent waits for this name before it goes on, while the child
            // is about to block on its input.
            out << target.Path() << Qt::endl;
            QFile input;
            input.open(stdin, QIODevice::ReadOnly);
            // Returns at the end of input, which the parent brings about by closing its write
            // channel.
            input.readAll();
        }
    } catch (const EWriteError& error) {
        out << error.what() << Qt::endl;
    }
    return 0;
}

// The job is a pair: what to do, then the path. They travel in two variables that main looks at
// first, added to the inherited environment so that the child still finds its libraries and
// settings.
QProcessEnvironment ChildEnvironment(const QStringList& job)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TST_SAFEFILE_DO", job.at(0));
    environment.insert("TST_SAFEFILE_PATH", job.at(1));
    return environment;
}

// Filled by position, so the order of the fields matters. When Ran is true, an empty Message means
// that the write went through, and any other text is the reason it failed.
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
    // Clearing the supplementary groups matters as much as changing the ids: a group kept from
    // root could still give access to the file and spoil the test.
    child.start(setpriv, { "--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath() });
    // Exit code 0 is required because ChildWriter returns 0 even for a refused write. Anything
    // else means that the child never got as far as trying, for instance because nobody may not
    // execute the test binary.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return { false, "the user nobody could not run the test: " + QString::fromLocal8Bit(child.readAllStandardError()), {} };
    // Trimmed of the line end, so the message can be compared exactly.
    return { true, {}, QString::fromUtf8(child.readAllStandardOutput()).trimmed() };
}

} // namespace

// Qt Test calls initTestCase once before the tests, cleanup after every row of every test, and
// cleanupTestCase at the end. A slot ending in _data supplies the rows for the test of the same
// name, which reads them with QFETCH. The small file system is shared by the rows of the full-disk
// test; the other tests work in FDir or in a temporary folder of their own.
class tst_SafeFile : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Lies inside FDir, so it has to be unmounted before FDir removes its tree.
    QString FMount;
    bool FMounted = false;

    // The saving that is tried on the full disk, by name: what it writes and how it fails.
    QString Save(const QString& kind, const QString& path)
    {
        // The result is the text of the exception, or an empty string when the saving succeeded.
        // Tests therefore compare with QString() to demand success and look into the text to check
        // a refusal.
        TQuickRep report;
        auto* label = new TSkewline(HeaderBand(report, 300));
        label->SetCaption("A page that does not fit");
        try {
            if (kind == "pages") {
                WritePageFile(path, { "Full", report.PageSize(), report.PreparePages() });
            } else if (kind == "pdf") {
                PrintToPdf(report, path, 300);
            } else {
                QImage image(816, 1056, QImage::Format_RGB32);
                image.fill(Qt::white);
                // The callback's result is how a failure reaches WriteFileSafely: the image writer
                // returns false when it cannot write the picture.
                WriteFileSafely(path, [&](QIODevice& device) { return QImageWriter(&device, "png").write(image); });
            }
        } catch (const std::exception& error) {
            // Caught by the common base, because the kinds fail with different types: the tests
            // here meet both EWriteError and EPrintError.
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
        // A mount that fails is not a failed test. Without root the flag stays false, and the
        // full-disk test skips itself while the rest still run.
        FMounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    void cleanupTestCase()
    {
        if (FMounted)
            QProcess::execute("umount", { FMount });
    }
    // Runs after each row and empties the small file system, the filler included. Otherwise the
    // PDF row would start on the disk that the saved pages row had filled, and could not make its
    // good file. Without a mount the folder is simply empty.
    void cleanup()
    {
        for (const QString& name : QDir(FMount).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(FMount).filePath(name));
    }

    // The kind serves twice: it picks the branch in Save and ends the file name, as in "good.pdf".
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
        // Has to be read before the disk is filled and must not be empty. Read gives empty bytes
        // for a missing file too, so comparing empty with empty would pass even if the good file
        // were lost.
        const QByteArray before = Read(good);
        QVERIFY(!before.isEmpty());
        Fill(QDir(FMount).filePath("filler"));

        // The second saving aims at the same path, now with no room for a new copy beside the old
        // one.
        const QString message = Save(kind, good);
        // The reason has to name the file the user asked for, not a temporary one, and carry the
        // system's own text for a full disk.
        QVERIFY2(message.contains(good) && message.contains("No space left on device"), qPrintable(message));
        QCOMPARE(Read(good), before);
        // Hidden files are listed so that a temporary file left behind would show up. The listing
        // is sorted by name, which puts "filler" before "good.".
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
        // Both paths fail for root as well, since no permission is involved: one has a plain file
        // where a folder is needed, the other a folder that is not there. The test therefore needs
        // no skip.
        for (const QString& path : { file + "/out." + kind, FDir.filePath("missing/out." + kind) }) {
            const QString message = Save(kind, path);
            QVERIFY2(message.startsWith("cannot write " + path + ": "), qPrintable(message));
            QVERIFY2(!message.contains("new page"), qPrintable(message));
        }
    }

    void aDeviceIsWrittenNotReplaced()
    {
        // A pipe stands for a device: it takes the bytes and stays what it was.
        const QString fifo = FDir.filePath("pipe");
        QCOMPARE(QProcess::execute("mkfifo", { fifo }), 0);
        QProcess reader;
        reader.start("cat", { fifo });
        // The reader has to be under way before the saving, because opening a pipe for writing
        // normally waits until someone opens it for reading.
        QVERIFY(reader.waitForStarted());
        QCOMPARE(Save("pages", fifo), QString());
        // cat ends when the writing side is closed. Had the pipe been replaced by a new file, cat
        // would still be waiting on the old pipe and this would time out.
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY(reader.readAllStandardOutput().startsWith("QRPAGES"));
        QVERIFY(!QFileInfo(fifo).isFile());
    }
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
        QTemporaryDir dir;
        const QString target = dir.filePath("out.qrp");
        const QByteArray old = "old bytes";
        if (kind == "link" || kind == "dangling") {
            // The real file lies in a folder of its own, so the two listings below show separately
            // that nothing is left beside the link or beside the file. In the dangling row the
            // file does not exist yet, and the saving has to create it through the link.
            const QString real = dir.filePath("real/target.qrp");
            QVERIFY(QDir().mkpath(dir.filePath("real")));
            if (kind == "link")
                Write(real, old);
            // Relative, as links mostly are.
            QVERIFY(QFile::link("real/target.qrp", target));
            QCOMPARE(Save("pages", target), QString());
            QVERIFY2(QFileInfo(target).isSymLink(), "the link stays a link");
            QVERIFY2(Read(real).startsWith("QRPAGES"), "the file it names is written");
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "out.qrp" });
            QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList { "target.qrp" });
        } else if (kind == "0640" || kind == "2750") {
            const mode_t mode = kind == "0640" ? 0640 : 02750;
            Write(target, old);
            // Another group of the user's where there is one; root may give any.
            const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
            // An owner of -1 leaves the owner as it is and changes just the group.
            QCOMPARE(::chown(QFile::encodeName(target).constData(), uid_t(-1), group), 0);
            // Must follow the chown: Linux clears the setgid bit when the group of an executable
            // file changes, and 02750 is executable, so the other order would lose the bit before
            // the test began.
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
            QCOMPARE(Save("pages", target), QString());
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            // The mask 07777 drops the file type but keeps setgid along with the permissions, so
            // 02750 is compared in full.
            QCOMPARE(info.st_mode & 07777, mode);
            QCOMPARE(info.st_gid, group);
            QVERIFY(Read(target).startsWith("QRPAGES"));
        } else if (kind == "umask") {
            // The umask belongs to the whole process. It is put back before anything is checked,
            // because a failing QCOMPARE returns at once and would leave 077 in force for later
            // tests.
            const mode_t before = ::umask(077);
            const QString message = Save("pages", target);
            ::umask(before);
            QCOMPARE(message, QString());
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            // A plain new file is asked for with 0666; without the bits of 077 that leaves 0600. A
            // temporary file's own mode must not show through, nor the umask be passed over.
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
                const TChild child = RunAsNobody({ "write", target });
                if (!child.Ran)
                    QSKIP(qPrintable("running as root, and no other user to write as: " + child.Why));
                message = child.Message;
            }
            // Compared whole: an empty message would mean that the write went through, and the
            // path must be the target's.
            QVERIFY2(message == "cannot write " + target + ": Permission denied", qPrintable(message));
            QCOMPARE(Read(target), old);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "out.qrp" });
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(target));
            const QString message = Save("pdf", target);
            // Either word is accepted, since the wording of the reason may come from the program
            // or from the system.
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
                // Goes through a QPrinter set up by the caller instead of PrintToPdf, so the
                // folder has to be noticed from the printer's output file name. Reaching the next
                // line means that nothing was thrown.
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
            // The same list goes on the file itself in one row and on its folder in the other. A
            // folder's default list is handed to files newly created in it, so a replacement made
            // there would pick it up although the old file had none.
            const QByteArray where = QFile::encodeName(kind == "acl" ? target : dir.path());
            const char* name = kind == "acl" ? "system.posix_acl_access" : "system.posix_acl_default";
            if (::setxattr(where.constData(), name, list.constData(), size_t(list.size()), 0) != 0)
                QSKIP(qPrintable(QString("this file system keeps no access lists: ") + std::strerror(errno)));
            struct stat before {}, after {};
            // Taken after the list is set, because an access list changes the mode: the group bits
            // then show the mask. In the acl row 0644 has become 0664 by now, and that is what the
            // saving has to keep.
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
            QCOMPARE(Save("pages", target), QString());
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
            QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
            // Byte for byte the same list in the acl row. In the default-acl row the result must
            // be empty, meaning that the file has no list of its own.
            QCOMPARE(AccessListOf(target), kind == "acl" ? list : QByteArray());
            QVERIFY(Read(target).startsWith("QRPAGES"));
        } else if (kind == "leftover") {
            // One writer killed while it held its temporary file, one alive and holding it still.
            QProcess killed, live;
            // Waiting for the first output makes sure that both temporary files exist before the
            // test goes on, as a child prints the name after making the file.
            for (QProcess* writer : { &killed, &live }) {
                writer->setProgram(QCoreApplication::applicationFilePath());
                writer->setProcessEnvironment(ChildEnvironment({ "hold", target }));
                writer->start();
                QVERIFY(writer->waitForReadyRead(10000));
            }
            const QString killedTemporary = QString::fromUtf8(killed.readAllStandardOutput()).trimmed();
            const QString liveTemporary = QString::fromUtf8(live.readAllStandardOutput()).trimmed();
            QVERIFY(QFile::exists(killedTemporary) && QFile::exists(liveTemporary));
            ::kill(pid_t(killed.processId()), SIGKILL);
            // The process has to be gone before the next saving. Its hold on the temporary file
            // ends with it, and that is what sets this file apart from the live writer's.
            QVERIFY(killed.waitForFinished(10000));
            QVERIFY2(QFile::exists(killedTemporary), "a killed writer leaves its temporary file");
            QCOMPARE(Save("pages", target), QString());
            QVERIFY2(!QFile::exists(killedTemporary), "the next write removes it");
            QVERIFY2(QFile::exists(liveTemporary), "a live writer's temporary file stays");
            // Ends the live child's input, so its readAll returns and it leaves in the ordinary
            // way with code 0. The last check shows that its leaving did not disturb the file
            // saved meanwhile.
            live.closeWriteChannel();
            QVERIFY(live.waitForFinished(10000));
            QCOMPARE(live.exitCode(), 0);
            QVERIFY(Read(target).startsWith("QRPAGES"));
        }
    }

    // A write's sweep of leftovers removes a temporary file of this program's, killed before it
    // was put in place, and nothing else: every look-alike of a user's stays as it was.
    void sweepRemovesOnlyItsOwnLeftovers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, folder, link (to a marked file beside it)
        QTest::addColumn<QString>("mark"); // the partial-file attribute's value, if any
        QTest::addColumn<bool>("removed");
        // The form swept for: a dot, the target's name, a dot, a tag of eight letters or digits,
        // and the ending. The rows below change one thing at a time, such as a hyphen in the tag
        // or a ninth character.
        const QString ours = ".report.pdf.AbCd1234.skewline-partial";
        QTest::newRow("a backup of the report") << "report.pdf" << ".report.pdf.backup" << "file" << "" << false;
        QTest::newRow("a sample beside an output named env") << "env" << ".env.sample" << "file" << "" << false;
        QTest::newRow("six letters, the old temporary name") << "report.pdf" << ".report.pdf.AbCdEf" << "file" << "" << false;
        QTest::newRow("our name, no mark") << "report.pdf" << ours << "file" << "" << false;
        QTest::newRow("our name, marked for another file") << "report.pdf" << ours << "file" << "other.pdf" << false;
        QTest::newRow("our name and mark, a folder") << "report.pdf" << ours << "folder" << "report.pdf" << false;
        QTest::newRow("our name, a link to a marked file") << "report.pdf" << ours << "link" << "report.pdf" << false;
        QTest::newRow("marked, a tag of other characters")
            << "report.pdf" << ".report.pdf.AbCd-234.skewline-partial" << "file" << "report.pdf" << false;
        QTest::newRow("marked, a longer tag")
            << "report.pdf" << ".report.pdf.AbCd12345.skewline-partial" << "file" << "report.pdf" << false;
        // The one row where the file goes: name and mark both fit, and no process holds it.
        QTest::newRow("a killed writer's: our name and mark, no lock") << "report.pdf" << ours << "file" << "report.pdf" << true;
    }
    void sweepRemovesOnlyItsOwnLeftovers()
    {
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, mark);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Where the bytes and the mark go. In the link row that is the file beside it, so a sweep
        // that followed the link would find a fitting mark and wrongly take the entry for its own.
        const QString marked = kind == "link" ? dir.filePath("kept-file") : path;
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else
            Write(marked, "keep");
        if (kind == "link")
            QVERIFY(QFile::link("kept-file", path));
        if (!mark.isEmpty()) {
            const QByteArray value = mark.toUtf8();
            // Without extended attributes the marked rows would prove nothing, so they are
            // skipped. Rows with an empty mark never get here and run on any file system.
            if (::setxattr(QFile::encodeName(marked).constData(), "user.skewline.partial", value.constData(),
                    size_t(value.size()), 0)
                != 0)
                QSKIP(qPrintable(QString("this file system keeps no extended attributes: ") + std::strerror(errno)));
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        WriteFileSafely(dir.filePath(target), [](QIODevice& out) { return out.write("new") == 3; });
        QCOMPARE(Read(dir.filePath(target)), QByteArray("new"));
        // The expected listing is the old one plus the target, less the leftover where it should
        // go. In the last row the leftover alone becomes leftover and report.pdf, then report.pdf
        // alone.
        QStringList after = before;
        after.append(target);
        if (removed)
            after.removeOne(name);
        after.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), after);
        // For the link row this reads through the link, so it shows that both the link and the
        // file it names are intact.
        if (!removed && kind != "folder")
            QCOMPARE(Read(path), QByteArray("keep"));
        // A finished file never looks like a leftover, whatever its name.
        QCOMPARE(::getxattr(QFile::encodeName(dir.filePath(target)).constData(), "user.skewline.partial", nullptr, 0),
            ssize_t(-1));
    }

    // A write confined to a folder stays in it: no name, link or linked folder leads it out, and
    // it sweeps no folder outside.
    void confinedWritesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written"); // where it lands inside, relative; empty when refused
        QTest::addColumn<QString>("message");
        QTest::newRow("a file") << "a.png" << "a.png" << "";
        QTest::newRow("a file in a folder") << "sub/a.png" << "sub/a.png" << "";
        // A linked folder on the way is allowed as long as it ends up inside: inner leads to sub,
        // so the file lands in sub. A link as the last part of the name is refused, even when it
        // points inside, as the sub-link.png row shows.
        QTest::newRow("through a link to a folder inside") << "inner/a.png" << "sub/a.png" << "";
        QTest::newRow("up and out") << "../outside/a.png" << "" << "is outside the folder";
        // From out into sub, back to out, up to the folder above it, then into outside: the name
        // starts inside and still leaves.
        QTest::newRow("down, then up and out") << "sub/../../outside/a.png" << "" << "is outside the folder";
        // The real path is not known until the test has made its temporary folder, so OUTSIDE is
        // replaced there.
        QTest::newRow("an absolute name") << "OUTSIDE/a.png" << "" << "is outside the folder";
        QTest::newRow("a link to a file outside") << "victim.png" << "" << "is a symbolic link";
        QTest::newRow("a dangling link to outside") << "dangling.png" << "" << "is a symbolic link";
        QTest::newRow("a link to a file inside") << "sub-link.png" << "" << "is a symbolic link";
        QTest::newRow("through a link to a folder outside") << "away/a.png" << "" << "leads outside the folder";
        // An unconfined write sends its bytes into a pipe; a confined one refuses it. Nothing
        // reads this pipe, so a write that opened it in the ordinary way would hang.
        QTest::newRow("a pipe") << "pipe" << "" << "not a regular file";
        QTest::newRow("a missing folder") << "none/a.png" << "" << "does not exist";
    }
    void confinedWritesStayInTheirFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The two folders are siblings, so that "../outside" leads from one to the other.
        const QString root = dir.filePath("out"), outside = dir.filePath("outside");
        QVERIFY(QDir().mkpath(root + "/sub") && QDir().mkpath(outside));
        Write(outside + "/victim.png", "victim");
        Write(root + "/sub/b.png", "inside");
        QVERIFY(QFile::link("../outside/victim.png", root + "/victim.png"));
        QVERIFY(QFile::link("../outside/new.png", root + "/dangling.png"));
        QVERIFY(QFile::link("sub/b.png", root + "/sub-link.png"));
        QVERIFY(QFile::link("sub", root + "/inner"));
        QVERIFY(QFile::link("../outside", root + "/away"));
        QCOMPARE(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0644), 0);
        // A killed writer's leftover outside, which a write there would sweep.
        const QString leftover = outside + "/.a.png.AbCd1234.skewline-partial";
        Write(leftover, "leftover");
        // False where the file system keeps no such attributes. An unmarked file is not swept
        // anyway, so its survival would show nothing and is not checked below, while the rest of
        // the test still counts.
        const bool marks = ::setxattr(QFile::encodeName(leftover).constData(), "user.skewline.partial", "a.png", 5, 0) == 0;
        const auto listing = [&](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        // Taken once everything outside is in place, so any file added or removed there by the
        // write shows as a difference.
        const QStringList outsideBefore = listing(outside);
        const TConfinedFolder folder(root);
        QString error;
        try {
            WriteFileSafely(folder, QString(name).replace("OUTSIDE", outside), [](QIODevice& out) { return out.write("new") == 3; });
        } catch (const EWriteError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        // An empty "written" means that the row expects a refusal with the given reason. Otherwise
        // the bytes must be found at that place, which for a linked folder differs from the name
        // asked for.
        if (written.isEmpty()) {
            QVERIFY2(error.startsWith("cannot write ") && error.contains(message), qPrintable(error));
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(Read(root + "/" + written), QByteArray("new"));
        }
        QCOMPARE(listing(outside), outsideBefore);
        QCOMPARE(Read(outside + "/victim.png"), QByteArray("victim"));
        QCOMPARE(Read(root + "/sub/b.png"), QByteArray("inside"));
        QVERIFY2(QFileInfo(root + "/victim.png").isSymLink() && QFileInfo(root + "/sub-link.png").isSymLink(),
            "links stay links");
        if (marks)
            QVERIFY2(QFile::exists(leftover), "no folder outside is swept");
        // Holds for refused and finished writes alike: no temporary file may remain in the folder
        // or in sub.
        for (const QString& in : { root, root + "/sub" })
            for (const QString& entry : listing(in))
                QVERIFY2(!entry.endsWith(".skewline-partial"), qPrintable(entry));
    }
};

// The test program plays two parts. Started by one of its own tests, it finds the variable set,
// does that one job and leaves before QApplication is made. Without this check first, a child
// would run the whole suite again.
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
