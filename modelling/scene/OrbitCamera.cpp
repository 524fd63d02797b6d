/*
 * Holds the camera as two points and works out distance and angles from them when asked. The
 * setters keep the points apart, because MoveAroundTarget divides by their distance.
 */
#include "OrbitCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scene {

TOrbitCamera::TOrbitCamera() = default;

double TOrbitCamera::Distance() const
{
    return std::sqrt((FPosition.X - FTarget.X) * (FPosition.X - FTarget.X) +
                     (FPosition.Y - FTarget.Y) * (FPosition.Y - FTarget.Y) +
                     (FPosition.Z - FTarget.Z) * (FPosition.Z - FTarget.Z));
}

void TOrbitCamera::SetPosition(const TVec3& position)
{
    FPosition = position;
    if (Distance() == 0)
        FPosition.Z += 1;
}

void TOrbitCamera::SetTarget(const TVec3& target)
{
    FTarget = target;
    // It is the camera that gives way; the target stays where the caller put it.
    if (Distance() == 0)
        FPosition.Z += 1;
}

void TOrbitCamera::MoveAroundTarget(double pitchDegrees, double turnDegrees)
{
    if (!std::isfinite(pitchDegrees) || !std::isfinite(turnDegrees))
        return;
    const double k = std::numbers::pi / 180;
    const double dx = FPosition.X - FTarget.X, dy = FPosition.Y - FTarget.Y, dz = FPosition.Z - FTarget.Z;
    const double r = Distance();
    double azimuth = std::atan2(dy, dx) + turnDegrees * k;
    // Rounding can bring dz / r slightly past 1, where asin gives NaN; the clamp prevents that.
    double elevation = std::asin(std::clamp(dz / r, -1.0, 1.0)) + pitchDegrees * k;
    // Straight above or below, the line of sight would be parallel to Up() and the azimuth lost.
    const double limit = (90 - 1) * k;
    elevation = std::clamp(elevation, -limit, limit);
    FPosition = {FTarget.X + r * std::cos(elevation) * std::cos(azimuth),
                 FTarget.Y + r * std::cos(elevation) * std::sin(azimuth), FTarget.Z + r * std::sin(elevation)};
}

void TOrbitCamera::AdjustDistance(double factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    FPosition = {FTarget.X + (FPosition.X - FTarget.X) * factor, FTarget.Y + (FPosition.Y - FTarget.Y) * factor,
                 FTarget.Z + (FPosition.Z - FTarget.Z) * factor};
}

} // namespace scene
