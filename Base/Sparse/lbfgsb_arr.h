#pragma once
// Bound-constrained limited-memory quasi-Newton minimisation (L-BFGS-B: Byrd, Lu, Nocedal and Zhu,
// SIAM J. Sci. Comput. 16 (1995) 1190; line search of Moré and Thuente, ACM TOMS 20 (1994) 286)
// for several problems in lockstep. Each evaluation cycle asks the caller once for the values and
// gradients of every problem still running, then advances each running problem by one step of its
// own iteration, so a model shared by all problems is evaluated once per cycle.
//
// Vectors are indexed from 1 as in the published algorithm: slot 0 of x, l, u, nbd and of every
// gradient exists and is left alone.

#include "NumericTypes.h"

#include <functional>

// Bound kind of one variable.
enum TLbfgsbBound : int {
    lbbFree = 0,  // no bound
    lbbLower = 1, // lower bound only
    lbbBoth = 2,  // lower and upper bound
    lbbUpper = 3, // upper bound only
};

// Final status of one problem.
enum TLbfgsbStatus : int {
    lbsInvalid = -1,          // the input of this problem (or a shared setting) is invalid
    lbsNumericalFailure = -3, // not a descent direction, a singular triangle or a pivot <= 0
    lbsReduction = 1,         // relative reduction of f within its tolerance
    lbsStep = 2,              // step within its tolerance
    lbsProjectedGradient = 4, // projected-gradient norm within its tolerance
    lbsIterationLimit = 5,    // more iterations than the limit
};

// Asks for the objective values and gradients of the problems whose Active flag is set: for each
// such k, F[k] = f(X[k]) and G[k][1..n] = its gradient. Entries of other problems are not read.
using TGroupsEvaluator = std::function<void(const std::vector<TReal1DArray>& X,
                                            const std::vector<bool>& Active, TReal1DArray& F,
                                            std::vector<TReal1DArray>& G)>;

// Minimises every problem k (start X[k][1..n], memory M[k], bound kinds Nbd[k], bounds L[k], U[k])
// and leaves the final points in X. PgTol: projected-gradient tolerance; RedTol: relative reduction
// tolerance; StepTol: step tolerance; IterLimit: iteration limit, 0 for none. Status[k] gets the
// problem's TLbfgsbStatus; Iterations[k] the iterations of every problem that got past its start
// (left as given otherwise). Status and Iterations are enlarged to X.size() when shorter.
void LbfgsbMinimizeGroups(std::vector<TReal1DArray>& X, const TInteger1DArray& M,
                          const TGroupsEvaluator& Evaluate, double PgTol, double RedTol,
                          double StepTol, int IterLimit, const TInteger2DArray& Nbd,
                          const TReal2DArray& L, const TReal2DArray& U, TInteger1DArray& Status,
                          TInteger1DArray& Iterations);
