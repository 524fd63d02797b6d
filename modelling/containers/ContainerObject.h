#pragma once
// A container as a sample object: a chain of nested cylinders, the outermost wall the root and each
// inner wall inside the one before, down to the cavity (wall 1). Positions follow the sample tree's
// frame (cm, z the vertical and the cylinders' axis, the root centred at the origin).
//
//   root (wall n):      height H, radius R, at the origin
//   wall k - 1 (k = n .. 3): radius = widths of walls 1 .. k - 1, height H - T with T the widths of
//                       walls k .. n, centred at z = 0, or, when T/2 exceeds HD (a bottom thicker
//                       than the cavity's height above the base), at (H - T)/2 + HD - H/2
//   cavity (wall 1):    height HP, radius = width of wall 1, centred at HP/2 + HD - H/2
//
// Each cylinder takes its wall's material name and material.

#include "ContParams.h"
#include "IsoCalcEnergySpectrum.h"

#include <QString>

#include <memory>
#include <stdexcept>

// Container dimensions or walls that make no object; the message says which.
class EContainerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What is wrong with a container's values, in the order they are checked.
enum class TContainerProblem
{
    None,
    NoWalls,         // no wall, or more than nine
    BadWidth,        // a wall width that is not a positive number
    BadDimensions,   // H or HP not positive, HD negative, or walls as thick as the container is tall
    OutOfCavity,     // the source height HI outside 0 .. HP
    DetectorTooHigh, // the detector above the line from the source over the container's top edge
};

// The object's problem, None for one that can be built.
TContainerProblem ObjectProblem(const TContParams& params);
// The editor's check before it accepts changed walls: the object's problem, else the placement's.
// Of the placement problems the detector's wins when both hold. The detector must not be above the
// line from the source point (on the axis at height HD + HI) over the container's top edge at the
// detector's distance: H + (H - HD - HI) DDet / R >= HDet.
TContainerProblem Validate(const TContParams& params);

struct TContainerObject
{
    std::unique_ptr<TSample> Root; // the outermost wall
    QString Name;                  // the name under which the object is stored: the container's
};

// Builds the chain of cylinders. materials: one per wall, wall k at index k - 1 (a missing entry
// gives a material that carries only the wall's number and name). EContainerError for values with
// an object problem.
class TMaterialList;
TContainerObject BuildContainerObject(const TContParams& params, const TMaterialList& materials);
