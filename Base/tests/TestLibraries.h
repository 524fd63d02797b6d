#pragma once
// A small real nuclide library for tests: the usual calibration nuclides with half-lives and
// their main gamma and X-ray lines (energies in keV, intensities in photons per 100 decays with
// absolute uncertainties) from evaluated decay data. Tests of other modules include this header
// to get a library without shipping a library file.

#include "LLibrary.h"

#include <QString>

#include <memory>
#include <vector>

namespace testlib {

struct TestLine
{
    double Energy;    // keV
    double dEnergy;   // keV
    double Intensity; // percent per decay
    double dIntensity;
    TLineType Type = TLineType::lnGamma;
};

struct TestNuclide
{
    const char* Name;
    double HalfLife;
    THalfLifeType Unit;
    std::vector<TNucTypes> Types;
    std::vector<TestLine> Lines;
};

// The nuclides in library order.
inline const std::vector<TestNuclide>& CalibrationNuclides()
{
    static const std::vector<TestNuclide> nuclides = {
        {"Am-241",
         432.6,
         THalfLifeType::hlYear,
         {TNucTypes::ntNuclear},
         {{26.3446, 0.0002, 2.31, 0.08}, {59.5409, 0.0001, 35.9, 0.4}}},
        {"Co-57",
         271.74,
         THalfLifeType::hlDay,
         {TNucTypes::ntMedical},
         {{14.4130, 0.0003, 9.16, 0.15}, {122.0607, 0.0001, 85.60, 0.17}, {136.4736, 0.0003, 10.68, 0.08}}},
        {"Co-60",
         5.2713,
         THalfLifeType::hlYear,
         {TNucTypes::ntNuclear},
         {{1173.228, 0.003, 99.85, 0.03}, {1332.492, 0.004, 99.9826, 0.0006}}},
        {"Cs-137",
         30.08,
         THalfLifeType::hlYear,
         {TNucTypes::ntNuclear},
         {{31.817, 0.001, 1.99, 0.04, TLineType::lnXRay},
          {32.194, 0.001, 3.64, 0.07, TLineType::lnXRay},
          {661.657, 0.003, 85.10, 0.20}}},
        {"Eu-152",
         13.517,
         THalfLifeType::hlYear,
         {},
         {{121.7817, 0.0003, 28.53, 0.16},
          {244.6974, 0.0008, 7.55, 0.04},
          {344.2785, 0.0012, 26.59, 0.20},
          {411.1165, 0.0012, 2.237, 0.010},
          {443.9606, 0.0016, 2.827, 0.014},
          {778.9045, 0.0024, 12.93, 0.08},
          {867.380, 0.003, 4.23, 0.03},
          {964.057, 0.005, 14.51, 0.07},
          {1085.837, 0.010, 10.11, 0.05},
          {1112.076, 0.003, 13.67, 0.08},
          {1408.013, 0.003, 20.87, 0.09}}},
        {"Ba-133",
         10.551,
         THalfLifeType::hlYear,
         {},
         {{53.1622, 0.0006, 2.14, 0.03},
          {79.6142, 0.0012, 2.65, 0.05},
          {80.9979, 0.0011, 32.9, 0.3},
          {276.3989, 0.0012, 7.16, 0.05},
          {302.8508, 0.0005, 18.34, 0.13},
          {356.0129, 0.0007, 62.05, 0.19},
          {383.8485, 0.0012, 8.94, 0.06}}},
        {"Na-22",
         2.6018,
         THalfLifeType::hlYear,
         {TNucTypes::ntNatural},
         {{511.0, 0.0, 180.7, 0.2, TLineType::lnAnnigl}, {1274.537, 0.007, 99.94, 0.014}}},
        {"Mn-54", 312.20, THalfLifeType::hlDay, {}, {{834.848, 0.003, 99.976, 0.001}}},
        {"Cd-109",
         461.4,
         THalfLifeType::hlDay,
         {},
         {{21.990, 0.001, 29.1, 0.6, TLineType::lnXRay},
          {22.163, 0.001, 54.9, 1.0, TLineType::lnXRay},
          {88.0336, 0.0010, 3.644, 0.016}}},
        {"Y-88",
         106.626,
         THalfLifeType::hlDay,
         {},
         {{898.042, 0.003, 93.7, 0.3}, {1836.063, 0.012, 99.2, 0.3}}},
    };
    return nuclides;
}

// A version-1.5 library named "Calibration" holding CalibrationNuclides(), every line treated.
inline std::unique_ptr<TLibrary> BuildCalibrationLibrary()
{
    auto library = std::make_unique<TLibrary>(QStringLiteral("Calibration"));
    for (const TestNuclide& n : CalibrationNuclides()) {
        TNucType types;
        for (TNucTypes t : n.Types)
            types.Include(t);
        auto nuclide =
            std::make_unique<TLibNuclide>(QString::fromLatin1(n.Name), n.HalfLife, n.Unit, 0.0, types);
        for (const TestLine& l : n.Lines)
            nuclide->AddLine(std::make_unique<TNuclideLine>(l.Energy, l.dEnergy, l.Intensity, l.dIntensity,
                                                            0.0, true, l.Type));
        library->AddNuclide(std::move(nuclide));
    }
    library->Changes = {};
    return library;
}

// Writes the calibration library as a library text file and returns the library written.
inline std::unique_ptr<TLibrary> WriteCalibrationLibrary(const QString& FileName)
{
    auto library = BuildCalibrationLibrary();
    library->WriteLibraryFile(FileName);
    return library;
}

} // namespace testlib
