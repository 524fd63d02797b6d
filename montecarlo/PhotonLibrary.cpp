/*
 * Finds the data folders and loads the photon data as one library. Load fills a new object in a
 * fixed order, so the first step to fail decides the error code. The object is handed out, as
 * const, only after every step has succeeded.
 */
#include "PhotonLibrary.h"

#include <algorithm>
#include <new>
#include <set>
#include <system_error>

namespace transport {

PhotonDataFolders PhotonDataFolders::UnderRoot(const std::filesystem::path& libRoot)
{
    return {libRoot / "XCOM", libRoot / "ECCBINDX", libRoot / "GLECS"};
}

PhotonDataFolders PhotonDataFolders::BesideProgram()
{
    // With an error code read_symlink reports failure without throwing; the current directory then
    // stands in for the program's folder.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : program.parent_path();
    return UnderRoot(folder / "LIB");
}

std::shared_ptr<const PhotonLibrary> PhotonLibrary::Load(const PhotonDataFolders& folders,
                                                         std::span<const int> elementsInUse)
{
    try {
        // The constructor is private, so std::make_shared could not call it.
        std::shared_ptr<PhotonLibrary> library(new PhotonLibrary(folders));
        // Hydrogen's file fixes the momentum-transfer grid; Z = 100 closes the set the libraries
        // have always checked; then every element a material is made of.
        std::vector<int> order = {1, 100};
        // The set sorts and drops duplicates: {8, 1, 8, 6} gives the order 1, 100, 6, 8.
        const std::set<int> inUse(elementsInUse.begin(), elementsInUse.end());
        for (int Z : inUse)
            if (Z != 1 && Z != 100)
                order.push_back(Z);
        for (int Z : order)
            if (library->FGlecs.Load(Z) != GlecsOk)
                throw EPhotonDataError(DataGlecsMissing, library->FGlecs.Message(Z));
        library->FBindings = eccbindx::Load(folders.Eccbindx);
        library->FTables = CrossSectionTables::Load(folders.Xcom);
        return library;
    } catch (const std::bad_alloc&) {
        throw EPhotonDataError(DataMemoryError, "Not enough memory for the photon data");
    }
}

} // namespace transport
