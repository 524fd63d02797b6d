#pragma once
// The measurement set-up as a scene description (SceneDescription.h): the table, the chosen
// object and the detector with its collimator. Frame: cm, z up, the table's top is z = 0; the
// object stands on the table with its axis at y = hy (origin on the left) or y = 0 (centre origin).
//
// Objects made from the cone, pipe, cistern, duct, angle bar, double tee and exponential plate
// templates are drawn as their template's shape; every other object part by part (cylinders,
// spheres and boxes at each part's own centre). The body that the detector is aimed at is named
// "Cont0". The detector is built from its dimensions (cap, crystal, hole, collimator), unless the
// user supplies a model file of it (a 3D Studio, Wavefront, STL or PLY file in cm, its axis along
// its own +z towards the object, its origin the model's front offset behind the front face, the
// collimator included): the scene then shows the file. A supplied file that is missing or cannot
// be read gives the built detector and a warning.

#include "DetectorPlacement.h"
#include "SetupParts.h"

#include "DbConnection.h"
#include "IsoObjects.h"
#include "SceneDescription.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The stored dimensions of a detector (Dimensions row, cm) and of its collimator.
struct TDetectorShape
{
    bool Coaxial = true;
    int CollimatorKind = 0;
    QHash<QString, double> Values; // by column name: DC_..., DS_..., T1_..., T2_...
    double Value(const char* name, double fallback = 0) const;
};

// Reads the Dimensions rows of a detector and of a collimator (either may be missing: its values
// are then 0 and the shape uses typical sizes).
TDetectorShape ReadDetectorShape(TDbConnection& detectors, int detN, TDbConnection* collimators, int collN);

// Distance from the detector's front face to its crystal's centre, cm.
double CrystalDepth(const TDetectorShape& shape);

struct TSetupSceneInput
{
    std::vector<TObjParam> Parts;            // the object's parts, the root first
    int NPattern = 0;                        // the object's template kind + 1 (0: none)
    const TObjectTemplate* Template = nullptr; // its record: sizes of the template drawings
    bool CentreOrigin = false;
    int Highlighted = -1;                    // a part drawn yellow
    std::vector<int> HiddenParts;            // parts whose body is not shown
    std::optional<TDetectorPlacement> Detector;
    TDetectorShape Shape;
    bool Aimed = false; // the detector turned about its crystal's centre towards the object's origin
    QString DetectorModelFile; // a model of the detector the user supplied; empty: none
};

struct TSetupScene
{
    scene::TSceneDescription Scene;
    scene::TVec3 RootPosition; // where the object's root part stands (what the run measures from)
    QString Warning;           // a template drawn without its record, and the like
};

TSetupScene BuildSetupScene(const TSetupSceneInput& input);

// Objects of the cone, pipe, cistern, duct, angle bar, double tee and exponential plate templates
// (by N_Pattern) are drawn from their template's record.
bool DrawnFromTemplateRecord(int nPattern);

// The model file the user supplied for a detector model (DetectorPlacement.h) in the media folder:
// the model's file name, or the same name with another model suffix (MeshFile.h), compared
// without regard to case. Empty when there is none.
QString FindDetectorModelFile(const QString& mediaFolder, const TDetectorModel& model);

// A Windows colour value 0x00BBGGRR as a scene colour with the opacity.
scene::TColor ColourOf(int windowsColour, double alpha);
