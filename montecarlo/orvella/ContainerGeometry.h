#pragma once
// The measured object: nested cells (points, cylinders along z, spheres and boxes along the axes), each
// with its own material and gamma lines, plus one last cell for the outside of the object. A cell is
// its own shape minus the shapes of the cells listed directly inside it. Lengths in cm, energies MeV.

#include "DetectorGeometry.h"
#include "OrvellaInput.h"

#include "Cell.h"
#include "Matter.h"
#include "PhotonLibrary.h"
#include "RandomStream.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvella {

// A history that cannot be followed: no emission position found in a cell within the bounded number
// of draws, or more particles on the stack than it holds.
class EOrvellaHistory : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ContainerGeometry
{
public:
    // Draws of an emission position in one cell before the cell is given up as unable to emit.
    static constexpr int MaxEmissionTries = 1000000;
    // Draws Prepare spends on each emitting cell to make sure it can emit at all.
    static constexpr int EmissionCheckTries = 100000;

    // The surfaces and expressions of each shape; the outside cell's material is the environment.
    ContainerGeometry(const std::vector<ObjectCellData>& cells, const MaterialBlock& environment,
                      const transport::PhotonLibrary& library);

    // The surfaces and cells of the object cells, the outside last, without their materials: the cell
    // table the transport builds. Also what a set-up's check of where the detector may stand reads.
    static transport::CellGeometry Layout(const std::vector<ObjectCellData>& cells);

    // Expressions of a cell of the given shape whose first surface is i: inside and outside of its
    // shape alone (both empty for a point and for an unknown shape).
    static std::string InsideExpression(int shape, int i);
    static std::string OutsideExpression(int shape, int i);

    const transport::CellGeometry& Cells() const { return FCells; }
    int CellCount() const { return FCells.CellCount(); }
    int OutsideCell() const { return CellCount() - 1; }
    // The first cell containing p; OutsideCell() for a point in none (the outside of an object whose
    // cell 0 is a point contains nothing).
    int Locate(const transport::Vec3& p) const;
    const transport::matter& Material(int cell) const { return *FMaterial[static_cast<std::size_t>(cell)]; }

    // Optical thickness at E (MeV) from p in cell along direction up to the outside of the object.
    double OpticalThickness(double E, transport::Vec3 p, int cell, const transport::Vec3& direction,
                            AttenuationMemo& memo) const;

    // An emission position in object cell j and the photon's cell. Throws EOrvellaHistory when no
    // position is found in MaxEmissionTries draws.
    transport::Vec3 EmissionPosition(int j, transport::RandomStream& rng, int& cell) const;
    // Whether object cell j yields an emission position within the given number of draws.
    bool CanEmit(int j, transport::RandomStream& rng, int tries) const;

private:
    bool DrawPosition(int j, transport::RandomStream& rng, transport::Vec3& p) const;

    std::vector<ObjectCellData> FShapes; // shape, sizes and position of each object cell
    transport::CellGeometry FCells;
    std::vector<std::shared_ptr<const transport::matter>> FMaterial;
};

} // namespace orvella
