// The lockstep bound-constrained minimiser against ALGLIB's own bound-constrained minimiser (minbc)
// on the same problems and tolerance: evaluations of the objective and time per solve, side by side
// (counters "evals" and "f"). One lockstep call solves the problem alone, as ALGLIB does.

#include "lbfgsb_arr.h"

#include <benchmark/benchmark.h>
#include <libalglib/optimization.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The three vectors must each hold n values, as both solvers copy them by that count. fg returns
// the objective and overwrites all n entries of g, so callers need not clear it.
struct Problem {
    const char* name;
    int n;
    std::function<double(const double* x, double* g)> fg; // x, g indexed from 0
    std::vector<double> x0, lower, upper;
};

Problem Quadratic(int n)
{
    // Weighted squares around a centre half of whose coordinates lie outside the box.
    Problem p{"quadratic", n, {}, {}, {}, {}};
    // Odd coordinates have centres at 3 or -3, outside the box [-1, 1], so their solution lies on
    // a bound: c[1] = 3 gives x[1] = 1, and c[3] = -3 gives x[3] = -1. Even ones have 0.5 or -0.5
    // and stay free.
    std::vector<double> c(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        c[static_cast<std::size_t>(i)] = (i % 2 ? 3.0 : 0.5) * (i % 3 ? 1 : -1);
        w[static_cast<std::size_t>(i)] = 1.0 + i;
    }
    // Captured by value because the function outlives the local vectors.
    p.fg = [c, w, n](const double* x, double* g) {
        double f = 0;
        for (int i = 0; i < n; ++i) {
            const double d = x[i] - c[static_cast<std::size_t>(i)];
            f += w[static_cast<std::size_t>(i)] * d * d;
            g[i] = 2 * w[static_cast<std::size_t>(i)] * d;
        }
        return f;
    };
    p.x0.assign(static_cast<std::size_t>(n), 0.1);
    p.lower.assign(static_cast<std::size_t>(n), -1.0);
    p.upper.assign(static_cast<std::size_t>(n), 1.0);
    return p;
}

// Chained Rosenbrock function whose free minimum is at all ones. A firstUpper below 1 cuts that
// point off: with n = 2 and 0.5 the solution is x = (0.5, 0.25) with f = 0.25, on the bound.
Problem Rosenbrock(int n, double firstUpper)
{
    Problem p{firstUpper < 2 ? "rosenbrock-bound" : "rosenbrock", n, {}, {}, {}, {}};
    p.fg = [n](const double* x, double* g) {
        double f = 0;
        // Cleared first because the loop below accumulates: an inner coordinate gets a share from
        // two neighbouring terms.
        for (int i = 0; i < n; ++i)
            g[i] = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
            f += 100 * a * a + b * b;
            g[i] += -400 * x[i] * a - 2 * b;
            g[i + 1] += 200 * a;
        }
        return f;
    };
    for (int i = 0; i < n; ++i)
        p.x0.push_back(i % 2 ? 1.0 : -1.2);
    p.lower.assign(static_cast<std::size_t>(n), -2.0);
    p.upper.assign(static_cast<std::size_t>(n), 2.0);
    // Must follow the assign, which sets every upper bound to 2.
    p.upper[0] = firstUpper;
    return p;
}

const std::vector<Problem>& Problems()
{
    // The order fixes the meaning of the benchmark argument: 0, 1 and 2 index this list.
    static const std::vector<Problem> problems{Quadratic(20), Rosenbrock(10, 2.0),
                                               Rosenbrock(2, 0.5)};
    return problems;
}

constexpr double kGradientTolerance = 1e-6;

void Ours(benchmark::State& state)
{
    const Problem& p = Problems()[static_cast<std::size_t>(state.range(0))];
    long evals = 0;
    double f = 0;
    for (auto _ : state) {
        // Rebuilt on every pass, since the minimiser leaves its result in X and the next solve
        // must start from x0 again. Coordinates start at index 1, hence n + 1 elements.
        std::vector<TReal1DArray> X{TReal1DArray(static_cast<std::size_t>(p.n + 1))};
        std::copy(p.x0.begin(), p.x0.end(), X[0].begin() + 1);
        // Each row begins with one filler element, so that appending n bounds puts coordinate i at
        // index i + 1, in step with X.
        TReal2DArray L{TReal1DArray(1)}, U{TReal1DArray(1)};
        L[0].insert(L[0].end(), p.lower.begin(), p.lower.end());
        U[0].insert(U[0].end(), p.upper.begin(), p.upper.end());
        TInteger2DArray nbd{TInteger1DArray(static_cast<std::size_t>(p.n + 1), lbbBoth)};
        TInteger1DArray status(1), iterations(1);
        // Reset per solve, so the counter shows the evaluations of the last solve and not a sum
        // over passes.
        evals = 0;
        LbfgsbMinimizeGroups(
            X, {std::min(p.n, 4)},
            [&](const std::vector<TReal1DArray>& x, const std::vector<bool>&, TReal1DArray& F,
                std::vector<TReal1DArray>& G) {
                ++evals;
                F[0] = p.fg(x[0].data() + 1, G[0].data() + 1);
            },
            kGradientTolerance, 0.0, 0.0, 0, nbd, L, U, status, iterations);
        // Evaluated directly through p.fg, so this extra call is not counted in evals. The
        // gradient goes to a temporary that lives until the end of the statement.
        f = p.fg(X[0].data() + 1, std::vector<double>(static_cast<std::size_t>(p.n)).data());
    }
    state.SetLabel(p.name);
    state.counters["evals"] = static_cast<double>(evals);
    state.counters["f"] = f;
}

void Alglib(benchmark::State& state)
{
    const Problem& p = Problems()[static_cast<std::size_t>(state.range(0))];
    long evals = 0;
    double f = 0;
    for (auto _ : state) {
        alglib::real_1d_array x, l, u;
        x.setcontent(p.n, p.x0.data());
        l.setcontent(p.n, p.lower.data());
        u.setcontent(p.n, p.upper.data());
        alglib::minbcstate s;
        alglib::minbccreate(p.n, x, s);
        alglib::minbcsetbc(s, l, u);
        // Only the gradient condition is active; the zeros switch off the function, step and
        // iteration limits.
        alglib::minbcsetcond(s, kGradientTolerance, 0, 0, 0);
        alglib::minbcoptimize(
            s,
            [](const alglib::real_1d_array& x, double& fx, alglib::real_1d_array& g, void* ptr) {
                // ptr is the problem handed to minbcoptimize below, whose parameter is a non-const
                // void*; the callback only reads it.
                const Problem& q = *static_cast<const Problem*>(ptr);
                fx = q.fg(x.getcontent(), g.getcontent());
            },
            nullptr, const_cast<Problem*>(&p));
        alglib::minbcreport rep;
        alglib::minbcresults(s, x, rep);
        evals = rep.nfev;
        f = p.fg(x.getcontent(), std::vector<double>(static_cast<std::size_t>(p.n)).data());
    }
    state.SetLabel(p.name);
    state.counters["evals"] = static_cast<double>(evals);
    state.counters["f"] = f;
}

} // namespace

// Both ends of the range are included, so a problem added to the list needs a wider range here and
// below.
BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Alglib)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
