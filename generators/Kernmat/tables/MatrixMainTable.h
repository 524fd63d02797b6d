#pragma once
// The register of response matrices: the Matrix_Main table of the ResMatrices database, one row per
// detector and analyzer, naming the matrix file in the folder DRMatrix of the program folder.
//   N_Matrix (the smallest positive number no other row uses), N_Det, N_Anal, N_Ch (the matrix
//   size n), keV_per_Ch (channel width, keV), File_Name ("d<N_Det>a<N_Anal>.mtx").

#include "DbConnection.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct TMatrixRow
{
    int Number = 0; // N_Matrix
    int Detector = 0;
    int Analyzer = 0;
    int Channels = 0;
    double KeVPerChannel = 0;
    QString FileName;
};

namespace MatrixMainTable {

// "d3a12.mtx".
QString MatrixFileName(int detector, int analyzer);
// The folder of registered matrices in a program folder, and the path of a registered file.
QString MatrixFolder(const QString& programFolder);
// A stored File_Name is taken only as a plain file name inside DRMatrix: a name with a folder part
// ("../x", "/etc/x") gives an empty path.
QString MatrixPath(const QString& programFolder, const QString& fileName);

// Rows in table order.
std::vector<TMatrixRow> List(TDbConnection& db);
std::optional<TMatrixRow> Find(TDbConnection& db, int detector, int analyzer);

// Registers the matrix of row.Detector and row.Analyzer in one transaction: the pair's rows are
// removed, the row gets the smallest free N_Matrix and is written, then placeFile runs (it puts the
// file in place and throws when it cannot); the transaction commits only after it. When the commit
// fails, undoFile runs. Returns the row's N_Matrix. EDatabaseError on a database failure.
int Register(TDbConnection& db, TMatrixRow row, const std::function<void()>& placeFile,
             const std::function<void()>& undoFile);

// Removes a row by its N_Matrix; false when there was none.
bool Remove(TDbConnection& db, int number);

} // namespace MatrixMainTable
