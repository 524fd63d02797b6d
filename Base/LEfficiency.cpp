/*
 * Evaluates detector efficiencies and keeps the calibrations in an owning list that is searched by
 * detector, geometry, point and volume. An entry's type decides whether a value comes from blended
 * curve zones, interpolated points or one stored number, and the longer evaluation overloads start
 * from that basic result and then correct it for a detector edge or for self-absorption. Energies
 * enter the evaluation as lg(E / keV), and uncertainties are in per cent. Overflow is turned into
 * the largest finite double, while an entry with nothing to evaluate throws. The list hands out
 * raw pointers that it still owns, so they end with the entry they point to.
 */
#include "LEfficiency.h"

#include "FormatSettings.h"
#include "LFormatNIVO.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// dEff is a relative uncertainty in per cent; times 1/(100 ln 10) it is the sigma of lg(Eff).
constexpr double PercentToLgSigma = 230;
// Efficiencies that overflow are reported as the largest finite double.
constexpr double MaxEfficiency = DBL_MAX;
// Above this lg(Eff) the power of ten overflows.
constexpr double MaxLgEfficiency = 309;
// Overlaps of zones shorter than this (lg units) are blended half and half.
constexpr double MinOverlap = 0.001;
// Volumes further apart than this (ml) are not the same sample.
constexpr double MaxVolumeDifference = 10000;

bool SameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Values of y between about 308.25 and 309 pass the first test and still overflow in pow, so the
// result is tested again. That second test also turns a NaN into MaxEfficiency.
double PowerOfTen(double y)
{
    if (y > MaxLgEfficiency)
        return MaxEfficiency;
    const double value = std::pow(10.0, y);
    return std::isfinite(value) ? value : MaxEfficiency;
}

// With withoutSide set, two points that share a name match whatever their sides are.
bool SamePoint(const TMeasurementPoint& a, const TMeasurementPoint& b, bool withoutSide)
{
    return SameText(a.Name(), b.Name()) && (withoutSide || SameText(a.Side(), b.Side()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TEffEntry

TEffEntry::TEffEntry() = default;

// Written by hand because the zones sit behind a unique_ptr and need a deep copy. A field added to
// the class must be added here too, or copies silently get its default value.
TEffEntry::TEffEntry(const TEffEntry& other)
    : FThick(other.FThick), FDThick(other.FDThick), FVolume(other.FVolume), FDensity(other.FDensity),
      FGeometry(other.FGeometry), FMaterial(other.FMaterial), FDetector(other.FDetector),
      FEffDataList(other.FEffDataList ? std::make_unique<TEffDataList>(*other.FEffDataList) : nullptr),
      FSpeSectList(other.FSpeSectList), FEffSectList(other.FEffSectList), FHeight(other.FHeight),
      FDistance(other.FDistance), FEffSumm(other.FEffSumm), FUseSection(other.FUseSection), FType(other.FType),
      FSimpleEff(other.FSimpleEff), FSimpleDEff(other.FSimpleDEff), FEffPoints(other.FEffPoints),
      FCorrectionFile(other.FCorrectionFile), FSysErrorCoeff(other.FSysErrorCoeff),
      FSysErrorDegree(other.FSysErrorDegree), FPOM(other.FPOM), FEfficiencyColor(other.FEfficiencyColor),
      FEdgeCorrectionEnergy(other.FEdgeCorrectionEnergy), FEdgeCorrectionCoeff(other.FEdgeCorrectionCoeff)
{
}

TEffEntry& TEffEntry::operator=(const TEffEntry& other)
{
    if (this != &other) {
        // The copy is complete before the noexcept move begins, so an exception while copying
        // leaves this entry as it was. The old zone list is destroyed, and pointers taken from
        // EffDataList() go with it.
        TEffEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void TEffEntry::SetSysError(std::vector<double> coefficients)
{
    // The degree is taken before the move empties the argument. Three coefficients give degree 2,
    // and an empty vector gives -1, the mark for no polynomial.
    FSysErrorDegree = static_cast<int>(coefficients.size()) - 1;
    FSysErrorCoeff = std::move(coefficients);
}

void TEffEntry::SetEdgeCorrectionCoefficient(double energy, double coefficient)
{
    FEdgeCorrectionEnergy = energy;
    FEdgeCorrectionCoeff = coefficient;
}

// Returns lg(Eff) at x and puts its standard deviation, also in lg units, into s; Dovazovizi
// converts both. The zones must be in ascending order, since the scan stops at the first one that
// reaches x.
double TEffEntry::CurveValue(double x, double& s) const
{
    if (!FEffDataList || FEffDataList->Count() == 0)
        throw EEfficiencyError("Efficiency curve of " + FDetector.toStdString() + " / " + FGeometry.toStdString() +
                               " has no zones");
    const TEffDataList& zones = *FEffDataList;
    const int m = zones.Count();
    auto zone = [&](int i) -> const TEffData& { return *zones.GetEffData(i); };
    // Outside the whole range the nearest end zone alone is evaluated at x, without any blending.
    if (x < zones.XEMin()) {
        s = zone(0).StdDevAt(x);
        return zone(0).ValueAt(x);
    }
    if (x > zones.XEMax()) {
        s = zone(m - 1).StdDevAt(x);
        return zone(m - 1).ValueAt(x);
    }
    // Picks the first zone whose right bound is not below x, or the last zone. In an overlap this
    // is the left one of the pair, which the overlap blend further down relies on.
    int i = 0;
    while (i < m - 1 && x > zone(i).RightBound())
        ++i;
    // f is the weight of b: 0 gives a alone and 1 gives b alone. The deviations are blended
    // linearly with the same weights, not in quadrature.
    auto blend = [&](const TEffData& a, const TEffData& b, double f) {
        s = (1 - f) * a.StdDevAt(x) + f * b.StdDevAt(x);
        return (1 - f) * a.ValueAt(x) + f * b.ValueAt(x);
    };
    // With zones 1 to 2 and 2.5 to 3.5, x = 2.25 selects the second zone and gives f = 0.25 / 0.5
    // = 0.5. The i > 0 test keeps zone(i - 1) valid.
    if (x < zone(i).LeftBound() && i > 0) {
        // In the gap after zone i - 1: a linear blend across the gap.
        const double right = zone(i - 1).RightBound();
        return blend(zone(i - 1), zone(i), (x - right) / (zone(i).LeftBound() - right));
    }
    // Only this zone covers x. The last-zone test must come first, because zone(i + 1) does not
    // exist there.
    if (i == m - 1 || x < zone(i + 1).LeftBound()) {
        s = zone(i).StdDevAt(x);
        return zone(i).ValueAt(x);
    }
    // Where zones i and i + 1 overlap: a linear blend across the overlap.
    const double left = zone(i + 1).LeftBound();
    const double right = zone(i).RightBound();
    // With zones 1 to 2.2 and 2 to 3, x = 2.05 gives f = 0.05 / 0.2 = 0.25, so the left zone
    // counts for three quarters. The fixed 0.5 avoids dividing by an overlap width near zero.
    const double f = std::abs(right - left) < MinOverlap ? 0.5 : (x - left) / (right - left);
    return blend(zone(i), zone(i + 1), f);
}

// Interpolates between the two measured points around the energy. The points must be sorted by
// ascending energy, because the ends are taken as the limits and the search stops at the first
// higher energy.
double TEffEntry::PointsValue(double x, double& deff) const
{
    const int n = FEffPoints.Count();
    if (n == 0)
        throw EEfficiencyError("Efficiency points of " + FDetector.toStdString() + " / " + FGeometry.toStdString() +
                               " are empty");
    // The points hold energies in keV, so x is converted back from its logarithm.
    const double e = std::pow(10.0, x);
    const TEffPoint& first = *FEffPoints.GetEffPoint(0);
    const TEffPoint& last = *FEffPoints.GetEffPoint(n - 1);
    // An end without an energy (NaN from a damaged stream) would let the search below run past it.
    if (std::isnan(first.Energy()) || std::isnan(last.Energy()))
        throw EEfficiencyError("Efficiency points of " + FDetector.toStdString() + " / " + FGeometry.toStdString() +
                               " hold a point without an energy");
    // Outside the measured range the end point's values are held constant instead of being
    // extrapolated.
    if (e <= first.Energy()) {
        deff = first.dEff();
        return first.Eff();
    }
    if (e >= last.Energy()) {
        deff = last.dEff();
        return last.Eff();
    }
    // Starting at 1 keeps point k - 1 valid. Points at or below e are passed over, so two points
    // of equal energy are never taken as the pair and the energy differences used as divisors are
    // not zero.
    int k = 1;
    while (k < n - 1 && !(e < FEffPoints.GetEffPoint(k)->Energy()))
        ++k;
    const TEffPoint& a = *FEffPoints.GetEffPoint(k - 1);
    const TEffPoint& b = *FEffPoints.GetEffPoint(k);
    // Log-log in the efficiency, linear in energy for its uncertainty.
    const double lnEff = std::log(a.Eff()) +
                         (std::log(e) - std::log(a.Energy())) * (std::log(b.Eff()) - std::log(a.Eff())) /
                             (std::log(b.Energy()) - std::log(a.Energy()));
    // Example: between 100 keV (0.04, 2 %) and 400 keV (0.01, 5 %), 200 keV lies halfway on the
    // log scale and gives 0.02, while the uncertainty is 2 + 100 * 3 / 300 = 3 %.
    deff = a.dEff() + (e - a.Energy()) * (b.dEff() - a.dEff()) / (b.Energy() - a.Energy());
    const double eff = SafeExp(lnEff);
    // A result of -1 from SafeExp is taken as overflow; a real exponential cannot be negative.
    return eff == -1 ? MaxEfficiency : eff;
}

// The other overloads and GetStdDevOfRatio build on this one. The switch has no default, so a type
// value outside the three leaves eff and deff untouched, and a new type needs its own case here.
void TEffEntry::Dovazovizi(double x, double& eff, double& deff) const
{
    switch (FType) {
    case effSimple:
        eff = FSimpleEff;
        deff = FSimpleDEff;
        return;
    case effValues:
        eff = PointsValue(x, deff);
        return;
    case effCurve: {
        double s = 0;
        eff = PowerOfTen(CurveValue(x, s));
        // A sigma of 0.01 in lg(Eff) becomes 2.3 per cent.
        deff = PercentToLgSigma * s;
        return;
    }
    }
}

void TEffEntry::Dovazovizi(double x, double& eff, double& deff, bool edgeCorrect) const
{
    Dovazovizi(x, eff, deff);
    // The coefficient is 0 on a new entry, so that test prevents a division by zero, and the
    // energy must be positive before its logarithm is taken. At exactly the edge energy nothing is
    // corrected.
    if (edgeCorrect && FEdgeCorrectionEnergy > 0 && FEdgeCorrectionCoeff != 1 && FEdgeCorrectionCoeff != 0 &&
        x > std::log10(FEdgeCorrectionEnergy)) {
        eff /= FEdgeCorrectionCoeff;
        deff /= FEdgeCorrectionCoeff;
    }
}

// Multiplies the plain efficiency by exp(t * thickness), where t is the difference between the
// linear attenuation of source and sample. A sample that absorbs less than the source therefore
// gets a higher efficiency.
void TEffEntry::Dovazovizi(double x, double& eff, double& deff, double cmue, double smue, double dcmue, double dsmue,
                           double cdens, double sdens, double thick, double dthick) const
{
    double eff0 = 0, deff0 = 0;
    Dovazovizi(x, eff0, deff0);
    // Layer thicknesses are in mm, attenuation lengths in cm.
    const double t = cmue * cdens - smue * sdens;
    // With cmue 0.2, cdens 1.5, smue 0.1 and sdens 1, t is 0.2 per cm; a 10 mm layer then gives
    // exp(0.2), about 1.22.
    const double g = SafeExp(t * thick / 10);
    eff = g == -1 ? MaxEfficiency : eff0 * g;
    // With identical layers t is 0 and the factor is 1, so neither the thickness nor the
    // coefficients add any uncertainty.
    if (cmue == smue && cdens == sdens) {
        deff = deff0;
        return;
    }
    // The result is in per cent: dthick = 1 mm with t = 0.2 per cm gives 2. All terms must be in
    // per cent to be added in quadrature to deff0.
    const double thicknessTerm = 100 * dthick / 10 * t;
    double attenuationTerm = 0;
    // dsmue is not used in this branch; the shared coefficient brings in only dcmue.
    if (cmue == smue) {
        // One coefficient for both: its uncertainty acts through the density difference.
        attenuationTerm = dcmue * cmue * (cdens - sdens) * thick / 10;
        deff = std::sqrt(deff0 * deff0 + attenuationTerm * attenuationTerm + thicknessTerm * thicknessTerm);
        return;
    }
    // Two coefficients with independent uncertainties (per cent of each).
    const double c = dcmue * cmue * cdens * thick / 10;
    // The coefficient uncertainties are already in per cent, so no factor of 100 appears, unlike
    // in the thickness term. For instance 5 % of 0.2 at density 1.5 and 10 mm gives 1.5.
    const double s = dsmue * smue * sdens * thick / 10;
    deff = std::sqrt(deff0 * deff0 + c * c + s * s + thicknessTerm * thicknessTerm);
}

// Reads only the list passed in; the entry's own section lists take part only if the caller passes
// one of them.
void TEffEntry::GetCorrection(double energy, const TLinesList& sectList, double& sect, double& dsect) const
{
    sectList.InterpolateSection(sect, dsect, energy);
}

// Works on copies of both the points and the zones and installs the new curve only after the last
// zone has been fitted. That is what keeps a failure halfway from leaving a mix of old and new
// zones.
int TEffEntry::Recalibrate(const TEffPoints* points, bool edgeCorrection)
{
    if (!points || points->Count() == 0 || !FEffDataList || FEffDataList->Count() == 0)
        return -1;
    TEffPoints work(*points);
    const bool scaled = edgeCorrection && FEdgeCorrectionEnergy != 0 && FEdgeCorrectionCoeff != 1;
    if (scaled)
        for (int i = 0; i < work.Count(); ++i) {
            TEffPoint& p = *work.GetEffPoint(i);
            // The inverse of the division in Dovazovizi: with a coefficient of 2, a point of 0.01
            // above the edge is fitted as 0.02, and evaluation with edgeCorrect brings it back to
            // 0.01.
            if (p.Energy() > FEdgeCorrectionEnergy)
                p.SetEff(p.Eff() * FEdgeCorrectionCoeff);
        }
    auto refitted = std::make_unique<TEffDataList>(*FEffDataList);
    for (int z = 0; z < refitted->Count(); ++z) {
        TEffData& zone = *refitted->GetEffData(z);
        const std::unique_ptr<TEffPoints> slice = work.SlicePoints(zone.LeftBound(), zone.RightBound());
        // The null test must stay first, because the tests after it dereference the slice. A zone
        // with fewer points than its Power() is refused before any fit is tried.
        if (!slice || slice->Count() < zone.Power() || zone.Recalibrate(*slice) != 0)
            return -1;
    }
    // Pointers obtained earlier from EffDataList() are invalid after this.
    FEffDataList = std::move(refitted);
    return 0;
}

double TEffEntry::GetStdDevOfRatio(double energy1, double energy2) const
{
    if (energy1 <= 0 || energy2 <= 0 || !FEffDataList)
        return -1;
    const double x1 = std::log10(energy1);
    const double x2 = std::log10(energy2);
    // Both energies must lie in one zone, because the basis functions compared below belong to
    // that zone alone. The negative test also keeps GetEffData from getting an index for an energy
    // without a zone.
    const int idx = FEffDataList->GetDataIdx(x1);
    if (idx < 0 || idx != FEffDataList->GetDataIdx(x2))
        return -1;
    const TEffData& zone = *FEffDataList->GetEffData(idx);
    double eff1 = 0, eff2 = 0, d = 0;
    Dovazovizi(x1, eff1, d);
    Dovazovizi(x2, eff2, d);
    const double a = std::log10(eff1 / eff2);
    double sum = 0;
    for (int k = 1; k <= zone.Power(); ++k) {
        const double diff = zone.BasisAt(k, x1) - zone.BasisAt(k, x2);
        sum += diff * diff;
    }
    const double b = zone.Quality() * std::sqrt(sum);
    return (std::exp(a + b) - std::exp(a - b)) / 2;
}

void EfficiencyRatioCorrection(const TEffEntry& entry1, const TEffEntry& entry2, double v, double dv, double energy,
                               double& vOut, double& dvOut)
{
    double eff1 = 0, d1 = 0, eff2 = 0, d2 = 0;
    entry1.Dovazovizi(std::log10(energy), eff1, d1);
    entry2.Dovazovizi(std::log10(energy), eff2, d2);
    vOut = v * eff2 / eff1;
    dvOut = std::sqrt(dv * dv + std::pow(eff1 * d1 / 100, 2) + std::pow(eff2 * d2 / 100, 2));
}

// ---------------------------------------------------------------------------------------------
// TEffEntryList

TEffEntryList& TEffEntryList::operator=(const TEffEntryList& other)
{
    CopyFrom(&other);
    return *this;
}

// Takes ownership and returns a pointer for further editing, or nullptr for a null entry. Entries
// are separate heap objects, so the pointer stays valid when the vector grows or other entries are
// deleted.
TEffEntry* TEffEntryList::AddEntry(std::unique_ptr<TEffEntry> entry)
{
    if (!entry)
        return nullptr;
    FEntries.push_back(std::move(entry));
    return FEntries.back().get();
}

void TEffEntryList::Clear()
{
    while (!FEntries.empty())
        FEntries.pop_back();
}

// Replaces the contents with deep copies; the copy constructor and copy assignment both go through
// here. A null source leaves the list unchanged rather than emptying it.
void TEffEntryList::CopyFrom(const TEffEntryList* other)
{
    if (!other || other == this)
        return;
    std::vector<std::unique_ptr<TEffEntry>> copy;
    copy.reserve(other->FEntries.size());
    for (const auto& e : other->FEntries)
        copy.push_back(std::make_unique<TEffEntry>(*e));
    // Replaced only once every copy exists, so an exception while copying leaves the old entries
    // in place. Pointers to those entries end here.
    FEntries = std::move(copy);
}

TEffEntry* TEffEntryList::GetEffEntry(int idx)
{
    return idx >= 0 && idx < Count() ? FEntries[static_cast<std::size_t>(idx)].get() : nullptr;
}

const TEffEntry* TEffEntryList::GetEffEntry(int idx) const
{
    return idx >= 0 && idx < Count() ? FEntries[static_cast<std::size_t>(idx)].get() : nullptr;
}

TEffEntry* TEffEntryList::GetEffEntryByGeometry(const QString& geometry)
{
    // Searched from the back so that the entry added last wins among duplicates; EntryByDetGeom
    // returns the first one instead.
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        if (SameText((*it)->Geometry(), geometry))
            return it->get();
    return nullptr;
}

TEffEntry* TEffEntryList::EntryByDetGeom(const QString& detector, const QString& geometry)
{
    for (const auto& e : FEntries)
        if (SameText(e->Detector(), detector) && SameText(e->Geometry(), geometry))
            return e.get();
    return nullptr;
}

TEffEntry* TEffEntryList::EntryByDetGeomVolume(const QString& detector, const QString& geometry, double volume)
{
    TEffEntry* best = nullptr;
    double bestDifference = MaxVolumeDifference;
    for (const auto& e : FEntries) {
        if (!SameText(e->Detector(), detector) || !SameText(e->Geometry(), geometry))
            continue;
        const double difference = std::abs(e->Volume() - volume);
        // The strict comparison excludes a difference of exactly 10000 ml and lets the earlier
        // entry win a tie: with volumes 100 and 500, a request for 300 returns whichever is stored
        // first.
        if (difference < bestDifference) {
            best = e.get();
            bestDifference = difference;
        }
    }
    return best;
}

TEffEntry* TEffEntryList::NearestEntry(const QString& detector, const TMeasurementPoint& pom)
{
    TEffEntry* best = nullptr;
    double bestMean = 0;
    for (const auto& e : FEntries) {
        // Entries without points are skipped here, which also keeps the mean below from dividing
        // by zero. Name and side of the point must both match.
        if (!SameText(e->Detector(), detector) || !SamePoint(e->POM(), pom, false) || e->EffPoints().Count() == 0)
            continue;
        double sum = 0;
        for (int i = 0; i < e->EffPoints().Count(); ++i)
            sum += e->EffPoints().GetEffPoint(i)->Eff();
        const double mean = sum / e->EffPoints().Count();
        // The search starts from 0, so an entry whose mean is not positive is never returned. The
        // mean uses the stored points whatever the entry's type is.
        if (mean > bestMean) {
            best = e.get();
            bestMean = mean;
        }
    }
    return best;
}

TEffEntry* TEffEntryList::GetNearestEntry(const QString& detector, const QString& geometry, double distance)
{
    TEffEntry* best = nullptr;
    for (const auto& e : FEntries) {
        if (!SameText(e->Detector(), detector))
            continue;
        if (!geometry.isEmpty() && !e->Geometry().contains(geometry, Qt::CaseSensitive))
            continue;
        // The first match is taken at any distance, so there is no upper limit as there is for
        // volumes. On equal distances the earlier entry stays.
        if (!best || std::abs(e->Distance() - distance) < std::abs(best->Distance() - distance))
            best = e.get();
    }
    return best;
}

bool TEffEntryList::HasEntry(const QString& detector, const QString& geometry) const
{
    int idx = -1;
    return HasEntry(detector, geometry, idx);
}

// idx doubles as the loop counter and holds the first match on success, or -1 otherwise. An int
// variable as third argument selects this overload, while a literal or a double selects the one
// that compares volumes.
bool TEffEntryList::HasEntry(const QString& detector, const QString& geometry, int& idx) const
{
    for (idx = 0; idx < Count(); ++idx) {
        const TEffEntry& e = *FEntries[static_cast<std::size_t>(idx)];
        if (SameText(e.Detector(), detector) && SameText(e.Geometry(), geometry))
            return true;
    }
    idx = -1;
    return false;
}

// Returns an index, not a truth value: a match in first place is 0, so callers must test for >= 0.
// The overloads below follow the same rule.
int TEffEntryList::HasEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom,
                            bool withoutSide) const
{
    for (int i = 0; i < Count(); ++i) {
        const TEffEntry& e = *FEntries[static_cast<std::size_t>(i)];
        if (SameText(e.Detector(), detector) && SameText(e.Geometry(), geometry) && SamePoint(e.POM(), pom, withoutSide))
            return i;
    }
    return -1;
}

int TEffEntryList::HasEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom,
                            double volume, bool withoutSide) const
{
    for (int i = 0; i < Count(); ++i) {
        const TEffEntry& e = *FEntries[static_cast<std::size_t>(i)];
        // The volume is compared exactly, so a rounded value does not match. EntryByDetGeomVolume
        // is the tolerant lookup.
        if (SameText(e.Detector(), detector) && SameText(e.Geometry(), geometry) &&
            SamePoint(e.POM(), pom, withoutSide) && e.Volume() == volume)
            return i;
    }
    return -1;
}

int TEffEntryList::HasEntry(const QString& detector, const TMeasurementPoint& pom, bool withoutSide) const
{
    for (int i = 0; i < Count(); ++i) {
        const TEffEntry& e = *FEntries[static_cast<std::size_t>(i)];
        if (SameText(e.Detector(), detector) && SamePoint(e.POM(), pom, withoutSide))
            return i;
    }
    return -1;
}

int TEffEntryList::HasEntry(const QString& detector, const QString& geometry, double volume) const
{
    for (int i = 0; i < Count(); ++i) {
        const TEffEntry& e = *FEntries[static_cast<std::size_t>(i)];
        if (SameText(e.Detector(), detector) && SameText(e.Geometry(), geometry) && e.Volume() == volume)
            return i;
    }
    return -1;
}

// Removes only the first match, so later duplicates stay. Indices after it shift down by one.
void TEffEntryList::DeleteEntry(const QString& detector, const QString& geometry)
{
    int idx = -1;
    if (HasEntry(detector, geometry, idx))
        FEntries.erase(FEntries.begin() + idx);
}

void TEffEntryList::DeleteEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom)
{
    const int idx = HasEntry(detector, geometry, pom, false);
    if (idx >= 0)
        FEntries.erase(FEntries.begin() + idx);
}

void TEffEntryList::DeleteEntry(int idx)
{
    if (idx < 0 || idx >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(idx) + ")");
    FEntries.erase(FEntries.begin() + idx);
}

void TEffEntryList::FillEntryList(const QString& detector, const QString& geometry, TEffEntryList* target) const
{
    // The target must not be this list, because clearing it would destroy the entries about to be
    // copied. The call then does nothing.
    if (!target || target == this)
        return;
    target->Clear();
    for (const auto& e : FEntries)
        if (SameText(e->Detector(), detector) && SameText(e->Geometry(), geometry))
            target->AddEntry(std::make_unique<TEffEntry>(*e));
}

void TEffEntryList::FillEntryList(const QString& detector, const QString& geometry, const TMeasurementPoint& pom,
                                  bool withoutSide, TEffEntryList* target) const
{
    if (!target || target == this)
        return;
    target->Clear();
    for (const auto& e : FEntries) {
        if (!SameText(e->Detector(), detector) || !SameText(e->Geometry(), geometry))
            continue;
        // An entry whose point has no name fits any point requested, unlike in HasEntry, where the
        // names must be equal.
        if (!e->POM().Name().isEmpty() && !SamePoint(e->POM(), pom, withoutSide))
            continue;
        target->AddEntry(std::make_unique<TEffEntry>(*e));
    }
}

// Duplicate volumes are kept, and the order is that of the entries. Text i therefore belongs to
// entry i of the list that FillEntryList gives for the same detector and geometry.
void TEffEntryList::FillVolumeList(const QString& detector, const QString& geometry, QStringList* volumes) const
{
    if (!volumes)
        return;
    volumes->clear();
    const TFormatSettings settings;
    for (const auto& e : FEntries)
        if (SameText(e->Detector(), detector) && SameText(e->Geometry(), geometry))
            *volumes << FormatFloat(u"########0.0##", e->Volume(), settings);
}

// Adds to the list without clearing it, so several detectors can be collected in turn. Detector
// names are trimmed on both sides here, while the lookups compare them untrimmed.
void TEffEntryList::ListGeometries(const QString& detector, QStringList* geometries) const
{
    if (!geometries)
        return;
    for (const auto& e : FEntries)
        if (SameText(e->Detector().trimmed(), detector.trimmed()) && !geometries->contains(e->Geometry(), Qt::CaseInsensitive))
            *geometries << e->Geometry();
}

void TEffEntryList::ListGeometries(const QString& detector, const TMeasurementPoint& pom, QStringList* geometries) const
{
    if (!geometries)
        return;
    // Only the point's name is compared; its side plays no part.
    for (const auto& e : FEntries)
        if (SameText(e->Detector().trimmed(), detector.trimmed()) && SameText(e->POM().Name(), pom.Name()) &&
            !geometries->contains(e->Geometry(), Qt::CaseInsensitive))
            *geometries << e->Geometry();
}

void TEffEntryList::ListDetectors(QStringList* detectors) const
{
    if (!detectors)
        return;
    for (const auto& e : FEntries)
        if (!detectors->contains(e->Detector(), Qt::CaseInsensitive))
            *detectors << e->Detector();
}

// An entry without a side contributes an empty string, so the result can hold a blank item;
// detectors and point names behave the same way.
void TEffEntryList::ListSides(QStringList* sides) const
{
    if (!sides)
        return;
    for (const auto& e : FEntries)
        if (!sides->contains(e->POM().Side(), Qt::CaseInsensitive))
            *sides << e->POM().Side();
}

void TEffEntryList::ListPOMNames(QStringList* names) const
{
    if (!names)
        return;
    for (const auto& e : FEntries)
        if (!names->contains(e->POM().Name(), Qt::CaseInsensitive))
            *names << e->POM().Name();
}

void TEffEntryList::ListPointsOfMeasurement(TMeasurementPointList* points) const
{
    if (!points)
        return;
    // Points are told apart by name alone, so of two entries at one point with different sides
    // only the first one's point is added.
    for (const auto& e : FEntries)
        if (points->IndexByName(e->POM().Name()) < 0)
            points->Add(e->POM());
}

// The entry previously in front is destroyed, not moved down, so pointers from FirstEntry() become
// invalid. A null entry changes nothing.
void TEffEntryList::SetAsFirst(std::unique_ptr<TEffEntry> entry)
{
    if (!entry)
        return;
    if (FEntries.empty())
        FEntries.push_back(std::move(entry));
    else
        FEntries.front() = std::move(entry);
}
