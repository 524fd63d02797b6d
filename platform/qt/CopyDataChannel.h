#pragma once
// Window messages between the suite's programs: our form of WM_COPYDATA.
//
// A receiving window owns a TCopyDataChannel. The channel listens on a local socket in the
// per-user runtime folder (RuntimeDir(), mode 0700, so only the same user can send) and is known
// to others by its handle: a positive 32-bit number, the counterpart of a window handle, which a
// program publishes in a record (Publication.h) or passes on a command line. The socket file is
// RuntimeDir()/"wnd-<handle>".
//
// A message is what WM_COPYDATA carries: dwData (a 32-bit code), cbData (a 32-bit number, the
// byte count of the payload, or any number when there is no payload: "Start calibration" sends
// its process id there) and the payload bytes (lpData; none is a null payload, not an empty one).
//
// Delivery is synchronous, as SendMessage's: SendCopyData returns after the receiver's handler
// has returned, with the handler's result. While it waits, the sender keeps handling messages
// that arrive for its own channels (as a thread blocked in SendMessage handles sent messages), so
// a receiver may answer from inside its handler by sending back; user input is not processed
// meanwhile. The wait ends at the timeout.
//
// The receiver learns the sender's process id from the socket itself (the kernel's peer
// credentials), never from the message, so a handler can refuse messages from other processes.
// Frames that do not parse (wrong magic, lengths past the end or above the cap) are refused,
// reported through the channel's refusal callback (default: a warning in the log) and never
// reach the handler; so are frames that do not come whole within their limit and connections
// beyond the caps below, and connections that send nothing are closed. Senders take turns: a few
// at once, the others waiting in the order they came, so that senders that drip their frames hold
// a turn no longer than a frame's limit and a later sender still gets through. A handler may run a
// nested event loop (a message box): a sender that gives up meanwhile costs nothing, its
// connection is released once the handler returns.
//
// Typical use:
//   TCopyDataChannel channel([&](const TCopyDataMessage& m) { ...; return 0; });
//   publication = TPublication::Publish("EfficiencyMap" + QString::number(getpid()), channel.Handle());
//   ...
//   TSendResult r = SendCopyData(peerHandle, 2, payload);        // payload bytes, cbData = size
//   TSendResult r = SendCopyData(peerHandle, 6, getpid());       // no payload, cbData = 6's pid

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class EChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCopyDataMessage {
    std::uint32_t dwData = 0;
    std::uint32_t cbData = 0;
    // lpData: the payload, absent when the sender passed none. When present, its size is cbData.
    std::optional<QByteArray> lpData;
    // The sending process (from the socket's peer credentials); 0 when the system did not say.
    std::int64_t SenderPid = 0;
};

// The largest payload a channel accepts (a measurement stream or an entry is far smaller).
constexpr std::uint32_t MaxCopyDataPayload = 64u * 1024u * 1024u;
// What one channel holds of messages still arriving, over all its connections (a frame past it is
// refused), and how many connections send their frames at once (later ones wait their turn, their
// bytes left unread), so that senders that never finish their frames cannot take the receiver's
// memory. A connection that has sent nothing yet is not sending: it never keeps a real sender out.
constexpr qsizetype MaxCopyDataBuffered = qsizetype{MaxCopyDataPayload} + 16 * 1024 * 1024;
constexpr int MaxIncompleteConnections = 8;
// A connection that sends nothing for CopyDataIdleLimitMs is closed. A frame must come whole within
// CopyDataFrameLimitMs of the start of its turn, however its bytes trickle in, or it is refused (a
// local sender writes the largest frame in far less). Of more open connections than
// MaxCopyDataConnections the oldest that has sent nothing is closed to make room.
constexpr int CopyDataIdleLimitMs = 5000;
constexpr int CopyDataFrameLimitMs = 5000;
constexpr int MaxCopyDataConnections = 64;

// The handler's result goes back to the sender (WM_COPYDATA's message result).
using TCopyDataHandler = std::function<std::int32_t(const TCopyDataMessage&)>;

class TCopyDataChannel {
public:
    // Opens a channel under a new handle; EChannelError when the runtime folder or the socket
    // cannot be made. The handler runs on the thread that created the channel (it needs that
    // thread's event loop, or a sender on it waiting in SendCopyData).
    explicit TCopyDataChannel(TCopyDataHandler handler);
    ~TCopyDataChannel(); // closes the socket and removes its file
    TCopyDataChannel(const TCopyDataChannel&) = delete;
    TCopyDataChannel& operator=(const TCopyDataChannel&) = delete;

    std::uint32_t Handle() const;
    QString SocketPath() const;

    // Replaces the handler (e.g. once the window that handles messages exists).
    void SetHandler(TCopyDataHandler handler);
    // Called with a reason for every refused frame; the default logs a warning.
    void SetRefusalCallback(std::function<void(const QString&)> callback);
    // Other caps than MaxCopyDataBuffered, MaxIncompleteConnections, CopyDataIdleLimitMs and
    // CopyDataFrameLimitMs (tests use small ones).
    void SetLimits(qsizetype maxBuffered, int maxIncomplete, int idleLimitMs = CopyDataIdleLimitMs,
                   int frameLimitMs = CopyDataFrameLimitMs);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

enum class TSendStatus {
    Delivered,  // the handler ran; Result holds its result
    NoReceiver, // no channel under that handle (never opened, or its program ended)
    Refused,    // the receiver refused the frame
    Timeout,    // no answer within the timeout (the handler may still run)
    Failed,     // the connection broke
};

struct TSendResult {
    TSendStatus Status = TSendStatus::Failed;
    std::int32_t Result = 0;
    QString Error; // what went wrong, for the log; empty when delivered
    bool Ok() const { return Status == TSendStatus::Delivered; }
};

constexpr int DefaultCopyDataTimeoutMs = 10000;

// Sends a message with a payload (cbData = its size) to the channel with that handle.
TSendResult SendCopyData(std::uint32_t handle, std::uint32_t dwData, const QByteArray& lpData,
                         int timeoutMs = DefaultCopyDataTimeoutMs);
// Sends a message without payload; cbData is passed as it is.
TSendResult SendCopyData(std::uint32_t handle, std::uint32_t dwData, std::uint32_t cbData,
                         int timeoutMs = DefaultCopyDataTimeoutMs);
// The general form.
TSendResult SendCopyData(std::uint32_t handle, const TCopyDataMessage& message,
                         int timeoutMs = DefaultCopyDataTimeoutMs);

// The socket path of a handle (whether or not a channel listens there).
QString CopyDataSocketPath(std::uint32_t handle);
