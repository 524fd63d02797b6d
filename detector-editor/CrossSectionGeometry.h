#pragma once
// The axial cross-sections of the detector and the collimator in drawing units (10 µm, a length in
// cm × 1000): the integer edges of every layer and the regions a view fills, in the order it fills
// them (a later region covers an earlier one). The axis is vertical at x = 0 and the detector's front
// (the face towards the source) is at the top.
//
// Every coordinate is computed in floating point from already-truncated neighbours plus or minus
// drawing values and then truncated toward zero; a half of an integer length is an integer division,
// so a rectangle from −a to +a is symmetric to the unit.

#include "BovralRecords.h"

#include <array>
#include <optional>
#include <vector>

namespace bovral {

// A dimension in cm as drawing units. The product is rounded to a millionth of a unit first, so that
// a value such as 1.005 cm is 1005 units and not 1004.999… (which would truncate to 1004).
double DrawingValue(double cm);
// Truncation toward zero of a coordinate computed in floating point, held at the ends of int (0 for
// NaN).
int Trunc(double v);

// The views: detector (coaxial or scintillator) and collimator (type 1, type 2, none).
enum TViewCode
{
    ViewCoaxial = 0,
    ViewScintillator = 1,
    ViewCollimator1 = 10,
    ViewCollimator2 = 11,
    ViewNoCollimator = 12
};
TViewCode DetectorView(const TBovralModel& model);
TViewCode CollimatorView(const TBovralModel& model);

struct TCoaxialGeometry
{
    int L = 0;                               // inner length of the cap (mounting + crystal + gap)
    int xKL = 0, xKR = 0, yKB = 0, yKT = 0;  // cap
    int xVL = 0, xVR = 0, yVB = 0, yVT = 0;  // vacuum inside the cap
    int yMT = 0;                             // top of the mounting = back face of the crystal
    int yCF = 0;                             // front face of the crystal
    int xHL = 0, xHR = 0;                    // crystal holder (and mounting)
    int xCL = 0, xCR = 0;                    // whole crystal
    int xAL = 0, xAR = 0, yAB = 0, yAT = 0;  // active volume
    int xHdL = 0, xHdR = 0, yHdT = 0;        // hole with its dead layer
    int xHoL = 0, xHoR = 0, yHoT = 0;        // hole
};

struct TScintillatorGeometry
{
    int xSL = 0, xSR = 0, ySB = 0, yST = 0;  // crystal
    int xRL = 0, yRT = 0;                    // reflector (right edge −xRL)
    int xLL = 0, yLT = 0;                    // crystal cladding
    int xPL = 0, yPT = 0;                    // packaging
    int xKL = 0, yKT = 0;                    // cap
    int yMB = 0;                             // bottom of the mounting plate
};

// The detector inside a collimator: its half-width edge and its length.
struct TDetectorSilhouette
{
    int xDL = 0, xDR = 0;
    int Ld = 0;
};

struct TCollimator1Geometry
{
    TDetectorSilhouette Detector;
    int xBL = 0, xBR = 0, yBB = 0, yBT = 0;  // body
    int xApL = 0, xApR = 0;                  // hole in the front plate
    int yDT = 0, yDB = 0;                    // detector front and back
};

struct TCollimator2Geometry
{
    TDetectorSilhouette Detector;
    int xBL = 0, yBB = 0, yBT = 0;           // body (right edge −xBL)
    int xCuL = 0, yCuB = 0;                  // mouth of the bevelled opening and its foot
    int yFB = 0;                             // bottom of the filter
    int yDB = 0;                             // detector back
};

// Every rectangle of both views, as the last computation left them.
struct CrossSectionGeometry
{
    TCoaxialGeometry Coaxial;
    TScintillatorGeometry Scintillator;
    TCollimator1Geometry Collimator1;
    TCollimator2Geometry Collimator2;
};

TCoaxialGeometry CoaxialGeometry(const DetectorRecord& detector);
TScintillatorGeometry ScintillatorGeometry(const DetectorRecord& detector);
TDetectorSilhouette DetectorSilhouette(const TBovralModel& model);
TCollimator1Geometry Collimator1Geometry(const TBovralModel& model);
TCollimator2Geometry Collimator2Geometry(const TBovralModel& model);
CrossSectionGeometry ComputeGeometry(const TBovralModel& model);

struct TDrawPoint
{
    int X = 0, Y = 0;
    friend bool operator==(const TDrawPoint&, const TDrawPoint&) = default;
};

// One filled region: a rectangle (or the type-2 collimator's bevelled opening) in a swatch's colour,
// or in the background colour where it is cut out of the collimator.
struct TRegion
{
    const char* Name;
    std::optional<TSwatch> Color; // nothing: the background colour
    std::array<TDrawPoint, 4> Corners;
    // A region without area (a zero thickness) paints nothing.
    bool Empty() const;
};

// The regions of the view in the order they are filled; none for "no collimator".
std::vector<TRegion> Regions(const TBovralModel& model, TViewCode view);

// The box around everything a view fills (drawing units); nothing when no region has an area.
struct TDrawBox
{
    int Left = 0, Bottom = 0, Right = 0, Top = 0;
};
std::optional<TDrawBox> Extent(const std::vector<TRegion>& regions);

} // namespace bovral
