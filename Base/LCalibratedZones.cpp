// Calibration zones: zone polynomials and their errors, the zone list with its evaluation, the
// orthonormal zone fit and the joining conditions of neighbouring zones.

#include "LCalibrated.h"

#include "LCalibratedFormat.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Basis polynomial k (1-based) held in column k - 1 of M at x (row i: coefficient of x^(k-1-i)).
double Basis(const TMatrix& M, int k, double x)
{
    // Column k - 1 holds a polynomial of degree k - 1 with the highest power first, so k = 3 gives
    // M(0,2) x^2 + M(1,2) x + M(2,2). Rows below the diagonal are not read.
    double s = 0;
    for (int i = 0; i < k; ++i)
        s += M.GetValue(i, k - 1) * calibrated_format::IntPower(x, k - 1 - i);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TZoneData

TZoneData::TZoneData(TZoneDataList* Sender, int APower, double ALeftBound, double ARightBound)
    : FDataList(Sender)
{
    // SetPower comes first because it validates the power and allocates the matrix and the vector.
    // The bounds are then written straight to the fields: going through the setters would make the
    // list recalculate its bounds for a zone it does not hold yet.
    SetPower(APower);
    FLeftBound = ALeftBound;
    FRightBound = ARightBound;
    UpdateAverChan();
}

// The list pointer is copied as well, so a copy still reports bound changes to the source's list
// until its new owner replaces the pointer, as Assign and AddData do.
TZoneData::TZoneData(const TZoneData& AZoneData)
    : FQuality(AZoneData.FQuality), FRightBound(AZoneData.FRightBound), FLeftBound(AZoneData.FLeftBound),
      FPower(AZoneData.FPower), FMatrix(AZoneData.FMatrix), FVector(AZoneData.FVector),
      FDataList(AZoneData.FDataList), FLeftdEnergy(AZoneData.FLeftdEnergy),
      FRightdEnergy(AZoneData.FRightdEnergy), FAverChan(AZoneData.FAverChan)
{
}

void TZoneData::SetLeftBound(double Value)
{
    if (Value == FLeftBound)
        return;
    FLeftBound = Value;
    // A zone may live without a list, hence the null check. BlendedError measures distances from
    // FAverChan relative to the bounds, so the middle has to be refreshed after each change of a
    // bound.
    if (FDataList)
        FDataList->RecalcBounds();
    UpdateAverChan();
}

void TZoneData::SetRightBound(double Value)
{
    if (Value == FRightBound)
        return;
    FRightBound = Value;
    if (FDataList)
        FDataList->RecalcBounds();
    UpdateAverChan();
}

// Replaces the matrix and the vector even when the power stays the same, so coefficients of an
// earlier fit are lost. An invalid power throws before anything is changed.
void TZoneData::SetPower(int Value)
{
    if (Value < 0 || Value > kMaxZonePower)
        throw ECalibrationError("Invalid calibration zone power " + std::to_string(Value) + " (allowed 0.." +
                                std::to_string(kMaxZonePower) + ")");
    // Power 0 still gets a 1 x 1 matrix and one coefficient, which keeps the storage from being
    // empty; ValueAt returns 0 for such a zone without reading them.
    const int n = std::max(Value, 1);
    FMatrix = TMatrix(n, n);
    FVector = TVector(n);
    FPower = Value;
}

double TZoneData::BasisValue(int k, double x) const
{
    return Basis(FMatrix, k, x);
}

// Sums the first n terms of the fitted series. FitOrthonormal uses it to judge each shorter
// polynomial; since the basis is orthonormal, cutting the series needs no new coefficients. An n
// above the power is capped.
double TZoneData::PartialValue(int n, double x) const
{
    const int last = std::min(n, FPower);
    double s = 0;
    for (int k = 1; k <= last; ++k)
        s += BasisValue(k, x) * FVector.GetValue(k - 1);
    return s;
}

double TZoneData::ValueAt(double x) const
{
    return FPower <= 0 ? 0.0 : PartialValue(FPower, x);
}

double TZoneData::ErrorAt(double x) const
{
    // The basis is orthonormal under the fit weights and the first basis polynomial is the
    // constant 1, so the variance of the fitted curve is Quality^2 (1 + sum of the squares of
    // the other basis polynomials). A constant zone keeps 1 without scaling.
    if (FPower < 2)
        return 1;
    // Starts at 1 for the square of the constant first polynomial, which is why the loop begins
    // with k = 2.
    double s = 1;
    for (int k = 2; k <= FPower; ++k) {
        const double b = BasisValue(k, x);
        s += b * b;
    }
    return std::sqrt(s) * FQuality;
}

// Mixes the fit error with the error prescribed at a zone end, by the squared relative distance
// from the middle. A negative end error switches the blend off on that side.
double TZoneData::BlendedError(double x) const
{
    const double e = ErrorAt(x);
    if ((x < FAverChan && FLeftdEnergy < 0) || (x > FAverChan && FRightdEnergy < 0))
        return e;
    // A zone of zero width has no distance to scale by, so the plain error is returned instead of
    // dividing by zero.
    const double half = (FRightBound - FLeftBound) / 2;
    if (half == 0)
        return e;
    // With bounds 100 and 300 and the middle at 200, x = 250 gives r = 0.5 and t = 0.25: a quarter
    // of the right end's error plus three quarters of e. At the bound itself t = 1 and only the
    // end's error remains.
    const double r = std::fabs(x - FAverChan) / half;
    const double t = r * r;
    if (x > FAverChan)
        return FRightdEnergy * t + (1 - t) * e;
    if (x < FAverChan)
        return FLeftdEnergy * t + (1 - t) * e;
    return e; // t = 0 at the middle
}

// Fits FPower orthonormal polynomials to the points by weighted least squares. Unusable input
// throws, while points that cannot carry that many terms give false. In both cases the previous
// fit stays intact, because the work is done in local M and V until the end.
bool TZoneData::FitOrthonormal(std::span<const double> x, std::span<const double> y,
                               std::span<const double> d)
{
    const std::size_t n = x.size();
    if (n == 0 || y.size() != n || d.size() != n)
        throw ECalibrationError("Calibration zone fit needs matching points, values and uncertainties");
    if (FPower < 1)
        throw ECalibrationError("A calibration zone of power " + std::to_string(FPower) +
                                " cannot be fitted");
    // Must run before the weights are formed, as they divide by the square of each uncertainty.
    for (std::size_t i = 0; i < n; ++i)
        if (d[i] == 0 || !std::isfinite(d[i]))
            throw ECalibrationError("Calibration point at " + std::to_string(x[i]) +
                                    " has a zero or invalid uncertainty");

    // Normalised weights: w_i = (1/d_i^2) / S, summing to 1.
    double S = 0;
    for (double di : d)
        S += 1 / (di * di);
    // The standard error of the weighted mean, used at the end as the floor of the quality. Two
    // points with d = 2 give S = 0.5 and D0 = 1.414.
    const double D0 = std::sqrt(1 / S);
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = 1 / (d[i] * d[i]) / S;

    // A polynomial of Power terms needs as many distinct abscissas: with fewer, a basis polynomial
    // vanishes on every point and cannot be normalised.
    std::vector<double> distinct(x.begin(), x.end());
    // std::unique drops only adjacent repeats, so the copy has to be sorted first.
    std::sort(distinct.begin(), distinct.end());
    if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < FPower)
        return false;

    TMatrix M(std::max(FPower, 1), std::max(FPower, 1));
    TVector V(std::max(FPower, 1));

    if (FPower == 1) {
        double mean = 0;
        for (double yi : y)
            mean += yi;
        V.SetValue(0, mean / static_cast<double>(n));
        M.SetValue(0, 0, 1);
    } else {
        // Basis: P1 = 1, P2 = x - xbar, then the three-term recurrence
        // P(j+1) = (x - alpha) Pj - beta P(j-1), each column normalised under w.
        M.SetValue(0, 0, 1);
        M.SetValue(1, 0, 0);
        // The weighted mean of x makes P2 = x - xbar orthogonal to the constant P1, because the
        // weights sum to 1.
        double xbar = 0;
        for (std::size_t i = 0; i < n; ++i)
            xbar += w[i] * x[i];
        M.SetValue(0, 1, 1);
        M.SetValue(1, 1, -xbar);
        // Each pass normalises Pj, held in column j - 1, and then builds P(j+1) from it in column
        // j. The exit sits between the two steps so that the last polynomial is normalised but no
        // column beyond the matrix is written.
        for (int j = 2;; ++j) {
            double norm = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double p = Basis(M, j, x[i]);
                norm += w[i] * p * p;
            }
            norm = std::sqrt(norm);
            // Written as a negated comparison so that a NaN norm is refused along with zero.
            if (!(norm > 0) || !std::isfinite(norm))
                return false;
            for (int r = 0; r < j; ++r)
                M.SetValue(r, j - 1, M.GetValue(r, j - 1) / norm);
            if (FPower < j + 1)
                break;
            // These short sums for alpha and beta hold only because Pj and P(j-1) are already
            // normalised; the normalisation above must therefore come first.
            double alpha = 0;
            double beta = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double pj = Basis(M, j, x[i]);
                alpha += w[i] * x[i] * pj * pj;
                beta += w[i] * x[i] * pj * Basis(M, j - 1, x[i]);
            }
            // Multiplying Pj by x raises its degree but keeps its row numbers, since row 0 is the
            // highest power. The alpha term therefore comes from one row higher and the beta term
            // from two rows higher. Rows 0 and 1 have no beta part, and the last row, the
            // constant, gets nothing from x Pj. For j = 2 the loop is empty and the three single
            // assignments fill the column.
            M.SetValue(0, j, M.GetValue(0, j - 1));
            M.SetValue(1, j, M.GetValue(1, j - 1) - alpha * M.GetValue(0, j - 1));
            for (int r = 2; r <= j - 1; ++r)
                M.SetValue(r, j,
                           M.GetValue(r, j - 1) - alpha * M.GetValue(r - 1, j - 1) -
                               beta * M.GetValue(r - 2, j - 2));
            M.SetValue(j, j, -alpha * M.GetValue(j - 1, j - 1) - beta * M.GetValue(j - 2, j - 2));
        }
        // Coefficients by successive projection of the residuals.
        std::vector<double> r(y.begin(), y.end());
        // With an orthonormal basis each coefficient is the weighted product of its polynomial
        // with the data. Taking it from what earlier terms left over, rather than from y, keeps
        // rounding errors from building up.
        for (int k = 0; k < FPower; ++k) {
            double v = 0;
            for (std::size_t i = 0; i < n; ++i)
                v += w[i] * Basis(M, k + 1, x[i]) * r[i];
            V.SetValue(k, v);
            for (std::size_t i = 0; i < n; ++i)
                r[i] -= v * Basis(M, k + 1, x[i]);
        }
    }

    // The members must be replaced before the quality is computed, because PartialValue reads
    // FMatrix and FVector.
    FMatrix = std::move(M);
    FVector = std::move(V);

    // Quality: the smallest scaled residual over the partial sums, never below the error of the
    // weighted mean.
    FQuality = 0;
    for (int k = 1; k <= FPower; ++k) {
        double c = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dv = y[i] - PartialValue(k, x[i]);
            c += w[i] * dv * dv;
        }
        // When k equals the number of points, no degrees of freedom remain and c stays the
        // unscaled residual. The curve then passes through the points, so c is close to zero and
        // the floor D0 decides the quality.
        const double dof = static_cast<double>(n) - k;
        if (dof > 0)
            c = 2 * std::sqrt(c / dof);
        if (k == 1 || FQuality >= c)
            FQuality = c;
    }
    if (FQuality < D0)
        FQuality = D0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TZoneDataList

TZoneData* TZoneDataList::GetZoneData(int Idx)
{
    // An index out of range gives null instead of an exception. The list keeps ownership, so the
    // pointer is valid only until the zone is deleted.
    return Idx >= 0 && Idx < Count() ? FDataList[Idx].get() : nullptr;
}

const TZoneData* TZoneDataList::GetZoneData(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? FDataList[Idx].get() : nullptr;
}

// Reads only the first and the last zone, so the list has to be sorted before this is called. An
// empty list gets 0 for both bounds.
void TZoneDataList::RecalcBounds()
{
    if (FDataList.empty()) {
        FMinBound = 0;
        FMaxBound = 0;
        return;
    }
    FMinBound = FDataList.front()->LeftBound();
    FMaxBound = FDataList.back()->RightBound();
}

void TZoneDataList::SortZones()
{
    // The stable sort keeps zones with equal left bounds in the order they were added.
    std::stable_sort(FDataList.begin(), FDataList.end(),
                     [](const auto& a, const auto& b) { return a->LeftBound() < b->LeftBound(); });
}

// Takes ownership and links the zone to this list, so that later bound changes refresh it. Sorting
// may move zones, so indices obtained earlier can point to different ones afterwards.
void TZoneDataList::AddData(std::unique_ptr<TZoneData> AData)
{
    if (!AData)
        throw ECalibrationError("Argument can'not be nil");
    AData->FDataList = this;
    FDataList.push_back(std::move(AData));
    SortZones();
    RecalcBounds();
}

void TZoneDataList::DeleteData(int Idx)
{
    if (Idx < 0 || Idx >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx).toStdString());
    // Erasing keeps the remaining zones in order, so only the outer bounds need refreshing.
    FDataList.erase(FDataList.begin() + Idx);
    RecalcBounds();
}

void TZoneDataList::Assign(const TZoneDataList& Source)
{
    // Without this check the loop would append to the very vector it iterates over.
    if (&Source == this)
        return;
    for (const auto& zone : Source.FDataList) {
        auto copy = std::make_unique<TZoneData>(*zone);
        // The copy constructor took over the source's list pointer; left alone, a bound change in
        // the copy would recalculate the wrong list.
        copy->FDataList = this;
        FDataList.push_back(std::move(copy));
    }
    SortZones();
    FMinBound = Source.FMinBound;
    FMaxBound = Source.FMaxBound;
}

// Selects the zones and their weights by a, but evaluates their polynomials and errors at p. Below
// the first or above the last bound the nearest end zone is extrapolated.
TValueError TZoneDataList::Evaluate(double a, double p) const
{
    if (FDataList.empty())
        throw ECalibrationError("A zoned calibration without zones cannot be evaluated");
    const auto zoneValue = [p](const TZoneData& z) { return TValueError{z.ValueAt(p), z.BlendedError(p)}; };
    if (a < FMinBound)
        return zoneValue(*FDataList.front());
    if (a > FMaxBound)
        return zoneValue(*FDataList.back());

    // Finds the first zone whose right bound reaches a; its left bound then tells a gap from a
    // hit.
    std::size_t i = 0;
    while (i < FDataList.size() && FDataList[i]->RightBound() < a)
        ++i;
    if (i == FDataList.size()) // MaxBound is the last zone's right bound, so this cannot happen
        return zoneValue(*FDataList.back());
    const TZoneData& zi = *FDataList[i];

    if (zi.LeftBound() > a && i > 0) {
        // a lies in the gap between zone i - 1 and zone i: linear blend of both.
        const TZoneData& prev = *FDataList[i - 1];
        const double R = prev.RightBound();
        const double L = zi.LeftBound();
        // For a gap from 100 to 200, a = 130 gives t = 0.3: 0.7 of the earlier zone and 0.3 of the
        // later one. Errors are blended with the same weights, not in quadrature.
        const double t = (a - R) / (L - R);
        const TValueError vp = zoneValue(prev);
        const TValueError vi = zoneValue(zi);
        return {(1 - t) * vp.Value + t * vi.Value, (1 - t) * vp.Error + t * vi.Error};
    }
    if (i + 1 == FDataList.size() || FDataList[i + 1]->LeftBound() > a)
        return zoneValue(zi);

    // a lies where zone i overlaps later zones: move smoothly from the earlier zone (weight 1 at
    // the later zone's left end) to the later one (weight 1 at the earlier zone's right end).
    TValueError result = zoneValue(zi);
    double c = zi.RightBound();
    for (std::size_t k = i + 1; k < FDataList.size(); ++k) {
        const TZoneData& zk = *FDataList[k];
        const double Lk = zk.LeftBound();
        if (!(Lk < a))
            continue;
        // An overlap narrower than 0.001 gets equal weights, which avoids dividing by a width near
        // zero.
        double wb = 0.5;
        double wa = 0.5;
        if (std::fabs(c - Lk) >= 0.001) {
            // For an overlap from 100 to 200, a = 125 gives 56.25 and 6.25, which scale to weights
            // 0.9 and 0.1.
            wb = (c - a) * (c - a) / (c - Lk);
            wa = (a - Lk) * (a - Lk) / (c - Lk);
            const double sum = wb + wa;
            wb /= sum;
            wa /= sum;
        }
        const TValueError vk = zoneValue(zk);
        result.Value = wb * result.Value + wa * vk.Value;
        result.Error = wb * result.Error + wa * vk.Error;
        // The next overlapping zone is blended into the running result, over its overlap with the
        // zone just added.
        c = zk.RightBound();
    }
    return result;
}

// Builds homogeneous linear conditions on the coefficients of all zones laid end to end: each row
// times that vector must be zero. Fewer than two zones give no rows. The zones must already hold
// their basis matrices.
TReal2DArray BuildSewConstraints(const TZoneDataList& ZoneList)
{
    TReal2DArray C;
    const int count = ZoneList.Count();
    if (count < 2)
        return C;
    // Start column of each zone's coefficients: powers 3 and 2 give offsets 0, 3, 5 and rows of
    // five columns.
    std::vector<int> offset(count + 1, 0);
    for (int i = 0; i < count; ++i)
        offset[i + 1] = offset[i] + ZoneList.GetZoneData(i)->Power();
    const std::size_t columns = static_cast<std::size_t>(offset[count]);

    for (int i = 0; i + 1 < count; ++i) {
        const TZoneData& a = *ZoneList.GetZoneData(i);
        const TZoneData& b = *ZoneList.GetZoneData(i + 1);
        if (b.LeftBound() > a.RightBound())
            continue; // a gap: no joining condition
        // Zones are joined at the middle of their overlap, or at the common bound if they only
        // touch. The opposite signs of the two blocks state that both curves have the same value
        // there.
        const double xs = (b.LeftBound() + a.RightBound()) / 2;
        std::vector<double> value(columns, 0.0);
        for (int k = 1; k <= a.Power(); ++k)
            value[offset[i] + k - 1] = a.BasisValue(k, xs);
        for (int k = 1; k <= b.Power(); ++k)
            value[offset[i + 1] + k - 1] = -b.BasisValue(k, xs);
        C.push_back(std::move(value));
        // Equal slopes are required only if neither zone is constant. The sums start at k = 2
        // because the first basis polynomial has zero derivative.
        if (a.Power() > 1 && b.Power() > 1) {
            std::vector<double> slope(columns, 0.0);
            for (int k = 2; k <= a.Power(); ++k)
                slope[offset[i] + k - 1] = PolynomialDerivative(k, a.Matrix(), xs);
            for (int k = 2; k <= b.Power(); ++k)
                slope[offset[i + 1] + k - 1] = -PolynomialDerivative(k, b.Matrix(), xs);
            C.push_back(std::move(slope));
        }
    }
    return C;
}

// Divides S by the degrees of freedom left by the zones' average power. A result of -1 means
// undefined, so callers must not read it as a small value.
double calibrated_format::ZonedXi2(double S, int n, const TZoneDataList& zones,
                                   const std::function<int(int)>& pointsInZone)
{
    const int count = zones.Count();
    if (count == 0 || n <= 0)
        return -1;
    double power = 0;
    if (count == 1) {
        power = zones.GetZoneData(0)->Power();
    } else {
        // The zones' powers averaged over the points strictly inside each zone.
        double M = 0;
        double weighted = 0;
        for (int z = 0; z < count; ++z) {
            const int m = pointsInZone(z);
            M += m;
            weighted += zones.GetZoneData(z)->Power() * m;
        }
        if (M == 0)
            return -1;
        // Powers 3 and 2 with 6 and 4 points give 26 / 10 = 2.6; for n = 10 that leaves 8.4
        // degrees of freedom.
        power = weighted / M;
    }
    const double dof = n - power + 1;
    if (dof <= 0)
        return -1; // no degrees of freedom: the goodness is undefined
    return RoundToPowerOfTen(S / dof, -5);
}
