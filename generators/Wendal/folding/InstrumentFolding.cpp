#include "InstrumentFolding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace folding {

namespace {

// Little-endian file doubles to host doubles, in place.
void FromLittleEndian(std::span<double> values)
{
    if constexpr (std::endian::native == std::endian::little)
        return;
    for (double& v : values) {
        unsigned char b[8];
        std::memcpy(b, &v, 8);
        std::uint64_t bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = bits << 8 | b[k];
        v = std::bit_cast<double>(bits);
    }
}

std::uint64_t MatrixBytes(int n)
{
    return static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * sizeof(double);
}

void CheckSize(const std::string& path, int n)
{
    const std::int64_t size = FileSize(path);
    if (size < 0)
        throw EMatrixFileError("The matrix file " + path + " cannot be opened");
    if (n < 1 || static_cast<std::uint64_t>(size) != MatrixBytes(n))
        throw EMatrixFileError("The matrix file " + path + " holds " + std::to_string(size) + " bytes, " +
                               std::to_string(MatrixBytes(n)) + " expected for " + std::to_string(n) + " channels");
}

} // namespace

TMemoryMatrix::TMemoryMatrix(int n, std::vector<double> values) : FN(n), FValues(std::move(values))
{
    if (n < 0 || FValues.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        throw EMatrixFileError("The matrix holds " + std::to_string(FValues.size()) + " values, not " +
                               std::to_string(n) + " x " + std::to_string(n));
}

std::span<const double> TMemoryMatrix::Row(int r)
{
    return {FValues.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(FN), static_cast<std::size_t>(FN)};
}

TFileMatrix::TFileMatrix(const std::string& path, int n) : FPath(path), FN(n)
{
    CheckSize(path, n);
    FFile = std::fopen(path.c_str(), "rb");
    if (!FFile)
        throw EMatrixFileError("The matrix file " + path + " cannot be opened");
    FRows[0].resize(static_cast<std::size_t>(n));
    FRows[1].resize(static_cast<std::size_t>(n));
}

TFileMatrix::~TFileMatrix()
{
    if (FFile)
        std::fclose(FFile);
}

std::span<const double> TFileMatrix::Row(int r)
{
    for (int k = 0; k < 2; ++k)
        if (FCached[k] == r)
            return FRows[k];
    const int slot = FNext;
    FNext = 1 - FNext;
    FCached[slot] = -1;
    const auto offset = static_cast<long long>(r) * FN * static_cast<long long>(sizeof(double));
    std::vector<double>& row = FRows[slot];
    if (std::fseek(FFile, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(row.data(), sizeof(double), row.size(), FFile) != row.size())
        throw EMatrixFileError("Row " + std::to_string(r) + " of the matrix file " + FPath + " cannot be read");
    FromLittleEndian(row);
    FCached[slot] = r;
    return row;
}

std::int64_t FileSize(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::fclose(f);
    return size;
}

std::vector<double> ReadMatrixFile(const std::string& path, int n)
{
    CheckSize(path, n);
    std::vector<double> values(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw EMatrixFileError("The matrix file " + path + " cannot be opened");
    const std::size_t read = std::fread(values.data(), sizeof(double), values.size(), f);
    std::fclose(f);
    if (read != values.size())
        throw EMatrixFileError("The matrix file " + path + " cannot be read");
    FromLittleEndian(values);
    return values;
}

double ContinuumChannel(std::span<const double> s, double dE, double w, int i)
{
    const auto nc = static_cast<long long>(s.size());
    const double x1 = i * w / dE;
    const double x2 = (i + 1) * w / dE;
    const auto k1 = static_cast<long long>(std::trunc(x1 + 1));
    const auto k2 = static_cast<long long>(std::trunc(x2 + 1));
    auto at = [&](long long m) { return s[static_cast<std::size_t>(m)]; };
    double head = 0, full = 0, tail = 0, middle = 0;
    if (k1 < nc) {
        head = 0.5 * (k1 - x1) * ((k1 - x1) * at(k1 - 1) + (x1 + 2 - k1) * at(k1)) * dE;
        full = 0.5 * (at(k1 - 1) + at(k1)) * dE;
    }
    if (k2 < nc)
        tail = 0.5 * (x2 - k2 + 1) * ((k2 - x2 + 1) * at(k2 - 1) + (x2 + 1 - k2) * at(k2)) * dE;
    for (long long m = k1; m <= k2 - 2 && m + 1 < nc; ++m)
        middle += 0.5 * (at(m) + at(m + 1)) * dE;
    double total = head + middle + tail;
    if (k1 == k2)
        total -= full;
    return total < 0 ? 0.0 : total;
}

void FoldContinuumRow(TMatrixRows& matrix, int r, double c, std::span<double> result)
{
    if (c == 0)
        return;
    const std::span<const double> row = matrix.Row(r);
    const std::size_t n = std::min(row.size(), result.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = row[i] * c;
        if (v > 0)
            result[i] += v;
    }
}

namespace {

// Channel i of a row moved by ratio (row energy over line energy): the row's contents over the
// interval [i·ratio, (i + 1)·ratio) of its channels, each channel's content spread evenly over the
// channel. While the interval covers parts of channels i and i + 1 (i - 1 and i for a ratio below
// 1) these are the two weights a and ratio - a of the classic formula; farther out the interval is
// followed over the channels it really covers instead of extrapolating with a negative weight, so
// the area of the row is kept and nothing is lost to negative products.
double Stretch(std::span<const double> row, double ratio, int i)
{
    const int n = static_cast<int>(row.size());
    const double start = i * ratio;
    const double end = start + ratio;
    double value = 0;
    for (int k = std::max(0, static_cast<int>(std::floor(start))); k < n && k < end; ++k) {
        const double overlap = std::min(end, k + 1.0) - std::max(start, static_cast<double>(k));
        if (overlap > 0)
            value += overlap * row[static_cast<std::size_t>(k)];
    }
    return value;
}

} // namespace

void FoldLine(TMatrixRows& matrix, double w, double e, double s, std::span<double> result)
{
    const int n = matrix.Size();
    if (!(s > 0) || n < 1 || !(e > 0))
        return;
    const double position = e / w;
    const int lo = position >= n ? n - 1 : static_cast<int>(std::trunc(position));
    int hi = lo + 1;
    if (hi >= n)
        hi = n - 1;
    const double g = lo == hi ? 0.0 : position - lo;
    const double rLo = (lo + 0.5) * w / e;
    const double rHi = (hi + 0.5) * w / e;
    // Copies: a streamed matrix keeps only its last rows.
    const std::span<const double> lowRow = matrix.Row(lo);
    const std::vector<double> low(lowRow.begin(), lowRow.end());
    const std::span<const double> high = matrix.Row(hi);
    const int channels = std::min(n, static_cast<int>(result.size()));
    for (int i = 0; i < channels; ++i) {
        const double v = ((1 - g) * Stretch(low, rLo, i) + g * Stretch(high, rHi, i)) * s;
        if (v > 0)
            result[static_cast<std::size_t>(i)] += v;
    }
}

double PeakFractionRelativeUncertainty(double c, double S, double outside)
{
    if (!(c > 0) || !(S > 0))
        return 0.0;
    const double f = c / S;
    // Each history scores once at most: d of the peak's events are in S too, i = c - d are not, and
    // o = S - d are S's others. f is a ratio of two counts that share d; over the histories,
    // Var(f) S^2 = d (1 - f)^2 + i + o f^2 = c (1 - f) + 2 f i, for any value of f. Never below one
    // count's share: a peak that holds all of S is no exact fraction.
    const double spread = c * (1.0 - f) + 2.0 * f * std::clamp(outside, 0.0, c);
    return std::sqrt(std::max(spread, f)) / c;
}

double FepFractionRelativeUncertainty(const respmatrix::TResponsePoint& p)
{
    if (!(p.DFep > 0) || !(p.FepFraction > 0))
        return 0.0;
    // The point's precision DFep (%) is 100/sqrt(c).
    const double c = 1e4 / (p.DFep * p.DFep);
    const double S = c / p.FepFraction;
    // The peak events S leaves out are those of photons that scattered coherently outside the crystal
    // before they entered it at full energy. A point calculated since the response kept their share
    // says how many there are.
    if (p.FepOutsideShare)
        return PeakFractionRelativeUncertainty(c, S, c * std::clamp(*p.FepOutsideShare, 0.0, 1.0));
    // An older point does not, and its fractions bound the share from below only: S holds the
    // direct events of every window and their continuum, of which the point says nothing, so that
    // all of the peak's events may lie outside S. The largest share, all of them, gives the largest
    // spread c (1 + f): never below that of the fraction.
    return PeakFractionRelativeUncertainty(c, S, c);
}

double FepFractionRelativeUncertainty(const respmatrix::TDetectorResponse& response, double e)
{
    const respmatrix::TGridNeighbours n = response.Locate(e);
    const auto relative = [&](int m) { return FepFractionRelativeUncertainty(response.Point(m)); };
    const double lo = relative(n.Lo);
    if (n.Lo == n.Hi)
        return lo;
    // The interpolation weighs the two independent points by 1 - P and P: their relative
    // uncertainties where it takes a geometric mean, their absolute ones where it goes linearly.
    const double hi = relative(n.Hi);
    const double fLo = response.Point(n.Lo).FepFraction, fHi = response.Point(n.Hi).FepFraction;
    if (response.Geometric(fLo, fHi))
        return std::hypot((1 - n.P) * lo, n.P * hi);
    const double f = response.Interpolate(fLo, fHi, n.P);
    return f > 0 ? std::hypot((1 - n.P) * fLo * lo, n.P * fHi * hi) / f : 0.0;
}

bool FepOutsideShareKnown(const respmatrix::TDetectorResponse& response, double e)
{
    const respmatrix::TGridNeighbours n = response.Locate(e);
    // A point without counts has no uncertainty for the share to change.
    const auto known = [&](int m) {
        const respmatrix::TResponsePoint& p = response.Point(m);
        return p.FepOutsideShare.has_value() || !(p.DFep > 0) || !(p.FepFraction > 0);
    };
    return known(n.Lo) && known(n.Hi);
}

TEfficiency LineEfficiency(const respmatrix::TDetectorResponse& response, const TLine& line)
{
    TEfficiency e;
    e.Energy = line.Energy;
    if (line.Intensity != 0) {
        const double fep = response.FepFractionAt(line.Energy);
        e.Efficiency = line.Flux * fep / line.Intensity;
        // The flux's and the response's uncertainties are independent: relative ones add in quadrature.
        const double flux = line.DFlux * fep / line.Intensity;
        e.DEfficiency = std::hypot(flux, e.Efficiency * FepFractionRelativeUncertainty(response, line.Energy));
    }
    return e;
}

void SortByEnergy(std::vector<TEfficiency>& efficiencies)
{
    for (std::size_t l = 0; l + 1 < efficiencies.size(); ++l) {
        std::size_t smallest = l;
        for (std::size_t k = l + 1; k < efficiencies.size(); ++k)
            if (efficiencies[k].Energy < efficiencies[smallest].Energy)
                smallest = k;
        if (smallest != l)
            std::swap(efficiencies[l], efficiencies[smallest]);
    }
}

} // namespace folding
