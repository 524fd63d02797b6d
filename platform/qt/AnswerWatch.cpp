#include "AnswerWatch.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// The watches of the process and the thread that shuts their sockets down when they are due. The
// socket is shut down under the lock that the end of a watch takes too, so that a socket is never
// touched once its watch has ended (its number may belong to another file by then).
class TWatcher {
public:
    static TWatcher& Instance()
    {
        static TWatcher watcher;
        return watcher;
    }

    std::uint64_t Add(int fd, TClock::time_point deadline)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FThread.joinable())
            FThread = std::thread([this] { Serve(); });
        const std::uint64_t id = ++FLast;
        FWatches.emplace(id, TEntry{fd, deadline, false});
        FWake.notify_one();
        return id;
    }

    void Remove(std::uint64_t id)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FWatches.erase(id);
    }

    bool Struck(std::uint64_t id)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto it = FWatches.find(id);
        return it != FWatches.end() && it->second.Struck;
    }

    ~TWatcher()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
            FWake.notify_one();
        }
        if (FThread.joinable())
            FThread.join();
    }

private:
    struct TEntry {
        int Fd;
        TClock::time_point Deadline;
        bool Struck;
    };

    TWatcher() = default;

    void Serve()
    {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FStop) {
            const TClock::time_point now = TClock::now();
            TClock::time_point next = TClock::time_point::max();
            for (auto& [id, watch] : FWatches) {
                if (watch.Struck)
                    continue;
                if (watch.Deadline <= now) {
                    ::shutdown(watch.Fd, SHUT_RDWR);
                    watch.Struck = true;
                } else if (watch.Deadline < next) {
                    next = watch.Deadline;
                }
            }
            if (next == TClock::time_point::max())
                FWake.wait(lock);
            else
                FWake.wait_until(lock, next);
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::map<std::uint64_t, TEntry> FWatches;
    std::uint64_t FLast = 0;
    bool FStop = false;
    std::thread FThread;
};

} // namespace

TAnswerWatch::TAnswerWatch(int fd, std::chrono::milliseconds limit)
{
    if (fd >= 0)
        FId = TWatcher::Instance().Add(fd, TClock::now() + limit);
}

TAnswerWatch::~TAnswerWatch()
{
    if (FId != 0)
        TWatcher::Instance().Remove(FId);
}

bool TAnswerWatch::Struck() const
{
    return FId != 0 && TWatcher::Instance().Struck(FId);
}
