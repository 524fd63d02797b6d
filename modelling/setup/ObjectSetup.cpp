/*
 * Groups an object's parts into layer containers and keeps the attached sources consistent between
 * the two lists. BuildContainers makes each container a copy of one representative part plus
 * Members, the indexes of its parts in the part list, so the lists handed to SetParts must belong
 * together. Attaching or clearing goes from a container down to its members, while a change to a
 * part leaves the containers alone. Sources are tracked by key, which DeleteSources relies on to
 * clear references before a source leaves the list.
 */
#include "ObjectSetup.h"

#include <algorithm>

namespace {

// An index outside the list, negative included, gives a default part, so callers may pass a
// computed index for a very short list. An empty name keeps the copied part's own name.
TObjParam ContainerOf(const std::vector<TObjParam>& parts, int index, const QString& name)
{
    TObjParam c = index >= 0 && index < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(index)] : TObjParam();
    c.ChildCount = 0;
    if (!name.isEmpty())
        c.Name_Sample = name;
    // The copied part may carry a source of its own; a new container starts without one.
    c.ClearSource();
    return c;
}

// A source without a name is shown by its nuclide names. The key in SourceRef is what
// ClearReferences later matches, not the name or the stored number.
void Attach(TObjParam& p, const TEnergySpectrum& source, TSourceKey key)
{
    p.N_EnergySpectrum = source.N_EnergySpectrum;
    p.SourceName = source.Name.isEmpty() ? source.GetNuclideNames() : source.Name;
    p.SourceUnit = source.Comment;
    p.SourceRef = key;
}

bool Valid(const std::vector<TObjParam>& v, int i)
{
    return i >= 0 && i < static_cast<int>(v.size());
}

} // namespace

// Must list the same kinds as the switch in BuildContainers. It looks at the number alone, so it
// is true even when a missing record left the object without containers.
bool ShowsContainers(int nPattern)
{
    return nPattern == tkCone + 1 || nPattern == tkPartlyFilledCistern + 1 || nPattern == tkCorner + 1 ||
           nPattern == tkDoubleTShape + 1 || nPattern == tkExpPlate + 1;
}

// The record must be of the class that nPattern stands for, as the casts below are unchecked. Part
// 0 is the root and never a member, hence the need for at least two parts.
std::vector<TObjParam> BuildContainers(int nPattern, const std::vector<TObjParam>& parts, const TObjectTemplate* record)
{
    std::vector<TObjParam> out;
    if (!record || parts.size() < 2)
        return out;
    const int n = static_cast<int>(parts.size());
    switch (nPattern - 1) {
    case tkCone: {
        const auto& cone = static_cast<const TCone&>(*record);
        const int c = cone.T2 != 0 ? 3 : 2;
        // Parts after the root run slice by slice, c layers in each: 7 parts with c = 2 give 3
        // slices, layer 0 holding parts 1, 3, 5 and layer 1 holding parts 2, 4, 6.
        const int slices = (n - 1) / c;
        const QString names[3] = {cone.OuterLayer, cone.InnerLayer1, cone.InnerLayer2};
        // The layer records of one slice: the first when the cone widens upwards, else the last.
        const int first = cone.RBottom < cone.RUpper ? 1 : n - c;
        for (int i = 0; i < c; ++i) {
            TObjParam k = ContainerOf(parts, first + i, names[i]);
            for (int j = 0; j < slices; ++j)
                k.Members.push_back(i + 1 + c * j);
            out.push_back(k);
        }
        break;
    }
    case tkPartlyFilledCistern: {
        const auto& cistern = static_cast<const TPartlyFilledCistern&>(*record);
        // Wall and content alternate after the root: odd indexes are walls, even ones content.
        const int slices = (n - 1) / 2;
        TObjParam walls = ContainerOf(parts, 1, {});
        for (int j = 0; j < slices; ++j)
            walls.Members.push_back(1 + 2 * j);
        TObjParam content = ContainerOf(parts, 2, {});
        // SliceN = 0 means all slices are filled, otherwise slices 0 to SliceN. With 9 parts there
        // are 4 slices, and SliceN = 1 fills 2 of them: content parts 2 and 4.
        const int filled = cistern.SliceN == 0 ? slices : std::min(cistern.SliceN + 1, slices);
        for (int j = 0; j < filled; ++j)
            content.Members.push_back(2 + 2 * j);
        out.push_back(walls);
        out.push_back(content);
        break;
    }
    case tkCorner:
    case tkDoubleTShape: {
        const QString name = nPattern - 1 == tkCorner ? static_cast<const TCorner&>(*record).ContaminationName
                                                      : static_cast<const TDoubleTShape&>(*record).ContaminationName;
        TObjParam k = ContainerOf(parts, 1, name);
        for (int m : {1, 3, 5})
            if (m < n)
                k.Members.push_back(m);
        out.push_back(k);
        break;
    }
    case tkExpPlate: {
        const auto& plate = static_cast<const TExpPlate&>(*record);
        TObjParam k = ContainerOf(parts, 1, plate.Name);
        for (int m = 1; m <= plate.NPlates && m < n; ++m)
            k.Members.push_back(m);
        out.push_back(k);
        break;
    }
    default:
        break;
    }
    return out;
}

void TObjectSetup::SetParts(std::vector<TObjParam> parts, std::vector<TObjParam> containers)
{
    FParts = std::move(parts);
    FContainers = std::move(containers);
}

void TObjectSetup::Clear()
{
    FParts.clear();
    FContainers.clear();
}

void TObjectSetup::AttachToParts(const std::vector<int>& parts, const TEnergySpectrum& source, TSourceKey key)
{
    for (int i : parts)
        if (Valid(FParts, i))
            Attach(FParts[static_cast<std::size_t>(i)], source, key);
}

// Members are attached after the container itself; a part that belongs to two of the listed
// containers is simply attached twice with the same source.
void TObjectSetup::AttachToContainers(const std::vector<int>& containers, const TEnergySpectrum& source, TSourceKey key)
{
    for (int i : containers)
        if (Valid(FContainers, i)) {
            TObjParam& c = FContainers[static_cast<std::size_t>(i)];
            Attach(c, source, key);
            AttachToParts(c.Members, source, key);
        }
}

void TObjectSetup::ClearParts(const std::vector<int>& parts)
{
    for (int i : parts)
        if (Valid(FParts, i))
            FParts[static_cast<std::size_t>(i)].ClearSource();
}

void TObjectSetup::ClearContainers(const std::vector<int>& containers)
{
    for (int i : containers)
        if (Valid(FContainers, i)) {
            TObjParam& c = FContainers[static_cast<std::size_t>(i)];
            c.ClearSource();
            ClearParts(c.Members);
        }
}

// Key 0 means no source, so it matches nothing. Containers count too: a container and its three
// members holding the source give 4.
int TObjectSetup::ClearReferences(TSourceKey key)
{
    if (key == 0)
        return 0;
    int cleared = 0;
    for (auto* list : {&FParts, &FContainers})
        for (TObjParam& p : *list)
            if (p.SourceRef == key) {
                p.ClearSource();
                ++cleared;
            }
    return cleared;
}

// Rows name samples, so containers end up without a source. If two rows name the same sample, the
// later one wins. Name and number come from the row itself and are set even when the list has no
// source of that number.
void TObjectSetup::SetStoredSources(const std::vector<TStoredSource>& rows, const TSourceList& list)
{
    for (TObjParam& c : FContainers)
        c.ClearSource();
    for (TObjParam& p : FParts) {
        p.ClearSource();
        for (const TStoredSource& row : rows)
            if (row.N_Sample == p.N_Sample) {
                p.SourceName = row.Name;
                p.N_EnergySpectrum = row.N_EnergySpectrum;
                p.SourceUnit = row.Enabled ? QStringLiteral("Bq") : QStringLiteral("Bq/kg");
                p.SourceRef = list.Key(list.IndexOfId(row.N_EnergySpectrum));
            }
    }
}

int DeleteSources(TSourceList& list, TObjectSetup& setup, const std::vector<int>& indexes,
                  const std::function<bool(const TEnergySpectrum&)>& confirm,
                  const std::function<void(const TEnergySpectrum&)>& remove)
{
    // The keys first: indexes move as sources go.
    std::vector<TSourceKey> keys;
    for (int i : indexes) {
        const TSourceKey key = list.Key(i);
        if (key != 0 && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    // A repeated index was dropped above, so each source is asked about once. The source pointer
    // belongs to the list, so confirm and remove must run before list.Remove; if remove throws,
    // that source stays in both the list and the setup.
    int deleted = 0;
    for (TSourceKey key : keys) {
        const int index = list.IndexOfKey(key);
        const TEnergySpectrum* source = list.Source(index);
        if (!source)
            continue;
        if (confirm && !confirm(*source))
            break;
        if (remove)
            remove(*source);
        setup.ClearReferences(key);
        list.Remove(index);
        ++deleted;
    }
    return deleted;
}

// Entries are matched by position and then by N_Sample; the loop stops at the shorter list, so a
// list of another length leaves the remaining names as they are.
void TObjectSetup::TakeMaterialNames(const std::vector<TObjParam>& parts, const std::vector<TObjParam>& containers)
{
    const auto take = [](std::vector<TObjParam>& mine, const std::vector<TObjParam>& read) {
        for (std::size_t i = 0; i < mine.size() && i < read.size(); ++i)
            if (mine[i].N_Sample == read[i].N_Sample)
                mine[i].MaterialName = read[i].MaterialName;
    };
    take(FParts, parts);
    take(FContainers, containers);
}
