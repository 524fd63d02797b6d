#pragma once
// The detector-response tables of the Detectors database: the response library of the suite.
//   Main_Calc_Results: one row per detector: Det_N, nn (points stored), Emin, Emax (MeV), N_Points
//     (points asked for), Log_Scale, Nmin, Nmax (histories, thousands), Prec_Peak, All_Peaks,
//     Prec_Continuum, All_Regions (required precisions, %, and their rules) and Source_Distance (cm).
//   Calc_Results: one row per point (Point 1..nn): Energy (MeV) and the point's ResponsePointBlock
//     spread over fep .. _P511, a00 .. a58, N_xep, the BLOBs E_xep, xep, dxep, _XEP (N_xep doubles
//     each), xep_total, dxep_total, _XEP_total and b00 .. b18; and, beside the block, _FEP_out: the
//     share of the full-energy peak's events that the normalising count of the fractions leaves
//     out (NULL when unknown: points stored before the share was kept).
// Deleting a Main_Calc_Results row removes its Calc_Results rows (cascading relation).

#include "DbConnection.h"
#include "Response.h"

#include <optional>
#include <vector>

struct TStoredResponse
{
    int Detector = 0;   // Det_N
    double Emin = 0;    // MeV
    double Emax = 0;    // MeV
    int GridPoints = 0; // N_Points: points of the grid asked for
    bool LogScale = true;
    int Nmin = 0; // thousands of histories
    int Nmax = 0;
    double PrecPeak = 0; // %
    bool AllPeaks = true;
    double PrecContinuum = 0; // %
    bool AllRegions = true;
    double SourceDistance = 0; // cm
    // One entry per stored point (nn = their count), the energies in MeV as the run took them.
    std::vector<double> Energies;
    std::vector<response::ResponsePointBlock> Blocks;
    // ResponseResult::FepOutsideShare of each point, or none at all (unknown: stored as NULL).
    std::vector<std::optional<double>> FepOutsideShares;

    int PointsDone() const { return static_cast<int>(Blocks.size()); }
};

// A stored response as the lists show it.
struct TResponseSummary
{
    int Detector = 0;
    int PointsDone = 0; // nn
    double Emin = 0;    // MeV
    double Emax = 0;
};

namespace QuilletResponseTables {

// Stores the response of its detector in one transaction: the detector's old rows of both tables
// are removed and the new ones written, so a failure leaves the stored response as it was.
// EDatabaseError also when the energies, blocks and shares (when given) differ in number or a block
// holds more than 160 X-ray escape lines.
void Replace(TDbConnection& db, const TStoredResponse& response);

bool Has(TDbConnection& db, int detector);
// The stored response of a detector; EDatabaseError when its Calc_Results rows are not exactly the
// points 1..nn or a BLOB does not hold N_xep doubles. FepOutsideShares holds one entry per point,
// none where _FEP_out is NULL or the table has no such column.
std::optional<TStoredResponse> Read(TDbConnection& db, int detector);
// Every stored response, in table order.
std::vector<TResponseSummary> List(TDbConnection& db);
// Removes the response of a detector (both tables); false when there was none.
bool Remove(TDbConnection& db, int detector);

} // namespace QuilletResponseTables
