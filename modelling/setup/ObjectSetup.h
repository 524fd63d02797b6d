#pragma once
// The chosen object on the main form: its parts (SetupParts.h), for some templates the containers
// that group the parts by layer, and the sources attached to them. A source attached to a
// container goes to each of its member parts; deleting a source from the sources list clears it
// from every part and container (no part keeps a source that is gone).

#include "SetupParts.h"
#include "SourceList.h"

#include "IsoObjects.h"

#include <vector>

// The containers of an object of template kind + 1 = nPattern built from its parts and its
// template record (nullptr: a template whose record is missing, which gives no containers). Cone:
// two or three layer containers over the slices; cistern: walls and content of the filled
// slices; angle bar and double tee: one contamination container; exponential plate: one over the
// plates. Other templates have none.
std::vector<TObjParam> BuildContainers(int nPattern, const std::vector<TObjParam>& parts, const TObjectTemplate* record);

// Whether the object's tree shows containers (the cone, cistern, angle bar, double tee and
// exponential plate) rather than parts.
bool ShowsContainers(int nPattern);

class TObjectSetup
{
public:
    void SetParts(std::vector<TObjParam> parts, std::vector<TObjParam> containers = {});
    void Clear();
    // The material names of the same object read in another language (parts and containers in
    // the same order); a part of another N_Sample keeps its name.
    void TakeMaterialNames(const std::vector<TObjParam>& parts, const std::vector<TObjParam>& containers);

    const std::vector<TObjParam>& Parts() const { return FParts; }
    const std::vector<TObjParam>& Containers() const { return FContainers; }
    // Net volumes of the parts (each part less its direct sub-parts), cm3.
    std::vector<double> NetVolumes() const { return ::NetVolumes(FParts); }

    // Attaches the source to the parts (indexes outside the list are skipped).
    void AttachToParts(const std::vector<int>& parts, const TEnergySpectrum& source, TSourceKey key);
    // Attaches the source to the containers and to their member parts.
    void AttachToContainers(const std::vector<int>& containers, const TEnergySpectrum& source, TSourceKey key);
    void ClearParts(const std::vector<int>& parts);
    // Clears the containers' sources and their members'.
    void ClearContainers(const std::vector<int>& containers);
    // Every part and container that names the source loses it; returns how many did.
    int ClearReferences(TSourceKey key);
    // Sources of a stored configuration: the part whose N_Sample is listed gets the name, the
    // stored number, "Bq" (enabled) or "Bq/kg"; every other part none.
    struct TStoredSource
    {
        int N_Sample = 0;
        QString Name;
        int N_EnergySpectrum = -1;
        bool Enabled = true;
    };
    void SetStoredSources(const std::vector<TStoredSource>& rows, const TSourceList& list);

private:
    std::vector<TObjParam> FParts;
    std::vector<TObjParam> FContainers;
};

// Deletes the sources at the indexes (in that order) from the list, asking before each one:
// confirm false stops there, leaving the rest. For each deleted source remove(source) runs first
// (the stored row); every part and container of setup that names it loses it. Returns how many
// were deleted.
int DeleteSources(TSourceList& list, TObjectSetup& setup, const std::vector<int>& indexes,
                  const std::function<bool(const TEnergySpectrum&)>& confirm,
                  const std::function<void(const TEnergySpectrum&)>& remove);
