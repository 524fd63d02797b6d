// Factor kinds and nuclide lists: the peaks sorted into the kinds of linear factor they contribute,
// the nuclides built from the peaks, the scaling of line yields by each nuclide's largest yield, the
// a-priori activities of fitted nuclides, and combined ("mega") nuclides from activity ratios.
#include "UfFitZonesEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace uf_engine {

namespace {

// Returns a pointer into the list, so it must not be kept across a push_back to that list. A name
// that is not present gives null, which callers also use as a plain membership test.
const TNucDatum* FirstNamed(const TNucData& list, const std::u16string& name)
{
    for (const TNucDatum& d : list)
        if (d.Name == name)
            return &d;
    return nullptr;
}

bool HasAprioriNuc(const TBriefNucs& list, const std::u16string& name)
{
    return std::any_of(list.begin(), list.end(), [&](const TBriefNuc& b) { return b.Name == name; });
}

// The pair of a ratio R +- dR as Name1 (R, dR / sqrt 2) and Name2 (1, dR / (R sqrt 2)): the
// relative uncertainty is shared equally, in quadrature, by the two members. R > 0 is checked on
// entry to the engine.
void RatioPairActivities(const TNucRatio& r, double& a1, double& d1, double& a2, double& d2)
{
    // Example: 4 +- 0.4 gives Name1 4 +- 0.283 and Name2 1 +- 0.0707. Both are 7.07 % uncertain,
    // and in quadrature they give back the 10 % of the ratio.
    a1 = r.ratio;
    d1 = r.dRatio / std::sqrt(2.0);
    a2 = 1;
    d2 = r.dRatio / (r.ratio * std::sqrt(2.0));
}

// Adds the partner of a member that the combined nuclide already holds. The known member keeps its
// activity and the partner is scaled to fit, so the ratios entered earlier stay exact. If the
// known name is not among the members, nothing changes.
void AddRatioToMega(const TNucRatio& r, bool name1Known, TMegaNuc& mega)
{
    double a1 = 0, d1 = 0, a2 = 0, d2 = 0;
    RatioPairActivities(r, a1, d1, a2, d2);
    const std::u16string& known = name1Known ? r.Name1 : r.Name2;
    for (TBriefNuc& m : mega.nucs)
        if (m.Name == known) {
            TBriefNuc added;
            if (name1Known) {
                // f carries the pair over to the scale of the combined nuclide. With the known
                // Name1 at 2 and a ratio of 4, f is 0.5, so Name2 enters at 0.5 and 2 / 0.5 is the
                // ratio again.
                const double f = m.act / a1;
                // A further ratio can only tighten the uncertainty of the shared member, never
                // widen it.
                m.dAct = std::min(m.dAct, f * d1);
                added = {r.Name2, f * a2, f * d2};
            } else {
                const double f = m.act / a2;
                m.dAct = std::min(m.dAct, f * d2);
                added = {r.Name1, f * a1, f * d1};
            }
            // The push_back may move the elements that m refers to, so m must not be used after it
            // and the loop has to end here.
            mega.nucs.push_back(added);
            ++mega.nucCount;
            // -1 marks a member that is not yet linked to a fitted nuclide; LinkMegaMembers fills
            // the indices.
            mega.nucIdxs.resize(static_cast<std::size_t>(mega.nucCount), -1);
            return;
        }
}

} // namespace

bool TUfFitEngine::ListPeakPriors()
{
    s.aprioriPeakIdxs.clear();
    // Takes the special peaks that have an a-priori area. The two lists below ask for the opposite
    // condition on dSaprior, so a peak never gets two area factors.
    for (std::size_t i = 0; i < s.peaks.size(); ++i)
        if (IsSpecialForFit(s.peaks[i]) && s.peaks[i].dSaprior > kTinyUncertainty)
            s.aprioriPeakIdxs.push_back(static_cast<int>(i));
    s.nAprioriPeaks = static_cast<int>(s.aprioriPeakIdxs.size());
    return s.nAprioriPeaks > 0;
}

void TUfFitEngine::ListUnidentFactors()
{
    s.unidentFactors.clear();
    // The negated comparison also treats a NaN uncertainty as no a-priori area.
    for (std::size_t i = 0; i < s.peaks.size(); ++i)
        if (s.peaks[i].NuclName == kUnidentified && !(s.peaks[i].dSaprior > kTinyUncertainty))
            s.unidentFactors.push_back({static_cast<int>(i), s.peaks[i].peakId});
}

void TUfFitEngine::ListSpecialFactors()
{
    s.specialFactors.clear();
    for (std::size_t i = 0; i < s.peaks.size(); ++i)
        if (IsSpecialForFit(s.peaks[i]) && s.peaks[i].NuclName != kUnidentified &&
            !(s.peaks[i].dSaprior > kTinyUncertainty))
            s.specialFactors.push_back({static_cast<int>(i), s.peaks[i].peakId});
}

// Makes one entry per distinct name, in the order of first appearance among the peaks. The line
// indices ascend, so the front one is the nuclide's first peak, from which SplitNuclides takes the
// factor id.
void TUfFitEngine::BuildNucData(TNucData& list) const
{
    list.clear();
    for (const TPeakDatum& p : s.peaks) {
        if (IsSpecialForFit(p) || FirstNamed(list, p.NuclName))
            continue;
        TNucDatum nuc;
        nuc.Name = p.NuclName;
        for (std::size_t i = 0; i < s.peaks.size(); ++i)
            if (s.peaks[i].NuclName == p.NuclName)
                nuc.nucLineIdxs.push_back(static_cast<int>(i));
        nuc.LineCount = static_cast<int>(nuc.nucLineIdxs.size());
        list.push_back(std::move(nuc));
    }
}

bool TUfFitEngine::SelectAprioriNucs()
{
    s.aprioriNucs.clear();
    // The result follows the order of s.nucs, not of the input, and the break keeps one a-priori
    // activity per nuclide when a name was given twice.
    for (const TNucDatum& nuc : s.nucs)
        for (const TBriefNuc& given : s.inAprioriNucs)
            if (given.Name == nuc.Name) {
                s.aprioriNucs.push_back(given);
                break;
            }
    return !s.aprioriNucs.empty();
}

// Divides each nuclide's yields by the largest, so that the strongest line has yield 1. Yields
// 0.80 and 0.20 become 1 and 0.25, and maxYeld keeps 0.80 for the way back. It has to run before
// SplitNuclides, which copies the nuclides together with maxYeld.
void TUfFitEngine::NormalizeLineYields()
{
    for (TNucDatum& nuc : s.nucs) {
        if (nuc.Name.empty())
            continue;
        double c = -1;
        for (int l : nuc.nucLineIdxs)
            c = std::max(c, s.peaks[static_cast<std::size_t>(l)].I);
        // Nuclides without a positive yield were made plain peaks on entry; keep a unit scale.
        if (!(c > 0))
            c = 1;
        for (int l : nuc.nucLineIdxs) {
            s.peaks[static_cast<std::size_t>(l)].I /= c;
            s.peaks[static_cast<std::size_t>(l)].dI /= c;
        }
        nuc.maxYeld = c;
    }
}

void TUfFitEngine::SplitNuclides()
{
    s.singleLineNucs.clear();
    s.fitNucs.clear();
    s.singleLineFactors.clear();
    for (const TNucDatum& nuc : s.nucs) {
        // A single line fixes only an area, so such a nuclide gets an area factor. With an
        // a-priori activity or as a member of a combined nuclide it needs an activity factor for
        // the prior or tie to act on, and so it goes to the fitted nuclides.
        bool single = nuc.LineCount == 1;
        if (single && s.flAprioriAct)
            single = !HasAprioriNuc(s.aprioriNucs, nuc.Name);
        if (single && s.flMegaActive)
            for (const TMegaNuc& mega : s.megas)
                single = single && !HasAprioriNuc(mega.nucs, nuc.Name);
        if (single) {
            const int line = nuc.nucLineIdxs.front();
            s.singleLineFactors.push_back({line, s.peaks[static_cast<std::size_t>(line)].peakId});
            s.singleLineNucs.push_back(nuc);
        } else {
            TNucDatum fit = nuc;
            fit.factId = s.peaks[static_cast<std::size_t>(nuc.nucLineIdxs.front())].peakId;
            // Every fitted nuclide starts out as bad, in agreement with the initial lastBadAct in
            // SetupFactors.
            fit.flBadAct = true;
            s.fitNucs.push_back(std::move(fit));
        }
    }
    s.nFitNucs = static_cast<int>(s.fitNucs.size());
}

void TUfFitEngine::ScaleAprioriNucs()
{
    // The index stays -1 when no fitted nuclide has the name.
    s.aprioriNucIdxs.assign(s.aprioriNucs.size(), -1);
    for (std::size_t i = 0; i < s.aprioriNucs.size(); ++i) {
        TBriefNuc& a = s.aprioriNucs[i];
        if (const TNucDatum* nuc = FirstNamed(s.nucs, a.Name)) {
            // The activity factor carries activity times largest yield, so the prior needs the
            // same factor: 100 with a largest yield of 0.80 becomes 80. The scaling is done in
            // place, so it relies on SelectAprioriNucs having copied the given values afresh.
            a.act *= nuc->maxYeld;
            a.dAct *= nuc->maxYeld;
        }
        for (std::size_t k = 0; k < s.fitNucs.size(); ++k)
            if (s.fitNucs[k].Name == a.Name) {
                s.aprioriNucIdxs[i] = static_cast<int>(k);
                break;
            }
    }
}

void TUfFitEngine::AllocateLinearArrays(bool withBackground)
{
    const auto channels = static_cast<std::size_t>(s.nChannels);
    int lines = 0;
    for (const TNucDatum& nuc : s.fitNucs)
        lines += nuc.LineCount;
    // The order of these terms is the numbering of the factors; a new factor kind must be entered
    // in the same place wherever factors are numbered.
    s.firstNucFactor = s.nBackFactors + s.nAprioriPeaks + static_cast<int>(s.unidentFactors.size()) +
                       static_cast<int>(s.specialFactors.size()) +
                       static_cast<int>(s.singleLineFactors.size());
    // The largest count either layout can need.
    s.nFactors = s.firstNucFactor + s.nFitNucs + lines + (s.flMegaActive ? s.nMegas : 0);
    const auto n = static_cast<std::size_t>(s.nFactors);
    const auto reset = [channels](TChannelRows& rows, std::size_t count) {
        rows.resize(count);
        for (TChannelRow& row : rows)
            row.Reset(channels);
    };
    reset(s.shapes, s.peaks.size());
    reset(s.nucShapes, s.fitNucs.size());
    reset(s.basis, n);
    if (withBackground)
        FillBackgroundBasis();
    s.normalMatrix.assign(n + 1, TReal1DArray(n, 0.0));
    s.normalRhs.assign(n, 0.0);
    s.factorValues.assign(n, 0.0);
    s.factorVar.assign(n, 0.0);
}

// The order matters: the nuclides must exist before priors are selected, yields are normalised
// before the nuclides are copied into fitNucs, and priors and members are linked only once fitNucs
// and its indices are final. The arrays come last because their sizes depend on all the lists.
void TUfFitEngine::SetupFactors()
{
    s.flPeakPriors = ListPeakPriors();
    ListUnidentFactors();
    ListSpecialFactors();
    BuildNucData(s.nucs);
    if (s.flAprioriAct)
        s.flAprioriAct = SelectAprioriNucs();
    NormalizeLineYields();
    SplitNuclides();
    s.nucOrder.assign(s.fitNucs.size(), 0);
    if (s.flAprioriAct)
        ScaleAprioriNucs();
    if (s.flMegaActive)
        LinkMegaMembers();
    AllocateLinearArrays(true);
    if (s.flSeveralZones)
        s.lastBadAct.assign(s.fitNucs.size(), true);
}

bool TUfFitEngine::SelectUsableRatios()
{
    s.usableRatios.clear();
    if (s.nucs.empty())
        return false;
    // A ratio counts only between two different nuclides that both have peaks and no a-priori
    // activity. Needs s.nucs and s.aprioriNucs to be filled.
    for (const TNucRatio& r : s.inRatios)
        if (r.Name1 != r.Name2 && FirstNamed(s.nucs, r.Name1) && FirstNamed(s.nucs, r.Name2) &&
            !HasAprioriNuc(s.aprioriNucs, r.Name1) && !HasAprioriNuc(s.aprioriNucs, r.Name2))
            s.usableRatios.push_back(r);
    return !s.usableRatios.empty();
}

// Chains the ratios, in input order, into groups with relative activities. A/B = 2 followed by B/C
// = 4 gives A 2, B 1, C 0.25, and after the division by the largest 1, 0.5, 0.125. A ratio whose
// two names are both members already adds nothing.
void TUfFitEngine::BuildMegaNuclides()
{
    s.megas.clear();
    auto findMega = [&](const std::u16string& name) {
        for (std::size_t m = 0; m < s.megas.size(); ++m)
            if (HasAprioriNuc(s.megas[m].nucs, name))
                return static_cast<int>(m);
        return -1;
    };
    for (const TNucRatio& r : s.usableRatios) {
        if (HasAprioriNuc(s.aprioriNucs, r.Name1) || HasAprioriNuc(s.aprioriNucs, r.Name2))
            continue;
        const int a = findMega(r.Name1), b = findMega(r.Name2);
        if (a < 0 && b < 0) {
            double a1 = 0, d1 = 0, a2 = 0, d2 = 0;
            RatioPairActivities(r, a1, d1, a2, d2);
            TMegaNuc mega;
            mega.megaName = u"mega" + [](std::size_t i) {
                const std::string t = std::to_string(i);
                return std::u16string(t.begin(), t.end());
            }(s.megas.size());
            mega.nucCount = 2;
            mega.nucs = {{r.Name1, a1, d1}, {r.Name2, a2, d2}};
            mega.nucIdxs.assign(2, -1);
            s.megas.push_back(std::move(mega));
        } else if (a < 0) {
            AddRatioToMega(r, false, s.megas[static_cast<std::size_t>(b)]);
        } else if (b < 0) {
            AddRatioToMega(r, true, s.megas[static_cast<std::size_t>(a)]);
        }
    }
    s.nMegas = static_cast<int>(s.megas.size());
    for (TMegaNuc& mega : s.megas) {
        // The ratios are positive, so M is positive too and the largest member ends at exactly 1.
        double M = -1;
        for (const TBriefNuc& m : mega.nucs)
            M = std::max(M, m.act);
        for (TBriefNuc& m : mega.nucs) {
            m.act /= M;
            m.dAct /= M;
        }
    }
}

// Turns the members' peaks into lines of one nuclide. Each yield is multiplied by the member's
// relative activity, so one common activity reproduces the areas of all members. The activities
// must already be normalised by BuildMegaNuclides.
void TUfFitEngine::RenameMegaPeaks()
{
    // The peaks are kept as they were, because names and yields are overwritten below.
    s.peaksBeforeMega = s.peaks;
    for (TPeakDatum& p : s.peaks) {
        bool renamed = false;
        for (const TMegaNuc& mega : s.megas) {
            for (const TBriefNuc& m : mega.nucs)
                if (m.Name == p.NuclName) {
                    p.NuclName = mega.megaName;
                    p.I *= m.act;
                    p.dI *= m.act;
                    renamed = true;
                    break;
                }
            if (renamed)
                break;
        }
    }
}

void TUfFitEngine::LinkMegaMembers()
{
    for (TMegaNuc& mega : s.megas) {
        // Members without a fitted nuclide keep -1 and their activity as it is.
        mega.nucIdxs.assign(mega.nucs.size(), -1);
        for (std::size_t k = 0; k < mega.nucs.size(); ++k)
            for (std::size_t f = 0; f < s.fitNucs.size(); ++f)
                if (s.fitNucs[f].Name == mega.nucs[k].Name) {
                    mega.nucIdxs[k] = static_cast<int>(f);
                    // Relative activities move to the scale of the activity factors, which include
                    // the largest yield.
                    mega.nucs[k].act *= s.fitNucs[f].maxYeld;
                    mega.nucs[k].dAct *= s.fitNucs[f].maxYeld;
                    break;
                }
    }
    s.nMegas = static_cast<int>(s.megas.size());
}

} // namespace uf_engine
