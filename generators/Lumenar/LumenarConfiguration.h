#pragma once
// One measurement configuration of the shared databases as the Orvella library takes it: the
// geometry and material records with the object's cells, the names shown on the main form and the
// highest gamma-line energy of the object (the upper end of the continuum).
//
// Loading reads the Config row, the detector (Detectors, Dimensions, Mat_Table, Element_Fractions of
// the Detectors database), the collimator (the same tables of the Collimators database), the
// object's sample tree (Objects, Sample, SampleParameters, SampleComponents, Source,
// SampleEnergySpectrum) and the cells' materials (Materials, Compounds). A load builds a complete new
// configuration from the start values or fails with ELoadError naming what is wrong; the
// configuration loaded before stays as it was.

#include "GeneratorFrame.h"
#include "Orvella.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class ELoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Dry air: the environment of every set-up and the "collimator" of a set-up without one.
void SetDryAir(orvella::MaterialBlock& block);
// The records as the program starts with them: zero bytes, dry air in the environment block.
void SetStartValues(orvella::GeometrySettings& geometry, orvella::MaterialSettings& materials);
// Threshold 0.01 MeV, highest line 1.5 MeV, channel width 0.01 MeV, no exponential transform, p 0.9.
orvella::CalculationParameters StartParameters();

// A gamma line of a source text: energy MeV, intensity in the text's unit.
struct TGammaLine
{
    double Energy = 0;
    double Intensity = 0;
};

// The lines of a SampleEnergySpectrum text: "E:I" pairs with E in keV separated by blanks; decimal
// commas are taken as points. A pair whose energy does not read gets energy 0.
std::vector<TGammaLine> ParseEnergySpectrum(const QString& text);

class TLumenarConfiguration
{
public:
    TLumenarConfiguration();
    TLumenarConfiguration(const TLumenarConfiguration&) = delete;
    TLumenarConfiguration& operator=(const TLumenarConfiguration&) = delete;

    int ConfigId = 0;
    int DetectorNumber = 0;   // Det_N
    int CollimatorNumber = 0; // Col_N
    int ObjectNumber = 0;     // Object_N
    int SourceNumber = 0;     // Source_N
    QString ConfigName, DetectorName, CollimatorName, ObjectName;
    double HighestLineEnergy = 0; // MeV

    orvella::GeometrySettings Geometry;
    orvella::MaterialSettings Materials;

    // The object's cells and the arrays they point to (Geometry.Cells points at Cells).
    struct TCellArrays
    {
        std::vector<std::int32_t> InnerCells;
        std::vector<double> LineEnergy;
        std::vector<double> LineIntensity;
        std::vector<std::int32_t> ElementZ;
        std::vector<double> ElementFraction;
    };
    std::vector<orvella::ObjectCell> Cells;
    std::vector<TCellArrays> CellArrays;
    std::vector<int> CellSamples; // N_Sample of each cell

    // Points the cells at their arrays and the geometry at the cells.
    void LinkCells();
};

// The databases the loader reads.
struct TLoaderBases
{
    TDbConnection& Configs;
    TDbConnection& Detectors;
    TDbConnection& Collimators;
    TDbConnection& Objects;
    TDbConnection& Materials;
};

// The configuration with the given ID: the row's X, Y, Z place the crystal's centre, and its Phi,
// Theta and Vector give the detector's axis as the modelling program computed them, handed to the
// transport as the tilt of that axis (ConfigAxis.h). Nothing when there is no Config row with that ID or when a
// name is given and the row's ConfigName differs from it; ELoadError for a row the configuration
// refers to that is missing, an element outside the 20 places of a material block, an atomic number
// outside 1..100, a sample that contains itself, or a database error.
std::unique_ptr<TLumenarConfiguration> LoadConfiguration(const TLoaderBases& bases, int configId,
                                                         const QString& requiredName = {});
