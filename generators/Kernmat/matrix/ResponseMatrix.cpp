/*
 * Turns a detector's response and an analyzer's resolution into rows of expected pulse heights.
 * The builder fixes its band width at construction; each band column then holds the Gaussian of
 * one source channel, and the rows share that band for their continuum, while peaks are evaluated
 * at their own energies. Columns must therefore be prepared before Row is called. Row works in one
 * continuum buffer of the builder, so two rows can't be built at once on the same builder.
 */
#include "ResponseMatrix.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace respmatrix {

namespace {

// Electron rest energy, MeV, and the constants of the region edges derived from it.
constexpr double ElectronMass = 0.511008;
constexpr double PairThreshold = 1.022016;
// The double escape e − 2m plus the Compton edge of a 511 keV photon, 2m/3, gives the edge e −
// 4m/3.
constexpr double DoubleEscapeCompton = 0.6813440000000001; // 4/3 of the electron mass
// The factors of the stored matrices: they differ from 1/√2 and 1/(2√(2 ln 2)) in the last digits,
// and matrices made earlier must be reproduced exactly.
constexpr double ErfScale = 0.70710681237309647;
constexpr double FwhmToSigma = 0.42466090826475057;

// erf is odd, so the sign is taken out first: the denominator in ApproxErf would reach zero near x
// = -3.05.
double SignedErf(double x)
{
    return x >= 0 ? ApproxErf(x) : -ApproxErf(-x);
}

// trunc toward zero into an int, kept inside the range an int holds.
int TruncInt(double v)
{
    // The negated comparison also catches NaN, whose conversion to int is undefined, as is that of
    // a value out of range.
    if (!(v > -2e9))
        return -2000000000;
    if (v > 2e9)
        return 2000000000;
    return static_cast<int>(std::trunc(v));
}

} // namespace

double ApproxErf(double x)
{
    constexpr double a1 = 0.254829592, a2 = -0.284496736, a3 = 1.421413741, a4 = -1.453152027,
                     a5 = 1.061405429;
    const double t = 1 / (1 + 0.3275911 * x);
    // A double underflows to zero near exp(-745), so the cutoff changes no result.
    const double e = -x * x < -1021 ? 0.0 : std::exp(-x * x);
    return 1 - t * (a1 + t * (a2 + t * (a3 + t * (a4 + t * a5)))) * e;
}

TAnalyzerResolution::TAnalyzerResolution(double channelWidth, double fwhm122, double fwhm1332)
    : FW(channelWidth)
{
    // Solves A + B·√E for the two given widths. Widths of 0.001 and 0.002 MeV give B ≈ 0.001242
    // and A ≈ 0.000566. A turns negative when fwhm122 is below about 0.30 of fwhm1332, and Sigma
    // is then not positive at low energies.
    FB = (fwhm1332 - fwhm122) / (std::sqrt(1.3325) - std::sqrt(0.122));
    FA = fwhm1332 - std::sqrt(1.3325) * FB;
}

double TAnalyzerResolution::Sigma(double e) const
{
    return (FA + FB * std::sqrt(e)) * FwhmToSigma;
}

double TAnalyzerResolution::ChannelFraction(int k, double e, double s) const
{
    if (!(s > 0))
        return TruncInt(std::floor(e / FW)) == k ? 1.0 : 0.0;
    const double x1 = (k * FW - e) / s * ErfScale;
    const double x2 = ((k + 1) * FW - e) / s * ErfScale;
    // Neighbouring channels share an edge, so their fractions add up without gap or overlap.
    return 0.5 * (SignedErf(x2) - SignedErf(x1));
}

TAnalyzerResolution::TWindow TAnalyzerResolution::Window(double e, double s, int n) const
{
    // Four sigmas and two spare channels on each side: e = 0.10025, s = 0.0005 and a width of
    // 0.0005 give 194.5 and 206.5, so Lo = 194 and Hi = 206. A line far above the matrix ends with
    // Lo above Hi, and the loops over it do nothing.
    const double spread = s > 0 ? 4 * s : 0.0;
    TWindow w{TruncInt((e - spread) / FW - 2), TruncInt((e + spread) / FW + 2)};
    if (w.Lo < 0)
        w.Lo = 0;
    if (w.Hi >= n)
        w.Hi = n - 1;
    return w;
}

int MatrixSize(double emax, double w)
{
    // Both values become whole units of 0.01 keV before the division: emax = 0.2 and w = 0.0005
    // give 20000 / 50 = 400 channels.
    const double width = std::trunc(w * 100000);
    const double top = std::trunc(emax * 100000);
    if (!(width >= 1) || !(top >= 0))
        return 0;
    const double n = std::floor(top / width);
    return n > 1e6 ? 1000000 : static_cast<int>(n);
}

std::array<double, 7> RegionEdges(double e)
{
    const double m = ElectronMass;
    std::array<double, 7> c = {0.0,
                               m / (m / e + 2),
                               e - PairThreshold,
                               e - DoubleEscapeCompton,
                               e - ElectronMass,
                               2 * e / (m / e + 2),
                               e};
    // Without this, e = 0.8 would get positive edges at 0.119 and 0.289 although no pair can be
    // made. With e - PairThreshold also negative, three edges sort below 0 and positive energies
    // use only regions 3 to 5.
    if (e - PairThreshold < 0) {
        c[3] = -2;
        c[4] = -1;
    }
    // Selection sort: the smallest remaining value to the front, the earlier of equal values first.
    for (std::size_t l = 0; l + 1 < c.size(); ++l) {
        std::size_t smallest = l;
        for (std::size_t k = l + 1; k < c.size(); ++k)
            if (c[k] < c[smallest])
                smallest = k;
        std::swap(c[l], c[smallest]);
    }
    return c;
}

// The response is kept by reference and must outlive the builder; the resolution is copied.
TResponseMatrixBuilder::TResponseMatrixBuilder(const TDetectorResponse& response,
                                               const TAnalyzerResolution& resolution, int n)
    : FResponse(response), FResolution(resolution), FN(n)
{
    if (n < 1)
        throw EResponseError("The response matrix has no channel (size " + std::to_string(n) + ")");
    if (response.Empty())
        throw EResponseError("The detector has no calculated response");
    const double w = resolution.ChannelWidth();
    FNb = TruncInt(8 * resolution.Sigma((n + 0.5) * w) / w + 4 + 1);
    // The widest window fixes the band: with a width that shrinks with energy the top channel's
    // window is not the widest.
    for (int j = 0; j < n; ++j) {
        const double e = (j + 0.5) * w;
        const TAnalyzerResolution::TWindow win = resolution.Window(e, resolution.Sigma(e), n);
        FNb = std::max(FNb, win.Hi - win.Lo);
    }
    FNb = std::max(FNb, 1);
    // A column that is never prepared stays zero, and Row then loses that channel's continuum
    // without an error.
    FFirst.assign(static_cast<std::size_t>(n), 0);
    FBand.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(FNb), 0.0);
    FContinuum.assign(static_cast<std::size_t>(n), 0.0);
}

void TResponseMatrixBuilder::PrepareBandColumn(int j)
{
    const double w = FResolution.ChannelWidth();
    const double e = (j + 0.5) * w;
    const double s = FResolution.Sigma(e);
    const TAnalyzerResolution::TWindow win = FResolution.Window(e, s, FN);
    FFirst[static_cast<std::size_t>(j)] = win.Lo;
    double* band = FBand.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(FNb);
    for (int k = win.Lo; k < win.Hi; ++k)
        band[k - win.Lo] = FResolution.ChannelFraction(k, e, s);
}

void TResponseMatrixBuilder::PrepareBand()
{
    for (int j = 0; j < FN; ++j)
        PrepareBandColumn(j);
}

void TResponseMatrixBuilder::AddPeak(double energy, double intensity, std::span<double> row) const
{
    // Skips escape peaks that don't exist at low energy: a row at 0.2 MeV asks for a double escape
    // at -0.822, where Sigma would take the root of a negative number.
    if (!(intensity > 0) || !(energy > 0))
        return;
    const double s = FResolution.Sigma(energy);
    const TAnalyzerResolution::TWindow win = FResolution.Window(energy, s, FN);
    for (int k = win.Lo; k < win.Hi; ++k)
        row[static_cast<std::size_t>(k)] += intensity * FResolution.ChannelFraction(k, energy, s);
}

namespace {

// The continuum density of a point at x (MeV), over the regions of its edges c, times the channel
// width w.
double ContinuumValue(const TResponsePoint& point, const std::array<double, 7>& c, double x, double w)
{
    int q = 0;
    // Stepping on at equality passes over regions of zero width. x equal to the last edge, as for
    // j = i in Row, runs to 6 and is put back into region 5.
    while (q < 6 && x >= c[static_cast<std::size_t>(q) + 1])
        ++q;
    if (q == 6)
        q = 5;
    const double width = c[static_cast<std::size_t>(q) + 1] - c[static_cast<std::size_t>(q)];
    const double t = width > 0 ? (x - c[static_cast<std::size_t>(q)]) / width : 0.0;
    const auto& a = point.ContinuumCoefficients[static_cast<std::size_t>(q)];
    // Horner's scheme: a[k] belongs to t^k, with t running from 0 to 1 across the region.
    double v = 0;
    for (int k = ContinuumPowers - 1; k >= 0; --k)
        v = v * t + a[static_cast<std::size_t>(k)];
    return w * v;
}

} // namespace

void TResponseMatrixBuilder::Row(int i, std::span<double> row)
{
    const double w = FResolution.ChannelWidth();
    const double e0 = (i + 0.5) * w;
    const TGridNeighbours nb = FResponse.Locate(e0);
    const TResponsePoint& lo = FResponse.Point(nb.Lo);
    const TResponsePoint& hi = FResponse.Point(nb.Hi);
    const std::array<double, 7> ca = RegionEdges(nb.Ea);
    const std::array<double, 7> cb = RegionEdges(nb.Eb);

    // Continuum below the row energy, the two neighbours scaled to it.
    std::fill(FContinuum.begin(), FContinuum.end(), 0.0);
    int top = 0;
    for (int j = 0; j < FN && (j + 0.5) * w <= e0; ++j) {
        const double ej = (j + 0.5) * w;
        // Each neighbour is read at the same fraction of its own energy: half of e0 reads points
        // at 0.14 and 0.16 MeV at 0.07 and 0.08, so their edges line up.
        const double va = ContinuumValue(lo, ca, ej / e0 * nb.Ea, w);
        const double vb = ContinuumValue(hi, cb, ej / e0 * nb.Eb, w);
        const double v = FResponse.Interpolate(va, vb, nb.P);
        if (v > 0)
            FContinuum[static_cast<std::size_t>(j)] = v;
        top = j + 1;
    }

    // Spreading by the resolution.
    std::fill(row.begin(), row.end(), 0.0);
    for (int j = 0; j < top; ++j) {
        const double c = FContinuum[static_cast<std::size_t>(j)];
        if (c == 0)
            continue;
        const int first = FFirst[static_cast<std::size_t>(j)];
        const double* band = FBand.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(FNb);
        // Near the top a column is longer than the channels left; the limit keeps the sum inside
        // the row.
        const int count = std::min(FNb, FN - first);
        for (int b = 0; b < count; ++b)
            row[static_cast<std::size_t>(first + b)] += c * band[b];
    }

    // Peaks.
    auto at = [&](double TResponsePoint::*field) {
        return FResponse.Interpolate(lo.*field, hi.*field, nb.P);
    };
    AddPeak(e0, at(&TResponsePoint::FepFraction), row);
    AddPeak(e0 - PairThreshold, at(&TResponsePoint::DepFraction), row);
    AddPeak(e0 - ElectronMass, at(&TResponsePoint::SepFraction), row);
    AddPeak(ElectronMass, at(&TResponsePoint::P511Fraction), row);
    for (int q = 0; q < lo.EscapeCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        // The energy lost by the escape is kept, not the peak's position: a peak at 0.13 for Ea =
        // 0.14 lies at 0.14 for e0 = 0.15. Fractions are paired by index, so both points must list
        // their peaks in the same order.
        AddPeak(e0 - (nb.Ea - lo.EscapeEnergy[k]),
                FResponse.Interpolate(lo.EscapeFraction[k], hi.EscapeFraction[k], nb.P), row);
    }
}

void AppendLittleEndian(std::span<const double> row, std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    out.resize(start + row.size() * sizeof(double));
    unsigned char* p = out.data() + start;
    // Shifting the bits out makes the bytes independent of the host's order: 1.0 becomes six zero
    // bytes, then f0 and 3f.
    for (double v : row) {
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int b = 0; b < 8; ++b, bits >>= 8)
            *p++ = static_cast<unsigned char>(bits & 0xff);
    }
}

} // namespace respmatrix
