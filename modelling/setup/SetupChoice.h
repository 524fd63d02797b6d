#pragma once
// The stored configurations of a set-up (Configs database, table Config) that have results
// (AppSpecs rows of the instrument-spectrum program), and what choosing one restores: the
// detector's placement, its view (above when Vector is set), the sources of its run (the Source
// rows of its group in the Objects database) and the sample volume its run reported.

#include "ObjectSetup.h"

#include "DbConnection.h"
#include "LMaterialsDataModule.h" // TNumberedName

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct TConfigEntry
{
    qint64 Id = 0;
    QString Name;
};

struct TConfigRow
{
    qint64 Id = 0;
    QString Name;
    int SourceGroup = 0;
    double X = 0, Y = 0, Z = 0, Theta = 0, Phi = 0;
    bool Above = false; // Vector: the detector above (or below) the object, else beside it
    QString Effect;     // key=value lines the run wrote

    // The detector's axis aimed at the object's origin rather than along the view, as the angles
    // were computed (ConfigAxis.h) and as the physical spectrum program reads them.
    bool Aimed() const;
};

class TSetupChoice
{
public:
    // appSpecs: the results database; analyzer: in the generate-spectra mode only the results of
    // that analyzer count.
    TSetupChoice(TDbConnection& configs, TDbConnection* appSpecs, std::optional<int> analyzer = {});

    // The configurations of the detector, collimator and object that have results, in table order.
    std::vector<TConfigEntry> Configurations(int detector, int collimator, int object) const;
    // The objects (N_Object) with results for the detector and collimator.
    QSet<int> ObjectsWithResults(int detector, int collimator) const;
    std::optional<TConfigRow> Configuration(qint64 id) const;

private:
    QSet<qint64> WithResults() const;

    TDbConnection& FConfigs;
    TDbConnection* FAppSpecs;
    std::optional<int> FAnalyzer;
};

// The Source rows of a run's group (Objects database).
std::vector<TObjectSetup::TStoredSource> StoredSources(TDbConnection& objects, int group);

// The value of the key "Volume,ml" of a run's Effect text ("12,5" reads as 12.5); nothing when
// the key is missing or its value cannot be read.
std::optional<double> EffectVolume(const QString& effect);

// The spectrometer list: the detectors whose response has been computed, each alone (the analyzer
// number 1 then stands for none) or, in the generate-spectra mode, once with each analyzer whose
// response matrix is at hand ("<detector>--<analyzer>").
struct TSpectrometerEntry
{
    int Detector = 0;
    int Analyzer = 1;
    QString Text;
};
std::vector<TSpectrometerEntry> SpectrometerEntries(const std::vector<TNumberedName>& detectors,
                                                    const std::vector<TNumberedName>& analyzers, bool generateSpectra,
                                                    const std::function<bool(int detector)>& hasResponse,
                                                    const std::function<bool(int detector, int analyzer)>& hasMatrix);

// Renaming a detector (Detectors database): the name without blanks at its ends must not be empty
// nor another detector's (names are compared without regard to case, as the programs find
// detectors by name).
enum class TRenameOutcome
{
    Renamed,
    Unchanged, // the same name
    Empty,
    Taken,
    Missing, // no detector of that number
};
// Throws EDatabaseError when the row cannot be written; the name then stays.
TRenameOutcome RenameDetector(TDbConnection& detectors, int detector, const QString& name);
