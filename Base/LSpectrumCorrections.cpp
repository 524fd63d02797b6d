// Load, linearity and efficiency-distance corrections of a spectrum: the live time at high count
// rates, the experimental pile-up model, linearisation of the energy scale, the detector-efficiency
// correction set-up and the effective depths of interaction by energy.

#include "LSpectrum.h"

#include "LEfficiency.h"
#include "LSpectrumUtils.h"

#include "NumberFormat.h"
#include "Rounding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

// Derives the live time, the counts, the energy scale and the efficiency state that later
// calculations use. The live time is recomputed from the stored original value and the count
// rates. The pile-up model works on a floating-point copy of the counts, passes it through a
// kernel and writes it back into FData at the end. Both linearisation entry points build a target
// scale and share one routine that re-bins the counts and replaces the calibration. The
// effective-distance table must be loaded before distances are asked for, otherwise the configured
// default answers.
void TSpectrum::SetOriginalLiveTime(double Value)
{
    // An unchanged value returns early, so new settings or integrals are not picked up here;
    // CorrectOnHighLoad has to be called for those.
    if (FOriginalLiveTime == Value)
        return;
    FOriginalLiveTime = Value;
    CorrectOnHighLoad();
    FChanges.Include(scLiveTime);
}

void TSpectrum::CorrectOnHighLoad()
{
    // Starts from FOriginalLiveTime each time, so repeated calls do not compound. A zero or
    // negative original time skips the divisions and is passed on as it is.
    if (FConfig->HighLoadCorrection() && FOriginalLiveTime > 0) {
        const double n = FFullIntegral / FOriginalLiveTime;        // counts per second
        const double m = FFullIntegralChannel / FOriginalLiveTime; // channel-weighted rate
        // With HighLoadA = 1e-6, HighLoadB = 0 and n = 100000 counts per second, the divisor is
        // exp(0.1) = 1.105, and 1000 s become about 905 s.
        FLiveTime = FOriginalLiveTime / std::exp(FConfig->HighLoadA() * n + FConfig->HighLoadB() * m);
    } else
        FLiveTime = FOriginalLiveTime;
}

// ---------------------------------------------------------------------------------------------
// Pile-up model

namespace {

// The settings of the pile-up model, read from the header parameters.
struct TPileUpSettings
{
    // Selects the variant: 0 switches the model off, 3 to 5 use exponential tails smoothed by a
    // Gaussian, 6 and 7 the logarithmic kernel, and any other value the three-pass default.
    int CorrLoad = 1;
    double T0 = 1, T1 = 0;
    // Variants 3 to 5 use a length as a decay constant in channels, the default variant as the
    // ratio between neighbouring channels. Amplitudes are multiplied by the count rate before use.
    double RightLength = 1.5, RightAmpl = 500;
    double Right1Length = 0, Right1Ampl = 0;
    double Right2Length = 0, Right2Ampl = 0;
    double LeftLength = 1.5, LeftAmpl = 500;
    int LengthSum = 0;
    double ASum = 1, AGauss = 0, FwGauss = 0, Shift = 0, LevelNoise = 100;
};

TPileUpSettings ReadPileUpSettings(IParametersList& p)
{
    const TFormatSettings dot;
    TPileUpSettings s;
    // An absent key leaves the default in place.
    const auto real = [&](const char* name, double& v) {
        const QString key = QLatin1String(name);
        if (p.Exists(key))
            v = StrToFloat(p.GetValue(key).trimmed(), dot);
    };
    // Goes through the real reader and drops the fraction, so "3.9" gives 3.
    const auto integer = [&](const char* name, int& v) {
        double x = v;
        real(name, x);
        v = static_cast<int>(x);
    };
    integer("CorrLoad", s.CorrLoad);
    real("T0", s.T0);
    real("T1", s.T1);
    real("RightLength", s.RightLength);
    real("RightAmpl", s.RightAmpl);
    real("Right1Length", s.Right1Length);
    real("Right1Ampl", s.Right1Ampl);
    real("Right2Length", s.Right2Length);
    real("Right2Ampl", s.Right2Ampl);
    real("LeftLength", s.LeftLength);
    real("LeftAmpl", s.LeftAmpl);
    integer("LengthSum", s.LengthSum);
    real("ASum", s.ASum);
    real("AGauss", s.AGauss);
    real("FwGauss", s.FwGauss);
    real("Shift", s.Shift);
    real("LevelNoise", s.LevelNoise);
    return s;
}

// The work of the model over n channels. The kernels G are non-zero only over a short range of
// offsets, so every double loop runs over that range only: the sums skip terms that are exactly 0.
class TPileUpModel
{
public:
    TPileUpModel(std::vector<double>& N, double T0, double T1) : FN(N), n(static_cast<int>(N.size())), FT0(T0), FT1(T1)
    {
        K.assign(static_cast<std::size_t>(n), 0.0);
        G.assign(static_cast<std::size_t>(n), 0.0);
    }

    // The product of one linear factor for each of the two channels; with T1 = 0 it is T0 squared
    // everywhere.
    double P(double j, double d) const { return (j * FT1 + FT0) * (FT0 + FT1 * d); }
    // The accessors below do not check their index, so callers test it here wherever an offset can
    // leave the array.
    bool In(long long i) const { return i >= 0 && i < n; }
    double& k(long long i) { return K[static_cast<std::size_t>(i)]; }
    double& g(long long i) { return G[static_cast<std::size_t>(i)]; }
    double& N(long long i) { return FN[static_cast<std::size_t>(i)]; }

    // The last index at which G is not 0 (-1 when G is all 0).
    int GLast() const
    {
        for (int i = n - 1; i >= 0; --i)
            if (G[static_cast<std::size_t>(i)] != 0)
                return i;
        return -1;
    }

    // N := max(0, N + round(K)).
    void Apply()
    {
        // K is rounded before it is added and is not cleared, so a caller must clear it before
        // gathering the next pass, or the same change is applied twice. The floor at 0 means the
        // total need not balance.
        for (int i = 0; i < n; ++i)
            N(i) = std::max(0.0, N(i) + RoundHalfEven(k(i)));
    }

    void ClearK() { std::fill(K.begin(), K.end(), 0.0); }
    void ClearG() { std::fill(G.begin(), G.end(), 0.0); }

    // The redistribution step R(G, Lc).
    void Redistribute(int Lc)
    {
        const int last = GLast();
        if (last < 0)
            return;
        // The upper limit keeps jHi = i + Lc below n.
        for (long long i = 0; i <= static_cast<long long>(n) - Lc - 1; ++i) {
            // x = i + Lc - j must lie in 0..last for G[x] to count.
            const long long jHi = i + Lc;
            // With Lc = 5, last = 3 and i = 10, j runs from 12 to 15 and x from 3 down to 0.
            const long long jLo = std::max(0LL, i + Lc - last);
            for (long long j = jLo; j <= jHi; ++j) {
                const long long x = i + Lc - j;
                // With a negative Lc, i runs past n - 1, and this test drops those terms.
                if (!In(j) || !In(x) || !In(i))
                    continue;
                const double V = N(j) * g(x) * P(static_cast<double>(j), static_cast<double>(i - j));
                // One event at i is replaced by two, at j and x, whose channels add up to i + Lc.
                // N stays unchanged until Apply, so the order of the pairs does not matter.
                k(i) -= V;
                k(j) += V;
                k(x) += V;
            }
        }
        Apply();
    }

    // G[m] += N[j] y_k for m = trunc(LevelNoise j k / (n - 1) / 5000), y_k = ln((k + 2)/(k + 1)) /
    // RightLength, summed over every j and k. For one j the index m steps through few values as k
    // runs, and the y_k of a run of equal m telescope to ln((b + 2)/(a + 1)) / RightLength.
    void LogKernel(double LevelNoise, double RightLength)
    {
        const double denom = n > 1 ? static_cast<double>(n - 1) : 1.0;
        const auto index = [&](int j, int kk) {
            // The double comes first in the product, so j * kk is never formed as an int that
            // could overflow.
            return std::trunc(LevelNoise * j * kk / denom / 5000);
        };
        for (int j = 0; j < n; ++j) {
            if (N(j) == 0)
                continue;
            const double c = std::fabs(LevelNoise * j / denom / 5000);
            int a = 0;
            // The runs a..b cover 0..n - 1 without gaps, and b is at least a, so the loop advances
            // each time.
            while (a < n) {
                const double m = index(j, a);
                // The last k of this index: first a guess from the slope, then a few exact steps.
                int b = n - 1;
                // A zero slope means a single run up to n - 1 and must not be divided by. For c =
                // 0.01 and m = 0 the guess is 100, whose index is already 1; the second loop below
                // steps back to 99, and the run weighs ln(101 / 1).
                if (c > 0)
                    b = static_cast<int>(std::clamp(std::floor((std::fabs(m) + 1) / c), static_cast<double>(a),
                                                    static_cast<double>(n - 1)));
                while (b + 1 < n && index(j, b + 1) == m)
                    ++b;
                while (b > a && index(j, b) != m)
                    --b;
                if (m >= 0 && m < n)
                    g(static_cast<long long>(m)) += N(j) * std::log((b + 2.0) / (a + 1.0)) / RightLength;
                a = b + 1;
            }
        }
    }

    std::vector<double> K, G;

private:
    // Refers to the caller's vector: Apply changes it directly, and it must outlive the model and
    // keep its size.
    std::vector<double>& FN;
    int n;
    double FT0, FT1;
};

} // namespace

void TSpectrum::CorrectOnHighLoadNew()
{
    auto params = Parameters();
    TPileUpSettings s = ReadPileUpSettings(*params);
    // Comes before the live-time check, so a switched-off correction does not throw.
    if (s.CorrLoad == 0)
        return;
    if (FOriginalLiveTime <= 0)
        throw ESpectrumDomainError("The pile-up correction needs a positive live time");
    if (FSize <= 0)
        return;
    const double r0 = GetIntegralChannel() / FOriginalLiveTime / FSize;
    s.RightAmpl *= r0;
    s.Right1Ampl *= r0;
    s.Right2Ampl *= r0;
    s.LeftAmpl *= r0;
    s.AGauss *= r0;
    const double T0 = s.T0 * 1e-5;
    // Divided by the size so that T1 is the rise over the whole spectrum: with T0 = 1 and T1 = 2
    // the factor grows from 1e-5 at channel 0 to 2e-5 halfway up.
    const double T1 = s.T1 * 1e-5 / FSize;
    const int n = FSize;
    const int Lc = s.LengthSum;
    // Kernels are filled up to chBegin inclusive, so it must be a valid index.
    const int chBegin = std::clamp(FChBegin, 0, n - 1);

    std::vector<double> counts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        counts[static_cast<std::size_t>(i)] = (*FData)[i];
    TPileUpModel m(counts, T0, T1);

    switch (s.CorrLoad) {
    case 3:
    case 4:
    case 5: {
        if (s.FwGauss == 0)
            throw ESpectrumDomainError("The pile-up correction variants 3 to 5 need a non-zero \"FwGauss\"");
        // K serves here as scratch space for the unsmoothed kernel, centred on Lc.
        for (int i = 0; i <= chBegin; ++i) {
            if (!m.In(Lc + i))
                continue;
            double right = std::exp(-i / s.RightLength) * s.RightAmpl;
            if (s.CorrLoad == 5)
                right += std::exp(-i / s.Right1Length) * s.Right1Ampl + std::exp(-i / s.Right2Length) * s.Right2Ampl;
            m.k(Lc + i) = right;
        }
        if (m.In(Lc))
            m.k(Lc) += s.AGauss;
        for (int i = 0; i < Lc; ++i) {
            if (!m.In(i))
                continue;
            const double e = std::exp((i - Lc) / s.LeftLength);
            // The square root halves the rate of decay: 3 channels below Lc with LeftLength = 1.5,
            // e is 0.135 and its root 0.368.
            m.k(i) = (s.CorrLoad == 3 ? e : std::sqrt(e)) * s.LeftAmpl;
        }
        // exp(-x^2) is exactly 0 in double precision beyond x = 27.3.
        const int reach = static_cast<int>(std::ceil(27.3 * std::fabs(s.FwGauss)));
        for (int i = 0; i <= chBegin; ++i) {
            double sum = 0;
            for (int j = std::max(0, i - reach); j <= std::min(chBegin, i + reach); ++j) {
                const double t = (i - j) / s.FwGauss;
                sum += std::exp(-t * t) * m.k(j) / (s.FwGauss * 1.7724);
            }
            m.g(i) = sum;
        }
        // K still holds the raw kernel, which Redistribute would otherwise add to the counts.
        m.ClearK();
        m.Redistribute(Lc);
        break;
    }
    case 6:
        m.LogKernel(s.LevelNoise, s.RightLength);
        // This variant replaces the counts by the kernel itself instead of redistributing them.
        for (int i = 0; i < n; ++i)
            m.N(i) = RoundHalfEven(m.g(i));
        break;
    case 7:
        m.ClearK();
        m.LogKernel(s.LevelNoise, s.RightLength);
        m.Redistribute(Lc);
        break;
    default: {
        // a. Right tail.
        for (int i = 0; i <= chBegin; ++i)
            m.g(i) = RoundHalfEven(s.RightAmpl / std::pow(s.RightLength, i + 1));
        int last = m.GLast();
        for (int i = 0; i < n; ++i)
            for (int d = 0; d <= std::min(i, last); ++d) {
                const int j = i - d;
                const double V = m.N(j) * m.g(d) * m.P(j, d);
                m.k(i) -= V;
                m.k(j) += V;
                m.k(d) += V;
            }
        m.Apply();
        // b. Left tail.
        m.ClearK();
        m.ClearG();
        for (int i = 0; i <= chBegin; ++i)
            m.g(i) = RoundHalfEven(s.LeftAmpl / std::pow(s.LeftLength, i + 1));
        last = std::min(m.GLast(), chBegin);
        for (int i = 0; i <= n - chBegin - 1; ++i)
            for (int j = 0; j <= last; ++j) {
                if (!m.In(j + i))
                    continue;
                // The mirror of the first pass: V leaves channel i and goes up to j + i, with its
                // partner at j.
                const double V = m.N(j + i) * m.g(j) * m.P(j, i - j);
                m.k(i) -= V;
                m.k(j) += V;
                m.k(j + i) += V;
            }
        m.Apply();
        // c. Sum events: G changes while the loop runs, so every pair is visited in order; pairs
        // with an empty channel add nothing and are skipped.
        m.ClearK();
        // Copied after both tail passes, so the sum events start from the counts those left.
        m.G = counts;
        const int s0 = static_cast<int>(std::trunc(s.Shift));
        // A fractional shift is shared between two channels: 2.3 gives s0 = 2 and f = 0.3, so 70%
        // falls on i + 2 and 30% on i + 3; a negative shift goes downwards through sigma.
        const double f = std::fabs(s.Shift - s0);
        const int sigma = s.Shift > 0 ? 1 : s.Shift < 0 ? -1 : 0;
        for (int i = 0; i < n; ++i) {
            const bool shifted = m.In(static_cast<long long>(i) + s0) && m.In(static_cast<long long>(i) + s0 + sigma);
            for (int j = 0; j <= i; ++j) {
                const double gj = m.g(j);
                if (gj == 0)
                    continue;
                const double W = s.ASum * gj * m.g(i - j) * m.P(j, i - j);
                if (W == 0)
                    continue;
                if (shifted) {
                    m.k(i + s0) -= (1 - f) * W;
                    m.k(i + s0 + sigma) -= f * W;
                    m.g(i + s0) -= (1 - f) * W;
                    m.g(i + s0 + sigma) -= f * W;
                }
                m.k(j) += W;
                m.k(i - j) += W;
                // Later pairs read these new values, so changing the loop order changes the
                // result. When j equals i - j the channel receives W twice.
                m.g(j) += W;
                m.g(i - j) += W;
            }
        }
        m.Apply();
        break;
    }
    }
    // Converting a double outside the range of the unsigned type is undefined, hence the limits.
    for (int i = 0; i < n; ++i)
        (*FData)[i] = static_cast<std::uint32_t>(std::clamp(counts[static_cast<std::size_t>(i)], 0.0, 4294967295.0));
}

// ---------------------------------------------------------------------------------------------
// Linearisation

namespace {

TClEnRec LineThroughZero(double B)
{
    TClEnRec r;
    r.LowPow = 1;
    r.LowCoeff[0] = 0;
    r.LowCoeff[1] = B;
    return r;
}

} // namespace

double TSpectrum::Linearization(int ASize, double B)
{
    // Zero asks for the mean slope up to the last calibrated channel: 2000 keV at channel 4000
    // gives 0.5. The slope used is returned to the caller.
    if (B == 0) {
        if (FEnClbr->Empty())
            B = 1;
        else {
            const int clEnd = FEnClbr->ClEnd();
            if (clEnd == 0)
                throw ESpectrumDomainError("The energy calibration ends at channel 0: no slope to linearise with");
            B = ChannelToEnergy(FEnClbr.get(), clEnd) / clEnd;
        }
    }
    TClEnergy target;
    target.SetClEnRec(LineThroughZero(B));
    ApplyLinearCalibration(target, ASize);
    return B;
}

double TSpectrum::Linearization1(const T3PointList& FPoint, double Ch, double Eng, int ASize)
{
    // A zero channel or energy counts as no point given; the slope then comes from the
    // calibration, or is 1 without a usable one, where Linearization would throw for an end at
    // channel 0.
    double B = Ch != 0 ? Eng / Ch : 0;
    if (B == 0) {
        const int clEnd = FEnClbr->ClEnd();
        B = FEnClbr->Empty() || clEnd == 0 ? 1 : ChannelToEnergy(FEnClbr.get(), clEnd) / clEnd;
    }
    TClEnergy target;
    target.SetClEnRec(LineThroughZero(B));
    // The target is recalibrated on the first listed point and (Ch, Eng), but the value returned
    // remains the B from above.
    if (FPoint.Count() > 0) {
        target.Data().Add(FPoint.Get(0));
        target.Data().Add(Point3(Ch, Eng, 1));
        target.Calibrate();
    }
    ApplyLinearCalibration(target, ASize);
    return B;
}

void TSpectrum::ApplyLinearCalibration(TClEnergy& Target, int ASize)
{
    // ASize can only enlarge the spectrum: with FSize = 4096, asking for 1000 still gives 4096.
    // MaxChannels is the ceiling.
    const int n = std::min(ASize == 0 || ASize < FSize ? FSize : ASize, MaxChannels);
    Target.SetClBeg(0);
    Target.SetClEnd(n - 1);
    // Already on this scale: returning spares the counts another re-binning and rounding.
    if (!FEnClbr->Empty() && FEnClbr->IsEqual(Target))
        return;
    std::vector<double> out(MaxChannels, 0.0);
    int first = 0, last = n - 1;
    if (!FEnClbr->Empty())
        RebinSpectrumToCalibration(*this, out, &Target, first, last);
    else {
        // Without a calibration the counts stand on the new scale as they are.
        for (int i = 0; i < FSize; ++i)
            out[static_cast<std::size_t>(i)] = (*FData)[i];
    }
    const TClEnRec record = Target.ClEnRec();
    // Emptied only after the re-binning, which is handed this spectrum with its old scale still in
    // place.
    FEnClbr->EmptyCalibration();
    FEnClbr->SetClEnRec(record);
    FEnClbr->SetClBeg(first);
    FEnClbr->SetClEnd(last);
    // Negative results are raised to 0 before the unsigned conversion.
    for (int i = 0; i < n; ++i)
        SetChannel(i, static_cast<std::uint32_t>(std::max(0.0, RoundHalfEven(out[static_cast<std::size_t>(i)]))));
}

// ---------------------------------------------------------------------------------------------
// Efficiency set-up

void TSpectrum::CheckDetectorCorrection(const QString& /*ADetector*/, const QString& AGeometry)
{
    // Cleared first, so every early return leaves the correction off.
    FCorrectDetectorEfficiency = false;
    TEffEntryList* list = FConfig->EffEntryList();
    FSpectrumPointEntry = list ? list->GetNearestEntry(FConfig->Detector(), QStringLiteral("Point"), 25) : nullptr;
    TEffEntryList* general = FConfig->DetectorGeneralEfficiency();
    if (!FSpectrumPointEntry || !general || general->Count() == 0)
        return;
    const QString detector = general->GetEffEntry(0)->Detector();
    FConfigPointEntry = general->EntryByDetGeom(detector, FSpectrumPointEntry->Geometry());
    if (!FConfigPointEntry)
        return;
    general->FillEntryList(detector, AGeometry, FEffEntries.get());
    FNeedMue = true;
    // Only a single matching entry switches the correction on; none or several leave it off.
    FCorrectDetectorEfficiency = FEffEntries->Count() == 1;
}

void TSpectrum::LoadEffCenterList()
{
    const QString fileName = FConfig->EffDistanceFile();
    // Without a file the list loaded earlier stays; it is cleared only once the new file is open.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ESpectrumDomainError(
            QStringLiteral("Cannot read the effective-distance file %1").arg(fileName).toStdString());
    const TFormatSettings dot;
    static const QRegularExpression separators(QStringLiteral("[\\t ,;]+"));
    FEffCenterList.Clear();
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(separators, Qt::SkipEmptyParts);
        // A missing or unreadable field counts as 0. The line "661.7; 3.2" gives energy 661.7 and
        // section 3.2.
        const double energy = fields.size() > 0 ? StrToFloatDef(fields[0], 0, dot) : 0;
        const double section = fields.size() > 1 ? StrToFloatDef(fields[1], 0, dot) : 0;
        FEffCenterList.AddLine(energy, section, 0);
    }
    FEffCenterList.SortByEnergy();
}

double TSpectrum::GetEffDistance(double Energy) const
{
    const double d = FEffCenterList.Count() == 0 ? FConfig->EffDistanceDefault()
                                                 : FEffCenterList.InterpolateSection(Energy);
    // Zero, negative and NaN distances all become 0.1, so callers get a positive value.
    return d > 0 ? d : 0.1;
}

bool TSpectrum::IsZeroEffDistance() const
{
    // Looks at the raw values, since GetEffDistance hides a zero behind 0.1. The default is
    // compared with a tolerance, table rows exactly, and one zero row is enough.
    if (FEffCenterList.Count() == 0)
        return std::fabs(FConfig->EffDistanceDefault()) <= 0.01;
    for (int i = 0; i < FEffCenterList.Count(); ++i)
        if (FEffCenterList.GetLineByIdx(i).Section == 0)
            return true;
    return false;
}
