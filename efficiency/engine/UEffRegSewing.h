#pragma once
// The sewing fit applied to a calculation document: the points of the valid lines of the
// sections, the zones of the document's curve, and the sewn values written back into the lines
// of the relative nuclides, which then count as absolute.

#include "T4Point.h"
#include "UEffRegTypes.h"

namespace effreg {

// One point per valid line: every line of an absolute nuclide; a line of a relative nuclide when
// some line of that nuclide, valid or not, lies strictly inside a zone. X = lg E, Y = lg
// efficiency, W = DEffReg / 230, P = RelativeNucl - 1.
T4PointArr BuildSewPoints(const TEffEngine& Calc);
// One element per zone: X = LeftBound, Y = RightBound, P = Power.
T4PointArr BuildSewZones(const TEffEngine& Calc);
// Writes the sewn points into the lines they were built from (same walk as BuildSewPoints): a
// relative nuclide's lines get EffReg = 10^Y and DEffReg = 230 W, and the nuclide becomes absolute.
void ApplySewResult(const T4PointArr& Points, TEffEngine& Calc);

} // namespace effreg
