#include "XcomTable.h"

#include <gtest/gtest.h>

namespace {

// A two-segment table in the layout of pymca's attdata files: sub-keV extrapolation points inside the
// first segment, an edge at 2 keV (energy repeated, lower row then upper row).
const char* const EdgeTable = R"(Test
     1
    29
 1.000000
     2
     5     3
 ENERGY LIST
  1.0000E-03  1.0000E-04  5.0000E-04  1.5000E-03  2.0000E-03
  2.0000E-03  1.0000E+00  2.0000E+00
 COHERENT SCATTERING CROSS SECTION
  1.0E+00  9.0E+00  8.0E+00  0.5E+00  0.4E+00
  0.4E+00  1.0E-03  5.0E-04
 INCOHERENT SCATTERING CROSS SECTION
  1.0E-02  1.0E-02  1.0E-02  2.0E-02  3.0E-02
  3.0E-02  5.0E-02  4.0E-02
 PHOTOELECTRIC ABSORPTION CROSS SECTION
  1.0E+03  1.0E+04  1.0E+04  5.0E+02  3.0E+02
  2.0E+03  1.0E-03  2.0E-04
 PAIR PROD. CROSS SECTION (ATOMIC NUCLEUS)
  0  0  0  0  0
  0  0  1.0E-03
 PAIR PROD. CROSS SECTION (ATOMIC ELECTRONS)
  0  0  0  0  0
  0  0  1.0E-05
)";

TEST(XcomTable, DropsSubKeVPointsAndMarksTheUpperRowOfAnEdge)
{
    const TXcomTable t = ParseXcomTable(EdgeTable, "test.mat");
    EXPECT_EQ(t.Z, 29);
    ASSERT_EQ(t.Rows.size(), 6u);
    const double energies[] = {1e-3, 1.5e-3, 2e-3, 2e-3, 1.0, 2.0};
    for (std::size_t i = 0; i < t.Rows.size(); ++i)
        EXPECT_DOUBLE_EQ(t.Rows[i].Energy, energies[i]) << i;
    EXPECT_FALSE(t.Rows[2].AboveEdge);
    EXPECT_TRUE(t.Rows[3].AboveEdge);
    EXPECT_DOUBLE_EQ(t.Rows[2].Photoelectric, 3.0e2);
    EXPECT_DOUBLE_EQ(t.Rows[3].Photoelectric, 2.0e3);
    EXPECT_DOUBLE_EQ(t.Rows[5].Total(), 5.0e-4 + 4.0e-2 + 2.0e-4 + 1.0e-3 + 1.0e-5);
}

TEST(XcomTable, MalformedTablesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    std::string shortBlock = EdgeTable;
    shortBlock.replace(shortBlock.find("0  0  1.0E-05"), 13, "0  0");
    std::string badNumber = EdgeTable;
    badNumber.replace(badNumber.find("5.0E-04\n"), 7, "5.0E-O4");
    std::string noBlock = EdgeTable;
    noBlock.replace(noBlock.find("INCOHERENT"), 10, "INCOHERENX");
    const Case cases[] = {
        {"short block", shortBlock, "holds 7 values, expected 8"},
        {"bad number", badNumber, "'5.0E-O4' is not a number"},
        {"missing block", noBlock, "block 'INCOHERENT SCATTERING CROSS SECTION' is missing"},
        {"truncated header", "Test\n 1\n", "too short"},
    };
    for (const Case& c : cases) {
        try {
            ParseXcomTable(c.text, "bad.mat");
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EXcomTableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.mat"), std::string::npos) << c.name;
        }
    }
}

} // namespace
