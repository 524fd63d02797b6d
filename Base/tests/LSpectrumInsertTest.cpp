#include "LSpectrum.h"
#include "LSpectrumUtils.h"

#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A peak of the spectrum at an energy (keV) with the area, placed like a found peak.
void AddPeakAt(TSpectrum& s, double energy, double area, TLineType type = lnGamma)
{
    TPeak p;
    p.Energy = energy;
    p.Channel = energy / synthetic::kKeVPerChannel;
    p.FWHMChannel = s.GetFWN(p.Channel);
    p.Area = area;
    p.dArea = std::sqrt(area);
    p.LineType = type;
    s.AddPeak(p);
}

int CountOfType(const TSpectrum& s, TLineType type)
{
    int n = 0;
    for (const auto& p : s.Peaks())
        n += p->LineType == type;
    return n;
}

} // namespace

TEST(SpecialPeaks, AnnihilationPeakNeedsRoomInTheRange)
{
    auto s = synthetic::MakeSpectrum();
    ASSERT_TRUE(s->InsertAnniglPeak());
    ASSERT_EQ(s->PeakCount(), 1);
    const TPeak& p = *s->GetPeak(0);
    EXPECT_EQ(p.LineType, lnAnnigl);
    EXPECT_NEAR(p.Channel, 5110, 1e-6);
    EXPECT_NEAR(p.FWHM, synthetic::Fwhm(511), 1e-9);
    EXPECT_LE(p.LeftBound, 5010);
    EXPECT_GE(p.RightBound, 5210);

    auto late = synthetic::MakeSpectrum();
    late->SetChBegin(5020); // above the channel of 501 keV
    EXPECT_FALSE(late->InsertAnniglPeak());
    EXPECT_EQ(late->PeakCount(), 0);
}

// The Compton test: nothing below 260 keV nor for pseudo-peaks; the factor interpolates the table
// of the configuration type (40 .. 25 for ctPPD, 10 .. 5 otherwise), so the significances of one
// peak under the two types stand in the inverse ratio of their factors.
TEST(SpecialPeaks, ComptonSignificanceFollowsTheTable)
{
    auto s = synthetic::MakeSpectrum();
    double sign = -1;
    TPeak low;
    low.Energy = 250;
    low.Area = 1e12;
    EXPECT_FALSE(s->ComptonSignificant(low, sign));
    EXPECT_EQ(sign, 0);
    TPeak pseudo;
    pseudo.Energy = 1000;
    pseudo.Area = 1e12;
    pseudo.LineType = lnCompton;
    EXPECT_FALSE(s->ComptonSignificant(pseudo, sign));

    TPeak p;
    p.Energy = 1000;
    p.Area = 1e12;
    double ppd = 0, other = 0;
    ASSERT_TRUE(s->ComptonSignificant(p, ppd));
    s->Config().SetConfigType(ctScinti);
    ASSERT_TRUE(s->ComptonSignificant(p, other));
    const double aPPD = 40 + (1000 - 661) * (25.0 - 40) / (1836 - 661);
    const double aOther = 10 + (1000 - 661) * (5.0 - 10) / (1836 - 661);
    EXPECT_NEAR(other / ppd, aPPD / aOther, 1e-9);

    p.Area = 1;
    EXPECT_FALSE(s->ComptonSignificant(p, sign));
}

TEST(SpecialPeaks, ComptonAndBackscatterPseudoPeaks)
{
    auto s = synthetic::MakeSpectrum();
    AddPeakAt(*s, 661.66, 1e7);
    AddPeakAt(*s, 300, 1); // not significant
    EXPECT_TRUE(s->AddCompton());
    ASSERT_EQ(CountOfType(*s, lnCompton), 1);
    for (const auto& p : s->Peaks()) {
        if (p->LineType == lnCompton) {
            EXPECT_NEAR(p->Energy, ComptonEdgeEnergy(661.66) - 7, 1e-9);
        }
    }

    // Backscatter peaks replace the previous set on every call.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(s->AddBackScattering());
        ASSERT_EQ(CountOfType(*s, lnBackScattering), 1) << pass;
    }
    const double b = BackscatterEnergy(661.66);
    for (const auto& p : s->Peaks())
        if (p->LineType == lnBackScattering) {
            EXPECT_NEAR(p->Energy, b + b * 10 / 256, 1e-9);
            EXPECT_GT(p->Area, 0);
        }
}

TEST(InsertedPeaks, LibraryLines)
{
    auto s = synthetic::MakeSpectrum();
    TNuclideLine line(661.66, 0.01, 85.1, 0.2, 0, true, lnGamma);
    const int id = s->InsertFromLibLine(line, QStringLiteral("Cs137"), false, true, true);
    ASSERT_GE(id, 0);
    const TPeak* p = s->Peaks().GetPeakByIndex(id);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->LibraryEnergy, 661.66);
    EXPECT_DOUBLE_EQ(p->Intensity, 85.1);
    EXPECT_TRUE(p->HasNuclide(QStringLiteral("Cs137")));
    EXPECT_EQ(p->Ident, QStringLiteral("Cs137"));
    EXPECT_NE(s->Zones().ZoneByChannel(6617), nullptr);

    // Already present, by energy or by the nuclide's line; outside the range.
    const int peaks = s->PeakCount();
    EXPECT_EQ(s->InsertFromLibLine(line, QStringLiteral("Cs137"), false, true, true), -1);
    EXPECT_EQ(s->InsertFromLibLine(line, QStringLiteral("Cs137"), false, false, true), -1);
    TNuclideLine far(1700, 0, 1, 0, 0, true, lnGamma);
    EXPECT_EQ(s->InsertFromLibLine(far, QStringLiteral("X"), false, true, true), -2);
    TNuclideLine negative(-5, 0, 1, 0, 0, true, lnGamma);
    EXPECT_EQ(s->InsertFromLibLine(negative, QStringLiteral("X"), false, true, true), -2);
    EXPECT_EQ(s->PeakCount(), peaks);

    // A background line marks the spectrum's background as subtracted by peaks.
    TNuclideLine k40(1460.8, 0.01, 10.7, 0.1, 0, true, lnGamma);
    EXPECT_GE(s->InsertFromLibLine(k40, QStringLiteral("Background"), false, true, true), 0);
    EXPECT_TRUE(s->PeaksSubtracted());
}

TEST(InsertedPeaks, AtAChannelAndInTheList)
{
    auto s = synthetic::MakeSpectrum();
    s->Zones().SetFitType(ftSimple);
    EXPECT_EQ(s->InsertPeak(5.0, false, false, lnGamma), -2);
    EXPECT_EQ(s->InsertPeakInList(s->ChEnd() + 1.0), -2);
    const int id = s->InsertPeak(6616.6, false, false, lnGamma);
    ASSERT_GE(id, 0);
    const TPeak* p = s->Peaks().GetPeakByIndex(id);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->Energy, 661.66, 0.5);
    const TZone* zone = s->Zones().ZoneByChannel(6617);
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->DoneFitting());
    EXPECT_GT(p->Area, 0);

    const int listed = s->InsertPeakInList(11732.3);
    ASSERT_GE(listed, 0);
    const TPeak* q = s->Peaks().GetPeakByIndex(listed);
    EXPECT_NEAR(q->FWHM, synthetic::Fwhm(1173.23), 0.01);
    EXPECT_GT(q->Area, 0);
    EXPECT_EQ(s->Zones().ZoneByChannel(11732), nullptr); // no zone work
}

// A new zone that holds existing zones stretches them and is freed; one that overlaps the end of
// an existing zone shares the overlap with it.
TEST(InsertedPeaks, InsertedZones)
{
    auto s = synthetic::MakeSpectrum();
    s->AddZone(s->CreateZone(1000, 1100), false);
    s->InsertZone(s->CreateZone(990, 1110));
    ASSERT_EQ(s->Zones().ZonesCount(), 1);
    EXPECT_EQ(s->Zones().GetZone(0)->ChBegin(), 990);
    EXPECT_EQ(s->Zones().GetZone(0)->ChEnd(), 1110);

    s->InsertZone(s->CreateZone(1050, 1200));
    ASSERT_EQ(s->Zones().ZonesCount(), 2);
    EXPECT_EQ(s->Zones().GetZone(0)->ChEnd(), 1080); // (1050 + 1110) div 2
    EXPECT_EQ(s->Zones().GetZone(1)->ChBegin(), 1080);
    EXPECT_EQ(s->Zones().GetZone(1)->ChEnd(), 1200);

    s->InsertZone(s->CreateZone(3000, 3100));
    EXPECT_EQ(s->Zones().ZonesCount(), 3);
}

TEST(InsertedPeaks, UnidentifiedNuclide)
{
    auto s = synthetic::MakeSpectrum();
    AddPeakAt(*s, 300.12345, 100);
    AddPeakAt(*s, 400, 400);
    TPeak identified;
    identified.Channel = 6616.6;
    identified.Energy = 661.66;
    identified.Area = 900;
    identified.AddNuclideLine(QStringLiteral("Cs137"), TNuclideLine(661.66, 0.01, 85.1, 0.2, 0, true, lnGamma));
    s->AddPeak(identified);
    s->AddUnidentLines();
    const TLibNuclide* u = s->CalcLibrary().GetNuclide(QStringLiteral("Unidentified"));
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->LineCount(), 2);
    EXPECT_DOUBLE_EQ((*u)[0].Energy, 300.123);
    EXPECT_DOUBLE_EQ(u->Area, 500);
    EXPECT_DOUBLE_EQ(u->dArea, std::sqrt(500.0));

    // With every peak identified the nuclide goes away.
    for (int i = s->PeakCount() - 1; i >= 0; --i)
        if (s->GetPeak(i)->LinesCount() == 0)
            s->Peaks().Delete(i);
    s->AddUnidentLines();
    EXPECT_EQ(s->CalcLibrary().GetNuclide(QStringLiteral("Unidentified")), nullptr);
}

// Library lines placed into an empty spectrum are marked up and fitted: each line's peak carries
// its nuclide and an area that agrees with the truth; a found peak without nuclide at a line's
// position gives way to the line.
TEST(InsertedPeaks, LinesFromALibrary)
{
    auto s = synthetic::MakeSpectrum();
    TLibrary lib;
    for (const synthetic::TTrueLine& line : synthetic::Lines()) {
        const QString name = QString::fromLatin1(line.Nuclide);
        if (!lib.HasNuclide(name))
            lib.AddNuclide(std::make_unique<TLibNuclide>(name, 0, 0));
        lib.GetNuclide(name)->AddLine(std::make_unique<TNuclideLine>(line.Energy, 0.01, line.Yield, 0, 0, true, lnGamma));
    }
    s->InsertLinesFromLibrary(lib, true, false);
    ASSERT_EQ(s->PeakCount(), static_cast<int>(synthetic::Lines().size()));
    for (const synthetic::TTrueLine& line : synthetic::Lines()) {
        const int i = s->Peaks().FindPeakByNuclideLine(QString::fromLatin1(line.Nuclide), line.Energy);
        ASSERT_GE(i, 0) << line.Energy;
        const TPeak& p = *s->GetPeak(i);
        EXPECT_NE(p.ZoneIdx, -1) << line.Energy;
        EXPECT_LT(std::fabs(p.Area - line.Area()), 3 * p.dArea)
            << line.Energy << " keV: " << p.Area << " +- " << p.dArea << " truth " << line.Area();
    }

    // A second pass over a searched spectrum: the found Cs-137 peak is replaced by the line's.
    auto t = synthetic::MakeSpectrum();
    t->SearchPeaksInZone(t->Config().SearchSens(), 6500, 6700);
    for (int i = t->PeakCount() - 1; i >= 0; --i)
        if (std::fabs(t->GetPeak(i)->Channel - 6616.6) > 5)
            t->Peaks().Delete(i);
    ASSERT_EQ(t->PeakCount(), 1);
    EXPECT_FALSE(t->GetPeak(0)->HasNuclide(QStringLiteral("Cs137")));
    t->GetPeak(0)->dChannel = 1;
    TLibrary cs;
    cs.AddNuclide(std::make_unique<TLibNuclide>(QStringLiteral("Cs137"), 0, 0));
    cs.GetNuclide(QStringLiteral("Cs137"))->AddLine(std::make_unique<TNuclideLine>(661.66, 0.01, 85.1, 0, 0, true, lnGamma));
    t->InsertLinesFromLibrary(cs, true, false);
    ASSERT_EQ(t->PeakCount(), 1);
    EXPECT_TRUE(t->GetPeak(0)->HasNuclide(QStringLiteral("Cs137")));
}

// The single-escape test is made for gamma peaks and for any peak from 1400 keV up; it needs the
// escape estimate S = Area x factor / 2 above both 1 and the noise around E - 511 keV.
TEST(SpecialPeaks, SingleEscapeSignificance)
{
    auto s = synthetic::MakeSpectrum();
    struct Case
    {
        double Energy, Area;
        TLineType Type;
        bool Significant;
    };
    const Case cases[] = {
        {1000, 1e9, lnGamma, true},     {1000, 1e9, lnCompton, false}, {1500, 1e9, lnCompton, true},
        {1500, 1, lnGamma, false},      {1000, 0, lnGamma, false},
    };
    for (const Case& c : cases) {
        TPeak p;
        p.Energy = c.Energy;
        p.Area = c.Area;
        p.LineType = c.Type;
        double sign = -1;
        EXPECT_EQ(s->EscapeSingleSignificant(p, sign), c.Significant) << c.Energy << " " << c.Area;
        EXPECT_EQ(sign > 0, c.Significant) << c.Energy << " " << c.Area;
    }
}

// Peaks copied from another spectrum are placed into zones of this one (those outside the
// processing range are left out); a single copied peak is placed and fitted.
TEST(InsertedPeaks, CopiedPeaks)
{
    auto source = synthetic::MakeSpectrum();
    source->SearchPeaksInZone(source->Config().SearchSens(), 6500, 6700);
    ASSERT_GT(source->PeakCount(), 0);
    TPeak outside;
    outside.Channel = 5;
    source->AddPeak(outside);

    auto s = synthetic::MakeSpectrum();
    EXPECT_EQ(s->InsertPeaks(source->Peaks()), source->PeakCount() - 1);
    EXPECT_EQ(s->PeakCount(), source->PeakCount() - 1);
    for (const auto& p : s->Peaks())
        EXPECT_NE(s->Zones().ZoneByChannel(static_cast<int>(std::lround(p->Channel))), nullptr) << p->Channel;

    auto t = synthetic::MakeSpectrum();
    t->Zones().SetFitType(ftSimple);
    EXPECT_EQ(t->InsertPeak(outside, false, false), -2);
    const int nearest = source->NearestPeak(6616.6);
    const int id = t->InsertPeak(*source->GetPeak(nearest), false, false);
    ASSERT_GE(id, 0);
    const TPeak* placed = t->Peaks().GetPeakByIndex(id);
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->FWHM, synthetic::Fwhm(661.66), 1e-3);
    const synthetic::TTrueLine& cs = synthetic::Lines()[1];
    EXPECT_LT(std::fabs(placed->Area - cs.Area()), 3 * placed->dArea) << placed->Area << " +- " << placed->dArea;
}
