// SPDX-License-Identifier: MIT
#include <Skewline/report/OutputUnit.h>

#include <Skewline/report/SafeFile.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The message travels as UTF-8, which is what toStdString gives.
[[noreturn]] void Fail(const QString& message)
{
    throw EOutputError(message.toStdString());
}

// Adds one finished file to a result that may span several. Three page files of 10, 20 and 30
// bytes leave Files at 3, Bytes at 60, FirstFile at the first and LastFile at the third.
void Counted(TOutputResult& result, const QString& file, qint64 bytes)
{
    if (result.Files++ == 0)
        result.FirstFile = file;
    result.LastFile = file;
    result.Bytes += bytes;
}

// A stream that passes what it is given on as it comes, keeping the first failure: standard
// output, a caller's device, or memory.
class TPassingDevice : public QIODevice {
public:
    // `pass` writes all it is given, or returns false with the reason.
    explicit TPassingDevice(std::function<bool(const char*, qint64, QString&)> pass)
        : FPass(std::move(pass))
    {
        // Opened at once, for writing only. Without a buffer each write reaches writeData
        // directly, so Failure and Written are up to date when Commit reads them.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // Sequential, so there is no seeking back, and pos() does not advance; FWritten keeps the
    // count instead.
    bool isSequential() const override { return true; }
    qint64 Written() const { return FWritten; }
    const QString& Failure() const { return FFailure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // After the first failure FPass is not called again, so nothing is sent on after a gap and
        // the first reason is kept.
        if (!FFailure.isEmpty() || !FPass(data, size, FFailure)) {
            // A non-empty FFailure is what marks the stream as failed, so a refusal without a
            // reason gets a text of its own.
            if (FFailure.isEmpty())
                FFailure = QStringLiteral("the write failed");
            return -1;
        }
        FWritten += size;
        return size;
    }

private:
    std::function<bool(const char*, qint64, QString&)> FPass;
    qint64 FWritten = 0;
    QString FFailure;
};

bool WriteStandardOutput(const char* data, qint64 size, QString& failure)
{
    // Text still in stdio's buffer goes out first; the write below bypasses that buffer and would
    // otherwise overtake it.
    std::fflush(stdout);
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(STDOUT_FILENO, data + done, size_t(size - done));
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in as the reason.
            failure = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        // A write may take only part: of 10 bytes with 4 taken, the next round offers the 6 from
        // offset 4.
        done += n;
    }
    return true;
}

// Into a stream: the bytes are out once written; Commit checks that all of them went.
class TPassedStream : public TOutputSink::TStream {
public:
    // The function that picks the destination runs at once, during construction. What it returns
    // holds only the device or memory pointer, not the sink, so those two must outlive the stream.
    TPassedStream(const TOutputSink& sink, const QString& shown)
        : FShown(shown)
        , FDevice([&sink]() -> std::function<bool(const char*, qint64, QString&)> {
            switch (sink.Kind()) {
            case TOutputSink::TKind::StandardOutput:
                return WriteStandardOutput;
            case TOutputSink::TKind::Device:
                return [device = sink.Target().Device](const char* data, qint64 size, QString& failure) {
                    for (qint64 done = 0; done < size;) {
                        const qint64 n = device->write(data + done, size - done);
                        // Zero counts as a failure too, since a device that takes nothing would
                        // keep this loop running forever.
                        if (n <= 0) {
                            failure = device->errorString();
                            return false;
                        }
                        done += n;
                    }
                    return true;
                };
            // Files do not come this way: Open and Write make this stream only for the other
            // kinds.
            case TOutputSink::TKind::Memory:
            case TOutputSink::TKind::File:
                break;
            }
            return [memory = sink.Target().Memory](const char* data, qint64 size, QString&) {
                // Added after whatever the array already holds.
                memory->append(data, size);
                return true;
            };
        }())
        , FStandardOutput(sink.Kind() == TOutputSink::TKind::StandardOutput)
    {
    }
    QIODevice& Device() override { return FDevice; }
    QString FileName() const override { return {}; }
    // The completeness check is ignored, as there is no file to look at by name. A failure is
    // thrown before counting, so the result holds only streams that went out whole.
    void Commit(TOutputResult& result, const std::function<bool(const QString&)>&) override
    {
        if (!FDevice.Failure().isEmpty()) {
            if (FStandardOutput)
                Fail(QStringLiteral("cannot write the standard output: %1").arg(FDevice.Failure()));
            Fail(CannotWriteMessage(FShown, FDevice.Failure()));
        }
        Counted(result, FShown, FDevice.Written());
    }

private:
    QString FShown;
    TPassingDevice FDevice;
    bool FStandardOutput;
};

// Into a file: written beside it, put in its place on Commit.
class TFileStream : public TOutputSink::TStream {
public:
    TFileStream(const TOutputSink& sink, const QString& path)
        : FShown(sink.Shown(path))
    {
        try {
            FSafe = sink.Target().Folder ? std::make_unique<TSafeTarget>(*sink.Target().Folder, path)
                                         : std::make_unique<TSafeTarget>(path);
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
        // A device or a pipe is written directly, by its name.
        const int fd = FSafe->Handle() >= 0 ? ::dup(FSafe->Handle()) : -1;
        // The file gets a duplicate because it closes its handle, while FSafe's own is still used
        // in Commit. Without a duplicate, fd is -1 and the file is opened by its path.
        const bool opened = fd >= 0 ? FFile.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)
                                    : (FFile.setFileName(FSafe->Path()), FFile.open(QIODevice::WriteOnly));
        if (!opened)
            Fail(CannotWriteMessage(FSafe->Target(),
                fd >= 0 || FSafe->Handle() >= 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                : FFile.errorString()));
    }
    QIODevice& Device() override { return FFile; }
    QString FileName() const override { return FSafe->Path(); }
    void Commit(TOutputResult& result, const std::function<bool(const QString&)>& complete) override
    {
        // Read while the file is still open; Commit may raise it below.
        qint64 bytes = FFile.pos();
        if (!FFile.flush())
            Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
        FFile.close();
        if (FFile.error() != QFileDevice::NoError)
            Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
        try {
            // The callback may change bytes, so the result is counted only after this returns.
            FSafe->Commit([&](const QString& written) {
                // Written by name, the file says how much it holds.
                struct stat st { };
                // The larger of position and size is taken: if a writer went back to fill in a
                // header, the position may end at 100 in a file of 5000 bytes, and 5000 is
                // counted.
                if (FSafe->Handle() >= 0 && ::fstat(FSafe->Handle(), &st) == 0)
                    bytes = std::max(bytes, qint64(st.st_size));
                // Without a check from the caller the file is taken as complete.
                return !complete || complete(written);
            });
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
        Counted(result, FShown, bytes);
    }

private:
    QString FShown;
    // Declared before FFile, so it is destroyed after it and the duplicate handle closes first.
    std::unique_ptr<TSafeTarget> FSafe;
    QFile FFile;
};

} // namespace

// The order of the tests decides: a device wins over memory, and memory over the path, which is
// looked at only when neither of the others is set.
TOutputSink::TOutputSink(const TOutputTarget& target)
    : FTarget(target)
    , FKind(target.Device                             ? TKind::Device
              : target.Memory                         ? TKind::Memory
              : Output::IsStandardOutput(target.Path) ? TKind::StandardOutput
                                                      : TKind::File)
{
    // Refused here, before any output is made for a device that cannot take it.
    if (FKind == TKind::Device && !target.Device->isWritable())
        Fail(CannotWriteMessage(target.Path.isEmpty() ? QStringLiteral("the device") : target.Path,
            QStringLiteral("the device is not open for writing")));
}

TOutputSink::~TOutputSink() = default;

TOutputSink::TStream::~TStream() = default;

// The name used in messages and results. For a device or memory it is the target's own path,
// whatever path is passed in.
QString TOutputSink::Shown(const QString& path) const
{
    switch (FKind) {
    case TKind::File:
        return FTarget.Folder ? FTarget.Folder->Shown(path) : path;
    case TKind::StandardOutput:
        return QString::fromLatin1(Output::StandardOutput);
    case TKind::Device:
    case TKind::Memory:
        break;
    }
    return FTarget.Path;
}

// Looks only at files; for the other kinds it returns without a check.
void TOutputSink::CheckWritable(const QString& path) const
{
    if (FKind == TKind::File && QFileInfo(Shown(path)).isDir())
        Fail(CannotWriteMessage(Shown(path), QStringLiteral("it is a folder; name a file in it")));
}

void TOutputSink::Write(const QString& path, const QByteArray& data, TOutputResult& result) const
{
    if (FKind != TKind::File) {
        TPassedStream stream(*this, Shown(path));
        // A failed write is not looked at here: the stream remembers it and Commit throws it.
        stream.Device().write(data);
        stream.Commit(result, {});
        return;
    }
    CheckWritable(path);
    // A short write gives false, so a partly written file is not reported as a success.
    const auto write = [&](QIODevice& out) { return out.write(data) == data.size(); };
    try {
        if (FTarget.Folder)
            WriteFileSafely(*FTarget.Folder, path, write);
        else
            WriteFileSafely(path, write);
    } catch (const EWriteError& error) {
        Fail(QString::fromUtf8(error.what()));
    }
    Counted(result, Shown(path), data.size());
}

// The caller writes to the stream's Device and then calls Commit; only Commit raises a passed
// stream's write failure or puts a file in its place.
std::unique_ptr<TOutputSink::TStream> TOutputSink::Open(const QString& path) const
{
    if (FKind != TKind::File)
        return std::make_unique<TPassedStream>(*this, Shown(path));
    CheckWritable(path);
    return std::make_unique<TFileStream>(*this, path);
}

// Names one page's file: page 3 of 12 for "out/report.png" gives "out/report-3.png". Only the last
// suffix is split off, so "a.b.png" gives "a.b-3.png". The number is not padded.
QString TOutputSink::PagePath(const QString& path, int page, int pages)
{
    if (pages == 1)
        return path;
    // Without a slash this is -1, so the folder below is empty and the whole path is the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QFileInfo info(path.mid(slash + 1));
    const QString name = QStringLiteral("%1-%2").arg(info.completeBaseName()).arg(page);
    return folder + (info.suffix().isEmpty() ? name : name + u'.' + info.suffix());
}
