// Photon-energy relations, table interpolation, the valley and peak-model searches, peak clean-up
// and the absorption factor of a layer.

#include "LSpectrumUtils.h"

#include "LPattern.h"
#include "LSpectrum.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kElectronRest = 511; // keV

// With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

double ChannelValue(const TSpectrum& Spectrum, int Ch)
{
    return Spectrum.ChannelsSubtracted() ? Spectrum.GetSubData(Ch) : Spectrum.GetChannel(Ch);
}

} // namespace

double ComptonEdgeEnergy(double E)
{
    if (E <= 1e-10)
        return 0;
    // The header's 2E^2 / (511 + 2E) divided through by 2E: a line at 511 keV has its edge at 511
    // / 1.5 = 340.67 keV.
    return E / (1 + kElectronRest / (2 * E));
}

double EnergyFromComptonEdge(double Ec)
{
    // Positive root of 2E^2 - 2 Ec E - 511 Ec = 0, which is the edge formula solved for E. For Ec
    // = 340.67, h is 170.33 and the result is 170.33 + 340.67 = 511 keV.
    const double h = Ec / 2;
    return h + std::sqrt(h * h + kElectronRest * h);
}

double BackscatterEnergy(double E)
{
    if (E <= 1e-10)
        return 0;
    // Together with the Compton edge this adds up to E: for 511 keV it is 511 / 3 = 170.33, and
    // the edge is 340.67.
    return kElectronRest / (kElectronRest / E + 2);
}

double InterpolateTable(std::span<const double> X, std::span<const double> Y, double x)
{
    // Tables of unequal length are used up to the shorter one.
    const std::size_t n = std::min(X.size(), Y.size());
    if (n == 0)
        return 0;
    if (x < X[0])
        return Y[0];
    if (x > X[n - 1])
        return Y[n - 1];
    // The search runs from the top interval down, so where an inner X value is repeated, the Y of
    // its last entry is taken. An interval of zero width is reached only for a repeated value at
    // the end of the table, and it must not divide by dx.
    for (std::size_t i = n - 1; i-- > 0;)
        if (X[i] <= x && x <= X[i + 1]) {
            const double dx = X[i + 1] - X[i];
            return dx == 0 ? Y[i] : Y[i] + (Y[i + 1] - Y[i]) * (x - X[i]) / dx;
        }
    // A single-entry table has no interval to search, so an x equal to its only X arrives here.
    return n == 1 ? Y[0] : 0;
}

double PeakStepAndPattern(const TSpectrum& Spectrum, TLineType LineType, double& PatternValue, double ACh,
                          double PeakPos, double PeakFW, double PeakEn, double& StepValue)
{
    const TPeakPattern* pattern = Spectrum.PeakPattern();
    if (!pattern) {
        PatternValue = 0;
        StepValue = 0;
        return 0;
    }
    StepValue = pattern->Step(ACh, PeakPos, PeakFW, PeakEn, LineType);
    if (PeakPos > ACh) {
        // Half the edge energy is the width of the Gaussian damping. For a 511 keV peak it is
        // 170.33 keV, so at 340.67 keV h is 1 and the step is cut to exp(-1), about 0.37 of its
        // value.
        const double edge = ComptonEdgeEnergy(PeakEn) / 2;
        // A peak energy of practically zero has an edge of 0; its step stays undamped instead of
        // dividing by 0.
        if (edge > 0) {
            const double h = (PeakEn - ChannelToEnergy(&Spectrum.EnCLbr(), ACh)) / edge;
            StepValue *= std::exp(-h * h);
        }
    }
    PatternValue = pattern->Pattern(ACh, PeakPos, PeakFW, PeakEn, LineType);
    return PatternValue + StepValue;
}

bool FindValleyChannel(const TSpectrum& Spectrum, int ABeg, int AEnd, int& Ch)
{
    // Windows may start up to one FWHM outside ABeg .. AEnd, so that those centred near the limits
    // are complete; the spectrum's own range still bounds them.
    const int s0 = std::max({ABeg - Round(Spectrum.GetFWN(ABeg)), Spectrum.ChBegin() - 1, 0});
    const int s1 = std::min({AEnd + Round(Spectrum.GetFWN(AEnd)), Spectrum.ChEnd() - 1, Spectrum.Size() - 1});
    double best = 1e50;
    bool found = false;
    Ch = ABeg;
    for (int s = s0; s <= s1; ++s) {
        // Half width of the window, which spans 2g + 1 channels: an FWHM of 6 gives g = 3 and 7
        // channels. It follows the FWHM at s, so the window can change size along the search, and
        // means are compared, not sums.
        const int g = Round(Spectrum.GetFWN(s) / 2);
        const int h = s + g;
        if (h < ABeg || h > AEnd || s + 2 * g > s1 || g < 0)
            continue;
        double sum = 0;
        for (int j = s; j <= s + 2 * g; ++j)
            sum += ChannelValue(Spectrum, j);
        const double m = sum / (2 * g + 1);
        // A window counts as lower only beyond twice its statistical spread.
        if (m < best - 2 * std::max(std::sqrt(std::fabs(m)), 1.0)) {
            best = m;
            Ch = h;
            found = true;
        }
    }
    // The inner max keeps the clamp bounds in order when AEnd lies below ABeg, a case std::clamp
    // does not allow.
    Ch = std::clamp(Ch, ABeg, std::max(ABeg, AEnd));
    return found;
}

bool FindPeaksModelMinimum(const TSpectrum& Spectrum, int a, int b, int& Pos)
{
    Pos = a;
    const TPeakPattern* pattern = Spectrum.PeakPattern();
    std::vector<const TPeak*> near;
    for (const auto& p : Spectrum.Peaks())
        if (p->LeftBound < b && a < p->RightBound && p->Area > 0)
            near.push_back(p.get());
    if (near.empty() || !pattern)
        return false;
    double best = 0;
    for (int x = a; x <= b; ++x) {
        double m = 0;
        for (const TPeak* p : near)
            m += p->Area * pattern->Pattern(x, p->Channel, p->FWHMChannel, p->Energy, p->LineType);
        // The first channel seeds best, whatever its value.
        if (x == a || m <= best) {
            best = m;
            Pos = x;
        }
    }
    return true;
}

int InsertPeaksFromDeviations(TSpectrum& Spectrum)
{
    // The limit applies to the sum of the deviations in a window, not to a single channel: a
    // SearchSens of 3 needs a sum above 15.
    const double T = 5 * Spectrum.Config().SearchSens();
    int inserted = 0;
    const TZonesList& zones = Spectrum.Zones();
    for (int z = 0; z < zones.ZonesCount(); ++z) {
        const TZone& zone = *zones.GetZone(z);
        const std::vector<double>& d = zone.Deviations();
        const int length = std::min(zone.Length(), static_cast<int>(d.size()));
        double prevS = 0, prevM = 0;
        int i = 0;
        while (i < length - 1) {
            // The window is about one FWHM long, but at least two channels so that a centroid can
            // lie between them.
            const int n = std::max(Round(Spectrum.GetFWN(zone.ChBegin() + i)), 2);
            double S = 0, M = 0;
            // M weights each deviation with its index in the zone, so M / S is a centroid in
            // zone-relative channels. The last deviation of the zone is left out.
            for (int k = i; k < i + n && k < length - 1; ++k) {
                S += d[k];
                M += d[k] * k;
            }
            if (prevS > T && S < prevS) {
                // The previous window was a local maximum above the threshold: a peak at its centroid.
                const double c = prevM / prevS;
                // Negative deviations can push the centroid out of its window, which began at i -
                // 1; such a result is not used and the scan simply moves on.
                if (i - 1 < c && c < i - 1 + n && c > 0 && c < length - 1) {
                    if (Spectrum.InsertPeakInList(zone.ChBegin() + c + 1) >= 0)
                        ++inserted;
                    // The scan resumes half a window beyond the centroid, so the same excess is
                    // not found again, even if the insertion was refused. With c = 10 and n = 6 it
                    // goes on at 13. At least one step is made, which guarantees the loop ends,
                    // and clearing prevS stops a comparison across the jump.
                    i = std::max(i + 1, Round(c + n / 2.0));
                    prevS = 0;
                    continue;
                }
            }
            prevS = S;
            prevM = M;
            ++i;
        }
    }
    return inserted;
}

int MergeClosePeaks(TSpectrum& Spectrum)
{
    TPeaksList& P = Spectrum.Peaks();
    int i = 0;
    while (i < P.Count()) {
        const TPeak& pi = *P.Peak(i);
        int partner = -1;
        double nearest = 0;
        // The whole list is searched for the nearest partner, so the result does not depend on the
        // peaks being sorted by channel.
        for (int j = 0; j < P.Count(); ++j) {
            if (j == i)
                continue;
            const TPeak& pj = *P.Peak(j);
            const double dist = std::fabs(pj.Channel - pi.Channel);
            // Three times the summed position uncertainties, capped at the mean FWHM:
            // uncertainties 0.2 and 0.3 with widths 4 and 6 give min(1.5, 5) = 1.5 channels.
            const double limit =
                std::min(3 * (pi.dChannel + pj.dChannel), (pi.FWHMChannel + pj.FWHMChannel) / 2);
            if (dist < limit && (partner < 0 || dist <= nearest)) {
                partner = j;
                nearest = dist;
            }
        }
        int deleted = -1;
        if (partner >= 0) {
            TPeak& a = *P.Peak(i);
            const TPeak& b = *P.Peak(partner);
            if (a.LineType == b.LineType) {
                if (a.Area > 0 && b.Area > 0) {
                    const double area = a.Area + b.Area;
                    // The centroid needs the old area of a, so it is set before Area is
                    // overwritten. Areas 300 at channel 100 and 100 at channel 102 merge at 100.5.
                    a.Channel = (a.Channel * a.Area + b.Channel * b.Area) / area;
                    a.dChannel = std::min(a.dChannel, b.dChannel);
                    a.Area = area;
                    deleted = partner;
                } else {
                    // Without two positive areas there is no meaningful weighted mean, so a peak
                    // is dropped instead: i if its own area is not positive, otherwise the
                    // partner.
                    deleted = a.Area <= 0 ? i : partner;
                }
            } else if (a.LineType == lnGamma) {
                deleted = i;
            } else if (b.LineType == lnGamma) {
                deleted = partner;
            }
        }
        if (deleted >= 0)
            P.Delete(deleted);
        // A deleted peak i, or a deleted partner before it, puts the next peak to examine at i.
        if (deleted < 0 || deleted > i)
            ++i;
    }
    return P.Count();
}

namespace {

template <typename Pred> int DeletePeaksWhere(TSpectrum& Spectrum, Pred pred)
{
    TPeaksList& P = Spectrum.Peaks();
    int deleted = 0;
    // Running backwards keeps the indices of the peaks still to be tested valid after a deletion.
    for (int i = P.Count() - 1; i >= 0; --i)
        if (pred(*P.Peak(i))) {
            P.Delete(i);
            ++deleted;
        }
    return deleted;
}

} // namespace

int DeleteInsignificantPeaks(TSpectrum& Spectrum)
{
    return DeleteInsignificantPeaks(Spectrum, Spectrum.Config().SearchSens());
}

int DeleteInsignificantPeaks(TSpectrum& Spectrum, double Sens)
{
    // With Sens = 3, an area of 50 with an uncertainty of 20 goes, since 60 > 50; an area of 60
    // just stays.
    return DeletePeaksWhere(Spectrum, [&](const TPeak& p) { return p.dArea * Sens > p.Area; });
}

int DeleteInsignificantGammaPeaks(TSpectrum& Spectrum)
{
    const double sens = Spectrum.Config().SearchSens();
    const int deleted =
        DeletePeaksWhere(Spectrum, [&](const TPeak& p) { return p.LineType == lnGamma && p.dArea * sens > p.Area; });
    Spectrum.Zones().UpdateZonesPeaks();
    Spectrum.Zones().UpdateZonesStep();
    return deleted;
}

int DeleteNonPositivePeaks(TSpectrum& Spectrum)
{
    const int deleted = DeletePeaksWhere(Spectrum, [](const TPeak& p) { return p.Energy <= 0; });
    TZonesList& zones = Spectrum.Zones();
    for (int z = 0; z < zones.ZonesCount(); ++z) {
        // Each zone has a peak list of its own, which the deletion from the spectrum's list does
        // not go through, so the same test is repeated here.
        TPeaksList& own = zones.GetZone(z)->Peaks();
        for (int i = own.Count() - 1; i >= 0; --i)
            if (own.Peak(i)->Energy <= 0)
                own.Delete(i);
    }
    return deleted;
}

bool DeleteInadequatePeaks(TSpectrum& Spectrum)
{
    const TConfig& cfg = Spectrum.Config();
    if (!cfg.UseInadequacy())
        return false;
    TPeaksList& P = Spectrum.Peaks();
    bool deletedAny = false;
    for (int i = 0; i < P.Count(); ++i) {
        int j = 0;
        while (j < P.Count()) {
            // Both references are taken anew on each pass because a deletion moves the peaks in
            // the list.
            const TPeak& a = *P.Peak(i);
            const TPeak& b = *P.Peak(j);
            // The bounds of the two must overlap and b must not be the larger; of equal areas, the
            // peak met first as a survives.
            const bool candidate = j != i && a.LineType == b.LineType && !(b.RightBound < a.LeftBound) &&
                                   !(b.LeftBound >= a.RightBound) && b.Area <= a.Area;
            if (candidate) {
                // Separation of the two in units of their widths (FWHM / 2.3 is about sigma, keV).
                const double c = (a.Energy - b.Energy) * (a.Energy - b.Energy);
                const double d = (a.FWHM / 2.3) * (a.FWHM / 2.3) + (b.FWHM / 2.3) * (b.FWHM / 2.3);
                if (d > 0) {
                    // Overlap of the two shapes, 1 at equal energies. Two widths of 2.3 keV give d
                    // = 2, and a separation of 2 keV then gives exp(-1), about 0.37.
                    const double f = std::exp(-c / d / 2);
                    const double g = std::sqrt(1 / (std::fabs(a.Area) + 1) + 1 / (std::fabs(b.Area) + 1));
                    // The weaker peak goes if the scaled, overlapping share of the stronger one
                    // exceeds its area less one uncertainty, or if the two are too close for their
                    // statistics. Two areas of 9999 give g = 0.0141; with d = 2 the second limit
                    // is 1.41 keV squared, a separation of about 1.19 keV.
                    if (cfg.InadequacyValue(a.Energy) * f * a.Area > b.Area - b.dArea || c < 50 * g * d) {
                        P.Delete(j);
                        deletedAny = true;
                        // Deleting a peak before i moves a down one place. The peak after the
                        // deleted one is now at j, so j is not advanced.
                        if (j < i)
                            --i;
                        continue;
                    }
                }
            }
            ++j;
        }
    }
    return deletedAny;
}

double ExtendedSourceFactor(double H, double w, double rho, double mum)
{
    const double mu = mum * rho;
    const double t = mu * w;
    // Handled first because the later formulas divide by H. The factor is then the mean of exp(-mu
    // x) over the layer; below t = 0.01 its series 1 - t / 2 avoids the cancellation in 1 -
    // exp(-t) and the division by 0.
    if (H == 0)
        return t >= 0.01 ? (1 - std::exp(-t)) / t : 1 - t / 2;
    // Absorption is negligible here, which leaves the mean of H^2 / (H + x)^2 over the depth x
    // from 0 to w, exactly H / (H + w).
    if (1 - std::exp(-t) < 0.001)
        return H / (H + w);
    double value = 1;
    if (H < 1 && t < 0.01)
        value = w / H >= 0.01 ? H / (H + w) + (std::log(w / H + 1) - w / (w + H)) * H * H * mu / w
                              : 1 - w / H - t / 2;
    if (H > 0.1 && w / H < 1) {
        // Attenuation and inverse-square fall-off combined, as a series in 1 / D and r cut after
        // the third order: the near face of the layer contributes the first bracket, the far face
        // inner, weakened by exp(-t). It replaces a value set by the branch above.
        const double D = H * mu;
        const double r = w / H;
        const double inner = 1 - 2 / D - 2 * r + 6 / (D * D) + 6 * w / (H * H * mu) + 3 * r * r -
                             24 / (D * D * D) - 24 * w / (D * D * H) - 12 * w * w / (D * H * H) - 4 * r * r * r;
        value = ((1 - 2 / D + 6 / (D * D) - 24 / (D * D * D)) - std::exp(-t) * inner) / t;
    }
    return value;
}
