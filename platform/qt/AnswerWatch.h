#pragma once
// A deadline for a call that waits on a socket for a peer's answer, kept on our side of the
// socket. A database server whose processes are stopped (SIGSTOP), or one behind a machine that
// still holds the connection open, never answers and never closes: the server's own statement
// limit cannot strike then, and the kernel acknowledges what we send, so neither TCP keepalives
// nor a TCP user timeout notice anything. A watch shuts the socket down when its deadline passes;
// the call blocked on it then returns with a broken connection, and the caller learns from
// Struck() that the deadline, not the peer, ended it.
//
//   {
//       TAnswerWatch watch(PQsocket(connection), std::chrono::seconds(40));
//       const bool ok = query.exec();
//       if (watch.Struck()) ... the server did not answer within 40 s
//   }
//
// One thread of the process serves every watch; it sleeps until the earliest deadline.

#include <chrono>
#include <cstdint>

class TAnswerWatch {
public:
    // Watches the socket fd (nothing for fd < 0) until the watch ends.
    TAnswerWatch(int fd, std::chrono::milliseconds limit);
    ~TAnswerWatch();
    TAnswerWatch(const TAnswerWatch&) = delete;
    TAnswerWatch& operator=(const TAnswerWatch&) = delete;

    // Whether the deadline passed and the socket was shut down.
    bool Struck() const;

private:
    std::uint64_t FId = 0;
};
