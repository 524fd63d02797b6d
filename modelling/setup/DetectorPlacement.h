#pragma once
// Where the detector stands in the set-up: beside the object (its axis horizontal, looking along -y
// at the object) or above it (looking down), shifted along three axes in whole 1/1000 cm, with the
// coordinate origin either at the object's left edge or on its axis.
//
// The object stands on the table (its bottom at z = 0) with its axis at y = hy (origin on the left)
// or y = 0 (centre origin); hy, hz are the root part's half extents (SetupParts.h). The model's
// position is its origin, which lies the model's front offset behind the detector's front face on
// the detector's axis. Base: where the model stands when it touches the object (offsets 0, origin
// on the left); with the centre origin the base moves with the object and the offsets shown count
// from the object's axis and the table instead. The placement values (PlaceX/Y/Z) are where the
// centre of the crystal stands relative to the object, as a stored configuration keeps them.

#include "SceneDescription.h"
#include "SetupParts.h"

#include <QString>

#include <array>

enum class TDetectorView
{
    Side,
    Top
};

// Collimator kinds: 0 for the type "None", 1 for "Type1", 2 for any other.
int CollimatorKind(const QString& collimatorType);

// The model of a detector type with a collimator kind: the file name of a model a user may supply
// and the distance (cm) from the model's origin to the detector's front face.
struct TDetectorModel
{
    QString FileName;
    double FrontOffset = 0;
};
TDetectorModel DetectorModel(bool coaxial, int collimatorKind);

// Track bar units per cm and their range (±500 cm).
constexpr int OffsetUnitsPerCm = 1000;
constexpr int OffsetLimit = 500000;

class TDetectorPlacement
{
public:
    // The object (its root part), the detector's type, collimator kind and crystal depth (front face
    // to crystal centre, cm).
    void SetObject(const TObjParam& root) { FRoot = root; }
    void SetDetector(bool coaxial, int collimatorKind, double crystalDepth);
    void SetCentreOrigin(bool centre) { FCentre = centre; }

    // The detector touching the object beside or above it (offsets 0 with the origin on the left).
    void Place(TDetectorView view);
    // A stored configuration: the crystal's centre at placeX, placeY, placeZ (cm). A top view whose
    // crystal lies below the object's centre (placeZ < 0) is a detector under the object looking
    // up: the object stands on it.
    void Show(TDetectorView view, double placeX, double placeY, double placeZ);
    // The origin moved to the object's axis (centre) or back to its left edge: the shown offsets
    // change by hy and hz, the detector stays where it is relative to the object.
    void SwitchOrigin(bool centre);

    // An offset typed or slid, in 1/1000 cm (axis 0 x, 1 y, 2 z), limited to ±500 cm.
    void SetOffset(int axis, int units);
    // The same from a value in cm, rounded to the nearest 1/1000 cm.
    void SetOffsetCm(int axis, double cm);
    // "Detector opposite the object": the offsets across the detector's axis back to 0.
    void Opposite();

    bool Placed() const { return FPlaced; }
    TDetectorView View() const { return FView; }
    bool Below() const { return FBelow; }
    bool CentreOrigin() const { return FCentre; }
    const TDetectorModel& Model() const { return FModel; }
    double CrystalDepth() const { return FCrystalDepth; }
    const std::array<int, 3>& Offsets() const { return FOffsets; }
    double OffsetCm(int axis) const { return FOffsets.at(static_cast<std::size_t>(axis)) / double(OffsetUnitsPerCm); }
    scene::TVec3 Base() const { return FBase; }
    // The model's origin: base + offsets.
    scene::TVec3 Position() const;
    // The model's axis: the unit vector from the model towards the object (-y beside, -z above,
    // +z below).
    scene::TVec3 Direction() const;
    // The centre of the detector's front face and of its crystal.
    scene::TVec3 FrontFace() const;
    scene::TVec3 CrystalCentre() const;
    // Where the object's root part stands (the centre of its solid).
    scene::TVec3 ObjectCentre() const;
    // The placement values of the current position (what a configuration stores): the crystal's
    // centre relative to the touching position's reference, as the run saves them.
    double PlaceX() const { return FPlaceX; }
    double PlaceY() const { return FPlaceY; }
    double PlaceZ() const { return FPlaceZ; }
    // Distance from the object's surface to the detector's front face along the detector's axis,
    // cm (0 when touching; negative when the detector stands inside the object's extent).
    double ObjectDetectorDistance() const;

private:
    void Create(TDetectorView view);
    void OffsetsFromPlacement();
    void UpdatePlacement();
    // The base the model would have for the view with the current origin.
    scene::TVec3 BaseFor(TDetectorView view) const;

    TObjParam FRoot;
    TDetectorModel FModel = DetectorModel(true, 0);
    double FCrystalDepth = 0;
    bool FCentre = false;
    bool FPlaced = false;
    bool FBelow = false;
    TDetectorView FView = TDetectorView::Side;
    scene::TVec3 FBase;
    std::array<int, 3> FOffsets{0, 0, 0};
    double FPlaceX = 0, FPlaceY = 0, FPlaceZ = 0;
};
