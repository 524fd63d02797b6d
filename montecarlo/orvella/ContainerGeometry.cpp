/*
 * Turns a list of nested shapes into a numbered table of surfaces and cells, follows lines through
 * it and draws the points where photons start. Layout writes the surfaces and the text expressions
 * that combine them; the constructor keeps that table, the shapes and the materials under one
 * shared cell index. Locate and OpticalThickness read the table, while EmissionPosition and
 * CanEmit repeat DrawPosition until a point falls in the cell itself and not in one nested inside
 * it.
 */
#include "ContainerGeometry.h"

#include <cmath>

namespace orvella {

using transport::surface;
using transport::Vec3;

namespace {

constexpr double TwoPi = 2.0 * 3.1415926535898;
// A point source sits this far (cm) off its nominal position along each axis, off every surface.
constexpr double PointOffset = 1e-8;
// Cell crossings followed along one line before it is given up.
constexpr int MaxCrossings = 100000;

std::string Number(int i)
{
    return std::to_string(i);
}

} // namespace

// A plain number means above or outside that surface, a minus below or inside it, and terms side
// by side must all hold. With i = 4 a cylinder gives "-4 5 -6": below the top plane, above the
// bottom plane, within the radius. This is right only while Layout adds each shape's surfaces in
// the same order.
std::string ContainerGeometry::InsideExpression(int shape, int i)
{
    switch (shape) {
    case ShapeCylinder:
        return " -" + Number(i) + " " + Number(i + 1) + " -" + Number(i + 2) + " ";
    case ShapeSphere:
        return " -" + Number(i) + " ";
    case ShapeBox:
        return " -" + Number(i) + " " + Number(i + 1) + " -" + Number(i + 2) + " " + Number(i + 3) + " -" +
               Number(i + 4) + " " + Number(i + 5) + " ";
    default:
        return "";
    }
}

// The complement of InsideExpression: every sign is flipped and the intersection becomes a union,
// so i = 4 gives "4 : -5 : 6" for a cylinder. The union needs parentheses when it is combined with
// other terms, as Layout does.
std::string ContainerGeometry::OutsideExpression(int shape, int i)
{
    switch (shape) {
    case ShapeCylinder:
        return " " + Number(i) + " : -" + Number(i + 1) + " : " + Number(i + 2) + " ";
    case ShapeSphere:
        return " " + Number(i) + " ";
    case ShapeBox:
        return " " + Number(i) + " : -" + Number(i + 1) + " : " + Number(i + 2) + " : -" + Number(i + 3) +
               " : " + Number(i + 4) + " : -" + Number(i + 5) + " ";
    default:
        return "";
    }
}

transport::CellGeometry ContainerGeometry::Layout(const std::vector<ObjectCellData>& cells)
{
    transport::CellGeometry geometry;
    // Surfaces in cell order; remember where each cell's start.
    std::vector<int> first;
    for (const ObjectCellData& c : cells) {
        first.push_back(geometry.SurfaceCount());
        const Vec3& p = c.Position;
        switch (c.Shape) {
        case ShapeCylinder:
            // Size1 is the full height and Size2 the radius: z = 5 with Size1 = 4 puts the planes
            // at 7 and 3.
            geometry.AddSurface(surface::Make(transport::PlaneZ, p.z + c.Size1 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneZ, p.z - c.Size1 / 2.0));
            geometry.AddSurface(surface::Make(transport::CylinderZ, c.Size2, p.x, p.y));
            break;
        case ShapeSphere:
            geometry.AddSurface(surface::Make(transport::Sphere, c.Size1, p.x, p.y, p.z));
            break;
        case ShapeBox:
            // Size1, Size2 and Size3 are full lengths along z, x and y, in that order;
            // DrawPosition reads them the same way.
            geometry.AddSurface(surface::Make(transport::PlaneZ, p.z + c.Size1 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneZ, p.z - c.Size1 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneX, p.x + c.Size2 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneX, p.x - c.Size2 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneY, p.y + c.Size3 / 2.0));
            geometry.AddSurface(surface::Make(transport::PlaneY, p.y - c.Size3 / 2.0));
            break;
        default:
            break; // a point, or a shape without surfaces
        }
    }
    // A second pass, because an inner cell may stand later in the list than the cell holding it. A
    // cylinder as cell 0 with a sphere as cell 1 inside it becomes "-0 1 -2 ( 3 )".
    for (std::size_t j = 0; j < cells.size(); ++j) {
        std::string expression = InsideExpression(cells[j].Shape, first[j]);
        for (int k : cells[j].InnerCells)
            expression += " (" +
                          OutsideExpression(cells[static_cast<std::size_t>(k)].Shape,
                                            first[static_cast<std::size_t>(k)]) +
                          ") ";
        geometry.AddCell(expression);
    }
    // The outside is bounded by cell 0 alone, so cell 0 has to enclose all the others.
    geometry.AddCell(cells.empty() ? std::string() : OutsideExpression(cells[0].Shape, first[0]));
    return geometry;
}

ContainerGeometry::ContainerGeometry(const std::vector<ObjectCellData>& cells,
                                     const MaterialBlock& environment,
                                     const transport::PhotonLibrary& library)
    : FShapes(cells), FCells(Layout(cells))
{
    // Pushed in cell order with the environment last, to match the outside cell that Layout
    // appends.
    for (const ObjectCellData& c : cells)
        FMaterial.push_back(std::make_shared<const transport::matter>(c.Material(), library,
                                                                      transport::CoherentScattering::Sampled));
    FMaterial.push_back(std::make_shared<const transport::matter>(
        DescribeBlock(environment, "MaterialSettings block " + std::to_string(BlockEnvironment)), library,
        transport::CoherentScattering::Sampled));
}

int ContainerGeometry::Locate(const Vec3& p) const
{
    const int cell = FCells.Locate(p);
    // The table answers with its cell count when no cell contains p; used as an index, that would
    // be one past the end of FMaterial.
    return cell == FCells.CellCount() ? OutsideCell() : cell;
}

// Adds length times attenuation cell by cell: 2 cm at 0.1 per cm and 3 cm at 0.5 per cm give 0.2 +
// 1.5 = 1.7. The memo is keyed by cell number and energy only, so it must belong to this geometry
// and have an entry for each cell.
double ContainerGeometry::OpticalThickness(double E, Vec3 p, int cell, const Vec3& direction,
                                           AttenuationMemo& memo) const
{
    double tau = 0.0;
    for (int crossings = 0; cell != OutsideCell() && crossings < MaxCrossings; ++crossings) {
        const double s = FCells.DistanceToBoundary(cell, p, direction);
        if (s >= transport::NoCrossing)
            break;
        tau += s * memo(Material(cell), cell, E);
        p = p + s * direction;
        cell = Locate(p);
    }
    return tau;
}

// Makes one draw, uniform over the whole shape, and accepts it only if the cell, with its inner
// cells cut out, contains it. p is overwritten even when a drawn point is refused.
bool ContainerGeometry::DrawPosition(int j, transport::RandomStream& rng, Vec3& p) const
{
    const ObjectCellData& c = FShapes[static_cast<std::size_t>(j)];
    const Vec3& o = c.Position;
    switch (c.Shape) {
    case ShapeCylinder: {
        const double z = o.z + (rng.Next() - 0.5) * c.Size1;
        // Area grows with the square of the radius, so the root spreads points evenly: a draw of
        // 0.25 gives half the radius.
        const double radius = c.Size2 * std::sqrt(rng.Next());
        const double azimuth = TwoPi * rng.Next();
        p = {o.x + radius * std::cos(azimuth), o.y + radius * std::sin(azimuth), z};
        break;
    }
    case ShapeSphere: {
        // Volume grows with the cube of the radius: a draw of 0.125 gives half the radius.
        const double radius = c.Size1 * std::cbrt(rng.Next());
        const double cosPolar = 2.0 * rng.Next() - 1.0;
        const double azimuth = TwoPi * rng.Next();
        const double sinPolar = std::sqrt(std::max(0.0, 1.0 - cosPolar * cosPolar));
        p = {o.x + radius * sinPolar * std::cos(azimuth), o.y + radius * sinPolar * std::sin(azimuth),
             o.z + radius * cosPolar};
        break;
    }
    case ShapeBox: {
        const double z = o.z + (rng.Next() - 0.5) * c.Size1;
        const double x = o.x + (rng.Next() - 0.5) * c.Size2;
        const double y = o.y + (rng.Next() - 0.5) * c.Size3;
        p = {x, y, z};
        break;
    }
    default:
        return false;
    }
    return FCells.Cell(j).Contains(p);
}

Vec3 ContainerGeometry::EmissionPosition(int j, transport::RandomStream& rng, int& cell) const
{
    const ObjectCellData& c = FShapes[static_cast<std::size_t>(j)];
    if (c.Shape == ShapePoint) {
        const Vec3 p = c.Position + Vec3{PointOffset, PointOffset, PointOffset};
        // A point cell has no volume, so the photon's cell is whichever one surrounds it, not j.
        cell = Locate(p);
        return p;
    }
    Vec3 p;
    for (int attempt = 0; attempt < MaxEmissionTries; ++attempt)
        if (DrawPosition(j, rng, p)) {
            cell = j;
            return p;
        }
    throw EOrvellaHistory("No emission position found in object cell " + std::to_string(j) + " in " +
                          std::to_string(MaxEmissionTries) + " draws: its inner cells fill it");
}

// Advances rng, and a false is a matter of chance: if 1 part in 100000 of the shape is free,
// 100000 tries miss it about 37 times in 100.
bool ContainerGeometry::CanEmit(int j, transport::RandomStream& rng, int tries) const
{
    if (FShapes[static_cast<std::size_t>(j)].Shape == ShapePoint)
        return true;
    Vec3 p;
    for (int attempt = 0; attempt < tries; ++attempt)
        if (DrawPosition(j, rng, p))
            return true;
    return false;
}

} // namespace orvella
