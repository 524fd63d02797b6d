#pragma once
// The run rule of a physical-spectrum calculation: histories are run in cycles of 20000, in calls
// of 1000, until at least the least number of histories has run and either both required
// precisions are met or the greatest number has been reached; a termination requested by the user
// is honoured after the call in progress, and the result is recomputed from the histories done.

#include <QString>

#include <functional>

// Histories of a cycle and of one library call.
constexpr int CycleHistories = 20000;
constexpr int BatchHistories = 1000;

struct TRunLimits
{
    long long MinHistories = 0;
    long long MaxHistories = 0;
    double UncollidedPrecision = 0; // required relative errors, %
    double CollidedPrecision = 0;
};

// Relative errors (%) of the result after a call with finish set.
struct TPrecisions
{
    double UncollidedError = 0;
    double CollidedError = 0;
};

// An error of exactly 0 means nothing has been tallied yet: the precision is not met.
bool PrecisionMet(double error, double required);

enum class TRunEnd
{
    Completed,
    Terminated
};

struct TRunOutcome
{
    TRunEnd End = TRunEnd::Completed;
    long long Total = 0; // histories run
};

// calculate(histories, finish) runs histories more and, with finish, computes the result and
// returns its precisions. cycleDone(total) follows every cycle (also the cut-short one).
TRunOutcome RunCycles(const TRunLimits& limits, const std::function<TPrecisions(int, bool)>& calculate,
                      const std::function<bool()>& stopRequested,
                      const std::function<void(long long total)>& cycleDone);

// "hh:mm:ss" of a duration in milliseconds.
QString ElapsedText(long long milliseconds);
