#include "SingleInstance.h"

#include "AppPaths.h"
#include "BinaryStream.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QByteArray EncodeActivation(const QStringList& arguments)
{
    TMemoryStream stream;
    stream.WriteInt32(static_cast<std::int32_t>(arguments.size()));
    for (const QString& argument : arguments)
        stream.WriteString(argument.toStdU16String());
    const auto& data = stream.Data();
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

std::optional<QStringList> DecodeActivation(const TCopyDataMessage& message)
{
    if (message.dwData != ActivationCode || !message.lpData)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::byte*>(message.lpData->constData());
    TMemoryStream stream(std::span<const std::byte>(bytes, static_cast<std::size_t>(message.lpData->size())));
    try {
        const std::int32_t count = stream.ReadInt32();
        stream.RequireAvailable(count, 4, "activation arguments");
        QStringList arguments;
        for (std::int32_t i = 0; i < count; ++i)
            arguments << QString::fromStdU16String(stream.ReadString());
        if (stream.Remaining() != 0)
            return std::nullopt;
        return arguments;
    } catch (const EStreamError&) {
        return std::nullopt;
    }
}

TSingleInstance::TSingleInstance(const QString& name) : FName(name)
{
    const QString lockPath = PublicationPath(name) + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EPublicationError(("Cannot open the instance lock " + lockPath).toStdString());
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        FLockFd = fd;
    else
        ::close(fd);
}

TSingleInstance::~TSingleInstance()
{
    FPublication.reset();
    if (FLockFd >= 0)
        ::close(FLockFd); // frees the lock
}

void TSingleInstance::Publish(std::uint32_t handle)
{
    if (!IsPrimary())
        throw EPublicationError(("Only the first instance publishes " + FName).toStdString());
    FPublication = TPublication::Publish(FName, handle);
}

std::optional<TPublishedRecord> TSingleInstance::Primary(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (auto record = ReadPublication(FName))
            return record;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
}

TSendResult TSingleInstance::Activate(const QStringList& arguments, int timeoutMs) const
{
    const auto primary = Primary(std::min(timeoutMs, 5000));
    if (!primary) {
        TSendResult result;
        result.Status = TSendStatus::NoReceiver;
        result.Error = QStringLiteral("No running instance publishes %1").arg(FName);
        return result;
    }
    return SendCopyData(primary->Handle, ActivationCode, EncodeActivation(arguments), timeoutMs);
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
