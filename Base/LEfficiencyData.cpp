/*
 * Stores measured efficiency points and the piecewise polynomial fitted to them on a
 * double-logarithmic scale, and evaluates, refits, copies and streams both. TEffPoints feeds
 * TEffData::Recalibrate, which turns its points into an orthonormal basis, coefficients and a
 * quality; ValueAt and StdDevAt then evaluate from that state. TEffDataList keeps the zones sorted
 * by left bound, and its GetDataIdx picks the zone to evaluate for an abscissa, including gaps,
 * overlaps and values beyond the ends. The stream readers build their result in locals and assign
 * it at the end, so the field order in each writer and reader must stay the same.
 */
#include "LEfficiencyData.h"

#include "BinaryStream.h"
#include "LFormatNIVO.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// dEff is a relative uncertainty in per cent; dividing by 100 ln 10 turns it into the standard
// deviation of lg(Eff).
constexpr double PercentToLgSigma = 230;

// Energies closer than this are the same line, keV.
constexpr double EnergyTolerance = 1e-5;

void WriteQString(TStream& stream, const QString& value) { stream.WriteString(value.toStdU16String()); }
QString ReadQString(TStream& stream) { return QString::fromStdU16String(stream.ReadString()); }

} // namespace

// ---------------------------------------------------------------------------------------------
// TEffPoint

TEffPoint::TEffPoint(double energy, double eff, double deff, const QString& nuclide, double area, double darea,
                     double intensity)
    : FEnergy(energy), FArea(area), FIntensity(intensity), FdEff(deff), FEff(eff), FdArea(darea), FNuclide(nuclide)
{
}

TEffPoint TEffPoint::Parse(double energy, const QString& values, const TFormatSettings& settings)
{
    const QStringList fields = values.split(u',');
    auto number = [&](qsizetype i) {
        // A field past the end of the list skips the conversion and keeps -1. After a failed
        // conversion -1 is set again, so the result does not depend on what the attempt left in
        // value.
        double value = -1;
        if (i < fields.size() && !TryStrToFloatAnySep(fields[i].trimmed(), value, settings))
            value = -1;
        return value;
    };
    TEffPoint p;
    p.FEnergy = energy;
    p.FEff = number(0);
    p.FdEff = number(1);
    // The nuclide is kept with its blanks, while the numbers are trimmed. For "0.01,3,,1200" the
    // nuclide is empty and the area is still 1200.
    p.FNuclide = fields.size() > 2 ? fields[2] : QString();
    p.FArea = number(3);
    p.FdArea = number(4);
    p.FIntensity = number(5);
    return p;
}

void TEffPoint::SaveToStream(TStream& stream) const
{
    stream.WriteDouble(FEnergy);
    stream.WriteDouble(FArea);
    stream.WriteDouble(FIntensity);
    stream.WriteDouble(FdEff);
    stream.WriteDouble(FEff);
    stream.WriteDouble(FdArea);
    WriteQString(stream, FNuclide);
}

void TEffPoint::LoadFromStream(TStream& stream)
{
    TEffPoint p;
    p.FEnergy = stream.ReadDouble();
    p.FArea = stream.ReadDouble();
    p.FIntensity = stream.ReadDouble();
    p.FdEff = stream.ReadDouble();
    p.FEff = stream.ReadDouble();
    p.FdArea = stream.ReadDouble();
    p.FNuclide = ReadQString(stream);
    *this = std::move(p);
}

// ---------------------------------------------------------------------------------------------
// TEffPoints

TEffPoints& TEffPoints::operator=(const TEffPoints& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

TEffPoint* TEffPoints::AddPoint(std::unique_ptr<TEffPoint> point)
{
    if (!point)
        return nullptr;
    // The points live on the heap, so the returned pointer stays valid when the vector grows or is
    // sorted. It dies with the point, through DeletePoint, Clear, an assignment or a load.
    FPoints.push_back(std::move(point));
    return FPoints.back().get();
}

TEffPoint* TEffPoints::AddPoint(double energy, double eff, double deff, const QString& nuclide, double area,
                                double darea, double intensity)
{
    return AddPoint(std::make_unique<TEffPoint>(energy, eff, deff, nuclide, area, darea, intensity));
}

void TEffPoints::DeletePoint(double energy)
{
    const auto it = std::find_if(FPoints.begin(), FPoints.end(), [energy](const std::unique_ptr<TEffPoint>& p) {
        return std::abs(p->Energy() - energy) < EnergyTolerance;
    });
    if (it != FPoints.end())
        FPoints.erase(it);
}

void TEffPoints::CopyFrom(const TEffPoints& source)
{
    if (&source == this)
        return;
    // The deep copy is built aside and moved in at the end, so an allocation that throws leaves
    // the current points as they were.
    std::vector<std::unique_ptr<TEffPoint>> copy;
    copy.reserve(source.FPoints.size());
    for (const auto& p : source.FPoints)
        copy.push_back(std::make_unique<TEffPoint>(*p));
    FPoints = std::move(copy);
}

int TEffPoints::PointsBetween(double begin, double end) const
{
    return static_cast<int>(std::count_if(FPoints.begin(), FPoints.end(), [=](const std::unique_ptr<TEffPoint>& p) {
        // An energy of 0 gives minus infinity and a negative one NaN, so neither is counted
        // between finite bounds.
        const double x = std::log10(p->Energy());
        return begin <= x && x <= end;
    }));
}

std::unique_ptr<TEffPoints> TEffPoints::SlicePoints(double begin, double end) const
{
    std::unique_ptr<TEffPoints> slice;
    for (const auto& p : FPoints) {
        const double x = std::log10(p->Energy());
        if (begin <= x && x <= end) {
            // The list is created at the first match only, which is why a caller gets nullptr and
            // not an empty list when nothing lies in the range.
            if (!slice)
                slice = std::make_unique<TEffPoints>();
            slice->AddPoint(std::make_unique<TEffPoint>(*p));
        }
    }
    return slice;
}

void TEffPoints::Sort()
{
    std::stable_sort(FPoints.begin(), FPoints.end(),
                     [](const std::unique_ptr<TEffPoint>& a, const std::unique_ptr<TEffPoint>& b) {
                         return a->Energy() < b->Energy();
                     });
}

TEffPoint* TEffPoints::GetEffPoint(int idx)
{
    return idx >= 0 && idx < Count() ? FPoints[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TEffPoint* TEffPoints::GetEffPoint(int idx) const
{
    return idx >= 0 && idx < Count() ? FPoints[static_cast<std::size_t>(idx)].get() : nullptr;
}

void TEffPoints::SaveToStream(TStream& stream) const
{
    stream.WriteInt32(Count());
    for (const auto& p : FPoints)
        p->SaveToStream(stream);
}

void TEffPoints::LoadFromStream(TStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    // A point takes at least 52 bytes (six doubles and the string count).
    constexpr std::size_t MinimumPointSize = 6 * 8 + 4;
    std::vector<std::unique_ptr<TEffPoint>> points;
    if (count > 0) {
        // The check comes before reserve, so that a damaged count is compared with the stream
        // before it sizes an allocation.
        stream.RequireAvailable(count, MinimumPointSize, "efficiency points");
        points.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            auto p = std::make_unique<TEffPoint>();
            p->LoadFromStream(stream);
            points.push_back(std::move(p));
        }
    }
    FPoints = std::move(points);
}

// ---------------------------------------------------------------------------------------------
// TEffData

TEffData::TEffData(int power, double leftBound, double rightBound, double quality, const TMatrix* matrix,
                   const TVector* vector)
    : FQuality(quality), FRightBound(rightBound), FLeftBound(leftBound), FPower(power)
{
    if (matrix)
        FMatrix = *matrix;
    if (vector)
        FVector = *vector;
}

namespace {

// P_k(x) for the basis held in column k of m (row i multiplies x^(k - i)), by Horner's scheme.
double Basis(const TMatrix& m, int k, double x)
{
    // For k = 2, a column (2, 3, 4) and x = 10 the value runs 2, 23, 234, which is 2x^2 + 3x + 4.
    double value = 0;
    for (int i = 0; i <= k; ++i)
        value = value * x + m.GetValue(i, k);
    return value;
}

} // namespace

double TEffData::BasisAt(int k, double x) const
{
    if (!FMatrix)
        throw EMatrixError("Efficiency zone without basis polynomials");
    // k counts from 1 here and columns from 0, so k = 1 evaluates column 0. PartialValueAt and
    // StdDevAt use the same one-based count.
    return Basis(*FMatrix, k - 1, x);
}

double TEffData::PartialValueAt(int terms, double x) const
{
    // The clamp keeps the sum inside the columns and coefficients that Power covers. With no terms
    // the result is 0 before the vector is looked at, so a zone of power 0 needs neither matrix
    // nor vector.
    const int n = std::min(terms, FPower);
    if (n <= 0)
        return 0;
    if (!FVector)
        throw EVectorError("Efficiency zone without coefficients");
    double value = 0;
    for (int k = 1; k <= n; ++k)
        value += BasisAt(k, x) * FVector->GetValue(k - 1);
    return value;
}

double TEffData::ValueAt(double x) const { return PartialValueAt(FPower, x); }

double TEffData::StdDevAt(double x) const
{
    // A single term has a constant basis, so the deviation is the quality itself and no matrix is
    // needed.
    if (FPower <= 1)
        return FQuality;
    // The sum starts at 1 for the square of the first basis polynomial, which Recalibrate sets to
    // the constant 1. With quality 0.01, two terms and a second polynomial of value 2 at x, the
    // result is 0.01 * sqrt(5), about 0.022.
    double sum = 1;
    for (int k = 2; k <= FPower; ++k) {
        const double b = BasisAt(k, x);
        sum += b * b;
    }
    return FQuality * std::sqrt(sum);
}

int TEffData::Recalibrate(const TEffPoints& data)
{
    const int n = data.Count();
    if (n < 1 || FPower < 1)
        return -1;
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), w(x.size());
    std::set<double> distinct;
    double S = 0;
    for (int i = 0; i < n; ++i) {
        const TEffPoint& p = *data.GetEffPoint(i);
        // The comparison is negated so that NaN is refused too, since it fails every comparison;
        // isfinite then catches infinities. One bad point rejects the whole fit.
        if (!(p.Energy() > 0 && p.Eff() > 0 && p.dEff() > 0) || !std::isfinite(p.Energy()) ||
            !std::isfinite(p.Eff()) || !std::isfinite(p.dEff()))
            return -1;
        const std::size_t j = static_cast<std::size_t>(i);
        x[j] = std::log10(p.Energy());
        y[j] = std::log10(p.Eff());
        // A dEff of 2.3 per cent gives s = 0.01 and a weight of 10000.
        const double s = p.dEff() / PercentToLgSigma;
        w[j] = 1 / (s * s);
        S += w[j];
        distinct.insert(x[j]);
    }
    // A polynomial of Power terms needs as many distinct abscissas; fewer leave a basis polynomial
    // that vanishes on every point.
    if (static_cast<int>(distinct.size()) < FPower)
        return -1;
    // Weights that add up to 1 turn each weighted sum into a weighted mean, and give the constant
    // polynomial 1 the norm 1 without further scaling.
    for (double& wi : w)
        wi /= S;
    // S is still the sum of the unscaled weights, so this is the standard deviation of the
    // weighted mean of y. Four points with s = 0.01 give 0.005.
    const double sMin = std::sqrt(1 / S);

    // The new matrix and vector are never smaller than the ones they replace, even when those are
    // larger than Power requires.
    const int size = std::max({FPower, FMatrix ? FMatrix->Rows() : 0, FMatrix ? FMatrix->Cols() : 0});
    TMatrix m(size, size);
    TVector v(std::max(FPower, FVector ? FVector->Length() : 0));

    auto weightedSum = [&](auto term) {
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            sum += w[i] * term(i);
        return sum;
    };

    m.SetValue(0, 0, 1);
    if (FPower > 1) {
        // Subtracting the weighted mean makes the second polynomial orthogonal to the constant.
        // Abscissas 2 and 3 of equal weight give x - 2.5.
        const double xbar = weightedSum([&](std::size_t i) { return x[i]; });
        m.SetValue(0, 1, 1);
        m.SetValue(1, 1, -xbar);
    }
    for (int k = 1; k < FPower; ++k) {
        // Column k is complete but not yet scaled. For x - 2.5 on the points 2 and 3 the norm is
        // 0.5, and the column becomes 2x - 5, with values -1 and 1.
        const double norm = std::sqrt(weightedSum([&](std::size_t i) {
            const double b = Basis(m, k, x[i]);
            return b * b;
        }));
        if (!(norm > 0) || !std::isfinite(norm))
            return -1;
        for (int r = 0; r <= k; ++r)
            m.SetValue(r, k, m.GetValue(r, k) / norm);
        // The last column has no successor; going on would write column FPower, which the matrix
        // need not have.
        if (k + 1 > FPower - 1)
            break;
        // The next polynomial is (x - alpha) P_k - beta P_(k-1). Both factors are plain
        // projections only because columns k and k - 1 are already normalised, so the scaling
        // above has to come first.
        const double alpha = weightedSum([&](std::size_t i) {
            const double b = Basis(m, k, x[i]);
            return x[i] * b * b;
        });
        const double beta =
            weightedSum([&](std::size_t i) { return x[i] * Basis(m, k, x[i]) * Basis(m, k - 1, x[i]); });
        // Multiplying by x keeps a coefficient in its row, as the degree grows with the column.
        // The alpha term therefore comes from one row higher in column k and the beta term from
        // two rows higher in column k - 1. Row 0 receives neither, and the last row receives
        // nothing from x P_k.
        m.SetValue(0, k + 1, m.GetValue(0, k));
        m.SetValue(1, k + 1, m.GetValue(1, k) - alpha * m.GetValue(0, k));
        for (int r = 2; r <= k; ++r)
            m.SetValue(r, k + 1, m.GetValue(r, k) - alpha * m.GetValue(r - 1, k) - beta * m.GetValue(r - 2, k - 1));
        m.SetValue(k + 1, k + 1, -alpha * m.GetValue(k, k) - beta * m.GetValue(k - 1, k - 1));
    }

    // Each coefficient is projected from what the earlier terms left over, not from y. With an
    // orthonormal basis both give the same value in exact arithmetic, but this way limits the
    // build-up of rounding errors.
    std::vector<double> r = y;
    for (int k = 0; k < FPower; ++k) {
        const double c = weightedSum([&](std::size_t i) { return Basis(m, k, x[i]) * r[i]; });
        v.SetValue(k, c);
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] -= c * Basis(m, k, x[i]);
    }

    double quality = 0;
    for (int terms = 1; terms <= FPower; ++terms) {
        double q = weightedSum([&](std::size_t i) {
            double fitted = 0;
            for (int k = 0; k < terms; ++k)
                fitted += Basis(m, k, x[i]) * v.GetValue(k);
            return (y[i] - fitted) * (y[i] - fitted);
        });
        // A mean square residual of 0.0001 with 6 points and 2 terms gives 2 * sqrt(0.0001 / 4) =
        // 0.01. With as many terms as points there is no degree of freedom to divide by, and q
        // stays the mean square.
        if (n - terms > 0)
            q = 2 * std::sqrt(q / (n - terms));
        if (terms == 1 || q <= quality)
            quality = q;
    }
    // A fit that passes almost exactly through its points would claim nearly no uncertainty; the
    // point errors set the lower limit.
    if (quality < sMin)
        quality = sMin;
    if (!std::isfinite(quality))
        return -1;

    // Nothing in the zone changes before this point, so each earlier return of -1 leaves the old
    // fit usable. Bounds and power are kept.
    FMatrix = std::move(m);
    FVector = std::move(v);
    FQuality = quality;
    return 0;
}

void TEffData::SaveToStream(TStream& stream) const
{
    // The right bound goes before the left one, and a missing matrix or vector is written as an
    // empty one, so the layout is the same for each zone.
    stream.WriteDouble(FQuality);
    stream.WriteDouble(FRightBound);
    stream.WriteDouble(FLeftBound);
    stream.WriteInt32(FPower);
    (FMatrix ? *FMatrix : TMatrix()).SaveToStream(stream);
    (FVector ? *FVector : TVector()).SaveToStream(stream);
}

void TEffData::LoadFromStream(TStream& stream)
{
    const double quality = stream.ReadDouble();
    const double right = stream.ReadDouble();
    const double left = stream.ReadDouble();
    const std::int32_t power = stream.ReadInt32();
    TMatrix m;
    m.LoadFromStream(stream);
    TVector v;
    v.LoadFromStream(stream);
    // A zone is evaluated from the first `power` basis polynomials (columns of the matrix) and as
    // many coefficients: a stream that holds fewer is damaged, refused before anything evaluates it.
    if (power > 0 && (m.Rows() < power || m.Cols() < power || v.Length() < power))
        throw EStreamError("Efficiency zone of power " + std::to_string(power) + " holds a " +
                           std::to_string(m.Rows()) + "x" + std::to_string(m.Cols()) + " basis and " +
                           std::to_string(v.Length()) + " coefficients");
    FQuality = quality;
    FRightBound = right;
    FLeftBound = left;
    FPower = power;
    // Both are set after a load, even if the saved zone had none: Matrix() and Vector() then point
    // to empty objects instead of giving nullptr.
    FMatrix = std::move(m);
    FVector = std::move(v);
}

// ---------------------------------------------------------------------------------------------
// TEffDataList

TEffDataList::TEffDataList(const TEffDataList& other) : FXEMin(other.FXEMin), FXEMax(other.FXEMax)
{
    FData.reserve(other.FData.size());
    for (const auto& d : other.FData)
        FData.push_back(std::make_unique<TEffData>(*d));
}

TEffDataList& TEffDataList::operator=(const TEffDataList& other)
{
    if (this != &other) {
        // Copying first and moving afterwards leaves this list untouched if the copy throws.
        TEffDataList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TEffData* TEffDataList::AddData(std::unique_ptr<TEffData> data)
{
    if (!data)
        return nullptr;
    // The address is taken before the move. Sorting moves the owning pointers and not the zones,
    // so it still names the added zone afterwards, whatever its index.
    TEffData* added = data.get();
    FData.push_back(std::move(data));
    std::stable_sort(FData.begin(), FData.end(),
                     [](const std::unique_ptr<TEffData>& a, const std::unique_ptr<TEffData>& b) {
                         return a->LeftBound() < b->LeftBound();
                     });
    FXEMin = FData.front()->LeftBound();
    // This is the right bound of the zone with the greatest left bound, not the greatest right
    // bound: [1, 3] and [2, 2.5] give 2.5.
    FXEMax = FData.back()->RightBound();
    return added;
}

TEffData* TEffDataList::GetEffData(int idx)
{
    return idx >= 0 && idx < Count() ? FData[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TEffData* TEffDataList::GetEffData(int idx) const
{
    return idx >= 0 && idx < Count() ? FData[static_cast<std::size_t>(idx)].get() : nullptr;
}

int TEffDataList::GetDataIdx(double x) const
{
    const int count = Count();
    if (count == 0)
        return -1;
    // Abscissas beyond either end go to the end zone, whose polynomial is then extrapolated.
    if (x < FXEMin)
        return 0;
    if (x > FXEMax)
        return count - 1;
    int i = 0;
    while (i < count - 1 && x > FData[static_cast<std::size_t>(i)]->RightBound())
        ++i;
    const TEffData& zone = *FData[static_cast<std::size_t>(i)];
    // With zones [1, 2] and [2.2, 3], x = 2.05 stops the loop at index 1. It is 0.05 from the
    // bound below and 0.15 from the one above, so index 0 is returned.
    if (x < zone.LeftBound() && i > 0) {
        // In the gap after zone i - 1: the nearer bound wins, a tie goes to zone i.
        const double previousRight = FData[static_cast<std::size_t>(i - 1)]->RightBound();
        return std::abs(previousRight - x) < std::abs(zone.LeftBound() - x) ? i - 1 : i;
    }
    // With zones [1, 2.4] and [2, 3], x = 2.1 lies 0.3 from the right bound of the first and 1.1
    // from its left, so the second governs. A bound shared by two zones goes to the upper one for
    // the same reason.
    if (i == count - 1 || x < FData[static_cast<std::size_t>(i + 1)]->LeftBound())
        return i;
    // Where zones i and i + 1 overlap: the upper half of zone i, measured on its own bounds, goes
    // to zone i + 1.
    return std::abs(zone.RightBound() - x) <= std::abs(zone.LeftBound() - x) ? i + 1 : i;
}

void TEffDataList::SaveToStream(TStream& stream) const
{
    stream.WriteInt32(Count());
    for (const auto& d : FData)
        d->SaveToStream(stream);
}

void TEffDataList::LoadFromStream(TStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    // A zone takes at least 40 bytes: three doubles, the power and two empty counts of the matrix
    // and one of the vector.
    constexpr std::size_t MinimumZoneSize = 3 * 8 + 4 + 8 + 4;
    TEffDataList read;
    if (count > 0) {
        stream.RequireAvailable(count, MinimumZoneSize, "efficiency zones");
        for (std::int32_t i = 0; i < count; ++i) {
            auto zone = std::make_unique<TEffData>(0, 0, 0, 0);
            zone->LoadFromStream(stream);
            // Going through AddData restores the order by left bound and computes the limits,
            // whatever order the stream has.
            read.AddData(std::move(zone));
        }
    }
    FData = std::move(read.FData);
    // An empty list keeps the earlier limits, as Clear does; GetDataIdx returns -1 before it would
    // read them.
    if (!FData.empty()) {
        FXEMin = read.FXEMin;
        FXEMax = read.FXEMax;
    }
}
