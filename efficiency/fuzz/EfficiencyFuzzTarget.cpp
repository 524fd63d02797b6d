// libFuzzer entry of the efficiency program's readers of .efr files (fuzz_efr) and of the result
// stream the spectrum program sends (fuzz_effresult); FUZZ_PARSER names the one. Built only by
// scripts/fuzz.

#include "EfficiencyFileExercise.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstring>

namespace {

TEfficiencyFileKind KindOf(const char* name)
{
    for (const TEfficiencyFileKindName& k : EfficiencyFileKinds)
        if (std::strcmp(k.Name, name) == 0)
            return k.Kind;
    std::abort();
}

const TEfficiencyFileKind Kind = KindOf(FUZZ_PARSER);

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseEfficiencyFile(Kind, std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    return 0;
}
