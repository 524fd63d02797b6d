#pragma once
// The library's own copies of the caller's settings: the object cells with their arrays, checked and
// copied once at Prepare so that nothing the caller owns is read afterwards.

#include "Orvella.h"

#include "Matter.h"
#include "Photon.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace orvella {

// Settings the library cannot compute with (result code OrvellaInvalidSettings). The message names
// the record, the field and what was wrong.
class EOrvellaSettings : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// One object cell with its arrays. Lengths cm, energies MeV, density g/cm3.
struct ObjectCellData
{
    int Shape = ShapePoint;
    double Size1 = 0.0, Size2 = 0.0, Size3 = 0.0;
    transport::Vec3 Position;
    std::vector<int> InnerCells;
    std::vector<double> LineEnergy, LineIntensity;
    double Density = 0.0;
    std::vector<int> ElementZ;
    std::vector<double> ElementFraction; // mass fractions

    transport::MaterialDescription Material() const { return {ElementZ, ElementFraction, 0, Density}; }
};

// Copies the cells of the geometry record. Throws EOrvellaSettings for a negative count, a missing
// array, an inner-cell index outside the table or naming the cell itself, or an emission line whose
// energy or intensity is not a finite number (intensities must not be negative).
std::vector<ObjectCellData> CopyObjectCells(const GeometrySettings& geometry);

// Checks that every cell emitting a line above the threshold has a shape an emission position can be
// drawn from: a valid shape code and positive sizes (a point needs none). Throws EOrvellaSettings.
void CheckEmittingCells(const std::vector<ObjectCellData>& cells, double threshold);

// The lines of a cell above the threshold: the ones it emits.
bool Emits(const ObjectCellData& cell, double threshold);

// The material of a block. Throws EOrvellaSettings for an element count outside 0..20 or a density
// that is negative or not finite; name says which block in the message.
transport::MaterialDescription DescribeBlock(const MaterialBlock& block, const std::string& name);

// Checks the calculation parameters: a positive finite channel width with a sensible channel count
// and, with the transform on, 0 <= p < 1. Throws EOrvellaSettings.
void CheckParameters(const CalculationParameters& parameters);

} // namespace orvella
