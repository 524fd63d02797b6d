#include "LZoneSewing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A zone list of plain vectors, as a calibration presents its zones to the sewing.
class TestZones : public ISewZoneList
{
public:
    explicit TestZones(std::vector<std::vector<double>> coefficients)
    {
        for (const auto& c : coefficients) {
            TVector v(static_cast<int>(c.size()));
            for (std::size_t k = 0; k < c.size(); ++k)
                v.SetValue(static_cast<int>(k), c[k]);
            FVectors.push_back(v);
        }
    }
    int SewZoneCount() const override { return static_cast<int>(FVectors.size()); }
    int SewZonePower(int index) const override { return FVectors[index].Length(); }
    TVector& SewZoneVector(int index) override { return FVectors[index]; }

    std::vector<double> Stacked() const
    {
        std::vector<double> x;
        for (const TVector& v : FVectors)
            x.insert(x.end(), v.Data().begin(), v.Data().end());
        return x;
    }

private:
    std::vector<TVector> FVectors;
};

TEST(SewZonePolynomials, ProjectsOntoTheConstraints)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<double>> zones;
        TReal2DArray C;
        std::vector<double> expected;                 // empty: checked through nullVectors only
        std::vector<std::vector<double>> nullVectors; // a basis of C z = 0
    };
    const Case cases[] = {
        // Lines a0 + a1 x and b0 + b1 x must agree at x = 1: both move by (a0 + a1 - b0 - b1)/4.
        {"value at x = 1", {{1, 1}, {0, 0}}, {{1, 1, -1, -1}}, {0.5, 0.5, 0.5, 0.5}, {}},
        {"already sewn", {{1, 2}, {2, 1}}, {{1, 1, -1, -1}}, {1, 2, 2, 1}, {}},
        {"no constraint", {{3, 4, 5}}, {}, {3, 4, 5}, {}},
        // Value and slope at x = 2 between a line and a parabola c0 + c1 x + c2 x^2.
        {"value and slope",
         {{0, 1}, {1, 0, 0}},
         {{1, 2, -1, -2, -4}, {0, 1, 0, -1, -4}},
         {},
         {{1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 4, 4, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestZones zones(c.zones);
        const std::vector<double> x0 = zones.Stacked();
        ASSERT_EQ(SewZonePolynomials(zones, c.C), TSewResult::Done);
        const std::vector<double> x = zones.Stacked();
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(x[k], c.expected[k], 1e-14);
        // Every constraint holds ...
        for (const auto& row : c.C) {
            double r = 0;
            for (std::size_t k = 0; k < x.size(); ++k)
                r += row[k] * x[k];
            EXPECT_NEAR(r, 0, 1e-13);
        }
        // ... and the change is the smallest one: orthogonal to every vector that keeps C z = 0.
        for (const auto& z : c.nullVectors) {
            double dot = 0;
            for (std::size_t k = 0; k < x.size(); ++k)
                dot += (x0[k] - x[k]) * z[k];
            EXPECT_NEAR(dot, 0, 1e-13);
        }
    }
}

TEST(SewZonePolynomials, DependentRowsAreReportedAndNothingChanges)
{
    const std::vector<std::vector<double>> coefficients = {{1, 2}, {3, 4}};
    const TReal2DArray dependent[] = {
        {{1, 1, -1, -1}, {2, 2, -2, -2}},               // a row twice over
        {{1, 1, -1, -1}, {0, 0, 0, 0}},                 // an empty row
        {{1, 0, -1, 0}, {0, 1, 0, -1}, {1, 1, -1, -1}}, // the third row is the sum of the first two
        {{1, std::nan(""), -1, -1}},                    // not a number
    };
    for (const TReal2DArray& C : dependent) {
        TestZones zones(coefficients);
        EXPECT_EQ(SewZonePolynomials(zones, C), TSewResult::DependentConstraints);
        EXPECT_EQ(zones.Stacked(), (std::vector<double>{1, 2, 3, 4}));
    }
    TestZones zones(coefficients);
    EXPECT_THROW((void)SewZonePolynomials(zones, {{1, 1, -1}}), EMatrixError);
}

TEST(PolynomialDerivative, DerivativeOfAColumn)
{
    TMatrix M(3, 3);
    M.SetValue(0, 2, 1); // column 2 = x^2
    EXPECT_DOUBLE_EQ(PolynomialDerivative(3, M, 2), 4);
    EXPECT_EQ(PolynomialDerivative(1, M, 2), 0);
    M.SetValue(0, 1, 3); // column 1 = 3x + 5
    M.SetValue(1, 1, 5);
    EXPECT_DOUBLE_EQ(PolynomialDerivative(2, M, -7), 3);
    M.SetValue(1, 2, -2); // column 2 = x^2 - 2x + 1
    M.SetValue(2, 2, 1);
    EXPECT_DOUBLE_EQ(PolynomialDerivative(3, M, 0.5), -1);
}

} // namespace
