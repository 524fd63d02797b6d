/*
 * Drives a calculation through callbacks in whole cycles, keeping the running total and deciding
 * after a cycle whether to end, and formats elapsed times.
 */
#include "LumenarRun.h"

bool PrecisionMet(double error, double required)
{
    return error != 0 && error < required;
}

TRunOutcome RunCycles(const TRunLimits& limits, const std::function<TPrecisions(int, bool)>& calculate,
                      const std::function<bool()>& stopRequested,
                      const std::function<void(long long total)>& cycleDone)
{
    TRunOutcome outcome;
    for (;;) {
        TPrecisions precisions;
        int done = CycleHistories;
        bool stopped = false;
        for (int i = BatchHistories; i <= CycleHistories; i += BatchHistories) {
            precisions = calculate(BatchHistories, i == CycleHistories);
            if (stopRequested()) {
                // A call with 0 histories adds nothing but computes the result; a stop seen after
                // the third call gives done = 3000.
                precisions = calculate(0, true);
                done = i;
                stopped = true;
                break;
            }
        }
        outcome.Total += done;
        cycleDone(outcome.Total);
        if (stopped) {
            outcome.End = TRunEnd::Terminated;
            return outcome;
        }
        const bool precise = PrecisionMet(precisions.UncollidedError, limits.UncollidedPrecision) &&
                             PrecisionMet(precisions.CollidedError, limits.CollidedPrecision);
        // The limits are tested at cycle ends, so with a greatest number of 30000 a run that stays
        // imprecise ends at 40000.
        if (outcome.Total >= limits.MinHistories && (precise || outcome.Total >= limits.MaxHistories)) {
            outcome.End = TRunEnd::Completed;
            return outcome;
        }
    }
}

QString ElapsedText(long long milliseconds)
{
    const long long seconds = milliseconds / 1000;
    // Hours do not wrap at 24: 90061000 ms gives 25:01:01.
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}
