#pragma once
// The detector editor's databases and what it reads and writes there: the detectors, collimators and
// analyzers (their lists with result marks, loading, saving over a stored record, saving as a new
// record, deleting) in the tables the generators read.
//
// Every change is one transaction: a failure leaves the database as it was, and a change that met
// another editor's change (a lock, or a number taken first) is repeated. A new record gets a
// number no record, configuration or result has ever had in this folder (the highest number given
// so far is kept in the table Record_Numbers), so a configuration can never come to name another
// record. A record with results (a response, a physical or instrument spectrum, a response matrix)
// is neither overwritten nor deleted. Loads fill a copy of the model and hand it over whole.

#include "BovralRecords.h"
#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bovral {

// A refused operation (a record not stored, one with results, a name in use); the message says why.
class EStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TRecordKind
{
    Detector,
    Collimator,
    Analyzer
};

// The eight databases, opened in this order through the links of the program folder.
class TBovralDatabases
{
public:
    static constexpr std::array<SuiteSchema::TSuiteBase, 8> Order = {
        SuiteSchema::TSuiteBase::Materials,  SuiteSchema::TSuiteBase::Detectors,
        SuiteSchema::TSuiteBase::Collimators, SuiteSchema::TSuiteBase::Analyzers,
        SuiteSchema::TSuiteBase::OrvellasDB, SuiteSchema::TSuiteBase::ResMatrices,
        SuiteSchema::TSuiteBase::AppSpecsDB, SuiteSchema::TSuiteBase::Configs};

    // Opens every database through its link; on the first that cannot be opened throws EOpenError
    // naming it (the ones before it are closed again). A database that is not there is never created:
    // the error says which link was read and which file it names.
    static TBovralDatabases Open(const QString& linkFolder);
    // A set of already open connections (tests), in the order above.
    explicit TBovralDatabases(std::vector<TDbConnection> connections);

    TDbConnection& Of(SuiteSchema::TSuiteBase base);
    TDbConnection& Of(TRecordKind kind);

private:
    std::vector<TDbConnection> FConnections;
};

class EOpenError : public std::runtime_error
{
public:
    EOpenError(SuiteSchema::TSuiteBase base, const std::string& what) : std::runtime_error(what), Base(base) {}
    SuiteSchema::TSuiteBase Base;
    // Where the database was looked for: the folder of the links, the link read (empty when there
    // is none) and the file it names (empty for a server database or without a link).
    QString LinkFolder, LinkFile, DataSource;
    bool Missing = false; // no link, or no database file behind it
};

// Results the generators have made with a record.
struct TResultMarks
{
    bool Response = false;   // Main_Calc_Results (detectors)
    bool Physical = false;   // an Orvellas row of one of its configurations
    bool Matrix = false;     // Matrix_Main
    bool Instrument = false; // an AppSpecs row (of a configuration, or of the analyzer)
    bool Any() const { return Response || Physical || Matrix || Instrument; }
};

// One record of a list form.
struct TRecordRow
{
    int Number = -1;
    QString Name;
    QString Type; // detectors and collimators: the stored text
    int N_Ch = 0; // analyzers
    double keV_per_Ch = 0, FWHM_122 = 0, FWHM_1332 = 0;
    TResultMarks Marks;
};

// The records of a kind: detectors by number, collimators and analyzers in the table's order.
std::vector<TRecordRow> ListRecords(TBovralDatabases& dbs, TRecordKind kind);
TResultMarks RecordMarks(TBovralDatabases& dbs, TRecordKind kind, int number);

// What a load found besides the record: its name and what could not be taken as stored.
struct TLoadReport
{
    QString Name;
    QStringList Warnings;
};

// Loads the record of that number (and, when name is not empty, exactly that name) into model: the
// detector's type, dimensions, ten layers and colours; the collimator's type, dimensions, layers and
// colours; the analyzer's four values. Nothing when there is no such record (model unchanged).
// A component the library lacks is not replaced by another material: the layer keeps the stored
// composition and density, and a warning names it. Throws EStoreError for a record whose stored
// collimator type is unknown or that has no Dimensions row, EDatabaseError on a database error; the
// model is then unchanged.
std::optional<TLoadReport> LoadRecord(TBovralDatabases& dbs, TRecordKind kind, int number, const QString& name,
                                      const MatLibrary& library, TBovralModel& model);

// Writes the model's record of the kind over the stored record of that number, keeping its name.
// EStoreError when there is none (save it as a new record) or it has results.
void SaveRecord(TBovralDatabases& dbs, TRecordKind kind, int number, const TBovralModel& model);
// Stores the model's record as a new record under name; returns its number. EStoreError for an empty
// name or one a record of the kind has (case and blanks count).
int SaveRecordAs(TBovralDatabases& dbs, TRecordKind kind, const QString& name, const TBovralModel& model);
// Deletes the record and its rows. EStoreError when it has results; false when it does not exist.
bool DeleteRecord(TBovralDatabases& dbs, TRecordKind kind, int number);
// The number the next new record of the kind gets.
int NextRecordNumber(TBovralDatabases& dbs, TRecordKind kind);

// Round to 6 decimal places, halves to even: the relative weights as the editor takes them.
double RoundWeight(double weight);

} // namespace bovral
