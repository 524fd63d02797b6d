// Replays the committed fuzz corpora of the .efr reader and of the result stream reader
// (data/corpus/efr, data/corpus/effresult): each input is read or refused with the reader's own
// report, and what was read is used and saved without a crash or another exception (the sanitizer
// build shows out-of-bounds reads and overflows).

#include "CorpusReplay.h"
#include "EfficiencyFileExercise.h"

#include <gtest/gtest.h>

TEST(EfficiencyCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TEfficiencyFileKindName& kind : EfficiencyFileKinds)
        suite::test::ReplayCorpus(corpus.filePath(QString::fromLatin1(kind.Name)), kind.Name,
                                  [&](std::span<const std::byte> bytes) { ExerciseEfficiencyFile(kind.Kind, bytes); });
}
