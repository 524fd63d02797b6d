#pragma once
// Everything the transport reads from the photon data folders, loaded once per calculation (Prepare)
// and shared read-only by all materials and threads.

#include "Bindings.h"
#include "CrossSections.h"
#include "GlecsFile.h"
#include "PhotonDataError.h"

#include <memory>
#include <span>

namespace transport {

class PhotonLibrary
{
public:
    // Loads in the libraries' order of checks and throws EPhotonDataError with the first failure:
    //  1. the scattering files of hydrogen, of Z = 100 and of every element in use (DataGlecsMissing
    //     when one cannot be opened or is damaged);
    //  2. eccbindx.bin (DataEccbindxMissing);
    //  3. attenuat.bin and masses.bin (DataXcomMissing, or DataMemoryError).
    // An element in use outside 1..100 has no scattering file and fails step 1.
    static std::shared_ptr<const PhotonLibrary> Load(const PhotonDataFolders& folders,
                                                     std::span<const int> elementsInUse);

    const CrossSectionTables& Tables() const { return *FTables; }
    const std::shared_ptr<const CrossSectionTables>& SharedTables() const { return FTables; }
    const eccbindx& Bindings() const { return *FBindings; }
    const GlecsLibrary& Glecs() const { return FGlecs; }

private:
    explicit PhotonLibrary(const PhotonDataFolders& folders) : FGlecs(folders.Glecs) {}

    GlecsLibrary FGlecs;
    std::shared_ptr<const eccbindx> FBindings;
    std::shared_ptr<const CrossSectionTables> FTables;
};

} // namespace transport
