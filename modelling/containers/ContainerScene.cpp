/*
 * Walks the sample chain inward from the root and describes each sample as a cylinder, counting
 * the wall number down from Count alongside it to find the matching colour.
 */
#include "ContainerScene.h"

namespace {

constexpr int kSlices = 32;
constexpr double kWallOpacity = 0.5;

} // namespace

scene::TColor ColorFromRef(int colorRef, double opacity)
{
    // The cast to unsigned makes the shift independent of the sign. Red is the lowest byte, so
    // 0x00FF0000 gives blue 1.0.
    const auto part = [&](int shift) { return ((static_cast<unsigned>(colorRef) >> shift) & 0xFFu) / 255.0; };
    return {part(0), part(8), part(16), opacity};
}

scene::TSceneDescription ContainerScene(const TContainerObject& object, const TContParams& params)
{
    scene::TSceneDescription d;
    if (!object.Root)
        return d;
    const int group = d.Add(scene::Group(QStringLiteral("Container")));
    int wall = params.Count;
    for (const TSample* s = object.Root.get(); s && wall >= 1; s = s->Samples.GetItem(0), --wall) {
        const bool cavity = wall == 1 && params.Count >= 2;
        scene::TSceneNode cylinder = scene::Cylinder(
            s->Name, s->P2, s->P1, ColorFromRef(params.Wall(wall).Color, cavity ? 1.0 : kWallOpacity));
        cylinder.Slices = kSlices;
        cylinder.Position = {s->X(), s->Y(), s->Z};
        d.Add(cylinder, group);
    }
    return d;
}
