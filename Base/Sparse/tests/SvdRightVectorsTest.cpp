// Singular values and vectors of a parameter matrix: the small cases with known answers, a general
// matrix checked against its definition, and the refusal of a matrix with more rows than columns.

#include "inverseSVDMatr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes each row of VT as an eigenvector of A A' with eigenvalue S[i]^2. Flipping a row's sign
// changes both sides alike, so either sign passes. Only the first M entries of a row are read; A
// needs at least one row.
void ExpectRowsAreSingularVectors(const TReal2DArray& A, const TReal1DArray& S,
                                  const TReal2DArray& VT)
{
    const std::size_t M = A.size(), N = A[0].size();
    for (std::size_t i = 0; i < M; ++i) {
        // A A' v = s^2 v, |v| = 1.
        double norm = 0.0;
        for (std::size_t j = 0; j < M; ++j)
            norm += VT[i][j] * VT[i][j];
        EXPECT_NEAR(norm, 1.0, 1e-12);
        for (std::size_t r = 0; r < M; ++r) {
            double aav = 0.0;
            // Builds element (r, c) of A A' on the fly as the dot product of rows r and c of A.
            for (std::size_t c = 0; c < M; ++c) {
                double aa = 0.0;
                for (std::size_t k = 0; k < N; ++k)
                    aa += A[r][k] * A[c][k];
                aav += aa * VT[i][c];
            }
            EXPECT_NEAR(aav, S[i] * S[i] * VT[i][r], 1e-10) << "vector " << i << " row " << r;
        }
        // Row 0 has no predecessor, and the unsigned i - 1 would wrap around there.
        if (i > 0) {
            EXPECT_GE(S[i - 1], S[i]) << "decreasing order";
        }
        EXPECT_GE(S[i], 0.0);
    }
}

TEST(SvdRightVectors, KnownCases)
{
    struct Case {
        const char* name;
        TReal2DArray A;
        TReal1DArray S;
    };
    // Expected values are roots of the eigenvalues of A A': {{-4}} gives 16, hence 4, and the sign
    // is lost.
    const Case cases[] = {
        {"zero matrix", {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
        {"one negative element", {{-4}}, {4}},
        {"diagonal 3 x 2", {{3, 0, 0}, {0, 2, 0}}, {3, 2}},
        {"zero value sorts last", {{0, 0}, {0, 5}}, {5, 0}},
    };
    for (const Case& c : cases) {
        // Stale contents make a call that leaves its outputs alone fail the checks below.
        TReal1DArray S{42};
        TReal2DArray VT{{42}};
        const int M = static_cast<int>(c.A.size()), N = static_cast<int>(c.A[0].size());
        // The column count goes before the row count: 3, 2 for the diagonal case.
        SvdRightVectors(c.A, N, M, S, VT);
        // Fatal on mismatch, because the loop below indexes c.S by the size of S.
        ASSERT_EQ(S.size(), c.S.size()) << c.name;
        for (std::size_t i = 0; i < S.size(); ++i)
            EXPECT_NEAR(S[i], c.S[i], 1e-14) << c.name;
        ASSERT_EQ(VT.size(), c.S.size()) << c.name;
        // Values come in decreasing order, so a zero first means all are zero; the rows expected
        // then are zero, not unit vectors.
        if (c.S[0] == 0.0) {
            for (const auto& row : VT)
                for (double v : row)
                    EXPECT_EQ(v, 0.0) << c.name;
            continue;
        }
        // Only squares of VT matter to the caller: each row is a unit axis vector here.
        for (std::size_t i = 0; i < VT.size(); ++i)
            for (std::size_t j = 0; j < VT.size(); ++j)
                EXPECT_NEAR(VT[i][j] * VT[i][j], c.name == std::string("zero value sorts last")
                                                     ? (i != j ? 1.0 : 0.0)
                                                     : (i == j ? 1.0 : 0.0),
                            1e-14)
                    << c.name << " " << i << "," << j;
    }
}

TEST(SvdRightVectors, GeneralMatrixAndItsCopy)
{
    TReal2DArray A{{1, 2, 0, -1, 3, 0.5, 2}, {0.3, -1, 4, 2, 0, 1, 1}, {2, 2, 1, 0, -2, 3, 0}};
    const TReal2DArray copy = A;
    TReal1DArray S;
    TReal2DArray VT;
    SvdRightVectors(A, 7, 3, S, VT);
    EXPECT_EQ(A, copy) << "the input is left unchanged";
    ASSERT_EQ(S.size(), 3u);
    ExpectRowsAreSingularVectors(A, S, VT);
}

TEST(SvdRightVectors, MoreRowsThanColumnsIsRefusedBeforeAnyOutput)
{
    TReal1DArray S{7};
    TReal2DArray VT{{7}};
    EXPECT_THROW(SvdRightVectors({{1}, {2}}, 1, 2, S, VT), ESvdShapeError);
    // The old 7 surviving shows that the shape is checked before either output is resized or
    // written.
    EXPECT_EQ(S, TReal1DArray{7});
    EXPECT_EQ(VT, TReal2DArray{{7}});
}

} // namespace
