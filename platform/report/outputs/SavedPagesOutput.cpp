// SPDX-License-Identifier: MIT
#include "SavedPagesOutput.h"

#include "Common.h"

#include <Skewline/report/PageFile.h>
#include <Skewline/report/QRPrinter.h>
#include <Skewline/report/QuickRep.h>
#include <Skewline/report/SafeFile.h>

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace Outputs;

namespace {

// Saved pages, written page by page into the safely written file, or, for a stream or a file
// that is a device or a pipe, into a temporary file copied out once complete (the page count is
// written last).
class TSavedPagesOut {
public:
    // Chooses where the page writer works: directly in the safe target's file when that has a
    // handle, otherwise in a scratch file that Finish copies out. The writer is made last because
    // it needs FDevice already set.
    TSavedPagesOut(const TOutputSink& sink, const QString& title, const QSizeF& pageSize)
        : FSink(sink)
    {
        const QString path = sink.Target().Path;
        if (sink.Kind() != TOutputSink::TKind::File) {
            MakeScratch();
        } else {
            // A path that names a folder is refused here, before a safe target is made for it.
            sink.CheckWritable(path);
            try {
                FSafe = sink.Target().Folder ? std::make_unique<TSafeTarget>(*sink.Target().Folder, path)
                                             : std::make_unique<TSafeTarget>(path);
            } catch (const EWriteError& error) {
                Fail(QString::fromUtf8(error.what()));
            }
            if (FSafe->Handle() >= 0) {
                // FFile closes the handle it is given, so it gets a duplicate. FSafe's own handle
                // stays open after FFile.close(), and the size check in Finish still needs it.
                const int fd = ::dup(FSafe->Handle());
                if (fd < 0 || !FFile.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
                    Fail(CannotWriteMessage(FSafe->Target(), QString::fromLocal8Bit(std::strerror(errno))));
                FDevice = &FFile;
            } else {
                MakeScratch();
            }
        }
        Saving([&] { FWriter.emplace(*FDevice, title, pageSize); });
    }
    void Add(const TRecordedPage& page)
    {
        // A page counts only once the writer has taken it; a failure leaves Saving by way of Fail
        // before the count goes up.
        Saving([&] { FWriter->Add(page); });
        ++FResult.Pages;
    }
    // Ends the pages file and brings it to its target. The writer has to finish first, as only
    // then is the content complete enough to measure, copy or commit.
    TOutputResult Finish()
    {
        Saving([&] { FWriter->Finish(); });
        // The position stands for the file's whole size, so the writer must leave the device at
        // its end. It is read before the close below.
        const qint64 bytes = FDevice->pos();
        if (FScratch) {
            FScratch->seek(0);
            if (FSafe) {
                QFile out(FSafe->Path());
                // Unbuffered, so that a failed write shows at the write itself and not at a later
                // flush.
                if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    Fail(CannotWriteMessage(FSafe->Target(), out.errorString()));
                CopyOut(*FScratch, [&](const QByteArray& block) {
                    if (out.write(block) != block.size())
                        Fail(CannotWriteMessage(FSafe->Target(), out.errorString()));
                });
                // A target without a handle has no size to compare, so the check accepts it; each
                // block was already checked as it was written.
                Commit([](const QString&) { return true; });
            } else {
                const std::unique_ptr<TOutputSink::TStream> stream = FSink.Open(FSink.Target().Path);
                // The result of write can go unread: the stream keeps its first failure, and
                // Commit raises it.
                CopyOut(*FScratch, [&](const QByteArray& block) { stream->Device().write(block); });
                // Takes the stream's own tally and is dropped; FResult is filled below in the same
                // way for every kind of target.
                TOutputResult written;
                stream->Commit(written);
            }
        } else {
            if (!FFile.flush())
                Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
            FFile.close();
            if (FFile.error() != QFileDevice::NoError)
                Fail(CannotWriteMessage(FSafe->Target(), FFile.errorString()));
            // The file counts as complete only if its size on disk equals the position the writer
            // ended at.
            Commit([&](const QString&) {
                struct stat st { };
                return ::fstat(FSafe->Handle(), &st) == 0 && st.st_size == bytes;
            });
        }
        const QString shown = FSink.Shown(FSink.Target().Path);
        FResult.Files = 1;
        FResult.FirstFile = FResult.LastFile = shown;
        FResult.Bytes = bytes;
        // Pages are reported only after the commit, all together and counted from 1: three pages
        // give 1, 2, 3.
        if (FSink.Target().PageDone)
            for (int page = 1; page <= FResult.Pages; ++page)
                FSink.Target().PageDone(page);
        return FResult;
    }

private:
    void MakeScratch()
    {
        FScratch = std::make_unique<QTemporaryFile>();
        if (!FScratch->open())
            Fail(QStringLiteral("cannot make a temporary file for the pages: %1")
                     .arg(FScratch->errorString()));
        FDevice = FScratch.get();
    }
    // Runs a step of the page writer and turns its exception into this unit's own failure, so each
    // call on FWriter goes through here.
    template <class TDo> void Saving(TDo&& work)
    {
        try {
            work();
        } catch (const EPageFileError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    void Commit(const std::function<bool(const QString&)>& complete)
    {
        try {
            FSafe->Commit(complete);
        } catch (const EWriteError& error) {
            Fail(QString::fromUtf8(error.what()));
        }
    }
    // Copies from the current position in blocks of at most 1 MiB (1 << 20 bytes), so a long
    // report is never held in memory whole.
    static void CopyOut(QIODevice& from, const std::function<void(const QByteArray&)>& write)
    {
        for (QByteArray block; !(block = from.read(1 << 20)).isEmpty();)
            write(block);
    }

    // Held by reference: the sink must outlive this object.
    const TOutputSink& FSink;
    TOutputResult FResult;
    // Members are destroyed in reverse order, so the writer goes before the files it works on, and
    // FFile's duplicate handle closes before FSafe goes.
    std::unique_ptr<TSafeTarget> FSafe;
    std::unique_ptr<QTemporaryFile> FScratch;
    QFile FFile;
    // Not owned: points at FFile or at the file FScratch holds.
    QIODevice* FDevice = nullptr;
    std::optional<TPageFileWriter> FWriter;
};

} // namespace

TOutputResult TSavedPagesOutput::WriteReport(TQuickRep& report, const TOutputSink& sink) const
{
    TSavedPagesOut out(sink, TitleOf(sink.Target(), report.ReportTitle()), report.PageSize());
    // Each page is written as it is generated; none is gathered here first.
    report.GeneratePages([&](const TRecordedPage& page) { out.Add(page); });
    return out.Finish();
}

TOutputResult TSavedPagesOutput::WritePages(const TPageFile& file, const TOutputSink& sink) const
{
    const int count = int(file.Pages.size());
    // Known in full, the count is refused before anything is written.
    if (quint32(count) > PageLimits::Pages)
        Fail(QStringLiteral("these pages cannot be saved: %1 pages, and saved pages hold 1 to %2")
                 .arg(count)
                 .arg(PageLimits::Pages));
    TSavedPagesOut out(sink, TitleOf(sink.Target(), file.Title), file.PageSize);
    for (const TRecordedPage& page : file.Pages)
        out.Add(page);
    return out.Finish();
}
