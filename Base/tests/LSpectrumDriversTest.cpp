#include "LEfficiencyFunc.h"
#include "LSpectrum.h"
#include "LSpectrumFit.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const TPeak* PeakNear(const TSpectrum& s, double energy, double window)
{
    const TPeak* best = nullptr;
    for (const auto& p : s.Peaks())
        if (std::fabs(p->Energy - energy) < window &&
            (!best || std::fabs(p->Energy - energy) < std::fabs(best->Energy - energy)))
            best = p.get();
    return best;
}

// z-score of a value against the truth; the zone-fit engine reports one standard deviation.
double Z(double value, double uncertainty, double truth)
{
    return (value - truth) / uncertainty;
}

// The synthetic spectrum searched and fitted once for all cases of the suite.
class SyntheticFit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Spectrum = synthetic::MakeSpectrum().release();
        Spectrum->SimpleSearchAndFit(Spectrum->Config().SearchSens());
    }
    static void TearDownTestSuite()
    {
        delete Spectrum;
        Spectrum = nullptr;
    }
    static TSpectrum* Spectrum;
};

TSpectrum* SyntheticFit::Spectrum = nullptr;

} // namespace

// Every source line and both lines of the doublet one FWHM apart are found as separate peaks whose
// areas agree with the truth within three of their standard deviations.
TEST_F(SyntheticFit, FindsEveryLineWithHonestAreas)
{
    std::vector<const TPeak*> found;
    for (const synthetic::TTrueLine& line : synthetic::Lines()) {
        const TPeak* p = PeakNear(*Spectrum, line.Energy, synthetic::Fwhm(line.Energy) / 2);
        ASSERT_NE(p, nullptr) << line.Nuclide << " " << line.Energy;
        EXPECT_NEAR(p->Energy, line.Energy, 0.2) << line.Energy;
        EXPECT_LT(std::fabs(Z(p->Area, p->dArea, line.Area())), 3)
            << line.Energy << " keV: area " << p->Area << " +- " << p->dArea << " truth " << line.Area();
        EXPECT_EQ(std::count(found.begin(), found.end(), p), 0) << line.Energy << " keV shares its peak";
        found.push_back(p);
    }
    EXPECT_EQ(Spectrum->Zones().FitType(), ftSimple);
}

// Activities from the fitted areas and the spectrum's points-form efficiency entry come back
// within their uncertainty: per line and per nuclide from the identified peaks, and from a library
// whose lines carry the areas (uncertainties there at the configured coverage, 1.96 for Sigma 2).
TEST_F(SyntheticFit, ActivitiesFromTheSpectrumEfficiency)
{
    for (const synthetic::TTrueLine& line : synthetic::Lines()) {
        TPeak* p = const_cast<TPeak*>(PeakNear(*Spectrum, line.Energy, 1));
        ASSERT_NE(p, nullptr);
        double eff = 0, dEff = 0;
        ASSERT_EQ(GetEfficiency(*Spectrum, eff, dEff, line.Energy), EffOk);
        EXPECT_NEAR(eff, synthetic::Efficiency(line.Energy), 1e-6 * eff) << line.Energy;
        TNuclideLine lib(line.Energy, 0.01, line.Yield, 0, 0, true, lnGamma);
        lib.Yeld = line.Yield / 100 * eff * Spectrum->LiveTime();
        p->AddNuclideLine(QString::fromLatin1(line.Nuclide), lib);
        p->LibraryEnergy = line.Energy;
        p->Intensity = line.Yield;

        TLibrary single;
        auto nuc = std::make_unique<TLibNuclide>(QString::fromLatin1(line.Nuclide), 0, 0);
        auto l = std::make_unique<TNuclideLine>(line.Energy, 0.01, line.Yield, 0, 0, true, lnGamma);
        l->Area = p->Area;
        l->dArea = p->dArea;
        nuc->dArea = p->dArea;
        nuc->AddLine(std::move(l));
        single.AddNuclide(std::move(nuc));
        Spectrum->RecalcLibraryActivity(single, eff, dEff);
        const TLibNuclide& n = *single.GetNuclideByIdx(0);
        EXPECT_LT(std::fabs(n.Activity - line.Activity), n.dActivity)
            << line.Energy << " keV: " << n.Activity << " +- " << n.dActivity;
    }
    Spectrum->Zones().UpdateZonesPeaks();
    Spectrum->UpdateActivities(nullptr);
    const TLibrary& results = Spectrum->CalcLibrary();
    for (const synthetic::TTrueLine& line : synthetic::Lines()) {
        const TLibNuclide* n = results.GetNuclide(QString::fromLatin1(line.Nuclide));
        ASSERT_NE(n, nullptr) << line.Nuclide;
        EXPECT_LT(std::fabs(Z(n->Activity, n->dActivity, line.Activity)), 3)
            << line.Nuclide << ": " << n->Activity << " +- " << n->dActivity;
        bool seen = false;
        for (int k = 0; k < n->LineCount(); ++k) {
            const TNuclideLine& l = (*n)[k];
            if (std::fabs(l.Energy - line.Energy) > 1e-9)
                continue;
            seen = true;
            EXPECT_LT(std::fabs(Z(l.Activity, l.dActivity, line.Activity)), 3)
                << line.Energy << " keV: " << l.Activity << " +- " << l.dActivity;
        }
        EXPECT_TRUE(seen) << line.Energy;
    }
}

TEST(SearchDrivers, UnreliablePeaksGoOnlyWhenNotSpecial)
{
    auto s = synthetic::MakeSpectrum();
    struct Case
    {
        double Channel, Area, dArea;
        TLineType Type;
        bool Kept;
    };
    const double sens = s->Config().SearchSens();
    const Case cases[] = {
        {double(s->ChBegin()), 1000, 10, lnGamma, false},       // on the lower bound
        {double(s->ChEnd()), 1000, 10, lnGamma, false},         // on the upper bound
        {5000, 100, 100 / sens + 1, lnGamma, false},            // dArea x SearchSens > Area
        {5100, 100, 100 / sens - 1, lnGamma, true},             // just significant
        {6000, 100, 60, lnCompton, true},                       // never deleted
        {double(s->ChEnd() + 5), 10, 60, lnBackScattering, true} // not even beyond the range
    };
    for (const Case& c : cases) {
        TPeak p;
        p.Channel = c.Channel;
        p.Area = c.Area;
        p.dArea = c.dArea;
        p.LineType = c.Type;
        s->AddPeak(p);
    }
    s->DeleteUnreliablePeaks(false);
    std::vector<double> kept;
    for (const auto& p : s->Peaks())
        kept.push_back(p->Channel);
    std::vector<double> expected;
    for (const Case& c : cases)
        if (c.Kept)
            expected.push_back(c.Channel);
    EXPECT_EQ(kept, expected);
}

// The dispatcher picks the driver by fit type and search type; each driver leaves its fit type.
TEST(SearchDrivers, DispatcherByFitAndSearchType)
{
    struct Case
    {
        bool Fit;
        TFitType FitType;
        TPeakSearchType SearchType;
        bool Searched;
        TFitType After;
    };
    const Case cases[] = {
        {false, ftSimple, psSimple, true, ftNone},
        {true, ftSimple, psSimple, true, ftSimple},
        {true, ftSew, psSimple, false, ftNone},
        {true, ftSew, psPrecision, true, ftSew},
        {true, ftAllSpectrum, psSimple, true, ftAllSpectrum},
        {true, ftAllSpectrum, psPrecision, true, ftAllSpectrum},
        {true, ftNone, psSimple, false, ftNone},
    };
    for (const Case& c : cases) {
        auto s = synthetic::MakeSpectrum();
        // Only the Cs-137 region, to keep the case quick.
        s->SetChBegin(6400);
        s->SetChEnd(6800);
        s->Search(c.Fit, c.FitType, c.SearchType);
        const std::string name = std::to_string(c.Fit) + " " + std::to_string(c.FitType) + " " +
                                 std::to_string(c.SearchType);
        EXPECT_EQ(s->PeakCount() > 0, c.Searched) << name;
        EXPECT_EQ(s->Zones().ZonesCount() > 0, c.Searched) << name;
        EXPECT_EQ(s->Zones().FitType(), c.After) << name;
        if (c.Searched) {
            EXPECT_NE(PeakNear(*s, 661.66, 0.5), nullptr) << name;
        }
    }
}

TEST(SearchDrivers, ActivitiesOfZonesAreCombined)
{
    auto s = synthetic::MakeSpectrum();
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<TZone> z = s->CreateZone(1000 + 500 * k, 1100 + 500 * k);
        ASSERT_TRUE(z);
        z->NucLibrary().AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Cs137"), 10.0 + 10 * k, 1.0));
        s->AddZone(std::move(z), false);
    }
    s->UpdateActivities(nullptr);
    const TLibNuclide* n = s->CalcLibrary().GetNuclide(QStringLiteral("Cs137"));
    ASSERT_NE(n, nullptr);
    // The spread of the two values (5) wins over the combined uncertainty (0.707).
    EXPECT_DOUBLE_EQ(n->Activity, 15);
    EXPECT_DOUBLE_EQ(n->dActivity, 5);
}

TEST(SearchDrivers, LibraryActivityFromAreas)
{
    auto s = synthetic::MakeSpectrum();
    s->SetLiveTime(100);
    const auto library = [] {
        auto lib = std::make_unique<TLibrary>();
        auto nuc = std::make_unique<TLibNuclide>(QStringLiteral("Cs137"), 0, 0);
        auto line = std::make_unique<TNuclideLine>(661.66, 0.01, 50, 0, 0, true, lnGamma);
        line->Area = 1000;
        line->dArea = 20;
        nuc->dArea = 20;
        nuc->AddLine(std::move(line));
        lib->AddNuclide(std::move(nuc));
        return lib;
    };
    auto lib = library();
    s->RecalcLibraryActivity(*lib, 0.1, 0);
    const TLibNuclide& n = *lib->GetNuclideByIdx(0);
    EXPECT_DOUBLE_EQ(n.Activity, 200); // 1000 / 50 % / 0.1 / 100 s
    // Coverage 1.96 for Sigma 2: statistical part 1.96 x 20 / 50 % / 0.1 / 100 s.
    EXPECT_NEAR(n.dActivity, 7.84, 1e-12);
    EXPECT_NEAR(n.dArea, 39.2, 1e-12);
    EXPECT_NEAR(n[0].dArea, 39.2, 1e-12);
    EXPECT_DOUBLE_EQ(n[0].Activity, 200);

    // A divisor that is not positive is refused with a typed error and changes nothing.
    struct Case
    {
        double LiveTime, Eff, Yield;
    };
    for (const Case& c : {Case{0, 0.1, 50}, Case{100, 0, 50}, Case{100, 0.1, 0}, Case{-5, 0.1, 50}}) {
        s->SetLiveTime(c.LiveTime);
        auto refused = library();
        (*refused->GetNuclideByIdx(0))[0].LibYeld = c.Yield;
        EXPECT_THROW(s->RecalcLibraryActivity(*refused, c.Eff, 0), ESpectrumDomainError)
            << c.LiveTime << " " << c.Eff << " " << c.Yield;
        EXPECT_EQ(refused->GetNuclideByIdx(0)->Activity, 0);
        EXPECT_EQ(refused->GetNuclideByIdx(0)->dArea, 20);
    }
}

// The zone fit takes the spectrum's efficiency into account: with efficiency entries it fits the
// lines' registered yields, without them the library yields.
TEST(SearchDrivers, ZoneFitUsesTheSpectrumEfficiency)
{
    auto s = synthetic::MakeSpectrum();
    TNuclideLine line(661.66, 0.01, 85.1, 0.2, 0, true, lnGamma);
    line.Yeld = 5;
    line.dYeld = 0.5;
    ASSERT_GE(s->InsertFromLibLine(line, QStringLiteral("Cs137"), false, true, true), 0);
    TZone* zone = s->Zones().ZoneByChannel(6617);
    ASSERT_NE(zone, nullptr);
    for (const bool withEntries : {true, false}) {
        if (!withEntries)
            s->SetEfficiency(nullptr);
        TSpectrumFitData data;
        SpectrumToFitData(*s, {zone}, data);
        EXPECT_EQ(data.Options.NoEfficiency, !withEntries);
        ASSERT_EQ(data.PeaksData.size(), 1u);
        EXPECT_EQ(data.PeaksData[0].I, withEntries ? 5 : 85.1);
        EXPECT_EQ(data.PeaksData[0].dI, withEntries ? 0.5 : 0.2);
    }
}
