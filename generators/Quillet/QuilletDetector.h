#pragma once
// One detector of the Detectors database as the Response library takes it: the geometry and
// material records filled from the tables Detectors, Dimensions, Mat_Table and Element_Fractions.
//
// A load builds the records anew from their start values (zero bytes, dry air around the
// detector), so nothing of a detector loaded before remains; it fails with ELoadError naming the
// detector and what is wrong (no Dimensions row, an element outside the 20 places of a material, an
// atomic number outside 1..100, a database error). The source distance is not the detector's: the
// run sets it.

#include "DbConnection.h"
#include "Response.h"

#include <QString>

#include <optional>
#include <stdexcept>

class ELoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The point source lies on the detector axis this far (cm) from the cap's outer front face: far
// enough for a parallel beam when the detector is named by the keys (the modelling program's way),
// at the usual bench distance when the user picks it in the chooser.
constexpr double DefaultSourceDistance = 1000.0;
constexpr double ChooserSourceDistance = 25.0;

// Zero bytes with dry air (mass fractions of C, N, O, Ar; 0.001205 g/cm3) in the environment block.
response::MaterialSettings StartMaterials();
// Continuum from 0.1 MeV, annihilation escape peaks above 1.3 MeV, X-ray escape peaks below 0.2 MeV.
response::CalculationParameters StartParameters();

struct TQuilletDetector
{
    int Number = 0; // Det_N
    QString Name;
    bool Coaxial = true; // Type "Coaxial"; anything else is a scintillation detector
    response::GeometrySettings Geometry{};
    response::MaterialSettings Materials = StartMaterials();
};

// The detector with the number; nothing when there is none or when a name is given and the row's
// Name differs from it (case counts).
std::optional<TQuilletDetector> LoadQuilletDetector(TDbConnection& detectors, int number,
                                                    const QString& requiredName = {});
