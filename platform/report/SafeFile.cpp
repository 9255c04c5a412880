#include <Skewline/report/SafeFile.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// An existing target that is not a regular file is written in place, never replaced.
bool WrittenInPlace(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

// Why a write into the folder failed where the device said nothing useful.
QString WhyIncomplete(const QString& path)
{
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() < 64 * 1024)
        return QStringLiteral("No space left on device");
    return QStringLiteral("the file was not written completely");
}

} // namespace

QString CannotWriteMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

void WriteFileSafely(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    auto fail = [&](const QString& reason) { throw EWriteError(CannotWriteMessage(path, reason).toStdString()); };
    // Made in memory first: a writer that meets a full disk half way may not say so, but the bytes
    // it made can be counted on the disk before they replace anything.
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (!write(content))
        fail(QStringLiteral("the content could not be made"));
    const QByteArray& data = content.data();
    TSafeTarget target(path);
    QFile file(target.Path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(file.errorString());
    if (file.write(data) != data.size() || !file.flush())
        fail(file.error() != QFileDevice::NoError ? file.errorString() : WhyIncomplete(target.Path()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    target.Commit([&](const QString& written) { return QFileInfo(written).size() == data.size(); });
}

TSafeTarget::TSafeTarget(const QString& target)
    : FTarget(target)
{
    if (WrittenInPlace(target)) {
        FDirect = true;
        FPath = target;
        return;
    }
    const QFileInfo info(target);
    QTemporaryFile temporary(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        const QString reason = info.absoluteDir().exists() ? temporary.errorString()
                                                           : QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
        throw EWriteError(CannotWriteMessage(target, reason).toStdString());
    }
    FPath = temporary.fileName();
}

TSafeTarget::~TSafeTarget()
{
    if (!FDone && !FDirect)
        QFile::remove(FPath);
}

void TSafeTarget::Commit(const std::function<bool(const QString& path)>& complete)
{
    auto fail = [&](const QString& reason) {
        throw EWriteError(CannotWriteMessage(FTarget, reason).toStdString());
    };
    if (FDirect) {
        // A device or a pipe takes what it is given; there is nothing to read back.
        FDone = true;
        return;
    }
    if (!complete(FPath))
        fail(WhyIncomplete(FPath));
    // The new file takes the old one's permissions, or those of a newly made file.
    const QFileDevice::Permissions permissions = QFileInfo::exists(FTarget)
        ? QFile::permissions(FTarget)
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(FPath, permissions);
    if (std::rename(QFile::encodeName(FPath).constData(), QFile::encodeName(FTarget).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    FDone = true;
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
