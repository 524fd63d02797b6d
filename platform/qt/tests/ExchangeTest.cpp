// Message channels, publication records and single-instance activation, within this process and
// with a second process (ExchangePeer).
#include "AppPaths.h"
#include "EventWait.h"
#include "CopyDataChannel.h"
#include "Publication.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <QTimer>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");

    void SetUp() override
    {
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", oldRuntime); }

    // Starts the peer and waits for its first line.
    static QString StartPeer(QProcess& peer, const QStringList& args)
    {
        peer.start(QStringLiteral(EXCHANGE_PEER), args);
        if (!peer.waitForStarted(5000) || !peer.waitForReadyRead(10000))
            return {};
        return QString::fromUtf8(peer.readLine()).trimmed();
    }
};

using suite::test::WaitUntil;

// A frame as the sender writes it (see CopyDataChannel.cpp).
QByteArray Frame(std::uint32_t dwData, std::uint32_t cbData, quint8 hasData, const QByteArray& payload)
{
    QByteArray frame("CDM1");
    frame.resize(13);
    qToLittleEndian<quint32>(dwData, frame.data() + 4);
    qToLittleEndian<quint32>(cbData, frame.data() + 8);
    frame[12] = static_cast<char>(hasData);
    return frame + payload;
}

TEST_F(ExchangeTest, MessagesArriveWholeWithTheHandlersResult)
{
    struct Case {
        const char* what;
        TCopyDataMessage message;
    };
    QByteArray big(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const Case cases[] = {
        {"payload", {2, 5, QByteArray("entry"), 0}},
        {"present but empty payload", {3, 0, QByteArray(), 0}},
        {"no payload, cbData is a process id", {6, 4242, std::nullopt, 0}},
        {"payload larger than the socket buffers", {3, static_cast<std::uint32_t>(big.size()), big, 0}},
    };
    std::vector<TCopyDataMessage> received;
    TCopyDataChannel channel([&](const TCopyDataMessage& m) {
        received.push_back(m);
        return static_cast<std::int32_t>(m.dwData * 10);
    });
    EXPECT_TRUE(QFile::exists(channel.SocketPath()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        const TSendResult r = SendCopyData(channel.Handle(), c.message);
        ASSERT_EQ(r.Status, TSendStatus::Delivered) << r.Error.toStdString();
        EXPECT_EQ(r.Result, static_cast<std::int32_t>(c.message.dwData * 10));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].dwData, c.message.dwData);
        EXPECT_EQ(received[0].cbData, c.message.cbData);
        EXPECT_EQ(received[0].lpData, c.message.lpData);
        EXPECT_EQ(received[0].SenderPid, ::getpid());
    }
}

TEST_F(ExchangeTest, AReceiverAnswersFromInsideItsHandler)
{
    // The spectrum program answers "Start calibration" by sending back while the starter waits.
    QByteArray answer;
    TCopyDataChannel starter([&](const TCopyDataMessage& m) {
        answer = m.lpData.value_or(QByteArray());
        return 0;
    });
    TCopyDataChannel peer([&](const TCopyDataMessage& m) {
        EXPECT_EQ(m.cbData, starter.Handle());
        return SendCopyData(m.cbData, 3, QByteArray("measurement")).Ok() ? 1 : -1;
    });
    const TSendResult r = SendCopyData(peer.Handle(), 6, starter.Handle());
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, 1);
    EXPECT_EQ(answer, "measurement");
}

TEST_F(ExchangeTest, MalformedFramesAreRefusedAndNeverHandled)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool closeEarly; // the sender stops writing and closes
        const char* reason;
    };
    const Case cases[] = {
        {"not a frame", QByteArray("GET / HTTP/1.0\r\n\r\n"), false, "not a message frame"},
        {"payload flag neither 0 nor 1", Frame(3, 0, 2, {}), false, "invalid payload flag"},
        {"payload above the limit", Frame(3, MaxCopyDataPayload + 1, 1, {}), false, "above the limit"},
        {"bytes past the declared payload", Frame(3, 2, 1, "abcd"), false, "past the declared payload"},
        {"payload shorter than declared", Frame(3, 100, 1, "abc"), true, "short of its declared length"},
        {"header cut short", QByteArray("CDM1\x03"), true, "short of its declared length"},
    };
    int handled = 0;
    QStringList refusals;
    TCopyDataChannel channel([&](const TCopyDataMessage&) { return ++handled; });
    channel.SetRefusalCallback([&](const QString& reason) { refusals << reason; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refusals.clear();
        QLocalSocket socket;
        socket.connectToServer(channel.SocketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(c.bytes);
        socket.flush();
        if (c.closeEarly)
            socket.disconnectFromServer();
        WaitUntil([&] { return !refusals.isEmpty(); });
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_TRUE(refusals[0].contains(c.reason)) << refusals[0].toStdString();
        EXPECT_EQ(handled, 0);
    }
    // The channel still serves well-formed messages afterwards.
    EXPECT_TRUE(SendCopyData(channel.Handle(), 3, QByteArray("ok")).Ok());
    EXPECT_EQ(handled, 1);
}

// Senders that open connections and never finish their frames hold no more of the receiver than
// its caps: a connection past the number sending at once waits its turn (and gets it when one of
// them goes), one past the bytes held for unfinished frames is refused, and the channel serves
// well-formed messages again once they are gone.
TEST_F(ExchangeTest, UnfinishedFramesAreCappedPerReceiver)
{
    int handled = 0;
    QStringList refusals;
    TCopyDataChannel channel([&](const TCopyDataMessage&) { return ++handled; });
    channel.SetRefusalCallback([&](const QString& reason) { refusals << reason; });
    auto open = [&](const QByteArray& bytes) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(channel.SocketPath());
        EXPECT_TRUE(socket->waitForConnected(2000));
        socket->write(bytes);
        socket->flush();
        return socket;
    };
    {
        std::vector<std::unique_ptr<QLocalSocket>> sending;
        for (int i = 0; i < MaxIncompleteConnections; ++i) {
            sending.push_back(open(Frame(3, 100, 1, "part")));
            WaitUntil([&] { return false; }, 20);
        }
        EXPECT_TRUE(refusals.isEmpty());
        const auto later = open(Frame(3, 2, 1, "ok"));
        WaitUntil([&] { return false; }, 200);
        EXPECT_EQ(handled, 0) << "a later sender waits its turn";
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
        sending.front()->abort();
        EXPECT_TRUE(WaitUntil([&] { return handled == 1; })) << "and gets the turn one of them leaves";
    }
    // The channel sees the eight senders go (each frame refused as cut short) before the next case.
    ASSERT_TRUE(WaitUntil([&] { return refusals.size() == MaxIncompleteConnections; }));
    {
        channel.SetLimits(100000, MaxIncompleteConnections); // the default holds 80 MiB
        const QByteArray part(60000, 'x');
        const auto first = open(Frame(3, 1000000, 1, part));
        const auto second = open(Frame(3, 1000000, 1, part));
        EXPECT_TRUE(WaitUntil([&] {
            return std::any_of(refusals.begin(), refusals.end(), [](const QString& r) { return r.contains("unfinished messages"); });
        })) << refusals.join('\n').toStdString();
    }
    WaitUntil([&] { return false; }, 100);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(SendCopyData(channel.Handle(), 3, QByteArray("ok")).Ok());
    EXPECT_EQ(handled, 2);
}

// Senders that drip their frames a byte at a time, quicker than a silent connection is closed,
// hold their turns no longer than a frame's limit, even when they come straight back: a sender
// that writes its frame at once gets through every time, and no dripped frame is handled.
TEST_F(ExchangeTest, SendersThatDripTheirFramesKeepNobodyOut)
{
    int handled = 0;
    QStringList refusals;
    TCopyDataChannel channel([&](const TCopyDataMessage& m) {
        ++handled;
        return static_cast<std::int32_t>(m.cbData);
    });
    channel.SetRefusalCallback([&](const QString& reason) { refusals << reason; });
    constexpr int kIdleMs = 1000;
    constexpr int kFrameMs = 600;
    constexpr int kDripMs = 150; // a byte each: the connection is never silent for its idle limit
    channel.SetLimits(MaxCopyDataBuffered, MaxIncompleteConnections, kIdleMs, kFrameMs);

    const QByteArray dripped = Frame(3, 100, 1, QByteArray(100, 'd'));
    struct TDripper {
        std::unique_ptr<QLocalSocket> Socket;
        qsizetype Sent = 0;
    };
    std::vector<TDripper> drippers(MaxIncompleteConnections);
    int connections = 0;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (TDripper& d : drippers) {
            if (!d.Socket || d.Socket->state() == QLocalSocket::UnconnectedState) {
                d.Socket = std::make_unique<QLocalSocket>(); // straight back
                d.Socket->connectToServer(channel.SocketPath());
                d.Sent = 0;
                ++connections;
            }
            if (d.Socket->state() == QLocalSocket::ConnectedState && d.Sent < dripped.size()) {
                d.Socket->write(dripped.mid(d.Sent++, 1));
                d.Socket->flush();
            }
        }
    });
    drip.start(kDripMs);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WaitUntil([&] { return false; }, 2 * kDripMs); // the drippers (back) hold every turn
        const TSendResult sent = SendCopyData(channel.Handle(), 3, QByteArray("honest"), 10 * kFrameMs);
        EXPECT_EQ(sent.Status, TSendStatus::Delivered) << sent.Error.toStdString();
        EXPECT_EQ(sent.Result, 6);
    }
    drip.stop();
    EXPECT_EQ(handled, 3) << "no dripped frame is handled";
    EXPECT_GT(connections, MaxIncompleteConnections) << "the drippers came back";
    EXPECT_TRUE(std::any_of(refusals.begin(), refusals.end(),
                            [](const QString& r) { return r.contains("did not come whole within 600 ms"); }))
        << refusals.join('\n').toStdString();
}

// Connections that send nothing never keep a real sender out: more of them than may be sending at
// once, or than may be open at once, are held while a later start hands its arguments over; the
// channel closes them once they idle past its limit, and refuses a frame that does not come whole in time.
TEST_F(ExchangeTest, IdleConnectionsNeverKeepASenderOut)
{
    const auto hold = [](const QString& path, int count, const QByteArray& bytes = {}) {
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(path);
            EXPECT_TRUE(socket->waitForConnected(2000)) << i;
            if (!bytes.isEmpty()) {
                socket->write(bytes);
                socket->flush();
            }
            held.push_back(std::move(socket));
            QCoreApplication::processEvents(); // a channel of this thread accepts it
        }
        return held;
    };

    QProcess first;
    ASSERT_EQ(StartPeer(first, {"instance", "IdleMap"}), "primary");
    const auto record = ReadPublication("IdleMap");
    ASSERT_TRUE(record.has_value());
    {
        const auto idle = hold(CopyDataSocketPath(record->Handle), MaxIncompleteConnections + 1);
        WaitUntil([&] { return false; }, 200); // the first instance has accepted them all
        TSingleInstance later("IdleMap");
        ASSERT_FALSE(later.IsPrimary());
        const TSendResult sent = later.Activate({"after", "idle ones"});
        EXPECT_TRUE(sent.Ok()) << sent.Error.toStdString();
    }
    ASSERT_TRUE(first.waitForFinished(5000) || first.state() == QProcess::NotRunning);
    EXPECT_EQ(QString::fromUtf8(first.readAll()).trimmed(), "activated: after|idle ones");

    int handled = 0;
    QStringList refusals;
    TCopyDataChannel channel([&](const TCopyDataMessage&) { return ++handled; });
    channel.SetRefusalCallback([&](const QString& reason) { refusals << reason; });
    channel.SetLimits(MaxCopyDataBuffered, MaxIncompleteConnections, 300, 300);
    {
        // More than may be open: the oldest idle ones make room for a sender.
        const auto idle = hold(channel.SocketPath(), MaxCopyDataConnections + 2);
        WaitUntil([&] { return false; }, 100);
        EXPECT_TRUE(SendCopyData(channel.Handle(), 3, QByteArray("room")).Ok());
        // Past the idle limit the channel closes what is left of them.
        EXPECT_TRUE(WaitUntil([&] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
        }, 5000)) << "idle connections are closed";
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    }
    {
        const auto stalled = hold(channel.SocketPath(), 1, Frame(3, 100, 1, "part"));
        EXPECT_TRUE(WaitUntil([&] { return !refusals.isEmpty(); }, 5000));
        EXPECT_TRUE(refusals.join('\n').contains("did not come whole within 300 ms")) << refusals.join('\n').toStdString();
        EXPECT_TRUE(WaitUntil([&] { return stalled[0]->state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    EXPECT_EQ(handled, 1);
}

// Programs that start at once without a runtime folder of the system's ($XDG_RUNTIME_DIR unset) and
// with an empty temporary folder all settle on one private folder there: each publishes its record
// and its socket in it, and every one is reachable.
TEST(RuntimeFolderChoice, TwelvePublishersStartedAtOnceAreAllReachable)
{
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    constexpr int Publishers = 12;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir temp;
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        std::vector<std::unique_ptr<QProcess>> peers;
        for (int i = 0; i < Publishers; ++i) {
            peers.push_back(std::make_unique<QProcess>());
            peers.back()->setProcessEnvironment(env);
            peers.back()->start(QStringLiteral(EXCHANGE_PEER), {"serve", QStringLiteral("AtOnce%1").arg(i)});
        }
        for (auto& peer : peers)
            EXPECT_TRUE(WaitUntil([&] { return peer->canReadLine() || peer->state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("gammasuite-*")}, QDir::Dirs).size(), 1u)
            << "one runtime folder";
        for (int i = 0; i < Publishers; ++i) {
            const auto record = ReadPublication(QStringLiteral("AtOnce%1").arg(i));
            ASSERT_TRUE(record.has_value()) << i;
            const TSendResult sent = SendCopyData(record->Handle, 5, QByteArray("abc"));
            EXPECT_TRUE(sent.Ok()) << i << " " << sent.Error.toStdString();
            EXPECT_EQ(sent.Result, 4) << i;
            SendCopyData(record->Handle, 99, QByteArray());
        }
        for (auto& peer : peers)
            if (!peer->waitForFinished(5000) && peer->state() != QProcess::NotRunning) {
                peer->kill();
                peer->waitForFinished(5000);
            }
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTemp);
}

// A handler that shows a box runs a nested event loop; a sender that gives up meanwhile (a later
// start whose wait ran out) must not have its socket freed under the handler.
TEST_F(ExchangeTest, ASenderThatGivesUpDuringTheHandlerCostsNothing)
{
    int handled = 0;
    bool closedMeanwhile = false;
    TCopyDataChannel channel([&](const TCopyDataMessage&) {
        ++handled;
        if (handled == 1) {
            // as a modal box would: serve events until the sender's close has been seen
            QEventLoop box;
            QTimer::singleShot(300, &box, &QEventLoop::quit);
            box.exec();
            closedMeanwhile = true;
        }
        return 7;
    });
    const TSendResult early = SendCopyData(channel.Handle(), 3, QByteArray("first"), 50);
    EXPECT_EQ(early.Status, TSendStatus::Timeout);
    ASSERT_TRUE(WaitUntil([&] { return closedMeanwhile; }));
    const TSendResult later = SendCopyData(channel.Handle(), 3, QByteArray("second"));
    ASSERT_TRUE(later.Ok()) << later.Error.toStdString();
    EXPECT_EQ(later.Result, 7);
    EXPECT_EQ(handled, 2);
}

// A record or a lock that is a link is refused and its target left as it was; the records and
// sockets of programs that were killed are gone after the next start publishes.
TEST_F(ExchangeTest, LinksAreRefusedAndDeadProgramsSweptAtTheNextStart)
{
    QFile target(home.filePath("target"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), PublicationPath("LinkedMap")));
    ASSERT_TRUE(QFile::link(target.fileName(), PublicationPath("LockedMap") + ".lock"));
    EXPECT_THROW(TPublication::Publish("LinkedMap", 5), EPublicationError);
    EXPECT_THROW(TSingleInstance("LockedMap"), EPublicationError);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "precious");

    QProcess done;
    done.start("true", {});
    ASSERT_TRUE(done.waitForStarted(5000));
    const QByteArray dead = QByteArray::number(done.processId());
    ASSERT_TRUE(done.waitForFinished(5000));
    auto writeRecord = [&](const QString& name, const QByteArray& text) {
        QFile f(PublicationPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    writeRecord("KilledMap", "pid=" + dead + "\nhandle=4242\n");
    writeRecord("LiveMap", "pid=" + QByteArray::number(::getpid()) + "\nhandle=4343\n");
    // A socket whose program ended without closing it: bound, then left without a listener.
    for (const std::uint32_t handle : {4242u, 4444u}) {
        const QByteArray path = QFile::encodeName(CopyDataSocketPath(handle));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    TCopyDataChannel live([](const TCopyDataMessage&) { return 0; });
    const auto published = TPublication::Publish("NextStartMap", live.Handle());
    EXPECT_FALSE(QFileInfo::exists(PublicationPath("KilledMap")));
    EXPECT_FALSE(QFileInfo::exists(CopyDataSocketPath(4242)));
    EXPECT_FALSE(QFileInfo::exists(CopyDataSocketPath(4444)));
    EXPECT_TRUE(QFileInfo::exists(PublicationPath("LiveMap")));
    EXPECT_TRUE(QFileInfo::exists(live.SocketPath()));
    EXPECT_TRUE(SendCopyData(live.Handle(), 1, QByteArray("still here")).Ok());
}

TEST_F(ExchangeTest, SendsReportWhyTheyFailed)
{
    // no channel under the handle
    EXPECT_EQ(SendCopyData(12345, 2, QByteArray("x")).Status, TSendStatus::NoReceiver);
    EXPECT_EQ(SendCopyData(0, 2, QByteArray("x")).Status, TSendStatus::NoReceiver);
    std::uint32_t closed = 0;
    {
        TCopyDataChannel channel([](const TCopyDataMessage&) { return 0; });
        closed = channel.Handle();
    }
    EXPECT_EQ(SendCopyData(closed, 2, QByteArray("x")).Status, TSendStatus::NoReceiver);

    // a listener that never answers
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(CopyDataSocketPath(777)));
    const TSendResult late = SendCopyData(777, 2, QByteArray("x"), 200);
    EXPECT_EQ(late.Status, TSendStatus::Timeout);
    EXPECT_FALSE(late.Error.isEmpty());

    // a payload that disagrees with cbData is not sent at all
    TCopyDataChannel channel([](const TCopyDataMessage&) { return 0; });
    EXPECT_EQ(SendCopyData(channel.Handle(), {3, 10, QByteArray("abc"), 0}).Status, TSendStatus::Failed);
}

TEST_F(ExchangeTest, TheReceiverKnowsTheSendingProcess)
{
    std::int64_t sender = 0;
    QByteArray text;
    TCopyDataChannel channel([&](const TCopyDataMessage& m) {
        sender = m.SenderPid;
        text = m.lpData.value_or(QByteArray());
        return 0;
    });
    QProcess peer;
    peer.start(QStringLiteral(EXCHANGE_PEER), {"send", QString::number(channel.Handle()), "4", "/data/a.src"});
    ASSERT_TRUE(peer.waitForStarted(5000));
    const qint64 peerPid = peer.processId();
    ASSERT_TRUE(WaitUntil([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_EQ(sender, peerPid);
    EXPECT_EQ(text, "/data/a.src");
}

TEST_F(ExchangeTest, RecordsNameALiveProcessOnly)
{
    EXPECT_FALSE(ReadPublication("EfficiencyMap1").has_value());
    {
        const auto published = TPublication::Publish("EfficiencyMap" + QString::number(::getpid()), 4711);
        const auto record = ReadPublication("EfficiencyMap" + QString::number(::getpid()));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->Pid, ::getpid());
        EXPECT_EQ(record->Handle, 4711u);
        const QFileInfo info(PublicationPath(published->Name()));
        EXPECT_EQ(info.absolutePath(), RuntimeDir());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(RuntimeDir()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(ReadPublication("EfficiencyMap" + QString::number(::getpid())).has_value()) << "removed at the end";

    // A process that has ended.
    QProcess done;
    done.start("true", {});
    ASSERT_TRUE(done.waitForFinished(5000));
    const qint64 deadPid = done.processId() > 0 ? done.processId() : 999999;
    auto writeRecord = [&](const QString& name, const QByteArray& text) {
        QFile f(PublicationPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    struct Case {
        const char* what;
        QByteArray text;
        bool taken;
    };
    const QByteArray me = QByteArray::number(::getpid());
    const QByteArray myStart = QByteArray::number(static_cast<qulonglong>(ProcessStartTicks(::getpid())));
    const Case cases[] = {
        {"this process", "pid=" + me + "\nstart=" + myStart + "\nhandle=9\n", true},
        {"no start time recorded", "pid=" + me + "\nhandle=9\n", true},
        {"a dead process", "pid=" + QByteArray::number(deadPid) + "\nhandle=9\n", false},
        {"a reused process id (other start time)", "pid=" + me + "\nstart=1\nhandle=9\n", false},
        {"no handle", "pid=" + me + "\n", false},
        {"garbage", "\x01\x02 not a record", false},
        {"negative process id", "pid=-1\nhandle=9\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRecord("PeerMap", c.text);
        EXPECT_EQ(ReadPublication("PeerMap").has_value(), c.taken);
    }
    EXPECT_THROW(TPublication::Publish("../escape", 1), EPublicationError);
    EXPECT_THROW(TPublication::Publish("", 1), EPublicationError);
}

TEST_F(ExchangeTest, PeersAreFoundByExecutableName)
{
    QProcess peer;
    const QString ready = StartPeer(peer, {"serve", "exchange_peerMap"});
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    const auto found = ListProcessesByName("exchange_pe");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const TProcessEntry& e) {
        return e.Pid == peer.processId() && e.Name == "exchange_peer";
    }));
    EXPECT_TRUE(ListProcessesByName("Exchange_peer").empty()) << "names compare with case";

    const auto record = ReadPublication("exchange_peerMap");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Pid, peer.processId());
    EXPECT_EQ(QString::number(record->Handle), ready.mid(6));
    const TSendResult r = SendCopyData(record->Handle, 5, 41u);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Result, 42);

    // Killed without cleaning up: its record stays on disk but is not taken.
    ::kill(static_cast<pid_t>(peer.processId()), SIGKILL);
    ASSERT_TRUE(peer.waitForFinished(5000));
    EXPECT_TRUE(QFile::exists(PublicationPath("exchange_peerMap")));
    EXPECT_FALSE(ReadPublication("exchange_peerMap").has_value());
}

TEST_F(ExchangeTest, ASecondStartHandsItsArgumentsToTheFirst)
{
    // Within one process: the second instance object finds the lock taken.
    {
        TSingleInstance first("ViewerMap");
        ASSERT_TRUE(first.IsPrimary());
        QStringList got;
        TCopyDataChannel channel([&](const TCopyDataMessage& m) {
            if (auto args = DecodeActivation(m))
                got = *args;
            return 0;
        });
        first.Publish(channel.Handle());
        TSingleInstance second("ViewerMap");
        EXPECT_FALSE(second.IsPrimary());
        EXPECT_THROW(second.Publish(1), EPublicationError);
        const QStringList args{"/data/spectrum one.spe", "", "Ланг"};
        ASSERT_TRUE(second.Activate(args).Ok());
        EXPECT_EQ(got, args);
    }
    // The lock ends with its holder: the next start is the first again.
    TSingleInstance again("ViewerMap");
    EXPECT_TRUE(again.IsPrimary());
}

// A later start ends with a failure status when the first instance does not take its arguments
// (stopped or hung: it never answers), and with success when it does.
TEST_F(ExchangeTest, ALaterStartFailsWhenTheFirstDoesNotAnswer)
{
    TSingleInstance first("HungMap");
    ASSERT_TRUE(first.IsPrimary());
    QLocalServer hung; // accepts and never answers
    ASSERT_TRUE(hung.listen(CopyDataSocketPath(8088)));
    first.Publish(8088);
    TSingleInstance later("HungMap");
    EXPECT_EQ(HandOverToFirstInstance(later, {"a.spe"}, "Peakview", "the files", 200), 1);

    TSingleInstance answeringFirst("AnsweringMap");
    TCopyDataChannel answering([](const TCopyDataMessage&) { return 0; });
    answeringFirst.Publish(answering.Handle());
    EXPECT_EQ(HandOverToFirstInstance(TSingleInstance("AnsweringMap"), {"a.spe"}, "Peakview", "the files", 5000), 0);
}

TEST_F(ExchangeTest, AnInstanceInAnotherProcessIsActivatedAndItsDeathFreesTheName)
{
    QProcess first;
    ASSERT_EQ(StartPeer(first, {"instance", "GeoMap"}), "primary");
    {
        TSingleInstance second("GeoMap");
        EXPECT_FALSE(second.IsPrimary());
        ASSERT_TRUE(second.Activate({"a", "b c"}).Ok());
    }
    // The sender waits for the answer in an event loop, in which QProcess may already have seen the
    // first instance end: waitForFinished is false for a process that has ended before the call.
    ASSERT_TRUE(first.waitForFinished(5000) || first.state() == QProcess::NotRunning);
    EXPECT_EQ(QString::fromUtf8(first.readAll()).trimmed(), "activated: a|b c");

    QProcess crashed;
    ASSERT_EQ(StartPeer(crashed, {"instance", "GeoMap"}), "primary");
    ::kill(static_cast<pid_t>(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(5000));
    TSingleInstance next("GeoMap");
    EXPECT_TRUE(next.IsPrimary());
    EXPECT_FALSE(ReadPublication("GeoMap").has_value()) << "the dead instance's record is stale";
    EXPECT_EQ(next.Activate({"x"}, 200).Status, TSendStatus::NoReceiver);
}

TEST(ExchangeActivation, MalformedActivationPayloadsAreNotArguments)
{
    const QByteArray good = EncodeActivation({"x"});
    EXPECT_TRUE(DecodeActivation({ActivationCode, static_cast<std::uint32_t>(good.size()), good, 0}).has_value());
    EXPECT_FALSE(DecodeActivation({ActivationCode + 1, static_cast<std::uint32_t>(good.size()), good, 0}).has_value());
    EXPECT_FALSE(DecodeActivation({ActivationCode, 0, std::nullopt, 0}).has_value());
    EXPECT_FALSE(DecodeActivation({ActivationCode, 3, good.left(3), 0}).has_value());
    EXPECT_FALSE(DecodeActivation({ActivationCode, 4, QByteArray("\xff\xff\xff\x7f", 4), 0}).has_value());
    const QByteArray trailing = good + "z";
    EXPECT_FALSE(DecodeActivation({ActivationCode, static_cast<std::uint32_t>(trailing.size()), trailing, 0}).has_value());
}

} // namespace
