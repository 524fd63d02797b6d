#include "ClearanceGeometry.h"

#include "Matter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace clearance {

using transport::Vec3;

namespace {

// Lines across the detector, cm apart (wider across a large outline: at most about 100 rings).
constexpr double LineSpacing = 0.1;
constexpr double RingsAcross = 100;
// Boundaries crossed along one line before it is given up.
constexpr int MaxCrossings = 10000;

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

Vec3 Unit(const Vec3& a)
{
    const double l = Length(a);
    return l > 0 ? (1 / l) * a : Vec3{0, 0, 1};
}

// Two unit vectors across a unit vector w, making a right-handed frame with it.
void Across(const Vec3& w, Vec3& u, Vec3& v)
{
    const Vec3 helper = std::abs(w.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = Unit(Cross(helper, w));
    v = Cross(w, u);
}

TDetectorBody BodyOfBlock(int block)
{
    switch (block) {
    case orvella::BlockCoaxialCrystal:
    case orvella::BlockScintillator: return TDetectorBody::Crystal;
    case orvella::BlockCollimatorType1:
    case orvella::BlockCollimatorType2:
    case orvella::BlockFilterType2: return TDetectorBody::Collimator;
    default: return TDetectorBody::Housing;
    }
}

// An open interval of shifts.
struct TInterval
{
    double Low, High;
};

} // namespace

TClearanceCheck::TClearanceCheck(const orvella::GeometrySettings& detector, TObjectBodies object)
    : FDetector(orvella::DetectorGeometry::Layout(detector))
    , FObject(std::move(object))
    , FObjectCells(orvella::ContainerGeometry::Layout(FObject.Cells))
{
    for (const int block : FDetector.Blocks) {
        FBodyOfCell.push_back(BodyOfBlock(block));
        FDetectorSolid.push_back(block != orvella::BlockEnvironment);
    }
    // The assembly's extent: its planes along the axis and its cylinders across it (a cone lies
    // between them).
    bool first = true;
    for (int i = 0; i < FDetector.Cells.SurfaceCount(); ++i) {
        const transport::surface& s = FDetector.Cells.Surface(i);
        if (s.Kind == transport::PlaneZ && std::isfinite(s.D)) {
            FZMin = first ? s.D : std::min(FZMin, s.D);
            FZMax = first ? s.D : std::max(FZMax, s.D);
            first = false;
        } else if (s.Kind == transport::CylinderZ && s.R > 0 && std::isfinite(s.R)) {
            FRadius = std::max(FRadius, s.R);
            FRims.push_back(s.R);
        }
    }
    // The object's bounding box.
    bool any = false;
    for (const orvella::ObjectCellData& c : FObject.Cells) {
        Vec3 half{0, 0, 0};
        switch (c.Shape) {
        case orvella::ShapeCylinder: half = {c.Size2, c.Size2, c.Size1 / 2}; break;
        case orvella::ShapeSphere: half = {c.Size1, c.Size1, c.Size1}; break;
        case orvella::ShapeBox: half = {c.Size2 / 2, c.Size3 / 2, c.Size1 / 2}; break;
        default: break;
        }
        const Vec3 low = c.Position - half, high = c.Position + half;
        FObjectLow = any ? Vec3{std::min(FObjectLow.x, low.x), std::min(FObjectLow.y, low.y), std::min(FObjectLow.z, low.z)} : low;
        FObjectHigh = any ? Vec3{std::max(FObjectHigh.x, high.x), std::max(FObjectHigh.y, high.y), std::max(FObjectHigh.z, high.z)}
                          : high;
        any = true;
    }
}

bool TClearanceCheck::Solid(int cell) const
{
    return cell >= 0 && cell < static_cast<int>(FObject.Solid.size()) && FObject.Solid[static_cast<std::size_t>(cell)];
}

bool TClearanceCheck::ObjectWithin(const Vec3& centre, double radius) const
{
    // The distance from the sphere's centre to the box.
    const auto outside = [](double v, double low, double high) { return v < low ? low - v : v > high ? v - high : 0.0; };
    const Vec3 d{outside(centre.x, FObjectLow.x, FObjectHigh.x), outside(centre.y, FObjectLow.y, FObjectHigh.y),
                 outside(centre.z, FObjectLow.z, FObjectHigh.z)};
    return Length(d) < radius;
}

void TClearanceCheck::Walk(const transport::CellGeometry& geometry, Vec3 p, const Vec3& d, double length,
                           std::vector<TSegment>& segments)
{
    segments.clear();
    double t = 0;
    for (int crossings = 0; t < length && crossings < MaxCrossings; ++crossings) {
        const int cell = geometry.Locate(p);
        if (cell >= geometry.CellCount()) {
            // On no cell's side (a seam between surfaces): a little further on.
            t += Touching / 10;
            p = p + (Touching / 10) * d;
            continue;
        }
        int crossed = -1;
        const double s = geometry.DistanceToBoundary(cell, p, d, crossed);
        const double to = s >= transport::NoCrossing ? length : std::min(length, t + s);
        if (!segments.empty() && segments.back().Cell == cell && segments.back().To >= t - Touching)
            segments.back().To = to;
        else
            segments.push_back({t, to, cell});
        if (s >= transport::NoCrossing)
            break;
        p = p + s * d;
        t += s;
    }
}

void TClearanceCheck::Stretches(std::vector<TSegment>& segments)
{
    std::vector<TSegment> joined;
    for (const TSegment& s : segments)
        if (!joined.empty() && s.From <= joined.back().To + Touching)
            joined.back().To = std::max(joined.back().To, s.To);
        else
            joined.push_back(s);
    segments = std::move(joined);
}

TClearance TClearanceCheck::Check(const TDetectorPose& pose, const Vec3& moveDirection) const
{
    TClearance result;
    if (!HasBody() || FObject.Cells.empty())
        return result;
    const Vec3 w = Unit(pose.Axis);
    const Vec3 move = Unit(moveDirection);
    Vec3 u, v;
    Across(w, u, v);
    const double centre = FDetector.Crystal.Centre;
    // A point of the object's frame in the assembly's frame (z from the cap's back along the axis).
    const auto toDetector = [&](const Vec3& p) {
        const Vec3 r = p - pose.Crystal;
        return Vec3{Dot(r, u), Dot(r, v), Dot(r, w) + centre};
    };
    const auto directionToDetector = [&](const Vec3& d) { return Vec3{Dot(d, u), Dot(d, v), Dot(d, w)}; };

    // Far enough apart, nothing can meet.
    const double halfLength = (FZMax - FZMin) / 2;
    const Vec3 middle = pose.Crystal + ((FZMin + FZMax) / 2 - centre) * w;
    const double reach = std::hypot(FRadius, halfLength);
    if (!ObjectWithin(middle, reach + Touching))
        return result;

    // Lines parallel to the move across the detector's outline seen along the move.
    Vec3 e1, e2;
    Across(move, e1, e2);
    const double sine = Length(Cross(w, move));
    const double outline = FRadius + sine * (std::max(std::abs(FZMax - centre), std::abs(FZMin - centre)));
    std::vector<std::pair<double, double>> across; // (a, b): the line through middle + a e1 + b e2
    across.emplace_back(0.0, 0.0);
    const auto ring = [&](double radius, double spacing) {
        const int n = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi * radius / spacing)));
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * std::numbers::pi * k / n;
            across.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
        }
    };
    const double spacing = std::max(LineSpacing, outline / RingsAcross);
    for (double r = spacing; r < outline + spacing / 2; r += spacing)
        ring(std::min(r, outline), spacing);
    // Just inside each body's rim, where it meets what stands beside it.
    if (sine < 1e-9)
        for (const double rim : FRims)
            ring(rim * (1 - 1e-7), spacing / 2);
    // Through each point of the object.
    for (const orvella::ObjectCellData& c : FObject.Cells)
        if (c.Shape == orvella::ShapePoint) {
            const Vec3 r = c.Position - middle;
            across.emplace_back(Dot(r, e1), Dot(r, e2));
        }

    // Each line from before the object and the detector to beyond both.
    const double objectReach = Length(FObjectHigh - FObjectLow) / 2;
    const Vec3 objectMiddle = 0.5 * (FObjectLow + FObjectHigh);
    const double before = std::abs(Dot(middle - objectMiddle, move)) + objectReach + reach + 1;
    const double length = 2 * before;
    std::vector<TSegment> object, detector;
    std::vector<TInterval> forbidden;
    for (const auto& [a, b] : across) {
        const Vec3 start = middle + a * e1 + b * e2 - before * move;
        Walk(FObjectCells, start, move, length, object);
        object.erase(std::remove_if(object.begin(), object.end(), [&](const TSegment& s) { return !Solid(s.Cell); }),
                     object.end());
        // A point of the object is a body of no length on its own line.
        for (std::size_t k = 0; k < FObject.Cells.size(); ++k) {
            const orvella::ObjectCellData& c = FObject.Cells[k];
            if (c.Shape != orvella::ShapePoint || !FObject.Solid[k])
                continue;
            const Vec3 r = c.Position - start;
            if (Length(r - Dot(r, move) * move) < 1e-9)
                object.push_back({Dot(r, move), Dot(r, move), static_cast<int>(k)});
        }
        if (object.empty())
            continue;
        Walk(FDetector.Cells, toDetector(start), directionToDetector(move), length, detector);
        detector.erase(std::remove_if(detector.begin(), detector.end(),
                                      [&](const TSegment& d) {
                                          return d.Cell < 0 || d.Cell >= static_cast<int>(FDetectorSolid.size()) ||
                                                 !FDetectorSolid[static_cast<std::size_t>(d.Cell)];
                                      }),
                       detector.end());
        std::sort(object.begin(), object.end(), [](const TSegment& x, const TSegment& y) { return x.From < y.From; });
        // The shifts at which something would meet: solid cells that follow each other make one
        // stretch (a seam between two of them is no room to stand in). Shifted by s the detector's
        // stretch [From + s, To + s] overlaps the object's by more than touching for s in
        // (o.From - d.To, o.To - d.From), less touching at each end.
        std::vector<TSegment> detectorStretches = detector, objectStretches = object;
        Stretches(detectorStretches);
        Stretches(objectStretches);
        bool meetsHere = false;
        for (const TSegment& d : detectorStretches)
            for (const TSegment& o : objectStretches) {
                const double low = o.From - d.To + Touching, high = o.To - d.From - Touching;
                if (!(low < high))
                    continue;
                forbidden.push_back({low, high});
                meetsHere = meetsHere || (low < 0 && 0 < high);
            }
        if (!meetsHere)
            continue;
        // What meets on this line, body by body and cell by cell (cells that touch at a seam in the
        // overlap count too).
        for (const TSegment& d : detector)
            for (const TSegment& o : object) {
                if (!(o.From - d.To <= 0 && 0 <= o.To - d.From))
                    continue;
                const double depth = std::max(0.0, std::min(d.To, o.To) - std::max(d.From, o.From));
                const TDetectorBody body = FBodyOfCell[static_cast<std::size_t>(d.Cell)];
                auto same = std::find_if(result.Meetings.begin(), result.Meetings.end(),
                                         [&](const TMeeting& m) { return m.Body == body && m.Cell == o.Cell; });
                if (same == result.Meetings.end())
                    result.Meetings.push_back({body, o.Cell, depth});
                else
                    same->Depth = std::max(same->Depth, depth);
            }
    }
    if (result.Meetings.empty())
        return result;
    std::sort(result.Meetings.begin(), result.Meetings.end(), [](const TMeeting& x, const TMeeting& y) {
        return x.Body != y.Body ? x.Body < y.Body : x.Cell < y.Cell;
    });
    // The shifts at which something meets, merged: the stretch around 0 ends at the nearest clear ones.
    std::sort(forbidden.begin(), forbidden.end(), [](const TInterval& x, const TInterval& y) { return x.Low < y.Low; });
    std::vector<TInterval> merged;
    for (const TInterval& i : forbidden)
        if (!merged.empty() && i.Low < merged.back().High)
            merged.back().High = std::max(merged.back().High, i.High);
        else
            merged.push_back(i);
    for (const TInterval& i : merged)
        if (i.Low < 0 && 0 < i.High)
            result.NearestShift = -i.Low <= i.High ? i.Low : i.High;
    return result;
}

} // namespace clearance
