// libFuzzer entry of the detector editor's import of detector text files (fuzz_infile). The
// material library is read once from a copy of the example databases. Built only by scripts/fuzz.

#include "BovralTestFolder.h"
#include "InFileExercise.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

const bovral::MatLibrary& Library()
{
    static const TBovralTestFolder folder;
    return *folder.Library;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The databases' driver is a plugin, which wants the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseInFileImport(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), Library());
    return 0;
}
