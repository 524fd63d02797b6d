// Width calibration: FWHM (keV) as a function of energy (keV), classic polynomial in the signed
// square root of the energy or zones of orthonormal polynomials in sqrt(E).

#include "LCalibrated.h"

#include "LCalibratedFormat.h"

#include <algorithm>
#include <cmath>

namespace {

namespace fmt = calibrated_format;

// Keeps the width calibration's points, fits curves to them and evaluates the result. Points live
// in two lists matched by index: FData with energy, FWHM and weight, and FFWPointList with the
// full record. Calibrate fits one polynomial to FData when FVersion is 1, and otherwise fits each
// zone to the enabled points of FFWPointList. Both fits then store the fitted widths in
// FFWPointList and the quality in FXi2. The weight used by the classic fit is 1/dFW², so 0.1 keV
// gives 100; a zero or non-finite uncertainty is refused.
double WidthWeight(double dFW, double Energy)
{
    if (dFW == 0 || !std::isfinite(dFW))
        throw ECalibrationError("Width calibration point at " + std::to_string(Energy) +
                                " keV: the FWHM uncertainty must not be zero");
    return 1 / (dFW * dFW);
}

} // namespace

void TClFw::CopyStateFrom(const TClFw& Source)
{
    if (&Source == this)
        return;
    CopyBaseState(Source);
    FFWPointList = Source.FFWPointList;
    FOldStyle = Source.FOldStyle;
    FPower = Source.FPower;
    FCoeff = Source.FCoeff;
    FXi2 = Source.FXi2;
}

void TClFw::Assign(const TCalibration& Source)
{
    if (&Source == this)
        return;
    // The type is checked before anything is copied, so a refused source leaves this object
    // unchanged.
    const auto* src = dynamic_cast<const TClFw*>(&Source);
    if (!src)
        throw ECalibrationError("Cannot assign an energy calibration to a width calibration");
    // Saved here and put back after CopyStateFrom, so the target keeps its own list.
    const QStringList ownNuclides = FNuclides; // NuclideNames are not copied
    CopyStateFrom(*src);
    FNuclides = ownNuclides;
    TCalibration::Assign(Source);
}

// Changes the degree only. Stored coefficients stay, so raising the degree brings higher ones back
// into EvalClassic.
void TClFw::SetPower(int Value)
{
    if (Value < 0 || Value > kMaxClassicDegree)
        throw ECalibrationError("Invalid degree " + std::to_string(Value) +
                                " of the width polynomial (allowed 0.." + std::to_string(kMaxClassicDegree) +
                                ")");
    FPower = Value;
}

void TClFw::SetCoeff(const TClArray& Value)
{
    FCoeff = Value;
    FChanged = true;
    DoChange();
}

// A classic calibration counts as present once its degree is above 0, even with all coefficients
// zero; at degree 0 the constant decides.
bool TClFw::GetEmpty() const
{
    if (FVersion != 1)
        return FZoneDataList.Count() == 0;
    return !(FPower > 0 || FCoeff[0] != 0);
}

void TClFw::EmptyCalibration()
{
    TCalibration::EmptyCalibration();
    FPower = 0;
    FCoeff = TClArray{};
    FFWPointList.Clear();
    FZoneDataList.Clear();
}

// Drops the fit but keeps the measured points, so Calibrate can be run again after zones or a
// degree are set.
void TClFw::EmptyCalibrationCoeff()
{
    FPower = 0;
    FCoeff = TClArray{};
    for (TFWPoint& p : FFWPointList) {
        p.FWCl = 0;
        p.dFWCl = 0;
    }
    FZoneDataList.Clear();
}

// ---------------------------------------------------------------------------------------------
// Points

void TClFw::AddFwPoint(const TFWPoint& AFWPoint)
{
    const double w = WidthWeight(AFWPoint.dFW, AFWPoint.ESpe);
    FFWPointList.Add(AFWPoint);
    FData.Add(Point3(AFWPoint.ESpe, AFWPoint.FW, w));
}

void TClFw::AddFwPoint(double AChannel, double AEnergy, double AFW, double AdFW, const QString& ASpectrum,
                       bool AEnable)
{
    TFWPoint p;
    p.Ch = AChannel;
    p.ESpe = AEnergy;
    p.FW = AFW;
    p.dFW = AdFW;
    p.Spectrum = ASpectrum;
    p.Enable = AEnable;
    AddFwPoint(p);
}

void TClFw::DeleteFWPoint(int Idx)
{
    // The index must be valid in both lists before either is touched; deleting from one alone
    // would pair later points with the wrong data.
    if (Idx < 0 || Idx >= FFWPointList.Count() || Idx >= FData.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx).toStdString());
    FFWPointList.Delete(Idx);
    FData.Delete(Idx);
}

void TClFw::ClearFWPointsList()
{
    FFWPointList.Clear();
    FNuclides.clear();
    ClearData();
}

// The classic form edits FData and the zoned form edits FFWPointList, matching the list each fit
// reads. A new uncertainty becomes a weight in the first case, 0.05 giving 400, and is stored as
// it is in the second.
void TClFw::ReWritePoint(int Idx, TParameterChange AParameter, double AValue)
{
    if (FVersion == 1) {
        T3Point p = FData.Get(Idx); // raises the list index error outside Data
        switch (AParameter) {
        case pcEnergy:
            p.X = AValue;
            break;
        case pcFW:
            p.Y = AValue;
            break;
        case pcdFW:
            p.W = WidthWeight(AValue, p.X);
            break;
        default:
            return;
        }
        FData.Put(Idx, p);
        return;
    }
    TFWPoint* p = FFWPointList.FWPoint(Idx);
    if (!p)
        return;
    switch (AParameter) {
    case pcEnergy:
        p->ESpe = AValue;
        break;
    case pcFW:
        p->FW = AValue;
        break;
    case pcdFW:
        p->dFW = AValue;
        break;
    default:
        break;
    }
}

void TClFw::ReWritePoint(int Idx, TParameterChange /*AParameter*/, bool AValue)
{
    if (FVersion == 1)
        return;
    if (TFWPoint* p = FFWPointList.FWPoint(Idx))
        p->Enable = AValue;
}

// Returns the first match or -1. The comparison is strict, so a Precision of 0 finds nothing.
int TClFw::IndexByChannel(double Channel, double Precision) const
{
    for (int i = 0; i < FFWPointList.Count(); ++i)
        if (std::fabs(FFWPointList.FWPoint(i)->Ch - Channel) < Precision)
            return i;
    return -1;
}

// Both bounds are exclusive: a point exactly on a bound is not counted.
int TClFw::PointsInZone(double ALeftBound, double ARightBound, bool EnableOnly) const
{
    return static_cast<int>(std::count_if(FFWPointList.begin(), FFWPointList.end(), [&](const TFWPoint& p) {
        return ALeftBound < p.ESpe && p.ESpe < ARightBound && (!EnableOnly || p.Enable);
    }));
}

int TClFw::PointsInZone(int AZoneIndex, bool EnableOnly) const
{
    const TZoneData* z = FZoneDataList.GetZoneData(AZoneIndex);
    if (!z)
        return 0;
    return PointsInZone(z->LeftBound(), z->RightBound(), EnableOnly);
}

// ---------------------------------------------------------------------------------------------
// Evaluation

double TClFw::EvalClassic(double Energy) const
{
    // Horner's scheme from the highest power down. With coefficients 0.5 and 0.04 at 100 keV, s is
    // 10 and P goes from 0.04 to 0.04 * 10 + 0.5 = 0.9. In the old style, P = 0.1 at the same
    // energy gives sqrt(10 * 0.1) = 1.
    const double s = SignedSqrt(Energy);
    double P = 0;
    for (int k = std::min(FPower, kMaxClassicDegree); k >= 0; --k)
        P = P * s + FCoeff[k];
    // The old definition holds FWHM^2 / sqrt(E) as the polynomial.
    return FOldStyle ? std::sqrt(std::fabs(std::fabs(s) * P)) : P;
}

void TClFw::EvalFWHM(double Energy, double& FW, double& dFW) const
{
    // Negative energies are evaluated as 0, which keeps the square root defined. The curve
    // variable must stay sqrt(E), because CalibrateV2 fits in it.
    const double E = std::max(Energy, 0.0);
    const TValueError v = FZoneDataList.Evaluate(E, std::sqrt(E));
    FW = v.Value;
    dFW = v.Error;
}

// ---------------------------------------------------------------------------------------------
// Fits

bool TClFw::Calibrate()
{
    return FVersion == 1 ? CalibrateV1() : CalibrateV2();
}

bool TClFw::CalibrateV1()
{
    // Points marked with -1 in any field take no part.
    const auto takesPart = [](const T3Point& p) { return p.X != -1 && p.Y != -1 && p.W != -1; };
    // A polynomial of degree FPower has FPower + 1 coefficients, which are the unknowns of the
    // normal equations.
    const int n = FPower + 1;
    TMatrix A(n + 1, n);
    TVector b(n);
    TVector c(n);
    int used = 0;
    for (int i = 0; i < FData.Count(); ++i) {
        const T3Point p = FData.Get(i);
        if (!takesPart(p))
            continue;
        ++used;
        const double s = SignedSqrt(p.X);
        // Adds one point to the weighted normal equations. For 100 keV, FWHM 0.9 and weight 100, s
        // is 10, so A(0,1) grows by 1000 and b(1) by 900.
        for (int r = 0; r < n; ++r) {
            const double sr = calibrated_format::IntPower(s, r);
            b.SetValue(r, b.GetValue(r) + p.W * p.Y * sr);
            // The matrix is symmetric, so only the part from the diagonal rightwards is filled.
            for (int col = r; col < n; ++col)
                A.SetValue(r, col, A.GetValue(r, col) + p.W * sr * calibrated_format::IntPower(s, col));
        }
    }
    // No member has been changed yet, so a failed solution leaves the previous coefficients and
    // FXi2 in place.
    if (CholeskySolve(A, b, c, nullptr, false) != 0)
        return false;
    double sum = 0;
    for (int i = 0; i < FData.Count(); ++i) {
        const T3Point p = FData.Get(i);
        if (!takesPart(p))
            continue;
        const double s = SignedSqrt(p.X);
        double P = 0;
        for (int k = n - 1; k >= 0; --k)
            P = P * s + c.GetValue(k);
        sum += p.W * (P - p.Y) * (P - p.Y);
    }
    // The weighted squares are averaged over the points used; the number of coefficients is not
    // subtracted.
    FXi2 = used > 0 ? sum / used : 0;
    for (int k = 0; k < n; ++k)
        FCoeff[k] = c.GetValue(k);
    FChanged = true;
    DoChange();
    const int lo = ClBeg();
    const int hi = ClEnd();
    for (int i = 0; i < FFWPointList.Count(); ++i) {
        TFWPoint& p = *FFWPointList.FWPoint(i);
        p.FWCl = 0;
        p.dFWCl = 0;
        // The lists are matched by index, and the test guards against a shorter FData. Points
        // outside the open range from lo to hi keep 0.
        if (p.Enable && i < FData.Count()) {
            const double X = FData.Get(i).X;
            if (lo < X && X < hi)
                p.FWCl = EnergyToFWHM(this, X);
        }
    }
    return true;
}

bool TClFw::CalibrateV2()
{
    const int zones = FZoneDataList.Count();
    for (int z = 0; z < zones; ++z) {
        TZoneData& zone = *FZoneDataList.GetZoneData(z);
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> d;
        for (const TFWPoint& p : FFWPointList)
            if (zone.LeftBound() <= p.ESpe && p.ESpe <= zone.RightBound() && p.Enable) {
                // Bounds are inclusive here, so a point on a bound shared by two zones enters both
                // fits.
                x.push_back(std::sqrt(std::max(p.ESpe, 0.0)));
                y.push_back(p.FW);
                d.push_back(p.dFW);
            }
        // A zone without enabled points, or one that cannot be fitted, ends the run. Zones fitted
        // before it keep their new curves, while fitted widths and FXi2 are not refreshed.
        if (x.empty() || !zone.FitOrthonormal(x, y, d))
            return false;
    }
    for (TFWPoint& p : FFWPointList) {
        p.FWCl = 0;
        p.dFWCl = 0;
        if (p.Enable && zones > 0 && FZoneDataList.GetZoneData(0)->LeftBound() < p.ESpe &&
            p.ESpe < FZoneDataList.GetZoneData(zones - 1)->RightBound())
            EvalFWHM(p.ESpe, p.FWCl, p.dFWCl);
    }
    // Must follow the loop above, because CalcXi2 reads the fitted widths and errors stored there.
    FXi2 = CalcXi2();
    return zones > 0;
}

// Returns -1 when there are no zones. Each deviation is divided by the error of the fitted value:
// 1.2 against 1.1 with error 0.05 gives 2 and adds 4.
double TClFw::CalcXi2() const
{
    const int zones = FZoneDataList.Count();
    if (zones == 0)
        return -1;
    const double lo = FZoneDataList.MinBound();
    const double hi = FZoneDataList.MaxBound();
    int n = 0;
    double S = 0;
    for (const TFWPoint& p : FFWPointList) {
        if (!p.Enable || !(lo < p.ESpe && p.ESpe < hi))
            continue;
        ++n;
        // A zero error would divide by zero; such a point still counts in n but adds nothing to S.
        if (p.dFWCl != 0) {
            const double r = (p.FW - p.FWCl) / p.dFWCl;
            S += r * r;
        }
    }
    return calibrated_format::ZonedXi2(S, n, FZoneDataList, [this](int z) { return PointsInZone(z, true); });
}

// ---------------------------------------------------------------------------------------------
// Text of the coefficients

QString TClFw::AsString() const
{
    QString s = QStringLiteral("FWHM = ");
    for (int k = 0; k <= FPower; ++k) {
        if (k > 0)
            s += QStringLiteral(" + ");
        s += fmt::General(FCoeff[k], 10);
        if (k == 1)
            s += QStringLiteral("*E");
        else if (k >= 2)
            s += QStringLiteral("*E^") + QString::number(k);
    }
    return s;
}

QString TClFw::CoeffToString() const
{
    // Constant term first, with a blank after each number, including the last.
    QString s;
    for (int k = 0; k <= FPower; ++k)
        s += fmt::General(FCoeff[k], 10) + u' ';
    return s;
}
