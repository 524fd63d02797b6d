// Energy calibration: non-linearity measures, the linear correction by reference points, the joint
// calibration of several spectra and the text of coefficients and points.

#include "LCalibrated.h"

#include "LCalibratedFormat.h"
#include "MNK_Util.h"
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

namespace fmt = calibrated_format;

// A straight line fitted with weight 1 to samples (x, E(x)) of a calibration at x = lo + k (hi -
// lo)/50 while x < hi; returns the largest deviation and the energy of the last sample.
struct TLineDeviation
{
    double MaxDeviation = 0;
    double LastEnergy = 0;
    // Stays false when the range is empty or reversed; INL and NL then return 0 instead of
    // dividing by LastEnergy or the bound.
    bool HasSamples = false;
};

TLineDeviation SampledLineDeviation(const TClEnergy& Cal, double lo, double hi)
{
    TLineDeviation r;
    std::vector<double> xs;
    std::vector<double> es;
    // For 0..4096 the step is 81.92, so 50 samples run from 0 to 4014.08 and hi itself is not
    // sampled. LastEnergy therefore belongs to a channel about one step below hi.
    const double step = (hi - lo) / 50;
    // Written as a negation so that a NaN step is rejected together with zero and negative ones;
    // with such a step the loop below would not be a walk from lo up to hi.
    if (!(step > 0))
        return r;
    for (int k = 0;; ++k) {
        const double x = lo + k * step;
        if (!(x < hi))
            break;
        xs.push_back(x);
        es.push_back(ChannelToEnergy(&Cal, x));
    }
    if (xs.empty())
        return r;
    TClEnergy line;
    TClEnRec rec;
    rec.LowPow = 1;
    line.SetClEnRec(rec);
    for (std::size_t i = 0; i < xs.size(); ++i)
        line.Data().Add(Point3(xs[i], es[i], 1));
    line.Calibrate();
    // The curve is compared with its own fitted line, so the result measures the bend of the
    // calibration and not the scatter of the measured points.
    for (std::size_t i = 0; i < xs.size(); ++i)
        r.MaxDeviation = std::max(r.MaxDeviation, std::fabs(es[i] - line.EvalClassic(xs[i])));
    r.LastEnergy = es.back();
    r.HasSamples = true;
    return r;
}

// A version-2 calibration holding, with uncertainty 1, the enabled points with library energies
// of Cal; lowest and highest channel of those points.
struct TStraightCopy
{
    TClEnergy Cal;
    int Points = 0;
    double LowCh = 0;
    double HighCh = 0;
    // Belongs to the point at HighCh, not to the largest library energy; INL uses it as the full
    // scale of its percentage.
    double HighELib = 0;
};

void FillStraightCopy(const TClEnergy& Source, TStraightCopy& Copy)
{
    Copy.Cal.SetOrtogonalPol(true);
    for (const TEnPoint& p : Source.EnPointList()) {
        if (!p.Enable || !p.LibEnergyIsDefined())
            continue;
        // The uncertainty 1 replaces the point's own dESpe, so that all copied points pull equally
        // on the straight line.
        Copy.Cal.AddEnPoint(p.ESpe, 1, p.ELib(), p.Ch, p.Spectrum, p.NuclName, true);
        // The first copied point sets both bounds, whatever its channel; the initial zeros would
        // otherwise stay as the lowest channel.
        if (Copy.Points == 0 || p.Ch < Copy.LowCh)
            Copy.LowCh = p.Ch;
        if (Copy.Points == 0 || p.Ch > Copy.HighCh) {
            Copy.HighCh = p.Ch;
            Copy.HighELib = p.ELib();
        }
        ++Copy.Points;
    }
}

// Power 2 counts the basis polynomials, a constant and a first-degree one, so the zone is a
// straight line. Fill the copy with FillStraightCopy first, because the fit works on the points it
// holds. The zone list takes ownership of the new zone.
void FitStraightZone(TStraightCopy& Copy, double lo, double hi)
{
    Copy.Cal.ZoneDataList().AddData(std::make_unique<TZoneData>(&Copy.Cal.ZoneDataList(), 2, lo, hi));
    Copy.Cal.CalibrateV2();
}

} // namespace

// The result is the largest deviation from a straight line in percent of the energy at the upper
// end: 0.5 off a line with 2000 at the end gives 0.025. A zero end energy or an unknown version
// gives 0.
double TClEnergy::INL() const
{
    if (FVersion == 1) {
        const int count = FData.Count();
        // A line passes through two points exactly and would show no deviation, so with fewer than
        // three points the calibration curve is sampled between ClBeg and ClEnd instead.
        if (count >= 3) {
            TClEnergy line;
            TClEnRec rec;
            rec.LowPow = 1;
            line.SetClEnRec(rec);
            for (int i = 0; i < count; ++i) {
                const T3Point p = FData.Get(i);
                line.Data().Add(Point3(p.X, p.Y, 1));
            }
            line.Calibrate();
            double dmax = 0;
            for (int i = 0; i < count; ++i) {
                const T3Point p = FData.Get(i);
                dmax = std::max(dmax, std::fabs(p.Y - line.EvalClassic(p.X)));
            }
            // This is the last point in stored order, which serves as the full scale.
            const double last = FData.Get(count - 1).Y;
            return last != 0 ? dmax / last * 100 : 0;
        }
        const TLineDeviation d = SampledLineDeviation(*this, ClBeg(), ClEnd());
        return d.HasSamples && d.LastEnergy != 0 ? d.MaxDeviation / d.LastEnergy * 100 : 0;
    }
    if (FVersion == 2) {
        TStraightCopy copy;
        FillStraightCopy(*this, copy);
        // Two points or fewer lie on one line, so there is nothing to measure and no fit is tried.
        if (copy.Points <= 2)
            return 0;
        FitStraightZone(copy, copy.LowCh, copy.HighCh);
        double dmax = 0;
        for (const TEnPoint& p : copy.Cal.EnPointList())
            dmax = std::max(dmax, std::fabs(p.ELib() - ChannelToEnergy(&copy.Cal, p.Ch)));
        return copy.HighELib != 0 ? dmax / copy.HighELib * 100 : 0;
    }
    return 0;
}

double TClEnergy::NL(int MinChannel, int MaxChannel) const
{
    double lo = MinChannel;
    double hi = MaxChannel;
    // Two zeros ask for the full range; a reversed, empty or negative range falls back to it too
    // instead of failing.
    if ((MinChannel == 0 && MaxChannel == 0) || MaxChannel <= MinChannel || MinChannel < 0 ||
        MaxChannel < 0) {
        lo = ClBeg();
        hi = ClEnd();
    }
    if (FVersion == 1) {
        const TLineDeviation d = SampledLineDeviation(*this, lo, hi);
        return d.HasSamples && hi != 0 ? d.MaxDeviation / hi * 100 : 0;
    }
    if (FVersion == 2) {
        TStraightCopy copy;
        FillStraightCopy(*this, copy);
        if (copy.Points <= 2)
            return 0;
        // The line is fitted over the range as asked for. The bounds are replaced by the
        // calibrated ones only afterwards, so that change affects the sampling and the percentage
        // but not the fit.
        FitStraightZone(copy, lo, hi);
        int b = 0;
        int e = 0;
        // On any other result the requested bounds stay in use for the sampling.
        if (GetCalibratedChannelRange(static_cast<int>(lo), static_cast<int>(hi), b, e, this, nullptr) ==
            clsOk) {
            lo = b;
            hi = e;
        }
        const double step = (hi - lo) / 50;
        double nl = 0;
        bool first = true;
        for (int k = 0; step > 0; ++k) {
            const double x = lo + k * step;
            if (!(x < hi))
                break;
            const TValueError v = EvalZones(x);
            // The uncertainty of the zoned curve is added to the distance, giving an upper
            // estimate: 0.3 off the line with an error of 0.1 counts as 0.4.
            const double d = std::fabs(v.Value - ChannelToEnergy(&copy.Cal, x)) + v.Error;
            if (first || d > nl)
                nl = d;
            first = false;
        }
        if (lo < hi && hi != 0)
            nl = nl / hi * 100;
        return nl;
    }
    return 0;
}

void TClEnergy::SubCalibration(const TEnPointList& PointList)
{
    if (FVersion != 2)
        return;
    // All zones are checked before any is changed, so the exception leaves the calibration as it
    // was. Two basis polynomials are needed because the correction is put into the first two
    // coefficients.
    for (int z = 0; z < FZoneDataList.Count(); ++z)
        if (FZoneDataList.GetZoneData(z)->Power() < 2)
            throw ECalibrationError("A linear correction needs calibration zones of power 2 or more");

    // Weighted straight line through the differences between library and calibrated energies.
    TReal1DArray y;
    TReal1DArray w;
    TReal2DArray basis(2);
    for (const TEnPoint& p : PointList) {
        if (!p.Enable || !p.LibEnergyIsDefined())
            continue;
        // The weight below is 1/dECl², which has no finite value for a zero uncertainty.
        if (p.dECl == 0 || !std::isfinite(p.dECl))
            throw ECalibrationError("Reference point at channel " + std::to_string(p.Ch) +
                                    " has no calibrated energy uncertainty");
        y.push_back(p.ELib() - p.ECl);
        w.push_back(1 / (p.dECl * p.dECl));
        // Row 0 holds the constant function and row 1 the channel, so c[0] becomes the offset and
        // c[1] the slope of the correction.
        basis[0].push_back(1);
        basis[1].push_back(p.Ch);
    }
    TReal2DArray A(3, TReal1DArray(2, 0.0));
    TReal1DArray b(2, 0.0);
    if (!y.empty())
        WeightedNormalEquations(y, w, basis, A, b);
    TReal1DArray s;
    // Here -1 means success, as it does for the solver below. Any other code returns before a zone
    // is touched.
    if (JacobiScale(2, A, &b, s) != -1)
        return;
    TReal1DArray c;
    int code = 0;
    CholeskySolveInverse(2, A, b, c, code);
    if (code != -1)
        return;
    // The system was solved in scaled form; multiplying by the scale factors gives the
    // coefficients for unscaled channels.
    const double c0 = c[0] * s[0];
    const double c1 = c[1] * s[1];

    // Add the line c0 + c1 x to every zone, expressed in the zone's own basis (the constant and
    // the first-degree basis polynomial).
    for (int z = 0; z < FZoneDataList.Count(); ++z) {
        TZoneData& zone = *FZoneDataList.GetZoneData(z);
        const TMatrix& M = zone.Matrix();
        TVector& V = zone.Vector();
        const double v0 = V.GetValue(0);
        const double v1 = V.GetValue(1);
        // The zone's linear part is v0*M(0,0) + v1*(M(1,1) + M(0,1)*x). The slope fixes v1n first,
        // then v0n makes up for the constant that v1n brings along. With M(0,0)=1, M(0,1)=2,
        // M(1,1)=-4, v0=10, v1=5, c0=3 and c1=1, v1n is 5.5 and v0n is 15: -10 + 10x becomes -7 +
        // 11x.
        const double v1n = c1 / M.GetValue(0, 1) + v1;
        const double v0n = ((v1 - v1n) * M.GetValue(1, 1) + c0) / M.GetValue(0, 0) + v0;
        V.SetValue(0, v0n);
        V.SetValue(1, v1n);
    }
}

bool TClEnergy::SewCalibration(const QString& BaseSpectra, int SewPower)
{
    if (!FOrtogonalPol)
        return false;
    T4PointArr points;
    // Runs parallel to points: entry i of both stands for the same calibration point, which lets
    // the fitted values be written back by index.
    std::vector<TEnPoint*> used;
    QStringList groups; // other spectra in order of first appearance: group = index + 1
    for (TEnPoint& p : FEnPointList) {
        if (!p.Enable || !p.LibEnergyIsDefined())
            continue;
        if (p.dESpe == 0 || !std::isfinite(p.dESpe))
            throw ECalibrationError("Calibration point at channel " + std::to_string(p.Ch) +
                                    ": the energy uncertainty must not be zero");
        // Group 0 is the base spectrum; names are compared without regard to case, so "A.spe" and
        // "a.SPE" share a group.
        int group = 0;
        if (p.Spectrum.compare(BaseSpectra, Qt::CaseInsensitive) != 0) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < groups.size(); ++i)
                if (groups[i].compare(p.Spectrum, Qt::CaseInsensitive) == 0) {
                    at = i;
                    break;
                }
            if (at < 0) {
                groups.append(p.Spectrum);
                at = groups.size() - 1;
            }
            group = static_cast<int>(at) + 1;
        }
        points.push_back(T4Point{p.Ch, p.ELib(), 1 / (p.dESpe * p.dESpe), group});
        used.push_back(&p);
    }
    int code = 0;
    FitCalibrationPolynomial(points, SewPower, code);
    for (std::size_t i = 0; i < used.size(); ++i) {
        // The shift is stored as old minus new, before the library energy is overwritten. For
        // 661.7 moved to 661.2 it is 0.5, which SkipSewCalibration adds back. It is assigned, not
        // summed, so it describes the latest call.
        used[i]->JointCorrectionCoeff = used[i]->ELib() - points[i].Y;
        used[i]->SetELib(points[i].Y);
    }
    return code == fcpDone;
}

void TClEnergy::SkipSewCalibration()
{
    for (TEnPoint& p : FEnPointList) {
        p.SetELib(p.ELib() + p.JointCorrectionCoeff);
        // Clearing the shift makes a second call harmless, since it then adds 0.
        p.JointCorrectionCoeff = 0;
    }
}

QString TClEnergy::AsString() const
{
    QString s = QStringLiteral("E = ");
    // The limit keeps the index inside the coefficient array. A degree of -1 gives just "E = ";
    // degree 2 reads like "E = 1.5 + 0.25*N + 0.001*N^2".
    const int L = std::min(FClEnRec.LowPow, kMaxClassicDegree);
    for (int k = 0; k <= L; ++k) {
        if (k > 0)
            s += QStringLiteral(" + ");
        s += fmt::General(FClEnRec.LowCoeff[k], 10);
        if (k == 1)
            s += QStringLiteral("*N");
        else if (k >= 2)
            s += QStringLiteral("*N^") + QString::number(k);
    }
    return s;
}

QString TClEnergy::CoeffToString() const
{
    QString s;
    const int L = std::min(FClEnRec.LowPow, kMaxClassicDegree);
    for (int k = 0; k <= L; ++k)
        s += fmt::General(FClEnRec.LowCoeff[k], 10) + u' ';
    return s;
}

// Numbers follow the caller's Settings, unlike the spectrum text with its fixed '.'. The last
// column of the zoned form is the distance from the library energy in units of the calibrated
// uncertainty: 0.2 off with dECl 0.1 gives 2.
QString TClEnergy::PointsToClipboard(const TFormatSettings& Settings) const
{
    const auto num = [&](double x) { return FloatToStrF(x, TFloatFormat::ffFixed, 8, 4, Settings); };
    // Padding to 8 characters never cuts a longer text; the tab after it separates the columns.
    const auto cell = [&](const QString& text) { return text.leftJustified(8) + u'\t'; };
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    if (FVersion == 1) {
        for (int i = 0; i < FData.Count(); ++i) {
            const T3Point p = FData.Get(i);
            out += num(p.X) + u'\t' + num(p.Y) + u'\t' + num(ChannelToEnergy(this, p.X)) + u'\t' + crlf;
        }
        return out;
    }
    for (const TEnPoint& p : FEnPointList) {
        if (!p.Enable)
            continue;
        out += cell(num(p.Ch)) + cell(num(p.ESpe)) + cell(num(p.dESpe));
        out += p.NuclName.isEmpty() ? QStringLiteral("\t\t") : cell(p.NuclName);
        out += p.LibEnergyIsDefined() ? cell(num(p.ELib())) : QStringLiteral("-\t");
        out += cell(num(p.ECl)) + cell(num(p.dECl));
        // A point outside the zones has no calibrated uncertainty: its deviation is not defined.
        out += p.dECl != 0 ? num(std::fabs(p.ECl - p.ELib()) / p.dECl) : QStringLiteral("-");
        out += crlf;
    }
    return out;
}
