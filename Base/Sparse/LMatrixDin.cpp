/*
 * Stores vectors and matrices of doubles behind index checks, writes them as text or to binary
 * streams, and solves symmetric positive definite systems. Matrix values lie column by column in
 * one flat array, and element access goes through a single offset calculation that also tests the
 * indexes. Loading and resizing build the new contents aside and take them over only when
 * complete, so an exception on the way leaves the object as it was. The solver copies the matrix
 * into nested rows for the shared Cholesky core and then writes the lower cells back.
 */
#include "LMatrixDin.h"

#include "BinaryStream.h"
#include "CholeskyCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// General floating format with at most 6 significant digits and '.' as separator: fixed notation
// while the value is at least 1e-5 and has no more than 6 integer digits, otherwise d.dddddE-x
// (no '+' and no leading zeros in the exponent).
std::string FormatGeneral(double v)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    if (v == 0)
        return "0";
    char buf[64];
    // Printing in scientific form first gives the exponent after rounding: 999999.6 becomes
    // 1.00000E+06, so it is written as 1E6 and not as a seven-digit fixed number.
    std::snprintf(buf, sizeof buf, "%.5E", v);
    // Mantissa digits and exponent after rounding to 6 significant digits.
    std::string s(buf);
    const auto ePos = s.find('E');
    // The conversion to int accepts the sign and leading zeros, so +06 becomes 6 and prints below
    // without either.
    const int exponent = std::stoi(s.substr(ePos + 1));
    std::string mantissa = s.substr(0, ePos);
    if (exponent >= -5 && exponent < 6) {
        // Decimals are chosen to leave 6 significant digits: 1234.5678 has exponent 3, hence 2
        // decimals and the text 1234.57; 0.5 has exponent -1, hence 6 decimals, trimmed from
        // 0.500000 to 0.5.
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 5 - exponent), v);
        std::string fixed(buf);
        // Zeros may be stripped only behind a decimal point. With exponent 5 there are no
        // decimals, and 100000 must keep its zeros.
        if (fixed.find('.') != std::string::npos) {
            fixed.erase(fixed.find_last_not_of('0') + 1);
            if (fixed.back() == '.')
                fixed.pop_back();
        }
        return fixed;
    }
    if (mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    return mantissa + "E" + std::to_string(exponent);
}

// Being noreturn, it lets GetTranspose end without returning a matrix.
[[noreturn]] void NotImplemented()
{
    throw EMatrixError("Sorry this function not yet implemented :(");
}

[[noreturn]] void VectorIndexError(int index)
{
    throw EVectorError("Index " + std::to_string(index) + " out of range");
}

} // namespace

// ---- TVector

TVector::TVector(int Len)
{
    if (Len < 0)
        throw EVectorError("Vector size " + std::to_string(Len) + " is negative");
    FData.assign(static_cast<std::size_t>(Len), 0.0);
}

double TVector::GetValue(int Index) const
{
    if (Index < 0 || Index >= Length())
        VectorIndexError(Index);
    return FData[static_cast<std::size_t>(Index)];
}

void TVector::SetValue(int Index, double Value)
{
    if (Index < 0 || Index >= Length())
        VectorIndexError(Index);
    FData[static_cast<std::size_t>(Index)] = Value;
}

void TVector::Fill(double Value)
{
    std::fill(FData.begin(), FData.end(), Value);
}

void TVector::MultNumb(double Numb)
{
    for (double& v : FData)
        v *= Numb;
}

void TVector::ReSize(int NewSize)
{
    if (NewSize < 0)
        throw EVectorError("Vector size " + std::to_string(NewSize) + " is negative");
    FData.resize(static_cast<std::size_t>(NewSize), 0.0);
}

std::string TVector::ToString() const
{
    std::string out;
    for (double v : FData) {
        out += ' ';
        out += FormatGeneral(v);
    }
    return out;
}

void TVector::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(Length());
    for (double v : FData)
        Stream.WriteDouble(v);
}

void TVector::LoadFromStream(TStream& Stream)
{
    const std::int32_t count = Stream.ReadInt32();
    // Tested before the allocation below, whose size comes from the stream itself.
    Stream.RequireAvailable(count, sizeof(double), "vector elements");
    std::vector<double> data(static_cast<std::size_t>(count));
    for (double& v : data)
        v = Stream.ReadDouble();
    // FData changes only here, after every element has been read.
    FData = std::move(data);
}

// ---- TMatrix

TMatrix::TMatrix(int Rows, int Cols)
{
    ReSize(Rows, Cols);
}

std::size_t TMatrix::Offset(int R, int C) const
{
    if (R < 0 || R >= FRows || C < 0 || C >= FCols)
        throw EMatrixError("One of indexes " + std::to_string(R) + " " + std::to_string(C) + " out of range");
    // The stride is the row count: in a 3 x 2 matrix element (1, 1) lies at 1 * 3 + 1 = 4.
    return static_cast<std::size_t>(C) * static_cast<std::size_t>(FRows) + static_cast<std::size_t>(R);
}

double TMatrix::GetValue(int R, int C) const
{
    return FData[Offset(R, C)];
}

void TMatrix::SetValue(int R, int C, double Value)
{
    FData[Offset(R, C)] = Value;
}

void TMatrix::Fill(double Value)
{
    std::fill(FData.begin(), FData.end(), Value);
}

void TMatrix::MultNumb(double Numb)
{
    for (double& v : FData)
        v *= Numb;
}

void TMatrix::ReSize(int NewRow, int NewCol, bool /*Clear*/)
{
    if (NewRow < 0 || NewCol < 0)
        throw EMatrixError("Matrix size " + std::to_string(NewRow) + " x " + std::to_string(NewCol) +
                           " is negative");
    // A changed row count moves the elements of every column after the first, so the values are
    // copied to a new zeroed array. Going from 2 x 2 to 3 x 2, element (0, 1) moves from offset 2
    // to offset 3.
    std::vector<double> data(static_cast<std::size_t>(NewRow) * static_cast<std::size_t>(NewCol), 0.0);
    const int keepRows = std::min(NewRow, FRows);
    const int keepCols = std::min(NewCol, FCols);
    for (int c = 0; c < keepCols; ++c)
        for (int r = 0; r < keepRows; ++r)
            data[static_cast<std::size_t>(c) * static_cast<std::size_t>(NewRow) +
                 static_cast<std::size_t>(r)] =
                FData[static_cast<std::size_t>(c) * static_cast<std::size_t>(FRows) +
                      static_cast<std::size_t>(r)];
    // Array and shape must change together, since Offset relies on FData holding FRows * FCols
    // values. The allocation that may throw is already done.
    FData = std::move(data);
    FRows = NewRow;
    FCols = NewCol;
}

TVector TMatrix::GetRowVector(int Idx) const
{
    TVector v(FCols);
    for (int c = 0; c < FCols; ++c)
        v.SetValue(c, GetValue(Idx, c));
    return v;
}

TVector TMatrix::GetColumnVector(int Idx) const
{
    TVector v(FRows);
    for (int r = 0; r < FRows; ++r)
        v.SetValue(r, GetValue(r, Idx));
    return v;
}

void TMatrix::SetRowVector(int Idx, const TVector& Value)
{
    if (Idx < 0 || Idx >= FRows)
        VectorIndexError(Idx);
    if (Value.Length() > FCols)
        throw EVectorError("Vector size " + std::to_string(Value.Length()) + " is greater then matrix size " +
                           std::to_string(FCols));
    // A vector shorter than the row leaves the remaining cells of the row unchanged; an empty one
    // changes nothing.
    for (int c = 0; c < Value.Length(); ++c)
        SetValue(Idx, c, Value.GetValue(c));
}

void TMatrix::SetColumnVector(int Idx, const TVector& Value)
{
    if (Idx < 0 || Idx >= FCols)
        VectorIndexError(Idx);
    if (Value.Length() > FRows)
        throw EVectorError("Vector size " + std::to_string(Value.Length()) + " is greater then matrix size " +
                           std::to_string(FRows));
    for (int r = 0; r < Value.Length(); ++r)
        SetValue(r, Idx, Value.GetValue(r));
}

std::string TMatrix::ToString() const
{
    std::string out;
    // Rows form the outer loop, against the storage order, because the text runs row by row.
    for (int r = 0; r < FRows; ++r) {
        for (int c = 0; c < FCols; ++c) {
            out += ' ';
            out += FormatGeneral(GetValue(r, c));
        }
        out += "\r\n";
    }
    return out;
}

void TMatrix::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(FRows);
    Stream.WriteInt32(FCols);
    // Values go out in storage order, which is the column order that LoadFromStream reads back
    // into FData without rearranging.
    for (double v : FData)
        Stream.WriteDouble(v);
}

void TMatrix::LoadFromStream(TStream& Stream)
{
    const std::int32_t rows = Stream.ReadInt32();
    const std::int32_t cols = Stream.ReadInt32();
    if (rows < 0 || cols < 0)
        throw EStreamError("Invalid matrix size " + std::to_string(rows) + " x " + std::to_string(cols) +
                           " in stream");
    // Widening to 64 bits before multiplying keeps the element count exact; two 32-bit sizes can
    // exceed the int range, as 65536 x 65536 does.
    Stream.RequireAvailable(static_cast<std::int64_t>(rows) * cols, sizeof(double), "matrix elements");
    std::vector<double> data(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (double& v : data)
        v = Stream.ReadDouble();
    FData = std::move(data);
    FRows = rows;
    FCols = cols;
}

void TMatrix::MultMtrx(const TMatrix&)
{
    NotImplemented();
}
void TMatrix::AddMtrx(const TMatrix&)
{
    NotImplemented();
}
void TMatrix::SubMtrx(const TMatrix&)
{
    NotImplemented();
}
void TMatrix::Transpose()
{
    NotImplemented();
}
TMatrix TMatrix::GetTranspose() const
{
    NotImplemented();
}

// ---- CholeskySolve

int CholeskySolve(TMatrix& A, const TVector& B, TVector& X, TVector* InvDiag, bool WithInverse)
{
    const int n = A.Cols();
    // Without InvDiag the inverse is not computed even if WithInverse is set, and the lower cells
    // then receive the factor.
    const bool wantInverse = WithInverse && InvDiag != nullptr;
    // X must already have length n, as it is filled element by element and not resized here.
    if (A.Rows() != n + 1 || B.Length() != n || X.Length() != n || (wantInverse && InvDiag->Length() < n))
        throw EMatrixError("Invalid matrix or vector!");
    if (n == 0)
        return 0;

    // The core addresses the matrix as an array of rows, whereas A is stored by columns, so it
    // works on a copy. For n = 3 the copy has 4 rows of 3: the upper triangle in rows 0 to 2 and
    // the results in the cells below it.
    std::vector<std::vector<double>> work(static_cast<std::size_t>(n) + 1,
                                          std::vector<double>(static_cast<std::size_t>(n)));
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c < n; ++c)
            work[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = A.GetValue(r, c);
    std::vector<double> x(static_cast<std::size_t>(n)), invDiag(static_cast<std::size_t>(n));
    // The pivot floor is 0 here, so a tiny positive pivot is still accepted, unlike in
    // CholeskySolveExt.
    const int failed = cholesky_detail::FactorSolve<double>(
        n, work, B.Data().data(), x.data(), 0.0, wantInverse, wantInverse ? invDiag.data() : nullptr, true);
    // The lower cells (the factor, partial on failure, or the inverse) go back into A.
    for (int r = 1; r <= n; ++r)
        for (int c = 0; c < r; ++c)
            A.SetValue(r, c, work[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    // The core gives a 0-based row, negative on success. Adding 1 leaves 0 free to mean success,
    // so a failure in the first row returns 1. X and InvDiag have not been touched at this point.
    if (failed >= 0)
        return failed + 1;
    for (int i = 0; i < n; ++i)
        X.SetValue(i, x[static_cast<std::size_t>(i)]);
    if (wantInverse)
        for (int i = 0; i < n; ++i)
            InvDiag->SetValue(i, invDiag[static_cast<std::size_t>(i)]);
    return 0;
}
