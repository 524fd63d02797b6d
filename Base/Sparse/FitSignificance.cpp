/*
 * Turns chi-square values into tail probabilities by way of two special functions. The F tail goes
 * through the regularised incomplete beta function and the chi-square tail through the upper
 * incomplete gamma function, each evaluated by a series or continued fraction that stops at a
 * relative change of 1e-14 or after 500 terms. The nested-model test builds its F ratio and
 * compares that tail with the given rate. No state is kept between calls.
 */
#include "FitSignificance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxFractionTerms = 500;
constexpr double kFractionTolerance = 1e-14;
constexpr double kTinyFraction = 1e-300;

// Keeps the denominators of the Lentz recurrences away from zero, so that the reciprocals taken
// from them stay finite.
double NotTiny(double x)
{
    return std::fabs(x) < kTinyFraction ? kTinyFraction : x;
}

// The continued fraction of the incomplete beta function I_x(a, b) (modified Lentz); converges
// quickly for x < (a + 1) / (a + b + 2).
double BetaFraction(double a, double b, double x)
{
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1, d = 1 / NotTiny(1 - qab * x / qap);
    double h = d;
    for (int m = 1; m <= kMaxFractionTerms; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 / NotTiny(1 + aa * d);
        c = NotTiny(1 + aa / c);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 / NotTiny(1 + aa * d);
        c = NotTiny(1 + aa / c);
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < kFractionTolerance)
            break;
    }
    return h;
}

// The regularised incomplete beta function I_x(a, b).
double RegularizedBeta(double a, double b, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction is used only on the side where it converges quickly; beyond it the identity
    // I_x(a, b) = 1 - I_(1-x)(b, a) swaps the arguments. The factor front is symmetric under that
    // swap, so it serves both branches.
    if (x < (a + 1) / (a + b + 2))
        return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// The regularised upper incomplete gamma function Q(a, x), x > 0.
double UpperGamma(double a, double x)
{
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    // Below a + 1 the series of the lower function P converges fast and Q is its complement; above
    // it the fraction gives Q directly, so a very small tail is not lost in a subtraction from 1.
    if (x < a + 1) {
        // The series of P(a, x).
        double term = 1 / a, sum = term;
        for (int n = 1; n <= kMaxFractionTerms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kFractionTolerance)
                break;
        }
        return 1 - front * sum;
    }
    // The continued fraction of Q(a, x) (modified Lentz).
    double b = x + 1 - a, c = 1 / kTinyFraction, d = 1 / b, h = d;
    for (int n = 1; n <= kMaxFractionTerms; ++n) {
        const double an = -n * (n - a);
        b += 2;
        d = 1 / NotTiny(an * d + b);
        c = NotTiny(b + an / c);
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < kFractionTolerance)
            break;
    }
    return front * h;
}

} // namespace

double FisherUpperTail(double D1, double D2, double F)
{
    // The negated comparisons also catch NaN, which gives probability 1, that is, no significance.
    if (!(F > 0) || !(D1 > 0) || !(D2 > 0))
        return 1;
    // With D1 = D2 = 2 and F = 1 this is I_0.5(1, 1) = 0.5.
    return RegularizedBeta(D2 / 2, D1 / 2, D2 / (D2 + D1 * F));
}

double ChiSquareUpperTail(double Dof, double X)
{
    if (!(X > 0) || !(Dof > 0))
        return 1;
    return UpperGamma(Dof / 2, X / 2);
}

double NormalUpperTail(double Sigmas)
{
    return 0.5 * std::erfc(Sigmas / std::sqrt(2.0));
}

bool FitSignificantlyBetter(double Chi1, int P1, double Chi2, int P2, int N, double Alpha)
{
    const int extra = P2 - P1, dof = N - P2;
    if (extra <= 0 || dof <= 0 || !(Chi2 >= 0) || !(Chi1 > Chi2))
        return false;
    // With Chi1 = 120, P1 = 2, Chi2 = 100, P2 = 4 and N = 104, F = (20 / 2) / (100 / 100) = 10.
    // The floor avoids a division by zero when the larger model fits exactly.
    const double F = (Chi1 - Chi2) / extra / std::max(Chi2 / dof, 1e-300);
    return FisherUpperTail(extra, dof, F) < Alpha;
}
