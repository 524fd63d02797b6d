/*
 * Tests XcomTableOf in two ways: on small hand-made elements, where the kept rows and the
 * exceptions are known exactly, and on the installed pymca tables for hydrogen and lead, where the
 * energy range and the edges are checked.
 */
#include "XcomTable.h"

#include <gtest/gtest.h>

namespace {

// Builds an element from energies and photoelectric values of equal length; the remaining columns
// are constant, so rows at one energy differ only in the photoelectric value.
photondata::XcomElement Element(std::vector<double> energies, std::vector<double> photo)
{
    photondata::XcomElement e;
    e.Z = 29;
    e.Energy = std::move(energies);
    e.Photoelectric = std::move(photo);
    // Taken from the member, because the parameter has been moved from.
    const std::size_t n = e.Energy.size();
    e.Coherent.assign(n, 0.1);
    e.Incoherent.assign(n, 0.2);
    e.NuclearPair.assign(n, 0);
    e.ElectronPair.assign(n, 0);
    return e;
}

TEST(XcomTable, MarksTheUpperRowOfAnEdgeAndDropsARepeatedUpperRow)
{
    // An edge at 2 keV, and an edge at 20 keV that rounds onto the grid energy 20 keV.
    const TXcomTable t = XcomTableOf(Element({1e-3, 2e-3, 2e-3, 1e-2, 2e-2, 2e-2, 2e-2, 1.0},
                                             {900, 300, 2000, 80, 10, 70, 70, 1e-3}));
    // Eight rows go in; the third one at 2e-2 equals the second in all columns and is dropped.
    ASSERT_EQ(t.Rows.size(), 7u);
    const bool above[] = {false, false, true, false, false, true, false};
    for (std::size_t i = 0; i < t.Rows.size(); ++i)
        EXPECT_EQ(t.Rows[i].AboveEdge, above[i]) << i;
    EXPECT_EQ(t.Rows[2].Photoelectric, 2000);
    // Coherent 0.1 plus incoherent 0.2 plus photoelectric 1e-3, with both pair terms zero.
    EXPECT_DOUBLE_EQ(t.Rows[6].Total(), 0.3 + 1e-3);

    // The third row at 2e-3 has 4 where the upper row has 3, so it is no repeat.
    EXPECT_THROW(XcomTableOf(Element({1e-3, 2e-3, 2e-3, 2e-3}, {1, 2, 3, 4})), photondata::EPhotonSourceError);
    EXPECT_THROW(XcomTableOf(Element({2e-3, 1e-3}, {1, 2})), photondata::EPhotonSourceError);
}

TEST(XcomTable, PymcaTablesGiveTheXcomGridWithEdges)
{
    const std::vector<double> extras = photondata::ReadExtraEnergies(SUITE_PYMCA_ATTDATA_DIR "/EGRID.TXT");
    const TXcomTable hydrogen = XcomTableOf(photondata::ReadXcomElement(SUITE_PYMCA_ATTDATA_DIR, 1, extras));
    EXPECT_EQ(hydrogen.Rows.front().Energy, 1e-3);
    EXPECT_EQ(hydrogen.Rows.back().Energy, 1e5);
    for (const TXcomRow& r : hydrogen.Rows)
        EXPECT_FALSE(r.AboveEdge) << r.Energy;

    const TXcomTable lead = XcomTableOf(photondata::ReadXcomElement(SUITE_PYMCA_ATTDATA_DIR, 82, extras));
    int edges = 0;
    // Starts at 1 because each marked row is compared with the one before it; the first row of a
    // table is never marked.
    for (std::size_t i = 1; i < lead.Rows.size(); ++i)
        if (lead.Rows[i].AboveEdge) {
            ++edges;
            EXPECT_EQ(lead.Rows[i].Energy, lead.Rows[i - 1].Energy);
            EXPECT_GT(lead.Rows[i].Photoelectric, lead.Rows[i - 1].Photoelectric);
        }
    EXPECT_GE(edges, 9); // K, three L and five M edges
}

} // namespace
