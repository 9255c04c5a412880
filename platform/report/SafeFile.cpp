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

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <dirent.h>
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

// Temporary files are named after their target: ".NAME." and six letters.
constexpr int TagLength = 6;
QString TemporaryPrefix(const QString& final)
{
    return QStringLiteral(".%1.").arg(QFileInfo(final).fileName());
}

QString Tag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // From the system's generator: the global one first seeds its whole state, which costs a
    // process that writes one label a good part of a millisecond.
    QString tag;
    for (int i = 0; i < TagLength; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return tag;
}

// Whether `fd` is still the file `path` names; `open` is what fstat says of it.
bool SameFile(int fd, const QString& path, struct stat& open)
{
    struct stat named { };
    return ::fstat(fd, &open) == 0 && ::lstat(Native(path).constData(), &named) == 0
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

TFolderMark MarkOf(const struct stat& st)
{
    return TFolderMark { st.st_dev, st.st_ino, st.st_ctim };
}

std::optional<TFolderMark> MarkOf(const QByteArray& folder)
{
    struct stat st { };
    if (::stat(folder.constData(), &st) != 0)
        return std::nullopt;
    return MarkOf(st);
}

bool SameMark(const TFolderMark& a, const TFolderMark& b)
{
    return a.Device == b.Device && a.Inode == b.Inode && a.Changed.tv_sec == b.Changed.tv_sec
        && a.Changed.tv_nsec == b.Changed.tv_nsec;
}

// The marks of the folders this process has written into.
class TFolderMarks {
public:
    bool Unchanged(const QByteArray& folder, const TFolderMark& now)
    {
        const QMutexLocker lock(&FMutex);
        const auto mark = FMarks.constFind(folder);
        return mark != FMarks.cend() && SameMark(*mark, now);
    }
    void Keep(const QByteArray& folder)
    {
        if (const std::optional<TFolderMark> now = MarkOf(folder)) {
            const QMutexLocker lock(&FMutex);
            FMarks.insert(folder, *now);
        }
    }

private:
    QMutex FMutex;
    QHash<QByteArray, TFolderMark> FMarks;
};

TFolderMarks& FolderMarks()
{
    static TFolderMarks marks;
    return marks;
}

QByteArray FolderOf(const QString& final)
{
    return Native(QFileInfo(final).absolutePath());
}

// A writer holds a lock on its temporary file from the moment it has its name until it is put in
// place or removed. A temporary file of the target's whose lock is free was left by a writer that
// died (the system lets a dead process's locks go): it is removed. A live writer's is left alone.
// `now` is the folder's mark as it is.
void RemoveLeftovers(const QString& final, const TFolderMark& now)
{
    const QFileInfo info(final);
    const QByteArray prefix = Native(TemporaryPrefix(final));
    const QDir folder = info.absoluteDir();
    if (FolderMarks().Unchanged(FolderOf(final), now))
        return;
    // The folder's names only, unsorted and never looked up: a batch writes thousands of files into
    // one folder, and each write would otherwise cost as much as a listing of them all.
    DIR* entries = ::opendir(Native(folder.path()).constData());
    if (!entries)
        return;
    const auto closing = qScopeGuard([entries] { ::closedir(entries); });
    while (const dirent* entry = ::readdir(entries)) {
        const size_t length = std::strlen(entry->d_name);
        if (length != size_t(prefix.size()) + TagLength
            || std::memcmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const QString path = folder.filePath(QFile::decodeName(entry->d_name));
        const int fd
            = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && SameFile(fd, path, st))
            ::unlink(Native(path).constData());
        ::close(fd);
    }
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

void WriteFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    // Made in memory first: a writer that meets a full disk half way may not say so, but the bytes
    // it made can be counted on the disk before they replace anything.
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (!write(content))
        Fail(path, QStringLiteral("the content could not be made"));
    const QByteArray& data = content.data();
    TSafeTarget target(path);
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

TSafeTarget::TSafeTarget(const QString& target)
    : FTarget(target)
{
    struct stat info { };
    bool exists = false;
    FFinal = Resolved(target, info, exists);
    if (exists && S_ISDIR(info.st_mode))
        Fail(target, Reason(EISDIR));
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe is written as it is, if it may be written at all.
        if (::faccessat(AT_FDCWD, Native(FFinal).constData(), W_OK, AT_EACCESS) != 0)
            Fail(target, Reason(errno));
        FDirect = true;
        FPath = FFinal;
        return;
    }
    // Refused as opening the file for writing would refuse it: a file or folder the user may not
    // write, a file system mounted read-only, a program that is running. (access() does not see
    // all of these, and some sandboxes refuse its call outright.)
    if (exists) {
        const int probe = ::open(Native(FFinal).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            Fail(target, Reason(errno));
        ::close(probe);
    }
    const QFileInfo final(FFinal);
    struct stat folder { };
    if (::stat(FolderOf(FFinal).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        Fail(target, QStringLiteral("the folder %1 does not exist").arg(final.absolutePath()));
    RemoveLeftovers(FFinal, MarkOf(folder));
    for (int tries = 0; FHandle < 0; ++tries) {
        const QString path = final.absoluteDir().filePath(TemporaryPrefix(FFinal) + Tag());
        // Made as a plain open() makes a file: its mode is what the umask leaves of 0666.
        const int fd
            = ::open(Native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST && tries < 100)
                continue;
            Fail(target, Reason(errno));
        }
        // Another writer may have taken it for a leftover between its making and its lock.
        struct stat made { };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path, made)) {
            FHandle = fd;
            FPath = path;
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
    if (FHandle < 0)
        return;
    if (!FDone)
        ::unlink(Native(FPath).constData());
    ::close(FHandle);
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
    if (::stat(Native(FFinal).constData(), &old) == 0) {
        const bool owned = old.st_uid == FOwner && old.st_gid == FGroup;
        if (!owned && ::fchown(FHandle, old.st_uid, old.st_gid) != 0)
            (void)::fchown(FHandle, uid_t(-1), old.st_gid);
        if ((!owned || (old.st_mode & 07777) != FMode) && ::fchmod(FHandle, old.st_mode & 07777) != 0)
            Fail(FTarget, Reason(errno));
        KeepAccessList();
    }
    if (::rename(Native(FPath).constData(), Native(FFinal).constData()) != 0)
        Fail(FTarget, Reason(errno));
    FDone = true;
    FolderMarks().Keep(FolderOf(FFinal));
}

void TSafeTarget::KeepAccessList() const
{
    // A plain write keeps the file's access list, and so does this one; the temporary file may have
    // taken the folder's default list instead, which the old file did not have.
    static const char name[] = "system.posix_acl_access";
    const QByteArray final = Native(FFinal);
    const ssize_t size = ::getxattr(final.constData(), name, nullptr, 0);
    if (size <= 0) {
        if (::fremovexattr(FHandle, name) != 0 && errno != ENODATA && errno != ENOTSUP)
            Fail(FTarget, Reason(errno));
        return;
    }
    QByteArray list(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(final.constData(), name, list.data(), size_t(list.size()));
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
