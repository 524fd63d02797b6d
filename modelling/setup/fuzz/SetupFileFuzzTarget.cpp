// libFuzzer entry of the modelling program's imports of object files (fuzz_objectfile) and
// calibration-source files (fuzz_sourcefile); FUZZ_PARSER names the one. Built only by scripts/fuzz.

#include "SetupFileExercise.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstring>

namespace {

TSetupFileKind KindOf(const char* name)
{
    for (const TSetupFileKindName& k : SetupFileKinds)
        if (std::strcmp(k.Name, name) == 0)
            return k.Kind;
    std::abort();
}

const TSetupFileKind Kind = KindOf(FUZZ_PARSER);

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The database's driver is a plugin, which wants the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static setupexercise::TScratchObjects objects;
    ExerciseSetupFile(Kind, std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), objects.Db());
    return 0;
}
