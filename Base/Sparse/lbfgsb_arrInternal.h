#pragma once
// Per-problem state and the numerical steps of the lockstep L-BFGS-B minimiser. Every array is
// indexed from 1 (slot 0 unused), following the published algorithm routine for routine, so that
// each step can be checked against it line by line.

#include <vector>

namespace lbfgsb_detail {

// The machine precision of the Cauchy search and of the curvature test of an update.
inline constexpr double kEps = 5e-16;

// A dense matrix addressed A(i, j) with i in 1..rows and j in 1..cols.
class TLbMatrix {
public:
    void Resize(int rows, int cols)
    {
        fCols = cols;
        fA.assign(static_cast<std::size_t>(rows + 1) * static_cast<std::size_t>(cols + 1), 0.0);
    }
    double& operator()(int i, int j) { return fA[Index(i, j)]; }
    double operator()(int i, int j) const { return fA[Index(i, j)]; }

private:
    std::size_t Index(int i, int j) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(fCols + 1) +
               static_cast<std::size_t>(j);
    }
    int fCols = 0;
    std::vector<double> fA;
};

using TVec = std::vector<double>;
using TIVec = std::vector<int>;

// Saved state of the inner line search between two evaluations.
struct TLineSearch {
    enum Task : int { Start = 0, Evaluate = 1, Error = 2, Warning = 3, Convergence = 4 };
    int task = Start;
    bool brackt = false;
    int stage = 1;
    double ginit = 0, gtest = 0, gx = 0, gy = 0, finit = 0, fx = 0, fy = 0, stx = 0, sty = 0;
    double stmin = 0, stmax = 0, width = 0, width1 = 0;
};

// Task of the outer line search.
enum TLineTask : int { ltStart = 0, ltTrial = 1, ltNewX = 5 };

struct TLbProblem {
    int n = 0, m = 0;
    const double* l = nullptr; // bounds and kinds of the caller, indexed from 1
    const double* u = nullptr;
    const int* nbd = nullptr;
    double* x = nullptr; // the caller's point, indexed from 1

    TLbMatrix ws, wy, sy, ss, wt, wn, wn1, scratch;
    TVec g, z, r, d, t, xprev;
    TVec xbest, gbest; // the lowest evaluated point of the current line search, with its gradient
    TIVec index, iwhere, indx2;
    TVec p, c, wbp, v, wv, sol; // 2m-vectors of the Cauchy search and the subspace step

    double f = 0, fold = 0, gd = 0, gdold = 0, stp = 0, stpmx = 0, dnorm = 0, dtd = 0;
    double theta = 1, sbgnrm = 0, fbest = 0, stpbest = 0;
    int col = 0, head = 1, itail = 0, iupdat = 0, iter = 0, ifun = 0, iback = 0;
    int nfree = 0, nenter = 0, ileave = 0;
    bool cnstnd = false, updatd = false, wrk = false;
    int task = ltStart;
    TLineSearch ls;

    void Allocate(int N, int M);
};

// LINPACK: A = R'R in the upper triangle of the n x n block of A starting after row and column
// off. Returns 0, or the index of the first pivot that is not positive.
int Dpofa(TLbMatrix& A, int off, int n);
// LINPACK triangular solve of the n x n block of T starting after row and column off, b[1..n] in
// place. Job 00: T x = b, T lower; 01: T x = b, T upper; 10: T' x = b, T lower; 11: T' x = b,
// T upper. Returns 0, or the index of the first zero on the diagonal.
int Dtrsl(const TLbMatrix& T, int off, int n, double* b, int job);

double ProjectedGradientNorm(const TLbProblem& P);
void ProjectStart(TLbProblem& P);
int Bmv(const TLbProblem& P, const double* v, double* p);
int Cauchy(TLbProblem& P);
void Freev(TLbProblem& P);
int Formk(TLbProblem& P);
int Cmprlb(TLbProblem& P);
int Subsm(TLbProblem& P);
void Matupd(TLbProblem& P, double rr, double dr);
int Formt(TLbProblem& P);
// Starts (task ltStart) or continues the line search. Returns -4 when d is not a descent
// direction at the start, else 0 with P.task ltTrial (x holds a new trial point) or ltNewX.
int Lnsrlb(TLbProblem& P);

} // namespace lbfgsb_detail
