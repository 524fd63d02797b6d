/*
 * Lists the corners of a double tee, its web and top flange centred over the bottom flange.
 */
#include "Profiles.h"

namespace scene {

TOutline DoubleTeeOutline(double w1, double w2, double w3, double h1, double h2, double h3, TOutlineEnd end)
{
    // With w3 = 10 and w2 = 2 the web runs from x = 4 to 6; a w1 above w3 gives negative x.
    TOutline outline{{0, 0},
                     {w3, 0},
                     {w3, h3},
                     {(w3 + w2) / 2, h3},
                     {(w3 + w2) / 2, h3 + h2},
                     {(w3 + w1) / 2, h3 + h2},
                     {(w3 + w1) / 2, h3 + h2 + h1},
                     {(w3 - w1) / 2, h3 + h2 + h1},
                     {(w3 - w1) / 2, h3 + h2},
                     {(w3 - w2) / 2, h3 + h2},
                     {(w3 - w2) / 2, h3},
                     {0, h3}};
    if (end == TOutlineEnd::Closed)
        outline.push_back(outline.front());
    return outline;
}

} // namespace scene
