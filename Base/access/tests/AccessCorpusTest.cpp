// Replays the committed fuzz corpus of the Access reader (data/corpus/access): each file is read
// whole or refused with the reader's own error.
#include "AccessExercise.h"
#include "CorpusReplay.h"

#include <gtest/gtest.h>

namespace {

TEST(AccessCorpus, EveryFileIsReadOrRefused)
{
    suite::test::ReplayCorpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus/access"), "the Access reader",
                              [](std::span<const std::byte> bytes) { ExerciseAccessReader(bytes); });
}

} // namespace
