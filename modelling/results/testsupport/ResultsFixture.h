#pragma once
// Computed results in a copy of the example databases, for the tests and pictures of the results
// grid and the simulated spectra: instrument spectra (AppSpecs rows) of the two example
// configurations and a few more configurations that show the grid's cases.
//
//   ID 1 "Point source; 25 cm; Lead collimator type 1"  HPGe, lead collimator, analyzer 1: 8192 channels
//   ID 2 "Water cylinder 200 ml; on the detector; ..."   HPGe, no collimator, analyzer 1: 8192 channels
//   ID 3 "Water cylinder 200 ml; NaI; 2 cm"              NaI, no collimator, analyzer 2: 2048 channels
//   ID 4 "Water cylinder 200 ml; efficiencies only"      HPGe, no collimator, analyzer 2: no spectrum data
//   ID 5 "water cylinder 200 ml; NaI; 2 cm"              NaI, no collimator, analyzer 2: 2048 channels,
//                                                       beside the object (its name differs from ID 3's
//                                                       only in case)
//   ID 6 "Water cylinder 200 ml; no results"             NaI, a collimator not in the table, no AppSpecs row

#include "DbConnection.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace ResultsFixture {

// A second analyzer added to the example's: 2048 channels of 1.5 keV, the widths of a NaI detector.
constexpr int NaiAnalyzer = 2;
constexpr double NaiKeVPerChannel = 1.5;
constexpr double NaiFwhm122 = 14.0;
constexpr double NaiFwhm1332 = 62.0;

// The expected count rates (1/s) of a detector's spectrum of the example source (Cs-137, Co-60,
// Am-241): Gaussian peaks of the analyzer's widths over Compton continua and a falling background.
std::vector<double> SourceRates(int channels, double keVPerChannel, double fwhm122, double fwhm1332, double scale);
QByteArray RatesBlob(const std::vector<double>& rates);

// The result text (Result.efr section) a run keeps for a configuration.
QString ResultText(const QString& detector, const QString& geometry, double volume, double density,
                   const QString& material, double distance);

// Adds the rows above to the databases folder (a copy of the example databases).
void AddComputedResults(const QString& databasesFolder);

} // namespace ResultsFixture
