#pragma once
// Result.efr: the efficiencies that the instrument spectrum program computed for a configuration,
// as the text file the efficiency program (Dovazovizi) opens as an efficiency calibration. One
// section per configuration: a header line "[spectrometer;geometry;source]", the set-up lines
// (detector, geometry, volume, density, material, thicknesses, distance, point of measurement) and
// one line per efficiency point "E = eff ,err%,N,1,3,0". The same text is kept in the Config row
// (column Effect) the first time it is written, so a stored configuration shows again without
// being computed again.
//
// Files are written whole or not at all (a temporary file renamed over the old one), in the ANSI
// code page when it holds every character, otherwise in UTF-16 with its byte-order mark.

#include "LMeasurementPoint.h"

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The file name in the result folder.
inline constexpr const char* kResultFileName = "Result.efr";

struct TEfficiencyPoint
{
    double Energy = 0;     // keV
    double Efficiency = 0; // full-energy-peak efficiency
    double Error = 0;      // absolute uncertainty of the efficiency
};

// The efficiency text of an AppSpecs row: groups "(E;eff;err)" each followed by one separator.
struct TEfficienciesText
{
    std::vector<TEfficiencyPoint> Points; // every readable group, in order (efficiency 0 included)
    QStringList Skipped;                  // the groups that could not be read, as they stand
};
TEfficienciesText ReadEfficienciesText(const QString& text);

// What the header of a section says about the set-up.
struct TResultSection
{
    QString Spectrometer; // the detector's name
    QString Geometry;     // the configuration's name
    QString ShownSource;  // the source name shown beside the parts
    double Volume = 0;    // cm3, the parts that carry a source
    double Density = 0;   // g/cm3
    QString Material;
    double Distance = 0;  // cm, object surface to detector front face
    TMeasurementPoint Point;
};

// The lines of one section: the header lines and one line per point whose efficiency is not 0.
QStringList ResultSectionLines(const TResultSection& section, const std::vector<TEfficiencyPoint>& points);
// "59.54 = 1.2340E-002 ,4.0519E+000,N,1,3,0": energy, efficiency, uncertainty in per cent.
QString EfficiencyLine(const TEfficiencyPoint& point);

// Where the file goes: inside the automation start's result folder when it names an existing
// folder (with or without a trailing separator), otherwise in the suite folder.
QString ResultFilePath(const QString& suiteFolder, const QString& automationFolder = {});

// Writes the text whole or not at all; false with the reason in error.
bool SaveResultText(const QString& path, const QString& text, QString* error = nullptr);
// The text of a list of lines as the file holds it: each line ended by CR LF.
QString JoinResultLines(const QStringList& lines);

struct TResultFileOutcome
{
    bool Found = false;     // the configuration has an AppSpecs row
    bool HasPoints = false; // its text held at least one readable efficiency group
    bool Written = false;   // the file was written
    QStringList Skipped;    // groups of the efficiency text that could not be read
    QString Error;          // why the file was not written
    QString Text;           // the text written
};

// The result file of one configuration: its AppSpecs row (of that analyzer when given, else the
// configuration's first row) gives the points. The file is written when the row exists; the Config
// row's Effect takes the text when it is empty and the row has a name (UPDATE ... WHERE ID = ?).
// No row: nothing written, Effect untouched.
TResultFileOutcome WriteResultFile(TDbConnection& configs, TDbConnection& appSpecs, qint64 configId,
                                   const TResultSection& section, const QString& path,
                                   std::optional<int> analyzer = {});

// One stored configuration of a file of several: its Config row and the name of its own detector.
struct TStoredResult
{
    qint64 ConfigId = 0;
    QString Spectrometer; // empty: the "Detector=" line of the stored text
};

// The result file of several stored configurations (the results grid's selected rows, in order):
// each Config row's stored text (Effect) with its first line replaced by
// "[<the row's detector>;<the row's ConfigName>;<the source its own header shows>]", each section
// followed by an empty line. Every section keeps its own detector and source, so configurations of
// different detectors go into one file without taking each other's names. Rows without a stored
// text are left out and named in Skipped; nothing is written when none has one (Error says so).
TResultFileOutcome WriteResultFile(TDbConnection& configs, const std::vector<TStoredResult>& rows, const QString& path);
