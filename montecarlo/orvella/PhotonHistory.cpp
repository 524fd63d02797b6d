#include "PhotonHistory.h"

#include <algorithm>
#include <cmath>

namespace orvella {

using transport::Photon;
using transport::Vec3;

namespace {

constexpr double Pi = ActiveCrystal::Pi;
// An exponent below this gives a factor of 0.
constexpr double LowestExponent = -700.0;

double Attenuation(double opticalThickness)
{
    return -opticalThickness < LowestExponent ? 0.0 : std::exp(-opticalThickness);
}

} // namespace

HistoryStream::HistoryStream(const OrvellaModel& model, transport::RandomStream rng, std::size_t stackCapacity)
    : FModel(model), FRng(rng), FStackCapacity(stackCapacity),
      FTally(model.Lines->Count(), model.Channels->Reported()), FObjectMemo(model.Object->CellCount()),
      FDetectorMemo(AttenuationMemo::NarrowBeam(model.Detector->CellCount(), DetectorGeometry::ActiveCell))
{
}

void HistoryStream::Run(std::uint64_t n)
{
    for (std::uint64_t i = 0; i < n; ++i)
        RunHistory();
}

void HistoryStream::RunHistory()
{
    FStack.Clear();
    Photon photon = Emit();
    Score(photon, EventEmission);
    for (;;) {
        Follow(photon);
        if (FStack.Empty())
            break;
        photon = FStack.Pop();
    }
    FTally.EndHistory();
}

Photon HistoryStream::Emit()
{
    const SourceLines& lines = *FModel.Lines;
    const int cell = lines.ChooseCell(FRng.Next());
    const int line = lines.ChooseLine(cell, FRng.Next());
    Photon photon;
    photon.Energy = lines.CellLineEnergy(cell, line);
    photon.Position = FModel.Object->EmissionPosition(cell, FRng, photon.Cell);
    const double w = 2.0 * FRng.Next() - 1.0;
    const double azimuth = 2.0 * Pi * FRng.Next();
    const double across = std::sqrt(1.0 - w * w);
    photon.Direction = {across * std::cos(azimuth), across * std::sin(azimuth), w};
    photon.Weight = 1.0;
    photon.Kind = transport::KindPhoton;
    return photon;
}

void HistoryStream::Follow(Photon photon)
{
    const ContainerGeometry& object = *FModel.Object;
    const transport::ExponentialTransform& transform = FModel.Transform;
    int knownCell = -1;
    transport::MacroscopicCrossSections xs;
    while (photon.Kind == transport::KindPhoton && photon.Energy >= EnergyCutoff) {
        if (photon.Cell == object.OutsideCell())
            return; // left the object: not followed back in
        const transport::matter& material = object.Material(photon.Cell);
        if (photon.Cell != knownCell) {
            xs = material.Tabulated(photon.Energy);
            knownCell = photon.Cell;
        }
        const double mu = material.FreePathCoefficient(xs);
        const double toBoundary =
            object.Cells().DistanceToBoundary(photon.Cell, photon.Position, photon.Direction);
        const double toInteraction =
            material.DistanceToInteraction(transform.Stretch(mu, photon.Direction), FRng);
        // A material that cannot interact (vacuum) gives no interaction: the photon flies on to the
        // boundary.
        if (toBoundary >= transport::NoCrossing)
            return;
        const double c = transform.Enabled ? Dot(photon.Direction, transform.Direction) : 0.0;
        if (toInteraction >= toBoundary) {
            photon.Position = photon.Position + toBoundary * photon.Direction;
            if (transform.Enabled)
                photon.Weight *= std::exp(-transform.P * mu * c * toBoundary);
            photon.Cell = object.Locate(photon.Position);
            continue;
        }
        photon.Position = photon.Position + toInteraction * photon.Direction;
        if (transform.Enabled)
            photon.Weight *= std::exp(-transform.P * mu * c * toInteraction) / (1.0 - transform.P * c);
        switch (material.ChooseInteraction(xs, FRng)) {
        case transport::InteractionIncoherent:
            material.Scattering()->Compton(photon, FRng, FStack);
            CheckStack();
            Score(photon, EventCompton);
            break;
        case transport::InteractionCoherent:
            material.Scattering()->Rayleigh(photon, FRng, FStack);
            CheckStack();
            Score(photon, EventCoherent);
            break;
        case transport::InteractionNuclearPair:
            transport::PushAnnihilationPair(photon, FRng, FStack);
            CheckStack();
            Score(photon, EventAnnihilation);
            break;
        default:
            break; // photoelectric absorption, pair production in the electron field, none
        }
        return;
    }
}

void HistoryStream::CheckStack() const
{
    if (FStack.Size() > FStackCapacity)
        throw EOrvellaHistory("A history needs more than " + std::to_string(FStackCapacity) +
                              " particles on the stack at once");
}

double HistoryStream::Score(const Photon& photon, EventKind kind)
{
    if (kind == EventCompton)
        return ScoreToward(photon, kind, FModel.Object->Material(photon.Cell).Scattering(), 1.0);
    if (kind != EventCoherent)
        return ScoreToward(photon, kind, nullptr, 1.0);
    // Coherent scattering is peaked forward, the more so the higher the energy: a point drawn on the
    // crystal in line with the flight gives a score many times the mean. The mean of several points
    // keeps the expectation and bounds that tail; how many follows the peak's height.
    const transport::GLECS_MATERIAL& scattering = *FModel.Object->Material(photon.Cell).Scattering();
    const double peak = scattering.RayleighDensity(photon.Energy, 1.0);
    const int points = std::clamp(static_cast<int>(std::ceil(peak / CoherentPeakPerPoint)), 1, MaxCoherentPoints);
    double sum = 0.0;
    for (int k = 0; k < points; ++k)
        sum += ScoreToward(photon, kind, &scattering, 1.0 / points);
    return sum;
}

double HistoryStream::ScoreToward(const Photon& photon, EventKind kind,
                                  const transport::GLECS_MATERIAL* scattering, double share)
{
    const DetectorGeometry& detector = *FModel.Detector;
    const DetectorPlacement& placement = *FModel.Placement;

    // A point on the active crystal's surface and the line toward it.
    const CrystalPoint target = detector.SamplePoint(FRng);
    const Vec3 delta = placement.ToObject(target.Position) - photon.Position;
    const double r2 = Dot(delta, delta);
    if (!(r2 > 0.0))
        return 0.0;
    const double r = std::sqrt(r2);
    const Vec3 toward = (1.0 / r) * delta;

    double energy = photon.Energy, factor = 0.5;
    if (kind == EventAnnihilation) {
        energy = transport::AnnihilationEnergy;
        factor = 1.0;
    } else if (kind == EventCompton) {
        // The angular density and the energy are those of the sampled scattering, on bound
        // electrons with Doppler broadening: the energy of a free electron at rest would put the
        // score at the wrong energy and, at low energies, attenuate it wrongly on the way.
        const transport::GLECS_MATERIAL::ComptonDirection scattered =
            scattering->ComptonToward(photon.Energy, Dot(photon.Direction, toward), FRng);
        energy = scattered.Energy;
        factor = scattered.Density;
        if (!(factor > 0.0))
            return 0.0;
    } else if (kind == EventCoherent) {
        // The photon keeps its energy; the angular density is that of the sampled scattering.
        factor = scattering->RayleighDensity(photon.Energy, Dot(photon.Direction, toward));
        if (!(factor > 0.0))
            return 0.0;
    }

    const double tauObject =
        FModel.Object->OpticalThickness(energy, photon.Position, photon.Cell, toward, FObjectMemo);
    const Vec3 towardDetector = placement.DirectionToDetector(toward);
    const CrystalTrack track =
        detector.Track(energy, placement.PointToDetector(photon.Position), towardDetector, FDetectorMemo);
    if (track.Passes == 0)
        return 0.0; // the line misses the assembly's active crystal
    const double cosine = detector.Cosine(target, towardDetector);
    const double interacting = 1.0 - Attenuation(track.Q);
    const double transmitted = Attenuation(tauObject + track.Tau);
    // Every crossing of the crystal's surface by the line is a point the surface sampling may draw:
    // two per pass, so a line through the crystal twice (in and out of its hole) shares its score.
    const double score = cosine * 0.25 * detector.Crystal().Area * interacting * photon.Weight * transmitted *
                         factor * share / Pi / r2 / track.Passes;

    const int line = FModel.Lines->Find(energy);
    if (line >= 0) {
        FTally.ScoreLine(line, score);
        return score;
    }
    const int channel = FModel.Channels->Find(energy);
    if (channel < 0)
        return 0.0;
    FTally.ScoreChannel(channel, score);
    return score;
}

} // namespace orvella
