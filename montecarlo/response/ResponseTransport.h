#pragma once
// The history loop of a response calculation: one source photon and all its descendants followed
// through the measurement geometry, scoring the energy balance of the crystal cell.

#include "ResponseGeometry.h"

#include "Matter.h"
#include "Photon.h"
#include "RandomStream.h"

#include <vector>

namespace response {

// What one history leaves in the crystal.
struct HistoryScore
{
    double Deposit = 0.0; // energy carried into the crystal cell minus energy carried out, MeV
    int EntryMark = 0;    // 1 when the last crossing of the crystal boundary at E0 was an entry of the
                          // source photon before any coherent scattering outside the crystal
    bool Indirect = false; // that entry was of the source photon after such a scattering
};

// Per-thread transport state: the particle stack and the cross sections last used in each cell. The
// geometry must outlive it.
class HistoryRunner
{
public:
    static constexpr double EnergyCutoff = 0.001; // MeV: a photon below it ends where it is

    explicit HistoryRunner(const MeasurementGeometry& geometry);

    // Follows one source photon of energy E0 (MeV) and its descendants.
    HistoryScore Run(double E0, transport::RandomStream& rng);

private:
    // Follows one record until it interacts, escapes or ends; source: the record is the source photon
    // at the source.
    void Follow(transport::Photon& p, double E0, transport::RandomStream& rng, HistoryScore& score, bool source);
    const transport::MacroscopicCrossSections& CrossSections(int cellIndex, double E);

    struct CachedCrossSections
    {
        double Energy = -1.0;
        transport::MacroscopicCrossSections Values;
    };

    // The cell beyond a crossing: one of the two cells found last time the same surface was crossed
    // out of the same cell when it holds the point (the cells do not overlap), else the search among
    // the cells of the surface.
    int CellBeyond(int from, int surface, const transport::Vec3& p);

    const MeasurementGeometry& FGeometry;
    transport::ParticleStack FStack;
    std::vector<CachedCrossSections> FCache; // one per cell
    struct Beyond
    {
        int Cell[2] = {-1, -1}; // the cell found last and the one before, -1 none yet
    };
    std::vector<Beyond> FBeyond; // per cell and surface
};

} // namespace response
