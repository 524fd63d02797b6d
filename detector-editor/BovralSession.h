#pragma once
// The detector editor's program state and commands, without windows: the databases and the material
// library, the three records with their layer materials and colours, and for each section (detector,
// collimator, analyzer) its record number, name, editable, modified and save state. The main form and
// the list forms show this state and call these commands; questions and messages go through the
// platform's MessageBox, so every flow runs in tests.
//
// A section is either not stored (number -1: a new default record, an imported detector, a record
// that was deleted or not found) or stored (its number). Save of a stored record writes over it; Save
// of a record that is not stored asks for a name (save as). A record with results is opened for
// viewing only and cannot be overwritten or deleted.

#include "BovralCommandLine.h"
#include "BovralLanguage.h"
#include "BovralRecords.h"
#include "BovralStore.h"
#include "DimensionRules.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace bovral {

struct TSectionState
{
    int Number = -1;    // the stored record's number, -1 when not stored
    TRequestedRecord Requested;
    bool Found = false; // the requested record was loaded at start-up
    bool Editable = true;
    bool Modified = false;
    bool SaveEnabled = false;
    QString Name; // empty: "Без названия"
};

// Which pages and menus the main form offers after start-up.
struct TPageLayout
{
    bool Detector = true, Collimator = true, Analyzer = true; // page and "Файл" sub-menu
    TRecordKind Selected = TRecordKind::Detector;
};

enum class TSaveOutcome
{
    Saved,
    NeedsName, // not stored: the save-as list must be opened
    Failed     // refused or a database error; the message has been shown
};

class TBovralSession final : public QObject
{
    Q_OBJECT
public:
    TBovralSession(QString programFolder, const QStringList& arguments, TBovralLanguage& language,
                   QObject* parent = nullptr);
    ~TBovralSession() override;

    // Start-up: the databases (a missing or empty one is reported and false returned: the program
    // ends), the material library, the three new default records, then the records the command line
    // requested. Afterwards no section is modified.
    bool Create();
    // The first activation: reports the requested records that were not found and says which pages
    // the main form shows. Only the first call reports.
    TPageLayout FirstActivation();

    TBovralLanguage& Language() { return FLanguage; }
    const QString& ProgramFolder() const { return FProgramFolder; }
    TBovralModel& Model() { return FModel; }
    const TBovralModel& Model() const { return FModel; }
    const MatLibrary& Library() const { return *FLibrary; }
    MatLibrary& Library() { return *FLibrary; }
    TBovralDatabases& Databases() { return *FDatabases; }
    const TSectionState& Section(TRecordKind kind) const { return FSections[Index(kind)]; }
    // The section's name for its label: the record's name, or "Без названия".
    QString NameLabel(TRecordKind kind) const;
    const TBovralCommandLine& CommandLine() const { return FCommandLine; }

    // ---- questions and record commands ----
    // When the section has unsaved changes: asks whether they may be lost; false on No.
    bool ConfirmDiscard(TRecordKind kind, bool forNewRecord = false);
    // "Создать": the section's new default record (the question is the caller's).
    void NewRecord(TRecordKind kind);
    TSaveOutcome Save(TRecordKind kind);
    // Stores the section's record as a new record under name; false with a message when refused.
    bool SaveAs(TRecordKind kind, const QString& name);
    // Loads a record of the list: a record with results opens for viewing (with the message).
    bool LoadFromList(TRecordKind kind, int number);
    // Asks, then deletes; the section of that record becomes not stored. False when not deleted.
    bool DeleteFromList(TRecordKind kind, int number, const QString& name);
    // Reads a detector text file into the detector (a new, editable record named after the file).
    bool Import(const QString& path);
    // Writes the detector into a detector text file (".in" added when missing).
    bool Export(const QString& path);
    // Closing: asks for each modified section in turn; false on the first No.
    bool ConfirmClose();

    // ---- edits ----
    TEditResult CommitEdit(TEditField field, const QString& text);
    TEditResult StepEdit(TEditField field, int direction);
    void SetDetectorType(int type);
    void SetCollimatorType(int type);
    void SetColor(TSwatch swatch, int color);
    // The layer material editor's "Принять": the layer takes the material and its record is modified
    // (Save enabled even for a record not stored, which then asks for a name).
    void AcceptLayerMaterial(TLayerKey key, const MatWorking& material);
    // The collimator page is shown: its lengths and hole follow the current detector.
    void FitCollimator();

    static std::size_t Index(TRecordKind kind) { return static_cast<std::size_t>(kind); }

signals:
    // The records or section states changed: the forms fill themselves again.
    void Changed();

private:
    void MarkModified(TRecordKind kind, bool enableSaveAlways = false);
    void ShowWarnings(const QStringList& warnings);
    QString T(const TText& text) const { return FLanguage(text); }

    QString FProgramFolder;
    TBovralCommandLine FCommandLine;
    TBovralLanguage& FLanguage;
    std::unique_ptr<TBovralDatabases> FDatabases;
    std::unique_ptr<MatLibrary> FLibrary;
    TBovralModel FModel;
    std::array<TSectionState, 3> FSections;
    bool FFirstActivationDone = false;
    QStringList FStartWarnings;
};

} // namespace bovral
