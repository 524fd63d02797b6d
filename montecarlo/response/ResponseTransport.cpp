#include "ResponseTransport.h"

namespace response {

using transport::NoCrossing;
using transport::Photon;

HistoryRunner::HistoryRunner(const MeasurementGeometry& geometry)
    : FGeometry(geometry), FCache(static_cast<std::size_t>(geometry.CellCount())),
      FBeyond(static_cast<std::size_t>(geometry.CellCount() * geometry.SurfaceCount()))
{
}

int HistoryRunner::CellBeyond(int from, int surface, const transport::Vec3& p)
{
    const transport::CellGeometry& cells = FGeometry.Cells();
    if (surface < 0)
        return cells.Locate(p);
    // The two cells found last: a surface that bounds a cell on two sides (the environment's planes
    // beside the cap) leads to two cells in turn.
    Beyond& last = FBeyond[static_cast<std::size_t>(from * cells.SurfaceCount() + surface)];
    if (last.Cell[0] >= 0 && cells.Cell(last.Cell[0]).Contains(p))
        return last.Cell[0];
    if (last.Cell[1] >= 0 && cells.Cell(last.Cell[1]).Contains(p)) {
        std::swap(last.Cell[0], last.Cell[1]);
        return last.Cell[0];
    }
    const int found = cells.LocateAcross(surface, p);
    if (found < cells.CellCount()) {
        last.Cell[1] = last.Cell[0];
        last.Cell[0] = found;
    }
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
    bool source = true;
    for (;;) {
        Follow(p, E0, rng, score, source);
        source = false;
        if (FStack.Empty())
            break;
        p = FStack.Pop();
    }
    return score;
}

void HistoryRunner::Follow(Photon& p, double E0, transport::RandomStream& rng, HistoryScore& score, bool source)
{
    const int cells = FGeometry.CellCount();
    const int outer = FGeometry.OuterCell();
    // Past the cap's cylinder into an environment that cannot interact, the photon has escaped.
    const int escaped = FGeometry.TransparentEnvironment() ? FGeometry.EnvironmentCell() : outer;
    // The source photon until it scatters coherently outside the crystal: only such a photon entering
    // the crystal marks the entry (a coherent scattering keeps E0 but the photon no longer comes from
    // the source by a straight line, as the line fluxes the fractions are used with count photons).
    bool direct = source;
    for (;;) {
        // Recoil electrons are not transported: their energy stays where they were made.
        if (p.Energy < EnergyCutoff || p.Kind != transport::KindPhoton || p.Cell >= cells)
            return;
        const transport::matter& material = FGeometry.Material(p.Cell);
        int crossed = source ? FGeometry.SourceFlightSurface() : -1;
        const double D = crossed >= 0 ? FGeometry.Cells().Surface(crossed).Distance(p.Position, p.Direction)
                                      : FGeometry.Cells().DistanceToBoundary(p.Cell, p.Position, p.Direction, crossed);
        source = false;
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
            // The record ends at every interaction. The photon that leaves it (the scattered photon,
            // the K X-ray, the second annihilation photon) would be the next record taken from the
            // stack, so it is followed on in place; the recoil electron of a Compton scattering,
            // which would come off the stack first and end at once, is not made at all.
            switch (material.ChooseInteraction(xs, rng)) {
            case transport::InteractionIncoherent: {
                const auto s = material.Scattering()->SampleCompton(p.Energy, rng);
                p.Energy = s.Energy;
                transport::RotateDirection(s.CosTheta, s.Phi.Cos, s.Phi.Sin, p.Direction);
                continue;
            }
            case transport::InteractionCoherent: {
                if (p.Cell != MeasurementGeometry::CrystalCell)
                    direct = false;
                const auto s = material.Scattering()->SampleRayleigh(p.Energy, rng);
                transport::RotateDirection(s.CosTheta, s.Phi.Cos, s.Phi.Sin, p.Direction);
                continue;
            }
            case transport::InteractionPhotoelectric:
                // Only the crystal emits K X-rays; elsewhere the photon is simply absorbed.
                if (p.Cell == MeasurementGeometry::CrystalCell) {
                    const double xray = material.SampleKFluorescence(p.Energy, rng);
                    if (xray > 0.0) {
                        p.Energy = xray;
                        p.Direction = transport::IsotropicDirection(rng);
                        continue;
                    }
                }
                return;
            case transport::InteractionNuclearPair: {
                Photon first = p;
                first.Energy = transport::AnnihilationEnergy;
                first.Direction = transport::IsotropicDirection(rng);
                FStack.Push(first);
                p.Energy = transport::AnnihilationEnergy;
                p.Direction = -1.0 * first.Direction;
                continue;
            }
            default:
                // Pair production in the electron field deposits everything here (no annihilation
                // photons), and no interaction at all ends the record too.
                return;
            }
        }

        // The crossing lands just beyond the surface.
        p.Position = p.Position + D * p.Direction;
        p.Time += D / p.Speed;
        if (p.Cell == MeasurementGeometry::CrystalCell) {
            score.Deposit -= p.Energy;
            if (p.Energy == E0)
                score.EntryMark = 0;
        }
        const int from = p.Cell;
        if (escaped != outer && from != escaped && FGeometry.InEnvironment(p.Position))
            return; // into a transparent environment: escaped
        p.Cell = CellBeyond(from, crossed, p.Position);
        if (p.Cell == MeasurementGeometry::CrystalCell) {
            score.Deposit += p.Energy;
            if (p.Energy == E0) {
                score.EntryMark = direct ? 1 : 0;
                score.Indirect = !direct;
            }
        }
        if (p.Cell == outer || (p.Cell == escaped && from != escaped))
            return; // escaped
    }
}

} // namespace response
