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
#include <sys/ioctl.h>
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
    // A connection is silent until its first bytes come; it then waits for a turn to send (one of
    // MaxIncomplete), and sends, its whole frame due within the frame limit from the start of its
    // turn; then its frame is done (handled or refused).
    enum class TState { Silent, Waiting, Sending, Done };
    struct TConnection {
        QByteArray Buffer;
        std::int64_t Pid = 0;
        QTimer* Limit = nullptr;    // the silent connection's or the frame's limit (owned by the socket)
        std::uint64_t Accepted = 0; // the order of acceptance: turns go in this order
        TState State = TState::Silent;
        bool Grace = false;     // the frame's limit was stretched once for bytes that had come in time
        bool InHandler = false; // its handler is running (and may run a nested event loop)
        bool Closed = false;    // the sender went away meanwhile
    };
    std::map<QLocalSocket*, TConnection> Connections;
    qsizetype Buffered = 0; // bytes held for frames not complete yet, over all connections
    qsizetype MaxBuffered = MaxCopyDataBuffered;
    int MaxIncomplete = MaxIncompleteConnections;
    int IdleLimitMs = CopyDataIdleLimitMs;
    int FrameLimitMs = CopyDataFrameLimitMs;
    std::uint64_t AcceptedCount = 0;

    // The connections whose turn it is to send.
    int Sending() const
    {
        int count = 0;
        for (const auto& [socket, connection] : Connections)
            count += connection.State == TState::Sending ? 1 : 0;
        return count;
    }

    // Gives free turns to the connections that wait for one, the longest waiting first.
    void Admit()
    {
        while (Sending() < MaxIncomplete) {
            auto next = Connections.end();
            for (auto it = Connections.begin(); it != Connections.end(); ++it)
                if (it->second.State == TState::Waiting
                    && (next == Connections.end() || it->second.Accepted < next->second.Accepted))
                    next = it;
            if (next == Connections.end())
                return;
            next->second.State = TState::Sending;
            next->second.Limit->start(FrameLimitMs);
            Examine(next->first); // may end the frame and free the turn again
        }
    }

    // Bytes of this connection that came but are not read yet (in the socket's buffer or the
    // system's).
    static qsizetype Unread(QLocalSocket* socket)
    {
        int pending = 0;
        const auto fd = static_cast<int>(socket->socketDescriptor());
        if (fd < 0 || ::ioctl(fd, FIONREAD, &pending) != 0)
            pending = 0;
        return socket->bytesAvailable() + pending;
    }

    // The frame's length when its header has come; 0 before.
    static qsizetype Expected(const QByteArray& buffer)
    {
        if (buffer.size() < RequestHeaderSize)
            return 0;
        const bool hasData = static_cast<quint8>(buffer[OffHasData]) == 1;
        return RequestHeaderSize + (hasData ? static_cast<qsizetype>(U32At(buffer, OffCbData)) : 0);
    }

    // A silent connection that sent nothing for the idle limit is closed; a frame that did not come
    // whole within its limit is refused. A frame whose rest had come in time while this thread was
    // busy is read first.
    void LimitPassed(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end() || it->second.InHandler)
            return;
        TConnection& c = it->second;
        if (c.State == TState::Silent) {
            Drop(it);
            Admit();
            return;
        }
        if (c.State != TState::Sending)
            return;
        const qsizetype expected = Expected(c.Buffer);
        if (!c.Grace && expected > 0 && c.Buffer.size() + Unread(socket) >= expected) {
            c.Grace = true;
            c.Limit->start(FrameLimitMs);
            Examine(socket);
            Admit();
            return;
        }
        // Closed without an answer: an answer could see the socket close, and forget it, under us.
        if (Refusal)
            Refusal(QStringLiteral("Message from process %1 refused: the frame did not come whole within %2 ms "
                                   "(%3 bytes came)")
                        .arg(c.Pid)
                        .arg(FrameLimitMs)
                        .arg(c.Buffer.size()));
        Drop(it);
        Admit();
    }

    // Closes a connection at once and forgets it.
    void Drop(std::map<QLocalSocket*, TConnection>::iterator it)
    {
        QLocalSocket* socket = it->first;
        Forget(it);
        socket->abort();
    }

    // Makes room for one more connection: the oldest that has sent nothing goes. False when every
    // open connection is sending, waiting to, or answered.
    bool MakeRoom()
    {
        auto oldest = Connections.end();
        for (auto it = Connections.begin(); it != Connections.end(); ++it)
            if (it->second.State == TState::Silent && !it->second.InHandler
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
        connection.State = TState::Done;
        if (connection.Limit)
            connection.Limit->stop();
        Release(connection);
        if (Refusal)
            Refusal(QStringLiteral("Message from process %1 refused: %2").arg(connection.Pid).arg(reason));
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(Reply(ReplyRefused, 0));
            socket->flush();
            socket->disconnectFromServer();
        }
    }

    // New bytes: a silent connection asks for a turn; one whose turn it is reads them.
    void Arrived(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end())
            return;
        if (it->second.State == TState::Silent) {
            it->second.State = TState::Waiting;
            it->second.Limit->stop();
            Admit();
        } else if (it->second.State == TState::Sending) {
            Examine(socket);
            Admit();
        }
    }

    // Hands a complete frame to the handler; waits while it is incomplete; refuses a bad one. The
    // turn a frame ends frees is given by the caller (Admit).
    void Examine(QLocalSocket* socket)
    {
        const auto it = Connections.find(socket);
        if (it == Connections.end() || it->second.State != TState::Sending)
            return;
        TConnection& c = it->second;
        const QByteArray arrived = socket->readAll();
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
        const qsizetype expected = Expected(c.Buffer);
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
        c.State = TState::Done;
        Release(c);
        c.Limit->stop();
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
        if (it->second.Limit)
            it->second.Limit->stop();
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
        if (it->second.State == TState::Sending)
            Refuse(socket, it->second, QStringLiteral("the frame ended after %1 bytes, short of its declared length")
                                           .arg(it->second.Buffer.size()));
        if (it->second.InHandler) {
            // Deleting it now would pull it from under its own read handler: Examine forgets it
            // once the handler has returned.
            it->second.Closed = true;
            return;
        }
        Forget(it);
        Admit();
    }

    void Accept()
    {
        while (QLocalSocket* socket = Server.nextPendingConnection()) {
            if (static_cast<int>(Connections.size()) >= MaxCopyDataConnections && !MakeRoom()) {
                // Senders that open connections and never finish their frames hold no more of
                // the receiver than this; the others wait their turn or are refused.
                TConnection refused;
                refused.Pid = PeerPid(socket);
                Refuse(socket, refused, QStringLiteral("%1 connections are open already").arg(MaxCopyDataConnections));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // What waits for its turn stays in the system's buffers beyond this, and its sender waits.
            socket->setReadBufferSize(64 * 1024);
            TConnection& added = Connections[socket];
            added.Pid = PeerPid(socket);
            added.Accepted = ++AcceptedCount;
            added.Limit = new QTimer(socket);
            added.Limit->setSingleShot(true);
            QObject::connect(added.Limit, &QTimer::timeout, &Server, [this, socket] { LimitPassed(socket); });
            added.Limit->start(IdleLimitMs);
            QObject::connect(socket, &QLocalSocket::readyRead, &Server, [this, socket] { Arrived(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, &Server, [this, socket] { Closed(socket); });
            if (socket->bytesAvailable() > 0)
                Arrived(socket);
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

void TCopyDataChannel::SetLimits(qsizetype maxBuffered, int maxIncomplete, int idleLimitMs, int frameLimitMs)
{
    FImpl->MaxBuffered = maxBuffered;
    FImpl->MaxIncomplete = maxIncomplete;
    FImpl->IdleLimitMs = idleLimitMs;
    FImpl->FrameLimitMs = frameLimitMs;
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
