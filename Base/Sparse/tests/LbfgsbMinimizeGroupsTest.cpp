// The lockstep bound-constrained minimiser: known minimisers of several problems solved together,
// the status codes, the evaluation protocol (one call per cycle, flags only for running problems),
// and the edge cases of validation, fixed variables, iteration limits and abandoned line searches.

#include "lbfgsb_arr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using Vec = TReal1DArray;

// One problem: objective and gradient of a point indexed from 1.
struct TestProblem {
    std::function<double(const Vec&, Vec&)> fg;
    Vec x;
    int m;
    TInteger1DArray nbd;
    Vec l, u;
};

// Every call of the evaluator, as the test saw it.
struct Recorder {
    std::vector<std::vector<bool>> flags;
    std::vector<std::set<std::vector<double>>> evaluated; // points each problem was evaluated at
};

struct MinimiseResult {
    std::vector<Vec> x;
    TInteger1DArray status, iterations;
    Recorder rec;
};

MinimiseResult Minimise(const std::vector<TestProblem>& problems, double pgtol = 1e-8, double redtol = 0.0,
             double steptol = 0.0, int limit = 0, int presetIterations = 0)
{
    MinimiseResult run;
    TInteger1DArray m;
    TInteger2DArray nbd;
    TReal2DArray l, u;
    for (const TestProblem& p : problems) {
        run.x.push_back(p.x);
        m.push_back(p.m);
        nbd.push_back(p.nbd);
        l.push_back(p.l);
        u.push_back(p.u);
    }
    run.status.assign(problems.size(), 0);
    run.iterations.assign(problems.size(), presetIterations);
    run.rec.evaluated.resize(problems.size());
    auto evaluate = [&](const std::vector<Vec>& X, const std::vector<bool>& active, Vec& F,
                        std::vector<Vec>& G) {
        run.rec.flags.push_back(active);
        for (std::size_t k = 0; k < X.size(); ++k) {
            if (!active[k])
                continue;
            F[k] = problems[k].fg(X[k], G[k]);
            run.rec.evaluated[k].insert(X[k]);
        }
    };
    LbfgsbMinimizeGroups(run.x, m, evaluate, pgtol, redtol, steptol, limit, nbd, l, u, run.status,
                         run.iterations);
    return run;
}

// Weighted squares around c: the minimiser in a box is c clamped into it.
TestProblem Quadratic(Vec c, Vec w, Vec x0, Vec l, Vec u, TInteger1DArray nbd, int m = 3)
{
    TestProblem p;
    p.fg = [c, w](const Vec& x, Vec& g) {
        double f = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            f += w[i] * (x[i] - c[i]) * (x[i] - c[i]);
            g[i] = 2.0 * w[i] * (x[i] - c[i]);
        }
        return f;
    };
    p.x = std::move(x0);
    p.m = m;
    p.nbd = std::move(nbd);
    p.l = std::move(l);
    p.u = std::move(u);
    return p;
}

// Extended Rosenbrock function of n variables in a box.
TestProblem Rosenbrock(int n, double lower, double upper, int m = 4)
{
    TestProblem p;
    p.fg = [n](const Vec& x, Vec& g) {
        double f = 0.0;
        std::fill(g.begin(), g.end(), 0.0);
        for (int i = 1; i < n; ++i) {
            const double a = x[i + 1] - x[i] * x[i], b = 1.0 - x[i];
            f += 100.0 * a * a + b * b;
            g[i] += -400.0 * x[i] * a - 2.0 * b;
            g[i + 1] += 200.0 * a;
        }
        return f;
    };
    p.x.assign(static_cast<std::size_t>(n + 1), 0.0);
    for (int i = 1; i <= n; ++i)
        p.x[i] = i % 2 ? -1.2 : 1.0;
    p.m = m;
    p.nbd.assign(static_cast<std::size_t>(n + 1), lbbBoth);
    p.l.assign(static_cast<std::size_t>(n + 1), lower);
    p.u.assign(static_cast<std::size_t>(n + 1), upper);
    return p;
}

TEST(LbfgsbMinimizeGroups, SolvesSeveralBoundedProblemsInLockstep)
{
    // 0: quadratic whose minimum lies outside the box in two of four variables (one of them
    //    above an upper bound only, one below a lower bound only).
    // 1: boxed Rosenbrock in four dimensions, minimum (1, 1, 1, 1) inside the box.
    // 2: Rosenbrock with x1 <= 0.5: minimum (0.5, 0.25) on the bound.
    // 3: invalid (memory larger than the number of variables).
    TestProblem quad = Quadratic({0, 3, -2, 0.5, 7}, {0, 1, 4, 0.5, 2}, {0, 0, 0, 0, 0},
                                 {0, 0, -1, -5, 0}, {0, 2, 10, 5, 6},
                                 {0, lbbBoth, lbbLower, lbbFree, lbbUpper});
    TestProblem rosen4 = Rosenbrock(4, -2.0, 2.0);
    TestProblem rosenBound = Rosenbrock(2, -2.0, 2.0, 2);
    rosenBound.u[1] = 0.5;
    TestProblem invalid = Quadratic({0, 1}, {0, 1}, {0, 5}, {0, -1}, {0, 1}, {0, lbbBoth}, 3);

    MinimiseResult run = Minimise({quad, rosen4, rosenBound, invalid}, 1e-7);

    EXPECT_EQ(run.status[0], lbsProjectedGradient);
    const Vec quadMin{0, 2, 0 /*lower bound*/, 0.5, 6};
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(run.x[0][i], i == 2 ? -1.0 : quadMin[i], 1e-7) << "variable " << i;
    EXPECT_EQ(run.x[0][1], 2.0) << "a variable at its bound sits exactly on it";

    EXPECT_EQ(run.status[1], lbsProjectedGradient);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(run.x[1][i], 1.0, 1e-5);

    EXPECT_EQ(run.status[2], lbsProjectedGradient);
    EXPECT_EQ(run.x[2][1], 0.5);
    EXPECT_NEAR(run.x[2][2], 0.25, 1e-6);

    EXPECT_EQ(run.status[3], lbsInvalid);
    EXPECT_EQ(run.x[3], invalid.x) << "an invalid problem is left untouched";

    // One evaluation per cycle; the flags are those of the problems still running, and a
    // stopped problem is never evaluated again.
    ASSERT_GE(run.rec.flags.size(), 2u);
    EXPECT_EQ(run.rec.flags.front(), (std::vector<bool>{true, true, true, false}));
    for (std::size_t c = 1; c < run.rec.flags.size(); ++c)
        for (std::size_t k = 0; k < 4; ++k)
            if (run.rec.flags[c][k]) {
                EXPECT_TRUE(run.rec.flags[c - 1][k]) << "cycle " << c << " problem " << k;
            }
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(run.rec.evaluated[k].count(run.x[k])) << "final point was evaluated";
        EXPECT_GT(run.iterations[k], 0);
    }
    // The quadratic stops long before the Rosenbrock problems.
    std::size_t lastQuad = 0, lastRosen = 0;
    for (std::size_t c = 0; c < run.rec.flags.size(); ++c) {
        if (run.rec.flags[c][0])
            lastQuad = c;
        if (run.rec.flags[c][1])
            lastRosen = c;
    }
    EXPECT_LT(lastQuad, lastRosen);
}

TEST(LbfgsbMinimizeGroups, StoppingRules)
{
    // Relative reduction, step and iteration limit, each alone.
    struct Case {
        const char* name;
        double pgtol, redtol, steptol;
        int limit;
        int status;
    };
    const Case cases[] = {
        {"reduction", 0.0, 1e-3, 0.0, 0, lbsReduction},
        {"step", 0.0, 0.0, 1e-2, 0, lbsStep},
        {"limit", 0.0, 0.0, 0.0, 3, lbsIterationLimit},
    };
    for (const Case& c : cases) {
        MinimiseResult run = Minimise({Rosenbrock(2, -2, 2, 2)}, c.pgtol, c.redtol, c.steptol, c.limit);
        EXPECT_EQ(run.status[0], c.status) << c.name;
        if (c.status == lbsIterationLimit) {
            EXPECT_EQ(run.iterations[0], c.limit + 1) << "limit + 1 line searches";
        }
    }
}

TEST(LbfgsbMinimizeGroups, ValidationAndEdgeCases)
{
    auto good = [] { return Quadratic({0, 1, 2}, {0, 1, 1}, {0, 0, 0}, {0, -5, -5}, {0, 5, 5},
                                      {0, lbbBoth, lbbBoth}, 2); };
    // No problem at all: nothing is evaluated.
    EXPECT_TRUE(Minimise({}).rec.flags.empty());

    // A negative tolerance or iteration limit makes every problem invalid.
    for (const auto& [pg, red, step, limit] :
         {std::tuple{-1.0, 0.0, 0.0, 0}, std::tuple{0.0, -1.0, 0.0, 0},
          std::tuple{0.0, 0.0, -1.0, 0}, std::tuple{0.0, 0.0, 0.0, -1}}) {
        MinimiseResult run = Minimise({good(), good()}, pg, red, step, limit);
        EXPECT_EQ(run.status, (TInteger1DArray{lbsInvalid, lbsInvalid}));
        EXPECT_TRUE(run.rec.flags.empty());
    }

    // n = 3 with m = 4; n = 0; a bound kind outside 0..3; l > u: each invalid and never flagged,
    // while a valid neighbour runs.
    TestProblem m4 = Quadratic({0, 1, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
                               {0, 2, 2, 2}, {0, 2, 2, 2}, 4);
    TestProblem n0 = good();
    n0.x = {0.0};
    TestProblem kind = good();
    kind.nbd[2] = 4;
    TestProblem crossed = good();
    crossed.l[1] = 6;
    MinimiseResult run = Minimise({m4, n0, good(), kind, crossed});
    EXPECT_EQ(run.status, (TInteger1DArray{lbsInvalid, lbsInvalid, lbsProjectedGradient,
                                           lbsInvalid, lbsInvalid}));
    for (const std::vector<bool>& f : run.rec.flags)
        EXPECT_EQ(f, (std::vector<bool>{false, false, true, false, false}));

    // A start already optimal once projected: status 4 after the first evaluation, x projected,
    // the iteration count left as the caller set it.
    TestProblem optimal = Quadratic({0, -3}, {0, 1}, {0, -7}, {0, -1}, {0, 1}, {0, lbbBoth}, 1);
    run = Minimise({optimal}, 1e-8, 0, 0, 0, 77);
    EXPECT_EQ(run.status[0], lbsProjectedGradient);
    EXPECT_EQ(run.x[0][1], -1.0);
    EXPECT_EQ(run.iterations[0], 77);
    EXPECT_EQ(run.rec.flags.size(), 1u);

    // A variable with equal bounds is fixed from the start and never moved.
    TestProblem fixed = Quadratic({0, 1, 2}, {0, 1, 1}, {0, 0, 9}, {0, -5, 0.25}, {0, 5, 0.25},
                                  {0, lbbBoth, lbbBoth}, 2);
    run = Minimise({fixed});
    EXPECT_EQ(run.status[0], lbsProjectedGradient);
    EXPECT_NEAR(run.x[0][1], 1.0, 1e-8);
    for (const auto& point : run.rec.evaluated[0])
        EXPECT_EQ(point[2], 0.25);

    // Iteration limit 0 means none: Rosenbrock runs to its minimum.
    run = Minimise({Rosenbrock(2, -2, 2, 2)}, 1e-6, 0, 0, 0);
    EXPECT_EQ(run.status[0], lbsProjectedGradient);
    EXPECT_GT(run.iterations[0], 5);
}

TEST(LbfgsbMinimizeGroups, AnAbandonedLineSearchEndsAtItsBestEvaluatedPoint)
{
    // Slopes that promise a descent the values never deliver: every line search asks for trial
    // point after trial point and is given up when it asks for its 21st. The iteration then ends
    // at the lowest point evaluated, with that point's own value and gradient.
    auto liar = [](std::function<double(double)> f) {
        TestProblem p;
        p.fg = [f](const Vec& x, Vec& g) {
            g[1] = -1.0;
            return f(x[1]);
        };
        p.x = {0.0, 0.0};
        p.m = 1;
        p.nbd = {0, lbbFree};
        p.l = {0.0, 0.0};
        p.u = {0.0, 0.0};
        return p;
    };
    // A value that falls ten thousand times slower than promised: the first trial of each line
    // search (a unit step) stays the lowest, so each iteration moves by one.
    MinimiseResult run = Minimise({liar([](double x) { return -1e-4 * x; })}, 0.0, 0.0, 0.0, 1);
    EXPECT_EQ(run.status[0], lbsIterationLimit);
    EXPECT_EQ(run.iterations[0], 2);
    EXPECT_EQ(run.x[0][1], 2.0);
    // The first evaluation, then two line searches of 20 evaluated trial points each.
    EXPECT_EQ(run.rec.flags.size(), 1u + 20u + 20u);

    // A model that fails (no finite value) at every trial point: the steps are halved, no trial
    // is lower, and the problem ends where it started, by the step test.
    run = Minimise({liar([](double x) { return x > 0 ? std::nan("") : 0.0; })}, 0.0, 0.0, 0.0, 0);
    EXPECT_EQ(run.status[0], lbsStep);
    EXPECT_EQ(run.x[0][1], 0.0);
    EXPECT_EQ(run.iterations[0], 1);

    // No finite value at the start: a numerical failure, the start left as it was.
    run = Minimise({liar([](double) { return HUGE_VAL; })});
    EXPECT_EQ(run.status[0], lbsNumericalFailure);
    EXPECT_EQ(run.x[0][1], 0.0);
}

} // namespace
