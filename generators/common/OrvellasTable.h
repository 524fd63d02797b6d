#pragma once
// The Orvellas table of the Orvellas database: one stored physical spectrum per configuration
// (Config_ID is the ID of the Config row), written by the physical spectrum generator and read by
// the instrument spectrum generator and the browsers.
//   Config_ID, Nmin, Nmax (trials, thousands), Prec_Peak, Prec_Continuum (required precisions, %),
//   Exp_Transformation, p_parameter (the exponential transform of the run), func, dfunc (total
//   uncollided flux, 1/(cm^2 s), and its relative error, %), fcol, dfcol (the same for the
//   collided flux), nChannels, nPeaks, dE (continuum channel width, MeV), and the arrays EPeaks
//   (line energies, MeV), IPeaks (line intensities), SPeaks (uncollided flux of each line),
//   dSPeaks (its absolute error), EContinuum (channel centres, MeV) and SContinuum (collided flux
//   density, 1/(cm^2 s MeV)) as BLOBs of nPeaks or nChannels doubles.

#include "DbConnection.h"

#include <optional>
#include <vector>

struct TPhysicalSpectrum
{
    int ConfigId = 0;
    int Nmin = 0;
    int Nmax = 0;
    double PrecPeak = 0;
    double PrecContinuum = 0;
    bool ExpTransformation = false;
    double PParameter = 0;
    double Func = 0;
    double DFunc = 0;
    double Fcol = 0;
    double DFcol = 0;
    double DE = 0;
    std::vector<double> EPeaks;
    std::vector<double> IPeaks;
    std::vector<double> SPeaks;
    std::vector<double> DSPeaks;
    std::vector<double> EContinuum;
    std::vector<double> SContinuum;

    int NPeaks() const { return static_cast<int>(EPeaks.size()); }
    int NChannels() const { return static_cast<int>(EContinuum.size()); }
};

namespace OrvellasTable {

// Stores the spectrum of its configuration in one transaction: every row of that Config_ID is
// removed and the new row written, so a failure leaves the stored spectrum as it was. The arrays
// of lines (and of channels) must have one length; EDatabaseError otherwise and on any database
// failure.
void Replace(TDbConnection& db, const TPhysicalSpectrum& spectrum);

bool Has(TDbConnection& db, int configId);
// The stored spectrum of a configuration; EDatabaseError when a BLOB does not hold nPeaks or
// nChannels doubles.
std::optional<TPhysicalSpectrum> Read(TDbConnection& db, int configId);
// Config_ID of every row, in table order.
std::vector<int> ConfigIds(TDbConnection& db);
// Removes the spectrum of a configuration; false when there was none.
bool Remove(TDbConnection& db, int configId);

} // namespace OrvellasTable
