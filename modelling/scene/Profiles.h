#pragma once
// Cross-sections of the beam-shaped objects, for prisms (SceneDescription.h) that extrude them.

#include "SceneDescription.h"

namespace scene {

// Whether an outline ends at its last corner (the prism joins it to the first) or repeats its
// first point at the end, as drawings that walk the whole contour do.
enum class TOutlineEnd
{
    Open,
    Closed,
};

// The I-profile of a double tee standing on its bottom flange: flange widths w1 (top) and w3
// (bottom), web width w2, heights h1 (top flange), h2 (web), h3 (bottom flange). The outline runs
// counter-clockwise from the bottom flange's left corner at (0, 0); the web stands over x = w3 / 2.
TOutline DoubleTeeOutline(double w1, double w2, double w3, double h1, double h2, double h3, TOutlineEnd end);

} // namespace scene
