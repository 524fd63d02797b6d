#pragma once
// The event loop turned by the viewer's tests while the polling thread's passes arrive.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace pvtest {

inline void RunEvents(std::chrono::milliseconds Time)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (timer.elapsed() < Time.count());
}

template <typename F> bool WaitFor(F Done, std::chrono::milliseconds Limit = std::chrono::milliseconds(10000))
{
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > Limit.count())
            return false;
        RunEvents(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace pvtest
