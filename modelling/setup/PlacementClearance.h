#pragma once
// Whether the detector may stand where its placement puts it: no body of the detector (crystal,
// housing and cap, collimator) may meet a body of the object (ClearanceGeometry.h), or the transport
// would compute a set-up that cannot exist. A refused place is told with what meets what and the
// nearest offset on the view axis at which nothing meets; touching is allowed.
//
// The detector is taken as the transport builds it from its stored dimensions, standing where the
// run stores it (the crystal's centre at the placement values) with its axis along the view (or at
// the object's origin when aimed). The object's parts are its cells: every part is a body but one of
// a gas (below 0.01 g/cm3) that carries no source, such as a Marinelli beaker's well or the air
// around a template's parts, where the detector may stand.

#include "ClearanceGeometry.h"
#include "DetectorPlacement.h"
#include "SetupParts.h"
#include "SetupScene.h"

#include <QString>

#include <optional>
#include <vector>

// Parts lighter than this (g/cm3) that carry no source are space the detector may stand in.
constexpr double GasDensity = 0.01;

// The detector's kinds and dimensions as the transport takes them (its place left at 0).
orvella::GeometrySettings DetectorSettings(const TDetectorShape& shape);

// The parts as the transport's cells, in the order the physical spectrum program reads the sample
// tree (breadth first); partOfCell: the part of each cell.
clearance::TObjectBodies ObjectBodies(const std::vector<TObjParam>& parts, std::vector<int>& partOfCell);

struct TPlaceCheck
{
    bool Clear = true;
    QString Message; // what meets what, and the nearest offset at which nothing meets
    int Axis = 1;    // the view axis: 1 y (beside the object), 2 z (above or below it)
    std::optional<double> NearestOffset; // cm on that axis, in whole 1/1000 cm
};

// The check of the placement (placed; its object the root of parts) with the detector aimed at the
// object's origin or along the view. Clear when the detector has no stored dimensions (nothing to
// check) or is not placed.
TPlaceCheck CheckPlacement(const TDetectorPlacement& placement, bool aimed, const TDetectorShape& shape,
                           const std::vector<TObjParam>& parts, bool russian);
