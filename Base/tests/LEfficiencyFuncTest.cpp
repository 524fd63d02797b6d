#include "LEfficiencyFunc.h"

#include "CContainers.h"
#include "LEfficiency.h"
#include "LSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A table with the same value at every energy (log-log interpolation keeps it).
TLinesList Flat(double value, double percent = 0)
{
    TLinesList l;
    l.AddLine(0.001, value, percent); // MeV
    l.AddLine(20.0, value, percent);
    return l;
}

std::unique_ptr<TEffEntry> SimpleEntry(double eff, double dEffPercent, double distance)
{
    auto e = std::make_unique<TEffEntry>();
    e->SetEntryType(effSimple);
    e->SetSimpleEff(eff);
    e->SetSimpleDEff(dEffPercent);
    e->SetDistance(distance);
    e->SetDetector(QStringLiteral("D1"));
    e->SetGeometry(QStringLiteral("G1"));
    return e;
}

// A gamma spectrum whose first efficiency entry is a plain value: 0.04 with 2 per cent.
std::unique_ptr<TSpectrum> SpectrumWithEntry(double distance = 10)
{
    auto s = std::make_unique<TSpectrum>(nullptr, 1024);
    s->Config().SetConfigType(ctPPD);
    s->Config().SetSysEffErr(0);
    s->Config().SetEffDistanceDefault(0.5);
    s->EffEntries().AddEntry(SimpleEntry(0.04, 2, distance));
    return s;
}

} // namespace

// The ratio of a 1 cm sample with mu x rho = 0.1 /cm against a source with 0.2 /cm, by hand:
// (1 - e^-0.1) x 0.2 / ((1 - e^-0.2) x 0.1) = 0.0951626 x 0.2 / 0.0181269 = 1.04996.
TEST(EfficiencyFunc, SlabSelfAbsorptionRatioByHand)
{
    double R = 0, dR = 0;
    SelfAbsorptionRatio(R, dR, 0.2, 0.1, 0, 0, 1, 1, 1, 0);
    EXPECT_NEAR(R, 1.04996, 5e-5);
    EXPECT_NEAR(R, (1 - std::exp(-0.1)) * 0.2 / ((1 - std::exp(-0.2)) * 0.1), 1e-14);
    EXPECT_DOUBLE_EQ(dR, 0);

    SelfAbsorptionRatio(R, dR, 0.2, 0.2, 0.01, 0.01, 1.3, 1.3, 1, 0.1);
    EXPECT_DOUBLE_EQ(R, 1);
    EXPECT_DOUBLE_EQ(dR, 0);

    // The uncertainty follows the partial derivatives: a numerical check on dMuS.
    const double MuE = 0.08, MuS = 0.12, RoE = 1.1, RoS = 1.6, T = 2.5, dMuS = 0.003;
    SelfAbsorptionRatio(R, dR, MuE, MuS, 0, dMuS, RoE, RoS, T, 0);
    double Rp = 0, Rm = 0, unused = 0;
    SelfAbsorptionRatio(Rp, unused, MuE, MuS + 1e-6, 0, 0, RoE, RoS, T, 0);
    SelfAbsorptionRatio(Rm, unused, MuE, MuS - 1e-6, 0, 0, RoE, RoS, T, 0);
    EXPECT_NEAR(dR, std::fabs((Rp - Rm) / 2e-6) * dMuS, 1e-6);
}

// The same ratio reached through the efficiency of a spectrum: the entry's calibration source has
// mu = 0.2 cm2/g at density 1 g/cm3, the sample 0.1 cm2/g at 1 g/cm3, both 10 mm thick.
TEST(EfficiencyFunc, SelfAbsorptionThroughTheSpectrumEfficiency)
{
    auto s = SpectrumWithEntry();
    TEffEntry& e = *s->EffEntries().GetEffEntry(0);
    e.SetThick(10);
    e.SetDensity(1);
    e.SetUseSection(true);
    e.EffSectList() = Flat(0.2);
    e.SpeSectList() = Flat(0.1);
    s->SetMassValue(50, 0, stSample);
    s->SetVolumeValue(50, 0, stSample);
    double eff = 0, dEff = 0;
    ASSERT_EQ(CalcEfficiency(*s, 0, eff, dEff, 661.66), EffOk);
    EXPECT_NEAR(eff / 0.04, (1 - std::exp(-0.1)) * 0.2 / ((1 - std::exp(-0.2)) * 0.1), 1e-9);
    EXPECT_NEAR(dEff, eff * 0.02 / 1.96, 1e-12);
}

// The self-absorption factor of a uniform slab of thickness T (cm) and linear attenuation k (1/cm)
// seen face-on, from first principles: the mean transmission exp(-k z) over the depth z of the
// emitting point, by Simpson's rule. Equals (1 - exp(-kT)) / (kT).
namespace {
double SlabSelfAbsorption(double k, double T)
{
    constexpr int n = 2000; // even
    const double h = T / n;
    double sum = 1 + std::exp(-k * T);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4 : 2) * std::exp(-k * i * h);
    return sum * h / 3 / T;
}
} // namespace

// The efficiency of a sample against the calibration source of the same slab thickness scales with
// the ratio of their slab factors, whatever carries the attenuation (coefficient or density): by
// the ratio routine, and by a spectrum's efficiency whose entry gives the thickness in mm and whose
// sample density is its mass over its volume.
TEST(EfficiencyFunc, SlabSelfAbsorptionMatchesTheSlabIntegral)
{
    struct Case
    {
        double MuE, RoE, MuS, RoS, T; // cm2/g, g/cm3, cm
    };
    const Case cases[] = {
        {0.2, 1, 0.1, 1, 1},         // the sample absorbs less: R = 1.0500
        {0.08, 1.1, 0.12, 1.6, 2.5}, // the sample absorbs more
        {0.15, 2.7, 0.15, 1.0, 0.5}, // equal coefficients, other densities
        {0.5, 8, 0.05, 0.9, 3},      // a strongly absorbing source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.MuE << " " << c.RoE << " " << c.MuS << " " << c.RoS << " " << c.T);
        const double expected =
            SlabSelfAbsorption(c.MuS * c.RoS, c.T) / SlabSelfAbsorption(c.MuE * c.RoE, c.T);
        double R = 0, dR = 0;
        SelfAbsorptionRatio(R, dR, c.MuE, c.MuS, 0, 0, c.RoE, c.RoS, c.T, 0);
        EXPECT_NEAR(R, expected, 1e-9 * expected);

        auto s = SpectrumWithEntry();
        TEffEntry& e = *s->EffEntries().GetEffEntry(0);
        e.SetThick(c.T * 10); // mm
        e.SetDensity(c.RoE);
        e.SetUseSection(true);
        e.EffSectList() = Flat(c.MuE);
        e.SpeSectList() = Flat(c.MuS);
        s->SetMassValue(c.RoS * 40, 0, stSample);
        s->SetVolumeValue(40, 0, stSample);
        double eff = 0, dEff = 0;
        ASSERT_EQ(CalcEfficiency(*s, 0, eff, dEff, 661.66), EffOk);
        EXPECT_NEAR(eff, 0.04 * expected, 1e-9 * eff);
    }
    double R = 0, dR = 0;
    SelfAbsorptionRatio(R, dR, 0.2, 0.1, 0, 0, 1, 1, 1, 0);
    EXPECT_NEAR(R, 1.0500, 5e-5);

    // A material that does not absorb (no coefficient or no density) has the slab factor 1.
    const Case transparent[] = {{0.2, 1, 0, 1, 1}, {0.2, 1, 0.1, 0, 1}, {0, 1, 0.1, 1, 1}, {0, 0, 0, 0, 2}};
    for (const Case& c : transparent) {
        SCOPED_TRACE(testing::Message() << c.MuE << " " << c.RoE << " " << c.MuS << " " << c.RoS);
        SelfAbsorptionRatio(R, dR, c.MuE, c.MuS, 0.01, 0.01, c.RoE, c.RoS, c.T, 0.1);
        EXPECT_NEAR(R, SlabSelfAbsorption(c.MuS * c.RoS, c.T) / SlabSelfAbsorption(c.MuE * c.RoE, c.T), 1e-9);
        EXPECT_TRUE(std::isfinite(dR));
    }
}

TEST(EfficiencyFunc, EdgeCorrectionAppliesOnTheRightSide)
{
    struct Case
    {
        double coeff, energy, expected;
    };
    const Case cases[] = {{1.1, 120, 1.1}, {1.1, 80, 1.0}, {0.9, 80, 0.9}, {0.9, 120, 1.0}};
    for (const Case& c : cases) {
        auto s = SpectrumWithEntry();
        s->EffEntries().GetEffEntry(0)->SetEdgeCorrectionCoefficient(100, c.coeff);
        double eff = 0, dEff = 0;
        ASSERT_EQ(CalcEfficiency(*s, 0, eff, dEff, c.energy), EffOk);
        EXPECT_NEAR(eff, 0.04 * c.expected, 1e-12) << c.coeff << " at " << c.energy;
    }
}

TEST(EfficiencyFunc, ResultCodes)
{
    auto s = std::make_unique<TSpectrum>(nullptr, 1024);
    s->Config().SetConfigType(ctPPD);
    double eff = 5, dEff = 5;
    EXPECT_EQ(CalcEfficiency(*s, 1, eff, dEff, 500), EffNoEntry);
    EXPECT_EQ(eff, 0);
    EXPECT_EQ(dEff, 0);
    s->Config().SetConfigType(ctRadiometer);
    EXPECT_EQ(CalcEfficiency(*s, 1, eff, dEff, 500), EffNoRule);

    auto t = SpectrumWithEntry();
    t->EffEntries().GetEffEntry(0)->SetSimpleEff(0);
    EXPECT_EQ(GetEfficiency(*t, eff, dEff, 500), EffTooSmall);
    EXPECT_DOUBLE_EQ(eff, 1e-50);
    EXPECT_DOUBLE_EQ(dEff, 2e-50 / 1.96);
    EXPECT_THROW(GetEfficiency(*t, eff, dEff, 0), ESpectrumDomainError);
    EXPECT_EQ(GetEntryEfficiency(*t, nullptr, 1, eff, dEff, 500), EffNoEntry);
}

// Evaluating an efficiency leaves the spectrum as it was: an extensive object without its section
// table gets no correction and keeps its parameter.
TEST(EfficiencyFunc, EvaluationDoesNotChangeTheSpectrum)
{
    auto s = SpectrumWithEntry();
    s->SetDistance(10);
    s->CalcParameters()->Add(QStringLiteral("Extensive object"), QStringLiteral("1"));
    const TSpectrumChanges before = s->Changes();
    double eff = 0, dEff = 0;
    ASSERT_EQ(GetEfficiency(*s, eff, dEff, 661.66), EffOk);
    EXPECT_DOUBLE_EQ(eff, 0.04);
    EXPECT_EQ(s->CalcParameters()->GetValue(QStringLiteral("Extensive object")), QStringLiteral("1"));
    EXPECT_EQ(s->Changes(), before);

    // With the table the correction is 2 pi L^2 / S, L = entry distance + D.
    s->ExtSectLines() = Flat(400.0);
    ASSERT_EQ(GetEfficiency(*s, eff, dEff, 661.66), EffOk);
    const double L = 10 + 0.5;
    EXPECT_NEAR(eff, 0.04 * 6.283185307179586 * L * L / 400, 1e-12);

    s->CalcParameters()->SetValue(QStringLiteral("Extensive object"), QStringLiteral("maybe"));
    EXPECT_THROW(GetEfficiency(*s, eff, dEff, 661.66), EConvertError);
}

// Distance, walls and first layer under mode 1, and mode 0 ignoring them.
TEST(EfficiencyFunc, GeometryCorrectionsOfModeOne)
{
    auto s = SpectrumWithEntry(10);
    s->SetDistance(5);
    s->Config().SetDMu(5);
    TLayersList& layers = s->Container().LayersList();
    auto wall = std::make_unique<TLayer>();
    wall->SetWidth(0.2);
    wall->SetRo(2.0);
    wall->LinesList() = Flat(0.5);
    layers.AddLayer(std::move(wall));
    double eff0 = 0, d0 = 0, eff1 = 0, d1 = 0;
    ASSERT_EQ(CalcEfficiency(*s, 0, eff0, d0, 300), EffOk);
    EXPECT_DOUBLE_EQ(eff0, 0.04);
    ASSERT_EQ(CalcEfficiency(*s, 1, eff1, d1, 300), EffOk);
    const double D = 0.5, W = 0.2;
    const double R = W + 5 + D, L = 10 + D;
    const double expected = 0.04 * (L * L / (R * R)) * std::exp(-2.0 * 0.5 * 0.2);
    EXPECT_NEAR(eff1, expected, 1e-12);
    EXPECT_GT(d1, d0 * expected / 0.04); // the corrections add uncertainty
}

// A source inside the first layer with no defined distance: the first layer is seen from the
// entry's own distance plus the depth of interaction, never from an unset value.
TEST(EfficiencyFunc, UndefinedDistanceUsesTheEntryDistance)
{
    auto s = SpectrumWithEntry(10);
    s->UndefineDistance();
    s->CalcParameters()->Add(QStringLiteral("Source in layer"), QStringLiteral("1"));
    auto layer = std::make_unique<TLayer>();
    layer->SetWidth(1.0);
    layer->SetRo(1.0);
    layer->LinesList() = Flat(0.3);
    s->Container().LayersList().AddLayer(std::move(layer));
    double eff = 0, dEff = 0;
    ASSERT_EQ(GetEfficiency(*s, eff, dEff, 661.66), EffOk);
    double K = 1, dK = 0;
    FirstLayerCorrection(s->Container().LayersList(), true, K, dK, 661.66, 10 + 0.5);
    EXPECT_LT(K, 1);
    EXPECT_NEAR(eff, 0.04 * K, 1e-12);
}

TEST(EfficiencyFunc, AlphaEfficiencyFromTheOptionsText)
{
    auto s = std::make_unique<TSpectrum>(nullptr, 1024);
    s->Config().SetConfigType(ctAlpha);
    s->SetAlpha(QStringLiteral("EffReg 0.25 DEffReg 0.02 Left 1 "));
    double eff = 0, dEff = 0;
    EXPECT_EQ(GetEfficiency(*s, eff, dEff, 0), EffOk);
    EXPECT_DOUBLE_EQ(eff, 0.25);
    EXPECT_NEAR(dEff, 0.02 / 1.96, 1e-15);

    s->SetAlpha(QStringLiteral("Gain 2 Left 1 "));
    EXPECT_EQ(GetEfficiency(*s, eff, dEff, 0), EffAlphaUnavailable);
    EXPECT_DOUBLE_EQ(eff, 1);
    EXPECT_NEAR(dEff, 1 / 1.96, 1e-15);
}
