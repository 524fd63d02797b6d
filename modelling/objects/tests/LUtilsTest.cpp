// Starting programs with argument lists, Poisson counts, and mantissa and exponent.

#include "LUtils.h"

#include "Publication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LUtils, MantissaAndExponent)
{
    const struct {
        double x, mantissa;
        int exponent;
    } cases[] = {{-2500, -2.5, 3}, {0.00345, 3.45, -3}, {7, 7, 0}, {0, 0, 0}, {0.0999999, 0.999999, -1}};
    for (const auto& c : cases) {
        double m = 0;
        int e = 0;
        SplitMantissaExponent(c.x, m, e);
        EXPECT_NEAR(m, c.mantissa, 1e-12) << c.x;
        EXPECT_EQ(e, c.exponent) << c.x;
    }
}

TEST(LUtils, PoissonCountsHaveTheirMeanAndVariance)
{
    std::mt19937_64 random(7);
    EXPECT_EQ(PoissonRandom(0, random), 0);
    EXPECT_EQ(PoissonRandom(-3, random), 0);
    for (double mean : {0.5, 20.0, 49.9, 50.0, 400.0}) {
        const int n = 20000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const double k = PoissonRandom(mean, random);
            sum += k;
            sum2 += k * k;
        }
        const double m = sum / n, var = sum2 / n - m * m;
        EXPECT_NEAR(m, mean, 5 * std::sqrt(mean / n)) << mean;
        EXPECT_NEAR(var / mean, 1.0, 0.06) << mean;
    }
}

TEST(LUtils, RunAndWaitPassesArgumentsWholeAndReturnsTheExitCode)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    // A detector name with a blank, a quote and a key-like word reaches the program as one argument.
    const QString name = QStringLiteral("My \"HPGe\" DN=5; rm -rf x");
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\"; exit 3"),
                                                     QStringLiteral("sh"), name, out}),
              3);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), name);
    EXPECT_EQ(RunAndWait(dir.filePath(QStringLiteral("no-such-program")), {}), -1);
    EXPECT_EQ(RunAndWaitIdle(dir.filePath(QStringLiteral("no-such-program")), {}), -1);
    EXPECT_FALSE(GetParentProcessExeName().isEmpty());
}

// The wait ends when the program ends, whichever event handler notices the end first: here a
// handler of the caller's own (a window's nested event loop) that runs while the program ends and
// takes its end notice before the wait does.
TEST(LUtils, RunAndWaitEndsWhenAHandlerNoticedTheProgramsEndFirst)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    for (const int ms : {0, 100}) {
        bool handled = false;
        QObject scope; // the handler goes with its case
        QTimer::singleShot(ms, &scope, [&] {
            QThread::msleep(600); // the program ends meanwhile
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            handled = true;
        });
        EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.4; exit 4")}), 4) << ms;
        EXPECT_TRUE(handled) << ms;
    }
}

// The wait for a program to take input ends when it publishes its record, when it ends first, or
// when the time runs out; it never waits for the program's end.
TEST(LUtils, RunAndWaitIdleWaitsForThePublishedRecord)
{
    const QString records = QFileInfo(PublicationPath(QStringLiteral("x"))).absolutePath();
    const QString publish = QStringLiteral("printf 'pid=%s\\nhandle=7\\n' $$ > \"$0/ReadyTest$$.rec.part\"; "
                                           "mv \"$0/ReadyTest$$.rec.part\" \"$0/ReadyTest$$.rec\"; sleep 3");
    const struct
    {
        const char* Name;
        QString Script;
        QString Record;
        int Result;
        int MaxMs;
    } cases[] = {
        {"publishes, runs on", publish, QStringLiteral("ReadyTest"), 0, 2500},
        {"no record asked for", QStringLiteral("sleep 3"), QString(), 0, 1000},
        {"ends without a record", QStringLiteral("exit 0"), QStringLiteral("ReadyTest"), kRunEndedBeforeReady, 2500},
        {"never ready", QStringLiteral("sleep 3"), QStringLiteral("ReadyTest"), kRunWaitTimeout, 2500},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(RunAndWaitIdle(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.Script, records}, QString(), c.Record, 400),
                  c.Result)
            << c.Name;
        EXPECT_LT(t.elapsed(), c.MaxMs) << c.Name;
    }
    for (const QString& left : QDir(records).entryList({QStringLiteral("ReadyTest*")}, QDir::Files))
        QFile::remove(QDir(records).filePath(left));
}

} // namespace
