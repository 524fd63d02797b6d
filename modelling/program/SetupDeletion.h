#pragma once
// Deleting set-up records with what was computed from them.
//
// Every command opens the databases it touches (SQLite files or schemas of a database server, each
// through a connection of its own) and runs in one transaction on each, dependants before what they
// depend on: instrument and physical spectra before their configurations, configurations and
// matrices before the detector. The transactions are committed in that order too, so a failure
// between two commits leaves no row naming one that is gone.
// Rows of other tables that hang on a deleted row (a detector's dimensions and layers, a sample's
// components and parameters, a response's points) go by the databases' cascading relations. The
// matrix files of deleted Matrix_Main rows are removed only after the commit, from every matrix
// folder given (the suite programs' working copy and the databases folder's own).
//
// A record that is not there deletes nothing and runs no statement; a list of configurations that
// is empty runs no statement that uses it. A failing statement rolls every transaction back and
// throws EDatabaseError; no file is then removed.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TDeletionResult
{
    bool Found = false;        // the record (or, for a matrix, a matrix row) was there
    int Rows = 0;              // rows deleted by the statements (cascaded rows not counted)
    QStringList FilesRemoved;  // matrix files removed
    QStringList FilesFailed;   // matrix files that could not be removed (or whose names were refused)
};

class TSetupDeletion
{
public:
    // Opens a new connection to a database of the set-up (EDatabaseError when it cannot).
    using TOpener = std::function<TDbConnection(SuiteSchema::TSuiteBase)>;

    // databasesFolder: the folder of the database files (or the link of a database server);
    // matrixFolders: where matrix files lie.
    TSetupDeletion(QString databasesFolder, QStringList matrixFolders);
    // The databases wherever open reaches them.
    TSetupDeletion(TOpener open, QStringList matrixFolders);

    // The IDs of the Config rows with that detector, collimator or object (a number below 0 is not
    // a condition; no condition gives none), in ID order.
    std::vector<qint64> ConfigIds(int detector, int collimator, int object);

    // The detector with its configurations and their spectra, its response and its matrices.
    TDeletionResult DeleteDetector(int detector);
    // Everything computed for the detector, the detector staying.
    TDeletionResult DeleteResponse(int detector);
    // The analyzer with its matrices (configurations and spectra made with it stay).
    TDeletionResult DeleteAnalyzer(int analyzer);
    // The collimator (configurations that use it stay).
    TDeletionResult DeleteCollimator(int collimator);
    // The matrix of a detector-analyzer pair.
    TDeletionResult DeleteMatrix(int detector, int analyzer);
    // The object: its template row, its configurations with their spectra, the samples of its tree.
    TDeletionResult DeleteObject(int object);
    // One configuration with its spectra and, when no other configuration uses it, its source group.
    TDeletionResult DeleteConfiguration(qint64 id);
    // The calculations of a copied databases folder: the matrices of every pair of the detectors
    // and analyzers given, and the configurations of the detectors with their spectra.
    TDeletionResult DeleteCalculations(const std::vector<int>& detectors, const std::vector<int>& analyzers);

    // The statements run by the last command, in order (reads included), for the log and tests.
    const QStringList& Statements() const { return FStatements; }

private:
    class TWork;
    TDeletionResult DeleteDetectorWork(int detector, bool withDetector);
    TOpener FOpen;
    QStringList FMatrixFolders;
    QStringList FStatements;
};
