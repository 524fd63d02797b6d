#pragma once
// Where a detector may stand at an object: whether a body of the detector (its crystal, its housing
// and cap, its collimator) meets a body of the object, and how far the detector moves along a given
// direction to the nearest place where nothing meets. Plain C++; lengths in cm.
//
// The bodies are the transport's own: the detector's cell table (DetectorGeometry::Layout; every cell
// but those of air: the collimator's opening, the space behind the detector) and the object's
// (ContainerGeometry::Layout; the cells the caller marks solid). Both are followed along lines
// parallel to the move, every millimetre across the detector and just inside the rim of each of its
// bodies, through the points of the object: along a line the bodies are exact intervals, so that a
// detector touching the object face to face meets nothing, and the shifts at which two intervals
// overlap are an open interval of the move.

#include "ContainerGeometry.h"
#include "DetectorGeometry.h"

#include <optional>
#include <vector>

namespace clearance {

// Less than this overlap (cm) is touching.
constexpr double Touching = 1e-6;

enum class TDetectorBody
{
    Collimator,
    Housing, // the cap and everything inside it but the crystal
    Crystal,
};

// The object as the transport takes it, and which of its cells the detector may not enter (the others
// are space it may stand in: a well, the air around the parts).
struct TObjectBodies
{
    std::vector<orvella::ObjectCellData> Cells;
    std::vector<bool> Solid; // per cell
};

struct TDetectorPose
{
    transport::Vec3 Crystal; // the crystal's centre in the object's frame
    transport::Vec3 Axis;    // unit, from the detector's back towards its front (and the object)
};

struct TMeeting
{
    TDetectorBody Body = TDetectorBody::Housing;
    int Cell = 0;      // of the object
    double Depth = 0;  // the longest overlap along a line, cm
};

struct TClearance
{
    std::vector<TMeeting> Meetings; // empty: nothing meets
    // The shift along the move (cm; negative: against it) from this pose to the nearest pose where
    // nothing meets, when the detector moves without turning; none while nothing meets.
    std::optional<double> NearestShift;
    bool Clear() const { return Meetings.empty(); }
};

class TClearanceCheck
{
public:
    // detector: the kinds and dimensions (its place is given to Check). Throws
    // orvella::EOrvellaSettings for a detector or collimator kind the transport does not know.
    TClearanceCheck(const orvella::GeometrySettings& detector, TObjectBodies object);

    // False when the detector has no size (no dimensions): nothing of it can meet anything.
    bool HasBody() const { return FRadius > 0 && FZMax > FZMin; }

    // The bodies that meet at the pose and, when any does, the nearest shift along move (a unit
    // vector) at which none would.
    TClearance Check(const TDetectorPose& pose, const transport::Vec3& move) const;

private:
    struct TSegment
    {
        double From = 0, To = 0;
        int Cell = 0;
    };
    // The cells of geometry along p + t d for t in [0, length], in order.
    static void Walk(const transport::CellGeometry& geometry, transport::Vec3 p, const transport::Vec3& d,
                     double length, std::vector<TSegment>& segments);
    // Segments that follow each other joined into stretches.
    static void Stretches(std::vector<TSegment>& segments);
    bool Solid(int objectCell) const;
    bool ObjectWithin(const transport::Vec3& centre, double radius) const;

    orvella::DetectorLayout FDetector;
    std::vector<TDetectorBody> FBodyOfCell; // per detector cell
    std::vector<bool> FDetectorSolid;       // per detector cell
    double FZMin = 0, FZMax = 0, FRadius = 0; // the assembly's extent in its own frame
    std::vector<double> FRims;                 // the radii of its cylinders
    TObjectBodies FObject;
    transport::CellGeometry FObjectCells;
    transport::Vec3 FObjectLow, FObjectHigh; // the object's bounding box
};

} // namespace clearance
