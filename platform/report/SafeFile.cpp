// SPDX-License-Identifier: MIT
#include <Skewline/report/SafeFile.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStorageInfo>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void Fail(const QString& target, const QString& reason)
{
    throw EWriteError(CannotWriteMessage(target, reason).toStdString());
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a path names once its symbolic links are followed, as open() follows them; a dangling
// link names the file it would make. `info` is what stat says of it, `exists` whether it does.
// Throws past as many links as the system follows.
QString Resolved(const QString& target, struct stat& info, bool& exists)
{
    QString path = QFileInfo(target).absoluteFilePath();
    for (int links = 0;; ++links) {
        exists = ::lstat(Native(path).constData(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode))
            return path;
        if (links == 40)
            Fail(target, Reason(ELOOP));
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(Native(path).constData(), link.data(), size_t(link.size()));
        if (n < 0)
            Fail(target, Reason(errno));
        const QString to = QFile::decodeName(link.left(qsizetype(n)));
        path = QDir::cleanPath(QFileInfo(path).dir().absoluteFilePath(to));
    }
}

// Temporary files are named after their target: ".NAME.", eight letters, ".skewline-partial".
// A name of that shape alone proves nothing (anyone may make one), so each also carries an
// extended attribute naming its target, which it loses before it takes the target's place.
constexpr int TagLength = 8;
constexpr char TemporarySuffix[] = ".skewline-partial";
constexpr char PartialAttribute[] = "user.skewline.partial";

QByteArray TemporaryPrefix(const QByteArray& name)
{
    return '.' + name + '.';
}

QByteArray Tag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // From the system's generator: the global one first seeds its whole state, which costs a
    // process that writes one label a good part of a millisecond.
    QByteArray tag;
    for (int i = 0; i < TagLength; ++i)
        tag += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return tag;
}

// Whether a folder's entry has the shape of a temporary file of the target `name`.
bool IsTemporaryName(const char* entry, const QByteArray& name)
{
    const QByteArray prefix = TemporaryPrefix(name);
    const size_t suffix = sizeof TemporarySuffix - 1;
    const size_t length = std::strlen(entry);
    if (length != size_t(prefix.size()) + TagLength + suffix
        || std::memcmp(entry, prefix.constData(), size_t(prefix.size())) != 0
        || std::memcmp(entry + prefix.size() + TagLength, TemporarySuffix, suffix) != 0)
        return false;
    for (int i = 0; i < TagLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[prefix.size() + i])))
            return false;
    return true;
}

// Whether the open file carries the mark of a temporary file of the target `name`.
bool MarkedAsTemporaryOf(int fd, const QByteArray& name)
{
    char value[NAME_MAX + 1];
    const ssize_t n = ::fgetxattr(fd, PartialAttribute, value, sizeof value);
    return n == name.size() && std::memcmp(value, name.constData(), size_t(n)) == 0;
}

// Whether `fd` is still the file `name` names in the folder; `open` is what fstat says of it.
bool SameFile(int fd, int folder, const QByteArray& name, struct stat& open)
{
    struct stat named { };
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A folder as this process left it at its last write there. While it is so, no other writer has
// made a file in it since, and there is no leftover to look for: a batch writes thousands of files
// into one folder, and looking at each write would cost a listing of them all. (The change time
// cannot be set back by anyone.)
struct TFolderMark {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Changed {};
};

std::optional<TFolderMark> MarkOf(int folder)
{
    struct stat st { };
    if (::fstat(folder, &st) != 0)
        return std::nullopt;
    return TFolderMark { st.st_dev, st.st_ino, st.st_ctim };
}

// The marks of the folders this process has written into, by device and inode.
class TFolderMarks {
public:
    bool Unchanged(const TFolderMark& now)
    {
        const QMutexLocker lock(&FMutex);
        const auto mark = FMarks.constFind(Key(now));
        return mark != FMarks.cend() && mark->tv_sec == now.Changed.tv_sec && mark->tv_nsec == now.Changed.tv_nsec;
    }
    void Keep(int folder)
    {
        if (const std::optional<TFolderMark> now = MarkOf(folder)) {
            const QMutexLocker lock(&FMutex);
            FMarks.insert(Key(*now), now->Changed);
        }
    }

private:
    static std::pair<quint64, quint64> Key(const TFolderMark& mark) { return { quint64(mark.Device), quint64(mark.Inode) }; }

    QMutex FMutex;
    QHash<std::pair<quint64, quint64>, timespec> FMarks;
};

TFolderMarks& FolderMarks()
{
    static TFolderMarks marks;
    return marks;
}

// A writer holds a lock on its temporary file from the moment it has its name until it is put in
// place or removed. A temporary file of the target's, marked as such, whose lock is free was left
// by a writer that died (the system lets a dead process's locks go): it is removed. A live
// writer's is left alone, and so is every file without the mark, whatever its name.
void RemoveLeftovers(int folder, const QByteArray& name)
{
    const std::optional<TFolderMark> now = MarkOf(folder);
    if (!now || FolderMarks().Unchanged(*now))
        return;
    // The folder's names only, unsorted and never looked up: a batch writes thousands of files into
    // one folder, and each write would otherwise cost as much as a listing of them all.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const auto closing = qScopeGuard([entries] { ::closedir(entries); });
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, name))
            continue;
        const int fd
            = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && MarkedAsTemporaryOf(fd, name)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, folder, entry->d_name, st))
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
}

// A folder beneath `root` opened without letting any link or ".." lead out of it.
int OpenBeneath(int root, const QByteArray& path)
{
    open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, root, path.constData(), &how, sizeof how));
}

// Why a write into the folder failed where the device said nothing useful.
QString WhyIncomplete(const QString& path)
{
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() < 64 * 1024)
        return Reason(ENOSPC);
    return QStringLiteral("the file was not written completely");
}

} // namespace

QString CannotWriteMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

namespace {

// The content made in memory first, then written through the target: a writer that meets a full
// disk half way may not say so, but the bytes it made can be counted on the disk before they
// replace anything.
void WriteThrough(TSafeTarget& target, const QByteArray& data)
{
    const QString path = target.Target();
    if (target.Handle() < 0) {
        // A device or a pipe, written as it is.
        QFile file(target.Path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            Fail(path, file.errorString());
        if (file.write(data) != data.size() || !file.flush())
            Fail(path, file.errorString());
        file.close();
        if (file.error() != QFileDevice::NoError)
            Fail(path, file.errorString());
        target.Commit([](const QString&) { return true; });
        return;
    }
    // Written through a descriptor of its own, which is closed before the file replaces anything:
    // a network file system says only at close that the data could not be stored. The held one
    // keeps the lock.
    const int out = ::dup(target.Handle());
    if (out < 0)
        Fail(path, Reason(errno));
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t n = ::write(out, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = n < 0 ? Reason(errno) : WhyIncomplete(target.Path());
            ::close(out);
            Fail(path, why);
        }
        written += n;
    }
    if (::close(out) != 0)
        Fail(path, Reason(errno));
    target.Commit([&](const QString&) {
        struct stat st { };
        return ::fstat(target.Handle(), &st) == 0 && st.st_size == data.size();
    });
}

QByteArray Made(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (!write(content))
        Fail(path, QStringLiteral("the content could not be made"));
    return content.data();
}

} // namespace

void WriteFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    const QByteArray data = Made(path, write);
    TSafeTarget target(path);
    WriteThrough(target, data);
}

void WriteFileSafely(const TConfinedFolder& folder, const QString& name, const std::function<bool(QIODevice&)>& write)
{
    const QByteArray data = Made(folder.Shown(name), write);
    TSafeTarget target(folder, name);
    WriteThrough(target, data);
}

TConfinedFolder::TConfinedFolder(const QString& path)
    : FPath(path)
{
    FHandle = ::open(Native(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FHandle < 0)
        throw EWriteError(QStringLiteral("cannot open the folder %1: %2").arg(path, Reason(errno)).toStdString());
}

TConfinedFolder::~TConfinedFolder()
{
    ::close(FHandle);
}

QString TConfinedFolder::Shown(const QString& name) const
{
    return QDir(FPath).filePath(name);
}

TSafeTarget::TSafeTarget(const QString& target)
    : FTarget(target)
{
    struct stat info { };
    bool exists = false;
    const QString final = Resolved(target, info, exists);
    if (exists && S_ISDIR(info.st_mode))
        Fail(target, Reason(EISDIR));
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe is written as it is, if it may be written at all.
        if (::faccessat(AT_FDCWD, Native(final).constData(), W_OK, AT_EACCESS) != 0)
            Fail(target, Reason(errno));
        FDirect = true;
        FPath = final;
        return;
    }
    const QFileInfo named(final);
    FFolderPath = named.absolutePath();
    FFolder = ::open(Native(FFolderPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0)
        Fail(target, QStringLiteral("the folder %1 does not exist").arg(FFolderPath));
    FName = Native(named.fileName());
    Open();
}

TSafeTarget::TSafeTarget(const TConfinedFolder& folder, const QString& name)
    : FTarget(folder.Shown(name))
    , FConfined(true)
{
    const QString clean = QDir::cleanPath(name);
    if (name.isEmpty() || QDir::isAbsolutePath(clean) || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")) || clean == QLatin1String("."))
        Fail(FTarget, QStringLiteral("it is outside the folder %1").arg(folder.Path()));
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString within = slash < 0 ? QStringLiteral(".") : clean.left(slash);
    FFolderPath = folder.Shown(within);
    FFolder = OpenBeneath(folder.Handle(), Native(within));
    if (FFolder < 0) {
        const int error = errno;
        if (error == EXDEV)
            Fail(FTarget, QStringLiteral("it leads outside the folder %1").arg(folder.Path()));
        if (error == ENOENT)
            Fail(FTarget, QStringLiteral("the folder %1 does not exist").arg(FFolderPath));
        Fail(FTarget, Reason(error));
    }
    FName = Native(clean.mid(slash + 1));
    struct stat info { };
    if (::fstatat(FFolder, FName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            Fail(FTarget, QStringLiteral("it is a symbolic link, and writes in %1 follow none").arg(folder.Path()));
        if (S_ISDIR(info.st_mode))
            Fail(FTarget, Reason(EISDIR));
        if (!S_ISREG(info.st_mode))
            Fail(FTarget, QStringLiteral("it is not a regular file, and writes in %1 make only files").arg(folder.Path()));
    }
    Open();
}

void TSafeTarget::Open()
{
    // Refused as opening the file for writing would refuse it: a file or folder the user may not
    // write, a file system mounted read-only, a program that is running. (access() does not see
    // all of these, and some sandboxes refuse its call outright.)
    const int probe
        = ::openat(FFolder, FName.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe >= 0)
        ::close(probe);
    else if (errno != ENOENT)
        Fail(FTarget, Reason(errno));
    RemoveLeftovers(FFolder, FName);
    MakeTemporary();
}

void TSafeTarget::MakeTemporary()
{
    for (int tries = 0; FHandle < 0; ++tries) {
        const QByteArray name = TemporaryPrefix(FName) + Tag() + TemporarySuffix;
        // Made as a plain open() makes a file: its mode is what the umask leaves of 0666.
        const int fd = ::openat(
            FFolder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST && tries < 100)
                continue;
            Fail(FTarget, Reason(errno));
        }
        // Another writer may have taken it for a leftover between its making and its lock.
        struct stat made { };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, FFolder, name, made)) {
            // The mark that lets a later write tell it from a user's file. Without it (a file
            // system that keeps no extended attributes) the write goes on; only a leftover, should
            // this process be killed, would stay.
            (void)::fsetxattr(fd, PartialAttribute, FName.constData(), size_t(FName.size()), 0);
            FHandle = fd;
            FTemporary = name;
            FPath = FConfined ? QStringLiteral("/proc/self/fd/%1").arg(fd)
                              : QDir(FFolderPath).filePath(QFile::decodeName(name));
            FOwner = made.st_uid;
            FGroup = made.st_gid;
            FMode = made.st_mode & 07777;
        } else {
            ::close(fd);
        }
    }
}

TSafeTarget::~TSafeTarget()
{
    if (FHandle >= 0) {
        if (!FDone)
            ::unlinkat(FFolder, FTemporary.constData(), 0);
        ::close(FHandle);
    }
    if (FFolder >= 0)
        ::close(FFolder);
}

QByteArray TSafeTarget::InFolder(const QByteArray& name) const
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(FFolder) + '/' + name;
}

void TSafeTarget::Commit(const std::function<bool(const QString& path)>& complete)
{
    if (FDirect) {
        // A device or a pipe takes what it is given; there is nothing to read back.
        FDone = true;
        return;
    }
    if (!complete(FPath))
        Fail(FTarget, WhyIncomplete(FPath));
    // The new file takes the old one's owner, group and mode, as far as the system lets this user
    // give them (the owner takes root, a group one's own); the owner is set first, since setting
    // it clears the set-user and set-group bits. Nothing is set that the new file has already: a
    // batch replaces thousands of files.
    struct stat old { };
    if (::fstatat(FFolder, FName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        const bool owned = old.st_uid == FOwner && old.st_gid == FGroup;
        if (!owned && ::fchown(FHandle, old.st_uid, old.st_gid) != 0)
            (void)::fchown(FHandle, uid_t(-1), old.st_gid);
        if ((!owned || (old.st_mode & 07777) != FMode) && ::fchmod(FHandle, old.st_mode & 07777) != 0)
            Fail(FTarget, Reason(errno));
        KeepAccessList();
    }
    // A finished file is no leftover, whatever its name.
    if (::fremovexattr(FHandle, PartialAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        Fail(FTarget, Reason(errno));
    if (::renameat(FFolder, FTemporary.constData(), FFolder, FName.constData()) != 0)
        Fail(FTarget, Reason(errno));
    FDone = true;
    FolderMarks().Keep(FFolder);
}

void TSafeTarget::KeepAccessList() const
{
    // A plain write keeps the file's access list, and so does this one; the temporary file may have
    // taken the folder's default list instead, which the old file did not have.
    static const char name[] = "system.posix_acl_access";
    const QByteArray final = InFolder(FName);
    const ssize_t size = ::lgetxattr(final.constData(), name, nullptr, 0);
    if (size <= 0) {
        if (::fremovexattr(FHandle, name) != 0 && errno != ENODATA && errno != ENOTSUP)
            Fail(FTarget, Reason(errno));
        return;
    }
    QByteArray list(size, Qt::Uninitialized);
    const ssize_t read = ::lgetxattr(final.constData(), name, list.data(), size_t(list.size()));
    if (read < 0 || ::fsetxattr(FHandle, name, list.constData(), size_t(read), 0) != 0)
        Fail(FTarget, Reason(errno));
}

bool IsCompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    if (file.isSequential())
        return true;
    file.seek(file.size() - 32 > 0 ? file.size() - 32 : 0);
    return file.readAll().contains("%%EOF");
}
