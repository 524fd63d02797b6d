// Efficiencies from measured lines: a synthetic four-nuclide calibration compared line by line
// with an independent calculation, and the identification and result-code rules.

#include "EffRegTestData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effreg;

namespace {

// Checks the efficiencies that TEffEngine calculates from measured lines. The tests write source
// and cascade files to a temporary folder, build a document over them, load the sources and then
// call CalcEfficiency, whose results are read back from the document's own line list. Independent
// repeats the arithmetic without the engine and returns its answer as an Expected. The remaining
// tests pin down which lines are identified, how activity units scale, and what is returned or
// left behind when something is absent.
struct Expected
{
    double Eff;
    // In percent of Eff, whereas Eff itself is a plain ratio of counts to emitted photons.
    double DEff;
};

// The efficiency of one line computed from first principles: the certified activity decayed from
// the attestation to the start of the measurement and averaged over the real time, the yield
// divided by its true-coincidence factor, the activity uncertainty brought to one standard
// deviation with the coverage factor 1.96 of Sigma = 2.
Expected Independent(const efftest::SourceNuclide& n, const testlib::TestNuclide& lib,
                     const testlib::TestLine& line, double area, double dArea, bool withTc)
{
    const double yearSeconds = 365.25 * 86400.0; // the library's unit of years
    double halfLife = lib.HalfLife;
    // The decay constant is needed per second, so years and days are converted; a half-life in
    // another unit passes through unchanged and is therefore taken as seconds.
    switch (lib.Unit) {
    case THalfLifeType::hlYear:
        halfLife *= yearSeconds;
        break;
    case THalfLifeType::hlDay:
        halfLife *= 86400.0;
        break;
    default:
        break;
    }
    const double lambda = std::log(2.0) / halfLife;
    // Both dates count in days, hence the factor 86400 to match lambda.
    const double elapsed = (efftest::MesStart() - efftest::AttDate()) * 86400.0;
    const double atStart = n.Activity * std::exp(-lambda * elapsed);
    // This is the integral of the decay curve over the real time divided by that time. It tends to
    // atStart when the nuclide lives much longer than the count.
    const double meanDuringCount =
        atStart * (1 - std::exp(-lambda * efftest::RealTime)) / (lambda * efftest::RealTime);

    double yield = line.Intensity, dYield = line.dIntensity;
    if (withTc)
        for (const efftest::TcFactor& f : efftest::TcFactors())
            if (QString::fromLatin1(f.Nuclide) == QString::fromLatin1(n.Name) &&
                std::abs(f.Energy - line.Energy) < 0.01) {
                // The relative uncertainty must be taken before the yield is divided, while dYield
                // still belongs to the old yield. It is then turned back into an absolute value on
                // the new yield. The factor's own uncertainty is in percent.
                const double rel = std::hypot(dYield / yield, f.dFactor / 100.0);
                yield /= f.Factor;
                dYield = rel * yield;
            }
    // Decay runs through the real time, but counts are collected only in the live time, so the two
    // durations are not interchangeable here. The yield is in percent.
    const double emitted = meanDuringCount * yield / 100.0 * efftest::LiveTime;
    // A certified 5 percent becomes 5 / 1.96 / 100 = 0.0255, a fraction like the two other terms
    // of the sum below.
    const double dA = n.dActivity / 1.96 / 100.0;
    return {area / emitted, 100.0 * std::sqrt(dA * dA + (dArea / area) * (dArea / area) +
                                              (dYield / yield) * (dYield / yield))};
}

// Returns a reference into the library list, so the caller copies nothing. An unknown name throws,
// which fails the test at once instead of passing on a null.
const testlib::TestNuclide& LibraryNuclide(const char* name)
{
    for (const testlib::TestNuclide& t : testlib::CalibrationNuclides())
        if (QString::fromLatin1(t.Name) == QString::fromLatin1(name))
            return t;
    throw std::runtime_error("no such test nuclide");
}

} // namespace

TEST(EffRegCalc, EveryLineMatchesAnIndependentCalculation)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("sources.src"), tc = dir.filePath("cascade.tc");
    efftest::WriteSourceFile(src);
    efftest::WriteTcFile(tc);

    // The same lines are calculated with and without the cascade file, so a correction that leaks
    // into the plain case is caught as well as one that is not applied.
    for (bool withTc : {false, true}) {
        SCOPED_TRACE(withTc ? "with true-coincidence correction" : "without correction");
        auto e = efftest::MeasuredDocument(src, withTc ? tc : QString());
        ASSERT_TRUE(e->LoadSRCFile());
        // The return value tells whether a correction is in force: an empty cascade path gives
        // false.
        EXPECT_EQ(e->CorrectLibrary(), withTc);
        ASSERT_EQ(e->CalcEfficiency(efftest::SetName, efftest::SourceName, true), 0);

        int checked = 0;
        for (const auto& m : e->NuclLinesList) {
            ASSERT_TRUE(m->IfIdent) << m->Energy;
            const efftest::SourceNuclide* n = nullptr;
            for (const auto& s : efftest::Nuclides())
                if (m->NuclName == QString::fromLatin1(s.Name))
                    n = &s;
            ASSERT_NE(n, nullptr) << m->NuclName.toStdString();
            const testlib::TestNuclide& lib = LibraryNuclide(n->Name);
            const testlib::TestLine* line = nullptr;
            // The measured peaks sit EnergyShift away from the library energies, so adding the
            // shift finds the exact library line that each peak was made from.
            for (const auto& l : lib.Lines)
                if (std::abs(l.Energy + efftest::EnergyShift - m->Energy) < 1e-9)
                    line = &l;
            ASSERT_NE(line, nullptr) << m->Energy;
            // Compared exactly: the engine has to store the library's energy, not the shifted
            // energy of the peak.
            EXPECT_EQ(m->LibEnergy(), line->Energy);
            const Expected x = Independent(*n, lib, *line, m->Area, m->DArea, withTc);
            EXPECT_NEAR(m->EffReg() / x.Eff, 1.0, 1e-9) << n->Name << " " << line->Energy;
            EXPECT_NEAR(m->DEffReg(), x.DEff, 1e-9 * x.DEff) << n->Name << " " << line->Energy;
            // The stored activity uncertainty stays in percent but is already reduced to one
            // standard deviation.
            EXPECT_NEAR(m->NuclDAct, n->dActivity / 1.96, 1e-12);
            ++checked;
        }
        // Without this count an empty line list would pass the loop with nothing compared.
        EXPECT_EQ(checked, static_cast<int>(efftest::MeasuredLines().size()));
    }
}

// Each correction has to start from the untouched yields. One division by 0.94 turns 99.9826 into
// about 106.36, while a second one would give about 113.15.
TEST(EffRegCalc, CorrectingTheLibraryTwiceCorrectsOnce)
{
    QTemporaryDir dir;
    const QString tc = dir.filePath("cascade.tc");
    efftest::WriteTcFile(tc);
    auto e = efftest::MeasuredDocument(QString(), tc);
    ASSERT_TRUE(e->CorrectLibrary());
    ASSERT_TRUE(e->CorrectLibrary());
    const TNuclideLine* line = e->NuclLibrary->FindLine(QStringLiteral("Co-60"), 1332.492);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->LibYeld, 99.9826 / 0.94, 1e-9);
    EXPECT_EQ(line->Cascade, 0.94);
    // The uncorrected library is a separate copy and must keep the original yield; a tolerance of
    // 0 asks for exact equality.
    EXPECT_NEAR(e->NonCorrectNuclLibrary->FindLine(QStringLiteral("Co-60"), 1332.492)->LibYeld, 99.9826, 0);
}

TEST(EffRegCalc, IdentificationWindowAndNamingRules)
{
    EXPECT_DOUBLE_EQ(IdentificationWindow(661, 1.2), 1.2);
    // 2644 is four times 661 and the window doubles, as it does when the width grows with the
    // square root of the energy.
    EXPECT_DOUBLE_EQ(IdentificationWindow(2644, 1.2), 2.4);

    QTemporaryDir dir;
    const QString src = dir.filePath("sources.src");
    efftest::WriteSourceFile(src);
    auto e = efftest::MeasuredDocument(src, QString());
    ASSERT_TRUE(e->LoadSRCFile());
    // Taking W a little above the peak makes it slightly wider than the window at the peak, so
    // 1.0001 * W is surely outside. The 0.99 of the second case leaves room for the narrower
    // window at lower energy.
    e->NuclLinesList.clear();
    // The window is taken at the measured energy.
    const double W = IdentificationWindow(661.657 + 2 * efftest::IdWin, efftest::IdWin);
    struct Case
    {
        double Energy;
        double Area;
        QString Name;
        bool AprIdent;
        bool Identified;
    };
    // The checks below address these lines by index, entry 3 being the one named co-60, so new
    // cases belong at the end.
    const Case cases[] = {
        {661.657 + 1.0001 * W, 1000, {}, false, false},         // just outside the window
        {661.657 - 0.99 * W, 1000, {}, false, true},            // inside
        {1173.228, 0, {}, false, false},                        // zero area is never identified by energy
        {1332.492, 500, QStringLiteral("co-60"), true, true},   // named by the spectrum program, any case
        {1173.228, 300, QStringLiteral("Cs-137"), true, false}, // named, but no Cs-137 line near it
    };
    for (const Case& c : cases) {
        auto l = std::make_unique<TNuclLine>(c.Energy);
        l->Area = c.Area;
        l->DArea = 10;
        l->NuclName = c.Name;
        l->AprIdent = c.AprIdent;
        e->NuclLinesList.push_back(std::move(l));
    }
    // Unidentified lines do not make the call fail: 0 comes back although only two of the five
    // lines are identified.
    EXPECT_EQ(e->CalcEfficiency(efftest::SetName, efftest::SourceName, true), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(e->NuclLinesList[i]->IfIdent, cases[i].Identified) << i;
    // The name keeps the spelling it came with, although the library lookup ignored case.
    EXPECT_EQ(e->NuclLinesList[3]->NuclName, QStringLiteral("co-60"));
    EXPECT_NEAR(e->NuclLinesList[3]->LibIntensity, 99.9826, 0);

    // Without identification by energy nothing unnamed is taken; lines already added do not count.
    e->ResetIdentification();
    // Clearing both the flag and the name leaves energy as the only way to identify a line, and
    // the last argument of the next call switches that off.
    for (auto& l : e->NuclLinesList)
        l->AprIdent = false, l->NuclName.clear();
    EXPECT_EQ(e->CalcEfficiency(efftest::SetName, efftest::SourceName, false), 1);
}

TEST(EffRegCalc, ResultCodesOfUnitsAndGeometry)
{
    QTemporaryDir dir;
    struct Case
    {
        TActivityUnit Unit;
        double Weight;
        double Volume; // ml
        QString Geometry;
        int Code;
        // Checked for the failing cases too, so the activity must be filled in even when the code
        // is negative.
        double Scale; // activity used over the certified value
    };
    // Mass is in grams and volume in millilitres, while activities are brought to per kilogram or
    // per litre first. For auBqMl with 250 ml that is 1000 * 0.25 = 250; for auBqKg with 500 g it
    // is 0.5.
    const Case cases[] = {
        {TActivityUnit::auBq, -1, -1, efftest::Geometry, 0, 1},
        {TActivityUnit::auBq, -1, -1, QStringLiteral("POINT 10CM"), 0, 1},
        {TActivityUnit::auBq, -1, -1, QStringLiteral("Marinelli"), -2, 1},
        {TActivityUnit::auBqKg, 500, -1, efftest::Geometry, 0, 0.5},
        {TActivityUnit::auBqKg, 0, -1, efftest::Geometry, -10, 1},
        {TActivityUnit::auBqG, 0, -1, efftest::Geometry, -10, 1000}, // per kg until the mass is known
        {TActivityUnit::auBqL, -1, 250, efftest::Geometry, 0, 0.25},
        {TActivityUnit::auBqL, -1, -1, efftest::Geometry, -20, 1},
        {TActivityUnit::auBqMl, -1, 250, efftest::Geometry, 0, 250},
        {TActivityUnit::aukBq, -1, -1, efftest::Geometry, 0, 1000},
        {TActivityUnit::auCi, -1, -1, efftest::Geometry, 0, 3.7e10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Unit));
        const QString src = dir.filePath(QStringLiteral("s%1.src").arg(static_cast<int>(c.Unit)));
        efftest::WriteSourceFile(src, c.Unit);
        auto e = efftest::MeasuredDocument(src, QString());
        ASSERT_TRUE(e->LoadSRCFile());
        // Set after loading and before calculating, since CalcEfficiency takes the sample's mass,
        // volume and geometry from here.
        e->CommonData.Weight = c.Weight;
        e->CommonData.Volume = c.Volume;
        e->CommonData.Geometry = c.Geometry;
        EXPECT_EQ(e->CalcEfficiency(efftest::SetName, efftest::SourceName, true), c.Code);
        const auto& first = e->NuclLinesList.front();
        // NuclAct holds the certified activity after unit conversion but before decay, so no decay
        // factor appears. The first line has to belong to the first nuclide of the test data.
        EXPECT_NEAR(first->NuclAct / (efftest::Nuclides()[0].Activity * c.Scale), 1.0, 1e-12)
            << first->NuclName.toStdString();
    }
}

TEST(EffRegCalc, ManualLinesWithTypedActivity)
{
    auto e = efftest::MeasuredDocument(QString(), QString());
    // The search result is dereferenced unchecked, so the test data must contain a peak below 60
    // keV.
    auto& m = **std::find_if(e->NuclLinesList.begin(), e->NuclLinesList.end(),
                             [](const auto& l) { return l->Energy < 60; }); // the Am-241 peak
    m.NuclName = QStringLiteral("Am-241");
    m.SetLibEnergy(59.5409);
    TNuclLines chosen;
    // The engine receives copies of the chosen lines, yet the results are expected in the
    // document's own line m.
    chosen.push_back(TNuclLine::Copy(&m));
    const double at = efftest::MesStart();
    EXPECT_EQ(e->CalcEfficiency(chosen, 1000.0, 5.0, at), 0);
    EXPECT_TRUE(m.IfIdent);
    EXPECT_NEAR(m.LibIntensity, 35.9, 0);
    // A typed uncertainty is used as it stands, without the division by 1.96 that values from a
    // source file get.
    EXPECT_NEAR(m.NuclDAct, 5.0, 0);

    chosen.front()->NuclName = QStringLiteral("Cs-137");
    EXPECT_EQ(e->CalcEfficiency(chosen, 1000.0, 5.0, at), 1);
}

// A good file is loaded first so that the failed load has something to clear; sets of the earlier
// file must not survive it.
TEST(EffRegCalc, FailedSourceFileLeavesAnEmptyStorage)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.src"), bad = dir.filePath("bad.src");
    efftest::WriteSourceFile(good);
    efftest::WriteText(bad, QStringLiteral("[Sets]\r\nA=\r\n[A]\r\nDate=not a date\r\n"));
    TEffEngine e;
    e.CommonData.SRCFile = good;
    ASSERT_TRUE(e.LoadSRCFile());
    EXPECT_EQ(e.SourceSets->SetsCount(), 1);
    e.CommonData.SRCFile = bad;
    EXPECT_FALSE(e.LoadSRCFile());
    // The storage is emptied, not removed, so later calls can use it without a null check.
    ASSERT_NE(e.SourceSets, nullptr);
    EXPECT_EQ(e.SourceSets->SetsCount(), 0);
    EXPECT_EQ(e.CalcEfficiency(efftest::SetName, efftest::SourceName, true), 1);
}
