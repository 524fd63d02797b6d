// Sewing constraints and sparsity patterns for the sparse solve of several zones. A constraint
// states that at the channel shared by two sewn zones the models of the left and the right zone
// have the same value and the same slope. Peaks modelled in both zones drop out, so only the two
// zones' background coefficients and the peaks that end in the left zone or begin in the right one
// enter. Backgrounds are Chebyshev series over x in [-1, 1] (x = -1 at a zone's first channel), so
// T_k(1) = 1, T_k(-1) = (-1)^k, T_k'(1) = k^2, T_k'(-1) = (-1)^(k+1) k^2, and one channel is
// 2 / (zLength - 1) in x.
#include "UfFitZonesEngine.h"

#include <algorithm>

namespace uf_engine {

void TUfFitEngine::BuildNormalPattern(TInteger2DArray& pattern, bool activityLayout) const
{
    pattern.assign(static_cast<std::size_t>(s.nFactors), {});
    for (const TIntVectr& list : s.zoneFactors)
        for (std::size_t q = 0; q < list.size(); ++q)
            for (std::size_t p = 0; p <= q; ++p)
                pattern[static_cast<std::size_t>(list[q])].push_back(list[p]);
    auto link = [&](int a, int b) {
        pattern[static_cast<std::size_t>(std::max(a, b))].push_back(std::min(a, b));
    };
    if (!activityLayout) {
        int lineFactor = s.firstNucFactor;
        int good = 0;
        for (const TNucDatum& nuc : s.fitNucs) {
            if (nuc.flBadAct)
                continue;
            const int v = s.firstNucFactor + s.nLineFactors + s.nBadNucs + good++;
            for (std::size_t l = 0; l < nuc.nucLineIdxs.size(); ++l)
                link(lineFactor++, v);
        }
    }
    if (s.flMegaActive) {
        const int firstMega = activityLayout ? s.firstNucFactor + s.nFitNucs
                                             : s.firstNucFactor + s.nLineFactors + s.nBadNucs + s.nGoodNucs;
        for (int m = 0; m < s.nMegas; ++m)
            for (int idx : s.megas[static_cast<std::size_t>(m)].nucIdxs) {
                if (idx < 0)
                    continue;
                const int member = activityLayout ? s.firstNucFactor + idx
                                                  : s.firstNucFactor + s.nLineFactors +
                                                        s.nucOrder[static_cast<std::size_t>(idx)];
                link(member, firstMega + m);
            }
    }
    // Every column lists its own diagonal, so that a factor without data is reported by the solver.
    for (std::size_t j = 0; j < pattern.size(); ++j) {
        pattern[j].push_back(static_cast<int>(j));
        std::sort(pattern[j].begin(), pattern[j].end());
        pattern[j].erase(std::unique(pattern[j].begin(), pattern[j].end()), pattern[j].end());
    }
}

void TUfFitEngine::BuildSewRows(TInteger2DArray* sewCols)
{
    const auto n = static_cast<std::size_t>(s.nFactors);
    s.sewRows.clear();
    if (sewCols)
        sewCols->assign(n, {});
    auto mark = [&](int column, int row) {
        if (!sewCols)
            return;
        TIntVectr& list = (*sewCols)[static_cast<std::size_t>(column)];
        if (list.empty() || list.back() != row)
            list.push_back(row);
    };
    std::vector<int> bOffset(s.zones.size(), 0);
    for (std::size_t z = 1; z < s.zones.size(); ++z)
        bOffset[z] = bOffset[z - 1] + static_cast<int>(s.zones[z - 1].backgrCoeff.size());

    for (int i = 0; i + 1 < static_cast<int>(s.zones.size()); ++i) {
        if (!JointSewn(i))
            continue;
        const int r = static_cast<int>(s.sewRows.size());
        s.sewRows.emplace_back(n, 0.0);
        s.sewRows.emplace_back(n, 0.0);
        TReal1DArray& valueRow = s.sewRows[static_cast<std::size_t>(r)];
        TReal1DArray& slopeRow = s.sewRows[static_cast<std::size_t>(r) + 1];
        const TZoneUf& left = s.zones[static_cast<std::size_t>(i)];
        const TZoneUf& right = s.zones[static_cast<std::size_t>(i) + 1];

        // Backgrounds: the left zone at x = +1, the right zone at x = -1, subtracted.
        for (std::size_t k = 0; k < left.backgrCoeff.size(); ++k) {
            const int f = bOffset[static_cast<std::size_t>(i)] + static_cast<int>(k);
            valueRow[static_cast<std::size_t>(f)] = 1;
            mark(f, r);
            if (k >= 1) {
                slopeRow[static_cast<std::size_t>(f)] = double(k * k) * 2 / (left.zLength - 1);
                mark(f, r + 1);
            }
        }
        for (std::size_t k = 0; k < right.backgrCoeff.size(); ++k) {
            const int f = bOffset[static_cast<std::size_t>(i) + 1] + static_cast<int>(k);
            const double sign = k % 2 == 0 ? 1 : -1; // (-1)^k
            valueRow[static_cast<std::size_t>(f)] = -sign;
            mark(f, r);
            if (k >= 1) {
                slopeRow[static_cast<std::size_t>(f)] = sign * double(k * k) * 2 / (right.zLength - 1);
                mark(f, r + 1);
            }
        }

        // Peaks: o is the joint channel in the right zone, o - 1 the same channel in the left one.
        const auto o = static_cast<std::size_t>(right.zOffset);
        auto addLine = [&](int f, int peak, double weight, bool& inValue, bool& inSlope) {
            const TPeakDatum& p = s.peaks[static_cast<std::size_t>(peak)];
            const TChannelRow& shape = s.shapes[static_cast<std::size_t>(peak)];
            if (p.rZone == i) {
                valueRow[static_cast<std::size_t>(f)] += weight * shape[o - 1];
                inValue = true;
            }
            if (p.lZone == i + 1) {
                valueRow[static_cast<std::size_t>(f)] -= weight * shape[o];
                slopeRow[static_cast<std::size_t>(f)] -= weight * (shape[o + 1] - shape[o]);
                inValue = inSlope = true;
            }
        };
        auto addFactor = [&](int f, int peak) {
            bool inValue = false, inSlope = false;
            addLine(f, peak, 1, inValue, inSlope);
            if (inValue)
                mark(f, r);
            if (inSlope)
                mark(f, r + 1);
        };
        int f = s.nBackFactors;
        for (int idx : s.aprioriPeakIdxs)
            addFactor(f++, idx);
        for (const TSimpleFactors* list : {&s.unidentFactors, &s.specialFactors, &s.singleLineFactors})
            for (const TSimpleFactor& sf : *list)
                addFactor(f++, sf.lineIdx);
        int lineFactor = s.firstNucFactor;
        int badFactor = s.firstNucFactor + s.nLineFactors;
        for (const TNucDatum& nuc : s.fitNucs) {
            if (nuc.flBadAct) {
                bool inValue = false, inSlope = false;
                for (int l : nuc.nucLineIdxs)
                    addLine(badFactor, l, s.peaks[static_cast<std::size_t>(l)].I, inValue, inSlope);
                if (inValue)
                    mark(badFactor, r);
                if (inSlope)
                    mark(badFactor, r + 1);
                ++badFactor;
            } else {
                for (int l : nuc.nucLineIdxs)
                    addFactor(lineFactor++, l);
            }
        }
    }
}

} // namespace uf_engine
