// The mark-up methods and their registry.

#include "LMarkUp.h"

#include "LPattern.h"
#include "LSpectrum.h"
#include "LSpectrumUtils.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Rounds in the current floating-point mode, by default halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
int Round(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// Zones are built only where the spectrum's configuration fits them.
std::unique_ptr<TZone> NewZone(TSpectrum& Spectrum, int Begin, int End)
{
    std::unique_ptr<TZone> zone = Spectrum.CreateZone(Begin, End);
    if (!zone)
        throw EZoneError("The configuration type of the spectrum has no fit zones");
    return zone;
}

// Value of a channel: background-subtracted when the channels are subtracted.
double ChannelValue(const TSpectrum& Spectrum, int Ch)
{
    return Spectrum.ChannelsSubtracted() ? Spectrum.GetSubData(Ch) : Spectrum.GetChannel(Ch);
}

} // namespace

// ---- "Standard"

QString TVeryComplexMarkUp::Description() const
{
    return QCoreApplication::translate("LMarkUp", "Standard");
}

// Walks the peaks from the highest index down and relies on ascending channel order. Each pass
// takes one seed peak, grows a zone to the left over overlapping peaks, cuts it if it became too
// long, and picks the next seed from the final left bound.
int TVeryComplexMarkUp::MarkUp(TSpectrum& Spectrum)
{
    TPeaksList& P = Spectrum.Peaks();
    const int n = P.Count();
    if (n == 0)
        return 0;
    if (Spectrum.Zones().ZonesCount() > 0)
        Spectrum.ClearZones();
    const int M = FZoneMaxLength;
    const int chBegin = Spectrum.ChBegin();
    const int chEnd = Spectrum.ChEnd();
    int i = n - 1;
    int left = P.Peak(i)->RightBound;
    while (i >= 0 && P.Peak(i)->Channel > chBegin) {
        const int seedIdx = i;
        const TPeak& seed = *P.Peak(i);
        // Capping at the previous zone's left bound keeps neighbouring zones from overlapping.
        int right = std::min(left, seed.RightBound);
        left = seed.LeftBound;
        --i;
        const int L = Round(seed.FWHMChannel * M);
        // A peak joins while its right bound reaches past the zone's left end, and growth stops
        // once the length reaches L. With a width of 4 channels and M = 10, L is 40.
        while (i >= 0 && left < P.Peak(i)->RightBound && right - left < L) {
            left = std::min(left, P.Peak(i)->LeftBound);
            --i;
        }
        if (right - left >= L) {
            const int s = seed.LeftBound;
            // With right = 500, L = 40 and the seed's left bound at 485, the cut is sought in
            // channels 460 to 485, so it never falls inside the seed peak.
            const int start = std::max(right - L, chBegin);
            const TPeakPattern* pattern = Spectrum.PeakPattern();
            if (start < s && pattern) {
                // The cut goes where the summed model of the peaks near it is lowest.
                double best = 0;
                int bestOffset = 0;
                for (int x = start; x <= s; ++x) {
                    double m = 0;
                    for (const auto& p : P)
                        if (p->RightBound > start && p->LeftBound < s && p->Area > 0)
                            m += p->Area * pattern->Pattern(x, p->Channel, p->FWHMChannel, p->Energy, p->LineType);
                    // Equal sums move the cut to the right, so where the model is zero throughout,
                    // the cut lands on the seed's left bound.
                    if (x == start || m <= best) {
                        best = m;
                        bestOffset = x - start;
                    }
                }
                left = start + bestOffset;
            } else {
                left = s;
            }
        }
        left = std::max(left, chBegin);
        right = std::min(right, chEnd);
        std::unique_ptr<TZone> zone = NewZone(Spectrum, left, right);
        for (const auto& p : P)
            if (left < p->Channel && p->Channel < right) {
                p->PeakState = psValid;
                zone->AddPeak(*p);
            }
        Spectrum.AddZone(std::move(zone), false);
        // Growth may have passed peaks that the cut then left outside, so i is set again from the
        // final left bound. Example: seed 5 grew over 4 and 3 and the cut excludes 3; the first
        // peak beyond left is 4, so i becomes 3 and that peak seeds the next zone.
        for (int k = 0; k < n; ++k)
            if (P.Peak(k)->Channel > left) {
                // Always below the seed, so that the scan ends.
                i = std::min(k - 1, seedIdx - 1);
                break;
            }
    }
    return Spectrum.Zones().ZonesCount();
}

// ---- "AllSpectrum"

QString TAllSpectrumMarkUp::Description() const
{
    return QCoreApplication::translate("LMarkUp", "All spectrum");
}

// Lays zones from chEnd downwards, each ending where the previous one begins. A cut is first
// sought in the left half of a trial window, then adjusted near chBegin.
int TAllSpectrumMarkUp::MarkUp(TSpectrum& Spectrum)
{
    TPeaksList& P = Spectrum.Peaks();
    if (P.Count() == 0)
        return 0;
    if (Spectrum.Zones().ZonesCount() > 0)
        Spectrum.ClearZones();
    const int M = FZoneMaxLength;
    const int chBegin = Spectrum.ChBegin();
    const int chEnd = Spectrum.ChEnd();
    // Minimum counts a zone should hold, where the spectrum allows.
    constexpr double kMinZoneCounts = 1000;
    constexpr int kMinZoneLength = 20; // channels
    int start = 0, length = 0;
    // Sets start and length together for a zone ending at right. A window with too few counts is
    // stretched to the left, at most to chBegin, and length becomes the real distance, which may
    // differ from the nominal one.
    const auto window = [&](int right) {
        length = std::max(Round(Spectrum.GetFWN(right) * M), kMinZoneLength);
        start = std::max(right - length, chBegin);
        double S = 0;
        for (int j = start; j <= right; ++j)
            S += ChannelValue(Spectrum, j);
        if (S < kMinZoneCounts) {
            int j = start, last = start;
            do {
                S += ChannelValue(Spectrum, j);
                last = j;
                --j;
            } while (j >= chBegin && S < kMinZoneCounts);
            start = last;
        }
        length = right - start;
    };
    int right = chEnd;
    // Needed before the loop because its condition already reads length.
    window(right);
    TZone* lastZone = nullptr;
    bool first = true;
    while (right > chBegin + length / 2) {
        window(right);
        start = right - length;
        const int mid = (start + right) / 2;
        int cut = start;
        if (!FindPeaksModelMinimum(Spectrum, start, mid, cut))
            FindValleyChannel(Spectrum, start, mid, cut);
        start = cut;
        const int e = Round(Spectrum.GetFWN(right) * Spectrum.Config().PeakRightEdge());
        if (chBegin + e > start)
            FindValleyChannel(Spectrum, chBegin, chBegin + e, start);
        length = std::max(Round(Spectrum.GetFWN(start) * M), kMinZoneLength);
        // A short remainder is taken into this zone instead of becoming a sliver. With chBegin =
        // 0, length = 40 and the first peak at 10, a start of 15 becomes 0; with the first peak at
        // 18 it stays 15.
        if (start <= chBegin + length / 2 && start > P.Peak(0)->Channel)
            start = chBegin;
        right = std::min(right, chEnd);
        // Every zone moves the scan left, so that it ends.
        if (start >= right)
            start = std::max(chBegin, right - length);
        if (start >= right)
            break;
        std::unique_ptr<TZone> zone = NewZone(Spectrum, start, right);
        // The half-open range gives a peak on a shared bound to one zone only, the right-hand one.
        for (const auto& p : P)
            if (start <= p->Channel && p->Channel < right) {
                p->PeakState = psValid;
                zone->AddPeak(*p);
            }
        zone->SetLeftSew(true);
        // Zones are made from right to left, so the first has no right neighbour; the left sew of
        // the last one is cleared after the loop.
        zone->SetRightSew(!first);
        first = false;
        lastZone = Spectrum.AddZone(std::move(zone), false);
        right = start;
    }
    if (lastZone)
        lastZone->SetLeftSew(false);
    return Spectrum.Zones().ZonesCount();
}

// ---- registry

void TMarkUpManager::AddMarkUp(std::shared_ptr<IZoneMarkUp> MarkUp)
{
    FMarkUpList.push_back(std::move(MarkUp));
}

IZoneMarkUp* TMarkUpManager::MarkupByIdx(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? FMarkUpList[Idx].get() : nullptr;
}

void TMarkUpManager::GetMarkUpDescr(QStringList* Names) const
{
    if (!Names)
        return;
    Names->clear();
    for (const auto& m : FMarkUpList)
        Names->append(m->Description());
}

void TMarkUpManager::SetCurrentMarkUp(const QString& Name)
{
    for (int i = 0; i < Count(); ++i)
        if (FMarkUpList[i]->MethodName().toUpper() == Name.toUpper()) {
            FCurrent = i;
            return;
        }
}

bool TMarkUpManager::MarkupMethodExists(const QString& MethodName) const
{
    return std::any_of(FMarkUpList.begin(), FMarkUpList.end(), [&](const auto& m) {
        return m->MethodName().compare(MethodName, Qt::CaseInsensitive) == 0;
    });
}

QString TMarkUpManager::MarkUpDescrByMethod(const QString& Name) const
{
    for (const auto& m : FMarkUpList)
        if (m->MethodName().compare(Name, Qt::CaseInsensitive) == 0)
            return m->Description();
    return {};
}

// Compares with the descriptions as translated now, so a text kept from another interface language
// finds nothing and gives an empty string.
QString TMarkUpManager::MarkUpMethodByDescr(const QString& Descr) const
{
    for (const auto& m : FMarkUpList)
        if (m->Description().compare(Descr, Qt::CaseInsensitive) == 0)
            return m->MethodName();
    return {};
}

// The index is checked here because SetCurrentMarkUp(int) accepts any value. The length stays set
// in the shared method object after the run.
int TMarkUpManager::MarkUp(TSpectrum& Spectrum, int MaxZoneLength)
{
    IZoneMarkUp* method = MarkupByIdx(FCurrent);
    if (!method)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(FCurrent).toStdString());
    method->SetMaxZoneLength(MaxZoneLength);
    return method->MarkUp(Spectrum);
}

TMarkUpManager& MarkUpManager()
{
    static TMarkUpManager manager;
    // Initialised once, after manager, so later calls do not register the methods again.
    static const bool filled = [] {
        manager.AddMarkUp(std::make_shared<TVeryComplexMarkUp>());
        manager.AddMarkUp(std::make_shared<TAllSpectrumMarkUp>());
        return true;
    }();
    (void)filled;
    return manager;
}
