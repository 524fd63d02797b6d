/*
 * Computes where a detector model stands beside, above or below an object. It keeps two forms of
 * one position in step: whole 1/1000 cm offsets from a touching base, and the crystal's centre
 * relative to the object's centre. Place, Show, SwitchOrigin and Opposite go from placement values
 * to offsets; SetOffset and SetOffsetCm go from offsets back to placement values. The object and
 * the detector have to be set before Place or Show, which work out base and offsets from their
 * sizes.
 */
#include "DetectorPlacement.h"

#include <algorithm>
#include <cmath>

int CollimatorKind(const QString& collimatorType)
{
    const QString type = collimatorType.trimmed();
    if (type == QLatin1String("None"))
        return 0;
    if (type == QLatin1String("Type1"))
        return 1;
    return 2;
}

TDetectorModel DetectorModel(bool coaxial, int collimatorKind)
{
    struct TRow
    {
        const char* File;
        double Offset;
    };
    // Front offsets of the models, cm: the collimator's front plate stands before the cap.
    static const TRow coax[3] = {{"detectorhg.3DS", 19.0}, {"detectorhgType1.3DS", 20.8}, {"detectorhgType2.3DS", 21.5}};
    static const TRow sci[3] = {{"detectorSCI.3DS", 10.0}, {"detectorSCIType1.3DS", 12.0}, {"detectorSCIType2.3DS", 11.0}};
    // A kind outside the table takes the nearest row: 5 is read as 2, -1 as 0.
    const int k = std::clamp(collimatorKind, 0, 2);
    const TRow& row = coaxial ? coax[k] : sci[k];
    return {QString::fromLatin1(row.File), row.Offset};
}

namespace {

scene::TVec3 Add(scene::TVec3 a, scene::TVec3 b, double k = 1)
{
    return {a.X + k * b.X, a.Y + k * b.Y, a.Z + k * b.Z};
}

int Units(double cm)
{
    // Clamped while still a double, since a value beyond the range of int cannot be converted: 600
    // cm gives 600000 and is held at 500000.
    const double u = std::round(cm * OffsetUnitsPerCm);
    return static_cast<int>(std::clamp(u, double(-OffsetLimit), double(OffsetLimit)));
}

} // namespace

// Base, offsets and placement values stay as they were until a Place or Show works them out for
// the new model.
void TDetectorPlacement::SetDetector(bool coaxial, int collimatorKind, double crystalDepth)
{
    FModel = DetectorModel(coaxial, collimatorKind);
    FCrystalDepth = crystalDepth;
}

scene::TVec3 TDetectorPlacement::ObjectCentre() const
{
    const THalfExtents h = HalfExtents(FRoot);
    return {0, FCentre ? 0.0 : h.Hy, h.Hz};
}

scene::TVec3 TDetectorPlacement::Direction() const
{
    if (FView == TDetectorView::Side)
        return {0, -1, 0};
    return FBelow ? scene::TVec3{0, 0, 1} : scene::TVec3{0, 0, -1};
}

scene::TVec3 TDetectorPlacement::BaseFor(TDetectorView view) const
{
    const THalfExtents h = HalfExtents(FRoot);
    const double f = FModel.FrontOffset;
    // Touching the object: beside it, on it, or under it (the object standing on the detector).
    scene::TVec3 base = view == TDetectorView::Side ? scene::TVec3{0, 2 * h.Hy + f, h.Hz}
                        : FBelow                    ? scene::TVec3{0, h.Hy, -f}
                                                    : scene::TVec3{0, h.Hy, 2 * h.Hz + f};
    // The object's axis moves by hy but the base by 2 hy, so the touching offset becomes hy. With
    // hy = 5 and a front offset of 19, the base of a side view goes from y = 29 to 19 and the
    // model from 29 to 24: the offset is 5 cm.
    if (FCentre) {
        base.Y -= 2 * h.Hy;
        base.Z -= h.Hz;
    }
    return base;
}

void TDetectorPlacement::Create(TDetectorView view)
{
    FView = view;
    FBase = BaseFor(view);
    FPlaced = true;
}

scene::TVec3 TDetectorPlacement::Position() const
{
    return {FBase.X + OffsetCm(0), FBase.Y + OffsetCm(1), FBase.Z + OffsetCm(2)};
}

scene::TVec3 TDetectorPlacement::FrontFace() const
{
    return Add(Position(), Direction(), FModel.FrontOffset);
}

scene::TVec3 TDetectorPlacement::CrystalCentre() const
{
    return Add(FrontFace(), Direction(), -FCrystalDepth);
}

void TDetectorPlacement::OffsetsFromPlacement()
{
    // The crystal's centre at the object's centre + placement; the model's origin from there.
    const scene::TVec3 crystal = Add(ObjectCentre(), {FPlaceX, FPlaceY, FPlaceZ});
    // The reverse of FrontFace and CrystalCentre: forward by the crystal's depth to the front
    // face, then back by the front offset to the model's origin.
    const scene::TVec3 position = Add(Add(crystal, Direction(), FCrystalDepth), Direction(), -FModel.FrontOffset);
    // The offsets move in whole 1/1000 cm; the placement values stay exact until the user moves the
    // detector, so a stored configuration shown again keeps its own numbers.
    FOffsets = {Units(position.X - FBase.X), Units(position.Y - FBase.Y), Units(position.Z - FBase.Z)};
}

void TDetectorPlacement::UpdatePlacement()
{
    const scene::TVec3 crystal = CrystalCentre();
    const scene::TVec3 centre = ObjectCentre();
    FPlaceX = crystal.X - centre.X;
    FPlaceY = crystal.Y - centre.Y;
    FPlaceZ = crystal.Z - centre.Z;
}

void TDetectorPlacement::Place(TDetectorView view)
{
    const THalfExtents h = HalfExtents(FRoot);
    FPlaceX = FPlaceY = FPlaceZ = 0;
    if (view == TDetectorView::Side)
        FPlaceY = h.Hy + FCrystalDepth;
    else
        FPlaceZ = h.Hz + FCrystalDepth;
    // Set before Create, because BaseFor picks the touching position by it.
    FBelow = false;
    Create(view);
    OffsetsFromPlacement();
}

void TDetectorPlacement::Show(TDetectorView view, double placeX, double placeY, double placeZ)
{
    FPlaceX = placeX;
    FPlaceY = placeY;
    FPlaceZ = placeZ;
    FBelow = view == TDetectorView::Top && placeZ < 0;
    Create(view);
    OffsetsFromPlacement();
}

void TDetectorPlacement::SwitchOrigin(bool centre)
{
    if (centre == FCentre)
        return;
    FCentre = centre;
    if (!FPlaced)
        return;
    FBase = BaseFor(FView);
    OffsetsFromPlacement();
}

void TDetectorPlacement::SetOffset(int axis, int units)
{
    if (axis < 0 || axis > 2)
        return;
    FOffsets[static_cast<std::size_t>(axis)] = std::clamp(units, -OffsetLimit, OffsetLimit);
    // Reads all three placement values back from the rounded position, those of the axes not moved
    // included.
    UpdatePlacement();
}

void TDetectorPlacement::SetOffsetCm(int axis, double cm)
{
    if (std::isfinite(cm))
        SetOffset(axis, Units(cm));
}

void TDetectorPlacement::Opposite()
{
    // Across the detector's axis the crystal's centre goes to the object's centre: offsets 0 with
    // the origin on the left, the object's axis and mid-height with the centre origin.
    if (!FPlaced)
        return;
    FPlaceX = 0;
    (FView == TDetectorView::Side ? FPlaceZ : FPlaceY) = 0;
    OffsetsFromPlacement();
}

double TDetectorPlacement::ObjectDetectorDistance() const
{
    const THalfExtents h = HalfExtents(FRoot);
    const scene::TVec3 front = FrontFace();
    const scene::TVec3 centre = ObjectCentre();
    if (FView == TDetectorView::Side)
        return front.Y - (centre.Y + h.Hy);
    // The object spans z = 0 to 2 hz, so a front face at z = -2 under it is 2 cm away.
    return FBelow ? -front.Z : front.Z - 2 * h.Hz;
}
