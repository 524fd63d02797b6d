// Absorption data of materials and container layers, and re-binning of counts onto another energy
// calibration.

#include "LSpectrumUtils.h"

#include "CContainers.h"
#include "LMaterialsDataModule.h"
#include "LSpectrum.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

bool LoadMaterialLines(const QString& Name, TLinesList* SectList)
{
    if (!SectList)
        return false;
    // Cleared before the name is looked at, so a list reused for several materials does not carry
    // over the previous table.
    SectList->Clear();
    if (Name.compare(QStringLiteral("not essential"), Qt::CaseInsensitive) == 0)
        return true;
    try {
        if (MaterialsData().GetSection(Name, SectList))
            return true;
    } catch (const std::exception&) {
        // A database that cannot be read gives no absorption data, as an unknown material does.
    }
    // A read that failed part way may have left rows behind; false is returned with an empty list.
    SectList->Clear();
    return false;
}

double LoadContainerLayerLines(TContainer* Container, TLinesList* ALinesList)
{
    if (!Container || !ALinesList)
        return -1;
    TLayersList& layers = Container->LayersList();
    for (int i = 0; i < layers.Count(); ++i) {
        TLayer* layer = layers.GetLayerByIdx(i);
        const QString name = layer->Name_Matter_Ru().isEmpty() ? layer->Name_Matter_En() : layer->Name_Matter_Ru();
        // The result can be ignored: a failed load leaves the list empty, so that layer gets an
        // empty table and the remaining layers are still processed. Afterwards ALinesList holds
        // the table of the last layer.
        LoadMaterialLines(name, ALinesList);
        layer->LinesList() = *ALinesList;
    }
    return 0;
}

namespace {

// Rounds to 0.01, halves away from zero.
double RoundHundredth(double x)
{
    return std::round(x * 100) / 100;
}

} // namespace

int RebinToCalibration(std::span<const double> Src, std::span<double> Out, TClEnergy* Source,
                       const TClEnergy* Target, int& Lo, int& Hi)
{
    if (!Source || !Target || Source->IsEqual(*Target))
        return -1;
    int sb = 0, se = 0, tb = 0, te = 0;
    if (GetCalibratedChannelRange(Lo, Hi, sb, se, Source, nullptr) != clsOk ||
        GetCalibratedChannelRange(Lo, Hi, tb, te, Target, nullptr) != clsOk)
        return -1;
    // Source is changed even if no channel is produced later, and it takes the end found before se
    // is limited to the arrays below.
    Source->SetClBeg(sb);
    Source->SetClEnd(se);
    // Channels beyond either array are never read or written.
    const int last = static_cast<int>(std::min(Src.size(), Out.size())) - 1;
    te = std::min(te, last);
    se = std::min(se, last);
    // Indexed by the absolute target channel. Channel k needs the positions of both k and k + 1,
    // hence room up to te + 1.
    std::vector<double> p(static_cast<std::size_t>(std::max(te + 2, 0)), 0.0);
    int first = tb, end = te;
    for (int k = tb; k <= te + 1 && k <= end + 1; ++k) {
        // Target channel to energy to fractional source channel, the position where target channel
        // k begins in the source.
        p[k] = RoundHundredth(EnergyToChannel(Source, ChannelToEnergy(Target, k)));
        // Positions below source channel 1 are not used, so production starts after the last of
        // them.
        if (p[k] < 1)
            first = k + 1;
        else if (p[k] > se) {
            // Position k lies beyond the usable source, so k - 1 is the last position that can
            // close an interval.
            end = k - 1;
            break;
        }
    }
    for (int k = first; k < end; ++k) {
        // Positions that do not increase enclose no source counts; such a channel keeps what Out
        // already held.
        if (!(p[k] < p[k + 1]))
            continue;
        const int a = static_cast<int>(std::floor(p[k]));
        const int b = static_cast<int>(std::floor(p[k + 1]));
        if (a < 0 || b > last)
            continue;
        // Whole channels a to b are summed, then the parts outside the interval are taken off.
        // From 10.25 to 12.5 this leaves 0.75 of channel 10, all of 11 and 0.5 of 12. Within one
        // channel, from 10.25 to 10.5, it leaves 0.25 of it.
        double sum = 0;
        for (int m = a; m <= b; ++m)
            sum += Src[m];
        // The source counts between the two fractional positions.
        Out[k] = sum - (p[k] - a) * Src[a] - (1 - (p[k + 1] - b)) * Src[b];
    }
    Lo = std::max(Lo, first);
    Hi = std::min(Hi, end);
    return -1;
}

int RebinSpectrumToCalibration(TSpectrum& Spectrum, std::span<double> Out, const TClEnergy* Target, int& Lo,
                               int& Hi)
{
    // The buffer has MaxChannels entries, which Size() must not exceed; those beyond the spectrum
    // stay 0.
    std::vector<double> counts(MaxChannels, 0.0);
    for (int ch = 0; ch < Spectrum.Size(); ++ch)
        counts[ch] = Spectrum.GetChannel(ch);
    // The spectrum's own calibration is passed as Source, so its usable range is updated by the
    // call.
    return RebinToCalibration(counts, Out, &Spectrum.EnCLbr(), Target, Lo, Hi);
}
