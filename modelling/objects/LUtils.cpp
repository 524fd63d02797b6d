#include "LUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "Publication.h"

#include <cmath>
#include <unistd.h>

void SplitMantissaExponent(double x, double& mantissa, int& exponent)
{
    mantissa = 0;
    exponent = 0;
    if (x == 0 || !std::isfinite(x))
        return;
    const double sign = x >= 0 ? 1 : -1;
    double a = std::abs(x);
    if (a >= 1) {
        while (a >= 10) {
            a /= 10;
            ++exponent;
        }
    } else {
        while (a < 1 && std::abs(a - 1) > 1e-5) {
            a *= 10;
            ++exponent;
        }
        exponent = -exponent;
    }
    mantissa = sign * a;
}

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return -1;
    if (QCoreApplication::instance()) {
        // The caller's windows keep painting; user input waits until the program has ended. The
        // end is awaited as a signal, not polled: whatever event handler notices it first (a
        // nested event loop of a window, say), the wait ends, where a poll of waitForFinished
        // would wait for ever for a process that has ended already.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        process.waitForFinished(-1);
    }
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                                  : -1;
}

int RunAndWaitIdle(const QString& program, const QStringList& arguments, const QString& workingDir,
                   const QString& readyRecord, int timeoutMs)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, workingDir, &pid) || pid <= 0)
        return -1;
    if (readyRecord.isEmpty())
        return 0;
    const std::uint64_t ticks = ProcessStartTicks(pid);
    const QString name = readyRecord + QString::number(pid);
    QElapsedTimer waited;
    waited.start();
    // The caller's windows keep painting; its user input waits until the program takes input.
    for (;;) {
        if (ReadPublication(name))
            return 0;
        if (!IsProcessAlive(pid, ticks))
            return kRunEndedBeforeReady;
        if (waited.elapsed() >= timeoutMs)
            return kRunWaitTimeout;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    }
}

int PoissonRandom(double mean, std::mt19937_64& random)
{
    if (!(mean > 0))
        return 0;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (mean < 50) {
        const double limit = std::exp(-mean);
        double p = 1;
        int k = 0;
        do {
            ++k;
            p *= u(random);
        } while (p >= limit);
        return k - 1;
    }
    double s = 0;
    for (int i = 0; i < 12; ++i)
        s += u(random);
    return static_cast<int>(std::nearbyint(mean + std::sqrt(mean) * (s - 6)));
}

QString GetParentProcessExeName()
{
    const pid_t parent = getppid();
    if (parent <= 1)
        return {}; // the starting process has ended: this one was handed to init
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(parent));
    return exe.isEmpty() ? QString() : QFileInfo(exe).fileName();
}
