#pragma once
// Templates of sample objects: parametric shapes (a barrel, a pipe, a box container, a layered
// plate ...) that turn a handful of dimensions, materials and part names into a sample tree that
// the Monte Carlo generator transports photons through. Every size, position, name and material of
// the tree is part of what is stored and computed, so each template builds exactly its node table.
//
// A template is itself a TSample: the template editor builds it with itself as the root
// (t.BuildSample(t)), so the template's Name, N_Sample and Material are the root's. Lengths are in
// cm; radii, not diameters, are held. "Air" is the Air member, loaded by the caller from the
// materials database by the name "Air" (TMaterial::LoadFromDB).
//
// Contamination films: several templates model a surface contamination as a thin film of the wall's
// own material, of thickness delta = min(0.01 x reference length, 0.01 cm).
//
// Building checks the dimensions first and builds into a fresh tree that replaces the root's
// spectra, sub-samples and own fields only when it is complete: dimensions that leave no solid
// (a wall as thick as the radius, a fill deeper than the inside, too few slices, a plate without
// layers) raise ETemplateError naming the template and what is wrong, and the root stays as it was.
//
// Ten kinds read their parameters back from a stored tree (LoadFromSample); the other five (cone,
// partly filled cistern, angle bar, I-beam, exponential plate) keep them in the template database
// (IsoObjectsDataModule.h).

#include "IsoCalcEnergySpectrum.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class ETemplateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kind of a template: the page of the template editor. Objects store kind + 1 in N_Pattern (0
// marks an object made outside the template editor).
enum TTemplateKind : int
{
    tkCone = 0,
    tkSimpleCylinder = 1,
    tkPipe = 2,
    tkPartlyFilledCistern = 3,
    tkTestTube = 4,
    tkSimpleBox = 5,
    tkContaminationBox = 6,
    tkSphere = 7,
    tkCorner = 8,
    tkDoubleTShape = 9,
    tkComplexBox = 10,
    tkRectPlate = 11,
    tkComplexCylinder = 12,
    tkRoundPlate = 13,
    tkExpPlate = 14,
};
constexpr int TemplateKindCount = 15;

// Thickness of a contamination film for a reference length, cm.
double FilmThickness(double reference);

// The material of the materials database with that number, or with that short (either language) or
// English long name, as the templates and their layers take it (TMaterial::LoadFromDB).
// ETemplateError naming the material when the database has none such: a
// template never holds a material the database does not know.
TMaterial MaterialFromDatabase(int number, TDbConnection& materials);
TMaterial MaterialFromDatabase(const QString& name, TDbConnection& materials);

class TObjectTemplate : public TSample
{
public:
    virtual TTemplateKind Kind() const = 0;
    int N_Pattern() const { return Kind() + 1; }
    // Whether LoadFromSample reads the parameters back from a stored tree; otherwise they live in
    // the template database.
    virtual bool ReadsBackFromTree() const { return false; }

    // Checks the dimensions and builds the tree into root (see the file comment); root keeps its
    // N_Sample.
    virtual void BuildSample(TSample& root);
    // Reads the parameters, names and materials back from a tree that BuildSample made and that was
    // stored and re-read. ETemplateError when the tree does not have the template's shape (the
    // template is then unchanged) or when the kind keeps its parameters in the template database.
    virtual void LoadFromSample(const TSample& tree);

    TMaterial Air;

protected:
    // ETemplateError when the dimensions leave no valid tree.
    virtual void CheckDimensions() const = 0;
    // Fills a fresh root with the node table.
    virtual void Fill(TSample& root) = 0;
    // ETemplateError "<template>: <what>".
    [[noreturn]] void Refuse(const QString& what) const;
    void Require(bool condition, const QString& what) const;
    virtual QString Caption() const = 0;
};

// A new template of that kind; nullptr for a kind outside 0 .. 14.
std::unique_ptr<TObjectTemplate> CreateTemplate(int kind);

// Kind 7: a hollow sphere with an inner contamination film; the wall material is the inherited
// Material. Reference length of the film: the wall thickness.
class TSphere : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkSphere; }
    bool ReadsBackFromTree() const override { return true; }
    void SetDimensions(double radius, double wallThickness);
    void SetNames(const QString& sphereName, const QString& contaminationName);
    void LoadFromSample(const TSample& tree) override;

    double Radius = 0;
    double WallThickness = 0;
    QString SphereName, ContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Sphere"); }
};

// Kind 1: a barrel (side wall, top cover TCap1, bottom cover TCap2) filled with content.
class TSimpleCylinder : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkSimpleCylinder; }
    bool ReadsBackFromTree() const override { return true; }
    void SetDimensions(double height, double radius, double tWalls, double tCap1, double tCap2);
    void SetNames(const QString& barrelName, const QString& contentName);
    void LoadFromSample(const TSample& tree) override;

    double Height = 0, Radius = 0, TWalls = 0, TCap1 = 0, TCap2 = 0;
    TMaterial BarrelMaterial, ContentMaterial;
    QString BarrelName, ContentName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Barrel"); }
};

// Kind 2: a pipe along z with content and contamination films outside and inside (radial films,
// every node of full length). Reference length of the films: the radius.
class TPipe : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkPipe; }
    bool ReadsBackFromTree() const override { return true; }
    void SetDimensions(double pipeLength, double radius, double tWalls);
    void SetNames(const QString& pipeName, const QString& contentName, const QString& extContaminationName,
                  const QString& innerContaminationName);
    // An empty pipe: the content is named "Empty" (its material is then Air).
    void SetNamesEmpty(const QString& pipeName, const QString& extContaminationName,
                       const QString& innerContaminationName);
    void LoadFromSample(const TSample& tree) override;

    double PipeLength = 0, Radius = 0, TWalls = 0;
    bool Filled = false;
    TMaterial PipeMaterial, ContentMaterial;
    QString PipeName, ContentName, ExtContaminationName, InnerContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Pipe"); }
};

// Kind 4: an open vessel with a bottom, partly filled; PipeLength is its height. The outer film
// covers the side and the top rim, the content stands on the inner bottom.
class TTestTube : public TPipe
{
public:
    TTemplateKind Kind() const override { return tkTestTube; }
    // value: the content height when byHeight, else the content volume (cm3).
    void SetDimensions(bool byHeight, double height, double radius, double tWalls, double bottomThickness,
                       double value);
    void LoadFromSample(const TSample& tree) override;

    double BottomThickness = 0;
    double InnerVolume = 0, ContentVolume = 0, ContentHeight = 0; // cm3, cm3, cm

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Test tube"); }
};

// Kind 5: a box container with content up to a fill height.
class TSimpleBox : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkSimpleBox; }
    bool ReadsBackFromTree() const override { return true; }
    // value: the content height when byHeight, else the content volume (cm3).
    void SetDimensions(bool byHeight, double extX, double extY, double extZ, double tWalls, double value);
    void SetNames(const QString& boxName, const QString& contentName);
    void LoadFromSample(const TSample& tree) override;

    double ExtX = 0, ExtY = 0, ExtZ = 0, TWalls = 0; // length, width, height, wall
    TMaterial BoxMaterial, ContentMaterial;
    QString BoxName, ContentName;
    double InnerVolume = 0, ContentVolume = 0, ContentHeight = 0;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Box"); }
};

// Kind 6: a rectangular duct, walls on four sides and open along its length ExtZ, which lies along
// x; films outside and inside of thickness delta for the wall thickness; the channel is Air.
class TContaminationBox : public TSimpleBox
{
public:
    TTemplateKind Kind() const override { return tkContaminationBox; }
    // Also names the channel "Air".
    void SetNames(const QString& boxName, const QString& extContaminationName,
                  const QString& innerContaminationName);
    void LoadFromSample(const TSample& tree) override;

    QString ExtContaminationName, InnerContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Duct"); }
};

// One layer of a layered template.
class TBoxLayer
{
public:
    double Thickness = 0; // cm
    TMaterial Material;
    QString Name;
};

// The layers of a layered template, outermost (or first) first, with the capacity rule of its
// template: the sum of the thicknesses may not exceed Limit (no limit for the plates).
class TLayerList
{
public:
    int Count() const { return static_cast<int>(FLayers.size()); }
    TBoxLayer* GetItem(int index);
    const TBoxLayer* GetItem(int index) const;
    double LayersThickness() const;
    void Clear() { FLayers.clear(); }

    // Appends the layer when the thicknesses stay within limit; false (the layer discarded)
    // otherwise.
    bool AppendLayer(std::unique_ptr<TBoxLayer> layer, double limit);
    // False when index is outside the list or the new thickness with the other layers' exceeds
    // limit; otherwise sets name, material and thickness.
    bool EditLayer(int index, const QString& name, const TMaterial& material, double thickness, double limit);
    void DeleteLayer(int index); // out of range does nothing

private:
    std::vector<std::unique_ptr<TBoxLayer>> FLayers;
};

// Kind 10: nested box layers, outermost first, around a cavity holding a point source. Reused
// inherited fields: ContentMaterial is the cavity's material, BoxName the cavity's name and
// ContentName the source's name. Layers may together be at most half the smallest outer size.
class TComplexBox : public TSimpleBox
{
public:
    TTemplateKind Kind() const override { return tkComplexBox; }
    void SetDimensions(double extX, double extY, double extZ);
    void SetSourcePosition(double sourceX, double sourceY, double sourceZ);
    void LoadFromSample(const TSample& tree) override;

    double LayersThickness() const { return Layers.LayersThickness(); }
    virtual double LayerLimit() const;
    bool AppendLayer(std::unique_ptr<TBoxLayer> layer) { return Layers.AppendLayer(std::move(layer), LayerLimit()); }
    bool AddLayer(const QString& name, const TMaterial& material, double thickness);
    bool EditLayer(int index, const QString& name, const TMaterial& material, double thickness)
    {
        return Layers.EditLayer(index, name, material, thickness, LayerLimit());
    }
    void DeleteLayer(int index) { Layers.DeleteLayer(index); }

    TLayerList Layers;
    double SourceX = 0, SourceY = 0, SourceZ = 0; // in the object frame, cm

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Layered box"); }
};

// Kind 11: an upright rectangular plate, width ExtX along x, height ExtY along z, layers stacked
// along y from its most negative side, with a film on the outer face of the last layer (reference
// length: that layer's thickness). The layers have no capacity limit.
class TRectPlate : public TComplexBox
{
public:
    TTemplateKind Kind() const override { return tkRectPlate; }
    void LoadFromSample(const TSample& tree) override;
    double LayerLimit() const override;

    QString ContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Rectangular plate"); }
};

// Kind 12: nested cylinder layers, outermost first, around a cavity with a point source on the
// axis. A layer is as thick on the side as at each end. Reused inherited fields: ContentMaterial is
// the cavity's material, BarrelName the cavity's name and ContentName the source's name. Layers may
// together be at most min(Height / 2, Radius).
class TComplexCylinder : public TSimpleCylinder
{
public:
    TTemplateKind Kind() const override { return tkComplexCylinder; }
    void SetDimensions(double height, double radius);
    void LoadFromSample(const TSample& tree) override;

    double LayersThickness() const { return Layers.LayersThickness(); }
    double LayerLimit() const;
    bool AppendLayer(std::unique_ptr<TBoxLayer> layer) { return Layers.AppendLayer(std::move(layer), LayerLimit()); }
    bool AddLayer(const QString& name, const TMaterial& material, double thickness);
    bool EditLayer(int index, const QString& name, const TMaterial& material, double thickness)
    {
        return Layers.EditLayer(index, name, material, thickness, LayerLimit());
    }
    void DeleteLayer(int index) { Layers.DeleteLayer(index); }

    TLayerList Layers;
    double SourceZ = 0; // cm

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Layered cylinder"); }
};

// Kind 13: a round plate lying flat, layers stacked along z from the bottom, with a film on top of
// the last layer.
class TRoundPlate : public TRectPlate
{
public:
    TTemplateKind Kind() const override { return tkRoundPlate; }
    void SetRadius(double plateRadius) { PlateRadius = plateRadius; }
    void LoadFromSample(const TSample& tree) override;

    double PlateRadius = 0;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Round plate"); }
};

// Kind 0: a truncated cone with one or two inner parts, cut into n >= 2 stacked cylinders of equal
// height, numbered from 0 at the bottom.
class TCone : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkCone; }
    using TObjectTemplate::BuildSample;
    void BuildSample(TSample& root, int n);
    void SetDimensions(double rUpper, double rBottom, double height, double t1, double t2);
    void SetNames(const QString& outerLayer, const QString& innerLayer1, const QString& innerLayer2);

    double RUpper = 0, RBottom = 0, Height = 0, T1 = 0, T2 = 0;
    int LayerCount = 1; // 1 when T2 is 0, else 2
    TMaterial OuterMaterial, InnerMaterial1, InnerMaterial2;
    QString OuterLayer, InnerLayer1, InnerLayer2;
    int Slices = 10; // slice count of BuildSample (root)

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Cone"); }
};

// The central angle theta (radians, 0 .. 2 pi) of the circular segment whose area is c / 2 times
// the square of the radius: the root of theta - sin theta = c, found by Newton steps kept inside a
// shrinking bracket. ETemplateError for c outside 0 .. 2 pi (beyond rounding) or not finite.
double SegmentAngleFromArea(double c);
// The same angle for a fill depth h of a circle of radius r: 2 arccos(1 - h / r); ETemplateError for
// h outside 0 .. 2r.
double SegmentAngleFromDepth(double h, double r);

// Kind 3: a horizontal cylindrical tank along x (length Height, end walls TCap1 and TCap2) partly
// filled; the cross-section is cut into n >= 1 horizontal slabs, each a box as wide as the chord at
// its mid-height; a content slab holds ContentMaterial when its mid-height lies at or below the fill
// depth, Air otherwise.
class TPartlyFilledCistern : public TSimpleCylinder
{
public:
    TTemplateKind Kind() const override { return tkPartlyFilledCistern; }
    bool ReadsBackFromTree() const override { return false; }
    using TObjectTemplate::BuildSample;
    void BuildSample(TSample& root, int n);
    // value: the fill depth (cm) when byHeight, else the content volume (cm3). ETemplateError for
    // walls that leave no inside or a fill that does not fit it; the template is then unchanged.
    void SetDimensions(bool byHeight, double height, double radius, double tWalls, double tCap1, double tCap2,
                       double value);
    void LoadFromSample(const TSample& tree) override { TObjectTemplate::LoadFromSample(tree); }

    double InnerVolume = 0;   // cm3
    double ContentVolume = 0; // cm3
    double FillFraction = 0;
    double FilledHeight = 0; // cm, from the inside bottom
    double SegmentAngle = 0; // radians
    int SliceN = 0;          // content-filled slices of the last build less one, never below 0
    int Slices = 10;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Cistern"); }
};

// Kind 14: a round plate whose activity varies exponentially through its thickness, cut into n
// slices along z (named from 1). The profile itself is applied to the slices' sources by the
// modelling run.
class TExpPlate : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkExpPlate; }
    using TObjectTemplate::BuildSample;
    void BuildSample(TSample& root, int n);
    void SetDimensions(double height, double radius);
    // alpha (1/cm) from the ratio of the activities at the two faces; ETemplateError for a ratio
    // whose logarithm is undefined (above 1 rising, below 0 falling); alpha is then unchanged.
    double SetActivityRatio(bool increase, double ratio);
    double ActivityRatio() const;

    double Height = 0, Radius = 0;
    double alpha = 0;
    bool increase = false;
    int NPlates = 0; // slice count of the last build
    TMaterial PlateMaterial;
    int Slices = 10;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Exponential plate"); }
};

// Kind 8: an angle bar lying along x with an L-shaped cross-section in the y-z plane: a flange
// along the bottom, one along the y = -W/2 side and the corner block; each part a film box holding a
// body box, both in CornerMaterial.
class TCorner : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkCorner; }
    void SetDimensions(double height, double thickness, double length1, double length2);
    void SetNames(const QString& cornerName, const QString& contaminationName);

    double Height = 0;    // length along x
    double Thickness = 0; // flange thickness
    double Length1 = 0;   // outer width along y
    double Length2 = 0;   // outer height along z
    TMaterial CornerMaterial;
    QString CornerName, ContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("Angle bar"); }
};

// Kind 9: an I-beam lying along x: top flange, web and bottom flange stacked along z and centred on
// the axis, each a film box holding a body box; the web's body reaches delta / 2 into each flange.
class TDoubleTShape : public TObjectTemplate
{
public:
    TTemplateKind Kind() const override { return tkDoubleTShape; }
    void SetDimensions(double w1, double w2, double w3, double h1, double h2, double h3, double l);
    void SetNames(const QString& dtShapeName, const QString& contaminationName);

    double W1 = 0, W2 = 0, W3 = 0; // widths along y: top flange, web, bottom flange
    double H1 = 0, H2 = 0, H3 = 0; // heights along z
    double L = 0;                  // length along x
    TMaterial BeamMaterial;
    QString DTShapeName, ContaminationName;

protected:
    void CheckDimensions() const override;
    void Fill(TSample& root) override;
    QString Caption() const override { return QStringLiteral("I-beam"); }
};
