/*
 * Makes one process the first under a name and lets later ones pass their arguments to it. A file
 * lock decides who is first, the publication record says where to reach it, and a copy-data
 * message carries the arguments. The first instance takes the lock on construction and then
 * publishes its channel; a later one waits for that record, sends, and reports a failure to the
 * user.
 */
#include "SingleInstance.h"

#include "AppPaths.h"
#include "BinaryStream.h"
#include "MessageBox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// DecodeActivation reads these fields in the same order, so the two must change together.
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
        // Each argument takes at least the 4 bytes of its length, so a count of 1000 needs 4000
        // more bytes. Asking before the loop keeps a false count from driving it.
        stream.RequireAvailable(count, 4, "activation arguments");
        QStringList arguments;
        for (std::int32_t i = 0; i < count; ++i)
            arguments << QString::fromStdU16String(stream.ReadString());
        // Bytes left over mean that the payload is not what the count announced, so the whole
        // message is refused.
        if (stream.Remaining() != 0)
            return std::nullopt;
        // A count of 0 gives an empty list, which is a valid activation and differs from nothing.
        return arguments;
    } catch (const EStreamError&) {
        return std::nullopt;
    }
}

TSingleInstance::TSingleInstance(const QString& name) : FName(name)
{
    // The lock is a file of its own because publishing replaces the record by a rename, and a lock
    // on the old file would not cover the new one.
    const QString lockPath = PublicationPath(name) + QStringLiteral(".lock");
    // Never through a link: the lock must be a file of the runtime folder itself.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EPublicationError(("Cannot open the instance lock " + lockPath + ": "
                                 + (errno == ELOOP ? QStringLiteral("it is a symbolic link") : QString::fromLocal8Bit(std::strerror(errno)))).toStdString());
    // Does not wait: if another process holds the lock, FLockFd stays -1 and this object is a
    // later start. The lock lives as long as the open descriptor, and O_CLOEXEC keeps programs
    // started from here from inheriting it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        FLockFd = fd;
    else
        ::close(fd);
}

TSingleInstance::~TSingleInstance()
{
    // The record goes while the lock is still held, so no new first instance can have published
    // through this class in between. The lock file itself stays for the next start.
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
        // Read before the deadline is tested, so a timeout of 0 still makes one attempt.
        if (auto record = ReadPublication(FName))
            return record;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
}

TSendResult TSingleInstance::Activate(const QStringList& arguments, int timeoutMs) const
{
    // Waiting for the record is capped at 5 seconds, and sending then gets the full timeout: with
    // 30000 ms the call may take about 35 seconds.
    const auto primary = Primary(std::min(timeoutMs, 5000));
    if (!primary) {
        TSendResult result;
        result.Status = TSendStatus::NoReceiver;
        result.Error = QStringLiteral("No running instance publishes %1").arg(FName);
        return result;
    }
    return SendCopyData(primary->Handle, ActivationCode, EncodeActivation(arguments), timeoutMs);
}

int HandOverToFirstInstance(const TSingleInstance& instance, const QStringList& arguments, const QString& program,
                            const QString& what, int timeoutMs)
{
    const TSendResult sent = instance.Activate(arguments, timeoutMs);
    if (sent.Ok())
        return 0;
    const QString text = QStringLiteral("The running %1 did not take %2: %3").arg(program, what, sent.Error);
    // Written before any box, so the reason is on record even where no window can be shown or the
    // box stays open.
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(text));
    // A box only where a person can see it: not on the offscreen or minimal platforms of tests
    // and scripts, where nobody would close it.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal")) {
        TWidgetMessageHandler widgets;
        IMessageHandler* previous = MessageBox::SetHandler(&widgets);
        MessageBox::Error(program, text);
        // The handler lives on this stack frame, so the previous one must be back before the block
        // ends.
        MessageBox::SetHandler(previous);
    }
    return 1;
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    // show() would leave a minimised window minimised, while showNormal() would shrink a maximised
    // one, hence the two cases.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    // Raising changes the stacking order but not the keyboard focus, which is asked for separately
    // and which the window system may refuse.
    window->activateWindow();
}
