/*
 * Exercises a dense vector and matrix, and the Cholesky solver that works in place on such a
 * matrix. The stream tests read the written bytes directly, so the layout is checked apart from
 * the load that must restore an equal object. Further tests cover index errors, resizing and
 * number formatting. The solver tests pack a symmetric matrix into the upper triangle of a matrix
 * with one spare row, then read the inverse or the factor from the cells below that triangle.
 */
#include "LMatrixDin.h"
#include "BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The size is unsigned, so headerBytes must not exceed the stream length or the subtraction wraps
// to a huge count. The division drops an incomplete double at the end.
std::vector<double> DoublesAfterHeader(const TMemoryStream& s, std::size_t headerBytes)
{
    std::vector<double> out((s.Data().size() - headerBytes) / sizeof(double));
    std::memcpy(out.data(), s.Data().data() + headerBytes, out.size() * sizeof(double));
    return out;
}

std::int32_t Int32At(const TMemoryStream& s, std::size_t offset)
{
    std::int32_t v;
    // Copying bytes works at an unaligned offset too; the caller keeps offset + 4 within the data.
    std::memcpy(&v, s.Data().data() + offset, sizeof v);
    return v;
}

TEST(TVector, StreamLayoutAndRoundTrip)
{
    TMemoryStream s;
    TVector(3).SaveToStream(s);
    ASSERT_EQ(s.Data().size(), 4u + 24u);
    EXPECT_EQ(Int32At(s, 0), 3);
    EXPECT_EQ(DoublesAfterHeader(s, 4), (std::vector<double>{0, 0, 0}));

    TVector v(2);
    v.SetValue(0, -1.5);
    v.SetValue(1, 1e300);
    TMemoryStream t;
    v.SaveToStream(t);
    t.Seek(0);
    // The target starts with another length, so the load has to replace the size as well as the
    // values.
    TVector loaded(7);
    loaded.LoadFromStream(t);
    EXPECT_EQ(loaded, v);
}

TEST(TVector, TruncatedOrCorruptStreamLeavesVectorUnchanged)
{
    struct Case
    {
        const char* name;
        std::int32_t count;
        int doublesWritten;
    };
    // "short" announces three doubles but supplies two. The huge count promises about 16 GB with 8
    // bytes behind it, and must end in EStreamError rather than in a failed allocation.
    const Case cases[] = {{"short", 3, 2}, {"negative count", -1, 0}, {"huge count", 0x7fffffff, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        s.WriteInt32(c.count);
        for (int i = 0; i < c.doublesWritten; ++i)
            s.WriteDouble(1);
        s.Seek(0);
        // A known length and value reveal a load that resizes or fills the vector before it has
        // checked the stream.
        TVector v(1);
        v.SetValue(0, 42);
        EXPECT_THROW(v.LoadFromStream(s), EStreamError);
        ASSERT_EQ(v.Length(), 1);
        EXPECT_EQ(v.GetValue(0), 42);
    }
}

TEST(TMatrix, StreamIsColumnByColumnAndRoundTrips)
{
    TMatrix m(2, 3);
    // The tens digit is the row and the units digit the column, so the expected 0, 10, 1, 11, 2,
    // 12 shows the row index running fastest.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m.SetValue(r, c, 10 * r + c);
    TMemoryStream s;
    m.SaveToStream(s);
    EXPECT_EQ(Int32At(s, 0), 2);
    EXPECT_EQ(Int32At(s, 4), 3);
    EXPECT_EQ(DoublesAfterHeader(s, 8), (std::vector<double>{0, 10, 1, 11, 2, 12}));
    s.Seek(0);
    TMatrix loaded(5, 5);
    loaded.LoadFromStream(s);
    EXPECT_EQ(loaded, m);

    // The header asks for 2 x 2, that is four doubles, and one follows. The failed load must leave
    // the earlier 2 x 3 content in place.
    TMemoryStream shortStream;
    shortStream.WriteInt32(2);
    shortStream.WriteInt32(2);
    shortStream.WriteDouble(1);
    shortStream.Seek(0);
    EXPECT_THROW(loaded.LoadFromStream(shortStream), EStreamError);
    EXPECT_EQ(loaded, m);
}

TEST(TMatrixAndVector, RangeErrorsNameTheIndexes)
{
    TVector v(2);
    TMatrix m(2, 2);
    // Turns a missing exception into a plain text mismatch. An exception not derived from
    // std::runtime_error is not caught here and fails the test.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { (void)v.GetValue(-1); }), "Index -1 out of range");
    EXPECT_EQ(message([&] { v.SetValue(2, 0); }), "Index 2 out of range");
    EXPECT_EQ(message([&] { (void)m.GetValue(2, 0); }), "One of indexes 2 0 out of range");
    EXPECT_EQ(message([&] { m.SetValue(0, -3, 1); }), "One of indexes 0 -3 out of range");
    // The vector of length 1 would fit, so the row index alone causes this error; the next call
    // has a good index and a vector that is too long.
    EXPECT_EQ(message([&] { m.SetRowVector(2, TVector(1)); }), "Index 2 out of range");
    EXPECT_EQ(message([&] { m.SetRowVector(0, TVector(3)); }), "Vector size 3 is greater then matrix size 2");
    EXPECT_EQ(message([&] { m.SetColumnVector(-1, TVector(1)); }), "Index -1 out of range");
    EXPECT_EQ(message([&] { m.MultMtrx(m); }), "Sorry this function not yet implemented :(");
    EXPECT_THROW(v.GetValue(5), EVectorError);
    EXPECT_THROW(m.GetValue(0, 2), EMatrixError);
    EXPECT_THROW((void)m.GetTranspose(), EMatrixError);
    EXPECT_EQ(m, TMatrix(2, 2)); // nothing changed by the failed calls
}

TEST(TMatrix, ResizeKeepsTheCommonBlockAndRowColumnCopies)
{
    TMatrix m(2, 2);
    m.SetValue(0, 0, 1);
    m.SetValue(1, 0, 2);
    m.SetValue(0, 1, 3);
    m.SetValue(1, 1, 4);
    // The matrix is {1, 3}, {2, 4} by rows. Going to 3 x 1 keeps 1 and 2 and adds a zero; the
    // second column is lost, so the later 1 x 2 shape shows 0 there and not 3.
    m.ReSize(3, 1, true);
    EXPECT_EQ(m.GetColumnVector(0).Data(), (std::vector<double>{1, 2, 0}));
    m.ReSize(1, 2);
    EXPECT_EQ(m.GetRowVector(0).Data(), (std::vector<double>{1, 0}));

    TVector row(1);
    row.SetValue(0, 9);
    // A vector shorter than the row is accepted and sets the leading element.
    m.SetRowVector(0, row);
    EXPECT_EQ(m.GetRowVector(0).Data(), (std::vector<double>{9, 0}));

    TVector v(2);
    v.Fill(2);
    // Growth appends a zero: {2, 2, 0} times 3 gives {6, 6, 0}.
    v.ReSize(3);
    v.MultNumb(3);
    EXPECT_EQ(v.Data(), (std::vector<double>{6, 6, 0}));
}

TEST(TMatrixAndVector, ToStringUsesGeneralFormat)
{
    TMatrix identity(2, 2);
    identity.SetValue(0, 0, 1);
    identity.SetValue(1, 1, 1);
    EXPECT_EQ(identity.ToString(), " 1 0\r\n 0 1\r\n");
    EXPECT_EQ(TVector(0).ToString(), "");

    // Six significant digits are kept, so 1234567 is rounded to 1.23457E6. The exponent has no
    // plus sign or leading zero, and 1e-5 still prints in fixed form.
    const std::pair<double, const char*> cases[] = {
        {0.5, " 0.5"},           {-2.25, " -2.25"},  {1.0 / 3, " 0.333333"}, {123456, " 123456"},
        {1234567, " 1.23457E6"}, {1e-5, " 0.00001"}, {1.5e-7, " 1.5E-7"},    {1e20, " 1E20"}};
    for (const auto& [value, text] : cases) {
        TVector v(1);
        v.SetValue(0, value);
        EXPECT_EQ(v.ToString(), text) << value;
    }
}

// Symmetric matrix in the bordered layout: rows 0..n-1 upper triangle, one spare row.
TMatrix Bordered(const std::vector<std::vector<double>>& M)
{
    const int n = static_cast<int>(M.size());
    TMatrix A(n + 1, n);
    // Entries of M below the diagonal are never read. With n = 3 the result is 4 x 3, so the cells
    // (i + 1, j) with j <= i are free for the solver's output.
    for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c)
            A.SetValue(r, c, M[r][c]);
    return A;
}

TEST(CholeskySolve, SolvesAndInvertsKnownSystems)
{
    // M = [[4, 2, 0], [2, 5, 1], [0, 1, 3]], x = (1, -1, 2).
    const std::vector<std::vector<double>> M = {{4, 2, 0}, {2, 5, 1}, {0, 1, 3}};
    TMatrix A = Bordered(M);
    TVector B(3), X(3), V(3);
    // B is M x: 4 - 2 = 2, 2 - 5 + 2 = -1 and -1 + 6 = 5.
    B.SetValue(0, 2);
    B.SetValue(1, -1);
    B.SetValue(2, 5);
    ASSERT_EQ(CholeskySolve(A, B, X, &V, true), 0);
    EXPECT_NEAR(X.GetValue(0), 1, 1e-14);
    EXPECT_NEAR(X.GetValue(1), -1, 1e-14);
    EXPECT_NEAR(X.GetValue(2), 2, 1e-14);
    // M^-1 = adj(M)/det(M), det = 44.
    const double inv[3][3] = {{14, -6, 2}, {-6, 12, -4}, {2, -4, 16}};
    // V receives the diagonal of the inverse. Its lower triangle sits one row down in A, where it
    // cannot overlap the input triangle.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(V.GetValue(i), inv[i][i] / 44, 1e-15);
        for (int j = 0; j <= i; ++j)
            EXPECT_NEAR(A.GetValue(i + 1, j), inv[i][j] / 44, 1e-15);
    }
    // The input triangle survives: a second solve gives the same answer.
    TVector X2(3);
    ASSERT_EQ(CholeskySolve(A, B, X2, nullptr, true), 0);
    EXPECT_EQ(X2, X);
    // Without the inverse the factor stays, with 1/L(i,i) on its diagonal: L(0,0) = 2.
    EXPECT_DOUBLE_EQ(A.GetValue(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(A.GetValue(2, 0), 1.0); // L(1,0) = 2/2
}

TEST(CholeskySolve, EdgeCasesAndFailingPivots)
{
    // Order zero still has the spare row, and counts as solved.
    TMatrix empty(1, 0);
    TVector none(0);
    EXPECT_EQ(CholeskySolve(empty, none, none, nullptr, true), 0);

    TMatrix A = Bordered({{4}});
    TVector B(1), X(1), V(1);
    B.SetValue(0, 8);
    ASSERT_EQ(CholeskySolve(A, B, X, &V, true), 0);
    EXPECT_EQ(X.GetValue(0), 2);
    EXPECT_EQ(V.GetValue(0), 0.25);
    // At order 1 this cell holds 1/L(0,0) = 1/2, while the inverse 1/4 is in V.
    EXPECT_EQ(A.GetValue(1, 0), 0.5);

    struct Case
    {
        const char* name;
        std::vector<std::vector<double>> M;
        int code;
    };
    // The code is the 1-based number of the first pivot that is not positive. For {1, 2}, {2, 4}
    // the second pivot is 4 - 2 * 2 = 0, hence 2. A NaN pivot must be refused too, although it
    // compares false with zero.
    const Case cases[] = {{"zero leading", {{0, 1}, {1, 2}}, 1},
                          {"negative leading", {{-1, 0}, {0, 2}}, 1},
                          {"second pivot zero", {{1, 2}, {2, 4}}, 2},
                          {"NaN", {{1, 0}, {0, std::nan("")}}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMatrix Ac = Bordered(c.M);
        TVector Bc(2), Xc(2);
        Xc.Fill(7);
        EXPECT_EQ(CholeskySolve(Ac, Bc, Xc, nullptr, true), c.code);
        EXPECT_EQ(Xc.GetValue(0), 7); // unchanged on failure
    }

    // Order 2 needs three rows, so a square matrix is rejected. The second call has the right
    // matrix but a solution vector that is too short.
    TMatrix wrong(2, 2);
    TVector b2(2), x2(2);
    EXPECT_THROW(CholeskySolve(wrong, b2, x2, nullptr, true), EMatrixError);
    TMatrix right(3, 2);
    TVector x1(1);
    EXPECT_THROW(CholeskySolve(right, b2, x1, nullptr, true), EMatrixError);
}

} // namespace
