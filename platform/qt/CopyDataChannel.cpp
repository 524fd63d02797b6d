#include "CopyDataChannel.h"

#include "AppPaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

#include <map>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

// One message per connection. Request: magic, dwData, cbData, payload flag, then cbData payload
// bytes when the flag is 1. Reply: magic, status, the handler's result. Little-endian.
constexpr char RequestMagic[4] = {'C', 'D', 'M', '1'};
constexpr char ReplyMagic[4] = {'C', 'D', 'R', '1'};
constexpr qsizetype OffDwData = 4;
constexpr qsizetype OffCbData = 8;
constexpr qsizetype OffHasData = 12;
constexpr qsizetype RequestHeaderSize = 13;
constexpr qsizetype OffStatus = 4;
constexpr qsizetype OffResult = 5;
constexpr qsizetype ReplySize = 9;
constexpr quint8 ReplyHandled = 0;
constexpr quint8 ReplyRefused = 1;

std::uint32_t U32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QByteArray Reply(quint8 status, std::int32_t result)
{
    QByteArray reply(ReplySize, '\0');
    std::copy(std::begin(ReplyMagic), std::end(ReplyMagic), reply.begin());
    reply[OffStatus] = static_cast<char>(status);
    qToLittleEndian<qint32>(result, reply.data() + OffResult);
    return reply;
}

std::int64_t PeerPid(QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return 0;
    return credentials.pid;
}

} // namespace

QString CopyDataSocketPath(std::uint32_t handle)
{
    return QDir(RuntimeDir()).filePath(QStringLiteral("wnd-%1").arg(handle));
}

struct TCopyDataChannel::TImpl {
    TCopyDataHandler Handler;
    std::function<void(const QString&)> Refusal;
    QLocalServer Server;
    std::uint32_t Handle = 0;
    struct TConnection {
        QByteArray Buffer;
        std::int64_t Pid = 0;
        QTimer* Idle = nullptr;    // closes it when it sends nothing for IdleLimitMs (owned by the socket)
        std::uint64_t Accepted = 0; // the order of acceptance, to close the oldest idle one first
        bool Done = false;
        bool InHandler = false; // its handler is running (and may run a nested event loop)
        bool Closed = false;    // the sender went away meanwhile
    };
    std::map<QLocalSocket*, TConnection> Connections;
    qsizetype Buffered = 0; // bytes held for frames not complete yet, over all connections
    qsizetype MaxBuffered = MaxCopyDataBuffered;
    int MaxIncomplete = MaxIncompleteConnections;
    int IdleLimitMs = CopyDataIdleLimitMs;
    std::uint64_t AcceptedCount = 0;

    // The connections in the middle of a frame: some of it came, not all. One that has sent
    // nothing yet is not counted, so idle connections never keep a sender out.
    int Incomplete() const
    {
        int count = 0;
        for (const auto& [socket, connection] : Connections)
            count += !connection.Done && !connection.Buffer.isEmpty() ? 1 : 0;
        return count;
    }

    // A connection that sent nothing for the idle limit is closed; a frame cut short is reported
    // as refused.
    void IdleTimeout(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end() || it->second.Done || it->second.InHandler)
            return;
        // Closed without an answer: an answer could see the socket close, and forget it, under us.
        if (!it->second.Buffer.isEmpty() && Refusal)
            Refusal(QStringLiteral("Message from process %1 refused: nothing more of the frame came for %2 ms after %3 bytes")
                        .arg(it->second.Pid)
                        .arg(IdleLimitMs)
                        .arg(it->second.Buffer.size()));
        Drop(it);
    }

    // Closes a connection at once and forgets it.
    void Drop(std::map<QLocalSocket*, TConnection>::iterator it)
    {
        QLocalSocket* socket = it->first;
        Forget(it);
        socket->abort();
    }

    // Makes room for one more connection: the oldest that has sent nothing goes. False when every
    // open connection is sending or answered.
    bool MakeRoom()
    {
        auto oldest = Connections.end();
        for (auto it = Connections.begin(); it != Connections.end(); ++it)
            if (!it->second.Done && !it->second.InHandler && it->second.Buffer.isEmpty()
                && (oldest == Connections.end() || it->second.Accepted < oldest->second.Accepted))
                oldest = it;
        if (oldest == Connections.end())
            return false;
        Drop(oldest);
        return true;
    }

    void Release(TConnection& connection)
    {
        Buffered -= connection.Buffer.size();
        connection.Buffer = QByteArray();
    }

    void Refuse(QLocalSocket* socket, TConnection& connection, const QString& reason)
    {
        connection.Done = true;
        Release(connection);
        if (Refusal)
            Refusal(QStringLiteral("Message from process %1 refused: %2").arg(connection.Pid).arg(reason));
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(Reply(ReplyRefused, 0));
            socket->flush();
            socket->disconnectFromServer();
        }
    }

    // Hands a complete frame to the handler; waits while it is incomplete; refuses a bad one.
    void Examine(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end() || it->second.Done)
            return;
        TConnection& c = it->second;
        const QByteArray arrived = socket->readAll();
        if (c.Idle && !arrived.isEmpty())
            c.Idle->start(IdleLimitMs);
        if (Buffered + arrived.size() > MaxBuffered)
            return Refuse(socket, c, QStringLiteral("the receiver holds %1 bytes of unfinished messages already").arg(Buffered));
        c.Buffer += arrived;
        Buffered += arrived.size();
        if (c.Buffer.size() < RequestHeaderSize) {
            if (c.Buffer.size() >= 4 && !c.Buffer.startsWith(QByteArray(RequestMagic, 4)))
                Refuse(socket, c, QStringLiteral("not a message frame"));
            return;
        }
        if (!c.Buffer.startsWith(QByteArray(RequestMagic, 4)))
            return Refuse(socket, c, QStringLiteral("not a message frame"));
        const auto hasData = static_cast<quint8>(c.Buffer[OffHasData]);
        const std::uint32_t cbData = U32At(c.Buffer, OffCbData);
        if (hasData > 1)
            return Refuse(socket, c, QStringLiteral("invalid payload flag %1").arg(hasData));
        if (hasData == 1 && cbData > MaxCopyDataPayload)
            return Refuse(socket, c, QStringLiteral("payload of %1 bytes is above the limit of %2 bytes")
                                         .arg(cbData).arg(MaxCopyDataPayload));
        const qsizetype expected = RequestHeaderSize + (hasData == 1 ? static_cast<qsizetype>(cbData) : 0);
        if (c.Buffer.size() < expected) {
            // Room for the whole frame at once, so that its growth never doubles what it holds.
            if (c.Buffer.capacity() < expected)
                c.Buffer.reserve(expected);
            return;
        }
        if (c.Buffer.size() > expected)
            return Refuse(socket, c, QStringLiteral("%1 bytes past the declared payload").arg(c.Buffer.size() - expected));

        TCopyDataMessage message;
        message.dwData = U32At(c.Buffer, OffDwData);
        message.cbData = cbData;
        if (hasData == 1)
            message.lpData = c.Buffer.mid(RequestHeaderSize);
        message.SenderPid = c.Pid;
        c.Done = true;
        Release(c);
        if (c.Idle)
            c.Idle->stop();
        // The handler may send messages of its own or show a window and so run a nested event
        // loop, in which the sender may give up and the socket close: the socket stays alive until
        // the handler has returned (Closed only marks it then) and is answered if still connected.
        c.InHandler = true;
        const std::int32_t result = Handler ? Handler(message) : 0;
        const auto after = Connections.find(socket);
        if (after == Connections.end())
            return; // the channel was closed meanwhile
        after->second.InHandler = false;
        if (after->second.Closed) {
            Forget(after);
            return;
        }
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(Reply(ReplyHandled, result));
            socket->flush();
            socket->disconnectFromServer();
        }
    }

    void Forget(std::map<QLocalSocket*, TConnection>::iterator it)
    {
        QLocalSocket* socket = it->first;
        if (it->second.Idle)
            it->second.Idle->stop();
        Release(it->second);
        Connections.erase(it);
        QObject::disconnect(socket, nullptr, &Server, nullptr);
        socket->deleteLater();
    }

    void Closed(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end())
            return;
        if (!it->second.Done && !it->second.Buffer.isEmpty())
            Refuse(socket, it->second, QStringLiteral("the frame ended after %1 bytes, short of its declared length")
                                           .arg(it->second.Buffer.size()));
        if (it->second.InHandler) {
            // Deleting it now would pull it from under its own read handler: Examine forgets it
            // once the handler has returned.
            it->second.Closed = true;
            return;
        }
        Forget(it);
    }

    void Accept()
    {
        while (QLocalSocket* socket = Server.nextPendingConnection()) {
            const bool full = static_cast<int>(Connections.size()) >= MaxCopyDataConnections && !MakeRoom();
            if (full || Incomplete() >= MaxIncomplete) {
                // Senders that open connections and never finish their frames hold no more of
                // the receiver than this; the others wait their turn or are refused.
                TConnection refused;
                refused.Pid = PeerPid(socket);
                Refuse(socket, refused, full ? QStringLiteral("%1 connections are open already").arg(MaxCopyDataConnections)
                                             : QStringLiteral("%1 connections are sending already").arg(MaxIncomplete));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            TConnection& added = Connections[socket];
            added.Pid = PeerPid(socket);
            added.Accepted = ++AcceptedCount;
            added.Idle = new QTimer(socket);
            added.Idle->setSingleShot(true);
            QObject::connect(added.Idle, &QTimer::timeout, &Server, [this, socket] { IdleTimeout(socket); });
            added.Idle->start(IdleLimitMs);
            QObject::connect(socket, &QLocalSocket::readyRead, &Server, [this, socket] { Examine(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, &Server, [this, socket] { Closed(socket); });
            if (socket->bytesAvailable() > 0)
                Examine(socket);
        }
    }
};

TCopyDataChannel::TCopyDataChannel(TCopyDataHandler handler) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Handler = std::move(handler);
    FImpl->Refusal = [](const QString& reason) { qWarning("%s", qPrintable(reason)); };
    FImpl->Server.setSocketOptions(QLocalServer::UserAccessOption);
    try {
        for (int attempt = 0; attempt < 100 && FImpl->Handle == 0; ++attempt) {
            const std::uint32_t handle = QRandomGenerator::system()->bounded(1u, 0x7fffffffu);
            const QString path = CopyDataSocketPath(handle);
            if (QFile::exists(path))
                continue;
            if (FImpl->Server.listen(path))
                FImpl->Handle = handle;
        }
    } catch (const EPathError& e) {
        throw EChannelError(e.what());
    }
    if (FImpl->Handle == 0)
        throw EChannelError(("Cannot open a message channel: " + FImpl->Server.errorString()).toStdString());
    QObject::connect(&FImpl->Server, &QLocalServer::newConnection, &FImpl->Server, [impl = FImpl.get()] { impl->Accept(); });
}

TCopyDataChannel::~TCopyDataChannel()
{
    for (auto& [socket, connection] : FImpl->Connections) {
        QObject::disconnect(socket, nullptr, &FImpl->Server, nullptr);
        socket->abort();
    }
    FImpl->Connections.clear();
    FImpl->Server.close(); // removes the socket file
}

std::uint32_t TCopyDataChannel::Handle() const { return FImpl->Handle; }

QString TCopyDataChannel::SocketPath() const { return FImpl->Server.fullServerName(); }

void TCopyDataChannel::SetHandler(TCopyDataHandler handler) { FImpl->Handler = std::move(handler); }

void TCopyDataChannel::SetLimits(qsizetype maxBuffered, int maxIncomplete, int idleLimitMs)
{
    FImpl->MaxBuffered = maxBuffered;
    FImpl->MaxIncomplete = maxIncomplete;
    FImpl->IdleLimitMs = idleLimitMs;
}

void TCopyDataChannel::SetRefusalCallback(std::function<void(const QString&)> callback)
{
    FImpl->Refusal = std::move(callback);
}

TSendResult SendCopyData(std::uint32_t handle, std::uint32_t dwData, const QByteArray& lpData, int timeoutMs)
{
    TCopyDataMessage message;
    message.dwData = dwData;
    message.cbData = static_cast<std::uint32_t>(lpData.size());
    message.lpData = lpData;
    return SendCopyData(handle, message, timeoutMs);
}

TSendResult SendCopyData(std::uint32_t handle, std::uint32_t dwData, std::uint32_t cbData, int timeoutMs)
{
    TCopyDataMessage message;
    message.dwData = dwData;
    message.cbData = cbData;
    return SendCopyData(handle, message, timeoutMs);
}

TSendResult SendCopyData(std::uint32_t handle, const TCopyDataMessage& message, int timeoutMs)
{
    TSendResult result;
    if (message.lpData && static_cast<std::uint64_t>(message.lpData->size()) != message.cbData) {
        result.Error = QStringLiteral("cbData %1 does not match the payload of %2 bytes")
                           .arg(message.cbData).arg(message.lpData->size());
        return result;
    }
    if (message.lpData && message.cbData > MaxCopyDataPayload) {
        result.Error = QStringLiteral("payload of %1 bytes is above the limit").arg(message.cbData);
        return result;
    }
    QString path;
    try {
        path = CopyDataSocketPath(handle);
    } catch (const EPathError& e) {
        result.Error = QString::fromUtf8(e.what());
        return result;
    }
    if (handle == 0 || !QFile::exists(path)) {
        result.Status = TSendStatus::NoReceiver;
        result.Error = QStringLiteral("No window with handle %1").arg(handle);
        return result;
    }

    QByteArray frame(RequestHeaderSize, '\0');
    std::copy(std::begin(RequestMagic), std::end(RequestMagic), frame.begin());
    qToLittleEndian<quint32>(message.dwData, frame.data() + OffDwData);
    qToLittleEndian<quint32>(message.cbData, frame.data() + OffCbData);
    frame[OffHasData] = message.lpData ? 1 : 0;
    if (message.lpData)
        frame += *message.lpData;

    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(timeoutMs)) {
        result.Status = TSendStatus::NoReceiver;
        result.Error = QStringLiteral("No window with handle %1: %2").arg(handle).arg(socket.errorString());
        return result;
    }

    // Wait in a nested loop that still serves this thread's own channels (see the header).
    QByteArray reply;
    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { timedOut = true; loop.quit(); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.size() >= ReplySize)
            loop.quit();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.write(frame);
    timer.start(timeoutMs);
    if (reply.size() < ReplySize && socket.state() == QLocalSocket::ConnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    reply += socket.readAll();
    socket.abort();

    if (reply.size() >= ReplySize && reply.startsWith(QByteArray(ReplyMagic, 4))) {
        const auto status = static_cast<quint8>(reply[OffStatus]);
        if (status == ReplyHandled) {
            result.Status = TSendStatus::Delivered;
            result.Result = qFromLittleEndian<qint32>(reply.constData() + OffResult);
        } else {
            result.Status = TSendStatus::Refused;
            result.Error = QStringLiteral("The window with handle %1 refused the message").arg(handle);
        }
    } else if (timedOut) {
        result.Status = TSendStatus::Timeout;
        result.Error = QStringLiteral("The window with handle %1 did not answer within %2 ms").arg(handle).arg(timeoutMs);
    } else {
        result.Status = TSendStatus::Failed;
        result.Error = QStringLiteral("The connection to the window with handle %1 broke").arg(handle);
    }
    return result;
}
