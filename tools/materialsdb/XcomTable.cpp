/*
 * Turns one element's XCOM columns, as read by photondata, into rows with absorption edges marked.
 * A single pass compares each new row only with the last row kept, so the marking relies on
 * ascending input and on the below-edge row coming first. Input that breaks these rules throws
 * instead of giving a partial table.
 */
#include "XcomTable.h"

#include <string>

TXcomTable XcomTableOf(const photondata::XcomElement& element)
{
    TXcomTable table;
    table.Z = element.Z;
    // The other five columns are indexed by Energy's length, so they must be at least as long.
    for (std::size_t i = 0; i < element.Energy.size(); ++i) {
        TXcomRow row;
        row.Energy = element.Energy[i];
        row.Coherent = element.Coherent[i];
        row.Incoherent = element.Incoherent[i];
        row.Photoelectric = element.Photoelectric[i];
        row.PairNuclear = element.NuclearPair[i];
        row.PairElectron = element.ElectronPair[i];
        if (!table.Rows.empty()) {
            const TXcomRow& previous = table.Rows.back();
            const std::string where = "XCOM table of Z = " + std::to_string(element.Z) + " at " +
                                      std::to_string(row.Energy) + " MeV";
            if (row.Energy < previous.Energy)
                throw photondata::EPhotonSourceError(where + ": energies are not ascending");
            if (row.Energy == previous.Energy) {
                // The pair is already complete, so a third row at this energy may only be an exact
                // copy of the upper one. Energies 2, 2, 2 with photoelectric 10, 70, 70 keep two
                // rows; 10, 70, 71 throws.
                if (previous.AboveEdge) {
                    const bool repeat = row.Coherent == previous.Coherent && row.Incoherent == previous.Incoherent &&
                                        row.Photoelectric == previous.Photoelectric &&
                                        row.PairNuclear == previous.PairNuclear &&
                                        row.PairElectron == previous.PairElectron;
                    if (!repeat)
                        throw photondata::EPhotonSourceError(where + ": an energy appears three times");
                    continue;
                }
                // Equal energy alone marks the edge; the cross sections are not compared here.
                row.AboveEdge = true;
            }
        }
        table.Rows.push_back(row);
    }
    // Counted after repeats are dropped; an element without energies also ends here.
    if (table.Rows.size() < 2)
        throw photondata::EPhotonSourceError("XCOM table of Z = " + std::to_string(element.Z) +
                                             " holds fewer than two energies");
    return table;
}
