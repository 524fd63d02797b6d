#pragma once
// Guide tables for searches in cumulated distributions (non-decreasing tables of values in [0, 1])
// with a uniform number u in (0, 1): entry i of a guide is the first index whose value reaches
// i / bins, so that no index before Start(u) holds a value at or above u, and a linear search for the
// first value >= u (or > u) from there finds what a search from the table's start finds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace transport {

class GuidedSearch
{
public:
    static constexpr int Bins = 64; // unless the table asks for more

    GuidedSearch() = default;
    // Empty (every search starts at 0) when the table falls somewhere or is too long for the guide.
    explicit GuidedSearch(std::span<const double> cumulated, int bins = Bins)
    {
        if (bins < 1 || cumulated.empty() || cumulated.size() > 65535 ||
            !std::is_sorted(cumulated.begin(), cumulated.end()))
            return;
        FGuide.resize(static_cast<std::size_t>(bins));
        FBins = bins;
        std::size_t t = 0;
        for (int i = 0; i < bins; ++i) {
            const double lower = static_cast<double>(i) / bins;
            while (t + 1 < cumulated.size() && cumulated[t] < lower)
                ++t;
            FGuide[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(t);
        }
    }

    // Where a search for u starts; u at or above 1 takes the last bin.
    std::size_t Start(double u) const
    {
        if (FGuide.empty() || !(u > 0.0))
            return 0;
        return FGuide[std::min(static_cast<std::size_t>(u * FBins), FGuide.size() - 1)];
    }

private:
    std::vector<std::uint16_t> FGuide;
    double FBins = Bins;
};

} // namespace transport
