/*
 * Checks a container's dimensions and turns them into a chain of nested cylinder samples. Validate
 * runs ObjectProblem first and then adds the placement checks, whereas BuildContainerObject
 * repeats only ObjectProblem and throws on its findings, so a badly placed source or detector does
 * not stop the object from being built. SetWall gives a cylinder its name, shape and material; the
 * builder then sets its size and height.
 */
#include "ContainerObject.h"

#include "LMaterials.h"

#include <cmath>

namespace {

// The isfinite test is needed for infinity, which v > 0 alone would accept.
bool Positive(double v)
{
    return std::isfinite(v) && v > 0;
}

void SetWall(TSample& sample, const TContParams& params, int k, const TMaterialList& materials)
{
    const TContLayer& wall = params.Wall(k);
    sample.Name = wall.Name;
    sample.N_Form = sfCylinder;
    sample.P3 = 1.0;
    if (const TMaterial* m = materials.GetMaterial(k - 1)) {
        sample.Material.CopyFrom(m);
    } else {
        sample.Material.SetNumber(wall.N_Matter);
        sample.Material.SetShortNameEn(wall.Name);
        sample.Material.SetShortNameRu(wall.Name);
        sample.Material.SetDensity(wall.Density);
        sample.Material.SetColor(wall.Color);
    }
    // Read back from the material after either branch, so both numbers agree even if the list's
    // entry differs from wall.N_Matter.
    sample.N_Matter = sample.Material.Number();
}

} // namespace

TContainerProblem ObjectProblem(const TContParams& p)
{
    if (p.Count < 1 || p.Count > kMaxContainerWalls)
        return TContainerProblem::NoWalls;
    for (int k = 1; k <= p.Count; ++k)
        if (!Positive(p.Wall(k).Width))
            return TContainerProblem::BadWidth;
    // The difference of the two sums is the thickness of walls 2 to n, the most that the builder
    // takes off H, so child heights stay positive.
    if (!Positive(p.H) || !Positive(p.HP) || !std::isfinite(p.HD) || p.HD < 0 ||
        p.WidthUpTo(p.Count) - p.WidthUpTo(1) >= p.H)
        return TContainerProblem::BadDimensions;
    return TContainerProblem::None;
}

TContainerProblem Validate(const TContParams& p)
{
    if (const TContainerProblem problem = ObjectProblem(p); problem != TContainerProblem::None)
        return problem;
    TContainerProblem problem = TContainerProblem::None;
    if (p.HI > p.HP || p.HI < 0)
        problem = TContainerProblem::OutOfCavity;
    const double r = p.WidthUpTo(p.Count);
    if (p.H + (p.H - p.HD - p.HI) * p.DDet / r < p.HDet)
        problem = TContainerProblem::DetectorTooHigh;
    return problem;
}

TContainerObject BuildContainerObject(const TContParams& params, const TMaterialList& materials)
{
    switch (ObjectProblem(params)) {
    case TContainerProblem::None:
        break;
    case TContainerProblem::NoWalls:
        throw EContainerError("A container has one to nine walls");
    case TContainerProblem::BadWidth:
        throw EContainerError("A wall width is not a positive number");
    default:
        throw EContainerError("The container's height, cavity height and walls do not fit together");
    }
    const int n = params.Count;
    TContainerObject object;
    object.Name = params.NameCont;
    object.Root = std::make_unique<TSample>();
    TSample& root = *object.Root;
    SetWall(root, params, n, materials);
    root.P1 = params.H;
    root.P2 = params.WidthUpTo(n);

    TSample* parent = &root;
    double t = 0;
    const double z0 = params.HP / 2 + params.HD - params.H / 2;
    for (int k = n; k >= 2; --k) {
        auto child = std::make_unique<TSample>();
        SetWall(*child, params, k - 1, materials);
        child->P2 = params.WidthUpTo(k - 1);
        t += params.Wall(k).Width;
        child->P1 = params.H - t;
        double z = 0;
        // Centred at 0, the child's base lies t/2 above the container's base. When that exceeds
        // HD, the child is lowered until its base is at HD.
        if (t / 2 > params.HD)
            z = child->P1 / 2 + params.HD - params.H / 2;
        if (k == 2) {
            child->P1 = params.HP;
            child->P2 = params.Wall(1).Width;
            z = z0;
        }
        child->MoveBy(0, 0, static_cast<float>(z));
        parent = parent->Samples.Add(std::move(child));
    }
    return object;
}
