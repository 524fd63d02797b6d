#pragma once
// Triangle meshes of the primitives that the graphics library lacks: the tube (an annulus) and the
// prism (outlines extruded along z), in the primitive frames of SceneDescription.h. Plain data, so
// tests check the triangulation without a graphics context.

#include "SceneDescription.h"

#include <array>
#include <vector>

namespace scene {

struct TMesh
{
    // Per vertex: position x, y, z, then the unit normal x, y, z.
    std::vector<float> Vertices;
    std::vector<unsigned> Indices; // three per triangle
    int VertexCount() const { return static_cast<int>(Vertices.size() / 6); }
    int TriangleCount() const { return static_cast<int>(Indices.size() / 3); }
};

// Triangles (indices into the concatenated points of all outlines, in order) that cover the area
// inside the first outline and outside the others. Outlines may run either way round; an outline
// of fewer than three points, or holes that cannot be joined to the outer outline, give no
// triangles.
std::vector<std::array<int, 3>> TriangulateOutlines(const std::vector<TOutline>& outlines);

TMesh TubeMesh(double radius, double innerRadius, double height, int slices);
TMesh PrismMesh(const std::vector<TOutline>& outlines, double height);

} // namespace scene
