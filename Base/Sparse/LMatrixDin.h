#pragma once
// Bounds-tested dynamic vectors and matrices of doubles with their binary stream forms, and the
// Cholesky solver of symmetric positive definite systems in the bordered triangular layout.
//
// Stream forms (little-endian, no header), stored inside efficiency data files:
//   vector: Int32 n, then n doubles (index 0 first);
//   matrix: Int32 rows, Int32 columns, then the values column by column.

#include <stdexcept>
#include <string>
#include <vector>

class TStream;

class EVectorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EMatrixError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TVector
{
public:
    explicit TVector(int Len = 0);

    int Length() const { return static_cast<int>(FData.size()); }

    // Element access; an index outside 0..Length-1 raises EVectorError "Index %d out of range".
    double GetValue(int Index) const;
    void SetValue(int Index, double Value);
    double operator[](int Index) const { return GetValue(Index); }

    TVector Clone() const { return *this; }
    void CopyFrom(const TVector& AVector) { FData = AVector.FData; }
    void Fill(double Value);
    void MultNumb(double Numb);
    // Keeps the elements below min(old, new) length; new elements are 0.
    void ReSize(int NewSize);

    // Every element preceded by one space, general format with at most 6 significant digits.
    std::string ToString() const;

    void SaveToStream(TStream& Stream) const;
    // Replaces the vector by the stored one; on a stream error the vector is unchanged.
    void LoadFromStream(TStream& Stream);

    const std::vector<double>& Data() const { return FData; }

    friend bool operator==(const TVector&, const TVector&) = default;

private:
    std::vector<double> FData;
};

class TMatrix
{
public:
    TMatrix() = default;
    TMatrix(int Rows, int Cols);

    int Rows() const { return FRows; }
    int Cols() const { return FCols; }

    // Element access; outside the matrix raises EMatrixError "One of indexes %d %d out of range".
    double GetValue(int R, int C) const;
    void SetValue(int R, int C, double Value);

    TMatrix Clone() const { return *this; }
    void Fill(double Value);
    void MultNumb(double Numb);
    // Elements inside both the old and the new shape keep their values, new ones are 0. Clear has
    // no effect (kept for the callers that pass it).
    void ReSize(int NewRow, int NewCol, bool Clear = false);

    // Copies of a row (length Cols) or a column (length Rows); the index is tested like GetValue.
    TVector GetRowVector(int Idx) const;
    TVector GetColumnVector(int Idx) const;
    // Copy Value into row (column) Idx from column (row) 0 on. EVectorError "Index %d out of range"
    // for a bad index, "Vector size %d is greater then matrix size %d" for a too long vector; both
    // tests come before anything is copied.
    void SetRowVector(int Idx, const TVector& Value);
    void SetColumnVector(int Idx, const TVector& Value);

    // One line per row, each element preceded by a space, every line ending with CR LF.
    std::string ToString() const;

    void SaveToStream(TStream& Stream) const;
    // Replaces shape and values by the stored ones; on a stream error the matrix is unchanged.
    void LoadFromStream(TStream& Stream);

    // Matrix arithmetic is not offered: these raise EMatrixError and change nothing.
    [[noreturn]] void MultMtrx(const TMatrix& Matrix);
    [[noreturn]] void AddMtrx(const TMatrix& Matrix);
    [[noreturn]] void SubMtrx(const TMatrix& Matrix);
    [[noreturn]] void Transpose();
    [[noreturn]] TMatrix GetTranspose() const;

    friend bool operator==(const TMatrix&, const TMatrix&) = default;

private:
    std::size_t Offset(int R, int C) const;

    int FRows = 0;
    int FCols = 0;
    std::vector<double> FData; // column by column: element (r, c) at c * FRows + r
};

// Solves M x = B for the symmetric positive definite M of order n = A.Cols() held in the upper
// triangle (r <= c) of rows 0..n-1 of A, which has n + 1 rows (the bordered triangular layout). The
// result goes into the cells below: cell (i + 1, j), i >= j, receives M^-1(i, j) when WithInverse is
// set and InvDiag is given (InvDiag then receives the diagonal of M^-1, the variances of the
// solution), otherwise the Cholesky factor with 1/L(i,i) on its diagonal. The input triangle is
// never overwritten. Returns 0 on success or k + 1 when the pivot of row k is not positive (X is
// then unchanged). Shapes that do not match raise EMatrixError "Invalid matrix or vector!".
int CholeskySolve(TMatrix& A, const TVector& B, TVector& X, TVector* InvDiag, bool WithInverse);
