// Waiting in tests for what arrives through this thread's event loop (sockets, timers, processes).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace suite::test {

// Serves this thread's events until the condition holds or the time (ms) is up; the condition's
// last value.
template <typename Condition> bool WaitUntil(Condition condition, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

}  // namespace suite::test
