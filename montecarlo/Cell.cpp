#include "Cell.h"

#include "Matter.h"

#include <algorithm>
#include <cctype>

namespace transport {

cell::cell(std::string_view expression, std::span<const surface> surfaces)
    : FExpression(expression), FSurfaces(surfaces)
{
    bool negated = false, orConnector = false;
    int opens = 0, closes = 0, depth = 0;
    std::size_t i = 0;
    while (i < expression.size()) {
        const char c = expression[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            long index = 0;
            while (i < expression.size() && std::isdigit(static_cast<unsigned char>(expression[i]))) {
                index = std::min(index * 10 + (expression[i] - '0'), 1000000000L);
                ++i;
            }
            if (index >= static_cast<long>(surfaces.size()))
                throw ECellExpression("Cell expression \"" + FExpression + "\" names surface " +
                                      std::to_string(index) + " of a table of " +
                                      std::to_string(surfaces.size()));
            FLiterals.push_back({static_cast<int>(index), negated, orConnector, opens, closes});
            FTokens.push_back({TokenLiteral, static_cast<int>(FLiterals.size()) - 1});
            negated = orConnector = false;
            continue;
        }
        if (c == '-') {
            negated = true;
        } else if (c == ':') {
            orConnector = true;
        } else if (c == '(') {
            ++opens;
            ++depth;
            FTokens.push_back({TokenOpen, -1});
        } else if (c == ')') {
            ++closes;
            if (--depth < 0)
                throw ECellExpression("Cell expression \"" + FExpression + "\" closes a group never opened");
            if (FTokens.back().Kind == TokenOpen)
                FTokens.pop_back(); // an empty group holds no literal
            else
                FTokens.push_back({TokenClose, -1});
        }
        ++i;
    }
    if (depth != 0)
        throw ECellExpression("Cell expression \"" + FExpression + "\" leaves a group open");
    FLevels = 1 + opens;
    for (const Literal& l : FLiterals)
        if (std::find(FBoundary.begin(), FBoundary.end(), l.Surface) == FBoundary.end())
            FBoundary.push_back(l.Surface);
}

bool cell::Fold(const Vec3& p, std::size_t& pos, bool& orConnector) const
{
    bool value = false, first = true;
    while (pos < FTokens.size() && FTokens[pos].Kind != TokenClose) {
        bool member, memberOr;
        if (FTokens[pos].Kind == TokenOpen) {
            ++pos;
            member = Fold(p, pos, memberOr);
            ++pos; // the closing bracket
        } else {
            const Literal& l = FLiterals[static_cast<std::size_t>(FTokens[pos].Literal)];
            member = FSurfaces[static_cast<std::size_t>(l.Surface)].Side(p) != l.Negated;
            memberOr = l.Or;
            ++pos;
        }
        if (first) {
            value = member;
            orConnector = memberOr;
            first = false;
        } else {
            value = memberOr ? (value || member) : (value && member);
        }
    }
    return value;
}

bool cell::Contains(const Vec3& p) const
{
    if (FLiterals.empty())
        return false;
    std::size_t pos = 0;
    bool orConnector = false;
    return Fold(p, pos, orConnector);
}

double cell::DistanceToBoundary(const Vec3& p, const Vec3& direction) const
{
    double nearest = NoCrossing;
    for (int s : FBoundary)
        nearest = std::min(nearest, FSurfaces[static_cast<std::size_t>(s)].Distance(p, direction));
    return nearest;
}

double cell::DistanceToBoundary(const Vec3& p, const Vec3& direction, int& surface) const
{
    double nearest = NoCrossing;
    surface = -1;
    for (int s : FBoundary) {
        const double d = FSurfaces[static_cast<std::size_t>(s)].Distance(p, direction);
        if (d < nearest) {
            nearest = d;
            surface = s;
        }
    }
    return nearest;
}

namespace {

bool SamePlace(const surface& a, const surface& b)
{
    return a.Kind == b.Kind && a.Sheet == b.Sheet && a.X0 == b.X0 && a.Y0 == b.Y0 && a.Z0 == b.Z0 &&
           a.D == b.D && a.R == b.R && a.T == b.T;
}

} // namespace

int CellGeometry::AddSurface(const surface& s)
{
    if (!FCells.empty())
        throw std::logic_error("Surfaces must be added before the first cell");
    FSurfaces.push_back(s);
    return SurfaceCount() - 1;
}

int CellGeometry::AddCell(std::string_view expression)
{
    FCells.emplace_back(expression, std::span<const surface>(FSurfaces));
    const int index = CellCount() - 1;
    FAcross.resize(FSurfaces.size());
    for (int named : FCells.back().Boundary())
        for (std::size_t s = 0; s < FSurfaces.size(); ++s)
            if (SamePlace(FSurfaces[s], FSurfaces[static_cast<std::size_t>(named)]) &&
                (FAcross[s].empty() || FAcross[s].back() != index))
                FAcross[s].push_back(index);
    return index;
}

int CellGeometry::LocateAcross(int surface, const Vec3& p) const
{
    if (surface >= 0 && static_cast<std::size_t>(surface) < FAcross.size())
        for (int c : FAcross[static_cast<std::size_t>(surface)])
            if (FCells[static_cast<std::size_t>(c)].Contains(p))
                return c;
    return Locate(p);
}

int CellGeometry::Locate(const Vec3& p) const
{
    for (int i = 0; i < CellCount(); ++i)
        if (FCells[static_cast<std::size_t>(i)].Contains(p))
            return i;
    return CellCount();
}

} // namespace transport
