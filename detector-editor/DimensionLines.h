#pragma once
// The dimension lines over the cross-sections: for every editable dimension of a view, an engineering
// dimension line (thin extension lines, a dimension line, filled arrowheads) and the value label,
// whose text is the current text of that dimension's edit.
//
// Coordinates are drawing units before the pan. Marks and texts keep their size on the screen at any
// zoom z: a spacing unit u = t / z drawing units (t the label spacing the fit sets: 4.8 for the
// detector, 3.7 for the collimator) and fixed pixel offsets written k / z (at zoom z one pixel is
// 100 / z units). Labels are centred on the assumption of 10 pixels per character.

#include "CrossSectionGeometry.h"
#include "DimensionRules.h"

#include <functional>
#include <vector>

namespace bovral {

struct TDimension
{
    TEditField Field; // the edit whose text the label shows
    const char* Placement;
    const char* Kind;
    int X1, X2, Y1, Y2, Offset;
    TDrawPoint Anchor; // the left end of the label's base line
};

// Characters of an edit's current text (for centring a label).
using TCharCount = std::function<int(TEditField)>;

// The dimensions of the view in the order they are drawn; none for "no collimator".
std::vector<TDimension> Dimensions(const TBovralModel& model, TViewCode view, double zoom, double spacing,
                                   const TCharCount& chars);

struct TSegment
{
    TDrawPoint A, B;
    friend bool operator==(const TSegment&, const TSegment&) = default;
};
using TArrowhead = std::array<TDrawPoint, 3>; // tip, then the two ends of the base

struct TDimensionShape
{
    std::vector<TSegment> Lines; // extension lines first, the dimension line last
    std::vector<TArrowhead> Arrows;
};

// One dimension line of a placement ("TOP", "BUTTOM", "MIDLE", "VERT") and kind, compared exactly;
// a kind the placement does not know draws its plain rule, an unknown placement draws nothing.
// u: the spacing unit in drawing units.
TDimensionShape DimensionLineShape(const char* placement, const char* kind, int x1, int x2, int y1, int y2,
                                   int offset, double u);

} // namespace bovral
