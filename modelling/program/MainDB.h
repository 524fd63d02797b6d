#pragma once
// Geodraft's connections to the databases folder and the links of the suite programs.
//
// The databases folder holds one SQLite file per suite database (<Base>.sqlite) and the response
// matrices (DRMatrix); or it is the link of a database server that holds the suite databases as
// schemas (the matrices then lie in DRMatrix beside the link). A held base whose link in the suite
// folder names a server is reached there, so that Geodraft and the programs it starts work on the
// same rows. Geodraft keeps a connection to each database it reads and writes, and the
// suite programs it starts reach the same files through one link per database in the suite folder
// (<Base>.udl). Connecting to a folder opens every connection first and only then moves the links
// and the held connections to it, so a folder that cannot be opened leaves links and connections
// on the folder that was in use.

#include "GeodraftPaths.h"
#include "SuiteSchema.h"

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A row of a hardware or object list: its number and name (and the template of an object).
struct TListedRecord
{
    int Number = -1;
    QString Name;
    int Pattern = 0; // objects: N_Pattern, the template kind + 1 (0: made outside the template editor)
    bool operator==(const TListedRecord&) const = default;
};

class TGeodraftDatabases
{
public:
    explicit TGeodraftDatabases(TGeodraftPaths paths);

    const TGeodraftPaths& Paths() const { return FPaths; }
    // The databases folder connected to; empty before ConnectAll.
    const QString& Folder() const { return FFolder; }
    bool Connected() const { return !FConnections.empty(); }

    // The bases Geodraft holds a connection to, in the order they are opened (the absorption,
    // nuclide and container databases are reached through their links alone).
    static const std::vector<SuiteSchema::TSuiteBase>& ConnectedBases();
    // Every suite database: the links written for a folder.
    static std::vector<SuiteSchema::TSuiteBase> LinkedBases();

    // Every held base has a link in the suite folder that names a database server: the databases
    // folder then needs no file of its own.
    bool HeldOnServerLinks() const;

    // Connects to folder (empty: the default databases folder; the caller receives the folder
    // used). Every held base must exist there; it is brought up to the suite's schema. Then every
    // link of the suite folder names folder: rewriteAllLinks rewrites them all, otherwise only
    // the links that are missing or name another place are written. Returns the links written.
    // Throws EDatabaseError (EDatabaseMissing for a database not there) naming the database; the
    // links and connections are then as they were.
    QStringList ConnectAll(QString& folder, bool rewriteAllLinks = false);

    // The connection of a held base; EDatabaseError when not connected.
    TDbConnection& Get(SuiteSchema::TSuiteBase base);
    // A new connection to where the held base is (for work in transactions of its own).
    TDbConnection OpenAgain(SuiteSchema::TSuiteBase base) const;

    // The lists of the set-up panel, in record order.
    std::vector<TListedRecord> Detectors();
    std::vector<TListedRecord> Analyzers();
    std::vector<TListedRecord> Collimators();
    std::vector<TListedRecord> Objects();
    // The collimator of that name (compared without regard to case); nothing when none.
    std::optional<int> CollimatorNumber(const QString& name);

    // The detector's response has been computed (Calc_Results rows).
    bool HasResponse(int detector);
    // The matrix file of a detector-analyzer pair in matrixFolder when its row and the file are
    // there; empty otherwise.
    QString MatrixFile(int detector, int analyzer, const QString& matrixFolder);

    // The name of the object of the stored geometry geometryName of the detector detectorName;
    // empty when the detector, the configuration or the object is not found.
    QString FindObjectOfGeometry(const QString& geometryName, const QString& detectorName);

private:
    std::vector<TListedRecord> List(SuiteSchema::TSuiteBase base, const QString& sql, bool withPattern = false);

    TGeodraftPaths FPaths;
    QString FFolder;
    std::map<SuiteSchema::TSuiteBase, std::unique_ptr<TDbConnection>> FConnections;
    std::map<SuiteSchema::TSuiteBase, TDbLink> FLinks; // where each held base was opened
};

// The databases folder names the link file (.udl) of a database server instead of a folder: each
// suite database is then the schema of its name in that server database.
bool IsServerFolder(const QString& folder);
// The database file of base in folder.
QString DatabaseFile(const QString& folder, SuiteSchema::TSuiteBase base);
// The link of base in the suite folder when it names a database server; nothing for a link that is
// missing, unreadable or names a file.
std::optional<TDbLink> SuiteServerLink(const QString& suiteFolder, SuiteSchema::TSuiteBase base);
// The database files a folder holds (*.sqlite); none for a folder that does not exist. For a
// server: the files of the suite databases whose schemas it holds (none when it cannot be reached).
QStringList DatabaseFiles(const QString& folder);
// The folder holds the database of base (its file, or its schema on the server).
bool HoldsDatabase(const QString& folder, SuiteSchema::TSuiteBase base);
// Where the database of base in folder is: its file, or its schema on the server.
TDbLink FolderDatabaseLink(const QString& folder, SuiteSchema::TSuiteBase base);
// Opens an existing database of a folder and brings it up to the suite's schema.
TDbConnection OpenFolderDatabase(const QString& folder, SuiteSchema::TSuiteBase base);
// Creates the template database of a folder: Patterns.sqlite with its tables (written whole or not
// at all), or its schema on a server. EDatabaseError when it cannot be written.
void CreatePatternsDatabase(const QString& folder);
