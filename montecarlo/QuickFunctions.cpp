/*
 * Fills the tables behind the in-line Exp and Log once at start-up.
 */
#include "QuickFunctions.h"

namespace transport::quick {

namespace {

FunctionTables MakeTables()
{
    FunctionTables t;
    for (int j = 0; j < FunctionTables::Points; ++j) {
        t.Power[j] = std::exp2(static_cast<double>(j) / FunctionTables::Points);
        t.Inverse[j] = 1.0 / (1.0 + (j + 0.5) / FunctionTables::Points);
        // Taken from the stored, rounded inverse, so that inverse's rounding cancels in Log.
        t.LogInverse[j] = -std::log(t.Inverse[j]);
    }
    return t;
}

} // namespace

const FunctionTables Tables = MakeTables();

} // namespace transport::quick
