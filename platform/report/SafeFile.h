// SPDX-License-Identifier: MIT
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
/// The temporary file is named ".NAME.XXXXXXXX.skewline-partial" after its target, carries the
/// extended attribute "user.skewline.partial" holding the target's name until it is put in place,
/// and its writer holds an advisory lock (flock) on it from its making until it is put in place or
/// removed. The system lets a process's locks go when it dies, so a file of that name, with that
/// attribute naming the same target, whose lock can be taken, was left by a writer that was killed:
/// the next write of the same target removes it. Nothing else is removed: a user's file has neither
/// the name nor the attribute (a finished file never keeps it), and on a file system that keeps no
/// extended attributes a killed writer's leftover stays. A live writer's stays, and several
/// processes may write into one folder at once.
///
/// A write confined to a folder (TConfinedFolder) is made relative to that open folder: no link in
/// the name leads it out, the file it names is never a link, and it sweeps nowhere else.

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

/// A folder that writes are confined to, held open: every name written in it is taken relative to
/// the folder itself, whatever is renamed or linked around it meanwhile.
class SKEWLINE_PLATFORM_EXPORT TConfinedFolder {
public:
    /// Opens the folder (links in its own path followed: the caller named it). Throws EWriteError
    /// when it is not a folder that can be opened.
    explicit TConfinedFolder(const QString& path);
    ~TConfinedFolder();
    TConfinedFolder(const TConfinedFolder&) = delete;
    TConfinedFolder& operator=(const TConfinedFolder&) = delete;

    /// The folder as it was named, for messages.
    QString Path() const { return FPath; }
    /// The open folder (opened O_PATH), for calls relative to it such as mkdirat.
    int Handle() const { return FHandle; }
    /// A name relative to the folder as a message shows it: the folder's path and the name.
    QString Shown(const QString& name) const;

private:
    QString FPath;
    int FHandle = -1;
};

/// Writes the file through `write`, which returns false when it failed (its device's error string
/// is then the reason). Throws EWriteError; the old file is left as it was.
SKEWLINE_PLATFORM_EXPORT void WriteFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write);
/// The same for a name relative to a folder that the write is confined to: its folders are
/// followed only as far as they stay inside it ("..", an absolute name, or a link leading out is
/// refused), and a name that is a link, or anything but a regular file, is refused, not followed.
SKEWLINE_PLATFORM_EXPORT void WriteFileSafely(
    const TConfinedFolder& folder, const QString& name, const std::function<bool(QIODevice&)>& write);

/// For writers that want a file name of their own (a printer writing a PDF): a temporary file
/// beside the target to write to, which Commit puts in the target's place.
class SKEWLINE_PLATFORM_EXPORT TSafeTarget {
public:
    /// Throws EWriteError when nothing can be written there (no such folder, no permission).
    explicit TSafeTarget(const QString& target);
    /// A target named relative to a folder that it is confined to, as the confined WriteFileSafely
    /// takes it; the folder must outlive the target.
    TSafeTarget(const TConfinedFolder& folder, const QString& name);
    ~TSafeTarget();
    TSafeTarget(const TSafeTarget&) = delete;
    TSafeTarget& operator=(const TSafeTarget&) = delete;

    /// Where the writer writes; for a confined target, the open temporary file under /proc/self/fd,
    /// which no rename can move elsewhere.
    QString Path() const { return FPath; }
    /// The target as messages name it.
    QString Target() const { return FTarget; }
    /// The temporary file, open for reading and writing, for a writer that takes a descriptor;
    /// -1 for a target that is written directly.
    int Handle() const { return FHandle; }
    /// Checks what was written (`complete` says whether the writer finished its content) and puts
    /// it in place; throws EWriteError, leaving the old file as it was.
    void Commit(const std::function<bool(const QString& path)>& complete);

private:
    void Open();
    void MakeTemporary();
    void KeepAccessList() const;
    QByteArray InFolder(const QByteArray& name) const;

    QString FTarget; // as messages name it
    QString FFolderPath; // the folder as messages name it
    QByteArray FName; // the target's name in its folder, once its links are followed
    QByteArray FTemporary; // the temporary file's name in the folder
    QString FPath;
    int FFolder = -1; // the target's folder, open
    int FHandle = -1; // the temporary file, locked while it lives
    unsigned FOwner = 0, FGroup = 0, FMode = 0; // the temporary file's, as it was made
    bool FConfined = false;
    bool FDirect = false;
    bool FDone = false;
};

/// Whether a PDF file ends as a complete PDF does.
SKEWLINE_PLATFORM_EXPORT bool IsCompletePdf(const QString& path);

/// "cannot write PATH: REASON", the reason in words a user knows.
SKEWLINE_PLATFORM_EXPORT QString CannotWriteMessage(const QString& path, const QString& reason);
