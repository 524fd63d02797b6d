// libFuzzer entry of the Access reader (fuzz_access). Built only by scripts/fuzz; a reading that
// loops shows as libFuzzer's timeout, which the programs bound by reading in a child process.

#include "AccessExercise.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseAccessReader(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    return 0;
}
