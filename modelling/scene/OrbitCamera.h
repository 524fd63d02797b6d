#pragma once
// A camera that looks at a target and moves on a sphere around it, as the three-dimensional views
// let the user move it with the mouse: turn about the vertical (z) through the target, pitch
// towards or away from the vertical, and zoom by scaling the distance. Plain maths, no graphics.

#include "SceneDescription.h"

namespace scene {

class TOrbitCamera
{
public:
    TOrbitCamera();

    const TVec3& Position() const { return FPosition; }
    const TVec3& Target() const { return FTarget; }
    // The camera's up direction is the world's z.
    static TVec3 Up() { return {0, 0, 1}; }
    double Distance() const;

    // Places the camera; a position on the target moves it 1 cm above.
    void SetPosition(const TVec3& position);
    void SetTarget(const TVec3& target);
    // Moves around the target: pitch turns towards the vertical (positive: the camera rises),
    // turn about the vertical (positive: counter-clockwise seen from above), both in degrees. The
    // camera stops 1 degree short of straight above or below the target.
    void MoveAroundTarget(double pitchDegrees, double turnDegrees);
    // Multiplies the distance to the target by factor (> 0; other values are ignored).
    void AdjustDistance(double factor);

private:
    TVec3 FPosition{500, 500, 500};
    TVec3 FTarget{0, 0, 0};
};

} // namespace scene
