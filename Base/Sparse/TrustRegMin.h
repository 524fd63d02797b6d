#pragma once
// Trust-region minimiser for many independent problems driven in lock-step: every problem proposes
// a trial point, one callback evaluates all active problems together, and each problem then
// advances by itself. Each problem follows the unconstrained minimisation package UNCMIN (Dennis and
// Schnabel, Numerical Methods for Unconstrained Optimization and Nonlinear Equations, appendix A),
// method 2: a double-dogleg trust-region step on a model Hessian held as its Cholesky factor,
// updated by the factored BFGS secant update, with an analytic gradient. Beyond that method: simple
// bounds on the first step only, the radius rule after a very good step, and the options below.
//
// Vectors are indexed from 1 (element 0 present and unused); the factor is an (n+1) x (n+1) array
// whose lower triangle holds L.

#include "NumericTypes.h"

#include <functional>

// Termination codes (itrmcd).
enum : int
{
    trmNone = 0,            // not stopped by a test (also a problem refused by the option check, or one
                            // whose first step left the bounds three times: it keeps its start point)
    trmGradient = 1,        // relative gradient <= gradtl
    trmStep = 2,            // relative step <= steptl
    trmNoLowerPoint = 3,    // the last step found no lower point (or could not be evaluated): the
                            // result is the last accepted point
    trmIterationLimit = 4,  // itncnt >= itnlim
    trmMaxSteps = 5,        // five consecutive steps of maximum length
    trmEvaluationFailed = 6 // the start point itself could not be evaluated (value not finite)
};

// Step status (iretcd).
enum : int
{
    stpNone = -1, // before the first step
    stpAccepted = 0,
    stpTooSmall = 1, // no acceptable step
    stpReduced = 2,  // step rejected, radius reduced
    stpNewNewton = 4 // a new Newton step was computed
};

struct TDogState
{
    int n = 0;
    TReal1DArray typsiz; // typical size of each parameter
    TReal1DArray sx;     // scaling, 1 / typsiz
    double fscale = 1;   // typical size of the function
    double stepmx = 0;   // maximum scaled step length
    double steptl = 0;   // relative step tolerance
    double gradtl = 0;   // relative gradient tolerance
    int itnlim = 0;
    int ndigit = -1; // good decimal digits of the function
    double epsm = kMachinePrecision;
    double rnf = 0;    // relative noise of the function
    double analtl = 0; // gradient-check tolerance (kept, not used)
    int iexp = 1;      // expensive function: secant updates
    int iagflg = 1;    // analytic gradient
    int iahflg = 0;    // analytic Hessian
    int method = 2;    // the step is always the double dogleg
    int iprint = 1, lounit = 6;
    TReal1DArray x, g; // current point and its gradient
    double f = 0;
    TReal2DArray A;          // Cholesky factor L of the model Hessian (lower triangle)
    TReal1DArray xpls, gpls; // trial point and its gradient
    double fpls = 0;
    double dlt = -1;   // trust radius; -1 until the first dogleg sets it
    double rnwtln = 0; // scaled length of the Newton step
    double cln = 0;    // scaled length of the Cauchy step
    double eta = 0;    // double-dogleg parameter
    TReal1DArray sc;   // current step
    TReal1DArray p;    // Newton step
    TReal1DArray ssd;  // scaled steepest-descent (Cauchy) step
    TReal1DArray v;    // scaled dogleg direction
    int iretcd = stpNone;
    bool nwtake = false;
    bool mxtake = false;
    bool noupdt = false;
    bool fstdog = false;
    int itncnt = 0;
    int icscmx = 0;
    int restarts = 0; // model Hessians dropped after a step-test stop far from a stationary point
    TReal1DArray wrk0, wrk1, wrk2, wrk3;
    int ownIdx = 0;
    int msg = 0; // negative after an option error
    int itrmcd = trmNone;
    bool flFinish = false;
    TReal1DArray lowB, upB; // bounds, examined on the first step only
};

using TDogStates = std::vector<TDogState>;

// Options of every problem; the defaults are those of the zone-fit engine.
struct TTrustRegOptions
{
    double gradtl = 1e-6; // relative gradient tolerance
    double steptl = 1e-3; // relative step tolerance
    double stepmx = 1.0;  // maximum scaled step length
    int itnlim = 25;      // iteration limit
};

// Evaluates, in one joint computation, the function of every problem whose Active flag is set at its
// point Xs[problem] (1-based), into Values[problem]. A value that cannot be computed is reported as
// +infinity (or NaN): the step is then rejected and the radius shrinks.
using TValueFn = std::function<void(const std::vector<TReal1DArray>& Xs, const std::vector<bool>& Active,
                                    TReal1DArray& Values)>;
// Writes the gradient (G[1..n]) of problem Index at the point of its latest evaluation.
using TGradFn = std::function<void(int n, TReal1DArray& G, int Index)>;

// Xs: per problem its start point (n + 1 values, element 0 unused); on return the final points.
// TypSizes, LowBounds, UpBounds: per problem n values, value i - 1 for parameter i.
// IterCounts and TermCodes receive itncnt and itrmcd of every problem.
void TrustRegMinimize(std::vector<TReal1DArray>& Xs, const TReal2DArray& TypSizes,
                      const TReal2DArray& LowBounds, const TReal2DArray& UpBounds, const TValueFn& ValueFn,
                      const TGradFn& GradFn, TInteger1DArray& IterCounts, TInteger1DArray& TermCodes,
                      const TTrustRegOptions& Options = TTrustRegOptions());

// The routines of the method, on 1-based vectors (exposed for their tests).
namespace trust_region {
double MachineEpsilon();
double DotProduct(int n, const TReal1DArray& x, const TReal1DArray& y);
double VectorNorm2(int n, const TReal1DArray& x);
void LowerTransposedTimes(int n, const TReal2DArray& A, const TReal1DArray& x, TReal1DArray& y); // y := L^T x
void LowerTimes(int n, const TReal2DArray& A, const TReal1DArray& x, TReal1DArray& y);           // y := L x
void SwapRowPair(int n, TReal2DArray& A, int i);
void RotateRowPair(int n, TReal2DArray& A, int i, double a, double b);
void QRUpdate(int n, TReal2DArray& A, TReal1DArray& u, const TReal1DArray& v); // factor of R + u v^T
void ForwardSolve(int n, const TReal2DArray& A, const TReal1DArray& b, TReal1DArray& y); // L y = b
void BackSolve(int n, const TReal2DArray& A, const TReal1DArray& y, TReal1DArray& x);    // L^T x = y
void CholeskyFactorSolve(int n, const TReal2DArray& A, const TReal1DArray& b, TReal1DArray& x);
void SecantUpdateFactor(TDogState& s);
void DoubleDoglegStep(TDogState& s);
} // namespace trust_region
