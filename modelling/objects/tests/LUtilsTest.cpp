// Starting programs with argument lists, Poisson counts, and mantissa and exponent.

#include "LUtils.h"

#include <QFile>
#include <QTemporaryDir>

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

} // namespace
