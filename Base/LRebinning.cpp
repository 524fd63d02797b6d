// Re-binning of spectra between energy calibrations and the smoothing fits that follow the peak
// width.

#include "LRebinning.h"

#include "LCalibratedFormat.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rounded to two decimals, halves away from zero.
double RoundEdge(double x)
{
    return std::round(x * 100) / 100;
}

} // namespace

void RebinSpectrum(TRebinMode Mode, std::span<const double> Source, std::span<double> Dest,
                   const TClEnergy* FromCal, const TClEnergy* ToCal, int& FromCh, int& ToCh, double Factor)
{
    if (!FromCal || !ToCal) {
        if (Mode == rmReplace)
            return;
        const double sign = Mode == rmSubtract ? -1.0 : 1.0;
        const int lo = std::max(FromCh, 0);
        // The upper end is exclusive, as in the calibrated path: channel ToCh itself is not
        // changed.
        const int hi = std::min<int>(ToCh, static_cast<int>(std::min(Source.size(), Dest.size())));
        for (int i = lo; i < hi; ++i)
            Dest[i] += sign * Factor * Source[i];
        return;
    }

    // The calibrated ranges of both scales, and the target bins that exist in Dest.
    int from = std::max({FromCh, FromCal->ClBeg(), ToCal->ClBeg(), 0});
    // This bounds edges, not bins. Edges 0..4 enclose bins 0..3, so an edge number equal to
    // Dest.size() is allowed and the last bin still lies inside Dest.
    int to = std::min({ToCh, FromCal->ClEnd(), ToCal->ClEnd(), static_cast<int>(Dest.size())});
    const double sourceEnd = static_cast<double>(Source.size());

    // Bin edges: the position on Source's scale of the energy of each target channel.
    std::vector<double> edges;
    int first = from;
    for (int i = from; i <= to; ++i) {
        // Rounding to hundredths removes the small noise of the trip through energy, so 99.9999998
        // becomes 100 and equal calibrations give whole edges instead of splitting off tiny parts
        // of a neighbouring channel.
        const double e = RoundEdge(EnergyToChannel(FromCal, ChannelToEnergy(ToCal, i)));
        // NaN makes every comparison below false and would otherwise be stored as an edge.
        if (!std::isfinite(e))
            break;
        if (e < 0) {
            if (edges.empty()) {
                ++first; // edges below the source start only at the start of the range
                continue;
            }
            break;
        }
        // An edge past ToCh or past the end of Source ends the range; so does an edge that goes
        // back (a calibration that stops rising).
        if (e > to || e > sourceEnd || (!edges.empty() && e < edges.back()))
            break;
        edges.push_back(e);
    }
    // The caller gets back the range actually produced. Five edges starting at channel 10 give
    // ToCh 14 and bins 10..13; with one edge or none ToCh equals FromCh and nothing is written.
    FromCh = first;
    ToCh = edges.empty() ? first : first + static_cast<int>(edges.size()) - 1;

    // Reads zero outside Source. This is needed when an edge equals Source.size(), because its
    // whole channel is then one past the last element.
    const auto src = [&](long k) { return k >= 0 && k < static_cast<long>(Source.size()) ? Source[k] : 0.0; };
    // All bins are computed before Dest is touched. When Source and Dest are the same array,
    // writing at once would let later bins read counts already changed.
    std::vector<double> rebinned(edges.size() > 1 ? edges.size() - 1 : 0);
    for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
        const double ea = edges[j];
        const double eb = edges[j + 1];
        const long a = static_cast<long>(std::floor(ea));
        const long b = static_cast<long>(std::floor(eb));
        // The counts between ea and eb: whole channels a..b less the parts outside.
        double sum = 0;
        for (long k = a; k <= b; ++k)
            sum += src(k);
        // For edges 2.25 and 4.5 the sum covers channels 2, 3 and 4; taking off 0.25 of channel 2
        // and 0.5 of channel 4 leaves 0.75, 1 and 0.5 of them. It also holds inside one channel:
        // edges 2.25 and 2.75 leave half of channel 2.
        rebinned[j] = sum - (ea - a) * src(a) - (1 - (eb - b)) * src(b);
    }
    for (std::size_t j = 0; j < rebinned.size(); ++j) {
        double& d = Dest[static_cast<std::size_t>(first) + j];
        if (Mode == rmAdd)
            d += Factor * rebinned[j];
        else if (Mode == rmSubtract)
            d -= Factor * rebinned[j];
        else
            d = rebinned[j];
    }
}

bool FitFixedStartPolynomial(TVector& Coeffs, double& Chi2, std::span<const double> Y,
                             std::span<const double> W, double C0, double C1, int First, int Last, int Center,
                             int N)
{
    if (First < 0 || Last >= static_cast<int>(std::min(Y.size(), W.size())))
        throw ERebinError("Fit range " + std::to_string(First) + ".." + std::to_string(Last) +
                          " lies outside the spectrum arrays");
    const int m = N - 2; // free coefficients c_2..c_(N-1)
    // N below 2 leaves no room for the two fixed coefficients, and more unknowns than channels
    // would make the normal matrix singular.
    if (N < 2 || m > Last - First + 1) {
        Chi2 = -1e21;
        return false;
    }
    TMatrix A(m + 1, m);
    TVector B(m);
    TVector c(m);
    for (int i = First; i <= Last; ++i) {
        const double t = i - Center;
        // What remains of the data after the fixed value and slope; the free terms are fitted to
        // this alone, which is why C0 and C1 come through unchanged.
        const double r = Y[i] - C0 - C1 * t;
        for (int g = 2; g < N; ++g) {
            const double tg = calibrated_format::IntPower(t, g);
            B.SetValue(g - 2, B.GetValue(g - 2) + W[i] * tg * r);
            // The normal matrix is symmetric, so only the elements with l >= g are summed.
            for (int l = g; l < N; ++l)
                A.SetValue(g - 2, l - 2,
                           A.GetValue(g - 2, l - 2) + W[i] * tg * calibrated_format::IntPower(t, l));
        }
    }
    if (CholeskySolve(A, B, c, nullptr, false) != 0)
        return false;
    // Coeffs only grows: a longer vector keeps its length, and its elements from N on are not
    // touched.
    if (Coeffs.Length() < N)
        Coeffs.ReSize(N);
    Coeffs.SetValue(0, C0);
    Coeffs.SetValue(1, C1);
    for (int k = 2; k < N; ++k)
        Coeffs.SetValue(k, c.GetValue(k - 2));
    double chi2 = 0;
    for (int i = First; i <= Last; ++i) {
        const double t = i - Center;
        double P = 0;
        for (int k = N - 1; k >= 0; --k)
            P = P * t + Coeffs.GetValue(k);
        chi2 += W[i] * (P - Y[i]) * (P - Y[i]);
    }
    // Channels less free coefficients: (Last - First + 1) - (N - 2). Channels 0..9 with N = 4 give
    // 10 - 2 = 8. When none are left over, the plain sum is returned.
    const int dof = Last - First - N + 3;
    Chi2 = dof > 0 ? chi2 / dof : chi2;
    return true;
}

namespace {

double PolyValue(const TVector& c, int N, double t)
{
    double p = 0;
    for (int k = N - 1; k >= 0; --k)
        p = p * t + c.GetValue(k);
    return p;
}

// Horner's scheme on the derivative: for N = 3 it yields 2 * c2 * t + c1. The constant term drops
// out, so the loop ends at k = 1.
double PolySlope(const TVector& c, int N, double t)
{
    double d = 0;
    for (int k = N - 1; k >= 1; --k)
        d = d * t + k * c.GetValue(k);
    return d;
}

bool AllWeightsSet(std::span<const double> W, int from, int to)
{
    for (int i = from; i <= to; ++i)
        if (W[i] == 0)
            return false;
    return true;
}

} // namespace

bool SmoothByWidthWindows(const TClEnergy* EnCal, const TClFw* FwCal, std::span<double> Out, int Percent,
                          int N, int EndCh, int StartCh, double D0, double V0, std::span<const double> W,
                          std::span<const double> Y, int& LastCh, double& Chi2, double& Slope, double& Value,
                          std::span<double> Deriv)
{
    const int size = static_cast<int>(std::min({Out.size(), Deriv.size(), W.size(), Y.size()}));
    if (StartCh < 0 || StartCh >= size || EndCh < 0 || EndCh > size)
        throw ERebinError("Smoothing range " + std::to_string(StartCh) + ".." + std::to_string(EndCh) +
                          " lies outside the spectrum arrays");
    int cur = StartCh;
    Value = V0;
    Slope = D0;
    Out[StartCh] = V0;
    LastCh = StartCh;
    TVector c(std::max(N, 2));
    // Window length in whole channels at the given position: a width of 8 channels at 150 per cent
    // gives 12. It is evaluated anew for each piece, so the windows follow the width along the
    // spectrum.
    const auto window = [&](int at) {
        return static_cast<int>(RoundHalfEven(FWHMInChannels(EnCal, FwCal, at) * Percent / 100.0));
    };

    if (StartCh < EndCh) {
        for (bool last = false; !last;) {
            // At least N + 2 channels leave the fit four more channels than free coefficients,
            // however narrow the peaks are.
            int E = std::max(window(cur), N + 2);
            // Normally only the first half of the window is drawn, and the next window starts
            // there. With E = 12 the curve advances by 6, so the end of each piece is still
            // supported by data beyond it.
            int w = E / 2;
            if (cur + E >= EndCh) {
                E = EndCh - cur;
                w = E;
                last = true;
            }
            if (E < 1 || !AllWeightsSet(W, cur, cur + E - 1) ||
                !FitFixedStartPolynomial(c, Chi2, Y, W, Value, Slope, cur, cur + E - 1, cur, N))
                break;
            for (int H = 1; H <= w; ++H) {
                Out[cur + H] = PolyValue(c, N, H);
                Deriv[cur + H] = PolySlope(c, N, H);
            }
            // The end value and slope become the fixed start of the next fit; this keeps the curve
            // and its first derivative continuous across the joint.
            Value = Out[cur + w];
            Slope = PolySlope(c, N, w);
            LastCh = cur + w;
            cur += w;
        }
        return LastCh > StartCh;
    }

    // Going down: mirrored windows ending at the current channel.
    for (;;) {
        // Unlike going up, there is no minimum length here: a window with too few channels for N
        // coefficients makes the fit fail and ends the curve. Centred on cur, t runs from 1 - E to
        // 0, so the fixed value and slope hold at the right end.
        const int E = window(cur);
        const int w = E / 2;
        const int from = cur - E + 1;
        // A window that would start before the arrays, or that would not move, ends the curve.
        if (E < 1 || w < 1 || from < 0 || !AllWeightsSet(W, from, cur) ||
            !FitFixedStartPolynomial(c, Chi2, Y, W, Value, Slope, from, cur, cur, N))
            break;
        for (int H = 1; H <= w; ++H) {
            Out[cur - H] = PolyValue(c, N, -H);
            Deriv[cur - H] = PolySlope(c, N, -H);
        }
        Value = Out[cur - w];
        Slope = PolySlope(c, N, -w);
        LastCh = cur - w;
        cur -= w;
        // Stops when another window of the same length would start below EndCh, so LastCh may stay
        // above it: at cur = 50 with E = 12 and EndCh = 40, the window would start at 39.
        if (!(cur - E + 1 >= EndCh))
            break;
    }
    return LastCh < StartCh;
}

// Works for a minimum and a maximum alike. Points (0, 1), (1, 0), (2, 1) give den = 2 and a
// numerator of 4, and 4 / 2 / 2 puts the vertex at X = 1.
bool ParabolaVertex(double& X, double X1, double X2, double X3, double Y1, double Y2, double Y3)
{
    const double den = (Y1 - Y2) * (X3 - X2) - (Y3 - Y2) * (X1 - X2);
    if (den == 0)
        return false;
    X = ((Y1 - Y2) * (X3 - X2) * (X3 + X2) - (Y3 - Y2) * (X1 - X2) * (X1 + X2)) / den / 2;
    return true;
}
