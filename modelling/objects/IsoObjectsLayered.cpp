// The layered templates: nested box and cylinder layers around a cavity with a point source, and
// the rectangular and round plates of stacked layers.

#include "IsoObjects.h"
#include "IsoObjectsBuild.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace IsoBuild;

// ---------------------------------------------------------------------------------------------
// Layer list

TBoxLayer* TLayerList::GetItem(int index)
{
    // An index outside 0..Count()-1 gives nullptr, so an empty list gives it for every index. The
    // list keeps ownership: the pointer stays good while layers are appended, but not after its
    // layer is erased.
    return index >= 0 && index < Count() ? FLayers[static_cast<std::size_t>(index)].get() : nullptr;
}

const TBoxLayer* TLayerList::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FLayers[static_cast<std::size_t>(index)].get() : nullptr;
}

double TLayerList::LayersThickness() const
{
    // The sum is computed afresh on each call, so edits and deletions need no running total to be
    // kept in step. An empty list gives 0.
    double sum = 0;
    for (const auto& l : FLayers)
        sum += l->Thickness;
    return sum;
}

bool TLayerList::AppendLayer(std::unique_ptr<TBoxLayer> layer, double limit)
{
    // The finite test has to be explicit, because a NaN thickness would pass both comparisons that
    // follow. A total exactly equal to the limit is accepted. A refused layer is destroyed with
    // the parameter, and the list stays as it was.
    if (!layer || !std::isfinite(layer->Thickness) || layer->Thickness < 0 ||
        LayersThickness() + layer->Thickness > limit)
        return false;
    FLayers.push_back(std::move(layer));
    return true;
}

bool TLayerList::EditLayer(int index, const QString& name, const TMaterial& material, double thickness,
                           double limit)
{
    TBoxLayer* layer = GetItem(index);
    // The layer's old thickness is taken out of the sum before the new one goes in. With layers 1
    // and 2 and a limit of 4, changing the 2 to 3 gives 3 - 2 + 3 = 4 and is allowed. All tests
    // come before the first assignment, so a refused edit changes nothing.
    if (!layer || !std::isfinite(thickness) || thickness < 0 || LayersThickness() - layer->Thickness + thickness > limit)
        return false;
    layer->Name = name;
    layer->Thickness = thickness;
    layer->Material = material;
    return true;
}

void TLayerList::DeleteLayer(int index)
{
    // An index out of range is ignored. Layers behind the erased one move down by one, so indexes
    // held by a caller must be adjusted.
    if (index >= 0 && index < Count())
        FLayers.erase(FLayers.begin() + index);
}

namespace {

std::unique_ptr<TBoxLayer> NewLayer(const QString& name, const TMaterial& material, double thickness)
{
    auto layer = std::make_unique<TBoxLayer>();
    layer->Name = name;
    layer->Material = material;
    layer->Thickness = thickness;
    return layer;
}

// The walk through a chain of nested layers that ends at a point source: q the layer (or the
// cavity at the end), r its first sub-sample. Gives the layers found, the cavity and the source.
struct TLayerWalk
{
    std::vector<std::unique_ptr<TBoxLayer>> Layers;
    // Both pointers refer to nodes of the walked tree, so they are valid only while that tree
    // exists; the layers above are copies of their own.
    const TSample* Cavity = nullptr;
    const TSample* Source = nullptr;
};

TLayerWalk WalkLayers(const TSample& tree, int form, const QString& caption)
{
    TLayerWalk walk;
    // Two nodes are held at a time because a layer's thickness shows only in the difference to the
    // node inside it. With no layers, the root's first child is already the cavity, its child is
    // the point, and the loop does not run.
    const TSample* q = &FirstChild(tree, caption);
    const TSample* r = &FirstChild(*q, caption);
    while (r->N_Form != sfPoint) {
        RequireForm(*q, form, caption);
        RequireForm(*r, form, caption);
        // P1 is the full outer height and shrinks by the layer at both ends, hence the half.
        // Nested heights 10, 8 and 4 give layers of 1 and 2, and the node of height 4 is left as
        // the cavity.
        walk.Layers.push_back(NewLayer(q->Name, q->Material, (q->P1 - r->P1) / 2));
        q = r;
        r = &FirstChild(*r, caption);
    }
    // The loop checks the cavity's form only when at least one layer precedes it, so it is checked
    // here for the case without layers.
    RequireForm(*q, form, caption);
    walk.Cavity = q;
    walk.Source = r;
    return walk;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layered box: air envelope (root) - layer 0 - layer 1 ... - cavity - source point.

void TComplexBox::SetDimensions(double extX, double extY, double extZ)
{
    // Only the three outer extents are open to the caller; the other arguments of the base class
    // are fixed here.
    TSimpleBox::SetDimensions(true, extX, extY, extZ, 0, extZ);
}

void TComplexBox::SetSourcePosition(double sourceX, double sourceY, double sourceZ)
{
    SourceX = sourceX;
    SourceY = sourceY;
    SourceZ = sourceZ;
}

double TComplexBox::LayerLimit() const
{
    // Each layer takes its thickness from both sides of every extent, so the smallest one decides:
    // 10 x 8 x 6 leaves room for 3 in total.
    return std::min({ExtX, ExtY, ExtZ}) / 2;
}

bool TComplexBox::AddLayer(const QString& name, const TMaterial& material, double thickness)
{
    return AppendLayer(NewLayer(name, material, thickness));
}

void TComplexBox::CheckDimensions() const
{
    Require(Finite(ExtX, ExtY, ExtZ) && ExtX > 0 && ExtY > 0 && ExtZ > 0,
            QStringLiteral("the length, the width and the height must be greater than 0"));
    const double s = LayersThickness();
    Require(s <= LayerLimit(), QStringLiteral("the layers are together thicker than half the smallest side"));
    // The cavity is the outer box less the layers on both sides. With a length of 10 and layers of
    // 2 in total, SourceX may run from -3 to 3, and the cavity wall itself is allowed.
    Require(Finite(SourceX, SourceY, SourceZ) && std::fabs(SourceX) <= (ExtX - 2 * s) / 2 &&
                std::fabs(SourceY) <= (ExtY - 2 * s) / 2 && std::fabs(SourceZ) <= (ExtZ - 2 * s) / 2,
            QStringLiteral("the source must lie inside the cavity"));
}

void TComplexBox::Fill(TSample& root)
{
    SetNode(root, QStringLiteral("ComplexBox"), sfBox, ExtZ, ExtX, ExtY, Air);
    TSample* parent = &root;
    // s is the thickness of the layers outside the current node. Each node has the layer's outer
    // size and contains everything further in: a length of 10 with layers 1 and 2 gives nodes of
    // 10 and 8 and a cavity of 4. Layer 0 is therefore as large as the envelope.
    double s = 0;
    for (int i = 0; i < Layers.Count(); ++i) {
        const TBoxLayer& layer = *Layers.GetItem(i);
        parent = &AddNode(*parent, layer.Name, sfBox, ExtZ - 2 * s, ExtX - 2 * s, ExtY - 2 * s, layer.Material);
        s += layer.Thickness;
    }
    TSample& cavity = AddNode(*parent, BoxName, sfBox, ExtZ - 2 * s, ExtX - 2 * s, ExtY - 2 * s, ContentMaterial);
    TSample& source = AddNode(cavity, ContentName, sfPoint, 1.0, 1.0, 1.0, ContentMaterial);
    source.MoveBy(static_cast<float>(SourceX), static_cast<float>(SourceY), static_cast<float>(SourceZ));
}

void TComplexBox::LoadFromSample(const TSample& tree)
{
    RequireForm(tree, sfBox, Caption());
    // The walk refuses an unsuitable tree before any member is assigned, so such a tree leaves the
    // template as it was.
    TLayerWalk walk = WalkLayers(tree, sfBox, Caption());
    // Fill stores the height in P1, the length in P2 and the width in P3, hence the changed order.
    SetDimensions(tree.P2, tree.P3, tree.P1);
    Layers.Clear();
    // The infinite limit switches off the total check, so rounding in stored sizes cannot make a
    // layer that exactly fills the box be refused.
    for (auto& layer : walk.Layers)
        Layers.AppendLayer(std::move(layer), std::numeric_limits<double>::infinity());
    // The tree keeps the position in polar form, so x and y are recovered from radius and angle: R
    // = 5 with a cosine of 0.6 and a sine of 0.8 gives (3, 4).
    SourceX = walk.Source->R * std::cos(walk.Source->Phi);
    SourceY = walk.Source->R * std::sin(walk.Source->Phi);
    SourceZ = walk.Source->Z;
    ContentName = walk.Source->Name;
    BoxName = walk.Cavity->Name;
    ContentMaterial.CopyFrom(&walk.Cavity->Material);
    Air.CopyFrom(&tree.Material);
}

// ---------------------------------------------------------------------------------------------
// Rectangular plate: air envelope (root) - layers side by side along y - film on the last layer.

double TRectPlate::LayerLimit() const
{
    // Layers lie side by side and add to the plate's thickness instead of using up a given size,
    // so there is no upper bound.
    return std::numeric_limits<double>::infinity();
}

void TRectPlate::CheckDimensions() const
{
    Require(Finite(ExtX, ExtY) && ExtX > 0 && ExtY > 0, QStringLiteral("the width and the height must be greater than 0"));
    Require(Layers.Count() > 0, QStringLiteral("a plate needs at least one layer"));
    // The count test above must come first, since GetItem gives nullptr for an empty list. The sum
    // is tested as well because finite thicknesses can still overflow together when there is no
    // limit. The last layer must have thickness because the film's is derived from it.
    Require(std::isfinite(LayersThickness()) && Layers.GetItem(Layers.Count() - 1)->Thickness > 0,
            QStringLiteral("the last layer must be thicker than 0"));
}

void TRectPlate::Fill(TSample& root)
{
    const double total = LayersThickness();
    SetNode(root, QStringLiteral("RectPlate"), sfBox, ExtY, ExtX, total, Air);
    double s = 0;
    TSample* last = nullptr;
    for (int i = 0; i < Layers.Count(); ++i) {
        const TBoxLayer& layer = *Layers.GetItem(i);
        s += layer.Thickness;
        last = &AddNode(root, layer.Name, sfBox, ExtY, ExtX, layer.Thickness, layer.Material);
        // s already includes this layer, so its middle lies half a layer back from s, measured
        // from the plate's middle. Layers 2 and 4 (total 6) get 2 - 3 - 1 = -2 and 6 - 3 - 2 = 1,
        // which fills -3 to 3 without a gap.
        last->MoveBy(0, static_cast<float>(s - total / 2 - layer.Thickness / 2), 0);
    }
    const TBoxLayer& lastLayer = *Layers.GetItem(Layers.Count() - 1);
    const double delta = FilmThickness(lastLayer.Thickness);
    TSample& film = AddNode(*last, ContaminationName, sfBox, ExtY, ExtX, delta, lastLayer.Material);
    // The offset counts from the middle of the whole plate, as for the layers, and puts the film's
    // outer face at total / 2, flush with the last layer's.
    film.MoveBy(0, static_cast<float>(total / 2 - delta / 2), 0);
}

void TRectPlate::LoadFromSample(const TSample& tree)
{
    RequireForm(tree, sfBox, Caption());
    FirstChild(tree, Caption()); // at least one layer
    const TSample& lastLayer = *tree.Samples.GetItem(tree.Samples.Count() - 1);
    // Only the film's name is read back; Fill derives its size and material from the last layer.
    const TSample& film = FirstChild(lastLayer, Caption());
    // All forms are checked in a loop of their own, so a wrong one is found before the template is
    // changed.
    for (int i = 0; i < tree.Samples.Count(); ++i)
        RequireForm(*tree.Samples.GetItem(i), sfBox, Caption());
    ExtX = tree.P2;
    ExtY = tree.P1;
    ExtZ = tree.P3;
    Layers.Clear();
    for (int i = 0; i < tree.Samples.Count(); ++i) {
        const TSample& layer = *tree.Samples.GetItem(i);
        Layers.AppendLayer(NewLayer(layer.Name, layer.Material, layer.P3), LayerLimit());
    }
    ContaminationName = film.Name;
    Air.CopyFrom(&tree.Material);
}

// ---------------------------------------------------------------------------------------------
// Layered cylinder: air envelope (root) - layer 0 - layer 1 ... - cavity - source on the axis.

void TComplexCylinder::SetDimensions(double height, double radius)
{
    TSimpleCylinder::SetDimensions(height, radius, 0, 0, 0);
}

double TComplexCylinder::LayerLimit() const
{
    // A layer takes its thickness once from the radius but twice from the height, at both ends.
    // Height 10 and radius 4 allow 4.
    return std::min(Height / 2, Radius);
}

bool TComplexCylinder::AddLayer(const QString& name, const TMaterial& material, double thickness)
{
    return AppendLayer(NewLayer(name, material, thickness));
}

void TComplexCylinder::CheckDimensions() const
{
    Require(Finite(Height, Radius) && Height > 0 && Radius > 0,
            QStringLiteral("the height and the radius must be greater than 0"));
    const double s = LayersThickness();
    Require(s <= LayerLimit(), QStringLiteral("the layers are together thicker than the radius or half the height"));
    Require(Finite(SourceZ) && std::fabs(SourceZ) <= (Height - 2 * s) / 2,
            QStringLiteral("the source must lie inside the cavity"));
}

void TComplexCylinder::Fill(TSample& root)
{
    SetNode(root, QStringLiteral("ComplexCylinder"), sfCylinder, Height, Radius, 1.0, Air);
    TSample* parent = &root;
    double s = 0;
    for (int i = 0; i < Layers.Count(); ++i) {
        const TBoxLayer& layer = *Layers.GetItem(i);
        // The height loses each layer twice and the radius once: height 10 and radius 4 with a
        // layer of 1 leave 8 and 3 for the next node.
        parent = &AddNode(*parent, layer.Name, sfCylinder, Height - 2 * s, Radius - s, 1.0, layer.Material);
        s += layer.Thickness;
    }
    TSample& cavity = AddNode(*parent, BarrelName, sfCylinder, Height - 2 * s, Radius - s, 1.0, ContentMaterial);
    TSample& source = AddNode(cavity, ContentName, sfPoint, 1.0, 1.0, 1.0, ContentMaterial);
    AtZ(source, SourceZ);
}

void TComplexCylinder::LoadFromSample(const TSample& tree)
{
    RequireForm(tree, sfCylinder, Caption());
    TLayerWalk walk = WalkLayers(tree, sfCylinder, Caption());
    SetDimensions(tree.P1, tree.P2);
    Layers.Clear();
    for (auto& layer : walk.Layers)
        Layers.AppendLayer(std::move(layer), std::numeric_limits<double>::infinity());
    // Only z is read, since the template keeps its source on the axis.
    SourceZ = walk.Source->Z;
    BarrelName = walk.Cavity->Name;
    ContentName = walk.Source->Name;
    ContentMaterial.CopyFrom(&walk.Cavity->Material);
    Air.CopyFrom(&tree.Material);
}

// ---------------------------------------------------------------------------------------------
// Round plate: air envelope (root) - layers stacked along z - film on top of the last layer.

void TRoundPlate::CheckDimensions() const
{
    Require(Finite(PlateRadius) && PlateRadius > 0, QStringLiteral("the radius must be greater than 0"));
    Require(Layers.Count() > 0, QStringLiteral("a plate needs at least one layer"));
    Require(std::isfinite(LayersThickness()) && Layers.GetItem(Layers.Count() - 1)->Thickness > 0,
            QStringLiteral("the last layer must be thicker than 0"));
}

void TRoundPlate::Fill(TSample& root)
{
    const double total = LayersThickness();
    SetNode(root, QStringLiteral("RoundPlate"), sfCylinder, total, PlateRadius, 1.0, Air);
    double s = 0;
    TSample* last = nullptr;
    for (int i = 0; i < Layers.Count(); ++i) {
        const TBoxLayer& layer = *Layers.GetItem(i);
        s += layer.Thickness;
        last = &AddNode(root, layer.Name, sfCylinder, layer.Thickness, PlateRadius, 1.0, layer.Material);
        // The same centring as in the rectangular plate, here along z: layers 1 and 3 (total 4)
        // get -1.5 and 0.5 and fill -2 to 2.
        AtZ(*last, s - total / 2 - layer.Thickness / 2);
    }
    const TBoxLayer& lastLayer = *Layers.GetItem(Layers.Count() - 1);
    const double delta = FilmThickness(lastLayer.Thickness);
    TSample& film = AddNode(*last, ContaminationName, sfCylinder, delta, PlateRadius, 1.0, lastLayer.Material);
    AtZ(film, total / 2 - delta / 2);
}

void TRoundPlate::LoadFromSample(const TSample& tree)
{
    RequireForm(tree, sfCylinder, Caption());
    FirstChild(tree, Caption()); // at least one layer
    const TSample& lastLayer = *tree.Samples.GetItem(tree.Samples.Count() - 1);
    const TSample& film = FirstChild(lastLayer, Caption());
    for (int i = 0; i < tree.Samples.Count(); ++i)
        RequireForm(*tree.Samples.GetItem(i), sfCylinder, Caption());
    PlateRadius = tree.P2;
    Layers.Clear();
    for (int i = 0; i < tree.Samples.Count(); ++i) {
        const TSample& layer = *tree.Samples.GetItem(i);
        // In the round plate a layer's thickness is the cylinder height P1, whereas the
        // rectangular plate keeps it in P3.
        Layers.AppendLayer(NewLayer(layer.Name, layer.Material, layer.P1), LayerLimit());
    }
    ContaminationName = film.Name;
    Air.CopyFrom(&tree.Material);
}
