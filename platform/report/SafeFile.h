#pragma once

/// \file
/// Writing files so that a failure never destroys the one already there: the new content goes to a
/// temporary file in the same folder, which replaces the target only once it is complete. Otherwise
/// it is as a plain write: a symbolic link is followed and the file it names replaced (made, for a
/// dangling link); a replaced file's mode, access list, group and, where the system lets the user
/// keep it, owner stay; a new file takes the mode the umask gives; a file or folder the user may
/// not write is refused as opening it would be. A target that exists and is not a regular file (a device or a
/// pipe, such as /dev/stdout) is written directly and never replaced; a folder is refused.
///
/// The temporary file is named ".NAME.XXXXXX" after its target, and its writer holds an advisory
/// lock (flock) on it from its making until it is put in place or removed. The system lets a
/// process's locks go when it dies, so a temporary file of the target's whose lock can be taken was
/// left by a writer that was killed: the next write of the same target removes it. A live writer's
/// stays, and several processes may write into one folder at once.

#include <Skewline/PlatformExport.h>

#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

/// A file that could not be written; the message names the file and the reason.
class SKEWLINE_PLATFORM_EXPORT EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes the file through `write`, which returns false when it failed (its device's error string
/// is then the reason). Throws EWriteError; the old file is left as it was.
SKEWLINE_PLATFORM_EXPORT void WriteFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write);

/// For writers that want a file name of their own (a printer writing a PDF): a temporary file
/// beside the target to write to, which Commit puts in the target's place.
class SKEWLINE_PLATFORM_EXPORT TSafeTarget {
public:
    /// Throws EWriteError when nothing can be written there (no such folder, no permission).
    explicit TSafeTarget(const QString& target);
    ~TSafeTarget();
    TSafeTarget(const TSafeTarget&) = delete;
    TSafeTarget& operator=(const TSafeTarget&) = delete;

    /// Where the writer writes.
    QString Path() const { return FPath; }
    /// The temporary file, open for reading and writing, for a writer that takes a descriptor;
    /// -1 for a target that is written directly.
    int Handle() const { return FHandle; }
    /// Checks what was written (`complete` says whether the writer finished its content) and puts
    /// it in place; throws EWriteError, leaving the old file as it was.
    void Commit(const std::function<bool(const QString& path)>& complete);

private:
    void KeepAccessList() const;

    QString FTarget;
    QString FFinal; // the target once its links are followed
    QString FPath;
    int FHandle = -1; // the temporary file, locked while it lives
    unsigned FOwner = 0, FGroup = 0, FMode = 0; // the temporary file's, as it was made
    bool FDirect = false;
    bool FDone = false;
};

/// Whether a PDF file ends as a complete PDF does.
SKEWLINE_PLATFORM_EXPORT bool IsCompletePdf(const QString& path);

/// "cannot write PATH: REASON", the reason in words a user knows.
SKEWLINE_PLATFORM_EXPORT QString CannotWriteMessage(const QString& path, const QString& reason);
