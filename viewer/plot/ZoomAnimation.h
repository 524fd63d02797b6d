#pragma once
// The schedule of an animated zoom: from a start range to a target range over a duration, each
// step placed by the time the steps so far have taken, so that a slow render gives fewer, larger
// steps within the same duration. The view drives it from a timer on its own thread.

#include "SpectrumViewTypes.h"

class TZoomAnimation
{
public:
    // StartOffset: the last render time (ms), so that the first frame accounts for one render.
    TZoomAnimation(const TViewRange& Start, const TViewRange& Target, int DurationMs, double StartOffsetMs)
        : FStart(Start), FTarget(Target), FDuration(DurationMs), FT(StartOffsetMs)
    {
    }

    // The range of the next frame; Last becomes true for the frame that reaches the target.
    TViewRange NextFrame(bool& Last)
    {
        Last = FT >= FDuration;
        if (Last)
            FT = FDuration;
        const double f = FDuration > 0 ? FT / FDuration : 1.0;
        TViewRange r;
        r.XMin = FStart.XMin + (FTarget.XMin - FStart.XMin) * f;
        r.YMax = FStart.YMax + (FTarget.YMax - FStart.YMax) * f;
        r.XMax = FStart.XMax + (FTarget.XMax - FStart.XMax) * f;
        r.YMin = FStart.YMin + (FTarget.YMin - FStart.YMin) * f;
        FFinished = Last;
        return r;
    }
    // After a frame: the milliseconds it took (painting included).
    void Advance(double StepMs) { FT += StepMs; }
    bool Finished() const { return FFinished; }
    const TViewRange& Target() const { return FTarget; }

private:
    TViewRange FStart;
    TViewRange FTarget;
    double FDuration;
    double FT;
    bool FFinished = false;
};
