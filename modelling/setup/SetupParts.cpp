/*
 * Flattens an object's sample tree into a list of parts and derives volumes and extents from it.
 * LoadObjectParts reads the tree, collects the embedded samples in a walk of its own, and hands
 * both to PartsFromTree, which recurses in pre-order. Parts name their parent by its index in that
 * list, and NetVolumes relies on it, so the list must not be reordered or thinned out.
 */
#include "SetupParts.h"


#include <algorithm>
#include <numbers>

void TObjParam::ClearSource()
{
    N_EnergySpectrum = -1;
    SourceName.clear();
    SourceUnit.clear();
    SourceRef = 0;
}

double GrossVolume(const TObjParam& part)
{
    // What a parameter means depends on the form: a cylinder has its height first and its radius
    // second, so 2 and 3 give pi * 9 * 2 = 56.5.
    const double p1 = part.SampleParam1, p2 = part.SampleParam2, p3 = part.SampleParam3;
    switch (part.N_Form) {
    case sfCylinder:
        return std::numbers::pi * p2 * p2 * p1;
    case sfPoint:
    case sfSphere:
        return 4.0 / 3.0 * std::numbers::pi * p1 * p1 * p1;
    case sfBox:
        return p1 * p2 * p3;
    default:
        return part.Volume;
    }
}

namespace {

void AddParts(const TSample& sample, int parent, const std::vector<int>& embedded, bool russian,
              std::vector<TObjParam>& parts)
{
    TObjParam p;
    // Taken before the part is appended, so the index equals its place in the list.
    p.PartIndex = static_cast<int>(parts.size());
    p.ParentIndex = parent;
    p.ObjName = QStringLiteral("Cont%1").arg(p.PartIndex);
    p.Name_Sample = sample.Name;
    p.N_Sample = sample.N_Sample;
    p.N_Form = sample.N_Form;
    p.SampleParam1 = sample.P1;
    p.SampleParam2 = sample.P2;
    p.SampleParam3 = sample.P3;
    // The root keeps 0 for its place whatever is stored, as the other parts are placed relative to
    // its centre.
    if (p.PartIndex > 0) {
        p.R = sample.R;
        p.Phi = sample.Phi;
        p.Z = sample.Z;
    }
    p.Is_Embedded = std::find(embedded.begin(), embedded.end(), sample.N_Sample) != embedded.end();
    p.N_Matter = sample.Material.Number() != 0 ? sample.Material.Number() : sample.N_Matter;
    p.MaterialName = sample.Material.ShortName(russian);
    p.Density = sample.Material.Density();
    p.Colour = sample.Material.Color();
    p.ChildCount = p.Is_Embedded ? 0 : sample.Samples.Count();
    // Needs the form and the dimensions set above; a form without a formula gets the Volume still
    // at 0.
    p.Volume = GrossVolume(p);
    parts.push_back(p);
    // The sub-parts of an embedded part are not listed, so NetVolumes leaves its volume whole.
    if (p.Is_Embedded)
        return;
    const int self = p.PartIndex;
    for (int i = 0; i < sample.Samples.Count(); ++i)
        AddParts(*sample.Samples.GetItem(i), self, embedded, russian, parts);
}

} // namespace

std::vector<TObjParam> PartsFromTree(const TSample& root, const std::vector<int>& embedded, bool russian)
{
    std::vector<TObjParam> parts;
    AddParts(root, 0, embedded, russian, parts);
    return parts;
}

std::vector<double> NetVolumes(const std::vector<TObjParam>& parts)
{
    std::vector<double> net;
    net.reserve(parts.size());
    for (const TObjParam& p : parts)
        net.push_back(p.Volume);
    // Starts at 1 because the root names itself as parent and would lose its own volume. Gross
    // volumes 100, 30 inside it and 10 inside that give 70, 20 and 10.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto parent = static_cast<std::size_t>(parts[i].ParentIndex);
        if (parent < net.size() && parent != i)
            net[parent] -= parts[i].Volume;
    }
    return net;
}

TPartsLoad LoadObjectParts(TIsoObjectsData& data, TDbConnection& objects, int rootSample, bool russian)
{
    TPartsLoad result;
    TSample tree;
    try {
        if (!data.LoadSampleTree(tree, rootSample)) {
            result.Error = QStringLiteral("The object's root sample %1 is missing").arg(rootSample);
            return result;
        }
    } catch (const EObjectsError& e) {
        result.Error = QString::fromStdString(e.what());
        return result;
    }
    // The tree does not keep the embedded flag: read it for the object's own samples.
    std::vector<int> embedded;
    // The stack holds pointers into the tree, which must stay unchanged during the walk. The order
    // of visiting does not matter, as the result is only searched by number.
    std::vector<const TSample*> stack{&tree};
    while (!stack.empty()) {
        const TSample* sample = stack.back();
        stack.pop_back();
        if (objects.Scalar(QStringLiteral("SELECT Is_Embedded FROM Sample WHERE N_Sample = ?"), {sample->N_Sample}).toBool())
            embedded.push_back(sample->N_Sample);
        for (int i = 0; i < sample->Samples.Count(); ++i)
            stack.push_back(sample->Samples.GetItem(i));
    }
    result.Parts = PartsFromTree(tree, embedded, russian);
    return result;
}

THalfExtents HalfExtents(const TObjParam& root)
{
    switch (root.N_Form) {
    case sfPoint:
    case sfSphere:
        return {root.SampleParam1, root.SampleParam1};
    case sfCylinder:
        return {root.SampleParam2, root.SampleParam1 / 2};
    case sfBox:
        return {root.SampleParam3 / 2, root.SampleParam1 / 2};
    default:
        return {};
    }
}
