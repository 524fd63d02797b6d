// Replays the committed fuzz corpus of the detector text file import (data/corpus/infile): each file
// is imported or refused with the import's own error, and the detector it leaves is drawn and
// written out again without a crash (the sanitizer build shows out-of-bounds reads and overflows).

#include "BovralTestFolder.h"
#include "CorpusReplay.h"
#include "InFileExercise.h"

#include <gtest/gtest.h>

TEST(InFileCorpus, EveryFileIsImportedOrRefused)
{
    const TBovralTestFolder t;
    suite::test::ReplayCorpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus/infile"), "the detector text file",
                              [&](std::span<const std::byte> bytes) { ExerciseInFileImport(bytes, *t.Library); });
}
