#pragma once
// File work on databases folders: copying a folder whole and checked, filling a new folder with
// the template databases, keeping the suite programs' working copy of the response matrices in
// step with the databases folder, and the copy of a databases folder without calculation results.
//
// Every copy is checked byte for byte against its source; a copy that fails leaves nothing half
// made behind (a new folder is built under a temporary name and renamed into place at the end).

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Copies every file of source (with its subfolders) into destination, creating it. Existing
// files of destination are replaced only when replace is true (otherwise kept). Each copied file
// is compared with its source. False with the reason in error on the first failure.
bool CopyFolderFiles(const QString& source, const QString& destination, bool replace, QString& error);

// Fills a folder that holds no database with the template databases: every file of
// templateFolder that the folder lacks, and an empty DRMatrix folder. The files copied are
// added to copied. A database server (IsServerFolder) gets the rows of every template database
// whose schema it lacks.
bool FillFromTemplate(const QString& templateFolder, const QString& folder, QStringList& copied, QString& error);

// Writes the template databases into templateFolder: the reference databases (materials,
// attenuation, nuclides, containers) copied from referenceFolder, every other suite database new
// and empty with all its tables. Throws std::runtime_error naming what could not be written.
void WriteTemplateDatabases(const QString& templateFolder, const QString& referenceFolder);

// The matrix files (*.mtx) of a folder by name, with their size and time of change, to tell later
// which matrices a run made.
using TMatrixFolderState = QMap<QString, QPair<qint64, qint64>>;
TMatrixFolderState ReadMatrixFolderState(const QString& folder);
// The matrix files of folder that are new or changed since before.
QStringList MatricesMadeSince(const TMatrixFolderState& before, const QString& folder);

struct TMatrixTransfer
{
    std::optional<QStringList> Only;  // the names to transfer; every matrix when not given
    std::function<void()> BeforeCopy; // runs once before the first file that must be copied
    QStringList* Linked = nullptr;    // gets the names hard-linked instead of copied
};

// Brings the matrix files (*.mtx) of sourceFolder that destinationFolder lacks there; copied gets
// their names. Where both folders are on one file system a file is hard-linked (instant, however
// large); elsewhere it is copied and checked. A missing source folder brings nothing; an existing
// matrix is never replaced.
bool CopyMissingMatrices(const QString& sourceFolder, const QString& destinationFolder, QStringList& copied,
                         QString& error, const TMatrixTransfer& transfer = {});

// Makes target a copy of source: the copy is made beside target and replaces it only when whole.
bool ReplaceFolderCopy(const QString& source, const QString& target, QString& error);

// The folder of the copy of a databases folder without calculations: <folder>Copy (for the link of
// a database server, <link name>Copy beside it).
QString CopyFolderName(const QString& databasesFolder);

struct TCopyWithoutCalculations
{
    bool Created = false;
    QString Copy;   // the folder of the copy
    QString Error;  // why the copy was not made
};

// Copies the databases folder source to <source>Copy without the calculations of its detectors
// and analyzers: their configurations with the physical and instrument spectra, their response
// matrices (rows and files). Detector responses and objects stay. The copy of a database server's
// link is a databases folder of files holding the server's rows. The copy must be a new folder;
// it is built under a temporary name, cleaned there and renamed into place, so on any failure
// no copy appears. The source folder is only read.
TCopyWithoutCalculations CreateDBCopyWithoutCalc(const QString& source);
