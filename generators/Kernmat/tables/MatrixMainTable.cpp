/*
 * Keeps the register of matrices and derives the names and paths of their files. The queries share
 * one column list, which Rows reads by position. Only Register ties a row to its file, through the
 * two callbacks it is given; the other functions leave the disk alone.
 */
#include "MatrixMainTable.h"

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <set>

namespace MatrixMainTable {

QString MatrixFileName(int detector, int analyzer)
{
    return QStringLiteral("d%1a%2.mtx").arg(detector).arg(analyzer);
}

QString MatrixFolder(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("DRMatrix"));
}

QString MatrixPath(const QString& programFolder, const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\') || fileName == QStringLiteral(".") ||
        fileName == QStringLiteral(".."))
        return {};
    return QDir(MatrixFolder(programFolder)).filePath(fileName);
}

namespace {

// The positions must follow the column order of kSelect.
std::vector<TMatrixRow> Rows(QSqlQuery q)
{
    std::vector<TMatrixRow> rows;
    while (q.next()) {
        TMatrixRow r;
        r.Number = q.value(0).toInt();
        r.Detector = q.value(1).toInt();
        r.Analyzer = q.value(2).toInt();
        r.Channels = q.value(3).toInt();
        r.KeVPerChannel = q.value(4).toDouble();
        r.FileName = q.value(5).toString();
        rows.push_back(r);
    }
    return rows;
}

const QString kSelect = QStringLiteral("SELECT N_Matrix, N_Det, N_Anal, N_Ch, keV_per_Ch, File_Name FROM Matrix_Main");

} // namespace

std::vector<TMatrixRow> List(TDbConnection& db)
{
    return Rows(db.Query(kSelect + QStringLiteral(" ORDER BY rowid")));
}

std::optional<TMatrixRow> Find(TDbConnection& db, int detector, int analyzer)
{
    std::vector<TMatrixRow> rows =
        Rows(db.Query(kSelect + QStringLiteral(" WHERE N_Det = ? AND N_Anal = ? ORDER BY rowid"), {detector, analyzer}));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

int Register(TDbConnection& db, TMatrixRow row, const std::function<void()>& placeFile,
             const std::function<void()>& undoFile)
{
    TTransaction transaction(db);
    db.Execute(QStringLiteral("DELETE FROM Matrix_Main WHERE N_Det = ? AND N_Anal = ?"), {row.Detector, row.Analyzer});
    std::set<int> used;
    // Read after the delete, so a replaced pair can get its old number back: with 1 and 3 left in
    // use, the row gets 2.
    QSqlQuery q = db.Query(QStringLiteral("SELECT N_Matrix FROM Matrix_Main"));
    while (q.next())
        used.insert(q.value(0).toInt());
    row.Number = 1;
    while (used.count(row.Number))
        ++row.Number;
    db.Execute(QStringLiteral("INSERT INTO Matrix_Main (N_Matrix, N_Det, N_Anal, N_Ch, keV_per_Ch, File_Name) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {row.Number, row.Detector, row.Analyzer, row.Channels, row.KeVPerChannel, row.FileName});
    // Outside the try: when placeFile throws, undoFile isn't called, so placeFile must clean up
    // its own partial work.
    placeFile();
    try {
        transaction.Commit();
    } catch (...) {
        // The file is already in place but its row isn't committed, so the file has to be taken
        // back before the error goes on.
        undoFile();
        throw;
    }
    return row.Number;
}

bool Remove(TDbConnection& db, int number)
{
    // Deletes the row only; the caller has to remove the matrix file.
    return db.Execute(QStringLiteral("DELETE FROM Matrix_Main WHERE N_Matrix = ?"), {number}) > 0;
}

} // namespace MatrixMainTable
