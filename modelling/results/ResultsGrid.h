#pragma once
// What has been computed for the chosen objects: one row per stored configuration (Config row) of
// those objects, whatever its detector and collimator, with the configuration's name, detector,
// collimator and the analyzer of its instrument spectrum. Three lists of names narrow the rows by
// detector, analyzer and collimator; a column sorts descending at its first click and alternates
// after. Filtering compares the rows' values with the chosen names in code: no filter text or
// statement is ever built from names.

#include "MainDB.h" // TListedRecord

#include "DbConnection.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TResultRow
{
    QString Config;      // ConfigName
    qint64 N_Config = 0; // ID of the Config row
    QString Det;         // the detector's name; empty when no listed detector has the number
    QString Coll;        // the collimator's name; empty when none has the number
    QString Analiz;      // the analyzer's name when its spectrum holds data, else "---"
    QString Eff;         // Effect: the configuration's result text
    int Detector = 0, Collimator = 0, Object = 0;
    std::optional<int> Analyzer; // N_Anal of the configuration's instrument spectrum row
    bool HasSpectrum = false;    // that spectrum holds at least one channel
};

enum class TResultColumn
{
    N_Config,
    Config,
    Det,
    Coll,
    Analiz
};
// The field name of a column ("N_Config", "Config", "Det", "Coll", "Analiz").
QString ResultFieldName(TResultColumn column);

class TResultsGrid
{
public:
    // The analyzer shown for a configuration without an instrument spectrum with data.
    static QString NoAnalyzer() { return QStringLiteral("---"); }

    // Empties the rows and the three name lists (the analyzer list keeps "---" first).
    void Clear();
    // Adds a row for each Config row of the objects (Object_N, in the given order; each object's
    // rows in table order) and their names to the lists; true when a row was added. Detector,
    // analyzer and collimator names come from the given lists by number.
    bool Fill(TDbConnection& configs, TDbConnection& appSpecs, const std::vector<int>& objects,
              const std::vector<TListedRecord>& detectors, const std::vector<TListedRecord>& analyzers,
              const std::vector<TListedRecord>& collimators);

    const std::vector<TResultRow>& Rows() const { return FRows; }
    // The names of the lists: detectors sorted, analyzers with "---" first, collimators in the
    // order met; each once.
    const QStringList& DetectorNames() const { return FDetectorNames; }
    const QStringList& AnalyzerNames() const { return FAnalyzerNames; }
    const QStringList& CollimatorNames() const { return FCollimatorNames; }

    // The chosen names of each list. A row is shown when its value is one of the chosen names of
    // every list; a list with nothing chosen does not narrow the rows. So with every name chosen,
    // a row whose detector or collimator was not found (empty) is not shown.
    void SetFilter(const QSet<QString>& detectors, const QSet<QString>& analyzers, const QSet<QString>& collimators);
    // Every name of the three lists chosen.
    void ChooseAll();
    const QSet<QString>& ChosenDetectors() const { return FDetectors; }
    const QSet<QString>& ChosenAnalyzers() const { return FAnalyzers; }
    const QSet<QString>& ChosenCollimators() const { return FCollimators; }

    // A click on a column's title: a column other than the sorted one sorts descending, the sorted
    // one turns from descending to ascending and from ascending to descending.
    void TitleClick(TResultColumn column);
    std::optional<TResultColumn> SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FDescending; }
    // "CONFIG DESC", "DET ASC"...; empty while unsorted.
    QString SortOrder() const;

    // The rows shown: indexes into Rows(), filtered, then sorted (equal values keep table order).
    const std::vector<int>& Shown() const { return FShown; }

private:
    void Update();
    static void AddOnce(QStringList& list, const QString& name);

    std::vector<TResultRow> FRows;
    QStringList FDetectorNames, FAnalyzerNames{NoAnalyzer()}, FCollimatorNames;
    QSet<QString> FDetectors, FAnalyzers, FCollimators;
    std::optional<TResultColumn> FSortColumn;
    bool FDescending = true;
    std::vector<int> FShown;
};
