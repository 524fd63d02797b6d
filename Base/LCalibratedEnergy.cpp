// Energy calibration: copying, points, the classic and the zoned fit, evaluation.

#include "LCalibrated.h"

#include "LCalibratedFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns an uncertainty into the fit weight 1/u², so 0.5 gives 4. Zero, NaN and infinity are
// rejected because they would give an unusable weight; a negative value passes, since only its
// square counts. The other two arguments serve the message only.
double CheckedWeight(double Uncertainty, const char* what, double where)
{
    if (Uncertainty == 0 || !std::isfinite(Uncertainty))
        throw ECalibrationError(std::string("Calibration point at ") + std::to_string(where) + ": the " +
                                what + " uncertainty must not be zero");
    return 1 / (Uncertainty * Uncertainty);
}

// The degree later bounds the loops that index the coefficient arrays, so it is checked before it
// is stored or used in a fit.
void CheckDegree(int Degree, const char* what)
{
    if (Degree < 0 || Degree > kMaxClassicDegree)
        throw ECalibrationError(std::string("Invalid degree ") + std::to_string(Degree) + " of " + what +
                                " (allowed 0.." + std::to_string(kMaxClassicDegree) + ")");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Copying

void TClEnergy::CopyStateFrom(const TClEnergy& Source)
{
    // Copies the complete state, nuclide names and joint corrections included, and raises no
    // event. Assign builds on it, and ClassicCompanion uses it to fill a scratch object.
    if (&Source == this)
        return;
    CopyBaseState(Source);
    FEnPointList = Source.FEnPointList;
    FClEnRec = Source.FClEnRec;
    FOldStyle = Source.FOldStyle;
    FXi2 = Source.FXi2;
    FDeviations = Source.FDeviations;
}

void TClEnergy::Assign(const TCalibration& Source)
{
    if (&Source == this)
        return;
    const auto* src = dynamic_cast<const TClEnergy*>(&Source);
    if (!src)
        throw ECalibrationError("Cannot assign a width calibration to an energy calibration");
    const QStringList ownNuclides = FNuclides; // NuclideNames are not copied
    CopyStateFrom(*src);
    FNuclides = ownNuclides;
    // Replaces the plain list copy made by CopyStateFrom with one whose joint corrections are
    // reset.
    FEnPointList = TEnPointList::Copy(src->FEnPointList);
    // Must come last: the base sets the flag, version and bounds and then raises the change event,
    // by which time the points and coefficients have to be in place.
    TCalibration::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// Record, emptiness, clearing

void TClEnergy::SetClEnRec(const TClEnRec& Value)
{
    // Both degrees are checked before any member changes, so a rejected record leaves the
    // calibration as it was.
    CheckDegree(Value.LowPow, "the main energy polynomial");
    CheckDegree(Value.HighPow, "the second energy polynomial");
    // On leaving version 2, spectra and points kept for the classic form are dropped, because they
    // do not belong to the new record. A calibration already at version 1 keeps them.
    if (FVersion == 2) {
        FSpectra.clear();
        FData.Clear();
    }
    FVersion = 1;
    FClEnRec = Value;
    // The deviations corrected the former curve and would be added to the new one by
    // ChannelToEnergy.
    FDeviations.clear();
    FChanged = true;
    DoChange();
}

// All rows are validated before the stored table is replaced, so an exception keeps the old one.
// DeviationAt relies on the ascending order set up here; rows with equal energies stay in the
// order given.
void TClEnergy::SetDeviations(std::vector<TEnergyDeviation> Rows)
{
    for (const TEnergyDeviation& r : Rows)
        if (!std::isfinite(r.Energy) || !std::isfinite(r.Deviation))
            throw ECalibrationError("An energy deviation row is not a number");
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const TEnergyDeviation& a, const TEnergyDeviation& b) { return a.Energy < b.Energy; });
    FDeviations = std::move(Rows);
    FChanged = true;
    DoChange();
}

double TClEnergy::DeviationAt(double Energy) const
{
    if (FDeviations.empty())
        return 0;
    // Outside the table the nearest end row applies unchanged, with no extrapolation. Written as a
    // negation, the test also sends a NaN energy to the first row instead of on to the search.
    if (!(Energy > FDeviations.front().Energy))
        return FDeviations.front().Deviation;
    if (!(Energy < FDeviations.back().Energy))
        return FDeviations.back().Deviation;
    // The energy now lies strictly between the first and last rows, so hi is never the end and hi
    // - 1 is a valid row.
    const auto hi = std::upper_bound(FDeviations.begin(), FDeviations.end(), Energy,
                                     [](double e, const TEnergyDeviation& r) { return e < r.Energy; });
    const auto lo = hi - 1;
    const double span = hi->Energy - lo->Energy;
    if (!(span > 0))
        return lo->Deviation;
    // Linear interpolation: rows (100, 0.2) and (200, 0.4) give 0.3 at energy 150.
    return lo->Deviation + (hi->Deviation - lo->Deviation) * (Energy - lo->Energy) / span;
}

bool TClEnergy::GetEmpty() const
{
    if (FVersion != 1)
        return FZoneDataList.Count() == 0;
    const TClEnRec& r = FClEnRec;
    // Judges the classic form by its record and not by its points: data without a fit is still
    // empty, while a main degree above 0 counts as content even if its coefficients are zero.
    return !(r.LowPow > 0 || r.HighPow != 0 || r.LowCoeff[0] != 0 || r.HighCoeff[0] != 0);
}

// Gives 0, 1 or 2, since the classic record and the first zone are tested independently of the
// current version.
int TClEnergy::GetCalibrationCount() const
{
    int n = (FClEnRec.LowPow > 0 && FClEnRec.LowCoeff[0] != 0) ? 1 : 0;
    const TZoneData* first = FZoneDataList.GetZoneData(0);
    if (first && first->Power() > 0)
        ++n;
    return n;
}

void TClEnergy::ClearData()
{
    TCalibration::ClearData();
    if (FOrtogonalPol)
        FEnPointList.Clear();
}

// Removes points, zones, coefficients and deviations whatever the version, unlike ClearData, which
// follows the flag. The version and classic channel bounds stay, and no change event is raised.
void TClEnergy::EmptyCalibration()
{
    TCalibration::EmptyCalibration();
    FEnPointList.Clear();
    FZoneDataList.Clear();
    FClEnRec = TClEnRec{};
    FDeviations.clear();
}

// Discards fit results but keeps the points for another fit. In the zoned form the zones go too,
// so they must be set up again before Calibrate can succeed.
void TClEnergy::EmptyCalibrationCoeff()
{
    FDeviations.clear();
    if (FVersion == 1) {
        FClEnRec = TClEnRec{};
        return;
    }
    for (TEnPoint& p : FEnPointList) {
        p.ECl = 0;
        p.dECl = 0;
    }
    FZoneDataList.Clear();
}

// ---------------------------------------------------------------------------------------------
// Points

void TClEnergy::AddEnPoint(const TEnPoint& AEnPoint)
{
    if (FVersion == 1) {
        // A zero uncertainty becomes weight 0, which makes the point count for nothing in the
        // normal equations; the overloads taking separate values throw instead. An uncertainty of
        // 0.1 gives weight 100.
        const double w = AEnPoint.dESpe == 0 ? 0 : 1 / (AEnPoint.dESpe * AEnPoint.dESpe);
        FData.Add(Point3(AEnPoint.Ch, AEnPoint.ELib(), w));
        return;
    }
    FEnPointList.AddEnPoint(TEnPoint::Copy(AEnPoint));
}

void TClEnergy::AddEnPoint(double AEnergy, double AdEnergy, double AChannel, const QString& ASpe,
                           const QString& ANuclName, bool AMan)
{
    // Checked ahead of the version branch, so a zero uncertainty is refused in both forms,
    // although the zoned form stores the uncertainty itself and not the weight.
    const double w = CheckedWeight(AdEnergy, "energy", AChannel);
    if (FVersion == 1) {
        FData.Add(Point3(AChannel, 0, w));
        return;
    }
    TEnPoint p;
    p.Ch = AChannel;
    p.ESpe = AEnergy;
    p.dESpe = AdEnergy;
    p.Spectrum = ASpe;
    p.NuclName = ANuclName;
    p.Enable = AMan;
    FEnPointList.AddEnPoint(std::move(p));
    AddNuclide(ANuclName);
}

void TClEnergy::AddEnPoint(double AEnergy, double AdEnergy, double ALibEnergy, double AChannel,
                           const QString& ASpe, const QString& ANuclName, bool AMan)
{
    AddEnPoint(AEnergy, AdEnergy, ALibEnergy, AChannel, ASpe, ANuclName, AMan, 0, 0);
}

void TClEnergy::AddEnPoint(double AEnergy, double AdEnergy, double ALibEnergy, double AChannel,
                           const QString& ASpe, const QString& ANuclName, bool AMan, double ACalcEnergy,
                           double ACalcdEnergy)
{
    const double w = CheckedWeight(AdEnergy, "energy", AChannel);
    if (FVersion == 1) {
        // The classic form keeps just the channel, the library energy as Y and the weight. The
        // measured energy, names and enable flag have no place in it.
        FData.Add(Point3(AChannel, ALibEnergy, w));
        return;
    }
    TEnPoint p;
    p.Ch = AChannel;
    p.ESpe = AEnergy;
    p.dESpe = AdEnergy;
    p.DefineELib(ALibEnergy);
    p.ECl = ACalcEnergy;
    p.dECl = ACalcdEnergy;
    p.Spectrum = ASpe;
    p.NuclName = ANuclName;
    p.Enable = AMan;
    FEnPointList.AddEnPoint(std::move(p));
    AddNuclide(ANuclName);
}

// Changes one field of a point without refitting or raising the change event. A bad index is
// handled differently by form: negative values are ignored in both, but one past the end raises an
// error in the classic form and is ignored in the zoned one.
void TClEnergy::ReWritePoint(int Idx, TParameterChange AParameter, double AValue)
{
    if (Idx < 0)
        return;
    if (FVersion == 1) {
        T3Point p = FData.Get(Idx); // raises the list index error outside Data
        switch (AParameter) {
        case pcEnergy:
            p.Y = AValue;
            break;
        case pcdEnergy:
            // AValue is an uncertainty while the point stores a weight, so 0.5 is stored as 4. If
            // the check throws, the stored point is intact, because p is a copy until Put.
            p.W = CheckedWeight(AValue, "energy", p.X);
            break;
        case pcChannal:
            p.X = AValue;
            break;
        default:
            return;
        }
        FData.Put(Idx, p);
        return;
    }
    TEnPoint* p = FEnPointList.EnPoint(Idx);
    if (!p)
        return;
    switch (AParameter) {
    case pcEnergy:
        p->ESpe = AValue;
        break;
    case pcCalcEnergy:
        p->ECl = AValue;
        break;
    case pcdEnergy:
        p->dESpe = AValue;
        break;
    case pcdCalcEnergy:
        p->dECl = AValue;
        break;
    case pcLibEnergy:
        // Goes through the setter, so a changed value also marks the library energy as defined and
        // makes an enabled point eligible for the fit.
        p->SetELib(AValue);
        break;
    case pcChannal:
        p->Ch = AValue;
        break;
    case pcEFirstPow:
        p->EFirstPow = AValue;
        break;
    default:
        break;
    }
}

// The parameter kind is ignored, since Enable is the only flag that can be changed. Classic points
// have no such flag.
void TClEnergy::ReWritePoint(int Idx, TParameterChange /*AParameter*/, bool AValue)
{
    if (FVersion == 1)
        return;
    if (TEnPoint* p = FEnPointList.EnPoint(Idx))
        p->Enable = AValue;
}

void TClEnergy::ReWritePoint(int Idx, TParameterChange AParameter, const QString& AValue)
{
    TEnPoint* p = FEnPointList.EnPoint(Idx);
    if (!p)
        return;
    if (AParameter == pcSpectrum) {
        // A text that differs only in case is treated as unchanged, so the old spelling stays.
        if (p->Spectrum.compare(AValue, Qt::CaseInsensitive) != 0)
            p->Spectrum = AValue;
    } else if (AParameter == pcNuclName) {
        if (p->NuclName.compare(AValue, Qt::CaseInsensitive) != 0) {
            p->NuclName = AValue;
            AddNuclide(AValue);
        }
    }
}

void TClEnergy::UndefineLibEnergy(int Idx)
{
    if (FVersion != 2)
        return;
    if (TEnPoint* p = FEnPointList.EnPoint(Idx))
        p->UndefineELib();
}

void TClEnergy::DeleteEnPoint(int Idx)
{
    if (!FOrtogonalPol) {
        FData.Delete(Idx);
        return;
    }
    const TEnPoint* p = FEnPointList.EnPoint(Idx);
    // The name is copied first because p refers to the list element that Delete is about to erase.
    const QString name = p ? p->NuclName : QString();
    FEnPointList.Delete(Idx);
    if (name.isEmpty() || FNuclides.isEmpty())
        return;
    // The nuclide stays listed while another point still carries it, in whatever case it is
    // spelled.
    for (const TEnPoint& q : FEnPointList)
        if (q.NuclName.compare(name, Qt::CaseInsensitive) == 0)
            return;
    FNuclides.removeOne(name);
}

int TClEnergy::EnablePointsCount() const
{
    // Enabled with a defined library energy is the same condition CalibrateV2 puts on the points
    // it fits.
    return static_cast<int>(std::count_if(FEnPointList.begin(), FEnPointList.end(), [](const TEnPoint& p) {
        return p.Enable && p.LibEnergyIsDefined();
    }));
}

// Returns the first match or -1. The comparison is strict, so a precision of 0 finds nothing, not
// even an identical channel.
int TClEnergy::IndexByChannel(double Channel, double Precision) const
{
    for (int i = 0; i < FEnPointList.Count(); ++i)
        if (std::fabs(FEnPointList.EnPoint(i)->Ch - Channel) < Precision)
            return i;
    return -1;
}

int TClEnergy::PointsInZone(double ALeftBound, double ARightBound, bool EnableOnly) const
{
    return static_cast<int>(std::count_if(FEnPointList.begin(), FEnPointList.end(), [&](const TEnPoint& p) {
        // Both bounds are exclusive here, whereas CalibrateV2 includes them: for a zone of 100 to
        // 200 a point at 150 counts and one at 100 does not. The count can therefore be lower than
        // the number of points the zone was fitted to.
        if (!(ALeftBound < p.Ch && p.Ch < ARightBound))
            return false;
        return !EnableOnly || (p.Enable && p.LibEnergyIsDefined());
    }));
}

int TClEnergy::PointsInZone(int AZoneIndex, bool EnableOnly) const
{
    const TZoneData* z = FZoneDataList.GetZoneData(AZoneIndex);
    if (!z)
        return 0;
    return PointsInZone(z->LeftBound(), z->RightBound(), EnableOnly);
}

// ---------------------------------------------------------------------------------------------
// Evaluation

double TClEnergy::EvalClassic(double Channel) const
{
    const TClEnRec& r = FClEnRec;
    // An Edge of 0 means one polynomial directly in the channel. Horner's scheme runs from the
    // highest coefficient down: 1, 2, 3 at channel 2 go 3, 8, 17.
    if (r.Edge == 0) {
        double e = 0;
        for (int k = std::min(r.LowPow, kMaxClassicDegree); k >= 0; --k)
            e = e * Channel + r.LowCoeff[k];
        return e;
    }
    // With an edge, both polynomials take the distance from it, so coefficients cannot be carried
    // over from the single form. Below the edge HighCoeff applies, and from the edge upwards
    // LowCoeff: with Edge 1000, channel 990 uses HighCoeff at t = -10.
    const double t = Channel - r.Edge;
    const bool below = Channel < r.Edge;
    const int degree = std::min(below ? r.HighPow : r.LowPow, kMaxClassicDegree);
    const TClArray& c = below ? r.HighCoeff : r.LowCoeff;
    double e = 0;
    for (int k = degree; k >= 0; --k)
        e = e * t + c[k];
    return e;
}

TValueError TClEnergy::EvalZones(double Channel) const
{
    return FZoneDataList.Evaluate(Channel, Channel);
}

void TClEnergy::EvalEn(double Channel, double& En, double& DEn) const
{
    const TValueError v = EvalZones(Channel);
    En = v.Value;
    DEn = v.Error;
}

// Version 1 reports the linear coefficient; otherwise the result is the mean slope between the
// outer zone bounds, such as 0.5 for energies 0 and 2000 at channels 0 and 4000. Deviations are
// not included.
double TClEnergy::keVChannel() const
{
    if (FVersion == 1)
        return FClEnRec.LowCoeff[1];
    const double lo = FZoneDataList.MinBound();
    const double hi = FZoneDataList.MaxBound();
    // Without zones or with a zero-width range there is no slope, and the division would fail.
    if (FZoneDataList.Count() == 0 || hi == lo)
        return 0;
    return (EvalZones(hi).Value - EvalZones(lo).Value) / (hi - lo);
}

// Compares only the main polynomial: equal degree, and each coefficient within 0.00001. Edge,
// second polynomial, zones and deviations play no part.
bool TClEnergy::IsEqual(const TClEnergy& AClEn) const
{
    if (FClEnRec.LowPow != AClEn.FClEnRec.LowPow)
        return false;
    for (int k = 0; k <= std::min(FClEnRec.LowPow, kMaxClassicDegree); ++k)
        if (std::fabs(FClEnRec.LowCoeff[k] - AClEn.FClEnRec.LowCoeff[k]) > 0.00001)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fits

bool TClEnergy::Calibrate()
{
    if (FVersion == 1)
        return CalibrateV1();
    if (FVersion == 2)
        return CalibrateV2();
    return false;
}

// Weighted least squares over Data, with the degrees and Edge taken from the current record, so
// these must be set beforehand. If the solver reports failure, the coefficients and deviations
// keep their former values.
bool TClEnergy::CalibrateV1()
{
    FOldStyle = false;
    TClEnRec& r = FClEnRec;
    const int count = FData.Count();

    if (r.Edge == 0) {
        // One polynomial of degree L: normal equations sum W X^(i+j) a_j = sum W Y X^i.
        const int L = r.LowPow;
        CheckDegree(L, "the main energy polynomial");
        const int n = L + 1;
        TMatrix A(n + 1, n);
        TVector b(n);
        TVector a(n);
        for (int p = 0; p < count; ++p) {
            const T3Point pt = FData.Get(p);
            for (int i = 0; i < n; ++i) {
                const double xi = calibrated_format::IntPower(pt.X, i);
                b.SetValue(i, b.GetValue(i) + pt.W * pt.Y * xi);
                // The matrix is symmetric, so only the part from the diagonal rightwards is
                // accumulated.
                for (int j = i; j < n; ++j)
                    A.SetValue(i, j, A.GetValue(i, j) + pt.W * xi * calibrated_format::IntPower(pt.X, j));
            }
        }
        if (CholeskySolve(A, b, a, nullptr, false) != 0)
            return false;
        for (int k = 0; k < n; ++k)
            r.LowCoeff[k] = a.GetValue(k);
        // The old table belonged to the previous curve and has to go now that the coefficients are
        // replaced.
        FDeviations.clear();
        double s = 0;
        for (int p = 0; p < count; ++p) {
            const T3Point pt = FData.Get(p);
            if (pt.Y > 0.001) {
                const double d = EvalClassic(pt.X) - pt.Y;
                s += pt.W * d * d;
            }
        }
        FXi2 = count > 0 ? s / count : 0;
        FChanged = true;
        return true;
    }

    // Two polynomials in t = X - Edge sharing the constant and the linear term, so that value and
    // slope are continuous at the edge: unknowns c0, c1, a2..aL (at or above the edge), b2..bH
    // (below it).
    const int L = r.LowPow;
    const int H = r.HighPow;
    CheckDegree(L, "the main energy polynomial");
    CheckDegree(H, "the second energy polynomial");
    // Both sides share the linear term, so each needs a place for it.
    if (L < 1 || H < 1)
        throw ECalibrationError("A two-polynomial energy calibration needs degrees of at least 1");
    // Two shared unknowns plus L - 1 and H - 1 separate ones make L + H. With L = 2 and H = 3 the
    // order is c0, c1, a2, b2, b3.
    const int n = L + H;
    const auto basis = [&](double X, std::vector<double>& phi) {
        // The vector is reused for each point and a point fills only its own side's columns, so
        // values left from the other side must be wiped.
        std::fill(phi.begin(), phi.end(), 0.0);
        const double t = X - r.Edge;
        phi[0] = 1;
        phi[1] = t;
        // A point exactly at the edge belongs to the upper side, as in EvalClassic. With L = 2 and
        // H = 3, powers 2 and 3 below the edge go to columns 3 and 4, and power 2 above it goes to
        // column 2.
        if (X < r.Edge)
            for (int k = 2; k <= H; ++k)
                phi[2 + (L - 1) + (k - 2)] = calibrated_format::IntPower(t, k);
        else
            for (int k = 2; k <= L; ++k)
                phi[2 + (k - 2)] = calibrated_format::IntPower(t, k);
    };
    TMatrix A(n + 1, n);
    TVector b(n);
    TVector u(n);
    std::vector<double> phi(n);
    for (int p = 0; p < count; ++p) {
        const T3Point pt = FData.Get(p);
        basis(pt.X, phi);
        for (int i = 0; i < n; ++i) {
            b.SetValue(i, b.GetValue(i) + pt.W * pt.Y * phi[i]);
            for (int j = i; j < n; ++j)
                A.SetValue(i, j, A.GetValue(i, j) + pt.W * phi[i] * phi[j]);
        }
    }
    if (CholeskySolve(A, b, u, nullptr, false) != 0)
        return false;
    // Writing the shared terms to both arrays is what makes the two branches of EvalClassic meet:
    // at t = 0 each yields c0 with slope c1.
    r.LowCoeff[0] = r.HighCoeff[0] = u.GetValue(0);
    r.LowCoeff[1] = r.HighCoeff[1] = u.GetValue(1);
    for (int k = 2; k <= L; ++k)
        r.LowCoeff[k] = u.GetValue(2 + (k - 2));
    // The offset must match the column layout in basis, where the second polynomial's terms follow
    // the L - 1 terms of the main one.
    for (int k = 2; k <= H; ++k)
        r.HighCoeff[k] = u.GetValue(2 + (L - 1) + (k - 2));
    FDeviations.clear();
    double s = 0;
    for (int p = 0; p < count; ++p) {
        const T3Point pt = FData.Get(p);
        const double d = EvalClassic(pt.X) - pt.Y;
        s += pt.W * d * d;
    }
    // The mean weighted squared residual per point: two points of weight 4, each off by 0.5, sum
    // to 2 and give 1.
    FXi2 = count > 0 ? s / count : 0;
    FChanged = true;
    DoChange();
    return true;
}

// Fits each zone on its own, sews the zones together, then refreshes the points' calculated
// energies, the joint errors and Xi2. A zone without usable points, or one whose fit fails, ends
// it at once, with earlier zones already refitted and the later steps not done.
bool TClEnergy::CalibrateV2()
{
    const int zones = FZoneDataList.Count();
    for (int z = 0; z < zones; ++z) {
        TZoneData& zone = *FZoneDataList.GetZoneData(z);
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> d;
        for (const TEnPoint& p : FEnPointList)
            if (zone.LeftBound() <= p.Ch && p.Ch <= zone.RightBound() && p.Enable && p.LibEnergyIsDefined()) {
                x.push_back(p.Ch);
                y.push_back(p.ELib());
                d.push_back(p.dESpe);
            }
        if (x.empty() || !zone.FitOrthonormal(x, y, d))
            return false;
    }

    FDeviations.clear();
    bool sewn = true;
    // Built after the separate fits, since sewing adjusts their polynomials. With no constraints
    // the step is skipped and counts as successful.
    const TReal2DArray C = BuildSewConstraints(FZoneDataList);
    if (!C.empty())
        sewn = SewZonePolynomials(FZoneDataList, C) == TSewResult::Done;

    // Runs after sewing so that the points get energies from the final polynomials. Disabled
    // points are updated too; those on or outside the outer bounds get 0 for both value and error.
    for (TEnPoint& p : FEnPointList) {
        if (zones > 0 && FZoneDataList.GetZoneData(0)->LeftBound() < p.Ch &&
            p.Ch < FZoneDataList.GetZoneData(zones - 1)->RightBound()) {
            const TValueError v = EvalZones(p.Ch);
            p.ECl = v.Value;
            p.dECl = v.Error;
        } else {
            p.ECl = 0;
            p.dECl = 0;
        }
    }

    // The error at a joint is the mean of the two zones' errors there.
    for (int i = 0; i < zones; ++i) {
        TZoneData& zone = *FZoneDataList.GetZoneData(i);
        // An outer end has no neighbour to average with and gets -1; a single zone gets it on both
        // sides. At a joint, errors of 0.2 and 0.4 give 0.3.
        if (i == 0) {
            zone.SetLeftdEnergy(-1);
        } else {
            const TZoneData& prev = *FZoneDataList.GetZoneData(i - 1);
            zone.SetLeftdEnergy((prev.ErrorAt(zone.LeftBound()) + zone.ErrorAt(zone.LeftBound())) / 2);
        }
        if (i == zones - 1) {
            zone.SetRightdEnergy(-1);
        } else {
            const TZoneData& next = *FZoneDataList.GetZoneData(i + 1);
            zone.SetRightdEnergy((next.ErrorAt(zone.RightBound()) + zone.ErrorAt(zone.RightBound())) / 2);
        }
    }
    // Reads the ECl and dECl values set above, so it must not move ahead of that loop.
    FXi2 = CalcXi2();
    // A failed sewing gives false even though the points, errors and Xi2 have been updated.
    return zones > 0 && sewn;
}

// Sums squared residuals in units of the calculated error, from values the last fit stored in the
// points. -1 stands for no zones.
double TClEnergy::CalcXi2() const
{
    const int zones = FZoneDataList.Count();
    if (zones == 0)
        return -1;
    const double lo = FZoneDataList.MinBound();
    const double hi = FZoneDataList.MaxBound();
    int n = 0;
    double S = 0;
    for (const TEnPoint& p : FEnPointList) {
        if (!p.Enable || !p.LibEnergyIsDefined())
            continue;
        if (lo <= p.Ch && p.Ch <= hi)
            ++n;
        // A zero calculated error would divide by zero, so such a point adds nothing to the sum
        // but stays in n. For ELib 500.4, ECl 500.2 and dECl 0.1 the residual is 2 and adds 4.
        if (lo < p.Ch && p.Ch < hi && p.dECl != 0) {
            const double r = (p.ELib() - p.ECl) / p.dECl;
            S += r * r;
        }
    }
    return calibrated_format::ZonedXi2(S, n, FZoneDataList, [this](int z) { return PointsInZone(z, true); });
}

// Converts a zoned calibration to the classic form in place and fits it. Any other version is left
// alone and reported as success.
bool TClEnergy::PrepareClassicCalibration()
{
    if (FVersion != 2)
        return true;
    TClEnRec rec;
    // One zone passes on its Power less 1, so 3 becomes degree 2; several zones, or none, become a
    // straight line. The clamp turns the -1 from a Power of 0 into 0.
    rec.LowPow = FZoneDataList.Count() == 1 ? FZoneDataList.GetZoneData(0)->Power() - 1 : 1;
    rec.LowPow = std::clamp(rec.LowPow, 0, kMaxClassicDegree);
    SetClEnRec(rec); // version 1, FSpectra and Data cleared, OnChange; OrtogonalPol stays
    FData.Clear();
    // The zoned points are kept and only copied into Data. An uncertainty must be positive here,
    // because the weight divides by its square.
    for (const TEnPoint& p : FEnPointList)
        if (p.Enable && p.LibEnergyIsDefined() && p.dESpe > 0)
            FData.Add(Point3(p.Ch, p.ELib(), 1 / (p.dESpe * p.dESpe)));
    return CalibrateV1();
}

TClEnRec TClEnergy::ClassicCompanion() const
{
    if (FVersion != 2)
        return FClEnRec;
    // The conversion changes the object it runs on, so it is done on a local copy and this
    // calibration stays zoned. The copied state has no change handler, so the owner's handler is
    // not called. A failed fit is not reported; the record is returned as it then stands.
    TClEnergy copy;
    copy.CopyStateFrom(*this);
    copy.PrepareClassicCalibration();
    return copy.FClEnRec;
}
