/*
 * Checks how a TSpectrum corrects its counts and live time, rescales its channels and looks up its
 * effective distance. The pile-up test gives the same generated counts, ChBegin, live time and
 * parameters to CorrectOnHighLoadNew and to a slow reference model kept here, then compares them
 * channel by channel. The other tests use inputs simple enough to work out the result by hand. In
 * each test the configuration, calibration or parameters are set first, because the call under
 * test reads them.
 */
#include "LSpectrum.h"

#include "Rounding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace {

// Poisson counts around a falling continuum with a peak in the middle channel; a fixed seed
// repeats the same counts from run to run.
std::vector<std::uint32_t> Counts(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> c(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        // The constant 30 keeps the mean above zero, as the Poisson distribution requires. For
        // size 180, channel 90 gets 446 + 30 + 4000, about 4476.
        const double mean = 2000.0 * std::exp(-i / 60.0) + 30 + 4000 * std::exp(-std::pow((i - size / 2) / 3.0, 2));
        std::poisson_distribution<int> p(mean);
        c[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(p(rng));
    }
    return c;
}

// The pile-up model written out loop by loop over every index, as the model is defined: the
// reference the bounded implementation must reproduce.
std::vector<double> ReferencePileUp(std::vector<double> N, int chBegin, double liveTime,
                                    const std::map<std::string, double>& given)
{
    // These defaults stand in for parameters a variant leaves out, so they must agree with the
    // ones CorrectOnHighLoadNew assumes.
    std::map<std::string, double> p = {{"CorrLoad", 1},     {"T0", 1},           {"T1", 0},         {"RightLength", 1.5},
                                       {"RightAmpl", 500},  {"Right1Length", 0}, {"Right1Ampl", 0}, {"Right2Length", 0},
                                       {"Right2Ampl", 0},   {"LeftLength", 1.5}, {"LeftAmpl", 500}, {"LengthSum", 0},
                                       {"ASum", 1},         {"AGauss", 0},       {"FwGauss", 0},    {"Shift", 0},
                                       {"LevelNoise", 100}};
    for (const auto& [k, v] : given)
        p[k] = v;
    const int n = static_cast<int>(N.size());
    double integralChannel = 0;
    for (int i = 0; i < n; ++i)
        integralChannel += (i + 1.0) * N[i];
    const double r0 = integralChannel / liveTime / n;
    // The amplitudes are given per unit of load: r0, the channel-weighted count rate per channel,
    // scales them in place before any kernel is built.
    for (const char* a : {"RightAmpl", "Right1Ampl", "Right2Ampl", "LeftAmpl", "AGauss"})
        p[a] *= r0;
    const int corrLoad = static_cast<int>(p["CorrLoad"]);
    const double T0 = p["T0"] * 1e-5, T1 = p["T1"] * 1e-5 / n;
    const int Lc = static_cast<int>(p["LengthSum"]);
    std::vector<double> K(n, 0.0), G(n, 0.0);
    const auto P = [&](double j, double d) { return (j * T1 + T0) * (T0 + T1 * d); };
    const auto in = [&](long long i) { return i >= 0 && i < n; };
    // Adds the rounded changes and stops at zero, so N stays whole and non-negative. K is not
    // cleared here; a later pass must do that or the same changes are applied twice.
    const auto apply = [&] {
        for (int i = 0; i < n; ++i)
            N[i] = std::max(0.0, N[i] + RoundHalfEven(K[i]));
    };
    // Takes V from the sum channel i and returns it to both partners j and x. With Lc = 2, i = 5
    // and j = 3, x is 4. N changes only in apply(), so each product sees the counts from before
    // the pass.
    const auto R = [&] {
        for (int i = 0; i <= n - Lc - 1; ++i)
            for (int j = 0; j <= i + Lc; ++j) {
                const int x = i + Lc - j;
                if (!in(j) || !in(x))
                    continue;
                const double V = N[j] * G[x] * P(j, i - j);
                K[i] -= V;
                K[j] += V;
                K[x] += V;
            }
        apply();
    };
    // Accumulates into G, which must be zero on entry. With LevelNoise 900 and n = 180, j = 100
    // and k = 50 give 5.03, so the term lands in G[5].
    const auto logKernel = [&] {
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const double m = std::trunc(p["LevelNoise"] * j * k / (n - 1) / 5000);
                if (m >= 0 && m < n)
                    G[static_cast<std::size_t>(m)] += N[j] * std::log((k + 2.0) / (k + 1.0)) / p["RightLength"];
            }
    };
    // K first serves as scratch for the unsmoothed kernel: a tail on each side of channel Lc, with
    // AGauss added at Lc itself. The Gaussian of width FwGauss then smears it into G, which
    // divides by that width, so it must not be zero.
    if (corrLoad == 3) {
        for (int i = 0; i <= chBegin; ++i)
            if (in(Lc + i))
                K[Lc + i] = std::exp(-i / p["RightLength"]) * p["RightAmpl"];
        K[Lc] += p["AGauss"];
        for (int i = 0; i < Lc; ++i)
            K[i] = std::exp((i - Lc) / p["LeftLength"]) * p["LeftAmpl"];
        const double fw = p["FwGauss"];
        for (int i = 0; i <= chBegin; ++i)
            for (int j = 0; j <= chBegin; ++j)
                G[i] += std::exp(-std::pow((i - j) / fw, 2)) * K[j] / (fw * 1.7724);
        // R() accumulates into K, so the scratch kernel has to go first.
        std::fill(K.begin(), K.end(), 0.0);
        R();
    } else if (corrLoad == 6) {
        logKernel();
        for (int i = 0; i < n; ++i)
            N[i] = RoundHalfEven(G[i]);
    } else if (corrLoad == 7) {
        logKernel();
        R();
    } else {
        // A geometric tail: a scaled amplitude of 900 and a length of 1.5 give 600, 400, 267. G
        // stays zero above chBegin, so larger distances add nothing to the loop below.
        for (int i = 0; i <= chBegin; ++i)
            G[i] = RoundHalfEven(p["RightAmpl"] / std::pow(p["RightLength"], i + 1));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                const int d = i - j;
                const double V = N[j] * G[d] * P(j, d);
                K[i] -= V;
                K[j] += V;
                K[d] += V;
            }
        apply();
        // The left-tail pass starts from the counts just corrected and needs an empty K, or the
        // right-tail changes would be added again.
        std::fill(K.begin(), K.end(), 0.0);
        std::fill(G.begin(), G.end(), 0.0);
        for (int i = 0; i <= chBegin; ++i)
            G[i] = RoundHalfEven(p["LeftAmpl"] / std::pow(p["LeftLength"], i + 1));
        // The limit on i keeps j + i inside the array: with n = 180 and chBegin = 6, i ends at 173
        // and j + i at 179.
        for (int i = 0; i <= n - chBegin - 1; ++i)
            for (int j = 0; j <= chBegin; ++j) {
                const double V = N[j + i] * G[j] * P(j, i - j);
                K[i] -= V;
                K[j] += V;
                K[j + i] += V;
            }
        apply();
        std::fill(K.begin(), K.end(), 0.0);
        // G is a working copy that the sum pass alters as it goes, so later pairs see the effect
        // of earlier ones and the loop order is part of the result. K collects the same changes
        // for N, to be rounded once at the end.
        G = N;
        const double shift = p["Shift"];
        // Splits a fractional shift over two neighbouring channels: -1.4 gives s0 = -1, f = 0.4
        // and sigma = -1, so 60 % of the loss falls on i - 1 and 40 % on i - 2.
        const int s0 = static_cast<int>(std::trunc(shift));
        const double f = std::fabs(shift - s0);
        const int sigma = shift > 0 ? 1 : shift < 0 ? -1 : 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                const double W = p["ASum"] * G[j] * G[i - j] * P(j, i - j);
                // If either target channel is outside the spectrum, neither share of the loss is
                // booked, while the gains below still are.
                if (in(i + s0) && in(i + s0 + sigma)) {
                    K[i + s0] -= (1 - f) * W;
                    K[i + s0 + sigma] -= f * W;
                    G[i + s0] -= (1 - f) * W;
                    G[i + s0 + sigma] -= f * W;
                }
                K[j] += W;
                K[i - j] += W;
                G[j] += W;
                G[i - j] += W;
            }
        apply();
    }
    return N;
}

} // namespace

TEST(SpectrumCorrections, HighLoadLiveTime)
{
    const auto counts = Counts(512, 1);
    TSpectrum s(counts.data(), 512);
    s.SetOriginalLiveTime(120);
    EXPECT_DOUBLE_EQ(s.LiveTime(), 120); // correction off

    // 10000 counts per second with A = 1e-5: LiveTime = 100 / e^0.1.
    std::vector<std::uint32_t> flat(100, 10000);
    TSpectrum t(nullptr, 100);
    t.SetSpeData(flat.data(), 100);
    t.Config().SetHighLoadCorrection(true);
    t.Config().SetHighLoadA(1e-5);
    // With B at zero the expected live time depends on A and the count rate alone.
    t.Config().SetHighLoadB(0);
    t.SetOriginalLiveTime(100);
    EXPECT_NEAR(t.LiveTime(), 100 / std::exp(0.1), 1e-9);
    EXPECT_TRUE(t.Changes().Contains(scLiveTime));

    // A spectrum made from counts has no full integrals yet and keeps its live time.
    TSpectrum u(flat.data(), 100);
    u.Config().SetHighLoadCorrection(true);
    u.Config().SetHighLoadA(1e-5);
    u.SetOriginalLiveTime(50);
    EXPECT_DOUBLE_EQ(u.LiveTime(), 50);
}

// Every variant of the pile-up model against the model written out over every index.
TEST(SpectrumCorrections, PileUpModelMatchesTheFullLoops)
{
    // Together these reach each branch of the reference, with shifts of both signs for the
    // two-channel split.
    const std::vector<std::map<std::string, double>> variants = {
        {{"CorrLoad", 1}, {"T0", 40}, {"T1", 3}, {"RightLength", 1.8}, {"LeftLength", 1.4}},
        {{"CorrLoad", 2}, {"T0", 25}, {"Shift", -1.4}, {"ASum", 2}},
        {{"CorrLoad", 1}, {"T0", 25}, {"Shift", 2.3}},
        {{"CorrLoad", 3}, {"T0", 30}, {"FwGauss", 1.5}, {"LengthSum", 2}, {"AGauss", 3}},
        {{"CorrLoad", 6}, {"LevelNoise", 900}, {"RightLength", 2}},
        {{"CorrLoad", 7}, {"LevelNoise", 3000}, {"T0", 20}},
    };
    const int n = 180, chBegin = 6;
    const auto counts = Counts(n, 7);
    for (const auto& v : variants) {
        TSpectrum s(counts.data(), n);
        s.SetChBegin(chBegin);
        s.SetOriginalLiveTime(200);
        // QString::number keeps six significant digits by default, so a variant value with more
        // digits would reach the spectrum rounded but the reference unrounded.
        for (const auto& [k, value] : v)
            s.Parameters()->Add(QString::fromStdString(k), QString::number(value));
        s.CorrectOnHighLoadNew();
        const std::vector<double> expected =
            ReferencePileUp(std::vector<double>(counts.begin(), counts.end()), chBegin, 200, v);
        // The expected values are already whole, so the cast loses nothing. The comparison is
        // exact: a reordered sum passes only while no rounded change crosses a half.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s.GetChannel(i), static_cast<std::uint32_t>(expected[i]))
                << "variant " << v.at("CorrLoad") << " channel " << i;
    }
}

// CorrLoad 0 is a silent no-op, while unusable input throws; the last loop checks that a refused
// correction leaves the counts untouched.
TEST(SpectrumCorrections, PileUpModelRefusals)
{
    const auto counts = Counts(64, 3);
    TSpectrum s(counts.data(), 64);
    s.SetOriginalLiveTime(10);
    s.Parameters()->Add(QStringLiteral("CorrLoad"), QStringLiteral("0"));
    s.CorrectOnHighLoadNew();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(s.GetChannel(i), counts[i]);

    s.Parameters()->SetValue(QStringLiteral("CorrLoad"), QStringLiteral("4"));
    EXPECT_THROW(s.CorrectOnHighLoadNew(), ESpectrumDomainError); // FwGauss 0
    TSpectrum t(counts.data(), 64);
    t.Parameters()->Add(QStringLiteral("CorrLoad"), QStringLiteral("1"));
    EXPECT_THROW(t.CorrectOnHighLoadNew(), ESpectrumDomainError); // no live time
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(t.GetChannel(i), counts[i]);
}

TEST(SpectrumCorrections, LinearizationOfALinearScaleChangesNothing)
{
    const auto counts = Counts(256, 5);
    TSpectrum s(counts.data(), 256);
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[1] = 0.5;
    s.EnCLbr().SetClEnRec(r);
    s.EnCLbr().SetClBeg(0);
    s.EnCLbr().SetClEnd(255);
    // A second argument of 0 keeps the present slope, and the slope in use is returned.
    EXPECT_DOUBLE_EQ(s.Linearization(0, 0), 0.5);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(s.GetChannel(i), counts[i]);

    // Doubling the slope halves the scale: every new channel holds two old ones.
    EXPECT_DOUBLE_EQ(s.Linearization(0, 1.0), 1.0);
    EXPECT_NEAR(s.EnCLbr().EvalClassic(100), 100, 1e-12);
    // New channel 10 gathers old channels 20 and 21. The range stays clear of both ends of the 128
    // channels that remain filled, and the tolerance of one count allows for rounding.
    for (int k = 10; k < 100; ++k)
        ASSERT_NEAR(s.GetChannel(k), double(counts[2 * k]) + counts[2 * k + 1], 1.0) << k;
}

TEST(SpectrumCorrections, EffectiveDistance)
{
    TSpectrum s(nullptr, 64);
    s.Config().SetEffDistanceDefault(-1);
    // A negative default is replaced by 0.1.
    EXPECT_DOUBLE_EQ(s.GetEffDistance(500), 0.1);
    s.Config().SetEffDistanceDefault(0.005);
    EXPECT_TRUE(s.IsZeroEffDistance());

    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("effdist.txt"));
    {
        // The inner scope closes the file, which flushes it to disk before LoadEffCenterList reads
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Unsorted lines with a semicolon, a tab and a comma as separators, plus an empty line
        // that must not become an entry.
        f.write("1.0;2.5\n0.1\t1.5\n\n0.5, 2.0\n");
    }
    s.Config().SetEffDistanceFile(file);
    s.LoadEffCenterList();
    ASSERT_EQ(s.EffCenterList().Count(), 3);
    EXPECT_DOUBLE_EQ(s.EffCenterList().GetLineByIdx(0).Energy, 0.1); // sorted by energy
    // The lookup takes an energy 1000 times the file's unit, so 500 meets the 0.5 entry. The
    // loaded list also outranks the 0.005 default that is still set.
    EXPECT_NEAR(s.GetEffDistance(500), 2.0, 1e-9);
    EXPECT_FALSE(s.IsZeroEffDistance());

    // A file that cannot be found leaves the previously loaded list in place.
    s.Config().SetEffDistanceFile(tmp.filePath(QStringLiteral("absent.txt")));
    s.LoadEffCenterList();
    EXPECT_EQ(s.EffCenterList().Count(), 3);
}
