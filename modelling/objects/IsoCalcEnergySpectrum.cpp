/*
 * Implements the sample tree and the source spectra attached to it. Each list owns its items
 * through unique_ptr and hands out plain pointers, which hold until the item is deleted or its
 * list is cleared. Operations on a whole tree, such as MoveBy and TreeSize, handle the sample
 * itself and then recurse into its sub-samples.
 */
#include "IsoCalcEnergySpectrum.h"

#include <QStringList>

#include <cmath>
#include <numbers>

std::unique_ptr<TEnergySpectrum> TEnergySpectrum::CreateCopy(const TEnergySpectrum* source)
{
    // A null source gives an empty spectrum, not a null pointer. The copy keeps the row id, so
    // IndexOfId finds it under the same number as the source.
    auto copy = std::make_unique<TEnergySpectrum>();
    if (!source)
        return copy;
    copy->Name = source->Name;
    copy->N_Source = source->N_Source;
    copy->LineText = source->LineText;
    copy->N_EnergySpectrum = source->N_EnergySpectrum;
    copy->Nuclides = source->Nuclides;
    return copy;
}

QString TEnergySpectrum::GetNuclideNames() const
{
    QStringList names;
    for (int i = 0; i < Nuclides.Count(); ++i)
        names << Nuclides.GetItem(i)->Name;
    return names.join(QStringLiteral(", "));
}

TEnergySpectrum* TEnergySpectra::GetItem(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

const TEnergySpectrum* TEnergySpectra::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TEnergySpectra::Add(std::unique_ptr<TEnergySpectrum> spectrum)
{
    if (spectrum)
        FItems.push_back(std::move(spectrum));
}

void TEnergySpectra::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

int TEnergySpectra::IndexOfId(int id) const
{
    // Spectra never given an id hold 0, so a search for 0 finds the first of those.
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)]->N_EnergySpectrum == id)
            return i;
    return -1;
}

bool TEnergySpectra::ContainsName(const QString& name) const
{
    for (const auto& s : FItems)
        if (s->Name == name)
            return true;
    return false;
}

// These members are defined here because the header only forward-declares TSample at that point,
// and destroying a unique_ptr needs the complete type.
TSamples::TSamples() = default;
TSamples::~TSamples()
{
    Clear();
}
TSamples::TSamples(TSamples&&) noexcept = default;
TSamples& TSamples::operator=(TSamples&&) noexcept = default;

TSample* TSamples::GetItem(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

const TSample* TSamples::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TSamples::Clear()
{
    // A vector's own clear does not promise an order of destruction; popping from the back fixes
    // it as last to first.
    while (!FItems.empty())
        FItems.pop_back();
}

TSample* TSamples::Add(std::unique_ptr<TSample> sample)
{
    if (!sample)
        return nullptr;
    FItems.push_back(std::move(sample));
    // The pointer stays valid when the vector grows, since only the unique_ptr moves and not the
    // sample.
    return FItems.back().get();
}

TSample::~TSample() = default;

void TSample::Clear()
{
    Spectra.Clear();
    Samples.Clear();
}

double TSample::X() const
{
    return R * std::cos(Phi);
}

double TSample::Y() const
{
    return R * std::sin(Phi);
}

void TSample::MoveBy(float dx, float dy, float dz)
{
    // The offset is applied in Cartesian coordinates, and the sum is then turned back into R and
    // Phi.
    const double x = R * std::cos(Phi) + static_cast<double>(dx);
    const double y = R * std::sin(Phi) + static_cast<double>(dy);
    const double z = Z + static_cast<double>(dz);
    constexpr double pi = std::numbers::pi;
    R = std::sqrt(x * x + y * y);
    // Points on an axis get exact angles. This branch also takes the centre, where R is 0 and x /
    // R would be undefined; Phi is then pi / 2.
    if (x == 0 && y >= 0)
        Phi = pi / 2;
    else if (x == 0 && y < 0)
        Phi = 3 * pi / 2;
    else if (x >= 0 && y == 0)
        Phi = 0;
    else if (x < 0 && y == 0)
        Phi = pi;
    else
        Phi = std::acos(x / R);
    // acos covers only 0 to pi, so points below the x axis are mirrored: x = 3, y = -4 gives R =
    // 5, acos(0.6) = 0.927 and Phi = 5.356. With x = 0 the angle is already final.
    if (x != 0 && y < 0)
        Phi = 2 * pi - Phi;
    Z = z;
    // Sub-samples hold absolute positions, so each needs the same offset as its parent.
    for (int i = 0; i < Samples.Count(); ++i)
        Samples.GetItem(i)->MoveBy(dx, dy, dz);
}

void TSample::AssignTree(TSample&& other)
{
    if (&other == this)
        return;
    // Clearing first frees the old sub-samples in the order of TSamples::Clear before the moves
    // replace the lists.
    Clear();
    Name = std::move(other.Name);
    N_Sample = other.N_Sample;
    Spectra = std::move(other.Spectra);
    Samples = std::move(other.Samples);
    N_Matter = other.N_Matter;
    Material = std::move(other.Material);
    N_Form = other.N_Form;
    P1 = other.P1;
    P2 = other.P2;
    P3 = other.P3;
    R = other.R;
    Phi = other.Phi;
    Z = other.Z;
}

int TSample::TreeSize() const
{
    // A sample with two children, one of which has a child of its own, gives 1 + 1 + 2 = 4.
    int n = 1;
    for (int i = 0; i < Samples.Count(); ++i)
        n += Samples.GetItem(i)->TreeSize();
    return n;
}
