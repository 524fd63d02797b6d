#pragma once
// The stored responses of detectors (Detectors database, written by the response generator) and the
// analyzers (Analyzers database) as the matrix and spectrum generators read them.
//   Main_Calc_Results: one row per detector (Det_N) with its grid: nn points calculated of N_Points
//     planned from Emin to Emax (MeV), Log_Scale.
//   Calc_Results: one row per calculated point (Det_N, Point 1..nn) with the efficiencies,
//     uncertainties and fractions of the four peaks, the continuum coefficients a00..a58, N_xep and
//     the BLOBs E_xep, xep, dxep, _XEP of N_xep doubles, the escape totals, and _FEP_out: the share
//     of the full-energy peak's events that the normalising count leaves out (NULL, or no such
//     column in a table made before it was kept: unknown).
//   Analyzer_Data: N_Anal, Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332 (keV).

#include "DbConnection.h"
#include "DetectorResponse.h"

#include <QString>

#include <optional>

namespace ResponseLibrary {

// Whether the detector has a response row.
bool HasResponse(TDbConnection& detectors, int detector);

// The response of a detector; nothing when it has no Main_Calc_Results row. EDatabaseError naming
// the detector and the point when a point of 1..nn is missing or a value is unusable (a BLOB of the
// wrong size, an escape count outside 0..160, a grid that cannot be interpolated): a matrix built
// from a response with holes would have plainly wrong rows.
std::optional<respmatrix::TDetectorResponse> Read(TDbConnection& detectors, int detector);

// Writes a response in one transaction, replacing a stored one (tests and tools; the response
// generator has its own saving).
void Store(TDbConnection& detectors, int detector, const respmatrix::TResponseGrid& grid,
           const std::vector<respmatrix::TResponsePoint>& points);

struct TAnalyzer
{
    int Number = 0;
    QString Name;
    int Channels = 0;           // N_Ch
    double ChannelWidth = 0;    // MeV
    double Fwhm122 = 0;         // MeV
    double Fwhm1332 = 0;        // MeV
};

std::optional<TAnalyzer> ReadAnalyzer(TDbConnection& analyzers, int number);

} // namespace ResponseLibrary
