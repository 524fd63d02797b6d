// libFuzzer entry of Tessarin's "-add" of a material another program hands over (fuzz_materialadd),
// against copies of the example databases. Built only by scripts/fuzz.

#include "MaterialAddExercise.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The databases' driver is a plugin, which wants the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TMaterialAddDatabases databases;
    ExerciseMaterialAdd(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), databases);
    return 0;
}
