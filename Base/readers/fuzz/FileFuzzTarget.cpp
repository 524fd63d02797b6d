// libFuzzer entry of one parser of outside files; FUZZ_PARSER names it (a name of FileParserKinds,
// such as "ini", "src" or "library"). Built only by scripts/fuzz.

#include "FileParserExercise.h"

#include <cstdint>
#include <cstring>

namespace {

TFileParserKind KindOf(const char* name)
{
    for (const TFileParserKindName& k : FileParserKinds)
        if (std::strcmp(k.Name, name) == 0)
            return k.Kind;
    std::abort();
}

const TFileParserKind Kind = KindOf(FUZZ_PARSER);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseFileParser(Kind, std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    return 0;
}
