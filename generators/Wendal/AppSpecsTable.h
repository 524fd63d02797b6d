#pragma once
// The AppSpecs table of the AppSpecsDB database: one instrument spectrum with line efficiencies per
// configuration and analyzer, written by the instrument spectrum generator and read by the modelling
// program for its efficiency file and its simulated spectrum.
//   Config_ID, N_Anal (the key), Energy and Spectrum (NA doubles each: channel centres (i + 0.5)·w,
//   MeV, and contents; both empty when only the efficiencies were computed, so a spectrum that was
//   not computed is never mistaken for an empty one), NPeaks, Peaks (line energies, MeV,
//   ascending), Efficiencies, dEfficiencies (NPeaks doubles each) and Efficiencies_txt.

#include "DbConnection.h"
#include "InstrumentFolding.h"

#include <QString>

#include <optional>
#include <vector>

struct TAppSpectrum
{
    int ConfigId = 0;
    int Analyzer = 0;
    std::vector<double> Energy;   // empty: efficiencies only
    std::vector<double> Spectrum; // same length as Energy
    std::vector<folding::TEfficiency> Efficiencies;
};

namespace AppSpecsTable {

// "(661.657;1.234e-03;5.678e-05);" for each line, one after another ('.' decimal point, energies in
// keV).
QString EfficienciesText(const std::vector<folding::TEfficiency>& efficiencies);
// The lines of eff.txt: "%5.3f  %5.3e  %5.3e" and CR LF for each line.
QByteArray EffFileText(const std::vector<folding::TEfficiency>& efficiencies);

bool Has(TDbConnection& db, int configId, int analyzer);
// Writes the row in the open transaction of the caller (every row of the key is replaced).
void Replace(TDbConnection& db, const TAppSpectrum& row);
std::optional<TAppSpectrum> Read(TDbConnection& db, int configId, int analyzer);

struct TKey
{
    int ConfigId = 0;
    int Analyzer = 0;
};
// Keys of every row, in table order.
std::vector<TKey> Keys(TDbConnection& db);
bool Remove(TDbConnection& db, const TKey& key);

} // namespace AppSpecsTable
