// libFuzzer entry of one spectrum reader; FUZZ_READER names it (a name of ReaderKinds, such as "nivo",
// "n42" or "wsp"). Built only by scripts/fuzz.

#include "ReaderExercise.h"

#include <cstdint>
#include <cstring>

namespace {

TReaderKind KindOf(const char* name)
{
    for (const TReaderKindName& k : ReaderKinds)
        if (std::strcmp(k.Name, name) == 0)
            return k.Kind;
    std::abort();
}

const TReaderKind Kind = KindOf(FUZZ_READER);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseReader(Kind, std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    return 0;
}
