// The single-solid templates: sphere, barrel, pipe, test tube, box and duct.

#include "IsoObjects.h"
#include "IsoObjectsBuild.h"

#include <algorithm>
#include <numbers>

using namespace IsoBuild;

// ---------------------------------------------------------------------------------------------
// Sphere: root (the wall) - film - air cavity.

void TSphere::SetDimensions(double radius, double wallThickness)
{
    // Plain storage; CheckDimensions tests the values, and LoadFromSample recovers them from the
    // radii in the tree.
    Radius = radius;
    WallThickness = wallThickness;
}

void TSphere::SetNames(const QString& sphereName, const QString& contaminationName)
{
    SphereName = sphereName;
    ContaminationName = contaminationName;
}

void TSphere::CheckDimensions() const
{
    Require(Finite(Radius, WallThickness) && Radius > 0, QStringLiteral("the radius must be greater than 0"));
    // The cavity radius is Radius - WallThickness, so the wall must stay below the radius for a
    // cavity to exist.
    Require(WallThickness > 0 && WallThickness < Radius,
            QStringLiteral("the wall must be thicker than 0 and thinner than the radius"));
}

void TSphere::Fill(TSample& root)
{
    // The film lies on the inner face of the wall and takes its thickness out of the wall, not out
    // of the cavity. Radius 10, wall 2 and delta 0.1 give radii of 10, 8.1 and 8.
    const double delta = FilmThickness(WallThickness);
    SetNode(root, SphereName, sfSphere, Radius, 1.0, 1.0, Material);
    TSample& film = AddNode(root, ContaminationName, sfSphere, Radius - WallThickness + delta, 1.0, 1.0, Material);
    AddNode(film, QStringLiteral("Air"), sfSphere, Radius - WallThickness, 1.0, 1.0, Air);
}

// Reads the parameters back from a tree with the nesting that Fill makes. The nodes are fetched
// and their forms checked before the first member is written.
void TSphere::LoadFromSample(const TSample& tree)
{
    const TSample& film = FirstChild(tree, Caption());
    const TSample& cavity = FirstChild(film, Caption());
    for (const TSample* s : {&tree, &film, &cavity})
        RequireForm(*s, sfSphere, Caption());
    Radius = tree.P1;
    // The wall is measured to the cavity, not to the film, so the film thickness drops out: 10 - 8
    // = 2.
    WallThickness = tree.P1 - cavity.P1;
    // The sphere may be handed its own tree, and then its material is already in place and must
    // not be copied onto itself.
    if (&tree != this)
        Material.CopyFrom(&tree.Material);
    Air.CopyFrom(&cavity.Material);
    SphereName = tree.Name;
    ContaminationName = film.Name;
}

// ---------------------------------------------------------------------------------------------
// Barrel: root (wall and covers) - content.

void TSimpleCylinder::SetDimensions(double height, double radius, double tWalls, double tCap1, double tCap2)
{
    // Also called by the cistern's SetDimensions, after that has checked its own values.
    Height = height;
    Radius = radius;
    TWalls = tWalls;
    TCap1 = tCap1;
    TCap2 = tCap2;
}

void TSimpleCylinder::SetNames(const QString& barrelName, const QString& contentName)
{
    BarrelName = barrelName;
    ContentName = contentName;
}

// The cistern runs these checks too, before its own check of the fill depth.
void TSimpleCylinder::CheckDimensions() const
{
    Require(Finite(Height, Radius, TWalls, TCap1, TCap2) && Height > 0 && Radius > 0,
            QStringLiteral("the height and the radius must be greater than 0"));
    // A wall of 0 is allowed here, unlike for the sphere; the content then has the full radius.
    Require(TWalls >= 0 && TWalls < Radius, QStringLiteral("the wall must be at least 0 and thinner than the radius"));
    // The sum is strictly below the height, so the content keeps a positive height.
    Require(TCap1 >= 0 && TCap2 >= 0 && TCap1 + TCap2 < Height,
            QStringLiteral("the covers must be at least 0 and together thinner than the height"));
}

void TSimpleCylinder::Fill(TSample& root)
{
    SetNode(root, BarrelName, sfCylinder, Height, Radius, 1.0, BarrelMaterial);
    TSample& content =
        AddNode(root, ContentName, sfCylinder, Height - (TCap1 + TCap2), Radius - TWalls, 1.0, ContentMaterial);
    // Covers of different thickness move the content off centre. Height 10, TCap1 = 1 and TCap2 =
    // 3 give a content 6 high at z = 1, reaching from -2 to 4: TCap2 is the bottom cover, TCap1
    // the top one.
    AtZ(content, (TCap2 - TCap1) / 2);
}

void TSimpleCylinder::LoadFromSample(const TSample& tree)
{
    const TSample& content = FirstChild(tree, Caption());
    for (const TSample* s : {&tree, &content})
        RequireForm(*s, sfCylinder, Caption());
    Height = tree.P1;
    Radius = tree.P2;
    TWalls = tree.P2 - content.P2;
    // The heights give the sum of both covers, and twice the offset of the content gives their
    // difference. In the example of Fill this is (10 - 6 + 2) / 2 = 3 for TCap2, and 3 - 2 = 1 is
    // left for TCap1.
    TCap2 = (tree.P1 - content.P1 + 2 * content.Z) / 2;
    TCap1 = TCap2 - 2 * content.Z;
    BarrelMaterial.CopyFrom(&tree.Material);
    ContentMaterial.CopyFrom(&content.Material);
    BarrelName = tree.Name;
    ContentName = content.Name;
}

// ---------------------------------------------------------------------------------------------
// Pipe: outer film (root) - pipe - inner film - content; films radial only.

void TPipe::SetDimensions(double pipeLength, double radius, double tWalls)
{
    PipeLength = pipeLength;
    Radius = radius;
    TWalls = tWalls;
}

void TPipe::SetNames(const QString& pipeName, const QString& contentName, const QString& extContaminationName,
                     const QString& innerContaminationName)
{
    PipeName = pipeName;
    ContentName = contentName;
    ExtContaminationName = extContaminationName;
    InnerContaminationName = innerContaminationName;
}

// Changes names only. The content material stays as it is, and LoadFromSample derives Filled from
// that material, not from the name "Empty".
void TPipe::SetNamesEmpty(const QString& pipeName, const QString& extContaminationName,
                          const QString& innerContaminationName)
{
    SetNames(pipeName, QStringLiteral("Empty"), extContaminationName, innerContaminationName);
}

void TPipe::CheckDimensions() const
{
    Require(Finite(PipeLength, Radius, TWalls) && PipeLength > 0 && Radius > 0,
            QStringLiteral("the length and the radius must be greater than 0"));
    // Both films lie inside the wall.
    Require(TWalls >= 2 * FilmThickness(Radius) && TWalls < Radius,
            QStringLiteral("the wall must be at least twice the film thickness (%1 cm) and thinner than the radius")
                .arg(FilmThickness(Radius)));
}

void TPipe::Fill(TSample& root)
{
    // The film thickness follows from the outer radius here, not from the wall; CheckDimensions
    // and the test tube use the same rule.
    const double delta = FilmThickness(Radius);
    SetNode(root, ExtContaminationName, sfCylinder, PipeLength, Radius, 1.0, PipeMaterial);
    // Each film takes delta from the radius. Radius 5, wall 1 and delta 0.1 give radii of 5, 4.9,
    // 4.1 and 4. A wall thinner than 2 * delta would make the inner film wider than the pipe
    // around it. All four cylinders have the full length, so the end faces carry no film.
    TSample& pipe = AddNode(root, PipeName, sfCylinder, PipeLength, Radius - delta, 1.0, PipeMaterial);
    TSample& film =
        AddNode(pipe, InnerContaminationName, sfCylinder, PipeLength, Radius - TWalls + delta, 1.0, PipeMaterial);
    AddNode(film, ContentName, sfCylinder, PipeLength, Radius - TWalls, 1.0, ContentMaterial);
}

void TPipe::LoadFromSample(const TSample& tree)
{
    const TSample& pipe = FirstChild(tree, Caption());
    const TSample& film = FirstChild(pipe, Caption());
    const TSample& content = FirstChild(film, Caption());
    for (const TSample* s : {&tree, &pipe, &film, &content})
        RequireForm(*s, sfCylinder, Caption());
    // The length could come from any of the four nodes, as Fill gives them the same one; the
    // radius has to come from the outer film and the inner radius from the content.
    PipeLength = pipe.P1;
    Radius = tree.P2;
    TWalls = tree.P2 - content.P2;
    PipeMaterial.CopyFrom(&pipe.Material);
    ContentMaterial.CopyFrom(&content.Material);
    // The tree has no flag for an empty pipe, so the English name of the content material decides:
    // "Air" means not filled.
    Filled = content.Material.LongNameEn() != QStringLiteral("Air");
    PipeName = pipe.Name;
    ContentName = content.Name;
    ExtContaminationName = tree.Name;
    InnerContaminationName = film.Name;
}

// ---------------------------------------------------------------------------------------------
// Test tube: outer film (root) - vessel - inner film - air cavity - content.

void TTestTube::SetDimensions(bool byHeight, double height, double radius, double tWalls, double bottomThickness,
                              double value)
{
    TPipe::SetDimensions(height, radius, tWalls);
    BottomThickness = bottomThickness;
    // Area of the inside across the tube. It converts between height and volume of the content: an
    // inner radius of 1 gives 3.14, so a volume of 6.28 stands 2 high.
    const double base = (radius - tWalls) * (radius - tWalls) * std::numbers::pi;
    InnerVolume = base * (height - bottomThickness);
    // Any value other than 0 counts as filled, whether it is a height or a volume.
    Filled = value != 0;
    if (byHeight) {
        ContentHeight = value;
        ContentVolume = base * value;
    } else {
        ContentVolume = value;
        // A wall as thick as the radius leaves no area. The height is then 0 instead of a division
        // by zero, and the wall itself is left to CheckDimensions.
        ContentHeight = base > 0 ? value / base : 0;
    }
}

void TTestTube::CheckDimensions() const
{
    // The pipe's rules for radius, wall and films hold for the tube as well, with PipeLength as
    // its height.
    TPipe::CheckDimensions();
    const double delta = FilmThickness(Radius);
    // The inner film reaches delta below the floor of the cavity, so the bottom has to be at least
    // that thick.
    Require(Finite(BottomThickness) && BottomThickness >= delta && BottomThickness < PipeLength,
            QStringLiteral("the bottom must be at least the film thickness (%1 cm) and thinner than the height")
                .arg(delta));
    Require(Finite(ContentHeight) && ContentHeight >= 0 && ContentHeight <= PipeLength - BottomThickness,
            QStringLiteral("the content must be at least 0 and fit inside (at most %1 cm high)")
                .arg(PipeLength - BottomThickness));
}

void TTestTube::Fill(TSample& root)
{
    const double h = PipeLength;
    const double delta = FilmThickness(Radius);
    SetNode(root, ExtContaminationName, sfCylinder, h, Radius, 1.0, PipeMaterial);
    TSample& vessel = AddNode(root, PipeName, sfCylinder, h - delta, Radius - delta, 1.0, PipeMaterial);
    AtZ(vessel, -delta / 2);
    TSample& film = AddNode(vessel, InnerContaminationName, sfCylinder, h - BottomThickness + delta,
                            Radius - TWalls + delta, 1.0, PipeMaterial);
    // Puts the upper end of the inner film level with the top of the tube and its lower end delta
    // below the cavity floor.
    AtZ(film, (BottomThickness - delta) / 2);
    TSample& cavity =
        AddNode(film, QStringLiteral("Air"), sfCylinder, h - BottomThickness, Radius - TWalls, 1.0, Air);
    // The cavity is open at the top: with height 10 and bottom 1 it is 9 high and centred at 0.5,
    // so it runs from -4 to 5.
    AtZ(cavity, BottomThickness / 2);
    // The content node is made even at height 0, because LoadFromSample expects a child inside the
    // cavity.
    TSample& content = AddNode(cavity, ContentName, sfCylinder, ContentHeight, Radius - TWalls, 1.0, ContentMaterial);
    // Stands the content on the cavity floor. Height 10, bottom 1 and a content 4 high give a
    // centre of -2, so it reaches from the floor at -4 up to 0.
    AtZ(content, (ContentHeight - h) / 2 + BottomThickness);
}

void TTestTube::LoadFromSample(const TSample& tree)
{
    const TSample& vessel = FirstChild(tree, Caption());
    const TSample& film = FirstChild(vessel, Caption());
    const TSample& cavity = FirstChild(film, Caption());
    const TSample& content = FirstChild(cavity, Caption());
    for (const TSample* s : {&tree, &vessel, &film, &cavity, &content})
        RequireForm(*s, sfCylinder, Caption());
    PipeMaterial.CopyFrom(&vessel.Material);
    ContentMaterial.CopyFrom(&content.Material);
    Air.CopyFrom(&cavity.Material);
    PipeName = vessel.Name;
    ContentName = content.Name;
    ExtContaminationName = tree.Name;
    InnerContaminationName = film.Name;
    // Goes through SetDimensions so that the volumes and Filled are worked out anew from the sizes
    // in the tree. The wall comes from the difference of the radii, the bottom from the difference
    // of the heights.
    SetDimensions(true, tree.P1, tree.P2, tree.P2 - cavity.P2, tree.P1 - cavity.P1, content.P1);
}

// ---------------------------------------------------------------------------------------------
// Box: root (the walls) - air cavity - content standing on the inner bottom.

void TSimpleBox::SetDimensions(bool byHeight, double extX, double extY, double extZ, double tWalls, double value)
{
    ExtX = extX;
    ExtY = extY;
    ExtZ = extZ;
    TWalls = tWalls;
    // The wall counts twice in each direction, as it stands on both sides; the height below loses
    // a floor and a lid in the same way.
    const double base = (extX - 2 * tWalls) * (extY - 2 * tWalls);
    InnerVolume = base * (extZ - 2 * tWalls);
    if (byHeight) {
        ContentHeight = value;
        ContentVolume = base * value;
    } else {
        ContentVolume = value;
        // Without a positive base area the volume cannot be turned into a height, so the height is
        // 0. CheckDimensions refuses such walls.
        ContentHeight = base > 0 ? value / base : 0;
    }
}

void TSimpleBox::SetNames(const QString& boxName, const QString& contentName)
{
    BoxName = boxName;
    ContentName = contentName;
}

void TSimpleBox::CheckDimensions() const
{
    Require(Finite(ExtX, ExtY, ExtZ, TWalls) && ExtX > 0 && ExtY > 0 && ExtZ > 0,
            QStringLiteral("the length, the width and the height must be greater than 0"));
    // One wall thickness serves all six sides, so the smallest outer size sets the limit.
    Require(TWalls >= 0 && 2 * TWalls < std::min({ExtX, ExtY, ExtZ}),
            QStringLiteral("the walls must be at least 0 and leave an inside"));
    // Tests the height only; a content given by volume has already been converted by
    // SetDimensions.
    Require(Finite(ContentHeight) && ContentHeight >= 0 && ContentHeight <= ExtZ - 2 * TWalls,
            QStringLiteral("the content must be at least 0 and fit inside (at most %1 cm high)")
                .arg(ExtZ - 2 * TWalls));
}

void TSimpleBox::Fill(TSample& root)
{
    const double w = 2 * TWalls;
    // Sizes are passed in the order z, x, y, and LoadFromSample has to read P1, P2 and P3 back in
    // that order.
    SetNode(root, BoxName, sfBox, ExtZ, ExtX, ExtY, BoxMaterial);
    // The cavity carries the same name as the content inside it, and loading takes ContentName
    // from the cavity.
    TSample& cavity = AddNode(root, ContentName, sfBox, ExtZ - w, ExtX - w, ExtY - w, Air);
    TSample& content = AddNode(cavity, ContentName, sfBox, ContentHeight, ExtX - w, ExtY - w, ContentMaterial);
    // Lowers the content onto the inner floor. ExtZ = 10, walls of 1 and a content 4 high give a
    // centre of -2, so it fills -4 to 0.
    AtZ(content, (ContentHeight - ExtZ) / 2 + TWalls);
}

void TSimpleBox::LoadFromSample(const TSample& tree)
{
    const TSample& cavity = FirstChild(tree, Caption());
    const TSample& content = FirstChild(cavity, Caption());
    for (const TSample* s : {&tree, &cavity, &content})
        RequireForm(*s, sfBox, Caption());
    BoxMaterial.CopyFrom(&tree.Material);
    ContentMaterial.CopyFrom(&content.Material);
    Air.CopyFrom(&cavity.Material);
    BoxName = tree.Name;
    ContentName = cavity.Name;
    // The walls are equal on all sides, so the z sizes alone give their thickness: (10 - 8) / 2 =
    // 1. SetDimensions then restores the volumes.
    SetDimensions(true, tree.P2, tree.P3, tree.P1, (tree.P1 - cavity.P1) / 2, content.P1);
}

// ---------------------------------------------------------------------------------------------
// Duct: outer film (root) - duct - inner film - air channel; its length ExtZ lies along x.

void TContaminationBox::SetNames(const QString& boxName, const QString& extContaminationName,
                                 const QString& innerContaminationName)
{
    BoxName = boxName;
    ExtContaminationName = extContaminationName;
    InnerContaminationName = innerContaminationName;
    // The channel of a duct is built from Air, so its name is fixed and not a parameter.
    ContentName = QStringLiteral("Air");
}

void TContaminationBox::CheckDimensions() const
{
    Require(Finite(ExtX, ExtY, ExtZ, TWalls) && ExtX > 0 && ExtY > 0 && ExtZ > 0,
            QStringLiteral("the length, the width and the height must be greater than 0"));
    // Only the cross-section is limited by the walls; the duct is open at both ends, so ExtZ plays
    // no part.
    Require(TWalls > 0 && 2 * TWalls < std::min(ExtX, ExtY),
            QStringLiteral("the walls must be thicker than 0 and leave a channel"));
}

void TContaminationBox::Fill(TSample& root)
{
    const double delta = FilmThickness(TWalls);
    const double w = 2 * TWalls;
    // The order z, x, y puts ExtY upright, the length ExtZ along x and ExtX across.
    SetNode(root, ExtContaminationName, sfBox, ExtY, ExtZ, ExtX, BoxMaterial);
    // Delta is taken off the whole width, so a film is delta / 2 thick on each side, unlike the
    // pipe, where it comes off the radius. ExtX = 20, walls of 1 and delta = 0.1 give widths of
    // 20, 19.9, 18.1 and 18.
    TSample& duct = AddNode(root, BoxName, sfBox, ExtY - delta, ExtZ, ExtX - delta, BoxMaterial);
    TSample& film = AddNode(duct, InnerContaminationName, sfBox, ExtY - w + delta, ExtZ, ExtX - w + delta, BoxMaterial);
    AddNode(film, ContentName, sfBox, ExtY - w, ExtZ, ExtX - w, Air);
}

void TContaminationBox::LoadFromSample(const TSample& tree)
{
    const TSample& duct = FirstChild(tree, Caption());
    const TSample& film = FirstChild(duct, Caption());
    const TSample& channel = FirstChild(film, Caption());
    for (const TSample* s : {&tree, &duct, &film, &channel})
        RequireForm(*s, sfBox, Caption());
    ExtX = tree.P3;
    ExtY = tree.P1;
    ExtZ = tree.P2;
    // Measured from the outer film to the channel, so both films count as part of the wall, as in
    // Fill.
    TWalls = (tree.P1 - channel.P1) / 2;
    BoxMaterial.CopyFrom(&duct.Material);
    ContentMaterial.CopyFrom(&channel.Material);
    Air.CopyFrom(&channel.Material);
    BoxName = duct.Name;
    ContentName = channel.Name;
    InnerContaminationName = film.Name;
    ExtContaminationName = tree.Name;
}
