// Guided searches start no later than the first table value at or above the number searched for, so
// that the sampling finds what a search from the table's start finds.

#include "GuidedSearch.h"
#include "RandomStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace transport {
namespace {

// Numbers to search for: random ones, every table value and every bin edge with their neighbours.
std::vector<double> Probes(const std::vector<double>& table)
{
    std::vector<double> u;
    RandomStream rng(5);
    for (int i = 0; i < 20000; ++i)
        u.push_back(rng.Next());
    std::vector<double> exact = table;
    for (int i = 0; i <= GuidedSearch::Bins; ++i)
        exact.push_back(static_cast<double>(i) / GuidedSearch::Bins);
    for (double v : exact)
        for (double w : {std::nextafter(v, 0.0), v, std::nextafter(v, 2.0)})
            if (w > 0.0)
                u.push_back(w);
    return u;
}

TEST(GuidedSearch, StartsAtOrBeforeTheFirstValueReachingTheNumber)
{
    std::vector<double> uniform(101);
    for (std::size_t i = 0; i < uniform.size(); ++i)
        uniform[i] = static_cast<double>(i) / 100.0;
    std::vector<double> steep(101);
    for (std::size_t i = 0; i < steep.size(); ++i)
        steep[i] = 1.0 - std::exp(-0.2 * static_cast<double>(i)); // most of the mass in a few points
    steep.back() = 1.0;
    const struct Case
    {
        const char* Name;
        std::vector<double> Table;
        bool Guided;
        int Bins = GuidedSearch::Bins;
    } cases[] = {
        {"flats, leading zeros, values on bin edges", {0.0, 0.0, 1.0 / 64, 1.0 / 64, 0.1, 0.5, 0.5, 0.75, 1.0}, true},
        {"one value", {1.0}, true},
        {"uniform", uniform, true},
        {"steep", steep, true},
        {"steep, more bins than points", steep, true, 1000},
        {"short of 1 (the last bins start at the last point)", {0.2, 0.4, 0.9}, true},
        {"falling somewhere: unguided", {0.0, 0.5, 0.4, 1.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GuidedSearch guide(c.Table, c.Bins);
        std::size_t skipped = 0;
        for (double u : Probes(c.Table)) {
            const auto first = static_cast<std::size_t>(std::lower_bound(c.Table.begin(), c.Table.end(), u) - c.Table.begin());
            const std::size_t start = guide.Start(u);
            ASSERT_LE(start, std::min(first, c.Table.size() - 1)) << "u = " << u;
            skipped += start;
        }
        if (c.Guided && c.Table.size() > 2) {
            EXPECT_GT(skipped, 0u); // the guide does skip points
        }
        if (!c.Guided) {
            EXPECT_EQ(skipped, 0u);
        }
    }
}

TEST(GuidedSearch, UniformTableStartsNextToTheAnswer)
{
    std::vector<double> table(1001);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<double>(i) / 1000.0;
    for (const int bins : {GuidedSearch::Bins, 1024}) {
        const GuidedSearch guide(table, bins);
        RandomStream rng(9);
        for (int i = 0; i < 10000; ++i) {
            const double u = rng.Next();
            const auto first =
                static_cast<std::size_t>(std::upper_bound(table.begin(), table.end(), u) - table.begin());
            ASSERT_LE(guide.Start(u), first) << bins;
            ASSERT_LE(first - guide.Start(u), static_cast<std::size_t>(1000 / bins + 2)) << bins;
        }
    }
}

} // namespace
} // namespace transport
