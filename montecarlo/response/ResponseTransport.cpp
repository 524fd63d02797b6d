#include "ResponseTransport.h"

namespace response {

using transport::NoCrossing;
using transport::Photon;

HistoryRunner::HistoryRunner(const MeasurementGeometry& geometry)
    : FGeometry(geometry), FCache(static_cast<std::size_t>(geometry.CellCount())),
      FBeyond(static_cast<std::size_t>(geometry.CellCount() * geometry.SurfaceCount()), -1)
{
}

int HistoryRunner::CellBeyond(int from, int surface, const transport::Vec3& p)
{
    const transport::CellGeometry& cells = FGeometry.Cells();
    if (surface < 0)
        return cells.Locate(p);
    int& last = FBeyond[static_cast<std::size_t>(from * cells.SurfaceCount() + surface)];
    if (last >= 0 && cells.Cell(last).Contains(p))
        return last;
    const int found = cells.LocateAcross(surface, p);
    if (found < cells.CellCount())
        last = found;
    return found;
}

const transport::MacroscopicCrossSections& HistoryRunner::CrossSections(int cellIndex, double E)
{
    CachedCrossSections& c = FCache[static_cast<std::size_t>(cellIndex)];
    if (c.Energy != E) {
        c.Values = FGeometry.Material(cellIndex).Tabulated(E);
        c.Energy = E;
    }
    return c.Values;
}

HistoryScore HistoryRunner::Run(double E0, transport::RandomStream& rng)
{
    FStack.Clear();
    HistoryScore score;
    Photon p = FGeometry.EmitSourcePhoton(E0, rng);
    for (;;) {
        Follow(p, E0, rng, score);
        if (FStack.Empty())
            break;
        p = FStack.Pop();
    }
    return score;
}

void HistoryRunner::Follow(Photon& p, double E0, transport::RandomStream& rng, HistoryScore& score)
{
    const int cells = FGeometry.CellCount();
    const int outer = FGeometry.OuterCell();
    for (;;) {
        // Recoil electrons are not transported: their energy stays where they were made.
        if (p.Energy < EnergyCutoff || p.Kind != transport::KindPhoton || p.Cell >= cells)
            return;
        const transport::matter& material = FGeometry.Material(p.Cell);
        int crossed = -1;
        const double D = FGeometry.Cells().DistanceToBoundary(p.Cell, p.Position, p.Direction, crossed);
        const transport::MacroscopicCrossSections& xs = CrossSections(p.Cell, p.Energy);
        // Coherent scattering is part of the free path and of the choice of interaction. Where the
        // material cannot interact (vacuum, zero density) L is NoCrossing and the photon flies on to
        // the boundary.
        const double L = material.DistanceToInteraction(xs.Total, rng);
        if (D == NoCrossing)
            return;

        if (L < D) {
            p.Position = p.Position + L * p.Direction;
            p.Time += L / p.Speed;
            switch (material.ChooseInteraction(xs, rng)) {
            case transport::InteractionIncoherent:
                material.Scattering()->Compton(p, rng, FStack);
                break;
            case transport::InteractionCoherent:
                material.Scattering()->Rayleigh(p, rng, FStack);
                break;
            case transport::InteractionPhotoelectric:
                // Only the crystal emits K X-rays; elsewhere the photon is simply absorbed.
                if (p.Cell == MeasurementGeometry::CrystalCell)
                    material.KFluorescence(p, rng, FStack);
                break;
            case transport::InteractionNuclearPair:
                transport::PushAnnihilationPair(p, rng, FStack);
                break;
            default:
                // Pair production in the electron field deposits everything here (no annihilation
                // photons), and no interaction at all ends the record too.
                break;
            }
            return;
        }

        // The crossing lands just beyond the surface.
        p.Position = p.Position + D * p.Direction;
        p.Time += D / p.Speed;
        if (p.Cell == MeasurementGeometry::CrystalCell) {
            score.Deposit -= p.Energy;
            if (p.Energy == E0)
                score.EntryMark = 0;
        }
        p.Cell = CellBeyond(p.Cell, crossed, p.Position);
        if (p.Cell == MeasurementGeometry::CrystalCell) {
            score.Deposit += p.Energy;
            if (p.Energy == E0)
                score.EntryMark = 1;
        }
        if (p.Cell == outer)
            return; // escaped
    }
}

} // namespace response
