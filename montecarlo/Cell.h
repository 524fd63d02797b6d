#pragma once
// Cells: regions of space written as logical expressions over the sides of surfaces, and the table of
// surfaces and cells that makes up one geometry.
//
// Expression text: runs of digits are surface indices; a '-' anywhere between the previous index and
// this one negates it (the negative side); a ':' anywhere between them makes its connector OR (AND
// otherwise); '(' and ')' group; every other character separates. The connector written before a '('
// joins the whole group. Evaluation folds left to right with no precedence between AND and OR
// (" 1 2 : 3 " is (1 AND 2) OR 3), innermost groups first; an empty group is no literal at all.

#include "Photon.h"
#include "Surface.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace transport {

// A cell expression that cannot be evaluated: unbalanced parentheses or an unknown surface.
class ECellExpression : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class cell
{
public:
    struct Literal
    {
        int Surface = 0;
        bool Negated = false;
        bool Or = false; // connector to what precedes it
        int Opens = 0;   // '(' seen in the text before it
        int Closes = 0;  // ')' seen in the text before it
    };

    // surfaces must outlive the cell. Throws ECellExpression for unbalanced parentheses or a surface
    // index beyond the table.
    cell(std::string_view expression, std::span<const surface> surfaces);

    bool Contains(const Vec3& p) const;
    // Smallest distance to the surfaces the expression names, NoCrossing when none is crossed.
    double DistanceToBoundary(const Vec3& p, const Vec3& direction) const;
    // The same, with the index of the surface crossed (-1 when none is).
    double DistanceToBoundary(const Vec3& p, const Vec3& direction, int& surface) const;
    // The distinct surfaces the expression names, in the order first named.
    const std::vector<int>& Boundary() const { return FBoundary; }

    const std::vector<Literal>& Literals() const { return FLiterals; }
    int Levels() const { return FLevels; } // 1 + number of '('
    const std::string& Expression() const { return FExpression; }

private:
    // Compiled form: literals and group brackets in text order, empty groups removed.
    enum TokenKind : unsigned char
    {
        TokenLiteral,
        TokenOpen,
        TokenClose
    };
    struct Token
    {
        TokenKind Kind;
        int Literal; // index into FLiterals for TokenLiteral
    };

    // Folds the sequence from tokens[pos] up to its closing bracket (or the end); returns the value
    // and sets orConnector to the connector of the sequence's first member.
    bool Fold(const Vec3& p, std::size_t& pos, bool& orConnector) const;

    // The expression compiled to postfix: push a literal's value, or fold the two top values with
    // AND or OR; evaluated on a small stack of at most FDepth values.
    struct Step
    {
        int Literal; // index into FLiterals, or StepAnd / StepOr
    };
    static constexpr int StepAnd = -1, StepOr = -2;
    static constexpr int MaxStackDepth = 64;
    bool CompileSequence(std::size_t& pos, int depth);

    // The literals as Contains evaluates them: planes normal to z, cylinders parallel to z (the
    // detectors' surfaces) and spheres in line, with their numbers copied; every other kind through
    // its surface. Same arithmetic as the surfaces' own Side.
    enum ShapeKind : unsigned char
    {
        ShapePlaneZ,
        ShapeCylinderZ,
        ShapeSphere,
        ShapeOther
    };
    struct Shape
    {
        ShapeKind Kind = ShapeOther;
        bool Negated = false; // literals only
        int Surface = 0;
        double A = 0.0;            // plane position or radius
        double X0 = 0.0, Y0 = 0.0, Z0 = 0.0; // cylinder axis, sphere centre
    };
    static Shape ShapeOf(const surface& s, int index);
    bool SideOf(const Shape& shape, const Vec3& p) const
    {
        switch (shape.Kind) {
        case ShapePlaneZ:
            return p.z >= shape.A;
        case ShapeCylinderZ:
            return (p.x - shape.X0) * (p.x - shape.X0) + (p.y - shape.Y0) * (p.y - shape.Y0) >= shape.A * shape.A;
        case ShapeSphere: {
            const Vec3 d = p - Vec3{shape.X0, shape.Y0, shape.Z0};
            return Dot(d, d) >= shape.A * shape.A;
        }
        default:
            return FSurfaces[static_cast<std::size_t>(shape.Surface)].Side(p);
        }
    }
    // The boundary as DistanceToBoundary runs over it: z-planes, then z-cylinders, then the rest, each
    // in the order first named. A surface in the same place as one named before is left out: it
    // gives the same distance, and the one named first is the one reported.
    struct PlaneShape
    {
        double Z = 0.0;
        int Surface = 0;
    };
    struct CylinderShape
    {
        double X0 = 0.0, Y0 = 0.0, R = 0.0;
        int Surface = 0;
    };
    std::vector<PlaneShape> FBoundaryPlanes;
    std::vector<CylinderShape> FBoundaryCylinders;
    std::vector<Shape> FBoundaryOthers;

    std::string FExpression;
    std::span<const surface> FSurfaces;
    std::vector<Shape> FLiteralShapes;  // one per FLiterals entry
    std::vector<Literal> FLiterals;
    std::vector<Token> FTokens;
    std::vector<Step> FProgram;
    int FDepth = 0; // stack depth the program needs
    bool FAllAnd = false; // no OR anywhere: the cell holds p when every literal does
    std::vector<int> FBoundary; // distinct surfaces named
    int FLevels = 1;
};

// The surfaces and cells of one geometry; cells refer to surfaces by their index in the table.
class CellGeometry
{
public:
    CellGeometry() = default;
    CellGeometry(const CellGeometry&) = delete; // cells point into the surface table
    CellGeometry& operator=(const CellGeometry&) = delete;
    CellGeometry(CellGeometry&&) = default; // the surface buffer moves with its vector
    CellGeometry& operator=(CellGeometry&&) = default;

    // Every surface must be added before the first cell. Returns the index.
    int AddSurface(const surface& s);
    int AddCell(std::string_view expression);

    int SurfaceCount() const { return static_cast<int>(FSurfaces.size()); }
    int CellCount() const { return static_cast<int>(FCells.size()); }
    const surface& Surface(int i) const { return FSurfaces[static_cast<std::size_t>(i)]; }
    const cell& Cell(int i) const { return FCells[static_cast<std::size_t>(i)]; }

    // Index of the first cell, in table order, that contains p; CellCount() when none does.
    int Locate(const Vec3& p) const;
    // The same for a point just beyond a surface a flight has crossed: only the cells bounded by that
    // surface (or by one in the same place) are tried, in table order, then every cell. The two agree
    // wherever no two cells overlap, as in the detectors' geometries.
    int LocateAcross(int surface, const Vec3& p) const;
    double DistanceToBoundary(int cellIndex, const Vec3& p, const Vec3& direction) const
    {
        return Cell(cellIndex).DistanceToBoundary(p, direction);
    }
    double DistanceToBoundary(int cellIndex, const Vec3& p, const Vec3& direction, int& surface) const
    {
        return Cell(cellIndex).DistanceToBoundary(p, direction, surface);
    }

private:
    std::vector<surface> FSurfaces;
    std::vector<cell> FCells;
    std::vector<std::vector<int>> FAcross; // per surface: the cells bounded by it or its twins
};

} // namespace transport
