#pragma once
// The previews of the template editor: for each template kind, the scene that shows the shape of
// the object being edited (outer walls translucent, cavities and inner layers inside them, the
// content or the source opaque). A preview is an illustration only; the tree that is saved comes
// from the template itself (IsoObjects.h).
//
// Every builder returns a scene description (SceneDescription.h) whose z is the vertical. Names in
// the descriptions are those the editor has always given its scene objects ("Barrel", "Content",
// "ADummy" ...). Lengths in cm.

#include "IsoObjects.h"
#include "SceneDescription.h"

namespace TemplatePreview {

// Colours, red, green, blue and opacity.
inline constexpr scene::TColor Wall{0.75, 0.85, 0.85, 0.5};
inline constexpr scene::TColor Content{0.2, 0.6, 0.8, 1.0};
inline constexpr scene::TColor SourceColour{0, 1, 0.3, 1.0};

// Kind 0: height h, top and bottom radii, layer thicknesses t1, t2 (0: no second layer). The
// radii must already be at least t1 + t2 (the page raises them).
scene::TSceneDescription Cone(double h, double topRadius, double bottomRadius, double t1, double t2);
// Kind 1: height, radius, wall, covers c1 (top) and c2 (bottom).
scene::TSceneDescription Barrel(double h, double r, double t, double c1, double c2);
// Kind 2: length, radius, wall; the content shows only when filled.
scene::TSceneDescription Pipe(double l, double r, double t, bool filled);
// Kind 3: a horizontal tank along x: length, radius, wall, end walls, and the central angle theta
// (radians) of the liquid's circular segment.
scene::TSceneDescription Cistern(double h, double r, double t, double c1, double c2, double theta);
// Kind 4: height, radius, wall, bottom and content height.
scene::TSceneDescription TestTube(double h, double r, double t, double bottom, double contentHeight);
// Kind 5: outer sizes, wall and content height.
scene::TSceneDescription Box(double x, double y, double z, double t, double contentHeight);
// Kind 6: a duct of cross-section extX x extY (walls t) and length extZ, lying along x.
scene::TSceneDescription ContaminationBox(double extX, double extY, double extZ, double t);
// Kind 7: radius and wall.
scene::TSceneDescription Sphere(double r, double t);
// Kind 8: an angle bar along x: length, flange thickness, outer width and height.
scene::TSceneDescription Corner(double length, double thickness, double width, double height);
// Kind 9: an I-beam along x: flange and web widths and heights (top, web, bottom) and length.
scene::TSceneDescription DoubleTee(double w1, double w2, double w3, double h1, double h2, double h3, double l);
// Kinds 10 to 14 from their templates.
scene::TSceneDescription ComplexBox(const TComplexBox& t);
scene::TSceneDescription RectPlate(const TRectPlate& t);
scene::TSceneDescription ComplexCylinder(const TComplexCylinder& t);
scene::TSceneDescription RoundPlate(const TRoundPlate& t);
scene::TSceneDescription ExpPlate(const TExpPlate& t);

// The colour of stacked plate layer i (kinds 11 and 13).
scene::TColor PlateLayerColour(int i);
// The slice count of the exponential plate's preview for a thickness h: h / 2 rounded (halves to
// even), 20 below 10, at most 50.
int ExpPlateSlices(double h);

} // namespace TemplatePreview
