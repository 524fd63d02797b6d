#include "TrustRegMin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A test function on 1-based vectors with its analytic gradient.
struct TTestFunction
{
    const char* name;
    int n;
    double (*f)(const TReal1DArray&);
    void (*g)(const TReal1DArray&, TReal1DArray&);
    std::vector<double> minimum; // 1-based values at [1..n]
};

double Rosenbrock(const TReal1DArray& x)
{
    return 100 * std::pow(x[2] - x[1] * x[1], 2) + std::pow(1 - x[1], 2);
}
void RosenbrockGrad(const TReal1DArray& x, TReal1DArray& g)
{
    g[1] = -400 * x[1] * (x[2] - x[1] * x[1]) - 2 * (1 - x[1]);
    g[2] = 200 * (x[2] - x[1] * x[1]);
}

double Powell(const TReal1DArray& x)
{
    return std::pow(x[1] + 10 * x[2], 2) + 5 * std::pow(x[3] - x[4], 2) + std::pow(x[2] - 2 * x[3], 4) +
           10 * std::pow(x[1] - x[4], 4);
}
void PowellGrad(const TReal1DArray& x, TReal1DArray& g)
{
    const double a = x[1] + 10 * x[2], b = x[3] - x[4], c = x[2] - 2 * x[3], d = x[1] - x[4];
    g[1] = 2 * a + 40 * d * d * d;
    g[2] = 20 * a + 4 * c * c * c;
    g[3] = 10 * b - 8 * c * c * c;
    g[4] = -10 * b - 40 * d * d * d;
}

double Wood(const TReal1DArray& x)
{
    return 100 * std::pow(x[1] * x[1] - x[2], 2) + std::pow(x[1] - 1, 2) + std::pow(x[3] - 1, 2) +
           90 * std::pow(x[3] * x[3] - x[4], 2) + 10.1 * (std::pow(x[2] - 1, 2) + std::pow(x[4] - 1, 2)) +
           19.8 * (x[2] - 1) * (x[4] - 1);
}
void WoodGrad(const TReal1DArray& x, TReal1DArray& g)
{
    g[1] = 400 * x[1] * (x[1] * x[1] - x[2]) + 2 * (x[1] - 1);
    g[2] = -200 * (x[1] * x[1] - x[2]) + 20.2 * (x[2] - 1) + 19.8 * (x[4] - 1);
    g[3] = 360 * x[3] * (x[3] * x[3] - x[4]) + 2 * (x[3] - 1);
    g[4] = -180 * (x[3] * x[3] - x[4]) + 20.2 * (x[4] - 1) + 19.8 * (x[2] - 1);
}

double Theta(double x1, double x2)
{
    return std::atan2(x2, x1) / (2 * M_PI);
}
double Helical(const TReal1DArray& x)
{
    const double r = std::hypot(x[1], x[2]);
    return 100 * (std::pow(x[3] - 10 * Theta(x[1], x[2]), 2) + std::pow(r - 1, 2)) + x[3] * x[3];
}
void HelicalGrad(const TReal1DArray& x, TReal1DArray& g)
{
    const double r2 = x[1] * x[1] + x[2] * x[2], r = std::sqrt(r2);
    const double t = x[3] - 10 * Theta(x[1], x[2]);
    // d(theta)/dx1 = -x2 / (2 pi r^2), d(theta)/dx2 = x1 / (2 pi r^2)
    g[1] = 200 * (t * 10 * x[2] / (2 * M_PI * r2) + (r - 1) * x[1] / r);
    g[2] = 200 * (-t * 10 * x[1] / (2 * M_PI * r2) + (r - 1) * x[2] / r);
    g[3] = 200 * t + 2 * x[3];
}

const TTestFunction kFunctions[] = {
    {"Rosenbrock", 2, Rosenbrock, RosenbrockGrad, {0, 1, 1}},
    {"Powell singular", 4, Powell, PowellGrad, {0, 0, 0, 0, 0}},
    {"Wood", 4, Wood, WoodGrad, {0, 1, 1, 1, 1}},
    {"Helical valley", 3, Helical, HelicalGrad, {0, 1, 0, 0}},
};

struct TProblem
{
    const TTestFunction* fn;
    TReal1DArray start;
};

// Evaluator over a batch of problems that counts joint calls and remembers the last evaluated points.
struct TBatch
{
    std::vector<TProblem> problems;
    int calls = 0;
    std::vector<int> evaluations;
    std::vector<TReal1DArray> lastPoint;

    explicit TBatch(std::vector<TProblem> p)
        : problems(std::move(p)), evaluations(problems.size(), 0), lastPoint(problems.size())
    {
    }

    TValueFn Value()
    {
        return [this](const std::vector<TReal1DArray>& xs, const std::vector<bool>& active,
                      TReal1DArray& values) {
            ++calls;
            for (std::size_t k = 0; k < problems.size(); ++k)
                if (active[k]) {
                    ++evaluations[k];
                    lastPoint[k] = xs[k];
                    values[k] = problems[k].fn->f(xs[k]);
                }
        };
    }
    TGradFn Gradient()
    {
        return [this](int, TReal1DArray& g, int index) { problems[index].fn->g(lastPoint[index], g); };
    }

    void Run(std::vector<TReal1DArray>& xs, TInteger1DArray& iterations, TInteger1DArray& codes,
             const TTrustRegOptions& options)
    {
        xs.clear();
        TReal2DArray typ, low, up;
        for (const TProblem& p : problems) {
            xs.push_back(p.start);
            typ.emplace_back(p.fn->n, 1.0);
            low.emplace_back(p.fn->n, -1e10);
            up.emplace_back(p.fn->n, 1e10);
        }
        TrustRegMinimize(xs, typ, low, up, Value(), Gradient(), iterations, codes, options);
    }
};

TReal1DArray Point(std::initializer_list<double> values)
{
    TReal1DArray x{0};
    x.insert(x.end(), values);
    return x;
}

TTrustRegOptions TightOptions()
{
    TTrustRegOptions o;
    o.gradtl = 1e-10;
    o.steptl = 1e-14;
    o.stepmx = 0; // the package's default: 1000 times the scaled size of the start point
    o.itnlim = 400;
    return o;
}

std::vector<TProblem> StandardProblems()
{
    std::vector<TProblem> p;
    for (double s : {1.0, 10.0}) {
        p.push_back({&kFunctions[0], Point({-1.2 * s, 1.0 * s})});
        p.push_back({&kFunctions[1], Point({3.0 * s, -1.0 * s, 0.0, 1.0 * s})});
        p.push_back({&kFunctions[2], Point({-3.0 * s, -1.0 * s, -3.0 * s, -1.0 * s})});
        p.push_back({&kFunctions[3], Point({-1.0 * s, 0.0, 0.0})});
    }
    p.push_back({&kFunctions[0], Point({2.0, -2.0})});
    p.push_back({&kFunctions[3], Point({0.5, 0.5, 3.0})});
    return p;
}

TEST(TrustRegMinimize, StandardFunctionsReachTheirMinimaInLockStep)
{
    TBatch batch(StandardProblems());
    std::vector<TReal1DArray> xs;
    TInteger1DArray iterations, codes;
    batch.Run(xs, iterations, codes, TightOptions());
    for (std::size_t k = 0; k < batch.problems.size(); ++k) {
        const TTestFunction& fn = *batch.problems[k].fn;
        SCOPED_TRACE(std::string(fn.name) + " from start " + std::to_string(batch.problems[k].start[1]));
        EXPECT_TRUE(codes[k] == trmGradient || codes[k] == trmStep || codes[k] == trmNoLowerPoint)
            << codes[k];
        EXPECT_LT(fn.f(xs[k]), 1e-9);
        // The Powell function is flat to fourth order at its minimum: positions are good to about
        // the fourth root of the value.
        const double tol = fn.f == Powell ? 1e-2 : 1e-4;
        for (int i = 1; i <= fn.n; ++i)
            EXPECT_NEAR(xs[k][i], fn.minimum[i], tol * std::max(1.0, std::abs(fn.minimum[i])));
    }
    // One joint call per cycle: every call evaluates all problems still running, so the number of
    // calls is the largest number of evaluations any problem needed.
    EXPECT_EQ(batch.calls, *std::max_element(batch.evaluations.begin(), batch.evaluations.end()));

    // Each problem advances by itself: alone it takes exactly the same path.
    for (std::size_t k = 0; k < batch.problems.size(); ++k) {
        TBatch alone({batch.problems[k]});
        std::vector<TReal1DArray> x1;
        TInteger1DArray it1, code1;
        alone.Run(x1, it1, code1, TightOptions());
        EXPECT_EQ(x1[0], xs[k]);
        EXPECT_EQ(it1[0], iterations[k]);
        EXPECT_EQ(code1[0], codes[k]);
    }
}

TEST(TrustRegMinimize, IterationLimitAndStartAtTheMinimum)
{
    TBatch batch({{&kFunctions[0], Point({-1.2, 1.0})}, {&kFunctions[0], Point({1.0, 1.0})}});
    std::vector<TReal1DArray> xs;
    TInteger1DArray iterations, codes;
    batch.Run(xs, iterations, codes, TTrustRegOptions()); // the engine's options: at most 25 iterations
    EXPECT_EQ(codes[0], trmIterationLimit);
    EXPECT_EQ(iterations[0], 25);
    EXPECT_EQ(codes[1], trmGradient);
    EXPECT_EQ(iterations[1], 0);
    EXPECT_EQ(batch.evaluations[1], 1);
    EXPECT_EQ(xs[1], Point({1.0, 1.0}));
}

// f(x) = (x - 1)^2 on x < limit; beyond it the evaluation fails (+inf, or NaN). A large typical
// size makes the first steps overshoot into the failing region.
TEST(TrustRegMinimize, FailedEvaluationsShrinkTheRadiusAndNeverCountAsSuccess)
{
    for (double failure :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(failure);
        std::vector<double> tried, values;
        const double limit = 1.3;
        TValueFn value = [&](const std::vector<TReal1DArray>& xs, const std::vector<bool>& active,
                             TReal1DArray& out) {
            if (!active[0])
                return;
            tried.push_back(xs[0][1]);
            out[0] = xs[0][1] < limit ? std::pow(xs[0][1] - 1, 2) : failure;
            values.push_back(out[0]);
        };
        TGradFn grad = [&](int, TReal1DArray& g, int) { g[1] = 2 * (tried.back() - 1); };
        std::vector<TReal1DArray> xs = {Point({-3.0})};
        TInteger1DArray iterations, codes;
        TTrustRegOptions options = TightOptions();
        TrustRegMinimize(xs, {{100.0}}, {{-1e10}}, {{1e10}}, value, grad, iterations, codes, options);
        EXPECT_NEAR(xs[0][1], 1, 1e-6);
        EXPECT_TRUE(codes[0] == trmGradient || codes[0] == trmStep) << codes[0];
        // After every failed trial the next one is nearer the point it started from (the best point
        // so far: a failed value is never taken).
        bool sawFailure = false;
        std::size_t base = 0;
        for (std::size_t k = 1; k + 1 < tried.size(); ++k) {
            if (std::isfinite(values[k]) && values[k] <= values[base]) {
                base = k;
                continue;
            }
            if (!std::isfinite(values[k])) {
                sawFailure = true;
                EXPECT_LT(std::abs(tried[k + 1] - tried[base]), std::abs(tried[k] - tried[base]));
            }
        }
        EXPECT_TRUE(sawFailure);
    }
}

TEST(TrustRegMinimize, EverywhereFailingNeighbourhoodEndsAtTheStartWithoutSuccess)
{
    // Finite only at the start point: every step fails, the radius shrinks until the step is too
    // small, and the start point comes back with code 3 and is evaluated once more.
    const double start = 2;
    std::vector<double> lastCall;
    TValueFn value = [&](const std::vector<TReal1DArray>& xs, const std::vector<bool>& active,
                         TReal1DArray& out) {
        if (!active[0])
            return;
        lastCall = xs[0];
        out[0] = xs[0][1] == start ? 1.0 : std::numeric_limits<double>::infinity();
    };
    TGradFn grad = [](int, TReal1DArray& g, int) { g[1] = 1; };
    std::vector<TReal1DArray> xs = {Point({start}), Point({})};
    TInteger1DArray iterations, codes;
    TrustRegMinimize(xs, {{1.0}, {}}, {{-1e10}, {}}, {{1e10}, {}}, value, grad, iterations, codes);
    EXPECT_EQ(codes[0], trmNoLowerPoint);
    EXPECT_EQ(xs[0][1], start);
    EXPECT_EQ(lastCall, xs[0]);
    EXPECT_EQ(codes[1], trmNone); // no parameters: refused by the option check

    // A start point that cannot be evaluated at all.
    TValueFn never = [](const std::vector<TReal1DArray>&, const std::vector<bool>&, TReal1DArray& out) {
        out[0] = std::numeric_limits<double>::quiet_NaN();
    };
    xs = {Point({start})};
    TrustRegMinimize(xs, {{1.0}}, {{-1e10}}, {{1e10}}, never, grad, iterations, codes);
    EXPECT_EQ(codes[0], trmEvaluationFailed);
    EXPECT_EQ(xs[0][1], start);
}

TEST(TrustRegMinimize, BoundsLimitTheFirstStepOnly)
{
    struct Case
    {
        const char* name;
        double low, up;
        int code;
        bool atStart;
    };
    // f = (x - 5)^2 from x = 0: the first dogleg step overshoots any bound below 5.
    const Case cases[] = {{"tight bounds", -1e-6, 1e-6, trmNone, true},
                          {"bounds passed by later steps", -1, 0.5, trmGradient, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReal1DArray last;
        TValueFn value = [&](const std::vector<TReal1DArray>& xs, const std::vector<bool>& active,
                             TReal1DArray& out) {
            if (active[0]) {
                last = xs[0];
                out[0] = std::pow(xs[0][1] - 5, 2);
            }
        };
        TGradFn grad = [&](int, TReal1DArray& g, int) { g[1] = 2 * (last[1] - 5); };
        std::vector<TReal1DArray> xs = {Point({0.0})};
        TInteger1DArray iterations, codes;
        TTrustRegOptions options = TightOptions();
        options.gradtl = 1e-8;
        TrustRegMinimize(xs, {{1.0}}, {{c.low}}, {{c.up}}, value, grad, iterations, codes, options);
        EXPECT_EQ(codes[0], c.code);
        if (c.atStart)
            EXPECT_EQ(xs[0][1], 0);
        else
            EXPECT_NEAR(xs[0][1], 5, 1e-6);
    }
}

TEST(TrustRegion, QRUpdateFactorsTheRankOneChange)
{
    // R upper triangular (1-based), the factor of R + u v^T satisfies R+^T R+ = (R + u v^T)^T (R + u v^T).
    const int n = 4;
    TReal2DArray R(n + 1, TReal1DArray(n + 1, 0.0));
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j)
            R[i][j] = (i == j ? 2.0 + i : 0.3 * (i + 2 * j) - 1);
    const TReal1DArray u0 = {0, 0.5, 0.0, -1.0, 2.0}, v = {0, 1.0, -0.5, 0.25, 3.0};
    TReal2DArray M(n + 1, TReal1DArray(n + 1, 0.0)); // R + u v^T
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            M[i][j] = R[i][j] + u0[i] * v[j];
    TReal1DArray u = u0;
    trust_region::QRUpdate(n, R, u, v);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double expected = 0, actual = 0;
            for (int k = 1; k <= n; ++k) {
                expected += M[k][i] * M[k][j];
                actual += (k <= i ? R[k][i] : 0.0) * (k <= j ? R[k][j] : 0.0);
            }
            EXPECT_NEAR(actual, expected, 1e-12 * (1 + std::abs(expected)));
        }
    for (int i = 2; i <= n; ++i)
        EXPECT_NEAR(R[i][i - 1], 0, 1e-13); // upper triangular again
}

} // namespace

namespace {

// A least-squares problem shaped like a strong line with a satellite on its tail: counts of a
// Gaussian of 10^5 at 0.1 and one of 3000 at -1.6 (both of sigma 0.6) on 50 a channel over channels
// -8..8; for given positions p1, p2 and sigma w the two areas and the level are solved exactly, and
// the value is the chi-square per channel. The satellite's curvature is thousands of times below
// the line's.
double SatelliteChi(double p1, double p2, double w)
{
    const auto gauss = [](double c, double p, double s) { return std::exp(-0.5 * (c - p) * (c - p) / (s * s)); };
    double M[3][4] = {};
    for (int c = -8; c <= 8; ++c) {
        const double y = 1e5 * gauss(c, 0.1, 0.6) + 3000 * gauss(c, -1.6, 0.6) + 50;
        const double b[3] = {gauss(c, p1, w), gauss(c, p2, w), 1};
        for (int u = 0; u < 3; ++u) {
            M[u][3] += b[u];
            for (int v = 0; v < 3; ++v)
                M[u][v] += b[u] * b[v] / y;
        }
    }
    // The right-hand side: sum of b y / y = sum of b.
    double A[3][4];
    std::copy(&M[0][0], &M[0][0] + 12, &A[0][0]);
    for (int k = 0; k < 3; ++k)
        for (int u = 0; u < 3; ++u)
            if (u != k) {
                const double m = A[u][k] / A[k][k];
                for (int v = 0; v < 4; ++v)
                    A[u][v] -= m * A[k][v];
            }
    double chi = 0;
    for (int c = -8; c <= 8; ++c) {
        const double y = 1e5 * gauss(c, 0.1, 0.6) + 3000 * gauss(c, -1.6, 0.6) + 50;
        const double b[3] = {gauss(c, p1, w), gauss(c, p2, w), 1};
        double model = 0;
        for (int u = 0; u < 3; ++u)
            model += A[u][3] / A[u][u] * b[u];
        chi += (model - y) * (model - y) / y;
    }
    return chi / 17;
}

} // namespace

// With the engine's options (step tolerance 10^-3, 25 iterations) the secant model learns the
// line's stiff directions from the first long steps and gives the satellite a curvature thousands
// of times its own: its Newton steps fell below the step tolerance while its gradient was still
// large, and the problem stopped where it started. A stop on the step test far from a stationary
// point starts the model afresh, and the satellite reaches its place.
TEST(TrustRegMinimize, ShortStepsFarFromTheMinimumStartTheModelAfresh)
{
    std::vector<TReal1DArray> xs{Point({0.0, -2.5, 0.8})};
    TReal1DArray last;
    TInteger1DArray iterations, codes;
    TrustRegMinimize(
        xs, {{1, 1, 1}}, {{-10, -10, 0.3}}, {{10, 10, 3}},
        [&](const std::vector<TReal1DArray>& X, const std::vector<bool>&, TReal1DArray& V) {
            last = X[0];
            V[0] = SatelliteChi(X[0][1], X[0][2], X[0][3]);
        },
        [&](int, TReal1DArray& g, int) {
            const double h = 1e-6;
            g[1] = (SatelliteChi(last[1] + h, last[2], last[3]) - SatelliteChi(last[1] - h, last[2], last[3])) / (2 * h);
            g[2] = (SatelliteChi(last[1], last[2] + h, last[3]) - SatelliteChi(last[1], last[2] - h, last[3])) / (2 * h);
            g[3] = (SatelliteChi(last[1], last[2], last[3] + h) - SatelliteChi(last[1], last[2], last[3] - h)) / (2 * h);
        },
        iterations, codes);
    EXPECT_NEAR(xs[0][2], -1.6, 0.1);
    EXPECT_NEAR(xs[0][3], 0.6, 0.01);
    EXPECT_LT(SatelliteChi(xs[0][1], xs[0][2], xs[0][3]), 1);
}
