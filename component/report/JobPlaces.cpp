// SPDX-License-Identifier: MIT
#include "Job.h"
#include "JobPlaces.h"

#include <Skewline/report/SafeFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open folder, closed with its owner.
class TFolderHandle {
public:
    TFolderHandle() = default;
    explicit TFolderHandle(int fd)
        : FFd(fd)
    {
    }
    TFolderHandle(TFolderHandle&& other) noexcept
        : FFd(std::exchange(other.FFd, -1))
    {
    }
    TFolderHandle& operator=(TFolderHandle&& other) noexcept
    {
        std::swap(FFd, other.FFd);
        return *this;
    }
    ~TFolderHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

// Nothing is inside a folder that could not be found (a working folder since removed).
bool IsInside(const QString& root, const QString& path)
{
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/'));
}

// A server's URL as one key for every spelling of the same server: either name of the scheme, the
// port given or left to its default. Empty for what is not a server's URL.
QString ServerKey(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !JobPaths::IsServerUrl(text))
        return {};
    url.setScheme(QStringLiteral("postgresql"));
    url.setPort(url.port(5432));
    return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

} // namespace

bool JobPaths::IsServerUrl(const QString& name)
{
    const QString scheme = QUrl(name).scheme();
    return scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres");
}

// The name's links are resolved one at a time, and it is refused as soon as a name or a link's
// target leaves the folder. Nothing outside is looked at, so the refusal is the same whether or
// not a file there exists or can be read. A name that does not exist is returned as it stands,
// for the reader to say so.
QString JobPaths::InsideFolder(const QString& root, const QString& name, const QString& key, const QString& what)
{
    QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : root + u'/' + name);
    bool linked = false;
    // Reached through a link, the name alone does not say where it went: the message says where
    // the links lead, as their own texts spell it, never what is there.
    const auto outside = [&] {
        return EJobUsage(linked ? QStringLiteral("\"%1\" %2 leads to %3, which is outside the %4 %5")
                                      .arg(key, name, path, what, root)
                                : QStringLiteral("\"%1\" %2 is outside the %3 %4").arg(key, name, what, root));
    };
    // As many links as the system itself follows in one name.
    for (int links = 0; links <= 40; ++links) {
        if (!IsInside(root, path))
            throw outside();
        const QStringList parts = path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        QString at = root;
        bool followed = false;
        for (qsizetype k = 0; k < parts.size() && !followed; ++k) {
            const QString next = at.endsWith(u'/') ? at + parts[k] : at + u'/' + parts[k];
            const QByteArray native = QFile::encodeName(next);
            struct stat status { };
            if (::lstat(native.constData(), &status) != 0)
                return path;
            if (S_ISLNK(status.st_mode)) {
                QByteArray target(PATH_MAX, '\0');
                const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
                if (length < 0 || length >= target.size())
                    throw outside();
                target.truncate(length);
                const QString leads = QFile::decodeName(target);
                QString rest = QStringList(parts.mid(k + 1)).join(u'/');
                path = QDir::cleanPath((QDir::isAbsolutePath(leads) ? leads : at + u'/' + leads)
                    + (rest.isEmpty() ? QString() : u'/' + rest));
                followed = linked = true;
            }
            at = next;
        }
        if (!followed)
            return path;
    }
    throw outside();
}

EJobUsage::EJobUsage(const QString& problem)
    : std::runtime_error(problem.toStdString())
{
}

struct TJobPlaces::TPrivate {
    QString InputDir; // canonical: where jobs' files are read from
    QString OutputDir; // canonical, or empty: outputs from the working folder
    TFolderHandle Output; // OutputDir, held open: the folders jobs name are made from it
    std::shared_ptr<const TConfinedFolder> Folder; // OutputDir, open: what jobs write goes in it
    QStringList Servers; // the servers jobs may name, as ServerKey gives them
};

TJobPlaces::TJobPlaces()
    : d(std::make_unique<TPrivate>())
{
    d->InputDir = QFileInfo(QDir::currentPath()).canonicalFilePath();
}

TJobPlaces::~TJobPlaces() = default;

void TJobPlaces::SetInputFolder(const QString& dir)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        throw EJobUsage(QStringLiteral("--input-dir %1 is not a folder").arg(dir));
    d->InputDir = canonical;
}

// Made as mkdir -p makes it when missing, and held open.
void TJobPlaces::SetOutputFolder(const QString& dir)
{
    if (!QFileInfo::exists(dir) && !QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("--output-dir %1 cannot be made: %2")
                                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    d->OutputDir = QFileInfo(dir).canonicalFilePath();
    if (d->OutputDir.isEmpty() || !QFileInfo(d->OutputDir).isDir())
        throw EJobUsage(QStringLiteral("--output-dir %1 is not a folder").arg(dir));
    d->Output = TFolderHandle(
        ::open(QFile::encodeName(d->OutputDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d->Output.Fd() < 0)
        throw std::runtime_error(QStringLiteral("--output-dir %1 cannot be opened: %2")
                                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    try {
        d->Folder = std::make_shared<const TConfinedFolder>(d->OutputDir);
    } catch (const EWriteError& error) {
        throw EJobUsage(QString::fromUtf8(error.what()));
    }
}

// A password is never in a server's URL.
void TJobPlaces::AllowServer(const QString& text)
{
    const QString key = ServerKey(text);
    if (key.isEmpty())
        throw EJobUsage(
            QStringLiteral("--allow-server takes a server's URL, such as postgresql://user@host:5432/name"));
    const QUrl url(key);
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        throw EJobUsage(QStringLiteral(
            "--allow-server: a password never stands in the URL; the driver reads PGPASSWORD or ~/.pgpass"));
    d->Servers.append(key);
}

QString TJobPlaces::InputFolder() const { return d->InputDir; }

QString TJobPlaces::OutputFolder() const { return d->OutputDir; }

QString TJobPlaces::Input(const QString& name, const QString& key) const
{
    return JobPaths::InsideFolder(d->InputDir, name, key, QStringLiteral("input folder"));
}

bool TJobPlaces::IsServerAllowed(const QString& url) const { return d->Servers.contains(ServerKey(url)); }

std::shared_ptr<const TConfinedFolder> TJobPlaces::Folder() const { return d->Folder; }

// The folders on the output's way are made when missing, each from the one before it held open and
// none through a link, so that a link planted in the output folder cannot lead a folder or a file
// out; a link as the output's own name is followed only to a place inside.
QString TJobPlaces::Output(const QString& output) const
{
    if (d->OutputDir.isEmpty())
        return output;
    const QString clean = QDir::cleanPath(output);
    if (QDir::isAbsolutePath(clean) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        throw EJobUsage(
            QStringLiteral("\"output\" %1 is outside the output folder: give a path inside it").arg(output));
    const QStringList parts = clean.split(u'/');
    TFolderHandle folder;
    int at = d->Output.Fd();
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
        const QByteArray name = QFile::encodeName(parts[k]);
        const QString made = QStringList(parts.mid(0, k + 1)).join(u'/');
        // Modes as mkdir -p gives them: what the umask leaves of rwxrwxrwx.
        if (::mkdirat(at, name.constData(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error(CannotWriteMessage(output,
                QStringLiteral("cannot make the folder %1: %2")
                    .arg(made, QString::fromLocal8Bit(std::strerror(errno))))
                                         .toStdString());
        const int next = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int problem = errno;
            struct stat status { };
            // With O_DIRECTORY, a link is refused as "not a folder" rather than as a link.
            if (problem == ELOOP
                || (::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(status.st_mode)))
                throw EJobUsage(
                    QStringLiteral("\"output\" %1 passes through the link %2, which an output may not follow")
                        .arg(output, made));
            throw std::runtime_error(CannotWriteMessage(
                output, QStringLiteral("%1: %2").arg(made, QString::fromLocal8Bit(std::strerror(problem))))
                                         .toStdString());
        }
        folder = TFolderHandle(next);
        at = next;
    }
    const QString path = QDir(d->OutputDir).filePath(clean);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty() || !target.startsWith(d->OutputDir + u'/'))
            throw EJobUsage(QStringLiteral("\"output\" %1 leads outside the output folder").arg(output));
    }
    return path;
}
