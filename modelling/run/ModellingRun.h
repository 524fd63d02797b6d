#pragma once
// The efficiency-by-modelling run: from a set-up (detector, collimator, analyzer, object with the
// sources attached to its parts, the detector's place) it stores the run's Source rows and scaled
// source copies and one Config row, starts the physical spectrum program (Lumenar) and then the
// instrument spectrum program (Wendal), and writes Result.efr from the efficiencies.
//
// A program counts as having saved only when it ended with status 0 and its row for the new
// configuration is there (Orvellas by Config_ID; AppSpecs by Config_ID and analyzer). Any other
// ending, and a cancel, removes everything the run wrote (the Config row, the Source group, the
// scaled copies and any row a program saved for the new configuration) and says why. Nothing is
// written before the configuration's name is confirmed, so a cancelled name leaves the databases
// as they were.

#include "DApplications.h"
#include "DetectorPlacement.h"
#include "ObjectSetup.h"
#include "SetupScene.h"
#include "ResultFile.h"
#include "RunGeometry.h"
#include "SourceList.h"

#include "IsoObjectsDataModule.h"
#include "LMeasurementPoint.h"

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class TRunJournal;

// The databases the run writes and reads.
struct TRunDatabases
{
    TDbConnection& Objects;  // Source, SampleEnergySpectrum
    TDbConnection& Configs;  // Config
    TDbConnection& Orvellas; // the physical spectra
    TDbConnection& AppSpecs; // the instrument spectra and efficiencies
};

// The set-up of one run as the main form (or the automation start) holds it.
struct TRunSetup
{
    int Detector = 0, Collimator = 0, Analyzer = 1, Object = 0;
    int NPattern = 0;        // the object's template kind + 1 (0: made outside the templates)
    double ExpAlpha = 0;     // exponential plate: +alpha increasing, -alpha decreasing
    QString SpectrometerName; // the detector's name
    QString ObjectName;
    QString CollimatorName;
    const TObjectSetup* Setup = nullptr;  // the parts (pre-order) with their sources
    const TSourceList* Sources = nullptr; // what the parts' SourceRef name (may be null)
    TDetectorPlacement Placement;         // placed
    bool Aimed = false;                   // the detector's axis points at the object's origin
    TDetectorShape Shape;                 // the detector's and collimator's stored dimensions
    bool GenerateSpectra = false;         // the instrument spectrum through the response matrix
    TMeasurementPoint MeasurementPoint;   // its name, when set, names the geometry
    bool Russian = false;
    // Extra arguments of each program (the automation start asks them to run hidden and compute).
    QStringList PhysicalArguments, InstrumentArguments;
};

enum class TRunStatus
{
    NoDetector,       // the detector is not placed: nothing done
    NoSource,         // no part carries a source: told, nothing written
    TemplateMissing,  // the object's template record cannot be read: told, nothing written
    PlaceRefused,     // a body of the detector would stand in a body of the object: told, nothing written
    Cancelled,        // the name was not confirmed, or the run was stopped: nothing left behind
    PhysicalFailed,   // the physical spectrum program saved nothing or failed: nothing left behind
    InstrumentFailed, // the instrument spectrum program saved nothing or failed: nothing left behind
    Failed,           // a database error (nothing left behind, as far as it could be removed), or
                      // Result.efr could not be written (the results are kept)
    NoEfficiencies,   // results stored, but no efficiency point: no file opened
    Done,             // results stored and Result.efr written
};

struct TRunStepTime
{
    QString Step;
    double Seconds = 0;          // wall time
    double ProcessorSeconds = 0; // of the program the step ran (0: the step ran no program)
    // The cores the step's program used: its processor time over the wall time (0: no program ran).
    double CoresUsed() const { return ProcessorSeconds > 0 && Seconds > 0 ? ProcessorSeconds / Seconds : 0.0; }
};

struct TRunOutcome
{
    TRunStatus Status = TRunStatus::Failed;
    QString Message;            // what the user is told (empty for Done)
    qint64 ConfigId = 0;        // the new configuration (0 when none was kept)
    int SourceGroup = 0;
    QString GeometryName;
    TDetectorAngles Angles;
    scene::TVec3 Position;      // the crystal's centre relative to the object, as stored
    std::vector<int> Copies;    // the scaled source copies made
    TResultSection Section;     // what the result file's header says
    std::vector<TEfficiencyPoint> Efficiencies;
    TResultFileOutcome Result;
    QString ResultPath;
    std::vector<TRunStepTime> Times;
    bool Ok() const { return Status == TRunStatus::Done; }
};

class TModellingRun
{
public:
    TModellingRun(TRunDatabases databases, TApplications& applications, TIsoObjectsData& objectsData);

    // The name of the new configuration: given the default, returns the confirmed name or nothing
    // (cancelled). Without it the default is taken.
    std::function<std::optional<QString>(const QString& defaultName)> AskName;
    // Asked after each program: true stops the run (and removes what it wrote).
    std::function<bool()> Cancelled;
    // Told before each step ("Lumenar", "Wendal", "Result.efr").
    std::function<void(const QString& step)> StepStarted;
    // Told at each point of each of the run's writes (a scaled copy, the source group, the
    // configuration): "written" (the rows are written, not yet journalled nor committed),
    // "journalled" (the journal names them, not yet committed) and "committed". Each write is
    // journalled before it is committed, so that a run stopped at any point leaves nothing the
    // journal does not name. Tests stop the process there.
    std::function<void(const char* point)> WritePoint;

    // Where the run keeps its journal (RunJournal.h; RunJournalFolder of the databases folder);
    // empty keeps none.
    QString JournalFolder;

    // Runs the set-up; the result file goes to resultPath.
    TRunOutcome Run(const TRunSetup& setup, const QString& resultPath);

private:
    QString Text(const char* english, const char* russian) const;
    // Why the object's template record cannot be read (empty when it can, or when the object keeps
    // its template in its own parts or was made outside the templates).
    QString MissingTemplate(const TRunSetup& setup);
    void Undo(TRunOutcome& outcome);

    TRunDatabases FDb;
    TApplications& FApplications;
    TIsoObjectsData& FObjectsData;
    bool FRussian = false;
    TRunJournal* FJournal = nullptr; // the journal of the run going on
};

// The default name of a configuration: "<object>; <point>" when the point of measurement has a
// name, else "<object>; (x,y,z); <collimator>" with the detector's offset from touching the object.
QString DefaultGeometryName(const TRunSetup& setup, const scene::TVec3& crystal);
// The point of measurement of the result file: the crystal's centre across the object's side
// (Y from the object's side surface less the crystal depth), rounded to 1/100 cm.
TMeasurementPoint ResultPoint(const TRunSetup& setup, const scene::TVec3& crystal);
// The gradient of an exponential plate object (+alpha increasing, -alpha decreasing), 0 otherwise.
double ExpPlateAlpha(TIsoObjectsData& data, int nObject, int nPattern);

// A row of a run's source group: which part emits which spectrum.
struct TSourceRow
{
    QString Name;
    int Sample = 0;
    int Spectrum = 0;
    bool Enabled = true; // the activity is in Bq
};
// Stores rows as a new source group of the Objects database, all or none, under the next number
// no group has, which it returns. Two runs storing at once get two numbers: on a server the table
// is locked for the store; on a file the later writer meets the first one's lock and repeats.
// beforeCommit: called with the group's number once its rows are written and before they are
// committed (a run journals them there); what it throws rolls the group back.
int StoreSourceGroup(TDbConnection& objects, const std::vector<TSourceRow>& rows,
                     const std::function<void(int group)>& beforeCommit = {});

// The unit text of a scaled copy of a source's spectrum: its intensities are activities of the
// part (Bq) whatever the source's unit was, and a later run over a restored configuration must not
// scale them again.
inline const QString kScaledUnit = QStringLiteral("Bq, scaled");

// Starts the efficiency program on the result file (its path and the language word) and waits
// until it takes input (its published record "EfficiencyMap<pid>"), at most a minute, not for its end.
// A missing program or a failed start is told; false then.
bool OpenResultFile(const TApplications& applications, const QString& path, bool russian);
